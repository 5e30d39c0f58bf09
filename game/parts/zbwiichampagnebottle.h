// The champagne bottle: a loose body with two tricks. Shaken hard (a jolt
// is a step in which its body moved by more than the square root of 0.1)
// it wobbles after ten jolts; ten more within that second make it fizz, and
// two seconds later the cork pops: the cork flies out along the bottle's
// axis, foam sprays for half a second, a pop sounds, the operating player's
// remote rumbles and the "Logic" and "Info" outputs go high for one step.
// A contact pressing on it with a normal force above about 548 (squared
// above 300000) shatters it in the next step into three shards, and the
// cork if it is still in, which fly on with the bottle's last motion. A
// permitted player takes it with the pointer (a mouse joint pulls it there)
// and turns it by twisting the remote. Stopping the run makes it whole and
// corked again.
//
// Level record tail: the rotation step (u16); the colour-and-players value
// (u16: players in bits 0 to 3, colour in bits 4 to 7); the logic shape
// info of its outputs.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiidebrisbase.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class FInputEffect;
class FLevel;
class FModel;
class FMorphAnimation;
class FMouseJoint2D;
class FParticleEmitter;
class FParticleSystem;
class FSkeleton;
class ZBWiiChampagneBottleDebris;

class ZBWiiChampagneBottle : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiChampagneBottle, ZBWiiPart)

