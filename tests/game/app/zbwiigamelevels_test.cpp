// Level loading and saving: the kind of load, the level installed for each
// kind, the world box, the part storages on the first load, the level
// camera, a level saved into a profile slot and loaded back, loads overtaken
// by newer ones, and the help and default levels.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/memarchive.h"
#include "engine/graphics/camera.h"
#include "engine/system/core.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/levelbytes.h"
#include "game/levels/zbwiiexportlevelbinoptions.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "platform/sc/sc.h"
#include "support/game/gameharness.h"
#include "support/game/levelpartdouble.h"

namespace zbwiigamelevelstest {

// The jobs live in a function's static because the loader may have no members of its own. Entries
// that have been worked through stay in the list as null.
std::vector<FObjectLoader::Job*>& Held() {
    static std::vector<FObjectLoader::Job*> jobs;
    return jobs;
}

// The recording loader that can keep the jobs back and work them through
// later, in any order. It adds no members.
class DeferringLoader : public FRecordingObjectLoader {
public:
    int ProcessJob(Job* job) override {
        // While deferring, the job is stored and 1 is returned as if it had been worked through,
        // so the caller carries on with its load still pending.
        if (!defer) return FRecordingObjectLoader::ProcessJob(job);
        // The caller may let go of the job once this returns. The added reference keeps it alive
        // until Run or TearDown gives it back.
        job->AddRef();
        Held().push_back(job);
        return 1;
    }
    // Works the held job through at once and lets it go.
    void Run(size_t index) {
        // The entry is set to null and not erased, so the other indexes stay valid and jobs can be
        // run in any order. The base class's ProcessJob is called directly, which passes by the
        // defer switch even while it is still on.
        FObjectLoader::Job* job = Held()[index];
        Held()[index] = nullptr;
        FRecordingObjectLoader::ProcessJob(job);
        job->Release();
    }
    // Static for the same reason as the list of jobs: an ordinary member would make the object
    // larger.
    static bool defer;
};
bool DeferringLoader::defer = false;
// SetUp constructs this class in memory obtained from the base class's operator new, which
// provides room for the base class only. A member added here would lie beyond that memory.
static_assert(sizeof(DeferringLoader) == sizeof(FRecordingObjectLoader));

using levelbytes::PartsOf;

// The LevelWorld owns the harness and the game, and the fixture merely borrows them. Its own
// addition is the deferring loader, which takes the place of the object loader so that a test can
// decide when a load completes.
class GameLevelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new levelbytes::LevelWorld();
        harness = world->harness;
        game = world->game;
        // The class must be registered before the operator new below allocates an object of it.
        FRecordingObjectLoader::StaticGetClass();
        loader = ::new (FRecordingObjectLoader::operator new(0, nullptr, FName::NONE, FName::NONE, 0))
            DeferringLoader();
        // The loader replaced first is left to the harness. If the harness already keeps one, the
        // loader replaced now is surplus and is ended and released here.
        FObjectLoader* previous = FtSetObjectLoader(loader);
        if (!harness->replacedLoader) {
            harness->replacedLoader = previous;
        } else if (previous) {
            previous->Exit();
            previous->Release();
        }
        DeferringLoader::defer = false;
        // Start-up and the building of the world have made calls of their own; clearing them lets
        // a test count from zero.
        TestJournal::Get().calls.clear();
    }
    void TearDown() override {
        for (FObjectLoader::Job* job : Held()) {
            // Null entries were released by Run. What remains are jobs that a test held back and
            // did not run.
            if (job) job->Release();
        }
        Held().clear();
        DeferringLoader::defer = false;
        // The parts refer to one another through their slots, so the connections are undone before
        // the levels and the world are taken apart.
        FreeConnections(game->GetDefaultLevel());
        FreeConnections(game->GetHelpLevel());
        // The part classes go with the world, before the game lets go of the help class.
        game->SetHelpLevel(nullptr);
        // The harness and the game go with the world, so neither is deleted separately.
        delete world;
    }
    static void FreeConnections(FLevel* level) {
        for (ZBWiiPart* part : PartsOf(level)) {
            // A slot is freed by connecting it to no part, with -1 as the partner's slot.
            for (int s = 0; s < part->GetConnectSlotCount(); s++) part->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
        }
    }
    bool Logged(const wchar_t* text) const { return harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, text) > 0; }

    ZBWiiLevelTestPart* SpawnPart(uint32_t x, uint32_t y, uint16_t value) {
        // The entity is spawned at the origin and placed by its grid cell afterwards. The value is
        // a mark by which Describe recognises the part after a load.
        FEntity* entity = world->level->SpawnEntity(ZBWiiLevelTestPart::StaticGetClass(), FName::NONE, nullptr,
                                                    FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        ZBWiiLevelTestPart* part = static_cast<ZBWiiLevelTestPart*>(entity);
        part->SetGridCell(x, y);
        part->value = value;
        return part;
    }
    // The world's level with parts, each joined to the next (slot 0 to slot 1).
    void BuildChain(int count) {
        // A chain of three gives the cells (2,3), (3,5) and (4,7) with the values 70, 71 and 72.
        // No two parts are alike, so a swapped or lost part shows in the description.
        world->Clear();
        std::vector<ZBWiiLevelTestPart*> parts;
        for (int i = 0; i < count; i++) parts.push_back(SpawnPart(uint32_t(2 + i), uint32_t(3 + 2 * i), uint16_t(70 + i)));
        // The last part has no next one, and a chain of one makes no connection.
        for (int i = 0; i + 1 < count; i++) {
            // A connection is recorded on both parts, each naming its own slot first and its
            // partner's second. Both calls are needed for the two ends to agree.
            parts[size_t(i)]->Connect(0, 1, parts[size_t(i) + 1], ZBWiiPart::SLOT_CONNECTED);
            parts[size_t(i) + 1]->Connect(1, 0, parts[size_t(i)], ZBWiiPart::SLOT_CONNECTED);
        }
    }
    // The world's level as a level file on the disc at the path.
    void WriteLevelFile(const std::string& path) {
        // The level is exported to the save storage, which can be written, and its bytes are then
        // copied to the disc folder, where loads look for it.
        ASSERT_EQ(FObject::StaticExportObject(world->level, L"save:/export.zbl", nullptr, nullptr), 1);
        std::vector<uint8_t> bytes;
        // The whole save folder is searched for the file name, so the test need not know which
        // subfolder save:/ leads to.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(harness->roots.Save())) {
            if (entry.path().filename() != "export.zbl") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // If the exported file was not found the bytes are still empty; stopping here avoids
        // writing an empty level that would fail later and less clearly.
        ASSERT_FALSE(bytes.empty());
        std::filesystem::path target = harness->roots.Disc() / path;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // "class x,y value" for each level part and "a>b" for each connection,
    // by the parts' places in the list.
    static std::vector<std::string> Describe(FLevel* level) {
        // For the chain of three this gives seven lines: "2,3 70", "0.0>1.1", "3,5 71", "1.0>2.1",
        // "1.1>0.0", "4,7 72" and "2.1>1.0". Parts are named by their place in the list and not by
        // address, so a built level and its loaded copy can be compared.
        std::vector<std::string> lines;
        std::vector<ZBWiiPart*> parts = PartsOf(level);
        for (size_t i = 0; i < parts.size(); i++) {
            ZBWiiLevelTestPart* part = dynamic_cast<ZBWiiLevelTestPart*>(parts[i]);
            // Parts of other classes give no line but still count in the numbering.
            if (!part) continue;
            lines.push_back(std::to_string(part->GetGridX()) + "," + std::to_string(part->GetGridY()) + " " +
                            std::to_string(part->value));
            for (int s = 0; s < part->GetConnectSlotCount(); s++) {
                ZBWiiPart* partner = part->GetConnectSlotPart(s);
                // A free slot has no partner and ends the loop at once. A partner that is not in
                // this level's list adds no line, which makes the description shorter than
                // expected.
                for (size_t k = 0; partner && k < parts.size(); k++) {
                    if (parts[k] == partner) {
                        lines.push_back(std::to_string(i) + "." + std::to_string(s) + ">" + std::to_string(k) + "." +
                                        std::to_string(part->GetConnectSlotPartSlot(s)));
                    }
                }
            }
        }
        return lines;
    }
    static ZBWiiGame::LoadLevelInfo Request(const wchar_t* path, int32_t group = 0, int32_t level = 0) {
        ZBWiiGame::LoadLevelInfo request;
        request.Path = path;
        request.Group = group;
        request.Level = level;
        return request;
    }
    void UseProfile() {
        // The profiles must exist before one can be made active. The requests with group -1 and
        // the saving of levels depend on an active profile.
        game->InitProfiles();
        game->SetActiveProfile(0);
        ASSERT_NE(game->GetActiveProfile(), nullptr);
    }

    levelbytes::LevelWorld* world = nullptr;
    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    DeferringLoader* loader = nullptr;
};

TEST_F(GameLevelsTest, TheKindOfLoadComesFromTheRequest) {
    struct Case {
        const wchar_t* path;
        int32_t group;
        ZBWiiGame::LOAD_KIND kind;
    };
    // Group -1 is decisive and wins even over a demonstration path; -2 has no such meaning.
    // Otherwise the path's beginning decides: it must be exactly "Levels/tm", capital included,
    // with nothing required after it. "Levels/t" is too short and "levels/tm" has the wrong case,
    // so both are disc loads.
    const Case cases[] = {
        {L"Levels/sp/c1/00.zbl", 0, ZBWiiGame::LOAD_DISC},
        {L"Levels/tm/Balloon.zbl", 0, ZBWiiGame::LOAD_HELP},
        {L"Levels/tmanything", 3, ZBWiiGame::LOAD_HELP},
        {L"Levels/tm", 0, ZBWiiGame::LOAD_HELP},
        {L"Levels/t", 0, ZBWiiGame::LOAD_DISC},
        {L"levels/tm/Balloon.zbl", 0, ZBWiiGame::LOAD_DISC},
        {L"", 0, ZBWiiGame::LOAD_DISC},
        {L"level.zbl", -1, ZBWiiGame::LOAD_SLOT},
        {L"Levels/tm/Balloon.zbl", -1, ZBWiiGame::LOAD_SLOT},
        {L"level.zbl", -2, ZBWiiGame::LOAD_DISC},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZBWiiGame::StaticLoadKind(Request(c.path, c.group)), c.kind)
            << std::wstring(c.path) << " group " << c.group;
    }
}

