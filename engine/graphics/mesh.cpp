/*
 * Holds triangle geometry as positions, a face list with three entries per face, and channels that
 * pair an element array with an index list as long as the face list. Loading, storing, ray and
 * frustum tests, random points and the sphere and quad builders work on these arrays. Element
 * arrays and index lists are reference counted and may be shared between channels, so a new face
 * count has to reach each list. The builders size the mesh first, then add channels, fill the
 * arrays and derive tangents last. Changes to the counts or the set of channels renew the resource
 * id, which tells device copies to refresh.
 */
#include "engine/graphics/mesh.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/math/frustum.h"
#include "engine/math/lineseg.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/random.h"
#include "engine/math/ray.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/system/memmanager.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FMesh, FResource)

namespace {
// The two flags are raised together because the sphere is derived from the box: positions that
// outdate one outdate the other.
const uint32_t kStaleBounds = FMesh::FLAG_BOX_STALE | FMesh::FLAG_SPHERE_STALE;
// The largest array a stored mesh may hold, and the most channels, attributes
// and index lists, so that no stored count reaches the allocator unbounded.
const uint64_t kMaxStoredArray = uint64_t(256) << 20;
const uint32_t kMaxStoredTable = 0x1000;
// A ray parameter that no hit reaches.
const float kNoHit = 3.4028235e38f;
// Faces whose determinant is below this are turned away or edge-on.
const float kMinDeterminant = 0.0001f;
// The most vertices a generated sphere may have.
const uint64_t kMaxSphereVertices = uint64_t(1) << 20;

// Resizes a 32-byte aligned block from oldBytes to newBytes, keeping the
// contents up to the smaller size; false (block unchanged) without memory.
bool ResizeBlock(void*& block, uint64_t oldBytes, uint64_t newBytes, const wchar_t* tag) {
    // Equal sizes are a no-op only when a block exists or nothing is asked for. A null block with
    // a nonzero size falls through and is allocated.
    if (newBytes == oldBytes && (block || newBytes == 0)) return true;
    if (newBytes == 0) {
        FtFree(block);
        block = nullptr;
        return true;
    }
    // The new block is obtained before the old one is freed, so a failed allocation costs the
    // caller nothing. Bytes beyond the old contents are not initialised here. Since a change to
    // another nonzero size moves the data, pointers taken earlier must be fetched again.
    void* fresh = FtMalloc(static_cast<unsigned long>(newBytes), tag, FMEM_HEAP_DEFAULT, 32);
    if (!fresh) return false;
    uint64_t keep = oldBytes < newBytes ? oldBytes : newBytes;
    if (block && keep) FtMemCopy(fresh, block, static_cast<unsigned long>(keep));
    FtFree(block);
    block = fresh;
    return true;
}

// Counts the 32-bit words of a float kind. KIND_UBYTE4 falls to 0 although its elements take four
// bytes: single bytes have no order, so EndianSwap leaves them alone.
uint32_t WordsPerElement(uint32_t kind) {
    switch (kind) {
        case FMesh::KIND_FLOAT4: return 4;
        case FMesh::KIND_FLOAT3: return 3;
        case FMesh::KIND_FLOAT2: return 2;
        case FMesh::KIND_FLOAT1: return 1;
        default: return 0;
    }
}

// Arrays travel little-endian exactly when the swap flag is set; in memory
// they hold host values.
bool ArraysReversed(const FArchive& archive) {
    // On a little-endian host a stream with the swap flag is read as it lies, and one without it
    // is reversed. On a big-endian host it is the other way round.
    bool streamLittle = (archive.GetFlags() & FArchive::FLAG_SWAP) != 0;
    return streamLittle != (std::endian::native == std::endian::little);
}

// Refuses an array of count elements that is above the bound or beyond the
// bytes the stream has left.
bool CheckStoredArray(FArchive& archive, uint64_t count, uint64_t elementSize, const wchar_t* what) {
    // A stream that has already failed is refused first, because the count just read from it means
    // nothing.
    if (archive.IsFailed()) return false;
    // Counts come from 32-bit fields, at most tripled, and elements take at most 16 bytes, so the
    // 64-bit product cannot overflow. With the 256 MiB bound, 12-byte positions stop at 22369621
    // elements.
    uint64_t bytes = count * elementSize;
    wchar_t reason[160];
    if (bytes > kMaxStoredArray) {
        FtStrPrintFW(reason, 160, L"FMesh: %s of %llu bytes is above %llu", what,
                     static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(kMaxStoredArray));
        archive.Fail(reason);
        return false;
    }
    // A negative remainder skips the length test; the size bound above still holds, and ReadArray
    // notices a stream that ends early.
    int64_t remaining = archive.GetRemaining();
    if (remaining >= 0 && bytes > static_cast<uint64_t>(remaining)) {
        FtStrPrintFW(reason, 160, L"FMesh: %s needs %llu bytes, the stream holds %lld", what,
                     static_cast<unsigned long long>(bytes), static_cast<long long>(remaining));
        archive.Fail(reason);
        return false;
    }
    return true;
}

// Refuses a table count above the bound or beyond the stream (each entry
// takes at least entrySize bytes).
bool CheckStoredTable(FArchive& archive, uint32_t count, uint32_t entrySize, const wchar_t* what) {
    if (archive.IsFailed()) return false;
    if (count > kMaxStoredTable) {
        wchar_t reason[128];
        FtStrPrintFW(reason, 128, L"FMesh: %s %u is above %u", what, count, kMaxStoredTable);
        archive.Fail(reason);
        return false;
    }
    // The table is then held to the same test as an array. With an entry size of 0 the byte total
    // is 0, so only the count bound applies.
    return CheckStoredArray(archive, count, entrySize, what);
}

// Reads a raw array into data and brings it to host order.
bool ReadArray(FArchive& archive, void* data, uint32_t count, uint32_t elementSize, uint32_t kind, bool reversed,
               const wchar_t* what) {
    uint64_t bytes = uint64_t(count) * elementSize;
    if (bytes == 0) return true;
    // Callers pass the size through CheckStoredArray before they allocate and read, which is why
    // the byte count fits the narrower type here. A short read fails the archive and leaves the
    // array partly filled, so the caller has to discard it.
    if (archive.Read(data, static_cast<unsigned int>(bytes)) != bytes) {
        wchar_t reason[128];
        FtStrPrintFW(reason, 128, L"FMesh: the stream ends inside the %s", what);
        archive.Fail(reason);
        return false;
    }
    if (reversed) FMesh::EndianSwap(data, count, kind);
    return true;
}

// Writes a raw array in the stream's order, leaving it as it was.
void WriteArray(FArchive& archive, void* data, uint32_t count, uint32_t elementSize, uint32_t kind,
                bool reversed) {
    uint64_t bytes = uint64_t(count) * elementSize;
    if (bytes == 0 || !data) return;
    // The array is reversed in place, written, and reversed back, which avoids a second buffer.
    // Between the two swaps the memory holds stream order, so nothing else may read it then.
    if (reversed) FMesh::EndianSwap(data, count, kind);
    archive.Write(data, static_cast<unsigned int>(bytes));
    if (reversed) FMesh::EndianSwap(data, count, kind);
}

// The largest of count entries (0 for none).
uint32_t LargestEntry(const uint32_t* entries, uint32_t count) {
    // Lets a list be checked with one comparison per channel, however many channels share it: if
    // the largest entry is below the limit, so are the others.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; i++) largest = entries[i] > largest ? entries[i] : largest;
    return largest;
}

// The position of the first entry not below limit.
uint32_t FirstEntryFrom(const uint32_t* entries, uint32_t count, uint32_t limit) {
    // Called only after the largest entry has proved to be out of range, so a match exists and the
    // result can be used as an index for the error text. With no match it would return count.
    uint32_t i = 0;
    while (i < count && entries[i] < limit) i++;
    return i;
}

// A channel entry of the stored form.
struct StoredChannel {
    int32_t Attribute;
    int32_t Indices;  // -1: the face list
    int32_t SubChannelID;
};

// The base blend channels that skin tested positions with bone matrices.
struct Skin {
    const FMatrix4* Bones = nullptr;
    uint32_t BoneCount = 0;
    const float* Weights = nullptr;
    uint32_t WeightCount = 0;
    const uint32_t* WeightIndices = nullptr;
    const uint8_t* BoneIndices = nullptr;
    uint32_t BoneIndexCount = 0;
    const uint32_t* BoneIndexIndices = nullptr;

