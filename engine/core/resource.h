// Base of every engine object that a device turns into something of its own
// (code, fonts, meshes, textures, samples, ...). Its identifier changes
// whenever the resource changes, so caches keyed by it see a changed resource
// as a new one.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/object.h"

class FResource : public FObject {
    FDECLARE_CLASS(FResource, FObject)

public:
    // Current and previous identifier both take the next identifier.
    FResource();

    // Marks the storage as changed, then renews the identifier.
    void PropertyChanged(FProperty* property) override;

    // For resources that rebuild their contents outside property changes: the
    // previous identifier takes the current one, the current one a new one.
    void RenewResID();

    uint64_t GetResID() const { return m_ResID; }
    uint64_t GetPrevResID() const { return m_PrevResID; }

    // The identifier the next resource or change gets; identifiers are unique
    // over the program's run and never 0.
    static uint64_t StaticPeekNextResID() { return ms_nNextResID.load(); }

private:
    // Hands out the counter's value and advances it; safe on any thread.
    static uint64_t StaticTakeResID() { return ms_nNextResID.fetch_add(1); }

    uint64_t m_ResID;
    uint64_t m_PrevResID;
    uint32_t m_Reserved;

    static std::atomic<uint64_t> ms_nNextResID;
};
