// Presenting a frame in zbwii's window against drawing it: the graphics
// benchmark's 640 x 456 frame (bench/gxframe.h) drawn into an external frame
// buffer, then shown by the video layer, whose flush presents it in a hidden
// window (converted to RGB as the PNG writer converts it, copied to the
// window's 640 x 480 picture). Both run in one process, alternately; the
// goal: presenting takes at most a tenth of drawing. Needs a display:
//   xvfb-run build/bench/bench_window_present
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/vi/vi.h"
#include "platform/vi/viframe.h"
#include "platform/window/window.h"

#include "gxframe.h"
#include "threadtime.h"

namespace {

using namespace gxframe;

constexpr int kRounds = 40;

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main() {
    HostWindowConfig config;
    config.Title = "window_present";
    config.Hidden = true;
    config.Audio = false;
    std::string error;
    if (!HostWindowOpen(config, &error, nullptr)) {
        fprintf(stderr, "window_present: cannot open a window: %s (run it under xvfb-run)\n", error.c_str());
        return 1;
    }
    static Scene scene;
    SetUp(scene);
    // The game's 4:3 NTSC mode: 456 lines at television line 12.
    GXRenderModeObj mode = GXNtsc480IntDf;
    mode.XfbHeight = kHeight;
    mode.EfbHeight = kHeight;
    mode.ViYOrigin = 12;
    mode.ViHeight = kHeight;
    VIConfigure(&mode);
    VISetBlack(0);
    VISetNextFrameBuffer(scene.xfb.data());
    Frame(scene);
    VIFlush();
    std::vector<double> draws, presents, presentWalls;
    for (int i = 0; i < kRounds; ++i) {
        draws.push_back(Seconds([&] { Frame(scene); }));
        const double start = WallSeconds();
        presents.push_back(Seconds([&] { VIFlush(); }));
        presentWalls.push_back(WallSeconds() - start);
    }
    const WindowRect frame = HostWindowFrameRect();
    HostWindowClose();
    std::sort(draws.begin(), draws.end());
    std::sort(presents.begin(), presents.end());
    std::sort(presentWalls.begin(), presentWalls.end());
    // The fastest of each: the rest of the machine only ever adds time.
    const double draw = draws[0], present = presents[0];
    const double ratio = present / draw;
    printf("draw    (best of %d): %8.3f ms  (median %.3f ms)\n", kRounds, draw * 1e3, draws[kRounds / 2] * 1e3);
    printf("present (best of %d): %8.3f ms  (median %.3f ms; wall %.3f ms, median %.3f ms)\n", kRounds,
           present * 1e3, presents[kRounds / 2] * 1e3, presentWalls[0] * 1e3, presentWalls[kRounds / 2] * 1e3);
    printf("frame in the window: %d x %d at (%d, %d)\n", frame.Width, frame.Height, frame.X, frame.Y);
    printf("present / draw: %.3f (at most 0.1: %s)\n", ratio, ratio <= 0.1 ? "met" : "NOT MET");
    return 0;
}
