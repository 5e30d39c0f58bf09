/*
 * Holds one level in memory as header fields, a packed text block, an ordered list of records and
 * trailing bytes, and converts it between the binary layout and JSON. Parse followed by ToJson
 * takes a file apart; FromJson followed by Write builds one. What cannot be given back exactly in
 * readable form is carried as raw bytes or a plain id, so a level can pass through JSON unchanged.
 * Parse and FromJson reset the object first and may leave it partly filled when they return false,
 * with the reason in the error string.
 */
#include "tools/zblevelfile.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/system/memmanager.h"
#include "engine/system/str.h"

namespace zblevelfile {
using Json = nlohmann::ordered_json;

// The markers are plain byte arrays with no ending zero, so their lengths are passed or added by
// hand as 3 and 4 wherever they are used. A change to a marker has to reach those numbers too.
constexpr uint8_t kOpen[3] = {'<', 'p', '>'};
constexpr uint8_t kClose[4] = {'<', '/', 'p', '>'};
// The common record: grid x, grid y, u16 flags.
constexpr size_t kHead = 4;

// Builds an unsigned number from width bytes, at most 4. The bytes 12 34 (hex) give 0x3412 in
// little order and 0x1234 in big order. There is no bounds check here: the caller must know that
// at + width lies within the vector.
uint32_t Get(const std::vector<uint8_t>& bytes, size_t at, int width, bool little) {
    uint32_t value = 0;
    for (int i = 0; i < width; i++) {
        // The byte is widened to 32 bits unsigned before the shift; as a promoted signed int, a
        // top byte of 0x80 or more would reach the sign bit when shifted by 24.
        uint32_t byte = bytes[at + size_t(i)];
        value |= little ? byte << (8 * i) : byte << (8 * (width - 1 - i));
    }
    return value;
}

// The reverse of Get, appending to the end. Bits above the given width are dropped without notice,
// so a 16-bit field needs its value limited beforehand: 65536 would be stored as 0.
void Put(std::vector<uint8_t>& bytes, uint32_t value, int width, bool little) {
    for (int i = 0; i < width; i++) {
        int shift = little ? 8 * i : 8 * (width - 1 - i);
        bytes.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
    }
}

// The size test comes first and stops the comparison from reading past the end, so a marker that
// is cut off by the end of the file simply does not match.
bool At(const std::vector<uint8_t>& bytes, size_t at, const uint8_t* marker, size_t size) {
    return at + size <= bytes.size() && std::memcmp(bytes.data() + at, marker, size) == 0;
}

// The packed block of two texts, as the exporter packs it.
std::vector<uint8_t> Pack(const std::wstring& name, const std::wstring& description, uint32_t& size) {
    uint8_t* block = nullptr;
    ZBWiiLevelBIN::BuildTextBlock(name.c_str(), description.c_str(), &block, &size);
    ZBWiiLevelBIN::ZipData zip;
    zip.data = block;
    zip.dataSize = size;
    // ZipByteData works in the direction the filled fields imply: here data is given and
    // packedData comes back, while Parse gives packedData and gets data.
    ZBWiiLevelBIN::ZipByteData(&zip);
    std::vector<uint8_t> packed(zip.packedData, zip.packedData + zip.packedSize);
    // Both buffers belong to this function by now, and the vector has its own copy of the packed
    // bytes, so they can be released.
    FtFree(zip.packedData);
    FtFree(block);
    return packed;
}

// Reads an unsigned number of a key within limits; false with the reason.
bool GetNumber(const Json& object, const char* key, const std::string& where, uint64_t most, bool required,
               uint64_t& value, std::string& error) {
    auto it = object.find(key);
    if (it == object.end()) {
        // An absent optional key counts as success and leaves value untouched, so the caller sets
        // its default before the call.
        if (required) error = where + key + ": missing";
        return !required;
    }
    // The JSON reader stores only whole numbers without a minus sign as unsigned, so -1, 2.0 and
    // "2" are all refused here. The type test must precede the conversion.
    if (!it->is_number_unsigned() || it->get<uint64_t>() > most) {
        error = where + key + ": a whole number from 0 to " + std::to_string(most) + " is expected";
        return false;
    }
    value = it->get<uint64_t>();
    return true;
}

// An absent key is accepted and leaves bytes as they were; a caller that needs the key has to
// check for it separately. A key that is present replaces the whole content.
bool GetHex(const Json& object, const char* key, const std::string& where, std::vector<uint8_t>& bytes,
            std::string& error) {
    auto it = object.find(key);
    if (it == object.end()) return true;
    if (!it->is_string() || !ZBLevelFile::FromHex(it->get<std::string>(), bytes)) {
        error = where + key + ": a string of hexadecimal byte pairs is expected";
        return false;
    }
    return true;
}
}  // namespace zblevelfile

