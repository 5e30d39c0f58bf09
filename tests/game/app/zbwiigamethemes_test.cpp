// The game's themes and music on the recording sound device: tracks from
// their storages into the two music slots, silence for track 0 and unknown
// tracks, a newer track superseding one still loading, the balance
// slider's volumes in the game, the UI and the active profile, the
// interface sounds at the effects volume and the menu mode's music; themes
// (doubles registered under the theme classes' names) swapped into the
// current level with their music, a pending theme load refusing others,
// the level importer's theme requests.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <algorithm>
#include <string>
#include <vector>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/import.h"
#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/sound/sample.h"
#include "engine/system/objectloader.h"
#include "engine/ui/uielement.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/data/zbwiiprofile.h"
#include "game/themes/zbwiitheme.h"
#include "support/game/gameharness.h"
#include "support/storagebuilder.h"

namespace zbwiigamethemestest {

class GameMusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = new GameHarness();
        loader = harness->InstallRecordingLoader();
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
        // The storages come after Init, which lets go of those it did not load itself.
        AddStorage(L"UI/uisounds.ovs", "UISounds", {"MainMusicSample", "BackSample", "MessagePopUpSample"});
        AddStorage(L"Themes/caribbean.ovs", "Caribbean", {"CaribbeanTheme"});
        AddStorage(L"Themes/space.ovs", "Space", {"SpaceTheme"});
        sound = dynamic_cast<FTestSoundDevice*>(game->GetMainViewport()->GetSoundDevice());
        ASSERT_NE(sound, nullptr);
        FUIElement::ms_fSoundVolume = 1.0f;
    }
    void TearDown() override {
        if (game) {
            game->InstallCurrentMode(nullptr);
            game->Exit();
        }
        delete harness;
        ZBWiiGame::StaticClearRequests();
        FUIElement::ms_fSoundVolume = 1.0f;
    }
    void AddStorage(const wchar_t* path, const char* name, std::initializer_list<const char*> samples) {
        {
            // The builder's own storage goes before the loaded one takes its name.
            StorageBuilder builder(name);
            for (const char* sample : samples) builder.Add<FSample>(sample);
            harness->files->Add(path, builder.Build());
        }
        ASSERT_NE(FStorage::StaticLoadStorage(path, 1, 0), nullptr);
    }
    // The name of the sample on the music channel, "" when none plays.
    std::string Playing() const {
        const int channel = game->GetMusicChannel();
        if (channel < 0) return "";
        const FTestSoundDevice::Channel& c = sound->m_Channels[size_t(channel)];
        if (!c.playing || !c.sample) return "";
        return static_cast<const char*>(c.sample->GetName());
    }
    int PlayingChannels() const {
        int count = 0;
        for (const FTestSoundDevice::Channel& c : sound->m_Channels) count += c.playing ? 1 : 0;
        return count;
    }
    int LoadedSlots() const { return (game->GetMusicSlotSample(0) ? 1 : 0) + (game->GetMusicSlotSample(1) ? 1 : 0); }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    FTestSoundDevice* sound = nullptr;
    FRecordingObjectLoader* loader = nullptr;
};

TEST_F(GameMusicTest, EachTrackReplacesThePieceBeforeAndSilentTracksStopIt) {
    struct Step {
        unsigned int track;
        const char* playing;  // "" for silence
    };
    // Track 3's storage is not in the content: it plays nothing, as track 0
    // and numbers above 9 do.
    const Step steps[] = {{1, "MainMusicSample"}, {2, "CaribbeanTheme"}, {8, "SpaceTheme"}, {0, ""},
                          {1, "MainMusicSample"}, {12, ""},              {2, "CaribbeanTheme"}, {3, ""},
                          {8, "SpaceTheme"},      {8, "SpaceTheme"}};
    for (const Step& step : steps) {
        game->StartMusic(step.track);
        EXPECT_EQ(game->GetMusicTrack(), step.track);
        EXPECT_EQ(game->GetRequestedMusicTrack(), step.track);
        EXPECT_EQ(Playing(), step.playing) << step.track;
        // One piece at most: the old one stopped and its slot emptied.
        const bool silent = std::string(step.playing).empty();
        EXPECT_EQ(PlayingChannels(), silent ? 0 : 1) << step.track;
        EXPECT_EQ(LoadedSlots(), silent ? 0 : 1) << step.track;
        if (!silent && game->GetMusicChannel() >= 0) {
            const FTestSoundDevice::Channel& c = sound->m_Channels[size_t(game->GetMusicChannel())];
            EXPECT_EQ(c.flags, 0x80000001u);
            EXPECT_FLOAT_EQ(c.volume, 0.6f);
        } else {
            EXPECT_EQ(game->GetMusicChannel(), -1);
        }
    }
    game->StopMusic();
    EXPECT_EQ(game->GetMusicChannel(), -1);
    EXPECT_EQ(PlayingChannels(), 0);
    game->StopMusic();  // nothing plays: nothing to stop
}

