/*
 * Scripts what up to four remotes report and checks what the Wii input device makes of it: events,
 * button and pointer state, axes, connection changes and motor commands. Samples and probe results
 * are queued under a step number, and a device tick plays one step, turning it into events and
 * into state that stays readable afterwards. Script and ticks must therefore stay in line, since a
 * tick too many or too few shifts the later expectations. One remote appears under two ids, n as a
 * controller and n + 4 as a pointer, so remote 1 is ids 1 and 5.
 */
#include "engine/input/inputdevicewii.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/input/periodicinputeffect.h"
#include "engine/input/rumbleinputeffect.h"
#include "platform/wpad/wpad.h"
#include "support/fakeclock.h"
#include "support/modules/remotefeed.h"
#include "support/modules/testdevices.h"

namespace inputdevicewii_test {

// A 640 x 480 viewport and a set-up device on scripted remotes; the feed
// lives before the device so the device's Exit comes first.
class InputDeviceWiiTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestClassSystem();
        feed = new RemoteFeed();
        viewport = new (nullptr, FName("View"), FName::NONE, 0) FTestViewport();
        viewport->m_Width = 640;
        viewport->m_Height = 480;
        device = new (viewport, FName("Wii"), FName::NONE, 0) FInputDeviceWii();
        ASSERT_EQ(device->Init(viewport, 1, 1, 1), 1);
    }
    // Exit is called even where a test has already done so, which the device must accept. The
    // viewport is released after the device that was set up with it, and the class system stops
    // last.
    void TearDown() override {
        device->Exit();
        device->Release();
        viewport->Release();
        delete feed;
        StopTestClassSystem();
    }

    // Ticks once and gives the step's events as "device:type:value".
    std::vector<std::string> Tick(float dt = 1.0f / 60.0f) {
        // The list holds the events of this tick alone, so a step in which nothing changes gives
        // an empty result.
        device->Tick(dt);
        std::vector<std::string> events;
        for (auto it = device->m_Events.Begin(); it.IsValid(); ++it) {
            EXPECT_EQ(it->Index, 0);
            EXPECT_EQ(it->Reserved[0] | it->Reserved[1], 0);
            events.push_back(std::to_string(it->DeviceID) + ":" + std::to_string(it->Type) + ":" +
                             std::to_string(it->Value));
        }
        return events;
    }
    // The step's cross-pad values, space separated.
    std::string Pov() {
        // Plays a step, as Tick does, so two calls in a row read two different steps. Only remote
        // 0 is looked at: "0:15:9000" passes the prefix test and loses its five characters,
        // leaving "9000". An empty string means no cross-pad event, which differs from "-1", the
        // event for a centred pad.
        std::string text;
        for (const std::string& event : Tick()) {
            if (event.rfind("0:15:", 0) == 0) text += (text.empty() ? "" : " ") + event.substr(5);
        }
        return text;
    }

    RemoteFeed* feed = nullptr;
    FTestViewport* viewport = nullptr;
    FInputDeviceWii* device = nullptr;
    // The next step to script, equal to the number of ticks played so far; a test that uses it
    // must raise it once per tick.
    int64_t step = 0;
};

// Values are hundredths of a degree clockwise from up, so right is 9000 and down with left 22500.
// A direction counts once it is marked by a press. In the first row right goes down while up is
// held and gets no mark: letting up go reports -1, right alone stays silent, and its release does
// too. Pressed afresh from nothing, it gives 9000. In the second row both directions are marked,
// so each release reports -1, even the first, with up still held.
TEST_F(InputDeviceWiiTest, CrossPadFollowsItsMarks) {
    const uint32_t U = KPAD_BUTTON_UP, R = KPAD_BUTTON_RIGHT, D = KPAD_BUTTON_DOWN, L = KPAD_BUTTON_LEFT;
    struct Case {
        const char* name;
        std::vector<uint32_t> holds;
        std::vector<std::string> pov;
    } cases[] = {
        {"right while up is held is no press", {U, U | R, R, 0, R}, {"0", "", "-1", "", "9000"}},
        {"up and right together", {U | R, U, U, 0}, {"4500", "-1", "", "-1"}},
        {"down and left together", {D | L, 0}, {"22500", "-1"}},
        {"opposite directions cancel", {U | D, 0, U | D | R}, {"-1", "-1", "9000"}},
    };
    for (const Case& c : cases) {
        feed->Connect(step, 0, WPAD_DEV_CORE);
        // Start from nothing held and no marks.
        feed->Hold(step, 0, 0);
        // This tick plays the neutral step, and its events are dropped. Without it, marks and held
        // buttons from the previous case would leak into this one, as all cases share one device.
        Tick();
        step++;
        for (size_t i = 0; i < c.holds.size(); i++) {
            feed->Hold(step++, 0, c.holds[i]);
            EXPECT_EQ(Pov(), c.pov[i]) << c.name << " step " << i;
        }
    }
}

