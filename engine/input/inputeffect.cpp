/*
 * Stores, loads and replaces an effect's data. Saving writes the members straight to the archive.
 * Loading goes through a PendingBase on the stack: Read fills its own copies, and Take moves them
 * into the effect once every read has succeeded. If Take is not reached, the PendingBase
 * destructor undoes what Read changed. The entry list is one heap block with a single owner at a
 * time.
 */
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
    // Copies before freeing, so entries may point into the effect's own list, and a failed
    // allocation leaves the old list and count in place. A count of 0 gives a null list.
    Entry* copy = AllocateEntries(count);
    if (count && !copy) return;
    if (count) std::memcpy(copy, entries, count * sizeof(Entry));
    if (m_pEntries) FtFree(m_pEntries);
    m_pEntries = copy;
    m_EntryCount = count;
}

FInputEffect::PendingBase::PendingBase(FInputEffect* effect)
    : m_pEffect(effect),
      m_OldLanguage(effect->GetLanguage()),
      m_OldFlags(effect->GetFlags()),
      m_FirstValue(0),
      m_SecondValue(0),
      m_EntryCount(0),
      m_pEntries(nullptr),
      m_Taken(false) {}

FInputEffect::PendingBase::~PendingBase() {
    if (m_Taken) return;
    m_pEffect->SetLanguage(m_OldLanguage);
    m_pEffect->SetFlags(m_OldFlags);
    if (m_pEntries) FtFree(m_pEntries);
}

bool FInputEffect::PendingBase::Read(FArchive& archive) {
    if (archive.IsFailed()) return false;
    // The object's words go straight into the effect; they are put back unless taken.
    m_pEffect->FResource::Serialize(archive);
    if (archive.IsFailed()) return false;
    int32_t count = 0;
    archive >> m_FirstValue >> m_SecondValue >> count;
    // An entry is two 32-bit words, hence 8 bytes: a count of 5 needs 40 bytes of stream.
    if (archive.IsFailed() || !archive.CheckCount(count, 8, L"effect entries")) return false;
    m_pEntries = AllocateEntries(static_cast<uint32_t>(count));
    // A null block is a failure only when count is not 0, because AllocateEntries returns null for
    // an empty list.
    if (count && !m_pEntries) {
        archive.Fail(L"no memory for the effect entries");
        return false;
    }
    m_EntryCount = static_cast<uint32_t>(count);
    for (uint32_t i = 0; i < m_EntryCount; i++) archive >> m_pEntries[i].First >> m_pEntries[i].Second;
    return !archive.IsFailed();
}

void FInputEffect::PendingBase::Take() {
    m_pEffect->m_FirstValue = m_FirstValue;
    m_pEffect->m_SecondValue = m_SecondValue;
    if (m_pEffect->m_pEntries) FtFree(m_pEffect->m_pEntries);
    m_pEffect->m_pEntries = m_pEntries;
    m_pEffect->m_EntryCount = m_EntryCount;
    // Ownership has moved to the effect; m_Taken keeps the destructor from putting the old
    // language and flags back.
    m_pEntries = nullptr;
    m_Taken = true;
}

void FInputEffect::Serialize(FArchive& archive) {
    if (!archive.IsLoading()) {
        Super::Serialize(archive);
        archive << m_FirstValue << m_SecondValue << m_EntryCount;
        for (uint32_t i = 0; i < m_EntryCount; i++) archive << m_pEntries[i].First << m_pEntries[i].Second;
        return;
    }
    PendingBase pending(this);
    if (pending.Read(archive)) pending.Take();
}
