// Shared by the explosion, wind and fire suites: a part world whose game
// ticks one system on the recording physics device, and builders that give
// a test part a value of a system with shapes at world positions.
#pragma once

#include <cmath>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/math/matrix4.h"
#include "game/parts/zbwiicone.h"
#include "game/systems/zbwiisystem.h"
#include "game/systems/zbwiisystemvalue.h"
#include "support/game/partdouble.h"
#include "support/modules/testdevices.h"

namespace fieldsystems {

using V = ZBWiiSystemValue;

inline FMatrix4 At(float x, float y, float z = 0.0f) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, z);
    return m;
}

// A value of class T under the name on the part (the part keeps it).
template <typename T>
T* GiveValue(ZBWiiPart* part, const char* system) {
    T* value = new (part, FName::NONE, FName::NONE, 0) T();
    part->AddSystemValue(FName(system), value);
    value->Release();
    return value;
}

// A shape with its data record (null: none); the value keeps both.
template <typename S>
S* Place(S* shape, float x, float y, V::ShapeData* data) {
    shape->SetTransform(At(x, y));
    if (data) {
        shape->SetShapeData(data);
        data->Release();
    }
    return shape;
}
inline V::CircleShape* Circle(float x, float y, float radius, V::ShapeData* data) {
    V::CircleShape* shape = Place(new V::CircleShape(), x, y, data);
    shape->SetRadius(radius);
    return shape;
}
inline V::PointShape* Point(float x, float y, V::ShapeData* data) { return Place(new V::PointShape(), x, y, data); }
inline V::RectShape* Rect(float x, float y, float hx, float hy, V::ShapeData* data) {
    V::RectShape* shape = Place(new V::RectShape(), x, y, data);
    shape->SetExtents(FVector2(hx, hy));
    return shape;
}
// A cone with its apex at (x, y) blowing along the direction, radii 4 and 0.5
// and a half-angle of 45 degrees.
inline V::ConeShape* Cone(float x, float y, const FVector2& direction, V::ShapeData* data) {
    V::ConeShape* shape = Place(new V::ConeShape(), x, y, data);
    ZBWii2DCone cone;
    cone.SetDirection(direction);
    cone.SetRadius(4.0f);
    cone.SetNearRadius(0.5f);
    cone.SetApertureAngle(0.78539816f);
    shape->SetCone(cone);
    return shape;
}
inline V::Shape* AsSource(V* value, V::Shape* shape, uint32_t flags) {
    shape->SetShapeFlags(flags);
    value->AddSourceShape(shape);
    shape->Release();
    return shape;
}
inline V::Shape* AsReceiver(V* value, V::Shape* shape, uint32_t flags = V::SHAPE_ACTIVE) {
    shape->SetShapeFlags(flags);
    value->AddReceiverShape(shape);
    shape->Release();
    return shape;
}

// The part world with one system of class T made through its class, and
// the game's recording physics device.
template <typename T>
class FieldWorld {
public:
    FieldWorld() {
        system = static_cast<T*>(
            FObject::StaticConstructObject(T::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
        device = dynamic_cast<FTestPhysicsDevice*>(world.game->GetPhysicsDevice());
    }
    ~FieldWorld() {
        if (system) {
            system->Stop(world.level);
            system->Release();
        }
    }
    PartWorld world;
    T* system = nullptr;
    FTestPhysicsDevice* device = nullptr;
};

}  // namespace fieldsystems
