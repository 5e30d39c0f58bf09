// The fire system ("FireSystem"). Each step it clears the heat of every
// receiver shape, then adds to each active receiver shape the overlap
// strength of every burning source shape of the other parts that reaches it
// and marks it reached. It applies no force: the receiving part decides what
// the heat does.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiisystem.h"
#include "game/systems/zbwiisystemstep.h"

class ZBWiiFire : public ZBWiiSystem {
    FDECLARE_CLASS(ZBWiiFire, ZBWiiSystem)

public:
    ZBWiiFire();
    ~ZBWiiFire() override {}

    // Nothing of the system is kept.
    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // Keeps the level and lists its visible parts with a fire value.
    void Start(FLevel* level) override;
    void Stop(FLevel* level) override;
    void Tick(float dt, uint32_t step) override;
    // A visible part that is no producer template, whose value under the
    // system's name is a fire value: a source when it has source shapes, a
    // receiver when it has receiver shapes (or both).
    void AddEntity(FEntity* entity) override;
    // Active source points, circles and rectangles, burning or not, and
    // active receiver points and circles.
    void UpdateVisualizationData() override;
    FColorVec4 GetColor() const override;
    int GetLineCount() const override;
    const FVector3* GetLinePtr() const override;
    int GetTextCount() const override;
    const Text* GetTextPtr() const override;

    static void StaticInitClass() {}

private:
    // An active receiver shape as one step reads it: its part, the shape,
    // its position and geometry and its record. The flags are read where
    // they are used.
    struct Heated {
        ZBWiiPart* Part;
        ZBWiiSystemValue::Shape* Shape;
        zbwiisystemstep::Flat Flat;
        ZBWiiFireValue::Data* Data;
        // One past the last active shape of the same receiver node.
        int End;
    };
    // A source shape of one node as the step reads it.
    struct Fire {
        ZBWiiSystemValue::Shape* Shape;
        zbwiisystemstep::SourceFlat Flat;
    };

    // Every burning source shape of the other parts against the step's
    // receiver shapes, through this class's own test or the virtual one.
    template <bool OwnTest>
    void HeatAll();

    FTArray<Heated> m_Heated;  // the active receiver shapes, in list order
    FTArray<Fire> m_Fires;  // one source node's shapes
};
