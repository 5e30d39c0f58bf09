// Every part demonstration of the built disc played through the game's own
// help path, in one game: the editor builds a level from the disc, and for
// each row of content/levels/tm/demos.table the part class's demonstration
// loads as the help level of the class (theme 8, the help physics device,
// play states 11 and 12), runs for its seconds and ends (play state 13,
// back to building). Each demonstration runs twice; the two runs give the
// same trace step by step (the places and angles of its parts), and the
// part of the class (its first record), or the part it acts on that the row
// names, does what its row says: stays, moves at least so far, rises at
// least so high, turns (it or one of its bodies) at least so much, leaves
// the level, or raises a logic signal. A row's remotes script (zbwii
// --input's form) plays from the demonstration's start, a signed-in player
// on remote 0: the part the player works answers the gesture.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/math/quaternion.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "game/app/zbwiidemonstration.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "platform/kpad/kpadscript.h"
#include "support/game/screenkit.h"

namespace zbwiidemonstrationstest {

namespace fs = std::filesystem;

// A row of the demonstrations' table.
struct Row {
    std::string Name;
    int Seconds = 0;
    std::string Check;  // "stays", "moves", "rises", "turns", "leaves" or "fires"
    float Amount = 0.0f;
    std::string Watch;  // the class the check is on, without "ZBWii" (the row's own when empty)
    std::string Input;  // the remotes script, beside the sources (none when empty)
};

std::vector<Row> ReadTable() {
    std::vector<Row> rows;
    std::ifstream in(fs::path(ORVIX_SOURCE_DIR) / "content" / "levels" / "tm" / "demos.table");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        Row row;
        std::string pattern, check;
        words >> row.Name >> pattern >> row.Seconds >> check;
        const size_t colon = check.find(':');
        row.Check = check.substr(0, colon);
        if (colon != std::string::npos) row.Amount = std::stof(check.substr(colon + 1));
        std::string key;
        while (words >> key) {
            if (key.rfind("watch=", 0) == 0) row.Watch = key.substr(6);
            if (key.rfind("input=", 0) == 0) row.Input = key.substr(6);
        }
        rows.push_back(row);
    }
    return rows;
}

// The built disc's storages, which the kit serves.
std::vector<std::string> DiscStorages() {
    std::vector<std::string> files;
    const fs::path disc(ORVIX_DISC_DIR);
    for (const auto& entry : fs::recursive_directory_iterator(disc)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".ovs") continue;
        files.push_back(entry.path().lexically_relative(disc).generic_string());
    }
    return files;
}

// The demonstrations and the level the editor builds, copied to the game's
// disc folder (whose names are lower case), where the level loader reads them.
void PutLevels(const fs::path& root) {
    const fs::path disc(ORVIX_DISC_DIR);
    std::vector<fs::path> levels = {disc / "Levels" / "sp" / "c1" / "00.zbl"};
    for (const auto& entry : fs::directory_iterator(disc / "Levels" / "tm")) levels.push_back(entry.path());
    for (const fs::path& level : levels) {
        std::string relative = level.lexically_relative(disc).generic_string();
        for (char& c : relative) c = char(std::tolower(static_cast<unsigned char>(c)));
        fs::create_directories((root / relative).parent_path());
        fs::copy_file(level, root / relative, fs::copy_options::overwrite_existing);
    }
}

uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float AngleOf(const FQuaternion& q) { return 2.0f * std::atan2(q.z, q.w); }

// One step of a demonstration: every part of the help level, its place and angle.
std::vector<uint32_t> TraceRow(FLevel* level) {
    std::vector<uint32_t> row;
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        if (!entity->IsKindOf(ZBWiiPart::StaticGetClass())) continue;
        const ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
        row.push_back(Bits(part->GetPosition().x));
        row.push_back(Bits(part->GetPosition().y));
        row.push_back(Bits(AngleOf(part->GetRotation())));
    }
    return row;
}

// The first live part of the class in the level.
ZBWiiPart* FindPart(FLevel* level, FClass* partClass) {
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        if (entity->GetClass() == partClass) return static_cast<ZBWiiPart*>(entity);
    }
    return nullptr;
}

// Whether a logic output of the part carries a high signal.
bool OutputHigh(ZBWiiPart* part) {
    const ZBWiiLogicBase* logic = dynamic_cast<ZBWiiLogicBase*>(part);
    for (int i = 0; logic && i < logic->GetLogicOutCount(); i++) {
        const ZBWiiLogicValue::Logic* out = logic->GetLogicOut(i);
        if (out && (out->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH)) return true;
    }
    return false;
}

// The bodies of a part whose turning counts (a part has fewer; the
// physics gives a body it lacks no rotation).
constexpr int kBodies = 8;

