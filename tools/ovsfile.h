// A whole file held in memory as an archive: the storage tool reads host files
// into one and writes storages into one, then puts the bytes in place. Values
// travel little-endian, as in every file archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/archive.h"

class FOvsFile : public FArchive {
public:
    // An archive to read the bytes from, positioned at their start.
    explicit FOvsFile(std::vector<uint8_t> bytes);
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
    int Size() override { return static_cast<int>(m_Bytes.size()); }

    const std::vector<uint8_t>& GetBytes() const { return m_Bytes; }

    // Reads the host file at path whole; false with a reason in error when it
    // cannot be read or holds 2 GiB or more.
    static bool ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
    // Writes the bytes as the host file at path: into a temporary file beside
    // it, renamed into place once complete, so a failed write leaves an older
    // file as it was. False with a reason in error.
    static bool WriteHostFile(const std::string& path, const void* bytes, size_t size, std::string& error);

private:
    std::vector<uint8_t> m_Bytes;
    int m_Position;
};
