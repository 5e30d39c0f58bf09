/*
 * Lets a player choose the level's gravity with three radio buttons. The setting lives in the
 * level info entity and the menu keeps no copy: UpdateUI reads it to check a button, and
 * ButtonClick writes it and then refreshes the other players' menus from it. The loader job must
 * finish and EventJobDone must wire the buttons before any of this shows. The static helpers that
 * find, dress and bind radio buttons take the screen, panel or button as arguments and use no
 * state of this class, so other settings menus can call them.
 */
#include "game/ui/zbwiiuicontextmenueditorgravity.h"

#include <iterator>
#include <vector>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/property.h"
#include "engine/core/refcount.h"
#include "engine/core/style.h"
#include "engine/system/user.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "engine/ui/radiobutton.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/ui/zbwiiuicontextmessageparts.h"
#include "game/ui/zbwiiuielementdata.h"

namespace zbwiiuicontextmenueditorgravity {

using Gravity = ZBWiiUIContextMenuEditorGravity;
using N = ZBWiiScreenName;

// The four players' panels and their three buttons.
std::vector<ZBWiiScreenName> PanelRows() {
    static const char* const kPanels[4] = {"MenuEditorGravityPlayer1CanvasPanel", "MenuEditorGravityPlayer2CanvasPanel",
                                           "MenuEditorGravityPlayer3CanvasPanel", "MenuEditorGravityPlayer4CanvasPanel"};
    std::vector<ZBWiiScreenName> rows;
    // A panel's row comes directly before the rows of its three buttons, which name it as their
    // parent: 4 x (1 + 3) = 16 rows.
    for (const char* panel : kPanels) {
        rows.push_back({N::KIND_OBJECT, panel, "FCanvasPanel", nullptr});
        for (const char* button : Gravity::kButtonNames) rows.push_back({N::KIND_ELEMENT, button, "FRadioButton", panel});
    }
    return rows;
}
std::vector<ZBWiiScreenName> CellRows() {
    std::vector<ZBWiiScreenName> rows = {{N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
                                         {N::KIND_CELL, Gravity::kBackgroundCell, nullptr, "UISpriteSet"}};
    // Two rows for the set and the background, then 3 x 2 faces, make 8 rows.
    for (const auto& faces : Gravity::kFaces) {
        for (const char* face : faces) rows.push_back({N::KIND_CELL, face, nullptr, "UISpriteSet"});
    }
    return rows;
}
// Built during dynamic initialisation. The name arrays it reads are defined further down, but they
// hold only constants and so are already filled by then.
const std::vector<ZBWiiScreenName> kPanelRows = PanelRows();
const std::vector<ZBWiiScreenName> kCellRows = CellRows();
// The table points into the vector's storage, so the vector must be defined above it and must not
// change afterwards.
const ZBWiiScreenNames kPanelTable = {"ZBWiiUIContextMenuEditorGravity", "UIEditor", kPanelRows.data(),
                                      int32_t(kPanelRows.size())};
const ZBWiiScreenNames kCellTable = {"ZBWiiUIContextMenuEditorGravity", "UI", kCellRows.data(),
                                     int32_t(kCellRows.size())};

// An entity whose flags are all zero counts as not live, just like one marked destroyed.
bool IsLive(const FEntity* entity) {
    return entity && entity->GetEntityFlags() != 0 && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED);
}

}  // namespace zbwiiuicontextmenueditorgravity

FIMPLEMENT_CLASS(ZBWiiUIContextMenuEditorGravity, ZBWiiUIContextMenuEditorBase)

const char* const ZBWiiUIContextMenuEditorGravity::kButtonNames[kButtons] = {
    "MenuEditorGravity1Button", "MenuEditorGravity2Button", "MenuEditorGravity3Button"};
// The cell numbers run against the columns: button i has 2i + 1 unchecked and 2i checked, so
// button 1 uses cells 3 and 2.
const char* const ZBWiiUIContextMenuEditorGravity::kFaces[kButtons][2] = {
    {"MenuEditorGravityRadioButton1", "MenuEditorGravityRadioButton0"},
    {"MenuEditorGravityRadioButton3", "MenuEditorGravityRadioButton2"},
    {"MenuEditorGravityRadioButton5", "MenuEditorGravityRadioButton4"}};

const ZBWiiScreenNames& ZBWiiUIContextMenuEditorGravity::StaticGetNames() {
    return zbwiiuicontextmenueditorgravity::kPanelTable;
}
const ZBWiiScreenNames& ZBWiiUIContextMenuEditorGravity::StaticGetCellNames() {
    return zbwiiuicontextmenueditorgravity::kCellTable;
}

