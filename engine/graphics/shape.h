// A list of 3D points loaded from storage (the sheet part builds its plate
// from them), with eight further numbers that are stored and loaded but not
// otherwise used.
//
// Stored form, after the object's own part, every value 32 bits in the
// archive's byte order: the point count N, N points (x, y, z), then the
// eight values with the first two exchanged (second, first, third, ...).
#pragma once

#include <cstdint>

#include "engine/core/resource.h"
#include "engine/math/vector3.h"

class FArchive;

class FShape : public FResource {
    FDECLARE_CLASS(FShape, FResource)

public:
    // No points; the eight values 0.
    FShape();
    // Frees the points.
    ~FShape() override;

    FVector3* GetVertex(int i) const { return m_pVertices + i; }
    int32_t GetVertexCount() const { return m_VertexCount; }

    // The stored form above. Loading a count equal to the current one reuses
    // the points' array; a count that is negative or beyond the stream fails
    // the archive with one logged error and leaves the shape without points.
    void Serialize(FArchive& archive) override;

    // Registers "VertexCount" in the category "Info".
    static void StaticInitClass();

    // Carried through storage; nothing reads them.
    float Values[8];

private:
    // Frees the points.
    void Empty();

    FVector3* m_pVertices;
    int32_t m_VertexCount;
};
