// Every sample the game loads by name is in its storage on the disc as
// built. The table below pairs each name the game's code loads with the
// storage it loads it from; a scan of the game's sources holds the table
// to the code, so a new load without its row fails as well as a row whose
// sample the built storage lacks. The theme tracks are checked too, except
// while their storage is still an empty stand-in from placeholders.list.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/storage.h"
#include "engine/sound/sample.h"
#include "tools/ovstoolfixture.h"

namespace samplecontenttest {

using namespace ovstooltest;

struct NamedLoad {
    const char* Storage;
    const char* Name;
};

// The samples the game's code loads, by the storage it names.
const NamedLoad kSamples[] = {
    {"Axle", "AxleBreakSample"},
    {"Balloon", "BalloonBlowupSample"},
    {"Basketball", "BasketballBounceSample"},
    {"BasketballBasket", "BasketballBasketScoreSample"},
    {"Bellow", "BellowPushSample"},
    {"Blower", "BlowerDriveSample"},
    {"Board", "BoardSawInSample"},
    {"Board", "BoardSawOutSample"},
    {"BonusObject", "BonusObjectCollectSample"},
    {"BowlingBall", "BowlingBallBounceSample"},
    {"BoxingGlove", "BoxingGlovePunchSample"},
    {"Cage", "CageBounceSample"},
    {"Candle", "CandleBounceSample"},
    {"Cannon", "CannonBallBounceSample"},
    {"Cannon", "CannonBounceSample"},
    {"Cannon", "CannonFuzeSample"},
    {"Cannon", "CannonShotSample"},
    {"Cart", "CartBounceSample"},
    {"Catapult", "CatapultReleaseSample"},
    {"ChampagneBottle", "ChampagneBottleBounceSample"},
    {"ChampagneBottle", "ChampagneBottleBreakSample"},
    {"ChampagneBottle", "ChampagneBottlePopSample"},
    {"Clock", "ClockAlarmSample"},
    {"Clock", "ClockBeepSample"},
    {"CrashTestDummy", "CrashTestDummyBounceSample"},
    {"Crate", "CrateMetalBounceSample"},
    {"Crate", "CratePlasticBounceSample"},
    {"Crate", "CrateWoodBounceSample"},
    {"Dynamite", "DynamiteBounceSample"},
    {"Dynamite", "DynamiteExplosionSample"},
    {"Dynamite", "DynamiteFuzeSample"},
    {"ElectricMotor", "ElectricMotorDriveSample"},
    {"FireworkRocket", "FireworkRocketExplosionSample"},
    {"FireworkRocket", "FireworkRocketFuzeSample"},
    {"FireworkRocket", "FireworkRocketLaunchSample"},
    {"Flashlight", "FlashlightBounceSample"},
    {"Flashlight", "FlashlightSwitchSample"},
    {"Flipper", "FlipperBounceSample"},
    {"Flipper", "FlipperFlipSample"},
    {"Form", "FormBasketBounceSample"},
    {"Form", "FormMetalBounceSample"},
    {"Form", "FormWoodBounceSample"},
    {"Funnel", "FunnelBounceSample"},
    {"Fuze", "FuzeFuzeSample"},
    {"Generator", "GeneratorDriveRemoteSample"},
    {"Generator", "GeneratorDriveSample"},
    {"GravityMachine", "GravityMachineActivationSample"},
    {"GravityMachine", "GravityMachineDeactivationSample"},
    {"Helicopter", "HelicopterBounceSample"},
    {"Helicopter", "HelicopterEngineSample"},
    {"Hoover", "HooverDriveSample"},
    {"Hoover", "HooverSuckSample"},
    {"HoverBoard", "HoverBoardDriveRemoteSample"},
    {"IceCube", "IceCubeBounceSample"},
    {"KarateFigure", "KarateFigureKick01Sample"},
    {"KarateFigure", "KarateFigureKick02Sample"},
    {"KarateFigure", "KarateFigurePunch01Sample"},
    {"KarateFigure", "KarateFigurePunch02Sample"},
    {"LaserCannon", "LaserCannonActivationSample"},
    {"LaserCannon", "LaserCannonOperateSample"},
    {"LiftingRamp", "LiftingRampDownSample"},
    {"LiftingRamp", "LiftingRampPumpSample"},
    {"LiftingRamp", "LiftingRampWheelSample"},
    {"LightningConverter", "LightningConverterCurrentSample"},
    {"LightningGenerator", "LightningGeneratorBoltSample"},
    {"MagnifyingGlass", "MagnifyingGlassBounceSample"},
    {"Mii", "MiiJumpSample"},
    {"Mirror", "MirrorBounceSample"},
    {"MonsterTruck", "MonsterTruckDriveSample"},
    {"Nitro", "NitroBounceSample"},
    {"Nitro", "NitroExplosionSample"},
    {"PartsCommon", "CrankSample"},
    {"PinWheel", "PinWheelDriveSample"},
    {"Pinball", "PinballBounceSample"},
    {"PowerSocketButton", "PowerSocketButtonSwitchSample"},
    {"PowerSocketLever", "PowerSocketLeverSwitchSample"},
    {"Robot", "RobotBounceSample"},
    {"Robot", "RobotDriveSample"},
    {"Robot", "RobotScrewWindingSample"},
    {"RocketWheel", "RocketWheelDriveSample"},
    {"RocketWheel", "RocketWheelFuzeSample"},
    {"Rope", "RopeTearSample"},
    {"RubberDuck", "RubberDuckSqueakSample"},
    {"Salad", "SaladBiteSample"},
    {"Salad", "SaladBounceSample"},
    {"Sandbag", "SandbagBounceSample"},
    {"SpringBoard", "SpringBoardBounceSample"},
    {"SteamBoiler", "SteamBoilerBubblingSample"},
    {"SteamMachine", "SteamMachineWhooshSample"},
    {"SteamPipeCurved", "SteamPipeCurvedBounceSample"},
    {"SteamPipeStraight", "SteamPipeStraightBounceSample"},
    {"SteamPipeTPiece", "SteamPipeTPieceBounceSample"},
    {"SteamPipeValve", "SteamPipeValveWhooshSample"},
    {"SuperBall", "SuperBallBounceSample"},
    {"TennisBall", "TennisBallBounceSample"},
    {"Toaster", "ToasterDoneSample"},
    {"Toaster", "ToasterLoadSample"},
    {"Trapdoor", "TrapdoorReleaseSample"},
    {"TubeStraight", "TubeStraightBounceSample"},
    {"Turtle", "TurtleEatSample"},
    {"Turtle", "TurtleSnapSample"},
    {"UISounds", "BackSample"},
    {"UISounds", "ControllerWelcomeSample"},
    {"UISounds", "DeletePartSample"},
    {"UISounds", "ForbidActionSample"},
    {"UISounds", "GrabPartSample"},
    {"UISounds", "MessagePopUpSample"},
    {"UISounds", "PartErrorSample"},
    {"UISounds", "PlacePartSample"},
    {"UISounds", "SimulationStartSample"},
    {"UISounds", "SimulationStopSample"},
    {"Ufo", "UfoBeamSample"},
    {"Ufo", "UfoDriveRemoteSample"},
    {"Ufo", "UfoDriveSample"},
    {"Vase", "VaseBounceSample"},
    {"Vase", "VaseBreakSample"},
    {"Ventilator", "VentilatorDriveSample"},
    {"Wall", "WallDestroySample"},
    {"Wall", "WallHammerSample"},
    {"WaterGun", "WaterSpraySample"},
    {"Weight", "WeightBounceSample"},
    {"UISounds", "LevelCompleteSample"},
    {"UISounds", "LevelFailSample"},
    {"UISounds", "MainMusicSample"},
    {"Crystal", "Crystal01Sample"},
    {"Crystal", "Crystal02Sample"},
    {"Crystal", "Crystal03Sample"},
};


// The theme tracks the game plays (not named "...Sample").
const NamedLoad kThemeTracks[] = {
    {"Caribbean", "CaribbeanTheme"}, {"Crystal", "CrystalTheme"},
    {"Desert", "DesertTheme"},       {"Lava", "LavaTheme"},
    {"Greenland", "GreenlandTheme"}, {"Ice", "IceTheme"},
    {"Space", "SpaceTheme"},         {"ConstructionRoom", "ConstructionRoomTheme"},
};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The lower-case names of the storages the build still writes empty: the
// entries of placeholders.list without a manifest of their own.
std::set<std::string> PlaceholderStorages() {
    const fs::path disc = fs::path(ORVIX_SOURCE_DIR) / "content" / "disc";
    std::ifstream list(disc / "placeholders.list");
    std::set<std::string> names;
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string path, name;
        if (line.empty() || line[0] == '#' || !(fields >> path >> name)) continue;
        fs::path manifest = disc / path;
        manifest.replace_extension(".manifest");
        if (!fs::exists(manifest)) names.insert(Lower(name));
    }
    return names;
}

