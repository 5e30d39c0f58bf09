// The explosion, wind and fire systems' step on a level of 100 parts (10
// fans blowing cones, two of them pulling; 30 parts receiving wind on a
// point and a circle and blasts on a point; 20 loose parts without a wind
// value; 15 burning and 15 heated parts; 10 exploding explosives), against
// a plain loop doing the same overlap tests and sums over flat arrays made
// from the systems' node lists after their start. The level has no game, so
// neither side hands its forces to a physics device: the systems compute
// each force and its checks, the loop adds it into an array. Rounds
// alternate between the two; the best round of each (in the thread's
// processor time) counts. Goals: at most 1.5 times the plain loop, and at
// least 20,000 steps of the three systems a second on one core.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/invsqrt.h"
#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/math/matrix4.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiiexplosion.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiifire.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiiwind.h"
#include "game/systems/zbwiiwindvalue.h"
#include "benchengine.h"
#include "threadtime.h"

namespace {

const int kSteps = 2000;
const int kRounds = 9;
using V = ZBWiiSystemValue;

// ---- the level ---------------------------------------------------------------------

FMatrix4 At(float x, float y) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, 0.0f);
    return m;
}

template <typename S>
S* Add(V* value, S* shape, float x, float y, V::ShapeData* data, bool source, uint32_t flags) {
    shape->SetTransform(At(x, y));
    shape->SetShapeFlags(flags);
    if (data) {
        shape->SetShapeData(data);
        data->Release();
    }
    if (source) {
        value->AddSourceShape(shape);
    } else {
        value->AddReceiverShape(shape);
    }
    shape->Release();
    return shape;
}

template <typename T>
T* Value(ZBWiiPart* part, const char* system) {
    T* value = new (part, FName::NONE, FName::NONE, 0) T();
    part->AddSystemValue(FName(system), value);
    value->Release();
    return value;
}

