#include "engine/system/localization.h"

#include "engine/core/class.h"

// Created, if ever, as a plain object: the class names the object constructor.
FIMPLEMENT_CLASS_CONSTRUCTOR(FLocalization, FObject, FObject)
