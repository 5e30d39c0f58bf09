/*
 * Evaluates a cubic Hermite spline by the fraction of its length. Knot edits set the stale flag,
 * and GetLength, Interpolate and Tangent measure the segments again through ComputeLength before
 * using the cached lengths. Locate turns a fraction into a segment and a local parameter, which
 * the two Hermite functions then blend. ComputeTangentsCatmullRom does not set the flag, so call
 * ComputeLength after it if the lengths are to follow the new tangents.
 */
#include "engine/math/spline.h"

namespace {

// The four weights are 1, 0, 0, 0 at c = 0 and 0, 0, 0, 1 at c = 1, so the curve passes through pa
// and pb exactly. At c = 0.5 they are 0.5, 0.125, -0.125 and 0.5.
FVector3 HermitePoint(const FVector3& pa, const FVector3& ta, const FVector3& tb, const FVector3& pb, float c) {
    float c2 = c * c, c3 = c2 * c;
    return pa * (2.0f * c3 - 3.0f * c2 + 1.0f) + ta * (c3 - 2.0f * c2 + c) + tb * (c3 - c2) +
           pb * (3.0f * c2 - 2.0f * c3);
}

// Derivative of HermitePoint by c, not by arc length: it equals ta at c = 0 and tb at c = 1.
FVector3 HermiteDerivative(const FVector3& pa, const FVector3& ta, const FVector3& tb, const FVector3& pb, float c) {
    float c2 = c * c;
    return pa * (6.0f * c2 - 6.0f * c) + ta * (3.0f * c2 - 4.0f * c + 1.0f) + tb * (3.0f * c2 - 2.0f * c) +
           pb * (6.0f * c - 6.0f * c2);
}

}  // namespace

// An empty spline has length 0, so it starts out not stale.
FSpline::FSpline(int32_t resolution_) : flags(0), knots(FMEM_HEAP_DEFAULT), length(0.0f), resolution(resolution_) {
    knots.SetGrow(8);
}

// The stale flag travels with the cached lengths, so the copy is exactly as current as its source.
FSpline& FSpline::operator=(const FSpline& other) {
    if (this != &other) {
        flags = other.flags;
        knots = other.knots;
        length = other.length;
        resolution = other.resolution;
    }
    return *this;
}

int32_t FSpline::AddKnot(const Knot& knot, int32_t index) {
    flags |= FLAG_STALE;
    // Copied up front because knot may refer to an element of this list, which the shift below
    // overwrites.
    Knot copy = knot;
    copy.length = 0.0f;
    int32_t count = knots.GetCount();
    if (index < 0 || index >= count) {
        int32_t added = knots.PushBack(copy);
        return index < 0 ? added : index;
    }
    // Grows the list by one, then shifts from the back so that no knot is overwritten before it
    // has moved: inserting X at 1 into A B C goes through A B C X, A B C C and A B B C to A X B C.
    knots.PushBack(copy);
    for (int32_t i = count; i > index; --i) {
        knots[i] = knots[i - 1];
    }
    knots[index] = copy;
    return index;
}

void FSpline::SetKnotPosition(int32_t i, const FVector3& position) {
    knots[i].position = position;
    flags |= FLAG_STALE;
}

float FSpline::GetLength() {
    if (flags & FLAG_STALE) {
        ComputeLength();
    }
    return length;
}

void FSpline::ComputeLength() {
    int32_t count = knots.GetCount();
    float total = 0.0f;
    if (count > 0) {
        // A resolution below 1 would step by an infinite or negative amount;
        // measure such a spline by its chords.
        int32_t steps = resolution > 0 ? resolution : 1;
        float h = 1.0f / static_cast<float>(steps);
        // Carried over from one segment to the next, since each segment starts where the previous
        // one ended.
        FVector3 prev = knots[0].position;
        int32_t segments = SegmentCount();
        for (int32_t i = 0; i < segments; ++i) {
            const Knot& a = knots[i];
            const Knot& b = SegmentEnd(i);
            float segment = 0.0f;
            float c = 0.0f;
            for (int32_t k = 1; k <= steps; ++k) {
                c += h;
                FVector3 p = HermitePoint(a.position, a.outTangent, b.inTangent, b.position, c);
                // Adds up chords between samples: resolution 4 samples at c = 0.25, 0.5, 0.75 and
                // 1. More steps follow a bend more closely.
                segment += (p - prev).Magnitude();
                prev = p;
            }
            knots[i].length = segment;
            total += segment;
        }
        // Clears what the last knot may still hold from when it had a segment after it. In a
        // closed spline that entry is the segment back to knot 0 and must stay.
        if (!(flags & FLAG_CLOSED)) {
            knots[count - 1].length = 0.0f;
        }
    }
    length = total;
    flags &= ~static_cast<uint32_t>(FLAG_STALE);
}

