/*
 * Reads and writes storage files: a header, one encoded stream per object, and tables of paths,
 * names and object entries that refer to each other by index. Load reads just the tables.
 * LoadObject later seeks to an entry's stream, resolves its outer and lets ReadEmbedded find or
 * construct the object and serialize it through the nested Archive, which passes bytes through a
 * codec. For writing, AddObject builds the tables and Save writes the streams first, since they
 * may still add names. A static registry under ms_Mutex maps names to storages and finds files by
 * search pattern.
 */
#include "engine/core/storage.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/codeczip.h"
#include "engine/core/field.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/memmanager.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FStorage, FObject)

OSMutex FStorage::ms_Mutex;
// The lambda runs once while the static is initialised, so the growth step is set before the first
// pattern is added.
FTArray<FString> FStorage::ms_aSearchPatterns = [] {
    FTArray<FString> patterns(FMEM_HEAP_DEFAULT);
    patterns.SetGrow(8);
    return patterns;
}();
// Holds one storage per name, the newest. An older one of the same name waits in Displaced until
// the newer one is destroyed.
FTMap<FName, FStorage*> FStorage::ms_mapStorageMap;

namespace storage {
// Storages another one of the same name took the registry's place of, oldest
// first (guarded by the registry's mutex): each gets its place back when the
// newer one goes, and the exit frees those still waiting.
std::vector<FStorage*>& Displaced() {
    // A local static is built on the first call, so a storage may register without depending on
    // the order in which other statics are initialised.
    static std::vector<FStorage*> displaced;
    return displaced;
}
}  // namespace storage
// Maps a file path with forward slashes to the storage name in that file's header.
// StaticLoadStorage fills it, and StaticFindStorage uses it to pass over files that hold another
// storage without opening them.
FTMap<FString, FName> FStorage::ms_mapFiles;
// When set, it takes the place of the file system for both opening and searching. Only the pointer
// is kept and nothing here deletes it, so the source has to outlive its use.
FStorage::FileSource* FStorage::ms_pFileSource = nullptr;

namespace {
// Growth step and heap of the storage's tables.
const int kTableGrow = 10;
// Smallest entry of a decoded path or name table: the length and the value.
const uint64_t kTableEntryMin = 8;
// Loads nest through outers, object references and embedded objects (and
// the scratch objects that consume an embedded object's state), all counted
// together on the loading thread, across storages: one limit per load. A
// chain deeper than this comes only from damaged data (an embedded object
// that holds itself, an outer that is its own outer) and is refused before
// it exhausts the stack of a loader thread.
const int kMaxLoadDepth = 64;
// Being thread_local, the count follows the chain of calls on one thread, and loads running on
// other threads do not add to it.
thread_local int t_LoadDepth = 0;

const wchar_t* const kTextTag = L"FStorage::ReadTables: nm.szName";

// Counts nested loads on this thread.
class LoadDepth {
public:
    LoadDepth() { t_LoadDepth++; }
    ~LoadDepth() { t_LoadDepth--; }
    // The constructor has already counted the current load, so the 64th nested load passes and the
    // 65th is refused. The destructor takes the count back on each way out, the refusal included.
    bool TooDeep() const { return t_LoadDepth > kMaxLoadDepth; }
};

// 8-bit text to a wide buffer of room characters (terminated, cut when longer).
void ToWide(wchar_t* dst, unsigned long room, const char* src) {
    // One place is held back for the terminator, so room has to be at least 1. A null source gives
    // an empty text.
    unsigned long n = FtStrAnsiToGeneric(dst, src ? src : "", room - 1);
    dst[n] = 0;
}

// Wide path text for log lines.
class WidePath {
public:
    // The text lives inside this object. A temporary made in a log call lasts until that full
    // expression ends, so the pointer must not be stored for later.
    explicit WidePath(const char* text) { ToWide(m_aText, FStorage::MAX_TEXT + 1, text); }
    operator const wchar_t*() const { return m_aText; }

private:
    wchar_t m_aText[FStorage::MAX_TEXT + 1];
};

// Little-endian fields of the header and the object table, whatever the
// archive's own order.
uint32_t GetLE32(const uint8_t* p) {
    // Each byte is widened to unsigned before it is shifted, because a byte of 0x80 or more
    // shifted by 24 as an int would run into the sign bit. The bytes 01 02 00 00 give 1 + 2 * 256
    // = 513.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint64_t GetLE64(const uint8_t* p) { return static_cast<uint64_t>(GetLE32(p)) | static_cast<uint64_t>(GetLE32(p + 4)) << 32; }
void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLE64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Places the fields at fixed offsets, 64 bytes in all (the last starts at 56 and takes 8), so the
// file does not depend on how the compiler pads the struct. DecodeHeader has to mirror each
// offset, and a change belongs in both.
void EncodeHeader(const FStorage::Header& h, uint8_t* p) {
    PutLE32(p + 0, h.Magic);
    PutLE32(p + 4, h.Version);
    PutLE32(p + 8, h.Reserved1);
    PutLE32(p + 12, h.Flags);
    PutLE32(p + 16, h.ObjectCount);
    PutLE32(p + 20, h.ObjectCodec);
    PutLE64(p + 24, h.ObjectTableOffset);
    PutLE32(p + 32, h.PathCount);
    PutLE32(p + 36, h.TableCodec);
    PutLE64(p + 40, h.PathTableOffset);
    PutLE32(p + 48, h.NameCount);
    PutLE32(p + 52, h.Reserved2);
    PutLE64(p + 56, h.NameTableOffset);
}

void DecodeHeader(const uint8_t* p, FStorage::Header& h) {
    h.Magic = GetLE32(p + 0);
    h.Version = GetLE32(p + 4);
    h.Reserved1 = GetLE32(p + 8);
    h.Flags = GetLE32(p + 12);
    h.ObjectCount = GetLE32(p + 16);
    h.ObjectCodec = GetLE32(p + 20);
    h.ObjectTableOffset = GetLE64(p + 24);
    h.PathCount = GetLE32(p + 32);
    h.TableCodec = GetLE32(p + 36);
    h.PathTableOffset = GetLE64(p + 40);
    h.NameCount = GetLE32(p + 48);
    h.Reserved2 = GetLE32(p + 52);
    h.NameTableOffset = GetLE64(p + 56);
}

// An entry takes 40 bytes. DataOffset sits at 20, which is no multiple of 8, so the fields are
// written one by one rather than copied as a struct.
void EncodeObjectInfo(const FStorage::ObjectInfo& o, uint8_t* p) {
    PutLE32(p + 0, o.PathIndex);
    PutLE32(p + 4, o.ClassIndex);
    PutLE32(p + 8, static_cast<uint32_t>(o.OuterIndex));
    PutLE32(p + 12, static_cast<uint32_t>(o.OuterStorageIndex));
    PutLE32(p + 16, o.Reserved);
    PutLE64(p + 20, o.DataOffset);
    PutLE64(p + 28, o.DataSize);
    PutLE32(p + 36, o.Language);
}

void DecodeObjectInfo(const uint8_t* p, FStorage::ObjectInfo& o) {
    o.PathIndex = GetLE32(p + 0);
    o.ClassIndex = GetLE32(p + 4);
    // Signed indices travel as unsigned words: -1, meaning no outer, is stored as 0xFFFFFFFF and
    // becomes -1 again through this cast.
    o.OuterIndex = static_cast<int32_t>(GetLE32(p + 8));
    o.OuterStorageIndex = static_cast<int32_t>(GetLE32(p + 12));
    o.Reserved = GetLE32(p + 16);
    o.DataOffset = GetLE64(p + 20);
    o.DataSize = GetLE64(p + 28);
    o.Language = GetLE32(p + 36);
}

// The codec number of a codec class; -1 for a class that is neither.
int CodecNumber(FClass* codecClass) {
    // The classes are compared for identity, so a class derived from one of these codecs also
    // gives -1. SetCodecs uses that result to turn a class down.
    if (codecClass == FCodecRaw::StaticGetClass()) return FStorage::CODEC_RAW;
    if (codecClass == FCodecZip::StaticGetClass()) return FStorage::CODEC_ZIP;
    return -1;
}

FClass* CodecClass(uint32_t number) {
    // Any number but 1 reads raw.
    return number == FStorage::CODEC_ZIP ? FCodecZip::StaticGetClass() : FCodecRaw::StaticGetClass();
}

// The object's own name: the path after its last ".".
const char* OwnName(const char* path) {
    // "A.B.C" gives "C", a path without a dot gives the whole text, and one that ends in a dot
    // gives an empty text. The result points into path and is valid as long as path is.
    const char* dot = strrchr(path, '.');
    return dot ? dot + 1 : path;
}
}  // namespace

namespace storage {
// 32-bit FNV-1a of a zero-terminated text.
uint32_t HashText(const char* text) {
    // Bytes are read as unsigned, so characters above 127 hash alike whether char is signed or
    // not. The hash is used for lookups in memory and is not written to the file.
    uint32_t hash = 2166136261u;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) hash = (hash ^ *c) * 16777619u;
    return hash;
}

// An address spread over every bit (objects lie at aligned addresses).
uint32_t HashAddress(const void* address) {
    uint64_t value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
    value ^= value >> 29;
    value *= 0xBF58476D1CE4E5B9ull;
    value ^= value >> 32;
    // Cutting the value to 32 bits lets two addresses share a hash, so AddObject also compares the
    // pointers themselves.
    return static_cast<uint32_t>(value);
}

// A table index spread by a multiplication that keeps distinct indices distinct.
uint32_t HashNumber(uint32_t number) { return number * 0x9E3779B1u; }

// Lets a table that is being filled one entry at a time grow by half its size
// (at least the usual step), so filling n entries copies each a few times,
// not n / step times.
template <typename T>
void GrowByHalf(FTArray<T>& table) {
    // A table of 100 entries gets a step of 50. One of 12 would get 6 and takes the minimum of 10
    // instead. The step depends on the present count, so this is called again before each
    // addition.
    int step = table.GetCount() / 2;
    table.SetGrow(step > kTableGrow ? step : kTableGrow);
}

// The smallest number of buckets an index starts with.
const int kIndexBuckets = 16;
}  // namespace storage

// ---- FStorage::HashIndex ---------------------------------------------------

FStorage::HashIndex::HashIndex()
    : m_aBuckets(FMEM_HEAP_DEFAULT), m_aHashes(FMEM_HEAP_DEFAULT), m_aNext(FMEM_HEAP_DEFAULT), m_Searchable(0) {}

void FStorage::HashIndex::Empty() {
    m_aBuckets.Empty(0);
    m_aHashes.Empty(0);
    m_aNext.Empty(0);
    m_Searchable = 0;
}

