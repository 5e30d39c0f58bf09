/*
 * Turns a RIFF WAVE file into a sample of 8 or 16 bit PCM. ImportObject opens the archive and
 * Parse walks the chunks, passing "fmt " to ReadFmt and the first usable "data" chunk to ReadData,
 * which needs the format read before it. A shared Reader carries the archive and the reason of a
 * failure, and Parsed collects the format and the samples. A format other than PCM is no failure:
 * it ends in a warning and an empty sample.
 */
#include "engine/sound/importsamplewav.h"

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/sound/sample.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FImportSampleWAV, FImport)

namespace importsamplewav {

const uint16_t kTagPCM = 1;

// ReadData allocates the buffer and ImportObject frees it, also when a later chunk makes Parse
// fail.
struct Parsed {
    bool pcm = false;  // a "fmt " chunk of PCM was met
    uint32_t channels = 0, bits = 0, rate = 0;
    uint8_t* buffer = nullptr;  // the samples and their zero tail
    uint32_t length = 0;
};

// A method that returns false has set reason first, so callers can simply pass the failure on.
struct Reader {
    FArchive& file;
    const wchar_t* path;
    const wchar_t* reason = nullptr;

    int64_t Left() { return file.GetRemaining() > 0 ? file.GetRemaining() : 0; }
    // Delivers bytes as they stand in the file, whereas Number converts to host order. Sample data
    // comes through here and is swapped by ReadData.
    bool Bytes(void* out, uint32_t count) {
        if (file.Read(out, count) != count) {
            reason = L"the file ends inside a chunk";
            return false;
        }
        return true;
    }
    // File archives deliver little-endian integers in host order.
    bool U16(uint16_t& v) { return Number(&v, 2); }
    bool U32(uint32_t& v) { return Number(&v, 4); }
    bool Number(void* v, uint32_t size) {
        if (file.ReadByteOrder(v, size) != size) {
            reason = L"the file ends inside a chunk";
            return false;
        }
        return true;
    }
    // Moves to an absolute position that must lie within the file.
    bool MoveTo(int64_t position) {
        // The position just at the end of the file is accepted, as the last chunk ends there.
        if (position > int64_t(file.Size())) {
            reason = L"a chunk runs past the end of the file";
            return false;
        }
        file.Seek(int(position));
        return true;
    }
};

// The tag goes back to Parse even when it is not PCM, because Parse decides by it whether to read
// "data".
bool ReadFmt(Reader& r, uint32_t size, uint16_t& tag, Parsed& out) {
    if (size < 16) {
        r.reason = L"a \"fmt \" chunk shorter than 16 bytes";
        return false;
    }
    uint16_t channels = 0, align = 0, bits = 0;
    uint32_t rate = 0, byteRate = 0;
    // These reads take the 16 fixed bytes in file order. Anything after them is skipped by Parse,
    // which moves to the chunk's end.
    if (!r.U16(tag) || !r.U16(channels) || !r.U32(rate) || !r.U32(byteRate) || !r.U16(align) || !r.U16(bits))
        return false;
    if (tag != kTagPCM) {
        if (size < 20) {
            r.reason = L"a \"fmt \" chunk shorter than 20 bytes";
            return false;
        }
        out.pcm = false;
        return true;
    }
    if (bits != 8 && bits != 16) {
        r.reason = L"samples of other than 8 or 16 bits";
        return false;
    }
    if (channels != 1 && channels != 2) {
        r.reason = L"other than one or two channels";
        return false;
    }
    if (rate == 0 || rate > FSample::kMaxFrequency) {
        r.reason = L"a sample rate of 0 or above 192000";
        return false;
    }
    out.pcm = true;
    out.channels = channels;
    out.bits = bits;
    out.rate = rate;
    return true;
}

bool ReadData(Reader& r, uint32_t size, Parsed& out) {
    // Checked before allocating, so a false size in a damaged file cannot ask for a huge buffer.
    if (int64_t(size) > r.Left()) {
        r.reason = L"a \"data\" chunk larger than the file";
        return false;
    }
    // Parse calls this only after ReadFmt accepted 8 or 16 bits, so b is 1 or 2 and never a zero
    // divisor.
    const uint32_t b = out.bits / 8;
    // Leaves at least 31 bytes of zeros after the samples and keeps the length a multiple of b.
    // 100 bytes become 131 at 8 bits and 132 at 16 bits. The sum is 64 bits wide, so a size near 4
    // GiB is refused below instead of wrapping.
    const uint64_t length = (uint64_t(size) + b + 30) / b * b;
    if (length > 0xFFFFFFFFull || !FtMemCanAllocate(length, FMEM_HEAP_DEFAULT)) {
        r.reason = L"no memory for the samples";
        return false;
    }
    uint8_t* buffer = static_cast<uint8_t*>(FtMalloc(uint32_t(length), L"FImportSampleWAV", FMEM_HEAP_DEFAULT, 1));
    if (!buffer) {
        r.reason = L"no memory for the samples";
        return false;
    }
    FtMemZero(buffer, uint32_t(length));
    // Drops half a sample at the end of 16-bit data: a size of 101 reads 100 bytes.
    const uint32_t taken = b == 2 ? size / 2 * 2 : size;
    if (taken && !r.Bytes(buffer, taken)) {
        // out does not hold the buffer yet, so ImportObject could not free it.
        FtFree(buffer);
        return false;
    }
    // Little-endian words of the file into the console's order.
    if (b == 2) {
        // The file's bytes 34 12 become 12 34. Samples of 8 bits have no byte order and stay as
        // read.
        for (uint32_t i = 0; i < taken; i += 2) std::swap(buffer[i], buffer[i + 1]);
    }
    out.buffer = buffer;
    out.length = uint32_t(length);
    return true;
}

// Succeeds also without a "data" chunk; the buffer is then null and the length 0.
bool Parse(Reader& r, Parsed& out) {
    char id[4];
    uint32_t riffSize = 0;
    char form[4];
    if (r.Left() < 12) {
        r.reason = L"too short for a RIFF header";
        return false;
    }
    if (!r.Bytes(id, 4) || !r.U32(riffSize) || !r.Bytes(form, 4)) return false;
    // Any other file named ".wav" would otherwise import as a silent sample.
    if (memcmp(id, "RIFF", 4) != 0 || memcmp(form, "WAVE", 4) != 0) {
        r.reason = L"not a RIFF WAVE file";
        return false;
    }
    // The RIFF size counts the four bytes of "WAVE" already read. A size of 2084 leaves 2080 for
    // the chunks; an odd one is first rounded up to even.
    int64_t remaining = int64_t((uint64_t(riffSize) + 1) & ~uint64_t(1)) - 4;
    uint16_t tag = 0;
    // Either limit ends the walk, so a file that stops at a chunk boundary before its stated RIFF
    // size is still accepted.
    while (remaining > 0 && r.Left() > 0) {
        if (r.Left() < 8) {
            r.reason = L"the file ends inside a chunk header";
            return false;
        }
        char chunk[4];
        uint32_t size = 0;
        if (!r.Bytes(chunk, 4) || !r.U32(size)) return false;
        // The chunk's end is reckoned from here, whatever part of the chunk the readers consume.
        // Unknown chunks are skipped the same way.
        const int64_t start = r.file.Tell();
        if (memcmp(chunk, "fmt ", 4) == 0) {
            if (!ReadFmt(r, size, tag, out)) return false;
        } else if (memcmp(chunk, "data", 4) == 0 && tag == kTagPCM && out.pcm && !out.buffer) {
            if (!ReadData(r, size, out)) return false;
        }
        // The chunk's end and its pad byte; a missing pad at the file's end is no fault.
        const int64_t end = start + int64_t(size);
        if (!r.MoveTo(end)) return false;
        if ((size & 1) && r.Left() > 0) r.file.Seek(int(end + 1));
        // Eight bytes for the header plus the padded body: from 2080, a "fmt " of 16 leaves 2056,
        // and a "data" of 2048 brings it to 0.
        remaining -= int64_t((uint64_t(size) + 1) & ~uint64_t(1)) + 8;
    }
    return true;
}

// The sample to fill: the existing object when it is a sample, else a new one.
FSample* Target(FObject* existing, FObject* outer, const FName& name, const FName& storage) {
    if (existing && existing->IsKindOf(FSample::StaticGetClass())) return static_cast<FSample*>(existing);
    return static_cast<FSample*>(FObject::StaticConstructObject(FSample::StaticGetClass(), outer, name, storage, 0));
}

}  // namespace importsamplewav

