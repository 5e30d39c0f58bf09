// The external frame buffer's pixel layout, shared by the graphics layer's
// display copy (which writes it) and the video layer (which shows it): YUYV
// 4:2:2, two bytes a pixel, each pair of pixels as Y0, U, Y1, V; rows of
// the width rounded up to 16 pixels. Integer BT.601 full range, with
// coefficients that sum to 256 for Y and to 0 for U and V, so black, white
// and every grey convert both ways exactly.
#pragma once

#include <cstdint>

// Bytes in a row of an external frame buffer width pixels wide.
inline uint32_t VIHostXfbStride(uint32_t width) { return ((width + 15) & ~15u) * 2; }

constexpr uint8_t VIHostClampByte(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// A pixel's luma, and its blue and red differences before their offset of
// 128 (from -127 to 128).
inline int32_t VIHostLuma(int32_t r, int32_t g, int32_t b) { return (77 * r + 150 * g + 29 * b + 128) >> 8; }
inline int32_t VIHostBlueDiff(int32_t r, int32_t g, int32_t b) { return (-43 * r - 85 * g + 128 * b + 128) >> 8; }
inline int32_t VIHostRedDiff(int32_t r, int32_t g, int32_t b) { return (128 * r - 107 * g - 21 * b + 128) >> 8; }

// Two neighbouring pixels, each red | green << 8 | blue << 16 (the top byte
// not read), as one YUYV pair in a word (Y0 in the lowest byte); U and V
// are their average. The sums of the coefficients keep Y within 0..255; U
// and V can only pass 255.
inline uint32_t VIHostPackYuyv(uint32_t p0, uint32_t p1) {
    int32_t r0 = int32_t(p0 & 0xFF), g0 = int32_t((p0 >> 8) & 0xFF), b0 = int32_t((p0 >> 16) & 0xFF);
    int32_t r1 = int32_t(p1 & 0xFF), g1 = int32_t((p1 >> 8) & 0xFF), b1 = int32_t((p1 >> 16) & 0xFF);
    int32_t u = ((VIHostBlueDiff(r0, g0, b0) + VIHostBlueDiff(r1, g1, b1) + 1) >> 1) + 128;
    int32_t v = ((VIHostRedDiff(r0, g0, b0) + VIHostRedDiff(r1, g1, b1) + 1) >> 1) + 128;
    u = u < 255 ? u : 255;
    v = v < 255 ? v : 255;
    return uint32_t(VIHostLuma(r0, g0, b0)) | uint32_t(u) << 8 | uint32_t(VIHostLuma(r1, g1, b1)) << 16 |
           uint32_t(v) << 24;
}

// Two neighbouring RGB pixels as one YUYV pair.
inline void VIHostRgbToYuyv(const uint8_t p0[3], const uint8_t p1[3], uint8_t out[4]) {
    uint32_t pair = VIHostPackYuyv(uint32_t(p0[0]) | uint32_t(p0[1]) << 8 | uint32_t(p0[2]) << 16,
                                   uint32_t(p1[0]) | uint32_t(p1[1]) << 8 | uint32_t(p1[2]) << 16);
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(pair >> (8 * i));
}

// What a pair's U and V bytes add to each of its pixels' luma: red, green
// and blue.
constexpr int32_t VIHostRedOffset(uint8_t v) { return (359 * (int32_t(v) - 128) + 128) >> 8; }
constexpr int32_t VIHostGreenOffset(uint8_t u, uint8_t v) {
    return (-88 * (int32_t(u) - 128) - 183 * (int32_t(v) - 128) + 128) >> 8;
}
constexpr int32_t VIHostBlueOffset(uint8_t u) { return (454 * (int32_t(u) - 128) + 128) >> 8; }

// One YUYV pair as two pixels, each red << 16 | green << 8 | blue.
inline void VIHostYuyvToXrgb(const uint8_t in[4], uint32_t out[2]) {
    const int32_t dr = VIHostRedOffset(in[3]);
    const int32_t dg = VIHostGreenOffset(in[1], in[3]);
    const int32_t db = VIHostBlueOffset(in[1]);
    const int32_t ys[2] = {in[0], in[2]};
    for (int i = 0; i < 2; ++i) {
        out[i] = uint32_t(VIHostClampByte(ys[i] + dr)) << 16 | uint32_t(VIHostClampByte(ys[i] + dg)) << 8 |
                 VIHostClampByte(ys[i] + db);
    }
}

inline void VIHostYuyvToRgb(const uint8_t in[4], uint8_t p0[3], uint8_t p1[3]) {
    uint32_t pixels[2];
    VIHostYuyvToXrgb(in, pixels);
    uint8_t* outs[2] = {p0, p1};
    for (int i = 0; i < 2; ++i) {
        outs[i][0] = uint8_t(pixels[i] >> 16);
        outs[i][1] = uint8_t(pixels[i] >> 8);
        outs[i][2] = uint8_t(pixels[i]);
    }
}
