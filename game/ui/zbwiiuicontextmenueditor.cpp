/*
 * Runs one player's editor menu on top of the shared base class. InitEditorMenu starts a
 * background load, and EventJobDone checks what arrived and wires up the buttons. A click only
 * records the chosen menu and starts the outro. PreDraw then moves the state on, and the next Tick
 * hands over to the chosen screen. The lock state is read again whenever UpdateUI runs, which
 * BeginIntro causes at each opening.
 */
#include "game/ui/zbwiiuicontextmenueditor.h"

#include "engine/core/class.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/buttonbase.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuielementdata.h"

namespace zbwiiuicontextmenueditor {
// PanelName fills in the player index plus one, so player 0 loads "MenuEditorPlayer1CanvasPanel".
constexpr const char* kPanelFormat = "MenuEditorPlayer%dCanvasPanel";
constexpr const char* kBackgroundCell = "EditorPropertiesMenu0";
constexpr const char* kGravityButton = "MenuEditorGravityButton";
constexpr const char* kWindButton = "MenuEditorWindButton";
constexpr const char* kGravityLockedCell = "MenuEditorGravityButton1";
constexpr const char* kWindLockedCell = "MenuEditorWindButton1";
}  // namespace zbwiiuicontextmenueditor

FIMPLEMENT_CLASS(ZBWiiUIContextMenuEditor, ZBWiiUIContextMenuEditorBase)

const uint32_t ZBWiiUIContextMenuEditor::kOpens[kButtons] = {MENU_PARTS, MENU_THEMES, MENU_GRAVITY, MENU_WIND,
                                                             MENU_CLEAR};
// Runs parallel to kOpens and to the panel's child order: child i gets cell i and opens entry i.
// Entries 2 and 3 are also the unlocked faces used by the lock checks, so reordering means
// changing those indices too.
const char* const ZBWiiUIContextMenuEditor::kCells[kButtons] = {
    "MenuEditorPartsButton0", "MenuEditorThemesButton0", "MenuEditorGravityButton0", "MenuEditorWindButton0",
    "MenuEditorClearButton0"};

ZBWiiUIContextMenuEditor::ZBWiiUIContextMenuEditor(FInputDevice* device) : ZBWiiUIContextMenuEditorBase(device) {
    m_PanelWidth = kPanelWidth;
    m_PanelHeight = kPanelHeight;
}

void ZBWiiUIContextMenuEditor::InitEditorMenu(int player) {
    StartBuild(zbwiiuicontextmenueditor::kPanelFormat, player, nullptr,
               static_cast<HANDLER>(&ZBWiiUIContextMenuEditor::EventJobDone));
}

// Runs as the load job's callback. StartBuild has set the job state to 0 by then, and it goes back
// to 1 only after the panel and its buttons are ready.
void ZBWiiUIContextMenuEditor::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextmenueditor;
    DropWrongClasses();
    char panelName[64] = {};
    PanelName(kPanelFormat, panelName);
    // The panel, the sprite set, the five buttons and the two named ones.
    const char* names[] = {panelName,        kSpriteSetName,   "(button 0)", "(button 1)", "(button 2)",
                           "(button 3)",     "(button 4)",     kGravityButton, kWindButton};
    // Tells whether entry i of names was found. Entries 2 to 6 are children 0 to 4, so i = 4 tests
    // child 2; entries 7 and 8 are looked up by name. The class test matters because the set-up
    // loop casts the children to FButton without checking again.
    auto find = [&](int i) -> bool {
        if (i == 0) return m_pPlayerPanel != nullptr;
        if (i == 1) return m_pSpriteSet != nullptr;
        if (!m_pPlayerPanel) return false;
        FUIElement* element = nullptr;
        if (i > 6) {
            element = m_pPlayerPanel->FindChild(FName(names[i]));
        } else if (i - 2 < m_pPlayerPanel->GetChildCount()) {
            element = m_pPlayerPanel->GetChild(i - 2);
        }
        return element && element->IsKindOf(FButton::StaticGetClass());
    };
    // A false result leaves before the panel is attached or a button is bound.
    if (!EndLoading(kPanelStorage, names, int(sizeof(names) / sizeof(names[0])), find)) return;

    AttachPanel(kPanelWidth, kPanelHeight, kBackgroundCell);
    for (int i = 0; i < kButtons; i++) {
        SetUpButton(static_cast<FButton*>(m_pPlayerPanel->GetChild(i)), i, kCells[i],
                    static_cast<HANDLER>(&ZBWiiUIContextMenuEditor::ButtonClick));
    }
    SetJobDone(1);
}

