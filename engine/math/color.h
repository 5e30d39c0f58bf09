// The engine's 32-bit colour: bytes blue, green, red, alpha in memory order,
// which is how a packed 0xAARRGGBB value lies in memory from its low byte up.
#pragma once

#include <cstdint>

#include "engine/math/colorvec4.h"

class FColor {
public:
    // A colour packed as 0xAARRGGBB.
    enum COLOR : uint32_t {};

    uint8_t b, g, r, a;

    // Leaves the channels uninitialised.
    FColor() = default;
    FColor(COLOR c)
        : b(static_cast<uint8_t>(c)),
          g(static_cast<uint8_t>(c >> 8)),
          r(static_cast<uint8_t>(c >> 16)),
          a(static_cast<uint8_t>(c >> 24)) {}

    // Each channel divided by 255.
    FColorVec4 ToColorVec4() const {
        return FColorVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
    }
};
