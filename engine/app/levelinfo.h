// The info entity that holds a level's environment; the game looks it up when
// it draws the level. The environment is a counted plain object until the
// environment class exists.
#pragma once

#include "engine/app/info.h"

class FLevelInfo : public FInfo {
    FDECLARE_CLASS(FLevelInfo, FInfo)

public:
    FLevelInfo();
    // Releases the environment.
    ~FLevelInfo() override;
    // The info, then the environment reference.
    void Serialize(FArchive& archive) override;

    FObject* GetEnvironment() const { return Environment; }
    // Replaces the environment (counted).
    void SetEnvironment(FObject* environment);

    static void StaticInitClass();

protected:
    FObject* Environment;
};