    // An attribute without elements has a null pointer, so this also turns skinning off for
    // channels that exist but are empty.
    bool Active() const { return Bones && Weights && BoneIndices; }
};

// The base channel of a usage (usage index 0) when its attribute has the kind.
const FMesh::Channel* BaseChannel(const FMesh& mesh, uint32_t usage, uint32_t kind) {
    // Sub-channel -1 asks for the base channels, so overrides belonging to a sub-channel are not
    // considered. The index pointer is tested as well because a mesh with no faces has empty
    // lists.
    int index = mesh.FindChannel(usage, 0, -1);
    if (index < 0) return nullptr;
    const FMesh::Channel* channel = mesh.GetChannel(index);
    if (channel->pAttribute->GetKind() != kind || !channel->pIndices->GetIndexPtr()) return nullptr;
    return channel;
}

// Gathers what SkinCorner reads into plain pointers. Without bones, or without both blend channels
// in the expected kinds, the result stays empty and the queries use the stored positions. The
// pointers are borrowed from the mesh and hold only until its arrays are resized.
Skin SkinOf(const FMesh& mesh, const FMatrix4* bones, uint32_t boneCount) {
    Skin skin;
    if (!bones || boneCount == 0) return skin;
    const FMesh::Channel* weights = BaseChannel(mesh, FMesh::UsageBlendWeights, FMesh::KIND_FLOAT4);
    const FMesh::Channel* indices = BaseChannel(mesh, FMesh::UsageBlendIndices, FMesh::KIND_UBYTE4);
    if (!weights || !indices) return skin;
    skin.Bones = bones;
    skin.BoneCount = boneCount;
    skin.Weights = static_cast<const float*>(weights->pAttribute->GetAttributePtr());
    skin.WeightCount = weights->pAttribute->GetCount();
    skin.WeightIndices = weights->pIndices->GetIndexPtr();
    skin.BoneIndices = static_cast<const uint8_t*>(indices->pAttribute->GetAttributePtr());
    skin.BoneIndexCount = indices->pAttribute->GetCount();
    skin.BoneIndexIndices = indices->pIndices->GetIndexPtr();
    return skin;
}

// v (a point, or a direction) blended through the bones of one corner.
FVector3 SkinCorner(const Skin& skin, uint32_t corner, const FVector3& v, bool direction) {
    // Weights and bone numbers each have their own index list, so the same corner can lead to
    // different elements in the two attributes. The lookup is by face corner, not by position.
    uint32_t w = skin.WeightIndices[corner];
    uint32_t b = skin.BoneIndexIndices[corner];
    // An index beyond either attribute leaves the vector unskinned instead of reading outside the
    // array.
    if (w >= skin.WeightCount || b >= skin.BoneIndexCount) return v;
    FVector3 sum(0.0f, 0.0f, 0.0f);
    for (int slot = 0; slot < 4; slot++) {
        uint8_t bone = skin.BoneIndices[4 * b + slot];
        // 255 marks an unused slot, and a bone past the supplied matrices is treated the same way.
        // The remaining weights are not rescaled: with weights 0.75 and 0.25 and the second slot
        // skipped, the result is 0.75 times the moved vector.
        if (bone == 255 || bone >= skin.BoneCount) continue;
        FVector3 moved;
        if (direction) {
            FtVec3TransformNormal(&moved, &v, &skin.Bones[bone]);
        } else {
            FtVec3TransformCoord(&moved, &v, &skin.Bones[bone]);
        }
        sum += moved * skin.Weights[4 * w + slot];
    }
    return sum;
}

// The element of a float attribute that corner c of a channel uses, or null.
const float* ChannelElement(const FMesh::Channel* channel, uint32_t corner) {
    // The corner counts through the whole face list, 3 * face + k. The channel must have a
    // non-null list and a float kind, since the step through the data is counted in floats.
    uint32_t element = channel->pIndices->GetIndexPtr()[corner];
    if (element >= channel->pAttribute->GetCount()) return nullptr;
    const float* data = static_cast<const float*>(channel->pAttribute->GetAttributePtr());
    return data + element * WordsPerElement(channel->pAttribute->GetKind());
}

// The ray test of one triangle: the ray parameter and the barycentric u and
// v of a hit on its front, or false.
bool RayTriangle(const FVector3& origin, const FVector3& direction, const FVector3& w0, const FVector3& e1,
                 const FVector3& e2, float& t, float& u, float& v) {
    // The determinant is the negated dot product of the direction and the face normal e1 ^ e2, so
    // it is positive when the ray meets the side the normal points to. It grows with the edges and
    // the direction, neither of which is normalised, so the threshold is relative to their
    // lengths.
    FVector3 pv = direction ^ e2;
    float det = e1 | pv;
    if (det < kMinDeterminant) return false;
    FVector3 tv = origin - w0;
    u = tv | pv;
    // u and v are still multiplied by the determinant here, so they are compared with it and
    // divided only after a hit is certain.
    if (u < 0.0f || u > det) return false;
    FVector3 qv = tv ^ e1;
    v = direction | qv;
    if (v < 0.0f || u + v > det) return false;
    // t counts in lengths of the direction and may be negative; callers reject hits behind the
    // origin. Example: edges (1,0,0) and (0,1,0) from the zero point, origin (0.25,0.25,2),
    // direction (0,0,-1) give a determinant of 1, t = 2 and u = v = 0.25.
    t = (e2 | qv) / det;
    u /= det;
    v /= det;
    return true;
}
}  // namespace

// Attribute and index list.

FMesh::Attribute::Attribute(uint32_t usage, uint32_t kind, uint32_t usageIndex)
    : m_Usage(usage),
      m_Kind(kind),
      m_Count(0),
      m_ElementSize(StaticGetElementSize(kind)),
      m_UsageIndex(usageIndex),
      m_pData(nullptr) {}

FMesh::Attribute::~Attribute() { FtFree(m_pData); }

// Bytes per element. An unknown kind gives 0, so an attribute of that kind never owns storage,
// whatever its count.
uint32_t FMesh::Attribute::StaticGetElementSize(uint32_t kind) {
    switch (kind) {
        case KIND_FLOAT4: return 16;
        case KIND_FLOAT3: return 12;
        case KIND_FLOAT2: return 8;
        case KIND_FLOAT1: return 4;
        case KIND_UBYTE4: return 4;
        default: return 0;
    }
}

// Keeps existing elements up to the smaller count. On failure both the data and the count stay as
// they were. Added elements hold no defined values until the caller writes them.
bool FMesh::Attribute::SetAttributeCount(uint32_t n) {
    if (!ResizeBlock(m_pData, uint64_t(m_Count) * m_ElementSize, uint64_t(n) * m_ElementSize,
                     L"FMesh::Attribute")) {
        return false;
    }
    m_Count = n;
    return true;
}

FMesh::Indices::Indices() : m_pIndices(nullptr), m_Count(0) {}

FMesh::Indices::~Indices() { FtFree(m_pIndices); }

