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

inline uint8_t VIHostClampByte(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Two neighbouring RGB pixels as one YUYV pair; U and V are their average.
inline void VIHostRgbToYuyv(const uint8_t p0[3], const uint8_t p1[3], uint8_t out[4]) {
    int32_t y0 = (77 * p0[0] + 150 * p0[1] + 29 * p0[2] + 128) >> 8;
    int32_t y1 = (77 * p1[0] + 150 * p1[1] + 29 * p1[2] + 128) >> 8;
    int32_t u0 = (-43 * p0[0] - 85 * p0[1] + 128 * p0[2] + 128) >> 8;
    int32_t u1 = (-43 * p1[0] - 85 * p1[1] + 128 * p1[2] + 128) >> 8;
    int32_t v0 = (128 * p0[0] - 107 * p0[1] - 21 * p0[2] + 128) >> 8;
    int32_t v1 = (128 * p1[0] - 107 * p1[1] - 21 * p1[2] + 128) >> 8;
    out[0] = VIHostClampByte(y0);
    out[1] = VIHostClampByte(((u0 + u1 + 1) >> 1) + 128);
    out[2] = VIHostClampByte(y1);
    out[3] = VIHostClampByte(((v0 + v1 + 1) >> 1) + 128);
}

inline void VIHostYuyvToRgb(const uint8_t in[4], uint8_t p0[3], uint8_t p1[3]) {
    int32_t u = int32_t(in[1]) - 128, v = int32_t(in[3]) - 128;
    int32_t dr = (359 * v + 128) >> 8;
    int32_t dg = (-88 * u - 183 * v + 128) >> 8;
    int32_t db = (454 * u + 128) >> 8;
    const int32_t ys[2] = {in[0], in[2]};
    uint8_t* outs[2] = {p0, p1};
    for (int i = 0; i < 2; ++i) {
        outs[i][0] = VIHostClampByte(ys[i] + dr);
        outs[i][1] = VIHostClampByte(ys[i] + dg);
        outs[i][2] = VIHostClampByte(ys[i] + db);
    }
}
