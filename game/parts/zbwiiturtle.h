// The turtle: a skinned, animated creature on three wheel shapes. While the
// level runs it seeks the nearest salad it can see from its head (one ray
// per salad nearer than the best so far), drives its wheels towards it at
// 1.25 x the goal's signed distance from the plane through the head along
// the gravity (nothing within 0.2, at most 1.25), turns round when the goal
// lies behind, and eats the salad in bites, one per eating clip, pulsing
// its "Logic" outputs at each. Idle clips fill its pauses (1.5, 2.1, 1.4,
// 1.9 and 1.7 s in turn); a hard contact sends it into its shell for two
// seconds; in levels with parts players operate it snaps at a pointer that
// comes near its head and bites the player whose pointer is still there
// half-way through. A player who may operate it walks it to the pointer.
//
// Each turtle binds its own copies of the seven clips to a pose skeleton of
// its own; a second skeleton copy holds the rest pose shown when no clip
// runs. facing is -1 when the turtle faces -x, +1 when it faces +x (flipped)
// and 0 until a turn, "Flip" or a record sets it; the model is drawn turned
// by pi about y while facing is positive.
//
// Level record tail: u16 rotation step, u16 colour and players (bits 4 to 7
// and 0 to 3), u8 flip, then the logic shape tail. The snapshot adds facing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class FArchive;
class FInputEffect;
class FSkeletalAnimation;
class FSkeleton;
class FUser;
class ZBWiiSalad;

class ZBWiiTurtle : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiTurtle, ZBWiiPart)

public:
    enum STATE : int32_t {
        STATE_READY = 0,
        STATE_IDLE = 1,
        STATE_WALK = 2,
        STATE_TURN = 3,
        STATE_TURN_BACK = 4,
        STATE_HIDE = 5,
        STATE_HIDDEN = 6,
        STATE_EMERGE = 7,
        STATE_EAT = 8,
        STATE_SNAP = 9,
        STATE_SUCKED_IN = 10,
    };
    enum CLIP : int32_t {
        CLIP_WALK,
        CLIP_EAT,
        CLIP_TURN,
        CLIP_SCARED,
        CLIP_IDLE,
        CLIP_IDLE2,
        CLIP_SNAP,
        CLIP_COUNT,
    };
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr int WHEEL_COUNT = 3;
    static constexpr int IDLE_PAUSE_COUNT = 5;
    // Within this signed distance from the dividing plane the wheels stand.
    static constexpr float DEAD_BAND = 0.2f;
    static constexpr float SPEED_FACTOR = 1.25f;
    static constexpr float MAX_SPEED = 1.25f;
    // A salad within 0.5 of the head is eaten.
    static constexpr float EAT_REACH_SQ = 0.25f;
    // A pointer within sqrt(0.3) of the head is snapped at.
    static constexpr float SNAP_REACH_SQ = 0.3f;
    // A contact faster than 10 frightens it.
    static constexpr float SCARE_SPEED_SQ = 100.0f;
    static constexpr float HIDE_TIME = 2.0f;
    static constexpr int32_t AWARD_COUNT = 10;
    static constexpr int AWARD_CONDITION = 21;
    static constexpr int32_t BITTEN_USER_STATE = 42;

    // Neither drawn nor ticked until the modes take it into a level, then
    // ticked in the editor too; contacts reported; asks for the model, the
    // description, the rumble, five shaders, two samples and seven clips.
    ZBWiiTurtle();
    ~ZBWiiTurtle() override;

    // The snapshot: the base's, then facing.
    void Serialize(FArchive& archive) override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    // The skin palettes from the current clip's pose, or the rest pose.
    void PreDraw(const unsigned long long& frame) override;
    // A contact faster than 10 sends it into its shell.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    // Hiding unties every rope.
    void Show(int show) override;
    void RotateTo(float angle) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // Ends the behaviour for the rest of the run.
    void SuckedIn() override;
    virtual void CursorChange(FObject* sender, void* arguments);

    // The world position of the head tag.
    FVector3 HeadPoint();
    // The nearest salad not yet eaten whose centre the head sees, or null.
    ZBWiiSalad* FindSalad(const FVector3& head);

    int32_t GetState() const { return m_iState; }
    float GetFacing() const { return m_fFacing; }
    float GetWheelSpeed() const { return m_fWheelSpeed; }
    float GetAnimationTime() const { return m_fAnimationTime; }
    float GetIdleCountdown() const { return m_fIdleCountdown; }
    float GetHideTime() const { return m_fHideTime; }
    int32_t GetAwardCounter() const { return m_iAwardCounter; }
    int32_t GetColor() const { return m_iColor; }
    int32_t IsActionLevel() const { return m_iActionLevel; }
    int32_t GetRopeSlot() const { return m_iRopeSlot; }
    int32_t GetWheelShape(int i) const { return i >= 0 && i < WHEEL_COUNT ? m_aiWheelShapes[i] : -1; }
    int32_t GetArmorPart() const { return m_iArmorPart; }
    ZBWiiSalad* GetTargetSalad() const { return m_pTargetSalad; }
    FUser* GetSnappedUser() const { return m_pSnappedUser; }
    const FVector3& GetWalkTarget() const { return m_vWalkTarget; }
    FSkeletalAnimation* GetClip(int clip) const { return clip >= 0 && clip < CLIP_COUNT ? m_apClips[clip] : nullptr; }
    FSkeletalAnimation* GetCurrentAnimation() const { return m_pCurrentAnimation; }
    FSkeleton* GetOwnSkeleton() const { return m_pOwnSkeleton; }
    FSkeleton* GetPoseSkeleton() const { return m_pPoseSkeleton; }
    const Sample& GetEatSample() const { return m_grEatSample; }
    const Sample& GetSnapSample() const { return m_grSnapSample; }

    static void StaticInitClass() {}

