// The lighting and fog settings of a whole scene: the ambient light colour,
// distance fog (a switch, a colour, a start and an end distance) and an
// environment texture. A level refers to one through its level info; the
// scene of a draw carries it to the shaders.
//
// Stored after the mutable object's part, in archive order: the flag word,
// ambient light and fog colour (4 floats each), fog start, fog end, then the
// environment map as an object reference.
#pragma once

#include <cstdint>

#include "engine/core/mutable.h"
#include "engine/math/vector4.h"

class FArchive;
class FTexture;

class FEnvironment : public FMutable {
    FDECLARE_CLASS(FEnvironment, FMutable)

public:
    // Bits of the flag word.
    struct Flag {
        enum : uint32_t {
            DistanceFog = 0x100,  // stored and editable; no reader consults it
        };
    };

    // No fog, black transparent ambient light and fog colour, fog from 0 to
    // 1000, no map.
    FEnvironment();
    // Releases the map.
    ~FEnvironment() override;

    void SetAmbientLight(const FVector4& color) { m_AmbientLight = color; }
    void SetFogColor(const FVector4& color) { m_FogColor = color; }
    void SetFogStart(float start) { m_FogStart = start; }
    void SetFogEnd(float end) { m_FogEnd = end; }

    uint32_t GetEnvironmentFlags() const { return m_EnvironmentFlags; }
    const FVector4& GetAmbientLight() const { return m_AmbientLight; }
    const FVector4& GetFogColor() const { return m_FogColor; }
    float GetFogStart() const { return m_FogStart; }
    float GetFogEnd() const { return m_FogEnd; }
    FTexture* GetEnvironmentMap() const { return m_pEnvironmentMap; }

    // A cut stream or a map of another class leaves the fields as they were.
    void Serialize(FArchive& archive) override;

    // "DistanceFog", "AmbientLight", "FogColor", "FogStart", "FogEnd",
    // "EnvironmentMap".
    static void StaticInitClass();

private:
    uint32_t m_EnvironmentFlags;
    FVector4 m_AmbientLight;
    FVector4 m_FogColor;
    float m_FogStart;
    float m_FogEnd;
    FTexture* m_pEnvironmentMap;
};
