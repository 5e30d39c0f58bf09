#include "engine/physics/joint3d.h"

#include "engine/core/class.h"

// A class record only: nothing is created as a bare 3D joint.
FIMPLEMENT_CLASS_CONSTRUCTOR(FJoint3D, FJoint, FResource)
