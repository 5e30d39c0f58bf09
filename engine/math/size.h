// Float width and height.
#pragma once

class FSize {
public:
    float w, h;

    // Leaves the size uninitialised.
    FSize() = default;
    FSize(float w_, float h_) : w(w_), h(h_) {}
};
