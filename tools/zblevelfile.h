// A level file ("zbl") taken apart byte for byte, without the part classes:
// the header with its settings, the name and description, and each part
// record as its type id, grid cell, flags and the rest of the record (the
// class's tail and the connection words) as bytes. Writing it back gives
// the same bytes; so does its JSON form (tools/README.md shows it) written
// back. The codec's helpers pack and unpack the texts, so the engine must
// be up while the name and description are read or written.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/levels/zbwiilevelbin.h"

class ZBLevelFile {
public:
    struct Record {
        uint32_t id = 0;
        uint32_t x = 0;
        uint32_t y = 0;
        uint32_t flags = 0;
        std::vector<uint8_t> rest;  // the class's tail and the connection words
        uint32_t offset = 0;        // where its "<p>" stood in the bytes read
        // The named form (tools/zblevelsettings.h): the settings by their
        // customise names in the order given, the rotation step and the
        // connection words; rest is made from them.
        bool named = false;
        std::vector<std::pair<std::string, int32_t>> settings;
        bool hasRotation = false;
        uint32_t rotation = 0;
        bool hasConnections = false;
        std::vector<uint8_t> connections;
    };

    // Values wider than a byte travel little-endian (a level file) or
    // big-endian (the level image of a profile slot or a message).
    bool little = true;
    // Version, reserved words and settings; the part count and data offset
    // as read (writing derives them from the records and the packed block).
    ZBWiiLevelBIN::LevelHeader header;
    // The unpacked size of the name and description, and the packed block.
    uint32_t textSize = 0;
    std::vector<uint8_t> packed;
    // The texts, when the block unpacked to a name and a description.
    bool hasTexts = false;
    std::wstring name;
    std::wstring description;
    // Whether packing the texts again gives exactly the stored block (then
    // the JSON form carries the texts, else the block itself).
    bool textsRepack = false;
    std::vector<uint8_t> ids;
    std::vector<Record> records;
    // Bytes after the last record, which readers ignore.
    std::vector<uint8_t> trailing;

    // Takes the bytes apart. False with a reason when they are not a level:
    // what was read before the fault stays filled in, and *faultRecord is the
    // record at fault (-1 when the fault lies before the records).
    bool Parse(const std::vector<uint8_t>& bytes, bool littleEndian, std::string& error, int* faultRecord);
    // The level's bytes: the header (the part count and data offset from the
    // records and the block), the block, the ids, the records, the trailing bytes.
    std::vector<uint8_t> Write() const;

    // The JSON form of the level, two spaces indented, ending in a newline.
    std::string ToJson() const;
    // Reads the JSON form; false with a reason that names the key
    // ("parts[1].cell") when it is not a level this form can write.
    bool FromJson(const std::string& text, std::string& error);
    // Reads a solution: a JSON object whose only key is "parts", the records
    // in the level's form (settings and texts are the level's own). False
    // with a reason naming the key, as FromJson.
    bool FromSolutionJson(const std::string& text, std::string& error);

    // Packs the texts into the block (textSize and packed); false when they
    // do not fit a level (the data offset is 16 bits wide).
    bool PackTexts(std::string& error);

    // Text helpers: a wide text as UTF-8 (false when it holds a value that
    // is no character), and UTF-8 as wide.
    static bool ToUtf8(const std::wstring& text, std::string& utf8);
    static std::wstring FromUtf8(const std::string& utf8);
    static std::string Hex(const std::vector<uint8_t>& bytes);
    static bool FromHex(const std::string& text, std::vector<uint8_t>& bytes);
};
