// One frame of the host graphics layer against a plain loop over an EFB of
// the same size. The frame: a 280 x 280 depth-only shadow pass with its Z16
// copy; 64 lit meshes of 96 triangles from display lists (bilinear RGB565
// texture, three TEV stages, LEQUAL depth, back faces culled) covering the
// 640 x 456 picture about 1.5 times; 8 blended quads on a quarter of it; the
// display copy. The loop: per pixel z = (37 x + 11 y) & 0xFFFFFF and, where
// z <= depth, z and a colour are written. Both run in one process; the
// frame should take at most 45 times the loop.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/os/os.h"

#include "gxframe.h"

#include "threadtime.h"

namespace {

using namespace gxframe;

constexpr int kRounds = 40;

// The reference: a depth-tested write of a computed colour per pixel.
struct Loop {
    std::vector<uint32_t> color = std::vector<uint32_t>(640 * 528, 0);
    std::vector<uint32_t> depth = std::vector<uint32_t>(640 * 528, 0xFFFFFF);
    void Run() {
        for (uint32_t y = 0; y < uint32_t(kHeight); ++y) {
            for (uint32_t x = 0; x < uint32_t(kWidth); ++x) {
                size_t i = size_t(y) * 640 + x;
                uint32_t z = (37 * x + 11 * y) & 0xFFFFFF;
                if (z <= depth[i]) {
                    uint32_t r = 255 * x / kWidth, g = 255 * y / kHeight;
                    depth[i] = z;
                    color[i] = r | g << 8 | ((r * g) >> 8) << 16;
                }
            }
        }
    }
};

}  // namespace

int main() {
    static Scene scene;
    SetUp(scene);
    Loop loop;
    Frame(scene);
    loop.Run();
    std::vector<double> frames, loops;
    for (int i = 0; i < kRounds; ++i) {
        frames.push_back(Seconds([&] { Frame(scene); }));
        loops.push_back(Seconds([&] { loop.Run(); }));
    }
    std::sort(frames.begin(), frames.end());
    std::sort(loops.begin(), loops.end());
    // The fastest of each: interference from the rest of the machine only
    // ever adds time.
    double frame = frames[0], reference = loops[0];
    uint32_t xfbCrc = OSCalcCRC32(scene.xfb.data(), uint32_t(scene.xfb.size()));
    uint32_t shadowCrc = OSCalcCRC32(scene.shadow.data(), uint32_t(scene.shadow.size()));
    uint32_t loopCrc = OSCalcCRC32(loop.color.data(), uint32_t(loop.color.size() * 4));
    double ratio = frame / reference;
    printf("frame (best of %d): %8.3f ms  (%.1f frames/s; median %.3f ms)\n", kRounds, frame * 1e3, 1.0 / frame,
           frames[kRounds / 2] * 1e3);
    printf("loop  (best of %d): %8.3f ms  (median %.3f ms)\n", kRounds, reference * 1e3, loops[kRounds / 2] * 1e3);
    printf("frame / loop: %.1f (at most 45: %s)\n", ratio, ratio <= 45.0 ? "met" : "NOT MET");
    printf("checksums: frame 0x%08x, shadow map 0x%08x, loop 0x%08x\n", xfbCrc, shadowCrc, loopCrc);
    return 0;
}
