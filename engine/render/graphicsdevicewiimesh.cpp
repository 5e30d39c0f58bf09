// Mesh and line drawing of the console's graphics device: cached copies of
// static meshes, the dynamic vertex buffers for meshes that change while
// drawn, and the per-draw set-up of light, stages and matrices.
#include <cstring>

#include "engine/graphics/mesh.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"
#include "engine/render/graphicsdevicewii.h"
#include "engine/render/meshwii.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"

namespace {
// Three floats.
constexpr uint32_t kPositionBytes = 12;
constexpr uint32_t kColorBytes = 4;
constexpr uint32_t kColorSlotBytes = 12;  // the colour array keeps 12 bytes a vertex, 4 used
// Room for a normal, a binormal and a tangent of 12 bytes each; a vertex with only a normal keeps
// the same stride.
constexpr uint32_t kNormalBytes = 36;
constexpr uint32_t kTexCoordBytes = 8;
// The most corners one dynamic draw writes: whole faces within a buffer.
constexpr uint32_t kCornersPerDraw = FGraphicsDeviceWii::DYNAMIC_VERTICES / 3 * 3;
// Lines sent in one primitive (two vertices each, a 16-bit count).
constexpr uint32_t kLinesPerPrimitive = 0x7FFF;

// Gives 32 for 32 and 64 for 33. DrawDynamic advances its fills by this, so each draw's arrays
// begin on a 32-byte boundary and share no cache line with the draw before.
uint32_t RoundUp32(uint32_t n) { return (n + 31) & ~31u; }

// Element of a channel at corner c (bytes), or null when its index is out of range.
const uint8_t* CornerElement(const FMesh::Channel* c, uint32_t corner) {
    // Only the index read here is checked. The corner itself is not, so the caller has to keep it
    // inside the index array.
    uint32_t i = c->pIndices->GetIndexPtr()[corner];
    if (i >= c->pAttribute->GetCount()) return nullptr;
    return static_cast<const uint8_t*>(c->pAttribute->GetAttributePtr()) + size_t(i) * c->pAttribute->GetElementSize();
}

// A null input gives zeros, so a corner with a bad index becomes a zero element instead of a read
// past the array.
void CopyCorner(uint8_t* out, const uint8_t* in, uint32_t bytes) {
    if (in) {
        memcpy(out, in, bytes);
    } else {
        memset(out, 0, bytes);
    }
}
}  // namespace

// Sets up the state a mesh draw needs before its vertices are sent. Stages and texture coordinate
// generators are rebuilt only when their dirty flag is set, while the matrices are loaded for each
// draw because no flag tracks them here.
void FGraphicsDeviceWii::PrepareDraw(bool hasColors) {
    ApplyLighting(hasColors);
    bool send = false;
    if (m_DirtyFlags & DIRTY_TEV_STAGES) {
        UpdateTevStages();
        m_DirtyFlags &= ~uint32_t(DIRTY_TEV_STAGES);
        send = true;
    }
    if (m_DirtyFlags & DIRTY_TEX_GENS) {
        UpdateTexGens();
        m_DirtyFlags &= ~uint32_t(DIRTY_TEX_GENS);
        send = true;
    }
    // Both rebuilds share one send, made after the two of them so that it carries their combined
    // result.
    if (send) SendTevProgramme();

    // World, then a mirror of z (the world's +z points away from the
    // viewer), then the view.
    GXSetCurrentMtx(GX_PNMTX0);
    FMatrix4 mirror, worldMirrored, position, inverse, normal;
    FtMatrixScaling(&mirror, 1.0f, 1.0f, -1.0f);
    FtMatrixMultiply(&worldMirrored, &m_World, &mirror);
    FtMatrixMultiply(&position, &worldMirrored, &m_View);
    // Normals take the inverse transpose of the position matrix, which keeps them perpendicular
    // under uneven scaling: where positions stretch by 2 in x, normals shrink by 0.5.
    FtMatrixInverse(&inverse, &position);
    FtMatrixTranspose(&normal, &inverse);
    GXLoadPosMtxImm(position.m, GX_PNMTX0);
    GXLoadNrmMtxImm(normal.m, GX_PNMTX0);
    // Has to follow the load of the normal matrix, because a generator of kind 2 replaces it.
    LoadTexGenMatrices(position, normal);

    // Both comparisons pass, so no pixel is dropped for its alpha.
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetTevColor(GX_TEVREG2, GXColor{1, 1, 1, 1});
    GXSetDstAlpha(GX_FALSE, 0);
    // Table 0 leaves the channels as they are, table 1 reads alpha in place of green and table 2
    // alpha in place of red.
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_ALPHA, GX_CH_BLUE, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_ALPHA, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
}

