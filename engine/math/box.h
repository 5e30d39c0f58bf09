// Box by centre and half extents, aligned with the axes of its own frame;
// the overlap tests place it with a world matrix.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"

class FCapsule;
class FMatrix4;
class FSphere;
template <typename T>
class FTArray;

class FBox {
public:
    FVector3 centre;
    FVector3 extents;

    // Leaves the box uninitialised.
    FBox() = default;
    FBox(const FVector3& centre_, const FVector3& extents_) : centre(centre_), extents(extents_) {}

    // Appends the 12 edges as 24 points (pairs) in the box's own frame;
    // returns 12.
    int32_t PushLines(FTArray<FVector3>& lines) const;
};

// The axis-aligned box around count points. With no points the box is the
// point (0, 0, 0).
FBox* FtBoxFromPoints(FBox* out, const FVector3* points, int32_t count);

// Overlap tests of placed shapes: eps is the caller's tolerance, which
// shrinks the reach of the shapes.
int32_t FtBoxSphereOverlap(const FBox& box, const FMatrix4& boxMatrix, const FSphere& sphere,
                           const FMatrix4& sphereMatrix, float eps);
int32_t FtBoxCapsuleOverlap(const FBox& box, const FMatrix4& boxMatrix, const FCapsule& capsule,
                            const FMatrix4& capsuleMatrix, float eps);
int32_t FtBoxBoxOverlap(const FBox& a, const FMatrix4& aMatrix, const FBox& b, const FMatrix4& bMatrix, float eps);

// Squared distance between a point and a box given by centre, three axes and
// half extents; writes the closest box point.
float _FtDistBoxVec3(const FVector3& centre, const FVector3* axes, const FVector3& extents, const FVector3& point,
                     FVector3* closestBox);
// Squared distance between a box and the segment segCentre +- halfLength *
// segDirection; writes the closest points of both.
float _FtBoxCapslueLineSegOverlap(const FVector3& centre, const FVector3* axes, const FVector3& extents,
                                  const FVector3& segCentre, const FVector3& segDirection, FVector3* closestBox,
                                  FVector3* closestSeg, float halfLength);
// The box-sphere decision of FtBoxSphereOverlap on placed values.
int32_t _FtBoxSphereOverlap(const FVector3& centre, const FVector3* axes, const FVector3& extents,
                            const FVector3& sphereCentre, float radius, float eps);
