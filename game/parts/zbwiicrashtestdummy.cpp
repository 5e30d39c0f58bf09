/*
 * Builds, runs and saves a jointed ragdoll part. The constructor queues the assets, and once the
 * model is there EventJobDone makes the instance, the limb hinges, the rope slots, the outputs and
 * the wind points. Contact and Tick share the marks of the settle rule, which Start clears:
 * Contact notes when and with whom the dummy touched, on the clock that Tick advances, and Tick
 * derives the linear damping from it. An interaction picks the body to pull, pointer events move
 * the target and Tick applies the force. Export and Import have to agree on the order of the
 * fields.
 */
#include "game/parts/zbwiicrashtestdummy.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiiwindvalue.h"

FIMPLEMENT_CLASS(ZBWiiCrashTestDummy, ZBWiiPart)

namespace zbwiicrashtestdummy {
using B = ZBWiiPartBehaviours;
using S = ZBWiiSkeletalDevice;
using D = ZBWiiCrashTestDummy;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr float kPi = 3.14159265358979323846f;
// Stands for a contact infinitely long ago. Subtracted from any clock value it gives a huge but
// finite gap, so a dummy that has touched nothing yet counts as being out of contact.
constexpr float kNever = -3.4028235e38f;
// The order must follow the LIMB enum, because EventJobDone stores the bone found for entry i in
// m_aLimbBones[i], and the limits, pairs and ropes look it up by that index.
const char* const kLimbBones[D::LIMB_COUNT] = {"HeadBone", "ArmUpperLeftBone", "LegUpLeftBone", "ArmUpperRightBone",
                                               "LegUpRightBone"};
// The limits of each limb's hinge to the torso, in limb order.
const float kLimits[D::LIMB_COUNT][2] = {
    {-kPi / 6.0f, kPi / 6.0f}, {-kPi / 3.0f, kPi / 3.0f}, {-kPi / 3.0f, 0.0f}, {-kPi / 3.0f, kPi / 3.0f},
    {0.0f, kPi / 3.0f}};
// The pairs of limbs that never touch, in the order they are switched off.
const int kPairs[D::COLLISION_PAIRS][2] = {
    {D::LIMB_HEAD, D::LIMB_ARM_UPPER_LEFT},          {D::LIMB_HEAD, D::LIMB_ARM_UPPER_RIGHT},
    {D::LIMB_HEAD, D::LIMB_LEG_UP_LEFT},             {D::LIMB_HEAD, D::LIMB_LEG_UP_RIGHT},
    {D::LIMB_ARM_UPPER_LEFT, D::LIMB_LEG_UP_LEFT},   {D::LIMB_ARM_UPPER_RIGHT, D::LIMB_LEG_UP_RIGHT},
    {D::LIMB_ARM_UPPER_LEFT, D::LIMB_ARM_UPPER_RIGHT}, {D::LIMB_ARM_UPPER_LEFT, D::LIMB_LEG_UP_RIGHT},
    {D::LIMB_ARM_UPPER_RIGHT, D::LIMB_LEG_UP_LEFT}};
// The rope slots: tag and the limb whose body the rope holds.
const struct {
    const char* tag;
    // An index into m_aLimbBones, not a bone. The ropes do not follow the order of the enum:
    // "Rope3" holds the right leg and "Rope4" the left.
    int limb;
} kRopes[D::ROPE_COUNT] = {{"Rope1", D::LIMB_ARM_UPPER_LEFT},
                           {"Rope2", D::LIMB_ARM_UPPER_RIGHT},
                           {"Rope3", D::LIMB_LEG_UP_RIGHT},
                           {"Rope4", D::LIMB_LEG_UP_LEFT}};
const char* const kWindTags[D::WIND_COUNT] = {"Wind1", "Wind2", "Wind3", "Wind4"};
// The "Info" output; the contact sound at 8 and 250; the teardown lets
// "Logic", then "Info" go.
const B::ClassConstants kConstants = {"ZBWiiCrashTestDummy",
                                      false,
                                      B::EVENT_CURSOR_CHANGE,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_MOVE,
                                      D::DRAG_CAP,
                                      D::DRAG_FACTOR,
                                      true,
                                      8.0f,
                                      250.0f,
                                      B::SOUND_NO_ENTITY_CONTACT,
                                      "CrashTestDummyBounceSample",
                                      B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_NONE,
                                      D::DEFAULT_COLOR,
                                      B::TEARDOWN_LOGIC_FIRST};
FName CursorChangeEvent() { return FName("CursorChange"); }
float LengthSq(const FVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
ZBWiiGame* GameOf(const ZBWiiPart* part) {
    FLevel* level = part ? part->GetLevel() : nullptr;
    FGame* game = level ? level->GetGame() : nullptr;
    return game && game->IsKindOf(ZBWiiGame::StaticGetClass()) ? static_cast<ZBWiiGame*>(game) : nullptr;
}
// A part without a level counts as not running. The part itself must not be null.
bool Running(const ZBWiiPart* part) {
    FLevel* level = part->GetLevel();
    return level && !level->IsEditor() && !level->IsStopped();
}
}  // namespace zbwiicrashtestdummy

// The bone, tag and body indices start at -1, meaning none, since the model they are looked up in
// is only requested here. What needs the model waits for EventJobDone.
ZBWiiCrashTestDummy::ZBWiiCrashTestDummy()
    : m_pModelSkeleton(nullptr),
      m_ColorIndex(DEFAULT_COLOR),
      m_aLimbBones{-1, -1, -1, -1, -1},
      m_Clock(0.0f),
      m_RestStart(-1.0f),
      m_LastContactTime(zbwiicrashtestdummy::kNever),
      m_pLastContactPartner(nullptr),
      m_DampingTarget(LINEAR_DAMPING),
      m_AppliedDamping(LINEAR_DAMPING),
      m_HasAttachment(0),
      m_DragTarget(0.0f, 0.0f, 0.0f),
      m_DragBody(-1),
      m_InfoOutTag(-1),
      m_aWindTags{-1, -1, -1, -1},
      m_pWindValue(nullptr),
      m_apWindPoints{} {
    using namespace zbwiicrashtestdummy;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= PHYSICS_DEVICE_0x100 | PHYSICS_CONTACTS;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(LINEAR_DAMPING, ANGULAR_DAMPING);
    m_Highlight.Scale = FVector3(0.7f, 0.7f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.8f, 0.0f);
    FClass* shader = FShader::StaticGetClass();
    const JobEntry entries[] = {
        {"CrashTestDummy", "CrashTestDummyModel", reinterpret_cast<FObject**>(GetModelHandle()),
         FModel::StaticGetClass()},
        {"CrashTestDummy", "CrashTestDummy1Shader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"CrashTestDummy", "CrashTestDummy2Shader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"CrashTestDummy", "CrashTestDummy3Shader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"CrashTestDummy", "CrashTestDummy4Shader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"CrashTestDummy", "CrashTestDummy5Shader", reinterpret_cast<FObject**>(&m_apColorShaders[4]), shader},
        {"CrashTestDummy", "CrashTestDummyBounceSample", reinterpret_cast<FObject**>(&m_BounceSample.Sound),
         FSample::StaticGetClass()},
        {"PartDescriptions", "CrashTestDummyDesc", &m_pDescription, nullptr},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

// Drops the references this class counts itself. The last contact partner is a plain pointer kept
// for comparison and must not be released here.
ZBWiiCrashTestDummy::~ZBWiiCrashTestDummy() {
    FtSafeRelease(m_pModelSkeleton);
    FtSafeRelease(m_BounceSample.Sound);
    for (ZBWiiSystemValue::PointShape*& point : m_apWindPoints) FtSafeRelease(point);
    FtSafeRelease(m_pWindValue);
}

// Turns an entry of kPairs into bones: index 0 gives the bones of the head and the left upper arm.
// An index outside 0 to 8 gives -1 twice, and so does each limb whose bone was not found for its
// own side. Either output may be null.
void ZBWiiCrashTestDummy::GetCollisionPair(int index, int32_t* a, int32_t* b) const {
    const bool known = index >= 0 && index < COLLISION_PAIRS;
    if (a) *a = known ? m_aLimbBones[zbwiicrashtestdummy::kPairs[index][0]] : -1;
    if (b) *b = known ? m_aLimbBones[zbwiicrashtestdummy::kPairs[index][1]] : -1;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiCrashTestDummy::Start() {
    ZBWiiPart::Start();
    // The counterpart of GiveBackSkeleton in Stop; the two calls have to stay paired.
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    m_DragTarget = FVector3(0.0f, 0.0f, 0.0f);
    m_pLastContactPartner = nullptr;
    ResetRest();
    m_Clock = 0.0f;
    // Has to be reset along with the clock. A contact time left from a longer earlier run would
    // lie ahead of the new clock, the gap would come out negative, and the dummy would pass for
    // being in steady contact without touching anything.
    m_LastContactTime = zbwiicrashtestdummy::kNever;
    m_DampingTarget = LINEAR_DAMPING;
    // Taken from the part's setting instead of the constant, so that Tick sees a difference and
    // corrects the bodies if the setting is not 2.
    m_AppliedDamping = GetLinearDamping();
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        for (int i = 0; i < COLLISION_PAIRS; i++) {
            int32_t a = -1, b = -1;
            GetCollisionPair(i, &a, &b);
            // A limb without a bone yields -1, which is no body to switch off, so its pairs are
            // left out.
            if (a >= 0 && b >= 0) device->EnableCollision(this, this, a, b, 0);
        }
    }
    m_HasAttachment = 0;
    // Looks at every connect slot, not just those of the ropes, and does so once per run: a part
    // tied on or let go later leaves the flag as it is until the next Start.
    for (int slot = 0; slot < GetConnectSlotCount(); slot++) {
        if (GetConnectSlotPart(slot)) m_HasAttachment = 1;
    }
}

void ZBWiiCrashTestDummy::Stop() {
    // Hands the instance the skeleton copied in EventJobDone, before the base class ends the run.
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pModelSkeleton);
    m_DragBody = -1;
    ZBWiiPart::Stop();
    // The settled damping belongs to the run: the next one starts at 2.
    m_DampingTarget = LINEAR_DAMPING;
    m_AppliedDamping = GetLinearDamping();
}

void ZBWiiCrashTestDummy::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiicrashtestdummy;
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden dummy stops here, so its clock stands still too and the settle rule resumes where
    // it left off.
    if (!IsVisible()) return;
    // The clock is a running sum, so a single step time that is no number would spoil it for the
    // rest of the run. Such a step counts as 0 seconds.
    if (!std::isfinite(dt)) dt = 0.0f;
    const bool running = Running(this);
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    FPhysicsDevice* device = GetPhysicsDevice();
    // 1. The pull of the limb grabbed.
    if (running && operated && device) {
        // The pull is measured from the position of the dummy, although the force acts on the
        // grabbed body.
        const FVector3& at = GetPosition();
        const FVector3 d(m_DragTarget.x - at.x, m_DragTarget.y - at.y, m_DragTarget.z - at.z);
        const float lengthSq = LengthSq(d);
        const float s = std::fmin(std::fmax(lengthSq, 0.0f), DRAG_CAP);
        // An infinite distance needs its own test, because the cap would turn it into 9 and the
        // products below into no number. The minimum also keeps the division away from a zero
        // length.
        if (std::isfinite(lengthSq) && s > ZBWiiPartBehaviours::MIN_PULL_SQ) {
            // Dividing by the length makes the force 8 times the capped square of the distance. At
            // 2 units s is 4, the scale 16 and the force 32; from 3 units on it stays at 72.
            const float scale = DRAG_FACTOR * s / std::sqrt(lengthSq);
            device->AddForce(this, m_DragBody, FVector3(d.x * scale, d.y * scale, d.z * scale), 0);
        }
    }
    // 2. The wind points follow their tags.
    ZBWiiPartBehaviours::UpdateWindReceivers(this, m_apWindPoints, m_aWindTags, WIND_COUNT);
    // 3. The settle rule, on the level's simulated time.
    if (!running) return;
    // Advances only in visible steps of a running level, after the early returns above. Contact
    // stamps its times with this clock, so they are as fine as one step.
    m_Clock += dt;
    const float now = m_Clock;
    // Damping returns to 2 here without touching the start of the quiet period; InteractionStart
    // has already cleared it for an operated dummy.
    if (operated || m_HasAttachment) {
        m_DampingTarget = LINEAR_DAMPING;
    } else {
        // While contact is missing the start of the quiet period moves along with the clock, so
        // the half second counts from the last step without contact. Gaps up to 0.05 s are
        // tolerated: at 60 steps a second one missed step is about 0.017 s and does no harm.
        if (now - m_LastContactTime > CONTACT_GAP) m_RestStart = now;
        if (m_RestStart < 0.0f) {
            // The first step after a ResetRest only sets the mark and leaves the damping target as
            // it was. With the mark at 1.0 s, the dummy can settle once the clock has passed 1.5
            // s.
            m_RestStart = now;
        } else {
            const int32_t leg = m_aLimbBones[LIMB_LEG_UP_LEFT];
            // Without a device or a left leg the velocity is taken as 0, which counts as still.
            const FVector3 v = device && leg >= 0 ? device->GetLinearVelocity(this, leg) : FVector3(0.0f, 0.0f, 0.0f);
            // The z axis and the spin are not looked at. A velocity that is no number fails both
            // comparisons and so counts as moving.
            const bool still = std::fabs(v.x) <= STILL_SPEED && std::fabs(v.y) <= STILL_SPEED;
            // Speed is judged afresh in each step and does not restart the quiet period. A dummy
            // nudged above 0.3 after half a second goes back to 2 at once, and to 100 again in the
            // first slow step if its contact was not interrupted.
            m_DampingTarget = still && now - m_RestStart > SETTLE_TIME ? SETTLED_DAMPING : LINEAR_DAMPING;
        }
    }
    // The device is called on a change only, not every step. The exact comparison works because
    // the applied value is a copy of the target.
    if (m_DampingTarget != m_AppliedDamping) {
        if (device) device->SetLinearDamping(this, -1, m_DampingTarget);
        m_AppliedDamping = m_DampingTarget;
    }
}

void ZBWiiCrashTestDummy::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    using namespace zbwiicrashtestdummy;
    FEntity::Contact(sender, contact);
    if (!contact) return;
    FEntity* other = contact->pOther;
    FPhysicsDevice* device = GetPhysicsDevice();
    // A moving surface or a spinning partner never lets it settle.
    if (other && device) {
        const FVector3 surface = device->GetSurfaceVelocity(other, contact->OtherBody, contact->OtherShape);
        const FVector3 spin = device->GetAngularVelocity(other, contact->OtherBody);
        // Squared lengths are compared, so the bound is a speed of 1: a surface moving at (0.6,
        // 0.9) gives 0.36 + 0.81 = 1.17 and resets the rule. Such a partner does so at each
        // contact, which keeps the half second from running out.
        if (LengthSq(surface) > MOVING_PARTNER_SQ || LengthSq(spin) > MOVING_PARTNER_SQ) {
            ResetRest();
            m_DampingTarget = LINEAR_DAMPING;
        }
    }
    // Limbs of the dummy touching each other are no change of partner. Just the latest partner is
    // remembered, so a dummy lying across two parts whose contacts alternate resets each time and
    // keeps the damping 2.
    if (other != m_pLastContactPartner && other != this) {
        ResetRest();
        m_pLastContactPartner = other;
        m_DampingTarget = LINEAR_DAMPING;
    }
    // Set for every contact, including one between two of the dummy's own limbs.
    m_LastContactTime = m_Clock;
    ZBWiiPartBehaviours::ContactSound(this, kConstants, m_BounceSample, sender, contact);
}

