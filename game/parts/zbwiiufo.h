// The ufo: a flying saucer with an alien pilot that catches Mii figures with
// its beam. While the level runs it floats with gravity off and flies
// towards a goal. Left to itself (no players allowed) it hovers where it
// started until a visible figure comes within 5 units, then flies to a point
// 3 above it; once the figure stands upright below it, close and lined up,
// the beam holds it, and after one second of locked steps the figure is
// taken: it vanishes with a flash and the "Logic" outputs are high for that
// one step. With players allowed it hovers until one of them operates it;
// that player steers it with the pointer and holds the special button to
// switch the beam on, and a figure is taken under the same rules while the
// beam is on. The editor's rotation turns the saucer's ring, not the
// saucer, and is not kept in the level record.
//
// The model: a skeletal model whose bones "RotationBone" and "Rotation2Bone"
// carry the ring turning one way and the other (each about its own x axis);
// the pilot "UfoAlienMesh" and the arms "UfoArmRotateUpMesh" and
// "UfoArmRotateDownMesh" take the colour; the tags "LogicOut" and "InfoOut".
//
// Level record tail: one byte (colour in bits 4 to 7, players in bits 0 to
// 3), then the logic connectors.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FInputEffect;
class FLevel;
class FParticleEmitter;
class FParticleSystem;
class FSkeleton;
class ZBWiiMii;

class ZBWiiUfo : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiUfo, ZBWiiPart)

