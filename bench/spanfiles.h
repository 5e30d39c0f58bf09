// Storage files served from memory without copies, for the benchmarks that
// load storages: the reader's own cost is then not hidden behind file I/O.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/storage.h"

// One file: a read-only little-endian archive over bytes it does not own.
class SpanFile : public FArchive {
public:
    SpanFile(const uint8_t* data, uint32_t size) : m_pData(data), m_Size(size), m_Position(0) {
        SetFlags(FLAG_LOADING | FLAG_SWAP);
    }
    int Close() override { return 1; }
    unsigned int Read(void* buffer, unsigned int count) override {
        if (m_Position < 0 || static_cast<uint32_t>(m_Position) >= m_Size) return 0;
        uint32_t n = std::min<uint32_t>(count, m_Size - static_cast<uint32_t>(m_Position));
        memcpy(buffer, m_pData + m_Position, n);
        m_Position += static_cast<int>(n);
        return n;
    }
    unsigned int Write(const void*, unsigned int) override { return 0; }
    void Flush() override {}
    int Tell() override { return m_Position; }
    void Seek(int position) override { m_Position = position; }
    int Size() override { return static_cast<int>(m_Size); }

private:
    const uint8_t* m_pData;
    uint32_t m_Size;
    int m_Position;
};

// Serves the same bytes under every path.
class SpanSource : public FStorage::FileSource {
public:
    explicit SpanSource(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    FArchive* Open(const wchar_t*, uint32_t) override {
        return new (L"SpanSource") SpanFile(m_Bytes.data(), static_cast<uint32_t>(m_Bytes.size()));
    }
    void FindFiles(const wchar_t*, FTArray<FString>&) override {}

private:
    const std::vector<uint8_t>& m_Bytes;
};

// Files read once from a folder and served from memory by their path in it.
class DiscFiles : public FStorage::FileSource {
public:
    explicit DiscFiles(const char* folder) : m_Folder(folder) {}
    bool Add(const char* path) {
        std::ifstream file(m_Folder + "/" + path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.empty()) return false;
        const std::string narrow(path);
        m_Files[std::wstring(narrow.begin(), narrow.end())] = std::move(bytes);
        return true;
    }
    // Reads the storages, serves them as the storages' file source and loads
    // each (the classes they hold must be registered); false, with a line
    // naming the program and the storage, when one is missing or unreadable.
    bool Load(std::initializer_list<const char*> paths, const char* program) {
        bool ok = true;
        for (const char* path : paths) {
            if (!Add(path)) {
                std::fprintf(stderr, "%s: no storage %s in %s\n", program, path, m_Folder.c_str());
                ok = false;
            }
        }
        FStorage::StaticSetFileSource(this);
        for (const char* path : paths) {
            const std::string narrow(path);
            const std::wstring wide(narrow.begin(), narrow.end());
            if (ok && !FStorage::StaticLoadStorage(wide.c_str(), 1, 0)) {
                std::fprintf(stderr, "%s: %s could not be read\n", program, path);
                ok = false;
            }
        }
        return ok;
    }
    FArchive* Open(const wchar_t* path, uint32_t) override {
        auto found = m_Files.find(path);
        if (found == m_Files.end()) return nullptr;
        return new (L"DiscFiles") SpanFile(found->second.data(), static_cast<uint32_t>(found->second.size()));
    }
    void FindFiles(const wchar_t*, FTArray<FString>&) override {}

private:
    std::string m_Folder;
    std::map<std::wstring, std::vector<uint8_t>> m_Files;
};

// Loads the HOME menu's storages (English, as the benchmarks' engine), which
// the game's start needs; false, with a line naming the program, when one is
// missing.
inline bool LoadHomeMenuStorages(DiscFiles& files, const char* program) {
    return files.Load({"Tools/hbmeng.ovs", "Tools/homebuttonmenu.ovs"}, program);
}

inline double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
