// Two levels of the game's systems, each against a plain loop doing the same
// work over flat arrays made from the systems' node lists after their start.
// Rounds alternate between the two sides; the best round of each (in the
// thread's processor time) counts.
//
// The field systems: the explosion, wind and fire systems' step on a level
// of 100 parts (10 fans blowing cones, two of them pulling; 30 parts
// receiving wind on a point and a circle and blasts on a point; 20 loose
// parts without a wind value; 15 burning and 15 heated parts; 10 exploding
// explosives). The level has no game, so neither side hands its forces to a
// physics device: the systems compute each force and its checks, the loop
// adds it into an array. What one step of each side leaves in the
// receivers' records (impacts, wind reports, heat) is compared before
// timing. Goals: at most 1.5 times the plain loop, and at least 20,000
// steps of the three systems a second on one core.
//
// The ray systems: the electricity, light and laser systems' step on a level
// of 100 static bodies in the game's physics device: 15 lamps (circles) and
// 5 torches (cones) over 40 sensors among 20 blocks, and 4 lasers, each
// powered by a socket joined to it, sent by 2 mirrors onto a target wall.
// The plain loop casts the same rays directly on the device and does the
// same sums over flat arrays; both sides then do what the parts would (the
// sensors empty their records, the lasers their path points and inputs).
// One step of each side is compared before timing. Goal: at most 1.3 times
// the plain loop.
//
// "bench_systems_tick fields" or "rays" runs one of the two levels.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/benchmodels.h"
#include "bench/benchshapes.h"
#include "bench/invsqrt.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/array.h"
#include "engine/core/class.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/ray.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricity.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiiexplosion.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiifire.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilaser.h"
#include "game/systems/zbwiilaservalue.h"
#include "game/systems/zbwiilight.h"
#include "game/systems/zbwiilightvalue.h"
#include "game/systems/zbwiiwind.h"
#include "game/systems/zbwiiwindvalue.h"
#include "benchengine.h"
#include "threadtime.h"

namespace {

// Steps of one timed round of the field level. A round's seconds are divided by it and multiplied
// by a million, so 0.05 s would print as 25 us a step.
const int kSteps = 2000;
// Both levels run this many rounds, each timing one side and then the other.
const int kRounds = 9;
using V = ZBWiiSystemValue;

// ---- the level ---------------------------------------------------------------------

FMatrix4 At(float x, float y) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, 0.0f);
    return m;
}

// Puts a shape at a world position and gives it to the value with its record and flags. The shape
// comes back with its own type, so a caller can set a radius on the result after it was given.
template <typename S>
S* Add(V* value, S* shape, float x, float y, V::ShapeData* data, bool source, uint32_t flags) {
    return BenchGive(value, shape, At(x, y), flags, data, source);
}

// Makes a system value of type T and hangs it on the part under the system's name. The reference
// from the creation is dropped once the part has the value, so the returned pointer carries none
// and is only good while the part keeps the value.
template <typename T>
T* Value(ZBWiiPart* part, const char* system) {
    T* value = new (part, FName::NONE, FName::NONE, 0) T();
    part->AddSystemValue(FName(system), value);
    value->Release();
    return value;
}

// Fills the field level group by group. Adding receiver shapes here also means checking the fixed
// float counts in Plain::From, which gives each of them a slot.
void Build(FLevel* level, FModel* model) {
    const uint32_t on = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
    int n = 0;
    // Spawns one visible part at a position. The shared counter n gives each a name of its own:
    // Part0, Part1 and so on through all the groups.
    auto spawn = [&](float x, float y) {
        std::string name = "Part" + std::to_string(n++);
        ZBWiiPart* part = static_cast<ZBWiiPart*>(level->SpawnEntity(
            ZBWiiPart::StaticGetClass(), FName(name.c_str()), nullptr, FVector3(x, y, 0), FQuaternion(0, 0, 0, 1), -1));
        part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        part->UpdateTransform();
        return part;
    };
    // Two rows of five: fan 7 stands at x = 8, y = 8.
    for (int i = 0; i < 10; i++) {  // fans
        const float x = float(i % 5) * 4.0f, y = float(i / 5) * 8.0f;
        ZBWiiWindValue* wind = Value<ZBWiiWindValue>(spawn(x, y), "WindSystem");
        ZBWiiWindValue::WindSourceData* data = new ZBWiiWindValue::WindSourceData();
        data->Strength = 30.0f;
        // True for fans 0 and 5, the two at x = 0.
        data->Suction = i % 5 == 0;
        V::ConeShape* cone = new V::ConeShape();
        ZBWii2DCone c;
        c.SetDirection(FVector2(0.0f, 1.0f));
        c.SetRadius(6.0f);
        // A receiver closer to the apex than this gets nothing from the cone, as the test against
        // n2 in Cone shows.
        c.SetNearRadius(0.3f);
        c.SetApertureAngle(0.6f);
        cone->SetCone(c);
        Add(wind, cone, x, y, data, true, on);
    }
    for (int i = 0; i < 30; i++) {  // wind and blast receivers
        // Ten columns and three rows, moved half a unit off the fans' columns: receiver 12 stands
        // at x = 4.5, y = 4.
        const float x = float(i % 10) * 2.0f + 0.5f, y = float(i / 10) * 3.0f + 1.0f;
        ZBWiiPart* part = spawn(x, y);
        ZBWiiWindValue* wind = Value<ZBWiiWindValue>(part, "WindSystem");
        Add(wind, new V::PointShape(), x, y, new ZBWiiWindValue::WindReceiverData(), false, V::SHAPE_ACTIVE);
        // The second wind shape makes this value's receiver count 2, so each shape's force is
        // halved before it is added up. The circle also takes the cone-against-circle path in
        // Overlap.
        V::CircleShape* circle = Add(wind, new V::CircleShape(), x, y + 0.5f, new ZBWiiWindValue::WindReceiverData(),
                                     false, V::SHAPE_ACTIVE);
        circle->SetRadius(0.4f);
        ZBWiiExplosionValue* blast = Value<ZBWiiExplosionValue>(part, "ExplosionSystem");
        Add(blast, new V::PointShape(), x, y, new ZBWiiExplosionValue::ExplosionReceiverData(), false,
            V::SHAPE_ACTIVE);
    }
    // These get a model but no system value, so a node made for one has a null value; Plain::From
    // sorts such nodes into its own list.
    for (int i = 0; i < 20; i++) spawn(float(i % 10) * 2.0f + 1.0f, float(i / 10) * 5.0f + 2.0f)->SetModel(model);
    for (int i = 0; i < 30; i++) {  // burning, then heated
        const float x = float(i % 10) * 2.0f, y = float(i / 10) * 3.0f + 10.0f;
        ZBWiiFireValue* fire = Value<ZBWiiFireValue>(spawn(x, y), "FireSystem");
        // The first fifteen are sources that also carry a point receiver, so they heat each other.
        // Neighbours in a row stand 2 apart within a radius of 2.5, which gives 1 - 4 / 6.25 =
        // 0.36.
        if (i < 15) {
            static_cast<V::CircleShape*>(Add(fire, new V::CircleShape(), x, y, nullptr, true, on))->SetRadius(2.5f);
            Add(fire, new V::PointShape(), x, y, new ZBWiiFireValue::Data(), false, V::SHAPE_ACTIVE);
        } else {
            // The other fifteen only receive, on a point and on a circle half a unit to the right,
            // which covers the circle-against-circle sum as well.
            Add(fire, new V::PointShape(), x, y, new ZBWiiFireValue::Data(), false, V::SHAPE_ACTIVE);
            static_cast<V::CircleShape*>(
                Add(fire, new V::CircleShape(), x + 0.5f, y, new ZBWiiFireValue::Data(), false, V::SHAPE_ACTIVE))
                ->SetRadius(0.5f);
        }
    }
    for (int i = 0; i < 10; i++) {  // explosives
        // Explosives stand 2 apart with a blast radius of 3, so each reaches its neighbour's
        // point: 1 - 4 / 9 = 0.556, times the strength of 50 is an impact of about 27.8.
        const float x = float(i) * 2.0f + 1.0f, y = 4.0f;
        ZBWiiExplosionValue* blast = Value<ZBWiiExplosionValue>(spawn(x, y), "ExplosionSystem");
        ZBWiiExplosionValue::ExplosionSourceData* data = new ZBWiiExplosionValue::ExplosionSourceData();
        data->Strength = 50.0f;
        static_cast<V::CircleShape*>(Add(blast, new V::CircleShape(), x, y, data, true, on))->SetRadius(3.0f);
        Add(blast, new V::PointShape(), x, y, new ZBWiiExplosionValue::ExplosionReceiverData(), false,
            V::SHAPE_ACTIVE);
    }
}

