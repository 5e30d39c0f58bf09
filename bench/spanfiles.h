// Storage files served from memory without copies, for the benchmarks that
// load storages: the reader's own cost is then not hidden behind file I/O.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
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

inline double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
