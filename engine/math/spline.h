// Cubic Hermite spline through knots with incoming and outgoing tangents,
// optionally closed, parameterised by arc length: a parameter from 0 to 1 is
// the fraction of the total length. Segment lengths are measured by sampling
// each segment at the spline's resolution and cached until a knot changes.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/vector3.h"

class FSpline {
public:
    enum : uint32_t {
        // A last segment runs from the last knot back to the first.
        FLAG_CLOSED = 0x1,
        // The segment lengths and the total length need recomputing.
        FLAG_STALE = 0x80000000,
    };

    // Twelve 32-bit words.
    struct Knot {
        uint32_t kind;
        // Not interpreted by the spline.
        uint32_t extra;
        FVector3 position;
        FVector3 inTangent;
        FVector3 outTangent;
        // Length of the segment from this knot to the next; 0 for the last
        // knot of an open spline.
        float length;

        // Leaves the knot uninitialised.
        Knot() = default;
    };
    static_assert(sizeof(Knot) == 48, "a knot is twelve 32-bit words");

    uint32_t flags;
    FTArray<Knot> knots;
    float length;
    int32_t resolution;

    // resolution: sampling steps per segment.
    explicit FSpline(int32_t resolution);
    FSpline(const FSpline&) = delete;
    FSpline& operator=(const FSpline& other);

    // Adds a copy of knot (its segment length set to 0). A negative index
    // appends and returns the new knot's index; an index below the count
    // inserts before that knot and returns it; a larger index appends and
    // returns the index as given.
    int32_t AddKnot(const Knot& knot, int32_t index);
    void SetKnotPosition(int32_t i, const FVector3& position);
    Knot* GetKnot(int32_t i) { return &knots[i]; }
    const Knot* GetKnot(int32_t i) const { return &knots[i]; }
    int32_t GetKnotCount() const { return knots.GetCount(); }

    // The total length, recomputed first when stale.
    float GetLength();
    // Measures every segment and the total, and clears the stale flag.
    void ComputeLength();
    // Sets every tangent from the neighbouring knot positions (a closed
    // spline is treated as open); leaves the lengths as they are.
    void ComputeTangentsCatmullRom();

    // The point and the derivative (not normalised) at the fraction u of the
    // total length; u below 0 extrapolates the first segment.
    FVector3 Interpolate(float u);
    FVector3 Tangent(float u);

private:
    int32_t SegmentCount() const;
    // Segment i and its local parameter for the fraction u; false when the
    // spline has no segment.
    bool Locate(float u, int32_t* segment, float* c);
    const Knot& SegmentEnd(int32_t segment) const;
};
