/*
 * Handles a 32-bit colour word held inside an object: it is copied and compared as four raw bytes,
 * parsed from base-16 text, and streamed to an archive as one 4-byte unit.
 */
#include "engine/core/colorproperty.h"

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FColorProperty, FProperty)

FColorProperty::FColorProperty() { SetSize(sizeof(uint32_t)); }

FColorProperty::FColorProperty(uint32_t offset, const FName& category, uint32_t flags)
    : FProperty(offset, sizeof(uint32_t), category, flags) {}

void FColorProperty::CopyValue(void* dst, void* src) const { memmove(dst, src, sizeof(uint32_t)); }

int FColorProperty::Equals(void* a, void* b) const { return memcmp(a, b, sizeof(uint32_t)) == 0; }

int FColorProperty::SetValue(void* value, const wchar_t* text) const {
    // Text "FF8000" stores 0x00FF8000; memcpy then writes the word without needing value to be
    // aligned.
    uint32_t colour = FtStrToUIW(text ? text : L"", 16);
    memcpy(value, &colour, sizeof(colour));
    return 1;
}

void FColorProperty::WriteValue(FArchive& archive, void* value) const { archive.WriteByteOrder(value, 4); }

void FColorProperty::ReadValue(FArchive& archive, void* value) const { archive.ReadByteOrder(value, 4); }
