// The console sound device on the host mixer: set-up and shut-down through
// the audio layer's call log, channels and voices as GetFreeChannel prepares
// them, the state machine frame by frame, levels and pans, and streams heard
// through the capture sink.
#include "engine/sound/sounddevicewii.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/system/config.h"
#include "platform/ax/axhost.h"
#include "platform/ax/mix.h"
#include "platform/os/osalarm.h"
#include "platform/sc/sc.h"
#include "platform/wenc/wenc.h"
#include "platform/wpad/wpad.h"
#include "soundfixture.h"

namespace sounddevicewii_test {

// A configuration that answers the floats it holds.
class FloatConfig : public FConfig {
public:
    std::map<std::wstring, float> floats;  // "Section.Key"

    int Init() override { return 1; }
    void Exit() override {}
    void Flush(int, const wchar_t*) override {}
    const wchar_t* GetString(const wchar_t*, const wchar_t*, const wchar_t*) override { return nullptr; }
    int GetString(const wchar_t*, const wchar_t*, wchar_t*, unsigned long, const wchar_t*) override { return 0; }
    int GetString(const wchar_t*, const wchar_t*, FString*, const wchar_t*) override { return 0; }
    int GetBool(const wchar_t*, const wchar_t*, int*, const wchar_t*) override { return 0; }
    int GetInt(const wchar_t*, const wchar_t*, int*, const wchar_t*) override { return 0; }
    // Joins section and key with a dot to look the value up. On a miss it returns 0 and leaves
    // *value alone, so a default the caller put there survives.
    int GetFloat(const wchar_t* section, const wchar_t* key, float* value, const wchar_t*) override {
        auto it = floats.find(std::wstring(section) + L"." + key);
        if (it == floats.end()) return 0;
        *value = it->second;
        return 1;
    }
    void SetString(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) override {}
    void SetBool(const wchar_t*, const wchar_t*, int, const wchar_t*) override {}
    void SetInt(const wchar_t*, const wchar_t*, int, const wchar_t*) override {}
    void SetFloat(const wchar_t*, const wchar_t*, float, const wchar_t*) override {}
    void EmptySection(const wchar_t*, const wchar_t*) override {}
};

typedef FSoundDeviceWii::Channel Channel;

// Runs the device against the host's audio layer, where time moves only when a test runs frames or
// ticks. The call log, the capture and the sound setting are global to the process, so SetUp and
// TearDown both put them in order.
class SoundDeviceWiiTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        SCSetSoundMode(1);
        AXHostSetCapture(false);
        AXHostTakeCapture();
    }
    // Exit comes before Release, and both before the base class's TearDown, so the device is gone
    // while the engine still stands. A test that ends the device itself must set the pointer to
    // null, or it would be released twice here.
    void TearDown() override {
        if (device) {
            device->Exit();
            device->Release();
            device = nullptr;
        }
        AXHostSetCallLog(false);
        AXHostSetCapture(false);
        AXHostTakeCapture();
        SCResetSettings();
        SoundTest::TearDown();
    }

    // Overwrites the pointer without releasing an earlier device, so a second Start in one test
    // needs Exit and Release first. EXPECT is used because a function that returns a value cannot
    // contain gtest's ASSERT.
    FSoundDeviceWii* Start(uint32_t channels = 16) {
        device = Make<FSoundDeviceWii>("Sound");
        EXPECT_EQ(device->Init(nullptr, channels, 2, 22050, 16), 1);
        return device;
    }

    // A PCM sample of count sample frames: 16-bit words big-endian (value
    // 100 + i per frame and channel), 8-bit bytes 128 + i.
    static FSample* Pcm(const char* name, uint32_t channels, uint32_t bits, uint32_t rate, uint32_t frames) {
        Bytes data(size_t(frames) * channels * bits / 8);
        // Counts values, not frames: with two channels each frame takes two consecutive values.
        // 11453 mono 16-bit frames give 22906 bytes.
        for (size_t i = 0; i < data.size() / (bits / 8); i++) {
            if (bits == 16) {
                uint16_t v = uint16_t(100 + i);
                // The bytes are placed one by one so that the sample looks as it does in the
                // console's big-endian memory, whatever the order of the machine that runs the
                // tests.
                data[2 * i] = uint8_t(v >> 8);
                data[2 * i + 1] = uint8_t(v);
            } else {
                data[i] = uint8_t(128 + i);
            }
        }
        FSample* s = Make<FSample>(name);
        EXPECT_TRUE(s->Init(FSample::FORMAT_PCM, channels, bits, rate, uint32_t(data.size()), uint32_t(data.size()),
                            data.data()));
        return s;
    }
    static FSample* Ogg(const char* name, int channels, uint32_t rate, long frames) {
        Bytes file = soundfiles::Ogg(channels, long(rate), frames);
        FSample* s = Make<FSample>(name);
        // The PCM size passed is the decoded length, 2 bytes per value: 20000 stereo frames make
        // 80000 bytes. The data size is that of the compressed file.
        EXPECT_TRUE(s->Init(FSample::FORMAT_OGG, uint32_t(channels), 16, rate, uint32_t(frames * channels * 2),
                            uint32_t(file.size()), file.data()));
        return s;
    }
    // The whole decoded sample as 16-bit values, channels interleaved.
    static std::vector<int16_t> Decoded(FSample* sample) {
        // A stream of its own decodes the sample from the start, independent of the one a channel
        // may be using, until Read returns 0. The decoder delivers big-endian words, which are put
        // together here by hand to serve as the reference for captured output.
        FSoundDevice::Stream stream;
        stream.Init(sample);
        std::vector<int16_t> out;
        uint8_t buffer[4096];
        while (unsigned long n = stream.Read(buffer, sizeof buffer)) {
            for (unsigned long i = 0; i + 1 < n; i += 2) out.push_back(int16_t(buffer[i] << 8 | buffer[i + 1]));
        }
        return out;
    }

    uint32_t State(int channel) const { return device->GetChannel(channel)->state; }
    // Masks away the flag bits such as STATE_STEREO, STATE_REWIND and STATE_RESTART, which share
    // the word with the state number. Compare State directly only where the flags matter too.
    uint32_t Number(int channel) const { return State(channel) & FSoundDeviceWii::STATE_NUMBER; }

    // The call log lines that start with one of the prefixes.
    static std::vector<std::string> Calls(const std::vector<std::string>& prefixes) {
        std::vector<std::string> out;
        // Taking the log empties it, so lines that match no prefix are lost as well. The break
        // keeps a line that fits two prefixes from being listed twice.
        for (const std::string& line : AXHostTakeCallLog()) {
            for (const std::string& p : prefixes) {
                if (line.compare(0, p.size(), p) == 0) {
                    out.push_back(line);
                    break;
                }
            }
        }
        return out;
    }

    FSoundDeviceWii* device = nullptr;
};

// ---- set-up ----------------------------------------------------------------------

TEST_F(SoundDeviceWiiTest, InitStartsTheAudioLibrariesInTheModeOfTheSoundSetting) {
    // Pairs the console's sound setting with the modes given to AX and MIX. The setting 7 stands
    // for any unknown value and must be treated like 0.
    const struct {
        uint8_t setting;
        const char* axMode;
        const char* mixMode;
    } cases[] = {{0, "AXSetMode 0", "MIXSetSoundMode 0"},
                 {1, "AXSetMode 0", "MIXSetSoundMode 1"},
                 {2, "AXSetMode 1", "MIXSetSoundMode 3"},
                 {7, "AXSetMode 0", "MIXSetSoundMode 0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.setting));
        SCSetSoundMode(c.setting);
        // Logging begins before the object exists, so the list below also proves that construction
        // makes no platform call; the global device pointer, however, is set by construction and
        // cleared by the final Release.
        AXHostSetCallLog(true);
        FSoundDeviceWii* d = Make<FSoundDeviceWii>("Sound");
        EXPECT_EQ(g_pSoundDeviceWii, d);
        ASSERT_EQ(d->Init(nullptr, 16, 2, 22050, 16), 1);
        // The whole log is compared, so the order counts: AX is up before MIX and AXART, which
        // work on its voices, and the frame callback is registered after all three. The 96 voices
        // match 48 channels with two voices each.
        EXPECT_EQ(AXHostTakeCallLog(),
                  (std::vector<std::string>{"AIInit", "AXInitSpecifyMem 96", "OSCreateAlarm", "MIXInitSpecifyMem",
                                            "AXARTInit", c.axMode,
                                            c.mixMode, "AXRegisterCallback set", "OSCreateAlarm",
                                            "OSSetPeriodicAlarm 405000", "AXARTSet3DDistanceScale 20",
                                            "AXARTSet3DDopplerScale 40"}));
        EXPECT_EQ(d->GetChannelCount(), 16);
        EXPECT_EQ(d->GetListenerDistanceFactor(), 20.0f);
        EXPECT_EQ(d->GetListenerDopplerFactor(), 40.0f);
        for (int i = 0; i < 16; i++) EXPECT_EQ(d->GetChannel(i)->state, FSoundDeviceWii::STATE_FREE);
        d->Exit();
        // Shut-down begins by removing the callback, so no frame update can run while the
        // libraries below it are taken apart. AXART and MIX go before AX, and both alarms are
        // cancelled.
        EXPECT_EQ(AXHostTakeCallLog(),
                  (std::vector<std::string>{"AXRegisterCallback null", "AXARTQuit", "MIXQuit", "AXQuit",
                                            "OSCancelAlarm", "OSCancelAlarm"}));
        EXPECT_FALSE(AXIsInit());
        d->Release();
        EXPECT_EQ(g_pSoundDeviceWii, nullptr);
    }
}

TEST_F(SoundDeviceWiiTest, InitTwiceKeepsOneSetOfLibrariesAndTheSecondCount) {
    Start(16);
    uint32_t primary = 0, rate = 0, bits = 0;
    // A second Init replaces the first set-up instead of adding to it: the channel count and the
    // format are the new ones, and the two armed alarms below show that none was left over.
    ASSERT_EQ(device->Init(nullptr, 8, 1, 32000, 8), 1);
    EXPECT_EQ(device->GetChannelCount(), 8);
    EXPECT_TRUE(AXIsInit());
    AXHostRunFrames(1);  // the speaker commands of the first Exit complete
    EXPECT_EQ(OSHostGetArmedAlarmCount(), 2);  // the frames and the speaker alarm
    device->GetFormat(&primary, &rate, &bits);
    EXPECT_EQ(primary, 1u);
    EXPECT_EQ(rate, 32000u);
    EXPECT_EQ(bits, 8u);
    // GetFormat accepts null for values the caller does not want.
    device->GetFormat(nullptr, nullptr, nullptr);
    // SetFormat changes the format but must leave the channel count at the 8 of the last Init.
    EXPECT_EQ(device->SetFormat(2, 44100, 16), 1);
    EXPECT_EQ(device->GetChannelCount(), 8);
    device->GetFormat(&primary, &rate, &bits);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(TakeErrors(), 0);

    // Counts the voices cannot serve are logged and 16 used.
    for (uint32_t count : {0u, 49u, 1000u}) {
        // Clearing the log for each count makes the warning check one per Init. 0 and everything
        // above 48 fall back to 16; 48 itself, tried after the loop, is still accepted.
        m_Log.lines.clear();
        ASSERT_EQ(device->Init(nullptr, count, 2, 22050, 16), 1);
        EXPECT_EQ(device->GetChannelCount(), 16) << count;
        EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_WARNING, L"channels cannot play"), 1) << count;
    }
    ASSERT_EQ(device->Init(nullptr, 48, 2, 22050, 16), 1);
    EXPECT_EQ(device->GetChannelCount(), 48);
}

