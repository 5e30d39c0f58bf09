// The wind system on levels built in code with the recording physics
// device: who takes part, cones that push or pull and circles, the share of
// each receiver shape and the undivided global wind, parts without a wind
// value pushed at their model's centre, the thresholds at their boundaries,
// what is reported back to the parts, the outlines, and a tick that
// allocates nothing.
#include "game/systems/zbwiiwind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/app/model.h"
#include "engine/math/box.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/systems/zbwiiwindvalue.h"
#include "fieldsystems.h"

// A wind system whose overlap strength the test sets, for the thresholds.
class ZBWiiScriptedWind : public ZBWiiWind {
    FDECLARE_CLASS(ZBWiiScriptedWind, ZBWiiWind)

public:
    // Both shapes are ignored, so the geometry no longer decides how strong the wind is. The
    // direction of the push still comes from where the shapes stand, since the rest of the tick is
    // ZBWiiWind's own.
    float OverlapTest(ZBWiiSystemValue::Shape*, ZBWiiSystemValue::Shape*) override { return ms_Strength; }
    // Shared by the whole class and kept until it is set again, so a test has to set it before the
    // tick that should use it.
    static float ms_Strength;
    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(ZBWiiScriptedWind, ZBWiiWind)
float ZBWiiScriptedWind::ms_Strength = 0.0f;

namespace zbwiiwindtest {

using namespace fieldsystems;
using W = ZBWiiWindValue;
// A source blows only with both bits set: clearing SHAPE_REACHED on a fan's cone stops its wind
// although the cone stays active. On a receiver shape the same bit is a result, set by the system
// when wind was reported.
constexpr uint32_t kBlowing = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
constexpr float kPi = 3.14159265358979323846f;

// With suction 0 the wind pushes away from the source's position; with 1 it pulls towards it with
// the same strength.
W::WindSourceData* Blow(float strength, int32_t suction = 0) {
    W::WindSourceData* data = new W::WindSourceData();
    data->Strength = strength;
    data->Suction = suction;
    return data;
}
// The body index is handed on with the push, so a test can tell which body was meant. The default
// of -1 arrives at the device as -1.
W::WindReceiverData* Report(int32_t body = -1) {
    W::WindReceiverData* data = new W::WindReceiverData();
    data->BodyIndex = body;
    return data;
}
// The cast is unchecked. Use it only on shapes made with Report(); a shape made with a null record
// gives null here, and one made with Blow() holds a record of another type.
W::WindReceiverData* ReportOf(V::Shape* shape) { return static_cast<W::WindReceiverData*>(shape->GetShapeData()); }

class WindTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the info goes while the level still
    // exists. A test that destroys the info itself must set the pointer to null, or it would be
    // destroyed twice here.
    void TearDown() override {
        if (info) {
            info->Destroy(0);
            info = nullptr;
        }
    }
    // Spawns a part and gives it a wind value that has no shapes yet. Until AsSource or AsReceiver
    // adds one, the part is in neither of the system's lists.
    W* Part(const char* name, float x, float y, ZBWiiTestPart** part = nullptr) {
        ZBWiiTestPart* p = f.world.Spawn(name, FVector2(x, y));
        if (part) *part = p;
        return GiveValue<W>(p, "WindSystem");
    }
    // The level's settings with the wind's direction step and force level.
    VURorAvuveDezi* Info(uint8_t step, uint8_t level) {
        // Spawn the info before the system starts, because Start is where the system takes hold of
        // it. Step and level can still be changed afterwards and count from the next tick.
        FEntity* entity = f.world.level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr,
                                                     FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        info = static_cast<VURorAvuveDezi*>(entity);
        info->SetWindRotationStep(step);
        info->SetWindForceLevel(level);
        return info;
    }
    // The pushes given to the part, in order.
    std::vector<FTestPhysicsDevice::PushCall> PushesOf(const FEntity* part) const {
        // The calls are copied, so a result stays usable after m_Pushes is cleared and can be
        // compared with the pushes of a later tick.
        std::vector<FTestPhysicsDevice::PushCall> out;
        for (const auto& push : f.device->m_Pushes) {
            if (push.Entity == part) out.push_back(push);
        }
        return out;
    }
    void Tick() { f.system->Tick(1.0f / 60.0f, 3); }
    // The system is created but not started. Each test builds its parts first and then calls
    // Start, which makes the lists of sources and receivers.
    FieldWorld<ZBWiiWind> f;
    VURorAvuveDezi* info = nullptr;
};

TEST_F(WindTest, StartKeepsTheLevelInfoAndListsPartsByTheirValueOrTheirWeight) {
    Info(0, 0);
    W* fan = Part("Fan", 0, 0);
    AsSource(fan, Cone(0, 0, FVector2(1, 0), Blow(30)), kBlowing);
    AsReceiver(Part("Balloon", 1, 0), Point(1, 0, nullptr));
    W* both = Part("Both", 2, 0);
    // Flags of 0 switch this circle off, yet the part is still listed as a source: the kind of
    // shape decides the listing, not its flags.
    AsSource(both, Circle(2, 0, 1, Blow(1)), 0);
    AsReceiver(both, Point(2, 0, nullptr));
    // Having a value without shapes keeps this part out of both lists, whereas the part without
    // any value below is taken in as a receiver.
    Part("EmptyValue", 3, 0);
    f.world.Spawn("Loose", FVector2(4, 0));
    f.world.Spawn("Wall", FVector2(5, 0))->RaiseEntityFlags(FEntity::FLAG_STATIC);
    f.world.Spawn("Hidden", FVector2(6, 0))->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    f.world.Spawn("Template", FVector2(7, 0))->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);

