// Sprite fonts: glyphs derived from the cells of their set, the character
// map's rules, text lengths, the stored form and the refusal of damaged records.
#include "engine/ui/spritefont.h"

#include <gtest/gtest.h>

#include "drawfixture.h"
#include "engine/system/text.h"
#include "engine/ui/importspritefont.h"
#include "support/modules/spritefonts.h"

namespace spritefonttest {

// Builds a sheet and a font record in memory and loads the font with the sheet as its reference.
// What the helpers make goes into m_Owned, so the tests don't release it.
class SpriteFontTest : public DrawTest {
protected:
    // A set over a 256 x 128 texture: cell "Zero" (0, 0)-(8, 8) and cell "A"
    // (10, 20)-(26, 44) at offset (1, 2).
    FSpriteSet* Sheet(bool little = false) {
        // Sides that are powers of two make the expected texture coordinates exact: 10 / 256 is
        // 0.0390625.
        FTexture* texture = Texture("Page", 256, 128);
        StreamBytes s(little);
        s.Object().U32(0).I32(1).U32(1).I32(2);
        s.Name("Zero").I32(0).Floats({0, 0, 8, 8, 0, 0, 0, 0, 8, 8});
        s.Name("A").I32(0).Floats({10, 20, 26, 44, 1, 2, 0, 0, 16, 24});
        // No poses and no animations: a font needs just the cells.
        s.I32(0).I32(0);
        return ReadSet(s.bytes, little, {texture});
    }
    // Glyphs "A" (spacing 1.5), "?" (an unknown cell name) and a second "A".
    // The set is reference 1, or none with reference 0.
    static Bytes FontBytes(bool little, int32_t count = 3, uint32_t reference = 1) {
        // A record is the object, the reference to the set, the glyph count, the glyphs as code,
        // cell name and spacing, then the width of the space and the size.
        StreamBytes s(little);
        s.Object().U32(reference);
        // Three glyphs follow whatever count is given, so -1 or 1000 damages this one field.
        s.I32(count);
        s.U32('A').Name("A").F32(1.5f);
        s.U32('?').Name("Missing").F32(0.0f);
        // Shares its cell with 'A' but has a spacing of its own, so the two glyphs differ in
        // advance alone.
        s.U32('B').Name("A").F32(2.0f);
        // The space is 7.9 wide, which its glyph cuts to 7; the size is 18.
        s.F32(7.9f).F32(18.0f);
        return s.bytes;
    }
    // Returns null when the archive failed. The font is in m_Owned before it is loaded, so a test
    // can still look at a refused one through m_Owned.back().
    FSpriteFont* ReadFont(const Bytes& bytes, bool little, FObject* reference, bool* failed = nullptr) {
        FSpriteFont* font = Make<FSpriteFont>("Letters");
        m_Owned.push_back(font);
        ByteArchive archive(little);
        // The first object added is what reference 1 in the record resolves to. A null adds
        // nothing, which suits a record with reference 0.
        if (reference) archive.Add(reference);
        archive.bytes = bytes;
        archive.OpenForLoading();
        font->Serialize(archive);
        if (failed) *failed = archive.IsFailed();
        return archive.IsFailed() ? nullptr : font;
    }
    // Assigns through the FString base, which is what takes a plain wide string.
    FText* Text(const wchar_t* value) {
        FText* text = Make<FText>();
        *static_cast<FString*>(text) = value;
        m_Owned.push_back(text);
        return text;
    }
};

TEST_F(SpriteFontTest, GlyphsComeFromTheCells) {
    FSpriteSet* set = Sheet();
    ASSERT_NE(set, nullptr);
    FSpriteFont* font = ReadFont(FontBytes(false), false, set);
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->Size, 18.0f);
    EXPECT_EQ(font->GetGlyphCount(), 3);
    EXPECT_EQ(font->GetTextureCount(), 1);
    FFont::Glyph* a = font->MapChar('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Texture, set->Textures[0]);
    // The size comes from the cell's rectangle: 26 - 10 = 16 wide and 44 - 20 = 24 high.
    EXPECT_EQ(a->Width, 16u);
    EXPECT_EQ(a->Height, 24u);
    // The spacing of 1.5 loses its fraction.
    EXPECT_EQ(a->Advance, 1u);
    EXPECT_EQ(a->Offset.x, 1.0f);
    EXPECT_EQ(a->Offset.y, 2.0f);
    // Rectangle over texture size: 10 / 256, 20 / 128, 26 / 256 and 44 / 128.
    EXPECT_FLOAT_EQ(a->TexCoords.l, 0.0390625f);
    EXPECT_FLOAT_EQ(a->TexCoords.t, 0.15625f);
    EXPECT_FLOAT_EQ(a->TexCoords.r, 0.1015625f);
    EXPECT_FLOAT_EQ(a->TexCoords.b, 0.34375f);
    // An unknown cell name takes cell 0.
    FFont::Glyph* question = font->MapChar('?');
    ASSERT_NE(question, nullptr);
    // The width of "Zero", the first cell.
    EXPECT_EQ(question->Width, 8u);
    // The map's rules.
    const struct {
        unsigned int code;
        FFont::Glyph* glyph;
    } cases[] = {{'A', a}, {'B', font->GetGlyph(2)}, {'Z', question}, {0x09, nullptr}, {0x0A, nullptr},
                 {0x0D, nullptr}, {0x20, &font->SpaceGlyph}, {0x2026, question}};
    // Compares addresses, so 'B' must give its own glyph and not the one of 'A'. Codes the font
    // lacks, 'Z' and 0x2026, give the glyph of '?'; tab, line feed and carriage return give null;
    // a space gives SpaceGlyph itself.
    for (const auto& c : cases) EXPECT_EQ(font->MapChar(c.code), c.glyph) << c.code;
    const FFont::Glyph& space = font->SpaceGlyph;
    EXPECT_EQ(space.Width, 7u);
    EXPECT_EQ(space.Height, 1u);
    EXPECT_EQ(space.Advance, 0u);
    // The space takes the first texture of the set, though no cell stands behind it.
    EXPECT_EQ(space.Texture, set->Textures[0]);
    EXPECT_EQ(font->GetKerning('A', 'B'), 0);
    // Lengths: a tab counts as the space, a line feed as nothing, text up to a zero.
    const struct {
        // Each character adds width plus advance: 'A' is 16 + 1, 'B' is 16 + 2, 'Z' is 8 + 0
        // through '?', and the space is 7 + 0.
        const wchar_t* text;
        float length;
    } lengths[] = {{L"A\tA", 17 + 7 + 17}, {L"AB", 17 + 18}, {L"A\nZ", 17 + 8}, {L"", 0}, {L" ", 7}};
    // The tab has a length here although MapChar gives null for it, so measuring can't rest on
    // MapChar alone.
    for (const auto& c : lengths) EXPECT_FLOAT_EQ(font->GetTextLength(Text(c.text)), c.length);
    EXPECT_FLOAT_EQ(font->GetTextLength(nullptr), 0.0f);
    EXPECT_FLOAT_EQ(font->GetTextHeight(Text(L"A"), 100), 0.0f);
    // The size belongs to the record, and SetSize leaves it as loaded.
    font->SetSize(99, 0);
    EXPECT_FLOAT_EQ(font->Size, 18.0f);
}

TEST_F(SpriteFontTest, WithoutASetOnlyTheSpaceAnswers) {
    FSpriteFont* font = ReadFont(FontBytes(false, 3, 0), false, nullptr);
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->Size, 18.0f);
    EXPECT_EQ(font->GetTextureCount(), 0);
    EXPECT_EQ(font->GetGlyphCount(), 3);
    // The three records are read and counted, but without cells none of them answers, not even '?'
    // as the fallback.
    EXPECT_EQ(font->MapChar('A'), nullptr);
    EXPECT_EQ(font->MapChar('?'), nullptr);
    FFont::Glyph* space = font->MapChar(' ');
    ASSERT_NE(space, nullptr);
    // Width and height of the space come from the font, so they hold without a texture.
    EXPECT_EQ(space->Texture, nullptr);
    EXPECT_EQ(space->Width, 7u);
    EXPECT_EQ(space->Height, 1u);
}

