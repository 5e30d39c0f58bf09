/*
 * Runs a panel of radio buttons from which a player picks the level's theme. InitThemesMenu starts
 * the load, EventJobDone dresses the buttons, and PlayIntro applies the profile's locks and checks
 * the level's current theme. ButtonClick stores the new theme in the level info, disables the
 * buttons, sets m_ThemeLoading and calls LoadTheme; EventLoadThemeDone ends that wait, restores
 * the locks and refreshes the players' theme menus. The level info is the shared truth: UpdateUI
 * in each menu reads the check marks from it. Name tables built at start-up list the screen's
 * elements and sprite cells.
 */
#include "game/ui/zbwiiuicontextmenueditorthemes.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "engine/ui/radiobutton.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/ui/zbwiiuicontextmenueditorgravity.h"
#include "game/ui/zbwiiuicontextmessageparts.h"
#include "game/ui/zbwiiuielementdata.h"

namespace zbwiiuicontextmenueditorthemes {

using Themes = ZBWiiUIContextMenuEditorThemes;
using N = ZBWiiScreenName;

std::string Format(const char* format, int n) {
    char text[128] = {};
    std::snprintf(text, sizeof(text), format, n);
    return text;
}

// The names the tables point at live as long as the program.
const std::vector<std::string> kButtonNames = [] {
    // Button names count from 1 while themes count from 0, so theme 0 has the button numbered 1.
    std::vector<std::string> names;
    for (int i = 0; i < Themes::kThemes; i++) names.push_back(Format(Themes::kButtonFormat, i + 1));
    return names;
}();
const std::vector<std::string> kFaceNames = [] {
    std::vector<std::string> names;
    // Two faces for each theme, counted from 0, plus one last number: with eight themes this runs
    // from 0 to 16. Theme 3 owns the faces 6 and 7.
    for (int i = 0; i <= 2 * Themes::kThemes; i++) names.push_back(Format(Themes::kFaceFormat, i));
    return names;
}();
const std::vector<std::string> kPanelNames = [] {
    std::vector<std::string> names;
    for (int p = 1; p <= 4; p++) names.push_back(Format(Themes::kPanelFormat, p));
    return names;
}();

// The rows keep bare pointers into kPanelNames and kButtonNames, which must therefore never change
// after start-up. Four panels with eight buttons each give 4 * (1 + 8) = 36 rows.
std::vector<ZBWiiScreenName> PanelRows() {
    std::vector<ZBWiiScreenName> rows;
    for (const std::string& panel : kPanelNames) {
        rows.push_back({N::KIND_OBJECT, panel.c_str(), "FCanvasPanel", nullptr});
        for (const std::string& button : kButtonNames) {
            rows.push_back({N::KIND_ELEMENT, button.c_str(), "FRadioButton", panel.c_str()});
        }
    }
    return rows;
}
std::vector<ZBWiiScreenName> CellRows() {
    std::vector<ZBWiiScreenName> rows = {{N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
                                         {N::KIND_CELL, Themes::kBackgroundCell, nullptr, "UISpriteSet"}};
    for (const std::string& face : kFaceNames) rows.push_back({N::KIND_CELL, face.c_str(), nullptr, "UISpriteSet"});
    return rows;
}
// Globals in one source file are initialised from top to bottom, so the rows must stay below the
// name lists and above the tables. Moved above the names, they would be built from lists not yet
// filled.
const std::vector<ZBWiiScreenName> kPanelRows = PanelRows();
const std::vector<ZBWiiScreenName> kCellRows = CellRows();
const ZBWiiScreenNames kPanelTable = {"ZBWiiUIContextMenuEditorThemes", "UIEditor", kPanelRows.data(),
                                      int32_t(kPanelRows.size())};
const ZBWiiScreenNames kCellTable = {"ZBWiiUIContextMenuEditorThemes", "UI", kCellRows.data(),
                                     int32_t(kCellRows.size())};

}  // namespace zbwiiuicontextmenueditorthemes

FIMPLEMENT_CLASS(ZBWiiUIContextMenuEditorThemes, ZBWiiUIContextMenuEditorBase)

const ZBWiiScreenNames& ZBWiiUIContextMenuEditorThemes::StaticGetNames() {
    return zbwiiuicontextmenueditorthemes::kPanelTable;
}
const ZBWiiScreenNames& ZBWiiUIContextMenuEditorThemes::StaticGetCellNames() {
    return zbwiiuicontextmenueditorthemes::kCellTable;
}

ZBWiiUIContextMenuEditorThemes::ZBWiiUIContextMenuEditorThemes(FInputDevice* device)
    : ZBWiiUIContextMenuEditorBase(device), m_ClickedButton(-1), m_ThemeLoading(0) {
    m_PanelWidth = kPanelWidth;
    m_PanelHeight = kPanelHeight;
}

int ZBWiiUIContextMenuEditorThemes::StaticThemeIndex(const char* className) {
    // A null name ends the loop at once and gives -1, the same answer as an unknown class.
    // SetLocked accepts that value.
    for (int i = 0; className && i < kThemes; i++) {
        const char* name = ZBWiiGame::StaticThemeClassName(i);
        if (name && std::strcmp(name, className) == 0) return i;
    }
    return -1;
}

FRadioButton* ZBWiiUIContextMenuEditorThemes::ThemeButton(int theme) const {
    // The range check guards kButtonNames and lets callers pass -1 for no theme, as LockTheme does
    // for an unknown class and EventLoadThemeDone does before a first click.
    if (!m_pPlayerPanel || theme < 0 || theme >= kThemes) return nullptr;
    FUIElement* found = m_pPlayerPanel->FindChild(FName(zbwiiuicontextmenueditorthemes::kButtonNames[theme].c_str()));
    return found && found->IsKindOf(FRadioButton::StaticGetClass()) ? static_cast<FRadioButton*>(found) : nullptr;
}

void ZBWiiUIContextMenuEditorThemes::InitThemesMenu(int player) {
    StartBuild(kPanelFormat, player, nullptr, static_cast<HANDLER>(&ZBWiiUIContextMenuEditorThemes::EventJobDone));
}

void ZBWiiUIContextMenuEditorThemes::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextmenueditorthemes;
    DropWrongClasses();
    char panelName[64] = {};
    PanelName(kPanelFormat, panelName);
    // The panel, the sprite set and its eight children, radio buttons all.
    using Gravity = ZBWiiUIContextMenuEditorGravity;
    const char* names[2 + kThemes] = {panelName};
    // Names and checks are shared with the gravity menu, so index i must mean the same in names,
    // in kRadioNames and in StaticRadioFound. Only the panel's own name at 0 differs.
    for (int i = 1; i < 2 + kThemes; i++) names[i] = Gravity::kRadioNames[i];
    auto find = [&](int i) { return Gravity::StaticRadioFound(m_pPlayerPanel, m_pSpriteSet, i); };
    if (!EndLoading(kPanelStorage, names, int(std::size(names)), find)) return;

