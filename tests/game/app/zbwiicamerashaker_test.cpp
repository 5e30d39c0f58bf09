// The camera shaker: the wobble's size and plane, its reach, and the
// unshaken view given back by RestoreCamera and Stop.
#include "game/app/zbwiicamerashaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/graphics/camera.h"
#include "support/game/gameharness.h"

namespace zbwiicamerashakertest {

class CameraShakerTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = new GameHarness();
        shaker = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiCameraShaker();
        camera = new (nullptr, FName::NONE, FName::NONE, 0) FCamera();
        camera->SetEye(kEye);
        camera->SetTarget(kTarget);
        camera->SetUp(kUp);
        camera->Update();
    }
    void TearDown() override {
        if (shaker) shaker->Release();
        if (camera) camera->Release();
        delete harness;
    }
    void ExpectView(const FVector3& eye, const FVector3& target, const FVector3& up) {
        EXPECT_EQ(camera->GetEye().x, eye.x);
        EXPECT_EQ(camera->GetEye().y, eye.y);
        EXPECT_EQ(camera->GetEye().z, eye.z);
        EXPECT_EQ(camera->GetTarget().x, target.x);
        EXPECT_EQ(camera->GetTarget().y, target.y);
        EXPECT_EQ(camera->GetTarget().z, target.z);
        EXPECT_EQ(camera->GetUp().x, up.x);
        EXPECT_EQ(camera->GetUp().y, up.y);
        EXPECT_EQ(camera->GetUp().z, up.z);
    }
    void ExpectUnshaken() { ExpectView(kEye, kTarget, kUp); }
    bool PlacementStale() {
        return (camera->GetCameraFlags() & FCamera::Flag::StalePlacement) == FCamera::Flag::StalePlacement;
    }

    const FVector3 kEye{3.0f, 4.0f, -20.0f};
    const FVector3 kTarget{3.0f, 4.0f, 0.0f};
    const FVector3 kUp{0.0f, 1.0f, 0.0f};
    GameHarness* harness = nullptr;
    ZBWiiCameraShaker* shaker = nullptr;
    FCamera* camera = nullptr;
};

TEST_F(CameraShakerTest, WithoutAShakeOrACameraNothingMoves) {
    // No shake running: a step changes nothing, not even the saved flag.
    shaker->SetCamera(camera);
    shaker->RestoreCamera();
    camera->Update();
    shaker->Tick(0.1f);
    ExpectUnshaken();
    EXPECT_FALSE(PlacementStale());
    EXPECT_EQ(shaker->IsSaved(), 0);

    // Without a camera the operations touch no camera and a shake still runs down.
    ZBWiiCameraShaker* loose = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiCameraShaker();
    loose->SetShake(kEye, 0.5f, 1.0f);
    loose->Tick(0.25f);
    EXPECT_FLOAT_EQ(loose->GetRemainingTime(), 0.75f);
    loose->RestoreCamera();
    loose->Stop();
    EXPECT_EQ(loose->GetRemainingTime(), 0.0f);
    EXPECT_EQ(loose->GetStrength(), 0.0f);
    EXPECT_EQ(loose->IsSaved(), 0);
    loose->Release();
    ExpectUnshaken();
}

TEST_F(CameraShakerTest, AShakeAtTheSourceWobblesInThePlaneAndRestoresExactly) {
    shaker->SetCamera(camera);
    shaker->SetShake(kEye, 0.5f, 1.0f);
    // The first step: full strength at the source, remaining time 1.
    shaker->RestoreCamera();
    shaker->Tick(0.1f);
    const float amplitude = 0.5f;
    EXPECT_NEAR(camera->GetEye().x, kEye.x + amplitude * std::sin(93.0f), 1e-4);
    EXPECT_NEAR(camera->GetEye().y, kEye.y + amplitude * std::cos(107.0f), 1e-4);
    EXPECT_NEAR(camera->GetTarget().x, kTarget.x + amplitude * std::cos(107.0f), 1e-4);
    EXPECT_NEAR(camera->GetTarget().y, kTarget.y + amplitude * std::sin(93.0f), 1e-4);
    EXPECT_FLOAT_EQ(shaker->GetRemainingTime(), 0.9f);

    // Every step: offsets in x and y only, the distance to the level kept,
    // up untouched, and RestoreCamera gives back exactly the unshaken view.
    float previousSize = 1.0f;
    int shaken = 0;
    for (int step = 0; step < 12; step++) {
        camera->Update();
        const bool wasSaved = shaker->IsSaved() != 0;
        shaker->RestoreCamera();
        ExpectUnshaken();
        // Giving back the view marks the camera's placement stale.
        EXPECT_EQ(PlacementStale(), wasSaved);
        EXPECT_EQ(shaker->IsSaved(), 0);
        const float before = shaker->GetRemainingTime();
        shaker->Tick(0.1f);
        EXPECT_EQ(camera->GetEye().z, kEye.z);
        EXPECT_EQ(camera->GetTarget().z, kTarget.z);
        EXPECT_EQ(shaker->GetEyeOffset().z, 0.0f);
        EXPECT_EQ(shaker->GetTargetOffset().z, 0.0f);
        EXPECT_EQ(camera->GetUp().y, kUp.y);
        if (before > 0.0f) {
            shaken++;
            // The wobble's bound fades with the square of the remaining time.
            const float bound = 0.5f * before * before;
            EXPECT_LE(std::fabs(shaker->GetEyeOffset().x), bound + 1e-6f);
            EXPECT_LE(std::fabs(shaker->GetEyeOffset().y), bound + 1e-6f);
            EXPECT_LE(bound, previousSize);
            previousSize = bound;
            EXPECT_EQ(shaker->IsSaved(), 1);
        }
    }
    // The time ran out after ten steps in all: later steps leave the camera alone.
    EXPECT_EQ(shaken, 9);
    shaker->RestoreCamera();
    shaker->Tick(0.1f);
    ExpectUnshaken();
}

