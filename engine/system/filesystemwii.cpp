#include "engine/system/filesystemwii.h"

#include <cstring>
#include <new>
#include <string>

#include "engine/system/memmanager.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

const uint8_t* FFileSystemWii::ms_pBuiltInImage = nullptr;
uint32_t FFileSystemWii::ms_BuiltInImageSize = 0;

namespace {

const wchar_t* const kBufferTag = L"FFileSystemWii::WiiFile::Grow: m_pBuffer";

// How often a disc read is polled while the open waits for it.
constexpr int64_t kDiscPollMicroseconds = 10;

// Disc reads and buffers come in whole units of 32 bytes.
uint64_t RoundUp32(uint64_t n) { return (n + 31) & ~uint64_t(31); }

// True when name matches the mask: "*" stands for any run of characters
// (none included), "?" for one; everything else compares exactly.
bool MatchesMask(const char* mask, const char* name) {
    const char* star = nullptr;  // the last "*" seen, to retry from
    const char* resume = nullptr;
    while (*name) {
        if (*mask == '*') {
            star = mask++;
            resume = name;
        } else if (*mask == '?' || *mask == *name) {
            ++mask;
            ++name;
        } else if (star) {
            mask = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*mask == '*') ++mask;
    return *mask == 0;
}

// Writes a, b and c one after the other into out; false when they do not fit.
bool Concat(char* out, unsigned long size, const char* a, const char* b, const char* c = "") {
    size_t la = strlen(a), lb = strlen(b), lc = strlen(c);
    if (la + lb + lc >= size) return false;
    memcpy(out, a, la);
    memcpy(out + la, b, lb);
    memcpy(out + la + lb, c, lc + 1);
    return true;
}

// The archive classes live in memory from the memory manager, aligned for their members.
template <typename T>
T* NewArchive(FFileSystemWii* fileSystem, uint32_t flags, const wchar_t* tag) {
    void* block = FtMalloc(sizeof(T), tag, FMEM_HEAP_DEFAULT, alignof(T));
    return block ? new (block) T(fileSystem, flags) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Archives

FFileSystemWii::WiiFile::WiiFile(FFileSystemWii* fileSystem, uint32_t flags)
    : m_pFileSystem(fileSystem), m_pBuffer(nullptr), m_BufferSize(0), m_Length(0), m_Position(0) {
    SetFlags(flags);
}

FFileSystemWii::WiiFileDVD::WiiFileDVD(FFileSystemWii* fileSystem, uint32_t flags) : WiiFile(fileSystem, flags) {}

FFileSystemWii::WiiFileDVD::~WiiFileDVD() {
    if (GetFlags() != 0) Close();
}

int FFileSystemWii::WiiFileDVD::Close() {
    // Cached copies and the program image are owned elsewhere.
    if (m_bShared) {
        m_pFileSystem->ReleaseBuffer(m_pBuffer);
    } else if (!(GetFlags() & MODE_CACHE)) {
        FtFree(m_pBuffer);
    }
    m_bShared = false;
    m_pBuffer = nullptr;
    m_BufferSize = 0;
    m_Length = 0;
    m_Position = 0;
    SetFlags(0);
    return 1;
}

unsigned int FFileSystemWii::WiiFileDVD::Read(void* buffer, unsigned int count) {
    // A position before the start or at the end gives nothing.
    if (!buffer || count == 0 || m_Position < 0 || uint32_t(m_Position) >= m_Length) return 0;
    uint32_t n = m_Length - uint32_t(m_Position);
    if (count < n) n = count;
    FtMemCopy(buffer, m_pBuffer + m_Position, n);
    m_Position += int32_t(n);
    return n;
}

unsigned int FFileSystemWii::WiiFileDVD::Write(const void*, unsigned int) { return static_cast<unsigned int>(-1); }

int FFileSystemWii::WiiFileDVD::Open(const char* path) {
    m_Position = 0;
    if (strstr(path, "intro.ovs")) {
        if (!ms_pBuiltInImage) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FFileSystemWii: no storage image is built into the program.\n");
            return 0;
        }
        // The image is only ever read; the cache bit keeps Close from freeing it.
        m_pBuffer = const_cast<uint8_t*>(ms_pBuiltInImage);
        m_BufferSize = ms_BuiltInImageSize;
        m_Length = ms_BuiltInImageSize;
        SetFlags(GetFlags() | MODE_CACHE);
        return 1;
    }

    wchar_t wide[MAX_PATH + 1];
    FtStrAnsiToGeneric(wide, path, MAX_PATH + 1);
    wide[MAX_PATH] = 0;
    FString key(wide);
    m_pFileSystem->Lock();
    auto cached = m_pFileSystem->m_Cache.Find(key);
    if (cached) {
        m_pBuffer = cached->Value.Buffer;
        m_BufferSize = cached->Value.Size;
        m_Length = cached->Value.Length;
        cached->Value.Users++;
        m_bShared = true;
        m_pFileSystem->Unlock();
        SetFlags(GetFlags() | MODE_CACHE);
        return 1;
    }
    m_pFileSystem->Unlock();
    return ReadDisc(path, key);
}

int FFileSystemWii::WiiFileDVD::ReadDisc(const char* path, const FString& wideKey) {
    // The disc's current directory is never relied on: paths start at its root.
    char discPath[MAX_PATH + 2];
    if (!Concat(discPath, sizeof discPath, path[0] == '/' ? "" : "/", path)) return 0;

    m_pFileSystem->Lock();
    int opened = DVDOpen(discPath, &m_FileInfo);
    m_pFileSystem->Unlock();
    if (!opened) return 0;

    uint32_t length = DVDGetLength(&m_FileInfo);
    uint64_t size = RoundUp32(length);
    // The whole read must be expressible as one disc transfer.
    if (size > uint64_t(INT32_MAX)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FFileSystemWii: \"%s\" is too long to be read into memory.\n",
               static_cast<const wchar_t*>(wideKey));
        m_pFileSystem->Lock();
        DVDClose(&m_FileInfo);
        m_pFileSystem->Unlock();
        return 0;
    }
    bool cache = (GetFlags() & MODE_CACHE) != 0;
    uint8_t* buffer = nullptr;
    bool ok = true;
    if (size > 0) {
        unsigned int heap = FMEM_FROM_TOP | (cache ? FMEM_HEAP_DEFAULT : FMEM_HEAP_MEM1);
        buffer = static_cast<uint8_t*>(FtRealloc(nullptr, (unsigned long)size, kBufferTag, heap, 32));
        if (!buffer) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FFileSystemWii: no memory for the %u bytes of \"%s\".\n",
                   unsigned(size), static_cast<const wchar_t*>(wideKey));
            ok = false;
        } else if (!DVDReadAsyncPrio(&m_FileInfo, buffer, int32_t(size), 0, nullptr, DVD_PRIO_MEDIUM)) {
            ok = false;
        }
    }

    int32_t state = DVD_STATE_END;
    if (ok && size > 0) {
        if (m_pFileSystem->GetDiscWait() == 0) {
            while ((state = DVDGetFileInfoStatus(&m_FileInfo)) != DVD_STATE_END && state != DVD_STATE_FATAL_ERROR)
                OSSleepTicks(OSMicrosecondsToTicks(kDiscPollMicroseconds));
            ok = state == DVD_STATE_END;
        } else {
            // One look right after the start: a read that is no longer under
            // way has not started properly. Closing waits for the rest.
            state = DVDGetFileInfoStatus(&m_FileInfo);
            ok = state != DVD_STATE_END && state != DVD_STATE_FATAL_ERROR;
        }
    }
    m_pFileSystem->Lock();
    DVDClose(&m_FileInfo);
    m_pFileSystem->Unlock();
    // A read that failed while the close waited for it fails the open too.
    if (ok && m_FileInfo.state == DVD_STATE_FATAL_ERROR) ok = false;
    if (!ok) {
        if (buffer) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FFileSystemWii: reading \"%s\" from the disc failed.\n",
                   static_cast<const wchar_t*>(wideKey));
        }
        FtFree(buffer);
        return 0;
    }

    m_pBuffer = buffer;
    m_BufferSize = uint32_t(size);
    m_Length = length;
    if (cache) {
        m_pFileSystem->Lock();
        auto cached = m_pFileSystem->m_Cache.Find(wideKey);
        if (cached) {
            // Another open cached the file meanwhile: share its copy, which
            // archives may already use, and drop this one.
            FtFree(buffer);
            m_pBuffer = cached->Value.Buffer;
            m_BufferSize = cached->Value.Size;
            m_Length = cached->Value.Length;
            cached->Value.Users++;
        } else {
            FileBuffer entry;
            entry.Buffer = buffer;
            entry.Size = uint32_t(size);
            entry.Length = length;
            entry.Users = 1;
            m_pFileSystem->m_Cache.Insert(wideKey, entry);
        }
        m_bShared = true;
        m_pFileSystem->Unlock();
    }
    return 1;
}

