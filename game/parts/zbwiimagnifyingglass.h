// The magnifying glass: a lens in a ring holder. Light that reaches one side
// of the lens (its frame's -x or +x side) at more than 40, from within 45
// degrees of the lens axis, burns a hot spot one unit away on the other side
// (a fire source circle of radius 0.5) in that step and shows the focus cone
// on that side. The lens refracts laser beams. "InteractiveID" 0 makes a
// fixed glass (a skeletal model whose holder never moves; turning it in the
// editor turns only the lens on its pivot); any players make an interactive
// glass (a simple model; the whole part turns, and its players drag it with
// the pointer and turn it by twisting the remote). One info output.
//
// Level record tail: u16 the lens step (fixed) or the rotation step
// (interactive), u8 colour (bits 4 to 7) and players (bits 0 to 3), then the
// logic shape tail.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiilaservalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FMouseJoint2D;
class FPhysicsSetup;
class FSimpleModel;
class FSimpleModelInstance;
class FSkeletalModel;
class FSkeletalModelInstance;
class FSkeleton;
class ZBWiiFireValue;
class ZBWiiLightValue;

class ZBWiiMagnifyingGlass : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiMagnifyingGlass, ZBWiiPart)

public:
    static constexpr int32_t DEFAULT_COLOR = 4;
    // The alpha of the focus cones while the level is edited.
    static constexpr float FOCUS_ALPHA = 0.6f;
    // A side's light above this burns the hot spot on the other side.
    static constexpr float BURN_AMOUNT = 40.0f;
    // Light entries at or below this are no light; a light more than 45
    // degrees off a side's axis (the cosine at or below this) is not focused.
    static constexpr float MIN_INTENSITY = 0.001f;
    static constexpr float MIN_COSINE = 0.707f;
    // Receivers and hot spots along the lens axis, and the hot spots' radius.
    static constexpr float RECEIVER_OFFSET = 0.2f;
    static constexpr float HOT_SPOT_OFFSET = 1.0f;
    static constexpr float HOT_SPOT_RADIUS = 0.5f;
    // The operated turn.
    static constexpr float TURN_FACTOR = 100.0f;
    static constexpr float TURN_DAMPING = 30.0f;

    // Neither drawn nor ticked until the modes take it into a level; fixed,
    // ticked under its own lock, a posed skeleton kept by the physics device,
    // contacts reported; asks for both models, the description, the five
    // ring shaders and the bounce sample.
    ZBWiiMagnifyingGlass();
    ~ZBWiiMagnifyingGlass() override;

    // The receivers and hot spots on the lens, the light judged, the
    // receivers emptied (also while hidden), the operated turn.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    // The editing look back, the receivers emptied, the hot spots out.
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // A fixed glass ignores contacts; an interactive one sounds.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    // The fixed glass turns its lens; the interactive one the whole part.
    void RotateTo(float angle) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing of it; the
    // players choose the model before the stored step turns the lens or the
    // part.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    virtual void EventCursorChanged(FObject* sender, void* arguments);

    // The mesh indices, both instances, the skeleton and set-up copies with
    // the lens pivot; the fixed model in use.
    void InitModelInstance();
    // The focus cones of the model in use get the alpha and are shown or hidden.
    void UpdateConeShader(float alpha, int show);

    bool IsInteractive() const;
    int32_t GetColor() const { return m_iColor; }
    float GetLensAngle() const { return m_fLensAngle; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    FPhysicsSetup* GetPhysicsSetup() const { return m_pPhysicsSetup; }
    const FMatrix4& GetLensBoneRest() const { return m_matLensBoneRest; }
    FSkeletalModel* GetFixedModel() const { return m_pModel; }
    FSimpleModel* GetInteractiveModel() const { return m_pInteractiveModel; }
    FSkeletalModelInstance* GetFixedInstance() const { return m_pModelInstance; }
    FSimpleModelInstance* GetInteractiveInstance() const { return m_pInteractiveInstance; }
    // The focus cones of the model in use: the -x side's, then the +x side's.
    int32_t GetFocusMesh(int side) const;
    int32_t GetRingMesh() const { return IsInteractive() ? m_iInteractiveRingMesh : m_iRingMesh; }
    ZBWiiLightValue* GetLightValue() const { return m_pLightValue; }
    ZBWiiSystemValue::PointShape* GetReceiver(int side) const { return side ? m_pReceiverPos : m_pReceiverNeg; }
    ZBWiiFireValue* GetFireValue() const { return m_pFireValue; }
    ZBWiiSystemValue::CircleShape* GetHotSpot(int side) const { return side ? m_pHotSpotPos : m_pHotSpotNeg; }
    ZBWiiLaserValue* GetLaserValue() const { return m_pLaserValue; }
    ZBWiiLaserValue::Lens* GetLens() const { return m_pLens; }
    int32_t GetInfoOutTag() const { return m_iInfoOutTag; }
    const FVector3& GetGrabTarget() const { return m_vGrabTarget; }
    float GetTargetAngle() const { return m_fTargetAngle; }
    FMouseJoint2D* GetMouseJoint() const { return m_pMouseJoint; }
    const Sample& GetBounceSample() const { return m_grBounceSample; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    // The model and instance of the players' mask, the lens's body, the
    // ring's colour and the editing look of the cones.
    void SwitchModel();
    // The lens frame in the world; false when the model in use lacks what places it.
    bool LensFrame(FMatrix4* out);
    // The light of one side: the last entry above MIN_INTENSITY from within
    // 45 degrees of the side's axis.
    static float SideAmount(const ZBWiiSystemValue::PointShape* receiver, const FVector2& axis);
    void EmptyReceivers();
    FObject::HANDLER CursorHandler() const;

    float m_fFocusAlpha;
    FSkeleton* m_pSkeleton;          // counted
    FPhysicsSetup* m_pPhysicsSetup;  // counted
    FMatrix4 m_matLensBoneRest;
    float m_fLensAngle;
    FSimpleModel* m_pInteractiveModel;             // counted
    FSkeletalModel* m_pModel;                      // counted
    FSimpleModelInstance* m_pInteractiveInstance;  // counted
    FSkeletalModelInstance* m_pModelInstance;      // counted
    int32_t m_iColor;
    int32_t m_iInteractiveRingMesh;
    int32_t m_iRingMesh;
    int32_t m_iFocusTag;
    int32_t m_iInteractiveFocus1Mesh;
    int32_t m_iInteractiveFocus2Mesh;
    int32_t m_iFocus1Mesh;
    int32_t m_iFocus2Mesh;
    FMatrix4 m_matFocusTag;
    ZBWiiLightValue* m_pLightValue;               // counted
    ZBWiiSystemValue::PointShape* m_pReceiverNeg;  // counted
    ZBWiiSystemValue::PointShape* m_pReceiverPos;  // counted
    ZBWiiFireValue* m_pFireValue;                  // counted
    ZBWiiSystemValue::CircleShape* m_pHotSpotNeg;  // counted
    ZBWiiSystemValue::CircleShape* m_pHotSpotPos;  // counted
    ZBWiiLaserValue* m_pLaserValue;                // counted
    ZBWiiLaserValue::Lens* m_pLens;                // counted
    int32_t m_iInfoOutTag;
    FVector3 m_vGrabTarget;
    float m_fTargetAngle;
    FMouseJoint2D* m_pMouseJoint;  // counted
    float m_fAngularDamping;
    Sample m_grBounceSample;
    FVector2 m_vGrabDirection;
};
