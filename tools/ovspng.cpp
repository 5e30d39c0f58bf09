#include "tools/ovspng.h"

#include <png.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/texture.h"
#include "tools/ovsfile.h"

namespace ovspng {

// What the largest picture the tool takes can need stored: 4096 rows of 4096
// pixels of 16-bit RGBA and a filter byte, in deflate's stored blocks, with
// room for the chunks around them. A larger file is refused before it is read.
const uint64_t kMaxFileBytes = 160ull << 20;
// A chunk other than the picture's data (a palette, a colour profile, a
// text) needs no more than this; libpng would allocate what one claims.
const uint32_t kMaxSideChunk = 8u << 20;

uint32_t BigEndian32(const uint8_t* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

// Walks the chunks before libpng sees them: each one's length must lie
// within the file and within what its kind needs. False with a reason.
bool CheckChunks(const std::vector<uint8_t>& bytes, std::string& reason) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < sizeof kSignature || memcmp(bytes.data(), kSignature, sizeof kSignature) != 0) {
        reason = "not a PNG picture libpng reads (no PNG signature)";
        return false;
    }
    size_t at = sizeof kSignature;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) {
            reason = "the picture is damaged or truncated (a chunk's header is cut off)";
            return false;
        }
        uint32_t length = BigEndian32(bytes.data() + at);
        std::string type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        for (char& c : type) {
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) c = '?';
        }
        // The bytes after the chunk's length and type: its data and its CRC.
        uint64_t left = bytes.size() - at - 8;
        if (uint64_t(length) + 4 > left) {
            reason = "the picture is damaged or truncated (the chunk \"" + type + "\" claims " +
                     std::to_string(length) + " bytes; the file holds " + std::to_string(left) + " after it)";
            return false;
        }
        if (type != "IDAT" && length > kMaxSideChunk) {
            reason = "the chunk \"" + type + "\" claims " + std::to_string(length) + " bytes; a chunk other than "
                     "the picture's data has at most " + std::to_string(kMaxSideChunk);
            return false;
        }
        at += 12 + static_cast<size_t>(length);
        if (type == "IEND") break;
    }
    return true;
}

}  // namespace ovspng

bool FOvsPng::Read(const std::string& path, FTexture* texture, std::string& error) {
    std::vector<uint8_t> bytes;
    {
        int fd = FOvsFile::OpenHostFile(path, error);
        if (fd < 0) return false;
        bool read = false;
        off_t size = lseek(fd, 0, SEEK_END);
        if (size < 0 || lseek(fd, 0, SEEK_SET) != 0) {
            error = path + ": cannot be read";
        } else if (static_cast<uint64_t>(size) > ovspng::kMaxFileBytes) {
            error = path + ": the file has " + std::to_string(size) + " bytes; a picture of at most " +
                    std::to_string(kMaxSide) + " x " + std::to_string(kMaxSide) + " pixels needs at most " +
                    std::to_string(ovspng::kMaxFileBytes);
        } else {
            read = FOvsFile::ReadAll(fd, path, bytes, static_cast<uint64_t>(size), error);
        }
        close(fd);
        if (!read) return false;
    }
    std::string reason;
    if (!ovspng::CheckChunks(bytes, reason)) {
        error = path + ": " + reason;
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = path + ": not a PNG picture libpng reads (" + image.message + ")";
        png_image_free(&image);
        return false;
    }
    // The header's sides are checked before any memory is given to the picture.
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
