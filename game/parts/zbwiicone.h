// A 2D cone for the systems' cone shapes: an apex, a direction, an outer and
// an inner radius and a half-angle of aperture, with the squares and factors
// the overlap test needs kept consistent by the setters whatever their order.
#pragma once

#include "engine/math/vector2.h"

class ZBWii2DCone {
public:
    ZBWii2DCone();
    virtual ~ZBWii2DCone();
    ZBWii2DCone(const ZBWii2DCone& other) = default;
    ZBWii2DCone& operator=(const ZBWii2DCone& other) = default;

    void SetPosition(const FVector2& position) { m_Position = position; }
    void SetDirection(const FVector2& direction) { m_Direction = direction; }
    // Radius, its square and the falloff factor 1 / (radius² − near radius²).
    void SetRadius(float radius);
    void SetNearRadius(float nearRadius);
    // Half-angle in radians, its cosine and the factor 1 / (1 − cosine).
    void SetApertureAngle(float angle);

    const FVector2& GetPosition() const { return m_Position; }
    const FVector2& GetDirection() const { return m_Direction; }
    float GetRadius() const { return m_Radius; }
    float GetNearRadius() const { return m_NearRadius; }
    float GetRadiusSquared() const { return m_RadiusSquared; }
    float GetNearRadiusSquared() const { return m_NearRadiusSquared; }
    float GetFalloffFactor() const { return m_FalloffFactor; }
    float GetApertureAngle() const { return m_ApertureAngle; }
    float GetApertureCosine() const { return m_ApertureCosine; }
    float GetApertureFactor() const { return m_ApertureFactor; }

private:
    FVector2 m_Position;
    float m_Radius;
    float m_NearRadius;
    float m_RadiusSquared;
    float m_NearRadiusSquared;
    float m_FalloffFactor;
    FVector2 m_Direction;
    float m_ApertureAngle;
    float m_ApertureCosine;
    float m_ApertureFactor;
};
