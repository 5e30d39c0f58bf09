/*
 * Models a cord between two mounts that can be bent in the editor and burns from either end during
 * a run. The points between the first and the last are the knots of a spline; from it come the
 * drawn meshes, the collision shapes and the flame positions, so each edit ends by refreshing all
 * of them. Burning is two fronts on one scale: 0 to 1 is the first cylinder, 1 to 5 the cord, 5 to
 * BURN_END the second cylinder. Tick moves the fronts towards each other, PreDraw rebuilds the
 * meshes to match, and Stop restores the whole cord.
 */
#include "game/parts/zbwiifuze.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/mesh.h"
#include "engine/math/lineseg.h"
#include "engine/math/matrix4.h"
#include "engine/math/ray.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"

FIMPLEMENT_CLASS(ZBWiiFuze, ZBWiiPart)

namespace zbwiifuze {
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kValueFlags = 4;
constexpr float kInflate = 0.3f;
// The sizzle's share of the sample's volume.
constexpr float kSizzleVolume = 0.2f;
// Tolerances of the self-crossing test and the slack a crossing may keep.
constexpr float kCrossTolerance = 0.01f;
constexpr float kCrossSlack = 0.125f;
// Half extents of the cord boxes across the cord, and of the mount boxes.
constexpr float kBoxHalf = 0.125f;
const FVector3 kMountBoxHalf(0.15f, 0.15f, 0.3f);
constexpr float kMountBoxY = -0.1f;
constexpr float kMountBoxZ = 0.7f;
constexpr float kProbeRadius = 0.2f;
// The drawn cylinders run from z 0.2 to 1.0.
constexpr float kCylinderBase = 0.2f;
constexpr float kCylinderHeight = 0.8f;

// The first and last points are the feet of the mounts at z 0; those between are the spline's
// knots. Together the knots make a straight cord 5 units long at height 0.9.
const FVector3 kDefaultPoints[ZBWiiFuze::POINT_COUNT] = {
    FVector3(-2.5f, 0.0f, 0.0f),   FVector3(-2.5f, 0.0f, 0.9f), FVector3(-1.25f, 0.0f, 0.9f),
    FVector3(0.0f, 0.0f, 0.9f),    FVector3(1.25f, 0.0f, 0.9f), FVector3(2.5f, 0.0f, 0.9f),
    FVector3(2.5f, 0.0f, 0.0f),
};

// A value that is not a number fails both comparisons and comes back unchanged, so lengths are
// tested with isfinite before they are used for counts.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float LengthSq(const FVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline FVector3 Sub(const FVector3& a, const FVector3& b) { return FVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline FVector3 Cross(const FVector3& a, const FVector3& b) {
    return FVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// The unit vector, or the fallback for a zero or unmeasurable one.
inline FVector3 Unit(const FVector3& v, const FVector3& fallback) {
    const float length = std::sqrt(LengthSq(v));
    // Written as a negated test so that a length that is not a number takes the fallback too.
    if (!(length > 0.0f) || !std::isfinite(length)) return fallback;
    return FVector3(v.x / length, v.y / length, v.z / length);
}
FMatrix4 Translation(const FVector3& p) {
    FMatrix4 m;
    FtMatrixTranslation(&m, p.x, p.y, p.z);
    return m;
}
// Only the position is real here. Tangents and length stay zero until ComputeTangentsCatmullRom
// and ComputeLength have run, so knots are added first and the spline is computed afterwards.
FSpline::Knot MakeKnot(const FVector3& position) {
    FSpline::Knot knot;
    knot.kind = ZBWiiFuze::KNOT_KIND;
    knot.extra = 0;
    knot.position = position;
    knot.inTangent = FVector3(0.0f, 0.0f, 0.0f);
    knot.outTangent = FVector3(0.0f, 0.0f, 0.0f);
    knot.length = 0.0f;
    return knot;
}
// Pieces of the boxes and of the crossing test: about one per 0.25 units.
int32_t Pieces(float length) {
    // Whole pieces that fit, at least one, plus one more. With a PIECE of 0.25 a length of 5 gives
    // 20 + 1 = 21 and a length of 0.1 gives 1 + 1 = 2, so callers can divide by the result.
    const float pieces = std::trunc(length / ZBWiiFuze::PIECE);
    const int32_t n = pieces >= 1.0f ? int32_t(pieces) : 1;
    return n + 1;
}
// The normal and texture-coordinate channels of the mesh, made when missing.
bool Channels(FMesh* mesh, FMesh::Attribute** normals, FMesh::Attribute** coords) {
    const struct {
        uint32_t usage;
        uint32_t kind;
        FMesh::Attribute** out;
    } wanted[] = {{FMesh::UsageNormal, FMesh::KIND_FLOAT3, normals}, {FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, coords}};
    for (const auto& w : wanted) {
        int index = mesh->FindChannel(w.usage, 0, -1);
        if (index < 0) {
            FMesh::Attribute* attribute = new FMesh::Attribute(w.usage, w.kind, 0);
            // The new channel is given the mesh's own face indices, so one index picks position,
            // normal and texture coordinate together. The mesh keeps the attribute, and the
            // reference from new is released after adding.
            index = mesh->AddChannel(attribute, mesh->GetFaceIndices(), -1, 0);
            attribute->Release();
        }
        if (index < 0) return false;
        *w.out = mesh->GetChannel(index)->GetAttributes();
    }
    return true;
}
// Sizes the mesh and its channels; false (logged) without memory.
bool Size(FMesh* mesh, uint32_t vertices, uint32_t faces, FMesh::Attribute** normals, FMesh::Attribute** coords) {
    // The order of the tests matters: Channels has to fill the two attribute pointers before they
    // are dereferenced to be sized. The face indices are tested last because the callers write
    // through them without asking again.
    if (!mesh->SetVertexCount(vertices) || !mesh->SetFaceCount(faces) || !Channels(mesh, normals, coords) ||
        !(*normals)->SetAttributeCount(vertices) || !(*coords)->SetAttributeCount(vertices) ||
        !mesh->GetFaceIndices()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Fuze: no memory for a mesh of %u vertices.\n", vertices);
        return false;
    }
    return true;
}
}  // namespace zbwiifuze

// ---- the cord record -----------------------------------------------------------------

