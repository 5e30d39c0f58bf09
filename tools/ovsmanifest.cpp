/*
 * Turns a manifest text into settings, a list of used storages and a list of entries to store.
 * Parse drives everything: it cuts the text into lines, SplitWords cuts each line into words, and
 * the first word decides how the rest is checked. A faulty statement adds one message and is
 * dropped, so a single run reports the faults of many lines. Order matters, since an object is
 * accepted only after its outer object. The static helpers for languages, formats and path depth
 * keep no state and can be called without a manifest.
 */
#include "tools/ovsmanifest.h"

#include <strings.h>

#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "engine/core/name.h"
#include "engine/core/storage.h"
#include "engine/graphics/texture.h"
#include "tools/ovsfont.h"
#include "tools/ovsprocedural.h"

namespace {
// Limits of the storage format: names of objects and storages, whole paths,
// and the stored languages (from the limit on they read as neutral).
const size_t kMaxName = FName::MAX_LENGTH;
// Bounds the whole path, dots included, while kMaxName bounds each name between the dots.
const size_t kMaxPath = FStorage::MAX_TEXT;
const uint32_t kLanguageLimit = FStorage::LANGUAGE_LIMIT;

// One table serves both directions: ParseLanguage goes from name to number, GetLanguageName from
// number to name. Numbers must stay unique, because the reverse search returns the first match.
struct Language {
    const char* Name;
    uint32_t Number;
};
const Language kLanguages[] = {{"neutral", 0}, {"german", 7},  {"english", 9},
                               {"spanish", 10}, {"french", 12}, {"italian", 16}};

// A carriage return is not a blank here, which is why Parse removes it from the end of a line
// before splitting.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A whole number written with one to maxDigits decimal digits and nothing else.
bool ParseWholeNumber(const std::string& text, size_t maxDigits, unsigned long& number) {
    // The digits are checked by hand because strtoul would also take leading blanks, a sign or
    // trailing text. The callers allow at most 4 digits, so the conversion cannot overflow. On
    // failure number is left untouched. Leading zeros count as digits: "007" gives 7 with a limit
    // of 3, but "0007" is refused.
    if (text.empty() || text.size() > maxDigits) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    number = strtoul(text.c_str(), nullptr, 10);
    return true;
}

// Splits a line into words; false with a reason for an unterminated quote.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& reason) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) i++;
        // A "#" starts a comment only where a word would start, so "a#b" stays one word and a
        // quoted "#" is plain text.
        if (i >= line.size() || line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            // There is no escape for a quote inside a quoted word: the next quote closes it. For
            // the line "a b" with its quotes, close is 4 and the word is the 3 characters from
            // index 1. Two quotes side by side give an empty word, so callers have to check for
            // empty paths and file names themselves.
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos) {
                reason = "a quoted word is not closed";
                return false;
            }
            word = line.substr(i + 1, close - i - 1);
            i = close + 1;
            // Without this check a closing quote followed directly by text would silently become
            // two words.
            if (i < line.size() && !IsBlank(line[i])) {
                reason = "a quoted word is followed by more text without a blank";
                return false;
            }
        } else {
            size_t start = i;
            while (i < line.size() && !IsBlank(line[i])) i++;
            word = line.substr(start, i - start);
        }
        words.push_back(word);
    }
    return true;
}

