// The game's environment: the engine's ambient light and distance fog plus
// two more fog distances. The game renderer sends the two, followed by the
// fog start and end, to the graphics device as one fog constant. The level
// info makes the level's environment when it is spawned; the themes write
// their fog and light values into it.
#pragma once

#include "engine/graphics/environment.h"

class ZBWiiEnvironment : public FEnvironment {
    FDECLARE_CLASS(ZBWiiEnvironment, FEnvironment)

public:
    // What a new environment's two own distances start at.
    static constexpr float DEFAULT_FOG_NEAR = 1.0f;
    static constexpr float DEFAULT_FOG_FAR = 100.0f;

    // The engine's defaults, then the two distances above.
    ZBWiiEnvironment();
    ~ZBWiiEnvironment() override;

    float GetFogNear() const { return m_FogNear; }
    float GetFogFar() const { return m_FogFar; }
    void SetFogNear(float fogNear) { m_FogNear = fogNear; }
    void SetFogFar(float fogFar) { m_FogFar = fogFar; }

    // The class adds no properties: those of the engine's environment are
    // its super class's.
    static void StaticInitClass() {}

private:
    float m_FogNear;
    float m_FogFar;
};
