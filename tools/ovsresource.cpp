/*
 * Turns JSON text into a single engine object: a rumble effect, a physics material or an outline
 * shape. Build parses the text, and the builder for the kind checks the fields and returns a new
 * object, or null with the reason kept in the shared Reader. Rumble and material values are read
 * straight into the object's fields, while an outline's points enter through a composed record
 * that the shape loads. Whatever the kind, the object must then survive RoundTrip before it is
 * handed over. A builder releases its own object when it refuses, and Build releases one that
 * fails the round trip.
 */
#include "tools/ovsresource.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/object.h"
#include "engine/graphics/shape.h"
#include "engine/input/rumbleinputeffect.h"
#include "engine/physics/material.h"
#include "tools/ovsjsonreader.h"

namespace ovsresource {
using Json = nlohmann::json;

// A description is a person's text: far below this.
const size_t kMaxDescriptionBytes = size_t(1) << 20;

// The shared checks and those only a resource description needs.
struct Reader : FOvsJsonReader {
    // The member's number when present (out keeps its value otherwise), from low to high.
    bool Range(const Json& j, const char* name, float low, float high, float& out) {
        // An absent member is no error: the field keeps what the object's construction gave it.
        if (!j.contains(name)) return true;
        if (!Number(j[name], name, out)) return false;
        // Both bounds are inclusive. By now out already holds the refused number, so a caller must
        // discard the object when this returns false.
        if (out < low) return Fail(name, low == 0.0f ? "is below 0" : "is out of range");
        if (out > high) return Fail(name, "is above " + Text(high));
        return true;
    }
    static std::string Text(float value) {
        char text[32];
        // %g keeps messages short: a limit of 1 reads "1", where std::to_string would give
        // "1.000000".
        snprintf(text, sizeof text, "%g", double(value));
        return text;
    }
};

template <typename T>
T* Construct(FObject* outer, const FName& name, const FName& storage) {
    return static_cast<T*>(FObject::StaticConstructObject(T::StaticGetClass(), outer, name, storage, 0));
}

// Writes the object through its Serialize and reads it back, so the reader
// that loads it from a storage judges what the tool made.
bool RoundTrip(FObject* object) {
    // The archive is written, closed and reopened for loading, and the same object reads its own
    // bytes back. Comparing Tell with Size also catches a reader that stops early without failing
    // the archive.
    FMemArchive archive;
    if (!archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE)) return false;
    object->Serialize(archive);
    bool ok = !archive.IsFailed();
    archive.Close();
    if (!ok || !archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE)) return false;
    object->Serialize(archive);
    ok = !archive.IsFailed() && archive.Tell() == archive.Size();
    archive.Close();
    return ok;
}

FObject* BuildRumble(Reader& r, const Json& j, FObject* outer, const FName& name, const FName& storage) {
    if (!r.Object(j, "", {"duration", "looping", "leftMotor", "rightMotor"})) return nullptr;
    FRumbleInputEffect* rumble = Construct<FRumbleInputEffect>(outer, name, storage);
    if (!rumble) {
        r.Fail("", "no rumble can be made");
        return nullptr;
    }
    // The chain stops at the first refusal, so later members are not read and the reason stays
    // that of the first bad one.
    bool ok = r.Range(j, "duration", 0.0f, float(Reader::kMaxNumber), rumble->m_Duration) &&
              r.Range(j, "leftMotor", 0.0f, 1.0f, rumble->m_LeftMotor) &&
              r.Range(j, "rightMotor", 0.0f, 1.0f, rumble->m_RightMotor);
    if (ok && j.contains("looping")) {
        if (!j["looping"].is_boolean()) {
            ok = r.Fail("looping", "is not true or false");
        } else if (j["looping"].get<bool>()) {
            // True and false are both applied, so an explicit false clears a flag that
            // construction may have set; leaving the member out keeps it.
            rumble->m_Flags |= FRumbleInputEffect::FLAG_LOOPING;
        } else {
            rumble->m_Flags &= ~uint32_t(FRumbleInputEffect::FLAG_LOOPING);
        }
    }
    // Refusals after construction meet here, so the reference is released in one place.
    if (!ok) {
        rumble->Release();
        return nullptr;
    }
    return rumble;
}