TEST_F(SoundDeviceWiiTest, ExitWithoutInitMakesNoPlatformCallAndTwiceIsHarmless) {
    // A device that was never initialised must not touch the libraries. The second half then
    // discards the log of a real Exit, so that what remains can come only from the repeated one.
    AXHostSetCallLog(true);
    FSoundDeviceWii* d = Make<FSoundDeviceWii>("Sound");
    d->Exit();
    d->Exit();
    d->Release();
    EXPECT_TRUE(AXHostTakeCallLog().empty());
    Start();
    device->Exit();
    AXHostTakeCallLog();
    device->Exit();
    EXPECT_TRUE(AXHostTakeCallLog().empty());
}

TEST_F(SoundDeviceWiiTest, DistancesComeFromTheConfigurationWhenPresentAndUsable) {
    // Without an entry the distances are 0 and 1, and each value is judged by itself: a negative
    // minimum and a NAN maximum both fall back and give one warning apiece, while a maximum alone
    // leaves the minimum at 0.
    const struct {
        std::map<std::wstring, float> floats;
        float min, max;
        int warnings;
    } cases[] = {
        {{}, 0.0f, 1.0f, 0},
        {{{L"FSoundDeviceWii.MinDistance", 1.0f}, {L"FSoundDeviceWii.MaxDistance", 20.0f}}, 1.0f, 20.0f, 0},
        {{{L"FSoundDeviceWii.MaxDistance", 5.0f}}, 0.0f, 5.0f, 0},
        {{{L"FSoundDeviceWii.MinDistance", -1.0f}, {L"FSoundDeviceWii.MaxDistance", NAN}}, 0.0f, 1.0f, 2},
    };
    for (const auto& c : cases) {
        FloatConfig config;
        config.floats = c.floats;
        // The fixture's engine runs without a configuration, so it is ended and started again with
        // this one. The object is local to the loop body, hence the device and the engine that use
        // it must both be gone before the body ends.
        FtExit();
        int count = 0;
        const FClassFamily* families = FtGetEngineClassFamilies(&count);
        FtInit(L"", nullptr, &m_Log, nullptr, &config, families, count);
        m_Log.lines.clear();
        Start();
        EXPECT_EQ(device->minDistance, c.min);
        EXPECT_EQ(device->maxDistance, c.max);
        EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_WARNING, L"is no distance"), c.warnings);
        device->Exit();
        device->Release();
        device = nullptr;
        FtExit();
        // Restarts the engine without a configuration, which gives the next round's FtExit, and
        // finally the fixture's TearDown, a running engine to end.
        FtInit(L"", nullptr, &m_Log, nullptr, nullptr, families, count);
    }
}

// ---- channels and voices -------------------------------------------------------------

TEST_F(SoundDeviceWiiTest, MonoPcmPlaysInPlaceOnOneVoice) {
    Start();
    FSample* s = Pcm("Click", 1, 16, 22050, 11453);
    ASSERT_EQ(s->PCMSize, 22906u);
    // GetFreeChannel takes the channel before the flags, PlaySound the flags before the channel.
    // Both are plain integers, so a swap would compile unnoticed. -2 asks for any free channel,
    // and the last argument -1 means the television rather than a remote.
    ASSERT_EQ(device->GetFreeChannel(s, -2, FSoundDevice::SOUND_LEVEL, -1), 0);
    const Channel* c = device->GetChannel(0);
    ASSERT_NE(c->voice[0], nullptr);
    EXPECT_EQ(c->voice[1], nullptr);
    const AXVoice& v = *c->voice[0];
    // AX counts PCM16 addresses in 16-bit samples, so the byte address is halved. The end address
    // is that of the last sample played, hence the - 1 below.
    const uint32_t start = AXHostPhysicalAddress(s->Data) / 2;
    EXPECT_EQ(v.priority, 15u);
    EXPECT_EQ(v.addr.format, AX_FORMAT_PCM16);
    EXPECT_EQ(v.addr.loopFlag, 0);
    EXPECT_EQ(v.addr.loopAddress, start);
    EXPECT_EQ(v.addr.currentAddress, start);
    EXPECT_EQ(v.addr.endAddress, start + 11453 - 1);
    EXPECT_EQ(v.adpcm.gain, 0x0800);
    // 22050 / 32000 is 0.6890625, and as a 16.16 fixed-point ratio that is 45158. Any ratio other
    // than 1 needs the linear resampler.
    EXPECT_EQ(v.src.ratio, uint32_t(65536.0f * 0.6890625f));
    EXPECT_EQ(v.srcType, AX_SRC_TYPE_LINEAR);
    EXPECT_EQ(MIXGetPan(c->voice[0]), 64);
    EXPECT_EQ(c->buffer[0], nullptr);
    EXPECT_EQ(c->bufferSize, 22906u);
    // The midpoint is half of the last index: (11453 - 1) / 2 = 5726 samples after the start. No
    // buffer is allocated, because the voice reads the sample's own data.
    EXPECT_EQ(c->midAddress, start + (11453 - 1) / 2);
    EXPECT_EQ(c->lastAddress, start);
    EXPECT_EQ(c->resourceId, s->GetResID());
    EXPECT_EQ(c->baseFrequency, 22050);
    EXPECT_EQ(c->flags, uint32_t(FSoundDevice::SOUND_LEVEL));
    EXPECT_EQ(c->state, FSoundDeviceWii::STATE_FREE);  // PlaySound sets the state
    EXPECT_TRUE(device->IsChannel(s, 0));

    // An 8-bit sample at the output rate: bytes, gain 0x0100, no resampling,
    // and a looping one loops.
    FSample* b = Pcm("Blip", 1, 8, 32000, 100);
    ASSERT_EQ(device->GetFreeChannel(b, 3, FSoundDevice::SOUND_LOOP, -1), 3);
    const AXVoice& w = *device->GetChannel(3)->voice[0];
    EXPECT_EQ(w.addr.format, AX_FORMAT_PCM8);
    EXPECT_EQ(w.addr.loopFlag, 1);
    EXPECT_EQ(w.addr.endAddress - w.addr.loopAddress, 99u);
    // PCM8 addresses count bytes, so nothing is halved here; 100 samples span a distance of 99
    // from the first to the last.
    EXPECT_EQ(w.addr.loopAddress, AXHostPhysicalAddress(b->Data));
    EXPECT_EQ(w.adpcm.gain, 0x0100);
    EXPECT_EQ(w.src.ratio, 0x10000u);
    EXPECT_EQ(w.srcType, AX_SRC_TYPE_NONE);
    s->Release();
    b->Release();
}

TEST_F(SoundDeviceWiiTest, StereoOggStreamsThroughTwoVoicesFilledFromTheFirstDecodedBytes) {
    Start();
    FSample* music = Ogg("Music", 2, 44100, 20000);
    std::vector<int16_t> decoded = Decoded(music);
    // 20000 frames of two channels. The value for frame i and channel k stands at 2 * i + k, which
    // is how the buffers are checked below.
    ASSERT_EQ(decoded.size(), 40000u);
    const uint32_t flags = FSoundDevice::SOUND_STREAM | FSoundDevice::SOUND_LOOP;
    ASSERT_EQ(device->GetFreeChannel(music, 5, flags, -1), 5);
    const Channel* c = device->GetChannel(5);
    ASSERT_NE(c->voice[0], nullptr);
    ASSERT_NE(c->voice[1], nullptr);
    EXPECT_EQ(c->state & FSoundDeviceWii::STATE_STEREO, uint32_t(FSoundDeviceWii::STATE_STEREO));
    // 4096 bytes per voice hold 2048 samples of 16 bits. The two voices together therefore take
    // 8192 decoded bytes at set-up, before any frame has run.
    EXPECT_EQ(c->bufferSize, 4096u);
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        const AXVoice& v = *c->voice[k];
        ASSERT_NE(c->buffer[k], nullptr);
        const uint32_t start = AXHostPhysicalAddress(c->buffer[k]) / 2;
        EXPECT_EQ(v.priority, 31u);
        // The loop is over the buffer, not over the music: the voice goes round its 2048 samples
        // while the halves already played are filled again.
        EXPECT_EQ(v.addr.loopFlag, 1);
        EXPECT_EQ(v.addr.loopAddress, start);
        EXPECT_EQ(v.addr.endAddress, start + 2047);
        EXPECT_EQ(v.src.ratio, uint32_t(65536.0f * 1.378125f));
        EXPECT_EQ(v.srcType, AX_SRC_TYPE_LINEAR);
        EXPECT_EQ(MIXGetPan(c->voice[k]), k == 0 ? 0 : 127);
        // 2048 frames of the first 8192 decoded bytes, one channel per voice.
        for (size_t i = 0; i < 2048; i++) {
            int16_t word = int16_t(c->buffer[k][2 * i] << 8 | c->buffer[k][2 * i + 1]);
            ASSERT_EQ(word, decoded[2 * i + size_t(k)]) << i;
        }
    }
    EXPECT_EQ(c->stream.sample, music);
    EXPECT_EQ(c->held, nullptr);  // the stream holds it
    // The first half ends at sample (2048 - 1) / 2 = 1023.
    EXPECT_EQ(c->midAddress, AXHostPhysicalAddress(c->buffer[0]) / 2 + 1023);

    // A mono sound set up on the same channel after it has no second voice.
    FSample* click = Pcm("Click", 1, 16, 22050, 500);
    // Reusing the channel must drop what the stereo stream left: the flag, the second voice, its
    // buffer and the stream. The count of voices below would be 2 or 3 if one of the old ones
    // leaked.
    ASSERT_EQ(device->GetFreeChannel(click, 5, 0, -1), 5);
    EXPECT_EQ(c->state & FSoundDeviceWii::STATE_STEREO, 0u);
    EXPECT_EQ(c->voice[1], nullptr);
    EXPECT_EQ(c->buffer[1], nullptr);
    EXPECT_EQ(c->stream.sample, nullptr);
    EXPECT_EQ(AXHostVoicesInUse(), 1u);
    click->Release();
    music->Release();
}

