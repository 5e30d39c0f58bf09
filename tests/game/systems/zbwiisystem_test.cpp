// The simulation system base: the overlap strength of every pair of shape
// kinds with its boundaries, node lists and what a stop releases.
#include "game/systems/zbwiisystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/app/level.h"
#include "game/parts/zbwiicone.h"
#include "game/systems/zbwiisystemstep.h"
#include "support/game/partdouble.h"

namespace zbwiisystemtest {

constexpr float kPi = 3.14159265358979323846f;
using V = ZBWiiSystemValue;

// Only Rect passes an angle, and its one turned shape sits at the origin. The order of rotation
// and translation starts to matter once a turned shape is placed elsewhere.
FMatrix4 At(float x, float y, float angle = 0.0f) {
    FMatrix4 rotation, translation, m;
    FtMatrixRotationZ(&rotation, angle);
    FtMatrixTranslation(&translation, x, y, 0.0f);
    FtMatrixMultiply(&m, &rotation, &translation);
    return m;
}

// Shapes made for one case and released with it.
struct Shapes {
    ~Shapes() {
        for (V::Shape* shape : all) shape->Release();
    }
    V::PointShape* Point(float x, float y) {
        V::PointShape* s = new V::PointShape();
        s->SetTransform(At(x, y));
        all.push_back(s);
        return s;
    }
    V::CircleShape* Circle(float x, float y, float r) {
        V::CircleShape* s = new V::CircleShape();
        s->SetTransform(At(x, y));
        s->SetRadius(r);
        all.push_back(s);
        return s;
    }
    // A cone at (x, y) pointing along +x with radii 4 and 1 and the half-angle.
    V::ConeShape* Cone(float x, float y, float aperture, float radius = 4.0f, float nearRadius = 1.0f) {
        V::ConeShape* s = new V::ConeShape();
        ZBWii2DCone cone;
        // The direction is given in the cone's own space. The transform set below only moves the
        // cone, so its axis still runs along +x in the world.
        cone.SetDirection(FVector2(1.0f, 0.0f));
        cone.SetRadius(radius);
        cone.SetNearRadius(nearRadius);
        cone.SetApertureAngle(aperture);
        s->SetCone(cone);
        s->SetTransform(At(x, y));
        all.push_back(s);
        return s;
    }
    V::RectShape* Rect(float x, float y, float hx, float hy, float angle = 0.0f) {
        V::RectShape* s = new V::RectShape();
        s->SetTransform(At(x, y, angle));
        s->SetExtents(FVector2(hx, hy));
        all.push_back(s);
        return s;
    }
    // Holds one reference per shape, which the destructor gives up. The pointers handed out are
    // borrowed: a test must not release them, and the Shapes object has to outlive any table that
    // uses them.
    std::vector<V::Shape*> all;
};

// The cone's strength at distance d on its axis and the angle off it.
float ConeAt(float d, float off, float aperture) {
    const float c = std::cos(off);
    const float f = (1.0f - (d * d - 1.0f) / 15.0f) / (1.0f - std::cos(aperture)) * (c - std::cos(aperture));
    return f * f;
}

// The order of the arguments is part of what is tested: a circle followed by a point has a
// strength, a point followed by a circle has none, while a rectangle gives its result from either
// side.
TEST(SystemOverlapTest, EveryPairOfKindsAndItsBoundaries) {
    Shapes s;
    struct Case {
        const char* what;
        V::Shape* a;
        V::Shape* b;
        float strength;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first row expects 1 - 1/4 = 0.75, at distance 1 in a radius of 2. Circles of radius 1
    // placed 1.5 apart expect 0 although their outlines cross. From the rectangle's corner (1, 1)
    // to (1.6, 1.6) is about 0.85, more than the radius 0.8, while to (1.5, 1.5) it is about 0.71,
    // so only the second touches. The circle at 9.5 has its nearest point 3.5 from the cone's
    // apex, giving 0.25^2 = 0.0625.
    const Case cases[] = {
        {"circle, point inside", s.Circle(0, 0, 2), s.Point(1, 0), 0.75f},
        {"point first gives nothing", s.Point(1, 0), s.Circle(0, 0, 2), 0.0f},
        {"circle, point on the rim", s.Circle(0, 0, 2), s.Point(2, 0), 0.0f},
        {"circle of radius 0", s.Circle(0, 0, 0), s.Point(0, 0), 0.0f},
        {"two circles 1.5 apart", s.Circle(0, 0, 1), s.Circle(1.5f, 0, 1), 0.0f},
        {"two circles 1 apart", s.Circle(0, 0, 1), s.Circle(1, 0, 1), 0.5f},
        {"point, point", s.Point(0, 0), s.Point(0, 0), 0.0f},
        {"circle, cone", s.Circle(0, 0, 5), s.Cone(0, 0, 1.0f), 0.0f},
        {"circle, rect swapped", s.Circle(0, 0, 0.5f), s.Rect(0, 0, 1, 1), 1.0f},
        {"point, rect swapped", s.Point(1, 1), s.Rect(0, 0, 1, 1), 1.0f},
        {"rect, point on the edge", s.Rect(0, 0, 1, 0.5f), s.Point(1, 0.5f), 1.0f},
        {"rect, point outside", s.Rect(0, 0, 1, 0.5f), s.Point(1.01f, 0), 0.0f},
        {"turned rect, point", s.Rect(0, 0, 2, 0.5f, kPi / 2), s.Point(0, 1.5f), 1.0f},
        {"rect, circle beyond a corner", s.Rect(0, 0, 1, 1), s.Circle(1.6f, 1.6f, 0.8f), 0.0f},
        {"rect, circle near a corner", s.Rect(0, 0, 1, 1), s.Circle(1.5f, 1.5f, 0.8f), 1.0f},
        {"rect, circle beside an edge", s.Rect(0, 0, 1, 1), s.Circle(1.5f, 0, 0.6f), 1.0f},
        {"rect, circle too far", s.Rect(0, 0, 1, 1), s.Circle(3, 0, 0.6f), 0.0f},
        {"rect, rect", s.Rect(0, 0, 1, 1), s.Rect(0, 0, 1, 1), 0.0f},
        {"rect, cone", s.Rect(0, 0, 1, 1), s.Cone(0, 0, 1.0f), 0.0f},
        {"singular rect", s.Rect(0, 0, 1, 1), s.Point(0, 0), 0.0f},
        {"cone, point on the axis", s.Cone(0, 0, kPi / 4), s.Point(2, 0), ConeAt(2, 0, kPi / 4)},
        {"cone, point off the axis", s.Cone(0, 0, kPi / 4), s.Point(2 * std::cos(0.3f), 2 * std::sin(0.3f)),
         ConeAt(2, 0.3f, kPi / 4)},
        {"cone, point outside the angle", s.Cone(0, 0, kPi / 4), s.Point(0, 2), 0.0f},
        {"cone, point beyond the radius", s.Cone(0, 0, kPi / 4), s.Point(4.5f, 0), 0.0f},
        {"cone, point inside the near radius", s.Cone(0, 0, kPi / 4), s.Point(0.5f, 0), 0.0f},
        {"cone of aperture 0", s.Cone(0, 0, 0.0f), s.Point(2, 0), 0.0f},
        {"cone, point at the apex", s.Cone(0, 0, kPi / 4, 4.0f, 0.0f), s.Point(0, 0), 0.0f},
        {"cone without falloff", s.Cone(0, 0, kPi / 4, 1.0f, 1.0f), s.Point(1, 0), 0.0f},
        {"cone, cone", s.Cone(0, 0, 1.0f), s.Cone(0, 0, 1.0f), 0.0f},
        {"cone, circle: its nearest point", s.Cone(5, 5, kPi / 4), s.Circle(9.5f, 5, 1), ConeAt(3.5f, 0, kPi / 4)},
        {"cone, circle on the apex", s.Cone(5, 5, kPi / 4), s.Circle(5, 5, 1), 0.0f},
        {"circle not a number", s.Circle(nan, 0, 2), s.Point(1, 0), 0.0f},
    };
    // The singular rectangle: all scale gone.
    FMatrix4 flat;
    FtMatrixScaling(&flat, 0.0f, 0.0f, 0.0f);
    // Index 19 is the "singular rect" row, counted from 0. A row added or removed above it has to
    // change this number too, or another case's shape is flattened instead. The table is const,
    // but the shapes it points to can still be changed.
    cases[19].a->SetTransform(flat);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const float strength = ZBWiiSystem::StaticOverlapTest(c.a, c.b);
        // The cone's inverse square root is an estimate: a percent of slack.
        EXPECT_NEAR(strength, c.strength, 1e-2);
        // The slack above would let through a value slightly below 0 or above 1, and this check
        // does not. A result that is not a number fails it as well, because both comparisons are
        // then false.
        EXPECT_TRUE(strength >= 0.0f && strength <= 1.0f);
    }
    EXPECT_EQ(ZBWiiSystem::StaticOverlapTest(nullptr, cases[0].b), 0.0f);
}

// The reach test lets the systems skip a source for a receiver without the
// overlap test; it may only do so where that test gives 0. Points and
// circles are placed around sources of each kind, near and far, with small
// and large coordinates, along the axes where the reach's square comes
// closest to the round reach, and all round.
TEST(SystemReachTest, BeyondTheReachTheOverlapIsAlwaysZero) {
    namespace step = zbwiisystemstep;
    Shapes s;
    struct Source {
        const char* what;
        V::Shape* shape;
        float reach;  // the distance the overlap can reach
    };
    // Near 40000 neighbouring floats are about 0.004 apart, coarser than the finest sample steps
    // below. The far sources therefore check that rounding of the places never makes the reach
    // test skip a receiver that still has a strength.
    const Source sources[] = {
        {"circle", s.Circle(0, 0, 2), 2.0f},
        {"wide cone", s.Cone(3, -2, 1.5f, 4.0f, 0.0f), 4.0f},
        {"narrow cone", s.Cone(-1, 1, 0.3f, 6.0f, 1.0f), 6.0f},
        {"circle far out", s.Circle(40000, -30000, 3), 3.0f},
        {"cone far out", s.Cone(-50000, 25000, 1.2f, 5.0f, 0.5f), 5.0f},
    };
    const float radii[] = {0.0f, 0.5f, 1.5f};
    int beyond = 0, reached = 0, skipped = 0;
    for (const Source& source : sources) {
        SCOPED_TRACE(source.what);
        const step::SourceFlat a = step::TakeSource(source.shape);
        const step::Reach reach = step::ReachOf(a);
        // Samples are laid out around the point the reach is measured from, which for a cone is
        // its apex.
        const float cx = source.shape->GetType() == V::KIND_CONE ? a.apexX : a.x;
        const float cy = source.shape->GetType() == V::KIND_CONE ? a.apexY : a.y;
        for (float r : radii) {
            const uint8_t kind = r > 0.0f ? V::KIND_CIRCLE : V::KIND_POINT;
            // The check is one-sided. A receiver within the reach may still have strength 0, which
            // only costs an overlap test; a receiver beyond it with any strength is a failure.
            // Strength is counted before the early return so that near samples add to the reached
            // count.
            auto check = [&](float x, float y) {
                const step::Flat b{nullptr, kind, x, y, r};
                const float strength = step::Test(a, b);
                if (strength > 0.0f) reached++;
                if (!step::Reached(b).Beyond(reach)) return;
                beyond++;
                if (strength != 0.0f) {
                    skipped++;
                    ADD_FAILURE() << "skipped at (" << x << ", " << y << ") radius " << r << ": " << strength;
                }
            };
            const float edge = source.reach + r;
            for (int k = -200; k <= 200; k++) {
                // Runs from 2 percent inside the edge to 2 percent outside. For the circle of
                // reach 2 and a receiver radius of 0.5 the edge is 2.5, and d goes from 2.45 to
                // 2.55 in steps of 0.00025.
                const float d = edge * (1.0f + 0.0001f * float(k));
                // Along the axes, a little off them, and all round.
                for (float off : {0.0f, 0.001f, -0.01f}) {
                    check(cx + d, cy + off);
                    check(cx - d, cy + off);
                    check(cx + off, cy + d);
                    check(cx + off, cy - d);
                }
                // About 1.8 degrees per step, so k from -200 to 200 makes two full turns while the
                // distance grows across the edge.
                const float angle = 0.0314159f * float(k);
                check(cx + d * std::cos(angle), cy + d * std::sin(angle));
            }
            // Well away on both sides of the reach.
            check(cx + 2.0f * edge + 1.0f, cy);
            check(cx + 0.5f * edge, cy + 0.1f);
        }
    }
    EXPECT_EQ(skipped, 0);
    // Both kinds of sample occur, so the checks above test something.
    EXPECT_GT(beyond, 1000);
    EXPECT_GT(reached, 100);

    // A rectangle receiver is never beyond (its edge can be far from its
    // centre), and neither is a place or a source that is not a number.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const step::Reach circle = step::ReachOf(step::TakeSource(s.Circle(0, 0, 1)));
    EXPECT_FALSE(step::Reached(step::Flat{nullptr, V::KIND_RECT, 100, 0, 0}).Beyond(circle));
    // The y distance of 100 alone would put this point beyond the circle, as the next line shows.
    // The x that is not a number has to override that, so the pair still goes to the overlap test.
    EXPECT_FALSE(step::Reached(step::Flat{nullptr, V::KIND_POINT, nan, 100, 0}).Beyond(circle));
    EXPECT_TRUE(step::Reached(step::Flat{nullptr, V::KIND_POINT, 0, 100, 0}).Beyond(circle));
    EXPECT_FALSE(step::Reached(step::Flat{nullptr, V::KIND_POINT, 0, 100, 0})
                     .Beyond(step::ReachOf(step::TakeSource(s.Circle(nan, 0, 1)))));
    // A rectangle as the source sets no limit either, even for a point 100 away from one with half
    // extents of 1.
    EXPECT_FALSE(step::Reached(step::Flat{nullptr, V::KIND_POINT, 0, 100, 0})
                     .Beyond(step::ReachOf(step::TakeSource(s.Rect(0, 0, 1, 1)))));
}

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PartWorld();
        system = static_cast<ZBWiiSystem*>(
            FObject::StaticConstructObject(ZBWiiSystem::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    }
    void TearDown() override {
        // The system goes first: after the RemoveEntity test it still has nodes for part B, which
        // lives in the world deleted next.
        system->Release();
        delete world;
    }
    // The caller owns one reference and has to release it; each node that is given the value adds
    // another.
    ZBWiiSystemValue* NewValue() {
        return static_cast<ZBWiiSystemValue*>(FObject::StaticConstructObject(
            ZBWiiSystemValue::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    }
    PartWorld* world = nullptr;
    ZBWiiSystem* system = nullptr;
};

TEST_F(SystemTest, RemoveEntityTakesEveryNodeOfThePartAndKeepsTheOrder) {
    ZBWiiTestPart* a = world->Spawn("A", FVector2(0, 0));
    ZBWiiTestPart* b = world->Spawn("B", FVector2(1, 0));
    ZBWiiSystemValue* value = NewValue();
    system->AddReceiver(a, value);
    system->AddReceiver(b, value);
    // Adding the same part and value again makes a second node instead of being merged, so one
    // RemoveEntity has to find both.
    system->AddReceiver(a, value);
    system->AddSource(a, value);
    system->AddSource(b, nullptr);
    // One reference is the test's own, three come from the receivers and one from A's source. B's
    // source has no value and adds none. Removing A drops two receivers and a source, which leaves
    // 5 - 3 = 2.
    EXPECT_EQ(value->GetRefCount(), 5);
    system->RemoveEntity(a);
    ASSERT_EQ(system->GetReceiverCount(), 1);
    EXPECT_EQ(system->GetReceiver(0).GetPart(), b);
    ASSERT_EQ(system->GetSourceCount(), 1);
    EXPECT_EQ(system->GetSource(0).GetPart(), b);
    EXPECT_EQ(value->GetRefCount(), 2);
    // A null part matches no node. B's source, whose value is null, is not taken for one.
    system->RemoveEntity(nullptr);
    EXPECT_EQ(system->GetReceiverCount(), 1);
    value->Release();
}

TEST_F(SystemTest, StopReleasesTheNodesAndTheLevel) {
    ZBWiiTestPart* a = world->Spawn("A", FVector2(0, 0));
    ZBWiiSystemValue* value = NewValue();
    // Both counts are read before the system is used and compared as differences, since the world
    // holds references of its own.
    const int partRefs = a->GetRefCount();
    const int levelRefs = world->level->GetRefCount();
    EXPECT_EQ(system->Init(world->game), 1);
    system->Start(world->level);
    // Starting again on the same level must not take a second reference, because the single Stop
    // below has to bring the count back to where it was.
    system->Start(world->level);
    EXPECT_EQ(system->GetLevel(), world->level);
    EXPECT_EQ(world->level->GetRefCount(), levelRefs + 1);
    system->AddSource(a, value);
    system->AddReceiver(a, value);
    // Each node holds its own reference to the part, one for the source and one for the receiver.
    EXPECT_EQ(a->GetRefCount(), partRefs + 2);
    system->Stop(world->level);
    EXPECT_EQ(system->GetSourceCount(), 0);
    EXPECT_EQ(system->GetReceiverCount(), 0);
    EXPECT_EQ(system->GetLevel(), nullptr);
    EXPECT_EQ(a->GetRefCount(), partRefs);
    // Only the test's own reference is left, so the Release at the end is the last one.
    EXPECT_EQ(value->GetRefCount(), 1);
    EXPECT_EQ(world->level->GetRefCount(), levelRefs);
    // The base draws nothing.
    EXPECT_EQ(system->GetLineCount(), 0);
    EXPECT_EQ(system->GetLinePtr(), nullptr);
    EXPECT_EQ(system->GetTextCount(), 0);
    EXPECT_EQ(system->GetColor().r, 1.0f);
    value->Release();
}

}  // namespace zbwiisystemtest
