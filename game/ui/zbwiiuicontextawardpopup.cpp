/*
 * Slides an award's name and prize into view, holds them for a set time and slides them out again,
 * with the award's turning 3D model drawn in a small viewport of its own. Init starts a background
 * load into the fields, and EventJobDone checks what arrived, attaches the panel and sets the
 * job-done flag that PreDraw and the model part of Render wait for. InitParameter picks the award
 * and PlayIntro starts the cycle, which Tick moves on with one timer shared by all phases. The
 * slide lives only in the root panel's render transform, where Render reads it back to move the
 * model along.
 */
#include "game/ui/zbwiiuicontextawardpopup.h"

#include <cmath>

#include "engine/app/model.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/scene.h"
#include "engine/math/vector3.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiawards.h"
#include "platform/vi/vi.h"

FIMPLEMENT_CLASS(ZBWiiUIContextAwardPopUp, ZBWiiUIContext)

namespace zbwiiuicontextawardpopup {
using P = ZBWiiUIContextAwardPopUp;
constexpr const char* kStorage = "Awards";
constexpr const char* kUIStorage = "UI";
constexpr uint32_t kPopUpFlag = 0x40;
// Center | VCenter.
constexpr uint32_t kLabelFormat = 0x102;
constexpr int kSmallFont = 0;
// The model's viewport: its left edge from the picture's centre, its size.
constexpr int32_t kModelLeft = 151;
// In output pixels; StaticModelViewport scales the width to the frame buffer but leaves the height
// as it is.
constexpr uint32_t kModelWidth = 133;
constexpr uint32_t kModelHeight = 100;
// The model sits this far below the camera's centre line at rest.
constexpr float kModelDrop = 0.1f;
// The camera: near plane, aspect and vertical field of view (50 degrees).
constexpr float kZNear = 1.0f;
// Matches the unscaled model viewport, 133 by 100. When the frame buffer is narrower than the
// output, only the viewport's width shrinks, so this value stays tied to output proportions.
constexpr float kAspect = 4.0f / 3.0f;
constexpr float kFieldOfView = 0.872665f;

// A checked downcast: null for a null object or one of another class. It takes no reference, so a
// caller that keeps the result has to count it.
template <typename T>
T* Take(FObject* object) {
    return object && object->IsKindOf(T::StaticGetClass()) ? static_cast<T*>(object) : nullptr;
}
}  // namespace zbwiiuicontextawardpopup

// Indexed by the NAME_ constants, so the order here and there must agree. The strings are lookup
// keys for the loader, FindChild and the sprite brush; changing a spelling changes what is looked
// up.
const char* const ZBWiiUIContextAwardPopUp::kNames[NAME_COUNT] = {
    "AwardPopupCanvasPanel", "AwardBaseCanvasPanel", "AwardNameLabel", "AwradCoinsLabel",
    "AwardsCamera",          "UISpriteSet",          "AwardPopup0",
};

