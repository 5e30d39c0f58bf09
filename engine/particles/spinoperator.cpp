/*
 * Applies one shared rotation step to all live particles of a buffer. The tick normalizes the
 * axis, builds a single quaternion from it and the angle for this step, and multiplies it into
 * each orientation, so the trigonometry is done once however many particles there are. No state is
 * carried between ticks except the orientations themselves.
 */
#include "engine/particles/spinoperator.h"

#include <cmath>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/floatproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particlecluster.h"

FIMPLEMENT_CLASS(FSpinOperator, FParticleOperator)

FSpinOperator::FSpinOperator()
    : SpinRate(6.2831855f), Reserved(0.0f), Space(SPACE_SYSTEM), Axis(0.0f, 0.0f, 1.0f), AxisVariation(0.0f) {}

FSpinOperator::~FSpinOperator() {}

void FSpinOperator::StaticInitClass() {
    new (ms_pClass, FName("SpinRate"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FSpinOperator, SpinRate), FName("Spin"), 0u);
    const FName axis("Axis");
    const struct {
        const char* Name;
        int32_t Value;
    } spaces[] = {
        {"Random", SPACE_RANDOM}, {"System", SPACE_SYSTEM}, {"Velocity", SPACE_VELOCITY}, {"World", SPACE_WORLD}};
    FTArray<FEnumProperty::Enumerator> enumerators(FMEM_HEAP_DEFAULT);
    enumerators.SetGrow(8);
    for (const auto& space : spaces) {
        FEnumProperty::Enumerator enumerator;
        enumerator.Name = FName(space.Name);
        enumerator.Value = space.Value;
        enumerators.PushBack(enumerator);
    }
    new (ms_pClass, FName("Space"), FName::NONE, 0)
        FEnumProperty(FPROPERTY_OFFSET(FSpinOperator, Space), axis, enumerators, 0);
    // The struct is looked up by name, so FVector3 has to be registered before this runs for the
    // Axis property to get its description.
    FStruct* vector = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FVector3"), FName::NONE, 1, -1));
    new (ms_pClass, FName("Axis"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FSpinOperator, Axis), axis, vector, 0);
    new (ms_pClass, FName("AxisVariation"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FSpinOperator, AxisVariation), axis, 0u);
}

void FSpinOperator::Tick(FParticleCluster* cluster, float dt, int buffer) {
    if (!cluster) return;
    const float length = std::sqrt(Axis.x * Axis.x + Axis.y * Axis.y + Axis.z * Axis.z);
    // At the default rate a step of 0.25 s gives about 1.5708 radians, a quarter turn.
    const float angle = SpinRate * dt;
    // An axis without a direction, or a turn that is not a number, turns nothing.
    if (!(length > 0.0f) || !std::isfinite(length) || !std::isfinite(angle)) return;
    // The length is above zero and finite here, so the division is defined; components so large
    // that their squares overflow were already turned away by the test above.
    const FVector3 unit(Axis.x / length, Axis.y / length, Axis.z / length);
    FQuaternion step;
    FtQuaternionRotationAxis(&step, &unit, angle);
    const int32_t live = cluster->GetParticleCount(buffer);
    for (int32_t i = 0; i < live; i++) {
        FParticle* particle = cluster->GetParticle(i, buffer);
        if (!particle) break;
        // The copy keeps the input apart from the output, so the product cannot read components it
        // has already overwritten. The operand order matters too, as quaternion products do not
        // commute.
        const FQuaternion q = particle->Rotation;
        FtQuaternionMultiply(&particle->Rotation, &q, &step);
    }
}

void FSpinOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        float rate = 0.0f, reserved = 0.0f, variation = 0.0f;
        int32_t space = 0;
        FVector3 axis(0.0f, 0.0f, 0.0f);
        // Values that are not finite are accepted here; the tests on length and angle in Tick keep
        // them out of the orientations. The locals leave the members untouched when the read
        // fails.
        archive >> rate >> reserved >> space >> axis.x >> axis.y >> axis.z >> variation;
        if (archive.IsFailed()) return;
        SpinRate = rate;
        Reserved = reserved;
        Space = space;
        Axis = axis;
        AxisVariation = variation;
    } else if (archive.IsStoring()) {
        archive << SpinRate << Reserved << Space << Axis.x << Axis.y << Axis.z << AxisVariation;
    }
}
