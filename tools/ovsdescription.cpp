/*
 * Builds a ZBWiiPartDescription and its name texts from a JSON description, and prints such
 * objects as lines for listings. Build makes the object first, and Fill then writes the checked
 * values straight into it, with one Reader holding the first fault. ReadName makes one FText per
 * language, all under the same name. Before anything reaches the caller, RoundTrip saves the
 * description to memory and loads it again, so a description its own Serialize cannot read back is
 * refused. On failure the description and the texts are released together.
 */
#include "tools/ovsdescription.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <utility>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/object.h"
#include "engine/system/str.h"
#include "engine/system/text.h"
#include "game/parts/zbwiipartdescription.h"
#include "tools/ovsjsonreader.h"
#include "tools/ovsmanifest.h"

namespace ovsdescription {
using Json = nlohmann::json;
using Desc = ZBWiiPartDescription;

// A description is a person's text: far below this.
const size_t kMaxDescriptionBytes = size_t(1) << 20;
// Both ends are allowed; the message for a missing "Cost" repeats these two numbers as text.
const int64_t kMinCost = 1;
const int64_t kMaxCost = 100;

// The customise names, each an entry list of the description.
const char* const kLists[] = {"Loose", "Color",  "InteractiveID", "Type",  "Activate", "Beltwheel",
                              "Flip",  "Mount", "Value1",        "Value2", "Value3"};

// The shared checks and those only a part description needs.
struct Reader : FOvsJsonReader {
    // A whole number from low to high (a number with a fraction is refused).
    bool Whole(const Json& j, const std::string& key, int64_t low, int64_t high, int64_t& out) {
        // The JSON parser decides the kind by how the number is written, so 5.0 is refused as well
        // as 5.5.
        if (j.is_number_float()) {
            double value = j.get<double>();
            if (!std::isfinite(value)) return Fail(key, "is not a finite number");
            return Fail(key, "is not a whole number");
        }
        if (!j.is_number_integer()) return Fail(key, "is not a whole number");
        // Numbers from 0 up are read as unsigned, so one beyond 63 bits stays above high.
        if (j.is_number_unsigned() ? j.get<uint64_t>() > uint64_t(high) : j.get<int64_t>() > high) {
            return Fail(key, "is above " + std::to_string(high));
        }
        // An unsigned value is at most high by now, so the cast cannot turn it negative. This
        // relies on high not being negative itself, since the check above converts it to unsigned.
        int64_t value = j.is_number_unsigned() ? int64_t(j.get<uint64_t>()) : j.get<int64_t>();
        if (value < low) return Fail(key, "is below " + std::to_string(low));
        out = value;
        return true;
    }
    // A name of 1 to 63 characters.
    bool Name(const Json& j, const std::string& key, FName& out) {
        if (!j.is_string()) return Fail(key, "is not a text");
        std::string text = j.get<std::string>();
        // size() counts bytes of UTF-8, so a character outside ASCII uses two or more of the 63.
        if (text.empty() || text.size() > FName::MAX_LENGTH) return Fail(key, "is no name of 1 to 63 characters");
        for (char c : text) {
            // Where char is signed, bytes from 0x80 up would be negative and look like control
            // characters without this cast.
            if (static_cast<unsigned char>(c) < 0x20) return Fail(key, "holds a control character");
        }
        out = FName(text.c_str());
        // A text that yields the reserved NONE name would later be indistinguishable from no name
        // at all.
        if (out == FName::NONE) return Fail(key, "cannot be made a name");
        return true;
    }
    // A list of at most most elements.
    bool List(const Json& j, const std::string& key, size_t most) {
        if (!j.is_array()) return Fail(key, "is not an array");
        if (j.size() > most) return Fail(key, "holds more than " + std::to_string(most) + " elements");
        return true;
    }
};

// The UTF-8 text (checked whole by the JSON reader) as 16-bit characters;
// false with a reason for a character a text cannot hold.
bool WideText(const std::string& text, std::wstring& out, std::string& reason) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        size_t length = 1;
        // The lead byte gives the length and its low bits start the code, and the tests run from
        // the highest range down because each only compares with a lower bound. For example, C3 A9
        // gives length 2 and code 3, and the loop below makes it (3 << 6) | 0x29 = 0xE9.
        if (c >= 0xF0) {
            code = c & 0x07;
            length = 4;
        } else if (c >= 0xE0) {
            code = c & 0x0F;
            length = 3;
        } else if (c >= 0xC0) {
            code = c & 0x1F;
            length = 2;
        }
        // Keeps the loop below from reading past the end when the last character is cut short.
        if (i + length > text.size()) {
            reason = "is no UTF-8 text";
            return false;
        }
        for (size_t k = 1; k < length; k++) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        // Texts are 16-bit units on the console; a character outside the
        // basic plane would need a pair the game does not read as one.
        if (code > 0xFFFF) {
            reason = "holds a character beyond U+FFFF";
            return false;
        }
        // Covers tabs, line breaks and the zero character. Refusing zero matters to ReadName,
        // which passes the result on as a zero-terminated string.
        if (code < 0x20) {
            reason = "holds a control character";
            return false;
        }
        out += static_cast<wchar_t>(code);
    }
    return true;
}

