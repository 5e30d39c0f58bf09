// The editor's main menu and what every editor menu shares, with the real
// editor mode through the screens' kit: the corners in the title-safe area
// at 4:3 and 16:9, a menu without a corner, the player's tint, closing on a
// lost controller and under the pause menu, the gravity and wind locks and
// their refresh, the five successors in the same corner, a click beside the
// panel and back.
#include <gtest/gtest.h>

#include <vector>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiieditormode.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontextmenueditor.h"
#include "game/ui/zbwiiuicontextmenueditorparts.h"
#include "platform/kpad/kpad.h"
#include "platform/sc/sc.h"
#include "support/game/editormenukit.h"
#include "support/game/screendoubles.h"

namespace zbwiiuicontextmenueditortest {

using Base = ZBWiiUIContextMenuEditorBase;
using Menu = ZBWiiUIContextMenuEditor;

// The corner rectangles of a 160 x 190 panel on a 480-line picture.
TEST(EditorMenuCornerTest, ThePanelStandsInTheCornerOfTheTitleSafeArea) {
    const struct {
        int32_t corner;
        float width, safeX, safeY;
        FRect expected;
    } cases[] = {
        {1, 853.0f, 0.87f, 0.87f, FRect(637.555f, 31.2f, 797.555f, 221.2f)},
        {3, 640.0f, 0.844f, 0.84f, FRect(49.92f, 251.6f, 209.92f, 441.6f)},
        {0, 640.0f, 0.844f, 0.84f, FRect(49.92f, 38.4f, 209.92f, 228.4f)},
        {2, 640.0f, 0.844f, 0.84f, FRect(430.08f, 251.6f, 590.08f, 441.6f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corner);
        const FRect r = Base::StaticCornerRect(c.corner, c.width, 480.0f, c.safeX, c.safeY, 160.0f, 190.0f);
        EXPECT_NEAR(r.l, c.expected.l, 0.01f);
        EXPECT_NEAR(r.t, c.expected.t, 0.01f);
        EXPECT_NEAR(r.r, c.expected.r, 0.01f);
        EXPECT_NEAR(r.b, c.expected.b, 0.01f);
    }
}

class EditorMainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(menus.Ready());
        for (uint32_t id : {29u, 30u, 33u, 34u, 49u}) menus.kit.Follow(id);
    }
    Menu* MainMenu(int player) { return dynamic_cast<Menu*>(menus.kit.game->GetUIContext(29 + uint32_t(player))); }
    FButton* Button(int player, int i) { return static_cast<FButton*>(MainMenu(player)->GetPlayerPanel()->GetChild(i)); }
    uint32_t StateOf(uint32_t id) { return menus.kit.game->GetUIContext(id)->GetState(); }
    // Whether the element's sprite brush draws the cell of its set.
    static bool Shows(FUIElement* element, const char* cell) {
        FBrush* brush = static_cast<FControl*>(element)->BackgroundBrush;
        if (!brush || !brush->IsKindOf(FSpriteBrush::StaticGetClass())) return false;
        FSpriteBrush* sprite = static_cast<FSpriteBrush*>(brush);
        return sprite->SpriteSet && sprite->CellIndex >= 0 && sprite->SpriteSet->FindCell(FName(cell)) == sprite->CellIndex;
    }
    void SetLocks(std::vector<int32_t> features) {
        auto& locks = menus.kit.game->GetActiveProfile()->EditData().LockedFeatures;
        locks.clear();
        for (int32_t feature : features) locks.push_back({feature, 100});
    }
    EditorMenuKit menus{2};
};

