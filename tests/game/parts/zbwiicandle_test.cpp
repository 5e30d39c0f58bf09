// The candle from the disc's storage in the part scene: built with its six
// values, its flame emitter and its outputs; catching fire from a second
// candle's flame through the real fire system by distance; put out by wind,
// water, an explosion, speed and knocks at the edges of their limits; one
// logic pulse per run; the flame hidden when sucked in; the drag and turn of
// its player and the editor's pointer; the level record and the snapshot;
// repeated runs bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicandle.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilightvalue.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiicandletest {

using V = ZBWiiSystemValue;
// Used to write the expected drag angles below, which lie between 0 and one full turn.
constexpr float kPi = 3.14159265358979323846f;

// Without gravity by default, so two candles keep the distance at which a test sets them and
// nothing else moves them. The last test asks for gravity and then needs a floor.
struct CandleScene : PartScene {
    explicit CandleScene(uint32_t gravity = VURorAvuveDezi::GRAVITY_NONE) : PartScene(gravity) {
        // The storages are named in the constructor, so they are in place before a test can call
        // Candle.
        for (const char* path : {"Parts/candle.ovs", "Systems/fire.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
    // A candle floating with its origin at (x, y).
    ZBWiiCandle* Candle(float x, float y) {
        auto* candle = static_cast<ZBWiiCandle*>(Spawn("ZBWiiCandle", 32, 8));
        // A failed spawn is passed on as null, so a test has to assert the result before it uses
        // the candle.
        if (candle) candle->SetPosition(FVector3(x, y, 0.0f));
        return candle;
    }
};

// Burning needs both flags on both shapes. The comparison is with the whole mask because an unlit
// flame keeps SHAPE_ACTIVE, so testing for any common bit would call it burning. False only says
// that a flag is absent somewhere; a test that must know both shapes are dark checks each one
// itself.
bool Burning(ZBWiiCandle* candle) {
    const uint32_t on = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
    return (candle->GetFlameSource()->GetShapeFlags() & on) == on &&
           (candle->GetLightSource()->GetShapeFlags() & on) == on;
}
// A candle with no emitter reads as off, so a false result alone does not prove that an emitter
// exists.
bool EmitterOn(ZBWiiCandle* candle) { return candle->GetFlameEmitter() && candle->GetFlameEmitter()->IsEnabled(); }
bool OutputHigh(ZBWiiCandle* candle) { return ZBWiiSignalSteps::IsHigh(candle->GetLogicOut(0)); }
uint32_t OutputMask(ZBWiiCandle* candle) { return ZBWiiSignalSteps::MaskOf(candle->GetLogicOut(0)); }

// ---- built from the disc -------------------------------------------------------------

TEST(CandleTest, IsBuiltWithItsSixValuesItsFlameAndItsOutputs) {
    CandleScene scene;
    ZBWiiCandle* candle = scene.Candle(1.0f, 2.0f);
    ASSERT_NE(candle, nullptr);
    // All three bits of 0x380 have to be set; the other entity flags are left open.
    EXPECT_EQ(candle->GetEntityFlags() & 0x380u, 0x380u);
    EXPECT_TRUE(candle->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
    EXPECT_EQ(candle->GetColor(), 4);
    EXPECT_EQ(candle->GetLit(), 0);
    for (const char* system : {"FireSystem", "WindSystem", "WaterSystem", "LightSystem", "LogicSystem",
                               "ExplosionSystem"}) {
        EXPECT_NE(candle->GetSystemValue(FName(system)), nullptr) << system;
    }
    // The fire value: the flame as source, then as receiver, at "FireFuze".
    ZBWiiFireValue* fire = candle->GetFireValue();
    // These counts are asserted because shape 0 of each list is read next.
    ASSERT_EQ(fire->GetSourceShapeCount(), 1);
    ASSERT_EQ(fire->GetReceiverShapeCount(), 1);
    EXPECT_EQ(fire->GetSourceShape(0), candle->GetFlameSource());
    EXPECT_EQ(fire->GetReceiverShape(0), candle->GetFlameReceiver());
    EXPECT_EQ(candle->GetFlameSource()->GetRadius(), 0.75f);
    EXPECT_EQ(candle->GetFlameReceiver()->GetRadius(), 0.2f);
    EXPECT_EQ(candle->GetLightSource()->GetRadius(), 1.5f);
    // Compared as a whole value: an unlit flame has SHAPE_ACTIVE and nothing else, in particular
    // not SHAPE_REACHED.
    EXPECT_EQ(candle->GetFlameSource()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    // The receiver must point at the candle's own heat object, so that heat written through the
    // shape is what the candle reads.
    EXPECT_EQ(candle->GetFlameReceiver()->GetShapeData(), candle->GetFlameHeat());
    auto* light = static_cast<ZBWiiLightValue::SourceData*>(candle->GetLightSource()->GetShapeData());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->Intensity, 100.0f);
    // The transforms are read only after one tick of the level, while no run has been started.
    scene.level->Tick(1.0f / 60.0f, nullptr, 0);
    // The flame sits at the tag "FireFuze" above the wick, the wind and water
    // points at "Wind", the explosion receiver at the origin.
    const FMatrix4& flame = candle->GetFlameSource()->GetTransform();
    // The last column of the matrix holds the position. With the candle at (1, 2), the tag puts
    // the flame 0.74 higher, at 2.74.
    EXPECT_NEAR(flame.m[0][3], 1.0f, 1e-5f);
    EXPECT_NEAR(flame.m[1][3], 2.74f, 1e-5f);
    EXPECT_NEAR(candle->GetExplosionReceiver()->GetTransform().m[1][3], 2.0f, 1e-5f);
    // The flame's own emitter, off while unlit; "Logic" then "Info".
    ASSERT_NE(candle->GetFlameEmitter(), nullptr);
    EXPECT_FALSE(EmitterOn(candle));
    ASSERT_EQ(candle->GetConnectSlotCount(), 2);
    EXPECT_EQ(candle->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(candle->GetConnectSlotSystem(1), FName("Info"));
    EXPECT_GE(candle->GetLogicOutTag(), 0);
    EXPECT_GE(candle->GetInfoOutTag(), 0);
    EXPECT_NE(candle->GetBounceSample().Sound, nullptr);
    EXPECT_NE(candle->GetDescription(), nullptr);
    // "Activate" 1 shows the flame in the editor at once.
    CustomizeKey(candle, "Activate", 1);
    // No tick lies between the setting and these two checks, so the setting itself has to switch
    // on the shapes and the emitter.
    EXPECT_TRUE(Burning(candle));
    EXPECT_TRUE(EmitterOn(candle));
    scene.level->Tick(1.0f / 60.0f, nullptr, 0);
    EXPECT_NEAR(candle->GetFlameEmitter()->GetPosition().y, 2.74f, 1e-5f);
    // The wind and water points follow it while the level runs.
    scene.Start();
    scene.Step();
    EXPECT_NEAR(candle->GetWindReceiver()->GetTransform().m[1][3], 2.74f, 1e-5f);
    EXPECT_NEAR(candle->GetWaterReceiver()->GetTransform().m[1][3], 2.74f, 1e-5f);
    scene.Stop();
}

// ---- catching fire and going out -----------------------------------------------------

TEST(CandleTest, CatchesFireFromASecondFlameNearerThanAbout0_425AndNotAt0_45) {
    // The cases close in on the limit from both sides. The radii 0.75 and 0.2 add up to 0.95, so
    // at 0.45 the circles still overlap and yet the fire must not pass: touching is not enough. At
    // 1.0 they do not meet at all.
    const struct {
        float distance;
        bool catches;
    } cases[] = {{0.3f, true}, {0.42f, true}, {0.45f, false}, {1.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        // Each case has a scene of its own, so no heat or flame is left over from the one before.
        CandleScene scene;
        ZBWiiCandle* burning = scene.Candle(0.0f, 2.0f);
        ZBWiiCandle* other = scene.Candle(c.distance, 2.0f);
        ASSERT_TRUE(burning && other);
        CustomizeKey(burning, "Activate", 1);
        scene.Start();
        // More than one step is needed, because the systems tick after the parts: heat found in
        // one step reaches the candle in the next.
        for (int i = 0; i < 3; i++) scene.Step();
        EXPECT_EQ(other->GetLit(), c.catches ? 1 : 0);
        EXPECT_EQ(Burning(other), c.catches);
        // Passing the fire on must not cost the first candle its own flame.
        EXPECT_EQ(burning->GetLit(), 1);
        scene.Stop();
        EXPECT_EQ(other->GetLit(), 0) << "the snapshot brings back the unlit candle";
        EXPECT_FALSE(Burning(other));
    }
}

// Each case lights the candle in the editor, runs one step, applies one cause by hand and lets the
// next step decide. Writing straight into the receivers' data, without the real systems, gives
// exact values at the limits. The limits themselves are still harmless: wind 2.0, speed 15.0 and a
// knock of 1.0 leave the flame, and 0.01 more puts it out.
TEST(CandleTest, WindWaterAnExplosionSpeedAndKnocksPutItOutAtTheirLimits) {
    // The trace message prints the kind as a number, from 0 for WIND to 4 for KNOCK.
    enum Kind { WIND, WATER, BLAST, SPEED, KNOCK };
    const struct {
        // WATER and BLAST do not use the value; for them being reached is enough.
        Kind kind;
        float value;    // wind force, speed or relSq of the knock
        // A knock has to be both hard and near: 1.01 works at 0.05 but not at 0.11, and even 50
        // does nothing at 0.3.
        float offset;   // the knock's distance from the flame
        bool out;
    } cases[] = {
        {WIND, 2.0f, 0.0f, false},   {WIND, 2.01f, 0.0f, true},     {WATER, 1.0f, 0.0f, true},
        {BLAST, 0.0f, 0.0f, true},   {SPEED, 15.0f, 0.0f, false},  {SPEED, 15.01f, 0.0f, true},
        {KNOCK, 1.0f, 0.05f, false}, {KNOCK, 1.01f, 0.05f, true},  {KNOCK, 1.01f, 0.11f, false},
        {KNOCK, 50.0f, 0.3f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value " << c.value << " offset " << c.offset);
        CandleScene scene;
        ZBWiiCandle* candle = scene.Candle(0.0f, 2.0f);
        ASSERT_NE(candle, nullptr);
        CustomizeKey(candle, "Activate", 1);
        scene.Start();
        scene.Step();
        // Without damping a set speed stays as it is.
        scene.Physics()->SetLinearDamping(candle, -1, 0.0f);
        switch (c.kind) {
            case WIND:
                // With Y at 0 the length of the force is the value itself.
                candle->GetWindData()->ForceX = c.value;
                candle->GetWindData()->ForceY = 0.0f;
                candle->GetWindReceiver()->RaiseShapeFlags(V::SHAPE_REACHED);
                break;
            case WATER:
                candle->GetWaterData()->HitCount = 1;
                candle->GetWaterReceiver()->RaiseShapeFlags(V::SHAPE_REACHED);
                break;
            case BLAST: candle->GetExplosionReceiver()->RaiseShapeFlags(V::SHAPE_REACHED); break;
            // Straight up, so the speed equals the value; there is no gravity in this scene to
            // change it before the step.
            case SPEED: scene.Physics()->SetLinearVelocity(candle, -1, FVector3(0.0f, c.value, 0.0f)); break;
            case KNOCK: {
                FPhysicsDevice::Contact contact;
                // The knock is placed from the flame's present transform, so the distance between
                // them is the offset alone, wherever the tag lies.
                const FVector3 flame(candle->GetFlameSource()->GetTransform().m[0][3],
                                     candle->GetFlameSource()->GetTransform().m[1][3], 0.0f);
                contact.Position = FVector3(flame.x + c.offset, flame.y, 0.0f);
                // The limit is on the squared speed, hence the root: 1.01 gives a velocity of
                // about 1.005, whose square is 1.01 again.
                contact.RelativeVelocity = FVector3(std::sqrt(c.value), 0.0f, 0.0f);
                contact.Normal = FVector3(0.0f, 1.0f, 0.0f);
                // The call names no other entity, so the candle has to judge the knock from the
                // contact alone. The result is looked at only after the next step.
                candle->Contact(nullptr, &contact);
                break;
            }
        }
        scene.Step();
        EXPECT_EQ(candle->GetLit(), c.out ? 0 : 1);
        EXPECT_EQ(Burning(candle), !c.out);
        EXPECT_EQ(EmitterOn(candle), !c.out);
        // What the step brought is used up.
        EXPECT_EQ(candle->GetWindData()->ForceX, 0.0f);
        // Checked in every case, not just for the cause that was applied. A hit left standing
        // would count again in a later step.
        EXPECT_EQ(candle->GetWaterData()->HitCount, 0);
        EXPECT_FALSE(candle->GetWaterReceiver()->GetShapeFlags() & V::SHAPE_REACHED);
        EXPECT_FALSE(candle->GetExplosionReceiver()->GetShapeFlags() & V::SHAPE_REACHED);
        scene.Stop();
        // The candle was lit when the run began, so stopping has to light it again, whatever put
        // it out.
        EXPECT_EQ(candle->GetLit(), 1);
        EXPECT_TRUE(Burning(candle));
    }
}

// Here nothing is written into the candle's receivers. The neighbour lights it through the fire
// system, then an explosion source on another part has to put it out through the explosion system.
TEST(CandleTest, WindAndWaterLeaveAnUnlitCandleUnlitAndAnExplosionIsSeenThroughTheRealSystem) {
    CandleScene scene;
    ZBWiiCandle* candle = scene.Candle(0.0f, 2.0f);
    ZBWiiCandle* lighter = scene.Candle(0.3f, 2.0f);
    ASSERT_TRUE(candle && lighter);
    CustomizeKey(lighter, "Activate", 1);
    // A blast source of another part: an explosion value raised for one step.
    ZBWiiTestPart* bomb = static_cast<ZBWiiTestPart*>(scene.LooseBall(FVector2(-1.0f, 2.0f), 0.2f));
    auto* value = new (bomb, FName::NONE, FName::NONE, 0) ZBWiiExplosionValue();
    value->SetSystemName(FName("ExplosionSystem"));
    auto* blast = new V::CircleShape();
    // Wide enough for both candles, whose explosion receivers lie 1.0 and 1.3 from the centre of
    // the blast.
    blast->SetRadius(5.0f);
    FMatrix4 at;
    FtMatrixTranslation(&at, -1.0f, 2.0f, 0.0f);
    blast->SetTransform(at);
    // Active but not yet reached: the source is in place from the start and goes off only when
    // SHAPE_REACHED is raised later.
    blast->SetShapeFlags(V::SHAPE_ACTIVE);
    auto* strength = new ZBWiiExplosionValue::ExplosionSourceData();
    strength->Strength = 10.0f;
    blast->SetShapeData(strength);
    // The shape holds its own reference to the data by now, so the test gives up the one from
    // creation. The value is handed to the part in the same way below.
    strength->Release();
    value->AddSourceShape(blast);
    bomb->AddSystemValue(FName("ExplosionSystem"), value);
    value->Release();
    scene.Start();
    for (int i = 0; i < 3; i++) scene.Step();
    // Asserted, since a blast on an unlit candle would prove nothing.
    ASSERT_EQ(candle->GetLit(), 1) << "lit by its neighbour";
    // The systems tick after the parts: the blast of one step is seen in the next.
    blast->RaiseShapeFlags(V::SHAPE_REACHED);
    // The candles tick before the system in this step, so they are still untouched by the blast;
    // the system reports it afterwards.
    scene.Step();
    // Cleared before the second step, so that the source goes off for one step only.
    blast->ClearShapeFlags(V::SHAPE_REACHED);
    scene.Step();
    EXPECT_EQ(candle->GetLit(), 0);
    // The neighbour is within the blast too. If it stayed lit, it could set the candle on fire
    // again from 0.3 away.
    EXPECT_EQ(lighter->GetLit(), 0);
    scene.Stop();
    // The test kept its own reference to the blast shape, because it changes the flags through
    // this pointer during the run.
    blast->Release();
}

// ---- the pulse -----------------------------------------------------------------------

TEST(CandleTest, OnePulsePerRunTheStepAfterTheFirstChangeWithTheOperatorsMask) {
    CandleScene scene;
    ZBWiiCandle* candle = scene.Candle(0.0f, 2.0f);
    ZBWiiCandle* lighter = scene.Candle(0.3f, 2.0f);
    ASSERT_TRUE(candle && lighter);
    CustomizeKey(candle, "Activate", 1);
    // The neighbour is lit as well, so that it can relight the candle after each blow.
    CustomizeKey(lighter, "Activate", 1);
    auto blow = [candle] {
        // The force has to be set afresh for each blow, since a step uses it up; 3.0 is well over
        // the limit of 2.
        candle->GetWindData()->ForceX = 3.0f;
        candle->GetWindReceiver()->RaiseShapeFlags(V::SHAPE_REACHED);
    };
    // The second run shows that the limit of one pulse starts anew with each run and that the
    // operator of the first run is not needed for it.
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        std::vector<int> high;
        std::vector<uint32_t> masks;
        scene.Start();
        for (int i = 0; i < 40; i++) {
            // The operator holds the candle for step 5 only. The mask 0x4 still has to be on the
            // pulse six steps later, when nobody holds it.
            if (i == 5) candle->InteractionStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
            if (i == 6) candle->InteractionStop();
            // Blown out twice; the neighbour lights it again in between.
            if (i == 10 || i == 25) blow();
            scene.Step();
            // Read after each step: the blow before step 10 puts the candle out in that step, and
            // the output is high in step 11 alone.
            if (OutputHigh(candle)) {
                high.push_back(i);
                masks.push_back(OutputMask(candle));
            }
            if (i == 10 || i == 25) {
                EXPECT_EQ(candle->GetLit(), 0) << i;
            }
            // This makes the blow at 25 a real change of state, so the lack of a second pulse is
            // due to the limit and not to a candle that was already out.
            if (i == 20) {
                EXPECT_EQ(candle->GetLit(), 1) << "lit again";
            }
        }
        EXPECT_EQ(high, std::vector<int>{11});
        EXPECT_EQ(masks, std::vector<uint32_t>{0x4});
        scene.Stop();
        EXPECT_FALSE(OutputHigh(candle));
    }
    // No pulse at the start of a run of a candle lit from the editor.
    scene.Start();
    for (int i = 0; i < 10; i++) {
        scene.Step();
        EXPECT_FALSE(OutputHigh(candle)) << i;
    }
    scene.Stop();
}

// Being lit and showing a flame are separate: sucking the candle in darkens it at once, without a
// step, but leaves the setting as it was.
TEST(CandleTest, SuckedInItHidesTheFlameWhileActivateStillReadsOne) {
    CandleScene scene;
    ZBWiiCandle* candle = scene.Candle(0.0f, 2.0f);
    ASSERT_NE(candle, nullptr);
    CustomizeKey(candle, "Activate", 1);
    scene.Start();
    scene.Step();
    candle->SuckedIn();
    EXPECT_FALSE(EmitterOn(candle));
    // The two shapes are checked one by one, because Burning would already be false with only one
    // of them dark.
    EXPECT_FALSE(candle->GetFlameSource()->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_FALSE(candle->GetLightSource()->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_EQ(candle->GetCustomizeValue(FName("Activate")), 1);
    candle->Show(0);
    // A step of the hidden candle, which still counts as lit, must not switch the emitter back on.
    scene.Step();
    EXPECT_FALSE(EmitterOn(candle));
    scene.Stop();
}

// ---- operation -----------------------------------------------------------------------

TEST(CandleTest, ItsPlayerPullsItWithTheJointAndTurnsItTowardsTwiceTheTwist) {
    CandleScene scene;
    ZBWiiCandle* candle = scene.Candle(2.5f, 3.0f);
    ASSERT_NE(candle, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    ASSERT_TRUE(player && other);
    // Only the first player has the candle as current part; the second is there to send an event
    // that must be ignored.
    player->SetPartCurrent(candle, -1);

    // In the editor the pointer moves the candle to the world point under it
    // and the twist turns it.
    FInputMap::EventArgs move{};
    move.Name = FName("IMMPointerPosition");
    move.User = player->GetUser();
    // The event above was cleared with {}, so its pointer position is (0, 0), the same cursor
    // point that is converted here.
    const FVector2 origin = scene.game->GetWorldFromCursorPos(FVector2(0.0f, 0.0f), FVector3(0.0f, 0.0f, 0.0f), 1,
                                                              nullptr);
    candle->CursorChange(nullptr, &move);
    // In the editor the candle may end up to 0.26 away on each axis, while the drag target in the
    // run must match the point exactly.
    EXPECT_NEAR(candle->GetPosition().x, origin.x, 0.26f);
    EXPECT_NEAR(candle->GetPosition().y, origin.y, 0.26f);
    candle->SetPosition(FVector3(2.5f, 3.0f, 0.0f));

    scene.Start();
    scene.Step();
    // Read before the drag begins, because holding the candle raises the damping to 50 and letting
    // go must bring this value back.
    const float saved = candle->GetSavedAngularDamping();
    candle->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    FMouseJoint2D* joint = candle->GetDragJoint();
    ASSERT_NE(joint, nullptr);
    // This reference keeps the joint alive after the candle drops it, so the device can be asked
    // about it later.
    joint->AddRef();
    EXPECT_EQ(joint->MaxForce, 400.0f);
    EXPECT_EQ(joint->GetEntity2(), candle);

    FInputMap::EventArgs turn{};
    turn.Name = FName("IMMPointerRotation");
    // The rows build on each other, so their order matters. The target is twice the twist, brought
    // into one turn: 4.0 gives 8.0 less 2 pi, about 1.717, and -0.5 gives -1 plus 2 pi, about
    // 5.283. The next two rows, no number and the other player's twist, must leave 5.283 standing.
    const struct {
        float twist;
        ZBWiiUserData* from;
        float target;
    } aims[] = {
        {1.0f, player, 2.0f},
        {4.0f, player, 8.0f - 2.0f * kPi},
        {-0.5f, player, 2.0f * kPi - 1.0f},
        {NAN, player, 2.0f * kPi - 1.0f},
        {0.3f, other, 2.0f * kPi - 1.0f},
        {0.5f, player, 1.0f},
    };
    for (const auto& aim : aims) {
        SCOPED_TRACE(aim.twist);
        turn.Vector[2] = aim.twist;
        turn.User = aim.from->GetUser();
        candle->CursorChange(nullptr, &turn);
        EXPECT_NEAR(candle->GetTargetAngle(), aim.target, 1e-5f);
    }
    candle->CursorChange(nullptr, &move);
    EXPECT_EQ(candle->GetDragTarget().x, origin.x);
    EXPECT_EQ(candle->GetDragTarget().y, origin.y);
    // Long enough for the candle to reach the pointer and finish its turn to the last target of 1
    // radian.
    for (int i = 0; i < 180; i++) scene.Step();
    // Pulled to the pointer, gravity off, turned so that its up (0, 1) lies
    // along (0, 1) turned by -1 radian.
    EXPECT_LT(std::hypot(candle->GetPosition().x - origin.x, candle->GetPosition().y - origin.y), 0.2f);
    EXPECT_EQ(scene.Physics()->GetAngularDamping(candle, -1), 50.0f);
    FVector2 up;
    const FVector2 unit(0.0f, 1.0f);
    FtVec2TransformNormal(&up, &unit, &candle->GetTransform());
    // The dot product of the candle's up with (sin 1, cos 1). Over 0.95 means the two are less
    // than about 18 degrees apart.
    EXPECT_GT(up.x * std::sin(1.0f) + up.y * std::cos(1.0f), 0.95f);

    candle->InteractionStop();
    EXPECT_EQ(candle->GetDragJoint(), nullptr);
    EXPECT_EQ(scene.Physics()->RemoveJoint(joint), 0) << "the joint is still in the device";
    EXPECT_EQ(candle->GetDragTarget().x, 0.0f);
    // The damping is compared only after a step has followed the release.
    scene.Step();
    EXPECT_EQ(scene.Physics()->GetAngularDamping(candle, -1), saved);
    // A stop while held leaves no joint either.
    candle->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    FMouseJoint2D* held = candle->GetDragJoint();
    ASSERT_NE(held, nullptr);
    held->AddRef();
    scene.Stop();
    EXPECT_EQ(candle->GetDragJoint(), nullptr);
    EXPECT_EQ(scene.Physics()->RemoveJoint(held), 0);
    // Both joints are given back only after the device has been asked about them.
    held->Release();
    joint->Release();
    DetachUserData();
}

// ---- settings, the record and the snapshot -------------------------------------------

TEST(CandleTest, ActivateAndColourAreReducedAndTheRecordComesBackInBothByteOrders) {
    CandleScene scene;
    ZBWiiCandle* saved = scene.Candle(0.0f, 2.0f);
    ZBWiiCandle* loaded = scene.Candle(3.0f, 2.0f);
    ASSERT_TRUE(saved && loaded);
    // The lowest bit decides, also for negative numbers: -1 has it set and gives 1, -2 does not
    // and gives 0. A remainder by 2 would give -1 for the first.
    const struct {
        int32_t value;
        int32_t lit;
    } activates[] = {{1, 1}, {2, 0}, {3, 1}, {-1, 1}, {-2, 0}};
    for (const auto& a : activates) {
        CustomizeKey(saved, "Activate", a.value);
        EXPECT_EQ(saved->GetCustomizeValue(FName("Activate")), a.lit) << a.value;
    }
    CustomizeKey(saved, "Color", -1);
    EXPECT_EQ(saved->GetColor(), 4);
    CustomizeKey(saved, "InteractiveID", 0xF);
    CustomizeKey(saved, "Activate", 1);
    saved->RotateToGrid(3);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const std::vector<uint8_t> bytes = RecordBytes(saved, big);
        // Each row is an offset with its byte in little and in big order. Bytes 4 and 5 hold the
        // rotation step 3. Bytes 6 and 7 hold the word 0x014F: the low four bits are the
        // interactive flags 0xF, the next four the colour 4, and bit 8 the lit state.
        ExpectRecordBytes(bytes, big, {{4, 3, 0}, {5, 0, 3}, {6, 0x4F, 0x01}, {7, 0x01, 0x4F}});
        ASSERT_EQ(ReadRecordBytes(loaded, bytes, big), 1);
        EXPECT_EQ(loaded->GetLit(), 1);
        EXPECT_TRUE(Burning(loaded));
        EXPECT_EQ(loaded->GetColor(), 4);
        EXPECT_EQ(loaded->GetPartInteractiveFlags(), 0xFu);
        EXPECT_EQ(loaded->GetRotationStep(), 3u);
        // Put out again, so the second byte order has to light it from the record and cannot pass
        // on what the first one left.
        CustomizeKey(loaded, "Activate", 0);
    }
    // A colour nibble of 9 comes into 0 to 4; bits 9 to 15 carry nothing.
    std::vector<uint8_t> bytes = RecordBytes(saved, false);
    bytes[6] = 0x92;
    // The word is now 0xFE92: flags 2, colour nibble 9, bit 8 clear and all bits above it set. The
    // candle must stay unlit in spite of those.
    bytes[7] = 0xFE;
    ASSERT_EQ(ReadRecordBytes(loaded, bytes, false), 1);
    EXPECT_EQ(loaded->GetColor(), 4);
    EXPECT_EQ(loaded->GetPartInteractiveFlags(), 2u);
    EXPECT_EQ(loaded->GetLit(), 0);
    EXPECT_FALSE(Burning(loaded));
    // A tail cut inside the packed word fails and changes nothing.
    CustomizeKey(saved, "Color", 1);
    bytes = RecordBytes(saved, false);
    // Seven bytes leave the first half of the packed word and cut off the second. Colour 1 and the
    // lit bit differ from what the loaded candle has, so a partly applied record would show.
    bytes.resize(7);
    EXPECT_EQ(ReadRecordBytes(loaded, bytes, false), 0);
    EXPECT_EQ(loaded->GetColor(), 4);
    EXPECT_EQ(loaded->GetLit(), 0);
}

// The trace of a whole run is compared with a second run of the same scene and with one from
// another process, so a difference in a single bit fails the test.
TEST(CandleTest, TwoRunsOfACandleLightingAnotherAndBlownOutAreBitIdentical) {
    CandleScene scene(VURorAvuveDezi::GRAVITY_NORMAL);
    scene.Box();
    // The candles stand 0.42 apart, a distance at which the fire still passes.
    ZBWiiCandle* a = scene.Candle(-0.21f, 0.15f);
    ZBWiiCandle* b = scene.Candle(0.21f, 0.15f);
    ASSERT_TRUE(a && b);
    CustomizeKey(a, "Activate", 1);
    // The blow comes before step 60, halfway through, so the trace covers the time before and
    // after it.
    scene.before = [a](int step) {
        if (step == 60) {
            a->GetWindData()->ForceX = 3.0f;
            a->GetWindReceiver()->RaiseShapeFlags(V::SHAPE_REACHED);
        }
    };
    // Adds both lit states and the first flame's flags to each row, so a change in the fire shows
    // even where no body moves differently.
    scene.after = [a, b](PartTraceRow& row) {
        row.Add(a->GetLit());
        row.Add(b->GetLit());
        row.Add(a->GetFlameSource()->GetShapeFlags());
    };
    const PartTrace first = scene.Run(120);
    const PartTrace second = scene.Run(120);
    EXPECT_EQ(first, second) << first.Difference(second);
    // Once the trace has been handed to a parent process the test ends here; otherwise that
    // process would go on to ask for a second one itself.
    if (PartScene::HandedToParent(first)) return;
    const PartTrace other = PartScene::SecondProcessTrace();
    EXPECT_EQ(first, other) << first.Difference(other);
}

}  // namespace zbwiicandletest
