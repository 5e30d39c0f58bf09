// The textures the engine generates rather than imports: the flat normal map,
// the cube map of unit directions and the two attenuation lookups of the
// standard shader's light pass.
#pragma once

#include <cstdint>
#include <string>

class FTexture;

class FOvsProcedural {
public:
    enum KIND {
        KIND_FLAT_NORMAL,      // 2D, every texel the normal (0, 0, 1); A8R8G8B8
        KIND_NORMALIZED_CUBE,  // cube, each texel its direction, unit length; A8R8G8B8
        KIND_ATTENUATION_XY,   // 2D, 1 - (x² + y²) over -1..1, clamped to 0; L8
        KIND_ATTENUATION_Z,    // SIZE x 1, 1 - z² over -1..1; L8
    };

    // A kind by its manifest name ("flatnormal", "normalizedcube",
    // "attenuationxy", "attenuationz"); false for any other text.
    static bool ParseKind(const std::string& text, KIND& kind);
    // The names, for messages.
    static const char* GetKindList();
    // The format a kind is made in unless another is asked for.
    static uint32_t GetDefaultFormat(KIND kind);

    // Fills the texture with the kind at SIZE texels a side (one level).
    // False when the texture cannot be made.
    static bool Build(KIND kind, uint32_t size, FTexture* texture);
};
