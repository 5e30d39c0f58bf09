/*
 * Reads and writes the packed archive form in a single memory block. ARCInitHandle walks the whole
 * entry table and fills the handle only when each check has passed, so ARCOpen walks the same
 * table with no bounds checks of its own. An open file is just a pointer to its handle plus an
 * offset, so the handle and the archive's bytes must outlive it. ARCHostPack writes the same
 * layout under the same path rules.
 */
#include "platform/arc/arc.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/os/os.h"

namespace {

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Gives false so that a caller can report and fail in one statement. UINT32_MAX means "no entry"
// and cannot be a real index, which stays below ARC_MAX_ENTRIES.
bool Refuse(const char* reason, uint32_t entry = UINT32_MAX) {
    if (entry == UINT32_MAX) {
        OSReport("ARC: archive refused: %s\n", reason);
    } else {
        OSReport("ARC: archive refused: entry %u: %s\n", entry, reason);
    }
    return false;
}

// A path of names joined by "/", none empty, "." or "..".
bool IsPlainPath(std::string_view path) {
    size_t start = 0;
    // The bound includes path.size() so that a trailing "/" is caught: "a/" leaves start at 2, the
    // name there is empty and the path fails. An empty path fails the same way.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") return false;
        start = end + 1;
    }
    // ARCOpen takes a C string, so a path with a zero byte inside could not be asked for.
    return path.find('\0') == std::string_view::npos;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

}  // namespace

bool ARCInitHandle(const void* start, uint32_t length, ARCHandle* handle) {
    if (!handle) return false;
    *handle = ARCHandle();
    const uint8_t* bytes = static_cast<const uint8_t*>(start);
    if (!bytes) return Refuse("no bytes");
    if (length < ARC_HEADER_SIZE) return Refuse("shorter than its header");
    if (Read32(bytes) != ARC_MAGIC) return Refuse("no archive magic");
    if (Read32(bytes + 4) != ARC_VERSION) return Refuse("unknown version");
    const uint32_t count = Read32(bytes + 8);
    if (count > ARC_MAX_ENTRIES) return Refuse("too many entries");
    // Each entry takes at least 11 bytes: a count the bytes cannot hold is
    // refused before the walk.
    if (uint64_t(count) * 11 > length - ARC_HEADER_SIZE) return Refuse("more entries than bytes");
    // Kept in 64 bits, like offset and fileSize below, so that a sum such as 0xFFFFFFFF + 2 stays
    // above length instead of wrapping.
    uint64_t at = ARC_HEADER_SIZE;
    std::string_view previous;
    for (uint32_t i = 0; i < count; i++) {
        if (at + 2 > length) return Refuse("table cut short", i);
        const uint32_t size = Read16(bytes + at);
        if (size == 0 || size > ARC_MAX_PATH) return Refuse("path length out of range", i);
        if (at + 2 + size + 8 > length) return Refuse("table cut short", i);
        std::string_view path(reinterpret_cast<const char*>(bytes + at + 2), size);
        if (!IsPlainPath(path)) return Refuse("path is not plain", i);
        // The strict comparison refuses a repeated path as well as a wrong order.
        if (i > 0 && !(previous < path)) return Refuse("paths not sorted or repeated", i);
        previous = path;
        const uint64_t offset = Read32(bytes + at + 2 + size);
        const uint64_t fileSize = Read32(bytes + at + 2 + size + 4);
        if (offset + fileSize > length) return Refuse("file outside the archive", i);
        at += 2 + size + 8;
    }
    // The files lie after the table.
    for (uint32_t i = 0, e = ARC_HEADER_SIZE; i < count; i++) {
        const uint32_t size = Read16(bytes + e);
        // The table's end is known only after the first walk, hence this second one. An empty file
        // may point into the table, as it has no bytes to overlap it.
        if (Read32(bytes + e + 2 + size) < at && Read32(bytes + e + 2 + size + 4) != 0) {
            return Refuse("file overlaps the table", i);
        }
        e += 2 + size + 8;
    }
    handle->Start = bytes;
    handle->Length = length;
    handle->Count = count;
    handle->Entries = ARC_HEADER_SIZE;
    return true;
}

