// A saved level's thumbnail: ZBWiiUIContextMenuIngame::StaticMakeThumbnail
// on a 640 x 456 render target (the capture read back with CopyEFB, the
// B-spline reduction to 256 x 256, the DXT1 encoding, the textures made and
// released), against the same reduction with FTextureFilter::StaticConvert
// and the same encoding with FTexture::SetFormat called directly on a
// prepared 640 x 456 image. Both run in one process, rounds alternating; the
// best round of each counts (interference only adds time). Goal: at most
// 1.1 times the direct calls.
//
// 18 December, release build, host load about 21: 5.3 to 7.7 ms against 5.0
// to 7.0 ms, ratios 1.03 to 1.09 over four runs; the difference is the
// capture's read-back and its texture.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/app/registration.h"
#include "engine/graphics/texture.h"
#include "engine/render/graphicsdevicewii.h"
#include "engine/render/texturefilter.h"
#include "engine/render/viewportwii.h"
#include "engine/system/core.h"
#include "game/ui/zbwiiuicontextmenuingame.h"
#include "platform/gx/gxhost.h"

namespace thumbnail {

constexpr uint32_t kWidth = 640, kHeight = 456, kSide = 256;
constexpr int kRounds = 15;
constexpr double kGoal = 1.1;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The picture: gradients with hard edges, so the encoding meets every block kind.
GXColor PixelAt(uint32_t x, uint32_t y) {
    const bool edge = ((x / 29) + (y / 41)) % 3 == 0;
    return GXColor{uint8_t(edge ? 240 : x * 255 / kWidth), uint8_t(y * 255 / kHeight), uint8_t(edge ? 20 : (x + y) / 5),
                   255};
}

// The direct calls: the reduction into a 256 x 256 texture, then DXT1.
bool Direct(const std::vector<uint8_t>& image, std::vector<uint8_t>* out) {
    FTexture* thumbnail = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
    bool made = thumbnail->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, kSide, kSide, 0, 1, 0) &&
                FTextureFilter::StaticConvert(thumbnail->GetPixels(0, 0), 0, FTexture::FORMAT_A8R8G8B8, kSide, kSide,
                                              image.data(), 0, FTexture::FORMAT_A8R8G8B8, kWidth, kHeight,
                                              FTextureFilter::FILTER_BSPLINE);
    if (made) {
        thumbnail->SetFormat(FTexture::FORMAT_DXT1);
        out->assign(thumbnail->GetPixelData(), thumbnail->GetPixelData() + thumbnail->GetBlockSize());
    }
    thumbnail->Release();
    return made;
}

int Run() {
    FViewportWii* viewport = new (nullptr, FName("Viewport"), FName::NONE, 0) FViewportWii();
    viewport->Init(L"", 0, 0, 0, kWidth, kHeight, nullptr);
    FGraphicsDeviceWii* device = new (nullptr, FName("Device"), FName::NONE, 0) FGraphicsDeviceWii();
    if (!device->Init(viewport, kWidth, kHeight, 32, 1)) {
        printf("the device could not be set up\n");
        return 1;
    }
    // The frame drawn into the target as the renderer's capture does.
    FTexture* target = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
    target->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, kWidth, kHeight, FTexture::FLAG_RENDERTARGET, 1, 0);
    std::vector<uint8_t> image(size_t(kWidth) * kHeight * 4);
    for (uint32_t y = 0; y < kHeight; y++) {
        for (uint32_t x = 0; x < kWidth; x++) {
            const GXColor c = PixelAt(x, y);
            GXHostWriteEFB(x, y, c, 0);
            uint8_t* p = &image[(size_t(y) * kWidth + x) * 4];
            p[0] = c.a, p[1] = c.r, p[2] = c.g, p[3] = c.b;
        }
    }
    FTexture* screen = device->GetRenderTarget();
    device->SetRenderTarget(target, 0);
    device->SetRenderTarget(screen, 0);

    std::vector<uint8_t> saved, direct;
    double savedBest = 1e9, directBest = 1e9;
    for (int i = 0; i < kRounds; i++) {
        auto start = std::chrono::steady_clock::now();
        if (!ZBWiiUIContextMenuIngame::StaticMakeThumbnail(device, target, false, &saved)) return 1;
        savedBest = std::min(savedBest, Seconds(start));
        start = std::chrono::steady_clock::now();
        if (!Direct(image, &direct)) return 1;
        directBest = std::min(directBest, Seconds(start));
    }
    if (saved != direct) {
        fprintf(stderr, "thumbnail: the save's thumbnail differs from the direct calls'\n");
        return 1;
    }
    const double ratio = savedBest / directBest;
    printf("640 x 456 to 256 x 256 DXT1, best of %d rounds each\n", kRounds);
    printf("save's thumbnail (CopyEFB, StaticConvert, SetFormat): %8.3f ms\n", savedBest * 1e3);
    printf("StaticConvert and SetFormat called directly:          %8.3f ms\n", directBest * 1e3);
    printf("ratio: %.3f (goal at most %.1f)\n", ratio, kGoal);
    target->Release();
    device->Exit();
    device->Release();
    viewport->Release();
    return ratio <= kGoal ? 0 : 1;
}

}  // namespace thumbnail

int main() {
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    FtInit(L"", nullptr, nullptr, nullptr, nullptr, families, familyCount);
    const int result = thumbnail::Run();
    FtExit();
    return result;
}
