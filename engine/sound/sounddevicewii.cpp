/*
 * Plays samples on the console's mixer through a table of channels with up to two voices each.
 * Calls from the main thread mostly change a channel's state number or a voice's parameters;
 * UpdateFrame, run by the audio interrupt, carries the states out by starting, stopping, refilling
 * and freeing voices. Both sides share the table, so state changes are made with interrupts
 * disabled. PlaySound prepares a channel and marks it STATE_START, StopSound marks it
 * STATE_FINISHED, and the next frame acts on either. A periodic alarm separately encodes the
 * mixer's remote output for the remotes' speakers. Init comes before any sound, and Exit takes
 * everything down.
 */
#include "engine/sound/sounddevicewii.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/sound/sample.h"
#include "engine/math/matrix4.h"
#include "engine/system/config.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"
#include "engine/system/timerwii.h"
#include "platform/ax/ai.h"
#include "platform/ax/axhost.h"
#include "platform/ax/mix.h"
#include "platform/os/os.h"
#include "platform/sc/sc.h"
#include "platform/wpad/wpad.h"

FIMPLEMENT_CLASS(FSoundDeviceWii, FSoundDevice)

FSoundDeviceWii* g_pSoundDeviceWii = nullptr;

void _FtRegisterSoundDeviceWii() { FSoundDeviceWii::StaticGetClass(); }
void _FtUnregisterSoundDeviceWii() { FSoundDeviceWii::StaticUnregisterClass(); }

namespace sounddevicewii {

typedef FSoundDeviceWii::Channel Channel;

// Interrupts stay disabled for a scope: the audio frames wait.
struct Interrupts {
    // The former level is restored, not simply enabled, so scopes can nest: PlaySound holds one
    // while GetFreeChannel opens another.
    int level = OSDisableInterrupts();
    Interrupts() = default;
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;
    ~Interrupts() { OSRestoreInterrupts(level); }
};

// state packs a number together with the flags STATE_STEREO, STATE_REWIND and STATE_RESTART, so a
// comparison with a state has to go through this mask.
uint32_t StateNumber(const Channel& c) { return c.state & FSoundDeviceWii::STATE_NUMBER; }

// Replaces the number and keeps the flags, so a stereo sound stays stereo when it is paused or
// finished.
void SetStateNumber(Channel& c, uint32_t number) {
    c.state = (c.state & ~uint32_t(FSoundDeviceWii::STATE_NUMBER)) | number;
}

// The mixer's 16.16 resampling ratio of a rate: float, truncated.
float RatioOf(float frequency) { return frequency / float(FSoundDeviceWii::kOutputRate); }

// A volume as a mixer level 0..0x8000 (NaN gives 0).
uint16_t LevelOf(float volume) {
    // Written as a negation because a comparison with NaN is false.
    if (!(volume > 0.0f)) return 0;
    // 0.5 gives 16384. Anything from 1 up stops here, since 2.0 would give 65536, which does not
    // fit 16 bits.
    if (volume >= 1.0f) return 0x8000;
    return uint16_t(int32_t(32768.0f * volume));
}

// A remote's speaker level: the volume scaled by the console's speaker
// volume setting (0..127), truncated and limited to 0..0x8000 (NaN gives 0).
int SpeakerLevelOf(float volume, uint8_t setting) {
    // At the full setting of 127 a volume of 0.5 gives 16384; at a setting of 64 it gives 8256.
    const float level = 32768.0f * volume * float(setting) / 127.0f;
    if (!(level > 0.0f)) return 0;
    if (level >= 32768.0f) return 0x8000;
    return int(level);
}

// A remote mix whose main and auxiliary levels for one remote are level, the others zero.
AXVoiceRmtMix RemoteMix(int remote, int level) {
    AXVoiceRmtMix mix = {};
    const uint16_t l = uint16_t(level);
    // The mix starts out zeroed, so a number outside 0..3 gives silence on all four.
    switch (remote) {
        case 0: mix.main0 = mix.aux0 = l; break;
        case 1: mix.main1 = mix.aux1 = l; break;
        case 2: mix.main2 = mix.aux2 = l; break;
        case 3: mix.main3 = mix.aux3 = l; break;
        default: break;
    }
    return mix;
}

// The refill's decoding area: one per process, used only inside frames.
uint8_t g_WorkArea[FSoundDeviceWii::kWorkAreaSize];

}  // namespace sounddevicewii

using namespace sounddevicewii;

FSoundDeviceWii::FSoundDeviceWii()
    : viewport(nullptr),
      channelCount(32),
      primaryChannelCount(2),
      mixRate(22050),
      bitsPerSample(16),
      inSystemMenu(0),
      channels(FMEM_HEAP_DEFAULT),
      minDistance(0.0f),
      maxDistance(1.0f),
      axBuffer(nullptr),
      mixBuffer(nullptr),
      listenerPosition(0.0f, 0.0f, 0.0f),
      listenerFront(0.0f, 0.0f, 1.0f),
      listenerUp(0.0f, 1.0f, 0.0f),
      distanceFactor(0.0f),
      dopplerFactor(0.0f),
      speakerAlarm{},
      speakerOn{},
      speakerVolume{},
      speakerUsers{},
      encoders{},
      speakerFirstPacket{},
      m_bInitialized(false),
      m_bLoggedChannel(false),
      m_bListenerFault(false),
      m_bPositionFault(false),
      m_bLoggedListener(false),
      m_bLoggedPosition(false) {
    // The first view looks from the origin along +z. It exists before any frame runs, so a
    // listener that gives no view has one to fall back on.
    m_View.LookAt(listenerPosition, listenerPosition + listenerFront, listenerUp);
    // The static callbacks get no device from the mixer and find it here, so only the latest
    // device receives frames.
    g_pSoundDeviceWii = this;
}

FSoundDeviceWii::~FSoundDeviceWii() {
    // From here a late callback finds no device and returns; Exit then clears the channels itself,
    // without help from the frames.
    if (g_pSoundDeviceWii == this) g_pSoundDeviceWii = nullptr;
    Exit();
    // Exit keeps the channel objects for another Init, so they are destroyed only here.
    ResizeChannels(0);
}

// ---- set-up ------------------------------------------------------------------

