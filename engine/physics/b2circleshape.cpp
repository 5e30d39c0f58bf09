#include "engine/physics/b2circleshape.h"

#include <cmath>

#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>

#include "engine/physics/b2alloc.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

namespace {
bool ValidRadius(float radius) { return std::isfinite(radius) && radius >= 0.0f; }
}  // namespace

b2CircleShape::b2CircleShape(const b2CircleDef* def, b2Body* body) : b2Shape(def, body) {}

b2CircleShape* b2CircleShape::Create(const b2CircleDef* def, b2Body* body) {
    if (!ValidRadius(def->radius) || !def->localPosition.IsValid()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2CircleShape: invalid circle (radius %f)\n", (double)def->radius);
        return nullptr;
    }
    ::b2CircleShape geometry;
    geometry.m_p = def->localPosition;
    geometry.m_radius = def->radius;
    b2CircleShape* shape = b2New<b2CircleShape>(def, body);
    if (!shape) return nullptr;
    if (!shape->Attach(geometry)) {
        b2Delete(shape);
        return nullptr;
    }
    return shape;
}

b2Vec2 b2CircleShape::GetLocalPosition() const {
    return static_cast<const ::b2CircleShape*>(GetFixture()->GetShape())->m_p;
}

float b2CircleShape::GetRadius() const { return GetFixture()->GetShape()->m_radius; }

void b2CircleShape::Update(const b2ShapeDef* def) {
    if (!def || def->type != e_circleShape) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2CircleShape::Update: not a circle definition\n");
        return;
    }
    const float radius = static_cast<const b2CircleDef*>(def)->radius;
    if (!ValidRadius(radius)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2CircleShape::Update: invalid radius %f\n", (double)radius);
        return;
    }
    GetFixture()->GetShape()->m_radius = radius;
    b2Shape::Update(def);
    GeometryChanged();
}

}  // namespace orvix2d
