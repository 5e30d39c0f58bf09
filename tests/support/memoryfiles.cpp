/*
 * Serves files from memory to the engine's storages by registering itself as their file source.
 * Paths are normalised when added and when looked up, so the list is searched by plain string
 * comparison. An open reader shares ownership of the byte vector, and replacing a file only swaps
 * the pointer in the list. The destructor clears the registration whoever holds it, so keep one
 * object alive at a time.
 */
#include "support/memoryfiles.h"

#include <cstring>

#include "engine/system/memmanager.h"

namespace {
// Reads a file's bytes in place: a storage opens its file for every object
// it loads, and a copy per open made the loading of large storages slow.
class Reader : public FArchive {
public:
    explicit Reader(std::shared_ptr<const std::vector<uint8_t>> bytes) : m_Bytes(std::move(bytes)) {
        // Files are little-endian, as the file system's archives are.
        SetFlags(FLAG_LOADING | FLAG_SWAP);
    }
    int Close() override {
        SetFlags(0);
        return 1;
    }
    // Gives fewer bytes at the end: at position 8 of a 10-byte file, a request for 4 returns 2.
    // The first check also keeps the subtraction from wrapping when a seek went past the end.
    unsigned int Read(void* buffer, unsigned int count) override {
        const size_t size = m_Bytes->size();
        if (!buffer || m_Position >= size) return 0;
        if (count > size - m_Position) count = static_cast<unsigned int>(size - m_Position);
        std::memcpy(buffer, m_Bytes->data() + m_Position, count);
        m_Position += count;
        return count;
    }
    unsigned int Write(const void*, unsigned int) override { return 0; }
    void Flush() override {}
    int Tell() override { return static_cast<int>(m_Position); }
    // A negative position means the end of the file. Positions beyond the end are kept, and reads
    // there return 0.
    void Seek(int position) override { m_Position = position < 0 ? m_Bytes->size() : static_cast<size_t>(position); }
    int Size() override { return static_cast<int>(m_Bytes->size()); }

private:
    std::shared_ptr<const std::vector<uint8_t>> m_Bytes;
    size_t m_Position = 0;
};

// The mask must cover the whole name. A "*" tries each remaining tail, the empty one included:
// "a*c" on "abc" tries "bc", then matches at "c".
bool Matches(const wchar_t* mask, const wchar_t* name) {
    if (*mask == 0) return *name == 0;
    if (*mask == L'*') {
        for (const wchar_t* at = name;; at++) {
            if (Matches(mask + 1, at)) return true;
            if (*at == 0) return false;
        }
    }
    if (*name == 0) return false;
    return (*mask == L'?' || *mask == *name) && Matches(mask + 1, name + 1);
}
}  // namespace

MemoryFiles::MemoryFiles() { FStorage::StaticSetFileSource(this); }

MemoryFiles::~MemoryFiles() { FStorage::StaticSetFileSource(nullptr); }

// Turns "game:\Data\UI.bin" into "data/ui.bin". Only the letters A to Z are folded, and leading
// slashes are dropped.
std::wstring MemoryFiles::Normalise(const std::wstring& path) {
    std::wstring text = path.compare(0, 5, L"game:") == 0 ? path.substr(5) : path;
    for (wchar_t& c : text) {
        if (c == L'\\') c = L'/';
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    while (!text.empty() && text[0] == L'/') text.erase(0, 1);
    return text;
}

MemoryFiles::File* MemoryFiles::Find(const std::wstring& path) {
    std::wstring key = Normalise(path);
    for (File& file : m_Files) {
        if (file.Path == key) return &file;
    }
    return nullptr;
}

const MemoryFiles::File* MemoryFiles::Find(const std::wstring& path) const {
    return const_cast<MemoryFiles*>(this)->Find(path);
}

void MemoryFiles::Add(const std::wstring& path, std::vector<uint8_t> bytes) {
    Add(path, std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}

void MemoryFiles::Add(const std::wstring& path, std::shared_ptr<const std::vector<uint8_t>> shared) {
    // A null pointer becomes an empty file, so a reader can always use its vector.
    if (!shared) shared = std::make_shared<const std::vector<uint8_t>>();
    if (File* file = Find(path)) {
        // Only the bytes change; the file keeps its place in the list and its count of opens.
        file->Bytes = std::move(shared);
        return;
    }
    m_Files.push_back(File{Normalise(path), std::move(shared), 0});
}

void MemoryFiles::Remove(const std::wstring& path) {
    std::wstring key = Normalise(path);
    for (size_t i = 0; i < m_Files.size(); i++) {
        if (m_Files[i].Path == key) {
            m_Files.erase(m_Files.begin() + static_cast<long>(i));
            // Stopping at the first match is enough, since Add never lists a path twice.
            return;
        }
    }
}

int MemoryFiles::Opens(const std::wstring& path) const {
    const File* file = Find(path);
    return file ? file->Opens : 0;
}

FArchive* MemoryFiles::Open(const wchar_t* path, uint32_t mode) {
    // Noted even when the file is not found, whereas the counts below cover successful opens only.
    m_LastMode = mode;
    File* file = path ? Find(path) : nullptr;
    if (!file) return nullptr;
    file->Opens++;
    m_TotalOpens++;
    return new (L"MemoryFiles") Reader(file->Bytes);
}

void MemoryFiles::FindFiles(const wchar_t* pattern, FTArray<FString>& names) {
    if (!pattern) return;
    std::wstring text = Normalise(pattern);
    size_t slash = text.rfind(L'/');
    std::wstring folder = slash == std::wstring::npos ? L"" : text.substr(0, slash + 1);
    std::wstring mask = slash == std::wstring::npos ? text : text.substr(slash + 1);
    for (const File& file : m_Files) {
        if (file.Path.compare(0, folder.size(), folder) != 0) continue;
        std::wstring name = file.Path.substr(folder.size());
        // A slash left in the name means the file lies in a subfolder. The names given back are
        // lower case and without the folder.
        if (name.find(L'/') != std::wstring::npos || !Matches(mask.c_str(), name.c_str())) continue;
        names.PushBack(FString(name.c_str()));
    }
}