// ---- the same work over flat arrays --------------------------------------------------

// A shape as plain floats: its position, its kind's geometry and its record.
struct Flat {
    // Number of the owning part, given out by Plain::From. A source skips receivers with the same
    // number, so no part acts on itself.
    int part;
    int kind;
    int count;  // receiver shapes of its value
    float x, y;
    // Stays zero for points and cones; a cone's reach is in r2 and n2.
    float radius;
    // cone
    float ax, ay, axisX, axisY, r2, n2, falloff, cosine, aperture;
    // Stays zero unless the shape's record is a blast's or a fan's.
    float strength;
    int suction;
    float* out;  // impact, heat or the wind report (two floats)
};

// Flattens one shape in world space. The matrix keeps its translation in the last column, so
// positions come from m[row][3]. Fields that don't belong to the shape's kind stay zero.
Flat FlatOf(int part, const V::Shape* shape, int count, float* out) {
    Flat f{};
    const FMatrix4& m = shape->GetTransform();
    f.part = part, f.kind = shape->GetType(), f.count = count, f.out = out;
    f.x = m.m[0][3], f.y = m.m[1][3];
    if (f.kind == V::KIND_CIRCLE) f.radius = static_cast<const V::CircleShape*>(shape)->GetRadius();
    if (f.kind == V::KIND_CONE) {
        const ZBWii2DCone& c = static_cast<const V::ConeShape*>(shape)->GetCone();
        // The apex is a position and takes the rotation and the translation; the axis below is a
        // direction and takes the rotation only.
        f.ax = m.m[0][0] * c.GetPosition().x + m.m[0][1] * c.GetPosition().y + m.m[0][3];
        f.ay = m.m[1][0] * c.GetPosition().x + m.m[1][1] * c.GetPosition().y + m.m[1][3];
        f.axisX = m.m[0][0] * c.GetDirection().x + m.m[0][1] * c.GetDirection().y;
        f.axisY = m.m[1][0] * c.GetDirection().x + m.m[1][1] * c.GetDirection().y;
        // The cone's derived factors are copied instead of worked out again, so both sides start
        // from the same numbers.
        f.r2 = c.GetRadiusSquared(), f.n2 = c.GetNearRadiusSquared(), f.falloff = c.GetFalloffFactor();
        f.cosine = c.GetApertureCosine(), f.aperture = c.GetApertureFactor();
    }
    return f;
}

// How strongly a cone acts on a point: zero outside the two radii or the aperture, otherwise the
// square of a distance term times an angle term.
inline float Cone(const Flat& c, float qx, float qy) {
    float vx = qx - c.ax, vy = qy - c.ay;
    const float d2 = vx * vx + vy * vy;
    // The last test catches a point right on the apex of a cone without a near radius, where the
    // inverse distance would have no value. Being negated, it also rejects a NaN.
    if (d2 > c.r2 || d2 < c.n2 || !(d2 > 0.0f)) return 0.0f;
    const float y = BenchInvSqrt(d2);
    // Scaled by the inverse distance, the dot product with a unit axis is the cosine of the angle
    // off the axis. A smaller cosine means a wider angle, so anything below the limit lies
    // outside.
    const float along = vx * y * c.axisX + vy * y * c.axisY;
    if (along < c.cosine) return 0.0f;
    // The distance term is exactly 1 at the near radius and changes with the squared distance; the
    // angle term starts from 0 at the edge of the aperture, so the strength has no jump there.
    const float f = (1.0f - c.falloff * (d2 - c.n2)) * c.aperture * (along - c.cosine);
    return f * f;
}

// How strongly source a acts on receiver b. The source is taken to be a circle or a cone, the
// receiver a point or a circle; the two arguments can't be swapped.
inline float Overlap(const Flat& a, const Flat& b) {
    if (a.kind == V::KIND_CIRCLE) {
        const float dx = b.x - a.x, dy = b.y - a.y, d2 = dx * dx + dy * dy;
        // Two circles use the sum of their squared radii, not the square of the sum: 2.5 and 0.5
        // give 6.25 + 0.25 = 6.5, not 9. The comparison with the systems depends on this measure.
        const float r2 = b.kind == V::KIND_POINT ? a.radius * a.radius : a.radius * a.radius + b.radius * b.radius;
        // The test also guards the division: with r2 at zero it can't hold, because d2 is never
        // negative.
        return d2 < r2 ? 1.0f - d2 / r2 : 0.0f;
    }
    if (b.kind == V::KIND_POINT) return Cone(a, b.x, b.y);
    // A circle is sampled at its point nearest the apex, found by moving from its centre towards
    // the apex by its radius. With the apex at (0, 0), a circle at (0, 3) of radius 0.4 is tested
    // at (0, 2.6).
    float nx = a.ax - b.x, ny = a.ay - b.y;
    const float length = std::sqrt(nx * nx + ny * ny);
    // With the centre on the apex there is no direction to move in; the offset stays zero and the
    // centre itself is tested.
    if (length > 0.0f) nx /= length, ny /= length;
    return Cone(a, b.x + b.radius * nx, b.y + b.radius * ny);
}

// Scales a vector to length 1 in place. A zero vector, or one with a NaN in it, becomes zero, so
// it adds no force instead of spreading a division by zero.
inline void Normalise(float& x, float& y) {
    const float s = x * x + y * y;
    if (!(s > 0.0f)) {
        x = y = 0.0f;
        return;
    }
    const float inv = 1.0f / std::sqrt(s);
    x *= inv, y *= inv;
}

