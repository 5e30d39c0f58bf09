/*
 * Treats a flag as the masked bits of a 32-bit word, changed by loading the word, altering those
 * bits and storing it back. Flags sharing the word thus survive copies and text assignment.
 * Archives carry the whole word, so reading one replaces the neighbouring bits too.
 */
#include "engine/core/boolproperty.h"

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FBoolProperty, FProperty)

namespace {
uint32_t Load(const void* value) {
    // A byte copy asks no particular alignment of the address.
    uint32_t word;
    memcpy(&word, value, sizeof(word));
    return word;
}
void Store(void* value, uint32_t word) { memcpy(value, &word, sizeof(word)); }
}  // namespace

FBoolProperty::FBoolProperty() { SetSize(sizeof(uint32_t)); }

FBoolProperty::FBoolProperty(uint32_t offset, const FName& category, uint32_t flags, uint32_t mask)
    : FProperty(offset, sizeof(uint32_t), category, flags), m_Mask(mask) {}

void FBoolProperty::CopyValue(void* dst, void* src) const {
    uint32_t from = Load(src);
    // A full mask keeps the number itself; the path below would turn 5 into 0xFFFFFFFF.
    if (m_Mask == 0xFFFFFFFFu) {
        Store(dst, from);
        return;
    }
    uint32_t to = Load(dst);
    // With mask 0x6 and destination 0x9, source 0x2 gives 0xF and source 0x1 gives 0x9.
    Store(dst, (from & m_Mask) ? (to | m_Mask) : (to & ~m_Mask));
}

int FBoolProperty::Equals(void* a, void* b) const { return ((Load(a) ^ Load(b)) & m_Mask) == 0; }

int FBoolProperty::SetValue(void* value, const wchar_t* text) const {
    if (!text) text = L"";
    bool set = FtStrICmpW(text, L"true") == 0 || FtStrToIW(text) != 0;
    uint32_t word = Load(value);
    Store(value, set ? (word | m_Mask) : (word & ~m_Mask));
    return 1;
}

void FBoolProperty::WriteValue(FArchive& archive, void* value) const { archive.WriteByteOrder(value, 4); }

void FBoolProperty::ReadValue(FArchive& archive, void* value) const { archive.ReadByteOrder(value, 4); }
