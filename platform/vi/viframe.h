// Frame output of the host video layer: the video mode's frame size, the
// external frame buffer on show, retraces and fields, the black screen, and
// the shown frame written as a PNG picture. A frame buffer set with
// VISetNextFrameBuffer is shown from the next VIFlush on (at once: there is
// no television to wait for); VIWaitForRetrace returns at once and counts.
// The screen is black from the start until VISetBlack (FALSE).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vi/vi.h"

// The video mode: the frame buffer's width in pixels, its lines, and the
// television mode (its scan mode in the low two bits, 0 interlaced).
void VIHostConfigureFrame(uint16_t fbWidth, uint16_t xfbHeight, uint32_t tvMode);

// Takes the video mode from a render mode: its frame-buffer width, external
// frame-buffer height and television mode, and where its lines lie on the
// television (its top line and the lines it is scaled to).
void VIConfigure(const GXRenderModeObj* mode);

// The external frame buffer (YUYV, platform/vi/vixfb.h) to show from the
// next VIFlush; it must stay valid while it is shown.
void VISetNextFrameBuffer(void* frameBuffer);
void VIFlush();
void VIWaitForRetrace();
uint32_t VIGetRetraceCount();
// The field the next retrace shows: 0 and 1 alternate with each retrace.
uint32_t VIGetNextField();
void VISetBlack(int black);
// The video gamma in tenths (10 is 1.0); the host only records it.
void VISetGamma(int32_t gamma);

// ---- Host hooks ----

// Non-zero while the screen is black.
int VIHostIsBlack();
// The gamma last set (10 until set).
int32_t VIHostGetGamma();
// The frame buffer on show, null before the first VIFlush that showed one.
const void* VIHostShownFrame();
// The video mode: the frame buffer's width and lines, and the television
// line its top lies on and the lines it is scaled to there (0 and its own
// lines unless a render mode said otherwise). False, nothing set, before a
// video mode is set.
bool VIHostGetFrameLayout(uint32_t* width, uint32_t* lines, uint32_t* yOrigin, uint32_t* viHeight);
// What the screen shows as rows of 8-bit RGB, the frame buffer's width x its
// lines (black while the screen is black or nothing is shown): the picture
// VIHostWritePNG writes and the window shows. rgb is resized to fit (its
// storage is reused); false and rgb emptied when no video mode is set.
bool VIHostShownRgb(std::vector<uint8_t>* rgb);
// The same pixels as 32-bit words, red << 16 | green << 8 | blue (the top
// byte 0), into rows of pitch words from pixels (a window's texture takes
// them without a further conversion). False, nothing written, when no video
// mode is set or pitch is below the frame's width.
bool VIHostShownXrgb(uint32_t* pixels, size_t pitch);
// While a sink is set, each VIFlush hands it what the screen then shows
// (after the flush). Off (null) by default.
typedef void (*VIHostFlushSink)(void* context);
void VIHostSetFlushSink(VIHostFlushSink sink, void* context);
// Writes what the screen shows as an 8-bit RGB PNG picture of the frame
// buffer's width x its lines (black while the screen is black or nothing is
// shown), through a temporary of a unique name renamed to path. False, with
// an error on the report channel (and in *error, "PATH: reason", when given)
// and path left as it was, when no video mode is set or the file cannot be
// written; a path that is no regular file is refused.
bool VIHostWritePNG(const char* path, std::string* error = nullptr);
// While a sink is set, every call of the video layer hands it one line: the
// function's name and its arguments. Off (null) by default.
typedef void (*VIHostCallSink)(const char* line, void* context);
void VIHostSetCallLog(VIHostCallSink sink, void* context);
// Back to the start: no video mode, nothing shown, black, no retraces.
void VIHostResetFrame();
