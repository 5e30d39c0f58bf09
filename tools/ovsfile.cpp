#include "tools/ovsfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {
// Storages and every file the tool reads stay below 2 GiB (32-bit positions).
const uint64_t kMaxFileSize = 0x7FFFFFFFu;

std::string Reason(const std::string& path, const char* what) {
    return path + ": " + what + " (" + strerror(errno) + ")";
}
}  // namespace

FOvsFile::FOvsFile(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)), m_Position(0) {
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
    size_t position = static_cast<size_t>(m_Position);
    if (position >= m_Bytes.size()) return 0;
    size_t n = m_Bytes.size() - position;
    if (n > count) n = count;
    memcpy(buffer, m_Bytes.data() + position, n);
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

bool FOvsFile::ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = Reason(path, "cannot be opened");
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        error = Reason(path, "cannot be examined");
        close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ": is not a file";
        close(fd);
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > kMaxFileSize) {
        error = path + ": is 2 GiB or larger";
        close(fd);
        return false;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A file that shrank while being read is as damaged as one that cannot be read.
            error = n < 0 ? Reason(path, "cannot be read") : path + ": ended while it was read";
            close(fd);
            bytes.clear();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
    return true;
}

bool FOvsFile::WriteHostFile(const std::string& path, const void* bytes, size_t size, std::string& error) {
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = Reason(path, "cannot be written");
        return false;
    }
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    bool ok = true;
    while (ok && done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = Reason(path, "cannot be written");
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // mkstemp makes the file private; an output gets the permissions of any new file.
    mode_t mask = umask(0);
    umask(mask);
    if (ok && fchmod(fd, 0666 & ~mask) != 0) {
        error = Reason(path, "cannot be given its permissions");
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        error = Reason(path, "cannot be written");
        ok = false;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        error = Reason(path, "cannot be put in place");
        ok = false;
    }
    if (!ok) unlink(temporary.c_str());
    return ok;
}
