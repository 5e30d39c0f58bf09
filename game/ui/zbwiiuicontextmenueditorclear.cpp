/*
 * Runs one player's clear menu from loading to hand-over. A loader job fills the panel, the sprite
 * set and the question slots; its callback checks them and wires the buttons, and only then sets
 * the job-done flag. A click stores the choice and lends the shared message box its question and
 * two answer handlers, and the answer comes back through those handlers. The stored choice index
 * ties the cell, the question and the game's clear call together. PreDraw advances intro and
 * outro, while Tick does the hand-over.
 */
#include "game/ui/zbwiiuicontextmenueditorclear.h"

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuielementdata.h"

namespace zbwiiuicontextmenueditorclear {
constexpr const char* kPanelFormat = "MenuEditorClearPlayer%dCanvasPanel";
constexpr const char* kBackgroundCell = "EditorPropertiesMenu0";
constexpr const char* kTextStorage = "Intro";
// The order the questions are loaded in.
constexpr int kLoadOrder[ZBWiiUIContextMenuEditorClear::kChoices] = {1, 2, 0, 3};
}  // namespace zbwiiuicontextmenueditorclear

FIMPLEMENT_CLASS(ZBWiiUIContextMenuEditorClear, ZBWiiUIContextMenuEditorBase)

const char* const ZBWiiUIContextMenuEditorClear::kCells[kChoices] = {
    "MenuEditorClearMenuButton2", "MenuEditorClearMenuButton0", "MenuEditorClearMenuButton1",
    "MenuEditorClearMenuButton3"};
// The index in this table is the number ClearLevel receives, so kCells, kQuestions and the game
// must agree on the order. The cells' own digits differ from it: choice 0 shows cell 2, choice 1
// shows cell 0.
const char* const ZBWiiUIContextMenuEditorClear::kQuestions[kChoices] = {
    "UIMenuEditorClearMenuLogicText", "UIMenuEditorClearMenuAllText", "UIMenuEditorClearMenuPartLogicText",
    "UIMenuEditorClearMenuBackgroundText"};

ZBWiiUIContextMenuEditorClear::ZBWiiUIContextMenuEditorClear(FInputDevice* device)
    : ZBWiiUIContextMenuEditorBase(device), m_apQuestions{}, m_ChosenIndex(-1) {}

ZBWiiUIContextMenuEditorClear::~ZBWiiUIContextMenuEditorClear() { ReleaseTexts(); }

void ZBWiiUIContextMenuEditorClear::ReleaseTexts() {
    // Taken by reference so that the release works on the member slots and not on copies of the
    // pointers.
    for (FText*& text : m_apQuestions) FtSafeRelease(text);
}

void ZBWiiUIContextMenuEditorClear::Exit() {
    ReleaseTexts();
    ZBWiiUIContextMenuEditorBase::Exit();
}

void ZBWiiUIContextMenuEditorClear::InitEditorClearMenu(int player) {
    using namespace zbwiiuicontextmenueditorclear;
    // The loader writes straight into these slots, so texts of an earlier build have to go first
    // or their references would be lost.
    ReleaseTexts();
    StartBuild(kPanelFormat, player,
               [this](void* job) {
                   // Only the sequence of loading follows kLoadOrder. The first round loads
                   // question 1 into slot 1, so slots and choices still match.
                   for (int choice : kLoadOrder) {
                       static_cast<FObjectLoader::Job*>(job)->LoadText(
                           FName(kTextStorage), FName(kQuestions[choice]),
                           reinterpret_cast<FObject**>(&m_apQuestions[choice]));
                   }
               },
               static_cast<HANDLER>(&ZBWiiUIContextMenuEditorClear::EventJobIEMDone));
}

void ZBWiiUIContextMenuEditorClear::EventJobIEMDone(FObject*, void*) {
    using namespace zbwiiuicontextmenueditorclear;
    DropWrongClasses();
    // A question of the wrong class is dropped but does not stop the build, since the questions
    // are not among the names checked below.
    for (FText*& text : m_apQuestions) {
        if (text && !text->IsKindOf(FText::StaticGetClass())) FtSafeRelease(text);
    }
    char panelName[64] = {};
    PanelName(kPanelFormat, panelName);
    // The panel, the sprite set and its first four children, buttons all.
    const char* names[] = {panelName, kSpriteSetName, "(button 0)", "(button 1)", "(button 2)", "(button 3)"};
    // Index 0 is the panel, 1 the sprite set, and 2 to 5 are children 0 to 3, so i = 5 tests child
    // 3. The null and count tests let it run on a missing or short panel.
    auto find = [&](int i) -> bool {
        if (i == 0) return m_pPlayerPanel != nullptr;
        if (i == 1) return m_pSpriteSet != nullptr;
        FUIElement* child = m_pPlayerPanel && i - 2 < m_pPlayerPanel->GetChildCount() ? m_pPlayerPanel->GetChild(i - 2)
                                                                                    : nullptr;
        return child && child->IsKindOf(FButton::StaticGetClass());
    };
    // Leaving here keeps the job-done flag unset and protects the unchecked panel accesses and
    // button casts that follow.
    if (!EndLoading(kPanelStorage, names, int(sizeof(names) / sizeof(names[0])), find)) return;

    // The menu takes the panel's own size.
    m_PanelWidth = m_pPlayerPanel->Width.Value;
    m_PanelHeight = m_pPlayerPanel->Height.Value;
    AttachPanel(m_PanelWidth, m_PanelHeight, kBackgroundCell);
    for (int i = 0; i < kChoices; i++) {
        // The index i stored with the button is what ButtonClick reads back as the choice.
        SetUpButton(static_cast<FButton*>(m_pPlayerPanel->GetChild(i)), i, kCells[i],
                    static_cast<HANDLER>(&ZBWiiUIContextMenuEditorClear::ButtonClick));
    }
    SetJobDone(1);
}

