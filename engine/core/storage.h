// A storage file of engine objects ("ovs"). The storage reads the file's
// header and tables once, registers itself by name, and creates the file's
// objects on demand: FindObject turns a path, a class and a language into an
// entry of the object table, LoadObject creates the object (and its outers)
// and reads its state through the storage's archive. The static side finds
// storages by name, loading storage files from search patterns.
//
// The file: a 64-byte little-endian header, the storage's name, one encoded
// stream per object, the path table, the name table and the object table of
// 40-byte little-endian entries. The tables and the object data are
// big-endian when the header's flags are exactly 0x00010000.
//
// Tools also write storage files through the same archive: objects are added
// with AddObject and the whole file is written with Save.
#pragma once

#include <cstdint>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/codec.h"
#include "engine/core/map.h"
#include "engine/core/object.h"
#include "engine/system/str.h"
#include "platform/os/os.h"

class FTextDevice;

class FStorage : public FObject {
    FDECLARE_CLASS(FStorage, FObject)

public:
    // Bits of the storage's flags.
    enum FLAGS : uint32_t {
        FLAG_CHANGED = 0x1,         // an object of the storage had a property changed
        FLAG_BIG_ENDIAN = 0x10000,  // the payload is big-endian
    };

    // Load flags of StaticLoadStorage and LoadObject.
    enum LOAD : uint32_t {
        LOAD_CACHE = 0x40000,        // open the file with the file system's cache mode
        LOAD_CLOSE = 0x100000,       // close the file when the load is done
        LOAD_KEEP_OPEN = 0x200000,   // leave it open (overrides LOAD_CLOSE)
    };

    enum : uint32_t {
        MAGIC = 0x5356524Fu,         // "ORVS", read as one little-endian 32-bit value
        VERSION = 0x00030000u,
        NATIVE_FLAGS = 0x00010000u,  // header flags that select big-endian payload
        HEADER_SIZE = 64,
        OBJECT_INFO_SIZE = 40,
        CODEC_RAW = 0,
        CODEC_ZIP = 1,
        LANGUAGE_LIMIT = 102,        // stored languages from here on read as neutral
        FILE_READ = 1,               // file-system modes
        FILE_CACHE = 0x10,
        CODEC_BUFFER = 4096,         // bytes of every codec buffer
        MAX_TEXT = 1023,             // characters of the longest path or name-table text
    };

    // The file's header, in file order.
    struct Header {
        uint32_t Magic = 0;
        uint32_t Version = 0;
        uint32_t Reserved1 = 0;
        uint32_t Flags = 0;
        uint32_t ObjectCount = 0;
        uint32_t ObjectCodec = 0;
        uint64_t ObjectTableOffset = 0;
        uint32_t PathCount = 0;
        uint32_t TableCodec = 0;
        uint64_t PathTableOffset = 0;
        uint32_t NameCount = 0;
        uint32_t Reserved2 = 0;
        uint64_t NameTableOffset = 0;
    };

    // An entry of the path or name table; the entry owns its text.
    struct Name {
        Name() : pText(nullptr), Value(1) {}
        Name(const Name& other);
        ~Name();
        Name& operator=(const Name& other);
        // Replaces the text by a copy of length characters; false without memory.
        bool SetText(const char* text, uint32_t length, const wchar_t* tag);

        char* pText;     // zero-terminated; null in a fresh entry
        uint32_t Value;  // 1 in every entry the engine creates
    };

    // An entry of the object table.
    struct ObjectInfo {
        uint32_t PathIndex = 0;          // the object's path (path table)
        uint32_t ClassIndex = 0;         // its class's name (name table)
        int32_t OuterIndex = -1;         // -1 no outer; else the outer's path (path or name table)
        int32_t OuterStorageIndex = -1;  // -1 the outer is in this storage; else its storage's name
        uint32_t Reserved = 0;
        uint64_t DataOffset = 0;
        uint64_t DataSize = 0;
        uint32_t Language = 0;
    };