// The index is a chained hash table kept in arrays. Entry n stands for row n of the table it
// serves, so Add has to be called once per row, in row order, even for rows that must not be
// found. m_aBuckets holds the first entry of each chain and m_aNext the one after each entry.
void FStorage::HashIndex::Add(uint32_t hash, bool searchable) {
    storage::GrowByHalf(m_aHashes);
    storage::GrowByHalf(m_aNext);
    int entry = m_aHashes.PushBack(hash);
    // -1 ends a chain, while -2 marks an entry that belongs to no chain. Rehash needs the
    // difference to leave such entries out again.
    m_aNext.PushBack(searchable ? -1 : -2);
    if (!searchable) return;
    m_Searchable++;
    // At most one searchable entry a bucket on average.
    if (m_Searchable > m_aBuckets.GetCount()) {
        // The number of buckets stays a power of two because a hash is turned into a bucket with a
        // mask. Starting from 16, the 17th searchable entry raises it to 32.
        int buckets = m_aBuckets.GetCount() ? m_aBuckets.GetCount() * 2 : storage::kIndexBuckets;
        while (buckets < m_Searchable) buckets *= 2;
        // The new entry is already in m_aHashes, so Rehash links it with the others. Linking it
        // again below would make it point to itself.
        Rehash(buckets);
        return;
    }
    // With 16 buckets the mask is 15, so hash 0x35 goes to bucket 5. The new entry becomes the
    // head of its chain, which makes each walk run from newest to oldest. ChooseEntry and
    // FindObject depend on that order.
    int& first = m_aBuckets[static_cast<int>(hash & static_cast<uint32_t>(m_aBuckets.GetCount() - 1))];
    m_aNext[entry] = first;
    first = entry;
}

void FStorage::HashIndex::Rehash(int buckets) {
    m_aBuckets.Empty(buckets);
    m_aBuckets.Resize(buckets, 0);
    // The buckets are written only when the resize delivered all of them.
    if (m_aBuckets.GetCount() != buckets) return;
    for (int i = 0; i < buckets; i++) m_aBuckets[i] = -1;
    const uint32_t mask = static_cast<uint32_t>(buckets - 1);
    // Going through the entries upwards and putting each at the head gives the same newest-first
    // order as single additions do. The old links are overwritten on the way, so no separate
    // clearing is needed.
    for (int entry = 0; entry < m_aHashes.GetCount(); entry++) {
        if (m_aNext[entry] == -2) continue;
        int& first = m_aBuckets[static_cast<int>(m_aHashes[entry] & mask)];
        m_aNext[entry] = first;
        first = entry;
    }
}

int FStorage::HashIndex::First(uint32_t hash) const {
    // An empty index has no buckets, and the mask below would then be computed from a count of 0.
    if (!m_aBuckets.GetCount()) return -1;
    return m_aBuckets[static_cast<int>(hash & static_cast<uint32_t>(m_aBuckets.GetCount() - 1))];
}

// ---- FStorage::Name --------------------------------------------------------

FStorage::Name::Name(const Name& other) : pText(nullptr), Value(other.Value) {
    // Each name owns its text, so a copy allocates one of its own and the two destructors free
    // different blocks.
    if (other.pText) SetText(other.pText, static_cast<uint32_t>(strlen(other.pText)), nullptr);
}

FStorage::Name::~Name() {
    FtFree(pText);
    pText = nullptr;
}

FStorage::Name& FStorage::Name::operator=(const Name& other) {
    if (this == &other) return *this;
    Value = other.Value;
    if (other.pText) {
        SetText(other.pText, static_cast<uint32_t>(strlen(other.pText)), nullptr);
    } else {
        FtFree(pText);
        pText = nullptr;
    }
    return *this;
}

bool FStorage::Name::SetText(const char* text, uint32_t length, const wchar_t* tag) {
    // The new block is filled before the old text is freed, so text may point into the old one,
    // and a failed allocation leaves the name as it was. text needs no terminator: ReadTable
    // passes a raw buffer with its length.
    char* copy = static_cast<char*>(FtMalloc(static_cast<unsigned long>(length) + 1, tag, FMEM_HEAP_MEM1, 1));
    if (!copy) return false;
    if (length) FtMemCopy(copy, text, length);
    copy[length] = 0;
    FtFree(pText);
    pText = copy;
    return true;
}

// ---- FStorage::Archive -----------------------------------------------------

FStorage::Archive::Archive(FStorage* storage)
    : m_pFile(nullptr), m_pStorage(storage), m_pCodec(nullptr), m_Language(0xFFFFFFFFu), m_ReadEnd(0), m_Depth(0) {
    SetFlags(FLAG_LOADING | FLAG_SWAP);
}

FStorage::Archive::~Archive() { DiscardFile(); }

// Clears an earlier failure along with setting the flags, so it belongs at the start of an
// outermost operation and not inside a running read.
void FStorage::Archive::Prepare(uint32_t flags) {
    SetFlags(flags);
    ClearFailed();
}

// The archive owns the file it holds, and this closes and deletes it. Save therefore sets m_pFile
// to null by hand to leave the caller's file alone.
void FStorage::Archive::DiscardFile() {
    if (!m_pFile) return;
    m_pFile->Close();
    FtDelete(m_pFile);
    m_pFile = nullptr;
}

// Having no file counts as success. The file object stays in place after closing, and DiscardFile
// is what lets go of it.
int FStorage::Archive::Close() { return m_pFile ? m_pFile->Close() : 1; }

void FStorage::Archive::Flush() {
    if (m_pFile) m_pFile->Flush();
}

int FStorage::Archive::Tell() { return m_pFile ? m_pFile->Tell() : 0; }

int FStorage::Archive::Size() {
    if (!m_pFile) return -1;
    // While decoding, the final length is not known, so the code below returns an upper bound: the
    // present position plus the most that the remaining encoded bytes can decode to. At position
    // 100 with the stream ending at 300, 200 bytes are left, and a bound of 1000 for them gives
    // 1100.
    if (!m_pCodec || m_pCodec->GetType() != FCodec::TYPE_DECODE) return m_pFile->Size();
    int position = m_pFile->Tell();
    int fileSize = m_pFile->Size();
    uint64_t end = m_ReadEnd < static_cast<uint64_t>(fileSize) ? m_ReadEnd : static_cast<uint64_t>(fileSize);
    uint64_t left = position >= 0 && static_cast<uint64_t>(position) < end ? end - position : 0;
    uint64_t bound = m_pCodec->GetDecodedBound(left);
    // Limits the addition so that the sum still fits a signed 32-bit int.
    uint64_t room = position >= 0 ? static_cast<uint64_t>(0x7FFFFFFF - position) : 0;
    return position + static_cast<int>(bound < room ? bound : room);
}

int FStorage::Archive::BeginCodec(FCodec* codec, FCodec::TYPE type) {
    m_pCodec = codec;
    // A null codec leaves the archive passing bytes straight to the file, but the result is still
    // 0, so callers that need a codec treat it as a failure.
    if (!codec) return 0;
    if (!codec->Begin(type, CODEC_BUFFER)) {
        m_pCodec = nullptr;
        Fail(L"the storage's codec could not start");
        return 0;
    }
    return 1;
}

void FStorage::Archive::WriteCodecBuffer() {
    int32_t filled = m_pCodec->GetPosition();
    if (filled > 0 && m_pFile) {
        if (m_pFile->Write(m_pCodec->GetBuffer(), static_cast<unsigned int>(filled)) != static_cast<unsigned int>(filled)) {
            Fail(L"the storage file could not be written");
        }
        m_pFile->Flush();
    }
    // A position of -1 means the buffer holds nothing. Read uses the same value to tell that it
    // has to be filled from the file.
    m_pCodec->SetPosition(-1);
}

void FStorage::Archive::EndCodec() {
    // May be called when no codec is active. A decoding codec is just ended, while an encoding one
    // first has to be drained in the loop below, or the end of its stream would be missing from
    // the file.
    if (!m_pCodec) return;
    if (m_pCodec->GetType() == FCodec::TYPE_ENCODE) {
        // Each call without data produces the next part of the stream's end.
        for (;;) {
            unsigned long produced = m_pCodec->ProcessBuffer(nullptr, 0);
            WriteCodecBuffer();
            if (produced == 0) break;
        }
        if (m_pCodec->IsBroken()) Fail(L"the storage's codec failed to finish its stream");
    }
    m_pCodec->End();
    m_pCodec = nullptr;
}

// Returns the number of bytes delivered. Through a codec, a short result also marks the archive as
// failed, so callers may check either one. Without a codec a short read is only reported through
// the result.
unsigned int FStorage::Archive::Read(void* buffer, unsigned int count) {
    if (!buffer || count == 0 || !m_pFile) return 0;
    if (!m_pCodec) {
        unsigned int got = m_pFile->Read(buffer, count);
        // A result larger than the request cannot be a byte count, so it is taken as an error and
        // counts as nothing read.
        return got <= count ? got : 0;
    }
    // A failed stream delivers nothing more, so no reader loops on it.
    if (IsFailed() && m_pCodec->GetType() == FCodec::TYPE_DECODE) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    unsigned int produced = 0;
    while (produced < count) {
        bool filled = false;
        if (m_pCodec->GetPosition() == -1) {
            // The stream reads no further than the end of its own bytes.
            int position = m_pFile->Tell();
            int fileSize = m_pFile->Size();
            uint64_t end = m_ReadEnd < static_cast<uint64_t>(fileSize) ? m_ReadEnd : static_cast<uint64_t>(fileSize);
            uint64_t left = position >= 0 && static_cast<uint64_t>(position) < end ? end - position : 0;
            // Asks for what is left of the stream or a full buffer, whichever is less: with 100
            // bytes left and a buffer of 4096, 100 are read. This keeps the codec from taking in
            // bytes of the object stored next.
            uint32_t want = left < m_pCodec->GetCapacity() ? static_cast<uint32_t>(left) : m_pCodec->GetCapacity();
            unsigned int got = want ? m_pFile->Read(m_pCodec->GetBuffer(), want) : 0;
            // A file that reports an error transfers nothing.
            if (got > want) got = 0;
            // Done even when nothing was read, so that the codec is called once more and can
            // deliver output it still holds.
            m_pCodec->SetFilled(got);
            filled = got > 0;
        }
        unsigned long n = m_pCodec->ProcessBuffer(out + produced, count - produced);
        // The buffer is used up once the position reaches the filled size. It is then marked empty
        // below, so the next pass refills it.
        bool consumed = m_pCodec->GetPosition() >= 0 &&
                        static_cast<uint32_t>(m_pCodec->GetPosition()) >= m_pCodec->GetBufferSize();
        if (consumed) m_pCodec->SetPosition(-1);
        if (n == 0) {
            // A buffer taken whole without output (a stream's header and
            // tables can span one) is followed by the next one.
            if (consumed && filled && !m_pCodec->IsBroken()) continue;
            // Neither output nor fresh input is left, so the stream is over. Without this exit the
            // loop would go on for ever on a stream that is too short.
            break;
        }
        produced += static_cast<unsigned int>(n);
    }
    if (produced < count) {
        Fail(m_pCodec->IsBroken() ? L"the storage's compressed data are damaged" : L"a stream of the storage ends early");
    }
    return produced;
}