ZBWiiUIContextMenuEditorGravity::ZBWiiUIContextMenuEditorGravity(FInputDevice* device)
    : ZBWiiUIContextMenuEditorBase(device) {
    // EventJobDone passes the same two constants to AttachPanel, so a change of size has to reach
    // both places.
    m_PanelWidth = kPanelWidth;
    m_PanelHeight = kPanelHeight;
}

VURorAvuveDezi* ZBWiiUIContextMenuEditorGravity::StaticLevelInfoOf(ZBWiiGame* game) {
    FLevel* level = game ? game->GetLevel() : nullptr;
    // The level is tested in the loop condition, so a missing game or level runs no round and
    // gives null. With several live infos the first in entity order wins.
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (zbwiiuicontextmenueditorgravity::IsLive(entity) && entity->IsKindOf(VURorAvuveDezi::StaticGetClass())) {
            return static_cast<VURorAvuveDezi*>(entity);
        }
    }
    return nullptr;
}

void ZBWiiUIContextMenuEditorGravity::StaticSetFaces(FRadioButton* button, FSpriteBrush* unchecked,
                                                     FSpriteBrush* checked) {
    FProperty* brush = button ? button->FindProperty(FName("BackgroundBrush")) : nullptr;
    FProperty* state = button ? button->FindProperty(FName("CheckState")) : nullptr;
    // All or nothing: a missing property or brush leaves the button's style as it was.
    if (!brush || !state || !unchecked || !checked) return;
    FStyle* style = new (button, FName::NONE, FName::NONE, 0) FStyle();
    if (!style) return;
    FObject* value = unchecked;
    // The unchecked face is the plain value and the checked face a trigger on top of it. No
    // trigger is needed for state 0, because the plain value shows whenever CheckState is not 1.
    style->SetValue(brush, &value);
    int32_t on = 1;
    value = checked;
    style->SetTriggerValue(state, &on, brush, &value);
    button->SetStyle(style);
    // Gives up the reference held here since the style was created, once the button has been
    // handed the style.
    style->Release();
}

// Labels for EndLoading, in the order StaticRadioFound counts. There is room for eight buttons;
// this menu uses the first three.
const char* const ZBWiiUIContextMenuEditorGravity::kRadioNames[10] = {
    "(panel)",          "UISpriteSet",      "(radio button 0)", "(radio button 1)", "(radio button 2)",
    "(radio button 3)", "(radio button 4)", "(radio button 5)", "(radio button 6)", "(radio button 7)"};

bool ZBWiiUIContextMenuEditorGravity::StaticRadioFound(FCanvasPanel* panel, FSpriteSet* set, int i) {
    if (i == 0) return panel != nullptr;
    if (i == 1) return set != nullptr;
    // Buttons start at index 2, so i = 4 tests child 2. A panel with too few children reports the
    // button as not found.
    FUIElement* child = panel && i - 2 < panel->GetChildCount() ? panel->GetChild(i - 2) : nullptr;
    return child && child->IsKindOf(FRadioButton::StaticGetClass());
}

void ZBWiiUIContextMenuEditorGravity::StaticSetUpRadio(ZBWiiUIContext* screen, FRadioButton* button, int index,
                                                       FSpriteBrush* unchecked, FSpriteBrush* checked, HANDLER click) {
    StaticSetFaces(button, unchecked, checked);
    // The brushes are released even when StaticSetFaces took neither, so a caller can pass new
    // brushes directly and must not release them itself.
    FtSafeRelease(unchecked);
    FtSafeRelease(checked);
    ZBWiiUIElementData::StaticAttach(button, index);
    screen->BindButtonEvents(button);
    // Removing first keeps a rebuilt button from holding the handler twice, which would run the
    // click twice.
    button->RemoveEventHandler(FButtonBase::EventIDClick, screen, click);
    button->AddEventHandler(FButtonBase::EventIDClick, screen, click);
}

void ZBWiiUIContextMenuEditorGravity::StaticSetUncheckedFace(FRadioButton* button, FSpriteBrush* face) {
    FProperty* brush = button ? button->FindProperty(FName("BackgroundBrush")) : nullptr;
    // Needs a style already on the button, so StaticSetFaces has to come first. Only the plain
    // value is replaced; the trigger for the checked face stays.
    if (!brush || !face || !button->Style) return;
    FObject* value = face;
    button->Style->SetValue(brush, &value);
}

void ZBWiiUIContextMenuEditorGravity::InitGravityMenu(int player) {
    StartBuild(kPanelFormat, player, nullptr, static_cast<HANDLER>(&ZBWiiUIContextMenuEditorGravity::EventJobDone));
}

