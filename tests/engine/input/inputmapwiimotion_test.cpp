#include "engine/input/inputmapwiimotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/input/eventmanager.h"
#include "engine/system/core.h"
#include "engine/system/timerwii.h"
#include "engine/system/user.h"
#include "support/fakeclock.h"
#include "support/modules/steppedrun.h"
#include "support/modules/testdevices.h"

namespace inputmapwiimotion_test {

// A remote whose turned and raw acceleration, pointer and roll the test sets.
class FMotionDevice : public FInputDevice {
    FDECLARE_CLASS(FMotionDevice, FInputDevice)

public:
    FMotionDevice() {}
    void Tick(float) override {}
    float GetControllerAxis(int id, AXIS axis, int raw) override {
        if (id != 0 || axis < 16 || axis > 18) return 0.0f;
        return (raw ? rawAcc : acc)[axis - 16];
    }
    FVector2 GetMousePosition(int id) override { return id == 4 ? FVector2(pointer[0], pointer[1]) : FVector2(0, 0); }
    FVector3 GetMouseRotation(int id) override { return FVector3(0, 0, id == 4 ? roll : 0.0f); }
    float acc[3] = {0, 0, 0};
    float rawAcc[3] = {0, 0, 0};
    float pointer[2] = {0, 0};
    float roll = 0;
};
FIMPLEMENT_CLASS(FMotionDevice, FInputDevice)

// Counts the firings per mapping and keeps the last vector.
class FGestureListener : public FObject {
    FDECLARE_CLASS(FGestureListener, FObject)

public:
    FGestureListener() {}
    void OnGesture(FObject*, void* arguments) {
        const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
        fired.push_back(std::string(args->Name));
        vector[0] = args->Vector[0];
        vector[1] = args->Vector[1];
        vector[2] = args->Vector[2];
    }
    std::vector<std::string> fired;
    float vector[3] = {0, 0, 0};
};
FIMPLEMENT_CLASS(FGestureListener, FObject)

const char* const kKinds[] = {"Shake", "Pump", "Punch", "CrankCursor", "Acceleration", "Tilt", "PullY",
                              "PullZ", "Stab",  "Screw", "Saw",   "Swing",       "SmoothShake"};

class GestureTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestClassSystem();
        FMotionDevice::StaticGetClass();
        FGestureListener::StaticGetClass();
        _FtRegisterInputMapWiiMotion();
        viewport = new (nullptr, FName("View"), FName::NONE, 0) FTestViewport();
        viewport->SetupInputDevice("FMotionDevice");
        device = static_cast<FMotionDevice*>(viewport->GetInputDevice());
        manager = new (nullptr, FName("Events"), FName::NONE, 0) FEventManager();
        manager->Init(viewport);
        EXPECT_TRUE(manager->SetupInputMap("ZBWiiInputMapWiiMotion", "WiiMotionMap1"));
        map = manager->GetInputMap(FName("WiiMotionMap1"));
        user = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
        user->Init(0);
        manager->AddUser(user);
        listener = new (nullptr, FName("Listener"), FName::NONE, 0) FGestureListener();
        // The engine timer counts from now on the fake clock; the first step
        // comes a second later, past every window.
        FtGetTimer()->Init();
        clock.Advance(1000000);
    }
    void TearDown() override {
        listener->Release();
        manager->Exit();
        manager->Release();
        user->Release();
        viewport->Release();
        _FtUnregisterInputMapWiiMotion();
        FMotionDevice::StaticUnregisterClass();
        FGestureListener::StaticUnregisterClass();
        StopTestClassSystem();
    }
    // Maps the kinds under their names and gives each a handler.
    void Listen(std::vector<uint32_t> kinds) {
        for (uint32_t kind : kinds) {
            FInputMap::InputMapping m;
            m.Input1.Type = kind;
            map->GetMappings().Insert(FName(kKinds[kind]), m);
            manager->AddBinding(FName(kKinds[kind]), FName(kKinds[kind]));
            manager->AddEventHandler(FName(kKinds[kind]), listener,
                                     static_cast<FObject::HANDLER>(&FGestureListener::OnGesture));
        }
    }
    // One step with the turned acceleration (x, y, z), a tenth of a second after the last.
    int Step(float x, float y, float z) {
        device->acc[0] = x;
        device->acc[1] = y;
        device->acc[2] = z;
        size_t before = listener->fired.size();
        manager->Tick(0.1f);
        clock.Advance(100000);
        return int(listener->fired.size() - before);
    }

    FakeClock clock{10000000};
    FTestViewport* viewport = nullptr;
    FMotionDevice* device = nullptr;
    FEventManager* manager = nullptr;
    FInputMap* map = nullptr;
    FUser* user = nullptr;
    FGestureListener* listener = nullptr;
};

