// The editor's wind menu with the real editor mode through the screens'
// kit, the pointers scripted: the arrow's angle and the slider for the
// level's wind, drags that snap to the 5-degree steps and store the
// direction (across 0 degrees both ways), the direction lock (another
// player's arrow dimmed, not grabbable and following; free after the
// release; another player's release ignored; freed by the pause menu) and
// the force moving the other players' sliders.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/class.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/slider.h"
#include "engine/ui/spritebrush.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontextmenueditorwind.h"
#include "platform/kpad/kpad.h"
#include "support/game/editorsettingskit.h"
#include "support/game/screendoubles.h"

namespace zbwiiuicontextmenueditorwindtest {

using Wind = ZBWiiUIContextMenuEditorWind;
constexpr float kPi = 3.14159265358979f;

class EditorWindMenuTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(settings.Ready()); }
    ScreenKit& Kit() { return settings.menus.kit; }
    Wind* Menu(int player) { return FtCast<Wind>(Kit().game->GetUIContext(45 + uint32_t(player))); }
    // The pointer at the angle (degrees, clockwise from the right) about
    // the player's direction button, 80 pixels out.
    void PointAt(int player, float degrees) {
        float x = 0.0f, y = 0.0f;
        settings.menus.Centre(Menu(player)->GetDirectionButton(), &x, &y);
        const float a = degrees * kPi / 180.0f;
        Kit().Point(player, x + 80.0f * std::cos(a), y + 80.0f * std::sin(a));
    }
    // The player grabs the arrow (A held over the direction button).
    void Grab(int player) {
        float x = 0.0f, y = 0.0f;
        settings.menus.Centre(Menu(player)->GetDirectionButton(), &x, &y);
        Kit().Point(player, x + 1.0f, y + 1.0f);
        Kit().Step(2);
        Kit().Hold(player, KPAD_BUTTON_A);
        Kit().Step(2);
    }
    void LetGo(int player) {
        Kit().Hold(player, 0);
        Kit().Step(2);
    }
    float Alpha(int player) {
        FBrush* brush = Menu(player)->GetArrowLabel()->BackgroundBrush;
        return brush && brush->IsKindOf(FSpriteBrush::StaticGetClass()) ? static_cast<FSpriteBrush*>(brush)->Color.a
                                                                        : -1.0f;
    }
    EditorSettingsKit settings{2};
};

// The arrow for directions 0, 54 and 63 and the slider for force levels,
// 5 showing at the slider's end.
TEST_F(EditorWindMenuTest, TheMenuShowsTheLevelsWind) {
    const struct {
        uint8_t direction, force;
        float degrees, slider;
    } cases[] = {{0, 0, 360.0f, 0.0f}, {54, 2, 90.0f, 2.0f}, {63, 4, 45.0f, 4.0f}, {9, 5, 315.0f, 4.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.direction));
        settings.info->SetWindRotationStep(c.direction);
        settings.info->SetWindForceLevel(c.force);
        ASSERT_TRUE(settings.menus.Open(45, 0, 1));
        EXPECT_NEAR(Menu(0)->GetDirectionAngle(), c.degrees * kPi / 180.0f, 1e-4f);
        EXPECT_NEAR(Menu(0)->GetStepAngle(), 0.0872665f, 1e-6f);
        EXPECT_EQ(Menu(0)->GetRotationValue(), c.slider);
        Menu(0)->PlayOutro();
        ASSERT_TRUE(Kit().StepUntil([&]() { return !Menu(0)->IsInWindow(); }, 10));
        Kit().Step(2);
        Kit().game->GetUIContext(29)->PlayOutro();
        Kit().Step(3);
        settings.menus.Data(0)->SetUserState(0);
    }
}

