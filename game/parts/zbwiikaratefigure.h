// The karate figure: a figure with four limbs (left leg, left arm, right
// arm, right leg, one per quarter around it: lower left, upper left, upper
// right, lower right) that strikes at parts around it. A figure nobody may
// operate strikes back by itself at whatever hits it fast enough, along the
// contact's normal, at the next step. A figure players may operate strikes
// when its player punches: the limb whose quarter lies in the punch's
// direction pushes the part standing in its area, the figure taking the
// opposite push; such strikes count towards an award. A strike plays its
// sound, shows the limb's pose for a quarter of a second and holds the logic
// output high meanwhile. It has a logic output and an info output.
//
// Level record tail: u8 colour (bits 4 to 7) and players (bits 0 to 3), then
// the logic shape info.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class FArchive;
class FInputEffect;

class ZBWiiKarateFigure : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiKarateFigure, ZBWiiPart)

public:
    static constexpr int LIMBS = 4;
    static constexpr int POSES = 16;
    static constexpr int32_t DEFAULT_COLOR = 4;
    // A strike's force, the time a limb strikes and the time between two
    // punches of the player.
    static constexpr float STRIKE_FORCE = 250.0f;
    static constexpr float STRIKE_TIME = 0.25f;
    static constexpr float PUNCH_COOLDOWN = 0.25f;
    // A contact strikes back above this squared relative speed.
    static constexpr float CONTACT_SPEED_SQ = 1.0f;
    // A punch goes to the limb whose direction it matches beyond this dot.
    static constexpr float PUNCH_DOT = 0.707f;
    static constexpr float DAMPING = 0.5f;
    // Where the figure's bodies have their centre of mass while running.
    static constexpr float CENTRE_OF_MASS_Y = -0.5f;
    // The profile's count of punches and the award it leads to.
    static constexpr unsigned int PUNCH_PROGRESS = 10;
    static constexpr int PUNCH_AWARD = 16;

    enum TARGET_STATE : int32_t {
        TARGET_NEW = 0,
        TARGET_READY = 1,
        TARGET_ORDERED = 2,  // a contact strike, made at the next step
        TARGET_STRIKING = 3,
    };
    // One limb.
    struct HITTARGET {
        int32_t State = TARGET_NEW;
        float Timer = 0.0f;
        ZBWiiPart* StruckPart = nullptr;  // counted: pushed at the next step
        ZBWiiPart* PartInArea = nullptr;  // counted: the part standing in the limb's area
        FVector3 Force{0.0f, 0.0f, 0.0f};
        int32_t SampleIndex = -1;
        int32_t PoseBit = 0;
    };

    // Neither drawn nor ticked until the modes take it into a level; hears
    // its contacts and the overlaps of its areas; asks for the model, the
    // rumble, the five hat shaders, the four samples and the description.
    ZBWiiKarateFigure();
    ~ZBWiiKarateFigure() override;

    // While shown: the limbs' strikes, the outputs and the pose.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The wires destroyed, the slots let go, the voices stopped.
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    // A figure nobody may operate strikes back at a fast hit.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    // Parts entering and leaving the limbs' areas.
    void Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing of it.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // The operating player's punch gesture.
    virtual void Punch(FObject* sender, void* arguments);

    // The hat shader of the colour on every hat part.
    void UpdateColor();
    // Shows the body and hat of the pose mask, hides the others.
    void UpdatePartVisibility(int32_t mask);

    // The limb of a direction relative to the figure: 0 lower left, 1 upper
    // left, 2 upper right, 3 lower right.
    static int AreaOf(float x, float y);
    // The limb a punch direction strikes, or -1 (a direction of no length or
    // no number strikes nothing).
    static int LimbOfPunch(float x, float y);

    const HITTARGET& GetTarget(int k) const { return m_Targets[k]; }
    int32_t GetPose() const { return m_Pose; }
    int32_t GetColor() const { return m_Color; }
    float GetPunchCooldown() const { return m_PunchCooldown; }
    int32_t GetAreaShape(int k) const { return k >= 0 && k < LIMBS ? m_AreaShapes[k] : -1; }
    int32_t GetBodyPart(int mask) const { return mask >= 0 && mask < POSES ? m_PoseParts[mask][0] : -1; }
    int32_t GetHatPart(int mask) const { return mask >= 0 && mask < POSES ? m_PoseParts[mask][1] : -1; }
    int32_t GetLogicOutTag() const { return m_LogicOutTag; }
    int32_t GetInfoOutTag() const { return m_InfoOutTag; }
    const Sample& GetStrikeSample(int i) const { return m_StrikeSamples[i]; }
    FInputEffect* GetActionRumble() const { return m_pActionRumble; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    // Every target back to new, its struck part released (and with
    // areasToo, its part in the area).
    void ResetTargets(bool areasToo);
    void StopVoices();
    void Subscribe(bool on);
    // Strike sample i on the television at the figure (and, when the figure
    // is operated and remote is set, first on the player's remote with the
    // rumble).
    void PlayStrike(int sample, bool remote);

    Sample m_StrikeSamples[LIMBS];
    int32_t m_Color;
    HITTARGET m_Targets[LIMBS];
    int32_t m_Pose;
    int32_t m_PoseParts[POSES][2];
    int32_t m_InfoOutTag;
    int32_t m_LogicOutTag;
    float m_PunchCooldown;
    FInputEffect* m_pActionRumble;  // counted
    int32_t m_AreaShapes[LIMBS];
};
