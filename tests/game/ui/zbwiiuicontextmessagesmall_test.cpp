// The small speech balloon through the screens' kit on the built storages:
// the text given (the last of two before a tick, null, before the loading
// is done), the layout by the UI camera's aspect, its intro and outro ending
// at the next drawing, and its hiding while a single-player tutorial level
// is paused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/graphics/camera.h"
#include "engine/app/level.h"
#include "engine/system/text.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/textblock.h"
#include "game/app/zbwiimode.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/ui/zbwiiuicontextmessagesmall.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextmessagesmalltest {

// Feeds the small balloon texts, camera aspects and pauses, and checks the outcome in its text
// block, its state and the pixels of a drawn picture. The fixture builds the balloon and waits for
// its loading, and the tests then show it through the kit. A text given is held with a change bit
// until a tick copies it into the block, so the tests look both before and after stepping. Hiding
// under a pause leaves the state alone, which is why that test counts fill pixels instead.
constexpr uint32_t kBalloon = 56;
// The balloon's cream fill ("ProfessorBalloonSmall0").
constexpr uint32_t kFill = 0xFAF6D6;

// A tutorial's controller under its class name; it does nothing.
class ControllerDouble : public ZBWiiModeController {
public:
    void Exit() override {}
    void EventLoadLevelDone(FObject*, void*) override {}
    void EventLevelEnd(FObject*, void*) override {}
};

class SmallBalloonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        balloon = dynamic_cast<ZBWiiUIContextMessageSmall*>(kit.Make(kBalloon));
        ASSERT_NE(balloon, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return balloon->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(balloon->IsBuilt());
        kit.Follow(kBalloon);
    }
    // Looks the block up afresh on each call, since Init() can put another canvas in place; both
    // layouts hold the inner panel under the same name. Returns null if the panel or the block is
    // not found.
    FTextBlock* Text() const {
        FUIElement* panel = balloon->GetCanvasPanel()->FindChild(FName("BalloonSmallCanvasPanel"));
        return static_cast<FTextBlock*>(panel ? panel->FindChild(FName("BalloonSmallTextBlock")) : nullptr);
    }
    std::wstring Shown() const {
        FTextBlock* text = Text();
        return text && text->Text ? std::wstring(static_cast<const wchar_t*>(*text->Text)) : L"<none>";
    }
    // Pixels of the balloon's fill inside its panel's rectangle.
    int FillPixels() {
        // The canvas gives the panel's rectangle, and its edges are cut to whole pixels for the
        // count.
        FUIElement* panel = balloon->GetCanvasPanel()->FindChild(FName("BalloonSmallCanvasPanel"));
        const FRect r = balloon->GetCanvasPanel()->GetRect(panel);
        const ScreenKit::Picture picture = kit.Draw();
        return picture.Count(int(r.l), int(r.t), int(r.r), int(r.b), kFill);
    }

    ScreenKit kit{{"UI/ui.ovs"}};
    ZBWiiUIContextMessageSmall* balloon = nullptr;
};