// The award index starts at -1, meaning no award has been chosen yet.
ZBWiiUIContextAwardPopUp::ZBWiiUIContextAwardPopUp(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_ShowTime(kShowTime),
      m_IntroTime(kIntroTime),
      m_OutroTime(kOutroTime),
      m_Timer(0.0f),
      m_pSpriteSet(nullptr),
      m_pPopupPanel(nullptr),
      m_pNameLabel(nullptr),
      m_pPrizeLabel(nullptr),
      m_pAwardModel(nullptr),
      m_ModelRotation(FMatrix4::IDENTITY),
      m_AwardIndex(-1),
      m_pCamera(nullptr),
      m_ModelViewport{0, 0, 0, 0, 0.0f, 1.0f} {
    RaiseUIContextFlags(zbwiiuicontextawardpopup::kPopUpFlag);
}

ZBWiiUIContextAwardPopUp::~ZBWiiUIContextAwardPopUp() {
    // The award model is released here and not in ReleaseLoaded, so the chosen award outlives an
    // Exit and a later Init.
    ReleaseLoaded();
    FtSafeRelease(m_pAwardModel);
}

// Reached from both Exit and the destructor, so each pointer has to be null once released or the
// second pass would release it again.
void ZBWiiUIContextAwardPopUp::ReleaseLoaded() {
    FtSafeRelease(m_pNameLabel);
    FtSafeRelease(m_pPrizeLabel);
    FtSafeRelease(m_pPopupPanel);
    FtSafeRelease(m_pCamera);
    FtSafeRelease(m_pSpriteSet);
}

FGraphicsDevice::Viewport ZBWiiUIContextAwardPopUp::StaticModelViewport(uint32_t outputWidth,
                                                                         uint32_t frameBufferWidth) {
    using namespace zbwiiuicontextawardpopup;
    FGraphicsDevice::Viewport viewport{0, 0, 0, 0, 0.0f, 1.0f};
    if (outputWidth == 0) return viewport;
    const float s = float(frameBufferWidth) / float(outputWidth);
    const float left = float(int32_t(outputWidth / 2) - kModelLeft) * s;
    // An output narrower than 302 makes the left edge negative, which must not be converted to
    // unsigned; it is held at 0.
    viewport.X = left > 0.0f ? uint32_t(left) : 0;
    viewport.Width = uint32_t(float(kModelWidth) * s);
    viewport.Height = kModelHeight;
    return viewport;
}

int ZBWiiUIContextAwardPopUp::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextawardpopup;
    ZBWiiUIContext::Init(game);
    FCanvasPanel* root = new (this, FName::NONE, FName::NONE, 0) FCanvasPanel(this);
    if (root) {
        root->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        ShowCanvasPanel(root);
        // ShowCanvasPanel took the screen's own reference, so the one from creation is dropped.
        root->Release();
    }
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return 0;
    job->SetOuter(this);
    // The loader stores plain FObject pointers through these casts, so the fields' declared types
    // are unproven until EventJobDone has checked them.
    job->LoadResource(kStorage, kNames[NAME_PANEL], reinterpret_cast<FObject**>(&m_pPopupPanel));
    job->LoadResource(kStorage, kNames[NAME_CAMERA], reinterpret_cast<FObject**>(&m_pCamera));
    job->LoadResource(kUIStorage, kNames[NAME_SPRITES], reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextAwardPopUp::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextAwardPopUp::Exit() {
    ReleaseLoaded();
    ZBWiiUIContext::Exit();
}

void ZBWiiUIContextAwardPopUp::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextawardpopup;
    // An object of the wrong class is dropped here, so that from now on a non-null field really
    // has its declared type.
    if (m_pPopupPanel && !Take<FCanvasPanel>(m_pPopupPanel)) FtSafeRelease(m_pPopupPanel);
    if (m_pCamera && !Take<FCamera>(m_pCamera)) FtSafeRelease(m_pCamera);
    if (m_pSpriteSet && !Take<FSpriteSet>(m_pSpriteSet)) FtSafeRelease(m_pSpriteSet);
    FCanvasPanel* popup = m_pPopupPanel;
    FLabel* name = popup ? Take<FLabel>(popup->FindChild(FName(kNames[NAME_NAME_LABEL]))) : nullptr;
    FLabel* prize = popup ? Take<FLabel>(popup->FindChild(FName(kNames[NAME_PRIZE_LABEL]))) : nullptr;
    FUIElement* base = popup ? popup->FindChild(FName(kNames[NAME_BASE])) : nullptr;
    // The panel, its labels and the camera are needed; the base's
    // background and the sprite set only dress it.
    const char* required[4] = {kNames[NAME_PANEL], kNames[NAME_NAME_LABEL], kNames[NAME_PRIZE_LABEL],
                               kNames[NAME_CAMERA]};
    // The cases follow the order of the required array; a name added there needs its case here, or
    // it falls to the camera test.
    const bool complete = EndLoading(kStorage, required, 4, [&](int i) -> bool {
        switch (i) {
            case 0: return popup != nullptr;
            case 1: return name != nullptr;
            case 2: return prize != nullptr;
            default: return m_pCamera != nullptr;
        }
    });
    if (!complete || !m_pRootPanel) return;

    popup->SetContext(this);
    popup->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    const float output = viewport ? float(viewport->GetOutputWidth()) : 640.0f;
    const float w = popup->Width.Value, h = popup->Height.Value;
    // Centres the panel across the output: 640 wide with a panel of 300 gives x0 = 170.
    const float x0 = 0.5f * (output - w);
    m_pRootPanel->AddPanelElement(FRect(x0, kTop, x0 + w, kTop + h), popup);
    if (base && base->IsKindOf(FPanel::StaticGetClass()) && m_pSpriteSet) {
        FSpriteBrush* brush = new (base, FName::NONE, FName::NONE, 0)
            FSpriteBrush(m_pSpriteSet, FName(kNames[NAME_CELL]), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
        static_cast<FPanel*>(base)->SetBackgroundBrush(brush);
        brush->Release();
    }
    // The labels came from FindChild through Take, without a reference of their own; these fields
    // hold one each, which ReleaseLoaded gives back.
    FtReplaceCounted(m_pNameLabel, name);
    FtReplaceCounted(m_pPrizeLabel, prize);
    for (FLabel* label : {m_pNameLabel, m_pPrizeLabel}) {
        label->SetFont(m_pGame ? m_pGame->GetFont(kSmallFont) : nullptr);
        label->SetTextFormat(kLabelFormat);
    }
    m_ModelViewport.MinZ = 0.0f;
    m_ModelViewport.MaxZ = 1.0f;
    // Each change marks the projection stale: the camera rebuilds it at its next update.
    m_pCamera->SetZNear(kZNear);
    m_pCamera->SetAspect(kAspect);
    m_pCamera->SetVerticalFOV(kFieldOfView);
    // Set last, so PreDraw and the model drawing never work with a half-built tree.
    SetJobDone(1);
}

// A negative index or one without a record leaves the award index, model and labels untouched,
// though the base has already stored the parameter. The two numbers can therefore differ.
void ZBWiiUIContextAwardPopUp::InitParameter(int parameter) {
    ZBWiiUIContext::InitParameter(parameter);
    if (parameter < 0) return;
    ZBWiiAwards* awards = m_pGame ? m_pGame->GetAwards() : nullptr;
    const ZBWiiAwards::Award* award =
        parameter < ZBWiiAwards::AWARD_COUNT && awards ? awards->GetAward(parameter) : nullptr;
    if (!award) {
        // Past the records: the award shown before stays, as for a negative index.
        FtLogf(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextAwardPopUp: no award %d; the last one stays\n", parameter);
        return;
    }
    m_AwardIndex = parameter;
    FtReplaceCounted(m_pAwardModel, zbwiiuicontextawardpopup::Take<FModel>(award->Model));
    if (m_pNameLabel) m_pNameLabel->SetContent(award->Name);
    if (m_pPrizeLabel) m_pPrizeLabel->SetContent(award->Prize);
}

// Rewinds the timer and the model's turn even when the intro is already running; only the state
// change is skipped then.
void ZBWiiUIContextAwardPopUp::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    m_Timer = 0.0f;
    m_ModelRotation = FMatrix4::IDENTITY;
    if (State != DISPLAY_INTRO) SetState(DISPLAY_INTRO);
}

// Doesn't call the base version, so the menu-button and tool-tip work done there is left out. Tick
// calls this when the show time has run out.
void ZBWiiUIContextAwardPopUp::PlayOutro() {
    m_Timer = 0.0f;
    if (State != DISPLAY_OUTRO) SetState(DISPLAY_OUTRO);
}

// Overwrites the root panel's whole render transform, so no other transform can be kept there
// alongside the slide.
void ZBWiiUIContextAwardPopUp::SetSlide(float offset) {
    if (m_pRootPanel) FtMatrixTranslation(&m_pRootPanel->RenderTransform, 0.0f, offset, 0.0f);
}

// Sends the origin through the root's transform and returns the y it lands on, which is the offset
// SetSlide stored last.
float ZBWiiUIContextAwardPopUp::GetSlideOffset() const {
    if (!m_pRootPanel) return 0.0f;
    const FVector3 zero(0.0f, 0.0f, 0.0f);
    FVector3 moved;
    FtVec3TransformCoord(&moved, &zero, &m_pRootPanel->RenderTransform);
    return moved.y;
}

// Each phase compares the timer before dt is added, so a phase ends on the tick after its time was
// exceeded. The base runs first and may close an unbuilt screen, in which case nothing below
// advances.
void ZBWiiUIContextAwardPopUp::Tick(float dt) {
    ZBWiiUIContext::Tick(dt);
    switch (State) {
        case DISPLAY_INTRO:
            if (m_Timer > m_IntroTime) {
                m_Timer = 0.0f;
                SetState(DISPLAY_SHOWN);
            }
            break;
        case DISPLAY_SHOWN:
            if (m_Timer > m_ShowTime) PlayOutro();
            break;
        case DISPLAY_OUTRO:
            SetSlide(-kSlide * m_Timer / m_OutroTime);
            if (m_Timer > m_OutroTime) {
                m_Timer = 0.0f;
                SetState(DISPLAY_OUTRO_DONE);
            }
            break;
        // The finished state lasts until the next tick, giving other code a chance to see it
        // before the screen is hidden.
        case DISPLAY_OUTRO_DONE: SetState(DISPLAY_HIDDEN); break;
        default: break;
    }
    if (State != DISPLAY_HIDDEN) {
        // The turn builds up by an angle of dt per tick in every state but hidden, so the model
        // keeps spinning through the slides.
        FMatrix4 turn, turned;
        FtMatrixRotationY(&turn, dt);
        FtMatrixMultiply(&turned, &turn, &m_ModelRotation);
        m_ModelRotation = turned;
        m_Timer += dt;
    }
}

// Sets the offset again after Tick has advanced the timer, so the drawn position uses the current
// time. The intro runs from -kSlide at timer 0 through -kSlide / 2 at half time to 0; the outro
// runs the other way. Other states leave the transform as it was.
void ZBWiiUIContextAwardPopUp::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!IsJobDone()) return;
    if (State == DISPLAY_INTRO) SetSlide(-kSlide * (m_IntroTime - m_Timer) / m_IntroTime);
    else if (State == DISPLAY_OUTRO) SetSlide(-kSlide * m_Timer / m_OutroTime);
}