int FSoundDeviceWii::Init(FViewport* newViewport, uint32_t newChannels, uint32_t newPrimaryChannels,
                          uint32_t newMixRate, uint32_t newBitsPerSample) {
    // Returns at once on a device that was never set up. On a running one it frees the blocks that
    // are allocated again below.
    Exit();
    if (newChannels < 1 || newChannels > kMaxChannelCount) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"FSoundDeviceWii: %u channels cannot play (1 to %u); using %u.\n",
               newChannels, kMaxChannelCount, kDefaultChannelCount);
        newChannels = kDefaultChannelCount;
    }
    channelCount = newChannels;
    primaryChannelCount = newPrimaryChannels;
    mixRate = newMixRate;
    bitsPerSample = newBitsPerSample;
    if (newViewport) newViewport->AddRef();
    viewport = newViewport;

    axBuffer = FtMalloc(kAXBufferSize, L"FSoundDeviceWii::axBuffer", FMEM_HEAP_MEM1, 32);
    mixBuffer = FtMalloc(kMixBufferSize, L"FSoundDeviceWii::mixBuffer", FMEM_HEAP_MEM1, 1);
    AIInit(nullptr);
    // The mixer libraries work inside memory this device supplies, so both blocks must stay
    // allocated until MIXQuit and AXQuit have run in Exit.
    AXInitSpecifyMem(kVoiceCount, axBuffer);
    MIXInitSpecifyMem(mixBuffer);
    AXARTInit();
    // For mono the mixer itself stays in stereo mode and MIX does the reduction. A setting other
    // than 1 or 2 counts as mono.
    switch (SCGetSoundMode()) {
        case 1:
            AXSetMode(AX_MODE_STEREO);
            MIXSetSoundMode(MIX_SOUND_MODE_STEREO);
            break;
        case 2:
            AXSetMode(AX_MODE_SURROUND);
            MIXSetSoundMode(MIX_SOUND_MODE_SURROUND);
            break;
        default:
            AXSetMode(AX_MODE_STEREO);
            MIXSetSoundMode(MIX_SOUND_MODE_MONO);
            break;
    }
    // UpdateFrame can run from this point on. Until the table is filled below it finds no channel,
    // or only cleared ones without voices.
    AXRegisterCallback(StaticAudioFrameCallback);
    OSCreateAlarm(&speakerAlarm);
    // 125000 times 8000 is 10^9, so this turns nanoseconds into timer ticks. Dividing the clock by
    // 125000 first keeps the product in between small.
    OSSetPeriodicAlarm(&speakerAlarm, OSGetTime(), kSpeakerPeriodNanoseconds * (OS_TIMER_CLOCK / 125000) / 8000,
                       StaticUpdateSpeaker);
    m_bInitialized = true;

    {
        // The frames may already run: the table changes under their lock.
        Interrupts off;
        ResizeChannels(int(channelCount));
        while (channels.GetCount() < int(channelCount)) {
            void* block = FtMalloc(sizeof(Channel), L"FSoundDeviceWii::Channel", FMEM_HEAP_DEFAULT, alignof(Channel));
            // Too little memory leaves a shorter table than channelCount says, which is why the
            // loops elsewhere ask channels.GetCount().
            if (!block) break;
            Channel* c = new (block) Channel();
            c->state = STATE_FREE;
            channels.PushBack(c);
        }
    }

    SetListenerDistanceFactor(20.0f);
    SetListenerDopplerFactor(40.0f);
    if (FConfig* config = FtGetConfig()) {
        // Read and kept; nothing plays by them.
        float value = minDistance;
        if (config->GetFloat(L"FSoundDeviceWii", L"MinDistance", &value, nullptr)) {
            if (std::isfinite(value) && value >= 0.0f) {
                minDistance = value;
            } else {
                FtLogf(FTextDevice::FORMAT_WARNING, L"FSoundDeviceWii: MinDistance %g is no distance; using %g.\n",
                       double(value), double(minDistance));
            }
        }
        value = maxDistance;
        if (config->GetFloat(L"FSoundDeviceWii", L"MaxDistance", &value, nullptr)) {
            if (std::isfinite(value) && value >= 0.0f) {
                maxDistance = value;
            } else {
                FtLogf(FTextDevice::FORMAT_WARNING, L"FSoundDeviceWii: MaxDistance %g is no distance; using %g.\n",
                       double(value), double(maxDistance));
            }
        }
    }
    // A remote stays at level 0 until SetVolume gives it one, which GetFreeChannel does for every
    // sound it sets up on a remote.
    for (int r = 0; r < kRemoteCount; r++) speakerVolume[r] = 0;
    return 1;
}

int FSoundDeviceWii::SetFormat(uint32_t newPrimaryChannels, uint32_t newMixRate, uint32_t newBitsPerSample) {
    FViewport* owner = viewport;
    if (owner) owner->AddRef();  // Exit lets go of it
    // A new format is a complete restart: every channel is cleared and its sound is lost.
    Exit();
    int result = Init(owner, channelCount, newPrimaryChannels, newMixRate, newBitsPerSample);
    if (owner) owner->Release();
    return result;
}

void FSoundDeviceWii::GetFormat(uint32_t* primaryChannels, uint32_t* rate, uint32_t* bits) {
    // These are the numbers Init was given, not the mixer's own rate, which is kOutputRate.
    if (primaryChannels) *primaryChannels = primaryChannelCount;
    if (rate) *rate = mixRate;
    if (bits) *bits = bitsPerSample;
}

void FSoundDeviceWii::Exit() {
    if (!m_bInitialized) return;
    // This reaches only channels flagged SOUND_LEVEL; the others are cleared further down.
    StopAllSounds();
    // The frames finish the stop requests meanwhile.
    if (FTimerWii* timer = FtGetTimer()) timer->Sleep(FTime(5000));
    // Without the callback no frame acts on the states any more, so the rest of the teardown has
    // the channels to itself.
    AXRegisterCallback(nullptr);
    // Passes over channels in STATE_START and STATE_PAUSED; the loop after it clears those as
    // well.
    EmptyCache();
    {
        // The mixer goes: no channel may keep a voice, started, paused or not.
        Interrupts off;
        for (int i = 0; i < channels.GetCount(); i++) ClearChannel(*channels[i]);
    }
    {
        Interrupts off;
        ClearSpeakerUse();
        for (int r = 0; r < kRemoteCount; r++) {
            speakerOn[r] = 0;
            speakerVolume[r] = 0;
            speakerFirstPacket[r] = 0;
        }
    }
    // EmptyCache has just asked for the speakers to be switched on, so they have to be switched
    // off again before the device ends.
    for (int r = 0; r < kRemoteCount; r++) WPADControlSpeaker(r, WPAD_SPEAKER_OFF, StaticSpeakerOffCallback);
    // Taken down in the reverse order of the set-up: AXART and MIX work on AX voices, so AX goes
    // last.
    AXARTQuit();
    MIXQuit();
    AXQuit();
    OSCancelAlarm(&speakerAlarm);
    m_bInitialized = false;
    FtSafeRelease(viewport);
    FtFree(axBuffer);
    axBuffer = nullptr;
    FtFree(mixBuffer);
    mixBuffer = nullptr;
}

void FSoundDeviceWii::Reset() { EmptyCache(); }

void FSoundDeviceWii::EnterSystemMenu() {
    if (inSystemMenu) return;
    // No speaker packets while the menu is open.
    if (m_bInitialized) OSCancelAlarm(&speakerAlarm);
    // UpdateFrame does nothing while inSystemMenu is set, so the voices are stopped directly and
    // not through their states. The flag is set within the same scope, so no frame can start one
    // again in between.
    Interrupts off;
    for (int i = 0; i < channels.GetCount(); i++) {
        Channel& c = *channels[i];
        if (!(StateNumber(c) & 5)) continue;  // states 0 and 2 hold no sound
        for (AXVoice* voice : c.voice) {
            if (voice) AXSetVoiceState(voice, AX_VOICE_STOP);
        }
    }
    inSystemMenu = 1;
}

void FSoundDeviceWii::LeaveSystemMenu() {
    if (!inSystemMenu) return;
    // Level sounds do not return after the menu; they are marked finished while the flag still
    // holds the frames off. For other playing sounds the next frame finds a stopped voice and
    // takes it for the end: finished, or a restart for a looping stream. Paused sounds stay paused
    // and can be resumed.
    StopAllSounds();
    {
        Interrupts off;
        inSystemMenu = 0;
    }
    for (int r = 0; r < kRemoteCount; r++) WPADControlSpeaker(r, WPAD_SPEAKER_OFF, StaticSpeakerOffCallback);
    {
        // Sounds resumed after the menu count as the speakers' users afresh.
        Interrupts off;
        ClearSpeakerUse();
        for (int r = 0; r < kRemoteCount; r++) {
            speakerVolume[r] = 0;
            speakerOn[r] = 0;
            speakerFirstPacket[r] = 0;
        }
    }
    if (m_bInitialized) {
        OSSetPeriodicAlarm(&speakerAlarm, OSGetTime(), kSpeakerPeriodNanoseconds * (OS_TIMER_CLOCK / 125000) / 8000,
                           StaticUpdateSpeaker);
    }
}

