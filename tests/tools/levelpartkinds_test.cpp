// The game's own single-player levels show every part kind a player can
// place at work: each such kind is among some level's fixed parts or in its
// solution (a kind that a bin offers and no solution uses is shown nowhere).
// The kinds are the part classes the game registers that its parts
// catalogue lists, and the cable, which a player draws from a socket and
// which the catalogue leaves aside. The game's other registered part classes
// are the parts' own: the bases of the steam pipes and the tubes, and what
// parts make while a run goes on (a cannon's ball, shards, the toast), which
// no player places.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "game/app/registration.h"
#include "game/levels/zbwiilevelbin.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartsinfo.h"
#include "tools/zblevelsession.h"
#include "tools/zbleveltable.h"

namespace levelpartkindstest {

bool Placeable(const std::string& name) {
    if (name == "ZBWiiCable") return true;
    for (int k = 0; k < ZBWiiPartsInfo::CLASS_COUNT; k++) {
        if (name == ZBWiiPartsInfo::StaticClassName(k)) return true;
    }
    return false;
}

// The registered part classes, in registration order: those a player
// places (placeable) or the others.
std::vector<std::string> RegisteredPartClasses(bool placeable) {
    std::vector<std::string> classes;
    int count = 0;
    const ZBGameClass* game = ZBGetGameClasses(&count);
    for (int i = 0; i < count; i++) {
        FClass* partClass = game[i].GetClass ? game[i].GetClass() : nullptr;
        if (!partClass || !partClass->IsDerivedFrom(ZBWiiPart::StaticGetClass())) continue;
        if (Placeable(game[i].Name) == placeable) classes.push_back(game[i].Name);
    }
    return classes;
}

// Each class of classes that no level holds among its fixed parts or in its
// solution, one line each.
std::string KindsNoLevelHolds(const std::vector<std::string>& classes, const std::vector<ZBLevelTable::Level>& levels) {
    std::set<std::string> held;
    for (const ZBLevelTable::Level& level : levels) {
        for (const std::vector<uint32_t>* ids : {&level.fixed, &level.solved}) {
            for (uint32_t id : *ids) {
                if (const char* name = ZBWiiLevelBIN::GetIdName(id)) held.insert(name);
            }
        }
    }
    std::string missing;
    for (const std::string& name : classes) {
        if (!held.count(name)) missing += name + "\n";
    }
    return missing;
}

uint32_t Id(const char* name) { return uint32_t(ZBWiiLevelBIN::GetIdOfName(name)); }

class LevelPartKindsTest : public ::testing::Test {
protected:
    LevelPartKindsTest() : m_Session(nullptr) {}
    // The engine and the game's classes are up while it lives.
    ZBLevelSession m_Session;
};

TEST_F(LevelPartKindsTest, AKindCountsAmongFixedPartsOrInTheSolutionNotInTheBinAlone) {
    ZBLevelTable::Level belt;
    belt.fixed = {Id("ZBWiiLogicLevelEnd"), Id("ZBWiiConveyorBelt")};
    belt.bin = {Id("ZBWiiTennisBall"), Id("ZBWiiTennisBall"), Id("ZBWiiCrate")};
    belt.solved = {Id("ZBWiiTennisBall")};
    // Id 4 is the arm's second id.
    ZBLevelTable::Level arm;
    arm.fixed = {Id("ZBWiiLogicLevelEnd"), 4};
    arm.bin = {Id("ZBWiiRope")};
    const std::vector<std::string> kinds = {"ZBWiiConveyorBelt", "ZBWiiTennisBall", "ZBWiiCrate",
                                            "ZBWiiArm",          "ZBWiiRope",       "ZBWiiVase"};
    EXPECT_EQ(KindsNoLevelHolds(kinds, {belt, arm}), "ZBWiiCrate\nZBWiiRope\nZBWiiVase\n");
}

TEST_F(LevelPartKindsTest, TheProjectsLevelsHoldEveryPartKindAPlayerPlaces) {
    // Left out: the part classes only the parts themselves make or build on.
    EXPECT_EQ(RegisteredPartClasses(false),
              (std::vector<std::string>{"ZBWiiBackground", "ZBWiiCannonBall", "ZBWiiChampagneBottleDebris",
                                        "ZBWiiDebrisBase", "ZBWiiSteamPipeBase", "ZBWiiToast", "ZBWiiTubeBase",
                                        "ZBWiiVaseDebris"}));
    std::vector<ZBLevelTable::Level> levels;
    std::string error;
    ASSERT_TRUE(ZBLevelTable::ReadLevels(std::string(ORVIX_SOURCE_DIR) + "/content/levels/sp", levels, error)) << error;
    const std::vector<std::string> placeable = RegisteredPartClasses(true);
    // The background pillars and planks are scenery the levels have yet to
    // place; every other kind is held.
    std::vector<std::string> kinds;
    for (const std::string& name : placeable) {
        const FClass* kind = FClass::StaticFindClass(name.c_str());
        if (!kind || !kind->IsDerivedFrom(FClass::StaticFindClass("ZBWiiBackground"))) kinds.push_back(name);
    }
    EXPECT_EQ(kinds.size() + 16, placeable.size());
    EXPECT_EQ(KindsNoLevelHolds(kinds, levels), "")
        << "part kinds that no single-player level holds among its fixed parts or in its solution";
}

}  // namespace levelpartkindstest