TEST_F(GestureTest, AStillRemoteFiresOnlyThePollingKinds) {
    std::vector<uint32_t> all;
    for (uint32_t kind = 0; kind <= 12; kind++) all.push_back(kind);
    Listen(all);
    for (int i = 0; i < 60; i++) Step(0.3f, -0.2f, 0.0f);
    std::vector<std::string> expected;
    for (int i = 0; i < 60; i++) {
        for (const char* name : {"CrankCursor", "Acceleration", "Tilt"}) expected.push_back(name);
    }
    EXPECT_EQ(listener->fired, expected);
}

TEST_F(GestureTest, ShakeAndSmoothShakeWindows) {
    Listen({ZBWiiInputMapWiiMotion::KIND_SHAKE});
    Step(0, 0, 0);  // the first window opens
    struct Case {
        float low, high;
        int fires;
    } cases[] = {{-1.2f, 1.2f, 1}, {-0.9f, 1.2f, 0}, {-1.2f, 0.9f, 0}};
    for (const Case& c : cases) {
        int fired = Step(c.low, 0, 0) + Step(0, c.high, 0) + Step(0, 0, 0) + Step(0, 0, 0);
        fired += Step(0, 0, 0) + Step(0, 0, 0);  // past 0.5 s: the window closes
        EXPECT_EQ(fired, c.fires) << c.low << " " << c.high;
    }
    // SmoothShake: 0.2 s windows with threshold 0.5.
    map->GetMappings().Empty();
    Listen({ZBWiiInputMapWiiMotion::KIND_SMOOTH_SHAKE});
    Step(0, 0, 0);
    EXPECT_EQ(Step(-0.6f, 0.6f, 0) + Step(0, 0, 0) + Step(0, 0, 0), 1);
    EXPECT_EQ(Step(-0.4f, 0.6f, 0) + Step(0, 0, 0) + Step(0, 0, 0), 0);
}

TEST_F(GestureTest, InARunByStepsTheWindowsCloseByTheSteps) {
    // One movement at steps 1 and 2, then stillness; each window opens at
    // the run's time 0 and closes, firing, at the first step that is its
    // length or more into it. The clock runs a second a step, where every
    // step would close a window holding nothing.
    struct Case {
        uint32_t kind;
        int64_t closes;
    } cases[] = {{ZBWiiInputMapWiiMotion::KIND_SHAKE, 30},
                 {ZBWiiInputMapWiiMotion::KIND_SMOOTH_SHAKE, 13},
                 {ZBWiiInputMapWiiMotion::KIND_PUMP, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kKinds[c.kind]);
        map->GetMappings().Empty();
        Listen({c.kind});
        std::vector<int64_t> fired;
        RunBySteps(40, [&](int64_t step) {
            clock.Advance(1000000);
            const float y = step == 1 ? -1.2f : step == 2 ? 1.2f : 0.0f;
            device->acc[0] = device->acc[1] = y;
            const size_t before = listener->fired.size();
            manager->Tick(1.0f / 60.0f);
            if (listener->fired.size() != before) fired.push_back(step);
        });
        EXPECT_EQ(fired, (std::vector<int64_t>{c.closes}));
    }
    EXPECT_FLOAT_EQ(listener->vector[1], 1.2f);
}

