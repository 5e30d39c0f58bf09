/*
 * Turns a JSON description into a standard or a Wii shader, or finds the existing shader that a
 * reference names. FOvsShader::Read picks the way: Construct makes an object, then ReadStandard or
 * ReadWii changes it key by key, starting from the values it was made with. Refusals are recorded
 * in the one Reader passed down through the helpers, and each helper stops at its first one, so
 * Read can release the half-filled shader and hand the Reader's text to the caller. Textures come
 * from the caller's resolver with a reference, which is dropped once the shader has been given the
 * texture.
 */
#include "tools/ovsshader.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/object.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/standardshader.h"
#include "engine/graphics/texture.h"
#include "engine/math/mathfn.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"
#include "engine/render/wiishader.h"
#include "tools/ovsjsonreader.h"

namespace ovsshader {
using Json = nlohmann::json;

// The shared checks and those only a shader description needs.
struct Reader : FOvsJsonReader {
    bool Flag(const Json& j, const std::string& outer, const char* name, bool& out) {
        // A missing key is no error and leaves out alone, so the caller puts the default there
        // first. Numbers such as 0 and 1 are refused.
        if (!j.contains(name)) return true;
        if (!j[name].is_boolean()) return Fail(Key(outer, name), "is not true or false");
        out = j[name].get<bool>();
        return true;
    }
    // A colour [r, g, b] or [r, g, b, a] (alpha 1 when left out).
    bool Colour(const Json& j, const std::string& outer, const char* name, FVector4& colour) {
        // Without the key, colour keeps the value the caller put in it.
        if (!j.contains(name)) return true;
        std::vector<float> c;
        if (!Numbers(j[name], Key(outer, name), 3, 4, c)) return false;
        colour = FVector4(c[0], c[1], c[2], c.size() > 3 ? c[3] : 1.0f);
        return true;
    }

