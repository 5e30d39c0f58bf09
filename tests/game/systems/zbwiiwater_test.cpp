// The water system on levels built in code: a value with sources is a source
// only, drops of the level's particle buffer counted per receiver point
// within reach (the boundary included, height above the drops' plane
// counted), hits that accumulate until the part sets them back, and shapes
// without their records passed over.
#include "game/systems/zbwiiwater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/app/level.h"
#include "engine/math/matrix4.h"
#include "engine/system/textdevice.h"
#include "game/systems/zbwiiwatervalue.h"
#include "support/game/partdouble.h"
#include "support/game/waterdouble.h"

namespace zbwiiwatertest {

using V = ZBWiiSystemValue;

class WaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        system = static_cast<ZBWiiWater*>(
            FObject::StaticConstructObject(ZBWiiWater::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
    }
    void TearDown() override {
        system->Stop(world.level);
        system->Release();
    }
    void Tick() { system->Tick(1.0f / 60.0f, 0); }

    PartWorld world;
    WaterKit kit{&world};
    ZBWiiWater* system = nullptr;
};

TEST_F(WaterTest, AValueWithSourcesIsASourceOnlyAndOnlyVisiblePartsTakePart) {
    WaterKit::Gun gun = kit.MakeGun("Gun", FVector3(0, 0, 0));
    WaterKit::Receiver candle = kit.MakeReceiver("Candle", FVector3(1, 0, 0));
    WaterKit::Receiver hidden = kit.MakeReceiver("Hidden", FVector3(2, 0, 0));
    hidden.part->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    WaterKit::Receiver producer = kit.MakeReceiver("Template", FVector3(3, 0, 0));
    producer.part->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    // A value with neither kind of shape takes no part.
    ZBWiiTestPart* empty = world.Spawn("Empty", FVector2(4, 0));
    ZBWiiWaterValue* value = new (empty, FName::NONE, FName::NONE, 0) ZBWiiWaterValue();
    empty->AddSystemValue(FName("WaterSystem"), value);
    value->Release();
    (void)gun;
    (void)candle;

    system->Start(world.level);
    EXPECT_EQ(system->GetSystemName(), FName("WaterSystem"));
    ASSERT_EQ(system->GetSourceCount(), 1);
    EXPECT_STREQ(system->GetSource(0).GetPart()->GetName(), "Gun");
    ASSERT_EQ(system->GetReceiverCount(), 1);
    EXPECT_STREQ(system->GetReceiver(0).GetPart()->GetName(), "Candle");
    system->Stop(world.level);
    EXPECT_EQ(system->GetSourceCount(), 0);
    EXPECT_EQ(system->GetReceiverCount(), 0);
    EXPECT_EQ(system->GetLevel(), nullptr);
}

TEST_F(WaterTest, DropsWithinReachOfAReceiverPointCountAsHitsTheBoundaryIncluded) {
    // The largest offset whose square the system sees as within the reach,
    // and the next float beyond it.
    float edge = std::sqrt(ZBWiiWater::REACH_SQUARED);
    while (edge * edge > ZBWiiWater::REACH_SQUARED) edge = std::nextafter(edge, 0.0f);
    const float beyond = std::nextafter(edge, 1.0f);
    ASSERT_GT(beyond * beyond, ZBWiiWater::REACH_SQUARED);
    const struct {
        const char* what;
        FVector3 receiver;
        float x, y;  // the drop
        int hits;
    } cases[] = {
        {"on the point", FVector3(0, 0, 0), 0, 0, 1},
        {"at the reach", FVector3(0, 0, 0), edge, 0, 1},
        {"just beyond", FVector3(0, 0, 0), beyond, 0, 0},
        {"at the reach along -y", FVector3(0, 0, 0), 0, -edge, 1},
        {"0.3 above, 0.09 aside", FVector3(0, 0, 0.3f), 0.09f, 0, 1},
        {"0.3 above, 0.11 aside", FVector3(0, 0, 0.3f), 0.11f, 0, 0},
        {"0.3 below, 0.09 aside", FVector3(0, 0, -0.3f), 0, 0.09f, 1},
        {"far above", FVector3(0, 0, 0.4f), 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world.level->Empty();
        WaterKit::Gun gun = kit.MakeGun("Gun", FVector3(9, 9, 0));
        WaterKit::Receiver receiver = kit.MakeReceiver("Receiver", c.receiver);
        kit.Drop(gun, c.x, c.y);
        system->Start(world.level);
        Tick();
        EXPECT_EQ(WaterKit::Hits(receiver.point), c.hits);
        EXPECT_EQ(bool(receiver.point->GetShapeFlags() & V::SHAPE_REACHED), c.hits > 0);
        system->Stop(world.level);
    }
}

TEST_F(WaterTest, HitsAddUpPerDropAndStepUntilThePartSetsThemBack) {
    WaterKit::Gun gun = kit.MakeGun("Gun", FVector3(0, 0, 0));
    WaterKit::Receiver a = kit.MakeReceiver("A", FVector3(2, 0, 0));
    V::Shape* second = kit.AddPoint(a.value, FVector3(5, 0, 0));
    V::Shape* off = kit.AddPoint(a.value, FVector3(2, 0, 0), 0);
    WaterKit::Receiver b = kit.MakeReceiver("B", FVector3(2.1f, 0, 0));
    kit.Drop(gun, 2.0f, 0.1f);
    kit.Drop(gun, 2.1f, -0.1f);
    kit.Drop(gun, 8.0f, 0.0f);  // reaches nobody
    system->Start(world.level);

    Tick();
    EXPECT_EQ(WaterKit::Hits(a.point), 2);
    EXPECT_EQ(WaterKit::Hits(b.point), 2);
    EXPECT_EQ(WaterKit::Hits(second), 0);
    EXPECT_FALSE(second->GetShapeFlags() & V::SHAPE_REACHED);
    // An inactive point counts nothing.
    EXPECT_EQ(WaterKit::Hits(off), 0);
    EXPECT_FALSE(off->GetShapeFlags() & V::SHAPE_REACHED);

    // The same drops next step: the count grows.
    Tick();
    EXPECT_EQ(WaterKit::Hits(a.point), 4);
    // The part reads and sets back; the reached bit is the part's to clear.
    dynamic_cast<ZBWiiWaterValue::WaterReceiverData*>(a.point->GetShapeData())->HitCount = 0;
    gun.cluster->EmptyBuffer(0);
    Tick();
    EXPECT_EQ(WaterKit::Hits(a.point), 0);
    EXPECT_TRUE(a.point->GetShapeFlags() & V::SHAPE_REACHED);

    // An inactive nozzle sprays nothing.
    kit.Drop(gun, 2.0f, 0.0f);
    gun.nozzle->ClearShapeFlags(V::SHAPE_ACTIVE);
    Tick();
    EXPECT_EQ(WaterKit::Hits(a.point), 0);
}

TEST_F(WaterTest, EachSourceShapeCountsItsOwnDropsAndTheGunNeverWetsItself) {
    WaterKit::Gun gun = kit.MakeGun("Gun", FVector3(0, 0, 0));
    WaterKit::Gun other = kit.MakeGun("Other", FVector3(4, 0, 0));
    WaterKit::Receiver receiver = kit.MakeReceiver("Receiver", FVector3(1, 0, 0));
    // Both guns spray at the receiver and at the first gun's own point.
    kit.Drop(gun, 1, 0);
    kit.Drop(other, 1, 0);
    kit.Drop(gun, 0, 0);
    system->Start(world.level);
    Tick();
    EXPECT_EQ(WaterKit::Hits(receiver.point), 2);
    EXPECT_EQ(WaterKit::Hits(gun.own), 0);
    EXPECT_FALSE(gun.own->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_EQ(WaterKit::Hits(other.own), 0);
}

TEST_F(WaterTest, OnlyTheLevelsParticleBufferIsRead) {
    WaterKit::Gun gun = kit.MakeGun("Gun", FVector3(0, 0, 0));
    WaterKit::Receiver receiver = kit.MakeReceiver("Receiver", FVector3(1, 0, 0));
    kit.Drop(gun, 1, 0, 0);
    kit.Drop(gun, 1, 0, 1);
    kit.Drop(gun, 1, 0.1f, 1);
    const struct {
        int32_t buffer;
        int hits;
    } cases[] = {{0, 1}, {1, 2}};
    for (const auto& c : cases) {
        world.level->SetClusterIndex(c.buffer);
        dynamic_cast<ZBWiiWaterValue::WaterReceiverData*>(receiver.point->GetShapeData())->HitCount = 0;
        system->Start(world.level);
        Tick();
        EXPECT_EQ(WaterKit::Hits(receiver.point), c.hits) << "buffer " << c.buffer;
        system->Stop(world.level);
    }
}

TEST_F(WaterTest, ShapesWithoutTheirRecordsOrAPlaceArePassedOverWithOneWarning) {
    WaterKit::Gun gun = kit.MakeGun("Gun", FVector3(0, 0, 0));
    // A nozzle without a record, one whose record has no cluster.
    V::CircleShape* bare = new V::CircleShape();
    gun.value->AddSourceShape(bare);
    bare->Release();
    V::CircleShape* dry = new V::CircleShape();
    ZBWiiWaterValue::WaterSourceData* empty = new ZBWiiWaterValue::WaterSourceData();
    dry->SetShapeData(empty);
    empty->Release();
    gun.value->AddSourceShape(dry);
    dry->Release();
    WaterKit::Receiver receiver = kit.MakeReceiver("Receiver", FVector3(1, 0, 0));
    // A point without a record, and one somewhere that is not a number.
    V::PointShape* unrecorded = new V::PointShape();
    FMatrix4 at;
    FtMatrixTranslation(&at, 1, 0, 0);
    unrecorded->SetTransform(at);
    receiver.value->AddReceiverShape(unrecorded);
    unrecorded->Release();
    V::Shape* lost = kit.AddPoint(receiver.value, FVector3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    V::Shape* far = kit.AddPoint(receiver.value, FVector3(1, 0, std::numeric_limits<float>::infinity()));
    kit.Drop(gun, 1, 0);
    kit.Drop(gun, std::numeric_limits<float>::quiet_NaN(), 0);  // a drop that is not a number hits nothing
    system->Start(world.level);
    Tick();
    Tick();
    EXPECT_EQ(WaterKit::Hits(receiver.point), 2);
    EXPECT_FALSE(unrecorded->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_EQ(WaterKit::Hits(lost), 0);
    EXPECT_EQ(WaterKit::Hits(far), 0);
    EXPECT_EQ(world.harness->log.CountUpTo(FTextDevice::FORMAT_WARNING, L"WaterSystem:"), 1);
}

TEST_F(WaterTest, DrawsNothingInTheWaterColour) {
    WaterKit::Gun gun = kit.MakeGun("Gun", FVector3(0, 0, 0));
    kit.MakeReceiver("Receiver", FVector3(1, 0, 0));
    (void)gun;
    system->Start(world.level);
    system->UpdateVisualizationData();
    EXPECT_EQ(system->GetLineCount(), 0);
    EXPECT_EQ(system->GetLinePtr(), nullptr);
    EXPECT_EQ(system->GetTextCount(), 0);
    EXPECT_EQ(system->GetTextPtr(), nullptr);
    const FColorVec4 colour = system->GetColor();
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, 0.5f);
    EXPECT_EQ(colour.b, 0.5f);
    EXPECT_EQ(colour.a, 1.0f);
}

}  // namespace zbwiiwatertest
