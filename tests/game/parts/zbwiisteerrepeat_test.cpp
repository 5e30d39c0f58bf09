// The held-direction repeat of editor steering: when the steps fall for the
// wall's and the zones' intervals, what ends the repeat, and input that is
// no time at all.
#include "game/parts/zbwiisteerrepeat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "game/parts/zbwiipart.h"
#include "support/game/partdouble.h"

namespace zbwiisteerrepeattest {

class SteerRepeatTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PartWorld();
        part = static_cast<ZBWiiPart*>(
            FObject::StaticConstructObject(ZBWiiPart::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        part->RaisePartFlags(ZBWiiPart::PART_IN_USE);
    }
    void TearDown() override {
        part->Release();
        delete world;
    }
    // Ticks of dt from the event on: '1' where a step is due.
    std::string Steps(ZBWiiSteerRepeat& repeat, int ticks, float dt, float interval) {
        std::string steps;
        for (int i = 0; i < ticks; i++) steps += repeat.Tick(part, dt, interval) ? '1' : '0';
        return steps;
    }
    PartWorld* world = nullptr;
    ZBWiiPart* part = nullptr;
};

TEST_F(SteerRepeatTest, TheFirstRepeatComesHalfASecondAndOneIntervalAfterTheEventThenEveryInterval) {
    const struct {
        float dt;
        float interval;
        const char* steps;  // tick k runs k x dt after the event
    } cases[] = {
        // The wall: at 0.75 s, then every 0.25 s.
        {0.125f, 0.25f, "000000101010101"},
        // The zones, hints and forms: at 0.625 s, then every 0.125 s.
        {0.125f, 0.125f, "000001111111111"},
        // 60 steps a second: the first at step 45 (0.75 s), then every 15.
        {1.0f / 60.0f, 0.25f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        ZBWiiSteerRepeat repeat;
        repeat.Begin(9000);
        if (c.steps) {
            EXPECT_EQ(Steps(repeat, int(std::string(c.steps).size()), c.dt, c.interval), c.steps);
            EXPECT_EQ(repeat.GetDirection(), 9000);
            continue;
        }
        const std::string steps = Steps(repeat, 120, c.dt, c.interval);
        std::string due;
        for (size_t i = 0; i < steps.size(); i++) {
            if (steps[i] == '1') due += std::to_string(i) + " ";
        }
        EXPECT_EQ(due, "45 60 75 90 105 ");
    }
}

TEST_F(SteerRepeatTest, ANewEventStartsTheWaitAgain) {
    ZBWiiSteerRepeat repeat;
    repeat.Begin(0);
    EXPECT_EQ(Steps(repeat, 5, 0.125f, 0.25f), "00000");
    repeat.Begin(18000);
    EXPECT_EQ(repeat.GetTimer(), 0.0f);
    EXPECT_EQ(Steps(repeat, 8, 0.125f, 0.25f), "00000010");
    EXPECT_EQ(repeat.GetDirection(), 18000);
}

TEST_F(SteerRepeatTest, TheRepeatEndsWhenThePartIsLetGoOrPickedUpForMovingOrTheTimeIsNoNumber) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        uint32_t flags;  // the part's flags from the fourth tick on
        float dt;
        float interval;
    } cases[] = {
        {"no longer the player's current part", 0, 0.125f, 0.25f},
        {"picked up for moving", ZBWiiPart::PART_IN_USE | ZBWiiPart::PART_PRECISE_MOVE, 0.125f, 0.25f},
        {"a step of no finite length", ZBWiiPart::PART_IN_USE, nan, 0.25f},
        {"an infinite interval", ZBWiiPart::PART_IN_USE, 0.125f, inf},
        {"an interval of 0", ZBWiiPart::PART_IN_USE, 0.125f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiSteerRepeat repeat;
        part->RaisePartFlags(ZBWiiPart::PART_IN_USE);
        part->ClearPartFlags(ZBWiiPart::PART_PRECISE_MOVE);
        repeat.Begin(27000);
        EXPECT_EQ(Steps(repeat, 3, 0.125f, 0.25f), "000");
        part->ClearPartFlags(ZBWiiPart::PART_IN_USE | ZBWiiPart::PART_PRECISE_MOVE);
        part->RaisePartFlags(c.flags);
        // The tick that finds the part let go still counts; nothing after it.
        EXPECT_FALSE(repeat.Tick(part, c.dt, c.interval));
        EXPECT_FALSE(repeat.IsHeld());
        part->RaisePartFlags(ZBWiiPart::PART_IN_USE);
        part->ClearPartFlags(ZBWiiPart::PART_PRECISE_MOVE);
        EXPECT_EQ(Steps(repeat, 12, 0.125f, 0.25f), "000000000000");
    }
    // Without a part nothing holds the direction.
    ZBWiiSteerRepeat repeat;
    repeat.Begin(0);
    EXPECT_FALSE(repeat.Tick(nullptr, 0.125f, 0.25f));
    EXPECT_FALSE(repeat.IsHeld());
}

}  // namespace zbwiisteerrepeattest