TEST_F(GameMusicTest, ANewerTrackSupersedesOneStillLoadingAndNoSampleIsKept) {
    // Each load reads a sample of its own: the live ones are those the game holds.
    auto live = [](const char* name) {
        int count = 0;
        for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
            FObject* object = FObject::StaticGetObject(i);
            if (object && object->IsKindOf(FSample::StaticGetClass()) && object->GetName() == FName(name)) count++;
        }
        return count;
    };
    struct Case {
        std::vector<unsigned int> tracks;  // asked for while the loads wait
        const char* playing;               // once every load is in
    };
    const Case cases[] = {{{2, 8}, "SpaceTheme"},
                          {{8, 2, 0}, ""},
                          {{2, 2}, "CaribbeanTheme"},
                          {{0, 8, 1}, "MainMusicSample"},
                          {{12, 2}, "CaribbeanTheme"}};
    game->StartMusic(1);
    loader->defer = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playing);
        const std::string before = Playing();
        for (unsigned int track : c.tracks) game->StartMusic(track);
        // The old piece plays on while the loads are on their way.
        EXPECT_EQ(Playing(), before);
        EXPECT_EQ(game->GetRequestedMusicTrack(), c.tracks.back());
        ASSERT_EQ(loader->RunDeferred(), int(c.tracks.size()));
        EXPECT_EQ(Playing(), c.playing);
        const bool silent = std::string(c.playing).empty();
        EXPECT_EQ(PlayingChannels(), silent ? 0 : 1);
        EXPECT_EQ(LoadedSlots(), silent ? 0 : 1);
        // The superseded loads let their samples go: only the piece that plays is kept.
        for (const char* name : {"MainMusicSample", "CaribbeanTheme", "SpaceTheme"}) {
            EXPECT_EQ(live(name), Playing() == name ? 1 : 0) << name;
        }
    }
}