FFileSystemWii::WiiFileNAND::WiiFileNAND(FFileSystemWii* fileSystem, uint32_t flags) : WiiFile(fileSystem, flags) {}

FFileSystemWii::WiiFileNAND::~WiiFileNAND() {
    if (IsOpen()) Close();
}

int FFileSystemWii::WiiFileNAND::Close() {
    SetFlags(0);
    if (!IsOpen()) return 0;
    m_pFileSystem->Lock();
    int32_t result = NANDClose(&m_FileInfo);
    m_pFileSystem->Unlock();
    m_pFileSystem->SetLastResult(result);
    return result == NAND_RESULT_OK ? 1 : 0;
}

unsigned int FFileSystemWii::WiiFileNAND::Read(void* buffer, unsigned int count) {
    if (!IsOpen()) return static_cast<unsigned int>(NAND_RESULT_INVALID);
    int32_t result = NANDRead(&m_FileInfo, buffer, count);
    m_pFileSystem->SetLastResult(result);
    // A failure comes back as the library's negative code, never as 0 bytes.
    return static_cast<unsigned int>(result);
}

unsigned int FFileSystemWii::WiiFileNAND::Write(const void* buffer, unsigned int count) {
    FtLogf(FTextDevice::FORMAT_DEFAULT, L"FFileSystemWii::WiiFileNAND::Write:NANDWrite!!!\n");
    if (!IsOpen()) return static_cast<unsigned int>(NAND_RESULT_INVALID);
    int32_t result = NANDWrite(&m_FileInfo, buffer, count);
    m_pFileSystem->SetLastResult(result);
    return static_cast<unsigned int>(result);
}

