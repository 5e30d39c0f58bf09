/*
 * Holds six float values of a material, shows them to the property system and stores them after
 * the base class's data.
 */
#include "engine/physics/material.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"

FIMPLEMENT_CLASS(FMaterial, FResource)

FMaterial::FMaterial()
    : Density(1.0f),
      DynamicFriction(0.5f),
      StaticFriction(0.5f),
      SpinFriction(0.5f),
      RollFriction(0.5f),
      Restitution(0.5f) {}

void FMaterial::StaticInitClass() {
    struct Member {
        const char* Name;
        uint32_t Offset;
    };
    // The table pairs each property name with its member's offset, so one loop registers them all.
    // A new member needs a row here and a place in both lines of Serialize.
    const Member members[] = {
        {"Density", FPROPERTY_OFFSET(FMaterial, Density)},
        {"DynamicFriction", FPROPERTY_OFFSET(FMaterial, DynamicFriction)},
        {"StaticFriction", FPROPERTY_OFFSET(FMaterial, StaticFriction)},
        {"SpinFriction", FPROPERTY_OFFSET(FMaterial, SpinFriction)},
        {"RollFriction", FPROPERTY_OFFSET(FMaterial, RollFriction)},
        {"Restitution", FPROPERTY_OFFSET(FMaterial, Restitution)},
    };
    FName category("Physics");
    for (const Member& member : members) {
        new (ms_pClass, FName(member.Name), FName::NONE, 0) FFloatProperty(member.Offset, category, 0);
    }
}

void FMaterial::Serialize(FArchive& archive) {
    FResource::Serialize(archive);
    if (archive.IsLoading()) {
        // The values carry no names in the stream: this order must equal the storing one, or
        // values land in the wrong members.
        archive >> Density >> DynamicFriction >> StaticFriction >> SpinFriction >> RollFriction >> Restitution;
    } else if (archive.IsStoring()) {
        archive << Density << DynamicFriction << StaticFriction << SpinFriction << RollFriction << Restitution;
    }
}