void FSoundDeviceWii::EmptyCache() {
    Interrupts off;
    for (int i = 0; i < channels.GetCount(); i++) {
        Channel& c = *channels[i];
        uint32_t number = StateNumber(c);
        // Sounds that wait to start or are paused keep their voices and data, so a Reset does not
        // lose them. A free channel is skipped too.
        if (number != STATE_CLEARED && number != STATE_PLAYING && number != STATE_FINISHED) continue;
        // The voices go before the buffers and the held sample, because a running voice would go
        // on reading memory that has been freed.
        FreeVoices(c);
        for (uint8_t*& buffer : c.buffer) {
            FtFree(buffer);
            buffer = nullptr;
        }
        ReleaseHeld(c);
        c.midAddress = c.lastAddress = c.bufferSize = 0;
        // The records may be wiped only because FreeVoices has already taken a 3D sound out of
        // AXART's list.
        c.sound = AXARTSound{};
        c.art3D = AXART3D{};
        c.artPitch = AXARTPitch{};
        c.artVolume = c.artAuxAVolume = c.artAuxBVolume = c.artAuxCVolume = AXARTVolume{};
        c.baseFrequency = 0;
        c.resourceId = 0;
        c.flags = 0;
        c.remote = -1;
        c.endPending = false;
        c.state = STATE_FREE;
    }
    // The speakers start afresh: off, on again, and the next packet of each
    // is the first of a stream.
    for (int r = 0; r < kRemoteCount; r++) WPADControlSpeaker(r, WPAD_SPEAKER_OFF, StaticSpeakerOffCallback);
    // Has to come before the loop: it clears speakerFirstPacket, which the loop then sets.
    ClearSpeakerUse();
    for (int r = 0; r < kRemoteCount; r++) {
        WPADControlSpeaker(r, WPAD_SPEAKER_ON, StaticSpeakerOnCallback);
        speakerFirstPacket[r] = 1;
    }
}

void FSoundDeviceWii::ClearSpeakerUse() {
    for (int r = 0; r < kRemoteCount; r++) {
        speakerUsers[r] = 0;
        speakerFirstPacket[r] = 0;
        // The encoder carries its state from one packet to the next, so a new stream must start
        // from an empty one.
        encoders[r] = WENCInfo{};
    }
    // The flags are cleared together with the counts. Otherwise ReleaseRemote would later take a
    // channel off a count that no longer includes it.
    for (int i = 0; i < channels.GetCount(); i++) channels[i]->remoteUser = false;
}

void FSoundDeviceWii::TakeRemote(Channel& c) {
    const int r = c.remote;
    if (r < 0 || r >= kRemoteCount) return;
    const AXVoiceRmtMix mix = RemoteMix(r, speakerVolume[r]);
    for (AXVoice* voice : c.voice) {
        if (!voice) continue;
        AXSetVoiceRmtOn(voice, 1);
        AXSetVoiceRmtMix(voice, &mix);
    }
    WPADControlSpeaker(r, WPAD_SPEAKER_UNMUTE, StaticSpeakerMuteOffCallback);
    // A channel is counted once however often it is taken, so speakerUsers[r] is the number of
    // channels using that speaker.
    if (!c.remoteUser) {
        c.remoteUser = true;
        speakerUsers[r]++;
    }
}

void FSoundDeviceWii::ReleaseRemote(Channel& c) {
    const int r = c.remote;
    // A channel that is not counted leaves here, so repeated calls do nothing. The remote's number
    // is still needed, so callers set c.remote to -1 only after this.
    if (r < 0 || r >= kRemoteCount || !c.remoteUser) return;
    c.remoteUser = false;
    if (speakerUsers[r] > 0) speakerUsers[r]--;
    // With two sounds on one remote, the first to end lowers the count to 1 and the speaker stays
    // audible; the second brings it to 0 and mutes it.
    if (speakerUsers[r] == 0) WPADControlSpeaker(r, WPAD_SPEAKER_MUTE, StaticSpeakerMuteOnCallback);
}

void FSoundDeviceWii::ResizeChannels(int count) {
    // Channels are removed from the end, so the others keep their indices. The caller must hold
    // the interrupts off or have ended the frames, since ClearChannel and the removal change what
    // a frame walks over.
    while (channels.GetCount() > count) {
        int last = channels.GetCount() - 1;
        Channel* c = channels[last];
        ClearChannel(*c);
        c->~Channel();
        FtFree(c);
        channels.Remove(last);
    }
}

const FSoundDeviceWii::Channel* FSoundDeviceWii::GetChannel(int channel) const {
    return channel >= 0 && channel < channels.GetCount() ? channels[channel] : nullptr;
}

void FSoundDeviceWii::FreeVoices(Channel& c) {
    // The articulation record refers to voice 0 and so leaves AXART before that voice is freed.
    // The flag is the only sign that it was added, so callers clear c.flags after this call, not
    // before.
    if ((c.flags & SOUND_3D) && c.voice[0]) AXARTRemoveSound(&c.sound);
    for (AXVoice*& voice : c.voice) {
        if (!voice) continue;
        // Once freed, a voice may go to another owner, so it is stopped and taken out of MIX
        // first. Clearing the entry lets a second call pass over it.
        AXSetVoiceState(voice, AX_VOICE_STOP);
        MIXReleaseChannel(voice);
        AXFreeVoice(voice);
        voice = nullptr;
    }
}

void FSoundDeviceWii::ClearChannel(Channel& c) {
    FreeVoices(c);
    c.stream.Exit();
    for (uint8_t*& buffer : c.buffer) {
        FtFree(buffer);
        buffer = nullptr;
    }
    ReleaseHeld(c);
    ReleaseRemote(c);
    c.flags = 0;
    c.remote = -1;
    c.endPending = false;
    c.state = STATE_FREE;
}

void FSoundDeviceWii::ReleaseHeld(Channel& c) {
    FSample* held = c.held;
    // The channel forgets the sample before releasing it, so nothing that runs during the sample's
    // destruction finds it still held.
    c.held = nullptr;
    if (held) held->Release();
}

// ---- channel set-up --------------------------------------------------------------