ZBWiiFuze::Fuze::Fuze()
    : burning1(0),
      burning2(0),
      spline(SPLINE_RESOLUTION),
      front1(0.0f),
      front2(BURN_END),
      burnSpeed(0.0f),
      cylinder1Mesh(nullptr),
      cylinder2Mesh(nullptr),
      cordMesh(nullptr) {
    for (FVector3& p : points) p = FVector3(0.0f, 0.0f, 0.0f);
}

ZBWiiFuze::Fuze::~Fuze() {
    FtSafeRelease(cordMesh);
    FtSafeRelease(cylinder2Mesh);
    FtSafeRelease(cylinder1Mesh);
    spline.knots.Empty(0);
}

// ---- life ----------------------------------------------------------------------------

ZBWiiFuze::ZBWiiFuze()
    : m_iMount1Part(-1),
      m_iMount2Part(-1),
      m_iCylinder1Part(-1),
      m_iCylinder2Part(-1),
      m_iCordPart(-1),
      m_iHitSlot(-1),
      m_iRecordByte(4),
      m_grSizzleSample(),
      m_pFirePSys(nullptr),
      m_pFrontEmitter1(nullptr),
      m_pFrontEmitter2(nullptr),
      m_pParticleLevel(nullptr),
      m_pFireValue(nullptr),
      m_pEndSource1(nullptr),
      m_pEndSource2(nullptr),
      m_pEndReceiver1(nullptr),
      m_pEndReceiver2(nullptr),
      m_pEndHeat1(nullptr),
      m_pEndHeat2(nullptr) {
    using namespace zbwiifuze;
    // Point i is knot i - 1: points[1] is knot 0. The same shift of one appears wherever a knot or
    // tag index is turned into a point.
    for (int i = 0; i < POINT_COUNT; i++) m_Fuze.points[i] = kDefaultPoints[i];
    for (int i = 1; i <= KNOT_COUNT; i++) m_Fuze.spline.AddKnot(MakeKnot(m_Fuze.points[i]), -1);
    Reshape();
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    m_InflateFactor = kInflate;
    m_Highlight.Scale = FVector3(0.5f, 0.5f, 1.0f);
    // One slot for each knot, numbered like the knots, so the slot stored by HitSlot can be used
    // directly as a knot index in MoveTo.
    for (int i = 0; i < KNOT_COUNT; i++) AddConnectSlot(SLOT_PLUG, i, FName("Fuze"), -1);
    const JobEntry entries[] = {
        {"Fuze", "FuzeModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "FuzeDesc", &m_pDescription, nullptr},
        {"Fire", "FusePSys", reinterpret_cast<FObject**>(&m_pFirePSys), FParticleSystem::StaticGetClass()},
        {"Fuze", "FuzeFuzeSample", reinterpret_cast<FObject**>(&m_grSizzleSample.Sound), FSample::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiFuze::~ZBWiiFuze() {
    // The emitters belong to the particle system, so they are destroyed through it while it is
    // still held; only then are the references to them and to the system dropped.
    if (m_pFirePSys) {
        if (m_pFrontEmitter1) m_pFirePSys->DestroyEmitter(m_pFrontEmitter1);
        if (m_pFrontEmitter2) m_pFirePSys->DestroyEmitter(m_pFrontEmitter2);
    }
    FtSafeRelease(m_pFrontEmitter1);
    FtSafeRelease(m_pFrontEmitter2);
    FtSafeRelease(m_pFirePSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pFireValue);
    FtSafeRelease(m_pEndSource1);
    FtSafeRelease(m_pEndSource2);
    FtSafeRelease(m_pEndReceiver1);
    FtSafeRelease(m_pEndReceiver2);
    FtSafeRelease(m_pEndHeat1);
    FtSafeRelease(m_pEndHeat2);
    FtSafeRelease(m_grSizzleSample.Sound);
}

// Null until EventJobDone has set an instance, and null for an instance of another kind.
// UpdateMounts, UpdateFuze and UpdateGeometry rely on this to do nothing before the model is
// there, which lets Import and MoveTo call them at any time.
FSimpleModelInstance* ZBWiiFuze::Instance() const {
    FModelInstance* instance = m_pModelInstance;
    return instance && instance->IsKindOf(FSimpleModelInstance::StaticGetClass())
               ? static_cast<FSimpleModelInstance*>(instance)
               : nullptr;
}

// Has to follow each change of a knot, tangents first, because the measured length depends on the
// curve they give. MoveTo and Import read the length or the curve only after it.
void ZBWiiFuze::Reshape() {
    m_Fuze.spline.ComputeTangentsCatmullRom();
    m_Fuze.spline.flags |= FSpline::FLAG_STALE;
    m_Fuze.spline.ComputeLength();
}

// Puts each mount straight under its end knot: a knot at (-2.5, 0, 0.9) gives a mount at (-2.5, 0,
// 0). The mounts are derived, never set on their own, so this runs after the end knots may have
// moved and before UpdateMounts reads the points.
void ZBWiiFuze::PlaceMounts() {
    const FVector3& first = m_Fuze.spline.GetKnot(0)->position;
    const FVector3& last = m_Fuze.spline.GetKnot(KNOT_COUNT - 1)->position;
    m_Fuze.points[0] = FVector3(first.x, first.y, 0.0f);
    m_Fuze.points[POINT_COUNT - 1] = FVector3(last.x, last.y, 0.0f);
}

FVector3 ZBWiiFuze::World(const FVector3& point) {
    FVector3 out;
    FtVec3TransformCoord(&out, &point, &GetTransform());
    return out;
}

// ---- tags and slots ------------------------------------------------------------------

int ZBWiiFuze::GetTagCount() const { return KNOT_COUNT; }

// The names count from one while the index counts from zero: index 0 is "Fuze1".
FName ZBWiiFuze::GetTagName(int index) const {
    char name[64];
    std::snprintf(name, sizeof name, "Fuze%i", index + 1);
    return FName(name);
}

int ZBWiiFuze::FindTag(const FName& name) {
    for (int i = 0; i < KNOT_COUNT; i++) {
        if (name == GetTagName(i)) return i;
    }
    return -1;
}

// Gives a pure translation in model space, without rotation: "Fuze1" is index 0 and so stands at
// points[1]. The output may be null when the caller only wants to know whether the tag exists.
int ZBWiiFuze::GetTag(const FName& name, FMatrix4* out) {
    const int index = FindTag(name);
    if (index < 0) return 0;
    if (out) *out = zbwiifuze::Translation(m_Fuze.points[index + 1]);
    return 1;
}

FMatrix4 ZBWiiFuze::GetTagTransform(int index) {
    if (index < 0 || index >= KNOT_COUNT) return FMatrix4::IDENTITY;
    return zbwiifuze::Translation(m_Fuze.points[index + 1]);
}

void ZBWiiFuze::HitSlot(int slot) { m_iHitSlot = slot; }
int ZBWiiFuze::GetHitSlot() const { return m_iHitSlot; }

// Keeps no record of the partner and reports 0; a connection only makes the part check again
// whether it is loose. That is why Disconnect has nothing to undo.
int ZBWiiFuze::Connect(int, int, ZBWiiPart*, uint32_t) {
    CheckLoose();
    return 0;
}

int ZBWiiFuze::Disconnect(int) { return 0; }

// Handles "Loose" alone and does not pass other names on to the base class; GetCustomizeValue
// answers 0 for them.
void ZBWiiFuze::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) CustomizeLoose(value.Value);
}

int32_t ZBWiiFuze::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    return 0;
}

// ---- editing -------------------------------------------------------------------------

void ZBWiiFuze::MoveTo(const FVector2& target) {
    // With a knot picked by HitSlot the target bends the cord; without one the whole part moves. A
    // target that is not finite is ignored, so it can reach neither the knots nor the position.
    if (!std::isfinite(target.x) || !std::isfinite(target.y)) return;
    const int h = m_iHitSlot;
    if (h >= 0 && h < KNOT_COUNT) {
        // The pointer's offset from the part at the cord's height, in model space.
        const FVector3& at = GetPosition();
        const FVector3 offset(target.x - at.x, target.y - at.y, CORD_Z);
        FMatrix4 inverse;
        FtMatrixInverse(&inverse, &GetTransform());
        FVector3 d;
        // Transformed as a direction, because the part's position has already been subtracted; the
        // inverse then has only to undo the rest of the transform.
        FtVec3TransformNormal(&d, &offset, &inverse);
        const FVector3 previous = m_Fuze.spline.GetKnot(h)->position;
        // An inverse that cannot be formed may give values that are not finite; the knot then
        // stays where it was.
        if (!zbwiifuze::Finite(d)) d = previous;
        // The new place is tried on the real spline, since the length can be measured only with
        // the knot moved. If it is refused, d goes back to the previous place, and the second
        // SetKnotPosition and Reshape undo the trial.
        m_Fuze.spline.SetKnotPosition(h, d);
        Reshape();
        // A cord longer than the limit keeps the point where it was.
        if (!(m_Fuze.spline.GetLength() <= MAX_LENGTH)) d = previous;
        // The point and the knot hold the same position twice: tags and Export read the points,
        // the meshes and the collision read the spline. Both have to be written together.
        m_Fuze.points[h + 1] = d;
        m_Fuze.spline.SetKnotPosition(h, d);
        Reshape();
        PlaceMounts();
        UpdateMounts();
        UpdateFuze();
        UpdateGeometry();
    } else {
        ZBWiiPart::MoveTo(target);
    }
    if (IsVisible()) m_Highlight.Offset = m_Fuze.spline.GetKnot(2)->position;
}

void ZBWiiFuze::RotateTo(float angle) {
    // While a knot is held the gesture bends the cord, so the part does not turn as well.
    if (m_iHitSlot >= 0) return;
    ZBWiiPart::RotateTo(angle);
}

void ZBWiiFuze::UpdateMounts() {
    FSimpleModelInstance* instance = Instance();
    if (!instance) return;
    // A mount and its cylinder share one point. Both get a plain translation, which fits the
    // cylinder mesh because BuildCylinder lays it round the z axis of its own origin.
    const struct {
        int32_t part;
        int point;
    } moved[] = {{m_iMount1Part, 0},
                 {m_iCylinder1Part, 0},
                 {m_iMount2Part, POINT_COUNT - 1},
                 {m_iCylinder2Part, POINT_COUNT - 1}};
    for (const auto& m : moved) {
        FModelInstance::Part* part = m.part >= 0 ? instance->GetPart(0, m.part) : nullptr;
        if (part) {
            static_cast<FSimpleModelInstance::SimplePart*>(part)->SetTransform(
                zbwiifuze::Translation(m_Fuze.points[m.point]));
        }
    }
}

// ---- the meshes ----------------------------------------------------------------------

void ZBWiiFuze::UpdateFuze() {
    using namespace zbwiifuze;
    FSimpleModelInstance* instance = Instance();
    if (!instance || m_iCordPart < 0) return;
    FSpline& spline = m_Fuze.spline;
    spline.ComputeTangentsCatmullRom();
    const float length = spline.GetLength();
    // Takes off the unit spent on the first cylinder, leaving 0 to 4 along the cord. With front1
    // at 3 and front2 still at its end, a is 2 and b is 4, so the second half of the cord is drawn
    // and len is half the length.
    const float a = std::fmax(m_Fuze.front1 - 1.0f, 0.0f);
    const float b = Clamp(m_Fuze.front2 - 1.0f, 0.0f, 4.0f);

    // The cord between the flames: rings of eight vertices about every
    // quarter unit, the last vertex of a ring repeating its first.
    FModelInstance::Part* cordPart = instance->GetPart(0, m_iCordPart);
    FMesh* mesh = m_Fuze.cordMesh;
    if (b - a >= 0.0f && mesh && std::isfinite(length)) {
        const float len = (b - a) / 4.0f * length;
        const float pieces = std::trunc(len / PIECE);
        // At least one piece, so that a very short rest still has two rings and no division by
        // zero follows.
        const int n = pieces >= 1.0f ? int(pieces) : 1;
        FMesh::Attribute* normals = nullptr;
        FMesh::Attribute* coords = nullptr;
        // The vertex count shrinks with the cord, so the mesh is sized again on each rebuild, and
        // the pointers below are fetched only after that.
        if (Size(mesh, uint32_t(RING_VERTICES * (n + 1)), uint32_t(RING_FACES * n), &normals, &coords)) {
            FVector3* positions = mesh->GetVertexPtr(0);
            auto* normal = static_cast<FVector3*>(normals->GetAttributePtr());
            auto* coord = static_cast<FVector2*>(coords->GetAttributePtr());
            FVector3 point = spline.Interpolate(Clamp(a / 4.0f, 0.0f, 1.0f));
            FVector3 next = point;
            FVector3 direction(1.0f, 0.0f, 0.0f);
            const FVector3 down(0.0f, 0.0f, -1.0f);
            float v = 0.0f;
            const float dv = len / float(n + 1);
            for (int i = 0; i <= n; i++) {
                // The last ring has no point after it; it keeps the direction of the piece before
                // and closes the cord at b.
                if (i < n) {
                    next = spline.Interpolate(Clamp(a / 4.0f + float(i + 1) * (b - a) / (4.0f * float(n)), 0.0f, 1.0f));
                    // A zero segment keeps the previous direction.
                    direction = Unit(Sub(next, point), direction);
                }
                // Two vectors across the cord that span the ring. A cord running straight up or
                // down is parallel to the down vector and gives a zero product, so y is taken
                // instead.
                const FVector3 side = Unit(Cross(direction, down), FVector3(0.0f, 1.0f, 0.0f));
                const FVector3 across = Cross(direction, side);
                for (int k = 0; k < RING_VERTICES; k++) {
                    // Seven steps make a full turn, so vertex 7 lies on vertex 0. It is a vertex
                    // of its own because its texture coordinate is 1 where that of vertex 0 is 0.
                    const float angle = float(k) * kTwoPi / 7.0f;
                    const float c = std::cos(angle);
                    const float s = std::sin(angle);
                    const FVector3 nrm(side.x * c + across.x * s, side.y * c + across.y * s, side.z * c + across.z * s);
                    const int index = i * RING_VERTICES + k;
                    positions[index] = FVector3(point.x + RADIUS * nrm.x, point.y + RADIUS * nrm.y,
                                                point.z + RADIUS * nrm.z);
                    normal[index] = nrm;
                    coord[index] = FVector2(float(k) / 7.0f, v);
                }
                v += dv;
                point = next;
            }
            uint32_t* faces = mesh->GetFaceIndices()->GetIndexPtr();
            for (int i = 0; i < n; i++) {
                // Seven quads join ring i to the next, each as two triangles, six indices a quad.
                // For i 0 and k 0, here is 0 and there is 8, giving 0, 1, 8 and 1, 9, 8.
                for (int k = 0; k < 7; k++) {
                    const uint32_t here = uint32_t(RING_VERTICES * i + k);
                    const uint32_t there = uint32_t(RING_VERTICES * (i + 1) + k);
                    uint32_t* f = faces + 6 * (7 * i + k);
                    f[0] = here, f[1] = here + 1, f[2] = there;
                    f[3] = here + 1, f[4] = there + 1, f[5] = there;
                }
            }
            // The vertices were written through raw pointers, so the mesh has to be told that its
            // bounds no longer fit.
            mesh->RaiseMeshFlags(FMesh::FLAG_BOX_STALE | FMesh::FLAG_SPHERE_STALE | FMesh::FLAG_CHANGING);
        }
    } else if (cordPart) {
        // Hides the cord once the fronts have met. UpdateFuze never shows a part again; that is
        // left to Stop, which raises PART_DRAWN before it rebuilds.
        cordPart->ClearPartFlags(PART_DRAWN);
    }

    // The cylinders keep the span between the flames on their side.
    BuildCylinder(m_Fuze.cylinder1Mesh, m_iCylinder1Part, Clamp(m_Fuze.front1, 0.0f, 1.0f),
                  Clamp(m_Fuze.front2, 0.0f, 1.0f));
    // The second cylinder is measured from its own foot, so the fronts are mirrored and change
    // places. With front2 at BURN_END - 0.25 the lower bound is 0.25: the lowest quarter is gone.
    // The upper bound stays 1 until front1 comes up through the cylinder from the cord.
    BuildCylinder(m_Fuze.cylinder2Mesh, m_iCylinder2Part, Clamp(BURN_END - m_Fuze.front2, 0.0f, 1.0f),
                  Clamp(BURN_END - m_Fuze.front1, 0.0f, 1.0f));
}

// Draws the part of a cylinder between lo and hi, both fractions of its height from 0 to 1. An
// empty span hides the part, and, as with the cord, only Stop shows it again.
void ZBWiiFuze::BuildCylinder(FMesh* mesh, int32_t partIndex, float lo, float hi) {
    using namespace zbwiifuze;
    FSimpleModelInstance* instance = Instance();
    FModelInstance::Part* part = instance && partIndex >= 0 ? instance->GetPart(0, partIndex) : nullptr;
    if (!(hi - lo > 0.0f)) {
        if (part) part->ClearPartFlags(PART_DRAWN);
        return;
    }
    FMesh::Attribute* normals = nullptr;
    FMesh::Attribute* coords = nullptr;
    if (!mesh || !Size(mesh, CYLINDER_VERTICES, CYLINDER_FACES, &normals, &coords)) return;
    // For lo 0.25 and hi 1 the cylinder runs from 0.2 + 0.8 * 0.25 = 0.4 to 1.0, so the mesh
    // shortens at the burnt side instead of shrinking as a whole.
    const float zLo = kCylinderBase + kCylinderHeight * lo;
    const float zHi = kCylinderBase + kCylinderHeight * hi;
    FVector3* positions = mesh->GetVertexPtr(0);
    auto* normal = static_cast<FVector3*>(normals->GetAttributePtr());
    auto* coord = static_cast<FVector2*>(coords->GetAttributePtr());
    // Eight columns of four vertices: bottom centre, bottom rim, top rim, top centre. The eighth
    // column lies on the first and exists for its texture coordinate, as in the cord's rings.
    for (int c = 0; c < 8; c++) {
        const float angle = float(c) * kTwoPi / 7.0f;
        const float s = std::sin(angle);
        const float co = std::cos(angle);
        const float u = 1.0f - float(c) / 7.0f;
        const FVector3 at[4] = {FVector3(0.0f, 0.0f, zLo), FVector3(RADIUS * s, RADIUS * co, zLo),
                                FVector3(RADIUS * s, RADIUS * co, zHi), FVector3(0.0f, 0.0f, zHi)};
        const float v[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        for (int j = 0; j < 4; j++) {
            positions[4 * c + j] = at[j];
            normal[4 * c + j] = FVector3(s, co, 0.0f);
            coord[4 * c + j] = FVector2(u, v[j]);
        }
    }
    uint32_t* faces = mesh->GetFaceIndices()->GetIndexPtr();
    for (uint32_t k = 0; k < 7; k++) {
        // Four triangles a segment: one of the bottom cap, two of the side, one of the top cap.
        // For k 0 the list is 0, 1, 5, then 2, 5, 1 and 6, 5, 2, then 2, 3, 6. Column k + 1 exists
        // for the last segment because there are eight columns.
        const uint32_t ic = 4 * k, ir = 4 * k + 1, orim = 4 * k + 2, oc = 4 * k + 3;
        const uint32_t ir1 = 4 * (k + 1) + 1, or1 = 4 * (k + 1) + 2;
        const uint32_t list[12] = {ic, ir, ir1, orim, ir1, ir, or1, ir1, orim, orim, oc, or1};
        std::memcpy(faces + 12 * k, list, sizeof list);
    }
    mesh->RaiseMeshFlags(FMesh::FLAG_BOX_STALE | FMesh::FLAG_SPHERE_STALE | FMesh::FLAG_CHANGING);
}

// ---- the collision geometry ----------------------------------------------------------

void ZBWiiFuze::UpdateGeometry() {
    using namespace zbwiifuze;
    FSimpleModelInstance* instance = Instance();
    FGeometry* geometry = instance ? instance->GetGeometry() : nullptr;
    if (!geometry) return;
    // The shapes are rebuilt from nothing each time: boxes along the cord, a probe at each end,
    // then a box at each mount. This is why the geometry must be the fuse's own. A length that is
    // not finite leaves it empty.
    geometry->Reset();
    FSpline& spline = m_Fuze.spline;
    const float length = spline.GetLength();
    if (!std::isfinite(length)) return;
    const int32_t pieces = Pieces(length);
    for (int32_t i = 0; i < pieces; i++) {
        const FVector3 a = spline.Interpolate(Clamp(float(i) / float(pieces), 0.0f, 1.0f));
        const FVector3 e = spline.Interpolate(Clamp(float(i + 1) / float(pieces), 0.0f, 1.0f));
        const FVector3 u = Unit(Sub(e, a), FVector3(0.0f, 1.0f, 0.0f));
        const float q = Clamp(u.y, -1.0f, 1.0f);
        // The angle clockwise from the y axis. The arc cosine covers only half a turn, so a piece
        // that does not run to the right takes the other half: straight right gives a quarter
        // turn, straight left three quarters. The clamp before it keeps rounding from leaving the
        // range of acos.
        const float theta = a.x < e.x ? std::acos(q) : kTwoPi - std::acos(q);
        auto* box = new FGeometry::BoxShape();
        box->Flags = BOX_FLAGS;
        box->Position = FVector3(0.5f * (a.x + e.x), 0.5f * (a.y + e.y), 0.5f * (a.z + e.z));
        // Each box gets the same share of the whole length instead of its own measured distance. A
        // cord of 5 units in 21 pieces gives a half length of about 0.119.
        box->HalfSize = FVector3(length / (2.0f * float(pieces)), kBoxHalf, kBoxHalf);
        box->Rotation = FQuaternion(0.0f, 0.0f, std::sin(-0.5f * theta), std::cos(-0.5f * theta));
        geometry->AddShape(box);
        // The geometry holds the shape now, so the reference from new is dropped.
        box->Release();
    }
    const FVector3 ends[2] = {spline.GetKnot(0)->position, spline.GetKnot(KNOT_COUNT - 1)->position};
    for (const FVector3& end : ends) {
        auto* probe = new FGeometry::CircleShape();
        probe->Flags = PROBE_FLAGS;
        probe->Radius = kProbeRadius;
        probe->Position = FVector2(end.x, end.y);
        geometry->AddShape(probe);
        probe->Release();
    }
    for (const FVector3& end : ends) {
        auto* box = new FGeometry::BoxShape();
        box->Flags = BOX_FLAGS;
        box->Position = FVector3(end.x, end.y + kMountBoxY, kMountBoxZ);
        box->HalfSize = kMountBoxHalf;
        geometry->AddShape(box);
        box->Release();
    }
}

int ZBWiiFuze::OverlapTest(ZBWiiEntity* ignore, int mask, int collectAll, int* count) {
    using namespace zbwiifuze;
    // The base's answer comes first and stands if it found an overlap. The cord is tested against
    // itself only for the mask its own boxes carry, so other queries do not pay for the comparison
    // of all pairs.
    const int base = ZBWiiPart::OverlapTest(ignore, mask, collectAll, count);
    if (base || mask != BOX_FLAGS) return base;
    // The cord laid across itself: a piece's ray meeting a piece that is
    // not its neighbour within the piece's length.
    FSpline& spline = m_Fuze.spline;
    const float length = spline.GetLength();
    if (!std::isfinite(length)) return base;
    const int32_t pieces = Pieces(length);
    std::vector<FVector3> p(size_t(pieces) + 1);
    for (int32_t i = 0; i <= pieces; i++) p[i] = spline.Interpolate(Clamp(float(i) / float(pieces), 0.0f, 1.0f));
    for (int32_t i = 0; i < pieces; i++) {
        const FLineSeg segment(p[i], Sub(p[i + 1], p[i]));
        for (int32_t j = 0; j < pieces; j++) {
            // A piece and its direct neighbours share an end point and would meet at each bend, so
            // they are left out together with the piece itself.
            if (j >= i - 1 && j <= i + 1) continue;
            const FVector3 along = Sub(p[j + 1], p[j]);
            const float reach = std::sqrt(LengthSq(along));
            if (!(reach > 0.0f)) continue;
            // The direction has unit length, so t is a distance and can be compared with reach.
            const FRay ray(p[j], FVector3(along.x / reach, along.y / reach, along.z / reach));
            float t = 0.0f;
            // The slack lets a near miss past the end of the piece count as well: for a piece 0.24
            // long a hit at 0.3 counts, as 0.3 - 0.125 = 0.175 is below 0.24, while one at 0.4
            // does not.
            if (segment.Intersect(ray, &t, kCrossTolerance, kCrossTolerance) && t - kCrossSlack < reach) {
                if (count) *count = 1;
                return 1;
            }
        }
    }
    return base;
}

// ---- the record ----------------------------------------------------------------------

int ZBWiiFuze::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep()) << uint8_t(m_iRecordByte & 0xFF);
    // The mounts are written along with the knots. Import has to read the fields in this same
    // order.
    for (const FVector3& p : m_Fuze.points) *archive << p.x << p.y << p.z;
    return 1;
}

