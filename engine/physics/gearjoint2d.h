// Couples the motion of two bodies of the plane by a ratio.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "engine/physics/joint2d.h"

class FEntity;

// FJoint2D adds no state of its own: the entities and bones live in FJoint, the anchors, flags and
// ratio here.
class FGearJoint2D : public FJoint2D {
    FDECLARE_CLASS(FGearJoint2D, FJoint2D)

public:
    enum FLAG : uint32_t {
        FLAG_COLLIDE_CONNECTED = 0x02,
    };
    enum CHANGED : uint32_t {
        CHANGED_RATIO = 0x08,
    };

    FGearJoint2D();
    ~FGearJoint2D() override;

    // As FFixedJoint2D::Init.
    virtual bool Init(FEntity* entity1, FEntity* entity2, int bone1, int bone2, const FVector2& anchor1,
                      const FVector2& anchor2, unsigned int flags);
    virtual void Exit();

    uint32_t Flags;
    uint32_t Changed;
    FVector2 Anchor1;
    FVector2 Anchor2;
    // A plain public field: writing it marks nothing, so set CHANGED_RATIO in Changed along with
    // it.
    float Ratio;
};