int FSoundDeviceWii::GetFreeChannel(FSample* sample, int channel, uint32_t flags, int remote) {
    // Returns the channel with its voices set up but not running, or -1. PlaySound marks it
    // STATE_START under the same interrupt lock, so no frame sees a half-prepared sound. Failures
    // after a voice was acquired give it back.
    if (!sample) return -1;
    Interrupts off;
    // 1. The channel: the lowest free one, or the one asked for, cleaned up
    // as the frame update would if its sound has ended but still holds voices.
    if (channel == CHANNEL_ANY) {
        channel = -1;
        for (int i = 0; i < channels.GetCount() && channel < 0; i++) {
            if (StateNumber(*channels[i]) == STATE_FREE) channel = i;
        }
        if (channel < 0) return -1;
    } else if (channel < 0 || channel >= channels.GetCount()) {
        return -1;
    }
    Channel& c = *channels[channel];
    if (c.voice[0] || c.voice[1]) {
        ReleaseRemote(c);
        FreeVoices(c);
        c.flags = 0;
        c.remote = -1;
        SetStateNumber(c, STATE_FREE);  // free, should the set-up fail below
    }
    c.stream.Exit();
    ReleaseHeld(c);

    // 2. What plays: mono PCM (in place or streamed), stereo PCM or OGG
    // streamed; 8- or 16-bit data of at least one sample frame.
    const bool stereo = sample->Channels == 2;
    const bool streamed = (flags & SOUND_STREAM) != 0;
    if (!sample->Data || (sample->Channels != 1 && sample->Channels != 2)) return -1;
    if (sample->Format != FSample::FORMAT_PCM && sample->Format != FSample::FORMAT_OGG) return -1;
    // Stereo has to be streamed because its interleaved data must be split into one buffer per
    // voice. Mono is taken only as PCM, so a mono OGG is refused even when streamed.
    if (stereo ? !streamed : sample->Format != FSample::FORMAT_PCM) return -1;
    if (sample->BitsPerSample != 8 && sample->BitsPerSample != 16) return -1;
    const uint32_t bytesPerSample = sample->BitsPerSample / 8;
    uint32_t pcmSize = sample->PCMSize;
    if (sample->Format == FSample::FORMAT_PCM && pcmSize > sample->DataSize) pcmSize = sample->DataSize;
    // With less than one sample the end address computed below would lie before the start.
    if (!streamed && pcmSize < bytesPerSample) return -1;

    // 3. The voices.
    const uint32_t priority = stereo ? kPriorityStereo : kPriorityMono;
    // Acquiring may take a voice away from a sound of lower priority; the channel that loses it
    // learns of it through StaticVoiceDropCallback.
    AXVoice* voices[2] = {AXAcquireVoice(priority, StaticVoiceDropCallback, uint32_t(channel)), nullptr};
    if (!voices[0]) return -1;
    if (stereo) {
        voices[1] = AXAcquireVoice(priority, StaticVoiceDropCallback, uint32_t(channel));
        if (!voices[1]) {
            AXFreeVoice(voices[0]);
            return -1;
        }
    }

    // 4.-6. The sound's record; a remote channel has no 3D placement.
    if (remote >= 0) flags &= ~uint32_t(SOUND_3D);
    // Bytes per voice: the double buffer of a stream, or all the PCM data of a sound played in
    // place.
    const uint32_t length = streamed ? kStreamBufferSize : pcmSize;
    // 7. Buffers: a streamed sound's own; otherwise the sample's data,
    // held while a voice may read it.
    for (uint8_t*& buffer : c.buffer) {
        FtFree(buffer);
        buffer = nullptr;
    }
    if (streamed) {
        for (int k = 0; k < (stereo ? 2 : 1); k++) {
            c.buffer[k] = static_cast<uint8_t*>(FtMalloc(length, L"FSoundDeviceWii::buffer", FMEM_HEAP_DEFAULT, 32));
        }
        if (!c.buffer[0] || (stereo && !c.buffer[1])) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FSoundDeviceWii: no memory for a stream's buffers.\n");
            for (uint8_t*& buffer : c.buffer) {
                FtFree(buffer);
                buffer = nullptr;
            }
            for (AXVoice* voice : voices) {
                if (voice) AXFreeVoice(voice);
            }
            return -1;
        }
    }
    uint32_t addresses[2] = {0, 0};
    for (int k = 0; k < (stereo ? 2 : 1); k++) {
        // The mixer reads by physical address, and 0 is taken as no address. The voices can simply
        // be freed here, as they are not yet entered in the channel.
        addresses[k] = AXHostPhysicalAddress(streamed ? c.buffer[k] : sample->Data);
        if (!addresses[k]) {
            for (AXVoice* voice : voices) {
                if (voice) AXFreeVoice(voice);
            }
            return -1;
        }
    }
    c.voice[0] = voices[0];
    c.voice[1] = voices[1];
    // The ID stays when the sound ends, so IsChannel goes on matching until the channel is set up
    // for another sample or emptied by EmptyCache.
    c.resourceId = sample->GetResID();
    c.flags = flags;
    c.baseFrequency = int(sample->Frequency);
    c.remote = remote;
    c.soundPosition = FVector3(0.0f, 0.0f, 0.0f);
    c.bufferSize = length;
    c.endPending = false;
    // A fresh sound keeps no rewind or restart request of the last one.
    c.state = (c.state & STATE_NUMBER) | (stereo ? uint32_t(STATE_STEREO) : 0u);
    // A streamed sound takes its reference through c.stream instead, and its voices read only the
    // channel's own buffers.
    if (!streamed) {
        sample->AddRef();
        c.held = sample;
    }

    // 8. Each voice: addresses in its units, format, looping, resampling and
    // its mixer channel.
    const bool words = sample->BitsPerSample == 16;
    const float ratio = RatioOf(float(sample->Frequency));
    for (int k = 0; k < (stereo ? 2 : 1); k++) {
        AXVoice* voice = c.voice[k];
        AXVoiceAddr addr = {};
        // Voice addresses count samples, not bytes. 4096 bytes of 16-bit data at 0x1000 run from
        // 0x800 to 0xFFF, as the end address names the last sample itself.
        const uint32_t start = words ? addresses[k] / 2 : addresses[k];
        const uint32_t end = start + (words ? length / 2 : length) - 1;
        // A stream's voice circles in its buffer even when the sound does not loop.
        // StaticUpdateStream refills behind it and switches the looping off at the end.
        addr.loopFlag = (flags & (SOUND_LOOP | SOUND_STREAM)) ? 1 : 0;
        addr.format = words ? AX_FORMAT_PCM16 : AX_FORMAT_PCM8;
        addr.loopAddress = start;
        addr.endAddress = end;
        addr.currentAddress = start;
        if (k == 0) {
            // Both voices run alike, so voice 0 alone tells which half is playing. For 0x800 to
            // 0xFFF the middle is 0xBFF.
            c.midAddress = start + (end - start) / 2;
            c.lastAddress = start;
        }
        AXVoiceAdpcm adpcm = {};
        adpcm.gain = words ? 0x0800 : 0x0100;
        AXVoiceAdpcmLoop loop = {};
        AXVoiceSrc src = {};
        // 65536 stands for a ratio of 1, so a sample at half the output rate gives 32768 and the
        // voice advances half a sample per output sample.
        src.ratio = uint32_t(65536.0f * ratio);
        AXSetVoiceType(voice, 0);
        AXSetVoiceAddr(voice, &addr);
        AXSetVoiceAdpcm(voice, &adpcm);
        AXSetVoiceAdpcmLoop(voice, &loop);
        AXSetVoiceSrcType(voice, ratio == 1.0f ? AX_SRC_TYPE_NONE : AX_SRC_TYPE_LINEAR);
        AXSetVoiceSrc(voice, &src);
        // The two voices of a stereo sound are mono to the mixer; panning each fully to its side
        // restores the stereo picture.
        const int pan = stereo ? (k == 0 ? MIX_PAN_LEFT : MIX_PAN_RIGHT) : MIX_PAN_CENTRE;
        MIXInitChannel(voice, 0, 0, MIX_LEVEL_SILENT, MIX_LEVEL_SILENT, MIX_LEVEL_SILENT, pan, pan, 0);
    }
    if (remote < 0) {
        if (!stereo) MIXSetPan(c.voice[0], MIX_PAN_CENTRE);
    } else {
        // c.remote is already set, so SetVolume takes its remote branch: it records the speaker
        // level TakeRemote will use and silences the voice on the television.
        SetVolume(channel, 1.0f);
    }

    // 9. A 3D sound on the television: voice 0's articulation chain.
    if ((flags & SOUND_3D) && remote < 0) {
        AXARTInitSound(&c.sound, c.voice[0], sample->Frequency);
        AXARTInitArt3D(&c.art3D);
        AXARTInitArtPitch(&c.artPitch);
        AXARTInitArtVolume(&c.artVolume);
        AXARTInitArtAuxAVolume(&c.artAuxAVolume);
        AXARTInitArtAuxBVolume(&c.artAuxBVolume);
        AXARTInitArtAuxCVolume(&c.artAuxCVolume);
        // Only the main volume of a 3D sound stays audible; it sends nothing to the auxiliary
        // buses.
        c.artAuxAVolume.attenuation = c.artAuxBVolume.attenuation = c.artAuxCVolume.attenuation =
            AXART_ATTENUATION_SILENT;
        AXARTAddArticulator(&c.sound, &c.art3D.header);
        AXARTAddArticulator(&c.sound, &c.artPitch.header);
        AXARTAddArticulator(&c.sound, &c.artVolume.header);
        AXARTAddArticulator(&c.sound, &c.artAuxAVolume.header);
        AXARTAddArticulator(&c.sound, &c.artAuxBVolume.header);
        AXARTAddArticulator(&c.sound, &c.artAuxCVolume.header);
        // AXART now links to records inside the channel, so they must neither move nor be cleared
        // until AXARTRemoveSound.
        AXARTAddSound(&c.sound);
    }

    // 10. A streamed sound's first data: the whole buffer of each voice.
    if (streamed) {
        c.stream.Init(sample);
        if (stereo) {
            // The stream delivers both sides interleaved, so twice the length is read and dealt
            // out. For 16-bit data, bytes 0 and 1 go to the left buffer, 2 and 3 to the right, and
            // 4 and 5 to the left again.
            uint8_t* both = static_cast<uint8_t*>(FtMalloc(2 * length, L"FSoundDeviceWii::first", FMEM_HEAP_MEM1, 1));
            if (both) {
                // Cleared first, so whatever a short stream does not fill is zero.
                memset(both, 0, 2 * length);
                c.stream.Read(both, 2 * length);
                if (words) {
                    for (uint32_t i = 0; i < length / 2; i++) {
                        memcpy(c.buffer[0] + 2 * i, both + 4 * i, 2);
                        memcpy(c.buffer[1] + 2 * i, both + 4 * i + 2, 2);
                    }
                } else {
                    for (uint32_t i = 0; i < length; i++) {
                        c.buffer[0][i] = both[2 * i];
                        c.buffer[1][i] = both[2 * i + 1];
                    }
                }
                FtFree(both);
            } else {
                // Without the temporary block the sound still starts, on a zeroed buffer. Nothing
                // has been read from the stream yet, so the first refill begins with the sample's
                // first bytes.
                memset(c.buffer[0], 0, length);
                memset(c.buffer[1], 0, length);
            }
        } else {
            unsigned long got = c.stream.Read(c.buffer[0], length);
            if (got < length) memset(c.buffer[0] + got, 0, length - got);
        }
    }
    // 11. The mixer reads what the processor wrote.
    for (int k = 0; k < (stereo ? 2 : 1); k++) DCFlushRange(streamed ? c.buffer[k] : sample->Data, length);
    return channel;
}

