// The level importer: empty and damaged data, the settings and the help-mode
// flag, version 1 and 2 connection words, the record length check with the
// parts it keeps and drops, unknown ids, refused connections.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/import.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "game/levels/zbwiiexportlevelbin.h"
#include "game/levels/zbwiiexportlevelbinoptions.h"
#include "game/levels/zbwiiimportlevelbin.h"
#include "game/levels/zbwiiimportlevelbinoptions.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/levels/levelbytes.h"

namespace zbwiiimportlevelbintest {
using levelbytes::LevelBytes;
using levelbytes::LevelWorld;

std::vector<std::pair<FLevel*, uint32_t>> g_Themes;
void NoteTheme(FLevel* level, uint32_t theme) { g_Themes.push_back({level, theme}); }

// The level part double as real parts are made: its constructor asks the
// loader for its resources, in the background; the completion notes its thread.
class ZBWiiLoadingTestPart : public ZBWiiLevelTestPart {
    FDECLARE_CLASS(ZBWiiLoadingTestPart, ZBWiiLevelTestPart)

public:
    ZBWiiLoadingTestPart() {
        QueuePartJob("ZBWiiLoadingTestPart");
        made++;
    }
    void EventJobDone(FObject*, void*) override {
        completions++;
        completionThread = std::this_thread::get_id();
    }
    static void StaticInitClass() {}

