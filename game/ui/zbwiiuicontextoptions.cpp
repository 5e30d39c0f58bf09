/*
 * Shows a settings screen whose single slider trades music volume against effects volume. Init
 * queues a background job for the layout, the sprite set and the title text, and EventJobDone
 * turns what arrived into a live screen by checking the elements, painting them and wiring the
 * slider and the OK button. After that the State field carries the control flow: PlayIntro and
 * PlayOutro start a phase, PreDraw completes it, and Tick leaves for the next screen. Clicks and
 * the back input act only while the screen is fully shown, whereas slider drags are passed on in
 * any state.
 */
#include "game/ui/zbwiiuicontextoptions.h"

#include <cmath>

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/buttonbase.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/dragbutton.h"
#include "engine/ui/label.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextOptions, ZBWiiUIContext)

int32_t ZBWiiUIContextOptions::EventIDVolume = -1;

namespace zbwiiuicontextoptions {
constexpr uint32_t kScreenId = 20;
// Tick leaves a finished outro only for one of these two ids, so InitParameter must have stored 6
// or 11 by then.
constexpr uint32_t kScreenMain = 6;
constexpr uint32_t kScreenPause = 11;
constexpr uint32_t kScreenToolTip = 59;
// Centred horizontally and vertically.
constexpr uint32_t kTitleFormat = 0x102;
constexpr int kLargeFont = 2;
// The thumb's length in value units.
constexpr float kThumbSize = 2.0f;

using N = ZBWiiScreenName;
// Indexes into kNames, so both lists must keep the same order. The switch in EventJobDone names
// the rows up to NAME_OK_BUTTON and treats the rest as sprite cells; a new element therefore needs
// its own case there.
enum NAME {
    NAME_SPRITES,
    NAME_PANEL,
    NAME_BOX,
    NAME_TITLE,
    NAME_VOLUME_LABEL,
    NAME_SLIDER,
    NAME_OK_PANEL,
    NAME_OK_BUTTON,
    NAME_BOX_CELL,
    NAME_LABEL_CELL,
    NAME_SLIDER_CELL,
    NAME_THUMB_CELL,
    NAME_OK_PANEL_CELL,
    NAME_OK_CELL,
};
// Each row gives the kind, the name, the expected class and the container that holds it. Cell rows
// have no class name because they are looked up with FindCell in the sprite set, not with Find.
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
    {N::KIND_OBJECT, "MenuOptionsCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "MenuOptionsBoxCanvasPanel", "FCanvasPanel", "MenuOptionsCanvasPanel"},
    {N::KIND_ELEMENT, "MenuOptionsTitleLabel", "FLabel", "MenuOptionsBoxCanvasPanel"},
    {N::KIND_ELEMENT, "MenuOptionsVolumeLabel", "FControl", "MenuOptionsBoxCanvasPanel"},
    {N::KIND_ELEMENT, "MenuOptionsVolumeSlider", "FSlider", "MenuOptionsBoxCanvasPanel"},
    {N::KIND_ELEMENT, "MBOKCanvasPanel", "FCanvasPanel", "MenuOptionsBoxCanvasPanel"},
    {N::KIND_ELEMENT, "MBOKButton", "FButton", "MBOKCanvasPanel"},
    {N::KIND_CELL, "InfoBox0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "MenuOptionsSoundLabel0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "MenuOptionsSlider0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "MenuOptionsDragButton0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton1", nullptr, "UISpriteSet"},
};
constexpr int kCount = int(sizeof(kNames) / sizeof(kNames[0]));
const ZBWiiScreenNames kTable = {"ZBWiiUIContextOptions", "UI", kNames, kCount};
const ZBWiiScreenName kTexts[] = {
    {N::KIND_TEXT, "UIOptionsTitleText", "FText", nullptr},
};
const ZBWiiScreenNames kTextTable = {"ZBWiiUIContextOptions", "Intro", kTexts, 1};

// A white sprite brush of the set's cell as the element's background (the
// element its outer object).
void SetBrush(FUIElement* element, FSpriteSet* sprites, const char* cell) {
    if (!element || !sprites) return;
    FSpriteBrush* brush =
        new (element, FName::NONE, FName::NONE, 0) FSpriteBrush(sprites, FName(cell), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
    // Control and panel each have their own background setter, so both casts are tried. The
    // Release at the end gives up the reference from new; after that the brush lives only by what
    // a setter took.
    if (!brush) return;
    if (FControl* control = FtCast<FControl>(element)) control->SetBackgroundBrush(brush);
    if (FPanel* panel = FtCast<FPanel>(element)) panel->SetBackgroundBrush(brush);
    brush->Release();
}

// The element of the table's entry, looked for in the element its entry names.
FUIElement* Find(FUIElement* within, int name) {
    // A null container gives null, which lets lookups be chained: if the box is missing,
    // everything searched inside it comes out null too and is caught by the one check in
    // EventJobDone.
    FUIElement* found = within ? within->FindChild(FName(kNames[name].Name)) : nullptr;
    FClass* wanted = FClass::StaticFindClass(kNames[name].ClassName);
    // An element with the right name but another class counts as missing. That is why the callers
    // can cast the result to the table's class without testing the cast.
    return found && wanted && found->IsKindOf(wanted) ? found : nullptr;
}

ZBWiiToolTips* ToolTipsOf(ZBWiiGame* game) {
    return game ? ZBWiiToolTips::StaticOf(game->GetUIContext(kScreenToolTip)) : nullptr;
}
}  // namespace zbwiiuicontextoptions

const ZBWiiScreenNames& ZBWiiUIContextOptions::StaticGetNames() { return zbwiiuicontextoptions::kTable; }
const ZBWiiScreenNames& ZBWiiUIContextOptions::StaticGetTextNames() { return zbwiiuicontextoptions::kTextTable; }

float ZBWiiUIContextOptions::StaticBalanceOf(float music, float effects) {
    return music < 1.0f ? 1.0f - 0.5f * music : 0.5f * effects;
}

// EventIDVolume starts at -1 and EventDragSlider looks the event up by it, so registration has to
// happen before a slider exists that could report a drag.
ZBWiiUIContextOptions::ZBWiiUIContextOptions(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {
    m_VolumeHandlers.SetGrow(8);
    RegisterEventOnce(EventIDVolume, StaticGetClass(), "Volume", m_VolumeHandlers, ROUTING_BUBBLE);
}

// Gives up the same five references as Exit, for a screen destroyed without it. Running after Exit
// as well relies on FtSafeRelease leaving a released pointer null.
ZBWiiUIContextOptions::~ZBWiiUIContextOptions() {
    FtSafeRelease(m_pTitleText);
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pLoadedPanel);
    FtSafeRelease(m_pSlider);
    FtSafeRelease(m_pOkButton);
    m_VolumeHandlers.Empty(0);
}

// ---- loading -------------------------------------------------------------------------

int ZBWiiUIContextOptions::Init(ZBWiiGame* game) {
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Without a loader or a job the completion handler is called directly, with all three resource
    // pointers still empty. The missing resources then go through the same EndLoading check as a
    // failed load.
    if (!job) {
        EventJobDone(nullptr, nullptr);
        return 1;
    }
    job->SetOuter(this);
    // The job gets the addresses of the members and writes its results straight into them, which
    // is why EventJobDone ignores both of its arguments.
    job->LoadResource("UI", GetLayoutPanelName("MenuOptions"), reinterpret_cast<FObject**>(&m_pLoadedPanel));
    job->LoadResource("UI", "UISpriteSet", reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->LoadText(FName("Intro"), FName("UIOptionsTitleText"), reinterpret_cast<FObject**>(&m_pTitleText));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextOptions::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextOptions::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextoptions;
    // The loader stored through FObject** with no regard to type, so the three pointers go through
    // a class check before they are used as what they are declared to be.
    FtKeepOfClass(m_pLoadedPanel);
    FtKeepOfClass(m_pSpriteSet);
    FtKeepOfClass(m_pTitleText);
    // Ownership moves to the local and the member is cleared, so Exit and the destructor cannot
    // release this reference a second time. ShowCanvasPanel runs before the Release, while the
    // panel is still held.
    FCanvasPanel* panel = m_pLoadedPanel;
    m_pLoadedPanel = nullptr;
    if (panel) {
        ShowCanvasPanel(panel);
        panel->Release();
    }
    FUIElement* box = Find(m_pRootPanel, NAME_BOX);
    FUIElement* okPanel = Find(box, NAME_OK_PANEL);
    // The OK button is the first child of its panel.
    FButton* ok = okPanel && okPanel->GetChildCount() > 0 ? FtCast<FButton>(okPanel->GetChild(0)) : nullptr;
    const char* names[kCount];
    for (int i = 0; i < kCount; i++) names[i] = kNames[i].Name;
    // The callback answers for each table row whether it was found, with i matching the NAME
    // values. Nothing has been styled or wired up to this point, so a failed check leaves the
    // elements untouched.
    const bool built = EndLoading(kTable.Storage, names, kCount, [&](int i) -> bool {
        switch (i) {
            case NAME_SPRITES: return m_pSpriteSet != nullptr;
            case NAME_PANEL: return m_pRootPanel != nullptr;
            case NAME_BOX: return box != nullptr;
            case NAME_OK_PANEL: return okPanel != nullptr;
            case NAME_OK_BUTTON: return ok != nullptr;
            case NAME_TITLE:
            case NAME_VOLUME_LABEL:
            case NAME_SLIDER: return Find(box, i) != nullptr;
            default: return m_pSpriteSet && m_pSpriteSet->FindCell(FName(kNames[i].Name)) >= 0;
        }
    });
    // The code below uses the root, the title, the slider and the OK button without null tests and
    // depends on this return. The title text is not among the checked names, so m_pTitleText may
    // still be null.
    if (!built) return;

    m_pRootPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    m_pRootPanel->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    if (m_pGame) m_pRootPanel->RenderTransform = m_pGame->GetRenderTransform();

    SetBrush(box, m_pSpriteSet, kNames[NAME_BOX_CELL].Name);
    FLabel* title = FtCast<FLabel>(Find(box, NAME_TITLE));
    title->SetTextFormat(kTitleFormat);
    title->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
    // SetFont raises the control's font-changed notification.
    if (m_pGame && m_pGame->GetFont(kLargeFont)) title->SetFont(m_pGame->GetFont(kLargeFont));
    title->SetContent(m_pTitleText);
    SetBrush(Find(box, NAME_VOLUME_LABEL), m_pSpriteSet, kNames[NAME_LABEL_CELL].Name);

    // The slider is kept as a counted reference because PlayIntro needs it long after this build.
    // The track itself is taken out of hit testing, while its thumb gets pointer handlers of its
    // own below.
    FtReplaceCounted(m_pSlider, FtCast<FSlider>(Find(box, NAME_SLIDER)));
    m_pSlider->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    SetBrush(m_pSlider, m_pSpriteSet, kNames[NAME_SLIDER_CELL].Name);
    // These are plain fields, so the slider cannot notice an assignment; each change is followed
    // by InvalidateArrange. The range must be set before PlayIntro, which clamps to it. One step
    // of 1 in 20 moves the balance by 0.05.
    m_pSlider->Minimum = 0.0f;
    m_pSlider->InvalidateArrange();
    m_pSlider->Maximum = kSliderMaximum;
    m_pSlider->InvalidateArrange();
    m_pSlider->StepSize = 1.0f;
    m_pSlider->InvalidateArrange();
    m_pSlider->LargeStepSize = 1.0f;
    m_pSlider->InvalidateArrange();
    m_pSlider->SetOrientation(FUIElement::ORIENTATION_HORIZONTAL);
    m_pSlider->InvalidateArrange();
    m_pSlider->SetSliderSize(kThumbSize);
    m_pSlider->AddEventHandler(FSlider::EventIDDrag, this, static_cast<HANDLER>(&ZBWiiUIContextOptions::OnDragSlider));
    if (FDragButton* thumb = m_pSlider->GetDragButton()) {
        SetBrush(thumb, m_pSpriteSet, kNames[NAME_THUMB_CELL].Name);
        // Pointer entry and leave only: the thumb never grows.
        thumb->AddEventHandler(FUIElement::EventIDMouseEnter, this,
                               static_cast<HANDLER>(&ZBWiiUIContextOptions::OnDragMouseEnter));
        thumb->AddEventHandler(FUIElement::EventIDMouseLeave, this,
                               static_cast<HANDLER>(&ZBWiiUIContextOptions::OnDragMouseLeave));
        // Index -1 keeps the thumb distinct from the OK button: ButtonClick compares with
        // kOkIndex, so a click while the thumb has the focus closes nothing.
        if (ZBWiiUIElementData* data = ZBWiiUIElementData::StaticAttach(thumb, -1)) {
            data->m_Flags |= ZBWiiUIElementData::FLAG_NO_HOVER_GROWTH;
        }
    }

    SetBrush(okPanel, m_pSpriteSet, kNames[NAME_OK_PANEL_CELL].Name);
    FtReplaceCounted(m_pOkButton, ok);
    SetBrush(ok, m_pSpriteSet, kNames[NAME_OK_CELL].Name);
    ZBWiiUIElementData::StaticAttach(ok, kOkIndex);
    BindButtonEvents(ok);
    ok->AddEventHandler(FButtonBase::EventIDClick, this, static_cast<HANDLER>(&ZBWiiUIContextOptions::ButtonClick));
    // Comes last, once every handler is bound, because EventBack will not start the outro before
    // IsJobDone reports true.
    SetJobDone(1);
}

void ZBWiiUIContextOptions::InitParameter(int parameter) { m_NextUIContext = uint32_t(parameter); }

void ZBWiiUIContextOptions::Exit() {
    FtSafeRelease(m_pTitleText);
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pLoadedPanel);
    FtSafeRelease(m_pSlider);
    FtSafeRelease(m_pOkButton);
    ZBWiiUIContext::Exit();
}

// ---- showing and closing ----------------------------------------------------------------

void ZBWiiUIContextOptions::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    if (m_pSlider && m_pGame) {
        // Reading the volumes on each opening picks up changes made elsewhere since the last
        // visit.
        const float balance = StaticBalanceOf(m_pGame->GetMusicVolume(), m_pGame->GetEffectsVolume());
        float value = kSliderMaximum * balance;
        // Written as a negated comparison so that a NaN also lands on Minimum; a plain "less than"
        // would let it through.
        if (!(value >= m_pSlider->Minimum)) value = m_pSlider->Minimum;
        if (value > m_pSlider->Maximum) value = m_pSlider->Maximum;
        m_pSlider->Value = value;
        m_pSlider->InvalidateArrange();
    }
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextOptions::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    SetState(DISPLAY_OUTRO);
}

// Each phase lasts until the next PreDraw. The else lets one call make one transition at most, and
// a missing tool tip screen does not hold up the change to DISPLAY_SHOWN.
void ZBWiiUIContextOptions::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (State == DISPLAY_INTRO) {
        // The back hint shown, the A hint hidden.
        if (ZBWiiToolTips* tips = zbwiiuicontextoptions::ToolTipsOf(m_pGame)) tips->SetButtonHintMask(ZBWiiToolTips::HINT_B);
        SetState(DISPLAY_SHOWN);
    } else if (State == DISPLAY_OUTRO) {
        SetState(DISPLAY_OUTRO_DONE);
    }
}