// Checks an object's path: names of 1 to 63 characters joined by ".".
bool CheckPath(const std::string& path, std::string& reason) {
    // Tested before the loop so that an empty path gets its own message instead of the one about
    // an empty name.
    if (path.empty()) {
        reason = "the object path is empty";
        return false;
    }
    if (path.size() > kMaxPath) {
        reason = "the object path is longer than 1023 characters";
        return false;
    }
    size_t start = 0;
    for (;;) {
        size_t dot = path.find('.', start);
        // For "Menu.Title" the first pass has start 0 and dot 4, length 4; the second has start 5
        // and no dot, length 10 - 5 = 5. A leading, doubled or trailing dot yields length 0 and is
        // refused, because "Menu." leaves start equal to the size.
        size_t length = (dot == std::string::npos ? path.size() : dot) - start;
        if (length == 0) {
            reason = "the object path \"" + path + "\" has an empty name";
            return false;
        }
        if (length > kMaxName) {
            reason = "a name in the object path \"" + path + "\" is longer than 63 characters";
            return false;
        }
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return FOvsManifest::CheckPathDepth(path, reason);
}


// Line numbers count from 1, as Parse raises its counter before it looks at a line.
std::string At(int line, const std::string& message) { return "line " + std::to_string(line) + ": " + message; }

// Reads the options of a texture statement (words from index 3 on) into the
// entry; false with a reason.
bool ParseTextureOptions(const std::vector<std::string>& words, FOvsManifest::Entry& entry, std::string& reason) {
    // Format and mips have their own flags in the entry, but a language has none: 0 is both the
    // default and the number of "neutral". This local flag is what notices a second "lang".
    bool language = false;
    // Words 0 to 2 are the keyword, the path and the file; after them options come as pairs of
    // name and value, hence the step of 2.
    for (size_t i = 3; i < words.size(); i += 2) {
        const std::string& option = words[i];
        if (option != "format" && option != "mips" && option != "lang") {
            reason = "unknown texture option \"" + option + "\" (format, mips or lang)";
            return false;
        }
        if (i + 1 >= words.size()) {
            reason = "the texture option \"" + option + "\" needs a value";
            return false;
        }
        const std::string& value = words[i + 1];
        // A reference to the flag of whichever option this is, so one test and one assignment
        // serve all three. For format and mips it also tells the later user of the entry that the
        // option was written, which matters for mips because 0 is a valid value.
        bool& given = option == "format" ? entry.HasFormat : option == "mips" ? entry.HasMips : language;
        if (given) {
            reason = "the texture option \"" + option + "\" is given twice";
            return false;
        }
        given = true;
        if (option == "format" && !FOvsManifest::ParseFormat(value, entry.Format)) {
            reason = "\"" + value + "\" is no pixel format the texture filter writes";
            return false;
        }
        if (option == "mips") {
            unsigned long mips = 0;
            if (!ParseWholeNumber(value, 2, mips)) {
                reason = "the level count \"" + value + "\" is no number from 0 to 99";
                return false;
            }
            entry.Mips = static_cast<uint32_t>(mips);
        }
        if (option == "lang" && !FOvsManifest::ParseLanguage(value, entry.Language)) {
            reason = "\"" + value + "\" is no language (" + FOvsManifest::GetLanguageList() + ")";
            return false;
        }
    }
    return true;
}
// An archive's root folder: names joined by "/", none empty, "." or "..",
// short enough to leave room for the packed files' own paths.
bool IsArchiveRoot(const std::string& root) {
    // The loop takes one name per pass: "a/b" is checked as "a", then "b". A slash at either end
    // or two in a row produce an empty name and are refused, so an absolute path cannot pass.
    if (root.empty() || root.size() > 200) return false;
    size_t start = 0;
    for (;;) {
        size_t end = root.find('/', start);
        std::string name = root.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (name.empty() || name == "." || name == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// Reads "procedural PATH KIND SIZE [FORMAT]" into the entry (File holds the
// kind's name); false with a reason.
bool ParseProcedural(const std::vector<std::string>& words, FOvsManifest::Entry& entry, std::string& reason) {
    FOvsProcedural::KIND kind;
    if (!FOvsProcedural::ParseKind(words[2], kind)) {
        reason = "\"" + words[2] + "\" is no generated texture (" + FOvsProcedural::GetKindList() + ")";
        return false;
    }
    entry.Procedural = kind;
    // Parse has already refused an empty file name, using the kind's name that stood here, so
    // clearing it now does not trip that check.
    entry.File.clear();  // no file is read
    const std::string& size = words[3];
    unsigned long side = 0;
    // A power of two has a single bit set, so side & (side - 1) is 0: 256 & 255 is 0, while 96 &
    // 95 is 64 and is refused. Zero would pass that test too and is therefore excluded separately.
    if (!ParseWholeNumber(size, 4, side) || side == 0 || side > 4096 || (side & (side - 1)) != 0) {
        reason = "the size \"" + size + "\" is no power of two from 1 to 4096";
        return false;
    }
    entry.Size = static_cast<uint32_t>(side);
    if (words.size() == 5) {
        if (!FOvsManifest::ParseFormat(words[4], entry.Format)) {
            reason = "\"" + words[4] + "\" is no pixel format the texture filter writes";
            return false;
        }
        entry.HasFormat = true;
    }
    return true;
}
}  // namespace

// Counts one name more than there are dots, so "A.B.C" has 3. It does not look for empty names;
// CheckPath does that before calling it.
bool FOvsManifest::CheckPathDepth(const std::string& path, std::string& reason) {
    size_t names = 1;
    for (char c : path) names += c == '.';
    if (names > kMaxPathNames) {
        // The path is cut to 40 characters in the message, since one with this many names can be
        // very long.
        reason = "the object path \"" + (path.size() > 40 ? path.substr(0, 40) + "..." : path) + "\" has " +
                 std::to_string(names) +
                 " names; the engine loads paths of at most " + std::to_string(kMaxPathNames) +
                 " (each outer is loaded inside the load of the object it holds)";
        return false;
    }
    return true;
}

// These defaults hold for each setting the manifest leaves out. Parse assigns a fresh manifest to
// itself first, so they also apply when the same object parses a second text.
FOvsManifest::FOvsManifest() : m_BigEndian(true), m_TableCodec(CODEC_RAW), m_ObjectCodec(CODEC_ZLIB) {}

// Names are compared exactly, letter case included, and only then is the text tried as a number.
// "german" and "7" give the same language, so they collide as duplicates of one path. The output
// is unchanged on failure.
bool FOvsManifest::ParseLanguage(const std::string& text, uint32_t& language) {
    for (const Language& known : kLanguages) {
        if (text == known.Name) {
            language = known.Number;
            return true;
        }
    }
    unsigned long number = 0;
    if (!ParseWholeNumber(text, 3, number) || number >= kLanguageLimit) return false;
    language = static_cast<uint32_t>(number);
    return true;
}

// Two short names are tried first, then the texture's own format names, all without regard to
// letter case. A name that is known but cannot be written is refused just like an unknown one, and
// format is then unchanged.
bool FOvsManifest::ParseFormat(const std::string& text, uint32_t& format) {
    // Short names by the order of the channels in a pixel, as artists know them.
    if (strcasecmp(text.c_str(), "rgb565") == 0) {
        format = FTexture::FORMAT_R5G6B5;
        return true;
    }
    if (strcasecmp(text.c_str(), "rgba8") == 0) {
        format = FTexture::FORMAT_A8R8G8B8;
        return true;
    }
    for (uint32_t value = 0; value < FTexture::FORMAT_COUNT; value++) {
        const char* name = FTexture::StaticGetFormatName(value);
        // A format value without a name is skipped, since comparing a null name would crash.
        if (!name || strcasecmp(name, text.c_str()) != 0) continue;
        // Formats the filter cannot write would leave the pixels undefined.
        switch (value) {
            case FTexture::FORMAT_UNKNOWN:
            case FTexture::FORMAT_DXT2:
            case FTexture::FORMAT_DXT4:
            case FTexture::FORMAT_D16:
            case FTexture::FORMAT_D24:
            case FTexture::FORMAT_D24S8: return false;
            default: format = value; return true;
        }
    }
    return false;
}

std::string FOvsManifest::GetLanguageList() {
    std::string list;
    for (const Language& known : kLanguages) list += std::string(known.Name) + ", ";
    return list + "or a number below " + std::to_string(kLanguageLimit);
}

// A number can be a valid language and still have no name here, such as 8, so callers must be
// ready for null.
const char* FOvsManifest::GetLanguageName(uint32_t language) {
    for (const Language& known : kLanguages) {
        if (known.Number == language) return known.Name;
    }
    return nullptr;
}

// Messages are appended to errors, which is not cleared, and the result depends only on whether
// this call added any. After a false result the manifest still holds the statements that were
// accepted, so it should not be used for building.
bool FOvsManifest::Parse(const std::string& text, std::vector<std::string>& errors) {
    *this = FOvsManifest();
    size_t errorsBefore = errors.size();
    std::set<std::string> settings;
    // Entries seen per path and language.
    std::map<std::string, int> variants;
    // Keyed by path and language together: one path may be stored once as neutral and once as
    // german, but not twice as german.
    std::set<std::pair<std::string, uint32_t>> seen;
    // Paths used as outers, with the line of their first use.
    std::map<std::string, int> outers;

    int lineNumber = 0;
    // A UTF-8 byte-order mark, as some editors write, is no part of the first statement.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The comparison includes the size itself: a text ending in a newline gets one last empty
    // line, which yields no words. Without a final newline, end becomes the size and start moves
    // past it, ending the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Advanced before any check, because the many continue statements below rely on the next
        // pass starting at the next line.
        start = end + 1;
        lineNumber++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A zero byte means another kind of file, for instance UTF-16 text. Reading stops here, as
        // going on could add a useless message for nearly every line.
        if (line.find('\0') != std::string::npos) {
            errors.push_back(At(lineNumber, "the manifest is not a text"));
            break;
        }

        std::vector<std::string> words;
        std::string reason;
        if (!SplitWords(line, words, reason)) {
            errors.push_back(At(lineNumber, reason));
            continue;
        }
        if (words.empty()) continue;
        const std::string& keyword = words[0];

        if (keyword == "storage" || keyword == "order" || keyword == "tables" || keyword == "objects") {
            if (words.size() != 2) {
                errors.push_back(At(lineNumber, "\"" + keyword + "\" takes one word"));
                continue;
            }
            // The keyword is recorded before its value is checked. A storage line with a bad name
            // thus gives one message only, not a second one at the end about a missing storage.
            if (!settings.insert(keyword).second) {
                errors.push_back(At(lineNumber, "\"" + keyword + "\" is given twice"));
                continue;
            }
            const std::string& value = words[1];
            if (keyword == "storage") {
                if (value.empty() || value.size() > kMaxName) {
                    errors.push_back(At(lineNumber, "a storage name has 1 to 63 characters"));
                } else {
                    m_StorageName = value;
                }
            } else if (keyword == "order") {
                if (value == "big" || value == "little") {
                    m_BigEndian = value == "big";
                } else {
                    errors.push_back(At(lineNumber, "the order is \"big\" or \"little\", not \"" + value + "\""));
                }
            } else {
                if (value == "raw" || value == "zlib") {
                    (keyword == "tables" ? m_TableCodec : m_ObjectCodec) = value == "raw" ? CODEC_RAW : CODEC_ZLIB;
                } else {
                    errors.push_back(At(lineNumber, "a codec is \"raw\" or \"zlib\", not \"" + value + "\""));
                }
            }
            continue;
        }

        if (keyword == "uses") {
            if (words.size() != 2 || words[1].empty()) {
                errors.push_back(At(lineNumber, "\"uses\" takes one storage file"));
            } else {
                // The line is kept with the file so that a later failure to load it can be traced
                // to its statement. Repeated files are kept as written, in manifest order.
                m_Uses.push_back({words[1], lineNumber});
            }
            continue;
        }

        // A fresh entry for each statement, so no option of an earlier line carries over. It joins
        // the list only after every check below has passed.
        Entry entry;
        if (keyword == "blob") {
            entry.Kind = KIND_BLOB;
        } else if (keyword == "texels") {
            entry.Kind = KIND_TEXELS;
        } else if (keyword == "ini") {
            entry.Kind = KIND_INI;
        } else if (keyword == "text") {
            entry.Kind = KIND_TEXT;
        } else if (keyword == "texture") {
            entry.Kind = KIND_TEXTURE;
        } else if (keyword == "mesh") {
            entry.Kind = KIND_MESH;
        } else if (keyword == "model") {
            entry.Kind = KIND_MODEL;
        } else if (keyword == "procedural") {
            entry.Kind = KIND_PROCEDURAL;
        } else if (keyword == "sample") {
            entry.Kind = KIND_SAMPLE;
        } else if (keyword == "spritefont") {
            entry.Kind = KIND_SPRITEFONT;
        } else if (keyword == "outlinefont") {
            entry.Kind = KIND_OUTLINEFONT;
        } else if (keyword == "bitmapfont") {
            entry.Kind = KIND_BITMAPFONT;
        } else if (keyword == "spriteset") {
            entry.Kind = KIND_SPRITESET;
        } else if (keyword == "effect") {
            entry.Kind = KIND_EFFECT;
        } else if (keyword == "object") {
            entry.Kind = KIND_OBJECT;
        } else if (keyword == "layout") {
            entry.Kind = KIND_LAYOUT;
        } else if (keyword == "template") {
            entry.Kind = KIND_TEMPLATE;
        } else if (keyword == "rumble") {
            entry.Kind = KIND_RUMBLE;
        } else if (keyword == "material") {
            entry.Kind = KIND_MATERIAL;
        } else if (keyword == "outline") {
            entry.Kind = KIND_OUTLINE;
        } else if (keyword == "shader") {
            entry.Kind = KIND_SHADER;
        } else if (keyword == "description") {
            entry.Kind = KIND_DESCRIPTION;
        } else if (keyword == "morphanimation") {
            entry.Kind = KIND_MORPHANIMATION;
        } else if (keyword == "animation") {
            entry.Kind = KIND_ANIMATION;
        } else if (keyword == "archive") {
            entry.Kind = KIND_ARCHIVE;
        } else {
            errors.push_back(At(lineNumber, "unknown statement \"" + keyword + "\""));
            continue;
        }
        // Word counts are checked before anything else because the code below reads words[1] and
        // words[2] without testing. A new kind needs a branch here that guarantees at least three
        // words.
        if (entry.Kind == KIND_TEXTURE) {
            // Nine words are the three fixed ones plus three options of two words each.
            if (words.size() < 3 || words.size() > 9) {
                errors.push_back(
                    At(lineNumber, "\"texture\" takes a path, a file and the options format, mips and lang"));
                continue;
            }
        } else if (entry.Kind == KIND_SPRITEFONT || entry.Kind == KIND_OUTLINEFONT || entry.Kind == KIND_BITMAPFONT) {
            if (!FOvsFont::CheckWordCount(entry.Kind, words.size(), reason)) {
                errors.push_back(At(lineNumber, reason));
                continue;
            }
        } else if (entry.Kind == KIND_MESH || entry.Kind == KIND_MODEL || entry.Kind == KIND_SPRITESET ||
                   entry.Kind == KIND_EFFECT || entry.Kind == KIND_OBJECT || entry.Kind == KIND_LAYOUT ||
                   entry.Kind == KIND_TEMPLATE || entry.Kind == KIND_RUMBLE || entry.Kind == KIND_MATERIAL ||
                   entry.Kind == KIND_OUTLINE || entry.Kind == KIND_SHADER || entry.Kind == KIND_DESCRIPTION ||
                   entry.Kind == KIND_MORPHANIMATION || entry.Kind == KIND_ANIMATION) {
            if (words.size() != 3) {
                errors.push_back(At(lineNumber, "\"" + keyword + "\" takes a path and a description file"));
                continue;
            }
        } else if (entry.Kind == KIND_ARCHIVE) {
            // Four words are refused, so once five are present words[4] can be read as the root's
            // name.
            if ((words.size() != 3 && words.size() != 5) || (words.size() == 5 && words[3] != "root")) {
                errors.push_back(At(lineNumber, "\"archive\" takes a path, a folder and an optional \"root NAME\""));
                continue;
            }
            if (words.size() == 5 && !IsArchiveRoot(words[4])) {
                errors.push_back(At(lineNumber, "the root \"" + words[4] +
                                                    "\" is no folder name (names joined by \"/\", none \".\" "
                                                    "or \"..\", at most 200 bytes)"));
                continue;
            }
            if (words.size() == 5) entry.Root = words[4];
        } else if (entry.Kind == KIND_PROCEDURAL) {
            if (words.size() < 4 || words.size() > 5) {
                errors.push_back(At(lineNumber, "\"procedural\" takes a path, a kind, a size and an optional format"));
                continue;
            }
        } else if (words.size() < 3 || words.size() > 4) {
            errors.push_back(At(lineNumber, "\"" + keyword + "\" takes a path, a file and an optional language"));
            continue;
        }
        entry.Path = words[1];
        entry.File = words[2];
        entry.Line = lineNumber;
        if (!CheckPath(entry.Path, reason)) {
            errors.push_back(At(lineNumber, reason));
            continue;
        }
        if (entry.File.empty()) {
            errors.push_back(At(lineNumber, "the file name is empty"));
            continue;
        }
        if (entry.Kind == KIND_PROCEDURAL) {
            if (!ParseProcedural(words, entry, reason)) {
                errors.push_back(At(lineNumber, reason));
                continue;
            }
        } else if (entry.Kind == KIND_TEXTURE) {
            if (!ParseTextureOptions(words, entry, reason)) {
                errors.push_back(At(lineNumber, reason));
                continue;
            }
        } else if (entry.Kind == KIND_SPRITEFONT || entry.Kind == KIND_OUTLINEFONT || entry.Kind == KIND_BITMAPFONT) {
            if (!FOvsFont::ParseStatement(words, entry, reason)) {
                errors.push_back(At(lineNumber, reason));
                continue;
            }
        } else if (entry.Kind != KIND_MESH && entry.Kind != KIND_MODEL && entry.Kind != KIND_SPRITESET &&
                   entry.Kind != KIND_EFFECT && entry.Kind != KIND_OBJECT && entry.Kind != KIND_LAYOUT &&
                   entry.Kind != KIND_TEMPLATE && words.size() == 4 &&
                   !ParseLanguage(words[3], entry.Language)) {
            // Only blob, texels, ini, text and sample statements can arrive here with a fourth
            // word; the counts above rule it out for the other kinds that reach this branch.
            errors.push_back(At(lineNumber, "\"" + words[3] + "\" is no language (" + GetLanguageList() + ")"));
            continue;
        }
        // This has to follow the parsing of the options, as the language is part of the key.
        if (!seen.insert({entry.Path, entry.Language}).second) {
            errors.push_back(At(lineNumber, "\"" + entry.Path + "\" is already stored in this language"));
            continue;
        }
        // The outer is everything before the last dot: "A.B.C" needs "A.B". Checking that one step
        // is enough, because "A.B" was itself accepted only after "A".
        size_t dot = entry.Path.rfind('.');
        if (dot != std::string::npos) {
            std::string outer = entry.Path.substr(0, dot);
            // Uses count rather than the index operator, which would create the missing outer with
            // a count of 0 and let the next object under it pass.
            if (!variants.count(outer)) {
                errors.push_back(At(lineNumber, "the outer object \"" + outer + "\" is not stored before it"));
                continue;
            }
            // insert leaves an existing key alone, so the line of the first use is the one
            // reported later.
            outers.insert({outer, lineNumber});
        }
        // Counted only once the entry is accepted, so objects under a refused one are refused as
        // well.
        variants[entry.Path]++;
        m_Entries.push_back(entry);
    }

    // An outer object is one object: a path with variants in several
    // languages cannot hold others.
    for (const auto& [outer, line] : outers) {
        // This can be judged only after the last line, because a second language of an outer may
        // be listed after the objects it holds.
        if (variants[outer] > 1) {
            errors.push_back(At(line, "the outer object \"" + outer + "\" has several language variants"));
        }
    }
    if (m_StorageName.empty() && !settings.count("storage")) errors.push_back("the manifest names no storage");
    return errors.size() == errorsBefore;
}