    // The object of a reference {"storage": S, "path": P} when it is of the
    // class, with one reference; null with a refusal.
    FObject* Reference(const Json& j, const std::string& key, FClass* objectClass, const char* what,
                       const FOvsShader::Resolver& resolve) {
        if (!Object(j, key, {"storage", "path"})) return nullptr;
        if (!j.contains("storage") || !j.contains("path")) {
            Fail(key, "a reference gives \"storage\" and \"path\"");
            return nullptr;
        }
        std::string storage, path, reason;
        if (!String(j["storage"], Key(key, "storage"), storage) || !String(j["path"], Key(key, "path"), path)) {
            return nullptr;
        }
        // From here on the object carries a reference that belongs to this method until it is
        // returned, so a refusal after this point has to release it.
        FObject* object = resolve(storage, path, reason);
        if (!object) {
            Fail(key, "\"" + path + "\" of the storage \"" + storage + "\" cannot be found: " + reason);
            return nullptr;
        }
        // Callers static_cast the result to FTexture or FShader without a test of their own; this
        // check is what makes those casts valid.
        if (!object->IsKindOf(objectClass)) {
            object->Release();
            Fail(key, "\"" + path + "\" of the storage \"" + storage + "\" is not " + what);
            return nullptr;
        }
        return object;
    }
};

// The class handed to the engine is T's own, which is why the cast back to T holds. A null result
// passes through, and the callers test for it.
template <typename T>
T* Construct(FObject* outer, const std::string& name, const FName& storage) {
    return static_cast<T*>(FObject::StaticConstructObject(T::StaticGetClass(), outer, FName(name.c_str()), storage, 0));
}

// The standard shader's keys: colours, power and its four maps.
bool ReadStandard(Reader& r, const Json& j, const std::string& key, FStandardShader* shader,
                  const FOvsShader::Resolver& resolve) {
    if (!r.Object(j, key,
                  {"kind", "ambient", "diffuse", "specular", "emissive", "power", "diffuseMap", "specularMap",
                   "emissiveMap", "normalMap"})) {
        return false;
    }
    // The shader's present values serve as defaults, so a description with only "power" leaves the
    // four colours as they were. All five values are read before the first setter runs.
    FVector4 ambient = shader->GetAmbientColor(), diffuse = shader->GetDiffuseColor();
    FVector4 specular = shader->GetSpecularColor(), emissive = shader->GetEmissiveColor();
    float power = shader->GetSpecularPower();
    if (!r.Colour(j, key, "ambient", ambient) || !r.Colour(j, key, "diffuse", diffuse) ||
        !r.Colour(j, key, "specular", specular) || !r.Colour(j, key, "emissive", emissive) ||
        !r.Number(j, key, "power", power)) {
        return false;
    }
    shader->SetAmbientColor(ambient);
    shader->SetDiffuseColor(diffuse);
    shader->SetSpecularColor(specular);
    shader->SetEmissiveColor(emissive);
    shader->SetSpecularPower(power);
    // Pairs a key with the setter that takes its texture. A new map needs a row here and its key
    // in the list given to Object above.
    struct Map {
        const char* Name;
        void (FStandardShader::*Set)(FTexture*);
    };
    const Map maps[] = {{"diffuseMap", &FStandardShader::SetDiffuseMap},
                        {"specularMap", &FStandardShader::SetSpecularMap},
                        {"emissiveMap", &FStandardShader::SetEmissiveMap},
                        {"normalMap", &FStandardShader::SetNormalMap}};
    for (const Map& map : maps) {
        // Only a missing key is skipped. Unlike a stage's "texture", a null here still goes to
        // Reference.
        if (!j.contains(map.Name)) continue;
        FObject* texture =
            r.Reference(j[map.Name], Reader::Key(key, map.Name), FTexture::StaticGetClass(), "a texture", resolve);
        // Maps set in earlier rounds stay on the shader; Read releases the whole shader when this
        // returns false.
        if (!texture) return false;
        (shader->*map.Set)(static_cast<FTexture*>(texture));
        // Gives up the reference that Reference returned; the shader has to keep its own.
        texture->Release();
    }
    return true;
}

// The enumeration a stage member is reflected with ("ColorOp", "AlphaOp").
const FEnumProperty* StageOperations(FWiiShader* shader, const char* member) {
    // Walks the reflection data from the property "Stage 0" to its struct, then to the member's
    // field, checking the kind before each cast. The first stage answers for all of them, as
    // ReadOperation has no stage number to pass. Null means that a step was missing or of another
    // kind.
    FProperty* property = shader->FindProperty(FName("Stage 0"));
    if (!property || !property->IsKindOf(FStructProperty::StaticGetClass())) return nullptr;
    FStruct* stage = static_cast<FStructProperty*>(property)->GetStruct();
    FField* field = stage ? stage->FindField(FName(member)) : nullptr;
    if (!field || !field->IsKindOf(FEnumProperty::StaticGetClass())) return nullptr;
    return static_cast<const FEnumProperty*>(field);
}

// An operation by one of the names the class reflects for the member.
bool ReadOperation(Reader& r, const Json& j, const std::string& key, FWiiShader* shader, const char* member,
                   uint32_t& out) {
    std::string name;
    if (!r.String(j, key, name)) return false;
    // Names are taken from the class and not from a table here, so an enumerator added to the
    // reflected enumeration is accepted without a change to this code.
    const FEnumProperty* operations = StageOperations(shader, member);
    if (!operations) return r.Fail(key, "the shader's class reflects no operations");
    std::string names;
    const FTArray<FEnumProperty::Enumerator>& list = operations->GetEnumerators();
    for (int i = 0; i < list.GetCount(); i++) {
        const char* text = static_cast<const char*>(list[i].Name);
        // The comparison is exact, including upper and lower case. out is written only on a match.
        if (name == text) {
            out = static_cast<uint32_t>(list[i].Value);
            return true;
        }
        // Collects the names passed over so far. The list is complete just when nothing matched,
        // which is when the refusal prints it, as in "(A, B)".
        names += (names.empty() ? "" : ", ") + std::string(text);
    }
    return r.Fail(key, "\"" + name + "\" is no operation of the shader (" + names + ")");
}

// One stage: its texture, operations and texture transform.
bool ReadStage(Reader& r, const Json& j, const std::string& key, int s, FWiiShader* shader,
               const FOvsShader::Resolver& resolve) {
    if (!r.Object(j, key, {"texture", "colorOp", "alphaOp", "translation", "scale", "rotation"})) return false;
    // A reference into the shader itself: the assignments below change it directly, and a refusal
    // halfway leaves the earlier ones in place. The texture alone goes through a setter of the
    // shader.
    FWiiShader::Stage& stage = shader->GetStage(s);
    // A null texture counts as a missing one, so a stage can be described without a texture.
    if (j.contains("texture") && !j["texture"].is_null()) {
        FObject* texture = r.Reference(j["texture"], Reader::Key(key, "texture"), FTexture::StaticGetClass(),
                                       "a texture", resolve);
        if (!texture) return false;
        shader->SetStageTexture(s, static_cast<FTexture*>(texture));
        texture->Release();
    }
    if (j.contains("colorOp") &&
        !ReadOperation(r, j["colorOp"], Reader::Key(key, "colorOp"), shader, "ColorOp", stage.ColorOp)) {
        return false;
    }
    if (j.contains("alphaOp") &&
        !ReadOperation(r, j["alphaOp"], Reader::Key(key, "alphaOp"), shader, "AlphaOp", stage.AlphaOp)) {
        return false;
    }
    // Shared by translation and scale, which each read it right after filling it. Without its key,
    // either one keeps the stage's present value.
    std::vector<float> pair;
    if (j.contains("translation")) {
        if (!r.Numbers(j["translation"], Reader::Key(key, "translation"), 2, 2, pair)) return false;
        stage.Translation = FVector2(pair[0], pair[1]);
    }
    if (j.contains("scale")) {
        if (!r.Numbers(j["scale"], Reader::Key(key, "scale"), 2, 2, pair)) return false;
        stage.Scale = FVector2(pair[0], pair[1]);
    }
    float degrees = 0.0f;
    if (!r.Number(j, key, "rotation", degrees)) return false;
    // The file gives degrees and the stage holds radians, so 90 is stored as about 1.5708.
    stage.Rotation = FtDegreeToRadian(degrees);
    // Computed from the stage, so it has to come after translation, scale and rotation are set; a
    // later change to them would leave the matrix stale.
    stage.TextureMatrix = FWiiShader::StaticTextureTransform(stage);
    return true;
}

// Reads the stages, then colours and power, then the flags and the priority. The shader is changed
// along the way, so after a false result it is only fit to be released, which Read does.
bool ReadWii(Reader& r, const Json& j, const std::string& key, FWiiShader* shader,
             const FOvsShader::Resolver& resolve) {
    if (!r.Object(j, key,
                  {"kind", "stages", "ambient", "diffuse", "specular", "emissive", "power", "unlit", "additive",
                   "priority", "opaque", "noDepthWrite"})) {
        return false;
    }
    if (j.contains("stages")) {
        const Json& stages = j["stages"];
        std::string stagesKey = Reader::Key(key, "stages");
        if (!stages.is_array()) return r.Fail(stagesKey, "is not an array of stages");
        // Checked before the loop because the array position is used directly as the stage number.
        // A shorter array is fine: the stages after its end are left as they were made.
        if (stages.size() > size_t(FWiiShader::STAGE_COUNT)) {
            return r.Fail(stagesKey, "has more than " + std::to_string(FWiiShader::STAGE_COUNT) + " stages");
        }
        for (size_t s = 0; s < stages.size(); s++) {
            if (!ReadStage(r, stages[s], Reader::Index(stagesKey, s), static_cast<int>(s), shader, resolve)) {
                return false;
            }
        }
    }
    FVector4 ambient = shader->GetAmbientColor(), diffuse = shader->GetDiffuseColor();
    FVector4 specular = shader->GetSpecularColor(), emissive = shader->GetEmissiveColor();
    float power = shader->GetSpecularPower();
    if (!r.Colour(j, key, "ambient", ambient) || !r.Colour(j, key, "diffuse", diffuse) ||
        !r.Colour(j, key, "specular", specular) || !r.Colour(j, key, "emissive", emissive) ||
        !r.Number(j, key, "power", power)) {
        return false;
    }
    shader->SetColors(ambient, diffuse, specular, emissive);
    shader->SetSpecularPower(power);

    // Both flag words are copied, changed by the switches below and written back once, after the
    // last check that can refuse.
    uint32_t wiiFlags = shader->GetWiiShaderFlags();
    uint32_t flags = shader->GetShaderFlags();
    // Each row names a key, the local word it belongs to and its bit, since the four switches are
    // spread over two different words.
    const struct {
        const char* Name;
        uint32_t* Word;
        uint32_t Bit;
    } switches[] = {{"unlit", &wiiFlags, FWiiShader::FLAG_UNLIT},
                    {"additive", &wiiFlags, FWiiShader::FLAG_ADDITIVE},
                    {"opaque", &flags, FShader::Flag::Opaque},
                    {"noDepthWrite", &flags, FShader::Flag::NoDepthWrite}};
    for (const auto& s : switches) {
        // Starts from the bit's present state, so a missing key leaves the bit alone, true sets it
        // and false clears it. Other bits of the word are not touched.
        bool on = (*s.Word & s.Bit) != 0;
        if (!r.Flag(j, key, s.Name, on)) return false;
        *s.Word = on ? (*s.Word | s.Bit) : (*s.Word & ~s.Bit);
    }
    if (j.contains("priority")) {
        const Json& p = j["priority"];
        std::string priorityKey = Reader::Key(key, "priority");
        // The JSON library keeps 3.0 as a floating-point number, so it is refused although its
        // value is whole.
        if (!p.is_number_integer()) return r.Fail(priorityKey, "is not a whole number");
        long long value = p.get<long long>();
        if (value < INT32_MIN || value > INT32_MAX) return r.Fail(priorityKey, "is not a 32-bit whole number");
        shader->SetPriority(static_cast<int32_t>(value));
    }
    shader->SetWiiShaderFlags(wiiFlags);
    shader->SetShaderFlags(flags);
    // Comes after the setters, so that it works on the final stages, colours and flags.
    shader->Update();
    return true;
}
}  // namespace ovsshader

