/*
 * Lays a sheet along a curve of five knots that can be dragged one by one, and keeps three things
 * in step with it: the fixture parts at the knots, a plate mesh swept along the curve from an
 * outline, and the collision shapes. The constructor lays the curve straight and queues the
 * resources; once the model has arrived, EventJobDone makes the instance and the plate's mesh.
 * After that, a knot drag or an import changes the curve and runs PlaceMountParts, UpdatePlate and
 * UpdateGeometry in that order. The order matters because UpdatePlate sets the segment count from
 * which UpdateGeometry lays its shapes. The curve lives in the sheet's own frame, so moving or
 * turning the whole sheet needs no rebuild.
 */
#include "game/parts/zbwiisheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/app/model.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/shape.h"
#include "engine/math/lineseg.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/ray.h"
#include "engine/physics/geometry.h"
#include "engine/system/textdevice.h"
#include "game/parts/zbwiipartbehaviours.h"

FIMPLEMENT_CLASS(ZBWiiSheet, ZBWiiPart)

namespace zbwiisheet {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kObjectFlags = 4;
// Mesh flags of the plate: drawn directly as it changes, bounds stale.
constexpr uint32_t kPlateFlags = FMesh::FLAG_CHANGING;
constexpr uint32_t kBoundsStale = FMesh::FLAG_BOX_STALE | FMesh::FLAG_SPHERE_STALE;
constexpr float kTwoPi = 6.2831854f;
constexpr float kHalfPi = 1.5707964f;
// Knot x positions of the straight sheet: 1.25 apart and centred on the origin, so the curve
// starts out 5 units long.
constexpr float kStraight[ZBWiiSheet::KNOT_COUNT] = {-2.5f, -1.25f, 0.0f, 1.25f, 2.5f};
const char* const kMountNames[ZBWiiSheet::KNOT_COUNT] = {"SheetMount1", "SheetMount2", "SheetMount3", "SheetMount4",
                                                        "SheetMount5"};
// FindTag searches these names while GetTagName prints its own from the index, so the two must
// stay in step: index 0 is "Sheet1" in both.
const char* const kTagNames[ZBWiiSheet::KNOT_COUNT] = {"Sheet1", "Sheet2", "Sheet3", "Sheet4", "Sheet5"};

bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

FMatrix4 Translation(const FVector3& at) {
    FMatrix4 m;
    FtMatrixTranslation(&m, at.x, at.y, at.z);
    return m;
}

// The curve's frame at a point: x along the curve, y across it in the
// plane, z into the depth. A point without a direction keeps the previous
// frame of the same pass.
struct Frame {
    FVector3 X{1.0f, 0.0f, 0.0f};
    FVector3 Y{0.0f, 1.0f, 0.0f};
    FVector3 P{0.0f, 0.0f, 0.0f};

