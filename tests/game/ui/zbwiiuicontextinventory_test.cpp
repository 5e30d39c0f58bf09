// A player's parts menu through the screens' kit on the built "UI": its
// loading and tree, the entry into the window and its removal one tick
// after closing, the four places in the title-safe area at 640 and 853 wide
// and place 0 under a mode controller, the player's tint, back at the first
// tutorial's parts-menu step, the icon cells of parts, bins of 0 to 10 parts,
// the icons of placed parts and parts without a description, the clicks, the
// single-player mode's bin, places and switch-in, and two players' menus
// drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/stackpanel.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/parts/zbwiiboxingglove.h"
#include "game/parts/zbwiiform.h"
#include "game/parts/zbwiiinventory.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/ui/zbwiifirsttutorial.h"
#include "game/ui/zbwiiuicontextinventory.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/kpad/kpad.h"
#include "platform/sc/sc.h"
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

// The description a part of the game's own classes holds (its resource job
// sets it in a run): never made, it only names the member.
class DescriptionAccess : public ZBWiiPart {
public:
    static FObject* ZBWiiPart::*Member() { return &DescriptionAccess::m_pDescription; }
};
FObject* ZBWiiPart::*DescriptionOf() { return DescriptionAccess::Member(); }

// A description of four colours whose first icon is "Vase".
ZBWiiPartDescription* VaseDescription() {
    ZBWiiPartDescription* description = static_cast<ZBWiiPartDescription*>(FObject::StaticConstructObject(
        ZBWiiPartDescription::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    ZBWiiPartDescription::Icon icon;
    icon.IconName = FName("Vase");
    description->PartIcon.PushBack(icon);
    for (int i = 0; i < 4; i++) description->Color.PushBack(ZBWiiPartDescription::UIEntryColor());
    return description;
}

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
        if (ZBWiiUserData* data = kit.User(0) ? Player() : nullptr) data->SetPartCurrent(nullptr, -1);
        if (bin) bin->Deactivate();
        menu->ExitPartMenu(0);
        if (bin) bin->Release();
        if (level) {
            level->Empty();
            level->Release();
        }
        // The doubles' classes go with the game's classes they derive from.
        ZBWiiTestPart::StaticUnregisterClass();
        TutorialDouble::StaticUnregisterClass();
    }
    void Open(int position) {
        menu->SetMenuPosition(position);
        kit.Show(Menu::kFirstScreen, 0);
        ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
        kit.Step();
    }
    FUIElement* Child(const char* name) { return menu->GetColumn()->FindChild(FName(name)); }
    FCanvasPanel* Slot(int slot) {
        const std::string name = "Part" + std::to_string(slot + 1) + "CanvasPanel";
        return static_cast<FCanvasPanel*>(Child(name.c_str()));
    }
    FButton* Button(int slot) { return static_cast<FButton*>(Slot(slot)->GetChild(0)); }
    // The bin of count parts of the level (placed: those shown in it), each
    // with the description when there is one; the bin's icons loaded.
    std::vector<ZBWiiTestPart*> Fill(int count, uint32_t placed = 0, ZBWiiPartDescription* description = nullptr) {
        bin->Deactivate();
        if (level) {
            level->Empty();
            level->Release();
        }
        level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
        std::vector<ZBWiiTestPart*> parts;
        for (int i = 0; i < count; i++) {
            ZBWiiTestPart* part = static_cast<ZBWiiTestPart*>(level->SpawnEntity(
                ZBWiiTestPart::StaticGetClass(), FName::NONE, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1));
            part->RaisePartFlags(ZBWiiPart::PART_LOOSE);
            part->SetDescription(description);
            part->Show((placed >> i) & 1);
            parts.push_back(part);
        }
        bin->Deactivate();
        bin->Activate(level);
        if (!bin->IsInitComplete()) {
            bin->Init();
            EXPECT_TRUE(kit.StepUntil([&]() { return bin->IsInitComplete() != 0; }, 120));
        }
        return parts;
    }
    // A press of A with remote 0 pointing at the middle of the rectangle.
    void ClickAt(const FRect& rect) {
        kit.Point(0, 0.5f * (rect.l + rect.r), 0.5f * (rect.t + rect.b));
        kit.Step(3);
        kit.Press(0, KPAD_BUTTON_A);
        kit.Step(2);
    }
    ZBWiiUserData* Player() { return static_cast<ZBWiiUserData*>(kit.User(0)->GetUserData()); }

    ScreenKit kit;
    Menu* menu = nullptr;
    ZBWiiInventory* bin = nullptr;
    FLevel* level = nullptr;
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

TEST_F(PartsMenuTest, TheFourPlacesLieInTheTitleSafeAreaAt640And853WideAndAModeControllerKeepsPlaceZero) {
    FViewport* viewport = kit.game->GetMainViewport();
    const float w = menu->GetMenuWidth();
    const struct {
        uint32_t aspect;
        float width;
    } aspects[] = {{SC_ASPECT_RATIO_4x3, 640.0f}, {SC_ASPECT_RATIO_16x9, 853.0f}};
    for (const auto& aspect : aspects) {
        SCOPED_TRACE(aspect.width);
        SCSetAspectRatio(aspect.aspect);
        const float width = float(viewport->GetOutputWidth()), height = float(viewport->GetOutputHeight());
        ASSERT_EQ(width, aspect.width);
        const float mx = width * (1.0f - viewport->GetSafeAreaFactorX()) * 0.5f;
        const float my = height * (1.0f - viewport->GetSafeAreaFactorY()) * 0.5f;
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
        if (aspect.width == 640.0f) {
            // The 4:3 picture's fractions on 640 wide: 49.92, 526.08, 446.08
            // and 129.92 for a menu of 64.
            EXPECT_EQ(w, 64.0f);
            EXPECT_NEAR(expected[0], 49.92f, 0.01f);
            EXPECT_NEAR(expected[1], 526.08f, 0.01f);
            EXPECT_NEAR(expected[2], 446.08f, 0.01f);
            EXPECT_NEAR(expected[3], 129.92f, 0.01f);
        } else {
            // The right-hand places follow the wider picture's edge.
            EXPECT_GT(expected[1], 700.0f);
        }
        // Under a mode controller the menu stands at place 0.
        TutorialDouble* controller = new (nullptr, FName::NONE, FName::NONE, 0) TutorialDouble();
        kit.game->GetCurrentMode()->SetModeController(controller);
        controller->Release();
        menu->SetMenuPosition(1);
        menu->UpdateUI();
        EXPECT_EQ(menu->GetMenuPosition(), 0);
        EXPECT_FLOAT_EQ(menu->GetCanvasPanel()->GetRect(menu->GetMenuPanel()).l, expected[0]);
        kit.game->GetCurrentMode()->SetModeController(nullptr);
    }
    SCSetAspectRatio(SC_ASPECT_RATIO_4x3);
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

TEST_F(PartsMenuTest, ABinShowsASlotForEachOfItsFirstEightPartsAndAWarningAnOpeningNamesMore) {
    ZBWiiPartDescription* vase = VaseDescription();
    const struct {
        int parts;
        int shown;
        int warnings;  // after two openings
    } cases[] = {{0, 0, 0}, {3, 3, 0}, {8, 8, 0}, {10, 8, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parts);
        const int before = kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L"");
        Fill(c.parts, 0, vase);
        for (int opening = 0; opening < 2; opening++) {
            Open(0);
            kit.Press(0, KPAD_BUTTON_B);
            ASSERT_TRUE(kit.StepUntil([&]() { return !menu->IsInWindow(); }, 10));
        }
        for (int slot = 0; slot < Menu::kSlots; slot++) {
            SCOPED_TRACE(slot);
            EXPECT_EQ(Slot(slot)->Visibility, slot < c.shown ? FUIElement::VISIBILITY_VISIBLE
                                                             : FUIElement::VISIBILITY_HIDDEN);
            // A shown slot's button carries its part's index and icon; a hidden one neither.
            const ZBWiiUIElementData* record = ZBWiiUIElementData::StaticOf(Button(slot));
            EXPECT_EQ(record != nullptr, slot < c.shown);
            if (record) {
                EXPECT_EQ(record->GetUIElementIndex(), slot);
            }
            EXPECT_EQ(Button(slot)->BackgroundBrush != nullptr, slot < c.shown);
        }
        EXPECT_EQ(Child("CapTopLabel")->Visibility, FUIElement::VISIBILITY_VISIBLE);
        EXPECT_EQ(Child("CapBottomLabel")->Visibility, FUIElement::VISIBILITY_VISIBLE);
        // One warning an opening names the count; nothing else is logged.
        EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L"") - before, c.warnings);
        if (c.warnings) {
            EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L"holds 10 parts"), 2);
        }
    }
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_ERROR, L""), 0);
    vase->Release();
}

