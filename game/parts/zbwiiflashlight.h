// The flashlight: a loose body with a lamp that shines a cone of light into
// the "LightSystem" while it is on (apex 0.3 in front of the model tag
// "Light", along the tag's -x axis, 45 degrees either side, 4 units long,
// intensity 100). A hard hit on the switch button of its body, a direct
// click or the B button of the player operating it toggles the lamp, plays
// the switch sample and locks switching for 0.1 s. An operating player drags
// it with the pointer and aims it by twisting the remote. Its logic output is
// high while the lamp is on, with the mask of the player who switched it on
// (0 when nobody operates it); its info output lets parts refer to it.
// "Activate" chooses whether the lamp is on when a run starts.
//
// Level record tail: u16 rotation step, u16 (bits 0 to 3 players, 4 to 7
// colour, 8 the lamp, 9 flipped), then the logic shape tail.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FMouseJoint2D;
class FShader;
class FSkeleton;
class ZBWiiLightValue;

class ZBWiiFlashlight : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiFlashlight, ZBWiiPart)

public:
    static constexpr int32_t DEFAULT_COLOR = 4;
    // The light cone in the frame of the tag "Light".
    static constexpr float CONE_APEX_X = 0.3f;
    static constexpr float CONE_APERTURE_DEGREES = 45.0f;
    static constexpr float CONE_RADIUS = 4.0f;
    static constexpr float LIGHT_INTENSITY = 100.0f;
    // A hit on the button switches when its squared normal force exceeds this.
    static constexpr float SWITCH_FORCE_SQ = 25000.0f;
    // Seconds after a toggle during which the lamp cannot toggle again.
    static constexpr float SWITCH_LOCK = 0.1f;
    // The operated turn: torque factor and angular damping.
    static constexpr float TURN_FACTOR = 100.0f;
    static constexpr float TURN_DAMPING = 30.0f;

    // Neither drawn nor ticked until the modes take it into a level; ticked
    // under its own lock, a posed skeleton kept by the physics device,
    // contacts reported; asks for the model, the description, the five colour
    // shaders, the two samples and the two lamp shaders.
    ZBWiiFlashlight();
    ~ZBWiiFlashlight() override;

    // While shown: the cone follows the part, the lock runs out, and while
    // operated the joint pulls and the torque turns it.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The wires destroyed, every slot let go, the samples stopped, the joint
    // and the handlers gone.
    void Destroyed() override;
    // The posed skeleton drawn, the cone placed, the outputs by the lamp with no players.
    void Start() override;
    // The own skeleton back, the samples stopped, the lock ended, the lamp
    // back to "Activate" and the outputs low.
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // A hard hit on the button toggles the lamp; other contacts sound.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    // The rotation step, then the rotation rebuilt from the flip and the step.
    void RotateTo(float angle) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing of it.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // Operating: the mouse joint, the heading measured, the three handlers.
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // A direct click toggles the lamp.
    void InteractionDirectStart(const Interactive& interactive) override;
    void InteractionDirectStop() override;
    // Handlers of the operating player's events.
    virtual void SpecialDown(FObject* sender, void* arguments);
    virtual void SpecialUp(FObject* sender, void* arguments);
    virtual void Tilt(FObject* sender, void* arguments);
    virtual void CursorChange(FObject* sender, void* arguments);

    // Switches the lamp unless it is in that state already or, for a switch
    // that is not immediate, while the lock lasts; a switch that is not
    // immediate starts the lock.
    void SetState(int state, int playSound, int immediate);
    // The colour shader on the body.
    void UpdateColor();

    int32_t GetLampState() const { return m_iLampState; }
    int32_t GetActivate() const { return m_iActivate; }
    int32_t GetColor() const { return m_iColor; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    ZBWiiLightValue* GetLightValue() const { return m_pLightValue; }
    ZBWiiSystemValue::ConeShape* GetLightCone() const { return m_pLightCone; }
    const FMatrix4& GetLightTag() const { return m_matLightTag; }
    int32_t GetInfoOutTag() const { return m_iInfoOutTag; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }
    const Sample& GetSwitchSample() const { return m_grSwitchSample; }
    const Sample& GetBounceSample() const { return m_grBounceSample; }
    int32_t GetLampMesh() const { return m_iLampMesh; }
    int32_t GetLightconeMesh() const { return m_iLightconeMesh; }
    int32_t GetBodyMesh() const { return m_iBodyMesh; }
    const FVector3& GetGrabTarget() const { return m_vGrabTarget; }
    float GetTargetAngle() const { return m_fTargetAngle; }
    bool IsSwitchLocked() const { return m_bSwitchLock != 0; }
    FMouseJoint2D* GetMouseJoint() const { return m_pMouseJoint; }
    float GetBaseAngle() const { return m_fBaseAngle; }
    int32_t GetButtonShape() const { return m_iButtonShape; }
    FShader* GetLampOffShader() const { return m_pLampOffShader; }
    FShader* GetLampOnShader() const { return m_pLampOnShader; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers EventHandlers() const;
    // Subscribes or lets go of the three handlers.
    void Subscribe(bool on);
    // The rotation from the flip (a half turn about y) and the rotation step.
    void RebuildRotation();
    // The cone at the tag in the world.
    void PlaceCone();

    int32_t m_iLampState;
    int32_t m_iActivate;
    FSkeleton* m_pSkeleton;  // counted
    int32_t m_iColor;
    ZBWiiLightValue* m_pLightValue;            // counted
    ZBWiiSystemValue::ConeShape* m_pLightCone;  // counted
    FMatrix4 m_matLightTag;
    int32_t m_iInfoOutTag;
    int32_t m_iLogicOutTag;
    Sample m_grSwitchSample;
    Sample m_grBounceSample;
    int32_t m_iLampMesh;
    int32_t m_iLightconeMesh;
    int32_t m_iBodyMesh;
    FVector3 m_vGrabTarget;
    float m_fTargetAngle;
    int32_t m_bSwitchLock;
    float m_fSwitchLockTimer;
    FMouseJoint2D* m_pMouseJoint;  // counted
    float m_fAngularDamping;
    float m_fBaseAngle;
    int32_t m_iButtonShape;
    FShader* m_pLampOffShader;  // counted
    FShader* m_pLampOnShader;   // counted
};
