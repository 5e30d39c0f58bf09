// The storage tool's bitmap fonts: a blob in the software keyboard's glyph
// form, each character rendered from the font file into its advance box, read
// back by the keyboard layer itself; and the refusals, each naming the
// manifest's line and leaving no output.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/blob.h"
#include "engine/core/storage.h"
#include "platform/swkbd/swkbd.h"
#include "tools/ovstoolfixture.h"

namespace ovsbitmapfonttest {

using namespace ovstooltest;

// Builds "bitmapfont" statements against a real font and checks the blob from two sides: the
// keyboard layer's ArchiveFont reads it back, and FreeType renders the same characters at the same
// size as the reference. BuildBlob carries a manifest through build, load and type check, and
// hands back the blob's bytes, so tests can inspect them after the storage object is released.
// Refusals go through Build directly and are judged by the log and by the absence of out.ovs.
const std::string kSans = "${FONTS}/DejaVuSans.ttf";

class OvsBitmapFontTest : public OvsToolTest {
protected:
    // Makes ${FONTS} in the manifests stand for the font folder given at compile time.
    OvsBitmapFontTest() { m_Session.SetDefines({{"FONTS", ORVIX_FONT_DIR}}); }

    // Builds the manifest into a storage of its own name; the blob's bytes.
    std::vector<uint8_t> BuildBlob(const std::string& storage, const std::string& statements, const char* path) {
        // The storage's name also names its file and is the key for the lookup below, so each call
        // in these tests uses a name of its own.
        if (Build("storage " + storage + "\n" + statements, storage + ".ovs") != 0) {
            ADD_FAILURE() << std::string(Errors().begin(), Errors().end());
            return {};
        }
        std::wstring file = Wide(PathOf(storage + ".ovs"));
        // Here, and when the object is absent or no blob, the result is an empty vector without a
        // recorded failure; callers have to check for that.
        if (!FStorage::StaticLoadStorage(file.c_str(), 1, 0)) return {};
        FObject* object = FStorage::StaticLoadObject(storage.c_str(), path, 0xFFFFFFFFu, 0);
        std::vector<uint8_t> bytes;
        if (object && object->IsKindOf(FBlob::StaticGetClass())) {
            FBlob* blob = static_cast<FBlob*>(object);
            // The bytes are copied out while the reference is still held, since the blob's memory
            // need not outlive the Release below.
            bytes.assign(blob->GetData(), blob->GetData() + blob->GetSize());
        }
        if (object) object->Release();
        return bytes;
    }
};

struct Buffer {
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
    // 32 and 32 more are added: 100 becomes 128, then 160.
    explicit Buffer(uint32_t size) : Data(std::aligned_alloc(32, (size + 31) / 32 * 32 + 32)) {}
    ~Buffer() { std::free(Data); }
    void* Data;
};

TEST_F(OvsBitmapFontTest, GlyphsAreTheRenderedAdvanceBoxesTheKeyboardReads) {
    const std::vector<uint8_t> bytes = BuildBlob("Keys", "bitmapfont F " + kSans + " 16 chars 20,41-43,E9\n", "F");
    ASSERT_FALSE(bytes.empty());
    const uint32_t size = nw4r::ut::ArchiveFont::GetRequireBufferSize(bytes.data(), uint32_t(bytes.size()),
                                                                      nw4r::ut::ArchiveFont::LOAD_GLYPH_ALL);
    ASSERT_GT(size, 0u);
    Buffer buffer(size);
    nw4r::ut::ArchiveFont font;
    ASSERT_TRUE(font.Construct(buffer.Data, size, bytes.data(), uint32_t(bytes.size()),
                               nw4r::ut::ArchiveFont::LOAD_GLYPH_ALL));
    // "?" always comes with the characters asked for.
    EXPECT_EQ(font.GetGlyphCount(), 6u);

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, (std::string(ORVIX_FONT_DIR) + "/DejaVuSans.ttf").c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 16), 0);
    const FT_Size_Metrics& metrics = face->size->metrics;
    // FreeType's metrics are in 64ths of a pixel, so adding 32 before the shift rounds to the
    // nearest pixel: 1000 becomes 1032 >> 6 = 16.
    EXPECT_EQ(font.GetLineHeight(), (metrics.ascender - metrics.descender + 32) >> 6);
    EXPECT_EQ(font.GetAscent(), (metrics.ascender + 32) >> 6);
    for (uint32_t code : {0x20u, 0x3Fu, 0x41u, 0x42u, 0x43u, 0xE9u}) {
        SCOPED_TRACE(code);
        const nw4r::ut::ArchiveFont::Glyph* glyph = font.FindGlyph(code);
        ASSERT_NE(glyph, nullptr);
        ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_RENDER), 0);
        EXPECT_EQ(glyph->Advance, (face->glyph->advance.x + 32) >> 6);
        long coverage = 0;
        for (uint32_t y = 0; y < font.GetLineHeight(); y++) {
            // Adds up the whole advance box, line height tall, so ink in the wrong place within
            // the box is not noticed but lost ink is.
            for (uint32_t x = 0; x < glyph->Advance; x++) coverage += font.GetTexel(glyph->X + x, glyph->Y + y);
        }
        long rendered = 0;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        for (uint32_t k = 0; k < bitmap.rows * uint32_t(bitmap.pitch); k++) rendered += bitmap.buffer[k];
        if (code == 0x20) {
            EXPECT_EQ(coverage, 0);
        } else {
            EXPECT_GT(coverage, 0);
            // The box can cut ink away but not add any, so FreeType's own sum is the upper limit.
            EXPECT_LE(coverage, rendered);
            EXPECT_GE(coverage, rendered * 9 / 10);  // at most the edges of a glyph are cut
        }
    }
    // "D" is the first code after the range 41-43, which shows that the range's end is not
    // overshot.
    EXPECT_EQ(font.FindGlyph('D'), nullptr);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // The same manifest makes the same bytes.
    EXPECT_EQ(BuildBlob("Again", "bitmapfont F " + kSans + " 16 chars 20,41-43,E9\n", "F"), bytes);
}

