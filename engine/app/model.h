// The abstract base of every drawable model: a storage object shared by the
// entities that show it, holding detail levels of parts (a mesh, a shader, a
// flags word and a name each) and declaring the tag, bounds and intersection
// interface of the two concrete kinds (simple and skeletal models). Detail
// levels are plain data: nothing here picks a level by distance, parts are
// added to level 0 and the kinds' intersection tests use the last level.
//
// Stored form after the object part (numbers in the archive's byte order):
//   level count; per level its leading word and part count, then per part
//   the kind byte (1 simple, 2 skeletal), flags, mesh and shader references,
//   the kind byte again, the name and the kind's body: 16 floats of the
//   transform (kind 1) or the bone index, 16 floats of the bind matrix, a
//   count M and M x 16 floats of inverse bind matrices (kind 2);
//   then DistanceRatio and two spare words written back as read.
// A count the stream cannot hold or a kind byte other than 1 or 2 (or two
// kind bytes that differ) fails the archive and leaves the model empty.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/name.h"
#include "engine/core/object.h"
#include "engine/core/refcount.h"
#include "engine/math/box.h"
#include "engine/math/matrix4.h"
#include "engine/math/sphere.h"

class FArchive;
class FFrustum;
class FMesh;
class FModelInstance;
class FRay;
class FShader;
class FSkeleton;
class FVector2;

class FModel : public FObject {
    FDECLARE_CLASS(FModel, FObject)

public:
    // Bits of a part's flags word; the other bits belong to owners.
    enum PARTFLAGS : uint32_t {
        PART_CAST_SHADOWS = 0x08,
        PART_RECEIVE_SHADOWS = 0x10,
        PART_VISIBLE = 0x20,
        PART_RIGID_BONE = 0x40,  // a skeletal part drawn rigidly by its bone's palette matrix
        PART_LOADED = 0x80,      // raised on every part read from storage
        DEFAULT_PART_FLAGS = 0xB8,
    };
    enum PARTKIND : uint8_t {
        KIND_SIMPLE = 1,
        KIND_SKELETAL = 2,
    };

    // One part: created and destroyed through its model only.
    class ModelPart : public FRefCount {
    public:
        // Releases the shader, then the mesh, then the name.
        ~ModelPart() override;
        const FName& GetName() const { return Name; }
        FMesh* GetMesh() const { return Mesh; }
        FShader* GetShader() const { return Shader; }
        uint32_t GetPartFlags() const { return Flags; }
        void RaisePartFlags(uint32_t bits) { Flags |= bits; }
        void ClearPartFlags(uint32_t bits) { Flags &= ~bits; }
        uint8_t GetKind() const { return Kind; }
        // Where the part sits in model space: a simple part's transform, a
        // skeletal part's bind matrix (the identity for another kind).
        inline const FMatrix4& GetLocalMatrix() const;
        // Replace the counted references (the new one is taken first).
        void SetMesh(FMesh* mesh);
        void SetShader(FShader* shader);

        uint32_t Flags;
        FMesh* Mesh;
        FShader* Shader;
        uint8_t Kind;
        FName Name;

    protected:
        ModelPart();
    };

    // Kind 1: placed in model space by its transform.
    class SimpleModelPart : public ModelPart {
    public:
        SimpleModelPart();
        const FMatrix4& GetTransform() const { return Transform; }
        void SetTransform(const FMatrix4& transform) { Transform = transform; }

        FMatrix4 Transform;
    };

    // Kind 2: bound to a skeleton by a bind matrix and one inverse bind matrix
    // per bone.
    class SkeletalModelPart : public ModelPart {
    public:
        SkeletalModelPart();
        int32_t GetBoneIndex() const { return BoneIndex; }
        const FMatrix4& GetBindMatrix() const { return BindMatrix; }
        // Writes palette entry i = bind x inverse bind i x bone i's world
        // transform for as many bones as the skeleton, the inverse bind
        // matrices and the palette's count all allow; returns the entries
        // written. World transforms are built once, parents before children.
        int UpdateMatrixPalette(FMatrix4* palette, int paletteCount, FSkeleton* skeleton) const;

        int32_t BoneIndex;
        FMatrix4 BindMatrix;
        FTArray<FMatrix4> InverseBindMatrices;
    };

    // A detail level: its counted parts, in order.
    struct LOD {
        LOD();
        uint32_t LeadingWord;  // read and written with the level only
        FTArray<ModelPart*> Parts;
    };

