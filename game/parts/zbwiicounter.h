// The counter: a score display with a target and a logic output. During a
// run its three number cylinders show the sum of the scores of the players
// it watches (its interactive-player mask); once a target of 1 or more is
// set and the sum reaches it, the outputs go high the step after, carrying
// the watched players' mask, and stay high for the rest of the run. Type 0
// hides the counter outside the editor mode, where its logic symbol is drawn.
//
// Each cylinder is a model part with a shader instance of its own whose
// first stage's translation picks one cell of a digit strip of sixteen cells
// in a column: the digit d in cell d.
#pragma once

#include <cstdint>

#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FWiiShaderInstance;

class ZBWiiCounter : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiCounter, ZBWiiPart)

public:
    enum STATE : int32_t { STATE_COUNTING = 0, STATE_TOWARDS_TARGET = 1, STATE_REACHED = 2, STATE_DONE = 3 };
    // The cylinders: units, tens, hundreds.
    static constexpr int CYLINDER_COUNT = 3;
    static constexpr int32_t DISPLAY_MAX = 999;
    static constexpr float CELL_HEIGHT = 0.0625f;

    // Asks for the model, the description and the five body shaders; made
    // with FLAG_LOAD_AT_ONCE the part is complete on return.
    ZBWiiCounter();
    // Releases the cylinders' shader instances.
    ~ZBWiiCounter() override;

    // Counts the watched players' scores while the level runs.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The wires go with the counter.
    void Destroyed() override;
    void Start() override;
    // Every output low with no players, the target shown.
    void Stop() override;
    // "Loose", "Type", "Color", "InteractiveID", "Value1" to "Value3".
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // A wire joins; a fresh free output is added once every output is taken.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the cylinders' shader instances, the logic value
    // and the output.
    void EventJobDone(FObject* sender, void* arguments) override;
    bool IsLogicPart() const override { return false; }

    // Shows a number on the cylinders, brought into 0 to 999.
    void UpdateShader(int32_t number);
    // The body gets the colour's shader.
    void UpdateModelInstance();
    // Shown when visible in play or while the editor mode is current; the
    // logic symbol drawn only for the invisible type.
    void UpdateVisibility(int unused = 0);

    int32_t GetState() const { return m_iState; }
    int32_t GetTarget() const { return m_iTarget; }
    int32_t GetCount() const { return m_iCount; }
    int32_t GetType() const { return m_iType; }
    int32_t GetColor() const { return m_iColor; }
    // The cylinder's shader instance (0 units, 1 tens, 2 hundreds), or null.
    FWiiShaderInstance* GetCylinderShader(int cylinder) const;
    int32_t GetCylinderMesh(int cylinder) const;

    // The sum of the scores of the local users whose player index has its
    // bit in mask (an index of -1, or of 32 and more, matches none), with
    // the user manager's lock held for the walk.
    static int32_t SumScores(uint32_t mask);

    static void StaticInitClass() {}

private:
    int32_t m_iState;
    int32_t m_iTarget;
    int32_t m_iCount;
    int32_t m_iType;
    int32_t m_iColor;
    int32_t m_aiCylinderMesh[CYLINDER_COUNT];
    int32_t m_iLogicOutTag;
    FWiiShaderInstance* m_apCylinderShader[CYLINDER_COUNT];
    // The model parts of the body and of the logic symbol.
    int32_t m_iBodyMesh;
    int32_t m_iLogicMesh;
};