TEST_F(GestureTest, PumpCarriesTheLargerExtreme) {
    Listen({ZBWiiInputMapWiiMotion::KIND_PUMP});
    Step(0, 0, 0);
    clock.Advance(-60000);  // steps 0.04 s apart from here
    auto step = [&](float y) {
        int n = Step(0, y, 0);
        clock.Advance(-60000);
        return n;
    };
    EXPECT_EQ(step(-0.8f) + step(0.6f) + step(0), 0);  // 0.04, 0.08, 0.12 s into the window
    EXPECT_EQ(step(0), 1);
    EXPECT_FLOAT_EQ(listener->vector[1], -0.8f);
}

TEST_F(GestureTest, PunchFiresAtMostOncePer21Steps) {
    Listen({ZBWiiInputMapWiiMotion::KIND_PUNCH});
    int fired = 0;
    for (int i = 0; i < 25; i++) fired += Step(0, 0, 0);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(Step(2.0f, 0, 0), 1);
    EXPECT_FLOAT_EQ(listener->vector[0], 2.0f);
    fired = 0;
    for (int i = 0; i < 10; i++) fired += Step(i % 2 ? 2.0f : -1.0f, 0, 0);
    EXPECT_EQ(fired, 0);
    // A strong change along z takes the thrust away.
    for (int i = 0; i < 20; i++) Step(0, 0, 0);
    EXPECT_EQ(Step(2.0f, 0, 1.5f), 0);
}

TEST_F(GestureTest, PullYFollowsOnlyY) {
    Listen({ZBWiiInputMapWiiMotion::KIND_PULL_Y});
    int fired = 0;
    for (int i = 0; i < 22; i++) fired += Step(0, 0, 0);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(Step(3.0f, 0, 0), 0);  // x is not followed
    EXPECT_EQ(Step(3.0f, -0.6f, 0), 1);
    EXPECT_FLOAT_EQ(listener->vector[0], 0.0f);
    EXPECT_FLOAT_EQ(listener->vector[1], -0.6f);
}

TEST_F(GestureTest, ScrewFiresAfterATwistAndBack) {
    Listen({ZBWiiInputMapWiiMotion::KIND_SCREW});
    EXPECT_EQ(Step(0, 0, 0), 0);
    EXPECT_EQ(Step(0.5f, 0, 0), 0);
    EXPECT_EQ(Step(0, 0, 0), 0);
    EXPECT_EQ(Step(-0.5f, 0, 0), 0);
    EXPECT_EQ(Step(-1.0f, 0, 0), 1);
    EXPECT_FLOAT_EQ(listener->vector[2], 0.25f);
    // Twisting with z moving as well is no twist.
    EXPECT_EQ(Step(-0.5f, 0, 0.5f) + Step(0, 0, 0) + Step(-0.5f, 0, 0.5f) + Step(-1.0f, 0, 0), 0);
}

TEST_F(GestureTest, StabIsCappedAtOne) {
    Listen({ZBWiiInputMapWiiMotion::KIND_STAB});
    Step(0, 0, 0);
    EXPECT_EQ(Step(0, 0, 3.0f), 1);
    EXPECT_FLOAT_EQ(listener->vector[2], 1.0f);
    EXPECT_EQ(Step(0, 0, 3.0f), 0);  // no change
}

TEST_F(GestureTest, CrankAngles) {
    const float pi = 3.14159265f;
    struct Case {
        float x, y, angle;
    } cases[] = {{0, -1, 0}, {1, 0, 1.5f * pi}, {0, 1, pi}, {-1, 0, 0.5f * pi}};
    for (const Case& c : cases) {
        EXPECT_NEAR(ZBWiiInputMapWiiMotion::CrankAngle(c.x, c.y), c.angle, 1e-5f) << c.x << " " << c.y;
    }
    Listen({ZBWiiInputMapWiiMotion::KIND_CRANK_CURSOR});
    device->pointer[0] = -1;
    EXPECT_EQ(Step(0, 0, 0), 1);
    EXPECT_NEAR(listener->vector[2], 0.5f * pi, 1e-5f);
}