public:
    // The bits of the bottle's state.
    enum STATE : uint32_t {
        STATE_SHAKEN = 0x1,     // wobbling after the tenth jolt
        STATE_FIZZING = 0x2,    // wobbling harder; pops when its phase runs out
        STATE_UNCORKED = 0x4,   // popped: shaking counts no more
        STATE_SHATTERED = 0x8,  // struck too hard: in pieces
    };
    static constexpr int SHARD_COUNT = 3;
    static constexpr int32_t DEFAULT_COLOR = 4;
    // A contact whose normal force squared lies above this shatters it.
    static constexpr float BREAK_FORCE_SQ = 300000.0f;
    // A step moving the body further than this (squared) is a jolt.
    static constexpr float JOLT_SQ = 0.1f;
    static constexpr float JOLT_LEVEL = 0.1f;
    static constexpr float SHAKEN_LEVEL = 1.0f;
    static constexpr float FIZZING_LEVEL = 2.0f;
    static constexpr float SHAKEN_TIME = 1.0f;
    static constexpr float FIZZING_TIME = 2.0f;
    static constexpr float FOAM_TIME = 0.5f;
    static constexpr float BURST_TIME = 1.0f;
    static constexpr float JIGGLE_PERIOD = 0.4f;
    // The push of the cork along the bottle's axis.
    static constexpr float POP_FORCE = 500.0f;
    // The turn towards the remote's direction, and the damping while held.
    static constexpr float TURN_TORQUE = 500.0f;
    static constexpr float TURN_FLOOR = 0.001f;
    static constexpr float HELD_ANGULAR_DAMPING = 30.0f;
    // Collision categories: the usual one, and one that meets nothing.
    static constexpr uint32_t CATEGORY_SOLID = ZBWiiDebrisBase::CATEGORY_SOLID;
    static constexpr uint32_t CATEGORY_NONE = ZBWiiDebrisBase::CATEGORY_NONE;

    // Neither drawn nor ticked until the modes raise the flags; ticked under
    // its own lock; its own posed skeleton and contacts; model, description,
    // piece models, colour shaders, sounds, rumbles, morph animation and the
    // two particle systems asked for in one job.
    ZBWiiChampagneBottle();
    ~ZBWiiChampagneBottle() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    void Destroyed() override;
    // Shards and cork made hidden and inert, the bones following the body.
    void Start() override;
    // Whole and corked, the pieces destroyed, the effects off.
    void Stop() override;
    // The morph weights and the skinning before drawing.
    void PreDraw(const unsigned long long& frame) override;
    // A hard press shatters it (with the break sound at once); a softer one
    // bounces.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // Refused once shattered; else a mouse joint pulls it to the pointer.
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    bool IsBroken() const override;
    // The operating player's pointer: while running it sets the pull's
    // target and the turn; while editing it moves and turns the bottle.
    virtual void EventCursorChanged(FObject* sender, void* arguments);

    // Shattered: the pieces shown, the bottle and cork meshes hidden; else
    // the other way round.
    void UpdateVisibility();

    uint32_t GetBottleState() const { return m_BottleState; }
    float GetShakeLevel() const { return m_ShakeLevel; }
    float GetPhaseTimer() const { return m_PhaseTimer; }
    float GetMorphWeight() const { return m_MorphWeight; }
    float GetFoamTimer() const { return m_FoamTimer; }
    float GetBreakTimer() const { return m_BreakTimer; }
    float GetPointerAngle() const { return m_PointerAngle; }
    const FVector3& GetDragTarget() const { return m_DragTarget; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    int32_t GetBottleMeshPart() const { return m_BottleMeshPart; }
    int32_t GetCorkMeshPart() const { return m_CorkMeshPart; }
    ZBWiiChampagneBottleDebris* GetShard(int i) const {
        return i >= 0 && i < SHARD_COUNT ? m_apShards[i] : nullptr;
    }
    ZBWiiChampagneBottleDebris* GetCork() const { return m_pCork; }
    FMorphAnimation* GetMorphAnimation() const { return m_pMorphAnimation; }
    FMouseJoint2D* GetMouseJoint() const { return m_pMouseJoint; }
    FParticleEmitter* GetFoamEmitter() const { return m_pFoamEmitter; }
    FParticleEmitter* GetFoamJetEmitter() const { return m_pFoamJetEmitter; }
    FParticleEmitter* GetBreakEmitter() const { return m_pBreakEmitter; }
    const ZBWiiPart::Sample& GetBounceSample() const { return m_BounceSample; }
    const FVector3& GetSavedLinearVelocity() const { return m_SavedLinearVelocity; }
    const FVector3& GetSavedAngularVelocity() const { return m_SavedAngularVelocity; }
    // The torque of the last operated step (0 when none was given).
    float GetLastTurnTorque() const { return m_LastTurnTorque; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();

    static void StaticInitClass() {}

private:
    // The break in the first shattered step.
    void Shatter();
    // The cork shot out of the neck.
    void Pop(FInputDevice* input);
    // The pull and the turn of an operated step.
    void Steer();
    // Every output high (or low) with the mask.
    void SetOutputs(bool high, uint32_t mask);
    // The piece into every system of the level and into the physics device.
    void BringIntoRun(ZBWiiChampagneBottleDebris* piece);
    // The colour shader on the bottle mesh and its shards.
    void ApplyColor();
    void DestroyPieces();
    FParticleEmitter* CloneEmitter(FParticleSystem* system, const char* name);
    bool Editing() const;

    uint32_t m_BottleState;
    uint32_t m_PreviousState;
    FSkeleton* m_pOwnSkeleton;  // counted
    int32_t m_BottleMeshPart;
    int32_t m_CorkMeshPart;
    int32_t m_ColorIndex;
    FParticleSystem* m_pFoamPSys;          // counted
    FParticleSystem* m_pBreakPSys;         // counted
    FParticleEmitter* m_pFoamEmitter;      // counted
    FParticleEmitter* m_pFoamJetEmitter;   // counted
    FParticleEmitter* m_pBreakEmitter;     // counted
    FLevel* m_pParticleLevel;              // counted: the level the systems were added to
    float m_FoamTimer;
    float m_BreakTimer;
    float m_PhaseTimer;
    FMorphAnimation* m_pMorphAnimation;  // counted
    float m_MorphWeight;
    float m_MorphDirection;
    ZBWiiPart::Sample m_BounceSample;
    ZBWiiPart::Sample m_BreakSample;
    ZBWiiPart::Sample m_PopSample;
    FInputEffect* m_pPopRumble;     // counted
    FInputEffect* m_pJiggleRumble;  // counted
    float m_JiggleTimer;
    FVector3 m_DragTarget;
    float m_PointerAngle;
    FMouseJoint2D* m_pMouseJoint;  // counted
    float m_SavedAngularDamping;
    int32_t m_InfoOutTag;
    int32_t m_LogicOutTag;
    FVector3 m_PreviousPosition;
    float m_ShakeLevel;
    ZBWiiChampagneBottleDebris* m_apShards[SHARD_COUNT];  // counted
    ZBWiiChampagneBottleDebris* m_pCork;                  // counted
    FModel* m_apShardModels[SHARD_COUNT];                 // counted
    FModel* m_pCorkModel;                                 // counted
    FVector3 m_SavedLinearVelocity;
    FVector3 m_SavedAngularVelocity;
    float m_LastTurnTorque;
    bool m_Built;
};
