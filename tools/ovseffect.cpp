/*
 * Turns a JSON description into live engine objects: either a particle system with its emitters,
 * clusters, operators and mutators, or a single object of a named class. Build parses the text,
 * the builders construct each object and append it to the shared objects list before filling it,
 * and Setter writes the JSON values into the members found by name in the object's class. Reader
 * travels through all of it, carrying the error and the names that references may use. Emitters
 * join the system before clusters look them up, and the clusters all exist before the first is
 * filled. Finished objects are serialized and read back, and a refusal at any stage releases the
 * whole list from last to first.
 */
#include "tools/ovseffect.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/colorproperty.h"
#include "engine/core/enumproperty.h"
#include "engine/core/floatproperty.h"
#include "engine/core/int64property.h"
#include "engine/core/intproperty.h"
#include "engine/core/memarchive.h"
#include "engine/core/mutable.h"
#include "engine/core/nameproperty.h"
#include "engine/core/object.h"
#include "engine/core/objectproperty.h"
#include "engine/core/property.h"
#include "engine/core/quaternionproperty.h"
#include "engine/core/stringproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/math/keycontroller.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particleoperator.h"
#include "engine/particles/particlesystem.h"
#include "engine/particles/spawnoperator.h"
#include "tools/ovsjsonreader.h"

namespace ovseffect {
using Json = nlohmann::json;

// A description is a person's text: far below this.
const size_t kMaxDescriptionBytes = size_t(16) << 20;
// Struct members nest far less deep than this.
const int kMaxDepth = 8;
// A list member takes at most this many entries (a key table's limit).
const size_t kMaxElements = 4096;
// Element blocks of a list, aligned for any value kind.
const unsigned int kElementAlignment = 8;

// The shared checks and those only an effect description needs.
struct Reader : FOvsJsonReader {
    // The objects of the description by name, which references name first.
    std::map<std::string, FObject*> Local;

    // Accepts an array of 0 to high entries, high included. What an entry must be is left to the
    // caller.
    bool List(const Json& j, const std::string& key, size_t high) {
        if (!j.is_array()) return Fail(key, "is not an array");
        if (j.size() > high) return Fail(key, "has more than " + std::to_string(high) + " entries");
        return true;
    }
    // An object name: 1 to 63 characters, no "." (it joins the names of a path).
    bool Name(const Json& j, const std::string& key, std::string& out) {
        if (!j.is_string()) return Fail(key, "is not a text");
        out = j.get<std::string>();
        // Size is counted in bytes, so a character outside ASCII uses up more than one of the 63.
        if (out.empty() || out.size() > FName::MAX_LENGTH) return Fail(key, "is not a name of 1 to 63 characters");
        if (out.find('.') != std::string::npos) return Fail(key, "a name holds no \".\"");
        // NONE stands for "no name" throughout this code (FindMember takes it as not found), so a
        // text that turns into it would leave the object nameless.
        if (FName(out.c_str()) == FName::NONE) return Fail(key, "\"" + out + "\" cannot name an object");
        return true;
    }
};

// The text as wide characters (UTF-8 decoded; a broken sequence is refused).
bool Widen(const std::string& text, std::wstring& out) {
    // Each lead byte gives its low bits and the count of bytes that follow, and each following
    // byte adds six bits. For example 0xC3 0xA9: 0xC3 & 0x1F is 3, shifted by six is 192, and 0xA9
    // & 0x3F is 41, which makes 233 (0xE9). On a refusal out holds the characters decoded so far,
    // so callers must not use it.
    out.clear();
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code;
        size_t extra;
        if (c < 0x80) {
            code = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            code = c & 0x07;
            extra = 3;
        } else {
            // Reached by a byte that cannot start a character: a continuation byte (0x80 to 0xBF)
            // or 0xF8 and above.
            return false;
        }
        for (size_t k = 1; k <= extra; k++) {
            // A sequence cut off by the end of the text is refused before the byte past the end is
            // read.
            if (i + k >= text.size()) return false;
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // A zero character is refused because Set passes the result on as a zero-terminated
        // string, where it would cut the value short. 0x10FFFF is the last Unicode code point.
        if (code == 0 || code > 0x10FFFF) return false;
        out.push_back(static_cast<wchar_t>(code));
        i += extra + 1;
    }
    return true;
}

// The property of that name the object's class (or the struct) declares, or null.
FProperty* FindMember(const FStruct* owner, const std::string& name) {
    // A name the lookup does not know comes back as NONE; no member can then match, and the walk
    // is skipped.
    FName found = FName::StaticFindName(name.c_str());
    if (found == FName::NONE) return nullptr;
    // Starts at the most derived struct and goes up through its bases, so a member declared nearer
    // to owner wins. A field of that name which is no property does not end the search; the base
    // structs are still tried.
    for (const FStruct* s = owner; s; s = s->GetSuper()) {
        FField* field = s->FindField(found);
        if (field && field->IsKindOf(FProperty::StaticGetClass())) return static_cast<FProperty*>(field);
    }
    return nullptr;
}

// Sets one value at value (the property's place in its instance).
class Setter {
public:
    Setter(Reader& r, const FOvsEffect::Resolver& resolve) : m_R(r), m_Resolve(resolve) {}

