// Host stand-in for the console's graphics library: a software pipeline that
// executes what the device sends. Vertices (direct or through 16-bit indices
// into arrays) are transformed, lit per vertex and given texture coordinates,
// clipped, rasterised into the embedded frame buffer (EFB, 640 x 528) and
// shaded by up to 16 texture-environment (TEV) stages, then alpha-tested,
// fogged, depth-tested and blended. Copies move the EFB into an external
// frame buffer (YUYV, for the video layer) or into a texture in the tiled
// formats. Everything runs at once on the calling thread: the FIFO is not
// used and GXDrawDone returns immediately.
//
// Misuse never crashes: an id or value out of range, vertex data that does
// not match the vertex format, a primitive cut short and a damaged display
// list are ignored from that point, with one report line starting "GX:".
// Memory the caller hands over (arrays, textures, copy destinations) is read
// and written as the console would; its size is the caller's to get right.
#pragma once

#include <cstdint>

#include "platform/mtx/mtx.h"

typedef uint8_t GXBool;
constexpr GXBool GX_FALSE = 0;
constexpr GXBool GX_TRUE = 1;

struct GXColor {
    uint8_t r, g, b, a;
};

// The command FIFO GXInit returns; unused on the host.
struct GXFifoObj {
    void* base;
    uint32_t size;
};

// ---- Primitives and vertex formats ----

enum GXPrimitive : uint8_t {
    GX_TRIANGLES = 0x90,
    GX_LINES = 0xA8,
};

enum GXVtxFmt : uint8_t {
    GX_VTXFMT0 = 0,
    GX_VTXFMT1,
    GX_VTXFMT2,
    GX_VTXFMT3,
    GX_VTXFMT4,
    GX_VTXFMT5,
    GX_VTXFMT6,
    GX_VTXFMT7,
    GX_MAX_VTXFMT,
};

// Vertex attributes. GX_VA_NBT is the normal slot carrying normal, binormal
// and tangent; it and GX_VA_NRM name the same slot.
enum GXAttr : uint32_t {
    GX_VA_POS = 9,
    GX_VA_NRM = 10,
    GX_VA_CLR0 = 11,
    GX_VA_CLR1 = 12,
    GX_VA_TEX0 = 13,
    GX_VA_TEX1,
    GX_VA_TEX2,
    GX_VA_TEX3,
    GX_VA_TEX4,
    GX_VA_TEX5,
    GX_VA_TEX6,
    GX_VA_TEX7,
    GX_VA_NBT = 25,
    GX_VA_NULL = 0xFF,
};

// How an attribute reaches a vertex: not at all, its values in the vertex
// data, or a 16-bit index (big-endian in display lists) into its array.
enum GXAttrType : uint32_t {
    GX_NONE = 0,
    GX_DIRECT = 1,
    GX_INDEX16 = 3,
};

// Component counts (by attribute).
enum GXCompCnt : uint32_t {
    GX_NRM_XYZ = 0,
    GX_POS_XYZ = 1,
    GX_CLR_RGBA = 1,
    GX_TEX_ST = 1,
    // Three indices a vertex, for normal, binormal and tangent; index k reads
    // the three floats at byte 12 k of the record it selects.
    GX_NRM_NBT3 = 2,
};

// Component types: floats (host byte order) for positions, normals and
// texture coordinates; four bytes red, green, blue, alpha for colours.
enum GXCompType : uint32_t {
    GX_F32 = 4,
    GX_RGBA8 = 5,
};

struct GXVtxDescList {
    GXAttr attr;
    GXAttrType type;
};

struct GXVtxAttrFmtList {
    GXAttr attr;
    GXCompCnt cnt;
    GXCompType compType;
    uint8_t frac;
};

// Room GXGetVtxDescv and GXGetVtxAttrFmtv need, the closing GX_VA_NULL included.
constexpr int GX_MAX_VTXDESCLIST_SZ = 13;
constexpr int GX_MAX_VTXATTRFMTLIST_SZ = 13;

// ---- Matrices and texture-coordinate generation ----

