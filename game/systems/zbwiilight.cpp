/*
 * Finds which lamps shine on which sensors in each step and appends what arrives to the sensors'
 * records. Start walks the level's parts into the source and receiver lists through AddEntity.
 * Tick then reads their shapes once into flat arrays with TakeShapes, and for each pairing of a
 * source with an active sensor of another part Shine goes through that source's lamps: overlap
 * first, then a ray in Reaches. The physics device is held just for the duration of a tick, so
 * Reaches depends on Tick having fetched it. Sensor records are appended to here and not emptied.
 */
#include "game/systems/zbwiilight.h"

#include <cmath>

#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/math/matrix4.h"
#include "engine/math/ray.h"
#include "engine/math/vector3.h"
#include "engine/system/textdevice.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiilightvalue.h"

FIMPLEMENT_CLASS(ZBWiiLight, ZBWiiSystem)

namespace zbwiilight {
using V = ZBWiiSystemValue;
// Outline segments of a circle, and of each arc of a cone.
constexpr uint32_t kCircleSegments = 20;
constexpr uint32_t kConeSegments = 5;
constexpr uint32_t kLit = V::SHAPE_ACTIVE | V::SHAPE_REACHED;

inline bool Finite(const FVector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
inline bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A point of the shape's plane through its transform.
inline FVector2 Map2(const FMatrix4& m, float x, float y) {
    const FVector3 local(x, y, 0.0f);
    FVector3 p;
    FtVec3TransformCoord(&p, &local, &m);
    return FVector2(p.x, p.y);
}

// Where a light shape shines from: a cone's apex, any other shape's origin.
inline FVector2 Origin(const V::Shape* shape) {
    // The apex is kept in the cone's own coordinates, so it needs the shape's transform like any
    // other local point.
    if (shape->GetType() == V::KIND_CONE) {
        const FVector2& apex = static_cast<const V::ConeShape*>(shape)->GetCone().GetPosition();
        return Map2(shape->GetTransform(), apex.x, apex.y);
    }
    return Map2(shape->GetTransform(), 0.0f, 0.0f);
}
}  // namespace zbwiilight

ZBWiiLight::ZBWiiLight() : m_pDevice(nullptr), m_Warned(0) {
    m_SystemName = FName("LightSystem");
    m_Hits.SetGrow(8);
}

ZBWiiLight::~ZBWiiLight() { m_Hits.Empty(0); }

void ZBWiiLight::Serialize(FArchive& archive) { ZBWiiSystem::Serialize(archive); }
void ZBWiiLight::PostLoad() { ZBWiiSystem::PostLoad(); }
int ZBWiiLight::Init(ZBWiiGame* game) { return ZBWiiSystem::Init(game); }
void ZBWiiLight::Exit() { ZBWiiSystem::Exit(); }

void ZBWiiLight::Start(FLevel* level) {
    ZBWiiSystem::Start(level);
    // Clearing the mark here gives each run its own single warning.
    m_Warned = 0;
    if (!level) return;
    for (FLevel::Iterator it = level->Begin(ZBWiiPart::StaticGetClass(), 0xFFFFFFFFu); it; ++it) AddEntity(*it);
}

void ZBWiiLight::Stop(FLevel* level) {
    m_Hits.Empty(0);
    ZBWiiSystem::Stop(level);
}

void ZBWiiLight::AddEntity(FEntity* entity) {
    if (!entity || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
    if (!part->IsVisible() || (part->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE)) return;
    if (!part->IsSystemRelevant(m_SystemName)) return;
    ZBWiiSystemValue* value = part->GetSystemValue(m_SystemName);
    // A value of another class under the light's name takes no part.
    if (!value || !value->IsKindOf(ZBWiiLightValue::StaticGetClass())) return;
    // The two tests are independent, so a part that both shines and senses enters both lists; Tick
    // keeps it from lighting itself.
    if (value->GetSourceShapeCount() > 0) AddSource(part, value);
    if (value->GetReceiverShapeCount() > 0) AddReceiver(part, value);
}

void ZBWiiLight::Warn() {
    if (m_Warned) return;
    FtLogf(FTextDevice::FORMAT_WARNING, L"LightSystem: light whose position or intensity is not finite is left out.\n");
    m_Warned = 1;
}

// Keeps the nearest blocker seen so far, starting with the receiver itself at the sensor's
// distance, so that a ray without hits counts as arrived. Distances are compared squared. With the
// sensor 5 away, nearest starts at 25: a wall hit at 3 gives 9 and becomes the candidate, so the
// light is blocked; the receiver's own surface at 2 gives 4 and lets it through.
bool ZBWiiLight::Reaches(const FVector2& from, const FVector2& to, const FEntity* source, const FEntity* receiver) {
    using namespace zbwiilight;
    FVector2 delta = to - from;
    const float length = delta.Magnitude();
    // The negated test also catches NaN. Points that coincide count as reached, while an infinite
    // or NaN distance does not, and the division by length below stays valid.
    if (!(length > 0.0f) || !std::isfinite(length)) return length == 0.0f;
    if (!m_pDevice) return true;
    const FVector3 origin(from.x, from.y, 0.0f);
    const FRay ray(origin, FVector3(delta.x / length, delta.y / length, 0.0f));
    m_Hits.Empty(-1);
    m_pDevice->Raycast(ray, m_Hits);
    float nearest = delta.MagnitudeSquared();
    const FEntity* candidate = receiver;
    for (int i = 0; i < m_Hits.GetCount(); i++) {
        const FPhysicsDevice::Hit& hit = m_Hits[i];
        // A hit the device could not place is no hit.
        if (!Finite(hit.Point) || !Finite(hit.Normal)) continue;
        // The source's own bodies, and those of what it spawned, are see-through.
        if (hit.pEntity && (hit.pEntity == source || hit.pEntity->GetOwner() == source)) continue;
        const FVector3 d(hit.Point.x - origin.x, hit.Point.y - origin.y, hit.Point.z - origin.z);
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        // Strictly nearer, so a body exactly at the sensor's distance does not block. A hit
        // without an entity still replaces the candidate and blocks the light.
        if (distance < nearest) {
            nearest = distance;
            candidate = hit.pEntity;
        }
    }
    m_Hits.Empty(-1);
    return candidate == receiver;
}

// Flattens the shapes so that Shine can test pairs without going back through the values.
// m_LampStart gets each source's first index and one closing entry: sources with 2 and 3 shapes
// give 0, 2, 5, so source s owns the lamps from entry s up to, but not including, entry s + 1.
void ZBWiiLight::TakeShapes() {
    using namespace zbwiilight;
    m_Lamps.Empty(-1);
    m_Sensors.Empty(-1);
    m_LampStart.Empty(-1);
    for (int s = 0; s < m_aSources.GetCount(); s++) {
        m_LampStart.PushBack(m_Lamps.GetCount());
        const ZBWiiSystemValue* lights = m_aSources[s].GetSystemValue();
        const int count = lights ? lights->GetSourceShapeCount() : 0;
        Lamp* room = zbwiisystemstep::Room(m_Lamps, count);
        for (int i = 0; i < count; i++) {
            V::Shape* light = lights->GetSourceShape(i);
            Lamp& lamp = room[i];
            lamp.Shape = light;
            // An empty place keeps its lamp, so the count added below stays equal to the shape
            // count; Shine skips it by its null Shape.
            if (!light) {
                lamp.Flat = zbwiisystemstep::SourceFlat{};
                lamp.Data = nullptr;
                lamp.From = FVector2(0.0f, 0.0f);
                continue;
            }
            lamp.Flat = zbwiisystemstep::TakeSource(light);
            // A light without its record gives none.
            lamp.Data = zbwiisystemstep::DataAs<ZBWiiLightValue::SourceData>(light->GetShapeData());
            lamp.From = Origin(light);
        }
        m_Lamps.SetCount(m_Lamps.GetCount() + count);
    }
    m_LampStart.PushBack(m_Lamps.GetCount());
    for (int r = 0; r < m_aReceivers.GetCount(); r++) {
        const ZBWiiPart* receiver = m_aReceivers[r].GetPart();
        const ZBWiiSystemValue* sensors = m_aReceivers[r].GetSystemValue();
        const int count = sensors ? sensors->GetReceiverShapeCount() : 0;
        Sensor* room = zbwiisystemstep::Room(m_Sensors, count);
        // Sensors are packed instead: empty places are skipped, so fewer than count may be added.
        int taken = 0;
        for (int j = 0; j < count; j++) {
            V::Shape* shape = sensors->GetReceiverShape(j);
            if (!shape) continue;
            room[taken++] = Sensor{receiver, shape, zbwiisystemstep::Take(shape),
                                   zbwiisystemstep::DataAs<ZBWiiLightValue::ReceiverData>(shape->GetShapeData()),
                                   Map2(shape->GetTransform(), 0.0f, 0.0f)};
        }
        m_Sensors.SetCount(m_Sensors.GetCount() + taken);
    }
}

// Tests run from cheap to costly: flags, then overlap, then the ray. OwnTest picks the overlap
// test at compile time, so that the usual case works on the flat copies and avoids a virtual call
// for each pair.
template <bool OwnTest>
void ZBWiiLight::Shine(const ZBWiiPart* source, int first, int end, const Sensor& sensor) {
    using namespace zbwiilight;
    for (int i = first; i < end; i++) {
        const Lamp& lamp = m_Lamps[i];
        if (!lamp.Shape || (lamp.Shape->GetShapeFlags() & kLit) != kLit) continue;
        float f;
        if constexpr (OwnTest) {
            f = zbwiisystemstep::Test(lamp.Flat, sensor.Flat);
        } else {
            f = OverlapTest(lamp.Shape, sensor.Shape);
        }
        if (f == 0.0f || !lamp.Data) continue;
        // The overlap scales the light: an intensity of 2 with an overlap of 0.25 arrives as 0.5.
        const float intensity = lamp.Data->Intensity * f;
        if (!Finite(lamp.From) || !Finite(sensor.At) || !std::isfinite(intensity)) {
            Warn();
            continue;
        }
        // A light at the sensor itself casts no ray and comes from no direction.
        if (!Reaches(lamp.From, sensor.At, source, sensor.Part) || !sensor.Record) continue;
        // Points from the sensor to the light. Normalizing a zero vector may not give a finite
        // result, so such a direction is stored as zero.
        FVector2 direction = lamp.From - sensor.At;
        FtVec2Normalize(&direction, &direction);
        if (!Finite(direction)) direction = FVector2(0.0f, 0.0f);
        // Intensities and Directions grow together, so that equal indexes describe the same light.
        sensor.Record->Intensities.PushBack(intensity);
        sensor.Record->Directions.PushBack(direction);
    }
}

void ZBWiiLight::Tick(float dt, uint32_t step) {
    using namespace zbwiilight;
    ZBWiiSystem::Tick(dt, step);
    // Without a level or game the device stays null, and Reaches then lets light pass unhindered.
    FGame* game = m_pLevel ? m_pLevel->GetGame() : nullptr;
    m_pDevice = game ? game->GetPhysicsDevice() : nullptr;
    // The shapes change only in the parts' ticks: one reading serves every
    // pair of the step.
    TakeShapes();
    // A class derived from this one may test overlaps its own way.
    const bool ownTest = GetClass() == StaticGetClass();
    for (int s = 0; s < m_aSources.GetCount(); s++) {
        const ZBWiiPart* source = m_aSources[s].GetPart();
        // A source without a value is skipped before its sensors are visited, so it marks none of
        // them.
        if (!m_aSources[s].GetSystemValue()) continue;
        const int first = m_LampStart[s], end = m_LampStart[s + 1];
        for (int k = 0; k < m_Sensors.GetCount(); k++) {
            const Sensor& sensor = m_Sensors[k];
            // A part does not light its own sensors, and an inactive sensor is neither lit nor
            // marked.
            if (sensor.Part == source || !(sensor.Shape->GetShapeFlags() & V::SHAPE_ACTIVE)) continue;
            if (ownTest) {
                Shine<true>(source, first, end, sensor);
            } else {
                Shine<false>(source, first, end, sensor);
            }
            sensor.Shape->RaiseShapeFlags(V::SHAPE_REACHED);
        }
    }
    m_pDevice = nullptr;
}

void ZBWiiLight::UpdateVisualizationData() {
    using namespace zbwiilight;
    m_Lines.Empty(-1);
    m_Texts.Empty(0);
    for (int s = 0; s < m_aSources.GetCount(); s++) {
        const ZBWiiSystemValue* value = m_aSources[s].GetSystemValue();
        for (int i = 0; value && i < value->GetSourceShapeCount(); i++) {
            const V::Shape* shape = value->GetSourceShape(i);
            if (!shape || (shape->GetShapeFlags() & kLit) != kLit) continue;
            if (shape->GetType() == V::KIND_CONE) {
                static_cast<const V::ConeShape*>(shape)->PushLines(m_Lines, kConeSegments);
            } else if (shape->GetType() == V::KIND_CIRCLE) {
                static_cast<const V::CircleShape*>(shape)->PushLines(m_Lines, kCircleSegments);
            }
        }
    }
    for (int r = 0; r < m_aReceivers.GetCount(); r++) {
        const ZBWiiSystemValue* value = m_aReceivers[r].GetSystemValue();
        for (int i = 0; value && i < value->GetReceiverShapeCount(); i++) {
            const V::Shape* shape = value->GetReceiverShape(i);
            if (shape && (shape->GetShapeFlags() & kLit) == kLit && shape->GetType() == V::KIND_POINT) {
                static_cast<const V::PointShape*>(shape)->PushLines(m_Lines);
            }
        }
    }
}

FColorVec4 ZBWiiLight::GetColor() const { return FColorVec4(1.0f, 0.5f, 0.5f, 1.0f); }
// Each line is stored as two end points, hence half the count.
int ZBWiiLight::GetLineCount() const { return m_Lines.GetCount() / 2; }
const FVector3* ZBWiiLight::GetLinePtr() const { return m_Lines.GetCount() ? &m_Lines[0] : nullptr; }
int ZBWiiLight::GetTextCount() const { return m_Texts.GetCount(); }
const ZBWiiSystem::Text* ZBWiiLight::GetTextPtr() const { return m_Texts.GetCount() ? &m_Texts[0] : nullptr; }
