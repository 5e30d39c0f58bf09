// The trapdoor: a fixed base, a lever on a weak motor and a door held shut
// until the lever has turned more than 15 degrees (pulled by a rope tied to
// its "Rope" slot, pushed by anything, or at once by its operator's pull
// gesture, which then pushes the lever down for a moment). The door then
// swings free by up to a quarter turn, the release sounds and the logic
// outputs stay high until the run stops. Two mirror-image models, one per
// side of the lever, chosen by "Flip"; the door takes the colour.
//
// Level record tail: u16 rotation step, u8 flip, u8 colour (bits 4 to 7) and
// players (bits 0 to 3), then the logic shape tail.
#pragma once

#include <cstdint>

#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class FArchive;
class FInputEffect;
class FModel;
class FSkeletalModelInstance;
class FSkeleton;

class ZBWiiTrapdoor : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiTrapdoor, ZBWiiPart)

public:
    enum STATE : int32_t {
        STATE_NOT_LOADED = 0,
        STATE_ARMED = 1,
        STATE_RELEASED = 2,
        STATE_OPEN = 3,
    };
    // The lever releases the door once turned more than this (15 degrees).
    static constexpr float RELEASE_ANGLE = 0.2617994f;
    static constexpr float LEVER_SPEED = 4.0f;
    static constexpr float LEVER_FORCE = 10.0f;
    static constexpr float PULL_FORCE = 50.0f;
    static constexpr float PULL_TIME = 0.17f;
    static constexpr float QUARTER_TURN = 1.5707964f;
    static constexpr float EIGHTH_TURN = 0.7853982f;
    static constexpr int32_t DEFAULT_COLOR = 4;

    // Fixed, reporting contacts, ticked only while running; asks for both
    // models, the description, the rumble, the colour shaders and the sample.
    ZBWiiTrapdoor();
    ~ZBWiiTrapdoor() override;

    // The state after the base's data.
    void Serialize(FArchive& archive) override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    // The door shut and fixed again, the side's skeleton back, outputs low.
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // Loose with its ropes, or not at all.
    void Loose(int loose) override;
    // Hidden: the ropes let go.
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    bool IsBroken() const override;
    // The "PullY" gesture of the player whose current part it is.
    virtual void EventPull(FObject* sender, void* arguments);

    // The mirror model (flip not 0) or the normal one, with its lever and
    // door limits and its bone indices; nothing for the stored flip.
    void FlipModel(int32_t flip);
    // The door colour on both models' door parts.
    void UpdateColor();
    // The lever's turn from its rest in the skeleton in use (radians, 0 to
    // pi), and its cosine (1 at rest).
    float LeverAngle() const;
    float LeverCosine() const;

    int32_t GetState() const { return m_State; }
    int32_t GetColor() const { return m_DoorColor; }
    int32_t GetBaseBone() const { return m_BaseBone; }
    int32_t GetLeverBone() const { return m_LeverBone; }
    int32_t GetDoorBone() const { return m_DoorBone; }
    int32_t GetRopeSlot() const { return m_RopeSlot; }
    int32_t GetLogicOutTag() const { return m_LogicTag; }
    bool IsPulling() const { return m_Pulling != 0; }
    float GetPullTime() const { return m_PullTime; }
    FModel* GetNormalModel() const { return m_pNormalModel; }
    FModel* GetMirrorModel() const { return m_pMirrorModel; }
    FSkeletalModelInstance* GetNormalInstance() const { return m_pNormalInstance; }
    FSkeletalModelInstance* GetMirrorInstance() const { return m_pMirrorInstance; }
    FSkeleton* GetNormalSkeleton() const { return m_pNormalSkeleton; }
    FSkeleton* GetMirrorSkeleton() const { return m_pMirrorSkeleton; }
    FSkeleton* GetRunSkeleton() const { return m_pRunSkeleton; }
    const ZBWiiPart::Sample& GetReleaseSample() const { return m_ReleaseSample; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers Handlers() const;
    void FindBones(bool mirror);
    void Release(FInputDevice* input);
    void CutRopes();

    int32_t m_State;
    FModel* m_pNormalModel;                    // counted
    FModel* m_pMirrorModel;                    // counted
    FSkeletalModelInstance* m_pNormalInstance;  // counted
    FSkeletalModelInstance* m_pMirrorInstance;  // counted
    FSkeleton* m_pNormalSkeleton;              // counted
    FSkeleton* m_pMirrorSkeleton;              // counted
    FSkeleton* m_pRunSkeleton;                 // counted
    int32_t m_BaseBone;
    int32_t m_LeverBone;
    int32_t m_DoorBone;
    int32_t m_DoorColor;
    ZBWiiPart::Sample m_ReleaseSample;
    FInputEffect* m_pReleaseRumble;  // counted
    int32_t m_LogicTag;
    int32_t m_RopeSlot;
    int32_t m_Pulling;
    float m_PullTime;
};
