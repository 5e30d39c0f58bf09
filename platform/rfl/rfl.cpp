/*
 * Keeps one table of faces and turns a chosen face into a record, an icon picture or a small
 * vertex model, with a mutex around the shared state. RFLInitRes must succeed first: it parses
 * twelve colours, then the database text into slots, and only then marks the state ready. The
 * calls for a record, an icon or a model find their face through one lookup by source and index.
 * The model goes into the caller's buffer, takes its matrices from RFLSetMtx and is sent to the
 * graphics layer by RFLDrawOpa. Test hooks can replace the database text, force one answer and
 * read call counts.
 */
#include "platform/rfl/rfl.h"

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/nand/nand.h"
#include "platform/os/os.h"

namespace {

// Bytes of one model vertex: position and normal (3 floats each), colour.
constexpr uint32_t kVertexBytes = 28;
// The block's six sides and the two eyes, two triangles each.
constexpr uint32_t kModelVertices = (6 + 2) * 6;
constexpr const char* kDatabasePath = "console/mii.txt";
constexpr const char* kArcFilePath = "rfl/colors.txt";

// One face, from a database line or from the default table. The names are UTF-16 units, at most
// ten, and the eleventh place keeps a zero as the end mark.
struct Face {
    uint8_t id[8];
    uint16_t name[RFL_NAME_LENGTH + 1];
    uint16_t creator[RFL_NAME_LENGTH + 1];
    uint32_t packed;
    RFLColor skin;
};

// Places each field at the bit the readers expect; the arguments are not masked, so one that is
// too large would spill into its neighbour. The second default face, Pack(1, 5, 0, 70, 50), gives
// 0x80151990, and Favorite gets the 5 back from bits 18 to 21.
uint32_t Pack(uint32_t attribute, uint32_t color, uint32_t favorite, uint32_t height, uint32_t build) {
    return attribute << 31 | color << 18 | favorite << 17 | height << 10 | build << 3;
}

// The six default faces: the library's own, named by the caller.
const Face kDefaults[RFL_DEFAULT_FACES] = {
    {{0xDE, 0xFA, 0x17, 0, 0, 0, 0, 1}, {}, {}, Pack(0, 0, 0, 64, 64), {236, 188, 150, 255}},
    {{0xDE, 0xFA, 0x17, 0, 0, 0, 0, 2}, {}, {}, Pack(1, 5, 0, 70, 50), {198, 140, 98, 255}},
    {{0xDE, 0xFA, 0x17, 0, 0, 0, 0, 3}, {}, {}, Pack(0, 2, 0, 50, 80), {250, 214, 180, 255}},
    {{0xDE, 0xFA, 0x17, 0, 0, 0, 0, 4}, {}, {}, Pack(1, 8, 0, 90, 40), {140, 92, 62, 255}},
    {{0xDE, 0xFA, 0x17, 0, 0, 0, 0, 5}, {}, {}, Pack(0, 10, 0, 30, 64), {220, 170, 120, 255}},
    {{0xDE, 0xFA, 0x17, 0, 0, 0, 0, 6}, {}, {}, Pack(1, 3, 0, 110, 100), {96, 62, 44, 255}},
};

// Everything the library remembers between calls. The lock guards all the other fields, and
// helpers that take a State& expect the caller to hold it. The mutex is not recursive, so an
// exported function that holds it must not call another that locks.
struct State {
    std::mutex lock;
    bool ready = false;
    RFLErrcode lastInit = RFL_ERR_NOT_READY;
    // Filled row by row while the resource is parsed, so a refused resource can leave a mix of old
    // and new colours here. Readers therefore check ready first.
    RFLColor colors[RFL_FAVORITE_COLORS] = {};
    std::array<std::optional<Face>, RFL_DB_SLOTS> slots;
    uint32_t up = 0, front = 0;
    RFLDrawSetting setting = {1, 1, 2, 2, {64, 64, 64, 255}, 1};
    std::map<std::string, uint32_t, std::less<>> calls;
    // RFL_ERR_SUCCESS means that nothing is injected.
    RFLErrcode injected = RFL_ERR_SUCCESS;
    // When set, this text is used in place of the file, and it stays set over any number of
    // RFLInitRes calls.
    std::optional<std::string> databaseText;
};

// The state is built on the first call, and the language makes that first construction
// thread-safe.
State& St() {
    static State state;
    return state;
}

// A name not seen before enters the map at 0 and becomes 1. The lock must be held.
void Count(State& s, const char* function) { s.calls[function]++; }

// The injected answer, once.
bool TakeInjected(State& s, RFLErrcode& code) {
    if (s.injected == RFL_ERR_SUCCESS) return false;
    code = s.injected;
    // Cleared before returning, so that just one call gets the injected answer. When nothing is
    // injected, code is left unset and callers must not read it.
    s.injected = RFL_ERR_SUCCESS;
    return true;
}

// ---- Resource ----

bool ParseColors(std::string_view text, RFLColor out[RFL_FAVORITE_COLORS], std::string& reason) {
    // Counts the colours stored, while line also counts blank and comment rows so that a report
    // names the row as an editor shows it.
    uint32_t count = 0;
    size_t start = 0;
    int line = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string row(text.substr(start, end - start));
        start = end + 1;
        line++;
        size_t first = row.find_first_not_of(" \t\r");
        if (first == std::string::npos || row[first] == '#') continue;
        unsigned r, g, b;
        char tail;
        // The %c catches whatever follows the third number: in "255 0 2555" the third %3u stops
        // after 255 and the last 5 is read as the tail, so the result is 4 and the row is refused.
        // Blanks and a carriage return at the end are skipped. The search for '-' is needed
        // because %u accepts a sign, so "-0" would otherwise pass as 0.
        if (std::sscanf(row.c_str(), " %3u %3u %3u %c", &r, &g, &b, &tail) != 3 || r > 255 || g > 255 || b > 255 ||
            row.find('-') != std::string::npos) {
            reason = "line " + std::to_string(line) + " is no colour \"R G B\" of 0 to 255";
            return false;
        }
        // Tested before the store, so a thirteenth row cannot write past the array.
        if (count == RFL_FAVORITE_COLORS) {
            reason = "more than 12 colours";
            return false;
        }
        out[count++] = RFLColor{uint8_t(r), uint8_t(g), uint8_t(b), 255};
    }
    if (count != RFL_FAVORITE_COLORS) {
        reason = std::to_string(count) + " colours where 12 are needed";
        return false;
    }
    return true;
}