int ZBWiiFuze::Import(FArchive* archive) {
    using namespace zbwiifuze;
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t step = 0;
    uint8_t byte = 0;
    // The whole tail goes into locals first, so a record cut short changes neither the byte nor
    // the cord.
    FVector3 points[POINT_COUNT];
    *archive >> step >> byte;
    for (FVector3& p : points) *archive >> p.x >> p.y >> p.z;
    if (archive->IsFailed()) return 0;
    m_iRecordByte = byte;
    RotateToGrid(step);
    // The cord the record describes, measured before it is taken.
    bool usable = true;
    // Only the knots are tested. The stored mounts are read to keep the place in the archive but
    // are not used, because PlaceMounts derives them from the end knots.
    for (int i = 1; i <= KNOT_COUNT; i++) usable = usable && Finite(points[i]);
    if (usable) {
        // Measured on a spline of its own, so a refused record never touches the cord in use. The
        // comparison below is also false for a length that is not a number.
        FSpline trial(SPLINE_RESOLUTION);
        for (int i = 1; i <= KNOT_COUNT; i++) trial.AddKnot(MakeKnot(points[i]), -1);
        trial.ComputeTangentsCatmullRom();
        trial.ComputeLength();
        usable = trial.length <= MAX_LENGTH;
        trial.knots.Empty(0);
    }
    if (!usable) {
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"Fuze \"%hs\": the stored cord is no number or longer than %g units; its points are kept.\n",
               static_cast<const char*>(GetName()), double(MAX_LENGTH));
        // Still a success: the record was read to its end, and the rotation step and the byte have
        // been taken. Only the cord keeps its old shape.
        return 1;
    }
    // AddKnot appends, so the old knots have to go first or the cord would have both sets.
    m_Fuze.spline.knots.Empty(0);
    for (int i = 1; i <= KNOT_COUNT; i++) {
        m_Fuze.points[i] = points[i];
        m_Fuze.spline.AddKnot(MakeKnot(points[i]), -1);
    }
    Reshape();
    PlaceMounts();
    UpdateMounts();
    UpdateFuze();
    UpdateGeometry();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiFuze::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiifuze;
    ZBWiiPart::EventJobDone(sender, arguments);
    // Each half is built once: the shape as soon as there is a model, the fire at the first call.
    if (Model && !m_pModelInstance) {
        auto* instance = static_cast<FSimpleModelInstance*>(
            FObject::StaticConstructObject(FSimpleModelInstance::StaticGetClass(), this, FName::NONE, FName::NONE, 4));
        if (instance) {
            instance->Init(Model);
            m_iMount1Part = Model->FindPart(0, FName("FuzeMount1"));
            m_iMount2Part = Model->FindPart(0, FName("FuzeMount2"));
            m_iCylinder1Part = Model->FindPart(0, FName("FuzeCylinder1"));
            m_iCylinder2Part = Model->FindPart(0, FName("FuzeCylinder2"));
            m_iCordPart = Model->FindPart(0, FName("Fuze"));
            // Meshes and parts are matched by position in these two arrays. The fuse keeps its own
            // pointers because UpdateFuze writes into the meshes while the parts show them.
            FMesh** meshes[3] = {&m_Fuze.cordMesh, &m_Fuze.cylinder1Mesh, &m_Fuze.cylinder2Mesh};
            const int32_t parts[3] = {m_iCordPart, m_iCylinder1Part, m_iCylinder2Part};
            for (int i = 0; i < 3; i++) {
                *meshes[i] = new (this, FName::NONE, FName::NONE, 4) FMesh();
                FModelInstance::Part* part = parts[i] >= 0 ? instance->GetPart(0, parts[i]) : nullptr;
                if (part) part->SetMesh(*meshes[i]);
            }
            // The fuse's own copy of the collision geometry, which it reshapes.
            FGeometry* geometry = nullptr;
            if (FGeometry* shared = instance->GetGeometry()) {
                FObject* copy = shared->Clone(FName::NONE, FName::NONE, nullptr, 0, 0);
                if (copy && copy->IsKindOf(FGeometry::StaticGetClass())) {
                    geometry = static_cast<FGeometry*>(copy);
                } else {
                    // A copy of an unexpected kind is given back, and an empty geometry takes its
                    // place below. That is enough, since UpdateGeometry makes all the shapes
                    // itself.
                    FtSafeRelease(copy);
                }
            }
            if (!geometry) {
                geometry = static_cast<FGeometry*>(
                    FObject::StaticConstructObject(FGeometry::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
            }
            if (FModelInstance::Part* cord = m_iCordPart >= 0 ? instance->GetPart(0, m_iCordPart) : nullptr) {
                // The cord's vertices are written at the spline's own points, already in model
                // space, so any transform on the part would move them twice.
                static_cast<FSimpleModelInstance::SimplePart*>(cord)->SetTransform(FMatrix4::IDENTITY);
            }
            // The instance has to be set before the three updates below, as they reach it through
            // Instance(). The local references are released once the owners hold theirs.
            SetModelInstance(instance);
            instance->SetGeometry(geometry);
            FtSafeRelease(geometry);
            instance->Release();
            UpdateMounts();
            UpdateFuze();
            UpdateGeometry();
        }
    }
    // The fire value doubles as the mark that the second half is done. A further event could
    // otherwise add the sources, receivers and emitters again.
    if (m_pFireValue) return;
    if (!Model) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Fuze \"%hs\": no model \"FuzeModel\"; the cord is not drawn.\n",
               static_cast<const char*>(GetName()));
    }

    // Fire: a source and a receiver at each mount.
    m_pFireValue = new (this, FName::NONE, FName::NONE, kValueFlags) ZBWiiFireValue();
    AddSystemValue(FName("FireSystem"), m_pFireValue);
    V::CircleShape** shapes[4] = {&m_pEndSource1, &m_pEndSource2, &m_pEndReceiver1, &m_pEndReceiver2};
    // The first two entries are the sources and the last two the receivers, which is what the
    // choice of radius rests on. The transform given here is provisional; Start puts each shape at
    // its mount.
    for (int i = 0; i < 4; i++) {
        *shapes[i] = new V::CircleShape();
        (*shapes[i])->SetShapeFlags(V::SHAPE_ACTIVE);
        (*shapes[i])->SetRadius(i < 2 ? END_SOURCE_RADIUS : END_RECEIVER_RADIUS);
        (*shapes[i])->SetTransform(GetTransform());
    }
    // The fuse keeps its own references to the heat records, because Tick reads the heat from them
    // and Start clears it.
    m_pEndHeat1 = new ZBWiiFireValue::Data();
    m_pEndHeat2 = new ZBWiiFireValue::Data();
    m_pEndReceiver1->SetShapeData(m_pEndHeat1);
    m_pEndReceiver2->SetShapeData(m_pEndHeat2);
    m_pFireValue->AddSourceShape(m_pEndSource1);
    m_pFireValue->AddSourceShape(m_pEndSource2);
    m_pFireValue->AddReceiverShape(m_pEndReceiver1);
    m_pFireValue->AddReceiverShape(m_pEndReceiver2);

    // The sparks: one clone of the emitter per flame.
    if (m_pFirePSys) {
        FLevel* level = GetLevel();
        const int32_t cluster = level ? level->GetClusterIndex() : 0;
        {
            FLocked lock(m_pFirePSys);
            FParticleEmitter* one = m_pFirePSys->CloneEmitter(FName("FuseEmitter"), FName::NONE, cluster);
            // An extra reference for each clone, matched by the releases in Destroyed and in the
            // destructor. Either clone may be missing, so each use tests for it.
            if (one) one->AddRef();
            m_pFrontEmitter1 = one;
            FParticleEmitter* two = m_pFirePSys->CloneEmitter(FName("FuseEmitter"), FName::NONE, cluster);
            if (two) two->AddRef();
            m_pFrontEmitter2 = two;
        }
        m_pFirePSys->Play();
        if (level) {
            level->AddParticleSystem(m_pFirePSys);
            // Remembers the level the system was added to, so that Destroyed takes it out of the
            // same one.
            FtReplaceCounted(m_pParticleLevel, level);
        }
    }
    m_grSizzleSample.PlayFlags |= 0x1;
}