    f.system->Start(f.world.level);
    EXPECT_EQ(f.system->GetLevelInfo(), info);
    EXPECT_EQ(f.system->GetSystemName(), FName("WindSystem"));
    ASSERT_EQ(f.system->GetSourceCount(), 2);
    EXPECT_STREQ(f.system->GetSource(0).GetPart()->GetName(), "Fan");
    EXPECT_STREQ(f.system->GetSource(1).GetPart()->GetName(), "Both");
    ASSERT_EQ(f.system->GetReceiverCount(), 3);
    EXPECT_STREQ(f.system->GetReceiver(0).GetPart()->GetName(), "Balloon");
    EXPECT_STREQ(f.system->GetReceiver(1).GetPart()->GetName(), "Both");
    EXPECT_STREQ(f.system->GetReceiver(2).GetPart()->GetName(), "Loose");
    // A part taken in without a wind value has none to offer, so code that walks the receivers
    // must expect null here.
    EXPECT_EQ(f.system->GetReceiver(2).GetSystemValue(), nullptr);

    // Read while the system runs, so the count includes the reference taken by Start. Stop must
    // give back exactly that one.
    const int infoRefs = info->GetRefCount();
    f.system->Stop(f.world.level);
    EXPECT_EQ(f.system->GetLevelInfo(), nullptr);
    EXPECT_EQ(info->GetRefCount(), infoRefs - 1);
    EXPECT_EQ(f.system->GetReceiverCount(), 0);
}

