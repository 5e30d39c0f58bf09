/*
 * Holds, for one part, the counted shapes it offers to a system and those it receives through, and
 * turns geometric shapes into debug line segments. The value takes a reference on a shape as it
 * enters a list and gives it back when that list is cleared; a shape does the same with its data
 * record. The line builders append to the caller's array in pairs of points, so two consecutive
 * entries make one segment.
 */
#include "game/systems/zbwiisystemvalue.h"

#include <algorithm>
#include <cmath>

#include "engine/core/archive.h"
#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiSystemValue, FObject)

namespace zbwiisystemvalue {
constexpr float kTwoPi = 6.28318530717958647692f;
// Half-size of a point shape's cross, in world units.
constexpr float kCross = 0.1f;

// An angle brought into [0, 2 pi) before its sine and cosine are taken.
float Reduce(float angle) {
    // fmod keeps the sign of its first argument, so a negative angle comes out between minus one
    // turn and 0 and needs one turn added: -1.0 becomes about 5.283.
    float reduced = std::fmod(angle, kTwoPi);
    if (reduced < 0.0f) reduced += kTwoPi;
    return reduced;
}
FVector3 Place(const FVector3& local, const FMatrix4& transform) {
    FVector3 world;
    FtVec3TransformCoord(&world, &local, &transform);
    return world;
}
void Push(FTArray<FVector3>& lines, const FVector3& from, const FVector3& to) {
    lines.PushBack(from);
    lines.PushBack(to);
}
}  // namespace zbwiisystemvalue

// ---- shapes --------------------------------------------------------------------------

ZBWiiSystemValue::Shape::Shape(uint8_t kind)
    : m_Kind(kind), m_Transform(FMatrix4::IDENTITY), m_Flags(SHAPE_ACTIVE), m_pData(nullptr) {}

ZBWiiSystemValue::Shape::~Shape() { FtSafeRelease(m_pData); }

void ZBWiiSystemValue::Shape::SetShapeData(ShapeData* data) {
    // The new record may be the one already held; releasing first could destroy it before it is
    // stored again.
    if (data) data->AddRef();
    ShapeData* previous = m_pData;
    m_pData = data;
    if (previous) previous->Release();
}

void ZBWiiSystemValue::PointShape::PushLines(FTArray<FVector3>& lines) const {
    using namespace zbwiisystemvalue;
    // Just the centre goes through the transform; the arms are added in world space, so a rotated
    // or scaled point still shows an upright cross of the same size.
    const FVector3 c = Place(FVector3(0, 0, 0), m_Transform);
    Push(lines, c - FVector3(kCross, 0, 0), c + FVector3(kCross, 0, 0));
    Push(lines, c - FVector3(0, kCross, 0), c + FVector3(0, kCross, 0));
}

void ZBWiiSystemValue::CircleShape::PushLines(FTArray<FVector3>& lines, uint32_t segments) const {
    using namespace zbwiisystemvalue;
    // Zero segments would make the step below a division by zero.
    if (!segments) return;
    const FVector3 c = Place(FVector3(0, 0, 0), m_Transform);
    const float step = kTwoPi / float(segments);
    const float r = m_Radius;
    for (uint32_t i = 1; i <= segments; i++) {
        // Sine drives x and cosine drives y, so with 4 segments and radius 2 the points run (0,2),
        // (2,0), (0,-2), (-2,0). The last angle is about a full turn and lands at the top again,
        // which closes the ring. The radius is not scaled by the transform.
        const float a0 = Reduce(float(i - 1) * step);
        const float a1 = Reduce(float(i) * step);
        Push(lines, c + FVector3(r * std::sin(a0), r * std::cos(a0), 0), c + FVector3(r * std::sin(a1), r * std::cos(a1), 0));
    }
}