TEST_F(GameLevelsTest, ADiscLevelIsLoadedIntoTheDefaultLevelWithItsCamera) {
    BuildChain(3);
    const std::vector<std::string> built = Describe(world->level);
    // Written in lower case while the request below says "Levels", so the load also depends on the
    // path being brought to lower case on its way to the disc.
    WriteLevelFile("levels/sp/c2/04.zbl");
    // The old level gets an unusual eye and is made current, so the camera values below must come
    // from the load and not from what was there before.
    world->level->GetCamera()->SetEye(FVector3(1, 2, 3));
    game->SetLevel(world->level);

    const ZBWiiGame::LoadLevelInfo request = Request(L"Levels/sp/c2/04.zbl", 1, 4);
    game->LoadLevel(&request);
    FLevel* loaded = game->GetDefaultLevel();
    ASSERT_NE(loaded, nullptr);
    // A load fills a new level object. Pointers to the level that was current before do not lead
    // to the loaded one.
    EXPECT_NE(loaded, world->level);
    EXPECT_EQ(Describe(loaded), built);
    EXPECT_EQ(game->GetLevel(), loaded);
    // The default level uses cluster 0; a demonstration level gets cluster 1, which keeps the two
    // apart.
    EXPECT_EQ(loaded->GetClusterIndex(), 0);
    EXPECT_EQ(loaded->GetGame(), game);
    EXPECT_EQ(game->IsLevelLoaded(), 1);
    EXPECT_EQ(game->IsHelpLevelLoaded(), 0);
    EXPECT_NE(g_bResetCaches.load(), 0u);
    FCamera* camera = loaded->GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetEye().z, -15.0f);
    EXPECT_EQ(camera->GetEye().y, 6.0f);
    EXPECT_EQ(camera->GetTarget().z, 0.0f);
    // 0.8726646 radians are 50 degrees.
    EXPECT_FLOAT_EQ(camera->GetVerticalFOV(), 0.8726646f);
    EXPECT_EQ(camera->GetZFar(), 1200.0f);
    // The aspect follows the console's own setting, 16 / 9 or 4 / 3, so the test asks for the same
    // setting and does not assume one.
    EXPECT_EQ(camera->GetAspect(), SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? 1.7777778f : 1.3333334f);
    // The camera's matrices are marked for rebuilding.
    EXPECT_NE(camera->GetCameraFlags() & 0x01330000u, 0u);
    EXPECT_NE(camera->GetCameraFlags() & 0x01040000u, 0u);
}

