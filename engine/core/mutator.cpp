#include "engine/core/mutator.h"

#include "engine/core/class.h"

// Objects are only made of the kinds of mutator, so the class names the plain
// object constructor.
FIMPLEMENT_CLASS_CONSTRUCTOR(FMutator, FObject, FObject)
