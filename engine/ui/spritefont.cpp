/*
 * Turns a stored table of character codes and cell names into glyphs ready for text drawing.
 * Serialize reads the records, Derive resolves them against the sprite set into sizes, textures
 * and coordinates, and FillQuickTable flattens the lookup rules into an array for the low codes.
 * MapChar and GetTextLength go through Lookup, which uses that array first and LookUpMap for the
 * rest. The array holds indices into Glyphs, so a change to Glyphs or CharacterMap must be
 * followed by FillQuickTable. Glyph textures are plain pointers borrowed from the set and carry no
 * reference of their own.
 */
#include "engine/ui/spritefont.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/graphics/texture.h"
#include "engine/system/strfn.h"
#include "engine/system/text.h"
#include "engine/ui/spriteset.h"

FIMPLEMENT_CLASS(FSpriteFont, FFont)

namespace spritefont {
// The fewest bytes a glyph record takes: code, a name's length, spacing.
constexpr uint32_t kGlyphBytes = 12;

// Resets the base glyph's fields. Name and Spacing belong to the derived type and are not touched,
// so Serialize sets Spacing itself.
void ClearGlyph(FFont::Glyph& glyph) {
    glyph.Texture = nullptr;
    glyph.Width = glyph.Height = glyph.Advance = 0;
    glyph.Offset = FVector2(0.0f, 0.0f);
    glyph.TexCoords = FRect(0.0f, 0.0f, 0.0f, 0.0f);
    glyph.Code = 0;
}
}  // namespace spritefont

FSpriteFont::FSpriteFont() : SpriteSet(nullptr), Space(0.0f), LineSpacing(0.0f) {
    Glyphs.SetGrow(8);
    spritefont::ClearGlyph(SpaceGlyph);
    SpaceGlyph.Code = 0x20;
    SpaceGlyph.Height = 1;
    // Fills the table before the first lookup; with the map still empty, the space is the one code
    // that gets a glyph.
    FillQuickTable();
}

FSpriteFont::~FSpriteFont() { FtSafeRelease(SpriteSet); }

void FSpriteFont::StaticInitClass() {
    FName category("SpriteFont");
    new (ms_pClass, FName("SpriteSet"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FSpriteFont, SpriteSet), category, FSpriteSet::StaticGetClass(), 0);
    new (ms_pClass, FName("Space"), FName::NONE, 0) FFloatProperty(FPROPERTY_OFFSET(FSpriteFont, Space), category, 0);
    new (ms_pClass, FName("LineSpacing"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FSpriteFont, LineSpacing), category, 0);
}

void FSpriteFont::Empty() {
    Glyphs.Empty(0);
    CharacterMap.Empty();
    // The old entries index glyphs that have just been removed.
    FillQuickTable();
}

void FSpriteFont::Serialize(FArchive& archive) {
    // The font's size is not stored: the object's part comes straight before ours.
    FResource::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsStoring()) {
        archive.WriteObject(SpriteSet);
        archive << static_cast<int32_t>(Glyphs.GetCount());
        for (int i = 0; i < Glyphs.GetCount(); i++) archive << Glyphs[i].Code << Glyphs[i].Name << Glyphs[i].Spacing;
        archive << Space << LineSpacing;
        return;
    }
    if (!archive.IsLoading()) return;
    // Dropping the old glyphs before reading means that a return on a bad reference or count
    // already leaves the font without glyphs.
    Empty();
    FObject* object = archive.ReadObject();
    if (object && !object->IsKindOf(FSpriteSet::StaticGetClass())) {
        object->Release();
        wchar_t reason[160];
        FtStrPrintFW(reason, 160, L"FSpriteFont %hs: the sprite-set reference is not a sprite set",
                     static_cast<const char*>(GetName()));
        archive.Fail(reason);
        return;
    }
    FSpriteSet* previous = SpriteSet;
    SpriteSet = static_cast<FSpriteSet*>(object);
    if (previous) previous->Release();
    int32_t count = 0;
    archive >> count;
    wchar_t what[160];
    FtStrPrintFW(what, 160, L"glyphs of sprite font %hs", static_cast<const char*>(GetName()));
    // A count of 100, for example, needs at least 1200 bytes left in the stream.
    if (archive.IsFailed() || !archive.CheckCount(count, spritefont::kGlyphBytes, what, sizeof(Glyph))) return;
    for (int32_t i = 0; i < count; i++) {
        Glyph glyph;
        spritefont::ClearGlyph(glyph);
        glyph.Spacing = 0.0f;
        archive >> glyph.Code >> glyph.Name >> glyph.Spacing;
        // Checked per record, so a stream that ends midway leaves no partial font.
        if (archive.IsFailed()) {
            Empty();
            return;
        }
        Glyphs.PushBack(glyph);
    }
    // Kept in locals until both are read; a failure here leaves Space and LineSpacing as they
    // were.
    float space = 0.0f, lineSpacing = 0.0f;
    archive >> space >> lineSpacing;
    if (archive.IsFailed()) {
        Empty();
        return;
    }
    Space = space;
    LineSpacing = lineSpacing;
    // Needs the set, the glyph records and Space in place, so it comes after all the reading.
    Derive();
    Size = LineSpacing;
}

