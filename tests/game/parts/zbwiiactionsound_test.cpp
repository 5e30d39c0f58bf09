/*
 * Checks how a part's sample is played, kept going, forgotten and stopped, using a sound device
 * that journals its calls. Play sends the sample to the operating player's remote, then starts the
 * rumble, then plays it on the television at the part's position, and stores the television's
 * voice in the sample. Keep, Forget, Stop and a restart all work from that stored voice. Each test
 * notes the journal's length, acts, and compares the calls made since, so the order of the calls
 * is checked along with the resulting channel state.
 */
#include "game/parts/zbwiiactionsound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/name.h"
#include "engine/input/rumbleinputeffect.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "support/game/partdouble.h"
#include "support/modules/testdevices.h"

namespace {

using A = ZBWiiActionSound;

// Provides one part at (2, 3) in a running world and one sample with a volume of 0.8, the base of
// all volumes worked out below.
class ActionSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PartWorld();
        part = world->Spawn("Switch", FVector2(2.0f, 3.0f));
        ASSERT_NE(part, nullptr);
        sound = static_cast<FTestSoundDevice*>(part->GetSoundDevice());
        ASSERT_NE(sound, nullptr);
        click = new (nullptr, FName("ClickSample"), FName::NONE, 0) FSample();
        const uint8_t pcm[8] = {0, 1, 0, 2, 0, 3, 0, 4};
        click->Init(FSample::FORMAT_PCM, 1, 16, 32000, 8, 8, pcm);
        rumble = new (nullptr, FName("ClickRumble"), FName::NONE, 0) FRumbleInputEffect();
        sample.Sound = click;
        sample.Volume = 0.8f;
    }
    void TearDown() override {
        // The sample is a member and outlives this function, so it lets go of the sound before the
        // sound and the world are gone.
        sample.Sound = nullptr;
        click->Release();
        rumble->Release();
        world->level->Empty();
        delete world;
    }
    // Goes through profile 1, because the game takes its effects volume from the active profile.
    // The check at the end confirms that the value arrived.
    void SetEffectsVolume(float volume) {
        world->game->InitProfiles();
        world->game->GetProfile(1)->SetVolumes(1.0f, volume);
        world->game->SetActiveProfile(1);
        ASSERT_FLOAT_EQ(world->game->GetEffectsVolume(), volume);
    }
    // The sound device's calls (without its ticks) and the rumbles since the mark.
    std::vector<std::string> Calls(size_t from) {
        std::vector<std::string> calls;
        const std::vector<std::string>& all = TestJournal::Get().calls;
        for (size_t i = from; i < all.size(); i++) {
            const size_t at = all[i].find("FTestSoundDevice.");
            if (at != std::string::npos && all[i].find(".Tick") == std::string::npos) {
                // 17 is the length of "FTestSoundDevice." and 22, below, that of
                // "FRecordingInputDevice.", so the device names are cut off and just the calls
                // remain.
                calls.push_back(all[i].substr(at + 17));
            } else if (all[i].rfind("FRecordingInputDevice.StartEffect", 0) == 0) {
                calls.push_back(all[i].substr(22));
            }
        }
        return calls;
    }

    PartWorld* world = nullptr;
    ZBWiiTestPart* part = nullptr;
    FTestSoundDevice* sound = nullptr;
    FSample* click = nullptr;
    FRumbleInputEffect* rumble = nullptr;
    ZBWiiPart::Sample sample;
};