TEST_F(WindTest, AConePushesOrPullsTheShapesOfOtherPartsSharedAmongThem) {
    ZBWiiTestPart* fanPart = nullptr;
    W* fan = Part("Fan", 0, 0, &fanPart);
    V::Shape* cone = AsSource(fan, Cone(0, 0, FVector2(1, 0), Blow(30)), kBlowing);
    // The fan's own receiver shape right in front of it feels none of its wind.
    V::Shape* own = AsReceiver(fan, Point(2, 0, Report()));
    ZBWiiTestPart* sailPart = nullptr;
    W* sail = Part("Sail", 2, 0, &sailPart);
    // Body 1 here and the default on the second shape show that each push carries the index of its
    // own shape's record.
    V::Shape* a = AsReceiver(sail, Point(2, 0, Report(1)));
    V::Shape* b = AsReceiver(sail, Point(2, 1, Report()));
    f.system->Start(f.world.level);
    Tick();

    // The expected forces are built from the same overlap function the system uses, so this test
    // checks sharing and direction, not the overlap itself. Both values must exceed 0.001, because
    // weaker overlaps blow nothing and the formulas below would not hold.
    const float fa = ZBWiiSystem::StaticOverlapTest(cone, a);
    const float fb = ZBWiiSystem::StaticOverlapTest(cone, b);
    ASSERT_GT(fa, 0.001f);
    ASSERT_GT(fb, 0.001f);
    const auto pushes = PushesOf(sailPart);
    ASSERT_EQ(pushes.size(), 2u);
    // Strength times overlap, divided by the two receiver shapes of the sail. The point (2, 0)
    // lies straight along x from the cone, so nothing goes into y.
    EXPECT_NEAR(pushes[0].Force.x, 30 * fa / 2, 1e-4);
    EXPECT_NEAR(pushes[0].Force.y, 0.0f, 1e-6);
    EXPECT_EQ(pushes[0].Body, 1);
    EXPECT_EQ(pushes[0].Position.x, 2.0f);
    EXPECT_EQ(pushes[0].Mode, 0u);
    // Away from the cone's position.
    const float root = std::sqrt(5.0f);
    // The second point is at (2, 1), a distance of root 5 from the cone, so the direction is (2,
    // 1) / root 5 and not the cone's own axis.
    EXPECT_NEAR(pushes[1].Force.x, 30 * fb / 2 * 2 / root, 1e-4);
    EXPECT_NEAR(pushes[1].Force.y, 30 * fb / 2 * 1 / root, 1e-4);
    EXPECT_EQ(pushes[1].Body, -1);
    EXPECT_TRUE(a->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_NEAR(ReportOf(a)->ForceX, pushes[0].Force.x, 1e-6);
    EXPECT_NEAR(ReportOf(b)->ForceY, pushes[1].Force.y, 1e-6);
    // Its own shape is pushed with nothing and not marked.
    const auto ownPushes = PushesOf(fanPart);
    ASSERT_EQ(ownPushes.size(), 1u);
    // The shape is still called once, with a force of zero, even though the only wind around is
    // the part's own.
    EXPECT_EQ(ownPushes[0].Force.x, 0.0f);
    EXPECT_FALSE(own->GetShapeFlags() & V::SHAPE_REACHED);

    // With suction the same cone pulls with the same strength.
    static_cast<W::WindSourceData*>(cone->GetShapeData())->Suction = 1;
    // The recording device keeps adding to its list, so without clearing it the pushes of the
    // previous tick would come first.
    f.device->m_Pushes.clear();
    Tick();
    const auto pulls = PushesOf(sailPart);
    ASSERT_EQ(pulls.size(), 2u);
    EXPECT_NEAR(pulls[0].Force.x, -pushes[0].Force.x, 1e-6);
    EXPECT_NEAR(pulls[1].Force.y, -pushes[1].Force.y, 1e-6);
    EXPECT_NEAR(ReportOf(a)->ForceX, -pushes[0].Force.x, 1e-6);

    // Switched off, the fan blows nothing and the last report stays.
    cone->ClearShapeFlags(V::SHAPE_REACHED);
    // Cleared by hand so that the check below shows whether this tick set the bit again.
    a->ClearShapeFlags(V::SHAPE_REACHED);
    f.device->m_Pushes.clear();
    Tick();
    EXPECT_EQ(PushesOf(sailPart)[0].Force.x, 0.0f);
    EXPECT_FALSE(a->GetShapeFlags() & V::SHAPE_REACHED);
    // The record still holds the pull of the tick before: a calm tick does not overwrite it with
    // zero. A part has to look at the reached bit to know whether the report is new.
    EXPECT_NEAR(ReportOf(a)->ForceX, -pushes[0].Force.x, 1e-6);
}

TEST_F(WindTest, GlobalWindReachesEveryShapeWholeAndLoosePartsAtTheirModelCentre) {
    Info(18, 2);  // 90 degrees, force 3
    AsSource(Part("Ring", 0, 0), Circle(0, 0, 4, Blow(10)), kBlowing);
    ZBWiiTestPart* kite = nullptr;
    W* value = Part("Kite", 2, 0, &kite);
    AsReceiver(value, Point(2, 0, nullptr));
    AsReceiver(value, Point(0, 2, nullptr));
    // Without this third shape the share would be a half instead of a third.
    AsReceiver(value, Point(9, 9, nullptr), 0);  // inactive: no push, but it counts for the share
    ZBWiiTestPart* loose = f.world.Spawn("Loose", FVector2(1, 1));
    ZBWiiTestPart* wall = f.world.Spawn("Wall", FVector2(1, 0));
    wall->RaiseEntityFlags(FEntity::FLAG_STATIC);
    ZBWiiTestPart* ghost = f.world.Spawn("Ghost", FVector2(-1, 0), nullptr);
    f.system->Start(f.world.level);
    // Moved after the start: its transform is brought up to date first.
    loose->SetPosition(FVector3(1, -1, 0));
    Tick();

    // The circle gives 1 - 4/16 on each active shape, a third of it each.
    const auto kitePushes = PushesOf(kite);
    ASSERT_EQ(kitePushes.size(), 2u);
    // At (2, 0) the squared distance is 4, so the circle gives 10 x 0.75 = 7.5, and a third of
    // that is 2.5 along x. The global 3 along y comes on top undivided.
    EXPECT_NEAR(kitePushes[0].Force.x, 10 * 0.75f / 3, 1e-4);
    EXPECT_NEAR(kitePushes[0].Force.y, 3.0f, 1e-4);
    EXPECT_NEAR(kitePushes[1].Force.x, 0.0f, 1e-4);
    // At (0, 2) the circle blows along y too, so 3 and 2.5 add up to 5.5.
    EXPECT_NEAR(kitePushes[1].Force.y, 3.0f + 10 * 0.75f / 3, 1e-4);

    FVector3 centre;
    const FVector3 box = loose->GetModel()->GetBoundingBox().centre;
    // Worked out after the tick, because the tick is what brings the moved part's transform up to
    // date. The box centre is in the model's own space and has to be carried into the level's.
    FtVec3TransformCoord(&centre, &box, &loose->GetTransform());
    const auto loosePushes = PushesOf(loose);
    ASSERT_EQ(loosePushes.size(), 1u);
    EXPECT_EQ(loosePushes[0].Body, -1);
    EXPECT_NEAR(loosePushes[0].Position.x, centre.x, 1e-5);
    EXPECT_NEAR(loosePushes[0].Position.y, centre.y, 1e-5);
    EXPECT_EQ(loosePushes[0].Position.z, 0.0f);
    // The circle's wind at the centre, not divided, and the global wind.
    const float d2 = centre.x * centre.x + centre.y * centre.y;
    // The circle stands at the origin, so the centre's own coordinates serve as offset and
    // direction. A loose part has no shapes to share among, hence no division.
    const float wind = 10 * (1 - d2 / 16);
    EXPECT_NEAR(loosePushes[0].Force.x, wind * centre.x / std::sqrt(d2), 1e-3);
    EXPECT_NEAR(loosePushes[0].Force.y, 3.0f + wind * centre.y / std::sqrt(d2), 1e-3);
    EXPECT_TRUE(PushesOf(wall).empty());
    EXPECT_TRUE(PushesOf(ghost).empty());
}

TEST_F(WindTest, APartHangingOnAConnectorThatASourceMadeFeelsNoneOfThatSourcesWind) {
    Info(0, 1);  // 0.66 along x on everything
    ZBWiiTestPart* rotor = nullptr;
    AsSource(Part("Rotor", 0, 0, &rotor), Circle(0, 0, 4, Blow(10)), kBlowing);
    AsSource(Part("Fan", -2, -2), Circle(-2, -2, 4, Blow(20)), kBlowing);
    // Connectors without a model: they take no part in the wind themselves.
    auto connector = [&](const char* name, FEntity* owner) {
        FEntity* entity = f.world.level->SpawnEntity(ZBWiiTestPart::StaticGetClass(), FName(name), owner,
                                                     FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        return static_cast<ZBWiiTestPart*>(entity);
    };
    ZBWiiTestPart* carried = connector("CarriedRope", rotor);
    ZBWiiTestPart* laid = connector("LaidRope", nullptr);
    // The new slot is the last one, so its index is the count less one. The parts here have no
    // other slots, which is why slot 0 is the one freed at the end.
    auto tie = [](ZBWiiTestPart* part, ZBWiiTestPart* rope) {
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        part->ConnectSlot(part->GetConnectSlotCount() - 1, rope, -1, ZBWiiPart::SLOT_CONNECTED);
    };
    ZBWiiTestPart* load = f.world.Spawn("Load", FVector2(0, -2));
    ZBWiiTestPart* kite = nullptr;
    AsReceiver(Part("Kite", 2, 0, &kite), Point(2, 0, Report()));
    ZBWiiTestPart* other = f.world.Spawn("Other", FVector2(0, 2));
    // The load has no wind value and the kite has a receiver shape, so the exemption is checked on
    // both ways a part can be pushed.
    tie(load, carried);
    tie(kite, carried);
    tie(other, laid);
    f.system->Start(f.world.level);
    Tick();

    auto centreOf = [](ZBWiiTestPart* part) {
        FVector3 centre;
        const FVector3 box = part->GetModel()->GetBoundingBox().centre;
        FtVec3TransformCoord(&centre, &box, &part->GetTransform());
        return FVector2(centre.x, centre.y);
    };
    // The circle's wind at a point: 1 - d^2/16 of its strength, away from
    // it, and none beyond its rim.
    auto circle = [](const FVector2& from, float strength, const FVector2& at) {
        const FVector2 d = at - from;
        const float d2 = d.x * d.x + d.y * d.y;
        // Returning here keeps the strength from turning negative beyond the rim. The formula
        // below divides by the distance, so it must not be asked for the circle's own centre.
        if (d2 >= 16) return FVector2(0, 0);
        const float k = strength * (1 - d2 / 16) / std::sqrt(d2);
        return FVector2(d.x * k, d.y * k);
    };
    // The load and the kite are carried by the rotor: the fan and the global
    // wind push them, the rotor does not.
    const FVector2 at = centreOf(load);
    const FVector2 fan = circle(FVector2(-2, -2), 20, at);
    const auto loadPushes = PushesOf(load);
    ASSERT_EQ(loadPushes.size(), 1u);
    EXPECT_NEAR(loadPushes[0].Force.x, 0.66f + fan.x, 1e-3);
    EXPECT_NEAR(loadPushes[0].Force.y, fan.y, 1e-3);
    const auto kitePushes = PushesOf(kite);
    ASSERT_EQ(kitePushes.size(), 1u);
    // The kite is (4, 2) away from the fan, a squared distance of 20 and so beyond the rim at 16.
    // The fan's part is zero and the whole expected push is the global 0.66 along x; any wind from
    // the rotor would show up as extra x.
    const FVector2 fanOnKite = circle(FVector2(-2, -2), 20, FVector2(2, 0));
    EXPECT_NEAR(kitePushes[0].Force.x, 0.66f + fanOnKite.x, 1e-3);
    EXPECT_NEAR(kitePushes[0].Force.y, fanOnKite.y, 1e-3);
    // A part on a rope nobody made for itself feels the rotor as before.
    const FVector2 there = centreOf(other);
    const FVector2 both = circle(FVector2(0, 0), 10, there) + circle(FVector2(-2, -2), 20, there);
    const auto otherPushes = PushesOf(other);
    ASSERT_EQ(otherPushes.size(), 1u);
    EXPECT_NEAR(otherPushes[0].Force.x, 0.66f + both.x, 1e-3);
    EXPECT_NEAR(otherPushes[0].Force.y, both.y, 1e-3);
    // Let go of the rotor's connector, the load feels its wind again.
    load->ConnectSlot(0, nullptr, -1, ZBWiiPart::SLOT_FREE);
    f.device->m_Pushes.clear();
    Tick();
    // The load has not moved, so the centre and the fan's wind from before still hold.
    const FVector2 free = circle(FVector2(0, 0), 10, at) + fan;
    ASSERT_EQ(PushesOf(load).size(), 1u);
    // With step 0 the global wind lies along x only, so y holds nothing but the two circles' wind.
    // The load hangs below the rotor, which makes y the direction in which the rotor's wind shows.
    EXPECT_NEAR(PushesOf(load)[0].Force.y, free.y, 1e-3);
    // The load's slot is free already; these two are freed so that no part is still tied to a rope
    // when the world is taken down.
    kite->ConnectSlot(0, nullptr, -1, ZBWiiPart::SLOT_FREE);
    other->ConnectSlot(0, nullptr, -1, ZBWiiPart::SLOT_FREE);
}

TEST_F(WindTest, GlobalWindTurnsWithItsStepAndFollowsItsLevel) {
    struct Case {
        uint8_t step;
        uint8_t level;
        float x, y;
    };
    // One step is 5 degrees: 36 gives 180, 54 gives 270 and 9 gives 45. Levels 1 to 4 stand for
    // forces of 0.66, 3, 7 and 14.
    const Case cases[] = {
        {0, 1, 0.66f, 0.0f},
        {36, 3, -7.0f, 0.0f},
        {54, 4, 0.0f, -14.0f},
        {9, 2, 3.0f * std::cos(kPi / 4), 3.0f * std::sin(kPi / 4)},
        {0, 7, 0.0f, 0.0f},  // a level outside the table is calm
    };
    Info(0, 0);
    ZBWiiTestPart* balloon = nullptr;
    AsReceiver(Part("Balloon", 0, 0, &balloon), Point(0, 0, nullptr));
    f.system->Start(f.world.level);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.step));
        // Set while the system is running, with no new Start in between, so this also shows that
        // the info is read anew on each tick.
        info->SetWindRotationStep(c.step);
        info->SetWindForceLevel(c.level);
        f.device->m_Pushes.clear();
        Tick();
        ASSERT_EQ(f.device->m_Pushes.size(), 1u);
        EXPECT_NEAR(f.device->m_Pushes[0].Force.x, c.x, 1e-4);
        EXPECT_NEAR(f.device->m_Pushes[0].Force.y, c.y, 1e-4);
    }
}

