/*
 * Tests the reset and power buttons and the calls that restart, shut down or leave the program,
 * which here are only recorded. Buttons reach the program through callbacks that count their
 * calls, and OSHostResetSystem clears both the callbacks and the record, so each case begins with
 * it.
 */
#include "platform/os/ossystem.h"

#include <gtest/gtest.h>

namespace {

int g_Resets = 0;
int g_Powers = 0;
void CountReset() { g_Resets++; }
void CountPower() { g_Powers++; }

TEST(OSSystem, ButtonsCallOnlyTheInstalledCallbacks) {
    OSHostResetSystem();
    g_Resets = g_Powers = 0;
    // A press with no callback installed reports false and does nothing else.
    EXPECT_FALSE(OSHostPressResetButton());
    EXPECT_FALSE(OSHostPressPowerButton());
    EXPECT_EQ(OSSetResetCallback(CountReset), nullptr);
    EXPECT_EQ(OSSetPowerCallback(CountPower), nullptr);
    EXPECT_TRUE(OSHostPressResetButton());
    EXPECT_TRUE(OSHostPressPowerButton());
    // Power is pressed twice and reset once, so the counts 1 and 2 would reveal callbacks that
    // were mixed up.
    EXPECT_TRUE(OSHostPressPowerButton());
    EXPECT_EQ(g_Resets, 1);
    EXPECT_EQ(g_Powers, 2);
    // Replacing gives the old one back; null removes it.
    EXPECT_EQ(OSSetResetCallback(nullptr), &CountReset);
    EXPECT_EQ(OSHostGetResetCallback(), nullptr);
    EXPECT_FALSE(OSHostPressResetButton());
    EXPECT_EQ(g_Resets, 1);
    // Removing the reset callback leaves the power one in place; the two are kept apart.
    EXPECT_EQ(OSHostGetPowerCallback(), &CountPower);
    OSHostResetSystem();
    EXPECT_EQ(OSHostGetPowerCallback(), nullptr);
}

TEST(OSSystem, SystemCallsAreRecordedAndReturn) {
    OSHostResetSystem();
    EXPECT_EQ(OSHostGetSystemCall(), OS_HOST_CALL_NONE);
    const struct {
        void (*call)();
        // OSRestart takes an argument, so a lambda without captures adapts it to the plain
        // function pointer of the table.
        OSHostSystemCall recorded;
    } kCalls[] = {{[] { OSRestart(0); }, OS_HOST_CALL_RESTART},
                  {OSShutdownSystem, OS_HOST_CALL_SHUTDOWN},
                  {OSReturnToMenu, OS_HOST_CALL_RETURN_TO_MENU},
                  {OSReturnToDataManager, OS_HOST_CALL_RETURN_TO_DATA_MANAGER}};
    int count = 0;
    for (const auto& expected : kCalls) {
        expected.call();
        EXPECT_EQ(OSHostGetSystemCall(), expected.recorded);
        // The count adds up over the calls while the recorded call is just the latest one.
        EXPECT_EQ(OSHostGetSystemCallCount(), ++count);
    }
    OSHostResetSystem();
    EXPECT_EQ(OSHostGetSystemCallCount(), 0);
}

}  // namespace
