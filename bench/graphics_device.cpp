// One frame drawn through the Wii graphics device and the Wii shader's
// passes, against the same frame made of GX calls directly, in one run. The
// frame (as bench_gx_frame's): a 280 x 280 depth-only shadow pass copied out
// of a depth target as Z16; 64 lit meshes of 96 triangles (bilinear RGB565
// texture, a modulate stage and the specular stage, LEQUAL depth, back faces
// culled) over the 640 x 456 picture; 8 blended quads on a quarter of it;
// the display copy. The device may take at most 1.25 times the direct calls.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/app/registration.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/texture.h"
#include "engine/render/graphicsdevicewii.h"
#include "engine/render/texturewii.h"
#include "engine/render/viewportwii.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "platform/gx/gx.h"
#include "platform/os/os.h"
#include "platform/vi/viframe.h"
#include "threadtime.h"

namespace {

constexpr int kWidth = 640, kHeight = 456;
constexpr int kMeshes = 64;
constexpr int kQuadsX = 8, kQuadsY = 6;  // 96 triangles a mesh
constexpr int kShadow = 280;
constexpr int kRounds = 30;
constexpr float kEyeDepth = 10.0f;
// The perspective in BuildWorld opens 60 degrees from top to bottom, so half of it is pi / 6. At
// depth 10 the picture is 2 * 10 * tan(30 degrees) = 11.55 units high, and 456 / 11.55 gives about
// 39.5 pixels a unit. Sizes given in pixels hold only at that depth.
const float kPixelsPerUnit = float(kHeight / (2.0 * kEyeDepth * std::tan(M_PI / 6)));

// A gently curved patch of 98 x 74 pixels; world z points away from the
// viewer, so its bulge and normals are negated here.
FMesh* BuildPatch(int seed) {
    const float w = 98.0f / kPixelsPerUnit, h = 74.0f / kPixelsPerUnit;
    FMesh* mesh = new (nullptr, FName::NONE, FName::NONE, 0) FMesh();
    const uint32_t vertices = (kQuadsX + 1) * (kQuadsY + 1);
    mesh->SetFaceCount(kQuadsX * kQuadsY * 2);
    mesh->SetVertexCount(vertices);
    FMesh::Attribute* normals = new FMesh::Attribute(FMesh::UsageNormal, FMesh::KIND_FLOAT3, 0);
    FMesh::Attribute* uvs = new FMesh::Attribute(FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, 0);
    normals->SetAttributeCount(vertices);
    uvs->SetAttributeCount(vertices);
    float* n = static_cast<float*>(normals->GetAttributePtr());
    float* t = static_cast<float*>(uvs->GetAttributePtr());
    for (int j = 0; j <= kQuadsY; ++j) {
        for (int i = 0; i <= kQuadsX; ++i) {
            // Vertices run row by row, 9 to a row, so k goes from 0 to 62. The face loop below
            // relies on the same numbering.
            const int k = j * (kQuadsX + 1) + i;
            float u = float(i) / kQuadsX, v = float(j) / kQuadsY;
            float bulge = 0.15f * std::sin(3.0f * u + seed) * std::cos(2.0f * v);
            *mesh->GetVertexPtr(k) = FVector3((u - 0.5f) * w, (0.5f - v) * h, -bulge);
            // The slopes of the bulge's sine and cosine factors, taken separately. With a z of -1
            // the vector is then scaled to unit length, so the normal faces the viewer.
            float nx = -0.45f * std::cos(3.0f * u + seed), ny = 0.3f * std::sin(2.0f * v);
            float len = std::sqrt(nx * nx + ny * ny + 1.0f);
            n[3 * k] = nx / len, n[3 * k + 1] = ny / len, n[3 * k + 2] = -1.0f / len;
            t[2 * k] = 2.0f * u, t[2 * k + 1] = 1.5f * v;
        }
    }
    uint32_t* faces = mesh->GetFaceIndices()->GetIndexPtr();
    for (int j = 0; j < kQuadsY; ++j) {
        for (int i = 0; i < kQuadsX; ++i) {
            // The corners go round the quad: a, its right neighbour b, c below b, and d below a.
            // Quad 0 has 0, 1, 10 and 9, giving triangles 0 1 10 and 0 10 9. Both wind the same
            // way, which matters because back faces are culled.
            uint32_t a = uint32_t(j * (kQuadsX + 1) + i), b = a + 1, c = a + kQuadsX + 2, d = a + kQuadsX + 1;
            for (uint32_t k : {a, b, c, a, c, d}) *faces++ = k;
        }
    }
    // The order of these two calls is relied on: DirectFrame reads channel 0 as the normals and
    // channel 1 as the texture coordinates. Both share the position's face indices, so one index
    // serves all three arrays in RecordList.
    mesh->AddChannel(normals, mesh->GetFaceIndices(), -1, 0);
    mesh->AddChannel(uvs, mesh->GetFaceIndices(), -1, 0);
    normals->Release();
    uvs->Release();
    return mesh;
}

// Where mesh k lies: an 8 x 8 grid, alternately nearer and farther.
FMatrix4 MeshWorld(int k) {
    // Patches of 98 x 74 pixels stand 80 x 57 apart, so neighbours overlap and the depth test has
    // work to do. The depth step (k * 5) % 8 runs 0, 5, 2, 7, 4, 1, 6, 3 along a row, from 10.00
    // to 10.35; it repeats in each row, so a column shares one depth.
    FMatrix4 m;
    FtMatrixTranslation(&m, (float(k % 8) - 3.5f) * 80.0f / kPixelsPerUnit,
                        (float(k / 8) - 3.5f) * 57.0f / kPixelsPerUnit, kEyeDepth + 0.05f * float((k * 5) % 8));
    return m;
}

// 8 quads of 160 x 57 pixels, half transparent, with a colour per corner.
FMesh* BuildQuads() {
    FMesh* mesh = new (nullptr, FName::NONE, FName::NONE, 0) FMesh();
    mesh->SetFaceCount(16);
    mesh->SetVertexCount(32);
    FMesh::Attribute* colours = new FMesh::Attribute(FMesh::UsageColor, FMesh::KIND_FLOAT4, 0);
    colours->SetAttributeCount(32);
    float* c = static_cast<float*>(colours->GetAttributePtr());
    uint32_t* faces = mesh->GetFaceIndices()->GetIndexPtr();
    for (uint32_t q = 0; q < 8; ++q) {
        // Four quads of 160 fill the width of 640, and two rows of 57 are a quarter of the height
        // of 456. Quad 5, for example, spans x 160 to 320 and y 177 to 234.
        float x0 = float((q % 4) * 160), y0 = float(120 + (q / 4) * 57), x1 = x0 + 160, y1 = y0 + 57;
        const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (uint32_t k = 0; k < 4; k++) {
            *mesh->GetVertexPtr(int(4 * q + k)) = FVector3(corners[k][0], corners[k][1], 0.05f);
            float* rgba = c + 4 * (4 * q + k);
            // Red passes 1 for the last quad: 40 * 7 / 255 is about 1.1. SetUpDirect therefore
            // clamps before it converts to bytes.
            rgba[0] = float(40 * q) / 255.0f, rgba[1] = 200.0f / 255.0f, rgba[2] = float(255 - 30 * q) / 255.0f;
            rgba[3] = 128.0f / 255.0f;
        }
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) *faces++ = 4 * q + k;
    }
    mesh->AddChannel(colours, mesh->GetFaceIndices(), -1, 0);
    colours->Release();
    return mesh;
}

