// Holds two bodies of the plane at a fixed offset and angle; breaks under a
// force above its break force when breakable.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "engine/physics/joint.h"

class FEntity;

class FFixedJoint2D : public FJoint {
    FDECLARE_CLASS(FFixedJoint2D, FJoint)

public:
    enum FLAG : uint32_t {
        FLAG_COLLIDE_CONNECTED = 0x02,
        FLAG_BREAKABLE = 0x04,
    };
    enum CHANGED : uint32_t {
        CHANGED_BREAK_FORCE = 0x02,
    };

    FFixedJoint2D();
    ~FFixedJoint2D() override;

    // Binds the entities (a null one leaves its side unbound) with their bones,
    // the world anchors and the flags. False, with nothing changed, when both
    // entities are given and lie in different levels.
    virtual bool Init(FEntity* entity1, FEntity* entity2, int bone1, int bone2, const FVector2& anchor1,
                      const FVector2& anchor2, unsigned int flags);
    // Releases the entities.
    virtual void Exit();

    uint32_t Flags;    // FLAG bits
    uint32_t Changed;  // CHANGED bits waiting for the physics device
    FVector2 Anchor1;  // world coordinates when the joint is added
    FVector2 Anchor2;
    float BreakForce;
};
