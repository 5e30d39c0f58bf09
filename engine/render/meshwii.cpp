/*
 * Turns a mesh into a display list for the hardware and replays it. The constructor picks the
 * usable channels, checks their indices, converts normal frames and float colours to per-corner
 * arrays, and records one list of triangles. Draw restores the saved vertex formats, points the
 * hardware at the arrays and calls the list. The list holds only indices, and positions and
 * unconverted attributes are read from the mesh's own memory, so that memory must stay in place
 * while the copy is drawn.
 */
#include "engine/render/meshwii.h"

#include <cmath>
#include <cstring>

#include "engine/system/memmanager.h"
#include "platform/os/os.h"

namespace {
// Bytes charged for the copy's own record.
constexpr uint32_t kMeshRecordBytes = 96;
// Display-list bytes reserved per face while recording: three corners of at
// most 12 index bytes, with room to spare.
constexpr uint32_t kListBytesPerFace = 60;

// Rounded to the nearest multiple of 32, halves up.
uint32_t RoundNearest32(uint32_t n) { return (n + 16) / 32 * 32; }

// Smallest element each array needs for what the hardware reads of it.
constexpr uint32_t kMinNormalBytes = 12;
// One RGBA8 colour. Wider float colours pass this test too and are converted by the constructor.
constexpr uint32_t kMinColorBytes = 4;
// Two floats, s and t.
constexpr uint32_t kMinTexCoordBytes = 8;

}  // namespace

FMesh::Channel* FMeshWii::StaticFindChannel(const FMesh* mesh, uint32_t usage, int32_t subChannel) {
    int index = mesh->FindChannel(usage, 0, subChannel);
    return index < 0 ? nullptr : mesh->GetChannel(index);
}

// Returns null for a channel that is absent, lacks data or indices, or has elements narrower than
// the hardware would read, so the constructor treats all these cases as a missing attribute.
FMesh::Channel* FMeshWii::StaticUsableChannel(const FMesh* mesh, uint32_t usage, int32_t subChannel,
                                              uint32_t minElement) {
    FMesh::Channel* channel = StaticFindChannel(mesh, usage, subChannel);
    if (!channel || !channel->pAttribute || !channel->pIndices || !channel->pIndices->GetIndexPtr()) return nullptr;
    if (!channel->pAttribute->GetAttributePtr() || channel->pAttribute->GetElementSize() < minElement) return nullptr;
    return channel;
}

void FMeshWii::StaticSetIndexedArray(GXAttr attr, GXCompCnt count, GXCompType type, const void* base,
                                     uint32_t bytes, uint32_t stride) {
    // The graphics processor reads main memory, not the CPU cache, so the array must be written
    // back before anything draws from it.
    DCFlushRange(const_cast<void*>(base), bytes);
    GXSetVtxDesc(attr, GX_INDEX16);
    GXSetVtxAttrFmt(GX_VTXFMT1, attr, count, type, 0);
    GXSetArray(attr, base, static_cast<uint8_t>(stride));
}

// Clamps to the range 0 to 1 and truncates: 0.5 gives 127, 1 and above give 255.
void FMeshWii::StaticColorToBytes(const float* color, uint8_t* out) {
    for (int i = 0; i < 4; i++) {
        float c = color[i];
        if (!(c > 0.0f)) c = 0.0f;  // NaN reads 0
        if (c > 1.0f) c = 1.0f;
        out[i] = static_cast<uint8_t>(c * 255.0f);
    }
}

// The constructor casts the counts and indices to 16 bits without checking, so a mesh should pass
// here first. Tangents and binormals are not tested because they are sent only through the
// per-corner frames, which are indexed by corner.
bool FMeshWii::StaticFits(const FMesh* mesh) {
    if (mesh->GetVertexCount() > MAX_VERTICES || mesh->GetFaceCount() > MAX_FACES) return false;
    // Every index the list sends must fit 16 bits.
    const uint32_t usages[] = {FMesh::UsageNormal, FMesh::UsageColor, FMesh::UsageTexCoord};
    for (uint32_t usage : usages) {
        const FMesh::Channel* channel = StaticFindChannel(mesh, usage, -1);
        // One element more than the vertex limit is allowed, since the highest index is then
        // MAX_VERTICES itself.
        if (channel && channel->pAttribute && channel->pAttribute->GetCount() > MAX_VERTICES + 1) return false;
    }
    return true;
}

