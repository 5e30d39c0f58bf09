/*
 * Turns three Euler angles into the quaternion a new particle starts with. Spawned picks the
 * angles by Type, either from Rotation and Variation or from full-circle draws, and one conversion
 * at the end replaces the particle's Rotation. The angles are in radians, since the full-circle
 * draws are scaled by pi and go through the same conversion as the set ones. Nothing is kept
 * between spawns except the configured values, which Serialize and the registered properties
 * expose.
 */
#include "engine/particles/rotationoperator.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/math/mathfn.h"
#include "engine/math/quaternion.h"
#include "engine/math/random.h"
#include "engine/particles/particlecluster.h"

FIMPLEMENT_CLASS(FRotationOperator, FParticleOperator)

namespace rotationoperator {

// An angle spread evenly over [-pi, pi] from one table draw.
float RandomAngle() { return FT_PI * (2.0f * FtFRand() - 1.0f); }

}  // namespace rotationoperator

FRotationOperator::FRotationOperator() : Type(TYPE_SET), Rotation(0.0f, 0.0f, 0.0f), Variation(0.0f, 0.0f, 0.0f) {}

FRotationOperator::~FRotationOperator() {}

void FRotationOperator::StaticInitClass() {
    const FName category("Rotation");
    const struct {
        const char* Name;
        int32_t Value;
    } types[] = {{"Set", TYPE_SET},
                 {"Random", TYPE_RANDOM},
                 {"RandomX", TYPE_RANDOM_X},
                 {"RandomY", TYPE_RANDOM_Y},
                 {"RandomZ", TYPE_RANDOM_Z}};
    FTArray<FEnumProperty::Enumerator> enumerators(FMEM_HEAP_DEFAULT);
    enumerators.SetGrow(8);
    for (const auto& type : types) {
        FEnumProperty::Enumerator enumerator;
        enumerator.Name = FName(type.Name);
        enumerator.Value = type.Value;
        enumerators.PushBack(enumerator);
    }
    new (ms_pClass, FName("Type"), FName::NONE, 0)
        FEnumProperty(FPROPERTY_OFFSET(FRotationOperator, Type), category, enumerators, 0);
    // One lookup of the vector struct serves both properties below, as Rotation and Variation have
    // the same type.
    FStruct* vector = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FVector3"), FName::NONE, 1, -1));
    new (ms_pClass, FName("Rotation"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FRotationOperator, Rotation), category, vector, 0);
    new (ms_pClass, FName("Variation"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FRotationOperator, Variation), category, vector, 0);
}

void FRotationOperator::Spawned(FParticleCluster* cluster, int index, int buffer) {
    FParticle* particle = cluster ? cluster->GetParticle(index, buffer) : nullptr;
    if (!particle) return;
    // Angles that a case does not assign stay zero, which is what confines the single-axis types
    // to their own axis.
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    switch (Type) {
        case TYPE_SET: {
            // Separate declarators are evaluated left to right, which fixes the draw for each
            // axis; calls placed inside one argument list would have no fixed order. Variation is
            // a half-width: with Rotation.x 0.5, Variation.x 0.2 and a draw of 0.75, pitch is 0.5
            // + 0.2 * 0.5 = 0.6.
            const float u1 = FtFRand(), u2 = FtFRand(), u3 = FtFRand();
            pitch = Rotation.x + Variation.x * (2.0f * u1 - 1.0f);
            yaw = Rotation.y + Variation.y * (2.0f * u2 - 1.0f);
            roll = Rotation.z + Variation.z * (2.0f * u3 - 1.0f);
            break;
        }
        case TYPE_RANDOM:
            // The draws go roll, pitch, yaw here, unlike the Set case; reordering them changes the
            // result for a given random sequence.
            roll = rotationoperator::RandomAngle();
            pitch = rotationoperator::RandomAngle();
            yaw = rotationoperator::RandomAngle();
            break;
        case TYPE_RANDOM_X: pitch = rotationoperator::RandomAngle(); break;
        case TYPE_RANDOM_Y: yaw = rotationoperator::RandomAngle(); break;
        case TYPE_RANDOM_Z: roll = rotationoperator::RandomAngle(); break;
        default: return;  // an unknown type keeps the orientation
    }
    FtQuaternionRotationYawPitchRoll(&particle->Rotation, yaw, pitch, roll);
}

void FRotationOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    // Loading and storing both walk this one table, so the order of the six floats cannot differ
    // between them.
    float* values[] = {&Rotation.x, &Rotation.y, &Rotation.z, &Variation.x, &Variation.y, &Variation.z};
    if (archive.IsLoading()) {
        int32_t type = 0;
        float read[6] = {};
        archive >> type;
        for (float& value : read) archive >> value;
        if (archive.IsFailed()) return;
        // Assigned only once the whole record has been read. Type is not range-checked, and
        // Spawned skips values it does not know.
        Type = type;
        for (int i = 0; i < 6; i++) *values[i] = read[i];
    } else if (archive.IsStoring()) {
        archive << Type;
        for (float* value : values) archive << *value;
    }
}
