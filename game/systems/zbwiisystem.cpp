#include "game/systems/zbwiisystem.h"

#include <cmath>
#include <cstring>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/math/matrix4.h"
#include "game/parts/zbwiipart.h"

FIMPLEMENT_CLASS(ZBWiiSystem, FObject)

namespace zbwiisystem {
using Shape = ZBWiiSystemValue::Shape;

// A shape's position: its transform's origin in x and y.
inline void Position(const Shape* shape, float& x, float& y) {
    const FMatrix4& m = shape->GetTransform();
    x = m.m[0][3];
    y = m.m[1][3];
}

// The inverse square root estimate with one refinement step.
inline float InverseSquareRoot(float d2) {
    uint32_t bits;
    std::memcpy(&bits, &d2, sizeof bits);
    bits = 0x5F3759D5u - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    return y * (1.5f - 0.5f * d2 * y * y);
}

// A cone's strength at a test point.
inline float ConeStrength(const ZBWiiSystemValue::ConeShape* cone, float qx, float qy) {
    const ZBWii2DCone& c = cone->GetCone();
    // A cone whose radius does not pass its near radius has no falloff.
    if (!(c.GetRadius() > c.GetNearRadius())) return 0.0f;
    const FMatrix4& m = cone->GetTransform();
    const FVector2& p = c.GetPosition();
    const FVector2& d = c.GetDirection();
    const float apexX = m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][3];
    const float apexY = m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][3];
    const float axisX = m.m[0][0] * d.x + m.m[0][1] * d.y;
    const float axisY = m.m[1][0] * d.x + m.m[1][1] * d.y;
    float vx = qx - apexX;
    float vy = qy - apexY;
    const float d2 = vx * vx + vy * vy;
    if (!(d2 <= c.GetRadiusSquared()) || d2 < c.GetNearRadiusSquared()) return 0.0f;
    // At the apex itself there is no direction to compare.
    if (!(d2 > 0.0f)) return 0.0f;
    const float y = InverseSquareRoot(d2);
    vx *= y;
    vy *= y;
    const float along = vx * axisX + vy * axisY;
    if (!(along >= c.GetApertureCosine())) return 0.0f;
    const float f = (1.0f - c.GetFalloffFactor() * (d2 - c.GetNearRadiusSquared())) * c.GetApertureFactor() *
                    (along - c.GetApertureCosine());
    const float strength = f * f;
    return std::isfinite(strength) ? strength : 0.0f;
}

// The point in the rectangle's frame (its plane, local z = 0); false for a
// transform that cannot be undone there. A point that is not finite ends as
// a coordinate no comparison accepts.
inline bool IntoRect(const Shape* rect, float x, float y, float& lx, float& ly) {
    const FMatrix4& m = rect->GetTransform();
    const float det = m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0];
    if (!(det != 0.0f)) return false;
    const float inverse = 1.0f / det;
    const float dx = x - m.m[0][3];
    const float dy = y - m.m[1][3];
    lx = (m.m[1][1] * dx - m.m[0][1] * dy) * inverse;
    ly = (m.m[0][0] * dy - m.m[1][0] * dx) * inverse;
    return true;
}

inline float RectCircle(float x, float y, float hx, float hy, float r) {
    if (-hx <= x && x <= hx && -hy <= y && y <= hy) return 1.0f;
    if (x < -hx - r || x > hx + r || y < -hy - r || y > hy + r) return 0.0f;
    const float corners[5][2] = {{-hx, hy}, {hx, hy}, {hx, -hy}, {-hx, -hy}, {-hx, hy}};
    const float r2 = r * r;
    for (int e = 0; e < 4; e++) {
        const float ax = corners[e][0], ay = corners[e][1];
        const float ex = corners[e + 1][0] - ax, ey = corners[e + 1][1] - ay;
        const float length2 = ex * ex + ey * ey;
        float t = length2 > 0.0f ? ((x - ax) * ex + (y - ay) * ey) / length2 : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const float dx = x - (ax + t * ex), dy = y - (ay + t * ey);
        if (dx * dx + dy * dy < r2) return 1.0f;
    }
    return 0.0f;
}
}  // namespace zbwiisystem

// ---- nodes ---------------------------------------------------------------------------

ZBWiiSystem::Node::Node(ZBWiiPart* part, ZBWiiSystemValue* value) : m_pPart(part), m_pValue(value) {
    if (m_pPart) m_pPart->AddRef();
    if (m_pValue) m_pValue->AddRef();
}

ZBWiiSystem::Node::Node(const Node& other) : Node(other.m_pPart, other.m_pValue) {}

ZBWiiSystem::Node& ZBWiiSystem::Node::operator=(const Node& other) {
    if (other.m_pPart) other.m_pPart->AddRef();
    if (other.m_pValue) other.m_pValue->AddRef();
    ZBWiiPart* part = m_pPart;
    ZBWiiSystemValue* value = m_pValue;
    m_pPart = other.m_pPart;
    m_pValue = other.m_pValue;
    if (part) part->Release();
    if (value) value->Release();
    return *this;
}

ZBWiiSystem::Node::~Node() {
    FtSafeRelease(m_pPart);
    FtSafeRelease(m_pValue);
}

// ---- the system ----------------------------------------------------------------------

ZBWiiSystem::ZBWiiSystem() : m_SystemName(), m_pLevel(nullptr) {
    m_aSources.SetGrow(8);
    m_aReceivers.SetGrow(8);
    m_Lines.SetGrow(8);
    m_Texts.SetGrow(8);
}

ZBWiiSystem::~ZBWiiSystem() {
    m_Texts.Empty(0);
    m_Lines.Empty(0);
    m_aSources.Empty(0);
    m_aReceivers.Empty(0);
    FtSafeRelease(m_pLevel);
}

