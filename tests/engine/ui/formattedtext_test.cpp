// Formatted text: runs and rows, word breaking, the mesh of quads with its
// alignments and cuts, drawing register by register, and the caret and word
// queries, over a sprite font from the builder.
#include "engine/ui/formattedtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawfixture.h"
#include "engine/graphics/mesh.h"
#include "engine/ui/spritefont.h"
#include "support/modules/spritefonts.h"

namespace formattedtexttest {

using Rows = std::vector<std::vector<int32_t>>;

// Build reuses one text object within a test, so anything a layout failed to clear would show up
// in the next one. The helpers turn rows and quads into plain vectors, which lets a test compare a
// whole layout at once.
class FormattedTextTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // Letters 10 wide ("i" 5, "W" 20), 20 high; space 5; rows 20 high.
        m_pFont = BuildTestSpriteFont(TestAsciiGlyphs(10, 20), 5, 20, 1, "Plain");
        ASSERT_NE(m_pFont, nullptr);
    }
    void TearDown() override {
        // The text is deleted while the font it was built with is still held.
        delete m_pText;
        FtSafeRelease(m_pFont);
        DrawTest::TearDown();
    }
    FFormattedText& Build(const std::wstring& text, float w, float h, unsigned int format = 0,
                          FFont* font = nullptr) {
        if (!m_pText) m_pText = new FFormattedText();
        // The length comes from size() and not from a search for the end, so a zero inside the
        // text reaches the layout.
        m_pText->Build(text.c_str(), text.size(), font ? font : m_pFont, FSize(w, h), format);
        return *m_pText;
    }
    // Height is 0 in each row these tests expect. Plain text does not store a row height here; its
    // rows follow one another at the font's 20.
    static Rows RowsOf(const FFormattedText& text) {
        Rows rows;
        for (int i = 0; i < text.GetRows().GetCount(); i++) {
            const FFormattedText::Row& r = text.GetRows()[i];
            rows.push_back({r.Start, r.Count, r.Width, r.Height});
        }
        return rows;
    }
    // Quad i's corners (left, top, right, bottom) from its vertices.
    static std::vector<float> Quad(const FFormattedText& text, int i) {
        FMesh* mesh = text.GetMesh();
        const FVector3* a = mesh->GetVertexPtr(4 * i);
        const FVector3* d = mesh->GetVertexPtr(4 * i + 3);
        return {a->x, a->y, d->x, d->y};
    }
    // Returns a pointer into the mesh's own data, one entry per vertex, so glyph i starts at 4 *
    // i. It is null when the mesh has no such channel. Fetch it again after a Build.
    static const FVector2* Coordinates(const FFormattedText& text) {
        FMesh* mesh = text.GetMesh();
        const int channel = mesh->FindChannel(FMesh::UsageTexCoord, 0, -1);
        if (channel < 0) return nullptr;
        return static_cast<const FVector2*>(mesh->GetChannel(channel)->GetAttributes()->GetAttributePtr());
    }
    static int Quads(const FFormattedText& text) { return static_cast<int>(text.GetMesh()->GetVertexCount() / 4); }
    // The copy ends at the first zero of the laid text. It shows the carriage returns that word
    // breaking has put in.
    std::wstring Laid(const FFormattedText& text) { return std::wstring(static_cast<wchar_t*>(text.GetText())); }

    FSpriteFont* m_pFont = nullptr;
    FFormattedText* m_pText = nullptr;
};

TEST_F(FormattedTextTest, NothingIsLaidOutWithoutTextFontOrRoom) {
    // The cases take away one condition at a time: a box less than 1 wide or high, no text, no
    // font, or a zero as the first character. One of them is enough to leave rows and mesh empty.
    const struct {
        const wchar_t* text;
        float w, h;
        bool font;
    } cases[] = {{L"ab", 0.5f, 100, true}, {L"ab", 100, 0.9f, true}, {L"", 100, 100, true},
                 {L"ab", 100, 100, false}, {L"\0ab", 100, 100, true}};
    for (const auto& c : cases) {
        m_pText = m_pText ? m_pText : new FFormattedText();
        std::wstring text(c.text, c.text[0] ? wcslen(c.text) : 3);
        m_pText->Build(text.c_str(), text.size(), c.font ? m_pFont : nullptr, FSize(c.w, c.h), 0);
        EXPECT_EQ(m_pText->GetRows().GetCount(), 0) << c.w;
        EXPECT_EQ(m_pText->GetMesh()->GetVertexCount(), 0u) << c.w;
        m_pText->Draw(m_pScene, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1));
        // Not even the shader constants are set when there is nothing to draw.
        EXPECT_TRUE(TakeCalls().empty());
        // The queries must also work on an empty layout, where 0 is the one position there is.
        EXPECT_EQ(m_pText->GetCharacterIndex(FVector2(5, 5)), 0);
        EXPECT_EQ(m_pText->GetWordEnd(3), 0);
    }
}

