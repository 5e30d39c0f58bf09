// The water system ("WaterSystem"). Water is the live particles of the
// sources' clusters: each step the system counts, for every active receiver
// point of the other parts, the drops within reach of it in the level's
// particle buffer, adds them to the receiver's hit count and marks it
// reached. It applies no force: the receiving part decides what water does.
#pragma once

#include <cstdint>

#include "game/systems/zbwiisystem.h"

class ZBWiiWater : public ZBWiiSystem {
    FDECLARE_CLASS(ZBWiiWater, ZBWiiSystem)

public:
    // The squared reach of a drop; a drop lies in the plane z = 0.
    static constexpr float REACH_SQUARED = 0.1f;

    ZBWiiWater();
    ~ZBWiiWater() override {}

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // Keeps the level and lists its visible parts with a water value.
    void Start(FLevel* level) override;
    void Stop(FLevel* level) override;
    void Tick(float dt, uint32_t step) override;
    // A visible part that is no producer template, with a value under the
    // system's name: a source when the value has source shapes, otherwise a
    // receiver when it has receiver shapes; never both.
    void AddEntity(FEntity* entity) override;
    // Empties the lines and texts: water draws nothing.
    void UpdateVisualizationData() override;
    FColorVec4 GetColor() const override;
    int GetLineCount() const override;
    const FVector3* GetLinePtr() const override;
    int GetTextCount() const override;
    const Text* GetTextPtr() const override;

    static void StaticInitClass() {}

private:
    // Set once a shape without its record, or with a position that is not
    // finite, was passed over in this run, so the log names it once.
    int32_t m_Warned;
};
