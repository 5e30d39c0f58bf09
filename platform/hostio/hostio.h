// Host helper for the files a program writes: outputs that never destroy a
// file they were not meant to, and writes whose failures are reported.
//
// - HostSameFile tells whether two paths name one file (as opening them
//   would find it), so a program can refuse an output named like an input.
// - HostOutputRefusal tells why a path cannot take an output (a folder, a
//   named pipe, ...) before anything is opened.
// - HostOutput writes a file through a temporary of a unique name in the
//   target's folder, created exclusively without following links, and
//   renames it into place only when every write, the flush and the close
//   succeeded; on any failure, and when the program is ended by SIGINT or
//   SIGTERM, the temporary is removed and the target is left as it was.
//   An append output writes the target itself.
// - HostCheckStandardOutput makes standard output record its first failed
//   write the same way; HostFinishStandardOutput reports it.
// Every failure is one text "NAME: reason" (the reason is the system's).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Whether paths a and b name the same file: the same existing file (device
// and inode, symbolic links followed, so hard links and links count), or the
// same name in the same folder for a file that does not exist yet.
bool HostSameFile(const char* a, const char* b);

// Which existing targets an output may write.
enum HostTargetRule {
    HOST_TARGET_REGULAR,      // a regular file only (or none yet)
    HOST_TARGET_CHAR_DEVICE,  // a character device too (written in place: /dev/null, a terminal)
};

// Why path cannot take an output: empty when it does not exist (and its
// folder does) or is a kind the rule allows; else the reason ("is a
// folder", "is a named pipe", the system's reason when it cannot be examined).
std::string HostOutputRefusal(const char* path, HostTargetRule rule);

// One output file. Open, write through File() or Write(), then Commit();
// an output neither committed nor abandoned is abandoned when destroyed.
class HostOutput {
public:
    enum Mode {
        REPLACE,  // through a temporary renamed over the target at Commit
        APPEND,   // the target itself, written at its end
    };
    HostOutput() = default;
    ~HostOutput();
    HostOutput(const HostOutput&) = delete;
    HostOutput& operator=(const HostOutput&) = delete;

    // False, with Error() set, when the target is refused or nothing can be created.
    bool Open(const char* path, Mode mode = REPLACE, HostTargetRule rule = HOST_TARGET_REGULAR);
    // The stream for stdio writers (fprintf, libraries that take a FILE*);
    // every failed write through it is recorded. Null when not open.
    FILE* File() const { return m_File; }
    // Writes size bytes; false (and the failure recorded) when they were not all written.
    bool Write(const void* data, size_t size);
    // Flushes and closes; for REPLACE renames the temporary into place.
    // False when any write, the flush, the close or the rename failed: the
    // temporary is then removed and the target untouched.
    bool Commit();
    // Closes and removes the temporary; the target is left as it was.
    void Abandon();

    bool Failed() const { return !m_Error.empty(); }
    // The first failure, "PATH: reason"; empty when there was none.
    const std::string& Error() const { return m_Error; }
    const std::string& Path() const { return m_Path; }

    // Internal: the stream's write and close hooks record through these.
    void NoteFailure(const std::string& reason);
    int Descriptor() const { return m_Fd; }

private:
    friend void HostCheckStandardOutput();
    void AdoptStandardOutput();
    void Close();

    std::string m_Path;    // as the caller named it, for messages
    std::string m_Target;  // the file written or replaced, links followed
    std::string m_Temporary;  // empty when the target is written in place
    int m_Slot = -1;          // the temporary's entry in the signal clean-up list
    int m_Fd = -1;
    FILE* m_File = nullptr;
    std::string m_Error;
};

// Makes stdout a stream that records its first failed write (call before
// anything is written to it). The name of the output is "standard output".
void HostCheckStandardOutput();
// Flushes standard output; false with *error "standard output: reason"
// when this or any earlier write to it failed.
bool HostFinishStandardOutput(std::string* error);

// Test hook: how many temporaries are live (made and neither renamed nor removed).
int HostLiveTemporaryCount();
