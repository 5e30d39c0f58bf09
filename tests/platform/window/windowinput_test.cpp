// The window as remote 0: the key table, the held set and its pressed and
// released masks, the wheel's horizon, the pointer.
#include "platform/window/windowinput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace windowinputtest {

// WINDOW_KEY_OTHER, the count itself and -1 must all answer 0, so a caller can pass an unknown or
// out-of-range key without checking it first. Two keys may share a button, as + and = do.
TEST(WindowInput, KeyTable) {
    const struct {
        WindowKey key;
        uint32_t button;
    } table[] = {
        {WINDOW_KEY_UP, KPAD_BUTTON_UP},       {WINDOW_KEY_DOWN, KPAD_BUTTON_DOWN},
        {WINDOW_KEY_LEFT, KPAD_BUTTON_LEFT},   {WINDOW_KEY_RIGHT, KPAD_BUTTON_RIGHT},
        {WINDOW_KEY_1, KPAD_BUTTON_1},         {WINDOW_KEY_2, KPAD_BUTTON_2},
        {WINDOW_KEY_PLUS, KPAD_BUTTON_PLUS},   {WINDOW_KEY_EQUALS, KPAD_BUTTON_PLUS},
        {WINDOW_KEY_MINUS, KPAD_BUTTON_MINUS}, {WINDOW_KEY_ESCAPE, KPAD_BUTTON_HOME},
        {WINDOW_KEY_HOME, KPAD_BUTTON_HOME},   {WINDOW_MOUSE_LEFT, KPAD_BUTTON_A},
        {WINDOW_MOUSE_RIGHT, KPAD_BUTTON_B},   {WINDOW_KEY_OTHER, 0},
        {WINDOW_KEY_COUNT, 0},                 {WindowKey(-1), 0},
    };
    for (const auto& entry : table) EXPECT_EQ(WindowButtonOfKey(entry.key), entry.button) << int(entry.key);
}

