#include "engine/math/mathfn.h"

#include <cmath>

#include "engine/system/textdevice.h"

namespace {

// Brings an angle into [0, 2pi): fmod only for angles beyond one turn, so
// that angles already in range are not disturbed by the division.
float ReduceAngle(float x) {
    if (x < -FT_TWO_PI || x > FT_TWO_PI) {
        x = std::fmod(x, FT_TWO_PI);
    }
    if (x < 0.0f) {
        x += FT_TWO_PI;
    }
    return x;
}

// Odd polynomial for the sine on [0, pi/2].
float SinPoly(float y) {
    float y2 = y * y;
    return y * (1.0f +
                y2 * (-0.16666667f + y2 * (0.008333332f + y2 * (-0.000198409f +
                                                                y2 * (0.0000027526f + y2 * -0.0000000239f)))));
}

// Even polynomial for the cosine on [0, pi/2].
float CosPoly(float y) {
    float y2 = y * y;
    return 1.0f + y2 * (-0.5f + y2 * (0.04166664f + y2 * (-0.0013888397f +
                                                         y2 * (0.0000247609f + y2 * -0.0000002605f))));
}

}  // namespace

float FtSin(float angle) {
    float x = ReduceAngle(angle);
    if (x <= FT_HALF_PI) {
        return SinPoly(x);
    }
    if (x <= FT_PI) {
        return SinPoly(FT_PI - x);
    }
    if (x < FT_THREE_HALVES_PI) {
        return -SinPoly(x - FT_PI);
    }
    return -SinPoly(FT_TWO_PI - x);
}

float FtCos(float angle) {
    float x = ReduceAngle(angle);
    if (x <= FT_HALF_PI) {
        return CosPoly(x);
    }
    if (x <= FT_PI) {
        return -CosPoly(FT_PI - x);
    }
    if (x < FT_THREE_HALVES_PI) {
        return -CosPoly(x - FT_PI);
    }
    return CosPoly(FT_TWO_PI - x);
}

float FtACos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }

float FtFloor(float x) { return static_cast<float>(std::floor(static_cast<double>(x))); }

float FSqrt(float x) {
    if (x < 0.0f || std::isnan(x)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FSqrt: Input is out of the domain.\n");
    }
    return std::sqrt(x);
}
