/*
 * Supplies what sound devices share: a stream that turns a sample into PCM bytes, memory functions
 * for an Ogg decoder, and a base device whose operations do nothing and answer neutrally. A
 * stream's Init takes a reference to the sample and, for OGG, opens a vorbisfile decoder that
 * reads the sample's bytes through four callbacks. Read then copies PCM directly or collects
 * decoded bytes, and Reset goes back to the start. Exit closes the decoder before it lets the
 * sample go.
 */
#include "engine/sound/sounddevice.h"

#include <vorbis/vorbisfile.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/core/class.h"
#include "engine/sound/sample.h"
#include "engine/system/memmanager.h"

// Never created through its class: only concrete devices are.
FIMPLEMENT_CLASS_CONSTRUCTOR(FSoundDevice, FObject, FObject)

// ---- decoder memory hooks ------------------------------------------------------

void* _FtAllocOggLib(size_t size) {
    // size_t can be wider than the unsigned long passed on; a larger size would be cut down and
    // give a block that is too small.
    if (size > ULONG_MAX) return nullptr;
    void* block = FtMalloc(static_cast<unsigned long>(size), L"OggLib", FMEM_HEAP_MEM1, 1);
    // Plain allocations are cleared too, so the calloc hook needs no clearing of its own.
    if (block && size) FtMemZero(block, static_cast<unsigned long>(size));
    return block;
}

void* _FtCAllocOggLib(size_t count, size_t size) {
    // The division tests the product without forming it. With a 32-bit size_t, 0x10000 items of
    // 0x10000 bytes would wrap to 0. A size of 0 is let through before it can divide.
    if (size && count > SIZE_MAX / size) return nullptr;
    return _FtAllocOggLib(count * size);
}

void* _FtReallocOggLib(void* block, size_t size) {
    return FtRealloc(block, static_cast<unsigned long>(size), L"OggLib", FMEM_HEAP_MEM1, 1);
}

void _FtFreeOggLib(void* block) { FtFree(block); }

void* (*g_pOggMallocFunc)(size_t) = _FtAllocOggLib;
void* (*g_pOggCallocFunc)(size_t, size_t) = _FtCAllocOggLib;
void* (*g_pOggReallocFunc)(void*, size_t) = _FtReallocOggLib;
void (*g_pOggFreeFunc)(void*) = _FtFreeOggLib;

// ---- stream --------------------------------------------------------------------

typedef FSoundDevice::Stream Stream;

// The decoder reads the sample's data at the stream's position.
size_t Stream::MemoryRead(void* ptr, size_t size, size_t count, void* source) {
    Stream* stream = static_cast<Stream*>(source);
    const FSample* sample = stream->sample;
    // A size of 0 must leave before the division below. A position at the end reads as the end of
    // the file.
    if (!size || !sample || !sample->Data || stream->position >= sample->DataSize) return 0;
    // Whole items only: with 10 bytes left and items of 4, n is 2, 8 bytes are copied and the last
    // 2 stay unread.
    size_t n = (sample->DataSize - stream->position) / size;
    if (count < n) n = count;
    memcpy(ptr, sample->Data + stream->position, n * size);
    stream->position += uint32_t(n * size);
    return n;
}

// Positions outside the data and unknown origins change nothing.
int Stream::MemorySeek(void* source, int64_t offset, int origin) {
    Stream* stream = static_cast<Stream*>(source);
    // Without a sample the size is 0, so only a seek that ends at position 0 succeeds.
    const int64_t size = stream->sample ? stream->sample->DataSize : 0;
    int64_t base;
    switch (origin) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = int64_t(stream->position); break;
        case SEEK_END: base = size; break;
        default: return -1;
    }
    // Compared before adding, so no offset overflows.
    if (offset < -base || offset > size - base) return -1;
    // Both limits are included. In 100 bytes, an offset of 0 from the end gives 100, which the
    // decoder uses to learn the file's length; an offset of 1 from the end is refused.
    stream->position = uint32_t(base + offset);
    return 0;
}

int Stream::MemoryClose(void* source) {
    static_cast<Stream*>(source)->position = 0;
    return 0;
}

long Stream::MemoryTell(void* source) { return long(static_cast<Stream*>(source)->position); }