TEST_F(SoundDeviceWiiTest, GetFreeChannelRefusesWhatItCannotPlay) {
    Start(2);
    FSample* mono = Pcm("Mono", 1, 16, 22050, 100);
    FSample* stereo = Pcm("Stereo", 2, 16, 22050, 100);
    FSample* monoOgg = Ogg("MonoOgg", 1, 22050, 1000);
    FSample* bits24 = Pcm("Bits24", 1, 16, 22050, 100);
    // The field is overwritten after a valid Init, so the sample reaches the device with its data
    // in place and a single property that it cannot play. The next two samples are spoiled the
    // same way.
    bits24->BitsPerSample = 24;
    FSample* three = Pcm("Three", 1, 16, 22050, 100);
    three->Channels = 3;
    FSample* unknown = Pcm("Unknown", 1, 16, 22050, 100);
    unknown->Format = FSample::FORMAT_UNKNOWN;
    FSample* empty = Make<FSample>("Empty");
    FSample* tiny = Pcm("Tiny", 1, 16, 22050, 1);
    tiny->PCMSize = 1;  // less than one 16-bit sample
    const struct {
        FSample* sample;
        uint32_t flags;
        int channel;
    } refused[] = {
        {stereo, 0, -2},                            // stereo plays only streamed
        {monoOgg, 0, -2},                           // mono plays only from PCM
        {monoOgg, FSoundDevice::SOUND_STREAM, -2},  //
        {bits24, 0, -2},                            // neither 8 nor 16 bits
        {three, FSoundDevice::SOUND_STREAM, -2},    // neither 1 nor 2 channels
        {unknown, 0, -2},                           // neither PCM nor OGG
        {empty, 0, -2},                             // no data
        {tiny, 0, -2},                              // no whole sample
        {nullptr, 0, -2},                           //
        {mono, 0, 2},                               // no such channel
        {mono, 0, -3},                              //
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.sample ? static_cast<const char*>(r.sample->GetName()) : "null");
        // A refusal may leave nothing behind. The voice count and the channel's state are checked
        // after every case, because a voice acquired before the failing check would otherwise stay
        // in use.
        EXPECT_EQ(device->GetFreeChannel(r.sample, r.channel, r.flags, -1), -1);
        EXPECT_EQ(AXHostVoicesInUse(), 0u);
        EXPECT_EQ(device->GetChannel(0)->state, FSoundDeviceWii::STATE_FREE);
    }
    // With every channel busy there is no free one.
    EXPECT_EQ(device->PlaySound(mono, 0, -2, -1), 0);
    EXPECT_EQ(device->PlaySound(mono, 0, -2, -1), 1);
    EXPECT_EQ(device->PlaySound(mono, 0, -2, -1), -1);
    EXPECT_EQ(AXHostVoicesInUse(), 2u);
    EXPECT_EQ(Number(0), FSoundDeviceWii::STATE_START);
    for (FSample* s : {mono, stereo, monoOgg, bits24, three, unknown, empty, tiny}) s->Release();
}

// ---- playback and the frame update ------------------------------------------------

TEST_F(SoundDeviceWiiTest, ASoundStartsPlaysEndsAndFreesItsChannelFrameByFrame) {
    Start();
    FSample* s = Pcm("Click", 1, 16, 32000, 1000);  // 10.4 frames
    ASSERT_EQ(device->PlaySound(s, 0, -2, -1), 0);
    EXPECT_EQ(Number(0), FSoundDeviceWii::STATE_START);
    EXPECT_TRUE(device->IsInitial(0));
    EXPECT_TRUE(device->IsPlaying(0));
    // PlaySound merely requests the start. The voice is still stopped and begins to run in the
    // next frame's update.
    EXPECT_EQ(device->GetChannel(0)->voice[0]->state, AX_VOICE_STOP);
    std::vector<uint32_t> states;
    AXHostSetCapture(true);
    for (int frame = 0; frame < 14; frame++) {
        AXHostRunFrames(1);
        // The number is noted after each frame of 96 samples. 1000 samples end within the
        // eleventh, so eleven entries show the playing state, the twelfth the end, and the last
        // two the free channel.
        states.push_back(Number(0));
    }
    // Started at the first frame; the voice ends in frame 11; the next frame
    // sees it stopped, the one after frees the channel.
    EXPECT_EQ(states, (std::vector<uint32_t>{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 6, 1, 1}));
    std::vector<int16_t> out = AXHostTakeCapture();
    ASSERT_EQ(out.size(), 14u * 96 * 2);
    for (size_t i = 0; i < 1000; i++) {
        // At the output rate nothing is resampled and at full level nothing is scaled, so the
        // captured values are the sample's own, the same on both sides.
        ASSERT_EQ(out[2 * i], int16_t(100 + i)) << i;
        ASSERT_EQ(out[2 * i + 1], int16_t(100 + i)) << i;
    }
    // Index 2000 follows the 1000 played frames, as each frame has two values. Everything from
    // there on must be silence.
    for (size_t i = 2000; i < out.size(); i++) ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(device->GetChannel(0)->voice[0], nullptr);
    EXPECT_EQ(AXHostVoicesInUse(), 0u);
    EXPECT_FALSE(device->IsPlaying(0));
    EXPECT_FALSE(device->IsPlaying(s));
    // Until the main thread's step, the channel still holds the sample.
    EXPECT_EQ(s->GetRefCount(), 2);
    // A step of 0 runs no audio frame, so Tick does just its main-thread work: it gives up the
    // reference that the frame update left in place when it freed the channel.
    device->Tick(0.0f);
    EXPECT_EQ(s->GetRefCount(), 1);
    s->Release();
}

TEST_F(SoundDeviceWiiTest, ASampleReleasedWhilePlayingLivesUntilItsChannelIsFree) {
    Start();
    FSample* s = Pcm("Part", 1, 16, 32000, 3000);
    // Counted after the sample is made, so it includes it. The count may fall by one only when the
    // channel's own reference goes.
    const int live = LiveObjects();
    ASSERT_EQ(device->PlaySound(s, FSoundDevice::SOUND_LEVEL, -2, -1), 0);
    s->Release();  // its owner lets go while it plays
    EXPECT_EQ(LiveObjects(), live);
    AXHostRunFrames(10);
    device->Tick(0.0f);
    EXPECT_EQ(LiveObjects(), live);
    // 3000 samples last 31.25 frames. With the 10 run before, these 30 are enough for the sound to
    // end and the channel to become free.
    AXHostRunFrames(30);  // played out (the sanitizers see every read)
    EXPECT_EQ(Number(0), FSoundDeviceWii::STATE_FREE);
    device->Tick(0.0f);
    EXPECT_EQ(LiveObjects(), live - 1);
}

TEST_F(SoundDeviceWiiTest, PauseResumeAndStopFollowTheirStateRules) {
    Start();
    FSample* s = Pcm("Loop", 1, 16, 32000, 2000);
    AXHostSetCapture(true);
    struct Case {
        int rewind;
        uint32_t resumeAt;  // the voice's offset when the sound plays again
    };
    // Three frames play 3 * 96 = 288 samples. Without rewind the voice keeps that offset and the
    // first value heard on resuming is 100 + 288 = 388; with rewind it goes back to offset 0 and
    // the value 100.
    for (const Case& c : {Case{0, 288}, Case{1, 0}}) {
        SCOPED_TRACE(c.rewind);
        ASSERT_EQ(device->PlaySound(s, FSoundDevice::SOUND_LOOP, 2, -1), 2);
        AXHostRunFrames(3);  // 288 samples played
        const AXVoice* v = device->GetChannel(2)->voice[0];
        const uint32_t start = v->addr.loopAddress;
        EXPECT_EQ(device->ResumeSound(2), 1);  // playing: nothing
        EXPECT_EQ(Number(2), FSoundDeviceWii::STATE_PLAYING);
        EXPECT_EQ(device->PauseSound(2, c.rewind), 1);
        EXPECT_EQ(Number(2), FSoundDeviceWii::STATE_PAUSED);
        EXPECT_TRUE(device->IsPlaying(2));
        // PauseSound changes the state at once, but the voice is stopped, and rewound if asked, by
        // the frame update. That update also consumes the rewind flag, so the flag must be gone
        // before the next resume.
        AXHostRunFrames(2);
        EXPECT_EQ(v->state, AX_VOICE_STOP);
        EXPECT_EQ(v->addr.currentAddress - start, c.resumeAt);
        EXPECT_EQ(State(2) & FSoundDeviceWii::STATE_REWIND, 0u);
        EXPECT_EQ(device->PauseSound(2, 0), 1);  // paused: nothing
        EXPECT_EQ(device->ResumeSound(2), 1);
        // Resuming goes through the start state again, and the voice runs once a frame has passed.
        EXPECT_EQ(Number(2), FSoundDeviceWii::STATE_START);
        AXHostTakeCapture();
        AXHostRunFrames(1);
        EXPECT_EQ(Number(2), FSoundDeviceWii::STATE_PLAYING);
        EXPECT_EQ(AXHostTakeCapture()[0], int16_t(100 + c.resumeAt));
        // Stopped while paused, the sound ends.
        device->PauseSound(2, 0);
        AXHostRunFrames(1);
        EXPECT_EQ(device->StopSound(2), 1);
        EXPECT_EQ(Number(2), FSoundDeviceWii::STATE_FINISHED);
        EXPECT_FALSE(device->IsPlaying(2));
        AXHostRunFrames(1);
        EXPECT_EQ(Number(2), FSoundDeviceWii::STATE_FREE);
        EXPECT_EQ(device->StopSound(2), 1);  // free: nothing
        EXPECT_EQ(Number(2), FSoundDeviceWii::STATE_FREE);
    }
    // A busy channel refuses another sound and keeps its own.
    ASSERT_EQ(device->PlaySound(s, FSoundDevice::SOUND_LOOP, 2, -1), 2);
    FSample* other = Pcm("Other", 1, 16, 32000, 10);
    // A channel named by the caller is not taken over while in use. The call fails and the loop
    // playing there stays untouched.
    EXPECT_EQ(device->PlaySound(other, 0, 2, -1), -1);
    EXPECT_TRUE(device->IsChannel(s, 2));
    other->Release();
    s->Release();
}

