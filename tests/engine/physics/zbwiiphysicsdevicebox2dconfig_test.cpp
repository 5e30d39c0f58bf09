// The physics device made by its class name and set up from the start-up
// configuration's world box.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/classbyname.h"
#include "engine/core/storage.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "support/hostmemmanager.h"
#include "support/logcapture.h"
#include "support/memoryfiles.h"
#include "support/modules/physicsworld.h"
#include "support/storagebuilder.h"

namespace zbwiiphysicsdevicebox2dconfig_test {

// Builds a small engine around a configuration held in memory, makes the Box2D device by its class
// name, and checks which world box it takes and how it answers calls before and after Init. Start
// brings up the configuration, engine, storage and device in that order, and Stop takes them down
// again, device first, so one test can run several configurations in turn. TearDown calls Stop
// once more for a test that ended early.
class PhysicsDeviceConfigTest : public ::testing::Test {
protected:
    void TearDown() override { Stop(); }
    // The config pointer doubles as the mark of a running engine, so a second call returns at
    // once. The device is checked separately because Start can give up at an assertion before it
    // sets it.
    void Stop() {
        if (!config) return;
        if (device) {
            device->Exit();
            device->Release();
        }
        device = nullptr;
        FStorage::StaticExit();
        delete files;
        files = nullptr;
        FtExit();
        // FtInit was handed this pointer, so the configuration has to outlive the engine and goes
        // only after FtExit.
        delete config;
        config = nullptr;
    }
    // A device made by class name on an engine whose configuration is the text.
    void Start(const std::string& ini) {
        int count = 0;
        const FClassFamily* families = FtGetPhysicsTestClassFamilies(&count);
        config = new FConfigINI(L"physics_test");
        FtInit(nullptr, &memory, &log, nullptr, config, families, count);
        files = new MemoryFiles();
        FStorage::StaticAddSearchPattern(L"UI/*.ovs");
        StorageBuilder builder("Intro");
        ASSERT_NE(builder.AddBlob("physics_test", ini), nullptr);
        files->Add(L"UI/intro.ovs", builder.Build());
        // Drops what start-up logged, so later warning counts cover only the device.
        log.lines.clear();
        FObject* made = FtConstructObjectByClassName("ZBWiiPhysicsDeviceBox2D", FPhysicsDevice::StaticGetClass(),
                                                     nullptr, 1, L"physics device");
        ASSERT_NE(made, nullptr);
        device = static_cast<ZBWiiPhysicsDeviceBox2D*>(made);
    }

    HostMemManager memory;
    LogCapture log;
    FConfigINI* config = nullptr;
    MemoryFiles* files = nullptr;
    ZBWiiPhysicsDeviceBox2D* device = nullptr;
};

TEST_F(PhysicsDeviceConfigTest, TheWorldBoxComesFromTheConfigurationOrTheStartUpValues) {
    struct Case {
        const char* ini;
        // Order is min x, min y, max x, max y. A lone WorldMaxY of 30 replaces one edge, but a
        // WorldMinX of 30 lies beyond the default right edge of 24, so the whole box falls back
        // with one warning. 1e39 is too large for a float and ends the same way.
        float box[4];
        int warnings;
    } cases[] = {
        {"[FPhysicsDeviceBox2D]\nWorldMinX = -10\nWorldMinY = -5\nWorldMaxX = 10\nWorldMaxY = 20\n",
         {-10, -5, 10, 20}, 0},
        {"[FPhysicsDeviceBox2D]\nWorldMaxY = 30\n", {-24, -12, 24, 30}, 0},
        {"[Game]\nTitle = \"Zorbix Wii\"\n", {-24, -12, 24, 24}, 0},
        {"[FPhysicsDeviceBox2D]\nWorldMinX = 30\n", {-24, -12, 24, 24}, 1},
        {"[FPhysicsDeviceBox2D]\nWorldMaxY = 1e39\n", {-24, -12, 24, 24}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        Start(c.ini);
        ASSERT_EQ(device->Init(), 1);
        for (int i = 0; i < 4; i++) EXPECT_EQ(device->GetWorldBox()[i], c.box[i]) << i;
        EXPECT_EQ(log.Count(FTextDevice::FORMAT_WARNING, L"world box"), c.warnings);
        // The configured box is what ResetDefaultAABB restores.
        device->SetAABB(FVector3(-1, -1, 0), FVector3(1, 1, 0));
        device->ResetDefaultAABB();
        EXPECT_EQ(device->GetWorldBox()[3], c.box[3]);
        // The next Start overwrites the config, files and device pointers, so each round has to be
        // taken down here.
        Stop();
    }
}

TEST_F(PhysicsDeviceConfigTest, ADeviceMadeByNameAnswersTheUnsupportedFeaturesWithZero) {
    Start("");
    EXPECT_EQ(device->IsHardwarePresent(), 0);
    EXPECT_EQ(device->IsHardwareRunning(), 0);
    EXPECT_EQ(device->AddCharacter(nullptr), 0);
    EXPECT_EQ(device->AddParticle(nullptr, nullptr), 0);
    EXPECT_EQ(device->AddCloth(nullptr, nullptr, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1)), 0);
    EXPECT_EQ(device->RemoveCloth(nullptr), 0);
    // Before Init there is no world: stepping does nothing.
    EXPECT_EQ(device->Simulate(1.0f / 60.0f), 0);
    EXPECT_EQ(device->SetAABB(FVector3(-1, -1, 0), FVector3(1, 1, 0)), 0);
    EXPECT_EQ(device->Init(), 1);
    EXPECT_EQ(device->GetGravity().y, -39.24f);
}

}  // namespace zbwiiphysicsdevicebox2dconfig_test
