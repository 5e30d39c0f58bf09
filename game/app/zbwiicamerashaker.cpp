#include "game/app/zbwiicamerashaker.h"

#include <algorithm>
#include <cmath>

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/camera.h"

FIMPLEMENT_CLASS(ZBWiiCameraShaker, FObject)

namespace zbwiicamerashaker {
constexpr float kTwoPi = 6.28318530717958647692f;
// Beyond this distance from the source the camera does not shake.
constexpr float kReach = 100.0f;

// A phase brought into 0 to 2 pi.
float WrapPhase(float phase) {
    if (phase < -kTwoPi || phase > kTwoPi) phase = std::fmod(phase, kTwoPi);
    if (phase < 0.0f) phase += kTwoPi;
    return phase;
}
}  // namespace zbwiicamerashaker

ZBWiiCameraShaker::ZBWiiCameraShaker()
    : m_Saved(0),
      m_pCamera(nullptr),
      m_SavedEye(0, 0, 0),
      m_SavedTarget(0, 0, 0),
      m_SavedUp(0, 0, 0),
      m_EyeOffset(0, 0, 0),
      m_TargetOffset(0, 0, 0),
      m_Source(0, 0, 0),
      m_Strength(0.0f),
      m_RemainingTime(0.0f) {}

ZBWiiCameraShaker::~ZBWiiCameraShaker() { FtSafeRelease(m_pCamera); }

void ZBWiiCameraShaker::SetCamera(FCamera* camera) {
    FtReplaceCounted(m_pCamera, camera);
    if (!m_pCamera) {
        m_Saved = 0;
        return;
    }
    m_SavedEye = m_pCamera->GetEye();
    m_SavedTarget = m_pCamera->GetTarget();
    m_SavedUp = m_pCamera->GetUp();
    m_Saved = 1;
}

void ZBWiiCameraShaker::WriteSavedView() {
    // Each setter marks the camera's placement stale.
    m_pCamera->SetEye(m_SavedEye);
    m_pCamera->SetTarget(m_SavedTarget);
    m_pCamera->SetUp(m_SavedUp);
    m_Saved = 0;
}

void ZBWiiCameraShaker::RestoreCamera() {
    if (m_pCamera && m_Saved) WriteSavedView();
}

void ZBWiiCameraShaker::Stop() {
    m_EyeOffset = FVector3(0, 0, 0);
    m_TargetOffset = FVector3(0, 0, 0);
    m_Source = FVector3(0, 0, 0);
    m_Strength = 0.0f;
    m_RemainingTime = 0.0f;
    if (m_pCamera) WriteSavedView();
}

void ZBWiiCameraShaker::Tick(float dt) {
    using namespace zbwiicamerashaker;
    const float t = m_RemainingTime;
    // A time that is not a number ends the shake as running out does.
    if (!(t > 0.0f)) return;
    m_RemainingTime = t - dt;
    if (!m_pCamera) return;

    const FVector3 eye = m_pCamera->GetEye();
    float distance = (eye - m_Source).Magnitude();
    // A distance that is not a number (a source or eye off the map) shakes nothing.
    if (!(distance < kReach)) distance = kReach;
    distance = std::max(distance, 0.0f);
    const float k = (kReach - distance) * 0.01f;
    float amplitude = k * k * m_Strength * t * t;
    if (!std::isfinite(amplitude)) amplitude = 0.0f;

    const float phase1 = WrapPhase(93.0f * t);
    const float phase2 = WrapPhase(107.0f * t);
    m_EyeOffset = FVector3(amplitude * std::sin(phase1), amplitude * std::cos(phase2), 0.0f);
    m_TargetOffset = FVector3(amplitude * std::cos(phase2), amplitude * std::sin(phase1), 0.0f);

    m_SavedEye = eye;
    m_SavedTarget = m_pCamera->GetTarget();
    m_SavedUp = m_pCamera->GetUp();
    m_Saved = 1;
    m_pCamera->SetEye(m_SavedEye + m_EyeOffset);
    m_pCamera->SetTarget(m_SavedTarget + m_TargetOffset);
}
