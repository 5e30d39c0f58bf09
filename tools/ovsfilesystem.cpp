/*
 * Serves the engine's file requests from host files held whole in memory. CreateFileArchive
 * chooses by mode: for writing, an empty archive whose bytes reach the host file at Close; for
 * reading, an archive over the shared bytes ReadFile returns, so several archives can read one
 * copy. ReadFile keeps recently read files in a short list, most recent first, filled while
 * caching is on and emptied by EndReadCache. A failure to read or write is logged here, and the
 * caller sees null or 0.
 */
#include "tools/ovsfilesystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"
#include "tools/ovsfile.h"

namespace {
// A file being written: its bytes go to the host file at Close.
class FOvsOutputFile : public FOvsFile {
public:
    explicit FOvsOutputFile(std::string path) : m_Path(std::move(path)) {}

    // The base Close clears the flags, so a second Close finds the archive no longer storing and
    // returns 0 without writing the file again.
    int Close() override {
        if (!IsStoring()) return 0;
        std::string error;
        bool written = FOvsFile::WriteHostFile(m_Path, GetBytes().data(), GetBytes().size(), error);
        FOvsFile::Close();
        if (!written) {
            FString wide = FOvsFileSystem::ToWidePath(error);
            FtLogf(FTextDevice::FORMAT_ERROR, L"%s\n", static_cast<const wchar_t*>(wide));
        }
        return written ? 1 : 0;
    }

private:
    std::string m_Path;
};
}  // namespace

FOvsFileSystem::FOvsFileSystem() : m_LastResult(0), m_Caching(false), m_DiscReads(0) {}

// Archives still open keep their bytes, since each shares ownership of them with the list.
void FOvsFileSystem::EndReadCache() {
    m_Caching = false;
    m_Cache.clear();
}

std::shared_ptr<const std::vector<uint8_t>> FOvsFileSystem::ReadFile(const std::string& path, std::string& error) {
    // The file is opened before the list is searched, so the identity compared is that of the file
    // now at the path. A file replaced by a rename has another inode and misses.
    int fd = FOvsFile::OpenHostFile(path, error);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        error = path + ": cannot be examined";
        close(fd);
        return nullptr;
    }
    for (auto it = m_Cache.begin(); it != m_Cache.end(); ++it) {
        if (it->Path == path && it->Device == info.st_dev && it->Inode == info.st_ino && it->Size == info.st_size &&
            it->Modified.tv_sec == info.st_mtim.tv_sec && it->Modified.tv_nsec == info.st_mtim.tv_nsec) {
            close(fd);
            // Splicing moves the node without copying it and leaves the iterator valid for the
            // next line.
            m_Cache.splice(m_Cache.begin(), m_Cache, it);
            return it->Bytes;
        }
    }
    std::vector<uint8_t> bytes;
    bool read = FOvsFile::ReadAll(fd, path, bytes, static_cast<uint64_t>(info.st_size), error);
    close(fd);
    if (!read) return nullptr;
    m_DiscReads++;
    auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    if (m_Caching) {
        // An entry with this path is out of date here, as a matching one has already been
        // returned, so the new bytes take its place.
        for (auto it = m_Cache.begin(); it != m_Cache.end(); ++it) {
            if (it->Path == path) {
                m_Cache.erase(it);
                break;
            }
        }
        m_Cache.push_front({path, info.st_dev, info.st_ino, info.st_size, info.st_mtim, shared});
        if (m_Cache.size() > kCachedFiles) m_Cache.pop_back();
    }
    return shared;
}

FOvsFileSystem::~FOvsFileSystem() {}

std::string FOvsFileSystem::ToHostPath(const wchar_t* path) {
    std::string text;
    // Null gives an empty path. A character above 0xFF loses its high bits: 0x20AC becomes the
    // byte 0xAC.
    for (const wchar_t* c = path; c && *c; c++) text += static_cast<char>(*c & 0xFF);
    return text;
}

FString FOvsFileSystem::ToWidePath(const std::string& path) {
    std::wstring text;
    // Without the unsigned step a byte such as 0xC3 could be sign-extended to a negative value
    // instead of becoming 0x00C3.
    for (char c : path) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return FString(text.c_str());
}

FArchive* FOvsFileSystem::CreateFileArchive(const wchar_t* path, unsigned int mode, FTextDevice*) {
    if (!path) return nullptr;
    if (mode & MODE_WRITE) return new (L"FOvsFileSystem::CreateFileArchive") FOvsOutputFile(ToHostPath(path));
    std::string error;
    std::shared_ptr<const std::vector<uint8_t>> bytes = ReadFile(ToHostPath(path), error);
    if (!bytes) {
        FString wide = ToWidePath(error);
        FtLogf(FTextDevice::FORMAT_ERROR, L"%s\n", static_cast<const wchar_t*>(wide));
        return nullptr;
    }
    return new (L"FOvsFileSystem::CreateFileArchive") FOvsFile(std::move(bytes));
}

uint32_t FOvsFileSystem::GetFileSize(const wchar_t* path) {
    struct stat info;
    // An empty file also gives 0, so 0 does not tell a missing file from an empty one.
    if (!path || stat(ToHostPath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(info.st_size);
}

FTArray<FFileSystem::FindData> FOvsFileSystem::FindFiles(const wchar_t*) {
    FTArray<FindData> found(FMEM_HEAP_DEFAULT);
    found.SetGrow(8);
    return found;
}
