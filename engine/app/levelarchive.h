// The in-memory archive with which a level copies itself whole: the source
// level writes itself in, the new level reads itself out. Every object of the
// source level's storage is copied once, at its first reference, into a new
// object of the same class and name, child of the new level and placed in the
// target storage; its state follows that reference inline and is read by the
// copy at the same place. Objects of any other storage are shared.
//
// A reference travels as a 32-bit index (1-based, 0 for null) into the
// archive's own table of written objects, so that reading follows only
// objects this archive wrote and holds.
#pragma once

#include <cstdint>

#include "engine/app/level.h"
#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/memarchive.h"

class FLevel::Archive : public FArchive {
public:
    static constexpr uint32_t DEFAULT_GROW = 4096;

    // Closed and empty, copying from the source storage and level into the
    // target storage with the target level as outer of every copy.
    Archive(const FName& sourceStorage, FLevel* sourceLevel, const FName& targetStorage, FLevel* targetLevel);
    // Reset.
    ~Archive() override;

    int Close() override;
    unsigned int Read(void* buffer, unsigned int count) override;
    unsigned int Write(const void* buffer, unsigned int count) override;
    void Flush() override {}
    int Tell() override { return static_cast<int>(m_Buffer.Position); }
    void Seek(int position) override { m_Buffer.Position = static_cast<uint32_t>(position); }
    int Size() override { return static_cast<int>(m_Buffer.Size); }
    // The written object the index names, its copy's state read at its first
    // meeting; an index outside the table reads as no object and fails the archive.
    FObject* ReadObject() override;
    void WriteObject(const FObject* object) override;
    // 0 when already open; else flags, grow step (4096 for 0) and position 0.
    // The data, written objects and copies stay.
    virtual int Open(uint32_t flags, uint32_t grow);
    // Frees the data, releases every written object, forgets every copy.
    virtual void Reset();

    int GetWrittenCount() const { return m_apWritten.GetCount(); }

private:
    // Appends an object (whose reference the table takes over) and writes its index.
    void WriteEntry(FObject* object);

    FMemArchive::Buffer m_Buffer;
    FTArray<FObject*> m_apWritten;
    FTMap<FObject*, FObject*> m_Copies;   // source -> copy
    FTMap<FObject*, FObject*> m_Sources;  // copy -> source; null once the copy has read its state
    FName m_SourceStorage;
    FLevel* m_pSourceLevel;
    FName m_TargetStorage;
    FLevel* m_pTargetLevel;
};
