#include "platform/dvd/dvd.h"

#include "platform/os/hostpath.h"
#include "platform/os/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultRoot = "content/disc";
// Longest disc path accepted; the file system hands over at most 1023 characters.
constexpr size_t kMaxPathLength = 1023;

// Everything the disc library keeps, in one place.
struct DiscState {
    std::mutex lock;
    std::string root = kDefaultRoot;
    std::vector<std::string> currentDir;  // host names of the folders below the root
    int32_t driveStatus = DVD_STATE_END;
    bool readFailure = false;
    bool missingRootReported = false;
    uint32_t openCount = 0;
    uint32_t readCount = 0;
    // The one host file served as a disc file: its disc path in lower case
    // parts, and the descriptor opened when it was mapped (-1 none).
    std::vector<std::string> mappedParts;
    int mappedFd = -1;
};

DiscState& State() {
    static DiscState state;
    return state;
}

// The drive serves one transfer at a time.
std::mutex& DriveLock() {
    static std::mutex lock;
    return lock;
}

struct DirListing {
    std::vector<std::pair<std::string, bool>> entries;  // name, is a directory
    size_t next = 0;
};

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return false;
    }
    return true;
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    return s;
}

bool IsInside(const fs::path& inner, const fs::path& root) {
    const std::string& p = inner.native();
    const std::string& r = root.native();
    if (p == r) return true;
    if (r == "/") return !p.empty() && p[0] == '/';
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}

// The canonical form of an existing host path, written into the caller's
// buffer: every open resolves its path, and a buffer of its own (realpath's
// or the standard library's) for each one would be a large block allocated
// and freed per open.
bool RealPath(const char* path, char (&out)[PATH_MAX]) { return realpath(path, out) != nullptr; }

// The canonical disc root, or an empty path (reported once) when it is missing.
fs::path CanonicalRoot() {
    DiscState& s = State();
    std::string root;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        root = s.root;
    }
    char canonical[PATH_MAX];
    struct stat info;
    if (!RealPath(root.c_str(), canonical) || stat(canonical, &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.missingRootReported) {
            s.missingRootReported = true;
            OSReport("DVD: the disc folder \"%s\" cannot be opened\n", root.c_str());
        }
        return {};
    }
    return fs::path(canonical);
}

// The entry of folder whose name equals name; letter case decides only
// between names that differ in nothing else. Empty when there is none.
// The folder is read through its descriptor into a buffer on the stack
// (a directory stream allocates a large buffer per listing).
std::string FindEntry(const fs::path& folder, const std::string& name) {
    struct stat info;
    if (lstat((folder / name).c_str(), &info) == 0) return name;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string best;
    alignas(8) char buffer[8192];
    for (;;) {
        ssize_t n = getdents64(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* candidate = entry->d_name;
            if (!strcmp(candidate, ".") || !strcmp(candidate, "..")) continue;
            if (strlen(candidate) != name.size() || !EqualNoCase(candidate, name)) continue;
            if (best.empty() || candidate < best) best = candidate;
        }
    }
    close(fd);
    return best;
}

// The disc path's parts in lower case, from the current directory for a
// relative path; false for a path that leaves the disc or is too long.
bool LowerParts(const char* path, std::vector<std::string>* parts) {
    size_t length = strnlen(path, kMaxPathLength + 1);
    if (length > kMaxPathLength) return false;
    if (path[0] != '/') {
        std::lock_guard<std::mutex> guard(State().lock);
        *parts = State().currentDir;
    }
    if (!OSSplitHostPath(std::string(path, length), *parts)) return false;
    for (std::string& part : *parts) part = LowerAscii(part);
    return true;
}

// A new descriptor of the mapped file when the path names it; -1 otherwise.
int OpenMapped(const char* path) {
    std::vector<std::string> parts;
    if (!LowerParts(path, &parts)) return -1;
    std::lock_guard<std::mutex> guard(State().lock);
    if (State().mappedFd < 0 || parts != State().mappedParts) return -1;
    return fcntl(State().mappedFd, F_DUPFD_CLOEXEC, 0);
}