// ---- Database ----

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Wants exactly the given number of digits. Callers ask for at most 16, which is what 64 bits can
// hold; more would push the first digits out.
bool ParseHex(std::string_view word, size_t digits, uint64_t& value) {
    if (word.size() != digits) return false;
    value = 0;
    for (char c : word) {
        int d = HexDigit(c);
        if (d < 0) return false;
        value = value << 4 | uint64_t(d);
    }
    return true;
}

// UTF-8 to UTF-16 units; false for bytes that are no UTF-8.
bool Utf16(std::string_view text, std::vector<uint16_t>& out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        uint32_t code;
        size_t more;
        if (c < 0x80) {
            code = c, more = 0;
        } else if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F, more = 1;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F, more = 2;
        } else if ((c & 0xF8) == 0xF0) {
            code = c & 0x07, more = 3;
        } else {
            return false;
        }
        // The last byte of the sequence has to lie inside the text, so a character cut off at the
        // end is refused before the loop below reads on.
        if (i + more >= text.size()) return false;
        for (size_t k = 1; k <= more; k++) {
            const uint8_t n = uint8_t(text[i + k]);
            if ((n & 0xC0) != 0x80) return false;
            code = code << 6 | (n & 0x3F);
        }
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, values above Unicode's last code point and lone surrogates. For
        // example the bytes C0 80 decode to 0, below the 0x80 that a two-byte form must reach.
        if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        if (code >= 0x10000) {
            // Splits a code point above 0xFFFF into a surrogate pair: U+1F600 leaves 0xF600, whose
            // upper ten bits give 0xD83D and whose lower ten give 0xDE00.
            code -= 0x10000;
            out.push_back(uint16_t(0xD800 | code >> 10));
            out.push_back(uint16_t(0xDC00 | (code & 0x3FF)));
        } else {
            out.push_back(uint16_t(code));
        }
        i += more + 1;
    }
    return true;
}