// Matrix ids step by 3 (the matrix memory is addressed in rows of four).
enum : uint32_t {
    GX_PNMTX0 = 0,
    GX_PNMTX1 = 3,
    GX_PNMTX2 = 6,
    GX_PNMTX3 = 9,
    GX_PNMTX4 = 12,
    GX_PNMTX5 = 15,
    GX_PNMTX6 = 18,
    GX_PNMTX7 = 21,
    GX_PNMTX8 = 24,
    GX_PNMTX9 = 27,
    GX_TEXMTX0 = 30,  // ... GX_TEXMTX9 = 57
    GX_IDENTITY = 60,
    GX_PTTEXMTX0 = 64,  // ... GX_PTTEXMTX19 = 121
    GX_PTIDENTITY = 125,
};
constexpr uint32_t GX_MAX_PNMTX = 10;
constexpr uint32_t GX_MAX_TEXMTX = 10;
constexpr uint32_t GX_MAX_PTTEXMTX = 20;

enum GXProjectionType : uint32_t {
    GX_PERSPECTIVE = 0,
    GX_ORTHOGRAPHIC = 1,
};

enum GXTexMtxType : uint32_t {
    GX_MTX3x4 = 0,
    GX_MTX2x4 = 1,
};

enum GXTexCoordID : uint32_t {
    GX_TEXCOORD0 = 0,
    GX_TEXCOORD1,
    GX_TEXCOORD2,
    GX_TEXCOORD3,
    GX_TEXCOORD4,
    GX_TEXCOORD5,
    GX_TEXCOORD6,
    GX_TEXCOORD7,
    GX_MAX_TEXCOORD,
    GX_TEXCOORD_NULL = 0xFF,
};

// GX_TG_BUMPn shifts a generated coordinate by the direction to light n
// projected on the vertex's tangent (s) and binormal (t).
enum GXTexGenType : uint32_t {
    GX_TG_MTX3x4 = 0,
    GX_TG_MTX2x4 = 1,
    GX_TG_BUMP0 = 2,  // ... GX_TG_BUMP7 = 9
};

enum GXTexGenSrc : uint32_t {
    GX_TG_POS = 0,
    GX_TG_NRM = 1,
    GX_TG_TEX0 = 4,  // ... GX_TG_TEX7 = 11
    GX_TG_TEXCOORD0 = 12,  // ... GX_TG_TEXCOORD6 = 18: an earlier generated coordinate
};

// ---- Lighting ----

// Light ids are bits, so a channel's light mask is their sum.
enum GXLightID : uint32_t {
    GX_LIGHT_NULL = 0,
    GX_LIGHT0 = 0x01,
    GX_LIGHT1 = 0x02,
    GX_LIGHT2 = 0x04,
    GX_LIGHT3 = 0x08,
    GX_LIGHT4 = 0x10,
    GX_LIGHT5 = 0x20,
    GX_LIGHT6 = 0x40,
    GX_LIGHT7 = 0x80,
};

enum GXChannelID : uint32_t {
    GX_COLOR0 = 0,
    GX_COLOR1 = 1,
    GX_ALPHA0 = 2,
    GX_ALPHA1 = 3,
    GX_COLOR0A0 = 4,
    GX_COLOR1A1 = 5,
    GX_COLOR_NULL = 0xFF,
};

enum GXColorSrc : uint32_t {
    GX_SRC_REG = 0,
    GX_SRC_VTX = 1,
};

enum GXDiffuseFn : uint32_t {
    GX_DF_NONE = 0,
    GX_DF_CLAMP = 2,
};

enum GXAttnFn : uint32_t {
    GX_AF_SPEC = 0,
    GX_AF_NONE = 2,
};

// A light being set up; GXLoadLightObjImm copies it into the hardware.
struct GXLightObj {
    GXColor color;
    float pos[3];
    float halfAngle[3];  // set by GXInitSpecularDir
    float a[3];          // angle (specular) attenuation coefficients
    float k[3];          // distance (specular) attenuation coefficients
};

// ---- Textures ----