void ZBWiiUIContextMenuEditorClear::PlayIntro() {
    m_NextUIContext = MENU_NONE;
    // -1 fails the range test in ClearLevelYes, so a choice from an earlier opening cannot clear
    // anything.
    m_ChosenIndex = -1;
    BeginIntro();
}

void ZBWiiUIContextMenuEditorClear::PlayOutro() { BeginOutro(); }

void ZBWiiUIContextMenuEditorClear::PreDraw() {
    ZBWiiUIContext::PreDraw();
    // The state changes here and HandOver reads it in Tick, so the next menu opens in a tick after
    // the frame that ended the outro.
    StepIntroOutro();
}

void ZBWiiUIContextMenuEditorClear::Tick(float dt) {
    ZBWiiUIContextMenuEditorBase::Tick(dt);
    HandOver({MENU_MAIN});
}

ZBWiiUIContextMessage* ZBWiiUIContextMenuEditorClear::MessageBox() const {
    // The box is shared between screens, so it is looked up at each use and not kept. Callers must
    // expect null.
    return m_pGame ? FtCast<ZBWiiUIContextMessage>(m_pGame->GetUIContext(kScreenMessage)) : nullptr;
}

void ZBWiiUIContextMenuEditorClear::ButtonClick(FObject*, void* arguments) {
    FUser* user = ClickUser(arguments);
    if (!user || State != DISPLAY_SHOWN) return;
    m_Player = user->GetUserIndex();
    // The button is taken from the user's focus, not from the event's sender.
    FUIElement* focus = GetFocusElement(user);
    if (!focus || !focus->IsKindOf(FButton::StaticGetClass())) return;
    ZBWiiUIContextMessage* box = MessageBox();
    // An open box is neither asked again nor rebound, and the choice it asks
    // about stays: its OK clears what its question named.
    const uint32_t open = FLAG_VISIBLE | FLAG_ACTIVE;
    if (box && (box->UIContextFlags & open) == open) return;
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(focus);
    m_ChosenIndex = data ? data->GetUIElementIndex() : -1;
    // A button without element data gives -1 and ends here. A box that passes this test also
    // proves m_pGame is set, as MessageBox got it from there.
    if (m_ChosenIndex < 0 || m_ChosenIndex >= kChoices || !box) return;
    box->m_Parts.m_ButtonMask = 3;
    box->m_Parts.m_ChangeFlags |= ZBWiiUIContextMessageParts::CHANGE_BUTTONS;
    FText* question = m_apQuestions[m_ChosenIndex];
    // A question that failed to load shows as an empty text.
    box->SetMessageText(question ? static_cast<const wchar_t*>(*question) : L"");
    // Bound only for this question; CloseBox takes the handlers off again, so answers meant for
    // another user of the box do not arrive here.
    BindBox(box, true);
    m_pGame->NextUIContext(0, kScreenMessage, 0);
}

void ZBWiiUIContextMenuEditorClear::BindBox(ZBWiiUIContextMessage* box, bool bind) {
    const struct {
        const char* Event;
        HANDLER Handler;
    } answers[2] = {{"OkButtonPressed", static_cast<HANDLER>(&ZBWiiUIContextMenuEditorClear::ClearLevelYes)},
                    {"CancelButtonPressed", static_cast<HANDLER>(&ZBWiiUIContextMenuEditorClear::ClearLevelNo)}};
    for (const auto& answer : answers) {
        // Events are found by name, and an unknown name gives a negative id and is skipped. Adding
        // and removing share one table, so the pairs always match.
        const int32_t event = ZBWiiGame::StaticFindEventID(box, answer.Event);
        if (event < 0) continue;
        if (bind) {
            box->AddEventHandler(event, this, answer.Handler);
        } else {
            box->RemoveEventHandler(event, this, answer.Handler);
        }
    }
}

void ZBWiiUIContextMenuEditorClear::CloseBox() {
    ZBWiiUIContextMessage* box = MessageBox();
    if (!box) return;
    // The handlers go even when the box is already closing, but the outro starts only from the
    // shown state, so a running one is not restarted.
    BindBox(box, false);
    if (box->GetState() == DISPLAY_SHOWN) box->PlayOutro();
}

void ZBWiiUIContextMenuEditorClear::ClearLevelYes(FObject*, void*) {
    // Holds the menu for the whole call, because clearing the level and closing the box run code
    // outside this class.
    FHold hold(this);
    if (m_pGame && m_ChosenIndex >= 0 && m_ChosenIndex < kChoices) m_pGame->ClearLevel(uint32_t(m_ChosenIndex));
    CloseBox();
    UpdateUI();
    // Must be set before the outro ends: HandOver reads it in state 4, and without it no menu
    // would follow.
    m_NextUIContext = MENU_MAIN;
    PlayOutro();
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    if (mode && mode->IsKindOf(ZBWiiEditorMode::StaticGetClass())) static_cast<ZBWiiEditorMode*>(mode)->SetLevelModified(1);
}

// The menu itself stays shown with no successor set, so the player can pick another button at
// once.
void ZBWiiUIContextMenuEditorClear::ClearLevelNo(FObject*, void*) { CloseBox(); }

void ZBWiiUIContextMenuEditorClear::EventBack(FObject* sender, FInputMap::EventArgs* arguments) {
    ZBWiiUIContextMessage* box = MessageBox();
    // While the box is in the window, back must not send this menu away from under its open
    // question.
    if (box && box->IsInWindow()) return;
    BackToMainMenu(sender, arguments);
}