// Loads the matrix each generator needs, chosen by its kind; other kinds load nothing. It takes
// the matrices PrepareDraw computed, so they are not worked out twice.
void FGraphicsDeviceWii::LoadTexGenMatrices(const FMatrix4& position, const FMatrix4& normal) {
    for (uint32_t n = 0; n < m_TexGenCount; n++) {
        const TexGen& gen = m_TexGens[n];
        // A texture matrix fills three rows of matrix memory and ids count rows, so generator 2
        // uses GX_TEXMTX0 + 6, which is GX_TEXMTX2.
        const uint32_t id = GX_TEXMTX0 + 3 * n;
        switch (gen.Kind) {
            case 1:
                GXLoadTexMtxImm(m_TextureMatrices[m_TevStages[gen.DeviceStage].InputStage].m, id, GX_MTX3x4);
                break;
            case 2: {
                FMatrix4 scale, bump;
                // Bump generators run the binormal and tangent through the normal matrix, so the
                // scale of 0.01 sets how far the texture coordinates are shifted.
                FtMatrixScaling(&scale, 0.01f, 0.01f, 0.01f);
                FtMatrixMultiply(&bump, &position, &scale);
                GXLoadNrmMtxImm(bump.m, GX_PNMTX0);
                break;
            }
            case 3: {
                FMatrix4 scale, translation, post;
                // Maps a normal's x and y from -1..1 to texture coordinates in 0..1, with y
                // flipped: (1, 0, 0) gives (1, 0.5) and (0, 1, 0) gives (0.5, 0). The third
                // component becomes 0 * z + 1, so a divide by it changes nothing.
                FtMatrixScaling(&scale, 0.5f, -0.5f, 0.0f);
                FtMatrixTranslation(&translation, 0.5f, 0.5f, 1.0f);
                FtMatrixMultiply(&post, &scale, &translation);
                GXLoadTexMtxImm(normal.m, id, GX_MTX3x4);
                GXLoadTexMtxImm(post.m, GX_PTTEXMTX0 + 3 * n, GX_MTX3x4);
                break;
            }
            case 4:
            case 5: {
                FMatrix4 projected;
                // The projectors take the plain world position, without the mirror of z used for
                // drawing.
                FtMatrixMultiply(&projected, &m_World, gen.Kind == 4 ? &m_ProjectorA : &m_ProjectorB);
                GXLoadTexMtxImm(projected.m, id, GX_MTX3x4);
                break;
            }
            default:
                break;
        }
    }
}