    // Moves the frame to parameter t. P is moved before the tangent is judged, so a point without
    // a direction still gets its own position and only X and Y are carried over from the point
    // before.
    void At(FSpline& curve, float t) {
        P = curve.Interpolate(t);
        const FVector3 tangent = curve.Tangent(t);
        const float length = tangent.Magnitude();
        // Written as a negated test so that a NaN length is turned away together with zero; either
        // would spoil both axes in the division below.
        if (!(length > 0.0f) || !std::isfinite(length)) return;
        X = tangent * (1.0f / length);
        // The cross product with the depth axis gives the left-hand side of the direction of
        // travel: a tangent of (1, 0, 0) gives Y = (0, 1, 0), and (0, 1, 0) gives Y = (-1, 0, 0).
        const FVector3 across = FVector3(0.0f, 0.0f, 1.0f) ^ X;
        const float acrossLength = across.Magnitude();
        // A tangent into the depth has no direction within the plane.
        if (acrossLength > 0.0f) Y = across * (1.0f / acrossLength);
    }
    // Depth is added straight along z and not along a third curve axis, so the plate's thickness
    // stays square to the plane however the curve bends.
    FVector3 Map(const FVector3& p) const { return P + X * p.x + Y * p.y + FVector3(0.0f, 0.0f, p.z); }
};

float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

// The profile's extent across the curve.
void ProfileExtent(const FShape* profile, float* low, float* high) {
    *low = 0.0f, *high = 0.0f;
    // Without a profile both extents stay 0, which later gives pieces of no width and not an
    // error.
    const int n = profile ? profile->GetVertexCount() : 0;
    for (int i = 0; i < n; i++) {
        const float y = profile->GetVertex(i)->y;
        if (i == 0 || y < *low) *low = y;
        if (i == 0 || y > *high) *high = y;
    }
}

// The outline's edge list size: 2 (n - 1) entries, or 0 for an outline
// that encloses nothing (fewer than three points or no length round it).
int EdgeEntries(const FShape* profile) {
    // Sums the outline from vertex 0 to vertex n - 2, the same vertices UpdatePlate uses. A result
    // above 0 also promises UpdatePlate that its division by the total length is sound.
    const int n = profile ? profile->GetVertexCount() : 0;
    if (n < 3) return 0;
    float total = 0.0f;
    for (int i = 1; i <= n - 2; i++) total += (*profile->GetVertex(i) - *profile->GetVertex(i - 1)).Magnitude();
    if (!(total > 0.0f) || !std::isfinite(total)) return 0;
    return 2 * (n - 1);
}

// The corners of the piece from the frame at its start to t1: bottom and
// top at each end. The frame then stands at t1, the start of the next piece
// (next is the caller's scratch frame).
void PieceCorners(FSpline& curve, float t1, float low, float high, FVector3 corners[4], FVector3* p0, FVector3* p1,
                  Frame& frame, Frame& next) {
    *p0 = frame.P;
    // The corners run round the piece (start low, start high, end high, end low), so they can be
    // used as a polygon in this order without its sides crossing.
    corners[0] = frame.Map(FVector3(0.0f, low, 0.0f));
    corners[1] = frame.Map(FVector3(0.0f, high, 0.0f));
    // The copy hands the current axes on, so an end point without a direction is oriented like the
    // start of its piece.
    next = frame;
    next.At(curve, Clamp01(t1));
    *p1 = next.P;
    corners[2] = next.Map(FVector3(0.0f, high, 0.0f));
    corners[3] = next.Map(FVector3(0.0f, low, 0.0f));
    frame = next;
}

// The shape at index when the geometry's list already holds the layout
// being written (reuse), else a new one appended to the list. Its values are
// all written by the caller either way.
template <typename T>
T* ShapeAt(FGeometry* geometry, int index, bool reuse) {
    // The cast rests on HoldsLayout having found this very type at this index; reuse must not be
    // true on any other ground.
    if (reuse) return static_cast<T*>(geometry->GetShape(index));
    auto* shape = new T();
    geometry->AddShape(shape);
    // Gives up the creator's reference, so the geometry's list is the one holder left. HoldsLayout
    // looks for that count of 1 on the next rebuild.
    shape->Release();
    return shape;
}

// Whether the geometry holds exactly the shapes of the types given, in that
// order (runs of count), each held by this geometry alone: a drag that keeps
// the segment count rewrites them in place.
bool HoldsLayout(const FGeometry* geometry, const std::pair<uint8_t, int>* runs, int runCount) {
    // Walks the runs with one running index. A shape that something else also holds makes the
    // answer false, so the list is rebuilt and the other holder doesn't see its shape change under
    // it.
    int index = 0;
    for (int r = 0; r < runCount; r++) {
        for (int i = 0; i < runs[r].second; i++, index++) {
            if (index >= geometry->GetShapeCount()) return false;
            FGeometry::Shape* shape = geometry->GetShape(index);
            if (!shape || shape->Type != runs[r].first || shape->GetRefCount() != 1) return false;
        }
    }
    // A list longer than the layout is refused too; otherwise shapes left from a longer curve
    // would stay behind the rewritten ones.
    return index == geometry->GetShapeCount();
}
}  // namespace zbwiisheet

