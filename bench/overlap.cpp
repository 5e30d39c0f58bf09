// The systems' shape overlap strength: one million tests over a mix of the
// eight shape pairs that give a strength (circle-point, circle-circle,
// cone-point, cone-circle, rect-point, rect-circle and both swapped pairs),
// through ZBWiiSystem::OverlapTest and through the same formulas written
// inline over plain floats. Every system tick of a run makes these tests,
// so the shape classes should cost little over the bare arithmetic
// (goal: at most 1.3 times the inline time).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/benchengine.h"
#include "bench/invsqrt.h"
#include "engine/math/matrix4.h"
#include "game/parts/zbwiicone.h"
#include "game/systems/zbwiisystem.h"
#include "game/systems/zbwiisystemvalue.h"

namespace {

// Builds one set of shape pairs in two forms, engine objects and flat float records copied from
// them, and times a million strength tests over each form. BuildMix creates the shapes and has
// PlainOf copy each one once it is fully set up, so both benchmarks see the same geometry. Inline
// then picks a formula by the two kinds, with ConeInline serving both cone pairs. The engine has
// to be started before the shapes are made and shut down only after they are released.
constexpr int kCalls = 1000000;
// Must equal the number of cases in BuildMix's switch, which picks the pair by i % kPairs.
constexpr int kPairs = 8;
using V = ZBWiiSystemValue;

FMatrix4 At(float x, float y, float angle) {
    FMatrix4 rotation, translation, out;
    FtMatrixRotationZ(&rotation, angle);
    FtMatrixTranslation(&translation, x, y, 0.0f);
    return *FtMatrixMultiply(&out, &rotation, &translation);
}

// The same shapes as plain floats.
struct Plain {
    // Copied from GetType(), so these numbers have to agree with the KIND_ values; Inline compares
    // against the bare numbers.
    int kind;  // 1 point, 2 circle, 3 cone, 4 rect
    // The x and y rows of the transform without their z column; m03 and m13 are the position.
    float m00, m01, m03, m10, m11, m13;
    float radius;
    float hx, hy;
    // Filled for cones only; r2 and n2 are squared distances.
    float px, py, dx, dy, r2, n2, falloff, cosine, aperture;
};

// Entry i of a is tested against entry i of b, and pa and pb hold the same pairs as floats. It
// owns one reference to each shape, so pass it by reference: a copy would release them twice.
struct Mix {
    std::vector<V::Shape*> a, b;
    std::vector<Plain> pa, pb;
    ~Mix() {
        for (V::Shape* s : a) s->Release();
        for (V::Shape* s : b) s->Release();
    }
};

// Takes a snapshot, so a change made to the shape afterwards does not reach the record. The kind
// is checked before each cast, and fields the kind lacks stay zero.
Plain PlainOf(const V::Shape* shape) {
    Plain p{};
    const FMatrix4& m = shape->GetTransform();
    p.kind = shape->GetType();
    p.m00 = m.m[0][0], p.m01 = m.m[0][1], p.m03 = m.m[0][3];
    p.m10 = m.m[1][0], p.m11 = m.m[1][1], p.m13 = m.m[1][3];
    if (p.kind == V::KIND_CIRCLE) p.radius = static_cast<const V::CircleShape*>(shape)->GetRadius();
    if (p.kind == V::KIND_RECT) {
        p.hx = static_cast<const V::RectShape*>(shape)->GetExtents().x;
        p.hy = static_cast<const V::RectShape*>(shape)->GetExtents().y;
    }
    if (p.kind == V::KIND_CONE) {
        const ZBWii2DCone& c = static_cast<const V::ConeShape*>(shape)->GetCone();
        p.px = c.GetPosition().x, p.py = c.GetPosition().y, p.dx = c.GetDirection().x, p.dy = c.GetDirection().y;
        p.r2 = c.GetRadiusSquared(), p.n2 = c.GetNearRadiusSquared(), p.falloff = c.GetFalloffFactor();
        p.cosine = c.GetApertureCosine(), p.aperture = c.GetApertureFactor();
    }
    return p;
}

void BuildMix(Mix& mix) {
    for (int i = 0; i < kPairs * 16; i++) {
        // Runs from 0 to 0.75, but a given case meets only two values: case 3 gets 0.15 and 0.55.
        // The 128 entries are therefore 16 different pairs, each present 8 times. Points and
        // circles shift together, which leaves their distance unchanged; cones and rects stay put,
        // so there the shift does alter the geometry.
        const float jitter = 0.05f * float(i % 16);
        auto point = [&](float x, float y) {
            V::PointShape* s = new V::PointShape();
            s->SetTransform(At(x + jitter, y, 0));
            return static_cast<V::Shape*>(s);
        };
        auto circle = [&](float x, float y, float r) {
            V::CircleShape* s = new V::CircleShape();
            s->SetTransform(At(x + jitter, y, 0));
            s->SetRadius(r);
            return static_cast<V::Shape*>(s);
        };
        auto cone = [&]() {
            V::ConeShape* s = new V::ConeShape();
            ZBWii2DCone c;
            c.SetDirection(FVector2(1, 0));
            c.SetRadius(4.0f);
            c.SetNearRadius(0.5f);
            c.SetApertureAngle(0.7f);
            s->SetCone(c);
            s->SetTransform(At(0, 0, 0.1f));
            return static_cast<V::Shape*>(s);
        };
        auto rect = [&]() {
            V::RectShape* s = new V::RectShape();
            s->SetExtents(FVector2(1.0f, 0.5f));
            s->SetTransform(At(0.2f, 0.1f, 0.4f));
            return static_cast<V::Shape*>(s);
        };
        V::Shape* a = nullptr;
        V::Shape* b = nullptr;
        // The last two cases put the rect second, which makes the test swap its arguments.
        switch (i % kPairs) {
            case 0: a = circle(0, 0, 2), b = point(1, 0.5f); break;
            case 1: a = circle(0, 0, 1), b = circle(1, 0.2f, 1); break;
            case 2: a = cone(), b = point(2, 0.4f); break;
            case 3: a = cone(), b = circle(2.5f, 0.3f, 0.5f); break;
            case 4: a = rect(), b = point(0.5f, 0.3f); break;
            case 5: a = rect(), b = circle(1.4f, 0.6f, 0.5f); break;
            case 6: a = point(0.5f, 0.3f), b = rect(); break;
            default: a = circle(1.4f, 0.6f, 0.5f), b = rect(); break;
        }
        mix.a.push_back(a);
        mix.b.push_back(b);
        mix.pa.push_back(PlainOf(a));
        mix.pb.push_back(PlainOf(b));
    }
}

// Strength of a cone at the point (qx, qy). The apex takes the whole transform, the axis only its
// rotation part.
inline float ConeInline(const Plain& c, float qx, float qy) {
    const float ax = c.m00 * c.px + c.m01 * c.py + c.m03, ay = c.m10 * c.px + c.m11 * c.py + c.m13;
    const float axisX = c.m00 * c.dx + c.m01 * c.dy, axisY = c.m10 * c.dx + c.m11 * c.dy;
    float vx = qx - ax, vy = qy - ay;
    const float d2 = vx * vx + vy * vy;
    // Comparing squares rejects points out of range before the inverse root is needed. The near
    // limit also keeps d2 above zero for the mix's cones.
    if (d2 > c.r2 || d2 < c.n2) return 0.0f;
    const float y = BenchInvSqrt(d2);
    // Cosine of the angle between the axis and the direction to the point, given a unit axis.
    const float along = vx * y * axisX + vy * y * axisY;
    if (along < c.cosine) return 0.0f;
    // The distance factor is 1 at the near radius and shrinks with d2; the angle factor is 0 at
    // the cone's edge.
    const float f = (1.0f - c.falloff * (d2 - c.n2)) * c.aperture * (along - c.cosine);
    return f * f;
}

// Handles just the eight listed pairs: whatever is neither circle nor cone in a is taken for a
// rect.
inline float Inline(const Plain* a, const Plain* b) {
    if (b->kind == 4 && (a->kind == 1 || a->kind == 2)) std::swap(a, b);
    const float qx = b->m03, qy = b->m13;
    if (a->kind == 2) {
        const float dx = qx - a->m03, dy = qy - a->m13, d2 = dx * dx + dy * dy;
        if (b->kind == 1) {
            const float r2 = a->radius * a->radius;
            // Case 0 has d2 = 1.25 and r2 = 4, giving 0.6875.
            return d2 < r2 ? 1.0f - d2 / r2 : 0.0f;
        }
        // This is the sum of the squares, not the square of the sum: two unit circles reach zero
        // at a distance of about 1.41, not 2. Case 1 gives 1 - 1.04 / 2 = 0.48.
        const float sum = a->radius * a->radius + b->radius * b->radius;
        return d2 < sum ? 1.0f - d2 / sum : 0.0f;
    }
    if (a->kind == 3) {
        if (b->kind == 1) return ConeInline(*a, qx, qy);
        const float ax = a->m00 * a->px + a->m01 * a->py + a->m03, ay = a->m10 * a->px + a->m11 * a->py + a->m13;
        // A circle is tested by its point nearest the apex, found by stepping one radius from its
        // centre towards the apex. The centre must not lie on the apex, or the division below has
        // no direction to give.
        float nx = ax - qx, ny = ay - qy;
        const float length = std::sqrt(nx * nx + ny * ny);
        nx /= length, ny /= length;
        return ConeInline(*a, qx + b->radius * nx, qy + b->radius * ny);
    }
    // Inverting the 2 x 2 part brings the centre into the rect's own frame, where its sides are
    // parallel to the axes. The determinant must not be zero; for a pure rotation it is 1.
    const float det = a->m00 * a->m11 - a->m01 * a->m10;
    const float dx = qx - a->m03, dy = qy - a->m13;
    const float x = (a->m11 * dx - a->m01 * dy) / det, y = (a->m00 * dy - a->m10 * dx) / det;
    const float hx = a->hx, hy = a->hy;
    if (-hx <= x && x <= hx && -hy <= y && y <= hy) return 1.0f;
    if (b->kind == 1) return 0.0f;
    const float r = b->radius;
    // Quick rejection against the rect grown by the radius. Near a corner this is not enough:
    // (1.4, 0.9) with radius 0.5 gets through, yet its squared distance to the corner (1, 0.5) is
    // 0.32, above 0.25, so the edge loop yields 0.
    if (x < -hx - r || x > hx + r || y < -hy - r || y > hy + r) return 0.0f;
    // The first corner is repeated at the end so that edge e can always run from c[e] to c[e + 1].
    const float c[5][2] = {{-hx, hy}, {hx, hy}, {hx, -hy}, {-hx, -hy}, {-hx, hy}};
    for (int e = 0; e < 4; e++) {
        const float ex = c[e + 1][0] - c[e][0], ey = c[e + 1][1] - c[e][1];
        float t = ((x - c[e][0]) * ex + (y - c[e][1]) * ey) / (ex * ex + ey * ey);
        // Clamping keeps the nearest point on the edge itself rather than on the line through it.
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const float px = x - (c[e][0] + t * ex), py = y - (c[e][1] + t * ey);
        if (px * px + py * py < r * r) return 1.0f;
    }
    return 0.0f;
}

void OverlapThroughSystem(benchmark::State& state) {
    StartBenchEngine();
    {
        // The inner block ends the mix's life before FtExit, so the shapes are released while the
        // engine is still up.
        Mix mix;
        BuildMix(mix);
        const size_t n = mix.a.size();
        for (auto _ : state) {
            float sum = 0.0f;
            for (int i = 0; i < kCalls; i++) sum += ZBWiiSystem::StaticOverlapTest(mix.a[i % n], mix.b[i % n]);
            // Without a use of the sum the compiler could drop the whole loop.
            benchmark::DoNotOptimize(sum);
        }
    }
    FtExit();
}
// With a million tests per iteration, one millisecond reads as one nanosecond per test.
BENCHMARK(OverlapThroughSystem)->Unit(benchmark::kMillisecond);

void OverlapInline(benchmark::State& state) {
    StartBenchEngine();
    {
        // The engine shapes are built here too, but only as the source of the float records; the
        // timed loop reads just those.
        Mix mix;
        BuildMix(mix);
        const size_t n = mix.pa.size();
        for (auto _ : state) {
            float sum = 0.0f;
            for (int i = 0; i < kCalls; i++) sum += Inline(&mix.pa[i % n], &mix.pb[i % n]);
            benchmark::DoNotOptimize(sum);
        }
    }
    FtExit();
}
BENCHMARK(OverlapInline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
