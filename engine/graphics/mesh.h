// The engine's triangle mesh: positions, a face list of three position
// indices per triangle, and channels of further per-corner data (normals,
// tangents, binormals, colours, texture coordinates, blend weights and
// indices). Every channel pairs an attribute (the data) with an index list of
// three indices per face into it, so a corner may use position 5, normal 2
// and texture coordinate 9; channels often share the face list. A channel
// with sub-channel id -1 is the mesh's own data; per-instance copies (skinned
// normals of one model instance) live beside it under ids the mesh hands out
// from -2 down, and look-ups fall back to the base channel.
//
// Stored form, after the object's own part; counts and table entries are
// 32-bit values in the archive's byte order, arrays are moved raw and are
// little-endian exactly when the archive's swap flag (4) is set, whatever its
// native flag says (so in storages the counts are big-endian and the arrays
// little-endian):
//   flags, vertex count V, face count F, V x 3 floats, F x 3 indices,
//   channel count C, C x (attribute table index, index-list table index or -1
//   for the face list, sub-channel id), attribute count A, index-list count L,
//   A x (usage, kind, count N, usage index, N elements), L x (F x 3 indices).
// Transient channels are not stored; attributes and index lists shared by
// channels are stored once.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/resource.h"
#include "engine/math/box.h"
#include "engine/math/sphere.h"
#include "engine/math/vector3.h"

class FArchive;
class FFrustum;
class FMatrix4;
class FRay;
class FRect;
class FVector2;

class FMesh : public FResource {
    FDECLARE_CLASS(FMesh, FResource)

public:
    // What an attribute's elements mean; the numbers are stored in files.
    enum USAGE : uint32_t {
        UsagePosition = 1,      // per-instance positions in a sub-channel; kind 2
        UsageNormal = 2,        // kind 2
        UsageBinormal = 3,      // kind 2
        UsageTangent = 4,       // kind 2
        UsageColor = 5,         // red, green, blue, alpha in 0..1; kind 1
        UsageTexCoord = 6,      // u, v; kind 3
        UsageBlendWeights = 7,  // four bone weights; kind 1
        UsageBlendIndices = 8,  // four bone indices of one byte, 255 = none; kind 5
    };

    // Element types of attributes.
    enum KIND : uint32_t {
        KIND_FLOAT4 = 1,
        KIND_FLOAT3 = 2,
        KIND_FLOAT2 = 3,
        KIND_FLOAT1 = 4,
        KIND_UBYTE4 = 5,  // four bytes, never byte-reversed
    };

    // Bits of the mesh flags.
    enum FLAG : uint32_t {
        FLAG_CHANGING = 0x3,          // the contents change while drawn: the device draws it directly
        FLAG_BOX_STALE = 0x10000,     // the next bounds query recomputes the box
        FLAG_SPHERE_STALE = 0x20000,  // the next sphere query recomputes the sphere
    };

    // Channel flags: a transient channel (made at run time) is not stored.
    enum CHANNEL_FLAG : uint32_t { CHANNEL_TRANSIENT = 4 };

    // One data array of a channel. It starts with one reference, held by its
    // creator, who releases it after handing it to AddChannel.
    class Attribute : public FRefCount {
    public:
        // No elements; the element size follows from the kind (0 outside 1 to 5).
        Attribute(uint32_t usage, uint32_t kind, uint32_t usageIndex);
        ~Attribute() override;

        // Resizes the data to n elements, keeping the contents up to the
        // smaller size; false (nothing changed) without memory.
        bool SetAttributeCount(uint32_t n);
        void* GetAttributePtr() const { return m_pData; }

        uint32_t GetUsage() const { return m_Usage; }
        uint32_t GetKind() const { return m_Kind; }
        uint32_t GetCount() const { return m_Count; }
        uint32_t GetElementSize() const { return m_ElementSize; }
        uint32_t GetUsageIndex() const { return m_UsageIndex; }

        // Bytes per element of a kind.
        static uint32_t StaticGetElementSize(uint32_t kind);