// Draws a range of faces, from a cached copy where the mesh allows it and otherwise through
// DrawDynamic. A faceCount of 0xFFFFFFFF means the whole mesh. With prepareOnly the copy is made
// and counted as used, but nothing is drawn. Returns 0 for an unusable mesh or when memory runs
// out.
int FGraphicsDeviceWii::DrawMesh(FMesh* mesh, uint32_t firstFace, uint32_t faceCount, int subChannel,
                                 int prepareOnly) {
    if (!mesh || mesh->GetVertexCount() == 0 || !mesh->GetFaceIndices()) return 0;
    const uint32_t faces = mesh->GetFaceCount();
    // A mesh without faces may have no index array; it passes here and ends as an empty draw.
    if (faces && !mesh->GetFaceIndices()->GetIndexPtr()) return 0;
    // A mesh beyond the 16-bit limits of a copy is drawn directly.
    const bool cached = !(mesh->GetMeshFlags() & FMesh::FLAG_CHANGING) && FMeshWii::StaticFits(mesh);
    FMeshWii* copy = nullptr;
    if (cached) {
        const uint64_t key = mesh->GetResID();
        CacheItem* item = FindCacheItem(key);
        if (!item) {
            copy = FtNewResourceWii<FMeshWii>(L"FMeshWii", mesh, this);
            if (!copy || !copy->IsValid()) {
                FtLogf(FTextDevice::FORMAT_ERROR, L"FGraphicsDeviceWii::DrawMesh: no memory for a mesh copy\n");
                if (copy) copy->Release();
                return 0;
            }
            // Such a copy still goes into the cache, so the warning comes once for each copy made
            // and not with each draw.
            if (copy->DrawsDirectly()) {
                FName name = mesh->GetName();
                FtLogf(FTextDevice::FORMAT_WARNING,
                       L"FGraphicsDeviceWii::DrawMesh: the mesh \"%hs\" has indices beyond its arrays; it is drawn "
                       L"directly\n",
                       static_cast<const char*>(name));
            }
            // The new copy is not in the cache yet, so it cannot be among those released. The call
            // also forgets the bound textures, which SetTexture then sends again.
            if (m_CacheUsed + copy->GetByteSize() > m_CacheBudget) {
                ProvideVideoMemory(m_CacheUsed + copy->GetByteSize() - m_CacheBudget + 1);
            }
            item = InsertCacheItem(key, copy, uint32_t(key) & (CACHE_BUCKETS - 1), 0);
            if (!item) {
                copy->Release();
                return 0;
            }
        }
        copy = static_cast<FMeshWii*>(item->Resource);
        item->UseCount++;
        item->LastUse = m_FrameCounter;
    }
    if (faceCount == 0xFFFFFFFFu) faceCount = faces;
    // The face range stays inside the mesh.
    if (firstFace > faces) firstFace = faces;
    // With firstFace already limited the subtraction cannot wrap. For 100 faces, a start of 90 and
    // a count of 50 give 10 faces; a start of 120 becomes 100 and gives none.
    if (faceCount > faces - firstFace) faceCount = faces - firstFace;
    if (prepareOnly) return 1;

    if (copy && !copy->DrawsDirectly()) {
        PrepareDraw(copy->HasColors());
        copy->Draw(firstFace, faceCount);
        return 1;
    }
    // Asks for the colour channel with the same conditions as DrawDynamic, so the lighting set-up
    // agrees with the vertices that follow.
    PrepareDraw(FMeshWii::StaticUsableChannel(mesh, FMesh::UsageColor, subChannel, kColorBytes) != nullptr);
    return DrawDynamic(mesh, firstFace, faceCount, subChannel) ? 1 : 0;
}