TEST_F(GameLevelsTest, TheWorldBoxFollowsTheDiscLevelAndStaysForOtherLoads) {
    // The last case loads from a profile slot, which is refused without an active profile.
    UseProfile();
    struct Case {
        const wchar_t* path;
        int32_t group, level;
        const char* box;  // the physics device's call, or "" for none
    };
    // The special box needs group 21 and level 7 together: changing either number brings the
    // default box back. The same numbers with a demonstration path leave the box alone, so the
    // kind of load is decided before the numbers are looked at.
    const Case cases[] = {
        {L"Levels/mp/21/07.zbl", 21, 7, "SetAABB(-13,-12,0,13,24,0)"},
        {L"Levels/mp/21/06.zbl", 21, 6, "ResetDefaultAABB"},
        {L"Levels/mp/22/07.zbl", 22, 7, "ResetDefaultAABB"},
        {L"Levels/tm/Crate.zbl", 21, 7, ""},
        {L"level.zbl", -1, 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.path));
        TestJournal::Get().calls.clear();
        const ZBWiiGame::LoadLevelInfo request = Request(c.path, c.group, c.level);
        game->LoadLevel(&request);
        // "AABB" is part of both SetAABB and ResetDefaultAABB, so this finds either call. A disc
        // load must make exactly one of them.
        std::vector<std::string> box = TestJournal::Get().With("AABB");
        if (c.box[0]) {
            ASSERT_EQ(box.size(), 1u);
            EXPECT_NE(box[0].find(c.box), std::string::npos) << box[0];
        } else {
            EXPECT_TRUE(box.empty());
        }
        // The demonstration level of one case is removed so that it cannot influence the next.
        game->SetHelpLevel(nullptr);
    }
}

