/*
 * Drives a text scroller through layout, drawing, scrolling, clipping and saving on a test kit
 * whose device journals the calls it receives. The fixture gives each test a 20-unit font and a
 * scroller in the kit's context, and the kit holds the references to what the helpers make. Data
 * flows one way: a render with the relayout flag raised builds the rows and sets the text height,
 * and ScrollTo then clamps against that height. The tests that lay out therefore set text, font
 * and size first, raise the flag, render, and scroll last.
 */
#include "engine/ui/textscroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/system/text.h"
#include "engine/ui/spritefont.h"
#include "support/modules/bytearchive.h"
#include "support/modules/spritefonts.h"
#include "support/modules/uikit.h"

namespace textscrollertest {

class TextScrollerTest : public ::testing::Test {
protected:
    void SetUp() override {
        font = BuildTestSpriteFont(TestAsciiGlyphs(10, 20), 10, 20.0f);
        ASSERT_NE(font, nullptr);
        kit.owned.push_back(font);
        scroller = Make(kit.context);
    }
    FTextScroller* Make(FUIContext* context) {
        FTextScroller* made = new (nullptr, FName("Scroller"), FName::NONE, 0) FTextScroller(context);
        kit.owned.push_back(made);
        return made;
    }
    FText* Text(const wchar_t* characters) {
        FText* text = new (nullptr, FName::NONE, FName::NONE, 0) FText();
        *static_cast<FString*>(text) = characters;
        kit.owned.push_back(text);
        return text;
    }
    // Lines of "ab" each, one row each.
    static std::wstring Lines(int count) {
        std::wstring text;
        // The break goes before every row but the first, so Lines(3) gives three rows with no
        // empty one at the end.
        for (int i = 0; i < count; i++) text += i ? L"\nab" : L"ab";
        return text;
    }
    // The mesh draws of the last calls and the translation of the last world matrix.
    struct Drawn {
        int Meshes = 0;
        // NAN compares unequal to everything, so a test that expects a position fails when no
        // matrix was sent, where a default of 0 could pass by chance.
        float X = NAN, Y = NAN;
    };
    Drawn Take() {
        Drawn drawn;
        // Taking the journal empties it, so a result covers just the calls made since the previous
        // take.
        for (const std::string& call : kit.Take()) {
            if (call.rfind("DrawMesh", 0) == 0) drawn.Meshes++;
            if (call.rfind("ConstantF 1 16 ", 0) == 0) {
                std::vector<float> values;
                // The numbers follow the colon. Without a colon, find gives npos, adding 1 wraps
                // to 0, and parsing stops at once on the leading letter.
                const char* p = call.c_str() + call.find(':') + 1;
                char* end = nullptr;
                // strtof leaves end at p when it finds no further number, which ends the loop.
                for (float v = std::strtof(p, &end); end != p; v = std::strtof(p, &end)) {
                    values.push_back(v);
                    p = end;
                }
                // The matrix is written row by row with the translation in the fourth column, so x
                // is value 3 and y is value 7. A later matrix replaces an earlier one.
                if (values.size() >= 8) {
                    drawn.X = values[3];
                    drawn.Y = values[7];
                }
            }
        }
        return drawn;
    }

    // The font's line height in pixels.
    float Line() const { return float(FFont::StaticToPixels(font->Size)); }

