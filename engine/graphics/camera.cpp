/*
 * Derives matrices, direction vectors and a frustum from a few placement and lens values, and
 * caches them. Setters, mutators, reflected changes and loading only set stale bits in the flag
 * word; a getter that finds its own bit set calls Update, which refreshes everything stale in one
 * go. Several setters in a row therefore cost a single recomputation at the next read. The frustum
 * is also guarded by the object's lock and handed out as a copy.
 */
#include "engine/graphics/camera.h"

#include <cmath>

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/structproperty.h"

FIMPLEMENT_CLASS(FCamera, FMutable)

FCamera::FCamera()
    : m_CameraFlags(0),
      m_Eye(0.0f, 0.0f, 0.0f),
      m_Target(0.0f, 0.0f, 1.0f),
      m_Up(0.0f, 1.0f, 0.0f),
      m_VerticalFOV(1.0f),
      m_Aspect(1.0f),
      m_ZNear(0.1f),
      m_ZFar(100.0f),
      m_ViewMatrix(FMatrix4::IDENTITY),
      m_InverseViewMatrix(FMatrix4::IDENTITY),
      m_ProjectionMatrix(FMatrix4::IDENTITY),
      m_Right(0.0f, 0.0f, 0.0f),
      m_Direction(0.0f, 0.0f, 0.0f),
      m_Frustum() {}

FCamera::FCamera(const FVector3& eye, const FVector3& target, float verticalFOV, float aspect, float zNear,
                 float zFar, int32_t orthogonal)
    : FCamera() {
    m_Eye = eye;
    m_Target = target;
    m_VerticalFOV = verticalFOV;
    m_Aspect = aspect;
    m_ZNear = zNear;
    m_ZFar = zFar;
    // The delegated constructor leaves no stale bits, so without StaleAll the Update below would
    // do nothing and the matrices would stay at identity.
    m_CameraFlags = Flag::StaleAll | (orthogonal ? uint32_t(Flag::Orthogonal) : 0u);
    Update();
}

FCamera::~FCamera() {}

void FCamera::StaticInitClass() {
    FName category("Camera");
    // The property maps to the single Orthogonal bit; the stale bits in the same word are not
    // reflected.
    new (ms_pClass, FName("Orthogonal"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FCamera, m_CameraFlags), category, 0, Flag::Orthogonal);
    FStruct* vector = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FVector3"), FName::NONE, 1, -1));
    const struct {
        const char* Name;
        uint32_t Offset;
    } vectors[] = {
        {"Eye", FPROPERTY_OFFSET(FCamera, m_Eye)},
        {"Target", FPROPERTY_OFFSET(FCamera, m_Target)},
        {"Up", FPROPERTY_OFFSET(FCamera, m_Up)},
    };
    for (const auto& member : vectors) {
        new (ms_pClass, FName(member.Name), FName::NONE, 0) FStructProperty(member.Offset, category, vector, 0);
    }
    // The aspect ratio has no entry here, so reflection does not reach it; it changes through
    // SetAspect or loading.
    const struct {
        const char* Name;
        uint32_t Offset;
    } floats[] = {
        {"VerticalFOV", FPROPERTY_OFFSET(FCamera, m_VerticalFOV)},
        {"ZNear", FPROPERTY_OFFSET(FCamera, m_ZNear)},
        {"ZFar", FPROPERTY_OFFSET(FCamera, m_ZFar)},
    };
    for (const auto& member : floats) {
        new (ms_pClass, FName(member.Name), FName::NONE, 0) FFloatProperty(member.Offset, category, 0);
    }
}

// The order of the steps matters, because later ones read what earlier ones produce: the inverse
// needs the view matrix, the right vector needs the direction, and the frustum needs both view and
// projection. Each step clears its own bit only after its result is stored.
void FCamera::Update() {
    if (m_CameraFlags & Flag::StaleView) {
        m_ViewMatrix.LookAt(m_Eye, m_Target, m_Up);
        m_CameraFlags &= ~uint32_t(Flag::StaleView);
    }
    if (m_CameraFlags & Flag::StaleInverseView) {
        FtMatrixInverse(&m_InverseViewMatrix, &m_ViewMatrix);
        m_CameraFlags &= ~uint32_t(Flag::StaleInverseView);
    }
    if (m_CameraFlags & Flag::StaleProjection) {
        if (IsOrthogonal()) {
            // Height of the perspective view at the target's distance, so both projections frame
            // the target alike. At distance 10 with a field of view of pi/2, tan(pi/4) is 1 and h
            // is 20; an aspect of 1.5 makes the width 30.
            float h = 2.0f * (m_Target - m_Eye).Magnitude() * tanf(m_VerticalFOV * 0.5f);
            m_ProjectionMatrix.Ortho(m_Aspect * h, h, m_ZNear, m_ZFar);
        } else {
            m_ProjectionMatrix.PerspectiveFov(m_VerticalFOV, m_Aspect, m_ZNear, m_ZFar);
        }
        m_CameraFlags &= ~uint32_t(Flag::StaleProjection);
    }
    if (m_CameraFlags & Flag::StaleDirection) {
        FVector3 direction = m_Target - m_Eye;
        FtVec3Normalize(&m_Direction, &direction);
        m_CameraFlags &= ~uint32_t(Flag::StaleDirection);
    }
    if (m_CameraFlags & Flag::StaleRight) {
        // Uses m_Direction as refreshed just above; placed earlier, this step would work from the
        // old direction.
        FVector3 right = m_Direction ^ m_Up;
        FtVec3Normalize(&m_Right, &right);
        m_CameraFlags &= ~uint32_t(Flag::StaleRight);
    }
    if (m_CameraFlags & Flag::StaleFrustum) {
        FMatrix4 viewProjection;
        FtMatrixMultiply(&viewProjection, &m_ViewMatrix, &m_ProjectionMatrix);
        // The product is built outside the lock, which covers just the write. GetFrustum copies
        // under the same lock, so it cannot pick up a half-written frustum.
        Lock();
        m_Frustum.FromMatrix(viewProjection);
        Unlock();
        m_CameraFlags &= ~uint32_t(Flag::StaleFrustum);
    }
}