TEST_F(WindTest, InCalmAirEveryActiveShapeIsCalledWithNothingAndNothingIsMarked) {
    Info(0, 0);
    W* value = Part("Vane", 0, 0);
    V::Shape* first = AsReceiver(value, Point(0, 0, Report()));
    AsReceiver(value, Circle(1, 0, 1, Report()));
    AsReceiver(value, Point(2, 0, Report()), 0);
    f.world.Spawn("Loose", FVector2(3, 0));
    f.system->Start(f.world.level);
    Tick();
    // Two pushes for the two active shapes. The inactive point gets none, and neither does the
    // loose part, which is not called at all when there is no wind.
    ASSERT_EQ(f.device->m_Pushes.size(), 2u);
    for (const auto& push : f.device->m_Pushes) {
        EXPECT_EQ(push.Force.x, 0.0f);
        EXPECT_EQ(push.Force.y, 0.0f);
    }
    EXPECT_FALSE(first->GetShapeFlags() & V::SHAPE_REACHED);
    // Without a level info there is no global wind either.
    f.system->Stop(f.world.level);
    // Destroyed only after Stop has given back the system's reference. The pointer is set to null
    // so that TearDown leaves the info alone.
    info->Destroy(0);
    info = nullptr;
    f.system->Start(f.world.level);
    EXPECT_EQ(f.system->GetLevelInfo(), nullptr);
    f.device->m_Pushes.clear();
    Tick();
    EXPECT_EQ(f.device->m_Pushes.size(), 2u);
}