// The entry's fields over the defaults of its kind.
bool ReadEntry(Reader& r, const Json& j, const std::string& key, Desc::UIEntry& entry) {
    // A key that is absent leaves its field as the entry's constructor set it, so callers pass a
    // freshly made entry. On failure the entry may be partly filled, and ReadEntries drops it.
    if (!r.Object(j, key,
                  {"UIType", "UIBrush", "UITooltip", "SliderMinValue", "SliderMaxValue", "SliderStepSize",
                   "EntryValue", "Color"})) {
        return false;
    }
    if (j.contains("UIType")) {
        const Json& type = j["UIType"];
        const std::string typeKey = Reader::Key(key, "UIType");
        if (!type.is_string()) return r.Fail(typeKey, "is not a text");
        std::string text = type.get<std::string>();
        // The kind must match exactly, including upper and lower case.
        if (text == "Button") {
            entry.UIType = Desc::UITYPE_BUTTON;
        } else if (text == "Slider") {
            entry.UIType = Desc::UITYPE_SLIDER;
        } else {
            return r.Fail(typeKey, "\"" + text + "\" is no control kind (Button or Slider)");
        }
    }
    if (j.contains("UIBrush") && !r.Name(j["UIBrush"], Reader::Key(key, "UIBrush"), entry.UIBrush)) return false;
    if (j.contains("UITooltip") && !r.Name(j["UITooltip"], Reader::Key(key, "UITooltip"), entry.UITooltip)) {
        return false;
    }
    // Pairs each JSON key with a pointer to the member it fills, so the three sliders' numbers
    // share one check and the key in a message cannot differ from the one read.
    const struct {
        const char* Name;
        float Desc::UIEntry::*Field;
    } floats[] = {{"SliderMinValue", &Desc::UIEntry::SliderMinValue},
                  {"SliderMaxValue", &Desc::UIEntry::SliderMaxValue},
                  {"SliderStepSize", &Desc::UIEntry::SliderStepSize}};
    for (const auto& f : floats) {
        if (j.contains(f.Name) && !r.Number(j[f.Name], Reader::Key(key, f.Name), entry.*f.Field)) return false;
    }
    if (j.contains("EntryValue")) {
        // Flag bits or a signed number, by kind: either form of the 32-bit word.
        int64_t value = 0;
        // The range spans signed and unsigned 32-bit values together: -1 and 4294967295 are both
        // accepted, and both are stored as 0xFFFFFFFF.
        if (!r.Whole(j["EntryValue"], Reader::Key(key, "EntryValue"), INT32_MIN, UINT32_MAX, value)) return false;
        entry.EntryValue = static_cast<uint32_t>(value);
    }
    if (j.contains("Color")) {
        const Json& color = j["Color"];
        const std::string colorKey = Reader::Key(key, "Color");
        if (!color.is_array() || color.size() < 3 || color.size() > 4) {
            return r.Fail(colorKey, "is not a colour [r, g, b] or [r, g, b, a]");
        }
        // Alpha starts at 1, so [r, g, b] gives an opaque colour. The parts are gathered here and
        // copied only when all have been read.
        float c[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < color.size(); i++) {
            if (!r.Number(color[i], Reader::Index(colorKey, i), c[i])) return false;
        }
        entry.Color.r = c[0];
        entry.Color.g = c[1];
        entry.Color.b = c[2];
        entry.Color.a = c[3];
    }
    return true;
}