// An early return for missing data or memory leaves m_Valid false and no list. Blocks allocated
// before such a return stay in their members for the destructor.
FMeshWii::FMeshWii(FMesh* mesh, FGraphicsDeviceWii* device)
    : FResourceWii(kMeshRecordBytes, device),
      m_VertexCount(static_cast<uint16_t>(mesh->GetVertexCount())),
      m_FaceCount(static_cast<uint16_t>(mesh->GetFaceCount())),
      m_pNBT(nullptr),
      m_pColors(nullptr),
      m_pDisplayList(nullptr),
      m_DisplayListSize(0),
      m_pPositions(mesh->GetVertexCount() ? mesh->GetVertexPtr(0) : nullptr),
      m_pTexCoordAttribute(nullptr),
      m_pNormalAttribute(nullptr),
      m_pTangentAttribute(nullptr),
      m_pBinormalAttribute(nullptr),
      m_pColorAttribute(nullptr),
      m_Valid(false),
      m_DrawsDirectly(false) {
    memset(m_VtxDesc, 0, sizeof m_VtxDesc);
    memset(m_VtxAttrFmt, 0, sizeof m_VtxAttrFmt);
    const uint32_t corners = 3u * m_FaceCount;
    const uint32_t* faces = mesh->GetFaceIndices() ? mesh->GetFaceIndices()->GetIndexPtr() : nullptr;
    if (!m_pPositions || !faces) return;

    FMesh::Channel* texCoords = StaticUsableChannel(mesh, FMesh::UsageTexCoord, -1, kMinTexCoordBytes);
    FMesh::Channel* normals = StaticUsableChannel(mesh, FMesh::UsageNormal, -1, kMinNormalBytes);
    FMesh::Channel* tangents = StaticUsableChannel(mesh, FMesh::UsageTangent, -1, kMinNormalBytes);
    FMesh::Channel* binormals = StaticUsableChannel(mesh, FMesh::UsageBinormal, -1, kMinNormalBytes);
    FMesh::Channel* colors = StaticUsableChannel(mesh, FMesh::UsageColor, -1, kMinColorBytes);
    if (texCoords) m_pTexCoordAttribute = texCoords->pAttribute;
    if (normals) m_pNormalAttribute = normals->pAttribute;
    if (tangents) m_pTangentAttribute = tangents->pAttribute;
    if (binormals) m_pBinormalAttribute = binormals->pAttribute;
    if (colors) m_pColorAttribute = colors->pAttribute;
    // A frame needs all three directions; if one is missing, the other tangent-space channel is
    // ignored and plain normals are used when present.
    const bool frame = normals && tangents && binormals;
    {
        // The index lists the display list or the per-corner arrays read.
        const FMesh::Channel* listed[] = {texCoords, normals, tangents, binormals, colors};
        bool inRange = mesh->GetFaceIndices()->GetIndexCount() >= corners;
        for (const FMesh::Channel* channel : listed) {
            if (channel && channel->pIndices->GetIndexCount() < corners) inRange = false;
        }
        // Indices the display list sends as they stand must lie inside their arrays.
        const FMesh::Channel* sentAsStored[] = {texCoords, frame ? nullptr : normals,
                                                colors && colors->pAttribute->GetKind() != FMesh::KIND_FLOAT4
                                                    ? colors
                                                    : nullptr};
        // Frames and float colours are left out of this check because their per-corner copies
        // write zeros for an index out of range. Face indices have no such copy and are tested
        // against the vertex count.
        for (uint32_t c = 0; inRange && c < corners; c++) {
            if (faces[c] >= mesh->GetVertexCount()) inRange = false;
            for (const FMesh::Channel* channel : sentAsStored) {
                if (channel && channel->pIndices->GetIndexPtr()[c] >= channel->pAttribute->GetCount()) inRange = false;
            }
        }
        if (!inRange) {
            // The hardware would read outside the arrays: the copy keeps no
            // list, and the mesh is drawn directly, where such an element
            // reads as zeros.
            m_DrawsDirectly = true;
            m_Valid = true;
            m_ByteSize = kMeshRecordBytes;
            return;
        }
    }

    // Normal frames per corner, each direction through its own channel.
    if (frame) {
        // 108 bytes a face is three corners of three 12-byte directions, so ten faces take 1080
        // bytes.
        m_pNBT = static_cast<uint8_t*>(
            FtMalloc(m_FaceCount * 108u, L"FMeshWii::FMeshWii: m_pNBT", FMEM_HEAP_DEFAULT, 32));
        if (!m_pNBT) return;
        // Normal, binormal, tangent is the order in which the hardware expects a frame. The
        // tangent of a corner thus starts 24 bytes into its element.
        const FMesh::Channel* parts[3] = {normals, binormals, tangents};
        for (uint32_t c = 0; c < corners; c++) {
            for (int k = 0; k < 3; k++) {
                const FMesh::Attribute* a = parts[k]->pAttribute;
                uint32_t i = parts[k]->pIndices->GetIndexPtr()[c];
                uint8_t* out = m_pNBT + c * NBT_SIZE + 12 * k;
                if (i < a->GetCount()) {
                    memcpy(out, static_cast<const uint8_t*>(a->GetAttributePtr()) + size_t(i) * a->GetElementSize(),
                           12);
                } else {
                    memset(out, 0, 12);
                }
            }
        }
    }
    // Float colours as bytes per corner.
    if (colors && colors->pAttribute->GetKind() == FMesh::KIND_FLOAT4) {
        // Three corners of four bytes each.
        m_pColors = static_cast<uint8_t*>(FtMalloc(m_FaceCount * 12u, L"FMeshWii: m_pColor", FMEM_HEAP_DEFAULT, 32));
        if (!m_pColors) return;
        const float* data = static_cast<const float*>(colors->pAttribute->GetAttributePtr());
        for (uint32_t c = 0; c < corners; c++) {
            uint32_t i = colors->pIndices->GetIndexPtr()[c];
            static const float kBlack[4] = {0, 0, 0, 0};
            StaticColorToBytes(i < colors->pAttribute->GetCount() ? data + 4 * size_t(i) : kBlack, m_pColors + 4 * c);
        }
    }

    // Starts from an empty description, so that no attribute left by an earlier draw gets into the
    // one saved below.
    GXClearVtxDesc();
    StaticSetIndexedArray(GX_VA_POS, GX_POS_XYZ, GX_F32, m_pPositions, m_VertexCount * 12u, 12);
    if (frame) {
        StaticSetIndexedArray(GX_VA_NBT, GX_NRM_NBT3, GX_F32, m_pNBT, corners * NBT_SIZE, NBT_SIZE);
    } else if (normals) {
        StaticSetIndexedArray(GX_VA_NRM, GX_NRM_XYZ, GX_F32, m_pNormalAttribute->GetAttributePtr(),
                              m_pNormalAttribute->GetCount() * m_pNormalAttribute->GetElementSize(),
                              m_pNormalAttribute->GetElementSize());
    }
    if (m_pColors) {
        StaticSetIndexedArray(GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, m_pColors, corners * 4, 4);
    } else if (colors) {
        StaticSetIndexedArray(GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, m_pColorAttribute->GetAttributePtr(),
                              m_pColorAttribute->GetCount() * m_pColorAttribute->GetElementSize(),
                              m_pColorAttribute->GetElementSize());
    }
    if (texCoords) {
        StaticSetIndexedArray(GX_VA_TEX0, GX_TEX_ST, GX_F32, m_pTexCoordAttribute->GetAttributePtr(),
                              m_pTexCoordAttribute->GetCount() * m_pTexCoordAttribute->GetElementSize(),
                              m_pTexCoordAttribute->GetElementSize());
    }
    // Draw restores these copies. They must be taken before the description is cleared at the end.
    GXGetVtxDescv(m_VtxDesc);
    GXGetVtxAttrFmtv(GX_VTXFMT1, m_VtxAttrFmt);

    // The display list, recorded into scratch memory and copied to its own block.
    const uint32_t scratchSize = RoundNearest32(kListBytesPerFace * m_FaceCount + 32);
    // Ten faces ask for 632 bytes and get 640. A display-list buffer must be aligned to 32 bytes
    // and a multiple of 32 long.
    uint8_t* scratch = static_cast<uint8_t*>(FtMalloc(scratchSize, L"", FMEM_HEAP_MEM1, 32));
    if (!scratch) {
        GXClearVtxDesc();
        return;
    }
    // Recording writes to memory past the CPU cache. Lines still cached for this block could later
    // be written back over the list, or be read in its place by the copy below.
    DCInvalidateRange(scratch, scratchSize);
    GXBeginDisplayList(scratch, scratchSize);
    if (corners) GXBegin(GX_TRIANGLES, GX_VTXFMT1, static_cast<uint16_t>(corners));
    for (uint32_t c = 0; c < corners; c++) {
        // The indices of a corner must follow the hardware's attribute order of position, normal,
        // colour, texture coordinate, and must match the description set above, because the list
        // is decoded by that description alone.
        GXPosition1x16(static_cast<uint16_t>(faces[c]));
        if (frame) {
            // GX_NRM_NBT3 takes one index for each direction. All three are the corner number, as
            // the hardware itself adds the offset of the binormal and tangent within the element.
            for (int k = 0; k < 3; k++) GXNormal1x16(static_cast<uint16_t>(c));
        } else if (normals) {
            GXNormal1x16(static_cast<uint16_t>(normals->pIndices->GetIndexPtr()[c]));
        }
        if (m_pColors) {
            // Converted colours are stored by corner and indexed by corner number; stored ones
            // keep their own index list.
            GXColor1x16(static_cast<uint16_t>(c));
        } else if (colors) {
            GXColor1x16(static_cast<uint16_t>(colors->pIndices->GetIndexPtr()[c]));
        }
        if (texCoords) GXTexCoord1x16(static_cast<uint16_t>(texCoords->pIndices->GetIndexPtr()[c]));
    }
    if (corners) GXEnd();
    uint32_t size = GXEndDisplayList();
    // A size of zero means that nothing usable was recorded, as when the list overflows its
    // buffer; a mesh with faces then stays invalid.
    if (size) {
        m_pDisplayList = static_cast<uint8_t*>(FtMalloc(size + 32, nullptr, FMEM_HEAP_DEFAULT, 32));
        if (m_pDisplayList) {
            memcpy(m_pDisplayList, scratch, size);
            m_DisplayListSize = size;
            // The copy was written through the CPU cache and must reach memory before the hardware
            // reads the list.
            DCFlushRange(m_pDisplayList, size);
        }
    }
    // A mesh without faces needs no list.
    m_Valid = m_pDisplayList != nullptr || corners == 0;
    FtFree(scratch);
    GXClearVtxDesc();

    // A list of 320 bytes counts as 352, from 337 rounded to the nearest 32, which makes 448 with
    // the record.
    m_ByteSize = kMeshRecordBytes + RoundNearest32(m_DisplayListSize + 17);
    if (m_pNBT) m_ByteSize += RoundNearest32(m_VertexCount * NBT_SIZE + 32);
}