TEST_F(SoundDeviceWiiTest, StopAllSoundsSparesMusicAndInterfaceSoundsAndPauseAllResumeAllReachEveryChannel) {
    Start();
    FSample* part = Pcm("Part", 1, 16, 32000, 5000);
    FSample* ui = Pcm("Ui", 1, 16, 32000, 5000);
    FSample* music = Ogg("Music", 2, 32000, 20000);
    // Four kinds of sound take channels 0 to 3: a level sound, an interface sound without flags,
    // streamed music and a looping level sound. SOUND_LEVEL decides what StopAllSounds ends, while
    // pausing and resuming ignore the flags.
    ASSERT_EQ(device->PlaySound(part, FSoundDevice::SOUND_LEVEL, -2, -1), 0);
    ASSERT_EQ(device->PlaySound(ui, 0, -2, -1), 1);
    ASSERT_EQ(device->PlaySound(music, FSoundDevice::SOUND_STREAM | FSoundDevice::SOUND_LOOP, -2, -1), 2);
    ASSERT_EQ(device->PlaySound(part, FSoundDevice::SOUND_LEVEL | FSoundDevice::SOUND_LOOP, -2, -1), 3);
    AXHostRunFrames(1);
    device->PauseAllSounds();
    for (int i = 0; i < 4; i++) EXPECT_EQ(Number(i), FSoundDeviceWii::STATE_PAUSED) << i;
    device->ResumeAllSounds();
    for (int i = 0; i < 4; i++) EXPECT_EQ(Number(i), FSoundDeviceWii::STATE_START) << i;
    device->StopAllSounds();
    EXPECT_EQ(Number(0), FSoundDeviceWii::STATE_FINISHED);
    EXPECT_EQ(Number(1), FSoundDeviceWii::STATE_START);
    EXPECT_EQ(Number(2), FSoundDeviceWii::STATE_START);
    EXPECT_EQ(Number(3), FSoundDeviceWii::STATE_FINISHED);
    // One frame lets the update free the two finished channels. Three voices remain: one for the
    // interface sound and two for the stereo music.
    AXHostRunFrames(1);
    EXPECT_FALSE(device->IsPlaying(part));
    EXPECT_TRUE(device->IsPlaying(ui));
    EXPECT_TRUE(device->IsPlaying(music));
    EXPECT_EQ(AXHostVoicesInUse(), 3u);
    part->Release();
    ui->Release();
    music->Release();
}

TEST_F(SoundDeviceWiiTest, VolumeAndPanSetTheVoicesLevels) {
    Start();
    FSample* mono = Pcm("Mono", 1, 16, 32000, 5000);
    FSample* stereo = Ogg("Stereo", 2, 32000, 5000);
    ASSERT_EQ(device->PlaySound(mono, 0, -2, -1), 0);
    ASSERT_EQ(device->PlaySound(stereo, FSoundDevice::SOUND_STREAM, -2, -1), 1);
    const AXVoice* m = device->GetChannel(0)->voice[0];
    const AXVoice* l = device->GetChannel(1)->voice[0];
    const AXVoice* r = device->GetChannel(1)->voice[1];
    // The level is the volume times 0x8000, kept between 0 and 0x8000: 0.25 gives 0x2000, and 1 /
    // 32768 still gives 1. Negative values and NAN become silence, and anything above 1 is full
    // level.
    const struct {
        float volume;
        uint16_t level;
    } volumes[] = {{1.0f, 0x8000}, {0.5f, 0x4000}, {2.0f, 0x8000}, {-0.5f, 0}, {0.0f, 0}, {NAN, 0},
                   {0.25f, 0x2000}, {1.0f / 32768.0f, 1}};
    for (const auto& v : volumes) {
        SCOPED_TRACE(v.volume);
        EXPECT_EQ(device->SetVolume(0, v.volume), 1);
        EXPECT_EQ(m->mix.left, v.level);
        EXPECT_EQ(m->mix.right, v.level);
        EXPECT_EQ(m->mix.auxALeft, 0);
        // This overload finds the channel by its sample. Each voice of a stereo sound feeds one
        // side, so the other side must stay 0 whatever the volume.
        EXPECT_EQ(device->SetVolume(stereo, v.volume), 1);
        EXPECT_EQ(l->mix.left, v.level);
        EXPECT_EQ(l->mix.right, 0);
        EXPECT_EQ(r->mix.left, 0);
        EXPECT_EQ(r->mix.right, v.level);
    }
    // The range -10000 to 10000 maps onto the mixer's 0 to 127. The expected values fit (pan +
    // 10000) * 128 / 20000, rounded down and held at 127: 5000 gives 96, -1 gives 63, and 10000
    // would give 128 without the limit.
    const struct {
        int pan;
        int mixer;
    } pans[] = {{-10000, 0}, {0, 64}, {5000, 96}, {-5000, 32}, {9999, 127}, {10000, 127}, {30000, 127},
                {-30000, 0}, {1, 64}, {-1, 63}};
    for (const auto& p : pans) {
        SCOPED_TRACE(p.pan);
        EXPECT_EQ(device->SetPan(0, p.pan), 1);
        EXPECT_EQ(MIXGetPan(device->GetChannel(0)->voice[0]), p.mixer);
        // On a stereo sound the call succeeds but does nothing, because the voices' pans of 0 and
        // 127 are what keeps the two channels apart.
        EXPECT_EQ(device->SetPan(1, p.pan), 1);  // two voices: unchanged
        EXPECT_EQ(MIXGetPan(device->GetChannel(1)->voice[0]), 0);
        EXPECT_EQ(MIXGetPan(device->GetChannel(1)->voice[1]), 127);
    }
    // Ratios are taken against the output rate of 32000: 16000 gives 0.5, which is 0x8000, and
    // 64000 gives 2.0, which is 0x20000 and must reach both voices.
    EXPECT_EQ(device->SetFrequency(0, 16000), 1);
    EXPECT_EQ(m->src.ratio, 0x8000u);
    EXPECT_EQ(device->SetFrequency(stereo, 64000), 1);
    EXPECT_EQ(l->src.ratio, 0x20000u);
    EXPECT_EQ(r->src.ratio, 0x20000u);
    mono->Release();
    stereo->Release();
}

TEST_F(SoundDeviceWiiTest, ChannelValuesOutsideTheTableAreRefusedAndLoggedOnce) {
    Start(4);
    FSample* s = Pcm("S", 1, 16, 32000, 100);
    EXPECT_EQ(device->PlaySound(s, 0, -1, -1), -1);
    // Remotes are numbered 0 to 3 and -1 stands for none. Calls refused for a bad remote, a null
    // sample or channel -1 log nothing, as the error count further down shows.
    EXPECT_EQ(device->PlaySound(s, 0, -2, 4), -1);  // no fifth remote
    EXPECT_EQ(device->PlaySound(s, 0, -2, -2), -1);
    EXPECT_EQ(device->PlaySound(nullptr, 0, -2, -1), -1);
    // -1 is no channel: every operation answers 1, IsPlaying and IsInitial true.
    EXPECT_EQ(device->StopSound(-1), 1);
    EXPECT_EQ(device->PauseSound(-1, 1), 1);
    EXPECT_EQ(device->ResumeSound(-1), 1);
    EXPECT_EQ(device->SetVolume(-1, 1.0f), 1);
    EXPECT_EQ(device->SetPan(-1, 0), 1);
    EXPECT_EQ(device->SetFrequency(-1, 22050), 1);
    EXPECT_TRUE(device->IsPlaying(-1));
    EXPECT_TRUE(device->IsInitial(-1));
    EXPECT_EQ(TakeErrors(), 0);
    // Other values: 0, false, and -1 from PlaySound; the device logs the
    // first only, so a caller in a loop does not fill the log.
    EXPECT_EQ(device->PlaySound(s, 0, 4, -1), -1);
    for (int channel : {4, -3, 1000, INT32_MIN}) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(device->StopSound(channel), 0);
        EXPECT_EQ(device->PauseSound(channel, 1), 0);
        EXPECT_EQ(device->ResumeSound(channel), 0);
        EXPECT_EQ(device->SetVolume(channel, 1.0f), 0);
        EXPECT_EQ(device->SetPan(channel, 0), 0);
        EXPECT_EQ(device->SetFrequency(channel, 22050), 0);
        EXPECT_FALSE(device->IsPlaying(channel));
        EXPECT_FALSE(device->IsInitial(channel));
        EXPECT_FALSE(device->IsChannel(s, channel));
    }
    // One error for all the refused calls since the last count: the PlaySound on channel 4 spent
    // it, and the loop's four bad values with their nine operations each added none.
    EXPECT_EQ(TakeErrors(), 1);
    EXPECT_EQ(AXHostVoicesInUse(), 0u);
    s->Release();
}

TEST_F(SoundDeviceWiiTest, PerSampleOperationsReachEveryChannelOfTheSampleAndIsPlayingAsksTheFirst) {
    Start();
    FSample* s = Pcm("S", 1, 16, 32000, 500);
    FSample* other = Pcm("Other", 1, 16, 32000, 50000);
    ASSERT_EQ(device->PlaySound(s, 0, 2, -1), 2);
    ASSERT_EQ(device->PlaySound(other, 0, 3, -1), 3);
    // 500 samples end in the sixth frame, and two more frames bring the channel to the free state.
    // The freed channel still names its sample, which is why it takes part in the lookup below.
    AXHostRunFrames(10);  // channel 2 has ended
    ASSERT_EQ(Number(2), FSoundDeviceWii::STATE_FREE);
    ASSERT_EQ(device->PlaySound(s, FSoundDevice::SOUND_LOOP, 5, -1), 5);
    ASSERT_EQ(device->PlaySound(s, FSoundDevice::SOUND_LOOP, 7, -1), 7);
    // IsPlaying by sample asks the lowest channel that carries it. Channel 2 is free and answers
    // no, although channels 5 and 7 are about to play the same sample.
    EXPECT_FALSE(device->IsPlaying(s));  // channel 2 answers
    EXPECT_EQ(device->SetVolume(s, 0.5f), 1);
    EXPECT_EQ(device->GetChannel(5)->voice[0]->mix.left, 0x4000);
    EXPECT_EQ(device->GetChannel(7)->voice[0]->mix.left, 0x4000);
    EXPECT_EQ(device->GetChannel(3)->voice[0]->mix.left, 0x8000);
    // Moves channels 5 and 7 from the start request to playing before they are paused.
    AXHostRunFrames(1);
    EXPECT_EQ(device->PauseSound(s, 0), 1);
    EXPECT_EQ(Number(5), FSoundDeviceWii::STATE_PAUSED);
    EXPECT_EQ(Number(7), FSoundDeviceWii::STATE_PAUSED);
    EXPECT_EQ(Number(3), FSoundDeviceWii::STATE_PLAYING);
    EXPECT_EQ(device->ResumeSound(s), 1);
    EXPECT_EQ(Number(5), FSoundDeviceWii::STATE_START);
    EXPECT_EQ(device->StopSound(s), 1);
    EXPECT_EQ(Number(5), FSoundDeviceWii::STATE_FINISHED);
    EXPECT_EQ(Number(7), FSoundDeviceWii::STATE_FINISHED);
    EXPECT_EQ(Number(3), FSoundDeviceWii::STATE_PLAYING);
    EXPECT_TRUE(device->IsPlaying(other));
    s->Release();
    other->Release();
}