    // The storage's stream: reads an object's data from the file through a
    // codec (and writes it, for tools), and turns names and object references
    // into indices of the storage's tables.
    class Archive : public FArchive {
    public:
        explicit Archive(FStorage* storage);
        // Closes and frees an open file.
        ~Archive() override;

        // Closes the file archive; 1 without file.
        int Close() override;
        // Bytes produced by the current codec from the file.
        unsigned int Read(void* buffer, unsigned int count) override;
        // Bytes taken by the current codec; its output goes to the file.
        unsigned int Write(const void* buffer, unsigned int count) override;
        void Flush() override;
        // The file's position.
        int Tell() override;
        // Positions belong to the file, moved by the storage only.
        void Seek(int) override {}
        // While decoding: the position plus the most the codec can still
        // produce from the object's bytes, so stored counts can be checked.
        int Size() override;
        // A 32-bit index into the name table; -1 is NONE.
        void ReadName(FName& name) override;
        void WriteName(const FName& name) override;
        FObject* ReadObject() override;
        void WriteObject(const FObject* object) override;

        // Makes the codec current and begins it with a 4096-byte buffer.
        int BeginCodec(FCodec* codec, FCodec::TYPE type);
        // Finishes an encoding codec's stream into the file, then ends the
        // codec; no codec is current afterwards.
        void EndCodec();

        FArchive* GetFile() const { return m_pFile; }
        FCodec* GetCodec() const { return m_pCodec; }
        uint32_t GetLanguage() const { return m_Language; }

    private:
        friend class FStorage;

        // Where a nested load must put the stream back.
        struct State {
            int FilePosition;
            FCodec* pCodec;
            uint64_t ReadEnd;
            uint32_t Language;
        };
        State SaveState();
        void RestoreState(const State& state);

        // Sets the flags for a new direction and forgets an earlier failure.
        void Prepare(uint32_t flags);
        // Closes and frees the file.
        void DiscardFile();
        // The object whose self-reference or embedded reference names that
        // path: entry is the object-table entry to use (-1: chosen by the
        // archive's language); top marks the object that the stream is about,
        // after which nothing follows. made, when given, tells whether the
        // object was constructed here (false when a live one was found).
        FObject* ReadEmbedded(uint32_t pathIndex, int entry, bool top, bool* made = nullptr);
        // Writes the codec's filled bytes to the file and marks the buffer empty.
        void WriteCodecBuffer();

        FArchive* m_pFile;
        FStorage* m_pStorage;
        FCodec* m_pCodec;
        uint32_t m_Language;
        // Host additions: the end of the bytes the current stream may read
        // (the object's own data), and the nesting of loads in this storage.
        uint64_t m_ReadEnd;
        int32_t m_Depth;
    };

    // Where storage files come from. The program opens them through the file
    // system; tests and tools may set a source of their own in its place.
    class FileSource {
    public:
        virtual ~FileSource() {}
        // An open archive of the file (file-system mode bits), or null. The
        // archive is allocated through the memory manager; the storage closes
        // it and frees it with FtDelete.
        virtual FArchive* Open(const wchar_t* path, uint32_t mode) = 0;
        // Appends the names (without folder) of the files matching the pattern.
        virtual void FindFiles(const wchar_t* pattern, FTArray<FString>& names) = 0;
    };

    // A new storage counts as changed; it is registered under its name.
    FStorage();
    // Unregisters the storage, closes its file and frees its tables.
    ~FStorage() override;