// Reads the fixed header, the packed texts, the type ids and then the records, each stage relying
// on the bounds checked before it. On failure faultRecord, if given, holds the index of the record
// at fault, or -1 when the fault lies outside the records.
bool ZBLevelFile::Parse(const std::vector<uint8_t>& bytes, bool littleEndian, std::string& error, int* faultRecord) {
    using zblevelfile::Get;
    *this = ZBLevelFile();
    little = littleEndian;
    if (faultRecord) *faultRecord = -1;
    const size_t size = bytes.size();
    // The header's whole fields, as the importer reads them.
    if (size >= 4) header.version = Get(bytes, 0, 4, little);
    // Each field is taken once its last byte is present, before the size check below. A file of 10
    // bytes thus still yields version and reserved1 to a caller that shows what could be read.
    if (size >= 8) header.reserved1 = Get(bytes, 4, 4, little);
    if (size >= 12) ZBWiiLevelBIN::UnpackSettings(Get(bytes, 8, 4, little), header);
    if (size >= 16) header.reserved2 = Get(bytes, 12, 4, little);
    if (size >= 18) header.partCount = static_cast<uint16_t>(Get(bytes, 16, 2, little));
    if (size >= 20) header.dataOffset = static_cast<uint16_t>(Get(bytes, 18, 2, little));
    if (size < ZBWiiLevelBIN::HEADER_SIZE) {
        error = "the header is cut short: " + std::to_string(size) + " of 24 bytes";
        return false;
    }
    textSize = Get(bytes, 20, 4, little);
    if (header.version != 1 && header.version != 2) {
        error = "version " + std::to_string(header.version) + " is not a level's (1 or 2)";
        return false;
    }
    // Both limits are needed: the lower keeps the packed range from running backwards, the upper
    // keeps it inside the file and makes the later size - at safe from wrapping below zero.
    if (header.dataOffset < ZBWiiLevelBIN::HEADER_SIZE || header.dataOffset > size) {
        error = "the data offset " + std::to_string(header.dataOffset) + " lies outside 24 to the size " +
                std::to_string(size);
        return false;
    }
    packed.assign(bytes.begin() + ZBWiiLevelBIN::HEADER_SIZE, bytes.begin() + header.dataOffset);
    // The claimed size is checked before unpacking because it is handed to ZipByteData as the size
    // of the result.
    if (textSize > ZBWiiLevelBIN::MAX_TEXT_SIZE) {
        error = "the name and description claim " + std::to_string(textSize) + " bytes, more than 1 MiB";
        return false;
    }
    if (textSize > 0 && !packed.empty()) {
        ZBWiiLevelBIN::ZipData zip;
        // The cast only satisfies the field's type; the buffer still belongs to the packed vector
        // and must not be freed here.
        zip.packedData = const_cast<uint8_t*>(packed.data());
        zip.packedSize = static_cast<uint32_t>(packed.size());
        zip.dataSize = textSize;
        ZBWiiLevelBIN::ZipByteData(&zip);
        FString first, second;
        if (zip.data && ZBWiiLevelBIN::SplitTextBlock(zip.data, textSize, &first, &second)) {
            hasTexts = true;
            name = static_cast<const wchar_t*>(first);
            description = static_cast<const wchar_t*>(second);
            uint32_t repackedSize = 0;
            // The texts are packed again and compared with the stored block. Only an exact match
            // of bytes and size lets ToJson write readable texts, since FromJson will have to
            // rebuild the block from them.
            textsRepack = zblevelfile::Pack(name, description, repackedSize) == packed && repackedSize == textSize;
        }
        // The unpacked buffer is released whether or not it split into two texts; name and
        // description were assigned from the strings, not from this buffer.
        FtFree(zip.data);
    }
    size_t at = header.dataOffset;
    if (size - at < header.partCount) {
        error = std::to_string(header.partCount) + " type ids do not fit in the " + std::to_string(size - at) +
                " bytes after the data offset";
        return false;
    }
    // The ids stand together in one table ahead of the records, one byte each, so id k belongs to
    // the k-th record.
    ids.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + header.partCount));
    at += header.partCount;
    for (uint32_t k = 0; k < header.partCount; k++) {
        std::string where = "record " + std::to_string(k) + " (at " + std::to_string(at) + "): ";
        if (faultRecord) *faultRecord = static_cast<int>(k);
        if (!zblevelfile::At(bytes, at, zblevelfile::kOpen, 3)) {
            error = where + "no \"<p>\"";
            return false;
        }
        if (size - at < 3 + zblevelfile::kHead) {
            error = where + "the record is cut short";
            return false;
        }
        // The record ends at a "</p>" that the next record's "<p>" follows
        // (the first "</p>" for the last record).
        const bool last = k + 1 == header.partCount;
        // The search starts after the marker and the common fields, so coordinates or flags that
        // happen to look like "</p>" cannot end the record.
        size_t end = at + 3 + zblevelfile::kHead;
        for (; end + 4 <= size; end++) {
            // A "</p>" inside the payload is passed over unless the next record's "<p>" stands
            // directly behind it. The last record has no such neighbour to confirm its end, so its
            // first "</p>" counts.
            if (!zblevelfile::At(bytes, end, zblevelfile::kClose, 4)) continue;
            if (last || zblevelfile::At(bytes, end + 4, zblevelfile::kOpen, 3)) break;
        }
        // The loop leaves end past the last possible position only when no fitting end was found;
        // after a break, end + 4 is still within the file.
        if (end + 4 > size) {
            error = where + (last ? "no \"</p>\"" : "no \"</p>\" followed by the next record's \"<p>\"");
            return false;
        }
        Record record;
        record.id = ids[k];
        record.offset = static_cast<uint32_t>(at);
        // With a record at 100, x is byte 103, y is 104 and the flags are 105 and 106. If "</p>"
        // stands at 110, rest is the three bytes 107 to 109 and the next record begins at 114.
        record.x = bytes[at + 3];
        record.y = bytes[at + 4];
        record.flags = Get(bytes, at + 5, 2, little);
        record.rest.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 7), bytes.begin() + static_cast<std::ptrdiff_t>(end));
        records.push_back(record);
        at = end + 4;
    }
    if (faultRecord) *faultRecord = -1;
    // Whatever follows the last record is kept so that Write can put it back. With no records this
    // is everything from the data offset on.
    trailing.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return true;
}

