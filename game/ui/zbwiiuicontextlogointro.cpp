/*
 * Runs the animated logo screen at start-up, from the logo's intro clip to the hand-over to the
 * profile selection. Init loads the assets and calls EventJobDone itself, which wires them up and
 * marks the job done. From then on Tick walks the display states, advancing the clock that PreDraw
 * uses to pose the logo, and Render draws the result. The input handlers just record whether A and
 * B are held; Tick reads those flags and starts the outro. PlayIntro must come after Init, since
 * it starts a clip that Init loaded.
 */
#include "game/ui/zbwiiuicontextlogointro.h"

#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/math/matrix4.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/window.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiwindow.h"
#include "platform/sc/sc.h"

FIMPLEMENT_CLASS(ZBWiiUIContextLogoIntro, ZBWiiUIContext)

namespace zbwiiuicontextlogointro {
constexpr uint32_t kScreenProfiles = 4;
constexpr uint32_t kScreenToolTip = 59;
constexpr uint32_t kToolTipFlags = 0x486;
// Centred horizontally and vertically.
constexpr uint32_t kPromptFormat = 0x102;
constexpr int kLargeFont = 2;
enum NAME { NAME_SPRITES, NAME_PANEL, NAME_MODEL, NAME_INTRO, NAME_OUTRO, NAME_TEXT };

// Gives the caller a counted reference that it must release, or null. The kind is checked before
// the cast, so an object of another class stored under the name is released and treated like a
// missing one.
template <typename T>
T* LoadIntro(const char* name) {
    FObject* object = FStorage::StaticLoadObject("Intro", name, uint32_t(-1), 0);
    if (object && object->IsKindOf(T::StaticGetClass())) return static_cast<T*>(object);
    if (object) object->Release();
    return nullptr;
}

}  // namespace zbwiiuicontextlogointro

// Indexed by NAME, so the order here must match the enum's.
const char* const ZBWiiUIContextLogoIntro::kNames[6] = {"LoadingSpriteSet",        "IntroLogoCanvasPanel",
                                                        "IntroLogoModel",          "IntroLogoIntroAnimation",
                                                        "IntroLogoOutroAnimation", "UIProfileLogoIntroPressABText"};
const char* const ZBWiiUIContextLogoIntro::kPromptLabel = "IntroLogoLabel";

// Repeats the releases of Exit for a screen destroyed without it. After an Exit the pointers have
// to be null here, or the references would be dropped twice.
ZBWiiUIContextLogoIntro::~ZBWiiUIContextLogoIntro() {
    FtSafeRelease(m_pSprite);
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pPromptText);
    FtSafeRelease(m_pPromptLabel);
    FtSafeRelease(m_pIntroAnimation);
    FtSafeRelease(m_pOutroAnimation);
    FtSafeRelease(m_pLoadedPanel);
}

// Returns 1 whatever could be loaded: an asset that is missing stays null, and the later steps
// test for it.
int ZBWiiUIContextLogoIntro::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextlogointro;
    ZBWiiUIContext::Init(game);
    m_pSpriteSet = LoadIntro<FSpriteSet>(kNames[NAME_SPRITES]);
    // A 16:9 console gets a layout of its own; the name in kNames serves the other aspect ratio.
    const char* panel = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? "IntroLogo169CanvasPanel" : kNames[NAME_PANEL];
    m_pLoadedPanel = LoadIntro<FCanvasPanel>(panel);
    if (FModel* model = LoadIntro<FSkeletalModel>(kNames[NAME_MODEL])) {
        SetMenuModel(model);
        // Drops the loading reference; from here on the model is reached through m_pMenuModel.
        model->Release();
    }
    m_pIntroAnimation = LoadIntro<FSkeletalAnimation>(kNames[NAME_INTRO]);
    m_pOutroAnimation = LoadIntro<FSkeletalAnimation>(kNames[NAME_OUTRO]);
    m_pPromptText = FText::StaticLoadSafe("Intro", kNames[NAME_TEXT], -1);
    // Comes last because it consumes what was loaded above. Both arguments may be null, as it
    // ignores them.
    EventJobDone(nullptr, nullptr);
    return 1;
}

void ZBWiiUIContextLogoIntro::Exit() {
    FtSafeRelease(m_pSprite);
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pPromptText);
    FtSafeRelease(m_pPromptLabel);
    FtSafeRelease(m_pIntroAnimation);
    FtSafeRelease(m_pOutroAnimation);
    FtSafeRelease(m_pLoadedPanel);
    // Cleared so that a later Init waits for the loader again before it shows the prompt.
    m_LoadingFinished = 0;
    m_NextScreen = 0;
    ZBWiiUIContext::Exit();
}