// Releases only the blocks the constructor allocated; m_pPositions points into the mesh and is not
// freed.
FMeshWii::~FMeshWii() {
    FtFree(m_pNBT);
    FtFree(m_pColors);
    FtFree(m_pDisplayList);
}

// Does nothing without a list, which covers a failed copy, a mesh without faces and one marked to
// be drawn directly. The choice of arrays below must mirror the constructor's, because the
// recorded indices fit only those arrays.
void FMeshWii::Draw(uint32_t, uint32_t) {
    if (!m_pDisplayList) return;
    GXClearVtxDesc();
    GXSetVtxDescv(m_VtxDesc);
    GXSetVtxAttrFmtv(GX_VTXFMT1, m_VtxAttrFmt);
    GXSetArray(GX_VA_POS, m_pPositions, 12);
    // The frames are tested first, since m_pNormalAttribute is set for a mesh with frames too.
    if (m_pNBT) {
        GXSetArray(GX_VA_NBT, m_pNBT, NBT_SIZE);
    } else if (m_pNormalAttribute) {
        GXSetArray(GX_VA_NRM, m_pNormalAttribute->GetAttributePtr(),
                   static_cast<uint8_t>(m_pNormalAttribute->GetElementSize()));
    }
    // m_pColorAttribute is also set for float colours, whose data the RGBA8 format would misread,
    // so the converted bytes take precedence.
    if (m_pColors) {
        GXSetArray(GX_VA_CLR0, m_pColors, 4);
    } else if (m_pColorAttribute) {
        GXSetArray(GX_VA_CLR0, m_pColorAttribute->GetAttributePtr(),
                   static_cast<uint8_t>(m_pColorAttribute->GetElementSize()));
    }
    if (m_pTexCoordAttribute) {
        GXSetArray(GX_VA_TEX0, m_pTexCoordAttribute->GetAttributePtr(),
                   static_cast<uint8_t>(m_pTexCoordAttribute->GetElementSize()));
    }
    GXCallDisplayList(m_pDisplayList, m_DisplayListSize);
}
