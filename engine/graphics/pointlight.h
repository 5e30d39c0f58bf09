// Light spreading from the carrying entity's position, attenuated over its
// radius (10 at construction).
#pragma once

#include "engine/graphics/light.h"

class FPointLight : public FLight {
    FDECLARE_CLASS(FPointLight, FLight)

public:
    FPointLight();
    ~FPointLight() override;

    static void StaticInitClass() {}
};