FObject* BuildMaterial(Reader& r, const Json& j, FObject* outer, const FName& name, const FName& storage) {
    if (!r.Object(j, "", {"density", "staticFriction", "dynamicFriction", "spinFriction", "rollFriction", "restitution"})) {
        return nullptr;
    }
    FMaterial* material = Construct<FMaterial>(outer, name, storage);
    if (!material) {
        r.Fail("", "no material can be made");
        return nullptr;
    }
    const float most = float(Reader::kMaxNumber);
    // The frictions and restitution are not limited to 1: a staticFriction of 1.5 passes. A
    // refusal part way leaves some fields changed, which doesn't matter because the material is
    // released.
    if (!r.Range(j, "density", 0.0f, most, material->Density) ||
        !r.Range(j, "staticFriction", 0.0f, most, material->StaticFriction) ||
        !r.Range(j, "dynamicFriction", 0.0f, most, material->DynamicFriction) ||
        !r.Range(j, "spinFriction", 0.0f, most, material->SpinFriction) ||
        !r.Range(j, "rollFriction", 0.0f, most, material->RollFriction) ||
        !r.Range(j, "restitution", 0.0f, most, material->Restitution)) {
        material->Release();
        return nullptr;
    }
    return material;
}

// The shape's points and values go in through its own stored form: the
// object's part as an empty shape stores it, then the count, the points and
// the values in their stored order.
bool FillShape(FShape* shape, const std::vector<float>& points, const float values[8]) {
    // The shape must be newly constructed and still without points: the code below cuts a fixed
    // number of bytes off the end of this record, which is right only when no points lie between
    // the count and the values.
    FMemArchive empty;
    if (!empty.Open(FArchive::FLAG_SAVING, 0, FName::NONE)) return false;
    shape->Serialize(empty);
    bool ok = !empty.IsFailed();
    empty.Close();
    // That is 36 bytes: a 4-byte count and eight 4-byte floats. An empty record of 50 bytes would
    // leave a head of 14.
    const int tail = 4 + 8 * 4;  // the empty shape's count and values
    if (!ok || !empty.Open(FArchive::FLAG_LOADING, 0, FName::NONE) || int(empty.Size()) < tail) return false;
    std::vector<uint8_t> head(empty.Size() - tail);
    // An empty head skips the read, and a short read counts as failure, so a partial head is never
    // written on.
    ok = head.empty() || empty.Read(head.data(), static_cast<unsigned int>(head.size())) == head.size();
    empty.Close();
    FMemArchive archive;
    if (!ok || !archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE)) return false;
    if (!head.empty()) archive.Write(head.data(), static_cast<unsigned int>(head.size()));
    // points is flat, three floats to a point, so 9 floats are stored as a count of 3.
    archive << static_cast<int32_t>(points.size() / 3);
    for (float p : points) archive << p;
    // The first two values change places and the rest keep theirs: 10, 20, 30, ... in the
    // description is stored as 20, 10, 30, ...
    float stored[8] = {values[1], values[0], values[2], values[3], values[4], values[5], values[6], values[7]};
    for (float v : stored) archive << v;
    ok = !archive.IsFailed();
    archive.Close();
    if (!ok || !archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE)) return false;
    shape->Serialize(archive);
    ok = !archive.IsFailed() && archive.Tell() == archive.Size();
    archive.Close();
    // The count is compared as well, so a reader that consumed all the bytes but kept a different
    // number of points is refused.
    return ok && shape->GetVertexCount() == int32_t(points.size() / 3);
}

