// A player's parts menu through the screens' kit on the built "UI": its
// loading and tree, the entry into the window and its removal one tick
// after closing, an empty bin's caps, the four places in the title-safe
// area and place 0 under a mode controller, the player's tint, back at the
// first tutorial's parts-menu step, and the icon cells of parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/system/user.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/stackpanel.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/parts/zbwiiinventory.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/ui/zbwiifirsttutorial.h"
#include "game/ui/zbwiiuicontextinventory.h"
#include "platform/kpad/kpad.h"
#include "support/game/partdouble.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextinventorytest {

using Menu = ZBWiiUIContextInventory;

// The first tutorial's controller at a step the test sets.
class TutorialDouble : public ZBWiiModeController, public ZBWiiFirstTutorial {
    FDECLARE_CLASS(TutorialDouble, ZBWiiModeController)

public:
    TutorialDouble() {}
    int32_t GetTutorialStep() const override { return step; }
    int32_t step = 0;
};
FIMPLEMENT_CLASS(TutorialDouble, ZBWiiModeController)

class PartsMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        menu = dynamic_cast<Menu*>(kit.Make(Menu::kFirstScreen));
        ASSERT_NE(menu, nullptr);
        // As in a run: the start-up's screen groups initialise the menus
        // first, and the mode gives them their bin later.
        ASSERT_TRUE(kit.StepUntil([&]() { return kit.game->GetStartUpQueueLength() == 0; }, 300));
        kit.Step(2);
        bin = static_cast<ZBWiiInventory*>(
            FObject::StaticConstructObject(ZBWiiInventory::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
        menu->SetInventory(bin);
        menu->InitPartMenu(0);
        ASSERT_TRUE(kit.StepUntil([&]() { return menu->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(menu->IsBuilt());
        kit.Follow(Menu::kFirstScreen);
    }
    void TearDown() override {
        if (ZBWiiMode* mode = kit.game->GetCurrentMode()) mode->SetModeController(nullptr);
        if (bin) bin->Release();
    }
    void Open(int position) {
        menu->SetMenuPosition(position);
        kit.Show(Menu::kFirstScreen, 0);
        ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
        kit.Step();
    }
    FUIElement* Child(const char* name) { return menu->GetColumn()->FindChild(FName(name)); }

    ScreenKit kit;
    Menu* menu = nullptr;
    ZBWiiInventory* bin = nullptr;
};

TEST_F(PartsMenuTest, TheLoadedTreeIsAColumnOfCapsAndEightSlotsAndAnEmptyBinShowsTheCapsOnly) {
    ASSERT_NE(menu->GetMenuPanel(), nullptr);
    ASSERT_NE(menu->GetColumn(), nullptr);
    EXPECT_EQ(menu->GetColumn()->GetParent(), menu->GetMenuPanel());
    EXPECT_EQ(menu->GetMenuWidth(), menu->GetColumn()->Width.Value);
    EXPECT_EQ(menu->GetMenuHeight(), menu->GetColumn()->Height.Value);
    Open(0);
    EXPECT_EQ(Child("CapTopLabel")->Visibility, FUIElement::VISIBILITY_VISIBLE);
    EXPECT_EQ(Child("CapBottomLabel")->Visibility, FUIElement::VISIBILITY_VISIBLE);
    for (int i = 1; i <= 8; i++) {
        const std::string slot = "Part" + std::to_string(i) + "CanvasPanel";
        EXPECT_EQ(Child(slot.c_str())->Visibility, FUIElement::VISIBILITY_HIDDEN) << slot;
    }
    // The slots share one brush of the slot's cell.
    FCanvasPanel* first = static_cast<FCanvasPanel*>(Child("Part1CanvasPanel"));
    FCanvasPanel* last = static_cast<FCanvasPanel*>(Child("Part8CanvasPanel"));
    ASSERT_NE(first->BackgroundBrush, nullptr);
    EXPECT_EQ(first->BackgroundBrush, last->BackgroundBrush);
    EXPECT_GE(static_cast<FSpriteBrush*>(first->BackgroundBrush)->CellIndex, 0);
}

TEST_F(PartsMenuTest, ShownItEntersTheWindowAndAfterBackItLeavesOneTickAfterClosing) {
    Open(0);
    EXPECT_TRUE(menu->IsInWindow());
    EXPECT_TRUE(menu->HasUser(kit.User(0)));
    kit.Press(0, KPAD_BUTTON_B);
    ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 10));
    // Closed, it is still listed for the tick that removes it.
    EXPECT_TRUE(kit.StepUntil([&]() { return !menu->IsInWindow(); }, 2));
    EXPECT_EQ(menu->GetMenuPosition(), -1);
    EXPECT_EQ(kit.States(Menu::kFirstScreen), (std::vector<uint32_t>{0, 1, 5, 2, 4, 0}));
}

TEST_F(PartsMenuTest, TheFourPlacesLieInTheTitleSafeAreaAndAModeControllerKeepsPlaceZero) {
    FViewport* viewport = kit.game->GetMainViewport();
    const float width = float(viewport->GetOutputWidth()), height = float(viewport->GetOutputHeight());
    const float mx = width * (1.0f - viewport->GetSafeAreaFactorX()) * 0.5f;
    const float my = height * (1.0f - viewport->GetSafeAreaFactorY()) * 0.5f;
    const float w = menu->GetMenuWidth();
    const float expected[4] = {mx, width - mx - w, width - mx - 2.25f * w, mx + 1.25f * w};
    for (int place = 0; place < 4; place++) {
        SCOPED_TRACE(place);
        menu->SetMenuPosition(place);
        menu->UpdateUI();
        const FRect rect = menu->GetCanvasPanel()->GetRect(menu->GetMenuPanel());
        EXPECT_FLOAT_EQ(rect.l, expected[place]);
        EXPECT_FLOAT_EQ(rect.t, my);
        EXPECT_FLOAT_EQ(rect.r - rect.l, w);
    }
    // The 4:3 picture's fractions on 640 wide: 49.92 and 526.08 for a menu of 64.
    EXPECT_EQ(width, 640.0f);
    EXPECT_NEAR(expected[0], 49.92f, 0.01f);
    EXPECT_NEAR(expected[1], 526.08f, 0.01f);
    // Under a mode controller the menu stands at place 0.
    TutorialDouble* controller = new (nullptr, FName::NONE, FName::NONE, 0) TutorialDouble();
    kit.game->GetCurrentMode()->SetModeController(controller);
    controller->Release();
    menu->SetMenuPosition(1);
    menu->UpdateUI();
    EXPECT_EQ(menu->GetMenuPosition(), 0);
    EXPECT_FLOAT_EQ(menu->GetCanvasPanel()->GetRect(menu->GetMenuPanel()).l, expected[0]);
}

TEST_F(PartsMenuTest, ThePlayersColourTintsTheCapsAndTheSlots) {
    ZBWiiUserData* data = static_cast<ZBWiiUserData*>(kit.User(0)->GetUserData());
    data->SetColor(FVector4(0.2f, 0.8f, 0.3f, 1.0f));
    Open(0);
    for (const char* name : {"CapTopLabel", "CapBottomLabel"}) {
        const FSpriteBrush* brush = static_cast<FSpriteBrush*>(static_cast<FLabel*>(Child(name))->BackgroundBrush);
        ASSERT_NE(brush, nullptr) << name;
        EXPECT_FLOAT_EQ(brush->Color.g, 0.8f) << name;
        EXPECT_FLOAT_EQ(brush->Color.r, 0.2f) << name;
    }
    const FSpriteBrush* slot =
        static_cast<FSpriteBrush*>(static_cast<FCanvasPanel*>(Child("Part3CanvasPanel"))->BackgroundBrush);
    EXPECT_FLOAT_EQ(slot->Color.b, 0.3f);
}

TEST_F(PartsMenuTest, BackIsIgnoredAtTheFirstTutorialsPartsMenuStepOnly) {
    TutorialDouble* controller = new (nullptr, FName::NONE, FName::NONE, 0) TutorialDouble();
    kit.game->GetCurrentMode()->SetModeController(controller);
    controller->Release();
    const struct {
        int32_t step;
        bool closes;
    } cases[] = {{ZBWiiFirstTutorial::kPartsMenuStep, false}, {24, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        controller->step = c.step;
        Open(0);
        kit.Press(0, KPAD_BUTTON_B);
        kit.Step(3);
        EXPECT_EQ(menu->GetState() != ZBWiiUIContext::DISPLAY_SHOWN, c.closes);
        if (!c.closes) {
            menu->PlayOutro();
        }
        ASSERT_TRUE(kit.StepUntil([&]() { return !menu->IsInWindow(); }, 10));
    }
}

TEST_F(PartsMenuTest, AnIconCellIsTheFirstIconsNameAndTheNumberOfColourAndType) {
    ZBWiiPartDescription* description = static_cast<ZBWiiPartDescription*>(
        FObject::StaticConstructObject(ZBWiiPartDescription::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    ZBWiiPartDescription::Icon icon;
    icon.IconName = FName("Vase");
    description->PartIcon.PushBack(icon);
    for (int i = 0; i < 4; i++) description->Color.PushBack(ZBWiiPartDescription::UIEntryColor());
    ZBWiiPartDescription* unnamed = static_cast<ZBWiiPartDescription*>(
        FObject::StaticConstructObject(ZBWiiPartDescription::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    const struct {
        const char* what;
        ZBWiiPartDescription* description;
        int32_t type, colour;
        const char* cell;
    } cases[] = {
        {"four colours, type 1, colour 2", description, 1, 2, "Vase6"},
        {"type 0, colour 3", description, 0, 3, "Vase3"},
        {"no icon entry", unnamed, 0, 1, "<unnamed>1"},
        {"no description", nullptr, 1, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiTestPart* part = static_cast<ZBWiiTestPart*>(
            FObject::StaticConstructObject(ZBWiiTestPart::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        part->SetDescription(c.description);
        ZBWiiPart::CustomizeValue type, colour;
        type.Value = c.type;
        colour.Value = c.colour;
        part->Customize(FName("Type"), type);
        part->Customize(FName("Color"), colour);
        char cell[128];
        Menu::StaticIconCellName(part, cell);
        EXPECT_STREQ(cell, c.cell);
        part->Release();
    }
    description->Release();
    unnamed->Release();
}

TEST_F(PartsMenuTest, TheSinglePlayerModeGivesTheMenusTheirBinAndPlacesThemApartForTwoPlayers) {
    ASSERT_TRUE(kit.SignIn(2));
    Menu* second = dynamic_cast<Menu*>(kit.Make(Menu::kFirstScreen + 1));
    ASSERT_NE(second, nullptr);
    ZBWiiSinglePlayerMode* mode = static_cast<ZBWiiSinglePlayerMode*>(FObject::StaticConstructObject(
        ZBWiiSinglePlayerMode::StaticGetClass(), kit.game, FName::NONE, FName::NONE, 0));
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->Init(kit.game, 0), 1);
    // Activating: the menu without a bin gets the mode's and loads; the one
    // with a bin keeps it.
    mode->Activate();
    EXPECT_EQ(second->GetInventory(), mode->GetInventory());
    EXPECT_EQ(menu->GetInventory(), bin);
    ASSERT_TRUE(kit.StepUntil([&]() { return second->IsJobDone() && second->GetColumn(); }, 120));
    // Player 0's menu holds place 0: player 1, pointing on the left, gets
    // the next free place on that side, and opening it puts it there.
    menu->SetMenuPosition(0);
    kit.Point(1, 100.0f, 200.0f);
    kit.Step(2);
    EXPECT_EQ(mode->GetMenuPosition(kit.User(1)), 1);
    mode->UIContextChangedEvent(0, Menu::kFirstScreen + 1, 1);
    EXPECT_EQ(second->GetMenuPosition(), 1);
    EXPECT_EQ(static_cast<ZBWiiUserData*>(kit.User(1)->GetUserData())->GetUserState(), 2);
    // Both held: the left side's next is place 3.
    EXPECT_EQ(mode->GetMenuPosition(kit.User(1)), 3);
    mode->Deactivate();
    EXPECT_EQ(second->GetInventory(), nullptr);
    mode->Exit();
    mode->Release();
}

}  // namespace zbwiiuicontextinventorytest