    private:
        uint32_t m_Usage;
        uint32_t m_Kind;
        uint32_t m_Count;
        uint32_t m_ElementSize;
        uint32_t m_UsageIndex;
        void* m_pData;
    };

    // A list of 32-bit indices, three per face of its mesh. It starts with one
    // reference, held by its creator.
    class Indices : public FRefCount {
    public:
        Indices();
        ~Indices() override;

        uint32_t* GetIndexPtr() const { return m_pIndices; }
        // Entries held (face count x 3 of the mesh it belongs to).
        uint32_t GetIndexCount() const { return m_Count; }
        // Resizes to n entries, keeping the contents; new entries are 0 unless
        // the caller fills them itself (clear false). False (nothing changed)
        // without memory.
        bool SetIndexCount(uint32_t n, bool clear = true);

    private:
        uint32_t* m_pIndices;
        uint32_t m_Count;
    };

    // A channel: its attribute and index list (one counted reference each).
    struct Channel {
        Attribute* pAttribute;
        Indices* pIndices;
        int32_t SubChannelID;  // -1 for the mesh's own data
        uint32_t Flags;        // CHANNEL_TRANSIENT or 0

        Attribute* GetAttributes() const { return pAttribute; }
    };

    // An empty mesh: no positions, faces, face list or channels; bounds stale.
    FMesh();
    // Releases everything, as Exit does.
    ~FMesh() override;

    // Resizes the positions to n, keeping them up to the smaller count; false
    // (nothing changed) without memory.
    bool SetVertexCount(uint32_t n);
    uint32_t GetVertexCount() const { return m_VertexCount; }
    FVector3* GetVertexPtr(int i) const { return m_pVertices + i; }

    // Sets the face count: creates the face list if needed and resizes it and
    // every channel's index list to 3n entries. False without memory.
    bool SetFaceCount(uint32_t n);
    uint32_t GetFaceCount() const { return m_FaceCount; }
    // The face list, or null until a face count was set or the mesh loaded.
    Indices* GetFaceIndices() const { return m_pFaceIndices; }

    // Appends a channel on the attribute and index list (each gains a
    // reference; the list is sized to 3 x face count) and returns its position,
    // or -1 without an attribute, a list or memory.
    int AddChannel(Attribute* attribute, Indices* indices, int32_t subChannelID, uint32_t flags);
    Channel* GetChannel(int i) const { return m_apChannels[i]; }
    int GetChannelCount() const { return m_apChannels.GetCount(); }
    // The first channel of that usage, usage index and sub-channel id; else the
    // last of that usage and usage index with id -1; else -1.
    int FindChannel(uint32_t usage, uint32_t usageIndex, int32_t subChannelID) const;
    // Removes every channel of the sub-channel id (an owner of added channels
    // going away), last to first, releasing their attributes and index lists;
    // the mesh's own channels (-1) are never removed. Returns how many went.
    int RemoveSubChannels(int32_t subChannelID);
    // -2, -3, -4, ... for the life of the mesh.
    int32_t GenerateSubChannelID() { return m_NextSubChannelID--; }

    // Adds bits to the flags (code that marks a mesh as changing raises 0x3
    // rather than replacing the word, which would drop the stale bounds bits).
    void RaiseMeshFlags(uint32_t bits) { m_MeshFlags |= bits; }
    void SetMeshFlags(uint32_t flags) { m_MeshFlags = flags; }
    uint32_t GetMeshFlags() const { return m_MeshFlags; }

    // The box around the positions (centre and half extents), recomputed first
    // when stale.
    const FBox& GetBoundingBox() {
        if (m_MeshFlags & FLAG_BOX_STALE) UpdateBoundingBox();
        return m_BoundingBox;
    }
    // The box's centre and the length of its half extents, recomputed first
    // when stale.
    const FSphere& GetBoundingSphere();