void ZBWiiCrashTestDummy::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiCrashTestDummy::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    if (FEventManager* events = GetEventManager()) {
        // InteractionStop has to remove the handler with the same event, object and method.
        events->AddEventHandler(zbwiicrashtestdummy::CursorChangeEvent(), this,
                                static_cast<FObject::HANDLER>(&ZBWiiCrashTestDummy::EventCursorChanged));
    }
    m_DampingTarget = LINEAR_DAMPING;
    m_pLastContactPartner = nullptr;
    // Rest gathered before the grab must not count afterwards: with the old mark the dummy could
    // stiffen in the first slow step after being let go.
    ResetRest();
    // The body of the bone that carries the model part grabbed; the torso
    // when none was.
    m_DragBody = 0;
    // The hit part is an index into level 0 of the model. A negative one, or one past the last
    // part, leaves the torso grabbed.
    FModel::ModelPart* grabbed =
        Model && interactive.HitPart >= 0 && Model->GetLevelCount() > 0 && interactive.HitPart < Model->GetPartCount(0)
            ? Model->GetPart(0, interactive.HitPart)
            : nullptr;
    // The cast below is valid for parts of a skeletal model only, hence the check with ModelOf.
    if (grabbed && ZBWiiSkeletalDevice::ModelOf(this)) {
        const int32_t bone = static_cast<FModel::SkeletalModelPart*>(grabbed)->GetBoneIndex();
        // The bone index serves directly as the body index. A part tied to no bone keeps the
        // torso, body 0.
        if (bone >= 0) m_DragBody = bone;
    }
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_MOVE);
}

