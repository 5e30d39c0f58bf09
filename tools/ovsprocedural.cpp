/*
 * Computes texture contents texel by texel from a formula chosen by kind. ParseKind turns a name
 * into a kind; Build then picks the texture's type, format and height from it, initialises the
 * texture and fills the first level of each face. Texel positions are mapped to -1..1 by Centre,
 * and results become bytes through Byte, directly for the attenuation kinds and through
 * PutDirection for directions.
 */
#include "tools/ovsprocedural.h"

#include <algorithm>
#include <cmath>

#include "engine/graphics/texture.h"

namespace ovsprocedural {
struct Kind {
    const char* Name;
    FOvsProcedural::KIND Value;
};
// A new kind needs an entry here, its name in GetKindList, which spells the names out separately,
// and a case in Build's switch.
const Kind kKinds[] = {{"flatnormal", FOvsProcedural::KIND_FLAT_NORMAL},
                       {"normalizedcube", FOvsProcedural::KIND_NORMALIZED_CUBE},
                       {"attenuationxy", FOvsProcedural::KIND_ATTENUATION_XY},
                       {"attenuationz", FOvsProcedural::KIND_ATTENUATION_Z}};

uint8_t Byte(float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// A unit vector as a colour: each component mapped from -1..1 to 0..255.
void PutDirection(uint8_t* texel, float x, float y, float z) {
    float length = std::sqrt(x * x + y * y + z * z);
    // A zero vector skips the division and comes out as 128, 128, 128.
    if (length > 0.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
    // An A8R8G8B8 pixel in memory is a big-endian integer: alpha, red, green, blue.
    texel[0] = 255;
    // The direction (0, 0, 1) is stored as 128, 128, 255 after the alpha byte.
    texel[1] = Byte(x * 0.5f + 0.5f);
    texel[2] = Byte(y * 0.5f + 0.5f);
    texel[3] = Byte(z * 0.5f + 0.5f);
}

// The texel centre i of size on -1..1.
float Centre(uint32_t i, uint32_t size) {
    // Size 4 gives -0.75, -0.25, 0.25 and 0.75, so the ends are never reached; size 1 gives 0.
    return (2.0f * (static_cast<float>(i) + 0.5f)) / static_cast<float>(size) - 1.0f;
}
}  // namespace ovsprocedural

bool FOvsProcedural::ParseKind(const std::string& text, KIND& kind) {
    for (const ovsprocedural::Kind& known : ovsprocedural::kKinds) {
        if (text == known.Name) {
            kind = known.Value;
            return true;
        }
    }
    return false;
}

const char* FOvsProcedural::GetKindList() { return "flatnormal, normalizedcube, attenuationxy or attenuationz"; }

uint32_t FOvsProcedural::GetDefaultFormat(KIND kind) {
    // Build's writes depend on this choice: four bytes a texel for the direction kinds, one for
    // the others.
    return kind == KIND_FLAT_NORMAL || kind == KIND_NORMALIZED_CUBE ? FTexture::FORMAT_A8R8G8B8 : FTexture::FORMAT_L8;
}

bool FOvsProcedural::Build(KIND kind, uint32_t size, FTexture* texture) {
    uint32_t type = kind == KIND_NORMALIZED_CUBE ? FTexture::TYPE_CUBE : FTexture::TYPE_2D;
    uint32_t format = GetDefaultFormat(kind);
    uint32_t height = kind == KIND_ATTENUATION_Z ? 1 : size;
    if (!texture->Init(type, format, size, height, 0, 1, 0)) return false;
    for (uint32_t face = 0; face < texture->GetFaceCount(); face++) {
        uint8_t* pixels = texture->GetPixels(face, 0);
        if (!pixels) return false;
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < size; x++) {
                // Counts texels, not bytes, with rows packed one after another; the four-byte
                // kinds scale it by 4.
                uint32_t index = y * size + x;
                float s = ovsprocedural::Centre(x, size), t = ovsprocedural::Centre(y, height);
                switch (kind) {
                    case KIND_FLAT_NORMAL: ovsprocedural::PutDirection(pixels + 4 * index, 0.0f, 0.0f, 1.0f); break;
                    case KIND_NORMALIZED_CUBE: {
                        // Faces +X, -X, +Y, -Y, +Z, -Z; s runs right and t down on each.
                        const float directions[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t},
                                                        {s, -1, -t}, {s, -t, 1},  {-s, -t, -1}};
                        // One component is always 1 or -1, so the length is never 0. The middle of
                        // face 0 is (1, 0, 0), stored as 255, 128, 128.
                        const float* d = directions[face];
                        ovsprocedural::PutDirection(pixels + 4 * index, d[0], d[1], d[2]);
                        break;
                    }
                    // At size 4 a corner has s² + t² = 1.125, which clamps to 0; the four inner
                    // texels have 0.125 and become 223.
                    case KIND_ATTENUATION_XY: pixels[index] = ovsprocedural::Byte(1.0f - (s * s + t * t)); break;
                    // At size 4 the row is 112, 239, 239, 112.
                    case KIND_ATTENUATION_Z: pixels[index] = ovsprocedural::Byte(1.0f - s * s); break;
                }
            }
        }
    }
    return true;
}
