#include "platform/hostio/hostio.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>

namespace hostio {

// Links followed in a row before a path counts as a loop (as the system's own limit).
constexpr int kMaxLinks = 40;
// Temporaries alive at once; an output beyond them is refused.
constexpr int kMaxTemporaries = 64;
constexpr size_t kMaxPath = 4096;
// Bytes of the target's name kept in its temporary's name, so the temporary
// stays within a folder entry's 255 bytes.
constexpr size_t kMaxNameInTemporary = 200;

// The folder part of a path ("." for a bare name) and its last part.
std::string FolderOf(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return trimmed.substr(0, slash);
}
std::string NameOf(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// The path a write to path reaches: symbolic links of its last part
// followed, as opening it would (a dangling link gives the missing file it
// names). False with errno set on a loop or a link that cannot be read.
bool ResolveLinks(const std::string& path, std::string* resolved) {
    std::string current = path;
    for (int depth = 0; depth <= kMaxLinks; ++depth) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *resolved = current;
            return true;
        }
        char target[kMaxPath];
        ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length < 0) return false;
        target[length] = 0;
        current = target[0] == '/' ? std::string(target) : FolderOf(current) + "/" + target;
    }
    errno = ELOOP;
    return false;
}

// What names a file for the same-file check: an existing file's device and
// inode, or for a file still to be made its folder's and its name.
struct Identity {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Name;
};

bool Identify(const char* path, Identity* identity) {
    std::string resolved;
    if (!ResolveLinks(path, &resolved)) return false;
    struct stat info;
    if (stat(resolved.c_str(), &info) == 0) {
        identity->Exists = true;
        identity->Device = info.st_dev;
        identity->Inode = info.st_ino;
        return true;
    }
    if (stat(FolderOf(resolved).c_str(), &info) != 0) return false;
    identity->Device = info.st_dev;
    identity->Inode = info.st_ino;
    identity->Name = NameOf(resolved);
    return true;
}

// The reason an existing file of this kind cannot take an output.
std::string KindRefusal(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "is a named pipe";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISBLK(mode)) return "is a block device";
    if (S_ISCHR(mode)) return "is a device";
    return "is not a regular file";
}

// ---- the live temporaries, removed by the signal handler --------------------

// A slot is free (0), being filled (2) or names a live temporary (1); the
// handler reads only slots in state 1, whose path is complete.
struct TemporarySlot {
    std::atomic<int> State{0};
    char Path[kMaxPath];
};
TemporarySlot g_Slots[kMaxTemporaries];

struct sigaction g_Previous[2];
const int kSignals[2] = {SIGINT, SIGTERM};
std::once_flag g_HandlerOnce;

// Removes every live temporary, then lets the signal do what it did before:
// only async-signal-safe calls.
void RemoveTemporariesOnSignal(int signal) {
    int saved = errno;
    for (TemporarySlot& slot : g_Slots) {
        if (slot.State.load() == 1) unlink(slot.Path);
    }
    for (int i = 0; i < 2; ++i) {
        if (kSignals[i] != signal) continue;
        sigaction(signal, &g_Previous[i], nullptr);
        raise(signal);  // delivered when this handler returns
    }
    errno = saved;
}

// The handler is set where the signal would end the program as it is; a
// program that ignores or handles a signal itself decides what its outputs
// become (it abandons them, or blocks the signal and shuts down normally).
void InstallHandler() {
    for (int i = 0; i < 2; ++i) {
        if (sigaction(kSignals[i], nullptr, &g_Previous[i]) != 0) continue;
        if ((g_Previous[i].sa_flags & SA_SIGINFO) || g_Previous[i].sa_handler != SIG_DFL) continue;
        struct sigaction action = {};
        action.sa_handler = RemoveTemporariesOnSignal;
        sigemptyset(&action.sa_mask);
        for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
        sigaction(kSignals[i], &action, nullptr);
    }
}

int RegisterTemporary(const std::string& path) {
    if (path.size() >= kMaxPath) return -1;
    std::call_once(g_HandlerOnce, InstallHandler);
    for (int i = 0; i < kMaxTemporaries; ++i) {
        int expected = 0;
        if (!g_Slots[i].State.compare_exchange_strong(expected, 2)) continue;
        memcpy(g_Slots[i].Path, path.c_str(), path.size() + 1);
        g_Slots[i].State.store(1);
        return i;
    }
    return -1;
}

