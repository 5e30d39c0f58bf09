// What the theme benchmarks share: the engine's memory manager counting the
// blocks asked for while the frames run (the goal is none after the first
// frame), and a level's live theme of a class.
#pragma once

#include <atomic>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/system/memmanagerwii.h"

namespace benchthemes {

inline std::atomic<bool> g_Counting{false};
inline std::atomic<long> g_Allocations{0};

class CountingMemManager : public FMemManagerWii {
public:
    void* Alloc(unsigned long size, const wchar_t* tag, unsigned int flags, unsigned int alignment) override {
        if (g_Counting) g_Allocations++;
        return FMemManagerWii::Alloc(size, tag, flags, alignment);
    }
    void* Realloc(void* block, unsigned long size, const wchar_t* tag, unsigned int flags,
                  unsigned int alignment) override {
        if (g_Counting) g_Allocations++;
        return FMemManagerWii::Realloc(block, size, tag, flags, alignment);
    }
};

// The level's first live entity of class T (a theme), or null.
template <typename T>
T* FindLive(FLevel* level) {
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (entity && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) && entity->IsKindOf(T::StaticGetClass())) {
            return static_cast<T*>(entity);
        }
    }
    return nullptr;
}

}  // namespace benchthemes