bool FMesh::Indices::SetIndexCount(uint32_t n, bool clear) {
    // The resize works on a local copy because it needs a void pointer by reference; the member is
    // set only once it has succeeded.
    void* block = m_pIndices;
    if (!ResizeBlock(block, uint64_t(m_Count) * 4, uint64_t(n) * 4, L"FMesh::Indices")) return false;
    m_pIndices = static_cast<uint32_t*>(block);
    // New entries become 0, so added corners refer to the first element until they are set.
    // Growing from 6 to 12 entries clears the last 24 bytes. This must run before the count is
    // updated, since the old count marks where the new part starts.
    if (clear && n > m_Count) memset(m_pIndices + m_Count, 0, (uint64_t(n) - m_Count) * 4);
    m_Count = n;
    return true;
}

// The mesh.

FMesh::FMesh()
    : m_NextSubChannelID(-2),
      m_MeshFlags(kStaleBounds),
      m_VertexCount(0),
      m_pVertices(nullptr),
      m_FaceCount(0),
      m_pFaceIndices(nullptr),
      m_apChannels(FMEM_HEAP_DEFAULT),
      m_BoundingBox(FVector3(0, 0, 0), FVector3(0, 0, 0)),
      m_BoundingSphere(FVector3(0, 0, 0), 0.0f) {
    m_apChannels.SetGrow(8);
}

FMesh::~FMesh() {
    Exit();
    m_apChannels.Empty(0);
}

// Drops the references each channel took in AddChannel. An attribute or list that someone else
// still holds outlives its channel.
void FMesh::ReleaseChannels() {
    for (int i = 0; i < m_apChannels.GetCount(); i++) {
        Channel* channel = m_apChannels[i];
        FtSafeRelease(channel->pAttribute);
        FtSafeRelease(channel->pIndices);
        FtDelete(channel);
    }
    m_apChannels.Empty(-1);
}

void FMesh::Exit() {
    // Device copies of the mesh read its arrays: arrays let go make it a new
    // resource to their caches.
    const bool held = m_pVertices || m_pFaceIndices || m_apChannels.GetCount() > 0;
    ReleaseChannels();
    FtSafeRelease(m_pFaceIndices);
    FtFree(m_pVertices);
    m_pVertices = nullptr;
    m_VertexCount = 0;
    m_FaceCount = 0;
    // A mesh that held nothing keeps its id, so calling this repeatedly, as the load path may do,
    // does not make caches refresh for no reason. The mesh flags are not touched here.
    if (held) RenewResID();
}

bool FMesh::SetVertexCount(uint32_t n) {
    void* block = m_pVertices;
    if (!ResizeBlock(block, uint64_t(m_VertexCount) * sizeof(FVector3), uint64_t(n) * sizeof(FVector3),
                     L"FMesh")) {
        return false;
    }
    // Setting the count it already has changes nothing and keeps the id. Any other nonzero count
    // moves the positions to a new block.
    const bool changed = block != m_pVertices || n != m_VertexCount;
    m_pVertices = static_cast<FVector3*>(block);
    m_VertexCount = n;
    if (changed) RenewResID();
    return true;
}

// Sizes the face list and each channel's list together, which keeps 3 * face + k a valid corner in
// all of them. The face list is created on the first call, even for a count of 0, so channels can
// be added to it afterwards.
bool FMesh::SetFaceCount(uint32_t n) {
    if (!m_pFaceIndices) {
        m_pFaceIndices = new (L"FMesh::Indices") Indices();
        if (!m_pFaceIndices) return false;
    }
    // Three entries per face must fit a 32-bit count, so 1431655765 faces is the limit. The
    // product is taken in 64 bits because it could wrap in 32.
    if (uint64_t(n) * 3 > 0xFFFFFFFFu) return false;
    uint32_t entries = n * 3;
    bool resized = m_pFaceIndices->SetIndexCount(entries);
    for (int i = 0; resized && i < m_apChannels.GetCount(); i++) {
        // A list shared by several channels, or the face list used as a channel's list, comes up
        // more than once; the repeated calls find the size already right and do nothing.
        resized = m_apChannels[i]->pIndices->SetIndexCount(entries);
    }
    // A failure part way leaves lists of two lengths. Shrinking from 10 faces to 4 may leave some
    // at 30 entries and some at 12, so the count becomes 4; growing from 4 to 10 keeps it at 4.
    if (!resized) {
        // Every list holds at least the entries of the smaller count.
        if (n < m_FaceCount) m_FaceCount = n;
        return false;
    }
    if (n != m_FaceCount) RenewResID();
    m_FaceCount = n;
    return true;
}

// The mesh takes its own references, so the caller still has to release the ones it holds. Returns
// the position of the channel, or -1 when an argument is null or memory runs out.
int FMesh::AddChannel(Attribute* attribute, Indices* indices, int32_t subChannelID, uint32_t flags) {
    if (!attribute || !indices) return -1;
    // The list is brought to the current face count before any reference is taken, so a refusal
    // here has nothing to undo. A list already of that length is left alone.
    if (!indices->SetIndexCount(m_FaceCount * 3)) return -1;
    Channel* channel = new (L"FMesh::Channel") Channel;
    if (!channel) return -1;
    attribute->AddRef();
    indices->AddRef();
    channel->pAttribute = attribute;
    channel->pIndices = indices;
    channel->SubChannelID = subChannelID;
    channel->Flags = flags;
    // A copy made before holds the channels it found then.
    RenewResID();
    return m_apChannels.PushBack(channel);
}

int FMesh::RemoveSubChannels(int32_t subChannelID) {
    // -1 is the mark of the base channels, which cannot be removed through this call.
    if (subChannelID == -1) return 0;
    int removed = 0;
    // Walks from the end so that removing an entry cannot move one not yet visited past the loop.
    for (int i = m_apChannels.GetCount() - 1; i >= 0; i--) {
        Channel* channel = m_apChannels[i];
        if (channel->SubChannelID != subChannelID) continue;
        FtSafeRelease(channel->pAttribute);
        FtSafeRelease(channel->pIndices);
        FtDelete(channel);
        m_apChannels.Remove(i);
        removed++;
    }
    if (removed) RenewResID();
    return removed;
}

// An exact match wins over a base channel wherever it stands in the list. Otherwise the last base
// channel serves as the fallback. With two base channels followed by one of sub-channel 5, asking
// for 5 gives 2, asking for 7 gives 1 and asking for -1 gives 0.
int FMesh::FindChannel(uint32_t usage, uint32_t usageIndex, int32_t subChannelID) const {
    int base = -1;
    for (int i = 0; i < m_apChannels.GetCount(); i++) {
        const Channel* channel = m_apChannels[i];
        const Attribute* attribute = channel->pAttribute;
        if (attribute->GetUsage() != usage || attribute->GetUsageIndex() != usageIndex) continue;
        if (channel->SubChannelID == subChannelID) return i;
        if (channel->SubChannelID == -1) base = i;
    }
    return base;
}

// Works on the stored positions, without bones or placement. Only the box flag is cleared: the
// sphere keeps its own flag and is brought up to date when it is next asked for.
void FMesh::UpdateBoundingBox() {
    FtBoxFromPoints(&m_BoundingBox, m_pVertices, static_cast<int32_t>(m_VertexCount));
    m_MeshFlags &= ~FLAG_BOX_STALE;
}

const FSphere& FMesh::GetBoundingSphere() {
    if (m_MeshFlags & FLAG_SPHERE_STALE) {
        // The sphere takes the box's centre and the length of its extents, so it encloses the
        // whole box without a second pass over the positions. Extents of (2,3,6) give a radius of
        // 7.
        const FBox& box = GetBoundingBox();
        m_BoundingSphere.centre = box.centre;
        m_BoundingSphere.radius = box.extents.Magnitude();
        m_MeshFlags &= ~FLAG_SPHERE_STALE;
    }
    return m_BoundingSphere;
}

// Needs a face list and a face number below the face count. False means an index is outside the
// positions, as can happen after the vertex count has been lowered; callers then skip the face.
// The array may be partly written in that case.
bool FMesh::GetFaceCorners(uint32_t f, uint32_t corners[3]) const {
    const uint32_t* indices = m_pFaceIndices->GetIndexPtr() + 3 * f;
    for (int k = 0; k < 3; k++) {
        if (indices[k] >= m_VertexCount) return false;
        corners[k] = indices[k];
    }
    return true;
}

