// Test hooks of the host graphics layer: the embedded frame buffer's pixels
// and a log of every call.
#pragma once

#include <cstdint>

#include "platform/gx/gx.h"

constexpr uint32_t GX_HOST_EFB_WIDTH = 640;
constexpr uint32_t GX_HOST_EFB_HEIGHT = 528;

// The colour of an EFB pixel as a copy reads it (alpha 255: the formats
// store none); black outside the EFB.
GXColor GXHostReadEFBColor(uint32_t x, uint32_t y);
// The depth of an EFB pixel on the 24-bit scale (Z16 keeps the top 16 bits);
// 0 outside the EFB.
uint32_t GXHostReadEFBDepth(uint32_t x, uint32_t y);
// Sets an EFB pixel directly, quantised as the pixel format stores it.
void GXHostWriteEFB(uint32_t x, uint32_t y, GXColor color, uint32_t z);

// While a sink is set, every call of the graphics layer hands it one line:
// the function's name and its arguments, for example "GXSetZMode(1, 3, 1)".
// Off (null) by default. The video layer's log takes the same kind of sink,
// so one sink can see both in order.
typedef void (*GXHostCallSink)(const char* line, void* context);
void GXHostSetCallLog(GXHostCallSink sink, void* context);
