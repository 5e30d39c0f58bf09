/*
 * Steers a wheel by comparing directions instead of angles, so a target that has wound past a full
 * turn needs no wrapping. The caller keeps the target angle and the sound timer between calls:
 * Turn moves the angle, while Step reads the wheel's pose through Direction, has Speed choose the
 * motor speed and passes that to the joint and the crank sound.
 */
#include "game/parts/zbwiicrankanglemotor.h"

#include <algorithm>
#include <cmath>

#include "engine/math/matrix4.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/parts/zbwiicrank.h"
#include "game/parts/zbwiiskeletaldevice.h"

float ZBWiiCrankAngleMotor::Dead(float v) { return std::fabs(v) < DEAD_ZONE ? 0.0f : v; }

bool ZBWiiCrankAngleMotor::Turn(float* angle, float v) {
    if (!angle || !std::isfinite(v) || !std::isfinite(*angle)) return false;
    *angle += std::clamp(FACTOR * Dead(v), -LIMIT, LIMIT);
    return true;
}

float ZBWiiCrankAngleMotor::Speed(float angle, const FVector2& current) {
    const FVector2 target(-std::cos(angle), -std::sin(angle));
    const float dot = target.x * current.x + target.y * current.y;
    const float cross = target.x * current.y - target.y * current.x;
    // With the wheel 60 degrees off the target, |dot| is 0.5 and the speed 25.
    float share = 1.0f - std::fabs(dot);
    // Within about 8 degrees of the line the share is below 0.01 and the motor stops. The negated
    // test also turns a share that is no number, or a negative one from a scaled bone, into 0.
    if (!(share >= MIN_SHARE)) share = 0.0f;
    return cross >= 0.0f ? SPEED * share : -SPEED * share;
}

bool ZBWiiCrankAngleMotor::Direction(const ZBWiiPart* part, int32_t modelPart, int32_t bone, FVector2* direction) {
    FMatrix4 entry;
    if (!direction || !ZBWiiSkeletalDevice::PaletteEntry(part, modelPart, bone, &entry)) return false;
    const FVector2 left(-1.0f, 0.0f);
    FVector2 turned;
    FtVec2TransformNormal(&turned, &left, &entry);
    if (!std::isfinite(turned.x) || !std::isfinite(turned.y)) return false;
    *direction = turned;
    return true;
}

float ZBWiiCrankAngleMotor::Step(ZBWiiPart* part, FRevoluteJoint2D* joint, float angle, int32_t modelPart,
                                 int32_t bone, float soundSpeed, float dt, float* timer, ZBWiiPart::Sample& sample) {
    if (!part || !joint) return 0.0f;
    const bool operated = (part->GetPartFlags() & ZBWiiPart::PART_OPERATED) != 0;
    FVector2 current;
    // A wheel whose pose cannot be read is held where it is.
    const bool known = operated && Direction(part, modelPart, bone, &current);
    const float speed = known ? Speed(angle, current) : 0.0f;
    joint->MotorSettings.Speed = speed;
    joint->MotorSettings.MaxTorque = operated ? FORCE : 0.0f;
    joint->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
    ZBWiiCrank::SoundStep(part, speed, soundSpeed, dt, timer, sample);
    return speed;
}
