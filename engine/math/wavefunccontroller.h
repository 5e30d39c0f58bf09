// Drives a float member with a periodic function of time (constant,
// rectangle, triangle, sine, sawtooth, falling sawtooth) shaped by a period,
// an amplitude and two offsets.
#pragma once

#include <cstdint>

#include "engine/math/controller.h"

class FWaveFuncController : public FController {
    FDECLARE_CLASS(FWaveFuncController, FController)

public:
    enum FUNCTION : int32_t {
        FUNCTION_CONSTANT = 1,
        FUNCTION_RECTANGLE = 2,
        FUNCTION_TRIANGLE = 3,
        FUNCTION_SINE = 4,
        FUNCTION_SAWTOOTH = 5,
        FUNCTION_INVSAWTOOTH = 6,
    };

    // Sine, period 1, amplitude 1, offsets 0.
    FWaveFuncController();
    ~FWaveFuncController() override;
    // Registers "Function", "Period", "Amplitude", "OffsetX" and "OffsetY" in
    // the category "WaveFunc".
    static void StaticInitClass();

    // Writes the function's value for time. An unknown function, a period of 0
    // and a phase that is not a finite number write nothing.
    void GetValue(float time, void* value) override;

    // The object part, then function, period, amplitude, phase offset and value
    // offset as 32-bit words. A period of 0 read back fails the archive.
    void Serialize(FArchive& archive) override;

    // The members are set through their properties (tools, storages).
    int32_t GetFunction() const { return m_Function; }
    float GetPeriod() const { return m_Period; }
    float GetAmplitude() const { return m_Amplitude; }
    float GetOffsetX() const { return m_OffsetX; }
    float GetOffsetY() const { return m_OffsetY; }

protected:
    uint32_t GetValueSize() const override { return sizeof(float); }

private:
    int32_t m_Function;
    float m_Period;     // in the unit of the time given to Mutate
    float m_Amplitude;
    float m_OffsetX;    // phase offset, in periods
    float m_OffsetY;    // value offset
};