// A disc path resolved to an existing entry inside the root.
struct Resolved {
    fs::path hostPath;                // canonical, inside the root
    std::vector<std::string> folders;  // host names below the root
    bool isDir = false;
};

bool Resolve(const char* caller, const char* path, Resolved* out) {
    if (!path) {
        OSReport("%s: no path\n", caller);
        return false;
    }
    size_t length = strnlen(path, kMaxPathLength + 1);
    if (length > kMaxPathLength) {
        OSReport("%s: path longer than %zu characters refused\n", caller, kMaxPathLength);
        return false;
    }
    fs::path root = CanonicalRoot();
    if (root.empty()) return false;

    std::vector<std::string> parts;
    if (path[0] != '/') {
        std::lock_guard<std::mutex> guard(State().lock);
        parts = State().currentDir;
    }
    if (!OSSplitHostPath(std::string(path, length), parts)) {
        OSReport("%s: \"%s\" leaves the disc, refused\n", caller, path);
        return false;
    }

    fs::path host = root;
    for (std::string& part : parts) {
        std::string found = FindEntry(host, part);
        if (found.empty()) return false;
        part = found;
        host /= found;
    }
    char real[PATH_MAX];
    if (!RealPath(host.c_str(), real)) return false;  // for example a link to nowhere
    fs::path canonical(real);
    if (!IsInside(canonical, root)) {
        OSReport("%s: \"%s\" leads outside the disc, refused\n", caller, path);
        return false;
    }
    struct stat info;
    if (stat(real, &info) != 0) return false;
    out->hostPath = std::move(canonical);
    out->folders = std::move(parts);
    out->isDir = S_ISDIR(info.st_mode);
    return true;
}

// Moves the bytes of a read into memory; the range has been checked.
int32_t Transfer(DVDFileInfo* fileInfo, void* address, int32_t length, int32_t offset) {
    std::lock_guard<std::mutex> drive(DriveLock());
    bool fail;
    {
        std::lock_guard<std::mutex> guard(State().lock);
        ++State().readCount;
        fail = State().readFailure;
    }
    if (fail) {
        OSReport("DVD: read of %d bytes at %d failed\n", length, offset);
        return DVD_RESULT_FATAL_ERROR;
    }
    char* out = static_cast<char*>(address);
    int64_t fromFile = std::min<int64_t>(length, std::max<int64_t>(0, int64_t(fileInfo->length) - offset));
    int64_t done = 0;
    while (done < fromFile) {
        ssize_t n = pread(fileInfo->fd, out + done, size_t(fromFile - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            OSReport("DVD: read of %d bytes at %d failed (%s)\n", length, offset,
                     n < 0 ? strerror(errno) : "the file became shorter");
            return DVD_RESULT_FATAL_ERROR;
        }
        done += n;
    }
    // The disc transfers whole units; what lies past the file's end reads as zero.
    if (fromFile < length) memset(out + fromFile, 0, size_t(length - fromFile));
    return length;
}

bool CheckRead(const char* caller, const DVDFileInfo* fileInfo, const void* address, int32_t length,
               int32_t offset, int32_t priority) {
    if (!fileInfo || fileInfo->fd < 0) {
        OSReport("%s: the file is not open\n", caller);
        return false;
    }
    if (priority < DVD_PRIO_HIGHEST || priority > DVD_PRIO_LOW) {
        OSReport("%s: priority %d refused\n", caller, priority);
        return false;
    }
    int64_t limit = (int64_t(fileInfo->length) + DVD_READ_UNIT - 1) / DVD_READ_UNIT * DVD_READ_UNIT;
    if (length < 0 || offset < 0 || int64_t(offset) + length > limit || (length > 0 && !address)) {
        OSReport("%s: read of %d bytes at %d outside the file (%u bytes) refused\n", caller, length, offset,
                 fileInfo->length);
        return false;
    }
    return true;
}

void CarryOut(DVDFileInfo* fileInfo) {
    if (fileInfo->state != DVD_STATE_BUSY) return;
    int32_t result = Transfer(fileInfo, fileInfo->readAddress, fileInfo->readLength, fileInfo->readOffset);
    fileInfo->state = result < 0 ? DVD_STATE_FATAL_ERROR : DVD_STATE_END;
    DVDCallback callback = fileInfo->readCallback;
    fileInfo->readAddress = nullptr;
    fileInfo->readCallback = nullptr;
    if (callback) callback(result, fileInfo);
}

}  // namespace