TEST_F(GestureTest, TheCrankIsMeasuredAroundTheCentreEachRemoteWasGiven) {
    const float pi = 3.14159265f;
    auto* motion = static_cast<ZBWiiInputMapWiiMotion*>(map);
    Listen({ZBWiiInputMapWiiMotion::KIND_CRANK_CURSOR});
    motion->SetCrankCenter(0, FVector2(300.0f, 200.0f));
    // The pointer left of, above and right of the centre; the same places
    // around the origin give other angles.
    const struct {
        float x, y, angle;
    } cases[] = {{250.0f, 200.0f, 0.5f * pi}, {300.0f, 150.0f, 0.0f}, {340.0f, 200.0f, 1.5f * pi}};
    for (const auto& c : cases) {
        device->pointer[0] = c.x;
        device->pointer[1] = c.y;
        EXPECT_EQ(Step(0, 0, 0), 1);
        EXPECT_NEAR(listener->vector[2], c.angle, 1e-5f) << c.x << " " << c.y;
    }
    // A centre that is no number, or for a remote the map has no state for,
    // changes nothing; another remote keeps the origin.
    motion->SetCrankCenter(0, FVector2(std::nanf(""), 0.0f));
    motion->SetCrankCenter(4, FVector2(1.0f, 1.0f));
    motion->SetCrankCenter(-1, FVector2(1.0f, 1.0f));
    EXPECT_EQ(motion->GetCrankCenter(0).x, 300.0f);
    EXPECT_EQ(motion->GetCrankCenter(0).y, 200.0f);
    EXPECT_EQ(motion->GetCrankCenter(1).x, 0.0f);
    EXPECT_EQ(motion->GetCrankCenter(4).x, 0.0f);
}

TEST_F(GestureTest, SwingFiresOnTheSecondOrThirdReversal) {
    Listen({ZBWiiInputMapWiiMotion::KIND_SWING});
    // A stroke starting downwards fires at its second reversal.
    EXPECT_EQ(Step(0, -1, 0), 0);
    EXPECT_EQ(Step(0, 1, 0), 0);
    EXPECT_EQ(Step(0, -1, 0), 1);
    EXPECT_FLOAT_EQ(listener->vector[1], 1.0f);
    // Still for more than a second: the count starts again.
    for (int i = 0; i < 15; i++) EXPECT_EQ(Step(0, -1, 0), 0);
    // A stroke starting upwards fires at its third.
    EXPECT_EQ(Step(0, 0, 0), 0);
    EXPECT_EQ(Step(0, -2, 0), 0);
    EXPECT_EQ(Step(0, 1, 0), 0);
    EXPECT_EQ(Step(0, -3, 0), 1);
}

TEST_F(GestureTest, SawIgnoresARemoteHeldAside) {
    Listen({ZBWiiInputMapWiiMotion::KIND_SAW});
    int fired = 0;
    for (int i = 0; i < 20; i++) fired += Step(1.5f, 0, i % 2 ? 1.0f : -1.0f);
    EXPECT_EQ(fired, 0);
    for (int i = 0; i < 20; i++) fired += Step(0, 0, i % 4 < 2 ? 1.0f : -1.0f);
    EXPECT_GT(fired, 0);
}

TEST_F(GestureTest, UsersOutsideTheFourRemotesAreSkipped) {
    Listen({ZBWiiInputMapWiiMotion::KIND_CRANK_CURSOR});
    FUser* odd = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
    odd->Init(7);
    manager->AddUser(odd);
    EXPECT_EQ(Step(0, 0, 0), 1);
    odd->Release();
}

TEST_F(GestureTest, AKindWithoutHandlersKeepsItsState) {
    Listen({ZBWiiInputMapWiiMotion::KIND_SWING});
    EXPECT_EQ(Step(0, -1, 0), 0);
    EXPECT_EQ(Step(0, 1, 0), 0);
    manager->RemoveAllEventHandlerWithReceiver(listener);
    Step(0, 5, 0);  // not seen
    manager->AddEventHandler(FName("Swing"), listener, static_cast<FObject::HANDLER>(&FGestureListener::OnGesture));
    EXPECT_EQ(Step(0, -1, 0), 1);
}

}  // namespace inputmapwiimotion_test
