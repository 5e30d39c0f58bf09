/*
 * Turns the JSON text of one clip into an FSkeletalAnimation for the bones of an existing skeletal
 * model. FOvsAnimation::Build checks the size, parses the text and hands the tree to the inner
 * Build, which finds the model, copies its rest transforms and bone names, and reads the keys
 * before it makes the animation. One Reader travels through these steps and keeps the first fault,
 * so that the outer Build can report it and release what was made. Keys are given relative to the
 * rest transform but stored with it multiplied in.
 */
#include "tools/ovsanimation.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <initializer_list>
#include <map>

#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/core/class.h"
#include "engine/core/object.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/matrix4.h"

namespace ovsanimation {
using Json = nlohmann::json;

// A description is a person's text: far below this.
const size_t kMaxDescriptionBytes = size_t(16) << 20;
// Bounds the magnitude on both sides of zero, which also keeps the narrowing from double to float
// from overflowing.
const double kMaxValue = 1.0e6;
const float kRadiansPerDegree = 0.017453292f;

// Reads one description, remembering the file and the first fault.
struct Reader {
    std::string File;
    std::string Error;

    // Returns false so that a check can report and leave in one statement. Only the first reason
    // is kept, so a caller that fails again because of an inner failure does not hide the cause. A
    // message reads like "clip.json: bones.arm[2].time: is missing".
    bool Fail(const std::string& key, const std::string& reason) {
        if (Error.empty()) Error = File + ": " + (key.empty() ? std::string("(top)") : key) + ": " + reason;
        return false;
    }
    static std::string Key(const std::string& outer, const std::string& key) {
        return outer.empty() ? key : outer + "." + key;
    }
    static std::string Index(const std::string& outer, size_t i) { return outer + "[" + std::to_string(i) + "]"; }

