// The physics device driven by a level as the game runs one: Start adds the
// entities, each running step simulates and writes the results back, Stop
// resets the device and the level comes back as it started.
#include "engine/app/entity.h"
#include "physicsdevicefixture.h"

namespace zbwiiphysicsdevicebox2dlevel_test {

class PhysicsDeviceLevelTest : public PhysicsDeviceFixture {
protected:
    void SetUp() override {
        PhysicsDeviceFixture::SetUp();
        game = new (nullptr, FName("Game"), FName::NONE, 0) FTestLevelGame();
        game->SetPhysicsDevice(device);
        game->SetLevel(level);
        level->SetLevelFlags(level->GetLevelFlags() | FLevel::LEVEL_SIMULATE);
    }
    void TearDown() override {
        game->SetLevel(nullptr);
        game->SetPhysicsDevice(nullptr);
        PhysicsDeviceFixture::TearDown();
        game->Release();
    }
    FTestLevelGame* game = nullptr;
};

TEST_F(PhysicsDeviceLevelTest, ARunningLevelStepsItsEntitiesAndStopForgetsThem) {
    level->EnableEditor(1);
    FTestPhysicsEntity* floor = Make("Floor", 0.0f, 0.0f, {Box(10.0f, 0.5f)}, kFixed);
    FTestPhysicsEntity* box = Make("Box", 0.0f, 5.0f, {Box(0.5f, 0.5f)}, FEntity::DEFAULT_FLAGS,
                                   FEntity::DEFAULT_PHYSICS_FLAGS | FEntity::PHYSICS_CONTACTS);
    level->EnableEditor(0);
    level->Start();
    EXPECT_EQ(device->IsPhysics(floor), 1);
    EXPECT_EQ(device->IsPhysics(box), 1);
    for (int i = 0; i < 60; i++) level->Tick(kStep, nullptr, uint32_t(i));
    EXPECT_LT(box->GetPosition().y, 1.2f);
    EXPECT_GT(box->GetPosition().y, 0.8f);
    EXPECT_FALSE(box->contacts.empty());
    level->Stop();
    EXPECT_EQ(BodyCount(), 0);
    EXPECT_EQ(device->GetWorld()->GetJointCount(), 0);
    EXPECT_EQ(Errors(), 0);
}

}  // namespace zbwiiphysicsdevicebox2dlevel_test
