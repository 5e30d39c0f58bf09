/*
 * Runs the button that starts and stops a level's simulation, and the badge that flies onto it
 * when a level ends. A background job fetches the sprite set and the panel; until its callback has
 * bound the button, the simulation state and any badge asked for are only remembered, and the
 * callback then applies both. From then on each tick moves the badge and lets the button follow
 * the balloon screen, and rendering draws the badge over the panel. A click must pass a row of
 * checks before the current play mode is asked for a new play state; the click itself leaves the
 * picture alone, which changes through SetSimState.
 */
#include "game/ui/zbwiiuicontextsimstate.h"

#include <cstring>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/scene.h"
#include "engine/render/graphicsdevice.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/buttonbase.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiimultiplayermode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/ui/zbwiifirsttutorial.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextSimState, ZBWiiUIContext)

namespace zbwiiuicontextsimstate {
using S = ZBWiiUIContextSimState;
constexpr const char* kStorage = "UI";
constexpr const char* kLayout = "SimState";  // "SimStateCanvasPanel", "SimState169CanvasPanel"
constexpr uint32_t kScreenPauseMenu = 11;
constexpr uint32_t kScreenBalloon = 57;
constexpr uint32_t kScreenToolTip = 59;
constexpr uint32_t kScreenCurtain = 68;
// The play states the click reads and asks for.
constexpr uint32_t kPlayBuilding = 2;
constexpr uint32_t kPlayRunning = 4;
constexpr uint32_t kStartSingle = 3;
constexpr uint32_t kStartMulti = 5;
constexpr uint32_t kStopMulti = 6;
constexpr uint32_t kStopSingle = 7;
constexpr int32_t kButtonIndex = -1;
// The sprite set's two drawing-mode words for the badge.
constexpr int32_t kBadgeDrawMode = 2;
constexpr uint32_t kBadgeSceneFlag = 0x4;

// Null when there is no game, no current mode or a mode of another kind; the class test is what
// makes the cast valid.
ZBWiiPlayMode* PlayModeOf(ZBWiiGame* game) {
    ZBWiiMode* mode = game ? game->GetCurrentMode() : nullptr;
    return mode && mode->IsKindOf(ZBWiiPlayMode::StaticGetClass()) ? static_cast<ZBWiiPlayMode*>(mode) : nullptr;
}

// The modes in which the button gives way to the large balloon.
bool IsBalloonMode(const ZBWiiMode* mode) {
    return mode && (mode->IsKindOf(ZBWiiSinglePlayerMode::StaticGetClass()) ||
                    mode->IsKindOf(ZBWiiMultiPlayerMode::StaticGetClass()) ||
                    mode->IsKindOf(ZBWiiEditorMode::StaticGetClass()));
}

// -1 stands for "no user known" and is passed on as the player number of the tool tip.
int32_t PlayerOf(const FUIElement::EventArgs* arguments) {
    return arguments && arguments->User ? arguments->User->GetUserIndex() : -1;
}
}  // namespace zbwiiuicontextsimstate

// The entries are read through the NAME enum, so both must keep the same order. The picture names
// do not count up with it: running is "Mode1", paused "Mode2" and stopped "Mode0".
const char* const ZBWiiUIContextSimState::kNames[NAME_COUNT] = {
    "UISpriteSet", "SimStateCanvasPanel", "SimState169CanvasPanel", "SimStateButton", "Mode1",
    "Mode2",       "Mode0",               "DialogButton1",          "DialogButton2",
};

