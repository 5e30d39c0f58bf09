// The crash-test dummy: a ragdoll whose torso, head, upper arms and upper
// legs are bodies of their own, held to the torso by hinges with angle
// limits (head +-30 degrees, arms +-60, left leg -60 to 0, right leg 0 to
// 60). The head touches none of the limbs and the arms touch neither each
// other nor the legs; the legs touch each other. Up to four ropes hang on
// its arms and legs ("Rope" slots at the tags "Rope1" to "Rope4", each tying
// the rope to that limb's body), the wind pushes it at four points of its
// body, and a player may pull it by the limb grabbed.
//
// Settling: a dummy nothing is tied to at the start of the run and nobody
// operates that has lain in steady contact with one partner for more than
// half a second, its left leg slower than 0.3 on both axes, gets the linear
// damping 100 so that it rests without jitter. A new partner, a partner
// whose touched surface or body moves (a conveyor, a spinning wheel), the
// operation or an attachment bring back 2. Times are the level's simulated
// time: the step times the level ticks it with.
//
// Level record tail: u16 rotation step, u16 colour and players, then the
// logic shape info.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FEntity;
class FSkeleton;
class ZBWiiWindValue;

class ZBWiiCrashTestDummy : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiCrashTestDummy, ZBWiiPart)

public:
    enum LIMB : int32_t {
        LIMB_HEAD,
        LIMB_ARM_UPPER_LEFT,
        LIMB_LEG_UP_LEFT,
        LIMB_ARM_UPPER_RIGHT,
        LIMB_LEG_UP_RIGHT,
        LIMB_COUNT,
    };
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr int ROPE_COUNT = 4;
    static constexpr int WIND_COUNT = 4;
    static constexpr float LINEAR_DAMPING = 2.0f;
    static constexpr float ANGULAR_DAMPING = 3.0f;
    static constexpr float SETTLED_DAMPING = 100.0f;
    static constexpr float SETTLE_TIME = 0.5f;      // seconds of steady contact
    static constexpr float CONTACT_GAP = 0.05f;     // seconds without a contact that end it
    static constexpr float STILL_SPEED = 0.3f;      // per axis, of the left leg
    static constexpr float MOVING_PARTNER_SQ = 1.0f;
    static constexpr float DRAG_CAP = 9.0f;
    static constexpr float DRAG_FACTOR = 8.0f;
    static constexpr int COLLISION_PAIRS = 9;

    // Neither drawn nor ticked until the modes take it into a level, then
    // ticked under its own lock; contacts reported; its bones posed by its
    // bodies while it runs; asks for the model, five colour shaders, the
    // bounce sample and the description.
    ZBWiiCrashTestDummy();
    ~ZBWiiCrashTestDummy() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The pull, the wind points and the settle rule.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    void Destroyed() override;
    // The device's skeleton, nine pairs of its bodies not colliding, and
    // whether something is tied on.
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // The settle rule's bookkeeping, then the contact sound.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    // Loose only together with its ropes.
    void Loose(int loose) override;
    // Hiding hides its ropes and frees their slots on its side.
    void Show(int show) override;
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
    // The operator's pointer: the drag target while the level runs; the
    // dummy moved to the world point under it otherwise.
    virtual void EventCursorChanged(FObject* sender, void* arguments);

    int32_t GetLimbBone(int limb) const { return limb >= 0 && limb < LIMB_COUNT ? m_aLimbBones[limb] : -1; }
    int32_t GetColor() const { return m_ColorIndex; }
    float GetDampingTarget() const { return m_DampingTarget; }
    float GetAppliedDamping() const { return m_AppliedDamping; }
    int32_t HasAttachment() const { return m_HasAttachment; }
    int32_t GetDragBody() const { return m_DragBody; }
    const FVector3& GetDragTarget() const { return m_DragTarget; }
    FSkeleton* GetModelSkeleton() const { return m_pModelSkeleton; }
    int32_t GetWindTag(int i) const { return i >= 0 && i < WIND_COUNT ? m_aWindTags[i] : -1; }
    ZBWiiSystemValue::PointShape* GetWindPoint(int i) const {
        return i >= 0 && i < WIND_COUNT ? m_apWindPoints[i] : nullptr;
    }
    const Sample& GetBounceSample() const { return m_BounceSample; }
    // The body pairs whose collision Start switches off, in order.
    void GetCollisionPair(int index, int32_t* a, int32_t* b) const;

    static void StaticInitClass() {}

private:
    // The dummy's simulated time and the settle rule's marks, in seconds.
    void ResetRest() { m_RestStart = -1.0f; }

    FSkeleton* m_pModelSkeleton;  // counted: the instance's own skeleton
    int32_t m_ColorIndex;
    int32_t m_aLimbBones[LIMB_COUNT];
    float m_Clock;            // simulated seconds since Start
    float m_RestStart;        // start of the quiet period; -1 none
    float m_LastContactTime;  // of the latest contact
    FEntity* m_pLastContactPartner;  // not counted: compared only
    float m_DampingTarget;
    float m_AppliedDamping;   // the linear damping the bodies have
    int32_t m_HasAttachment;
    Sample m_BounceSample;
    FVector3 m_DragTarget;
    int32_t m_DragBody;
    int32_t m_InfoOutTag;
    int32_t m_aWindTags[WIND_COUNT];
    ZBWiiWindValue* m_pWindValue;                               // counted
    ZBWiiSystemValue::PointShape* m_apWindPoints[WIND_COUNT];  // counted
};
