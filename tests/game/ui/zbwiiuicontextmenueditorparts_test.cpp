// The editor's part picker with the real editor mode and its catalogue (over
// class doubles of the parts the game lacks) through the screens' kit: the
// category shown with its counter and blank positions, paging by the arrows
// and the player's own pad, a locked entry, a pick, a refused pick, and a
// class at its limit grey until the level loses the part.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/input/inputmap.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiieditormode.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiiinventoryeditor.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontextmenueditorparts.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/kpad/kpad.h"
#include "support/game/editormenukit.h"
#include "support/game/screendoubles.h"

namespace zbwiiuicontextmenueditorpartstest {

using Picker = ZBWiiUIContextMenuEditorParts;

class EditorPartPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(menus.Ready());
        // Nothing locked unless a case locks it.
        menus.kit.game->GetActiveProfile()->EditData().LockedParts.clear();
        menus.editor->EventProfileTotalScoreChanged(nullptr, nullptr);
        menus.kit.Step();
        catalogue = menus.editor->GetInventoryEditor();
        ASSERT_NE(catalogue, nullptr);
        ASSERT_EQ(catalogue->GetCategoryCount(), ZBWiiInventoryEditor::CATEGORY_COUNT);
        for (int p = 0; p < 2; p++) {
            pickers[p] = dynamic_cast<Picker*>(menus.kit.game->GetUIContext(33 + uint32_t(p)));
            ASSERT_NE(pickers[p], nullptr);
            ASSERT_EQ(pickers[p]->GetInventoryEditor(), catalogue);
        }
    }
    std::wstring Counter(Picker* picker) {
        FObject* content = picker->GetCategoryLabel()->Content;
        return content && content->IsKindOf(FText::StaticGetClass()) ? std::wstring(static_cast<const wchar_t*>(*static_cast<FText*>(content)))
                                                                     : std::wstring();
    }
    static FSpriteBrush* BrushOf(FButton* button) {
        FBrush* brush = button->BackgroundBrush;
        return brush && brush->IsKindOf(FSpriteBrush::StaticGetClass()) ? static_cast<FSpriteBrush*>(brush) : nullptr;
    }
    // The category and position of the class in the catalogue.
    bool Find(const char* className, int* category, int* position) {
        FClass* wanted = FClass::StaticFindClass(className);
        for (int k = 0; wanted && k < catalogue->GetCategoryCount(); k++) {
            const ZBWiiInventoryEditor::Category* entries = catalogue->GetCategory(k);
            for (int i = 0; i < entries->GetCount() && i < Picker::kIcons; i++) {
                if ((*entries)[i].Class != wanted) continue;
                *category = k;
                *position = i;
                return true;
            }
        }
        return false;
    }
    void Steer(Picker* picker, int player, int32_t direction) {
        FInputMap::EventArgs args{};
        args.User = menus.kit.User(player);
        args.IntValue = direction;
        picker->EventHandleDPad(nullptr, &args);
    }
    EditorMenuKit menus{2};
    ZBWiiInventoryEditor* catalogue = nullptr;
    Picker* pickers[2] = {};
};

