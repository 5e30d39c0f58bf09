// An entity that places a fixed light: static, not visible, not simulated,
// never ticked, yellow.
#pragma once

#include "engine/app/entity.h"

class FStaticLight : public FEntity {
    FDECLARE_CLASS(FStaticLight, FEntity)

public:
    // Flags Static and transform dirty only; colour (1, 1, 0, 1).
    FStaticLight();
    ~FStaticLight() override;
    void Serialize(FArchive& archive) override;
};
