// A big-endian stream over bytes written into it, for the benchmarks that
// build their objects through the classes' own readers: write the stored
// form, Rewind, then Serialize. Reference index 1 reads as the one object it
// is given (with a counted reference), every other index as null.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/object.h"

class BenchStream : public FArchive {
public:
    explicit BenchStream(FObject* reference = nullptr) : m_pReference(reference) { SetFlags(FLAG_SAVING); }

    void SetReference(FObject* reference) { m_pReference = reference; }
    // From writing to reading, at the first byte.
    void Rewind() {
        m_Position = 0;
        SetFlags(FLAG_LOADING);
    }
    // A name as stored: its length, then its characters.
    void Name(const std::string& text) {
        *this << int32_t(text.size());
        Write(text.data(), unsigned(text.size()));
    }

    int Close() override { return 1; }
    unsigned int Read(void* buffer, unsigned int count) override {
        if (m_Position + count > m_Bytes.size()) return 0;
        std::copy(m_Bytes.begin() + long(m_Position), m_Bytes.begin() + long(m_Position + count),
                  static_cast<uint8_t*>(buffer));
        m_Position += count;
        return count;
    }
    unsigned int Write(const void* buffer, unsigned int count) override {
        const uint8_t* b = static_cast<const uint8_t*>(buffer);
        m_Bytes.insert(m_Bytes.end(), b, b + count);
        return count;
    }
    void Flush() override {}
    int Tell() override { return int(m_Position); }
    void Seek(int position) override { m_Position = size_t(position); }
    int Size() override { return int(m_Bytes.size()); }
    FObject* ReadObject() override {
        uint32_t index = 0;
        *this >> index;
        if (index != 1 || !m_pReference) return nullptr;
        m_pReference->AddRef();
        return m_pReference;
    }

private:
    FObject* m_pReference;
    std::vector<uint8_t> m_Bytes;
    size_t m_Position = 0;
};
