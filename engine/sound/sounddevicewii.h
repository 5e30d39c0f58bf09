// The console's sound device: samples played on the mixer's voices (platform
// AX with MIX and AXART) through a fixed table of channels. A channel is what
// callers address: one voice for a mono sample, two for a stereo one, the
// decoding stream and the double buffers of a streamed sound, the 3D
// articulation records and the channel's state. The audio frame callback
// advances every channel's state once per audio frame; the main thread
// starts, stops, pauses and restarts sounds.
//
// A mono sample plays from PCM data, in place unless streamed; a stereo
// sample (PCM or OGG) only streamed, through two 4096-byte buffers refilled
// half by half while they play. One device exists at a time: the static
// callbacks reach it through g_pSoundDeviceWii and idle while it is null.
//
// Every main-thread change of a channel's voices or state is made with
// interrupts disabled, the lock the audio frames run under.
//
// A sound for a remote (0..3) plays on that remote's speaker: its voices feed
// the remote's bus of the mixer instead of the television, and the speaker
// alarm (150 times a second) takes 40 samples of each remote's bus at a time,
// encodes them to the speaker's 4-bit ADPCM and sends them. A remote's
// speaker is switched on by its first sound, muted while none of its sounds
// plays and switched off when the remote goes away.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "engine/sound/sounddevice.h"
#include "platform/ax/ax.h"
#include "platform/ax/axart.h"
#include "platform/os/osalarm.h"
#include "platform/wenc/wenc.h"

class FSoundDeviceWii : public FSoundDevice {
    FDECLARE_CLASS(FSoundDeviceWii, FSoundDevice)

public:
    // State numbers (the low 16 bits of Channel::state) and state flags.
    enum : uint32_t {
        STATE_CLEARED = 0,
        STATE_FREE = 1,
        STATE_START = 3,     // start requested: the next frame runs the voices
        STATE_PLAYING = 4,
        STATE_PAUSED = 5,
        STATE_FINISHED = 6,  // finished or stop requested: the next frame frees the voices
        STATE_NUMBER = 0xFFFF,
        STATE_STEREO = 0x10000,   // two voices
        STATE_REWIND = 0x20000,   // back to the start while paused
        STATE_RESTART = 0x80000,  // a looping stream ended: Tick plays it again
    };

    static constexpr uint32_t kVoiceCount = 96;
    static constexpr uint32_t kPriorityStereo = 31;
    static constexpr uint32_t kPriorityMono = 15;
    static constexpr uint32_t kOutputRate = 32000;
    static constexpr uint32_t kStreamBufferSize = 4096;  // per voice
    static constexpr uint32_t kWorkAreaSize = 16384;     // one refill's decoding
    static constexpr uint32_t kAXBufferSize = 71424;
    static constexpr uint32_t kMixBufferSize = 17280;
    static constexpr uint32_t kMaxChannelCount = 48;      // two voices each
    static constexpr uint32_t kDefaultChannelCount = 16;
    static constexpr int64_t kSpeakerPeriodNanoseconds = 6666667;
    static constexpr int kRemoteCount = 4;
    static constexpr uint32_t kSpeakerSamples = 40;  // per remote and alarm period
    static constexpr uint32_t kSpeakerPacketSize = 20;

    struct Channel {
        AXVoice* voice[2] = {nullptr, nullptr};
        Stream stream;
        uint8_t* buffer[2] = {nullptr, nullptr};  // a streamed sound's double buffers
        uint32_t midAddress = 0;   // the middle of voice 0's buffer, in voice units
        uint32_t lastAddress = 0;  // voice 0's address at the last refill check
        uint32_t bufferSize = 0;   // bytes per voice: 4096 streamed, else the PCM size
        AXARTSound sound = {};
        AXART3D art3D = {};
        AXARTPitch artPitch = {};
        AXARTVolume artVolume = {};
        AXARTVolume artAuxAVolume = {};
        AXARTVolume artAuxBVolume = {};
        AXARTVolume artAuxCVolume = {};
        FVector3 soundPosition{0.0f, 0.0f, 0.0f};
        int remote = -1;  // 0..3: that remote's speaker; -1 the television
        int baseFrequency = 0;
        uint64_t resourceId = 0;  // of the sample last set up here
        uint32_t flags = 0;       // play flags; no SOUND_3D on a remote
        uint32_t state = STATE_CLEARED;
        // The sample whose Data a voice plays in place, held until the channel
        // is free again and released by the main thread, never by a frame.
        FSample* held = nullptr;
        // The stream ended in a refill of the first half, which has still to
        // play: looping stops once the voice has wrapped into it.
        bool endPending = false;
        // The channel counts among its remote's users: from its start until
        // it ends or pauses, so it is counted once however it leaves.
        bool remoteUser = false;
    };

