/*
 * Runs an electric vacuum cleaner that pulls in parts, shrinks them and destroys them.
 * EventJobDone builds the skeleton, connectors and emitter, and Start works out the world points
 * and the list of watched parts. During the run, Trigger gathers candidates while the last tick
 * had power; Tick hands them to Catch, which takes them out of physics, and Swallow shrinks them
 * over the following ticks and pulses the logic output when a counted part is gone. The three
 * lists hold a reference to each part in them, so they must be emptied through their Clear
 * methods.
 */
#include "game/parts/zbwiihoover.h"

#include <algorithm>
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
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiHoover, ZBWiiPart)

namespace zbwiihoover {
constexpr float kPi = 3.14159265358979f;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kLogicValueFlags = 4;
// Sample flag: the sound loops.
constexpr int32_t kLooping = 1;
constexpr float kRotationStep = 15.0f;
// The connectors grow as a gate's do: a fresh "Logic" output and a fresh
// "Info" input whenever every one of them carries a wire.
const ZBWiiPartBehaviours::ClassConstants kConnectors = {
    "ZBWiiHoover", false, 0, 0.0f, 0, 0.0f, 0.0f, false, 0.0f, 0.0f, 0, nullptr,
    ZBWiiPartBehaviours::OUTPUT_LOGIC | ZBWiiPartBehaviours::OUTPUT_INFO_IN, 0, ZBWiiPartBehaviours::TAIL_NONE, 0,
    ZBWiiPartBehaviours::TEARDOWN_LOGIC_FIRST,
};

// Start uses this to carry the emitter's rest position and the wind tag from the part's own space
// into the world.
FVector3 Transformed(const FMatrix4& m, const FVector3& v) {
    FVector3 out;
    FtVec3TransformCoord(&out, &v, &m);
    return out;
}
}  // namespace zbwiihoover