// Makes the texture that both paths draw with: the device takes it as it is, and SetUpDirect makes
// its own tiled copy of the pixels.
FTexture* BuildTexture() {
    FTexture* texture = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
    texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_R5G6B5, 64, 64, 0, 1, 0);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The offsets keep each part inside its bits: red 1 to 31, green 1 to 63, blue 0 to
            // 31. No part can spill into its neighbour when they are shifted together.
            uint32_t r = uint32_t(16 + 15 * std::sin(x * 0.3)), g = uint32_t(32 + 31 * std::cos(y * 0.2)),
                     b = uint32_t((x ^ y) & 31);
            uint16_t v = uint16_t(r << 11 | g << 5 | b);
            uint8_t* p = texture->GetPixels(0, 0) + 2 * (y * 64 + x);
            // The high byte goes first, the console's byte order, whatever the host's is. Texel
            // (0, 0) has red 16, green 63 and blue 0, so v is 0x87E0 and the bytes are 87 E0.
            p[0] = uint8_t(v >> 8), p[1] = uint8_t(v);
        }
    }
    return texture;
}

// What both paths draw. BuildWorld fills it once, and the frames then take the same meshes and
// matrices from it, so the two timings differ by the way of drawing and not by the content.
struct World {
    FMesh* meshes[kMeshes];
    FMesh* quads;
    FTexture* texture;
    FTexture* shadowTarget;
    FWiiShader* material;
    FDirectionalLight* sun;
    FMatrix4 perspective, shadowOrtho, screenOrtho, lightTransform;
    std::vector<FShader::Mesh> records;
};