    // Structs, references, quaternions and arrays have setters of their own. The remaining kinds
    // are checked against the JSON type, turned into text and handed to the property's own
    // SetValue, so the member's reader has the last word. value must be the address of the member
    // itself, not of the object holding it. depth counts the structs and arrays around this value,
    // starting at 0.
    bool Set(const FProperty* p, void* value, const Json& j, const std::string& key, int depth) {
        if (p->IsKindOf(FStructProperty::StaticGetClass())) {
            return SetStruct(static_cast<const FStructProperty*>(p), value, j, key, depth);
        }
        if (p->IsKindOf(FObjectProperty::StaticGetClass())) {
            return SetReference(static_cast<const FObjectProperty*>(p), value, j, key);
        }
        if (p->IsKindOf(FQuaternionProperty::StaticGetClass())) return SetQuaternion(p, value, j, key);
        if (p->IsKindOf(FArrayProperty::StaticGetClass())) {
            return SetArray(static_cast<const FArrayProperty*>(p), value, j, key, depth);
        }
        std::string text;
        if (p->IsKindOf(FBoolProperty::StaticGetClass())) {
            if (!j.is_boolean()) return m_R.Fail(key, "is not true or false");
            text = j.get<bool>() ? "true" : "false";
        } else if (p->IsKindOf(FIntProperty::StaticGetClass()) || p->IsKindOf(FInt64Property::StaticGetClass())) {
            if (!j.is_number_integer()) return m_R.Fail(key, "is not a whole number");
            long long number = j.get<long long>();
            // An unsigned number past the signed 64-bit range wraps when converted:
            // 18446744073709551615 becomes -1 and would pass as valid. Any unsigned number above
            // 2147483647 is therefore replaced by the largest 64-bit value, which the range test
            // below refuses.
            if (j.is_number_unsigned() && j.get<unsigned long long>() > uint64_t(INT32_MAX)) number = INT64_MAX;
            if (number < INT32_MIN || number > INT32_MAX) return m_R.Fail(key, "is outside the 32-bit range");
            text = std::to_string(number);
        } else if (p->IsKindOf(FFloatProperty::StaticGetClass())) {
            if (!j.is_number()) return m_R.Fail(key, "is not a number");
            double number = j.get<double>();
            // The bound lies just under the largest float (about 3.4e38), so the narrowing below
            // cannot turn a finite double into infinity.
            if (!std::isfinite(number) || std::fabs(number) > 3.0e38) return m_R.Fail(key, "is not a finite number");
            char buffer[32];
            // Nine significant digits are enough to bring back the very same float when the text
            // is read. Narrowing comes first, so the text describes the value the member can hold
            // rather than the double from the JSON.
            snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(static_cast<float>(number)));
            text = buffer;
        } else if (p->IsKindOf(FColorProperty::StaticGetClass())) {
            // "RRGGBBAA" or "AARRGGBB" as the member holds it: 1 to 8 hexadecimal digits.
            if (!j.is_string()) return m_R.Fail(key, "is not a text of hexadecimal digits");
            text = j.get<std::string>();
            // The length is tested apart from the digits because the loop alone would accept an
            // empty text. The cast in the loop keeps bytes above 0x7F inside the range isxdigit is
            // defined for.
            bool hex = !text.empty() && text.size() <= 8;
            for (char c : text) hex = hex && isxdigit(static_cast<unsigned char>(c));
            if (!hex) return m_R.Fail(key, "is not 1 to 8 hexadecimal digits");
        } else if (p->IsKindOf(FEnumProperty::StaticGetClass()) || p->IsKindOf(FNameProperty::StaticGetClass()) ||
                   p->IsKindOf(FStringProperty::StaticGetClass())) {
            if (!j.is_string()) return m_R.Fail(key, "is not a text");
            text = j.get<std::string>();
        } else {
            return m_R.Fail(key, "is a member of a kind descriptions cannot set");
        }
        std::wstring wide;
        if (!Widen(text, wide)) return m_R.Fail(key, "is not a UTF-8 text");
        if (!p->SetValue(value, wide.c_str())) {
            return m_R.Fail(key, "\"" + text + "\" is not taken by the member's reader");
        }
        return true;
    }

private:
    // Sets just the members the JSON object names; the others keep what they hold. Each member
    // goes back through Set one level deeper, so structs and arrays may nest in one another.
    // Members set before a refusal stay changed.
    bool SetStruct(const FStructProperty* p, void* value, const Json& j, const std::string& key, int depth) {
        const FStruct* s = p->GetStruct();
        if (!s || p->IsPointer()) return m_R.Fail(key, "is a member descriptions cannot set");
        // The outermost struct or array has depth 0, so eight levels (0 to 7) are taken and a
        // ninth is refused, which bounds the recursion between Set, SetStruct and SetArray.
        if (depth >= kMaxDepth) return m_R.Fail(key, "nests too deep");
        if (!j.is_object()) return m_R.Fail(key, "is not an object of the struct's members");
        for (auto it = j.begin(); it != j.end(); ++it) {
            std::string memberKey = Reader::Key(key, it.key());
            FProperty* member = FindMember(s, it.key());
            if (!member) return m_R.Fail(memberKey, "the struct has no such member");
            if (!Set(member, member->GetValueAddress(value), it.value(), memberKey, depth + 1)) return false;
        }
        return true;
    }