    int completions = 0;
    std::thread::id completionThread;
    // Parts made so far, on any thread.
    static std::atomic<int> made;
};
FIMPLEMENT_CLASS(ZBWiiLoadingTestPart, ZBWiiLevelTestPart)
std::atomic<int> ZBWiiLoadingTestPart::made{0};

// The level part double with a description of its own that costs Cost().
class ZBWiiCostlyTestPart : public ZBWiiLevelTestPart {
    FDECLARE_CLASS(ZBWiiCostlyTestPart, ZBWiiLevelTestPart)

public:
    ZBWiiCostlyTestPart() {
        FObject* object = FObject::StaticConstructObject(ZBWiiPartDescription::StaticGetClass(), nullptr, FName::NONE,
                                                         FName::NONE, 0);
        static_cast<ZBWiiPartDescription*>(object)->Cost = Cost();
        m_pDescription = object;
    }
    static int32_t& Cost() {
        static int32_t cost = 0;
        return cost;
    }
    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(ZBWiiCostlyTestPart, ZBWiiLevelTestPart)

class ImportLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new LevelWorld();
        g_Themes.clear();
        ZBWiiImportLevelBIN::StaticSetThemeRequest(NoteTheme);
    }
    void TearDown() override {
        ZBWiiImportLevelBIN::StaticSetThemeRequest(nullptr);
        delete world;
    }
    int Errors() const { return world->harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L""); }
    bool Logged(const wchar_t* text) const { return world->harness->log.CountUpTo(FTextDevice::FORMAT_WARNING, text) > 0; }

    // Imports the bytes as a profile slot's image into the world's level.
    FObject* Import(const std::vector<uint8_t>& bytes, uint32_t flags = 0, int slot = -1) {
        FMemArchive archive;
        levelbytes::Fill(archive, bytes);
        ZBWiiImportLevelBINOptions* options = static_cast<ZBWiiImportLevelBINOptions*>(FObject::StaticConstructObject(
            ZBWiiImportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        options->SetMemArchive(&archive);
        options->SetFlags(flags);
        options->SetSlot(slot);
        FObject* result = FImport::StaticImportObject(L"level.zbl", FLevel::StaticGetClass(), nullptr, FName::NONE,
                                                      FName::NONE, world->level, options);
        options->Release();
        EXPECT_EQ(archive.GetFlags(), 0u);  // left closed
        return result;
    }
    VURorAvuveDezi* Info() const {
        for (int i = 0; i < world->level->GetEntityCount(); i++) {
            FEntity* entity = world->level->GetEntity(i);
            if (entity && entity->IsKindOf(VURorAvuveDezi::StaticGetClass())) return static_cast<VURorAvuveDezi*>(entity);
        }
        return nullptr;
    }
    std::vector<ZBWiiPart*> Parts() const {
        std::vector<ZBWiiPart*> parts;
        for (int i = 0; i < world->level->GetEntityCount(); i++) {
            FEntity* entity = world->level->GetEntity(i);
            if (entity && entity->IsKindOf(ZBWiiPart::StaticGetClass())) parts.push_back(static_cast<ZBWiiPart*>(entity));
        }
        return parts;
    }
    LevelWorld* world = nullptr;
};

TEST_F(ImportLevelTest, EmptyDataIsAnEmptyConstructionRoomWithTheSlot) {
    for (size_t size : {size_t(0), size_t(3), size_t(24)}) {
        SCOPED_TRACE(size);
        g_Themes.clear();
        std::vector<uint8_t> bytes(size, 0);
        EXPECT_EQ(Import(bytes, ZBWiiImportLevelBINOptions::FLAG_HELP_MODE, 3), world->level);
        VURorAvuveDezi* info = Info();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(world->level->GetEntity(0), info);
        EXPECT_EQ(info->GetTheme(), 7u);  // the help-mode flag is not looked at
        EXPECT_EQ(info->GetLevelSetting(), 5u);
        EXPECT_EQ(info->GetLevelSlot(), 3);
        EXPECT_EQ(info->GetGravity(), 0u);
        EXPECT_TRUE(Parts().empty());
        EXPECT_TRUE(world->level->IsEditor());
        ASSERT_EQ(g_Themes.size(), 1u);
        EXPECT_EQ(g_Themes[0].second, 7u);
        world->Clear();
    }
    EXPECT_EQ(Errors(), 0);
}

TEST_F(ImportLevelTest, SettingsSlotAndTheHelpModeFlag) {
    LevelBytes b;
    b.little = false;
    b.Header(2, 2 | (1u << 4) | (71u << 6) | (4u << 14) | (5u << 22) | (0x30u << 26), 0);
    struct Case {
        uint32_t flags;
        int slot;
        uint32_t theme;
    };
    for (const Case& c : {Case{0, -1, 2}, Case{ZBWiiImportLevelBINOptions::FLAG_HELP_MODE, 4, 8}}) {
        SCOPED_TRACE(c.flags);
        g_Themes.clear();
        Import(b.bytes, c.flags, c.slot);
        VURorAvuveDezi* info = Info();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetTheme(), c.theme);
        EXPECT_EQ(info->GetGravity(), 1u);
        EXPECT_EQ(info->GetWindRotationStep(), 71);
        EXPECT_EQ(info->GetWindForceLevel(), 4);
        EXPECT_EQ(info->GetLevelSetting(), 5u);
        EXPECT_EQ(info->GetLevelFlags(), 0x30u);
        EXPECT_EQ(info->GetLevelSlot(), c.slot);
        ASSERT_EQ(g_Themes.size(), 1u);
        EXPECT_EQ(g_Themes[0].second, c.theme);
    }
}

TEST_F(ImportLevelTest, AThemeNumberOfNoThemeTakesTheConstructionRoom) {
    // The settings word holds themes up to 15, the game has 0 to 8: a level
    // waiting for a theme that never loads would never start.
    for (uint32_t theme : {9u, 12u, 15u}) {
        SCOPED_TRACE(theme);
        LevelBytes b;
        b.little = false;
        b.Header(2, theme | (1u << 4), 0);
        g_Themes.clear();
        Import(b.bytes);
        VURorAvuveDezi* info = Info();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetTheme(), 7u);
        EXPECT_EQ(info->GetGravity(), 1u);
        ASSERT_EQ(g_Themes.size(), 1u);
        EXPECT_EQ(g_Themes[0].second, 7u);
        EXPECT_TRUE(Logged(L"is no theme's"));
    }
}