// Makes m_DynamicBufferInUse name a buffer with room for the given corners, adding one if needed.
// It moves forward only and resets no fill, since queued draws may still read the earlier data.
// False means the request exceeds a whole buffer or memory ran out.
bool FGraphicsDeviceWii::UpdateDynamicVB(uint32_t corners) {
    // All four arrays must have room, as each draw advances all four fills. The sums are made in
    // 64 bits so that a large count cannot wrap and seem to fit.
    auto fits = [corners](const DynamicBuffer& b) {
        const uint64_t capacity = b.VertexCapacity;
        return b.PositionFill + uint64_t(corners) * kPositionBytes <= capacity * kPositionBytes &&
               b.ColorFill + uint64_t(corners) * kColorBytes <= capacity * kColorSlotBytes &&
               b.NormalFill + uint64_t(corners) * kNormalBytes <= capacity * kNormalBytes &&
               b.TexCoordFill + uint64_t(corners) * kTexCoordBytes <= capacity * kTexCoordBytes;
    };
    if (corners > DYNAMIC_VERTICES) return false;
    while (m_DynamicBufferInUse < m_DynamicBuffers.GetCount()) {
        if (fits(m_DynamicBuffers[m_DynamicBufferInUse])) return true;
        // Stops on the last buffer instead of stepping past it, so the index stays valid if the
        // allocation below fails.
        if (m_DynamicBufferInUse + 1 >= m_DynamicBuffers.GetCount()) break;
        m_DynamicBufferInUse++;
    }
    DynamicBuffer buffer;
    memset(&buffer, 0, sizeof buffer);
    buffer.VertexCapacity = DYNAMIC_VERTICES;
    buffer.PositionCapacity = DYNAMIC_VERTICES * kPositionBytes;
    buffer.Positions = static_cast<uint8_t*>(FtMalloc(DYNAMIC_VERTICES * kPositionBytes, nullptr, FMEM_HEAP_DEFAULT, 32));
    buffer.Colors = static_cast<uint8_t*>(FtMalloc(DYNAMIC_VERTICES * kColorSlotBytes, nullptr, FMEM_HEAP_DEFAULT, 32));
    buffer.Normals = static_cast<uint8_t*>(FtMalloc(DYNAMIC_VERTICES * kNormalBytes, nullptr, FMEM_HEAP_DEFAULT, 32));
    buffer.TexCoords = static_cast<uint8_t*>(FtMalloc(DYNAMIC_VERTICES * kTexCoordBytes, nullptr, FMEM_HEAP_DEFAULT, 32));
    const int index = m_DynamicBuffers.GetCount();
    if (buffer.Positions && buffer.Colors && buffer.Normals && buffer.TexCoords) {
        m_DynamicBuffers.AddZeroed(1);
        // The array may fail to grow. The new memory passes to it only when the count shows that
        // it did; otherwise the four blocks are freed below.
        if (m_DynamicBuffers.GetCount() == index + 1) {
            m_DynamicBuffers[index] = buffer;
            m_DynamicBufferInUse = index;
            return true;
        }
    }
    FtLogf(FTextDevice::FORMAT_ERROR, L"FGraphicsDeviceWii: no memory for a dynamic vertex buffer\n");
    FtFree(buffer.Positions);
    FtFree(buffer.Colors);
    FtFree(buffer.Normals);
    FtFree(buffer.TexCoords);
    return false;
}

