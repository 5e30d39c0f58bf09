// The crank that steers a wheel or handle towards an angle: while a player
// operates the part, each "Acceleration" event of that player moves a
// target angle by 0.3 times the remote's value (at most 0.5 radians an
// event; values within 0.03 of 0 count as 0), and every step a motor turns
// the wheel towards it: 50 x (1 - |cos|) of the angle between the wheel's
// direction and the target's, signed by their cross product, so the wheel
// stops when it points along the target (or straight away from it) and
// turns fastest at right angles; force 1000 while operated, none (the
// wheel turns freely) otherwise. While the motor turns faster than the
// part's sound speed the crank sound repeats on the operator's remote
// every 0.8 s, the first in the first such step.
//
// The wheel's direction is (-1, 0) through the palette entry of the
// wheel's bone, computed on demand from the current skeleton, so a run
// steers alike whether or not its frames are drawn. The conveyor belt, the
// gravity machine and the generator steer their wheels so.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "game/parts/zbwiipart.h"

class FRevoluteJoint2D;

class ZBWiiCrankAngleMotor {
public:
    static constexpr float DEAD_ZONE = 0.03f;
    static constexpr float FACTOR = 0.3f;
    static constexpr float LIMIT = 0.5f;
    static constexpr float SPEED = 50.0f;
    static constexpr float FORCE = 1000.0f;
    // A share of the full speed below this stops the motor.
    static constexpr float MIN_SHARE = 0.01f;
    // The target angle a run starts with.
    static constexpr float START_ANGLE = 3.14159265358979f;

    // The remote's value as the crank takes it: 0 within the dead zone.
    static float Dead(float v);
    // The target angle moved by the remote's value v; false, nothing
    // changed, for a value or an angle that is no number.
    static bool Turn(float* angle, float v);
    // The motor's speed for the target angle and the wheel's direction.
    static float Speed(float angle, const FVector2& current);
    // The wheel's direction: (-1, 0) through the palette entry of bone in
    // model part modelPart. False, nothing written, when either is missing.
    static bool Direction(const ZBWiiPart* part, int32_t modelPart, int32_t bone, FVector2* direction);

    // One step of the motor on joint (nothing for null): operated, the speed
    // for the angle and the wheel's direction at force 1000, else speed and
    // force 0; the motor-changed bit. Then the crank sound: while operated
    // and |speed| > soundSpeed, timer -= dt and, at 0 or below, the sound
    // on the operator's remote and the timer back at 0.8. The speed set.
    static float Step(ZBWiiPart* part, FRevoluteJoint2D* joint, float angle, int32_t modelPart, int32_t bone,
                      float soundSpeed, float dt, float* timer, ZBWiiPart::Sample& sample);
};
