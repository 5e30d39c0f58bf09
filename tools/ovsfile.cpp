#include "tools/ovsfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/hostio/hostio.h"

namespace {
// Storages and every file the tool reads stay below 2 GiB (32-bit positions).
const uint64_t kMaxFileSize = 0x7FFFFFFFu;

std::string Reason(const std::string& path, const char* what) {
    return path + ": " + what + " (" + strerror(errno) + ")";
}

// What a file that is not a regular file is.
std::function<void()>& WriteHook() {
    static std::function<void()> hook;
    return hook;
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a regular file";
}
}  // namespace

FOvsFile::FOvsFile(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)), m_Position(0) {
    SetFlags(FLAG_LOADING | FLAG_SWAP);
}

FOvsFile::FOvsFile(std::shared_ptr<const std::vector<uint8_t>> bytes) : m_pShared(std::move(bytes)), m_Position(0) {
    SetFlags(FLAG_LOADING | FLAG_SWAP);
}

FOvsFile::FOvsFile() : m_Position(0) { SetFlags(FLAG_SAVING | FLAG_SWAP); }

int FOvsFile::Close() {
    SetFlags(0);
    m_Position = 0;
    return 1;
}

unsigned int FOvsFile::Read(void* buffer, unsigned int count) {
    if (!IsLoading() || !buffer || m_Position < 0) return 0;
    const std::vector<uint8_t>& bytes = GetBytes();
    size_t position = static_cast<size_t>(m_Position);
    if (position >= bytes.size()) return 0;
    size_t n = bytes.size() - position;
    if (n > count) n = count;
    memcpy(buffer, bytes.data() + position, n);
    m_Position += static_cast<int>(n);
    return static_cast<unsigned int>(n);
}

unsigned int FOvsFile::Write(const void* buffer, unsigned int count) {
    if (!IsStoring() || !buffer || m_Position < 0) return 0;
    uint64_t end = static_cast<uint64_t>(m_Position) + count;
    if (end > kMaxFileSize) return 0;
    if (end > m_Bytes.size()) m_Bytes.resize(static_cast<size_t>(end));
    if (count) memcpy(m_Bytes.data() + m_Position, buffer, count);
    m_Position = static_cast<int>(end);
    return count;
}

int FOvsFile::OpenHostFile(const std::string& path, std::string& error) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer; the kind is
    // checked on the descriptor, so the file examined is the file read.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = Reason(path, "cannot be opened");
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        error = Reason(path, "cannot be examined");
        close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ": is " + KindOf(info.st_mode) + ", not a file";
        close(fd);
        return -1;
    }
    if (static_cast<uint64_t>(info.st_size) > kMaxFileSize) {
        error = path + ": is 2 GiB or larger";
        close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool FOvsFile::ReadAll(int fd, const std::string& path, std::vector<uint8_t>& bytes, uint64_t size, std::string& error) {
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A file that shrank while being read is as damaged as one that cannot be read.
            error = n < 0 ? Reason(path, "cannot be read") : path + ": ended while it was read";
            bytes.clear();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool FOvsFile::ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    int fd = OpenHostFile(path, error);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0;
    if (!ok) error = Reason(path, "cannot be examined");
    ok = ok && ReadAll(fd, path, bytes, static_cast<uint64_t>(info.st_size), error);
    close(fd);
    return ok;
}

void FOvsFile::SetWriteHook(std::function<void()> hook) { WriteHook() = std::move(hook); }

bool FOvsFile::WriteHostFile(const std::string& path, const void* bytes, size_t size, std::string& error) {
    // A temporary of a unique name beside the target, made exclusively
    // without following links, renamed into place once complete; removed on
    // a failure and when the tool is ended by SIGINT or SIGTERM.
    HostOutput output;
    // An empty output may come without bytes (a null pointer the stream must not see).
    bool ok = output.Open(path.c_str(), HostOutput::REPLACE, HOST_TARGET_REGULAR) &&
              (size == 0 || output.Write(bytes, size));
    if (ok && WriteHook()) WriteHook()();
    ok = ok && output.Commit();
    if (!ok) {
        // The helper's text is "PATH: reason".
        std::string reason = output.Error();
        std::string prefix = path + ": ";
        if (reason.compare(0, prefix.size(), prefix) == 0) reason = reason.substr(prefix.size());
        error = path + ": cannot be written (" + reason + ")";
        output.Abandon();
    }
    return ok;
}