// Lays the level out in the order Parse reads it. Of a record's payload only rest is written:
// settings, rotation and connections have no effect here, so rest must already hold their bytes
// for a named record.
std::vector<uint8_t> ZBLevelFile::Write() const {
    using zblevelfile::Put;
    std::vector<uint8_t> bytes;
    Put(bytes, header.version, 4, little);
    Put(bytes, header.reserved1, 4, little);
    Put(bytes, ZBWiiLevelBIN::PackSettings(header), 4, little);
    Put(bytes, header.reserved2, 4, little);
    // The count and the data offset are computed from records and packed, not taken from the
    // header fields, so they fit the content even after a caller has changed either one. Both must
    // fit in 16 bits.
    Put(bytes, static_cast<uint32_t>(records.size()), 2, little);
    Put(bytes, static_cast<uint32_t>(ZBWiiLevelBIN::HEADER_SIZE + packed.size()), 2, little);
    Put(bytes, textSize, 4, little);
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    // The id table is made from the records; the separate ids member is not consulted.
    for (const Record& record : records) bytes.push_back(static_cast<uint8_t>(record.id));
    for (const Record& record : records) {
        bytes.insert(bytes.end(), zblevelfile::kOpen, zblevelfile::kOpen + 3);
        bytes.push_back(static_cast<uint8_t>(record.x));
        bytes.push_back(static_cast<uint8_t>(record.y));
        Put(bytes, record.flags, 2, little);
        bytes.insert(bytes.end(), record.rest.begin(), record.rest.end());
        bytes.insert(bytes.end(), zblevelfile::kClose, zblevelfile::kClose + 4);
    }
    bytes.insert(bytes.end(), trailing.begin(), trailing.end());
    return bytes;
}

