/*
 * Describes a cloth's settings to the engine's class system and moves them through archives.
 * StaticInitClass publishes the flag bits, the mesh reference and the material values as
 * properties, and Serialize reads or writes the same members in a fixed order. The cloth owns one
 * reference to its mesh, which the destructor gives back.
 */
#include "engine/physics/cloth.h"

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/intproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/graphics/mesh.h"

FIMPLEMENT_CLASS(FCloth, FResource)

FCloth::FCloth()
    : Flags(FLAG_TEARABLE | FLAG_COLLISION | FLAG_GRAVITY | FLAG_COLLISION_TWO_WAY),
      Mesh(nullptr),
      Thickness(0.01f),
      Density(1.0f),
      BendingStiffness(1.0f),
      StretchingStiffness(1.0f),
      DampingCoefficient(0.5f),
      Friction(0.5f),
      Pressure(1.0f),
      TearFactor(1.5f),
      CollisionResponseCoefficient(0.2f),
      AttachmentResponseCoefficient(0.2f),
      SolverIterations(5) {}

// Mesh is still null here if none was ever set. Code that assigns the member directly must leave
// the cloth owning a reference, because one is given up here.
FCloth::~FCloth() { FtSafeRelease(Mesh); }

void FCloth::StaticInitClass() {
    FName category("Cloth");
    // Whole-word flags whose property flags carry their bit.
    struct Flag {
        const char* Name;
        uint32_t Bit;
    };
    // A new cloth has Flags 4 + 8 + 32 + 64 = 108, so Tearable, Collision, Gravity and
    // CollisionTwoWay start set and the other three start clear.
    const Flag flags[] = {
        {"Damping", FLAG_DAMPING},       {"Pressure", FLAG_PRESSURE}, {"Tearable", FLAG_TEARABLE},
        {"Collision", FLAG_COLLISION},   {"SelfCollision", FLAG_SELF_COLLISION},
        {"Gravity", FLAG_GRAVITY},       {"CollisionTwoWay", FLAG_COLLISION_TWO_WAY},
    };
    // All the flags live in one word, so they share this offset and only the bit tells them apart.
    uint32_t flagsOffset = FPROPERTY_OFFSET(FCloth, Flags);
    for (const Flag& flag : flags) {
        new (ms_pClass, FName(flag.Name), FName::NONE, 0) FBoolProperty(flagsOffset, category, flag.Bit, 0xFFFFFFFFu);
    }
    // The property is given FMesh's class, which needs the full mesh header; the forward
    // declaration in the cloth's own header would not do.
    new (ms_pClass, FName("Mesh"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FCloth, Mesh), category, FMesh::StaticGetClass(), 0);
    struct Member {
        const char* Name;
        uint32_t Offset;
    };
    const Member members[] = {
        {"Thickness", FPROPERTY_OFFSET(FCloth, Thickness)},
        {"Density", FPROPERTY_OFFSET(FCloth, Density)},
        {"BendingStiffness", FPROPERTY_OFFSET(FCloth, BendingStiffness)},
        {"StretchingStiffness", FPROPERTY_OFFSET(FCloth, StretchingStiffness)},
        {"DampingCoefficient", FPROPERTY_OFFSET(FCloth, DampingCoefficient)},
        {"Friction", FPROPERTY_OFFSET(FCloth, Friction)},
        {"Pressure", FPROPERTY_OFFSET(FCloth, Pressure)},
        {"TearFactor", FPROPERTY_OFFSET(FCloth, TearFactor)},
        {"CollisionResponseCoefficient", FPROPERTY_OFFSET(FCloth, CollisionResponseCoefficient)},
        {"AttachmentResponseCoefficient", FPROPERTY_OFFSET(FCloth, AttachmentResponseCoefficient)},
    };
    for (const Member& member : members) {
        new (ms_pClass, FName(member.Name), FName::NONE, 0) FFloatProperty(member.Offset, category, 0);
    }
    // The only whole-number setting, so it is registered apart from the float table above.
    new (ms_pClass, FName("SolverIterations"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FCloth, SolverIterations), category, 0);
}

void FCloth::Serialize(FArchive& archive) {
    FResource::Serialize(archive);
    if (archive.IsLoading()) {
        // Flags and mesh come first, then the values. The storing branch must write in exactly
        // this order, or later members would receive each other's data.
        archive >> Flags >> Mesh;
        archive >> Thickness >> Density >> BendingStiffness >> StretchingStiffness >> DampingCoefficient >>
            Friction >> Pressure >> TearFactor >> CollisionResponseCoefficient >> AttachmentResponseCoefficient >>
            SolverIterations;
    } else if (archive.IsStoring()) {
        archive << Flags << Mesh;
        archive << Thickness << Density << BendingStiffness << StretchingStiffness << DampingCoefficient << Friction
                << Pressure << TearFactor << CollisionResponseCoefficient << AttachmentResponseCoefficient
                << SolverIterations;
    }
}
