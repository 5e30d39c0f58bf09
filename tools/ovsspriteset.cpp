/*
 * Builds a sprite set object from a JSON description. Build parses the text and runs four readers
 * in a fixed order, textures, cells, poses and animations, because each later table names entries
 * of an earlier one. They fill one Built, which holds the data itself and the tables that turn
 * names into indices. Only when the whole description is accepted is the object constructed, and
 * Load then feeds it the data as a serialized record. The textures stay referenced by Build until
 * that is over.
 */
#include "tools/ovsspriteset.h"

#include <nlohmann/json.hpp>

#include <map>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/object.h"
#include "engine/graphics/texture.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "tools/ovsjsonreader.h"
#include "tools/ovsrecord.h"

namespace ovsspriteset {
using Json = nlohmann::json;

const size_t kMaxDescriptionBytes = size_t(16) << 20;
const double kPi = 3.14159265358979323846;

// The shared checks and those only a sprite set description needs.
struct Reader : FOvsJsonReader {
    // Takes exactly count numbers and hides the inherited Numbers, which takes a smallest and a
    // largest count. The output is resized before it is filled, so after a refusal a default
    // placed there may be partly overwritten.
    bool Numbers(const Json& j, const std::string& key, size_t count, std::vector<float>& out) {
        if (!j.is_array() || j.size() != count) return Fail(key, "is not an array of " + std::to_string(count) + " numbers");
        out.resize(count);
        for (size_t i = 0; i < count; i++) {
            if (!Number(j[i], Index(key, i), out[i])) return false;
        }
        return true;
    }
    // A name of 1 to 63 characters, not used before in its table.
    bool Name(const Json& j, const std::string& key, std::map<std::string, int>& table, int index, FName& out) {
        // The index is stored before the caller appends the entry itself. That is sound because a
        // refusal in between ends the whole read, and the table is not used again. The length is
        // counted in bytes, so a character outside ASCII in UTF-8 uses up more than one.
        std::string text;
        if (!String(j, key, text)) return false;
        if (text.empty() || text.size() > FName::MAX_LENGTH) return Fail(key, "is not a name of 1 to 63 characters");
        if (!table.emplace(text, index).second) return Fail(key, "\"" + text + "\" is used twice");
        out = FName(text.c_str());
        return true;
    }
    // An array of at most high entries.
    bool List(const Json& j, const std::string& key, size_t low, size_t high) {
        // Both limits are inclusive: a low of 1 refuses an empty array, while 0 takes it.
        if (!j.is_array()) return Fail(key, "is not an array");
        if (j.size() < low || j.size() > high) {
            return Fail(key, "holds " + std::to_string(j.size()) + " entries; " + std::to_string(low) + " to " +
                                 std::to_string(high) + " are taken");
        }
        return true;
    }
    // The index of a name of the table.
    bool Refer(const Json& j, const std::string& key, const std::map<std::string, int>& table, const char* what,
               int& index) {
        // Finds only names already entered, which is why the readers must run in order. index is
        // written only on success.
        std::string text;
        if (!String(j, key, text)) return false;
        auto found = table.find(text);
        if (found == table.end()) return Fail(key, "\"" + text + "\" is no " + what + " of the set");
        index = found->second;
        return true;
    }
};

// Each table maps a name, or a path for textures, to its position in the matching list of the
// Sheet. Readers must append to the list in the same order as they number the table, or references
// would point at the wrong entry.
struct Built {
    FOvsSpriteSet::Sheet Sheet;
    std::map<std::string, int> Textures, Cells, Poses, Animations;
};

bool ReadTextures(Reader& r, const Json& j, const FOvsSpriteSet::Resolver& resolve, Built& out,
                  std::vector<FObject*>& held) {
    // At least one texture is demanded, and CellTexture relies on that when it falls back to index
    // 0.
    if (!r.Required(j, "", "textures") || !r.List(j["textures"], "textures", 1, FOvsSpriteSet::kMaxTextures)) {
        return false;
    }
    const Json& list = j["textures"];
    for (size_t i = 0; i < list.size(); i++) {
        std::string key = Reader::Index("textures", i), path;
        if (!r.String(list[i], key, path)) return false;
        // Entered before the lookup, so a path given twice is refused without taking a second
        // reference.
        if (!out.Textures.emplace(path, static_cast<int>(i)).second) return r.Fail(key, "\"" + path + "\" is used twice");
        std::string reason;
        FObject* object = resolve(path, reason);
        if (!object) return r.Fail(key, "\"" + path + "\": " + reason);
        // Put into held before the class is checked, so Build also releases an object that turns
        // out not to be a texture.
        held.push_back(object);
        if (!object->IsKindOf(FTexture::StaticGetClass())) return r.Fail(key, "\"" + path + "\" is not a texture");
        out.Sheet.Textures.push_back(static_cast<FTexture*>(object));
    }
    return true;
}

// The texture a cell or grid names (the set's first when it names none).
bool CellTexture(Reader& r, const Json& j, const std::string& key, const Built& built, int& texture) {
    texture = 0;
    return !j.contains("texture") || r.Refer(j["texture"], Reader::Key(key, "texture"), built.Textures, "texture", texture);
}

// A rectangle of texels inside its texture, not empty.
bool CheckRect(Reader& r, const std::string& key, const FRect& rect, const FTexture* texture) {
    // Written as negated comparisons so that a NaN edge fails as well; with plain "less or equal"
    // tests it would pass.
    if (!(rect.r > rect.l) || !(rect.b > rect.t)) return r.Fail(key, "is empty");
    const float w = static_cast<float>(texture->GetWidth()), h = static_cast<float>(texture->GetHeight());
    // The right and bottom edges are exclusive and may equal the size: on a texture 64 wide, 0 to
    // 64 is accepted and 0 to 65 is not.
    if (rect.l < 0.0f || rect.t < 0.0f || rect.r > w || rect.b > h) {
        return r.Fail(key, "lies outside its texture (" + std::to_string(texture->GetWidth()) + " x " +
                               std::to_string(texture->GetHeight()) + ")");
    }
    return true;
}

// An entry is either a grid, which makes one cell for each of its names, or a single cell. Cells
// are therefore numbered by the length of the Sheet's list and not by i: after a grid of four
// names, the next entry has i 1 but makes cell 4.
bool ReadCells(Reader& r, const Json& j, Built& out) {
    if (!r.Required(j, "", "cells") || !r.List(j["cells"], "cells", 1, FOvsSpriteSet::kMaxCells)) return false;
    const Json& list = j["cells"];
    for (size_t i = 0; i < list.size(); i++) {
        std::string key = Reader::Index("cells", i);
        const Json& c = list[i];
        if (c.is_object() && c.contains("grid")) {
            // A uniform sheet: names laid out left to right, columns per row.
            if (!r.Object(c, key, {"grid", "names"}) || !r.Required(c, key, "names")) return false;
            std::string gridKey = Reader::Key(key, "grid");
            const Json& g = c["grid"];
            if (!r.Object(g, gridKey, {"texture", "origin", "size", "columns"}) || !r.Required(g, gridKey, "size")) {
                return false;
            }
            int texture = 0;
            // The origin defaults to the texture's top left corner; size has no default.
            std::vector<float> origin = {0.0f, 0.0f}, size;
            if (!CellTexture(r, g, gridKey, out, texture) ||
                (g.contains("origin") && !r.Numbers(g["origin"], Reader::Key(gridKey, "origin"), 2, origin)) ||
                !r.Numbers(g["size"], Reader::Key(gridKey, "size"), 2, size)) {
                return false;
            }
            const Json& names = c["names"];
            std::string namesKey = Reader::Key(key, "names");
            if (!r.List(names, namesKey, 1, FOvsSpriteSet::kMaxCells)) return false;
            // Without "columns" all names lie in one row. A given value must be at least 1, which
            // also keeps the remainder and division below from dividing by zero.
            int columns = static_cast<int>(names.size());
            if (g.contains("columns") &&
                !r.Integer(g["columns"], Reader::Key(gridKey, "columns"), 1, static_cast<int>(FOvsSpriteSet::kMaxCells),
                           columns)) {
                return false;
            }
            for (size_t n = 0; n < names.size(); n++) {
                // List limited the names of this grid alone; this counts the cells of all entries
                // so far.
                if (out.Sheet.Cells.size() >= FOvsSpriteSet::kMaxCells) {
                    return r.Fail(namesKey, "makes more than " + std::to_string(FOvsSpriteSet::kMaxCells) + " cells");
                }
                FSpriteSet::Cell cell;
                if (!r.Name(names[n], Reader::Index(namesKey, n), out.Cells, static_cast<int>(out.Sheet.Cells.size()),
                            cell.Name)) {
                    return false;
                }
                // With origin [0, 0], size [16, 16] and 4 columns, name 5 has column 5 % 4 = 1 and
                // row 5 / 4 = 1, so its rectangle runs from (16, 16) to (32, 32).
                const float left = origin[0] + size[0] * static_cast<float>(n % size_t(columns));
                const float top = origin[1] + size[1] * static_cast<float>(n / size_t(columns));
                cell.Texture = texture;
                cell.Rect = FRect(left, top, left + size[0], top + size[1]);
                // A grid cell has no offset, and its bounds cover the whole cell; a cell that
                // needs others has to be written as a single entry.
                cell.Offset = FVector2(0.0f, 0.0f);
                cell.Bounds = FRect(0.0f, 0.0f, size[0], size[1]);
                // Checked for each cell, so a grid that runs over the edge is refused with the key
                // of the first name that falls outside.
                if (!CheckRect(r, Reader::Index(namesKey, n), cell.Rect, out.Sheet.Textures[size_t(texture)])) {
                    return false;
                }
                out.Sheet.Cells.push_back(cell);
            }
            continue;
        }
        if (!r.Object(c, key, {"name", "texture", "rect", "offset", "bounds"}) || !r.Required(c, key, "name") ||
            !r.Required(c, key, "rect")) {
            return false;
        }
        FSpriteSet::Cell cell;
        int texture = 0;
        // bounds has no starting value on purpose: still being empty after the reads is the sign
        // that the key was left out.
        std::vector<float> rect, offset = {0.0f, 0.0f}, bounds;
        if (!r.Name(c["name"], Reader::Key(key, "name"), out.Cells, static_cast<int>(out.Sheet.Cells.size()), cell.Name) ||
            !CellTexture(r, c, key, out, texture) || !r.Numbers(c["rect"], Reader::Key(key, "rect"), 4, rect) ||
            (c.contains("offset") && !r.Numbers(c["offset"], Reader::Key(key, "offset"), 2, offset)) ||
            (c.contains("bounds") && !r.Numbers(c["bounds"], Reader::Key(key, "bounds"), 4, bounds))) {
            return false;
        }
        if (out.Sheet.Cells.size() >= FOvsSpriteSet::kMaxCells) {
            return r.Fail(key, "makes more than " + std::to_string(FOvsSpriteSet::kMaxCells) + " cells");
        }
        cell.Texture = texture;
        // The four numbers are left, top, right and bottom, not a width and height: [16, 0, 48,
        // 32] is 32 wide and 32 high.
        cell.Rect = FRect(rect[0], rect[1], rect[2], rect[3]);
        if (!CheckRect(r, Reader::Key(key, "rect"), cell.Rect, out.Sheet.Textures[size_t(texture)])) return false;
        cell.Offset = FVector2(offset[0], offset[1]);
        // The bounds default to the rectangle's size at the cell's origin.
        cell.Bounds = bounds.empty() ? FRect(0.0f, 0.0f, rect[2] - rect[0], rect[3] - rect[1])
                                     : FRect(bounds[0], bounds[1], bounds[2], bounds[3]);
        out.Sheet.Cells.push_back(cell);
    }
    return true;
}

// Poses may be missing or an empty array. Each entry makes exactly one pose, so here i is also the
// index in the Sheet.
bool ReadPoses(Reader& r, const Json& j, Built& out) {
    if (!j.contains("poses")) return true;
    if (!r.List(j["poses"], "poses", 0, FOvsSpriteSet::kMaxPoses)) return false;
    const Json& list = j["poses"];
    for (size_t i = 0; i < list.size(); i++) {
        std::string key = Reader::Index("poses", i);
        const Json& p = list[i];
        FOvsSpriteSet::Pose pose;
        if (!r.Object(p, key, {"name", "cells"}) || !r.Required(p, key, "name") || !r.Required(p, key, "cells") ||
            !r.Name(p["name"], Reader::Key(key, "name"), out.Poses, static_cast<int>(i), pose.Name)) {
            return false;
        }
        std::string cellsKey = Reader::Key(key, "cells");
        if (!r.List(p["cells"], cellsKey, 1, FOvsSpriteSet::kMaxPoseCells)) return false;
        for (size_t k = 0; k < p["cells"].size(); k++) {
            std::string cellKey = Reader::Index(cellsKey, k);
            const Json& c = p["cells"][k];
            if (!r.Object(c, cellKey, {"cell", "position", "rotation", "scale"}) || !r.Required(c, cellKey, "cell")) {
                return false;
            }
            FSpriteSet::PoseCell placed;
            int cell = 0;
            float rotation = 0.0f;
            // A cell that gives only its name is placed at the pose's origin, unturned and at its
            // own size.
            std::vector<float> position = {0.0f, 0.0f}, scale = {1.0f, 1.0f};
            if (!r.Refer(c["cell"], Reader::Key(cellKey, "cell"), out.Cells, "cell", cell) ||
                (c.contains("position") && !r.Numbers(c["position"], Reader::Key(cellKey, "position"), 2, position)) ||
                (c.contains("rotation") && !r.Number(c["rotation"], Reader::Key(cellKey, "rotation"), rotation)) ||
                (c.contains("scale") && !r.Numbers(c["scale"], Reader::Key(cellKey, "scale"), 2, scale))) {
                return false;
            }
            // Stored as an index, which stays right because no cell is added or removed once
            // ReadCells is done.
            placed.Cell = cell;
            placed.Position = FVector2(position[0], position[1]);
            // Degrees in the file, radians in the set.
            placed.Rotation = static_cast<float>(static_cast<double>(rotation) * kPi / 180.0);
            placed.Scale = FVector2(scale[0], scale[1]);
            // Load writes this field into the record too, so it needs a fixed value.
            placed.Reserved = 0;
            pose.Cells.push_back(placed);
        }
        out.Sheet.Poses.push_back(pose);
    }
    return true;
}

// Frames refer to poses by name and each animation needs at least one frame, so a set without
// poses can have no animations.
bool ReadAnimations(Reader& r, const Json& j, Built& out) {
    if (!j.contains("animations")) return true;
    if (!r.List(j["animations"], "animations", 0, FOvsSpriteSet::kMaxAnimations)) return false;
    const Json& list = j["animations"];
    for (size_t i = 0; i < list.size(); i++) {
        std::string key = Reader::Index("animations", i);
        const Json& a = list[i];
        FOvsSpriteSet::Animation animation;
        if (!r.Object(a, key, {"name", "frames"}) || !r.Required(a, key, "name") || !r.Required(a, key, "frames") ||
            !r.Name(a["name"], Reader::Key(key, "name"), out.Animations, static_cast<int>(i), animation.Name)) {
            return false;
        }
        std::string framesKey = Reader::Key(key, "frames");
        if (!r.List(a["frames"], framesKey, 1, FOvsSpriteSet::kMaxFrames)) return false;
        for (size_t k = 0; k < a["frames"].size(); k++) {
            std::string frameKey = Reader::Index(framesKey, k);
            const Json& f = a["frames"][k];
            if (!r.Object(f, frameKey, {"pose", "seconds"}) || !r.Required(f, frameKey, "pose") ||
                !r.Required(f, frameKey, "seconds")) {
                return false;
            }
            FSpriteSet::Frame frame;
            int pose = 0;
            if (!r.Refer(f["pose"], Reader::Key(frameKey, "pose"), out.Poses, "pose", pose) ||
                !r.Number(f["seconds"], Reader::Key(frameKey, "seconds"), frame.Duration)) {
                return false;
            }
            // Zero is accepted as a duration.
            if (frame.Duration < 0.0f) return r.Fail(Reader::Key(frameKey, "seconds"), "is negative");
            frame.Pose = pose;
            animation.Frames.push_back(frame);
        }
        out.Sheet.Animations.push_back(animation);
    }
    return true;
}
}  // namespace ovsspriteset