void ZBWiiCrashTestDummy::InteractionStop() {
    if (FEventManager* events = GetEventManager()) {
        events->RemoveEventHandler(zbwiicrashtestdummy::CursorChangeEvent(), this,
                                   static_cast<FObject::HANDLER>(&ZBWiiCrashTestDummy::EventCursorChanged));
    }
    m_DragBody = -1;
    ZBWiiPart::InteractionStop();
}

void ZBWiiCrashTestDummy::EventCursorChanged(FObject*, void* arguments) {
    using namespace zbwiicrashtestdummy;
    // During a run the pointer just moves the target and the pull in Tick does the rest, so the
    // bodies are moved by force and stay under the control of the physics.
    if (Running(this)) {
        ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
        return;
    }
    // Outside a run the dummy itself goes to the world point under the pointer.
    FVector3 at(NAN, NAN, 0.0f);
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &at);
    // The point keeps its NAN start unless the call above wrote one, so an event that yields no
    // point leaves the dummy in place.
    if (std::isfinite(at.x) && std::isfinite(at.y)) MoveTo(FVector2(at.x, at.y));
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiCrashTestDummy::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiCrashTestDummy::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiCrashTestDummy::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiCrashTestDummy::Show(int show) { ZBWiiPartBehaviours::RopeShow(this, show); }
void ZBWiiCrashTestDummy::Loose(int loose) { ZBWiiPartBehaviours::RopeLoose(this, loose); }