TEST_F(GameMusicTest, TheSliderSetsBothVolumesInTheGameTheUIAndTheActiveProfile) {
    struct Case {
        float value;
        float music;
        float effects;
    };
    const Case cases[] = {{0.5f, 1.0f, 1.0f},  {0.0f, 1.0f, 0.0f},  {1.0f, 0.0f, 1.0f},
                          {0.25f, 1.0f, 0.5f}, {0.75f, 0.5f, 1.0f}, {-3.0f, 1.0f, 0.0f},
                          {7.0f, 0.0f, 1.0f}};
    game->InitProfiles();
    ASSERT_EQ(game->GetProfileCount(), 5);
    game->SetActiveProfile(2);
    ZBWiiProfile* profile = game->GetActiveProfile();
    ASSERT_NE(profile, nullptr);
    game->StartMusic(1);
    const int channel = game->GetMusicChannel();
    ASSERT_GE(channel, 0);
    for (const Case& c : cases) {
        float value = c.value;
        game->EventSoundVolume(nullptr, &value);
        EXPECT_FLOAT_EQ(game->GetMusicVolume(), c.music) << c.value;
        EXPECT_FLOAT_EQ(game->GetEffectsVolume(), c.effects) << c.value;
        EXPECT_FLOAT_EQ(FUIElement::ms_fSoundVolume, c.effects) << c.value;
        EXPECT_FLOAT_EQ(sound->m_Channels[size_t(channel)].volume, 0.6f * c.music) << c.value;
        EXPECT_FLOAT_EQ(profile->GetMusicVolume(), c.music) << c.value;
        EXPECT_FLOAT_EQ(profile->GetEffectsVolume(), c.effects) << c.value;
        EXPECT_TRUE(profile->IsSavePending());
    }
    // A value that is not finite, or no value, changes nothing.
    float nan = std::numeric_limits<float>::quiet_NaN();
    game->EventSoundVolume(nullptr, &nan);
    game->EventSoundVolume(nullptr, nullptr);
    EXPECT_FLOAT_EQ(game->GetMusicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(game->GetEffectsVolume(), 1.0f);
    // Music loaded after the slider starts at its share of the music volume.
    float half = 0.75f;
    game->EventSoundVolume(nullptr, &half);
    game->StartMusic(2);
    ASSERT_GE(game->GetMusicChannel(), 0);
    EXPECT_FLOAT_EQ(sound->m_Channels[size_t(game->GetMusicChannel())].volume, 0.3f);
}

TEST_F(GameMusicTest, WithoutAnActiveProfileTheVolumesStillApplyToTheGame) {
    game->InitProfiles();
    game->SetActiveProfile(-1);
    float value = 0.25f;
    game->EventSoundVolume(nullptr, &value);
    EXPECT_FLOAT_EQ(game->GetMusicVolume(), 1.0f);
    EXPECT_FLOAT_EQ(game->GetEffectsVolume(), 0.5f);
    for (int i = 0; i < game->GetProfileCount(); i++) {
        EXPECT_FALSE(game->GetProfile(i)->IsSavePending()) << i;
    }
}

TEST_F(GameMusicTest, InterfaceSoundsPlayAtTheEffectsVolume) {
    // Before the interface samples are in, nothing plays.
    game->PlayBackSample(nullptr);
    game->PlayMBPopUpSample(nullptr);
    EXPECT_EQ(PlayingChannels(), 0);
    game->InitSounds();
    ASSERT_NE(game->GetInterfaceSample(0), nullptr);
    ASSERT_NE(game->GetInterfaceSample(1), nullptr);
    float value = 0.25f;
    game->EventSoundVolume(nullptr, &value);
    game->StartMusic(1);
    game->PlayBackSample(nullptr);
    game->PlayMBPopUpSample(nullptr);
    int back = 0, popUp = 0;
    for (const FTestSoundDevice::Channel& c : sound->m_Channels) {
        if (!c.playing) continue;
        const std::string name = static_cast<const char*>(c.sample->GetName());
        if (name == "MainMusicSample") {
            EXPECT_FLOAT_EQ(c.volume, 0.6f);
            continue;
        }
        EXPECT_EQ(c.flags, 0u);
        EXPECT_FLOAT_EQ(c.volume, 0.5f) << name;
        back += name == "BackSample";
        popUp += name == "MessagePopUpSample";
    }
    EXPECT_EQ(back, 1);
    EXPECT_EQ(popUp, 1);
}

TEST_F(GameMusicTest, TheMenuModeStartsMenuMusicExceptOnItsFirstEntryAndStopsItWhenLeft) {
    ZBWiiMenuMode* mode = static_cast<ZBWiiMenuMode*>(
        FObject::StaticConstructObject(ZBWiiMenuMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->Init(game, 0), 1);
    mode->SetLastActiveContext(1);
    mode->Activate();
    EXPECT_EQ(game->GetMusicChannel(), -1);
    EXPECT_EQ(PlayingChannels(), 0);
    mode->Deactivate();
    mode->SetLastActiveContext(20);
    mode->Activate();
    EXPECT_EQ(game->GetMusicTrack(), 1u);
    EXPECT_EQ(Playing(), "MainMusicSample");
    mode->Deactivate();
    EXPECT_EQ(game->GetMusicChannel(), -1);
    EXPECT_EQ(PlayingChannels(), 0);
    // Leaving the game stops the music too.
    mode->SetLastActiveContext(20);
    mode->Activate();
    EXPECT_GE(game->GetMusicChannel(), 0);
    mode->Exit();
    EXPECT_EQ(PlayingChannels(), 0);
    mode->Release();
}

// A theme double for the themes 0 to 6: the theme base without its bird,
// adding the loading of a prop of its own to the theme job it is
// constructed for, as the themes add their resources.
class TestTheme : public ZBWiiTheme {
public:
    TestTheme() : ZBWiiTheme(nullptr) {
        if (FObjectLoader::Job* job = ZBWiiGame::StaticGetThemeJob()) {
            hadJob = true;
            job->LoadResource("ThemeProps", "Prop", &prop);
        }
    }
    ~TestTheme() override { FtSafeRelease(prop); }
    bool hadJob = false;
    FObject* prop = nullptr;
};

class GameThemeTest : public GameMusicTest {
protected:
    void SetUp() override {
        GameMusicTest::SetUp();
        if (HasFatalFailure()) return;
        AddStorage(L"Themes/crystal.ovs", "Crystal", {"CrystalTheme"});
        AddStorage(L"Themes/props.ovs", "ThemeProps", {"Prop"});
        // The theme base, the construction room and the demonstration room
        // are the game's own; the other themes are doubles.
        themeBase = ZBWiiTheme::StaticGetClass();
        for (int theme = 0; theme < ZBWiiGame::THEME_COUNT; theme++) {
            const bool own = FClass::StaticFindClass(ZBWiiGame::StaticThemeClassName(theme)) != nullptr;
            FClass* made = RegisterScreenDoubleClass(ZBWiiGame::StaticThemeClassName(theme), int32_t(sizeof(TestTheme)),
                                                     &ConstructScreenDouble<TestTheme>, themeBase);
            if (!own) doubles.push_back(made);
        }
        level = MakeLevel();
        game->SetLevel(level);
    }
    void TearDown() override {
        FtSafeRelease(level);
        GameMusicTest::TearDown();
    }
    FLevel* MakeLevel() {
        FLevel* made = static_cast<FLevel*>(
            FObject::StaticConstructObject(FLevel::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
        made->SetStorage(FName("Level"));
        made->EnableEditor(1);
        return made;
    }
    // The class names of the level's live themes, in list order.
    static std::vector<std::string> Themes(FLevel* of) {
        std::vector<std::string> names;
        for (int i = 0; i < of->GetEntityCount(); i++) {
            FEntity* entity = of->GetEntity(i);
            if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
            if (!entity->IsKindOf(themeBase)) continue;
            names.push_back(static_cast<const char*>(entity->GetClass()->GetName()));
        }
        return names;
    }

    static inline FClass* themeBase = nullptr;
    // The theme classes the suite stands in for (the others are the game's).
    static inline std::vector<FClass*> doubles;
    FLevel* level = nullptr;
};

TEST_F(GameThemeTest, EachThemeTakesThePlaceOfTheLastAndBringsItsMusic) {
    struct Step {
        int theme;
        const char* playing;  // "" for silence; the demonstration room keeps what plays
    };
    // The content holds no piece for the construction room: it plays nothing.
    const Step steps[] = {{0, "CaribbeanTheme"}, {6, "SpaceTheme"}, {8, "SpaceTheme"}, {1, "CrystalTheme"},
                          {7, ""},               {8, ""},           {0, "CaribbeanTheme"}};
    const uint32_t tracks[] = {2, 3, 4, 5, 6, 7, 8, 9};
    bool first = true;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.theme);
        const uint32_t trackBefore = game->GetMusicTrack();
        g_bResetCaches = 0;
        loader->jobs.clear();
        game->LoadTheme(step.theme);
        // One job, the game's completion after the theme's own resources.
        ASSERT_GE(loader->jobs.size(), 1u);
        const FRecordingObjectLoader::Noted& job = loader->jobs[0];
        EXPECT_EQ(job.flags, uint32_t(FObjectLoader::JOB_BACKGROUND));
        // The rooms ask for their own resources and complete before the game.
        std::vector<std::string> parts = {"resource ThemeProps/Prop", "call"};
        if (step.theme == 7) {
            parts = {"resource Bird/BirdModel", "resource Bird/BirdAnimation",
                     "resource ConstructionRoom/ConstructionRoomModel",
                     "resource ConstructionRoom/ConstructionRoomSignModel", "call", "call"};
        } else if (step.theme == 8) {
            parts = {"resource UI/TestBoxModel", "call", "call"};
        } else if (step.theme == 6) {
            parts = {"resource Bird/BirdModel",
                     "resource Bird/BirdAnimation",
                     "resource Space/SpaceStaticModel",
                     "resource Space/SpaceSignModel",
                     "resource Space/SpaceStationModel",
                     "resource Space/SpaceAlienModel",
                     "resource Space/SpaceShipModel",
                     "resource Space/SpaceAlienAnimation",
                     "resource Space/SpaceAlienGoldWinnerAnimation",
                     "resource Space/SpaceShipAnimation",
                     "resource Space/SpacePSys",
                     "resource Space/SpaceShipEnginePSys",
                     "resource Space/SpaceGoldPSys",
                     "call",
                     "call"};
        }
        // A theme of its own class asks for the bird first and completes
        // before the game (the space theme's requests are listed whole); the
        // doubles of the others ask for their prop.
        const bool own = !job.parts.empty() && job.parts.front() == "resource Bird/BirdModel";
        if (own && step.theme < 6) {
            ASSERT_GE(job.parts.size(), 4u);
            EXPECT_EQ(job.parts[1], "resource Bird/BirdAnimation");
            EXPECT_EQ(job.parts[job.parts.size() - 2], "call");
            EXPECT_EQ(job.parts.back(), "call");
        } else {
            EXPECT_EQ(job.parts, parts);
        }
        ASSERT_EQ(job.calls.size(), step.theme >= 6 || own ? 2u : 1u);
        EXPECT_TRUE(job.calls.back() == static_cast<FObject::HANDLER>(&ZBWiiGame::EventLoadThemeDone));

        EXPECT_EQ(Themes(level), std::vector<std::string>{ZBWiiGame::StaticThemeClassName(step.theme)});
        EXPECT_EQ(g_bResetCaches.load(), first ? 0u : 1u);
        EXPECT_EQ(game->GetThemeLoaded(), 1);
        EXPECT_EQ(game->GetPendingTheme(), nullptr);
        EXPECT_EQ(game->GetMusicTrack(), step.theme == 8 ? trackBefore : tracks[step.theme]);
        EXPECT_EQ(Playing(), step.playing);
        EXPECT_EQ(PlayingChannels(), std::string(step.playing).empty() ? 0 : 1);
        first = false;
    }
    // The theme in the level was made for its job and loaded its prop before it went in.
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || !entity->IsKindOf(themeBase) || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        ASSERT_STREQ(static_cast<const char*>(entity->GetClass()->GetName()), "ZBWiiCaribbean");
        if (std::find(doubles.begin(), doubles.end(), entity->GetClass()) == doubles.end()) continue;
        const TestTheme* theme = static_cast<const TestTheme*>(entity);
        EXPECT_TRUE(theme->hadJob);
        EXPECT_NE(theme->prop, nullptr);
        EXPECT_EQ(entity->GetStorage(), FName("Level"));
    }
    EXPECT_EQ(ZBWiiGame::StaticGetThemeJob(), nullptr);
}

TEST_F(GameThemeTest, APendingThemeLoadRefusesOthersUntilItCompletes) {
    game->LoadTheme(0);
    loader->defer = true;
    loader->jobs.clear();
    game->LoadTheme(1);
    FObject* pending = game->GetPendingTheme();
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(game->GetThemeLoaded(), 0);
    EXPECT_EQ(loader->jobs.size(), 1u);
    // Asked again while it loads, from the game or the importer: nothing changes.
    game->LoadTheme(6);
    ZBWiiGame::StaticRequestTheme(level, 2);
    EXPECT_EQ(loader->jobs.size(), 1u);
    EXPECT_EQ(game->GetPendingTheme(), pending);
    EXPECT_EQ(Themes(level), std::vector<std::string>{"ZBWiiCaribbean"});
    EXPECT_EQ(Playing(), "CaribbeanTheme");

    loader->RunDeferred();  // the theme, then its music
    loader->RunDeferred();
    EXPECT_EQ(Themes(level), std::vector<std::string>{"ZBWiiCrystal"});
    EXPECT_EQ(game->GetThemeLoaded(), 1);
    EXPECT_EQ(Playing(), "CrystalTheme");
    // Once it is in, the next load goes ahead.
    game->LoadTheme(6);
    loader->RunDeferred();
    loader->RunDeferred();
    EXPECT_EQ(Themes(level), std::vector<std::string>{"ZBWiiSpace"});
}

TEST_F(GameThemeTest, ANumberOutsideTheTableMakesNoJobAndNoTheme) {
    game->LoadTheme(5);
    const int errorsBefore = harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L"");
    for (int theme : {-1, 9, 1000, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(theme);
        loader->jobs.clear();
        game->LoadTheme(theme);
        EXPECT_TRUE(loader->jobs.empty());
        EXPECT_EQ(game->GetPendingTheme(), nullptr);
        EXPECT_EQ(game->GetThemeLoaded(), 1);
        EXPECT_EQ(Themes(level), std::vector<std::string>{"ZBWiiIce"});
    }
    EXPECT_EQ(harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L"no theme"), 4);
    EXPECT_EQ(harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L""), errorsBefore + 4);
    // A number the importer could not have read is refused the same way.
    ZBWiiGame::StaticRequestTheme(level, 9);
    EXPECT_EQ(Themes(level), std::vector<std::string>{"ZBWiiIce"});
}

