// Fuzz target for the save banner's check. Each input is a banner file and
// a checksum file in the save memory: its first byte gives the checksum
// file's length (0 to 7; 255: none), that many bytes follow as its content,
// and the rest is the banner; with bit 6 of the first byte set the banner is
// padded with zeros or cut to its 61600 bytes, so the checksum test is
// reached. The banner's check reads both through the engine's file system;
// a valid pair must be one whose checksum matches.
//
// Built only with -DORVIX_FUZZ=ON and clang (see fuzz/README.md).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/system/util.h"
#include "fuzz/fuzzengine.h"
#include "game/data/zbwiibanner.h"
#include "platform/nand/nand.h"
#include "platform/os/os.h"

namespace bannerfuzz {

std::string g_Data;  // the title's home folder in the scratch save memory
ZBWiiBanner* g_pBanner = nullptr;

void WriteFile(const std::string& path, const uint8_t* bytes, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) abort();
    if (size && fwrite(bytes, 1, size, file) != size) abort();
    fclose(file);
}

}  // namespace bannerfuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace bannerfuzz;
    OSSetReportSink(fuzzengine::DropReport, nullptr);
    char root[] = "/tmp/banner_fuzz.XXXXXX";
    if (!mkdtemp(root)) abort();
    NANDSetRootDir(root);
    fuzzengine::StartEngine();
    g_Data = std::string(root) + "/title/zbwii/data";
    ZBWiiBanner::StaticGetClass();
    g_pBanner = static_cast<ZBWiiBanner*>(
        FObject::StaticConstructObject(ZBWiiBanner::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    return g_pBanner ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace bannerfuzz;
    const std::string banner = g_Data + "/banner.bin", crc = g_Data + "/banner_crc";
    unlink(banner.c_str());
    unlink(crc.c_str());
    if (size == 0) {
        if (g_pBanner->CheckBannerFile() != ZBWiiBanner::CHECK_NO_FILE) abort();
        return 0;
    }
    const uint8_t head = data[0];
    size_t at = 1;
    const size_t crcLength = head == 255 ? 0 : size_t(head & 7);
    if (head != 255) {
        const size_t n = crcLength < size - at ? crcLength : size - at;
        WriteFile(crc, data + at, n);
        at += n;
    }
    std::vector<uint8_t> bytes(data + at, data + size);
    if (head != 255 && (head & 0x40)) bytes.resize(ZBWiiBanner::BANNER_SIZE, 0);
    WriteFile(banner, bytes.data(), bytes.size());
    const int result = g_pBanner->CheckBannerFile();
    if (result < 0 || result > 3) abort();
    if ((result == ZBWiiBanner::CHECK_WRONG_SIZE) != (bytes.size() != ZBWiiBanner::BANNER_SIZE)) abort();
    if (result == ZBWiiBanner::CHECK_VALID) {
        const uint32_t sum = FtChecksumCRC32(bytes.data(), bytes.size());
        FILE* file = fopen(crc.c_str(), "rb");
        uint8_t stored[5] = {0, 0, 0, 0, 0};
        const size_t got = file ? fread(stored, 1, 5, file) : 0;
        if (file) fclose(file);
        if (got != 4 || ((uint32_t(stored[0]) << 24) | (uint32_t(stored[1]) << 16) | (uint32_t(stored[2]) << 8) |
                         stored[3]) != sum) {
            abort();
        }
    }
    return 0;
}
