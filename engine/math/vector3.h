// Three-component float vector.
#pragma once

#include "platform/mtx/mtx.h"

class FMatrix4;

class FVector3 {
public:
    float x, y, z;

    // Leaves the components uninitialised.
    FVector3() = default;
    FVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    FVector3 operator+(const FVector3& v) const {
        Vec a = ToVec(), b = v.ToVec(), r;
        C_VECAdd(&a, &b, &r);
        return FVector3(r.x, r.y, r.z);
    }
    FVector3 operator-(const FVector3& v) const { return FVector3(x - v.x, y - v.y, z - v.z); }
    FVector3 operator-() const { return FVector3(-x, -y, -z); }
    FVector3 operator*(float s) const { return FVector3(x * s, y * s, z * s); }
    // Component-wise product.
    FVector3 operator*(const FVector3& v) const { return FVector3(x * v.x, y * v.y, z * v.z); }
    // Transforms this point by m (FtVec3TransformCoord).
    FVector3 operator*(const FMatrix4& m) const;

    FVector3& operator+=(const FVector3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    FVector3& operator-=(const FVector3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    FVector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Multiplies by the reciprocal of s.
    FVector3& operator/=(float s) { return *this *= 1.0f / s; }

    // Cross product this x v.
    FVector3 operator^(const FVector3& v) const {
        Vec a = ToVec(), b = v.ToVec(), r;
        C_VECCrossProduct(&a, &b, &r);
        return FVector3(r.x, r.y, r.z);
    }
    // Dot product.
    float operator|(const FVector3& v) const {
        Vec a = ToVec(), b = v.ToVec();
        return C_VECDotProduct(&a, &b);
    }

    float Magnitude() const;
    float MagnitudeSquared() const {
        Vec a = ToVec();
        return C_VECSquareMag(&a);
    }
    float Distance(const FVector3& v) const { return (v - *this).Magnitude(); }
    // Makes this a unit vector in place (FtVec3Normalize).
    FVector3& Normalize();

    // A random point on the sphere of the given radius, from two FtFRand values.
    static FVector3 StaticRand(float radius);

private:
    Vec ToVec() const { return Vec{x, y, z}; }
};

inline FVector3 operator*(float s, const FVector3& v) { return v * s; }

// v as a point through m, divided by the resulting w when w is not exactly 1.
FVector3* FtVec3TransformCoord(FVector3* out, const FVector3* v, const FMatrix4* m);
// v as a direction through the upper-left 3x3 block of m.
FVector3* FtVec3TransformNormal(FVector3* out, const FVector3* v, const FMatrix4* m);
// Unit vector of v; a zero-length vector gives (0, 0, 0).
FVector3* FtVec3Normalize(FVector3* out, const FVector3* v);
// The same computation as FtVec3Normalize.
FVector3* FtVec3NormalizeUnsafe(FVector3* out, const FVector3* v);
