/*
 * Checks an Ogg Vorbis file and hands its undecoded bytes to a sample. ImportObject opens the
 * archive, and Examine copies the whole file into a buffer, then lets the Vorbis library read the
 * same archive through four callbacks to learn channels, rate and length. Only when Examine
 * returns no reason is a sample looked up or created and filled. ImportObject owns both the
 * archive and the buffer and releases them on success and failure alike.
 */
#include "engine/sound/importsampleogg.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/sound/sample.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FImportSampleOGG, FImport)

namespace importsampleogg {

// The decoder reads the file through its archive.
size_t Read(void* ptr, size_t size, size_t count, void* source) {
    FArchive* file = static_cast<FArchive*>(source);
    uint64_t bytes = uint64_t(size) * count;
    // A size of 0 would divide by zero below. The result counts whole items, as fread does: 10
    // bytes read at size 4 give 2.
    if (!size || bytes > 0x7FFFFFFF) return 0;
    return file->Read(ptr, unsigned(bytes)) / size;
}

int Seek(void* source, ogg_int64_t offset, int origin) {
    FArchive* file = static_cast<FArchive*>(source);
    int64_t to;
    switch (origin) {
        case SEEK_SET: to = offset; break;
        case SEEK_CUR: to = int64_t(file->Tell()) + offset; break;
        case SEEK_END: to = int64_t(file->Size()) + offset; break;
        default: return -1;
    }
    // A target equal to the file size is allowed, since the decoder seeks to the end to find the
    // stream's length. It takes -1 as failure.
    if (to < 0 || to > file->Size()) return -1;
    file->Seek(int(to));
    return file->Tell();
}

int Close(void*) { return 0; }  // the importer closes the file itself

long Tell(void* source) { return static_cast<FArchive*>(source)->Tell(); }

// The buffer may be set even when Examine fails, so the caller must free it in both cases.
// Channels, rate and pcmSize are filled in only on success.
struct Result {
    uint8_t* buffer = nullptr;
    uint32_t fileSize = 0;
    uint32_t channels = 0, rate = 0, pcmSize = 0;
};

// The file's bytes and what the decoder makes of them; the reason on failure.
const wchar_t* Examine(FArchive& file, Result& out) {
    int size = file.Size();
    if (size <= 0) return L"the file is empty";
    if (!FtMemCanAllocate(uint32_t(size), FMEM_HEAP_DEFAULT)) return L"no memory for the file";
    out.buffer = static_cast<uint8_t*>(FtMalloc(uint32_t(size), L"FImportSampleOGG", FMEM_HEAP_DEFAULT, 1));
    if (!out.buffer) return L"no memory for the file";
    out.fileSize = uint32_t(size);
    if (file.Read(out.buffer, out.fileSize) != out.fileSize) return L"the file cannot be read";
    // The copy above left the archive at its end; the decoder has to start at the first byte.
    file.Seek(0);

    OggVorbis_File vf;
    ov_callbacks callbacks = {Read, Seek, Close, Tell};
    // A failed open leaves nothing for ov_clear to release, so returning directly is right here.
    // After a successful open every path must reach ov_clear.
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) < 0) return L"not an OGG Vorbis stream";
    const wchar_t* reason = nullptr;
    vorbis_info* info = ov_info(&vf, -1);
    // The link number -1 asks for the total over the whole stream; a negative result is an error
    // code, not a length.
    ogg_int64_t frames = ov_pcm_total(&vf, -1);
    if (!info || (info->channels != 1 && info->channels != 2)) {
        reason = L"other than one or two channels";
    } else if (info->rate <= 0 || info->rate > long(FSample::kMaxFrequency)) {
        reason = L"a sample rate of 0 or above 192000";
    } else if (frames < 0) {
        reason = L"the stream's length is unknown";
    } else {
        // Two bytes per 16-bit sample: 44100 stereo frames make 176400 bytes. The 64-bit product
        // is checked before it is narrowed to 32 bits.
        uint64_t pcm = uint64_t(frames) * 2 * uint64_t(info->channels);
        if (pcm > 0xFFFFFFFFull) {
            reason = L"a decoded length beyond 4 GiB";
        } else {
            out.channels = uint32_t(info->channels);
            out.rate = uint32_t(info->rate);
            out.pcmSize = uint32_t(pcm);
        }
    }
    // This calls Close, which does nothing, so the archive is still open for ImportObject to
    // close.
    ov_clear(&vf);
    return reason;
}

// A null or foreign existing object leads to a new sample, which the caller must release if
// filling it fails.
FSample* Target(FObject* existing, FObject* outer, const FName& name, const FName& storage) {
    if (existing && existing->IsKindOf(FSample::StaticGetClass())) return static_cast<FSample*>(existing);
    return static_cast<FSample*>(FObject::StaticConstructObject(FSample::StaticGetClass(), outer, name, storage, 0));
}

}  // namespace importsampleogg

FClass* FImportSampleOGG::GetImportClass() { return FSample::StaticGetClass(); }

const wchar_t* FImportSampleOGG::GetExtension(unsigned int) { return L"ogg"; }

FObject* FImportSampleOGG::ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                                        FObject* existing, FObject*) {
    FArchive* file = OpenFile(path);
    if (!file) return nullptr;
    importsampleogg::Result result;
    const wchar_t* reason = importsampleogg::Examine(*file, result);
    file->Close();
    FtDelete(file);
    if (reason) {
        FtFree(result.buffer);
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportSampleOGG: \"%s\": %s\n", path, reason);
        return nullptr;
    }
    FSample* sample = importsampleogg::Target(existing, outer, name, storage);
    // The 16 is the depth of the decoded samples. The decoded size and the size of the compressed
    // file are passed separately.
    bool filled = sample && sample->Init(FSample::FORMAT_OGG, result.channels, 16, result.rate, result.pcmSize,
                                         result.fileSize, result.buffer);
    FtFree(result.buffer);
    if (!filled) {
        // A sample passed in belongs to the caller, so only one created here is released.
        if (sample && sample != existing) sample->Release();
        return nullptr;
    }
    return sample;
}
