// The storage "UISounds" as built onto the disc holds, under the names the
// mode logic and the game look up, samples that play: mono 16-bit sounds
// with a beginning, made from the recipes beside the manifest.
#include <string>
#include <vector>

#include "engine/core/storage.h"
#include "engine/sound/sample.h"
#include "game/parts/zbwiimodelogic.h"
#include "tools/ovstoolfixture.h"

namespace uisoundscontenttest {

using namespace ovstooltest;

class UISoundsContentTest : public LoadedObjectsTest {};

TEST_F(UISoundsContentTest, EverySampleTheModesAndTheGameLoadIsThere) {
    const std::string file = std::string(ORVIX_DISC_DIR) + "/UI/uisounds.ovs";
    ASSERT_NE(FStorage::StaticLoadStorage(Wide(file).c_str(), 1, 0), nullptr) << file;
    std::vector<std::string> names(ZBWiiModeLogic::kSampleNames, ZBWiiModeLogic::kSampleNames + ZBWiiModeLogic::SAMPLE_COUNT);
    // The three the game's interface sounds load at start-up.
    for (const char* name : {"BackSample", "MessagePopUpSample", "ControllerWelcomeSample"}) names.push_back(name);
    // The play mode's sounds of a solved and a failed level.
    for (const char* name : {"LevelCompleteSample", "LevelFailSample"}) names.push_back(name);
    for (const std::string& name : names) {
        FObject* object = Load(ZBWiiModeLogic::kSampleStorage, name.c_str());
        ASSERT_NE(object, nullptr) << name;
        ASSERT_TRUE(object->IsKindOf(FSample::StaticGetClass())) << name;
        const FSample* sample = static_cast<FSample*>(object);
        EXPECT_EQ(sample->Channels, 1u) << name;
        EXPECT_EQ(sample->BitsPerSample, 16u) << name;
        EXPECT_EQ(sample->Frequency, 32000u) << name;
        // At least a twentieth of a second of sound.
        EXPECT_GE(sample->PCMSize, 32000u * 2u / 20u) << name;
    }
}

}  // namespace uisoundscontenttest
