// The level codec that the level importer, the level exporter and the slot
// info importer share as their second base. A level ("zbl") is
//
//   offset 0   u32 version (2 written; 1 and 2 read; 0 an empty level)
//          4   u32 reserved
//          8   u32 settings word: theme (bits 0-3), gravity (4-5), wind
//              rotation (6-13), wind force (14-21), level setting (22-25),
//              level flags (26-31)
//          12  u32 reserved
//          16  u16 part count N
//          18  u16 data offset: 24 + P
//          20  u32 unpacked size of the name and description (0: none)
//          24  P bytes: the name and description, one zlib stream of two
//              zero-terminated UTF-16 big-endian texts
//          24 + P      N type ids, a byte each
//          24 + P + N  N part records: "<p>", grid x, grid y, u16 flags,
//              the class's tail, a u16 connection word per slot of kind 1
//              or 3, "</p>"
//
// Every wider value travels in the archive's byte order: files are
// little-endian, the level images of profile slots and messages big-endian.
// The type ids name the part classes of a fixed table; a class that is not
// registered when a codec is made is an unknown id to the reader and has no
// id for the writer.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/map.h"

class FArchive;
class FClass;
class FString;
class FText;

class ZBWiiLevelBIN {
public:
    // The decoded header; the settings word is kept one field per setting.
    struct LevelHeader {
        uint32_t version = 0;
        uint32_t reserved1 = 0;
        uint32_t theme = 0;
        uint32_t gravity = 0;
        uint32_t windRotation = 0;
        uint32_t windForce = 0;
        uint32_t levelSetting = 0;
        uint32_t levelFlags = 0;
        uint32_t reserved2 = 0;
        uint16_t partCount = 0;
        uint16_t dataOffset = 0;
    };
    // The argument block of packing and unpacking.
    struct ZipData {
        uint8_t* data = nullptr;        // unpacked bytes
        uint8_t* packedData = nullptr;  // packed bytes
        uint32_t dataSize = 0;
        uint32_t packedSize = 0;
    };
    // One part record found by the marker scan: the stream positions of its
    // "<p>" and of the "</p>" that closes it.
    struct PartDebugPos {
        int32_t start = -1;
        int32_t end = -1;
    };

    static constexpr uint32_t HEADER_SIZE = 24;
    // The largest name-and-description block a reader unpacks.
    static constexpr uint32_t MAX_TEXT_SIZE = 0x100000;
    // The type ids that name a class.
    static constexpr int FIRST_ID = 2;
    static constexpr int LAST_ID = 122;
    // The version written.
    static constexpr uint32_t VERSION = 2;
    // Connection words meaning "not connected".
    static constexpr uint32_t NO_PARTNER_V2 = 0xFF;
    static constexpr uint32_t NO_PARTNER_V1 = 0x3FFF;

    // A zeroed header and the id table with the classes registered now.
    ZBWiiLevelBIN();
    virtual ~ZBWiiLevelBIN();

    ZBWiiLevelBIN(const ZBWiiLevelBIN&) = delete;
    ZBWiiLevelBIN& operator=(const ZBWiiLevelBIN&) = delete;

    // ---- header ----
    // The settings word of the header's fields, each masked to its width.
    static uint32_t PackSettings(const LevelHeader& header);
    // The fields of a settings word into the header.
    static void UnpackSettings(uint32_t settings, LevelHeader& header);
    // Reads the 20 bytes up to the unpacked text size into header; a source
    // that ends early leaves the unread fields as they were. False when it
    // ended early.
    bool ReadHeader(FArchive* archive);
    // Writes the header and the unpacked text size.
    void WriteHeader(FArchive* archive, uint32_t textSize) const;

    // ---- type ids ----
    // The class of an id, or null (an id without a class).
    FClass* GetClassOfId(uint32_t id);
    // The id of a class: the first table entry whose class has the class's
    // name; -1 when none.
    int GetIdOfClass(const FClass* partClass);
    // The table's class name of an id, or null outside 2 to 122.
    static const char* GetIdName(uint32_t id);
    // The first id of a table name; -1 when the table does not name it.
    static int GetIdOfName(const char* name);
    // Test hook: codecs made from now on give every id of the table name
    // this class (null ends the binding). Bindings live until cleared.
    static void StaticBindClass(const char* tableName, FClass* partClass);
    static void StaticClearBindings();

    // ---- records ----
    // Scans from the archive's position to its end for "<p>" and "</p>",
    // appending one entry per record, and seeks back to where it started.
    static void GetPartDebugPositions(FArchive* archive, FTArray<PartDebugPos>& positions);

    // ---- name and description ----
    // Packs data into a new packedData (dataSize bytes in, packedSize out),
    // or, with no data, unpacks packedData into a new zeroed data buffer of
    // dataSize bytes, never past it. Buffers come from FtMalloc; the caller
    // frees them. True in every case.
    static bool ZipByteData(ZipData* zip);
    // The unpacked block of two texts: the name's UTF-16 big-endian units and
    // a zero, then the description's and a zero (a null text counts as
    // empty). A new FtMalloc block in *block, its size in *size.
    static void BuildTextBlock(const wchar_t* name, const wchar_t* desc, uint8_t** block, uint32_t* size);
    // The two texts of an unpacked block: false when it holds no room for a
    // description (the name alone, or less).
    static bool SplitTextBlock(const uint8_t* block, uint32_t size, FString* name, FString* desc);
    // Unpacks a packed name-and-description block into two new texts stored
    // through name and desc (the texts held there before are released).
    // Frees packed in every case. False, with both places unchanged, when
    // the sizes are out of range or the block holds no room for a
    // description.
    static bool ExtractDataTo(FText** name, FText** desc, uint8_t* packed, int packedSize, int unpackedSize);

    LevelHeader header;
    FTMap<uint8_t, FClass*> classIds;
};
