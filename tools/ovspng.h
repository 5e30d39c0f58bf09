// PNG pictures for the storage tool: a picture someone painted, read with
// libpng into a texture of the engine. Only the tool reads PNG; the engine
// reads textures from storages.
#pragma once

#include <string>

class FTexture;

class FOvsPng {
public:
    // The largest side the tool takes from a picture.
    static constexpr unsigned kMaxSide = 4096;

    // Fills the texture (one level) from the PNG file: grey pictures as L8,
    // grey with alpha as A8L8, colour as R8G8B8, colour with alpha or a
    // palette with transparency as A8R8G8B8. False with a reason naming the
    // file when it cannot be read, is damaged or truncated, or is larger than
    // kMaxSide on a side.
    static bool Read(const std::string& path, FTexture* texture, std::string& error);
};