TEST_F(SmallBalloonTest, TheLastTextGivenIsShownAtTheNextTickAndNullShowsAnEmptyBalloon) {
    kit.Show(kBalloon);
    ASSERT_TRUE(kit.StepUntil([&]() { return balloon->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 4));
    const FTextBlock* text = Text();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->TextFormat, 0x288u);
    EXPECT_FLOAT_EQ(text->TextColor.a, 0.8f);
    EXPECT_NE(text->Font, nullptr);
    balloon->SetMessageText(L"first");
    balloon->SetMessageText(L"second, a longer text that the balloon breaks at its words");
    // Neither text has reached the block before the tick, so the second simply replaces the first.
    EXPECT_EQ(Shown(), L"<none>");
    kit.Step();
    EXPECT_EQ(Shown(), L"second, a longer text that the balloon breaks at its words");
    // A cleared change bit shows the text was taken over and will not be applied again at each
    // tick.
    EXPECT_EQ(balloon->GetChangeFlags(), 0u);
    balloon->SetMessageText(nullptr);
    kit.Step();
    EXPECT_EQ(Shown(), L"");
    // The text survives a closing: reopened, the balloon shows it.
    balloon->SetMessageText(L"kept");
    kit.Step();
    balloon->PlayOutro();
    ASSERT_TRUE(kit.StepUntil([&]() { return balloon->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 4));
    kit.Step(2);
    kit.Show(kBalloon);
    kit.Step(2);
    EXPECT_EQ(Shown(), L"kept");
}

TEST_F(SmallBalloonTest, ATextGivenBeforeTheLoadingEndsIsShownOnceTheBalloonIsBuilt) {
    // The balloon is already built by SetUp(), so the test shows it and then takes its done mark
    // away to bring back the state during loading.
    kit.Show(kBalloon);
    kit.Step(2);
    // The loading not done yet: the text waits with its change bit.
    balloon->SetJobDone(0);
    balloon->SetMessageText(L"early");
    kit.Step(3);
    EXPECT_EQ(Shown(), L"<none>");
    EXPECT_EQ(balloon->GetChangeFlags(), uint32_t(ZBWiiUIContextMessageSmall::CHANGE_TEXT));
    balloon->SetJobDone(1);
    // One tick is enough once the mark is back, because the change bit was kept through the three
    // ticks of waiting.
    kit.Step();
    EXPECT_EQ(Shown(), L"early");
}

TEST_F(SmallBalloonTest, ItOpensAndClosesAtTheNextDrawingAndIsDrawnInTheLatePass) {
    EXPECT_NE(balloon->UIContextFlags & FUIContext::FLAG_OVERLAY, 0u);
    kit.Show(kBalloon);
    kit.Step(2);
    // The threshold of 1000 pixels tells a drawn balloon from stray pixels of the same colour
    // without fixing its exact size.
    EXPECT_GT(FillPixels(), 1000);
    balloon->PlayOutro();
    ASSERT_TRUE(kit.StepUntil([&]() { return balloon->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 4));
    EXPECT_EQ(kit.States(kBalloon), (std::vector<uint32_t>{0, 1, 5, 2, 4, 0}));
}

TEST_F(SmallBalloonTest, TheWideLayoutOnlyAtExactlySixteenNinths) {
    FCamera* camera = kit.game->GetUICamera();
    ASSERT_NE(camera, nullptr);
    const float before = camera->GetAspect();
    // About 1.7777778. The cases also take the nearest float on either side, some 0.0000001 away,
    // so a comparison with even a small tolerance would pick the wide panel and fail.
    const float wide = 16.0f / 9.0f;
    const struct {
        float aspect;
        const char* panel;
    } cases[] = {
        {wide, "ProfessorBalloonSmall169CanvasPanel"},
        {std::nextafter(wide, 2.0f), "ProfessorBalloonSmallCanvasPanel"},
        {std::nextafter(wide, 1.0f), "ProfessorBalloonSmallCanvasPanel"},
        {4.0f / 3.0f, "ProfessorBalloonSmallCanvasPanel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        camera->SetAspect(c.aspect);
        // The aspect is set first, because the layout is chosen as the balloon is loaded again; a
        // new aspect is therefore followed by Init() and another wait.
        balloon->Init(kit.game);
        ASSERT_TRUE(kit.StepUntil([&]() { return balloon->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(balloon->IsBuilt());
        EXPECT_STREQ(static_cast<const char*>(balloon->GetCanvasPanel()->GetName()), c.panel);
        EXPECT_NE(Text(), nullptr);
    }
    camera->SetAspect(before);
}

TEST_F(SmallBalloonTest, APausedSinglePlayerTutorialLevelHidesTheBalloonWithoutClosingIt) {
    kit.game->SetNewMode(ZBWiiGame::MODE_SINGLE_PLAYER, 0);
    // The new mode is read after a tick, and the check for null guards the calls on it below.
    kit.Step();
    ZBWiiMode* mode = kit.game->GetCurrentMode();
    ASSERT_NE(mode, nullptr);
    // The test keeps its own hold on the level and on the controller, and gives both back at the
    // end.
    FLevel* level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
    kit.game->SetLevel(level);
    ControllerDouble* controller = new (nullptr, FName::NONE, FName::NONE, 0) ControllerDouble();
    kit.Show(kBalloon);
    kit.Step(2);
    const int shown = FillPixels();
    EXPECT_GT(shown, 1000);
    // A paused level without a tutorial, and a tutorial level running, show it.
    struct Case {
        bool tutorial;
        bool paused;
        bool drawn;
    };
    // The order matters: the first case pauses, so the second has a paused level to resume, and
    // the third pauses it again with the controller still set. Tutorial and pause must come
    // together to hide the balloon.
    for (const Case& c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false}}) {
        SCOPED_TRACE(std::to_string(c.tutorial) + " " + std::to_string(c.paused));
        mode->SetModeController(c.tutorial ? controller : nullptr);
        if (c.paused) {
            // Resume() is called just on a paused level, and no tick is stepped before the
            // drawing, so the picture must follow the new condition at once.
            level->Pause();
        } else if (level->IsPaused()) {
            level->Resume();
        }
        EXPECT_EQ(FillPixels() > 1000, c.drawn);
        // Checked in the hidden case too: the balloon stays in its shown state and needs no new
        // intro when play goes on.
        EXPECT_EQ(balloon->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    }
    // The mode lets go of the controller before the test releases it, and the game lets go of the
    // level before the test's own hold ends, so neither is left pointing at a released object.
    mode->SetModeController(nullptr);
    controller->Release();
    kit.game->ReleaseLevel();
    level->Release();
}

}  // namespace zbwiiuicontextmessagesmalltest
