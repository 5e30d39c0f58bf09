// The recording sound device the game's suites play through: channels taken
// and freed, the journal, and the listener it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sound/sample.h"
#include "support/modules/testdevices.h"

namespace testsounddevice_test {

class TestSoundDeviceTest : public ::testing::Test {
protected:
    // The class system has to run before Make creates an object and until the last one is
    // released, so each test releases its objects in its body.
    void SetUp() override { StartTestClassSystem(); }
    void TearDown() override { StopTestClassSystem(); }

    template <typename T>
    static T* Make(const char* name) {
        return new (nullptr, FName(name), FName::NONE, 0) T();
    }
};

// Follows the channels through one session: 0 and 1 are picked by the device, 5 is asked for by
// number. The journal is compared once at the end, so adding, removing or moving a device call
// here also changes that list.
TEST_F(TestSoundDeviceTest, PlaysOnFreeChannelsUntilStoppedOrFinishedAndJournalsTheCalls) {
    FTestSoundDevice* device = Make<FTestSoundDevice>("Sound");
    FSample* click = Make<FSample>("Click");
    FSample* music = Make<FSample>("Music");
    // The journal is reached through a global accessor, so it is emptied before the first call
    // that the final comparison covers.
    TestJournal::Get().Clear();

    EXPECT_EQ(device->PlaySound(click, FSoundDevice::SOUND_LEVEL, FSoundDevice::CHANNEL_ANY, -1), 0);
    EXPECT_EQ(device->PlaySound(music, FSoundDevice::SOUND_LOOP, FSoundDevice::CHANNEL_ANY, 1), 1);
    EXPECT_EQ(device->PlaySound(click, 0, 5, -1), 5);
    EXPECT_EQ(device->PlaySound(nullptr, 0, FSoundDevice::CHANNEL_ANY, -1), -1);
    // Channel numbers run from 0 to kChannelCount - 1, so the count itself is the first number
    // refused. The journal shows it as 64.
    EXPECT_EQ(device->PlaySound(click, 0, FTestSoundDevice::kChannelCount, -1), -1);
    EXPECT_EQ(device->m_Channels[1].remote, 1);
    EXPECT_EQ(device->m_Channels[1].flags, uint32_t(FSoundDevice::SOUND_LOOP));
    EXPECT_TRUE(device->IsPlaying(1));
    EXPECT_EQ(device->SetVolume(1, 0.5f), 1);
    EXPECT_FLOAT_EQ(device->m_Channels[1].volume, 0.5f);

    // Ends the sound on channel 0 as if it had played out. The call leaves no line in the journal.
    device->FinishSound(0);
    EXPECT_FALSE(device->IsPlaying(0));
    EXPECT_TRUE(device->IsPlaying(click));  // still on channel 5
    // Channels 1 and 5 are still taken, and the search for a free one starts over at the lowest
    // number instead of going on from the last used.
    EXPECT_EQ(device->PlaySound(music, 0, FSoundDevice::CHANNEL_ANY, -1), 0);  // the freed channel
    EXPECT_EQ(device->StopSound(click), 1);
    EXPECT_FALSE(device->IsPlaying(click));
    // Stopping by number frees channel 1 alone; the music started on channel 0 goes on, as the
    // check by sample shows.
    EXPECT_EQ(device->StopSound(1), 1);
    EXPECT_EQ(device->StopSound(-1), 0);
    EXPECT_TRUE(device->IsPlaying(music));
    EXPECT_FALSE(device->IsPlaying(-1));

    // Refused calls are journaled too, with a null sample written as null. The numbers are the raw
    // constants: 16 for SOUND_LEVEL, 1 for SOUND_LOOP and -2 for CHANNEL_ANY.
    EXPECT_EQ(TestJournal::Get().calls,
              (std::vector<std::string>{"-:FTestSoundDevice.PlaySound(Click,16,-2,-1)",
                                        "-:FTestSoundDevice.PlaySound(Music,1,-2,1)",
                                        "-:FTestSoundDevice.PlaySound(Click,0,5,-1)",
                                        "-:FTestSoundDevice.PlaySound(null,0,-2,-1)",
                                        "-:FTestSoundDevice.PlaySound(Click,0,64,-1)",
                                        "-:FTestSoundDevice.IsPlaying(1)",
                                        "-:FTestSoundDevice.SetVolume(1,0.5)",
                                        "-:FTestSoundDevice.IsPlaying(0)",
                                        "-:FTestSoundDevice.IsPlaying(Click)",
                                        "-:FTestSoundDevice.PlaySound(Music,0,-2,-1)",
                                        "-:FTestSoundDevice.StopSound(Click)",
                                        "-:FTestSoundDevice.IsPlaying(Click)",
                                        "-:FTestSoundDevice.StopSound(1)",
                                        "-:FTestSoundDevice.StopSound(-1)",
                                        "-:FTestSoundDevice.IsPlaying(Music)",
                                        "-:FTestSoundDevice.IsPlaying(-1)"}));
    click->Release();
    music->Release();
    device->Release();
}

TEST_F(TestSoundDeviceTest, KeepsTheListener) {
    FTestSoundDevice* device = Make<FTestSoundDevice>("Sound");
    TestJournal::Get().Clear();
    EXPECT_EQ(device->SetListenerPosition(FVector3(1.0f, 2.0f, 3.0f)), 1);
    EXPECT_EQ(device->SetListenerOrientation(FVector3(0.0f, 0.0f, -1.0f), FVector3(0.0f, 1.0f, 0.0f)), 1);
    FVector3 position = device->GetListenerPosition(), front, up;
    EXPECT_EQ(device->GetListenerOrientation(front, up), 1);
    // The three checked components differ in place or value, so a mix-up of position, front and up
    // would show.
    EXPECT_EQ(position.y, 2.0f);
    EXPECT_EQ(front.z, -1.0f);
    EXPECT_EQ(up.y, 1.0f);
    // Only the two setters are journaled; the getters called above leave no line.
    EXPECT_EQ(TestJournal::Get().calls,
              (std::vector<std::string>{"-:FTestSoundDevice.SetListenerPosition(1 2 3)",
                                        "-:FTestSoundDevice.SetListenerOrientation(0 0 -1,0 1 0)"}));
    device->Release();
}

}  // namespace testsounddevice_test
