// The fuse cord's mesh rebuild while it burns: UpdateFuze of 20 fuses whose
// cords are 10 units long (the longest a cord may be: 41 rings of 8 vertices
// and two cylinders), each with a flame a little way along it, against a
// plain loop that writes the same vertex, normal, texture-coordinate and
// index arrays from the same ring centres, taken once from the cords'
// splines beforehand. What the fuse adds is the spline it evaluates per
// ring, the cylinders' spans and the mesh's checks. The fuses are built on a
// model made here (no storage). Rounds alternate between the two so a busy
// machine slows both alike; the best round of each (in the thread's
// processor time) counts. Goal: at most 2 times the plain loop.
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/benchengine.h"
#include "bench/benchgame.h"
#include "bench/meshrebuild.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/graphics/mesh.h"
#include "engine/physics/geometry.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/parts/zbwiifuze.h"

namespace {

constexpr int kFuzes = 20;
constexpr int kRepeats = 200;
constexpr int kRounds = 7;
constexpr float kTwoPi = 6.28318530717958647692f;

// One cord and two cylinders as the plain loop writes them.
struct Plain {
    std::vector<FVector3> centres;
    std::vector<FVector3> positions, normals;
    std::vector<FVector2> coords;
    std::vector<uint32_t> faces;
    std::vector<FVector3> cylinder[2], cylinderNormals[2];
    std::vector<FVector2> cylinderCoords[2];
    std::vector<uint32_t> cylinderFaces[2];
    float lo[2], hi[2];
};

inline FVector3 Unit(const FVector3& v, const FVector3& fallback) {
    const float length = v.Magnitude();
    return length > 0.0f ? v * (1.0f / length) : fallback;
}

void WritePlain(Plain& p) {
    const int rings = int(p.centres.size());
    FVector3 direction(1.0f, 0.0f, 0.0f);
    for (int i = 0; i < rings; i++) {
        if (i + 1 < rings) direction = Unit(p.centres[i + 1] - p.centres[i], direction);
        const FVector3 side = Unit(direction ^ FVector3(0.0f, 0.0f, -1.0f), FVector3(0.0f, 1.0f, 0.0f));
        const FVector3 across = direction ^ side;
        for (int k = 0; k < 8; k++) {
            const float angle = float(k) * kTwoPi / 7.0f;
            const FVector3 n = side * std::cos(angle) + across * std::sin(angle);
            p.positions[8 * i + k] = p.centres[i] + n * 0.08f;
            p.normals[8 * i + k] = n;
            p.coords[8 * i + k] = FVector2(float(k) / 7.0f, 0.25f * float(i));
        }
    }
    for (int i = 0; i + 1 < rings; i++) {
        for (int k = 0; k < 7; k++) {
            const uint32_t here = uint32_t(8 * i + k), there = uint32_t(8 * (i + 1) + k);
            uint32_t* f = &p.faces[6 * (7 * i + k)];
            f[0] = here, f[1] = here + 1, f[2] = there, f[3] = here + 1, f[4] = there + 1, f[5] = there;
        }
    }
    for (int c = 0; c < 2; c++) {
        const float zLo = 0.2f + 0.8f * p.lo[c], zHi = 0.2f + 0.8f * p.hi[c];
        for (int col = 0; col < 8; col++) {
            const float angle = float(col) * kTwoPi / 7.0f;
            const float s = std::sin(angle), co = std::cos(angle);
            const FVector3 at[4] = {FVector3(0, 0, zLo), FVector3(0.08f * s, 0.08f * co, zLo),
                                    FVector3(0.08f * s, 0.08f * co, zHi), FVector3(0, 0, zHi)};
            for (int j = 0; j < 4; j++) {
                p.cylinder[c][4 * col + j] = at[j];
                p.cylinderNormals[c][4 * col + j] = FVector3(s, co, 0.0f);
                p.cylinderCoords[c][4 * col + j] = FVector2(1.0f - float(col) / 7.0f, float(j & 1));
            }
        }
        for (uint32_t k = 0; k < 7; k++) {
            const uint32_t ic = 4 * k, ir = ic + 1, orim = ic + 2, oc = ic + 3, ir1 = ic + 5, or1 = ic + 6;
            const uint32_t list[12] = {ic, ir, ir1, orim, ir1, ir, or1, ir1, orim, orim, oc, or1};
            for (int j = 0; j < 12; j++) p.cylinderFaces[c][12 * k + j] = list[j];
        }
    }
}

// The fuse's model: its five parts on empty meshes, an empty geometry.
FSimpleModel* MakeModel() {
    auto* model = static_cast<FSimpleModel*>(
        FObject::StaticConstructObject(FSimpleModel::StaticGetClass(), nullptr, FName("FuzeModel"), FName::NONE, 0));
    for (const char* name : {"FuzeMount1", "FuzeMount2", "FuzeCylinder1", "FuzeCylinder2", "Fuze"}) {
        FMesh* mesh = new (nullptr, FName::NONE, FName::NONE, 0) FMesh();
        model->AddPart(FName(name), mesh, nullptr);
        mesh->Release();
    }
    FGeometry* geometry = new (nullptr, FName::NONE, FName::NONE, 0) FGeometry();
    model->SetGeometry(geometry);
    geometry->Release();
    return model;
}

}  // namespace

