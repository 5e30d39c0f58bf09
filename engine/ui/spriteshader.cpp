/*
 * Draws sprite cells as textured quads under a texture matrix that picks a rectangle of the
 * texture. SetTexture comes first: it holds the texture and leaves the matrix for the rectangle in
 * TextureMatrix. DrawAmbientPass then sends that matrix, the two stage-0 operations and each
 * record's world matrix and tint to the device, and draws the record's faces. The matrix is shared
 * by the whole call, so cells with different rectangles need a call each, with SetTexture in
 * between.
 */
#include "engine/ui/spriteshader.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/texture.h"
#include "engine/math/rect.h"
#include "engine/render/graphicsdevice.h"

FIMPLEMENT_CLASS(FSpriteShader, FShader)

FSpriteShader::FSpriteShader()
    : Texture(nullptr),
      TextureMatrix(FMatrix4::IDENTITY),
      VertexProgram(nullptr),
      FragmentProgram(nullptr),
      ColorOp(2),
      AlphaOp(2),
      m_MatrixKey{},
      m_MatrixMade(FMatrix4::IDENTITY),
      m_HasMatrixMade(false) {}

FSpriteShader::~FSpriteShader() {
    FtSafeRelease(Texture);
    FtSafeRelease(VertexProgram);
    FtSafeRelease(FragmentProgram);
}

void FSpriteShader::Serialize(FArchive& archive) { FShader::Serialize(archive); }

void FSpriteShader::SetTexture(FTexture* texture, const FRect& rectangle) {
    // A set draws cell after cell of one texture: its reference is kept, not renewed.
    if (texture != Texture) {
        // The new reference is taken and stored before the old one is released, so Texture never
        // points at an object the shader does not hold.
        if (texture) texture->AddRef();
        FTexture* previous = Texture;
        Texture = texture;
        if (previous) previous->Release();
    }
    // Without texels there is no rectangle to divide by.
    if (!texture || texture->GetWidth() == 0 || texture->GetHeight() == 0) {
        // The kept matrix and its key stay as they are, so a later call with the earlier texture
        // and rectangle still finds them.
        TextureMatrix = FMatrix4::IDENTITY;
        return;
    }
    const float w = static_cast<float>(texture->GetWidth());
    const float h = static_cast<float>(texture->GetHeight());
    const float key[6] = {w, h, rectangle.l, rectangle.t, rectangle.r, rectangle.b};
    // The comparison is of bits, not of values: 0 and -0 count as different, which costs one
    // rebuild and nothing else.
    if (m_HasMatrixMade && memcmp(key, m_MatrixKey, sizeof key) == 0) {
        TextureMatrix = m_MatrixMade;
        return;
    }
    FMatrix4 scaling, translation;
    // Scaling comes first, then the move, both as fractions of the texture. For a 256 by 128
    // texture and the rectangle 64, 32, 128, 64 the scale is 0.25, 0.25 and the move 0.25, 0.25,
    // so u runs from 0.25 to 0.5, which is texel 64 to 128.
    FtMatrixScaling(&scaling, (rectangle.r - rectangle.l) / w, (rectangle.b - rectangle.t) / h, 1.0f);
    FtMatrixTranslation(&translation, rectangle.l / w, rectangle.t / h, 0.0f);
    FtMatrixMultiply(&TextureMatrix, &scaling, &translation);
    memcpy(m_MatrixKey, key, sizeof key);
    m_MatrixMade = TextureMatrix;
    m_HasMatrixMade = true;
}

void FSpriteShader::DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) {
    FGraphicsDevice* device = scene ? scene->GetGraphicsDevice() : nullptr;
    if (!device) return;
    device->SetProgram(VertexProgram, 0);
    device->SetProgram(FragmentProgram, 0);
    device->SetTexture(0, Texture, 0);
    // Takes effect only where the caller has switched blending on.
    device->SetBlendFunc(FGraphicsDevice::BLEND_SRCALPHA, FGraphicsDevice::BLEND_INVSRCALPHA);
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);
    device->SetCullMode(FGraphicsDevice::CULL_NONE);
    // Lighting is the one state read beforehand, because it alone is put back to what the caller
    // had.
    const int lit = device->IsEnabled(FGraphicsDevice::STATE_LIGHTING);
    device->Enable(FGraphicsDevice::STATE_LIGHTING, 0);

    const float off[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float operations[4] = {static_cast<float>(ColorOp), static_cast<float>(AlphaOp), 0.0f, 0.0f};
    // Texture is tested in the loop condition, not by an early return, so the restoring code below
    // runs in every case.
    for (int32_t i = 0; Texture && meshes && i < count; i++) {
        const Mesh* record = StaticGetMesh(meshes, i, stride);
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 16, record->WorldMatrix, 1);
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 8, *scene->GetViewMatrixPtr(), 1);
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 4, *scene->GetProjectionMatrixPtr(), 1);
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 50, TextureMatrix, 1);
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 40, operations, 1);
        // Stage 0 has its operations in constant 40; the constants of the other stages are zeroed
        // for each record, so nothing an earlier draw left there takes part.
        for (uint32_t stage = 41; stage <= 47; stage++) {
            device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, stage, off, 1);
        }
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 31, record->TintColor, 1);
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 30, record->TintColor, 1);
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 33, off, 1);
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 32, off, 1);
        device->SetProgramConstantF(FGraphicsProgram::TYPE_FRAGMENT, 0, record->TintColor, 1);
        device->DrawMesh(record->MeshResource, record->FirstFace, record->FaceCount, -1, 0);
    }

    device->SetCullMode(FGraphicsDevice::CULL_BACK);
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);
    if (lit) device->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
    device->SetTexture(0, nullptr, 0);
}