unsigned int FStorage::Archive::Write(const void* buffer, unsigned int count) {
    if (!buffer || count == 0 || !m_pFile) return 0;
    if (!m_pCodec) return m_pFile->Write(buffer, count);
    // ProcessBuffer takes the same non-const pointer for encoding and decoding, so the const has
    // to be cast away for the call.
    uint8_t* in = static_cast<uint8_t*>(const_cast<void*>(buffer));
    unsigned int taken = 0;
    while (taken < count) {
        unsigned long n = m_pCodec->ProcessBuffer(in + taken, count - taken);
        int32_t filled = m_pCodec->GetPosition();
        WriteCodecBuffer();
        // n counts the input taken and filled the output produced. A round may take no input while
        // it empties output, so the codec counts as stuck only when both stand still.
        if (n == 0 && filled <= 0) {
            Fail(L"the storage's codec takes no more data");
            break;
        }
        taken += static_cast<unsigned int>(n);
    }
    return taken;
}

void FStorage::Archive::ReadName(FName& name) {
    int32_t index = 0;
    // The index is read before anything is checked, so the stream moves on by four bytes even when
    // the storage cannot supply a name. On such a return, name keeps its old value.
    if (ReadByteOrder(&index, sizeof(index)) != sizeof(index)) return;
    if (!m_pStorage || m_pStorage->m_Version != VERSION) return;
    if (index == -1) {
        name = FName::NONE;
        return;
    }
    if (index < 0 || index >= m_pStorage->m_aNames.GetCount()) {
        wchar_t reason[96];
        FtStrPrintFW(reason, 96, L"name index %d outside the name table", index);
        Fail(reason);
        return;
    }
    name = FName(m_pStorage->m_aNames[index].pText);
}

void FStorage::Archive::WriteName(const FName& name) {
    int32_t index = -1;
    // May add a row to the name table in the middle of writing an object, which is why Save writes
    // that table after the object streams.
    if (name != FName::NONE && m_pStorage) index = m_pStorage->AddNameText(name);
    WriteByteOrder(&index, sizeof(index));
}

FStorage::Archive::State FStorage::Archive::SaveState() {
    // The file position saved here lies behind the bytes the codec has already buffered. Those
    // bytes stay in the codec object, so both have to be put back together for the read to go on
    // correctly.
    return State{m_pFile ? m_pFile->Tell() : 0, m_pCodec, m_ReadEnd, m_Language};
}

void FStorage::Archive::RestoreState(const State& state) {
    // Works because a nested LoadObject constructs a codec object of its own and leaves the buffer
    // of this one untouched.
    m_pCodec = state.pCodec;
    m_ReadEnd = state.ReadEnd;
    m_Language = state.Language;
    if (m_pFile) m_pFile->Seek(state.FilePosition);
}

FObject* FStorage::Archive::ReadObject() {
    // A failed stream reads no further objects: its bytes are no longer where the reader thinks.
    if (!m_pStorage || m_pStorage->m_Version != VERSION || IsFailed()) return nullptr;
    // The first word tells what follows: 0 is an object whose state lies inline, 1 a path index in
    // this storage, and 2 two name indices for a path and another storage. Each case must take
    // exactly the words its writer put down, or everything after it is read from the wrong place.
    int32_t kind = -1;
    if (ReadByteOrder(&kind, sizeof(kind)) != sizeof(kind)) return nullptr;
    FStorage* storage = m_pStorage;
    switch (kind) {
        case 0: {
            uint32_t pathIndex = 0;
            if (ReadByteOrder(&pathIndex, sizeof(pathIndex)) != sizeof(pathIndex)) return nullptr;
            // The -1 leaves the choice of entry to ReadEmbedded, which picks it by the language of
            // the load in progress.
            return ReadEmbedded(pathIndex, -1, false);
        }
        case 1: {
            uint32_t pathIndex = 0;
            if (ReadByteOrder(&pathIndex, sizeof(pathIndex)) != sizeof(pathIndex)) return nullptr;
            // -1 is what a writer stores for an object whose path it did not have.
            if (pathIndex == 0xFFFFFFFFu) return nullptr;
            if (pathIndex >= static_cast<uint32_t>(storage->m_aPaths.GetCount())) {
                Fail(L"object reference outside the path table");
                return nullptr;
            }
            // A path without an object entry gives null but does not mark the stream as failed, so
            // the object that refers to it still loads.
            if (!storage->HasEntryWithPath(pathIndex)) return nullptr;
            State state = SaveState();
            // This value asks for the program's current language. RestoreState brings back the one
            // the surrounding read was using.
            m_Language = 0xFFFFFFFFu;
            int index = storage->FindObject(storage->m_aPaths[pathIndex].pText, nullptr, 0xFFFFFFFFu);
            FObject* object = storage->LoadObject(index, 0xFFFFFFFFu, 0);
            // The nested load moved the position of the file that both reads share.
            RestoreState(state);
            return object;
        }
        case 2: {
            int32_t pathName = -1, storageName = -1;
            // Both indices are read before either is checked, so an ordinary null result leaves
            // the stream behind the whole reference.
            if (ReadByteOrder(&pathName, sizeof(pathName)) != sizeof(pathName)) return nullptr;
            if (ReadByteOrder(&storageName, sizeof(storageName)) != sizeof(storageName)) return nullptr;
            int count = storage->m_aNames.GetCount();
            if (pathName < 0 || pathName >= count || storageName < 0 || storageName >= count) {
                Fail(L"reference to another storage outside the name table");
                return nullptr;
            }
            State state = SaveState();
            FObject* object =
                StaticLoadObject(storage->m_aNames[storageName].pText, storage->m_aNames[pathName].pText, 0xFFFFFFFFu, 0);
            RestoreState(state);
            return object;
        }
        default:
            // -1 and every unknown kind: no object.
            return nullptr;
    }
}

// Turns an entry into an object and returns it with one reference for the caller: an object that
// is already alive gets an added reference, otherwise a new one is constructed and reads its
// state. made tells the two apart, so the caller knows whether the object still needs PostLoad.
// top is set by LoadObject for the object that owns the stream, and is false for one embedded in
// another's state.
FObject* FStorage::Archive::ReadEmbedded(uint32_t pathIndex, int entry, bool top, bool* made) {
    if (made) *made = false;
    FStorage* storage = m_pStorage;
    LoadDepth depth;
    if (depth.TooDeep()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: embedded objects nest more than %d deep\n",
               static_cast<const wchar_t*>(storage->m_FilePath), kMaxLoadDepth);
        Fail(L"objects nest too deeply");
        return nullptr;
    }
    if (pathIndex >= static_cast<uint32_t>(storage->m_aPaths.GetCount())) {
        Fail(L"embedded object outside the path table");
        return nullptr;
    }
    if (entry < 0) entry = storage->ChooseEntry(pathIndex, m_Language);
    if (entry < 0) {
        // Its state follows inline and cannot be read without its class.
        Fail(L"embedded object without an entry in its language");
        return nullptr;
    }
    const ObjectInfo info = storage->m_aObjects[entry];
    const char* path = storage->m_aPaths[info.PathIndex].pText;

    // Resolving the outer may load it from the same file and would leave position, codec and
    // language changed.
    State state = SaveState();
    FObject* outer = nullptr;
    bool outerFound = storage->ResolveOuter(info, &outer);
    RestoreState(state);
    if (!outerFound) {
        Fail(L"the outer of an object cannot be loaded");
        return nullptr;
    }
    FClass* objectClass = storage->FindStoredClass(info.ClassIndex);
    if (!objectClass) {
        Fail(L"an object's class is not registered");
        return nullptr;
    }
    FName name(OwnName(path));
    if (name == FName::NONE) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: the path %s names no object\n", static_cast<const wchar_t*>(WidePath(path)));
        Fail(L"an object path without a name");
        return nullptr;
    }
    FName storageName = storage->GetName();

    // Searching before constructing keeps references to the same stored object pointing at one
    // shared instance instead of separate copies.
    FObject* object = FObject::StaticFindObject(objectClass, outer, name, storageName, 1,
                                                static_cast<int32_t>(m_Language));
    if (object) {
        object->AddRef();
        // For a top object nothing needs skipping, as the stream holds only that object and is
        // given up afterwards. For an embedded one, the surrounding object still has to read what
        // comes next.
        if (!top) {
            // The state that follows inline is read into a scratch object of the
            // same class, so that the rest of the stream is read where it lies.
            FObject* scratch = FObject::StaticConstructObject(objectClass, outer, FName::NONE, FName::NONE,
                                                              FObject::FLAG_ANONYMOUS);
            if (scratch) {
                scratch->Serialize(*this);
                scratch->Release();
            } else {
                Fail(L"the inline state of an existing object cannot be skipped");
            }
        }
        return object;
    }
    object = FObject::StaticConstructObject(objectClass, outer, name, storageName, 0);
    if (!object) {
        Fail(L"an object cannot be created");
        return nullptr;
    }
    object->Lock();
    object->Serialize(*this);
    object->Unlock();
    if (made) *made = true;
    return object;
}

void FStorage::Archive::WriteObject(const FObject* object) {
    int32_t kind = -1;
    // An object that belongs to no storage, or is transient, could not be found again by a reader,
    // so it is written as no object, just like null.
    if (!object || !m_pStorage || object->GetStorage() == FName::NONE || (object->GetFlags() & FObject::FLAG_TRANSIENT)) {
        WriteByteOrder(&kind, sizeof(kind));
        return;
    }
    FObject::Path path = object->GetObjectPath();
    if (object->GetStorage() == m_pStorage->GetName()) {
        kind = 1;
        // The object must have been given to AddObject to have a path here. Otherwise -1 is
        // written after the kind, and ReadObject turns that back into null.
        int32_t index = m_pStorage->FindPath(path);
        if (index < 0) {
            FtLogf(FTextDevice::FORMAT_WARNING, L"FStorage: %s is referred to but has no entry in its storage\n",
                   static_cast<const wchar_t*>(WidePath(path)));
        }
        WriteByteOrder(&kind, sizeof(kind));
        WriteByteOrder(&index, sizeof(index));
        return;
    }
    kind = 2;
    FName storageName = object->GetStorage();
    // The path goes into the name table because the path table holds only paths of this storage.
    // Both indices are taken before anything is written, and the kind goes out first to match
    // ReadObject.
    int32_t pathName = m_pStorage->AddNameText(path);
    int32_t storageIndex = m_pStorage->AddNameText(storageName);
    WriteByteOrder(&kind, sizeof(kind));
    WriteByteOrder(&pathName, sizeof(pathName));
    WriteByteOrder(&storageIndex, sizeof(storageIndex));
}

