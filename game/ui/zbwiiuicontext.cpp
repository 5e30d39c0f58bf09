/*
 * Forms the common base of the game's screens: it owns the shown panel and the 3D menu model,
 * keeps the menu button records and drives tool tips and hover growth. Init stores the game,
 * through which the cameras, the event manager and other screens are reached, so it comes first; a
 * panel must be shown before AddMenuButton can search it by default. Events arrive in the On...
 * handlers, which pass them typed to the methods that change records and element data; later ticks
 * turn those into movement. EndLoading releases the model for posing and drawing, and ReleaseTree
 * withdraws it.
 */
#include "game/ui/zbwiiuicontext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/app/application.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/buttonbase.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContext, FUIContext)

namespace zbwiiuicontext {
// The tool-tip screen, whose button hints the outro hides and whose tool
// tips the buttons show.
constexpr uint32_t kScreenToolTip = 59;
// The cursor flags a returning remote's pointer gets: drawn, and moved by
// its pointer again.
constexpr uint32_t kReturnCursorFlags = ZBWiiMotionCursor::FLAG_WRITTEN_WITH_TAKES | ZBWiiMotionCursor::FLAG_DRAWN |
                                        ZBWiiMotionCursor::FLAG_TAKES_POINTER;
// The user state the game gives a player whose remote came back.
constexpr uint32_t kReturnedUserState = 3;
// The 16:9 aspect as the game sets it: the float nearest 16/9 (0x3FE38E39).
constexpr float kWideAspect = 16.0f / 9.0f;

// name + suffix in a zeroed buffer of 128; false (logged) for a name longer
// than the menu buttons' limit.
bool ComposeMenuName(const char* name, const char* suffix, char (&out)[128], const char* operation) {
    // The zero fill also supplies the terminator, since neither copy below writes one: "Play" and
    // "Button" become "PlayButton" followed by zeros.
    std::memset(out, 0, sizeof(out));
    const size_t length = name ? std::strlen(name) : 0;
    // The length is tested before anything is copied, because the copies themselves check no
    // bounds. A null name fails here too and leaves an empty string in the buffer.
    if (!name || length > size_t(ZBWiiUIContext::kMenuNameMax)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContext::%hs: the menu button name %hs is longer than %d characters\n",
               operation, name ? name : "(null)", ZBWiiUIContext::kMenuNameMax);
        return false;
    }
    std::memcpy(out, name, length);
    std::memcpy(out + length, suffix, std::strlen(suffix));
    return true;
}

bool IsFinite(const FMatrix4& m) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            // One infinite or NaN element is enough to reject the matrix.
            if (!std::isfinite(m.m[r][c])) return false;
        }
    }
    return true;
}

bool IsZero(const FMatrix4& m) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            // An exact comparison: negative zero counts as zero, while NaN does not, which is why
            // StaticSetHoverScale tests for finite values as well.
            if (m.m[r][c] != 0.0f) return false;
        }
    }
    return true;
}

ZBWiiToolTips* ToolTipsOf(ZBWiiGame* game) {
    // Null without a game, and also when screen 59 is absent or does not implement the tool tips,
    // so callers need one test for all three.
    return game ? ZBWiiToolTips::StaticOf(game->GetUIContext(kScreenToolTip)) : nullptr;
}

// The user an element event came from, by its typed record.
int32_t PlayerOf(const FUIElement::EventArgs* arguments) {
    // Without a user the player is -1, and the callers hand that number on to the tool tips as it
    // is.
    return arguments && arguments->User ? arguments->User->GetUserIndex() : -1;
}
}  // namespace zbwiiuicontext

ZBWiiUIContext::ZBWiiUIContext(FInputDevice* device, int width, int height)
    : FUIContext(uint32_t(width), uint32_t(height), device),
      m_RepeatInterval(kRepeatInterval),
      m_pGame(nullptr),
      m_pRootPanel(nullptr),
      m_ViewWidth(0.0f),
      m_ViewHeight(0.0f),
      m_Timers{0.0f, 0.0f, 0.0f},
      m_AnimationClock(0.0f),
      m_JobDone(0),
      m_MenuButtons(FMEM_HEAP_DEFAULT),
      m_pMenuModel(nullptr),
      m_pModelInstance(nullptr),
      m_Parameter(0),
      m_Initialised(0),
      m_Built(1) {
    // The built flag starts at 1, so a screen that never calls EndLoading is not closed by Tick
    // for missing parts.
    m_MenuButtons.SetGrow(8);
    State = DISPLAY_HIDDEN;
}