// ---- burning -------------------------------------------------------------------------

FVector3 ZBWiiFuze::FlamePosition1() {
    using namespace zbwiifuze;
    const float f = m_Fuze.front1;
    const FVector3& p0 = m_Fuze.points[0];
    const FVector3& p6 = m_Fuze.points[POINT_COUNT - 1];
    // In the first cylinder the flame climbs, in the second it descends again, since what counts
    // there is the distance left to BURN_END. Between them the cord's four units map to 0 to 1: a
    // front at 3 gives (3 - 1) / 4 = 0.5, the middle of the spline.
    if (f < 1.0f) return FVector3(p0.x, p0.y, f);
    if (f > 5.0f) return FVector3(p6.x, p6.y, BURN_END - f);
    return m_Fuze.spline.Interpolate(std::fmax(f - 1.0f, 0.0f) / 4.0f);
}

FVector3 ZBWiiFuze::FlamePosition2() {
    using namespace zbwiifuze;
    const float f = m_Fuze.front2;
    const FVector3& p0 = m_Fuze.points[0];
    const FVector3& p6 = m_Fuze.points[POINT_COUNT - 1];
    // The height follows the drawn cylinder, so the flame sits where BuildCylinder cuts it: at
    // BURN_END - 0.25 both give 0.2 + 0.8 * 0.25 = 0.4.
    if (f < 1.0f) return FVector3(p0.x, p0.y, kCylinderBase + kCylinderHeight * f);
    if (f > 5.0f) return FVector3(p6.x, p6.y, kCylinderBase + kCylinderHeight * (BURN_END - f));
    return m_Fuze.spline.Interpolate(Clamp(f - 1.0f, 0.0f, 4.0f) / 4.0f);
}

