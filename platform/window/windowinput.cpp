/*
 * Folds the window's events into a small record and turns that record into one KPADStatus per
 * step. Press, Release, Turn and Point change the record; TakeSample reads it, finds the edges
 * against the previous sample, then clears the latch and the step's wheel allowance. It must
 * therefore run once per step, since a further call would swallow the edges.
 */
#include "platform/window/windowinput.h"

#include <algorithm>
#include <cmath>

#include "platform/wpad/wpad.h"

namespace windowinput {
// Indexed by WindowKey, so the rows must keep the enum's order. A row left out at the end would
// compile and read as 0, no button.
constexpr uint32_t kKeyTable[WINDOW_KEY_COUNT] = {
    0,                    // other
    KPAD_BUTTON_UP,       // up arrow
    KPAD_BUTTON_DOWN,     // down arrow
    KPAD_BUTTON_LEFT,     // left arrow
    KPAD_BUTTON_RIGHT,    // right arrow
    KPAD_BUTTON_1,        // 1
    KPAD_BUTTON_2,        // 2
    KPAD_BUTTON_PLUS,     // "+"
    KPAD_BUTTON_PLUS,     // "=", "+" without shift
    KPAD_BUTTON_MINUS,    // "-"
    KPAD_BUTTON_HOME,     // Escape
    KPAD_BUTTON_HOME,     // Home
    KPAD_BUTTON_A,        // left mouse button
    KPAD_BUTTON_B,        // right mouse button
};
constexpr int32_t kNotchesPerTurn = 360 / WINDOW_WHEEL_DEGREES;

bool Known(WindowKey key) { return key > WINDOW_KEY_OTHER && key < WINDOW_KEY_COUNT; }
}  // namespace windowinput

uint32_t WindowButtonOfKey(WindowKey key) { return windowinput::Known(key) ? windowinput::kKeyTable[key] : 0; }

WindowRemote::WindowRemote() : m_Down{}, m_Latched(0), m_PreviousHold(0), m_Notches(0), m_StepNotches(0), m_Pointer{0, 0} {}

void WindowRemote::Press(WindowKey key) {
    if (!windowinput::Known(key) || m_Down[key]) return;
    m_Down[key] = true;
    m_Latched |= WindowButtonOfKey(key);
}

void WindowRemote::Release(WindowKey key) {
    // The latch stays set, so a press made earlier in this step still reaches the next sample.
    if (windowinput::Known(key)) m_Down[key] = false;
}

void WindowRemote::ReleaseAll() {
    for (bool& down : m_Down) down = false;
}

void WindowRemote::Turn(int32_t notches) {
    // The bound is on the step's net turn: after 2 notches a turn of 3 is cut to 1, while turning
    // back from 3 by 1 is allowed in full.
    const int32_t allowed = std::clamp(m_StepNotches + notches, -WINDOW_WHEEL_MAX_NOTCHES_PER_STEP,
                                       WINDOW_WHEEL_MAX_NOTCHES_PER_STEP) - m_StepNotches;
    m_StepNotches += allowed;
    // The remainder of a negative number is negative in C++, hence the second one: from 0, one
    // notch back gives -1, then 23 of the 24 in a turn.
    m_Notches = ((m_Notches + allowed) % windowinput::kNotchesPerTurn + windowinput::kNotchesPerTurn) %
                windowinput::kNotchesPerTurn;
}

void WindowRemote::Point(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    m_Pointer[0] = std::clamp(x, -1.0f, 1.0f);
    m_Pointer[1] = std::clamp(y, -1.0f, 1.0f);
}

uint32_t WindowRemote::Held() const {
    uint32_t held = m_Latched;
    for (int32_t key = 0; key < WINDOW_KEY_COUNT; key++) {
        if (m_Down[key]) held |= WindowButtonOfKey(WindowKey(key));
    }
    return held;
}

KPADStatus WindowRemote::TakeSample() {
    KPADStatus sample{};
    sample.hold = Held();
    // Edges compare samples, not events: a button released and pressed again between two samples
    // stays held and shows neither edge.
    sample.trig = sample.hold & ~m_PreviousHold;
    sample.release = m_PreviousHold & ~sample.hold;
    sample.pos.x = m_Pointer[0];
    sample.pos.y = m_Pointer[1];
    // Whole quarter turns exactly, so a level remote is (1, 0) to the bit.
    const int32_t degrees = m_Notches * WINDOW_WHEEL_DEGREES;
    const float kQuarterCos[4] = {1, 0, -1, 0};
    if (degrees % 90 == 0) {
        sample.horizon.x = kQuarterCos[degrees / 90];
        // The sine is the cosine a quarter turn earlier: at 90 degrees x is entry 1, 0, and y is
        // entry 0, 1.
        sample.horizon.y = kQuarterCos[(degrees / 90 + 3) % 4];
    } else {
        const double radians = double(degrees) * 3.14159265358979323846 / 180.0;
        sample.horizon.x = float(std::cos(radians));
        sample.horizon.y = float(std::sin(radians));
    }
    sample.dev_type = WPAD_DEV_CORE;
    sample.wpad_err = WPAD_ERR_NONE;
    m_PreviousHold = sample.hold;
    m_Latched = 0;
    m_StepNotches = 0;
    return sample;
}
