// The base of the lights an entity carries: the entity gives the light its
// place and orientation, the light gives a colour, a reach and two switches.
// Lights draw nothing; renderers copy them into shader light records. The
// concrete kinds are the point light and the directional light, which differ
// only in their radius at construction.
//
// Stored after the object's own part, in archive order: the flag word, the
// colour (4 floats), the linked object as an object reference, the radius.
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "engine/math/vector4.h"

class FArchive;

class FLight : public FObject {
    FDECLARE_CLASS(FLight, FObject)

public:
    // Bits of the flag word.
    struct Flag {
        enum : uint32_t {
            On = 0x1,
            CastShadows = 0x100,
        };
    };

    // The largest float: a base light reaches everywhere.
    static constexpr float DEFAULT_RADIUS = 3.4028235e38f;

    // On, no shadows, white, no linked object, the largest radius.
    FLight();
    // Releases the linked object.
    ~FLight() override;

    void SetColor(const FVector4& color) { m_Color = color; }

    uint32_t GetLightFlags() const { return m_LightFlags; }
    void SetLightFlags(uint32_t flags) { m_LightFlags = flags; }
    const FVector4& GetColor() const { return m_Color; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius) { m_Radius = radius; }
    FObject* GetLinkedObject() const { return m_pLinkedObject; }

    // A cut stream leaves the light as it was.
    void Serialize(FArchive& archive) override;

    // "On", "CastShadows", "Radius", "Color" in the category "Light".
    static void StaticInitClass();

protected:
    explicit FLight(float radius);

private:
    uint32_t m_LightFlags;
    FVector4 m_Color;
    FObject* m_pLinkedObject;
    float m_Radius;
};