bool ARCOpen(ARCHandle* handle, const char* path, ARCFileInfo* file) {
    if (!file) return false;
    *file = ARCFileInfo();
    if (!handle || !handle->Start || !path) return false;
    std::string_view wanted(path);
    // Only one "/" is dropped: "//a" becomes "/a", which no accepted archive contains.
    if (!wanted.empty() && wanted.front() == '/') wanted.remove_prefix(1);
    uint32_t at = handle->Entries;
    for (uint32_t i = 0; i < handle->Count; i++) {
        const uint8_t* entry = handle->Start + at;
        const uint32_t size = Read16(entry);
        if (std::string_view(reinterpret_cast<const char*>(entry + 2), size) == wanted) {
            file->Handle = handle;
            file->Offset = Read32(entry + 2 + size);
            file->Length = Read32(entry + 2 + size + 4);
            return true;
        }
        // Entries differ in size, so they are stepped through one by one: path "a/b" takes 2 + 3 +
        // 8 = 13 bytes.
        at += 2 + size + 8;
    }
    return false;
}

void* ARCGetStartAddrInMem(ARCFileInfo* file) {
    if (!file || !file->Handle) return nullptr;
    // Points into the archive itself, so writing through it changes the archive.
    return const_cast<uint8_t*>(file->Handle->Start + file->Offset);
}

uint32_t ARCGetLength(ARCFileInfo* file) { return file && file->Handle ? file->Length : 0; }

bool ARCClose(ARCFileInfo* file) {
    if (!file || !file->Handle) return false;
    *file = ARCFileInfo();
    return true;
}

bool ARCHostPack(std::vector<std::pair<std::string, std::vector<uint8_t>>> files, std::vector<uint8_t>& out,
                 std::string& error) {
    out.clear();
    if (files.size() > ARC_MAX_ENTRIES) {
        error = "more than " + std::to_string(ARC_MAX_ENTRIES) + " files";
        return false;
    }
    // The list is this function's own copy, so the caller's order is untouched. Sorting also puts
    // equal paths side by side for the check below.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    uint64_t table = ARC_HEADER_SIZE;
    for (size_t i = 0; i < files.size(); i++) {
        const std::string& path = files[i].first;
        if (path.empty() || path.size() > ARC_MAX_PATH || !IsPlainPath(path)) {
            error = "\"" + path + "\" is no plain path of 1 to " + std::to_string(ARC_MAX_PATH) + " bytes";
            return false;
        }
        if (i > 0 && files[i - 1].first == path) {
            error = "\"" + path + "\" is named twice";
            return false;
        }
        // The table's full size gives the first file's offset: a single file "a" of 5 bytes makes
        // a table of 12 + 2 + 1 + 8 = 23, so its bytes start at 23 and the total is 28.
        table += 2 + path.size() + 8;
    }
    uint64_t total = table;
    for (const auto& file : files) total += file.second.size();
    // Keeps offset below from wrapping, since it ends at exactly total.
    if (total > UINT32_MAX) {
        error = "the archive would exceed 4 GiB";
        return false;
    }
    out.reserve(size_t(total));
    Put32(out, ARC_MAGIC);
    Put32(out, ARC_VERSION);
    Put32(out, uint32_t(files.size()));
    uint32_t offset = uint32_t(table);
    for (const auto& file : files) {
        Put16(out, uint32_t(file.first.size()));
        out.insert(out.end(), file.first.begin(), file.first.end());
        Put32(out, offset);
        Put32(out, uint32_t(file.second.size()));
        offset += uint32_t(file.second.size());
    }
    for (const auto& file : files) out.insert(out.end(), file.second.begin(), file.second.end());
    return true;
}
