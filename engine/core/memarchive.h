// A growable byte stream in memory that keeps the objects it refers to alive.
// Objects of the archive's own storage are written in full, inline, at their
// first reference; every other reference is the object's address. Reading
// restores the state of the very objects that were written, so the archive
// serves snapshots that live only inside the running program.
#pragma once

#include <cstdint>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/name.h"

class FMemArchive : public FArchive {
public:
    // The growable byte block behind the memory archives.
    struct Buffer {
        uint32_t Grow = 0;      // bytes by which the capacity is raised
        uint32_t Position = 0;  // read/write position
        uint32_t Capacity = 0;  // bytes allocated
        uint32_t Size = 0;      // bytes written so far (the high-water mark of the position)
        uint8_t* pData = nullptr;

        // Copies up to count bytes from the position on; returns how many.
        unsigned int Read(void* buffer, unsigned int count);
        // Copies count bytes in at the position, growing by whole steps; returns
        // count, or 0 when the stream would pass 2 GiB.
        unsigned int Write(const void* buffer, unsigned int count);
        // Frees the block; capacity, size and position become 0.
        void Free();
    };

    // One distinct object pointer written to the archive.
    struct ObjectEntry {
        FObject* pObject;  // may be null
        int32_t Pending;   // the object's state has not been read since the archive was opened
        FName Storage;     // the object's storage when the entry was made
    };

    // Closed, empty, storage NONE, grow step 0.
    FMemArchive();
    // Reset, then Close.
    ~FMemArchive() override;

    // Opens with the flags, the grow step (4096 for 0) and the storage whose objects are
    // written in full; 0 when already open. The data stay from the last cycle.
    virtual int Open(uint32_t flags, uint32_t grow, const FName& storage);
    // Frees the data and releases every object referred to; flags and storage stay.
    virtual void Reset();

    // Flags and position 0; the data stay.
    int Close() override;
    unsigned int Read(void* buffer, unsigned int count) override;
    unsigned int Write(const void* buffer, unsigned int count) override;
    void Flush() override {}
    int Tell() override { return static_cast<int>(m_Buffer.Position); }
    // Sets the position without any check; reads and writes check it.
    void Seek(int position) override { m_Buffer.Position = static_cast<uint32_t>(position); }
    int Size() override { return static_cast<int>(m_Buffer.Size); }
    // The object written here, or null; an address this archive did not write is never
    // followed: it reads as no object and fails the archive.
    FObject* ReadObject() override;
    // Writes the object's address; the first reference to an object of the
    // archive's storage is followed by the object's state.
    void WriteObject(const FObject* object) override;

    // Inspection.
    const uint8_t* GetData() const { return m_Buffer.pData; }
    uint32_t GetCapacity() const { return m_Buffer.Capacity; }
    uint32_t GetGrow() const { return m_Buffer.Grow; }
    const FName& GetStorage() const { return m_Storage; }
    int GetObjectCount() const { return m_aObjects.GetCount(); }
    // 1 when the archive wrote the object (and so keeps it alive), else 0.
    int Refers(const FObject* object) const { return object && FindEntry(object) >= 0 ? 1 : 0; }

private:
    // The entry of a pointer value, or -1.
    int FindEntry(const FObject* object) const;

    Buffer m_Buffer;
    FTArray<FObject*> m_apReferenced;
    FTArray<ObjectEntry> m_aObjects;
    FName m_Storage;
};
