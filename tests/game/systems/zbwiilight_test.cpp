// The light system on the real physics device, with lamps, torches and
// sensors on crate parts that have bodies: what arrives with a free line of
// sight, what blocks it and what does not, the marks on evaluated sensors,
// who takes part, records and values that are missing or no numbers, and
// the outlines.
#include "game/systems/zbwiilight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/math/matrix4.h"
#include "engine/system/textdevice.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/systems/zbwiilightvalue.h"
#include "support/game/lightdouble.h"

namespace zbwiilighttest {

using V = ZBWiiSystemValue;

FMatrix4 At(float x, float y) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, 0.0f);
    return m;
}

bool Marked(const V::Shape* shape) { return (shape->GetShapeFlags() & V::SHAPE_REACHED) != 0; }

class LightTest : public ::testing::Test {
protected:
    explicit LightTest(bool scripted = false) : world(scripted) {
        system = static_cast<ZBWiiLight*>(
            FObject::StaticConstructObject(ZBWiiLight::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
    }
    ~LightTest() override {
        system->Stop(world.level);
        system->Release();
    }
    void Start() { system->Start(world.level); }
    void Tick() { system->Tick(1.0f / 60.0f, 0); }
    int Entries(const LightSensor& sensor) const { return sensor.Record()->Intensities.GetCount(); }

    LightWorld world;
    ZBWiiLight* system = nullptr;
};

TEST_F(LightTest, AFreeLineOfSightBringsTheLightWeighedByTheOverlapEachStep) {
    LightSource lamp = AddLamp(world.Spawn("Bulb", FVector2(0, 0)), 4.0f, 2.0f);
    LightSensor sensor = AddSensor(world.Spawn("Sensor", FVector2(2, 0)));
    Start();
    Tick();
    ASSERT_EQ(Entries(sensor), 1);
    // 1 - 2²/4² of the bulb's 2.
    EXPECT_FLOAT_EQ(sensor.Record()->Intensities[0], 1.5f);
    EXPECT_FLOAT_EQ(sensor.Record()->Directions[0].x, -1.0f);
    EXPECT_FLOAT_EQ(sensor.Record()->Directions[0].y, 0.0f);
    EXPECT_TRUE(Marked(sensor.shape));
    // The system only appends: the sensor reads and empties its lists.
    Tick();
    EXPECT_EQ(Entries(sensor), 2);
    EXPECT_FLOAT_EQ(sensor.Read(), 3.0f);
    EXPECT_EQ(sensor.Record()->Directions.GetCount(), 0);
    lamp.SetIntensity(4.0f);
    Tick();
    EXPECT_FLOAT_EQ(sensor.Read(), 3.0f);
    // Out of the circle: nothing arrives, but the sensor was evaluated.
    sensor.shape->ClearShapeFlags(V::SHAPE_REACHED);
    sensor.shape->SetTransform(At(4, 0));
    Tick();
    EXPECT_EQ(Entries(sensor), 0);
    EXPECT_TRUE(Marked(sensor.shape));
}

TEST_F(LightTest, TheNearestThingOnTheRayDecidesAndOnlyTheSourceAndItsOwnSeeThrough) {
    struct Case {
        const char* what;
        float crateX;  // a crate on the line from the bulb (0, 0) to the sensor (3, 0)
        bool body;
        bool ownedByBulb;
        bool lit;
    };
    const Case cases[] = {
        {"nothing in between", 0, false, false, true},
        {"a crate in between", 1.5f, true, false, false},
        {"a crate without a body in between", 1.5f, false, false, true},
        {"a crate beyond the sensor", 5.0f, true, false, true},
        {"a crate behind the bulb", -2.0f, true, false, true},
        {"the bulb's own spawned crate in between", 1.5f, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        system->Stop(world.level);
        world.level->Empty();
        LightSource lamp = AddLamp(world.Spawn("Bulb", FVector2(0, 0)), 4.0f, 1.0f);
        LightSensor sensor = AddSensor(world.Spawn("Sensor", FVector2(3, 0)));
        if (c.crateX != 0) world.Spawn("Crate", FVector2(c.crateX, 0), c.ownedByBulb ? lamp.part : nullptr, c.body);
        Start();
        Tick();
        EXPECT_EQ(Entries(sensor), c.lit ? 1 : 0);
        EXPECT_TRUE(Marked(sensor.shape));
        // Done with this level: its bodies go.
        world.Device()->Reset();
    }
}

TEST_F(LightTest, TheSourcesOwnBodyDoesNotBlockALightThatShinesThroughIt) {
    // The bulb's light sits left of its box and shines through it.
    ZBWiiTestPart* bulb = world.Spawn("Bulb", FVector2(0, 0));
    LightSource lamp = AddLamp(bulb, 5.0f, 1.0f);
    lamp.shape->SetTransform(At(-1.5f, 0));
    LightSensor sensor = AddSensor(world.Spawn("Sensor", FVector2(2, 0)));
    // Another part's light from the same place is blocked by the bulb's box.
    LightSource other = AddLamp(world.Spawn("Other", FVector2(-3, 0)), 5.0f, 10.0f);
    other.shape->SetTransform(At(-1.5f, 0.0f));
    Start();
    Tick();
    ASSERT_EQ(Entries(sensor), 1);
    EXPECT_FLOAT_EQ(sensor.Record()->Intensities[0], 1.0f - 3.5f * 3.5f / 25.0f);
}

TEST_F(LightTest, TwoSourcesArriveInSourceNodeOrderAndASourceSwitchedOffGivesNothing) {
    LightSource torch = AddTorch(world.Spawn("Torch", FVector2(-2, 0)), FVector2(1, 0), 1.0f);
    LightSource lamp = AddLamp(world.Spawn("Lamp", FVector2(0, 2)), 4.0f, 3.0f);
    LightSensor sensor = AddSensor(world.Spawn("Sensor", FVector2(0, 0)));
    Start();
    ASSERT_EQ(system->GetSourceCount(), 2);
    ASSERT_EQ(system->GetReceiverCount(), 1);
    Tick();
    ASSERT_EQ(Entries(sensor), 2);
    // On the torch's axis at 2 of its 4: about ((1 - 4/16) × 1), squared, by
    // the overlap test's estimate of the direction.
    const float cone = ZBWiiSystem::StaticOverlapTest(torch.shape, sensor.shape);
    EXPECT_NEAR(cone, 0.5625f, 0.01f);
    EXPECT_EQ(sensor.Record()->Intensities[0], cone);
    EXPECT_FLOAT_EQ(sensor.Record()->Directions[0].x, -1.0f);
    EXPECT_FLOAT_EQ(sensor.Record()->Intensities[1], 3.0f * 0.75f);
    EXPECT_FLOAT_EQ(sensor.Record()->Directions[1].y, 1.0f);
    sensor.Read();
    // The torch off: its cone still covers the sensor, but gives nothing.
    torch.Switch(false);
    Tick();
    ASSERT_EQ(Entries(sensor), 1);
    EXPECT_FLOAT_EQ(sensor.Record()->Intensities[0], 2.25f);
    sensor.Read();
    // Both off: the sensor is evaluated all the same.
    lamp.Switch(false);
    sensor.shape->ClearShapeFlags(V::SHAPE_REACHED);
    Tick();
    EXPECT_EQ(Entries(sensor), 0);
    EXPECT_TRUE(Marked(sensor.shape));
    // A torch turned away does not reach it.
    torch.Switch(true);
    V::ConeShape* cone2 = static_cast<V::ConeShape*>(torch.shape);
    ZBWii2DCone turned = cone2->GetCone();
    turned.SetDirection(FVector2(-1, 0));
    cone2->SetCone(turned);
    Tick();
    EXPECT_EQ(Entries(sensor), 0);
}

TEST_F(LightTest, APartThatIsSourceAndReceiverNeverLightsItself) {
    ZBWiiTestPart* both = world.Spawn("Both", FVector2(0, 0));
    AddLamp(both, 4.0f, 1.0f);
    LightSensor own = AddSensor(both);
    LightSensor other = AddSensor(world.Spawn("Other", FVector2(2, 0)));
    Start();
    ASSERT_EQ(system->GetSourceCount(), 1);
    ASSERT_EQ(system->GetReceiverCount(), 2);
    EXPECT_EQ(system->GetReceiver(0).GetPart(), both);
    Tick();
    EXPECT_EQ(Entries(own), 0);
    // No source of another part: the own sensor is not even evaluated.
    EXPECT_FALSE(Marked(own.shape));
    EXPECT_EQ(Entries(other), 1);
    // A second bulb lights it.
    system->Stop(world.level);
    AddLamp(world.Spawn("Second", FVector2(-2, 0)), 4.0f, 1.0f);
    Start();
    Tick();
    EXPECT_EQ(Entries(own), 1);
    EXPECT_TRUE(Marked(own.shape));
    // The second bulb is too far from the other sensor.
    EXPECT_EQ(Entries(other), 2);
}

TEST_F(LightTest, ARayThatHitsNothingIsNotBlockedAndALightAtTheSensorComesFromNoDirection) {
    // Neither part has a body: the ray crosses nothing at all.
    AddLamp(world.Spawn("Bulb", FVector2(0, 0), nullptr, false), 4.0f, 1.0f);
    LightSensor far = AddSensor(world.Spawn("Far", FVector2(0, -3), nullptr, false));
    // A bulb right on a sensor.
    ZBWiiTestPart* on = world.Spawn("On", FVector2(10, 0));
    LightSource lamp = AddLamp(on, 1.0f, 2.0f);
    LightSensor at = AddSensor(world.Spawn("At", FVector2(11, 0)));
    lamp.shape->SetTransform(At(11, 0));
    Start();
    Tick();
    ASSERT_EQ(Entries(far), 1);
    EXPECT_FLOAT_EQ(far.Record()->Directions[0].y, 1.0f);
    ASSERT_EQ(Entries(at), 1);
    EXPECT_FLOAT_EQ(at.Record()->Intensities[0], 2.0f);
    EXPECT_EQ(at.Record()->Directions[0].x, 0.0f);
    EXPECT_EQ(at.Record()->Directions[0].y, 0.0f);
}

TEST_F(LightTest, WhoTakesPartAndWhatHasNoRecordOrNoNumber) {
    LightSource lamp = AddLamp(world.Spawn("Bulb", FVector2(0, 0)), 4.0f, 1.0f);
    // A light without its record gives none; a sensor without one is marked only.
    ZBWiiTestPart* bare = world.Spawn("Bare", FVector2(0, 3));
    LightSource bareLamp = AddLamp(bare, 4.0f, 1.0f);
    bareLamp.shape->SetShapeData(nullptr);
    LightSensor sensor = AddSensor(world.Spawn("Sensor", FVector2(2, 0)));
    LightSensor blind = AddSensor(world.Spawn("Blind", FVector2(0, -2)));
    blind.shape->SetShapeData(nullptr);
    LightSensor inactive = AddSensor(world.Spawn("Inactive", FVector2(-2, 0)));
    inactive.shape->SetShapeFlags(0);
    // Not taken: hidden, a producer template, a value of another class.
    LightSensor hidden = AddSensor(world.Spawn("Hidden", FVector2(1, 1)));
    hidden.part->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    LightSensor producer = AddSensor(world.Spawn("Template", FVector2(1, -1)));
    producer.part->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    ZBWiiTestPart* plain = world.Spawn("Plain", FVector2(-1, 1));
    V* value = new (plain, FName::NONE, FName::NONE, 0) ZBWiiSystemValue();
    plain->AddSystemValue(FName("LightSystem"), value);
    value->Release();
    V::PointShape* point = new V::PointShape();
    value->AddReceiverShape(point);
    point->Release();
    Start();
    EXPECT_EQ(system->GetSystemName(), FName("LightSystem"));
    EXPECT_EQ(system->GetSourceCount(), 2);
    EXPECT_EQ(system->GetReceiverCount(), 3);
    Tick();
    ASSERT_EQ(Entries(sensor), 1);
    EXPECT_TRUE(Marked(blind.shape));
    EXPECT_FALSE(Marked(inactive.shape));
    EXPECT_EQ(Entries(inactive), 0);
    EXPECT_FALSE(Marked(hidden.shape));
    EXPECT_FALSE(Marked(point));
    // A part placed during the run is added when asked, as the start adds.
    LightSensor late = AddSensor(world.Spawn("Late", FVector2(0, 1.5f)));
    system->AddEntity(late.part);
    sensor.Read();
    Tick();
    EXPECT_EQ(Entries(late), 1);

    // Intensities and positions that are no numbers stay out, logged once a run.
    LogCapture& log = world.harness->log;
    const wchar_t* line = L"LightSystem: light whose position or intensity is not finite is left out.";
    sensor.Read();
    lamp.SetIntensity(std::numeric_limits<float>::quiet_NaN());
    Tick();
    EXPECT_EQ(Entries(sensor), 0);
    lamp.SetIntensity(1.0f);
    lamp.shape->SetTransform(At(std::numeric_limits<float>::infinity(), 0));
    Tick();
    EXPECT_EQ(Entries(sensor), 0);
    EXPECT_TRUE(Marked(sensor.shape));
    EXPECT_EQ(log.Count(FTextDevice::FORMAT_WARNING, line), 1);
    EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_ERROR, L""), 0);
}

TEST_F(LightTest, OutlinesAreTheLitCirclesAndConesAndTheMarkedSensorPoints) {
    AddLamp(world.Spawn("Bulb", FVector2(0, 0)), 1.0f, 1.0f);
    AddTorch(world.Spawn("Torch", FVector2(5, 0)), FVector2(0, 1), 1.0f);
    LightSource off = AddLamp(world.Spawn("Off", FVector2(9, 0)), 1.0f, 1.0f);
    off.Switch(false);
    LightSensor sensor = AddSensor(world.Spawn("Sensor", FVector2(0.5f, 0)));
    LightSensor unmarked = AddSensor(world.Spawn("Unmarked", FVector2(20, 0)));
    unmarked.shape->SetShapeFlags(0);
    Start();
    system->UpdateVisualizationData();
    // Before any step no sensor is marked.
    EXPECT_EQ(system->GetLineCount(), 20 + 13);
    EXPECT_NEAR(system->GetLinePtr()[0].y, 1.0f, 1e-6);
    Tick();
    system->UpdateVisualizationData();
    EXPECT_EQ(system->GetLineCount(), 20 + 13 + 2);
    EXPECT_NEAR(system->GetLinePtr()[2 * 33].x, 0.4f, 1e-6);
    EXPECT_TRUE(Marked(sensor.shape));
    EXPECT_EQ(system->GetTextCount(), 0);
    EXPECT_EQ(system->GetTextPtr(), nullptr);
    const FColorVec4 colour = system->GetColor();
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, 0.5f);
    EXPECT_EQ(colour.b, 0.5f);
    EXPECT_EQ(colour.a, 1.0f);
}

