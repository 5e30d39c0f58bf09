// The editor's gravity and theme menus with the real editor mode through
// the screens' kit: the faces of each setting and of locked themes, a choice
// shown at once in another player's open menu and marking the level as
// changed, the checked button again changing nothing, settings outside the
// buttons' range, and a theme load (the state button hidden, every theme
// menu refusing choices and back until it ends, then locked themes still
// disabled).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/user.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "engine/ui/radiobutton.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontextmenueditorgravity.h"
#include "game/ui/zbwiiuicontextmenueditorthemes.h"
#include "platform/kpad/kpad.h"
#include "support/game/editorsettingskit.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"

namespace zbwiiuicontextmenueditorgravitytest {

using Gravity = ZBWiiUIContextMenuEditorGravity;
using Themes = ZBWiiUIContextMenuEditorThemes;

// Whether the element's sprite brush draws the cell of its set.
bool Shows(FUIElement* element, const std::string& cell) {
    FBrush* brush = element ? static_cast<FControl*>(element)->BackgroundBrush : nullptr;
    if (!brush || !brush->IsKindOf(FSpriteBrush::StaticGetClass())) return false;
    FSpriteBrush* sprite = static_cast<FSpriteBrush*>(brush);
    return sprite->SpriteSet && sprite->CellIndex >= 0 &&
           sprite->SpriteSet->FindCell(FName(cell.c_str())) == sprite->CellIndex;
}

class EditorSettingsMenuTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(settings.Ready()); }
    ScreenKit& Kit() { return settings.menus.kit; }
    Gravity* GravityMenu(int player) { return FtCast<Gravity>(Kit().game->GetUIContext(37 + uint32_t(player))); }
    Themes* ThemeMenu(int player) { return FtCast<Themes>(Kit().game->GetUIContext(41 + uint32_t(player))); }
    FRadioButton* GravityButton(int player, int i) {
        return static_cast<FRadioButton*>(GravityMenu(player)->GetPlayerPanel()->GetChild(i));
    }
    std::vector<int32_t> Checks(Gravity* menu) {
        std::vector<int32_t> checks;
        for (int i = 0; i < 3; i++) checks.push_back(static_cast<FRadioButton*>(menu->GetPlayerPanel()->GetChild(i))->CheckState);
        return checks;
    }
    std::vector<int32_t> Checks(Themes* menu) {
        std::vector<int32_t> checks;
        for (int i = 0; i < 8; i++) checks.push_back(menu->ThemeButton(i)->CheckState);
        return checks;
    }
    void Close(uint32_t id) {
        ZBWiiUIContext* screen = Kit().game->GetUIContext(id);
        screen->PlayOutro();
        ASSERT_TRUE(Kit().StepUntil([&]() { return !screen->IsInWindow(); }, 10));
        Kit().Step(2);
        // A sub-menu's outro may have opened the player's main menu.
        for (uint32_t main = 29; main < 33; main++) {
            ZBWiiUIContext* menu = Kit().game->GetUIContext(main);
            if (menu->IsInWindow()) menu->PlayOutro();
        }
        Kit().Step(3);
        for (int p = 0; p < 2; p++) settings.menus.Data(p)->SetUserState(0);
    }
    EditorSettingsKit settings{2};
};

// Each gravity setting checks its own button with its checked face and
// shows the other two unchecked; a setting outside 0 to 2 checks none.
TEST_F(EditorSettingsMenuTest, GravityMenuShowsTheLevelsSettingWithItsFaces) {
    const struct {
        uint32_t gravity;
        std::vector<int32_t> checks;
        std::vector<std::string> faces;
    } cases[] = {
        {1, {0, 1, 0}, {"MenuEditorGravityRadioButton1", "MenuEditorGravityRadioButton2", "MenuEditorGravityRadioButton5"}},
        {0, {1, 0, 0}, {"MenuEditorGravityRadioButton0", "MenuEditorGravityRadioButton3", "MenuEditorGravityRadioButton5"}},
        {2, {0, 0, 1}, {"MenuEditorGravityRadioButton1", "MenuEditorGravityRadioButton3", "MenuEditorGravityRadioButton4"}},
        {5, {0, 0, 0}, {"MenuEditorGravityRadioButton1", "MenuEditorGravityRadioButton3", "MenuEditorGravityRadioButton5"}},
    };
    Gravity* menu = GravityMenu(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gravity);
        settings.info->SetGravity(c.gravity);
        ASSERT_TRUE(settings.menus.Open(37, 0, 1));
        Kit().Draw();
        EXPECT_EQ(Checks(menu), c.checks);
        for (int i = 0; i < 3; i++) EXPECT_TRUE(Shows(GravityButton(0, i), c.faces[i])) << i;
        Close(37);
    }
}

