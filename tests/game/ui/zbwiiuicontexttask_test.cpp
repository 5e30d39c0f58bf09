// The editor's task sheet with the real editor mode and the game's
// keyboard (unbuilt in the kit: it cancels at its next tick) through the
// screens' kit: the grey defaults, the changed flags that OK reports and
// the editor copies into the slot, texts cut to their limits, the switches
// from and into the level info's multiplayer bits, clicks while the
// keyboard is open, and back doing nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/slider.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/services/zbwiiskmanager.h"
#include "game/ui/zbwiiuicontexttask.h"
#include "platform/kpad/kpad.h"
#include "support/game/editorsettingskit.h"

namespace zbwiiuicontexttasktest {

using Task = ZBWiiUIContextTask;

std::wstring TextOf(FObject* object) {
    if (!object || !object->IsKindOf(FText::StaticGetClass())) return L"(none)";
    return static_cast<const wchar_t*>(*static_cast<FText*>(object));
}

FText* NewText(const wchar_t* text) {
    FText* made = new (nullptr, FName::NONE, FName::NONE, 0) FText();
    static_cast<FString&>(*made) = text;
    return made;
}

class EditorTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settings.Ready());
        task = FtCast<Task>(Kit().game->GetUIContext(65));
        ASSERT_NE(task, nullptr);
        ASSERT_TRUE(task->IsBuilt());
        keyboard = Kit().game->GetKeyboard();
        ASSERT_NE(keyboard, nullptr);
        slot = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiLevelSlotInfo();
        Kit().game->SetCurrentLevelSlotInfo(slot);
        Kit().Listen(task, "OkButtonPressed");
    }
    void TearDown() override {
        if (Kit().game) Kit().game->SetCurrentLevelSlotInfo(nullptr);
        FtSafeRelease(slot);
    }
    ScreenKit& Kit() { return settings.menus.kit; }
    // Opened as the editor opens it (player 0's pad up).
    void Open() {
        Kit().Press(0, KPAD_BUTTON_UP);
        ASSERT_TRUE(Kit().StepUntil([&]() { return task->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
    }
    void Click(FUIElement* element) { settings.menus.Click(0, element, 3); }
    // A click on the button, the steps taken until the keyboard opens (the
    // unbuilt keyboard cancels at its next tick).
    bool ClickOpens(FUIElement* element) {
        settings.menus.Click(0, element, 0);
        return Kit().StepUntil([&]() { return keyboard->IsKeyboardOpen() != 0; }, 4);
    }
    // The keyboard closes with the text and result, as it raises it.
    void CloseKeyboard(const wchar_t* text, int32_t result) {
        ZBWiiSKManager::CloseEventArgs closing = {text, result};
        keyboard->SetKeyboardOpen(0);
        keyboard->HandleEvent(static_cast<FEvent*>(FObject::StaticGetObject(ZBWiiSKManager::EventIDCloseEvent)),
                              keyboard, &closing);
    }
    EditorSettingsKit settings{1};
    Task* task = nullptr;
    ZBWiiSKManager* keyboard = nullptr;
    ZBWiiLevelSlotInfo* slot = nullptr;
};

// A slot without a name or description shows both grey defaults; its own
// texts show white. Back and select leave the sheet standing.
TEST_F(EditorTaskTest, TheSheetShowsTheSlotsTextsOrTheGreyDefaults) {
    FText* empty = NewText(L"");
    slot->SetLevelName(empty);
    empty->Release();
    Kit().Show(65);
    ASSERT_TRUE(Kit().StepUntil([&]() { return task->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
    EXPECT_EQ(task->GetTitleButton()->Content, task->GetDefaultName());
    EXPECT_EQ(task->GetTextButton()->Content, task->GetDefaultDescription());
    EXPECT_EQ(TextOf(task->GetDefaultDescription()), L"Please enter the level task.");
    EXPECT_FLOAT_EQ(task->GetTitleButton()->TextColor.r, 0.8f);
    EXPECT_FLOAT_EQ(task->GetTextButton()->TextColor.a, 0.8f);
    Kit().Press(0, KPAD_BUTTON_B);
    Kit().Step(3);
    EXPECT_EQ(task->GetState(), ZBWiiUIContext::DISPLAY_SHOWN);
    task->PlayOutro();
    ASSERT_TRUE(Kit().StepUntil([&]() { return !task->IsInWindow(); }, 10));

    FText* name = NewText(L"Seesaw");
    slot->SetLevelName(name);
    name->Release();
    Kit().Show(65);
    ASSERT_TRUE(Kit().StepUntil([&]() { return task->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
    EXPECT_EQ(TextOf(task->GetTitleButton()->Content), L"Seesaw");
    EXPECT_FLOAT_EQ(task->GetTitleButton()->TextColor.r, 1.0f);
}

// What the keyboard confirms becomes the shown text (cut to its limit) and
// OK reports it; the editor copies exactly the retyped texts into the slot.
TEST_F(EditorTaskTest, OkReportsTheRetypedTextsAndTheEditorKeepsThem) {
    const struct {
        int button;  // 0 name, 1 description, -1 none
        const wchar_t* typed;
        int32_t result;
        std::vector<std::string> events;
        std::wstring name, description;
    } cases[] = {
        {0, L"A very long level name", 2, {"65.OkButtonPressed"}, L"A very long le", L"(none)"},
        {1, L"Drop the ball into the basket.", 2, {"65.OkButtonPressed"}, L"(none)", L"Drop the ball into the basket."},
        {0, L"Cancelled", 1, {"65.OkButtonPressed"}, L"(none)", L"(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        slot->SetLevelName(nullptr);
        slot->SetLevelDesc(nullptr);
        Kit().events.clear();
        Open();
        ASSERT_TRUE(ClickOpens(c.button == 0 ? static_cast<FUIElement*>(task->GetTitleButton()) : task->GetTextButton()));
        if (c.result == 2) {
            CloseKeyboard(c.typed, c.result);
        } else {
            // The keyboard cancels by itself.
            Kit().Step();
            EXPECT_EQ(keyboard->IsKeyboardOpen(), 0);
        }
        const uint32_t expected = c.result == 2 ? (c.button == 0 ? 1u : 2u) : 0u;
        EXPECT_EQ(task->GetChangedFlags(), expected);
        Click(task->GetOkButton());
        EXPECT_EQ(Kit().events, c.events);
        EXPECT_EQ(TextOf(slot->GetLevelName()), c.name);
        EXPECT_EQ(TextOf(slot->GetLevelDesc()), c.description);
        ASSERT_TRUE(Kit().StepUntil([&]() { return !task->IsInWindow(); }, 10));
        // The handler went with the close: a later close changes nothing.
        CloseKeyboard(L"Late", 2);
        EXPECT_EQ(task->GetChangedFlags(), expected);
    }
    // A seventy-character limit for the description.
    Open();
    ASSERT_TRUE(ClickOpens(task->GetTextButton()));
    CloseKeyboard(std::wstring(90, L'x').c_str(), 2);
    EXPECT_EQ(TextOf(task->GetDescriptionText()).size(), 70u);
    // While the keyboard is open no click counts (the game then ticks the
    // keyboard, not the screens: the click comes as the sheet would hear it).
    keyboard->SetKeyboardOpen(1);
    Kit().events.clear();
    FUIElement::EventArgs click;
    click.User = Kit().User(0);
    Kit().User(0)->SetFocusElement(task->GetOkButton());
    task->ButtonClick(task->GetOkButton(), &click);
    EXPECT_TRUE(Kit().events.empty());
    EXPECT_EQ(task->GetState(), ZBWiiUIContext::DISPLAY_SHOWN);
    keyboard->SetKeyboardOpen(0);
}

// The switches show the level info's bits 0x10 and 0x20 (set: 0) and a
// drag sends both values, which the level info keeps.
TEST_F(EditorTaskTest, TheSwitchesFollowAndSetTheLevelsMultiplayerBits) {
    const struct {
        uint32_t flags;
        float scoreTime, topLow;
    } cases[] = {{0x0, 1.0f, 1.0f}, {0x10, 0.0f, 1.0f}, {0x30, 0.0f, 0.0f}, {0x20, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        settings.info->SetLevelFlags(c.flags);
        Kit().Show(65);
        ASSERT_TRUE(Kit().StepUntil([&]() { return task->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
        EXPECT_EQ(task->GetScoreTimeSlider()->Value, c.scoreTime);
        EXPECT_EQ(task->GetTopLowSlider()->Value, c.topLow);
        task->PlayOutro();
        ASSERT_TRUE(Kit().StepUntil([&]() { return !task->IsInWindow(); }, 10));
    }
    settings.info->SetLevelFlags(0x100);
    Kit().Show(65);
    ASSERT_TRUE(Kit().StepUntil([&]() { return task->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
    settings.menus.editor->SetLevelModified(0);
    FSlider::DragEventArgs drag;
    drag.User = Kit().User(0);
    drag.Value = 0.0f;
    task->EventDragTypeSlider(task->GetScoreTimeSlider(), &drag);
    EXPECT_EQ(settings.info->GetLevelFlags(), 0x110u);
    EXPECT_EQ(settings.menus.editor->GetLevelModified(), 1);
    task->GetScoreTimeSlider()->Value = 0.0f;
    task->EventDragHighLowSlider(task->GetTopLowSlider(), &drag);
    EXPECT_EQ(settings.info->GetLevelFlags(), 0x130u);
    drag.Value = 1.0f;
    task->EventDragHighLowSlider(task->GetTopLowSlider(), &drag);
    EXPECT_EQ(settings.info->GetLevelFlags(), 0x110u);
}

}  // namespace zbwiiuicontexttasktest
