// The boxing glove: a glove on a spring in a base that carries one button at
// one of three places ("Type"). A hard hit on that button, the operator's
// special button or a direct grab during a run fires it: the glove shoots
// out 0.4 along a slider, the pressed button sinks in, the punch sounds and
// the logic outputs go high until the run stops. The spring's morph follows
// the glove's travel. It fires once per run and stays out once it rests.
//
// Level record tail: u16 rotation step, u16 settings (bits 0 to 3 players,
// 4 to 7 colour, 8 and 9 the button), then the logic shape tail.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class FArchive;
class FInputEffect;
class FMorphAnimation;
class FSkeleton;

class ZBWiiBoxingGlove : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiBoxingGlove, ZBWiiPart)

public:
    enum PUNCH : int32_t {
        PUNCH_NEW = 0,
        PUNCH_ARMED = 1,
        PUNCH_FIRING = 2,
        PUNCH_EXTENDING = 3,
        PUNCH_DONE = 4,
    };
    static constexpr int32_t BUTTON_COUNT = 3;
    static constexpr float TRAVEL = 0.4f;
    static constexpr float HIT_THRESHOLD = 30.0f;
    static constexpr float PUNCH_SPEED = 50.0f;
    static constexpr float PUNCH_FORCE = 10000.0f;
    // The glove rests: within this of its start angle, its centre moved
    // less than the square root of REST_DISTANCE_SQ in a step.
    static constexpr float REST_ANGLE = 0.1f;
    static constexpr float REST_DISTANCE_SQ = 0.05f;
    static constexpr int32_t DEFAULT_COLOR = 1;

    // Fixed, reporting contacts, neither drawn nor ticked until the modes
    // take it into a level; asks for the model, the rumble, the five colour
    // shaders, the punch sample, the spring's animation and the description.
    ZBWiiBoxingGlove();
    ~ZBWiiBoxingGlove() override;

    // The punch state after the base's data.
    void Serialize(FArchive& archive) override;
    // While shown and running: arming, firing, extending until the glove rests.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    // The posed skeleton drawn, the glove without gravity, its start angle.
    void Start() override;
    // The own skeleton drawn again, the glove fixed and held again, the
    // spring relaxed, the outputs low.
    void Stop() override;
    // The spring posed at its position, then every palette.
    void PreDraw(const unsigned long long& frame) override;
    // A hard hit on the active button fires the glove.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // An unfired glove grabbed is asked to fire; letting go withdraws it.
    void InteractionDirectStart(const Interactive& interactive) override;
    void InteractionDirectStop() override;
    // Fired: punch states 2 to 4.
    bool IsBroken() const override;
    virtual void SpecialDown(FObject* sender, void* arguments);
    virtual void SpecialUp(FObject* sender, void* arguments);

    // Makes button index (brought into 0 to 2) the active one: its body and
    // model part in, the others out. Nothing without the instance's set-up.
    void UpdateButtonPos(int32_t index);
    // The colour on "BoxingGloveMesh".
    void UpdateModelInstance();

    int32_t GetPunchState() const { return m_PunchState; }
    int32_t GetActiveButton() const { return m_ActiveButton; }
    int32_t GetButtonPart(int i) const { return i >= 0 && i < BUTTON_COUNT ? m_ButtonParts[i] : -1; }
    int32_t GetButtonBone(int i) const { return i >= 0 && i < BUTTON_COUNT ? m_ButtonBones[i] : -1; }
    int32_t GetGloveBone() const { return m_GloveBone; }
    int32_t GetColor() const { return m_ColorIndex; }
    int32_t GetSpringPart() const { return m_SpringPart; }
    float GetSpringPosition() const { return m_SpringPosition; }
    float GetGloveRestX() const { return m_GloveRestX; }
    bool IsReleased() const { return m_Released != 0; }
    bool IsTriggerRequested() const { return m_TriggerRequested != 0; }
    FSkeleton* GetOwnSkeleton() const { return m_pSkeleton; }
    FMorphAnimation* GetSpringAnimation() const { return m_pSpringAnimation; }
    FInputEffect* GetPunchRumble() const { return m_pPunchRumble; }
    const ZBWiiPart::Sample& GetPunchSample() const { return m_PunchSample; }
    int32_t GetLogicOutTag() const { return m_LogicOutTag; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers Handlers() const;
    // Where the active button is pushed to: 0.1 along its bone's -x.
    void AimPush();
    void Fire(FInputDevice* input);
    void Extend();
    float Duration() const;

    int32_t m_PunchState;
    float m_Travel;
    float m_HitThreshold;
    float m_PunchSpeed;
    FSkeleton* m_pSkeleton;  // counted
    int32_t m_ButtonParts[BUTTON_COUNT];
    int32_t m_ButtonBones[BUTTON_COUNT];
    int32_t m_ActiveButton;
    FVector3 m_PushPosition;
    int32_t m_PushPending;
    int32_t m_GloveBone;
    int32_t m_ColorIndex;
    FMorphAnimation* m_pSpringAnimation;  // counted
    int32_t m_SpringPart;
    float m_SpringPosition;
    int32_t m_Released;
    int32_t m_TriggerRequested;
    float m_GloveRestX;
    FVector3 m_LastCentre;
    float m_StartAngle;
    ZBWiiPart::Sample m_PunchSample;
    int32_t m_LogicOutTag;
    FInputEffect* m_pPunchRumble;  // counted
};
