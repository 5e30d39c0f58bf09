/*
 * Loads a panel and a sprite set in the background, turns the slider in that panel into a gauge
 * nobody can drag, and plays a short size pulse on it. Init starts the load, and EventJobDone
 * checks the result, keeps the slider and marks the job done, which Tick requires before it plays
 * a pulse. SetFlash only stores a pulse request; Tick advances it and StopPulse ends it. Tick and
 * PreDraw both move the display state on. The slider's range comes from the game's part budget
 * when the load ends, not from SetBudget.
 */
#include "game/ui/zbwiiuicontextbudget.h"

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/user.h"
#include "engine/ui/buttonbase.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "engine/ui/dragbutton.h"
#include "engine/ui/slider.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuielementdata.h"

namespace zbwiiuicontextbudget {
constexpr const char* kSpriteStorage = "UI";
constexpr const char* kSpriteSetName = "UISpriteSet";

// The caller owns the reference the new brush starts with and must release it after handing the
// brush to a control.
FSpriteBrush* NewBrush(FObject* outer, FSpriteSet* set, const char* cell) {
    return new (outer, FName::NONE, FName::NONE, 0) FSpriteBrush(set, FName(cell), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
}
}  // namespace zbwiiuicontextbudget

FIMPLEMENT_CLASS(ZBWiiUIContextBudget, ZBWiiUIContext)

ZBWiiUIContextBudget::ZBWiiUIContextBudget(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_pSpriteSet(nullptr),
      m_pSlider(nullptr),
      m_pLoadedPanel(nullptr),
      m_Flash(0),
      m_FlashTime(0.0f),
      m_Cost(0),
      m_Budget(0),
      m_RefreshPending(0) {}

// The slider is released on its own because ReleaseLoaded leaves it alone; it outlives Exit and
// goes only here or when a later load replaces it.
ZBWiiUIContextBudget::~ZBWiiUIContextBudget() {
    FtSafeRelease(m_pSlider);
    ReleaseLoaded();
}

void ZBWiiUIContextBudget::ReleaseLoaded() {
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pLoadedPanel);
}

// Defined here because the conversion to the base pointer needs the full slider type, which the
// header only declares. The result is null until a load has completed.
FRangeControl* ZBWiiUIContextBudget::GetSlider() { return m_pSlider; }

int ZBWiiUIContextBudget::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextbudget;
    ZBWiiUIContext::Init(game);
    m_Flash = 0;
    m_FlashTime = 0.0f;
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return 0;
    // Old references go before the loader gets the addresses of these two pointers, or its writes
    // would lose them. Without a job this point isn't reached and the earlier objects stay.
    ReleaseLoaded();
    const FName panel = GetLayoutPanelName(kLayout);
    job->SetOuter(this);
    // The cast hides the pointer's real type from the loader, so EventJobDone has to check the
    // class of what arrives.
    job->LoadResource(kStorage, static_cast<const char*>(panel), reinterpret_cast<FObject**>(&m_pLoadedPanel));
    job->LoadResource(kSpriteStorage, kSpriteSetName, reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextBudget::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextBudget::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextbudget;
    // An object of the wrong class is released and then counts as missing in the check below.
    if (m_pSpriteSet && !m_pSpriteSet->IsKindOf(FSpriteSet::StaticGetClass())) FtSafeRelease(m_pSpriteSet);
    if (m_pLoadedPanel && !m_pLoadedPanel->IsKindOf(FCanvasPanel::StaticGetClass())) FtSafeRelease(m_pLoadedPanel);
    FCanvasPanel* root = m_pLoadedPanel;
    FUIElement* found = root ? root->FindChild(FName(kSliderName)) : nullptr;
    FSlider* slider = found && found->IsKindOf(FSlider::StaticGetClass()) ? static_cast<FSlider*>(found) : nullptr;
    const FName panelName = GetLayoutPanelName(kLayout);
    const char* required[3] = {static_cast<const char*>(panelName), kSpriteSetName, kSliderName};
    // The index follows the order of the required names: 0 the panel, 1 the sprite set, 2 the
    // slider. A slider without a drag button counts as missing, because the code below uses the
    // thumb without a null test.
    const bool complete = EndLoading(kStorage, required, 3, [&](int i) -> bool {
        if (i == 0) return root != nullptr;
        if (i == 1) return m_pSpriteSet != nullptr;
        return slider != nullptr && slider->GetDragButton() != nullptr;
    });
    if (!complete) return;

    ShowCanvasPanel(root);
    root->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    root->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    if (m_pGame) root->RenderTransform = m_pGame->GetRenderTransform();
    // This must follow ShowCanvasPanel: the slider is still an uncounted pointer into the panel's
    // tree, and the shown panel has to keep it alive until the next line counts it.
    FtSafeRelease(m_pLoadedPanel);
    FtReplaceCounted(m_pSlider, slider);

    FSpriteBrush* track = NewBrush(this, m_pSpriteSet, "EditorBudgetSlider0");
    slider->SetBackgroundBrush(track);
    if (track) track->Release();
    const float budget = m_pGame ? float(m_pGame->GetPartBudget()) : 0.0f;
    slider->Minimum = 0.0f;
    slider->InvalidateArrange();
    slider->Maximum = budget;
    slider->InvalidateArrange();
    slider->StepSize = 1.0f;
    slider->LargeStepSize = 1.0f;
    slider->SetOrientation(FUIElement::ORIENTATION_HORIZONTAL);
    // The size is a tenth of the range, so a budget of 200 gives 20.
    slider->SetSliderSize(budget / 10.0f);
    BindButtonEvents(slider);
    // The gauge keeps its size under a pointer.
    if (ZBWiiUIElementData* data = ZBWiiUIElementData::StaticAttach(slider, 0)) {
        data->m_Flags = ZBWiiUIElementData::FLAG_NO_HOVER_GROWTH;
    }
    // The thumb takes no hits: a press always lands on the track and no drag starts.
    FDragButton* thumb = slider->GetDragButton();
    FSpriteBrush* brush = NewBrush(this, m_pSpriteSet, "EditorBudgetDragButton0");
    thumb->SetBackgroundBrush(brush);
    if (brush) brush->Release();
    thumb->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    // Set last, so that Tick never pulses a slider that is only half set up.
    SetJobDone(1);
}

void ZBWiiUIContextBudget::StopPulse() {
    m_Flash = 0;
    m_FlashTime = 0.0f;
    if (m_pSlider) m_pSlider->RenderTransform = FMatrix4::IDENTITY;
}

void ZBWiiUIContextBudget::Tick(float dt) {
    ZBWiiUIContext::Tick(dt);
    // A request made before the gauge is fully shown isn't advanced; it waits in the two members,
    // and PlayIntro clears it.
    if (State == DISPLAY_SHOWN && IsJobDone() && m_Flash && m_pSlider) {
        // Time runs from 0 to 1. A dt of 0.125 adds 0.25, which gives a scale of 1.1875; the
        // fourth such step reaches 1 and ends the pulse.
        m_FlashTime += kPulseSpeed * dt;
        if (m_FlashTime < 1.0f) {
            StaticSetHoverScale(m_pSlider, StaticPulseScale(m_FlashTime));
        } else {
            StopPulse();
        }
    }
    // The else allows one step per tick, so the finished outro lasts until a later tick hides the
    // gauge.
    if (State == DISPLAY_OUTRO) {
        SetState(DISPLAY_OUTRO_DONE);
    } else if (State == DISPLAY_OUTRO_DONE) {
        SetState(DISPLAY_HIDDEN);
    }
}

void ZBWiiUIContextBudget::PreDraw() {
    ZBWiiUIContext::PreDraw();
    // The intro has no animation: the first draw after PlayIntro makes the gauge shown.
    if (State == DISPLAY_INTRO) {
        SetState(DISPLAY_SHOWN);
    } else if (State == DISPLAY_OUTRO) {
        SetState(DISPLAY_OUTRO_DONE);
    }
}

void ZBWiiUIContextBudget::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    if (State != DISPLAY_INTRO) SetState(DISPLAY_INTRO);
    // A request made while the gauge was away is dropped.
    StopPulse();
}