// The field systems' work on flat lists: From copies the started systems' nodes once, then each
// Tick does one step. The out pointers in the lists point into the float vectors here, so those
// must not grow after From, and a copy of this object would still write into the first one.
struct Plain {
    std::vector<Flat> blasts, hits, fans, vanes, burning, heated;
    std::vector<float> impacts, heat, reports, pushes;
    std::vector<Flat> loose;

    // Copies of the systems' lists; records get their own floats here.
    void From(const ZBWiiSystem* explosion, const ZBWiiSystem* wind, const ZBWiiSystem* fire) {
        // Shared by all six passes below, so a part has the same number as a source and as a
        // receiver. The search is linear but runs only while setting up.
        std::vector<const ZBWiiPart*> parts;
        auto id = [&](const ZBWiiPart* p) {
            for (size_t i = 0; i < parts.size(); i++) {
                if (parts[i] == p) return int(i);
            }
            parts.push_back(p);
            return int(parts.size() - 1);
        };
        // Sized once up front, because slots are handed out as addresses. Build's level takes 40
        // impacts, 45 heats and 120 report floats (30 parts, two shapes, two floats); a larger
        // level needs larger counts here.
        impacts.assign(64, 0.0f), heat.assign(64, 0.0f), reports.assign(256, 0.0f);
        size_t nImpact = 0, nHeat = 0, nReport = 0;
        // Copies one list of one system, shape by shape. When a store is given, each shape gets
        // the next floats in it, in list order; SystemRecords walks the same order, so the results
        // can be compared index by index.
        auto each = [&](const ZBWiiSystem* s, bool sources, std::vector<Flat>& out, std::vector<float>* store,
                        size_t* used, int floats) {
            for (int i = 0; i < (sources ? s->GetSourceCount() : s->GetReceiverCount()); i++) {
                const ZBWiiSystem::Node& node = sources ? s->GetSource(i) : s->GetReceiver(i);
                const V* value = node.GetSystemValue();
                const int part = id(node.GetPart());
                // A node without a value becomes a point at its part's position. It gets no slot
                // and a count of 0, which is fine because Tick never divides by the count of a
                // loose entry.
                if (!value) {
                    Flat f{};
                    f.part = part, f.kind = V::KIND_POINT;
                    const FMatrix4& m = const_cast<ZBWiiPart*>(node.GetPart())->GetTransform();
                    f.x = m.m[0][3], f.y = m.m[1][3];
                    loose.push_back(f);
                    continue;
                }
                const int count = sources ? value->GetSourceShapeCount() : value->GetReceiverShapeCount();
                for (int j = 0; j < count; j++) {
                    const V::Shape* shape = sources ? value->GetSourceShape(j) : value->GetReceiverShape(j);
                    float* slot = store ? &(*store)[*used] : nullptr;
                    if (store) *used += size_t(floats);
                    // The count is the value's receiver shapes, even for a source; Tick reads it
                    // from receivers only.
                    Flat f = FlatOf(part, shape, value->GetReceiverShapeCount(), slot);
                    // The cast tells by type whether this record holds a blast's strength. A null
                    // record, as the burning circles have, gives null and leaves the strength at
                    // zero.
                    if (const auto* d = dynamic_cast<const ZBWiiExplosionValue::ExplosionSourceData*>(
                            shape->GetShapeData())) {
                        f.strength = d->Strength;
                    }
                    if (const auto* d =
                            dynamic_cast<const ZBWiiWindValue::WindSourceData*>(shape->GetShapeData())) {
                        f.strength = d->Strength, f.suction = d->Suction;
                    }
                    out.push_back(f);
                }
            }
        };
        each(explosion, true, blasts, nullptr, nullptr, 0);
        each(explosion, false, hits, &impacts, &nImpact, 1);
        each(wind, true, fans, nullptr, nullptr, 0);
        each(wind, false, vanes, &reports, &nReport, 2);
        each(fire, true, burning, nullptr, nullptr, 0);
        each(fire, false, heated, &heat, &nHeat, 1);
        // Running sum of all forces, x and y.
        pushes.assign(2, 0.0f);
    }

    // One step in the order explosion, wind, fire. Impacts add up from step to step, wind reports
    // are overwritten and heat starts again from zero, so impacts match the systems' only after
    // equal numbers of steps.
    void Tick() {
        float fx = 0.0f, fy = 0.0f;
        // Explosion.
        for (const Flat& b : blasts) {
            for (const Flat& h : hits) {
                if (h.part == b.part) continue;
                const float f = Overlap(b, h);
                if (f == 0.0f) continue;
                *h.out += b.strength * f;
                // The push points away from the centre of the blast. From (1, 4) to a receiver at
                // (0.5, 4) the overlap is 1 - 0.25 / 9 = 0.972, so at strength 50 the push is
                // about 48.6 to the left.
                float dx = h.x - b.x, dy = h.y - b.y;
                Normalise(dx, dy);
                // Shared out over the receiver shapes of the value, so a part with several doesn't
                // take the full force once for each.
                const float scale = f * b.strength / float(h.count);
                fx += dx * scale, fy += dy * scale;
            }
        }
        // Wind.
        auto blow = [&](const Flat& v) {
            float wx = 0.0f, wy = 0.0f;
            for (const Flat& s : fans) {
                if (s.part == v.part) continue;
                float f = Overlap(s, v);
                // Very weak wind is dropped before any direction is worked out; the negated test
                // drops a NaN too.
                if (!(f >= 0.001f)) continue;
                // The direction runs from the apex to the shape's own position, also for a circle,
                // whose strength was sampled at its near side.
                float dx = v.x - s.ax, dy = v.y - s.ay;
                Normalise(dx, dy);
                // The sign turns only after the threshold test, which would otherwise drop every
                // pulling fan.
                if (s.suction) f = -f;
                wx += dx * s.strength * f, wy += dy * s.strength * f;
            }
            return std::pair<float, float>(wx, wy);
        };
        for (const Flat& v : vanes) {
            auto [wx, wy] = blow(v);
            // The count is at least 1 here, since each entry in this list came from a receiver
            // shape.
            wx /= float(v.count), wy /= float(v.count);
            // A report is written only above the threshold. Below it the earlier report stays,
            // which is zero as long as nothing has blown on the shape.
            if (std::sqrt(wx * wx + wy * wy) > 0.001f) v.out[0] = wx, v.out[1] = wy;
            fx += wx, fy += wy;
        }
        for (const Flat& v : loose) {
            // Loose parts take the whole force, undivided, and leave no report.
            auto [wx, wy] = blow(v);
            fx += wx, fy += wy;
        }
        // Fire.
        for (const Flat& h : heated) *h.out = 0.0f;
        // Heat is summed over all sources, so every receiver had to be zeroed before this loop;
        // doing it per source would keep only the last one's share.
        for (const Flat& s : burning) {
            for (const Flat& h : heated) {
                if (h.part == s.part) continue;
                const float f = Overlap(s, h);
                if (f > 0.0f) *h.out += f;
            }
        }
        // RunFields prints this sum at the end, so the force sums above are results that are used
        // and can't be dropped as dead work.
        pushes[0] += fx, pushes[1] += fy;
    }
};

