// What the fuzz targets that read engine objects share: the engine started
// with every class family and a log that drops everything, the count of
// live objects (to see an input that left some alive), a report sink that
// drops the console's report lines, and an archive reading the input in
// either byte order with a fixed table of referenced objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/app/registration.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/object.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"

namespace fuzzengine {

// Bytes read in place in one byte order (written bytes are appended to a
// buffer, for the builders); object references are 32-bit indices into the
// table, 0 for null.
class Bytes : public FArchive {
public:
    Bytes(const uint8_t* data, size_t size, bool little, std::vector<FObject*> table)
        : m_pData(data), m_Size(size), m_Position(0), m_Table(std::move(table)) {
        SetFlags(FLAG_LOADING | (little ? uint32_t(FLAG_SWAP) : 0u));
    }
    explicit Bytes(std::vector<FObject*> table) : m_pData(nullptr), m_Size(0), m_Position(0), m_Table(std::move(table)) {
        SetFlags(FLAG_SAVING);
    }
    // The written bytes become the input, read big-endian.
    void Rewind() {
        m_pData = m_Written.data();
        m_Size = m_Written.size();
        m_Position = 0;
        SetFlags(FLAG_LOADING);
    }
    int Close() override { return 1; }
    unsigned int Read(void* buffer, unsigned int count) override {
        if (m_Position >= m_Size) return 0;
        size_t n = m_Size - m_Position;
        if (n > count) n = count;
        memcpy(buffer, m_pData + m_Position, n);
        m_Position += n;
        return static_cast<unsigned int>(n);
    }
    unsigned int Write(const void* buffer, unsigned int count) override {
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
        m_Written.insert(m_Written.end(), bytes, bytes + count);
        return count;
    }
    void Flush() override {}
    int Tell() override { return static_cast<int>(m_Position); }
    void Seek(int position) override { m_Position = position < 0 ? 0 : static_cast<size_t>(position); }
    int Size() override { return static_cast<int>(m_Size); }
    FObject* ReadObject() override {
        uint32_t index = 0;
        *this >> index;
        if (IsFailed() || index == 0) return nullptr;
        if (index > m_Table.size()) {
            Fail(L"unknown object index");
            return nullptr;
        }
        m_Table[index - 1]->AddRef();
        return m_Table[index - 1];
    }
    void WriteObject(const FObject* object) override {
        uint32_t index = 0;
        for (size_t i = 0; i < m_Table.size(); i++) {
            if (m_Table[i] == object) index = static_cast<uint32_t>(i + 1);
        }
        *this << index;
    }
    void Name(const char* text) {
        *this << static_cast<int32_t>(strlen(text));
        Write(text, static_cast<unsigned int>(strlen(text)));
    }

private:
    const uint8_t* m_pData;
    size_t m_Size;
    size_t m_Position;
    std::vector<FObject*> m_Table;
    std::vector<uint8_t> m_Written;
};

inline FTextDeviceNull g_Log;

// Starts the engine with every class family, logging nowhere.
inline void StartEngine() {
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    FtInit(nullptr, nullptr, &g_Log, nullptr, nullptr, families, familyCount);
}

inline int32_t CountLiveObjects() {
    int32_t live = 0;
    for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
        if (FObject::StaticGetObject(i)) live++;
    }
    return live;
}

// For OSSetReportSink: the report lines would fill the fuzzer's output.
inline void DropReport(const char*, void*) {}

}  // namespace fuzzengine
