/*
 * Holds a 2D cone and recomputes its squares, cosine and factors whenever a radius or the aperture
 * changes.
 */
#include "game/parts/zbwiicone.h"

#include <cmath>

ZBWii2DCone::ZBWii2DCone()
    : m_Position(0.0f, 0.0f),
      m_Radius(0.0f),
      m_NearRadius(0.0f),
      m_RadiusSquared(0.0f),
      m_NearRadiusSquared(0.0f),
      m_FalloffFactor(0.0f),
      m_Direction(0.0f, 0.0f),
      m_ApertureAngle(0.0f),
      m_ApertureCosine(0.0f),
      m_ApertureFactor(0.0f) {}

ZBWii2DCone::~ZBWii2DCone() {}

void ZBWii2DCone::SetRadius(float radius) {
    m_Radius = radius;
    m_RadiusSquared = radius * radius;
    // Outer radius 2 and near radius 1 give 1 / (4 - 1), about 0.333.
    m_FalloffFactor = 1.0f / (m_RadiusSquared - m_NearRadiusSquared);
}

void ZBWii2DCone::SetNearRadius(float nearRadius) {
    m_NearRadius = nearRadius;
    m_NearRadiusSquared = nearRadius * nearRadius;
    m_FalloffFactor = 1.0f / (m_RadiusSquared - m_NearRadiusSquared);
}

void ZBWii2DCone::SetApertureAngle(float angle) {
    m_ApertureAngle = angle;
    m_ApertureCosine = std::cos(angle);
    // A half-angle of pi / 3 has cosine 0.5, so the factor is 2.
    m_ApertureFactor = 1.0f / (1.0f - m_ApertureCosine);
}
