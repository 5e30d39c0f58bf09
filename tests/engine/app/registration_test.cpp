/*
 * Checks that the engine's class families come in a fixed order with both callbacks set, and that
 * FtInit registers them and FtExit takes them away again.
 */
#include "engine/app/registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/joint.h"
#include "engine/system/core.h"
#include "support/logcapture.h"

namespace {

TEST(EngineFamilies, ListTheModulesInStartUpOrder) {
    int count = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&count);
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) {
        names.push_back(families[i].Name);
        EXPECT_NE(families[i].Register, nullptr) << i;
        EXPECT_NE(families[i].Unregister, nullptr) << i;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"graphics", "input", "physics", "sound", "engine"}));
}

TEST(EngineFamilies, StartUpRegistersThemAndShutDownRemovesThem) {
    int count = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&count);
    // The second run shows that FtExit leaves the families fit to be registered again; FJoint's
    // class pointer is the sample, set after start-up and null after exit.
    for (int run = 0; run < 2; run++) {
        LogCapture log;
        FtInit(L"", nullptr, &log, nullptr, nullptr, families, count);
        EXPECT_NE(FJoint::ms_pClass, nullptr) << run;
        FtExit();
        EXPECT_EQ(FJoint::ms_pClass, nullptr) << run;
    }
}

}  // namespace