    // An array of element values, each set as the inner property's value; the
    // whole list replaces the member's only once every element is taken.
    bool SetArray(const FArrayProperty* p, void* value, const Json& j, const std::string& key, int depth) {
        const FProperty* inner = p->GetInner();
        if (!inner || inner->GetSize() == 0) return m_R.Fail(key, "is a member descriptions cannot set");
        if (depth >= kMaxDepth) return m_R.Fail(key, "nests too deep");
        if (!m_R.List(j, key, kMaxElements)) return false;
        const uint32_t width = inner->GetSize();
        FArray built(FMEM_HEAP_DEFAULT);
        // Room for the whole list is made once, before any element is addressed. An empty list
        // skips the loop, and the member is then replaced by an empty array.
        built.GrowTo(static_cast<int>(j.size()), width, kElementAlignment);
        bool ok = true;
        for (size_t i = 0; i < j.size() && ok; i++) {
            // Elements lie width bytes apart: with a width of 12, entry 3 starts at byte 36.
            void* element = static_cast<char*>(built.GetRawData()) + i * width;
            // The slot is cleared before Set sees it, since a struct entry sets just the members
            // it names and the others would otherwise show whatever the memory held.
            FNameProperty::StaticClearValue(inner, element);
            // The count takes in the element before it is set, so that when Set fails halfway the
            // DestroyValue below is given an array that includes the half-set element.
            built.SetCount(static_cast<int>(i + 1));
            ok = Set(inner, element, j[i], Reader::Index(key, i), depth + 1);
        }
        // The member gets a copy, so the temporary list still has to be destroyed on success as
        // well as on failure.
        if (ok) p->CopyValue(value, &built);
        p->DestroyValue(&built);
        return ok;
    }

    // null, the name of an object of the description, or {"storage": S, "path": P}.
    bool SetReference(const FObjectProperty* p, void* value, const Json& j, const std::string& key) {
        FObject* object = nullptr;
        if (j.is_string()) {
            const std::string name = j.get<std::string>();
            // Local is filled while an effect is built. An emitter's properties can therefore name
            // the emitter itself or an earlier one, while a cluster's or operator's can name any
            // emitter or cluster. Outside an effect the map stays empty, and a plain name is
            // refused.
            auto found = m_R.Local.find(name);
            if (found == m_R.Local.end()) return m_R.Fail(key, "\"" + name + "\" names no object of the description");
            object = found->second;
            // Local holds bare pointers. The reference added here matches the one a resolver hands
            // over.
            object->AddRef();
            // A property without a class of its own takes an object of any class.
            if (p->GetPropertyClass() && !object->IsKindOf(p->GetPropertyClass())) {
                object->Release();
                return m_R.Fail(key, "\"" + name + "\" is not of the class " +
                                         static_cast<const char*>(p->GetPropertyClass()->GetName()));
            }
        } else if (!j.is_null()) {
            if (!m_R.Object(j, key, {"storage", "path"})) return false;
            if (!j.contains("storage") || !j["storage"].is_string()) {
                return m_R.Fail(Reader::Key(key, "storage"), "is not a text");
            }
            if (!j.contains("path") || !j["path"].is_string()) {
                return m_R.Fail(Reader::Key(key, "path"), "is not a text");
            }
            std::string storage = j["storage"].get<std::string>(), path = j["path"].get<std::string>(), reason;
            // The resolver must return the object with a reference for this method to give back,
            // or null with the cause in reason.
            object = m_Resolve(storage, path, reason);
            if (!object) {
                return m_R.Fail(key, "\"" + path + "\" of the storage \"" + storage + "\" cannot be found: " + reason);
            }
            if (p->GetPropertyClass() && !object->IsKindOf(p->GetPropertyClass())) {
                object->Release();
                return m_R.Fail(key, "\"" + path + "\" of the storage \"" + storage + "\" is not of the class " +
                                         static_cast<const char*>(p->GetPropertyClass()->GetName()));
            }
        }
        // The member's own copy counts the reference it takes.
        p->CopyValue(value, &object);
        if (object) object->Release();
        return true;
    }

