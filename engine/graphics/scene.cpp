/*
 * Collects what one view needs: view and projection matrices, their inverses and products,
 * extents, depth range and frustum. A scene is filled from a camera, from two ready matrices, or
 * from a frustum and light direction for a shadow view. Each way starts with Reset, sets the view
 * and projection, and then calls DeriveProducts, which depends on both. The environment is a
 * counted reference set separately, and Reset drops it, so it has to be set after initialising.
 */
#include "engine/graphics/scene.h"

#include <cmath>

#include "engine/graphics/camera.h"
#include "engine/graphics/environment.h"
#include "engine/math/plane.h"
#include "engine/system/textdevice.h"
#include "platform/mtx/mtx.h"

namespace {

// The largest finite float, used as the starting bound when the extents of the corners are
// searched.
constexpr float kShadowLargest = 3.4028235e38f;
// The smallest extent a shadow view is given, so a flat frustum still makes
// an invertible projection.
constexpr float kMinShadowExtent = 0.001f;

// The frustum corners in the order planes (0|1, 2|3, 4|5) meet, the first
// plane varying slowest: (0,2,4), (0,3,4), (0,2,5), (0,3,5), (1,2,4), ...
void FrustumCorners(const FFrustum& frustum, FVector3 corners[8]) {
    // The bits of i choose the planes: bit 2 the first pair, bit 0 the second, bit 1 the third.
    // For i = 5 that gives planes 1, 3 and 4.
    for (int i = 0; i < 8; i++) {
        const FPlane& a = frustum.planes[(i >> 2) & 1];
        const FPlane& b = frustum.planes[2 + (i & 1)];
        const FPlane& c = frustum.planes[4 + ((i >> 1) & 1)];
        // Gives the corner a defined value even if the planes have no common point and the call
        // writes nothing.
        corners[i] = FVector3(0.0f, 0.0f, 0.0f);
        FtPlaneIntersectPlanes(&corners[i], &a, &b, &c);
    }
}

// Widens [low, high] about its middle to at least kMinShadowExtent; true
// when it had to.
bool WidenShadowExtent(float& low, float& high) {
    // For low = high = 5 the result is 4.9995 to 5.0005; an extent already wide enough is left as
    // it is.
    if (high - low >= kMinShadowExtent) return false;
    float middle = 0.5f * (low + high);
    low = middle - 0.5f * kMinShadowExtent;
    high = middle + 0.5f * kMinShadowExtent;
    return true;
}

}  // namespace

FScene::FScene()
    : m_SceneFlags(0),
      m_Type(0),
      m_Reserved{0, 0, 0},
      m_pGraphicsDevice(nullptr),
      m_ViewMatrix(FMatrix4::IDENTITY),
      m_InverseViewMatrix(FMatrix4::IDENTITY),
      m_ProjectionMatrix(FMatrix4::IDENTITY),
      m_InverseProjectionMatrix(FMatrix4::IDENTITY),
      m_ViewProjectionMatrix(FMatrix4::IDENTITY),
      m_TransposedViewProjectionMatrix(FMatrix4::IDENTITY),
      m_InverseViewProjectionMatrix(FMatrix4::IDENTITY),
      m_ShadowTextureMatrix(FMatrix4::IDENTITY),
      m_ShadowDepthMatrix(FMatrix4::IDENTITY),
      m_Near(0.0f),
      m_Far(0.0f),
      m_Width(0.0f),
      m_Height(0.0f),
      m_Frustum(),
      m_pEnvironment(nullptr),
      m_Trailing{0, 0} {}

// The default constructor has to run first: Init calls Reset, which releases a held environment
// and so needs that pointer to be null already.
FScene::FScene(FGraphicsDevice* device, FCamera* camera) : FScene() { Init(device, camera); }

FScene::FScene(FGraphicsDevice* device, const FMatrix4& view, const FMatrix4& projection, float width,
               float height)
    : FScene() {
    Reset(device);
    m_ViewMatrix = view;
    m_ProjectionMatrix = projection;
    FtMatrixInverse(&m_InverseViewMatrix, &m_ViewMatrix);
    FtMatrixInverse(&m_InverseProjectionMatrix, &m_ProjectionMatrix);
    // The extents are taken from the caller as given; near and far stay 0, since they are not
    // worked out from the projection.
    m_Width = width;
    m_Height = height;
    DeriveProducts(true);
}

