// A growable byte stream in memory for copying an object's state into a new
// object: references are stored as addresses and the archive keeps every
// object it refers to alive, so the copy shares them with the source.
#pragma once

#include <cstdint>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/memarchive.h"

class FObjectArchive : public FArchive {
public:
    // Closed and empty.
    FObjectArchive();
    // Reset (the archive need not be closed).
    ~FObjectArchive() override;

    // Opens with the flags and a grow step of 4096; 0 when already open. The data
    // stay from the last cycle.
    virtual int Open(uint32_t flags);
    // Frees the data and releases every object referred to.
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
    // The object written here with a reference for the caller, or null; an address
    // this archive did not write reads as no object and fails the archive.
    FObject* ReadObject() override;
    // Writes the object's address and keeps the object alive.
    void WriteObject(const FObject* object) override;

    // Inspection.
    const uint8_t* GetData() const { return m_Buffer.pData; }
    int GetReferencedCount() const { return m_apReferenced.GetCount(); }

private:
    FMemArchive::Buffer m_Buffer;
    FTArray<FObject*> m_apReferenced;
};