void FSpriteFont::Derive() {
    CharacterMap.Empty();
    spritefont::ClearGlyph(SpaceGlyph);
    SpaceGlyph.Code = 0x20;
    SpaceGlyph.Width = StaticToPixels(Space);
    SpaceGlyph.Height = 1;
    // The map stays empty here, so loaded glyphs remain in Glyphs but lookups find only the space.
    if (!SpriteSet) {
        FillQuickTable();
        return;
    }
    const int32_t cells = SpriteSet->Cells.GetCount();
    const int32_t textures = SpriteSet->Textures.GetCount();
    for (int32_t i = 0; i < Glyphs.GetCount(); i++) {
        Glyph& glyph = Glyphs[i];
        CharacterMap.Insert(glyph.Code, i);
        glyph.Advance = StaticToPixels(glyph.Spacing);
        int32_t cell = SpriteSet->FindCell(glyph.Name);
        // An unknown cell name falls back to the set's first cell. If the set has no cells, the
        // range check below skips the glyph, which keeps the cleared values from Serialize.
        if (cell < 0) cell = 0;
        // A cell or texture the set does not have leaves the glyph without
        // texture and size.
        if (cell >= cells) continue;
        const FSpriteSet::Cell& c = SpriteSet->Cells[cell];
        if (c.Texture < 0 || c.Texture >= textures) continue;
        FTexture* texture = SpriteSet->Textures[c.Texture];
        glyph.Texture = texture;
        glyph.Width = StaticToPixels(c.Rect.r - c.Rect.l);
        glyph.Height = StaticToPixels(c.Rect.b - c.Rect.t);
        glyph.Offset = c.Offset;
        // The set may hold a null texture. Zero sizes then keep the division below from running,
        // and TexCoords stays zero.
        const float w = texture ? static_cast<float>(texture->GetWidth()) : 0.0f;
        const float h = texture ? static_cast<float>(texture->GetHeight()) : 0.0f;
        // On a 256 by 128 texture, a cell from (64, 32) to (96, 64) gives 0.25, 0.25, 0.375, 0.5.
        if (w > 0.0f && h > 0.0f) glyph.TexCoords = FRect(c.Rect.l / w, c.Rect.t / h, c.Rect.r / w, c.Rect.b / h);
    }
    // The space has no cell of its own and takes the texture of the first one; its TexCoords stay
    // zero.
    if (cells > 0) {
        const int32_t texture = SpriteSet->Cells[0].Texture;
        if (texture >= 0 && texture < textures) SpaceGlyph.Texture = SpriteSet->Textures[texture];
    }
    FillQuickTable();
}

void FSpriteFont::FillQuickTable() {
    if (CharacterMap.GetCount() == 0) {
        // Only the space has a glyph (an empty map is not searched: that
        // would give it buckets).
        for (int32_t& entry : m_QuickGlyphs) entry = QUICK_NONE;
        m_QuickGlyphs[0x20] = QUICK_SPACE;
        return;
    }
    for (unsigned int code = 0; code < kQuickCodes; code++) {
        // Calls LookUpMap and not Lookup, which would read the table being filled.
        const FFont::Glyph* glyph = LookUpMap(code);
        // A pointer other than SpaceGlyph's came from GetGlyph, so it lies inside Glyphs and the
        // subtraction gives its index: 2 for the third glyph.
        m_QuickGlyphs[code] = glyph == &SpaceGlyph ? QUICK_SPACE
                              : glyph ? static_cast<int32_t>(static_cast<const Glyph*>(glyph) - Glyphs.GetData())
                                      : QUICK_NONE;
    }
}

FFont::Glyph* FSpriteFont::MapChar(unsigned int code) { return Lookup(code); }

FFont::Glyph* FSpriteFont::LookUpMap(unsigned int code) {
    // Tested before the map, so a stored record with code 0x20 is not what a space returns.
    if (code == 0x20) return &SpaceGlyph;
    auto found = CharacterMap.Find(code);
    if (found) return GetGlyph(found->Value);
    // Tested after the map, so a font that has a record for one of these codes still returns it.
    if (code == 0x0A || code == 0x0D || code == 0x09) return nullptr;
    found = CharacterMap.Find(63u);
    return found ? GetGlyph(found->Value) : nullptr;
}

int FSpriteFont::GetTextureCount() { return SpriteSet ? SpriteSet->Textures.GetCount() : 0; }

float FSpriteFont::GetTextLength(FText* text) {
    if (!text) return 0.0f;
    const wchar_t* s = static_cast<wchar_t*>(*text);
    float length = 0.0f;
    for (; s && *s; s++) {
        // Line feeds do not restart the sum: "A", a line feed and "B", with each letter 10 wide
        // and advancing 1, measure 22.
        if (*s == 0x0A) continue;
        const FFont::Glyph* glyph = *s == 0x09 ? &SpaceGlyph : Lookup(static_cast<unsigned int>(*s));
        if (glyph) length += static_cast<float>(glyph->Width) + static_cast<float>(glyph->Advance);
    }
    return length;
}