// ---- FStorage --------------------------------------------------------------

FStorage::FStorage()
    : m_StorageFlags(FLAG_CHANGED),
      m_pObjectCodec(FCodecZip::StaticGetClass()),
      m_pTableCodec(FCodecRaw::StaticGetClass()),
      m_pArchive(nullptr),
      m_Version(VERSION),
      m_aObjects(FMEM_HEAP_MEM1),
      m_aPaths(FMEM_HEAP_MEM1),
      m_aNames(FMEM_HEAP_MEM1),
      m_apSaveObjects(FMEM_HEAP_DEFAULT) {
    m_aObjects.SetGrow(kTableGrow);
    m_aPaths.SetGrow(kTableGrow);
    m_aNames.SetGrow(kTableGrow);
    m_pArchive = new (L"FStorage::Archive") Archive(this);
    OSLockMutex(&ms_Mutex);
    // The storage registers in its constructor, before any file is read. If Load then fails,
    // StaticLoadStorage releases it and the destructor takes it out again.
    FTMap<FName, FStorage*>::Iterator it = ms_mapStorageMap.Find(GetName());
    if (it) storage::Displaced().push_back(it->Value);
    ms_mapStorageMap.Insert(GetName(), this);
    OSUnlockMutex(&ms_Mutex);
}

FStorage::~FStorage() {
    OSLockMutex(&ms_Mutex);
    // A storage that another one of the same name replaced leaves that one
    // registered; the newest one it replaced gets its place back.
    std::vector<FStorage*>& displaced = storage::Displaced();
    FTMap<FName, FStorage*>::Iterator it = ms_mapStorageMap.Find(GetName());
    if (it && it->Value == this) {
        ms_mapStorageMap.Remove(it);
        // Searches from the back to find the newest one waiting. With three storages of one name,
        // the first two wait here. Destroying the third puts the second back into the registry,
        // and the first goes on waiting.
        for (size_t i = displaced.size(); i > 0; i--) {
            if (displaced[i - 1]->GetName() != GetName()) continue;
            ms_mapStorageMap.Insert(GetName(), displaced[i - 1]);
            displaced.erase(displaced.begin() + std::ptrdiff_t(i - 1));
            break;
        }
    } else {
        // This storage was itself replaced, so it only has to leave the waiting list. Otherwise a
        // later destructor would register a dead pointer.
        displaced.erase(std::remove(displaced.begin(), displaced.end(), this), displaced.end());
    }
    OSUnlockMutex(&ms_Mutex);
    // The archive's destructor also closes and deletes a file that is still open.
    FtDelete(m_pArchive);
    m_pArchive = nullptr;
    // Gives back the reference AddObject took on each object, which kept them alive until they
    // could be saved.
    for (int i = 0; i < m_apSaveObjects.GetCount(); i++) m_apSaveObjects[i]->Release();
    m_apSaveObjects.Empty(0);
    m_SaveObjectIndex.Empty();
    EmptyTables();
}

void FStorage::EmptyTables() {
    // Tables and indexes are emptied together, since an index entry is nothing but the number of a
    // row.
    m_aObjects.Empty(0);
    m_aPaths.Empty(0);
    m_aNames.Empty(0);
    m_PathIndex.Empty();
    m_NameIndex.Empty();
    m_EntryIndex.Empty();
}

// The caller owns the returned archive and has to close and delete it. A null result means that
// the path was empty or nothing could be opened.
FArchive* FStorage::StaticOpenFile(const wchar_t* path, uint32_t mode) {
    if (!path || !path[0]) return nullptr;
    if (ms_pFileSource) return ms_pFileSource->Open(path, mode);
    FFileSystem* fileSystem = FtGetFileSystem();
    if (!fileSystem) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: no file system to open %s\n", path);
        return nullptr;
    }
    return fileSystem->CreateFileArchive(path, mode, FtGetTextDevice());
}

void FStorage::StaticFindFiles(const wchar_t* pattern, FTArray<FString>& names) {
    if (ms_pFileSource) {
        ms_pFileSource->FindFiles(pattern, names);
        return;
    }
    FFileSystem* fileSystem = FtGetFileSystem();
    if (!fileSystem) return;
    FTArray<FFileSystem::FindData> found = fileSystem->FindFiles(pattern);
    // Directories are listed too; only files can be storages.
    for (int i = 0; i < found.GetCount(); i++) {
        if ((found[i].Flags & FFileSystem::FIND_FILE) == FFileSystem::FIND_FILE) names.PushBack(found[i].Name);
    }
}

void FStorage::StaticSetFileSource(FileSource* source) {
    OSLockMutex(&ms_Mutex);
    ms_pFileSource = source;
    OSUnlockMutex(&ms_Mutex);
}

// Checks everything that later code relies on before it allocates. The file has to stand at its
// start and is left behind the storage name. name needs room for FName::MAX_LENGTH + 1 characters.
bool FStorage::StaticReadHeader(FArchive* file, const wchar_t* path, Header& header, char* name) {
    int size = file->Size();
    uint8_t bytes[HEADER_SIZE];
    // The extra byte is the length of the name that follows the header.
    if (size < static_cast<int>(HEADER_SIZE) + 1 || file->Read(bytes, HEADER_SIZE) != HEADER_SIZE) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s is too short for a storage file\n", path);
        return false;
    }
    DecodeHeader(bytes, header);
    if (header.Magic != MAGIC) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s is not a storage file\n", path);
        return false;
    }
    if (header.Version != VERSION) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s has version 0x%08x, not 0x%08x\n", path, header.Version,
               static_cast<uint32_t>(VERSION));
        return false;
    }
    // Every table must start inside the file, and the fixed-size object table
    // must end inside it, before anything is allocated for them.
    const uint64_t fileSize = static_cast<uint64_t>(size);
    struct Table {
        uint64_t Offset;
        const wchar_t* What;
    };
    const Table tables[] = {{header.PathTableOffset, L"path table"},
                            {header.ObjectTableOffset, L"object table"},
                            {header.NameTableOffset, L"name table"}};
    for (const Table& table : tables) {
        // An offset of 0 would be the header itself. Once an offset is known to be at most the
        // file size, the subtractions done later from the file size cannot wrap.
        if (table.Offset == 0 || table.Offset > fileSize) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: the %s offset %llu lies outside the file (%d bytes)\n", path,
                   table.What, static_cast<unsigned long long>(table.Offset), size);
            return false;
        }
    }
    // The count is widened to 64 bits before the multiplication, so a huge 32-bit count cannot
    // wrap round to a small product and pass.
    if (static_cast<uint64_t>(header.ObjectCount) * OBJECT_INFO_SIZE > fileSize - header.ObjectTableOffset) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: %u objects do not fit in the file\n", path, header.ObjectCount);
        return false;
    }
    uint8_t length = 0;
    if (file->Read(&length, 1) != 1 || length == 0 || length > FName::MAX_LENGTH ||
        file->Read(name, length) != length) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s holds no valid storage name\n", path);
        return false;
    }
    name[length] = 0;
    // A zero byte inside the stated length would end the text early, so that the name used would
    // differ from the one stored.
    if (strlen(name) != length) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s holds no valid storage name\n", path);
        return false;
    }
    return true;
}

// Takes over opened in each case: it is closed and deleted whether the load succeeds or not, so
// the caller must not touch it afterwards. A null path resets flags, path and object codec, reads
// nothing and returns 1.
int FStorage::Load(const wchar_t* path, FArchive* opened) {
    m_pArchive->DiscardFile();
    if (!path) {
        if (opened) {
            opened->Close();
            FtDelete(opened);
        }
        m_StorageFlags = 0;
        m_FilePath = L"";
        m_pObjectCodec = FCodecZip::StaticGetClass();
        return 1;
    }
    FArchive* file = opened;
    if (file) {
        // StaticLoadStorage has already read the header from this file, so it has to be read again
        // from the start.
        file->Seek(0);
    } else {
        file = StaticOpenFile(path, FILE_READ);
    }
    if (!file) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: cannot open %s\n", path);
        return 0;
    }
    // From here the archive owns the file, and DiscardFile is enough to clean up on each way out.
    m_pArchive->m_pFile = file;

    Header header;
    char name[FName::MAX_LENGTH + 1];
    if (!StaticReadHeader(file, path, header, name)) {
        m_pArchive->DiscardFile();
        return 0;
    }
    // The tables are read beside the ones the storage has: a file that
    // fails leaves a storage that was loaded before as it was, instead of
    // registered under its name with nothing in it.
    const uint32_t previousFlags = m_pArchive->GetFlags();
    const FString previousPath = m_FilePath;
    // Set before the tables are read so that the messages of ReadTable and ReadObjectTable name
    // the new file. A failure puts the old path back.
    m_FilePath = path;
    uint32_t archiveFlags = FArchive::FLAG_LOADING | FArchive::FLAG_SWAP;
    // The header's flag word decides the byte order of tables and object streams. The header and
    // the object table are little-endian in either case.
    if (header.Flags == NATIVE_FLAGS) archiveFlags |= FArchive::FLAG_NATIVE;
    m_pArchive->Prepare(archiveFlags);

    FTArray<Name> paths(FMEM_HEAP_MEM1);
    FTArray<Name> names(FMEM_HEAP_MEM1);
    FTArray<ObjectInfo> objects(FMEM_HEAP_MEM1);
    // One codec object serves both tables.
    FClass* tableCodec = CodecClass(header.TableCodec);
    FObject* codecObject =
        FObject::StaticConstructObject(tableCodec, this, FName::NONE, FName::NONE, FObject::FLAG_TRANSIENT);
    FCodec* codec = static_cast<FCodec*>(codecObject);
    // The order matters: object entries are checked against the sizes of both other tables, so
    // those have to be complete first. The first failure skips the rest.
    bool ok = codec && ReadTable(paths, codec, header.PathTableOffset, header.PathCount, L"path table") &&
              ReadTable(names, codec, header.NameTableOffset, header.NameCount, L"name table") &&
              ReadObjectTable(objects, header, static_cast<uint32_t>(paths.GetCount()),
                              static_cast<uint32_t>(names.GetCount()));
    if (codecObject) codecObject->Release();
    m_pArchive->m_ReadEnd = 0;
    // The file is not needed once the tables are in memory. LoadObject opens it again by its path
    // when an object is asked for.
    m_pArchive->DiscardFile();
    if (!ok) {
        m_FilePath = previousPath;
        m_pArchive->Prepare(previousFlags);
        return 0;
    }

    // The old tables move into the local arrays and are freed on return. Nothing after this point
    // can fail, so the storage never ends up with a mixture of old and new tables.
    m_aPaths.Swap(paths);
    m_aNames.Swap(names);
    m_aObjects.Swap(objects);
    m_aPaths.SetGrow(kTableGrow);
    m_aNames.SetGrow(kTableGrow);
    m_aObjects.SetGrow(kTableGrow);
    // Needed after the swap because the old indexes hold row numbers of the tables that have just
    // left.
    RebuildIndexes();
    m_Header = header;
    m_Version = header.Version;
    m_pObjectCodec = CodecClass(header.ObjectCodec);
    m_pTableCodec = tableCodec;
    if (header.Flags == NATIVE_FLAGS) {
        m_StorageFlags |= FLAG_BIG_ENDIAN;
    } else {
        m_StorageFlags &= ~FLAG_BIG_ENDIAN;
    }
    m_StorageFlags &= ~FLAG_CHANGED;
    return 1;
}

