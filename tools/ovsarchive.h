// A folder packed into one archive of the host archive library's form
// (platform/arc/arc.h) for the storage tool's "archive" statement: every
// regular file below the folder, its path relative to the folder (with "/"
// between names, after ROOT and "/" when a root is given), sorted by path so
// the same folder always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FOvsArchive {
public:
    // The most files one archive takes from a folder, and the most folder
    // levels walked below it.
    static constexpr size_t kMaxFiles = 4096;
    static constexpr int kMaxDepth = 16;

    // Packs the folder; false with a reason naming the folder or the file
    // when it is no folder, holds a link, a device or another entry that is
    // neither file nor folder, more files or levels than above, a path the
    // archive cannot hold, or a file that cannot be read.
    static bool StaticPackFolder(const std::string& folder, const std::string& root, std::vector<uint8_t>& out,
                                 std::string& error);
    // True when path (existing or not) lies inside the folder.
    static bool StaticIsInside(const std::string& path, const std::string& folder);
};
