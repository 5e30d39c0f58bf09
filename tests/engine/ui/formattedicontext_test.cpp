// Formatted text with pictures: markup units, picture sizes and row heights,
// wrapping before a picture, placement in the mesh and drawing through the
// brushes, over a sprite font from the builder.
#include "engine/ui/formattedicontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawfixture.h"
#include "engine/graphics/mesh.h"
#include "engine/ui/imagebrush.h"
#include "engine/ui/spritefont.h"
#include "support/modules/spritefonts.h"

namespace formattedicontexttest {

using Rows = std::vector<std::vector<int32_t>>;

// One text object, m_pText, serves the Build calls of a test, so a reference returned by an
// earlier Build shows the latest layout. The markup reaches a picture by the name of its brush
// alone: the tests write Pic or Flat in the text and hand no brush to Build.
class FormattedIconTextTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // Letters 10 wide, rows 32 high.
        m_pFont = BuildTestSpriteFont(TestAsciiGlyphs(10, 20), 5, 32, 1, "Icons");
        ASSERT_NE(m_pFont, nullptr);
        FTexture* texture = Texture("PicTexture", 64, 48);
        m_pPicture = new (nullptr, FName("Pic"), FName::NONE, 0)
            FImageBrush(texture, 0, 0, 64, 48, FVector4(1, 1, 1, 1));
        // With a height of 0, scaling to the line height would mean 32 * 10 / 0; the layout is
        // expected to give such a picture width 0 instead.
        m_pFlat = new (nullptr, FName("Flat"), FName::NONE, 0) FImageBrush(texture, 0, 0, 10, 0, FVector4(1, 1, 1, 1));
    }
    void TearDown() override {
        // The text goes before the brushes and the font it was laid out with, and the base fixture
        // goes last. A test that does not call Build leaves m_pText null, which delete accepts.
        delete m_pText;
        m_pPicture->Release();
        m_pFlat->Release();
        FtSafeRelease(m_pFont);
        DrawTest::TearDown();
    }
    FFormattedIconText& Build(const std::wstring& text, float w, float h, unsigned int format) {
        if (!m_pText) m_pText = new FFormattedIconText();
        m_pText->Build(text.c_str(), text.size(), m_pFont, FSize(w, h), format);
        return *m_pText;
    }
    static Rows RowsOf(const FFormattedText& text) {
        Rows rows;
        for (int i = 0; i < text.GetRows().GetCount(); i++) {
            const FFormattedText::Row& r = text.GetRows()[i];
            rows.push_back({r.Start, r.Count, r.Width, r.Height});
        }
        return rows;
    }
    // A glyph takes four consecutive vertices. The first is its top left corner and the fourth its
    // bottom right, so these two give the whole rectangle.
    static std::vector<float> Quad(const FFormattedText& text, int i) {
        const FVector3* a = text.GetMesh()->GetVertexPtr(4 * i);
        const FVector3* d = text.GetMesh()->GetVertexPtr(4 * i + 3);
        return {a->x, a->y, d->x, d->y};
    }
    // Pictures add no vertices to this mesh, so the result counts glyphs alone.
    static int Quads(const FFormattedText& text) { return static_cast<int>(text.GetMesh()->GetVertexCount() / 4); }

    FSpriteFont* m_pFont = nullptr;
    FImageBrush* m_pPicture = nullptr;
    FImageBrush* m_pFlat = nullptr;
    FFormattedIconText* m_pText = nullptr;
};

TEST_F(FormattedIconTextTest, UnitsOfTheText) {
    FFormattedIconText text;
    // kind goes in as 9, so a 9 in the table means the call left it alone. Type 5 is a closed
    // markup, and its length takes in both delimiters: "#{Pic}#" is 2 + 3 + 2 = 7. Type 100 is a
    // "#" that opens a markup without a matching end; it is one character long. Braces give kind
    // 0, angle brackets kind 1.
    const struct {
        const wchar_t* s;
        int type;
        int length;
        unsigned int kind;
        const wchar_t* name;
    } cases[] = {
        {L"", 0, 1, 9, L""},          {L" x", 2, 1, 9, L""},         {L"\tx", 3, 1, 9, L""},
        {L"\n", 4, 1, 9, L""},        {L"ab", 1, 1, 9, L""},         {L"#a", 1, 1, 9, L""},
        {L"#{Pic}#x", 5, 7, 0, L"Pic"}, {L"#<A b>#", 5, 7, 1, L"A b"}, {L"#{}#", 5, 4, 0, L""},
        {L"#{Pic", 100, 1, 9, L""},   {L"#{Pic>#", 100, 1, 9, L""},  {L"#<Pic}#", 100, 1, 9, L""},
    };
    for (const auto& c : cases) {
        // Zeroed for each case, so a name that was not written compares equal to the empty one.
        wchar_t name[FFormattedIconText::MAX_NAME + 1] = {};
        int length = 0;
        unsigned int kind = 9;
        EXPECT_EQ(text.GetCharType(c.s, length, kind, name), c.type) << c.s;
        EXPECT_EQ(length, c.length) << c.s;
        EXPECT_EQ(kind, c.kind) << c.s;
        EXPECT_STREQ(name, c.name) << c.s;
    }
    int length = 0;
    unsigned int kind = 0;
    // Without a buffer for the name, even a closed markup comes back as 100 and not as 5.
    EXPECT_EQ(text.GetCharType(L"#{Pic}#", length, kind, nullptr), 100);
    // A name longer than the buffer is cut.
    std::wstring longName = L"#{" + std::wstring(200, L'n') + L"}#";
    wchar_t name[FFormattedIconText::MAX_NAME + 1];
    EXPECT_EQ(text.GetCharType(longName.c_str(), length, kind, name), 5);
    // The length still spans the whole markup, 2 + 200 + 2 = 204, although the name is cut. If it
    // were cut too, the rest of the markup would be read as text.
    EXPECT_EQ(length, 204);
    EXPECT_EQ(std::wstring(name), std::wstring(127, L'n'));
}