// The returned reference is to the cached member, so a later Update changes what the caller sees
// through it. The same holds for the other getters that return references.
const FMatrix4& FCamera::GetViewMatrix() {
    if (m_CameraFlags & Flag::StaleView) Update();
    return m_ViewMatrix;
}

const FMatrix4& FCamera::GetInverseViewMatrix() {
    if (m_CameraFlags & Flag::StaleInverseView) Update();
    return m_InverseViewMatrix;
}

const FMatrix4& FCamera::GetProjectionMatrix() {
    if (m_CameraFlags & Flag::StaleProjection) Update();
    return m_ProjectionMatrix;
}

const FVector3& FCamera::GetDirection() {
    if (m_CameraFlags & Flag::StaleDirection) Update();
    return m_Direction;
}

const FVector3& FCamera::GetRight() {
    if (m_CameraFlags & Flag::StaleRight) Update();
    return m_Right;
}

FFrustum FCamera::GetFrustum() {
    if (m_CameraFlags & Flag::StaleFrustum) Update();
    Lock();
    FFrustum frustum = m_Frustum;
    Unlock();
    return frustum;
}

// StalePlacement is the view, inverse view, right, direction and frustum bits together: 0x10000 +
// 0x20000 + 0x100000 + 0x200000 + 0x1000000 = 0x1330000.
void FCamera::SetEye(const FVector3& eye) {
    m_Eye = eye;
    m_CameraFlags |= Flag::StalePlacement;
}

void FCamera::SetTarget(const FVector3& target) {
    m_Target = target;
    m_CameraFlags |= Flag::StalePlacement;
}

void FCamera::SetUp(const FVector3& up) {
    m_Up = up;
    m_CameraFlags |= Flag::StalePlacement;
}

// StaleLens is the projection and frustum bits, 0x40000 + 0x1000000, so the view matrix and the
// vectors keep their cached values.
void FCamera::SetVerticalFOV(float fov) {
    m_VerticalFOV = fov;
    m_CameraFlags |= Flag::StaleLens;
}

void FCamera::SetAspect(float aspect) {
    m_Aspect = aspect;
    m_CameraFlags |= Flag::StaleLens;
}

void FCamera::SetZNear(float zNear) {
    m_ZNear = zNear;
    m_CameraFlags |= Flag::StaleLens;
}

void FCamera::SetZFar(float zFar) {
    m_ZFar = zFar;
    m_CameraFlags |= Flag::StaleLens;
}

void FCamera::PropertyChanged(FProperty* property) {
    FMutable::PropertyChanged(property);
    // The property is not examined, so a change to any of them costs a full recomputation at the
    // next read.
    m_CameraFlags |= Flag::StaleAll;
}

void FCamera::Mutate(float time) {
    FMutable::Mutate(time);
    // Without this test a camera that has no mutators would be recomputed after each Mutate for
    // nothing.
    if (GetMutators().GetCount() > 0) m_CameraFlags |= Flag::StaleAll;
}

void FCamera::Serialize(FArchive& archive) {
    FMutable::Serialize(archive);
    // One table serves both directions, so its order is the stored format: 13 floats after the
    // flag word, 56 bytes in all. Reordering or adding an entry makes existing streams unreadable,
    // and the count 13 appears twice more below.
    float* values[] = {&m_Eye.x,    &m_Eye.y,       &m_Eye.z,  &m_Target.x, &m_Target.y,
                       &m_Target.z, &m_Up.x,        &m_Up.y,   &m_Up.z,     &m_VerticalFOV,
                       &m_Aspect,   &m_ZNear,       &m_ZFar};
    if (archive.IsLoading()) {
        // Read whole before anything changes: a cut stream keeps the camera.
        uint32_t flags = 0;
        float read[13] = {};
        archive >> flags;
        for (float& value : read) archive >> value;
        if (archive.IsFailed()) return;
        for (int i = 0; i < 13; i++) *values[i] = read[i];
        // The stored stale bits describe the camera that was saved. Adding StaleAll makes the
        // caches of this one follow the values just read, while the Orthogonal bit comes from the
        // stream.
        m_CameraFlags = flags | Flag::StaleAll;
    } else if (archive.IsStoring()) {
        archive << m_CameraFlags;
        for (float* value : values) archive << *value;
    }
}
