/*
 * Describes a mesh's visibility and matrix to the reflection system and moves them to and from an
 * archive. Both values follow the base class's data, and loading and storing must keep the same
 * order.
 */
#include "engine/graphics/meshtransform.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"

FIMPLEMENT_CLASS(FMeshTransform, FMutable)

FMeshTransform::FMeshTransform() : Visibility(1.0f), Transform(FMatrix4::IDENTITY) {}

FMeshTransform::~FMeshTransform() {}

void FMeshTransform::StaticInitClass() {
    new (ms_pClass, FName("Visibility"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FMeshTransform, Visibility), FName("Visibility"), 0u);
    // The property is built on the struct object found here, so "FMatrix4" has to be registered
    // before this class is initialised.
    FObject* matrix = FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FMatrix4"), FName::NONE, 1, -1);
    new (ms_pClass, FName("Transform"), FName::NONE, 0) FStructProperty(
        FPROPERTY_OFFSET(FMeshTransform, Transform), FName("Transform"), static_cast<FStruct*>(matrix), 0);
}

void FMeshTransform::Serialize(FArchive& archive) {
    FMutable::Serialize(archive);
    if (archive.IsLoading()) {
        if (archive.IsFailed()) return;
        // Reading goes into locals, and the members are assigned only once all 17 floats have
        // arrived, so a half-read matrix never shows.
        float visibility = 1.0f;
        FMatrix4 transform = FMatrix4::IDENTITY;
        archive >> visibility;
        for (int i = 0; i < 16; i++) archive >> static_cast<float*>(transform)[i];
        if (archive.IsFailed()) return;
        Visibility = visibility;
        Transform = transform;
    } else if (archive.IsStoring()) {
        archive << Visibility;
        // The element order must match the loading loop: index 0 to 3 is the first row, 4 to 7 the
        // second.
        for (int i = 0; i < 16; i++) archive << static_cast<const float*>(Transform)[i];
    }
}