// All input is checked before the shape is constructed, so the early returns have nothing to
// release.
FObject* BuildOutline(Reader& r, const Json& j, FObject* outer, const FName& name, const FName& storage) {
    if (!r.Object(j, "", {"points", "values"})) return nullptr;
    if (!j.contains("points")) {
        r.Fail("points", "is missing");
        return nullptr;
    }
    const Json& list = j["points"];
    if (!list.is_array()) {
        r.Fail("points", "is not an array of points");
        return nullptr;
    }
    if (list.size() < FOvsResource::kMinOutlinePoints || list.size() > FOvsResource::kMaxOutlinePoints) {
        r.Fail("points", "does not hold 2 to " + std::to_string(FOvsResource::kMaxOutlinePoints) + " points");
        return nullptr;
    }
    std::vector<float> points;
    for (size_t i = 0; i < list.size(); i++) {
        const Json& p = list[i];
        const std::string key = Reader::Index("points", i);
        if (!p.is_array() || p.size() < 2 || p.size() > 3) {
            r.Fail(key, "is not a point [x, y] or [x, y, z]");
            return nullptr;
        }
        // The third coordinate stays 0 when a point gives only two: [3, 4] becomes 3, 4, 0. Each
        // point thus adds exactly three floats, which FillShape relies on when it divides by 3.
        float xyz[3] = {0, 0, 0};
        for (size_t c = 0; c < p.size(); c++) {
            if (!r.Number(p[c], Reader::Index(key, c), xyz[c])) return nullptr;
        }
        points.insert(points.end(), xyz, xyz + 3);
    }
    // Without "values" in the description, all eight are stored as 0.
    float values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (j.contains("values")) {
        const Json& v = j["values"];
        if (!v.is_array() || v.size() != 8) {
            r.Fail("values", "is not an array of 8 numbers");
            return nullptr;
        }
        for (size_t i = 0; i < 8; i++) {
            if (!r.Number(v[i], Reader::Index("values", i), values[i])) return nullptr;
        }
    }
    FShape* shape = Construct<FShape>(outer, name, storage);
    if (!shape) {
        r.Fail("", "no outline can be made");
        return nullptr;
    }
    if (!FillShape(shape, points, values)) {
        shape->Release();
        r.Fail("", "the outline is not taken by its own reader");
        return nullptr;
    }
    return shape;
}
}  // namespace ovsresource

// On success objects holds exactly one entry; on failure it is empty. Entries already in the list
// are dropped without being released, so the caller must not pass references it still owns there.
bool FOvsResource::Build(KIND kind, const std::string& file, const std::string& text, FObject* outer,
                         const FName& name, const FName& storageName, std::vector<FObject*>& objects,
                         std::string& error) {
    objects.clear();
    if (text.size() > ovsresource::kMaxDescriptionBytes) {
        error = file + ": the description is larger than 1 MiB";
        return false;
    }
    ovsresource::Json j;
    // The parser reports bad text by throwing; catching it here turns that into an ordinary
    // refusal that names the file.
    try {
        j = ovsresource::Json::parse(text);
    } catch (const ovsresource::Json::exception& e) {
        error = file + ": not a JSON text: " + e.what();
        return false;
    }
    ovsresource::Reader r;
    r.File = file;
    // Stays null if the builder refuses or kind matches no case; both end in the error branch
    // below.
    FObject* object = nullptr;
    switch (kind) {
        case KIND_RUMBLE:
            object = ovsresource::BuildRumble(r, j, outer, name, storageName);
            break;
        case KIND_MATERIAL:
            object = ovsresource::BuildMaterial(r, j, outer, name, storageName);
            break;
        case KIND_OUTLINE:
            object = ovsresource::BuildOutline(r, j, outer, name, storageName);
            break;
    }
    // An outline is read back a second time here. FillShape tested the record composed by hand;
    // this tests the one the finished shape writes itself.
    if (object && !ovsresource::RoundTrip(object)) {
        object->Release();
        object = nullptr;
        r.Fail("", "the object is not taken by its own reader");
    }
    if (!object) {
        error = r.Error.empty() ? file + ": the description cannot be built" : r.Error;
        return false;
    }
    // The builder's reference passes to the caller through the list, so there is no Release on
    // this path.
    objects.push_back(object);
    return true;
}
