// The base of sound devices. A viewport makes its sound device by the class
// named in the configuration and owns it; the frame loop ticks it once per
// step whether the viewport shows or not, and levels stop, pause and resume
// every sound. Only concrete devices are made by class.
//
// Channels are indices into the device's table; -1 is no channel (every
// per-channel operation accepts it and does nothing, IsPlaying and IsInitial
// answer true) and -2, for PlaySound only, any free channel. A remote 0..3
// plays on that remote's speaker, -1 on the television. The base answers
// every operation neutrally (0, false, -1 from PlaySound, zero vectors), so a
// device overrides what it does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/object.h"
#include "engine/math/vector3.h"

class FSample;
class FViewport;
struct OggVorbis_File;

class FSoundDevice : public FObject {
    FDECLARE_CLASS(FSoundDevice, FObject)

public:
    // Play flags, kept with the channel.
    enum : uint32_t {
        SOUND_LOOP = 0x1,
        SOUND_3D = 0x4,        // placed from the channel's position and the listener
        SOUND_LEVEL = 0x10,    // StopAllSounds stops it
        SOUND_STREAM = 0x80000000,  // decoded into a small double buffer while it plays
    };
    static constexpr int CHANNEL_NONE = -1;
    static constexpr int CHANNEL_ANY = -2;

    // Turns a sample's data into PCM while it plays: PCM is copied out, OGG
    // decoded (16-bit signed big-endian words, channels interleaved). It never
    // wraps: at the end it returns short reads, then 0.
    class Stream {
    public:
        Stream() = default;
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        virtual ~Stream();

        // Holds a reference to the sample (after Exit); a sample that is
        // neither PCM nor OGG, or OGG data that does not decode, reads nothing.
        virtual void Init(FSample* sample);
        // Releases the decoder and the sample; the stream is empty afterwards.
        virtual void Exit();
        // Bytes written to the buffer.
        virtual unsigned long Read(void* buffer, unsigned long size);
        // Back to the sample's start.
        virtual void Reset();

        // The decoder's callbacks over the sample's Data (DataSize bytes) at
        // position; source is the stream. Read copies whole items and never
        // past DataSize; a seek outside 0..DataSize or with an unknown origin
        // answers -1 and changes nothing.
        static size_t MemoryRead(void* ptr, size_t size, size_t count, void* source);
        static int MemorySeek(void* source, int64_t offset, int origin);
        static int MemoryClose(void* source);
        static long MemoryTell(void* source);

        FSample* sample = nullptr;
        // Read position: in PCMSize for PCM, in the OGG file (DataSize) for OGG.
        uint32_t position = 0;
        // The decoder's state, from the memory manager; OGG only.
        OggVorbis_File* vorbisFile = nullptr;
    };

    // 0 means failure.
    virtual int Init(FViewport* viewport, uint32_t channels, uint32_t primaryChannels, uint32_t mixRate,
                     uint32_t bitsPerSample);
    virtual int SetFormat(uint32_t primaryChannels, uint32_t mixRate, uint32_t bitsPerSample);
    // Null pointers are skipped.
    virtual void GetFormat(uint32_t* primaryChannels, uint32_t* mixRate, uint32_t* bitsPerSample);
    // Called before the device is released.
    virtual void Exit();
    // Silences remotes that no longer answer and completes finished voices.
    virtual void Tick(float dt);
    virtual void Reset();
    virtual void EnterSystemMenu();
    virtual void LeaveSystemMenu();
    virtual int SetMasterVolume(float volume);
    virtual int GetMasterVolume();
    virtual void SetAudibleRange(int nearRange, int farRange);
    virtual bool IsChannel(FSample* sample, int channel);
    // The channel playing the sound, or -1.
    virtual int PlaySound(FSample* sample, uint32_t flags, int channel, int remote);
    virtual int StopSound(int channel);
    virtual int StopSound(FSample* sample);
    virtual int PauseSound(int channel, int rewind);
    virtual int PauseSound(FSample* sample, int rewind);
    virtual int ResumeSound(int channel);
    virtual int ResumeSound(FSample* sample);
    virtual int SetFrequency(int channel, int frequency);
    virtual int SetFrequency(FSample* sample, int frequency);
    // pan: -10000 left to +10000 right.
    virtual int SetPan(int channel, int pan);
    virtual int SetPan(FSample* sample, int pan);
    virtual int SetVolume(int channel, float volume);
    virtual int SetVolume(FSample* sample, float volume);
    virtual bool IsInitial(int channel);
    virtual bool IsPlaying(int channel);
    virtual bool IsPlaying(FSample* sample);
    virtual void StopAllSounds();
    virtual void PauseAllSounds();
    virtual void ResumeAllSounds();
    virtual int SetSoundPosition(int channel, const FVector3& position);
    virtual FVector3 GetSoundPosition(int channel);
    virtual int SetMaxSoundDistance(int channel, float distance);
    virtual float GetMaxSoundDistance(int channel);
    virtual int SetMinSoundDistance(int channel, float distance);
    virtual float GetMinSoundDistance(int channel);
    virtual int SetSoundConeOrientation(int channel, const FVector3& orientation);
    virtual FVector3 GetSoundConeOrientation(int channel);
    virtual int SetSoundConeOutsideVolume(int channel, int volume);
    virtual int SetSoundRolloffFactor(int channel, float factor);
    virtual float GetSoundRolloffFactor(int channel);
    virtual int GetSoundConeOutsideVolume(int channel);
    virtual int SetSoundConeAngles(int channel, unsigned long insideAngle, unsigned long outsideAngle);
    virtual int GetSoundConeAngles(int channel, unsigned long* insideAngle, unsigned long* outsideAngle);
    virtual int SetListenerPosition(const FVector3& position);
    virtual FVector3 GetListenerPosition();
    virtual int SetListenerOrientation(const FVector3& front, const FVector3& up);
    virtual int GetListenerOrientation(FVector3& front, FVector3& up);
    virtual int SetListenerVelocity(const FVector3& velocity);
    virtual FVector3 GetListenerVelocity();
    virtual int SetListenerDistanceFactor(float factor);
    virtual float GetListenerDistanceFactor();
    virtual int SetListenerDopplerFactor(float factor);
    virtual float GetListenerDopplerFactor();
    virtual int SetListenerRolloffFactor(float factor);
    virtual float GetListenerRolloffFactor();
};

// The decoder's memory hooks: the first memory area's heap, alignment 1,
// new blocks zeroed. The decoder of this host allocates through the C
// library and takes no hooks; the pointers hold them for one that does.
void* _FtAllocOggLib(size_t size);
void* _FtCAllocOggLib(size_t count, size_t size);
void* _FtReallocOggLib(void* block, size_t size);
void _FtFreeOggLib(void* block);
extern void* (*g_pOggMallocFunc)(size_t size);
extern void* (*g_pOggCallocFunc)(size_t count, size_t size);
extern void* (*g_pOggReallocFunc)(void* block, size_t size);
extern void (*g_pOggFreeFunc)(void* block);