ZBWiiSheet::ZBWiiSheet()
    : m_pProfile(nullptr),
      m_Curve(CURVE_RESOLUTION),
      m_aMountParts{-1, -1, -1, -1, -1},
      m_aCapParts{-1, -1},
      m_PlatePart(-1),
      m_PlateSegmentCount(0),
      m_HitSlot(-1),
      m_Color(DEFAULT_COLOR) {
    using namespace zbwiisheet;
    // Done first so that the five knots exist from the start: the tag, highlight and placing code
    // reads them by index without asking whether they are there.
    MakeStraightCurve();
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_STATIC);
    for (int k = 0; k < KNOT_COUNT; k++) AddConnectSlot(SLOT_PLUG, k, FName("Sheet"), -1);
    FClass* shader = FShader::StaticGetClass();
    const JobEntry entries[] = {
        {"Sheet", "SheetModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "SheetDesc", &m_pDescription, nullptr},
        {"Sheet", "SheetShape", reinterpret_cast<FObject**>(&m_pProfile), FShape::StaticGetClass()},
        {"Sheet", "Sheet1Shader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"Sheet", "Sheet2Shader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"Sheet", "Sheet3Shader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"Sheet", "Sheet4Shader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"Sheet", "Sheet5Shader", reinterpret_cast<FObject**>(&m_apColorShaders[4]), shader},
    };
    // The entries hand over the addresses of members, so the results land in the sheet itself, and
    // EventJobDone goes on from there.
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    m_Highlight.Scale = FVector3(0.6f, 0.6f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
}

ZBWiiSheet::~ZBWiiSheet() { FtSafeRelease(m_pProfile); }

// Also the fallback when an imported curve can't be used, so it clears the old knots and replaces
// the flags outright instead of adding to them.
void ZBWiiSheet::MakeStraightCurve() {
    m_Curve.knots.Empty(-1);
    m_Curve.flags = FSpline::FLAG_STALE;
    FSpline::Knot knot;
    // Zeroed so that the tangents and the extra word, which are not set here, hold defined values
    // when the knot is copied into the curve.
    std::memset(&knot, 0, sizeof knot);
    knot.kind = uint32_t(KNOT_KIND);
    for (float x : zbwiisheet::kStraight) {
        knot.position = FVector3(x, 0.0f, 0.0f);
        m_Curve.AddKnot(knot, -1);
    }
    // Tangents come before the length, because they shape the curve that is then measured.
    m_Curve.ComputeTangentsCatmullRom();
    m_Curve.ComputeLength();
}

// Gives null for a missing instance and for one of another kind, so callers can reach the geometry
// with a single null check.
FSimpleModelInstance* ZBWiiSheet::SimpleInstance() const {
    return m_pModelInstance && m_pModelInstance->IsKindOf(FSimpleModelInstance::StaticGetClass())
               ? static_cast<FSimpleModelInstance*>(m_pModelInstance)
               : nullptr;
}

FMesh* ZBWiiSheet::GetPlateMesh() const {
    // Part index -1 means the model has no plate; that and a sheet not yet built both end in null.
    FModelInstance::Part* part = m_pModelInstance && m_PlatePart >= 0 ? m_pModelInstance->GetPart(0, m_PlatePart) : nullptr;
    return part ? part->GetMesh() : nullptr;
}

FGeometry* ZBWiiSheet::GetSheetGeometry() const {
    FSimpleModelInstance* instance = SimpleInstance();
    return instance ? instance->GetGeometry() : nullptr;
}

// ---- the curve's builds --------------------------------------------------------------

void ZBWiiSheet::PlaceMountParts() {
    using namespace zbwiisheet;
    if (!m_pModelInstance) return;
    // Parts the model lacks have index -1 and are passed over. The parts are only shifted to their
    // point and are not turned to follow the curve.
    auto place = [this](int32_t index, const FVector3& at) {
        FModelInstance::Part* part = index >= 0 ? m_pModelInstance->GetPart(0, index) : nullptr;
        if (part) static_cast<FSimpleModelInstance::SimplePart*>(part)->SetTransform(Translation(at));
    };
    for (int k = 0; k < KNOT_COUNT; k++) place(m_aMountParts[k], m_Curve.GetKnot(k)->position);
    // The caps are crossed over: the first cap goes to the last knot and the second to the first
    // knot.
    place(m_aCapParts[0], m_Curve.GetKnot(KNOT_COUNT - 1)->position);
    place(m_aCapParts[1], m_Curve.GetKnot(0)->position);
}

// Rewrites the plate as rings of outline vertices along the curve, joined by triangles. Buffers
// are resized only when the segment count or a mesh count differs, so a drag that keeps the count
// overwrites the vertices in place.
void ZBWiiSheet::UpdatePlate() {
    using namespace zbwiisheet;
    FMesh* mesh = SimpleInstance() ? GetPlateMesh() : nullptr;
    if (!mesh) return;
    // The outline's vertex for each edge entry, and how far round it lies.
    const int m = EdgeEntries(m_pProfile);
    const int n = m > 0 ? m_pProfile->GetVertexCount() : 0;
    std::vector<float> lengths(size_t(n > 0 ? n : 0), 0.0f);
    float total = 0.0f;
    for (int i = 0; i < n; i++) {
        if (i >= 1 && i <= n - 2) total += (*m_pProfile->GetVertex(i) - *m_pProfile->GetVertex(i - 1)).Magnitude();
        lengths[i] = total;
    }
    // Maps an edge entry to its outline vertex, two entries to an edge. With n = 5 there are 8
    // entries, giving vertices 0 1, 1 2, 2 3, 3 0: the last edge closes on vertex 0 and vertex 4
    // is not used. Corners are thus doubled, and neighbouring sides share no mesh vertex, so each
    // side can have its own normal.
    auto vertexOf = [n](int e) { return ((e + 1) / 2) % (n - 1); };
    // Knots may just have moved, so the tangents are refreshed before the length is asked for.
    m_Curve.ComputeTangentsCatmullRom();
    const float length = m_Curve.GetLength();
    // No outline, or a curve shorter than one segment: an empty plate.
    const int32_t r = m > 0 && std::isfinite(length) ? int32_t(SEGMENTS_PER_UNIT * length) : 0;
    // There is one ring more than there are segments. With m = 8 and r = 10 that makes 88 vertices
    // and 80 triangles, since each segment has m / 2 = 4 quads of two triangles.
    const uint32_t vertices = r > 0 ? uint32_t(m * (r + 1)) : 0;
    const uint32_t faces = r > 0 ? uint32_t(m * r) : 0;
    if (r != m_PlateSegmentCount || mesh->GetVertexCount() != vertices || mesh->GetFaceCount() != faces) {
        // If either buffer can't be sized, the plate is emptied and the count set to 0, so
        // UpdateGeometry lays no plate shapes for a plate that isn't there.
        if (!mesh->SetVertexCount(vertices) || !mesh->SetFaceCount(faces)) {
            mesh->SetVertexCount(0);
            mesh->SetFaceCount(0);
            m_PlateSegmentCount = 0;
            return;
        }
        m_PlateSegmentCount = r;
        mesh->RaiseMeshFlags(kPlateFlags);
        const struct {
            uint32_t usage;
            uint32_t kind;
        } channels[] = {{FMesh::UsageNormal, FMesh::KIND_FLOAT3}, {FMesh::UsageTexCoord, FMesh::KIND_FLOAT2}};
        // A channel left from an earlier build is resized; a missing one is created on the mesh's
        // own face indices, so normals and texture coordinates are looked up by the same index as
        // positions.
        for (const auto& c : channels) {
            const int found = mesh->FindChannel(c.usage, 0, -1);
            if (found >= 0) {
                mesh->GetChannel(found)->pAttribute->SetAttributeCount(vertices);
                continue;
            }
            auto* attribute = new FMesh::Attribute(c.usage, c.kind, 0);
            if (attribute->SetAttributeCount(vertices) && mesh->GetFaceIndices()) {
                mesh->AddChannel(attribute, mesh->GetFaceIndices(), -1, 0);
            }
            // Drops the creator's reference whether or not the channel was added; if it was not,
            // the attribute goes away here.
            attribute->Release();
        }
    }
    if (r == 0) {
        mesh->RaiseMeshFlags(kBoundsStale);
        return;
    }
    const int coordinates = mesh->FindChannel(FMesh::UsageTexCoord, 0, -1);
    FMesh::Attribute* uv = coordinates >= 0 ? mesh->GetChannel(coordinates)->pAttribute : nullptr;
    // The channel may be missing or too small if its sizing failed above. The pointer is then null
    // and the plate is built without texture coordinates.
    float* uvs = uv && uv->GetCount() >= vertices ? static_cast<float*>(uv->GetAttributePtr()) : nullptr;
    Frame frame;
    // Vertices go ring by ring: with m = 8, k = 19 is ring 2, entry 3. The ring's frame is taken
    // once, at entry 0, and walking the rings in order lets a point without a direction inherit
    // from the ring before.
    for (uint32_t k = 0; k < vertices; k++) {
        const int ring = int(k) / m, e = int(k) % m;
        const float t = Clamp01(float(ring) / float(r));
        if (e == 0) frame.At(m_Curve, t);
        const int j = vertexOf(e);
        *mesh->GetVertexPtr(int(k)) = frame.Map(*m_pProfile->GetVertex(j));
        if (uvs) {
            // The first coordinate is distance along the curve and not a share of it, so a longer
            // sheet repeats its texture instead of stretching it. The second is the share of the
            // way round the outline.
            uvs[2 * k] = t * length;
            uvs[2 * k + 1] = lengths[j] / total;
        }
    }
    uint32_t* indices = mesh->GetFaceIndices() ? mesh->GetFaceIndices()->GetIndexPtr() : nullptr;
    if (indices) {
        uint32_t f = 0;
        for (int i = 0; i < r; i++) {
            const uint32_t base = uint32_t(i * m);
            for (uint32_t e = 0; e < uint32_t(m / 2); e++) {
                // Two triangles for the strip between one outline edge on this ring and the same
                // edge on the next. With m = 8, base 0 and e = 0 they are 0 1 8 and 1 9 8.
                // Swapping the order would turn the faces round.
                const uint32_t triangles[6] = {base + 2 * e,     base + 2 * e + 1,     base + m + 2 * e,
                                               base + 2 * e + 1, base + m + 2 * e + 1, base + m + 2 * e};
                for (uint32_t index : triangles) indices[f++] = index;
            }
        }
    }
    mesh->ComputeNormals(0);
    mesh->RaiseMeshFlags(kBoundsStale);
}

// Lays four groups of shapes in a fixed order: a quad per plate segment, a box per four segments,
// then a pin and a probe for each knot. The layout table and the four loops must agree on order
// and counts, as reuse depends on it.
void ZBWiiSheet::UpdateGeometry() {
    using namespace zbwiisheet;
    FSimpleModelInstance* instance = SimpleInstance();
    if (!instance) return;
    // The model's own geometry is shared by every sheet: each builds its own.
    const FModel* model = instance->GetModel();
    const FGeometry* shared =
        model && model->IsKindOf(FSimpleModel::StaticGetClass()) ? static_cast<const FSimpleModel*>(model)->GetGeometry() : nullptr;
    FGeometry* geometry = instance->GetGeometry();
    if (!geometry || geometry == shared) {
        geometry = static_cast<FGeometry*>(
            FObject::StaticConstructObject(FGeometry::StaticGetClass(), this, FName::NONE, FName::NONE, kObjectFlags));
        if (!geometry) return;
        instance->SetGeometry(geometry);
        // The instance keeps its own hold on the geometry, so the creator's reference is given up.
        geometry->Release();
    }
    float low = 0.0f, high = 0.0f;
    ProfileExtent(m_pProfile, &low, &high);
    m_Curve.ComputeTangentsCatmullRom();
    // Needs UpdatePlate to have run first. The boxes are coarser and rounded down: n = 10 gives 2
    // boxes, which still span the whole curve because they divide it by q; fewer than 4 segments
    // give none.
    const int n = m_PlateSegmentCount, q = n / 4;
    const std::pair<uint8_t, int> layout[] = {{FGeometry::TYPE_POLYGON, n},
                                              {FGeometry::TYPE_BOX, q},
                                              {FGeometry::TYPE_CAPSULE, KNOT_COUNT},
                                              {FGeometry::TYPE_CIRCLE, KNOT_COUNT}};
    // Decided once, before any shape is written, and then applied to all four loops.
    const bool reuse = HoldsLayout(geometry, layout, int(sizeof layout / sizeof layout[0]));
    if (!reuse) {
        while (geometry->GetShapeCount() > 0) geometry->RemoveShape(geometry->GetShapeCount() - 1);
    }
    int index = 0;
    // Neighbouring pieces share their ends: each end's frame is taken once.
    Frame frame, next;
    FVector3 c[4], p0, p1;
    frame.At(m_Curve, 0.0f);
    for (int i = 0; i < n; i++) {
        PieceCorners(m_Curve, float(i + 1) / float(n), low, high, c, &p0, &p1, frame, next);
        auto* quad = ShapeAt<FGeometry::PolygonShape>(geometry, index++, reuse);
        quad->Flags = 0;
        quad->VertexCount = 4;
        for (int v = 0; v < 4; v++) quad->Vertices[v] = FVector2(c[v].x, c[v].y);
    }
    // The first loop left the frame at the curve's end. Without the reset, a start that has no
    // direction would take over the axes of the far end.
    frame = Frame();
    frame.At(m_Curve, 0.0f);
    for (int i = 0; i < q; i++) {
        PieceCorners(m_Curve, float(i + 1) / float(q), low, high, c, &p0, &p1, frame, next);
        auto* box = ShapeAt<FGeometry::BoxShape>(geometry, index++, reuse);
        box->Flags = FGeometry::SHAPE_OVERLAP;
        box->Position = FVector3(0.25f * (c[0].x + c[1].x + c[2].x + c[3].x), 0.25f * (c[0].y + c[1].y + c[2].y + c[3].y),
                                 0.0f);
        const FVector3 a = (c[0] + c[1]) * 0.5f, b = (c[2] + c[3]) * 0.5f;
        const float dx = b.x - a.x, dy = b.y - a.y, d = std::sqrt(dx * dx + dy * dy);
        const float cosine = d > 0.0f ? std::clamp(dy / d, -1.0f, 1.0f) : 0.0f;
        // The roll that turns the box's y axis, its long side, along the piece. acos alone can't
        // tell left from right, so a piece running right takes the rest of the full turn: from (0,
        // 0) to (1, 0) the cosine is 0 and the angle 3/2 pi, which turns y onto +x. The clamp
        // above keeps rounding from pushing acos out of its range.
        const float angle = a.x >= b.x ? std::acos(cosine) : kTwoPi - std::acos(cosine);
        FtQuaternionRotationYawPitchRoll(&box->Rotation, 0.0f, 0.0f, angle);
        // Half the profile's width across, half the straight distance between the piece's ends
        // along. The box follows the chord, so it cuts across a bend.
        box->HalfSize = FVector3(0.5f * (high - low), 0.5f * (p1 - p0).Magnitude(), 0.5f);
    }
    for (int k = 0; k < KNOT_COUNT; k++) {
        const FVector3& knot = m_Curve.GetKnot(k)->position;
        auto* pin = ShapeAt<FGeometry::CapsuleShape>(geometry, index++, reuse);
        pin->Flags = FGeometry::SHAPE_OVERLAP;
        pin->Position = FVector3(knot.x, knot.y, PIN_DEPTH);
        // A quarter turn about x, which swings the capsule's y axis into the depth so that it
        // stands square to the sheet's plane.
        FtQuaternionRotationYawPitchRoll(&pin->Rotation, 0.0f, kHalfPi, 0.0f);
        pin->Height = PIN_HEIGHT;
        pin->Radius = PIN_RADIUS;
    }
    for (int k = 0; k < KNOT_COUNT; k++) {
        const FVector3& knot = m_Curve.GetKnot(k)->position;
        auto* probe = ShapeAt<FGeometry::CircleShape>(geometry, index++, reuse);
        probe->Flags = FGeometry::SHAPE_NOT_PHYSICS;
        // The drop is taken in the sheet's own frame, so on a turned sheet the probe lies to the
        // side of the knot and not straight below it.
        probe->Position = FVector2(knot.x, knot.y - PROBE_DROP);
        probe->Radius = PROBE_RADIUS;
    }
}

// ---- editing ---------------------------------------------------------------------------

void ZBWiiSheet::HitSlot(int slot) { m_HitSlot = slot >= 0 && slot < KNOT_COUNT ? slot : -1; }

int ZBWiiSheet::GetHitSlot() const { return m_HitSlot; }

// Moves the whole sheet, or with a knot chosen bends the curve by setting that knot to the given
// world position. A position that isn't finite is ignored.
void ZBWiiSheet::MoveTo(const FVector2& position) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
    if (m_HitSlot < 0) {
        ZBWiiPart::MoveTo(position);
    } else {
        const FVector3& at = GetPosition();
        // The sheet's position is subtracted here, so the inverse below only has to undo its
        // turning. For an unscaled sheet at (10, 5) turned by 90 degrees, a drag to (10, 7) gives
        // an offset of (0, 2) and a knot at (2, 0). The depth term aims at world depth 0.
        const FVector3 offset(position.x - at.x, position.y - at.y, 0.0f - at.z);
        FMatrix4 inverse;
        const FMatrix4& world = GetTransform();
        FtMatrixInverse(&inverse, &world);
        FVector3 local;
        FtVec3TransformNormal(&local, &offset, &inverse);
        // Catches a transform that could not be inverted into usable numbers before it reaches the
        // curve.
        if (zbwiisheet::Finite(local)) {
            FSpline::Knot* knot = m_Curve.GetKnot(m_HitSlot);
            const FVector3 old = knot->position;
            knot->position = local;
            m_Curve.flags |= FSpline::FLAG_STALE;
            m_Curve.ComputeTangentsCatmullRom();
            m_Curve.ComputeLength();
            const float length = m_Curve.length;
            // Refuses a drag that makes the curve too long; the negated form refuses a NaN length
            // as well. The curve has to be changed before it can be measured, hence the saved
            // position.
            if (!(length <= MAX_LENGTH)) {
                knot->position = old;
                // The stored length belongs to the refused shape, so it is marked out of date and
                // measured again on the next use. The updates below refresh the tangents.
                m_Curve.flags |= FSpline::FLAG_STALE;
            }
            PlaceMountParts();
            UpdatePlate();
            UpdateGeometry();
        }
    }
    // The highlight sits on the middle knot, which may be the one that has just moved.
    if (IsVisible()) m_Highlight.Offset = m_Curve.GetKnot(2)->position;
}