void ZBWiiUIContextOptions::Tick(float dt) {
    using namespace zbwiiuicontextoptions;
    ZBWiiUIContext::Tick(dt);
    if (State != DISPLAY_OUTRO_DONE || (m_NextUIContext != kScreenMain && m_NextUIContext != kScreenPause)) return;
    // Setting DISPLAY_HIDDEN makes the next Tick return at the guard above, so the target is
    // opened and the profile saved once per closing. Saving here also spares a save for every step
    // of a drag.
    OpenScreen(m_NextUIContext, 0);
    SetState(DISPLAY_HIDDEN);
    if (ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr) profile->Save(nullptr, nullptr);
}

void ZBWiiUIContextOptions::Render(FScene* scene) { ZBWiiUIContext::Render(scene); }

void ZBWiiUIContextOptions::Reset() { ZBWiiUIContext::Reset(); }

void ZBWiiUIContextOptions::PreCacheUIContext() { ZBWiiUIContext::PreCacheUIContext(); }

// ---- input ------------------------------------------------------------------------------

void ZBWiiUIContextOptions::EventSelect(FObject*, FInputMap::EventArgs*) {}

void ZBWiiUIContextOptions::EventBack(FObject*, FInputMap::EventArgs*) {
    // PlayOutro changes the state, so a second back press during the outro has no effect.
    if (IsJobDone() && State == DISPLAY_SHOWN) PlayOutro();
}

