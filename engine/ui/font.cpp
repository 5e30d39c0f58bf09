/*
 * Stores and loads a font's line height and converts float sizes to whole pixels.
 */
#include "engine/ui/font.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"

// Abstract: made through its class it is a bare resource.
FIMPLEMENT_CLASS_CONSTRUCTOR(FFont, FResource, FResource)

FFont::FFont() : Size(32.0f) {}

void FFont::Serialize(FArchive& archive) {
    FResource::Serialize(archive);
    if (archive.IsLoading()) {
        archive >> Size;
    } else if (archive.IsStoring()) {
        archive << Size;
    }
}

uint32_t FFont::StaticToPixels(float value) {
    // The negated test also catches NaN; the bound below is the largest float under 2^32, so the
    // cast stays in range.
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967040.0f) return 0xFFFFFF00u;
    return static_cast<uint32_t>(value);
}