void ZBWiiUIContextMenuEditor::UpdateUI() {
    ZBWiiUIContextMenuEditorBase::UpdateUI();
    CheckGravityLock();
    CheckWindLock();
}

void ZBWiiUIContextMenuEditor::CheckGravityLock() {
    using namespace zbwiiuicontextmenueditor;
    CheckLock(kGravityButton, kGravityLock, kCells[2], kGravityLockedCell);
}

void ZBWiiUIContextMenuEditor::CheckWindLock() {
    using namespace zbwiiuicontextmenueditor;
    CheckLock(kWindButton, kWindLock, kCells[3], kWindLockedCell);
}

// Finds the button by name, not by index, and sets both face and enabled state on every call, so a
// lock that has gone since the last opening is undone here too.
void ZBWiiUIContextMenuEditor::CheckLock(const char* buttonName, int32_t lock, const char* cell,
                                         const char* lockedCell) {
    FUIElement* button = m_pPlayerPanel ? m_pPlayerPanel->FindChild(FName(buttonName)) : nullptr;
    if (!button) return;
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    if (!profile) {
        // The editor runs with a profile; without one the button stays as it is.
        FtLogf(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextMenuEditor: no active profile; lock %d not checked\n",
               lock);
        return;
    }
    // One matching entry is enough and duplicates change nothing; an empty list leaves the button
    // unlocked.
    bool locked = false;
    for (const ZBWiiProfile::LockGeneral& held : profile->GetData().LockedFeatures) locked |= held.Feature == lock;
    SetElementBrush(button, m_pSpriteSet, locked ? lockedCell : cell);
    button->Enable(locked ? 0 : 1);
}

void ZBWiiUIContextMenuEditor::Tick(float dt) {
    ZBWiiUIContextMenuEditorBase::Tick(dt);
    // Any id missing from this list closes the menu without opening a screen, so a new entry in
    // kOpens must be added here as well.
    HandOver({MENU_PARTS, MENU_GRAVITY, MENU_THEMES, MENU_WIND, MENU_CLEAR});
}

void ZBWiiUIContextMenuEditor::PreDraw() {
    ZBWiiUIContext::PreDraw();
    StepIntroOutro();
}

void ZBWiiUIContextMenuEditor::PlayIntro() { BeginIntro(); }

void ZBWiiUIContextMenuEditor::PlayOutro() { BeginOutro(); }

void ZBWiiUIContextMenuEditor::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    // The class test has to come before the cast below, since the sender is a plain FObject.
    if (!sender || !sender->IsKindOf(FControl::StaticGetClass()) || State != DISPLAY_SHOWN) return;
    if (!static_cast<FUIElement*>(sender)->HasState(FUIElement::STATE_ENABLED)) return;
    ZBWiiUIContext::ButtonMouseEnter(sender, arguments);
}

// Acts on the element that has the user's focus, not on the sender. A button leads to the outro,
// the panel is ignored, and anything else, including no focus at all, closes the menu and leaves
// the player idle.
void ZBWiiUIContextMenuEditor::ButtonClick(FObject*, void* arguments) {
    FUser* user = ClickUser(arguments);
    if (!user || State != DISPLAY_SHOWN) return;
    // HandOver adds this index to the chosen base id, so the next menu opens for the player who
    // clicked.
    m_Player = user->GetUserIndex();
    FUIElement* focus = GetFocusElement(user);
    if (focus && focus->IsKindOf(FButtonBase::StaticGetClass())) {
        const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(focus);
        const int32_t index = data ? data->GetUIElementIndex() : -1;
        // Without a valid index m_NextUIContext keeps its value, normally MENU_NONE since the last
        // HandOver, and the outro then just closes the menu.
        if (index >= 0 && index < kButtons) m_NextUIContext = kOpens[index];
        PlayOutro();
        return;
    }
    // The panel's own background does nothing.
    if (focus && focus->IsKindOf(FCanvasPanel::StaticGetClass())) return;
    CloseIdle(user);
}