TEST_F(GameLevelsTest, TheLastLevelNumbersFollowEveryLoadButTheDemonstrationLevels) {
    EXPECT_EQ(game->GetLastLevelGroup(), -1);
    EXPECT_EQ(game->GetLastLevelNumber(), -1);
    // Needed for the slot requests below. It also makes slot 10 fail because of its number and not
    // for want of a profile.
    UseProfile();
    struct Case {
        const wchar_t* path;
        int32_t group, level;
        int32_t lastGroup, lastLevel;  // the numbers after the load
    };
    // The rows build on each other and their order matters, since a row that changes nothing shows
    // the numbers of the row before. The refused slot 10, for example, still shows the 2 and 1 set
    // one row earlier.
    const Case cases[] = {
        {L"Levels/sp/c2/04.zbl", 1, 4, 1, 4},
        {L"Levels/tm/Crate.zbl", 0, 0, 1, 4},        // a demonstration leaves them
        {L"Levels/tmanything", 3, 2, 1, 4},
        {L"Levels/mp/21/07.zbl", 21, 7, 21, 7},
        {L"level.zbl", -1, 3, -1, 3},                // a slot's level
        {L"Levels/tm/Crate.zbl", -1, 5, -1, 3},      // the path decides, not the kind
        {L"levels/tm/Crate.zbl", 2, 1, 2, 1},        // case and all
        {L"level.zbl", -1, 10, 2, 1},                // a refused slot changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.path) + L" " + std::to_wstring(c.group) + L"," + std::to_wstring(c.level));
        const ZBWiiGame::LoadLevelInfo request = Request(c.path, c.group, c.level);
        game->LoadLevel(&request);
        EXPECT_EQ(game->GetLastLevelGroup(), c.lastGroup);
        EXPECT_EQ(game->GetLastLevelNumber(), c.lastLevel);
        game->SetHelpLevel(nullptr);
    }
}

TEST_F(GameLevelsTest, ThePartStoragesArePreloadedByTheFirstLoadOnly) {
    const ZBWiiGame::LoadLevelInfo first = Request(L"Levels/sp/c1/00.zbl");
    game->LoadLevel(&first);
    ASSERT_FALSE(loader->jobs.empty());
    // rfind with position 0 can match at the very start only, so it serves as a test for the
    // prefix "storage ".
    auto storagesOf = [](const FRecordingObjectLoader::Noted& job) {
        int n = 0;
        for (const std::string& part : job.parts) n += part.rfind("storage ", 0) == 0 ? 1 : 0;
        return n;
    };
    EXPECT_GT(storagesOf(loader->jobs.back()), 0);
    EXPECT_TRUE(game->GetStartedSteps() & ZBWiiGame::STARTED_PART_STORAGES);
    // The same request is loaded again with an empty list, so a difference between the two jobs
    // can come only from the first load having been done already.
    loader->jobs.clear();
    game->LoadLevel(&first);
    ASSERT_EQ(loader->jobs.size(), 1u);
    EXPECT_EQ(storagesOf(loader->jobs[0]), 0);
}

