// Float colour with alpha; 0 to 1 per channel for colours converted from
// 8-bit channels.
#pragma once

class FColorVec4 {
public:
    float r, g, b, a;

    // Leaves the channels uninitialised.
    FColorVec4() = default;
    FColorVec4(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
};
