// The body of a machine drawn in frames (the electric motor, the
// generator): four model parts of which one is shown at a time, the next
// following once the machine has run a number of ticks.
#pragma once

#include <cstdint>

class ZBWiiPart;

class ZBWiiBodyFrames {
public:
    static constexpr int32_t COUNT = 4;
    // Ticks a frame shows while the machine runs.
    static constexpr int32_t TICKS = 4;

    // Finds the model parts of those names (-1 for a missing one), hides
    // them all and shows the first: frame 0, no ticks counted.
    void Build(ZBWiiPart* part, const char* const (&names)[COUNT]);
    // Hides the frame shown and shows that one (taken modulo COUNT).
    void Show(ZBWiiPart* part, int32_t frame);
    // Frame 0 shown, no ticks counted.
    void Reset(ZBWiiPart* part);
    // One tick of running counted.
    void Count() { m_Ticks++; }
    // Before drawing: the next frame, and the count from 0, once a running
    // machine has counted TICKS.
    void Advance(ZBWiiPart* part, bool running);

    int32_t GetFrame() const { return m_Frame; }
    int32_t GetTicks() const { return m_Ticks; }
    int32_t GetMesh(int32_t frame) const { return m_aMeshes[frame & (COUNT - 1)]; }

private:
    int32_t m_aMeshes[COUNT] = {-1, -1, -1, -1};
    int32_t m_Frame = 0;
    int32_t m_Ticks = 0;
};
