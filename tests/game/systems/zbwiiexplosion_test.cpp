// The explosion system on levels built in code with the recording physics
// device: who takes part, the push, impact and reached bit of each receiver
// shape with their boundaries, the radial push and the camera shake, and
// the outlines it draws.
#include "game/systems/zbwiiexplosion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/app/zbwiicamerashaker.h"
#include "game/app/zbwiigame.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "fieldsystems.h"

// An explosion system whose overlap strength is fixed: a derived class's
// own test decides what a blast reaches.
class ZBWiiFixedExplosion : public ZBWiiExplosion {
    FDECLARE_CLASS(ZBWiiFixedExplosion, ZBWiiExplosion)

public:
    // Both arguments are ignored, so neither distance nor radius can change the result. A source
    // of strength 8 therefore gives any active receiver of another part 0.5 × 8 = 4.
    float OverlapTest(ZBWiiSystemValue::Shape*, ZBWiiSystemValue::Shape*) override { return 0.5f; }
    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(ZBWiiFixedExplosion, ZBWiiExplosion)

namespace zbwiiexplosiontest {

using namespace fieldsystems;
using E = ZBWiiExplosionValue;
// A source blasts only with both bits set; the case table below shows that either one alone does
// nothing. The same reached bit on a receiver shape means that a blast has hit it.
constexpr uint32_t kExploding = V::SHAPE_ACTIVE | V::SHAPE_REACHED;

// Each call allocates a new record, so no two shapes share one. Tests that need a source without a
// record pass nullptr to the shape instead.
E::ExplosionSourceData* Strength(float strength) {
    E::ExplosionSourceData* data = new E::ExplosionSourceData();
    data->Strength = strength;
    return data;
}
E::ExplosionReceiverData* Impact() { return new E::ExplosionReceiverData(); }
// The cast is unchecked and the record is dereferenced at once, so call this only for shapes built
// with Impact(). Shapes built with nullptr can be checked by their flags alone.
float ImpactOf(V::Shape* shape) { return static_cast<E::ExplosionReceiverData*>(shape->GetShapeData())->Impact; }

class ExplosionTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use the device
    // without checking it again.
    void SetUp() override { ASSERT_NE(f.device, nullptr); }
    // A part with an explosion value at the position.
    E* Part(const char* name, float x, float y, ZBWiiTestPart** part = nullptr) {
        ZBWiiTestPart* p = f.world.Spawn(name, FVector2(x, y));
        if (part) *part = p;
        // The system finds values by this name. The same value type stored under another name is
        // left out, as the start test shows.
        return GiveValue<E>(p, "ExplosionSystem");
    }
    // The shaker the game makes when it loads its first level.
    ZBWiiCameraShaker* MakeShaker() {
        f.world.game->InitFromQueue(0x200);
        // The result is null if there is no shaker or it has another type, so callers assert on it
        // before use.
        return dynamic_cast<ZBWiiCameraShaker*>(f.world.game->GetCameraShaker());
    }
    FieldWorld<ZBWiiExplosion> f;
};

TEST_F(ExplosionTest, StartListsVisiblePartsWithAValueByTheirShapes) {
    E* both = Part("Both", 0, 0);
    AsSource(both, Circle(0, 0, 1, Strength(1)), kExploding);
    AsReceiver(both, Point(0, 0, nullptr));
    // Flags 0 and a missing record do not keep the part off the source list: Start looks at
    // whether there is a shape, not at whether it can blast.
    AsSource(Part("Source", 1, 0), Circle(1, 0, 1, nullptr), 0);
    AsReceiver(Part("Receiver", 2, 0), Point(2, 0, nullptr));
    Part("Empty", 3, 0);
    ZBWiiTestPart* hidden = nullptr;
    AsReceiver(Part("Hidden", 4, 0, &hidden), Point(4, 0, nullptr));
    // The flag is cleared after the shape is added but before Start, which is when visibility is
    // read.
    hidden->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    ZBWiiTestPart* producer = nullptr;
    AsReceiver(Part("Template", 5, 0, &producer), Point(5, 0, nullptr));
    producer->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    ZBWiiTestPart* other = f.world.Spawn("OtherSystem", FVector2(6, 0));
    AsReceiver(GiveValue<E>(other, "FireSystem"), Point(6, 0, nullptr));
    f.world.Spawn("NoValue", FVector2(7, 0));

    f.system->Start(f.world.level);
    // This must be an ASSERT, because the lines after it index into the list.
    ASSERT_EQ(f.system->GetSourceCount(), 2);
    EXPECT_STREQ(f.system->GetSource(0).GetPart()->GetName(), "Both");
    EXPECT_STREQ(f.system->GetSource(1).GetPart()->GetName(), "Source");
    ASSERT_EQ(f.system->GetReceiverCount(), 2);
    EXPECT_STREQ(f.system->GetReceiver(0).GetPart()->GetName(), "Both");
    EXPECT_STREQ(f.system->GetReceiver(1).GetPart()->GetName(), "Receiver");
    EXPECT_EQ(f.system->GetSystemName(), FName("ExplosionSystem"));
    EXPECT_EQ(f.system->Init(f.world.game), 1);

    // A part shown during the run takes no part until the next one.
    hidden->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    f.system->Tick(1.0f / 60.0f, 0);
    EXPECT_EQ(f.system->GetReceiverCount(), 2);
    f.system->Stop(f.world.level);
    EXPECT_EQ(f.system->GetSourceCount(), 0);
    EXPECT_EQ(f.system->GetLevel(), nullptr);
    f.system->Start(f.world.level);
    // The new run reads visibility again, so Hidden joins Both and Receiver. Template is still
    // left out.
    EXPECT_EQ(f.system->GetReceiverCount(), 3);
}

TEST_F(ExplosionTest, ABlastPushesDividedAndReportsTheWholeImpactOnEveryShape) {
    ZBWiiTestPart* bomb = nullptr;
    E* source = Part("Bomb", 0, 0, &bomb);
    AsSource(source, Circle(0, 0, 4, Strength(100)), kExploding);
    // The bomb's own receiver shape is never reached by its own blast.
    V::Shape* own = AsReceiver(source, Point(1, 0, Impact()));
    ZBWiiTestPart* crate = nullptr;
    E* target = Part("Crate", 2, 0, &crate);
    // All four shapes count in the divisor, whatever their flags. The first is at distance 2 from
    // a blast of radius 4 and strength 100: the overlap is 1 - 4/16 = 0.75, the impact 75 and the
    // push 75 / 4 = 18.75.
    V::Shape* shapes[4] = {
        AsReceiver(target, Point(2, 0, Impact())),
        AsReceiver(target, Point(0, -2, Impact())),
        AsReceiver(target, Point(0, 0, Impact()), V::SHAPE_ACTIVE | V::SHAPE_REACHED),
        AsReceiver(target, Point(0, 3, Impact()), 0),  // inactive: counts for the share only
    };
    ZBWiiCameraShaker* shaker = MakeShaker();
    ASSERT_NE(shaker, nullptr);
    f.system->Start(f.world.level);
    f.system->Tick(1.0f / 60.0f, 7);

    // f = 1 - d²/16; push = f × 100 / 4 away from the centre.
    ASSERT_EQ(f.device->m_Pushes.size(), 2u);
    // Pushes are recorded in the order the shapes were added, so index 0 is the shape at (2, 0)
    // and index 1 the one at (0, -2).
    const auto& first = f.device->m_Pushes[0];
    EXPECT_EQ(first.Entity, crate);
    EXPECT_EQ(first.Body, -1);
    EXPECT_EQ(first.Mode, 0u);
    EXPECT_NEAR(first.Force.x, 0.75f * 100 / 4, 1e-4);
    EXPECT_EQ(first.Force.y, 0.0f);
    EXPECT_EQ(first.Position.x, 2.0f);
    const auto& second = f.device->m_Pushes[1];
    EXPECT_EQ(second.Force.x, 0.0f);
    EXPECT_NEAR(second.Force.y, -18.75f, 1e-4);
    EXPECT_NEAR(ImpactOf(shapes[0]), 75.0f, 1e-4);
    EXPECT_NEAR(ImpactOf(shapes[1]), 75.0f, 1e-4);
    // The shape right at the centre is hit with the full strength and
    // marked, but has no direction to be pushed in.
    EXPECT_NEAR(ImpactOf(shapes[2]), 100.0f, 1e-4);
    EXPECT_EQ(ImpactOf(shapes[3]), 0.0f);
    EXPECT_EQ(ImpactOf(own), 0.0f);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(shapes[i]->GetShapeFlags() & V::SHAPE_REACHED) << i;
    EXPECT_FALSE(shapes[3]->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_FALSE(own->GetShapeFlags() & V::SHAPE_REACHED);

    // The radial push is one call for each blast, apart from the pushes on single shapes, and it
    // carries the undivided strength.
    ASSERT_EQ(f.device->m_Blasts.size(), 1u);
    EXPECT_EQ(f.device->m_Blasts[0].Strength, 100.0f);
    EXPECT_EQ(f.device->m_Blasts[0].Radius, 4.0f);
    EXPECT_EQ(f.device->m_Blasts[0].Mask, 0u);
    EXPECT_EQ(shaker->GetStrength(), 0.5f);
    EXPECT_EQ(shaker->GetRemainingTime(), 1.0f);

    // Every further step with the shape still exploding blasts again, and
    // the impact grows while the part does not take it back.
    f.system->Tick(1.0f / 60.0f, 8);
    // 75 from each of the two steps. The system does not clear the source's reached bit itself, so
    // a part that wants a single blast has to clear it.
    EXPECT_NEAR(ImpactOf(shapes[0]), 150.0f, 1e-3);
    EXPECT_EQ(f.device->m_Blasts.size(), 2u);
    EXPECT_EQ(f.device->m_Pushes.size(), 4u);
}

TEST_F(ExplosionTest, WhatBlastsAndWhatIsReached) {
    struct Case {
        const char* what;
        uint32_t sourceFlags;
        bool record;
        float strength;
        float receiverX;  // a point receiver of a second part, on the x axis; blast radius 2 at the origin
        size_t pushes;
        size_t blasts;
        float impact;
        bool reached;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // In the first row the distance is 1 and the radius 2, so the overlap is 1 - 1/4 = 0.75 and
    // the impact 0.75 × 8 = 6. On the rim the overlap is 0, which neither marks nor pushes the
    // shape. With strength 0 the overlap is still 0.75, so the mark is set and a push of zero
    // force is recorded.
    const Case cases[] = {
        {"inside", kExploding, true, 8, 1, 1, 1, 6, true},
        {"on the rim: the radial push still runs", kExploding, true, 8, 2, 0, 1, 0, false},
        {"strength 0 still marks", kExploding, true, 0, 1, 1, 1, 0, true},
        {"not exploding", V::SHAPE_ACTIVE, true, 8, 1, 0, 0, 0, false},
        {"exploding but inactive", V::SHAPE_REACHED, true, 8, 1, 0, 0, 0, false},
        {"without a record", kExploding, false, 8, 1, 0, 0, 0, false},
        {"strength not a number", kExploding, true, nan, 1, 0, 0, 0, false},
        {"strength infinite", kExploding, true, inf, 1, 0, 0, 0, false},
    };
    ZBWiiTestPart* bomb = nullptr;
    E* source = Part("Bomb", 0, 0, &bomb);
    E* target = Part("Target", 1, 0);
    V::Shape* receiver = AsReceiver(target, Point(0, 0, Impact()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first pass gets here before any Start, so Stop has to accept a system that is not
        // running.
        f.system->Stop(f.world.level);
        source->RemoveAllSourceShapes();
        AsSource(source, Circle(0, 0, 2, c.record ? Strength(c.strength) : nullptr), c.sourceFlags);
        // Shape transforms are in level coordinates, not relative to the part: Target stays at x =
        // 1 while its shape is measured from the origin.
        receiver->SetTransform(At(c.receiverX, 0));
        // This also drops the reached bit left by the row before, which would otherwise hide a
        // missing mark.
        receiver->SetShapeFlags(V::SHAPE_ACTIVE);
        // Impact adds up over steps and runs, so without this reset a row would start with the sum
        // of earlier ones.
        static_cast<E::ExplosionReceiverData*>(receiver->GetShapeData())->Impact = 0.0f;
        f.device->m_Pushes.clear();
        f.device->m_Blasts.clear();
        f.system->Start(f.world.level);
        f.system->Tick(1.0f / 60.0f, 0);
        EXPECT_EQ(f.device->m_Pushes.size(), c.pushes);
        EXPECT_EQ(f.device->m_Blasts.size(), c.blasts);
        EXPECT_NEAR(ImpactOf(receiver), c.impact, 1e-4);
        EXPECT_EQ(bool(receiver->GetShapeFlags() & V::SHAPE_REACHED), c.reached);
        for (const auto& push : f.device->m_Pushes) EXPECT_TRUE(std::isfinite(push.Force.x));
    }
}

TEST_F(ExplosionTest, TwoBlastsAddTheirImpactsAndTheLaterShakeHolds) {
    AsSource(Part("Left", -1, 0), Circle(-1, 0, 2, Strength(10)), kExploding);
    AsSource(Part("Right", 1, 0), Circle(1, 0, 2, Strength(20)), kExploding);
    V::Shape* receiver = AsReceiver(Part("Middle", 0, 0), Point(0, 0, Impact()));
    // A receiver shape without a record is pushed and marked all the same.
    V::Shape* bare = AsReceiver(Part("Bare", 0, 1), Point(0, 1, nullptr));
    ZBWiiCameraShaker* shaker = MakeShaker();
    ASSERT_NE(shaker, nullptr);
    f.system->Start(f.world.level);
    f.system->Tick(1.0f / 60.0f, 0);
    // Each centre is 1 away with radius 2, so the sum is 7.5 + 15 = 22.5.
    EXPECT_NEAR(ImpactOf(receiver), 0.75f * 10 + 0.75f * 20, 1e-4);
    EXPECT_TRUE(bare->GetShapeFlags() & V::SHAPE_REACHED);
    // Two sources times two receivers, grouped by source: indices 0 and 2 are both Middle, pushed
    // first by Left and then by Right. Bare is at squared distance 2 from each centre, an overlap
    // of 0.5.
    ASSERT_EQ(f.device->m_Pushes.size(), 4u);
    // Pushed away from each centre in turn.
    EXPECT_GT(f.device->m_Pushes[0].Force.x, 0.0f);
    EXPECT_LT(f.device->m_Pushes[2].Force.x, 0.0f);
    // Right blasts second, and its position replaces the one Left set.
    EXPECT_EQ(shaker->GetSource().x, 1.0f);
}

TEST_F(ExplosionTest, ABlastThatIsNotFiniteIsLoggedOncePerRun) {
    AsSource(Part("Bomb", 0, 0), Circle(std::numeric_limits<float>::quiet_NaN(), 0, 2, Strength(5)), kExploding);
    AsReceiver(Part("Target", 1, 0), Point(1, 0, Impact()));
    LogCapture& log = f.world.harness->log;
    const wchar_t* line = L"ExplosionSystem: a blast whose position, radius or strength is not finite";
    f.system->Start(f.world.level);
    f.system->Tick(1.0f / 60.0f, 0);
    f.system->Tick(1.0f / 60.0f, 1);
    // Two steps meet the same bad blast, but only the first logs it.
    EXPECT_EQ(log.Count(FTextDevice::FORMAT_WARNING, line), 1);
    EXPECT_TRUE(f.device->m_Pushes.empty());
    EXPECT_TRUE(f.device->m_Blasts.empty());
    f.system->Stop(f.world.level);
    f.system->Start(f.world.level);
    f.system->Tick(1.0f / 60.0f, 0);
    // The count covers the whole test, so 2 means that the new run logged once more.
    EXPECT_EQ(log.Count(FTextDevice::FORMAT_WARNING, line), 2);
}

TEST_F(ExplosionTest, WithoutAGameShakerOrDeviceTheBlastStillReachesTheShapes) {
    AsSource(Part("Bomb", 0, 0), Circle(0, 0, 2, Strength(5)), kExploding);
    V::Shape* receiver = AsReceiver(Part("Target", 1, 0), Point(1, 0, Impact()));
    // This test never calls MakeShaker, so the blast runs with no shaker to shake.
    ASSERT_EQ(f.world.game->GetCameraShaker(), nullptr);
    f.system->Start(f.world.level);
    f.system->Tick(1.0f / 60.0f, 0);
    // Distance 1 and radius 2 give 0.75 × 5 = 3.75.
    EXPECT_NEAR(ImpactOf(receiver), 3.75f, 1e-4);
    EXPECT_EQ(f.device->m_Blasts.size(), 1u);
}

TEST_F(ExplosionTest, OutlinesAreTheActiveSourceCirclesAndReceiverPoints) {
    E* bomb = Part("Bomb", 0, 0);
    AsSource(bomb, Circle(0, 0, 2, Strength(5)), V::SHAPE_ACTIVE);  // not exploding: drawn all the same
    AsSource(bomb, Circle(0, 0, 3, Strength(5)), 0);                // inactive
    AsSource(bomb, Point(0, 0, Strength(5)), V::SHAPE_ACTIVE);      // no circle
    E* target = Part("Target", 1, 0);
    AsReceiver(target, Point(1, 0, nullptr));
    // Receiver circles are not drawn, so this shape adds nothing to the count below.
    AsReceiver(target, Circle(1, 0, 1, nullptr));
    AsReceiver(target, Point(1, 1, nullptr), 0);
    f.system->Start(f.world.level);
    // The second round would find 44 lines if an update added to the old outlines instead of
    // replacing them.
    for (int round = 0; round < 2; round++) {
        f.system->UpdateVisualizationData();
        // 20 segments for the one active source circle and 2 for the cross of the one active
        // receiver point.
        ASSERT_EQ(f.system->GetLineCount(), 20 + 2);
        const FVector3* lines = f.system->GetLinePtr();
        EXPECT_NEAR(lines[0].y, 2.0f, 1e-5);  // the circle starts at its top
        // Each line takes two points, so the circle's 20 lines fill indices 0 to 39. The cross at
        // x = 1 starts 0.1 to the left of its centre.
        EXPECT_NEAR(lines[40].x, 0.9f, 1e-5);  // then the receiver's cross
    }
    EXPECT_EQ(f.system->GetTextCount(), 0);
    const FColorVec4 colour = f.system->GetColor();
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, 0.5f);
    EXPECT_EQ(colour.b, 0.5f);
    EXPECT_EQ(colour.a, 1.0f);
    f.system->Stop(f.world.level);
    EXPECT_EQ(f.system->GetLineCount(), 0);
}

// A plain TEST, because the fixture's world is tied to the base explosion system.
TEST(ExplosionOverlapTest, ADerivedSystemsOwnOverlapTestDecides) {
    FieldWorld<ZBWiiFixedExplosion> f;
    E* bomb = GiveValue<E>(f.world.Spawn("Bomb", FVector2(0, 0)), "ExplosionSystem");
    AsSource(bomb, Circle(0, 0, 1, Strength(8)), kExploding);
    // At 50 units from a blast of radius 1 the base overlap test would not reach this part, so a
    // hit can only come from the override.
    E* far = GiveValue<E>(f.world.Spawn("Far", FVector2(50, 0)), "ExplosionSystem");
    V::Shape* point = AsReceiver(far, Point(50, 0, Impact()));
    f.system->Start(f.world.level);
    f.system->Tick(1.0f / 60.0f, 0);
    EXPECT_EQ(ImpactOf(point), 4.0f);
    EXPECT_TRUE(point->GetShapeFlags() & V::SHAPE_REACHED);
}

}  // namespace zbwiiexplosiontest