FSoundDevice::Stream::~Stream() { Exit(); }

void FSoundDevice::Stream::Init(FSample* newSample) {
    // Whatever the stream held is released first, so Init works on a stream in use and a null
    // sample just empties it.
    Exit();
    if (!newSample) return;
    // This reference keeps Data in place for Read and the callbacks until Exit.
    newSample->AddRef();
    sample = newSample;
    position = 0;
    if (sample->Format != FSample::FORMAT_OGG) return;
    vorbisFile = static_cast<OggVorbis_File*>(
        FtMalloc(sizeof(OggVorbis_File), L"FSoundDevice::Stream", FMEM_HEAP_DEFAULT, alignof(OggVorbis_File)));
    if (!vorbisFile) return;
    // ov_callbacks takes read, seek, close and tell in this order. The stream itself is the
    // decoder's source, so it must stay at its address while the decoder is open.
    ov_callbacks callbacks = {MemoryRead, MemorySeek, MemoryClose, MemoryTell};
    if (ov_open_callbacks(this, vorbisFile, nullptr, 0, callbacks) < 0) {
        // Data that does not decode plays silence; the decoder cleared itself.
        FtFree(vorbisFile);
        vorbisFile = nullptr;
        position = 0;
    }
}

void FSoundDevice::Stream::Exit() {
    if (sample) {
        // The decoder goes before the reference: ov_clear still calls MemoryClose, and the
        // decoder's source is the sample's data.
        if (vorbisFile) {
            ov_clear(vorbisFile);
            FtFree(vorbisFile);
            vorbisFile = nullptr;
        }
        sample->Release();
    }
    position = 0;
    sample = nullptr;
}

unsigned long FSoundDevice::Stream::Read(void* buffer, unsigned long size) {
    if (!sample || !buffer) return 0;
    if (sample->Format == FSample::FORMAT_PCM) {
        // The sizes are public fields and can change after the sample's own limit was applied, so
        // the smaller one counts.
        uint32_t end = sample->PCMSize < sample->DataSize ? sample->PCMSize : sample->DataSize;
        if (!sample->Data || position >= end) return 0;
        // The test above keeps the subtraction from wrapping. At position 900 of 1000, a request
        // for 256 copies 100, and the next read gives 0.
        if (size > end - position) size = end - position;
        memcpy(buffer, sample->Data + position, size);
        position += uint32_t(size);
        return size;
    }
    if (sample->Format != FSample::FORMAT_OGG || !vorbisFile) return 0;
    char* out = static_cast<char*>(buffer);
    unsigned long got = 0;
    // ov_read delivers only part of a large request per call, so it is repeated until the buffer
    // is full. 0 is the end and a negative result an error or a gap; both end the read with what
    // has arrived so far.
    while (got < size) {
        unsigned long want = size - got;
        int section = 0;
        // The last numbers ask for big-endian (1), two-byte (2), signed (1) samples, the same form
        // in which 16-bit PCM is held, so both formats reach the mixer alike.
        long n = ov_read(vorbisFile, out + got, want > INT_MAX ? INT_MAX : int(want), 1, 2, 1, &section);
        if (n <= 0) break;
        got += static_cast<unsigned long>(n);
    }
    return got;
}

void FSoundDevice::Stream::Reset() {
    if (!sample) return;
    if (sample->Format == FSample::FORMAT_PCM) {
        position = 0;
    } else if (sample->Format == FSample::FORMAT_OGG) {
        position = 0;
        // The raw seek goes through MemorySeek, so the decoder's own view of the file and the
        // stream's position stay in step.
        if (vorbisFile) ov_raw_seek(vorbisFile, 0);
    }
}

// ---- neutral answers --------------------------------------------------------------

