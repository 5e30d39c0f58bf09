// The cage from the disc's storage in the part scene on the real physics
// device: balls dropped into an empty cage set its output from the first
// step a ball's overlap with the inside lasts, for as long as one stays;
// with a ball wired to its "Info" input only that ball counts; the inside
// list's rules on the overlap records; stopping empties both lists; the
// dampings come back after a player lets go.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicage.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/partscene.h"

namespace zbwiicagetest {

struct CageScene : PartScene {
    CageScene() {
        for (const char* path : {"Parts/cage.ovs", "Parts/logicwire.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
    // The cage standing on the floor with its open top up.
    ZBWiiCage* Cage() {
        Box();
        ZBWiiCage* cage = static_cast<ZBWiiCage*>(Spawn("ZBWiiCage", 0, 0));
        if (cage) cage->SetPosition(FVector3(0.0f, 0.0f, 0.0f));
        return cage;
    }
    // A ball of radius 0.2 above the cage, with an "Info" output.
    ZBWiiPart* Ball(float x, float y) {
        ZBWiiPart* ball = LooseBall(FVector2(x, y), 0.2f, 1.0f, 0.1f);
        ball->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Info"), -1);
        return ball;
    }
    // An info wire from the part's output slot to the cage's first "Info" input.
    ZBWiiLogicWire* Wire(ZBWiiPart* from, int fromSlot, ZBWiiCage* cage) {
        int in = -1;
        for (int i = 0; i < cage->GetConnectSlotCount() && in < 0; i++) {
            if (cage->GetConnectSlotSystem(i) == FName("Info") &&
                cage->GetConnectSlotType(i) == uint32_t(ZBWiiPart::SLOT_SOCKET)) {
                in = i;
            }
        }
        EXPECT_GE(in, 0);
        auto* wire = static_cast<ZBWiiLogicWire*>(FObject::StaticConstructObject(
            ZBWiiLogicWire::StaticGetClass(), level, FName::NONE, FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
        wire->SetStorage(level->GetStorage());
        level->SpawnEntity(wire, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        wire->Release();
        wire->RaiseEntityFlags(FEntity::FLAG_TICKABLE | FEntity::FLAG_CONSTRUCTED);
        EXPECT_EQ(wire->Connect(wire->GetOutputSlot(), fromSlot, from, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(from->Connect(fromSlot, wire->GetOutputSlot(), wire, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(wire->Connect(wire->GetInputSlot(), in, cage, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(cage->Connect(in, wire->GetInputSlot(), wire, ZBWiiPart::SLOT_CONNECTED), 1);
        return wire;
    }
};

bool OutputHigh(ZBWiiCage* cage) {
    ZBWiiLogicValue::Logic* out = cage->GetLogicOut(0);
    return out && (out->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH);
}

TEST(CageTest, BallsDroppedInSetTheOutputFromTheFirstLastingOverlapAndHoldItWhileOneStays) {
    CageScene scene;
    ZBWiiCage* cage = scene.Cage();
    ASSERT_NE(cage, nullptr);
    // Two balls falling into the open top one after the other.
    ZBWiiPart* first = scene.Ball(0.0f, 2.0f);
    ZBWiiPart* second = scene.Ball(0.1f, 3.5f);
    (void)first;
    (void)second;
    std::vector<int> inside;
    std::vector<bool> high;
    scene.Start();
    for (int i = 0; i < 90; i++) {
        scene.Step();
        inside.push_back(cage->GetInsideCount());
        high.push_back(OutputHigh(cage));
    }
    // The overlaps of a step are reported before the parts tick: the output
    // of each step follows the list as that step left it.
    int firstInside = -1;
    for (size_t i = 0; i < inside.size(); i++) {
        if (inside[i] > 0 && firstInside < 0) firstInside = int(i);
        EXPECT_EQ(high[i], inside[i] > 0) << i;
    }
    ASSERT_GT(firstInside, 0);
    EXPECT_EQ(inside.back(), 2);
    // Nobody operated the cage: the output carries no players.
    EXPECT_EQ(cage->GetLogicOut(0)->GetPlayerMask(), 0u);
    // Stopping empties both lists and lets the output fall.
    scene.Stop();
    EXPECT_EQ(cage->GetInsideCount(), 0);
    EXPECT_EQ(cage->GetWatchedCount(), 0);
    EXPECT_FALSE(OutputHigh(cage));
}

TEST(CageTest, WithABallWiredToItsInfoInputOnlyThatBallInsideSetsTheOutput) {
    CageScene scene;
    ZBWiiCage* cage = scene.Cage();
    ASSERT_NE(cage, nullptr);
    ZBWiiPart* other = scene.Ball(0.0f, 2.0f);
    // The watched ball lies beside the cage, then is moved in mid-run.
    ZBWiiPart* watched = scene.Ball(3.0f, 0.2f);
    scene.Wire(watched, 0, cage);
    scene.Start();
    ASSERT_EQ(cage->GetWatchedCount(), 1);
    EXPECT_EQ(cage->GetWatched(0), watched);
    for (int i = 0; i < 60; i++) scene.Step();
    EXPECT_GE(cage->GetInsideCount(), 1);
    EXPECT_FALSE(OutputHigh(cage));
    (void)other;
    scene.Physics()->SetPosition(watched, -1, FVector3(-0.28f, 0.8f, 0.0f));
    scene.Physics()->SetLinearVelocity(watched, -1, FVector3(0.0f, 0.0f, 0.0f));
    bool wasHigh = false;
    for (int i = 0; i < 30; i++) {
        scene.Step();
        wasHigh = wasHigh || OutputHigh(cage);
    }
    EXPECT_TRUE(wasHigh);
    EXPECT_TRUE(OutputHigh(cage));
    scene.Stop();
    EXPECT_EQ(cage->GetWatchedCount(), 0);
}

TEST(CageTest, TheInsideListTakesLastingOverlapsOfPartsOnceAndDropsEndedOnes) {
    CageScene scene;
    ZBWiiCage* cage = scene.Cage();
    ASSERT_NE(cage, nullptr);
    ZBWiiPart* a = scene.Ball(4.0f, 1.0f);
    ZBWiiPart* b = scene.Ball(5.0f, 1.0f);
    FEntity* notPart = scene.Info();
    auto report = [&](FEntity* other, uint32_t state) {
        FPhysicsDevice::Trigger trigger;
        trigger.pOther = other;
        trigger.State = state;
        cage->Trigger(nullptr, &trigger);
    };
    const struct {
        FEntity* other;
        uint32_t state;
        std::vector<ZBWiiPart*> listed;
    } kSteps[] = {
        {a, 1, {}},         // a begins: not yet inside
        {a, 3, {}},         // and ends without lasting: never listed
        {b, 2, {b}},        // b lasts
        {b, 2, {b}},        // twice: listed once
        {a, 2, {b, a}},     // a lasts now
        {notPart, 2, {b, a}},  // no part: ignored
        {nullptr, 2, {b, a}},
        {b, 3, {a}},        // b leaves, a keeps its place
        {b, 3, {a}},        // leaving unlisted: ignored
    };
    for (size_t i = 0; i < sizeof kSteps / sizeof kSteps[0]; i++) {
        SCOPED_TRACE(i);
        report(kSteps[i].other, kSteps[i].state);
        ASSERT_EQ(cage->GetInsideCount(), int(kSteps[i].listed.size()));
        for (size_t k = 0; k < kSteps[i].listed.size(); k++) EXPECT_EQ(cage->GetInside(int(k)), kSteps[i].listed[k]);
    }
    // The list holds its parts: a listed part outlives its level entry.
    const int refs = a->GetRefCount();
    report(a, 3);
    EXPECT_EQ(a->GetRefCount(), refs - 1);
}

TEST(CageTest, OperatingAndReleasingTheCageRestoresBothDampings) {
    CageScene scene;
    ZBWiiCage* cage = scene.Cage();
    ASSERT_NE(cage, nullptr);
    scene.Start();
    FPhysicsDevice* physics = scene.Physics();
    const float linear = physics->GetLinearDamping(cage, -1);
    const float angular = physics->GetAngularDamping(cage, -1);
    EXPECT_FLOAT_EQ(linear, 0.1f);
    ZBWiiPart::Interactive record;
    record.PlayerBit = 1;
    record.UserIndex = -1;
    cage->InteractionStart(record);
    EXPECT_FLOAT_EQ(physics->GetLinearDamping(cage, -1), linear + 5.0f);
    EXPECT_FLOAT_EQ(physics->GetAngularDamping(cage, -1), angular + 5.0f);
    scene.Step();
    cage->InteractionStop();
    EXPECT_NEAR(physics->GetLinearDamping(cage, -1), linear, 1e-5f);
    EXPECT_NEAR(physics->GetAngularDamping(cage, -1), angular, 1e-5f);
    scene.Stop();
}

}  // namespace zbwiicagetest