    // One empty level, DistanceRatio 0.01.
    FModel();
    // Releases the parts and frees the level table.
    ~FModel() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override {}

    // Releases every part and leaves one empty level.
    virtual void Exit();
    virtual FBox& GetBoundingBox() = 0;
    virtual FSphere& GetBoundingSphere() = 0;
    virtual int GetTagCount() const;
    virtual FName GetTagName(int index) const;
    virtual int GetTag(const FName& name, FMatrix4* out);
    virtual FMatrix4 GetTagTransform(int index);
    virtual int FindTag(const FName& name);
    // 1 when the ray hits a part; the distance is a ray parameter.
    virtual int Intersect(const FMatrix4& world, const FRay& ray, float* distance, FVector2* texCoord) = 0;
    virtual int Intersect(const FMatrix4& world, const FFrustum& frustum) = 0;
    virtual int IntersectInflated(const FMatrix4& world, const FRay& ray, float inflation, float* distance) = 0;
    // Adds nothing in the base: -1.
    virtual int AddPart(const FName& name, FMesh* mesh, FShader* shader);

    int GetLevelCount() const { return DetailLevels.GetCount(); }
    // 0 for a level outside the model.
    int GetPartCount(int level) const {
        return level >= 0 && level < DetailLevels.GetCount() ? DetailLevels[level].Parts.GetCount() : 0;
    }
    // Null for a level or index outside the model.
    ModelPart* GetPart(int level, int index) const {
        return index >= 0 && index < GetPartCount(level) ? DetailLevels[level].Parts[index] : nullptr;
    }
    // The first part of the level with that name, or -1 (also for a level outside).
    int FindPart(int level, const FName& name) const;
    float GetDistanceRatio() const { return DistanceRatio; }
    void SetDistanceRatio(float ratio) { DistanceRatio = ratio; }

    // Registers "ModelPart" and "LOD" with their members, "DetailLevels" and "DistanceRatio".
    static void StaticInitClass();

protected:
    // Releases every part of every level and removes the levels.
    void ReleaseLevels();
    // Appends a part to level 0 (making the level when the model has none);
    // the part's creator reference passes to the model. Returns its index.
    int AppendPart(ModelPart* part);
    // Replaces every part's mesh and shader by deep copies (name NONE, the
    // storage, no outer, the flags), for the kinds' deep clones.
    void CloneParts(const FName& storage, uint32_t flags);
    // A part's placement in model space: a simple part's transform, a
    // skeletal part's bind matrix.
    static const FMatrix4& GetPartPlacement(const ModelPart* part);
    // The kinds' tests: the parts of the last level in order, each placed by
    // its placement x world; a part without mesh is skipped and the first
    // part whose mesh reports a hit ends the search with 1.
    int IntersectParts(const FMatrix4& world, const FRay* ray, const FFrustum* frustum, float inflation,
                       bool inflated, float* distance, FVector2* texCoord);
    // The kinds' bounds: box and sphere around every vertex of every part of
    // every level, placed by the parts' placements; unchanged without vertices.
    void ComputeBounds(FBox& box, FSphere& sphere);

    FTArray<LOD> DetailLevels;
    float DistanceRatio;
    uint32_t m_Spare1;
    uint32_t m_Spare2;

private:
    // Reads one level; false when the archive failed.
    static bool ReadLevel(FArchive& archive, LOD& level);
    static void WriteLevel(FArchive& archive, const LOD& level);
};

inline const FMatrix4& FModel::ModelPart::GetLocalMatrix() const {
    if (Kind == KIND_SIMPLE) return static_cast<const SimpleModelPart*>(this)->GetTransform();
    if (Kind == KIND_SKELETAL) return static_cast<const SkeletalModelPart*>(this)->GetBindMatrix();
    return FMatrix4::IDENTITY;
}

// Whether the collision shapes of two placed models overlap. Either instance
// may be null; an instance's own geometry, set-up or skeleton is preferred to
// the model's. Overlapping shapes of side A get flag 0x80; unless collectAll
// is set the first overlap returns 1. Always 0 in collect-all mode.
int FtModelOverlap(FModel* modelA, FModelInstance* instanceA, const FMatrix4& worldA, FModel* modelB,
                   FModelInstance* instanceB, const FMatrix4& worldB, float tolerance, int shapeMask,
                   int collectAll);
