#include "platform/nand/nand.h"

#include "platform/os/hostpath.h"
#include "platform/os/os.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The title's home directory inside the save memory.
constexpr const char* kHomeDir = "/title/zbwii/data";
// The save memory's scratch folder.
constexpr const char* kScratchDir = "/tmp";
// Longest save-memory path accepted; the file system hands over at most 1023 characters.
constexpr size_t kMaxPathLength = 1023;
// A rewrite of the file NAME goes to ".NAME.zbwii-new" beside it: one fixed
// name per file, so the library knows its own temporaries by their exact names.
constexpr const char* kTemporarySuffix = ".zbwii-new";

// Everything the save-memory library keeps, in one place.
struct SaveState {
    std::mutex lock;
    std::string root;  // empty: the default under the user's data directory
    std::string faultFunction;
    int32_t faultResult = NAND_RESULT_OK;
    int64_t freeBlocks = -1;
    int64_t freeInodes = -1;
    std::vector<std::string> failedWrites;  // host files whose rewrite failed, each once
};

SaveState& State() {
    static SaveState state;
    return state;
}

// The host side of an open file.
struct OpenFile {
    std::string target;  // the save file
    std::string temp;    // written instead of the save file; empty when only reading
    int32_t failure = NAND_RESULT_OK;  // the first failed write, which cancels the rewrite
};

std::string RootDir() {
    {
        std::lock_guard<std::mutex> guard(State().lock);
        if (!State().root.empty()) return State().root;
    }
    return NANDHostDefaultRootDir();
}

// True (with the result to give) when a test has made the function fail.
bool Faulted(const char* function, int32_t* result) {
    std::lock_guard<std::mutex> guard(State().lock);
    SaveState& s = State();
    if (s.faultFunction.empty() || (s.faultFunction != "*" && s.faultFunction != function)) return false;
    *result = s.faultResult;
    return true;
}

int32_t FromErrno(int error) {
    switch (error) {
        case ENOENT: return NAND_RESULT_NOEXISTS;
        case EEXIST: return NAND_RESULT_EXISTS;
        case ENOTEMPTY: return NAND_RESULT_NOTEMPTY;
        case EACCES: case EPERM: case EROFS: case ELOOP: return NAND_RESULT_ACCESS;
        case ENOSPC: case EDQUOT: case EFBIG: return NAND_RESULT_MAXBLOCKS;
        case ENOTDIR: case EISDIR: case ENAMETOOLONG: case EINVAL: return NAND_RESULT_INVALID;
        default: return NAND_RESULT_UNKNOWN;
    }
}

// Maps a host failure to a result; the ones a caller does not expect in
// normal use (a missing or existing entry is expected) are reported.
int32_t Failure(const char* caller, const char* path, int error) {
    int32_t result = FromErrno(error);
    if (result != NAND_RESULT_NOEXISTS && result != NAND_RESULT_EXISTS)
        OSReport("%s: \"%s\" failed (%s)\n", caller, path ? path : "", strerror(error));
    return result;
}

bool IsInside(const fs::path& inner, const fs::path& root) {
    const std::string& p = inner.native();
    const std::string& r = root.native();
    if (p == r) return true;
    if (r == "/") return !p.empty() && p[0] == '/';
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}

// A save-memory path as host paths: the entry it names (its folder resolved,
// its last part as given) and the file it leads to (the entry, or where a
// link points). With followLink the target must lie inside the root as well.
struct SavePath {
    std::string entry;
    std::string target;
};

int32_t Resolve(const char* caller, const char* path, SavePath* out, bool followLink = true) {
    if (!path || !path[0]) {
        OSReport("%s: no path\n", caller);
        return NAND_RESULT_INVALID;
    }
    size_t length = strnlen(path, kMaxPathLength + 1);
    if (length > kMaxPathLength) {
        OSReport("%s: path longer than %zu characters refused\n", caller, kMaxPathLength);
        return NAND_RESULT_INVALID;
    }
    std::string rootDir = RootDir();
    if (rootDir.empty()) {
        OSReport("%s: no save folder (neither XDG_DATA_HOME nor HOME is set)\n", caller);
        return NAND_RESULT_UNKNOWN;
    }
    std::error_code ec;
    fs::path root = fs::weakly_canonical(rootDir, ec);
    if (ec) return Failure(caller, rootDir.c_str(), ec.value());

    std::string text = path[0] == '/' ? std::string(path, length) : std::string(kHomeDir) + "/" + path;
    std::vector<std::string> parts;
    if (!OSSplitHostPath(text, parts)) {
        OSReport("%s: \"%s\" leaves the save memory, refused\n", caller, path);
        return NAND_RESULT_ACCESS;
    }
    if (parts.empty()) {
        OSReport("%s: \"%s\" names the save memory's root, refused\n", caller, path);
        return NAND_RESULT_INVALID;
    }
    fs::path folder = root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) folder /= parts[i];
    folder = fs::weakly_canonical(folder, ec);
    if (ec) return Failure(caller, path, ec.value());
    fs::path entry = folder / parts.back();
    fs::path target = fs::weakly_canonical(entry, ec);
    if (ec) return Failure(caller, path, ec.value());
    if (!IsInside(folder, root) || (followLink && (!IsInside(target, root) || target == root))) {
        OSReport("%s: \"%s\" leads outside the save memory, refused\n", caller, path);
        return NAND_RESULT_ACCESS;
    }
    out->entry = entry.native();
    out->target = target.native();
    return NAND_RESULT_OK;
}