TEST_F(SpriteFontTest, GlyphsOfCellsOrTexturesTheSetLacksHaveNoSize) {
    // A set without cells, and one whose page has no texels.
    FTexture* empty = Texture("Empty", 0, 0);
    StreamBytes none(false);
    // One texture, then counts of zero for cells, poses and animations.
    none.Object().U32(0).I32(1).U32(1).I32(0).I32(0).I32(0);
    FSpriteSet* bare = ReadSet(none.bytes, false, {empty});
    ASSERT_NE(bare, nullptr);
    FSpriteFont* font = ReadFont(FontBytes(false), false, bare);
    ASSERT_NE(font, nullptr);
    FFont::Glyph* a = font->MapChar('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Texture, nullptr);
    EXPECT_EQ(a->Width, 0u);
    // The advance comes from the font's own spacing of 1.5, so it stays when the cell is missing,
    // while width and texture go.
    EXPECT_EQ(a->Advance, 1u);

    StreamBytes flat(false);
    // Here the cell exists, but its texture is 0 x 0.
    flat.Object().U32(0).I32(1).U32(1).I32(1).Name("A").I32(0).Floats({10, 20, 26, 44, 0, 0, 0, 0, 16, 24});
    flat.I32(0).I32(0);
    FSpriteSet* sheet = ReadSet(flat.bytes, false, {empty});
    ASSERT_NE(sheet, nullptr);
    font = ReadFont(FontBytes(false), false, sheet);
    ASSERT_NE(font, nullptr);
    a = font->MapChar('A');
    EXPECT_EQ(a->Texture, empty);
    EXPECT_EQ(a->Width, 16u);
    // 26 / 0 must not reach the coordinates, so they are 0. The width is still 26 - 10 = 16,
    // because it needs no texture size.
    EXPECT_EQ(a->TexCoords.r, 0.0f);
}

TEST_F(SpriteFontTest, RoundTripsInBothByteOrders) {
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        FSpriteSet* set = Sheet(little);
        ASSERT_NE(set, nullptr);
        const Bytes bytes = FontBytes(little);
        FSpriteFont* font = ReadFont(bytes, little, set);
        ASSERT_NE(font, nullptr);
        ByteArchive out(little);
        // The set has to be reference 1 again, or the saved number would differ from the one
        // loaded.
        out.Add(set);
        out.OpenForSaving();
        font->Serialize(out);
        // Equal bytes need the stored values and not the derived ones: the name "Missing" though
        // cell 0 stands in for it, 7.9 though the space is 7 wide, and 1.5 though the advance is
        // 1.
        EXPECT_EQ(out.bytes, bytes);
    }
}