    // [x, y, z, w], read as the stored member is read.
    bool SetQuaternion(const FProperty* p, void* value, const Json& j, const std::string& key) {
        if (!j.is_array() || j.size() != 4) return m_R.Fail(key, "is not an array of 4 numbers");
        FMemArchive archive;
        if (!archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE)) return m_R.Fail(key, "cannot be written");
        for (size_t i = 0; i < 4; i++) {
            if (!j[i].is_number() || !std::isfinite(j[i].get<double>()) || std::fabs(j[i].get<double>()) > 3.0e38) {
                archive.Close();
                return m_R.Fail(Reader::Index(key, i), "is not a finite number");
            }
            archive << static_cast<float>(j[i].get<double>());
        }
        archive.Close();
        if (!archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE)) return m_R.Fail(key, "cannot be read");
        p->ReadValue(archive, value);
        // Reading without failure is not enough: the position must also be at the end, or the
        // property took fewer bytes than the four floats written.
        bool ok = !archive.IsFailed() && archive.Tell() == archive.Size();
        archive.Close();
        return ok || m_R.Fail(key, "is not taken by the member's reader");
    }

    Reader& m_R;
    const FOvsEffect::Resolver& m_Resolve;
};

// Sets every member "properties" names on the object, telling it of each
// change. A simple value the object puts back (a count past its limit) is refused.
bool SetProperties(Reader& r, const FOvsEffect::Resolver& resolve, FObject* object, const Json& j,
                   const std::string& key) {
    if (!j.is_object()) return r.Fail(key, "is not an object");
    Setter setter(r, resolve);
    // The JSON library keeps an object's keys sorted, so properties are set in the byte order of
    // their names, whatever order the description lists them in. A property whose PropertyChanged
    // depends on another must not count on the written order.
    for (auto it = j.begin(); it != j.end(); ++it) {
        std::string memberKey = Reader::Key(key, it.key());
        FProperty* p = FindMember(object->GetClass(), it.key());
        if (!p) {
            return r.Fail(memberKey, "the class " + std::string(static_cast<const char*>(object->GetClass()->GetName())) +
                                         " has no such property");
        }
        void* value = p->GetValueAddress(object);
        if (!setter.Set(p, value, it.value(), memberKey, 0)) return false;
        // Object references compare as addresses.
        const bool plain = !p->IsKindOf(FStructProperty::StaticGetClass()) &&
                           !p->IsKindOf(FStringProperty::StaticGetClass()) && p->GetSize() <= 16;
        // A copy of the bytes just set, to compare with after the object has been told. For
        // instance, if 500 was set and PropertyChanged lowers it to 100, the bytes differ and the
        // description is refused instead of quietly storing 100. Structs, strings and members
        // wider than 16 bytes are not compared.
        uint8_t set[16] = {};
        if (plain) memcpy(set, value, p->GetSize());
        // The object must hear of the change after the value is in place, and the comparison must
        // follow this call, since this is where the object may alter the value.
        object->PropertyChanged(p);
        if (plain && memcmp(set, value, p->GetSize()) != 0) {
            return r.Fail(memberKey, "the object does not take the value (it is past the object's limits)");
        }
    }
    return true;
}

// Declared ahead because SetMutators calls both before their definitions.
FClass* FindClass(Reader& r, const Json& j, const std::string& key, const FClass* base);
FObject* Construct(FClass* objectClass, FObject* outer, const std::string& name, const FName& storage);

// Keys a description may give one mutator.
const size_t kMaxKeys = 1024;