void ZBWiiUIContextLogoIntro::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextlogointro;
    // The label can be looked up only once the panel is shown, because the search starts at
    // m_pRootPanel. The label found gets a reference of its own, which Exit or the destructor
    // gives back.
    if (m_pLoadedPanel) {
        ShowCanvasPanel(m_pLoadedPanel);
        FtSafeRelease(m_pLoadedPanel);
        if (m_pGame) m_pRootPanel->RenderTransform = m_pGame->GetRenderTransform();
        FUIElement* label = m_pRootPanel->FindChild(FName(kPromptLabel));
        if (label && label->IsKindOf(FLabel::StaticGetClass())) {
            m_pPromptLabel = static_cast<FLabel*>(label);
            m_pPromptLabel->AddRef();
        }
    }
    if (!m_pPromptLabel) {
        // Start-up goes on without a prompt: the loader's test and A and B work all the same.
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextLogoIntro: the storage \"Intro\" lacks \"%hs\"; the title shows no prompt\n",
               m_pRootPanel ? kPromptLabel : "IntroLogoCanvasPanel");
    } else {
        m_pPromptLabel->SetTextFormat(kPromptFormat);
        m_pPromptLabel->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
        if (m_pGame && m_pGame->GetFont(kLargeFont)) m_pPromptLabel->SetFont(m_pGame->GetFont(kLargeFont));
        m_pPromptLabel->SetContent(m_pPromptText);
        // Hidden until Tick finds the loader idle.
        ShowPrompt(false);
    }
    if (m_pMenuModel) {
        FSkeletalModelInstance* instance = new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FSkeletalModelInstance();
        if (instance) {
            instance->Init(m_pMenuModel);
            SetModelInstance(instance);
            instance->Release();
            // Each clip poses a skeleton of its own, a copy of the instance's.
            if (FSkeleton* skeleton = instance->GetSkeleton()) {
                // With separate skeletons, updating or resetting one clip leaves the other's pose
                // alone. StartClip later hands the chosen clip's skeleton to the instance. The
                // local reference to the copy is released once the clip has it.
                for (FSkeletalAnimation* clip : {m_pIntroAnimation, m_pOutroAnimation}) {
                    if (!clip) continue;
                    FObject* copy = skeleton->Clone(FName::NONE, FName::NONE, this, 1, 1);
                    if (!copy) continue;
                    clip->SetSkeleton(static_cast<FSkeleton*>(copy));
                    copy->Release();
                    clip->Reset();
                }
            }
            if (FSkeleton* skeleton = static_cast<FSkeletalModel*>(m_pMenuModel)->GetSkeleton()) {
                FtSizeSkinPalettes(instance, uint32_t(skeleton->GetBoneCount()));
            }
        }
    }
    // The gears turn from here on, but Render draws them only while the title waits for the
    // loader.
    if (m_pSpriteSet) {
        m_pSprite = new (nullptr, FName::NONE, FName::NONE, 0) FSprite(m_pSpriteSet);
        if (m_pSprite) m_pSprite->Play(FName("LoadingGears"), FSprite::LOOP);
    }
    // Set last, and also when assets are missing: Tick's intro, PreDraw and Render wait for it, so
    // they meet a finished setup and start-up can't hang on an absent file.
    SetJobDone(1);
}

void ZBWiiUIContextLogoIntro::ShowPrompt(bool shown) {
    if (m_pPromptLabel) {
        m_pPromptLabel->SetVisibility(shown ? FUIElement::VISIBILITY_VISIBLE : FUIElement::VISIBILITY_HIDDEN);
    }
}

// Switches bit 0x1 of the first user's flags and keeps the others: flags of 0x6 become 0x7 when on
// and return to 0x6 when off. Does nothing while there is no user.
void ZBWiiUIContextLogoIntro::SetControllerCheck(bool on) {
    FUserManager* users = FtGetUserManager();
    FUser* first = users && users->GetUserCount() > 0 ? users->GetUser(0) : nullptr;
    if (!first) return;
    first->SetUserFlags(on ? (first->GetUserFlags() | 0x1u) : (first->GetUserFlags() & ~0x1u));
}

// Rewinds the clip and makes the instance use the clip's skeleton; without that switch PreDraw
// would update a skeleton the logo isn't drawn with. A null clip leaves the instance as it was.
void ZBWiiUIContextLogoIntro::StartClip(FSkeletalAnimation* clip) {
    if (!clip) return;
    clip->Reset();
    if (m_pModelInstance && m_pModelInstance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) {
        static_cast<FSkeletalModelInstance*>(m_pModelInstance)->SetSkeleton(clip->GetSkeleton());
    }
}

