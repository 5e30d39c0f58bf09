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
#include "game/systems/zbwiisystemstep.h"
#include "game/systems/zbwiilightvalue.h"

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
    // A source shape as one step reads it: its position and geometry, its
    // record (null: it gives no light) and the point it shines from. The
    // flags are read where they are used.
    struct Lamp {
        ZBWiiSystemValue::Shape* Shape;  // null for an empty place in the value
        zbwiisystemstep::SourceFlat Flat;
        const ZBWiiLightValue::SourceData* Data;
        FVector2 From;
    };
    // A receiver shape as one step reads it: its part, position and
    // geometry, its record (null: it keeps nothing) and its origin.
    struct Sensor {
        const ZBWiiPart* Part;
        ZBWiiSystemValue::Shape* Shape;
        zbwiisystemstep::Flat Flat;
        ZBWiiLightValue::ReceiverData* Record;
        FVector2 At;
    };
    // The step's lamps (in source and shape order, each source's from its
    // first) and sensors (in receiver and shape order).
    void TakeShapes();
    // The light of the lamps [first, end) of one source on one sensor,
    // through this class's own overlap test or the virtual one.
    template <bool OwnTest>
    void Shine(const ZBWiiPart* source, int first, int end, const Sensor& sensor);
    // Logs once per run that something that is not finite was left out.
    void Warn();

    // The hits of the ray being followed; the storage is kept between rays.
    FTArray<FPhysicsDevice::Hit> m_Hits;
    // The step's shapes, and where each source's lamps begin (one more
    // entry than sources); the storage is kept between steps.
    FTArray<Lamp> m_Lamps;
    FTArray<Sensor> m_Sensors;
    FTArray<int32_t> m_LampStart;
    FPhysicsDevice* m_pDevice;  // the level's game's, during a tick
    int32_t m_Warned;
};
