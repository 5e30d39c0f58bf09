// Base of the graphics device's own copies of engine resources (meshes and
// textures in the hardware's layouts). A copy is counted: the device's cache
// holds one reference and releases it on eviction or ResetCaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "engine/core/refcount.h"
#include "engine/system/memmanager.h"

class FGraphicsDeviceWii;

class FResourceWii : public FRefCount {
public:
    FResourceWii(uint32_t byteSize, FGraphicsDeviceWii* device) : m_ByteSize(byteSize), m_pDevice(device) {}

    // Bytes the copy is charged against the device's cache budget.
    uint32_t GetByteSize() const { return m_ByteSize; }
    FGraphicsDeviceWii* GetDevice() const { return m_pDevice; }

protected:
    uint32_t m_ByteSize;
    FGraphicsDeviceWii* m_pDevice;
};

// A new copy in memory of the memory manager (heap flags 1) under the tag,
// or null when memory cannot be had. Released like every counted record.
template <typename T, typename... Args>
T* FtNewResourceWii(const wchar_t* tag, Args&&... args) {
    void* memory = FtMalloc(static_cast<unsigned long>(sizeof(T)), tag, FMEM_HEAP_DEFAULT, alignof(std::max_align_t));
    return memory ? ::new (memory) T(std::forward<Args>(args)...) : nullptr;
}