bool ZBWiiUIContextLogoIntro::StaticClipEnded(const FSkeletalAnimation* clip) {
    // A clip that is not there has nothing left to play.
    return !clip || clip->ClipState == FAnimation::CLIPSTATE_DEAD;
}

// A missing loader counts as idle, so the prompt still appears.
bool ZBWiiUIContextLogoIntro::StaticLoaderIdle() {
    FObjectLoader* loader = FtGetObjectLoader();
    return !loader || !loader->IsBusy();
}

void ZBWiiUIContextLogoIntro::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    if (m_pGame) m_pGame->SetClearColor(FVector4(0.0f, 0.0f, 0.0f, 1.0f));
    m_AnimationClock = 0.0f;
    // A release that arrives outside DISPLAY_SHOWN is ignored by the handlers, so a button still
    // marked as held from an earlier showing has to be cleared here.
    m_AHeld = 0;
    m_BHeld = 0;
    StartClip(m_pIntroAnimation);
    SetControllerCheck(false);
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextLogoIntro::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    m_AnimationClock = 0.0f;
    ShowPrompt(false);
    StartClip(m_pOutroAnimation);
    SetState(DISPLAY_OUTRO);
}

// The steps are queued before the state changes, and Tick first tests the loader on a later tick.
// Tested before the queueing, an idle loader would pass for finished loading.
void ZBWiiUIContextLogoIntro::PlayIntroDone() {
    if (m_pGame) m_pGame->QueueStartUpSteps();
    SetState(DISPLAY_SHOWN);
}

// Runs one case a tick, so a state set here is acted on at the next tick. The clips are advanced
// in PreDraw, so the test for a clip's end sees the pose of the frame before.
void ZBWiiUIContextLogoIntro::Tick(float dt) {
    using namespace zbwiiuicontextlogointro;
    ZBWiiUIContext::Tick(dt);
    if (m_pSprite) m_pSprite->Tick(dt);
    switch (State) {
        case DISPLAY_INTRO:
            if (!IsJobDone()) break;
            m_AnimationClock += dt;
            if (StaticClipEnded(m_pIntroAnimation)) {
                // True here when loading ended during an earlier showing; the first time,
                // DISPLAY_SHOWN brings up the prompt instead.
                if (m_LoadingFinished) ShowPrompt(true);
                SetState(DISPLAY_INTRO_DONE);
            }
            break;
        case DISPLAY_INTRO_DONE:
            PlayIntroDone();
            break;
        case DISPLAY_SHOWN:
            // Happens once: after m_LoadingFinished is set, a loader that becomes busy again
            // doesn't take the prompt away.
            if (!m_LoadingFinished && StaticLoaderIdle()) {
                ShowPrompt(true);
                m_LoadingFinished = 1;
                SetControllerCheck(true);
            }
            // Without the profile selection there is nowhere to go: A and B stay unanswered.
            if (m_AHeld && m_BHeld && CanOpenScreen(kScreenProfiles)) PlayOutro();
            break;
        case DISPLAY_OUTRO:
            m_AnimationClock += dt;
            if (StaticClipEnded(m_pOutroAnimation)) {
                SetState(DISPLAY_OUTRO_DONE);
                m_NextScreen = kScreenProfiles;
            }
            break;
        case DISPLAY_OUTRO_DONE:
            // The tool tip screen is added to the window before the change to the profile
            // selection. CanOpenScreen is asked again because the whole outro has passed since the
            // first test.
            if (m_NextScreen == kScreenProfiles && m_pGame) {
                if (ZBWiiUIContext* tips = m_pGame->GetUIContext(kScreenToolTip)) {
                    if (ZBWiiWindow* window = m_pGame->GetWindow()) window->AddUIContext(tips, nullptr, 0, 0);
                    tips->RaiseUIContextFlags(kToolTipFlags);
                }
                if (CanOpenScreen(kScreenProfiles)) m_pGame->NextUIContext(3, kScreenProfiles, -1);
            }
            SetState(DISPLAY_HIDDEN);
            break;
        default: break;
    }
}

void ZBWiiUIContextLogoIntro::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!IsJobDone()) return;
    // Outside the intro and the outro no clip is updated, so the logo keeps the last pose of the
    // clip that ran.
    FSkeletalAnimation* clip = State == DISPLAY_INTRO ? m_pIntroAnimation : State == DISPLAY_OUTRO ? m_pOutroAnimation : nullptr;
    if (clip) clip->Update(m_AnimationClock);
    if (!m_pModelInstance || !m_pMenuModel || !m_pModelInstance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) return;
    FtPoseSkeletalParts(m_pMenuModel, static_cast<FSkeletalModelInstance*>(m_pModelInstance));
}