ZBWiiUIContext::~ZBWiiUIContext() {
    ReleaseTree();
    m_MenuButtons.Empty(0);
}

void ZBWiiUIContext::ReleaseTree() {
    // Cleared first, so that PoseMenuModel and DrawMenuModel do nothing from here on. The button
    // records are not touched; the destructor and RemoveAllMenuButtons empty those.
    m_JobDone = 0;
    if (FCanvasPanel* panel = m_pRootPanel) {
        // Keeps the panel alive until the block ends, whatever references are dropped while its
        // children go.
        FHold hold(panel);
        panel->RemoveAllChildren();
        // Someone else may still count the panel, so it must not go on pointing at this screen.
        panel->SetContext(nullptr);
        FtSafeRelease(m_pRootPanel);
    }
    FtSafeRelease(m_pMenuModel);
    FtSafeRelease(m_pModelInstance);
}

// ---- engine context ------------------------------------------------------------------

void ZBWiiUIContext::Tick(float dt) {
    // The base runs first, so the tests below see the display state it leaves behind.
    FUIContext::Tick(dt);
    if (State == DISPLAY_SHOWN) {
        // The timers run only while the screen is fully shown. They are not stopped at zero, so a
        // reader must test for zero or less, not for equality.
        for (float& timer : m_Timers) timer -= dt;
    }
    // A screen without all it needs closes as soon as it is shown.
    if (!m_Built && State != DISPLAY_HIDDEN) SetState(DISPLAY_HIDDEN);
}

void ZBWiiUIContext::Render(FScene* scene) { FUIContext::Render(scene); }

// ---- the 3D menu model ----------------------------------------------------------------

void ZBWiiUIContext::BuildMenuModel(FSkeletalModel* model, std::initializer_list<FSkeletalAnimation*> clips) {
    // A null model leaves the present model and instance as they are.
    if (!model) return;
    SetMenuModel(model);
    FSkeletalModelInstance* instance = new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FSkeletalModelInstance();
    if (!instance) return;
    instance->Init(model);
    SetModelInstance(instance);
    // Gives up the reference from creation. The instance lives on through the count
    // SetModelInstance took, so the pointer stays usable below.
    instance->Release();
    if (instance->GetSkeleton()) {
        for (FSkeletalAnimation* clip : clips) {
            if (!clip) continue;
            // Each clip gets a skeleton of its own, so playing one clip does not overwrite the
            // pose of another; BindMenuInstance then selects whose pose the instance shows. A clip
            // whose copy fails keeps the skeleton it had.
            FObject* copy = instance->GetSkeleton()->Clone(FName::NONE, FName::NONE, this, 1, 1);
            if (!copy) continue;
            clip->SetSkeleton(static_cast<FSkeleton*>(copy));
            copy->Release();
        }
    }
    // The palettes are sized by the bone count of the model's own skeleton, the source all the
    // clip copies share in shape.
    if (FSkeleton* skeleton = model->GetSkeleton()) FtSizeSkinPalettes(instance, uint32_t(skeleton->GetBoneCount()));
}

FSkeleton* ZBWiiUIContext::GetMenuSkeleton() const {
    // The class is checked before the cast, because the member may hold an instance without a
    // skeleton.
    if (!m_pModelInstance || !m_pModelInstance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) return nullptr;
    return static_cast<FSkeletalModelInstance*>(m_pModelInstance)->GetSkeleton();
}

void ZBWiiUIContext::BindMenuInstance(FSkeletalAnimation* clip) {
    // A clip without a skeleton changes nothing, so the instance keeps the one bound before.
    if (!clip || !clip->GetSkeleton()) return;
    if (m_pModelInstance && m_pModelInstance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) {
        static_cast<FSkeletalModelInstance*>(m_pModelInstance)->SetSkeleton(clip->GetSkeleton());
    }
}

void ZBWiiUIContext::PoseMenuModel() {
    // Waits for EndLoading, so no half-loaded model is posed.
    if (!IsJobDone() || !m_pMenuModel || !m_pModelInstance) return;
    if (!m_pModelInstance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) return;
    FtPoseSkeletalParts(m_pMenuModel, static_cast<FSkeletalModelInstance*>(m_pModelInstance));
}

