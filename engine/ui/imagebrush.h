// A brush that fills its rectangle with a rectangle of texels of a texture,
// tinted by its colour: the class's unit quad drawn with stage 0 modulating
// the texture by the colour, the texture matrix choosing the texels. It
// changes no blending, depth, culling or lighting state; the blend factors are
// stored and reflected only.
//
// Stored after the brush's part: Reserved (4), Texture (object reference),
// Left, Top, Right, Bottom (int32 each), Color (four float32),
// SrcBlendFactor, DstBlendFactor (int32 each). Width and Height are the
// rectangle's sides, derived on reading.
#pragma once

#include <cstdint>

#include "engine/math/colorvec4.h"
#include "engine/math/vector4.h"
#include "engine/ui/brush.h"

class FGraphicsProgram;
class FProperty;
class FTexture;

class FImageBrush : public FBrush {
    FDECLARE_CLASS(FImageBrush, FBrush)

public:
    // No texture, the rectangle (0, 0)-(1, 1), white, blending SrcAlpha and InvSrcAlpha.
    FImageBrush();
    // Texture (counted), Left, Top, Right, Bottom and colour.
    FImageBrush(FTexture* texture, int32_t left, int32_t top, int32_t right, int32_t bottom, const FVector4& color);
    ~FImageBrush() override;

    // A texture reference of another class fails the archive and leaves the
    // brush as it was.
    void Serialize(FArchive& archive) override;
    // "x", "y", "w" and "h" keep Right and Bottom on Left + Width and Top + Height.
    void PropertyChanged(FProperty* property) override;
    // Nothing without a texture, for a texture with a side of 0, or for a
    // width or height of exactly 0.
    void DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) override;

    // Takes a reference to the new texture before releasing the old one.
    void SetTexture(FTexture* texture);

    // Texture, x, y, w, h, Color, SrcBlendFactor, DstBlendFactor.
    static void StaticInitClass();
    // Releases the class's quad and program slots.
    static void StaticExitClass();

    uint32_t Reserved;
    FTexture* Texture;
    int32_t Left, Top;
    int32_t Right, Bottom;  // always Left + Width and Top + Height
    FColorVec4 Color;
    int32_t SrcBlendFactor;  // the graphics device's blend codes, 1 to 10
    int32_t DstBlendFactor;
    int32_t Width, Height;

    static FMesh* ms_pMesh;
    static FGraphicsProgram* ms_pVertexProgram;
    static FGraphicsProgram* ms_pFragmentProgram;

private:
    static void StaticMakeMesh();
};
