// The part demonstrations as the build leaves them: every class of the parts
// catalogue has its level on the disc ("Levels/tm/<class without ZBWii>.zbl",
// and no other level lies there), which holds a part of the class, takes
// apart and is made again to the same bytes and passes the levels tool's
// check through the game's importer; its help text "UI<name>HelpText" is in
// "Intro" (and the background's); and a class a player works through a
// gesture names, in its description's "TestBoxData", demonstration data
// whose every clip is an animation of "UI", while the other classes name none.
// All levels are checked in this one process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/app/skeletalanimation.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/system/text.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiipartsinfo.h"
#include "game/tutorials/zbwiihelpmodedata.h"
#include "tools/zblevelsession.h"

namespace demonstrationstest {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The classes whose operation binds one of the game's gesture events
// ("Acceleration", "Pump", "Punch", "CrankCursor", "Tilt", "PullY", "Saw",
// "Swing"): the remote model shows their gestures.
const std::set<std::string>& GestureClasses() {
    static const std::set<std::string> classes = {
        "ZBWiiArm",         "ZBWiiBeltWheel",    "ZBWiiGearWheel",  "ZBWiiGenerator",      "ZBWiiPaddleWheel",
        "ZBWiiConveyorBelt", "ZBWiiGravityMachine", "ZBWiiLaserCannon", "ZBWiiHelicopter",   "ZBWiiMii",
        "ZBWiiMonsterTruck", "ZBWiiRobot",       "ZBWiiWaterGun",   "ZBWiiBellow",         "ZBWiiLiftingRamp",
        "ZBWiiKarateFigure", "ZBWiiMirror",      "ZBWiiSeesaw",     "ZBWiiTubeTilting",    "ZBWiiVentilator",
        "ZBWiiCannon",      "ZBWiiFireworkRocket", "ZBWiiTrapdoor", "ZBWiiBoard",          "ZBWiiWall",
    };
    return classes;
}

// The object of the storage at the path, loaded (counted), or null.
FObject* Load(FStorage* storage, const std::string& path) {
    for (int i = 0; storage && i < storage->GetObjectCount(); i++) {
        const FStorage::ObjectInfo& info = storage->GetObjectInfo(i);
        if (std::string(storage->GetPath(static_cast<int>(info.PathIndex))) != path) continue;
        return storage->LoadObject(i, info.Language, 0);
    }
    return nullptr;
}

class DemonstrationContentTest : public ::testing::Test {
protected:
    DemonstrationContentTest() : m_Session(nullptr, ORVIX_DISC_DIR) {
        m_Dir = fs::path(ORVIX_TEST_OUTPUT_DIR) / "demonstrations-content";
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
        fs::create_directories(m_Dir);
    }
    ZBLevelSession m_Session;
    fs::path m_Dir;
};

TEST_F(DemonstrationContentTest, EveryCatalogueClassHasItsLevelOnTheDiscAndNoOtherLevelLiesThere) {
    const fs::path levels = fs::path(ORVIX_DISC_DIR) / "Levels" / "tm";
    std::set<std::string> expected;
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    for (int k = 0; k < ZBWiiPartsInfo::CLASS_COUNT; k++) {
        const std::string className = ZBWiiPartsInfo::StaticClassName(k);
        const std::string name = className.substr(5);
        SCOPED_TRACE(name);
        const fs::path level = levels / (name + ".zbl");
        expected.insert(name + ".zbl");
        ASSERT_TRUE(fs::is_regular_file(level)) << "no demonstration level";
        const fs::path json = m_Dir / (name + ".json");
        const fs::path again = m_Dir / (name + ".zbl");
        ASSERT_EQ(m_Session.Dump(level.string(), false, json.string()), 0);
        EXPECT_NE(Read(json).find("\"class\": \"" + className + "\""), std::string::npos)
            << "the level holds no part of its class";
        ASSERT_EQ(m_Session.Build(json.string(), false, again.string()), 0);
        EXPECT_EQ(Read(again), Read(level)) << "taken apart and made again, the bytes differ";
        m_Session.GetLog().Clear();
        EXPECT_EQ(m_Session.Check(level.string(), false, out), 0)
            << std::string(m_Session.GetLog().GetText().begin(), m_Session.GetLog().GetText().end());
    }
    std::fclose(out);
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(levels)) present.insert(entry.path().filename().string());
    EXPECT_EQ(present, expected) << "a cable is shown by its cable part: no level of its own";
}

TEST_F(DemonstrationContentTest, EveryClassHasItsHelpTextAndTheGestureClassesTheirData) {
    FStorage* intro = FStorage::StaticLoadStorage(Wide(ORVIX_INTRO_IMAGE).c_str(), 1, 0);
    FStorage* ui = FStorage::StaticLoadStorage(Wide(std::string(ORVIX_DISC_DIR) + "/UI/ui.ovs").c_str(), 1, 0);
    FStorage* descriptions =
        FStorage::StaticLoadStorage(Wide(std::string(ORVIX_DISC_DIR) + "/Parts/partdesc.ovs").c_str(), 1, 0);
    ASSERT_TRUE(intro && ui && descriptions);
    std::vector<std::string> texts = {"UIBackgroundHelpText"};
    for (int k = 0; k < ZBWiiPartsInfo::CLASS_COUNT; k++) {
        texts.push_back("UI" + std::string(ZBWiiPartsInfo::StaticClassName(k) + 5) + "HelpText");
    }
    for (const std::string& name : texts) {
        FObject* text = Load(intro, name);
        const bool written = text && text->IsKindOf(FText::StaticGetClass()) &&
                             static_cast<const wchar_t*>(static_cast<const FString&>(*static_cast<FText*>(text))) &&
                             *static_cast<const wchar_t*>(static_cast<const FString&>(*static_cast<FText*>(text)));
        EXPECT_TRUE(written) << name << " is not a text of \"Intro\"";
        if (text) text->Release();
    }
    EXPECT_EQ(texts.size(), 119u);

    int withData = 0;
    for (int k = 0; k < ZBWiiPartsInfo::CLASS_COUNT; k++) {
        const std::string className = ZBWiiPartsInfo::StaticClassName(k);
        SCOPED_TRACE(className);
        char name[64];
        ASSERT_TRUE(ZBWiiPartsInfo::StaticDescriptionName(className.c_str(), name, sizeof name));
        FObject* object = Load(descriptions, name);
        ASSERT_TRUE(object && object->IsKindOf(ZBWiiPartDescription::StaticGetClass()));
        const FObject* data = static_cast<ZBWiiPartDescription*>(object)->TestBoxData;
        if (!GestureClasses().count(className)) {
            EXPECT_EQ(data, nullptr) << "demonstration data of a class no gesture works";
        } else if (!data || !data->IsKindOf(ZBWiiHelpModeData::StaticGetClass())) {
            ADD_FAILURE() << "no demonstration data";
        } else {
            withData++;
            const ZBWiiHelpModeData* gestures = static_cast<const ZBWiiHelpModeData*>(data);
            EXPECT_GT(gestures->GetAnimationCount(), 0);
            for (int g = 0; g < gestures->GetAnimationCount(); g++) {
                const std::string clip = static_cast<const char*>(gestures->GetAnimation(g));
                FObject* animation = Load(ui, clip);
                EXPECT_TRUE(animation && animation->IsKindOf(FSkeletalAnimation::StaticGetClass()))
                    << clip << " is no clip of the remote model in \"UI\"";
                if (animation) animation->Release();
            }
        }
        object->Release();
    }
    EXPECT_EQ(withData, int(GestureClasses().size()));
}

}  // namespace demonstrationstest
