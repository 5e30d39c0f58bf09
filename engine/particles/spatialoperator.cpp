/*
 * Holds the placement that derived operators share: a position, a rotation and the space they are
 * meant in. It registers and serializes these values and answers, through UsesEmitterFrame,
 * whether a given particle's emitter supplies the frame. It moves no particle itself.
 */
#include "engine/particles/spatialoperator.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/quaternionproperty.h"
#include "engine/core/structproperty.h"
#include "engine/particles/particle.h"

// Only derived operators are made: the class keeps the plain object's constructor.
FIMPLEMENT_CLASS_CONSTRUCTOR(FSpatialOperator, FParticleOperator, FObject)

FSpatialOperator::FSpatialOperator()
    : Space(SPACE_EMITTER), Position(0.0f, 0.0f, 0.0f), Rotation(0.0f, 0.0f, 0.0f, 1.0f) {}

FSpatialOperator::~FSpatialOperator() {}

void FSpatialOperator::StaticInitClass() {
    const FName transform("Transform");
    const EnumValue spaces[] = {{"Emitter", SPACE_EMITTER}, {"System", SPACE_SYSTEM}};
    StaticAddEnum(ms_pClass, "Space", FPROPERTY_OFFSET(FSpatialOperator, Space), transform, spaces);
    new (ms_pClass, FName("Position"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FSpatialOperator, Position), transform, StaticFindStruct("FVector3"), 0);
    new (ms_pClass, FName("Rotation"), FName::NONE, 0)
        FQuaternionProperty(FPROPERTY_OFFSET(FSpatialOperator, Rotation), transform);
}

// True only when the space is Emitter and the particle really has one, so a caller that gets true
// may follow particle->Emitter without another null check. A null particle gives false, as does
// any Space value other than SPACE_EMITTER.
bool FSpatialOperator::UsesEmitterFrame(const FParticle* particle) const {
    return Space == SPACE_EMITTER && particle && particle->Emitter;
}

void FSpatialOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        int32_t space = 0;
        float values[7] = {};  // Position x y z, Rotation x y z w
        archive >> space;
        for (float& value : values) archive >> value;
        // Runs before the assignments, so a rejected record leaves space, position and rotation
        // unchanged together.
        if (!CheckFinite(archive, values, 7, L"FSpatialOperator position or rotation")) return;
        Space = space;
        Position = FVector3(values[0], values[1], values[2]);
        Rotation = FQuaternion(values[3], values[4], values[5], values[6]);
    } else if (archive.IsStoring()) {
        // The order must match the loading branch, where values[0] to values[2] are the position
        // and values[3] to values[6] the rotation, with w last.
        archive << Space << Position.x << Position.y << Position.z;
        archive << Rotation.x << Rotation.y << Rotation.z << Rotation.w;
    }
}
