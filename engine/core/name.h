// The engine's identifier: a 32-bit index into one global table of
// reference-counted 8-bit texts. Equal texts share one entry, so comparing two
// names compares two integers.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/list.h"
#include "platform/os/os.h"

class FString;

class FName {
public:
    // A raw index into the table; NAME_NONE (-1) is the empty name.
    enum NAME : int32_t { NAME_NONE = -1 };

    enum {
        MAX_LENGTH = 63,    // characters of the longest name
        HASH_SIZE = 4096,   // buckets, chosen by the low 12 bits of the text's hash
    };

    // One entry of the table.
    struct Name {
        int32_t Index;
        int32_t References;
        char Text[MAX_LENGTH + 1];
    };

    constexpr FName() : m_Index(NAME_NONE) {}
    // Refers to the entry at index; an index without live entry gives NONE.
    explicit FName(NAME index);
    FName(const FName& other);
    // Adds the text to the table (or refers to its entry). An empty text gives
    // NONE; a text longer than 63 characters is refused with a logged error.
    FName(const char* text);
    ~FName();

    FName& operator=(const FName& other);

    bool operator==(const FName& other) const { return m_Index == other.m_Index; }
    bool operator!=(const FName& other) const { return m_Index != other.m_Index; }

    // The text; "<unnamed>" for NONE. Valid while a reference to the name is held.
    operator const char*() const;
    // The text as a wide string (at most 64 characters).
    FString GetString() const;

    NAME GetIndex() const { return m_Index; }

    // The index of the text's entry with one reference added, creating the entry
    // when needed; NAME_NONE for an empty text or one longer than 63 characters.
    static NAME StaticAddName(const char* text);
    // The name of an existing text (with its own reference), or NONE; never adds.
    static FName StaticFindName(const char* text);
    // Adds a reference; NAME_NONE when the slot holds no entry.
    static NAME StaticAddRef(NAME index);
    // Drops a reference; NAME_NONE when that freed the entry, otherwise index.
    static NAME StaticRelease(NAME index);

    static void StaticInit();
    static void StaticExit();

    // Inspection: the live entry at index (null for a free slot or an index out
    // of the table) and the number of slots in the table.
    static const Name* StaticGetEntry(NAME index);
    static int32_t StaticGetTableSize();

    static const FName NONE;

private:
    // Entry at index or null; the caller holds the lock.
    static Name* EntryAt(int32_t index);
    // The next entry of the same bucket, or null; the caller holds the lock.
    static Name* NextInBucket(const Name* entry);

    // The buckets' chains, by index beside the entries rather than inside
    // them: a freed name leaves its bucket writing two slots of this compact
    // array, not two entries that can lie anywhere in memory.
    struct Link {
        int32_t Next;  // the next entry of the bucket (older), -1 at the end
        int32_t Prev;  // the one before it (newer), -1 for the head
    };

    NAME m_Index;

    static FTArray<Name*> ms_aNames;
    static FTArray<Link> ms_aNameLinks;  // one slot per slot of ms_aNames
    static Name* ms_apNameHash[HASH_SIZE];
    static FTList<int32_t> ms_lnFreeNames;
    static OSMutex ms_Mutex;
};

// FTMap keys: a name hashes to its index.
inline uint32_t FtGetMapHash(const FName& key) { return static_cast<uint32_t>(key.GetIndex()); }
