// The level walk of FGame::DrawLevel and DrawScene on the journaling test
// renderer: what is handed over, in which order, and once per call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/levelinfo.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/light.h"
#include "engine/particles/particlesystem.h"
#include "support/modules/levelworld.h"

namespace {

// Adds a journaling renderer to the game and level that LevelWorld provides, so each test can
// compare the walk as a list of strings.
class GameDrawLevel : public LevelWorld {
protected:
    void SetUp() override {
        LevelWorld::SetUp();
        renderer = new (game, FName("Renderer"), FName::NONE, 0) FTestRenderer();
        // With 1 the renderer gives out its m_Scene; with 0 the walk gets no scene, as the
        // particle test shows.
        renderer->m_GiveScene = 1;
        game->SetRenderer(renderer);
        // From here on the game's reference keeps the renderer alive, and the member is only a
        // plain pointer for the tests.
        renderer->Release();
    }
    // The renderer's walk entries, without the owner prefix.
    std::vector<std::string> Walk() const {
        std::vector<std::string> walk;
        for (const std::string& call : Calls()) {
            size_t at = call.find(":FTestRenderer.");
            // The marker ":FTestRenderer." is 15 characters long, so an entry ending in
            // ":FTestRenderer.DrawEntity A" becomes "DrawEntity A". Entries from other classes are
            // dropped.
            if (at != std::string::npos) walk.push_back(call.substr(at + 15));
        }
        return walk;
    }
    // Empties the journal first, so Walk shows this one call only. The 4 ends up as the scene's
    // m_Type.
    void Draw() {
        Calls().clear();
        game->DrawLevel(level, nullptr, 4);
    }
    FTestRenderer* renderer = nullptr;
};

TEST_F(GameDrawLevel, HandsLiveEntitiesOverOnceInLevelOrder) {
    Spawn("A");
    FTestEntity* destroyed = Spawn("Gone");
    Spawn("B");
    FTestEntity* flagless = Spawn("Zero");
    destroyed->RaiseEntityFlags(FEntity::FLAG_DESTROYED);
    // Clearing every bit also takes away whatever marks the entity as live, so it is skipped like
    // the destroyed one.
    flagless->ClearEntityFlags(0xFFFFFFFFu);

    Draw();
    EXPECT_EQ(Walk(), (std::vector<std::string>{"CreateScene", "DrawEntity A", "DrawEntity B", "FinishScene"}));
    // A skipped entity gets no mark from the walk; its flags stay exactly as they were.
    EXPECT_EQ(flagless->GetEntityFlags(), 0u);

    // Walking the scene again within the frame hands nothing over twice.
    Calls().clear();
    // Calling the walk directly leaves out the clearing that DrawLevel does first, so the marks of
    // the previous walk still hold.
    DrawScene(level, renderer, &renderer->m_Scene);
    EXPECT_TRUE(Walk().empty());

    // A second DrawLevel clears the marks first and hands everything over again.
    Draw();
    EXPECT_EQ(Walk(), (std::vector<std::string>{"CreateScene", "DrawEntity A", "DrawEntity B", "FinishScene"}));
    EXPECT_EQ(renderer->m_Scene.m_Type, 4u);
}

TEST_F(GameDrawLevel, HandsOverOnlyLightsThatAreOnAndInView) {
    // The light's reach decides, not its centre. At x = 5000 a radius of 1 comes no nearer than
    // 4999 and is out of view, while a radius of 4990 reaches in to x = 10.
    struct Case {
        const char* name;
        float x;
        float radius;
        uint32_t lightFlags;
        bool lit;
    } cases[] = {
        {"OnInView", 0.0f, 1.0f, FLight::Flag::On, true},
        {"Off", 0.0f, 1.0f, 0, false},
        {"OnFarAway", 5000.0f, 1.0f, FLight::Flag::On, false},
        {"ReachesIntoView", 5000.0f, 4990.0f, FLight::Flag::On, true},
    };
    for (const Case& c : cases) {
        FTestEntity* entity = Spawn(c.name, c.x);
        FLight* light = new (nullptr, FName(c.name), FName::NONE, 0) FLight();
        light->SetRadius(c.radius);
        light->SetLightFlags(c.lightFlags);
        entity->SetTestLight(light);
        // The entity keeps the light from here on, so the test gives up its own reference.
        light->Release();
    }
    Draw();
    std::vector<std::string> expected = {"CreateScene"};
    for (const Case& c : cases) {
        // A light is handed over just before the entity that carries it.
        if (c.lit) expected.push_back(std::string("DrawLight ") + c.name);
        // The entity is drawn whether its light is or not.
        expected.push_back(std::string("DrawEntity ") + c.name);
    }
    expected.push_back("FinishScene");
    EXPECT_EQ(Walk(), expected);
    for (const Case& c : cases) {
        FTestEntity* entity = nullptr;
        for (int i = 0; i < level->GetEntityCount(); i++) {
            if (std::string(level->GetEntity(i)->GetName()) == c.name) entity = static_cast<FTestEntity*>(level->GetEntity(i));
        }
        ASSERT_NE(entity, nullptr);
        // The mark is set only for a light that was really handed over, not for one that was
        // looked at and rejected.
        EXPECT_EQ((entity->GetEntityFlags() & FEntity::FLAG_LIGHT_DRAWN) != 0, c.lit) << c.name;
    }
}

TEST_F(GameDrawLevel, UpdatesStaleTransformsOfMovingEntitiesOnly) {
    FTestEntity* moving = Spawn("Moving");
    FTestEntity* fixed = Spawn("Fixed");
    moving->ClearEntityFlags(FEntity::FLAG_STATIC);
    fixed->RaiseEntityFlags(FEntity::FLAG_STATIC);
    moving->RaiseEntityFlags(FEntity::FLAG_TRANSFORM_DIRTY);
    fixed->RaiseEntityFlags(FEntity::FLAG_TRANSFORM_DIRTY);
    Draw();
    EXPECT_EQ(moving->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY, 0u);
    EXPECT_NE(fixed->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY, 0u);
    // The four entries are the scene's start and finish and both entities, so the static one is
    // drawn even with its transform still marked stale.
    EXPECT_EQ(Walk().size(), 4u);
}

TEST_F(GameDrawLevel, GivesTheSceneTheFirstLevelInfosEnvironment) {
    FEnvironment* environment = new (nullptr, FName("Sky"), FName::NONE, 0) FEnvironment();
    FEntity* info = level->SpawnEntity(FLevelInfo::StaticGetClass(), FName("Info"), nullptr, FVector3(0, 0, 0),
                                       FQuaternion(0, 0, 0, 1), -1);
    ASSERT_NE(info, nullptr);
    static_cast<FLevelInfo*>(info)->SetEnvironment(environment);
    Draw();
    EXPECT_EQ(renderer->m_Scene.GetEnvironment(), environment);
    // The scene belongs to the renderer and outlives this test body, so it is made to let go of
    // the environment before the test releases it.
    renderer->m_Scene.SetEnvironment(nullptr);
    environment->Release();
}

TEST_F(GameDrawLevel, PassesParticleSystemsWithTheClusterIndexAndSkipsOtherEntries) {
    Spawn("A");
    FParticleSystem* system = new (nullptr, FName("Smoke"), FName::NONE, 0) FParticleSystem();
    FEnvironment* notASystem = new (nullptr, FName("Other"), FName::NONE, 0) FEnvironment();
    level->AddParticleSystem(system);
    // An object of another class in the list must be passed over, which is why only one
    // DrawParticles entry is expected.
    level->AddParticleSystem(notASystem);
    level->SetClusterIndex(1);
    Draw();
    // Particles come after FinishScene, and the trailing 1 is the cluster index set above.
    EXPECT_EQ(Walk(), (std::vector<std::string>{"CreateScene", "DrawEntity A", "FinishScene", "DrawParticles scene 1"}));

    // Without a scene no entity is handed over; the systems still are.
    renderer->m_GiveScene = 0;
    Draw();
    EXPECT_EQ(Walk(), (std::vector<std::string>{"CreateScene", "DrawParticles null 1"}));
    // Both are taken out of the level before the test gives up its references.
    level->RemoveParticleSystem(system);
    level->RemoveParticleSystem(notASystem);
    system->Release();
    notASystem->Release();

    Calls().clear();
    // A null level ends the call before even CreateScene is reached.
    game->DrawLevel(nullptr, nullptr, 4);
    EXPECT_TRUE(Walk().empty());
}

}  // namespace
