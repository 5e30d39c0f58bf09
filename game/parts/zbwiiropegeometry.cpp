// The rope's chain and tube: the skeleton and physics set-up rebuilt from
// the ends, the tube mesh of each shown piece laid through its bones, and
// the drawing hook that decides when the chain follows its ends.
#include <cmath>
#include <cstdio>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicssetup.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiiuserdata.h"

namespace zbwiiropegeometry {
// One full turn, as the angle of a rope pointing below the x axis is taken from it.
constexpr float kFullTurn = 6.2831854f;
// The angle between two of the ring's seven sides (the eighth vertex
// repeats the first at u = 1).
constexpr float kRingStep = 0.8975979f;
constexpr float kRingU = 0.1428571f;
// The overlap boxes of the end segments cover the fifth away from the part.
constexpr float kEndBoxHalf = 0.1f;
constexpr float kEndBoxCentre = 0.9f;
// Object flags of the geometries made for the set-up.
constexpr uint32_t kGeometryFlags = 4;
// The mesh's bounds are stale after a rewrite.
constexpr uint32_t kStaleBounds = FMesh::FLAG_BOX_STALE | FMesh::FLAG_SPHERE_STALE;

bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// The unit vector of v, or false when it has no usable length.
bool Unit(const FVector3& v, FVector3* out) {
    const float length = v.Magnitude();
    if (!(length > 1e-6f) || !std::isfinite(length)) return false;
    *out = v * (1.0f / length);
    return true;
}
// The point p of a bone's frame through the bone's place in the skeleton and the world.
FVector3 BonePoint(const FSkeleton* skeleton, int bone, const FVector3& p, const FMatrix4& world) {
    const FMatrix4 local = skeleton->GetBoneTransform(bone);
    FMatrix4 placed;
    FtMatrixMultiply(&placed, &local, &world);
    FVector3 out;
    FtVec3TransformCoord(&out, &p, &placed);
    return out;
}
// The channel of the usage (set 0) over the mesh's faces, made when missing;
// its attribute, or null.
FMesh::Attribute* Channel(FMesh* mesh, uint32_t usage, uint32_t kind) {
    int index = mesh->FindChannel(usage, 0, -1);
    if (index < 0) {
        FMesh::Attribute* attribute = new FMesh::Attribute(usage, kind, 0);
        index = mesh->AddChannel(attribute, mesh->GetFaceIndices(), -1, 0);
        attribute->Release();
        if (index < 0) return nullptr;
    }
    FMesh::Channel* channel = mesh->GetChannel(index);
    return channel ? channel->GetAttributes() : nullptr;
}
}  // namespace zbwiiropegeometry

// ---- the chain -----------------------------------------------------------------------