// Splits a line into words; a word in double quotes may hold blanks (the
// quotes are kept, so names are told from other words). False for an
// unclosed quote.
bool Words(std::string_view line, std::vector<std::string_view>& words) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            i++;
            continue;
        }
        size_t start = i;
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            i = close + 1;
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') return false;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') i++;
        }
        words.push_back(line.substr(start, i - start));
    }
    return true;
}

void Report(int line, const char* what) { OSReport("RFL: %s: line %d: %s\n", kDatabasePath, line, what); }

// A quoted name into units, cut to 10 characters with a report.
bool ParseName(std::string_view word, uint16_t out[RFL_NAME_LENGTH + 1], int line, const char* which) {
    if (word.size() < 2 || word.front() != '"' || word.back() != '"') return false;
    std::vector<uint16_t> units;
    if (!Utf16(word.substr(1, word.size() - 2), units)) return false;
    for (uint16_t u : units) {
        // A zero unit would end the name early for whoever reads it, so such a name is refused.
        if (u == 0) return false;
    }
    if (units.size() > RFL_NAME_LENGTH) {
        size_t keep = RFL_NAME_LENGTH;
        // Never half a surrogate pair.
        if (units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) keep--;
        units.resize(keep);
        char message[64];
        std::snprintf(message, sizeof message, "the %s is cut to 10 characters", which);
        Report(line, message);
    }
    // Clears all eleven units first, which supplies the end mark and leaves nothing undefined
    // behind a short name.
    std::memset(out, 0, (RFL_NAME_LENGTH + 1) * sizeof(uint16_t));
    if (!units.empty()) std::memcpy(out, units.data(), units.size() * sizeof(uint16_t));
    return true;
}

// Fills the slots from the text, one row at a time. A row reaches its slot only after every field
// has parsed, so a bad later row leaves an earlier good one for the same slot in place.
void ParseDatabase(std::string_view text, std::array<std::optional<Face>, RFL_DB_SLOTS>& slots) {
    for (auto& slot : slots) slot.reset();
    size_t start = 0;
    int line = 0;
    std::vector<std::string_view> words;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view row = text.substr(start, end - start);
        start = end + 1;
        line++;
        size_t first = row.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || row[first] == '#') continue;
        if (!Words(row, words) || words.size() != 6) {
            Report(line, "not \"SLOT ID \\\"NAME\\\" \\\"CREATOR\\\" PACKED SKIN\"; skipped");
            continue;
        }
        uint64_t slot = 0;
        // At most nine digits, so std::stoull below can neither overflow nor throw. Leading zeros
        // are accepted: "007" is slot 7.
        bool number = !words[0].empty() && words[0].size() <= 9;
        for (char c : words[0]) number = number && c >= '0' && c <= '9';
        if (number) slot = std::stoull(std::string(words[0]));
        if (!number || slot >= RFL_DB_SLOTS) {
            Report(line, "the slot is no number from 0 to 99; skipped");
            continue;
        }
        Face face{};
        uint64_t id = 0;
        if (!ParseHex(words[1], 16, id) || id == 0) {
            Report(line, "the create id is not 16 hex digits, not all zero; skipped");
            continue;
        }
        // The first two hex digits become byte 0: for 0123456789abcdef, id[0] is 0x01 and id[7] is
        // 0xEF. The searches compare the bytes in this order.
        for (int i = 0; i < 8; i++) face.id[i] = uint8_t(id >> (56 - 8 * i));
        uint64_t packed = 0;
        const std::string_view word = words[4];
        // Between 3 and 10 characters means "0x" with one to eight digits, so the value fits the
        // 32 bits it is narrowed to below.
        if (word.size() < 3 || word.size() > 10 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X') ||
            !ParseHex(word.substr(2), word.size() - 2, packed)) {
            Report(line, "the packed word is not \"0x\" and 1 to 8 hex digits; skipped");
            continue;
        }
        // Four bits can hold up to 15 but there are only twelve colours. For 0x00c42a40 the shift
        // gives 0x31 and the mask leaves 1, which is accepted; the bits above 21 are kept
        // unchecked.
        if (((packed >> 18) & 15) >= RFL_FAVORITE_COLORS) {
            Report(line, "the favourite colour is above 11; skipped");
            continue;
        }
        face.packed = uint32_t(packed);
        uint64_t skin = 0;
        if (!ParseHex(words[5], 6, skin)) {
            Report(line, "the skin colour is not 6 hex digits; skipped");
            continue;
        }
        face.skin = RFLColor{uint8_t(skin >> 16), uint8_t(skin >> 8), uint8_t(skin), 255};
        // The names come last because ParseName may report a cut; a row already refused for
        // another field then gets no such extra line.
        if (!ParseName(words[2], face.name, line, "name") || !ParseName(words[3], face.creator, line, "creator")) {
            Report(line, "a name is not UTF-8 text in double quotes; skipped");
            continue;
        }
        if (slots[slot]) Report(line, "the slot is given again; this line replaces the earlier one");
        slots[slot] = face;
    }
}

