// The producer: makes copies (clones) of other parts while a level runs.
// The parts it copies, its templates, are joined to its info inputs by info
// wires (the wire marks each one as a producer's template, hidden during the
// run). While its logic input is high, or has no wire, it makes one clone
// every period (5, 4, 3, 2 or 1 s for "Value1" 1 to 5), taking the templates
// in turn; each clone appears at its template's place and is launched along
// the producer's direction (turned in steps of 15 degrees) at 0, 2.5, 8, 20
// or 40 units a second ("Value2" 1 to 5). Signals the clones raise are
// relayed onto their template's own logic outputs, one step per pulse, so
// the template's wires carry its clones' signals. Only a bone of the model
// turns with the direction; the part itself keeps its rotation.
//
// The clones belong to the running level, which destroys them when it is
// restored at Stop; the producer holds counted references to them only
// while the run lasts.
//
// Level record tail: the steps byte (period step in the low four bits,
// speed step in the high four), the turn step (u16), the logic shape tail
// (its extra info inputs).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiilogicvalue.h"

class FArchive;
class FWiiShaderInstance;
class VURorAvuveDezi;

class ZBWiiLogicProducer : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLogicProducer, ZBWiiPart)

public:
    static constexpr int32_t STEP_COUNT = 5;
    // The rotation grid of the launch direction, in degrees.
    static constexpr float TURN_GRID = 15.0f;
    // The speed factor times this is the launch speed.
    static constexpr float LAUNCH_SCALE = 20.0f;
    // Signals of the clones waiting for the template's outputs, at most.
    static constexpr int MAX_PENDING = 100;
    // The bone that turns with the launch direction.
    static constexpr int32_t TURN_BONE = 1;

    // One clone's signal: the high bit and the player mask.
    struct Signal {
        uint32_t High = 0;
        uint32_t PlayerMask = 0;
    };
    // A clone with logic outputs (counted, as are its outputs).
    struct Clone {
        ZBWiiPart* Part = nullptr;
        std::vector<ZBWiiLogicValue::Logic*> Outputs;
    };
    // One template of the run (counted, as are its outputs), its clones with
    // outputs and the signals waiting for its outputs, oldest first.
    struct Template {
        ZBWiiPart* Part = nullptr;
        std::vector<ZBWiiLogicValue::Logic*> Outputs;
        std::vector<Clone> Clones;
        std::vector<Signal> Pending;
    };

    // Asks for the model and the description; turned on a 15-degree grid.
    ZBWiiLogicProducer();
    // Lets go of the run's references and the two bar shader instances.
    ~ZBWiiLogicProducer() override;

    // Makes a clone when the turn's time has come and relays the clones'
    // signals; nothing while the level is edited.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The wires go with the part (their disconnection takes the templates'
    // mark away); so do the run's references.
    void Destroyed() override;
    // Collects the templates, the launch direction and the level info.
    void Start() override;
    // Lets go of every template, clone and signal; the clones themselves go
    // with the level's restore.
    void Stop() override;
    // The turned bone drawn where RotateTo put it.
    void PreDraw(const unsigned long long& frame) override;
    // Never loose.
    void Loose(int) override {}
    // Snaps the angle to the 15-degree grid and turns bone 1 (the launch
    // direction) by it; the part keeps its own rotation. An angle that is
    // no number changes nothing.
    void RotateTo(float angle) override;
    float GetRotationOffset() const override;
    // "Value1" and "Value2": the editor's slider value (a float, 1 to 5)
    // as steps 0 to 4; other keys are ignored and read 0.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // A wire joins; a fresh info input is added once every one is taken.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The skeletal instance with its own skeleton, the bar shader
    // instances, the logic value, the info input and the logic input.
    void EventJobDone(FObject* sender, void* arguments) override;
    bool IsLogicPart() const override { return true; }

    // The speed factor of the speed step.
    void NextVelocity();
    // Appends the part's logic outputs (counted): the source shapes of its
    // "LogicSystem" value on connect slots named "Logic".
    static void FindLogicShape(ZBWiiPart* part, std::vector<ZBWiiLogicValue::Logic*>* outputs);

    int32_t GetFrequencyStep() const { return m_iFrequencyStep; }
    int32_t GetSpeedStep() const { return m_iSpeedStep; }
    int32_t GetTurnStep() const { return m_iTurnStep; }
    float GetTurnAngle() const { return m_fTurnAngle; }
    const FVector3& GetDirection() const { return m_vDirection; }
    float GetTimer() const { return m_fTimer; }
    float GetSpeed() const { return m_fSpeed; }
    int32_t GetNextPart() const { return m_iNextPart; }
    const std::vector<Template>& GetTemplates() const { return m_aParts; }
    FWiiShaderInstance* GetFrequencyBar() const { return m_pFrequencyBar; }
    FWiiShaderInstance* GetSpeedBar() const { return m_pSpeedBar; }
    VURorAvuveDezi* GetLevelInfo() const { return m_pLevelInfo; }
    // Seconds between clones of the period step (0 to 4).
    static float PeriodOf(int32_t step);

    static void StaticInitClass() {}

private:
    // The clone of template index, launched and handed to the level's systems.
    void MakeClone(int index);
    // The record's clones' signals onto the template's outputs.
    void Relay(Template& record);
    // Lets go of every reference the run holds.
    void ReleaseRun();
    // The bars slid to the two steps.
    void UpdateBars();
    // Bone 1 turned by the turn angle.
    void TurnBone();

    int32_t m_iFrequencyStep;
    int32_t m_iSpeedStep;
    int32_t m_iTurnStep;
    FVector3 m_vDirection;
    float m_fTimer;
    float m_fSpeed;
    int32_t m_iNextPart;
    std::vector<Template> m_aParts;
    FMatrix4 m_matTurnBoneRest;
    float m_fTurnAngle;
    FWiiShaderInstance* m_pFrequencyBar;  // counted
    FWiiShaderInstance* m_pSpeedBar;      // counted
    VURorAvuveDezi* m_pLevelInfo;         // counted, during a run
    int32_t m_iInfoInTag;
    int32_t m_iLogicInTag;
};
