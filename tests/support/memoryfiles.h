// Files kept in memory and served to the storages in place of the file
// system, while the object lives. Paths are compared as the file system
// normalises them: letter case ignored, "\" taken as "/", "game:" dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/storage.h"

class MemoryFiles : public FStorage::FileSource {
public:
    // Becomes the storages' file source.
    MemoryFiles();
    // Gives the storages back to the file system.
    ~MemoryFiles() override;

    // Adds or replaces a file.
    void Add(const std::wstring& path, std::vector<uint8_t> bytes);
    // Adds or replaces a file whose bytes others share (never changed here).
    void Add(const std::wstring& path, std::shared_ptr<const std::vector<uint8_t>> bytes);
    void Remove(const std::wstring& path);
    // Times the file was opened (by any path form).
    int Opens(const std::wstring& path) const;
    int TotalOpens() const { return m_TotalOpens; }
    // The mode of the last open.
    uint32_t LastMode() const { return m_LastMode; }

    // A little-endian read-only file archive over the file's bytes as they
    // are now (a later Add or Remove leaves an open archive as it was).
    FArchive* Open(const wchar_t* path, uint32_t mode) override;
    // The files directly inside the pattern's folder whose names match its
    // mask ("*" and "?"), in the order they were added.
    void FindFiles(const wchar_t* pattern, FTArray<FString>& names) override;

private:
    struct File {
        std::wstring Path;  // normalised
        std::shared_ptr<const std::vector<uint8_t>> Bytes;
        int Opens = 0;
    };
    static std::wstring Normalise(const std::wstring& path);
    File* Find(const std::wstring& path);
    const File* Find(const std::wstring& path) const;

    std::vector<File> m_Files;
    int m_TotalOpens = 0;
    uint32_t m_LastMode = 0;
};