ZBWiiHoover::ZBWiiHoover()
    : m_bRunning(0),
      m_apCandidates(),
      m_aShrinkParts(),
      m_pSkeleton(nullptr),
      m_iBodyPart2Mesh(-1),
      m_pElectricityValue(nullptr),
      m_pInputData(nullptr),
      m_fLastLevel(0.0f),
      m_iInfoInTag(-1),
      m_iLogicOutTag(-1),
      m_apWatched(),
      m_grDriveSample(),
      m_grSuckSample(),
      m_pParticleSystem(nullptr),
      m_pSuckerEmitter(nullptr),
      m_vEmitterRest(0.0f, 0.0f, 0.0f),
      m_pAnimation(nullptr),
      m_fPulsePhase(0.0f),
      m_fGulpOffset(0.0f),
      m_fPulseSpeed(1.0f),
      m_fGulpTimer(0.0f),
      m_bGulp(0),
      m_vWindTag(0.0f, 0.0f, 0.0f),
      m_vWindPoint(0.0f, 0.0f, 0.0f),
      m_matMirrorRest(FMatrix4::IDENTITY),
      m_iMirrorBone(-1),
      m_iCableSlot(-1),
      m_pParticleLevel(nullptr),
      m_bComplete(false) {
    using namespace zbwiihoover;
    m_apCandidates.SetGrow(8);
    m_aShrinkParts.SetGrow(8);
    m_apWatched.SetGrow(8);
    ClearEntityFlags(kDrawnAndTicked);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(kRotationStep);
    m_Highlight.Offset = FVector3(0.0f, 0.05f, 0.0f);
    m_Highlight.Scale = FVector3(1.3f, 1.0f, 1.0f);
    FClass* sample = FSample::StaticGetClass();
    // Each entry gives the address of the pointer the job is to fill, so those pointers must be
    // null or valid until it is done. The table itself is local and is passed with its length.
    const JobEntry entries[] = {
        {"Hoover", "HooverModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "HooverDesc", &m_pDescription, nullptr},
        {"Hoover", "HooverDriveSample", reinterpret_cast<FObject**>(&m_grDriveSample.Sound), sample},
        {"Hoover", "HooverSuckSample", reinterpret_cast<FObject**>(&m_grSuckSample.Sound), sample},
        {"Hoover", "HooverAnimation", reinterpret_cast<FObject**>(&m_pAnimation), FMorphAnimation::StaticGetClass()},
        {"Hoover", "HooverWindPSys", reinterpret_cast<FObject**>(&m_pParticleSystem),
         FParticleSystem::StaticGetClass()},
    };
    // The flags first: a job worked at once finishes the vacuum cleaner with them.
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100 | FEntity::PHYSICS_TRIGGER;
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiHoover::~ZBWiiHoover() {
    // The emitter and particle system are dropped together first, then the lists give back their
    // parts, then the remaining members are released.
    ZBWiiElectricHelpers::DropSparkle(&m_pParticleSystem, &m_pSuckerEmitter, &m_pParticleLevel);
    ClearCandidates();
    ClearShrinkParts();
    ClearWatched();
    FtSafeRelease(m_grDriveSample.Sound);
    FtSafeRelease(m_grSuckSample.Sound);
    FtSafeRelease(m_pAnimation);
    FtSafeRelease(m_pInputData);
    FtSafeRelease(m_pElectricityValue);
    FtSafeRelease(m_pSkeleton);
}

// ---- the lists -----------------------------------------------------------------------

void ZBWiiHoover::ClearCandidates() {
    // Each reference is released before the count is reset; resetting the count alone would leak
    // the parts.
    for (int i = 0; i < m_apCandidates.GetCount(); i++) FtSafeRelease(m_apCandidates[i]);
    m_apCandidates.SetCount(0);
}

void ZBWiiHoover::ClearShrinkParts() {
    // Gives up parts that are still shrinking without destroying them. When Stop calls this, they
    // outlive the run as far as this list is concerned.
    for (int i = 0; i < m_aShrinkParts.GetCount(); i++) FtSafeRelease(m_aShrinkParts[i].m_pPart);
    m_aShrinkParts.SetCount(0);
}

void ZBWiiHoover::ClearWatched() {
    for (int i = 0; i < m_apWatched.GetCount(); i++) FtSafeRelease(m_apWatched[i]);
    m_apWatched.SetCount(0);
}

bool ZBWiiHoover::IsSwallowing(const ZBWiiPart* part) const {
    // The part is tested in the loop condition, so null gives false. Catch also asks this of the
    // other vacuum cleaners in the level, to keep one part out of two lists.
    for (int i = 0; part && i < m_aShrinkParts.GetCount(); i++) {
        if (m_aShrinkParts[i].m_pPart == part) return true;
    }
    return false;
}

bool ZBWiiHoover::Catchable(ZBWiiPart* part) const {
    using L = ZBWiiClassLookup;
    if (!part || part == this) return false;
    if (L::IsA(part, L::FIREWORK_ROCKET) || L::IsA(part, L::FLIPPER) || L::IsA(part, L::MII)) return false;
    // Fixed parts (machines among them) are never caught.
    if (part->GetEntityFlags() & FLAG_STATIC) return false;
    // A form held by an axle stays.
    if (L::IsA(part, L::FORM)) {
        // One axle on any slot is enough to keep the form from being caught.
        for (int i = 0; i < part->GetConnectSlotCount(); i++) {
            if (L::IsA(part->GetConnectSlotPart(i), L::AXLE)) return false;
        }
    }
    return true;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiHoover::Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) {
    ZBWiiPart::Trigger(sender, trigger);
    // The suction area catches only after a tick that found power.
    if (!trigger || !(m_fLastLevel > 0.0f)) return;
    // Physics may report things that are not parts, so the class is checked before the cast.
    FEntity* other = trigger->pOther;
    if (!other || !other->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    ZBWiiPart* part = static_cast<ZBWiiPart*>(other);
    // The search keeps a part that is reported again from being listed twice, so it holds one
    // reference per list.
    if (!Catchable(part) || m_apCandidates.Find(part)) return;
    part->AddRef();
    // The part is just noted here. Catch does the taking later, from Tick.
    m_apCandidates.PushBack(part);
}

void ZBWiiHoover::SetPulse(bool on) {
    // The player's bit goes out only with a high signal and only while the part is operated; a low
    // signal carries an empty mask.
    const uint32_t mask = on && (GetPartFlags() & PART_OPERATED) ? GetInteractive().PlayerBit : 0u;
    ZBWiiSignalSteps::SetOutputs(this, on, mask);
}

void ZBWiiHoover::EndGulp() {
    // Ends the jerk that Swallow starts. With the offset at zero, PreDraw is back to the plain
    // pulse.
    m_bGulp = 0;
    m_fGulpTimer = 0.0f;
    m_fGulpOffset = 0.0f;
}

void ZBWiiHoover::Swallow(float dt) {
    using namespace zbwiihoover;
    // The transform is brought up to date first, because the direction of the nozzle is taken from
    // it below.
    UpdateTransform();
    const FMatrix4 world = GetTransform();
    // The part's down axis is turned into world space and then subtracted. For an upright part it
    // stays (0, -1, 0), so the target is the wind point with NOZZLE_DEPTH added to y.
    const FVector3 down(0.0f, -1.0f, 0.0f);
    FVector3 d;
    FtVec3TransformNormal(&d, &down, &world);
    // The end point lies a little above the nozzle on the part's own up axis.
    const FVector3 target(m_vWindPoint.x - NOZZLE_DEPTH * d.x, m_vWindPoint.y - NOZZLE_DEPTH * d.y,
                          m_vWindPoint.z - NOZZLE_DEPTH * d.z);
    for (int i = 0; i < m_aShrinkParts.GetCount(); i++) {
        SShrinkPart& record = m_aShrinkParts[i];
        // The remainder runs from 1 to 0, and the clamp makes it end on exactly 0, which the
        // second loop tests for.
        record.m_fRemain = std::max(record.m_fRemain - SWALLOW_RATE * dt, 0.0f);
        // Blends the size between full and SMALLEST: a remainder of 1 gives 1, a remainder of 0
        // gives SMALLEST, and 0.5 gives the midpoint of the two.
        const float s = (1.0f - SMALLEST) * record.m_fRemain + SMALLEST;
        FMatrix4 scale, offset;
        FtMatrixScaling(&scale, s, s, s);
        // The scale is combined with the offset saved at the catch, not with the current one.
        // Otherwise the shrinking would multiply up from tick to tick.
        FtMatrixMultiply(&offset, &scale, &record.m_matStart);
        record.m_pPart->SetModelOffset(offset);
        // The share of the way covered. With a remainder of 0.25 the part is three quarters of the
        // way from its start to the target; it is measured from the saved start, so no error
        // builds up.
        const float t = 1.0f - record.m_fRemain;
        record.m_pPart->SetPosition(FVector3(record.m_vStart.x + t * (target.x - record.m_vStart.x),
                                             record.m_vStart.y + t * (target.y - record.m_vStart.y),
                                             record.m_vStart.z + t * (target.z - record.m_vStart.z)));
    }
    // A second pass removes the finished parts. The index moves on only past a record that stays,
    // because Remove puts another record in the place of the one taken out.
    for (int i = 0; i < m_aShrinkParts.GetCount();) {
        SShrinkPart& record = m_aShrinkParts[i];
        if (record.m_fRemain != 0.0f) {
            i++;
            continue;
        }
        ZBWiiPart* part = record.m_pPart;
        // With no watched parts, each swallowed part counts; otherwise only one on the list does.
        // The output stays high until the next Tick lowers it, so two parts finishing together
        // give one pulse.
        if (m_apWatched.GetCount() == 0 || m_apWatched.Find(part)) SetPulse(true);
        part->ClearEntityFlags(FLAG_VISIBLE);
        // The record's reference keeps the part valid through Destroy and is given back on the
        // next line.
        part->Destroy(0);
        FtSafeRelease(record.m_pPart);
        m_aShrinkParts.Remove(i);
        // A part that finishes during a gulp starts the gulp again from its full time.
        m_bGulp = 1;
        m_fGulpTimer = GULP_TIME;
        m_fGulpOffset = GULP_OFFSET;
    }
    // The sound ends with the last part. If candidates are waiting, Catch runs later in the same
    // tick and may start it again.
    if (m_aShrinkParts.GetCount() == 0) ZBWiiActionSound::Stop(this, m_grSuckSample);
}

void ZBWiiHoover::Catch() {
    FSoundDevice* sound = GetSoundDevice();
    // Both voices go through Forget first, because the test below decides by their Voice fields.
    ZBWiiActionSound::Forget(this, m_grDriveSample);
    ZBWiiActionSound::Forget(this, m_grSuckSample);
    // The suction sound needs the drive sound to be playing and starts only when it has no voice
    // yet, so several parts share one voice.
    if (sound && m_grDriveSample.Voice >= 0 && m_grSuckSample.Voice < 0 && m_grSuckSample.Sound) {
        const int voice =
            sound->PlaySound(m_grSuckSample.Sound, uint32_t(m_grSuckSample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
        m_grSuckSample.Voice = voice >= 0 ? voice : -1;
        if (voice >= 0) {
            sound->SetVolume(voice, m_grSuckSample.Volume * ZBWiiActionSound::EffectsVolume(this));
            sound->SetSoundPosition(voice, GetPosition());
        }
    }
    FLevel* level = GetLevel();
    FPhysicsDevice* device = GetPhysicsDevice();
    FEventManager* events = GetEventManager();
    for (int i = 0; i < m_apCandidates.GetCount(); i++) {
        ZBWiiPart* part = m_apCandidates[i];
        // Gone since the physics step (destroyed, hidden, or swallowed by
        // another vacuum cleaner or by this one): dropped.
        if (!part || (part->GetEntityFlags() & FLAG_DESTROYED) || !part->IsVisible() || IsSwallowing(part)) continue;
        bool taken = false;
        // Looks through the level's entities for another vacuum cleaner that already has the part,
        // and stops at the first one found. Without this, two of them would move and destroy the
        // same part.
        for (int e = 0; level && !taken && e < level->GetEntityCount(); e++) {
            FEntity* entity = level->GetEntity(e);
            if (entity && entity != this && entity->IsKindOf(ZBWiiHoover::StaticGetClass())) {
                taken = static_cast<ZBWiiHoover*>(entity)->IsSwallowing(part);
            }
        }
        if (taken) continue;
        // Read before SuckedIn, so whatever that call does to the part cannot shift the start of
        // its path.
        const FVector3 position = part->GetPosition();
        part->SuckedIn();
        // A player operating what is swallowed goes back to idle.
        if (part->GetPartFlags() & PART_OPERATED) {
            if (FUserManager* users = FtGetUserManager()) {
                // Held for the whole walk, so that users cannot come or go while their data is
                // being read and set.
                FLocked lock(users);
                for (int u = 0; u < users->GetUserCount(); u++) {
                    FUser* user = users->GetUser(u);
                    FObject* data = user ? user->GetUserData() : nullptr;
                    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) continue;
                    auto* record = static_cast<ZBWiiUserData*>(data);
                    if (m_apCandidates.Find(record->GetPartCurrent())) {
                        record->SetUserState(ZBWiiUserData::STATE_IDLE);
                    }
                }
            }
        }
        // The part's handlers and its place in physics are removed before it becomes a record,
        // since from then on Swallow sets its position by hand.
        if (events) events->RemoveAllEventHandlerWithReceiver(part);
        if (device) device->RemoveEntity(part);
        SShrinkPart record;
        record.m_pPart = part;
        // The record takes a reference of its own, because ClearCandidates below gives back the
        // one from Trigger.
        part->AddRef();
        record.m_fRemain = 1.0f;
        // The offset and position saved here are the fixed starting values that Swallow works from
        // in each tick.
        record.m_matStart = part->GetModelOffset();
        record.m_vStart = position;
        m_aShrinkParts.PushBack(record);
    }
    // The skipped candidates go too. One that is still in the suction area can be noted again by a
    // later trigger.
    ClearCandidates();
}

void ZBWiiHoover::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    // The output pulses: low again at the next tick.
    SetPulse(false);
    // The input is read once, here, and set to zero near the end of the tick, so power must be
    // supplied anew for each tick.
    float level = m_pInputData ? m_pInputData->Level : 0.0f;
    // A level that is not a finite number counts as no power, which keeps it out of the
    // comparisons below and out of m_fLastLevel.
    if (!std::isfinite(level)) level = 0.0f;
    // On needs a level above SWITCH_LEVEL and off needs one below it; a level exactly equal
    // changes nothing.
    if (level > SWITCH_LEVEL && !m_bRunning) {
        m_bRunning = 1;
        ZBWiiActionSound::Start(this, m_grDriveSample, DRIVE_VOLUME);
        if (m_pSuckerEmitter) m_pSuckerEmitter->Enable(1);
    } else if (level < SWITCH_LEVEL && m_bRunning && m_apCandidates.GetCount() == 0 &&
               m_aShrinkParts.GetCount() == 0) {
        // A vacuum cleaner still swallowing keeps running.
        m_bRunning = 0;
        if (m_pSuckerEmitter) m_pSuckerEmitter->Disable();
        ZBWiiActionSound::Stop(this, m_grDriveSample);
        ZBWiiActionSound::Stop(this, m_grSuckSample);
    }
    // This does not ask for power, so parts already caught are finished even after the level has
    // dropped to zero.
    if (m_aShrinkParts.GetCount() > 0) Swallow(dt);
    // Parts caught in this tick shrink from the next.
    if (m_apCandidates.GetCount() > 0) Catch();
    if (level > 0.0f) {
        // The phase swings between 0 and PULSE_TOP. At either end it is set to the limit and the
        // speed changes sign; testing the direction along with the limit keeps it from turning
        // twice.
        m_fPulsePhase += dt * m_fPulseSpeed;
        if (m_fPulseSpeed > 0.0f && m_fPulsePhase > PULSE_TOP) {
            m_fPulsePhase = PULSE_TOP;
            m_fPulseSpeed = -PULSE_SPEED;
        } else if (m_fPulseSpeed < 0.0f && m_fPulsePhase < 0.0f) {
            m_fPulsePhase = 0.0f;
            m_fPulseSpeed = PULSE_SPEED;
        }
        if (m_bGulp) {
            // The gulp's time runs only under power; losing power ends it at once in the branch
            // below.
            m_fGulpTimer -= dt;
            if (m_fGulpTimer < 0.0f) EndGulp();
        }
    } else {
        m_fPulseSpeed = PULSE_SPEED;
        m_fPulsePhase = 0.0f;
        EndGulp();
    }
    // Trigger tests this value, so suction follows the level of the last completed tick.
    m_fLastLevel = level;
    // Without this reset, a cable that stops delivering would leave the vacuum cleaner powered by
    // the old level.
    if (m_pInputData) m_pInputData->Level = 0.0f;
    ZBWiiActionSound::Forget(this, m_grDriveSample);
    ZBWiiActionSound::Forget(this, m_grSuckSample);
}

void ZBWiiHoover::Start() {
    using namespace zbwiihoover;
    ZBWiiPart::Start();
    // Input left over from before the run must not count as power in the first tick.
    if (m_pInputData) m_pInputData->Level = 0.0f;
    m_fLastLevel = 0.0f;
    // Stop is the counterpart: it hands the copied skeleton back through GiveBackSkeleton.
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    UpdateTransform();
    const FMatrix4 world = GetTransform();
    if (m_pSuckerEmitter) m_pSuckerEmitter->SetPosition(Transformed(world, m_vEmitterRest));
    // Worked out once per run. Swallow uses this stored point rather than reading the tag again.
    m_vWindPoint = Transformed(world, m_vWindTag);
    // The parts at the far ends of the info wires plugged into the info inputs.
    ClearWatched();
    const FName info("Info");
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        // Only sockets named "Info" are inputs that choose what to watch; other slots are passed
        // over.
        if (GetConnectSlotSystem(i) != info || GetConnectSlotType(i) != SLOT_SOCKET) continue;
        ZBWiiPart* wire = GetConnectSlotPart(i);
        if (!wire || !wire->IsKindOf(ZBWiiLogicWire::StaticGetClass())) continue;
        // A wire has its ends on slots 0 and 1. If slot 0 holds this vacuum cleaner, the far part
        // is on slot 1, and the other way round.
        ZBWiiPart* far = wire->GetConnectSlotPart(0) == this ? wire->GetConnectSlotPart(1) : wire->GetConnectSlotPart(0);
        // A wire with a free far end, or one that leads back to this vacuum cleaner, adds nothing
        // to the list. If no wire adds a part, the list stays empty and each swallowed part
        // counts.
        if (!far || far == this) continue;
        far->AddRef();
        m_apWatched.PushBack(far);
    }
}

void ZBWiiHoover::Stop() {
    ZBWiiPart::Stop();
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    if (m_pInputData) m_pInputData->Level = 0.0f;
    m_fLastLevel = 0.0f;
    // The running flag is cleared directly, because the test in Tick would wait until the
    // swallowing is over.
    m_bRunning = 0;
    m_fPulseSpeed = PULSE_SPEED;
    m_fPulsePhase = 0.0f;
    EndGulp();
    // A pulse raised in the last tick has no later Tick to lower it, so it is lowered here.
    SetPulse(false);
    ZBWiiActionSound::Stop(this, m_grDriveSample);
    ZBWiiActionSound::Stop(this, m_grSuckSample);
    if (m_pSuckerEmitter) m_pSuckerEmitter->Disable();
    if (m_pParticleSystem) {
        FLevel* level = GetLevel();
        m_pParticleSystem->DestroyAllParticles(level ? level->GetClusterIndex() : 0);
    }
    // Ends both the waiting and the shrinking, and drops the watched parts, which the next Start
    // gathers afresh from the wires.
    ClearCandidates();
    ClearShrinkParts();
    ClearWatched();
}

void ZBWiiHoover::PreDraw(const unsigned long long&) {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    // The index comes from the model and is checked against the instance's part count before use;
    // without an instance or animation the morph is skipped and the palettes are still refreshed.
    if (instance && m_pAnimation && m_iBodyPart2Mesh >= 0 && m_iBodyPart2Mesh < instance->GetPartCount(0)) {
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m_iBodyPart2Mesh));
        // The regular pulse and the gulp offset are added into one animation time, so a gulp shows
        // as a jump on top of the pulse.
        m_pAnimation->Update(m_fPulsePhase + m_fGulpOffset);
        if (part && part->GetMorphPalettePtr()) {
            m_pAnimation->UpdateMorphPalette(part->GetMorphPalettePtr(), int(part->GetMorphPaletteCount()));
        }
    }
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// ---- looks, settings and the record --------------------------------------------------

void ZBWiiHoover::UpdateFlip() {
    using namespace zbwiihoover;
    const bool flipped = GetFlipped() != 0;
    // The sign is set from the absolute value, not toggled, so repeated calls are harmless. An x
    // of 0.4 becomes -0.4 when not flipped and 0.4 when flipped, however often this runs.
    m_vWindTag.x = flipped ? std::fabs(m_vWindTag.x) : -std::fabs(m_vWindTag.x);
    m_vEmitterRest.x = flipped ? std::fabs(m_vEmitterRest.x) : -std::fabs(m_vEmitterRest.x);
    if (m_iMirrorBone < 0) return;
    FMatrix4 pose = m_matMirrorRest;
    if (flipped) {
        FMatrix4 turn;
        FtMatrixRotationY(&turn, kPi);
        // The half turn about Y is combined with the saved rest pose and not the current one, so
        // turns do not add up over several calls.
        FtMatrixMultiply(&pose, &turn, &m_matMirrorRest);
    }
    ZBWiiSkeletalDevice::SetBoneLocal(m_pSkeleton, m_iMirrorBone, pose);
}

void ZBWiiHoover::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Flip")) {
        CustomizeFlip(value.Value);
        // Must follow CustomizeFlip, since UpdateFlip reads the new state through GetFlipped.
        UpdateFlip();
    }
}