public:
    enum BEAM : int32_t {
        BEAM_IDLE = 0,
        BEAM_APPROACHING = 1,
        BEAM_LOCKED = 2,
    };
    static constexpr int32_t DEFAULT_COLOR = 4;
    // The squared distance within which a figure is acquired.
    static constexpr float BEAM_REACH = 25.0f;
    // Per axis: the largest change of the steered velocity a second, and the
    // largest steered velocity.
    static constexpr float ACCELERATION = 2.2f;
    static constexpr float TOP_SPEED = 4.0f;
    // Seconds of consecutive locked steps before the figure is taken.
    static constexpr float BEAM_TIME = 1.0f;
    // Where the saucer hovers above its figure.
    static constexpr float HOVER_HEIGHT = 3.0f;
    // The lock: the figure's up axis in the saucer's frame at least this
    // upright (about 22.3 degrees), and nearer than this squared distance.
    static constexpr float LOCK_UPRIGHT = 0.925f;
    static constexpr float LOCK_DISTANCE_SQ = 9.61f;
    // Goals nearer than this squared distance are reached.
    static constexpr float GOAL_REACHED_SQ = 0.01f;
    // The ring's turn, radians a second.
    static constexpr float RING_SPEED = 3.0f;
    // The self-righting torque's factor.
    static constexpr float RIGHTING = 4.5f;
    // The flash of a take: its height above the figure and how long it plays.
    static constexpr float COMPLETION_RISE = 0.5f;
    static constexpr float COMPLETION_TIME = 1.0f;
    static constexpr float RUMBLE_PERIOD = 1.0f;

    // Neither drawn nor ticked until the modes take it into a level; asks
    // for the model, the description, the rumble, five colour shaders, three
    // samples and both effects.
    ZBWiiUfo();
    ~ZBWiiUfo() override;

    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    // Gravity off, the goal where it stands, the ring at its start angle.
    void Start() override;
    // Sounds, target, outputs and beam off; the ring snapped to the grid.
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // Turn the ring only: the saucer stays level.
    void RotateTo(float angle) override;
    void RotateToGrid(uint32_t step) override;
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
    // The operating player's pointer sets the goal (within the playing field).
    virtual void CursorChange(FObject* sender, void* arguments);
    // The operating player's special button holds the beam on.
    virtual void EventSpecialDown(FObject* sender, void* arguments);
    virtual void EventSpecialUp(FObject* sender, void* arguments);

    // The colour on the pilot and both arms.
    void UpdateShader();
    // The beam where the saucer is, drawing its strokes to it; the flash at
    // its point until it has played its time.
    void UpdateParticleSystem();

    int32_t GetBeamState() const { return m_BeamState; }
    float GetBeamTimer() const { return m_BeamTimer; }
    ZBWiiMii* GetTarget() const { return m_pTarget; }
    const FVector3& GetGoal() const { return m_Goal; }
    const FVector3& GetVelocityCommand() const { return m_VelocityCommand; }
    const FVector3& GetWobble() const { return m_Wobble; }
    int32_t GetColor() const { return m_Color; }
    float GetRingStart() const { return m_RingStart; }
    float GetRingPhase() const { return m_RingPhase; }
    int32_t GetRingBone() const { return m_RingBone; }
    int32_t GetCounterRingBone() const { return m_CounterRingBone; }
    const FMatrix4& GetRingRest() const { return m_RingRest; }
    const FMatrix4& GetCounterRingRest() const { return m_CounterRingRest; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    int32_t GetColorPart(int i) const { return i >= 0 && i < 3 ? m_aColorParts[i] : -1; }
    FParticleSystem* GetBeamEffect() const { return m_pUfoPSys; }
    FParticleEmitter* GetBeamEmitter() const { return m_pBeamEmitter; }
    const FVector3& GetBeamOffset() const { return m_BeamOffset; }
    FParticleEmitter* GetCompletionEmitter() const { return m_pCompletionEmitter; }
    const FVector3& GetCompletionPoint() const { return m_CompletionPoint; }
    float GetCompletionTimer() const { return m_CompletionTimer; }
    const Sample& GetBeamSample() const { return m_BeamSample; }
    const Sample& GetDriveSample() const { return m_DriveSample; }
    const Sample& GetRemoteDriveSample() const { return m_RemoteDriveSample; }
    FInputEffect* GetDriveRumble() const { return m_pDriveRumble; }
    float GetRumbleTimer() const { return m_RumbleTimer; }

    static void StaticInitClass() {}

private:
    // Both rings posed at the angle (the counter-ring the other way).
    void PoseRings(float angle);
    // The last visible figure within reach becomes the target.
    void SearchFigure(FLevel* level);
    // The lock test against the target; the take after the beam time.
    void LockAndTake(float dt, FLevel* level);
    void BeamSound();
    // Steering towards the goal; the squared distance to it and the drive level.
    void Steer(float dt, float* distanceSq, float* drive);
    void DriveSound(float dt, float distanceSq, float drive, FInputDevice* input);
    void Move();
    void Right();
    // The voice, started on the television (user -1) or a player's remote,
    // at the sample's volume times factor; -1 when nothing plays.
    int PlayOn(Sample& sample, int32_t user, float factor);
    bool Operated() const { return (GetPartFlags() & PART_OPERATED) != 0; }

    FSkeleton* m_pSkeleton;  // counted
    int32_t m_RingBone;
    FMatrix4 m_RingRest;
    int32_t m_CounterRingBone;
    FMatrix4 m_CounterRingRest;
    float m_RingStart;
    float m_RingPhase;
    int32_t m_aColorParts[3];
    FVector3 m_Wobble;
    FVector3 m_VelocityCommand;
    int32_t m_Color;
    int32_t m_BeamState;
    ZBWiiMii* m_pTarget;  // counted
    float m_HoverPhase;
    FVector3 m_Goal;
    FParticleSystem* m_pUfoPSys;          // counted
    FParticleEmitter* m_pBeamEmitter;     // counted
    FVector3 m_BeamOffset;
    float m_BeamTimer;
    FParticleSystem* m_pCompletePSys;        // counted
    FParticleEmitter* m_pCompletionEmitter;  // counted
    FVector3 m_CompletionPoint;
    float m_CompletionTimer;
    FLevel* m_pParticleLevel;  // counted: the level both effects were added to
    int32_t m_InfoOutTag;
    int32_t m_LogicOutTag;
    Sample m_BeamSample;
    Sample m_DriveSample;
    Sample m_RemoteDriveSample;
    float m_RumbleTimer;
    FInputEffect* m_pDriveRumble;  // counted
    bool m_Complete;
};
