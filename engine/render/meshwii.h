// The graphics device's copy of a static mesh: the vertex arrays in a layout
// the hardware indexes directly (the mesh's own positions and attributes in
// place; normal frames and float colours rebuilt per corner, since the
// hardware cannot index them through separate channels) and a display list
// of one indexed triangle per face. Vertex format 1, 16-bit indices sent per
// corner in the order position, normal frame (three times) or normal,
// colour, texture coordinate.
//
// The copy keeps raw pointers into the mesh: it is used only while the mesh
// it was built from is drawn under the same resource id.
#pragma once

#include <cstdint>

#include "engine/graphics/mesh.h"
#include "engine/render/resourcewii.h"
#include "platform/gx/gx.h"

class FMeshWii : public FResourceWii {
public:
    // Bytes of one corner's normal frame: normal, binormal, tangent.
    static constexpr uint32_t NBT_SIZE = 36;
    // The largest mesh a copy can index with 16-bit indices and one primitive
    // of 3 x faces vertices; larger meshes are drawn through the dynamic path.
    static constexpr uint32_t MAX_VERTICES = 65535;
    static constexpr uint32_t MAX_FACES = 21845;

    // Builds the copy; IsValid tells whether its memory could be had.
    FMeshWii(FMesh* mesh, FGraphicsDeviceWii* device);
    // Frees the normal frames, colours and display list.
    ~FMeshWii() override;

    bool IsValid() const { return m_Valid; }
    // True when an index of the mesh lies beyond its array (or a list is
    // shorter than the faces): the copy holds no list, and the device draws
    // the mesh directly, reading such an element as zeros.
    bool DrawsDirectly() const { return m_DrawsDirectly; }
    // Draws every face (the range is not used: a copy always draws the whole mesh).
    void Draw(uint32_t firstFace, uint32_t faceCount);

    // True when the mesh fits the 16-bit limits of a copy.
    static bool StaticFits(const FMesh* mesh);
    // The channel of a usage (usage index 0) for a sub-channel id: the first
    // with that id, else the last base one; null when there is none.
    static FMesh::Channel* StaticFindChannel(const FMesh* mesh, uint32_t usage, int32_t subChannel);
    // The same, or null when the channel's elements are smaller than
    // minElement bytes or it lacks indices or data (the hardware would read
    // past the attribute's end).
    static FMesh::Channel* StaticUsableChannel(const FMesh* mesh, uint32_t usage, int32_t subChannel,
                                               uint32_t minElement);
    // Describes an attribute of vertex format 1 as sent by 16-bit index and
    // points it at its array (bytes long), flushed from the data cache first.
    static void StaticSetIndexedArray(GXAttr attr, GXCompCnt count, GXCompType type, const void* base,
                                      uint32_t bytes, uint32_t stride);
    // Float colour to the bytes red, green, blue, alpha: each component
    // clamped to 0..1 (non-finite reads 0), times 255, truncated.
    static void StaticColorToBytes(const float* color, uint8_t* out);

    bool HasNormalFrame() const { return m_pNBT != nullptr; }
    bool HasColors() const { return m_pColorAttribute != nullptr; }
    uint32_t GetDisplayListSize() const { return m_DisplayListSize; }
    const uint8_t* GetColorArray() const { return m_pColors; }

private:
    GXVtxDescList m_VtxDesc[GX_MAX_VTXDESCLIST_SZ];
    GXVtxAttrFmtList m_VtxAttrFmt[GX_MAX_VTXATTRFMTLIST_SZ];
    uint16_t m_VertexCount;
    uint16_t m_FaceCount;
    uint8_t* m_pNBT;
    uint8_t* m_pColors;
    uint8_t* m_pDisplayList;
    uint32_t m_DisplayListSize;
    const FVector3* m_pPositions;
    FMesh::Attribute* m_pTexCoordAttribute;
    FMesh::Attribute* m_pNormalAttribute;
    FMesh::Attribute* m_pTangentAttribute;
    FMesh::Attribute* m_pBinormalAttribute;
    FMesh::Attribute* m_pColorAttribute;
    // Host addition: false when memory for the copy could not be had.
    bool m_Valid;
    bool m_DrawsDirectly;
};