// Writes keys that FromJson accepts, in insertion order because the ordered JSON type is used.
// Header numbers always appear, while texts, trailing bytes and some part keys depend on the
// content.
std::string ZBLevelFile::ToJson() const {
    using zblevelfile::Json;
    Json level = Json::object();
    level["order"] = little ? "little" : "big";
    level["version"] = header.version;
    level["reserved1"] = header.reserved1;
    level["reserved2"] = header.reserved2;
    level["theme"] = header.theme;
    level["gravity"] = header.gravity;
    level["windRotation"] = header.windRotation;
    level["windForce"] = header.windForce;
    level["levelSetting"] = header.levelSetting;
    level["levelFlags"] = header.levelFlags;
    std::string nameText, descText;
    // Readable texts need all three: they were split, they repack to the same bytes, and they have
    // a valid UTF-8 form. A text with a lone surrogate, for example, falls through to the packed
    // form. If there is no text data at all, neither form is written.
    if (hasTexts && textsRepack && ToUtf8(name, nameText) && ToUtf8(description, descText)) {
        level["name"] = nameText;
        level["description"] = descText;
    } else if (textSize != 0 || !packed.empty()) {
        // A block the texts do not give back byte for byte is kept as it is.
        level["textSize"] = textSize;
        level["packed"] = Hex(packed);
    }
    Json parts = Json::array();
    for (const Record& record : records) {
        Json part = Json::object();
        const char* className = ZBWiiLevelBIN::GetIdName(record.id);
        // The class name is used only if looking it up gives the same id again. Were two ids to
        // share a name, the one that the lookup does not return is written as a number and so
        // keeps its value.
        if (className && ZBWiiLevelBIN::GetIdOfName(className) == static_cast<int>(record.id)) {
            part["class"] = className;
        } else {
            part["id"] = record.id;
        }
        part["cell"] = Json::array({record.x, record.y});
        part["flags"] = record.flags;
        if (record.named) {
            if (!record.settings.empty()) {
                Json settings = Json::object();
                for (const auto& setting : record.settings) settings[setting.first] = setting.second;
                part["settings"] = settings;
            }
            if (record.hasRotation) part["rotation"] = record.rotation;
            // Written even when empty, because FromJson recognises a named record by the presence
            // of settings, rotation or connections; without this key a record with neither of the
            // others would come back as an unnamed one.
            part["connections"] = Hex(record.connections);
        } else {
            part["rest"] = Hex(record.rest);
        }
        parts.push_back(part);
    }
    level["parts"] = parts;
    if (!trailing.empty()) level["trailing"] = Hex(trailing);
    return level.dump(2) + "\n";
}

// Accepts an object whose sole key is "parts" and leaves the rest to FromJson, which parses the
// text again and supplies its defaults for the header. If a check here fails, the object keeps its
// earlier content.
bool ZBLevelFile::FromSolutionJson(const std::string& text, std::string& error) {
    using zblevelfile::Json;
    // With exceptions turned off, the reader reports bad syntax through a discarded value, which
    // has to be tested before any other use.
    Json solution = Json::parse(text, nullptr, false);
    if (solution.is_discarded()) {
        error = "not JSON";
        return false;
    }
    if (!solution.is_object()) {
        error = "the solution is not a JSON object";
        return false;
    }
    for (auto it = solution.begin(); it != solution.end(); ++it) {
        if (it.key() != "parts") {
            error = it.key() + ": not a key of a solution (only \"parts\")";
            return false;
        }
    }
    if (!solution.contains("parts")) {
        error = "parts: an array is expected";
        return false;
    }
    return FromJson(text, error);
}

