// A rumble: the controller's motor runs for Duration seconds, or period after
// period while Looping is set, until stopped. The motor strengths are kept
// for devices that can use them.
#pragma once

#include <cstdint>

#include "engine/input/inputeffect.h"

class FRumbleInputEffect : public FInputEffect {
    FDECLARE_CLASS(FRumbleInputEffect, FInputEffect)

public:
    enum FLAGS : uint32_t { FLAG_LOOPING = 0x1 };

    FRumbleInputEffect();
    static void StaticInitClass();

    // The base, then Duration, LeftMotor, RightMotor and the flags word (not
    // the member order); a failed read leaves the effect as it was, base included.
    void Serialize(FArchive& archive) override;

    void SetDuration(float seconds) { m_Duration = seconds; }
    bool IsLooping() const { return (m_Flags & FLAG_LOOPING) != 0; }

    uint32_t m_Flags;
    float m_LeftMotor;
    float m_RightMotor;
    float m_Duration;
};