// What one run of a demonstration showed.
struct Outcome {
    bool Started = false;
    uint32_t Theme = 0xFFFFFFFF;
    std::vector<std::vector<uint32_t>> Trace;
    bool Found = false;     // the part of the class stood in the level when it started
    bool Gone = false;      // and was gone at the end
    float Moved = 0.0f;     // the farthest it got from where it started
    float Rose = 0.0f;      // the highest it got above where it started
    float Turned = 0.0f;    // the most it or one of its bodies turned, in degrees
    bool Fired = false;     // a logic output of it rose: low at a step, high at a later one
    bool Building = false;  // the play mode builds again after the end
};

// The game's warnings and errors so far, a line each.
std::string LogText(ScreenKit& kit) {
    std::string text;
    for (const auto& line : kit.harness.log.lines) {
        if (line.level > FTextDevice::FORMAT_WARNING) continue;
        text += std::string(line.text.begin(), line.text.end());
    }
    return text;
}

class DemonstrationsTest : public ::testing::Test {
protected:
    DemonstrationsTest() : kit(DiscStorages()) { PutLevels(kit.harness.roots.Disc()); }

    // The editor building the disc's first level, as a level run starts it.
    ::testing::AssertionResult StartBuilding() {
        if (!kit.game) return ::testing::AssertionFailure() << "no game";
        if (!kit.StepUntil([&]() { return kit.game->GetStartUpQueueLength() == 0; }, 600)) {
            return ::testing::AssertionFailure() << "the start-up steps did not end";
        }
        ZBWiiGame::LoadLevelInfo request;
        request.Path = L"Levels/sp/c1/00.zbl";
        request.ModeId = ZBWiiGame::MODE_EDITOR;
        kit.game->LoadLevel(&request);
        const bool loaded = kit.StepUntil(
            [&]() {
                return kit.game->IsLevelLoaded() && kit.game->GetThemeLoaded() &&
                       kit.game->GetCurrentModeID() == ZBWiiGame::MODE_EDITOR;
            },
            600);
        if (!loaded) {
            return ::testing::AssertionFailure()
                   << "the editor's level did not load: loaded " << kit.game->IsLevelLoaded() << ", theme "
                   << kit.game->GetThemeLoaded() << ", mode " << kit.game->GetCurrentModeID() << "\n"
                   << LogText(kit);
        }
        ZBWiiMode* mode = kit.game->GetModeObject(ZBWiiGame::MODE_EDITOR);
        play = mode && mode->IsKindOf(ZBWiiPlayMode::StaticGetClass()) ? static_cast<ZBWiiPlayMode*>(mode) : nullptr;
        if (!play) return ::testing::AssertionFailure() << "the editor is no play mode";
        play->SetPlayMode(ZBWiiPlayMode::PLAY_BUILDING);
        kit.Step(2);
        return ::testing::AssertionSuccess();
    }

    // The class's demonstration from its load to the end of its seconds,
    // then back to building; the check is on the first part of watched, and
    // the script's steps count from the first step watched.
    Outcome Play(FClass* partClass, FClass* watched, int seconds, const KPADHostScript& script) {
        Outcome run;
        if (!ZBWiiDemonstration::StaticLoadLevel(kit.game, partClass)) return run;
        run.Started = kit.StepUntil(
            [&]() {
                return kit.game->IsHelpLevelLoaded() && kit.game->GetThemeLoaded() &&
                       play->GetPlayState() == ZBWiiPlayMode::PLAY_HELP_RUNNING;
            },
            120);
        if (!run.Started) return run;
        FLevel* level = kit.game->GetHelpLevel();
        for (int i = 0; level && i < level->GetEntityCount(); i++) {
            FEntity* entity = level->GetEntity(i);
            if (entity && entity->IsKindOf(VURorAvuveDezi::StaticGetClass())) {
                run.Theme = static_cast<VURorAvuveDezi*>(entity)->GetTheme();
                break;
            }
        }
        ZBWiiPart* part = FindPart(level, watched);
        run.Found = part != nullptr;
        FVector3 start = part ? part->GetPosition() : FVector3(0, 0, 0);
        const float startAngle = part ? AngleOf(part->GetRotation()) : 0.0f;
        FPhysicsDevice* physics = part ? part->GetPhysicsDevice() : nullptr;
        float bodyStart[kBodies] = {};
        for (int b = 0; physics && b < kBodies; b++) bodyStart[b] = AngleOf(physics->GetRotation(part, b));
        if (part) part->AddRef();
        const int64_t first = KPADHostGetStep() + 1;
        for (const KPADHostScriptEntry& entry : script.Entries) {
            if (entry.Connect) {
                kit.feed.Connect(first + entry.Step, entry.Remote, entry.Device);
            } else {
                kit.feed.Sample(first + entry.Step, entry.Remote) = entry.Sample;
            }
        }
        bool low = false;
        for (int step = 0; step < seconds * 60; step++) {
            kit.Step();
            run.Trace.push_back(TraceRow(level));
            if (!part) continue;
            if (part->GetEntityFlags() & FEntity::FLAG_DESTROYED) {
                run.Gone = true;
                continue;
            }
            const bool high = OutputHigh(part);
            run.Fired = run.Fired || (low && high);
            low = low || !high;
            const FVector3 at = part->GetPosition();
            const float dx = at.x - start.x, dy = at.y - start.y;
            run.Moved = std::max(run.Moved, std::sqrt(dx * dx + dy * dy));
            run.Rose = std::max(run.Rose, dy);
            const float turned = std::fabs(std::remainder(AngleOf(part->GetRotation()) - startAngle, 6.2831853f));
            run.Turned = std::max(run.Turned, turned * 57.29578f);
            // A wheel, a board or a door turns as a body of the part.
            for (int b = 0; physics && b < kBodies; b++) {
                const float body = std::fabs(std::remainder(AngleOf(physics->GetRotation(part, b)) - bodyStart[b], 6.2831853f));
                run.Turned = std::max(run.Turned, body * 57.29578f);
            }
        }
        if (part) {
            run.Gone = run.Gone || FindPart(level, partClass) != part;
            part->Release();
        }
        play->SetPlayMode(ZBWiiPlayMode::PLAY_HELP_END);
        run.Building = kit.StepUntil(
            [&]() { return play->GetPlayState() == ZBWiiPlayMode::PLAY_BUILDING && !kit.game->GetHelpLevel(); }, 60);
        return run;
    }