    // Writes the normalised sum of the unit normals of the faces at each
    // position into the base normal channel of that usage index (kind 2, with
    // at least one element per position), which then uses the face list.
    // 0, changing nothing, when that channel is missing or unfit.
    int ComputeNormals(int normalIndex);
    // Fills the base tangent and binormal channels (either may be missing, not
    // both) from positions and the base texture coordinates; the base normal
    // channel must exist. 0, changing nothing, when a channel is missing or unfit.
    int ComputeTangents(int normalIndex, int texCoordIndex, int tangentIndex, int binormalIndex);

    // Releases channels, face list and positions; the mesh stays usable and empty.
    void Exit();

    // The stored form above. Loading checks every count against the bytes
    // left and every index against what it indexes; a failure fails the
    // archive with one logged error and leaves the mesh as after Exit.
    void Serialize(FArchive& archive) override;

    // Reverses the bytes of each 32-bit word of count elements of the kind.
    static void EndianSwap(void* data, uint32_t count, uint32_t kind);

    // Queries. Bone matrices, when given, skin the tested positions with the
    // base blend weights and indices; bone indices at or above boneCount are
    // skipped like 255.

    // 1 when the ray hits a front face of the mesh placed by world. distance
    // gets the nearest hit's ray parameter (3.4028235e38 without a hit),
    // texCoords the base texture coordinates there.
    int Intersect(const FMatrix4& world, const FRay& ray, float* distance, FVector2* texCoords,
                  const FMatrix4* bones = nullptr, uint32_t boneCount = 0);
    // The same test with every corner moved along its base normal by inflate.
    int IntersectInflated(const FMatrix4& world, const FRay& ray, float inflate, float* distance,
                          const FMatrix4* bones = nullptr, uint32_t boneCount = 0);
    // 1 when a corner lies inside the frustum or an edge crosses it.
    int Intersect(const FMatrix4& world, const FFrustum& frustum, const FMatrix4* bones = nullptr,
                  uint32_t boneCount = 0);

    // Random points in the mesh's own space for emitters: on an edge, on a
    // face, or inside the volume of a closed mesh whose faces face outwards.
    // A mesh without faces gives the origin.
    FVector3 RandomEdgePoint();
    FVector3 RandomSurfacePoint();
    FVector3 RandomVolumePoint();

private:
    // Recomputes the box from the positions and clears its stale flag.
    void UpdateBoundingBox();
    // A random point of a random face, with the face's corners and index;
    // false when there are no faces or the face has a corner outside the vertices.
    bool RandomFacePoint(FVector3* point, FVector3 corners[3], uint32_t* face);
    // Releases the channel records with their references.
    void ReleaseChannels();
    // The three position indices of face f, or false when one is not below
    // the vertex count.
    bool GetFaceCorners(uint32_t f, uint32_t corners[3]) const;
    // The ray tests behind Intersect and IntersectInflated.
    int IntersectRay(const FMatrix4& world, const FRay& ray, float inflate, bool inflated, float* distance,
                     FVector2* texCoords, const FMatrix4* bones, uint32_t boneCount);
    void LoadFrom(FArchive& archive);
    void SaveTo(FArchive& archive);

    int32_t m_NextSubChannelID;
    uint32_t m_MeshFlags;
    uint32_t m_VertexCount;
    FVector3* m_pVertices;
    uint32_t m_FaceCount;
    Indices* m_pFaceIndices;
    FTArray<Channel*> m_apChannels;
    FBox m_BoundingBox;
    FSphere m_BoundingSphere;
};

// A UV sphere of the radius with longitude and latitude steps (normals,
// tangents, binormals and texture coordinates), turned a quarter about x;
// null with a logged error for 0 steps or more than 1 << 20 vertices. The
// caller owns the returned reference.
FMesh* FtCreateSphereMesh(float radius, unsigned int longitudeSteps, unsigned int latitudeSteps, FObject* outer,
                          const FName& name, const FName& storage, unsigned int flags);
// A quad of two faces over the position rectangle with the texture rectangle,
// its corners and normals placed by the transform. The caller owns the
// returned reference.
FMesh* FtCreateQuadMesh(const FRect& position, const FRect& texture, const FMatrix4& transform, FObject* outer,
                        const FName& name, const FName& storage, unsigned int flags);