// Must run before SetUpDirect, which records its display lists and copies its texture from the
// objects made here.
void BuildWorld(World& w) {
    for (int k = 0; k < kMeshes; ++k) w.meshes[k] = BuildPatch(k);
    w.quads = BuildQuads();
    w.texture = BuildTexture();
    w.shadowTarget = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
    w.shadowTarget->Init(FTexture::TYPE_2D, FTexture::FORMAT_D16, kShadow, kShadow, FTexture::FLAG_DEPTHTARGET, 1, 0);
    w.material = new (nullptr, FName("Material"), FName::NONE, 0) FWiiShader();
    w.material->SetStageTexture(0, w.texture);
    w.material->GetStage(0).ColorOp = FWiiShader::OP_MODULATE;
    w.material->GetStage(0).AlphaOp = FWiiShader::OP_MODULATE;
    w.sun = new (nullptr, FName("Sun"), FName::NONE, 0) FDirectionalLight();
    C_MTXPerspective(w.perspective.m, 60, float(kWidth) / kHeight, 1, 100);
    // Half the width of the light's square view. The outermost patches are centred 3.5 * 80 = 280
    // pixels from the middle and reach 49 further, to 329; 4.2 * 80 = 336 just holds them.
    float half = 4.2f * 80.0f / kPixelsPerUnit;
    // The depth range 5 to 15 encloses the patches, which lie around 10.0 to 10.35 with a bulge of
    // at most 0.15 either way.
    C_MTXOrtho(w.shadowOrtho.m, half, -half, -half, half, 5, 15);
    // Top is 0 and bottom is 456, so y grows downwards and the quads can be placed in pixels.
    C_MTXOrtho(w.screenOrtho.m, 0, kHeight, 0, kWidth, 0, 1);
    w.lightTransform = FMatrix4::IDENTITY;
    w.records.resize(kMeshes);
    for (int k = 0; k < kMeshes; ++k) {
        FShader::Mesh& r = w.records[k];
        // Clears the fields that are not set below, so a record holds nothing left undefined when
        // the passes read it.
        memset(&r, 0, sizeof r);
        r.MeshResource = w.meshes[k];
        r.FaceCount = 0xFFFFFFFFu;
        r.WorldMatrix = MeshWorld(k);
    }
}

// ---- The frame through the device ----

struct DevicePath {
    FGraphicsDeviceWii* device;
    FScene* shadowScene;
    FScene* litScene;
};