// T must be UIEntry or derive from it, because ReadEntry fills it through a UIEntry reference. A
// list missing from the description is no fault and adds nothing.
template <typename T>
bool ReadEntries(Reader& r, const Json& j, const char* name, FTArray<T>& entries) {
    if (!j.contains(name)) return true;
    const Json& list = j[name];
    if (!r.List(list, name, FOvsDescription::kMaxEntries)) return false;
    for (size_t i = 0; i < list.size(); i++) {
        // Made anew on each pass, so a field given for one entry does not carry over to the next
        // that omits it.
        T entry;
        if (!ReadEntry(r, list[i], Reader::Index(name, i), entry)) return false;
        entries.PushBack(entry);
    }
    return true;
}

// Works like ReadEntries, but an icon must have an "IconName". "Value" may be left out and then
// keeps what the Icon constructor gave it.
bool ReadIcons(Reader& r, const Json& j, Desc* d) {
    if (!j.contains("PartIcon")) return true;
    const Json& list = j["PartIcon"];
    if (!r.List(list, "PartIcon", FOvsDescription::kMaxIcons)) return false;
    for (size_t i = 0; i < list.size(); i++) {
        const std::string key = Reader::Index("PartIcon", i);
        const Json& icon = list[i];
        if (!r.Object(icon, key, {"IconName", "Value"})) return false;
        Desc::Icon entry;
        if (!icon.contains("IconName")) return r.Fail(key, "an icon has an \"IconName\"");
        if (!r.Name(icon["IconName"], Reader::Key(key, "IconName"), entry.IconName)) return false;
        if (icon.contains("Value")) {
            int64_t value = 0;
            if (!r.Whole(icon["Value"], Reader::Key(key, "Value"), INT32_MIN, INT32_MAX, value)) return false;
            entry.Value = static_cast<int32_t>(value);
        }
        d->PartIcon.PushBack(entry);
    }
    return true;
}

// The part's name per language, as texts named textName beside the description.
bool ReadName(Reader& r, const Json& j, FObject* outer, const std::string& textName, const FName& storage,
              std::vector<FText*>& texts) {
    // An explicit null means the same as leaving the name out: no text is made and PartName is not
    // set.
    if (!j.contains("PartName") || j["PartName"].is_null()) return true;
    const Json& names = j["PartName"];
    if (!names.is_object()) return r.Fail("PartName", "is not an object of a text per language");
    if (names.empty()) return r.Fail("PartName", "gives no language");
    // Build appends "Name" to the description's name, so with a part name the description's own
    // name can have at most 59 bytes.
    if (textName.size() > FName::MAX_LENGTH) {
        return r.Fail("PartName", "the text's name \"" + textName + "\" is longer than 63 characters");
    }
    std::map<uint32_t, std::string> languages;
    for (auto it = names.begin(); it != names.end(); ++it) {
        const std::string key = Reader::Key("PartName", it.key());
        uint32_t language = 0;
        if (!FOvsManifest::ParseLanguage(it.key(), language)) {
            return r.Fail(key, "is no language (" + FOvsManifest::GetLanguageList() + ")");
        }
        // Duplicates are judged by the parsed language, not by the key. emplace leaves the first
        // entry in place, so the message can still quote the key that took the language first.
        if (!languages.emplace(language, it.key()).second) {
            return r.Fail(key, "names the language of \"" + languages[language] + "\" again");
        }
        if (!it.value().is_string()) return r.Fail(key, "is not a text");
        std::wstring wide;
        std::string reason;
        if (!WideText(it.value().get<std::string>(), wide, reason)) return r.Fail(key, reason);
        if (wide.empty()) return r.Fail(key, "is empty");
        // Each unit here is one whole character, because WideText refuses those that would need
        // two.
        if (wide.size() > FOvsDescription::kMaxNameCharacters) {
            return r.Fail(key, "is longer than " + std::to_string(FOvsDescription::kMaxNameCharacters) + " characters");
        }
        FText* text = static_cast<FText*>(
            FObject::StaticConstructObject(FText::StaticGetClass(), outer, FName(textName.c_str()), storage, 0));
        if (!text) return r.Fail(key, "no text can be made");
        text->SetLanguage(static_cast<int32_t>(language));
        // The cast selects the assignment of the FString base, so only the characters are
        // replaced.
        static_cast<FString&>(*text) = wide.c_str();
        // Added as soon as it is complete, so that a fault in a later language still lets Build
        // release this one.
        texts.push_back(text);
    }
    return true;
}