int32_t ZBWiiHoover::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Flip")) return GetFlipped();
    return 0;
}

// Writes the base's data, a 16-bit rotation step, an 8-bit flip and then the connectors. Import
// reads them in this order and with these widths, so the two must change together.
int ZBWiiHoover::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep()) << uint8_t(GetFlipped() != 0 ? 1 : 0);
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiHoover::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t step = 0;
    uint8_t flip = 0;
    *archive >> step >> flip;
    // A tail cut short leaves the vacuum cleaner as it was.
    if (archive->IsFailed()) return 0;
    // Reached only once both values have been read, so the rotation and flip are applied together
    // or not at all.
    RotateToGrid(step);
    SetFlipped(flip != 0 ? 1 : 0);
    UpdateFlip();
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, -1, -1, m_iInfoInTag);
    // A failure among the connectors still returns 0, though the rotation and flip have been
    // applied by then.
    return archive->IsFailed() ? 0 : 1;
}

// ---- slots ---------------------------------------------------------------------------

int ZBWiiHoover::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The tags come from EventJobDone, and -1 stands in the place between the logic output and the
    // info input, for which there is no tag.
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, zbwiihoover::kConnectors, slot, partnerSlot, partner, state,
                                               m_iLogicOutTag, -1, m_iInfoInTag);
}

