#include "engine/input/inputeffect.h"

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/memmanager.h"

FIMPLEMENT_CLASS_CONSTRUCTOR(FInputEffect, FResource, FResource)

namespace {
FInputEffect::Entry* AllocateEntries(uint32_t count) {
    if (!count) return nullptr;
    return static_cast<FInputEffect::Entry*>(FtMalloc(static_cast<unsigned long>(count) * sizeof(FInputEffect::Entry),
                                                      L"FInputEffect::Entries", FMEM_HEAP_DEFAULT,
                                                      alignof(FInputEffect::Entry)));
}
}  // namespace

FInputEffect::FInputEffect() : m_FirstValue(0), m_SecondValue(0), m_EntryCount(0), m_pEntries(nullptr) {}

FInputEffect::~FInputEffect() {
    if (m_pEntries) FtFree(m_pEntries);
}

void FInputEffect::SetEntries(const Entry* entries, uint32_t count) {
    Entry* copy = AllocateEntries(count);
    if (count && !copy) return;
    if (count) std::memcpy(copy, entries, count * sizeof(Entry));
    if (m_pEntries) FtFree(m_pEntries);
    m_pEntries = copy;
    m_EntryCount = count;
}

void FInputEffect::Serialize(FArchive& archive) {
    Super::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << m_FirstValue << m_SecondValue << m_EntryCount;
        for (uint32_t i = 0; i < m_EntryCount; i++) archive << m_pEntries[i].First << m_pEntries[i].Second;
        return;
    }
    if (archive.IsFailed()) return;
    uint64_t first = 0, second = 0;
    int32_t count = 0;
    archive >> first >> second >> count;
    if (archive.IsFailed() || !archive.CheckCount(count, 8, L"effect entries")) return;
    Entry* entries = AllocateEntries(static_cast<uint32_t>(count));
    if (count && !entries) {
        archive.Fail(L"no memory for the effect entries");
        return;
    }
    for (int32_t i = 0; i < count; i++) archive >> entries[i].First >> entries[i].Second;
    if (archive.IsFailed()) {
        if (entries) FtFree(entries);
        return;
    }
    m_FirstValue = first;
    m_SecondValue = second;
    if (m_pEntries) FtFree(m_pEntries);
    m_pEntries = entries;
    m_EntryCount = static_cast<uint32_t>(count);
}