    // Reads the header and tables of the file at path; 1 on success. A null
    // path resets the storage. The file is closed again afterwards. A caller
    // that has the file open already hands it over (opened, read from its
    // start; the storage closes it either way) instead of a second read.
    int Load(const wchar_t* path, FArchive* opened = nullptr);
    // The object-table entry for the path (or, without path, the class) in
    // the language (-1: the current one, else a neutral entry); -1 for none.
    int FindObject(const char* path, FClass* objectClass, uint32_t language);
    // The object of the entry with its outers, with one reference for the
    // caller; null when it cannot be created or its data are damaged. made,
    // when given, tells whether this call read the object (false when it
    // was alive already).
    FObject* LoadObject(int index, uint32_t language, uint32_t flags, bool* made = nullptr);
    // The object line, then "Storage: name" and one line per entry.
    void Dump(FTextDevice* device) override;

    // Writing (tools). Adds an entry for the object, which must belong to this
    // storage, and first for each of its outers that does; returns the entry
    // index, or -1 (logged).
    int AddObject(FObject* object);
    // Writes the whole file to an archive opened for writing at its start:
    // header, name, each added object's data, path table, name table, object
    // table. 1 on success, 0 (logged) when a write fails.
    int Save(FArchive* file);
    // Payload order and codec classes (FCodecRaw or FCodecZip) for Save.
    void SetBigEndian(int bigEndian);
    void SetCodecs(FClass* tableCodec, FClass* objectCodec);

    uint32_t GetStorageFlags() const { return m_StorageFlags; }
    // Called when a property of one of the storage's objects changed.
    void SetChanged() { m_StorageFlags |= FLAG_CHANGED; }
    FClass* GetObjectCodec() const { return m_pObjectCodec; }
    FClass* GetTableCodec() const { return m_pTableCodec; }
    Archive* GetArchive() const { return m_pArchive; }
    const FString& GetFilePath() const { return m_FilePath; }
    uint32_t GetVersion() const { return m_Version; }
    const Header& GetHeader() const { return m_Header; }
    int GetObjectCount() const { return m_aObjects.GetCount(); }
    const ObjectInfo& GetObjectInfo(int index) const { return m_aObjects[index]; }
    int GetPathCount() const { return m_aPaths.GetCount(); }
    const char* GetPath(int index) const { return m_aPaths[index].pText; }
    int GetNameCount() const { return m_aNames.GetCount(); }
    const char* GetNameText(int index) const { return m_aNames[index].pText; }

    static void StaticInit();
    // Deletes every registered storage and empties the patterns and both maps.
    static void StaticExit();
    // The index of the pattern ("Parts/*.ovs"), added when new.
    static int StaticAddSearchPattern(const wchar_t* pattern);
    // The storage of the file at path, loaded when its name is not registered
    // (or again when reload is not 0); null when the file is no storage.
    static FStorage* StaticLoadStorage(const wchar_t* path, int reload, uint32_t flags);
    // The registered storage of that name, or the first one loaded from the
    // search patterns that has it; null when none has.
    static FStorage* StaticFindStorage(const FName& name);
    // An object by storage name ("Locale" is served by "Intro"), path and
    // language; one reference for the caller, or null. The call that reads
    // the object runs its PostLoad, under the storage's lock: an object that
    // was alive already is handed out as it is, so a shared object another
    // thread is using is never initialised again under it, and no caller
    // gets an object whose PostLoad has not finished.
    static FObject* StaticLoadObject(const char* storage, const char* path, uint32_t language, uint32_t flags);

    // Replaces the way to the files (null: the file system).
    static void StaticSetFileSource(FileSource* source);
    static int StaticGetSearchPatternCount();
    static int StaticGetStorageCount();

private:
    // Host addition: finds the entries of a table by a hash of their key
    // instead of walking the table, so writing n objects (and looking a path
    // up) costs time in proportion to n, not n squared. Entries are entered
    // in table order; each bucket chains its entries, the newest first.
    class HashIndex {
    public:
        HashIndex();
        void Empty();
        // Enters the table's next entry under its hash; an entry entered with
        // searchable false is counted but never found (a text the table
        // already holds at an earlier entry, or none).
        void Add(uint32_t hash, bool searchable);
        // The newest searchable entry of the hash's bucket, -1 for none; the
        // bucket's next entry after entry, -1 at its end. Entries of a bucket
        // may have other hashes: compare GetHash and the key.
        int First(uint32_t hash) const;
        int Next(int entry) const { return m_aNext[entry]; }
        uint32_t GetHash(int entry) const { return m_aHashes[entry]; }
        int GetCount() const { return m_aHashes.GetCount(); }

