/*
 * Repacks row-ordered pixels into the tiled byte order of the output. The PNG entry point decodes
 * the file into a temporary texture and hands it to the texture entry point, which checks sides
 * and format before it touches the output, then walks the picture tile by tile. Each pixel is
 * widened to 8-bit red, green, blue and alpha and packed into one 16-bit texel.
 */
#include "tools/ovstexels.h"

#include "engine/core/class.h"
#include "engine/graphics/texture.h"
#include "tools/ovspng.h"

namespace ovstexels {
constexpr uint32_t kTile = 4;
}  // namespace ovstexels

// The top three alpha bits choose the form. Opaque red (255, 0, 0, 255) gives 0x8000 | 31 << 10 =
// 0xFC00; with alpha 128 it gives 4 << 12 | 15 << 8 = 0x4F00.
uint16_t FOvsTexels::StaticRGB5A3(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if ((a >> 5) == 7) return uint16_t(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    return uint16_t(((a >> 5) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
}

bool FOvsTexels::StaticFromTexture(const FTexture* texture, std::vector<uint8_t>& out, std::string& error) {
    using namespace ovstexels;
    const uint32_t width = texture ? texture->GetWidth() : 0, height = texture ? texture->GetHeight() : 0;
    const uint8_t* pixels = texture ? texture->GetPixels(0, 0) : nullptr;
    // A null texture counts as 0 x 0 and is refused here too. Whole tiles keep the loops below
    // inside the picture, and the side limit keeps the output within 2 MiB.
    if (!pixels || width == 0 || height == 0 || width % kTile || height % kTile || width > kMaxSide ||
        height > kMaxSide) {
        error = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                "; texels need sides that are multiples of 4, up to " + std::to_string(kMaxSide);
        return false;
    }
    // Bytes per pixel, which also selects the channel order in the loop.
    uint32_t step = 0;
    switch (texture->GetFormat()) {
        case FTexture::FORMAT_L8: step = 1; break;
        case FTexture::FORMAT_A8L8: step = 2; break;
        case FTexture::FORMAT_R8G8B8: step = 3; break;
        case FTexture::FORMAT_A8R8G8B8: step = 4; break;
        default:
            error = "the picture's pixels are of a format texels are not made from";
            return false;
    }
    out.clear();
    out.reserve(size_t(width) * height * 2);
    for (uint32_t ty = 0; ty < height; ty += kTile) {
        for (uint32_t tx = 0; tx < width; tx += kTile) {
            for (uint32_t y = ty; y < ty + kTile; y++) {
                for (uint32_t x = tx; x < tx + kTile; x++) {
                    // Source rows are untiled: in an 8-wide, 4-byte picture, pixel (5, 2) starts
                    // at (2 * 8 + 5) * 4 = 84.
                    const uint8_t* p = pixels + (size_t(y) * width + x) * step;
                    uint8_t r, g, b, a = 255;
                    switch (step) {
                        case 1: r = g = b = p[0]; break;
                        case 2: a = p[0]; r = g = b = p[1]; break;
                        case 3: r = p[0]; g = p[1]; b = p[2]; break;
                        default: a = p[0]; r = p[1]; g = p[2]; b = p[3]; break;
                    }
                    const uint16_t texel = StaticRGB5A3(r, g, b, a);
                    out.push_back(uint8_t(texel >> 8));
                    out.push_back(uint8_t(texel));
                }
            }
        }
    }
    return true;
}

bool FOvsTexels::StaticFromPng(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    FTexture* texture = static_cast<FTexture*>(
        FObject::StaticConstructObject(FTexture::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (!texture) {
        error = path + ": no texture can be made";
        return false;
    }
    bool ok = FOvsPng::Read(path, texture, error);
    if (ok) {
        ok = StaticFromTexture(texture, out, error);
        // The conversion's reason names no file, so the path is added here.
        if (!ok) error = path + ": " + error;
    }
    texture->Release();
    return ok;
}
