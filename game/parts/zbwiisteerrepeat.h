// The held-direction repeat of steering in the editor: a part that changes
// a setting by one step for each "Steer" event of the player holding it
// (the wall's size, a zone's extent, a form's shape) repeats that step
// while the direction stays held: the first repeat half a second plus one
// interval after the event, then one every interval. The repeat ends when
// the part is no longer the player's current part or is picked up for
// moving. A part keeps one record, begins it from its steering handler and
// asks it on every editor tick whether a step is due.
#pragma once

#include <cstdint>

class ZBWiiPart;

class ZBWiiSteerRepeat {
public:
    // No direction held.
    static constexpr int32_t NONE = -1;
    // The wait before the first repeat, beyond one interval.
    static constexpr float FIRST_DELAY = 0.5f;
    // Time within which a repeat counts as due (a fraction of any step).
    static constexpr float SLACK = 1e-4f;

    // A steering event: the direction (hundredths of a degree) is held from now.
    void Begin(int32_t direction);
    // One editor tick of dt seconds with repeats every interval: true when a
    // step in the held direction is due now (the caller makes it). Then the
    // time goes on, and the direction is let go unless the part is still
    // some player's current part and not held for moving. A dt or interval
    // that is not a finite number (or an interval not above 0) lets go.
    bool Tick(const ZBWiiPart* part, float dt, float interval);
    // Let go at once (the run starts, the part goes).
    void End();

    int32_t GetDirection() const { return m_Direction; }
    float GetTimer() const { return m_Timer; }
    bool IsHeld() const { return m_Direction != NONE; }

private:
    float m_Timer = 0.0f;
    int32_t m_Direction = NONE;
};