void ZBWiiSheet::RotateTo(float angle) {
    // Turning is ignored while a knot is being dragged, since there is then only a point to move.
    if (m_HitSlot < 0) ZBWiiPart::RotateTo(angle);
}

// Adds a test of the sheet against itself, made only when the base test found nothing and the mask
// is 4. The curve is cut into q straight pieces, and two pieces that aren't neighbours and meet
// count as one overlap.
int ZBWiiSheet::OverlapTest(ZBWiiEntity* ignore, int mask, int collectAll, int* count) {
    const int result = ZBWiiPart::OverlapTest(ignore, mask, collectAll, count);
    if (result != 0 || mask != 4) return result;
    const int q = m_PlateSegmentCount / 4;
    // Neighbours are left out below, so it takes at least three pieces for a pair to remain.
    if (q < 3) return 0;
    // The result is dropped: the call is there to have an out-of-date length measured before the
    // curve is sampled.
    m_Curve.GetLength();
    std::vector<FVector3> points(size_t(q + 1));
    for (int i = 0; i <= q; i++) points[i] = m_Curve.Interpolate(float(i) / float(q));
    for (int i = 0; i < q; i++) {
        const FLineSeg piece(points[i], points[i + 1] - points[i]);
        for (int j = 0; j < q; j++) {
            // Neighbouring pieces share an end point and would otherwise be reported as crossing
            // on any sheet.
            if (std::abs(i - j) <= 1) continue;
            const FVector3 along = points[j + 1] - points[j];
            const float reach = along.Magnitude();
            // A piece of no length has no direction, and the division below would fail on it.
            if (!(reach > 0.0f)) continue;
            const FRay ray(points[j], along * (1.0f / reach));
            float w = 0.0f;
            // The ray has no end, so a hit counts only within the piece's own length plus a small
            // slack; w is a distance because the ray's direction has length 1.
            if (piece.Intersect(ray, &w, CROSSING_TOLERANCE, CROSSING_TOLERANCE) && w - CROSSING_REACH < reach) {
                if (count) *count = 1;
                return 1;
            }
        }
    }
    return 0;
}

