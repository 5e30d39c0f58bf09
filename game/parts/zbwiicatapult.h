// The catapult: a fixed base with an arm on a hinge, held cocked until it is
// released, then swung by the hinge's motor through a quarter turn, throwing
// whatever lies on it; once the arm stops turning it is frozen in that pose
// for the rest of the run. Released by its operator's special button, by a
// direct grab during a run, or by a body striking its release button hard
// enough; the release sounds, moves the button in and raises the logic
// outputs until the run stops. "Flip" mirrors it so that it throws the other
// way. It turns only in half turns, set by the flip.
//
// Level record tail: u32 flip (any value but 0 mirrors), u8 colour (bits 4 to
// 7) and players (bits 0 to 3), then the logic shape tail.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class FArchive;
class FInputEffect;
class FSkeleton;

class ZBWiiCatapult : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiCatapult, ZBWiiPart)

public:
    enum STATE : uint32_t {
        STATE_COCKED = 1,
        STATE_REQUESTED = 2,
        STATE_SWINGING = 3,
        STATE_SPENT = 4,
    };
    // The hinge's motor speed while swinging (radians a second; the sign
    // follows the flip).
    static constexpr float SWING_SPEED = 17.0f;
    // A step turning the arm less than this ends the swing.
    static constexpr float STOPPED_TURN = 0.05f;
    // A contact on the button at this squared relative speed or more releases.
    static constexpr float RELEASE_SPEED_SQ = 30.0f;
    static constexpr float QUARTER_TURN = 1.5707964f;
    static constexpr float MAX_MOTOR_FORCE = 3.4028235e38f;
    static constexpr int32_t DEFAULT_COLOR = 4;

    // Fixed, reporting contacts, neither drawn nor ticked until the modes
    // take it into a level; asks for the model, the description, the
    // release rumble, the five colour shaders and the release sample.
    ZBWiiCatapult();
    // Releases the sample, the own skeleton and the rumble.
    ~ZBWiiCatapult() override;

    // The state after the base's data.
    void Serialize(FArchive& archive) override;
    // While shown and running: the release, then the swing until it stops.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The wires destroyed, the "Logic" slots let go, the release sound stopped.
    void Destroyed() override;
    // The skeleton posed by the physics device drawn.
    void Start() override;
    // The own skeleton drawn again, the outputs low.
    void Stop() override;
    // The frozen arm kept once spent, then every skin palette.
    void PreDraw(const unsigned long long& frame) override;
    // A hard hit on the release button asks for the release.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    // Shown again, a flipped catapult is mirrored again.
    void Show(int show) override;
    // Free turning does nothing: the flip sets the rotation.
    void RotateTo(float) override {}
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The instance with its own skeleton, the set-up with the hinge, the
    // logic value with its first output, the colour, a flip asked for early.
    void EventJobDone(FObject* sender, void* arguments) override;
    // An unreleased catapult takes its operator's special button.
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // An unreleased catapult grabbed during a run is released.
    void InteractionDirectStart(const Interactive& interactive) override;
    // Released: from the request on until the run stops.
    bool IsBroken() const override;
    // The special button of the player whose current part the catapult is.
    virtual void SpecialDown(FObject* sender, void* arguments);

    // The colour on "KatapultBaseMesh".
    void UpdateModelInstance();
    // Mirrors the catapult (flip not 0) or sets it straight; nothing when
    // the flip is the stored one. Before the model has arrived the flip is
    // stored and applied once it is there.
    void FlipModel(int32_t flip);
    // State 1 to 2; any other state ignores it.
    void RequestRelease();

    uint32_t GetState() const { return m_State; }
    int32_t GetColor() const { return m_Color; }
    int32_t GetArmBone() const { return m_ArmBone; }
    int32_t GetBaseBone() const { return m_BaseBone; }
    int32_t GetButtonBone() const { return m_ButtonBone; }
    int32_t GetButtonBaseBone() const { return m_ButtonBaseBone; }
    int32_t GetLogicOutTag() const { return m_LogicOutTag; }
    float GetPreviousArmAngle() const { return m_PreviousArmAngle; }
    const FMatrix4& GetFrozenArm() const { return m_FrozenArm; }
    const FMatrix4& GetBoneOneRest() const { return m_BoneOneRest; }
    FSkeleton* GetOwnSkeleton() const { return m_pOwnSkeleton; }
    const ZBWiiPart::Sample& GetReleaseSample() const { return m_ReleaseSample; }
    FInputEffect* GetReleaseRumble() const { return m_pReleaseRumble; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers Handlers() const;
    int32_t BaseMesh() const;
    void Release(FInputDevice* input);
    void Swing();
    // The flip applied to the loaded model (skeleton, hinge, rotation, highlight).
    void ApplyFlip();

    uint32_t m_State;
    FMatrix4 m_BoneOneRest;
    FSkeleton* m_pOwnSkeleton;  // counted
    int32_t m_ArmBone;
    int32_t m_BaseBone;
    int32_t m_ButtonBaseBone;
    int32_t m_ButtonBone;
    float m_PreviousArmAngle;
    FMatrix4 m_FrozenArm;
    ZBWiiPart::Sample m_ReleaseSample;
    int32_t m_Color;
    int32_t m_LogicOutTag;
    FInputEffect* m_pReleaseRumble;  // counted
};