// The counter reads current/count; a short category leaves the positions
// after its entries blank, inert and unpickable; the arrows and the own
// player's pad page round at both ends, another player's pad does not.
TEST_F(EditorPartPickerTest, TheCategoryShowsItsCounterAndPagesRoundAtBothEnds) {
    Picker* picker = pickers[0];
    ASSERT_TRUE(menus.Open(33, 0, 1));
    EXPECT_EQ(picker->GetCurrentCategory(), 0);
    EXPECT_EQ(Counter(picker), L"1/14");
    picker->SetCategory(2);
    EXPECT_EQ(Counter(picker), L"3/14");
    int shortest = -1;
    for (int k = 0; k < catalogue->GetCategoryCount(); k++) {
        const int n = catalogue->GetCategory(k)->GetCount();
        if (n < Picker::kIcons && (shortest < 0 || n < catalogue->GetCategory(shortest)->GetCount())) shortest = k;
    }
    ASSERT_GE(shortest, 0);
    picker->SetCategory(shortest);
    EXPECT_EQ(Counter(picker), std::to_wstring(shortest + 1) + L"/14");
    const int n = catalogue->GetCategory(shortest)->GetCount();
    for (int i = 0; i < Picker::kIcons; i++) {
        SCOPED_TRACE(i);
        FButton* icon = picker->GetIconButton(i);
        if (i < n) {
            const bool locked = (*catalogue->GetCategory(shortest))[i].Locked != 0;
            EXPECT_EQ(picker->GetIconClass(i) == nullptr, locked);
            EXPECT_EQ(icon->TabIndex, locked ? icon->TabIndex : i + 1);
        } else {
            EXPECT_EQ(picker->GetIconClass(i), nullptr);
            EXPECT_EQ(icon->BackgroundBrush, nullptr);
            EXPECT_EQ(icon->Content, nullptr);
        }
    }
    // Out of the catalogue: nothing changes.
    picker->SetCategory(14);
    picker->SetCategory(-1);
    EXPECT_EQ(picker->GetCurrentCategory(), shortest);

    picker->SetCategory(13);
    menus.Click(0, picker->GetRightButton());
    EXPECT_EQ(picker->GetCurrentCategory(), 0);
    EXPECT_EQ(Counter(picker), L"1/14");
    menus.Click(0, picker->GetLeftButton());
    EXPECT_EQ(picker->GetCurrentCategory(), 13);
    EXPECT_EQ(picker->GetState(), ZBWiiUIContext::DISPLAY_SHOWN);
    const struct {
        int player;
        int32_t direction;
        int from, to;
    } pads[] = {{0, Picker::kPadRight, 13, 0}, {0, Picker::kPadLeft, 0, 13}, {0, Picker::kPadLeft, 13, 12},
                {1, Picker::kPadRight, 12, 12}, {0, 0, 12, 12}};
    for (const auto& pad : pads) {
        SCOPED_TRACE(pad.to);
        ASSERT_EQ(picker->GetCurrentCategory(), pad.from);
        Steer(picker, pad.player, pad.direction);
        EXPECT_EQ(picker->GetCurrentCategory(), pad.to);
    }
}

// A part the profile keeps locked shows the placeholder, is disabled and
// unpickable and raises no tool tip; unlocked, it is pickable again.
TEST_F(EditorPartPickerTest, ALockedPartShowsThePlaceholderAndCannotBePicked) {
    int category = -1, position = -1;
    ASSERT_TRUE(Find("ZBWiiGravityMachine", &category, &position));
    ZBWiiProfile* profile = menus.kit.game->GetActiveProfile();
    auto& locked = profile->EditData().LockedParts;
    locked.clear();
    ZBWiiProfile::LockedPart part;
    part.Class = FClass::StaticFindClass("ZBWiiGravityMachine");
    part.Name = FName("ZBWiiGravityMachine");
    locked.push_back(part);
    menus.editor->EventProfileTotalScoreChanged(nullptr, nullptr);
    Picker* picker = pickers[0];
    ASSERT_TRUE(menus.Open(33, 0, 0));
    picker->SetCategory(category);
    FButton* icon = picker->GetIconButton(position);
    FSpriteBrush* brush = BrushOf(icon);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->SpriteSet, catalogue->GetSpriteSet());
    EXPECT_EQ(brush->CellIndex, catalogue->GetSpriteSet()->FindCell(FName("Default0")));
    EXPECT_FALSE(icon->HasState(FUIElement::STATE_ENABLED));
    EXPECT_EQ(picker->GetIconClass(position), nullptr);
    menus.Click(0, icon);
    EXPECT_EQ(menus.tips->shown[0], 0);
    EXPECT_EQ(picker->GetState(), ZBWiiUIContext::DISPLAY_SHOWN);

    locked.clear();
    menus.editor->EventProfileTotalScoreChanged(nullptr, nullptr);
    menus.kit.Step();
    EXPECT_TRUE(icon->HasState(FUIElement::STATE_ENABLED));
    EXPECT_EQ(picker->GetIconClass(position), part.Class);
}

