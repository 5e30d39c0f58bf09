// The console file system: disc files are read whole into memory when they are
// opened (and their copy kept in a cache on request), save-memory files are
// read and written through the save-memory library, and any disc path that
// contains "intro.ovs" is served from the storage image built into the program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/system/filesystem.h"
#include "engine/system/str.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "platform/os/os.h"

class FFileSystemWii : public FFileSystem {
public:
    // A disc file's memory copy kept in the cache.
    struct FileBuffer {
        uint8_t* Buffer = nullptr;
        uint32_t Size = 0;    // bytes allocated (the length rounded up to 32)
        uint32_t Length = 0;  // the file's bytes
        // Host addition: open archives that read this copy. A copy dropped
        // from the cache while some still do is freed by the last one's Close.
        uint32_t Users = 0;
    };

    // Longest path, in 8-bit characters, after the "game:" or "save:" prefix.
    static constexpr unsigned long MAX_PATH = 1023;

    // A file opened as an archive. Archives created by the file system carry
    // the swap flag, so their values are little-endian.
    class WiiFile : public FArchive {
    public:
        WiiFile(FFileSystemWii* fileSystem, uint32_t flags);

        // Opens the normalised 8-bit path; 1 on success, 0 otherwise.
        virtual int Open(const char* path) = 0;

    protected:
        FFileSystemWii* m_pFileSystem;
        uint8_t* m_pBuffer;     // the file's memory copy
        uint32_t m_BufferSize;  // bytes allocated for it
        uint32_t m_Length;      // the file's length
        int32_t m_Position;     // read position
    };

    // A disc file: read whole into memory by Open, then served from there.
    class WiiFileDVD : public WiiFile {
    public:
        WiiFileDVD(FFileSystemWii* fileSystem, uint32_t flags);
        // A file discarded while open is closed first.
        ~WiiFileDVD() override;

        // Frees the memory copy unless the cache or the program image owns it.
        int Close() override;
        unsigned int Read(void* buffer, unsigned int count) override;
        // The disc cannot be written: nothing is written, and the result is
        // -1 (as an unsigned count, so it never equals what was asked for).
        unsigned int Write(const void* buffer, unsigned int count) override;
        void Flush() override {}
        int Tell() override { return m_Position; }
        void Seek(int position) override { m_Position = position; }
        int Size() override { return int(m_Length); }
        int Open(const char* path) override;

    private:
        // Reads the disc file whole into a new buffer; wideKey is the path's cache key.
        int ReadDisc(const char* path, const FString& wideKey);

        DVDFileInfo m_FileInfo;
        // The memory copy is one of the file system's cached copies.
        bool m_bShared = false;
    };

    // A save-memory file; every transfer goes to the save-memory library.
    class WiiFileNAND : public WiiFile {
    public:
        WiiFileNAND(FFileSystemWii* fileSystem, uint32_t flags);
        // A file discarded while open is closed first.
        ~WiiFileNAND() override;

        // 1 when the library closed the file (after a rewrite: the new content is in place).
        int Close() override;
        // The library's result: the bytes transferred, or its negative result
        // code (as an unsigned count) when the transfer failed.
        unsigned int Read(void* buffer, unsigned int count) override;
        unsigned int Write(const void* buffer, unsigned int count) override;
        void Flush() override {}
        int Tell() override;
        void Seek(int position) override;
        int Size() override;
        int Open(const char* path) override;

    private:
        bool IsOpen() const { return m_FileInfo.fd >= 0; }

        NANDFileInfo m_FileInfo;
    };

    FFileSystemWii();
    ~FFileSystemWii() override;

    void Init() override;
    void Exit() override;
    void AddRootPath(const wchar_t* path) override;
    void RemoveRootPath(const wchar_t* path) override;
    FArchive* CreateFileArchive(const wchar_t* path, unsigned int mode, FTextDevice* device) override;
    uint32_t GetFileSize(const wchar_t* path) override;
    int Delete(const wchar_t* path) override;
    int Copy(const wchar_t* destination, const wchar_t* source, int replace, PROGRESS progress, void* context,
             int* cancel) override;
    FTArray<FindData> FindFiles(const wchar_t* pattern) override;
    int CreateDirectory(const wchar_t* path) override;
    int RemoveDirectory(const wchar_t* path) override;
    int RemoveMappedBuffer(const wchar_t* path) override;
    void SetLastResult(int result) override { m_LastResult.store(result, std::memory_order_relaxed); }
    int GetLastResult() override { return m_LastResult.load(std::memory_order_relaxed); }

    // The disc-wait switch: 0 (after construction) waits for each disc read to
    // end; 1 checks the read once and lets the disc's close wait for it. The
    // game sets 1 once its own start-up is done.
    uint32_t GetDiscWait() const { return m_DiscWait.load(std::memory_order_relaxed); }
    void SetDiscWait(uint32_t wait) { m_DiscWait.store(wait, std::memory_order_relaxed); }

    // The storage image linked into the program, served for every disc path
    // that contains "intro.ovs". The bytes must stay valid while the file
    // system is in use; null removes the image. Images over 2 GiB are refused.
    static void SetBuiltInImage(const void* data, size_t size);

    // Listed paths deeper than this below the pattern's directory are not walked.
    static constexpr int MAX_FIND_DEPTH = 16;

private:
    enum DEVICE { DEVICE_DISC, DEVICE_SAVE };

    // Strips the "game:" or "save:" prefix and writes the rest as 8-bit text to
    // out (MAX_PATH + 1 bytes): ASCII letters lower-cased (unless lower is
    // false), "\" turned into "/". False (logged) for a null path, one over
    // MAX_PATH characters, or one with characters that have no 8-bit form.
    static bool NormalizePath(const wchar_t* path, DEVICE* device, char* out, bool lower = true);
    // The save-memory path of a normalised save path: "/tmp" paths as they
    // are, others below the title's home directory. Leaves the result in last result.
    int32_t GetSavePath(const char* path, char* out, unsigned long size);
    // Lists the entries of the disc directory dir that match mask, naming
    // them prefix followed by the entry's name, then walks its subdirectories.
    void ListDirectory(const char* dir, const char* prefix, const char* mask, int depth,
                       FTArray<FindData>& result);
    // Empties the cache (under the lock): copies no archive reads are freed,
    // the others wait for their last archive.
    void FreeCache();
    // Frees a cached copy once it is out of the cache and no archive reads it;
    // otherwise keeps it for the archives (the lock is held).
    void DropBuffer(const FileBuffer& buffer);
    // An archive stops reading a cached copy (takes the lock).
    void ReleaseBuffer(const uint8_t* buffer);
    void Lock() { OSLockMutex(&m_Mutex); }
    void Unlock() { OSUnlockMutex(&m_Mutex); }

    FTArray<FString> m_RootPaths;
    FTMap<FString, FileBuffer> m_Cache;
    // Copies dropped from the cache that open archives still read.
    FTArray<FileBuffer> m_Orphans;
    std::atomic<int32_t> m_LastResult;
    std::atomic<uint32_t> m_DiscWait;
    // Guards the platform's opens and closes and the cache.
    OSMutex m_Mutex;

    static const uint8_t* ms_pBuiltInImage;
    static uint32_t ms_BuiltInImageSize;
};
