/*
 * Tests a rating control that turns a pointer position into a count of symbols and draws that
 * count as partly filled rows. Arranging fixes the row width and the width of one symbol; presses
 * and moves divide by that width, and drawing multiplies by it. The mode decides whether pointer
 * input counts and which brushes are drawn. Fields are set directly by the tests, so they must be
 * in place before the control is arranged or rendered.
 */
#include "engine/ui/rating.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/class.h"
#include "support/modules/bytearchive.h"
#include "support/modules/uikit.h"

namespace ratingtest {

using Log = std::vector<std::string>;

class RatingTest : public ::testing::Test {
protected:
    // A rating of the kit's context arranged at (0, 0), width x 20.
    FRating* Make(int32_t mode, float width = 100.0f, int32_t symbols = 5) {
        // The mode and the count are written before Arrange because the symbol width is worked out
        // there: 100 / 5 gives 20.
        FRating* rating = new (nullptr, FName("R"), FName::NONE, 0) FRating(kit.context);
        kit.owned.push_back(rating);
        rating->Mode = mode;
        rating->SymbolCount = symbols;
        rating->Arrange(FRect(0, 0, width, 20));
        return rating;
    }
    FTestUIBrush* Brush(const char* name) {
        FTestUIBrush* brush = new (nullptr, FName(name), FName::NONE, 0) FTestUIBrush();
        kit.owned.push_back(brush);
        return brush;
    }
    // Goes straight to the handler, without hit testing, which is why a test can press left of the
    // row or beyond its end.
    void Press(FRating* rating, float x, int32_t button = 0) {
        FUIElement::MouseButtonEventArgs args;
        args.User = kit.users[0];
        args.Position = FVector2(x, 7);
        args.Button = button;
        rating->OnMouseButtonDown(&args);
    }
    void Move(FRating* rating, float x) {
        FUIElement::MouseEventArgs args;
        args.User = kit.users[0];
        args.Position = FVector2(x, 7);
        rating->OnMouseMove(&args);
    }

    UIKit kit;
};

TEST_F(RatingTest, PressSetsTheNearestSymbolBoundary) {
    struct Case {
        float X;
        float Value;
    };
    // Symbols of 20: the middle of a symbol still gives the boundary before it.
    const Case cases[] = {{10, 0}, {10.5f, 1}, {30, 1}, {49, 2}, {51, 3}, {95, 5}, {99.9f, 5}, {115, 6}, {-15, 0}};
    FRating* rating = Make(FRating::MODE_INTERACTIVE);
    EXPECT_EQ(rating->SymbolWidth, 20.0f);
    EXPECT_EQ(rating->RowWidth, 100.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.X);
        Press(rating, c.X);
        EXPECT_EQ(rating->Value, c.Value);
    }
    // Other buttons change nothing.
    Press(rating, 70, 1);
    EXPECT_EQ(rating->Value, 0.0f);
    // The boundary is taken in the rating's own coordinates.
    FtMatrixTranslation(&rating->LayoutTransform, 200, 0, 0);
    // 251 less the offset of 200 is 51, which is 2.55 symbols and gives 3.
    Press(rating, 251);
    EXPECT_EQ(rating->Value, 3.0f);
}

TEST_F(RatingTest, NoSymbolsGiveNoWidthAndBoundaryZero) {
    // A count of zero or less gives width 0, and the boundary must then be 0 instead of the result
    // of a division by zero. The hover becomes 0 as well, which differs from -1, the state of no
    // hover.
    for (int32_t symbols : {0, -3}) {
        FRating* rating = Make(FRating::MODE_INTERACTIVE, 100, symbols);
        EXPECT_EQ(rating->SymbolWidth, 0.0f);
        Press(rating, 60);
        EXPECT_EQ(rating->Value, 0.0f);
        Move(rating, 60);
        EXPECT_EQ(rating->HoverValue, 0);
    }
}