// The pointer's angle snaps down to its step; the level's direction is the
// step counted the other way round, and every wind menu shows it.
TEST_F(EditorWindMenuTest, DraggingTheArrowStoresTheSnappedDirection) {
    const struct {
        float degrees;
        uint8_t direction;
        float shown;
    } moves[] = {{47.5f, 63, 45.0f}, {92.5f, 54, 90.0f}, {352.5f, 2, 350.0f}, {2.5f, 0, 360.0f},
                 {357.5f, 1, 355.0f}, {12.5f, 70, 10.0f}};
    settings.info->SetWindRotationStep(0);
    ASSERT_TRUE(settings.menus.Open(45, 0, 0));
    ASSERT_TRUE(settings.menus.Open(46, 1, 2));
    settings.menus.editor->SetLevelModified(0);
    Grab(0);
    ASSERT_EQ(Menu(0)->IsDragging(), 1);
    EXPECT_EQ(settings.menus.editor->GetLevelModified(), 1);
    EXPECT_EQ(settings.menus.editor->GetLockHolder(ZBWiiEditorMode::LOCK_DIRECTION), 0);
    for (const auto& move : moves) {
        SCOPED_TRACE(move.degrees);
        PointAt(0, move.degrees);
        Kit().Step(3);
        EXPECT_EQ(settings.info->GetWindRotationStep(), move.direction);
        EXPECT_NEAR(Menu(0)->GetTargetAngle(), move.shown * kPi / 180.0f, 1e-3f);
        EXPECT_NEAR(Menu(1)->GetDirectionAngle(), move.shown * kPi / 180.0f, 1e-3f);
    }
    LetGo(0);
    EXPECT_EQ(Menu(0)->IsDragging(), 0);
    EXPECT_EQ(settings.menus.editor->GetLockMask(), 0u);
    PointAt(0, 200.0f);
    Kit().Step(3);
    EXPECT_EQ(settings.info->GetWindRotationStep(), 70);
}

// While player 0 turns the arrow, player 1's is dimmed, follows it and
// cannot be grabbed, and his letting go ends nothing; after player 0 lets
// go, player 1 grabs it. The pause menu then ends his drag and frees the lock.
TEST_F(EditorWindMenuTest, TheDirectionLockHoldsTheOtherPlayersArrows) {
    settings.info->SetWindRotationStep(0);
    ASSERT_TRUE(settings.menus.Open(45, 0, 0));
    ASSERT_TRUE(settings.menus.Open(46, 1, 2));
    Grab(0);
    EXPECT_EQ(Menu(1)->IsRotationEnabled(), 0);
    EXPECT_FLOAT_EQ(Alpha(1), 0.3f);
    EXPECT_FLOAT_EQ(Alpha(0), 1.0f);
    Grab(1);
    EXPECT_EQ(Menu(1)->IsDragging(), 0);
    PointAt(0, 137.5f);
    Kit().Step(3);
    EXPECT_NEAR(Menu(1)->GetDirectionAngle(), Menu(0)->GetDirectionAngle(), 1e-5f);
    EXPECT_EQ(settings.info->GetWindRotationStep(), 45);
    LetGo(1);
    EXPECT_EQ(Menu(0)->IsDragging(), 1);
    LetGo(0);
    EXPECT_EQ(Menu(1)->IsRotationEnabled(), 1);
    EXPECT_FLOAT_EQ(Alpha(1), 1.0f);

    Grab(1);
    ASSERT_EQ(Menu(1)->IsDragging(), 1);
    EXPECT_EQ(settings.menus.editor->GetLockHolder(ZBWiiEditorMode::LOCK_DIRECTION), 1);
    EXPECT_EQ(Menu(0)->IsRotationEnabled(), 0);
    Kit().Show(11);
    ASSERT_TRUE(Kit().StepUntil([&]() { return !Menu(1)->IsInWindow() && !Menu(0)->IsInWindow(); }, 10));
    EXPECT_EQ(Menu(1)->IsDragging(), 0);
    EXPECT_EQ(settings.menus.editor->GetLockMask(), 0u);
    EXPECT_EQ(Menu(0)->IsRotationEnabled(), 1);
}

// A drag step of the power slider raises "WindForce": the level keeps the
// level and the other players' sliders show it.
TEST_F(EditorWindMenuTest, TheForceSliderMovesTheOtherPlayersSliders) {
    settings.info->SetWindForceLevel(0);
    ASSERT_TRUE(settings.menus.Open(45, 0, 0));
    ASSERT_TRUE(settings.menus.Open(46, 1, 2));
    settings.menus.editor->SetLevelModified(0);
    FSlider::DragEventArgs drag;
    drag.User = Kit().User(0);
    drag.Value = 3.0f;
    Menu(0)->GetPowerSlider()->Value = 3.0f;
    Menu(0)->EventDragSlider(Menu(0)->GetPowerSlider(), &drag);
    EXPECT_EQ(settings.info->GetWindForceLevel(), 3);
    EXPECT_FLOAT_EQ(settings.info->GetGlobalWindForce(), 7.0f);
    EXPECT_EQ(Menu(1)->GetRotationValue(), 3.0f);
    EXPECT_EQ(settings.menus.editor->GetLevelModified(), 1);
}

}  // namespace zbwiiuicontextmenueditorwindtest
