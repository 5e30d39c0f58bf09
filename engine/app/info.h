// The base of invisible, static entities that carry information rather than
// geometry.
#pragma once

#include "engine/app/entity.h"

class FInfo : public FEntity {
    FDECLARE_CLASS(FInfo, FEntity)

public:
    // The entity's defaults plus Static, without Visible.
    FInfo();
    ~FInfo() override;
    void Serialize(FArchive& archive) override;
};