void ZBWiiRope::UpdateRopeGeometry() {
    using namespace zbwiiropegeometry;
    if (m_ConnectedEnds == 0) return;
    FSkeletalModelInstance* instance = GetSkeletalInstance();
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    FSkeleton* skeleton = instance ? instance->GetSkeleton() : nullptr;
    if (!setup || !skeleton) return;
    FVector3 p1, p2;
    EndPoints(&p1, &p2, nullptr, nullptr);
    if (!Finite(p1) || !Finite(p2)) return;
    p1.z = 0.0f;
    p2.z = 0.0f;
    // Ends that coincide give a short rope along +x, never a direction of
    // no length.
    FVector3 u(1.0f, 0.0f, 0.0f);
    const bool along = Unit(p2 - p1, &u);
    float d = (p2 - p1).Magnitude();
    if (!(d >= MIN_LENGTH)) d = MIN_LENGTH;
    setup->Reset();
    skeleton->Exit();
    int n = int(d / SEGMENT_STEP);
    if (n <= 1) n = 1;
    if (m_RopeType == TYPE_HELICOPTER) n = 2;
    const float length = d / float(n);
    m_SegmentLength = length;
    // The angle from +x, 0 to a full turn (below the axis from a full turn
    // back); taken from both components, so a rope along an axis lies on it
    // exactly.
    double turn = along ? std::atan2(double(p2.y) - double(p1.y), double(p2.x) - double(p1.x)) : 0.0;
    if (turn < 0.0) turn += double(kFullTurn);
    const float angle = float(turn);

    char name[32];
    char parent[32];
    for (int i = 0; i < n; i++) {
        FMatrix4 local;
        if (i == 0) {
            std::snprintf(name, sizeof name, "RootBone");
            FtMatrixRotationZ(&local, angle);
        } else {
            std::snprintf(name, sizeof name, "ChildBone%02i", i - 1);
            FtMatrixTranslation(&local, length, 0.0f, 0.0f);
        }
        const int bone = skeleton->AddBone(FName(name), i == 0 ? FName::NONE : FName(parent));
        if (FBone* made = bone >= 0 ? skeleton->GetBone(bone) : nullptr) made->SetTransform(local);
        std::snprintf(parent, sizeof parent, "%s", name);
    }
    for (int i = 0; i < n; i++) {
        FGeometry* geometry = static_cast<FGeometry*>(FObject::StaticConstructObject(
            FGeometry::StaticGetClass(), setup, FName::NONE, FName::NONE, kGeometryFlags));
        if (!geometry) continue;
        FGeometry::RectangleShape* body = new FGeometry::RectangleShape();
        body->Position = FVector2(0.5f * length, 0.0f);
        body->HalfSize = FVector2(0.5f * length, HALF_THICKNESS);
        geometry->AddShape(body);
        body->Release();
        if (n > 1) {
            // The end segments' boxes leave out the part of the segment
            // nearest the tied part, so the rope never overlaps it.
            float half = 0.5f * length, centre = 0.5f * length;
            if (i == 0) {
                half = kEndBoxHalf * length;
                centre = kEndBoxCentre * length;
            } else if (i == n - 1) {
                half = kEndBoxHalf * length;
                centre = kEndBoxHalf * length;
            }
            FGeometry::BoxShape* box = new FGeometry::BoxShape();
            box->Flags = FGeometry::SHAPE_OVERLAP;
            box->Rotation = FQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
            box->HalfSize = FVector3(half, HALF_THICKNESS, HALF_THICKNESS);
            box->Position = FVector3(centre, 0.0f, 0.0f);
            geometry->AddShape(box);
            box->Release();
        }
        setup->AddBody(geometry, m_pMaterial, i, 0);
        geometry->Release();
    }
    for (int i = 0; i + 1 < n; i++) {
        FPhysicsSetup::RevoluteJoint2D* joint = new FPhysicsSetup::RevoluteJoint2D();
        joint->SetBodyIndex(0, i);
        joint->SetBodyIndex(1, i + 1);
        joint->SetAnchor(0, FVector2(length, 0.0f));
        joint->SetAnchor(1, FVector2(0.0f, 0.0f));
        joint->SetLowerLimit(0.0f);
        joint->SetUpperLimit(0.0f);
        joint->SetMotorVelocity(0.0f);
        joint->SetMaxMotorForce(3.4028235e38f);
        joint->SetJointFlags(0);
        if (m_RopeType == TYPE_PLACED) {
            joint->RaiseJointFlags(FPhysicsSetup::JOINT_PASS_1);
            joint->SetMaxForce(BREAK_FORCE);
        }
        setup->AddJoint(joint);
        joint->Release();
    }
    SetPosition(p1);
    for (int k = 0; k < PIECE_COUNT; k++) m_aPieces[k].Shown = 0;
    m_aPieces[0].Shown = 1;
    m_aPieces[0].FirstBone = 0;
    m_aPieces[0].LastBone = n - 1;
    // The instance takes the new skeleton and set-up (and joint slots).
    instance->Init(Model);
}

// ---- the tube ------------------------------------------------------------------------

FSkeleton* ZBWiiRope::TubeSkeleton() const {
    if (m_pRunSkeleton) return m_pRunSkeleton;
    FSkeletalModelInstance* instance = GetSkeletalInstance();
    return instance ? instance->GetSkeleton() : nullptr;
}

