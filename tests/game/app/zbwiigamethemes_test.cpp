// The game's music and sound volume on the recording sound device: tracks
// from their storages into the two music slots, silence for track 0 and
// unknown tracks, the balance slider's volumes in the game, the UI and the
// active profile, the interface sounds at the effects volume and the menu
// mode's music.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/sound/sample.h"
#include "engine/core/storage.h"
#include "engine/ui/uielement.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/data/zbwiiprofile.h"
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

}  // namespace zbwiigamethemestest