// A name other than these three is ignored.
void ZBWiiCrashTestDummy::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        Loose(value.Value != 0 ? 1 : 0);
    } else if (name == FName("Color")) {
        m_ColorIndex = ZBWiiPartBehaviours::ReduceColor(value.Value);
        FModelInstance* instance = GetModelInstance();
        // Before the model has arrived there is no instance and the loop does nothing. The colour
        // is kept, and EventJobDone applies it at the end of the build.
        for (int i = 0; instance && i < instance->GetPartCount(0); i++) UpdateColorShader(m_ColorIndex, i);
    } else if (name == FName("InteractiveID")) {
        SetPartInteractiveFlags(uint32_t(value.Value));
    }
}

int32_t ZBWiiCrashTestDummy::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_ColorIndex % 5;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    // An unknown name gives 0, which a caller cannot tell from a setting that is 0.
    return 0;
}

int ZBWiiCrashTestDummy::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The -1 and m_InfoOutTag must be the same pair that BuildOutputs and ImportLogicShapeInfo are
    // given.
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, zbwiicrashtestdummy::kConstants, slot, partnerSlot, partner,
                                               state, -1, m_InfoOutTag);
}

int ZBWiiCrashTestDummy::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiCrashTestDummy::Export(FArchive* archive) {
    if (!archive) return 0;
    // The record of the base class comes first, then the two 16-bit values and the logic shape
    // info. Import reads in exactly this order, so a change here needs the same change there.
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep())
             << uint16_t(ZBWiiPartBehaviours::ColorPlayersValue(m_ColorIndex, GetPartInteractiveFlags()));
    ZBWiiLogicBase::ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiCrashTestDummy::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    // Both values go into locals first, so a failed read returns before the dummy's own colour,
    // rotation or player flags are touched.
    uint16_t rotation = 0, value = 0;
    *archive >> rotation >> value;
    if (archive->IsFailed()) return 0;
    // The outputs are read before anything changes: a tail cut short there
    // leaves the dummy as it was.
    ImportLogicShapeInfo(this, archive, -1, m_InfoOutTag, -1, -1);
    if (archive->IsFailed()) return 0;
    // Bits 4 to 7 hold the colour and bits 0 to 3 the player flags: 0x43 means colour 4 and flags
    // 3.
    m_ColorIndex = ZBWiiPartBehaviours::ReduceColor(int32_t((value >> 4) & 0xF));
    RotateToGrid(rotation);
    SetPartInteractiveFlags(value & 0xFu);
    FModelInstance* instance = GetModelInstance();
    for (int i = 0; instance && i < instance->GetPartCount(0); i++) UpdateColorShader(m_ColorIndex, i);
    return 1;
}