    AttachPanel(kPanelWidth, kPanelHeight, kBackgroundCell);
    for (int i = 0; i < kThemes; i++) {
        // Taken by position here but by name in ThemeButton. Child i must be the button numbered i
        // + 1, or locks and check marks would land on another theme than the click.
        FRadioButton* button = static_cast<FRadioButton*>(m_pPlayerPanel->GetChild(i));
        button->SetTextFormat(kTextFormat);
        button->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
        button->SetFont(m_pGame ? m_pGame->GetFont(kLargeFont) : nullptr);
        button->TabIndex = i + 1;
        // Theme 3 gets the faces 7 and 6. The odd one is the unchecked face, the same one
        // SetLocked puts back when it unlocks the theme.
        Gravity::StaticSetUpRadio(this, button, i, NewBrush(m_pSpriteSet, kFaceNames[2 * i + 1].c_str()),
                                  NewBrush(m_pSpriteSet, kFaceNames[2 * i].c_str()),
                                  static_cast<HANDLER>(&ZBWiiUIContextMenuEditorThemes::ButtonClick));
    }
    // Set last, because EventLoadThemeDone touches the buttons only once IsJobDone holds.
    SetJobDone(1);
}

// ---- locks ---------------------------------------------------------------------------------

void ZBWiiUIContextMenuEditorThemes::SetLocked(int theme, bool locked) {
    FRadioButton* button = ThemeButton(theme);
    // Also the way out for theme -1, so locking a class that is not a theme changes nothing.
    if (!button) return;
    // Only the unchecked face is exchanged, so a locked theme that the level already uses keeps
    // its checked face.
    FSpriteBrush* face =
        NewBrush(m_pSpriteSet, locked ? kLockFace : zbwiiuicontextmenueditorthemes::kFaceNames[2 * theme + 1].c_str());
    ZBWiiUIContextMenuEditorGravity::StaticSetUncheckedFace(button, face);
    // The local reference to the brush is dropped only after the button has been given the face.
    FtSafeRelease(face);
    // Asks for a new layout, since the lock face need not have the size of the theme's own face.
    button->InvalidateArrange();
    button->InvalidateMeasure();
    button->Enable(locked ? 0 : 1);
}