TEST_F(PartsMenuTest, TheIconOfAPartWithoutADescriptionIsTheTextMissAndAPlacedPartsIconIsDarkAndTranslucent) {
    ZBWiiPartDescription* vase = VaseDescription();
    std::vector<ZBWiiTestPart*> parts = Fill(3, 0x2, vase);
    parts[2]->SetDescription(nullptr);
    Open(0);
    // Not placed: the icon's cell in white, the brush's default operation.
    const FSpriteBrush* free = static_cast<const FSpriteBrush*>(Button(0)->BackgroundBrush);
    ASSERT_NE(free, nullptr);
    ASSERT_NE(bin->GetSpriteSet(), nullptr);
    const int32_t vase0 = bin->GetSpriteSet()->FindCell(FName("Vase0"));
    EXPECT_GE(vase0, 0);
    EXPECT_EQ(free->CellIndex, vase0);
    EXPECT_EQ(free->SpriteSet, bin->GetSpriteSet());
    EXPECT_EQ(std::vector<float>({free->Color.r, free->Color.g, free->Color.b, free->Color.a}),
              std::vector<float>({1, 1, 1, 1}));
    EXPECT_EQ(free->ColorOp, 2);
    // Placed: dark and translucent, the menu's operation.
    const FSpriteBrush* placed = static_cast<const FSpriteBrush*>(Button(1)->BackgroundBrush);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->CellIndex, vase0);
    EXPECT_EQ(std::vector<float>({placed->Color.r, placed->Color.g, placed->Color.b, placed->Color.a}),
              std::vector<float>({0.2f, 0.2f, 0.2f, 0.3f}));
    EXPECT_EQ(placed->ColorOp, Menu::kBrushMode);
    // No description: no icon, the text "MISS".
    EXPECT_EQ(Button(2)->BackgroundBrush, nullptr);
    ASSERT_NE(Button(2)->Content, nullptr);
    ASSERT_TRUE(Button(2)->Content->IsKindOf(FText::StaticGetClass()));
    EXPECT_STREQ(static_cast<const wchar_t*>(*static_cast<FText*>(Button(2)->Content)), L"MISS");
    // Reopened after the first part was placed, its icon is drawn dark too.
    kit.Press(0, KPAD_BUTTON_B);
    ASSERT_TRUE(kit.StepUntil([&]() { return !menu->IsInWindow(); }, 10));
    parts[0]->Show(1);
    Open(0);
    EXPECT_EQ(static_cast<const FSpriteBrush*>(Button(0)->BackgroundBrush)->Color.a, 0.3f);
    vase->Release();
}