// Player 0 chooses low gravity while player 1's gravity menu stands: both
// show it, and the level counts as changed; the same button again changes
// nothing; from a setting of 5 the first click sets a valid one.
TEST_F(EditorSettingsMenuTest, AGravityChoiceShowsInTheOtherPlayersMenuAndMarksTheLevel) {
    settings.info->SetGravity(0);
    ASSERT_TRUE(settings.menus.Open(37, 0, 0));
    ASSERT_TRUE(settings.menus.Open(38, 1, 2));
    settings.menus.editor->SetLevelModified(0);
    settings.menus.Click(0, GravityButton(0, 1));
    EXPECT_EQ(settings.info->GetGravity(), 1u);
    EXPECT_EQ(Checks(GravityMenu(1)), (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(Checks(GravityMenu(0)), (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(settings.menus.editor->GetLevelModified(), 1);

    settings.menus.editor->SetLevelModified(0);
    settings.menus.Click(0, GravityButton(0, 1));
    EXPECT_EQ(settings.info->GetGravity(), 1u);
    EXPECT_EQ(settings.menus.editor->GetLevelModified(), 0);

    settings.info->SetGravity(5);
    settings.menus.Click(1, GravityButton(1, 2));
    EXPECT_EQ(settings.info->GetGravity(), 2u);
    EXPECT_EQ(Checks(GravityMenu(0)), (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(settings.menus.editor->GetLevelModified(), 1);

    // Back returns to the player's main menu.
    Kit().Press(0, KPAD_BUTTON_B);
    ASSERT_TRUE(Kit().StepUntil([&]() { return !GravityMenu(0)->IsInWindow(); }, 10));
    Kit().Step();
    EXPECT_TRUE(Kit().game->GetUIContext(29)->IsInWindow());
}

// Theme 3 with Ice and Space locked: the fourth button checked with face
// 6, the locked ones on the lock face, disabled and without a tool tip.
TEST_F(EditorSettingsMenuTest, ThemeMenuShowsTheLevelsThemeAndTheProfilesLocks) {
    auto& locked = Kit().game->GetActiveProfile()->EditData().LockedThemes;
    locked.clear();
    for (const char* name : {"ZBWiiIce", "ZBWiiSpace", "ZBWiiNoSuchTheme"}) {
        ZBWiiProfile::LockedTheme entry;
        entry.Class = FClass::StaticFindClass(name);
        entry.Name = FName(name);
        locked.push_back(entry);
    }
    settings.info->SetTheme(3);
    ASSERT_TRUE(settings.menus.Open(41, 0, 1));
    Kit().Draw();
    Themes* menu = ThemeMenu(0);
    EXPECT_EQ(Checks(menu), (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0, 0}));
    const char* faces[8] = {"1", "3", "5", "6", "9", "16", "16", "15"};
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Shows(menu->ThemeButton(i), std::string("MenuEditorThemesRadioButton") + faces[i]));
        EXPECT_EQ(menu->ThemeButton(i)->HasState(FUIElement::STATE_ENABLED), i != 5 && i != 6);
    }
    float x = 0.0f, y = 0.0f;
    settings.menus.Centre(menu->ThemeButton(5), &x, &y);
    Kit().Point(0, x, y);
    Kit().Step(2);
    EXPECT_EQ(settings.menus.tips->shown[0], 0);
    settings.menus.Click(0, menu->ThemeButton(6));
    EXPECT_EQ(settings.info->GetTheme(), 3u);
    EXPECT_EQ(menu->GetThemeLoading(), 0u);
    // A theme number beyond the eight (from a level file) checks none.
    settings.info->SetTheme(9);
    menu->UpdateUI();
    EXPECT_EQ(Checks(menu), (std::vector<int32_t>(8, 0)));
}

// Player 0 chooses the construction room (a theme whose load takes steps)
// while player 1's theme menu stands: the state button is hidden, the load
// starts, player 1 sees the choice at once and keeps his buttons but no
// menu takes a choice or back until the load has ended; then both show it
// and locked themes stay disabled. A theme whose load has nothing to wait
// for ends within the click and leaves the menu usable.
TEST_F(EditorSettingsMenuTest, AThemeChoiceLoadsTheThemeWhileEveryThemeMenuWaits) {
    auto& locked = Kit().game->GetActiveProfile()->EditData().LockedThemes;
    locked.clear();
    ZBWiiProfile::LockedTheme ice;
    ice.Name = FName("ZBWiiIce");
    locked.push_back(ice);
    settings.info->SetTheme(2);
    ASSERT_TRUE(settings.menus.Open(41, 0, 0));
    ASSERT_TRUE(settings.menus.Open(42, 1, 2));
    ZBWiiUIContext* simState = Kit().game->GetUIContext(61);
    settings.menus.editor->SetLevelModified(0);
    // A click as the window hands it on (the radio group has checked the button).
    auto click = [&](int player, int theme) {
        FUIElement::EventArgs args;
        args.User = Kit().User(player);
        FRadioButton* button = ThemeMenu(player)->ThemeButton(theme);
        Kit().User(player)->SetHoverElement(button);
        for (int i = 0; i < 8; i++) ThemeMenu(player)->ThemeButton(i)->CheckState = i == theme ? 1 : 0;
        ThemeMenu(player)->ButtonClick(button, &args);
    };
    const std::vector<int32_t> room = {0, 0, 0, 0, 0, 0, 0, 1};

    // The load's job waits until it is let through; its completions come
    // in order: the game's, the mode's, then the four theme menus'.
    FRecordingObjectLoader* loader = Kit().harness.InstallRecordingLoader();
    loader->defer = true;
    click(0, 7);
    ASSERT_EQ(loader->deferred.size(), 1u);
    using H = FObject::HANDLER;
    const H themes = static_cast<H>(&Themes::EventLoadThemeDone);
    // (The theme's own loading may call first.)
    const std::vector<H>& calls = loader->jobs.back().calls;
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(std::vector<H>(calls.end() - 6, calls.end()),
              (std::vector<H>{static_cast<H>(&ZBWiiGame::EventLoadThemeDone),
                              static_cast<H>(&ZBWiiPlayMode::EventLoadThemeDone), themes, themes, themes, themes}));
    EXPECT_EQ(Kit().game->GetThemeLoaded(), 0);
    if (simState) {
        EXPECT_FALSE(simState->IsInWindow());
    }
    EXPECT_EQ(settings.info->GetTheme(), 7u);
    EXPECT_EQ(settings.menus.editor->GetLevelModified(), 1);
    EXPECT_EQ(ThemeMenu(0)->GetThemeLoading(), 1u);
    EXPECT_EQ(ThemeMenu(0)->GetClickedButton(), 7);
    EXPECT_EQ(Checks(ThemeMenu(1)), room);
    for (int i = 0; i < 8; i++) EXPECT_FALSE(ThemeMenu(0)->ThemeButton(i)->HasState(FUIElement::STATE_ENABLED)) << i;
    EXPECT_TRUE(ThemeMenu(1)->ThemeButton(0)->HasState(FUIElement::STATE_ENABLED));
    // Player 1's choice during the load is refused and his check goes back.
    click(1, 4);
    EXPECT_EQ(settings.info->GetTheme(), 7u);
    EXPECT_EQ(Checks(ThemeMenu(1)), room);
    // Back waits in both menus.
    for (int p = 0; p < 2; p++) {
        FInputMap::EventArgs back{};
        back.User = Kit().User(p);
        ThemeMenu(p)->EventBack(nullptr, &back);
        EXPECT_EQ(ThemeMenu(p)->GetState(), ZBWiiUIContext::DISPLAY_SHOWN) << p;
    }
    EXPECT_GE(loader->RunDeferred(), 1);
    loader->defer = false;
    EXPECT_EQ(Kit().game->GetThemeLoaded(), 1);
    Kit().Step();
    EXPECT_EQ(ThemeMenu(0)->GetThemeLoading(), 0u);
    for (int p = 0; p < 2; p++) EXPECT_EQ(Checks(ThemeMenu(p)), room) << p;
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(ThemeMenu(0)->ThemeButton(i)->HasState(FUIElement::STATE_ENABLED), i != 5) << i;
    }
    if (simState) {
        EXPECT_TRUE(simState->IsInWindow());
    }

    // The lava's load (no class to make) ends within player 1's click.
    click(1, 3);
    EXPECT_EQ(Kit().game->GetThemeLoaded(), 1);
    EXPECT_EQ(settings.info->GetTheme(), 3u);
    EXPECT_EQ(ThemeMenu(1)->GetThemeLoading(), 0u);
    EXPECT_TRUE(ThemeMenu(1)->ThemeButton(0)->HasState(FUIElement::STATE_ENABLED));
    for (int p = 0; p < 2; p++) EXPECT_EQ(Checks(ThemeMenu(p)), (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0, 0})) << p;
    // Now back returns to the main menu.
    Kit().Press(1, KPAD_BUTTON_B);
    ASSERT_TRUE(Kit().StepUntil([&]() { return !ThemeMenu(1)->IsInWindow(); }, 10));
}

// Profile 0 given 1000 points (a solved level's score) opens the editor's
// gravity and wind keys (their general locks need 500 and 1000), saved and
// read back from the save folder. With ZBWII_SETTINGS_SAVE naming a save
// folder that zbwii made with --profile 0, that folder's profiles are the
// ones changed and written back: the settings' user test starts from it.
TEST(EditorSettingsSaveTest, AThousandPointsOpenTheGravityAndWindKeysInTheSaveFolder) {
    namespace fs = std::filesystem;
    ScreenKit kit{{"UI/ui.ovs", "UI/uieditor.ovs"}};
    const char* folder = std::getenv("ZBWII_SETTINGS_SAVE");
    const fs::path ours = kit.harness.roots.Save() / "title";
    if (folder) {
        ASSERT_TRUE(fs::exists(fs::path(folder) / "title")) << folder;
        fs::copy(fs::path(folder) / "title", ours, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    auto settle = [&]() {
        return kit.StepUntil([&]() {
            for (int i = 0; i < kit.game->GetProfileCount(); i++) {
                if (kit.game->GetProfile(i)->IsSavePending()) return false;
            }
            return true;
        }, 600);
    };
    auto locks = [](const ZBWiiProfile* profile) {
        std::vector<int32_t> held;
        for (const ZBWiiProfile::LockGeneral& lock : profile->GetData().LockedFeatures) {
            if (lock.Feature == 1 || lock.Feature == 2) held.push_back(lock.Feature);
        }
        return held;
    };
    kit.game->InitProfiles();
    ASSERT_TRUE(settle());
    ZBWiiProfile* profile = kit.game->GetProfile(0);
    ASSERT_NE(profile, nullptr);
    if (!profile->HasMii()) {
        const uint8_t icon[8] = {0, 0, 0, 0, 0, 0, 0, 1};
        profile->SetMiiID(icon);
    }
    EXPECT_EQ(locks(profile), (std::vector<int32_t>{1, 2}));
    {
        FLocked locked(profile->GetMutex());
        ZBWiiProfile::LevelProgress* level = profile->GetLevelProgress(0, 0, 0);
        ASSERT_NE(level, nullptr);
        level->Score = 1000;
    }
    profile->CheckUnlock();
    profile->Save(nullptr, nullptr);
    ASSERT_TRUE(settle());
    kit.game->InitProfiles();
    ASSERT_TRUE(settle());
    EXPECT_GE(kit.game->GetProfile(0)->GetTotalScore(), 1000);
    EXPECT_TRUE(locks(kit.game->GetProfile(0)).empty());
    if (folder) fs::copy(ours, fs::path(folder) / "title", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace zbwiiuicontextmenueditorgravitytest
