// A playing instance of a sprite set's animation: keeps the time within one
// animation, turns it into the pose to show, draws that pose, and tells
// subscribers when the pose changes ("PoseChanged", the previous and the new
// pose) and when an animation played once runs past either end ("Stopped",
// the animation's name). Both events are direct and raised on the sprite
// itself, synchronously inside Tick. Not stored.
#pragma once

#include <cstdint>

#include "engine/core/name.h"
#include "engine/core/object.h"

class FMatrix4;
class FScene;
class FSpriteSet;
class FVector4;

class FSprite : public FObject {
    FDECLARE_CLASS(FSprite, FObject)

public:
    enum ANIMATION : int32_t {
        ONCE = 1,  // plays once and stops at either end (any value but LOOP)
        LOOP = 2,  // wraps the time around the animation's duration
    };

    // The argument record of "PoseChanged".
    struct PoseChangedArgs {
        int32_t Previous;
        int32_t Pose;
    };

    // Made through its class: the subscriber lists only, no set, no events.
    FSprite();
    // Over the set (counted); the first sprite made so registers the events.
    explicit FSprite(FSpriteSet* spriteSet);
    ~FSprite() override;

    // Starts the named animation from time 0 (from its end when the speed is
    // not positive) showing its pose at time 0, raising nothing: 1. A name the
    // set does not hold, or no set, returns 0 and changes nothing.
    int Play(const FName& name, ANIMATION mode);
    // Advances by dt seconds times the speed.
    void Tick(float dt);
    // Draws the pose shown, if any.
    void Draw(FScene* scene, const FMatrix4& transform, const FVector4& color, uint32_t flags);

    static int32_t EventIDPoseChanged;
    static int32_t EventIDStopped;

    HandlerList PoseChangedHandlers;
    HandlerList StoppedHandlers;
    FSpriteSet* SpriteSet;
    int32_t Playing;
    float Speed;
    int32_t AnimationIndex;
    ANIMATION Mode;
    float Time;
    int32_t PoseIndex;

private:
    void Raise(int32_t eventID, void* arguments);
    // Counts the calls of Play, so a tick knows when a handler restarted the sprite.
    uint32_t m_Starts;
};