// Each refusal below leaves shader null and falls through to the single exit at the end, where
// error is filled in. Either of "storage" and "path" is enough to make the description a
// reference, even when "kind" is there too.
FShader* FOvsShader::Read(const nlohmann::json& j, const std::string& file, const std::string& key, FObject* outer,
                          const std::string& name, const FName& storageName, const Resolver& resolve, bool& made,
                          std::string& error) {
    using ovsshader::Reader;
    made = false;
    Reader r;
    r.File = file;
    FShader* shader = nullptr;
    if (!j.is_object()) {
        r.Fail(key, "is not an object");
    } else if (j.contains("storage") || j.contains("path")) {
        // The cast holds because Reference has checked the class. made stays false, which tells
        // the caller that the object existed already.
        shader = static_cast<FShader*>(r.Reference(j, key, FShader::StaticGetClass(), "a shader", resolve));
    } else {
        std::string kind = "standard";
        // This branch is empty on purpose: String has recorded the refusal, and ending the chain
        // here keeps the kind tests from adding another.
        if (j.contains("kind") && !r.String(j["kind"], Reader::Key(key, "kind"), kind)) {
            // refused
        } else if (kind == "standard") {
            FStandardShader* standard = ovsshader::Construct<FStandardShader>(outer, name, storageName);
            if (!standard) {
                r.Fail(key, "no shader can be made");
            } else if (!ovsshader::ReadStandard(r, j, key, standard, resolve)) {
                // Drops the only reference held here, so a refused description hands nothing to
                // the caller.
                standard->Release();
            } else {
                shader = standard;
                made = true;
            }
        } else if (kind == "wii") {
            FWiiShader* wii = ovsshader::Construct<FWiiShader>(outer, name, storageName);
            if (!wii) {
                r.Fail(key, "no shader can be made");
            } else if (!ovsshader::ReadWii(r, j, key, wii, resolve)) {
                wii->Release();
            } else {
                shader = wii;
                made = true;
            }
        } else {
            r.Fail(Reader::Key(key, "kind"), "\"" + kind + "\" is no shader kind (standard or wii)");
        }
    }
    // The general text is for a failure that recorded no refusal of its own.
    if (!shader) error = r.Error.empty() ? file + ": the shader cannot be made" : r.Error;
    return shader;
}
