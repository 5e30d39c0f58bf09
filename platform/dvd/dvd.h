// Host stand-in for the console's disc library. The disc is a read-only host
// folder, the disc root (default "content/disc", or set with DVDSetRootDir);
// disc paths name files below it and can never reach outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// States of a read and of the drive (DVDGetFileInfoStatus, DVDGetDriveStatus).
enum : int32_t {
    DVD_STATE_FATAL_ERROR = -1,
    DVD_STATE_END = 0,  // idle, or the read has ended
    DVD_STATE_BUSY = 1,
    DVD_STATE_NO_DISK = 4,
    DVD_STATE_WRONG_DISK = 6,
    DVD_STATE_RETRY = 11,
};

// Result of a read that failed (reads otherwise give the bytes transferred).
constexpr int32_t DVD_RESULT_FATAL_ERROR = -1;

// Read priorities, most urgent first.
enum : int32_t {
    DVD_PRIO_HIGHEST = 0,
    DVD_PRIO_HIGH = 1,
    DVD_PRIO_MEDIUM = 2,
    DVD_PRIO_LOW = 3,
};

// The disc's unit of transfer: a read may run past a file's end up to the
// next multiple of it, and the bytes beyond the end read as zero.
constexpr uint32_t DVD_READ_UNIT = 32;

struct DVDFileInfo;
// Called when an asynchronous read has been carried out, with its result.
typedef void (*DVDCallback)(int32_t result, DVDFileInfo* fileInfo);

// An open disc file. The caller owns the record; it lives from DVDOpen to DVDClose.
struct DVDFileInfo {
    uint32_t length = 0;            // the file's length in bytes
    int32_t state = DVD_STATE_END;  // state of the file's last read
    // Host: the open file and the read that was started and not carried out yet.
    int fd = -1;
    void* readAddress = nullptr;
    int32_t readLength = 0;
    int32_t readOffset = 0;
    DVDCallback readCallback = nullptr;
    int32_t readPolls = 0;
};

// A directory listing, taken whole when the directory is opened.
struct DVDDir {
    void* impl = nullptr;
};

// One entry of a listing; the name (as the disc stores it, without the
// directory) stays valid until DVDCloseDir.
struct DVDDirEntry {
    int isDir = 0;
    const char* name = nullptr;
};

// Starts the library: the current directory becomes the disc's root.
void DVDInit();

// Opens a disc file: 1 on success, 0 when it is missing, not a file, or the
// path tries to leave the disc. Paths starting with "/" are taken from the
// disc's root, others from the current directory; letter case is ignored as
// on the console's disc, "." and ".." are resolved, "\" is no separator.
int DVDOpen(const char* path, DVDFileInfo* fileInfo);
// Closes the file; a started read is carried out first. 1 on success.
int DVDClose(DVDFileInfo* fileInfo);
inline uint32_t DVDGetLength(const DVDFileInfo* fileInfo) { return fileInfo->length; }

// Reads length bytes from offset into address and waits for them: the bytes
// read, or DVD_RESULT_FATAL_ERROR. The range must lie within the file's
// length rounded up to DVD_READ_UNIT.
int32_t DVDReadPrio(DVDFileInfo* fileInfo, void* address, int32_t length, int32_t offset, int32_t priority);
// Starts the same read and returns at once: 1 when started, 0 when refused.
// The read stays busy for the first status query; it is carried out at the
// next one, at DVDClose, or when a synchronous read needs the drive. The
// callback (may be null) then receives the result.
int DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* address, int32_t length, int32_t offset,
                     DVDCallback callback, int32_t priority);
// State of the file's read: DVD_STATE_BUSY while started, then DVD_STATE_END
// or DVD_STATE_FATAL_ERROR.
int32_t DVDGetFileInfoStatus(DVDFileInfo* fileInfo);

// Directories: 1 on success, 0 otherwise. Entries come in the disc's order
// (by name); "." and ".." are not listed.
int DVDOpenDir(const char* path, DVDDir* dir);
// Fills the next entry: 1, or 0 at the end of the listing.
int DVDReadDir(DVDDir* dir, DVDDirEntry* entry);
int DVDCloseDir(DVDDir* dir);
// Makes a directory the current one; ".." goes up, but never above the root.
int DVDChangeDir(const char* path);

// The drive's state: DVD_STATE_END unless a test or host setting says otherwise.
int32_t DVDGetDriveStatus();

// Host setting (--disc): the folder that holds the disc. A relative folder is
// taken from the working directory at each call. Null restores the default.
void DVDSetRootDir(const char* dir);
// Host setting (--level): serves one host file as one more read-only disc
// file at discPath (from the disc's root, letter case ignored), in place of
// whatever the disc folder holds there. The file is opened now and stays
// open, so every read sees the file that was checked, wherever its name
// goes later. 1 on success; 0 with the system's reason in *error (when
// given) for a file that cannot be opened, is no regular file or is longer
// than a disc file can be, or for a disc path that is empty or leaves the
// disc. A null hostPath (or discPath) removes the mapping.
int DVDHostMapFile(const char* discPath, const char* hostPath, std::string* error = nullptr);
// Test hooks: the drive state to report; reads that fail (a non-zero switch
// makes every read end in DVD_STATE_FATAL_ERROR); counts of the files opened
// and of the reads carried out since the start of the program.
void DVDSetDriveStatus(int32_t status);
void DVDSetReadFailure(int fail);
uint32_t DVDGetOpenCount();
uint32_t DVDGetReadCount();
