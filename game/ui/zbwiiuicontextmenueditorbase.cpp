/*
 * Holds what the editor's per-player menus share: loading a panel and sprite set in the
 * background, dressing and binding buttons, placing the panel in a screen corner and tinting it in
 * the player's colour. The display state drives a menu's life: BeginIntro and BeginOutro start a
 * phase, StepIntroOutro ends it, and HandOver opens the next screen and hides this one.
 * m_NextUIContext carries the choice from the click to HandOver, so it has to be set before the
 * outro finishes. Derived classes call StartBuild first and finish the panel in their own
 * callback.
 */
#include "game/ui/zbwiiuicontextmenueditorbase.h"

#include <cstdio>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/buttonbase.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuielementdata.h"

namespace zbwiiuicontextmenueditorbase {
constexpr int32_t kIdle = 0;
}  // namespace zbwiiuicontextmenueditorbase

FIMPLEMENT_CLASS(ZBWiiUIContextMenuEditorBase, ZBWiiUIContext)

ZBWiiUIContextMenuEditorBase::ZBWiiUIContextMenuEditorBase(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_DirtyFlags(0),
      m_NextUIContext(MENU_NONE),
      m_Player(-1),
      m_pPlayerPanel(nullptr),
      m_MenuPosition(-1),
      m_PanelWidth(kPanelWidth),
      m_PanelHeight(kPanelHeight),
      m_MenuPlayer(-1),
      m_pSpriteSet(nullptr) {}

ZBWiiUIContextMenuEditorBase::~ZBWiiUIContextMenuEditorBase() { ReleasePanel(); }

// Reached from Exit, the destructor and each new build, so the pointers must be null afterwards: a
// second call then does nothing and the loader finds empty slots.
void ZBWiiUIContextMenuEditorBase::ReleasePanel() {
    FtSafeRelease(m_pPlayerPanel);
    FtSafeRelease(m_pSpriteSet);
}

void ZBWiiUIContextMenuEditorBase::Exit() {
    ReleasePanel();
    ZBWiiUIContext::Exit();
}

void ZBWiiUIContextMenuEditorBase::InitParameter(int parameter) {
    ZBWiiUIContext::InitParameter(parameter);
    // Taken as a player index; HandOver opens a screen only when it lies between 0 and 3.
    m_Player = parameter;
}

// ---- the common pattern ------------------------------------------------------------------

int ZBWiiUIContextMenuEditorBase::Init(ZBWiiGame* game) {
    ZBWiiUIContext::Init(game);
    FCanvasPanel* root = new (this, GetClass()->GetName(), FName::NONE, 0) FCanvasPanel(this);
    if (root) {
        root->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        ShowCanvasPanel(root);
        root->Release();
    }
    // The empty root is all this step needs, so the screen counts as loaded at once. StartBuild
    // sets the state back to 0 when the real panel is requested.
    SetJobDone(1);
    return 1;
}

void ZBWiiUIContextMenuEditorBase::PanelName(const char* format, char (&name)[64]) const {
    std::snprintf(name, sizeof(name), format, m_MenuPlayer + 1);
}

// Queues the panel, the sprite set and whatever the optional extra step adds to the job, then
// returns; the result arrives through the done handler. It can be called again to rebuild the menu
// for another player.
void ZBWiiUIContextMenuEditorBase::StartBuild(const char* panelFormat, int player,
                                              const std::function<void(void*)>& extra, HANDLER done) {
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Leaves before anything is released, so without a job the previous panel stays in use.
    if (!job) return;
    // A panel loaded before goes: the loader fills empty slots only.
    if (FCanvasPanel* root = GetCanvasPanel()) root->RemoveAllChildren();
    ReleasePanel();
    // Must be set before PanelName, which builds the name from this member.
    m_MenuPlayer = player;
    char name[64] = {};
    PanelName(panelFormat, name);
    SetJobDone(0);
    job->SetOuter(this);
    // The loader writes straight into the members through FObject pointers, so nothing checks the
    // class here; DropWrongClasses does that in the callback.
    job->LoadResource(kPanelStorage, name, reinterpret_cast<FObject**>(&m_pPlayerPanel));
    job->LoadResource(kSpriteStorage, kSpriteSetName, reinterpret_cast<FObject**>(&m_pSpriteSet));
    if (extra) extra(job);
    // Added before the job is processed, so the handler is in place when the loading ends.
    job->AddCallback(this, done);
    loader->ProcessJob(job);
    job->Release();
}

// The caller owns the returned brush and must release it. A negative mode keeps the brush's own
// colour operation, and without a sprite set the result is null.
FSpriteBrush* ZBWiiUIContextMenuEditorBase::NewBrush(FSpriteSet* set, const char* cell, int32_t mode) {
    if (!set) return nullptr;
    FSpriteBrush* brush =
        new (this, FName::NONE, FName::NONE, 0) FSpriteBrush(set, FName(cell), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
    if (brush && mode >= 0) brush->SetColorOp(mode);
    return brush;
}

// A null cell, or a missing sprite set, clears the background. Controls and panels have separate
// setters, hence the two casts; for an element of neither kind the brush is simply released again.
void ZBWiiUIContextMenuEditorBase::SetElementBrush(FUIElement* element, FSpriteSet* set, const char* cell,
                                                   int32_t mode) {
    if (!element) return;
    FSpriteBrush* brush = cell ? NewBrush(set, cell, mode) : nullptr;
    if (element->IsKindOf(FControl::StaticGetClass())) {
        static_cast<FControl*>(element)->SetBackgroundBrush(brush);
    } else if (element->IsKindOf(FPanel::StaticGetClass())) {
        static_cast<FPanel*>(element)->SetBackgroundBrush(brush);
    }
    if (brush) brush->Release();
}

// Needs the sprite set loaded, and a button that is not null. The attached index is what a click
// handler later reads back to tell which button was pressed.
void ZBWiiUIContextMenuEditorBase::SetUpButton(FButton* button, int index, const char* cell, HANDLER click) {
    button->SetTextFormat(kCentredText);
    button->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
    button->SetFont(m_pGame ? m_pGame->GetFont(kLargeFont) : nullptr);
    ZBWiiUIElementData::StaticAttach(button, index);
    SetElementBrush(button, m_pSpriteSet, cell);
    BindButtonEvents(button);
    // Bound once however often the menu is built.
    button->RemoveEventHandler(FButtonBase::EventIDClick, this, click);
    button->AddEventHandler(FButtonBase::EventIDClick, this, click);
}

// Turns an object of the wrong class into an empty slot, so the callback's null checks report it
// as not found and no later cast meets it. Call it before using either member.
void ZBWiiUIContextMenuEditorBase::DropWrongClasses() {
    if (m_pSpriteSet && !m_pSpriteSet->IsKindOf(FSpriteSet::StaticGetClass())) FtSafeRelease(m_pSpriteSet);
    if (m_pPlayerPanel && !m_pPlayerPanel->IsKindOf(FCanvasPanel::StaticGetClass())) FtSafeRelease(m_pPlayerPanel);
}

// The user's record is changed only if it is a ZBWiiUserData; the menu closes in either case, also
// for a null user.
void ZBWiiUIContextMenuEditorBase::CloseIdle(FUser* user) {
    FObject* record = user ? user->GetUserData() : nullptr;
    if (record && record->IsKindOf(ZBWiiUserData::StaticGetClass())) {
        static_cast<ZBWiiUserData*>(record)->SetUserState(zbwiiuicontextmenueditorbase::kIdle);
    }
    PlayOutro();
}

void ZBWiiUIContextMenuEditorBase::BackToMainMenu(FObject* sender, FInputMap::EventArgs* arguments) {
    if (!OwnUser(arguments ? arguments->User : nullptr) || State != DISPLAY_SHOWN) return;
    // Set before the base handler runs, because HandOver reads it once the outro is over. The main
    // menu opens only if the derived class lists MENU_MAIN in its HandOver call.
    m_NextUIContext = MENU_MAIN;
    ZBWiiUIContext::EventBack(sender, arguments);
}

void ZBWiiUIContextMenuEditorBase::AttachPanel(float width, float height, const char* backgroundCell) {
    FCanvasPanel* panel = m_pPlayerPanel;
    if (!panel) return;
    panel->SetContext(this);
    panel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    if (FCanvasPanel* root = GetCanvasPanel()) {
        // Placed at the origin for now; UpdateUI moves it to the player's corner when the intro
        // begins.
        root->AddPanelElement(FRect(0.0f, 0.0f, width, height), panel);
        // Only the panel and its buttons take the pointer: a click beside it hits nothing.
        root->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    }
    // Has to come before the tint below, which writes its colour into this brush.
    SetElementBrush(panel, m_pSpriteSet, backgroundCell, kBrushMode);
    // A user added before the panel arrived gets his colour now.
    auto first = Users.Begin();
    if (first.IsValid()) TintPanel(first->Value);
}

// The user and the panel can arrive in either order, so both AddUser and AttachPanel call this.
// Whichever comes first finds the other half lacking and changes nothing; the second call applies
// the colour.
void ZBWiiUIContextMenuEditorBase::TintPanel(FUser* user) {
    FBrush* brush = m_pPlayerPanel ? m_pPlayerPanel->BackgroundBrush : nullptr;
    if (!user || !brush || !brush->IsKindOf(FSpriteBrush::StaticGetClass())) return;
    FObject* data = user->GetUserData();
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) {
        FtLogf(FTextDevice::FORMAT_WARNING,
               L"ZBWiiUIContextMenuEditorBase: user %d has no player record; the menu keeps its colour\n",
               user->GetUserIndex());
        return;
    }
    const FVector4& colour = static_cast<ZBWiiUserData*>(data)->GetColor();
    static_cast<FSpriteBrush*>(brush)->Color = FColorVec4(colour.x, colour.y, colour.z, colour.w);
}

// UpdateUI is virtual, so a derived menu refreshes its own details here as well, before the first
// frame is drawn.
void ZBWiiUIContextMenuEditorBase::BeginIntro() {
    ZBWiiUIContext::PlayIntro();
    UpdateUI();
    // The state is set only if the base class has not done it already, which avoids entering the
    // same state twice.
    if (State != DISPLAY_INTRO) SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextMenuEditorBase::BeginOutro() {
    ZBWiiUIContext::PlayOutro();
    if (State != DISPLAY_OUTRO) SetState(DISPLAY_OUTRO);
}

// Makes one step per call. The phases have no clip to wait for: an intro or outro ends at the
// first PreDraw that sees it, and HandOver picks up DISPLAY_OUTRO_DONE in a later Tick.
void ZBWiiUIContextMenuEditorBase::StepIntroOutro() {
    if (State == DISPLAY_INTRO) {
        SetState(DISPLAY_SHOWN);
    } else if (State == DISPLAY_OUTRO) {
        SetState(DISPLAY_OUTRO_DONE);
    }
}

// Does nothing until the outro is done. The screen id is the base id plus the player, so base id b
// opens b + 2 for player 2. Whether or not a screen opens, the menu ends up hidden.
void ZBWiiUIContextMenuEditorBase::HandOver(std::initializer_list<uint32_t> allowed) {
    if (State != DISPLAY_OUTRO_DONE) return;
    bool open = false;
    for (uint32_t id : allowed) open |= id == m_NextUIContext && id != MENU_NONE;
    if (open && m_pGame && m_Player >= 0 && m_Player < 4) {
        m_pGame->NextUIContext(GetScreenId(), m_NextUIContext + uint32_t(m_Player), m_Player);
    }
    // Forgets the choice, so that closing the menu next time without picking anything does not
    // reopen the old one.
    m_NextUIContext = MENU_NONE;
    if (State != DISPLAY_HIDDEN) SetState(DISPLAY_HIDDEN);
}

// Matches by user index and returns this screen's own entry, or null when the user does not belong
// to this menu. The handlers use that to ignore the other players' input.
FUser* ZBWiiUIContextMenuEditorBase::OwnUser(const FUser* user) const {
    if (!user) return nullptr;
    auto found = const_cast<FTMap<int, FUser*>&>(Users).Find(user->GetUserIndex());
    return found.IsValid() ? found->Value : nullptr;
}

// The pointer must be an FUIElement::EventArgs or null, as the cast cannot check it.
FUser* ZBWiiUIContextMenuEditorBase::ClickUser(void* arguments) const {
    const auto* click = static_cast<const FUIElement::EventArgs*>(arguments);
    return OwnUser(click ? click->User : nullptr);
}

ZBWiiToolTips* ZBWiiUIContextMenuEditorBase::ToolTips() const {
    return m_pGame ? ZBWiiToolTips::StaticOf(m_pGame->GetUIContext(kScreenToolTip)) : nullptr;
}

// ---- screen ------------------------------------------------------------------------------

void ZBWiiUIContextMenuEditorBase::AddUser(FUser* user) {
    // A menu belongs to one player.
    if (!user || Users.Begin().IsValid()) return;
    FUIContext::AddUser(user);
    TintPanel(user);
}

void ZBWiiUIContextMenuEditorBase::Tick(float dt) {
    ZBWiiUIContext::Tick(dt);
    // The pause menu closes every open editor menu.
    ZBWiiUIContext* pause = m_pGame ? m_pGame->GetUIContext(kScreenPauseMenu) : nullptr;
    // Asked only in the shown state, so an open pause menu does not restart the outro on each
    // tick. A menu still in its intro closes once it has reached the shown state.
    if (State == DISPLAY_SHOWN && pause && pause->IsInWindow()) PlayOutro();
}

void ZBWiiUIContextMenuEditorBase::UserStateChanged(FObject* sender, void* arguments) {
    const auto* change = static_cast<const FUserManager::StateChange*>(arguments);
    if (!change) return;
    // Only the change into state 1 counts; a repeated report of 1 falls through and is ignored.
    if (change->NewState == 1 && change->OldState != 1) {
        // The controller is gone: close without opening what was asked for.
        m_NextUIContext = MENU_NONE;
        PlayOutro();
        return;
    }
    // Passes on only the step from 1 or below to 2 or above: 1 to 2 reaches the base class, 2 to 3
    // does not.
    if (change->NewState >= 2 && change->OldState <= 1) ZBWiiUIContext::UserStateChanged(sender, arguments);
}

// Corners run clockwise from the top left: 0 top left, 1 top right, 2 bottom right, 3 bottom left.
// The margin is half of what the safe area leaves over. With 640 by 480 and factors of 0.9 the
// margins are 32 and 24, so a 100 by 50 panel in corner 2 spans 508 to 608 across and 406 to 456
// down.
FRect ZBWiiUIContextMenuEditorBase::StaticCornerRect(int32_t corner, float width, float height, float safeX,
                                                     float safeY, float w, float h) {
    const float mx = (width - width * safeX) * 0.5f;
    const float my = (height - height * safeY) * 0.5f;
    switch (corner) {
        case 1: return FRect(width - mx - w, my, width - mx, my + h);
        case 2: return FRect(width - mx - w, height - my - h, width - mx, height - my);
        case 3: return FRect(mx, height - my - h, mx + w, height - my);
        // Corner 0 and any value outside 1 to 3 land at the top left; UpdateUI filters out invalid
        // positions beforehand.
        default: return FRect(mx, my, mx + w, my + h);
    }
}

void ZBWiiUIContextMenuEditorBase::UpdateUI() {
    FCanvasPanel* root = GetCanvasPanel();
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    // The position starts at -1, so the panel is not moved until SetMenuPosition has been given a
    // corner from 0 to 3.
    if (!root || !m_pPlayerPanel || m_MenuPosition < 0 || m_MenuPosition > 3 || !viewport) return;
    // Computed from the current output size and safe area on each call, so a changed viewport
    // takes effect at the next refresh.
    const FRect rect = StaticCornerRect(m_MenuPosition, float(viewport->GetOutputWidth()),
                                        float(viewport->GetOutputHeight()), viewport->GetSafeAreaFactorX(),
                                        viewport->GetSafeAreaFactorY(), m_PanelWidth, m_PanelHeight);
    root->SetRect(m_pPlayerPanel, rect);
    // Asks the root for a new layout, so that the changed rectangle is applied to the panel and
    // its buttons.
    root->InvalidateArrange();
}