// The database file's text; empty when there is none (no report) or it
// cannot be read (one report).
std::string ReadDatabaseFile() {
    const std::string root = NANDHostRootDir();
    if (root.empty()) return std::string();
    const std::string path = root + "/" + kDatabasePath;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::string();
    // Checked before opening, since opening something like a named pipe could block.
    if (!S_ISREG(info.st_mode)) {
        OSReport("RFL: %s is no regular file; no Miis\n", path.c_str());
        return std::string();
    }
    if (uint64_t(info.st_size) > RFL_MAX_DATABASE_BYTES) {
        OSReport("RFL: %s is larger than %u bytes; no Miis\n", path.c_str(), RFL_MAX_DATABASE_BYTES);
        return std::string();
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        OSReport("RFL: %s cannot be read; no Miis\n", path.c_str());
        return std::string();
    }
    // One byte more than the limit, so that a file that grew after the size check is still
    // noticed: a full read gives more than the limit and is refused instead of being cut.
    std::string text(RFL_MAX_DATABASE_BYTES + 1, '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    if (got > RFL_MAX_DATABASE_BYTES) {
        OSReport("RFL: %s is larger than %u bytes; no Miis\n", path.c_str(), RFL_MAX_DATABASE_BYTES);
        return std::string();
    }
    text.resize(got);
    return text;
}

// The face of a source, or null.
const Face* Find(State& s, int32_t source, uint16_t index) {
    if (!s.ready) return nullptr;
    if (source == RFL_SOURCE_OFFICIAL) return index < RFL_DB_SLOTS && s.slots[index] ? &*s.slots[index] : nullptr;
    if (source == RFL_SOURCE_DEFAULT) return index < RFL_DEFAULT_FACES ? &kDefaults[index] : nullptr;
    return nullptr;
}

RFLColor Favorite(const State& s, uint32_t packed) {
    const uint32_t index = (packed >> 18) & 15;
    return s.ready && index < RFL_FAVORITE_COLORS ? s.colors[index] : RFLColor{0, 0, 0, 255};
}

// Alpha from 224 up would be 7 in three bits, the full value, so it takes the opaque form with
// finer colour. The skin 236, 188, 150 becomes 29, 23, 18 in five bits each, giving 0xF6F2. In the
// other form alpha is at most 6, which leaves bit 15 clear.
uint16_t ToRGB5A3(RFLColor c) {
    if (c.a >= 224) return uint16_t(0x8000 | (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
    return uint16_t((c.a >> 5) << 12 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4));
}

}  // namespace

uint32_t RFLGetWorkSize(int32_t) { return RFL_WORK_SIZE; }