TEST_F(WindTest, ThresholdsAtTheirBoundaries) {
    struct Case {
        const char* what;
        float overlap;
        float strength;
        float force;  // on the receiver, along x
        bool reported;
    };
    // The force is strength times overlap, undivided because there is one receiver shape. 100 x
    // 0.00099 would be 0.099 but is dropped for its overlap, while 0.5 x 0.002 = 0.001 does push
    // and is merely too weak to be reported.
    const Case cases[] = {
        {"overlap exactly 0.001 blows", 0.001f, 100.0f, 0.1f, true},
        {"overlap 0.00099 does not", 0.00099f, 100.0f, 0.0f, false},
        {"wind of exactly 0.001 is not reported", 0.5f, 0.002f, 0.001f, false},
        {"wind above 0.001 is", 0.5f, 0.0021f, 0.00105f, true},
    };
    // This system runs in place of the fixture's own, which is never started here, so the pushes
    // on the device come from the scripted one alone.
    ZBWiiScriptedWind* wind = static_cast<ZBWiiScriptedWind*>(FObject::StaticConstructObject(
        ZBWiiScriptedWind::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
    V::Shape* source = AsSource(Part("Fan", 0, 0), Circle(0, 0, 4, Blow(0)), kBlowing);
    V::Shape* receiver = AsReceiver(Part("Vane", 1, 0), Point(1, 0, Report()));
    wind->Start(f.world.level);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiScriptedWind::ms_Strength = c.overlap;
        static_cast<W::WindSourceData*>(source->GetShapeData())->Strength = c.strength;
        // Sets the flags back to active only, which removes a reached bit left by the case before.
        // The force is zeroed for the same reason, as a tick without a report leaves it standing.
        receiver->SetShapeFlags(V::SHAPE_ACTIVE);
        ReportOf(receiver)->ForceX = 0.0f;
        f.device->m_Pushes.clear();
        wind->Tick(1.0f / 60.0f, 0);
        ASSERT_EQ(f.device->m_Pushes.size(), 1u);
        EXPECT_NEAR(f.device->m_Pushes[0].Force.x, c.force, 1e-7);
        EXPECT_EQ(bool(receiver->GetShapeFlags() & V::SHAPE_REACHED), c.reported);
        // Compared exactly: the record must hold the very value that was pushed, or the zero set
        // above.
        EXPECT_EQ(ReportOf(receiver)->ForceX, c.reported ? f.device->m_Pushes[0].Force.x : 0.0f);
    }
    wind->Stop(f.world.level);
    // Gives back the instance before its class is unregistered.
    wind->Release();
    ZBWiiScriptedWind::StaticUnregisterClass();
}

TEST_F(WindTest, ShapesWithoutRecordsOrFiniteValuesAndReceiversAtTheCentreBlowNothing) {
    ZBWiiTestPart* fan = nullptr;
    W* value = Part("Fan", 0, 0, &fan);
    AsSource(value, Circle(0, 0, 4, nullptr), kBlowing);      // no record: skipped
    AsSource(value, Circle(0, 0, 4, Report()), kBlowing);     // a record of another kind: skipped
    V::Shape* nan = AsSource(value, Circle(0, 0, 4, Blow(std::numeric_limits<float>::quiet_NaN())), kBlowing);
    AsSource(value, Circle(0, 0, 4, Blow(8)), kBlowing);
    ZBWiiTestPart* centred = nullptr;
    V::Shape* middle = AsReceiver(Part("Middle", 0, 0, &centred), Point(0, 0, Report()));
    ZBWiiTestPart* side = nullptr;
    AsReceiver(Part("Side", 2, 0, &side), Point(2, 0, Report()));
    ZBWiiTestPart* lost = nullptr;
    V::Shape* lostShape = AsReceiver(Part("Lost", 3, 0, &lost), Point(3, 0, nullptr));
    lostShape->SetTransform(At(std::numeric_limits<float>::infinity(), 0));
    LogCapture& log = f.world.harness->log;
    const wchar_t* line = L"WindSystem: wind whose position or strength is not finite is left out.";
    f.system->Start(f.world.level);
    Tick();
    Tick();

    // At the circle's centre the wind has no direction: nothing, not NaN.
    const auto middlePushes = PushesOf(centred);
    // One push per tick, with no force. Dividing by the zero distance to the circle's centre would
    // have given NaN instead.
    ASSERT_EQ(middlePushes.size(), 2u);
    EXPECT_EQ(middlePushes[0].Force.x, 0.0f);
    EXPECT_EQ(middlePushes[0].Force.y, 0.0f);
    EXPECT_FALSE(middle->GetShapeFlags() & V::SHAPE_REACHED);
    const auto sidePushes = PushesOf(side);
    ASSERT_EQ(sidePushes.size(), 2u);
    // 8 x (1 - 4/16) = 6, the share of the one sound circle. The three other sources on the same
    // part must add nothing and must not stop it from blowing.
    EXPECT_NEAR(sidePushes[0].Force.x, 8 * 0.75f, 1e-5);
    // Unlike the shape at the centre, one whose position is not finite is not called at all, since
    // there is no point to push at.
    EXPECT_TRUE(PushesOf(lost).empty());
    for (const auto& push : f.device->m_Pushes) {
        EXPECT_TRUE(std::isfinite(push.Force.x) && std::isfinite(push.Force.y));
    }
    // Two ticks with a bad strength and a bad position still make a single line.
    EXPECT_EQ(log.Count(FTextDevice::FORMAT_WARNING, line), 1);
    // Each run names the fault once.
    f.system->Stop(f.world.level);
    // The strength is finite now, so the second warning comes from the lost receiver's position
    // alone.
    static_cast<W::WindSourceData*>(nan->GetShapeData())->Strength = 1.0f;
    f.system->Start(f.world.level);
    Tick();
    EXPECT_EQ(log.Count(FTextDevice::FORMAT_WARNING, line), 2);
}

TEST_F(WindTest, OutlinesAreTheBlowingConesAndCirclesAndTheActiveReceiverPoints) {
    W* fan = Part("Fan", 0, 0);
    AsSource(fan, Cone(0, 0, FVector2(0, -1), Blow(1)), kBlowing);  // 2 x 5 + 3 segments
    AsSource(fan, Circle(0, 0, 1, Blow(1)), kBlowing);              // 20
    AsSource(fan, Circle(0, 0, 1, Blow(1)), V::SHAPE_ACTIVE);       // switched off: not drawn
    AsSource(fan, Point(0, 0, Blow(1)), kBlowing);                  // points blow nothing and are not drawn
    W* vane = Part("Vane", 1, 0);
    AsReceiver(vane, Point(1, 0, nullptr));                         // 2
    AsReceiver(vane, Circle(1, 0, 1, nullptr));
    AsReceiver(vane, Point(1, 0, nullptr), 0);
    f.world.Spawn("Loose", FVector2(3, 0));
    f.system->Start(f.world.level);
    f.system->UpdateVisualizationData();
    f.system->UpdateVisualizationData();
    // The update runs twice above and the count is still that of one run, so the lines are rebuilt
    // and not appended.
    ASSERT_EQ(f.system->GetLineCount(), 13 + 20 + 2);
    // The downward cone's axis is the last of its segments.
    const FVector3* lines = f.system->GetLinePtr();
    // Two points make a segment, so the 13th and last segment of the cone is points 24 and 25. The
    // far end lies 4 below the cone's position.
    EXPECT_NEAR(lines[25].y, -4.0f, 1e-5);
    EXPECT_EQ(f.system->GetTextCount(), 0);
    const FColorVec4 colour = f.system->GetColor();
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, 0.5f);
    EXPECT_EQ(colour.b, 0.5f);
    EXPECT_EQ(colour.a, 1.0f);
}