TEST_F(GameThemeTest, TheImporterAsksTheGameOwningTheLevelForItsTheme) {
    // Empty level data reads as an empty construction room.
    std::filesystem::create_directories(harness->roots.Disc() / "Levels");
    std::ofstream(harness->roots.Disc() / "Levels" / "empty.zbl", std::ios::binary) << std::string(24, '\0');
    FObject* imported = FImport::StaticImportObject(L"Levels/empty.zbl", FLevel::StaticGetClass(), nullptr,
                                                    FName::NONE, FName::NONE, level, nullptr);
    // The given level comes back, with no reference added.
    ASSERT_EQ(imported, level);
    EXPECT_EQ(Themes(level), std::vector<std::string>{"ZBWiiConstructionRoom"});
    EXPECT_EQ(game->GetMusicTrack(), 9u);

    // A level no game owns asks nobody: the game's level and music stay.
    FLevel* other = MakeLevel();
    loader->jobs.clear();
    imported = FImport::StaticImportObject(L"Levels/empty.zbl", FLevel::StaticGetClass(), nullptr, FName::NONE,
                                           FName::NONE, other, nullptr);
    ASSERT_EQ(imported, other);
    for (const FRecordingObjectLoader::Noted& job : loader->jobs) {
        for (FObject::HANDLER call : job.calls) {
            EXPECT_FALSE(call == static_cast<FObject::HANDLER>(&ZBWiiGame::EventLoadThemeDone));
        }
    }
    EXPECT_TRUE(Themes(other).empty());
    EXPECT_EQ(Themes(level), std::vector<std::string>{"ZBWiiConstructionRoom"});
    other->Release();
}

