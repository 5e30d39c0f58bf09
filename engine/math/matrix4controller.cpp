/*
 * Evaluates a list of timed matrix keys. Times at or beyond the ends copy the end key as stored;
 * times between are found by a search from the pair used last and blended with unit-length axes.
 * GetCurveValue evaluates through GetValue, so it moves the cached index too.
 */
#include "engine/math/matrix4controller.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/core/struct.h"
#include "engine/system/memmanager.h"

// Sixteen words of matrix and two from the base key; key data laid out otherwise stops the build.
static_assert(sizeof(FMatrix4Controller::Matrix4Key) == 18 * sizeof(uint32_t), "a matrix4 key is 18 words");

FIMPLEMENT_CLASS(FMatrix4Controller, FKeyController)

FMatrix4Controller::FMatrix4Controller() : m_CachedKey(-1) {}

void FMatrix4Controller::StaticInitClass() {
    FStruct* keyStruct =
        StaticRegisterKeyStruct("Matrix4Key", sizeof(Matrix4Key), FPROPERTY_OFFSET(Matrix4Key, Value), "FMatrix4");
    StaticRegisterKeyArray(ms_pClass, "Value", FPROPERTY_OFFSET(FMatrix4Controller, m_aKeys), keyStruct);
}

void FMatrix4Controller::GetValue(float time, void* value) {
    int32_t count = m_aKeys.GetCount();
    // The caller's buffer is left as it was, so it should hold a usable default beforehand.
    if (count == 0) return;
    if (time <= m_aKeys[0].Parameter) {
        m_CachedKey = 0;
        FtMemCopy(value, &m_aKeys[0].Value, sizeof(FMatrix4));
        return;
    }
    if (time >= m_aKeys[count - 1].Parameter) {
        m_CachedKey = count - 1;
        FtMemCopy(value, &m_aKeys[count - 1].Value, sizeof(FMatrix4));
        return;
    }

    // Search the pairs from the cached one on, wrapping around the list. A
    // cached index left over from a longer list starts the search at 0.
    int32_t u = m_CachedKey >= 0 && m_CachedKey < count ? m_CachedKey : 0;
    int32_t w = u + 1 == count ? 0 : u + 1;
    // With keys at 0, 10 and 20, cached index 1 and time 5, the pairs (1, 2) and (2, 0) fail and
    // (0, 1) matches with t = 0.5. The wrapped pair can't match while the keys are sorted.
    for (int32_t step = 0; step < count; step++) {
        float tu = m_aKeys[u].Parameter;
        float tw = m_aKeys[w].Parameter;
        if (tu <= time && time <= tw) {
            m_CachedKey = u;
            // Two keys at the same time give the earlier key's matrix.
            float t = tw > tu ? (time - tu) / (tw - tu) : 0.0f;
            FMatrix4 result;
            result.BlendParameter(m_aKeys[u].Value, m_aKeys[w].Value, t, 1);
            FtMemCopy(value, &result, sizeof(FMatrix4));
            return;
        }
        u = u + 1 == count ? 0 : u + 1;
        w = w + 1 == count ? 0 : w + 1;
    }
    // Keys out of order: no pair holds the time.
    m_CachedKey = -1;
}

int32_t FMatrix4Controller::GetCurveCount() { return 16; }

int32_t FMatrix4Controller::GetCurveDesc(int32_t) { return 0; }

// Curves number the floats row by row: curve 7 is m[1][3], the y translation. The zeroed start
// value makes the result 0 without keys.
float FMatrix4Controller::GetCurveValue(int32_t curve, float time) {
    FMatrix4 value = StartValue();
    GetValue(time, &value);
    return curve >= 0 && curve < 16 ? static_cast<const float*>(value)[curve] : 0.0f;
}

void FMatrix4Controller::SetKeyCurveValue(int32_t key, int32_t curve, float value) {
    Matrix4Key* target = static_cast<Matrix4Key*>(GetKey(key));
    if (target && curve >= 0 && curve < 16) static_cast<float*>(target->Value)[curve] = value;
}