// Writes smooth normals, one per position, into the base normal channel with this usage index.
// Returns 1 when they were written and 0, changing nothing, when the channel is absent or
// unsuitable.
int FMesh::ComputeNormals(int normalIndex) {
    if (normalIndex < 0 || !m_pFaceIndices) return 0;
    int found = FindChannel(UsageNormal, static_cast<uint32_t>(normalIndex), -1);
    if (found < 0) return 0;
    Channel* channel = m_apChannels[found];
    Attribute* normals = channel->pAttribute;
    // The sums are written one per position: the attribute must hold them.
    if (normals->GetKind() != KIND_FLOAT3 || normals->GetCount() < m_VertexCount) return 0;

    FTArray<FVector3> sums(FMEM_HEAP_DEFAULT);
    sums.AddZeroed(static_cast<int>(m_VertexCount));
    for (uint32_t f = 0; f < m_FaceCount; f++) {
        uint32_t c[3];
        if (!GetFaceCorners(f, c)) continue;
        FVector3 e1 = m_pVertices[c[1]] - m_pVertices[c[0]];
        FVector3 e2 = m_pVertices[c[2]] - m_pVertices[c[0]];
        FVector3 n = e1 ^ e2;
        // Each face normal is brought to unit length before it is added, so a small face pulls on
        // a shared vertex as strongly as a large one.
        FtVec3Normalize(&n, &n);
        for (int k = 0; k < 3; k++) sums[static_cast<int>(c[k])] += n;
    }
    FVector3* out = static_cast<FVector3*>(normals->GetAttributePtr());
    for (uint32_t k = 0; k < m_VertexCount; k++) FtVec3Normalize(&out[k], &sums[static_cast<int>(k)]);

    // The normals now follow the positions, so the channel must be indexed by the face list; its
    // former list would pick the wrong elements. When it already used the face list, the added and
    // released references cancel out. Other channels that share the former list are unaffected.
    m_pFaceIndices->AddRef();
    channel->pIndices->Release();
    channel->pIndices = m_pFaceIndices;
    return 1;
}