// Draws shadow map, lit meshes, quads and display copy in that order, as DirectFrame does. A
// change to a step here needs the same change there, or the ratio no longer compares equal work.
void DeviceFrame(World& w, DevicePath& p) {
    FGraphicsDeviceWii* d = p.device;
    d->BeginScene();
    // The same background as the GXColor{30, 40, 60, 255} of DirectFrame.
    d->Clear(7, FVector4(30 / 255.0f, 40 / 255.0f, 60 / 255.0f, 1));
    // Shadow map: depth only into the depth target, copied out when left.
    d->SetDepthTarget(w.shadowTarget);
    d->SetViewport({0, 0, kShadow, kShadow, 0.0f, 1.0f});
    d->SetScissorRect({0, 0, kShadow, kShadow});
    d->SetWriteMask(0);
    d->SetCullMode(FGraphicsDevice::CULL_BACK);
    w.material->DrawShadowPass(p.shadowScene, w.records.data(), kMeshes, sizeof(FShader::Mesh));
    // Leaving the target is what copies the shadow map out, so this has to come before the next
    // Clear, which would wipe the depth just drawn.
    d->SetDepthTarget(nullptr);
    d->SetWriteMask(15);
    // The counterpart of ClearCopy(p, GX_FALSE) in DirectFrame: the shadow pass left its depth
    // behind, and the lit meshes would be tested against it.
    d->Clear(2, FVector4(0, 0, 0, 1));
    d->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    d->SetScissorRect({0, 0, kWidth, kHeight});
    // The lit meshes.
    d->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
    FShader::Light light = {};
    light.LightObject = w.sun;
    light.LightTransform = w.lightTransform;
    w.material->DrawLightPass(p.litScene, &light, w.records.data(), kMeshes, sizeof(FShader::Mesh));
    d->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
    // The blended quads, as the 2D brushes draw: orthographic registers and
    // the vertex colours, no stage operation.
    d->SetCullMode(FGraphicsDevice::CULL_NONE);
    // The quads are still tested against the meshes' depth but leave none of their own.
    d->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 0);
    d->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
    d->SetBlendFunc(FGraphicsDevice::BLEND_SRCALPHA, FGraphicsDevice::BLEND_INVSRCALPHA);
    // Each matrix fills four registers of four floats: the projection 4 to 7, the identities 8 to
    // 11 and 16 to 19.
    d->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 4, &w.screenOrtho.m[0][0], 4);
    d->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 8, &FMatrix4::IDENTITY.m[0][0], 4);
    d->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 16, &FMatrix4::IDENTITY.m[0][0], 4);
    const float none[4] = {0, 0, 0, 0};
    for (uint32_t s = 0; s < 8; s++) d->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 40 + s, none, 1);
    d->DrawMesh(w.quads, 0, 0xFFFFFFFFu, -1, 0);
    // The frame sets neither blending nor depth writes at its start, so both must be put back here
    // for the next call. The cull mode needs no such care, as the shadow pass sets it anew.
    d->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
    d->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 1);
    d->EndScene();
    d->Present();
}

// ---- The same frame made of GX calls directly ----

struct DirectMesh {
    std::vector<uint8_t> list;
    uint32_t listSize = 0;
};

// Everything the direct path keeps from frame to frame. texObj refers to the bytes of texture, and
// the recorded lists are replayed in place, so these vectors must not be resized once SetUpDirect
// has run.
struct DirectPath {
    DirectMesh meshes[kMeshes];
    DirectMesh quads;
    std::vector<uint8_t> quadColours;
    std::vector<uint8_t> texture;
    std::vector<uint8_t> shadow = std::vector<uint8_t>(GXGetTexBufferSize(kShadow, kShadow, GX_TF_Z16, GX_FALSE, 1));
    std::vector<uint8_t> scratch;
    std::vector<uint8_t> xfb[2];
    // Which of the two display buffers the next frame is copied to; DirectFrame flips it at its
    // end.
    int draw = 0;
    GXTexObj texObj;
};

