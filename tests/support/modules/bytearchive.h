// A byte stream in either byte order for serialisation tests: values through
// the archive's byte-order transfers, object references as 32-bit indices
// into a table the test can fill (0 for null, 1 for the first entry).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/object.h"

// Keeps one growing byte vector and one cursor, which Read, Write and Seek share. Opening in
// either direction sets the flags and rewinds but leaves the bytes and the object table alone,
// which is what lets a load follow a save on the same archive. Each table entry holds a counted
// reference until the archive is destroyed.
class ByteArchive : public FArchive {
public:
    // little: least significant byte first; else big-endian.
    explicit ByteArchive(bool little) : m_Little(little) {}
    ~ByteArchive() override {
        for (FObject* object : objects) object->Release();
    }
    void OpenForSaving() { Reopen(FLAG_SAVING); }
    void OpenForLoading() { Reopen(FLAG_LOADING); }
    int Close() override {
        SetFlags(0);
        return 1;
    }
    unsigned int Read(void* buffer, unsigned int count) override {
        // A cursor at or past the end reads nothing, which also keeps the subtraction below from
        // wrapping.
        if (position >= bytes.size()) return 0;
        // A short read: with 8 bytes, the cursor at 6 and a count of 4, it copies and returns 2.
        if (count > bytes.size() - position) count = unsigned(bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, count);
        position += count;
        return count;
    }
    unsigned int Write(const void* buffer, unsigned int count) override {
        // Bytes inside the buffer are overwritten in place. After a seek beyond the end, the gap
        // up to the cursor is filled with zeros.
        if (position + count > bytes.size()) bytes.resize(position + count);
        std::memcpy(bytes.data() + position, buffer, count);
        position += count;
        return count;
    }
    void Flush() override {}
    int Tell() override { return int(position); }
    void Seek(int to) override { position = size_t(to); }
    int Size() override { return int(bytes.size()); }
    FObject* ReadObject() override {
        uint32_t index = 0;
        *this >> index;
        if (IsFailed() || index == 0) return nullptr;
        if (index > objects.size()) {
            Fail(L"unknown object index");
            return nullptr;
        }
        // The caller gets a reference of its own, apart from the table's.
        objects[index - 1]->AddRef();
        return objects[index - 1];
    }
    void WriteObject(const FObject* object) override {
        uint32_t index = 0;
        if (object) {
            for (size_t i = 0; i < objects.size() && !index; i++) {
                if (objects[i] == object) index = uint32_t(i + 1);
            }
            if (!index) {
                // A new object joins the table under the next index, and the counted reference
                // keeps it alive for a later load.
                const_cast<FObject*>(object)->AddRef();
                objects.push_back(const_cast<FObject*>(object));
                index = uint32_t(objects.size());
            }
        }
        *this << index;
    }
    // Adds an object to the table (counted); returns its index.
    uint32_t Add(FObject* object) {
        object->AddRef();
        objects.push_back(object);
        return uint32_t(objects.size());
    }

    std::vector<uint8_t> bytes;
    size_t position = 0;
    std::vector<FObject*> objects;

private:
    void Reopen(uint32_t direction) {
        SetFlags(direction | (m_Little ? uint32_t(FLAG_SWAP) : 0u));
        ClearFailed();
        position = 0;
    }
    bool m_Little;
};
