// The axle: a fixed pin a player sets onto a form. Its "Form" slot joins
// the form's own "Form" slot; when the run starts the axle joins the form
// to itself at the axle's place by its type: a motor turning the form
// anticlockwise (type 0) or clockwise (1) at one of four speeds ("Value1"
// 0 to 3 for 1 to 4 radians a second, force 1200), a free hinge (2) or a
// rigid hold (3). The joint breaks under a load above 20000; the axle then
// disappears with a break sound until the run stops. In the editor the
// axle keeps to its spot of the form as the form is moved or turned, and
// its looseness follows the form's.
//
// The model: a simple model whose part 0 shows the type's shader.
//
// Level record tail: u8 with the type in bits 0 and 1 and the speed
// setting in bits 2 to 7.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FJoint;
class FWiiShaderInstance;

class ZBWiiAxle : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiAxle, ZBWiiPart)

public:
    enum TYPE : int32_t {
        TYPE_MOTOR_CCW = 0,
        TYPE_MOTOR_CW = 1,
        TYPE_FREE = 2,
        TYPE_FIXED = 3,
        TYPE_COUNT = 4,
    };
    enum BROKEN : int32_t {
        BROKEN_NO = 0,
        BROKEN_REPORTED = 1,
        BROKEN_HANDLED = 2,
    };
    static constexpr float BREAK_FORCE = 20000.0f;
    static constexpr float MOTOR_FORCE = 1200.0f;
    // A form off its spot by more than this is followed.
    static constexpr float FOLLOW_TOLERANCE = 0.001f;

    // Fixed, told when its joint breaks; asks for the model, the
    // description, the four type shaders and the break sound.
    ZBWiiAxle();
    // Releases the break sound, the shader instance and the joint.
    ~ZBWiiAxle() override;

    // After a break: hidden, the break sound once.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    // The joint from the form to the axle by the type.
    void Start() override;
    // Intact and shown again; the joint released.
    void Stop() override;
    void JointBroken(FObject* sender, const FPhysicsDevice::Joint* joint) override;
    // Fixed, it fixes a loose form.
    void Loose(int loose) override;
    // Hidden: the form is let go on both sides.
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // Only the form slot, only to a "Form" slot, never a second form.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // Keeps the axle on its spot of the form.
    void UpdateConnection(ZBWiiPart* moved) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;

    // The speed factor of a setting: 1 to 4 for 0 to 3; another setting
    // leaves current as it is.
    static float SpeedFactor(int32_t setting, float current);

    int32_t GetType() const { return m_iType; }
    int32_t GetSpeedSetting() const { return m_iSpeedSetting; }
    float GetSpeedFactor() const { return m_fSpeedFactor; }
    int32_t GetBrokenState() const { return m_iBrokenState; }
    int32_t GetFormSlot() const { return m_iFormSlot; }
    const FVector3& GetFormOffset() const { return m_vFormOffset; }
    float GetAngleAtConnect() const { return m_fAngleAtConnect; }
    FJoint* GetJoint() const { return m_pJoint; }
    FWiiShaderInstance* GetShaderInstance() const { return m_pShaderInstance; }
    const ZBWiiPart::Sample& GetBreakSample() const { return m_grBreakSample; }

    static void StaticInitClass() {}

private:
    // The type's shader on model part 0, through the shader instance.
    void UpdateTypeShader();
    // The form's angle: its rotation step times its grid, in radians.
    static float FormAngle(const ZBWiiPart* form);

    int32_t m_iBrokenState;
    FWiiShaderInstance* m_pShaderInstance;  // counted
    int32_t m_iType;
    int32_t m_iFormSlot;
    int32_t m_iSpeedSetting;
    float m_fSpeedFactor;
    FVector3 m_vFormOffset;
    float m_fAngleAtConnect;
    FJoint* m_pJoint;  // counted
    ZBWiiPart::Sample m_grBreakSample;
};