enum GXTexFmt : uint32_t {
    GX_TF_I8 = 0x1,
    GX_TF_IA4 = 0x2,
    GX_TF_IA8 = 0x3,
    GX_TF_RGB565 = 0x4,
    GX_TF_RGB5A3 = 0x5,
    GX_TF_RGBA8 = 0x6,
    GX_TF_CMPR = 0xE,
    // Copy format only: the EFB depth D = z >> 8 as the two bytes
    // (D & 0xFF, D >> 8) of an IA8 texel.
    GX_TF_Z16 = 0x13,
};

enum GXTexWrapMode : uint32_t {
    GX_CLAMP = 0,
    GX_REPEAT = 1,
};

enum GXTexFilter : uint32_t {
    GX_NEAR = 0,
    GX_LINEAR = 1,
    GX_NEAR_MIP_NEAR = 2,
    GX_LIN_MIP_LIN = 5,
};

enum GXAnisotropy : uint32_t {
    GX_ANISO_1 = 0,
};

enum GXTexMapID : uint32_t {
    GX_TEXMAP0 = 0,
    GX_TEXMAP1,
    GX_TEXMAP2,
    GX_TEXMAP3,
    GX_TEXMAP4,
    GX_TEXMAP5,
    GX_TEXMAP6,
    GX_TEXMAP7,
    GX_MAX_TEXMAP,
    GX_TEXMAP_NULL = 0xFF,
};

// A texture as GXInitTexObj and its companions describe it; GXLoadTexObj
// copies it onto a map.
struct GXTexObj {
    uint32_t magic;  // set by GXInitTexObj
    const void* image;
    uint16_t width, height;
    GXTexFmt format;
    GXTexWrapMode wrapS, wrapT;
    GXBool mipmap;
    GXTexFilter minFilter, magFilter;
    float minLod, maxLod, lodBias;
};

// ---- Texture environment ----

enum GXTevStageID : uint32_t {
    GX_TEVSTAGE0 = 0,
    GX_TEVSTAGE1,
    GX_TEVSTAGE2,
    GX_TEVSTAGE3,
    GX_TEVSTAGE4,
    GX_TEVSTAGE5,
    GX_TEVSTAGE6,
    GX_TEVSTAGE7,
    GX_TEVSTAGE8,
    GX_TEVSTAGE9,
    GX_TEVSTAGE10,
    GX_TEVSTAGE11,
    GX_TEVSTAGE12,
    GX_TEVSTAGE13,
    GX_TEVSTAGE14,
    GX_TEVSTAGE15,
    GX_MAX_TEVSTAGE,
};

enum GXTevColorArg : uint32_t {
    GX_CC_CPREV = 0,
    GX_CC_APREV,
    GX_CC_C0,
    GX_CC_A0,
    GX_CC_C1,
    GX_CC_A1,
    GX_CC_C2,
    GX_CC_A2,
    GX_CC_TEXC,
    GX_CC_TEXA,
    GX_CC_RASC,
    GX_CC_RASA,
    GX_CC_ONE,
    GX_CC_HALF,
    GX_CC_KONST,
    GX_CC_ZERO,
};

enum GXTevAlphaArg : uint32_t {
    GX_CA_APREV = 0,
    GX_CA_A0,
    GX_CA_A1,
    GX_CA_A2,
    GX_CA_TEXA,
    GX_CA_RASA,
    GX_CA_KONST,
    GX_CA_ZERO,
};

// A stage computes d + lerp (a, b, c) or d - lerp (a, b, c), adds the bias,
// scales and clamps. GX_TEV_COMP_GR16_GT instead adds c where a's
// green x 256 + red exceeds b's.
enum GXTevOp : uint32_t {
    GX_TEV_ADD = 0,
    GX_TEV_SUB = 1,
    GX_TEV_COMP_GR16_GT = 10,
};

enum GXTevBias : uint32_t {
    GX_TB_ZERO = 0,
    GX_TB_ADDHALF = 1,
    GX_TB_SUBHALF = 2,
};

enum GXTevScale : uint32_t {
    GX_CS_SCALE_1 = 0,
    GX_CS_SCALE_2 = 1,
    GX_CS_SCALE_4 = 2,
    GX_CS_DIVIDE_2 = 3,
};