void ZBWiiFuze::SetEmitters(bool on1, bool on2) {
    if (m_pFrontEmitter1) {
        if (on1) {
            m_pFrontEmitter1->Enable(1);
        } else {
            m_pFrontEmitter1->Disable();
        }
    }
    if (m_pFrontEmitter2) {
        if (on2) {
            m_pFrontEmitter2->Enable(1);
        } else {
            m_pFrontEmitter2->Disable();
        }
    }
}

void ZBWiiFuze::StopSizzle() {
    FSoundDevice* sound = GetSoundDevice();
    // Stops the voice only while it is still playing, and forgets it in any case, so that Tick can
    // start a new one.
    if (sound && m_grSizzleSample.Voice >= 0 && sound->IsPlaying(m_grSizzleSample.Voice)) {
        sound->StopSound(m_grSizzleSample.Voice);
    }
    m_grSizzleSample.Voice = -1;
}

void ZBWiiFuze::Start() {
    ZBWiiPart::Start();
    // The ends are placed in the world once, at the start of the run; Tick does not move the
    // shapes again.
    const FMatrix4 one = zbwiifuze::Translation(World(m_Fuze.points[0]));
    const FMatrix4 two = zbwiifuze::Translation(World(m_Fuze.points[POINT_COUNT - 1]));
    if (m_pEndSource1) m_pEndSource1->SetTransform(one);
    if (m_pEndReceiver1) m_pEndReceiver1->SetTransform(one);
    if (m_pEndSource2) m_pEndSource2->SetTransform(two);
    if (m_pEndReceiver2) m_pEndReceiver2->SetTransform(two);
    // Heat left from an earlier run would otherwise count towards lighting the fuse in the first
    // tick.
    if (m_pEndHeat1) m_pEndHeat1->Heat = 0.0f;
    if (m_pEndHeat2) m_pEndHeat2->Heat = 0.0f;
    // Sets the pace so that one flame takes 2 + length units of time for the whole way: the
    // default cord of 5 burns in 7, or in 3.5 when lit at both ends at once. An edit of the cord
    // takes effect at the next Start.
    m_Fuze.burnSpeed = BURN_END / (2.0f + m_Fuze.spline.GetLength());
    // The fuse cannot be picked during the run; Stop makes it pickable again.
    ClearPartFlags(PART_PICKABLE);
}