void ZBWiiRope::ShowInstancePart(int k, bool shown) {
    FModelInstance* instance = GetModelInstance();
    FModelInstance::Part* part = instance ? instance->GetPart(0, k) : nullptr;
    if (!part) return;
    if (shown) {
        part->RaisePartFlags(FModel::PART_VISIBLE);
    } else {
        part->ClearPartFlags(FModel::PART_VISIBLE);
    }
}

void ZBWiiRope::HidePieces() {
    for (int k = 0; k < PIECE_COUNT; k++) {
        m_aPieces[k].Shown = 0;
        if (Model) {
            if (FModel::ModelPart* part = Model->GetPart(0, k)) part->ClearPartFlags(FModel::PART_VISIBLE);
        }
        ShowInstancePart(k, false);
    }
}

void ZBWiiRope::UpdateMeshes() {
    if (m_ConnectedEnds == 0) return;
    FSkeleton* skeleton = TubeSkeleton();
    if (!skeleton || skeleton->GetBoneCount() == 0) return;
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    const FMatrix4 world = GetTransform();
    FMatrix4 inverse;
    FtMatrixInverse(&inverse, &world);
    for (int k = 0; k < PIECE_COUNT; k++) {
        if (m_aPieces[k].Shown && m_aPieces[k].Mesh) UpdatePieceMesh(k, skeleton, world, inverse);
    }
}

void ZBWiiRope::UpdatePieceMesh(int k, FSkeleton* skeleton, const FMatrix4& world, const FMatrix4& inverse) {
    using namespace zbwiiropegeometry;
    const Piece& piece = m_aPieces[k];
    const int bones = skeleton->GetBoneCount();
    const int first = piece.FirstBone < 0 ? 0 : piece.FirstBone;
    const int last = piece.LastBone < bones ? piece.LastBone : bones - 1;
    if (first > last) return;
    FSpline& spline = m_aSplines[k];
    // The block is kept: a tube of the same size allocates nothing.
    spline.knots.Empty(-1);
    FSpline::Knot knot{};
    knot.kind = 3;
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    for (int b = first; b <= last; b++) {
        knot.position = BonePoint(skeleton, b, origin, world);
        spline.AddKnot(knot, -1);
    }
    knot.position = BonePoint(skeleton, last, FVector3(m_SegmentLength, 0.0f, 0.0f), world);
    spline.AddKnot(knot, -1);
    spline.ComputeTangentsCatmullRom();
    const float s = spline.GetLength();
    int steps = std::isfinite(s) ? int(s / RING_STEP) : 1;
    if (steps < 1) steps = 1;
    const int rings = steps + 1;
    const uint32_t vertices = uint32_t(RING_VERTICES * rings);
    const uint32_t faces = uint32_t(RING_FACES * (rings - 1));

    FMesh* mesh = piece.Mesh;
    const bool resize = mesh->GetVertexCount() != vertices || mesh->GetFaceCount() != faces ||
                        mesh->FindChannel(FMesh::UsageNormal, 0, -1) < 0 ||
                        mesh->FindChannel(FMesh::UsageTexCoord, 0, -1) < 0;
    if (resize && (!mesh->SetVertexCount(vertices) || !mesh->SetFaceCount(faces))) return;
    FMesh::Attribute* normals = Channel(mesh, FMesh::UsageNormal, FMesh::KIND_FLOAT3);
    FMesh::Attribute* coords = Channel(mesh, FMesh::UsageTexCoord, FMesh::KIND_FLOAT2);
    if (!normals || !coords) return;
    if ((normals->GetCount() != vertices && !normals->SetAttributeCount(vertices)) ||
        (coords->GetCount() != vertices && !coords->SetAttributeCount(vertices))) {
        return;
    }
    FVector3* positions = mesh->GetVertexPtr(0);
    FVector3* normal = static_cast<FVector3*>(normals->GetAttributePtr());
    float* uv = static_cast<float*>(coords->GetAttributePtr());
    FMesh::Indices* indices = mesh->GetFaceIndices();
    if (!positions || !normal || !uv || !indices || indices->GetIndexCount() < faces * 3) return;

    // Each ring's frame; a ring whose tangent has no length keeps the
    // previous ring's, the first the x axis.
    FVector3 tangent(1.0f, 0.0f, 0.0f);
    const float last_ = float(rings - 1);
    FVector3 previous = spline.Interpolate(0.0f);
    FVector3 point = previous;
    for (int j = 0; j < rings; j++) {
        FVector3 next = point;
        if (j < rings - 1) next = spline.Interpolate(float(j + 1) / last_);
        FVector3 t;
        const bool ok = j < rings - 1 ? Unit(next - point, &t) : Unit(point - previous, &t);
        if (ok) tangent = t;
        FVector3 base;
        if (!Unit(tangent ^ FVector3(0.0f, 0.0f, -1.0f), &base)) base = FVector3(0.0f, 1.0f, 0.0f);
        for (int r = 0; r < RING_VERTICES; r++) {
            FMatrix4 turn;
            turn.RotationAxisAngle(tangent, float(r) * kRingStep);
            FVector3 n;
            FtVec3TransformNormal(&n, &base, &turn);
            const FVector3 at = point + n * TUBE_RADIUS;
            const int v = RING_VERTICES * j + r;
            FtVec3TransformCoord(&positions[v], &at, &inverse);
            normal[v] = n;
            uv[2 * v] = float(r) * kRingU;
            uv[2 * v + 1] = float(j) * m_SegmentLength;
        }
        previous = point;
        point = next;
    }
    if (resize) {
        uint32_t* index = indices->GetIndexPtr();
        for (int i = 0; i + 1 < rings; i++) {
            for (int l = 0; l < RING_VERTICES - 1; l++) {
                const uint32_t a = uint32_t(RING_VERTICES * i + l);
                *index++ = a;
                *index++ = a + 1;
                *index++ = a + RING_VERTICES;
                *index++ = a + 1;
                *index++ = a + RING_VERTICES + 1;
                *index++ = a + RING_VERTICES;
            }
        }
    }
    mesh->RaiseMeshFlags(kStaleBounds);
    ShowInstancePart(k, true);
}

