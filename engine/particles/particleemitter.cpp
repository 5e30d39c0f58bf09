/*
 * Turns an emitter's shape into random spawn points and saves or loads its settings. A GetShape
 * method draws a point through its matching Unit method, then Placed carries it through the matrix
 * from GetPlacement, built afresh from the current Scale, Rotation and Position. The setters
 * therefore need no refresh call: the next draw sees the new values. The emitter owns one counted
 * reference to Mesh, which SetMesh and a successful load replace and the destructor releases.
 */
#include "engine/particles/particleemitter.h"

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/core/quaternionproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/graphics/mesh.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/random.h"

FIMPLEMENT_CLASS(FParticleEmitter, FMutable)

namespace particleemitter {

// A coordinate between -0.5 and 0.5 from one table draw.
float Coordinate() { return 0.5f * (2.0f * FtFRand() - 1.0f); }
// An angle between -pi and pi from one table draw.
float Angle() { return FT_PI * (2.0f * FtFRand() - 1.0f); }
// One of n cases.
uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(FtRand()) % n; }

// Serves the point shape, unknown shapes and a missing mesh. Scale and rotation leave zero where
// it is, so once placed it becomes the emitter's Position.
const FVector3 kOrigin(0.0f, 0.0f, 0.0f);

}  // namespace particleemitter

// Rotation starts as the identity quaternion, with w at 1; four zeros would not describe a
// rotation.
FParticleEmitter::FParticleEmitter()
    : Flags(Flag::Enabled),
      Position(0.0f, 0.0f, 0.0f),
      Rotation(0.0f, 0.0f, 0.0f, 1.0f),
      Scale(1.0f, 1.0f, 1.0f),
      Shape(SHAPE_BOX),
      Mesh(nullptr),
      Buffer(-1) {}

FParticleEmitter::~FParticleEmitter() { FtSafeRelease(Mesh); }

void FParticleEmitter::StaticInitClass() {
    const FName category("ParticleEmitter");
    new (ms_pClass, FName("Enabled"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FParticleEmitter, Flags), category, 0, Flag::Enabled);
    // Position and Scale share this struct description. It is found by name, so FVector3 has to be
    // registered before this runs.
    FStruct* vector = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FVector3"), FName::NONE, 1, -1));
    new (ms_pClass, FName("Position"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FParticleEmitter, Position), category, vector, 0);
    new (ms_pClass, FName("Rotation"), FName::NONE, 0)
        FQuaternionProperty(FPROPERTY_OFFSET(FParticleEmitter, Rotation), category);
    new (ms_pClass, FName("Scale"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FParticleEmitter, Scale), category, vector, 0);
    const struct {
        const char* Name;
        int32_t Value;
    } shapes[] = {{"Point", SHAPE_POINT},   {"Circle", SHAPE_CIRCLE}, {"Rectangle", SHAPE_RECTANGLE},
                  {"Sphere", SHAPE_SPHERE}, {"Box", SHAPE_BOX},       {"Mesh", SHAPE_MESH}};
    FTArray<FEnumProperty::Enumerator> enumerators(FMEM_HEAP_DEFAULT);
    enumerators.SetGrow(8);
    // The values come from SHAPE itself, so the names map to the same numbers that the Unit
    // methods switch on and Serialize stores.
    for (const auto& shape : shapes) {
        FEnumProperty::Enumerator enumerator;
        enumerator.Name = FName(shape.Name);
        enumerator.Value = shape.Value;
        enumerators.PushBack(enumerator);
    }
    new (ms_pClass, FName("Shape"), FName::NONE, 0)
        FEnumProperty(FPROPERTY_OFFSET(FParticleEmitter, Shape), category, enumerators, 0);
    new (ms_pClass, FName("Mesh"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FParticleEmitter, Mesh), category, FMesh::StaticGetClass(), 0);
}

// Takes the int as a truth value, so 2 or -1 enables just as 1 does. Other flag bits keep their
// state: disabling turns 0x5 into 0x4.
void FParticleEmitter::Enable(int enable) {
    if (enable) {
        Flags |= Flag::Enabled;
    } else {
        Flags &= ~uint32_t(Flag::Enabled);
    }
}

void FParticleEmitter::SetMesh(FMesh* mesh) { FtReplaceCounted(Mesh, mesh); }

// Points are row vectors here, so the left factor applies first. With scale 2, no rotation and
// position (10, 0, 0), the unit point (0.5, 0, 0) becomes (1, 0, 0) and then (11, 0, 0). Were the
// translation multiplied in before the scaling, the position would be scaled too, giving x = 21.
FMatrix4 FParticleEmitter::GetPlacement() const {
    FMatrix4 scaling, rotation, translation, scaledRotated, placement;
    FtMatrixScaling(&scaling, Scale.x, Scale.y, Scale.z);
    FtMatrixRotationQuaternion(&rotation, &Rotation);
    FtMatrixTranslation(&translation, Position.x, Position.y, Position.z);
    FtMatrixMultiply(&scaledRotated, &scaling, &rotation);
    FtMatrixMultiply(&placement, &scaledRotated, &translation);
    return placement;
}