void FSpline::ComputeTangentsCatmullRom() {
    int32_t count = knots.GetCount();
    if (count < 2) {
        return;
    }
    // The end knots have one neighbour, so they take half of their single chord. Positions 0, 2, 6
    // on a line give the tangents 1, 3, 2.
    FVector3 first = (knots[1].position - knots[0].position) * 0.5f;
    FVector3 last = (knots[count - 1].position - knots[count - 2].position) * 0.5f;
    // Inner knots first: they read their neighbours' positions only.
    for (int32_t i = 1; i < count - 1; ++i) {
        FVector3 t = (knots[i + 1].position - knots[i - 1].position) * 0.5f;
        knots[i].inTangent = t;
        knots[i].outTangent = t;
    }
    knots[0].inTangent = first;
    knots[0].outTangent = first;
    knots[count - 1].inTangent = last;
    knots[count - 1].outTangent = last;
}

FVector3 FSpline::Interpolate(float u) {
    int32_t i;
    float c;
    if (!Locate(u, &i, &c)) {
        // No segment: a single knot is the whole spline, no knot is nothing.
        return knots.GetCount() > 0 ? knots[0].position : FVector3(0.0f, 0.0f, 0.0f);
    }
    const Knot& a = knots[i];
    const Knot& b = SegmentEnd(i);
    return HermitePoint(a.position, a.outTangent, b.inTangent, b.position, c);
}

FVector3 FSpline::Tangent(float u) {
    int32_t i;
    float c;
    // Unlike Interpolate, a single knot of an open spline gives zero here, as it has no direction.
    if (!Locate(u, &i, &c)) {
        return FVector3(0.0f, 0.0f, 0.0f);
    }
    const Knot& a = knots[i];
    const Knot& b = SegmentEnd(i);
    return HermiteDerivative(a.position, a.outTangent, b.inTangent, b.position, c);
}

int32_t FSpline::SegmentCount() const {
    int32_t count = knots.GetCount();
    // Without this an empty open spline would count -1 segments.
    if (count == 0) {
        return 0;
    }
    return (flags & FLAG_CLOSED) ? count : count - 1;
}

const FSpline::Knot& FSpline::SegmentEnd(int32_t segment) const {
    // The wrap to knot 0 serves the closing segment of a closed spline.
    return segment + 1 < knots.GetCount() ? knots[segment + 1] : knots[0];
}

// Leaves segment and c unwritten when it returns false. On success c is at most 1 but may be
// negative for u below 0.
bool FSpline::Locate(float u, int32_t* segment, float* c) {
    if (flags & FLAG_STALE) {
        ComputeLength();
    }
    int32_t segments = SegmentCount();
    if (segments == 0) {
        return false;
    }
    float s = u * length;
    int32_t i = 0;
    float a = 0.0f;
    if (s > 0.0f) {
        // The segment whose start is the last cumulative length below s;
        // beyond the end, the last segment.
        float sum = 0.0f;
        i = -1;
        for (int32_t k = 0; k < segments; ++k) {
            float next = sum + knots[k].length;
            // With segment lengths 2 and 6, u = 0.5 gives s = 4, which lies in segment 1 starting
            // at a = 2, so local = 2 / 6. At a joint s equals next and the earlier segment is
            // taken, with local 1.
            if (s <= next) {
                i = k;
                a = sum;
                break;
            }
            sum = next;
        }
        if (i < 0) {
            i = segments - 1;
            a = sum - knots[i].length;
        }
    }
    float segLength = knots[i].length;
    float local;
    if (segLength > 0.0f) {
        local = (s - a) / segLength;
    } else {
        // A segment of no length has no inside; take its nearer end rather
        // than dividing by zero.
        local = s > a ? 1.0f : 0.0f;
    }
    if (local > 1.0f) {
        local = 1.0f;
    }
    *segment = i;
    *c = local;
    return true;
}
