// The storage tool's file system: paths are host paths, used as given (no
// "game:" or "save:" forms, no lower-casing). A file opened for reading is
// read whole into memory; one opened for writing (by the engine's exporters)
// is kept in memory and put in place when it is closed, through a temporary
// file, so a failed export leaves an older file as it was. Deletes, copies
// and directory changes are refused. It is also the storages' file source,
// so storages open host files the same way.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/storage.h"
#include "engine/system/filesystem.h"
#include "engine/system/str.h"

class FOvsFileSystem : public FFileSystem, public FStorage::FileSource {
public:
    FOvsFileSystem();
    ~FOvsFileSystem() override;

    void Init() override {}
    void Exit() override {}
    // The tool has no root paths: every path is the host's.
    void AddRootPath(const wchar_t*) override {}
    void RemoveRootPath(const wchar_t*) override {}
    // A host file read whole into an archive (mode 1), or an empty archive
    // whose bytes become the host file when it is closed (mode 2; Close
    // returns 0, logged, when the file cannot be written). Null, logged, when
    // a file to read cannot be read.
    FArchive* CreateFileArchive(const wchar_t* path, unsigned int mode, FTextDevice* device) override;
    uint32_t GetFileSize(const wchar_t* path) override;
    int Delete(const wchar_t*) override { return 0; }
    int Copy(const wchar_t*, const wchar_t*, int, PROGRESS, void*, int*) override { return 0; }
    // Storages are opened by their path; nothing is searched for.
    FTArray<FindData> FindFiles(const wchar_t* pattern) override;
    int CreateDirectory(const wchar_t*) override { return 0; }
    int RemoveDirectory(const wchar_t*) override { return 0; }
    // Nothing is cached.
    int RemoveMappedBuffer(const wchar_t*) override { return 0; }
    void SetLastResult(int result) override { m_LastResult = result; }
    int GetLastResult() override { return m_LastResult; }

    // As a file source: the file read whole, as CreateFileArchive does.
    FArchive* Open(const wchar_t* path, uint32_t mode) override { return CreateFileArchive(path, mode, nullptr); }
    void FindFiles(const wchar_t*, FTArray<FString>&) override {}

    // While a command runs, the files it reads are read from the disc once:
    // the storage reader opens its file again for every object it loads. The
    // last few files read are kept while the file is the one read (device,
    // inode, size and time unchanged) and until EndReadCache.
    void BeginReadCache() { m_Caching = true; }
    void EndReadCache();
    // The bytes of the host file, from the cache when it holds them; null
    // with a reason in error when the file cannot be read.
    std::shared_ptr<const std::vector<uint8_t>> ReadFile(const std::string& path, std::string& error);
    // Test hook: how many times a file's bytes were read from the disc.
    int GetDiscReadCount() const { return m_DiscReads; }

    // A wide path as the host's bytes (each character's low byte), and back.
    static std::string ToHostPath(const wchar_t* path);
    static FString ToWidePath(const std::string& path);

private:
    struct CachedFile {
        std::string Path;
        dev_t Device;
        ino_t Inode;
        off_t Size;
        struct timespec Modified;
        std::shared_ptr<const std::vector<uint8_t>> Bytes;
    };
    // Files kept at once: the storage a command reads and the few it uses.
    static const size_t kCachedFiles = 4;

    int m_LastResult;
    bool m_Caching;
    int m_DiscReads;
    std::list<CachedFile> m_Cache;  // most recently used first
};