// Writes every face corner as a vertex of its own, because the channels may each have their own
// indices. Afterwards one running number serves all attributes. The face range must already lie
// within the mesh, as DrawMesh ensures. On false, earlier parts of a split draw have already been
// sent.
bool FGraphicsDeviceWii::DrawDynamic(FMesh* mesh, uint32_t firstFace, uint32_t faceCount, int subChannel) {
    auto usable = [mesh, subChannel](uint32_t usage, uint32_t minElement) -> const FMesh::Channel* {
        return FMeshWii::StaticUsableChannel(mesh, usage, subChannel, minElement);
    };
    const FMesh::Channel* positions = usable(FMesh::UsagePosition, kPositionBytes);
    const FMesh::Channel* texCoords = usable(FMesh::UsageTexCoord, kTexCoordBytes);
    const FMesh::Channel* normals = usable(FMesh::UsageNormal, 12);
    const FMesh::Channel* binormals = usable(FMesh::UsageBinormal, 12);
    const FMesh::Channel* tangents = usable(FMesh::UsageTangent, 12);
    const FMesh::Channel* colors = usable(FMesh::UsageColor, kColorBytes);
    // The hardware format takes all three vectors or the normal alone, so a lone binormal or
    // tangent is ignored.
    const bool frame = normals && binormals && tangents;
    const uint32_t* faceIndices = mesh->GetFaceIndices()->GetIndexPtr();
    const uint32_t vertexCount = mesh->GetVertexCount();

    uint32_t corner = 3 * firstFace;
    uint32_t left = 3 * faceCount;
    // A draw larger than a buffer is split into draws of whole faces.
    while (left > 0) {
        // If a buffer held 1000 vertices, a part would be 999 corners: a face is never cut in two.
        const uint32_t n = left < kCornersPerDraw ? left : kCornersPerDraw;
        if (!UpdateDynamicVB(n)) return false;
        // Taken anew for each part, since UpdateDynamicVB may switch buffers or grow the array and
        // move its elements.
        DynamicBuffer& b = m_DynamicBuffers[m_DynamicBufferInUse];
        uint8_t* pos = b.Positions + b.PositionFill;
        uint8_t* tex = b.TexCoords + b.TexCoordFill;
        uint8_t* nbt = b.Normals + b.NormalFill;
        uint8_t* col = b.Colors + b.ColorFill;
        for (uint32_t k = 0; k < n; k++, corner++) {
            if (positions) {
                CopyCorner(pos + k * kPositionBytes, CornerElement(positions, corner), kPositionBytes);
            } else {
                // Without a usable position channel the face indices lead straight to the mesh's
                // own vertices, with the same zero result for an index out of range.
                uint32_t v = faceIndices[corner];
                CopyCorner(pos + k * kPositionBytes,
                           v < vertexCount ? reinterpret_cast<const uint8_t*>(mesh->GetVertexPtr(int(v))) : nullptr,
                           kPositionBytes);
            }
            if (texCoords) CopyCorner(tex + k * kTexCoordBytes, CornerElement(texCoords, corner), kTexCoordBytes);
            if (frame) {
                CopyCorner(nbt + k * kNormalBytes, CornerElement(normals, corner), 12);
                CopyCorner(nbt + k * kNormalBytes + 12, CornerElement(binormals, corner), 12);
                CopyCorner(nbt + k * kNormalBytes + 24, CornerElement(tangents, corner), 12);
            } else if (normals) {
                CopyCorner(nbt + k * kNormalBytes, CornerElement(normals, corner), 12);
            }
            if (colors) {
                const uint8_t* c = CornerElement(colors, corner);
                if (!c) {
                    memset(col + k * kColorBytes, 0, kColorBytes);
                } else if (colors->pAttribute->GetKind() == FMesh::KIND_FLOAT4) {
                    FMeshWii::StaticColorToBytes(reinterpret_cast<const float*>(c), col + k * kColorBytes);
                } else {
                    memcpy(col + k * kColorBytes, c, kColorBytes);
                }
            }
        }

        // Attributes left over from an earlier draw would make the hardware expect data that this
        // one does not send.
        GXClearVtxDesc();
        FMeshWii::StaticSetIndexedArray(GX_VA_POS, GX_POS_XYZ, GX_F32, pos, n * kPositionBytes, kPositionBytes);
        if (frame) {
            FMeshWii::StaticSetIndexedArray(GX_VA_NBT, GX_NRM_NBT3, GX_F32, nbt, n * kNormalBytes, kNormalBytes);
        } else if (normals) {
            FMeshWii::StaticSetIndexedArray(GX_VA_NRM, GX_NRM_XYZ, GX_F32, nbt, n * kNormalBytes, kNormalBytes);
        }
        if (colors) FMeshWii::StaticSetIndexedArray(GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, col, n * kColorBytes, kColorBytes);
        if (texCoords) {
            FMeshWii::StaticSetIndexedArray(GX_VA_TEX0, GX_TEX_ST, GX_F32, tex, n * kTexCoordBytes, kTexCoordBytes);
        }
        // The hardware expects exactly n vertices, each with its enabled attributes in the order
        // position, normal, colour, texture coordinate. The conditions in the loop must match the
        // arrays set above.
        GXBegin(GX_TRIANGLES, GX_VTXFMT1, static_cast<uint16_t>(n));
        for (uint32_t k = 0; k < n; k++) {
            const uint16_t i = static_cast<uint16_t>(k);
            GXPosition1x16(i);
            if (frame) {
                // The NBT3 format reads an index for each of the three vectors, at offsets 0, 12
                // and 24 of the same 36-byte element.
                GXNormal1x16(i);
                GXNormal1x16(i);
                GXNormal1x16(i);
            } else if (normals) {
                GXNormal1x16(i);
            }
            if (colors) GXColor1x16(i);
            if (texCoords) GXTexCoord1x16(i);
        }
        GXEnd();
        // Three corners advance positions by 64 (36 rounded up), texture coordinates by 32,
        // normals by 128 and colours by 32. The next draw then writes behind data the hardware may
        // not have read yet.
        b.PositionFill += RoundUp32(n * kPositionBytes);
        b.TexCoordFill += RoundUp32(n * kTexCoordBytes);
        b.NormalFill += RoundUp32(n * kNormalBytes);
        b.ColorFill += RoundUp32(n * kColorBytes);
        left -= n;
    }
    return true;
}