int FFileSystemWii::WiiFileNAND::Tell() {
    if (!IsOpen()) return 0;
    uint32_t position = 0;
    m_pFileSystem->Lock();
    int32_t result = NANDTell(&m_FileInfo, &position);
    m_pFileSystem->Unlock();
    m_pFileSystem->SetLastResult(result);
    return result == NAND_RESULT_OK ? int(position) : 0;
}

void FFileSystemWii::WiiFileNAND::Seek(int position) {
    if (!IsOpen()) return;
    m_pFileSystem->Lock();
    int32_t result = NANDSeek(&m_FileInfo, position, NAND_SEEK_SET);
    m_pFileSystem->Unlock();
    m_pFileSystem->SetLastResult(result);
}

int FFileSystemWii::WiiFileNAND::Size() {
    if (!IsOpen()) return 0;
    uint32_t length = 0;
    m_pFileSystem->Lock();
    int32_t result = NANDGetLength(&m_FileInfo, &length);
    m_pFileSystem->Unlock();
    m_pFileSystem->SetLastResult(result);
    return result == NAND_RESULT_OK ? int(length) : 0;
}

int FFileSystemWii::WiiFileNAND::Open(const char* path) {
    char savePath[NAND_MAX_PATH + MAX_PATH + 2];
    if (m_pFileSystem->GetSavePath(path, savePath, sizeof savePath) != NAND_RESULT_OK) return 0;

    uint32_t flags = GetFlags();
    bool reading = (flags & MODE_READ) != 0;
    bool writing = (flags & MODE_WRITE) != 0;
    int32_t result;
    if (writing) {
        uint8_t permission = uint8_t((reading ? NAND_PERM_OWNER_READ : 0) | NAND_PERM_OWNER_WRITE);
        m_pFileSystem->Lock();
        result = NANDCreate(savePath, permission, 0);
        m_pFileSystem->Unlock();
        m_pFileSystem->SetLastResult(result);
        // An existing file is rewritten; the error states are left to the open.
        if (result != NAND_RESULT_OK && result != NAND_RESULT_CORRUPT && result != NAND_RESULT_ECC_CRIT &&
            result != NAND_RESULT_EXISTS && result != NAND_RESULT_AUTHENTICATION)
            return 0;
    }
    uint8_t access = uint8_t((reading ? NAND_ACCESS_READ : 0) | (writing ? NAND_ACCESS_WRITE : 0));
    m_pFileSystem->Lock();
    result = NANDOpen(savePath, &m_FileInfo, access);
    m_pFileSystem->Unlock();
    m_pFileSystem->SetLastResult(result);
    // Only an opened file makes an archive; an error state stays in last result for the game.
    return result == NAND_RESULT_OK && IsOpen() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The file system

FFileSystemWii::FFileSystemWii()
    : m_RootPaths(FMEM_HEAP_DEFAULT), m_Orphans(FMEM_HEAP_DEFAULT), m_LastResult(0), m_DiscWait(0), m_Mutex() {
    m_RootPaths.SetGrow(8);
    m_Orphans.SetGrow(8);
    OSInitMutex(&m_Mutex);
}

FFileSystemWii::~FFileSystemWii() {
    FreeCache();
    // Archives do not outlive their file system: what they held goes now.
    for (int i = 0; i < m_Orphans.GetCount(); i++) FtFree(m_Orphans[i].Buffer);
    m_Orphans.Empty(0);
    OSDestroyMutex(&m_Mutex);
}

void FFileSystemWii::SetBuiltInImage(const void* data, size_t size) {
    if (data && size > size_t(INT32_MAX)) {
        // Reported on the OS channel: the image is registered before the engine's log device exists.
        OSReport("FFileSystemWii: a built-in storage image of %llu bytes is refused.\n", (unsigned long long)size);
        data = nullptr;
    }
    ms_pBuiltInImage = static_cast<const uint8_t*>(data);
    ms_BuiltInImageSize = data ? uint32_t(size) : 0;
}

void FFileSystemWii::Init() {
    DVDInit();
    int32_t result = NANDInit();
    SetLastResult(result);
    if (result != NAND_RESULT_OK) {
        // Named by its host folder, so the reader knows which folder to mend.
        std::string folder = NANDHostRootDir();
        std::wstring wide;
        for (unsigned char c : folder) wide += wchar_t(c);
        FtLogf(FTextDevice::FORMAT_ERROR, L"FFileSystemWii: the save memory in the folder \"%s\" cannot be used (%d).\n",
               wide.c_str(), result);
    }
    FreeCache();
}

void FFileSystemWii::Exit() {
    m_RootPaths.Empty(0);
    FreeCache();
}

void FFileSystemWii::FreeCache() {
    Lock();
    for (auto it = m_Cache.Begin(); it; ++it) DropBuffer(it->Value);
    m_Cache.Empty();
    Unlock();
}

void FFileSystemWii::DropBuffer(const FileBuffer& buffer) {
    if (buffer.Users == 0) {
        FtFree(buffer.Buffer);
    } else {
        m_Orphans.PushBack(buffer);
    }
}

void FFileSystemWii::ReleaseBuffer(const uint8_t* buffer) {
    Lock();
    bool found = false;
    for (auto it = m_Cache.Begin(); it && !found; ++it) {
        if (it->Value.Buffer != buffer) continue;
        if (it->Value.Users > 0) it->Value.Users--;
        found = true;
    }
    for (int i = 0; i < m_Orphans.GetCount() && !found; i++) {
        if (m_Orphans[i].Buffer != buffer) continue;
        found = true;
        if (--m_Orphans[i].Users == 0) {
            FtFree(m_Orphans[i].Buffer);
            m_Orphans.Remove(i);
        }
    }
    Unlock();
}

void FFileSystemWii::AddRootPath(const wchar_t* path) {
    if (!path) return;
    m_RootPaths.PushBackUnique(FString(path));
}

void FFileSystemWii::RemoveRootPath(const wchar_t* path) {
    if (!path) return;
    auto it = m_RootPaths.Find(FString(path));
    if (it) m_RootPaths.Remove(it.GetIndex());
}

bool FFileSystemWii::NormalizePath(const wchar_t* path, DEVICE* device, char* out, bool lower) {
    if (!path) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FFileSystemWii: no path.\n");
        return false;
    }
    const wchar_t* rest = path;
    *device = DEVICE_DISC;
    if (wcsncmp(path, L"save:", 5) == 0) {
        *device = DEVICE_SAVE;
        rest = path + 5;
    } else if (wcsncmp(path, L"game:", 5) == 0) {
        rest = path + 5;
    }
    unsigned long n = 0;
    for (; rest[n]; ++n) {
        if (n >= MAX_PATH) {
            // A cut path would name another file.
            FtLogf(FTextDevice::FORMAT_ERROR, L"FFileSystemWii: the path \"%s\" is longer than %u characters.\n",
                   path, unsigned(MAX_PATH));
            return false;
        }
        wchar_t c = rest[n];
        if (uint32_t(c) > 0xFF) {
            // Only the low byte would be kept, which names another file.
            FtLogf(FTextDevice::FORMAT_ERROR, L"FFileSystemWii: the path \"%s\" has characters without 8-bit form.\n",
                   path);
            return false;
        }
        if (lower && c >= L'A' && c <= L'Z') c += L'a' - L'A';
        if (c == L'\\') c = L'/';
        out[n] = char(c);
    }
    out[n] = 0;
    return true;
}