// Every corner on the landed viewport (456 lines) at 4:3 and 16:9; a menu
// without a corner keeps its last place; the panel takes its player's colour.
TEST_F(EditorMainMenuTest, TheMenuStandsInItsCornerAtBothAspectsInThePlayersColour) {
    Menu* menu = MainMenu(1);
    ASSERT_TRUE(menus.Open(30, 1, 0));
    FViewport* viewport = menus.kit.game->GetMainViewport();
    const struct {
        uint32_t aspect;
        float width;
    } aspects[] = {{SC_ASPECT_RATIO_4x3, 640.0f}, {SC_ASPECT_RATIO_16x9, 853.0f}};
    for (const auto& aspect : aspects) {
        SCOPED_TRACE(aspect.width);
        SCSetAspectRatio(aspect.aspect);
        ASSERT_EQ(float(viewport->GetOutputWidth()), aspect.width);
        ASSERT_EQ(viewport->GetOutputHeight(), 456u);
        const float w = aspect.width, h = 456.0f;
        // The margins from the viewport's own safe-area factors.
        const float mx = (w - w * viewport->GetSafeAreaFactorX()) * 0.5f;
        const float my = (h - h * viewport->GetSafeAreaFactorY()) * 0.5f;
        if (aspect.width == 640.0f) {
            EXPECT_NEAR(mx, 49.92f, 0.01f);
            EXPECT_NEAR(my, 36.48f, 0.01f);
        }
        const FRect expected[4] = {FRect(mx, my, mx + 160.0f, my + 190.0f),
                                   FRect(w - mx - 160.0f, my, w - mx, my + 190.0f),
                                   FRect(w - mx - 160.0f, h - my - 190.0f, w - mx, h - my),
                                   FRect(mx, h - my - 190.0f, mx + 160.0f, h - my)};
        for (int corner = 0; corner < 4; corner++) {
            SCOPED_TRACE(corner);
            menu->SetMenuPosition(corner);
            menu->UpdateUI();
            const FRect r = menu->GetCanvasPanel()->GetRect(menu->GetPlayerPanel());
            EXPECT_NEAR(r.l, expected[corner].l, 0.01f);
            EXPECT_NEAR(r.t, expected[corner].t, 0.01f);
            EXPECT_NEAR(r.r, expected[corner].r, 0.01f);
            EXPECT_NEAR(r.b, expected[corner].b, 0.01f);
        }
        // No corner: the panel stays where it was.
        menu->SetMenuPosition(-1);
        menu->UpdateUI();
        const FRect r = menu->GetCanvasPanel()->GetRect(menu->GetPlayerPanel());
        EXPECT_NEAR(r.l, expected[3].l, 0.01f);
        EXPECT_NEAR(r.t, expected[3].t, 0.01f);
    }
    SCSetAspectRatio(SC_ASPECT_RATIO_4x3);
    // One user, the second player's, whose colour tints the panel.
    EXPECT_EQ(menu->Users.GetCount(), 1);
    EXPECT_TRUE(menu->HasUser(menus.kit.User(1)));
    menu->AddUser(menus.kit.User(0));
    EXPECT_FALSE(menu->HasUser(menus.kit.User(0)));
    FSpriteBrush* brush = static_cast<FSpriteBrush*>(menu->GetPlayerPanel()->BackgroundBrush);
    ASSERT_NE(brush, nullptr);
    ASSERT_TRUE(brush->IsKindOf(FSpriteBrush::StaticGetClass()));
    const FVector4& colour = menus.Data(1)->GetColor();
    EXPECT_EQ(brush->Color.r, colour.x);
    EXPECT_EQ(brush->Color.g, colour.y);
    EXPECT_EQ(brush->Color.b, colour.z);
    const FVector4& other = menus.Data(0)->GetColor();
    EXPECT_FALSE(colour.x == other.x && colour.y == other.y && colour.z == other.z);
    EXPECT_EQ(brush->ColorOp, Base::kBrushMode);

    // A user without the game's player record is added untinted, and that is logged.
    Menu* third = MainMenu(2);
    FUser* user = menus.kit.User(1);
    FObject* data = user->GetUserData();
    FHold hold(data);
    user->SetUserData(nullptr);
    const int before = menus.kit.harness.log.Count(FTextDevice::FORMAT_WARNING, L"has no player record");
    third->AddUser(user);
    user->SetUserData(data);
    EXPECT_TRUE(third->HasUser(user));
    EXPECT_EQ(menus.kit.harness.log.Count(FTextDevice::FORMAT_WARNING, L"has no player record"), before + 1);
    const FColorVec4& white = static_cast<FSpriteBrush*>(third->GetPlayerPanel()->BackgroundBrush)->Color;
    EXPECT_EQ(white.r, 1.0f);
    EXPECT_EQ(white.b, 1.0f);
    third->RemoveUser(user);
}

