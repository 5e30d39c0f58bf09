// The light system ("LightSystem"). Each step every lit source shape
// (circle or cone) of a part is paired with every active receiver shape of
// each other part; where they overlap, a ray is cast through the physics
// world from the light to the sensor, and when nothing but the receiving
// part is the nearest thing it hits, the light's intensity weighed by the
// overlap is appended to the sensor's record with the direction towards the
// light. Every evaluated sensor is marked, whether light arrived or not.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/vector2.h"
#include "engine/physics/physicsdevice.h"
#include "game/systems/zbwiisystem.h"

class ZBWiiLightValue;

class ZBWiiLight : public ZBWiiSystem {
    FDECLARE_CLASS(ZBWiiLight, ZBWiiSystem)

public:
    ZBWiiLight();
    ~ZBWiiLight() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // Keeps the level and adds its parts in entity order.
    void Start(FLevel* level) override;
    void Stop(FLevel* level) override;
    void Tick(float dt, uint32_t step) override;
    // A visible part that is no producer template, whose value under the
    // system's name is a light value: a source when it has source shapes, a
    // receiver when it has receiver shapes (or both).
    void AddEntity(FEntity* entity) override;
    // Lit source cones and circles, and marked active receiver points.
    void UpdateVisualizationData() override;
    FColorVec4 GetColor() const override;
    int GetLineCount() const override;
    const FVector3* GetLinePtr() const override;
    int GetTextCount() const override;
    const Text* GetTextPtr() const override;

    // Whether the light from the point reaches the receiving part at the
    // point: true when the ray between them hits nothing nearer than the
    // receiver but the receiver itself, the source part and entities the
    // source spawned. A device that is missing, and hits whose point or
    // normal is not finite, block nothing.
    bool Reaches(const FVector2& from, const FVector2& to, const FEntity* source, const FEntity* receiver);

    static void StaticInitClass() {}

private:
    // The light of one source value on one receiver shape.
    void Shine(const ZBWiiPart* source, const ZBWiiSystemValue* lights, const ZBWiiPart* receiver,
               ZBWiiSystemValue::Shape* sensor);
    // Logs once per run that something that is not finite was left out.
    void Warn();

    // The hits of the ray being followed; the storage is kept between rays.
    FTArray<FPhysicsDevice::Hit> m_Hits;
    FPhysicsDevice* m_pDevice;  // the level's game's, during a tick
    int32_t m_Warned;
};
