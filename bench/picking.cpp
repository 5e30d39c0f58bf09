// Picking under the pointer: the mode logic's GetPartUnderCursor,
// GetPartByTag and MarkConnections over a level of 255 parts (a 17 x 15
// grid of unit cubes, each with two connect slots on its model's tags), for
// 64 pointer rays, against a plain loop over the same parts making the same
// calls: each part's Intersect with the ray and the bounding-sphere
// distance of a hit, each free slot's tag point and its distance from the
// ray, and each free "Rope" socket's IsSlotInRange from the pointer's point
// with the mark bit raised. What the mode logic adds is its passes by
// class, its candidate tests and the game's picking ray. Rounds alternate between the two so a busy machine
// slows both alike, and the best round of each (in the thread's processor
// time) counts. Goal: at most 1.3 times the plain loop.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/benchengine.h"
#include "bench/threadtime.h"
#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/math/sphere.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/parts/zbwiimodelogic.h"
#include "game/parts/zbwiipart.h"

// A part that takes connections as parts usually do.
class BenchPickPart : public ZBWiiPart {
    FDECLARE_CLASS(BenchPickPart, ZBWiiPart)

public:
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override {
        return ConnectUsual(slot, partnerSlot, partner, state);
    }
    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(BenchPickPart, ZBWiiPart)

// A mode whose picking ray starts at the pointer's world x and y in front
// of the level and runs along +z.
class BenchPickMode : public ZBWiiMode {
public:
    FRay GetCursorRay(const FVector2& cursor, bool* valid) const override {
        if (valid) *valid = true;
        return FRay(FVector3(cursor.x, cursor.y, -10.0f), FVector3(0.0f, 0.0f, 1.0f));
    }
    // The game without the mode's start-up (no loader job, no sound device).
    void Attach(ZBWiiGame* game) {
        game->AddRef();
        m_pGame = game;
    }
};
static_assert(sizeof(BenchPickMode) == sizeof(ZBWiiMode));

namespace {

constexpr int kColumns = 17;
constexpr int kRows = 15;
constexpr int kRays = 64;
constexpr int kRepeats = 40;
constexpr int kRounds = 9;

// The unit cube with tags at (0.5, 0, 0) and (-0.5, 0, 0).
FSimpleModel* Cube() {
    FMesh* mesh = new (nullptr, FName("BenchCube"), FName::NONE, 0) FMesh();
    std::vector<FVector3> positions;
    for (int i = 0; i < 8; i++) {
        positions.emplace_back((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    }
    const uint32_t sides[6][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {0, 4, 6, 2}, {3, 7, 5, 1}, {0, 1, 5, 4}, {6, 7, 3, 2}};
    std::vector<uint32_t> faces;
    for (const auto& side : sides) faces.insert(faces.end(), {side[0], side[1], side[2], side[0], side[2], side[3]});
    mesh->SetFaceCount(uint32_t(faces.size() / 3));
    mesh->SetVertexCount(uint32_t(positions.size()));
    std::memcpy(static_cast<void*>(mesh->GetVertexPtr(0)), positions.data(), positions.size() * sizeof(FVector3));
    std::memcpy(mesh->GetFaceIndices()->GetIndexPtr(), faces.data(), faces.size() * 4);
    FShader* shader = new (nullptr, FName("BenchShader"), FName::NONE, 0) FShader();
    FSimpleModel* model = new (nullptr, FName("BenchModel"), FName::NONE, 0) FSimpleModel();
    model->AddPart(FName("Cube"), mesh, shader);
    FMatrix4 right, left;
    right.Translation(0.5f, 0.0f, 0.0f);
    left.Translation(-0.5f, 0.0f, 0.0f);
    model->AddTag(FName("Right"), right);
    model->AddTag(FName("Left"), left);
    model->UpdateBounds();
    mesh->Release();
    shader->Release();
    return model;
}

struct World {
    ZBWiiGame* game = nullptr;
    BenchPickMode* mode = nullptr;
    FLevel* level = nullptr;
    FSimpleModel* model = nullptr;
    std::vector<ZBWiiPart*> parts;
    std::vector<FVector2> rays;

    World() {
        BenchPickPart::StaticGetClass();
        game = static_cast<ZBWiiGame*>(FObject::StaticConstructObject(FClass::StaticFindClass("ZBWiiGame"), nullptr,
                                                                       FName("Bench"), FName::NONE, 0));
        if (!game) std::abort();
        mode = static_cast<BenchPickMode*>(
            ::new (ZBWiiMode::operator new(0, game, FName::NONE, FName::NONE, 0)) BenchPickMode());
        mode->Attach(game);
        game->InstallCurrentMode(mode);
        level = new (nullptr, FName("Level"), FName("Bench"), 0) FLevel();
        level->EnableEditor(1);
        game->SetLevel(level);
        model = Cube();
        const FName rope("Rope");
        for (int y = 0; y < kRows; y++) {
            for (int x = 0; x < kColumns; x++) {
                char name[32];
                std::snprintf(name, sizeof name, "Part%d", y * kColumns + x);
                FEntity* entity =
                    level->SpawnEntity(BenchPickPart::StaticGetClass(), FName(name), nullptr,
                                       FVector3(float(x), float(y), 0.0f), FQuaternion(0, 0, 0, 1), -1);
                ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
                if (!part) std::abort();
                part->SetModel(model);
                part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
                part->UpdateTransform();
                part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, rope, -1);
                part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, 1, FName("Belt"), -1);
                parts.push_back(part);
            }
        }
        // Pointers over the grid, on parts, between them and near their tags.
        for (int i = 0; i < kRays; i++) {
            rays.emplace_back(float((i * 7) % (kColumns * 4)) * 0.25f - 0.3f, float((i * 5) % (kRows * 4)) * 0.25f);
        }
    }
    ~World() {
        game->InstallCurrentMode(nullptr);
        game->SetLevel(nullptr);
        level->Empty();
        level->Release();
        model->Release();
        mode->Exit();
        mode->Release();
        game->Release();
        BenchPickPart::StaticUnregisterClass();
    }
};

FVector3 SlotPoint(ZBWiiPart* part, int slot) {
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 local = origin, world;
    const int32_t tag = part->GetConnectSlotTagID(slot);
    if (tag >= 0) {
        const FMatrix4 tagMatrix = part->GetTagTransform(tag);
        FtVec3TransformCoord(&local, &origin, &tagMatrix);
    }
    FtVec3TransformCoord(&world, &local, &part->GetTransform());
    return world;
}

// The plain loop: the nearest hit part and the nearest free "Rope" slot.
uintptr_t PlainPick(World& world, const FVector2& pointer) {
    const FRay ray(FVector3(pointer.x, pointer.y, -10.0f), FVector3(0.0f, 0.0f, 1.0f));
    ZBWiiPart* best = nullptr;
    float bestDistance = FLT_MAX;
    for (ZBWiiPart* part : world.parts) {
        float along;
        int hit;
        if (!part->Intersect(ray, part->GetInflateFactor(), &along, &hit)) continue;
        FVector3 centre;
        FtVec3TransformCoord(&centre, &part->GetModel()->GetBoundingSphere().centre, &part->GetTransform());
        const float distance = ray.Distance(centre);
        if (distance < bestDistance) bestDistance = distance, best = part;
    }
    ZBWiiPart* tagged = nullptr;
    float tagDistance = FLT_MAX;
    const FName rope("Rope");
    for (ZBWiiPart* part : world.parts) {
        for (int i = 0; i < part->GetConnectSlotCount(); i++) {
            const ZBWiiPart::ConnectSlotData* slot = part->GetConnectSlot(i);
            if (slot->Partner || slot->Name != rope) continue;
            const float distance = ray.Distance(SlotPoint(part, i));
            if (distance < 0.5f && distance < tagDistance) tagDistance = distance, tagged = part;
        }
    }
    // Marking: every free "Rope" socket within reach of the pointer's point.
    const FVector3 point(pointer.x, pointer.y, 0.0f);
    uintptr_t marked = 0;
    for (ZBWiiPart* part : world.parts) {
        if (part->GetPartFlags() & ZBWiiPart::PART_IN_USE) continue;
        bool any = false;
        for (int i = 0; i < part->GetConnectSlotCount(); i++) {
            const ZBWiiPart::ConnectSlotData* slot = part->GetConnectSlot(i);
            if (slot->Name != rope || slot->Kind != ZBWiiPart::SLOT_SOCKET) continue;
            if (part->GetConnectSlotState(i) != ZBWiiPart::SLOT_FREE) continue;
            if (!part->IsSlotInRange(i, point, FLT_MAX)) continue;
            marked++;
            any = true;
        }
        if (any) part->RaisePartFlags(ZBWiiPart::PART_MARK_PLAYER0);
    }
    return (reinterpret_cast<uintptr_t>(best) ^ reinterpret_cast<uintptr_t>(tagged)) + marked;
}

uintptr_t LogicPick(World& world, const FVector2& pointer) {
    ZBWiiPart* best = world.mode->GetPartUnderCursor(pointer);
    const FName rope("Rope");
    ZBWiiPart* tagged = world.mode->GetPartByTag(pointer, rope, ZBWiiModeLogic::ANY_KIND);
    const FVector3 point(pointer.x, pointer.y, 0.0f);
    const int marked = world.mode->MarkConnections(rope, 0, ZBWiiPart::SLOT_SOCKET, nullptr, &point);
    return (reinterpret_cast<uintptr_t>(best) ^ reinterpret_cast<uintptr_t>(tagged)) + uintptr_t(marked);
}

}  // namespace

int main() {
    StartBenchEngine();
    _ZBRegisterGameClasses();
    double logicBest = 1e9, plainBest = 1e9;
    int parts = 0;
    {
        World world;
        parts = int(world.parts.size());
        // Both find the same parts before either is timed.
        for (const FVector2& pointer : world.rays) {
            if (LogicPick(world, pointer) != PlainPick(world, pointer)) {
                std::fprintf(stderr, "picking: the two disagree at (%g, %g)\n", pointer.x, pointer.y);
                return 1;
            }
        }
        volatile uintptr_t sink = 0;
        for (int round = 0; round < kRounds; round++) {
            const double l = Seconds([&] {
                for (int r = 0; r < kRepeats; r++) {
                    for (const FVector2& pointer : world.rays) sink = sink ^ LogicPick(world, pointer);
                }
            });
            const double p = Seconds([&] {
                for (int r = 0; r < kRepeats; r++) {
                    for (const FVector2& pointer : world.rays) sink = sink ^ PlainPick(world, pointer);
                }
            });
            if (l < logicBest) logicBest = l;
            if (p < plainBest) plainBest = p;
        }
    }
    _ZBUnregisterGameClasses();
    FtExit();
    const double calls = double(kRepeats) * kRays;
    std::printf("mode logic picking (%d parts): %.3f us a pointer\n", parts, logicBest / calls * 1e6);
    std::printf("plain loop, same calls:       %.3f us a pointer\n", plainBest / calls * 1e6);
    std::printf("ratio: %.2f (goal: at most 1.3)\n", logicBest / plainBest);
    return 0;
}