FVector3 FParticleEmitter::Placed(const FVector3& point) const {
    FMatrix4 placement = GetPlacement();
    FVector3 out;
    FtVec3TransformCoord(&out, &point, &placement);
    return out;
}

// Circle and sphere have no corners, so the points where they cross the axes serve as vertices.
// Pick is a modulo, so its argument must match the table size: Pick(6) gives 0 to 5 for the six
// sphere points.
FVector3 FParticleEmitter::UnitVertex() const {
    switch (Shape) {
        case SHAPE_CIRCLE: {
            static const FVector3 points[4] = {
                {0.5f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, -0.5f}};
            return points[particleemitter::Pick(4)];
        }
        case SHAPE_RECTANGLE: {
            static const FVector3 points[4] = {
                {0.5f, 0.0f, 0.5f}, {-0.5f, 0.0f, 0.5f}, {-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, -0.5f}};
            return points[particleemitter::Pick(4)];
        }
        case SHAPE_SPHERE: {
            static const FVector3 points[6] = {{0.5f, 0.0f, 0.0f},  {-0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f},
                                               {0.0f, 0.0f, -0.5f}, {0.0f, 0.5f, 0.0f},  {0.0f, -0.5f, 0.0f}};
            return points[particleemitter::Pick(6)];
        }
        case SHAPE_BOX: {
            static const FVector3 corners[8] = {{0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f},
                                                {0.5f, 0.5f, -0.5f},   {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f},
                                                {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}};
            return corners[particleemitter::Pick(8)];
        }
        case SHAPE_MESH: {
            // A mesh without vertices has no vertex to pick: the origin stands in.
            if (!Mesh || Mesh->GetVertexCount() == 0) return particleemitter::kOrigin;
            // The check above rules out a modulo by zero. The cast to unsigned comes before the
            // modulo, so the index cannot be negative whatever sign FtRand returns.
            return *Mesh->GetVertexPtr(static_cast<int>(static_cast<uint32_t>(FtRand()) % Mesh->GetVertexCount()));
        }
        default: return particleemitter::kOrigin;
    }
}

FVector3 FParticleEmitter::UnitEdge() const {
    switch (Shape) {
        case SHAPE_CIRCLE: {
            float a = particleemitter::Angle();
            return FVector3(0.5f * FtCos(a), 0.0f, 0.5f * FtSin(a));
        }
        case SHAPE_RECTANGLE: {
            // Sides 0 and 1 run along x, the others along z. They are equally likely whatever the
            // Scale, so a stretched rectangle gets about as many points on a short side as on a
            // long one.
            uint32_t side = particleemitter::Pick(4);
            float t = particleemitter::Coordinate();
            switch (side) {
                case 0: return FVector3(t, 0.0f, -0.5f);
                case 1: return FVector3(t, 0.0f, 0.5f);
                case 2: return FVector3(-0.5f, 0.0f, t);
                default: return FVector3(0.5f, 0.0f, t);
            }
        }
        case SHAPE_SPHERE: {
            // A sphere has no edge, so one of three great circles stands in, lying in the x-y, x-z
            // or y-z plane.
            float a = particleemitter::Angle();
            float c = 0.5f * FtCos(a), n = 0.5f * FtSin(a);
            switch (particleemitter::Pick(3)) {
                case 0: return FVector3(c, n, 0.0f);
                case 1: return FVector3(c, 0.0f, n);
                default: return FVector3(0.0f, c, n);
            }
        }
        case SHAPE_BOX: {
            // The twelve edges form three groups of four: edges 0 to 3 run along x, 4 to 7 along
            // y, 8 to 11 along z. The remainder by 4 picks the signs of the two fixed coordinates.
            // Edge 6 has remainder 2, signs (0.5, -0.5), and gives (0.5, t, -0.5).
            uint32_t edge = particleemitter::Pick(12);
            float t = particleemitter::Coordinate();
            static const float kSigns[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}};
            const float* s = kSigns[edge % 4];
            if (edge < 4) return FVector3(t, s[0], s[1]);
            if (edge < 8) return FVector3(s[0], t, s[1]);
            return FVector3(s[0], s[1], t);
        }
        case SHAPE_MESH: return Mesh ? Mesh->RandomEdgePoint() : particleemitter::kOrigin;
        default: return particleemitter::kOrigin;
    }
}

