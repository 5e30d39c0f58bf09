/*
 * Turns an absolute time into a clip position, a life-cycle state and a blend weight. Update works
 * out the step since its previous call, feeds it scaled by Speed to CalculateClipTime, and adds it
 * unscaled to Time, which drives UpdateClipState and UpdateClip. The weight comes last because it
 * is chosen by the state just computed. Events go out from inside the state step, so their
 * handlers run while Weight still holds the previous update's value.
 */
#include "engine/graphics/animation.h"

#include <cmath>

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/floatproperty.h"

// Only the subclasses are clips: the class names the plain object constructor.
FIMPLEMENT_CLASS_CONSTRUCTOR(FAnimation, FObject, FObject)

int32_t FAnimation::EventIDDeadEvent = -1;
int32_t FAnimation::EventIDFadeOutEvent = -1;
int32_t FAnimation::EventIDSteadyEvent = -1;
int32_t FAnimation::EventIDFadeInEvent = -1;

FAnimation::FAnimation()
    : DeadEventHandlers(FMEM_HEAP_DEFAULT),
      FadeOutEventHandlers(FMEM_HEAP_DEFAULT),
      SteadyEventHandlers(FMEM_HEAP_DEFAULT),
      FadeInEventHandlers(FMEM_HEAP_DEFAULT),
      Duration(0.0f),
      ClipTime(0.0f),
      Time(0.0f),
      StartTime(-1.0f),
      LastTime(0.0f),
      ScaledTime(0.0f),
      Cycle(0),
      ClipFlags(0),
      ClipState(CLIPSTATE_FADEIN),
      CycleMode(CYCLE_FORWARD),
      Speed(1.0f),
      Weight(1.0f),
      MaxWeight(1.0f),
      FadeInTime(0.0f),
      FadeOutTime(0.0f),
      Delay(0.0f),
      FadeOutStart(0.0f),
      FadeOutRaised(0),
      SteadyRaised(0),
      FadeInRaised(0),
      DeadRaised(0) {
    DeadEventHandlers.SetGrow(8);
    FadeOutEventHandlers.SetGrow(8);
    SteadyEventHandlers.SetGrow(8);
    FadeInEventHandlers.SetGrow(8);
    // Clips are built on loader threads too: the registration is made once under the object system's lock.
    RegisterEventOnce(EventIDDeadEvent, ms_pClass, "DeadEvent", DeadEventHandlers, ROUTING_BUBBLE);
    RegisterEventOnce(EventIDFadeOutEvent, ms_pClass, "FadeOutEvent", FadeOutEventHandlers, ROUTING_BUBBLE);
    RegisterEventOnce(EventIDSteadyEvent, ms_pClass, "SteadyEvent", SteadyEventHandlers, ROUTING_BUBBLE);
    RegisterEventOnce(EventIDFadeInEvent, ms_pClass, "FadeInEvent", FadeInEventHandlers, ROUTING_BUBBLE);
}

FAnimation::~FAnimation() {}

void FAnimation::StaticInitClass() {
    FName category("Animation");
    new (ms_pClass, FName("Duration"), FName::NONE, 0) FFloatProperty(FPROPERTY_OFFSET(FAnimation, Duration), category, 2u);
    // The property covers just the CLIP_CYCLE bit of ClipFlags; the other flags share the word but
    // are not reached through it.
    new (ms_pClass, FName("ClipCycle"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FAnimation, ClipFlags), category, 0, CLIP_CYCLE);
}

void FAnimation::Serialize(FArchive& archive) {
    FObject::Serialize(archive);
    if (archive.IsLoading()) {
        if (archive.IsFailed()) return;
        float duration = 0.0f;
        uint32_t clipFlags = 0;
        int32_t cycleMode = 0;
        // The order must match the storing branch. The values wait in locals because a failure is
        // known only after the reads.
        archive >> duration >> clipFlags >> cycleMode;
        if (archive.IsFailed()) return;
        Duration = duration;
        ClipFlags = clipFlags;
        CycleMode = cycleMode;
    } else if (archive.IsStoring()) {
        archive << Duration << ClipFlags << CycleMode;
    }
}