// One remote lives through the whole table, so each row's masks depend on the rows before it, and
// a row moved or inserted changes what the later ones must expect. A button is in trig when this
// sample holds it and the last did not, and in release the other way round.
TEST(WindowInput, HeldPressedAndReleasedFollowTheHeldSet) {
    WindowRemote remote;
    // Each step: what happens, then the sample's hold, trig and release.
    struct Step {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so a step can only
        // change the remote it is handed.
        void (*act)(WindowRemote&);
        uint32_t hold, trig, release;
    };
    const Step steps[] = {
        {"nothing", [](WindowRemote&) {}, 0, 0, 0},
        {"A and right", [](WindowRemote& r) { r.Press(WINDOW_MOUSE_LEFT); r.Press(WINDOW_KEY_RIGHT); },
         KPAD_BUTTON_A | KPAD_BUTTON_RIGHT, KPAD_BUTTON_A | KPAD_BUTTON_RIGHT, 0},
        {"held on, a repeat presses nothing", [](WindowRemote& r) { r.Press(WINDOW_KEY_RIGHT); },
         KPAD_BUTTON_A | KPAD_BUTTON_RIGHT, 0, 0},
        {"Escape and Home are one HOME",
         [](WindowRemote& r) { r.Press(WINDOW_KEY_ESCAPE); r.Press(WINDOW_KEY_HOME); r.Release(WINDOW_MOUSE_LEFT); },
         KPAD_BUTTON_RIGHT | KPAD_BUTTON_HOME, KPAD_BUTTON_HOME, KPAD_BUTTON_A},
        {"HOME stays while either key is down", [](WindowRemote& r) { r.Release(WINDOW_KEY_ESCAPE); },
         KPAD_BUTTON_RIGHT | KPAD_BUTTON_HOME, 0, 0},
        {"a click within one step is held for one sample",
         [](WindowRemote& r) { r.Press(WINDOW_MOUSE_RIGHT); r.Release(WINDOW_MOUSE_RIGHT); },
         KPAD_BUTTON_RIGHT | KPAD_BUTTON_HOME | KPAD_BUTTON_B, KPAD_BUTTON_B, 0},
        {"and released in the next", [](WindowRemote&) {}, KPAD_BUTTON_RIGHT | KPAD_BUTTON_HOME, 0, KPAD_BUTTON_B},
        {"focus lost releases everything", [](WindowRemote& r) { r.ReleaseAll(); }, 0, 0,
         KPAD_BUTTON_RIGHT | KPAD_BUTTON_HOME},
        {"a key outside the table is nothing", [](WindowRemote& r) { r.Press(WINDOW_KEY_OTHER); r.Press(WindowKey(99)); },
         0, 0, 0},
        {"= and + are one plus", [](WindowRemote& r) { r.Press(WINDOW_KEY_EQUALS); r.Press(WINDOW_KEY_PLUS); },
         KPAD_BUTTON_PLUS, KPAD_BUTTON_PLUS, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(remote);
        // Exactly one sample per step: each sample is what the next one is compared with, so a
        // second call here would already show empty trig and release masks.
        const KPADStatus sample = remote.TakeSample();
        EXPECT_EQ(sample.hold, step.hold);
        EXPECT_EQ(sample.trig, step.trig);
        EXPECT_EQ(sample.release, step.release);
        // A script's untouched fields: level, still, a plain remote.
        EXPECT_EQ(sample.acc.x, 0.0f);
        EXPECT_EQ(sample.acc.y, 0.0f);
        EXPECT_EQ(sample.acc.z, 0.0f);
        EXPECT_EQ(sample.dev_type, 0u);
        EXPECT_EQ(sample.wpad_err, 0);
    }
}

// The device's roll from a sample's horizon, in degrees.
double RollDegrees(const KPADStatus& sample) {
    // atan2 takes y first, so a level horizon (1, 0) reads 0 and (0, 1) reads 90. The result stays
    // within -180 to 180, which is why 45 degrees back from -150 reads 165, not -195.
    return std::atan2(double(sample.horizon.y), double(sample.horizon.x)) * 180.0 / 3.14159265358979323846;
}

TEST(WindowInput, WheelTurnsTheHorizonFifteenDegreesANotchBoundedPerStep) {
    WindowRemote remote;
    KPADStatus level = remote.TakeSample();
    EXPECT_EQ(level.horizon.x, 1.0f);
    EXPECT_EQ(level.horizon.y, 0.0f);
    const struct {
        int32_t notches;
        double degrees;
    } steps[] = {
        {1, 15},     {2, 45},         // one step's notches add up
        {10, 90},    {0, 90},         // a flung wheel: three notches a step at most
        {-1, 75},    {-12, 30},       // back the other way, bounded too
        {-3, -15},   {-3, -60},       // through level
        {-3, -105},  {-3, -150},
        {-3, 165},                    // and round: the roll wraps
    };
    // The remote keeps its roll between rows. From 45 degrees, ten notches count as three and give
    // 45 + 3 * 15 = 90; the next row turns nothing and still reads 90, so the other seven notches
    // are dropped, not saved for later samples.
    for (const auto& step : steps) {
        remote.Turn(step.notches);
        const KPADStatus sample = remote.TakeSample();
        EXPECT_NEAR(RollDegrees(sample), step.degrees, 1e-4) << step.notches;
        // The horizon must stay a unit vector after any number of turns.
        EXPECT_NEAR(std::hypot(sample.horizon.x, sample.horizon.y), 1.0, 1e-6);
    }
    // Quarter turns are exact.
    WindowRemote quarter;
    // Two samples are needed for a quarter turn, since one takes three notches at most: 2 * 3 * 15
    // = 90. The comparisons below are exact, so the tiny remainder a plain floating-point cosine
    // of 90 degrees leaves would fail them.
    quarter.Turn(3);
    quarter.TakeSample();
    quarter.Turn(3);
    const KPADStatus up = quarter.TakeSample();
    EXPECT_EQ(up.horizon.x, 0.0f);
    EXPECT_EQ(up.horizon.y, 1.0f);
    quarter.Turn(-3);
    quarter.TakeSample();
    quarter.Turn(-3);
    const KPADStatus back = quarter.TakeSample();
    EXPECT_EQ(back.horizon.x, 1.0f);
    EXPECT_EQ(back.horizon.y, 0.0f);
}

TEST(WindowInput, PointerIsKeptClampedAndOnlyFinite) {
    WindowRemote remote;
    EXPECT_EQ(remote.TakeSample().pos.x, 0.0f);
    remote.Point(0.5f, -0.25f);
    KPADStatus sample = remote.TakeSample();
    EXPECT_EQ(sample.pos.x, 0.5f);
    EXPECT_EQ(sample.pos.y, -0.25f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each call has one bad coordinate and one finite 0. Both axes must keep their old values
    // afterwards, so a point is refused whole and not axis by axis.
    remote.Point(nan, 0.0f);
    remote.Point(0.0f, inf);
    sample = remote.TakeSample();
    EXPECT_EQ(sample.pos.x, 0.5f);
    EXPECT_EQ(sample.pos.y, -0.25f);
    // Finite values beyond the range are not refused but clamped, each axis on its own: 3 becomes
    // 1 and -7 becomes -1.
    remote.Point(3.0f, -7.0f);
    sample = remote.TakeSample();
    EXPECT_EQ(sample.pos.x, 1.0f);
    EXPECT_EQ(sample.pos.y, -1.0f);
}

}  // namespace windowinputtest