TEST_F(FormattedIconTextTest, PictureSizesAndRowHeights) {
    // "#{...}#": the brush's own size, its row as tall as the picture.
    FFormattedIconText& text = Build(L"a#{Pic}#b\nc", 500, 500, FFormattedText::IconText);
    ASSERT_EQ(text.GetIcons().GetCount(), 1);
    const FFormattedIconText::Icon& icon = text.GetIcons()[0];
    EXPECT_EQ(icon.Brush, m_pPicture);
    EXPECT_EQ(icon.Kind, 0u);
    EXPECT_EQ(icon.Start, 1);
    EXPECT_EQ(icon.Length, 7);
    EXPECT_EQ(icon.Width, 64.0f);
    EXPECT_EQ(icon.Height, 48.0f);
    // Row 0 holds "a", the seven characters of the markup, "b" and the line feed, 10 in all, and
    // is 10 + 64 + 10 = 84 wide. Its height is the larger of 32 and 48. The second row has no
    // picture and is back at 32.
    EXPECT_EQ(RowsOf(text), (Rows{{0, 10, 84, 48}, {10, 1, 10, 32}}));
    EXPECT_EQ(icon.X, 10.0f);
    EXPECT_EQ(icon.Y, 0.0f);
    ASSERT_EQ(Quads(text), 3);
    EXPECT_EQ(Quad(text, 1), (std::vector<float>{74, 0, 84, 32}));  // "b", no offset, one line high
    EXPECT_EQ(Quad(text, 2), (std::vector<float>{0, 48, 10, 80}));  // "c" below the taller row

    // "#<...>#": scaled to the line height; the run counts whole pixels.
    Build(L"#<Pic>#x", 500, 500, FFormattedText::IconText);
    const FFormattedIconText::Icon& scaled = m_pText->GetIcons()[0];
    EXPECT_FLOAT_EQ(scaled.Width, 32.0f * 64.0f / 48.0f);
    EXPECT_EQ(scaled.Height, 32.0f);
    // The icon keeps its exact width of 42.67, but the row adds only 42: 42 + 10 = 52. The "x"
    // therefore starts at 42.
    EXPECT_EQ(RowsOf(*m_pText), (Rows{{0, 8, 52, 32}}));
    EXPECT_EQ(Quad(*m_pText, 0)[0], 42.0f);

    // A missing brush and a brush without height: pictures of width 0; two
    // adjacent markups take one icon each.
    Build(L"x#{Nope}##<Flat>##{Pic}##{Pic}#y", 500, 500, FFormattedText::IconText);
    ASSERT_EQ(m_pText->GetIcons().GetCount(), 4);
    // An unknown name still takes an entry, with a null Brush, so code that walks the icons has to
    // expect one.
    EXPECT_EQ(m_pText->GetIcons()[0].Brush, nullptr);
    EXPECT_EQ(m_pText->GetIcons()[1].Width, 0.0f);
    EXPECT_EQ(m_pText->GetIcons()[2].X, 10.0f);
    // The two icons of width 0 leave the position at 10. The pictures then stand at 10 and 10 + 64
    // = 74, and "y" follows at 138.
    EXPECT_EQ(m_pText->GetIcons()[3].X, 74.0f);
    EXPECT_EQ(Quad(*m_pText, 1)[0], 138.0f);
}

TEST_F(FormattedIconTextTest, MarkupAsTextAndUnclosedMarkup) {
    // "#" before a letter is a "#" glyph.
    FFormattedIconText& text = Build(L"#a", 500, 500, FFormattedText::IconText);
    EXPECT_EQ(Quads(text), 2);
    // Without IconText the markup is drawn as glyphs and no picture is placed.
    Build(L"a#{Pic}#b", 500, 500, 0);
    EXPECT_EQ(Quads(*m_pText), 9);
    m_pText->Draw(m_pScene, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1));
    EXPECT_EQ(Starting(TakeCalls(), "SetTexture 0 PicTexture").size(), 0u);
    // Unclosed markup: text, its "#" a run of its own.
    Build(L"ab#{cd", 500, 500, FFormattedText::IconText);
    EXPECT_EQ(m_pText->GetIcons().GetCount(), 0);
    EXPECT_EQ(Quads(*m_pText), 6);
}

