/*
 * Holds what brushes share: the reflected and stored opacity, the unit quad mesh and the vertex
 * constants that stretch that quad over a rectangle.
 */
#include "engine/ui/brush.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/math/matrix4.h"
#include "engine/math/rect.h"
#include "engine/render/graphicsdevice.h"

// A brush has no drawing of its own: made through its class it is a bare
// object.
FIMPLEMENT_CLASS_CONSTRUCTOR(FBrush, FMutable, FObject)

FBrush::FBrush() : Opacity(1.0f) {}

void FBrush::StaticInitClass() {
    new (ms_pClass, FName("Opacity"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FBrush, Opacity), FName("Brush"), 0);
}

// Opacity follows the base's part in both branches, so reading and writing must keep the same
// order.
void FBrush::Serialize(FArchive& archive) {
    FMutable::Serialize(archive);
    if (archive.IsLoading()) {
        archive >> Opacity;
    } else if (archive.IsStoring()) {
        archive << Opacity;
    }
}

FMesh* FBrush::StaticCreateUnitQuad() {
    return FtCreateQuadMesh(FRect(0.0f, 0.0f, 1.0f, 1.0f), FRect(0.0f, 0.0f, 1.0f, 1.0f), FMatrix4::IDENTITY, nullptr,
                            FName::NONE, FName::NONE, 0);
}

void FBrush::StaticSetMatrices(FGraphicsDevice* device, const FScene* scene, float width, float height,
                               const FMatrix4& transform) {
    FMatrix4 scaling, world;
    FtMatrixScaling(&scaling, width, height, 1.0f);
    // Scaling comes first, so the rectangle's size is applied in its own space and the transform
    // then places it. With width 200 and height 50, the quad's corner (1, 1) becomes (200, 50)
    // before the transform moves it.
    FtMatrixMultiply(&world, &scaling, &transform);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 4, *scene->GetProjectionMatrixPtr(), 4);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 8, *scene->GetViewMatrixPtr(), 4);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 16, world, 4);
}
