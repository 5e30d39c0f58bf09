// The steps the parts lit by fire share (the cannon, the firework rocket,
// the dynamite, the rocket wheel), written once: the fire receiver a fuse
// catches at, the catch rule, the rumble a burning fuse pulses on its
// operator's controller, the fuse going out when it has burnt down and the
// sound of the shot or bang that follows.
#pragma once

#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FInputDevice;
class FInputEffect;
class FParticleEmitter;

class ZBWiiFuseSteps {
public:
    // A new active receiver circle of the radius with fresh fire data (its
    // heat 0), added to the fire value. The circle and the data are the
    // caller's (counted, one reference each).
    static ZBWiiSystemValue::CircleShape* AddFireReceiver(ZBWiiFireValue* value, float radius,
                                                          ZBWiiFireValue::Data** data);
    // The receiver was reached by fire of at least that heat.
    static bool Catches(const ZBWiiSystemValue::CircleShape* receiver, const ZBWiiFireValue::Data* data, float heat);
    // While the part is operated the timer runs down by dt; once it is at or
    // below 0 it starts again from the period and the rumble starts on the
    // operating player's controller (none without an input device or rumble).
    static void PulseRumble(ZBWiiPart* part, FInputDevice* input, FInputEffect* rumble, float dt, float period,
                            float* timer);
    // The fuse has burnt down: the receiver neither active nor reached, its
    // heat 0, the fuse's emitter off (each only when there is one).
    static void BurnOut(ZBWiiSystemValue::CircleShape* receiver, ZBWiiFireValue::Data* data, FParticleEmitter* fuse);
    // The shot or bang, when its sample is loaded: on the operating
    // player's remote at the sample's volume while the part is operated,
    // then on the television at the sample's volume times the game's
    // sound-effect volume, at the part's position. The record keeps the
    // television's voice (-1 when it did not start). Nothing without a
    // sound device.
    static void PlayBang(ZBWiiPart* part, ZBWiiPart::Sample& sample);
};