// ---- playback -------------------------------------------------------------------

bool FSoundDeviceWii::IsValidChannel(int channel) {
    // -1 counts as valid, so the result of a failed PlaySound can be passed on unchecked. It is no
    // index, however: each caller has to deal with it before using the table.
    if (channel == CHANNEL_NONE || (channel >= 0 && channel < channels.GetCount())) return true;
    // Only the first bad index is logged, so a caller that repeats it in every step does not fill
    // the log.
    if (!m_bLoggedChannel) {
        m_bLoggedChannel = true;
        FtLogf(FTextDevice::FORMAT_ERROR, L"FSoundDeviceWii: there is no channel %d (0 to %d); ignored.\n", channel,
               channels.GetCount() - 1);
    }
    return false;
}

int FSoundDeviceWii::PlaySound(FSample* sample, uint32_t flags, int channel, int remote) {
    if (viewport && viewport->IsMinimized()) return -1;
    if (flags & SOUND_STREAM) FtLogf(FTextDevice::FORMAT_DEFAULT, L"bla bla bla\n");
    if (!sample) return -1;
    // A remote past the four would index the speakers' tables.
    if (remote < -1 || remote >= kRemoteCount) return -1;
    // Held for the whole call, because emptying the channel in GetFreeChannel may drop the last
    // other reference to this very sample.
    sample->AddRef();
    int result = -1;
    if (channel >= 0 && channel < channels.GetCount()) {
        // A channel that is waiting, playing or paused is not taken over: the result is -1 until
        // it is stopped. One that is stopped but not yet collected by a frame is accepted, and
        // GetFreeChannel cleans it up.
        if (!IsPlaying(channel)) {
            Interrupts off;
            if (GetFreeChannel(sample, channel, flags, remote) == channel) {
                SetStateNumber(*channels[channel], STATE_START);
                result = channel;
            }
        }
    } else if (channel == CHANNEL_ANY) {
        Interrupts off;
        result = GetFreeChannel(sample, CHANNEL_ANY, flags, remote);
        if (result >= 0) {
            SetStateNumber(*channels[result], STATE_START);
            // A connected remote's speaker is switched on by its first sound.
            const int r = channels[result]->remote;
            if (r >= 0 && WPADProbe(r, nullptr) == WPAD_ERR_NONE && !speakerOn[r]) {
                WPADControlSpeaker(r, WPAD_SPEAKER_ON, StaticSpeakerOnCallback);
                speakerFirstPacket[r] = 1;
                speakerOn[r] = 1;
            }
        }
    } else if (channel != CHANNEL_NONE) {
        IsValidChannel(channel);  // logged once
    }
    sample->Release();
    return result;
}

int FSoundDeviceWii::StopSound(int channel) {
    if (!IsValidChannel(channel)) return 0;
    if (channel == CHANNEL_NONE) return 1;
    Interrupts off;
    Channel& c = *channels[channel];
    uint32_t number = StateNumber(c);
    // Only the state changes here, so the voices are still in place on return and the next frame
    // frees them. A channel without a live sound is left alone, which counts as success too.
    if (number == STATE_START || number == STATE_PLAYING || number == STATE_PAUSED) {
        SetStateNumber(c, STATE_FINISHED);
        // Frames refill only in STATE_PLAYING, so the decoder and its sample can go at once.
        c.stream.Exit();
    }
    return 1;
}

int FSoundDeviceWii::PauseSound(int channel, int rewind) {
    if (!IsValidChannel(channel)) return 0;
    if (channel == CHANNEL_NONE) return 1;
    Interrupts off;
    Channel& c = *channels[channel];
    // Only a sound that a frame has already started can be paused; one still in STATE_START keeps
    // that state.
    if (StateNumber(c) == STATE_PLAYING) {
        SetStateNumber(c, STATE_PAUSED);
        // The rewind is left to the frame that stops the voices, which sets them back to their
        // loop address, the start of their data.
        if (rewind) c.state |= STATE_REWIND;
    }
    return 1;
}

int FSoundDeviceWii::ResumeSound(int channel) {
    if (!IsValidChannel(channel)) return 0;
    if (channel == CHANNEL_NONE) return 1;
    Interrupts off;
    Channel& c = *channels[channel];
    // Goes through STATE_START and not straight to STATE_PLAYING, so the next frame sets the
    // voices running again and claims the remote's speaker anew.
    if (StateNumber(c) == STATE_PAUSED) SetStateNumber(c, STATE_START);
    return 1;
}

int FSoundDeviceWii::SetFrequency(int channel, int frequency) {
    if (!IsValidChannel(channel)) return 0;
    if (channel == CHANNEL_NONE) return 1;
    Interrupts off;
    Channel& c = *channels[channel];
    if (c.flags & SOUND_3D) {
        // The articulation turns the rate into the voice's ratio.
        c.sound.sampleRate = float(frequency);
        return 1;
    }
    for (AXVoice* voice : c.voice) {
        if (voice) AXSetVoiceSrcRatio(voice, RatioOf(float(frequency)));
    }
    return 1;
}

int FSoundDeviceWii::SetPan(int channel, int pan) {
    if (!IsValidChannel(channel)) return 0;
    if (channel == CHANNEL_NONE) return 1;
    Interrupts off;
    Channel& c = *channels[channel];
    // The voices of a stereo sound are fixed to their sides, so panning one succeeds without
    // effect, as it does on a channel without a voice.
    if ((c.state & STATE_STEREO) || !c.voice[0]) return 1;
    // -10000 gives 0, the middle gives 64 and 10000 gives 128, one too many, which the limit below
    // brings back to the right end.
    int p = int(64.0f + 64.0f * float(pan) / 10000.0f);
    // The mixer's pans run from 0 to 127.
    p = p < MIX_PAN_LEFT ? MIX_PAN_LEFT : p > MIX_PAN_RIGHT ? MIX_PAN_RIGHT : p;
    MIXSetPan(c.voice[0], p);
    return 1;
}

