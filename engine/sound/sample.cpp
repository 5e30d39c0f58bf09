/*
 * Holds a sample's description and its bytes, filled either from memory by Init or from an archive
 * by Serialize. Both complete the new block before they release the old one, which is what makes a
 * failed call change nothing. Both then renew the resource ID, by which the sound device
 * recognises the channels set up for a sample. Loading runs its checks on the raw fields before
 * any memory is taken.
 */
#include "engine/sound/sample.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/intproperty.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FSample, FResource)

namespace sample {

const uint32_t kAlignment = 32;
const uint32_t kPropertyFlags = 2;

// Turns every 16-bit word of the block around.
void SwapWords(uint8_t* data, uint32_t size) {
    // The bound keeps the last pair inside the block: with 5 bytes the loop turns 0/1 and 2/3 and
    // leaves byte 4 alone. A size of 0 never touches data, which may then be null.
    for (uint32_t i = 0; i + 1 < size; i += 2) {
        uint8_t b = data[i];
        data[i] = data[i + 1];
        data[i + 1] = b;
    }
}

// 8-bit samples have no byte order and an OGG file is a plain run of bytes, so both are stored and
// loaded as they are.
bool SwapsWords(uint32_t format, uint32_t bits) { return format == FSample::FORMAT_PCM && bits == 16; }

// Why a stored description cannot be a sample, or null.
const wchar_t* Refusal(uint32_t channels, uint32_t frequency, uint32_t bits, uint32_t format, uint32_t dataSize) {
    if (format != FSample::FORMAT_UNKNOWN && format != FSample::FORMAT_PCM && format != FSample::FORMAT_OGG)
        return L"a sample of an unknown format";
    if (channels > 2) return L"a sample of more than two channels";
    if (frequency > FSample::kMaxFrequency) return L"a sample rate above 192000";
    if (bits != 0 && bits != 8 && bits != 16) return L"a sample of other than 8 or 16 bits";
    // A description without data passes even with no channels, rate or width; that is what a newly
    // constructed sample stores. The checks below matter only once there are bytes to play.
    if (dataSize == 0) return nullptr;
    if (format == FSample::FORMAT_UNKNOWN) return L"sample data of an unknown format";
    if (channels == 0 || frequency == 0) return L"sample data without channels or rate";
    if (format == FSample::FORMAT_PCM && bits == 0) return L"PCM data without a sample width";
    if (format == FSample::FORMAT_OGG && bits != 16) return L"OGG data not of 16 bits";
    if (SwapsWords(format, bits) && dataSize % 2) return L"16-bit PCM data of an odd size";
    return nullptr;
}

// Reads the data block. A stream that is known to hold the bytes is read in
// one go; otherwise the block grows as the bytes arrive, so a size the stream
// only claims never gets the whole allocation. False with the archive failed.
bool ReadData(FArchive& archive, uint32_t size, uint8_t*& data) {
    data = nullptr;
    // The size is widened to a signed 64-bit number, so one above 2 GB still compares as positive.
    if (archive.GetRemaining() < int64_t(size))
        return archive.ReadStatedBlock(size, size, FMEM_HEAP_DEFAULT, kAlignment, L"a sample's data", data);
    if (FtMemCanAllocate(size, FMEM_HEAP_DEFAULT))
        data = static_cast<uint8_t*>(FtMalloc(size, L"FSample", FMEM_HEAP_DEFAULT, kAlignment));
    // Still null both when the heap turns the size down and when the allocation itself fails.
    if (!data) {
        archive.Fail(L"no memory for a sample's data");
        return false;
    }
    // A short read gives the block back here and clears the pointer, so the caller owns nothing
    // after false.
    if (archive.Read(data, size) != size) {
        FtFree(data);
        data = nullptr;
        archive.Fail(L"the stream ends inside a sample's data");
        return false;
    }
    return true;
}

}  // namespace sample

FSample::FSample()
    : Channels(0), Frequency(0), BitsPerSample(0), Format(FORMAT_UNKNOWN), DataSize(0), PCMSize(0), Data(nullptr) {}

FSample::~FSample() { ReleaseData(); }

// Frees the block only. DataSize and the rest of the description keep their old values, so Init
// and Serialize set them straight afterwards.
void FSample::ReleaseData() {
    FtFree(Data);
    Data = nullptr;
}

