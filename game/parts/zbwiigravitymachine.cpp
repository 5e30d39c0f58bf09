/*
 * Builds and runs a part that turns power from a cable into the gravity of the physics device. The
 * constructor queues the resources, and EventJobDone makes the skeleton, joints, shaders, slots
 * and emitters from them once, after which the state leaves loading. Between Start and Stop, Tick
 * compares the delivered level with the threshold, switches between idle and active, moves lamps
 * and handle, clears the level and ends with UpdateGravitation. That method reads the state, the
 * type and the handle bone, so code that changes one of them either calls it again or leaves it to
 * the next Tick. Player events change just the type and the target angle, and Tick carries the
 * angle to the joint.
 */
#include "game/parts/zbwiigravitymachine.h"

#include <algorithm>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiibeltslotowner.h"
#include "game/parts/zbwiicrank.h"
#include "game/parts/zbwiicrankanglemotor.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiGravityMachine, ZBWiiPart)

namespace zbwiigravitymachine {
constexpr float kPi = 3.14159265358979f;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kLogicValueFlags = 4;
// The shockwave starts this far behind the machine.
constexpr float kShockwaveDepth = -2.0f;
// Entry i here and entry i of kGlowParts become one Lamp, so the two tables must keep their order
// together. The numbers in the names run opposite ways: lamp 0 pairs Lamp03 with Glow1, and lamp 2
// pairs Lamp01 with Glow3.
const char* const kLampParts[ZBWiiGravityMachine::LAMP_COUNT] = {
    "GravityMachineLamp03Mesh01", "GravityMachineLamp02Mesh01", "GravityMachineLamp01Mesh01"};
const char* const kGlowParts[ZBWiiGravityMachine::LAMP_COUNT] = {"GravityMachineGlow1Mesh", "GravityMachineGlow2Mesh",
                                                                  "GravityMachineGlow3Mesh"};

FName CableName() { return FName("Cable"); }
FName LogicName() { return FName("Logic"); }

// Looks only at level 0 of the model instance and answers null for a missing instance, an instance
// without levels or an index out of range. Callers can therefore pass the -1 of a part that was
// not found.
FModelInstance::Part* InstancePart(const ZBWiiPart* part, int32_t index) {
    FModelInstance* instance = part->GetModelInstance();
    return instance && index >= 0 && instance->GetLevelCount() > 0 && index < instance->GetPartCount(0)
               ? instance->GetPart(0, index)
               : nullptr;
}
// A checked downcast: null and shaders of another class both come out as null.
FWiiShader* WiiShader(FShader* shader) {
    return shader && shader->IsKindOf(FWiiShader::StaticGetClass()) ? static_cast<FWiiShader*>(shader) : nullptr;
}
// The first present, living level info with a flag word.
VURorAvuveDezi* LevelInfo(FLevel* level) {
    // The level is tested in the loop condition, so a null level falls straight through to the
    // null result.
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) || entity->GetEntityFlags() == 0) continue;
        if (entity->IsKindOf(VURorAvuveDezi::StaticGetClass())) return static_cast<VURorAvuveDezi*>(entity);
    }
    return nullptr;
}
bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace zbwiigravitymachine

