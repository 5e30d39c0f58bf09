// Allocation of the solver adapter's objects through the engine's memory
// manager; a failed allocation is logged and gives null.
#pragma once

#include <new>
#include <utility>

#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

template <typename T, typename... Args>
T* b2New(Args&&... args) {
    void* block = FtMalloc(sizeof(T), L"Box2D", FMEM_HEAP_DEFAULT, alignof(T));
    if (!block) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Box2D: out of memory (%lu bytes)\n", (unsigned long)sizeof(T));
        return nullptr;
    }
    return new (block) T(std::forward<Args>(args)...);
}

template <typename T>
void b2Delete(T* object) {
    FtDelete(object);
}

}  // namespace orvix2d