// A cell of -1 keeps Render from drawing a badge before one has been looked up, and the stopped
// picture is what the button gets if no mode sets a state while the layout loads.
ZBWiiUIContextSimState::ZBWiiUIContextSimState(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_OverlayOn(0),
      m_OverlayCell(-1),
      m_pSpriteSet(nullptr),
      m_pButton(nullptr),
      m_TargetX(0.0f),
      m_TargetY(0.0f),
      m_CurrentX(0.0f),
      m_CurrentY(0.0f),
      m_TargetScale(1.0f),
      m_CurrentScale(1.0f),
      m_pLoadedPanel(nullptr),
      m_SimState(SIM_STOPPED),
      m_OverlayPending(0),
      m_OverlaySuccess(0) {}

ZBWiiUIContextSimState::~ZBWiiUIContextSimState() { ReleaseLoaded(); }

// Shared by Exit and the destructor. The handlers go first because the panel may hold the button
// longer than this screen does, and a later event would then call into a screen that is gone.
void ZBWiiUIContextSimState::ReleaseLoaded() {
    if (m_pButton) {
        m_pButton->RemoveEventHandler(FUIElement::EventIDMouseEnter, this,
                                      static_cast<HANDLER>(&ZBWiiUIContextSimState::OnButtonEnter));
        m_pButton->RemoveEventHandler(FUIElement::EventIDMouseLeave, this,
                                      static_cast<HANDLER>(&ZBWiiUIContextSimState::OnButtonLeave));
        m_pButton->RemoveEventHandler(FButtonBase::EventIDClick, this,
                                      static_cast<HANDLER>(&ZBWiiUIContextSimState::ButtonClick));
    }
    FtSafeRelease(m_pButton);
    FtSafeRelease(m_pLoadedPanel);
    FtSafeRelease(m_pSpriteSet);
}

// The result points to static text, so the caller neither frees nor copies it. An unknown state
// gives an empty name rather than null, which lets ApplySimState copy it without a check.
const char* ZBWiiUIContextSimState::StaticStateCell(uint32_t state) {
    switch (state) {
        case SIM_RUNNING: return kNames[NAME_RUNNING];
        case SIM_PAUSED: return kNames[NAME_PAUSED];
        case SIM_STOPPED: return kNames[NAME_STOPPED];
        default: return "";
    }
}

int ZBWiiUIContextSimState::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextsimstate;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    // Without a loader or a job the call fails with 0 and nothing is loaded; the screen then stays
    // without a button, and the methods that need one return early.
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return 0;
    const FName panel = GetLayoutPanelName(kLayout);
    job->SetOuter(this);
    // The loader writes into the members through untyped slots, so their classes are unproven
    // until EventJobDone has tested them. The members must also stay in place while the job runs.
    job->LoadResource(kStorage, kNames[NAME_SPRITES], reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->LoadResource(kStorage, static_cast<const char*>(panel), reinterpret_cast<FObject**>(&m_pLoadedPanel));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextSimState::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextSimState::Exit() {
    ReleaseLoaded();
    m_OverlayOn = 0;
    ZBWiiUIContext::Exit();
}

// Turns the loaded objects into a working screen. Objects of a wrong class are dropped first, so
// that the checks below treat them just like missing ones.
void ZBWiiUIContextSimState::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextsimstate;
    if (m_pSpriteSet && !m_pSpriteSet->IsKindOf(FSpriteSet::StaticGetClass())) FtSafeRelease(m_pSpriteSet);
    if (m_pLoadedPanel && !m_pLoadedPanel->IsKindOf(FCanvasPanel::StaticGetClass())) FtSafeRelease(m_pLoadedPanel);
    FCanvasPanel* root = m_pLoadedPanel;
    FUIElement* found = root ? root->FindChild(FName(kNames[NAME_BUTTON])) : nullptr;
    FButton* button = found && found->IsKindOf(FButton::StaticGetClass()) ? static_cast<FButton*>(found) : nullptr;
    // The pictures and badges are not required: a missing cell draws nothing.
    const char* required[3] = {kNames[NAME_SPRITES], IsWideLayout() ? kNames[NAME_WIDE_PANEL] : kNames[NAME_PANEL],
                               kNames[NAME_BUTTON]};
    // The index follows the order of the array above: 0 the sprite set, 1 the panel of the current
    // aspect, 2 the button. Past the return below all three are known to exist.
    const bool complete = EndLoading(kStorage, required, 3, [&](int i) -> bool {
        if (i == 0) return m_pSpriteSet != nullptr;
        if (i == 1) return root != nullptr;
        return button != nullptr;
    });
    if (!complete) return;

    ShowCanvasPanel(root);
    root->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    if (m_pGame) root->RenderTransform = m_pGame->GetRenderTransform();
    // Takes a reference of its own beside the panel's, which ReleaseLoaded gives back.
    FtReplaceCounted(m_pButton, button);
    m_pButton->AddEventHandler(FUIElement::EventIDMouseEnter, this,
                               static_cast<HANDLER>(&ZBWiiUIContextSimState::OnButtonEnter));
    m_pButton->AddEventHandler(FUIElement::EventIDMouseLeave, this,
                               static_cast<HANDLER>(&ZBWiiUIContextSimState::OnButtonLeave));
    m_pButton->AddEventHandler(FButtonBase::EventIDClick, this,
                               static_cast<HANDLER>(&ZBWiiUIContextSimState::ButtonClick));
    ZBWiiUIElementData::StaticAttach(m_pButton, kButtonIndex);
    // The picture a mode set while loading (else the stopped one) and a
    // badge asked for meanwhile.
    ApplySimState();
    if (m_OverlayPending) ApplyGoalOverlay();
    // Comes last, since Tick and Render take this flag as the sign that the button and the sprite
    // set are ready.
    SetJobDone(1);
}

void ZBWiiUIContextSimState::OnButtonEnter(FObject* sender, void* arguments) {
    ButtonMouseEnter(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

void ZBWiiUIContextSimState::OnButtonLeave(FObject* sender, void* arguments) {
    ZBWiiUIContext::ButtonMouseLeave(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

// Also cancels a badge, whether flying or still waiting for the layout. A mode that wants both
// must therefore set the state first and call StartGoalOverlay afterwards; the other way round the
// badge is lost.
void ZBWiiUIContextSimState::SetSimState(uint32_t state) {
    m_SimState = state;
    m_OverlayOn = 0;
    m_OverlayPending = 0;
    ApplySimState();
}

void ZBWiiUIContextSimState::ApplySimState() {
    // Returning here loses nothing: the state stays in m_SimState and EventJobDone calls again
    // once the button is bound.
    if (!m_pButton || !m_pSpriteSet || !m_pRootPanel) return;
    char cell[64];
    std::memset(cell, 0, sizeof(cell));
    // Copies at most 63 characters into the zeroed buffer, so the name is terminated even if it
    // were longer.
    std::strncpy(cell, StaticStateCell(m_SimState), sizeof(cell) - 1);
    FSpriteBrush* brush = new (m_pRootPanel, FName::NONE, FName::NONE, 0)
        FSpriteBrush(m_pSpriteSet, FName(cell), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
    m_pButton->SetBackgroundBrush(brush);
    // Gives up the reference from creation, which must wait until the button has been handed the
    // brush.
    brush->Release();
}

// Any nonzero result counts as success. The request is marked as pending before the attempt, so an
// early return in ApplyGoalOverlay leaves it standing for EventJobDone.
void ZBWiiUIContextSimState::StartGoalOverlay(int32_t result) {
    m_OverlaySuccess = result != 0 ? 1 : 0;
    m_OverlayPending = 1;
    ApplyGoalOverlay();
}

void ZBWiiUIContextSimState::ApplyGoalOverlay() {
    if (!m_pButton || !m_pSpriteSet) return;
    m_OverlayPending = 0;
    // A cell the set does not have leaves a negative index, and Render then skips the badge.
    m_OverlayCell = m_pSpriteSet->FindCell(FName(kNames[m_OverlaySuccess ? NAME_SUCCESS : NAME_FAILURE]));
    const FRect rect = m_pButton->GetRect();
    // The target is taken from the button's place at this moment and is not updated later. A
    // button at left 500, top 380 gives the target 515, 395.
    m_TargetX = rect.l + kBadgeOffset;
    m_TargetY = rect.t + kBadgeOffset;
    m_CurrentX = kBadgeStartX;
    m_CurrentY = kBadgeStartY;
    m_TargetScale = 1.0f;
    m_CurrentScale = kBadgeStartScale;
    m_OverlayOn = 1;
}

void ZBWiiUIContextSimState::InitParameter(int parameter) {
    ZBWiiUIContext::InitParameter(parameter);
    m_OverlayOn = 0;
    m_OverlayPending = 0;
}

// Setting the stopped state also clears a badge left from the last showing, so a mode's own state
// and badge have to come after this call.
void ZBWiiUIContextSimState::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    SetSimState(SIM_STOPPED);
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextSimState::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    SetState(DISPLAY_OUTRO);
}

// The intro has no animation of its own: it ends with the first draw. Until then Tick neither
// moves the badge nor touches the button's visibility.
void ZBWiiUIContextSimState::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (State == DISPLAY_INTRO) SetState(DISPLAY_SHOWN);
    else if (State == DISPLAY_OUTRO) SetState(DISPLAY_OUTRO_DONE);
}

void ZBWiiUIContextSimState::Reset() {
    ZBWiiUIContext::Reset();
    m_OverlayOn = 0;
    m_OverlayPending = 0;
}

// Without the balloon screen the button is hidden. With the balloon in the window it is hidden
// only in the balloon modes and otherwise left as it is. Once the balloon has gone, a hidden
// button is shown again.
void ZBWiiUIContextSimState::FollowBalloon() {
    using namespace zbwiiuicontextsimstate;
    if (!m_pButton) return;
    ZBWiiUIContext* balloon = m_pGame ? m_pGame->GetUIContext(kScreenBalloon) : nullptr;
    // "Visible" is judged on the button and its ancestors.
    const bool shown = m_pButton->IsVisible() != 0;
    if (!balloon) {
        if (shown) m_pButton->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
    } else if (balloon->IsInWindow()) {
        if (shown && IsBalloonMode(m_pGame->GetCurrentMode())) m_pButton->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
    } else if (!shown) {
        m_pButton->SetVisibility(FUIElement::VISIBILITY_VISIBLE);
    }
}

void ZBWiiUIContextSimState::Tick(float dt) {
    ZBWiiUIContext::Tick(dt);
    if (State == DISPLAY_SHOWN && IsJobDone() && IsBuilt()) {
        FollowBalloon();
        if (m_OverlayOn) {
            // Each tick covers a quarter of what is left, whatever dt is, so the flight starts
            // fast and settles softly. From 800 towards 515 the x goes to 728.75 and then 675.31;
            // the scale falls from 100 to 75.25 and then 56.69. The badge stays on after arriving
            // until something clears m_OverlayOn.
            m_CurrentX += (m_TargetX - m_CurrentX) * kBadgeStep;
            m_CurrentY += (m_TargetY - m_CurrentY) * kBadgeStep;
            m_CurrentScale += (m_TargetScale - m_CurrentScale) * kBadgeStep;
        }
    }
    // The else lets one tick take one step only, so a finished outro can be seen by others before
    // the screen counts as hidden.
    if (State == DISPLAY_OUTRO) SetState(DISPLAY_OUTRO_DONE);
    else if (State == DISPLAY_OUTRO_DONE) SetState(DISPLAY_HIDDEN);
}

void ZBWiiUIContextSimState::Render(FScene* scene) {
    using namespace zbwiiuicontextsimstate;
    // The base draws the panel with the button first; the badge has to come after it to lie on
    // top.
    ZBWiiUIContext::Render(scene);
    if (!IsJobDone() || !m_OverlayOn || !m_pSpriteSet || m_OverlayCell < 0) return;
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    if (!device) return;
    const float w = float(viewport->GetOutputWidth()), h = float(viewport->GetOutputHeight());
    FMatrix4 view, projection, scaling, translation, world;
    view.LookAt(FVector3(0.0f, 0.0f, -1.0f), FVector3(0.0f, 0.0f, 0.0f), FVector3(0.0f, 1.0f, 0.0f));
    // The projection spans the output width and height, so one unit of the badge's position is one
    // output pixel.
    projection.Ortho(0.0f, h, 0.0f, w, 100.0f, -100.0f);
    FScene flat(device, view, projection, 0.0f, 0.0f);
    flat.m_SceneFlags |= kBadgeSceneFlag;
    FtMatrixScaling(&scaling, m_CurrentScale, m_CurrentScale, 1.0f);
    FtMatrixTranslation(&translation, m_CurrentX, m_CurrentY, 0.0f);
    // Scaling comes before translation, so the badge grows about its own origin. In the other
    // order a scale of 75 would also multiply its position and throw it off the screen.
    FtMatrixMultiply(&world, &scaling, &translation);
    device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
    device->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
    m_pSpriteSet->ColorOp = kBadgeDrawMode;
    m_pSpriteSet->AlphaOp = kBadgeDrawMode;
    m_pSpriteSet->DrawCell(&flat, m_OverlayCell, world, FVector4(1.0f, 1.0f, 1.0f, 1.0f), nullptr, 0);
    // Both states go back to fixed values, not to what they were before: whatever draws next finds
    // lighting on and blending off.
    device->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
    device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
}

// A screen that is still opening or closing covers the button too, since any state but hidden
// counts. A screen the game does not have covers nothing.
bool ZBWiiUIContextSimState::IsCovered() const {
    using namespace zbwiiuicontextsimstate;
    if (!m_pGame) return false;
    for (uint32_t id : {kScreenCurtain, kScreenPauseMenu}) {
        const ZBWiiUIContext* screen = m_pGame->GetUIContext(id);
        if (screen && screen->State != DISPLAY_HIDDEN) return true;
    }
    return false;
}

// The samples are static members shared by all framework buttons, so this also cuts off one that
// another button started.
void ZBWiiUIContextSimState::StopButtonSamples() const {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FSoundDevice* sound = viewport ? viewport->GetSoundDevice() : nullptr;
    if (!sound) return;
    if (FButtonBase::m_pHoverSample) sound->StopSound(FButtonBase::m_pHoverSample);
    if (FButtonBase::m_pClickSample) sound->StopSound(FButtonBase::m_pClickSample);
}

void ZBWiiUIContextSimState::ButtonClick(FObject*, void* arguments) {
    using namespace zbwiiuicontextsimstate;
    // Under the curtain or the pause menu the button is silent; the click
    // is weighed all the same (the state and the players refuse it there).
    if (IsCovered()) StopButtonSamples();
    ZBWiiPlayMode* mode = PlayModeOf(m_pGame);
    // Play states below 2 are too early for a start or stop, and a click during the intro or outro
    // is dropped.
    if (!mode || mode->GetPlayState() < kPlayBuilding || State != DISPLAY_SHOWN) return;
    FUserManager* manager = FtGetUserManager();
    // One player who is not idle blocks the button for everybody. Users without game data of this
    // class are passed over and do not block it.
    for (int i = 0; manager && i < manager->GetUserCount(); i++) {
        FUser* user = manager->GetUser(i);
        FObject* data = user ? user->GetUserData() : nullptr;
        if (data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) &&
            static_cast<ZBWiiUserData*>(data)->GetUserState() != ZBWiiUserData::STATE_IDLE) {
            return;
        }
    }
    // Only a tutorial can lock the button; with any other controller the result is null and the
    // click goes on.
    if (const ZBWiiTutorialController* tutorial = ZBWiiTutorialController::StaticOf(mode->GetModeController())) {
        if (!tutorial->IsStartStopEnabled()) return;
    }
    const FUIElement::EventArgs* args = static_cast<const FUIElement::EventArgs*>(arguments);
    // The clicking user's focus must be on a button. A click that carries no user ends here, as
    // its focus is null.
    FUIElement* focus = args && args->User ? FUIContext::GetFocusElement(args->User) : nullptr;
    if (!focus || !focus->IsKindOf(FButton::StaticGetClass())) return;
    const bool multi = mode->IsKindOf(ZBWiiMultiPlayerMode::StaticGetClass());
    // State 4 means running and asks for a stop: 6 in multiplayer, 7 elsewhere. Any other state
    // that got this far asks for a start, 5 or 3.
    if (mode->GetPlayState() == kPlayRunning) mode->SetPlayMode(multi ? kStopMulti : kStopSingle);
    else mode->SetPlayMode(multi ? kStartMulti : kStartSingle);
}

void ZBWiiUIContextSimState::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextsimstate;
    if (IsCovered()) {
        StopButtonSamples();
        return;
    }
    // The class test comes first because ToolTipText is read from FControl below.
    if (!sender || !sender->IsKindOf(FControl::StaticGetClass()) || State != DISPLAY_SHOWN) return;
    ZBWiiToolTips* tips = m_pGame ? ZBWiiToolTips::StaticOf(m_pGame->GetUIContext(kScreenToolTip)) : nullptr;
    if (!tips) return;
    const int32_t player = PlayerOf(arguments);
    // The text is set before the tip is enabled, so the tip does not come up with the words of the
    // button visited before. Without a user the player number is -1.
    tips->SetToolTipText(nullptr, static_cast<FControl*>(sender)->ToolTipText, player);
    tips->Enable(player, 1);
}
