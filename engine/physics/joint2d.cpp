#include "engine/physics/joint2d.h"

#include "engine/core/class.h"

// Joints are created only as one of their kinds.
FIMPLEMENT_CLASS_CONSTRUCTOR(FJoint2D, FJoint, FResource)
