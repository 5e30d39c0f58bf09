/*
 * Holds a folder by keeping a descriptor open on its lock file under an exclusive, non-blocking
 * flock. Take repeats open, kind check, lock and name check until the locked file is still the one
 * in the folder; m_Fd and m_Made then tell Release whether a lock is held and whether to delete
 * the file.
 */
#include "platform/hostio/savelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

HostSaveLock::Result HostSaveLock::Take(const std::string& folder, std::string* reason) {
    Release();
    m_Path = folder + "/.zbwii-lock";
    // A holder ending now deletes the file it locked; the lock is then taken
    // on the file found there next.
    for (int attempt = 0; attempt < 8; ++attempt) {
        m_Made = false;
        int fd = open(m_Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_Made = true;
        } else if (errno == EEXIST) {
            // O_NONBLOCK keeps this open from waiting for a writer when the name is a pipe; the
            // kind check below then turns it down.
            fd = open(m_Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
        struct stat held;
        if (fd < 0 || fstat(fd, &held) != 0) {
            *reason = "its lock file \"" + m_Path + "\" cannot be opened (" + strerror(errno) + ")";
            if (fd >= 0) close(fd);
            return FAILED;
        }
        if (!S_ISREG(held.st_mode)) {
            close(fd);
            *reason = "its lock file \"" + m_Path + "\" is no regular file";
            return FAILED;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            if (error == EWOULDBLOCK) {
                *reason = "is in use by " + m_Holder + " (it holds \"" + m_Path + "\")";
                return HELD;
            }
            *reason = "its lock file \"" + m_Path + "\" cannot be locked (" + strerror(error) + ")";
            return FAILED;
        }
        struct stat named;
        // The lock belongs to the opened file, not to its name. If another holder unlinked the
        // file between the open and the flock, a newcomer could lock a fresh one beside us, so a
        // different or missing inode means another attempt.
        if (lstat(m_Path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            m_Fd = fd;
            return TAKEN;
        }
        close(fd);
    }
    *reason = "its lock file \"" + m_Path + "\" keeps being replaced";
    return FAILED;
}

void HostSaveLock::Release() {
    // A Take that ended in HELD or FAILED leaves m_Fd at -1, so the other holder's file stays even
    // if m_Made is true.
    if (m_Fd < 0) return;
    if (m_Made) unlink(m_Path.c_str());
    close(m_Fd);
    m_Fd = -1;
}