int32_t FFileSystemWii::GetSavePath(const char* path, char* out, unsigned long size) {
    // "/tmp" is the save memory's own scratch folder, outside the title's home.
    if (strncmp(path, "/tmp", 4) == 0 && (path[4] == 0 || path[4] == '/')) {
        if (strlen(path) >= size) return NAND_RESULT_INVALID;
        memcpy(out, path, strlen(path) + 1);
        return NAND_RESULT_OK;
    }
    char home[NAND_MAX_PATH];
    Lock();
    int32_t result = NANDGetHomeDir(home, sizeof home);
    Unlock();
    SetLastResult(result);
    if (result != NAND_RESULT_OK) return result;
    if (!Concat(out, size, home, path[0] == '/' ? "" : "/", path)) return NAND_RESULT_INVALID;
    return NAND_RESULT_OK;
}

FArchive* FFileSystemWii::CreateFileArchive(const wchar_t* path, unsigned int mode, FTextDevice*) {
    char normal[MAX_PATH + 1];
    DEVICE device;
    if (!NormalizePath(path, &device, normal)) return nullptr;

    WiiFile* archive;
    if (device == DEVICE_SAVE) {
        uint32_t flags = uint32_t(FArchive::FLAG_SWAP) | MODE_READ | (mode & (MODE_WRITE | MODE_CACHE | MODE_MEMORY));
        archive = NewArchive<WiiFileNAND>(this, flags, L"FFileSystemWii::WiiFileNAND");
    } else {
        if (mode & MODE_WRITE) return nullptr;  // the disc cannot be written
        uint32_t flags = uint32_t(FArchive::FLAG_SWAP) | MODE_READ | MODE_MEMORY | (mode & MODE_CACHE);
        archive = NewArchive<WiiFileDVD>(this, flags, L"FFileSystemWii::WiiFileDVD");
    }
    if (!archive) return nullptr;
    if (!archive->Open(normal)) {
        FtDelete(archive);
        return nullptr;
    }
    return archive;
}