void ZBWiiCrashTestDummy::Destroyed() {
    ZBWiiPartBehaviours::Teardown(this, zbwiicrashtestdummy::kConstants, nullptr);
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiCrashTestDummy::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiicrashtestdummy;
    // The base class sees each finished job first. As long as there is no model the build below is
    // put off to a later call.
    ZBWiiPart::EventJobDone(sender, arguments);
    // The dummy builds itself once.
    if (m_pModelSkeleton || GetLogicValue() || !Model) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    // This copy is the counted reference the destructor releases, and it also marks the dummy as
    // built. Without an instance it stays null, which is why the check above looks at the logic
    // value as well; a second pass would add the rope slots again.
    if (instance) m_pModelSkeleton = S::CopySkeleton(instance);
    // Must come before the hinges and the rope slots, which both take their bodies from this
    // array.
    for (int limb = 0; limb < LIMB_COUNT; limb++) m_aLimbBones[limb] = S::FindBone(m_pModelSkeleton, kLimbBones[limb]);
    // The hinges: torso (body 0) to each limb, at the limb bone's origin.
    FSkeletalModel* model = S::ModelOf(this);
    FSkeleton* rest = model ? model->GetSkeleton() : nullptr;
    if (instance && model && model->GetPhysicsSetup() && rest && rest->GetBoneCount() > 0) {
        // The hinges go into a clone, so the setup that belongs to the model stays as it was
        // loaded and does not gain five joints with each dummy built.
        FPhysicsSetup* setup = model->GetPhysicsSetup()->Clone(FName::NONE, FName::NONE, nullptr, 0, 0);
        if (setup) {
            FMatrix4 torsoInverse;
            const FMatrix4 torso = rest->GetBoneTransform(0);
            FtMatrixInverse(&torsoInverse, &torso);
            for (int limb = 0; limb < LIMB_COUNT; limb++) {
                const int32_t bone = m_aLimbBones[limb];
                // Leaves out a limb that was not found (-1) and the torso itself (0), which cannot
                // be hinged to itself. The index is used for a body as well as a bone, so it has
                // to lie within both counts.
                if (bone <= 0 || bone >= setup->GetBodyCount() || bone >= rest->GetBoneCount()) continue;
                FMatrix4 inTorso;
                const FMatrix4 limbPlace = rest->GetBoneTransform(bone);
                // Expresses the limb's rest place in the torso's frame. The translation sits in
                // the fourth column: with an unrotated torso at (1, 2) and a limb at (1, 3), the
                // anchor on the torso is (0, 1).
                FtMatrixMultiply(&inTorso, &limbPlace, &torsoInverse);
                auto* joint = new FPhysicsSetup::RevoluteJoint2D();
                joint->SetBodyIndex(0, 0);
                joint->SetBodyIndex(1, bone);
                joint->SetAnchor(0, FVector2(inTorso.m[0][3], inTorso.m[1][3]));
                // The limb turns about its own bone origin, so its anchor is zero in its own
                // frame.
                joint->SetAnchor(1, FVector2(0.0f, 0.0f));
                joint->SetJointFlags(FPhysicsSetup::JOINT_LIMITS);
                joint->SetLowerLimit(kLimits[limb][0]);
                joint->SetUpperLimit(kLimits[limb][1]);
                setup->AddJoint(joint);
                // Drops the reference from new; the setup holds the joint from here on.
                joint->Release();
            }
            // The setup is handed over when all hinges are in it, and the reference from Clone is
            // dropped afterwards.
            S::GiveSetup(instance, setup);
            setup->Release();
        }
    }
    for (const auto& rope : kRopes) {
        // A limb whose bone was not found still gets its slot, with -1 for the body.
        AddConnectSlot(SLOT_SOCKET, Model->FindTag(FName(rope.tag)), FName("Rope"), m_aLimbBones[rope.limb]);
    }
    // Looked up before the outputs are built and kept, since Connect and Import pass the same tag
    // later.
    m_InfoOutTag = Model->FindTag(FName("InfoOut"));
    ZBWiiPartBehaviours::BuildOutputs(this, this, kConstants, -1, m_InfoOutTag);
    m_pWindValue = ZBWiiPartBehaviours::BuildWindReceivers(this, kWindTags, WIND_COUNT, m_apWindPoints, m_aWindTags);
    // Catches up on a colour that Customize or Import set while there was no instance to paint.
    for (int i = 0; instance && i < instance->GetPartCount(0); i++) UpdateColorShader(m_ColorIndex, i);
}