bool FStorage::ReadTable(FTArray<Name>& table, FCodec* codec, uint64_t offset, uint32_t count, const wchar_t* what) {
    FArchive* file = m_pArchive->m_pFile;
    const uint64_t fileSize = static_cast<uint64_t>(file->Size());
    file->Seek(static_cast<int>(static_cast<uint32_t>(offset)));
    m_pArchive->m_ReadEnd = fileSize;
    if (!m_pArchive->BeginCodec(codec, FCodec::TYPE_DECODE)) return false;
    // A count the table's bytes cannot hold is refused before anything is allocated.
    uint64_t bound = codec->GetDecodedBound(fileSize - offset);
    // Each entry takes at least 8 decoded bytes, so a count of 1000 needs a bound of 8000 or more.
    // The header's count alone is no reason to reserve memory.
    if (static_cast<uint64_t>(count) * kTableEntryMin > bound) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: %u entries do not fit in the %s\n",
               static_cast<const wchar_t*>(m_FilePath), count, what);
        m_pArchive->EndCodec();
        return false;
    }
    table.Empty(0);
    uint64_t rawFit = (fileSize - offset) / kTableEntryMin;
    // Reserves no more than the encoded bytes would hold without compression: with 800 bytes left
    // and a count of 5000, room is made for 100. A compressed table that really holds more grows
    // inside the loop.
    int reserve = static_cast<int>(count < rawFit ? count : rawFit);
    if (reserve > 0) {
        if (!FtMemCanAllocate(static_cast<uint64_t>(reserve) * sizeof(Name), table.GetHeapFlags())) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: no memory for the %u entries of the %s\n",
                   static_cast<const wchar_t*>(m_FilePath), count, what);
            m_pArchive->EndCodec();
            return false;
        }
        table.GrowTo(reserve, sizeof(Name), alignof(Name));
    }
    bool ok = true;
    char text[MAX_TEXT + 1];
    for (uint32_t i = 0; i < count && ok; i++) {
        uint32_t length = 0, value = 0;
        *m_pArchive >> length >> value;
        if (m_pArchive->IsFailed()) {
            ok = false;
            break;
        }
        // The buffer has a fixed size, so the length has to be refused before the text is read
        // into it.
        if (length > MAX_TEXT) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: entry %u of the %s is %u characters long\n",
                   static_cast<const wchar_t*>(m_FilePath), i, what, length);
            ok = false;
            break;
        }
        if (length && m_pArchive->Read(text, length) != length) {
            ok = false;
            break;
        }
        // Grown by doubling: a compressed table may hold more entries than its bytes suggest.
        if (table.GetCount() == table.GetCapacity()) {
            int grown = table.GetCapacity() ? table.GetCapacity() * 2 : kTableGrow;
            if (!FtMemCanAllocate(static_cast<uint64_t>(grown) * sizeof(Name), table.GetHeapFlags())) {
                FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: no memory for the entries of the %s\n",
                       static_cast<const wchar_t*>(m_FilePath), what);
                ok = false;
                break;
            }
            table.GrowTo(grown, sizeof(Name), alignof(Name));
        }
        // The checks above made sure there is capacity, so adding one row here does not need to
        // grow the array.
        int at = table.Add(1);
        table[at].Value = value;
        // A failed copy clears ok, which ends the loop through its condition and makes the whole
        // table count as unreadable.
        if (!table[at].SetText(text, length, kTextTag)) ok = false;
    }
    if (!ok || m_pArchive->IsFailed()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: the %s cannot be read\n", static_cast<const wchar_t*>(m_FilePath),
               what);
        ok = false;
    }
    // Each return after a successful BeginCodec ends the codec first, because Load uses the same
    // codec object for the next table.
    m_pArchive->EndCodec();
    return ok;
}

// Checks each index and range of an entry once, so that FindStoredClass, ResolveOuter and
// LoadObject can index the tables later without testing again. A single bad entry rejects the
// whole table.
bool FStorage::ReadObjectTable(FTArray<ObjectInfo>& objects, const Header& header, uint32_t paths, uint32_t names) {
    FArchive* file = m_pArchive->m_pFile;
    const uint64_t fileSize = static_cast<uint64_t>(file->Size());
    const uint32_t count = header.ObjectCount;
    file->Seek(static_cast<int>(static_cast<uint32_t>(header.ObjectTableOffset)));
    objects.Empty(0);
    // The whole table lies inside the file (checked with the header).
    if (!FtMemCanAllocate(static_cast<uint64_t>(count) * sizeof(ObjectInfo), objects.GetHeapFlags())) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: no memory for %u object entries\n",
               static_cast<const wchar_t*>(m_FilePath), count);
        return false;
    }
    if (count) objects.GrowTo(static_cast<int>(count), sizeof(ObjectInfo), alignof(ObjectInfo));
    for (uint32_t i = 0; i < count; i++) {
        uint8_t bytes[OBJECT_INFO_SIZE];
        if (file->Read(bytes, OBJECT_INFO_SIZE) != OBJECT_INFO_SIZE) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: the object table ends early\n",
                   static_cast<const wchar_t*>(m_FilePath));
            return false;
        }
        ObjectInfo info;
        DecodeObjectInfo(bytes, info);
        const wchar_t* fault = nullptr;
        if (info.PathIndex >= paths) {
            fault = L"path index";
        } else if (info.ClassIndex >= names) {
            fault = L"class index";
        } else if (info.OuterStorageIndex < -1 || (info.OuterStorageIndex >= 0 &&
                                                    static_cast<uint32_t>(info.OuterStorageIndex) >= names)) {
            fault = L"outer storage index";
        } else if (info.OuterIndex < -1 ||
                   (info.OuterIndex >= 0 &&
                    static_cast<uint32_t>(info.OuterIndex) >= (info.OuterStorageIndex == -1 ? paths : names))) {
            // The outer index counts in the path table when the outer lies in this storage
            // (OuterStorageIndex is -1) and in the name table otherwise. With 10 paths and 50
            // names, index 20 is valid only for an outer in another storage.
            fault = L"outer index";
        } else if (info.DataOffset > fileSize || info.DataSize > fileSize - info.DataOffset) {
            // The size is compared with what is left behind the offset, since the sum of two
            // 64-bit values from the file could wrap.
            fault = L"data offset or size";
        }
        if (fault) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: object entry %u has a bad %s\n",
                   static_cast<const wchar_t*>(m_FilePath), i, fault);
            return false;
        }
        // A language outside the known range makes the entry neutral instead of refusing the file.
        if (info.Language >= LANGUAGE_LIMIT) info.Language = 0;
        objects.PushBack(info);
    }
    return true;
}

int FStorage::FindText(const FTArray<Name>& table, const HashIndex& index, const char* text) {
    if (!text) return -1;
    const uint32_t hash = storage::HashText(text);
    for (int i = index.First(hash); i >= 0; i = index.Next(i)) {
        // The stored hash is compared first because it is cheap and rules out most other texts of
        // the bucket. The text comparison then decides, as different texts can share a hash.
        if (index.GetHash(i) == hash && table[i].pText && strcmp(table[i].pText, text) == 0) return i;
    }
    return -1;
}

void FStorage::IndexLastText(const FTArray<Name>& table, HashIndex& index) {
    const char* text = table[table.GetCount() - 1].pText;
    // Only the first entry of a text is found, as a walk of the table would.
    bool searchable = text && FindText(table, index, text) < 0;
    // A repeated text still gets an index entry, though one that cannot be found, so that entry
    // numbers and row numbers stay equal.
    index.Add(text ? storage::HashText(text) : 0, searchable);
}

void FStorage::RebuildIndexes() {
    m_PathIndex.Empty();
    m_NameIndex.Empty();
    m_EntryIndex.Empty();
    // Each text is entered after the entries before it, so an earlier copy of
    // a text (a damaged table may repeat one) keeps being the one found.
    for (int i = 0; i < m_aPaths.GetCount(); i++) {
        const char* text = m_aPaths[i].pText;
        m_PathIndex.Add(text ? storage::HashText(text) : 0, text && FindText(m_aPaths, m_PathIndex, text) < 0);
    }
    for (int i = 0; i < m_aNames.GetCount(); i++) {
        const char* text = m_aNames[i].pText;
        m_NameIndex.Add(text ? storage::HashText(text) : 0, text && FindText(m_aNames, m_NameIndex, text) < 0);
    }
    for (int i = 0; i < m_aObjects.GetCount(); i++) m_EntryIndex.Add(storage::HashNumber(m_aObjects[i].PathIndex), true);
}

// Returns the row of the text and adds it only when it is new, so a text used by many objects is
// stored once. text must not be null.
int FStorage::AddNameText(const char* text) {
    int index = FindText(m_aNames, m_NameIndex, text);
    if (index >= 0) return index;
    storage::GrowByHalf(m_aNames);
    index = m_aNames.Add(1);
    // The row has to hold its text before IndexLastText runs, because that reads the text back
    // from the table.
    m_aNames[index].SetText(text, static_cast<uint32_t>(strlen(text)), nullptr);
    IndexLastText(m_aNames, m_NameIndex);
    return index;
}

