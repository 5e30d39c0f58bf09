// The mirror: a plate on a holder that reflects laser beams (the plate's
// shape 0 is a mirror shape in the "LaserSystem", always switched on). "Type"
// 0 is the mounted mirror: during a run its holder stands on a pivot at the
// part's place, still whatever hits it, until its player turns it by tilting
// the remote (the pivot's motor drives it to its rest angle minus twice the
// tilt; let go, it freezes there and that becomes its rest angle). "Type" 1
// is the free mirror, a loose body its player drags with the pointer and
// turns by twisting the remote. One info output.
//
// Level record tail: u16 rotation step, u8 colour (bits 4 to 7) and players
// (bits 0 to 3), u8 type, then the logic shape tail.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiilaservalue.h"

class FArchive;
class FMouseJoint2D;
class FRevoluteJoint2D;
class FSkeletalModel;
class FSkeletalModelInstance;
class FSkeleton;

class ZBWiiMirror : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiMirror, ZBWiiPart)

public:
    enum TYPE : int32_t { TYPE_MOUNTED = 0, TYPE_FREE = 1 };
    static constexpr int32_t TYPE_COUNT = 2;
    static constexpr int32_t DEFAULT_COLOR = 4;
    // The holder (which the pivot turns) and the plate (whose shape 0 reflects).
    static constexpr int32_t HOLDER_BODY = 0;
    static constexpr int32_t PLATE_BODY = 1;
    static constexpr int32_t PLATE_SHAPE = 0;
    // The mounted mirror's pivot: its motor's torque while the mirror is
    // operated, and the speed per radian of heading still to turn.
    static constexpr float PIVOT_TORQUE = 1000.0f;
    static constexpr float PIVOT_SPEED = 7.5f;
    // The free mirror's turn: torque factor and angular damping while operated.
    static constexpr float TURN_FACTOR = 125.0f;
    static constexpr float TURN_DAMPING = 50.0f;

    // Neither drawn nor ticked until the modes take it into a level; fixed
    // (the mounted mirror's default), ticked under its own lock, a posed
    // skeleton kept by the physics device; asks for both models, the
    // description, the five colour shaders and the bounce sample.
    ZBWiiMirror();
    ~ZBWiiMirror() override;

    // While shown: unoperated, the pivot's motor lets go and the damping is
    // the run's; operated, the free mirror is pulled and turned, the mounted
    // one driven through its pivot; the bounce's voice forgotten once done.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The wires destroyed, every slot let go, the sample stopped, the joints
    // and the handlers gone.
    void Destroyed() override;
    // The rest angle from the rotation step; a shown mounted mirror gets its
    // pivot with the holder held still.
    void Start() override;
    // Both joints taken out of the device when it still holds them, the
    // handlers gone, the part's own skeleton back.
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // The bounce sound, capped at 700.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing of it; colour
    // and type are reduced into their ranges.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // Free: a mouse joint and the pointer's events, the grab cursor. Mounted:
    // the remote's tilt, the holder free to turn on its pivot.
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // The operating player's pointer: its turn sets the target angle (turns
    // the part while editing), its position the point the free mirror is
    // pulled to (moves the part there while editing).
    virtual void EventCursorChanged(FObject* sender, void* arguments);
    // The operating player's tilt: the target is the rest angle minus twice it.
    virtual void EventTilt(FObject* sender, void* arguments);

    // The model and instance of the type made the entity's; the colour on
    // the body mesh.
    void UpdateModelInstance();
    void UpdateColor();

    // The pivot's motor speed for a mirror heading along b whose target is
    // along a (unit directions).
    static float PivotSpeed(const FVector2& a, const FVector2& b);

    int32_t GetType() const { return m_iType; }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetBodyMesh() const { return m_iBodyMesh; }
    int32_t GetInfoOutTag() const { return m_iInfoOutTag; }
    float GetRestAngle() const { return m_fRestAngle; }
    float GetTargetAngle() const { return m_fTargetAngle; }
    const FVector3& GetGrabTarget() const { return m_vGrabTarget; }
    FSkeletalModel* GetMountedModel() const { return m_pModel; }
    FSkeletalModel* GetFreeModel() const { return m_pInteractiveModel; }
    FSkeletalModelInstance* GetMountedInstance() const { return m_pModelInstance; }
    FSkeletalModelInstance* GetFreeInstance() const { return m_pInteractiveInstance; }
    ZBWiiLaserValue* GetLaserValue() const { return m_pLaserValue; }
    ZBWiiLaserValue::Mirror* GetMirror() const { return m_pMirror; }
    FMouseJoint2D* GetMouseJoint() const { return m_pMouseJoint; }
    FRevoluteJoint2D* GetPivot() const { return m_pPivotJoint; }
    const Sample& GetBounceSample() const { return m_grBounceSample; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    // The model's own skeleton (one palette entry per bone) and a copy of its
    // set-up with the holder and the plate joined fast.
    void BuildInstance(FSkeletalModel* model, FSkeletalModelInstance* instance);
    // The pivot taken out of the device when it still holds it, then released.
    void DropPivot();
    void Unsubscribe();
    FObject::HANDLER CursorHandler() const;
    FObject::HANDLER TiltHandler() const;

    int32_t m_iType;
    FSkeletalModel* m_pInteractiveModel;             // counted
    FSkeletalModel* m_pModel;                        // counted
    FSkeletalModelInstance* m_pInteractiveInstance;  // counted
    FSkeletalModelInstance* m_pModelInstance;        // counted
    float m_fRestAngle;
    ZBWiiLaserValue* m_pLaserValue;      // counted
    ZBWiiLaserValue::Mirror* m_pMirror;  // counted
    int32_t m_iInfoOutTag;
    Sample m_grBounceSample;
    int32_t m_iColor;
    int32_t m_iBodyMesh;
    FVector3 m_vGrabTarget;
    float m_fTargetAngle;
    FMouseJoint2D* m_pMouseJoint;     // counted
    FRevoluteJoint2D* m_pPivotJoint;  // counted
    float m_fAngularDamping;
    // The instances' own skeletons, given back at Stop.
    FSkeleton* m_pSkeleton;             // counted
    FSkeleton* m_pInteractiveSkeleton;  // counted
};