uint32_t FFileSystemWii::GetFileSize(const wchar_t* path) {
    FArchive* archive = CreateFileArchive(path, MODE_READ, nullptr);
    if (!archive) return 0;
    int size = archive->Size();
    archive->Close();
    FtDelete(archive);
    return size > 0 ? uint32_t(size) : 0;
}

int FFileSystemWii::Delete(const wchar_t* path) {
    char normal[MAX_PATH + 1];
    DEVICE device;
    if (!NormalizePath(path, &device, normal) || device != DEVICE_SAVE) return 0;
    char savePath[NAND_MAX_PATH + MAX_PATH + 2];
    if (GetSavePath(normal, savePath, sizeof savePath) != NAND_RESULT_OK) return 0;
    int32_t result = NANDDelete(savePath);
    SetLastResult(result);
    return result == NAND_RESULT_OK ? 1 : 0;
}

int FFileSystemWii::RemoveDirectory(const wchar_t* path) { return Delete(path); }

int FFileSystemWii::CreateDirectory(const wchar_t* path) {
    char normal[MAX_PATH + 1];
    DEVICE device;
    if (!NormalizePath(path, &device, normal) || device != DEVICE_SAVE) return 0;
    char savePath[NAND_MAX_PATH + MAX_PATH + 2];
    if (GetSavePath(normal, savePath, sizeof savePath) != NAND_RESULT_OK) return 0;
    int32_t result = NANDCreateDir(savePath, NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE, 0);
    SetLastResult(result);
    return result == NAND_RESULT_OK || result == NAND_RESULT_EXISTS ? 1 : 0;
}