// Checks and stores the keys one group at a time and stops at the first error. Only "parts" is
// required; absent numbers take defaults, and the part count and data offset are derived at the
// end.
bool ZBLevelFile::FromJson(const std::string& text, std::string& error) {
    using zblevelfile::GetNumber;
    using zblevelfile::Json;
    *this = ZBLevelFile();
    Json level = Json::parse(text, nullptr, false);
    if (level.is_discarded()) {
        error = "not JSON";
        return false;
    }
    if (!level.is_object()) {
        error = "the level is not a JSON object";
        return false;
    }
    static const char* const kKeys[] = {"order",      "version",   "reserved1",    "reserved2",   "theme",
                                        "gravity",    "windRotation", "windForce", "levelSetting", "levelFlags",
                                        "name",       "description", "textSize",  "packed",      "parts",
                                        "trailing"};
    // Unknown keys are refused, so a misspelt optional key is reported instead of quietly giving
    // its default.
    for (auto it = level.begin(); it != level.end(); ++it) {
        bool known = false;
        for (const char* key : kKeys) known = known || it.key() == key;
        if (!known) {
            error = it.key() + ": not a key of a level";
            return false;
        }
    }
    auto order = level.find("order");
    if (order != level.end()) {
        if (!order->is_string() || (*order != "little" && *order != "big")) {
            error = "order: \"little\" or \"big\" is expected";
            return false;
        }
        little = *order == "little";
    }
    // The variable is shared by the number reads below and holds the default for each, so it must
    // be set again before every optional one. Here an absent version becomes 2.
    uint64_t value = 2;
    if (!GetNumber(level, "version", "", 0xFFFFFFFFu, false, value, error)) return false;
    header.version = static_cast<uint32_t>(value);
    value = 0;
    if (!GetNumber(level, "reserved1", "", 0xFFFFFFFFu, false, value, error)) return false;
    header.reserved1 = static_cast<uint32_t>(value);
    value = 0;
    if (!GetNumber(level, "reserved2", "", 0xFFFFFFFFu, false, value, error)) return false;
    header.reserved2 = static_cast<uint32_t>(value);
    struct Setting {
        const char* key;
        uint64_t most;
        uint32_t* field;
    };
    // The limits take 4, 2, 8, 8, 4 and 6 bits, 32 together, which is the width of the settings
    // word in the header.
    const Setting settings[] = {{"theme", 15, &header.theme},
                                {"gravity", 3, &header.gravity},
                                {"windRotation", 255, &header.windRotation},
                                {"windForce", 255, &header.windForce},
                                {"levelSetting", 15, &header.levelSetting},
                                {"levelFlags", 63, &header.levelFlags}};
    for (const Setting& setting : settings) {
        value = 0;
        if (!GetNumber(level, setting.key, "", setting.most, false, value, error)) return false;
        *setting.field = static_cast<uint32_t>(value);
    }
    const bool hasName = level.contains("name"), hasDesc = level.contains("description");
    const bool hasPacked = level.contains("packed") || level.contains("textSize");
    // Texts and a packed block would both define the same bytes, so only one source is allowed.
    // Either "packed" or "textSize" alone is enough to select the packed form.
    if (hasPacked && (hasName || hasDesc)) {
        error = "packed: give either the texts or the packed block";
        return false;
    }
    if (hasName != hasDesc) {
        error = hasName ? "description: missing beside the name" : "name: missing beside the description";
        return false;
    }
    if (hasName) {
        if (!level["name"].is_string()) {
            error = "name: a string is expected";
            return false;
        }
        if (!level["description"].is_string()) {
            error = "description: a string is expected";
            return false;
        }
        hasTexts = true;
        textsRepack = true;
        name = FromUtf8(level["name"].get<std::string>());
        description = FromUtf8(level["description"].get<std::string>());
        if (!PackTexts(error)) return false;
    } else if (hasPacked) {
        value = 0;
        // The unpacked size is required in this form because the block is stored without being
        // opened here; "packed" may be absent and then stays empty.
        if (!GetNumber(level, "textSize", "", ZBWiiLevelBIN::MAX_TEXT_SIZE, true, value, error)) return false;
        textSize = static_cast<uint32_t>(value);
        if (!zblevelfile::GetHex(level, "packed", "", packed, error)) return false;
        // The data offset is 24 plus the packed size and is stored in 16 bits, so the block can
        // have at most 65511 bytes.
        if (packed.size() > 0xFFFF - ZBWiiLevelBIN::HEADER_SIZE) {
            error = "packed: " + std::to_string(packed.size()) + " bytes put the data offset past 65535";
            return false;
        }
    }
    auto parts = level.find("parts");
    if (parts == level.end() || !parts->is_array()) {
        error = "parts: an array is expected";
        return false;
    }
    if (parts->size() > 0xFFFF) {
        error = "parts: more than 65535 parts";
        return false;
    }
    for (size_t i = 0; i < parts->size(); i++) {
        const Json& part = (*parts)[i];
        const std::string where = "parts[" + std::to_string(i) + "].";
        if (!part.is_object()) {
            error = "parts[" + std::to_string(i) + "]: an object is expected";
            return false;
        }
        for (auto it = part.begin(); it != part.end(); ++it) {
            if (it.key() != "class" && it.key() != "id" && it.key() != "cell" && it.key() != "flags" &&
                it.key() != "rest" && it.key() != "settings" && it.key() != "rotation" && it.key() != "connections") {
                error = where + it.key() + ": not a key of a part";
                return false;
            }
        }
        Record record;
        // Equal answers mean that both keys are present or neither is, and one comparison refuses
        // both cases.
        if (part.contains("class") == part.contains("id")) {
            error = where + "class: give the class or the id";
            return false;
        }
        if (part.contains("class")) {
            // A value that is not a string takes the same -1 path as an unknown name, so both give
            // the same message.
            int id = part["class"].is_string() ? ZBWiiLevelBIN::GetIdOfName(part["class"].get<std::string>().c_str()) : -1;
            if (id < 0) {
                error = where + "class: not a part class of the level file's table";
                return false;
            }
            record.id = static_cast<uint32_t>(id);
        } else {
            value = 0;
            if (!GetNumber(part, "id", where, 255, true, value, error)) return false;
            record.id = static_cast<uint32_t>(value);
        }
        auto cell = part.find("cell");
        // The order of these tests matters: the elements are reached only once the array is known
        // to have two, and converted only once they are known to be unsigned numbers.
        if (cell == part.end() || !cell->is_array() || cell->size() != 2 || !(*cell)[0].is_number_unsigned() ||
            !(*cell)[1].is_number_unsigned() || (*cell)[0].get<uint64_t>() > 255 || (*cell)[1].get<uint64_t>() > 255) {
            error = where + "cell: two whole numbers from 0 to 255 are expected";
            return false;
        }
        record.x = (*cell)[0].get<uint32_t>();
        record.y = (*cell)[1].get<uint32_t>();
        value = 0;
        if (!GetNumber(part, "flags", where, 0xFFFF, false, value, error)) return false;
        record.flags = static_cast<uint32_t>(value);
        // One of these keys is enough to make the record named. Such a record keeps its payload in
        // separate fields and its rest stays empty, which is why "rest" is refused beside them.
        const bool named = part.contains("settings") || part.contains("rotation") || part.contains("connections");
        if (named && part.contains("rest")) {
            error = where + "rest: give the rest or the settings, rotation and connections, not both";
            return false;
        }
        if (named && !part.contains("class")) {
            error = where + "settings: a record named by its settings names its class";
            return false;
        }
        if (!zblevelfile::GetHex(part, "rest", where, record.rest, error)) return false;
        if (named) {
            record.named = true;
            auto settings = part.find("settings");
            if (settings != part.end()) {
                if (!settings->is_object()) {
                    error = where + "settings: an object of settings by name is expected";
                    return false;
                }
                for (auto it = settings->begin(); it != settings->end(); ++it) {
                    // Unlike the other numbers of a part, a setting may be negative, hence the
                    // signed type.
                    if (!it->is_number_integer() || it->get<int64_t>() < INT32_MIN || it->get<int64_t>() > INT32_MAX) {
                        error = where + "settings." + it.key() + ": a whole number is expected";
                        return false;
                    }
                    record.settings.emplace_back(it.key(), static_cast<int32_t>(it->get<int64_t>()));
                }
            }
            if (part.contains("rotation")) {
                value = 0;
                if (!GetNumber(part, "rotation", where, 0xFFFF, true, value, error)) return false;
                record.hasRotation = true;
                record.rotation = static_cast<uint32_t>(value);
            }
            if (part.contains("connections")) {
                record.hasConnections = true;
                if (!zblevelfile::GetHex(part, "connections", where, record.connections, error)) return false;
            }
        }
        ids.push_back(static_cast<uint8_t>(record.id));
        records.push_back(record);
    }
    if (!zblevelfile::GetHex(level, "trailing", "", trailing, error)) return false;
    // Set last, when both sizes are final; the limits checked above make the casts to 16 bits
    // lossless.
    header.partCount = static_cast<uint16_t>(records.size());
    header.dataOffset = static_cast<uint16_t>(ZBWiiLevelBIN::HEADER_SIZE + packed.size());
    return true;
}