int FStorage::ChooseEntry(uint32_t pathIndex, uint32_t language) const {
    uint32_t wanted = language == 0xFFFFFFFFu ? static_cast<uint32_t>(FObject::StaticGetLanguage()) : language;
    // The first entry in the wanted language, else the last neutral one; the
    // index gives a path's entries newest first.
    int found = -1;
    int neutral = -1;
    const uint32_t hash = storage::HashNumber(pathIndex);
    for (int i = m_EntryIndex.First(hash); i >= 0; i = m_EntryIndex.Next(i)) {
        const ObjectInfo& info = m_aObjects[i];
        if (info.PathIndex != pathIndex) continue;
        // Overwritten by each match, so the oldest one remains. Take entries 0 (neutral), 3 and 5
        // (wanted) and 7 (neutral): the walk visits 7, 5, 3, 0, neutral is set once to 7, found
        // goes from 5 to 3, and 3 is returned.
        if (info.Language == wanted) found = i;
        if (info.Language == 0 && neutral < 0) neutral = i;
    }
    return found >= 0 ? found : neutral;
}

bool FStorage::HasEntryWithPath(uint32_t pathIndex) const {
    const uint32_t hash = storage::HashNumber(pathIndex);
    for (int i = m_EntryIndex.First(hash); i >= 0; i = m_EntryIndex.Next(i)) {
        // Different path indices can share a bucket, so reaching an entry proves nothing until its
        // path index is compared.
        if (m_aObjects[i].PathIndex == pathIndex) return true;
    }
    return false;
}

// Searches by path, by class or by both, and returns an entry number or -1. LoadObject accepts -1
// and returns null, so callers may pass the result straight on.
int FStorage::FindObject(const char* path, FClass* objectClass, uint32_t language) {
    if (m_Version != VERSION) return -1;
    if (!path && !objectClass) return -1;
    int pathIndex = -1;
    if (path) {
        pathIndex = FindPath(path);
        if (pathIndex < 0) return -1;
    }
    int classIndex = -1;
    if (objectClass) {
        FName className = objectClass->GetName();
        // Class names share the table with all other names. A class missing from it cannot belong
        // to an entry, so the search ends early.
        classIndex = FindText(m_aNames, m_NameIndex, className);
        if (classIndex < 0) return -1;
    }
    uint32_t wanted = language == 0xFFFFFFFFu ? static_cast<uint32_t>(FObject::StaticGetLanguage()) : language;
    int neutral = -1;
    if (path) {
        // The path's entries, newest first: the first in the wanted language,
        // else the last neutral one.
        int found = -1;
        for (int i = m_EntryIndex.First(storage::HashNumber(static_cast<uint32_t>(pathIndex))); i >= 0;
             i = m_EntryIndex.Next(i)) {
            const ObjectInfo& info = m_aObjects[i];
            if (info.PathIndex != static_cast<uint32_t>(pathIndex)) continue;
            if (objectClass && info.ClassIndex != static_cast<uint32_t>(classIndex)) continue;
            if (info.Language == wanted) found = i;
            if (info.Language == 0 && neutral < 0) neutral = i;
        }
        return found >= 0 ? found : neutral;
    }
    // Without a path there is no index to use, so all entries are walked. Going forwards,
    // returning at the first wanted one and overwriting neutral gives the same preference as the
    // backward walk above.
    for (int i = 0; i < m_aObjects.GetCount(); i++) {
        const ObjectInfo& info = m_aObjects[i];
        if (info.ClassIndex != static_cast<uint32_t>(classIndex)) continue;
        if (info.Language == wanted) return i;
        if (info.Language == 0) neutral = i;
    }
    return neutral;
}

FClass* FStorage::FindStoredClass(uint32_t classIndex) {
    // The index needs no check here, as ReadObjectTable has refused entries that point outside the
    // name table.
    const char* text = m_aNames[classIndex].pText;
    FClass* objectClass = FClass::StaticFindClass(text);
    if (!objectClass) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: no class %s is registered\n",
               static_cast<const wchar_t*>(m_FilePath), static_cast<const wchar_t*>(WidePath(text)));
        return nullptr;
    }
    // Class descriptions, members and storages are never stored as objects:
    // data naming them are damaged.
    FClass* fieldClass = FField::StaticGetClass();
    FClass* storageClass = FStorage::StaticGetClass();
    if (objectClass == fieldClass || objectClass->IsDerivedFrom(fieldClass) || objectClass == storageClass ||
        objectClass->IsDerivedFrom(storageClass)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: objects of class %s cannot be stored\n",
               static_cast<const wchar_t*>(m_FilePath), static_cast<const wchar_t*>(WidePath(text)));
        return nullptr;
    }
    // An abstract base has no object of its own to load into.
    if (!objectClass->IsConstructible()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: class %s is abstract and cannot be loaded\n",
               static_cast<const wchar_t*>(m_FilePath), static_cast<const wchar_t*>(WidePath(text)));
        return nullptr;
    }
    return objectClass;
}

bool FStorage::ResolveOuter(const ObjectInfo& info, FObject** outer) {
    *outer = nullptr;
    // An object without an outer is a success with a null outer. False is returned only when an
    // outer is named but cannot be had, and the object must then not be created without it.
    if (info.OuterIndex == -1) return true;
    FStorage* storage = this;
    const char* outerPath = nullptr;
    if (info.OuterStorageIndex == -1) {
        outerPath = m_aPaths[info.OuterIndex].pText;
    } else {
        outerPath = m_aNames[info.OuterIndex].pText;
        // May load further storage files from the search patterns, so an outer can bring a whole
        // storage into memory.
        storage = StaticFindStorage(FName(m_aNames[info.OuterStorageIndex].pText));
    }
    FObject* object = nullptr;
    // Objects made from here on are made by this load.
    const uint64_t firstMade = FObject::StaticGetNextSerial();
    if (storage) {
        // The lock on another storage spans both lookup and load, so the entry number found still
        // fits the table when it is used.
        if (storage != this) storage->Lock();
        int index = storage->FindObject(outerPath, nullptr, 0xFFFFFFFFu);
        object = storage->LoadObject(index, 0xFFFFFFFFu, 0);
        if (storage != this) storage->Unlock();
    }
    if (!object) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: the outer object %s cannot be loaded\n",
               static_cast<const wchar_t*>(m_FilePath), static_cast<const wchar_t*>(WidePath(outerPath)));
        return false;
    }
    // A freshly loaded outer keeps the load's reference and stays alive, also
    // when objects read meanwhile took references of their own (a skeletal
    // model read as the outer of its skeleton holds that skeleton): so every
    // outer a load made holds exactly one reference that whoever asked for
    // the load may let go of, without taking one its holders own. An outer
    // that was alive before is held by others.
    if (object->GetSerial() < firstMade) object->Release();
    *outer = object;
    return true;
}

void FStorage::CloseFileAfterLoad(uint32_t flags, bool opened) {
    // A flags value of 0 closes the file only if this load opened it. A nested load finds it
    // already open and so leaves it to the read around it. LOAD_CLOSE also closes a file that was
    // open before, unless LOAD_KEEP_OPEN is given with it.
    bool close = (flags & LOAD_CLOSE) && !(flags & LOAD_KEEP_OPEN);
    if (close || (flags == 0 && opened)) m_pArchive->DiscardFile();
}

// Resolves the outer, looks for a living object, and only then opens the file and decodes the
// entry's stream. The result carries one reference for the caller. made is true only when this
// call read the object, which tells StaticLoadObject whether to run PostLoad.
FObject* FStorage::LoadObject(int index, uint32_t language, uint32_t flags, bool* made) {
    if (made) *made = false;
    if (m_Version != VERSION || index < 0 || index >= m_aObjects.GetCount()) return nullptr;
    LoadDepth depth;
    if (depth.TooDeep()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: objects nest too deeply\n", static_cast<const wchar_t*>(m_FilePath));
        m_pArchive->Fail(L"objects nest too deeply");
        return nullptr;
    }
    Archive* archive = m_pArchive;
    // A load asked for from inside the read of another object of this storage
    // (a constructor that loads a shared object by name) puts the stream back
    // where that read stood, as an object reference does.
    struct Resume {
        Archive* archive;
        bool nested;
        Archive::State state;
        ~Resume() {
            if (nested) archive->RestoreState(state);
        }
    } resume{archive, archive->m_Depth > 0 && archive->m_pFile, {}};
    // Saved before m_Language is overwritten, so that the interrupted read gets its language back
    // too. The destructor of resume restores it on each return below, early ones included.
    if (resume.nested) resume.state = archive->SaveState();
    archive->m_Language = language;
    const ObjectInfo info = m_aObjects[index];
    const char* path = m_aPaths[info.PathIndex].pText;

    FObject* outer = nullptr;
    // This may load the outer through the same archive, so it has to be finished before this
    // entry's own stream is positioned and started.
    if (!ResolveOuter(info, &outer)) return nullptr;
    // Loading the outer used the archive: the language is this load's again.
    archive->m_Language = language;

    FClass* objectClass = FindStoredClass(info.ClassIndex);
    if (!objectClass) return nullptr;
    FName name(OwnName(path));
    if (name == FName::NONE) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: the path %s names no object\n", static_cast<const wchar_t*>(WidePath(path)));
        return nullptr;
    }
    FObject* object = FObject::StaticFindObject(objectClass, outer, name, GetName(), 1, GetLanguage());
    if (object) {
        // The caller gets a reference of its own even when the object was shared, so it can
        // release the result in the same way in both cases.
        object->AddRef();
        if ((flags & LOAD_CLOSE) && !(flags & LOAD_KEEP_OPEN)) archive->DiscardFile();
        return object;
    }

    bool opened = false;
    if (!archive->m_pFile) {
        archive->m_pFile = StaticOpenFile(m_FilePath, FILE_READ);
        if (!archive->m_pFile) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: cannot open %s\n", static_cast<const wchar_t*>(m_FilePath));
            return nullptr;
        }
        opened = true;
    }
    // Prepare clears the failure mark, so only the outermost load may call it. At a greater depth
    // it would hide a failure of the read that is still going on around this one.
    if (archive->m_Depth == 0) archive->Prepare((archive->GetFlags() & ~FArchive::FLAG_SAVING) | FArchive::FLAG_LOADING);
    archive->m_Depth++;
    archive->m_pFile->Seek(static_cast<int>(static_cast<uint32_t>(info.DataOffset)));
    // The stream runs to its own end (a zlib stream ends by itself; raw data
    // end where the object's state does). A data size of 0 says nothing; a
    // stated one bounds the bytes the stream may take.
    archive->m_ReadEnd = info.DataSize ? info.DataOffset + info.DataSize : static_cast<uint64_t>(archive->m_pFile->Size());

    // A codec object for each load keeps a nested load from destroying the buffer of the
    // interrupted one.
    FObject* codecObject =
        FObject::StaticConstructObject(m_pObjectCodec, this, FName::NONE, FName::NONE, FObject::FLAG_TRANSIENT);
    FCodec* codec = static_cast<FCodec*>(codecObject);
    object = nullptr;
    if (codec && archive->BeginCodec(codec, FCodec::TYPE_DECODE)) {
        // The stream begins with the object's reference to itself.
        int32_t kind = -1;
        uint32_t pathIndex = 0;
        *archive >> kind >> pathIndex;
        if (!archive->IsFailed()) {
            // Makes sure the offset leads to this object's own stream and that decoding gives
            // sensible values before any object is built from it.
            if (kind != 0 || pathIndex != info.PathIndex) {
                archive->Fail(L"an object's data do not begin with its own reference");
            } else {
                // Passing the entry number keeps the language variant that was asked for, instead
                // of letting ReadEmbedded choose one again.
                object = archive->ReadEmbedded(pathIndex, index, true, made);
            }
        }
        archive->EndCodec();
    }
    if (codecObject) codecObject->Release();
    // Also covers a codec that could not be constructed. For a nested load, resume puts the outer
    // codec back on return.
    archive->m_pCodec = nullptr;
    archive->m_Depth--;

    // The mark is shared by all loads on this archive, so a nested failure makes the surrounding
    // loads fail as well. A half-read object is released and never handed out.
    if (archive->IsFailed()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s: the object %s cannot be read\n",
               static_cast<const wchar_t*>(m_FilePath), static_cast<const wchar_t*>(WidePath(path)));
        if (object) object->Release();
        object = nullptr;
        if (made) *made = false;
    }
    CloseFileAfterLoad(flags, opened);
    return object;
}