ZBWiiGravityMachine::ZBWiiGravityMachine()
    : m_iState(STATE_LOADING),
      m_fLampHoldTime(0.5f),
      m_fLampFadeTime(0.15f),
      m_ArrowRest(FMatrix4::IDENTITY),
      m_iArrowBone(-1),
      m_HandleRest(FMatrix4::IDENTITY),
      m_iHandleBone(-1),
      m_fTargetAngle(ZBWiiCrankAngleMotor::START_ANGLE),
      m_pSkeleton(nullptr),
      m_pMonitorShader(nullptr),
      m_iMonitorPart(-1),
      m_iCrankPart(-1),
      m_iBeltWheelPart(-1),
      m_aLamps(),
      m_iBeltSlot(-1),
      m_iCurrentLamp(0),
      m_pLampOnShader(nullptr),
      m_pLampOffShader(nullptr),
      m_pElectricityValue(nullptr),
      m_pElectricityData(nullptr),
      m_iSavedType(TYPE_EARTH),
      m_iType(TYPE_EARTH),
      m_iLogicTag(-1),
      m_iBigLampPart(-1),
      m_pParticleSystem(nullptr),
      m_pActivationEmitter(nullptr),
      m_pDeactivationEmitter(nullptr),
      m_grActivationSample(),
      m_grDeactivationSample(),
      m_grCrankSample(),
      m_fCrankSoundTimer(0.0f),
      m_iCableSlot(-1),
      m_apGlowShaders{},
      m_pParticleLevel(nullptr),
      m_LastGravity(0.0f, -1.0f, 0.0f) {
    using namespace zbwiigravitymachine;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    RaisePartFlags(PART_BELT_WHEEL);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(0.5f, 5.0f);
    m_Highlight.Scale = FVector3(1.7f, 1.2f, 1.0f);
    m_Highlight.Offset = FVector3(-0.4f, 0.0f, 0.0f);
    FClass* shader = FShader::StaticGetClass();
    FClass* sample = FSample::StaticGetClass();
    // Each row names a resource and gives the address of the member that receives it, so these
    // members have to stay where they are while the job is open. The three monitor shaders go to
    // indices 0, 1 and 2 in the order of TYPE, because UpdateModelInstance picks one by type.
    const JobEntry entries[] = {
        {"GravityMachine", "GravityMachineModel", reinterpret_cast<FObject**>(GetModelHandle()),
         FModel::StaticGetClass()},
        {"PartDescriptions", "GravityMachineDesc", &m_pDescription, nullptr},
        {"GravityMachine", "GravityMachineMonitorEarthShader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"GravityMachine", "GravityMachineMonitorMoonShader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"GravityMachine", "GravityMachineMonitorStarsShader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"GravityMachine", "GravityMachineLampOnShader", reinterpret_cast<FObject**>(&m_pLampOnShader), shader},
        {"GravityMachine", "GravityMachineLampOffShader", reinterpret_cast<FObject**>(&m_pLampOffShader), shader},
        {"GravityMachine", "GravityMachineActivationSample", reinterpret_cast<FObject**>(&m_grActivationSample.Sound),
         sample},
        {"GravityMachine", "GravityMachineDeactivationSample",
         reinterpret_cast<FObject**>(&m_grDeactivationSample.Sound), sample},
        {"PartsCommon", "CrankSample", reinterpret_cast<FObject**>(&m_grCrankSample.Sound), sample},
        {"GravityMachine", "GravityMachinePSys", reinterpret_cast<FObject**>(&m_pParticleSystem),
         FParticleSystem::StaticGetClass()},
    };
    // Last: a job worked at once finishes the machine with the settings above.
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiGravityMachine::~ZBWiiGravityMachine() {
    // Emitters go first, because DestroyEmitter needs the particle system that is released after
    // this loop. The system is locked for the removal, as it is for the cloning in EventJobDone.
    // The release then drops the reference that EventJobDone added, and it happens even when there
    // is no system.
    for (FParticleEmitter** emitter : {&m_pActivationEmitter, &m_pDeactivationEmitter}) {
        if (*emitter && m_pParticleSystem) {
            FLocked lock(m_pParticleSystem);
            m_pParticleSystem->DestroyEmitter(*emitter);
        }
        FtSafeRelease(*emitter);
    }
    FtSafeRelease(m_pParticleSystem);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_grActivationSample.Sound);
    FtSafeRelease(m_grDeactivationSample.Sound);
    FtSafeRelease(m_grCrankSample.Sound);
    FtSafeRelease(m_pLampOnShader);
    FtSafeRelease(m_pLampOffShader);
    FtSafeRelease(m_pElectricityData);
    FtSafeRelease(m_pElectricityValue);
    FtSafeRelease(m_pMonitorShader);
    for (FWiiShaderInstance*& glow : m_apGlowShaders) FtSafeRelease(glow);
    FtSafeRelease(m_pSkeleton);
}

FRevoluteJoint2D* ZBWiiGravityMachine::GetHandleJoint() const { return ZBWiiSkeletalDevice::RunningHinge(this); }

// Reads back the alpha that UpdateLampInstance wrote last. An index outside 0 to 2 and a lamp
// without a glow shader both give 0.
float ZBWiiGravityMachine::GetGlow(int i) const {
    const FWiiShaderInstance* glow = i >= 0 && i < LAMP_COUNT ? m_apGlowShaders[i] : nullptr;
    return glow ? glow->AmbientColor.a : 0.0f;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiGravityMachine::PlayOnTelevision(ZBWiiPart::Sample& sample) {
    // The voice is kept in the sample so that Stop and Destroyed can end the sound later. If the
    // device finds no voice, -1 is stored and volume and position are left alone.
    FSoundDevice* sound = GetSoundDevice();
    if (!sound || !sample.Sound) return;
    const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    sample.Voice = voice >= 0 ? voice : -1;
    if (voice < 0) return;
    sound->SetVolume(voice, sample.Volume * ZBWiiActionSound::EffectsVolume(this));
    sound->SetSoundPosition(voice, GetPosition());
}

void ZBWiiGravityMachine::Shockwave(FParticleEmitter* emitter, const char* cluster) {
    // A machine without its effect runs without the shockwave.
    if (!m_pParticleSystem || !emitter) return;
    const FVector3 at = GetPosition();
    // The emitter is moved before the spawn, since the particle is spawned through it. A machine
    // at z 0 spawns its shockwave at z -2.
    emitter->SetPosition(FVector3(at.x, at.y, at.z + zbwiigravitymachine::kShockwaveDepth));
    FParticleCluster* found = m_pParticleSystem->FindCluster(FName(cluster));
    FLevel* level = GetLevel();
    if (found) found->SpawnParticle(emitter, nullptr, level ? level->GetClusterIndex() : 0);
}

// Resets only the timing state. The part indices in each Lamp stay, and the shaders and glow
// alphas change with the next UpdateLampInstance, so callers run that afterwards.
void ZBWiiGravityMachine::AllLampsOff() {
    for (Lamp& lamp : m_aLamps) {
        lamp.Mode = LAMP_OFF;
        lamp.FadeTimer = 0.0f;
        lamp.HoldTimer = 0.0f;
    }
    m_iCurrentLamp = 0;
}

void ZBWiiGravityMachine::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden machine stops here: its state, lamps, outputs and the delivered level are not
    // touched by the rest of the step.
    if (!IsVisible()) return;
    // Without electricity data the level counts as 0, so such a machine never becomes active.
    const float level = m_pElectricityData ? m_pElectricityData->Level : 0.0f;
    const bool powered = level >= POWER_LEVEL;
    // Sound, shockwave and big lamp belong to the change of state, not to the state, so they
    // happen once per switch. A level of exactly 25 switches the machine on; 24.9 switches it off
    // again.
    if (m_iState == STATE_IDLE && powered) {
        ZBWiiSignalSteps::ShowModelPart(this, m_iBigLampPart, true);
        // The chase needs one lamp to start it, because AllLampsOff has left all three off after
        // an earlier run.
        m_aLamps[0].Mode = LAMP_FADING_IN;
        m_iState = STATE_ACTIVE;
        PlayOnTelevision(m_grActivationSample);
        Shockwave(m_pActivationEmitter, "GravityMachineActivationShockwaveCluster");
    } else if (m_iState == STATE_ACTIVE && !powered) {
        m_iState = STATE_IDLE;
        PlayOnTelevision(m_grDeactivationSample);
        Shockwave(m_pDeactivationEmitter, "GravityMachineDeactivationShockwaveCluster");
        ZBWiiSignalSteps::ShowModelPart(this, m_iBigLampPart, false);
        AllLampsOff();
    }
    UpdateLampInstance(dt);
    // The output is lowered first in each step and raised again only while active, so it follows
    // the state decided above without remembering the previous one.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    if (m_iState == STATE_ACTIVE) ZBWiiSignalSteps::SetOutputs(this, true, 0);
    // The handle is driven whether or not the machine has power, so it can be cranked while idle.
    // There is no joint to drive when GetHandleJoint gives null.
    if (FRevoluteJoint2D* handle = GetHandleJoint()) {
        ZBWiiCrankAngleMotor::Step(this, handle, m_fTargetAngle, m_iCrankPart, m_iHandleBone, CRANK_SOUND_SPEED, dt,
                                   &m_fCrankSoundTimer, m_grCrankSample);
    }
    // Cleared only after it has been read above. The cable has to deliver again before the next
    // Tick, otherwise that Tick sees 0 and switches the machine off.
    if (m_pElectricityData) m_pElectricityData->Level = 0.0f;
    // Comes last so that it uses the state chosen in this step.
    UpdateGravitation();
}

// Picks a vector by state, hands it to the physics device and remembers it. While the machine is
// still loading neither branch applies and the vector stays (0, -1, 0).
FVector3 ZBWiiGravityMachine::UpdateGravitation() {
    using namespace zbwiigravitymachine;
    FVector3 g(0.0f, -1.0f, 0.0f);
    if (m_iState == STATE_ACTIVE) {
        const FMatrix4 handle = ZBWiiSkeletalDevice::BoneLocal(ZBWiiSkeletalDevice::CurrentSkeleton(this), m_iHandleBone);
        const FVector3 x(1.0f, 0.0f, 0.0f);
        FVector3 dir;
        // The handle's local x axis gives the direction; transforming it as a normal ignores the
        // bone's position. With a direction of (0.6, -0.8, 0) and the Moon type the result is
        // (2.4, -3.2, 0).
        FtVec3TransformNormal(&dir, &x, &handle);
        const float strength = m_iType == TYPE_EARTH ? EARTH_GRAVITY : m_iType == TYPE_MOON ? MOON_GRAVITY : 0.0f;
        // The z part is dropped to keep gravity in the plane of play. With TYPE_NONE the strength
        // is 0 and the handle no longer matters.
        g = FVector3(strength * dir.x, strength * dir.y, 0.0f);
    } else if (m_iState == STATE_IDLE) {
        // An idle machine passes on the level's own setting, which also undoes what it set while
        // active. A setting outside the three cases keeps the (0, -1, 0) from above.
        VURorAvuveDezi* info = LevelInfo(GetLevel());
        // Without a level info the gravity stays as it is.
        if (!info) return m_LastGravity;
        switch (info->GetGravity()) {
            case VURorAvuveDezi::GRAVITY_NORMAL: g = FVector3(0.0f, -EARTH_GRAVITY, 0.0f); break;
            case VURorAvuveDezi::GRAVITY_LOW: g = FVector3(0.0f, -MOON_GRAVITY, 0.0f); break;
            case VURorAvuveDezi::GRAVITY_NONE: g = FVector3(0.0f, 0.0f, 0.0f); break;
            default: break;
        }
    }
    FPhysicsDevice* device = GetPhysicsDevice();
    // A gravity that is no number never reaches the device.
    if (!Finite(g)) return m_LastGravity;
    if (device) device->SetGravity(g);
    // Remembered even without a device, so that later early returns and GetGravity have the latest
    // finite value.
    m_LastGravity = g;
    return g;
}

// Runs the chase as a small state machine per lamp: fading in, lit, fading out, off. With a fade
// of 0.15 and a hold of 0.5 seconds a lamp starts its successor about 0.65 seconds after its own
// start, so a full round takes about 1.95 seconds, plus rounding to whole steps.
void ZBWiiGravityMachine::UpdateLampInstance(float dt) {
    using namespace zbwiigravitymachine;
    if (!ZBWiiSkeletalDevice::InstanceOf(this)) return;
    for (int i = 0; i < LAMP_COUNT; i++) {
        Lamp& lamp = m_aLamps[i];
        // Stays 0 for a lamp that is off and for every lamp while the machine is not active, so a
        // single call outside the active state darkens all glows. The modes and timers are not
        // advanced then.
        float intensity = 0.0f;
        if (m_iState == STATE_ACTIVE) {
            switch (lamp.Mode) {
                case LAMP_LIT:
                    intensity = 1.0f;
                    lamp.HoldTimer += dt;
                    if (lamp.HoldTimer >= m_fLampHoldTime) {
                        lamp.Mode = LAMP_FADING_OUT;
                        lamp.HoldTimer = 0.0f;
                        // The successor starts just as this lamp begins to fade out, so the two
                        // overlap. The index wraps from 2 to 0. Lamps 1 and 2 are still ahead in
                        // this loop and begin their fade in the same call; lamp 0, started by lamp
                        // 2, waits for the next call.
                        m_iCurrentLamp = (m_iCurrentLamp + 1) % LAMP_COUNT;
                        Lamp& next = m_aLamps[m_iCurrentLamp];
                        next.Mode = LAMP_FADING_IN;
                        ZBWiiSignalSteps::SetModelPartShader(this, next.LampPart, m_pLampOnShader);
                    }
                    break;
                case LAMP_FADING_IN:
                    // Uses the timer before dt is added, so the first step of a fade shows 0. A
                    // timer of 0.05 gives 0.05 / 0.15, about 0.33. The fade time must stay above
                    // 0, because it is the divisor here and in the fade out.
                    intensity = lamp.FadeTimer / m_fLampFadeTime;
                    lamp.FadeTimer += dt;
                    // A lamp started by its predecessor already wears the lit shader, but lamp 0
                    // is started by Tick, Start or EventJobDone, which set only its mode. The
                    // comparison avoids setting the shader again at every step of the fade.
                    if (FModelInstance::Part* part = InstancePart(this, lamp.LampPart);
                        part && part->GetShader() != m_pLampOnShader) {
                        ZBWiiSignalSteps::SetModelPartShader(this, lamp.LampPart, m_pLampOnShader);
                    }
                    if (lamp.FadeTimer >= m_fLampFadeTime) {
                        lamp.Mode = LAMP_LIT;
                        lamp.FadeTimer = 0.0f;
                    }
                    break;
                case LAMP_FADING_OUT:
                    // Mirrors the fade in: a timer of 0.05 leaves 1 - 0.33, about 0.67.
                    intensity = 1.0f - lamp.FadeTimer / m_fLampFadeTime;
                    lamp.FadeTimer += dt;
                    if (lamp.FadeTimer >= m_fLampFadeTime) {
                        lamp.Mode = LAMP_OFF;
                        lamp.FadeTimer = 0.0f;
                        // The lamp mesh keeps its lit shader until the glow has faded out
                        // completely, and only then changes.
                        ZBWiiSignalSteps::SetModelPartShader(this, lamp.LampPart, m_pLampOffShader);
                    }
                    break;
                default: break;
            }
        }
        if (FWiiShaderInstance* glow = m_apGlowShaders[i]) {
            // Ambient and diffuse alpha carry the same brightness, and GetGlow reads the ambient
            // one. Lamps whose glow part was not found have no instance and are passed over.
            glow->AmbientColor.a = intensity;
            glow->DiffuseColor.a = intensity;
            glow->EmissiveColor.a = 0.0f;
        }
    }
    // Touches the shaders but not the modes, so the fade in that Start gives lamp 0 stays pending
    // until the machine becomes active.
    if (m_iState == STATE_IDLE) {
        for (const Lamp& lamp : m_aLamps) ZBWiiSignalSteps::SetModelPartShader(this, lamp.LampPart, m_pLampOffShader);
    }
}

void ZBWiiGravityMachine::Start() {
    ZBWiiPart::Start();
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    // The player may cycle the type during a run; Stop puts this one back.
    m_iSavedType = m_iType;
    m_iState = STATE_IDLE;
    // The target must start afresh with each run, or turns from the last run would carry over.
    m_fTargetAngle = ZBWiiCrankAngleMotor::START_ANGLE;
    if (m_pElectricityData) m_pElectricityData->Level = 0.0f;
    m_aLamps[0].Mode = LAMP_FADING_IN;
    FPhysicsDevice* device = GetPhysicsDevice();
    // The arrow's body is taken out of the gravity that this machine steers, since PreDraw sets
    // the arrow's pose from the handle.
    if (device && m_iArrowBone >= 0) device->EnableGravity(this, m_iArrowBone, 0);
}

// Winds the run back. The idle state is set near the top because UpdateLampInstance and
// UpdateGravitation below depend on it: the first then darkens the glows, the second returns to
// the level's own gravity.
void ZBWiiGravityMachine::Stop() {
    m_fCrankSoundTimer = 0.0f;
    m_iState = STATE_IDLE;
    if (m_pParticleSystem) {
        // The emitters are disabled before the particles are destroyed, so they add no new ones
        // afterwards.
        for (FParticleEmitter* emitter : {m_pActivationEmitter, m_pDeactivationEmitter}) {
            if (emitter) emitter->Disable();
        }
        FLevel* level = GetLevel();
        m_pParticleSystem->DestroyAllParticles(level ? level->GetClusterIndex() : 0);
    }
    ZBWiiActionSound::Stop(this, m_grActivationSample);
    ZBWiiActionSound::Stop(this, m_grDeactivationSample);
    AllLampsOff();
    UpdateLampInstance(0.0f);
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    ZBWiiSignalSteps::ShowModelPart(this, m_iBigLampPart, false);
    for (const Lamp& lamp : m_aLamps) ZBWiiSignalSteps::SetModelPartShader(this, lamp.LampPart, m_pLampOffShader);
    if (m_pElectricityData) m_pElectricityData->Level = 0.0f;
    // Must come before UpdateModelInstance, which chooses the monitor picture by the current type.
    m_iType = m_iSavedType;
    UpdateModelInstance();
    UpdateGravitation();
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPart::Stop();
}

// Turns the arrow to match the handle before each draw, by measuring how far the handle has moved
// the up direction.
void ZBWiiGravityMachine::PreDraw(const unsigned long long&) {
    using S = ZBWiiSkeletalDevice;
    FSkeleton* current = S::CurrentSkeleton(this);
    if (current && m_iHandleBone >= 0 && m_iArrowBone >= 0) {
        const FMatrix4 handle = S::BoneLocal(current, m_iHandleBone);
        const FVector2 up(0.0f, 1.0f);
        FVector2 d;
        FtVec2TransformNormal(&d, &up, &handle);
        // Rounding can push d.y slightly past 1, and acos would then give NaN; the clamp prevents
        // that.
        float angle = std::acos(std::clamp(d.y, -1.0f, 1.0f));
        // acos covers only half a turn, so the sign of d.x picks the side. A d of (0.5, 0.866)
        // gives 30 degrees and a turn of -30; a d of (-0.5, 0.866) gives 330 degrees and a turn of
        // -330, which is the same as +30.
        if (d.x < 0.0f) angle = 2.0f * zbwiigravitymachine::kPi - angle;
        FMatrix4 turn, arrow;
        FtMatrixRotationZ(&turn, -angle);
        // Starts from the rest pose and not from the arrow's current one, so turns do not add up
        // from frame to frame.
        FtMatrixMultiply(&arrow, &turn, &m_ArrowRest);
        S::SetBoneLocal(current, m_iArrowBone, arrow);
    }
    // Has to follow the bone change, so that the palettes are made from the new arrow pose.
    S::RefreshPalettes(this);
}

// ---- operating -----------------------------------------------------------------------

void ZBWiiGravityMachine::Subscribe(bool on) {
    FEventManager* events = GetEventManager();
    if (!events) return;
    // One table serves adding and removing, so each handler registered at the start of an
    // interaction is taken off again at its end. A new event belongs here and nowhere else.
    const struct {
        const char* name;
        FObject::HANDLER handler;
    } list[] = {{"Acceleration", static_cast<FObject::HANDLER>(&ZBWiiGravityMachine::Acceleration)},
                {"SpecialDown", static_cast<FObject::HANDLER>(&ZBWiiGravityMachine::EventSpecialDown)},
                {"SpecialUp", static_cast<FObject::HANDLER>(&ZBWiiGravityMachine::EventSpecialUp)}};
    for (const auto& entry : list) {
        if (on) {
            events->AddEventHandler(FName(entry.name), this, entry.handler);
        } else {
            events->RemoveEventHandler(FName(entry.name), this, entry.handler);
        }
    }
}

void ZBWiiGravityMachine::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    // The belt slot was added on the handle bone, so its position serves as the centre the player
    // cranks around. Without a belt slot no centre is set.
    if (m_iBeltSlot >= 0) ZBWiiCrank::SetCrankCenter(this, interactive.UserIndex, GetConnectSlotTagPosition(m_iBeltSlot));
    Subscribe(true);
    ZBWiiCrank::SetCrankCursor(interactive.UserIndex);
}

