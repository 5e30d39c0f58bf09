// A sound the engine plays: raw PCM (8 or 16 bits, one or two channels) or a
// whole OGG Vorbis file kept compressed and decoded while it plays. Data comes
// from the memory manager (second memory area, 32-byte aligned) so the audio
// hardware can read PCM straight out of it; 16-bit samples are held
// big-endian on every host, 8-bit ones unsigned.
//
// Stored form: the object part, then Channels, Frequency, BitsPerSample,
// Format, DataSize and PCMSize (four bytes each in the archive's order), then
// DataSize bytes of Data, 16-bit PCM samples little-endian whatever the
// archive's order.
#pragma once

#include <cstdint>

#include "engine/core/resource.h"

class FArchive;

class FSample : public FResource {
    FDECLARE_CLASS(FSample, FResource)

public:
    enum FORMAT : uint32_t {
        FORMAT_UNKNOWN = 1,
        FORMAT_PCM = 2,
        FORMAT_OGG = 3,
    };

    // The largest rate a sample may have.
    static constexpr uint32_t kMaxFrequency = 192000;

    FSample();
    ~FSample() override;

    // The six properties, category "Sample".
    static void StaticInitClass();

    // Stores the description and a copy of dataSize bytes of data (the caller
    // keeps its bytes). PCM with a PCM size above the data size is limited to
    // the data. False, logged, with the sample unchanged, when the memory is
    // missing.
    bool Init(FORMAT format, uint32_t channels, uint32_t bitsPerSample, uint32_t frequency, uint32_t pcmSize,
              uint32_t dataSize, const void* data);

    // Loading checks format, bits, channels and sizes before allocating; a
    // failure fails the archive (one logged error) and leaves the sample as
    // it was.
    void Serialize(FArchive& archive) override;

    uint32_t Channels;
    uint32_t Frequency;
    uint32_t BitsPerSample;
    FORMAT Format;
    uint32_t DataSize;
    uint32_t PCMSize;
    uint8_t* Data;

private:
    void ReleaseData();
};
