#include "game/services/zbwiimiimanager.h"

#include "engine/core/class.h"

// Only implementations are made: the class registers the object's constructor.
FIMPLEMENT_CLASS_CONSTRUCTOR(ZBWiiMiiManager, FObject, FObject)