// Writes the description through its Serialize and reads it back, so the
// reader that loads it from a storage judges what the tool made.
bool RoundTrip(Desc* d) {
    // One archive serves both directions: closed after saving and opened again for loading. The
    // failure state is read before each Close. The same object is written and then read into, so
    // this must run after Fill has set all its fields.
    FMemArchive archive;
    if (!archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE)) return false;
    d->Serialize(archive);
    bool ok = !archive.IsFailed();
    archive.Close();
    if (!ok || !archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE)) return false;
    d->Serialize(archive);
    // Loading must also end exactly at the last byte. A reader that stops early has disagreed with
    // the writer about the layout even if no read failed.
    ok = !archive.IsFailed() && archive.Tell() == archive.Size();
    archive.Close();
    return ok;
}

// Reads the lists and icons first and makes the name texts last, so a fault in an earlier field is
// found before any text exists. Faults leave d partly filled and texts possibly not empty; Build
// releases both.
bool Fill(Reader& r, const Json& j, Desc* d, FObject* outer, const std::string& textName, const FName& storage,
          const FOvsShader::Resolver& resolve, std::vector<FText*>& texts) {
    if (!r.Object(j, "",
                  {"Loose", "Color", "InteractiveID", "Type", "Activate", "Beltwheel", "Flip", "Mount", "Value1",
                   "Value2", "Value3", "PartIcon", "Cost", "PartName", "TestBoxData"})) {
        return false;
    }
    if (!ReadEntries(r, j, "Loose", d->Loose) || !ReadEntries(r, j, "Color", d->Color) ||
        !ReadEntries(r, j, "InteractiveID", d->InteractiveID) || !ReadEntries(r, j, "Type", d->Type) ||
        !ReadEntries(r, j, "Activate", d->Activate) || !ReadEntries(r, j, "Beltwheel", d->Beltwheel) ||
        !ReadEntries(r, j, "Flip", d->Flip) || !ReadEntries(r, j, "Mount", d->Mount) ||
        !ReadEntries(r, j, "Value1", d->Value1) || !ReadEntries(r, j, "Value2", d->Value2) ||
        !ReadEntries(r, j, "Value3", d->Value3) || !ReadIcons(r, j, d)) {
        return false;
    }
    // The one key a description must have at the top level.
    if (!j.contains("Cost")) return r.Fail("Cost", "is missing (a part costs 1 to 100)");
    int64_t cost = 0;
    if (!r.Whole(j["Cost"], "Cost", kMinCost, kMaxCost, cost)) return false;
    d->Cost = static_cast<int32_t>(cost);
    // As with PartName, null counts as not given.
    if (j.contains("TestBoxData") && !j["TestBoxData"].is_null()) {
        const Json& ref = j["TestBoxData"];
        if (!r.Object(ref, "TestBoxData", {"storage", "path"})) return false;
        if (!ref.contains("storage") || !ref.contains("path")) {
            return r.Fail("TestBoxData", "a reference gives \"storage\" and \"path\"");
        }
        if (!ref["storage"].is_string()) return r.Fail("TestBoxData.storage", "is not a text");
        if (!ref["path"].is_string()) return r.Fail("TestBoxData.path", "is not a text");
        std::string storageText = ref["storage"].get<std::string>(), path = ref["path"].get<std::string>(), reason;
        FObject* object = resolve(storageText, path, reason);
        if (!object) {
            return r.Fail("TestBoxData",
                          "\"" + path + "\" of the storage \"" + storageText + "\" cannot be found: " + reason);
        }
        d->TestBoxData = object;  // the resolver's reference
    }
    if (!ReadName(r, j, outer, textName, storage, texts)) return false;
    // The description refers to one variant; the storage picks the one of the
    // language in force when it is read.
    if (!texts.empty()) {
        // Json keeps an object's keys sorted, so this is the language whose key sorts first, not
        // the one written first. texts goes on holding its own reference to each text for the
        // caller, so PartName needs one of its own.
        d->PartName = texts[0];
        d->PartName->AddRef();
    }
    return true;
}

