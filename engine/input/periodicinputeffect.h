// An effect kind the effect archives and the class registry know; no device
// of this system plays it.
#pragma once

#include <cstdint>

#include "engine/input/inputeffect.h"

class FPeriodicInputEffect : public FInputEffect {
    FDECLARE_CLASS(FPeriodicInputEffect, FInputEffect)

public:
    FPeriodicInputEffect();

    // The base, then the four words and the 64-bit time value; a failed read
    // leaves the effect as it was, base included.
    void Serialize(FArchive& archive) override;

    uint32_t m_FirstWord;
    float m_SecondWord;
    uint32_t m_ThirdWord;
    uint32_t m_FourthWord;
    uint64_t m_TimeValue;
};
