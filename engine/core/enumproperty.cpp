/*
 * Handles an enumerated member as a signed 32-bit number. Copying, comparing and archiving work on
 * that number alone; the enumerator list is consulted only when text is turned into a value.
 */
#include "engine/core/enumproperty.h"

#include <cstring>
#include <cwchar>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FEnumProperty, FProperty)

namespace {
// Enumerator names, like all names, are shorter than this.
const unsigned long kMaxText = 64;
}  // namespace

FEnumProperty::FEnumProperty() : m_aEnumerators(FMEM_HEAP_DEFAULT) {
    m_aEnumerators.SetGrow(8);
    SetSize(sizeof(int32_t));
}

FEnumProperty::FEnumProperty(uint32_t offset, const FName& category, const FTArray<Enumerator>& enumerators,
                             uint32_t flags)
    : FProperty(offset, sizeof(int32_t), category, flags), m_aEnumerators(enumerators.GetHeapFlags()) {
    // The growth step is set before the first PushBack, so the copy already grows by the source
    // list's step.
    m_aEnumerators.SetGrow(enumerators.GetGrow());
    for (int i = 0; i < enumerators.GetCount(); i++) m_aEnumerators.PushBack(enumerators[i]);
}

void FEnumProperty::CopyValue(void* dst, void* src) const { memmove(dst, src, sizeof(int32_t)); }

int FEnumProperty::Equals(void* a, void* b) const { return memcmp(a, b, sizeof(int32_t)) == 0; }

int FEnumProperty::SetValue(void* value, const wchar_t* text) const {
    // The length is checked before converting, so a name is refused rather than cut short: 63
    // characters pass, 64 do not.
    if (!text || wcslen(text) >= kMaxText) return 0;
    char ansi[kMaxText + 1];
    FtStrGenericToAnsi(ansi, text, kMaxText);
    // Ends the text within the buffer whatever the conversion wrote, since the comparison below
    // relies on a terminator.
    ansi[kMaxText] = 0;
    for (int i = 0; i < m_aEnumerators.GetCount(); i++) {
        const Enumerator& enumerator = m_aEnumerators[i];
        if (FtStrICmpA(enumerator.Name, ansi) != 0) continue;
        memcpy(value, &enumerator.Value, sizeof(int32_t));
        return 1;
    }
    // No name matched, and the caller's value is left as it was.
    return 0;
}

void FEnumProperty::WriteValue(FArchive& archive, void* value) const { archive.WriteByteOrder(value, 4); }

void FEnumProperty::ReadValue(FArchive& archive, void* value) const { archive.ReadByteOrder(value, 4); }