// ---- tags, slots and settings ----------------------------------------------------------

int ZBWiiSheet::GetTagCount() const { return KNOT_COUNT; }

FName ZBWiiSheet::GetTagName(int index) const {
    char name[24];
    // Counts from 1, and the buffer has room for any int. The index isn't checked, so one outside
    // 0 to 4 gives a name that FindTag doesn't know.
    std::snprintf(name, sizeof name, "Sheet%i", index + 1);
    return FName(name);
}

int ZBWiiSheet::FindTag(const FName& name) {
    for (int k = 0; k < KNOT_COUNT; k++) {
        if (name == FName(zbwiisheet::kTagNames[k])) return k;
    }
    return -1;
}

int ZBWiiSheet::GetTag(const FName& name, FMatrix4* out) {
    const int k = FindTag(name);
    if (k < 0) return 0;
    // A null out is allowed and merely asks whether the tag exists.
    if (out) *out = GetTagTransform(k);
    return 1;
}

// The transform is in the sheet's own frame and holds a shift only. An index out of range gives
// the identity, which looks the same as a knot at the origin.
FMatrix4 ZBWiiSheet::GetTagTransform(int index) {
    if (index < 0 || index >= KNOT_COUNT) return FMatrix4::IDENTITY;
    return zbwiisheet::Translation(m_Curve.GetKnot(index)->position);
}

