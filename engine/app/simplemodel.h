// The rigid kind of model: parts placed in model space by fixed transforms,
// its own tags (named transforms, each optionally carrying a model), a
// collision geometry and a physics material, and bounds cached from the
// vertices of every part of every level.
//
// Stored form after the model's: tag count; per tag its name, 16 floats of
// Position and the Model reference; the Geometry and Material references;
// the box (centre, half extents) and sphere (centre, radius) as 10 floats.
// Loading marks both bounds stale, so the first getter recomputes them, and
// builds the tag map afresh.
#pragma once

#include <cstdint>

#include "engine/app/model.h"
#include "engine/core/map.h"

class FGeometry;
class FMaterial;

class FSimpleModel : public FModel {
    FDECLARE_CLASS(FSimpleModel, FModel)

public:
    enum BOUNDSFLAGS : uint32_t {
        BOUNDS_BOX_STALE = 0x1,
        BOUNDS_SPHERE_STALE = 0x2,
    };

    struct Tag {
        Tag();
        FName Name;
        FMatrix4 Position;  // in model space
        FModel* Model;      // counted; may be null
    };

    FSimpleModel();
    ~FSimpleModel() override;

    static void StaticInitClass();

    // With deep set the copy owns copies of the geometry, material, meshes
    // and shaders; tag models stay shared.
    FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) override;
    void Serialize(FArchive& archive) override;
    // Maps every tag name to the index of its last tag.
    void PostLoad() override;

    void Exit() override;
    FBox& GetBoundingBox() override;
    FSphere& GetBoundingSphere() override;
    int GetTagCount() const override;
    // NONE for an index outside the tags.
    FName GetTagName(int index) const override;
    int GetTag(const FName& name, FMatrix4* out) override;
    // The identity for an index outside the tags.
    FMatrix4 GetTagTransform(int index) override;
    int FindTag(const FName& name) override;
    // Through the parts of the last level; the first part hit ends the search.
    int Intersect(const FMatrix4& world, const FRay& ray, float* distance, FVector2* texCoord) override;
    int Intersect(const FMatrix4& world, const FFrustum& frustum) override;
    int IntersectInflated(const FMatrix4& world, const FRay& ray, float inflation, float* distance) override;
    // A simple part (flags 0xB8, identity transform) appended to level 0.
    int AddPart(const FName& name, FMesh* mesh, FShader* shader) override;
    // Replaces the transform of the tag of that name, or appends a tag.
    virtual void AddTag(const FName& name, const FMatrix4& transform);

    // Box and sphere around the vertices of every part of every level placed
    // by their parts' transforms; kept as they are when there is none.
    void UpdateBounds();

    FGeometry* GetGeometry() const { return Geometry; }
    FMaterial* GetMaterial() const { return Material; }
    // Replace the counted references (the new one is taken first).
    void SetGeometry(FGeometry* geometry);
    void SetMaterial(FMaterial* material);
    // The tag's attached model, null for none or an index outside.
    FModel* GetTagModel(int index) const;
    void SetTagModel(int index, FModel* model);

protected:
    uint32_t m_BoundsFlags;
    FTArray<Tag> Tags;
    FBox m_Box;
    FSphere m_Sphere;
    FGeometry* Geometry;
    FMaterial* Material;
    FTMap<FName, int> m_TagMap;

private:
    // Releases every tag's model and name and empties the list.
    void ReleaseTags();
    // Empties the map, then sets the entry of every tag's name to its index, in order.
    void RebuildTagMap();
};