FScene::FScene(FGraphicsDevice* device, const FFrustum& frustum, const FVector3& direction, int32_t orthogonal,
               int32_t depthScale)
    : FScene() {
    Init(device, frustum, direction, orthogonal, depthScale);
}

FScene::~FScene() {
    if (m_pEnvironment) m_pEnvironment->Release();
    m_pEnvironment = nullptr;
}

void FScene::SetEnvironment(FEnvironment* environment) {
    // The new reference is added before the old one is released, so setting the environment
    // already held cannot destroy it in between.
    if (environment) environment->AddRef();
    FEnvironment* previous = m_pEnvironment;
    m_pEnvironment = environment;
    if (previous) previous->Release();
}

// Matrices, extents and frustum are not touched here; the caller sets them afterwards. The device
// is stored as a plain pointer without a reference.
void FScene::Reset(FGraphicsDevice* device) {
    m_SceneFlags = 0;
    m_Type = 4;
    m_Reserved[0] = m_Reserved[1] = m_Reserved[2] = 0;
    m_pGraphicsDevice = device;
    // A kept scene initialised again must not leak the environment it held.
    SetEnvironment(nullptr);
}

void FScene::DeriveProducts(bool frustum) {
    // The view comes first and the projection second; the transpose, the inverse and the frustum
    // are all taken from this product, so it must be computed before them.
    FtMatrixMultiply(&m_ViewProjectionMatrix, &m_ViewMatrix, &m_ProjectionMatrix);
    FtMatrixTranspose(&m_TransposedViewProjectionMatrix, &m_ViewProjectionMatrix);
    FtMatrixInverse(&m_InverseViewProjectionMatrix, &m_ViewProjectionMatrix);
    if (frustum) m_Frustum.FromMatrix(m_ViewProjectionMatrix);
}

void FScene::Init(FGraphicsDevice* device, FCamera* camera) {
    Reset(device);
    m_ViewMatrix = camera->GetViewMatrix();
    FtMatrixInverse(&m_InverseViewMatrix, &m_ViewMatrix);
    m_ProjectionMatrix = camera->GetProjectionMatrix();
    FtMatrixInverse(&m_InverseProjectionMatrix, &m_ProjectionMatrix);
    // No frustum is derived here because the camera supplies its own below.
    DeriveProducts(false);
    if (camera->IsOrthogonal()) m_SceneFlags |= Flag::Orthogonal;
    m_Near = camera->GetZNear();
    m_Far = camera->GetZFar();
    // The extents are those of the view at the target's distance: with the target 10 away and a
    // vertical angle of 90 degrees the height is 2 * 10 * 1 = 20, and an aspect of 1.5 makes the
    // width 30.
    m_Height = 2.0f * (camera->GetTarget() - camera->GetEye()).Magnitude() * tanf(camera->GetVerticalFOV() * 0.5f);
    m_Width = m_Height * camera->GetAspect();
    m_Frustum = camera->GetFrustum();
}