TEST_F(SoundDeviceWiiTest, ResetFreesPlayingAndFinishedChannelsAtOnce) {
    Start();
    FSample* s = Pcm("S", 1, 16, 32000, 50000);
    ASSERT_EQ(device->PlaySound(s, 0, 0, -1), 0);
    ASSERT_EQ(device->PlaySound(s, 0, 1, -1), 1);
    ASSERT_EQ(device->PlaySound(s, 0, 2, -1), 2);
    // The frame turns the three requests into playing sounds. Pausing channel 1 and requesting
    // channel 3 afterwards, without another frame, gives Reset three different states to meet.
    AXHostRunFrames(1);
    device->PauseSound(1, 0);
    ASSERT_EQ(device->PlaySound(s, 0, 3, -1), 3);  // start requested
    device->Reset();
    EXPECT_EQ(Number(0), FSoundDeviceWii::STATE_FREE);
    EXPECT_EQ(Number(1), FSoundDeviceWii::STATE_PAUSED);
    EXPECT_EQ(Number(2), FSoundDeviceWii::STATE_FREE);
    EXPECT_EQ(Number(3), FSoundDeviceWii::STATE_START);
    EXPECT_EQ(device->GetChannel(0)->resourceId, 0u);
    EXPECT_EQ(AXHostVoicesInUse(), 2u);
    // One reference is the test's, the other two belong to the channels Reset spared. The freed
    // channels dropped theirs at once, without waiting for a Tick.
    EXPECT_EQ(s->GetRefCount(), 3);  // held by channels 1 and 3
    // Exit leaves no channel with a voice or a sample.
    device->Exit();
    EXPECT_EQ(s->GetRefCount(), 1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(device->GetChannel(i)->voice[0], nullptr) << i;
    s->Release();
}

// ---- streaming ---------------------------------------------------------------------

TEST_F(SoundDeviceWiiTest, AStereoStreamIsHeardWholeAndWithoutGapsForLengthsEndingInEitherHalf) {
    // 2048 frames a buffer, 1024 a half: the streams end in the first half
    // (5000: 904 into a buffer) and in the second (6000: 1904).
    for (long frames : {5000L, 6000L, 1500L}) {
        SCOPED_TRACE(frames);
        Start();
        FSample* music = Ogg("Music", 2, 32000, frames);
        std::vector<int16_t> decoded = Decoded(music);
        ASSERT_EQ(decoded.size(), size_t(frames) * 2);
        AXHostSetCapture(true);
        AXHostTakeCapture();
        ASSERT_EQ(device->PlaySound(music, FSoundDevice::SOUND_STREAM, -2, -1), 0);
        int guard = 0;
        while (Number(0) != FSoundDeviceWii::STATE_FREE && guard++ < 400) AXHostRunFrames(1);
        ASSERT_EQ(Number(0), FSoundDeviceWii::STATE_FREE);
        std::vector<int16_t> out = AXHostTakeCapture();
        ASSERT_GE(out.size(), decoded.size());
        // The stream has the output rate and plays at full level, so the capture must equal the
        // decoded values exactly. A buffer half filled too late or twice would show as the first
        // index that differs.
        for (size_t i = 0; i < decoded.size(); i++) ASSERT_EQ(out[i], decoded[i]) << i;
        for (size_t i = decoded.size(); i < out.size(); i++) ASSERT_EQ(out[i], 0) << i;
        // At most the silent rest of two buffers follows.
        EXPECT_LE(out.size() - decoded.size(), size_t(2 * 4096 + 3 * 96 * 2));
        // The device is ended in every round, because Start in the next one makes another and
        // would lose this pointer.
        device->Exit();
        device->Release();
        device = nullptr;
        music->Release();
    }
}

TEST_F(SoundDeviceWiiTest, ALoopingStreamRestartsOnItsChannelAtTheNextTick) {
    Start();
    FSample* music = Ogg("Music", 2, 32000, 3000);
    std::vector<int16_t> decoded = Decoded(music);
    m_Log.lines.clear();
    const uint32_t flags = FSoundDevice::SOUND_STREAM | FSoundDevice::SOUND_LOOP;
    ASSERT_EQ(device->PlaySound(music, flags, 4, -1), 4);
    // The device writes this line when it starts a stream, so counting it tells whether the
    // restart really went through another start. Changing the text in the device breaks the count.
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_DEFAULT, L"bla bla bla\n"), 1);
    int guard = 0;
    while (!(State(4) & FSoundDeviceWii::STATE_RESTART) && guard++ < 400) AXHostRunFrames(1);
    // The frame update only marks the end of a looping stream with this flag, and the sound still
    // counts as playing. Setting the stream up again is left to Tick on the main thread.
    ASSERT_TRUE(State(4) & FSoundDeviceWii::STATE_RESTART);
    AXHostRunFrames(3);  // nothing happens to it until the main thread's step
    EXPECT_EQ(Number(4), FSoundDeviceWii::STATE_PLAYING);
    EXPECT_TRUE(device->IsPlaying(music));
    device->Tick(0.0f);
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_DEFAULT, L"bla bla bla\n"), 2);
    // Compares the whole word, so the restart flag must be gone as well as the state being right.
    // The flags and the remote below must be those of the first start, or the music would not loop
    // a second time.
    EXPECT_EQ(State(4), uint32_t(FSoundDeviceWii::STATE_START | FSoundDeviceWii::STATE_STEREO));
    EXPECT_EQ(device->GetChannel(4)->flags, 0x80000001u);
    EXPECT_EQ(device->GetChannel(4)->remote, -1);
    AXHostSetCapture(true);
    AXHostTakeCapture();
    AXHostRunFrames(20);
    std::vector<int16_t> out = AXHostTakeCapture();
    // 20 frames of 96 samples are 1920 stereo frames, fewer than the 3000 of the music, so the
    // comparison stays within one pass and shows that it begins again at the first sample.
    for (size_t i = 0; i < 2 * 96 * 20 && i < decoded.size(); i++) ASSERT_EQ(out[i], decoded[i]) << i;
    music->Release();
}

TEST_F(SoundDeviceWiiTest, TickAdvancesTheSteppedAudioClockByItsStep) {
    Start();
    const uint64_t before = AXHostFrameCount();
    // At 32000 samples a second and 96 a frame, one step of 1/60 s is 5.56 frames. The fraction
    // has to be carried over to the next step: dropping it would give 60 * 5 = 300 frames instead
    // of 333.
    for (int i = 0; i < 60; i++) device->Tick(1.0f / 60.0f);
    // A second of audio is 333.3 frames.
    EXPECT_NEAR(double(AXHostFrameCount() - before), 1000.0 / 3.0, 1.0);
    // Steps that are no length of time advance nothing, and they may not spoil the carried
    // fraction either.
    device->Tick(NAN);
    device->Tick(-1.0f);
    EXPECT_NEAR(double(AXHostFrameCount() - before), 1000.0 / 3.0, 1.0);
}

// ---- 3D placement -----------------------------------------------------------------------