TEST_F(PartsMenuTest, AClickOnAFreePartHandsItOverAndClosesAndOnAPlacedPartOrASlotsBackgroundKeepsTheMenu) {
    ZBWiiSinglePlayerMode* mode = static_cast<ZBWiiSinglePlayerMode*>(FObject::StaticConstructObject(
        ZBWiiSinglePlayerMode::StaticGetClass(), kit.game, FName::NONE, FName::NONE, 0));
    ASSERT_EQ(mode->Init(kit.game, 0), 1);
    ZBWiiMode* before = kit.game->GetCurrentMode();
    if (before) before->AddRef();
    kit.game->InstallCurrentMode(mode);
    ZBWiiPartDescription* vase = VaseDescription();
    std::vector<ZBWiiTestPart*> parts = Fill(3, 0x2, vase);
    // Through the pointer: a press of A on a part's button.
    const struct {
        const char* what;
        int slot;
        bool closes;
        int32_t state;  // the player's state after the click
        ZBWiiPart* carried;
    } pointed[] = {
        {"a placed part", 1, false, 0, nullptr},
        {"a free part", 2, true, 17, parts[2]},
    };
    for (const auto& c : pointed) {
        SCOPED_TRACE(c.what);
        Player()->SetUserState(2);
        Open(0);
        ClickAt(Button(c.slot)->GetRect());
        EXPECT_EQ(menu->GetState() != ZBWiiUIContext::DISPLAY_SHOWN, c.closes);
        EXPECT_EQ(Player()->GetUserState(), c.state);
        EXPECT_EQ(Player()->GetPartCurrent(), c.carried);
        Player()->SetPartCurrent(nullptr, -1);
        if (!c.closes) menu->PlayOutro();
        ASSERT_TRUE(kit.StepUntil([&]() { return !menu->IsInWindow(); }, 10));
    }
    // A slot's click while the player's focus is elsewhere: on a slot's
    // background nothing happens; off the menu the player goes back to idle
    // and the menu closes.
    const struct {
        const char* what;
        bool background;
        bool closes;
        int32_t state;
    } elsewhere[] = {{"a slot's background", true, false, 2}, {"beside the menu", false, true, 0}};
    for (const auto& c : elsewhere) {
        SCOPED_TRACE(c.what);
        Player()->SetUserState(2);
        Open(0);
        kit.User(0)->SetFocusElement(c.background ? static_cast<FUIElement*>(Slot(0)) : nullptr);
        FUIElement::EventArgs click;
        click.Source = Button(0);
        click.User = kit.User(0);
        menu->ButtonClick(Button(0), &click);
        EXPECT_EQ(menu->GetState() != ZBWiiUIContext::DISPLAY_SHOWN, c.closes);
        EXPECT_EQ(Player()->GetUserState(), c.state);
        EXPECT_EQ(Player()->GetPartCurrent(), nullptr);
        if (!c.closes) menu->PlayOutro();
        ASSERT_TRUE(kit.StepUntil([&]() { return !menu->IsInWindow(); }, 10));
    }
    kit.game->InstallCurrentMode(before);
    if (before) before->Release();
    mode->Exit();
    mode->Release();
    vase->Release();
}