void ZBWiiUIContextMenuEditorThemes::LockTheme(FClass* theme) {
    SetLocked(StaticThemeIndex(theme ? static_cast<const char*>(theme->GetName()) : nullptr), true);
}

void ZBWiiUIContextMenuEditorThemes::UnlockTheme(FClass* theme) {
    SetLocked(StaticThemeIndex(theme ? static_cast<const char*>(theme->GetName()) : nullptr), false);
}

void ZBWiiUIContextMenuEditorThemes::UnlockThemes() {
    for (int i = 0; i < kThemes; i++) SetLocked(i, false);
}

void ZBWiiUIContextMenuEditorThemes::ApplyLocks() {
    // Starting from all unlocked means that a theme no longer in the profile's list becomes
    // available again. It also enables each button, which EventLoadThemeDone uses to end the wait.
    // Without a profile nothing is locked.
    UnlockThemes();
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    if (!profile) return;
    // Held until the function returns, so the list cannot change under the loop by way of code
    // that takes the same mutex.
    FLocked locked(profile->GetMutex());
    for (const ZBWiiProfile::LockedTheme& entry : profile->GetData().LockedThemes) {
        // The profile keeps the name of a theme whose class this program does
        // not register; an entry of another class is passed over.
        const int theme =
            StaticThemeIndex(entry.Class ? static_cast<const char*>(entry.Class->GetName()) : static_cast<const char*>(entry.Name));
        if (theme >= 0) SetLocked(theme, true);
    }
}

// ---- screen --------------------------------------------------------------------------------

void ZBWiiUIContextMenuEditorThemes::UpdateUI() {
    ZBWiiUIContextMenuEditorBase::UpdateUI();
    VURorAvuveDezi* info = ZBWiiUIContextMenuEditorGravity::StaticLevelInfoOf(m_pGame);
    // Without level info the check marks stay as they were.
    if (!info) return;
    const uint32_t theme = info->GetTheme();
    // Sets all buttons, not just the current one, so the old mark is cleared in the same pass. A
    // theme number outside the buttons leaves none checked.
    for (int i = 0; i < kThemes; i++) {
        if (FRadioButton* button = ThemeButton(i)) button->CheckState = uint32_t(i) == theme ? 1 : 0;
    }
}

void ZBWiiUIContextMenuEditorThemes::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    m_NextUIContext = MENU_NONE;
    // Both are redone at each opening, because the profile's locks and the level's theme may have
    // changed while the menu was closed.
    ApplyLocks();
    UpdateUI();
    // Enters the intro only if the call above has not done so already, which avoids setting the
    // same state twice.
    if (State != DISPLAY_INTRO) SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextMenuEditorThemes::PlayOutro() { BeginOutro(); }

void ZBWiiUIContextMenuEditorThemes::PreDraw() {
    ZBWiiUIContext::PreDraw();
    StepIntroOutro();
}

void ZBWiiUIContextMenuEditorThemes::Tick(float dt) {
    ZBWiiUIContextMenuEditorBase::Tick(dt);
    HandOver({MENU_MAIN});
}

void ZBWiiUIContextMenuEditorThemes::EventBack(FObject* sender, FInputMap::EventArgs* arguments) {
    // Leaving during a load would end DISPLAY_SHOWN, and EventLoadThemeDone would then skip
    // enabling the buttons, leaving that to the next PlayIntro.
    if (m_pGame && !m_pGame->GetThemeLoaded()) return;
    BackToMainMenu(sender, arguments);
}