    UIKit kit;
    FSpriteFont* font = nullptr;
    FTextScroller* scroller = nullptr;
};

TEST_F(TextScrollerTest, StartsWithItsDefaultsAlsoWhenMadeByClass) {
    // Construction through the class object passes no context, unlike the fixture's scroller, yet
    // both must start with the same values.
    FObject* made =
        FObject::StaticConstructObject(FTextScroller::StaticGetClass(), nullptr, FName("ByClass"), FName::NONE, 0);
    ASSERT_NE(made, nullptr);
    kit.owned.push_back(made);
    for (FTextScroller* s : {scroller, static_cast<FTextScroller*>(made)}) {
        EXPECT_EQ(s->ScrollerFlags, 1u);
        EXPECT_EQ(s->Mode, FTextScroller::MODE_PLAIN);
        EXPECT_EQ(s->Text, nullptr);
        EXPECT_EQ(s->ScrollPosition, 0.0f);
        EXPECT_EQ(s->TextHeight, 0.0f);
    }
}

TEST_F(TextScrollerTest, ScrollToClampsToWhatTheTextLeavesBeyondTheVisibleHeight) {
    struct Case {
        float TextHeight;
        float To;
        float Position;
    };
    // Arranged 200 high with paddings 20 and 30: 150 visible.
    const Case cases[] = {{200, 500, 50}, {200, -5, 0}, {200, 30, 30}, {200, NAN, 0}, {60, 500, 0}, {60, 10, 0}};
    scroller->Padding = FRect(0, 20, 0, 30);
    scroller->Arrange(FRect(0, 0, 300, 200));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.TextHeight << " " << c.To);
        // Written directly, so the clamp is tested without a font or a layout. A height of 200
        // leaves 200 - 150 = 50 to scroll; a height of 60 fits and leaves 0. A NAN target has to
        // end at 0.
        scroller->TextHeight = c.TextHeight;
        scroller->ScrollTo(c.To);
        EXPECT_EQ(scroller->ScrollPosition, c.Position);
    }
}

TEST_F(TextScrollerTest, LaysOutOnlyWhenAskedAndDrawsShiftedByThePosition) {
    FtReplaceCounted(scroller->Font, static_cast<FFont*>(font));
    scroller->SetText(Text(Lines(10).c_str()));
    scroller->Padding = FRect(5, 6, 7, 8);
    FtMatrixTranslation(&scroller->LayoutTransform, 30, 40, 0);
    // The visible height is 164 - 6 - 8 = 150.
    scroller->Arrange(FRect(0, 0, 300, 164));
    // Raised by hand because SetText does not do it, as the second half of the test shows.
    scroller->ScrollerFlags |= FTextScroller::FLAG_RELAYOUT;
    kit.Take();
    scroller->Render(kit.scene);
    EXPECT_EQ(scroller->ScrollerFlags & FTextScroller::FLAG_RELAYOUT, 0u);
    EXPECT_EQ(scroller->PlainLayout.GetRows().GetCount(), 10);
    ASSERT_EQ(Line(), 20.0f);
    EXPECT_EQ(scroller->TextHeight, 200.0f);
    Drawn drawn = Take();
    EXPECT_EQ(drawn.Meshes, 1);
    // The layout translation plus the left and top padding: 30 + 5 and 40 + 6.
    EXPECT_EQ(drawn.X, 35.0f);
    EXPECT_EQ(drawn.Y, 46.0f);
    scroller->ScrollTo(500);
    // Ten rows of 20 make 200, which is 50 more than the 150 visible.
    EXPECT_EQ(scroller->ScrollPosition, 50.0f);
    scroller->Render(kit.scene);
    drawn = Take();
    EXPECT_EQ(drawn.X, 35.0f);
    // 46 - 50: scrolling moves the text up and leaves x alone. No new layout is needed for it.
    EXPECT_EQ(drawn.Y, -4.0f);
    // A new text without the flag keeps the old layout.
    scroller->SetText(Text(Lines(3).c_str()));
    scroller->Render(kit.scene);
    EXPECT_EQ(scroller->PlainLayout.GetRows().GetCount(), 10);
    EXPECT_EQ(scroller->TextHeight, 200.0f);
    scroller->ScrollerFlags |= FTextScroller::FLAG_RELAYOUT;
    scroller->Render(kit.scene);
    EXPECT_EQ(scroller->TextHeight, 60.0f);
    scroller->ScrollTo(500);
    // Three rows of 20 make 60, which fits into 150, so nothing is left to scroll.
    EXPECT_EQ(scroller->ScrollPosition, 0.0f);
}