TEST_F(PartsMenuTest, TheGameSwitchesTheMenuInWithTheModesPlaceAndThePlayersColourAndTakesItOutOneTickAfterClosing) {
    ZBWiiSinglePlayerMode* mode = static_cast<ZBWiiSinglePlayerMode*>(FObject::StaticConstructObject(
        ZBWiiSinglePlayerMode::StaticGetClass(), kit.game, FName::NONE, FName::NONE, 0));
    ASSERT_EQ(mode->Init(kit.game, 0), 1);
    ZBWiiMode* before = kit.game->GetCurrentMode();
    if (before) before->AddRef();
    kit.game->InstallCurrentMode(mode);
    Player()->SetColor(FVector4(0.9f, 0.1f, 0.4f, 1.0f));
    // The pointer on the right: the mode chooses place 1.
    Player()->GetMotionCursor()->SetPosition(FVector2(600.0f, 200.0f));
    kit.Show(Menu::kFirstScreen, 0);
    // All at once, in the one call: the mode's place taken by the intro's
    // placement, the colour of the user added before it, the player's state
    // and the window's flags.
    EXPECT_EQ(menu->GetMenuPosition(), 1);
    FViewport* viewport = kit.game->GetMainViewport();
    const float width = float(viewport->GetOutputWidth());
    const float mx = width * (1.0f - viewport->GetSafeAreaFactorX()) * 0.5f;
    EXPECT_FLOAT_EQ(menu->GetCanvasPanel()->GetRect(menu->GetMenuPanel()).l, width - mx - menu->GetMenuWidth());
    EXPECT_TRUE(menu->HasUser(kit.User(0)));
    EXPECT_FLOAT_EQ(static_cast<FSpriteBrush*>(Slot(0)->BackgroundBrush)->Color.b, 0.4f);
    EXPECT_EQ(Player()->GetUserState(), 2);
    EXPECT_EQ(menu->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
    EXPECT_EQ(menu->UIContextFlags & 0x406u, 0x406u);
    EXPECT_TRUE(menu->IsInWindow());
    ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
    // Closed: the tick that brings state 0 leaves it listed, the next one removes it.
    kit.Press(0, KPAD_BUTTON_B);
    ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 10));
    EXPECT_TRUE(menu->IsInWindow());
    EXPECT_EQ(menu->GetMenuPosition(), -1);
    kit.Step();
    EXPECT_FALSE(menu->IsInWindow());
    EXPECT_FALSE(menu->HasUser(kit.User(0)));
    EXPECT_EQ(kit.States(Menu::kFirstScreen), (std::vector<uint32_t>{0, 1, 5, 2, 4, 0}));
    kit.game->InstallCurrentMode(before);
    if (before) before->Release();
    mode->Exit();
    mode->Release();
}

