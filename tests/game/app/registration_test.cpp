// The game's class family: its order, its guards, and a clean second start.
#include "game/app/registration.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/class.h"
#include "engine/core/object.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiwindow.h"
#include "support/game/gameharness.h"

namespace registrationtest {

TEST(GameRegistrationTest, TheListHoldsEveryGameClassOnceAndPresentEntriesNameTheirClass) {
    GameHarness harness;
    int count = 0;
    const ZBGameClass* classes = ZBGetGameClasses(&count);
    ASSERT_EQ(count, 262);
    std::set<std::string> names;
    int present = 0;
    for (int i = 0; i < count; i++) {
        EXPECT_TRUE(names.insert(classes[i].Name).second) << classes[i].Name << " twice";
        ASSERT_EQ(classes[i].GetClass == nullptr, classes[i].Unregister == nullptr) << classes[i].Name;
        if (!classes[i].GetClass) continue;
        present++;
        FClass* registered = classes[i].GetClass();
        ASSERT_NE(registered, nullptr) << classes[i].Name;
        EXPECT_EQ(registered, FClass::StaticFindClass(classes[i].Name)) << classes[i].Name;
    }
    EXPECT_GE(present, 6);
    // The list's neighbours by name, as the order of registration puts them.
    EXPECT_STREQ(classes[0].Name, "ZBWiiArm");
    EXPECT_STREQ(classes[62].Name, "ZBWiiGame");
    EXPECT_STREQ(classes[261].Name, "ZBWiiWindow");
    EXPECT_NE(FClass::StaticFindClass("ZBWiiPhysicsDeviceBox2D"), nullptr);
}

TEST(GameRegistrationTest, ClassesRegisterInTheListsOrder) {
    // Registered by a fresh start of the engine, the classes enter the
    // object table in the list's order: each later entry gets a later place.
    GameHarness harness;
    int count = 0;
    const ZBGameClass* classes = ZBGetGameClasses(&count);
    int last = -1;
    std::string lastName;
    for (int i = 0; i < count; i++) {
        if (!classes[i].GetClass) continue;
        FClass* registered = FClass::StaticFindClass(classes[i].Name);
        ASSERT_NE(registered, nullptr) << classes[i].Name;
        // A base listed after a class derived from it enters the table first, with that class.
        bool earlierBase = false;
        for (int j = 0; j < i; j++) {
            FClass* earlier = classes[j].GetClass ? FClass::StaticFindClass(classes[j].Name) : nullptr;
            if (earlier && earlier->IsDerivedFrom(registered)) earlierBase = true;
        }
        if (earlierBase) continue;
        EXPECT_GT(registered->GetIndex(), last) << classes[i].Name << " before " << lastName;
        last = registered->GetIndex();
        lastName = classes[i].Name;
    }
    // The physics device's class follows the list.
    EXPECT_GT(FClass::StaticFindClass("ZBWiiPhysicsDeviceBox2D")->GetIndex(), last);
}

TEST(GameRegistrationTest, RegisteringOrUnregisteringTwiceChangesNothing) {
    GameHarness harness;
    FClass* game = FClass::StaticFindClass("ZBWiiGame");
    FClass* window = FClass::StaticFindClass("ZBWiiWindow");
    _ZBRegisterGameClasses();
    EXPECT_EQ(FClass::StaticFindClass("ZBWiiGame"), game);
    EXPECT_EQ(FClass::StaticFindClass("ZBWiiWindow"), window);
    EXPECT_EQ(ZBWiiGame::ms_pClass, game);
    _ZBUnregisterGameClasses();
    _ZBUnregisterGameClasses();
    EXPECT_EQ(FClass::StaticFindClass("ZBWiiGame"), nullptr);
    EXPECT_EQ(FClass::StaticFindClass("ZBWiiPhysicsDeviceBox2D"), nullptr);
    EXPECT_EQ(ZBWiiGame::ms_pClass, nullptr);
    EXPECT_EQ(ZBWiiWindow::ms_pClass, nullptr);
    _ZBRegisterGameClasses();
    EXPECT_NE(FClass::StaticFindClass("ZBWiiGame"), nullptr);
}

TEST(GameRegistrationTest, TwoEngineStartUpsInOneProcessLeaveNoClassBehind) {
    for (int run = 0; run < 2; run++) {
        GameHarness harness;
        FClass* game = FClass::StaticFindClass("ZBWiiGame");
        ASSERT_NE(game, nullptr) << "run " << run;
        EXPECT_EQ(game->GetSuperClass(), FGame::StaticGetClass());
        ZBWiiGame* made = harness.MakeGame();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetClass(), game);
    }
    // Both runs over: no class pointer is left to a destroyed class.
    EXPECT_EQ(ZBWiiGame::ms_pClass, nullptr);
    EXPECT_EQ(ZBWiiWindow::ms_pClass, nullptr);
}

}  // namespace registrationtest
