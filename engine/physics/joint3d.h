// The class record of the joints of space; the 3D kinds derive from FJoint
// directly and have no solver counterpart in the physics device.
#pragma once

#include "engine/physics/joint.h"

class FJoint3D : public FJoint {
    FDECLARE_CLASS(FJoint3D, FJoint)

public:
    FJoint3D() {}
};