// Replaces packed and textSize with the block made from name and description. The limits can be
// tested only after packing, so on false the oversized block is still in the object.
bool ZBLevelFile::PackTexts(std::string& error) {
    packed = zblevelfile::Pack(name, description, textSize);
    // The game reads no more than this of a level's texts: a larger block
    // would make a level that no reader takes.
    if (textSize > ZBWiiLevelBIN::MAX_TEXT_SIZE) {
        error = "name: the name and description take " + std::to_string(textSize) +
                " bytes unpacked, more than the game reads (" + std::to_string(ZBWiiLevelBIN::MAX_TEXT_SIZE) + ")";
        return false;
    }
    if (packed.size() > 0xFFFF - ZBWiiLevelBIN::HEADER_SIZE) {
        error = "name: the packed name and description take " + std::to_string(packed.size()) +
                " bytes, which put the data offset past 65535";
        return false;
    }
    return true;
}

// Returns false if a character had no valid UTF-8 form and was replaced by U+FFFD, which tells
// ToJson that the text would not survive the trip. The output is complete either way.
bool ZBLevelFile::ToUtf8(const std::wstring& text, std::string& utf8) {
    utf8.clear();
    bool whole = true;
    for (wchar_t c : text) {
        uint32_t code = static_cast<uint32_t>(c);
        if (code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
            whole = false;
            code = 0xFFFD;
        }
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            // U+20AC, for example, becomes E2 82 AC: the top 4 bits go into the lead byte and two
            // groups of 6 bits follow.
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return whole;
}

std::wstring ZBLevelFile::FromUtf8(const std::string& utf8) {
    // The JSON reader has checked the text; a broken sequence still gives
    // the replacement character rather than a wrong one.
    std::wstring text;
    size_t i = 0;
    while (i < utf8.size()) {
        uint32_t lead = static_cast<uint8_t>(utf8[i]);
        // The lead byte tells how many bytes follow; 0x80 to 0xBF can only continue a sequence, so
        // as a lead they give -1.
        int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (more < 0 || (more > 0 && i + size_t(more) >= utf8.size())) {
            text.push_back(L'\xFFFD');
            i++;
            continue;
        }
        // The mask strips the length bits and keeps 5, 4 or 3 bits for one, two or three following
        // bytes. C3 A9 gives 3 from the lead, then 3 * 64 + 0x29 = 0xE9.
        uint32_t code = more == 0 ? lead : lead & (0x3F >> more);
        bool ok = true;
        for (int k = 1; k <= more; k++) {
            uint32_t next = static_cast<uint8_t>(utf8[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) ok = false;
            code = (code << 6) | (next & 0x3F);
        }
        text.push_back(ok ? static_cast<wchar_t>(code) : L'\xFFFD');
        // After a broken sequence only the lead byte is skipped, so a valid character that begins
        // right behind it is still read.
        i += ok ? size_t(more) + 1 : 1;
    }
    return text;
}

// Gives two lowercase digits a byte without separators, a form that FromHex reads back; no bytes
// give an empty string.
std::string ZBLevelFile::Hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// The result is cleared first, so it is empty after a failure. An empty text is valid and gives no
// bytes.
bool ZBLevelFile::FromHex(const std::string& text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::string digits;
    for (char c : text) {
        // Spaces are dropped before the digits are paired, so they may stand anywhere: "0a ff" and
        // "0 aff" both give 0A FF.
        if (c == ' ') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        digits += c;
    }
    if (digits.size() % 2) return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        // Every character is known to be a hexadecimal digit by now, so the conversion cannot
        // throw and the value fits in a byte.
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return true;
}
