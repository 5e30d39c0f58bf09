// The level camera's shake after an explosion: each step adds a decaying
// wobble in the x-y plane to the camera's eye and target, and the next
// step's RestoreCamera takes it off again before anything else moves the
// camera, so only the drawn frame sees the shaken values.
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "engine/math/vector3.h"

class FCamera;

class ZBWiiCameraShaker : public FObject {
    FDECLARE_CLASS(ZBWiiCameraShaker, FObject)

public:
    ZBWiiCameraShaker();
    ~ZBWiiCameraShaker() override;

    // Attaches the shaker to a camera (counted; the previous one is
    // released) and saves the camera's present eye, target and up as the
    // unshaken view. A null camera detaches.
    void SetCamera(FCamera* camera);
    // Gives the camera back its saved view if it holds shaken values.
    void RestoreCamera();
    // One step of the shake: nothing while no shake runs; otherwise the
    // present view is saved and the offsets of this step are added to it.
    void Tick(float dt);
    // Ends the shake and gives the camera back its saved view.
    void Stop();

    // A new shake from a world position (an explosion sets strength 0.5
    // and time 1.0); a running one restarts with these values.
    void SetShake(const FVector3& source, float strength, float time) {
        m_Source = source;
        m_Strength = strength;
        m_RemainingTime = time;
    }

    FCamera* GetCamera() const { return m_pCamera; }
    int32_t IsSaved() const { return m_Saved; }
    const FVector3& GetSavedEye() const { return m_SavedEye; }
    const FVector3& GetSavedTarget() const { return m_SavedTarget; }
    const FVector3& GetSavedUp() const { return m_SavedUp; }
    const FVector3& GetEyeOffset() const { return m_EyeOffset; }
    const FVector3& GetTargetOffset() const { return m_TargetOffset; }
    const FVector3& GetSource() const { return m_Source; }
    float GetStrength() const { return m_Strength; }
    float GetRemainingTime() const { return m_RemainingTime; }

private:
    // Writes the saved view into the camera and clears the saved flag.
    void WriteSavedView();

    int32_t m_Saved;
    FCamera* m_pCamera;  // counted
    FVector3 m_SavedEye;
    FVector3 m_SavedTarget;
    FVector3 m_SavedUp;
    FVector3 m_EyeOffset;
    FVector3 m_TargetOffset;
    FVector3 m_Source;
    float m_Strength;
    float m_RemainingTime;
};
