// The tool-tip screen through the screens' kit on the built "UI": the box's
// layout for texts of known widths (a font of fixed widths), its place
// beside the pointer and its mirroring at the title-safe edges, the
// records' states on the run clock (the delay, an early leave, the pointer
// leaving every element, a lost remote), the button hints' mask, players
// out of range, and the box in the picture.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "engine/app/viewport.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/font.h"
#include "engine/ui/label.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiwindow.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontexttooltip.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontexttooltiptest {

using Tip = ZBWiiUIContextToolTip;

// A screen of one large button the pointers rest on.
constexpr uint32_t kScreen = 13;
constexpr float kLeft = 60.0f, kTop = 60.0f, kRight = 600.0f, kBottom = 300.0f;

class HoverScreen : public ZBWiiUIContext {
public:
    int Init(ZBWiiGame* game) override {
        ZBWiiUIContext::Init(game);
        FCanvasPanel* panel = new (nullptr, FName("HoverCanvasPanel"), FName::NONE, 0) FCanvasPanel();
        FButton* button = new (panel, FName("RestButton"), FName::NONE, 0) FButton();
        FColorBrush* grey = new (button, FName::NONE, FName::NONE, 0) FColorBrush(FVector4(0.2f, 0.2f, 0.2f, 1.0f));
        button->SetBackgroundBrush(grey);
        grey->Release();
        button->Width = FLength(FLength::TYPE_UNITS, kRight - kLeft);
        button->Height = FLength(FLength::TYPE_UNITS, kBottom - kTop);
        panel->AddPanelElement(FRect(kLeft, kTop, kRight, kBottom), button);
        button->Release();
        ShowCanvasPanel(panel);
        panel->Release();
        SetJobDone(1);
        return 1;
    }
    void PlayIntro() override { SetState(DISPLAY_SHOWN); }
};

// Every character is ten units wide; it has no glyphs.
class FixedFont : public FFont {
public:
    int GetKerning(unsigned int, unsigned int) override { return 0; }
    Glyph* MapChar(unsigned int) override { return nullptr; }
    int GetGlyphCount() override { return 0; }
    Glyph* GetGlyph(int) override { return nullptr; }
    void SetSize(float, int) override {}
    int GetTextureCount() override { return 0; }
    float GetTextLength(FText* text) override { return text ? 10.0f * float(text->GetLength()) : 0.0f; }
    float GetTextHeight(FText*, float) override { return Size; }
};

// A text of n characters (n * 10 units in the fixed font); null for -1.
FText* Text(int n) {
    if (n < 0) return nullptr;
    FText* text = static_cast<FText*>(
        FObject::StaticConstructObject(FText::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    *static_cast<FString*>(text) = std::wstring(size_t(n), L'x').c_str();
    return text;
}

bool Shown(const FUIElement* element) { return element && element->Visibility == FUIElement::VISIBILITY_VISIBLE; }

class ToolTipTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(2));
        tip = dynamic_cast<Tip*>(kit.Make(Tip::kScreenId));
        ASSERT_NE(tip, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return tip->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(tip->IsBuilt());
        Tip::StaticEnterWindow(kit.game);
        hover = kit.MakeDouble<HoverScreen>(kScreen);
        ASSERT_NE(hover, nullptr);
        kit.Show(kScreen);
        kit.Step(2);
        ASSERT_TRUE(tip->IsInWindow());
        for (int p = 0; p < 2; p++) {
            ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(kit.User(p)->GetUserData())->GetMotionCursor();
            ASSERT_NE(cursor, nullptr);
            // As the modes leave a player's pointer: drawn and following the remote.
            cursor->RaiseFlags(ZBWiiMotionCursor::FLAG_WRITTEN_WITH_TAKES | ZBWiiMotionCursor::FLAG_DRAWN |
                               ZBWiiMotionCursor::FLAG_TAKES_POINTER);
            if (cursor->GetMotionCursorType() == ZBWiiMotionCursor::TYPE_NONE) {
                cursor->SetMotionCursorType(ZBWiiMotionCursor::TYPE_ARROW);
            }
        }
        font = new (nullptr, FName::NONE, FName::NONE, 0) FixedFont();
    }
    void TearDown() override {
        if (font) font->Release();
    }
    // The player's labels measured by the fixed font.
    void UseFixedFont(int player) {
        tip->GetRecord(player).Title->SetFont(font);
        tip->GetRecord(player).Text->SetFont(font);
    }
    // SetToolTipText with texts of those lengths (-1: none).
    void Give(int player, int head, int text) {
        FText* h = Text(head);
        FText* t = Text(text);
        tip->SetToolTipText(h, t, player);
        if (h) h->Release();
        if (t) t->Release();
    }
    FRect BoxRect(int player) { return tip->GetRecord(player).Frame->GetRect(tip->GetRecord(player).Box); }
    FRect LabelRect(int player, FUIElement* label) { return tip->GetRecord(player).Box->GetRect(label); }
    // Points and asks for the box; steps until it is shown (false when not within limit steps).
    bool ShowAt(int player, float x, float y, int limit = 120) {
        kit.Point(player, x, y);
        kit.Step(2);
        Give(player, -1, 10);
        tip->Enable(player, 1);
        return kit.StepUntil([&]() { return tip->GetRecord(player).State == Tip::RECORD_SHOWN; }, limit);
    }

    ScreenKit kit;
    Tip* tip = nullptr;
    HoverScreen* hover = nullptr;
    FixedFont* font = nullptr;
};