// Derives the directions in which the texture coordinates grow across each face and averages them
// per position. Either output may be left out with a negative index, but not both. Returns 1 on
// success and 0 with nothing written otherwise.
int FMesh::ComputeTangents(int normalIndex, int texCoordIndex, int tangentIndex, int binormalIndex) {
    if (!m_pFaceIndices) return 0;
    auto find = [this](uint32_t usage, int index) -> Channel* {
        if (index < 0) return nullptr;
        int found = FindChannel(usage, static_cast<uint32_t>(index), -1);
        return found < 0 ? nullptr : m_apChannels[found];
    };
    Channel* normal = find(UsageNormal, normalIndex);
    Channel* texCoord = find(UsageTexCoord, texCoordIndex);
    Channel* tangent = find(UsageTangent, tangentIndex);
    Channel* binormal = find(UsageBinormal, binormalIndex);
    // The normal channel has to be present with the right kind, but its values are not read: the
    // results are not made perpendicular to it.
    if (!normal || normal->pAttribute->GetKind() != KIND_FLOAT3) return 0;
    if (!texCoord || texCoord->pAttribute->GetKind() != KIND_FLOAT2) return 0;
    if (!tangent && !binormal) return 0;
    // Each result is written one per position: the attributes must hold them.
    for (Channel* out : {tangent, binormal}) {
        if (out && (out->pAttribute->GetKind() != KIND_FLOAT3 || out->pAttribute->GetCount() < m_VertexCount)) {
            return 0;
        }
    }

    FTArray<FVector3> tangents(FMEM_HEAP_DEFAULT);
    FTArray<FVector3> binormals(FMEM_HEAP_DEFAULT);
    tangents.AddZeroed(static_cast<int>(m_VertexCount));
    binormals.AddZeroed(static_cast<int>(m_VertexCount));
    for (uint32_t f = 0; f < m_FaceCount; f++) {
        uint32_t c[3];
        if (!GetFaceCorners(f, c)) continue;
        const float* t[3];
        // Texture coordinates are fetched by face corner, not by position, so faces on the two
        // sides of a texture seam each add their own gradient to the shared vertex.
        for (int k = 0; k < 3; k++) t[k] = ChannelElement(texCoord, 3 * f + k);
        if (!t[0] || !t[1] || !t[2]) continue;
        const FVector3& p0 = m_pVertices[c[0]];
        const FVector3& p1 = m_pVertices[c[1]];
        const FVector3& p2 = m_pVertices[c[2]];
        const float d1[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        const float d2[3] = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        // Treats one position component as a plane over the texture coordinates; the cross product
        // is that plane's normal, and its slopes are the change per unit of each coordinate.
        // Example: positions (0,0,0), (2,0,0), (0,2,0) with coordinates (0,0), (1,0), (0,1) give q
        // = (1,-2,0) for x, so dt is 2 and db is 0.
        for (int axis = 0; axis < 3; axis++) {
            FVector3 a(d1[axis], t[1][0] - t[0][0], t[1][1] - t[0][1]);
            FVector3 b(d2[axis], t[2][0] - t[0][0], t[2][1] - t[0][1]);
            FVector3 q = a ^ b;
            // q.x is the signed double area of the face in texture space and is the same for the
            // three axes. A face whose coordinates collapse to a line or point has no usable slope
            // and adds nothing; dividing would give infinities.
            if (FtFAbs(q.x) <= 1e-12f) continue;
            float dt = -q.y / q.x;
            float db = -q.z / q.x;
            for (int k = 0; k < 3; k++) {
                // Addressing the sum by axis relies on x, y and z being consecutive floats in the
                // vector.
                float* tangentSum = &tangents[static_cast<int>(c[k])].x;
                float* binormalSum = &binormals[static_cast<int>(c[k])].x;
                // Unlike the face normals, slopes are summed at full length, so a face whose
                // texture is stretched wider counts for more. The lengths disappear when the sums
                // are normalised below.
                tangentSum[axis] += dt;
                binormalSum[axis] += db;
            }
        }
    }
    FVector3* tangentOut = tangent ? static_cast<FVector3*>(tangent->pAttribute->GetAttributePtr()) : nullptr;
    FVector3* binormalOut = binormal ? static_cast<FVector3*>(binormal->pAttribute->GetAttributePtr()) : nullptr;
    for (uint32_t k = 0; k < m_VertexCount; k++) {
        int i = static_cast<int>(k);
        if (tangentOut) FtVec3Normalize(&tangentOut[k], &tangents[i]);
        if (binormalOut) FtVec3Normalize(&binormalOut[k], &binormals[i]);
    }
    // Both outputs now hold one element per position, so they move to the face list just as the
    // normals do.
    for (Channel* out : {tangent, binormal}) {
        if (!out) continue;
        m_pFaceIndices->AddRef();
        out->pIndices->Release();
        out->pIndices = m_pFaceIndices;
    }
    return 1;
}

void FMesh::EndianSwap(void* data, uint32_t count, uint32_t kind) {
    uint64_t words = uint64_t(count) * WordsPerElement(kind);
    uint8_t* bytes = static_cast<uint8_t*>(data);
    // Reverses each 32-bit word through a copy, which makes no demand on alignment. Applying it
    // twice restores the data, and WriteArray depends on that.
    for (uint64_t i = 0; i < words; i++) {
        uint32_t word;
        memcpy(&word, bytes + 4 * i, 4);
        word = __builtin_bswap32(word);
        memcpy(bytes + 4 * i, &word, 4);
    }
}

// Storage.

void FMesh::Serialize(FArchive& archive) {
    // The base class's part comes first in the stream in both directions. An archive that neither
    // loads nor stores goes no further.
    FResource::Serialize(archive);
    if (archive.IsLoading()) {
        LoadFrom(archive);
    } else if (archive.IsStoring()) {
        SaveTo(archive);
    }
}

void FMesh::SaveTo(FArchive& archive) {
    bool reversed = ArraysReversed(archive);
    // Without a face list the stored count is 0 whatever the member says, so the index lists at
    // the end are written with no entries too.
    uint32_t faceCount = m_pFaceIndices ? m_FaceCount : 0;
    archive << m_MeshFlags << m_VertexCount << faceCount;
    WriteArray(archive, m_pVertices, m_VertexCount, sizeof(FVector3), KIND_FLOAT3, reversed);
    if (m_pFaceIndices) {
        WriteArray(archive, m_pFaceIndices->GetIndexPtr(), faceCount * 3, 4, KIND_FLOAT1, reversed);
    }

    // Tables of the stored attributes and index lists, each entered once at
    // its first use.
    FTArray<Attribute*> attributes(FMEM_HEAP_DEFAULT);
    FTArray<Indices*> lists(FMEM_HEAP_DEFAULT);
    FTArray<StoredChannel> entries(FMEM_HEAP_DEFAULT);
    for (int i = 0; i < m_apChannels.GetCount(); i++) {
        const Channel* channel = m_apChannels[i];
        // Skipped channels leave no trace in the tables: an attribute used by nothing else is not
        // stored either. Channel flags are not written, so loaded channels start with flags of 0.
        if (channel->Flags & CHANNEL_TRANSIENT) continue;
        StoredChannel entry;
        // The table position becomes the stored number, which preserves sharing. If channels 0 and
        // 1 use one attribute and channel 2 another, they store 0, 0 and 1, and the shared data is
        // written once.
        entry.Attribute = attributes.PushBackUnique(channel->pAttribute);
        entry.Indices = channel->pIndices == m_pFaceIndices ? -1 : lists.PushBackUnique(channel->pIndices);
        entry.SubChannelID = channel->SubChannelID;
        entries.PushBack(entry);
    }
    archive << static_cast<uint32_t>(entries.GetCount());
    for (int i = 0; i < entries.GetCount(); i++) {
        archive << entries[i].Attribute << entries[i].Indices << entries[i].SubChannelID;
    }
    // Both table sizes precede the data. Attributes carry their own header because their lengths
    // differ; index lists need none, as each has three entries per stored face.
    archive << static_cast<uint32_t>(attributes.GetCount()) << static_cast<uint32_t>(lists.GetCount());
    for (int i = 0; i < attributes.GetCount(); i++) {
        Attribute* attribute = attributes[i];
        archive << attribute->GetUsage() << attribute->GetKind() << attribute->GetCount()
                << attribute->GetUsageIndex();
        WriteArray(archive, attribute->GetAttributePtr(), attribute->GetCount(), attribute->GetElementSize(),
                   attribute->GetKind(), reversed);
    }
    for (int i = 0; i < lists.GetCount(); i++) {
        WriteArray(archive, lists[i]->GetIndexPtr(), faceCount * 3, 4, KIND_FLOAT1, reversed);
    }
}

// Replaces the whole mesh. Each count is checked before memory is taken for it and each index
// before it can be used. After a failure the archive is marked failed and the mesh is empty, with
// its bounds stale.
void FMesh::LoadFrom(FArchive& archive) {
    Exit();
    m_MeshFlags |= kStaleBounds;
    if (archive.IsFailed()) return;
    bool reversed = ArraysReversed(archive);
    wchar_t reason[160];

    uint32_t flags = 0, vertexCount = 0, faceCount = 0;
    archive >> flags >> vertexCount >> faceCount;
    // The check comes before the allocation, so a damaged count fails the archive without asking
    // for its memory.
    if (!CheckStoredArray(archive, vertexCount, sizeof(FVector3), L"vertex count")) return;
    if (!SetVertexCount(vertexCount)) {
        archive.Fail(L"FMesh: no memory for the positions");
        return;
    }
    if (!ReadArray(archive, m_pVertices, vertexCount, sizeof(FVector3), KIND_FLOAT3, reversed, L"positions")) {
        Exit();
        return;
    }
    // The product is taken in 64 bits. Passing means at most 67108864 entries, so the 32-bit entry
    // count computed next cannot wrap.
    if (!CheckStoredArray(archive, uint64_t(faceCount) * 3, 4, L"face count")) {
        Exit();
        return;
    }
    // The lists read below fill every entry: they are not cleared first.
    const uint32_t entryCount = faceCount * 3;
    m_pFaceIndices = new (L"FMesh::Indices") Indices();
    if (!m_pFaceIndices || !m_pFaceIndices->SetIndexCount(entryCount, false)) {
        archive.Fail(L"FMesh: no memory for the face list");
        Exit();
        return;
    }
    // Must be set before any channel is added: AddChannel sizes a list from this count, and a
    // different value would resize the lists just read.
    m_FaceCount = faceCount;
    uint32_t* faces = m_pFaceIndices->GetIndexPtr();
    if (!ReadArray(archive, faces, entryCount, 4, KIND_FLOAT1, reversed, L"face list")) {
        Exit();
        return;
    }
    const uint32_t largestFace = LargestEntry(faces, entryCount);
    // The test is skipped without entries, because the largest entry is then reported as 0, which
    // would wrongly fail a mesh of no vertices.
    if (entryCount && largestFace >= vertexCount) {
        uint32_t i = FirstEntryFrom(faces, entryCount, vertexCount);
        FtStrPrintFW(reason, 160, L"FMesh: face index %u (entry %u) is not below the vertex count %u", faces[i], i,
                     vertexCount);
        archive.Fail(reason);
        Exit();
        return;
    }

    uint32_t channelCount = 0;
    archive >> channelCount;
    // 12 is the size of one channel entry, three 32-bit fields.
    if (!CheckStoredTable(archive, channelCount, 12, L"channel count")) {
        Exit();
        return;
    }
    FTArray<StoredChannel> entries(FMEM_HEAP_DEFAULT);
    entries.AddZeroed(static_cast<int>(channelCount));
    for (uint32_t i = 0; i < channelCount; i++) {
        StoredChannel& entry = entries[static_cast<int>(i)];
        // A read failure inside this loop is not tested here; the table checks that follow refuse
        // a failed archive before the entries are used.
        archive >> entry.Attribute >> entry.Indices >> entry.SubChannelID;
    }
    uint32_t attributeCount = 0, listCount = 0;
    archive >> attributeCount >> listCount;
    // An attribute takes at least its 16-byte header. An index list has no header and may be
    // empty, so its count is held only to the table bound; the bytes of each list are checked when
    // it is read.
    if (!CheckStoredTable(archive, attributeCount, 16, L"attribute count") ||
        !CheckStoredTable(archive, listCount, 0, L"index-list count")) {
        Exit();
        return;
    }

    // The tables hold the construction references until the channels have
    // theirs. Each grows once, to its stored count.
    FTArray<Attribute*> attributes(FMEM_HEAP_DEFAULT);
    FTArray<Indices*> lists(FMEM_HEAP_DEFAULT);
    attributes.SetGrow(attributeCount > 8 ? static_cast<int>(attributeCount) : 8);
    lists.SetGrow(listCount > 8 ? static_cast<int>(listCount) : 8);
    bool ok = true;
    for (uint32_t i = 0; ok && i < attributeCount; i++) {
        uint32_t usage = 0, kind = 0, count = 0, usageIndex = 0;
        archive >> usage >> kind >> count >> usageIndex;
        Attribute* attribute = new (L"FMesh::Attribute") Attribute(usage, kind, usageIndex);
        if (!attribute) {
            archive.Fail(L"FMesh: no memory for an attribute");
            ok = false;
            break;
        }
        // The attribute enters the table before anything else can fail, so the release loop at the
        // end frees it on each path. The index lists below follow the same rule.
        attributes.PushBack(attribute);
        ok = CheckStoredArray(archive, count, attribute->GetElementSize(), L"attribute element count");
        if (ok && !attribute->SetAttributeCount(count)) {
            archive.Fail(L"FMesh: no memory for an attribute's elements");
            ok = false;
        }
        ok = ok && ReadArray(archive, attribute->GetAttributePtr(), count, attribute->GetElementSize(), kind,
                             reversed, L"attribute elements");
    }
    for (uint32_t i = 0; ok && i < listCount; i++) {
        Indices* list = new (L"FMesh::Indices") Indices();
        if (!list) {
            archive.Fail(L"FMesh: no memory for an index list");
            ok = false;
            break;
        }
        lists.PushBack(list);
        // Each list repeats the length test because the earlier ones have used up part of the
        // stream.
        ok = CheckStoredArray(archive, entryCount, 4, L"index list");
        if (ok && !list->SetIndexCount(entryCount, false)) {
            archive.Fail(L"FMesh: no memory for an index list");
            ok = false;
        }
        ok = ok && ReadArray(archive, list->GetIndexPtr(), entryCount, 4, KIND_FLOAT1, reversed, L"index list");
    }
    // The largest entry of each list, for the channels' checks.
    FTArray<uint32_t> largest(FMEM_HEAP_DEFAULT);
    largest.SetGrow(lists.GetCount() > 8 ? lists.GetCount() : 8);
    for (int i = 0; ok && i < lists.GetCount(); i++) {
        // Scanning each list once here keeps the channel checks short when many channels share a
        // list.
        largest.PushBack(LargestEntry(lists[i]->GetIndexPtr(), entryCount));
    }

    // Every channel names entries of the tables, and its indices lie below its
    // attribute's element count.
    for (uint32_t i = 0; ok && i < channelCount; i++) {
        const StoredChannel& entry = entries[static_cast<int>(i)];
        // The stored number is signed, so a negative one is refused before the conversion that
        // would make it look large.
        if (entry.Attribute < 0 || static_cast<uint32_t>(entry.Attribute) >= attributeCount) {
            FtStrPrintFW(reason, 160, L"FMesh: channel %u names attribute %d of %u", i, entry.Attribute,
                         attributeCount);
            archive.Fail(reason);
            ok = false;
            break;
        }
        if (entry.Indices < -1 || (entry.Indices >= 0 && static_cast<uint32_t>(entry.Indices) >= listCount)) {
            FtStrPrintFW(reason, 160, L"FMesh: channel %u names index list %d of %u", i, entry.Indices, listCount);
            archive.Fail(reason);
            ok = false;
            break;
        }
        Attribute* attribute = attributes[entry.Attribute];
        // -1 stands for the face list, whose largest entry was found when the faces were checked.
        Indices* list = entry.Indices < 0 ? m_pFaceIndices : lists[entry.Indices];
        uint32_t listLargest = entry.Indices < 0 ? largestFace : largest[entry.Indices];
        // This is what lets a loaded channel's elements be read by its indices without going out
        // of range. A list can be valid for one attribute and not for another, so the test is made
        // per channel.
        if (entryCount && listLargest >= attribute->GetCount()) {
            uint32_t k = FirstEntryFrom(list->GetIndexPtr(), entryCount, attribute->GetCount());
            FtStrPrintFW(reason, 160, L"FMesh: channel %u index %u (entry %u) is not below its attribute's %u", i,
                         list->GetIndexPtr()[k], k, attribute->GetCount());
            archive.Fail(reason);
            ok = false;
        }
    }
    if (ok) m_apChannels.GrowTo(static_cast<int>(channelCount), sizeof(Channel*), alignof(Channel*));
    for (uint32_t i = 0; ok && i < channelCount; i++) {
        const StoredChannel& entry = entries[static_cast<int>(i)];
        Indices* list = entry.Indices < 0 ? m_pFaceIndices : lists[entry.Indices];
        // The channel takes references of its own, beside those the tables hold. The list already
        // has the right length, so it is not reallocated.
        if (AddChannel(attributes[entry.Attribute], list, entry.SubChannelID, 0) < 0) {
            archive.Fail(L"FMesh: no memory for a channel");
            ok = false;
        }
    }
    // Runs after success and failure alike. Attributes and lists that a channel adopted live on;
    // those no channel named are freed here.
    for (int i = 0; i < attributes.GetCount(); i++) attributes[i]->Release();
    for (int i = 0; i < lists.GetCount(); i++) lists[i]->Release();
    // Also takes away channels added before one failed, so a partly built mesh is never left
    // behind.
    if (!ok || archive.IsFailed()) {
        Exit();
        return;
    }
    // Stored flags are adopted only once the whole load has succeeded. The bounds are not in the
    // stream, so they are marked stale whatever the stored flags say.
    m_MeshFlags = flags | kStaleBounds;
}

// Queries.

int FMesh::Intersect(const FMatrix4& world, const FRay& ray, float* distance, FVector2* texCoords,
                     const FMatrix4* bones, uint32_t boneCount) {
    return IntersectRay(world, ray, 0.0f, false, distance, texCoords, bones, boneCount);
}

int FMesh::IntersectInflated(const FMatrix4& world, const FRay& ray, float inflate, float* distance,
                             const FMatrix4* bones, uint32_t boneCount) {
    return IntersectRay(world, ray, inflate, true, distance, nullptr, bones, boneCount);
}

int FMesh::IntersectRay(const FMatrix4& world, const FRay& ray, float inflate, bool inflated, float* distance,
                        FVector2* texCoords, const FMatrix4* bones, uint32_t boneCount) {
    // Set before any early return, so a miss leaves the largest float in the caller's variable.
    if (distance) *distance = kNoHit;
    const FSphere& sphere = GetBoundingSphere();

    // The bounding sphere, scaled by the largest axis scale of the placement,
    // rejects a missed mesh before any face is visited.
    FVector3 ones(1.0f, 1.0f, 1.0f), scaled, centre;
    // For a rotation with a uniform scale s, the transformed vector has length 1.73 * s, so its
    // largest component is at least s. The sphere may come out somewhat too large, which only
    // costs a few extra face tests.
    FtVec3TransformNormal(&scaled, &ones, &world);
    float scale = FtFAbs(scaled.x);
    if (FtFAbs(scaled.y) > scale) scale = FtFAbs(scaled.y);
    if (FtFAbs(scaled.z) > scale) scale = FtFAbs(scaled.z);
    FtVec3TransformCoord(&centre, &sphere.centre, &world);
    const FVector3& origin = ray.origin;
    const FVector3& direction = ray.direction;
    // Dividing by the squared length lets the direction have any length except zero. From the zero
    // point along (0,0,2) with the centre at (1,0,10), t0 is 20 / 4 = 5 and the closest point is
    // (0,0,10), at distance 1.
    float t0 = ((centre - origin) | direction) / (direction | direction);
    // A sphere behind the ray is measured from the origin, so it is kept only when the origin lies
    // within reach of it.
    FVector3 closest = t0 > 0.0f ? origin + direction * t0 : origin;
    float reach = sphere.radius * scale + (inflated ? inflate : 0.0f);
    if (closest.Distance(centre) > reach) return 0;
    if (!m_pFaceIndices) return 0;

    // One pointer serves both uses: normals to push corners outwards when inflating, or texture
    // coordinates to report the hit. Without a normal channel an inflated test leaves the corners
    // where they are.
    const Channel* extra = inflated ? BaseChannel(*this, UsageNormal, KIND_FLOAT3)
                                    : BaseChannel(*this, UsageTexCoord, KIND_FLOAT2);
    Skin skin = SkinOf(*this, bones, boneCount);

    int result = 0;
    float nearest = kNoHit;
    uint32_t nearestFace = 0;
    float nearestU = 0.0f, nearestV = 0.0f;
    for (uint32_t f = 0; f < m_FaceCount; f++) {
        uint32_t c[3];
        if (!GetFaceCorners(f, c)) continue;
        FVector3 w[3];
        for (int k = 0; k < 3; k++) {
            uint32_t corner = 3 * f + k;
            FVector3 p = m_pVertices[c[k]];
            // The order matters: bones move the corner in mesh space, the inflation follows the
            // normal turned by the same bones, and the placement in the world comes last.
            if (skin.Active()) p = SkinCorner(skin, corner, p, false);
            if (inflated) {
                FVector3 n(0.0f, 0.0f, 0.0f);
                if (const float* element = extra ? ChannelElement(extra, corner) : nullptr) {
                    n = FVector3(element[0], element[1], element[2]);
                    if (skin.Active()) n = SkinCorner(skin, corner, n, true);
                }
                p += n * inflate;
            }
            FtVec3TransformCoord(&w[k], &p, &world);
        }
        float t, u, v;
        // Written as a negated comparison so that a hit behind the origin, at the origin or with
        // an undefined parameter is passed over.
        if (!RayTriangle(origin, direction, w[0], w[1] - w[0], w[2] - w[0], t, u, v) || !(t > 0.0f)) continue;
        result = 1;
        // The strict comparison keeps the first face when two are hit at the same distance. The
        // face and its weights are remembered so that texture coordinates are blended once, after
        // the loop.
        if (t < nearest) {
            nearest = t;
            nearestFace = f;
            nearestU = u;
            nearestV = v;
        }
    }
    if (!result) return 0;
    if (distance && nearest < *distance) *distance = nearest;
    // u weights the second corner, v the third, and the first gets the rest. With coordinates
    // (0,0), (1,0), (0,1) and u = 0.25, v = 0.5 the result is (0.25, 0.5). The caller's value is
    // left alone on a miss or without a texture channel.
    if (texCoords && !inflated && extra) {
        const float* c0 = ChannelElement(extra, 3 * nearestFace);
        const float* c1 = ChannelElement(extra, 3 * nearestFace + 1);
        const float* c2 = ChannelElement(extra, 3 * nearestFace + 2);
        if (c0 && c1 && c2) {
            texCoords->x = c0[0] + nearestU * (c1[0] - c0[0]) + nearestV * (c2[0] - c0[0]);
            texCoords->y = c0[1] + nearestU * (c1[1] - c0[1]) + nearestV * (c2[1] - c0[1]);
        }
    }
    return 1;
}

int FMesh::Intersect(const FMatrix4& world, const FFrustum& frustum, const FMatrix4* bones, uint32_t boneCount) {
    // The tests run from cheap to costly: the placed box rejects the mesh, a single vertex inside
    // accepts it, and only then are faces visited.
    if (!frustum.IsBoxInside(GetBoundingBox(), world)) return 0;
    for (uint32_t i = 0; i < m_VertexCount; i++) {
        FVector3 placed;
        FtVec3TransformCoord(&placed, &m_pVertices[i], &world);
        if (frustum.IsPointInside(placed)) return 1;
    }
    if (!m_pFaceIndices) return 0;
    Skin skin = SkinOf(*this, bones, boneCount);
    for (uint32_t f = 0; f < m_FaceCount; f++) {
        uint32_t c[3];
        if (!GetFaceCorners(f, c)) continue;
        FVector3 w[3];
        for (int k = 0; k < 3; k++) {
            FVector3 p = m_pVertices[c[k]];
            if (skin.Active()) p = SkinCorner(skin, 3 * f + k, p, false);
            FtVec3TransformCoord(&w[k], &p, &world);
        }
        for (int k = 0; k < 3; k++) {
            // Covers edges 0-1, 1-2 and 2-0. An edge can cross the frustum while both its ends are
            // outside, which the vertex test cannot see. The segment takes a start and an offset,
            // not two end points.
            FLineSeg edge(w[k], w[(k + 1) % 3] - w[k]);
            if (frustum.IntersectLineSeg(edge)) return 1;
        }
    }
    return 0;
}

FVector3 FMesh::RandomEdgePoint() {
    // The face count is a divisor below, so a mesh without faces answers with the zero point
    // instead.
    if (!m_pFaceIndices || m_FaceCount == 0) return FVector3(0.0f, 0.0f, 0.0f);
    // The conversion to unsigned keeps the remainder from being negative. Faces are chosen by
    // number, so small and large ones are equally likely.
    uint32_t f = static_cast<uint32_t>(FtRand()) % m_FaceCount;
    uint32_t k = static_cast<uint32_t>(FtRand()) % 3;
    float t = FtFRand();
    uint32_t c[3];
    if (!GetFaceCorners(f, c)) return FVector3(0.0f, 0.0f, 0.0f);
    const FVector3& from = m_pVertices[c[k]];
    // The edge runs from corner k to the one before it: corner 0 pairs with 2, 1 with 0 and 2 with
    // 1.
    return from + (m_pVertices[c[(k + 2) % 3]] - from) * t;
}

// Shared by the surface and volume pickers; the corners and face number are handed back so that
// the latter can build the normal. When it returns false none of the outputs has been written.
bool FMesh::RandomFacePoint(FVector3* point, FVector3 corners[3], uint32_t* face) {
    if (!m_pFaceIndices || m_FaceCount == 0) return false;
    uint32_t f = static_cast<uint32_t>(FtRand()) % m_FaceCount;
    float s = FtFRand();
    float r = FtFRand();
    uint32_t c[3];
    if (!GetFaceCorners(f, c)) return false;
    // The point goes a share s from the first corner towards the second, then s * r along the
    // opposite edge's direction. The corner weights are 1 - s, s - s * r and s * r: they add up to
    // 1 and, for s and r from 0 to 1, keep the point on the face. s = 0.5 with r = 1 gives the
    // middle of the first and third corners.
    for (int k = 0; k < 3; k++) corners[k] = m_pVertices[c[k]];
    *face = f;
    *point = corners[0] + (corners[1] - corners[0]) * s + (corners[2] - corners[1]) * (s * r);
    return true;
}

FVector3 FMesh::RandomSurfacePoint() {
    FVector3 point, corners[3];
    uint32_t face = 0;
    return RandomFacePoint(&point, corners, &face) ? point : FVector3(0.0f, 0.0f, 0.0f);
}

// Starts on a random face, looks straight inwards for the opposite wall and picks a point between
// the two. It relies on faces whose normals e1 ^ e2 point outwards.
FVector3 FMesh::RandomVolumePoint() {
    FVector3 surface, corners[3];
    uint32_t f = 0;
    if (!RandomFacePoint(&surface, corners, &f)) return FVector3(0.0f, 0.0f, 0.0f);
    const FVector3& a = corners[0];
    const FVector3& b = corners[1];
    const FVector3& cc = corners[2];
    FVector3 normal = (b - a) ^ (cc - a);
    FtVec3Normalize(&normal, &normal);
    FVector3 inward = -normal;

    // The nearest face the inward ray leaves the mesh through: with the
    // face's edges taken in this order only faces turned along the ray count.
    float nearest = kNoHit;
    for (uint32_t g = 0; g < m_FaceCount; g++) {
        uint32_t d[3];
        // The starting face is left out because the ray begins on it and rounding could report it
        // as the wall.
        if (g == f || !GetFaceCorners(g, d)) continue;
        const FVector3& first = m_pVertices[d[0]];
        float t, u, v;
        if (!RayTriangle(surface, inward, first, m_pVertices[d[2]] - first, m_pVertices[d[1]] - first, t, u, v)) {
            continue;
        }
        if (t > 0.0f && t < nearest) nearest = t;
    }
    // An open mesh, or one whose faces face inwards, has no wall behind the point.
    if (nearest == kNoHit) return surface;
    // The inward vector has unit length, so the parameter is a distance. From the top of a unit
    // cube the wall is at 1, and a random value of 0.3 gives a point 0.3 below the top.
    return surface + inward * (FtFRand() * nearest);
}

// Generated meshes.

namespace {
// A mesh with normal, tangent, binormal and texture-coordinate channels on
// its face list, each attribute of `count` elements; null without memory.
// The attributes are handed back with their construction references.
FMesh* MakeSurfaceMesh(uint32_t count, uint32_t faceCount, FObject* outer, const FName& name,
                       const FName& storage, unsigned int flags, FMesh::Attribute* attributes[4]) {
    FMesh* mesh = new (outer, name, storage, flags) FMesh();
    if (!mesh) return nullptr;
    const uint32_t usages[4] = {FMesh::UsageNormal, FMesh::UsageTangent, FMesh::UsageBinormal,
                                FMesh::UsageTexCoord};
    const uint32_t kinds[4] = {FMesh::KIND_FLOAT3, FMesh::KIND_FLOAT3, FMesh::KIND_FLOAT3, FMesh::KIND_FLOAT2};
    bool ok = true;
    for (int i = 0; i < 4; i++) {
        // The loop goes on after a failure so that each of the four entries is assigned before the
        // clean-up looks at them.
        attributes[i] = new (L"FMesh::Attribute") FMesh::Attribute(usages[i], kinds[i], 0);
        ok = ok && attributes[i] && attributes[i]->SetAttributeCount(count);
    }
    // The faces come first because this creates the face list that the channels below share;
    // without it AddChannel would refuse them.
    ok = ok && mesh->SetFaceCount(faceCount) && mesh->SetVertexCount(count);
    for (int i = 0; ok && i < 4; i++) ok = mesh->AddChannel(attributes[i], mesh->GetFaceIndices(), -1, 0) >= 0;
    if (!ok) {
        // The construction references are dropped here, and releasing the mesh drops those of the
        // channels already added, so the caller has nothing to free.
        for (int i = 0; i < 4; i++) FtSafeRelease(attributes[i]);
        mesh->Release();
        FtLogf(FTextDevice::FORMAT_ERROR, L"FMesh: no memory for a generated mesh of %u vertices\n", count);
        return nullptr;
    }
    return mesh;
}

void FinishSurfaceMesh(FMesh* mesh, FMesh::Attribute* attributes[4]) {
    // Has to wait until positions, faces and texture coordinates are filled in, since the tangents
    // are derived from them. The channels keep the attributes alive after the builder's references
    // go.
    mesh->ComputeTangents(0, 0, 0, 0);
    for (int i = 0; i < 4; i++) attributes[i]->Release();
}
}  // namespace

FMesh* FtCreateSphereMesh(float radius, unsigned int longitudeSteps, unsigned int latitudeSteps, FObject* outer,
                          const FName& name, const FName& storage, unsigned int flags) {
    // Each direction has one more row of vertices than steps. 16 by 8 steps make 17 * 9 = 153
    // vertices and 256 faces. The 64-bit product is checked before it is narrowed, and the bound
    // also keeps the face count within 32 bits.
    uint64_t vertices = (uint64_t(longitudeSteps) + 1) * (uint64_t(latitudeSteps) + 1);
    if (longitudeSteps == 0 || latitudeSteps == 0 || vertices > kMaxSphereVertices) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FtCreateSphereMesh: %u x %u steps make no sphere\n", longitudeSteps,
               latitudeSteps);
        return nullptr;
    }
    const uint32_t l = longitudeSteps, m = latitudeSteps;
    FMesh::Attribute* attributes[4] = {};
    FMesh* mesh = MakeSurfaceMesh(static_cast<uint32_t>(vertices), 2 * l * m, outer, name, storage, flags,
                                  attributes);
    if (!mesh) return nullptr;

    FVector3* normals = static_cast<FVector3*>(attributes[0]->GetAttributePtr());
    FVector2* texCoords = static_cast<FVector2*>(attributes[3]->GetAttributePtr());
    FMatrix4 rotation;
    // The points are computed with the poles on the z axis; this quarter turn puts them on the y
    // axis.
    rotation.RotationX(FT_PI / 2.0f);
    for (uint32_t i = 0; i <= l; i++) {
        // The last column repeats the positions of the first but carries texture coordinate 1
        // instead of 0, so the texture does not run backwards across the closing strip.
        float theta = (2.0f * FT_PI / static_cast<float>(l)) * static_cast<float>(i);
        for (uint32_t j = 0; j <= m; j++) {
            // Runs from one pole to the other. The vertices of a pole coincide but have different
            // texture coordinates, one per column.
            float phi = (FT_PI / static_cast<float>(m)) * static_cast<float>(j) - FT_PI / 2.0f;
            uint32_t k = i * (m + 1) + j;
            FVector3 point(radius * FtCos(phi) * FtCos(theta), radius * FtCos(phi) * FtSin(theta),
                           radius * FtSin(phi));
            FtVec3TransformCoord(mesh->GetVertexPtr(static_cast<int>(k)), &point, &rotation);
            // The sphere is centred on the zero point, so the position itself, once normalised,
            // serves as the normal.
            FtVec3TransformNormal(&normals[k], &point, &rotation);
            FtVec3Normalize(&normals[k], &normals[k]);
            texCoords[k] = FVector2(static_cast<float>(i) / static_cast<float>(l),
                                    static_cast<float>(j) / static_cast<float>(m));
        }
    }
    uint32_t* faces = mesh->GetFaceIndices()->GetIndexPtr();
    for (uint32_t i = 0; i < l; i++) {
        for (uint32_t j = 0; j < m; j++) {
            // a and b are neighbours in adjacent columns, which lie m + 1 vertices apart. With m =
            // 8 the first cell has a = 0 and b = 9 and gives faces (0,9,1) and (9,10,1). In the
            // cells at the poles two corners coincide, so one of the two faces has no area.
            uint32_t a = i * (m + 1) + j;
            uint32_t b = (i + 1) * (m + 1) + j;
            const uint32_t corners[6] = {a, b, a + 1, b, b + 1, a + 1};
            memcpy(faces, corners, sizeof corners);
            faces += 6;
        }
    }
    FinishSurfaceMesh(mesh, attributes);
    return mesh;
}