enum GXTevRegID : uint32_t {
    GX_TEVPREV = 0,
    GX_TEVREG0,
    GX_TEVREG1,
    GX_TEVREG2,
};

enum GXTevSwapSel : uint32_t {
    GX_TEV_SWAP0 = 0,
    GX_TEV_SWAP1,
    GX_TEV_SWAP2,
    GX_TEV_SWAP3,
};

enum GXTevColorChan : uint32_t {
    GX_CH_RED = 0,
    GX_CH_GREEN,
    GX_CH_BLUE,
    GX_CH_ALPHA,
};

enum GXTevKColorID : uint32_t {
    GX_KCOLOR0 = 0,
    GX_KCOLOR1,
    GX_KCOLOR2,
    GX_KCOLOR3,
};

// Constant selections: GX_TEV_KCSEL_1 is 1.0 in every component, K0 to K3
// the konst colours, Kn_R .. Kn_A one component of them in all three.
enum GXTevKColorSel : uint32_t {
    GX_TEV_KCSEL_1 = 0x00,
    GX_TEV_KCSEL_K0 = 0x0C,
    GX_TEV_KCSEL_K1,
    GX_TEV_KCSEL_K2,
    GX_TEV_KCSEL_K3,
    GX_TEV_KCSEL_K0_R = 0x10,  // Kn_R = 0x10 + n, Kn_G = 0x14 + n, Kn_B = 0x18 + n, Kn_A = 0x1C + n
};

enum GXTevKAlphaSel : uint32_t {
    GX_TEV_KASEL_1 = 0x00,
    GX_TEV_KASEL_K0_R = 0x10,  // as the colour selections: Kn_R 0x10 + n ... Kn_A 0x1C + n
};

// ---- Pixel engine ----

enum GXPixelFmt : uint32_t {
    GX_PF_RGB8_Z24 = 0,   // 8-bit colour, 24-bit depth; no alpha (reads 255)
    GX_PF_RGB565_Z16 = 2, // colour and depth quantised on write
};

enum GXZFmt16 : uint32_t {
    GX_ZC_LINEAR = 0,
};

enum GXCompare : uint32_t {
    GX_NEVER = 0,
    GX_LESS,
    GX_EQUAL,
    GX_LEQUAL,
    GX_GREATER,
    GX_NEQUAL,
    GX_GEQUAL,
    GX_ALWAYS,
};

enum GXAlphaOp : uint32_t {
    GX_AOP_AND = 0,
    GX_AOP_OR,
    GX_AOP_XOR,
    GX_AOP_XNOR,
};

enum GXBlendMode : uint32_t {
    GX_BM_NONE = 0,
    GX_BM_BLEND = 1,
};

// Factor 2 (3) weighs by the other operand's colour (its inverse): as a
// source factor the destination colour, as a destination factor the source.
enum GXBlendFactor : uint32_t {
    GX_BL_ZERO = 0,
    GX_BL_ONE,
    GX_BL_SRCCLR,
    GX_BL_INVSRCCLR,
    GX_BL_SRCALPHA,
    GX_BL_INVSRCALPHA,
    GX_BL_DSTALPHA,
    GX_BL_INVDSTALPHA,
    GX_BL_DSTCLR = GX_BL_SRCCLR,
    GX_BL_INVDSTCLR = GX_BL_INVSRCCLR,
};

enum GXLogicOp : uint32_t {
    GX_LO_CLEAR = 0,
};

// Fog from the eye depth ze = n f / (f - zw (f - n)) of the window depth zw,
// rising linearly from start to end.
enum GXFogType : uint32_t {
    GX_FOG_NONE = 0,
    GX_FOG_PERSP_LIN = 2,
};

enum GXCullMode : uint32_t {
    GX_CULL_NONE = 0,
    GX_CULL_FRONT,  // front faces run clockwise on screen
    GX_CULL_BACK,
    GX_CULL_ALL,
};

enum GXTexOffset : uint32_t {
    GX_TO_ZERO = 0,
    GX_TO_ONE = 5,
};

enum GXGamma : uint32_t {
    GX_GM_1_0 = 0,
};

// ---- Set-up and synchronisation ----