void FAnimation::Update(float t) {
    // A negative StartTime marks a clip that has not run yet. With LastTime 0 the first step is 0:
    // a first update at 12.5 leaves Time at 0, and the next at 13.0 adds 0.5.
    if (StartTime < 0.0f) StartTime = t;
    float elapsed = t - StartTime;
    float step = elapsed - LastTime;
    // Speed multiplies the step, not the total, so changing it never makes the position jump: 2 s
    // at speed 1 and then 1 s at speed 3 give 5, not 9.
    float scaled = ScaledTime + step * Speed;
    ClipTime = CalculateClipTime(scaled);
    Time += step;
    LastTime = elapsed;
    ScaledTime = scaled;
    UpdateClipState();
    UpdateClip();
}

// Splits the scaled time into a cycle number and a fraction of the duration: 5.0 over a duration
// of 2.0 gives q = 2.5, cycle 2 and position 1.0. It also stores Cycle and may toggle
// CLIP_REVERSE, so it is not a plain query.
float FAnimation::CalculateClipTime(float scaled) {
    const float duration = Duration;
    // A clip without a usable length has no position to show; dividing by it
    // would spread a NaN into every later update.
    if (!(duration > 0.0f) || !std::isfinite(duration)) return 0.0f;
    float q = scaled / duration;
    if (!std::isfinite(q)) return 0.0f;
    float whole = std::trunc(q);
    // trunc rounds towards zero, so negative times need one cycle less to keep the fraction from
    // going negative: q = -0.25 gives whole -1 and fraction 0.75. An exact q = -1 gives whole -2
    // and fraction 1, which the next lines map to the full duration.
    if (q < 0.0f) whole -= 1.0f;
    float fraction = q - whole;
    float result = fraction == 1.0f ? duration : duration * fraction;
    // Cycle numbers beyond 32 bits stay at the ends of the range.
    int32_t cycle;
    // The bound is 2^31 because INT32_MAX has no exact float value. Casting a float outside the
    // int32_t range is undefined, hence the tests before the cast.
    if (whole >= 2147483648.0f) {
        cycle = INT32_MAX;
    } else if (whole < -2147483648.0f) {
        cycle = INT32_MIN;
    } else {
        cycle = static_cast<int32_t>(whole);
    }

    if (CycleMode == CYCLE_PINGPONG && cycle != Cycle) ClipFlags ^= CLIP_REVERSE;
    // A clip that does not loop shows its last frame on the update that crosses the end.
    if (!(ClipFlags & CLIP_CYCLE) && cycle != Cycle) result = duration;
    // Mirroring comes after the end pin, so a reversed clip that does not loop finishes on 0. With
    // ping-pong and duration 2, going from 1.5 to 2.5 turns the flag on and mirrors 0.5 to 1.5.
    if (ClipFlags & CLIP_REVERSE) result = duration - result;
    Cycle = cycle;
    return result;
}

void FAnimation::RaiseOnce(int32_t eventID, uint32_t& raised) {
    if (raised) return;
    // Set before the handlers run, so a nested call cannot raise the event a second time. It stays
    // set even when the ID leads to no FEvent.
    raised = 1;
    FObject* event = StaticGetObject(eventID);
    if (event && event->IsKindOf(FEvent::StaticGetClass())) HandleEvent(static_cast<FEvent*>(event), this, nullptr);
}