// A light system of its own kind whose overlap test gives half of every pair.
class ZBWiiHalfLight : public ZBWiiLight {
    FDECLARE_CLASS(ZBWiiHalfLight, ZBWiiLight)

public:
    ZBWiiHalfLight() {}
    float OverlapTest(V::Shape* a, V::Shape* b) override {
        tested.push_back({a, b});
        return 0.5f;
    }
    static void StaticInitClass() {}
    std::vector<std::pair<V::Shape*, V::Shape*>> tested;
};
FIMPLEMENT_CLASS(ZBWiiHalfLight, ZBWiiLight)

TEST_F(LightTest, ADerivedSystemsOwnOverlapTestDecidesEveryPair) {
    // Two lamps (one out of reach of the sensor by its circle) and a sensor
    // far from both: the derived test alone says how much arrives.
    LightSource first = AddLamp(world.Spawn("First", FVector2(0, 0)), 1.0f, 2.0f);
    LightSource second = AddLamp(world.Spawn("Second", FVector2(0, 6)), 1.0f, 4.0f);
    LightSensor sensor = AddSensor(world.Spawn("Sensor", FVector2(5, 0)));
    ZBWiiHalfLight* half = static_cast<ZBWiiHalfLight*>(
        FObject::StaticConstructObject(ZBWiiHalfLight::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
    half->Start(world.level);
    half->Tick(1.0f / 60.0f, 0);
    ASSERT_EQ(half->tested.size(), 2u);
    EXPECT_EQ(half->tested[0].first, first.shape);
    EXPECT_EQ(half->tested[0].second, sensor.shape);
    EXPECT_EQ(half->tested[1].first, second.shape);
    ASSERT_EQ(Entries(sensor), 2);
    EXPECT_EQ(sensor.Record()->Intensities[0], 1.0f);
    EXPECT_EQ(sensor.Record()->Intensities[1], 2.0f);
    // The light system itself finds both lamps out of reach.
    sensor.Read();
    Start();
    Tick();
    EXPECT_EQ(Entries(sensor), 0);
    half->Stop(world.level);
    half->Release();
    ZBWiiHalfLight::StaticUnregisterClass();
}

class ScriptedLightTest : public LightTest {
protected:
    ScriptedLightTest() : LightTest(true) {}
};

TEST_F(ScriptedLightTest, HitsThatAreNoNumbersAreNoHitsAndTiesKeepTheEarlierHit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    LightSource lamp = AddLamp(world.Spawn("Bulb", FVector2(0, 0)), 4.0f, 1.0f);
    LightSensor sensor = AddSensor(world.Spawn("Sensor", FVector2(2, 0)));
    ZBWiiTestPart* crate = world.Spawn("Crate", FVector2(1, 0));
    ZBWiiTestPart* spark = world.Spawn("Spark", FVector2(1, 0), lamp.part);
    using Hit = FPhysicsDevice::Hit;
    auto hit = [](FEntity* entity, float x, float normalX = 0.0f) {
        Hit h;
        h.pEntity = entity;
        h.Point = FVector3(x, 0, 0);
        h.Normal = FVector3(normalX, 1, 0);
        return h;
    };
    struct Case {
        const char* what;
        std::vector<Hit> hits;
        bool lit;
    };
    const Case cases[] = {
        {"no hits", {}, true},
        {"the crate", {hit(crate, 1)}, false},
        {"the crate at a point that is no number", {hit(crate, nan)}, true},
        {"the crate with a normal that is no number", {hit(crate, 1, nan)}, true},
        {"the crate beyond the sensor", {hit(crate, 3)}, true},
        {"something that is no entity", {hit(nullptr, 1)}, false},
        {"the bulb and its spark", {hit(lamp.part, 0.5f), hit(spark, 1)}, true},
        {"the sensor, then the crate at the same point", {hit(sensor.part, 1), hit(crate, 1)}, true},
        {"the crate, then the sensor at the same point", {hit(crate, 1), hit(sensor.part, 1)}, false},
        {"the sensor, then the crate nearer", {hit(sensor.part, 1.5f), hit(crate, 1)}, false},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FScriptedRayDevice::ScriptedHits() = c.hits;
        FScriptedRayDevice::Rays().clear();
        Tick();
        EXPECT_EQ(sensor.Read(), c.lit ? 0.75f : 0.0f);
        // One ray, from the light towards the sensor.
        ASSERT_EQ(FScriptedRayDevice::Rays().size(), 1u);
        const FRay& ray = FScriptedRayDevice::Rays()[0];
        EXPECT_EQ(ray.origin.x, 0.0f);
        EXPECT_EQ(ray.direction.x, 1.0f);
        EXPECT_EQ(ray.direction.y, 0.0f);
    }
    // A light at the sensor casts none.
    lamp.shape->SetTransform(At(2, 0));
    FScriptedRayDevice::ScriptedHits() = {hit(crate, 2)};
    FScriptedRayDevice::Rays().clear();
    Tick();
    EXPECT_TRUE(FScriptedRayDevice::Rays().empty());
    EXPECT_EQ(sensor.Read(), 1.0f);
    // Nor does a pair that does not overlap.
    lamp.shape->SetTransform(At(-5, 0));
    Tick();
    EXPECT_TRUE(FScriptedRayDevice::Rays().empty());
}

TEST_F(LightTest, InARunTheLevelInfosSystemCastsItsRaysAgainstTheBodiesTheLevelPlaced) {
    VURorAvuveDezi* info = static_cast<VURorAvuveDezi*>(world.level->SpawnEntity(
        VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1));
    ASSERT_NE(info, nullptr);
    ZBWiiSystem* light = nullptr;
    for (int i = 0; i < info->GetSystemCount(); i++) {
        if (info->GetSystem(i)->IsKindOf(ZBWiiLight::StaticGetClass())) light = info->GetSystem(i);
    }
    ASSERT_NE(light, nullptr);
    // No body yet: the level gives each its body when the run starts.
    LightSource lamp = AddLamp(world.Spawn("Bulb", FVector2(0, 0), nullptr, false), 4.0f, 1.0f);
    LightSensor lit = AddSensor(world.Spawn("Lit", FVector2(0, 3), nullptr, false));
    LightSensor shaded = AddSensor(world.Spawn("Shaded", FVector2(3, 0), nullptr, false));
    ZBWiiTestPart* crate = world.Spawn("Crate", FVector2(1.5f, 0), nullptr, false);
    for (FEntity* entity : {static_cast<FEntity*>(lamp.part), static_cast<FEntity*>(lit.part),
                            static_cast<FEntity*>(shaded.part), static_cast<FEntity*>(crate)}) {
        entity->RaiseEntityFlags(FEntity::FLAG_STATIC);
    }
    world.level->EnableEditor(0);
    world.level->Start();
    EXPECT_EQ(light->GetSourceCount(), 1);
    EXPECT_EQ(light->GetReceiverCount(), 2);
    for (uint32_t step = 1; step <= 2; step++) world.level->Tick(1.0f / 60.0f, nullptr, step);
    EXPECT_EQ(Entries(lit), 2);
    EXPECT_EQ(Entries(shaded), 0);
    EXPECT_TRUE(Marked(shaded.shape));
    world.level->Stop();
    world.level->EnableEditor(1);
    EXPECT_EQ(light->GetSourceCount(), 0);
}

}  // namespace zbwiilighttest