    // Refuses keys outside the given list, so a misspelt optional key is reported instead of being
    // silently replaced by its default. It does not ask for missing keys; callers do that
    // themselves.
    bool Object(const Json& j, const std::string& key, std::initializer_list<const char*> keys) {
        if (!j.is_object()) return Fail(key, "is not an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == k;
            if (!known) return Fail(Key(key, it.key()), "unknown key");
        }
        return true;
    }
    // Takes whole numbers and fractions alike, and writes out only when the value passes. The
    // checks run on the double, before precision is lost.
    bool Number(const Json& j, const std::string& key, float& out) {
        if (!j.is_number()) return Fail(key, "is not a number");
        const double value = j.get<double>();
        if (!std::isfinite(value) || std::fabs(value) > kMaxValue) {
            return Fail(key, "is not a finite number of at most 1e6");
        }
        out = static_cast<float>(value);
        return true;
    }
    // [x, y] or [x, y, z] (z default 0).
    bool Vector(const Json& j, const std::string& key, float out[3]) {
        if (!j.is_array() || j.size() < 2 || j.size() > 3) return Fail(key, "is not [x, y] or [x, y, z]");
        out[2] = 0.0f;
        for (size_t i = 0; i < j.size(); i++) {
            if (!Number(j[i], Index(key, i), out[i])) return false;
        }
        return true;
    }
};

// The key's transform in the bone's frame: turned about x, then y, then z,
// then moved.
FMatrix4 KeyTransform(const float degrees[3], const float translation[3]) {
    FMatrix4 x, y, z, move;
    FtMatrixRotationX(&x, degrees[0] * kRadiansPerDegree);
    FtMatrixRotationY(&y, degrees[1] * kRadiansPerDegree);
    FtMatrixRotationZ(&z, degrees[2] * kRadiansPerDegree);
    FtMatrixTranslation(&move, translation[0], translation[1], translation[2]);
    return x * y * z * move;
}

// Appends one time and one matrix per key, so times and matrices stay the same length and index k
// means the same key in both. Both must arrive empty, because the order check compares with the
// last time already stored. An empty array is refused: a bone that should stay at rest is left out
// of "bones".
bool ReadKeys(Reader& r, const Json& keys, const std::string& key, float duration, const FMatrix4& rest,
              std::vector<float>& times, std::vector<FMatrix4>& matrices) {
    if (!keys.is_array() || keys.empty()) return r.Fail(key, "is not an array of keys");
    if (keys.size() > FOvsAnimation::kMaxKeys) {
        return r.Fail(key, "has more than " + std::to_string(FOvsAnimation::kMaxKeys) + " keys");
    }
    for (size_t k = 0; k < keys.size(); k++) {
        const std::string keyKey = Reader::Index(key, k);
        const Json& entry = keys[k];
        if (!r.Object(entry, keyKey, {"time", "rotation", "translation"})) return false;
        if (!entry.contains("time")) return r.Fail(Reader::Key(keyKey, "time"), "is missing");
        float time = 0.0f;
        if (!r.Number(entry["time"], Reader::Key(keyKey, "time"), time)) return false;
        // Both ends are allowed. Time and duration were rounded to float in the same way, so a key
        // written with the same number as the duration still fits.
        if (time < 0.0f || time > duration) {
            return r.Fail(Reader::Key(keyKey, "time"), "lies outside the clip (0 to its duration)");
        }
        // Times must rise strictly, and the comparison is made after rounding to float: 1.0
        // followed by 1.00000001 is refused, because both become 1.0f.
        if (!times.empty() && !(time > times.back())) {
            return r.Fail(Reader::Key(keyKey, "time"), "is not later than the key before it");
        }
        float degrees[3] = {0.0f, 0.0f, 0.0f};
        if (entry.contains("rotation")) {
            const Json& rotation = entry["rotation"];
            const std::string rotationKey = Reader::Key(keyKey, "rotation");
            // A single number turns about z alone: 90 gives degrees {0, 0, 90}, which KeyTransform
            // turns into about 1.5708 radians. An array must give all three axes.
            if (rotation.is_number()) {
                if (!r.Number(rotation, rotationKey, degrees[2])) return false;
            } else if (!rotation.is_array() || rotation.size() != 3) {
                return r.Fail(rotationKey, "is not degrees about z or [x, y, z] in degrees");
            } else {
                for (size_t i = 0; i < 3; i++) {
                    if (!r.Number(rotation[i], Reader::Index(rotationKey, i), degrees[i])) return false;
                }
            }
        }
        float translation[3] = {0.0f, 0.0f, 0.0f};
        if (entry.contains("translation") &&
            !r.Vector(entry["translation"], Reader::Key(keyKey, "translation"), translation)) {
            return false;
        }
        times.push_back(time);
        // The key's own transform stands to the left of rest, so it acts first, in the bone's
        // frame. A key with neither rotation nor translation therefore yields exactly the rest
        // placement.
        matrices.push_back(KeyTransform(degrees, translation) * rest);
    }
    return true;
}

// Stops at the first fault with the reason in r. Anything already put in objects is left there for
// the caller to release.
bool Build(Reader& r, const Json& j, FObject* outer, const FName& name, const FName& storage,
           const FOvsModel::Resolver& resolve, std::vector<FObject*>& objects) {
    if (!r.Object(j, "", {"model", "duration", "cycle", "bones"})) return false;
    // The tree is const, and operator[] on a const object must not be asked for a missing key, so
    // presence is settled before these keys are read below.
    for (const char* key : {"model", "duration"}) {
        if (!j.contains(key)) return r.Fail(key, "is missing");
    }
    float duration = 0.0f;
    if (!r.Number(j["duration"], "duration", duration)) return false;
    // Tested after narrowing: a positive number too small for a float becomes 0 and is refused
    // here too.
    if (!(duration > 0.0f)) return r.Fail("duration", "is not above 0");
    bool cycle = false;
    if (j.contains("cycle")) {
        if (!j["cycle"].is_boolean()) return r.Fail("cycle", "is not true or false");
        cycle = j["cycle"].get<bool>();
    }

    // The skeleton, from the model the description names.
    const Json& modelRef = j["model"];
    if (!r.Object(modelRef, "model", {"storage", "path"})) return false;
    if (!modelRef.contains("storage") || !modelRef["storage"].is_string() || !modelRef.contains("path") ||
        !modelRef["path"].is_string()) {
        return r.Fail("model", "is not {\"storage\": NAME, \"path\": PATH}");
    }
    std::string reason;
    // The object comes with a reference that this function gives back, on the failure path below
    // and again once the bones have been copied.
    FObject* found = resolve(modelRef["storage"].get<std::string>(), modelRef["path"].get<std::string>(), reason);
    if (!found) return r.Fail("model", reason.empty() ? "cannot be found" : reason);
    FSkeleton* skeleton = nullptr;
    if (found->IsKindOf(FSkeletalModel::StaticGetClass())) skeleton = static_cast<FSkeletalModel*>(found)->GetSkeleton();
    if (!skeleton || skeleton->GetBoneCount() == 0) {
        found->Release();
        return r.Fail("model", "is no skeletal model with bones");
    }
    const int boneCount = skeleton->GetBoneCount();
    // Transforms and names are copied here so that the skeleton is not needed after the model is
    // released. A missing bone gets the identity and no name: no key can address it, yet it still
    // gets a track. If two bones share a name, the later index takes the keys.
    std::vector<FMatrix4> rest(static_cast<size_t>(boneCount));
    std::map<std::string, int> boneIndex;
    for (int i = 0; i < boneCount; i++) {
        FBone* bone = skeleton->GetBone(i);
        rest[size_t(i)] = bone ? bone->GetTransform() : FMatrix4::IDENTITY;
        if (bone) boneIndex[static_cast<const char*>(bone->GetName())] = i;
    }
    found->Release();

    // Each named bone's keys, read in full before anything is made.
    std::vector<std::vector<float>> times(static_cast<size_t>(boneCount));
    std::vector<std::vector<FMatrix4>> matrices(static_cast<size_t>(boneCount));
    if (j.contains("bones")) {
        const Json& bones = j["bones"];
        if (!bones.is_object()) return r.Fail("bones", "is not an object of bone names and keys");
        for (auto it = bones.begin(); it != bones.end(); ++it) {
            const std::string key = Reader::Key("bones", it.key());
            auto index = boneIndex.find(it.key());
            if (index == boneIndex.end()) return r.Fail(key, "is no bone of the model");
            const size_t b = size_t(index->second);
            if (!ReadKeys(r, it.value(), key, duration, rest[b], times[b], matrices[b])) return false;
        }
    }

    FSkeletalAnimation* animation = static_cast<FSkeletalAnimation*>(
        FObject::StaticConstructObject(FSkeletalAnimation::StaticGetClass(), outer, name, storage, 0));
    if (!animation) return r.Fail("", "no animation can be made");
    // Handed over before the tracks are set, so that the caller releases the animation if a track
    // fails.
    objects.push_back(animation);
    animation->Duration = duration;
    animation->CycleMode = FAnimation::CYCLE_FORWARD;
    // CycleMode is the same for both kinds of clip; this flag alone carries the description's
    // "cycle".
    if (cycle) animation->ClipFlags |= FAnimation::CLIP_CYCLE;
    for (int i = 0; i < boneCount; i++) {
        const size_t b = size_t(i);
        // A bone without keys holds its rest transform.
        if (times[b].empty()) {
            times[b].push_back(0.0f);
            matrices[b].push_back(rest[b]);
        }
        // Every bone has at least one key by now, and ReadKeys allows no more than kMaxKeys, so
        // the count fits the 32-bit argument.
        if (!animation->SetTrack(i, int32_t(times[b].size()), times[b].data(), matrices[b].data())) {
            return r.Fail("bones", "the track cannot be made");
        }
    }
    return true;
}
}  // namespace ovsanimation

bool FOvsAnimation::Build(const std::string& file, const std::string& text, FObject* outer, const FName& name,
                          const FName& storageName, const FOvsModel::Resolver& resolve,
                          std::vector<FObject*>& objects, std::string& error) {
    objects.clear();
    if (text.size() > ovsanimation::kMaxDescriptionBytes) {
        error = file + ": the description is larger than 16 MiB";
        return false;
    }
    ovsanimation::Json j;
    // Only parsing is guarded. The reading that follows checks a value's type before each get, so
    // a wrong type ends in a message with its key path, not in an exception.
    try {
        j = ovsanimation::Json::parse(text);
    } catch (const ovsanimation::Json::exception& e) {
        error = file + ": not a JSON text: " + e.what();
        return false;
    }
    ovsanimation::Reader r;
    r.File = file;
    if (ovsanimation::Build(r, j, outer, name, storageName, resolve, objects)) return true;
    error = r.Error.empty() ? file + ": the description cannot be built" : r.Error;
    // Released from last to first, then cleared, so a failed call leaves the caller no object to
    // give back.
    for (size_t i = objects.size(); i > 0; i--) objects[i - 1]->Release();
    objects.clear();
    return false;
}
