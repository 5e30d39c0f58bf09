// The message box (screen 54) and the system error box (screen 55) as the
// game makes them, on the program's own "Intro" and the built disc's "UI",
// through the screens' kit: the box's rectangle, its masks, its states, the
// clicks it answers and refuses, a layout that lacks a name of its table,
// the error box's texts and mask, the drawing order, and their pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/input/eventmanager.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/stackpanel.h"
#include "engine/ui/textblock.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuicontextmessageerror.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/kpad/kpad.h"
#include "platform/sc/sc.h"
#include "support/game/screenkit.h"
#include "support/storagebuilder.h"

namespace zbwiiuicontextmessagetest {

using Parts = ZBWiiUIContextMessageParts;
// The kit writes each event it hears as the screen's number, a dot and the event's name, so these
// two numbers come back in expected strings such as "54.OkButtonPressed".
constexpr uint32_t kBox = 54;
constexpr uint32_t kErrorBox = 55;
// The colours the dialogue sheet paints (content/disc/UI/ui/drawcursors.py).
constexpr uint32_t kBoxFill = 0xE2EAF6;
constexpr uint32_t kWhite = 0xFFFFFF;

// A null element counts as hidden. An expectation of true therefore fails on a missing element
// instead of crashing, but an expectation of false cannot tell a missing element from a hidden
// one.
bool Visible(FUIElement* element) { return element && element->IsVisible(); }

// The box's rectangle in its screen's root panel.
FRect BoxRect(ZBWiiUIContext* screen, const Parts& parts) {
    // A screen without a root panel gives an empty rectangle, so the comparisons in a test fail
    // instead of reading through null.
    return screen->GetCanvasPanel() ? screen->GetCanvasPanel()->GetRect(parts.GetBoxPanel()) : FRect(0, 0, 0, 0);
}

// The box of white pixels inside the rectangle: left, top, right, bottom (exclusive).
FRect WhiteBox(const ScreenKit::Picture& picture, const FRect& rect) {
    // The sides start inside out, so the first white pixel sets all four: a single one at (200,
    // 300) gives (200, 300, 201, 301). Without a white pixel left stays above right, which is how
    // a caller recognises that nothing was found.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    // The casts cut fractions off: a rectangle from 110.5 to 150.5 is scanned from 110 up to and
    // including 149.
    for (int y = int(rect.t); y < int(rect.b); y++) {
        for (int x = int(rect.l); x < int(rect.r); x++) {
            if (picture.Count(x, y, x + 1, y + 1, kWhite, 24) == 0) continue;
            left = std::min(left, float(x));
            top = std::min(top, float(y));
            right = std::max(right, float(x + 1));
            bottom = std::max(bottom, float(y + 1));
        }
    }
    return FRect(left, top, right, bottom);
}

// Each test gets a new kit with one player signed in, a message box whose loading has finished,
// and the error box the game already holds. Events and states are recorded from the end of SetUp
// on, so a test's lists start with its own first showing.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        box = dynamic_cast<ZBWiiUIContextMessage*>(kit.Make(kBox));
        ASSERT_NE(box, nullptr);
        // The box loads over several steps and its parts are read only after that. The limit of 60
        // steps turns a load that never ends into a failure instead of a hang.
        ASSERT_TRUE(kit.StepUntil([&]() { return box->IsJobDone() != 0; }, 60));
        error = dynamic_cast<ZBWiiUIContextMessageError*>(kit.game->GetUIContext(kErrorBox));
        ASSERT_NE(error, nullptr);
        // Only events listened for here reach kit.events, so a test expecting an empty list speaks
        // for these two events alone.
        ASSERT_TRUE(kit.Listen(box, "OkButtonPressed"));
        ASSERT_TRUE(kit.Listen(box, "CancelButtonPressed"));
        kit.Follow(kBox);
    }
    // Shown with the mask and text, then steps until it is active.
    void ShowActive(uint32_t mask, const wchar_t* text = L"Start again?") {
        box->m_Parts.m_ButtonMask = mask;
        // The mask alone changes no button; this flag makes the next showing apply it. It is or-ed
        // in so that other changes still waiting are kept.
        box->m_Parts.m_ChangeFlags |= Parts::CHANGE_BUTTONS;
        box->SetMessageText(text);
        kit.Show(kBox);
        ASSERT_TRUE(kit.StepUntil([&]() { return box->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
    }

    ScreenKit kit;
    ZBWiiUIContextMessage* box = nullptr;
    ZBWiiUIContextMessageError* error = nullptr;
};

// The box is 420 by 268 and centred both ways, so its left side is half of what the output width
// leaves over: (640 - 420) / 2 = 110, and (853 - 420) / 2 = 216.5.
TEST_F(MessageBoxTest, TheBoxIsCentredInTheOutputAt640AndAt853Wide) {
    const FViewport* viewport = kit.game->GetMainViewport();
    ASSERT_EQ(viewport->GetOutputWidth(), 640u);
    const float height = float(viewport->GetOutputHeight());
    const FRect rect = BoxRect(box, box->m_Parts);
    EXPECT_FLOAT_EQ(rect.l, 110.0f);
    EXPECT_FLOAT_EQ(rect.r, 530.0f);
    // The top is worked out from the height the viewport reports, so the check holds for other
    // line counts too. With 480 lines it gives 106, and 106 + 268 = 374 is the bottom.
    EXPECT_FLOAT_EQ(rect.t, 0.5f * (height - 268.0f));
    EXPECT_FLOAT_EQ(rect.b - rect.t, 268.0f);
    // At 480 lines the rectangle is (110, 106, 530, 374).
    const FRect tall = Parts::StaticBoxRect(640.0f, 480.0f);
    EXPECT_EQ(std::vector<float>({tall.l, tall.t, tall.r, tall.b}), std::vector<float>({110, 106, 530, 374}));

    // On a 16:9 console the output is 853 wide: a box initialised then is
    // centred there, and so is the error box.
    SCSetAspectRatio(SC_ASPECT_RATIO_16x9);
    // The viewport's width follows the console's setting at once, without a step between.
    ASSERT_EQ(viewport->GetOutputWidth(), 853u);
    // The rectangle is laid out in Init, so both screens are initialised again while the output is
    // 853 wide. The message box then has to finish its loading a second time.
    box->Init(kit.game);
    error->Init(kit.game);
    ASSERT_TRUE(kit.StepUntil([&]() { return box->IsJobDone() != 0; }, 60));
    // Setting 4:3 again does not move the boxes: the rectangles checked below keep the values of
    // the 853 wide Init.
    SCSetAspectRatio(SC_ASPECT_RATIO_4x3);
    for (ZBWiiUIContext* screen : {static_cast<ZBWiiUIContext*>(box), static_cast<ZBWiiUIContext*>(error)}) {
        const Parts& parts = screen == box ? box->m_Parts : error->m_Parts;
        const FRect wide = BoxRect(screen, parts);
        // 216.5 + 420 = 636.5 is the right side. The top equals the one measured at 640 because
        // only the width changed.
        EXPECT_FLOAT_EQ(wide.l, 216.5f) << screen->GetScreenId();
        EXPECT_FLOAT_EQ(wide.r, 636.5f) << screen->GetScreenId();
        EXPECT_FLOAT_EQ(wide.t, rect.t) << screen->GetScreenId();
    }
    // Initialised again, each has one box under its root panel.
    EXPECT_EQ(box->GetCanvasPanel()->GetChildCount(), 1);
    EXPECT_EQ(error->GetCanvasPanel()->GetChildCount(), 1);
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
}

// Bit 1 of the mask stands for the OK button and bit 2 for the cancel button. One box goes through
// all the cases, so what one showing leaves behind is what the next one starts from.
TEST_F(MessageBoxTest, TheMaskShowsItsButtonsOnlyWithTheButtonsChangeFlag) {
    const struct {
        uint32_t mask;
        uint32_t flags;
        bool ok, cancel;
    } kCases[] = {
        {3, Parts::CHANGE_BUTTONS, true, true},
        {1, Parts::CHANGE_BUTTONS, true, false},
        // Without the flag the buttons of the last showing stay.
        {0, 0, true, false},
        {0, Parts::CHANGE_BUTTONS, false, false},
        {2, Parts::CHANGE_BUTTONS, false, true},
    };
    // The order of the cases matters: the third has mask 0 but no flag, and expects the OK button
    // that the second case left visible. Moved to another place it would expect something else.
    for (const auto& c : kCases) {
        box->m_Parts.m_ButtonMask = c.mask;
        box->m_Parts.m_ChangeFlags |= c.flags;
        kit.Show(kBox);
        ASSERT_TRUE(kit.StepUntil([&]() { return box->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
        EXPECT_EQ(Visible(box->m_Parts.GetOkPanel()), c.ok) << c.mask;
        EXPECT_EQ(Visible(box->m_Parts.GetCancelPanel()), c.cancel) << c.mask;
        // A showing uses the flags up. Were they left standing, the case without a flag would
        // still apply its mask of 0 and hide the OK button.
        EXPECT_EQ(box->m_Parts.m_ChangeFlags, 0u);
        // The box has to be out of the window before the next case, so that each case is a full
        // showing of its own.
        box->PlayOutro();
        ASSERT_TRUE(kit.StepUntil([&]() { return !box->IsInWindow(); }, 10));
    }
    // Alone, the OK button is centred in the box.
    box->m_Parts.m_ButtonMask = 1;
    box->m_Parts.m_ChangeFlags |= Parts::CHANGE_BUTTONS;
    kit.Show(kBox);
    // The steps give the row time to be laid out before the button's rectangle is read. With the
    // output 640 wide the box's middle is 320, so the button's middle may lie from 319.5 to 320.5.
    kit.Step(4);
    const FRect rect = BoxRect(box, box->m_Parts);
    const FRect ok = box->m_Parts.GetOkButton()->GetRect();
    EXPECT_NEAR(0.5f * (ok.l + ok.r), 0.5f * (rect.l + rect.r), 0.5f);
}

TEST_F(MessageBoxTest, ShownItIsActiveAtTheFirstDrawingClosesAfterItsOutroAndKeepsTheGamesButtonsOffMeanwhile) {
    FEventManager* events = kit.game->GetEventManager();
    ASSERT_NE(events, nullptr);
    box->SetMessageText(nullptr);
    kit.Show(kBox);
    // Show itself only brings the box to its intro; the steps that follow make it active.
    EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
    ASSERT_TRUE(kit.StepUntil([&]() { return box->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
    // A null text is an empty one.
    ASSERT_NE(box->m_Parts.GetText(), nullptr);
    EXPECT_EQ(box->m_Parts.GetText()->GetLength(), 0u);
    // Select and back neither answer nor dismiss it.
    kit.Press(0, KPAD_BUTTON_A);
    kit.Press(0, KPAD_BUTTON_B);
    kit.Step(2);
    EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    box->PlayOutro();
    ASSERT_TRUE(kit.StepUntil([&]() { return !box->IsInWindow(); }, 10));
    // The list is one full pass that starts and ends at 0. A second showing, a skipped state or a
    // box closed by the presses above would change it.
    EXPECT_EQ(kit.States(kBox), (std::vector<uint32_t>{0, 1, 5, 2, 4, 0}));
    EXPECT_TRUE(kit.events.empty());
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
}

// This goes the whole way from the pointer and the pad to the event, where the next test calls
// ButtonClick directly.
TEST_F(MessageBoxTest, APlayersAOnTheOKButtonAnswersOk) {
    ShowActive(3);
    const FRect ok = box->m_Parts.GetOkButton()->GetRect();
    kit.Point(0, 0.5f * (ok.l + ok.r), 0.5f * (ok.t + ok.b));
    // The steps come between pointing and pressing so that the pointer's new place is taken up
    // before A goes down.
    kit.Step(3);
    kit.Press(0, KPAD_BUTTON_A);
    kit.Step(2);
    // The list is compared whole, so a second answer or an extra cancel fails as well.
    EXPECT_EQ(kit.events, (std::vector<std::string>{"54.OkButtonPressed"}));
}

// A click is answered only if several conditions hold together. The first two cases meet them all
// and prove the setup; each later case breaks one of them and must raise nothing.
TEST_F(MessageBoxTest, ClicksTheBoxMustNotAnswerRaiseNothing) {
    ShowActive(3);
    FUser* user = kit.User(0);
    ASSERT_NE(user, nullptr);
    ZBWiiUserData* data = dynamic_cast<ZBWiiUserData*>(user->GetUserData());
    ASSERT_NE(data, nullptr);
    FButton* ok = box->m_Parts.GetOkButton();
    FButton* cancel = box->m_Parts.GetCancelButton();
    // The stranger carries the same index as the OK button, so the index alone cannot be what
    // refuses it.
    FButton* stranger = new (nullptr, FName::NONE, FName::NONE, 0) FButton();
    ZBWiiUIElementData::StaticAttach(stranger, Parts::INDEX_OK);
    ZBWiiPart* part = static_cast<ZBWiiPart*>(FObject::StaticConstructObject(
        FClass::StaticFindClass("ZBWiiCrate"), nullptr, FName::NONE, FName::NONE, 0));
    ASSERT_NE(part, nullptr);

    struct Case {
        const char* name;
        FButton* sender;
        // before runs after the focus is set and so can change it; after undoes the change for the
        // next case. The two focus cases need no undoing, because the loop sets the focus afresh
        // each time.
        std::function<void()> before, after;
        std::vector<std::string> events;
    };
    // An empty std::function throws when called, so cases with nothing to do get a function that
    // does nothing.
    auto none = []() {};
    const Case kCases[] = {
        {"OK", ok, none, none, {"54.OkButtonPressed"}},
        {"Cancel", cancel, none, none, {"54.CancelButtonPressed"}},
        {"not active", ok, [&]() { box->SetState(ZBWiiUIContext::DISPLAY_INTRO); },
         [&]() { box->SetState(ZBWiiUIContext::DISPLAY_SHOWN); }, {}},
        {"error box standing", ok, [&]() { error->UIContextFlags |= FUIContext::FLAG_VISIBLE; },
         [&]() { error->UIContextFlags &= ~uint32_t(FUIContext::FLAG_VISIBLE); }, {}},
        {"focus on no button", ok, [&]() { user->SetFocusElement(box->m_Parts.GetOkPanel()); }, none, {}},
        {"no focus", ok, [&]() { user->SetFocusElement(nullptr); }, none, {}},
        {"holding a part", ok, [&]() { data->SetPartCurrent(part, -1); },
         [&]() { data->SetPartCurrent(nullptr, -1); }, {}},
        {"another screen's button", stranger, none, none, {}},
        {"an index of no button", ok, [&]() { ZBWiiUIElementData::StaticOf(ok)->SetUIElementIndex(4); },
         [&]() { ZBWiiUIElementData::StaticOf(ok)->SetUIElementIndex(Parts::INDEX_OK); }, {}},
        {"no element data", ok, [&]() { ok->SetUserData(nullptr); },
         [&]() { ZBWiiUIElementData::StaticAttach(ok, Parts::INDEX_OK); }, {}},
        {"a user the box does not hold", ok, [&]() { box->RemoveUser(user); }, [&]() { box->AddUser(user); }, {}},
    };
    for (const Case& c : kCases) {
        kit.events.clear();
        // The focus goes to the sender, the stranger included, so unless a case changes it, the
        // focus is not the reason for a refusal.
        user->SetFocusElement(c.sender);
        c.before();
        FUIElement::EventArgs click;
        click.User = user;
        box->ButtonClick(c.sender, &click);
        c.after();
        // The expectation does not stop the loop, and the state has already been put back, so one
        // failing case does not spoil those after it.
        EXPECT_EQ(kit.events, c.events) << c.name;
    }
    // A click record without a user.
    kit.events.clear();
    FUIElement::EventArgs nobody;
    box->ButtonClick(ok, &nobody);
    box->ButtonClick(ok, nullptr);
    EXPECT_TRUE(kit.events.empty());
    user->SetFocusElement(nullptr);
    // By now the player has put the part down and the focus has been cleared, so the two objects
    // made by this test can be released.
    part->Release();
    stranger->Release();
}

// Both boxes fill the same centred rectangle, so the picture shows which one was drawn last. The
// message box has an OK button and no text, the error box a text and no buttons.
TEST_F(MessageBoxTest, WhileTheErrorBoxStandsItIsDrawnOverTheMessageBox) {
    ShowActive(1, L"");
    // With no buttons in the error box, white in the place of the message box's OK button could
    // only come from the lower box showing through.
    error->SetButtonMask(0);
    error->RaiseRebuildFlags(Parts::CHANGE_BUTTONS);
    error->SetErrorMsg(ZBWiiErrorBox::MESSAGE_NO_DISC);
    kit.Show(kErrorBox);
    ASSERT_TRUE(kit.StepUntil([&]() { return error->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
    // The message box's empty text would cover the error box's text, and its
    // OK button the error box's empty row, were it drawn last.
    const ScreenKit::Picture picture = kit.Draw();
    FUIElement* block = error->m_Parts.GetBoxPanel()->FindChild(FName("MBTextBlock"));
    ASSERT_NE(block, nullptr);
    const FRect text = block->GetRect();
    const FRect rect = BoxRect(box, box->m_Parts);
    const int area = int((text.r - text.l) * (text.b - text.t));
    // Some of the text block's area must differ from the fill, which is the error text itself: of
    // 10000 pixels fewer than 9800 may have the fill's colour.
    EXPECT_LT(picture.Count(int(text.l), int(text.t), int(text.r), int(text.b), kBoxFill, 8), area * 98 / 100);
    // The lower box's button only supplies the place to look at; its tick must not be seen there.
    const FRect ok = box->m_Parts.GetOkButton()->GetRect();
    EXPECT_EQ(picture.Count(int(ok.l), int(ok.t), int(ok.r), int(ok.b), kWhite, 24), 0);
    // Without this check a picture with nothing drawn in it would pass the two counts above.
    EXPECT_GT(picture.Count(int(rect.l) + 8, int(rect.t) + 8, int(rect.r) - 8, int(rect.b) - 8, kBoxFill, 8), 0);
}

TEST_F(MessageBoxTest, TheBoxsCellsFillItsRectangleWithTheTickAndCrossCentredAndTwoRunsDrawAlike) {
    // The text is empty so that letters do not take pixels away from the count of the fill.
    ShowActive(3, L"");
    kit.Step(2);
    const FRect rect = BoxRect(box, box->m_Parts);
    // Nothing steps between the two drawings, so the comparison at the end tests the drawing
    // alone.
    ScreenKit::Picture pictures[2] = {kit.Draw(), kit.Draw()};
    const ScreenKit::Picture& picture = pictures[0];
    ASSERT_GT(picture.Width, 0u);
    // The background's colour inside the frame, none outside the box.
    const int inside = picture.Count(int(rect.l) + 10, int(rect.t) + 10, int(rect.r) - 10, int(rect.b) - 10, kBoxFill, 8);
    // Ten pixels are left out on each side for the frame. Of the 420 by 268 box 400 by 248 remain,
    // 99200 pixels, and more than 49600 must have the fill's colour.
    EXPECT_GT(inside, int((rect.r - rect.l - 20) * (rect.b - rect.t - 20)) / 2);
    // Only the bands above and below the box are searched, across the whole width and with two
    // pixels left free at its edge.
    EXPECT_EQ(picture.Count(0, 0, int(picture.Width), int(rect.t) - 2, kBoxFill, 8), 0);
    EXPECT_EQ(picture.Count(0, int(rect.b) + 2, int(picture.Width), int(picture.Height), kBoxFill, 8), 0);
    // The tick and the cross: white, centred in their buttons.
    for (FButton* button : {box->m_Parts.GetOkButton(), box->m_Parts.GetCancelButton()}) {
        const FRect area = button->GetRect();
        const FRect white = WhiteBox(picture, area);
        // This fails when the button holds no white at all, since the sides are then still inside
        // out and their middle would mean nothing.
        ASSERT_LT(white.l, white.r) << button->GetName();
        EXPECT_NEAR(0.5f * (white.l + white.r), 0.5f * (area.l + area.r), 1.5f) << button->GetName();
        EXPECT_NEAR(0.5f * (white.t + white.b), 0.5f * (area.t + area.b), 1.5f) << button->GetName();
    }
    EXPECT_EQ(pictures[0].Rgb, pictures[1].Rgb);
}

// A "UI" whose message box layout lacks its stack panel: the icon and the
// text block are there, then the table's next name is missing.
std::vector<uint8_t> UIWithoutStackPanel() {
    // The storage is built in memory and returned as the bytes of a file, which the test below
    // puts in the place of the disc's own layout.
    StorageBuilder ui("UI");
    ui.Add<FSpriteSet>("UISpriteSet");
    FCanvasPanel* panel = ui.Add<FCanvasPanel>("MessageBoxCanvasPanel");
    FLabel* label = ui.Add<FLabel>("MessageBoxCanvasPanel.MBIconLabel");
    FTextBlock* text = ui.Add<FTextBlock>("MessageBoxCanvasPanel.MBTextBlock");
    // Rectangles are left, top, right, bottom, so the icon is 48 by 48 and the text block 312 by
    // 164.
    panel->AddPanelElement(FRect(24, 24, 72, 72), label);
    panel->AddPanelElement(FRect(88, 20, 400, 184), text);
    return ui.Build();
}

// No fixture is used, because the changed layout must be loaded before the box is made and the
// mask differs with each kit. A box that cannot show its buttons answers for the player: cancel if
// the mask has it, otherwise OK, and nothing for mask 0.
TEST(MessageBoxLayoutTest, WithoutItsStackPanelTheBoxLogsOneErrorAnswersAtItsFirstActiveTickAndCloses) {
    const struct {
        uint32_t mask;
        std::vector<std::string> events;
    } kCases[] = {
        {3, {"54.CancelButtonPressed"}},
        {1, {"54.OkButtonPressed"}},
        {0, {}},
    };
    for (const auto& c : kCases) {
        ScreenKit kit({"UI/uisounds.ovs"});
        kit.harness.files->Add(L"UI/ui.ovs", UIWithoutStackPanel());
        // Loading the storage here, ahead of Make, means the box finds this layout when it looks
        // for its parts.
        ASSERT_NE(FStorage::StaticLoadStorage(L"UI/ui.ovs", 1, 0), nullptr);
        ASSERT_TRUE(kit.SignIn(1));
        auto* box = dynamic_cast<ZBWiiUIContextMessage*>(kit.Make(kBox));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return box->IsJobDone() != 0; }, 60));
        EXPECT_EQ(kit.harness.log.Count(FTextDevice::FORMAT_ERROR, L"lacks \"MBStackPanel\""), 1) << c.mask;
        // The first count asks for the missing name, the second for any message of the box at
        // warning level or worse. Both being 1 means that the missing panel sets off no further
        // complaints.
        EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextMessage:"), 1) << c.mask;
        kit.Listen(box, "OkButtonPressed");
        kit.Listen(box, "CancelButtonPressed");
        kit.Follow(kBox);
        box->m_Parts.m_ButtonMask = c.mask;
        box->m_Parts.m_ChangeFlags |= Parts::CHANGE_BUTTONS;
        box->SetMessageText(L"Leave?");
        kit.Show(kBox);
        // A fixed number of steps is used because the outcome depends on the mask: the box has
        // either closed by itself or is still standing.
        kit.Step(10);
        EXPECT_EQ(kit.events, c.events) << c.mask;
        if (c.mask) {
            // Answered once, it closed, and the game's buttons are back.
            EXPECT_EQ(kit.States(kBox), (std::vector<uint32_t>{0, 1, 5, 2, 4, 0})) << c.mask;
            EXPECT_FALSE(box->IsInWindow());
        } else {
            // Without buttons it waits for its caller.
            EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
            // With mask 0 only the caller's outro takes the box out of the window.
            box->PlayOutro();
            ASSERT_TRUE(kit.StepUntil([&]() { return !box->IsInWindow(); }, 10));
        }
        // Drawn without a sanitizer report; the box logged its one error
        // (the other storages of the disc's "UI" are missing here).
        kit.Draw();
        EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextMessage:"), 1) << c.mask;
    }
}

// This fixture makes no screen: it takes the error box the game already holds and waits for no
// loading.
class ErrorBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        error = dynamic_cast<ZBWiiUIContextMessageError*>(kit.game->GetUIContext(kErrorBox));
        ASSERT_NE(error, nullptr);
        // Built in the game's Init, before any loader job.
        ASSERT_EQ(error->IsJobDone(), 1);
        ASSERT_TRUE(kit.Listen(error, "OkButtonPressed"));
        ASSERT_TRUE(kit.Listen(error, "ReturnToDataManagerButtonPressed"));
        kit.Follow(kErrorBox);
    }
    void ShowActive(uint32_t mask, uint32_t message) {
        error->SetButtonMask(mask);
        // As with the message box, the new mask counts only when this flag is raised with it.
        error->RaiseRebuildFlags(Parts::CHANGE_BUTTONS);
        error->SetErrorMsg(message);
        kit.Show(kErrorBox);
        ASSERT_TRUE(kit.StepUntil([&]() { return error->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
    }
    // The text block's text.
    std::wstring Shown() {
        // The block and its text are looked up on each call, since the box replaces the text while
        // it stands. A missing block or text reads as an empty string.
        FUIElement* block = error->m_Parts.GetBoxPanel()->FindChild(FName("MBTextBlock"));
        FText* text = block ? static_cast<FTextBlock*>(block)->Text : nullptr;
        return text ? std::wstring(static_cast<const wchar_t*>(*text)) : std::wstring();
    }

    ScreenKit kit;
    ZBWiiUIContextMessageError* error = nullptr;
};

TEST_F(ErrorBoxTest, EachIndexShowsItsTextOfIntroAndAnIndexOutsideOneToElevenIsRefused) {
    const char* const kTexts[] = {"DISC_01Text", "DISC_02Text", "DISC_03Text", "DISC_04Text",
                                  "NAND_01Text", "NAND_02Text", "NAND_03Text", "NAND_07Text",
                                  "NAND_08Text", "NAND_12Text", "CONT_10Text"};
    ShowActive(0, 5);
    // The index counts from 1 and the table from 0, and the number in a text's name is not its
    // index: index 8 takes kTexts[7], which is "NAND_07Text".
    for (uint32_t index = 1; index <= 11; index++) {
        FText* expected = FText::StaticLoadSafe("Intro", kTexts[index - 1], -1);
        error->SetErrorMsg(index);
        EXPECT_EQ(error->GetErrorMsg(), index);
        // The drawing's first part (a step would let the game close a disc
        // message whose disc is fine).
        error->PreDraw();
        EXPECT_EQ(Shown(), std::wstring(static_cast<const wchar_t*>(*expected))) << index;
        // A text missing from "Intro" could read the same on both sides and pass the comparison
        // above, so the placeholder is ruled out separately.
        EXPECT_NE(Shown(), L"<MISSING>") << index;
        // Each load gives a reference that this loop owns and has to release before the next pass.
        expected->Release();
    }
    // Index 8 after 1 replaces the text at the next drawing; GetErrorMsg has it at once.
    error->SetErrorMsg(1);
    error->PreDraw();
    const std::wstring first = Shown();
    error->SetErrorMsg(8);
    EXPECT_EQ(error->GetErrorMsg(), 8u);
    EXPECT_EQ(Shown(), first);
    kit.Step(2);
    EXPECT_NE(Shown(), first);
    EXPECT_EQ(error->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    // Refused: the index and the text stay.
    const std::wstring eight = Shown();
    // 0 and 12 lie just outside the range on either side, and the last value is the largest a
    // uint32_t can hold.
    for (uint32_t bad : {0u, 12u, 0xFFFFFFFFu}) {
        error->SetErrorMsg(bad);
        EXPECT_EQ(error->GetErrorMsg(), 8u) << bad;
        kit.Step(2);
        EXPECT_EQ(Shown(), eight) << bad;
    }
    // One error for each of the three refused values, which also shows that none of the accepted
    // ones logged it.
    EXPECT_EQ(kit.harness.log.Count(FTextDevice::FORMAT_ERROR, L"no message"), 3);
}

// Bit 4 of the mask belongs to the data management button, which has an event of its own.
TEST_F(ErrorBoxTest, MaskFourShowsOnlyTheDataManagementButtonWhoseClickAsksToReturnThere) {
    ShowActive(4, 6);
    EXPECT_FALSE(Visible(error->m_Parts.GetOkPanel()));
    EXPECT_FALSE(Visible(error->m_Parts.GetCancelPanel()));
    FButton* back = error->m_Parts.GetDataManagementButton();
    ASSERT_TRUE(Visible(back));
    FUser* user = kit.User(0);
    // The OK case answers although mask 4 hides that button: ButtonClick called directly goes by
    // the sender, the focus and the state, not by what is visible.
    const struct {
        const char* name;
        FButton* sender;
        uint32_t state;
        std::vector<std::string> events;
    } kCases[] = {
        {"back", back, ZBWiiUIContext::DISPLAY_SHOWN, {"55.ReturnToDataManagerButtonPressed"}},
        {"OK", error->m_Parts.GetOkButton(), ZBWiiUIContext::DISPLAY_SHOWN, {"55.OkButtonPressed"}},
        {"not active", back, ZBWiiUIContext::DISPLAY_INTRO, {}},
        {"no button of the box", nullptr, ZBWiiUIContext::DISPLAY_SHOWN, {}},
    };
    for (const auto& c : kCases) {
        kit.events.clear();
        error->SetState(c.state);
        // For the null sender the focus stays on a real button, so the refusal comes from the
        // sender and not from a missing focus.
        user->SetFocusElement(c.sender ? c.sender : back);
        FUIElement::EventArgs click;
        click.User = user;
        error->ButtonClick(c.sender, &click);
        EXPECT_EQ(kit.events, c.events) << c.name;
    }
    // The last cases may leave another state behind, so the box is made active again before its
    // outro is played.
    error->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
    user->SetFocusElement(nullptr);
    // Its caption is the text of "Intro".
    FText* caption = FText::StaticLoadSafe("Intro", "BackToDataManagementButtonText", -1);
    ASSERT_NE(back->Content, nullptr);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(*static_cast<FText*>(back->Content))),
              std::wstring(static_cast<const wchar_t*>(*caption)));
    caption->Release();
    error->PlayOutro();
    ASSERT_TRUE(kit.StepUntil([&]() { return !error->IsInWindow(); }, 10));
    // The states set by hand in the loop do not appear here, as no step ran between them; the list
    // is still that of a single showing.
    EXPECT_EQ(kit.States(kErrorBox), (std::vector<uint32_t>{0, 1, 5, 2, 4, 0}));
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
}

}  // namespace zbwiiuicontextmessagetest
