/*
 * Registers FLabel under FContentControl, which supplies all its behaviour.
 */
#include "engine/ui/label.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FLabel, FContentControl)