// Resets every setting to its default: one stage passing the rasterised
// colour of channel 0 (lighting off, vertex colours), LEQUAL depth with
// updates, back faces culled, copy clear black with depth 0xFFFFFF, konst
// selections 1.0, RGB8_Z24, viewport and scissor 640 x 480; the EFB is black.
GXFifoObj* GXInit(void* base, uint32_t size);
void GXDrawDone();
void GXPixModeSync();
void GXInvalidateVtxCache();
// Texture memory is read through a cache, as on the console: after the
// processor writes texture memory, call this (or set the texture's object up
// again with GXInitTexObj) before drawing with it. Texture copies refresh
// what they write.
void GXInvalidateTexAll();

// ---- Vertices ----

void GXClearVtxDesc();
void GXSetVtxDesc(GXAttr attr, GXAttrType type);
void GXSetVtxDescv(const GXVtxDescList* list);
void GXGetVtxDescv(GXVtxDescList* list);
void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, uint8_t frac);
void GXSetVtxAttrFmtv(GXVtxFmt fmt, const GXVtxAttrFmtList* list);
void GXGetVtxAttrFmtv(GXVtxFmt fmt, GXVtxAttrFmtList* list);
void GXSetArray(GXAttr attr, const void* base, uint8_t stride);

// A primitive of count vertices; each vertex sends its attributes in the
// order position, normal (three times for NBT3), colour 0, colour 1,
// texture coordinates 0 to 7, as the vertex description says.
void GXBegin(GXPrimitive type, GXVtxFmt fmt, uint16_t count);
void GXEnd();
void GXPosition3f32(float x, float y, float z);
void GXPosition1x16(uint16_t index);
void GXNormal3f32(float x, float y, float z);
void GXNormal1x16(uint16_t index);
void GXColor4u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void GXColor1x16(uint16_t index);
void GXTexCoord2f32(float s, float t);
void GXTexCoord1x16(uint16_t index);

// Display lists record primitives (not state) in the host's own encoding:
// a byte of primitive and vertex format, a big-endian 16-bit count and the
// vertex data; zero bytes pad the list to a multiple of 32.
void GXBeginDisplayList(void* list, uint32_t size);
// The list's size in bytes, or 0 when it did not fit.
uint32_t GXEndDisplayList();
void GXCallDisplayList(const void* list, uint32_t nbytes);

// ---- Transform ----

void GXSetProjection(const Mtx44 m, GXProjectionType type);
void GXLoadPosMtxImm(const Mtx m, uint32_t id);
// The upper 3 x 3 part of m transforms normals, binormals and tangents.
void GXLoadNrmMtxImm(const Mtx m, uint32_t id);
// A texture matrix (GX_TEXMTXn, 3 x 4 or 2 x 4) or a post-transform matrix (GX_PTTEXMTXn, 3 x 4).
void GXLoadTexMtxImm(const float m[][4], uint32_t id, GXTexMtxType type);
void GXSetCurrentMtx(uint32_t id);
// Screen mapping from the top left; depth maps to nearz .. farz.
void GXSetViewport(float left, float top, float wd, float ht, float nearz, float farz);
// Field 0 moves the picture half a line up.
void GXSetViewportJitter(float left, float top, float wd, float ht, float nearz, float farz, uint32_t field);
// Window depth d becomes d x scale + offset before the depth test.
void GXSetZScaleOffset(float scale, float offset);
void GXSetScissor(uint32_t left, uint32_t top, uint32_t wd, uint32_t ht);
void GXSetCullMode(GXCullMode mode);
// Width in sixths of a pixel; the texture offset is not used (no texture on lines).
void GXSetLineWidth(uint8_t width, GXTexOffset texOffsets);

void GXSetNumTexGens(uint8_t count);
void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType type, GXTexGenSrc src, uint32_t mtx, GXBool normalize,
                       uint32_t postMtx);

// ---- Lighting ----