void ZBWiiUIContextOptions::OnDragSlider(FObject* sender, void* arguments) {
    EventDragSlider(sender, static_cast<FSlider::DragEventArgs*>(arguments));
}

void ZBWiiUIContextOptions::EventDragSlider(FObject*, FSlider::DragEventArgs* arguments) {
    if (!arguments) return;
    float balance = arguments->Value / kSliderMaximum;
    // A subscriber may drop the last reference to this screen while it handles the event; the hold
    // keeps the object alive until HandleEvent has returned.
    FHold hold(this);
    FObject* found = FObject::StaticGetObject(EventIDVolume);
    // Handlers get the address of a local float, 0.75 for slider value 15, so they must read it
    // during the call and not keep the pointer.
    if (found && found->IsKindOf(FEvent::StaticGetClass())) HandleEvent(static_cast<FEvent*>(found), this, &balance);
}

void ZBWiiUIContextOptions::ButtonClick(FObject*, void* arguments) {
    if (State != DISPLAY_SHOWN) return;
    const auto* click = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* user = click ? click->User : nullptr;
    if (!user) return;
    // A user of the user manager that is one of this screen's.
    FUserManager* users = FtGetUserManager();
    bool known = false;
    for (int i = 0; users && i < users->GetUserCount(); i++) known |= users->GetUser(i) == user;
    auto held = Users.Find(user->GetUserIndex());
    // The user must be in the manager's list and also be the very object this screen holds under
    // that index; a different user with the same index is refused.
    if (!known || !held.IsValid() || held->Value != user) return;
    // The clicking user's focus decides, not the sender, so the click counts only while that
    // user's focus rests on the OK button.
    FButton* button = FtCast<FButton>(GetFocusElement(user));
    const ZBWiiUIElementData* data = button ? ZBWiiUIElementData::StaticOf(button) : nullptr;
    if (data && data->GetUIElementIndex() == kOkIndex) PlayOutro();
}

void ZBWiiUIContextOptions::OnDragMouseEnter(FObject* sender, void* arguments) {
    ButtonMouseEnter(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

void ZBWiiUIContextOptions::OnDragMouseLeave(FObject* sender, void* arguments) {
    ButtonMouseLeave(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

void ZBWiiUIContextOptions::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    FDragButton* thumb = FtCast<FDragButton>(sender);
    // Everything except a drag button goes to the base. The thumb is handled entirely here, since
    // the base would start the growth it must not have.
    if (!thumb) {
        // The base shows a control's own tool tip and starts its growth.
        ZBWiiUIContext::ButtonMouseEnter(sender, arguments);
        return;
    }
    if (State != DISPLAY_SHOWN) return;
    // The thumb shows the tool tip of the slider that made it.
    FControl* control = FtCast<FControl>(thumb->GetOuter());
    // A pointer event without a user is passed on as player -1.
    const int32_t player = arguments && arguments->User ? arguments->User->GetUserIndex() : -1;
    ZBWiiToolTips* tips = zbwiiuicontextoptions::ToolTipsOf(m_pGame);
    if (!control || !tips) return;
    tips->SetToolTipText(control->ToolTipHead, control->ToolTipText, player);
    tips->Enable(player, 1);
}