TEST_F(FormattedTextTest, RowsAndWordBreaking) {
    const struct {
        const char* what;
        std::wstring text;
        float width;
        unsigned int format;
        // A row's Count includes its line feed or inserted carriage return, its Width does not. A
        // text that ends in a line feed gets a closing row of Count 0, whose Start is the index of
        // that line feed: "ab\n" gives 2, not 3. In "abc   de" the three spaces stay on the first
        // row but are left out of its width, as 30 + 15 would pass 35.
        Rows rows;
        // The text with its breaks. In the long word three letters take 30 of 35 and a fourth
        // would need 40, so a carriage return follows every third letter: 10 letters and 3 breaks
        // make 13 characters, and the last row starts at 12.
        std::wstring laid;
    } cases[] = {
        {"line feed", L"ab\n", 100, 0, {{0, 3, 20, 0}, {2, 0, 0, 0}}, L"ab\n"},
        {"no break", L"hello world", 60, 0, {{0, 11, 105, 0}}, L"hello world"},
        {"two words", L"hello world", 60, FFormattedText::WordBreak, {{0, 7, 55, 0}, {7, 5, 50, 0}},
         L"hello \rworld"},
        {"spaces at the wrap", L"abc   de", 35, FFormattedText::WordBreak, {{0, 7, 30, 0}, {7, 2, 20, 0}},
         L"abc   \rde"},
        {"long word", L"abcdefgxyz", 35, FFormattedText::WordBreak,
         {{0, 4, 30, 0}, {4, 4, 30, 0}, {8, 4, 30, 0}, {12, 1, 10, 0}}, L"abc\rdef\rgxy\rz"},
        // A character wider than the box stands alone on its row.
        {"wide character", L"aWb", 15, FFormattedText::WordBreak, {{0, 2, 10, 0}, {2, 2, 20, 0}, {4, 1, 10, 0}},
         L"a\rW\rb"},
        {"only tabs", L"\t\t\t", 100, FFormattedText::WordBreak, {{0, 3, 0, 0}}, L"\t\t\t"},
        {"only line feeds", L"\n\n", 100, 0, {{0, 1, 0, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}}, L"\n\n"},
        {"up to a zero", std::wstring(L"ab\0cd", 5), 100, 0, {{0, 2, 20, 0}}, L"ab"},
    };
    for (const auto& c : cases) {
        FFormattedText& text = Build(c.text, c.width, 200, c.format);
        EXPECT_EQ(RowsOf(text), c.rows) << c.what;
        EXPECT_EQ(Laid(text), c.laid) << c.what;
    }
    // Index conversions across the inserted carriage return.
    FFormattedText& text = Build(L"hello world", 60, 200, FFormattedText::WordBreak);
    // GetTextIndex goes from the laid text to the given one, GetSelectionIndex the other way. The
    // break sits at 6, so the "o" of "world" is 8 in the laid text and 7 in the given one. Index 3
    // lies before the break and is the same in both.
    EXPECT_EQ(text.GetTextIndex(8), 7);
    EXPECT_EQ(text.GetSelectionIndex(7), 8);
    EXPECT_EQ(text.GetSelectionIndex(3), 3);
    Build(L"hello world", 60, 200, 0);
    // With no inserted character the two texts agree, and the index comes back unchanged.
    EXPECT_EQ(m_pText->GetTextIndex(8), 8);
}