OpenFile* FileOf(NANDFileInfo* fileInfo) {
    return fileInfo && fileInfo->fd >= 0 ? static_cast<OpenFile*>(fileInfo->impl) : nullptr;
}

void Release(NANDFileInfo* fileInfo, bool dropTemp) {
    OpenFile* file = static_cast<OpenFile*>(fileInfo->impl);
    close(fileInfo->fd);
    if (dropTemp && file && !file->temp.empty()) unlink(file->temp.c_str());
    delete file;
    fileInfo->fd = -1;
    fileInfo->impl = nullptr;
    fileInfo->access = 0;
}

int32_t CheckPermission(const char* caller, uint8_t permission, uint8_t attributes) {
    if ((permission & ~0x3F) != 0) {
        OSReport("%s: permission 0x%x refused\n", caller, permission);
        return NAND_RESULT_INVALID;
    }
    (void)attributes;  // the host keeps no attributes
    return NAND_RESULT_OK;
}

// Makes sure a new directory entry survives a crash.
void SyncFolder(const std::string& path) {
    std::string folder = fs::path(path).parent_path().native();
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

void PutBig16(uint8_t* out, uint16_t value) {
    out[0] = uint8_t(value >> 8);
    out[1] = uint8_t(value);
}

// Stores text as 16-bit units; at most max - 1 of them, so a zero unit ends it.
void PutComment(uint8_t* out, const wchar_t* text, size_t max) {
    size_t used = 0;
    for (; text && *text; ++text) {
        uint32_t c = uint32_t(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = '?';
        if (c >= 0x10000) {
            if (used + 2 > max - 1) break;
            c -= 0x10000;
            PutBig16(out + 2 * used++, uint16_t(0xD800 + (c >> 10)));
            PutBig16(out + 2 * used++, uint16_t(0xDC00 + (c & 0x3FF)));
        } else {
            if (used + 1 > max - 1) break;
            PutBig16(out + 2 * used++, uint16_t(c));
        }
    }
}

// The temporary file a rewrite of the file at target writes.
std::string TemporaryOf(const fs::path& target) {
    return (target.parent_path() / ("." + target.filename().native() + kTemporarySuffix)).native();
}

bool IsRegularEntry(const fs::path& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Deletes the temporary files an interrupted rewrite left in one folder of
// the save layout (nothing below it): only a regular file named as the
// temporary of a save file that lies beside it. The save files themselves
// are whole (the old content, or the new one once renamed).
void RemoveTemporaries(const fs::path& folder) {
    const std::string suffix = kTemporarySuffix;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (name.size() <= suffix.size() + 1 || name[0] != '.' ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const fs::path target = folder / name.substr(1, name.size() - 1 - suffix.size());
        if (IsRegularEntry(it->path()) && IsRegularEntry(target) && TemporaryOf(target) == it->path().native())
            unlink(it->path().c_str());
    }
}

// Remembers a save file whose rewrite failed, for the program's exit status.
int32_t NoteFailedWrite(const std::string& target, int32_t result) {
    std::lock_guard<std::mutex> guard(State().lock);
    std::vector<std::string>& failed = State().failedWrites;
    if (std::find(failed.begin(), failed.end(), target) == failed.end()) failed.push_back(target);
    return result;
}

}  // namespace

int32_t NANDInit() {
    int32_t result;
    if (Faulted("NANDInit", &result)) return result;
    std::string rootDir = RootDir();
    if (rootDir.empty()) {
        OSReport("NANDInit: no save folder (neither XDG_DATA_HOME nor HOME is set)\n");
        return NAND_RESULT_UNKNOWN;
    }
    for (const char* folder : {"", kHomeDir, kScratchDir}) {
        std::string path = rootDir + folder;
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec) return Failure("NANDInit", path.c_str(), ec.value());
    }
    for (const char* folder : {kHomeDir, kScratchDir}) RemoveTemporaries(rootDir + folder);
    SavePath home;
    return Resolve("NANDInit", kHomeDir, &home);
}

int32_t NANDGetHomeDir(char* path, size_t size) {
    int32_t result;
    if (Faulted("NANDGetHomeDir", &result)) return result;
    size_t length = strlen(kHomeDir);
    if (!path || size <= length) return NAND_RESULT_INVALID;
    memcpy(path, kHomeDir, length + 1);
    return NAND_RESULT_OK;
}

int32_t NANDCreate(const char* path, uint8_t permission, uint8_t attributes) {
    int32_t result;
    if (Faulted("NANDCreate", &result)) return result;
    if ((result = CheckPermission("NANDCreate", permission, attributes)) != NAND_RESULT_OK) return result;
    SavePath save;
    if ((result = Resolve("NANDCreate", path, &save)) != NAND_RESULT_OK) return result;
    // O_EXCL never follows a link, so an existing link is an existing entry.
    int fd = open(save.entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        result = Failure("NANDCreate", path, errno);
        return result == NAND_RESULT_EXISTS ? result : NoteFailedWrite(save.target, result);
    }
    close(fd);
    return NAND_RESULT_OK;
}

int32_t NANDCreateDir(const char* path, uint8_t permission, uint8_t attributes) {
    int32_t result;
    if (Faulted("NANDCreateDir", &result)) return result;
    if ((result = CheckPermission("NANDCreateDir", permission, attributes)) != NAND_RESULT_OK) return result;
    SavePath save;
    if ((result = Resolve("NANDCreateDir", path, &save)) != NAND_RESULT_OK) return result;
    if (mkdir(save.entry.c_str(), 0777) != 0) return Failure("NANDCreateDir", path, errno);
    return NAND_RESULT_OK;
}

int32_t NANDDelete(const char* path) {
    int32_t result;
    if (Faulted("NANDDelete", &result)) return result;
    SavePath save;
    if ((result = Resolve("NANDDelete", path, &save, false)) != NAND_RESULT_OK) return result;
    // A link is deleted itself, never what it points to.
    struct stat info;
    if (lstat(save.entry.c_str(), &info) != 0) return Failure("NANDDelete", path, errno);
    if (S_ISDIR(info.st_mode)) {
        if (rmdir(save.entry.c_str()) != 0)
            return errno == EEXIST || errno == ENOTEMPTY ? NAND_RESULT_NOTEMPTY : Failure("NANDDelete", path, errno);
    } else if (unlink(save.entry.c_str()) != 0) {
        return Failure("NANDDelete", path, errno);
    }
    return NAND_RESULT_OK;
}

int32_t NANDOpen(const char* path, NANDFileInfo* fileInfo, uint8_t access) {
    int32_t result;
    if (Faulted("NANDOpen", &result)) return result;
    if (!fileInfo || access < NAND_ACCESS_READ || access > NAND_ACCESS_RW) {
        OSReport("NANDOpen: access %d refused\n", access);
        return NAND_RESULT_INVALID;
    }
    SavePath save;
    if ((result = Resolve("NANDOpen", path, &save)) != NAND_RESULT_OK) return result;
    const bool writing = (access & NAND_ACCESS_WRITE) != 0;
    struct stat info;
    if (lstat(save.target.c_str(), &info) != 0) {
        result = Failure("NANDOpen", path, errno);
        return writing ? NoteFailedWrite(save.target, result) : result;
    }
    if (S_ISLNK(info.st_mode)) {
        // A link that leads nowhere: nothing inside the save memory to open.
        OSReport("NANDOpen: \"%s\" is a broken link, refused\n", path);
        return writing ? NoteFailedWrite(save.target, NAND_RESULT_ACCESS) : NAND_RESULT_ACCESS;
    }
    if (!S_ISREG(info.st_mode)) return writing ? NoteFailedWrite(save.target, NAND_RESULT_INVALID) : NAND_RESULT_INVALID;

    auto* file = new OpenFile();
    file->target = save.target;
    int fd;
    if (!writing) {
        fd = open(save.target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    } else {
        // The rewrite starts empty in a temporary file beside the save file,
        // so the rename at close stays on one file system. Start-up deleted
        // the ones interrupted rewrites left, so whatever has the name now
        // is not the library's to replace: the rewrite is refused.
        std::string temp = TemporaryOf(save.target);
        fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            file->temp = temp;
            fchmod(fd, info.st_mode & 0777);
        } else if (errno == EEXIST) {
            OSReport("NANDOpen: \"%s\" is in the way of the rewrite's temporary file, refused\n", temp.c_str());
            delete file;
            return NoteFailedWrite(save.target, NAND_RESULT_ACCESS);
        }
    }
    if (fd < 0) {
        int error = errno;
        delete file;
        result = Failure("NANDOpen", path, error);
        return writing ? NoteFailedWrite(save.target, result) : result;
    }
    fileInfo->fd = fd;
    fileInfo->access = access;
    fileInfo->impl = file;
    return NAND_RESULT_OK;
}

int32_t NANDClose(NANDFileInfo* fileInfo) {
    OpenFile* file = FileOf(fileInfo);
    int32_t result;
    if (Faulted("NANDClose", &result)) {
        // The record is released all the same; a rewrite is dropped.
        if (file) Release(fileInfo, true);
        return result;
    }
    if (!file) return NAND_RESULT_INVALID;
    if (file->temp.empty()) {
        Release(fileInfo, false);
        return NAND_RESULT_OK;
    }
    if (file->failure != NAND_RESULT_OK) {
        result = file->failure;
        OSReport("NANDClose: \"%s\" keeps its previous content after a failed write\n", file->target.c_str());
        NoteFailedWrite(file->target, result);
        Release(fileInfo, true);
        return result;
    }
    if (fsync(fileInfo->fd) != 0 || rename(file->temp.c_str(), file->target.c_str()) != 0) {
        result = NoteFailedWrite(file->target, Failure("NANDClose", file->target.c_str(), errno));
        Release(fileInfo, true);
        return result;
    }
    SyncFolder(file->target);
    file->temp.clear();
    Release(fileInfo, false);
    return NAND_RESULT_OK;
}

int32_t NANDRead(NANDFileInfo* fileInfo, void* buffer, uint32_t length) {
    int32_t result;
    if (Faulted("NANDRead", &result)) return result;
    OpenFile* file = FileOf(fileInfo);
    if (!file || (!buffer && length > 0) || length > INT32_MAX) return NAND_RESULT_INVALID;
    if (!(fileInfo->access & NAND_ACCESS_READ)) return NAND_RESULT_ACCESS;
    uint32_t done = 0;
    while (done < length) {
        ssize_t n = read(fileInfo->fd, static_cast<char*>(buffer) + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failure("NANDRead", file->target.c_str(), errno);
        if (n == 0) break;
        done += uint32_t(n);
    }
    return int32_t(done);
}

int32_t NANDWrite(NANDFileInfo* fileInfo, const void* buffer, uint32_t length) {
    OpenFile* file = FileOf(fileInfo);
    if (!file || (!buffer && length > 0) || length > INT32_MAX) return NAND_RESULT_INVALID;
    if (!(fileInfo->access & NAND_ACCESS_WRITE)) return NAND_RESULT_ACCESS;
    int32_t result;
    if (Faulted("NANDWrite", &result)) {
        if (result < 0 && file->failure == NAND_RESULT_OK) file->failure = result;
        return result;
    }
    uint32_t done = 0;
    while (done < length) {
        ssize_t n = write(fileInfo->fd, static_cast<const char*>(buffer) + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            result = Failure("NANDWrite", file->target.c_str(), n < 0 ? errno : ENOSPC);
            if (file->failure == NAND_RESULT_OK) file->failure = result;
            return result;
        }
        done += uint32_t(n);
    }
    return int32_t(done);
}

int32_t NANDSeek(NANDFileInfo* fileInfo, int32_t offset, int32_t origin) {
    int32_t result;
    if (Faulted("NANDSeek", &result)) return result;
    OpenFile* file = FileOf(fileInfo);
    if (!file) return NAND_RESULT_INVALID;
    struct stat info;
    if (fstat(fileInfo->fd, &info) != 0) return Failure("NANDSeek", file->target.c_str(), errno);
    off_t here = lseek(fileInfo->fd, 0, SEEK_CUR);
    int64_t base;
    switch (origin) {
        case NAND_SEEK_SET: base = 0; break;
        case NAND_SEEK_CUR: base = here; break;
        case NAND_SEEK_END: base = info.st_size; break;
        default: return NAND_RESULT_INVALID;
    }
    int64_t position = base + offset;
    if (position < 0 || position > info.st_size || position > INT32_MAX) return NAND_RESULT_INVALID;
    if (lseek(fileInfo->fd, off_t(position), SEEK_SET) < 0) return Failure("NANDSeek", file->target.c_str(), errno);
    return int32_t(position);
}

int32_t NANDTell(NANDFileInfo* fileInfo, uint32_t* position) {
    int32_t result;
    if (Faulted("NANDTell", &result)) return result;
    OpenFile* file = FileOf(fileInfo);
    if (!file || !position) return NAND_RESULT_INVALID;
    off_t here = lseek(fileInfo->fd, 0, SEEK_CUR);
    if (here < 0) return Failure("NANDTell", file->target.c_str(), errno);
    *position = uint32_t(here);
    return NAND_RESULT_OK;
}

int32_t NANDGetLength(NANDFileInfo* fileInfo, uint32_t* length) {
    int32_t result;
    if (Faulted("NANDGetLength", &result)) return result;
    OpenFile* file = FileOf(fileInfo);
    if (!file || !length) return NAND_RESULT_INVALID;
    struct stat info;
    if (fstat(fileInfo->fd, &info) != 0) return Failure("NANDGetLength", file->target.c_str(), errno);
    if (info.st_size > INT32_MAX) {
        OSReport("NANDGetLength: \"%s\" is too long for the save memory\n", file->target.c_str());
        return NAND_RESULT_UNKNOWN;
    }
    *length = uint32_t(info.st_size);
    return NAND_RESULT_OK;
}

int32_t NANDCheck(uint32_t fsBlocks, uint32_t inodes, uint32_t* answer) {
    int32_t result;
    if (Faulted("NANDCheck", &result)) return result;
    if (!answer) return NAND_RESULT_INVALID;
    int64_t freeBlocks, freeInodes;
    {
        std::lock_guard<std::mutex> guard(State().lock);
        freeBlocks = State().freeBlocks;
        freeInodes = State().freeInodes;
    }
    if (freeBlocks < 0 || freeInodes < 0) {
        std::string rootDir = RootDir();
        struct statvfs info;
        if (rootDir.empty() || statvfs(rootDir.c_str(), &info) != 0)
            return Failure("NANDCheck", rootDir.c_str(), rootDir.empty() ? ENOENT : errno);
        if (freeBlocks < 0) freeBlocks = int64_t(uint64_t(info.f_bavail) * info.f_frsize / NAND_FS_BLOCK_SIZE);
        // Some file systems keep no inode count; they never run out of them.
        if (freeInodes < 0) freeInodes = info.f_files == 0 ? INT64_MAX : int64_t(info.f_favail);
    }
    *answer = 0;
    if (freeBlocks < int64_t(fsBlocks)) *answer |= NAND_CHECK_SYS_NO_SPACE;
    if (freeInodes < int64_t(inodes)) *answer |= NAND_CHECK_SYS_NO_INODES;
    return NAND_RESULT_OK;
}

void NANDInitBanner(void* banner, uint32_t flags, const wchar_t* title, const wchar_t* comment) {
    if (!banner) return;
    auto* out = static_cast<uint8_t*>(banner);
    memset(out, 0, NAND_BANNER_HEAD_SIZE);
    for (int i = 0; i < 4; ++i) {
        out[i] = uint8_t(NAND_BANNER_SIGNATURE >> (24 - 8 * i));
        out[4 + i] = uint8_t(flags >> (24 - 8 * i));
    }
    constexpr size_t kCommentOffset = 32;
    PutComment(out + kCommentOffset, title, NAND_BANNER_COMMENT_MAX);
    PutComment(out + kCommentOffset + 2 * NAND_BANNER_COMMENT_MAX, comment, NAND_BANNER_COMMENT_MAX);
}

void NANDSetRootDir(const char* dir) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().root = dir ? dir : "";
}

void NANDSetFault(const char* function, int32_t result) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().faultFunction = function ? function : "";
    State().faultResult = result;
}

void NANDSetFreeSpace(int64_t freeBlocks, int64_t freeInodes) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().freeBlocks = freeBlocks;
    State().freeInodes = freeInodes;
}

std::string NANDHostRootDir() { return RootDir(); }

std::string NANDHostPath(const char* path) {
    std::string text = path && path[0] == '/' ? std::string(path) : std::string(kHomeDir) + "/" + (path ? path : "");
    return (fs::path(RootDir()) / fs::path(text).relative_path()).lexically_normal().native();
}

std::vector<std::string> NANDHostTakeFailedWrites() {
    std::lock_guard<std::mutex> guard(State().lock);
    std::vector<std::string> failed;
    failed.swap(State().failedWrites);
    return failed;
}

std::string NANDHostDefaultRootDir() {
    // Data directory rules: a relative $XDG_DATA_HOME is to be ignored.
    const char* data = getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/zbwii/save";
    const char* home = getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.local/share/zbwii/save";
    return {};
}