// Starts again from nothing on each call: readiness and slots are dropped before the first check,
// so a failed restart does not leave the earlier faces usable. The work area is only tested for
// null. The resource needs no end mark, as its size bounds the parsing.
RFLErrcode RFLInitRes(void* work, const void* resource, uint32_t size, int32_t) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "RFLInitRes");
    s.ready = false;
    for (auto& slot : s.slots) slot.reset();
    RFLErrcode code;
    if (TakeInjected(s, code)) {
        s.lastInit = code;
        return code;
    }
    // Without a resource the caller that failed to find it has said so.
    if (!resource || size == 0) {
        s.lastInit = RFL_ERR_NOT_READY;
        return s.lastInit;
    }
    std::string reason;
    if (!work) {
        reason = "no work area";
    } else if (!ParseColors(std::string_view(static_cast<const char*>(resource), size), s.colors, reason)) {
        reason = "the resource is damaged: " + reason;
    }
    if (!reason.empty()) {
        OSReport("RFL: %s; the Mii library is unready (console Miis unusable)\n", reason.c_str());
        s.lastInit = RFL_ERR_NOT_READY;
        return s.lastInit;
    }
    const std::string text = s.databaseText ? *s.databaseText : ReadDatabaseFile();
    ParseDatabase(text, s.slots);
    // Set last, after colours and slots are filled. A missing or unreadable database still ends in
    // success, with no official faces.
    s.ready = true;
    s.lastInit = RFL_ERR_SUCCESS;
    return s.lastInit;
}

const char* RFLGetArcFilePath() { return kArcFilePath; }

// Drops the faces and the readiness. The call counts, the draw setting, a pending injected answer
// and the replacement database text all stay.
void RFLExit() {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "RFLExit");
    s.ready = false;
    s.lastInit = RFL_ERR_NOT_READY;
    for (auto& slot : s.slots) slot.reset();
}

// Neither counted nor answered by the injection hook. It returns what RFLInitRes stored last, an
// injected code included.
RFLErrcode RFLGetLastInitResult() {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.lastInit;
}

uint16_t RFLGetAvailableOfficialDataNum() {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "RFLGetAvailableOfficialDataNum");
    if (!s.ready) return 0;
    uint16_t count = 0;
    for (const auto& slot : s.slots) count += slot ? 1 : 0;
    return count;
}

int32_t RFLIsAvailableOfficialData(uint16_t slot) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "RFLIsAvailableOfficialData");
    return Find(s, RFL_SOURCE_OFFICIAL, slot) ? 1 : 0;
}

int32_t RFLSearchOfficialData(const RFLCreateID* id, uint16_t* slot) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "RFLSearchOfficialData");
    if (!id || !s.ready) return 0;
    // Two slots may carry the same id, since parsing does not compare them; the lowest slot wins.
    // The caller's slot is untouched when nothing matches.
    for (uint16_t i = 0; i < RFL_DB_SLOTS; i++) {
        if (s.slots[i] && std::memcmp(s.slots[i]->id, id->data, 8) == 0) {
            if (slot) *slot = i;
            return 1;
        }
    }
    return 0;
}

int32_t RFLSearchDefaultData(const RFLCreateID* id, uint16_t* index) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "RFLSearchDefaultData");
    // The default table is constant, yet it too is searched only while the library is ready, in
    // step with Find.
    if (!id || !s.ready) return 0;
    for (uint16_t i = 0; i < RFL_DEFAULT_FACES; i++) {
        if (std::memcmp(kDefaults[i].id, id->data, 8) == 0) {
            if (index) *index = i;
            return 1;
        }
    }
    return 0;
}

RFLErrcode RFLGetAdditionalInfo(RFLAdditionalInfo* info, int32_t source, const void* database, uint16_t index) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "RFLGetAdditionalInfo");
    RFLErrcode code;
    if (TakeInjected(s, code)) return code;
    // Asked before Find, which also gives null when unready; otherwise the caller would get
    // RFL_ERR_BROKEN for a library that was not started.
    if (!s.ready) return RFL_ERR_NOT_READY;
    const Face* face = Find(s, source, index);
    if (!info || database || !face) return RFL_ERR_BROKEN;
    std::memcpy(info->name, face->name, sizeof info->name);
    std::memcpy(info->creatorName, face->creator, sizeof info->creatorName);
    std::memcpy(info->createID, face->id, 8);
    info->packed = face->packed;
    info->skinColor = face->skin;
    return RFL_ERR_SUCCESS;
}

RFLColor RFLGetFavoriteColor(uint32_t index) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "RFLGetFavoriteColor");
    return s.ready && index < RFL_FAVORITE_COLORS ? s.colors[index] : RFLColor{0, 0, 0, 255};
}

