/*
 * Turns a time into one float by reducing it to a phase within a period and shaping that phase
 * with the selected function. The parameters are plain members exposed as properties, so GetValue
 * cannot rely on Serialize having checked them and tests the period and phase itself. Output goes
 * through an untyped pointer, and each early return leaves the target untouched.
 */
#include "engine/math/wavefunccontroller.h"

#include <cmath>
#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/floatproperty.h"
#include "engine/math/mathfn.h"

FIMPLEMENT_CLASS(FWaveFuncController, FController)

FWaveFuncController::FWaveFuncController()
    : m_Function(FUNCTION_SINE), m_Period(1.0f), m_Amplitude(1.0f), m_OffsetX(0.0f), m_OffsetY(0.0f) {}

FWaveFuncController::~FWaveFuncController() {}

void FWaveFuncController::StaticInitClass() {
    static const struct {
        const char* Name;
        int32_t Value;
    } kFunctions[] = {
        {"Constant", FUNCTION_CONSTANT}, {"Rectangle", FUNCTION_RECTANGLE}, {"Triangle", FUNCTION_TRIANGLE},
        {"Sine", FUNCTION_SINE},         {"Sawtooth", FUNCTION_SAWTOOTH},   {"InvSawtooth", FUNCTION_INVSAWTOOTH},
    };
    FTArray<FEnumProperty::Enumerator> enumerators(FMEM_HEAP_DEFAULT);
    enumerators.SetGrow(8);
    for (const auto& function : kFunctions) {
        FEnumProperty::Enumerator enumerator;
        enumerator.Name = FName(function.Name);
        enumerator.Value = function.Value;
        enumerators.PushBack(enumerator);
    }
    FName category("WaveFunc");
    // The properties address the members by offset, so a write through them passes no setter; the
    // checks in GetValue cover such values.
    new (ms_pClass, FName("Function"), FName::NONE, 0)
        FEnumProperty(FPROPERTY_OFFSET(FWaveFuncController, m_Function), category, enumerators, 0);
    new (ms_pClass, FName("Period"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FWaveFuncController, m_Period), category, 0);
    new (ms_pClass, FName("Amplitude"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FWaveFuncController, m_Amplitude), category, 0);
    new (ms_pClass, FName("OffsetX"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FWaveFuncController, m_OffsetX), category, 0);
    new (ms_pClass, FName("OffsetY"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FWaveFuncController, m_OffsetY), category, 0);
}

void FWaveFuncController::GetValue(float time, void* value) {
    // A period of 0 has no phase: the member keeps its value rather than
    // taking a NaN.
    if (m_Period == 0.0f) return;
    // The sine case repeats this float sum, so it is tested in float: time 1e30 over period 1e-30
    // is infinite here, though a finite 1e60 in double.
    float cycles = m_OffsetX + time / m_Period;
    if (!std::isfinite(cycles)) return;
    // The phase keeps the sign of its argument, so it lies in (-1, 1).
    double phase = static_cast<double>(m_OffsetX) + static_cast<double>(time) / static_cast<double>(m_Period);
    // For time -0.25, period 1 and no offset p is -0.25, which takes the p <= 0.5 branch of the
    // rectangle and triangle.
    float p = static_cast<float>(std::fmod(phase, 1.0));
    float a = m_Amplitude;
    float y = m_OffsetY;
    float result;
    switch (m_Function) {
    case FUNCTION_CONSTANT:
        result = a;
        break;
    case FUNCTION_RECTANGLE:
        result = p <= 0.5f ? y : a + y;
        break;
    case FUNCTION_TRIANGLE:
        // With a = 2 and y = 1 the value is 2 at p = 0.25, peaks at 3 at p = 0.5 and is back to 2
        // at p = 0.75.
        result = p <= 0.5f ? 2.0f * a * p + y : 2.0f * a * (1.0f - p) + y;
        break;
    // The 0.75 shift starts the cycle at the sine's minimum: phase 0 gives y and phase 0.5 gives a
    // + y.
    case FUNCTION_SINE:
        // The whole cycle count goes to the sine, which reduces its own range.
        result = 0.5f * a * (1.0f + FtSin(FT_PI * 2.0f * (0.75f + m_OffsetX + time / m_Period))) + y;
        break;
    case FUNCTION_SAWTOOTH:
        result = a * p + y;
        break;
    case FUNCTION_INVSAWTOOTH:
        result = a * (1.0f - p) + y;
        break;
    default:
        // An unknown function must leave here, since result has no value to copy.
        return;
    }
    memcpy(value, &result, sizeof(result));
}

void FWaveFuncController::Serialize(FArchive& archive) {
    FController::Serialize(archive);
    if (archive.IsStoring()) {
        archive << m_Function << m_Period << m_Amplitude << m_OffsetX << m_OffsetY;
        return;
    }
    if (!archive.IsLoading()) return;
    archive >> m_Function >> m_Period >> m_Amplitude >> m_OffsetX >> m_OffsetY;
    // The members are already overwritten when this fails the archive; GetValue still writes
    // nothing for a period of 0 or NaN.
    if (m_Period == 0.0f || std::isnan(m_Period)) archive.Fail(L"wave function with a period of 0");
}
