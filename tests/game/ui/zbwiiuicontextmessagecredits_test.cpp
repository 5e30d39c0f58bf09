// The credits box through the screens' kit on the built storages: the
// text's scrolling at 16 units a second and its restart, the cancel panel
// the opener asks for, select on the cancel button and elsewhere, back, the
// professor's states, and the way from the main menu into the box and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/textscroller.h"
#include "game/ui/zbwiiuicontextmain.h"
#include "game/ui/zbwiiuicontextmessagecredits.h"
#include "platform/kpad/kpad.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextmessagecreditstest {

// Drives the real credits box, once against recording doubles and once with the real main menu,
// and checks what it shows, announces and leaves behind. The fixture builds the box and waits for
// its loading; Open() then shows it as an opener would, with the cancel flags raised by hand.
// Input goes in as pointer positions and button presses, and nothing happens until the kit steps
// its ticks, so each action is followed by a step or a bounded wait. The last test lets the menu
// do the opening itself.
constexpr uint32_t kScroll = 5;
constexpr uint32_t kMenu = 6;
constexpr uint32_t kCredits = 58;
constexpr uint32_t kProfessor = 69;

class CreditsTest : public ::testing::Test {
protected:
    // A fatal failure in here keeps gtest from running the test body, so the tests use box and its
    // scroller without checking them again. Loading is spread over ticks, hence the wait of up to
    // 120 before IsBuilt() is asked.
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        professor = kit.MakeDouble<RecordingProfessor>(kProfessor);
        box = dynamic_cast<ZBWiiUIContextMessageCredits*>(kit.Make(kCredits));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return box->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(box->IsBuilt());
        ASSERT_NE(box->GetTextScroller(), nullptr);
        kit.Follow(kCredits);
        // The double gives screen 6 something to open when the box closes, without building the
        // real menu.
        kit.MakeDouble<RecordingScreen>(kMenu);
    }
    // Shows the box with screen 6 as the one to go to next, then raises the cancel bit in both
    // fields: m_ShowFlags holds the wanted value, m_PendingFlags says it has still to be applied.
    // The changes are cleared last, so later checks see just what closing causes.
    void Open() {
        kit.Show(kCredits, int(kMenu), kMenu);
        box->m_ShowFlags |= ZBWiiUIContextMessageCredits::SHOW_CANCEL;
        box->m_PendingFlags |= ZBWiiUIContextMessageCredits::SHOW_CANCEL;
        ASSERT_TRUE(kit.StepUntil([&]() { return box->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
        kit.changes.clear();
    }
    // Aims at the centre of the button's rectangle and steps twice, so that the focus has followed
    // the pointer before a test presses A.
    void PointAtCancel() {
        FUIElement* cancel = box->GetCancelPanel()->FindChild(FName("MBCancelButton"));
        const FRect r = cancel->GetRect();
        kit.Point(0, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
        kit.Step(2);
    }

    ScreenKit kit{{"UI/ui.ovs", "UI/uimainmenu.ovs", "UI/uisounds.ovs"}};
    RecordingProfessor* professor = nullptr;
    ZBWiiUIContextMessageCredits* box = nullptr;
};

TEST_F(CreditsTest, TheTextRisesSixteenUnitsASecondAndStartsAgainAtItsEnd) {
    Open();
    FTextScroller* text = box->GetTextScroller();
    // Drawn once, the text is measured and taller than the box.
    ASSERT_TRUE(kit.StepUntil([&]() { return text->TextHeight > 0.0f; }, 4));
    // The visible height is the arranged height less the padding above and below. More than 50
    // units must be hidden, so that the 40 units scrolled next cannot reach the end and restart.
    const float visible = text->ArrangedSize.h - (text->Padding.t + text->Padding.b);
    ASSERT_GT(text->TextHeight, visible + 50.0f);
    const float start = text->ScrollPosition;
    // At 60 ticks a second, 150 ticks are 2.5 seconds, and 2.5 times 16 units gives the 40
    // expected.
    kit.Step(150);
    EXPECT_NEAR(text->ScrollPosition - start, 40.0f, 0.01f);
    // At the end it shows the last line for a tick, then the top again.
    float last = 0.0f;
    // A restart shows as a position lower than the one before. Until then last follows the
    // scrolling, so it ends as the furthest position reached. The limit of 7200 ticks is two
    // minutes, or 1920 units of scrolling.
    const bool restarted = kit.StepUntil(
        [&]() {
            const bool back = text->ScrollPosition < last;
            if (!back) last = text->ScrollPosition;
            return back;
        },
        60 * 120);
    ASSERT_TRUE(restarted);
    EXPECT_NEAR(last + visible, text->TextHeight, 0.01f);
    // One tick moves the text by 16 / 60, about 0.27 units, so a position under 1 means it has
    // just begun again.
    EXPECT_LT(text->ScrollPosition, 1.0f);
    // Opened again, it starts from the top.
    kit.Step(60);
    // The 60 ticks before this carry the text some 16 units down, so that finding it under 1 after
    // reopening proves a reset.
    box->PlayOutro();
    ASSERT_TRUE(kit.StepUntil([&]() { return box->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 10));
    kit.Step(2);
    Open();
    EXPECT_LT(text->ScrollPosition, 1.0f);
}

TEST_F(CreditsTest, TheCancelPanelFollowsTheOpenersFlagsAtTheNextTick) {
    Open();
    FCanvasPanel* cancel = box->GetCancelPanel();
    ASSERT_NE(cancel, nullptr);
    // Open() leaves the panel asked for, so 0, 1, 0 makes each pass a change: hidden, shown,
    // hidden. The pending bit must be set anew each time because the tick clears it.
    for (uint32_t shown : {0u, 1u, 0u}) {
        box->m_ShowFlags = shown;
        box->m_PendingFlags = ZBWiiUIContextMessageCredits::SHOW_CANCEL;
        kit.Step();
        EXPECT_EQ(cancel->Visibility, shown ? FUIElement::VISIBILITY_VISIBLE : FUIElement::VISIBILITY_HIDDEN);
        EXPECT_EQ(box->m_PendingFlags, 0u);
    }
}

TEST_F(CreditsTest, SelectOnTheCancelButtonClosesTheBoxBackToItsOpener) {
    ASSERT_TRUE(kit.Listen(box, "OkButtonPressed"));
    Open();
    EXPECT_EQ(professor->requests, (std::vector<int32_t>{7, 12}));
    // Select with the focus on no button, and back, do nothing.
    FInputMap::EventArgs select{};
    select.User = kit.User(0);
    // EventSelect is called directly to fix the focus exactly: first on nothing, then on the panel
    // that holds the button, which must not count as the button itself.
    box->SetFocusElement(kit.User(0), nullptr);
    box->EventSelect(nullptr, &select);
    box->SetFocusElement(kit.User(0), box->GetCancelPanel());
    box->EventSelect(nullptr, &select);
    kit.Point(0, 20.0f, 20.0f);
    kit.Step(2);
    kit.Press(0, KPAD_BUTTON_B);
    // Ten ticks are as long as a real closing is given below, so a box wrongly set to close would
    // be caught here.
    kit.Step(10);
    EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    EXPECT_TRUE(kit.events.empty());
    // Drops the calls journalled while opening, so the check below finds exactly one
    // CheckQuequeSequence, the one from closing.
    ScreenJournal::Get().calls.clear();
    PointAtCancel();
    kit.Press(0, KPAD_BUTTON_A);
    ASSERT_TRUE(kit.StepUntil([&]() { return box->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 10));
    EXPECT_EQ(kit.events, std::vector<std::string>{"58.OkButtonPressed"});
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kCredits, kMenu, 0}}));
    EXPECT_EQ(professor->requests, (std::vector<int32_t>{7, 12, 8}));
    EXPECT_EQ(ScreenJournal::Get().With("CheckQuequeSequence"),
              std::vector<std::string>{"ZBWiiProfessor#69.CheckQuequeSequence(7,12,8)"});
    // Compares the whole route from hidden to hidden, so a skipped or repeated state fails even
    // though the box ends up closed.
    EXPECT_EQ(kit.States(kCredits), (std::vector<uint32_t>{0, 1, 5, 2, 4, 0}));
}

// The main menu's credits sign opens the box with its cancel panel, and
// the cancel button brings the menu back.
TEST(CreditsFromTheMenuTest, TheMenuOpensTheBoxAndTheCancelButtonReturnsToIt) {
    ScreenKit kit{{"UI/ui.ovs", "UI/uimainmenu.ovs", "UI/uisounds.ovs", "Parts/partscommon.ovs"}};
    ASSERT_TRUE(kit.SignIn(1));
    kit.game->InitProfiles();
    kit.game->SetActiveProfile(0);
    kit.MakeDouble<RecordingScreen>(kScroll);
    auto* menu = dynamic_cast<ZBWiiUIContextMain*>(kit.Make(kMenu));
    auto* box = dynamic_cast<ZBWiiUIContextMessageCredits*>(kit.Make(kCredits));
    ASSERT_TRUE(menu && box);
    ASSERT_TRUE(kit.StepUntil([&]() { return menu->IsJobDone() && box->IsJobDone(); }, 120));
    // Hidden beforehand, so that finding the panel visible later proves the menu asked for it.
    box->GetCancelPanel()->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
    kit.Show(kScroll);
    kit.Show(kMenu, 0, kScroll);
    ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 240));
    const FRect sign = menu->GetCanvasPanel()->FindChild(FName("CreditsButton"))->GetRect();
    kit.Point(0, (sign.l + sign.r) * 0.5f, (sign.t + sign.b) * 0.5f);
    kit.Step(2);
    kit.Press(0, KPAD_BUTTON_A);
    ASSERT_TRUE(kit.StepUntil([&]() { return box->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 120));
    // The opener's flags take effect at a tick, so the panel is read after stepping.
    kit.Step(2);
    EXPECT_EQ(box->GetCancelPanel()->IsVisible(), 1);
    EXPECT_EQ(box->GetNextScreen(), kMenu);
    const FRect cancel = box->GetCancelPanel()->FindChild(FName("MBCancelButton"))->GetRect();
    kit.Point(0, (cancel.l + cancel.r) * 0.5f, (cancel.t + cancel.b) * 0.5f);
    kit.Step(2);
    kit.Press(0, KPAD_BUTTON_A);
    ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 240));
    EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
}

}  // namespace zbwiiuicontextmessagecreditstest