void ZBWiiUIContextMenuEditorThemes::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    if (m_ThemeLoading || State != DISPLAY_SHOWN || !sender || !sender->IsKindOf(FControl::StaticGetClass())) return;
    // Locked themes are disabled, so they get no hover effect.
    if (!static_cast<FUIElement*>(sender)->HasState(FUIElement::STATE_ENABLED)) return;
    ZBWiiUIContext::ButtonMouseEnter(sender, arguments);
}

void ZBWiiUIContextMenuEditorThemes::ButtonClick(FObject*, void* arguments) {
    if (State != DISPLAY_SHOWN || m_ThemeLoading) return;
    FUser* user = ClickUser(arguments);
    // Goes by the element under the clicking user's pointer, not by the sender.
    FUIElement* hover = user ? GetHoverElement(user) : nullptr;
    if (!hover || !hover->IsKindOf(FRadioButton::StaticGetClass())) return;
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(hover);
    const int32_t theme = data ? data->GetUIElementIndex() : -1;
    VURorAvuveDezi* info = ZBWiiUIContextMenuEditorGravity::StaticLevelInfoOf(m_pGame);
    // While any theme loads no menu takes a choice (the game would not load
    // it): the radio group's own check goes back to the level's theme.
    if (theme < 0 || theme >= kThemes || !info || !m_pGame->GetThemeLoaded()) {
        UpdateUI();
        return;
    }
    // Picking the current theme again starts no load and does not mark the level as modified.
    if (info->GetTheme() == uint32_t(theme)) return;
    if (ZBWiiUIContext* simState = m_pGame->GetUIContext(kScreenSimState)) {
        // Clears the visible bit alone and leaves the screen's other flags as they are.
        simState->UIContextFlags &= ~uint32_t(FLAG_VISIBLE);
    }
    // Has to come before the loop below, since UpdateUI in the other menus reads the theme from
    // the level info.
    info->SetTheme(uint32_t(theme));
    for (uint32_t q = 0; q < 4; q++) {
        auto* other = FtCast<ZBWiiUIContextMenuEditorThemes>(m_pGame->GetUIContext(MENU_THEMES + q));
        // The clicking user's own menu is left out here; its buttons are checked and disabled
        // further down.
        if (other && !other->OwnUser(user)) other->UpdateUI();
    }
    if (ZBWiiEditorMode* editor = m_pGame->GetCurrentEditorMode()) editor->SetLevelModified(1);
    for (int i = 0; i < kThemes; i++) {
        if (FRadioButton* button = ThemeButton(i)) {
            button->CheckState = i == theme ? 1 : 0;
            // Disabled for the length of the load. m_ThemeLoading belongs to this menu alone; the
            // other players' menus are held back by the GetThemeLoaded test above.
            button->Enable(0);
        }
    }
    m_ClickedButton = theme;
    m_ThemeLoading = 1;
    // Last: a load with nothing to wait for ends within the call, and its
    // completion then finds the menu waiting and the level's new theme.
    m_pGame->LoadTheme(theme);
}

void ZBWiiUIContextMenuEditorThemes::EventLoadThemeDone(FObject*, void*) {
    // If the menu has been closed meanwhile, the buttons are left alone, and the next PlayIntro
    // sets locks and marks anew.
    if (IsJobDone() && State == DISPLAY_SHOWN) {
        if (FRadioButton* clicked = ThemeButton(m_ClickedButton)) clicked->CheckState = 1;
        // Every button enabled again, locked themes excepted.
        ApplyLocks();
        // Includes this menu, so its final check mark comes from the level's theme and not just
        // from the remembered click.
        for (uint32_t q = 0; m_pGame && q < 4; q++) {
            auto* menu = FtCast<ZBWiiUIContextMenuEditorThemes>(m_pGame->GetUIContext(MENU_THEMES + q));
            if (menu) menu->UpdateUI();
        }
    }
    // Cleared outside the test above: a load that ends while the menu is not shown must not leave
    // it deaf to clicks when it opens again.
    m_ThemeLoading = 0;
}