int FSoundDeviceWii::SetVolume(int channel, float volume) {
    if (!IsValidChannel(channel)) return 0;
    if (channel == CHANNEL_NONE) return 1;
    Interrupts off;
    Channel& c = *channels[channel];
    if (c.remote >= 0 && c.remote < kRemoteCount) {
        // One level per remote, shared by all its sounds; silent on the television.
        const int level = SpeakerLevelOf(volume, WPADGetSpeakerVolume());
        speakerVolume[c.remote] = level;
        const AXVoiceRmtMix mix = RemoteMix(c.remote, level);
        const AXVoiceMix silent = {};
        for (AXVoice* voice : c.voice) {
            if (!voice) continue;
            AXSetVoiceRmtMix(voice, &mix);
            AXSetVoiceMix(voice, &silent);
        }
        return 1;
    }
    if (c.flags & SOUND_3D) {
        // Tenths of a decibel, s15.16: 1 is 0, 0.5 is -60, 0 and below -100 dB.
        float tenths = -1000.0f;
        // For 0.5 the logarithm is about -0.301, so the product is -60.2 and is cut to -60. Zero
        // must not get here, as its logarithm is minus infinity.
        if (volume > 0.0f) tenths = std::trunc(200.0f * std::log10(volume));
        if (!(tenths < 32767.0f)) tenths = 32767.0f;  // an infinite volume
        // The largest value, 32767 times 65536, still fits 32 signed bits, which is why the limit
        // above is needed.
        c.artVolume.attenuation = int32_t(tenths) * 65536;
        return 1;
    }
    const uint16_t level = LevelOf(volume);
    // Each voice gets a level on its own side only; giving both sides to both voices would turn
    // the sound into mono.
    if (c.state & STATE_STEREO) {
        AXVoiceMix left = {}, right = {};
        left.left = level;
        right.right = level;
        if (c.voice[0]) AXSetVoiceMix(c.voice[0], &left);
        if (c.voice[1]) AXSetVoiceMix(c.voice[1], &right);
    } else if (c.voice[0]) {
        AXVoiceMix mix = {};
        mix.left = mix.right = level;
        AXSetVoiceMix(c.voice[0], &mix);
    }
    return 1;
}

bool FSoundDeviceWii::IsInitial(int channel) {
    if (!IsValidChannel(channel)) return false;
    if (channel == CHANNEL_NONE) return true;
    Interrupts off;
    // True only from PlaySound or ResumeSound until the next frame starts the voices.
    return StateNumber(*channels[channel]) == STATE_START;
}

bool FSoundDeviceWii::IsPlaying(int channel) {
    if (!IsValidChannel(channel)) return false;
    if (channel == CHANNEL_NONE) return true;
    Interrupts off;
    // Waiting and paused sounds count as playing, which keeps PlaySound from taking their
    // channels.
    uint32_t number = StateNumber(*channels[channel]);
    return number == STATE_START || number == STATE_PLAYING || number == STATE_PAUSED;
}

bool FSoundDeviceWii::IsChannel(FSample* sample, int channel) {
    if (!sample || channel < 0 || channel >= channels.GetCount()) return false;
    // The resource ID is compared and not the pointer, so a sample that has been filled anew no
    // longer matches channels playing its earlier contents.
    return channels[channel]->resourceId == sample->GetResID();
}

// ---- per sample: every channel last set up for it, in ascending order -------

int FSoundDeviceWii::StopSound(FSample* sample) {
    for (int i = 0; i < channels.GetCount(); i++) {
        if (IsChannel(sample, i)) StopSound(i);
    }
    return 1;
}

int FSoundDeviceWii::PauseSound(FSample* sample, int rewind) {
    for (int i = 0; i < channels.GetCount(); i++) {
        if (IsChannel(sample, i)) PauseSound(i, rewind);
    }
    return 1;
}

int FSoundDeviceWii::ResumeSound(FSample* sample) {
    for (int i = 0; i < channels.GetCount(); i++) {
        if (IsChannel(sample, i)) ResumeSound(i);
    }
    return 1;
}

int FSoundDeviceWii::SetFrequency(FSample* sample, int frequency) {
    for (int i = 0; i < channels.GetCount(); i++) {
        if (IsChannel(sample, i)) SetFrequency(i, frequency);
    }
    return 1;
}

int FSoundDeviceWii::SetPan(FSample* sample, int pan) {
    for (int i = 0; i < channels.GetCount(); i++) {
        if (IsChannel(sample, i)) SetPan(i, pan);
    }
    return 1;
}

int FSoundDeviceWii::SetVolume(FSample* sample, float volume) {
    for (int i = 0; i < channels.GetCount(); i++) {
        if (IsChannel(sample, i)) SetVolume(i, volume);
    }
    return 1;
}

bool FSoundDeviceWii::IsPlaying(FSample* sample) {
    for (int i = 0; i < channels.GetCount(); i++) {
        if (IsChannel(sample, i)) return IsPlaying(i);
    }
    return false;
}

void FSoundDeviceWii::StopAllSounds() {
    for (int i = 0; i < channels.GetCount(); i++) {
        // Only sounds started with SOUND_LEVEL are stopped, while pausing and resuming below go
        // through every channel.
        if (channels[i]->flags & SOUND_LEVEL) StopSound(i);
    }
}

void FSoundDeviceWii::PauseAllSounds() {
    for (int i = 0; i < channels.GetCount(); i++) PauseSound(i, 0);
}

void FSoundDeviceWii::ResumeAllSounds() {
    for (int i = 0; i < channels.GetCount(); i++) ResumeSound(i);
}

int FSoundDeviceWii::SetSoundPosition(int channel, const FVector3& position) {
    if (!IsValidChannel(channel)) return 0;
    if (channel == CHANNEL_NONE) return 1;
    Interrupts off;
    // Nothing is sent to the mixer: Place reads the position in each frame of a playing 3D sound.
    // Setting a channel up puts it back to the origin, so a position has to be given after
    // PlaySound.
    channels[channel]->soundPosition = position;
    return 1;
}

FVector3 FSoundDeviceWii::GetSoundPosition(int channel) {
    if (channel == CHANNEL_NONE || !IsValidChannel(channel)) return FVector3(0.0f, 0.0f, 0.0f);
    Interrupts off;
    return channels[channel]->soundPosition;
}

int FSoundDeviceWii::SetListenerPosition(const FVector3& position) {
    // The three coordinates are not written in one step; the lock keeps a frame from building its
    // view out of old and new ones.
    Interrupts off;
    listenerPosition = position;
    return 1;
}

FVector3 FSoundDeviceWii::GetListenerPosition() {
    Interrupts off;
    return listenerPosition;
}

int FSoundDeviceWii::SetListenerOrientation(const FVector3& front, const FVector3& up) {
    Interrupts off;
    // Vectors that give no view are accepted here; UpdateFrame tests them each time it builds the
    // view.
    listenerFront = front;
    listenerUp = up;
    return 0;
}

int FSoundDeviceWii::GetListenerOrientation(FVector3& front, FVector3& up) {
    Interrupts off;
    front = listenerFront;
    up = listenerUp;
    return 1;
}

int FSoundDeviceWii::SetListenerDistanceFactor(float factor) {
    distanceFactor = factor;
    AXARTSet3DDistanceScale(factor);
    return 1;
}

int FSoundDeviceWii::SetListenerDopplerFactor(float factor) {
    dopplerFactor = factor;
    AXARTSet3DDopplerScale(factor);
    return 1;
}

// ---- main-thread step ----------------------------------------------------------