void FStorage::Dump(FTextDevice* device) {
    FObject::Dump(device);
    if (!device) return;
    wchar_t storageName[FName::MAX_LENGTH + 2];
    FName name = GetName();
    ToWide(storageName, FName::MAX_LENGTH + 2, name);
    device->Logf(L"Storage: %s\n", storageName);
    for (int i = 0; i < m_aObjects.GetCount(); i++) {
        const ObjectInfo& info = m_aObjects[i];
        // Entries are printed even if an index does not fit its table, with an empty text in its
        // place.
        const char* path = info.PathIndex < static_cast<uint32_t>(m_aPaths.GetCount()) ? m_aPaths[info.PathIndex].pText : "";
        const char* className =
            info.ClassIndex < static_cast<uint32_t>(m_aNames.GetCount()) ? m_aNames[info.ClassIndex].pText : "";
        device->Logf(L"ObjectInfoV2 %04i (Class): %s (%s)\n", i + 1, static_cast<const wchar_t*>(WidePath(path)),
                     static_cast<const wchar_t*>(WidePath(className)));
    }
    device->Logf(L"\n");
}

// ---- writing ---------------------------------------------------------------

void FStorage::SetBigEndian(int bigEndian) {
    // Sets the byte order that Save will use for tables and object streams. Load overwrites it
    // with that of the file.
    if (bigEndian) {
        m_StorageFlags |= FLAG_BIG_ENDIAN;
    } else {
        m_StorageFlags &= ~FLAG_BIG_ENDIAN;
    }
}

void FStorage::SetCodecs(FClass* tableCodec, FClass* objectCodec) {
    // A class that is neither codec leaves the earlier choice as it is, so Save can rely on both
    // having a valid number.
    if (CodecNumber(tableCodec) >= 0) m_pTableCodec = tableCodec;
    if (CodecNumber(objectCodec) >= 0) m_pObjectCodec = objectCodec;
}

// Collects an object for Save and returns its row, or -1 if it cannot be stored. Outers in the
// same storage are added first by recursion. The object keeps an added reference until the storage
// is destroyed.
int FStorage::AddObject(FObject* object) {
    if (!object) return -1;
    // Entries read from a file have no objects to write.
    if (m_apSaveObjects.GetCount() != m_aObjects.GetCount()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: a storage read from a file cannot take objects to write\n");
        return -1;
    }
    // Adding an object again returns its existing row, so objects that share an outer can each ask
    // for it without a duplicate.
    const uint32_t objectHash = storage::HashAddress(object);
    for (int i = m_SaveObjectIndex.First(objectHash); i >= 0; i = m_SaveObjectIndex.Next(i)) {
        if (m_apSaveObjects[i] == object) return i;
    }
    FName storageName = GetName();
    FObject::Path path = object->GetObjectPath();
    if (object->GetStorage() != storageName || (object->GetFlags() & FObject::FLAG_TRANSIENT) || !path.Text[0]) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s cannot be stored in this storage\n",
               static_cast<const wchar_t*>(WidePath(path)));
        return -1;
    }
    uint32_t language = static_cast<uint32_t>(object->GetLanguage());
    if (language >= LANGUAGE_LIMIT) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s has the language %u, which no storage holds\n",
               static_cast<const wchar_t*>(WidePath(path)), language);
        return -1;
    }
    if (!object->GetClass()) return -1;

    ObjectInfo info;
    info.OuterIndex = -1;
    info.OuterStorageIndex = -1;
    if (FObject* outer = object->GetOuter()) {
        FName outerStorage = outer->GetStorage();
        if (outerStorage == storageName) {
            // The recursion enters the outer's path, which the lookup below then finds. For C in B
            // in A, all in this storage, the rows come out as A, B, C. It also runs before this
            // object adds anything, so the parallel tables stay in step.
            if (AddObject(outer) < 0) return -1;
            info.OuterIndex = FindPath(outer->GetObjectPath());
        } else if (outerStorage != FName::NONE) {
            // An outer elsewhere is stored as two name-table rows, its path and its storage.
            // ResolveOuter uses OuterStorageIndex to tell the two forms apart.
            info.OuterIndex = AddNameText(outer->GetObjectPath());
            info.OuterStorageIndex = AddNameText(outerStorage);
        } else {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: the outer of %s belongs to no storage\n",
                   static_cast<const wchar_t*>(WidePath(path)));
            return -1;
        }
    }
    // The path may be there already when another language variant was added, and both entries then
    // share one path row.
    int pathIndex = FindPath(path);
    if (pathIndex < 0) {
        storage::GrowByHalf(m_aPaths);
        pathIndex = m_aPaths.Add(1);
        m_aPaths[pathIndex].SetText(path, static_cast<uint32_t>(strlen(path)), nullptr);
        IndexLastText(m_aPaths, m_PathIndex);
    }
    // Variants of one path differ in their language.
    const uint32_t pathHash = storage::HashNumber(static_cast<uint32_t>(pathIndex));
    for (int i = m_EntryIndex.First(pathHash); i >= 0; i = m_EntryIndex.Next(i)) {
        if (m_aObjects[i].PathIndex == static_cast<uint32_t>(pathIndex) && m_aObjects[i].Language == language) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: %s is stored twice in language %u\n",
                   static_cast<const wchar_t*>(WidePath(path)), language);
            return -1;
        }
    }
    FName className = object->GetClass()->GetName();
    info.PathIndex = static_cast<uint32_t>(pathIndex);
    info.ClassIndex = static_cast<uint32_t>(AddNameText(className));
    info.Language = language;
    // Nothing below is refused any more. m_apSaveObjects, m_aObjects and their two indexes each
    // gain one row here, and row i must mean the same object in all of them.
    object->AddRef();
    storage::GrowByHalf(m_apSaveObjects);
    storage::GrowByHalf(m_aObjects);
    m_apSaveObjects.PushBack(object);
    m_SaveObjectIndex.Add(objectHash, true);
    m_EntryIndex.Add(pathHash, true);
    return m_aObjects.PushBack(info);
}

