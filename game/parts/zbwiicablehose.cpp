// ZBWiiCable: the hose. Seven points between the plug and the end part, in
// the cable's own frame (the cable stands at z 0 and is never turned), moved
// once per drawn frame by the time the ticks collected, held at their
// segment length by ten relaxation passes, pulled towards the straight line
// the tauter the cable is, smoothed by a Catmull-Rom spline and drawn as a
// three-sided tube of seven rings.
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/graphics/mesh.h"
#include "engine/math/matrix4.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiigravitymachine.h"

namespace zbwiicablehose {
constexpr int kRelaxationPasses = 10;
// The damping of the position integration: 1.9 now, 0.9 before.
constexpr float kKeep = 1.9f;
constexpr float kForget = 0.9f;
// How far a knot may move before the drawn spline is replaced.
constexpr float kKnotMoved = 0.01f;
// The resolution of the spline the hose draws.
constexpr int32_t kDrawnResolution = 64;
// Mesh flags a rebuilt mesh carries.
constexpr uint32_t kMeshFlags = 0x00030003;
bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
FVector3 Normalized(const FVector3& v) {
    const float length = v.Magnitude();
    return length > 0.0f ? v * (1.0f / length) : v;
}
// A grid cell number from a number of steps, rounded half up and held
// within what a cell can hold.
uint32_t Cell(float steps) {
    const float rounded = steps + 0.5f;
    if (!(rounded > 0.0f)) return 0;
    if (rounded >= 2147483647.0f) return 2147483647u;
    return uint32_t(int32_t(rounded));
}
}  // namespace zbwiicablehose

FVector3 ZBWiiCable::StoppedGravity() const {
    FLevel* level = GetLevel();
    if (!level) return FVector3(0.0f, -1.0f, 0.0f);
    // A gravity machine (the first in the level) rules the level's gravity,
    // so the hose hangs along the vector the machine set last.
    if (FLevel::Iterator machine = level->Begin(ZBWiiGravityMachine::StaticGetClass(), 0xFFFFFFFFu)) {
        return static_cast<ZBWiiGravityMachine*>(*machine)->GetGravity();
    }
    FLevel::Iterator it = level->Begin(VURorAvuveDezi::StaticGetClass(), 0xFFFFFFFFu);
    if (!it) return FVector3(0.0f, -1.0f, 0.0f);
    switch (static_cast<VURorAvuveDezi*>(*it)->GetGravity()) {
        case 0: return FVector3(0.0f, -39.24f, 0.0f);
        case 1: return FVector3(0.0f, -4.0f, 0.0f);
        case 2: return FVector3(0.0f, 0.0f, 0.0f);
        default: return FVector3(0.0f, -1.0f, 0.0f);
    }
}

void ZBWiiCable::PreDraw(const unsigned long long&) {
    FLevel* level = GetLevel();
    if (level && level->IsEditor()) {
        m_Gravity = StoppedGravity();
    } else if (FPhysicsDevice* device = GetPhysicsDevice()) {
        const FVector3 gravity = device->GetGravity() * 2.0f;
        // A gravity that is no number changes nothing.
        if (zbwiicablehose::Finite(gravity)) m_Gravity = gravity;
    }
    if (m_AttachedEnds >= 1) {
        UpdateCablePosition();
        UpdateCable(m_ElapsedTime, 0);
        UpdateCableMesh();
    }
    m_ElapsedTime = 0.0f;
}

void ZBWiiCable::LayHose() {
    const FVector3 step = (m_EndPoint - m_StartPoint) * (1.0f / float(POINT_COUNT));
    for (int i = 0; i < POINT_COUNT; i++) {
        m_aPoints[i] = m_aPreviousPoints[i] = m_StartPoint + step * float(i);
        if (i < m_Spline.GetKnotCount()) m_Spline.SetKnotPosition(i, m_aPoints[i]);
    }
    m_Spline.ComputeTangentsCatmullRom();
}

