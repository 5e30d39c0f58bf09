// A sprite sheet: textures and three named tables on them. Cells are
// rectangles of one texture placed in the cell's own coordinates (one unit
// per texel) with a logical bounds box; poses place several cells together
// (position, rotation, scale); animations play poses for given times. Names
// are resolved once, through maps, to indices; all drawing is by index, on
// one unit quad whose size, place and texels travel in the world and texture
// matrices. The set draws through its own sprite shader, at once.
//
// Stored after the object's part (numbers in the archive's order):
//   Reserved (4); texture count (int32), each texture as an object reference;
//   cell count, per cell its name and Texture (int32), Rect l t r b, Offset
//   x y, Bounds l t r b (float32);
//   pose count, per pose its name, its pose-cell count and per pose cell
//   Cell (int32), Position x y, Rotation, Scale x y (float32), Reserved (4);
//   animation count, per animation its name, its frame count and per frame
//   Pose (int32) and Duration (float32).
// Reading checks every count against the bytes left, every index against its
// table, every duration (finite, not negative) and every texture reference's
// class; a failure fails the archive with one error naming the set, block
// and record, and leaves the set empty. The name maps are rebuilt after
// reading (of two entries with one name the later wins) and each animation's
// Duration is the sum of its frames'.
//
// Stored indices are checked again where they are used: an index out of range
// draws nothing or gives -1.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name.h"
#include "engine/core/object.h"
#include "engine/math/matrix4.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"

class FArchive;
class FMatrix4;
class FMesh;
class FScene;
class FSpriteShader;
class FTexture;

class FSpriteSet : public FObject {
    FDECLARE_CLASS(FSpriteSet, FObject)

public:
    struct Cell {
        FName Name;
        int32_t Texture;  // index into Textures
        FRect Rect;       // source rectangle in texels
        FVector2 Offset;  // where Rect's top-left corner lies in the cell
        FRect Bounds;     // the cell's logical extent, in the same units
    };
    struct PoseCell {
        int32_t Cell;  // index into Cells
        FVector2 Position;
        float Rotation;  // radians about z
        FVector2 Scale;
        uint32_t Reserved;
    };
    struct Pose {
        FName Name;
        FTArray<PoseCell> Cells;  // drawn in order, later over earlier
    };
    struct Frame {
        int32_t Pose;    // index into Poses
        float Duration;  // seconds
    };
    struct Animation {
        FName Name;
        FTArray<Frame> Frames;
        float Duration;  // the frames' sum, computed on loading
    };

    // Empty tables, the cell quad and the shader; both operations Modulate.
    FSpriteSet();
    // Releases the textures, the quad and the shader.
    ~FSpriteSet() override;

    // Loading first releases what the set held.
    void Serialize(FArchive& archive) override;

    // Index of the cell or animation of that name, or -1.
    int32_t FindCell(const FName& name);
    int32_t FindAnimation(const FName& name);
    // The animation's name (NONE for an index out of range).
    FName GetAnimationName(int32_t animation) const;
    // The pose an animation shows at a time: the first frame's at or below 0,
    // the last frame's at or beyond the end (and for a time no running sum
    // reaches, NaN included); a time on a frame boundary belongs to the earlier
    // frame. -1 for an animation without frames or out of range.
    int32_t GetAnimationPose(int32_t animation, float time) const;
    // Draws one cell at once: scaled to its rectangle, placed at its offset,
    // then transformed. Margins (left, top, right, bottom insets in texels)
    // draw the inner part, one unit left of and above where it lies without
    // them; margins that leave no positive size draw nothing. The flags are
    // passed on and change nothing.
    void DrawCell(FScene* scene, int32_t cell, const FMatrix4& transform, const FVector4& color,
                  const FRect* margins, uint32_t flags);
    // Draws every cell of the pose in order, each scaled, turned and moved
    // within the pose, then transformed.
    void DrawPose(FScene* scene, int32_t pose, const FMatrix4& transform, const FVector4& color, uint32_t flags);

    uint32_t Reserved;
    FTArray<FTexture*> Textures;  // counted
    FTArray<Cell> Cells;
    FTArray<Pose> Poses;
    FTArray<Animation> Animations;
    FTMap<FName, int32_t> CellMap;
    FTMap<FName, int32_t> PoseMap;
    FTMap<FName, int32_t> AnimationMap;
    FMesh* CellMesh;
    FSpriteShader* Shader;
    // The stage-0 operations cells are drawn with; they keep their value
    // after a draw.
    int32_t ColorOp;
    int32_t AlphaOp;

private:
    // Releases the textures and empties the tables and maps.
    void Empty();
    // The five blocks; false with the archive failed.
    bool Load(FArchive& archive);
    void Store(FArchive& archive);
    void BuildMaps();

    // The cell placement DrawCell last made (scaling to the cell's size, then
    // its offset) and the size and offset it was made from, compared bit for
    // bit: a set mostly draws the same cells again.
    float m_PlacementKey[4];
    FMatrix4 m_PlacementMade;
    bool m_HasPlacementMade;
};
