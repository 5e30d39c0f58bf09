// The editor's clear menu with the real editor mode and message box through
// the screens' kit: its four buttons, each asking its question and, on OK,
// handing its kind to the editor's clearing, marking the level changed and
// returning to the player's main menu in the same corner; Cancel keeps the
// menu; a second click while the box stands; back.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontextmenueditorclear.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "platform/kpad/kpad.h"
#include "support/game/editormenukit.h"

namespace zbwiiuicontextmenueditorcleartest {

using Clear = ZBWiiUIContextMenuEditorClear;

class EditorClearMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(menus.Ready());
        menu = dynamic_cast<Clear*>(menus.kit.game->GetUIContext(49));
        box = dynamic_cast<ZBWiiUIContextMessage*>(menus.kit.game->GetUIContext(54));
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(menu->IsBuilt());
    }
    FButton* Button(int i) { return static_cast<FButton*>(menu->GetPlayerPanel()->GetChild(i)); }
    bool BoxShown() { return box->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }
    // The box answers as its button's click makes it answer.
    void Answer(int32_t event) {
        FObject* found = FObject::StaticGetObject(event);
        ASSERT_NE(found, nullptr);
        box->HandleEvent(static_cast<FEvent*>(found), box, nullptr);
    }
    EditorMenuKit menus{1};
    Clear* menu = nullptr;
    ZBWiiUIContextMessage* box = nullptr;
};

// The menu takes its layout's size; each button asks its own question and
// OK hands its kind to the editor, marks the level changed and reopens the
// main menu in the menu's corner.
TEST_F(EditorClearMenuTest, EachChoiceAsksItsQuestionAndHandsItsKindToTheEditor) {
    EXPECT_EQ(menu->GetPanelWidth(), menu->GetPlayerPanel()->Width.Value);
    EXPECT_EQ(menu->GetPanelHeight(), menu->GetPlayerPanel()->Height.Value);
    const wchar_t* const questions[4] = {L"Would you like to clear all the logic parts?", L"Would you like to clear all?",
                                         L"Would you like to clear all the parts and logic parts?",
                                         L"Would you like to clear all the wall sections?"};
    for (int choice = 0; choice < 4; choice++) {
        SCOPED_TRACE(choice);
        menus.editor->SetLevelModified(0);
        ASSERT_TRUE(menus.Open(49, 0, 3));
        menus.Click(0, Button(choice), 0);
        ASSERT_TRUE(menus.kit.StepUntil([&]() { return BoxShown(); }, 10));
        EXPECT_EQ(menu->GetChosenIndex(), choice);
        ASSERT_NE(box->m_Parts.GetText(), nullptr);
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(*box->m_Parts.GetText())), questions[choice]);
        EXPECT_EQ(box->m_Parts.m_ButtonMask, 3u);
        Answer(ZBWiiUIContextMessage::EventIDOkButtonPressed);
        EXPECT_EQ(menus.editor->GetPlayState(), uint32_t(ZBWiiGame::StaticClearPlayState(uint32_t(choice))));
        EXPECT_EQ(menus.editor->GetLevelModified(), 1);
        ASSERT_TRUE(menus.kit.StepUntil([&]() { return !menu->IsInWindow(); }, 10));
        ZBWiiUIContext* main = menus.kit.game->GetUIContext(29);
        EXPECT_TRUE(main->IsInWindow());
        EXPECT_EQ(dynamic_cast<ZBWiiEditorMenu*>(main)->GetMenuPosition(), 3);
        EXPECT_FALSE(box->IsInWindow());
        EXPECT_EQ(menus.editor->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
        main->PlayOutro();
        ASSERT_TRUE(menus.kit.StepUntil([&]() { return !main->IsInWindow(); }, 10));
        menus.Data(0)->SetUserState(0);
    }
}