// The arguments are not used and no partner is stored here; the call only has the loose state
// checked again.
int ZBWiiSheet::Connect(int, int, ZBWiiPart*, uint32_t) {
    CheckLoose();
    return 0;
}

int ZBWiiSheet::Disconnect(int) { return 0; }

void ZBWiiSheet::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Color")) {
        // The last argument is the number of parts to colour: 1 once the plate exists, 0 before,
        // when just the number is kept.
        m_Color = CustomizeColor(value.Value, &m_PlatePart, m_pModelInstance && m_PlatePart >= 0 ? 1 : 0);
    }
}

int32_t ZBWiiSheet::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_Color;
    return 0;
}

// ---- the record ------------------------------------------------------------------------

int ZBWiiSheet::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    const uint8_t color = uint8_t(m_Color & 0xFF);
    archive->Write(&color, sizeof color);
    // Whether the lengths are out of date is the curve's own bookkeeping, not
    // part of the sheet: the record holds the flags without it, so a record
    // reads back to the same bytes however recently the curve was measured.
    const uint32_t flags = m_Curve.flags & ~uint32_t(FSpline::FLAG_STALE);
    archive->WriteByteOrder(&flags, sizeof flags);
    const uint32_t knots = uint32_t(m_Curve.GetKnotCount());
    archive->WriteByteOrder(&knots, sizeof knots);
    for (int k = 0; k < m_Curve.GetKnotCount(); k++) {
        const FSpline::Knot* knot = m_Curve.GetKnot(k);
        const uint32_t words[2] = {knot->kind, knot->extra};
        const FVector3* vectors[3] = {&knot->position, &knot->inTangent, &knot->outTangent};
        for (uint32_t word : words) archive->WriteByteOrder(&word, sizeof word);
        for (const FVector3* v : vectors) {
            for (float value : {v->x, v->y, v->z}) archive->WriteByteOrder(&value, sizeof value);
        }
    }
    const uint16_t step = uint16_t(GetRotationStep());
    archive->WriteByteOrder(&step, sizeof step);
    // Single writes aren't checked, because the archive remembers a failure and is asked once at
    // the end.
    return archive->IsFailed() ? 0 : 1;
}