private:
    // The clip's length (duration times speed), 0 without one.
    static float Length(const FSkeletalAnimation* clip);
    void Play(int32_t state, FSkeletalAnimation* clip);
    // The snapped user let go.
    void ReleaseSnapped();
    // The model turned to facing.
    void TurnModel();
    void SetWheels(float speed);
    // Plays the sample on the television (effects volume, at the point) or
    // on a player's remote.
    void PlayOn(Sample& sample, int32_t remote, const FVector3* at, float volume);
    // The world point under a user's cursor (mode 0 free, 1 clamped to the
    // level); false without one.
    bool CursorWorld(FUser* user, int mode, FVector3* at) const;
    // Every "Rope" slot let go on both sides.
    void UntieRopes();
    void SnapAt(FUser* user, FInputDevice* input, const FVector3& head);
    void BiteUser(const FVector3& head);

    FSkeleton* m_pOwnSkeleton;   // counted
    FSkeleton* m_pPoseSkeleton;  // counted: the skeleton the clips pose
    FSkeletalAnimation* m_apClips[CLIP_COUNT];  // counted: the turtle's copies
    FSkeletalAnimation* m_apLoadedClips[CLIP_COUNT];  // counted: as loaded
    FSkeletalAnimation* m_pCurrentAnimation;  // one of the clips, not counted
    float m_fAnimationTime;
    float m_fIdleCountdown;
    int32_t m_iState;
    float m_fHideTime;
    FMatrix4 m_matHead;
    float m_fFacing;
    FUser* m_pSnappedUser;  // counted
    FVector3 m_vWalkTarget;
    ZBWiiSalad* m_pTargetSalad;  // counted
    float m_fWheelSpeed;
    Sample m_grEatSample;
    Sample m_grSnapSample;
    int32_t m_iColor;
    int32_t m_iInfoOutTag;
    int32_t m_iLogicOutTag;
    int32_t m_iActionLevel;
    int32_t m_iAwardCounter;
    int32_t m_aiWheelShapes[WHEEL_COUNT];
    float m_afIdlePauses[IDLE_PAUSE_COUNT];
    int32_t m_iNextIdle;
    FInputEffect* m_pSnapRumble;  // counted
    // The salad search's candidates, kept between searches for their room.
    struct Candidate {
        float DistanceSq;
        ZBWiiSalad* Salad;  // not counted: used within one search
    };
    std::vector<Candidate> m_Candidates;
    int32_t m_iRopeSlot;
    int32_t m_iArmorPart;
};
