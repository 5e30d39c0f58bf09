// Base of the joints of the plane that share a body pair with anchors; only
// the kinds are created.
#pragma once

#include "engine/physics/joint.h"

class FJoint2D : public FJoint {
    FDECLARE_CLASS(FJoint2D, FJoint)

public:
    FJoint2D() {}
};