TEST_F(FormattedTextTest, MeshQuadsAlignmentsAndTheRightEdgeCut) {
    // Vertical and horizontal placement of the one row "ab" (20 wide) in a 100 x 100 box.
    const struct {
        unsigned int format;
        float x, y;
    } placements[] = {
        {0, 0, 0},
        {FFormattedText::Bottom, 0, 80},
        {FFormattedText::VCenter, 0, 40},
        {FFormattedText::Bottom | FFormattedText::VCenter, 0, 80},
        {FFormattedText::Right, 80, 0},
        {FFormattedText::Center, 40, 0},
        {FFormattedText::Right | FFormattedText::Center, 80, 0},
    };
    for (const auto& p : placements) {
        FFormattedText& text = Build(L"ab", 100, 100, p.format);
        ASSERT_EQ(Quads(text), 2) << p.format;
        EXPECT_EQ(Quad(text, 0), (std::vector<float>{p.x, p.y, p.x + 10, p.y + 20})) << p.format;
        EXPECT_EQ(Quad(text, 1), (std::vector<float>{p.x + 10, p.y, p.x + 20, p.y + 20})) << p.format;
    }
    // Faces (4i, 4i+1, 4i+2) and (4i+1, 4i+3, 4i+2).
    FFormattedText& text = Build(L"ab", 100, 100, 0);
    const uint32_t* faces = text.GetMesh()->GetFaceIndices()->GetIndexPtr();
    // The corners run top left, top right, bottom left, bottom right. The two triangles of a glyph
    // share the edge from 4i+1 to 4i+2, and both keep the same winding.
    EXPECT_EQ(std::vector<uint32_t>(faces, faces + 12),
              (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));

    // Cut at the right edge: "b" from 10 to 20 in a box 15 wide.
    Build(L"abc", 15, 100, 0);
    ASSERT_EQ(Quads(*m_pText), 2);  // the row stops once x reaches the box
    EXPECT_EQ(Quad(*m_pText, 1), (std::vector<float>{10, 0, 15, 20}));
    const FFont::Glyph* b = m_pFont->MapChar('b');
    const FVector2* uv = Coordinates(*m_pText);
    ASSERT_NE(uv, nullptr);
    // 5 of the 10 units of "b" are inside the box, so half of its texture width is kept. The
    // visible part keeps its scale and is not squeezed.
    const float cut = b->TexCoords.r - 0.5f * (b->TexCoords.r - b->TexCoords.l);
    // The second quad owns entries 4 to 7: its left corners are 4 and 6, its right ones 5 and 7.
    EXPECT_FLOAT_EQ(uv[4].x, b->TexCoords.l);
    EXPECT_FLOAT_EQ(uv[5].x, cut);
    EXPECT_FLOAT_EQ(uv[7].x, cut);
    EXPECT_FLOAT_EQ(uv[7].y, b->TexCoords.b);
    // Cut at the bottom: the quad is squeezed, its bottom v kept.
    Build(L"a", 100, 12, 0);
    EXPECT_EQ(Quad(*m_pText, 0), (std::vector<float>{0, 0, 10, 12}));
    EXPECT_FLOAT_EQ(Coordinates(*m_pText)[3].y, m_pFont->MapChar('a')->TexCoords.b);
}