    FSoundDeviceWii();
    ~FSoundDeviceWii() override;

    // Channel counts outside 1..48 are logged and 16 used. Always 1.
    int Init(FViewport* viewport, uint32_t channels, uint32_t primaryChannels, uint32_t mixRate,
             uint32_t bitsPerSample) override;
    int SetFormat(uint32_t primaryChannels, uint32_t mixRate, uint32_t bitsPerSample) override;
    void GetFormat(uint32_t* primaryChannels, uint32_t* mixRate, uint32_t* bitsPerSample) override;
    // Harmless without Init and when called twice.
    void Exit() override;
    // In the host's stepped audio pump first advances the audio clock by dt
    // (running that step's frames); then releases what ended channels held
    // and restarts looping streams that reached their end.
    void Tick(float dt) override;
    void Reset() override;
    // The console's menu over the game: every voice stops and the frame
    // update rests until it closes; then the level sounds end. A second
    // Enter, or a Leave without Enter, changes nothing.
    void EnterSystemMenu() override;
    void LeaveSystemMenu() override;
    bool IsChannel(FSample* sample, int channel) override;
    int PlaySound(FSample* sample, uint32_t flags, int channel, int remote) override;
    int StopSound(int channel) override;
    int StopSound(FSample* sample) override;
    int PauseSound(int channel, int rewind) override;
    int PauseSound(FSample* sample, int rewind) override;
    int ResumeSound(int channel) override;
    int ResumeSound(FSample* sample) override;
    int SetFrequency(int channel, int frequency) override;
    int SetFrequency(FSample* sample, int frequency) override;
    int SetPan(int channel, int pan) override;
    int SetPan(FSample* sample, int pan) override;
    int SetVolume(int channel, float volume) override;
    int SetVolume(FSample* sample, float volume) override;
    bool IsInitial(int channel) override;
    bool IsPlaying(int channel) override;
    bool IsPlaying(FSample* sample) override;
    void StopAllSounds() override;
    void PauseAllSounds() override;
    void ResumeAllSounds() override;
    // 3D placement: the sound's position is kept per channel; the distance,
    // cone and roll-off settings are accepted without effect.
    int SetSoundPosition(int channel, const FVector3& position) override;
    FVector3 GetSoundPosition(int channel) override;
    int SetMaxSoundDistance(int, float) override { return 1; }
    float GetMaxSoundDistance(int) override { return 0.0f; }
    int SetMinSoundDistance(int, float) override { return 1; }
    float GetMinSoundDistance(int) override { return 0.0f; }
    int SetSoundConeOrientation(int, const FVector3&) override { return 0; }
    FVector3 GetSoundConeOrientation(int) override { return FVector3(0.0f, 0.0f, 0.0f); }
    int SetSoundConeOutsideVolume(int, int) override { return 0; }
    int SetSoundRolloffFactor(int, float) override { return 1; }
    float GetSoundRolloffFactor(int) override { return 1.0f; }
    int GetSoundConeOutsideVolume(int) override { return 0; }
    int SetSoundConeAngles(int, unsigned long, unsigned long) override { return 1; }
    // Leaves both outputs as they were.
    int GetSoundConeAngles(int, unsigned long*, unsigned long*) override { return 1; }
    // The listener the 3D sounds are placed from, each audio frame.
    int SetListenerPosition(const FVector3& position) override;
    FVector3 GetListenerPosition() override;
    // Returns 0.
    int SetListenerOrientation(const FVector3& front, const FVector3& up) override;
    int GetListenerOrientation(FVector3& front, FVector3& up) override;
    int SetListenerVelocity(const FVector3&) override { return 1; }
    FVector3 GetListenerVelocity() override { return FVector3(0.0f, 0.0f, 0.0f); }
    int SetListenerDistanceFactor(float factor) override;
    float GetListenerDistanceFactor() override { return distanceFactor; }
    int SetListenerDopplerFactor(float factor) override;
    float GetListenerDopplerFactor() override { return dopplerFactor; }
    int SetListenerRolloffFactor(float) override { return 0; }
    float GetListenerRolloffFactor() override { return 0.0f; }