RFLErrcode RFLMakeIcon(void* buffer, int32_t source, const void* database, uint16_t index, int32_t,
                       const RFLIconSetting* setting) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "RFLMakeIcon");
    RFLErrcode code;
    if (TakeInjected(s, code)) return code;
    if (!s.ready) return RFL_ERR_NOT_READY;
    const Face* face = Find(s, source, index);
    // All refusals come before the first write, which keeps the buffer unchanged on failure.
    // Multiples of 4 are required because the layout below is made of whole 4 x 4 blocks.
    if (!buffer || !setting || database || !face || setting->width == 0 || setting->height == 0 ||
        setting->width % 4 != 0 || setting->height % 4 != 0) {
        return RFL_ERR_BROKEN;
    }
    const uint32_t w = setting->width, h = setting->height;
    // All sizes follow the shorter side. For 64 x 64 the disc's radius is 25.6, the band runs from
    // 10.24 to 17.92 and so covers pixel rows 10 to 17, and the eyes are centred at height 28.16
    // with radius 3.84, clear of the band.
    const float side = float(w < h ? w : h);
    const float cx = w / 2.0f, cy = h / 2.0f, radius = 0.4f * side;
    const float eyeRadius = 0.06f * side, eyeY = cy - 0.06f * side, eyeDx = 0.14f * side;
    const float bandTop = cy - 0.34f * side, bandBottom = cy - 0.22f * side;
    const uint16_t background = setting->bgType == 1 ? ToRGB5A3(setting->bgColor) : 0;
    const uint16_t skin = ToRGB5A3(face->skin);
    const uint16_t band = ToRGB5A3(Favorite(s, face->packed));
    const uint16_t eye = ToRGB5A3(RFL_EYE_COLOR);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            const float px = x + 0.5f, py = y + 0.5f;
            uint16_t pixel = background;
            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius) {
                pixel = py >= bandTop && py <= bandBottom ? band : skin;
                for (float ex : {cx - eyeDx, cx + eyeDx}) {
                    if ((px - ex) * (px - ex) + (py - eyeY) * (py - eyeY) <= eyeRadius * eyeRadius) pixel = eye;
                }
            }
            // 4 x 4 blocks of 32 bytes, left to right and top to bottom,
            // each block's texels in rows.
            const size_t at = 2 * ((size_t(y / 4) * (w / 4) + x / 4) * 16 + (y % 4) * 4 + x % 4);
            // Written byte by byte, so the result is big-endian whatever the host's own order.
            out[at] = uint8_t(pixel >> 8);
            out[at + 1] = uint8_t(pixel);
        }
    }
    return RFL_ERR_SUCCESS;
}

// 48 vertices of 28 bytes, 1344 in all, whatever the arguments say.
uint32_t RFLGetModelBufferSize(int32_t, uint32_t) { return kModelVertices * kVertexBytes; }

void RFLSetCoordinate(uint32_t up, uint32_t front) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "RFLSetCoordinate");
    s.up = up;
    s.front = front;
}