FMesh* FtCreateQuadMesh(const FRect& position, const FRect& texture, const FMatrix4& transform, FObject* outer,
                        const FName& name, const FName& storage, unsigned int flags) {
    FMesh::Attribute* attributes[4] = {};
    FMesh* mesh = MakeSurfaceMesh(4, 2, outer, name, storage, flags, attributes);
    if (!mesh) return nullptr;
    FVector3* normals = static_cast<FVector3*>(attributes[0]->GetAttributePtr());
    FVector2* texCoords = static_cast<FVector2*>(attributes[3]->GetAttributePtr());
    // The order is left-top, right-top, left-bottom, right-bottom. The texture coordinates below
    // follow the same order, and the face indices depend on it.
    const FVector3 corners[4] = {FVector3(position.l, position.t, 0.0f), FVector3(position.r, position.t, 0.0f),
                                 FVector3(position.l, position.b, 0.0f), FVector3(position.r, position.b, 0.0f)};
    const FVector2 coordinates[4] = {FVector2(texture.l, texture.t), FVector2(texture.r, texture.t),
                                     FVector2(texture.l, texture.b), FVector2(texture.r, texture.b)};
    const FVector3 up(0.0f, 0.0f, 1.0f);
    for (int k = 0; k < 4; k++) {
        FtVec3TransformCoord(mesh->GetVertexPtr(k), &corners[k], &transform);
        FtVec3TransformNormal(&normals[k], &up, &transform);
        texCoords[k] = coordinates[k];
    }
    // The two faces share the diagonal from corner 1 to corner 2 and wind the same way. For a
    // rectangle with l < r and t < b their normals point along positive z before the transform, in
    // agreement with the stored normal.
    const uint32_t faces[6] = {1, 2, 0, 3, 2, 1};
    memcpy(mesh->GetFaceIndices()->GetIndexPtr(), faces, sizeof faces);
    FinishSurfaceMesh(mesh, attributes);
    return mesh;
}
