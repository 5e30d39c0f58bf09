// The steam machine: a small steam engine at the end of a steam pipe, with
// one pipe end ("Steam"), a piston rod sliding on a motorised slider over
// its stroke, a fly wheel on a motorised hinge with a belt wheel ("Belt"
// slot on body 1) and a logic output. While steam reaches it (level above
// 0) the piston is driven out and back at 1.4 x level / 100, the fly wheel
// turns one way at 4.55 times the piston's speed (torque 2000), the drawn
// rod and wheels follow the physical piston through the machine's clip, a
// puff and a whoosh come out of its valve at each turn at the far end, and
// the output is high (players 0). "Flip" swaps to the mirrored model with
// its own clip and lets go of the belt.
//
// Always static; not rotatable. Level record tail: flip (u8), then the
// logic shape info.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisteampipebase.h"

class FLevel;
class FParticleEmitter;
class FParticleSystem;
class FSkeletalAnimation;
class FSkeletalModel;
class FSkeletalModelInstance;
class FSkeleton;

class ZBWiiSteamMachine : public ZBWiiSteamPipeBase, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiSteamMachine, ZBWiiSteamPipeBase)

public:
    static constexpr float PISTON_SPEED = 1.4f;
    static constexpr float PISTON_FORCE = 10.0f;
    static constexpr float WHEEL_RATIO = 4.55f;
    static constexpr float WHEEL_TORQUE = 2000.0f;
    static constexpr float STROKE_MARGIN = 0.01f;
    static constexpr float STILL = 0.001f;
    static constexpr float PUFF_TIME = 0.15f;
    static constexpr float VALVE_ROLL = 0.2617994f;  // 15 degrees
    static constexpr float STEAM_DIAMETER = 0.2f;
    static constexpr float STEAM_VOLUME = 1.0f;

    // One of the two faces of the machine: a model with its instance, the
    // instance's own skeleton, which the face's own copy of its clip poses.
    struct Face {
        FSkeletalModel* Model = nullptr;               // counted
        FSkeletalModelInstance* Instance = nullptr;    // counted
        FSkeleton* Skeleton = nullptr;                 // counted
        FSkeletalAnimation* Loaded = nullptr;          // counted: the clip as loaded
        FSkeletalAnimation* Animation = nullptr;       // counted: the face's own copy
        int32_t WheelJoint = -1;
        int32_t PistonJoint = -1;
        float Stroke = 0.0f;
    };

    // Not rotatable, neither drawn nor ticked until the modes say so; its
    // resources asked for in one job.
    ZBWiiSteamMachine();
    ~ZBWiiSteamMachine() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The piston's stroke, the clip time, the motors, the puff and whoosh,
    // the outputs.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // Belt and logic wires destroyed, every slot let go, whoosh and puffs off.
    void Destroyed() override;
    // The device's skeleton for the rod; the rod's collisions off; steam 0;
    // the puff aimed out of the valve.
    void Start() override;
    void Stop() override;
    // The clip at the machine's time, then the skin palettes.
    void PreDraw(const unsigned long long& frame) override;
    void Loose(int loose) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    int IsBracketVisible(int slot) override;
    // The flag, then the brackets as for a static part.
    void SetPipeStatic(int on) override;
    // Always 1.
    int IsPipeStatic() override;

    // Swaps to the mirrored face or back (nothing when already so); a belt
    // at the "Belt" slot is destroyed.
    void FlipModel(int flip);
    void UpdatePartVisibility() { SetPipeStatic(1); }
    void UpdateModelInstance() {}

    const Face& GetFace(int mirrored) const { return mirrored ? m_Mirror : m_Normal; }
    const Face& GetCurrentFace() const { return GetFlipped() ? m_Mirror : m_Normal; }
    int32_t GetBaseBone() const { return m_iBaseBone; }
    int32_t GetWheelBone() const { return m_iWheelBone; }
    int32_t GetRodBone() const { return m_iRodBone; }
    int32_t GetSecondRodBone() const { return m_iRod2Bone; }
    float GetStrokeDirection() const { return m_fStrokeDirection; }
    float GetAnimationTime() const { return m_fAnimationTime; }
    float GetWhooshTimer() const { return m_fWhooshTimer; }
    int32_t GetBeltSlot() const { return m_iBeltSlot; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }
    const FMatrix4& GetValveMatrix() const { return m_ValveMatrix; }
    FParticleEmitter* GetWhooshEmitter() const { return m_pWhooshEmitter; }
    const ZBWiiPart::Sample& GetWhooshSample() const { return m_WhooshSample; }
    FSkeleton* GetPhysicsSkeleton() const { return m_pPhysicsSkeleton; }
    // The rod's distance from its rest in the physics skeleton.
    float RodDisplacement() const;

    static void StaticInitClass() {}

private:
    void BuildFace(Face& face, bool mirrored);
    void SetOutputs(bool high);
    void StopWhoosh();

    FSkeleton* m_pPhysicsSkeleton;  // counted
    Face m_Normal;
    Face m_Mirror;
    int32_t m_iBaseBone;
    int32_t m_iWheelBone;
    int32_t m_iRodBone;
    int32_t m_iRod2Bone;
    FMatrix4 m_RodRest;
    float m_fStrokeDirection;
    float m_fAnimationTime;
    float m_fPreviousPistonSpeed;
    int32_t m_iLogicOutTag;
    ZBWiiPart::Sample m_WhooshSample;
    FParticleSystem* m_pWhooshSystem;    // counted
    FParticleEmitter* m_pWhooshEmitter;  // counted
    float m_fWhooshTimer;
    FMatrix4 m_ValveMatrix;
    int32_t m_iValveTag;
    int32_t m_iBeltSlot;
    // Set once a stroke of 0 was reported.
    int32_t m_bStrokeWarned;
    // The level whose particle systems count the puffs', counted.
    FLevel* m_pWhooshLevel;
};