namespace {

// Fixes the layout that RFLDrawOpa reads back: position at 0, normal at 12, colour at 24. Copying
// with memcpy asks no alignment of the caller's buffer. The cursor moves on by one vertex.
void PutVertex(uint8_t*& out, const float p[3], const float n[3], RFLColor c) {
    std::memcpy(out, p, 12);
    std::memcpy(out + 12, n, 12);
    std::memcpy(out + 24, &c, 4);
    out += kVertexBytes;
}

// A quad as two triangles, corners counter-clockwise seen from its normal.
void PutQuad(uint8_t*& out, const float corners[4][3], const float n[3], RFLColor c) {
    // Both triangles share the diagonal from corner 0 to corner 2 and the same normal, so the side
    // is lit flat.
    for (int k : {0, 1, 2, 0, 2, 3}) PutVertex(out, corners[k], n, c);
}

// Writes exactly kModelVertices vertices; a side or eye added here needs that constant raised too,
// or the buffer overflows. The cursor is this function's own copy, so the model's buffer pointer
// does not move.
void BuildBlock(uint8_t* out, RFLColor skin) {
    const float w = RFL_HEAD_HALF_WIDTH, h = RFL_HEAD_HALF_HEIGHT;
    // Each side: its normal axis and sign; the corners follow from them.
    for (int axis = 0; axis < 3; axis++) {
        for (float sign : {1.0f, -1.0f}) {
            const float half[3] = {w, h, w};
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            float corners[4][3];
            const float us[4] = {-1, 1, 1, -1}, vs[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; k++) {
                corners[k][axis] = sign * half[axis];
                corners[k][u] = us[k] * half[u];
                // Multiplying by the sign mirrors the corners on the negative side, which keeps
                // them counter-clockwise seen from outside there as well.
                corners[k][v] = vs[k] * half[v] * sign;
            }
            float n[3] = {0, 0, 0};
            n[axis] = sign;
            PutQuad(out, corners, n, skin);
        }
    }
    // The eyes: squares just in front of the +z side.
    const float n[3] = {0, 0, 1};
    // With a half width of 10 the eyes lie at z = 10.05, 0.05 clear of the side so that the two do
    // not fight in the depth test. Each is 2.4 wide and centred at x = -2.8 or 2.8, the right one
    // reaching from 1.6 to 4.0.
    const float z = w + 0.05f, e = 0.12f * 2 * w;
    for (float x : {-0.28f * w, 0.28f * w}) {
        const float y = 0.15f * h;
        const float corners[4][3] = {{x - e / 2, y - e / 2, z}, {x + e / 2, y - e / 2, z}, {x + e / 2, y + e / 2, z},
                                     {x - e / 2, y + e / 2, z}};
        PutQuad(out, corners, n, RFL_EYE_COLOR);
    }
}

}  // namespace

// Makes the model self-contained: it holds copies of the colours and its own vertices, so drawing
// it needs no further lookup. The buffer stays the caller's.
RFLErrcode RFLInitCharModel(RFLCharModel* model, int32_t source, const void* database, uint16_t index, void* buffer,
                            int32_t, uint32_t) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "RFLInitCharModel");
    RFLErrcode code;
    if (TakeInjected(s, code)) return code;
    if (!s.ready) return RFL_ERR_NOT_READY;
    const Face* face = Find(s, source, index);
    if (!model || !buffer || database || !face) return RFL_ERR_BROKEN;
    std::memset(model, 0, sizeof *model);
    model->buffer = static_cast<uint8_t*>(buffer);
    model->vertexCount = kModelVertices;
    model->skin = face->skin;
    model->favorite = Favorite(s, face->packed);
    // Identity matrices, so a model drawn before any RFLSetMtx still has usable ones.
    for (int r = 0; r < 3; r++) model->viewMtx[r][r] = model->normalMtx[r][r] = 1.0f;
    BuildBlock(model->buffer, face->skin);
    model->valid = 1;
    return RFL_ERR_SUCCESS;
}

void RFLSetMtx(RFLCharModel* model, const Mtx viewMtx) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "RFLSetMtx");
    if (!model || !viewMtx) return;
    std::memcpy(model->viewMtx, viewMtx, sizeof(Mtx));
    // Normals: the inverse transpose of the 3 x 3 part, scaled back to unit
    // length for a uniform scale (the matrices the game passes scale evenly).
    const float(*m)[4] = viewMtx;
    // Cofactors of the first row, used both for the determinant and as the first row of the matrix
    // below.
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    std::memset(model->normalMtx, 0, sizeof(Mtx));
    // A flattened matrix has no inverse. The normal matrix then stays all zero, while the view
    // matrix is already stored.
    if (std::fabs(det) < 1e-20f) return;
    // For a rotation scaled by k the cofactors carry k squared and the determinant is k cubed, so
    // this factor is 1 / k squared. With k = 2 the determinant is 8 and the factor 0.25, which
    // brings cofactors of length 4 back to 1.
    const float scale = std::cbrt(det) / det;
    // The cofactor matrix is the inverse transpose times the determinant.
    const float cof[3][3] = {
        {c00, c01, c02},
        {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
         m[0][1] * m[2][0] - m[0][0] * m[2][1]},
        {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2],
         m[0][0] * m[1][1] - m[0][1] * m[1][0]},
    };
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) model->normalMtx[r][c] = cof[r][c] * scale;
    }
}