TEST_F(FormattedTextTest, TabsLineFeedsAndReading) {
    // ExpandTabs: the tab at 5 is one space glyph, the one at 8 four.
    FFormattedText& text = Build(L"abcde\tfg\t", 500, 100, FFormattedText::ExpandTabs);
    // Five letters, one space, two letters, four spaces: 12 quads. A tab is drawn as space glyphs,
    // so its width shows up in the quad count.
    EXPECT_EQ(Quads(text), 7 + 1 + 4);
    Build(L"abcde\tfg\t", 500, 100, 0);
    // Without ExpandTabs a tab still takes exactly one quad.
    EXPECT_EQ(Quads(*m_pText), 7 + 2);
    // Right to left: every row reversed; "i" is 5 wide, "W" 20.
    Build(L"iW\nWi", 500, 100, FFormattedText::RTLReading);
    ASSERT_EQ(Quads(*m_pText), 4);
    // The quads are in reading order after the reversal: the first one is "W", the last letter of
    // row 0, from 0 to 20, and "i" follows from 20 to 25. The rows themselves keep their order
    // from top to bottom.
    EXPECT_EQ(Quad(*m_pText, 0), (std::vector<float>{0, 0, 20, 20}));
    EXPECT_EQ(Quad(*m_pText, 1), (std::vector<float>{20, 0, 25, 20}));
    EXPECT_EQ(Quad(*m_pText, 2), (std::vector<float>{0, 20, 5, 40}));
    EXPECT_EQ(Quad(*m_pText, 3), (std::vector<float>{5, 20, 25, 40}));
    // SingleLine: line feeds are not drawn, rows still break.
    Build(L"a\nb", 500, 100, FFormattedText::SingleLine);
    EXPECT_EQ(m_pText->GetRows().GetCount(), 2);
    // EndEllipsis: a box narrower than a character and three dots shows dots.
    Build(L"ab", 30, 100, FFormattedText::EndEllipsis);
    // A character and three dots need 10 + 30 = 40, more than the 30 of the box. The text still
    // has two quads, the first with the dot's texture coordinates.
    ASSERT_EQ(Quads(*m_pText), 2);
    EXPECT_EQ(Coordinates(*m_pText)[0].x, m_pFont->MapChar('.')->TexCoords.l);
    // 100 holds more than the 40 needed, so the first glyph stays "a".
    Build(L"ab", 100, 100, FFormattedText::EndEllipsis);
    EXPECT_EQ(Coordinates(*m_pText)[0].x, m_pFont->MapChar('a')->TexCoords.l);
}

TEST_F(FormattedTextTest, DrawRegisterByRegister) {
    FFormattedText& text = Build(L"ab", 100, 100, 0);
    const FMatrix4 transform = FMatrix4::IDENTITY;
    text.Draw(m_pScene, transform, FVector4(1, 0.5f, 0.25f, 1));
    std::vector<std::string> calls = TakeCalls();
    std::vector<std::string> registers;
    for (const std::string& c : calls) {
        // rfind with position 0 tests for a prefix. The part before the colon names the register
        // and the count without the values, so this list checks just the order of the writes.
        if (c.rfind("ConstantF", 0) == 0) registers.push_back(c.substr(0, c.find(':')));
    }
    // The order counts as well as the set: four writes of four registers come first, then the
    // single ones. Moving a write within Draw makes this comparison fail.
    EXPECT_EQ(registers, (std::vector<std::string>{"ConstantF 1 16 4", "ConstantF 1 8 4", "ConstantF 1 4 4",
                                                    "ConstantF 1 50 4", "ConstantF 1 30 1", "ConstantF 1 31 1",
                                                    "ConstantF 1 33 1", "ConstantF 1 40 1", "ConstantF 1 41 1",
                                                    "ConstantF 1 42 1", "ConstantF 1 43 1", "ConstantF 1 44 1",
                                                    "ConstantF 1 45 1"}));
    const std::string mesh = static_cast<const char*>(text.GetMesh()->GetName());
    EXPECT_EQ(Starting(calls, "ConstantF 1 40 1:"), std::vector<std::string>{"ConstantF 1 40 1: 2 2 0 0"});
    // Register 30 carries the colour passed to Draw, unchanged.
    EXPECT_EQ(Starting(calls, "ConstantF 1 30 1:"), std::vector<std::string>{"ConstantF 1 30 1: 1 0.5 0.25 1"});
    std::vector<std::string> rest;
    for (const std::string& c : calls) {
        if (c.rfind("ConstantF", 0) != 0) rest.push_back(c);
    }
    // 4294967295 is the largest unsigned value and stands in place of a face count, so a font on
    // one texture draws the whole mesh in one call. The texture is unset afterwards, so that it
    // does not stay bound for later draws.
    EXPECT_EQ(rest, (std::vector<std::string>{"SetTexture 0 PlainPage0 0", "DrawMesh " + mesh + " 0 4294967295 -1 0",
                                               "SetTexture 0 null 0"}));
}