// "mutators": per property of the object, a key-framed controller
// ({"class": a key controller class, "keys": [[time, value...], ...]}, one
// value per curve of the controller), stored under the object and paired
// with the property as the object's own list pairs them.
bool SetMutators(Reader& r, FObject* object, const Json& j, const std::string& key, const FName& storage,
                 std::vector<FObject*>& objects) {
    if (!j.is_object()) return r.Fail(key, "is not an object");
    // The cast to FMutable at the end of the loop relies on this check.
    if (!object->IsKindOf(FMutable::StaticGetClass())) return r.Fail(key, "the object has no mutators");
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string memberKey = Reader::Key(key, it.key());
        FProperty* p = FindMember(object->GetClass(), it.key());
        if (!p) {
            return r.Fail(memberKey, "the class " + std::string(static_cast<const char*>(object->GetClass()->GetName())) +
                                         " has no such property");
        }
        const Json& m = it.value();
        if (!r.Object(m, memberKey, {"class", "keys"})) return false;
        if (!m.contains("class")) return r.Fail(Reader::Key(memberKey, "class"), "is missing");
        if (!m.contains("keys")) return r.Fail(Reader::Key(memberKey, "keys"), "is missing");
        FClass* controllerClass = FindClass(r, m["class"], Reader::Key(memberKey, "class"), FKeyController::StaticGetClass());
        if (!controllerClass) return false;
        // The mutator is named after the property; names hold no blanks.
        std::string name = it.key() + "Mutator";
        for (char& c : name) {
            if (c == ' ') c = '_';
        }
        // "Mutator" adds 7 characters, so with the limit of 63 a property name may have at most
        // 56. A property "Spawn Rate" would give "Spawn_RateMutator".
        if (name.size() > FName::MAX_LENGTH) return r.Fail(memberKey, "the property's name is too long for a mutator");
        auto* controller = static_cast<FKeyController*>(Construct(controllerClass, object, name, storage));
        if (!controller) return r.Fail(memberKey, "the mutator cannot be made");
        // Listed before any further check, so that from here on a refusal leaves the release to
        // the caller's cleanup. It stands after the object that owns it, which the release from
        // last to first depends on.
        objects.push_back(controller);
        // The controller writes its value over the member: same width, numbers only.
        const uint32_t curves = static_cast<uint32_t>(controller->GetCurveCount());
        const bool numeric = p->IsKindOf(FFloatProperty::StaticGetClass()) ||
                             p->IsKindOf(FStructProperty::StaticGetClass()) ||
                             p->IsKindOf(FQuaternionProperty::StaticGetClass());
        // The width must match exactly: a controller of three curves drives a member of 12 bytes.
        // The test for the kind is needed as well, because a 32-bit integer has the same 4 bytes
        // as a float and would otherwise pass for one curve.
        if (!numeric || curves == 0 || p->GetSize() != curves * sizeof(float) || !controller->IsCompatible(p)) {
            return r.Fail(memberKey, "a " + std::string(static_cast<const char*>(controllerClass->GetName())) +
                                         " cannot drive this property");
        }
        const std::string keysKey = Reader::Key(memberKey, "keys");
        const Json& keys = m["keys"];
        if (!keys.is_array() || keys.empty()) return r.Fail(keysKey, "is not an array of keys");
        if (keys.size() > kMaxKeys) return r.Fail(keysKey, "has more than " + std::to_string(kMaxKeys) + " keys");
        for (size_t k = 0; k < keys.size(); k++) {
            const std::string keyKey = Reader::Index(keysKey, k);
            // An entry holds the time and then one value per curve, so a controller of three
            // curves needs four numbers.
            if (!keys[k].is_array() || keys[k].size() != curves + 1) {
                return r.Fail(keyKey, "is not [time, " + std::to_string(curves) + " values]");
            }
            float numbers[17] = {};
            for (size_t v = 0; v <= curves && v < 17; v++) {
                const Json& n = keys[k][v];
                if (!n.is_number() || !std::isfinite(n.get<double>()) || std::fabs(n.get<double>()) > 1.0e6) {
                    return r.Fail(Reader::Index(keyKey, v), "is not a finite number of at most 1e6");
                }
                numbers[v] = static_cast<float>(n.get<double>());
            }
            // Times are compared after narrowing to float, so 0.1 and 0.1000000001 count as the
            // same time. The test has to come before InsertKey, which would make the time present.
            if (controller->FindKey(numbers[0])) return r.Fail(Reader::Index(keyKey, 0), "another key has this time");
            // The index is used at once, while it still refers to the new key; sorting waits until
            // all keys are in.
            int32_t index = controller->InsertKey(numbers[0]);
            // numbers[0] is the time, so curve c takes numbers[c + 1].
            for (uint32_t c = 0; c < curves; c++) controller->SetKeyCurveValue(index, static_cast<int32_t>(c), numbers[c + 1]);
        }
        // Lets a description list its keys in any order. It is done before the object receives the
        // controller.
        controller->SortKeys();
        if (!static_cast<FMutable*>(object)->SetMutator(p, controller)) {
            return r.Fail(memberKey, "the object does not take a mutator for this property");
        }
    }
    return true;
}

// The registered, constructible class of that name derived from base.
FClass* FindClass(Reader& r, const Json& j, const std::string& key, const FClass* base) {
    if (!j.is_string()) {
        r.Fail(key, "is not a class name");
        return nullptr;
    }
    std::string name = j.get<std::string>();
    // A name too long for an FName is not looked up at all and gets the same refusal as an unknown
    // class.
    FClass* found = name.size() <= FName::MAX_LENGTH ? FClass::StaticFindClass(name.c_str()) : nullptr;
    if (!found) {
        r.Fail(key, "\"" + name + "\" is no registered class");
        return nullptr;
    }
    if (base && found != base && !found->IsDerivedFrom(base)) {
        r.Fail(key, "\"" + name + "\" is not a kind of " + static_cast<const char*>(base->GetName()));
        return nullptr;
    }
    if (!found->IsConstructible()) {
        r.Fail(key, "\"" + name + "\" is an abstract class");
        return nullptr;
    }
    return found;
}