void GXSetNumChans(uint8_t count);
void GXSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc, uint32_t lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn);
void GXSetChanAmbColor(GXChannelID chan, GXColor color);
void GXSetChanMatColor(GXChannelID chan, GXColor color);
void GXInitLightColor(GXLightObj* light, GXColor color);
void GXInitLightPos(GXLightObj* light, float x, float y, float z);
void GXInitLightAttn(GXLightObj* light, float a0, float a1, float a2, float k0, float k1, float k2);
// (nx, ny, nz) is the direction the light travels; the half-angle becomes
// normalise (-n / |n| + (0, 0, 1)).
void GXInitSpecularDir(GXLightObj* light, float nx, float ny, float nz);
void GXLoadLightObjImm(const GXLightObj* light, GXLightID id);

// ---- Textures ----

// Bytes of a texture in tiles, each level rounded up to whole tiles;
// maxLod is the number of levels when mipmap is set.
uint32_t GXGetTexBufferSize(uint16_t width, uint16_t height, uint32_t format, GXBool mipmap, uint8_t maxLod);
void GXInitTexObj(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format,
                  GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap);
void GXInitTexObjFilter(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter);
void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, float minLod, float maxLod,
                     float lodBias, GXBool biasClamp, GXBool edgeLod, GXAnisotropy maxAniso);
void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map);

// ---- Texture environment ----

void GXSetNumTevStages(uint8_t count);
void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d);
void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d);
void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out);
void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out);
void GXSetTevColor(GXTevRegID reg, GXColor color);
void GXSetTevKColor(GXTevKColorID id, GXColor color);
void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel);
void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel);
void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, GXTexMapID map, GXChannelID color);
void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel);
void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha);

// ---- Pixel engine ----

void GXSetPixelFmt(GXPixelFmt pixFmt, GXZFmt16 zFmt);
// Accepted; the host never dithers.
void GXSetDither(GXBool dither);
void GXSetColorUpdate(GXBool update);
void GXSetAlphaUpdate(GXBool update);
void GXSetZMode(GXBool compare, GXCompare func, GXBool update);
void GXSetBlendMode(GXBlendMode type, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op);
void GXSetAlphaCompare(GXCompare comp0, uint8_t ref0, GXAlphaOp op, GXCompare comp1, uint8_t ref1);
// Accepted; the EFB formats here store no alpha.
void GXSetDstAlpha(GXBool enable, uint8_t alpha);
void GXSetFog(GXFogType type, float startz, float endz, float nearz, float farz, GXColor color);

// ---- Copies ----

// Colour and depth the clear after a copy writes.
void GXSetCopyClear(GXColor color, uint32_t z);
void GXSetDispCopySrc(uint16_t left, uint16_t top, uint16_t wd, uint16_t ht);
// wd is the destination's width (its rows are wd rounded up to 16 pixels of 2 bytes); ht its lines.
void GXSetDispCopyDst(uint16_t wd, uint16_t ht);
// Scale from EFB lines to external-frame-buffer lines.
float GXGetYScaleFactor(uint16_t efbHeight, uint16_t xfbHeight);
// Returns the lines a display copy of the current source height writes.
uint32_t GXSetDispCopyYScale(float scale);
// Anti-aliasing and its sample pattern are accepted and not used; with vf
// set, display copies filter each line with the seven coefficients (two for
// the line above, three for the line, two for the line below, summing to 64).
void GXSetCopyFilter(GXBool aa, const uint8_t samplePattern[12][2], GXBool vf, const uint8_t vfilter[7]);
void GXSetDispCopyGamma(GXGamma gamma);
// Copies the source rectangle to dest as YUYV pixels, then clears the
// rectangle when clear is set.
void GXCopyDisp(void* dest, GXBool clear);
void GXSetTexCopySrc(uint16_t left, uint16_t top, uint16_t wd, uint16_t ht);
// The destination texture's size (its rows of tiles follow wd) and format:
// RGB565, RGB5A3, RGBA8, I8, IA8, IA4 or Z16.
void GXSetTexCopyDst(uint16_t wd, uint16_t ht, GXTexFmt format, GXBool mipmap);
// Writes the source rectangle into dest's tiles, whole tiles at the edges
// (texels outside the rectangle are 0), then clears when clear is set.
void GXCopyTex(void* dest, GXBool clear);
