// DXT1 through the texture filter on a 1024 x 1024 image, each against the
// plain work it is measured by:
// - decoding DXT1 to A8R8G8B8 with FTextureFilter::StaticConvert, against a
//   naive decoder that, for every pixel, finds its block, expands the
//   endpoints, builds the palette and reads the index (both outputs are
//   compared first); goal: at least 3 times faster;
// - encoding A8R8G8B8 to DXT1 with StaticConvert, against the per-pixel
//   conversion of the same image to R5G6B5 with StaticConvert; goal: at most
//   10 times slower.
// Rounds alternate between each pair so a busy machine slows both alike; the
// best round of each counts.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/app/registration.h"
#include "engine/graphics/texture.h"
#include "engine/render/texturefilter.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"
#include "benchengine.h"

namespace {

const uint32_t kSide = 1024;
const int kRounds = 15;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An A8R8G8B8 image with smooth gradients, hard edges and noise, so that
// blocks take both colour modes and every index.
std::vector<uint8_t> MakeImage() {
    std::vector<uint8_t> image(size_t(kSide) * kSide * 4);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < kSide; y++) {
        for (uint32_t x = 0; x < kSide; x++) {
            noise = noise * 1103515245u + 12345u;
            uint8_t* p = &image[(size_t(y) * kSide + x) * 4];
            bool edge = ((x / 37) + (y / 53)) % 3 == 0;
            p[0] = 255;
            p[1] = static_cast<uint8_t>(edge ? 250 : x / 4);
            p[2] = static_cast<uint8_t>((y / 4) ^ ((noise >> 16) & 15));
            p[3] = static_cast<uint8_t>(edge ? 10 : (x + y) / 8);
        }
    }
    return image;
}

// The naive decoder: everything again for every pixel. Blocks in the
// texture's DXT1 layout: colours big-endian, one index byte per row with the
// leftmost pixel in the top bits.
__attribute__((noinline)) void NaiveDecode(const uint8_t* blocks, uint8_t* out) {
    const uint32_t pitch = (kSide / 4) * 8;
    for (uint32_t y = 0; y < kSide; y++) {
        for (uint32_t x = 0; x < kSide; x++) {
            const uint8_t* block = blocks + (y / 4) * pitch + (x / 4) * 8;
            uint32_t c0 = (uint32_t(block[0]) << 8) | block[1];
            uint32_t c1 = (uint32_t(block[2]) << 8) | block[3];
            int e[4][3];
            e[0][0] = (c0 >> 8) & 0xF8, e[0][1] = (c0 >> 3) & 0xFC, e[0][2] = (c0 << 3) & 0xF8;
            e[1][0] = (c1 >> 8) & 0xF8, e[1][1] = (c1 >> 3) & 0xFC, e[1][2] = (c1 << 3) & 0xF8;
            for (int c = 0; c < 3; c++) {
                if (c0 > c1) {
                    e[2][c] = (2 * e[0][c] + e[1][c]) / 3;
                    e[3][c] = (e[0][c] + 2 * e[1][c]) / 3;
                } else {
                    e[2][c] = (e[0][c] + e[1][c]) / 2;
                    e[3][c] = c == 0 ? 0 : 255;
                }
            }
            uint32_t index = (block[4 + (y & 3)] >> (6 - 2 * (x & 3))) & 3;
            uint8_t* p = out + (size_t(y) * kSide + x) * 4;
            p[0] = 255;
            p[1] = static_cast<uint8_t>(e[index][0]);
            p[2] = static_cast<uint8_t>(e[index][1]);
            p[3] = static_cast<uint8_t>(e[index][2]);
        }
    }
}

bool Convert(void* dst, uint32_t dstFormat, const void* src, uint32_t srcFormat) {
    return FTextureFilter::StaticConvert(dst, 0, dstFormat, kSide, kSide, src, 0, srcFormat, kSide, kSide,
                                         FTextureFilter::FILTER_POINT);
}

int Run() {
    std::vector<uint8_t> image = MakeImage();
    std::vector<uint8_t> dxt1(FTexture::StaticGetSize(FTexture::FORMAT_DXT1, kSide, kSide));
    std::vector<uint8_t> r5g6b5(FTexture::StaticGetSize(FTexture::FORMAT_R5G6B5, kSide, kSide));
    std::vector<uint8_t> decoded(image.size()), naive(image.size());

    double encodeBest = 1e30, packBest = 1e30, decodeBest = 1e30, naiveBest = 1e30;
    for (int round = 0; round < kRounds; round++) {
        auto start = std::chrono::steady_clock::now();
        if (!Convert(dxt1.data(), FTexture::FORMAT_DXT1, image.data(), FTexture::FORMAT_A8R8G8B8)) return 1;
        encodeBest = std::min(encodeBest, Seconds(start));
        start = std::chrono::steady_clock::now();
        if (!Convert(r5g6b5.data(), FTexture::FORMAT_R5G6B5, image.data(), FTexture::FORMAT_A8R8G8B8)) return 1;
        packBest = std::min(packBest, Seconds(start));
        start = std::chrono::steady_clock::now();
        if (!Convert(decoded.data(), FTexture::FORMAT_A8R8G8B8, dxt1.data(), FTexture::FORMAT_DXT1)) return 1;
        decodeBest = std::min(decodeBest, Seconds(start));
        start = std::chrono::steady_clock::now();
        NaiveDecode(dxt1.data(), naive.data());
        naiveBest = std::min(naiveBest, Seconds(start));
    }
    if (decoded != naive) {
        fprintf(stderr, "texture_dxt: the filter's decoding differs from the naive decoder's\n");
        return 1;
    }
    printf("1024 x 1024, best of %d rounds each\n", kRounds);
    printf("DXT1 decode, StaticConvert:            %8.3f ms\n", decodeBest * 1e3);
    printf("DXT1 decode, naive per pixel:          %8.3f ms\n", naiveBest * 1e3);
    printf("ratio naive / filter: %.2f (goal at least 3)\n", naiveBest / decodeBest);
    printf("DXT1 encode, StaticConvert:            %8.3f ms\n", encodeBest * 1e3);
    printf("A8R8G8B8 to R5G6B5, StaticConvert:     %8.3f ms\n", packBest * 1e3);
    printf("ratio encode / R5G6B5: %.2f (goal at most 10)\n", encodeBest / packBest);
    return 0;
}

}  // namespace

int main() {
    StartBenchEngine();
    int result = Run();
    FtExit();
    return result;
}