// A wide text as UTF-8, for listings.
std::string Utf8(const wchar_t* text) {
    std::string out;
    for (; text && *text; text++) {
        // Takes each unit as a character by itself, the counterpart of WideText, which lets no
        // pairs in. A null text gives an empty string.
        uint32_t c = static_cast<uint32_t>(*text) & 0xFFFF;
        // One, two or three bytes by size. 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
}  // namespace ovsdescription

bool FOvsDescription::Build(const std::string& file, const std::string& text, FObject* outer, const FName& name,
                            const FName& storageName, const FOvsShader::Resolver& resolve,
                            std::vector<FObject*>& objects, std::string& error) {
    using namespace ovsdescription;
    objects.clear();
    if (text.size() > kMaxDescriptionBytes) {
        error = file + ": the description is larger than 1 MiB";
        return false;
    }
    Json j;
    try {
        j = Json::parse(text);
    } catch (const Json::exception& e) {
        error = file + ": not a JSON text: " + e.what();
        return false;
    }
    Reader r;
    r.File = file;
    // Made before the description is read because Fill writes into it directly, so from here on
    // each failure has to release it.
    Desc* d = static_cast<Desc*>(FObject::StaticConstructObject(Desc::StaticGetClass(), outer, name, storageName, 0));
    if (!d) {
        error = file + ": no part description can be made (is its class registered?)";
        return false;
    }
    std::vector<FText*> texts;
    const std::string textName = std::string(static_cast<const char*>(name)) + "Name";
    bool ok = Fill(r, j, d, outer, textName, storageName, resolve, texts);
    // The round trip runs only on a complete description, and its failure is reported for the top
    // level because no single key is to blame.
    if (ok && !RoundTrip(d)) ok = r.Fail("", "the description is not taken by its own reader");
    if (!ok) {
        d->Release();
        for (FText* t : texts) t->Release();
        error = r.Error.empty() ? file + ": the description cannot be built" : r.Error;
        return false;
    }
    // The description goes first and its texts follow, each with one reference for the caller.
    // Nothing is added before this point, so a failed call leaves objects empty.
    objects.push_back(d);
    for (FText* t : texts) objects.push_back(t);
    return true;
}

// Gives a line such as "entries Color 2, Type 1; icons none; cost 5", with the lists in the order
// of kLists and empty ones left out. Null or an object of another class gives an empty string, so
// a caller can pass any object it lists.
std::string FOvsDescription::Summary(FObject* object) {
    using namespace ovsdescription;
    if (!object || !object->IsKindOf(Desc::StaticGetClass())) return std::string();
    Desc* d = static_cast<Desc*>(object);
    std::string line = "entries";
    bool any = false;
    for (const char* list : kLists) {
        int32_t count = d->GetEntryCount(FName(list));
        if (count <= 0) continue;
        line += std::string(any ? ", " : " ") + list + " " + std::to_string(count);
        any = true;
    }
    if (!any) line += " none";
    line += "; icons";
    for (int i = 0; i < d->PartIcon.GetCount(); i++) {
        // The first icon follows the word "icons" after a space, the later ones after a comma.
        line += std::string(i ? ", " : " ") + static_cast<const char*>(d->PartIcon[i].IconName) + " " +
                std::to_string(d->PartIcon[i].Value);
    }
    if (d->PartIcon.GetCount() == 0) line += " none";
    line += "; cost " + std::to_string(d->Cost);
    if (d->TestBoxData) line += "; demonstration " + std::string(static_cast<const char*>(d->TestBoxData->GetName()));
    return line;
}

// Gives the text of the one variant PartName points to, in quotes and as UTF-8. The result is
// empty for a description without a name, as it is for null or another class.
std::string FOvsDescription::NameText(FObject* object) {
    using namespace ovsdescription;
    if (!object || !object->IsKindOf(Desc::StaticGetClass())) return std::string();
    Desc* d = static_cast<Desc*>(object);
    return d->PartName ? "\"" + Utf8(static_cast<const FString&>(*d->PartName)) + "\"" : std::string();
}