void ZBWiiFuze::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiifuze;
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!IsVisible() || !level || level->IsEditor()) return;
    Fuze& f = m_Fuze;
    // Taken before the ends can catch, so that the comparison further down sees the tick in which
    // the burning begins or ends.
    const bool wasBurning = f.burning1 || f.burning2;
    // An end catches only when its receiver was reached and the heat is above the limit. The flag
    // then stays set without further heat until the cord is burnt through or the run stops.
    if (m_pEndHeat1 && m_pEndHeat1->Heat > CATCH_HEAT && (m_pEndReceiver1->GetShapeFlags() & V::SHAPE_REACHED)) {
        f.burning1 = 1;
    }
    if (m_pEndHeat2 && m_pEndHeat2->Heat > CATCH_HEAT && (m_pEndReceiver2->GetShapeFlags() & V::SHAPE_REACHED)) {
        f.burning2 = 1;
    }
    SetEmitters(false, false);
    // An end that does not burn counts as being at its mount. The distance measured below
    // therefore runs from the flame to the far mount when only one end burns.
    FVector3 bp1 = World(f.points[0]);
    FVector3 bp2 = World(f.points[POINT_COUNT - 1]);
    if (f.front1 < f.front2) {
        if (f.burning1) bp1 = World(FlamePosition1());
        if (f.burning2) bp2 = World(FlamePosition2());
    } else {
        // Burnt through: nothing lights it again before the stop.
        f.burning1 = f.burning2 = 0;
    }
    const bool burning = f.burning1 || f.burning2;
    if (m_pFrontEmitter1) m_pFrontEmitter1->SetPosition(bp1);
    if (m_pFrontEmitter2) m_pFrontEmitter2->SetPosition(bp2);
    // Cleared on each tick and raised again only while a lone flame is close to the far end, so a
    // source is marked for no longer than that.
    if (m_pEndSource1) m_pEndSource1->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pEndSource2) m_pEndSource2->ClearShapeFlags(V::SHAPE_REACHED);
    const float nearSq = LengthSq(Sub(bp1, bp2));
    // A time step that is not finite moves nothing; otherwise it would spoil the fronts until the
    // next Stop.
    const float step = std::isfinite(dt) ? dt * f.burnSpeed : 0.0f;
    if (f.burning1) {
        f.front1 += step;
        if (m_pFrontEmitter1) m_pFrontEmitter1->Enable(1);
        // Fire that came in at end 1 is passed on at end 2 as it arrives there. If end 2 burns as
        // well, the flames meet on the way and nothing is passed on.
        if (!f.burning2 && nearSq < PASS_DISTANCE_SQ && m_pEndSource2) m_pEndSource2->RaiseShapeFlags(V::SHAPE_REACHED);
    }
    if (f.burning2) {
        f.front2 -= step;
        if (m_pFrontEmitter2) m_pFrontEmitter2->Enable(1);
        if (!f.burning1 && nearSq < PASS_DISTANCE_SQ && m_pEndSource1) m_pEndSource1->RaiseShapeFlags(V::SHAPE_REACHED);
    }
    // The rest concerns the sound, which changes only when burning begins or ends. The sizzle is
    // therefore started once and not on each tick.
    if (burning == wasBurning) return;
    FSoundDevice* sound = GetSoundDevice();
    if (!burning) {
        StopSizzle();
        return;
    }
    if (!sound) return;
    Sample& sizzle = m_grSizzleSample;
    // Forgets a voice that has ended by itself; one still playing is kept, so two sizzles never
    // overlap.
    if (sizzle.Voice >= 0 && !sound->IsPlaying(sizzle.Voice)) sizzle.Voice = -1;
    if (sizzle.Voice >= 0) return;
    sizzle.Voice = sound->PlaySound(sizzle.Sound, uint32_t(sizzle.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    if (sizzle.Voice < 0) {
        sizzle.Voice = -1;
        return;
    }
    ZBWiiGame* game = GetGame();
    float effects = game ? game->GetEffectsVolume() : 1.0f;
    if (!std::isfinite(effects)) effects = 1.0f;
    // A fifth of the sample's volume times the effects volume: 1.0 with effects at 0.5 plays at
    // 0.1. Without a game, or with a volume that is not finite, the effects count as 1.
    sound->SetVolume(sizzle.Voice, sizzle.Volume * kSizzleVolume * effects);
    // Midway between the two ends or flames as they are at this moment; the position is not moved
    // while the cord burns.
    sound->SetSoundPosition(sizzle.Voice,
                            FVector3(0.5f * (bp1.x + bp2.x), 0.5f * (bp1.y + bp2.y), 0.5f * (bp1.z + bp2.z)));
}

void ZBWiiFuze::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    // The meshes change only while something burns. The step that makes the fronts cross leaves
    // the flags set until the next tick, so a draw in between hides the last of the cord.
    if (m_Fuze.burning1 || m_Fuze.burning2) UpdateFuze();
}