TEST_F(SoundDeviceWiiTest, ThreeDimensionalSoundsArePlacedFromTheListenerEachFrame) {
    Start();
    FSample* s = Pcm("Part", 1, 16, 32000, 5000);
    const uint32_t flags = FSoundDevice::SOUND_3D | FSoundDevice::SOUND_LOOP | FSoundDevice::SOUND_LEVEL;
    ASSERT_EQ(device->PlaySound(s, flags, -2, -1), 0);
    const AXART3D& art = device->GetChannel(0)->art3D;
    EXPECT_EQ(art.header.type, AXART_TYPE_3D);
    EXPECT_EQ(device->GetChannel(0)->artAuxAVolume.attenuation, AXART_ATTENUATION_SILENT);
    // The device's formula adds or subtracts 3.14, while the arc tangent brings in the true pi.
    // The two differ by 0.0016, more than the tolerance of 0.0001 below, so one cannot be put in
    // place of the other in the expected values.
    const float pi = 3.14159265358979f;
    // The sound's position goes through the listener's view (LookAt of the
    // listener's position, position + front and up) as it stands; h = 3.14 -
    // atan2(x, z) for x > 0, else -atan2(x, z) - 3.14, v likewise from y, of
    // the transformed (x, y, z). At the origin looking along +z with up +y
    // (the start values) a sound (x, y, z) lies x to the right, y up and z
    // ahead; the view is built on z-negated points, so a listener moved along
    // z or turned away from z sees the sound mirrored along its view axis.
    const FVector3 alongZ(0, 0, 1), alongX(1, 0, 0);
    // Taking "ahead right" as an example: for (3, 0, 4), x is positive, atan2(3, 4) is 0.6435, and
    // h is 3.14 - 0.6435 = 2.4965. y is 0, so v is -3.14, and the distance is the root of 9 + 16,
    // which is 5.
    const struct {
        const char* where;
        FVector3 listener, front;
        FVector3 position;
        float h, v, d;
    } cases[] = {
        {"ahead", {0, 0, 0}, alongZ, {0, 0, 5}, -3.14f, -3.14f, 5},
        {"behind", {0, 0, 0}, alongZ, {0, 0, -5}, -pi - 3.14f, -pi - 3.14f, 5},
        {"right", {0, 0, 0}, alongZ, {4, 0, 0}, 3.14f - pi / 2, -3.14f, 4},
        {"left", {0, 0, 0}, alongZ, {-4, 0, 0}, pi / 2 - 3.14f, -3.14f, 4},
        {"above", {0, 0, 0}, alongZ, {0, 3, 0}, -3.14f, 3.14f - pi / 2, 3},
        {"ahead right", {0, 0, 0}, alongZ, {3, 0, 4}, 3.14f - float(std::atan2(3.0, 4.0)), -3.14f, 5},
        // Moved along z: the distance along the view axis changes side.
        {"listener moved", {0, 0, -10}, alongZ, {0, 0, 0}, -pi - 3.14f, -pi - 3.14f, 10},
        {"listener past it", {0, 0, 10}, alongZ, {0, -2, 0}, -3.14f, -float(std::atan2(-2.0, 10.0)) - 3.14f,
         std::sqrt(104.0f)},
        {"moved sideways", {2, 0, 0}, alongZ, {5, 0, 0}, 3.14f - pi / 2, -3.14f, 3},
        // Facing +x: a sound straight ahead lies on the view axis at -5.
        {"facing +x, on its axis", {0, 0, 0}, alongX, {5, 0, 0}, -pi - 3.14f, -pi - 3.14f, 5},
        {"facing +x, a sound along +z", {0, 0, 0}, alongX, {0, 0, 5}, 3.14f - pi / 2, -3.14f, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(device->SetListenerPosition(c.listener), 1);
        // The return value is not checked here, because this call answers 0 even when it takes
        // effect.
        device->SetListenerOrientation(c.front, FVector3(0, 1, 0));
        EXPECT_EQ(device->SetSoundPosition(0, c.position), 1);
        // The setters only store their values. The angles and the distance are worked out in the
        // frame update, from whatever is stored by then.
        AXHostRunFrames(1);
        EXPECT_NEAR(art.horizontalAngle, c.h, 1e-4f);
        EXPECT_NEAR(art.verticalAngle, c.v, 1e-4f);
        EXPECT_NEAR(art.distance, c.d, 1e-4f);
        EXPECT_EQ(art.update, 1u);
    }
    device->SetListenerOrientation(alongZ, FVector3(0, 1, 0));
    device->SetListenerPosition(FVector3(0, 0, 0));

    // Closing speed: the first update starts from distance 0; a still sound
    // then closes at 0, an approaching one at its speed per audio frame.
    device->SetSoundPosition(0, FVector3(0, 0, 5));
    AXHostRunFrames(1);
    ASSERT_EQ(device->PlaySound(s, flags, -2, -1), 1);
    const AXART3D& moving = device->GetChannel(1)->art3D;
    std::vector<float> still, closing;
    for (int frame = 0; frame < 4; frame++) {
        device->SetSoundPosition(0, FVector3(0, 0, 5));
        // The distances are 20, 18, 16 and 14. The closing speed is the previous distance minus
        // the new one: 0 - 20 = -20 in the first frame, then 2 in each of the others.
        device->SetSoundPosition(1, FVector3(0, 0, 20.0f - 2.0f * float(frame)));
        AXHostRunFrames(1);
        still.push_back(art.closingSpeed);
        closing.push_back(moving.closingSpeed);
    }
    EXPECT_EQ(still, (std::vector<float>{0, 0, 0, 0}));  // it stood at 5 before
    EXPECT_EQ(closing, (std::vector<float>{-20, 2, 2, 2}));
    EXPECT_EQ(device->GetSoundPosition(1).z, 14.0f);
    s->Release();
}

TEST_F(SoundDeviceWiiTest, ThreeDimensionalVolumeIsAnAttenuationAndFrequencyTheArticulationsRate) {
    Start();
    FSample* s = Pcm("Part", 1, 16, 22050, 5000);
    ASSERT_EQ(device->PlaySound(s, FSoundDevice::SOUND_3D, -2, -1), 0);
    const Channel* c = device->GetChannel(0);
    const uint32_t ratio = c->voice[0]->src.ratio;
    // The attenuation is 20 * log10(volume) in tenths of a decibel, held as 16.16 fixed point: 0.5
    // gives -60 and 0.1 gives -200. Zero, negative values and NAN are set to -1000. The upper
    // limit 32767 is the largest whole part that fits the 32-bit value.
    const struct {
        float volume;
        int32_t tenths;
    } volumes[] = {{1.0f, 0}, {0.5f, -60}, {0.1f, -200}, {0.0f, -1000}, {-1.0f, -1000}, {NAN, -1000},
                   {2.0f, 60}, {INFINITY, 32767}};
    for (const auto& v : volumes) {
        SCOPED_TRACE(v.volume);
        EXPECT_EQ(device->SetVolume(0, v.volume), 1);
        EXPECT_EQ(c->artVolume.attenuation, v.tenths * 65536);
        EXPECT_EQ(c->voice[0]->mix.left, 0x8000);  // the articulation sets the levels
    }
    EXPECT_EQ(device->SetFrequency(0, 44100), 1);
    EXPECT_EQ(c->sound.sampleRate, 44100.0f);
    // The call may not write the voice's ratio itself. The articulation owns it and derives it
    // from the stored rate when it is next serviced.
    EXPECT_EQ(c->voice[0]->src.ratio, ratio);
    // The articulation makes the ratio from the rate at its next service.
    AXHostRunFrames(2);
    EXPECT_NEAR(double(c->voice[0]->src.ratio) / 65536.0, 44100.0 / 32000.0, 0.01);
    s->Release();
}

TEST_F(SoundDeviceWiiTest, ARemotesSoundHasNoArticulationAndOnlyStoresItsPosition) {
    Start();
    FSample* s = Pcm("Part", 1, 16, 32000, 5000);
    AXHostSetCallLog(true);
    ASSERT_EQ(device->PlaySound(s, FSoundDevice::SOUND_3D, -2, 1), 0);
    EXPECT_TRUE(Calls({"AXART"}).empty());
    const Channel* c = device->GetChannel(0);
    // The 3D flag is removed from the channel when a remote is given, so the later frame updates
    // skip the placement and leave the articulation's fields at 0. The position can still be set
    // and read back.
    EXPECT_EQ(c->flags & FSoundDevice::SOUND_3D, 0u);
    EXPECT_EQ(c->remote, 1);
    EXPECT_EQ(device->SetSoundPosition(0, FVector3(1, 2, 3)), 1);
    AXHostRunFrames(2);
    EXPECT_EQ(device->GetSoundPosition(0).y, 2.0f);
    EXPECT_EQ(c->art3D.update, 0u);
    EXPECT_EQ(c->art3D.distance, 0.0f);
    s->Release();
}

TEST_F(SoundDeviceWiiTest, ThreeDimensionalSettingsWithoutEffectGiveTheirFixedAnswers) {
    Start();
    EXPECT_EQ(device->SetMaxSoundDistance(0, 50.0f), 1);
    EXPECT_EQ(device->GetMaxSoundDistance(0), 0.0f);
    EXPECT_EQ(device->SetMinSoundDistance(0, 5.0f), 1);
    EXPECT_EQ(device->GetMinSoundDistance(0), 0.0f);
    EXPECT_EQ(device->SetSoundRolloffFactor(0, 3.0f), 1);
    EXPECT_EQ(device->GetSoundRolloffFactor(0), 1.0f);
    EXPECT_EQ(device->SetSoundConeOrientation(0, FVector3(1, 0, 0)), 0);
    EXPECT_EQ(device->GetSoundConeOrientation(0).x, 0.0f);
    EXPECT_EQ(device->SetSoundConeOutsideVolume(0, 5), 0);
    EXPECT_EQ(device->GetSoundConeOutsideVolume(0), 0);
    EXPECT_EQ(device->SetSoundConeAngles(0, 10, 20), 1);
    // Start values other than 0 show that the getter returns success without writing to either
    // argument.
    unsigned long inside = 7, outside = 9;
    EXPECT_EQ(device->GetSoundConeAngles(0, &inside, &outside), 1);
    EXPECT_EQ(inside, 7u);
    EXPECT_EQ(outside, 9u);
    EXPECT_EQ(device->SetListenerVelocity(FVector3(1, 1, 1)), 1);
    EXPECT_EQ(device->GetListenerVelocity().x, 0.0f);
    EXPECT_EQ(device->SetListenerRolloffFactor(2.0f), 0);
    EXPECT_EQ(device->GetListenerRolloffFactor(), 0.0f);
    // Returns 0 although the vectors are stored, as the getter proves. A caller cannot read this 0
    // as a failure.
    EXPECT_EQ(device->SetListenerOrientation(FVector3(1, 0, 0), FVector3(0, 0, 1)), 0);
    FVector3 front, up;
    EXPECT_EQ(device->GetListenerOrientation(front, up), 1);
    EXPECT_EQ(front.x, 1.0f);
    EXPECT_EQ(up.z, 1.0f);
    EXPECT_EQ(device->SetListenerPosition(FVector3(4, 5, 6)), 1);
    EXPECT_EQ(device->GetListenerPosition().y, 5.0f);
    EXPECT_EQ(device->SetSoundPosition(-1, FVector3(1, 1, 1)), 1);
    EXPECT_EQ(device->GetSoundPosition(-1).x, 0.0f);
    // Unlike the settings above, the distance and Doppler factors do have an effect: they are
    // handed straight to the articulation library, where they are read back.
    EXPECT_EQ(device->SetListenerDistanceFactor(10000000.0f), 1);
    EXPECT_EQ(AXARTGet3DDistanceScale(), 10000000.0f);
    EXPECT_EQ(device->SetListenerDopplerFactor(20.0f), 1);
    EXPECT_EQ(AXARTGet3DDopplerScale(), 20.0f);
}

TEST_F(SoundDeviceWiiTest, ABadListenerKeepsTheLastViewAndABadPositionPlaysAtTheListener) {
    Start();
    FSample* s = Pcm("Part", 1, 16, 32000, 5000);
    ASSERT_EQ(device->PlaySound(s, FSoundDevice::SOUND_3D | FSoundDevice::SOUND_LOOP, -2, -1), 0);
    const AXART3D& art = device->GetChannel(0)->art3D;
    device->SetSoundPosition(0, FVector3(4, 0, 0));
    AXHostRunFrames(1);
    // The angle seen through the last usable view. The sound stays at (4, 0, 0), so each bad
    // listener below must reproduce this value and the distance 4.
    const float right = art.horizontalAngle;
    m_Log.lines.clear();
    const struct {
        FVector3 front, up, position;
    } listeners[] = {
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}},        // no front
        {{0, 2, 0}, {0, 1, 0}, {0, 0, 0}},        // front along up
        {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}},        // no up
        {{0, 0, NAN}, {0, 1, 0}, {0, 0, 0}},      //
        {{0, 0, 1}, {0, 1, 0}, {NAN, 0, 0}},      // no position
        {{0, 0, 1}, {0, 1, 0}, {INFINITY, 0, 0}}, //
    };
    for (const auto& l : listeners) {
        device->SetListenerOrientation(l.front, l.up);
        device->SetListenerPosition(l.position);
        AXHostRunFrames(1);
        EXPECT_EQ(art.horizontalAngle, right);
        EXPECT_EQ(art.distance, 4.0f);
        // The problem is met in the frame update, but its warning is given from the main thread's
        // step. A step of 0 allows that without running more audio.
        device->Tick(0.0f);
    }
    // Six bad listeners in a row give one warning, since the frame update would otherwise repeat
    // it for every frame.
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_WARNING, L"gives no view"), 1);
    device->SetListenerOrientation(FVector3(0, 0, 1), FVector3(0, 1, 0));
    device->SetListenerPosition(FVector3(0, 0, 0));
    for (float bad : {NAN, INFINITY}) {
        device->SetSoundPosition(0, FVector3(bad, 0, 0));
        AXHostRunFrames(1);
        // A position that is not finite is replaced by a placement at the listener: both angles
        // and the distance are exactly 0, not the -3.14 the formula yields for a sound straight
        // ahead.
        EXPECT_EQ(art.horizontalAngle, 0.0f);
        EXPECT_EQ(art.verticalAngle, 0.0f);
        EXPECT_EQ(art.distance, 0.0f);
        device->Tick(0.0f);
    }
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_WARNING, L"not finite"), 1);
    // The mixer stays finite.
    AXHostSetCapture(true);
    AXHostRunFrames(2);
    EXPECT_EQ(device->GetChannel(0)->voice[0]->state, AX_VOICE_RUN);
    s->Release();
}

// ---- the console's menu ------------------------------------------------------------

