// A part record's settings by name: the customise settings a part takes
// (the names Customize and GetCustomizeValue use), its rotation step and
// its connection words, in place of the raw bytes of the record's tail.
// The game's own part classes write the tail: a named record is a fresh
// part of its class with the settings applied, exported as the game exports
// it, so the tail holds the class's defaults where a setting is not named.
// The engine and the game's classes must be up (a ZBLevelSession).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/zblevelfile.h"

class FLevel;
class ZBWiiPart;

class ZBLevelSettings {
public:
    // The settings a record may name, in the order they are applied.
    static const std::vector<std::string>& Names();

    ZBLevelSettings();
    ~ZBLevelSettings();
    ZBLevelSettings(const ZBLevelSettings&) = delete;
    ZBLevelSettings& operator=(const ZBLevelSettings&) = delete;

    // Makes the rest of every named record of the file from its settings;
    // false with a reason naming the key ("parts[2].settings.Color: ...")
    // for a class without a part, a setting the class does not take or a
    // value it does not keep. where names the records' list ("parts").
    bool Resolve(ZBLevelFile& file, std::string& error, const std::string& where = "parts");
    // Names the settings of every record whose bytes the named form gives
    // back exactly; the others keep their rest.
    void Name(ZBLevelFile& file);

private:
    // A fresh part of the class with its model's loads finished; null when
    // the class makes no part. The first part of each class is kept until
    // the settings go, so its model stays loaded for the next ones (a
    // level names and resolves many records, each with fresh parts).
    ZBWiiPart* Make(uint32_t id);
    // The part's record without the connection words, in the file's byte order.
    std::vector<uint8_t> Export(ZBWiiPart* part, bool little);
    // Reads a record (head and tail) into the part; the bytes it read, or
    // -1 when the record was cut short.
    int Import(ZBWiiPart* part, const std::vector<uint8_t>& bytes, bool little);
    // The named record's head and tail: a fresh part with the cell and flags,
    // the rotation and the settings; false with the reason.
    bool Apply(const ZBLevelFile::Record& record, bool little, std::vector<uint8_t>& bytes, size_t& slots,
               std::string& error);

    FLevel* m_pLevel;
    std::map<uint32_t, ZBWiiPart*> m_Kept;
};
