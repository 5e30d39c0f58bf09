/*
 * Interns short texts: each distinct text has one counted entry, and a name holds just that
 * entry's index. Adding a text hashes it to a bucket, walks the bucket's chain and either counts
 * the entry found or links a new one in at the head. Dropping the last reference unlinks and frees
 * the entry and queues its index for reuse. Entries, links, buckets, free indices and counts are
 * shared by all threads, so they are worked on under one mutex.
 */
#include "engine/core/name.h"

#include <cstring>

#include "engine/system/memmanager.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

namespace {
const char kUnnamed[] = "<unnamed>";
// Growth of the index array, in entries.
const int kNameArrayGrow = 10000;
// Free-index list nodes allocated at a time.
const unsigned int kFreeListBlock = 1000;

uint32_t BucketOf(const char* text) { return FtStrHash(text) & (FName::HASH_SIZE - 1); }
}  // namespace

const FName FName::NONE;
FTArray<FName::Name*> FName::ms_aNames = [] {
    FTArray<FName::Name*> names(FMEM_HEAP_MEM1);
    names.SetGrow(kNameArrayGrow);
    return names;
}();
FTArray<FName::Link> FName::ms_aNameLinks = [] {
    FTArray<FName::Link> links(FMEM_HEAP_MEM1);
    links.SetGrow(kNameArrayGrow);
    return links;
}();
FName::Name* FName::ms_apNameHash[FName::HASH_SIZE];
FTList<int32_t> FName::ms_lnFreeNames(0, FMEM_HEAP_MEM1, kFreeListBlock);
OSMutex FName::ms_Mutex;

// NAME_NONE fails the range test, and a freed slot holds null, so callers need only the one null
// test.
FName::Name* FName::EntryAt(int32_t index) {
    if (index < 0 || index >= ms_aNames.GetCount()) return nullptr;
    return ms_aNames[index];
}

FName::Name* FName::NextInBucket(const Name* entry) {
    int32_t next = ms_aNameLinks[entry->Index].Next;
    return next >= 0 ? ms_aNames[next] : nullptr;
}

FName::FName(NAME index) : m_Index(index == NAME_NONE ? NAME_NONE : StaticAddRef(index)) {}

FName::FName(const FName& other) : m_Index(other.m_Index == NAME_NONE ? NAME_NONE : StaticAddRef(other.m_Index)) {}

FName::FName(const char* text) : m_Index(StaticAddName(text)) {}

FName::~FName() {
    if (m_Index != NAME_NONE) StaticRelease(m_Index);
}

FName& FName::operator=(const FName& other) {
    // More than a shortcut: if this name held the last reference, releasing first would free the
    // entry that is about to be referenced again.
    if (m_Index == other.m_Index) return *this;
    if (m_Index != NAME_NONE) StaticRelease(m_Index);
    m_Index = other.m_Index == NAME_NONE ? NAME_NONE : StaticAddRef(other.m_Index);
    return *this;
}

FName::operator const char*() const {
    if (m_Index == NAME_NONE) return kUnnamed;
    OSLockMutex(&ms_Mutex);
    Name* entry = EntryAt(m_Index);
    const char* text = entry ? entry->Text : kUnnamed;
    OSUnlockMutex(&ms_Mutex);
    return text;
}

FString FName::GetString() const {
    wchar_t text[MAX_LENGTH + 2];
    // The limit of 64 characters leaves the last of the 65 elements for the terminator.
    unsigned long length = FtStrAnsiToGeneric(text, static_cast<const char*>(*this), MAX_LENGTH + 1);
    text[length] = 0;
    return FString(text);
}

FName::NAME FName::StaticAddName(const char* text) {
    if (!text || !text[0]) return NAME_NONE;
    // Looking at 64 characters is enough to tell a name that fits from one that does not, however
    // long the text is.
    size_t length = strnlen(text, MAX_LENGTH + 1);
    if (length > MAX_LENGTH) {
        // The entry has room for 63 characters; a longer name is refused rather than cut.
        wchar_t shown[MAX_LENGTH + 1];
        FtStrAnsiToGeneric(shown, text, MAX_LENGTH);
        shown[MAX_LENGTH] = 0;
        FtLogf(FTextDevice::FORMAT_ERROR, L"FName: the name \"%s...\" is longer than %d characters\n", shown,
               static_cast<int>(MAX_LENGTH));
        return NAME_NONE;
    }

    uint32_t bucket = BucketOf(text);
    OSLockMutex(&ms_Mutex);
    // The search and the insertion below share one hold of the lock. Otherwise two threads could
    // both miss the same text and give it two indices, and comparing indices would no longer
    // compare texts.
    for (Name* entry = ms_apNameHash[bucket]; entry; entry = NextInBucket(entry)) {
        if (strcmp(entry->Text, text) == 0) {
            entry->References++;
            OSUnlockMutex(&ms_Mutex);
            return static_cast<NAME>(entry->Index);
        }
    }

    int32_t index;
    if (ms_lnFreeNames.GetCount() > 0) {
        FTList<int32_t>::Iterator first = ms_lnFreeNames.Begin();
        index = *first;
        ms_lnFreeNames.Remove(first);
    } else {
        // Both arrays grow by one slot together, since an index must address the entry and its
        // link alike.
        index = ms_aNames.PushBack(nullptr);
        ms_aNameLinks.PushBack(Link{-1, -1});
    }

    Name* entry = static_cast<Name*>(FtMalloc(sizeof(Name), L"FName::Name", FMEM_HEAP_DEFAULT, alignof(Name)));
    entry->Index = index;
    entry->References = 1;
    // The zero fill supplies the terminator: length is at most 63 and the copy below leaves it
    // out.
    memset(entry->Text, 0, sizeof(entry->Text));
    memcpy(entry->Text, text, length);
    Link& link = ms_aNameLinks[index];
    link = Link{-1, -1};
    // The new entry becomes the head. If the head was index 7 and the new index is 12, slot 12
    // gets Next 7, slot 7 gets Prev 12 and the bucket points at entry 12.
    if (Name* head = ms_apNameHash[bucket]) {
        link.Next = head->Index;
        ms_aNameLinks[head->Index].Prev = index;
    }
    ms_apNameHash[bucket] = entry;
    ms_aNames[index] = entry;
    OSUnlockMutex(&ms_Mutex);
    return static_cast<NAME>(index);
}

