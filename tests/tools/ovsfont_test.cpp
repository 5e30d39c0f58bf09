// The storage tool's fonts and sprite sets: sprite fonts rendered from a font
// file, outline fonts with the library's outlines and kerning, sprite sets
// from JSON descriptions, the listing's summaries, and the refusals, each
// naming the manifest's line and leaving no output.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/storage.h"
#include "engine/graphics/texture.h"
#include "engine/ui/freetypefont.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "tools/ovsfont.h"
#include "tools/ovstoolfixture.h"

namespace ovsfonttest {

using namespace ovstooltest;

// The ${FONTS} part stays unexpanded here. The tool fills it in from the session's defines while
// it reads the manifest, so a build without that define would be refused, as the ${NOFOLDER} case
// further down shows.
const std::string kSans = "${FONTS}/DejaVuSans.ttf";

class OvsFontTest : public OvsToolTest {
protected:
    // GoogleTest constructs a new fixture for each test, so the define is in place before any test
    // body calls Build.
    OvsFontTest() { m_Session.SetDefines({{"FONTS", ORVIX_FONT_DIR}}); }

    // Builds the manifest into a storage of its own name and loads the object.
    template <typename T>
    T* BuildAndLoad(const std::string& storage, const std::string& statements, const char* path) {
        if (Build("storage " + storage + "\n" + statements, storage + ".ovs") != 0) {
            ADD_FAILURE() << std::string(Errors().begin(), Errors().end());
            return nullptr;
        }
        std::wstring file = Wide(PathOf(storage + ".ovs"));
        // A failed load adds no failure of its own. The null result is what the caller's ASSERT_NE
        // reports.
        if (!FStorage::StaticLoadStorage(file.c_str(), 1, 0)) return nullptr;
        FObject* object = FStorage::StaticLoadObject(storage.c_str(), path, 0xFFFFFFFFu, 0);
        // The kind is checked before the static_cast, which checks nothing itself. An object of
        // another kind is released here because the caller never sees it, while a null object
        // skips this block and is returned as null.
        if (object && !object->IsKindOf(T::StaticGetClass())) {
            object->Release();
            return nullptr;
        }
        // The caller takes over the reference and has to call Release once it is done with the
        // object.
        return static_cast<T*>(object);
    }
};

// The font library's own view of a font file at a size.
class LibraryFace {
public:
    LibraryFace(const std::string& file, uint32_t pixels) {
        // The chain stops at the first step that fails, so ok is true only when the library, the
        // face and the size are all set up. A width of 0 tells FreeType to use the height for both
        // directions.
        ok = FT_Init_FreeType(&library) == 0 && FT_New_Face(library, file.c_str(), 0, &face) == 0 &&
             FT_Set_Pixel_Sizes(face, 0, pixels) == 0;
    }
    // The face goes first because FT_Done_FreeType also destroys the faces still open in its
    // library. In the reverse order FT_Done_Face would work on freed memory. The null checks cover
    // a constructor that stopped early.
    ~LibraryFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool ok = false;
};

// Renders the same characters with FreeType directly and compares the stored cells, texels and
// metrics with that second rendering, so no expected pixel values are written down here.
TEST_F(OvsFontTest, SpriteFontCellsAreAdvanceBoxesOfTheRenderedCharacters) {
    // The list names five characters, 20, 41, 42, 43 and E9, and the added "?" makes the six cells
    // expected below.
    FSpriteFont* font = BuildAndLoad<FSpriteFont>(
        "Letters", "spritefont Small " + kSans + " 16 chars 20,41-43,E9 spacing 1.5\n", "Small");
    ASSERT_NE(font, nullptr);
    // The set is reached through the font and only the font is released, so neither set nor page
    // may be used after that call.
    FSpriteSet* set = font->SpriteSet;
    ASSERT_NE(set, nullptr);
    // The set's name is the font's own name, "Small", with "SpriteSet" appended.
    EXPECT_EQ(std::string(static_cast<const char*>(set->GetName())), "SmallSpriteSet");
    // "?" comes first even when not asked for; the rest in code order.
    const char* names[] = {"Glyph003F", "Glyph0020", "Glyph0041", "Glyph0042", "Glyph0043", "Glyph00E9"};
    ASSERT_EQ(set->Cells.GetCount(), 6);
    for (int i = 0; i < 6; i++) EXPECT_EQ(set->Cells[i].Name, FName(names[i]));
    ASSERT_EQ(set->Textures.GetCount(), 1);
    FTexture* page = set->Textures[0];
    EXPECT_EQ(page->GetFormat(), uint32_t(FTexture::FORMAT_A8L8));
    EXPECT_EQ(page->GetWidth(), 256u);

    LibraryFace library(std::string(ORVIX_FONT_DIR) + "/DejaVuSans.ttf", 16);
    ASSERT_TRUE(library.ok);
    const FT_Size_Metrics& metrics = library.face->size->metrics;
    // FreeType's metrics count 64ths of a pixel and the descender is negative below the baseline,
    // so the subtraction adds the two heights. Adding 32 before the shift rounds to the nearest
    // pixel: 960 and -256 give 1216, then 1248 >> 6 = 19.
    const float line = float((metrics.ascender - metrics.descender + 32) >> 6);
    EXPECT_EQ(font->LineSpacing, line);
    EXPECT_EQ(font->Size, line);
    // Starts below zero so that a first cell at the left edge, 0, still passes the strict
    // comparison.
    float previousRight = -1.0f;
    // Starts at 1 because cell 0 is the "?", which stands outside the code order that the check on
    // the left edges relies on.
    for (int i = 1; i < 6; i++) {
        const FSpriteSet::Cell& cell = set->Cells[i];
        // Skips the five letters of "Glyph" and reads the rest as hexadecimal, so "Glyph00E9"
        // gives 0xE9.
        uint32_t code = uint32_t(strtoul(names[i] + 5, nullptr, 16));
        SCOPED_TRACE(code);
        // Each load overwrites the face's single glyph slot, so the advance and the bitmap read
        // below belong to this character until the next pass.
        ASSERT_EQ(FT_Load_Char(library.face, code, FT_LOAD_RENDER), 0);
        const float advance = float((library.face->glyph->advance.x + 32) >> 6);
        EXPECT_EQ(cell.Rect.r - cell.Rect.l, advance);
        EXPECT_EQ(cell.Rect.b - cell.Rect.t, line);
        EXPECT_EQ(cell.Bounds.r, advance);
        EXPECT_EQ(cell.Offset.x, 0.0f);
        // Packed in code order with a gap of one texel.
        EXPECT_GT(cell.Rect.l, previousRight);
        previousRight = cell.Rect.r;
        // The coverage: white everywhere, alpha the library's, inside the box only.
        long coverage = 0;
        // A texel takes two bytes, the coverage first and then the constant 255. The row stride of
        // 256 texels is the page width checked above.
        const uint8_t* texels = page->GetPixels(0, 0);
        for (uint32_t y = uint32_t(cell.Rect.t); y < uint32_t(cell.Rect.b); y++) {
            for (uint32_t x = uint32_t(cell.Rect.l); x < uint32_t(cell.Rect.r); x++) {
                coverage += texels[2 * (y * 256 + x)];
                EXPECT_EQ(texels[2 * (y * 256 + x) + 1], 255);
            }
        }
        // Sums the library's whole bitmap, including any part that reaches outside the advance box
        // and is therefore missing from the cell.
        long rendered = 0;
        const FT_Bitmap& bitmap = library.face->glyph->bitmap;
        for (uint32_t k = 0; k < bitmap.rows * uint32_t(bitmap.pitch); k++) rendered += bitmap.buffer[k];
        // A space has no ink, so it would fail the check for positive coverage. Its rounded
        // advance is what the font keeps as Space.
        if (code == 0x20) {
            EXPECT_EQ(coverage, 0);
            EXPECT_EQ(font->Space, advance);
        } else {
            EXPECT_GT(coverage, 0);
            EXPECT_LE(coverage, rendered);
            // Together with the line above, this allows a rendered sum of 1000 to appear in the
            // cell as anything from 900 to 1000.
            EXPECT_GE(coverage, rendered * 9 / 10);  // at most the edges of a glyph are cut
        }
        FFont::Glyph* glyph = font->MapChar(code);
        ASSERT_NE(glyph, nullptr);
        if (code != 0x20) {
            // Advance holds whole pixels, so the fraction of the requested 1.5 is dropped.
            EXPECT_EQ(glyph->Advance, 1u);  // spacing 1.5
        }
    }
    font->Release();
}

TEST_F(OvsFontTest, SpriteFontOptionsSetSpacesAndLineHeight) {
    FSpriteFont* font =
        BuildAndLoad<FSpriteFont>("Options", "spritefont F " + kSans + " 12 chars 41 line 40 space 9\n", "F");
    ASSERT_NE(font, nullptr);
    // The line option replaces both LineSpacing and Size, which otherwise come from the font's
    // metrics as in the test before.
    EXPECT_EQ(font->LineSpacing, 40.0f);
    EXPECT_EQ(font->Size, 40.0f);
    EXPECT_EQ(font->Space, 9.0f);
    // GetGlyph takes an index, unlike MapChar, which takes a character code. Without a spacing
    // option the extra advance is 0.
    EXPECT_EQ(font->GetGlyph(0)->Advance, 0u);
    // The cells keep the font's own line height.
    EXPECT_LT(font->SpriteSet->Cells[0].Rect.b - font->SpriteSet->Cells[0].Rect.t, 40.0f);
    font->Release();
}

TEST_F(OvsFontTest, LargeSpriteFontsSpreadOverSeveralPages) {
    // The 26 letters and the added "?" make the 27 glyphs and 27 cells that the listing has to
    // show.
    FSpriteFont* font = BuildAndLoad<FSpriteFont>("Pages", "spritefont Big " + kSans + " 64 chars 41-5A\n", "Big");
    ASSERT_NE(font, nullptr);
    ASSERT_GT(font->GetTextureCount(), 1);
    // Marks each page that some cell refers to. A page still unmarked after the loop would be an
    // empty one in the storage.
    std::vector<bool> used(size_t(font->GetTextureCount()), false);
    for (int i = 0; i < font->SpriteSet->Cells.GetCount(); i++) {
        const FSpriteSet::Cell& cell = font->SpriteSet->Cells[i];
        used[size_t(cell.Texture)] = true;
        EXPECT_LE(cell.Rect.r, 256.0f);
        EXPECT_LE(cell.Rect.b, 256.0f);
    }
    for (bool page : used) EXPECT_TRUE(page);
    int result = 0;
    std::string listing = List("Pages.ovs", &result);
    EXPECT_EQ(result, 0);
    // The line spacing is converted to int first because std::to_string on a float would append
    // six decimals.
    EXPECT_NE(listing.find("27 glyphs, line spacing " + std::to_string(int(font->LineSpacing)) + ", " +
                           std::to_string(font->GetTextureCount()) + " pages"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find(std::to_string(font->GetTextureCount()) + " textures, 27 cells, 0 poses, 0 animations"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("256 x 256 A8L8, 1 mips"), std::string::npos) << listing;
    font->Release();
}

TEST_F(OvsFontTest, OutlineFontHoldsTheLibrarysOutlinesAndKerning) {
    FFreetypeFont* font = BuildAndLoad<FFreetypeFont>("Outlines", "outlinefont Sans " + kSans + " 24\n", "Sans");
    ASSERT_NE(font, nullptr);
    // For an outline font Size is the requested pixel size, whereas a sprite font reports its line
    // height there.
    EXPECT_EQ(font->Size, 24.0f);
    LibraryFace library(std::string(ORVIX_FONT_DIR) + "/DejaVuSans.ttf", 24);
    ASSERT_TRUE(library.ok);

    auto* a = static_cast<FFreetypeFont::Glyph*>(font->MapChar('A'));
    ASSERT_NE(a, nullptr);
    // Hinting would move the points onto the pixel grid, so the reference outline is loaded
    // without it to match the stored one.
    ASSERT_EQ(FT_Load_Char(library.face, 'A', FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING), 0);
    const FT_Outline& outline = library.face->glyph->outline;
    // The counts are asserted, not just expected, because the loops below index the stored arrays
    // by the library's counts.
    ASSERT_EQ(a->PointCount, outline.n_points);
    ASSERT_EQ(a->ContourCount, outline.n_contours);
    for (int p = 0; p < outline.n_points; p++) {
        // The coordinates are stored interleaved, x at 2p and y at 2p + 1, in the library's own
        // units of 1/64 pixel.
        EXPECT_EQ(a->Points[2 * p], outline.points[p].x) << p;
        EXPECT_EQ(a->Points[2 * p + 1], outline.points[p].y) << p;
        // The cast keeps the comparison unsigned. Where the library declares its tags as plain
        // char, a tag with the top bit set could otherwise compare as negative.
        EXPECT_EQ(a->Tags[p], uint8_t(outline.tags[p])) << p;
    }
    // Each entry is the index of a contour's last point, not a length.
    for (int c = 0; c < outline.n_contours; c++) EXPECT_EQ(a->Contours[c], outline.contours[c]);
    EXPECT_EQ(a->OutlineFlags, outline.flags);

    // Every stored pair, read back, is the library's kerning truncated to pixels.
    ASSERT_GT(font->KerningPairs.GetCount(), 0);
    for (int i = 0; i < font->KerningPairs.GetCount(); i++) {
        const FFreetypeFont::KerningPair& pair = font->KerningPairs[i];
        FT_Vector delta;
        // The stored pairs hold character codes but FT_Get_Kerning wants glyph indices, hence the
        // two lookups. The unfitted mode returns the scaled value without rounding it to whole
        // pixels.
        ASSERT_EQ(FT_Get_Kerning(library.face, FT_Get_Char_Index(library.face, pair.Left),
                                 FT_Get_Char_Index(library.face, pair.Right), FT_KERNING_UNFITTED, &delta),
                  0);
        EXPECT_EQ(pair.Amount, delta.x);
        // Division truncates toward zero where a shift would round down: -90 / 64 is -1, but -90
        // >> 6 is -2. Kerning is mostly negative, so the difference matters.
        EXPECT_EQ(font->GetKerning(pair.Left, pair.Right), int(delta.x / 64)) << pair.Left << " " << pair.Right;
    }
    // A pair the library kerns is there: "AV" in DejaVu Sans.
    FT_Vector av;
    FT_Get_Kerning(library.face, FT_Get_Char_Index(library.face, 'A'), FT_Get_Char_Index(library.face, 'V'),
                   FT_KERNING_UNFITTED, &av);
    // The loop above only visits pairs that were stored and cannot notice one left out. This
    // lookup starts from the library's side instead.
    EXPECT_EQ(font->GetKerning('A', 'V'), int(av.x / 64));
    // Both counts are copied because the font is released before the listing is compared with
    // them.
    const int glyphs = font->GetGlyphCount(), pairs = font->KerningPairs.GetCount();
    font->Release();
    int result = 0;
    std::string listing = List("Outlines.ovs", &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(listing.find(std::to_string(glyphs) + " glyphs, line spacing 24, 0 pages, " + std::to_string(pairs) +
                           " kerning pairs, outlines"),
              std::string::npos)
        << listing;
}

TEST_F(OvsFontTest, SpriteSetDescriptionGivesCellsPosesAndAnimations) {
    // A 64 x 32 grey picture from the content tests' own writer is overkill:
    // a generated texture serves as the sheet.
    WriteFile("sheet.json", R"({
      "textures": ["Sheet"],
      "cells": [ { "name": "Whole", "rect": [0, 0, 16, 16], "offset": [1, 2], "bounds": [0, 0, 20, 20] },
                 { "grid": { "texture": "Sheet", "origin": [0, 16], "size": [8, 8], "columns": 2 },
                   "names": ["G0", "G1", "G2"] } ],
      "poses": [ { "name": "Two", "cells": [ { "cell": "G2" },
                                             { "cell": "Whole", "position": [3, 4], "rotation": 90, "scale": [2, 0.5] } ] } ],
      "animations": [ { "name": "Hold", "frames": [ { "pose": "Two", "seconds": 0.25 }, { "pose": "Two", "seconds": 0 } ] } ]
    })");
    // The texture's line comes before the sprite set's, since a set may only name textures that an
    // earlier line has stored. The procedural statement makes a texture of 32 x 32.
    FSpriteSet* set = BuildAndLoad<FSpriteSet>(
        "Sheets", "procedural Sheet flatnormal 32\nspriteset Set sheet.json\n", "Set");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->Cells.GetCount(), 4);
    EXPECT_EQ(set->Cells[0].Offset.y, 2.0f);
    // Whole gives its own bounds, so 20 is kept although its rect is only 16 wide.
    EXPECT_EQ(set->Cells[0].Bounds.r, 20.0f);
    // The grid lays its names out left to right, two to a row.
    const float grid[3][4] = {{0, 16, 8, 24}, {8, 16, 16, 24}, {0, 24, 8, 32}};
    for (int i = 0; i < 3; i++) {
        const FRect& r = set->Cells[i + 1].Rect;
        EXPECT_EQ(r.l, grid[i][0]);
        EXPECT_EQ(r.t, grid[i][1]);
        EXPECT_EQ(r.r, grid[i][2]);
        EXPECT_EQ(r.b, grid[i][3]);
        // The grid gives no bounds, so they follow the cell size of 8.
        EXPECT_EQ(set->Cells[i + 1].Bounds.r, 8.0f);
    }
    ASSERT_EQ(set->Poses.GetCount(), 1);
    ASSERT_EQ(set->Poses[0].Cells.GetCount(), 2);
    // Poses refer to cells by index. Whole is 0 and G0 to G2 follow as 1 to 3, so the name "G2"
    // becomes 3.
    EXPECT_EQ(set->Poses[0].Cells[0].Cell, 3);
    // This entry leaves the scale out and gets 1.
    EXPECT_EQ(set->Poses[0].Cells[0].Scale.x, 1.0f);
    // The description gives degrees and the set stores radians, so 90 becomes half of pi, within
    // float tolerance.
    EXPECT_NEAR(set->Poses[0].Cells[1].Rotation, 1.5707963f, 1e-6f);
    EXPECT_EQ(set->Poses[0].Cells[1].Scale.y, 0.5f);
    EXPECT_EQ(set->Poses[0].Cells[1].Position.x, 3.0f);
    ASSERT_EQ(set->Animations.GetCount(), 1);
    EXPECT_EQ(set->Animations[0].Frames.GetCount(), 2);
    // The frames last 0.25 and 0 seconds, which add up to 0.25. A frame of zero seconds is
    // accepted, while a negative one is refused in the test below.
    EXPECT_EQ(set->Animations[0].Duration, 0.25f);
    EXPECT_EQ(set->Textures[0]->GetWidth(), 32u);
    set->Release();
    int result = 0;
    std::string listing = List("Sheets.ovs", &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(listing.find("FSpriteSet       Set  1 textures, 4 cells, 1 poses, 1 animations"), std::string::npos)
        << listing;
}

// A bitmap font of one character "A" (BDF, a text the font library reads).
std::string BdfFont(bool question) {
    std::string glyphs = "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n"
                         "18\n24\n42\n42\n7E\n42\n42\n00\nENDCHAR\n";
    if (question) {
        glyphs += "STARTCHAR question\nENCODING 63\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n"
                  "3C\n42\n02\n0C\n10\n00\n10\n00\nENDCHAR\n";
    }
    // The CHARS line has to state the number of glyph blocks that follow, so it changes together
    // with the optional "?".
    return "STARTFONT 2.1\nFONT -test-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
           "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 0\nENDPROPERTIES\nCHARS " +
           std::string(question ? "2" : "1") + "\n" + glyphs + "ENDFONT\n";
}

// Each refusal names the manifest's line and its reason, and writes nothing.
TEST_F(OvsFontTest, RefusesBadFontsAndDescriptionsWithTheLineAndNoOutput) {
    WriteFile("notafont.ttf", "this is no font");
    WriteFile("noquestion.bdf", BdfFont(false));
    WriteFile("bitmap.bdf", BdfFont(true));
    const std::string sheet = "procedural Sheet flatnormal 32\nblob NotATexture notafont.ttf\n";
    const std::string cell = R"({"name": "C", "rect": [0, 0, 8, 8]})";
    struct Case {
        std::string statements;
        std::string json;  // written as set.json when not empty
        // Only a part of the logged text, so a case can leave out the path and line. The loop
        // checks for those separately.
        std::wstring message;
    };
    // Several cases sit just past a limit: sizes 5 and 129 around 6 to 128, code 110000 after
    // 10FFFF, and a rect bottom of 33 on a 32-pixel texture. Size 128 is itself allowed but runs
    // out of pages. In the grid case, C falls in row 2 of 16-pixel cells, from 32 to 48, wholly
    // below the texture. Indices in the messages count from 0.
    const Case cases[] = {
        {"spritefont F notafont.ttf 16\n", "", L"line 2: " + Wide(PathOf("notafont.ttf")) +
                                                   L": the font library cannot open it as a font"},
        {"spritefont F missing.ttf 16\n", "", L"missing.ttf"},
        {"spritefont F ${NOFOLDER}/DejaVuSans.ttf 16\n", "", L"${NOFOLDER} is not defined"},
        {"spritefont F noquestion.bdf 16\n", "", L"the font has no \"?\""},
        {"outlinefont F noquestion.bdf 16\n", "", L"the font has no \"?\""},
        {"spritefont F bitmap.bdf 16\n", "", L"cannot be scaled to 16 pixels"},
        {"spritefont F " + kSans + " 5\n", "", L"line 2: the pixel size \"5\" is no whole number from 6 to 128"},
        {"spritefont F " + kSans + " 129\n", "", L"is no whole number from 6 to 128"},
        {"outlinefont F " + kSans + " 200\n", "", L"line 2: the size \"200\" is no whole number from 6 to 128"},
        {"spritefont F " + kSans + " 16 chars 7E-20\n", "", L"the range \"7E-20\" is reversed"},
        {"outlinefont F " + kSans + " 16 chars 20-110000\n", "", L"the range \"20-110000\" goes past U+10FFFF"},
        {"spritefont F " + kSans + " 16 chars 2G\n", "", L"\"2G\" is no character code or range"},
        {"spritefont F " + kSans + " 16 chars 41 chars 42\n", "", L"\"chars\" is given twice"},
        {"outlinefont F " + kSans + " 16 line 20\n", "", L"unknown font option \"line\" (chars)"},
        {"spritefont F " + kSans + " 16 spacing nan\n", "", L"the spacing \"nan\" is no number from 0 to 1024"},
        {"spritefont F " + kSans + " 16 line\n", "", L"\"spritefont\" takes a path"},
        {"spritefont F " + kSans + " 128\n", "", L"need more than 16 pages"},
        {sheet + "spriteset S set.json\n", R"({"textures": ["Sheet"], "cells": [)" + cell + R"(], "colour": 1})",
         L"line 4: " + Wide(PathOf("set.json")) + L": colour: unknown key"},
        {sheet + "spriteset S set.json\n", R"({"textures": "Sheet", "cells": []})", L"set.json: textures: is not an array"},
        {sheet + "spriteset S set.json\n", R"({"textures": ["Sheet"], "cells": [{"name": "C", "rect": [0, 0, 8, 1e7]}]})",
         L"cells[0].rect[3]: is not a finite number of at most 1e6"},
        {sheet + "spriteset S set.json\n", R"({"textures": ["Sheet"], "cells": [{"name": "C", "rect": [4, 0, 4, 8]}]})",
         L"cells[0].rect: is empty"},
        {sheet + "spriteset S set.json\n", R"({"textures": ["Sheet"], "cells": [{"name": "C", "rect": [0, 0, 8, 33]}]})",
         L"cells[0].rect: lies outside its texture (32 x 32)"},
        {sheet + "spriteset S set.json\n",
         R"({"textures": ["Sheet"], "cells": [{"grid": {"size": [16, 16], "columns": 1}, "names": ["A", "B", "C"]}]})",
         L"cells[0].names[2]: lies outside its texture"},
        {sheet + "spriteset S set.json\n", R"({"textures": ["Missing"], "cells": [)" + cell + "]}",
         L"textures[0]: \"Missing\": no earlier line of the manifest stores it"},
        {sheet + "spriteset S set.json\n", R"({"textures": ["NotATexture"], "cells": [)" + cell + "]}",
         L"textures[0]: \"NotATexture\" is not a texture"},
        {sheet + "spriteset S set.json\n",
         R"({"textures": ["Sheet"], "cells": [)" + cell + R"(], "poses": [{"name": "P", "cells": [{"cell": "D"}]}]})",
         L"poses[0].cells[0].cell: \"D\" is no cell of the set"},
        {sheet + "spriteset S set.json\n",
         R"({"textures": ["Sheet"], "cells": [)" + cell +
             R"(], "poses": [{"name": "P", "cells": [{"cell": "C"}]}], "animations": [{"name": "A", "frames": [{"pose": "Q", "seconds": 1}]}]})",
         L"animations[0].frames[0].pose: \"Q\" is no pose of the set"},
        {sheet + "spriteset S set.json\n", R"({"textures": ["Sheet"], "cells": [)" + cell + "," + cell + "]}",
         L"cells[1].name: \"C\" is used twice"},
        {sheet + "spriteset S set.json\n",
         R"({"textures": ["Sheet"], "cells": [)" + cell +
             R"(], "poses": [{"name": "P", "cells": [{"cell": "C"}]}], "animations": [{"name": "A", "frames": [{"pose": "P", "seconds": -0.5}]}]})",
         L"animations[0].frames[0].seconds: is negative"},
        {sheet + "spriteset S set.json\n",
         R"({"textures": ["Sheet"], "cells": [)" + cell +
             R"(], "poses": [{"name": "P", "cells": [{"cell": "C", "rotation": "left"}]}]})",
         L"poses[0].cells[0].rotation: is not a number"},
        {sheet + "spriteset S set.json\n", R"({"textures": ["Sheet"], "cells": [{"name": "C", "rect": [0, 0, 8, NaN]}]})",
         L"set.json: not a JSON text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements + c.json);
        // Without this a message logged by an earlier case could satisfy the check for the current
        // one.
        m_Session.GetLog().Clear();
        if (!c.json.empty()) WriteFile("set.json", c.json);
        // Removes any earlier output, so the existence check below speaks for this build alone.
        fs::remove(m_Dir / "out.ovs");
        EXPECT_EQ(Build("storage Refused\n" + c.statements), 1);
        EXPECT_TRUE(Logged(c.message)) << std::string(Errors().begin(), Errors().end());
        // Every case has to name the manifest and a line, including those whose expected text
        // holds only the reason.
        EXPECT_TRUE(Logged(Wide(PathOf("test.manifest")) + L": line ")) << std::string(Errors().begin(), Errors().end());
        EXPECT_FALSE(fs::exists(m_Dir / "out.ovs"));
        // Looks through the whole folder, since a refused build must not leave a partly written
        // temporary behind either.
        for (const auto& entry : fs::directory_iterator(m_Dir)) {
            EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary is left: " << entry.path();
        }
    }
}

TEST_F(OvsFontTest, MissingCharactersAreSkippedWithOneWarning) {
    FSpriteFont* font =
        BuildAndLoad<FSpriteFont>("Skips", "spritefont F " + kSans + " 12 chars 41,10FFFD,10FFFC\n", "F");
    ASSERT_NE(font, nullptr);
    // The two that remain are "A" and the "?" that is always added.
    EXPECT_EQ(font->GetGlyphCount(), 2);
    EXPECT_TRUE(Logged(L"2 characters are not in the font and are skipped: U+10FFFC, U+10FFFD"))
        << std::string(Errors().begin(), Errors().end());
    font->Release();
}

// Pages depend on the font library's version, but one build makes the same bytes every time.
TEST_F(OvsFontTest, OneManifestMakesTheSameBytesEveryTime) {
    const std::string manifest = "storage Same\nspritefont S " + kSans + " 14\noutlinefont O " + kSans +
                                 " 14 chars 41-5A\n";
    // Both builds use one manifest and differ only in the output's file name, so that name must
    // not find its way into the bytes.
    ASSERT_EQ(Build(manifest, "first.ovs"), 0) << std::string(Errors().begin(), Errors().end());
    ASSERT_EQ(Build(manifest, "second.ovs"), 0);
    const std::string first = ReadFile("first.ovs");
    // Two empty or truncated files would also compare equal, so the size is checked first.
    EXPECT_GT(first.size(), 1000u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both binary files.
    EXPECT_TRUE(first == ReadFile("second.ovs"));
}

TEST(OvsFontRanges, ParsesCodesAndRanges) {
    std::vector<FOvsFont::Range> ranges;
    std::string reason;
    ASSERT_TRUE(FOvsFont::ParseRanges("20-7E,U+00A0-u+00ff,20AC", ranges, reason)) << reason;
    // Three comma-separated parts give three ranges in the order written. The U+ prefix is
    // optional and, like the digits, may be in either case. A single code becomes a range whose
    // two ends are equal.
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[1], FOvsFont::Range(0xA0, 0xFF));
    EXPECT_EQ(ranges[2], FOvsFont::Range(0x20AC, 0x20AC));
    // The highest Unicode code point is still accepted. The refusal for 20-110000 above covers the
    // first one beyond it.
    EXPECT_TRUE(FOvsFont::ParseRanges("10FFFF", ranges, reason));
    // In order: no text, an empty part after the comma, a missing start, a missing end, seven
    // digits, a prefix without digits, and a doubled dash.
    for (const char* bad : {"", "41,", "-41", "41-", "1234567", "U+", "41--42"}) {
        EXPECT_FALSE(FOvsFont::ParseRanges(bad, ranges, reason)) << bad;
    }
    // The code is padded to at least four digits and grows beyond that when needed. The first test
    // looks its cells up by these same names.
    EXPECT_EQ(FOvsFont::GetCellName(0x41), "Glyph0041");
    EXPECT_EQ(FOvsFont::GetCellName(0x1F600), "Glyph1F600");
}

}  // namespace ovsfonttest