void DVDInit() {
    std::lock_guard<std::mutex> guard(State().lock);
    State().currentDir.clear();
}

int DVDOpen(const char* path, DVDFileInfo* fileInfo) {
    if (!fileInfo) return 0;
    int fd = path ? OpenMapped(path) : -1;
    if (fd < 0) {
        Resolved resolved;
        if (!Resolve("DVDOpen", path, &resolved) || resolved.isDir) return 0;
        // The canonical path holds no link, so the last part must not turn into one.
        fd = open(resolved.hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) {
            OSReport("DVDOpen: \"%s\" cannot be opened (%s)\n", path, strerror(errno));
            return 0;
        }
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT32_MAX) {
        OSReport("DVDOpen: \"%s\" is no disc file of at most %d bytes\n", path, INT32_MAX);
        close(fd);
        return 0;
    }
    *fileInfo = DVDFileInfo();
    fileInfo->fd = fd;
    fileInfo->length = uint32_t(info.st_size);
    std::lock_guard<std::mutex> guard(State().lock);
    ++State().openCount;
    return 1;
}

int DVDClose(DVDFileInfo* fileInfo) {
    if (!fileInfo || fileInfo->fd < 0) return 0;
    // Closing waits for a read that is still under way.
    CarryOut(fileInfo);
    close(fileInfo->fd);
    fileInfo->fd = -1;
    return 1;
}

int32_t DVDReadPrio(DVDFileInfo* fileInfo, void* address, int32_t length, int32_t offset, int32_t priority) {
    if (!CheckRead("DVDReadPrio", fileInfo, address, length, offset, priority)) return DVD_RESULT_FATAL_ERROR;
    CarryOut(fileInfo);
    int32_t result = Transfer(fileInfo, address, length, offset);
    fileInfo->state = result < 0 ? DVD_STATE_FATAL_ERROR : DVD_STATE_END;
    return result;
}

int DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* address, int32_t length, int32_t offset, DVDCallback callback,
                     int32_t priority) {
    if (!CheckRead("DVDReadAsyncPrio", fileInfo, address, length, offset, priority)) return 0;
    if (fileInfo->state == DVD_STATE_BUSY) {
        OSReport("DVDReadAsyncPrio: the file has a read under way\n");
        return 0;
    }
    fileInfo->readAddress = address;
    fileInfo->readLength = length;
    fileInfo->readOffset = offset;
    fileInfo->readCallback = callback;
    fileInfo->readPolls = 0;
    fileInfo->state = DVD_STATE_BUSY;
    return 1;
}

int32_t DVDGetFileInfoStatus(DVDFileInfo* fileInfo) {
    if (!fileInfo) return DVD_STATE_FATAL_ERROR;
    if (fileInfo->state == DVD_STATE_BUSY) {
        // A read that has just been started is still busy when first asked.
        if (fileInfo->readPolls++ == 0) return DVD_STATE_BUSY;
        CarryOut(fileInfo);
    }
    return fileInfo->state;
}

