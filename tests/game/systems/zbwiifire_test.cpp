// The fire system on levels built in code: who takes part, heat cleared and
// summed over the burning shapes of other parts each step, the reached bit
// it raises and never clears, and the outlines of exactly the kinds drawn.
#include "game/systems/zbwiifire.h"

#include <gtest/gtest.h>

#include "game/systems/zbwiifirevalue.h"
#include "fieldsystems.h"

// A fire system whose overlap strength is fixed: a derived class's own
// test decides what reaches what.
class ZBWiiFixedFire : public ZBWiiFire {
    FDECLARE_CLASS(ZBWiiFixedFire, ZBWiiFire)

public:
    float OverlapTest(ZBWiiSystemValue::Shape*, ZBWiiSystemValue::Shape*) override { return 0.25f; }
    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(ZBWiiFixedFire, ZBWiiFire)

namespace zbwiifiretest {

using namespace fieldsystems;
using Fire = ZBWiiFireValue;
constexpr uint32_t kBurning = V::SHAPE_ACTIVE | V::SHAPE_REACHED;

float HeatOf(V::Shape* shape) { return static_cast<Fire::Data*>(shape->GetShapeData())->Heat; }

class FireTest : public ::testing::Test {
protected:
    Fire* Part(const char* name, float x, float y) {
        return GiveValue<Fire>(f.world.Spawn(name, FVector2(x, y)), "FireSystem");
    }
    void Tick() { f.system->Tick(1.0f / 60.0f, 0); }
    FieldWorld<ZBWiiFire> f;
};

TEST_F(FireTest, TheValueNamesItselfAndOnlyFireValuesTakePart) {
    Fire* value = Part("Candle", 0, 0);
    EXPECT_EQ(value->GetSystemName(), FName("FireSystem"));
    EXPECT_EQ(cast<ZBWiiFireValue>(value), value);
    EXPECT_EQ(cast<ZBWiiFireValue>(nullptr), nullptr);
    AsSource(value, Point(0, 0, nullptr), kBurning);
    AsReceiver(value, Circle(0, 0, 1, new Fire::Data()));
    // A plain value under the fire system's name is no fire value.
    ZBWiiTestPart* plain = f.world.Spawn("Plain", FVector2(1, 0));
    AsReceiver(GiveValue<ZBWiiSystemValue>(plain, "FireSystem"), Point(1, 0, new Fire::Data()));
    ZBWiiTestPart* hidden = f.world.Spawn("Hidden", FVector2(2, 0));
    AsReceiver(GiveValue<Fire>(hidden, "FireSystem"), Point(2, 0, nullptr));
    hidden->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    ZBWiiTestPart* producer = f.world.Spawn("Template", FVector2(3, 0));
    AsReceiver(GiveValue<Fire>(producer, "FireSystem"), Point(3, 0, nullptr));
    producer->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    Part("Empty", 4, 0);
    AsSource(Part("Torch", 5, 0), Rect(5, 0, 1, 1, nullptr), 0);

    f.system->Start(f.world.level);
    EXPECT_EQ(f.system->GetSystemName(), FName("FireSystem"));
    ASSERT_EQ(f.system->GetSourceCount(), 2);
    EXPECT_STREQ(f.system->GetSource(0).GetPart()->GetName(), "Candle");
    EXPECT_STREQ(f.system->GetSource(1).GetPart()->GetName(), "Torch");
    ASSERT_EQ(f.system->GetReceiverCount(), 1);
    EXPECT_STREQ(f.system->GetReceiver(0).GetPart()->GetName(), "Candle");
}

TEST_F(FireTest, HeatIsTheSumOfTheBurningShapesOfOtherPartsAndLastsOneStep) {
    Fire* candle = Part("Candle", 0, 0);
    V::Shape* flame = AsSource(candle, Circle(0, 0, 2, nullptr), kBurning);
    // The candle's own wick is never heated by its own flame.
    V::Shape* wick = AsReceiver(candle, Point(0, 0, new Fire::Data()));
    Fire* torch = Part("Torch", 2, 0);
    V::Shape* torchFlame = AsSource(torch, Rect(2, 0, 1, 1, nullptr), kBurning);
    // A shape that is not burning heats nothing.
    AsSource(torch, Circle(1, 0, 5, nullptr), V::SHAPE_ACTIVE);
    Fire* fuse = Part("Fuse", 1, 0);
    V::Shape* tip = AsReceiver(fuse, Point(1, 0, new Fire::Data()));
    V::Shape* bare = AsReceiver(fuse, Point(1.5f, 0, nullptr));  // reached, but no heat to report
    V::Shape* off = AsReceiver(fuse, Point(1, 0, new Fire::Data()), 0);
    static_cast<Fire::Data*>(off->GetShapeData())->Heat = 9.0f;
    f.system->Start(f.world.level);

    Tick();
    // The candle's circle gives 1 - 1/4; the torch's rectangle 1.
    EXPECT_NEAR(HeatOf(tip), 1.75f, 1e-5);
    EXPECT_TRUE(tip->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_TRUE(bare->GetShapeFlags() & V::SHAPE_REACHED);
    // Inactive: no heat and no mark, but the heat is reset all the same.
    EXPECT_EQ(HeatOf(off), 0.0f);
    EXPECT_FALSE(off->GetShapeFlags() & V::SHAPE_REACHED);
    // The torch's only flame within reach of the wick is not burning.
    EXPECT_NEAR(HeatOf(wick), 0.0f, 1e-6);
    EXPECT_FALSE(wick->GetShapeFlags() & V::SHAPE_REACHED);

    // Rebuilt each step, not accumulated.
    Tick();
    EXPECT_NEAR(HeatOf(tip), 1.75f, 1e-5);
    // The flames go out: the heat is 0 next step, the mark stays as the part left it.
    flame->ClearShapeFlags(V::SHAPE_REACHED);
    torchFlame->ClearShapeFlags(V::SHAPE_REACHED);
    Tick();
    EXPECT_EQ(HeatOf(tip), 0.0f);
    EXPECT_TRUE(tip->GetShapeFlags() & V::SHAPE_REACHED);
}

TEST_F(FireTest, OverlapBoundariesOfTheSourceKinds) {
    struct Case {
        const char* what;
        V::Shape* source;
        float x;  // the receiver point
        float heat;
    };
    const Case cases[] = {
        {"circle centre", Circle(0, 0, 2, nullptr), 0, 1.0f},
        {"circle rim", Circle(0, 0, 2, nullptr), 2, 0.0f},
        {"rectangle edge", Rect(0, 0, 1, 1, nullptr), 1, 1.0f},
        {"rectangle outside", Rect(0, 0, 1, 1, nullptr), 1.001f, 0.0f},
        {"point source", Point(0, 0, nullptr), 0, 0.0f},
    };
    Fire* source = Part("Source", 0, 0);
    V::Shape* receiver = AsReceiver(Part("Receiver", 0, 0), Point(0, 0, new Fire::Data()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.system->Stop(f.world.level);
        source->RemoveAllSourceShapes();
        AsSource(source, c.source, kBurning);
        receiver->SetTransform(At(c.x, 0));
        receiver->SetShapeFlags(V::SHAPE_ACTIVE);
        f.system->Start(f.world.level);
        Tick();
        EXPECT_NEAR(HeatOf(receiver), c.heat, 1e-6);
        EXPECT_EQ(bool(receiver->GetShapeFlags() & V::SHAPE_REACHED), c.heat > 0.0f);
    }
}

TEST_F(FireTest, OutlinesCoverSourcePointsCirclesAndRectanglesAndReceiverPointsAndCircles) {
    Fire* a = Part("A", 0, 0);
    AsSource(a, Point(0, 0, nullptr), V::SHAPE_ACTIVE);     // 2 segments, burning or not
    AsSource(a, Circle(0, 0, 1, nullptr), kBurning);        // 20
    AsSource(a, Rect(0, 0, 1, 1, nullptr), V::SHAPE_ACTIVE);  // 4
    AsSource(a, Circle(0, 0, 1, nullptr), 0);               // inactive: none
    Fire* b = Part("B", 1, 0);
    AsReceiver(b, Point(1, 0, nullptr));            // 2
    AsReceiver(b, Circle(1, 0, 1, nullptr));        // 20
    AsReceiver(b, Rect(1, 0, 1, 1, nullptr));       // receiver rectangles are not drawn
    AsReceiver(b, Point(1, 0, nullptr), 0);         // inactive
    f.system->Start(f.world.level);
    f.system->UpdateVisualizationData();
    f.system->UpdateVisualizationData();
    EXPECT_EQ(f.system->GetLineCount(), 2 + 20 + 4 + 2 + 20);
    EXPECT_NEAR(f.system->GetLinePtr()[4].y, 1.0f, 1e-6);  // the circle starts at its top
    EXPECT_EQ(f.system->GetTextCount(), 0);
    EXPECT_EQ(f.system->GetTextPtr(), nullptr);
    const FColorVec4 colour = f.system->GetColor();
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, 0.0f);
    EXPECT_EQ(colour.b, 0.0f);
    EXPECT_EQ(colour.a, 1.0f);
}

TEST(FireOverlapTest, ADerivedSystemsOwnOverlapTestDecides) {
    // One burning shape, then two: each reaches the far point with the
    // derived strength.
    for (int shapes = 1; shapes <= 2; shapes++) {
        FieldWorld<ZBWiiFixedFire> f;
        Fire* torch = GiveValue<Fire>(f.world.Spawn("Torch", FVector2(0, 0)), "FireSystem");
        for (int i = 0; i < shapes; i++) AsSource(torch, Circle(0, 0, 1, nullptr), kBurning);
        Fire* far = GiveValue<Fire>(f.world.Spawn("Far", FVector2(50, 0)), "FireSystem");
        V::Shape* point = AsReceiver(far, Point(50, 0, new Fire::Data()));
        f.system->Start(f.world.level);
        f.system->Tick(1.0f / 60.0f, 0);
        EXPECT_EQ(HeatOf(point), 0.25f * float(shapes)) << shapes;
        EXPECT_TRUE(point->GetShapeFlags() & V::SHAPE_REACHED) << shapes;
    }
}

}  // namespace zbwiifiretest