void ZBWiiUIContext::DrawMenuModel() {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    if (!device || !camera || !IsJobDone() || !m_pMenuModel || !m_pModelInstance) return;
    // A scene of its own on the UI camera keeps the model apart from the scene the caller is
    // drawing. The model goes in with the identity matrix, so its position comes from its posed
    // parts alone.
    FScene menu(device, camera);
    m_pGame->DrawModelInstance(&menu, m_pMenuModel, m_pModelInstance, FMatrix4::IDENTITY, m_pGame->GetUILight());
}

void ZBWiiUIContext::ShowMenuPanel(FCanvasPanel* panel) {
    if (!panel) return;
    ShowCanvasPanel(panel);
    // ShowCanvasPanel has just made the panel the root, so the member is not null here. The panel
    // itself gives up focus and hit tests, which leaves the pointer to the elements inside it.
    m_pRootPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    m_pRootPanel->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    if (m_pGame) m_pRootPanel->RenderTransform = m_pGame->GetRenderTransform();
}

FUser* ZBWiiUIContext::ScreenUser(const FUser* user) {
    if (!user) return nullptr;
    // Looks the user up by index and returns the screen's own entry, so a user who is not on this
    // screen gives null.
    auto found = Users.Find(user->GetUserIndex());
    return found.IsValid() ? found->Value : nullptr;
}

void ZBWiiUIContext::ShowMenuButtonTip(FUser* user, bool on) {
    FUIElement* hover = user ? GetHoverElement(user) : nullptr;
    // Tool tips are taken from buttons only; any other hovered element leaves the tip as it is,
    // even when hiding was asked for.
    if (!hover || !hover->IsKindOf(FButton::StaticGetClass())) return;
    ZBWiiToolTips* tips = zbwiiuicontext::ToolTipsOf(m_pGame);
    if (!tips) return;
    if (on) {
        FButton* button = static_cast<FButton*>(hover);
        // The texts are set before the tip is enabled, so it does not appear with those of the
        // button before. Hiding leaves the texts alone.
        tips->SetToolTipText(button->ToolTipHead, button->ToolTipText, user->GetUserIndex());
    }
    tips->Enable(user->GetUserIndex(), on ? 1 : 0);
}

void ZBWiiUIContext::Reset() {
    for (auto it = Users.Begin(); it.IsValid(); ++it) {
        FUser* user = it->Value;
        if (!user) continue;
        // Both sides are cleared, the screen's hover entry and the user's own four references, so
        // no user goes on pointing at an element of a hidden screen.
        ClearHoverElement(user);
        user->SetFocusElement(nullptr);
        user->SetHoverElement(nullptr);
        user->SetCapturedElement(nullptr);
        user->SetModalElement(nullptr);
    }
    for (int i = 0; i < Elements.GetCount(); i++) {
        if (ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(Elements[i])) {
            // With the flag and the time both 0, the next UpdateUIHoverFX takes its last branch,
            // which restores the identity transform and ends the ticking.
            data->m_Hovering = 0;
            data->m_HoverTime = 0.0f;
        }
    }
    SetState(DISPLAY_HIDDEN);
}

void ZBWiiUIContext::OnDisplay() {
    for (auto it = Users.Begin(); it.IsValid(); ++it) {
        // Hover left from an earlier showing is dropped, so the pointer has to enter an element
        // anew.
        if (it->Value) ClearHoverElement(it->Value);
    }
}

// ---- the screens' operations ---------------------------------------------------------

int ZBWiiUIContext::Init(ZBWiiGame* game) {
    // A screen initialised again first undoes what it built.
    if (m_Initialised) Exit();
    m_Initialised = 1;
    // Undoes the result of an earlier failed load, which would otherwise make Tick close the
    // screen at once.
    m_Built = 1;
    // Stored only after Exit has run, so the teardown above still works with the previous game.
    m_pGame = game;
    if (FViewport* viewport = game ? game->GetMainViewport() : nullptr) {
        // Without a game or a viewport the sizes keep their former values. The view size and the
        // context's own size come from different measures of the viewport and need not be equal.
        m_ViewWidth = float(viewport->GetWidth());
        m_ViewHeight = float(viewport->GetHeight());
        Width = viewport->GetOutputWidth();
        Height = viewport->GetOutputHeight();
    }
    return 1;
}

void ZBWiiUIContext::Exit() {
    // Cleared so that the next Init does not tear down a second time.
    m_Initialised = 0;
    ReleaseTree();
}

