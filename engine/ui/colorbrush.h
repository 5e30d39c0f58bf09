// A brush that fills its rectangle with one colour: the class's unit quad
// drawn with no texture stage, the colour as material and ambient colour.
// It changes no blending, depth, culling or lighting state.
//
// Stored after the brush's part: Color red, green, blue, alpha (float32 each).
#pragma once

#include "engine/math/colorvec4.h"
#include "engine/math/vector4.h"
#include "engine/ui/brush.h"

class FGraphicsProgram;

class FColorBrush : public FBrush {
    FDECLARE_CLASS(FColorBrush, FBrush)

public:
    // Grey (0.5, 0.5, 0.5, 1).
    FColorBrush();
    explicit FColorBrush(const FVector4& color);

    void Serialize(FArchive& archive) override;
    // Nothing for a width or height of exactly 0; a negative size is drawn.
    void DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) override;

    // "Color" (struct FColorVec4) in the category "Brush".
    static void StaticInitClass();
    // Releases the class's quad and program slots.
    static void StaticExitClass();

    FColorVec4 Color;

    // Shared by every colour brush from the first construction to the class's
    // unregistration; the program slots stay empty.
    static FMesh* ms_pMesh;
    static FGraphicsProgram* ms_pVertexProgram;
    static FGraphicsProgram* ms_pFragmentProgram;

private:
    static void StaticMakeMesh();
};
