// Host helper: a program's hold on a save folder, an advisory lock on the
// file ".zbwii-lock" in it, kept until released, so that two programs on one
// folder cannot write over each other's saves or delete each other's
// temporary files. The lock file is deleted at the end only by the holder
// that made it.
#pragma once

#include <string>

class HostSaveLock {
public:
    enum Result {
        TAKEN = 0,
        FAILED = 1,  // the lock file cannot be made, opened or locked
        HELD = 2,    // another holder has it
    };

    // holder names who holds a folder in the reason of HELD ("another run of zbwii").
    explicit HostSaveLock(std::string holder) : m_Holder(std::move(holder)) {}
    ~HostSaveLock() { Release(); }
    HostSaveLock(const HostSaveLock&) = delete;
    HostSaveLock& operator=(const HostSaveLock&) = delete;

    // Locks folder's lock file; anything but TAKEN comes with the reason, a
    // text to follow the folder's name ("is in use by ...").
    Result Take(const std::string& folder, std::string* reason);
    // Deleted while still locked: a program that opened it meanwhile finds
    // the name no longer leads to the file it locked, and makes a new one.
    void Release();

private:
    std::string m_Holder;
    std::string m_Path;
    int m_Fd = -1;
    bool m_Made = false;
};