// Sets which attributes a vertex carries, each as a 16-bit index. A display list holds bare
// indices without saying what they are, so the flags used when a list is recorded must be set
// again before it is called.
void DescribeIndexed(bool normals, bool texCoords, bool colours) {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    if (normals) {
        GXSetVtxDesc(GX_VA_NRM, GX_INDEX16);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    }
    if (colours) {
        GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    }
    if (texCoords) {
        GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    }
}

// Records one indexed triangle list for later replay. The list holds indices only; the arrays they
// point into are set by GXSetArray just before each call.
void RecordList(DirectMesh& m, const FMesh* mesh, bool normals, bool texCoords, bool colours) {
    const uint32_t corners = 3 * mesh->GetFaceCount();
    // At most four indices of two bytes per corner, plus room for the draw command and padding. A
    // patch has 288 corners and three attributes, so it uses 1728 bytes of indices out of 2368.
    m.list.resize(corners * 8 + 64);
    const uint32_t* faces = mesh->GetFaceIndices()->GetIndexPtr();
    GXBeginDisplayList(m.list.data(), uint32_t(m.list.size()));
    GXBegin(GX_TRIANGLES, GX_VTXFMT1, uint16_t(corners));
    for (uint32_t c = 0; c < corners; c++) {
        GXPosition1x16(uint16_t(faces[c]));
        if (normals) GXNormal1x16(uint16_t(faces[c]));
        // Colours are indexed by corner, not by vertex, because quadColours holds one entry for
        // each corner in face order.
        if (colours) GXColor1x16(uint16_t(c));
        if (texCoords) GXTexCoord1x16(uint16_t(faces[c]));
    }
    GXEnd();
    m.listSize = GXEndDisplayList();
}

// The position matrix of a world matrix: world, z mirrored, identity view.
void PositionMatrix(const FMatrix4& world, FMatrix4& position) {
    // World z grows away from the viewer, while GX looks along negative z. A patch at depth 10
    // thus lands at -10, and a normal with z -1 comes to face the viewer with +1.
    FMatrix4 mirror;
    FtMatrixScaling(&mirror, 1, 1, -1);
    FtMatrixMultiply(&position, &world, &mirror);
}

// Does the work that need be done only once, outside the timed frames: lists, byte colours, tiled
// texture and buffers. Each DescribeIndexed must precede the recordings that depend on it.
void SetUpDirect(World& w, DirectPath& p) {
    DescribeIndexed(true, true, false);
    for (int k = 0; k < kMeshes; ++k) RecordList(p.meshes[k], w.meshes[k], true, true, false);
    DescribeIndexed(false, false, true);
    RecordList(p.quads, w.quads, false, false, true);
    const float* c = static_cast<const float*>(w.quads->GetChannel(0)->pAttribute->GetAttributePtr());
    // Spreads the vertex colours over 16 * 3 = 48 corners, in the order in which RecordList
    // numbers them.
    for (uint32_t i = 0; i < 16 * 3; i++) {
        uint32_t v = w.quads->GetChannel(0)->pIndices->GetIndexPtr()[i];
        // Without the clamp, the last quad's red of 280 / 255 would become 280, which does not fit
        // a byte; with it the result is 255.
        for (int k = 0; k < 4; k++) p.quadColours.push_back(uint8_t(std::min(1.0f, c[4 * v + k]) * 255.0f));
    }
    p.texture.assign(GXGetTexBufferSize(64, 64, GX_TF_RGB565, GX_FALSE, 1), 0);
    memcpy(p.texture.data(), w.texture->GetPixels(0, 0), 64 * 64 * 2);
    // GX reads RGB565 in tiles of 4 x 4 texels, not in rows. The rearranging is done in place on
    // this copy, so w.texture keeps its rows.
    FTextureWii::BuildTileData(64, 64, FTexture::FORMAT_R5G6B5, p.texture.data());
    GXInitTexObj(&p.texObj, p.texture.data(), 64, 64, GX_TF_RGB565, GX_REPEAT, GX_REPEAT, GX_FALSE);
    GXInitTexObjFilter(&p.texObj, GX_LIN_MIP_LIN, GX_LINEAR);
    p.scratch.resize(size_t(kWidth) * kHeight * 2);
    for (auto& x : p.xfb) x.resize(size_t(kWidth) * kHeight * 2);
}

