#include "tools/ovsfilesystem.h"

#include <sys/stat.h>

#include <utility>

#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"
#include "tools/ovsfile.h"

namespace {
// A file being written: its bytes go to the host file at Close.
class FOvsOutputFile : public FOvsFile {
public:
    explicit FOvsOutputFile(std::string path) : m_Path(std::move(path)) {}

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

FOvsFileSystem::FOvsFileSystem() : m_LastResult(0) {}

FOvsFileSystem::~FOvsFileSystem() {}

std::string FOvsFileSystem::ToHostPath(const wchar_t* path) {
    std::string text;
    for (const wchar_t* c = path; c && *c; c++) text += static_cast<char>(*c & 0xFF);
    return text;
}

FString FOvsFileSystem::ToWidePath(const std::string& path) {
    std::wstring text;
    for (char c : path) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return FString(text.c_str());
}

FArchive* FOvsFileSystem::CreateFileArchive(const wchar_t* path, unsigned int mode, FTextDevice*) {
    if (!path) return nullptr;
    if (mode & MODE_WRITE) return new (L"FOvsFileSystem::CreateFileArchive") FOvsOutputFile(ToHostPath(path));
    std::vector<uint8_t> bytes;
    std::string error;
    if (!FOvsFile::ReadHostFile(ToHostPath(path), bytes, error)) {
        FString wide = ToWidePath(error);
        FtLogf(FTextDevice::FORMAT_ERROR, L"%s\n", static_cast<const wchar_t*>(wide));
        return nullptr;
    }
    return new (L"FOvsFileSystem::CreateFileArchive") FOvsFile(std::move(bytes));
}

uint32_t FOvsFileSystem::GetFileSize(const wchar_t* path) {
    struct stat info;
    if (!path || stat(ToHostPath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(info.st_size);
}

FTArray<FFileSystem::FindData> FOvsFileSystem::FindFiles(const wchar_t*) {
    FTArray<FindData> found(FMEM_HEAP_DEFAULT);
    found.SetGrow(8);
    return found;
}
