// The cage from the disc's storage in the part scene on the real physics
// device: balls dropped into an empty cage set its output from the first
// step a ball's overlap with the inside lasts, for as long as one stays;
// with a ball wired to its "Info" input only that ball counts; the inside
// list's rules on the overlap records; stopping empties both lists; the
// dampings come back after a player lets go. Under a chute of balls the
// device's own overlap reports drive the list: a ball is listed from its
// first lasting report, one whose overlap ends in the step after it began is
// never listed, and the output falls when the last ball has left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicage.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/partscene.h"

namespace zbwiicagetest {

// Journals the overlap reports the physics device gives the cage, with the
// scene's step at which each came.
class CageTriggerLog : public FObject {
    FDECLARE_CLASS(CageTriggerLog, FObject)

public:
    CageTriggerLog() {}
    void Handle(FObject*, void* arguments) {
        const auto* trigger = static_cast<const FPhysicsDevice::Trigger*>(arguments);
        if (trigger) reports.push_back(Report{step, trigger->pOther, trigger->State});
    }
    struct Report {
        int step;
        FEntity* other;
        uint32_t state;
    };
    std::vector<Report> reports;
    int step = 0;
};
FIMPLEMENT_CLASS(CageTriggerLog, FObject)

// The journal's lifetime: made before the scene, let go and its class
// forgotten after it.
struct TriggerJournal {
    TriggerJournal() {
        CageTriggerLog::StaticGetClass();
        log = new (nullptr, FName::NONE, FName::NONE, 0) CageTriggerLog();
    }
    ~TriggerJournal() {
        log->Release();
        CageTriggerLog::StaticUnregisterClass();
    }
    void Watch(ZBWiiCage* cage) {
        EXPECT_TRUE(cage->AddEventHandler(FEntity::EventIDTrigger, log,
                                          static_cast<FObject::HANDLER>(&CageTriggerLog::Handle)));
    }
    // The states reported for the part from the step on, in order.
    std::vector<uint32_t> StatesOf(FEntity* part, int from = 0) const {
        std::vector<uint32_t> states;
        for (const auto& r : log->reports) {
            if (r.other == part && r.step >= from) states.push_back(r.state);
        }
        return states;
    }
    // The first step with a report of that state for the part, or -1.
    int FirstStep(FEntity* part, uint32_t state, int from = 0) const {
        for (const auto& r : log->reports) {
            if (r.other == part && r.state == state && r.step >= from) return r.step;
        }
        return -1;
    }
    CageTriggerLog* log = nullptr;
};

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

bool Listed(ZBWiiCage* cage, ZBWiiPart* part) {
    for (int i = 0; i < cage->GetInsideCount(); i++) {
        if (cage->GetInside(i) == part) return true;
    }
    return false;
}

TEST(CageTest, UnderAChuteBallsAreListedFromTheirFirstLastingOverlapAndTheOutputFallsWhenTheLastLeaves) {
    TriggerJournal journal;
    CageScene scene;
    ZBWiiCage* cage = scene.Cage();
    ASSERT_NE(cage, nullptr);
    journal.Watch(cage);
    // A chute 1.6 long falling 10 degrees to the right; the lower end of its
    // top face lies over the cage's left half, above the walls.
    const float a = 10.0f * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
    const FVector2 end(-0.4f, 1.05f);
    scene.Block(FVector2(end.x - 0.8f * c - 0.05f * s, end.y + 0.8f * s - 0.05f * c), FVector2(0.8f, 0.05f), -a);
    std::vector<ZBWiiPart*> balls;
    for (float d : {0.45f, 0.95f, 1.45f}) balls.push_back(scene.Ball(end.x - d * c + 0.21f * s, end.y + d * s + 0.21f * c));
    std::vector<std::vector<bool>> listed;
    std::vector<int> inside;
    std::vector<bool> high;
    auto step = [&]() {
        journal.log->step = scene.StepNumber();
        scene.Step();
        std::vector<bool> row;
        for (ZBWiiPart* ball : balls) row.push_back(Listed(cage, ball));
        listed.push_back(row);
        inside.push_back(cage->GetInsideCount());
        high.push_back(OutputHigh(cage));
    };
    scene.Start();
    for (int i = 0; i < 180; i++) step();
    // All three rolled down and came to rest inside, one after another.
    EXPECT_EQ(inside.back(), 3);
    for (size_t i = 0; i < high.size(); i++) EXPECT_EQ(high[i], inside[i] > 0) << "step " << i;
    int previous = -1;
    for (size_t k = 0; k < balls.size(); k++) {
        SCOPED_TRACE(k);
        // Not listed at its beginning report, listed from its first lasting
        // one on.
        const int began = journal.FirstStep(balls[k], 1);
        const int lasted = journal.FirstStep(balls[k], 2);
        ASSERT_GT(began, 0);
        ASSERT_GT(lasted, began);
        for (int i = 0; i < lasted; i++) EXPECT_FALSE(listed[size_t(i)][k]) << "step " << i;
        EXPECT_TRUE(listed[size_t(lasted)][k]);
        EXPECT_GT(lasted, previous);
        previous = lasted;
    }
    EXPECT_FALSE(high[size_t(journal.FirstStep(balls[0], 2)) - 1]);

    // Taken out one by one onto the floor beside the cage: the output stays
    // high until the last one's overlap has ended.
    for (size_t k = 0; k < balls.size(); k++) {
        SCOPED_TRACE(k);
        scene.Physics()->SetPosition(balls[k], -1, FVector3(2.0f + 0.6f * float(k), 0.2f, 0.0f));
        scene.Physics()->SetLinearVelocity(balls[k], -1, FVector3(0.0f, 0.0f, 0.0f));
        for (int i = 0; i < 5; i++) step();
        EXPECT_FALSE(Listed(cage, balls[k]));
        EXPECT_EQ(cage->GetInsideCount(), int(balls.size() - k - 1));
        EXPECT_EQ(OutputHigh(cage), k + 1 < balls.size());
    }

    // A ball put inside and taken out again: held for as few steps as give
    // the device's beginning and ending reports with no lasting one between,
    // it is never listed and the output stays low.
    bool beganAndEnded = false;
    for (int held = 1; held <= 3 && !beganAndEnded; held++) {
        SCOPED_TRACE(held);
        const int from = scene.StepNumber();
        scene.Physics()->SetPosition(balls[0], -1, FVector3(0.0f, 0.3f, 0.0f));
        scene.Physics()->SetLinearVelocity(balls[0], -1, FVector3(0.0f, 0.0f, 0.0f));
        for (int i = 0; i < held; i++) step();
        scene.Physics()->SetPosition(balls[0], -1, FVector3(2.0f, 0.2f, 0.0f));
        for (int i = 0; i < 3; i++) step();
        const std::vector<uint32_t> states = journal.StatesOf(balls[0], from);
        if (std::find(states.begin(), states.end(), 2u) != states.end()) break;
        if (states == std::vector<uint32_t>{1, 3}) beganAndEnded = true;
        for (size_t i = size_t(from); i < high.size(); i++) {
            EXPECT_FALSE(listed[i][0]) << "step " << i;
            EXPECT_FALSE(high[i]) << "step " << i;
        }
    }
    EXPECT_TRUE(beganAndEnded);
    scene.Stop();
    EXPECT_EQ(cage->GetInsideCount(), 0);
    EXPECT_EQ(cage->GetWatchedCount(), 0);
    EXPECT_FALSE(OutputHigh(cage));
}

}  // namespace zbwiicagetest
