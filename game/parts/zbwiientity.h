// The game's entity base, between the engine entity and the level objects
// of the game (the parts, the theme and background objects). It adds a
// model offset (from the model's own frame to the entity's) and the two
// geometric queries that picking and placing rely on: a ray test against
// the entity's visible model parts, and an overlap test of its collision
// geometry against every other game entity of its level.
#pragma once

#include <cstdint>

#include "engine/app/entity.h"
#include "engine/math/matrix4.h"

class FArchive;
class FGeometry;
class FMesh;
class FRay;

class ZBWiiEntity : public FEntity {
    FDECLARE_CLASS(ZBWiiEntity, FEntity)

public:
    // Entity flag: the last overlap test found another entity.
    static constexpr uint32_t FLAG_OVERLAPPED = 0x80000;
    // Collision shape flag the collect-all overlap test marks.
    static constexpr uint8_t SHAPE_MARK = 0x80;
    // Distance within which two collision shapes count as overlapping.
    static constexpr float OVERLAP_TOLERANCE = 0.01f;

    ZBWiiEntity();
    ~ZBWiiEntity() override;

    void Serialize(FArchive& archive) override;
    // Whether the ray hits a visible part of the model (hidden entities too
    // while the level is edited); the nearest distance and its model part
    // index go through the pointers given (either may be null). An inflation
    // of 0 tests the meshes exactly, any other value inflated.
    int Intersect(const FRay& ray, float inflation, float* distance, int* part) override;
    using FEntity::Intersect;
    // Whether the collision geometry overlaps that of another visible game
    // entity of the level (the ignored one passed over), testing the shapes
    // that share a bit with the mask. With collect-all set every overlapping
    // own shape is marked instead, their number is added to *count and the
    // answer is 0.
    virtual int OverlapTest(ZBWiiEntity* ignore, int mask, int collectAll, int* count);

    const FMatrix4& GetModelOffset() const { return m_ModelOffset; }
    void SetModelOffset(const FMatrix4& offset) { m_ModelOffset = offset; }

    static void StaticInitClass() {}

protected:
    // What a part adds to the ray test: the model part must carry the pick
    // flag, and the instance's own visibility may be left out.
    struct PickRules {
        uint32_t RequiredModelFlags = 0;
        bool UseInstanceVisibility = true;
    };
    int IntersectParts(const FRay& ray, float inflation, float* distance, int* part, const PickRules& rules);

    FMatrix4 m_ModelOffset;

private:
    // The mesh and world placement of model part index of the first detail
    // level; false when the part is not tested.
    bool PlaceModelPart(int index, const PickRules& rules, FMesh*& mesh, FMatrix4& placement);
    // Calls visit with each collision geometry of the entity's own model.
    template <typename Visit>
    void ForEachOwnGeometry(Visit visit);
};
