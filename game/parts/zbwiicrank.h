// Cranking a wheel part: a player whom the part lets operate it turns the
// wheel by circling the remote. Every "Acceleration" event of that player
// gives the wheel's motor a speed of k times the event's first value and
// the force F, or switches the motor off (speed and force 0, so the wheel
// coasts) while the value lies within the dead zone. While a player cranks,
// the player's pointer takes the crank shape, and a part may give the
// gesture map the screen point the crank is measured around.
//
// The wheel parts keep their own joint and call these from their handlers.
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"

class ZBWiiCrank {
public:
    // Values of the remote within this of 0 switch the motor off.
    static constexpr float DEAD_ZONE = 0.03f;
    // The pointer's shape while a player cranks.
    static constexpr uint32_t CURSOR_TYPE = 5;

    // How a class turns its wheel.
    struct Rule {
        float Factor;       // motor speed per unit of the remote's value
        float Force;        // the motor's maximum force while cranked
        bool OnlyOperated;  // the motor runs only while the part is operated
    };
    // The crank sound repeats on the operator's remote this often.
    static constexpr float SOUND_PERIOD = 0.8f;

    static const Rule BELT_WHEEL;
    static const Rule GEAR_WHEEL;

    // The motor's speed and force for the remote's value v: false, with
    // nothing written, for a value that is no number, which changes nothing.
    static bool Motor(const Rule& rule, float v, bool operated, float* speed, float* force);
    // The event's first value when its user's record names the part as the
    // part the user operates; false otherwise.
    static bool OperatorValue(const ZBWiiPart* part, const void* arguments, float* v);

    // The handler on the event "Acceleration" of the part's event manager.
    static void Subscribe(ZBWiiPart* part, FObject::HANDLER handler);
    static void Unsubscribe(ZBWiiPart* part, FObject::HANDLER handler);
    // The pointer of the user takes the crank shape (under the user
    // manager's lock); nothing for a negative index or a user without record.
    static void SetCrankCursor(int32_t userIndex);
    // The screen point of the level position world becomes the crank centre
    // of the remote in the game's gesture map "WiiMotionMap1". False when
    // the part has no game or map, or the point is no number.
    static bool SetCrankCenter(ZBWiiPart* part, int32_t remote, const FVector3& world);
    // Cranking begins for the user: the handler subscribed, the crank centre
    // at the tag of the part's slot centreSlot (none for a negative slot)
    // and the user's pointer in the crank shape.
    static void Begin(ZBWiiPart* part, int32_t userIndex, FObject::HANDLER handler, int32_t centreSlot);
    // For a part whose motor is its first running joint: the operator's
    // value drives the motor by the rule (nothing for another player's event
    // or a value that is no number); cranking ends with the handler
    // unsubscribed, the sound timer at 0 and the motor let go.
    static void DriveMotor(ZBWiiPart* part, const Rule& rule, const void* arguments);
    static void End(ZBWiiPart* part, FObject::HANDLER handler, float* soundTimer);

    // One step of the crank sound: while the part is operated and its motor
    // turns faster than soundSpeed, timer -= dt and, once it is no longer
    // above 0, the sample on the operator's remote and the timer back at
    // SOUND_PERIOD.
    static void SoundStep(ZBWiiPart* part, float speed, float soundSpeed, float dt, float* timer,
                          ZBWiiPart::Sample& sample);
    // The sample on the operating player's remote at its volume: the voice,
    // or -1 without a sound device or sample.
    static int PlayOnRemote(ZBWiiPart* part, ZBWiiPart::Sample& sample);
};