// ---- the ray systems' level ----------------------------------------------------------

namespace rays {

using L = ZBWiiLaserValue;
// Same name as the constant outside. RunRays sees both through its using directive, so it has to
// write rays::kSteps; the bare name would be ambiguous there.
constexpr int kSteps = 500;
constexpr float kPi = 3.14159265f;

// A game whose physics device can be set from outside, so the level gets a device without the rest
// of a game's start.
class FBenchGame : public FGame {
    FDECLARE_CLASS(FBenchGame, FGame)

public:
    FBenchGame() {}
    void SetPhysicsDevice(FPhysicsDevice* device) {
        // The new device is referenced before the old one is released, so setting the same device
        // again can't destroy it in between. Null just gives up the current one.
        if (device) device->AddRef();
        FtSafeRelease(m_pPhysicsDevice);
        m_pPhysicsDevice = device;
    }
};
FIMPLEMENT_CLASS(FBenchGame, FGame)

// What the parts read and reset each step, on the systems' side.
struct Parts {
    // Borrowed pointers to the records, noted down by Scene::Build. They are good until
    // Scene::Destroy empties the level.
    std::vector<ZBWiiLightValue::ReceiverData*> sensors;
    std::vector<L::Emitter*> emitters;
    std::vector<ZBWiiElectricityValue::Data*> inputs;  // the lasers'
    std::vector<ZBWiiElectricityValue::Data*> outputs;  // the sockets'
    std::vector<L::Hit*> targets;
};

// Owns the game, the device, the level and the models of the ray level. Build comes first, then
// the systems may start; they must be stopped before Destroy.
struct Scene {
    FBenchGame* game = nullptr;
    FLevel* level = nullptr;
    FPhysicsDevice* device = nullptr;
    std::vector<FModel*> models;
    std::vector<ZBWiiPart*> joined;  // parts whose slots hold partners
    Parts parts;

    ZBWiiPart* Spawn(float x, float y, float degrees, FModel* model) {
        // A quaternion holds the sine and cosine of half the turn, and pi * degrees / 360 is that
        // half in radians: 45 degrees give about 0.393.
        const float half = kPi * degrees / 360.0f;
        // The entity count grows with each spawn and nothing is removed while building, so the
        // names don't repeat.
        std::string name = "Part" + std::to_string(level->GetEntityCount());
        ZBWiiPart* part = static_cast<ZBWiiPart*>(
            level->SpawnEntity(ZBWiiPart::StaticGetClass(), FName(name.c_str()), nullptr, FVector3(x, y, 0.0f),
                               FQuaternion(0.0f, 0.0f, std::sin(half), std::cos(half)), -1));
        part->SetModel(model);
        part->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_STATIC);
        part->UpdateTransform();
        // The part goes to the device last, when its model, flags and transform are all set.
        device->AddEntity(part);
        return part;
    }

    // Makes a box model and keeps its reference in the list until Destroy releases it.
    FModel* Model(float hx, float hy) {
        models.push_back(BenchBox(hx, hy));
        return models.back();
    }

    // Order matters: Spawn needs the level and an initialised device, and the models must exist
    // before the parts that take them.
    void Build() {
        game = new (nullptr, FName("BenchGame"), FName::NONE, 0) FBenchGame();
        device = static_cast<FPhysicsDevice*>(
            FObject::StaticConstructObject(ZBWiiPhysicsDeviceBox2D::StaticGetClass(), nullptr, FName::NONE,
                                           FName::NONE, 0));
        device->Init();
        // The game takes a reference of its own beside the one from the construction, so Destroy
        // has two to give back.
        game->SetPhysicsDevice(device);
        level = new (nullptr, FName("Rays"), FName::NONE, 0) FLevel();
        level->EnableEditor(1);
        game->SetLevel(level);
        FModel* lampBody = Model(0.4f, 0.4f);
        FModel* sensorBody = Model(0.3f, 0.3f);
        FModel* block = Model(0.3f, 0.6f);
        FModel* mirror = Model(1.2f, 0.1f);
        FModel* wall = Model(0.2f, 1.5f);
        const uint32_t lit = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
        auto light = [&](ZBWiiPart* part) { return Value<ZBWiiLightValue>(part, "LightSystem"); };
        auto laser = [&](ZBWiiPart* part) { return Value<ZBWiiLaserValue>(part, "LaserSystem"); };
        auto power = [&](ZBWiiPart* part) { return Value<ZBWiiElectricityValue>(part, "ElectricitySystem"); };
        // Lamps in three rows, torches shining down above them.
        for (int i = 0; i < 20; i++) {
            // The first fifteen are lamps in rows at y = -10, -4 and 2, the last five torches at y
            // = 6: lamp 7 stands at x = 0, y = -4.
            const float x = -16.0f + 8.0f * float(i % 5), y = i < 15 ? -10.0f + 6.0f * float(i / 5) : 6.0f;
            ZBWiiPart* part = Spawn(x, y, 0.0f, lampBody);
            auto* data = new ZBWiiLightValue::SourceData();
            // Three intensities, 1.0, 1.1 and 1.2, so light credited to the wrong lamp can show in
            // the compared sum.
            data->Intensity = 1.0f + 0.1f * float(i % 3);
            if (i < 15) {
                BenchGive(light(part), new V::CircleShape(), At(x, y), lit, data, true)->SetRadius(7.0f);
            } else {
                auto* cone = new V::ConeShape();
                ZBWii2DCone c;
                c.SetDirection(FVector2(0.0f, -1.0f));
                c.SetRadius(8.0f);
                c.SetApertureAngle(0.785f);
                cone->SetCone(c);
                BenchGive(light(part), cone, At(x, y), lit, data, true);
            }
        }
        for (int i = 0; i < 40; i++) {
            // Ten columns, four rows: sensor 13 stands at x = -6, y = -4.
            const float x = -18.0f + 4.0f * float(i % 10), y = -8.0f + 4.0f * float(i / 10);
            auto* data = new ZBWiiLightValue::ReceiverData();
            parts.sensors.push_back(data);
            BenchGive(light(Spawn(x, y, 0.0f, sensorBody)), new V::PointShape(), At(x, y), V::SHAPE_ACTIVE, data,
                      false);
        }
        // The blocks stand in rows halfway between the sensors' rows, where they can cut off some
        // of the light.
        for (int i = 0; i < 20; i++) Spawn(-19.0f + 2.0f * float(i), -6.0f + 4.0f * float(i % 4), 0.0f, block);
        // Each laser fires right into a mirror that sends the beam up into
        // one that sends it right again, onto a target wall.
        for (int i = 0; i < 4; i++) {
            // The first laser's beam starts at (-21, 11), turns up near (-17, 11), turns right
            // near (-17, 17) and ends at the wall around (-13, 17). The others repeat this, each
            // 11 further right.
            const float x0 = -22.0f + 11.0f * float(i);
            ZBWiiPart* cannon = Spawn(x0 + 1.0f, 11.0f, 0.0f, lampBody);
            parts.emitters.push_back(
                BenchGive(laser(cannon), new L::Emitter(), At(x0 + 1.0f, 11.0f), V::SHAPE_ACTIVE, nullptr, true));
            auto* input = new ZBWiiElectricityValue::Data();
            parts.inputs.push_back(input);
            BenchGive(power(cannon), new V::PointShape(), At(x0 + 1.0f, 11.0f), V::SHAPE_ACTIVE, input, false);
            const int in = cannon->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Cable"), -1);
            for (int k = 0; k < 2; k++) {
                ZBWiiPart* part = Spawn(x0 + 5.0f, 11.0f + 6.0f * float(k), 45.0f, mirror);
                L::Mirror* m = BenchGive(laser(part), new L::Mirror(), At(x0 + 5.0f, 11.0f + 6.0f * float(k)), lit,
                                         nullptr, false);
                // A beam is sent on only where the hit's body and shape match these two numbers,
                // as the mirror test in PlainRays::Trace shows.
                m->SetBoneID(-1);
                m->SetShapeID(0);
            }
            ZBWiiPart* target = Spawn(x0 + 9.0f, 17.0f, 0.0f, wall);
            parts.targets.push_back(
                BenchGive(laser(target), new L::Hit(), At(x0 + 9.0f, 17.0f), V::SHAPE_ACTIVE, nullptr, false));
            ZBWiiPart* socket = Spawn(x0 + 2.0f, 21.0f, 0.0f, lampBody);
            auto* output = new ZBWiiElectricityValue::Data();
            // This reaches the laser's input over the cable; a beam is traced only when the input
            // is above ZBWiiLaser::POWER_THRESHOLD.
            output->Level = 100.0f;
            parts.outputs.push_back(output);
            BenchGive(power(socket), new V::PointShape(), At(x0 + 2.0f, 21.0f), V::SHAPE_ACTIVE, output, true);
            const int out = socket->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Cable"), -1);
            // The cable is entered on both parts, each slot naming the partner and the partner's
            // slot. PlainRays::From relies on the socket's cable being in slot 0.
            socket->ConnectSlot(out, cannon, -1, ZBWiiPart::SLOT_CONNECTED);
            socket->SetConnectSlotPartSlot(out, in);
            cannon->ConnectSlot(in, socket, -1, ZBWiiPart::SLOT_CONNECTED);
            cannon->SetConnectSlotPartSlot(in, out);
            joined.push_back(socket);
            joined.push_back(cannon);
        }
    }