void ExpectRect(const FRect& actual, const FRect& want) {
    EXPECT_FLOAT_EQ(actual.l, want.l);
    EXPECT_FLOAT_EQ(actual.t, want.t);
    EXPECT_FLOAT_EQ(actual.r, want.r);
    EXPECT_FLOAT_EQ(actual.b, want.b);
}

TEST_F(ToolTipTest, TheBoxIsSizedByItsTextsWidthsUpToTwoHundredFiftyByOneHundredTwentyFive) {
    UseFixedFont(0);
    kit.Point(0, 100.0f, 100.0f);
    kit.Step(2);
    const struct {
        const char* what;
        int head, text;  // characters, -1 none
        FRect box, title, body;
    } cases[] = {
        {"a text of 100 units", -1, 10, {20, 40, 160, 65}, {5, 0, 135, 0}, {5, 0, 135, 25}},
        {"a head of 100 and a text of 300", 10, 30, {20, 40, 270, 115}, {5, 0, 245, 25}, {5, 25, 245, 75}},
        {"a text of 1000 units: five lines", -1, 100, {20, 40, 270, 165}, {5, 0, 245, 0}, {5, 0, 245, 125}},
        {"a head of 450 and no text", 45, -1, {20, 40, 270, 90}, {5, 0, 245, 50}, {5, 50, 245, 50}},
        {"a text of 5000 units stays 125 high", 20, 500, {20, 40, 270, 165}, {5, 0, 245, 25}, {5, 25, 245, 125}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Give(0, c.head, c.text);
        const Tip::Record& record = tip->GetRecord(0);
        ExpectRect(BoxRect(0), c.box);
        ExpectRect(LabelRect(0, record.Title), c.title);
        ExpectRect(LabelRect(0, record.Text), c.body);
        EXPECT_EQ(record.Title->Content != nullptr, c.head >= 0);
        EXPECT_EQ(record.Text->Content != nullptr, c.text >= 0);
        EXPECT_EQ(record.Reposition, 1);
    }
}

TEST_F(ToolTipTest, PlacementMirrorsEachAxisThatLeavesTheTitleSafeAreaAndPutsItBackWhenItFits) {
    // A 640 x 480 picture with the 4:3 fractions.
    uint32_t right = 0, bottom = 0;
    Tip::StaticSafeLimits(640, 480, 0.844f, 0.84f, right, bottom);
    EXPECT_EQ(right, 590u);
    EXPECT_EQ(bottom, 441u);
    const FRect home(20, 40, 160, 65);
    const struct {
        const char* what;
        FRect current;
        FVector2 pointer;
        bool moves;
        FRect placed;
    } cases[] = {
        {"fits", home, {100, 100}, false, home},
        {"past the right edge", home, {500, 300}, true, {-160, 40, -20, 65}},
        {"past the bottom edge", home, {100, 420}, true, {20, -26, 160, -1}},
        {"past both", home, {500, 420}, true, {-160, -26, -20, -1}},
        {"back from the left", {-160, 40, -20, 65}, {100, 100}, true, home},
        {"back from above", {20, -26, 160, -1}, {100, 100}, true, home},
        {"the corner just inside", home, {589.0f - 160.0f, 440.0f - 65.0f}, false, home},
        {"the corner on the right limit", home, {590.0f - 160.0f, 100}, true, {-160, 40, -20, 65}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FRect placed;
        EXPECT_EQ(Tip::StaticPlaceBox(c.current, 140, 25, c.pointer, right, bottom, placed), c.moves);
        ExpectRect(placed, c.placed);
    }
}

TEST_F(ToolTipTest, OnTheLandedViewportTheShownBoxFollowsThePointerAndFlipsAtTheSafeEdges) {
    FViewport* viewport = kit.game->GetMainViewport();
    uint32_t right = 0, bottom = 0;
    tip->GetSafeLimits(right, bottom);
    uint32_t wantRight = 0, wantBottom = 0;
    Tip::StaticSafeLimits(viewport->GetWidth(), viewport->GetHeight(), viewport->GetSafeAreaFactorX(),
                          viewport->GetSafeAreaFactorY(), wantRight, wantBottom);
    EXPECT_EQ(right, wantRight);
    EXPECT_EQ(bottom, wantBottom);
    EXPECT_EQ(viewport->GetHeight(), 456u);  // never the 480 of the design space
    UseFixedFont(0);
    ASSERT_TRUE(ShowAt(0, 100.0f, 100.0f));
    ExpectRect(BoxRect(0), FRect(20, 40, 160, 65));
    // Near the right edge (still over the button): mirrored to the left.
    kit.Point(0, float(right) - 100.0f, 100.0f);
    kit.Step(2);
    ASSERT_EQ(tip->GetRecord(0).State, Tip::RECORD_SHOWN);
    ExpectRect(BoxRect(0), FRect(-160, 40, -20, 65));
    EXPECT_FLOAT_EQ(tip->GetRecord(0).Frame->LayoutTransform.m[0][3], float(right) - 100.0f);
    // Back: on the right again at the next tick.
    kit.Point(0, 120.0f, 110.0f);
    kit.Step(2);
    ExpectRect(BoxRect(0), FRect(20, 40, 160, 65));
    EXPECT_FLOAT_EQ(tip->GetRecord(0).Frame->LayoutTransform.m[0][3], 120.0f);
    EXPECT_FLOAT_EQ(tip->GetRecord(0).Frame->LayoutTransform.m[1][3], 110.0f);
}

TEST_F(ToolTipTest, TheBoxShowsTheSecondTickAfterTheDelayNeverAfterAnEarlyLeaveAndHidesWithoutHover) {
    kit.Point(0, 200.0f, 150.0f);
    kit.Step(2);
    Give(0, 5, 10);
    tip->Enable(0, 1);
    const Tip::Record& record = tip->GetRecord(0);
    EXPECT_EQ(record.State, Tip::RECORD_SHOW);
    kit.Step();
    EXPECT_EQ(record.State, Tip::RECORD_WAITING);
    // Sixty steps of a sixtieth: the timer reaches a second (within float
    // rounding) in the sixtieth or sixty-first waiting tick.
    int waited = 0;
    while (record.State == Tip::RECORD_WAITING && waited < 100) {
        EXPECT_FALSE(Shown(record.Frame));
        kit.Step();
        waited++;
    }
    EXPECT_GE(waited, 60);
    EXPECT_LE(waited, 62);
    ASSERT_EQ(record.State, Tip::RECORD_DELAY_OVER);
    EXPECT_FALSE(Shown(record.Frame));
    kit.Step();  // placed
    EXPECT_EQ(record.State, Tip::RECORD_DELAY_OVER);
    EXPECT_EQ(record.Reposition, 0);
    EXPECT_FALSE(Shown(record.Frame));
    kit.Step();  // shown
    EXPECT_EQ(record.State, Tip::RECORD_SHOWN);
    EXPECT_TRUE(Shown(record.Frame));
    EXPECT_TRUE(Shown(record.Box));
    EXPECT_TRUE(Shown(record.Title));
    EXPECT_TRUE(Shown(record.Text));
    // Off every element: hidden at the next tick without a leave.
    kit.Point(0, 620.0f, 420.0f);
    kit.Step(2);
    EXPECT_EQ(record.State, Tip::RECORD_HIDDEN);
    EXPECT_FALSE(Shown(record.Frame));

    // Left half a second after asking: never shown.
    kit.Point(0, 200.0f, 150.0f);
    kit.Step(2);
    Give(0, -1, 10);
    tip->Enable(0, 1);
    kit.Step(30);
    tip->Enable(0, 0);
    EXPECT_FALSE(Shown(record.Frame));
    for (int i = 0; i < 120; i++) {
        kit.Step();
        ASSERT_FALSE(Shown(record.Frame)) << "step " << i;
    }
    EXPECT_EQ(record.State, Tip::RECORD_HIDDEN);
    // No title: the title label stays hidden when shown.
    ASSERT_TRUE(ShowAt(0, 200.0f, 150.0f));
    EXPECT_FALSE(Shown(record.Title));
    EXPECT_TRUE(Shown(record.Text));
}

TEST_F(ToolTipTest, ALostRemoteLosesItsBoxAtOnceAndTheOtherPlayerKeepsHis) {
    ASSERT_TRUE(ShowAt(0, 150.0f, 150.0f));
    ASSERT_TRUE(ShowAt(1, 300.0f, 200.0f));
    kit.Disconnect(1);
    ASSERT_TRUE(kit.StepUntil([&]() { return kit.User(1)->GetUserState() == 1; }, 60));
    EXPECT_FALSE(Shown(tip->GetRecord(1).Frame));
    EXPECT_EQ(tip->GetRecord(1).State, Tip::RECORD_HIDDEN);
    EXPECT_TRUE(Shown(tip->GetRecord(0).Frame));
    EXPECT_EQ(tip->GetRecord(0).State, Tip::RECORD_SHOWN);
}

TEST_F(ToolTipTest, TheHintMaskShowsExactlyTheHintsOfItsBits) {
    const struct {
        uint32_t mask;
        bool a, b;
    } cases[] = {{3, true, true}, {2, false, true}, {0, false, false}, {1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        tip->SetButtonHintMask(c.mask);
        EXPECT_EQ(tip->GetButtonHintMask(), c.mask);
        EXPECT_EQ(Shown(tip->GetHintElement(0)), c.a);
        EXPECT_EQ(Shown(tip->GetHintElement(1)), c.a);
        EXPECT_EQ(Shown(tip->GetHintElement(2)), c.b);
        EXPECT_EQ(Shown(tip->GetHintElement(3)), c.b);
    }
    // The hints carry their texts from "Intro".
    ASSERT_NE(tip->GetHintElement(1)->Content, nullptr);
    EXPECT_NE(tip->GetHintElement(1)->Content, tip->GetHintElement(3)->Content);
    // Every screen's outro clears the mask.
    tip->SetButtonHintMask(3);
    hover->PlayOutro();
    EXPECT_EQ(tip->GetButtonHintMask(), 0u);
    EXPECT_FALSE(Shown(tip->GetHintElement(0)));
    EXPECT_FALSE(Shown(tip->GetHintElement(3)));
}

TEST_F(ToolTipTest, PlayersOutsideZeroToThreeAreIgnored) {
    kit.Point(0, 200.0f, 150.0f);
    kit.Step(2);
    for (int player : {-1, 4, 31}) {
        SCOPED_TRACE(player);
        Give(player, 3, 10);
        tip->Enable(player, 1);
        tip->Enable(player, 0);
        for (int p = 0; p < Tip::kRecords; p++) {
            EXPECT_EQ(tip->GetRecord(p).State, Tip::RECORD_HIDDEN);
            EXPECT_EQ(tip->GetRecord(p).Reposition, 0);
        }
    }
    // Asking to show a record that has no texts does nothing either.
    tip->GetRecord(2).Title->SetContent(nullptr);
    tip->GetRecord(2).Text->SetContent(nullptr);
    tip->Enable(2, 1);
    EXPECT_EQ(tip->GetRecord(2).State, Tip::RECORD_HIDDEN);
}

TEST_F(ToolTipTest, TheDrawnBoxHasTheCellsColourInsideItsRectangleOnlyAndTwoRunsDrawAlike) {
    ASSERT_TRUE(ShowAt(0, 150.0f, 120.0f));
    kit.Step(2);
    const Tip::Record& record = tip->GetRecord(0);
    const float sy = kit.game->GetRenderTransform().m[1][1];
    const int l = int(150.0f + 20.0f), r = int(150.0f + 20.0f + record.Width);
    const int t = int((120.0f + 40.0f) * sy), b = int((120.0f + 40.0f + record.Height) * sy);
    const ScreenKit::Picture picture = kit.Draw();
    const uint32_t fill = 0xFCF4C4;  // the cell's fill
    const int inside = picture.Count(l + 2, t + 2, r - 2, b - 2, fill, 12);
    const int area = (r - l - 4) * (b - t - 4);
    EXPECT_GT(inside, area / 2);
    const int all = picture.Count(0, 0, int(picture.Width), int(picture.Height), fill, 12);
    // The sprite brush puts the cell on whole pixels: a pixel or two of slack.
    EXPECT_EQ(all - picture.Count(l - 3, t - 3, r + 3, b + 3, fill, 12), 0);
    // The same steps again draw the same picture.
    const ScreenKit::Picture again = kit.Draw();
    EXPECT_EQ(again.Rgb, picture.Rgb);
}

}  // namespace zbwiiuicontexttooltiptest
