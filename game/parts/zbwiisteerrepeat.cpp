#include "game/parts/zbwiisteerrepeat.h"

#include <cmath>

#include "game/parts/zbwiipart.h"

void ZBWiiSteerRepeat::Begin(int32_t direction) {
    m_Direction = direction;
    m_Timer = 0.0f;
}

void ZBWiiSteerRepeat::End() {
    m_Direction = NONE;
    m_Timer = 0.0f;
}

bool ZBWiiSteerRepeat::Tick(const ZBWiiPart* part, float dt, float interval) {
    if (m_Direction == NONE) return false;
    if (!std::isfinite(dt) || !std::isfinite(interval) || interval <= 0.0f) {
        End();
        return false;
    }
    bool due = false;
    // Steps of 1/60 s add up a little short of the mark in floats: the
    // slack keeps the repeat on the step where the time is reached.
    if (m_Timer > FIRST_DELAY && m_Timer >= FIRST_DELAY + interval - SLACK) {
        due = true;
        m_Timer = FIRST_DELAY;
    }
    m_Timer += dt;
    const uint32_t flags = part ? part->GetPartFlags() : 0;
    const bool held = (flags & ZBWiiPart::PART_IN_USE) && !(flags & ZBWiiPart::PART_PRECISE_MOVE);
    if (!held) m_Direction = NONE;
    return due;
}
