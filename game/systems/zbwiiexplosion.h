// The explosion system ("ExplosionSystem"). On every step on which an
// explosive part marks a source circle as exploding, the blast pushes the
// receiver shapes of the other parts within its reach away from its centre,
// adds to their records how hard it hit them and marks them reached; then
// the physics device pushes every moving body within the radius away from
// the centre, and the game's camera shakes.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/vector3.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiisystem.h"
#include "game/systems/zbwiisystemstep.h"

class FPhysicsDevice;

class ZBWiiExplosion : public ZBWiiSystem {
    FDECLARE_CLASS(ZBWiiExplosion, ZBWiiSystem)

public:
    ZBWiiExplosion();
    ~ZBWiiExplosion() override {}

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // Keeps the level and lists its visible parts with an explosion value.
    void Start(FLevel* level) override;
    void Stop(FLevel* level) override;
    void Tick(float dt, uint32_t step) override;
    // A visible part that is no producer template, with a value under the
    // system's name: a source when the value has source shapes, a receiver
    // when it has receiver shapes (or both).
    void AddEntity(FEntity* entity) override;
    // The active source circles and the active receiver points.
    void UpdateVisualizationData() override;
    FColorVec4 GetColor() const override;
    int GetLineCount() const override;
    const FVector3* GetLinePtr() const override;
    int GetTextCount() const override;
    const Text* GetTextPtr() const override;

    static void StaticInitClass() {}

private:
    // An active receiver shape of one step, read once when the step's
    // first blast goes off, in the order of the receiver nodes and their
    // shapes: its part, the shape, its position and its record, and the
    // count of its value's receiver shapes, active or not (each gets its
    // share of the push).
    struct Target {
        ZBWiiPart* Part;
        ZBWiiSystemValue::Shape* Shape;
        zbwiisystemstep::Flat Flat;
        FVector3 At;
        ZBWiiExplosionValue::ExplosionReceiverData* Hit;
        int Count;
    };
    void TakeTargets();
    // One blast's push, impact and mark on the step's receiver shapes of the
    // other parts, through this class's own test or the virtual one.
    template <bool OwnTest>
    void Push(ZBWiiPart* source, ZBWiiSystemValue::Shape* blast, const FVector3& centre, float strength,
              FPhysicsDevice* device);

    // Set once a shape that is not finite was skipped in this run, so the
    // log names the fault once.
    int32_t m_Warned;
    FTArray<Target> m_Targets;
};
