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

// Whether the layer draws (on by default). A run whose pictures nobody sees
// turns it off: every call is still taken, checked, logged and kept in the
// state as before (a display list still records and its calls still check
// their lists), but primitives are neither transformed nor rasterised and
// copies out of the EFB write nothing into their destinations (a copy's
// clear still clears the EFB). What the game computes never reads drawn
// pixels, so its state is the same either way; only the pictures and the
// XFB differ.
void GXHostSetDrawing(bool on);
bool GXHostDrawing();