void ReleaseTemporary(int slot) {
    if (slot >= 0) g_Slots[slot].State.store(0);
}

// A name no file of the folder has yet: the target's name behind a dot (so
// folder listings pass over it) and six random letters.
std::string TemporaryName(const std::string& folder, const std::string& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint32_t> counter{0};
    unsigned char random[6];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
        uint32_t mix = uint32_t(getpid()) * 2654435761u + counter.fetch_add(1) * 40503u + uint32_t(time(nullptr));
        for (unsigned char& c : random) c = (mix = mix * 1103515245u + 12345u) >> 16;
    }
    std::string text = folder + "/." + name.substr(0, kMaxNameInTemporary) + ".";
    for (unsigned char c : random) text += kLetters[c % (sizeof kLetters - 1)];
    return text + ".tmp";
}

// ---- the checked stream -----------------------------------------------------

ssize_t StreamWrite(void* cookie, const char* data, size_t size) {
    HostOutput* output = static_cast<HostOutput*>(cookie);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(output->Descriptor(), data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            output->NoteFailure(n < 0 ? strerror(errno) : "nothing could be written");
            return -1;
        }
        done += size_t(n);
    }
    return ssize_t(size);
}

FILE* OpenStream(HostOutput* output) {
    cookie_io_functions_t functions = {};
    functions.write = StreamWrite;
    return fopencookie(output, "w", functions);
}

HostOutput* g_StandardOutput = nullptr;

}  // namespace hostio


bool HostSameFile(const char* a, const char* b) {
    hostio::Identity first, second;
    if (!hostio::Identify(a, &first) || !hostio::Identify(b, &second)) return false;
    return first.Exists == second.Exists && first.Device == second.Device && first.Inode == second.Inode &&
           first.Name == second.Name;
}

std::string HostOutputRefusal(const char* path, HostTargetRule rule) {
    if (!*path) return "names no file";
    std::string resolved;
    if (!hostio::ResolveLinks(path, &resolved)) return strerror(errno);
    struct stat info;
    if (stat(resolved.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode) || (S_ISCHR(info.st_mode) && rule == HOST_TARGET_CHAR_DEVICE)) return "";
        return hostio::KindRefusal(info.st_mode);
    }
    if (errno != ENOENT) return strerror(errno);
    // A file still to be made: its folder must be there.
    if (stat(hostio::FolderOf(resolved).c_str(), &info) != 0) return std::string("its folder cannot be used (") + strerror(errno) + ")";
    if (!S_ISDIR(info.st_mode)) return "its folder cannot be used (Not a directory)";
    return "";
}

HostOutput::~HostOutput() { Abandon(); }

void HostOutput::NoteFailure(const std::string& reason) {
    if (m_Error.empty()) m_Error = m_Path + ": " + reason;
}

bool HostOutput::Open(const char* path, Mode mode, HostTargetRule rule) {
    Abandon();
    m_Path = path;
    m_Error.clear();
    std::string refusal = HostOutputRefusal(path, rule);
    std::string target;
    if (refusal.empty() && !hostio::ResolveLinks(path, &target)) refusal = strerror(errno);
    if (!refusal.empty()) {
        NoteFailure(refusal);
        return false;
    }
    struct stat info;
    bool exists = stat(target.c_str(), &info) == 0;
    if (exists && S_ISCHR(info.st_mode)) {
        // A device is written in place; it is never replaced.
        m_Fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } else if (mode == APPEND) {
        // A missing file is made exclusively, so a link planted meanwhile is not followed.
        int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (exists ? 0 : O_CREAT | O_EXCL);
        m_Fd = open(target.c_str(), flags, 0666);
    } else {
        std::string folder = hostio::FolderOf(target), name = hostio::NameOf(target);
        for (int attempt = 0; attempt < 100 && m_Fd < 0; ++attempt) {
            std::string temporary = hostio::TemporaryName(folder, name);
            m_Slot = hostio::RegisterTemporary(temporary);
            if (m_Slot < 0) {
                NoteFailure("too many outputs open at once");
                return false;
            }
            m_Fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
            if (m_Fd >= 0) {
                m_Temporary = temporary;
            } else {
                int error = errno;
                hostio::ReleaseTemporary(m_Slot);
                m_Slot = -1;
                errno = error;
                if (error != EEXIST) break;
            }
        }
        // A replaced file keeps its permissions.
        if (m_Fd >= 0 && exists) fchmod(m_Fd, info.st_mode & 07777);
    }
    if (m_Fd < 0) {
        NoteFailure(strerror(errno));
        return false;
    }
    // What was opened in place must still be the kind checked above.
    struct stat opened;
    if (m_Temporary.empty() && fstat(m_Fd, &opened) == 0 && !S_ISREG(opened.st_mode) &&
        !(S_ISCHR(opened.st_mode) && rule == HOST_TARGET_CHAR_DEVICE)) {
        NoteFailure(hostio::KindRefusal(opened.st_mode));
        Close();
        return false;
    }
    m_Target = target;
    m_File = hostio::OpenStream(this);
    if (!m_File) {
        NoteFailure(strerror(errno));
        Abandon();
        return false;
    }
    return true;
}

