// The rope's tube rebuild: UpdateMeshes of 50 ropes of seven segments each
// (a spline through the bones, 15 rings of 8 vertices, positions, normals
// and texture coordinates written in place), against a plain loop that
// writes the same vertex, normal and coordinate arrays from the same ring
// points, taken once from the ropes' splines beforehand. What the rope adds
// is the spline it lays through its bones and evaluates per ring, and the
// mesh's checks. The ropes are built without their storage (no shader,
// material or sound). Rounds alternate between the two so a busy machine
// slows both alike; the best round of each (in the thread's processor time)
// counts. Goal: at most 3 times the plain loop.
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/benchengine.h"
#include "bench/benchgame.h"
#include "bench/meshrebuild.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/graphics/mesh.h"
#include "engine/math/matrix4.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiirope.h"

namespace {

constexpr int kRopes = 50;
// Seven segments of half a unit.
constexpr float kLength = 3.5f;
constexpr int kRepeats = 200;
constexpr int kRounds = 7;

// One rope's tube as the plain loop writes it.
struct Tube {
    std::vector<FVector3> centres;
    std::vector<FVector3> positions, normals;
    std::vector<float> coords;
    FMatrix4 inverse;
    float segment = 0.5f;
};

void WriteTube(Tube& t) {
    const int rings = int(t.centres.size());
    FVector3 tangent(1.0f, 0.0f, 0.0f);
    for (int j = 0; j < rings; j++) {
        const FVector3 d = j + 1 < rings ? t.centres[j + 1] - t.centres[j] : t.centres[j] - t.centres[j - 1];
        const float length = d.Magnitude();
        if (length > 1e-6f) tangent = d * (1.0f / length);
        FVector3 base = tangent ^ FVector3(0.0f, 0.0f, -1.0f);
        base = base * (1.0f / base.Magnitude());
        for (int r = 0; r < 8; r++) {
            FMatrix4 turn;
            turn.RotationAxisAngle(tangent, float(r) * 0.8975979f);
            FVector3 n;
            FtVec3TransformNormal(&n, &base, &turn);
            const FVector3 at = t.centres[j] + n * 0.0625f;
            const int v = 8 * j + r;
            FtVec3TransformCoord(&t.positions[v], &at, &t.inverse);
            t.normals[v] = n;
            t.coords[2 * v] = float(r) * 0.1428571f;
            t.coords[2 * v + 1] = float(j) * t.segment;
        }
    }
}

}  // namespace

int main() {
    StartBenchEngine(size_t(64) << 20, size_t(256) << 20);
    _ZBRegisterGameClasses();
    BenchPlainLevel scene;
    FLevel* level = scene.level;
    std::vector<ZBWiiRope*> ropes;
    std::vector<Tube> tubes;
    int result = 0;
    for (int i = 0; i < kRopes && result == 0; i++) {
        // Two fixed ends with a "Rope" slot each, a rope between them.
        const float y = 0.2f * float(i);
        ZBWiiPart* ends[2];
        for (int e = 0; e < 2; e++) {
            ends[e] = static_cast<ZBWiiPart*>(FObject::StaticConstructObject(ZBWiiPart::StaticGetClass(), level,
                                                                             FName::NONE, FName::NONE, 0));
            level->SpawnEntity(ends[e], nullptr, FVector3(-3.0f + kLength * float(e), y, 0.0f), FQuaternion(0, 0, 0, 1),
                               -1);
            ends[e]->Release();
            ends[e]->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        }
        auto* rope = static_cast<ZBWiiRope*>(FObject::StaticConstructObject(
            ZBWiiRope::StaticGetClass(), level, FName::NONE, FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
        level->SpawnEntity(rope, nullptr, FVector3(0.0f, 0.0f, 0.0f), FQuaternion(0, 0, 0, 1), -1);
        rope->Release();
        // Without its storage the load job finds nothing; the rope builds its model anyway.
        if (!rope->GetModel()) rope->EventJobDone(nullptr, nullptr);
        for (int e = 0; e < 2; e++) {
            ends[e]->Connect(0, e, rope, ZBWiiPart::SLOT_CONNECTED);
            rope->Connect(e, 0, ends[e], ZBWiiPart::SLOT_CONNECTED);
        }
        FMesh* mesh = rope->GetPiece(0).Mesh;
        if (!mesh || mesh->GetVertexCount() != 8u * 15u) {
            std::fprintf(stderr, "rope_mesh: rope %d has %u vertices\n", i, mesh ? mesh->GetVertexCount() : 0u);
            result = 1;
            break;
        }
        ropes.push_back(rope);
        // The ring points of the rope's own tube: the centre of each ring.
        Tube tube;
        const int rings = int(mesh->GetVertexCount() / 8);
        const FMatrix4 world = rope->GetTransform();
        FtMatrixInverse(&tube.inverse, &world);
        tube.segment = rope->GetSegmentLength();
        for (int j = 0; j < rings; j++) {
            FVector3 centre(0.0f, 0.0f, 0.0f);
            for (int r = 0; r < 8; r++) centre = centre + *mesh->GetVertexPtr(8 * j + r) * 0.125f;
            FVector3 out;
            FtVec3TransformCoord(&out, &centre, &world);
            tube.centres.push_back(out);
        }
        tube.positions.resize(size_t(8 * rings));
        tube.normals.resize(size_t(8 * rings));
        tube.coords.resize(size_t(16 * rings));
        tubes.push_back(tube);
    }
    double ropeBest = 1e9, plainBest = 1e9;
    BestOfRebuilds(
        result == 0 ? kRounds : 0, kRepeats, ropes, [](ZBWiiRope* rope) { rope->UpdateMeshes(); }, tubes, WriteTube,
        &ropeBest, &plainBest);
    scene.Drop();
    _ZBUnregisterGameClasses();
    FtExit();
    if (result) return result;
    char label[80];
    std::snprintf(label, sizeof label, "UpdateMeshes, %d ropes of 7 segments, %d times:", kRopes, kRepeats);
    PrintRebuildRatio(label, "plain loop, same arrays from the same rings:  ", ropeBest, plainBest, "3");
    return 0;
}