TEST_F(CameraShakerTest, TheReachEndsAtAHundredUnitsButTheTimeIsUsedUp) {
    struct Case {
        float distance;
        float factor;  // (100 - d) / 100
    };
    const Case cases[] = {{0.0f, 1.0f}, {50.0f, 0.5f}, {99.0f, 0.01f}, {100.0f, 0.0f}, {250.0f, 0.0f}};
    shaker->SetCamera(camera);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // The source lies off to the side, along x.
        shaker->SetShake(FVector3(kEye.x + c.distance, kEye.y, kEye.z), 0.5f, 1.0f);
        shaker->RestoreCamera();
        shaker->Tick(0.5f);
        const float amplitude = c.factor * c.factor * 0.5f;
        EXPECT_NEAR(shaker->GetEyeOffset().x, amplitude * std::sin(93.0f), 1e-5);
        EXPECT_NEAR(camera->GetEye().x, kEye.x + amplitude * std::sin(93.0f), 1e-4);
        EXPECT_FLOAT_EQ(shaker->GetRemainingTime(), 0.5f);
        if (c.factor == 0.0f) ExpectUnshaken();
        shaker->RestoreCamera();
        shaker->Tick(0.5f);
        EXPECT_LE(shaker->GetRemainingTime(), 0.0f);
        shaker->RestoreCamera();
        ExpectUnshaken();
    }
}

TEST_F(CameraShakerTest, StopMidShakeLeavesTheUnshakenViewWhateverTheSavedFlag) {
    shaker->SetCamera(camera);
    shaker->SetShake(kEye, 0.5f, 1.0f);
    shaker->Tick(0.1f);
    ASSERT_NE(camera->GetEye().x, kEye.x);
    shaker->Stop();
    ExpectUnshaken();
    EXPECT_EQ(shaker->IsSaved(), 0);
    EXPECT_EQ(shaker->GetRemainingTime(), 0.0f);
    EXPECT_EQ(shaker->GetStrength(), 0.0f);
    EXPECT_EQ(shaker->GetEyeOffset().x, 0.0f);
    EXPECT_EQ(shaker->GetTargetOffset().y, 0.0f);
    EXPECT_EQ(shaker->GetSource().x, 0.0f);

    // Something else moved the camera after a restore: Stop still writes the saved view.
    shaker->SetShake(kEye, 0.5f, 1.0f);
    shaker->Tick(0.1f);
    shaker->RestoreCamera();
    camera->SetEye(FVector3(9.0f, 9.0f, 9.0f));
    shaker->Stop();
    ExpectUnshaken();
    // After Stop no shake runs.
    shaker->Tick(0.1f);
    ExpectUnshaken();
}

TEST_F(CameraShakerTest, TheCameraIsCountedAndReplaced) {
    const int32_t before = camera->GetRefCount();
    shaker->SetCamera(camera);
    EXPECT_EQ(camera->GetRefCount(), before + 1);
    EXPECT_EQ(shaker->GetSavedEye().z, kEye.z);
    EXPECT_EQ(shaker->IsSaved(), 1);

    FCamera* other = new (nullptr, FName::NONE, FName::NONE, 0) FCamera();
    shaker->SetCamera(other);
    EXPECT_EQ(camera->GetRefCount(), before);
    EXPECT_EQ(other->GetRefCount(), 2);
    EXPECT_EQ(shaker->GetSavedEye().z, other->GetEye().z);
    shaker->SetCamera(nullptr);
    EXPECT_EQ(other->GetRefCount(), 1);
    EXPECT_EQ(shaker->GetCamera(), nullptr);

    // The shaker's end releases its camera.
    shaker->SetCamera(other);
    shaker->Release();
    shaker = nullptr;
    EXPECT_EQ(other->GetRefCount(), 1);
    other->Release();
}

TEST_F(CameraShakerTest, ValuesThatAreNoNumbersNeverReachTheCamera) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    shaker->SetCamera(camera);
    struct Case {
        FVector3 source;
        float strength;
        float time;
    };
    const Case cases[] = {{FVector3(nan, 0, 0), 0.5f, 1.0f},
                          {kEye, nan, 1.0f},
                          {kEye, inf, 1.0f},
                          {kEye, 0.5f, nan},
                          {FVector3(inf, inf, inf), 0.5f, 1.0f}};
    for (const Case& c : cases) {
        shaker->SetShake(c.source, c.strength, c.time);
        shaker->RestoreCamera();
        shaker->Tick(0.1f);
        EXPECT_TRUE(std::isfinite(camera->GetEye().x) && std::isfinite(camera->GetEye().y));
        EXPECT_TRUE(std::isfinite(camera->GetTarget().x) && std::isfinite(camera->GetTarget().y));
        shaker->Stop();
        ExpectUnshaken();
    }
    // A step of no number ends a running shake.
    shaker->SetShake(kEye, 0.5f, 1.0f);
    shaker->Tick(nan);
    shaker->RestoreCamera();
    shaker->Tick(0.1f);
    ExpectUnshaken();
}

}  // namespace zbwiicamerashakertest