void ZBWiiSystemValue::ConeShape::PushLines(FTArray<FVector3>& lines, uint32_t segments) const {
    using namespace zbwiisystemvalue;
    if (!segments) return;
    const FVector2& p = m_Cone.GetPosition();
    const FVector2& d = m_Cone.GetDirection();
    const float outer = m_Cone.GetRadius();
    const float inner = m_Cone.GetNearRadius();
    const float aperture = m_Cone.GetApertureAngle();
    // acos accepts -1 to 1 and answers 0 to pi, so the clamp absorbs rounding and a direction
    // pointing down is mirrored: (0,-1) gives pi/2, then 3 pi/2.
    float theta = std::acos(std::clamp(d.x, -1.0f, 1.0f));
    if (d.y < 0.0f) theta = kTwoPi - theta;
    const FVector3 apex(p.x, p.y, 0.0f);
    auto arc = [&](float radius, uint32_t j) {
        const float phi = theta - 0.5f * aperture + float(j) * aperture / float(segments);
        return apex + FVector3(radius * std::cos(phi), radius * std::sin(phi), 0.0f);
    };
    auto push = [&](const FVector3& from, const FVector3& to) {
        Push(lines, Place(from, m_Transform), Place(to, m_Transform));
    };
    push(apex, arc(outer, 0));
    for (uint32_t j = 1; j <= segments; j++) push(arc(outer, j - 1), arc(outer, j));
    push(apex, arc(outer, segments));
    for (uint32_t j = 1; j <= segments; j++) push(arc(inner, j - 1), arc(inner, j));
    push(apex, FVector3(p.x + d.x * outer, p.y + d.y * outer, 0.0f));
}

void ZBWiiSystemValue::RectShape::PushLines(FTArray<FVector3>& lines, uint32_t) const {
    using namespace zbwiisystemvalue;
    const float x = m_Extents.x;
    const float y = m_Extents.y;
    const FVector3 a = Place(FVector3(x, y, 0), m_Transform);
    const FVector3 b = Place(FVector3(-x, y, 0), m_Transform);
    const FVector3 c = Place(FVector3(-x, -y, 0), m_Transform);
    const FVector3 d = Place(FVector3(x, -y, 0), m_Transform);
    Push(lines, a, b);
    Push(lines, b, c);
    Push(lines, c, d);
    Push(lines, d, a);
}

// ---- the value -----------------------------------------------------------------------

ZBWiiSystemValue::ZBWiiSystemValue() : m_SystemName(), m_apSourceShapes(), m_apReceiverShapes() {
    m_apSourceShapes.SetGrow(8);
    m_apReceiverShapes.SetGrow(8);
}

ZBWiiSystemValue::~ZBWiiSystemValue() {
    RemoveAllReceiverShapes();
    RemoveAllSourceShapes();
    m_apReceiverShapes.Empty(0);
    m_apSourceShapes.Empty(0);
}

void ZBWiiSystemValue::Serialize(FArchive& archive) {
    FObject::Serialize(archive);
    // Shapes live only in memory: their counts are written for the record,
    // and reading takes the counts and leaves the lists alone.
    if (archive.IsLoading()) {
        int32_t sources = 0, receivers = 0;
        // Both counts must be read, in the order they were written, or whatever follows in the
        // archive would be read from the wrong place.
        archive >> sources >> receivers;
    } else {
        archive << int32_t(m_apSourceShapes.GetCount()) << int32_t(m_apReceiverShapes.GetCount());
    }
}

void ZBWiiSystemValue::AddSourceShape(Shape* shape) {
    // Null is refused here, which lets the removal loops call Release on each entry without a
    // test.
    if (!shape) return;
    shape->AddRef();
    m_apSourceShapes.PushBack(shape);
}

void ZBWiiSystemValue::AddReceiverShape(Shape* shape) {
    if (!shape) return;
    shape->AddRef();
    m_apReceiverShapes.PushBack(shape);
}

void ZBWiiSystemValue::RemoveAllSourceShapes() {
    // One release per entry balances the one reference taken per add, so a shape listed twice is
    // released twice.
    for (int i = 0; i < m_apSourceShapes.GetCount(); i++) m_apSourceShapes[i]->Release();
    m_apSourceShapes.Empty(-1);
}

void ZBWiiSystemValue::RemoveAllReceiverShapes() {
    for (int i = 0; i < m_apReceiverShapes.GetCount(); i++) m_apReceiverShapes[i]->Release();
    m_apReceiverShapes.Empty(-1);
}
