// The game's environment: its class, its two fog distances, and the game's
// answer to the renderer's fog question.
#include "game/themes/zbwiienvironment.h"

#include <gtest/gtest.h>

#include "engine/core/class.h"
#include "engine/core/property.h"
#include "engine/render/zbwiirendererquery.h"
#include "game/app/zbwiigamequeries.h"
#include "support/game/gameharness.h"

namespace zbwiienvironmenttest {

// Checks the environment class in two steps, each test under a harness of its own. The first finds
// the class by its registered name, constructs an object through it and reads the defaults back.
// The second hands one game environment and one plain engine environment to a local query object,
// then asks again through the query reached by StaticGet once a game has been initialised.
// PropertyCount walks a struct's linked property list and gives 0 for an empty one.
int PropertyCount(const FStruct* owner) {
    int count = 0;
    for (FProperty* p = owner->GetProperties(); p; p = p->GetNextProperty()) count++;
    return count;
}

TEST(ZBWiiEnvironmentTest, RegistersUnderItsNameOnTheEngineEnvironmentWithoutPropertiesOfItsOwn) {
    GameHarness harness;
    FClass* environmentClass = FClass::StaticFindClass("ZBWiiEnvironment");
    ASSERT_EQ(environmentClass, ZBWiiEnvironment::StaticGetClass());
    EXPECT_EQ(environmentClass->GetSuperClass(), FEnvironment::StaticGetClass());
    EXPECT_TRUE(environmentClass->IsConstructible());
    // The super class's six do not show up here, so the list walked holds only what a class
    // declares itself.
    EXPECT_EQ(PropertyCount(environmentClass), 0);
    // The engine environment keeps its six.
    EXPECT_EQ(PropertyCount(FEnvironment::StaticGetClass()), 6);

    FObject* object =
        FObject::StaticConstructObject(environmentClass, nullptr, FName("Env"), FName::NONE, 0);
    ASSERT_NE(object, nullptr);
    // Must hold before the static_cast below, which checks nothing at run time.
    ASSERT_TRUE(object->IsKindOf(ZBWiiEnvironment::StaticGetClass()));
    const ZBWiiEnvironment* environment = static_cast<ZBWiiEnvironment*>(object);
    EXPECT_EQ(environment->GetFogNear(), 1.0f);
    EXPECT_EQ(environment->GetFogFar(), 100.0f);
    // The engine's own defaults stay.
    EXPECT_EQ(environment->GetFogStart(), 0.0f);
    EXPECT_EQ(environment->GetFogEnd(), 1000.0f);
    object->Release();
}

TEST(ZBWiiEnvironmentTest, GameAnswersTheFogDistancesOfItsOwnEnvironmentOnly) {
    GameHarness harness;
    ZBWiiGameQueries queries;
    ZBWiiEnvironment* game = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiEnvironment();
    FEnvironment* plain = new (nullptr, FName::NONE, FName::NONE, 0) FEnvironment();
    game->SetFogNear(2.5f);
    game->SetFogFar(750.0f);

    float fogNear = -1.0f, fogFar = -1.0f;
    EXPECT_TRUE(queries.GetFog(game, &fogNear, &fogFar));
    EXPECT_EQ(fogNear, 2.5f);
    EXPECT_EQ(fogFar, 750.0f);
    // Back to -1, a value neither environment holds, so the checks below prove that a refused
    // query leaves both outputs unwritten.
    fogNear = fogFar = -1.0f;
    EXPECT_FALSE(queries.GetFog(plain, &fogNear, &fogFar));
    EXPECT_FALSE(queries.GetFog(nullptr, &fogNear, &fogFar));
    EXPECT_EQ(fogNear, -1.0f);
    EXPECT_EQ(fogFar, -1.0f);
    // Either distance alone.
    EXPECT_TRUE(queries.GetFog(game, nullptr, &fogFar));
    EXPECT_EQ(fogFar, 750.0f);

    // The game installs its queries while it runs: the renderer asks them.
    ZBWiiGame* running = harness.MakeGame();
    ASSERT_EQ(harness.Init(running), 1);
    const ZBWiiRendererQuery* installed = ZBWiiRendererQuery::StaticGet();
    ASSERT_NE(installed, nullptr);
    // Clears the 750 left by the local queries, so the value read next can only come from the
    // installed one.
    fogNear = fogFar = 0.0f;
    EXPECT_TRUE(installed->GetFog(game, &fogNear, &fogFar));
    EXPECT_EQ(fogFar, 750.0f);
    running->Exit();
    game->Release();
    plain->Release();
}

}  // namespace zbwiienvironmenttest