void ZBWiiCable::UpdateCablePosition() {
    using namespace zbwiicablehose;
    ZBWiiPart* end = GetCablePart();
    if (!end) return;
    ZBWiiPart* socket = m_PlugSlot >= 0 ? GetConnectSlotPart(m_PlugSlot) : nullptr;
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    // GetTransform brings each out-of-date transform up to date first.
    const FMatrix4 endWorld = end->GetTransform();
    const FMatrix4 ownWorld = GetTransform();
    FVector3 b;
    if (socket) {
        const FMatrix4 socketWorld = socket->GetTransform();
        FtVec3TransformCoord(&b, &origin, &socketWorld);
    } else {
        FtVec3TransformCoord(&b, &origin, &ownWorld);
    }
    FVector3 a(0.0f, 0.0f, 0.0f);
    const int32_t socketTag = socket ? GetConnectSlotPartTag(m_PlugSlot) : -1;
    if (socket && socketTag >= 0) {
        const FMatrix4 tag = socket->GetTagTransform(socketTag);
        FtVec3TransformCoord(&a, &origin, &tag);
    }
    float depth = 0.0f;
    const int32_t plugTag = Model ? Model->FindTag(FName("Cable")) : -1;
    if (plugTag >= 0) {
        const FMatrix4 tag = GetTagTransform(plugTag);
        FVector3 p;
        FtVec3TransformCoord(&p, &origin, &tag);
        depth = p.z;
    }
    // The tag's offset is added to the socket's position, unturned.
    const FVector3 plug = a + b;
    if (!Finite(plug)) return;
    const float w = m_PositionStep.x;
    const float h = m_PositionStep.y;
    const float sx = w != 0.0f ? w * std::floor((plug.x + 0.5f * w) / w) : plug.x;
    const float sy = h != 0.0f ? h * std::floor((plug.y + 0.5f * h) / h) : plug.y;
    const uint32_t column = Cell((8.0f + sx) / w);
    const uint32_t row = Cell(sy / h);
    SetGridCell(column, row);
    MoveToGrid(column, row);
    const float x = float(column) * w - 8.0f;
    const float y = float(row) * h;
    FVector3 q;
    FtVec3TransformCoord(&q, &origin, &endWorld);
    const int32_t endTag = GetConnectSlotPartTag(m_EndSlot);
    if (endTag >= 0) {
        const FMatrix4 tag = end->GetTagTransform(endTag);
        FVector3 offset;
        FtVec3TransformCoord(&offset, &origin, &tag);
        q += offset;
    }
    if (!Finite(q)) return;
    m_StartPoint = FVector3(0.0f, 0.0f, b.z + depth);
    m_EndPoint = FVector3(q.x - x, q.y - y, q.z);
}

void ZBWiiCable::UpdateCable(float dt, int force) {
    using namespace zbwiicablehose;
    // A time that is no number moves nothing.
    if (!std::isfinite(dt) || !Finite(m_Gravity)) return;
    const FVector3 pull = m_Gravity * (dt * dt);
    for (int i = 0; i < POINT_COUNT; i++) {
        // No point comes nearer the viewer than the plug.
        if (m_aPoints[i].z > m_StartPoint.z) m_aPoints[i].z = m_StartPoint.z;
        const FVector3 old = m_aPoints[i];
        m_aPoints[i] = m_aPoints[i] * kKeep - m_aPreviousPoints[i] * kForget + pull;
        m_aPreviousPoints[i] = old;
    }
    for (int pass = 0; pass < kRelaxationPasses; pass++) {
        for (int j = 0; j + 1 < POINT_COUNT; j++) {
            FVector3 d = m_aPoints[j + 1] - m_aPoints[j];
            const float f = ms_fSegmentLengthSq / ((d | d) + ms_fSegmentLengthSq) - 0.5f;
            d = d * f;
            m_aPoints[j] -= d;
            m_aPoints[j + 1] += d;
        }
        m_aPoints[0] = m_StartPoint;
        m_aPoints[POINT_COUNT - 1] = m_EndPoint;
    }
    FSpline next(kDrawnResolution);
    FSpline::Knot knot{};
    for (int i = 0; i < POINT_COUNT; i++) {
        knot.position = m_aPoints[i];
        next.AddKnot(knot, -1);
    }
    const FVector3 span = m_EndPoint - m_StartPoint;
    const float length = span.Magnitude();
    float t = length * ms_fLengthInv;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const FVector3 direction = length > 0.0f ? span * (1.0f / length) : FVector3(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < POINT_COUNT; i++) {
        const FVector3 straight = m_StartPoint + direction * (float(i) * ms_fSegmentLength * t);
        const FVector3 position = next.GetKnot(i)->position;
        next.SetKnotPosition(i, position + (straight - position) * t);
    }
    bool moved = force != 0 || m_Spline.GetKnotCount() != POINT_COUNT;
    for (int i = 0; i < POINT_COUNT && !moved; i++) {
        moved = (next.GetKnot(i)->position - m_Spline.GetKnot(i)->position).Magnitude() > kKnotMoved;
    }
    if (!moved) return;
    next.ComputeTangentsCatmullRom();
    m_Spline = next;
}