TEST_F(ActionSoundTest, TheOperatorsRemoteAndRumbleComeBeforeTheTelevisionPlacedAtThePart) {
    SetEffectsVolume(0.5f);
    // The remote gets 0.8 times its factor and ignores the effects volume; the television is also
    // scaled by the 0.5 set above. With factors 0.5 and 2 that is 0.8 * 0.5 = 0.4 and 0.8 * 2 *
    // 0.5 = 0.8. Without an operator there is neither remote nor rumble, even when a rumble was
    // given.
    const struct {
        const char* name;
        bool operated;
        bool withRumble;
        float remoteFactor, televisionFactor;
        std::vector<std::string> calls;
        float remoteVolume, televisionVolume;
    } cases[] = {
        {"operated with a rumble", true, true, 1.0f, 1.0f,
         {"PlaySound(ClickSample,20,-2,2)", "SetVolume(0,*)", "StartEffect 2 FRumbleInputEffect *",
          "PlaySound(ClickSample,20,-2,-1)", "SetVolume(1,*)", "SetSoundPosition(1,*)"},
         0.8f, 0.4f},
        {"operated without a rumble", true, false, 1.0f, 1.0f,
         {"PlaySound(ClickSample,20,-2,2)", "SetVolume(0,*)", "PlaySound(ClickSample,20,-2,-1)", "SetVolume(1,*)",
          "SetSoundPosition(1,*)"},
         0.8f, 0.4f},
        {"not operated", false, true, 1.0f, 1.0f,
         {"PlaySound(ClickSample,20,-2,-1)", "SetVolume(0,*)", "SetSoundPosition(0,*)"}, 0.0f, 0.4f},
        {"factors of its own", true, true, 0.5f, 2.0f,
         {"PlaySound(ClickSample,20,-2,2)", "SetVolume(0,*)", "StartEffect 2 FRumbleInputEffect *",
          "PlaySound(ClickSample,20,-2,-1)", "SetVolume(1,*)", "SetSoundPosition(1,*)"},
         0.4f, 0.8f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Frees the channels so that every row counts its voices from 0 again.
        for (FTestSoundDevice::Channel& channel : sound->m_Channels) channel.playing = false;
        sample.Voice = -1;
        if (c.operated) {
            part->InteractionStart(ZBWiiPart::Interactive{4, 2, 2, -1});
        }
        A::Options options;
        options.Rumble = c.withRumble ? rumble : nullptr;
        options.RemoteFactor = c.remoteFactor;
        options.TelevisionFactor = c.televisionFactor;
        const size_t mark = TestJournal::Get().calls.size();
        const int voice = A::Play(part, sample, options);
        const std::vector<std::string> calls = Calls(mark);
        ASSERT_EQ(calls.size(), c.calls.size());
        for (size_t i = 0; i < calls.size(); i++) {
            const std::string& want = c.calls[i];
            // Text after a star is not compared, which leaves volumes and positions to the channel
            // checks below. Without a star the whole call must match.
            const size_t star = want.find('*');
            EXPECT_EQ(calls[i].substr(0, star), want.substr(0, star)) << i;
        }
        // The remote takes channel 0 when there is one and pushes the television to 1. The voice
        // returned and stored is the television's in both cases.
        const int television = c.operated ? 1 : 0;
        EXPECT_EQ(voice, television);
        EXPECT_EQ(sample.Voice, television);
        EXPECT_EQ(sound->m_Channels[size_t(television)].remote, -1);
        EXPECT_NEAR(sound->m_Channels[size_t(television)].volume, c.televisionVolume, 1e-6f);
        EXPECT_EQ(sound->m_Channels[size_t(television)].position.x, 2.0f);
        EXPECT_EQ(sound->m_Channels[size_t(television)].position.y, 3.0f);
        if (c.operated) {
            EXPECT_EQ(sound->m_Channels[0].remote, 2);
            EXPECT_NEAR(sound->m_Channels[0].volume, c.remoteVolume, 1e-6f);
            // Ends the operation, so that a row without an operator doesn't inherit this one.
            part->InteractionStop();
        }
    }
}

TEST_F(ActionSoundTest, AFinishedVoiceIsForgottenAndARestartStopsAPlayingOne) {
    // Played once: the television's voice is kept.
    ASSERT_EQ(A::Play(part, sample), 0);
    // Still playing: played again on a voice of its own, the record keeps the last.
    size_t mark = TestJournal::Get().calls.size();
    // A plain Play asks about the old voice but lets it sound on, so the new one lands on channel
    // 1 and replaces it in the sample.
    EXPECT_EQ(A::Play(part, sample), 1);
    EXPECT_EQ(Calls(mark)[0], "IsPlaying(0)");
    EXPECT_TRUE(sound->m_Channels[0].playing);
    // Finished: forgotten before the next.
    sound->FinishSound(1);
    A::Forget(part, sample);
    EXPECT_EQ(sample.Voice, -1);
    // Channel 0 still plays from the very first call. It is finished here so that the next voice
    // gets number 0.
    sound->FinishSound(0);
    // A restart stops the voice still playing first.
    ASSERT_EQ(A::Play(part, sample), 0);
    A::Options restart;
    restart.Restart = true;
    mark = TestJournal::Get().calls.size();
    // The result is 0 again because the stopped voice freed its channel before the new one
    // started.
    EXPECT_EQ(A::Play(part, sample, restart), 0);
    const std::vector<std::string> calls = Calls(mark);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "IsPlaying(0)");
    EXPECT_EQ(calls[1], "StopSound(0)");
    EXPECT_EQ(calls[2], "PlaySound(ClickSample,20,-2,-1)");
    // Stop forgets the voice whether it played or not.
    A::Stop(part, sample);
    EXPECT_EQ(sample.Voice, -1);
    EXPECT_FALSE(sound->m_Channels[0].playing);
    // Stopping with no voice stored must change nothing.
    A::Stop(part, sample);
    EXPECT_EQ(sample.Voice, -1);
}

