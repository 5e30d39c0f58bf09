// Parallel light along the carrying entity's -Z axis, such as a level's sun;
// its radius (1000000 at construction) is its culling reach.
#pragma once

#include "engine/graphics/light.h"

class FDirectionalLight : public FLight {
    FDECLARE_CLASS(FDirectionalLight, FLight)

public:
    FDirectionalLight();
    ~FDirectionalLight() override;

    static void StaticInitClass() {}
};