void RFLLoadDrawSetting(const RFLDrawSetting* setting) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "RFLLoadDrawSetting");
    // Copied, and used by the later draws of every model, not of one alone. Null keeps the setting
    // in force.
    if (setting) s.setting = *setting;
}

// Sets up the vertex format, one colour stage, channel 0, matrix slot 0, culling and depth itself
// and does not restore them, so the caller must set its own again afterwards. The projection and
// the lights named by the mask are not set here.
void RFLDrawOpa(const RFLCharModel* model) {
    State& s = St();
    RFLDrawSetting setting;
    {
        // Held only to count and to copy the setting; the graphics calls run without the lock. The
        // model is read unlocked further on, so it must not be changed during the draw.
        std::lock_guard<std::mutex> guard(s.lock);
        Count(s, "RFLDrawOpa");
        if (!model || !model->valid || !model->buffer) return;
        setting = s.setting;
    }
    constexpr GXVtxFmt kFormat = GX_VTXFMT7;
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(kFormat, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(kFormat, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(kFormat, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    // Zero in the first three inputs leaves just the last one, so the stage passes the lit channel
    // colour through.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetNumChans(1);
    const RFLColor a = setting.ambientColor;
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{a.r, a.g, a.b, a.a});
    // The material colour comes from the vertices and the ambient colour from the register set
    // above. With lighting off the vertex colours show as they are.
    GXSetChanCtrl(GX_COLOR0A0, setting.lightEnable ? GX_TRUE : GX_FALSE, GX_SRC_REG, GX_SRC_VTX, setting.lightMask,
                  GXDiffuseFn(setting.diffuseFn), GXAttnFn(setting.attnFn));
    GXSetCurrentMtx(GX_PNMTX0);
    GXLoadPosMtxImm(model->viewMtx, GX_PNMTX0);
    GXLoadNrmMtxImm(model->normalMtx, GX_PNMTX0);
    // The block is closed and its eyes stand in front of it: both windings
    // are drawn, whichever way the caller's matrix turns them.
    GXSetCullMode(GX_CULL_NONE);
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    GXBegin(GX_TRIANGLES, kFormat, uint16_t(model->vertexCount));
    const uint8_t* v = model->buffer;
    for (uint32_t i = 0; i < model->vertexCount; i++, v += kVertexBytes) {
        float p[6];
        // The attributes must be sent in the order position, normal, colour, and the number of
        // vertices must match what GXBegin was told.
        std::memcpy(p, v, sizeof p);
        GXPosition3f32(p[0], p[1], p[2]);
        GXNormal3f32(p[3], p[4], p[5]);
        GXColor4u8(v[24], v[25], v[26], v[27]);
    }
    GXEnd();
}

// Just counts the call, so that tests can see that it was made.
void RFLDrawXlu(const RFLCharModel* model) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    Count(s, "RFLDrawXlu");
    (void)model;
}

// The text is copied, so the caller may free its own. It takes effect at the next RFLInitRes;
// faces already loaded do not change.
void RFLHostSetDatabaseText(const char* text) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    if (text) {
        s.databaseText = std::string(text);
    } else {
        s.databaseText.reset();
    }
}

// The code waits until RFLInitRes, RFLGetAdditionalInfo, RFLMakeIcon or RFLInitCharModel takes it;
// other calls leave it pending. Setting it again replaces the one that waits.
void RFLHostFailNextCall(RFLErrcode code) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    s.injected = code;
}

uint32_t RFLHostGetCallCount(const std::string& function) {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    auto found = s.calls.find(function);
    return found == s.calls.end() ? 0 : found->second;
}

void RFLHostResetCallCounts() {
    State& s = St();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.clear();
}

// Needs no lock and no started library, as the table is constant. An index out of range gives an
// all-zero id, which belongs to no face.
RFLCreateID RFLHostGetDefaultID(uint16_t index) {
    RFLCreateID id{};
    if (index < RFL_DEFAULT_FACES) std::memcpy(id.data, kDefaults[index].id, 8);
    return id;
}