class SampleContentTest : public LoadedObjectsTest {
protected:
    // Loads every storage of the built disc but the levels, so that objects
    // are found by their storage's name.
    void LoadDisc() {
        const fs::path disc = ORVIX_DISC_DIR;
        for (const auto& entry : fs::recursive_directory_iterator(disc)) {
            if (entry.path().extension() != ".ovs") continue;
            if (fs::relative(entry.path(), disc).begin()->string() == "Levels") continue;
            ASSERT_NE(FStorage::StaticLoadStorage(Wide(entry.path().string()).c_str(), 1, 0), nullptr) << entry.path();
        }
    }
    // "" when the storage holds the sample, else a line that says what is wrong.
    std::string Fault(const NamedLoad& load) {
        FObject* object = Load(load.Storage, load.Name);
        if (!object) return std::string(load.Storage) + "/" + load.Name + ": missing\n";
        if (!object->IsKindOf(FSample::StaticGetClass()))
            return std::string(load.Storage) + "/" + load.Name + ": not a sample\n";
        if (static_cast<FSample*>(object)->PCMSize == 0)
            return std::string(load.Storage) + "/" + load.Name + ": empty\n";
        return "";
    }
};

// Every "...Sample" name in the game's sources has its row in the table (or
// is one no storage makes yet), and every row is a name the sources hold.
TEST_F(SampleContentTest, TheTableHoldsEverySampleTheGameNames) {
    std::set<std::string> inSources;
    const std::regex literal("\"([A-Za-z0-9]+Sample)\"");
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(ORVIX_SOURCE_DIR) / "game")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h") continue;
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), literal), end; it != end; ++it)
            inSources.insert((*it)[1].str());
    }
    ASSERT_FALSE(inSources.empty());
    std::set<std::string> inTable;
    for (const NamedLoad& load : kSamples) inTable.insert(load.Name);
    std::string unlisted, stale;
    for (const std::string& name : inSources)
        if (!inTable.count(name)) unlisted += name + " ";
    for (const std::string& name : inTable)
        if (!inSources.count(name)) stale += name + " ";
    EXPECT_EQ(unlisted, "") << "loaded by the game but not in the table";
    EXPECT_EQ(stale, "") << "in the table but not in the game's sources";
}

TEST_F(SampleContentTest, EverySampleTheGameLoadsIsInItsStorage) {
    LoadDisc();
    std::string faults;
    for (const NamedLoad& load : kSamples) faults += Fault(load);
    const std::set<std::string> placeholders = PlaceholderStorages();
    for (const NamedLoad& load : kThemeTracks)
        if (!placeholders.count(Lower(load.Storage))) faults += Fault(load);
    EXPECT_EQ(faults, "");
}

// The check itself: a name its storage does not hold and a storage that is
// not there are both reported.
TEST_F(SampleContentTest, AMissingSampleIsReported) {
    LoadDisc();
    EXPECT_EQ(Fault({"UISounds", "NoSuchSample"}), "UISounds/NoSuchSample: missing\n");
    EXPECT_EQ(Fault({"NoSuchStorage", "BackSample"}), "NoSuchStorage/BackSample: missing\n");
    EXPECT_EQ(Fault({"Cannon", "CannonModel"}), "Cannon/CannonModel: not a sample\n");
}

}  // namespace samplecontenttest