// Walks through the phases, taking each finished one off t, so one long step can pass several and
// raise their events in order. With Duration 10, Delay 1, FadeInTime 2 and FadeOutTime 3, steady
// is 4: at Time 8, t goes 7, 5, 1 and the clip is fading out. A non-looping clip with duration,
// delay and fades all 0 runs through to dead in its first update.
void FAnimation::UpdateClipState() {
    float steady = 3.4028235e38f;
    float t = Time;
    if (!(ClipFlags & CLIP_CYCLE)) {
        steady = Duration - FadeOutTime - FadeInTime - Delay;
        if (t < 0.0f) t = 0.0f;
        if (t > Duration) t = Duration;
    }
    // Each transition takes effect before its event is raised, so handlers see the new state.
    int32_t state;
    // A requested fade-out overrides the timeline: delay, fade-in and steady are skipped, and t
    // counts from the request. This is how a looping clip ends, since its steady phase is given
    // the largest float as its length.
    if (ClipFlags & CLIP_FADEOUT) {
        state = ClipState = CLIPSTATE_FADEOUT;
        t = Time - FadeOutStart;
        RaiseOnce(EventIDFadeOutEvent, FadeOutRaised);
    } else {
        state = CLIPSTATE_DELAY;
        if (t >= Delay) {
            t -= Delay;
            state = ClipState = CLIPSTATE_FADEIN;
            RaiseOnce(EventIDFadeInEvent, FadeInRaised);
        }
        if (state == CLIPSTATE_FADEIN && t >= FadeInTime) {
            t -= FadeInTime;
            state = ClipState = CLIPSTATE_STEADY;
            RaiseOnce(EventIDSteadyEvent, SteadyRaised);
        }
        if (state == CLIPSTATE_STEADY && t >= steady) {
            t -= steady;
            state = ClipState = CLIPSTATE_FADEOUT;
            RaiseOnce(EventIDFadeOutEvent, FadeOutRaised);
        }
    }
    // The tolerance absorbs rounding left by the subtractions above. A FadeOutTime of 0 passes at
    // once, so the clip dies in the update that enters the fade.
    if (state == CLIPSTATE_FADEOUT && FadeOutTime - t <= 0.001f) {
        state = ClipState = CLIPSTATE_DEAD;
        RaiseOnce(EventIDDeadEvent, DeadRaised);
    }
    // Stores the delay state, which no branch above writes, and replaces whatever a handler has
    // put in ClipState.
    ClipState = state;
}

void FAnimation::UpdateClip() {
    float weight;
    switch (ClipState) {
        case CLIPSTATE_FADEIN: weight = MaxWeight * (Time / FadeInTime); break;
        case CLIPSTATE_STEADY: weight = MaxWeight; break;
        case CLIPSTATE_FADEOUT:
            if (ClipFlags & CLIP_CYCLE) {
                // A looping clip has no fixed end, so its fade is measured from the request: with
                // MaxWeight 1, FadeOutStart 6 and FadeOutTime 2, Time 7 gives 0.5.
                weight = MaxWeight - MaxWeight * ((Time - FadeOutStart) / FadeOutTime);
            } else {
                weight = MaxWeight * ((Duration - Time) / FadeOutTime);
            }
            break;
        default: weight = 0.0f; break;
    }
    // Below 0 or not a number gives 0.
    if (!(weight > 0.0f)) weight = 0.0f;
    if (weight > 1.0f) weight = 1.0f;
    Weight = weight;
}

void FAnimation::RaiseClipFlags(uint32_t flags) {
    ClipFlags |= flags;
    // A repeated request moves the start to the current Time, so the count towards dead begins
    // again.
    if (flags & CLIP_FADEOUT) FadeOutStart = Time;
}

void FAnimation::Reset() {
    ClipTime = 0.0f;
    Time = 0.0f;
    LastTime = 0.0f;
    ScaledTime = 0.0f;
    Delay = 0.0f;
    FadeOutStart = 0.0f;
    // Makes the next Update take its own time as the new start. LastTime must be 0 along with it,
    // or the first step would be negative.
    StartTime = -1.0f;
    Cycle = 0;
    ClipFlags = 0;
    ClipState = CLIPSTATE_FADEIN;
    Weight = 1.0f;
    Speed = 1.0f;
    FadeOutRaised = 0;
    SteadyRaised = 0;
    FadeInRaised = 0;
    DeadRaised = 0;
}

void FAnimation::Exit() {
    // Reset's list (not a subclass's Reset, which would drive its targets),
    // and the clip's length and fades besides; FadeInTime stays.
    FAnimation::Reset();
    Duration = 0.0f;
    FadeOutTime = 0.0f;
    MaxWeight = 1.0f;
    CycleMode = CYCLE_FORWARD;
}