// Writes the Sheet as a record for the new set to load, each list after its own count. The order
// and width of the fields are the record's format, so a change here has to go together with the
// code that reads it.
bool FOvsSpriteSet::Load(FSpriteSet* set, const Sheet& sheet) {
    return FOvsRecord::Load(set, [&](FArchive& archive) {
        archive << uint32_t(0);  // reserved
        archive << static_cast<int32_t>(sheet.Textures.size());
        // This order is what the texture index of each cell counts in.
        for (FTexture* texture : sheet.Textures) archive.WriteObject(texture);
        archive << static_cast<int32_t>(sheet.Cells.size());
        for (const FSpriteSet::Cell& cell : sheet.Cells) {
            archive << cell.Name << cell.Texture;
            archive << cell.Rect.l << cell.Rect.t << cell.Rect.r << cell.Rect.b;
            archive << cell.Offset.x << cell.Offset.y;
            archive << cell.Bounds.l << cell.Bounds.t << cell.Bounds.r << cell.Bounds.b;
        }
        archive << static_cast<int32_t>(sheet.Poses.size());
        // Poses give cells, and frames further down give poses, by position in the lists of this
        // same record.
        for (const Pose& pose : sheet.Poses) {
            archive << pose.Name << static_cast<int32_t>(pose.Cells.size());
            for (const FSpriteSet::PoseCell& placed : pose.Cells) {
                archive << placed.Cell << placed.Position.x << placed.Position.y << placed.Rotation;
                archive << placed.Scale.x << placed.Scale.y << placed.Reserved;
            }
        }
        archive << static_cast<int32_t>(sheet.Animations.size());
        for (const Animation& animation : sheet.Animations) {
            archive << animation.Name << static_cast<int32_t>(animation.Frames.size());
            for (const FSpriteSet::Frame& frame : animation.Frames) archive << frame.Pose << frame.Duration;
        }
    });
}