TEST_F(GameLevelsTest, ALevelSavedIntoASlotLoadsBackWithItsPartsAndConnections) {
    UseProfile();
    BuildChain(3);
    const std::vector<std::string> built = Describe(world->level);
    // A connection appears once at each of its ends, so two connections make four lines, and with
    // the three parts seven.
    ASSERT_EQ(built.size(), 7u);  // three parts, two connections seen from both ends
    game->SavePlayerLevel(world->level, 4, L"Bridge", L"Three parts");
    ZBWiiProfile* profile = game->GetActiveProfile();
    EXPECT_GT(profile->GetLevelArchive(4)->Size(), 0);
    // The neighbouring slot stays empty, which shows that the slot number is not off by one.
    EXPECT_EQ(profile->GetLevelArchive(3)->Size(), 0);

    // The loaded level's origin is its slot.
    const ZBWiiGame::LoadLevelInfo request = Request(L"level.zbl", -1, 4);
    game->LoadLevel(&request);
    ASSERT_NE(game->GetDefaultLevel(), nullptr);
    EXPECT_EQ(Describe(game->GetDefaultLevel()), built);
    EXPECT_EQ(game->GetLevel(), game->GetDefaultLevel());
    EXPECT_EQ(game->IsLevelLoaded(), 1);

    // A shorter level saved over it leaves exactly its own bytes.
    FreeConnections(game->GetDefaultLevel());
    // One part instead of three makes the new level shorter than the one already in slot 4. Bytes
    // of the old level left behind the new end would make the contents differ.
    BuildChain(1);
    game->SavePlayerLevel(world->level, 4, L"B", L"");
    // The same level exported into a fresh archive serves as the reference for what the slot
    // should hold.
    FMemArchive alone;
    ZBWiiExportLevelBINOptions* options = static_cast<ZBWiiExportLevelBINOptions*>(FObject::StaticConstructObject(
        ZBWiiExportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    // With a target archive set, the exporter writes there, and the path given to the export below
    // provides no more than a name.
    options->targetArchive = &alone;
    options->levelName = L"B";
    options->levelDesc = L"";
    ASSERT_EQ(FObject::StaticExportObject(world->level, L"level.zbl", nullptr, options), 1);
    options->Release();
    EXPECT_EQ(levelbytes::Contents(*profile->GetLevelArchive(4)), levelbytes::Contents(alone));
}

TEST_F(GameLevelsTest, SlotRequestsThatCannotBeServedAreRefused) {
    BuildChain(2);
    // Without an active profile.
    const ZBWiiGame::LoadLevelInfo slot = Request(L"level.zbl", -1, 2);
    game->LoadLevel(&slot);
    // The refusal comes before a job is made, so the loader is not involved and no empty level is
    // left as the default one.
    EXPECT_TRUE(loader->jobs.empty());
    EXPECT_EQ(game->GetDefaultLevel(), nullptr);
    EXPECT_TRUE(Logged(L"the level of slot 2 is not loaded: no profile is active"));
    game->SavePlayerLevel(world->level, 2, L"Name", L"Desc");
    EXPECT_TRUE(Logged(L"the level is not saved into slot 2: no profile is active"));

    UseProfile();
    ZBWiiProfile* profile = game->GetActiveProfile();
    // The numbers lie below and above the range of the slots. They are tried for loading as well
    // as for saving, since both use the number to pick an archive.
    for (int32_t number : {-2, 10, 1000}) {
        SCOPED_TRACE(number);
        const ZBWiiGame::LoadLevelInfo bad = Request(L"level.zbl", -1, number);
        game->LoadLevel(&bad);
        EXPECT_TRUE(loader->jobs.empty());
        game->SavePlayerLevel(world->level, number, L"Name", L"Desc");
        EXPECT_TRUE(Logged((L"there is no level slot " + std::to_wstring(number)).c_str()));
    }
    // Goes through the whole range, because a wrong number that was adjusted instead of refused
    // would have written into one of the valid slots.
    for (int i = 0; i < ZBWiiProfile::SLOT_COUNT; i++) EXPECT_EQ(profile->GetLevelArchive(i)->Size(), 0) << i;
    EXPECT_EQ(game->GetDefaultLevel(), nullptr);
}

TEST_F(GameLevelsTest, ALevelTheExporterRefusesLeavesTheSlotsLevel) {
    UseProfile();
    BuildChain(2);
    game->SavePlayerLevel(world->level, 6, L"Kept", L"");
    ZBWiiProfile* profile = game->GetActiveProfile();
    // A copy of the bytes, taken before the second save; a reference to the archive would change
    // along with it.
    const std::vector<uint8_t> kept = levelbytes::Contents(*profile->GetLevelArchive(6));
    ASSERT_FALSE(kept.empty());
    // A description that packs to more than the header's offset can name.
    std::wstring description;
    uint32_t seed = 12345;
    // Text that repeats itself would pack down to little, so the characters come from a simple
    // random sequence. The fixed seed makes the text the same in each run.
    for (int i = 0; i < 60000; i++) {
        seed = seed * 1103515245u + 12345u;
        // The upper bits of the seed choose one of 0x5000 characters, from 0x4E00 up to 0x9DFF.
        description.push_back(wchar_t(0x4E00 + (seed >> 16) % 0x5000));
    }
    game->SavePlayerLevel(world->level, 6, L"Long", description.c_str());
    EXPECT_TRUE(Logged(L"slot 6 keeps its level"));
    // A save that fails must not have touched the slot, so the exporter's result has to be known
    // before the old bytes are replaced.
    EXPECT_EQ(levelbytes::Contents(*profile->GetLevelArchive(6)), kept);
}

TEST_F(GameLevelsTest, ALoadOvertakenByANewerOneOfItsKindIsDropped) {
    // The two files hold one part and two parts, which makes it visible which of them ended up in
    // a level.
    BuildChain(1);
    WriteLevelFile("levels/sp/c1/00.zbl");
    BuildChain(2);
    WriteLevelFile("levels/sp/c1/01.zbl");
    const std::vector<std::string> second = Describe(world->level);

    // The first load's part storages are out of the way.
    const ZBWiiGame::LoadLevelInfo warm = Request(L"");
    // An empty path is enough to use up the preloading that belongs to the first load. The jobs
    // held back below then contain only their own levels.
    game->LoadLevel(&warm);
    DeferringLoader::defer = true;
    const ZBWiiGame::LoadLevelInfo slow = Request(L"Levels/sp/c1/00.zbl");
    game->LoadLevel(&slow);
    FLevel* first = game->GetDefaultLevel();
    // The second load takes this level's place as the default one. The reference keeps it alive so
    // that its count can be read after its job has run.
    first->AddRef();
    const ZBWiiGame::LoadLevelInfo fast = Request(L"Levels/sp/c1/01.zbl", 0, 1);
    game->LoadLevel(&fast);
    FLevel* newer = game->GetDefaultLevel();
    ASSERT_EQ(Held().size(), 2u);
    // Both loads are pending, so the game must not report a loaded level yet, although a default
    // level already exists.
    EXPECT_EQ(game->IsLevelLoaded(), 0);

    // The slow one completes first: its level goes.
    loader->Run(0);
    EXPECT_EQ(game->GetDefaultLevel(), newer);
    // The overtaken job must not mark the newer level as loaded, since that one's file has not
    // been read.
    EXPECT_EQ(game->IsLevelLoaded(), 0);
    // The one left is the test's own, so neither the game nor the finished job still holds the
    // dropped level.
    EXPECT_EQ(first->GetRefCount(), 1);
    FreeConnections(first);
    first->Release();
    loader->Run(1);
    EXPECT_EQ(game->IsLevelLoaded(), 1);
    // The level becomes current only when its own job completes.
    EXPECT_EQ(game->GetLevel(), newer);
    EXPECT_EQ(Describe(newer), second);
}

TEST_F(GameLevelsTest, AHelpLevelReleasedWhileLoadingIsNotInstalled) {
    BuildChain(2);
    WriteLevelFile("levels/tm/crate.zbl");
    // This test writes no file for this path. It needs no more than a default level that the game
    // can return to.
    const ZBWiiGame::LoadLevelInfo disc = Request(L"Levels/sp/c1/00.zbl");
    game->LoadLevel(&disc);
    FLevel* played = game->GetDefaultLevel();
    ASSERT_EQ(game->GetLevel(), played);

    DeferringLoader::defer = true;
    ZBWiiGame::LoadLevelInfo help = Request(L"Levels/tm/Crate.zbl");
    // The class travels with the request and is already set on the game when LoadLevel returns,
    // before the job has run.
    help.HelpClass = ZBWiiLevelTestPart::StaticGetClass();
    game->LoadLevel(&help);
    FLevel* demonstration = game->GetHelpLevel();
    ASSERT_NE(demonstration, nullptr);
    EXPECT_EQ(game->GetHelpClass(), ZBWiiLevelTestPart::StaticGetClass());
    EXPECT_EQ(demonstration->GetClusterIndex(), 1);
    // Released while its job is still held back, so the job completes for a level that the game no
    // longer has.
    game->ReleaseHelpLevel();
    game->SetLevel(ZBWiiGame::LEVEL_DEFAULT);
    // On completion the job has to compare its level with the game's present help level. Without
    // that check it would install the released level and take the current place from the played
    // one.
    loader->Run(0);
    EXPECT_EQ(game->GetHelpLevel(), nullptr);
    EXPECT_EQ(game->IsHelpLevelLoaded(), 0);
    EXPECT_EQ(game->GetLevel(), played);
}

TEST_F(GameLevelsTest, AHelpLevelBecomesCurrentWithoutTouchingTheCamera) {
    BuildChain(2);
    const std::vector<std::string> built = Describe(world->level);
    WriteLevelFile("levels/tm/crate.zbl");
    ZBWiiGame::LoadLevelInfo help = Request(L"Levels/tm/Crate.zbl");
    help.HelpClass = ZBWiiLevelTestPart::StaticGetClass();
    game->LoadLevel(&help);
    FLevel* demonstration = game->GetHelpLevel();
    ASSERT_NE(demonstration, nullptr);
    // A demonstration becomes current as soon as it is loaded; there is no separate step to switch
    // to it.
    EXPECT_EQ(game->GetLevel(), demonstration);
    EXPECT_EQ(Describe(demonstration), built);
    EXPECT_EQ(game->IsLevelLoaded(), 1);
    EXPECT_EQ(game->IsHelpLevelLoaded(), 1);
    // The camera a new level starts with.
    FLevel* fresh = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
    // Compared with a new level's camera and not with a fixed number, so the test holds if the
    // engine's starting values change. The -15 in the next check is what the adjustment for disc
    // levels would have set.
    EXPECT_EQ(demonstration->GetCamera()->GetEye().z, fresh->GetCamera()->GetEye().z);
    EXPECT_NE(demonstration->GetCamera()->GetEye().z, -15.0f);
    fresh->Release();
    // A demonstration load leaves the default level's place alone; here it was empty and stays so.
    EXPECT_EQ(game->GetDefaultLevel(), nullptr);

    // Installing it again stops and empties it first; null removes it and its class.
    FreeConnections(demonstration);
    TestJournal::Get().calls.clear();
    // The very level already installed is passed in, so it must not be released before it is taken
    // again. Its parts are removed, and the null class replaces the one from the request.
    game->SetHelpLevel(demonstration, nullptr);
    EXPECT_EQ(demonstration->GetEntityCount(), 0);
    EXPECT_EQ(game->GetHelpClass(), nullptr);
    game->SetHelpLevel(nullptr);
    EXPECT_EQ(game->GetHelpLevel(), nullptr);
}

TEST_F(GameLevelsTest, EmptyAndUnnamedPathsLeaveAnEmptyLevelAndTheHandlersRun) {
    // The third path has a dot, but in a folder's name. The file type must be looked for after the
    // last slash, or ".c1/00" would pass for one.
    for (const wchar_t* path : {L"", L"Levels/sp/c1/00", L"Levels/sp.c1/00"}) {
        SCOPED_TRACE(std::wstring(path));
        const ZBWiiGame::LoadLevelInfo request = Request(path);
        game->LoadLevel(&request);
        ASSERT_NE(game->GetDefaultLevel(), nullptr);
        EXPECT_EQ(game->GetDefaultLevel()->GetEntityCount(), 0);
        // The load counts as finished although nothing could be read, so whoever waits for it is
        // not left waiting.
        EXPECT_EQ(game->IsLevelLoaded(), 1);
        EXPECT_TRUE(Logged((L"the level path \"" + std::wstring(path) + L"\" names no file type").c_str()));
    }
}

TEST_F(GameLevelsTest, DefaultLevelsComeAndGo) {
    game->ReleaseDefaultLevel();  // none: nothing happens
    // The game is given as the outer object, which does not install the level; that takes
    // SetDefaultLevel. The reference from new stays with the test.
    FLevel* level = new (game, FName::NONE, FName::NONE, 0) FLevel();
    game->SetDefaultLevel(level);
    EXPECT_EQ(level->GetGame(), game);
    FLevel* other = new (game, FName::NONE, FName::NONE, 0) FLevel();
    game->SetDefaultLevel(other);
    // Replacing a default level cuts the old one's link to the game and gives back the game's
    // reference, which leaves the test's as the one counted next.
    EXPECT_EQ(level->GetGame(), nullptr);
    EXPECT_EQ(level->GetRefCount(), 1);
    level->Release();
    // Without an entity in the level, the check below that the release empties it would prove
    // nothing.
    other->SpawnEntity(FEntity::StaticGetClass(), FName::NONE, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1),
                       -1);
    game->ReleaseDefaultLevel();
    EXPECT_EQ(game->GetDefaultLevel(), nullptr);
    EXPECT_EQ(other->GetEntityCount(), 0);
    // The level outlives its release through the test's reference, and that is what allows its
    // entity count to be read.
    EXPECT_EQ(other->GetRefCount(), 1);
    other->Release();
}

TEST_F(GameLevelsTest, TheCameraIsAdjustedOnlyWithACurrentLevel) {
    // With no current level the adjustment must return without reaching for a camera.
    game->SetLevel(nullptr);
    game->AdjustLevelCamera();  // nothing to adjust
    game->SetLevel(world->level);
    FCamera* camera = world->level->GetCamera();
    // An eye that matches none of the adjusted coordinates, so x going from 4 to 0 and z from 4 to
    // -15 shows that they were set.
    camera->SetEye(FVector3(4, 4, 4));
    game->AdjustLevelCamera();
    EXPECT_EQ(camera->GetEye().x, 0.0f);
    EXPECT_EQ(camera->GetEye().z, -15.0f);
    EXPECT_EQ(camera->GetUp().y, 1.0f);
    EXPECT_EQ(camera->GetZNear(), 1.0f);
}

TEST_F(GameLevelsTest, AnActionLevelHoldsALivePartAPlayerMayOperate) {
    EXPECT_EQ(game->IsActionLevel(), 0);  // no current level
    game->SetLevel(world->level);
    EXPECT_EQ(game->IsActionLevel(), 0);
    ZBWiiLevelTestPart* idle = SpawnPart(1, 1, 0);
    // A part with no interactive flags does not count, so the mere presence of a part is not
    // enough.
    idle->SetPartInteractiveFlags(0);
    EXPECT_EQ(game->IsActionLevel(), 0);
    ZBWiiLevelTestPart* gone = SpawnPart(2, 2, 0);
    gone->SetPartInteractiveFlags(0x2);
    EXPECT_EQ(game->IsActionLevel(), 1);
    // The part still had its flag when it was destroyed, so it is being alive that decides here.
    // The pointer is not used again.
    world->level->DestroyEntity(gone, 0);
    EXPECT_EQ(game->IsActionLevel(), 0);
    // 0x8 is enough by itself, as 0x2 was before; the answer is worked out anew from the parts at
    // each call and not remembered.
    idle->SetPartInteractiveFlags(0x8);
    EXPECT_EQ(game->IsActionLevel(), 1);
}

TEST_F(GameLevelsTest, TheSlotInformationIsCounted) {
    ZBWiiLevelSlotInfo* info = static_cast<ZBWiiLevelSlotInfo*>(
        FObject::StaticConstructObject(ZBWiiLevelSlotInfo::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    game->SetCurrentLevelSlotInfo(info);
    // Two references: the one from construction, which the test holds, and the game's own.
    EXPECT_EQ(info->GetRefCount(), 2);
    EXPECT_EQ(game->GetCurrentLevelSlotInfo(), info);
    // Passing null is how the game gives its reference back, so the count returns to 1 and the
    // object stays valid for the test's own release.
    game->SetCurrentLevelSlotInfo(nullptr);
    EXPECT_EQ(info->GetRefCount(), 1);
    info->Release();
}

}  // namespace zbwiigamelevelstest