FVector3 FParticleEmitter::UnitSurface() const {
    switch (Shape) {
        case SHAPE_CIRCLE:
        case SHAPE_SPHERE: {
            float a = particleemitter::Angle();
            if (Shape == SHAPE_CIRCLE) {
                // A negative r lands on the opposite side of the centre. The radius is drawn
                // evenly, not by area, so points gather inward: about half fall within radius
                // 0.25, which is a quarter of the disc.
                float r = particleemitter::Coordinate();
                return FVector3(r * FtCos(a), 0.0f, r * FtSin(a));
            }
            // Here a sets the height along z and b the turn about z; the distance from the centre
            // is 0.5 for any pair. Even angles crowd the points near the z poles: a = pi/2 gives
            // (0, 0, 0.5) whatever b is.
            float b = particleemitter::Angle();
            return FVector3(0.5f * FtCos(a) * FtCos(b), 0.5f * FtCos(a) * FtSin(b), 0.5f * FtSin(a));
        }
        case SHAPE_RECTANGLE: {
            // Separate statements fix the order of the draws. C++ leaves the evaluation order of
            // call arguments open, so drawing inside the constructor call could swap the
            // coordinates for the same random sequence.
            float z = particleemitter::Coordinate();
            float x = particleemitter::Coordinate();
            return FVector3(x, 0.0f, z);
        }
        case SHAPE_BOX: {
            // The face number picks the fixed axis and its side: 0 and 1 fix x, 2 and 3 fix y, 4
            // and 5 fix z, with even numbers at -0.5. Face 3 with t = 0.1 and s1 = -0.2 gives
            // (0.1, 0.5, -0.2).
            uint32_t face = particleemitter::Pick(6);
            float s1 = particleemitter::Coordinate();
            float t = particleemitter::Coordinate();
            switch (face) {
                case 0: return FVector3(-0.5f, t, s1);
                case 1: return FVector3(0.5f, t, s1);
                case 2: return FVector3(t, -0.5f, s1);
                case 3: return FVector3(t, 0.5f, s1);
                case 4: return FVector3(t, s1, -0.5f);
                default: return FVector3(t, s1, 0.5f);
            }
        }
        case SHAPE_MESH: return Mesh ? Mesh->RandomSurfacePoint() : particleemitter::kOrigin;
        default: return particleemitter::kOrigin;
    }
}

FVector3 FParticleEmitter::UnitVolume() const {
    switch (Shape) {
        case SHAPE_BOX: {
            float z = particleemitter::Coordinate();
            float y = particleemitter::Coordinate();
            float x = particleemitter::Coordinate();
            return FVector3(x, y, z);
        }
        case SHAPE_MESH: return Mesh ? Mesh->RandomVolumePoint() : particleemitter::kOrigin;
        default:
            // Circles, rectangles and spheres give surface points; the rest the origin.
            return UnitSurface();
    }
}

FVector3 FParticleEmitter::GetShapeVertexPosition() const { return Placed(UnitVertex()); }
FVector3 FParticleEmitter::GetShapeEdgePosition() const { return Placed(UnitEdge()); }
FVector3 FParticleEmitter::GetShapeSurfacePosition() const { return Placed(UnitSurface()); }
FVector3 FParticleEmitter::GetShapeVolumePosition() const { return Placed(UnitVolume()); }

void FParticleEmitter::Serialize(FArchive& archive) {
    FMutable::Serialize(archive);
    if (archive.IsFailed()) return;
    // Both branches walk this list, so its order is the stored order. Moving an entry would
    // misread emitters already saved.
    float* values[] = {&Position.x, &Position.y, &Position.z, &Rotation.x, &Rotation.y,
                       &Rotation.z, &Rotation.w, &Scale.x,    &Scale.y,    &Scale.z};
    if (archive.IsLoading()) {
        // Read whole before anything changes: a cut or wrong stream keeps the emitter.
        uint32_t flags = 0;
        float read[10] = {};
        int32_t shape = 0;
        FObject* mesh = nullptr;
        archive >> flags;
        for (float& value : read) archive >> value;
        archive >> shape;
        if (!archive.IsFailed()) mesh = archive.ReadObject();
        // ReadObject hands over a reference, so each early return from here on has to release it.
        // A null mesh is valid and skips this test.
        if (mesh && !mesh->IsKindOf(FMesh::StaticGetClass())) {
            mesh->Release();
            archive.Fail(L"FParticleEmitter: the mesh reference is not a mesh");
            return;
        }
        if (archive.IsFailed()) {
            if (mesh) mesh->Release();
            return;
        }
        // Nothing from here on can fail, so the emitter changes as a whole. The shape number is
        // kept as read; the Unit methods answer an unknown one with the origin.
        Flags = flags;
        for (int i = 0; i < 10; i++) *values[i] = read[i];
        Shape = shape;
        // Mesh takes over the reference from ReadObject without counting it again. The old mesh is
        // released last, when the member no longer points to it.
        FMesh* previous = Mesh;
        Mesh = static_cast<FMesh*>(mesh);
        if (previous) previous->Release();
    } else if (archive.IsStoring()) {
        archive << Flags;
        for (float* value : values) archive << *value;
        archive << Shape;
        archive << static_cast<const FObject*>(Mesh);
    }
}