TEST_F(FormattedIconTextTest, APictureThatDoesNotFitStartsTheNextRow) {
    FFormattedIconText& text = Build(L"ab #{Pic}#", 80, 500, FFormattedText::IconText | FFormattedText::WordBreak);
    EXPECT_EQ(std::wstring(static_cast<wchar_t*>(text.GetText())), L"ab \r#{Pic}#");
    // "ab " is 10 + 10 + 5 = 25 wide, and 25 + 64 = 89 does not fit into 80. The carriage return
    // put in at the break counts as a character of the first row but adds no width. It also moves
    // the markup from index 3 to 4, and the icon's Start refers to this laid text.
    EXPECT_EQ(RowsOf(text), (Rows{{0, 4, 25, 32}, {4, 7, 64, 48}}));
    ASSERT_EQ(text.GetIcons().GetCount(), 1);
    EXPECT_EQ(text.GetIcons()[0].Start, 4);
    EXPECT_EQ(text.GetIcons()[0].X, 0.0f);
    EXPECT_EQ(text.GetIcons()[0].Y, 32.0f);
    // A picture wider than the box stays whole on its row.
    Build(L"#{Pic}#", 30, 500, FFormattedText::IconText | FFormattedText::WordBreak);
    // No break goes in before a picture that already stands at the start of a row; otherwise an
    // empty row would come first.
    EXPECT_EQ(RowsOf(*m_pText), (Rows{{0, 7, 64, 48}}));
}

TEST_F(FormattedIconTextTest, PicturesAreDrawnWithTheTextsTransform) {
    FFormattedIconText& text = Build(L"abcd#{Pic}#", 500, 500, FFormattedText::IconText);
    ASSERT_EQ(text.GetIcons()[0].X, 40.0f);
    FMatrix4 scale;
    FtMatrixScaling(&scale, 2, 2, 1);
    text.Draw(m_pScene, scale, FVector4(1, 1, 1, 1));
    std::vector<std::string> calls = TakeCalls();
    // The glyphs, then the picture through its brush.
    ASSERT_EQ(Starting(calls, "SetTexture 0 PicTexture 0").size(), 1u);
    EXPECT_EQ(Starting(calls, "DrawMesh").size(), 2u);
    // The picture is drawn last, so register 16 still holds its world matrix. The position is
    // scaled with the text, 40 * 2 = 80, and the diagonal carries the picture's size: 64 * 2 = 128
    // and 48 * 2 = 96.
    const FMatrix4 world = Matrix(16);
    EXPECT_FLOAT_EQ(world.m[0][3], 80.0f);
    EXPECT_FLOAT_EQ(world.m[1][3], 0.0f);
    EXPECT_FLOAT_EQ(world.m[0][0], 128.0f);
    EXPECT_FLOAT_EQ(world.m[1][1], 96.0f);
}

TEST_F(FormattedIconTextTest, HostileTextsFinishCleanly) {
    // No layout is checked here, only that building, querying and drawing come to an end. The
    // widths are chosen so that a picture or a letter does not fit, and 0xFFFFFFFF sets all format
    // bits at once.
    const struct {
        const char* what;
        std::wstring text;
        float w;
        unsigned int format;
    } cases[] = {
        {"long name", L"a#{" + std::wstring(200, L'x') + L"}#b", 50, 0xFFFFFFFFu},
        {"unclosed", L"#{#<#{#<}>", 20, FFormattedText::IconText | FFormattedText::WordBreak},
        {"only markup", L"#{Pic}##{Pic}##<Pic>#", 10, FFormattedText::IconText | FFormattedText::WordBreak},
        {"wide character", L"WWW#{Pic}#", 3, FFormattedText::IconText | FFormattedText::WordBreak},
        {"line feeds", std::wstring(100, L'\n') + L"#{Pic}#", 50, FFormattedText::IconText},
        {"mirrored", L"ab#{Pic}#\ncd#<Pic>#", 60, FFormattedText::IconText | FFormattedText::RTLReading},
    };
    for (const auto& c : cases) {
        FFormattedIconText& text = Build(c.text, c.w, 100, c.format);
        const int length = static_cast<int>(text.GetText().GetLength());
        // Runs two past either end of the laid text, so the queries also meet negative indices and
        // indices beyond the length.
        for (int i = -2; i <= length + 2; i++) {
            text.GetCharacterPosition(i);
            text.GetCharacterRect(i);
            text.GetWordStart(i);
            text.GetWordEnd(i);
            text.GetCharRow(i);
        }
        text.Draw(m_pScene, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1));
        TakeCalls();
        SUCCEED() << c.what;
    }
    // A markup that names an unknown brush, as in the first case, must not log an error either.
    EXPECT_EQ(TakeErrors(), 0);
}

}  // namespace formattedicontexttest