// Asking for the angle changes state. Right was pressed while up was held, so it has no mark and
// step 2 reports only the release of up. The query then returns 9000 and marks right, which is why
// letting it go in step 4 gives -1; in the first row of the table above the same release gives
// nothing.
TEST_F(InputDeviceWiiTest, PovQueryMarksHeldDirections) {
    feed->Connect(0, 0, WPAD_DEV_CORE);
    feed->Hold(0, 0, KPAD_BUTTON_UP);
    feed->Hold(1, 0, KPAD_BUTTON_UP | KPAD_BUTTON_RIGHT);
    feed->Hold(2, 0, KPAD_BUTTON_RIGHT);
    feed->Hold(3, 0, KPAD_BUTTON_RIGHT);
    feed->Hold(4, 0, 0);
    EXPECT_EQ(Pov(), "0");
    EXPECT_EQ(Pov(), "");
    EXPECT_EQ(Pov(), "-1");
    EXPECT_EQ(device->GetControllerPOV(0, 0), 9000);  // marks right
    EXPECT_EQ(device->GetControllerPOV(0, 1), -1);
    EXPECT_EQ(device->GetControllerPOV(4, 0), -1);
    EXPECT_EQ(Pov(), "");
    EXPECT_EQ(Pov(), "-1");
}

// Remote 1 is scripted first, yet remote 0's events come first: the order is by remote, then cross
// pad, buttons, x, y and roll. Pointer positions run from -1 to 1 and are scaled to the viewport,
// so 0 becomes (0 + 1) / 2 * 640 = 320 across and 240 down. The roll of 1.57 appears as 1 in the
// whole-number event value, while GetMouseRotation keeps the fraction.
TEST_F(InputDeviceWiiTest, ButtonsPointerAndRollInOrderPerRemote) {
    feed->Connect(0, 0, WPAD_DEV_CORE);
    feed->Connect(0, 1, WPAD_DEV_CORE);
    KPADStatus& first = feed->Hold(0, 1, KPAD_BUTTON_C | KPAD_BUTTON_A | KPAD_BUTTON_PLUS | KPAD_BUTTON_LEFT);
    first.pos = {0.0f, 0.0f};
    first.horizon = {0.0f, 1.0f};  // a quarter turn: roll 1.57
    KPADStatus& zero = feed->Hold(0, 0, KPAD_BUTTON_B);
    // The corner maps to pixel 0, 0. It is reported as a move because remote 0's pointer starts at
    // -1.
    zero.pos = {-1.0f, -1.0f};
    std::vector<std::string> expected = {
        "0:12:1",  "4:6:0",   "4:7:0",                                     // remote 0: B, then x and y (was -1)
        "1:15:27000", "1:12:0", "1:12:4", "1:12:8", "5:6:320", "5:7:240", "5:11:1",
    };
    EXPECT_EQ(Tick(), expected);
    EXPECT_TRUE(device->IsControllerButtonPressed(1, 8));
    EXPECT_TRUE(device->IsMouseButtonPressed(5, 0));
    EXPECT_FALSE(device->IsMouseButtonPressed(5, 1));
    EXPECT_FALSE(device->IsMouseButtonPressed(1, 0));
    EXPECT_FALSE(device->IsControllerButtonPressed(1, 9));  // past C: no entry
    EXPECT_NEAR(device->GetMouseRotation(5).z, 1.5707963f, 1e-5f);

    // A stays down and so gives no event; only the left direction, plus and C are reported as let
    // go, the buttons as type 13.
    feed->Hold(1, 1, KPAD_BUTTON_A);
    EXPECT_EQ(Tick(), (std::vector<std::string>{"1:15:-1", "1:13:4", "1:13:8"}));
    // No samples: the last state stays and nothing is reported.
    EXPECT_TRUE(Tick().empty());
    EXPECT_TRUE(device->IsControllerButtonPressed(1, 0));
    EXPECT_EQ(device->GetMousePosition(5).x, 320.0f);
}

