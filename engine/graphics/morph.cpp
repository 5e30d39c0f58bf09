/*
 * Exposes one float weight to the reflection system, through which mutators can reach it, and
 * stores it after the base class's data.
 */
#include "engine/graphics/morph.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"

FIMPLEMENT_CLASS(FMorph, FMutable)

FMorph::FMorph() : Weight(0.0f) {}

FMorph::~FMorph() {}

void FMorph::StaticInitClass() {
    // The first name is the property's own; "Morph" is only its category.
    new (ms_pClass, FName("Weight"), FName::NONE, 0) FFloatProperty(FPROPERTY_OFFSET(FMorph, Weight), FName("Morph"), 0u);
}

void FMorph::Serialize(FArchive& archive) {
    FMutable::Serialize(archive);
    if (archive.IsLoading()) {
        if (archive.IsFailed()) return;
        // The local keeps a failed read from overwriting the current weight.
        float weight = 0.0f;
        archive >> weight;
        if (!archive.IsFailed()) Weight = weight;
    } else if (archive.IsStoring()) {
        archive << Weight;
    }
}
