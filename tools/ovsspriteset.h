// Sprite sets for the storage tool: a sheet's textures, cells, poses and
// animations, composed as the set's stored record and loaded through the
// set's own reader; from a JSON description (the schema is in
// content/README.md) or from the tool's own font pages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/name.h"
#include "engine/ui/spriteset.h"

class FObject;
class FTexture;

class FOvsSpriteSet {
public:
    struct Pose {
        FName Name;
        std::vector<FSpriteSet::PoseCell> Cells;
    };
    struct Animation {
        FName Name;
        std::vector<FSpriteSet::Frame> Frames;
    };
    // What a set holds, by index as stored.
    struct Sheet {
        std::vector<FTexture*> Textures;  // not counted
        std::vector<FSpriteSet::Cell> Cells;
        std::vector<Pose> Poses;
        std::vector<Animation> Animations;
    };

    // Finds a texture of the storage being written by its path, with one
    // reference for the caller; null with a reason.
    typedef std::function<FObject*(const std::string& path, std::string& reason)> Resolver;

    // Bounds on a description: far beyond any sheet of the game, small
    // enough that nothing from a file can make an allocation fail.
    static constexpr size_t kMaxTextures = 64;
    static constexpr size_t kMaxCells = 4096;
    static constexpr size_t kMaxPoses = 1024;
    static constexpr size_t kMaxPoseCells = 64;
    static constexpr size_t kMaxAnimations = 256;
    static constexpr size_t kMaxFrames = 1024;

    // Loads the set from the record of the sheet; false when the engine's
    // reader refuses it (logged).
    static bool Load(FSpriteSet* set, const Sheet& sheet);

    // Makes the sprite set the JSON text describes, named name in the storage
    // storageName under outer: objects receives it with one reference for the
    // caller. False with error ("FILE: KEY.PATH: reason") and no objects.
    static bool Build(const std::string& file, const std::string& text, FObject* outer, const FName& name,
                      const FName& storageName, const Resolver& resolve, std::vector<FObject*>& objects,
                      std::string& error);
};