    ScreenKit kit;
    ZBWiiPlayMode* play = nullptr;
};

TEST_F(DemonstrationsTest, EveryDemonstrationReplaysAndItsPartDoesItsThing) {
    const std::vector<Row> rows = ReadTable();
    ASSERT_EQ(rows.size(), 118u);
    ASSERT_TRUE(StartBuilding());
    // A player for the scripts: remote 0, signed in and taking part.
    bool scripted = false;
    for (const Row& row : rows) scripted = scripted || !row.Input.empty();
    if (scripted) {
        ASSERT_TRUE(kit.SignIn(1));
        // Its pointer moves the cursor, as the program's level run lets it.
        FUser* user = kit.User(0);
        FObject* data = user ? user->GetUserData() : nullptr;
        ASSERT_TRUE(data && data->IsKindOf(ZBWiiUserData::StaticGetClass()));
        ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor();
        ASSERT_NE(cursor, nullptr);
        cursor->RaiseFlags(ZBWiiMotionCursor::FLAG_WRITTEN_WITH_TAKES | ZBWiiMotionCursor::FLAG_DRAWN |
                           ZBWiiMotionCursor::FLAG_TAKES_POINTER);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        FClass* partClass = FClass::StaticFindClass(("ZBWii" + row.Name).c_str());
        ASSERT_NE(partClass, nullptr);
        FClass* watched = row.Watch.empty() ? partClass : FClass::StaticFindClass(("ZBWii" + row.Watch).c_str());
        ASSERT_NE(watched, nullptr) << "no class ZBWii" << row.Watch;
        KPADHostScript script;
        if (!row.Input.empty()) {
            const fs::path file = fs::path(ORVIX_SOURCE_DIR) / "content" / "levels" / "tm" / row.Input;
            ASSERT_TRUE(KPADHostReadScript(file.string().c_str(), "demonstrations", stderr, &script));
        }
        const Outcome first = Play(partClass, watched, row.Seconds, script);
        const Outcome second = Play(partClass, watched, row.Seconds, script);
        ASSERT_TRUE(first.Started && second.Started) << "the demonstration did not start";
        EXPECT_EQ(first.Theme, 8u) << "not in the help room";
        EXPECT_TRUE(first.Building && second.Building) << "no building after the demonstration";
        EXPECT_TRUE(first.Found) << "no part of the class";
        EXPECT_EQ(first.Trace.size(), second.Trace.size());
        for (size_t s = 0; s < first.Trace.size() && s < second.Trace.size(); s++) {
            if (first.Trace[s] != second.Trace[s]) {
                ADD_FAILURE() << "the runs part at step " << s;
                break;
            }
        }
        if (row.Check == "stays") {
            EXPECT_LT(first.Moved, 0.05f);
            EXPECT_FALSE(first.Gone);
        } else if (row.Check == "moves") {
            EXPECT_GE(first.Moved, row.Amount);
        } else if (row.Check == "rises") {
            EXPECT_GE(first.Rose, row.Amount);
        } else if (row.Check == "turns") {
            EXPECT_GE(first.Turned, row.Amount);
        } else if (row.Check == "leaves") {
            EXPECT_TRUE(first.Gone);
        } else if (row.Check == "fires") {
            EXPECT_TRUE(first.Fired) << "no logic output of it rose";
        } else {
            ADD_FAILURE() << "no check \"" << row.Check << "\"";
        }
    }
}

}  // namespace zbwiidemonstrationstest
