// The cannon ball: the ball a cannon makes for itself when it is spawned and
// fires. It stands outside the parts catalogue: no level type id (levels
// never store it), no description, colours, settings, slots or system
// values, and the pointer never takes it. It hides itself when spawned (its
// cannon shows it when it fires) and sounds when it hits something other
// than a rope.
#pragma once

#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class ZBWiiCannonBall : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiCannonBall, ZBWiiPart)

public:
    // Neither drawn nor ticked until its resources are in; never picked;
    // dampings 2; the model and the bounce sound asked for in one job.
    ZBWiiCannonBall();
    ~ZBWiiCannonBall() override;

    // Hidden until its cannon fires it.
    void Spawned() override;
    // The bounce voice stopped, then the base's.
    void Stop() override;
    // The bounce sound by the contact sound rule (8 and 800).
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    // Drawn, ticked and told of its contacts from now on.
    void EventJobDone(FObject* sender, void* arguments) override;

    const ZBWiiPart::Sample& GetBounceSample() const { return m_BounceSample; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    ZBWiiPart::Sample m_BounceSample;
};
