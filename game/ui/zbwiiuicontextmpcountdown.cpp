/*
 * Turns the length of one loaded animation clip into a countdown and raises two class events as it
 * runs out. Init queues a background job for the model and the clip, and EventJobDone builds the
 * drawable instance from them. PlayIntro sets the clock back to 0, PreDraw then moves the screen
 * from intro to shown, and from there Tick advances m_AnimationClock and compares it with the
 * clip's duration. PreDraw poses the clip at that same clock, so the picture and the two events
 * cannot drift apart.
 */
#include "game/ui/zbwiiuicontextmpcountdown.h"

#include <cmath>

#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/scene.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "game/app/zbwiigame.h"

FIMPLEMENT_CLASS(ZBWiiUIContextMPCountDown, ZBWiiUIContext)

namespace zbwiiuicontextmpcountdown {
constexpr const char* kStorage = "UIMultiplayer";

using N = ZBWiiScreenName;
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "CountdownModel", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "CountdownAnimation", "FSkeletalAnimation", nullptr},
};
const ZBWiiScreenNames kTable = {"ZBWiiUIContextMPCountDown", kStorage, kNames,
                                 int32_t(sizeof(kNames) / sizeof(kNames[0]))};
}  // namespace zbwiiuicontextmpcountdown

// Both ids stay -1 until the first constructor call registers the events; Raise takes a negative
// id as nothing to raise.
int32_t ZBWiiUIContextMPCountDown::EventIDPreEndOfCountDown = -1;
int32_t ZBWiiUIContextMPCountDown::EventIDEndOfCountDown = -1;

const ZBWiiScreenNames& ZBWiiUIContextMPCountDown::StaticGetNames() { return zbwiiuicontextmpcountdown::kTable; }

ZBWiiUIContextMPCountDown::ZBWiiUIContextMPCountDown(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {
    m_PreEndHandlers.SetGrow(4);
    m_EndHandlers.SetGrow(4);
    // The end first, then the moment before it.
    RegisterEventOnce(EventIDEndOfCountDown, StaticGetClass(), "EndOfCountDown", m_EndHandlers, ROUTING_BUBBLE);
    RegisterEventOnce(EventIDPreEndOfCountDown, StaticGetClass(), "PreEndOfCountDown", m_PreEndHandlers,
                      ROUTING_BUBBLE);
}

ZBWiiUIContextMPCountDown::~ZBWiiUIContextMPCountDown() {
    FtSafeRelease(m_pAnimation);
    FtSafeRelease(m_pLoadedModel);
    m_PreEndHandlers.Empty(0);
    m_EndHandlers.Empty(0);
}

int ZBWiiUIContextMPCountDown::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextmpcountdown;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Without a loader or a job nothing is queued and EventJobDone is not called from here, yet
    // Init still reports 1.
    if (!job) return 1;
    job->SetOuter(this);
    // The model arrives in a plain FObject slot, the clip straight in m_pAnimation through a cast.
    // Neither class is known to be right until EventJobDone has checked it.
    job->LoadResource(kStorage, kNames[0].Name, &m_pLoadedModel);
    job->LoadResource(kStorage, kNames[1].Name, reinterpret_cast<FObject**>(&m_pAnimation));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextMPCountDown::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextMPCountDown::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextmpcountdown;
    FObject* loaded = m_pLoadedModel;
    // The slot is emptied at once, so the local pointer alone carries the loader's reference. It
    // is released at the end, whatever class the object turned out to be.
    m_pLoadedModel = nullptr;
    FSkeletalModel* model = FtCast<FSkeletalModel>(loaded);
    FObject* clip = m_pAnimation;
    m_pAnimation = FtCast<FSkeletalAnimation>(clip);
    // An object of the wrong class leaves m_pAnimation null, so this is the last pointer to it and
    // its reference has to be given back here.
    if (clip && !m_pAnimation) clip->Release();
    BuildMenuModel(model, {m_pAnimation});
    BindMenuInstance(m_pAnimation);
    if (m_pAnimation) {
        m_pAnimation->Update(0.0f);
        m_pAnimation->ClipFlags = 1;
    }
    const char* required[2] = {kNames[0].Name, kNames[1].Name};
    // The callback's index follows the required array: 0 is the model, which counts as present
    // when its instance was built too, and 1 is the clip.
    EndLoading(kStorage, required, 2, [&](int i) -> bool {
        return i == 0 ? m_pMenuModel != nullptr && m_pModelInstance != nullptr : m_pAnimation != nullptr;
    });
    FtSafeRelease(loaded);
    SetJobDone(1);
}