TEST_F(PartsMenuTest, TheBoxingGloveNumbersItsIconByColourAloneAndTheFormAlwaysByZero) {
    ZBWiiPartDescription* description = VaseDescription();
    // The glove's type (its button) needs its physics set-up: out of a level
    // it answers 0 and its colour alone is its number either way; the form
    // of colour 2 would be number 2 by the rule of other parts.
    const struct {
        const char* what;
        FClass* type;
        int32_t kind, colour;
        const char* cell;
    } cases[] = {
        {"a boxing glove in colour 3", ZBWiiBoxingGlove::StaticGetClass(), 0, 3, "Vase3"},
        {"a form of type 0 in colour 2", ZBWiiForm::StaticGetClass(), 0, 2, "Vase0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiPart* part = static_cast<ZBWiiPart*>(
            FObject::StaticConstructObject(c.type, nullptr, FName::NONE, FName::NONE, 0));
        ASSERT_NE(part, nullptr);
        part->*DescriptionOf() = description;
        description->AddRef();
        ZBWiiPart::CustomizeValue type, colour;
        type.Value = c.kind;
        colour.Value = c.colour;
        part->Customize(FName("Type"), type);
        part->Customize(FName("Color"), colour);
        char cell[128];
        Menu::StaticIconCellName(part, cell);
        EXPECT_STREQ(cell, c.cell);
        part->Release();
    }
    description->Release();
}

