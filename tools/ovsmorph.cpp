/*
 * Builds a tree of engine objects from JSON text: one animation, a morph for each target of the
 * named part, and a key-framed controller for each target that has keys. The public Build parses
 * the text and hands it to the inner Build, which checks the header fields, reads the target names
 * from the model's description and then constructs from the outside in. The two share the objects
 * list: the inner function appends each object as soon as it exists and releases nothing. On a
 * refusal the public one releases the list and empties it.
 */
#include "tools/ovsmorph.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

#include "engine/core/class.h"
#include "engine/core/object.h"
#include "engine/core/property.h"
#include "engine/graphics/morph.h"
#include "engine/graphics/morphanimation.h"
#include "engine/math/floatcontroller.h"
#include "tools/ovsfile.h"
#include "tools/ovsjsonreader.h"
#include "tools/ovsmodel.h"

namespace ovsmorph {
using Json = nlohmann::json;
// Reads one description: the shared checks are all it needs.
using Reader = FOvsJsonReader;

// A description is a person's text: far below this.
const size_t kMaxDescriptionBytes = size_t(16) << 20;

// Passes a null from the engine through unchanged, so callers test the result before they use it.
template <typename T>
T* Construct(FObject* outer, const std::string& name, const FName& storage) {
    return static_cast<T*>(FObject::StaticConstructObject(T::StaticGetClass(), outer, FName(name.c_str()), storage, 0));
}

// On false, objects may hold a partly built tree, which the caller must release. Refusals up to
// the part's target check come before the first construction and leave the list as it was.
bool Build(Reader& r, const Json& j, FObject* outer, const FName& name, const FName& storage,
           std::vector<FObject*>& objects) {
    if (!r.Object(j, "", {"model", "part", "duration", "cycle", "targets"})) return false;
    // These keys must be known to exist before j[...] reads them: on a const Json, operator[] with
    // a missing key is undefined behaviour and does not throw.
    for (const char* key : {"model", "part", "duration"}) {
        if (!j.contains(key)) return r.Fail(key, "is missing");
    }
    std::string modelFile, part;
    if (!r.String(j["model"], "model", modelFile) || !r.String(j["part"], "part", part)) return false;
    float duration = 0.0f;
    if (!r.Number(j["duration"], "duration", duration)) return false;
    // A duration of 0 is accepted. Since key times must lie in 0 to the duration and rise
    // strictly, each target can then have just one key, at time 0.
    if (duration < 0.0f) return r.Fail("duration", "is below 0");
    bool cycle = false;
    if (j.contains("cycle")) {
        if (!j["cycle"].is_boolean()) return r.Fail("cycle", "is not true or false");
        cycle = j["cycle"].get<bool>();
    }

    // The part's targets, from the model's own description.
    if (modelFile.empty()) return r.Fail("model", "names no file");
    // A relative name is taken from the description's own directory, not the working directory:
    // "anims/smile.json" naming "head.json" reads "anims/head.json".
    std::filesystem::path modelPath(modelFile);
    if (modelPath.is_relative()) modelPath = std::filesystem::path(r.File).parent_path() / modelPath;
    std::vector<uint8_t> bytes;
    std::string reason;
    std::vector<std::string> targets;
    // The second call runs only if the file was read, so reason comes from the step that failed.
    if (!FOvsFile::ReadHostFile(modelPath.string(), bytes, reason) ||
        !FOvsModel::MorphTargets(modelPath.string(), std::string(bytes.begin(), bytes.end()), part, targets,
                                 reason)) {
        return r.Fail("model", reason);
    }
    if (targets.empty()) return r.Fail("part", "the part \"" + part + "\" has no morph targets");

    // Each target's keys by name; a target without keys keeps weight 0.
    std::map<std::string, const Json*> keysByTarget;
    if (j.contains("targets")) {
        const Json& given = j["targets"];
        if (!given.is_object()) return r.Fail("targets", "is not an object of target names and keys");
        // A name the part doesn't have is refused, so a misspelt target is not silently left at
        // weight 0. The map keeps pointers into j, which must stay unchanged until the morphs are
        // built.
        for (auto it = given.begin(); it != given.end(); ++it) {
            bool known = false;
            for (const std::string& target : targets) known = known || target == it.key();
            if (!known) return r.Fail(Reader::Key("targets", it.key()), "is no morph target of the part \"" + part + "\"");
            keysByTarget[it.key()] = &it.value();
        }
    }

    FMorphAnimation* animation = Construct<FMorphAnimation>(outer, static_cast<const char*>(name), storage);
    if (!animation) return r.Fail("", "no morph animation can be made");
    // Listed before anything else can fail, so a later refusal still releases it. The same holds
    // for the morphs and controllers below.
    objects.push_back(animation);
    animation->Duration = duration;
    if (cycle) animation->ClipFlags |= FAnimation::CLIP_CYCLE;
    animation->TargetName = FName(part.c_str());
    // The loop follows the part's list, not the JSON's order, because a morph's position must
    // match its weight's place in the palette. With targets "smile", "blink", morph 0 is "smile"
    // even if the description gives keys for "blink" alone.
    for (const std::string& target : targets) {
        FMorph* morph = Construct<FMorph>(animation, target, storage);
        if (!morph) return r.Fail("", "no morph can be made");
        objects.push_back(morph);
        if (animation->AddMorph(morph) < 0) return r.Fail("", "the morph cannot be added");
        auto found = keysByTarget.find(target);
        if (found == keysByTarget.end()) continue;
        const Json& keys = *found->second;
        const std::string keysKey = Reader::Key("targets", target);
        // An empty array is refused; a target meant to have no keys is left out of the
        // description.
        if (!keys.is_array() || keys.empty()) return r.Fail(keysKey, "is not an array of keys [time, weight]");
        if (keys.size() > FOvsMorph::kMaxKeys) {
            return r.Fail(keysKey, "has more than " + std::to_string(FOvsMorph::kMaxKeys) + " keys");
        }
        FFloatController* controller = Construct<FFloatController>(morph, "WeightMutator", storage);
        if (!controller) return r.Fail(keysKey, "the weight's controller cannot be made");
        objects.push_back(controller);
        float previous = 0.0f;
        for (size_t k = 0; k < keys.size(); k++) {
            const std::string keyKey = Reader::Index(keysKey, k);
            if (!keys[k].is_array() || keys[k].size() != 2) return r.Fail(keyKey, "is not [time, weight]");
            float time = 0.0f, weight = 0.0f;
            if (!r.Number(keys[k][0], Reader::Index(keyKey, 0), time) ||
                !r.Number(keys[k][1], Reader::Index(keyKey, 1), weight)) {
                return false;
            }
            if (time < 0.0f || time > duration) {
                return r.Fail(Reader::Index(keyKey, 0), "lies outside the animation (0 to its duration)");
            }
            // Equal times are refused too: after keys at 0 and 0.5, another at 0.5 fails. The
            // first key has no predecessor, so k > 0 lets it sit at time 0.
            if (k > 0 && !(time > previous)) {
                return r.Fail(Reader::Index(keyKey, 0), "is not later than the key before it");
            }
            previous = time;
            controller->SetValue(time, &weight);
        }
        // The controller is attached once all its keys are in, through the morph's property named
        // "Weight".
        if (!morph->SetMutator(morph->FindProperty(FName("Weight")), controller)) {
            return r.Fail(keysKey, "the morph takes no controller for its weight");
        }
    }
    animation->MorphCount = animation->GetMorphCount();
    // The weights at time 0, as a part sees them before its first update.
    animation->Reset();
    return true;
}
}  // namespace ovsmorph

bool FOvsMorph::Build(const std::string& file, const std::string& text, FObject* outer, const FName& name,
                      const FName& storageName, std::vector<FObject*>& objects, std::string& error) {
    objects.clear();
    // Checked before parsing, so the size of the text bounds the parser's work. Exactly 16 MiB
    // still passes.
    if (text.size() > ovsmorph::kMaxDescriptionBytes) {
        error = file + ": the description is larger than 16 MiB";
        return false;
    }
    ovsmorph::Json j;
    try {
        j = ovsmorph::Json::parse(text);
    } catch (const ovsmorph::Json::exception& e) {
        error = file + ": not a JSON text: " + e.what();
        return false;
    }
    ovsmorph::Reader r;
    r.File = file;
    if (ovsmorph::Build(r, j, outer, name, storageName, objects)) return true;
    // The fallback covers a step that returned false without recording a reason, so a failed build
    // always gives a message.
    error = r.Error.empty() ? file + ": the description cannot be built" : r.Error;
    // Inner objects first.
    for (size_t i = objects.size(); i > 0; i--) objects[i - 1]->Release();
    objects.clear();
    return false;
}