    private:
        // Spreads the searchable entries over that many buckets (a power of two).
        void Rehash(int buckets);

        FTArray<int> m_aBuckets;      // the newest entry of each bucket, -1 for none
        FTArray<uint32_t> m_aHashes;  // each entry's hash
        FTArray<int> m_aNext;         // each entry's next in its bucket; -2 when not searchable
        int m_Searchable;             // entries that can be found
    };

    // The file through the file source or the file system.
    static FArchive* StaticOpenFile(const wchar_t* path, uint32_t mode);
    static void StaticFindFiles(const wchar_t* pattern, FTArray<FString>& names);
    // Reads and checks the header and the storage's name at the file's start.
    static bool StaticReadHeader(FArchive* file, const wchar_t* path, Header& header, char* name);

    // Reads one table of count entries at offset through the table codec.
    bool ReadTable(FTArray<Name>& table, FCodec* codec, uint64_t offset, uint32_t count, const wchar_t* what);
    // Reads the object table of the header straight from the file and checks
    // every entry against the sizes of the path and name tables.
    bool ReadObjectTable(FTArray<ObjectInfo>& objects, const Header& header, uint32_t paths, uint32_t names);
    // Empties the three tables.
    void EmptyTables();
    // Entry among those with the path, by language (the rule of FindObject).
    int ChooseEntry(uint32_t pathIndex, uint32_t language) const;
    bool HasEntryWithPath(uint32_t pathIndex) const;
    // The registered class named by a name-table entry that may be stored; null (logged) otherwise.
    FClass* FindStoredClass(uint32_t classIndex);
    // The outer object of an entry (null for none); false (logged) when it cannot be loaded.
    bool ResolveOuter(const ObjectInfo& info, FObject** outer);
    // The index of a text in a table (the first entry that holds it), -1 when absent.
    static int FindText(const FTArray<Name>& table, const HashIndex& index, const char* text);
    // The index of a path in the path table, -1 when absent.
    int FindPath(const char* path) const { return FindText(m_aPaths, m_PathIndex, path); }
    // Enters a table's last entry in its index.
    static void IndexLastText(const FTArray<Name>& table, HashIndex& index);
    // Enters every entry of the three tables in their indexes again (after a load).
    void RebuildIndexes();
    // The index of a text in the name table, appended when absent (writing).
    int AddNameText(const char* text);
    // Closes the file when the load flags ask for it.
    void CloseFileAfterLoad(uint32_t flags, bool opened);

    uint32_t m_StorageFlags;
    FClass* m_pObjectCodec;
    FClass* m_pTableCodec;
    Archive* m_pArchive;
    FString m_FilePath;
    uint32_t m_Version;
    Header m_Header;
    FTArray<ObjectInfo> m_aObjects;
    FTArray<Name> m_aPaths;
    FTArray<Name> m_aNames;
    // Host addition for writing: the object of each entry, with a reference.
    FTArray<FObject*> m_apSaveObjects;
    // Host additions: the paths and names by text, the objects to write by
    // address, and the object table's entries by their path index.
    HashIndex m_PathIndex;
    HashIndex m_NameIndex;
    HashIndex m_SaveObjectIndex;
    HashIndex m_EntryIndex;

    static OSMutex ms_Mutex;
    static FTArray<FString> ms_aSearchPatterns;
    static FTMap<FName, FStorage*> ms_mapStorageMap;
    static FTMap<FString, FName> ms_mapFiles;
    static FileSource* ms_pFileSource;
};
