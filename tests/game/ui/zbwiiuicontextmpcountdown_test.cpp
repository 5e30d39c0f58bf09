// The multiplayer countdown through the screens' kit on the built storage
// "UIMultiplayer", on the run clock: its two moments by the clip's length
// (the built three seconds, a short clip, a clip of no length), each raised
// once a showing, the first before the second and never in the same tick,
// again on a second showing; the buttons do not shorten it; its model drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/app/skeletalanimation.h"
#include "game/ui/zbwiiuicontextmpcountdown.h"
#include "platform/kpad/kpad.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextmpcountdowntest {

using Countdown = ZBWiiUIContextMPCountDown;
constexpr float kTick = 1.0f / 60.0f;

class CountdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        countdown = dynamic_cast<Countdown*>(kit.Make(Countdown::kScreenId));
        ASSERT_NE(countdown, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return countdown->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(countdown->IsBuilt());
        ASSERT_TRUE(kit.Listen(countdown, "PreEndOfCountDown"));
        ASSERT_TRUE(kit.Listen(countdown, "EndOfCountDown"));
    }
    // One showing: the clock as each moment was checked and the steps they came at.
    struct Moments {
        float PreEnd = -1.0f;
        float End = -1.0f;
        int64_t PreEndStep = -1;
        int64_t EndStep = -1;
    };
    Moments Run(bool pressing) {
        Moments seen;
        kit.events.clear();
        kit.Show(Countdown::kScreenId);
        for (int i = 0; i < 400 && countdown->IsInWindow(); i++) {
            if (pressing) kit.Press(0, (i % 2) ? KPAD_BUTTON_A : KPAD_BUTTON_B);
            const size_t before = kit.events.size();
            // The clock a tick checks is the one it starts with.
            const float clock = countdown->GetClock();
            kit.Step();
            for (size_t e = before; e < kit.events.size(); e++) {
                const bool pre = kit.events[e] == "15.PreEndOfCountDown";
                (pre ? seen.PreEnd : seen.End) = clock;
                (pre ? seen.PreEndStep : seen.EndStep) = kit.GetStep();
            }
            if (seen.End >= 0.0f) break;
        }
        kit.Step(4);
        return seen;
    }

    ScreenKit kit{{"UI/uimultiplayer.ovs"}};
    Countdown* countdown = nullptr;
};

TEST_F(CountdownTest, TheMomentsFollowTheClipOncePerShowingAndNeverInOneTick) {
    ASSERT_NE(countdown->GetAnimation(), nullptr);
    EXPECT_FLOAT_EQ(countdown->GetDuration(), 3.0f);
    const struct Case {
        const char* What;
        float Duration;  // set on the clip; 0 keeps the built one
        float PreEndAt;  // the first clock of the tick raising it
        float EndAt;
        bool Pressing;
    } cases[] = {
        {"the built clip", 0.0f, 2.5f, 3.0f, false},
        {"a second showing, the buttons pressed", 0.0f, 2.5f, 3.0f, true},
        {"a clip shorter than half a second", 0.4f, 0.0f, 0.4f, false},
        {"a clip of no length", -1.0f, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Duration != 0.0f) countdown->GetAnimation()->Duration = c.Duration;
        const Moments seen = Run(c.Pressing);
        EXPECT_EQ(kit.events, (std::vector<std::string>{"15.PreEndOfCountDown", "15.EndOfCountDown"}));
        EXPECT_GE(seen.PreEnd, c.PreEndAt - 0.001f);
        EXPECT_LT(seen.PreEnd, c.PreEndAt + kTick);
        EXPECT_GT(seen.EndStep, seen.PreEndStep);
        // The end comes in the first tick whose clock has reached the length,
        // unless that was the tick of the moment before it.
        EXPECT_GE(seen.End, c.EndAt - 0.001f);
        EXPECT_LT(seen.End, std::max(c.EndAt, seen.PreEnd + kTick) + kTick);
        EXPECT_EQ(countdown->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
        EXPECT_FALSE(countdown->IsInWindow());
    }
}

TEST_F(CountdownTest, ItsModelShowsWhileItCounts) {
    const ScreenKit::Picture before = kit.Draw();
    kit.Show(Countdown::kScreenId);
    kit.Step(20);
    ASSERT_EQ(countdown->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    const ScreenKit::Picture after = kit.Draw();
    // The first plate stands in the middle of the picture, above the centre.
    int changed = 0;
    for (uint32_t y = 100; y < 300; y++) {
        for (uint32_t x = 220; x < 420; x++) changed += before.At(x, y) != after.At(x, y) ? 1 : 0;
    }
    EXPECT_GT(changed, 8000);
}

}  // namespace zbwiiuicontextmpcountdowntest