FClass* FImportSampleWAV::GetImportClass() { return FSample::StaticGetClass(); }

const wchar_t* FImportSampleWAV::GetExtension(unsigned int) { return L"wav"; }

FObject* FImportSampleWAV::ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                                        FObject* existing, FObject*) {
    FArchive* file = OpenFile(path);
    if (!file) return nullptr;
    importsamplewav::Parsed parsed;
    importsamplewav::Reader reader{*file, path};
    bool ok = importsamplewav::Parse(reader, parsed);
    file->Close();
    FtDelete(file);
    if (!ok) {
        FtFree(parsed.buffer);
        // The archive is gone by now, but the reason is a string literal and still valid.
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportSampleWAV: \"%s\": %s\n", path, reader.reason);
        return nullptr;
    }
    if (!parsed.pcm) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"FImportSampleWAV: \"%s\" holds no PCM samples; the sample is empty\n",
               path);
        parsed = importsamplewav::Parsed{};
    }
    FSample* sample = importsamplewav::Target(existing, outer, name, storage);
    // PCM is stored undecoded, so the same length serves as decoded size and as buffer size; it
    // includes the zero tail.
    bool filled = sample && sample->Init(FSample::FORMAT_PCM, parsed.channels, parsed.bits, parsed.rate,
                                         parsed.length, parsed.length, parsed.buffer);
    FtFree(parsed.buffer);
    if (!filled) {
        if (sample && sample != existing) sample->Release();
        return nullptr;
    }
    return sample;
}