// A second click while the box stands neither asks again nor changes the
// choice the box asks about; back waits for the box; Cancel closes only the
// box, and the next question's OK clears what it named; back then returns
// to the main menu.
TEST_F(EditorClearMenuTest, ASecondClickWhileTheBoxStandsKeepsItsQuestionAndCancelKeepsTheMenu) {
    ASSERT_TRUE(menus.Open(49, 0, 1));
    menus.Click(0, Button(1), 0);
    ASSERT_TRUE(menus.kit.StepUntil([&]() { return BoxShown(); }, 10));
    // The menu under the box hears the second button's click.
    FUIElement::EventArgs click;
    click.User = menus.kit.User(0);
    menus.kit.User(0)->SetFocusElement(Button(3));
    menu->ButtonClick(Button(3), &click);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(*box->m_Parts.GetText())), L"Would you like to clear all?");
    EXPECT_EQ(menu->GetChosenIndex(), 1);
    FInputMap::EventArgs back{};
    back.User = menus.kit.User(0);
    menu->EventBack(nullptr, &back);
    EXPECT_EQ(menu->GetState(), ZBWiiUIContext::DISPLAY_SHOWN);

    Answer(ZBWiiUIContextMessage::EventIDCancelButtonPressed);
    ASSERT_TRUE(menus.kit.StepUntil([&]() { return !box->IsInWindow(); }, 10));
    EXPECT_EQ(menu->GetState(), ZBWiiUIContext::DISPLAY_SHOWN);
    EXPECT_EQ(menus.editor->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
    // Answered: the box's later answers reach the menu no more.
    Answer(ZBWiiUIContextMessage::EventIDOkButtonPressed);
    EXPECT_EQ(menus.editor->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));

    menus.Click(0, Button(3), 0);
    ASSERT_TRUE(menus.kit.StepUntil([&]() { return BoxShown(); }, 10));
    Answer(ZBWiiUIContextMessage::EventIDOkButtonPressed);
    EXPECT_EQ(menus.editor->GetPlayState(), uint32_t(ZBWiiGame::StaticClearPlayState(3)));
    ASSERT_TRUE(menus.kit.StepUntil([&]() { return !menu->IsInWindow(); }, 10));
    ZBWiiUIContext* main = menus.kit.game->GetUIContext(29);
    main->PlayOutro();
    ASSERT_TRUE(menus.kit.StepUntil([&]() { return !main->IsInWindow(); }, 10));
    menus.Data(0)->SetUserState(0);

    ASSERT_TRUE(menus.Open(49, 0, 1));
    menus.kit.Press(0, KPAD_BUTTON_B);
    ASSERT_TRUE(menus.kit.StepUntil([&]() { return !menu->IsInWindow(); }, 10));
    menus.kit.Step();
    EXPECT_TRUE(main->IsInWindow());
}

// A layout with fewer than four buttons leaves the menu unbuilt, logged
// with the storage and what it lacks; shown, it closes at once and the
// player's main menu is not opened.
TEST_F(EditorClearMenuTest, ALayoutWithFewerThanFourButtonsLeavesTheMenuUnbuilt) {
    FCanvasPanel* panel = menu->GetPlayerPanel();
    FHold hold(panel);
    ASSERT_EQ(panel->GetChildCount(), 4);
    FUIElement* last = panel->GetChild(3);
    FHold holdLast(last);
    panel->RemoveChild(last);
    menu->EventJobIEMDone(nullptr, nullptr);
    EXPECT_FALSE(menu->IsBuilt());
    EXPECT_EQ(menus.kit.harness.log.Count(FTextDevice::FORMAT_ERROR, L"\"UIEditor\" lacks \"(button 3)\""), 1);
    menus.kit.Show(49, 0);
    ASSERT_TRUE(menus.kit.StepUntil([&]() { return !menu->IsInWindow(); }, 10));
    menus.kit.Step(2);
    EXPECT_FALSE(menus.kit.game->GetUIContext(29)->IsInWindow());
}

}  // namespace zbwiiuicontextmenueditorcleartest