void ZBWiiSystem::Serialize(FArchive& archive) { FObject::Serialize(archive); }
void ZBWiiSystem::PostLoad() { FObject::PostLoad(); }

int ZBWiiSystem::Init(ZBWiiGame*) { return 1; }
void ZBWiiSystem::Exit() {}

void ZBWiiSystem::Start(FLevel* level) { FtReplaceCounted(m_pLevel, level); }

void ZBWiiSystem::Stop(FLevel*) {
    m_Texts.Empty(-1);
    m_Lines.Empty(-1);
    m_aSources.Empty(-1);
    m_aReceivers.Empty(-1);
    FtSafeRelease(m_pLevel);
}

void ZBWiiSystem::Tick(float, uint32_t) {}
void ZBWiiSystem::AddEntity(FEntity*) {}

void ZBWiiSystem::RemoveEntity(FEntity* entity) {
    for (int i = m_aReceivers.GetCount() - 1; i >= 0; i--) {
        if (static_cast<FEntity*>(m_aReceivers[i].GetPart()) == entity) m_aReceivers.Remove(i);
    }
    for (int i = m_aSources.GetCount() - 1; i >= 0; i--) {
        if (static_cast<FEntity*>(m_aSources[i].GetPart()) == entity) m_aSources.Remove(i);
    }
}

void ZBWiiSystem::UpdateVisualizationData() {}
FColorVec4 ZBWiiSystem::GetColor() const { return FColorVec4(1.0f, 1.0f, 1.0f, 1.0f); }
int ZBWiiSystem::GetLineCount() const { return 0; }
const FVector3* ZBWiiSystem::GetLinePtr() const { return nullptr; }
int ZBWiiSystem::GetTextCount() const { return 0; }
const ZBWiiSystem::Text* ZBWiiSystem::GetTextPtr() const { return nullptr; }

int ZBWiiSystem::AddSource(ZBWiiPart* part, ZBWiiSystemValue* value) { return m_aSources.PushBack(Node(part, value)); }

int ZBWiiSystem::AddReceiver(ZBWiiPart* part, ZBWiiSystemValue* value) {
    return m_aReceivers.PushBack(Node(part, value));
}

float ZBWiiSystem::OverlapTest(ZBWiiSystemValue::Shape* a, ZBWiiSystemValue::Shape* b) {
    return StaticOverlapTest(a, b);
}

float ZBWiiSystem::StaticOverlapTest(const ZBWiiSystemValue::Shape* a, const ZBWiiSystemValue::Shape* b) {
    using namespace zbwiisystem;
    using V = ZBWiiSystemValue;
    if (!a || !b) return 0.0f;
    const Shape* p = a;
    const Shape* q = b;
    if (q->GetType() == V::KIND_RECT && (p->GetType() == V::KIND_POINT || p->GetType() == V::KIND_CIRCLE)) {
        p = b;
        q = a;
    }
    float qx, qy;
    Position(q, qx, qy);
    float result = 0.0f;
    switch (p->GetType()) {
        case V::KIND_CIRCLE: {
            float px, py;
            Position(p, px, py);
            const float dx = qx - px, dy = qy - py;
            const float d2 = dx * dx + dy * dy;
            const float rp = static_cast<const V::CircleShape*>(p)->GetRadius();
            if (q->GetType() == V::KIND_POINT) {
                const float r2 = rp * rp;
                if (d2 < r2) result = 1.0f - d2 / r2;
            } else if (q->GetType() == V::KIND_CIRCLE) {
                const float rq = static_cast<const V::CircleShape*>(q)->GetRadius();
                const float sum = rp * rp + rq * rq;
                if (d2 < sum) result = 1.0f - d2 / sum;
            }
            break;
        }
        case V::KIND_CONE: {
            const V::ConeShape* cone = static_cast<const V::ConeShape*>(p);
            if (q->GetType() == V::KIND_POINT) {
                result = ConeStrength(cone, qx, qy);
            } else if (q->GetType() == V::KIND_CIRCLE) {
                // The circle's point nearest the apex; a circle centred on the
                // apex tests its centre.
                const FMatrix4& m = cone->GetTransform();
                const FVector2& pos = cone->GetCone().GetPosition();
                const float apexX = m.m[0][0] * pos.x + m.m[0][1] * pos.y + m.m[0][3];
                const float apexY = m.m[1][0] * pos.x + m.m[1][1] * pos.y + m.m[1][3];
                const float r = static_cast<const V::CircleShape*>(q)->GetRadius();
                float nx = apexX - qx, ny = apexY - qy;
                const float length = std::sqrt(nx * nx + ny * ny);
                if (length > 0.0f) {
                    nx /= length;
                    ny /= length;
                } else {
                    nx = ny = 0.0f;
                }
                result = ConeStrength(cone, qx + r * nx, qy + r * ny);
            }
            break;
        }
        case V::KIND_RECT: {
            const V::RectShape* rect = static_cast<const V::RectShape*>(p);
            const float hx = rect->GetExtents().x, hy = rect->GetExtents().y;
            float x, y;
            if (q->GetType() != V::KIND_POINT && q->GetType() != V::KIND_CIRCLE) break;
            if (!IntoRect(rect, qx, qy, x, y)) break;
            if (q->GetType() == V::KIND_POINT) {
                result = (-hx <= x && x <= hx && -hy <= y && y <= hy) ? 1.0f : 0.0f;
            } else {
                result = RectCircle(x, y, hx, hy, static_cast<const V::CircleShape*>(q)->GetRadius());
            }
            break;
        }
        default:
            break;
    }
    // Every comparison above fails for a value that is not a number, so only
    // the cone's product can be one; it is tested there.
    return result;
}
