// The wooden plank. With "InteractiveID" 0 it is one static plank; with a
// player mask it is the saw board: two halves with a saw and a handle on
// them, which a permitted player saws during the run with the remote's
// sawing motion (the "Saw" event), out and in strokes by turns. After ten
// finished strokes the plank is cut: saw and handle vanish, the halves
// become loose bodies hinged at their outer ends and swing down, and the
// "Logic" output goes high with the sawing player's mask until the run
// stops.
//
// The board's model is skeletal: "RootBone" (the whole plank, static),
// "SawBone" (saw and handle, moved by the strokes), "RotationBone1" and
// "RotationBone2" (the halves, whose bodies are left out until the cut),
// and the bone tags "Joint1" and "Joint2" where the halves are hinged.
//
// Level record tail: the rotation step (u16); the colour-and-players value
// (u16: players in bits 0 to 3, colour in bits 4 to 7); the logic shape
// info of its outputs.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class FInputEffect;
class FLevel;
class FParticleEmitter;
class FParticleSystem;
class FShader;
class FSkeleton;

class ZBWiiBoard : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiBoard, ZBWiiPart)

public:
    // The saw machine.
    enum STATE : int32_t {
        STATE_PLAIN = 0,
        STATE_IDLE = 1,
        STATE_BEGIN = 2,        // operation has begun
        STATE_END = 3,          // operation has ended
        STATE_WAITING = 4,      // waiting for the first stroke
        STATE_OUT_BEGIN = 5,
        STATE_OUT = 6,
        STATE_AFTER_OUT = 7,
        STATE_IN_BEGIN = 8,
        STATE_IN = 9,
        STATE_AFTER_IN = 10,
        STATE_CUT = 11,
        STATE_CUT_THROUGH = 12,  // broken
    };
    enum BONE : int32_t { BONE_SAW, BONE_ROOT, BONE_ROTATION1, BONE_ROTATION2, BONE_COUNT };
    enum MESH : int32_t { MESH_LEFT, MESH_RIGHT, MESH_BOARD, MESH_MOUNT, MESH_SAW, MESH_HANDLE, MESH_COUNT };
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr int32_t STROKES = 10;
    // A stroke runs from one end of the cut to the other.
    static constexpr float STROKE_END = 0.25f;
    static constexpr float STROKE_SPEED = 6.0f;
    // Each finished stroke sinks the saw this much deeper.
    static constexpr float SINK_PER_STROKE = 0.05f;
    // The torque that sets the halves swinging apart at the cut.
    static constexpr float CUT_TORQUE = 2.0f;

    // Static, ticked under its own lock, its own posed skeleton; neither
    // drawn nor ticked until the modes raise the flags; model, description,
    // rumble, shaders, sounds and dust asked for in one job.
    ZBWiiBoard();
    ~ZBWiiBoard() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    void Destroyed() override;
    // The saw from the start of its cut, the bones following the bodies.
    void Start() override;
    // The whole plank again, the output low.
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    void Show(int show) override;
    void RotateTo(float angle) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // From the cut on.
    bool IsBroken() const override;
    // The operating player's sawing motion: a positive value asks for an in
    // stroke, a negative one for an out stroke, each only in its turn.
    virtual void Saw(FObject* sender, void* arguments);

    // The colour on the handle and the mount.
    void UpdateModelInstance();
    // The plain or the saw form: meshes drawn and the saw's body.
    void UpdatePartVisibility();
    // The whole plank (true) or, once sawn through, the two hinged halves.
    void SwitchGeometrie(bool whole);

    int32_t GetSawState() const { return m_SawState; }
    int32_t GetStartState() const { return m_StartState; }
    int32_t GetStrokeCount() const { return m_StrokeCount; }
    float GetStrokeSpeed() const { return m_StrokeSpeed; }
    const FVector3& GetSawOffset() const { return m_SawOffset; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    int32_t GetBone(int which) const { return which >= 0 && which < BONE_COUNT ? m_Bones[which].Index : -1; }
    const FMatrix4& GetBoneRest(int which) const { return m_Bones[which >= 0 && which < BONE_COUNT ? which : 0].Rest; }
    int32_t GetMeshPart(int which) const { return which >= 0 && which < MESH_COUNT ? m_MeshParts[which] : -1; }
    // The set-up's joint index of each hinge (-1 before the build).
    int32_t GetHingeJoint(int which) const { return which >= 0 && which < 2 ? m_HingeJoints[which] : -1; }
    // The set-up's body of the bone, or -1.
    int32_t BodyOfBone(int which) const;
    bool HasInStrokeRequest() const { return m_InStrokeRequest != 0; }
    bool HasOutStrokeRequest() const { return m_OutStrokeRequest != 0; }
    FParticleEmitter* GetDragEmitter() const { return m_pDragEmitter; }
    FParticleEmitter* GetPushEmitter() const { return m_pPushEmitter; }
    FSkeleton* GetOwnSkeleton() const { return m_pOwnSkeleton; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();

    static void StaticInitClass() {}

private:
    struct BoneRecord {
        FMatrix4 Rest = FMatrix4::IDENTITY;
        int32_t Index = -1;
    };
    // One step of the saw machine.
    void StepMachine(float dt, FInputDevice* input);
    // The saw bone at its place along the cut.
    void PoseSaw();
    // The cut: the output high, the halves free, saw and handle hidden.
    void Cut();
    void PlayOut(FInputDevice* input);
    void PlayIn();
    void SetBodyLeftOut(int which, bool leftOut);
    void ShowMesh(int which, bool shown);
    void SetOutputs(bool high, uint32_t mask);

    int32_t m_SawState;
    int32_t m_StartState;
    FVector3 m_SawOffset;
    float m_StrokeSpeed;
    int32_t m_StrokeCount;
    ZBWiiPart::Sample m_OutSample;
    ZBWiiPart::Sample m_InSample;
    int32_t m_ColorIndex;
    FShader* m_apHandleShaders[5];  // counted
    FSkeleton* m_pOwnSkeleton;      // counted
    BoneRecord m_Bones[BONE_COUNT];
    int32_t m_MeshParts[MESH_COUNT];
    int32_t m_LogicOutTag;
    FParticleSystem* m_pDustPSys;       // counted
    FParticleEmitter* m_pDragEmitter;   // counted
    FParticleEmitter* m_pPushEmitter;   // counted
    FLevel* m_pParticleLevel;           // counted: the level the dust was added to
    int32_t m_InStrokeRequest;
    int32_t m_OutStrokeRequest;
    FInputEffect* m_pOutRumble;  // counted
    int32_t m_HingeJoints[2];
    bool m_Built;
};
