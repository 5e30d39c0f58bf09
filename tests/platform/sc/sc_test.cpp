/*
 * Checks that the console settings start from fixed defaults, keep the host's values across SCInit
 * and return to the defaults on a reset, and that aspect texts are parsed strictly.
 */
#include "platform/sc/sc.h"

#include <gtest/gtest.h>

namespace {

TEST(SC, StartsWithTheHostDefaultsAndKeepsWhatTheHostSetAcrossSCInit) {
    // The settings outlive a single call, so the test resets them before and after its own
    // changes.
    SCResetSettings();
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_4x3);
    EXPECT_EQ(SCGetLanguage(), SC_LANGUAGE_ENGLISH);
    EXPECT_EQ(SCGetProgressiveMode(), 0);
    EXPECT_EQ(SCGetEuRgb60Mode(), 0);
    EXPECT_EQ(SCGetSoundMode(), SC_SOUND_MODE_STEREO);

    // Each value differs from its default, so an SCInit that reset one would be caught.
    SCSetSoundMode(SC_SOUND_MODE_SURROUND);
    SCSetAspectRatio(SC_ASPECT_RATIO_16x9);
    SCSetLanguage(SC_LANGUAGE_FRENCH);
    SCSetProgressiveMode(1);
    SCSetEuRgb60Mode(1);
    SCInit();
    EXPECT_EQ(SCIsStarted(), 1);
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_16x9);
    EXPECT_EQ(SCGetLanguage(), SC_LANGUAGE_FRENCH);
    EXPECT_EQ(SCGetProgressiveMode(), 1);
    EXPECT_EQ(SCGetEuRgb60Mode(), 1);
    EXPECT_EQ(SCGetSoundMode(), SC_SOUND_MODE_SURROUND);

    SCResetSettings();
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_4x3);
    EXPECT_EQ(SCGetSoundMode(), SC_SOUND_MODE_STEREO);
    EXPECT_EQ(SCGetProgressiveMode(), 0);
}

}  // namespace

TEST(SC, HostAspectSwitchTakesExactlyTheTwoRatios) {
    const struct {
        const char* text;
        bool ok;
        uint8_t aspect;
    } kCases[] = {{"4:3", true, SC_ASPECT_RATIO_4x3}, {"16:9", true, SC_ASPECT_RATIO_16x9},
                  {"", false, 7},   {"16:9 ", false, 7}, {"4:3x", false, 7}, {"16/9", false, 7}, {"wide", false, 7}};
    for (const auto& c : kCases) {
        // 7 marks an untouched output: a refused text, such as 16:9 with a trailing space, must
        // leave it alone.
        uint8_t aspect = 7;
        EXPECT_EQ(SCHostParseAspect(c.text, &aspect), c.ok) << c.text;
        EXPECT_EQ(aspect, c.aspect) << c.text;
    }
}