void FSoundDeviceWii::Tick(float dt) {
    // The stepped pump's audio follows the steps: each adds its time.
    if (m_bInitialized && AXHostGetPump() == OS_ALARM_PUMP_STEPPED && std::isfinite(dt) && dt > 0.0f)
        AXHostAdvanceSeconds(double(dt));
    // A remote that went away has its speaker switched off; its next sound
    // switches it on again.
    for (int r = 0; r < kRemoteCount; r++) {
        if (WPADProbe(r, nullptr) != WPAD_ERR_NO_CONTROLLER) continue;
        Interrupts off;
        if (!speakerOn[r]) continue;
        speakerOn[r] = 0;
        WPADControlSpeaker(r, WPAD_SPEAKER_OFF, StaticSpeakerOffCallback);
    }
    {
        Interrupts off;
        // The frame runs in interrupt context and only raises the fault flags; the message is
        // written here, once per device.
        if (m_bListenerFault && !m_bLoggedListener) {
            m_bLoggedListener = true;
            FtLogf(FTextDevice::FORMAT_WARNING,
                   L"FSoundDeviceWii: the listener's orientation or position gives no view; the last one is kept.\n");
        }
        if (m_bPositionFault && !m_bLoggedPosition) {
            m_bLoggedPosition = true;
            FtLogf(FTextDevice::FORMAT_WARNING,
                   L"FSoundDeviceWii: a 3D sound's position is not finite; it plays at the listener.\n");
        }
    }
    for (int i = 0; i < channels.GetCount(); i++) {
        Interrupts off;
        // The frame that frees a finished sound's voices leaves c.held alone, so the release,
        // which may destroy the sample, happens here on the main thread.
        Channel& c = *channels[i];
        // A sound played in place has ended: its sample may go.
        if (c.held && !c.voice[0]) ReleaseHeld(c);
        if (!(c.state & STATE_RESTART)) continue;
        // A looping stream reached its end: it starts again from the
        // beginning on the same channel, for the television.
        c.state &= ~uint32_t(STATE_RESTART);
        // StopSound empties the stream this pointer comes from, so an extra reference carries the
        // sample over to PlaySound.
        FSample* sample = c.stream.sample;
        if (!sample) continue;
        sample->AddRef();
        // Marks this channel finished, since PlaySound refuses one that still counts as playing.
        StopSound(sample);
        PlaySound(sample, SOUND_STREAM | SOUND_LOOP, i, -1);
        sample->Release();
    }
}

// ---- audio frames (interrupt context) -----------------------------------------

void FSoundDeviceWii::StaticAudioFrameCallback() {
    if (g_pSoundDeviceWii) g_pSoundDeviceWii->UpdateFrame();
}

void FSoundDeviceWii::StaticUpdateSpeaker(OSAlarm*, OSContext*) {
    if (g_pSoundDeviceWii) g_pSoundDeviceWii->UpdateSpeaker();
}

void FSoundDeviceWii::StaticSpeakerOnCallback(int32_t remote, int32_t result) {
    // A speaker switched on after the device ended stays silent.
    FSoundDeviceWii* device = g_pSoundDeviceWii;
    // The second of two steps: a speaker is told to play only after switching it on has succeeded,
    // hence the chain through this callback.
    if (device && device->m_bInitialized && result == WPAD_ERR_NONE)
        WPADControlSpeaker(remote, WPAD_SPEAKER_PLAY, StaticSpeakerCallback);
}

void FSoundDeviceWii::StaticSpeakerCallback(int32_t, int32_t) {}
void FSoundDeviceWii::StaticSpeakerOffCallback(int32_t, int32_t) {}
void FSoundDeviceWii::StaticSpeakerMuteOnCallback(int32_t, int32_t) {}
void FSoundDeviceWii::StaticSpeakerMuteOffCallback(int32_t, int32_t) {}

void FSoundDeviceWii::UpdateSpeaker() {
    // A period with fewer samples than a packet is skipped.
    if (AXRmtGetSamplesLeft() < kSpeakerSamples) return;
    // The samples of all remotes are read at the same place, and the read pointer moves once after
    // the loop. Moving it per remote would give each one a different stretch of time.
    bool obtained = false;
    for (int r = 0; r < kRemoteCount; r++) {
        int16_t samples[kSpeakerSamples] = {};
        uint8_t packet[kSpeakerPacketSize] = {};
        if (AXRmtGetSamples(uint32_t(r), samples, kSpeakerSamples) == 0) continue;
        obtained = true;
        Interrupts off;
        // A remote that cannot take data loses this packet, yet the pointer still moves on, so its
        // sound drops out instead of falling behind.
        if (!WPADCanSendStreamData(r)) continue;
        // The first packet makes the encoder start a stream, later ones continue from encoders[r].
        // The mark is cleared only when a packet is about to be sent, so a busy remote keeps it.
        const uint32_t flag = speakerFirstPacket[r] ? WENC_FLAG_FIRST : WENC_FLAG_CONT;
        speakerFirstPacket[r] = 0;
        WENCGetEncodeData(&encoders[r], flag, samples, int32_t(kSpeakerSamples), packet);
        WPADSendStreamData(r, packet, kSpeakerPacketSize);
    }
    if (obtained) AXRmtAdvancePtr(kSpeakerSamples);
}

void FSoundDeviceWii::StaticVoiceDropCallback(void* taken) {
    FSoundDeviceWii* device = g_pSoundDeviceWii;
    if (!device || !taken) return;
    // The voice belongs to its new owner now: the channel only forgets it.
    for (int i = 0; i < device->channels.GetCount(); i++) {
        Channel& c = *device->channels[i];
        if (c.voice[0] != taken && c.voice[1] != taken) continue;
        if (c.voice[0] == taken) {
            if (c.flags & SOUND_3D) AXARTRemoveSound(&c.sound);
            c.flags &= ~uint32_t(SOUND_3D);
            // The rest of the code takes voice[0] as the sign that a channel holds a sound, so the
            // stereo partner moves into its place. It is then marked finished, and the next frame
            // frees it: losing one voice ends the whole sound.
            c.voice[0] = c.voice[1];
        }
        c.voice[1] = nullptr;
        if (c.voice[0]) {
            SetStateNumber(c, STATE_FINISHED);
        } else {
            // UpdateFrame skips channels without voice 0 and would never collect this one, so it
            // is freed on the spot.
            device->ReleaseRemote(c);
            c.flags = 0;
            c.remote = -1;
            c.state = STATE_FREE;
        }
        return;
    }
}

