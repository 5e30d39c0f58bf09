// Four-component float vector (also the engine's float colour: r, g, b, a
// in x, y, z, w).
#pragma once

class FMatrix4;

class FVector4 {
public:
    float x, y, z, w;

    // Leaves the components uninitialised.
    FVector4() = default;
    FVector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    operator float*() { return &x; }
    operator const float*() const { return &x; }
};

// m times v with all four components.
FVector4* FtVec4Transform(FVector4* out, const FVector4* v, const FMatrix4* m);
