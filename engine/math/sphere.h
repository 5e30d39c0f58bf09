// Sphere by centre and radius.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"

class FCapsule;
class FMatrix4;
template <typename T>
class FTArray;

class FSphere {
public:
    FVector3 centre;
    float radius;

    // Leaves the sphere uninitialised.
    FSphere() = default;
    FSphere(const FVector3& centre_, float radius_) : centre(centre_), radius(radius_) {}

    // Appends three circles (in the XY, XZ and YZ planes, in that order) of
    // n segments each as 6n points (pairs); returns 3n.
    int32_t PushLines(FTArray<FVector3>& lines, uint32_t n) const;
};

// Overlap tests of placed shapes: eps is the caller's tolerance, which
// shrinks the reach of the shapes.
int32_t FtSphereSphereOverlap(const FSphere& a, const FMatrix4& aMatrix, const FSphere& b, const FMatrix4& bMatrix,
                              float eps);
int32_t FtSphereCapsuleOverlap(const FSphere& sphere, const FMatrix4& sphereMatrix, const FCapsule& capsule,
                               const FMatrix4& capsuleMatrix, float eps);
