/*
 * Registers the push button's class; its behaviour comes from the button base.
 */
#include "engine/ui/button.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FButton, FButtonBase)