// Two players' menus opened by the single-player mode, player 0 pointing on
// the left and player 1 on the right, each with a bin of three parts; the
// drawn picture and the two menus' rectangles.
ScreenKit::Picture DrawTwoMenus(FRect* rects) {
    ScreenKit kit;
    Menu* menus[2] = {nullptr, nullptr};
    ScreenKit::Picture picture;
    if (!kit.SignIn(2)) return picture;
    for (int p = 0; p < 2; p++) menus[p] = dynamic_cast<Menu*>(kit.Make(Menu::kFirstScreen + uint32_t(p)));
    if (!menus[0] || !menus[1]) return picture;
    kit.StepUntil([&]() { return kit.game->GetStartUpQueueLength() == 0; }, 300);
    ZBWiiSinglePlayerMode* mode = static_cast<ZBWiiSinglePlayerMode*>(FObject::StaticConstructObject(
        ZBWiiSinglePlayerMode::StaticGetClass(), kit.game, FName::NONE, FName::NONE, 0));
    mode->Init(kit.game, 0);
    ZBWiiMode* before = kit.game->GetCurrentMode();
    if (before) before->AddRef();
    kit.game->InstallCurrentMode(mode);
    FLevel* level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
    ZBWiiPartDescription* vase = VaseDescription();
    for (int i = 0; i < 3; i++) {
        ZBWiiTestPart* part = static_cast<ZBWiiTestPart*>(level->SpawnEntity(
            ZBWiiTestPart::StaticGetClass(), FName::NONE, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1));
        part->RaisePartFlags(ZBWiiPart::PART_LOOSE);
        part->SetDescription(vase);
        part->Show(i == 1);
    }
    mode->GetInventory()->Activate(level);
    mode->Activate();
    const bool loaded = kit.StepUntil(
        [&]() {
            return menus[0]->GetColumn() && menus[1]->GetColumn() && mode->GetInventory()->IsInitComplete();
        },
        120);
    EXPECT_TRUE(loaded);
    kit.Point(0, 100.0f, 200.0f);
    kit.Point(1, 540.0f, 200.0f);
    kit.Step(3);
    kit.Show(Menu::kFirstScreen, 0);
    kit.Show(Menu::kFirstScreen + 1, 1);
    EXPECT_TRUE(kit.StepUntil(
        [&]() {
            return menus[0]->GetState() == ZBWiiUIContext::DISPLAY_SHOWN &&
                   menus[1]->GetState() == ZBWiiUIContext::DISPLAY_SHOWN;
        },
        10));
    // Away from the menus, so no hover effect is under way.
    kit.Point(0, 300.0f, 300.0f);
    kit.Point(1, 320.0f, 300.0f);
    kit.Step(4);
    EXPECT_EQ(menus[0]->GetMenuPosition(), 0);
    EXPECT_EQ(menus[1]->GetMenuPosition(), 1);
    for (int p = 0; p < 2; p++) rects[p] = menus[p]->GetMenuPanel()->GetRect();
    picture = kit.Draw();
    mode->Deactivate();
    for (Menu* menu : menus) menu->ExitPartMenu(0);
    kit.game->InstallCurrentMode(before);
    if (before) before->Release();
    mode->Exit();
    mode->Release();
    level->Empty();
    level->Release();
    vase->Release();
    ZBWiiTestPart::StaticUnregisterClass();
    return picture;
}

TEST(PartsMenuPictureTest, TwoPlayersMenusStandAtPlacesZeroAndOneInTheirColoursAndTwoRunsDrawAlike) {
    FRect rects[2];
    const ScreenKit::Picture picture = DrawTwoMenus(rects);
    ASSERT_GT(picture.Width, 0u);
    // The menu's light fill (244 grey) under the seats' colours, blue for
    // player 0 and red for player 1, in the menus' operation.
    const uint32_t colours[2] = {0xF4F4FF, 0xFFF3F3};
    for (int p = 0; p < 2; p++) {
        SCOPED_TRACE(p);
        const FRect& r = rects[p];
        const int area = int((r.r - r.l) * (r.b - r.t));
        EXPECT_GT(picture.Count(int(r.l), int(r.t), int(r.r), int(r.b), colours[p], 3), area / 10);
        EXPECT_EQ(picture.Count(int(r.l), int(r.t), int(r.r), int(r.b), colours[1 - p], 3), 0);
    }
    // Player 0's stands on the left, player 1's on the right.
    EXPECT_LT(rects[0].r, 0.5f * float(picture.Width));
    EXPECT_GT(rects[1].l, 0.5f * float(picture.Width));
    FRect again[2];
    EXPECT_EQ(DrawTwoMenus(again).Rgb, picture.Rgb);
}

}  // namespace zbwiiuicontextinventorytest