    // The set-up half of PlaySound: picks the channel (-2: the lowest free
    // one) and prepares its voices for the sample. The channel's index, or -1.
    int GetFreeChannel(FSample* sample, int channel, uint32_t flags, int remote);
    // Frees the voices of every playing or finished channel at once.
    void EmptyCache();

    // The channel record, for tests and tools; null outside the table.
    const Channel* GetChannel(int channel) const;
    int GetChannelCount() const { return channels.GetCount(); }

    static void StaticAudioFrameCallback();
    static void StaticUpdateSpeaker(OSAlarm* alarm, OSContext* context);
    // Completions of the speaker commands: "on" sends "play" when it
    // succeeded (and the device still runs); the others are only noted.
    static void StaticSpeakerOnCallback(int32_t remote, int32_t result);
    static void StaticSpeakerCallback(int32_t remote, int32_t result);
    static void StaticSpeakerOffCallback(int32_t remote, int32_t result);
    static void StaticSpeakerMuteOnCallback(int32_t remote, int32_t result);
    static void StaticSpeakerMuteOffCallback(int32_t remote, int32_t result);
    // The speaker alarm's work (interrupt context): 40 samples of each
    // sounding remote's bus encoded and sent.
    void UpdateSpeaker();
    static void StaticVoiceDropCallback(void* voice);
    // One frame's work (interrupt context) and a streamed channel's refill.
    void UpdateFrame();
    static void StaticUpdateStream(Channel* channel);

    FViewport* viewport;
    uint32_t channelCount;
    uint32_t primaryChannelCount;
    uint32_t mixRate;
    uint32_t bitsPerSample;
    int inSystemMenu;
    FTArray<Channel*> channels;
    float minDistance;
    float maxDistance;
    void* axBuffer;
    void* mixBuffer;
    FVector3 listenerPosition;
    FVector3 listenerFront;
    FVector3 listenerUp;
    float distanceFactor;
    float dopplerFactor;
    OSAlarm speakerAlarm;
    int speakerOn[kRemoteCount];
    int speakerVolume[kRemoteCount];
    int speakerUsers[kRemoteCount];
    WENCInfo encoders[kRemoteCount];
    uint8_t speakerFirstPacket[kRemoteCount];

private:
    // A channel index a per-channel operation may use: -1 (none) or one of
    // the table. Other values are logged once per device.
    bool IsValidChannel(int channel);
    // Stops, releases and frees the channel's voices and its articulation.
    void FreeVoices(Channel& channel);
    // The channel's voices, stream, buffers and held sample all go; it is free.
    void ClearChannel(Channel& channel);
    // Releases the sample a free channel still holds (main thread).
    void ReleaseHeld(Channel& channel);
    // Frees the channel records beyond count.
    void ResizeChannels(int count);
    // One 3D channel's articulator from its position as the listener sees it.
    void Place(Channel& channel);
    // A starting remote channel feeds its remote's bus and counts as a user
    // of the speaker, which is unmuted; one that ends or pauses stops
    // counting, and the last one mutes it (interrupt context or lock held).
    void TakeRemote(Channel& channel);
    void ReleaseRemote(Channel& channel);
    // Every speaker's users, first packets and encoders start afresh; no
    // channel counts as a user any more (lock held).
    void ClearSpeakerUse();

    bool m_bInitialized;
    bool m_bLoggedChannel;
    // The listener's view, kept from the last listener that gave one.
    FMatrix4 m_View;
    // Faults the frames saw, logged once each by the main thread.
    bool m_bListenerFault;
    bool m_bPositionFault;
    bool m_bLoggedListener;
    bool m_bLoggedPosition;
};

extern FSoundDeviceWii* g_pSoundDeviceWii;

// The device's class joins the sound family, which registers it last.
void _FtRegisterSoundDeviceWii();
void _FtUnregisterSoundDeviceWii();
