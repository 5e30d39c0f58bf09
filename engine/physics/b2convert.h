// For the adapter's own sources: conversions between the engine's types and
// the solver's, and the checks a value passes before the solver sees it. The
// sources include the solver's headers themselves; no adapter header does, so
// callers of the adapter never see the solver.
#pragma once

#include <cmath>

#include "engine/math/vector2.h"
#include "engine/physics/b2math.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

// Largest coordinate of a point, anchor, vertex or target handed to the
// solver. A joint's mass matrix grows as the square of its lever arm and its
// determinant as the fourth power, so arms much longer than this overflow.
constexpr float kLargestCoordinate = 1.0e5f;
// Largest velocity, force, torque, impulse, mass, density or speed: its square
// still fits in a float with room for the solver's sums.
constexpr float kLargestMagnitude = 1.0e15f;
// Largest spring frequency (Hz) and damping ratio. Springs far stiffer than
// the step rate act rigid anyway; absurd ones overflow the solver's spring terms.
constexpr float kLargestSpring = 1.0e3f;

// True when |value| <= largest; false for NaN and the infinities.
inline bool Within(float value, float largest) { return std::fabs(value) <= largest; }
inline bool Within(const FVector2& v, float largest) { return Within(v.x, largest) && Within(v.y, largest); }
// A value that is at least 0 and at most largest (never NaN).
inline bool WithinNonNegative(float value, float largest) { return value >= 0.0f && value <= largest; }

// The checks at the adapter's boundary: true when the value may reach the
// solver; otherwise "<caller>: <what> <value> refused" is logged as an error.
inline bool CheckWithin(float value, float largest, const wchar_t* caller, const wchar_t* what) {
    if (Within(value, largest)) return true;
    FtLogf(FTextDevice::FORMAT_ERROR, L"%ls: %ls %f refused\n", caller, what, (double)value);
    return false;
}
inline bool CheckWithin(const FVector2& v, float largest, const wchar_t* caller, const wchar_t* what) {
    if (Within(v, largest)) return true;
    FtLogf(FTextDevice::FORMAT_ERROR, L"%ls: %ls (%f, %f) refused\n", caller, what, (double)v.x, (double)v.y);
    return false;
}
inline bool CheckNonNegative(float value, float largest, const wchar_t* caller, const wchar_t* what) {
    if (WithinNonNegative(value, largest)) return true;
    FtLogf(FTextDevice::FORMAT_ERROR, L"%ls: %ls %f refused\n", caller, what, (double)value);
    return false;
}

// An engine value on its way to the solver: it turns into the solver's type
// where one is expected.
struct b2SolverVector {
    float x, y;
    template <typename V>
    operator V() const {
        return V(x, y);
    }
};
struct b2SolverTransform {
    b2XForm xf;
    template <typename T>
    operator T() const {
        T t;
        t.p.x = xf.position.x;
        t.p.y = xf.position.y;
        t.q.c = xf.c;
        t.q.s = xf.s;
        return t;
    }
};
struct b2SolverBox {
    b2AABB box;
    template <typename B>
    operator B() const {
        B b;
        b.lowerBound.x = box.lowerBound.x;
        b.lowerBound.y = box.lowerBound.y;
        b.upperBound.x = box.upperBound.x;
        b.upperBound.y = box.upperBound.y;
        return b;
    }
};

inline b2SolverVector ToSolver(const FVector2& v) { return {v.x, v.y}; }
inline b2SolverTransform ToSolver(const b2XForm& xf) { return {xf}; }
inline b2SolverBox ToSolver(const b2AABB& box) { return {box}; }

// The engine's value of a solver vector, transform or box.
template <typename V>
    requires requires(const V& v) { v.x + v.y; }
inline FVector2 ToEngine(const V& v) {
    return FVector2(v.x, v.y);
}
template <typename T>
    requires requires(const T& t) { t.p.x + t.q.c; }
inline b2XForm ToEngine(const T& t) {
    b2XForm xf;
    xf.position = FVector2(t.p.x, t.p.y);
    xf.c = t.q.c;
    xf.s = t.q.s;
    return xf;
}
template <typename B>
    requires requires(const B& b) { b.lowerBound.x + b.upperBound.x; }
inline b2AABB ToEngine(const B& b) {
    b2AABB box;
    box.lowerBound = FVector2(b.lowerBound.x, b.lowerBound.y);
    box.upperBound = FVector2(b.upperBound.x, b.upperBound.y);
    return box;
}

}  // namespace orvix2d