int ZBWiiHoover::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

void ZBWiiHoover::Show(int show) {
    ZBWiiPart::Show(show);
    // Hidden: the cable plugged in is destroyed and the slot let go.
    if (!show) ZBWiiElectricHelpers::ReleaseCables(this, ZBWiiElectricHelpers::CABLES_DESTROY);
}

void ZBWiiHoover::Destroyed() {
    // The particles, the partners on the named slots and the sounds are dealt with before the
    // base's Destroyed, while the slots can still be searched.
    ZBWiiElectricHelpers::RemoveSparkle(m_pParticleSystem, &m_pParticleLevel);
    ZBWiiElectricHelpers::DestroyPartners(this, {"Logic", "Info", "Cable"});
    ZBWiiActionSound::Stop(this, m_grDriveSample);
    ZBWiiActionSound::Stop(this, m_grSuckSample);
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiHoover::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiihoover;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The vacuum cleaner completes once.
    if (m_bComplete) return;
    // Set before the build starts, so a further call during it returns early and cannot add the
    // slots and emitter twice.
    m_bComplete = true;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    m_pSkeleton = S::CopySkeleton(instance);
    m_iMirrorBone = S::FindBone(m_pSkeleton, "MirrorBone");
    // The rest pose has to be read before UpdateFlip at the end writes to this bone, or a flipped
    // pose would be taken for the rest.
    m_matMirrorRest = S::BoneLocal(m_pSkeleton, m_iMirrorBone);
    // Every body holds still: the vacuum cleaner is fixed in the level.
    if (FPhysicsSetup* setup = instance ? S::CopyPhysicsSetup(S::ModelOf(this), -1) : nullptr) {
        S::GiveSetup(instance, setup);
        setup->Release();
    }

    // Supplies the input data whose Level Tick reads. Tick, Start and Stop each test the pointer,
    // so they also work before this has run.
    m_iCableSlot = ZBWiiElectricHelpers::BuildCableInput(this, &m_pElectricityValue, &m_pInputData);

    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    m_iInfoInTag = ZBWiiSignalSteps::FindTag(this, "InfoIn");
    // The connector shapes are added only when the logic value could be made.
    if (AddLogicValue(this, kLogicValueFlags)) {
        AddLogicOutShape(this, m_iLogicOutTag);
        AddInfoInShape(this, m_iInfoInTag);
    }
    m_grDriveSample.PlayFlags |= kLooping;
    m_grSuckSample.PlayFlags |= kLooping;

    m_pSuckerEmitter =
        ZBWiiElectricHelpers::AddSparkle(this, m_pParticleSystem, &m_pParticleLevel, "HooverSuckerEmitter");
    // Saved now, because Start overwrites the emitter's position with a world position and needs
    // this one again for the next run.
    if (m_pSuckerEmitter) m_vEmitterRest = m_pSuckerEmitter->GetPosition();

    m_iBodyPart2Mesh = ZBWiiSignalSteps::FindModelPart(this, "HooverBodyPart2Mesh");
    if (m_pAnimation) {
        m_pAnimation->RaiseClipFlags(FAnimation::CLIP_CYCLE);
        if (instance && m_iBodyPart2Mesh >= 0 && m_iBodyPart2Mesh < instance->GetPartCount(0)) {
            auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m_iBodyPart2Mesh));
            // Makes room for one entry per morph of the animation, which PreDraw then fills.
            if (part) part->SetMorphPaletteCount(uint32_t(m_pAnimation->GetMorphCount()));
        }
    }
    FMatrix4 wind;
    FModelInstance* model = GetModelInstance();
    // The tag's position is the fourth column of its matrix. A model without the tag gives the
    // origin, so the suction point falls on the part's own position.
    m_vWindTag = model && model->GetTag(FName("Wind"), &wind) ? FVector3(wind.m[0][3], wind.m[1][3], wind.m[2][3])
                                                                : FVector3(0.0f, 0.0f, 0.0f);
    // Comes last because it needs the wind tag, the emitter's rest position and the bone's rest
    // pose. It also applies a flip that was set before the job was done.
    UpdateFlip();
}