// Tells two kinds of bad record apart: one that can't be read to its end returns 0, while one that
// reads through but holds an unusable curve returns 1 with the sheet laid straight.
int ZBWiiSheet::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    uint8_t color = 0;
    uint32_t flags = 0, count = 0;
    if (archive->IsFailed() || archive->Read(&color, sizeof color) != sizeof color ||
        archive->ReadByteOrder(&flags, sizeof flags) != sizeof flags ||
        archive->ReadByteOrder(&count, sizeof count) != sizeof count) {
        if (!archive->IsFailed()) archive->Fail(L"the sheet's record is cut short");
        return 0;
    }
    // Knots are read before anything of the sheet changes: a record cut
    // short leaves the sheet as it stood.
    if (!archive->CheckCount(int32_t(count), KNOT_RECORD_SIZE, L"sheet knots")) return 0;
    FSpline read(CURVE_RESOLUTION);
    bool finite = true;
    for (uint32_t k = 0; k < count; k++) {
        FSpline::Knot knot;
        std::memset(&knot, 0, sizeof knot);
        uint32_t words[2] = {};
        float values[9] = {};
        for (uint32_t& word : words) archive->ReadByteOrder(&word, sizeof word);
        for (float& value : values) archive->ReadByteOrder(&value, sizeof value);
        // One check covers the eleven reads above; the zeroed arrays keep the values defined until
        // then.
        if (archive->IsFailed()) return 0;
        // Knots beyond the fifth are tested as well, though such a record is turned down by its
        // count anyway.
        for (float value : values) finite = finite && std::isfinite(value);
        // Only the five a sheet has are kept; the others are read past.
        if (k >= uint32_t(KNOT_COUNT)) continue;
        knot.kind = words[0];
        knot.extra = words[1];
        knot.position = FVector3(values[0], values[1], values[2]);
        knot.inTangent = FVector3(values[3], values[4], values[5]);
        knot.outTangent = FVector3(values[6], values[7], values[8]);
        read.AddKnot(knot, -1);
    }
    uint16_t step = 0;
    // Read even when the curve has already proved unusable, so that the archive stands at the end
    // of this record for whatever follows.
    if (archive->ReadByteOrder(&step, sizeof step) != sizeof step) {
        if (!archive->IsFailed()) archive->Fail(L"the sheet's record is cut short");
        return 0;
    }
    bool usable = finite && count == uint32_t(KNOT_COUNT);
    if (usable) {
        read.flags = flags | FSpline::FLAG_STALE;
        // The stored tangents are replaced by ones worked out from the positions, so the length is
        // judged on the shape the sheet will really have.
        read.ComputeTangentsCatmullRom();
        read.ComputeLength();
        // A NaN length fails this comparison and makes the curve unusable.
        usable = read.length <= MAX_LENGTH;
    }
    if (usable) {
        // The lengths are measured again on use, whether or not the stored
        // flags say so (records written before carry the out-of-date bit).
        read.flags = flags | FSpline::FLAG_STALE;
        m_Curve = read;
    } else {
        FtLogf(FTextDevice::FORMAT_WARNING,
               L"Sheet \"%hs\": a stored curve of %u knots that is not five finite knots within %g long; the sheet "
               L"is laid straight.\n",
               static_cast<const char*>(GetName()), count, double(MAX_LENGTH));
        MakeStraightCurve();
    }
    m_Color = ZBWiiPartBehaviours::ReduceColor(color);
    RotateToGrid(step);
    if (m_pModelInstance && m_PlatePart >= 0) UpdateColorShader(m_Color, m_PlatePart);
    // Before the sheet is built these three find no instance and do nothing; EventJobDone later
    // builds from the curve stored here. Import may therefore come before or after the resources.
    PlaceMountParts();
    UpdatePlate();
    UpdateGeometry();
    return 1;
}