void ZBWiiUIContext::PlayOutro() {
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        MenuButton& button = m_MenuButtons[i];
        // Only hovered or grown buttons start to shrink. A button at rest (0) or already on its
        // way back (4 and 5) keeps its state.
        if (button.State >= 1 && button.State <= 3) button.State = 4;
    }
    if (ZBWiiToolTips* tips = zbwiiuicontext::ToolTipsOf(m_pGame)) tips->SetButtonHintMask(0);
}

void ZBWiiUIContext::ActivateEventHandler() {
    FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr;
    // Without an event manager the screen simply stays without these two inputs. Both names lead
    // to the On... handlers, and from there to EventBack and EventSelect, which a screen can
    // override.
    if (!events) return;
    events->AddEventHandler(FName("SpecialDown"), this, static_cast<HANDLER>(&ZBWiiUIContext::OnBackInput));
    events->AddEventHandler(FName("GrabStart"), this, static_cast<HANDLER>(&ZBWiiUIContext::OnSelectInput));
}

void ZBWiiUIContext::DeactivateEventHandler() {
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        // Takes out whatever this screen has registered with the manager, including handlers a
        // derived screen added there itself.
        events->RemoveAllEventHandlerWithReceiver(this);
    }
}

void ZBWiiUIContext::EventSelect(FObject*, FInputMap::EventArgs*) {
    if (!m_pMenuModel) return;
    // Unlike PlayOutro this sets every record to 4, those at rest too. Under
    // ZBWiiSummarySteps::Bounce a record with weight 0 then passes through 5 and is back at 0 on
    // the second call.
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) m_MenuButtons[i].State = 4;
}

void ZBWiiUIContext::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    FUser* user = arguments ? arguments->User : nullptr;
    // The request counts only while the screen is fully shown, so pressing back during a
    // transition does not start the outro again.
    if (!user || State != DISPLAY_SHOWN) return;
    auto found = Users.Find(user->GetUserIndex());
    if (!found.IsValid()) return;
    PlayOutro();
}

void ZBWiiUIContext::UserStateChanged(FObject*, void* arguments) {
    const auto* change = static_cast<const FUserManager::StateChange*>(arguments);
    if (!change) return;
    // A user entering state 1 sends the buttons back to rest, but only on a screen with a 3D menu
    // model.
    if (change->NewState == 1 && change->OldState != 1) {
        if (m_pMenuModel) {
            for (int i = 0; i < m_MenuButtons.GetCount(); i++) m_MenuButtons[i].State = 4;
        }
        return;
    }
    // Lets through a rise from 0 or 1 to at least 2: 1 to 2 goes on, while 2 to 3 ends here.
    if (change->NewState < 2 || change->OldState > 1) return;
    FUser* user = change->User;
    // The record may come without a user; the channel then has to find him.
    if (!user) {
        FUserManager* users = FtGetUserManager();
        user = users ? users->FindUser(change->Channel) : nullptr;
    }
    if (!user) return;
    // Set before the game's record is looked for, so a user without one still gets the state.
    user->SetUserState(zbwiiuicontext::kReturnedUserState);
    // A user without the game's record has no pointer of the game to restore.
    FObject* data = user->GetUserData();
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    if (ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor()) {
        cursor->RaiseFlags(zbwiiuicontext::kReturnCursorFlags);
    }
}

void ZBWiiUIContext::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    if (!sender || !sender->IsKindOf(FUIElement::StaticGetClass())) return;
    FUIElement* element = static_cast<FUIElement*>(sender);
    // The tip texts are members of FControl, hence the class test before the cast. The growth
    // further down starts for other elements and in other display states too.
    if (State == DISPLAY_SHOWN && element->IsKindOf(FControl::StaticGetClass())) {
        const int32_t player = zbwiiuicontext::PlayerOf(arguments);
        if (ZBWiiToolTips* tips = zbwiiuicontext::ToolTipsOf(m_pGame)) {
            FControl* control = static_cast<FControl*>(element);
            tips->SetToolTipText(control->ToolTipHead, control->ToolTipText, player);
            tips->Enable(player, 1);
        }
    }
    StartUIHoverFX(element);
}

void ZBWiiUIContext::ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    if (!sender || !sender->IsKindOf(FUIElement::StaticGetClass())) return;
    // There is no test of the display state here, so a tip still goes away when the pointer leaves
    // while the screen is closing.
    if (ZBWiiToolTips* tips = zbwiiuicontext::ToolTipsOf(m_pGame)) tips->Enable(zbwiiuicontext::PlayerOf(arguments), 0);
    StopUIHoverFX(static_cast<FUIElement*>(sender));
}