void ZBWiiUIContextAwardPopUp::Render(FScene* scene) {
    using namespace zbwiiuicontextawardpopup;
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    if (!device) {
        ZBWiiUIContext::Render(scene);
        return;
    }
    // Depth testing stays off from here until the last line, so a new early return in between
    // would have to switch it back on.
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);
    ZBWiiUIContext::Render(scene);
    // A pop-up whose loading found no camera shows its panel only.
    if (IsJobDone() && m_pAwardModel && m_pCamera) {
        FScene own(device, m_pCamera);
        const float slide = GetSlideOffset();
        const uint32_t output = viewport->GetOutputWidth();
        const GXRenderModeObj* mode = static_cast<const GXRenderModeObj*>(viewport->GetDeviceDataPtr());
        // Without a render mode the output width stands in, which makes the viewport's scale 1.
        const uint32_t frameBuffer = mode ? mode->FbWidth : output;
        // Saved because the model's viewport would otherwise confine whatever is drawn afterwards.
        FGraphicsDevice::Viewport saved{};
        device->GetViewport(&saved);
        const FGraphicsDevice::Viewport placed = StaticModelViewport(output, frameBuffer);
        m_ModelViewport.X = placed.X;
        m_ModelViewport.Y = placed.Y;
        m_ModelViewport.Width = placed.Width;
        m_ModelViewport.Height = placed.Height;
        device->SetViewport(m_ModelViewport);
        FMatrix4 lift, world;
        // The viewport doesn't move with the panel, so the model is shifted in the world instead:
        // -0.1 at rest, 2 * 0.5 - 0.1 = 0.9 at half slide, 1.9 at full slide. The shift runs along
        // the axis of the turn, so the order of the product below makes no difference; an x or z
        // shift would change that.
        FtMatrixTranslation(&lift, 0.0f, 2.0f * std::fabs(slide) / kSlide - kModelDrop, 0.0f);
        FtMatrixMultiply(&world, &lift, &m_ModelRotation);
        m_pGame->DrawModel(&own, m_pAwardModel, world, m_pGame->GetUILight(), nullptr, 0, nullptr, 0);
        device->SetViewport(saved);
    }
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);
}
