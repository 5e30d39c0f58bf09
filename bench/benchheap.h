// The level of the play mode benchmarks: box parts on the game's physics
// device, a floor, four walls (two high on each side) and pegs fixed, the
// rest dropped in rows staggered by half a box so the heap tumbles.
#pragma once

#include <string>
#include <vector>

#include "bench/benchmodels.h"
#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/name.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"

// A box body: a model whose geometry is one rectangle.
inline ZBWiiPart* SpawnBenchBox(FLevel* level, int index, float x, float y, FModel* model, bool fixed) {
    const std::string name = "Part" + std::to_string(index);
    auto* part = static_cast<ZBWiiPart*>(level->SpawnEntity(ZBWiiPart::StaticGetClass(), FName(name.c_str()), nullptr,
                                                            FVector3(x, y, 0.0f), FQuaternion(0, 0, 0, 1), -1));
    if (!part) return nullptr;
    part->SetModel(model);
    part->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE |
                           (fixed ? FEntity::FLAG_STATIC : 0u));
    part->UpdateTransform();
    return part;
}

// The heap's summed height, to see that it fell.
inline float BenchHeapHeight(FLevel* level) {
    float sum = 0.0f;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (entity && entity->IsKindOf(ZBWiiPart::StaticGetClass())) sum += entity->GetPosition().y;
    }
    return sum;
}

// Spawns the heap of parts boxes, fixed of them fixed; returns the models
// it made, which the caller releases after the level.
inline std::vector<FModel*> SpawnBenchHeap(FLevel* level, int parts, int fixed) {
    std::vector<FModel*> models = {BenchBox(0.4f, 0.4f), BenchBox(12.0f, 0.5f), BenchBox(0.5f, 10.0f)};
    int n = 0;
    SpawnBenchBox(level, n++, 0.0f, -1.0f, models[1], true);  // floor
    for (int i = 0; i < 4; i++) {  // walls, two high
        SpawnBenchBox(level, n++, i < 2 ? -12.0f : 12.0f, 9.0f + 20.0f * float(i % 2), models[2], true);
    }
    for (int i = 0; i < fixed - 5; i++) SpawnBenchBox(level, n++, -8.0f + 4.0f * float(i), 6.0f, models[0], true);  // pegs
    for (int i = 0; n < parts; i++) {
        SpawnBenchBox(level, n++, -10.0f + 1.1f * float(i % 19) + 0.3f * float((i / 19) % 2),
                      10.0f + 1.0f * float(i / 19), models[0], false);
    }
    return models;
}