TEST_F(OvsBitmapFontTest, RefusesBadStatementsAndFontsWithTheLineAndNoOutput) {
    WriteFile("notafont.ttf", "this is no font");
    struct Case {
        std::string statements;
        std::wstring message;
    };
    const Case cases[] = {
        {"bitmapfont F " + kSans + "\n", L"line 2: \"bitmapfont\" takes a path, a font file, the pixel size"},
        {"bitmapfont F " + kSans + " 16 spacing 1\n", L"unknown font option \"spacing\" (chars)"},
        {"bitmapfont F " + kSans + " 5\n", L"line 2: the pixel size \"5\" is no whole number from 6 to 128"},
        {"bitmapfont F " + kSans + " 16 chars 7E-20\n", L"the range \"7E-20\" is reversed"},
        {"bitmapfont F notafont.ttf 16\n", L"the font library cannot open it as a font"},
        {"bitmapfont F missing.ttf 16\n", L"missing.ttf"},
        // DejaVu's line at 128 pixels is taller than the keyboard's glyphs may be.
        {"bitmapfont F " + kSans + " 128\n", L"the line height at 128 pixels is not 1 to 128"},
        // 95 characters 100 pixels high do not fit the keyboard's texture.
        {"bitmapfont F " + kSans + " 100 chars 20-7E\n", L"the glyphs do not fit a texture of 512 x 1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements);
        m_Session.GetLog().Clear();
        // The output of an earlier run must not be there, or the check for its absence would say
        // nothing about this build.
        fs::remove(m_Dir / "out.ovs");
        EXPECT_EQ(Build("storage Refused\n" + c.statements), 1);
        EXPECT_TRUE(Logged(c.message)) << std::string(Errors().begin(), Errors().end());
        // Each refusal has to carry the manifest's path and a line, even where the expected
        // message above names only the font's trouble.
        EXPECT_TRUE(Logged(Wide(PathOf("test.manifest")) + L": line ")) << std::string(Errors().begin(), Errors().end());
        EXPECT_FALSE(fs::exists(m_Dir / "out.ovs"));
    }
}

TEST_F(OvsBitmapFontTest, MissingCharactersAreSkippedWithOneWarning) {
    // 10FFFD is a private-use code point, which the font has no glyph for.
    const std::vector<uint8_t> bytes = BuildBlob("Skips", "bitmapfont F " + kSans + " 12 chars 41,10FFFD\n", "F");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[11], 2);  // "?" and "A"
    EXPECT_TRUE(Logged(L"1 characters are not in the font and are skipped: U+10FFFD"))
        << std::string(Errors().begin(), Errors().end());
}

}  // namespace ovsbitmapfonttest