// Takes two points a line, with one colour for each point or null for white. Vertices go directly
// into the command stream, so neither the cache nor the dynamic buffers are involved. It bypasses
// PrepareDraw and sets its own stage and matrix.
int FGraphicsDeviceWii::DrawLines(const FVector3* points, uint32_t lineCount, const FColor* colors) {
    if (!points) return 0;
    if (lineCount == 0) return 1;
    GXClearVtxDesc();
    // Widths count in sixths of a pixel, so this is one pixel.
    GXSetLineWidth(6, GX_TO_ONE);
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    if (colors) {
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    }
    GXSetNumTevStages(1);
    GXSetNumTexGens(0);
    if (colors) {
        // A stage computes d + (1 - c) * a + c * b. With the first three inputs zero, the last one
        // passes through unchanged, here the vertex colour.
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    } else {
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C2);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A2);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
        // PrepareDraw loads this register again for each mesh draw, so the white does not carry
        // over.
        GXSetTevColor(GX_TEVREG2, GXColor{255, 255, 255, 255});
    }
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);

    GXSetCurrentMtx(GX_PNMTX0);
    FMatrix4 mirror, worldMirrored, position;
    FtMatrixScaling(&mirror, 1.0f, 1.0f, -1.0f);
    FtMatrixMultiply(&worldMirrored, &m_World, &mirror);
    // The same product as in PrepareDraw, so lines and meshes land in the same space; no normal
    // matrix is needed as lighting is off.
    FtMatrixMultiply(&position, &worldMirrored, &m_View);
    GXLoadPosMtxImm(position.m, GX_PNMTX0);
    GXSetNumChans(1);
    const GXColorSrc source = colors ? GX_SRC_VTX : GX_SRC_REG;
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, source, source, GX_LIGHT_NULL, GX_DF_CLAMP, GX_AF_NONE);

    // One primitive holds at most 0x7FFF lines.
    for (uint32_t first = 0; first < lineCount; first += kLinesPerPrimitive) {
        // 40000 lines go out as 32767 and then 7233. The first part has 65534 vertices; one more
        // line would make 65536, which wraps to 0 in 16 bits.
        uint32_t lines = lineCount - first < kLinesPerPrimitive ? lineCount - first : kLinesPerPrimitive;
        GXBegin(GX_LINES, GX_VTXFMT1, static_cast<uint16_t>(2 * lines));
        for (uint32_t i = 2 * first; i < 2 * (first + lines); i++) {
            GXPosition3f32(points[i].x, points[i].y, points[i].z);
            // An FColor holds blue, green, red, alpha; the hardware takes red first.
            if (colors) GXColor4u8(colors[i].r, colors[i].g, colors[i].b, colors[i].a);
        }
        GXEnd();
    }
    // The stage and generator set-up was overwritten above. Without these flags the next mesh
    // would be drawn with the settings for lines.
    m_DirtyFlags |= DIRTY_TEV_STAGES | DIRTY_TEX_GENS;
    return 1;
}