    // What the parts do after the systems' step: sensors read their light,
    // lasers take their beam's points and reset their input.
    void PartsStep() {
        // Collect has to run before this, since the records it counts are emptied here. The
        // targets' reached flags are left as they are.
        for (ZBWiiLightValue::ReceiverData* d : parts.sensors) {
            d->Intensities.Empty(-1);
            d->Directions.Empty(-1);
        }
        for (L::Emitter* e : parts.emitters) e->PathPoints.Empty(-1);
        for (ZBWiiElectricityValue::Data* d : parts.inputs) d->Level = 0.0f;
    }

    void Destroy() {
        // The links go first, on both ends, so no part still names a partner while the level is
        // emptied.
        for (ZBWiiPart* part : joined) {
            for (int s = 0; s < part->GetConnectSlotCount(); s++) {
                part->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
            }
        }
        // Bodies leave the device while their entities still exist. An index may hold no entity,
        // hence the test.
        for (int i = 0; i < level->GetEntityCount(); i++) {
            if (FEntity* entity = level->GetEntity(i)) device->RemoveEntity(entity);
        }
        // The game lets go of the level before it is emptied and released; the models follow once
        // no part is left to use them.
        game->SetLevel(nullptr);
        level->Empty();
        level->Release();
        for (FModel* model : models) model->Release();
        // Gives back the game's reference; the one from the construction keeps the device alive
        // for Exit and is released after it.
        game->SetPhysicsDevice(nullptr);
        device->Exit();
        device->Release();
        game->Release();
    }
};

// The sums both sides are compared on.
struct Result {
    // Light records over all sensors; one sensor counts once for each light that reaches it.
    int arrivals = 0;
    double light = 0.0;
    int points = 0;
    double path = 0.0;
    int targets = 0;
};

// Counts must match exactly, sums within a tolerance that grows with their size: a light sum of 49
// may differ by 1e-4 * 50 = 0.005. A NaN on either side fails the test.
bool Same(const Result& a, const Result& b) {
    return a.arrivals == b.arrivals && a.points == b.points && a.targets == b.targets &&
           std::fabs(a.light - b.light) <= 1e-4 * (1.0 + std::fabs(a.light)) &&
           std::fabs(a.path - b.path) <= 1e-3 * (1.0 + std::fabs(a.path));
}

// Reads the systems' side out of the parts' records. It changes nothing, but must come after the
// step and before PartsStep.
Result Collect(const Parts& parts) {
    Result r;
    for (const ZBWiiLightValue::ReceiverData* d : parts.sensors) {
        r.arrivals += d->Intensities.GetCount();
        for (int i = 0; i < d->Intensities.GetCount(); i++) r.light += double(d->Intensities[i]);
    }
    for (const L::Emitter* e : parts.emitters) {
        r.points += e->PathPoints.GetCount();
        for (int i = 0; i < e->PathPoints.GetCount(); i++) r.path += double(e->PathPoints[i].x + e->PathPoints[i].y);
    }
    for (const L::Hit* t : parts.targets) r.targets += (t->GetShapeFlags() & V::SHAPE_REACHED) ? 1 : 0;
    return r;
}

// ---- the same work, directly on the device and over flat arrays ------------------------

struct PlainRays {
    // A light source; its part is kept so that its own sensors and its own body can be passed
    // over.
    struct Light {
        const FEntity* part;
        Flat shape;
        float ox, oy;  // where it shines from
        float intensity;
    };
    struct Sensor {
        const FEntity* part;
        Flat shape;
    };
    // What one sensor gets from one light: the strength and the unit direction back towards the
    // light.
    struct Arrival {
        int sensor;
        float intensity;
        float dx, dy;
    };
    // Surface that turns a beam; all three fields must match a hit.
    struct Mirror {
        const FEntity* part;
        int32_t body, shape;
    };
    // Keeps the latest hit on it. Once set, reached stays 1 for the whole run.
    struct Target {
        const FEntity* part;
        int32_t body = -1;
        FVector3 point{0.0f, 0.0f, 0.0f};
        int reached = 0;
    };
    struct Emitter {
        FEntity* part;
        FVector3 origin, direction;
        int input;  // index into levels
    };
    struct Wire {
        int from, to;  // indices into levels
    };