// The object comes with one reference that belongs to the caller, or null when it cannot be made.
// The builders pass that reference on to the objects list.
FObject* Construct(FClass* objectClass, FObject* outer, const std::string& name, const FName& storage) {
    return FObject::StaticConstructObject(objectClass, outer, FName(name.c_str()), storage, 0);
}

// Writes the object through its Serialize and reads it back: the reader that
// loads it from a storage judges what the tool made. References travel as
// addresses and read back as the very objects written.
bool RoundTrip(FObject* object) {
    FMemArchive archive;
    if (!archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE)) return false;
    object->Serialize(archive);
    bool ok = !archive.IsFailed();
    archive.Close();
    if (!ok || !archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE)) return false;
    object->Serialize(archive);
    // Bytes left over mean that the object's reader and writer disagree about what is stored, even
    // if no read failed. Since the object is read back into itself, it ends up holding the values
    // as loaded.
    ok = !archive.IsFailed() && archive.Tell() == archive.Size();
    archive.Close();
    return ok;
}

// names covers one cluster, because operators have the cluster as outer; operators of different
// clusters may share a name. The operator joins the cluster as the last step, once its properties,
// trigger and mutators have been accepted.
bool BuildOperator(Reader& r, const FOvsEffect::Resolver& resolve, const Json& j, const std::string& key,
                   FParticleCluster* cluster, const FName& storage, std::set<std::string>& names,
                   std::vector<FObject*>& objects) {
    if (!r.Object(j, key, {"class", "name", "properties", "trigger", "mutators"})) return false;
    if (!j.contains("class")) return r.Fail(Reader::Key(key, "class"), "is missing");
    if (!j.contains("name")) return r.Fail(Reader::Key(key, "name"), "is missing");
    FClass* opClass = FindClass(r, j["class"], Reader::Key(key, "class"), FParticleOperator::StaticGetClass());
    std::string name;
    if (!opClass || !r.Name(j["name"], Reader::Key(key, "name"), name)) return false;
    if (!names.insert(name).second) {
        return r.Fail(Reader::Key(key, "name"), "\"" + name + "\" names another operator of the cluster");
    }
    FObject* made = Construct(opClass, cluster, name, storage);
    if (!made) return r.Fail(key, "the operator cannot be made");
    objects.push_back(made);
    auto* op = static_cast<FParticleOperator*>(made);
    if (j.contains("properties") && !SetProperties(r, resolve, op, j["properties"], Reader::Key(key, "properties"))) {
        return false;
    }
    if (j.contains("trigger")) {
        // The trigger is stored with a spawn operator, not one of its members.
        std::string triggerKey = Reader::Key(key, "trigger");
        if (!op->IsKindOf(FSpawnOperator::StaticGetClass())) return r.Fail(triggerKey, "only spawn operators have one");
        const Json& t = j["trigger"];
        // is_number_integer is true for unsigned numbers too, and one above the signed 64-bit
        // maximum would turn negative in the conversion below. Negative whole numbers are
        // accepted.
        if (!t.is_number_integer() || (t.is_number_unsigned() && t.get<unsigned long long>() > uint64_t(INT64_MAX))) {
            return r.Fail(triggerKey, "is not a whole number");
        }
        static_cast<FSpawnOperator*>(op)->SetTrigger(t.get<int64_t>());
    }
    if (j.contains("mutators") && !SetMutators(r, op, j["mutators"], Reader::Key(key, "mutators"), storage, objects)) {
        return false;
    }
    cluster->AddOperator(op);
    return true;
}

// A cluster's properties, attached emitters and operators; the cluster joins the system last.
bool BuildCluster(Reader& r, const FOvsEffect::Resolver& resolve, const Json& c, const std::string& key,
                  FParticleSystem* system, FParticleCluster* cluster, const FName& storage,
                  std::vector<FObject*>& objects) {
    if (c.contains("properties") &&
        !SetProperties(r, resolve, cluster, c["properties"], Reader::Key(key, "properties"))) {
        return false;
    }
    if (c.contains("emitters")) {
        std::string listKey = Reader::Key(key, "emitters");
        if (!r.List(c["emitters"], listKey, FOvsEffect::kMaxEmitters)) return false;
        for (size_t e = 0; e < c["emitters"].size(); e++) {
            std::string emitterKey = Reader::Index(listKey, e), emitterName;
            if (!r.Name(c["emitters"][e], emitterKey, emitterName)) return false;
            FParticleEmitter* emitter = system->FindEmitter(FName(emitterName.c_str()));
            if (!emitter) return r.Fail(emitterKey, "\"" + emitterName + "\" is no emitter of the effect");
            // Refuses the same emitter twice in this cluster. Other clusters are not looked at, so
            // an emitter can be attached to several of them.
            for (int a = 0; a < cluster->GetEmitterCount(); a++) {
                if (cluster->GetEmitter(a) == emitter) {
                    return r.Fail(emitterKey, "\"" + emitterName + "\" is attached already");
                }
            }
            cluster->AttachEmitter(emitter);
        }
    }
    if (c.contains("operators")) {
        std::string listKey = Reader::Key(key, "operators");
        if (!r.List(c["operators"], listKey, FOvsEffect::kMaxOperators)) return false;
        std::set<std::string> operatorNames;
        for (size_t o = 0; o < c["operators"].size(); o++) {
            if (!BuildOperator(r, resolve, c["operators"][o], Reader::Index(listKey, o), cluster, storage,
                               operatorNames, objects)) {
                return false;
            }
        }
    }
    system->AddCluster(cluster);
    return true;
}