void FScene::Init(FGraphicsDevice* device, const FFrustum& frustum, const FVector3& direction, int32_t orthogonal,
                  int32_t depthScale) {
    Reset(device);
    if (orthogonal) {
        m_SceneFlags |= Flag::Orthogonal;
        FVector3 corners[8];
        FrustumCorners(frustum, corners);
        FVector3 centre(0.0f, 0.0f, 0.0f);
        // The sum of the eight corners times 0.125 is their average.
        for (const FVector3& corner : corners) centre += corner;
        centre *= 0.125f;

        FVector3 d = direction;
        // Written as a negated comparison so that NaN is caught along with zero; the second test
        // catches an infinite length.
        if (!(d.MagnitudeSquared() > 0.0f) || !std::isfinite(d.MagnitudeSquared())) {
            // No direction to look along: the light shines straight down.
            FtLogf(FTextDevice::FORMAT_WARNING, L"FScene: a shadow view without a light direction\n");
            d = FVector3(0.0f, -1.0f, 0.0f);
        }
        FVector3 unit;
        FtVec3Normalize(&unit, &d);
        FVector3 up(0.0f, 1.0f, 0.0f);
        // An up vector nearly parallel to the view direction gives no usable sideways axis, so x
        // takes over within about 8 degrees of vertical. The fallback direction straight down is
        // such a case.
        if (fabsf(up | unit) >= 0.99f) up = FVector3(1.0f, 0.0f, 0.0f);
        FVector3 eye(centre.x - d.x, centre.y - d.y, d.z - centre.z);
        m_ViewMatrix.LookAt(eye, centre, up);

        // The bounds start inside out, so the first finite corner replaces both.
        float minimum[3] = {kShadowLargest, kShadowLargest, kShadowLargest};
        float maximum[3] = {-kShadowLargest, -kShadowLargest, -kShadowLargest};
        for (const FVector3& corner : corners) {
            FVector3 p;
            FtVec3TransformCoord(&p, &corner, &m_ViewMatrix);
            const float values[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; k++) {
                minimum[k] = fminf(minimum[k], values[k]);
                maximum[k] = fmaxf(maximum[k], values[k]);
            }
        }
        bool flat = false;
        // The |= calls WidenShadowExtent for all three axes; a short-circuiting || would stop at
        // the first flat one. The widened depth also keeps the later divisions by the range away
        // from zero.
        for (int k = 0; k < 3; k++) flat |= WidenShadowExtent(minimum[k], maximum[k]);
        if (flat) FtLogf(FTextDevice::FORMAT_WARNING, L"FScene: a shadow view around a flat frustum\n");
        m_Width = maximum[0] - minimum[0];
        m_Height = maximum[1] - minimum[1];
        m_Near = minimum[2];
        m_Far = maximum[2];
        m_ProjectionMatrix.Ortho(m_Height * 0.5f, -m_Height * 0.5f, -m_Width * 0.5f, m_Width * 0.5f, m_Near, m_Far);

        // M: the mirror of z, then the view.
        FMatrix4 mirror, m;
        FtMatrixScaling(&mirror, 1.0f, 1.0f, -1.0f);
        FtMatrixMultiply(&m, &mirror, &m_ViewMatrix);

        FMatrix4 lightOrtho = {};
        Mtx texture;
        // Top and bottom have the opposite signs to the projection above, which turns the vertical
        // texture coordinate round. The scale and offset of 0.5 bring -1..1 to 0..1: -1 * 0.5 +
        // 0.5 = 0.
        C_MTXLightOrtho(texture, -m_Height * 0.5f, m_Height * 0.5f, -m_Width * 0.5f, m_Width * 0.5f, 0.5f, 0.5f,
                        0.5f, 0.5f);
        // Mtx has only three rows of four; the fourth row of lightOrtho stays zero.
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 4; c++) lightOrtho.m[r][c] = texture[r][c];
        }
        FtMatrixMultiply(&m_ShadowTextureMatrix, &m, &lightOrtho);

        FMatrix4 depth = {};
        float range = m_Far - m_Near;
        float k = static_cast<float>(depthScale);
        // Read as a row applied to (x, y, z, 1), this gives (-z - near) / range. With near 2 and
        // far 10, z = -2 gives 0 and z = -10 gives 1. The next row is the same value multiplied by
        // depthScale, and the third is the constant 1.
        depth.m[0][2] = -1.0f / range;
        depth.m[0][3] = -m_Near / range;
        depth.m[1][2] = -k / range;
        depth.m[1][3] = -k * m_Near / range;
        depth.m[2][3] = 1.0f;
        FtMatrixMultiply(&m_ShadowDepthMatrix, &m, &depth);
    }
    FtMatrixInverse(&m_InverseViewMatrix, &m_ViewMatrix);
    FtMatrixInverse(&m_InverseProjectionMatrix, &m_ProjectionMatrix);
    // The frustum kept is that of the scene's own view and projection, not the one passed in.
    DeriveProducts(true);
}
