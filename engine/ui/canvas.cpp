/*
 * Registers the canvas class, which only carries a graphics device pointer.
 */
#include "engine/ui/canvas.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FCanvas, FObject)