TEST_F(SoundDeviceWiiTest, TheSystemMenuSilencesEverythingThenEndsLevelSoundsAndMusicContinues) {
    Start();
    FSample* music = Ogg("Music", 2, 32000, 20000);
    std::vector<int16_t> decoded = Decoded(music);
    Bytes zeros(2000, 0);
    FSample* part = Make<FSample>("Part");
    // The level sound consists of zeros, so it occupies a voice and a channel without changing the
    // capture. What is heard can then be compared with the music alone.
    ASSERT_TRUE(part->Init(FSample::FORMAT_PCM, 1, 16, 32000, 2000, 2000, zeros.data()));
    AXHostSetCapture(true);
    AXHostTakeCapture();
    ASSERT_EQ(device->PlaySound(music, FSoundDevice::SOUND_STREAM | FSoundDevice::SOUND_LOOP, -2, -1), 0);
    ASSERT_EQ(device->PlaySound(part, FSoundDevice::SOUND_LEVEL | FSoundDevice::SOUND_LOOP, -2, -1), 1);
    AXHostRunFrames(30);
    std::vector<int16_t> heard = AXHostTakeCapture();

    AXHostSetCallLog(true);
    device->EnterSystemMenu();
    // The first call cancels the speaker alarm and stops the three voices directly: two of the
    // music and one of the part. The repeated call must add nothing to the log below.
    device->EnterSystemMenu();  // nothing more
    device->PauseAllSounds();
    EXPECT_EQ(Calls({"OSCancelAlarm", "AXSetVoiceState"}),
              (std::vector<std::string>{"OSCancelAlarm", "AXSetVoiceState 0 0", "AXSetVoiceState 1 0",
                                        "AXSetVoiceState 2 0"}));
    AXHostRunFrames(50);
    // Taking the capture here also discards the silence of the menu, so the piece recorded
    // afterwards can be joined directly to the one recorded before.
    for (int16_t v : AXHostTakeCapture()) ASSERT_EQ(v, 0);
    EXPECT_EQ(Number(0), FSoundDeviceWii::STATE_PAUSED);  // the frames rest
    // While the menu is open the frame update does no work at all. The pause requested above is
    // therefore recorded in the state but not acted upon.
    EXPECT_TRUE(Calls({"MIXUpdateSettings", "AXSetVoiceState"}).empty());

    // Leave has to come before ResumeAllSounds: it finishes the level sounds, which the resume
    // then passes over, and it arms the speaker alarm again.
    device->LeaveSystemMenu();
    device->ResumeAllSounds();
    EXPECT_EQ(Number(1), FSoundDeviceWii::STATE_FINISHED);  // a level sound ends
    EXPECT_EQ(Number(0), FSoundDeviceWii::STATE_START);
    EXPECT_EQ(Calls({"OSSetPeriodicAlarm"}), std::vector<std::string>{"OSSetPeriodicAlarm 405000"});
    AXHostRunFrames(30);
    std::vector<int16_t> after = AXHostTakeCapture();
    heard.insert(heard.end(), after.begin(), after.end());
    ASSERT_EQ(heard.size(), size_t(60 * 96 * 2));
    // The two pieces of 30 frames must join without a missing or repeated sample, so the 60 frames
    // equal the first 5760 stereo frames of the music.
    for (size_t i = 0; i < heard.size(); i++) ASSERT_EQ(heard[i], decoded[i]) << i;
    EXPECT_EQ(Number(1), FSoundDeviceWii::STATE_FREE);

    // A Leave without Enter changes nothing.
    ASSERT_EQ(device->PlaySound(part, FSoundDevice::SOUND_LEVEL, 1, -1), 1);
    // With no menu open, a level sound must survive this call and the alarm must not be armed a
    // second time.
    device->LeaveSystemMenu();
    EXPECT_EQ(Number(1), FSoundDeviceWii::STATE_START);
    EXPECT_TRUE(Calls({"OSSetPeriodicAlarm"}).empty());
    music->Release();
    part->Release();
}

// ---- remote speakers --------------------------------------------------------------

// Speakers on scripted remotes: remote 1 connected, the speaker's commands
// and packets kept.
class SpeakerTest : public SoundDeviceWiiTest {
protected:
    void SetUp() override {
        SoundDeviceWiiTest::SetUp();
        WPADResetSettings();
        WPADHostSetSpeakerRecording(1);
        WPADSetConnected(1, 1);
    }
    void TearDown() override {
        // The base class ends the device first, while the remotes are still set up to receive its
        // last speaker commands. The remote settings are reset afterwards.
        SoundDeviceWiiTest::TearDown();
        AXHostSetRemoteCapture(false);
        AXHostTakeRemoteCapture();
        WPADResetSettings();
    }
    // The speaker commands given since the last call, as "REMOTE COMMAND".
    std::vector<std::string> TakeCommands() {
        // The recording keeps growing, so the position reached last time separates new commands
        // from old ones. In the strings, command 0 is off, 1 on, 2 mute, 3 unmute and 4 play: "1
        // 3" is an unmute for remote 1.
        std::vector<std::string> out;
        std::vector<WPADSpeakerCall> calls = WPADGetSpeakerCalls();
        for (size_t i = m_CommandsSeen; i < calls.size(); i++)
            out.push_back(std::to_string(calls[i].Chan) + " " + std::to_string(calls[i].Command));
        m_CommandsSeen = calls.size();
        return out;
    }
    size_t m_CommandsSeen = 0;
    // A mono 16-bit tone at 32000 Hz.
    static FSample* Tone(const char* name, double hz, uint32_t frames, double amplitude = 12000.0) {
        Bytes data(size_t(frames) * 2);
        for (uint32_t i = 0; i < frames; i++) {
            // The value goes through int16_t before uint16_t, so negative halves of the wave keep
            // their two's complement bits when the bytes are split off. 3200 frames last 0.1 s,
            // which is a third more than 33 audio frames.
            uint16_t v = uint16_t(int16_t(std::lround(amplitude * std::sin(6.283185307179586 * hz * i / 32000.0))));
            data[2 * i] = uint8_t(v >> 8);
            data[2 * i + 1] = uint8_t(v);
        }
        FSample* s = Make<FSample>(name);
        EXPECT_TRUE(s->Init(FSample::FORMAT_PCM, 1, 16, 32000, uint32_t(data.size()), uint32_t(data.size()),
                            data.data()));
        return s;
    }
};

TEST_F(SpeakerTest, AFirstSoundSwitchesTheSpeakerOnThenPlayThenUnmuteAndItsLastEndMutes) {
    Start();
    // Drops the commands that Init has sent, so that the following lists begin with the sound's
    // own.
    TakeCommands();
    FSample* s = Tone("Click", 440, 3200);  // 0.1 s
    ASSERT_EQ(device->PlaySound(s, 0, -2, 1), 0);
    EXPECT_EQ(device->speakerOn[1], 1);
    EXPECT_EQ(device->speakerFirstPacket[1], 1);
    EXPECT_EQ(TakeCommands(), std::vector<std::string>{"1 1"});
    // The "on" completes at the next pump and sends "play"; the first frame
    // starts the sound and unmutes.
    AXHostRunFrames(1);
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"1 4", "1 3"}));
    EXPECT_EQ(WPADHostIsSpeakerPlaying(1), 1);
    EXPECT_EQ(device->speakerUsers[1], 1);
    const Channel* c = device->GetChannel(0);
    EXPECT_EQ(c->voice[0]->rmtOn, 1);
    // The voice is routed to the remote's bus alone: full level for remote 1 and 0 for the
    // television.
    EXPECT_EQ(c->voice[0]->rmtMix.main1, 0x8000);  // GetFreeChannel's level 1.0
    EXPECT_EQ(c->voice[0]->mix.left, 0);           // silent on the television
    // A second sound on the same remote switches nothing on again.
    ASSERT_EQ(device->PlaySound(s, 0, -2, 1), 1);
    EXPECT_TRUE(TakeCommands().empty());
    // Both sounds last a little over 33 frames and began one frame apart, so 40 frames see both
    // end. The user count lets the first end pass without a mute.
    AXHostRunFrames(40);
    EXPECT_EQ(device->speakerUsers[1], 0);
    // Each start unmutes; the mute comes after the last of the two ends.
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"1 3", "1 2"}));
    EXPECT_EQ(WPADHostIsSpeakerMuted(1), 1);
    // Successive sounds: one unmute and one mute each.
    for (int round = 0; round < 2; round++) {
        ASSERT_GE(device->PlaySound(s, 0, -2, 1), 0);
        AXHostRunFrames(40);
    }
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"1 3", "1 2", "1 3", "1 2"}));
    // The speaker alarm sent packets of 20 bytes only to remote 1.
    std::vector<WPADSpeakerPacket> packets = WPADGetSpeakerPackets(1);
    ASSERT_FALSE(packets.empty());
    // A packet carries 40 samples at 4 bits each, which makes 20 bytes.
    for (const WPADSpeakerPacket& p : packets) ASSERT_EQ(p.Length, 20u);
    for (int r : {0, 2, 3}) EXPECT_TRUE(WPADGetSpeakerPackets(r).empty()) << r;
    EXPECT_EQ(device->speakerFirstPacket[1], 0);
    s->Release();
}

TEST_F(SpeakerTest, SoundingRemotesGet150PacketsASecondEach) {
    WPADSetConnected(3, 1);
    Start();
    FSample* s = Tone("Hum", 300, 32000);
    ASSERT_GE(device->PlaySound(s, FSoundDevice::SOUND_LOOP, -2, 1), 0);
    ASSERT_GE(device->PlaySound(s, FSoundDevice::SOUND_LOOP, -2, 3), 0);
    // Half a second passes first, so that the switching on is over. The step number then marks the
    // packets of exactly one second for the count.
    AXHostAdvanceSeconds(0.5);
    WPADHostSetStep(1);
    AXHostAdvanceSeconds(1.0);
    WPADHostSetStep(2);
    for (int r : {1, 3}) {
        int second = 0;
        for (const WPADSpeakerPacket& p : WPADGetSpeakerPackets(r)) second += p.Step == 1 ? 1 : 0;
        // The alarm's 405000 ticks are 1/150 s at the console's time base of 60.75 MHz. One packet
        // either way is allowed, as the second need not begin on an alarm.
        EXPECT_GE(second, 149) << r;
        EXPECT_LE(second, 151) << r;
    }
    EXPECT_TRUE(WPADGetSpeakerPackets(0).empty());
    s->Release();
}

TEST_F(SpeakerTest, DecodedPacketsMatchTheRemoteBusWithinTheCodecsError) {
    Start();
    FSample* s = Tone("Tone", 440, 32000);
    AXHostSetRemoteCapture(true);
    ASSERT_GE(device->PlaySound(s, FSoundDevice::SOUND_LOOP, -2, 1), 0);
    device->SetVolume(0, 0.8f);
    AXHostAdvanceSeconds(1.0);
    AXHostRemoteCapture bus = AXHostTakeRemoteCapture();
    std::vector<WPADSpeakerPacket> packets = WPADGetSpeakerPackets(1);
    ASSERT_GE(packets.size(), 140u);
    // The first packet starts the stream, every later one continues it: the
    // decoder follows the encoder only with these flags.
    std::vector<int16_t> decoded(packets.size() * 40);
    // One decoder state serves all packets. The encoding is adaptive, so decoding them out of
    // order or restarting in between would lose the track of the encoder.
    WENCInfo decoder{};
    for (size_t k = 0; k < packets.size(); k++) {
        ASSERT_EQ(packets[k].First, k == 0 ? 1 : 0) << k;  // the speaker was set playing once
        WENCHostDecode(&decoder, k == 0 ? WENC_FLAG_FIRST : WENC_FLAG_CONT, packets[k].Data, 40, &decoded[40 * k]);
    }
    // The packets are consecutive bus samples from where the read position
    // stood when the first was sent; find it.
    const std::vector<int16_t>& samples = bus.Samples[1];
    ASSERT_GE(samples.size(), decoded.size());
    double bestError = -1, signal = 0;
    size_t bestAt = 0;
    // Tries the first 400 offsets and keeps the one with the smallest sum of squared differences.
    // The packets begin some way into the capture, because the speaker needs time to switch on.
    for (size_t at = 0; at + decoded.size() <= samples.size() && at < 400; at++) {
        double error = 0;
        for (size_t i = 0; i < decoded.size(); i++) error += std::pow(double(samples[at + i]) - decoded[i], 2);
        if (bestError < 0 || error < bestError) {
            bestError = error;
            bestAt = at;
        }
    }
    for (size_t i = 0; i < decoded.size(); i++) signal += std::pow(double(samples[bestAt + i]), 2);
    ASSERT_GT(signal, 0.0);
    // 20 dB means that the error has at most a hundredth of the signal's energy. The lower limit
    // of 1.0 prevents a division by zero should the match be perfect.
    EXPECT_GE(10.0 * std::log10(signal / std::max(bestError, 1.0)), 20.0);
    EXPECT_EQ(bus.Fed[1][bestAt], 1);
    s->Release();
}