TEST_F(ActionSoundTest, AKeptSoundStartsOnceFollowsThePartAndStartsAgainWhenFinished) {
    SetEffectsVolume(0.5f);
    part->InteractionStart(ZBWiiPart::Interactive{0x10, 1, 1, -1});
    size_t mark = TestJournal::Get().calls.size();
    ASSERT_EQ(A::Keep(part, sample, 2.0f), 0);
    std::vector<std::string> calls = Calls(mark);
    // The television only, even while operated: no remote, no rumble.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "PlaySound(ClickSample,20,-2,-1)");
    // 0.8 * 2 * 0.5 gives 0.8: Keep's factor and the effects volume both apply.
    EXPECT_FLOAT_EQ(sound->m_Channels[0].volume, 0.8f * 2.0f * 0.5f);
    // Kept: no second voice, only the position follows the part.
    part->SetPosition(FVector3(5.0f, 1.0f, 0.0f));
    mark = TestJournal::Get().calls.size();
    EXPECT_EQ(A::Keep(part, sample, 2.0f), 0);
    calls = Calls(mark);
    // Just the question and the new position: the volume isn't set again while the sound goes on.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "IsPlaying(0)");
    EXPECT_EQ(calls[1].rfind("SetSoundPosition(0,5", 0), 0u) << calls[1];
    // Finished: started again on a fresh voice.
    sound->FinishSound(0);
    EXPECT_EQ(A::Keep(part, sample, 2.0f), 0);
    EXPECT_TRUE(sound->m_Channels[0].playing);
    part->InteractionStop();
    ZBWiiPart::Sample none;
    // Without a sound or without a part there is no voice, and -1 says so.
    EXPECT_EQ(A::Keep(part, none), -1);
    EXPECT_EQ(A::Keep(nullptr, sample), -1);
}

TEST_F(ActionSoundTest, NothingPlaysWithoutASampleOrADeviceAndAPlayerOutsideTheFourHasNoRemote) {
    ZBWiiPart::Sample none;
    EXPECT_EQ(A::Play(part, none), -1);
    EXPECT_EQ(none.Voice, -1);
    EXPECT_EQ(A::Play(nullptr, sample), -1);
    // A part outside any level reaches no device.
    ZBWiiTestPart* loose = new (nullptr, FName("Loose"), FName::NONE, 0) ZBWiiTestPart();
    EXPECT_EQ(A::Play(loose, sample), -1);
    loose->Release();
    // Player 4 is one past the last of the four, 0 to 3. The part counts as operated, yet the
    // first sound must already be the television's, on channel 0.
    part->InteractionStart(ZBWiiPart::Interactive{0x10, 4, 4, -1});
    const size_t mark = TestJournal::Get().calls.size();
    EXPECT_EQ(A::Play(part, sample), 0);
    EXPECT_EQ(Calls(mark)[0], "PlaySound(ClickSample,20,-2,-1)");
    part->InteractionStop();
}

}  // namespace
