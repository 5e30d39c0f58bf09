// The engine's viewpoint: an eye looking at a target with an up vector, a
// vertical field of view, an aspect ratio and near and far planes, optionally
// orthographic. The matrices, vectors and frustum derived from these are
// cached and recomputed lazily: each has a stale bit in the flag word, set by
// whatever changes a value it depends on and cleared by Update.
//
// Stored after the mutable object's part: 14 values of 32 bits in archive
// order: the flag word as it stands, Eye, Target, Up (x, y, z each),
// VerticalFOV, aspect, ZNear, ZFar. Derived values are never stored; loading
// marks them all stale.
#pragma once

#include <cstdint>

#include "engine/core/mutable.h"
#include "engine/math/frustum.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"

class FArchive;
class FProperty;

class FCamera : public FMutable {
    FDECLARE_CLASS(FCamera, FMutable)

public:
    // Bits of the flag word.
    struct Flag {
        enum : uint32_t {
            Orthogonal = 0x1,
            StaleView = 0x10000,
            StaleInverseView = 0x20000,
            StaleProjection = 0x40000,
            StaleRight = 0x100000,
            StaleDirection = 0x200000,
            StaleFrustum = 0x1000000,
            // What a change of Eye, Target or Up makes stale.
            StalePlacement = 0x1330000,
            // What a change of field of view, aspect, near or far makes stale.
            StaleLens = 0x1040000,
            StaleAll = 0x1370000,
        };
    };

    // Current (nothing stale): eye at the origin looking along +z, up +y,
    // field of view 1.0, aspect 1.0, near 0.1, far 100, identity matrices.
    FCamera();
    // The given values with up +y; complete on return.
    FCamera(const FVector3& eye, const FVector3& target, float verticalFOV, float aspect, float zNear, float zFar,
            int32_t orthogonal);
    ~FCamera() override;

    // Recomputes every stale derived value.
    void Update();

    // Reads of derived values; each brings its value up to date first.
    const FMatrix4& GetViewMatrix();
    const FMatrix4& GetInverseViewMatrix();
    const FMatrix4& GetProjectionMatrix();
    const FVector3& GetDirection();
    const FVector3& GetRight();
    // A copy of the frustum, taken under the camera's mutex.
    FFrustum GetFrustum();

    const FVector3& GetEye() const { return m_Eye; }
    const FVector3& GetTarget() const { return m_Target; }
    const FVector3& GetUp() const { return m_Up; }
    float GetVerticalFOV() const { return m_VerticalFOV; }
    float GetAspect() const { return m_Aspect; }
    float GetZNear() const { return m_ZNear; }
    float GetZFar() const { return m_ZFar; }
    uint32_t GetCameraFlags() const { return m_CameraFlags; }
    bool IsOrthogonal() const { return (m_CameraFlags & Flag::Orthogonal) != 0; }

    // Store the value and mark what depends on it; nothing is recomputed.
    void SetEye(const FVector3& eye);
    void SetTarget(const FVector3& target);
    void SetUp(const FVector3& up);
    void SetVerticalFOV(float fov);
    void SetAspect(float aspect);
    void SetZNear(float zNear);
    void SetZFar(float zFar);

    // Any reflected change makes everything stale.
    void PropertyChanged(FProperty* property) override;
    // The mutators write members directly, so a camera that has any is
    // stale after each Mutate.
    void Mutate(float time) override;
    void Serialize(FArchive& archive) override;

    // "Orthogonal", "Eye", "Target", "Up", "VerticalFOV", "ZNear", "ZFar" in
    // the category "Camera".
    static void StaticInitClass();

private:
    uint32_t m_CameraFlags;
    FVector3 m_Eye;
    FVector3 m_Target;
    FVector3 m_Up;
    float m_VerticalFOV;
    float m_Aspect;
    float m_ZNear;
    float m_ZFar;
    FMatrix4 m_ViewMatrix;
    FMatrix4 m_InverseViewMatrix;
    FMatrix4 m_ProjectionMatrix;
    FVector3 m_Right;
    FVector3 m_Direction;
    FFrustum m_Frustum;
};
