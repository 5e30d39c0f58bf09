// Fuzz target for the profile file's reader. Each input is made into a
// profile image: cut or padded with zeros to the file's 393216 bytes, with
// its checksum written over the last four so that the reader goes past the
// checksum into the sections. A profile reads it; an image it takes is
// written again and read back, which must give the same image.
//
// Built only with -DORVIX_FUZZ=ON and clang (see fuzz/README.md).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/memarchive.h"
#include "engine/system/util.h"
#include "fuzz/fuzzengine.h"
#include "game/data/zbwiiprofile.h"
#include "platform/os/os.h"

namespace profilefuzz {

std::vector<uint8_t> ImageOf(ZBWiiProfile* profile) {
    FMemArchive memory;
    memory.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    if (!profile->_Save(static_cast<FArchive&>(memory))) return {};
    return std::vector<uint8_t>(memory.GetData(), memory.GetData() + memory.Size());
}

uint8_t Load(ZBWiiProfile* profile, const std::vector<uint8_t>& image) {
    FMemArchive memory;
    memory.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    memory.Write(image.data(), static_cast<unsigned int>(image.size()));
    memory.Close();
    memory.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
    return profile->Load(memory);
}

ZBWiiProfile* MakeProfile() {
    return static_cast<ZBWiiProfile*>(
        FObject::StaticConstructObject(ZBWiiProfile::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
}

}  // namespace profilefuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    OSSetReportSink(fuzzengine::DropReport, nullptr);
    fuzzengine::StartEngine();
    ZBWiiProfile::StaticGetClass();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace profilefuzz;
    std::vector<uint8_t> image(data, data + (size < ZBWiiProfile::FILE_SIZE ? size : ZBWiiProfile::FILE_SIZE));
    image.resize(ZBWiiProfile::FILE_SIZE, 0);
    const uint32_t crc = FtChecksumCRC32(image.data(), ZBWiiProfile::CRC_OFFSET);
    for (int i = 0; i < 4; i++) image[ZBWiiProfile::CRC_OFFSET + i] = uint8_t(crc >> (24 - 8 * i));

    ZBWiiProfile* profile = MakeProfile();
    if (!profile) return 0;
    const uint8_t result = Load(profile, image);
    if (result != ZBWiiProfile::LOAD_DAMAGED) {
        // What was read is written whole and reads back as the same image.
        const std::vector<uint8_t> written = ImageOf(profile);
        if (!written.empty()) {
            ZBWiiProfile* copy = MakeProfile();
            if (copy) {
                if (Load(copy, written) == ZBWiiProfile::LOAD_DAMAGED) abort();
                if (ImageOf(copy) != written) abort();
                copy->Release();
            }
        }
    }
    profile->Release();
    return 0;
}