TEST_F(SpriteFontTest, DamagedRecordsAreRefusedAndLeaveTheFontEmpty) {
    FSpriteSet* set = Sheet();
    ASSERT_NE(set, nullptr);
    struct Case {
        const char* what;
        Bytes bytes;
        // What reference 1 resolves to; one case puts a texture where the set belongs.
        FObject* reference;
        const wchar_t* error;
    };
    // Cuts into the size at the very end, so the glyphs have been read by then and must be dropped
    // again.
    Bytes cut = FontBytes(false);
    cut.resize(cut.size() - 2);
    const Case cases[] = {
        {"negative count", FontBytes(false, -1), set, L"glyphs of sprite font Letters"},
        {"count beyond the stream", FontBytes(false, 1000), set, L"glyphs of sprite font Letters"},
        {"a texture for the set", FontBytes(false), set->Textures[0], L"FSpriteFont Letters"},
        {"cut short", cut, set, L"FArchive"},
    };
    for (const Case& c : cases) {
        bool failed = false;
        EXPECT_EQ(ReadFont(c.bytes, false, c.reference, &failed), nullptr) << c.what;
        EXPECT_TRUE(failed) << c.what;
        // One error with the expected text and one error in total: a refused record is reported
        // once.
        EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, c.error), 1) << c.what;
        EXPECT_EQ(TakeErrors(), 1) << c.what;
        // ReadFont gave null, so the refused font is fetched from the fixture's list.
        FSpriteFont* font = static_cast<FSpriteFont*>(m_Owned.back());
        EXPECT_EQ(font->GetGlyphCount(), 0) << c.what;
        EXPECT_EQ(font->CharacterMap.GetCount(), 0) << c.what;
        EXPECT_EQ(font->MapChar('A'), nullptr) << c.what;
    }
}

TEST_F(SpriteFontTest, TheImporterNamesXmlOnly) {
    FImportSpriteFont* importer = Make<FImportSpriteFont>();
    EXPECT_EQ(importer->GetImportClass(), FSpriteFont::StaticGetClass());
    EXPECT_EQ(importer->GetExtensionCount(), 1u);
    EXPECT_STREQ(importer->GetExtension(0), L"xml");
    // An index beyond the last extension gives null.
    EXPECT_EQ(importer->GetExtension(1), nullptr);
    EXPECT_EQ(importer->ImportObject(L"f.xml", nullptr, FName("F"), FName::NONE, nullptr, nullptr), nullptr);
    importer->Release();
}

TEST_F(SpriteFontTest, TheBuilderMakesAFontOfItsGlyphs) {
    FSpriteFont* font = BuildTestSpriteFont(TestAsciiGlyphs(10, 20), 5, 22, 2, "Built");
    ASSERT_NE(font, nullptr);
    // The codes from '!' to '~' are 94; the space is not among them, as the font holds it apart.
    EXPECT_EQ(font->GetGlyphCount(), 94);
    EXPECT_EQ(font->MapChar('i')->Width, 5u);
    EXPECT_EQ(font->MapChar('W')->Width, 20u);
    EXPECT_EQ(font->MapChar(' ')->Width, 5u);
    EXPECT_FLOAT_EQ(font->Size, 22.0f);
    EXPECT_EQ(font->GetTextureCount(), 2);
    // The builder's font is not in m_Owned, so the test gives it back.
    font->Release();
}

}  // namespace spritefonttest