void ZBWiiGravityMachine::InteractionStop() {
    // The handlers go before the base class ends the interaction, so no crank or button event
    // arrives for an operator who has already let go.
    Subscribe(false);
    m_fCrankSoundTimer = 0.0f;
    ZBWiiPart::InteractionStop();
}

void ZBWiiGravityMachine::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiPart::InteractionDirectStart(interactive);
    // The sum may reach 3 here; Customize reduces it to the range of the types, so None is
    // followed by Earth.
    Customize(FName("Type"), CustomizeValue{m_iType + 1});
    // Customize changes the type and the picture but not the gravity, so this call makes the new
    // type count at once instead of at the next Tick.
    UpdateGravitation();
}

void ZBWiiGravityMachine::EventSpecialDown(FObject*, void* arguments) {
    // The event can come from a player who is not operating this machine; those presses are
    // ignored.
    if (!ZBWiiDragTurn::FromOperator(this, arguments)) return;
    Customize(FName("Type"), CustomizeValue{(m_iType + 1) % TYPE_COUNT});
    UpdateGravitation();
}

void ZBWiiGravityMachine::EventSpecialUp(FObject*, void*) {}

void ZBWiiGravityMachine::Acceleration(FObject*, void* arguments) {
    float v = 0.0f;
    // Only the target angle moves here. The handle follows in Tick, where the motor step receives
    // that angle, and values from anyone but the operator are dropped.
    if (ZBWiiCrank::OperatorValue(this, arguments, &v)) ZBWiiCrankAngleMotor::Turn(&m_fTargetAngle, v);
}