// ---- drawing -------------------------------------------------------------------------

bool ZBWiiRope::PartnerHeld() const {
    ZBWiiPart* a = GetConnectSlotPart(m_SlotA);
    ZBWiiPart* b = GetConnectSlotPart(m_SlotB);
    if (!a && !b) return false;
    FUserManager* users = FtGetUserManager();
    if (!users) return false;
    FLocked lock(users);
    for (int i = 0; i < users->GetUserCount(); i++) {
        FUser* user = users->GetUser(i);
        FObject* data = user ? user->GetUserData() : nullptr;
        if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) continue;
        const ZBWiiPart* current = static_cast<ZBWiiUserData*>(data)->GetPartCurrent();
        if (current && (current == a || current == b)) return true;
    }
    return false;
}

void ZBWiiRope::PreDraw(const unsigned long long& frame) {
    FEntity::PreDraw(frame);
    FLevel* level = GetLevel();
    if (level && level->IsEditor()) {
        // The chain follows its ends only when one can have moved.
        if (!GetConnectSlotPart(m_SlotB) || PartnerHeld()) UpdateRopeGeometry();
        ZBWiiPart* a = GetConnectSlotPart(m_SlotA);
        ZBWiiPart* b = GetConnectSlotPart(m_SlotB);
        if ((GetPartFlags() & PART_LOOSE) && a && b) {
            FVector3 first, second;
            EndPoints(&first, &second, nullptr, nullptr);
            m_Highlight.Offset = FVector3(0.5f * (second.x - first.x), 0.5f * (second.y - first.y), 0.0f);
            m_Highlight.Scale = FVector3(0.75f, 0.75f, 0.75f);
        } else {
            m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
            m_Highlight.Scale = FVector3(0.0f, 0.0f, 0.0f);
        }
    }
    UpdateMeshes();
}