// A pick spawns the part into the player's hand, closes the picker without
// opening another menu and turns the other player's shown icon grey at the
// class's limit; once the part is gone the icon is white and pickable. A
// pick the editor refuses for the budget leaves the player idle.
TEST_F(EditorPartPickerTest, APickSpawnsThePartAndTheLimitTurnsTheOtherPickersIconGrey) {
    int category = -1, position = -1;
    ASSERT_TRUE(Find("ZBWiiGravityMachine", &category, &position));
    FClass* machine = FClass::StaticFindClass("ZBWiiGravityMachine");
    ZBWiiInventoryEditor::Part* entry = catalogue->GetPart(machine);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Maximum, 1);
    // A description with an icon, so that the icon has a brush to tint.
    ZBWiiPartDescription* described = static_cast<ZBWiiPartDescription*>(FObject::StaticConstructObject(
        ZBWiiPartDescription::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    ZBWiiPartDescription::Icon icon;
    icon.IconName = FName("GravityMachine");
    described->PartIcon.PushBack(icon);
    if (entry->Description) entry->Description->Release();
    entry->Description = described;
    ASSERT_TRUE(menus.Open(33, 0, 0));
    ASSERT_TRUE(menus.Open(34, 1, 1));
    pickers[0]->SetCategory(category);
    pickers[1]->SetCategory(category);
    EXPECT_EQ(pickers[1]->GetIconClass(position), machine);
    menus.Click(0, pickers[0]->GetIconButton(position), 0);
    ASSERT_TRUE(menus.kit.StepUntil([&]() { return !pickers[0]->IsInWindow(); }, 10));
    EXPECT_EQ(pickers[0]->CountLive(machine), 1);
    ZBWiiPart* held = menus.Data(0)->GetPartCurrent();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetClass(), machine);
    menus.kit.Step(3);
    EXPECT_FALSE(menus.kit.game->GetUIContext(29)->IsInWindow());
    EXPECT_EQ(pickers[1]->GetIconClass(position), nullptr);
    ASSERT_NE(BrushOf(pickers[1]->GetIconButton(position)), nullptr);
    EXPECT_FLOAT_EQ(BrushOf(pickers[1]->GetIconButton(position))->Color.r, 0.4f);
    // The other player's click on the grey icon spawns nothing.
    menus.Click(1, pickers[1]->GetIconButton(position));
    EXPECT_EQ(pickers[1]->CountLive(machine), 1);
    EXPECT_EQ(pickers[1]->GetState(), ZBWiiUIContext::DISPLAY_SHOWN);

    menus.editor->DestroyPart(held, menus.Data(0));
    menus.kit.Step(2);
    EXPECT_EQ(pickers[1]->CountLive(machine), 0);
    EXPECT_EQ(pickers[1]->GetIconClass(position), machine);
    EXPECT_FLOAT_EQ(BrushOf(pickers[1]->GetIconButton(position))->Color.r, 1.0f);

    // Over the budget: the part costs more than the editor's budget.
    ZBWiiPartDescription* dear = static_cast<ZBWiiPartDescription*>(FObject::StaticConstructObject(
        ZBWiiPartDescription::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    dear->Cost = 100000;
    if (entry->Description) entry->Description->Release();
    entry->Description = dear;
    menus.Click(1, pickers[1]->GetIconButton(position), 0);
    ASSERT_TRUE(menus.kit.StepUntil([&]() { return !pickers[1]->IsInWindow(); }, 10));
    EXPECT_EQ(pickers[1]->CountLive(machine), 0);
    EXPECT_EQ(menus.Data(1)->GetUserState(), 0);
    EXPECT_EQ(menus.Data(1)->GetPartCurrent(), nullptr);
}

}  // namespace zbwiiuicontextmenueditorpartstest
