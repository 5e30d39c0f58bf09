// Capsule: the points within radius of the segment centre +- (height / 2)
// along the local Y axis.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"

class FMatrix4;

class FCapsule {
public:
    FVector3 centre;
    float radius;
    float height;

    // Leaves the capsule uninitialised.
    FCapsule() = default;
    FCapsule(const FVector3& centre_, float radius_, float height_)
        : centre(centre_), radius(radius_), height(height_) {}
};

// Overlap of two placed capsules; eps shrinks their reach.
int32_t FtCapsuleCapsuleOverlap(const FCapsule& a, const FMatrix4& aMatrix, const FCapsule& b,
                                const FMatrix4& bMatrix, float eps);

// Squared distance between the segments ca +- ha da and cb +- hb db (unit
// directions).
float _FtCapsuleCapslueLineSegDist(const FVector3& ca, const FVector3& da, float ha, const FVector3& cb,
                                   const FVector3& db, float hb);