// ---- rotation, looks -----------------------------------------------------------------

void ZBWiiGravityMachine::RotateTo(float angle) {
    ZBWiiPart::RotateTo(angle);
    // Poses the bones by the step number the base class holds after its call, not by the raw
    // angle, so the handle stays on the grid.
    RotateToGrid(GetRotationStep());
}

void ZBWiiGravityMachine::RotateToGrid(uint32_t step) {
    using S = ZBWiiSkeletalDevice;
    m_RotationStepNumber = step;
    // Step 6 on the 15 degree grid gives -90 degrees, about -1.571 radians. The step is not
    // wrapped: step 24 is a full turn and looks like step 0.
    const float a = -(float(step) * GetRotationGridSize()) * zbwiigravitymachine::kPi / 180.0f;
    FSkeleton* current = S::CurrentSkeleton(this);
    if (current && std::isfinite(a)) {
        FMatrix4 turn, handle, arrow;
        FtMatrixRotationZ(&turn, a);
        // Handle and arrow are both turned from their rest poses, so the step is absolute and
        // repeating a call changes nothing.
        FtMatrixMultiply(&handle, &turn, &m_HandleRest);
        FtMatrixMultiply(&arrow, &turn, &m_ArrowRest);
        S::SetBoneLocal(current, m_iHandleBone, handle);
        S::SetBoneLocal(current, m_iArrowBone, arrow);
    }
    // An active machine takes its direction from the handle bone, so the gravity is renewed after
    // the bone has moved.
    UpdateGravitation();
}