int DVDOpenDir(const char* path, DVDDir* dir) {
    if (!dir) return 0;
    Resolved resolved;
    if (!Resolve("DVDOpenDir", path, &resolved) || !resolved.isDir) return 0;
    fs::path root = CanonicalRoot();
    if (root.empty()) return 0;
    auto* listing = new DirListing();
    std::error_code ec;
    for (fs::directory_iterator it(resolved.hostPath, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().native();
        char real[PATH_MAX];
        if (!RealPath(it->path().c_str(), real)) continue;  // a link to nowhere
        if (!IsInside(fs::path(real), root)) {
            OSReport("DVDOpenDir: \"%s\" leads outside the disc, not listed\n", name.c_str());
            continue;
        }
        struct stat info;
        if (stat(real, &info) != 0) continue;
        if (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))
            listing->entries.emplace_back(std::move(name), S_ISDIR(info.st_mode));
    }
    if (ec) {
        OSReport("DVDOpenDir: \"%s\" cannot be listed (%s)\n", path, ec.message().c_str());
        delete listing;
        return 0;
    }
    std::sort(listing->entries.begin(), listing->entries.end(), [](const auto& a, const auto& b) {
        std::string la = LowerAscii(a.first), lb = LowerAscii(b.first);
        return la != lb ? la < lb : a.first < b.first;
    });
    dir->impl = listing;
    return 1;
}

int DVDReadDir(DVDDir* dir, DVDDirEntry* entry) {
    if (!dir || !dir->impl || !entry) return 0;
    auto* listing = static_cast<DirListing*>(dir->impl);
    if (listing->next >= listing->entries.size()) return 0;
    const auto& e = listing->entries[listing->next++];
    entry->isDir = e.second ? 1 : 0;
    entry->name = e.first.c_str();
    return 1;
}

int DVDCloseDir(DVDDir* dir) {
    if (!dir || !dir->impl) return 0;
    delete static_cast<DirListing*>(dir->impl);
    dir->impl = nullptr;
    return 1;
}

int DVDChangeDir(const char* path) {
    Resolved resolved;
    if (!Resolve("DVDChangeDir", path, &resolved) || !resolved.isDir) return 0;
    std::lock_guard<std::mutex> guard(State().lock);
    State().currentDir = std::move(resolved.folders);
    return 1;
}

int32_t DVDGetDriveStatus() {
    std::lock_guard<std::mutex> guard(State().lock);
    return State().driveStatus;
}

void DVDSetRootDir(const char* dir) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().root = dir ? dir : kDefaultRoot;
    State().currentDir.clear();
    State().missingRootReported = false;
}

void DVDSetDriveStatus(int32_t status) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().driveStatus = status;
}

void DVDSetReadFailure(int fail) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().readFailure = fail != 0;
}

uint32_t DVDGetOpenCount() {
    std::lock_guard<std::mutex> guard(State().lock);
    return State().openCount;
}

uint32_t DVDGetReadCount() {
    std::lock_guard<std::mutex> guard(State().lock);
    return State().readCount;
}

int DVDHostMapFile(const char* discPath, const char* hostPath, std::string* error) {
    auto fail = [error](const std::string& reason) {
        if (error) *error = reason;
        return 0;
    };
    DiscState& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.mappedFd >= 0) close(s.mappedFd);
        s.mappedFd = -1;
        s.mappedParts.clear();
    }
    if (!discPath || !hostPath) return 1;
    std::vector<std::string> parts;
    if (discPath[0] != '/' || !LowerParts(discPath, &parts) || parts.empty()) {
        return fail("the disc path \"" + std::string(discPath) + "\" names no file on the disc");
    }
    int fd = open(hostPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(strerror(errno));
    struct stat info;
    if (fstat(fd, &info) != 0) {
        const std::string reason = strerror(errno);
        close(fd);
        return fail(reason);
    }
    if (!S_ISREG(info.st_mode) || info.st_size > INT32_MAX) {
        close(fd);
        return fail(S_ISREG(info.st_mode) ? "longer than a disc file can be" : "not a regular file");
    }
    std::lock_guard<std::mutex> guard(s.lock);
    s.mappedFd = fd;
    s.mappedParts = std::move(parts);
    return 1;
}