TEST_F(TextScrollerTest, ModesFontsAndMissingTexts) {
    scroller->Arrange(FRect(0, 0, 300, 164));
    // Without a font nothing is laid out and the flag stays.
    scroller->SetText(Text(L"ab"));
    scroller->ScrollerFlags |= FTextScroller::FLAG_RELAYOUT;
    kit.Take();
    scroller->Render(kit.scene);
    EXPECT_NE(scroller->ScrollerFlags & FTextScroller::FLAG_RELAYOUT, 0u);
    EXPECT_EQ(scroller->TextHeight, 0.0f);
    // Mode 0: the flag is cleared, nothing is drawn.
    FtReplaceCounted(scroller->Font, static_cast<FFont*>(font));
    scroller->Mode = 0;
    // The flag is still up from the render without a font, so this render is the one that clears
    // it.
    scroller->Render(kit.scene);
    EXPECT_EQ(scroller->ScrollerFlags & FTextScroller::FLAG_RELAYOUT, 0u);
    // This take covers both renders so far, the one without a font and the one in mode 0.
    EXPECT_EQ(Take().Meshes, 0);
    // Mode 2 lays out with pictures, one line height per row.
    scroller->Mode = FTextScroller::MODE_ICONS;
    scroller->SetText(Text(Lines(4).c_str()));
    scroller->ScrollerFlags |= FTextScroller::FLAG_RELAYOUT;
    scroller->Render(kit.scene);
    EXPECT_EQ(scroller->IconLayout.GetRows().GetCount(), 4);
    EXPECT_EQ(scroller->TextHeight, 80.0f);
    EXPECT_EQ(Take().Meshes, 1);
    // No text: an empty layout.
    FtSafeRelease(scroller->Text);
    scroller->Mode = FTextScroller::MODE_PLAIN;
    scroller->ScrollerFlags |= FTextScroller::FLAG_RELAYOUT;
    scroller->Render(kit.scene);
    // The 80 left by the icon layout has to go: both modes write the same height field.
    EXPECT_EQ(scroller->TextHeight, 0.0f);
}

TEST_F(TextScrollerTest, ClipIsThePaddedAreaCutByTheParent) {
    FTestUIPanel* parent = kit.Panel("Parent");
    parent->Columns = 0;
    parent->RaiseUIElementFlags(FUIElement::FLAG_CLIP_TO_PARENT);
    FTextScroller* inner = Make(nullptr);
    inner->Padding = FRect(5, 6, 7, 8);
    parent->AddChild(inner);
    FtMatrixTranslation(&inner->LayoutTransform, 30, 40, 0);
    inner->Arrange(FRect(0, 0, 300, 100));
    FRect clip = inner->GetClipRect();
    // The parent is a root in the context, so its own clip is the whole context and cuts nothing
    // here: 30 + 5, 40 + 6, 30 + 300 - 7 and 40 + 100 - 8.
    EXPECT_EQ(clip.l, 35.0f);
    EXPECT_EQ(clip.t, 46.0f);
    EXPECT_EQ(clip.r, 323.0f);
    EXPECT_EQ(clip.b, 132.0f);
    // A parent narrower than the scroller, and one beside it.
    parent->SetContext(nullptr);
    // Once out of the context, the parent cuts with its arranged size: the right edge drops from
    // 323 to 200 and the bottom from 132 to 80.
    parent->ArrangedSize = FSize(200, 80);
    clip = inner->GetClipRect();
    EXPECT_EQ(clip.l, 35.0f);
    EXPECT_EQ(clip.t, 46.0f);
    EXPECT_EQ(clip.r, 200.0f);
    EXPECT_EQ(clip.b, 80.0f);
    FtMatrixTranslation(&inner->LayoutTransform, 500, 40, 0);
    clip = inner->GetClipRect();
    // The scroller's area now starts at 535, past the parent's right edge. Both sides are clamped
    // to 200, which gives an empty width and not a negative one.
    EXPECT_EQ(clip.l, 200.0f);
    EXPECT_EQ(clip.r, 200.0f);
}

TEST_F(TextScrollerTest, StoresTheControlRecordOnly) {
    FTestUIControl* control = new (nullptr, FName("C"), FName::NONE, 0) FTestUIControl(nullptr);
    kit.owned.push_back(control);
    // Position and mode differ from their defaults, yet the record must be no longer than that of
    // a plain control.
    scroller->ScrollPosition = 4;
    scroller->Mode = 2;
    for (bool little : {true, false}) {
        ByteArchive a(little), b(little);
        a.OpenForSaving();
        b.OpenForSaving();
        scroller->Serialize(a);
        control->Serialize(b);
        EXPECT_EQ(a.bytes.size(), b.bytes.size());  // the element and control fields alone
    }
}

}  // namespace textscrollertest