TEST_F(InputDeviceWiiTest, PointerStartsOffScreenForRemoteZeroOnly) {
    EXPECT_EQ(device->GetMousePosition(4).x, -1.0f);
    EXPECT_EQ(device->GetMousePosition(4).y, -1.0f);
    EXPECT_EQ(device->GetMousePosition(5).x, 0.0f);
    EXPECT_EQ(device->GetMousePosition(0).x, 0.0f);  // a controller id has no pointer
}

// Three samples fall in one step. The press of A is in the oldest and gone in the newest, so it
// leaves neither an event nor a pressed state. The pointer ends at 0.5, halfway between 0 and 1,
// which is (0.5 + 1) / 2 * 640 = 480 pixels.
TEST_F(InputDeviceWiiTest, SmoothsThePointerAndSeesOnlyTheNewestButtons) {
    feed->Connect(0, 2, WPAD_DEV_CORE);
    feed->Hold(0, 2, KPAD_BUTTON_A).pos = {0.0f, 0.0f};  // oldest
    feed->Hold(0, 2, 0).pos = {0.0f, 0.0f};
    feed->Hold(0, 2, 0).pos = {1.0f, 0.0f};  // newest
    EXPECT_EQ(Tick(), (std::vector<std::string>{"6:6:480", "6:7:240"}));  // 0.5 of the way right
    EXPECT_FALSE(device->IsControllerButtonPressed(2, 0));
    // The smoothed sample is what the status shows.
    const KPADStatus* status = static_cast<const KPADStatus*>(device->GetDeviceStatus(2));
    ASSERT_NE(status, nullptr);
    EXPECT_FLOAT_EQ(status->pos.x, 0.5f);
    for (int id : {-1, 4, 7}) EXPECT_EQ(device->GetDeviceStatus(id), nullptr) << id;
}

// A connected remote adds two ids, controller and pointer, listed together: 0 and 4, then 2 and 6.
// A busy probe keeps the remote, whereas a probe without a controller removes both its ids.
TEST_F(InputDeviceWiiTest, DeviceCountAndIdsFollowTheProbes) {
    feed->Connect(0, 0, WPAD_DEV_CORE);
    feed->Connect(0, 2, WPAD_DEV_FREESTYLE);
    feed->Connect(1, 2, WPAD_ERR_BUSY);
    feed->Connect(2, 2, WPAD_ERR_NO_CONTROLLER);
    Tick();
    EXPECT_EQ(device->GetDeviceCount(), 4);
    std::vector<int> ids;
    for (int i = 0; i < 5; i++) ids.push_back(device->GetDeviceID(i));
    // The last entry is an index past the end. It gives 0, which is also a real id, so callers
    // must stay below GetDeviceCount.
    EXPECT_EQ(ids, (std::vector<int>{0, 4, 2, 6, 0}));
    EXPECT_TRUE(device->HasInputDeviceID(6));
    EXPECT_FALSE(device->HasInputDeviceID(-2));
    EXPECT_FALSE(device->HasInputDeviceID(1));
    Tick();  // busy: left as it was
    EXPECT_EQ(device->GetDeviceCount(), 4);
    Tick();
    EXPECT_EQ(device->GetDeviceCount(), 2);
    EXPECT_FALSE(device->HasInputDeviceID(2));
}