int FFileSystemWii::Copy(const wchar_t* destination, const wchar_t* source, int, PROGRESS, void*, int*) {
    // The destination is never deleted first, whatever the caller asks: the
    // save memory replaces a rewritten file in one step when it is closed,
    // so the old file stays whole until the copy is complete.
    FArchive* in = CreateFileArchive(source, MODE_READ, nullptr);
    if (!in) return 0;
    int size = in->Size();
    if (size < 0) size = 0;
    void* buffer = FtMalloc((unsigned long)size + 32, L"FFileSystemWii::Copy", FMEM_HEAP_DEFAULT, 32);
    unsigned int got = buffer ? in->Read(buffer, unsigned(size)) : 0;
    in->Close();
    FtDelete(in);
    // A short read would make a cut copy.
    if (!buffer || got != unsigned(size)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FFileSystemWii: \"%s\" could not be read for copying.\n", source);
        FtFree(buffer);
        return 0;
    }
    FArchive* out = CreateFileArchive(destination, MODE_WRITE, nullptr);
    if (!out) {
        FtFree(buffer);
        return 0;
    }
    unsigned int put = out->Write(buffer, unsigned(size));
    int closed = out->Close();
    FtDelete(out);
    FtFree(buffer);
    return put == unsigned(size) && closed ? 1 : 0;
}

int FFileSystemWii::RemoveMappedBuffer(const wchar_t* path) {
    char normal[MAX_PATH + 1];
    DEVICE device;
    if (!NormalizePath(path, &device, normal)) return 0;
    wchar_t wide[MAX_PATH + 1];
    FtStrAnsiToGeneric(wide, normal, MAX_PATH + 1);
    FString key(wide);
    Lock();
    int found = 0;
    auto it = m_Cache.Find(key);
    if (it) {
        // An archive that still reads the copy keeps it until it closes.
        DropBuffer(it->Value);
        m_Cache.Remove(it);
        found = 1;
    }
    Unlock();
    return found;
}