void ZBWiiUIContextMPCountDown::Exit() {
    FtSafeRelease(m_pAnimation);
    FtSafeRelease(m_pLoadedModel);
    ZBWiiUIContext::Exit();
}

float ZBWiiUIContextMPCountDown::GetDuration() const {
    if (!m_pAnimation) return 0.0f;
    const float duration = m_pAnimation->Duration;
    // A NaN, infinite or negative duration counts as 0. The threshold for the first event is then
    // -0.5, so the first shown tick raises it and the second raises the end.
    return std::isfinite(duration) && duration > 0.0f ? duration : 0.0f;
}

void ZBWiiUIContextMPCountDown::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    if (m_pAnimation) {
        m_pAnimation->Reset();
        m_pAnimation->Update(0.0f);
        m_pAnimation->ClipFlags = 1;
    }
    m_PreEnd = 0;
    m_AnimationClock = 0.0f;
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextMPCountDown::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    m_AnimationClock = 0.0f;
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextMPCountDown::Raise(int32_t event) {
    FObject* found = event >= 0 ? FObject::StaticGetObject(event) : nullptr;
    if (!found || !found->IsKindOf(FEvent::StaticGetClass())) return;
    // Handlers run arbitrary code and may drop the last outside reference; the hold keeps this
    // screen alive until HandleEvent returns.
    FHold hold(this);
    HandleEvent(static_cast<FEvent*>(found), this, nullptr);
}

void ZBWiiUIContextMPCountDown::Tick(float dt) {
    ZBWiiUIContext::Tick(dt);
    // The clock is compared before it is advanced. With a clip of 3 seconds and ticks of 0.25, the
    // eleventh shown tick sees 2.5 and raises the first event, and the thirteenth sees 3.0 and
    // raises the end.
    if (State == DISPLAY_SHOWN) {
        const float duration = GetDuration();
        // One moment a tick: the end never comes in the tick of the moment before it.
        if (!m_PreEnd && m_AnimationClock >= duration - kPreEnd) {
            m_PreEnd = 1;
            Raise(EventIDPreEndOfCountDown);
        } else if (m_AnimationClock >= duration) {
            Raise(EventIDEndOfCountDown);
            PlayOutro();
        }
        // A NaN added here would make both comparisons false for good and the countdown would not
        // end. After PlayOutro this still adds dt to the zeroed clock, which PlayIntro clears
        // again.
        if (std::isfinite(dt)) m_AnimationClock += dt;
    } else if (State == DISPLAY_OUTRO_DONE) {
        SetState(DISPLAY_HIDDEN);
    }
}

void ZBWiiUIContextMPCountDown::PreDraw() {
    ZBWiiUIContext::PreDraw();
    // The countdown has no intro or outro of its own.
    if (State == DISPLAY_INTRO) SetState(DISPLAY_SHOWN);
    // A screen that has just left the intro falls through to here, so its first drawing is already
    // posed, at clock 0.
    if (State == DISPLAY_SHOWN) {
        if (m_pAnimation) m_pAnimation->Update(m_AnimationClock);
        PoseMenuModel();
    }
    if (State == DISPLAY_OUTRO) SetState(DISPLAY_OUTRO_DONE);
}

void ZBWiiUIContextMPCountDown::Render(FScene* scene) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    if (device && camera && IsJobDone() && State != DISPLAY_HIDDEN && m_pMenuModel && m_pModelInstance) {
        // The model is drawn with the UI camera and environment in a scene of its own, ahead of
        // the base class's drawing into the scene passed in.
        FScene own(device, camera);
        own.SetEnvironment(m_pGame->GetUIEnvironment());
        m_pGame->DrawModelInstance(&own, m_pMenuModel, m_pModelInstance, FMatrix4::IDENTITY, m_pGame->GetUILight());
    }
    ZBWiiUIContext::Render(scene);
}
