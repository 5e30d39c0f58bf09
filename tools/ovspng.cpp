#include "tools/ovspng.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "engine/graphics/texture.h"

bool FOvsPng::Read(const std::string& path, FTexture* texture, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": not a PNG picture libpng reads (" + image.message + ")";
        png_image_free(&image);
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        error = path + ": the picture is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                "; a side has 1 to " + std::to_string(kMaxSide) + " pixels";
        png_image_free(&image);
        return false;
    }
    // libpng's byte orders match the engine's pixels in memory (big-endian
    // integers): ARGB is A8R8G8B8, RGB is R8G8B8, AG is A8L8.
    bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    uint32_t format;
    if (colour) {
        image.format = alpha ? PNG_FORMAT_ARGB : PNG_FORMAT_RGB;
        format = alpha ? FTexture::FORMAT_A8R8G8B8 : FTexture::FORMAT_R8G8B8;
    } else {
        image.format = alpha ? PNG_FORMAT_AG : PNG_FORMAT_GRAY;
        format = alpha ? FTexture::FORMAT_A8L8 : FTexture::FORMAT_L8;
    }
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = path + ": the picture is damaged or truncated (" + image.message + ")";
        png_image_free(&image);
        return false;
    }
    if (!texture->Init(FTexture::TYPE_2D, format, image.width, image.height, 0, 1, 0) || !texture->GetPixels(0, 0)) {
        error = path + ": no texture of its size can be made";
        return false;
    }
    std::memcpy(texture->GetPixels(0, 0), pixels.data(), pixels.size());
    return true;
}
