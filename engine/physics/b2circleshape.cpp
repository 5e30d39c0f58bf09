/*
 * Builds circle shapes from definitions and changes their radius later. The solver's shape holds
 * the only copy of position and radius, so the getters read from there and Update writes there.
 */
#include "engine/physics/b2circleshape.h"

#include <box2d/b2_circle_shape.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2convert.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

namespace {
bool ValidRadius(float radius, const wchar_t* caller) {
    return CheckNonNegative(radius, kLargestCoordinate, caller, L"radius");
}
}  // namespace

b2CircleShape::b2CircleShape(const b2CircleDef* def, b2Body* body) : b2Shape(def, body) {}

b2CircleShape* b2CircleShape::Create(const b2CircleDef* def, b2Body* body) {
    // All values are checked before anything is allocated, so a refused definition leaves nothing
    // to undo. The definition itself must not be null.
    if (!ValidRadius(def->radius, L"b2CircleShape") || !IsValidDef(def, L"b2CircleShape")) return nullptr;
    if (!CheckWithin(def->localPosition, kLargestCoordinate, L"b2CircleShape", L"position")) return nullptr;
    ::b2CircleShape geometry;
    geometry.m_p = ToSolver(def->localPosition);
    geometry.m_radius = def->radius;
    b2CircleShape* shape = b2New<b2CircleShape>(def, body);
    if (!shape) return nullptr;
    if (!shape->Attach(geometry)) {
        b2Delete(shape);
        return nullptr;
    }
    return shape;
}

FVector2 b2CircleShape::GetLocalPosition() const {
    // The cast holds because Create attaches circle geometry.
    return ToEngine(static_cast<const ::b2CircleShape*>(GetSolverShape())->m_p);
}

float b2CircleShape::GetRadius() const { return GetSolverShape()->m_radius; }

void b2CircleShape::Update(const b2ShapeDef* def) {
    // The type test must come before the cast to b2CircleDef below.
    if (!def || def->type != e_circleShape) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2CircleShape::Update: not a circle definition\n");
        return;
    }
    const float radius = static_cast<const b2CircleDef*>(def)->radius;
    // An unchanged circle keeps its solver shape and bounding boxes as they are.
    if (radius == GetSolverShape()->m_radius && HoldsCommon(def)) return;
    if (!ValidRadius(radius, L"b2CircleShape::Update") || !IsValidDef(def, L"b2CircleShape::Update")) return;
    // Nothing is written until both checks pass, so a refused definition leaves the circle as it
    // was.
    GetSolverShape()->m_radius = radius;
    b2Shape::Update(def);
    GeometryChanged();
}

}  // namespace orvix2d
