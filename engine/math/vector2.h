// Two-component float vector.
#pragma once

class FMatrix4;

class FVector2 {
public:
    float x, y;

    // Leaves the components uninitialised.
    FVector2() = default;
    FVector2(float x_, float y_) : x(x_), y(y_) {}

    operator float*() { return &x; }
    operator const float*() const { return &x; }

    FVector2 operator+(const FVector2& v) const { return FVector2(x + v.x, y + v.y); }
    FVector2 operator-(const FVector2& v) const { return FVector2(x - v.x, y - v.y); }
    // Transforms this point by m (FtVec2TransformCoord).
    FVector2 operator*(const FMatrix4& m) const;

    float Magnitude() const;
    float MagnitudeSquared() const { return x * x + y * y; }

    // A random point in the disc of the given radius, from two FtFRand values.
    static FVector2 StaticRand(float radius);
};

// The point (v.x, v.y, 0, 1) through m, divided by the resulting w when w is
// not exactly 1.
FVector2* FtVec2TransformCoord(FVector2* out, const FVector2* v, const FMatrix4* m);
// The direction v through the upper-left 2x2 block of m.
FVector2* FtVec2TransformNormal(FVector2* out, const FVector2* v, const FMatrix4* m);
// The direction v through the transposed upper-left 2x2 block of m.
FVector2* FtVec2TransformNormalT(FVector2* out, const FVector2* v, const FMatrix4* m);
// Unit vector of v; a zero-length vector gives (0, 0).
FVector2* FtVec2Normalize(FVector2* out, const FVector2* v);