    // Borrowed from the scene, without a reference.
    FPhysicsDevice* device = nullptr;
    std::vector<Light> lights;
    std::vector<Sensor> sensors;
    std::vector<Arrival> arrivals;
    std::vector<Mirror> mirrors;
    std::vector<Target> targets;
    std::vector<Emitter> emitters;
    std::vector<Wire> wires;
    // The lasers' inputs come first, then one entry for each wired socket. Emitters and wires
    // refer to them by index, so growth of the vector does no harm.
    std::vector<float> levels;
    std::vector<FVector3> points;
    // One buffer for all rays, emptied before each cast. Whatever is needed from it after another
    // cast has to be copied out.
    FTArray<FPhysicsDevice::Hit> hits;
    // Casts made so far for the current emitter's beam.
    int segments = 0;

    // Copies the started systems' nodes. It takes for granted that every node has a value and that
    // shape 0 is the one that counts, as Scene::Build sets it up with one shape for each value and
    // side.
    void From(FPhysicsDevice* d, const ZBWiiSystem* power, const ZBWiiSystem* light, const ZBWiiSystem* laser) {
        device = d;
        hits.SetGrow(8);
        for (int s = 0; s < light->GetSourceCount(); s++) {
            const ZBWiiSystem::Node& node = light->GetSource(s);
            const V::Shape* shape = node.GetSystemValue()->GetSourceShape(0);
            Light l{node.GetPart(), FlatOf(0, shape, 0, nullptr), 0.0f, 0.0f,
                    static_cast<const ZBWiiLightValue::SourceData*>(shape->GetShapeData())->Intensity};
            // A cone shines from its apex, a circle from its centre.
            l.ox = shape->GetType() == V::KIND_CONE ? l.shape.ax : l.shape.x;
            l.oy = shape->GetType() == V::KIND_CONE ? l.shape.ay : l.shape.y;
            lights.push_back(l);
        }
        for (int r = 0; r < light->GetReceiverCount(); r++) {
            const ZBWiiSystem::Node& node = light->GetReceiver(r);
            const V::Shape* shape = node.GetSystemValue()->GetReceiverShape(0);
            sensors.push_back(Sensor{node.GetPart(), FlatOf(0, shape, 0, nullptr)});
        }
        for (int r = 0; r < laser->GetReceiverCount(); r++) {
            const ZBWiiSystem::Node& node = laser->GetReceiver(r);
            const V::Shape* shape = node.GetSystemValue()->GetReceiverShape(0);
            // Mirrors and targets share the receiver list; the shape's type tells them apart.
            if (const auto* m = dynamic_cast<const L::Mirror*>(shape)) {
                mirrors.push_back(Mirror{node.GetPart(), m->GetBoneID(), m->GetShapeID()});
            } else {
                targets.push_back(Target{node.GetPart()});
            }
        }
        // Runs in step with emitters: index k names the same laser in both.
        std::vector<const ZBWiiPart*> inputs;
        for (int s = 0; s < laser->GetSourceCount(); s++) {
            const ZBWiiSystem::Node& node = laser->GetSource(s);
            const FMatrix4& m = node.GetSystemValue()->GetSourceShape(0)->GetTransform();
            inputs.push_back(node.GetPart());
            levels.push_back(0.0f);
            // The beam leaves along the shape's own x axis, the first column of its matrix. At()
            // only moves the shape, so here that is (1, 0), to the right.
            emitters.push_back(Emitter{const_cast<ZBWiiPart*>(node.GetPart()), FVector3(m.m[0][3], m.m[1][3], 0.0f),
                                       FVector3(m.m[0][0], m.m[1][0], 0.0f), int(levels.size() - 1)});
        }
        for (int s = 0; s < power->GetSourceCount(); s++) {
            const ZBWiiSystem::Node& node = power->GetSource(s);
            const ZBWiiPart* to = node.GetPart()->GetConnectSlotPart(0);
            for (size_t k = 0; k < inputs.size(); k++) {
                if (inputs[k] != to) continue;
                // The socket's level is copied once; the plain side never resets it, just as the
                // scene's sockets keep theirs.
                levels.push_back(static_cast<const ZBWiiElectricityValue::Data*>(
                                     node.GetSystemValue()->GetSourceShape(0)->GetShapeData())
                                     ->Level);
                wires.push_back(Wire{int(levels.size() - 1), emitters[k].input});
            }
        }
    }

    // The nearest hit's index, ignoring the entity and (with its owner)
    // what it spawned; -1 for none.
    int Nearest(const FVector3& origin, const FEntity* ignore, bool owned, float* best) {
        // The caller puts the limit, a squared distance, into best; only hits nearer than that
        // count, and best then holds the winner's. At equal distances the earlier hit stays.
        int nearest = -1;
        for (int i = 0; i < hits.GetCount(); i++) {
            const FPhysicsDevice::Hit& hit = hits[i];
            // A hit without an entity is kept and can block. With owned set, things the ignored
            // entity spawned are passed over as well.
            if (hit.pEntity && (hit.pEntity == ignore || (owned && hit.pEntity->GetOwner() == ignore))) continue;
            // A hit with an infinite or NaN coordinate can't be ordered by distance and is left
            // out.
            if (!std::isfinite(hit.Point.x + hit.Point.y + hit.Normal.x + hit.Normal.y)) continue;
            const float dx = hit.Point.x - origin.x, dy = hit.Point.y - origin.y, dz = hit.Point.z - origin.z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < *best) {
                nearest = i;
                *best = d2;
            }
        }
        return nearest;
    }

    // Follows a beam from one hit to the next, calling itself at each mirror. The depth and the
    // segment count end beams that would bounce between mirrors for ever.
    void Trace(const FVector3& origin, const FVector3& direction, const FEntity* ignore, int depth) {
        if (depth > ZBWiiLaser::MAX_DEPTH || segments >= ZBWiiLaser::MAX_SEGMENTS) return;
        segments++;
        hits.Empty(-1);
        device->Raycast(FRay(origin, direction), hits);
        float best = 3.4e38f;
        const int n = Nearest(origin, ignore, false, &best);
        // Only the first segment notes its start; later ones begin at a hit point that is already
        // in the list. A beam over two mirrors leaves four points: start, mirror, mirror, wall.
        if (depth == 0) points.push_back(origin);
        if (n < 0) {
            // A beam that hits nothing is drawn to a fixed length and ends there.
            points.push_back(origin + direction * ZBWiiLaser::FREE_LENGTH);
            return;
        }
        // A copy, not a reference: the nested Trace below empties and refills hits while this one
        // is still needed.
        const FPhysicsDevice::Hit hit = hits[n];
        points.push_back(hit.Point);
        for (const Mirror& m : mirrors) {
            if (m.part != hit.pEntity || m.body != hit.Body || m.shape != hit.Shape) continue;
            // Reflection about the normal. For direction (1, 0) and normal (-0.707, 0.707) the dot
            // product is -0.707, so the result is (1, 0) + 1.414 * (-0.707, 0.707) = (0, 1):
            // straight up.
            FVector3 r = direction - hit.Normal * (2.0f * (direction | hit.Normal));
            const float length = r.Magnitude();
            // Scaled back to length 1 so rounding doesn't build up over the bounces. The mirror's
            // part is ignored by the next ray, which starts on its surface and would otherwise hit
            // it at once.
            if (length > 0.0f) Trace(hit.Point, r * (1.0f / length), hit.pEntity, depth + 1);
        }
        for (Target& t : targets) {
            if (t.part != hit.pEntity) continue;
            t.body = hit.Body, t.point = hit.Point, t.reached = 1;
        }
    }

    // Power comes first, because the lasers at the end read the inputs that the wires have just
    // filled.
    void Tick() {
        // Electricity.
        for (const Wire& w : wires) levels[size_t(w.to)] += levels[size_t(w.from)];
        // Light.
        for (const Light& l : lights) {
            for (size_t s = 0; s < sensors.size(); s++) {
                const Sensor& sensor = sensors[s];
                if (sensor.part == l.part) continue;
                // The overlap is tested before the ray: a sensor out of reach costs no cast.
                const float f = Overlap(l.shape, sensor.shape);
                if (f == 0.0f) continue;
                float dx = sensor.shape.x - l.ox, dy = sensor.shape.y - l.oy;
                const float length = std::sqrt(dx * dx + dy * dy);
                // A sensor exactly at the light's origin has no direction to cast in and is
                // skipped.
                if (!(length > 0.0f)) continue;
                const FVector3 origin(l.ox, l.oy, 0.0f);
                hits.Empty(-1);
                device->Raycast(FRay(origin, FVector3(dx / length, dy / length, 0.0f)), hits);
                // The limit is the sensor's own centre, so a body behind the sensor can't block
                // it.
                float nearest = dx * dx + dy * dy;
                const int n = Nearest(origin, l.part, true, &nearest);
                // Light arrives when nothing lies in front of the centre or when the nearest thing
                // is the sensor's own body; any other body throws a shadow.
                if (n >= 0 && hits[n].pEntity != sensor.part) continue;
                arrivals.push_back(Arrival{int(s), l.intensity * f, -dx / length, -dy / length});
            }
        }
        // Lasers.
        for (const Emitter& e : emitters) {
            if (!(levels[size_t(e.input)] > ZBWiiLaser::POWER_THRESHOLD)) continue;
            // The limit on segments holds for each laser's beam, not for all of them together.
            segments = 0;
            Trace(e.origin, e.direction, e.part, 0);
        }
    }

    // The same sums as the free Collect, taken from the flat lists, so that Same can compare the
    // two.
    Result Collect() const {
        Result r;
        r.arrivals = int(arrivals.size());
        for (const Arrival& a : arrivals) r.light += double(a.intensity);
        r.points = int(points.size());
        for (const FVector3& p : points) r.path += double(p.x + p.y);
        for (const Target& t : targets) r.targets += t.reached;
        return r;
    }

    void PartsStep() {
        arrivals.clear();
        points.clear();
        // Wires add to the inputs, so without this a laser would hold 100 after the first step,
        // 200 after the second and so on.
        for (const Emitter& e : emitters) levels[size_t(e.input)] = 0.0f;
    }
};

}  // namespace rays

