// Base of the timed animation clips. Each update turns the owner's absolute
// time into a clip time inside the clip's duration (looping, pinned at the
// end or ping-ponging), runs the clip's life cycle (delay, fading in, steady,
// fading out, dead) with its events "FadeInEvent", "SteadyEvent",
// "FadeOutEvent" and "DeadEvent", and computes the blend weight of the fades.
// Subclasses apply the clip time to their targets after the base update.
//
// Owners write the fade, delay and speed fields directly. Stored form after
// the object part: Duration (f32), ClipFlags (u32), CycleMode (i32); every
// other field keeps its value on loading.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class FArchive;

class FAnimation : public FObject {
    FDECLARE_CLASS(FAnimation, FObject)

public:
    enum CLIPFLAGS : uint32_t {
        CLIP_CYCLE = 0x2,     // loops (reflected as "ClipCycle")
        CLIP_REVERSE = 0x4,   // plays backwards; the ping-pong mode toggles it
        CLIP_FADEOUT = 0x10,  // a fade-out was requested at FadeOutStart
    };

    enum CLIPSTATE : int32_t {
        CLIPSTATE_DELAY = 0,
        CLIPSTATE_FADEIN = 2,
        CLIPSTATE_STEADY = 3,
        CLIPSTATE_FADEOUT = 4,
        CLIPSTATE_DEAD = 5,
    };

    enum CYCLEMODE : int32_t {
        CYCLE_FORWARD = 1,
        CYCLE_PINGPONG = 4,  // the direction turns at every cycle boundary; other modes play forward
    };

    // The first clip ever built registers the class's four events.
    FAnimation();
    ~FAnimation() override;

    // Registers "Duration" and "ClipCycle".
    static void StaticInitClass();

    // Reads or writes Duration, ClipFlags and CycleMode after the object part;
    // a stream that ends early changes none of them.
    void Serialize(FArchive& archive) override;

    // Advances the clip to the absolute time t: clip time, then state, then weight.
    virtual void Update(float t);
    // Empties the clip (subclasses release their data too).
    virtual void Exit();
    // Returns the clip to its not-started state; Duration, CycleMode,
    // MaxWeight and the fade times stay (the loop flag does not).
    virtual void Reset();

    // Duration times Speed.
    float GetDuration() const { return Duration * Speed; }
    // ORs flags into ClipFlags; a fade-out request starts at the current Time.
    void RaiseClipFlags(uint32_t flags);

    // The three steps of Update. The clip time for a scaled time: 0, keeping
    // the cycle number, when Duration is not a positive finite number.
    float CalculateClipTime(float scaled);
    void UpdateClipState();
    void UpdateClip();

    static int32_t EventIDDeadEvent;
    static int32_t EventIDFadeOutEvent;
    static int32_t EventIDSteadyEvent;
    static int32_t EventIDFadeInEvent;

    HandlerList DeadEventHandlers;
    HandlerList FadeOutEventHandlers;
    HandlerList SteadyEventHandlers;
    HandlerList FadeInEventHandlers;

    float Duration;    // clip length in clip time (seconds)
    float ClipTime;    // position in the clip, 0..Duration
    float Time;        // unscaled time since the start; drives state and weight
    float StartTime;   // absolute time of the first update, -1 before it
    float LastTime;    // elapsed time seen by the previous update
    float ScaledTime;  // elapsed time times Speed, accumulated
    int32_t Cycle;     // cycle number of the previous update
    uint32_t ClipFlags;
    int32_t ClipState;
    int32_t CycleMode;
    float Speed;
    float Weight;      // current blend weight, 0..1
    float MaxWeight;   // weight while steady
    float FadeInTime;
    float FadeOutTime;
    float Delay;         // time between start and fade-in
    float FadeOutStart;  // Time when the fade-out was requested
    // Set once each event has been raised, so that it is raised once until Reset.
    uint32_t FadeOutRaised;
    uint32_t SteadyRaised;
    uint32_t FadeInRaised;
    uint32_t DeadRaised;

private:
    // Raises the event once: marks it raised, then calls its handlers.
    void RaiseOnce(int32_t eventID, uint32_t& raised);
};
