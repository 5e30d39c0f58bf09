// The bitmap font of the engine: each glyph is a named cell of a sprite set,
// so a font is a sprite set plus a table from character codes to cell names.
// Glyph sizes, textures and texture coordinates are derived from the cells
// when the font is loaded; the space has a glyph of its own, Space wide.
//
// Stored after the object's part (the size is not stored): SpriteSet (object
// reference), glyph count N (int32), N records of Code (4), Name (a name) and
// Spacing (float32), then Space and LineSpacing (float32). Reading checks the
// count against the bytes left and the reference's class; a failure fails the
// archive with one error naming the font and the field and leaves the font
// without glyphs. After loading Size is LineSpacing.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name.h"
#include "engine/ui/font.h"

class FSpriteSet;

class FSpriteFont : public FFont {
    FDECLARE_CLASS(FSpriteFont, FFont)

public:
    struct Glyph : FFont::Glyph {
        FName Name;     // the cell showing the character
        float Spacing;  // extra space after the glyph; Advance is it truncated
    };

    // No set, no glyphs.
    FSpriteFont();
    // Releases the set.
    ~FSpriteFont() override;

    void Serialize(FArchive& archive) override;

    // Always 0: sprite fonts have no kerning.
    int GetKerning(unsigned int, unsigned int) override { return 0; }
    // The space glyph for a space; the mapped glyph; null for a line feed,
    // carriage return or tab; else the glyph of "?" if there is one.
    FFont::Glyph* MapChar(unsigned int code) override;
    int GetGlyphCount() override { return Glyphs.GetCount(); }
    FFont::Glyph* GetGlyph(int index) override { return &Glyphs[index]; }
    void SetSize(float, int) override {}
    // The set's texture count; 0 without a set.
    int GetTextureCount() override;
    // The sum of Width + Advance of each character's glyph, a tab counting as
    // the space; up to the first zero character.
    float GetTextLength(FText* text) override;
    float GetTextHeight(FText*, float) override { return 0.0f; }

    // SpriteSet, Space, LineSpacing in the category "SpriteFont".
    static void StaticInitClass();

    FSpriteSet* SpriteSet;
    float Space;
    float LineSpacing;
    FTArray<Glyph> Glyphs;
    FTMap<uint32_t, int32_t> CharacterMap;
    FFont::Glyph SpaceGlyph;

private:
    // Codes below this are answered from a table kept beside the map.
    static constexpr unsigned int kQuickCodes = 128;
    // The table's entries: a glyph index, or one of these.
    enum : int32_t { QUICK_NONE = -1, QUICK_SPACE = -2 };

    void Empty();
    // Glyph geometry from the cells, the map and the space glyph.
    void Derive();
    // Fills the table from the map, as MapChar answers each code.
    void FillQuickTable();
    // MapChar's answer, from the table when the code is in it.
    FFont::Glyph* Lookup(unsigned int code) {
        if (code < kQuickCodes) {
            const int32_t entry = m_QuickGlyphs[code];
            return entry >= 0 ? &Glyphs[entry] : (entry == QUICK_SPACE ? &SpaceGlyph : nullptr);
        }
        return LookUpMap(code);
    }
    // MapChar's rules over the map.
    FFont::Glyph* LookUpMap(unsigned int code);

    int32_t m_QuickGlyphs[kQuickCodes];
};