void ZBWiiUIContext::ButtonTick(FObject* sender, FUIElement::TickEventArgs* arguments) {
    if (!sender || !sender->IsKindOf(FUIElement::StaticGetClass())) return;
    // Without arguments the step is 0 seconds, which redraws the present size without moving it
    // on.
    UpdateUIHoverFX(static_cast<FUIElement*>(sender), arguments ? arguments->DeltaTime : 0.0f);
}

void ZBWiiUIContext::MenuButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs*) {
    if (!sender || !sender->IsKindOf(FButton::StaticGetClass())) return;
    const FName name = sender->GetName();
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        MenuButton& button = m_MenuButtons[i];
        if (button.ButtonName != name) continue;
        const uint64_t now = FApplication::StaticGetRunTime();
        // The last entry restarts on each entry and drives the weight. The first entry is kept
        // until the button has come fully to rest, so a quick return continues the bounce in phase
        // instead of starting it over.
        button.LastEntryTime = now;
        if (button.FirstEntryTime == 0) button.FirstEntryTime = now;
        // A button already growing or grown (1 to 3) keeps its state.
        if (button.State == 0 || button.State == 4 || button.State == 5) button.State = 1;
        return;
    }
}

void ZBWiiUIContext::MenuButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    if (!sender || !sender->IsKindOf(FButton::StaticGetClass())) return;
    FUIElement* element = static_cast<FUIElement*>(sender);
    // Another player still on the button keeps it as it is.
    FUIContext* screen = element->GetContext();
    FUser* leaving = arguments ? arguments->User : nullptr;
    if (FUserManager* users = FtGetUserManager()) {
        for (int i = 0; screen && i < users->GetUserCount(); i++) {
            FUser* other = users->GetUser(i);
            // With no user in the arguments nobody is taken as the one leaving, so every user on
            // the screen can hold the button.
            if (!other || other == leaving || !screen->HasUser(other)) continue;
            if (GetFocusElement(other) == element) return;
        }
    }
    const FName name = sender->GetName();
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        if (m_MenuButtons[i].ButtonName != name) continue;
        // Set whatever the state was; the weight then shrinks from the value it had reached.
        m_MenuButtons[i].State = 4;
        return;
    }
}

// ---- handlers ----------------------------------------------------------------------------