FName FName::StaticFindName(const char* text) {
    FName result;
    if (!text || !text[0]) return result;
    // No entry holds a longer text, and hashing it would read past what a name can be.
    if (strnlen(text, MAX_LENGTH + 1) > MAX_LENGTH) return result;
    uint32_t bucket = BucketOf(text);
    OSLockMutex(&ms_Mutex);
    for (Name* entry = ms_apNameHash[bucket]; entry; entry = NextInBucket(entry)) {
        if (strcmp(entry->Text, text) == 0) {
            // Counted under the same lock as the search, so the entry cannot be freed between
            // being found and being referenced. The result's destructor gives this reference back.
            entry->References++;
            result.m_Index = static_cast<NAME>(entry->Index);
            break;
        }
    }
    OSUnlockMutex(&ms_Mutex);
    return result;
}

FName::NAME FName::StaticAddRef(NAME index) {
    OSLockMutex(&ms_Mutex);
    Name* entry = EntryAt(index);
    if (entry) entry->References++;
    OSUnlockMutex(&ms_Mutex);
    return entry ? index : NAME_NONE;
}

FName::NAME FName::StaticRelease(NAME index) {
    NAME result = index;
    OSLockMutex(&ms_Mutex);
    Name* entry = EntryAt(index);
    // An index without a live entry changes nothing and is returned as it came.
    if (entry && --entry->References <= 0) {
        const Link link = ms_aNameLinks[index];
        // Joins the neighbours around the leaving entry. In the chain 12, 7, 3, releasing 7 sets
        // Next of 12 to 3 and Prev of 3 to 12.
        if (link.Prev >= 0) {
            ms_aNameLinks[link.Prev].Next = link.Next;
        } else {
            // Without a newer neighbour the entry is the bucket's head. The bucket is found from
            // the text, so this has to happen before the entry is freed.
            ms_apNameHash[BucketOf(entry->Text)] = link.Next >= 0 ? ms_aNames[link.Next] : nullptr;
        }
        if (link.Next >= 0) ms_aNameLinks[link.Next].Prev = link.Prev;
        ms_aNameLinks[index] = Link{-1, -1};
        // Until the index is given out again, a lookup with it finds null instead of freed memory.
        ms_aNames[index] = nullptr;
        // Appended at the end, so the index freed first is given out first.
        ms_lnFreeNames.Insert(index, ms_lnFreeNames.End(), 1);
        FtFree(entry);
        result = NAME_NONE;
    }
    OSUnlockMutex(&ms_Mutex);
    return result;
}

void FName::StaticInit() {
    OSLockMutex(&ms_Mutex);
    for (int i = 0; i < HASH_SIZE; i++) ms_apNameHash[i] = nullptr;
    OSUnlockMutex(&ms_Mutex);
}

void FName::StaticExit() {
    OSLockMutex(&ms_Mutex);
    // Entries are freed whatever their count. A name still held afterwards finds no entry in the
    // emptied table: its text reads as "<unnamed>" and releasing it does nothing, as long as no
    // new entry takes its index.
    for (int i = 0; i < ms_aNames.GetCount(); i++) FtFree(ms_aNames[i]);
    ms_aNames.Empty(0);
    ms_aNames.SetGrow(kNameArrayGrow);
    ms_aNameLinks.Empty(0);
    ms_aNameLinks.SetGrow(kNameArrayGrow);
    ms_lnFreeNames.Empty(1);
    for (int i = 0; i < HASH_SIZE; i++) ms_apNameHash[i] = nullptr;
    OSUnlockMutex(&ms_Mutex);
}

// The lock covers only the lookup. The returned entry stays valid only while someone holds a
// reference to it.
const FName::Name* FName::StaticGetEntry(NAME index) {
    OSLockMutex(&ms_Mutex);
    const Name* entry = EntryAt(index);
    OSUnlockMutex(&ms_Mutex);
    return entry;
}

int32_t FName::StaticGetTableSize() {
    OSLockMutex(&ms_Mutex);
    int32_t size = ms_aNames.GetCount();
    OSUnlockMutex(&ms_Mutex);
    return size;
}
