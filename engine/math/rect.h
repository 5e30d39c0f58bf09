// Float rectangle by its left, top, right and bottom edges.
#pragma once

class FRect {
public:
    float l, t, r, b;

    // Leaves the edges uninitialised.
    FRect() = default;
    FRect(float l_, float t_, float r_, float b_) : l(l_), t(t_), r(r_), b(b_) {}
};
