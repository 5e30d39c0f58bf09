/*
 * Draws a rectangle in one colour by scaling a unit quad that all brushes of the class share. The
 * constructors make the quad on demand, DrawRect sends the colour and matrices as vertex constants
 * before drawing it, and StaticExitClass gives it up.
 */
#include "engine/ui/colorbrush.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/structproperty.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/render/graphicsdevice.h"

FIMPLEMENT_CLASS(FColorBrush, FBrush)

FMesh* FColorBrush::ms_pMesh = nullptr;
FGraphicsProgram* FColorBrush::ms_pVertexProgram = nullptr;
FGraphicsProgram* FColorBrush::ms_pFragmentProgram = nullptr;

FColorBrush::FColorBrush() : Color(0.5f, 0.5f, 0.5f, 1.0f) { StaticMakeMesh(); }

FColorBrush::FColorBrush(const FVector4& color) : Color(color.x, color.y, color.z, color.w) { StaticMakeMesh(); }

void FColorBrush::StaticMakeMesh() {
    // Only the first brush builds the quad; later constructions find the pointer set.
    if (!ms_pMesh) ms_pMesh = StaticCreateUnitQuad();
}

void FColorBrush::StaticInitClass() {
    // The struct is found by name, so FColorVec4 has to be registered before this class is.
    FStruct* color = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FColorVec4"), FName::NONE, 1, -1));
    new (ms_pClass, FName("Color"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FColorBrush, Color), FName("Brush"), color, 0);
}

void FColorBrush::StaticExitClass() {
    FtSafeRelease(ms_pMesh);
    FtSafeRelease(ms_pVertexProgram);
    FtSafeRelease(ms_pFragmentProgram);
}

void FColorBrush::Serialize(FArchive& archive) {
    FBrush::Serialize(archive);
    if (archive.IsLoading()) {
        archive >> Color.r >> Color.g >> Color.b >> Color.a;
    } else if (archive.IsStoring()) {
        archive << Color.r << Color.g << Color.b << Color.a;
    }
}

void FColorBrush::DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) {
    if (width == 0.0f || height == 0.0f) return;
    FGraphicsDevice* device = scene ? scene->GetGraphicsDevice() : nullptr;
    // A null scene yields a null device, so this test also guards the scene passed on below.
    if (!device || !ms_pMesh) return;
    const float off[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Zeroes vertex constants 40 to 43, one per pass, so values left by an earlier draw do not
    // affect this one.
    for (uint32_t stage = 40; stage <= 43; stage++) {
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, stage, off, 1);
    }
    StaticSetMatrices(device, scene, width, height, transform);
    const float color[4] = {Color.r, Color.g, Color.b, Color.a};
    // Both constants get the same four floats; a default brush sends 0.5, 0.5, 0.5, 1 to each.
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 31, color, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 30, color, 1);
    device->DrawMesh(ms_pMesh, 0, 0xFFFFFFFFu, -1, 0);
}