TEST_F(GameMusicTest, AThemeWhoseClassIsNotRegisteredMakesNothingButTheLoadCompletes) {
    game->StartMusic(1);
    FLevel* level = static_cast<FLevel*>(
        FObject::StaticConstructObject(FLevel::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
    level->EnableEditor(1);
    game->SetLevel(level);
    // A theme number whose class is not registered.
    int missing = -1;
    for (int theme = ZBWiiGame::THEME_COUNT - 1; theme >= 0; theme--) {
        if (!FClass::StaticFindClass(ZBWiiGame::StaticThemeClassName(theme))) missing = theme;
    }
    if (missing < 0) {
        level->Release();
        GTEST_SKIP() << "every theme's class is registered";
    }
    for (int round = 0; round < 2; round++) {
        loader->jobs.clear();
        game->LoadTheme(missing);
        ASSERT_EQ(loader->jobs.size(), 1u);
        EXPECT_EQ(loader->jobs[0].parts, std::vector<std::string>{"call"});
        EXPECT_EQ(game->GetThemeLoaded(), 1);
        EXPECT_EQ(game->GetPendingTheme(), nullptr);
        EXPECT_EQ(level->GetEntityCount(), 0);
        EXPECT_EQ(Playing(), "MainMusicSample");
    }
    // One development line for the theme, however often it is asked for.
    const std::string name = ZBWiiGame::StaticThemeClassName(missing);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_DEV, std::wstring(name.begin(), name.end()).c_str()), 1);
    level->Release();
}

}  // namespace zbwiigamethemestest
