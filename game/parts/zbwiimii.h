// The Mii figure: a small walking figure wearing the face of a player's Mii.
// While the run goes, the player allowed to operate it tilts the remote to
// walk left or right, presses the special button briefly to jump and holds
// it next to a loose part to grab it, then pushes or pulls that part. The
// body never rotates; the figure turns to face the way it walks and plays
// walk, jump, push and pull clips. The face is drawn by the renderer in
// place of the mesh-less head part "MiiHeadModelPart".
//
// Sensors of the model's collision geometry report what is left of the
// figure (shape 4), right of it (5) and under its feet (6).
//
// Level record tail: one u16, players in bits 0 to 3, colour in bits 4 to 7.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"

class FAnimation;
class FFixedJoint2D;
class FSkeletalAnimation;
class FSkeleton;
class ZBWiiMiiManager;

class ZBWiiMii : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiMii, ZBWiiPart)

public:
    enum MOTION : int32_t {
        MOTION_STANDING = 0,
        MOTION_WALKING = 2,
        MOTION_JUMPING = 9,
    };
    enum SENSOR : int32_t {
        SENSOR_LEFT = 4,
        SENSOR_RIGHT = 5,
        SENSOR_FEET = 6,
    };
    enum CLIP : int32_t { CLIP_JUMP, CLIP_PULL, CLIP_PUSH, CLIP_WALK, CLIP_COUNT };
    // Face sources: the console's Mii database and the built-in default Miis
    // (the Mii manager's sources 1 and 7).
    static constexpr int32_t SOURCE_DATABASE = 1;
    static constexpr int32_t SOURCE_DEFAULT = 7;
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr float WALK_SPEED = 10.0f;
    // The remote's normalised x tilt beyond which the figure walks.
    static constexpr float TILT = 0.3f;
    // Presses shorter than this jump; longer ones grab.
    static constexpr float LONG_PRESS = 0.3f;
    static constexpr float JUMP_TIME = 1.0f;
    static constexpr float WALK_FORCE = 3.0f;
    static constexpr float JUMP_PUSH = 2500.0f;
    static constexpr float JUMP_PUSH_CAP = 250.0f;
    // The centre of mass, low in the body, in the body's frame.
    static constexpr float MASS_CENTRE_Y = -0.35f;

    // A part that touches the figure, and the body that does.
    struct TriggerPart {
        ZBWiiPart* Part = nullptr;  // counted
        int32_t Body = -1;
    };

    // Ticked under its own lock; its own posed skeleton; sensor reports;
    // neither drawn nor ticked until the modes raise the flags; model,
    // description, colour shaders, jump sound and four clips asked for.
    ZBWiiMii();
    ~ZBWiiMii() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    void Destroyed() override;
    // The centre of mass lowered, rotation locked, the input forgotten.
    void Start() override;
    // Standing, holding nothing, its own skeleton again.
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // The sensors: ground under the feet, the part in front.
    void Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // No slots: only the loose check; 0.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    virtual void Acceleration(FObject* sender, void* arguments);
    virtual void EventSpecialDown(FObject* sender, void* arguments);
    virtual void EventSpecialUp(FObject* sender, void* arguments);

    int32_t GetMotionState() const { return m_MotionState; }
    float GetWalkSpeed() const { return m_WalkSpeed; }
    float GetWalkDirection() const { return m_WalkDirection; }
    float GetTurn() const { return m_Turn; }
    float GetJumpTimer() const { return m_JumpTimer; }
    float GetAnimationSpeed() const { return m_AnimationSpeed; }
    bool IsPushing() const { return m_Pushing != 0; }
    bool IsOnGround() const { return m_OnGround != 0; }
    int32_t GetMiiSource() const { return m_MiiSource; }
    int32_t GetMiiIndex() const { return m_MiiIndex; }
    int32_t GetHeadPart() const { return m_HeadPart; }
    int32_t GetHeadBone() const { return m_HeadBone; }
    const FVector3& GetHeadPosition() const { return m_HeadPosition; }
    const FMatrix4& GetHeadTurn() const { return m_HeadTurn; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    ZBWiiPart* GetTouchedPart() const { return m_Touched.Part; }
    ZBWiiPart* GetHeldPart() const { return m_Held.Part; }
    FFixedJoint2D* GetHoldJoint() const { return m_pHoldJoint; }
    FSkeletalAnimation* GetClip(int which) const { return which >= 0 && which < CLIP_COUNT ? m_apClips[which] : nullptr; }
    FSkeletalAnimation* GetCurrentClip() const { return m_pCurrentClip; }
    // The upward push of the last jumping step (0 when none).
    float GetLastJumpPush() const { return m_LastJumpPush; }
    // The facing: the x of the model's +x axis (-1 to 1).
    float Facing() const;

    // The face for the mask at the time of reading: the first signed-in
    // player of the mask, else the active profile's Mii, looked up in the
    // database, then among the defaults; default face 0 without a hit.
    void ChooseFace(const ZBWiiMiiManager* manager);

    static void StaticInitClass() {}

private:
    void SetClip(int which);
    void ClearClip();
    // Lets the held part go: the joint out of the device, no clip, standing.
    void Drop();
    void Grab();
    void ReleaseTouched();
    void Turned();
    // Whether the part may be grabbed at all.
    bool Grabbable(ZBWiiPart* part) const;

    int32_t m_MotionState;
    FSkeleton* m_pOwnSkeleton;        // counted
    FSkeleton* m_pClipSkeleton;       // counted: the skeleton the clips drive
    FSkeletalAnimation* m_apLoadedClips[CLIP_COUNT];  // counted: as loaded
    FSkeletalAnimation* m_apClips[CLIP_COUNT];        // counted: the figure's own copies
    FSkeletalAnimation* m_pCurrentClip;               // not counted: one of the copies
    float m_AnimationTime;
    float m_AnimationSpeed;
    float m_WalkSpeed;
    float m_WalkDirection;
    float m_Turn;
    float m_JumpTimer;
    int32_t m_Pushing;
    int32_t m_MiiSource;
    int32_t m_MiiIndex;
    int32_t m_HeadPart;
    int32_t m_HeadBone;
    FVector3 m_HeadPosition;
    FMatrix4 m_HeadTurn;
    FMatrix4 m_ModelTurn;
    TriggerPart m_Touched;
    TriggerPart m_Held;
    FFixedJoint2D* m_pHoldJoint;  // counted
    FVector3 m_Acceleration;
    float m_PressTime;
    float m_ReleaseTime;
    int32_t m_Pressed;
    int32_t m_Released;
    int32_t m_JumpRequest;
    int32_t m_OnGround;
    int32_t m_ColorIndex;
    ZBWiiPart::Sample m_JumpSample;
    float m_LastJumpPush;
    bool m_Built;
};
