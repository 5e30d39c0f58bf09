// The context of one draw: the device drawn to, the view and projection
// matrices with every product and inverse the drawing code needs, the view
// frustum, the near and far distances, the size of the view, what is being
// drawn and the environment of the level. A plain value object: renderers
// build one per frame from a camera, screens from their own matrices, and the
// shadow pass one around a frustum for a directional light.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/math/frustum.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"

class FCamera;
class FEnvironment;
class FGraphicsDevice;

class FScene {
public:
    // What is being drawn: 4 after every Init; the Wii shader draws only in
    // scenes of type 3 or 4.
    typedef uint32_t TYPE;

    // Bits of the flag word.
    struct Flag {
        enum : uint32_t {
            Orthogonal = 0x1,
        };
    };

    // Everything 0 and no environment; the matrices are left unset.
    FScene();
    // Init from the camera.
    FScene(FGraphicsDevice* device, FCamera* camera);
    // From an explicit view and projection; near and far are left unset.
    FScene(FGraphicsDevice* device, const FMatrix4& view, const FMatrix4& projection, float width, float height);
    // The shadow Init.
    FScene(FGraphicsDevice* device, const FFrustum& frustum, const FVector3& direction, int32_t orthogonal,
           int32_t depthScale);
    // Releases the environment.
    ~FScene();

    FScene(const FScene&) = delete;
    FScene& operator=(const FScene&) = delete;

    // Copies the camera's matrices and frustum (bringing each up to date
    // first) and derives the products and inverses. The environment held so
    // far is released.
    void Init(FGraphicsDevice* device, FCamera* camera);
    // An orthographic view along direction that holds the frustum, with the
    // shadow texture and depth matrices; depthScale scales the depth matrix's
    // second row. With orthogonal 0 only the products and inverses of the
    // view and projection already held are recomputed.
    void Init(FGraphicsDevice* device, const FFrustum& frustum, const FVector3& direction, int32_t orthogonal,
              int32_t depthScale);

    FGraphicsDevice* GetGraphicsDevice() const { return m_pGraphicsDevice; }
    const FMatrix4* GetViewMatrixPtr() const { return &m_ViewMatrix; }
    const FMatrix4* GetProjectionMatrixPtr() const { return &m_ProjectionMatrix; }

    // The environment, counted: a new one gets a reference, the old one is released.
    FEnvironment* GetEnvironment() const { return m_pEnvironment; }
    void SetEnvironment(FEnvironment* environment);

    uint32_t m_SceneFlags;
    TYPE m_Type;
    uint32_t m_Reserved[3];
    FGraphicsDevice* m_pGraphicsDevice;
    FMatrix4 m_ViewMatrix;
    FMatrix4 m_InverseViewMatrix;
    FMatrix4 m_ProjectionMatrix;
    FMatrix4 m_InverseProjectionMatrix;
    FMatrix4 m_ViewProjectionMatrix;
    FMatrix4 m_TransposedViewProjectionMatrix;
    FMatrix4 m_InverseViewProjectionMatrix;
    // World position to shadow-map texture coordinates (first three rows used).
    FMatrix4 m_ShadowTextureMatrix;
    // World position to normalised depth from the light (first three rows used).
    FMatrix4 m_ShadowDepthMatrix;
    float m_Near;
    float m_Far;
    float m_Width;
    float m_Height;
    FFrustum m_Frustum;

private:
    // Flags, type 4, the reserved words and the device; the environment is released.
    void Reset(FGraphicsDevice* device);
    // The view-projection product with its transpose and inverse; with
    // frustum set also the frustum of the product.
    void DeriveProducts(bool frustum);

    FEnvironment* m_pEnvironment;

public:
    uint32_t m_Trailing[2];
    // Held for the renderers; no operation of the scene locks it.
    std::mutex m_Mutex;
};
