// The themes' random choices: value mod n from the engine's generator, and
// the scripted sequence tests install.
#include "game/themes/zbwiithemerandom.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/math/random.h"

namespace zbwiithemerandomtest {

TEST(ZBWiiThemeRandomTest, DrawsTheEngineGeneratorModN) {
    ZBWiiThemeRandomScript({});
    FtSeedRand(77);
    std::vector<int32_t> expected;
    for (int n : {10, 11, 3, 1, 1000}) expected.push_back(FtRand() % n);
    FtSeedRand(77);
    std::vector<int32_t> drawn;
    for (int n : {10, 11, 3, 1, 1000}) drawn.push_back(ZBWiiThemeRandom(n));
    EXPECT_EQ(drawn, expected);
    // No draw for an empty range: the sequence is not advanced.
    FtSeedRand(5);
    const int32_t first = FtRand();
    FtSeedRand(5);
    EXPECT_EQ(ZBWiiThemeRandom(0), 0);
    EXPECT_EQ(ZBWiiThemeRandom(-4), 0);
    EXPECT_EQ(ZBWiiThemeRandomValue(), first);
}

TEST(ZBWiiThemeRandomTest, HandsOutTheScriptInOrderThenFallsBackToTheGenerator) {
    ZBWiiThemeRandomScript({7, 8, 23, -3, INT_MIN});
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 5u);
    EXPECT_EQ(ZBWiiThemeRandom(10), 7);
    EXPECT_EQ(ZBWiiThemeRandom(10), 8);
    EXPECT_EQ(ZBWiiThemeRandom(11), 1);
    EXPECT_EQ(ZBWiiThemeRandom(10), 3);
    EXPECT_EQ(ZBWiiThemeRandomValue(), INT_MAX);
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 0u);
    FtSeedRand(9);
    const int32_t next = FtRand() % 10;
    FtSeedRand(9);
    EXPECT_EQ(ZBWiiThemeRandom(10), next);

    // A new script replaces what is left of the old one.
    ZBWiiThemeRandomScript({1, 2, 3});
    EXPECT_EQ(ZBWiiThemeRandom(10), 1);
    ZBWiiThemeRandomScript({9});
    EXPECT_EQ(ZBWiiThemeRandom(10), 9);
    ZBWiiThemeRandomScript({4, 5});
    ZBWiiThemeRandomScript({});
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 0u);
}

}  // namespace zbwiithemerandomtest