void ZBWiiUIContextBudget::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    // Tick scales the slider only while the gauge is shown, so a pulse cut off here without a
    // reset would leave it enlarged.
    StopPulse();
    if (State != DISPLAY_OUTRO) SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextBudget::Exit() {
    m_Flash = 0;
    m_FlashTime = 0.0f;
    ReleaseLoaded();
    ZBWiiUIContext::Exit();
}

void ZBWiiUIContextBudget::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    if (m_pGame) {
        for (uint32_t id : {kScreenCurtain, kScreenPauseMenu}) {
            const ZBWiiUIContext* screen = m_pGame->GetUIContext(id);
            // Any state other than hidden counts as covering the gauge, a running intro or outro
            // included.
            if (!screen || screen->GetState() == DISPLAY_HIDDEN) continue;
            // Under the curtain or the pause menu the gauge is silent and shows nothing.
            FViewport* viewport = m_pGame->GetMainViewport();
            FSoundDevice* sound = viewport ? viewport->GetSoundDevice() : nullptr;
            if (sound && FButtonBase::m_pHoverSample) sound->StopSound(FButtonBase::m_pHoverSample);
            if (sound && FButtonBase::m_pClickSample) sound->StopSound(FButtonBase::m_pClickSample);
            return;
        }
    }
    if (!sender || !sender->IsKindOf(FUIElement::StaticGetClass())) return;
    FUIElement* element = static_cast<FUIElement*>(sender);
    const bool thumb = element->IsKindOf(FDragButton::StaticGetClass());
    // The base's hover effect, which the gauge's element data keeps at its size.
    if (!thumb) StartUIHoverFX(element);
    // The hover effect above runs in every display state, the tool tip only when fully shown.
    if (State != DISPLAY_SHOWN) return;
    FObject* owner = element;
    if (thumb) {
        // The thumb's slider: its parent, or the object that made it.
        FUIElement* parent = element->GetParent();
        owner = parent && parent->IsKindOf(FSlider::StaticGetClass()) ? parent : element->GetOuter();
    }
    if (!owner || !owner->IsKindOf(FControl::StaticGetClass())) return;
    // Without a user in the arguments the tip goes to player 0.
    const int32_t player = arguments && arguments->User ? arguments->User->GetUserIndex() : 0;
    ZBWiiToolTips* tips = m_pGame ? ZBWiiToolTips::StaticOf(m_pGame->GetUIContext(59)) : nullptr;
    if (!tips) return;
    FControl* control = static_cast<FControl*>(owner);
    tips->SetToolTipText(control->ToolTipHead, control->ToolTipText, player);
    tips->Enable(player, 1);
}