void FSample::StaticInitClass() {
    FName category("Sample");
    const struct {
        const char* name;
        uint32_t offset;
    } ints[] = {
        {"Channels", FPROPERTY_OFFSET(FSample, Channels)},
        {"Frequency", FPROPERTY_OFFSET(FSample, Frequency)},
        {"BitsPerSample", FPROPERTY_OFFSET(FSample, BitsPerSample)},
        {"DataSize", FPROPERTY_OFFSET(FSample, DataSize)},
        {"PCMSize", FPROPERTY_OFFSET(FSample, PCMSize)},
    };
    for (const auto& p : ints)
        new (ms_pClass, FName(p.name), FName::NONE, 0) FIntProperty(p.offset, category, sample::kPropertyFlags);
    // Each name carries its own value, because the order of the list (1, 3, 2) is not that of the
    // enum.
    FTArray<FEnumProperty::Enumerator> enumerators(FMEM_HEAP_DEFAULT);
    const struct {
        const char* name;
        uint32_t value;
    } formats[] = {{"FORMAT_UNKNOWN", FORMAT_UNKNOWN}, {"FORMAT_OGG", FORMAT_OGG}, {"FORMAT_PCM", FORMAT_PCM}};
    for (const auto& f : formats) {
        FEnumProperty::Enumerator enumerator;
        enumerator.Name = FName(f.name);
        enumerator.Value = f.value;
        enumerators.PushBack(enumerator);
    }
    new (ms_pClass, FName("Format"), FName::NONE, 0)
        FEnumProperty(FPROPERTY_OFFSET(FSample, Format), category, enumerators, sample::kPropertyFlags);
}

bool FSample::Init(FORMAT format, uint32_t channels, uint32_t bitsPerSample, uint32_t frequency, uint32_t pcmSize,
                   uint32_t dataSize, const void* data) {
    // The copy is made before the old block goes, so data may even point into this sample's own
    // Data.
    uint8_t* copy = nullptr;
    if (dataSize) {
        if (FtMemCanAllocate(dataSize, FMEM_HEAP_DEFAULT))
            copy = static_cast<uint8_t*>(FtMalloc(dataSize, L"FSample", FMEM_HEAP_DEFAULT, sample::kAlignment));
        if (!copy) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FSample: no memory for %u bytes of sample data\n", dataSize);
            return false;
        }
        // A null source gives a zeroed block, which the caller can fill through Data afterwards.
        if (data) FtMemCopy(copy, data, dataSize);
        else FtMemZero(copy, dataSize);
    }
    ReleaseData();
    Format = format;
    Channels = channels;
    BitsPerSample = bitsPerSample;
    Frequency = frequency;
    DataSize = dataSize;
    // No voice or stream may read past the data.
    PCMSize = format == FORMAT_PCM && pcmSize > dataSize ? dataSize : pcmSize;
    Data = copy;
    RenewResID();
    return true;
}

void FSample::Serialize(FArchive& archive) {
    FObject::Serialize(archive);
    if (archive.IsFailed()) return;

    if (archive.IsLoading()) {
        // The fields land in locals, in the order the storing branch writes them, and reach the
        // members only after the checks and the data read have succeeded.
        uint32_t fields[6] = {};
        for (uint32_t& field : fields) {
            if (archive.ReadByteOrder(&field, 4) != 4) {
                archive.Fail(L"a sample's description ends early");
                return;
            }
        }
        const uint32_t channels = fields[0], frequency = fields[1], bits = fields[2], format = fields[3],
                       dataSize = fields[4];
        uint32_t pcmSize = fields[5];
        if (const wchar_t* reason = sample::Refusal(channels, frequency, bits, format, dataSize)) {
            archive.Fail(reason);  // logs the reason
            return;
        }
        uint8_t* data = nullptr;
        if (dataSize && !sample::ReadData(archive, dataSize, data)) return;
        // The size is even here, since Refusal turns down odd 16-bit PCM. With no data the swap
        // gets a null pointer and a size of 0.
        if (sample::SwapsWords(format, bits)) sample::SwapWords(data, dataSize);
        // The same limit as in Init: a stored PCM size of 5000 over 4096 bytes of data becomes
        // 4096. OGG keeps its value, as decoded sound is normally larger than its file.
        if (format == FORMAT_PCM && pcmSize > dataSize) pcmSize = dataSize;
        ReleaseData();
        Channels = channels;
        Frequency = frequency;
        BitsPerSample = bits;
        Format = FORMAT(format);
        DataSize = dataSize;
        PCMSize = pcmSize;
        Data = data;
        RenewResID();
        return;
    }
    if (!archive.IsStoring()) return;

    // A sample whose block is missing stores a size of 0, so loading does not expect bytes that
    // never follow.
    uint32_t dataSize = Data ? DataSize : 0;
    uint32_t format = Format;
    const uint32_t fields[6] = {Channels, Frequency, BitsPerSample, format, dataSize, PCMSize};
    for (uint32_t field : fields) archive.WriteByteOrder(&field, 4);
    if (!dataSize) return;
    // Data is turned in place and not in a copy, so nothing else may read it during the write.
    // Turning it twice restores every byte.
    const bool swap = sample::SwapsWords(Format, BitsPerSample);
    // Stored little-endian: turned for the write and back, so Data stays.
    if (swap) sample::SwapWords(Data, dataSize);
    archive.Write(Data, dataSize);
    if (swap) sample::SwapWords(Data, dataSize);
}