void ZBWiiGravityMachine::UpdateModelInstance() {
    FModelInstance::Part* monitor = zbwiigravitymachine::InstancePart(this, m_iMonitorPart);
    FShader* shader = GetColorShader(m_iType);
    // Does nothing until the monitor's shader instance, its part and the picture for the type are
    // all there, which makes early calls during loading harmless to the model.
    if (!m_pMonitorShader || !monitor || !shader) return;
    // The instance is filled from the new shader before the part gets both, so that instance and
    // shader on the monitor belong together.
    m_pMonitorShader->Init(zbwiigravitymachine::WiiShader(shader));
    monitor->SetShaderInstance(m_pMonitorShader);
    monitor->SetShader(shader);
}

void ZBWiiGravityMachine::UpdatePartVisibility() {
    ZBWiiBeltSlotOwner::ShowBeltWheel(this, m_iBeltSlot, m_iBeltWheelPart, false);
    // The crank is shown as soon as any player is allowed to use it, so each change of the
    // interactive flags has to be followed by this method.
    ZBWiiSignalSteps::ShowModelPart(this, m_iCrankPart, GetPartInteractiveFlags() != 0);
}

void ZBWiiGravityMachine::DropBelt() {
    ZBWiiBeltSlotOwner::DropBelt(this, m_iBeltSlot, false);
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiGravityMachine::Destroyed() {
    // Sounds, particles and partners are dealt with while the part is still intact; the base class
    // comes last.
    ZBWiiActionSound::Stop(this, m_grCrankSample);
    ZBWiiActionSound::Stop(this, m_grActivationSample);
    ZBWiiActionSound::Stop(this, m_grDeactivationSample);
    ZBWiiElectricHelpers::RemoveSparkle(m_pParticleSystem, &m_pParticleLevel);
    ZBWiiElectricHelpers::DestroyPartners(this, {"Belt", "Cable", "Info", "Logic"});
    ZBWiiPart::Destroyed();
}

void ZBWiiGravityMachine::Loose(int loose) { ZBWiiBeltSlotOwner::Loose(this, loose); }

void ZBWiiGravityMachine::Show(int show) {
    ZBWiiPart::Show(show);
    // Cables and belts are separate parts, so hiding the machine has to hide them as well.
    if (!show) ZBWiiElectricHelpers::HideCablesAndBelts(this, zbwiigravitymachine::CableName());
}

void ZBWiiGravityMachine::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        Loose(value.Value != 0 ? 1 : 0);
    } else if (name == FName("Type")) {
        // Any incoming number is brought into the range 0 to 2, which the shader lookup and the
        // record rely on. Gravity is not renewed here; callers do that or leave it to the next
        // Tick.
        m_iType = ZBWiiPartBehaviours::ReduceColor(value.Value, TYPE_COUNT);
        UpdateModelInstance();
    } else if (name == FName("Beltwheel")) {
        if (value.Value != 0) {
            RaisePartFlags(PART_BELT_WHEEL);
        } else {
            ClearPartFlags(PART_BELT_WHEEL);
        }
        // A belt is dropped whether the wheel is being fitted or taken away, after the flag has
        // its new value, and the visibility is refreshed last.
        DropBelt();
        UpdatePartVisibility();
    } else if (name == FName("InteractiveID")) {
        SetPartInteractiveFlags(uint32_t(value.Value));
        UpdatePartVisibility();
    }
}

