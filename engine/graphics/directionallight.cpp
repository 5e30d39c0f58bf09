/*
 * Registers the light's class and hands its starting radius to the base.
 */
#include "engine/graphics/directionallight.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FDirectionalLight, FLight)

FDirectionalLight::FDirectionalLight() : FLight(1000000.0f) {}

FDirectionalLight::~FDirectionalLight() {}