void ZBWiiUIContextMenuEditorGravity::EventJobDone(FObject*, void*) {
    DropWrongClasses();
    char panelName[64] = {};
    PanelName(kPanelFormat, panelName);
    // The panel, the sprite set and its three children, radio buttons all.
    const char* names[2 + kButtons] = {panelName, kRadioNames[1], kRadioNames[2], kRadioNames[3], kRadioNames[4]};
    auto find = [&](int i) { return StaticRadioFound(m_pPlayerPanel, m_pSpriteSet, i); };
    // The casts and the panel accesses below rely on this check. A failed one returns with the
    // job-done flag still unset.
    if (!EndLoading(kPanelStorage, names, int(std::size(names)), find)) return;

    AttachPanel(kPanelWidth, kPanelHeight, kBackgroundCell);
    for (int i = 0; i < kButtons; i++) {
        FRadioButton* button = static_cast<FRadioButton*>(m_pPlayerPanel->GetChild(i));
        button->Group = FName(kGroup);
        // The two new brushes belong to StaticSetUpRadio from here on. The index i is both the
        // button's place in the panel and the gravity setting it stands for.
        StaticSetUpRadio(this, button, i, NewBrush(m_pSpriteSet, kFaces[i][0]), NewBrush(m_pSpriteSet, kFaces[i][1]),
                         static_cast<HANDLER>(&ZBWiiUIContextMenuEditorGravity::ButtonClick));
    }
    SetJobDone(1);
}

void ZBWiiUIContextMenuEditorGravity::UpdateUI() {
    ZBWiiUIContextMenuEditorBase::UpdateUI();
    VURorAvuveDezi* info = StaticLevelInfoOf(m_pGame);
    // Without a level info the panel is still placed, and the buttons keep the state they had.
    if (!info || !m_pPlayerPanel) return;
    // A setting outside the three (from a level file) checks no button.
    const uint32_t gravity = info->GetGravity();
    for (int i = 0; i < kButtons; i++) {
        // Found by name here, while the build goes by child position, so the panel's children must
        // keep the order of kButtonNames. With gravity 1 the three states become 0, 1, 0.
        FUIElement* found = m_pPlayerPanel->FindChild(FName(kButtonNames[i]));
        if (found && found->IsKindOf(FRadioButton::StaticGetClass())) {
            static_cast<FRadioButton*>(found)->CheckState = uint32_t(i) == gravity ? 1 : 0;
        }
    }
}

void ZBWiiUIContextMenuEditorGravity::ButtonClick(FObject*, void* arguments) {
    FUser* user = ClickUser(arguments);
    if (!user || State != DISPLAY_SHOWN) return;
    m_Player = user->GetUserIndex();
    // Unlike the clear menu, this one takes the button under the user's pointer and not the
    // focused one.
    FUIElement* hover = GetHoverElement(user);
    if (!hover || !hover->IsKindOf(FRadioButton::StaticGetClass())) return;
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(hover);
    const int32_t index = data ? data->GetUIElementIndex() : -1;
    // An index outside 0 to 2, such as the -1 of a button without element data, falls back to
    // setting 0.
    const uint32_t chosen = index >= 0 && index < kButtons ? uint32_t(index) : 0;
    VURorAvuveDezi* info = StaticLevelInfoOf(m_pGame);
    if (!info) return;
    const uint32_t old = info->GetGravity();
    // Written before the loop, because the other menus read the new value from the level info in
    // UpdateUI.
    info->SetGravity(chosen);
    for (uint32_t q = 0; q < 4; q++) {
        auto* other = m_pGame ? FtCast<ZBWiiUIContextMenuEditorGravity>(m_pGame->GetUIContext(MENU_GRAVITY + q)) : nullptr;
        // Screens 37 to 40 are visited; an absent one is null, and a menu that has the clicking
        // user, this one included, is skipped.
        if (other && !other->OwnUser(user)) other->UpdateUI();
    }
    ZBWiiEditorMode* editor = m_pGame ? m_pGame->GetCurrentEditorMode() : nullptr;
    // Picking the setting already in force, say 2 while it is 2, does not mark the level as
    // changed.
    if (chosen != old && editor) editor->SetLevelModified(1);
}

void ZBWiiUIContextMenuEditorGravity::PlayIntro() {
    m_NextUIContext = MENU_NONE;
    // BeginIntro places the panel through the virtual UpdateUI, so the checked button is read
    // afresh from the level at every opening.
    BeginIntro();
}

void ZBWiiUIContextMenuEditorGravity::PlayOutro() { BeginOutro(); }

void ZBWiiUIContextMenuEditorGravity::PreDraw() {
    ZBWiiUIContext::PreDraw();
    // One call turns state 1 into 5 or 2 into 4, so intro and outro last a single drawn frame.
    StepIntroOutro();
}

void ZBWiiUIContextMenuEditorGravity::Tick(float dt) {
    ZBWiiUIContextMenuEditorBase::Tick(dt);
    // Acts only in state 4. After back the main menu opens; with no next menu set the state just
    // becomes 0.
    HandOver({MENU_MAIN});
}