void Build(FLevel* level, FModel* model) {
    const uint32_t on = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
    int n = 0;
    auto spawn = [&](float x, float y) {
        std::string name = "Part" + std::to_string(n++);
        ZBWiiPart* part = static_cast<ZBWiiPart*>(level->SpawnEntity(
            ZBWiiPart::StaticGetClass(), FName(name.c_str()), nullptr, FVector3(x, y, 0), FQuaternion(0, 0, 0, 1), -1));
        part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        part->UpdateTransform();
        return part;
    };
    for (int i = 0; i < 10; i++) {  // fans
        const float x = float(i % 5) * 4.0f, y = float(i / 5) * 8.0f;
        ZBWiiWindValue* wind = Value<ZBWiiWindValue>(spawn(x, y), "WindSystem");
        ZBWiiWindValue::WindSourceData* data = new ZBWiiWindValue::WindSourceData();
        data->Strength = 30.0f;
        data->Suction = i % 5 == 0;
        V::ConeShape* cone = new V::ConeShape();
        ZBWii2DCone c;
        c.SetDirection(FVector2(0.0f, 1.0f));
        c.SetRadius(6.0f);
        c.SetNearRadius(0.3f);
        c.SetApertureAngle(0.6f);
        cone->SetCone(c);
        Add(wind, cone, x, y, data, true, on);
    }
    for (int i = 0; i < 30; i++) {  // wind and blast receivers
        const float x = float(i % 10) * 2.0f + 0.5f, y = float(i / 10) * 3.0f + 1.0f;
        ZBWiiPart* part = spawn(x, y);
        ZBWiiWindValue* wind = Value<ZBWiiWindValue>(part, "WindSystem");
        Add(wind, new V::PointShape(), x, y, new ZBWiiWindValue::WindReceiverData(), false, V::SHAPE_ACTIVE);
        V::CircleShape* circle = Add(wind, new V::CircleShape(), x, y + 0.5f, new ZBWiiWindValue::WindReceiverData(),
                                     false, V::SHAPE_ACTIVE);
        circle->SetRadius(0.4f);
        ZBWiiExplosionValue* blast = Value<ZBWiiExplosionValue>(part, "ExplosionSystem");
        Add(blast, new V::PointShape(), x, y, new ZBWiiExplosionValue::ExplosionReceiverData(), false,
            V::SHAPE_ACTIVE);
    }
    for (int i = 0; i < 20; i++) spawn(float(i % 10) * 2.0f + 1.0f, float(i / 10) * 5.0f + 2.0f)->SetModel(model);
    for (int i = 0; i < 30; i++) {  // burning, then heated
        const float x = float(i % 10) * 2.0f, y = float(i / 10) * 3.0f + 10.0f;
        ZBWiiFireValue* fire = Value<ZBWiiFireValue>(spawn(x, y), "FireSystem");
        if (i < 15) {
            static_cast<V::CircleShape*>(Add(fire, new V::CircleShape(), x, y, nullptr, true, on))->SetRadius(2.5f);
            Add(fire, new V::PointShape(), x, y, new ZBWiiFireValue::Data(), false, V::SHAPE_ACTIVE);
        } else {
            Add(fire, new V::PointShape(), x, y, new ZBWiiFireValue::Data(), false, V::SHAPE_ACTIVE);
            static_cast<V::CircleShape*>(
                Add(fire, new V::CircleShape(), x + 0.5f, y, new ZBWiiFireValue::Data(), false, V::SHAPE_ACTIVE))
                ->SetRadius(0.5f);
        }
    }
    for (int i = 0; i < 10; i++) {  // explosives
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
    int part;
    int kind;
    int count;  // receiver shapes of its value
    float x, y;
    float radius;
    // cone
    float ax, ay, axisX, axisY, r2, n2, falloff, cosine, aperture;
    float strength;
    int suction;
    float* out;  // impact, heat or the wind report (two floats)
};

Flat FlatOf(int part, const V::Shape* shape, int count, float* out) {
    Flat f{};
    const FMatrix4& m = shape->GetTransform();
    f.part = part, f.kind = shape->GetType(), f.count = count, f.out = out;
    f.x = m.m[0][3], f.y = m.m[1][3];
    if (f.kind == V::KIND_CIRCLE) f.radius = static_cast<const V::CircleShape*>(shape)->GetRadius();
    if (f.kind == V::KIND_CONE) {
        const ZBWii2DCone& c = static_cast<const V::ConeShape*>(shape)->GetCone();
        f.ax = m.m[0][0] * c.GetPosition().x + m.m[0][1] * c.GetPosition().y + m.m[0][3];
        f.ay = m.m[1][0] * c.GetPosition().x + m.m[1][1] * c.GetPosition().y + m.m[1][3];
        f.axisX = m.m[0][0] * c.GetDirection().x + m.m[0][1] * c.GetDirection().y;
        f.axisY = m.m[1][0] * c.GetDirection().x + m.m[1][1] * c.GetDirection().y;
        f.r2 = c.GetRadiusSquared(), f.n2 = c.GetNearRadiusSquared(), f.falloff = c.GetFalloffFactor();
        f.cosine = c.GetApertureCosine(), f.aperture = c.GetApertureFactor();
    }
    return f;
}

inline float Cone(const Flat& c, float qx, float qy) {
    float vx = qx - c.ax, vy = qy - c.ay;
    const float d2 = vx * vx + vy * vy;
    if (d2 > c.r2 || d2 < c.n2 || !(d2 > 0.0f)) return 0.0f;
    const float y = BenchInvSqrt(d2);
    const float along = vx * y * c.axisX + vy * y * c.axisY;
    if (along < c.cosine) return 0.0f;
    const float f = (1.0f - c.falloff * (d2 - c.n2)) * c.aperture * (along - c.cosine);
    return f * f;
}

inline float Overlap(const Flat& a, const Flat& b) {
    if (a.kind == V::KIND_CIRCLE) {
        const float dx = b.x - a.x, dy = b.y - a.y, d2 = dx * dx + dy * dy;
        const float r2 = b.kind == V::KIND_POINT ? a.radius * a.radius : a.radius * a.radius + b.radius * b.radius;
        return d2 < r2 ? 1.0f - d2 / r2 : 0.0f;
    }
    if (b.kind == V::KIND_POINT) return Cone(a, b.x, b.y);
    float nx = a.ax - b.x, ny = a.ay - b.y;
    const float length = std::sqrt(nx * nx + ny * ny);
    if (length > 0.0f) nx /= length, ny /= length;
    return Cone(a, b.x + b.radius * nx, b.y + b.radius * ny);
}

inline void Normalise(float& x, float& y) {
    const float s = x * x + y * y;
    if (!(s > 0.0f)) {
        x = y = 0.0f;
        return;
    }
    const float inv = 1.0f / std::sqrt(s);
    x *= inv, y *= inv;
}

struct Plain {
    std::vector<Flat> blasts, hits, fans, vanes, burning, heated;
    std::vector<float> impacts, heat, reports, pushes;
    std::vector<Flat> loose;

    // Copies of the systems' lists; records get their own floats here.
    void From(const ZBWiiSystem* explosion, const ZBWiiSystem* wind, const ZBWiiSystem* fire) {
        std::vector<const ZBWiiPart*> parts;
        auto id = [&](const ZBWiiPart* p) {
            for (size_t i = 0; i < parts.size(); i++) {
                if (parts[i] == p) return int(i);
            }
            parts.push_back(p);
            return int(parts.size() - 1);
        };
        impacts.assign(64, 0.0f), heat.assign(64, 0.0f), reports.assign(256, 0.0f);
        size_t nImpact = 0, nHeat = 0, nReport = 0;
        auto each = [&](const ZBWiiSystem* s, bool sources, std::vector<Flat>& out, std::vector<float>* store,
                        size_t* used, int floats) {
            for (int i = 0; i < (sources ? s->GetSourceCount() : s->GetReceiverCount()); i++) {
                const ZBWiiSystem::Node& node = sources ? s->GetSource(i) : s->GetReceiver(i);
                const V* value = node.GetSystemValue();
                const int part = id(node.GetPart());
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
                    Flat f = FlatOf(part, shape, value->GetReceiverShapeCount(), slot);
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
        pushes.assign(2, 0.0f);
    }

    void Tick() {
        float fx = 0.0f, fy = 0.0f;
        // Explosion.
        for (const Flat& b : blasts) {
            for (const Flat& h : hits) {
                if (h.part == b.part) continue;
                const float f = Overlap(b, h);
                if (f == 0.0f) continue;
                *h.out += b.strength * f;
                float dx = h.x - b.x, dy = h.y - b.y;
                Normalise(dx, dy);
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
                if (!(f >= 0.001f)) continue;
                float dx = v.x - s.ax, dy = v.y - s.ay;
                Normalise(dx, dy);
                if (s.suction) f = -f;
                wx += dx * s.strength * f, wy += dy * s.strength * f;
            }
            return std::pair<float, float>(wx, wy);
        };
        for (const Flat& v : vanes) {
            auto [wx, wy] = blow(v);
            wx /= float(v.count), wy /= float(v.count);
            if (std::sqrt(wx * wx + wy * wy) > 0.001f) v.out[0] = wx, v.out[1] = wy;
            fx += wx, fy += wy;
        }
        for (const Flat& v : loose) {
            auto [wx, wy] = blow(v);
            fx += wx, fy += wy;
        }
        // Fire.
        for (const Flat& h : heated) *h.out = 0.0f;
        for (const Flat& s : burning) {
            for (const Flat& h : heated) {
                if (h.part == s.part) continue;
                const float f = Overlap(s, h);
                if (f > 0.0f) *h.out += f;
            }
        }
        pushes[0] += fx, pushes[1] += fy;
    }
};

}  // namespace

int main() {
    StartBenchEngine();
    _ZBRegisterGameClasses();
    double systemsBest = 1e9, plainBest = 1e9;
    {
        FLevel* level = new (nullptr, FName("Bench"), FName::NONE, 0) FLevel();
        FSimpleModel* model = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
        Build(level, model);
        auto make = [](FClass* c) {
            return static_cast<ZBWiiSystem*>(FObject::StaticConstructObject(c, nullptr, FName::NONE, FName::NONE, 1));
        };
        ZBWiiSystem* systems[3] = {make(ZBWiiExplosion::StaticGetClass()), make(ZBWiiWind::StaticGetClass()),
                                   make(ZBWiiFire::StaticGetClass())};
        for (ZBWiiSystem* s : systems) s->Start(level);
        Plain plain;
        plain.From(systems[0], systems[1], systems[2]);
        std::printf("nodes: explosion %d/%d, wind %d/%d, fire %d/%d\n", systems[0]->GetSourceCount(),
                    systems[0]->GetReceiverCount(), systems[1]->GetSourceCount(), systems[1]->GetReceiverCount(),
                    systems[2]->GetSourceCount(), systems[2]->GetReceiverCount());
        for (int round = 0; round < kRounds; round++) {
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
        for (ZBWiiSystem* s : systems) {
            s->Stop(level);
            s->Release();
        }
        level->Empty();
        level->Release();
        model->Release();
    }
    _ZBUnregisterGameClasses();
    FtExit();
    std::printf("systems' step: %.3f us (%.0f steps a second; goal: at least 20000)\n", systemsBest / kSteps * 1e6,
                kSteps / systemsBest);
    std::printf("plain step:    %.3f us\n", plainBest / kSteps * 1e6);
    std::printf("ratio: %.2f (goal: at most 1.5)\n", systemsBest / plainBest);
    return 0;
}