FTArray<FFileSystem::FindData> FFileSystemWii::FindFiles(const wchar_t* pattern) {
    FTArray<FindData> result(FMEM_HEAP_DEFAULT);
    result.SetGrow(8);
    if (!pattern) return result;

    // The pattern is split like any other path ("Banner/*.ovs", "game:UI\*.ovs"):
    // the prefix goes and "\" becomes "/", as for opening a file (the disc
    // ignores letter case; the mask keeps it). The directory is what comes
    // before the last "/", the mask what follows it. Only the disc is listed.
    char text[MAX_PATH + 1];
    DEVICE device;
    if (!NormalizePath(pattern, &device, text, false)) return result;
    if (device != DEVICE_DISC) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FFileSystemWii: the save memory is not listed (\"%s\").\n", pattern);
        return result;
    }
    char* slash = strrchr(text, '/');
    // The directory as a disc path from the root without a closing "/" ("" for the root).
    char dir[MAX_PATH + 2] = "";
    const char* mask = text;
    if (slash) {
        *slash = 0;
        mask = slash + 1;
        if (!Concat(dir, sizeof dir, text[0] == '/' ? "" : "/", text)) return result;
        if (strcmp(dir, "/") == 0) dir[0] = 0;
    }
    ListDirectory(dir, "", mask, 0, result);
    return result;
}

void FFileSystemWii::ListDirectory(const char* dir, const char* prefix, const char* mask, int depth,
                                   FTArray<FindData>& result) {
    DVDDir listing;
    if (!DVDOpenDir(dir[0] ? dir : "/", &listing)) return;
    FTArray<FString> subdirs(FMEM_HEAP_DEFAULT);
    subdirs.SetGrow(8);
    char path[MAX_PATH + 2];
    char name[MAX_PATH + 2];
    wchar_t wide[MAX_PATH + 2];
    DVDDirEntry entry;
    while (DVDReadDir(&listing, &entry)) {
        // Entries below the pattern's directory are named from there ("sub/name"),
        // so the caller's directory plus the name is the entry's path.
        if (!Concat(name, sizeof name, prefix, entry.name) || !Concat(path, sizeof path, dir, "/", entry.name))
            continue;
        FtStrAnsiToGeneric(wide, name, MAX_PATH + 2);
        bool matches = MatchesMask(mask, entry.name);
        if (entry.isDir) {
            subdirs.PushBack(FString(wide));
            if (matches) {
                int i = result.Add(1);
                result[i].Name = wide;
                result[i].Flags = FIND_DIRECTORY;
            }
            continue;
        }
        if (!matches) continue;
        DVDFileInfo file;
        Lock();
        int opened = DVDOpen(path, &file);
        uint32_t length = opened ? DVDGetLength(&file) : 0;
        if (opened) DVDClose(&file);
        Unlock();
        if (!opened) {
            // One file that cannot be opened does not end the listing.
            FtLogf(FTextDevice::FORMAT_WARNING, L"FFileSystemWii: \"%s\" cannot be opened; not listed.\n", wide);
            continue;
        }
        int i = result.Add(1);
        result[i].Name = wide;
        result[i].Size = length;
        result[i].Flags = FIND_FILE;
    }
    DVDCloseDir(&listing);

    // Then the subdirectories, each with the same mask.
    for (int s = 0; s < subdirs.GetCount(); ++s) {
        if (depth + 1 > MAX_FIND_DEPTH) {
            FtLogf(FTextDevice::FORMAT_WARNING, L"FFileSystemWii: \"%s\" lies too deep to be listed.\n",
                   static_cast<const wchar_t*>(subdirs[s]));
            continue;
        }
        char subPrefix[MAX_PATH + 2];
        FtStrGenericToAnsi(name, subdirs[s], MAX_PATH + 2);
        name[MAX_PATH + 1] = 0;
        const char* sub = name + strlen(prefix);  // the folder's own name
        if (!Concat(path, sizeof path, dir, "/", sub) || !Concat(subPrefix, sizeof subPrefix, name, "/")) continue;
        ListDirectory(path, subPrefix, mask, depth + 1, result);
    }
}