int main() {
    StartBenchEngine(size_t(64) << 20, size_t(256) << 20);
    _ZBRegisterGameClasses();
    BenchPlainLevel scene;
    FLevel* level = scene.level;
    FSimpleModel* model = MakeModel();
    std::vector<ZBWiiFuze*> fuzes;
    std::vector<Plain> plains;
    int result = 0;
    for (int i = 0; i < kFuzes && result == 0; i++) {
        auto* fuze = static_cast<ZBWiiFuze*>(FObject::StaticConstructObject(
            ZBWiiFuze::StaticGetClass(), level, FName::NONE, FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
        level->SpawnEntity(fuze, nullptr, FVector3(0.0f, 0.5f * float(i), 0.0f), FQuaternion(0, 0, 0, 1), -1);
        fuze->Release();
        fuze->SetModel(model);
        fuze->EventJobDone(nullptr, nullptr);
        // A cord of 10 units, dragged out at its last point.
        fuze->HitSlot(4);
        float reach = 7.4f;
        for (int tries = 0; tries < 40 && fuze->GetLength() < 9.95f; tries++) {
            fuze->MoveTo(FVector2(fuze->GetPosition().x + reach, fuze->GetPosition().y + 0.8f));
            reach += 0.02f;
        }
        ZBWiiFuze::Fuze& cord = fuze->GetFuze();
        // A flame just out of the first cylinder.
        cord.burning1 = 1;
        cord.front1 = 1.0f + 0.01f * float(i);
        fuze->UpdateFuze();
        if (!cord.cordMesh || cord.cordMesh->GetVertexCount() < 8u * 38u) {
            std::fprintf(stderr, "fuse_mesh: fuse %d has %u cord vertices (length %.2f)\n", i,
                         cord.cordMesh ? cord.cordMesh->GetVertexCount() : 0u, double(fuze->GetLength()));
            result = 1;
            break;
        }
        fuzes.push_back(fuze);
        // The ring centres of the fuse's own cord.
        Plain plain;
        const int rings = int(cord.cordMesh->GetVertexCount() / 8);
        for (int j = 0; j < rings; j++) {
            FVector3 centre(0.0f, 0.0f, 0.0f);
            for (int k = 0; k < 7; k++) centre = centre + *cord.cordMesh->GetVertexPtr(8 * j + k) * (1.0f / 7.0f);
            plain.centres.push_back(centre);
        }
        plain.positions.resize(size_t(8 * rings));
        plain.normals.resize(size_t(8 * rings));
        plain.coords.resize(size_t(8 * rings));
        plain.faces.resize(size_t(42 * (rings - 1)));
        for (int c = 0; c < 2; c++) {
            plain.cylinder[c].resize(32);
            plain.cylinderNormals[c].resize(32);
            plain.cylinderCoords[c].resize(32);
            plain.cylinderFaces[c].resize(84);
            plain.lo[c] = 0.0f;
            plain.hi[c] = 1.0f;
        }
        plains.push_back(plain);
    }
    double fuzeBest = 1e9, plainBest = 1e9;
    BestOfRebuilds(
        result == 0 ? kRounds : 0, kRepeats, fuzes, [](ZBWiiFuze* fuze) { fuze->UpdateFuze(); }, plains, WritePlain,
        &fuzeBest, &plainBest);
    scene.Drop();
    model->Release();
    _ZBUnregisterGameClasses();
    FtExit();
    if (result) return result;
    char label[80];
    std::snprintf(label, sizeof label, "UpdateFuze, %d burning cords of 10 units, %d times:", kFuzes, kRepeats);
    PrintRebuildRatio(label, "plain loop, same arrays from the same rings:     ", fuzeBest, plainBest, "2");
    return 0;
}