void ZBWiiUIContext::OnSelectInput(FObject* sender, void* arguments) {
    // The engine's handler type carries an untyped argument. These handlers only cast it to the
    // type belonging to their event, so each must stay bound to that event alone.
    EventSelect(sender, static_cast<FInputMap::EventArgs*>(arguments));
}
void ZBWiiUIContext::OnBackInput(FObject* sender, void* arguments) {
    EventBack(sender, static_cast<FInputMap::EventArgs*>(arguments));
}
void ZBWiiUIContext::OnButtonMouseEnter(FObject* sender, void* arguments) {
    ButtonMouseEnter(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}
void ZBWiiUIContext::OnButtonMouseLeave(FObject* sender, void* arguments) {
    ButtonMouseLeave(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}
void ZBWiiUIContext::OnButtonTick(FObject* sender, void* arguments) {
    ButtonTick(sender, static_cast<FUIElement::TickEventArgs*>(arguments));
}
void ZBWiiUIContext::OnMenuButtonMouseEnter(FObject* sender, void* arguments) {
    MenuButtonMouseEnter(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}
void ZBWiiUIContext::OnMenuButtonMouseLeave(FObject* sender, void* arguments) {
    MenuButtonMouseLeave(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

// ---- layout ------------------------------------------------------------------------------

void ZBWiiUIContext::ShowCanvasPanel(FCanvasPanel* panel) {
    // The new reference first: the panel shown may be the one held.
    if (panel) panel->AddRef();
    if (m_pRootPanel) {
        // The old panel is hidden and detached before the new one is shown. When both are the
        // same, the steps below make it visible and attach it again.
        m_pRootPanel->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
        m_pRootPanel->SetContext(nullptr);
    }
    FCanvasPanel* old = m_pRootPanel;
    // The member changes before the old reference is released, so it does not point at a panel
    // being destroyed. A null panel just takes the old one away.
    m_pRootPanel = panel;
    if (old) old->Release();
    if (panel) {
        panel->SetVisibility(FUIElement::VISIBILITY_VISIBLE);
        panel->SetContext(this);
    }
}

// An exact comparison works for sizes in true 16:9, since 1280.0f / 720.0f rounds to the same
// float as 16.0f / 9.0f. A near value such as 854 / 480 counts as not wide.
bool ZBWiiUIContext::StaticIsWideAspect(float aspect) { return aspect == zbwiiuicontext::kWideAspect; }

bool ZBWiiUIContext::IsWideLayout() const {
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    return camera && StaticIsWideAspect(camera->GetAspect());
}

FName ZBWiiUIContext::GetLayoutPanelName(const char* layout) const {
    char name[128] = {};
    // "Main" gives "Main169CanvasPanel" in the wide layout and "MainCanvasPanel" otherwise, also
    // when there is no camera. Longer results are cut to 127 characters.
    std::snprintf(name, sizeof(name), "%s%s", layout ? layout : "", IsWideLayout() ? "169CanvasPanel" : "CanvasPanel");
    return FName(name);
}

// ---- menu buttons --------------------------------------------------------------------------

void ZBWiiUIContext::AddMenuButton(const char* name, unsigned int index, HANDLER handler, FCanvasPanel* panel) {
    char composed[128];
    if (!zbwiiuicontext::ComposeMenuName(name, "Button", composed, "AddMenuButton")) return;
    const FName buttonName(composed);
    FCanvasPanel* where = panel ? panel : m_pRootPanel;
    FUIElement* element = where ? where->FindChild(buttonName) : nullptr;
    // The buffer can be used again because the button name has already been taken from it. The
    // result needs no test: the same name passed the length check above.
    zbwiiuicontext::ComposeMenuName(name, "Bone", composed, "AddMenuButton");
    const FName boneName(composed);
    // A button the panel lacks gets neither handlers nor a record, and nothing is logged.
    if (!element) return;
    element->AddEventHandler(FUIElement::EventIDMouseEnter, this,
                             static_cast<HANDLER>(&ZBWiiUIContext::OnMenuButtonMouseEnter));
    element->AddEventHandler(FUIElement::EventIDMouseLeave, this,
                             static_cast<HANDLER>(&ZBWiiUIContext::OnMenuButtonMouseLeave));
    // Only button bases have a click event; other elements still get the hover handlers and a
    // record.
    if (handler && element->IsKindOf(FButtonBase::StaticGetClass())) {
        element->AddEventHandler(FButtonBase::EventIDClick, this, handler);
    }
    ZBWiiUIElementData::StaticAttach(element, int(index));
    MenuButton record;
    record.Index = int32_t(index);
    record.ButtonName = element->GetName();
    record.BoneName = boneName;
    // The record's BoneMatrix, from which Bounce lifts the bone, is not filled here. Adding a name
    // twice makes two records, and the searches by name stop at the first.
    m_MenuButtons.PushBack(record);
}

void ZBWiiUIContext::RemoveMenuButton(const char* name, unsigned int, HANDLER handler, FCanvasPanel* panel) {
    char composed[128];
    if (!zbwiiuicontext::ComposeMenuName(name, "Button", composed, "RemoveMenuButton")) return;
    const FName buttonName(composed);
    FCanvasPanel* where = panel ? panel : m_pRootPanel;
    FUIElement* element = where ? where->FindChild(buttonName) : nullptr;
    // If the panel no longer has the element, the record stays as well, so buttons should be
    // removed while their panel still holds them.
    if (!element) return;
    element->RemoveEventHandler(FUIElement::EventIDMouseEnter, this,
                                static_cast<HANDLER>(&ZBWiiUIContext::OnMenuButtonMouseEnter));
    element->RemoveEventHandler(FUIElement::EventIDMouseLeave, this,
                                static_cast<HANDLER>(&ZBWiiUIContext::OnMenuButtonMouseLeave));
    // The handler must be the one given to AddMenuButton; with null the click stays bound.
    if (handler && element->IsKindOf(FButtonBase::StaticGetClass())) {
        element->RemoveEventHandler(FButtonBase::EventIDClick, this, handler);
    }
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        if (m_MenuButtons[i].ButtonName != buttonName) continue;
        m_MenuButtons.Remove(i);
        return;
    }
}

void ZBWiiUIContext::RemoveAllMenuButtons() {
    if (m_pRootPanel) {
        for (int i = 0; i < m_pRootPanel->GetChildCount(); i++) {
            FUIElement* child = m_pRootPanel->GetChild(i);
            // Goes over the root panel's direct children only and removes just the hover handlers.
            // Click handlers are not kept in the records, so taking those off needs
            // RemoveMenuButton.
            if (!child || !child->IsKindOf(FButton::StaticGetClass())) continue;
            child->RemoveEventHandler(FUIElement::EventIDMouseEnter, this,
                                      static_cast<HANDLER>(&ZBWiiUIContext::OnMenuButtonMouseEnter));
            child->RemoveEventHandler(FUIElement::EventIDMouseLeave, this,
                                      static_cast<HANDLER>(&ZBWiiUIContext::OnMenuButtonMouseLeave));
        }
    }
    m_MenuButtons.Empty(-1);
}

int ZBWiiUIContext::FindMenuButton(int index) const {
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        // Returns the position in the array, not the button's index. The position holds only until
        // a record is removed.
        if (m_MenuButtons[i].Index == index) return i;
    }
    return -1;
}

// ---- hover effect -------------------------------------------------------------------------

void ZBWiiUIContext::BindButtonEvents(FUIElement* element) {
    if (!element) return;
    element->AddEventHandler(FUIElement::EventIDMouseEnter, this,
                             static_cast<HANDLER>(&ZBWiiUIContext::OnButtonMouseEnter));
    element->AddEventHandler(FUIElement::EventIDMouseLeave, this,
                             static_cast<HANDLER>(&ZBWiiUIContext::OnButtonMouseLeave));
    // The tick handler is bound from the start, but the element asks for ticks only once
    // StartUIHoverFX raises its flag.
    element->AddEventHandler(FUIElement::EventIDTick, this, static_cast<HANDLER>(&ZBWiiUIContext::OnButtonTick));
}

void ZBWiiUIContext::UnbindButtonEvents(FUIElement* element) {
    if (!element) return;
    element->RemoveEventHandler(FUIElement::EventIDMouseEnter, this,
                                static_cast<HANDLER>(&ZBWiiUIContext::OnButtonMouseEnter));
    element->RemoveEventHandler(FUIElement::EventIDMouseLeave, this,
                                static_cast<HANDLER>(&ZBWiiUIContext::OnButtonMouseLeave));
    element->RemoveEventHandler(FUIElement::EventIDTick, this, static_cast<HANDLER>(&ZBWiiUIContext::OnButtonTick));
}

void ZBWiiUIContext::StaticSetHoverScale(FUIElement* element, float s) {
    if (!element) return;
    // L' S L^-1 (column vectors), L' being the layout transform moved back
    // by half the growth, so the box grows about its centre.
    const FMatrix4& layout = element->LayoutTransform;
    FMatrix4 inverse;
    FtMatrixInverse(&inverse, &layout);
    // The inverse of an invertible matrix is never all zero: a zero one
    // means the layout transform has none.
    if (zbwiiuicontext::IsZero(inverse) || !zbwiiuicontext::IsFinite(inverse)) {
        element->RenderTransform = FMatrix4::IDENTITY;
        return;
    }
    FMatrix4 moved = layout;
    // A width of 100 at scale 1.1 moves the origin by 5, so the 10 units gained spread evenly to
    // both sides.
    moved.m[0][3] -= 0.5f * (s - 1.0f) * element->Width.Value;
    moved.m[1][3] -= 0.5f * (s - 1.0f) * element->Height.Value;
    FMatrix4 scale;
    FtMatrixScaling(&scale, s, s, 1.0f);
    FMatrix4 product;
    // The first operand acts first. Applied after the layout transform, its inverse cancels it,
    // which leaves the scale in the element's own space followed by the moved layout. The second
    // call writes over its own input, so FtMatrixMultiply must allow that.
    FtMatrixMultiply(&product, &inverse, &scale);
    FtMatrixMultiply(&product, &product, &moved);
    element->RenderTransform = zbwiiuicontext::IsFinite(product) ? product : FMatrix4::IDENTITY;
}

void ZBWiiUIContext::StartUIHoverFX(FUIElement* element) {
    if (!element) return;
    if (ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(element)) {
        data->m_HoverTime = 0.0f;
        data->m_Hovering = 1;
        // An element excluded from growth still has its hover recorded above, but its transform
        // and tick flag stay untouched.
        if (data->m_Flags & ZBWiiUIElementData::FLAG_NO_HOVER_GROWTH) return;
    }
    element->RaiseUIElementFlags(FUIElement::FLAG_WANTS_TICK);
    StaticSetHoverScale(element, kHoverStartScale);
}

void ZBWiiUIContext::UpdateUIHoverFX(FUIElement* element, float dt) {
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(element);
    // An element without data is not animated: it stays at the start scale until StopUIHoverFX
    // sets it back to 1.
    if (!data || (data->m_Flags & ZBWiiUIElementData::FLAG_NO_HOVER_GROWTH)) return;
    const float t = data->m_HoverTime;
    float s;
    if (data->m_Hovering && t <= kHoverWobbleEnd) {
        // The sine term runs between 0 and 1, so the scale swings between 1 + t and 1 +
        // kHoverWobbleEnd, and the swing narrows as t nears the end.
        s = (kHoverWobbleEnd - t) * (0.5f + 0.5f * std::sin(kHoverWobble * t)) + 1.0f + t;
        data->m_HoverTime = t + kHoverTimeRate * dt;
    } else if (data->m_Hovering) {
        s = kHoverFullScale;
    } else if (t > 0.0f) {
        // Shrinking reuses the hover time as the growth: 0.1 gives a scale of 1.1. It starts from
        // the time reached, so a short hover is undone sooner.
        s = 1.0f + t;
        data->m_HoverTime = t - kHoverShrinkRate * dt;
    } else {
        // Sets the exact identity, free of rounding left by the matrix products, and stops the
        // ticks, as nothing moves any more.
        element->RenderTransform = FMatrix4::IDENTITY;
        element->ClearUIElementFlags(FUIElement::FLAG_WANTS_TICK);
        return;
    }
    StaticSetHoverScale(element, s);
}

void ZBWiiUIContext::StopUIHoverFX(FUIElement* element) {
    if (!element) return;
    if (ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(element)) {
        // The hover time is kept, because the shrinking in UpdateUIHoverFX counts down from it.
        data->m_Hovering = 0;
        if (data->m_Flags & ZBWiiUIElementData::FLAG_NO_HOVER_GROWTH) return;
    }
    // The tick flag stays: the next ticks shrink the element back.
    StaticSetHoverScale(element, 1.0f);
}

// ---- loading and other screens ------------------------------------------------------------

int ZBWiiUIContext::EndLoading(const char* storage, const char* const* names, int count,
                               const std::function<bool(int)>& find) {
    int firstMissing = -1;
    for (int i = 0; i < count; i++) {
        // Every index is asked for, even after a miss, so the callback sees the full list. Without
        // a callback all names count as missing.
        const bool found = find ? find(i) : false;
        if (!found && firstMissing < 0) firstMissing = i;
    }
    // Loading counts as done even when something is missing; the built flag carries the failure,
    // and Tick closes the screen on it. If entries 1 and 2 of three are missing, only names[1] is
    // logged and 0 is returned.
    m_JobDone = 1;
    m_Built = firstMissing < 0 ? 1 : 0;
    if (firstMissing >= 0) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"%hs: the storage \"%hs\" lacks \"%hs\"; the screen closes when shown\n",
               static_cast<const char*>(GetClass()->GetName()), storage ? storage : "",
               names && names[firstMissing] ? names[firstMissing] : "");
    }
    return m_Built;
}

uint32_t ZBWiiUIContext::GetScreenId() const {
    if (!m_pGame) return 0;
    // The search starts at 1 because 0 is the answer for a screen the game does not hold.
    for (uint32_t id = 1; id < uint32_t(ZBWiiGame::SCREEN_COUNT); id++) {
        if (m_pGame->GetUIContext(id) == this) return id;
    }
    return 0;
}

int ZBWiiUIContext::CanOpenScreen(uint32_t id) const {
    if (m_pGame && m_pGame->GetUIContext(id)) return 1;
    FtLogf(FTextDevice::FORMAT_DEV, L"%hs: screen %u is not in the game; not opened\n",
           static_cast<const char*>(GetClass()->GetName()), id);
    return 0;
}

int ZBWiiUIContext::OpenScreen(uint32_t id, int argument) {
    // A successful check also proves that the game pointer is set, which the next line relies on.
    if (!CanOpenScreen(id)) return 0;
    m_pGame->NextUIContext(GetScreenId(), id, argument);
    return 1;
}

// ---- models ---------------------------------------------------------------------------------

void ZBWiiUIContext::SetMenuModel(FModel* model) { FtReplaceCounted(m_pMenuModel, model); }

// The replacement is counted, so a caller that created the instance still has to release its own
// reference, as BuildMenuModel does.
void ZBWiiUIContext::SetModelInstance(FModelInstance* instance) { FtReplaceCounted(m_pModelInstance, instance); }