bool BuildEffect(Reader& r, const FOvsEffect::Resolver& resolve, const Json& j, FObject* outer, const FName& name,
                 const FName& storage, std::vector<FObject*>& objects) {
    if (!r.Object(j, "", {"playing", "emitters", "clusters"})) return false;
    auto* system = static_cast<FParticleSystem*>(
        Construct(FParticleSystem::StaticGetClass(), outer, static_cast<const char*>(name), storage));
    if (!system) return r.Fail("", "the particle system cannot be made");
    objects.push_back(system);
    // Without this key the system keeps the state it was constructed with.
    if (j.contains("playing")) {
        if (!j["playing"].is_boolean()) return r.Fail("playing", "is not true or false");
        if (j["playing"].get<bool>()) {
            system->Play();
        } else {
            system->Stop(0);
        }
    }
    // Emitters and clusters share the system as outer: one name each.
    std::set<std::string> names;
    if (j.contains("emitters")) {
        const Json& list = j["emitters"];
        if (!r.List(list, "emitters", FOvsEffect::kMaxEmitters)) return false;
        for (size_t i = 0; i < list.size(); i++) {
            std::string key = Reader::Index("emitters", i), emitterName;
            if (!r.Object(list[i], key, {"name", "properties", "mutators"})) return false;
            if (!list[i].contains("name")) return r.Fail(Reader::Key(key, "name"), "is missing");
            if (!r.Name(list[i]["name"], Reader::Key(key, "name"), emitterName)) return false;
            if (!names.insert(emitterName).second) {
                return r.Fail(Reader::Key(key, "name"), "\"" + emitterName + "\" names another object of the effect");
            }
            auto* emitter = static_cast<FParticleEmitter*>(
                Construct(FParticleEmitter::StaticGetClass(), system, emitterName, storage));
            if (!emitter) return r.Fail(key, "the emitter cannot be made");
            objects.push_back(emitter);
            // Registered before its properties are set, so they can refer to the emitter itself.
            // The map takes no reference; the objects list keeps the emitter alive.
            r.Local[emitterName] = emitter;
            if (list[i].contains("properties") &&
                !SetProperties(r, resolve, emitter, list[i]["properties"], Reader::Key(key, "properties"))) {
                return false;
            }
            if (list[i].contains("mutators") &&
                !SetMutators(r, emitter, list[i]["mutators"], Reader::Key(key, "mutators"), storage, objects)) {
                return false;
            }
            // BuildCluster finds emitters through the system, so each must be added before the
            // clusters are built.
            system->AddEmitter(emitter);
        }
    }
    if (!j.contains("clusters")) return true;
    const Json& list = j["clusters"];
    if (!r.List(list, "clusters", FOvsEffect::kMaxClusters)) return false;
    // Every cluster is made first, so that operators name any of them as a destination.
    std::vector<FParticleCluster*> made;
    for (size_t i = 0; i < list.size(); i++) {
        std::string key = Reader::Index("clusters", i), clusterName;
        const Json& c = list[i];
        // Fail returns false, so in each "test or Fail" pair a failed test records its reason and
        // ends the chain. The order matters: the name is read after it is known to be present, and
        // entered in names after it is known to be valid.
        bool ok = r.Object(c, key, {"name", "properties", "emitters", "operators"}) &&
                  (c.contains("name") || r.Fail(Reader::Key(key, "name"), "is missing")) &&
                  r.Name(c["name"], Reader::Key(key, "name"), clusterName) &&
                  (names.insert(clusterName).second ||
                   r.Fail(Reader::Key(key, "name"), "\"" + clusterName + "\" names another object of the effect"));
        auto* cluster = ok ? static_cast<FParticleCluster*>(
                                 Construct(FParticleCluster::StaticGetClass(), system, clusterName, storage))
                           : nullptr;
        if (ok && !cluster) r.Fail(key, "the cluster cannot be made");
        if (!cluster) {
            // None of these clusters has reached objects, so the cleanup in Build would not
            // release them.
            for (FParticleCluster* m : made) m->Release();
            return false;
        }
        made.push_back(cluster);
        r.Local[clusterName] = cluster;
    }
    bool ok = true;
    for (size_t i = 0; i < list.size() && ok; i++) {
        std::string key = Reader::Index("clusters", i);
        const Json& c = list[i];
        FParticleCluster* cluster = made[i];
        // Moved over just before it is filled, so its operators and mutators follow it in the list
        // and are released ahead of it.
        objects.push_back(cluster);
        made[i] = nullptr;
        ok = BuildCluster(r, resolve, c, key, system, cluster, storage, objects);
    }
    // Releases the clusters whose turn did not come. If the second of three is refused, objects
    // holds the first two and this loop releases the third; after a full run every place is null
    // and nothing happens.
    for (FParticleCluster* m : made) {
        if (m) m->Release();
    }
    return ok;
}