bool HostOutput::Write(const void* data, size_t size) {
    if (!m_File) return false;
    return fwrite(data, 1, size, m_File) == size;
}

void HostOutput::Close() {
    if (m_File) {
        fflush(m_File);
        fclose(m_File);
        m_File = nullptr;
    }
    if (m_Fd >= 0 && m_Fd != STDOUT_FILENO) {
        if (close(m_Fd) != 0) NoteFailure(strerror(errno));
    }
    m_Fd = -1;
}

bool HostOutput::Commit() {
    if (!m_File) {
        if (m_Error.empty()) NoteFailure("is not open");
        return false;
    }
    if (fflush(m_File) != 0) NoteFailure(strerror(errno));
    // The data reaches the disc before the name does, so a crash leaves the old file or the new, whole.
    if (!m_Temporary.empty() && !Failed() && fsync(m_Fd) != 0) NoteFailure(strerror(errno));
    Close();
    if (Failed()) {
        Abandon();
        return false;
    }
    if (!m_Temporary.empty()) {
        if (rename(m_Temporary.c_str(), m_Target.c_str()) != 0) {
            NoteFailure(strerror(errno));
            Abandon();
            return false;
        }
        hostio::ReleaseTemporary(m_Slot);
        m_Slot = -1;
        m_Temporary.clear();
    }
    return true;
}

void HostOutput::Abandon() {
    Close();
    if (!m_Temporary.empty()) {
        hostio::ReleaseTemporary(m_Slot);
        unlink(m_Temporary.c_str());
        m_Slot = -1;
        m_Temporary.clear();
    }
}

void HostCheckStandardOutput() {
    if (hostio::g_StandardOutput) return;
    fflush(stdout);
    // Never destroyed: stdout points at its stream until the process ends.
    HostOutput* output = new HostOutput;
    output->AdoptStandardOutput();
    if (!output->File()) {
        delete output;
        return;
    }
    hostio::g_StandardOutput = output;
    // The C library lets a program set stdout; a terminal keeps its line buffering.
    if (isatty(STDOUT_FILENO)) setvbuf(output->File(), nullptr, _IOLBF, 0);
    stdout = output->File();
}

void HostOutput::AdoptStandardOutput() {
    m_Path = "standard output";
    m_Fd = STDOUT_FILENO;
    m_File = hostio::OpenStream(this);
}

bool HostFinishStandardOutput(std::string* error) {
    if (fflush(stdout) != 0 && hostio::g_StandardOutput) hostio::g_StandardOutput->NoteFailure(strerror(errno));
    if (hostio::g_StandardOutput && hostio::g_StandardOutput->Failed()) {
        if (error) *error = hostio::g_StandardOutput->Error();
        return false;
    }
    if (!hostio::g_StandardOutput && ferror(stdout)) {
        if (error) *error = "standard output: a write failed";
        return false;
    }
    return true;
}

int HostLiveTemporaryCount() {
    int count = 0;
    for (const hostio::TemporarySlot& slot : hostio::g_Slots) count += slot.State.load() == 1;
    return count;
}