TEST_F(SpeakerTest, RemoteLevelsFollowTheSpeakerVolumeSetting) {
    Start();
    FSample* s = Tone("Click", 440, 32000);
    ASSERT_EQ(device->PlaySound(s, 0, -2, 2), 0);
    ASSERT_EQ(device->PlaySound(s, 0, -2, -1), 1);
    // The level is the volume, limited to 0 to 1, times 0x8000 times the setting / 127, rounded
    // down. For a setting of 64 and a volume of 0.5 that is 16384 * 64 / 127 = 8256.
    const struct {
        uint8_t setting;
        float volume;
        int level;
    } cases[] = {{127, 0.5f, 0x4000}, {64, 0.5f, 8256},  {127, 1.0f, 0x8000}, {127, 3.0f, 0x8000},
                 {127, -1.0f, 0},     {0, 1.0f, 0},      {127, NAN, 0},       {100, 0.25f, 6450}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " " + std::to_string(c.volume));
        // The setting comes before SetVolume, which works it into the level.
        WPADHostSetSpeakerVolume(c.setting);
        EXPECT_EQ(device->SetVolume(0, c.volume), 1);
        EXPECT_EQ(device->speakerVolume[2], c.level);
        const AXVoice* v = device->GetChannel(0)->voice[0];
        EXPECT_EQ(v->rmtMix.main2, c.level);
        EXPECT_EQ(v->rmtMix.aux2, c.level);
        EXPECT_EQ(v->rmtMix.main0 | v->rmtMix.main1 | v->rmtMix.main3, 0);
        EXPECT_EQ(v->mix.left | v->mix.right, 0);
    }
    // The television's channel keeps its own levels; no other remote's level moves.
    EXPECT_EQ(device->GetChannel(1)->voice[0]->mix.left, 0x8000);
    EXPECT_EQ(device->speakerVolume[1], 0);
    // The level at the start is the remote's, whichever of its sounds set it last.
    WPADHostSetSpeakerVolume(127);
    device->SetVolume(0, 0.5f);
    AXHostRunFrames(1);
    EXPECT_EQ(device->GetChannel(0)->voice[0]->rmtMix.main2, 0x4000);
    s->Release();
}

TEST_F(SpeakerTest, ARemoteThatLeftIsSwitchedOffAtTheNextTickAndOnAgainByALaterSound) {
    Start();
    FSample* s = Tone("Click", 440, 3200);
    ASSERT_EQ(device->PlaySound(s, 0, -2, 1), 0);
    device->Tick(1.0f / 60.0f);
    TakeCommands();
    // Serves as a mark: while the remote is away the packet count may not move from here, and once
    // it is back the count must grow.
    size_t before = WPADGetSpeakerPackets(1).size();
    EXPECT_GT(before, 0u);
    WPADDisconnect(1);
    // Nothing reports the disconnection to the device, so Tick has to notice it. It sends a single
    // "off" and clears the on mark, which stops the packets and lets a later sound switch the
    // speaker on again.
    device->Tick(1.0f / 60.0f);
    EXPECT_EQ(device->speakerOn[1], 0);
    EXPECT_EQ(TakeCommands(), std::vector<std::string>{"1 0"});
    device->Tick(1.0f / 60.0f);
    EXPECT_TRUE(TakeCommands().empty());  // once
    EXPECT_EQ(WPADGetSpeakerPackets(1).size(), before);
    // A sound for a remote that is not there plays unheard and ends normally.
    const int silent = device->PlaySound(s, 0, -2, 1);
    ASSERT_GE(silent, 0);
    EXPECT_EQ(device->speakerOn[1], 0);
    // Ten steps of 1/60 s are 0.167 s, longer than the 0.1 s sound, so the channel has time to end
    // and become free without a speaker.
    for (int i = 0; i < 10; i++) device->Tick(1.0f / 60.0f);
    EXPECT_EQ(Number(silent), FSoundDeviceWii::STATE_FREE);
    EXPECT_EQ(WPADGetSpeakerPackets(1).size(), before);
    TakeCommands();
    // Back again: the next sound switches it on, its first packet starts a stream.
    WPADSetConnected(1, 1);
    ASSERT_GE(device->PlaySound(s, 0, -2, 1), 0);
    EXPECT_EQ(device->speakerOn[1], 1);
    EXPECT_EQ(device->speakerFirstPacket[1], 1);
    for (int i = 0; i < 3; i++) device->Tick(1.0f / 60.0f);
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"1 1", "1 4", "1 3"}));
    EXPECT_GT(WPADGetSpeakerPackets(1).size(), before);
    EXPECT_EQ(device->speakerFirstPacket[1], 0);
    s->Release();
}

TEST_F(SpeakerTest, ASoundPausedThenStoppedCountsOnceAmongItsRemotesUsers) {
    Start();
    FSample* s = Tone("Hum", 300, 32000);
    ASSERT_EQ(device->PlaySound(s, 0, -2, 1), 0);
    ASSERT_EQ(device->PlaySound(s, 0, -2, 1), 1);
    AXHostRunFrames(1);
    EXPECT_EQ(device->speakerUsers[1], 2);
    device->PauseSound(0, 0);
    AXHostRunFrames(2);
    // The pause takes the sound out of the count in the first frame that sees it. Two frames are
    // run to show that the second one does not subtract again.
    EXPECT_EQ(device->speakerUsers[1], 1);  // the pause's first frame only
    device->StopSound(0);
    AXHostRunFrames(1);
    // Stopping the paused sound may not subtract either. A second subtraction would bring the
    // count to 0 and mute the remote under the sound that still plays.
    EXPECT_EQ(device->speakerUsers[1], 1);  // the other sound still plays
    TakeCommands();
    device->StopSound(1);
    AXHostRunFrames(1);
    EXPECT_EQ(device->speakerUsers[1], 0);
    EXPECT_EQ(TakeCommands(), std::vector<std::string>{"1 2"});
    // A resumed sound counts again.
    ASSERT_EQ(device->PlaySound(s, 0, -2, 1), 0);
    AXHostRunFrames(1);
    device->PauseSound(0, 0);
    AXHostRunFrames(1);
    device->ResumeSound(0);
    AXHostRunFrames(1);
    EXPECT_EQ(device->speakerUsers[1], 1);
    s->Release();
}

TEST_F(SpeakerTest, ResetCyclesEverySpeakerAndExitSwitchesThemOff) {
    Start();
    FSample* s = Tone("Hum", 300, 32000);
    ASSERT_EQ(device->PlaySound(s, 0, -2, 1), 0);
    AXHostRunFrames(1);
    TakeCommands();
    device->Reset();
    // All four speakers are switched off before the first is switched on, connected or not. The
    // counts are cleared too, since Reset has freed the playing channel without the frame update
    // that would have counted it out.
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"0 0", "1 0", "2 0", "3 0", "0 1", "1 1", "2 1", "3 1"}));
    for (int r = 0; r < 4; r++) {
        EXPECT_EQ(device->speakerFirstPacket[r], 1) << r;
        EXPECT_EQ(device->speakerUsers[r], 0) << r;
    }
    // Only the connected remote's "on" succeeds and sends "play".
    AXHostRunFrames(1);
    EXPECT_EQ(TakeCommands(), std::vector<std::string>{"1 4"});
    device->Exit();
    EXPECT_EQ(TakeCommands().size() >= 4, true);
    // Gives requests still under way at Exit a chance to complete. The "on" from Reset must not
    // send its "play" once the device has shut down.
    AXHostRunFrames(1);
    EXPECT_EQ(WPADHostIsSpeakerOn(1), 0);
    EXPECT_EQ(WPADHostIsSpeakerPlaying(1), 0);
    EXPECT_TRUE(TakeCommands().empty());  // no "play" after the end
    s->Release();
}

TEST_F(SpeakerTest, TheSystemMenuStopsThePacketsAndSwitchesTheSpeakersOff) {
    Start();
    FSample* s = Tone("Hum", 300, 64000);
    ASSERT_EQ(device->PlaySound(s, FSoundDevice::SOUND_LOOP, -2, 1), 0);
    AXHostRunFrames(20);
    device->EnterSystemMenu();
    device->PauseAllSounds();
    // Drops what was sent before and during the entry, so the empty list after the 100 frames
    // shows that the open menu itself causes no commands.
    TakeCommands();
    const size_t sent = WPADGetSpeakerPackets(1).size();
    ASSERT_GT(sent, 0u);
    AXHostRunFrames(100);
    EXPECT_EQ(WPADGetSpeakerPackets(1).size(), sent);
    EXPECT_TRUE(TakeCommands().empty());
    device->LeaveSystemMenu();
    device->ResumeAllSounds();
    // The speakers are switched off on leaving, and the device's marks, counts and levels are
    // cleared with them so that they agree with the remotes again.
    EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"0 0", "1 0", "2 0", "3 0"}));
    for (int r = 0; r < 4; r++) {
        EXPECT_EQ(device->speakerOn[r], 0) << r;
        EXPECT_EQ(device->speakerUsers[r], 0) << r;
        EXPECT_EQ(device->speakerVolume[r], 0) << r;
    }
    // The interface sound goes on, unheard, until a new sound switches the speaker on.
    AXHostRunFrames(20);
    EXPECT_EQ(Number(0), FSoundDeviceWii::STATE_PLAYING);
    // The resumed sound is counted as a user again although the speaker is off. Counting follows
    // the channel's state, whereas packets also need the speaker to be on.
    EXPECT_EQ(device->speakerUsers[1], 1);
    EXPECT_EQ(WPADGetSpeakerPackets(1).size(), sent);
    ASSERT_EQ(device->PlaySound(s, 0, -2, 1), 1);
    AXHostRunFrames(20);
    EXPECT_GT(WPADGetSpeakerPackets(1).size(), sent);
    s->Release();
}

}  // namespace sounddevicewii_test