// Writes a first header, the name, the object streams, the path and name tables and the object
// table, then the header again. Once ok is false the remaining steps are skipped, and the result
// is 0. The file stays the caller's throughout.
int FStorage::Save(FArchive* file) {
    // The file has to be at position 0 because offsets are taken from its position and the header
    // is rewritten at its start.
    if (!file || !file->IsStoring() || file->Tell() != 0) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: a storage is written to a new file opened for writing\n");
        return 0;
    }
    if (m_apSaveObjects.GetCount() != m_aObjects.GetCount()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: a storage read from a file cannot be written\n");
        return 0;
    }
    int tableCodec = CodecNumber(m_pTableCodec);
    int objectCodec = CodecNumber(m_pObjectCodec);
    Archive* archive = m_pArchive;
    // A file still open from earlier loads is closed before the archive is pointed at the caller's
    // file.
    archive->DiscardFile();
    archive->m_pFile = file;
    uint32_t archiveFlags = FArchive::FLAG_SAVING | FArchive::FLAG_SWAP;
    if (m_StorageFlags & FLAG_BIG_ENDIAN) archiveFlags |= FArchive::FLAG_NATIVE;
    archive->Prepare(archiveFlags);

    Header header;
    header.Magic = MAGIC;
    header.Version = VERSION;
    header.Reserved1 = 101;
    header.Flags = (m_StorageFlags & FLAG_BIG_ENDIAN) ? static_cast<uint32_t>(NATIVE_FLAGS) : 0u;
    header.ObjectCodec = static_cast<uint32_t>(objectCodec);
    header.TableCodec = static_cast<uint32_t>(tableCodec);

    // The header is written again at the end, with the tables' places.
    uint8_t bytes[HEADER_SIZE];
    EncodeHeader(header, bytes);
    bool ok = file->Write(bytes, HEADER_SIZE) == HEADER_SIZE;
    FName storageName = GetName();
    const char* nameText = storageName;
    uint8_t length = static_cast<uint8_t>(strlen(nameText));
    ok = ok && file->Write(&length, 1) == 1 && file->Write(nameText, length) == length;

    // One codec object serves every object's stream (each begins it afresh):
    // a codec object per stream would add a name per object to the names.
    FObject* objectCodecObject =
        ok ? FObject::StaticConstructObject(m_pObjectCodec, this, FName::NONE, FName::NONE, FObject::FLAG_TRANSIENT)
           : nullptr;
    ok = ok && objectCodecObject;
    for (int i = 0; ok && i < m_aObjects.GetCount(); i++) {
        ObjectInfo& info = m_aObjects[i];
        FObject* object = m_apSaveObjects[i];
        info.DataOffset = static_cast<uint64_t>(file->Tell());
        FObject* codec = objectCodecObject;
        if (!archive->BeginCodec(static_cast<FCodec*>(codec), FCodec::TYPE_ENCODE)) {
            ok = false;
        } else {
            // The object's reference to itself, then its state.
            int32_t kind = 0;
            *archive << kind << info.PathIndex;
            object->Lock();
            // May add names through WriteName and WriteObject, but must not add objects, as the
            // loop counts on rows and saved objects matching.
            object->Serialize(*archive);
            object->Unlock();
            archive->EndCodec();
        }
        // Taken after EndCodec, which may still write the tail of the stream. Measured earlier,
        // the size would cut that tail off for a reader.
        info.DataSize = static_cast<uint64_t>(file->Tell()) - info.DataOffset;
        ok = ok && !archive->IsFailed();
    }
    if (objectCodecObject) objectCodecObject->Release();

    // Both tables come after all object streams, because only then is the name table complete.
    FTArray<Name>* tables[] = {&m_aPaths, &m_aNames};
    uint64_t offsets[2] = {0, 0};
    for (int t = 0; ok && t < 2; t++) {
        offsets[t] = static_cast<uint64_t>(file->Tell());
        FObject* codec = FObject::StaticConstructObject(m_pTableCodec, this, FName::NONE, FName::NONE,
                                                        FObject::FLAG_TRANSIENT);
        if (!codec || !archive->BeginCodec(static_cast<FCodec*>(codec), FCodec::TYPE_ENCODE)) {
            ok = false;
        } else {
            FTArray<Name>& table = *tables[t];
            for (int i = 0; i < table.GetCount(); i++) {
                // A row without a text is written as length 0, which ReadTable reads back as an
                // empty text.
                const char* text = table[i].pText ? table[i].pText : "";
                uint32_t textLength = static_cast<uint32_t>(strlen(text));
                *archive << textLength << table[i].Value;
                if (textLength) archive->Write(text, textLength);
            }
            archive->EndCodec();
        }
        if (codec) codec->Release();
        ok = ok && !archive->IsFailed();
    }

    // Written last and without a codec: the offsets and sizes in it were filled in while the
    // streams were written.
    header.ObjectTableOffset = static_cast<uint64_t>(file->Tell());
    for (int i = 0; ok && i < m_aObjects.GetCount(); i++) {
        uint8_t entry[OBJECT_INFO_SIZE];
        EncodeObjectInfo(m_aObjects[i], entry);
        ok = file->Write(entry, OBJECT_INFO_SIZE) == OBJECT_INFO_SIZE;
    }
    if (ok) {
        // Remembered so that the file stands at its end again after the header has been rewritten.
        int end = file->Tell();
        header.ObjectCount = static_cast<uint32_t>(m_aObjects.GetCount());
        header.PathCount = static_cast<uint32_t>(m_aPaths.GetCount());
        header.PathTableOffset = offsets[0];
        header.NameCount = static_cast<uint32_t>(m_aNames.GetCount());
        header.NameTableOffset = offsets[1];
        EncodeHeader(header, bytes);
        file->Seek(0);
        ok = file->Write(bytes, HEADER_SIZE) == HEADER_SIZE;
        file->Seek(end);
        file->Flush();
    }
    // The caller keeps its file.
    archive->m_pFile = nullptr;
    archive->m_pCodec = nullptr;
    archive->Prepare(FArchive::FLAG_LOADING | FArchive::FLAG_SWAP |
                     ((m_StorageFlags & FLAG_BIG_ENDIAN) ? static_cast<uint32_t>(FArchive::FLAG_NATIVE) : 0u));
    if (!ok) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: the storage %s could not be written\n",
               static_cast<const wchar_t*>(storageName.GetString()));
        return 0;
    }
    m_Header = header;
    return 1;
}

// ---- the registry ----------------------------------------------------------

void FStorage::StaticInit() {}

void FStorage::StaticExit() {
    // Held while the storages are destroyed, although each destructor locks it again on the same
    // thread, so the mutex has to allow that. StaticLoadStorage and StaticFindStorage nest in the
    // same way.
    OSLockMutex(&ms_Mutex);
    // Collected first: each destructor takes its storage out of the registry.
    FTArray<FStorage*> storages(FMEM_HEAP_DEFAULT);
    for (FTMap<FName, FStorage*>::Iterator it = ms_mapStorageMap.Begin(); it; ++it) storages.PushBack(it->Value);
    // Replaced ones too: nothing else holds them.
    for (FStorage* displaced : storage::Displaced()) storages.PushBack(displaced);
    // Emptied before the deletes, or the destructor of a registered storage would put a waiting
    // one back into the registry in the middle of the shutdown.
    storage::Displaced().clear();
    // Deletes directly, whatever references are left, so no storage pointer may be used after
    // this.
    for (int i = 0; i < storages.GetCount(); i++) delete storages[i];
    ms_mapStorageMap.Empty();
    ms_mapFiles.Empty();
    ms_aSearchPatterns.Empty(0);
    OSUnlockMutex(&ms_Mutex);
}

int FStorage::StaticAddSearchPattern(const wchar_t* pattern) {
    if (!pattern) return -1;
    OSLockMutex(&ms_Mutex);
    // A pattern that is already listed is not added a second time, so its files are searched once.
    int index = ms_aSearchPatterns.PushBackUnique(FString(pattern));
    OSUnlockMutex(&ms_Mutex);
    return index;
}

int FStorage::StaticGetSearchPatternCount() {
    OSLockMutex(&ms_Mutex);
    int count = ms_aSearchPatterns.GetCount();
    OSUnlockMutex(&ms_Mutex);
    return count;
}

int FStorage::StaticGetStorageCount() {
    OSLockMutex(&ms_Mutex);
    // Counts names, so a storage that was replaced by another of the same name is not included.
    int count = ms_mapStorageMap.GetCount();
    OSUnlockMutex(&ms_Mutex);
    return count;
}

// Finds the storage by the name inside the file, not by its path. One that is already registered
// is returned as it is, unless reload asks to read its tables again into the same object, which
// keeps pointers to it valid.
FStorage* FStorage::StaticLoadStorage(const wchar_t* path, int reload, uint32_t flags) {
    if (!path) return nullptr;
    OSLockMutex(&ms_Mutex);
    FArchive* file = StaticOpenFile(path, (flags & LOAD_CACHE) ? (FILE_READ | FILE_CACHE) : FILE_READ);
    if (!file) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FStorage: cannot open %s\n", path);
        OSUnlockMutex(&ms_Mutex);
        return nullptr;
    }
    Header header;
    char nameText[FName::MAX_LENGTH + 1];
    bool ok = StaticReadHeader(file, path, header, nameText);
    FStorage* storage = nullptr;
    if (ok) {
        FTMap<FName, FStorage*>::Iterator it = ms_mapStorageMap.Find(FName(nameText));
        if (it) storage = it->Value;
        // The search by name below knows the file's storage from now on and
        // need not read the file again to learn it.
        FString known(path);
        // StaticFindStorage looks paths up with forward slashes, so the key has to be stored in
        // the same form.
        known.Replace(L'\\', L'/');
        ms_mapFiles.Insert(known, FName(nameText));
    }
    // Covers a bad header as well as a storage that needs no reading. In both cases the opened
    // file has no further use and is given up here.
    if (!ok || (storage && !reload)) {
        file->Close();
        FtDelete(file);
        OSUnlockMutex(&ms_Mutex);
        return ok ? storage : nullptr;
    }
    FName name(nameText);
    bool created = false;
    if (!storage) {
        storage = new (nullptr, name, FName::NONE, 0) FStorage();
        created = true;
    }
    // The file read for its header is the one the storage reads its tables from.
    if (!storage->Load(path, file)) {
        // Only a storage made by this call is released. After a failed reload the old one stays
        // registered with its former tables, though the call returns null.
        if (created) storage->Release();
        storage = nullptr;
    }
    OSUnlockMutex(&ms_Mutex);
    return storage;
}

// Looks in the registry first and then goes through the files of the search patterns. Files are
// loaded on the way until the name turns up, and those that did not match stay registered, so a
// later search for them ends at once.
FStorage* FStorage::StaticFindStorage(const FName& name) {
    if (name == FName::NONE) return nullptr;
    OSLockMutex(&ms_Mutex);
    FTMap<FName, FStorage*>::Iterator found = ms_mapStorageMap.Find(name);
    if (found) {
        FStorage* storage = found->Value;
        OSUnlockMutex(&ms_Mutex);
        return storage;
    }
    // Patterns added while storages load are searched as well.
    for (int p = 0; p < ms_aSearchPatterns.GetCount(); p++) {
        FString pattern = ms_aSearchPatterns[p];
        pattern.Replace(L'\\', L'/');
        long slash = pattern.ReverseFind(L'/', static_cast<unsigned long>(-1));
        FString folder = slash >= 0 ? FString(static_cast<unsigned long>(slash + 1), pattern) : FString();
        FTArray<FString> files(FMEM_HEAP_DEFAULT);
        files.SetGrow(8);
        StaticFindFiles(pattern, files);
        for (int f = 0; f < files.GetCount(); f++) {
            FString fullPath = folder + files[f];
            FStorage* storage = nullptr;
            FTMap<FString, FName>::Iterator known = ms_mapFiles.Find(fullPath);
            if (known) {
                // A disc file's storage keeps its name: another name's file
                // is not read again.
                if (known->Value != name) continue;
                // The file may be known while its storage has been destroyed since. It is then not
                // found here and gets loaded again below.
                FTMap<FName, FStorage*>::Iterator registered = ms_mapStorageMap.Find(known->Value);
                if (registered) storage = registered->Value;
            }
            if (!storage) storage = StaticLoadStorage(fullPath, 0, 0);
            if (!storage) continue;
            FName storageName = storage->GetName();
            if (storageName == name) {
                OSUnlockMutex(&ms_Mutex);
                return storage;
            }
        }
    }
    OSUnlockMutex(&ms_Mutex);
    return nullptr;
}

// Loads by storage name and path and returns null if either cannot be found. The result carries
// one reference that belongs to the caller.
FObject* FStorage::StaticLoadObject(const char* storage, const char* path, uint32_t language, uint32_t flags) {
    if (!storage || !path) return nullptr;
    // The localised texts are kept in the storage built into the program.
    if (strcmp(storage, "Locale") == 0) storage = "Intro";
    FStorage* found = StaticFindStorage(FName(storage));
    if (!found) return nullptr;
    // Held over lookup, load and PostLoad, because the storage has one archive whose position and
    // codec two threads must not use at once.
    found->Lock();
    int index = found->FindObject(path, nullptr, language);
    bool made = false;
    // An object that was not found comes in as index -1 and leaves as null, with made still false.
    FObject* object = found->LoadObject(index, language, flags, &made);
    // Only the load that read the object initialises it, and it does so
    // before the storage lets anyone else look the object up: an object that
    // was alive is shared, and its users (the main thread among them) read
    // what its PostLoad built without a lock.
    if (object && made) {
        object->Lock();
        object->PostLoad();
        object->Unlock();
    }
    found->Unlock();
    return object;
}