// Once the text is parsed, failures no longer return at once: they clear ok and run down to the
// shared release of the textures. On success the caller gets the set with the reference it was
// made with.
bool FOvsSpriteSet::Build(const std::string& file, const std::string& text, FObject* outer, const FName& name,
                          const FName& storageName, const Resolver& resolve, std::vector<FObject*>& objects,
                          std::string& error) {
    using namespace ovsspriteset;
    objects.clear();
    if (text.size() > kMaxDescriptionBytes) {
        error = file + ": the description is larger than 16 MiB";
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
    Built built;
    // The textures the description names, held while the set is made.
    std::vector<FObject*> held;
    // The chain stops at the first reader that refuses, so no later reader sees tables that are
    // only partly filled.
    bool ok = r.Object(j, "", {"textures", "cells", "poses", "animations"}) && ReadTextures(r, j, resolve, built, held) &&
              ReadCells(r, j, built) && ReadPoses(r, j, built) && ReadAnimations(r, j, built);
    FSpriteSet* set = nullptr;
    if (ok) {
        set = static_cast<FSpriteSet*>(
            FObject::StaticConstructObject(FSpriteSet::StaticGetClass(), outer, name, storageName, 0));
        // A null object skips Load and ends in the same refusal as a failed Load.
        ok = set && Load(set, built.Sheet);
        if (!ok) r.Fail("", "the engine refuses the sprite set made from it");
    }
    // Runs on success and failure alike, and only after Load, since the Sheet holds the textures
    // as plain pointers. After a refusal, held has just those resolved up to then.
    for (FObject* object : held) object->Release();
    if (!ok) {
        // Null when the description was refused before an object was constructed, or when none
        // could be made.
        if (set) set->Release();
        error = r.Error.empty() ? file + ": the description cannot be built" : r.Error;
        return false;
    }
    objects.push_back(set);
    return true;
}
