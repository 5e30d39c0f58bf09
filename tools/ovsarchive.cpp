/*
 * Collects the regular files below a folder into a list of archive paths and contents, and packs
 * that list into one archive. Walk gathers by recursion, sharing one list and one error text
 * across all levels, and StaticPackFolder passes the finished list to ARCHostPack. A separate test
 * tells whether a path lies within a folder.
 */
#include "tools/ovsarchive.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/arc/arc.h"
#include "tools/ovsfile.h"

namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The starting folder has depth 0, so sixteen levels below it are walked and a seventeenth is
// refused. prefix is empty or ends in "/", which lets names be joined by plain appending.
bool Walk(const fs::path& folder, const std::string& prefix, int depth, Files& files, std::string& error) {
    if (depth > FOvsArchive::kMaxDepth) {
        error = folder.string() + ": folders nested more than " + std::to_string(FOvsArchive::kMaxDepth) + " deep";
        return false;
    }
    std::error_code code;
    fs::directory_iterator it(folder, code);
    if (code) {
        error = folder.string() + ": the folder cannot be read (" + code.message() + ")";
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(code)) {
        const fs::path path = it->path();
        // Asks about the entry itself, not what it points to, so a link is recognised and refused
        // instead of followed.
        const fs::file_status status = it->symlink_status(code);
        if (code) break;
        const std::string name = prefix + path.filename().string();
        if (fs::is_symlink(status)) {
            error = path.string() + " is a link; an archive takes files and folders only";
            return false;
        }
        if (fs::is_directory(status)) {
            if (!Walk(path, name + "/", depth + 1, files, error)) return false;
            continue;
        }
        if (!fs::is_regular_file(status)) {
            error = path.string() + " is no regular file; an archive takes files and folders only";
            return false;
        }
        // files is shared by the whole recursion, so the limit covers the tree, not one folder.
        if (files.size() >= FOvsArchive::kMaxFiles) {
            error = folder.string() + ": more than " + std::to_string(FOvsArchive::kMaxFiles) + " files to pack";
            return false;
        }
        std::vector<uint8_t> bytes;
        if (!FOvsFile::ReadHostFile(path.string(), bytes, error)) return false;
        files.emplace_back(name, std::move(bytes));
    }
    // A failed increment turns the iterator into the end iterator, so the loop ends as if
    // finished; only code tells the two apart.
    if (code) {
        error = folder.string() + ": the folder cannot be read (" + code.message() + ")";
        return false;
    }
    return true;
}

}  // namespace

bool FOvsArchive::StaticPackFolder(const std::string& folder, const std::string& root, std::vector<uint8_t>& out,
                                   std::string& error) {
    out.clear();
    std::error_code code;
    const fs::file_status status = fs::symlink_status(folder, code);
    if (code || !fs::is_directory(status)) {
        error = folder + " is no folder to pack";
        return false;
    }
    Files files;
    if (!Walk(folder, root.empty() ? std::string() : root + "/", 0, files, error)) return false;
    if (!ARCHostPack(std::move(files), out, error)) {
        error = folder + ": " + error;
        return false;
    }
    return true;
}

bool FOvsArchive::StaticIsInside(const std::string& path, const std::string& folder) {
    std::error_code code;
    const fs::path file = fs::weakly_canonical(fs::absolute(path, code), code);
    const fs::path dir = fs::weakly_canonical(fs::absolute(folder, code), code);
    if (code) return false;
    // Compares whole path elements, not characters: "/a/bc" relative to "/a/b" is "../bc" and
    // counts as outside. The folder itself gives "." and counts as inside.
    const fs::path relative = file.lexically_relative(dir);
    return !relative.empty() && *relative.begin() != "..";
}