// ---- build -----------------------------------------------------------------------------

void ZBWiiSheet::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiisheet;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The sheet completes once.
    if (!Model || m_pModelInstance) return;
    // Construction hands over a reference, which is released once SetModelInstance has taken the
    // instance.
    auto* instance = static_cast<FSimpleModelInstance*>(
        FObject::StaticConstructObject(FSimpleModelInstance::StaticGetClass(), this, FName::NONE, FName::NONE, kObjectFlags));
    if (!instance) return;
    instance->Init(Model);
    for (int k = 0; k < KNOT_COUNT; k++) m_aMountParts[k] = Model->FindPart(0, FName(kMountNames[k]));
    m_aCapParts[0] = Model->FindPart(0, FName("SheetCap1"));
    m_aCapParts[1] = Model->FindPart(0, FName("SheetCap2"));
    m_PlatePart = Model->FindPart(0, FName("Sheet"));
    FModelInstance::Part* plate = m_PlatePart >= 0 ? instance->GetPart(0, m_PlatePart) : nullptr;
    if (plate) {
        auto* mesh = static_cast<FMesh*>(
            FObject::StaticConstructObject(FMesh::StaticGetClass(), this, FName::NONE, FName::NONE, kObjectFlags));
        if (mesh) {
            // The sheet gets a mesh of its own because UpdatePlate rewrites the vertices; in the
            // model's mesh a bend would show on other sheets too.
            plate->SetMesh(mesh);
            mesh->Release();
        }
        // The plate's vertices are written in the sheet's frame already, so any placing of the
        // part itself would shift them twice.
        static_cast<FSimpleModelInstance::SimplePart*>(plate)->SetTransform(FMatrix4::IDENTITY);
    } else {
        m_PlatePart = -1;
    }
    // Must come before the three updates, which reach the parts, mesh and geometry through the
    // stored instance.
    SetModelInstance(instance);
    instance->Release();
    // The new mesh is empty, and a count of 0 makes UpdatePlate size it and add its channels as
    // soon as the curve yields a segment.
    m_PlateSegmentCount = 0;
    PlaceMountParts();
    UpdatePlate();
    UpdateGeometry();
}
