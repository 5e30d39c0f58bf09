// Host stand-in for the console's save-memory library. The save memory is a
// host folder, the save root (default "$XDG_DATA_HOME/zbwii/save", else
// "~/.local/share/zbwii/save", or set with NANDSetRootDir); save-memory paths
// such as "/tmp/banner.bin" or the title's home directory name entries below
// it and can never reach outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Result codes. Reads, writes and seeks give a count or position instead of
// NAND_RESULT_OK when they succeed.
enum : int32_t {
    NAND_RESULT_OK = 0,
    NAND_RESULT_ACCESS = -1,        // refused: the path leaves the save root, or wrong access
    NAND_RESULT_CORRUPT = -4,       // the save memory is damaged
    NAND_RESULT_ECC_CRIT = -5,      // the data read is damaged
    NAND_RESULT_EXISTS = -6,        // the entry exists already
    NAND_RESULT_INVALID = -8,       // a bad argument, or the entry is of the other kind
    NAND_RESULT_MAXBLOCKS = -9,     // no room left
    NAND_RESULT_NOEXISTS = -12,     // the entry or its folder is missing
    NAND_RESULT_NOTEMPTY = -13,     // a folder to delete still has entries
    NAND_RESULT_AUTHENTICATION = -15,
    NAND_RESULT_UNKNOWN = -64,      // any other failure of the host's storage
};

// Access of NANDOpen.
enum : uint8_t {
    NAND_ACCESS_READ = 1,
    NAND_ACCESS_WRITE = 2,
    NAND_ACCESS_RW = 3,
};

// Permission bits of NANDCreate and NANDCreateDir.
enum : uint8_t {
    NAND_PERM_OTHER_READ = 0x01,
    NAND_PERM_OTHER_WRITE = 0x02,
    NAND_PERM_GROUP_READ = 0x04,
    NAND_PERM_GROUP_WRITE = 0x08,
    NAND_PERM_OWNER_READ = 0x10,
    NAND_PERM_OWNER_WRITE = 0x20,
};

// Origins of NANDSeek.
enum : int32_t {
    NAND_SEEK_SET = 0,
    NAND_SEEK_CUR = 1,
    NAND_SEEK_END = 2,
};

// Answer bits of NANDCheck: too few free blocks or inodes for the title
// (never set on the host, which has no quota), or in the whole save memory.
enum : uint32_t {
    NAND_CHECK_HOME_NO_SPACE = 0x1,
    NAND_CHECK_HOME_NO_INODES = 0x2,
    NAND_CHECK_SYS_NO_SPACE = 0x4,
    NAND_CHECK_SYS_NO_INODES = 0x8,
};

// Size of one block of the save memory's file system, the unit of NANDCheck.
constexpr uint32_t NAND_FS_BLOCK_SIZE = 16384;
// Room NANDGetHomeDir needs.
constexpr size_t NAND_MAX_PATH = 64;

// The head of a save banner as NANDInitBanner fills it (big-endian): the
// signature, the flags, the icon speeds, then two comment lines of
// NAND_BANNER_COMMENT_MAX 16-bit units each.
constexpr size_t NAND_BANNER_HEAD_SIZE = 160;
constexpr size_t NAND_BANNER_COMMENT_MAX = 32;
constexpr uint32_t NAND_BANNER_SIGNATURE = 0x5749424E;  // "WIBN"

// An open save file. The caller owns the record; it lives from NANDOpen to NANDClose.
struct NANDFileInfo {
    int fd = -1;
    uint8_t access = 0;
    // Host: where the file is, and for a file opened for writing the
    // temporary file that replaces it at close.
    void* impl = nullptr;
};

// Starts the library: makes the save root, the title's home directory and
// "/tmp" where they are missing, and deletes the temporary files of
// rewrites cut short in those two folders (see NANDOpen). NAND_RESULT_OK or
// a failure code.
int32_t NANDInit();
// Copies the title's home directory (an absolute save-memory path) into path,
// which holds size bytes (NAND_MAX_PATH suffices).
int32_t NANDGetHomeDir(char* path, size_t size);

// Paths starting with "/" are taken from the save memory's root, others from
// the home directory; "." and ".." are resolved, but never above the root,
// and a link may not lead outside the root.

// Makes an empty file; NAND_RESULT_EXISTS when the name is taken.
int32_t NANDCreate(const char* path, uint8_t permission, uint8_t attributes);
// Makes a folder; NAND_RESULT_EXISTS when the name is taken.
int32_t NANDCreateDir(const char* path, uint8_t permission, uint8_t attributes);
// Deletes a file or an empty folder.
int32_t NANDDelete(const char* path);

// Opens an existing file. With write access the file starts empty: what is
// written goes to a temporary file that takes the file's place at NANDClose,
// so a failed write leaves the previous content whole. The temporary of the
// file NAME is ".NAME.zbwii-new" beside it, always the same name; a rewrite
// that finds the name taken is refused (NAND_RESULT_ACCESS) and leaves it.
int32_t NANDOpen(const char* path, NANDFileInfo* fileInfo, uint8_t access);
// Closes the file; after writing it puts the new content in place, unless a
// write failed (then the previous content stays and the failure is returned).
int32_t NANDClose(NANDFileInfo* fileInfo);
// The bytes read or written, or a failure code.
int32_t NANDRead(NANDFileInfo* fileInfo, void* buffer, uint32_t length);
int32_t NANDWrite(NANDFileInfo* fileInfo, const void* buffer, uint32_t length);
// The new position, or a failure code; a position past the end is refused.
int32_t NANDSeek(NANDFileInfo* fileInfo, int32_t offset, int32_t origin);
int32_t NANDTell(NANDFileInfo* fileInfo, uint32_t* position);
int32_t NANDGetLength(NANDFileInfo* fileInfo, uint32_t* length);

// Whether fsBlocks more blocks and inodes more entries fit: answer holds the
// NAND_CHECK_ bits of what is short (0 when everything fits).
int32_t NANDCheck(uint32_t fsBlocks, uint32_t inodes, uint32_t* answer);

// Fills the NAND_BANNER_HEAD_SIZE bytes at the start of banner: the head is
// cleared, the signature and flags set, and title and comment stored as the
// two comment lines (cut to fit, each ending in a zero unit). Null texts are empty.
void NANDInitBanner(void* banner, uint32_t flags, const wchar_t* title, const wchar_t* comment);

// Host setting (--save): the folder that holds the save memory. A relative
// folder is taken from the working directory at each call. Null restores the default.
void NANDSetRootDir(const char* dir);
// The default save folder from the environment: "$XDG_DATA_HOME/zbwii/save"
// (an absolute XDG_DATA_HOME only), else "$HOME/.local/share/zbwii/save";
// empty when neither is set.
std::string NANDHostDefaultRootDir();
// The folder in use: the one set, else the default (empty when there is none).
std::string NANDHostRootDir();
// The host file a save-memory path names, for messages: the folder in use
// joined with the path (a relative one from the title's home directory).
std::string NANDHostPath(const char* path);
// The host files whose rewrite failed since the last call (each named once),
// and forgets them: a file the program could not create or write. A call
// made to fail with NANDSetFault notes nothing (a failed write is noted at
// its close).
std::vector<std::string> NANDHostTakeFailedWrites();
// Test hooks: make the named library function (for example "NANDWrite", or
// "*" for every one) fail with result without touching any file, until
// cleared with a null name; and replace the free blocks and inodes that
// NANDCheck measures (a negative figure measures again).
void NANDSetFault(const char* function, int32_t result);
void NANDSetFreeSpace(int64_t freeBlocks, int64_t freeInodes);