// What one step left in the receivers' records, walked in the systems'
// list order, which is the order the plain loop gave its floats out in.
struct Records {
    std::vector<float> impacts, reports, heat;
};

// Lists what the systems wrote, one entry for each receiver shape and two for wind. Nodes without
// a value are skipped, which keeps the indices in step with the slots from Plain::From.
Records SystemRecords(const ZBWiiSystem* explosion, const ZBWiiSystem* wind, const ZBWiiSystem* fire) {
    Records out;
    auto each = [](const ZBWiiSystem* s, auto&& take) {
        for (int r = 0; r < s->GetReceiverCount(); r++) {
            const V* value = s->GetReceiver(r).GetSystemValue();
            for (int j = 0; value && j < value->GetReceiverShapeCount(); j++) take(value->GetReceiverShape(j));
        }
    };
    each(explosion, [&](const V::Shape* shape) {
        const auto* d = dynamic_cast<const ZBWiiExplosionValue::ExplosionReceiverData*>(shape->GetShapeData());
        // A shape without the expected record still adds a zero, so the entries after it don't
        // move.
        out.impacts.push_back(d ? d->Impact : 0.0f);
    });
    each(wind, [&](const V::Shape* shape) {
        const auto* d = dynamic_cast<const ZBWiiWindValue::WindReceiverData*>(shape->GetShapeData());
        out.reports.push_back(d ? d->ForceX : 0.0f);
        out.reports.push_back(d ? d->ForceY : 0.0f);
    });
    each(fire, [&](const V::Shape* shape) {
        const auto* d = dynamic_cast<const ZBWiiFireValue::Data*>(shape->GetShapeData());
        out.heat.push_back(d ? d->Heat : 0.0f);
    });
    return out;
}

// The plain loop's floats, as many as the systems' records.
Records PlainRecords(const Plain& plain, const Records& like) {
    Records out;
    // The vectors were made larger than needed; only the front part was given out. The systems'
    // count must not be larger than the vector, or the range would run past its end.
    out.impacts.assign(plain.impacts.begin(), plain.impacts.begin() + long(like.impacts.size()));
    out.reports.assign(plain.reports.begin(), plain.reports.begin() + long(like.reports.size()));
    out.heat.assign(plain.heat.begin(), plain.heat.begin() + long(like.heat.size()));
    return out;
}

// Equal within rounding, and not all zero: a step that reached nothing
// would compare equal and prove nothing.
bool SameRecords(const std::vector<float>& a, const std::vector<float>& b, int* reached) {
    // With different sizes the count is left untouched, so the caller has to set it beforehand.
    if (a.size() != b.size()) return false;
    *reached = 0;
    for (size_t i = 0; i < a.size(); i++) {
        // The tolerance grows with the value: an impact of 48.6 may differ by about 0.005. Written
        // as a negated test so that a NaN counts as a difference.
        if (!(std::fabs(a[i] - b[i]) <= 1e-4f * (1.0f + std::fabs(a[i])))) return false;
        if (a[i] != 0.0f) ++*reached;
    }
    return *reached > 0;
}