// Local stays empty here, so references in the properties must be null or give a storage and a
// path. The object comes first in objects, followed by its mutators.
bool BuildObject(Reader& r, const FOvsEffect::Resolver& resolve, const Json& j, FObject* outer, const FName& name,
                 const FName& storage, std::vector<FObject*>& objects) {
    if (!r.Object(j, "", {"class", "properties", "mutators"})) return false;
    if (!j.contains("class")) return r.Fail("class", "is missing");
    FClass* objectClass = FindClass(r, j["class"], "class", nullptr);
    if (!objectClass) return false;
    // Classes, properties and the like describe the engine itself.
    if (objectClass == FField::StaticGetClass() || objectClass->IsDerivedFrom(FField::StaticGetClass())) {
        return r.Fail("class", "\"" + std::string(static_cast<const char*>(objectClass->GetName())) +
                                   "\" describes the engine's reflection and is not stored by descriptions");
    }
    FObject* object = Construct(objectClass, outer, static_cast<const char*>(name), storage);
    if (!object) return r.Fail("", "the object cannot be made");
    objects.push_back(object);
    if (j.contains("properties") && !SetProperties(r, resolve, object, j["properties"], "properties")) return false;
    return !j.contains("mutators") || SetMutators(r, object, j["mutators"], "mutators", storage, objects);
}
}  // namespace ovseffect

bool FOvsEffect::Build(bool effect, const std::string& file, const std::string& text, FObject* outer,
                       const FName& name, const FName& storageName, const Resolver& resolve,
                       std::vector<FObject*>& objects, std::string& error) {
    // Entries already in the vector are dropped without a Release, so the caller must not pass one
    // that still owns references.
    objects.clear();
    ovseffect::Reader r;
    r.File = file;
    if (text.size() > ovseffect::kMaxDescriptionBytes) {
        error = file + ": the description is larger than 16 MiB";
        return false;
    }
    ovseffect::Json j;
    // Parsing reports bad text by throwing. The builders run outside this block, which is why they
    // test a value's type before calling get: a mismatch there would throw past the cleanup below.
    try {
        j = ovseffect::Json::parse(text);
    } catch (const ovseffect::Json::exception& e) {
        // The parser's own account of the fault: its position, or a number
        // beyond the range of a double.
        error = file + ": not a JSON text: " + e.what();
        return false;
    }
    bool ok = effect ? ovseffect::BuildEffect(r, resolve, j, outer, name, storageName, objects)
                     : ovseffect::BuildObject(r, resolve, j, outer, name, storageName, objects);
    // Waits until the whole description is built, so that references between its objects are in
    // place when they are written. The first refusal ends the loop.
    for (size_t i = 0; ok && i < objects.size(); i++) {
        if (!ovseffect::RoundTrip(objects[i])) {
            ok = r.Fail("", "the engine's reader refuses " +
                                std::string(static_cast<const char*>(objects[i]->GetObjectPath())) +
                                " as described (see the message above)");
        }
    }
    if (!ok) {
        // The general message covers a failure for which no reason was recorded.
        error = r.Error.empty() ? file + ": the description cannot be built" : r.Error;
        // Inner objects first.
        for (size_t i = objects.size(); i > 0; i--) objects[i - 1]->Release();
        objects.clear();
    }
    return ok;
}

// Applies properties to an object the caller already has, with key as the start of the path in
// messages. Plain names are refused as references, because no description objects are registered
// here. There is no round trip, and properties set before a refusal stay on the object. error is
// written on failure alone.
bool FOvsEffect::SetProperties(const std::string& file, const nlohmann::json& properties, const std::string& key,
                               FObject* object, const Resolver& resolve, std::string& error) {
    ovseffect::Reader r;
    r.File = file;
    if (ovseffect::SetProperties(r, resolve, object, properties, key)) return true;
    error = r.Error;
    return false;
}
