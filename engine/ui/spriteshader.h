// The shader a sprite set draws its cells with: one texture, a texture
// matrix choosing a rectangle of its texels, and the stage-0 operations that
// combine the texture with the draw colour. Never placed in a scene or a
// material: each sprite set owns one and calls it for every cell it draws.
//
// Its ambient pass draws without depth test, without lighting and
// double-sided; afterwards depth testing is on, back faces are culled,
// lighting is as it was and stage 0 has no texture. It stores nothing of its
// own after the shader's part.
#pragma once

#include <cstdint>

#include "engine/graphics/shader.h"
#include "engine/math/matrix4.h"

class FGraphicsProgram;
class FRect;

class FSpriteShader : public FShader {
    FDECLARE_CLASS(FSpriteShader, FShader)

public:
    // No texture, no programs, the identity texture matrix, both operations Modulate.
    FSpriteShader();
    // Releases the texture and the program slots.
    ~FSpriteShader() override;

    void Serialize(FArchive& archive) override;

    // Takes a counted reference to the texture (releasing the previous one)
    // and maps texture coordinates 0..1 to the rectangle (left, top, right,
    // bottom in texels). Null clears the texture; null or a texture with a
    // side of 0 gives the identity matrix.
    void SetTexture(FTexture* texture, const FRect& rectangle);
    FTexture* GetTexture() const { return Texture; }

    // Draws the records with the texture, texture matrix and operations.
    // Without a texture the state is set and restored as for a count of 0 and
    // nothing is drawn.
    void DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) override;

    // No properties of its own: the flags stay registered on the shader's class.
    static void StaticInitClass() {}

    FTexture* Texture;
    FMatrix4 TextureMatrix;
    // Set on the device before drawing; never made, so always empty.
    FGraphicsProgram* VertexProgram;
    FGraphicsProgram* FragmentProgram;
    // Stage 0's colour and alpha operations (the device's stage-operation codes).
    int32_t ColorOp;
    int32_t AlphaOp;

private:
    // The texture matrix last made and what it was made from (the texture's
    // sides and the rectangle, compared bit for bit): a set draws cell after
    // cell of one texture, mostly the same cells.
    float m_MatrixKey[6];
    FMatrix4 m_MatrixMade;
    bool m_HasMatrixMade;
};