void ZBWiiCable::UpdateCableMesh() {
    using namespace zbwiicablehose;
    if (!m_pModelInstance || m_pModelInstance->GetPartCount(0) == 0) return;
    FModelInstance::Part* part = m_pModelInstance->GetPart(0, m_MeshPart);
    if (!part) return;
    FMesh* mesh = part->GetMesh();
    if (!mesh) {
        mesh = static_cast<FMesh*>(
            FObject::StaticConstructObject(FMesh::StaticGetClass(), m_pModelInstance, FName::NONE, FName::NONE, 0));
        if (!mesh) return;
        part->SetMesh(mesh);
        mesh->Release();
    }
    mesh->SetMeshFlags(mesh->GetMeshFlags() | kMeshFlags);
    if (mesh->GetFaceCount() != uint32_t(MESH_FACES) && !mesh->SetFaceCount(MESH_FACES)) return;
    if (mesh->GetVertexCount() != uint32_t(MESH_VERTICES) && !mesh->SetVertexCount(MESH_VERTICES)) return;
    if (mesh->FindChannel(FMesh::UsageNormal, 0, -1) < 0) {
        FMesh::Attribute* normals = new FMesh::Attribute(FMesh::UsageNormal, FMesh::KIND_FLOAT3, 0);
        if (normals->SetAttributeCount(MESH_VERTICES)) mesh->AddChannel(normals, mesh->GetFaceIndices(), -1, 0);
        normals->Release();
    }
    // Each ring's frame; a ring without a direction of its own (knots that
    // meet) keeps the previous ring's, the first the x axis.
    FVector3 up(0.0f, 1.0f, 0.0f);
    FVector3 along(1.0f, 0.0f, 0.0f);
    FVector3 side = Normalized(along ^ up);
    FVector3 across = Normalized(side ^ along);
    FVector3 centre = m_StartPoint;
    for (int k = 0; k < POINT_COUNT; k++) {
        const float u = float(k) / float(POINT_COUNT - 1);
        const FVector3 c = m_Spline.Interpolate(u);
        if (Finite(c)) centre = c;
        const FVector3 tangent = m_Spline.Tangent(u);
        const float length = tangent.Magnitude();
        if (length > 0.0f && std::isfinite(length)) {
            const FVector3 t = tangent * (1.0f / length);
            // Along the up direction the frame would fold: from here on it
            // turns about the other axis.
            if (std::fabs(t | up) > 0.99f) up = FVector3(-1.0f, 0.0f, 0.0f);
            along = t;
            side = Normalized(along ^ up);
            across = Normalized(side ^ along);
        }
        for (int m = 0; m < RING_POINTS; m++) {
            *mesh->GetVertexPtr(RING_POINTS * k + m) =
                centre + across * m_aCrossSection[m].y + side * m_aCrossSection[m].z;
        }
    }
    uint32_t* faces = mesh->GetFaceIndices() ? mesh->GetFaceIndices()->GetIndexPtr() : nullptr;
    if (!faces) return;
    int f = 0;
    for (int r = 0; r + 1 < POINT_COUNT; r++) {
        for (int m = 0; m + 1 < RING_POINTS; m++) {
            const uint32_t a = uint32_t(RING_POINTS * r + m);
            const uint32_t triangles[6] = {a, a + 4, a + 1, a + 1, a + 4, a + 5};
            for (uint32_t index : triangles) faces[f++] = index;
        }
    }
    mesh->ComputeNormals(0);
}