void FSoundDeviceWii::UpdateFrame() {
    if (inSystemMenu) return;
    // Runs before the channels are walked, so the angles and distances Place writes below are used
    // by the next frame's call.
    AXARTServiceSounds();
    MIXUpdateSettings();
    // The listener's view. A front of zero length or along the up direction,
    // or a point that is not finite, gives none: the last view stays.
    FVector3 side = listenerFront ^ listenerUp;
    // The length of the cross product is both lengths times the sine of the angle between the
    // vectors. The last test therefore asks for a sine above 1e-6 whatever the lengths are, and a
    // NaN fails it.
    const float frontLength = listenerFront.Magnitude(), upLength = listenerUp.Magnitude();
    if (std::isfinite(listenerPosition.x) && std::isfinite(listenerPosition.y) && std::isfinite(listenerPosition.z) &&
        std::isfinite(frontLength) && std::isfinite(upLength) && frontLength > 0.0f && upLength > 0.0f &&
        side.Magnitude() > 1e-6f * frontLength * upLength) {
        m_View.LookAt(listenerPosition, listenerPosition + listenerFront, listenerUp);
    } else {
        m_bListenerFault = true;
    }
    for (int i = 0; i < channels.GetCount(); i++) {
        Channel& c = *channels[i];
        // A channel marked STATE_RESTART waits for Tick on the main thread; until then its ended
        // voice is not looked at again.
        if (!c.voice[0] || (c.state & STATE_RESTART)) continue;
        switch (StateNumber(c)) {
            case STATE_START:
                // The remote mix is set before the voices run, so the first samples already reach
                // the speaker.
                if (c.remote >= 0) TakeRemote(c);
                for (AXVoice* voice : c.voice) {
                    if (voice) AXSetVoiceState(voice, AX_VOICE_RUN);
                }
                SetStateNumber(c, STATE_PLAYING);
                [[fallthrough]];
            case STATE_PLAYING:
                // A voice that does not loop stops by itself at its end address; this is how the
                // end of a sound is noticed.
                if (c.voice[0]->state == AX_VOICE_STOP) {
                    // A sound played in place loops inside the voice, so only a looping stream has
                    // to ask for a restart.
                    if ((c.flags & SOUND_STREAM) && (c.flags & SOUND_LOOP)) c.state |= STATE_RESTART;
                    else SetStateNumber(c, STATE_FINISHED);
                } else {
                    if (c.flags & SOUND_3D) Place(c);
                    if (c.flags & SOUND_STREAM) StaticUpdateStream(&c);
                }
                break;
            case STATE_FINISHED:
                // ReleaseRemote reads c.remote and FreeVoices reads c.flags, so both run before
                // the fields are reset.
                ReleaseRemote(c);
                FreeVoices(c);
                c.flags = 0;
                c.remote = -1;
                SetStateNumber(c, STATE_FREE);
                break;
            // This branch runs in every frame of the pause. Releasing an uncounted speaker and
            // stopping a stopped voice again change nothing.
            case STATE_PAUSED:
                // The pause's first frame: the sound no longer uses its speaker.
                ReleaseRemote(c);
                for (AXVoice* voice : c.voice) {
                    if (voice) AXSetVoiceState(voice, AX_VOICE_STOP);
                }
                // The flag is cleared along with the rewind, so the voices are set back once and
                // not in every frame.
                if (c.state & STATE_REWIND) {
                    c.state &= ~uint32_t(STATE_REWIND);
                    for (AXVoice* voice : c.voice) {
                        if (voice) AXSetVoiceCurrentAddr(voice, voice->addr.loopAddress);
                    }
                }
                break;
            default:
                break;
        }
    }
}

void FSoundDeviceWii::Place(Channel& c) {
    // The sound's position goes through the listener's view as it stands.
    // The view is built on z-negated points, so this equals the listener's
    // own space (x right, y up, z ahead) only for a listener at z = 0 facing
    // +z: a listener moved along z or turned away from z sees the sound
    // mirrored along its view axis. The game's listener faces +z, where
    // only the side of z flips, which the articulation's balance (the sine
    // of the horizontal angle) hardly tells apart.
    FVector3 p;
    FtVec3TransformCoord(&p, &c.soundPosition, &m_View);
    float h = 0.0f, v = 0.0f, d = 0.0f;
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) {
        // The angles measure from behind the listener, with the float 3.14.
        const float horizontal = float(std::atan2(double(p.x), double(p.z)));
        const float vertical = float(std::atan2(double(p.y), double(p.z)));
        // For p = (1, 0, 0) the arctangent is 1.57 and h is 3.14 - 1.57 = 1.57; for (-1, 0, 0) it
        // is -1.57 and h is 1.57 - 3.14 = -1.57. A point straight along +z has x = 0 and gives
        // -3.14.
        h = p.x > 0.0f ? 3.14f - horizontal : -horizontal - 3.14f;
        v = p.y > 0.0f ? 3.14f - vertical : -vertical - 3.14f;
        d = p.Magnitude();
        // Finite coordinates can still overflow when they are squared, so the length gets a test
        // of its own.
        if (!std::isfinite(d)) d = 0.0f;
    } else {
        // Nothing that is not a number reaches the articulation.
        m_bPositionFault = true;
    }
    // Uses the last frame's distance and so must come before the new one is stored. A sound that
    // moves from 10 to 8 gets 2, positive while it approaches.
    c.art3D.closingSpeed = c.art3D.distance - d;
    c.art3D.horizontalAngle = h;
    c.art3D.verticalAngle = v;
    c.art3D.distance = d;
    c.art3D.update = 1;
}

void FSoundDeviceWii::StaticUpdateStream(Channel* channel) {
    Channel& c = *channel;
    // The play position is compared with that of the last frame to see whether the voice has left
    // a half. Frames must follow each other faster than a half plays, or a crossing goes unseen
    // and old data is heard again.
    const uint32_t current = c.voice[0]->addr.currentAddress;
    const uint32_t mid = c.midAddress, last = c.lastAddress;
    // With a buffer from 0x800 to 0xFFF and its middle at 0xBFF, a move from 0xBF0 to 0xC10
    // refills the first half and one from 0xFF0 to 0x810 the second.
    int half = -1;
    if (last < mid && current > mid) half = 0;       // left the first half: refill it
    else if (last > mid && current < mid) half = 1;  // wrapped to the start: refill the second
    c.lastAddress = current;
    if (half < 0) return;
    const bool stereo = (c.state & STATE_STEREO) && c.voice[1] && c.buffer[1];
    const uint32_t halfSize = c.bufferSize / 2;
    const uint32_t offset = half == 0 ? 0 : halfSize;
    if (half == 1 && c.endPending) {
        // The stream's last data fills the first half, which plays now: the
        // voices stop at the end of a silent second half.
        c.endPending = false;
        for (int k = 0; k < (stereo ? 2 : 1); k++) {
            memset(c.buffer[k] + offset, 0, halfSize);
            AXSetVoiceLoop(c.voice[k], 0);
            DCFlushRange(c.buffer[k] + offset, halfSize);
        }
        return;
    }
    // Stereo needs half a buffer for each of two voices, read interleaved in one go: for a buffer
    // of 8192 bytes that is 8192, against 4096 for mono.
    const uint32_t n = stereo ? c.bufferSize : halfSize;
    if (n > kWorkAreaSize) return;
    const unsigned long got = c.stream.Read(g_WorkArea, n);
    // A short read means the sample has ended. The rest is zeroed, so this half does not play what
    // an earlier refill left in the work area.
    const bool ended = got < n;
    if (ended) memset(g_WorkArea + got, 0, n - got);
    if (stereo) {
        if (c.voice[0]->addr.format == AX_FORMAT_PCM8) {
            for (uint32_t i = 0; i < halfSize; i++) {
                c.buffer[0][offset + i] = g_WorkArea[2 * i];
                c.buffer[1][offset + i] = g_WorkArea[2 * i + 1];
            }
        } else {
            // Each step deals out one frame of two 16-bit words. A buffer of 8192 bytes takes 2048
            // frames, which is 4096 bytes, or one half, per voice.
            for (uint32_t i = 0; i < c.bufferSize / 4; i++) {
                memcpy(c.buffer[0] + offset + 2 * i, g_WorkArea + 4 * i, 2);
                memcpy(c.buffer[1] + offset + 2 * i, g_WorkArea + 4 * i + 2, 2);
            }
        }
    } else {
        memcpy(c.buffer[0] + offset, g_WorkArea, halfSize);
    }
    if (ended) {
        if (half == 0) {
            // The second half plays first: looping stops once the voice has
            // wrapped into this one.
            c.endPending = true;
        } else {
            // The last data lies in the second half while the voice plays the first. With looping
            // off it runs on to the end address and stops there, which UpdateFrame takes for the
            // end of the sound.
            for (int k = 0; k < (stereo ? 2 : 1); k++) AXSetVoiceLoop(c.voice[k], 0);
        }
    }
    // The mixer reads main memory and not the processor's cache, so the new half must be written
    // back before the voice reaches it.
    for (int k = 0; k < (stereo ? 2 : 1); k++) DCFlushRange(c.buffer[k] + offset, halfSize);
}