void ZBWiiFuze::Stop() {
    using V = ZBWiiSystemValue;
    m_Fuze.burning1 = m_Fuze.burning2 = 0;
    m_Fuze.front1 = 0.0f;
    m_Fuze.front2 = BURN_END;
    if (FSimpleModelInstance* instance = Instance()) {
        for (int32_t index : {m_iCordPart, m_iCylinder1Part, m_iCylinder2Part}) {
            if (FModelInstance::Part* part = index >= 0 ? instance->GetPart(0, index) : nullptr) {
                // Shown again before UpdateFuze runs below, as that only hides parts. The fronts
                // are reset first for the same reason: the rebuild has to see the full span.
                part->RaisePartFlags(PART_DRAWN);
            }
        }
    }
    for (V::Shape* shape : {static_cast<V::Shape*>(m_pEndReceiver1), static_cast<V::Shape*>(m_pEndReceiver2),
                            static_cast<V::Shape*>(m_pEndSource1), static_cast<V::Shape*>(m_pEndSource2)}) {
        if (shape) shape->ClearShapeFlags(V::SHAPE_REACHED);
    }
    SetEmitters(false, false);
    StopSizzle();
    UpdateFuze();
    RaisePartFlags(PART_PICKABLE);
    ZBWiiPart::Stop();
}

void ZBWiiFuze::Destroyed() {
    // The system leaves the level first, then its emitters are destroyed, then the references to
    // them go. The system itself is kept until the destructor releases it.
    if (m_pFirePSys) {
        if (m_pParticleLevel) m_pParticleLevel->RemoveParticleSystem(m_pFirePSys);
        FtSafeRelease(m_pParticleLevel);
        if (m_pFrontEmitter1) m_pFirePSys->DestroyEmitter(m_pFrontEmitter1);
        if (m_pFrontEmitter2) m_pFirePSys->DestroyEmitter(m_pFrontEmitter2);
        FtSafeRelease(m_pFrontEmitter1);
        FtSafeRelease(m_pFrontEmitter2);
    }
    // A sizzle left playing would loop on after the fuse is gone.
    StopSizzle();
    ZBWiiPart::Destroyed();
}
