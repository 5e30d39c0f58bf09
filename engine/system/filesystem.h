// The engine's file interface: every file the program touches is opened
// through it as an archive. "game:" (or no prefix) addresses the disc, "save:"
// the title's save memory.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/system/str.h"

class FArchive;
class FTextDevice;

class FFileSystem {
public:
    // Mode bits of CreateFileArchive; they are also kept in the archive's flags.
    enum MODE : unsigned int {
        MODE_READ = 0x1,
        MODE_WRITE = 0x2,         // save memory only
        MODE_CACHE = 0x10,        // keep a disc file's memory copy for later opens
        MODE_MEMORY = 0x10000,    // read the whole file into memory at open time
    };

    // Where a copy stands when its progress callback is called.
    enum STATUS : int32_t {
        STATUS_COPYING = 0,
    };
    typedef unsigned int (*PROGRESS)(long long done, long long total, STATUS status, void* context);

    // Flags of a listed entry.
    enum FIND_FLAG : uint32_t {
        FIND_DIRECTORY = 0x10001,
        FIND_FILE = 0x10002,
    };

    // One listed directory entry.
    struct FindData {
        FString Name;       // as the disc stores it, without the pattern's directory
        uint64_t Size = 0;  // the file's length, 0 for a directory
        uint32_t Flags = 0;
        uint64_t Time = 0;  // not kept by the console
    };

    virtual void Init() = 0;
    virtual void Exit() = 0;
    virtual void AddRootPath(const wchar_t* path) = 0;
    virtual void RemoveRootPath(const wchar_t* path) = 0;
    // An open archive, or null. The caller closes it and frees it (FtDelete).
    virtual FArchive* CreateFileArchive(const wchar_t* path, unsigned int mode, FTextDevice* device) = 0;
    // The file's length in bytes, 0 when it cannot be opened.
    virtual uint32_t GetFileSize(const wchar_t* path) = 0;
    // The boolean operations give 1 on success, 0 otherwise.
    virtual int Delete(const wchar_t* path) = 0;
    virtual int Copy(const wchar_t* destination, const wchar_t* source, int replace, PROGRESS progress,
                     void* context, int* cancel) = 0;
    virtual FTArray<FindData> FindFiles(const wchar_t* pattern) = 0;
    virtual int CreateDirectory(const wchar_t* path) = 0;
    virtual int RemoveDirectory(const wchar_t* path) = 0;
    // 1 when a cached memory copy of the file was dropped.
    virtual int RemoveMappedBuffer(const wchar_t* path) = 0;
    // The platform result code of the last save-memory access.
    virtual void SetLastResult(int result) = 0;
    virtual int GetLastResult() = 0;

    virtual ~FFileSystem();
};