// Draws back to front: the logo through the UI camera, then the gears, then the base's panel with
// the prompt. A device implies a game, so m_pGame needs no further test inside.
void ZBWiiUIContextLogoIntro::Render(FScene* scene) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    if (IsJobDone() && device) {
        if (FCamera* camera = m_pGame->GetUICamera(); camera && m_pMenuModel && m_pModelInstance) {
            FScene board(device, camera);
            m_pGame->DrawModelInstance(&board, m_pMenuModel, m_pModelInstance, FMatrix4::IDENTITY,
                                       m_pGame->GetUILight());
        }
        if (!m_LoadingFinished && State == DISPLAY_SHOWN && m_pSprite) {
            const float w = float(viewport->GetOutputWidth()), h = float(viewport->GetOutputHeight());
            FMatrix4 view, projection;
            // A flat view in which one unit is one output pixel, so the gears can be placed in
            // pixels.
            view.LookAt(FVector3(0.0f, 0.0f, -1.0f), FVector3(0.0f, 0.0f, 0.0f), FVector3(0.0f, 1.0f, 0.0f));
            projection.Ortho(0.0f, h, 0.0f, w, 100.0f, -100.0f);
            FScene flat(device, view, projection, 0.0f, 0.0f);
            // Half of what the safe area leaves free is the margin on one side. With a width of
            // 640 and a factor of 0.9 that is 0.5 * (640 - 576) = 32 pixels, to which the inset is
            // added.
            const float x = kGearsInset + 0.5f * (w - viewport->GetSafeAreaFactorX() * w);
            const float y = kGearsInset + 0.5f * (h - viewport->GetSafeAreaFactorY() * h);
            FMatrix4 place;
            FtMatrixTranslation(&place, x, y, 0.0f);
            device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
            device->SetBlendFunc(FGraphicsDevice::BLEND_SRCALPHA, FGraphicsDevice::BLEND_INVSRCALPHA);
            m_pSprite->Draw(&flat, place, FVector4(1.0f, 1.0f, 1.0f, 1.0f), 0);
            // Switched off again so that blending doesn't carry over into the base's drawing.
            device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
        }
    }
    ZBWiiUIContext::Render(scene);
}

// Press and release go to the same handler, which tells them apart by the event's name; both are
// needed to know whether a button is still held.
void ZBWiiUIContextLogoIntro::ActivateEventHandler() {
    FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr;
    if (!events) return;
    events->AddEventHandler(FName("SpecialDown"), this, static_cast<HANDLER>(&ZBWiiUIContextLogoIntro::OnBack));
    events->AddEventHandler(FName("SpecialUp"), this, static_cast<HANDLER>(&ZBWiiUIContextLogoIntro::OnBack));
    events->AddEventHandler(FName("GrabStart"), this, static_cast<HANDLER>(&ZBWiiUIContextLogoIntro::OnSelect));
    events->AddEventHandler(FName("GrabStop"), this, static_cast<HANDLER>(&ZBWiiUIContextLogoIntro::OnSelect));
}

void ZBWiiUIContextLogoIntro::DeactivateEventHandler() {
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        events->RemoveAllEventHandlerWithReceiver(this);
    }
}

void ZBWiiUIContextLogoIntro::OnSelect(FObject* sender, void* arguments) {
    EventSelect(sender, static_cast<FInputMap::EventArgs*>(arguments));
}

void ZBWiiUIContextLogoIntro::OnBack(FObject* sender, void* arguments) {
    EventBack(sender, static_cast<FInputMap::EventArgs*>(arguments));
}

// Counts only for users of this screen and once loading has finished, so an A pressed earlier must
// be pressed again. An event other than GrabStart clears the flag. The flag is the screen's, not a
// user's: one user's A and another's B together start the outro.
void ZBWiiUIContextLogoIntro::EventSelect(FObject*, FInputMap::EventArgs* arguments) {
    FUser* user = arguments ? arguments->User : nullptr;
    if (!user || State != DISPLAY_SHOWN || !m_LoadingFinished) return;
    if (!Users.Find(user->GetUserIndex()).IsValid()) return;
    m_AHeld = arguments->EventName == FName("GrabStart") ? 1 : 0;
}

// Unlike A, B is also recorded while loading still runs, so a B held since then counts as soon as
// A joins it.
void ZBWiiUIContextLogoIntro::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    FUser* user = arguments ? arguments->User : nullptr;
    if (!user || State != DISPLAY_SHOWN) return;
    if (!Users.Find(user->GetUserIndex()).IsValid()) return;
    m_BHeld = arguments->EventName == FName("SpecialDown") ? 1 : 0;
}