TEST_F(FormattedTextTest, AFontOnTwoTexturesDrawsTwoRuns) {
    // The last number is the texture page: "a" lies on page 0 and "b" on page 1, so "abab" changes
    // texture at each letter.
    std::vector<TestGlyph> glyphs = {{'a', 10, 20, 0, 0}, {'b', 10, 20, 0, 1}};
    FSpriteFont* two = BuildTestSpriteFont(glyphs, 5, 20, 2, "Two");
    ASSERT_NE(two, nullptr);
    FFormattedText& text = Build(L"abab", 100, 100, 0, two);
    ASSERT_EQ(Quads(text), 4);
    text.Draw(m_pScene, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1));
    std::vector<std::string> rest;
    for (const std::string& c : TakeCalls()) {
        if (c.rfind("ConstantF", 0) != 0) rest.push_back(c);
    }
    const std::string mesh = static_cast<const char*>(text.GetMesh()->GetName());
    // Two pairs of SetTexture and DrawMesh and the final unset. This has to be an ASSERT because
    // the lines below index into the list.
    ASSERT_EQ(rest.size(), 5u);
    // The quads are sorted by texture: two of each, in one draw per texture.
    EXPECT_EQ(rest[1], "DrawMesh " + mesh + " 0 4 -1 0");
    EXPECT_EQ(rest[3], "DrawMesh " + mesh + " 4 4 -1 0");
    // The test requires two different textures but leaves open which of them comes first.
    EXPECT_NE(rest[0], rest[2]);
    EXPECT_EQ(rest[4], "SetTexture 0 null 0");
    // m_pText lives until TearDown while this font is released here, so the text is reset first.
    text.Reset();
    two->Release();

    // A font without glyphs draws nothing.
    FSpriteFont* none = BuildTestSpriteFont({}, 5, 20, 1, "None");
    ASSERT_NE(none, nullptr);
    Build(L"  ", 100, 100, 0, none);
    m_pText->Draw(m_pScene, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1));
    EXPECT_TRUE(TakeCalls().empty());
    m_pText->Reset();
    none->Release();
}

TEST_F(FormattedTextTest, CaretQueries) {
    // Rows "ab\n" (0-2), "cd" (3-4) and the closing row; box 100 x 100.
    FFormattedText& text = Build(L"ab\ncd", 100, 100, 0);
    // No closing row here: the text ends in a letter, not in a line feed.
    ASSERT_EQ(RowsOf(text), (Rows{{0, 3, 20, 0}, {3, 2, 20, 0}}));
    // A point beyond the end of a row gives the index of its line feed, 2, so the caret stays on
    // that row. Below the last row the answer is the text length, 5, whatever x is, and above the
    // first row it is 0.
    const struct {
        float x, y;
        int index;
    } points[] = {{-5, 5, 0}, {5, 5, 0}, {15, 5, 1}, {50, 5, 2}, {5, 25, 3}, {15, 30, 4}, {50, 30, 5}, {5, 90, 5},
                  {5, -1, 0}};
    for (const auto& p : points) EXPECT_EQ(text.GetCharacterIndex(FVector2(p.x, p.y)), p.index) << p.x << "," << p.y;
    // Index 5, the length, is a valid caret position right after "d". Indices outside 0 to 5 give
    // the origin.
    const struct {
        int index;
        float x, y;
    } positions[] = {{0, 0, 0}, {1, 10, 0}, {2, 20, 0}, {3, 0, 20}, {4, 10, 20}, {5, 20, 20}, {9, 0, 0}, {-2, 0, 0}};
    for (const auto& p : positions) {
        const FVector2 at = text.GetCharacterPosition(p.index);
        EXPECT_EQ(at.x, p.x) << p.index;
        EXPECT_EQ(at.y, p.y) << p.index;
    }
    const FRect rect = text.GetCharacterRect(4);
    EXPECT_EQ(std::vector<float>({rect.l, rect.t, rect.r, rect.b}), std::vector<float>({10, 20, 20, 40}));
    const FRect outside = text.GetCharacterRect(40);
    EXPECT_EQ(outside.r, 0.0f);
    // The length still belongs to the last row, as column 2; one further gives -1 for both row and
    // column.
    const struct {
        int index, row, column;
    } rows[] = {{0, 0, 0}, {2, 0, 2}, {3, 1, 0}, {4, 1, 1}, {5, 1, 2}, {6, -1, -1}, {-1, -1, -1}};
    for (const auto& r : rows) {
        EXPECT_EQ(text.GetCharRow(r.index), r.row) << r.index;
        EXPECT_EQ(text.GetCharColumn(r.index), r.column) << r.index;
    }
    EXPECT_EQ(text.GetCharIndex(0, 1), 1);
    // A column past the end is held at the line feed of its row and does not run on into the next
    // one. A row out of range is not held but gives -1.
    EXPECT_EQ(text.GetCharIndex(0, 9), 2);
    EXPECT_EQ(text.GetCharIndex(1, 0), 3);
    EXPECT_EQ(text.GetCharIndex(5, 0), -1);
    EXPECT_EQ(text.GetCharIndex(-1, 0), -1);
    // Right alignment moves the positions.
    Build(L"ab", 100, 100, FFormattedText::Right);
    // The row starts at 100 - 20 = 80, so "b" begins at 90. Point queries take the same offset
    // into account, hence 85 finds "a" and 95 finds "b".
    EXPECT_EQ(m_pText->GetCharacterPosition(1).x, 90.0f);
    EXPECT_EQ(m_pText->GetCharacterIndex(FVector2(85, 5)), 0);
    EXPECT_EQ(m_pText->GetCharacterIndex(FVector2(95, 5)), 1);
}

