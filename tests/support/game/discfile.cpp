/*
 * Reads a file below the disc folder whole into memory and keeps it in a map by path, so later
 * calls share the same bytes.
 */
#include "support/game/discfile.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

std::shared_ptr<const std::vector<uint8_t>> DiscFile(const std::string& path) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> read;
    // Held through the read too, so two threads asking for the same path cannot both load it.
    std::lock_guard<std::mutex> guard(lock);
    auto found = read.find(path);
    if (found != read.end()) return found->second;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    // Opened at its end, so that tellg gives the size; an empty file has size 0 and yields an
    // empty buffer, not null.
    std::ifstream in(std::filesystem::path(ORVIX_DISC_DIR) / path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.good() ? std::streamoff(in.tellg()) : -1;
    if (size >= 0) {
        std::vector<uint8_t> data(static_cast<size_t>(size));
        in.seekg(0);
        if (in.read(reinterpret_cast<char*>(data.data()), size)) {
            bytes = std::make_shared<const std::vector<uint8_t>>(std::move(data));
        }
    }
    if (bytes) read[path] = bytes;
    return bytes;
}