TEST_F(WindTest, ATickAllocatesNothing) {
    Info(9, 3);
    for (int i = 0; i < 6; i++) {
        const float x = float(i);
        W* fan = Part(("Fan" + std::to_string(i)).c_str(), x, 0);
        AsSource(fan, Cone(x, 0, FVector2(1, 0), Blow(30, i & 1)), kBlowing);
        AsReceiver(fan, Point(x, 0.5f, Report()));
        AsReceiver(fan, Circle(x, -0.5f, 0.5f, nullptr));
        f.world.Spawn(("Loose" + std::to_string(i)).c_str(), FVector2(x + 0.5f, 1));
    }
    f.system->Start(f.world.level);
    // Room for more than the 198 pushes to come, so that the recorder's list does not grow during
    // the measured ticks.
    f.device->m_Pushes.reserve(1000);
    // One tick before counting, so that anything set up on first use is not charged to the ticks
    // measured.
    Tick();
    const long before = f.world.harness->memory.m_Allocs.load();
    for (int i = 0; i < 10; i++) Tick();
    EXPECT_EQ(f.world.harness->memory.m_Allocs.load(), before);
    // Eleven ticks of 18 pushes: two receiver shapes on each of six fans, and six loose parts. The
    // loose ones are pushed on every tick because the global wind is blowing.
    EXPECT_EQ(f.device->m_Pushes.size(), 11u * 18u);
}

}  // namespace zbwiiwindtest
