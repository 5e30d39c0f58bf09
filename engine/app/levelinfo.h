// The info entity that holds a level's environment; the game looks it up when
// it draws the level.
#pragma once

#include "engine/app/info.h"

class FEnvironment;

class FLevelInfo : public FInfo {
    FDECLARE_CLASS(FLevelInfo, FInfo)

public:
    FLevelInfo();
    // Releases the environment.
    ~FLevelInfo() override;
    // The info, then the environment reference.
    void Serialize(FArchive& archive) override;

    FEnvironment* GetEnvironment() const { return Environment; }
    // Replaces the environment (counted).
    void SetEnvironment(FEnvironment* environment);

    static void StaticInitClass();

protected:
    FEnvironment* Environment;
};
