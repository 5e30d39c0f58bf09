/*
 * Adds to the base light only a starting value of 10, passed to its constructor.
 */
#include "engine/graphics/pointlight.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FPointLight, FLight)

FPointLight::FPointLight() : FLight(10.0f) {}

FPointLight::~FPointLight() {}
