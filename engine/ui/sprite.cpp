/*
 * Plays one animation of a sprite set and reports its progress. Starting one picks the animation
 * and its first pose; each tick then moves the time, looks up the pose for it and raises an event
 * if the pose differs or the animation has ended. Handlers run in the middle of a tick and may
 * restart or release the sprite, so the tick holds a reference around them and checks for a
 * restart afterwards.
 */
#include "engine/ui/sprite.h"

#include <cmath>

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector4.h"
#include "engine/ui/spriteset.h"

FIMPLEMENT_CLASS(FSprite, FObject)

int32_t FSprite::EventIDPoseChanged = -1;
int32_t FSprite::EventIDStopped = -1;

FSprite::FSprite()
    : PoseChangedHandlers(FMEM_HEAP_DEFAULT),
      StoppedHandlers(FMEM_HEAP_DEFAULT),
      SpriteSet(nullptr),
      Playing(0),
      Speed(1.0f),
      AnimationIndex(-1),
      Mode(ONCE),
      Time(0.0f),
      PoseIndex(-1),
      m_Starts(0) {
    PoseChangedHandlers.SetGrow(8);
    StoppedHandlers.SetGrow(8);
}

FSprite::FSprite(FSpriteSet* spriteSet) : FSprite() {
    SpriteSet = spriteSet;
    if (SpriteSet) SpriteSet->AddRef();
    // Registration happens in this constructor and not in the default one, so the event ids are
    // set once a sprite has been made over a set.
    RegisterEventOnce(EventIDPoseChanged, ms_pClass, "PoseChanged", PoseChangedHandlers, ROUTING_DIRECT);
    RegisterEventOnce(EventIDStopped, ms_pClass, "Stopped", StoppedHandlers, ROUTING_DIRECT);
}

FSprite::~FSprite() { FtSafeRelease(SpriteSet); }

void FSprite::Raise(int32_t eventID, void* arguments) {
    // An id that leads to no event object raises nothing.
    FObject* event = StaticGetObject(eventID);
    if (event && event->IsKindOf(FEvent::StaticGetClass())) HandleEvent(static_cast<FEvent*>(event), this, arguments);
}

int FSprite::Play(const FName& name, ANIMATION mode) {
    if (!SpriteSet) return 0;
    const int32_t animation = SpriteSet->FindAnimation(name);
    if (animation < 0) return 0;
    m_Starts++;
    AnimationIndex = animation;
    Mode = mode;
    // A Time equal to Duration is still inside the animation for Tick, so playing backwards does
    // not stop at once.
    Time = Speed > 0.0f ? 0.0f : SpriteSet->Animations[animation].Duration;
    PoseIndex = SpriteSet->GetAnimationPose(animation, 0.0f);
    Playing = 1;
    return 1;
}

void FSprite::Tick(float dt) {
    if (!Playing || !SpriteSet) return;
    // The set may have been loaded again since Play: an animation it no
    // longer holds lasts 0 and shows no pose.
    const bool known = AnimationIndex >= 0 && AnimationIndex < SpriteSet->Animations.GetCount();
    const float duration = known ? SpriteSet->Animations[AnimationIndex].Duration : 0.0f;
    if (Mode == LOOP) {
        // An animation that lasts 0 stays at time 0 (fmod by 0 is NaN).
        Time = duration > 0.0f ? std::fmod(dt * Speed + Time, duration) : 0.0f;
    } else {
        Time = dt * Speed + Time;
        if (Time > duration || Time < 0.0f) {
            // The sprite is put in its stopped state before the event, and the tick returns right
            // after it, so a handler may call Play and its new animation stands.
            Playing = 0;
            PoseIndex = -1;
            FName name = SpriteSet->GetAnimationName(AnimationIndex);
            AddRef();
            Raise(EventIDStopped, &name);
            Release();
            return;
        }
    }
    const int32_t pose = SpriteSet->GetAnimationPose(AnimationIndex, Time);
    if (pose == PoseIndex) return;
    PoseChangedArgs args = {PoseIndex, pose};
    // During the event PoseIndex still holds the previous pose. An unchanged count afterwards
    // means no handler started an animation, and the new pose may be stored.
    const uint32_t starts = m_Starts;
    // A handler may release the sprite: it lives until the event is over.
    AddRef();
    Raise(EventIDPoseChanged, &args);
    // A handler that started another animation has set the pose already.
    if (m_Starts == starts) PoseIndex = pose;
    // Must stay last: this may drop the final reference, after which no member can be touched.
    Release();
}

void FSprite::Draw(FScene* scene, const FMatrix4& transform, const FVector4& color, uint32_t flags) {
    // A sprite that has played to its end has pose -1 and draws nothing.
    if (!SpriteSet || PoseIndex < 0) return;
    SpriteSet->DrawPose(scene, PoseIndex, transform, color, flags);
}
