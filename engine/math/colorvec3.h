// Float colour without alpha.
#pragma once

class FColorVec3 {
public:
    float r, g, b;

    // Leaves the channels uninitialised.
    FColorVec3() = default;
    FColorVec3(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
};