// With lighting off, the channel passes its material colour straight on: the register's for
// GX_SRC_REG, the vertex's for GX_SRC_VTX. The shadow pass uses the first, the quads the second.
void UnlitStage(GXColorSrc source, const GXColor& colour) {
    GXSetNumChans(1);
    GXSetChanAmbColor(GX_COLOR0A0, colour);
    GXSetChanMatColor(GX_COLOR0A0, colour);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, source, source, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    // A stage yields d + (1 - c) * a + c * b; with a, b and c zero only the rasterised colour in d
    // remains.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
}

// GX clears its frame buffer only as a side effect of a copy, so the picture is copied to scratch
// just for that. The update flags decide what is cleared: with colour false, only depth is reset.
// Depth writes must be on at the time.
void ClearCopy(DirectPath& p, GXBool colour) {
    GXSetColorUpdate(colour);
    GXSetAlphaUpdate(colour);
    GXSetTexCopySrc(0, 0, kWidth, kHeight);
    GXSetTexCopyDst(kWidth, kHeight, GX_TF_RGB565, GX_FALSE);
    GXCopyTex(p.scratch.data(), GX_TRUE);
    GXSetColorUpdate(GX_TRUE);
    GXSetAlphaUpdate(GX_TRUE);
}

void DirectFrame(World& w, DirectPath& p) {
    GXInvalidateVtxCache();
    GXInvalidateTexAll();
    // 0xFFFFFF is the farthest 24-bit depth, so whatever is drawn first passes the LEQUAL test.
    GXSetCopyClear(GXColor{30, 40, 60, 255}, 0xFFFFFF);
    ClearCopy(p, GX_TRUE);
    // Shadow map.
    GXSetViewport(0, 0, kShadow, kShadow, 0, 1);
    GXSetScissor(0, 0, kShadow, kShadow);
    GXSetProjection(w.shadowOrtho.m, GX_ORTHOGRAPHIC);
    GXSetColorUpdate(GX_FALSE);
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    GXSetCullMode(GX_CULL_BACK);
    // The grey is never seen, since colour writes are off; the pass needs only some valid
    // one-stage setup.
    UnlitStage(GX_SRC_REG, GXColor{64, 64, 64, 255});
    DescribeIndexed(true, true, false);
    for (int k = 0; k < kMeshes; ++k) {
        FMatrix4 position;
        PositionMatrix(w.records[k].WorldMatrix, position);
        GXLoadPosMtxImm(position.m, GX_PNMTX0);
        // The strides are in bytes: 12 for three floats, 8 for two. Normals and texture
        // coordinates do not affect depth, but the list carries their indices, so their arrays are
        // set here too.
        GXSetArray(GX_VA_POS, w.meshes[k]->GetVertexPtr(0), 12);
        GXSetArray(GX_VA_NRM, w.meshes[k]->GetChannel(0)->pAttribute->GetAttributePtr(), 12);
        GXSetArray(GX_VA_TEX0, w.meshes[k]->GetChannel(1)->pAttribute->GetAttributePtr(), 8);
        GXCallDisplayList(p.meshes[k].list.data(), p.meshes[k].listSize);
    }
    GXSetTexCopySrc(0, 0, kShadow, kShadow);
    GXSetTexCopyDst(kShadow, kShadow, GX_TF_Z16, GX_FALSE);
    // Copied without clearing; ClearCopy below resets the depth. As the shadow pass wrote no
    // colour, the background from the first clear is still there for the picture.
    GXCopyTex(p.shadow.data(), GX_FALSE);
    GXSetColorUpdate(GX_TRUE);
    ClearCopy(p, GX_FALSE);
    GXSetViewport(0, 0, kWidth, kHeight, 0, 1);
    GXSetScissor(0, 0, kWidth, kHeight);
    // Lit meshes: modulate and specular stages.
    GXSetProjection(w.perspective.m, GX_PERSPECTIVE);
    GXLightObj light;
    memset(&light, 0, sizeof light);
    GXInitLightColor(&light, GXColor{255, 255, 255, 255});
    // The specular curve is c * c / (32 - 31 * c * c) for the cosine c. It is 1 at c = 1 and
    // already about 0.12 at c = 0.9, a tight highlight.
    GXInitLightAttn(&light, 0, 0, 1, 32, 0, -31);
    GXInitLightPos(&light, 0, 0, -100000);
    GXInitSpecularDir(&light, 0, 0, 1);
    GXLoadLightObjImm(&light, GX_LIGHT0);
    GXSetNumChans(2);
    GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    // The second channel carries the highlight alone, with no diffuse part, so stage 1 can add it
    // after the texture has been applied.
    GXSetChanCtrl(GX_COLOR1A1, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_NONE, GX_AF_SPEC);
    GXLoadTexObj(&p.texObj, GX_TEXMAP0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX0, GX_FALSE, GX_PTIDENTITY);
    GXLoadTexMtxImm(FMatrix4::IDENTITY.m, GX_TEXMTX0, GX_MTX3x4);
    GXSetNumTevStages(2);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    // Here b is the texture and c the lit colour, so the stage gives their product. Its operation
    // is still the plain add that UnlitStage set.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR1A1);
    // Gives the previous stage plus (1 - C2) times the highlight. C2 is 1 of 255 below, so nearly
    // all of the highlight is added.
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_RASC, GX_CC_ZERO, GX_CC_C2, GX_CC_CPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    GXSetTevColor(GX_TEVREG2, GXColor{1, 1, 1, 1});
    DescribeIndexed(true, true, false);
    for (int k = 0; k < kMeshes; ++k) {
        FMatrix4 position, inverse, normal;
        PositionMatrix(w.records[k].WorldMatrix, position);
        // Normals need the inverse transpose of the position matrix to stay perpendicular to the
        // surface. It comes from the mirrored matrix, so the normals are mirrored along with the
        // positions.
        FtMatrixInverse(&inverse, &position);
        FtMatrixTranspose(&normal, &inverse);
        GXLoadPosMtxImm(position.m, GX_PNMTX0);
        GXLoadNrmMtxImm(normal.m, GX_PNMTX0);
        GXSetArray(GX_VA_POS, w.meshes[k]->GetVertexPtr(0), 12);
        GXSetArray(GX_VA_NRM, w.meshes[k]->GetChannel(0)->pAttribute->GetAttributePtr(), 12);
        GXSetArray(GX_VA_TEX0, w.meshes[k]->GetChannel(1)->pAttribute->GetAttributePtr(), 8);
        GXCallDisplayList(p.meshes[k].list.data(), p.meshes[k].listSize);
    }
    // Blended quads.
    GXSetProjection(w.screenOrtho.m, GX_ORTHOGRAPHIC);
    FMatrix4 position;
    // Even the quads need the mirror: their z of 0.05 becomes -0.05, inside the projection's range
    // of 0 to 1 in front of the viewer.
    PositionMatrix(FMatrix4::IDENTITY, position);
    GXLoadPosMtxImm(position.m, GX_PNMTX0);
    GXSetCullMode(GX_CULL_NONE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE);
    UnlitStage(GX_SRC_VTX, GXColor{51, 51, 51, 255});
    DescribeIndexed(false, false, true);
    GXSetArray(GX_VA_POS, w.quads->GetVertexPtr(0), 12);
    GXSetArray(GX_VA_CLR0, p.quadColours.data(), 4);
    GXCallDisplayList(p.quads.list.data(), p.quads.listSize);
    // Blending and depth writes go back before the display copy and the next frame. With depth
    // writes off, neither the clearing copy below nor ClearCopy would reset the depth.
    GXSetBlendMode(GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    GXDrawDone();
    // The display copy.
    GXSetDispCopySrc(0, 0, kWidth, kHeight);
    GXSetDispCopyDst(kWidth, kHeight);
    GXCopyDisp(p.xfb[p.draw].data(), GX_TRUE);
    // Waits for the copy itself, so its cost falls within the timed frame and the buffer is
    // complete before draw moves to the other one.
    GXDrawDone();
    p.draw ^= 1;
}

}  // namespace