// A lost controller closes the menu and opens nothing, even after a button
// asked for a sub-menu; the pause menu closes two players' menus.
TEST_F(EditorMainMenuTest, ALostControllerAndThePauseMenuCloseTheMenusWithoutSuccessor) {
    ASSERT_TRUE(menus.Open(29, 0, 0));
    menus.Click(0, Button(0, 4), 0);
    ASSERT_TRUE(menus.kit.StepUntil([&]() { return StateOf(29) == ZBWiiUIContext::DISPLAY_OUTRO ||
                                                   StateOf(29) == ZBWiiUIContext::DISPLAY_OUTRO_DONE; }, 10));
    ASSERT_EQ(MainMenu(0)->GetNextUIContext(), Base::MENU_CLEAR);
    FUserManager::StateChange lost{};
    lost.OldState = 3;
    lost.NewState = 1;
    lost.Channel = 0;
    lost.User = menus.kit.User(0);
    menus.editor->UserStateChanged(nullptr, &lost);
    menus.kit.Step(4);
    EXPECT_EQ(StateOf(29), ZBWiiUIContext::DISPLAY_HIDDEN);
    EXPECT_FALSE(MainMenu(0)->IsInWindow());
    for (uint32_t state : menus.kit.States(49)) EXPECT_EQ(state, ZBWiiUIContext::DISPLAY_HIDDEN);
    EXPECT_FALSE(menus.kit.game->GetUIContext(49)->IsInWindow());

    menus.Data(0)->SetUserState(0);
    ASSERT_TRUE(menus.Open(29, 0, 0));
    ASSERT_TRUE(menus.Open(34, 1, 1));
    menus.kit.Show(11);
    ASSERT_TRUE(menus.kit.StepUntil([&]() { return !MainMenu(0)->IsInWindow() &&
                                                   !menus.kit.game->GetUIContext(34)->IsInWindow(); }, 10));
    EXPECT_EQ(StateOf(29), ZBWiiUIContext::DISPLAY_HIDDEN);
    EXPECT_EQ(StateOf(34), ZBWiiUIContext::DISPLAY_HIDDEN);
    // The picker went without opening the main menu.
    EXPECT_EQ(StateOf(30), ZBWiiUIContext::DISPLAY_HIDDEN);
}

// While the profile holds the general locks 1 and 2 the gravity and wind
// buttons show their locked faces, are disabled and raise no tool tip; the
// mode's refresh after the score reached them unlocks both at once.
TEST_F(EditorMainMenuTest, GravityAndWindStayLockedUntilTheModesRefresh) {
    SetLocks({1, 2});
    ASSERT_TRUE(menus.Open(29, 0, 0));
    Menu* menu = MainMenu(0);
    FUIElement* gravity = menu->GetPlayerPanel()->FindChild(FName("MenuEditorGravityButton"));
    FUIElement* wind = menu->GetPlayerPanel()->FindChild(FName("MenuEditorWindButton"));
    ASSERT_EQ(gravity, Button(0, 2));
    ASSERT_EQ(wind, Button(0, 3));
    EXPECT_TRUE(Shows(gravity, "MenuEditorGravityButton1"));
    EXPECT_TRUE(Shows(wind, "MenuEditorWindButton1"));
    EXPECT_FALSE(gravity->HasState(FUIElement::STATE_ENABLED));
    EXPECT_FALSE(wind->HasState(FUIElement::STATE_ENABLED));
    EXPECT_TRUE(Shows(Button(0, 0), "MenuEditorPartsButton0"));
    EXPECT_TRUE(Button(0, 0)->HasState(FUIElement::STATE_ENABLED));
    float x = 0.0f, y = 0.0f;
    menus.Centre(gravity, &x, &y);
    menus.kit.Point(0, x, y);
    menus.kit.Step(3);
    EXPECT_EQ(menus.tips->shown[0], 0);
    menus.Centre(Button(0, 0), &x, &y);
    menus.kit.Point(0, x, y);
    menus.kit.Step(3);
    EXPECT_EQ(menus.tips->shown[0], 1);
    EXPECT_EQ(menus.tips->texts[0], Button(0, 0)->ToolTipText);
    EXPECT_NE(menus.tips->texts[0], nullptr);

    // Only the gravity lock holds: the wind opens; then neither.
    SetLocks({1});
    menus.editor->EventProfileTotalScoreChanged(nullptr, nullptr);
    EXPECT_TRUE(Shows(gravity, "MenuEditorGravityButton1"));
    EXPECT_TRUE(Shows(wind, "MenuEditorWindButton0"));
    EXPECT_TRUE(wind->HasState(FUIElement::STATE_ENABLED));
    SetLocks({});
    menus.editor->EventProfileTotalScoreChanged(nullptr, nullptr);
    EXPECT_TRUE(Shows(gravity, "MenuEditorGravityButton0"));
    EXPECT_TRUE(gravity->HasState(FUIElement::STATE_ENABLED));

    // Without an active profile the keys stay as they are, and that is logged.
    SetLocks({1, 2});
    menu->UpdateUI();
    menus.kit.game->SetActiveProfile(-1);
    const int before = menus.kit.harness.log.Count(FTextDevice::FORMAT_WARNING, L"no active profile");
    menu->UpdateUI();
    EXPECT_TRUE(Shows(gravity, "MenuEditorGravityButton1"));
    EXPECT_FALSE(wind->HasState(FUIElement::STATE_ENABLED));
    EXPECT_EQ(menus.kit.harness.log.Count(FTextDevice::FORMAT_WARNING, L"no active profile"), before + 2);
}

