/*
 * Assigns the whole flags word and the colour at construction, and streams nothing beyond the base
 * entity's data.
 */
#include "engine/app/staticlight.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FStaticLight, FEntity)

FStaticLight::FStaticLight() {
    Flags = FLAG_STATIC | FLAG_TRANSFORM_DIRTY;
    Color = FColorVec4(1.0f, 1.0f, 0.0f, 1.0f);
}

FStaticLight::~FStaticLight() {}

void FStaticLight::Serialize(FArchive& archive) { FEntity::Serialize(archive); }
