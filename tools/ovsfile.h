// A whole file held in memory as an archive: the storage tool reads host files
// into one and writes storages into one, then puts the bytes in place. Values
// travel little-endian, as in every file archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/archive.h"

class FOvsFile : public FArchive {
public:
    // An archive to read the bytes from, positioned at their start.
    explicit FOvsFile(std::vector<uint8_t> bytes);
    // An archive to read shared bytes from (a file read once, opened again).
    explicit FOvsFile(std::shared_ptr<const std::vector<uint8_t>> bytes);
    // An empty archive to write to.
    FOvsFile();

    // Clears the flags; the bytes stay.
    int Close() override;
    // Bytes from the position on, at most count; none at or past the end.
    unsigned int Read(void* buffer, unsigned int count) override;
    // Writes at the position (a gap left by a seek past the end reads as 0);
    // nothing when reading or when the file would pass 2 GiB.
    unsigned int Write(const void* buffer, unsigned int count) override;
    void Flush() override {}
    int Tell() override { return m_Position; }
    void Seek(int position) override { m_Position = position; }
    int Size() override { return static_cast<int>(GetBytes().size()); }

    const std::vector<uint8_t>& GetBytes() const { return m_pShared ? *m_pShared : m_Bytes; }

    // Reads the host file at path whole; false with a reason in error when it
    // cannot be read, is no regular file (checked before anything is read, so
    // a named pipe or a device never blocks the tool) or holds 2 GiB or more.
    static bool ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
    // Opens the host file at path for reading: a descriptor of a regular file,
    // or -1 with a reason in error. The open never waits for a writer.
    static int OpenHostFile(const std::string& path, std::string& error);
    // Reads size bytes from the descriptor; false with a reason in error.
    static bool ReadAll(int fd, const std::string& path, std::vector<uint8_t>& bytes, uint64_t size, std::string& error);
    // Writes the bytes as the host file at path: into a temporary file of a
    // unique name beside it, renamed into place once complete, so a failed or
    // interrupted write leaves an older file as it was and no temporary. An
    // existing target that is not a regular file (a folder, a device, a named
    // pipe) is refused. False with a reason in error.
    static bool WriteHostFile(const std::string& path, const void* bytes, size_t size, std::string& error);
    // Test hook: called once an output's bytes are written to its temporary,
    // before it is put in place (empty: none).
    static void SetWriteHook(std::function<void()> hook);

private:
    std::vector<uint8_t> m_Bytes;
    std::shared_ptr<const std::vector<uint8_t>> m_pShared;
    int m_Position;
};