// The field systems against their plain loop; prints the figures, false when
// the two sides' first steps differ.
bool RunFields() {
    // Seconds far above any real round, so the first round replaces them.
    double systemsBest = 1e9, plainBest = 1e9;
    FLevel* level = new (nullptr, FName("Bench"), FName::NONE, 0) FLevel();
    FSimpleModel* model = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
    Build(level, model);
    auto make = [](FClass* c) {
        return static_cast<ZBWiiSystem*>(FObject::StaticConstructObject(c, nullptr, FName::NONE, FName::NONE, 1));
    };
    ZBWiiSystem* systems[3] = {make(ZBWiiExplosion::StaticGetClass()), make(ZBWiiWind::StaticGetClass()),
                               make(ZBWiiFire::StaticGetClass())};
    // Starting fills the node lists, so it must come before plain.From copies them.
    for (ZBWiiSystem* s : systems) s->Start(level);
    Plain plain;
    plain.From(systems[0], systems[1], systems[2]);
    std::printf("field systems' nodes: explosion %d/%d, wind %d/%d, fire %d/%d\n", systems[0]->GetSourceCount(),
                systems[0]->GetReceiverCount(), systems[1]->GetSourceCount(), systems[1]->GetReceiverCount(),
                systems[2]->GetSourceCount(), systems[2]->GetReceiverCount());
    // One step on each side before the comparison; impacts add up, so a second step on just one
    // side would make them differ.
    for (ZBWiiSystem* system : systems) system->Tick(1.0f / 60.0f, 0);
    plain.Tick();
    const Records a = SystemRecords(systems[0], systems[1], systems[2]);
    const Records b = PlainRecords(plain, a);
    int impacts = 0, reports = 0, heat = 0;
    // The first list that differs ends the chain, and the counts of the lists after it are then
    // printed as 0.
    const bool same = SameRecords(a.impacts, b.impacts, &impacts) && SameRecords(a.reports, b.reports, &reports) &&
                      SameRecords(a.heat, b.heat, &heat);
    std::printf("one step: %d of %zu shapes hit by blasts, %d of %zu wind reports, %d of %zu shapes heated; %s\n",
                impacts, a.impacts.size(), reports, a.reports.size(), heat, a.heat.size(),
                same ? "the plain loop agrees" : "THE PLAIN LOOP DIFFERS");
    // Timing is skipped when the sides differ: a ratio between two different kinds of work would
    // mean nothing.
    for (int round = 0; same && round < kRounds; round++) {
        const double s = Seconds([&] {
            for (int i = 0; i < kSteps; i++) {
                for (ZBWiiSystem* system : systems) system->Tick(1.0f / 60.0f, uint32_t(i));
            }
        });
        const double p = Seconds([&] {
            for (int i = 0; i < kSteps; i++) plain.Tick();
        });
        if (s < systemsBest) systemsBest = s;
        if (p < plainBest) plainBest = p;
    }
    std::printf("(checksum %g)\n", double(plain.pushes[0] + plain.pushes[1]));
    // The systems are stopped while the level still has its parts, then released, before the level
    // goes.
    for (ZBWiiSystem* s : systems) {
        s->Stop(level);
        s->Release();
    }
    level->Empty();
    level->Release();
    model->Release();
    if (!same) {
        std::fprintf(stderr, "systems_tick: the field systems and the plain loop differ\n");
        return false;
    }
    std::printf("field systems' step: %.3f us (%.0f steps a second; goal: at least 20000)\n",
                systemsBest / kSteps * 1e6, kSteps / systemsBest);
    std::printf("plain step:          %.3f us\n", plainBest / kSteps * 1e6);
    std::printf("ratio: %.2f (goal: at most 1.5)\n", systemsBest / plainBest);
    return true;
}

// The ray systems against their plain loop; prints the figures, false when
// the two sides' first steps differ.
bool RunRays() {
    using namespace rays;
    // Called for its effect, so that the class exists before Scene::Build makes an object of it;
    // the matching unregister call is at the end.
    rays::FBenchGame::StaticGetClass();
    Scene scene;
    scene.Build();
    auto make = [](FClass* c) {
        return static_cast<ZBWiiSystem*>(FObject::StaticConstructObject(c, nullptr, FName::NONE, FName::NONE, 1));
    };
    // In the game's order: power first, then what it drives.
    ZBWiiSystem* systems[3] = {make(ZBWiiElectricity::StaticGetClass()), make(ZBWiiLight::StaticGetClass()),
                               make(ZBWiiLaser::StaticGetClass())};
    for (ZBWiiSystem* s : systems) s->Start(scene.level);
    PlainRays plain;
    // The cable's partners and the lists are read here, so the scene must be complete and the
    // systems started.
    plain.From(scene.device, systems[0], systems[1], systems[2]);
    std::printf("ray systems' nodes: electricity %d, light %d/%d, laser %d/%d; %d bodies\n",
                systems[0]->GetSourceCount(), systems[1]->GetSourceCount(), systems[1]->GetReceiverCount(),
                systems[2]->GetSourceCount(), systems[2]->GetReceiverCount(), scene.level->GetEntityCount());
    auto systemsStep = [&](int i) {
        for (ZBWiiSystem* system : systems) system->Tick(1.0f / 60.0f, uint32_t(i));
    };
    systemsStep(0);
    plain.Tick();
    // Both results are taken before the parts' steps, which empty the lists they are summed from.
    const Result a = Collect(scene.parts), b = plain.Collect();
    std::printf("one step: %d arrivals of light (sum %.4f), %d beam points, %d targets hit; plain: %d (%.4f), %d, %d\n",
                a.arrivals, a.light, a.points, a.targets, b.arrivals, b.light, b.points, b.targets);
    // Two empty results would agree as well, so at least one beam point and one arrival are
    // required.
    const bool same = Same(a, b) && a.points > 0 && a.arrivals > 0;
    // Both sides clear up after the compared step, so the timed rounds start with empty records
    // and inputs at zero.
    scene.PartsStep();
    plain.PartsStep();
    double systemsBest = 1e9, plainBest = 1e9;
    for (int round = 0; same && round < kRounds; round++) {
        const double s = Seconds([&] {
            for (int i = 0; i < rays::kSteps; i++) {
                systemsStep(i);
                // Timed together with the step on both sides; without it the records would grow
                // from step to step.
                scene.PartsStep();
            }
        });
        const double p = Seconds([&] {
            for (int i = 0; i < rays::kSteps; i++) {
                plain.Tick();
                plain.PartsStep();
            }
        });
        if (s < systemsBest) systemsBest = s;
        if (p < plainBest) plainBest = p;
    }
    for (ZBWiiSystem* s : systems) {
        s->Stop(scene.level);
        s->Release();
    }
    scene.Destroy();
    // Only after Destroy has released the one object of this class.
    rays::FBenchGame::StaticUnregisterClass();
    if (!same) {
        std::fprintf(stderr, "systems_tick: the ray systems and the plain loop differ\n");
        return false;
    }
    std::printf("ray systems' step: %.3f us\n", systemsBest / rays::kSteps * 1e6);
    std::printf("plain step:        %.3f us\n", plainBest / rays::kSteps * 1e6);
    std::printf("ratio: %.2f (goal: at most 1.3)\n", systemsBest / plainBest);
    return true;
}

}  // namespace

// "fields" or "rays" runs only that level; no argument runs both.
int main(int argc, char** argv) {
    const bool fields = argc < 2 || std::strcmp(argv[1], "fields") == 0;
    // From here on the name means this flag and hides the namespace within main.
    const bool rays = argc < 2 || std::strcmp(argv[1], "rays") == 0;
    // An argument that is neither name ends with code 2, before the engine starts; 1 is kept for
    // sides that differ.
    if (!fields && !rays) {
        std::fprintf(stderr, "usage: bench_systems_tick [fields|rays]\n");
        return 2;
    }
    // The engine has to run before the game's classes are registered; the end of main undoes both
    // in the opposite order.
    StartBenchEngine();
    _ZBRegisterGameClasses();
    bool same = true;
    if (fields) same = RunFields() && same;
    // The call stands before same, so the ray level still runs after the field level has failed.
    if (rays) same = RunRays() && same;
    _ZBUnregisterGameClasses();
    FtExit();
    return same ? 0 : 1;
}