// Mirrors the names of Customize. An unknown name answers 0, which cannot be told from a setting
// that is 0.
int32_t ZBWiiGravityMachine::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Type")) return m_iType;
    if (name == FName("Beltwheel")) return (GetPartFlags() & PART_BELT_WHEEL) ? 1 : 0;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

int ZBWiiGravityMachine::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The belt slot is -1 until the machine is built, so the first test keeps a slot of -1 from
    // matching it. All other slots, the cable's included, go to the signal step helper.
    if (slot >= 0 && slot == m_iBeltSlot) {
        return ZBWiiBeltSlotOwner::Connect(this, slot, m_iBeltSlot, partnerSlot, partner, state);
    }
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicTag);
}

int ZBWiiGravityMachine::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

int ZBWiiGravityMachine::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // The low four bits hold the players and the next two the type: players 5 with the Moon type
    // give 0x15. Import reads the fields back in this same order, so both methods have to change
    // together.
    const uint8_t flags = uint8_t((GetPartInteractiveFlags() & 0xF) | ((uint32_t(m_iType) << 4) & 0x30));
    *archive << uint16_t(GetRotationStep()) << flags;
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiGravityMachine::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t step = 0;
    uint8_t flags = 0;
    *archive >> step >> flags;
    // A tail cut short leaves the machine as it was.
    if (archive->IsFailed()) return 0;
    // Type bits of 3 come in as 0.
    m_iType = ZBWiiPartBehaviours::ReduceColor(int32_t((flags >> 4) & 0x3), TYPE_COUNT);
    // Expects the type to be set already, because the turn ends in UpdateGravitation.
    RotateToGrid(step);
    // Flags of 0x15 leave 5 here, the type bits being masked off. The two updates below then bring
    // monitor, crank and belt wheel in line with the values read.
    SetPartInteractiveFlags(flags & 0xF);
    UpdateModelInstance();
    UpdatePartVisibility();
    ImportLogicShapeInfo(this, archive, m_iLogicTag, -1, -1, -1);
    // If the connectors fail to read, the answer is 0, but the step, type and players read before
    // them stay applied.
    return archive->IsFailed() ? 0 : 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiGravityMachine::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiigravitymachine;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The machine completes once.
    if (m_iState != STATE_LOADING) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    // This copy supplies the bone indices and rest poses, and Stop hands it back to the model
    // after a run.
    m_pSkeleton = S::CopySkeleton(instance);
    m_iHandleBone = S::FindBone(m_pSkeleton, "HandleBone");
    m_iArrowBone = S::FindBone(m_pSkeleton, "ArrowBone");
    m_HandleRest = S::BoneLocal(m_pSkeleton, m_iHandleBone);
    m_ArrowRest = S::BoneLocal(m_pSkeleton, m_iArrowBone);

    FSkeletalModel* model = S::ModelOf(this);
    FPhysicsSetup* source = model ? model->GetPhysicsSetup() : nullptr;
    // The physics setup belongs to the model, so the changes below go into a clone. Without an
    // instance or a source there is no setup, and no joints are added.
    FPhysicsSetup* setup = instance && source ? source->Clone(FName::NONE, FName::NONE, nullptr, 0, 0) : nullptr;
    if (setup) {
        // Body 0 is held static and so carries the handle and the arrow.
        if (setup->GetBodyCount() > 0) setup->SetBodyFlags(0, FPhysicsSetup::BODY_STATIC);
        for (int32_t bone : {m_iHandleBone, m_iArrowBone}) {
            // Bone numbers are used as body numbers. A bone that was not found is -1, and 0 is the
            // static body, so neither gets a hinge.
            if (bone <= 0 || bone >= setup->GetBodyCount()) continue;
            S::Hinge hinge;
            hinge.Body = bone;
            // The hinge sits at the x of the bone's rest position and at a fixed y of 0.
            hinge.Anchor = FVector2(S::BoneLocal(m_pSkeleton, bone).m[0][3], 0.0f);
            hinge.Torque = JOINT_FORCE;
            S::AppendHinge(setup, hinge);
        }
        S::GiveSetup(instance, setup);
        // Gives up the reference from Clone once the setup has been handed to the instance.
        setup->Release();
    }

    m_iMonitorPart = ZBWiiSignalSteps::FindModelPart(this, "GravityMachineMonitorMesh");
    m_iCrankPart = ZBWiiSignalSteps::FindModelPart(this, "GravityMachineCrankMesh");
    m_iBeltWheelPart = ZBWiiSignalSteps::FindModelPart(this, "GravityMachineBeltWheel");
    m_iBigLampPart = ZBWiiSignalSteps::FindModelPart(this, "GravityMachineGlowBigLampMesh");
    ZBWiiSignalSteps::ShowModelPart(this, m_iBigLampPart, false);
    for (int i = 0; i < LAMP_COUNT; i++) {
        Lamp& lamp = m_aLamps[i];
        lamp = Lamp();
        lamp.LampPart = ZBWiiSignalSteps::FindModelPart(this, kLampParts[i]);
        lamp.GlowPart = ZBWiiSignalSteps::FindModelPart(this, kGlowParts[i]);
        FModelInstance::Part* glow = InstancePart(this, lamp.GlowPart);
        // A missing glow leaves the shader entry null, which UpdateLampInstance and GetGlow both
        // allow for; the lamp mesh still takes part in the chase.
        if (!glow) continue;
        glow->ClearPartFlags(MODEL_PART_PICKABLE);
        // Each glow needs an instance of its own, because the lamps have different alphas at the
        // same moment.
        m_apGlowShaders[i] = static_cast<FWiiShaderInstance*>(
            FObject::StaticConstructObject(FWiiShaderInstance::StaticGetClass(), this, FName::NONE, FName::NONE, 4));
        const FModel::ModelPart* modelPart = GetModel()->GetPart(0, lamp.GlowPart);
        if (m_apGlowShaders[i]) {
            m_apGlowShaders[i]->Init(WiiShader(modelPart ? modelPart->GetShader() : nullptr));
            glow->SetShaderInstance(m_apGlowShaders[i]);
        }
    }
    m_aLamps[0].Mode = LAMP_FADING_IN;
    m_pMonitorShader = static_cast<FWiiShaderInstance*>(
        FObject::StaticConstructObject(FWiiShaderInstance::StaticGetClass(), this, FName::NONE, FName::NONE, 4));

    // The value holds the receiver at the cable's place on the model. If it cannot be made, there
    // is neither data nor a cable slot, and Tick reads a level of 0.
    m_pElectricityValue = ZBWiiElectricHelpers::NewValue(this);
    if (m_pElectricityValue) {
        FMatrix4 cable;
        const int32_t tag = ZBWiiElectricHelpers::FindTag(this, "Cable", &cable);
        m_pElectricityData = ZBWiiElectricHelpers::AddReceiver(m_pElectricityValue, cable);
        ZBWiiElectricHelpers::RegisterValue(this, m_pElectricityValue);
        m_iCableSlot = AddConnectSlot(SLOT_SOCKET, tag, CableName(), -1);
    }
    const int32_t beltTag = Model ? Model->FindTag(ZBWiiBeltSlotOwner::SlotName()) : -1;
    // Bound to the handle bone, so the slot belongs to the part that turns and also marks the
    // centre for cranking.
    m_iBeltSlot = AddConnectSlot(SLOT_SOCKET, beltTag, ZBWiiBeltSlotOwner::SlotName(), m_iHandleBone);
    m_iLogicTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kLogicValueFlags)) {
        AddLogicOutShape(this, m_iLogicTag);
    }
    if (m_pParticleSystem) {
        FLevel* level = GetLevel();
        const int buffer = level ? level->GetClusterIndex() : 0;
        {
            FLocked lock(m_pParticleSystem);
            m_pActivationEmitter = m_pParticleSystem->CloneEmitter(FName("GravityMachineActivationEmitter"), FName::NONE,
                                                                   buffer);
            m_pDeactivationEmitter =
                m_pParticleSystem->CloneEmitter(FName("GravityMachineDeactivationEmitter"), FName::NONE, buffer);
        }
        for (FParticleEmitter* emitter : {m_pActivationEmitter, m_pDeactivationEmitter}) {
            if (!emitter) continue;
            // The machine holds its own reference to each emitter, which the destructor releases.
            // They stay disabled because Shockwave spawns its particles directly.
            emitter->AddRef();
            emitter->Disable();
        }
        if (level) {
            level->AddParticleSystem(m_pParticleSystem);
            // Keeps the level the system was added to, so that Destroyed can take it out of that
            // same level.
            FtReplaceCounted(m_pParticleLevel, level);
        }
    }
    m_iType = TYPE_EARTH;
    UpdateModelInstance();
    UpdatePartVisibility();
    UpdateLampInstance(0.0f);
    UpdateGravitation();
    // Set last, as it also blocks a second build. The updates above still run in the loading
    // state: the lamps only get dark glows, and gravity gets (0, -1, 0) until a later update in
    // the idle state.
    m_iState = STATE_IDLE;
}