// Each button closes the menu and, a frame later, the player's menu of its
// kind opens in the same corner with the mode's interaction state.
TEST_F(EditorMainMenuTest, EachButtonOpensItsMenuAFrameLaterInTheSameCorner) {
    SetLocks({});
    const struct {
        int button;
        uint32_t opens;
        int32_t userState;
    } cases[] = {{0, 33, 2}, {1, 41, 4}, {2, 37, 3}, {3, 45, 5}, {4, 49, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opens);
        menus.Data(0)->SetUserState(0);
        ASSERT_TRUE(menus.Open(29, 0, 2));
        menus.Click(0, Button(0, c.button), 0);
        ASSERT_TRUE(menus.kit.StepUntil([&]() { return StateOf(29) == ZBWiiUIContext::DISPLAY_HIDDEN; }, 10));
        EXPECT_EQ(menus.Data(0)->GetUserState(), c.userState);
        if (ZBWiiUIContext* next = menus.kit.game->GetUIContext(c.opens)) {
            EXPECT_TRUE(next->IsInWindow());
            EXPECT_EQ(dynamic_cast<ZBWiiEditorMenu*>(next)->GetMenuPosition(), 2);
            ASSERT_TRUE(menus.kit.StepUntil([&]() { return next->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
            next->PlayOutro();
            ASSERT_TRUE(menus.kit.StepUntil([&]() { return !next->IsInWindow(); }, 10));
        }
    }
}

// A click whose player's focus is on nothing (beside the panel) closes the
// menu and leaves the player idle; one on the panel's background does
// nothing; back closes the menu and opens nothing.
TEST_F(EditorMainMenuTest, AClickBesideThePanelAndBackCloseTheMenu) {
    Menu* menu = MainMenu(0);
    const struct {
        const char* what;
        bool background;
        bool closes;
        int32_t state;
    } clicks[] = {{"the panel's background", true, false, 1}, {"beside the panel", false, true, 0}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(menus.Open(29, 0, 0));
        ASSERT_EQ(menus.Data(0)->GetUserState(), 1);
        menus.kit.User(0)->SetFocusElement(c.background ? static_cast<FUIElement*>(menu->GetPlayerPanel()) : nullptr);
        FUIElement::EventArgs click;
        click.Source = Button(0, 0);
        click.User = menus.kit.User(0);
        menu->ButtonClick(Button(0, 0), &click);
        EXPECT_EQ(menu->GetState() != ZBWiiUIContext::DISPLAY_SHOWN, c.closes);
        EXPECT_EQ(menus.Data(0)->GetUserState(), c.state);
        if (!c.closes) menu->PlayOutro();
        ASSERT_TRUE(menus.kit.StepUntil([&]() { return !menu->IsInWindow(); }, 10));
        EXPECT_EQ(menu->GetNextUIContext(), 0u);
        menus.Data(0)->SetUserState(0);
    }
    // Another player's click counts for nothing.
    ASSERT_TRUE(menus.Open(29, 0, 0));
    menus.kit.User(1)->SetFocusElement(nullptr);
    FUIElement::EventArgs other;
    other.User = menus.kit.User(1);
    menu->ButtonClick(Button(0, 0), &other);
    EXPECT_EQ(menu->GetState(), ZBWiiUIContext::DISPLAY_SHOWN);

    menus.kit.Press(0, KPAD_BUTTON_B);
    ASSERT_TRUE(menus.kit.StepUntil([&]() { return StateOf(29) == ZBWiiUIContext::DISPLAY_HIDDEN; }, 10));
    menus.kit.Step(3);
    for (uint32_t id : {33u, 49u}) EXPECT_FALSE(menus.kit.game->GetUIContext(id)->IsInWindow()) << id;
}

}  // namespace zbwiiuicontextmenueditortest