TEST_F(RatingTest, OnlyTheInteractiveModeTakesPointerInput) {
    struct Case {
        int32_t Mode;
        Log Events;
        int32_t Hover;
        float Value;
        bool Focused;
    };
    // MouseButtonDown is missing from the interactive row on purpose: the press sets the value and
    // takes the focus, but its event does not reach the subscriber. In the other modes the
    // handlers raise nothing and change nothing.
    const Case cases[] = {
        {FRating::MODE_DISPLAY, {}, -1, 0, false},
        {2, {}, -1, 0, false},
        {FRating::MODE_INTERACTIVE, {"MouseEnter", "MouseMove", "MouseLeave"}, -1, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        FRating* rating = Make(c.Mode);
        Log events;
        for (const char* name : {"MouseEnter", "MouseMove", "MouseLeave", "MouseButtonDown"}) {
            // The name is captured by value because the loop variable changes; the list is
            // captured by reference and lives for one pass of the outer loop.
            kit.recorder.Subscribe(rating, name, name, [&events, name](FObject*, FUIElement::EventArgs*) {
                events.push_back(name);
            });
        }
        FUIElement::MouseEventArgs enter;
        enter.User = kit.users[0];
        rating->OnMouseEnter(&enter);
        Move(rating, 71);
        // 71 / 20 is 3.55 and gives 4. The press at 59 is 2.95 and gives 3, and leaving puts the
        // hover back to -1.
        EXPECT_EQ(rating->HoverValue, c.Mode == FRating::MODE_INTERACTIVE ? 4 : -1);
        Press(rating, 59);
        rating->OnMouseLeave(&enter);
        EXPECT_EQ(events, c.Events);
        EXPECT_EQ(rating->HoverValue, c.Hover);
        EXPECT_EQ(rating->Value, c.Value);
        EXPECT_EQ(rating->HasState(FUIElement::STATE_FOCUSED), c.Focused);
        kit.recorder.Clear();
    }
}

TEST_F(RatingTest, DrawsRowValueAndHoverFromTheLeftEdge) {
    struct Case {
        const char* Name;
        int32_t Mode;
        float Value;
        int32_t Hover;
        Log Calls;
    };
    // Arranged 100 x 20 with padding top 2 and bottom 5: the height is 20 - (5 - 2).
    const Case cases[] = {
        {"interactive", FRating::MODE_INTERACTIVE, 2.5f, 4,
         {"Brush Row 90 17 30 40", "Brush Value 45 17 30 40", "Brush Hover 72 17 30 40"}},
        {"display: no hover part", FRating::MODE_DISPLAY, 5, 4, {"Brush Row 90 17 30 40", "Brush Value 90 17 30 40"}},
        {"negative value and no hover", FRating::MODE_INTERACTIVE, -1, -1, {"Brush Row 90 17 30 40"}},
        {"zero value draws an empty part", FRating::MODE_DISPLAY, 0, -1,
         {"Brush Row 90 17 30 40", "Brush Value 0 17 30 40"}},
        {"another mode: the background alone", 2, 3, 2, {"Brush Bg 100 20 30 40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FRating* rating = new (nullptr, FName("R"), FName::NONE, 0) FRating(kit.context);
        kit.owned.push_back(rating);
        rating->Mode = c.Mode;
        rating->Padding = FRect(4, 2, 6, 5);
        FtMatrixTranslation(&rating->LayoutTransform, 30, 40, 0);
        rating->Arrange(FRect(0, 0, 100, 20));
        rating->SetRowBrush(Brush("Row"));
        rating->SetValueBrush(Brush("Value"));
        rating->SetHoverBrush(Brush("Hover"));
        if (c.Mode == 2) rating->SetBackgroundBrush(Brush("Bg"));
        rating->Value = c.Value;
        rating->HoverValue = c.Hover;
        // Drops whatever was recorded before this point, so the comparison sees the calls of one
        // Render.
        kit.Take();
        rating->Render(kit.scene);
        EXPECT_EQ(kit.Take(), c.Calls);
    }
}

TEST_F(RatingTest, StoresTheControlRecordOnly) {
    FRating* rating = Make(FRating::MODE_INTERACTIVE);
    rating->Value = 3;
    rating->SymbolCount = 7;
    FTestUIControl* control = new (nullptr, FName("C"), FName::NONE, 0) FTestUIControl(nullptr);
    kit.owned.push_back(control);
    for (bool little : {true, false}) {
        ByteArchive a(little), b(little);
        a.OpenForSaving();
        b.OpenForSaving();
        rating->Serialize(a);
        control->Serialize(b);
        // The changed value and symbol count add no bytes, so a loaded rating does not get them
        // back from its record.
        EXPECT_EQ(a.bytes.size(), b.bytes.size());  // the element and control fields alone
    }
    EXPECT_TRUE(FRating::StaticGetClass()->IsConstructible());
}

}  // namespace ratingtest
