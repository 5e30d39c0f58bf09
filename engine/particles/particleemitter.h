// A shaped particle source placed in a particle system: a point, circle,
// rectangle, sphere, box or mesh with its own position, rotation and scale.
// Clusters spawn from their attached emitters, and operators place new
// particles at random points of the shape. The game clones emitters per part,
// moves them and switches them on and off through "Enabled".
//
// Stored form, after the mutable object's part (32-bit values in the
// archive's byte order): flags, Position x y z, Rotation x y z w, Scale x y
// z, Shape, then the Mesh reference. The buffer number is not stored.
#pragma once

#include <cstdint>

#include "engine/core/mutable.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

class FArchive;
class FMatrix4;
class FMesh;

class FParticleEmitter : public FMutable {
    FDECLARE_CLASS(FParticleEmitter, FMutable)

public:
    struct Flag {
        enum : uint32_t {
            Enabled = 0x1,
        };
    };

    // The shapes; the unit shape has extent 1 along each axis.
    enum SHAPE : int32_t {
        SHAPE_POINT = 1,
        SHAPE_CIRCLE = 2,     // radius 0.5 in the x-z plane
        SHAPE_RECTANGLE = 3,  // unit square in the x-z plane
        SHAPE_SPHERE = 4,     // radius 0.5
        SHAPE_BOX = 5,        // unit cube
        SHAPE_MESH = 6,       // the Mesh, in its own space
    };

    // Enabled, a unit box at the origin, not rotated, no mesh, feeding both buffers.
    FParticleEmitter();
    // Releases the mesh.
    ~FParticleEmitter() override;

    // A random point of the shape (a vertex, on an edge, on the surface,
    // inside it), placed by the emitter's scale, rotation and position. An
    // unknown shape, or a mesh shape without a mesh, gives the position.
    FVector3 GetShapeVertexPosition() const;
    FVector3 GetShapeEdgePosition() const;
    FVector3 GetShapeSurfacePosition() const;
    FVector3 GetShapeVolumePosition() const;
    // Scale first, then rotation, then translation.
    FMatrix4 GetPlacement() const;

    void Serialize(FArchive& archive) override;

    uint32_t GetEmitterFlags() const { return Flags; }
    bool IsEnabled() const { return (Flags & Flag::Enabled) != 0; }
    // Sets or clears Enabled.
    void Enable(int enable);
    void Disable() { Flags &= ~uint32_t(Flag::Enabled); }
    const FVector3& GetPosition() const { return Position; }
    void SetPosition(const FVector3& position) { Position = position; }
    const FQuaternion& GetRotation() const { return Rotation; }
    void SetRotation(const FQuaternion& rotation) { Rotation = rotation; }
    const FVector3& GetScale() const { return Scale; }
    void SetScale(const FVector3& scale) { Scale = scale; }
    int32_t GetShape() const { return Shape; }
    void SetShape(int32_t shape) { Shape = shape; }
    FMesh* GetMesh() const { return Mesh; }
    // Replaces the mesh (counted).
    void SetMesh(FMesh* mesh);
    // The buffer the emitter feeds: 0, 1, or -1 for both.
    int32_t GetBuffer() const { return Buffer; }
    void SetBuffer(int32_t buffer) { Buffer = buffer; }
    // True when it feeds that buffer.
    bool Feeds(int buffer) const { return Buffer == buffer || Buffer == -1; }

    static void StaticInitClass();

protected:
    // A point of the unit shape (or of the mesh) before the placement.
    FVector3 UnitVertex() const;
    FVector3 UnitEdge() const;
    FVector3 UnitSurface() const;
    FVector3 UnitVolume() const;
    FVector3 Placed(const FVector3& point) const;

    uint32_t Flags;
    FVector3 Position;
    FQuaternion Rotation;
    FVector3 Scale;
    int32_t Shape;
    FMesh* Mesh;
    int32_t Buffer;
};