int FSoundDevice::Init(FViewport*, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
int FSoundDevice::SetFormat(uint32_t, uint32_t, uint32_t) { return 0; }
// Nothing is written here, so a caller has to give its variables a value beforehand.
void FSoundDevice::GetFormat(uint32_t*, uint32_t*, uint32_t*) {}
void FSoundDevice::Exit() {}
void FSoundDevice::Tick(float) {}
void FSoundDevice::Reset() {}
void FSoundDevice::EnterSystemMenu() {}
void FSoundDevice::LeaveSystemMenu() {}
int FSoundDevice::SetMasterVolume(float) { return 0; }
int FSoundDevice::GetMasterVolume() { return 0; }
void FSoundDevice::SetAudibleRange(int, int) {}
bool FSoundDevice::IsChannel(FSample*, int) { return false; }
// Not 0 as in the operations around it, because 0 is a valid channel.
int FSoundDevice::PlaySound(FSample*, uint32_t, int, int) { return -1; }
int FSoundDevice::StopSound(int) { return 0; }
int FSoundDevice::StopSound(FSample*) { return 0; }
int FSoundDevice::PauseSound(int, int) { return 0; }
int FSoundDevice::PauseSound(FSample*, int) { return 0; }
int FSoundDevice::ResumeSound(int) { return 0; }
int FSoundDevice::ResumeSound(FSample*) { return 0; }
int FSoundDevice::SetFrequency(int, int) { return 0; }
int FSoundDevice::SetFrequency(FSample*, int) { return 0; }
int FSoundDevice::SetPan(int, int) { return 0; }
int FSoundDevice::SetPan(FSample*, int) { return 0; }
int FSoundDevice::SetVolume(int, float) { return 0; }
int FSoundDevice::SetVolume(FSample*, float) { return 0; }
bool FSoundDevice::IsInitial(int) { return false; }
bool FSoundDevice::IsPlaying(int) { return false; }
bool FSoundDevice::IsPlaying(FSample*) { return false; }
void FSoundDevice::StopAllSounds() {}
void FSoundDevice::PauseAllSounds() {}
void FSoundDevice::ResumeAllSounds() {}
int FSoundDevice::SetSoundPosition(int, const FVector3&) { return 0; }
FVector3 FSoundDevice::GetSoundPosition(int) { return FVector3(0.0f, 0.0f, 0.0f); }
int FSoundDevice::SetMaxSoundDistance(int, float) { return 0; }
float FSoundDevice::GetMaxSoundDistance(int) { return 0.0f; }
int FSoundDevice::SetMinSoundDistance(int, float) { return 0; }
float FSoundDevice::GetMinSoundDistance(int) { return 0.0f; }
int FSoundDevice::SetSoundConeOrientation(int, const FVector3&) { return 0; }
FVector3 FSoundDevice::GetSoundConeOrientation(int) { return FVector3(0.0f, 0.0f, 0.0f); }
int FSoundDevice::SetSoundConeOutsideVolume(int, int) { return 0; }
int FSoundDevice::SetSoundRolloffFactor(int, float) { return 0; }
float FSoundDevice::GetSoundRolloffFactor(int) { return 0.0f; }
int FSoundDevice::GetSoundConeOutsideVolume(int) { return 0; }
int FSoundDevice::SetSoundConeAngles(int, unsigned long, unsigned long) { return 0; }
// The angles stay as the caller left them, and the 0 says so; GetListenerOrientation does the
// same.
int FSoundDevice::GetSoundConeAngles(int, unsigned long*, unsigned long*) { return 0; }
int FSoundDevice::SetListenerPosition(const FVector3&) { return 0; }
FVector3 FSoundDevice::GetListenerPosition() { return FVector3(0.0f, 0.0f, 0.0f); }
int FSoundDevice::SetListenerOrientation(const FVector3&, const FVector3&) { return 0; }
int FSoundDevice::GetListenerOrientation(FVector3&, FVector3&) { return 0; }
int FSoundDevice::SetListenerVelocity(const FVector3&) { return 0; }
FVector3 FSoundDevice::GetListenerVelocity() { return FVector3(0.0f, 0.0f, 0.0f); }
int FSoundDevice::SetListenerDistanceFactor(float) { return 0; }
float FSoundDevice::GetListenerDistanceFactor() { return 0.0f; }
int FSoundDevice::SetListenerDopplerFactor(float) { return 0; }
float FSoundDevice::GetListenerDopplerFactor() { return 0.0f; }
int FSoundDevice::SetListenerRolloffFactor(float) { return 0; }
float FSoundDevice::GetListenerRolloffFactor() { return 0.0f; }
