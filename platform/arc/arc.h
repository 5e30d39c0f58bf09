// Host stand-in for the console's archive library: files packed one after
// another into a single block of memory, found by their path. The host packs
// them in its own form (the storage tool's "archive" statement writes it):
//
//   offset  size  field (every number big-endian)
//   0       4     magic "OARC"
//   4       4     version, 1
//   8       4     entry count, at most ARC_MAX_ENTRIES
//   12      ...   per entry: path length (u16, 1 to ARC_MAX_PATH), the path
//                 (UTF-8 without a zero byte, "/" between folders, no empty,
//                 "." or ".." name), the file's offset from the start of the
//                 archive (u32) and its size (u32)
//   ...           the files' bytes, each where its entry says
//
// The paths are sorted byte by byte and never repeat. ARCInitHandle checks
// every entry against the bytes it is given before any file is opened; an
// archive that fails is refused whole, with one report line saying why.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t ARC_MAGIC = 0x4F415243;  // "OARC"
constexpr uint32_t ARC_VERSION = 1;
constexpr uint32_t ARC_HEADER_SIZE = 12;
constexpr uint32_t ARC_MAX_ENTRIES = 65536;
constexpr uint32_t ARC_MAX_PATH = 255;

// An archive in memory. The host needs the archive's length, which the
// console's library takes from the archive itself: ARCInitHandle is given it.
struct ARCHandle {
    const uint8_t* Start = nullptr;
    uint32_t Length = 0;
    uint32_t Count = 0;
    // Where the first entry record starts.
    uint32_t Entries = 0;
};

// One open file of an archive.
struct ARCFileInfo {
    const ARCHandle* Handle = nullptr;
    uint32_t Offset = 0;
    uint32_t Length = 0;
};

// Reads the archive's table of the length bytes at start. False (and the
// handle left empty) when the bytes are no archive of the host's form or an
// entry lies outside them; the reason is reported.
bool ARCInitHandle(const void* start, uint32_t length, ARCHandle* handle);
// Finds the file of the path ("rfl/colors.txt"; a leading "/" is allowed).
// False when the handle holds no archive or no file has that path.
bool ARCOpen(ARCHandle* handle, const char* path, ARCFileInfo* file);
// The first byte of an open file inside the archive's memory (null for a
// file that is not open).
void* ARCGetStartAddrInMem(ARCFileInfo* file);
uint32_t ARCGetLength(ARCFileInfo* file);
// Forgets the file; true when it was open.
bool ARCClose(ARCFileInfo* file);

// Host addition for the tools: packs files (path, bytes) into an archive of
// the form above, sorted by path whatever their order, so the same files
// always give the same bytes. False with a reason for a path that is not
// plain or too long, a repeated path, too many files or more than 4 GiB.
bool ARCHostPack(std::vector<std::pair<std::string, std::vector<uint8_t>>> files, std::vector<uint8_t>& out,
                 std::string& error);