// No remote is connected here, so these answers depend on the id alone. Id -2 has a type and a
// name although HasInputDeviceID denies it above. Rows with first type 1 and last type 0 describe
// an empty range: no event type is valid for an unknown id.
TEST_F(InputDeviceWiiTest, TypesNamesAndValidEvents) {
    struct Case {
        int id;
        int type;
        const wchar_t* name;
        uint32_t firstType, lastType;
    } cases[] = {
        {0, 3, L"Controller 0", 12, 15}, {3, 3, L"Controller 3", 12, 15}, {4, 1, L"Mouse 0", 3, 11},
        {7, 1, L"Mouse 3", 3, 11},       {-2, 2, L"Syskeyboard", 1, 2},   {8, 0, nullptr, 1, 0},
        {-1, 0, nullptr, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(device->GetDeviceType(c.id), c.type) << c.id;
        if (c.name) {
            EXPECT_STREQ(device->GetDeviceName(c.id), c.name);
        } else {
            EXPECT_EQ(device->GetDeviceName(c.id), nullptr);
        }
        for (uint32_t type = 0; type <= 16; type++) {
            EXPECT_EQ(device->IsValidEventDevice(c.id, type), type >= c.firstType && type <= c.lastType)
                << c.id << " " << type;
        }
    }
    EXPECT_EQ(device->GetControllerButtonCount(0), 10);
    EXPECT_EQ(device->GetControllerAxisCount(0), 5);
}

TEST_F(InputDeviceWiiTest, AxesByExtensionKind) {
    feed->Connect(0, 0, WPAD_DEV_CORE);
    feed->Connect(0, 1, WPAD_DEV_FREESTYLE);
    feed->Connect(0, 2, WPAD_DEV_OTHER);
    // All three remotes get the same numbers, so a difference in the results can come only from
    // the extension kind.
    for (int32_t chan = 0; chan < 3; chan++) {
        KPADStatus& sample = feed->Sample(0, chan);
        sample.acc = {0.25f, 0.5f, 1.0f};
        sample.horizon = {0.0f, 1.0f};  // turned a quarter about Z
        sample.fs.stick = {0.75f, -0.5f};
        sample.fs.acc = {2.0f, 3.0f, 4.0f};
    }
    Tick();
    using A = FInputDevice::AXIS;
    // A last argument of 1 gives the acceleration as held, with y negated: the sample's 0.5 reads
    // -0.5.
    EXPECT_FLOAT_EQ(device->GetControllerAxis(0, A::AXIS_ACCEL_X, 1), 0.25f);
    EXPECT_FLOAT_EQ(device->GetControllerAxis(0, A::AXIS_ACCEL_Y, 1), -0.5f);
    EXPECT_FLOAT_EQ(device->GetControllerAxis(0, A::AXIS_ACCEL_Z, 1), 1.0f);
    // Turned by the roll: x, y becomes -y, x.
    EXPECT_NEAR(device->GetControllerAxis(0, A::AXIS_ACCEL_X, 0), -0.5f, 1e-5f);
    // The sample (0.25, 0.5) turns into (-0.5, 0.25), and the negated y then makes it -0.25. The
    // stick is not turned; its y reads -0.5 with a last argument of 0.
    EXPECT_NEAR(device->GetControllerAxis(0, A::AXIS_ACCEL_Y, 0), -0.25f, 1e-5f);
    EXPECT_EQ(device->GetControllerAxis(0, A::AXIS_STICK_X, 1), 0.0f);  // no stick on a bare remote
    EXPECT_FLOAT_EQ(device->GetControllerAxis(1, A::AXIS_STICK_X, 1), 0.75f);
    EXPECT_FLOAT_EQ(device->GetControllerAxis(1, A::AXIS_STICK_Y, 0), -0.5f);
    EXPECT_FLOAT_EQ(device->GetControllerAxis(1, A::AXIS_EXT_ACCEL_Z, 1), 4.0f);
    for (A axis : {A::AXIS_STICK_X, A::AXIS_ACCEL_X, A::AXIS_EXT_ACCEL_X}) {
        EXPECT_EQ(device->GetControllerAxis(2, axis, 1), 0.0f) << axis;  // other extension
        EXPECT_EQ(device->GetControllerAxis(3, axis, 1), 0.0f) << axis;  // no remote
        EXPECT_EQ(device->GetControllerAxis(5, axis, 1), 0.0f) << axis;  // a pointer id
    }
}

// The remote appears at step 3, the last of the four ticks. All three calls carry that step and
// channel, so the settings are made on connection and not already in Init.
TEST_F(InputDeviceWiiTest, TheConnectCallbackSetsTheSmoothing) {
    feed->Connect(3, 1, WPAD_DEV_CORE);
    for (int i = 0; i < 4; i++) Tick();
    std::vector<KPADParamCall> calls = KPADHostGetParamCalls();
    ASSERT_EQ(calls.size(), 3u);
    for (const KPADParamCall& call : calls) {
        EXPECT_EQ(call.Step, 3);
        EXPECT_EQ(call.Chan, 1);
        EXPECT_FLOAT_EQ(call.PlayRadius, 0.1f);
        EXPECT_FLOAT_EQ(call.Sensitivity, 1.0f);
    }
    EXPECT_EQ(calls[0].Kind, KPAD_PARAM_POS);
    EXPECT_EQ(calls[1].Kind, KPAD_PARAM_HORI);
    EXPECT_EQ(calls[2].Kind, KPAD_PARAM_DIST);
    // Remote 3 never connects, so pointing, aiming and the extension callback do not wait for a
    // remote.
    EXPECT_EQ(KPADHostIsDPDEnabled(3), 1);
    EXPECT_EQ(KPADHostIsAimingEnabled(3), 1);
    EXPECT_NE(WPADGetExtensionCallback(3), nullptr);
    ASSERT_NE(WPADGetAllocator(), nullptr);
    // The two memory hooks are tried as a pair: a block from the allocator must be accepted by the
    // free hook.
    void* block = WPADGetAllocator()(64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(WPADGetFreeHook()(block), 1);
}

// The motor commands of one remote per step, "1" on and "0" off.
std::string Motor(int32_t chan, int64_t from, int64_t to) {
    std::string text;
    for (int64_t step = from; step <= to; step++) {
        // A "-" means no command in that step. Later calls overwrite earlier ones, so the last
        // command of a step is the one shown.
        std::string here = "-";
        for (const WPADMotorCall& call : WPADGetMotorCalls()) {
            if (call.Chan == chan && call.Step == step) here = call.Command ? "1" : "0";
        }
        text += here;
    }
    return text;
}

TEST_F(InputDeviceWiiTest, RumbleRunsForItsDurationOrUntilStopped) {
    FRumbleInputEffect* once = new (nullptr, FName("Once"), FName::NONE, 0) FRumbleInputEffect();
    once->SetDuration(0.04f);
    FRumbleInputEffect* loop = new (nullptr, FName("Loop"), FName::NONE, 0) FRumbleInputEffect();
    loop->m_Flags = FRumbleInputEffect::FLAG_LOOPING;
    // Without the looping flag this would end at the third tick, when 0.032 seconds have passed.
    // With it the motor stays on through all six.
    loop->SetDuration(0.02f);
    FPeriodicInputEffect* periodic = new (nullptr, FName("Periodic"), FName::NONE, 0) FPeriodicInputEffect();

    // Refused are an effect that is not a rumble, a null effect and ids outside the controllers.
    EXPECT_FALSE(device->StartEffect(0, periodic));
    EXPECT_FALSE(device->StartEffect(0, nullptr));
    EXPECT_FALSE(device->StartEffect(4, once));  // no motor there
    EXPECT_FALSE(device->StartEffect(-1, once));
    EXPECT_TRUE(device->StartEffect(0, once));
    EXPECT_TRUE(device->StartEffect(1, loop));
    EXPECT_TRUE(device->IsEffectStarted(1, loop));
    EXPECT_FALSE(device->IsEffectStarted(0, loop));
    for (int i = 0; i < 6; i++) Tick(0.016f);  // steps 0-5
    EXPECT_EQ(Motor(0, 0, 5), "111000");  // elapsed 0, 0.016, 0.032 below 0.04
    EXPECT_EQ(Motor(1, 0, 5), "111111");
    EXPECT_FALSE(device->IsEffectStarted(0, once));
    // The finished effect has left the list by itself; the looping one remains.
    EXPECT_EQ(device->GetRumbleCount(), 1);

    // An effect is stopped per device: this one runs on remote 1, so stopping it on remote 0 fails
    // and changes nothing. The motor goes off at the next tick, step 6.
    EXPECT_FALSE(device->StopEffect(0, loop));
    EXPECT_TRUE(device->StopEffect(1, loop));
    EXPECT_FALSE(device->StopEffect(1, loop));
    Tick(0.016f);
    EXPECT_EQ(Motor(1, 6, 6), "0");

    // The system menu stops the motors and leaves them alone while open.
    device->StartEffect(2, loop);
    Tick(0.016f);  // step 7
    EXPECT_EQ(WPADGetMotorState(2), (uint32_t)WPAD_MOTOR_RUMBLE);
    device->EnterSystemMenu();
    EXPECT_EQ(WPADGetMotorState(2), (uint32_t)WPAD_MOTOR_STOP);
    EXPECT_EQ(device->GetRumbleCount(), 0);
    // Entering the menu emptied the list, so the effect has to be started again. It is accepted
    // while the menu is open, but the motor stays untouched until the first tick after
    // LeaveSystemMenu.
    device->StartEffect(2, loop);
    size_t calls = WPADGetMotorCalls().size();
    Tick(0.016f);
    Tick(0.016f);
    EXPECT_EQ(WPADGetMotorCalls().size(), calls);
    device->LeaveSystemMenu();
    Tick(0.016f);  // step 10
    EXPECT_EQ(Motor(2, 7, 10), "0--1");  // step 7 ends with the menu's stop

    // Settings that forbid rumble: no motor call at all.
    WPADSetMotorEnabled(0);
    // The looping effect is still running here, so both the tick and StopAllEffects would have
    // reason to command the motor.
    calls = WPADGetMotorCalls().size();
    Tick(0.016f);
    device->StopAllEffects();
    EXPECT_EQ(WPADGetMotorCalls().size(), calls);
    EXPECT_EQ(device->GetRumbleCount(), 0);

    once->Release();
    loop->Release();
    periodic->Release();
}

TEST_F(InputDeviceWiiTest, ExitTwiceIsHarmless) {
    // A null effect is refused and must leave nothing behind that Exit could trip over.
    device->StartEffect(0, nullptr);
    device->Exit();
    EXPECT_EQ(device->GetViewport(), nullptr);
    EXPECT_EQ(KPADHostIsInitialized(), 0);
    device->Exit();
    // Read after both calls to Exit; TearDown then makes a third.
    EXPECT_EQ(WPADGetDisconnectCount(0), 2u);
}

// This stands outside the fixture, whose SetUp insists that Init succeeds.
TEST(InputDeviceWiiInit, GivesUpWhenTheLibraryIsNeverReady) {
    StartTestClassSystem();
    {
        // The inner block ends the feed and the fake clock before the class system is stopped.
        RemoteFeed feed;
        WPADSetStatus(WPAD_STATE_ENABLED);
        FakeClock clock(0, 1000000);  // each reading a second later
        FInputDeviceWii* device = new (nullptr, FName("Wii"), FName::NONE, 0) FInputDeviceWii();
        EXPECT_EQ(device->Init(nullptr, 1, 1, 1), 0);
        // Init measures its wait by the clock, and each reading moves the clock on by a second, so
        // it must give up within eight readings and the test takes no real waiting time.
        EXPECT_LE(clock.Reads(), 8);
        device->Release();
    }
    StopTestClassSystem();
}

}  // namespace inputdevicewii_test