TEST_F(ImportLevelTest, AnotherVersionLeavesTheGivenLevelAsItWas) {
    ZBWiiTestPart* kept = world->Spawn("Kept", FVector2(0, 0));
    LevelBytes b;
    b.little = false;
    b.Header(3, 0, 0);
    EXPECT_EQ(Import(b.bytes), world->level);
    EXPECT_EQ(world->level->GetEntityCount(), 1);
    EXPECT_EQ(world->level->GetEntity(0), kept);
    EXPECT_TRUE(Logged(L"version 3 is no level's"));
    EXPECT_TRUE(g_Themes.empty());
}

TEST_F(ImportLevelTest, RecordsConnectionWordsAndTheirVersions) {
    // Part 0's rope end joins part 1's attachment; part 1's pipe end joins part 0's.
    struct Case {
        const char* what;
        uint32_t version;
        bool little;
        uint32_t words[4];  // part 0 slots 0 and 2, part 1 slots 0 and 2
    };
    const Case cases[] = {
        {"version 2, a file", 2, true, {0x0101, 0xFFFF, 0xFFFF, 0x0200}},
        {"version 2, an image", 2, false, {0x0101, 0xFFFF, 0x00FF, 0x0200}},
        {"version 1", 1, false, {0x4001, 0x3FFF, 0xFFFF, 0x8000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiLevelTestPart::Connects().clear();
        LevelBytes b;
        b.little = c.little;
        b.Header(c.version, 0, 2);
        b.U8(2), b.U8(4);  // id 4 reads as an arm too
        b.TestRecord(4, 10, 0x1, 0x1234, 0x56, c.words[0], c.words[1]);
        b.TestRecord(9, 2, 0x0, 0xABCD, 0x01, c.words[2], c.words[3]);
        if (c.little) {
            FILE* f = fopen((world->harness->roots.Disc() / "level.zbl").c_str(), "wb");
            fwrite(b.bytes.data(), 1, b.bytes.size(), f);
            fclose(f);
            EXPECT_EQ(FImport::StaticImportObject(L"game:/level.zbl", FLevel::StaticGetClass(), nullptr, FName::NONE,
                                                  FName::NONE, world->level, nullptr),
                      world->level);
        } else {
            Import(b.bytes);
        }
        std::vector<ZBWiiPart*> parts = Parts();
        ASSERT_EQ(parts.size(), 2u);
        ZBWiiLevelTestPart* first = static_cast<ZBWiiLevelTestPart*>(parts[0]);
        ZBWiiLevelTestPart* second = static_cast<ZBWiiLevelTestPart*>(parts[1]);
        EXPECT_EQ(first->GetGridX(), 4u);
        EXPECT_EQ(first->GetGridY(), 10u);
        EXPECT_EQ(first->GetPartFlags() & 0xFFFF, 0x5u);  // the stored bit and 0x4
        EXPECT_EQ(first->value, 0x1234);
        EXPECT_EQ(first->extra, 0x56);
        EXPECT_EQ(second->value, 0xABCD);
        EXPECT_EQ(first->GetConnectSlotPart(0), second);
        EXPECT_EQ(first->GetConnectSlotPartSlot(0), 1);
        EXPECT_EQ(second->GetConnectSlotPart(1), first);
        EXPECT_EQ(second->GetConnectSlotPart(2), first);
        EXPECT_EQ(first->GetConnectSlotPart(2), second);
        EXPECT_EQ(second->GetConnectSlotPart(0), nullptr);
        // Each word joins both sides: two words, four calls.
        EXPECT_EQ(ZBWiiLevelTestPart::Connects().size(), 4u);
        world->Clear();
    }
    EXPECT_EQ(Errors(), 0);
}

TEST_F(ImportLevelTest, AFaultyRecordKeepsTheReadPartsAndDropsTheRest) {
    struct Case {
        const char* what;
        int extraTail;              // bytes the reader takes beyond the writer's
        std::vector<uint8_t> ids;
        size_t longRecord;          // the record that holds one byte more (-1 none)
        size_t parts;               // parts in the level afterwards
        const wchar_t* logged;
    };
    const Case cases[] = {
        {"a tail one byte too long in record 2", 0, {2, 2, 2, 2}, 2, 3, L"record 2 does not end at its marker"},
        {"an unknown id", 0, {2, 200, 2, 2}, size_t(-1), 2, L"type id 200 of record 1 names no part class"},
        {"a reader that takes more than the data hold", 400, {2, 2}, size_t(-1), 0,
         L"record 0 ends inside the part's data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiLevelTestPart::ExtraTail() = c.extraTail;
        LevelBytes b;
        b.little = false;
        b.Header(2, 0, uint32_t(c.ids.size()));
        for (uint8_t id : c.ids) b.U8(id);
        for (size_t k = 0; k < c.ids.size(); k++) {
            // Record 0's rope end joins the last record; every other word is "none".
            const uint32_t word0 = k == 0 ? uint32_t(0x0100 | (c.ids.size() - 1)) : 0xFFFF;
            b.Raw("<p>");
            b.U8(uint32_t(k)), b.U8(1), b.U16(0), b.U16(uint32_t(k)), b.U8(7);
            if (k == c.longRecord) b.U8(0xEE);
            b.U16(word0), b.U16(0xFFFF);
            if (c.ids[k] == 200) b.Raw("xyz");  // the unknown class's record is longer
            b.Raw("</p>");
        }
        Import(b.bytes);
        std::vector<ZBWiiPart*> parts = Parts();
        EXPECT_EQ(parts.size(), c.parts);
        EXPECT_TRUE(Logged(c.logged));
        // A kept part holds no connection to a dropped one.
        for (ZBWiiPart* part : parts) {
            for (int s = 0; s < part->GetConnectSlotCount(); s++) {
                ZBWiiPart* partner = part->GetConnectSlotPart(s);
                if (partner) {
                    EXPECT_NE(std::find(parts.begin(), parts.end(), partner), parts.end());
                }
            }
        }
        ZBWiiLevelTestPart::ExtraTail() = 0;
        world->Clear();
    }
}

TEST_F(ImportLevelTest, AWordTheConnectionCheckRefusesJoinsNothing) {
    LevelBytes b;
    b.little = false;
    b.Header(2, 0, 2);
    b.U8(2), b.U8(2);
    // Part 0's rope end names slot 2 of part 1, a pipe end; part 1's names itself.
    b.TestRecord(0, 0, 0, 0, 0, 0x0201, 0xFFFF);
    b.TestRecord(1, 0, 0, 0, 0, 0x0101, 0xFFFF);
    Import(b.bytes);
    std::vector<ZBWiiPart*> parts = Parts();
    ASSERT_EQ(parts.size(), 2u);
    for (ZBWiiPart* part : parts) {
        for (int s = 0; s < part->GetConnectSlotCount(); s++) EXPECT_EQ(part->GetConnectSlotPart(s), nullptr);
    }
    EXPECT_TRUE(ZBWiiLevelTestPart::Connects().empty());
    EXPECT_GE(Errors(), 2);
}

TEST_F(ImportLevelTest, ALogicWireJoiningTwoPartsIsJoinedAgain) {
    // Part A's logic output (slot 1) feeds the wire's output end (slot 0);
    // the wire's input end (slot 1) feeds part B's logic input (slot 0).
    auto spawn = [&](FClass* partClass) {
        return static_cast<ZBWiiPart*>(world->level->SpawnEntity(partClass, FName::NONE, nullptr, FVector3(0, 0, 0),
                                                                 FQuaternion(0, 0, 0, 1), -1));
    };
    ZBWiiPart* a = spawn(ZBWiiLevelTestLogicPart::StaticGetClass());
    ZBWiiPart* wire = spawn(FClass::StaticFindClass("ZBWiiLogicWire"));
    ZBWiiPart* b = spawn(ZBWiiLevelTestLogicPart::StaticGetClass());
    ASSERT_NE(wire, nullptr);
    ASSERT_EQ(a->Connect(1, 0, wire, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wire->Connect(0, 1, a, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wire->Connect(1, 0, b, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(b->Connect(0, 1, wire, ZBWiiPart::SLOT_CONNECTED), 1);
    FMemArchive archive;
    ZBWiiExportLevelBIN* exporter = static_cast<ZBWiiExportLevelBIN*>(FObject::StaticConstructObject(
        ZBWiiExportLevelBIN::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    ZBWiiExportLevelBINOptions* options = static_cast<ZBWiiExportLevelBINOptions*>(FObject::StaticConstructObject(
        ZBWiiExportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    options->targetArchive = &archive;
    ASSERT_EQ(exporter->ExportObject(world->level, L"level.zbl", options), 1);
    exporter->Release();
    options->Release();
    world->Clear();

    Import(levelbytes::Contents(archive));
    std::vector<ZBWiiPart*> parts = Parts();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]->GetConnectSlotPart(1), parts[1]);
    EXPECT_EQ(parts[1]->GetConnectSlotPart(0), parts[0]);
    EXPECT_EQ(parts[1]->GetConnectSlotPart(1), parts[2]);
    EXPECT_EQ(parts[2]->GetConnectSlotPart(0), parts[1]);
    EXPECT_EQ(world->harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L"ZBWiiImportLevelBIN"), 0);
    EXPECT_EQ(world->harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L"refused"), 0);
}

TEST_F(ImportLevelTest, DamagedHeadersGiveTheLevelInfoAndNoParts) {
    struct Case {
        const char* what;
        uint32_t parts;
        uint32_t packed;
        uint32_t textSize;
        size_t padding;  // bytes after the header
        const wchar_t* logged;
    };
    const Case cases[] = {
        {"a data offset past the end", 0, 40, 0, 4, L"the data offset 64 lies outside"},
        {"more parts than bytes", 2000, 0, 0, 30, L"2000 parts do not fit in the 30 bytes"},
        {"an unpacked size above 1 MiB", 0, 4, 0x100001, 4, L"the name and description claim"},
        {"an unpacked size no block of its size gives", 0, 4, 5000, 4, L"the name and description claim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelBytes b;
        b.little = false;
        b.Header(2, 3, c.parts, c.packed, c.textSize);
        b.bytes.resize(b.bytes.size() + c.padding, 0x11);
        g_Themes.clear();
        Import(b.bytes);
        ASSERT_NE(Info(), nullptr);
        EXPECT_EQ(Info()->GetTheme(), 3u);
        EXPECT_TRUE(Parts().empty());
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_EQ(g_Themes.size(), 1u);
        world->Clear();
    }
}

// A disc level of two loading parts (the arm's id bound to the double),
// the first joined to the second, handed to the loader as a background job
// that reads it into the world's level, as the game loads levels.
void StartThreadedLoad(LevelWorld* world, FObject** target) {
    ZBWiiLoadingTestPart::StaticGetClass();
    ZBWiiLoadingTestPart::made = 0;
    ZBWiiLevelBIN::StaticBindClass("ZBWiiArm", ZBWiiLoadingTestPart::StaticGetClass());
    LevelBytes b;
    b.Header(2, 0, 2);
    b.U8(2), b.U8(2);
    b.TestRecord(4, 10, 0, 0x1234, 0, 0x0101, 0xFFFF);
    b.TestRecord(9, 2, 0, 0xABCD, 0, 0xFFFF, 0xFFFF);
    FILE* f = fopen((world->harness->roots.Disc() / "loading.zbl").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(b.bytes.data(), 1, b.bytes.size(), f);
    fclose(f);

    FObjectLoader* loader = FtGetObjectLoader();
    ASSERT_NE(loader, nullptr);
    loader->SetSynchronous(0);
    FObjectLoader::Job* job = loader->CreateJob(FObjectLoader::JOB_BACKGROUND);
    *target = world->level;
    job->SetOuter(world->level);
    job->LoadObject(target, FLevel::StaticGetClass(), L"game:/loading.zbl", nullptr, FName::NONE, FName::NONE,
                    nullptr);
    loader->ProcessJob(job);
    job->Release();
}

TEST_F(ImportLevelTest, ALevelWhosePartsLoadInTheBackgroundIsReadOnALoaderThread) {
    // The level is read by a loader thread, as the game loads it; its parts
    // ask for their resources from there and the reader waits for them.
    FObject* target = nullptr;
    StartThreadedLoad(world, &target);
    ASSERT_FALSE(HasFatalFailure());
    FObjectLoader* loader = FtGetObjectLoader();
    // The main thread's frames, each a 60th of a second on the clock the
    // loader threads read: the loader's tick, until the level is in.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto frame = [&] {
        world->harness->clock.Advance(1000000 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    while ((world->level->GetFlags() & FObject::FLAG_JOB_PENDING) && std::chrono::steady_clock::now() < end) {
        loader->Tick(1.0f / 60);
        frame();
    }
    while (loader->IsBusy() && std::chrono::steady_clock::now() < end) frame();
    loader->SetSynchronous(1);
    EXPECT_FALSE(world->level->GetFlags() & FObject::FLAG_JOB_PENDING);
    EXPECT_EQ(target, world->level);

    std::vector<ZBWiiPart*> parts = Parts();
    ASSERT_EQ(parts.size(), 2u);
    for (ZBWiiPart* part : parts) {
        ASSERT_TRUE(part->IsInstanceOf(ZBWiiLoadingTestPart::StaticGetClass()));
        ZBWiiLoadingTestPart* loading = static_cast<ZBWiiLoadingTestPart*>(part);
        EXPECT_EQ(loading->completions, 1);
        EXPECT_EQ(loading->completionThread, std::this_thread::get_id());
        EXPECT_FALSE(part->GetFlags() & FObject::FLAG_JOB_PENDING);
    }
    EXPECT_EQ(static_cast<ZBWiiLevelTestPart*>(parts[0])->value, 0x1234);
    EXPECT_EQ(static_cast<ZBWiiLevelTestPart*>(parts[1])->value, 0xABCD);
    EXPECT_EQ(parts[0]->GetConnectSlotPart(0), parts[1]);
    EXPECT_EQ(world->harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L"ZBWiiImportLevelBIN"), 0);
    ASSERT_EQ(g_Themes.size(), 1u);
    EXPECT_EQ(g_Themes[0].first, world->level);
    world->Clear();
    ZBWiiLevelBIN::StaticBindClass("ZBWiiArm", ZBWiiLevelTestPart::StaticGetClass());
    ZBWiiLoadingTestPart::StaticUnregisterClass();
}

TEST_F(ImportLevelTest, AReaderOnALoaderThreadGivesUpAtOnceWhenTheLoadsAreDropped) {
    // A reset or power-off during a level load: the main thread removes the
    // loader's jobs and waits for its threads without ticking the loader,
    // so the parts' completions the reader waits for never come.
    FObject* target = nullptr;
    StartThreadedLoad(world, &target);
    ASSERT_FALSE(HasFatalFailure());
    FObjectLoader* loader = FtGetObjectLoader();
    // Frames on the clock the loader threads read, without the loader's
    // tick, until the reader has made both parts.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ZBWiiLoadingTestPart::made < 2 && std::chrono::steady_clock::now() < end) {
        world->harness->clock.Advance(1000000 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(ZBWiiLoadingTestPart::made, 2);
    EXPECT_TRUE(loader->IsBusy());

    loader->RemoveAllJobs();
    const auto stopped = std::chrono::steady_clock::now();
    while (loader->IsBusy() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The reader's own limit for parts that make no progress is 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10));
    EXPECT_FALSE(loader->IsBusy());
    EXPECT_TRUE(Parts().empty());
    EXPECT_EQ(world->harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L"the loads were stopped while 2 parts"), 1);

    // A later tick completes what the loader still held; the level is the one given.
    loader->Tick(1.0f / 60);
    loader->SetSynchronous(1);
    EXPECT_FALSE(world->level->GetFlags() & FObject::FLAG_JOB_PENDING);
    EXPECT_EQ(target, world->level);
    EXPECT_TRUE(Parts().empty());
    world->Clear();
    ZBWiiLevelBIN::StaticBindClass("ZBWiiArm", ZBWiiLevelTestPart::StaticGetClass());
    ZBWiiLoadingTestPart::StaticUnregisterClass();
}

// Levels beyond what a level may hold: too many parts (refused before a part
// is made), parts over the budget of a level from the disc or from a slot,
// more gravity machines than one; and the levels just inside each limit,
// one of them followed by 4 MB of marker pairs, which the marker scan goes
// through in one pass (collecting its entries a few at a time, it copied
// them for minutes).
TEST_F(ImportLevelTest, ALevelBeyondTheLimitsIsRefusedWholeAndOneJustInsideIsRead) {
    ZBWiiLevelBIN::StaticBindClass("ZBWiiCrate", ZBWiiCostlyTestPart::StaticGetClass());
    const int crate = ZBWiiLevelBIN::GetIdOfName("ZBWiiCrate");
    const int arm = ZBWiiLevelBIN::GetIdOfName("ZBWiiArm");
    const int machine = ZBWiiLevelBIN::GetIdOfName("ZBWiiGravityMachine");
    const uint32_t most = ZBWiiImportLevelBIN::MAX_PARTS;
    struct Case {
        const char* what;
        int id;
        uint32_t count;
        int32_t cost;     // of each costly part
        int slot;
        size_t trailing;  // bytes of "</p><p>" after the records
        size_t parts;     // parts read
        std::wstring logged;  // the refusal, empty when none
    };
    const Case cases[] = {
        {"one part more than a level holds", arm, most + 1, 0, -1, 0, 0,
         std::to_wstring(most + 1) + L" parts are more than the " + std::to_wstring(most) + L" a level may hold"},
        {"as many parts as the header can count", arm, 0xFFFF, 0, -1, 0, 0, L"65535 parts are more than the " + std::to_wstring(most) + L" a level may hold"},
        {"a disc level over its budget", crate, 301, 10, -1, 0, 0,
         L"the parts cost 3010, more than the level's budget of 3000"},
        {"a slot's level over its budget", crate, 101, 10, 3, 0, 0,
         L"the parts cost 1010, more than the level's budget of 1000"},
        {"two gravity machines", machine, 2, 0, -1, 0, 0, L"2 gravity machines are more than the 1 a level may hold"},
        {"as many parts as a level holds, 4 MB of markers after them", arm, most, 0, -1, 4 << 20, most, L""},
        {"a disc level at its budget", crate, 300, 10, -1, 0, 300, L""},
        {"a slot's level at its budget", crate, 100, 10, 3, 0, 100, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiCostlyTestPart::Cost() = c.cost;
        LevelBytes b;
        b.little = false;
        b.Header(2, 3, c.count);
        for (uint32_t k = 0; k < c.count; k++) b.U8(uint32_t(c.id));
        for (uint32_t k = 0; k < c.count; k++) b.TestRecord(k % 60, k / 60 % 40, 0, k, 1, 0xFFFF, 0xFFFF);
        for (size_t n = 0; n + 7 <= c.trailing; n += 7) b.Raw("</p><p>");
        const int errors = Errors();
        Import(b.bytes, 0, c.slot);
        ASSERT_NE(Info(), nullptr);
        EXPECT_EQ(Info()->GetTheme(), 3u);
        EXPECT_EQ(Parts().size(), c.parts);
        if (c.logged.empty()) {
            EXPECT_EQ(Errors(), errors);
        } else {
            EXPECT_EQ(world->harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, (c.logged + L"; no part is read").c_str()),
                      1);
        }
        world->Clear();
    }
    ZBWiiLevelBIN::StaticBindClass("ZBWiiCrate", nullptr);
    ZBWiiCostlyTestPart::StaticUnregisterClass();
}

}  // namespace zbwiiimportlevelbintest
