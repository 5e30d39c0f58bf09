// The toaster: an electric consumer with a lever, a timer knob and a slice of
// toast of its own. Once the lever is pressed (by its operator's special
// button, a direct grab or anything falling on it) it toasts while its
// "Cable" receiver gets a level of 25 or more; when the time set on the knob
// has run down it throws the toast out (browned by the time set, its wind
// receiver switched on), lets the lever up, sounds, and holds its logic
// outputs high until the run stops. Turning the part in the editor turns the
// knob instead: 11.25-degree steps over half a turn, a quarter second each.
//
// Level record tail: f32 knob angle (radians), u8 flip, u8 colour (bits 4 to
// 7) and players (bits 0 to 3), then the logic shape tail.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FInputEffect;
class FModel;
class FShader;
class FSkeleton;
class ZBWiiToast;

class ZBWiiToaster : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiToaster, ZBWiiPart)

public:
    enum STATE : int32_t {
        STATE_IDLE = -1,
        STATE_STARTING = 0,
        STATE_READY = 1,
        STATE_TOASTING = 2,
        STATE_EJECTING = 3,
        STATE_DONE = 4,
    };
    static constexpr float KNOB_STEP = 11.25f;
    static constexpr float MAX_TIME = 4.0f;
    // The level the toaster toasts at (or above).
    static constexpr float POWER_LEVEL = 25.0f;
    // Below this lever offset the lever counts as pressed.
    static constexpr float PRESSED_OFFSET = -0.05f;
    static constexpr float LEVER_SPEED = 150.0f;
    static constexpr float LEVER_FORCE = 150.0f;
    static constexpr float HOLD_FORCE = 200.0f;
    // The toast is pushed out only while within this of the toaster (x and y).
    static constexpr float INSIDE_DISTANCE = 0.3f;
    static constexpr float PUSH_X = 50.0f;
    static constexpr float PUSH_Y = 375.0f;
    static constexpr float EJECT_DELAY = 0.2f;
    // Collision category of the ejection platform once the lever is down.
    static constexpr uint32_t EJECTION_CATEGORY = 0x8000;
    static constexpr int32_t DEFAULT_COLOR = 4;

    // Fixed, ticked while editing, paused and running; asks for its model,
    // description, rumble, knob shaders, samples and the toast's model and
    // browning shaders.
    ZBWiiToaster();
    ~ZBWiiToaster() override;

    // The time left and the toast; the set time takes the time left.
    void Serialize(FArchive& archive) override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // Makes the toast.
    void Spawned() override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // Hidden: the cable destroyed and let go.
    void Show(int show) override;
    // The toast moves with the toaster.
    void MoveTo(const FVector2& position) override;
    // Turns the knob, not the part.
    void RotateTo(float angle) override;
    float GetRotationOffset() const override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    void InteractionDirectStart(const Interactive& interactive) override;
    void InteractionDirectStop() override;
    // The lever has been pressed in this run (state 2 or more).
    bool IsBroken() const override;
    virtual void SpecialDown(FObject* sender, void* arguments);
    virtual void SpecialUp(FObject* sender, void* arguments);

    // The knob at an angle (radians): the time left, the rotation index, the
    // knob drawn. An angle beyond a turn counts by its remainder within one
    // (sign kept); one that is no number counts as 0.
    void RotateKnobTo(float angle, int store);
    // The time a knob angle sets, and its step (0 to 32).
    static float KnobTime(float angle, int32_t* step = nullptr);
    // The lever on the other side (flip not 0) or back; nothing for the
    // stored flip.
    void FlipModel(int32_t flip);
    void UpdateColor();

    int32_t GetState() const { return m_State; }
    float GetTimeLeft() const { return m_TimeLeft; }
    float GetSetTime() const { return m_SetTime; }
    float GetEjectDelay() const { return m_EjectDelay; }
    float GetKnobAngle() const { return m_KnobAngle; }
    float GetKnobDisplayAngle() const { return m_KnobDisplayAngle; }
    int32_t GetColor() const { return m_KnobColor; }
    bool IsButtonHeld() const { return m_ButtonHeld != 0; }
    ZBWiiToast* GetToast() const { return m_pToast; }
    int32_t GetArmBone() const { return m_ArmBone; }
    int32_t GetKnobBone() const { return m_KnobBone; }
    int32_t GetEjectionBone() const { return m_EjectionBone; }
    int32_t GetDoorBone() const { return m_DoorBone; }
    int32_t GetLogicOutTag() const { return m_LogicTag; }
    int32_t GetCableSlot() const { return m_CableSlot; }
    FSkeleton* GetOwnSkeleton() const { return m_pSkeleton; }
    const FMatrix4& GetArmPose() const { return m_ArmPose; }
    const FMatrix4& GetKnobRest() const { return m_KnobRest; }
    ZBWiiElectricityValue::Data* GetPowerRecord() const { return m_pPower; }
    const ZBWiiPart::Sample& GetLoadSample() const { return m_LoadSample; }
    const ZBWiiPart::Sample& GetDoneSample() const { return m_DoneSample; }
    // The lever's offset from its pose in the skeleton drawn now.
    FVector2 LeverOffset() const;

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers Handlers() const;
    void FinishToast();
    void Eject(FInputDevice* input);
    void WakeEverything();
    void SetSlider(float speed, const float* force);
    void PlayTelevision(ZBWiiPart::Sample& sample);
    void PoseKnob(FSkeleton* skeleton, float degrees);

    ZBWiiToast* m_pToast;                          // counted
    ZBWiiElectricityValue* m_pElectricityValue;    // counted
    ZBWiiSystemValue::PointShape* m_pCablePoint;   // counted
    ZBWiiElectricityValue::Data* m_pPower;         // counted
    ZBWiiPart::Sample m_LoadSample;
    ZBWiiPart::Sample m_DoneSample;
    FInputEffect* m_pDoneRumble;  // counted
    FModel* m_pToastModel;        // counted
    FShader* m_apToastShaders[4];  // counted
    int32_t m_KnobColor;
    FSkeleton* m_pSkeleton;  // counted
    FMatrix4 m_ArmPose;
    FMatrix4 m_ArmRest;
    FMatrix4 m_KnobRest;
    int32_t m_ArmBone;
    int32_t m_KnobBone;
    int32_t m_EjectionBone;
    int32_t m_DoorBone;
    int32_t m_LogicTag;
    int32_t m_State;
    float m_TimeLeft;
    float m_SetTime;
    float m_EjectDelay;
    float m_KnobAngle;
    float m_KnobDisplayAngle;
    int32_t m_ToastSpawned;
    int32_t m_ButtonHeld;
    int32_t m_CableSlot;
};