// With a path as its argument it also writes the device's last frame there as a PNG picture.
int main(int argc, char** argv) {
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    FtInit(L"", nullptr, nullptr, nullptr, nullptr, families, familyCount);
    FViewportWii* viewport = new (nullptr, FName("Viewport"), FName::NONE, 0) FViewportWii();
    viewport->Init(L"", 0, 0, 0, kWidth, kHeight, nullptr);
    FGraphicsDeviceWii* device = new (nullptr, FName("Device"), FName::NONE, 0) FGraphicsDeviceWii();
    if (!device->Init(viewport, kWidth, kHeight, 32, 1)) {
        printf("the device could not be set up\n");
        return 1;
    }
    static World world;
    BuildWorld(world);
    FScene shadowScene(device, FMatrix4::IDENTITY, world.shadowOrtho, kShadow, kShadow);
    FScene litScene(device, FMatrix4::IDENTITY, world.perspective, kWidth, kHeight);
    DevicePath devicePath = {device, &shadowScene, &litScene};
    static DirectPath direct;
    SetUpDirect(world, direct);

    // One untimed frame of each path first, so that work done only on first use stays out of the
    // rounds.
    DeviceFrame(world, devicePath);
    DirectFrame(world, direct);
    std::vector<double> throughDevice, directly;
    for (int i = 0; i < kRounds; ++i) {
        // The two paths take turns within a round, so a slow spell of the machine falls on both.
        throughDevice.push_back(Seconds([&] { DeviceFrame(world, devicePath); }));
        directly.push_back(Seconds([&] { DirectFrame(world, direct); }));
    }
    // After sorting, element 0 is the fastest round and element 15 of the 30 serves as the median.
    std::sort(throughDevice.begin(), throughDevice.end());
    std::sort(directly.begin(), directly.end());
    // The fastest of each: interference from the rest of the machine only adds time.
    double a = throughDevice[0], b = directly[0], ratio = a / b;
    printf("device frame (best of %d): %8.3f ms  (median %.3f ms)\n", kRounds, a * 1e3,
           throughDevice[kRounds / 2] * 1e3);
    printf("direct frame (best of %d): %8.3f ms  (median %.3f ms)\n", kRounds, b * 1e3, directly[kRounds / 2] * 1e3);
    printf("device / direct: %.3f (at most 1.25: %s)\n", ratio, ratio <= 1.25 ? "met" : "NOT MET");
    const void* shown = device->GetFrameBuffer(0);
    // Lets two runs be compared for the same picture without looking at it; a change of speed
    // alone leaves the value as it was.
    printf("checksum of the device's last frame buffer: 0x%08x\n",
           OSCalcCRC32(shown, device->GetFrameBufferSize()));
    if (argc > 1 && !VIHostWritePNG(argv[1])) printf("the picture could not be written\n");

    for (FMesh* mesh : world.meshes) mesh->Release();
    world.quads->Release();
    device->Exit();
    world.texture->Release();
    world.shadowTarget->Release();
    world.material->Release();
    world.sun->Release();
    device->Release();
    viewport->Release();
    // Comes last, after the objects made since FtInit have been released.
    FtExit();
    return 0;
}