TEST_F(FormattedTextTest, WordBoundaries) {
    FFormattedText& text = Build(L"abc12 de", 500, 100, 0);
    // Letters and digits form separate words: "abc" is 0 to 3 and "12" is 3 to 5. On the space at
    // 5 the start moves on to the next word, 6, while the end stays at 5, so start can be greater
    // than end. Indices outside the text are held at 0 or at the length, 8.
    const struct {
        int index, start, end;
    } cases[] = {{0, 0, 3}, {2, 0, 3}, {4, 3, 5}, {5, 6, 5}, {6, 6, 8}, {7, 6, 8},
                 {8, 8, 8}, {20, 8, 8}, {-1, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(text.GetWordStart(c.index), c.start) << c.index;
        EXPECT_EQ(text.GetWordEnd(c.index), c.end) << c.index;
    }
    Build(L"a.b", 500, 100, 0);
    // A punctuation mark is a word of its own, here from 1 to 2.
    EXPECT_EQ(m_pText->GetWordStart(1), 1);
    EXPECT_EQ(m_pText->GetWordEnd(1), 2);
}

TEST_F(FormattedTextTest, HostileTextsFinishCleanly) {
    // The cases aim at loops that might not advance and at conversions to integers: a letter wider
    // than the box, rows without any visible glyph, 1e30, which no 32-bit integer holds, and NaN,
    // for which every ordered comparison is false.
    const struct {
        const char* what;
        std::wstring text;
        float w, h;
        unsigned int format;
    } cases[] = {
        {"wide character, narrow box", L"WWWW", 3, 100, FFormattedText::WordBreak},
        {"only tabs", std::wstring(300, L'\t'), 50, 50, FFormattedText::WordBreak | FFormattedText::ExpandTabs},
        {"only line feeds", std::wstring(300, L'\n'), 50, 50, FFormattedText::SingleLine},
        {"carriage returns", L"\r\r a\r", 50, 50, FFormattedText::WordBreak},
        {"everything", L"ab \t\ncd\r  ef\xFFFF\x2026", 12, 25, 0xFFFFFFFFu},
        {"huge box", L"ab cd", 1e30f, 1e30f, FFormattedText::Center | FFormattedText::VCenter},
        {"NaN box", L"ab cd", std::nanf(""), 50, FFormattedText::WordBreak},
    };
    for (const auto& c : cases) {
        FFormattedText& text = Build(c.text, c.w, c.h, c.format);
        // Taken from the laid text, so inserted carriage returns are covered too.
        const int length = static_cast<int>(text.GetText().GetLength());
        for (int i = -2; i <= length + 2; i++) {
            text.GetCharacterPosition(i);
            text.GetCharacterRect(i);
            text.GetCharRow(i);
            text.GetCharColumn(i);
            text.GetWordStart(i);
            text.GetWordEnd(i);
            text.GetSelectionIndex(i);
            text.GetTextIndex(i);
            // The same number serves as row and column, which puts both out of range at the ends
            // of the loop.
            text.GetCharIndex(i, i);
        }
        text.GetCharacterIndex(FVector2(7, 7));
        text.Draw(m_pScene, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1));
        TakeCalls();
        SUCCEED() << c.what;
    }
}

}  // namespace formattedtexttest
