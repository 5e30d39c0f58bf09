/*
 * Turns a mounted firework into a lit, flying and finally exploding rocket. Loading ends in a
 * build step that finds the bones, hinges the rocket body to its mount and creates the fire,
 * explosion and wind shapes and the emitters. Player input, heat or a setting lights the fuse;
 * from then on Tick drives m_RocketState through countdown, launch, flight, bang, blast and
 * removal. The same state gates aiming and saving, while the fire shape's SHAPE_REACHED flag
 * separately records being lit, so code that lights or douses the rocket has to keep the two in
 * step. Start reads the mass that the thrust depends on, so it has to run before a flight.
 */
#include "game/parts/zbwiifireworkrocket.h"

#include <algorithm>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/input/inputmap.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiifusesteps.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiFireworkRocket, ZBWiiPart)

namespace zbwiifireworkrocket {
using B = ZBWiiPartBehaviours;
using S = ZBWiiSkeletalDevice;
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979323846f;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kTickAlways = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;
constexpr uint32_t kLogicValueFlags = 4;
// Export puts this bit into the rotation word and Import tests it, so both must keep using the
// same value or saved rockets change between lit and unlit.
constexpr uint16_t kLitBit = 0x0100;
// The swivel collides with nothing once the rocket has left it.
constexpr uint32_t kNoCollision = 0x8000;
// No pointer drag and no contact sound: the special button and the tilt
// while operated, with no cursor sprite; a "Logic" output; ropes let go
// first at the teardown.
const B::ClassConstants kConstants = {"ZBWiiFireworkRocket",
                                      false,
                                      B::EVENT_SPECIAL_DOWN | B::EVENT_SPECIAL_UP | B::EVENT_TILT,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_NONE,
                                      0.0f,
                                      0.0f,
                                      false,
                                      0.0f,
                                      0.0f,
                                      0,
                                      nullptr,
                                      B::OUTPUT_LOGIC,
                                      B::KEY_LOOSE | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_NONE,
                                      ZBWiiFireworkRocket::DEFAULT_COLOR,
                                      B::TEARDOWN_ROPE_LOGIC_INFO};
// EventJobDone looks up entry i and stores the result in m_aMeshes[i], so the order here must
// follow the MESH_ enumerators. A swapped pair would make Launch and Explode hide the wrong parts.
const char* const kMeshNames[ZBWiiFireworkRocket::MESH_COUNT] = {
    "FireworkRocketMesh",        "FireworkRocketPoleMesh",     "FireworkRocketFuzeMesh",
    "FireworkRocketDebris1Mesh", "FireworkRocketDebris2Mesh",  "FireworkRocketRotationMesh",
    "FireworkRocketMountMesh",
};

// Fly asks this before it applies force, so that a NaN or infinite component is dropped instead of
// being handed to the physics device.
bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace zbwiifireworkrocket

const ZBWiiPartBehaviours::ClassConstants& ZBWiiFireworkRocket::Constants() { return zbwiifireworkrocket::kConstants; }

ZBWiiFireworkRocket::ZBWiiFireworkRocket()
    : m_RocketState(STATE_INACTIVE),
      m_FuseSample(),
      m_LaunchSample(),
      m_ExplosionSample(),
      m_Color(DEFAULT_COLOR),
      m_LogicOutTag(-1),
      m_pExplosionSourceData(nullptr),
      m_pExplosionSourceShape(nullptr),
      m_pFireValue(nullptr),
      m_pFireShape(nullptr),
      m_pFireData(nullptr),
      m_pFusePSys(nullptr),
      m_pEnginePSys(nullptr),
      m_pExplosionPSys(nullptr),
      m_pFuseEmitter(nullptr),
      m_pEngineEmitter(nullptr),
      m_pExplosionEmitter(nullptr),
      m_pParticleLevel(nullptr),
      m_JetMatrix(FMatrix4::IDENTITY),
      m_FuseTimer(FUSE_TIME),
      m_FlightTimer(FLIGHT_TIME),
      m_BlastTimer(0.1f),
      m_RopeSlot(-1),
      m_pOwnSkeleton(nullptr),
      m_AimAngle(0.0f),
      m_RotationBone(-1),
      m_RocketBone(-1),
      m_aMeshes{-1, -1, -1, -1, -1, -1, -1},
      m_RocketMass(0.0f),
      m_pFuseRumble(nullptr),
      m_pExplosionRumble(nullptr),
      m_FuseRumbleTimer(0.0f),
      m_RocketJoint(-1),
      m_FireTag(-1),
      m_JointRocketTag(-1),
      m_pWindValue(nullptr),
      m_pBlastShape(nullptr),
      m_pBlastData(nullptr) {
    using namespace zbwiifireworkrocket;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK | kTickAlways);
    PhysicsFlags |= PHYSICS_CONTACTS | PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(1.0f, 1.0f);
    m_Highlight.Scale = FVector3(0.6f, 1.0f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
    FClass* sample = FSample::StaticGetClass();
    FClass* effect = FInputEffect::StaticGetClass();
    FClass* particles = FParticleSystem::StaticGetClass();
    // Each entry names a resource and the member that receives it. The destructor releases these
    // same members, so a new entry needs a matching release there.
    const JobEntry before[] = {
        {"FireworkRocket", "FireworkRocketFuzeRumble", reinterpret_cast<FObject**>(&m_pFuseRumble), effect},
        {"FireworkRocket", "FireworkRocketExplosionRumble", reinterpret_cast<FObject**>(&m_pExplosionRumble), effect},
    };
    const JobEntry extra[] = {
        {"FireworkRocket", "FireworkRocketFuzeSample", reinterpret_cast<FObject**>(&m_FuseSample.Sound), sample},
        {"FireworkRocket", "FireworkRocketLaunchSample", reinterpret_cast<FObject**>(&m_LaunchSample.Sound), sample},
        {"FireworkRocket", "FireworkRocketExplosionSample", reinterpret_cast<FObject**>(&m_ExplosionSample.Sound),
         sample},
        {"Fire", "FusePSys", reinterpret_cast<FObject**>(&m_pFusePSys), particles},
        {"FireworkRocket", "FireworkRocketEnginePSys", reinterpret_cast<FObject**>(&m_pEnginePSys), particles},
        {"FireworkRocket", "FireworkRocketExplosionPSys", reinterpret_cast<FObject**>(&m_pExplosionPSys), particles},
    };
    QueuePartJob("FireworkRocket", before, extra);
}

// Emitters are destroyed through the system that owns their particles, so that loop has to come
// before the releases below, which give up both the emitter and the system pointers.
ZBWiiFireworkRocket::~ZBWiiFireworkRocket() {
    const struct {
        FParticleSystem* system;
        FParticleEmitter* emitter;
    } systems[] = {{m_pFusePSys, m_pFuseEmitter}, {m_pEnginePSys, m_pEngineEmitter},
                   {m_pExplosionPSys, m_pExplosionEmitter}};
    for (const auto& s : systems) {
        if (s.system && s.emitter) s.system->DestroyEmitter(s.emitter);
    }
    FtSafeRelease(m_pFuseEmitter);
    FtSafeRelease(m_pEngineEmitter);
    FtSafeRelease(m_pExplosionEmitter);
    FtSafeRelease(m_pFusePSys);
    FtSafeRelease(m_pEnginePSys);
    FtSafeRelease(m_pExplosionPSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pFuseRumble);
    FtSafeRelease(m_pExplosionRumble);
    FtSafeRelease(m_FuseSample.Sound);
    FtSafeRelease(m_LaunchSample.Sound);
    FtSafeRelease(m_ExplosionSample.Sound);
    FtSafeRelease(m_pExplosionSourceData);
    FtSafeRelease(m_pExplosionSourceShape);
    FtSafeRelease(m_pFireData);
    FtSafeRelease(m_pFireShape);
    FtSafeRelease(m_pFireValue);
    FtSafeRelease(m_pBlastData);
    FtSafeRelease(m_pBlastShape);
    FtSafeRelease(m_pWindValue);
    FtSafeRelease(m_pOwnSkeleton);
}

ZBWiiPartBehaviours::Handlers ZBWiiFireworkRocket::EventHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiFireworkRocket::SpecialDown);
    handlers.SpecialUp = static_cast<FObject::HANDLER>(&ZBWiiFireworkRocket::SpecialUp);
    handlers.Tilt = static_cast<FObject::HANDLER>(&ZBWiiFireworkRocket::Tilt);
    return handlers;
}

// Being lit is read from the fire shape and not from m_RocketState. Before the build there is no
// shape, and the answer is false even if Light has already set STATE_BURNING.
bool ZBWiiFireworkRocket::IsLit() const {
    return m_pFireShape && (m_pFireShape->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED);
}

// Relies on the numeric order of the states: flying and every later state count as broken, while a
// rocket in STATE_LAUNCHING is still whole.
bool ZBWiiFireworkRocket::IsBroken() const { return m_RocketState >= STATE_FLYING; }

void ZBWiiFireworkRocket::UpdateModelInstance() {
    if (m_aMeshes[MESH_ROCKET] >= 0) UpdateColorShader(m_Color, m_aMeshes[MESH_ROCKET]);
}

FRevoluteJoint2D* ZBWiiFireworkRocket::RunningJoint() const {
    return ZBWiiSkeletalDevice::RunningHinge(this, m_RocketJoint);
}

// Sets the flag and the state together. The fuse timer is not touched, so the countdown goes on
// from whatever m_FuseTimer holds.
void ZBWiiFireworkRocket::Light() {
    if (m_pFireShape) m_pFireShape->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    m_RocketState = STATE_BURNING;
}

// A second press during the burn, or one after launch, is ignored; without the state test it would
// throw a flying rocket back to STATE_BURNING.
void ZBWiiFireworkRocket::LightByPlayer() {
    if (IsLit() || m_RocketState > STATE_MOUNTED) return;
    Light();
}

// Multiplies gravity by a negative factor of the mass, giving a push against gravity that Fly
// later turns to the jet's direction. With gravity (0, -3, 0) and mass 2, k is -2 * THRUST_WEIGHTS
// and the result is 6 * THRUST_WEIGHTS upwards. A mass of 0 gives no thrust.
FVector3 ZBWiiFireworkRocket::ThrustBeforeTurn(const FVector3& gravity) const {
    FVector3 g = gravity;
    if (g.x == 0.0f && g.y == 0.0f && g.z == 0.0f) g = FVector3(0.0f, -3.0f, 0.0f);
    const float k = -THRUST_WEIGHTS * m_RocketMass;
    return FVector3(g.x * k, g.y * k, g.z * k);
}

// Both vectors must have length 1. Then m is 0 when they lie on one line and 1 at right angles, so
// the motor slows as the rocket nears its aim. For aim (0, 1) and axis (1, 0), dot is 0, cross is
// -1 and m is 1, which returns +AIM_SPEED.
float ZBWiiFireworkRocket::AimSpeed(const FVector2& aim, const FVector2& axis) {
    const float dot = aim.x * axis.x + aim.y * axis.y;
    const float cross = aim.x * axis.y - aim.y * axis.x;
    const float m = 1.0f - std::fabs(dot);
    float k = 0.0f;
    // Below AIM_REST the motor stands still, which keeps it from hunting around the target; above
    // it the factor is held to at least AIM_LEAST so the last stretch does not crawl.
    if (m >= AIM_REST) k = std::clamp(m, AIM_LEAST, 1.0f);
    return cross >= 0.0f ? -AIM_SPEED * k : AIM_SPEED * k;
}

// Combines the bone's transform within the part with the part's own transform. Tick refreshes a
// dirty part transform before calling this, since a stale one would misplace the emitters and
// shapes.
FMatrix4 ZBWiiFireworkRocket::RocketWorld() {
    using S = ZBWiiSkeletalDevice;
    return S::Then(S::BoneTransform(this, m_RocketBone), GetTransform());
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiFireworkRocket::Start() {
    using V = ZBWiiSystemValue;
    ZBWiiPart::Start();
    // Timers restart here, but m_RocketState is left alone by this code, so a rocket lit
    // beforehand begins the run with a full fuse.
    m_FuseTimer = FUSE_TIME;
    m_FlightTimer = FLIGHT_TIME;
    m_BlastTimer = 0.1f;
    if (m_pExplosionSourceShape) {
        m_pExplosionSourceShape->RaiseShapeFlags(V::SHAPE_ACTIVE);
        m_pExplosionSourceShape->ClearShapeFlags(V::SHAPE_REACHED);
    }
    // Tick hands this data to Catches, so heat left from an earlier run must not carry over into
    // the new one.
    if (m_pFireData) m_pFireData->Heat = 0.0f;
    m_AimAngle = 0.0f;
    FPhysicsDevice* device = GetPhysicsDevice();
    // Read once per run and used for the thrust in flight. Without a device or rocket bone, or
    // with a negative or non-finite answer, it becomes 0 and the thrust vanishes with it.
    m_RocketMass = device && m_RocketBone >= 0 ? device->GetMass(this, m_RocketBone) : 0.0f;
    if (!std::isfinite(m_RocketMass) || m_RocketMass < 0.0f) m_RocketMass = 0.0f;
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    if (device && m_RocketBone >= 0) {
        // The mount and the rocket body are joined by the hinge, so contact between the two is
        // switched off to let the rocket swing freely.
        if (m_RotationBone >= 0) device->EnableCollision(this, this, m_RotationBone, m_RocketBone, 0);
        device->EnableDynamic(this, m_RocketBone, 1);
    }
}

// Undoes what a run changed: voices, timers, source strengths, lit flag, particles, skeleton,
// hidden meshes and the logic output. The base class is stopped last, after this part's own state
// has been put back.
void ZBWiiFireworkRocket::Stop() {
    using V = ZBWiiSystemValue;
    ZBWiiPartBehaviours::StopVoice(this, m_LaunchSample);
    ZBWiiPartBehaviours::StopVoice(this, m_ExplosionSample);
    m_FuseTimer = FUSE_TIME;
    m_FlightTimer = FLIGHT_TIME;
    if (m_pExplosionSourceData) m_pExplosionSourceData->Strength = 0.0f;
    if (m_pExplosionSourceShape) m_pExplosionSourceShape->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pFireShape) {
        m_pFireShape->RaiseShapeFlags(V::SHAPE_ACTIVE);
        m_pFireShape->ClearShapeFlags(V::SHAPE_REACHED);
    }
    // Particles live in the cluster of the level the effects were added to, so that level is
    // preferred over the current one; cluster 0 serves when there is neither.
    FLevel* level = m_pParticleLevel ? m_pParticleLevel : GetLevel();
    const int32_t cluster = level ? level->GetClusterIndex() : 0;
    for (FParticleSystem* system : {m_pFusePSys, m_pEnginePSys, m_pExplosionPSys}) {
        if (system) system->DestroyAllParticles(cluster);
    }
    // The copy made in EventJobDone replaces the skeleton that Start took from the physics device,
    // which brings the rocket back to its built pose.
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pOwnSkeleton);
    // Launch hides five of the seven meshes and Explode the other two, so all of them are shown
    // again whichever state the run ended in.
    for (int i = 0; i < MESH_COUNT; i++) ZBWiiSignalSteps::ShowModelPart(this, m_aMeshes[i], true);
    m_FuseRumbleTimer = 0.0f;
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    if (m_pBlastShape) m_pBlastShape->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pBlastData) m_pBlastData->Strength = 0.0f;
    ZBWiiPart::Stop();
}

void ZBWiiFireworkRocket::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// Called on each tick of the burn, in the editor as well as in a run. The editor passes false for
// rumble, so a controller is not shaken while a level is being built.
void ZBWiiFireworkRocket::PlayFuse(FInputDevice* input, float dt, bool rumble) {
    ZBWiiActionSound::Keep(this, m_FuseSample, FUSE_VOLUME);
    ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, true);
    if (rumble) ZBWiiFuseSteps::PulseRumble(this, input, m_pFuseRumble, dt, RUMBLE_PERIOD, &m_FuseRumbleTimer);
}

// Steers by motor speed and not by setting an angle, so the physics still moves the body. After
// launch the hinge is gone, RunningJoint gives null and nothing happens.
void ZBWiiFireworkRocket::Aim() {
    FRevoluteJoint2D* joint = RunningJoint();
    if (!joint) return;
    const FMatrix4 r = RocketWorld();
    const FVector2 aim(-std::sin(m_AimAngle), std::cos(m_AimAngle));
    FVector2 axis(r.m[0][1], r.m[1][1]);
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
    // Written as a negated comparison so that NaN is caught too. A zero length would divide by
    // zero below; the motor simply keeps its last speed in these cases.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    axis = FVector2(axis.x / length, axis.y / length);
    joint->MotorSettings.Speed = AimSpeed(aim, axis);
    joint->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
}

// Runs for one tick, because it sets STATE_FLYING itself. It swaps the fuse's sound and sparks for
// the engine's, takes the rocket off its hinge and leaves just the rocket and pole meshes visible.
void ZBWiiFireworkRocket::Launch(FInputDevice* input) {
    using V = ZBWiiSystemValue;
    const Interactive& operation = GetInteractive();
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    if (FSoundDevice* sound = GetSoundDevice()) {
        ZBWiiPartBehaviours::StopVoice(this, m_FuseSample);
        Sample& launch = m_LaunchSample;
        if (launch.Sound && (launch.Voice < 0 || !sound->IsPlaying(launch.Voice))) {
            // An operating player with index 0 to 3 gets an extra copy of the sound addressed to
            // that index. Its voice is not stored, so the later StopVoice and position updates act
            // on the general voice alone.
            if (operated && operation.UserIndex >= 0 && operation.UserIndex < 4) {
                const int remote = sound->PlaySound(launch.Sound, uint32_t(launch.PlayFlags),
                                                    FSoundDevice::CHANNEL_ANY, operation.UserIndex);
                if (remote >= 0) sound->SetVolume(remote, launch.Volume);
            }
            const int voice = sound->PlaySound(launch.Sound, uint32_t(launch.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
            launch.Voice = voice >= 0 ? voice : -1;
            if (voice >= 0) sound->SetVolume(voice, launch.Volume * ZBWiiActionSound::EffectsVolume(this));
        }
        if (launch.Voice >= 0) sound->SetSoundPosition(launch.Voice, GetPosition());
    }
    (void)input;
    m_RocketState = STATE_FLYING;
    FPhysicsDevice* device = GetPhysicsDevice();
    if (device && m_RotationBone >= 0) device->SetCollisionMask(this, m_RotationBone, -1, zbwiifireworkrocket::kNoCollision);
    for (int mesh : {MESH_FUSE, MESH_ROTATION, MESH_MOUNT}) ZBWiiSignalSteps::ShowModelPart(this, m_aMeshes[mesh], false);
    ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
    ZBWiiPartBehaviours::SetEmitter(m_pEngineEmitter, true);
    if (FRevoluteJoint2D* joint = RunningJoint()) {
        FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
        // Held across the removal: the device's report lets the slot go while
        // the device still looks the joint up.
        joint->AddRef();
        if (device) device->RemoveJoint(joint);
        // The slot is read again after the removal, since it may already have been emptied.
        // Comparing it with the held pointer makes sure that no other joint is cleared.
        if (instance && m_RocketJoint < instance->GetJointSlotCount() && instance->GetJointSlot(m_RocketJoint) == joint) {
            instance->SetJointSlot(m_RocketJoint, nullptr);
        }
        // Gives back the reference taken above; the joint pointer must not be used after this.
        joint->Release();
    }
    // InteractionStop freezes the body when a player lets go. Without this call a rocket released
    // before its fuse ran out would ignore the thrust.
    if (device && m_RocketBone >= 0) device->EnableDynamic(this, m_RocketBone, 1);
    for (int mesh : {MESH_DEBRIS1, MESH_DEBRIS2}) ZBWiiSignalSteps::ShowModelPart(this, m_aMeshes[mesh], false);
    (void)V::SHAPE_ACTIVE;
}

// Pushes the rocket while time remains. On the tick where the timer reaches zero no force is
// applied; the engine is shut off and the explosion is prepared instead.
void ZBWiiFireworkRocket::Fly(float dt, FInputDevice* input) {
    using namespace zbwiifireworkrocket;
    FSoundDevice* sound = GetSoundDevice();
    if (sound && m_LaunchSample.Voice >= 0) sound->SetSoundPosition(m_LaunchSample.Voice, GetPosition());
    m_FlightTimer -= dt;
    FPhysicsDevice* device = GetPhysicsDevice();
    if (m_FlightTimer > 0.0f) {
        // The timer has already been reduced, so a rocket without a body or device still reaches
        // its explosion on time.
        if (!device || m_RocketBone < 0) return;
        const FVector3 thrust = ThrustBeforeTurn(device->GetGravity());
        // The jet's orientation: the rocket bone's own pose against the
        // jet's rest, then the part's rotation.
        FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
        const FMatrix4 own = ZBWiiSkeletalDevice::BoneLocal(skeleton, m_RocketBone);
        FMatrix4 jetInverse;
        // The jet tag has an orientation of its own at rest. Cancelling it leaves just how far the
        // bone has turned since, so an unturned rocket is pushed straight against gravity.
        FtMatrixInverse(&jetInverse, &m_JetMatrix);
        const FQuaternion bone = S::RotationOf(S::Then(own, jetInverse));
        const FQuaternion part = GetRotation();
        FQuaternion q;
        FtQuaternionMultiply(&q, &bone, &part);
        FMatrix4 turn;
        FtMatrixRotationQuaternion(&turn, &q);
        FVector3 turned;
        FtVec3TransformNormal(&turned, &thrust, &turn);
        if (Finite(turned)) device->AddForce(this, m_RocketBone, turned, 0);
        return;
    }
    ZBWiiPartBehaviours::SetEmitter(m_pEngineEmitter, false);
    if (GetPartFlags() & PART_OPERATED) {
        // Falls back to the part's own device when the tick was given none, so the operating
        // player still feels the bang.
        FInputDevice* rumble = input ? input : GetInputDevice();
        if (rumble && m_pExplosionRumble) rumble->StartEffect(GetInteractive().DeviceIndex, m_pExplosionRumble);
    }
    // The bang waits for the next tick on purpose of order: Tick moves the explosion emitter and
    // source to the rocket in this state first, and then calls Explode to set them off.
    m_RocketState = STATE_EXPLODING;
}

// Fires everything that belongs to the bang in one tick, then moves to STATE_BLASTING so it cannot
// run twice. The explosion source acts until the next tick clears it, while the wind blast lasts
// for BLAST_TIME.
void ZBWiiFireworkRocket::Explode() {
    using namespace zbwiifireworkrocket;
    const Interactive& operation = GetInteractive();
    ZBWiiPartBehaviours::StopVoice(this, m_LaunchSample);
    ZBWiiFuseSteps::PlayBang(this, m_ExplosionSample);
    if (m_pExplosionSourceData) m_pExplosionSourceData->Strength = EXPLOSION_STRENGTH;
    if (m_pExplosionSourceShape) m_pExplosionSourceShape->RaiseShapeFlags(V::SHAPE_REACHED);
    ZBWiiFuseSteps::BurnOut(m_pFireShape, m_pFireData, m_pFuseEmitter);
    ZBWiiPartBehaviours::SetEmitter(m_pExplosionEmitter, true);
    // The blast's place is taken while the bodies still pose the skeleton.
    FMatrix4 blast = RocketWorld();
    if (m_JointRocketTag >= 0) {
        if (FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this)) {
            // The tag's transform is relative to the rocket bone, so it is applied before the
            // bone's world transform; without the tag the blast sits at the bone.
            blast = S::Then(skeleton->GetBoneTagTransform(m_JointRocketTag), blast);
        }
    }
    // Takes the bodies out of the simulation, so the unseen rocket no longer collides or falls
    // while the blast plays out.
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->RemoveEntity(this);
    for (int mesh : {MESH_ROCKET, MESH_POLE}) ZBWiiSignalSteps::ShowModelPart(this, m_aMeshes[mesh], false);
    // High until the rocket is gone or the run stops.
    ZBWiiSignalSteps::SetOutputs(this, true, operation.PlayerBit);
    m_BlastTimer = BLAST_TIME;
    m_RocketState = STATE_BLASTING;
    if (m_pBlastShape) {
        m_pBlastShape->RaiseShapeFlags(V::SHAPE_REACHED);
        m_pBlastShape->SetTransform(blast);
    }
    if (m_pBlastData) m_pBlastData->Strength = BLAST_FORCE;
}

// Places the emitters and shapes first and then acts on the state, so whatever a state sets off is
// already at this tick's position. Hidden rockets stop right after the base class tick, with their
// timers standing still.
void ZBWiiFireworkRocket::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiifireworkrocket;
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    // A NaN subtracted from a timer would stay there, and every later comparison with zero would
    // be false, leaving the rocket stuck in its state.
    if (!std::isfinite(dt)) dt = 0.0f;
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    // The frames of the step.
    const FMatrix4 rocket = RocketWorld();
    FSkeleton* skeleton = S::CurrentSkeleton(this);
    const FMatrix4 fire = S::Then(S::BoneTagTransform(this, m_FireTag), rocket);
    const FMatrix4 jet = S::Then(m_JetMatrix, rocket);
    if (m_pFuseEmitter) m_pFuseEmitter->SetPosition(S::Origin(fire));
    if (m_pEngineEmitter) {
        m_pEngineEmitter->SetPosition(S::Origin(jet));
        FMatrix4 jetInverse;
        FtMatrixInverse(&jetInverse, &m_JetMatrix);
        const FQuaternion bone = S::RotationOf(S::Then(S::BoneLocal(skeleton, m_RocketBone), jetInverse));
        const FQuaternion part = GetRotation();
        FQuaternion q;
        FtQuaternionMultiply(&q, &bone, &part);
        m_pEngineEmitter->SetRotation(q);
    }
    if (m_RocketState == STATE_EXPLODING) {
        if (m_pExplosionEmitter) m_pExplosionEmitter->SetPosition(S::Origin(jet));
        if (m_pExplosionSourceShape) m_pExplosionSourceShape->SetTransform(rocket);
    }
    if (m_pFireShape) m_pFireShape->SetTransform(fire);

    FLevel* level = GetLevel();
    // In the editor a lit rocket sparks and sounds but does not count down, so it can be set to
    // start burning without flying off.
    if (!level || level->IsEditor()) {
        if (m_RocketState == STATE_BURNING) {
            PlayFuse(input, dt, false);
        } else {
            ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
        }
        return;
    }
    switch (m_RocketState) {
        case STATE_INACTIVE:
        case STATE_MOUNTED:
        case STATE_BURNING: {
            if (m_RocketState == STATE_BURNING) PlayFuse(input, dt, true);
            // Heat is tested in STATE_MOUNTED alone. A rocket that catches here already loses dt
            // from its fuse below in the same tick, but its fuse effects begin with the next one.
            if (m_RocketState == STATE_MOUNTED && ZBWiiFuseSteps::Catches(m_pFireShape, m_pFireData, CATCH_HEAT)) {
                Light();
            }
            if (m_RocketState == STATE_BURNING) {
                m_FuseTimer -= dt;
                if (m_FuseTimer <= 0.0f) {
                    // Launch itself runs on the next tick. The aim step below is skipped from now
                    // on because the state is past STATE_BURNING, and the operator's cursor
                    // changes to an arrow as steering ends.
                    m_RocketState = STATE_LAUNCHING;
                    const Interactive& operation = GetInteractive();
                    if ((GetPartFlags() & PART_OPERATED) && operation.UserIndex >= 0) {
                        ZBWiiDragTurn::SetCursor(operation.UserIndex, ZBWiiMotionCursor::TYPE_ARROW);
                    }
                }
            }
            if ((GetPartFlags() & PART_OPERATED) && m_RocketState <= STATE_BURNING) Aim();
            break;
        }
        case STATE_LAUNCHING: Launch(input); break;
        case STATE_FLYING: Fly(dt, input); break;
        case STATE_EXPLODING: Explode(); break;
        case STATE_BLASTING:
            // Clearing these on the first tick after Explode keeps the explosion to a single step;
            // repeating it on later ticks changes nothing.
            if (m_pExplosionSourceData) m_pExplosionSourceData->Strength = 0.0f;
            if (m_pExplosionSourceShape) m_pExplosionSourceShape->ClearShapeFlags(V::SHAPE_REACHED);
            m_BlastTimer -= dt;
            if (m_BlastTimer < 0.0f) {
                if (m_pBlastShape) m_pBlastShape->ClearShapeFlags(V::SHAPE_REACHED);
                if (m_pBlastData) m_pBlastData->Strength = 0.0f;
                ZBWiiPartBehaviours::SetEmitter(m_pExplosionEmitter, false);
                m_RocketState = STATE_REMOVING;
            }
            break;
        case STATE_REMOVING:
            // The state is reset before the level is asked to destroy the rocket, so a further
            // tick would not request the removal again.
            m_RocketState = STATE_INACTIVE;
            level->DestroyEntity(this, 0);
            break;
        default: break;
    }
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiFireworkRocket::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), EventHandlers(), interactive);
    if (FRevoluteJoint2D* joint = RunningJoint()) {
        joint->MotorSettings.MaxTorque = MOTOR_TORQUE;
        joint->MotorSettings.Speed = 0.0f;
        joint->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
        if (joint->Flags & FRevoluteJoint2D::FLAG_LIMIT) {
            joint->Flags &= ~uint32_t(FRevoluteJoint2D::FLAG_LIMIT);
            joint->Changed |= FRevoluteJoint2D::CHANGED_LIMITS;
        }
        if (FPhysicsDevice* device = GetPhysicsDevice()) device->EnableDynamic(this, m_RocketBone, 1);
    }
}

void ZBWiiFireworkRocket::InteractionStop() {
    using namespace zbwiifireworkrocket;
    FRevoluteJoint2D* joint = RunningJoint();
    // A rocket that is launching or further on must not be frozen, since it has to leave the mount
    // under its own thrust.
    if (joint && m_RocketState < STATE_LAUNCHING) {
        joint->MotorSettings.MaxTorque = 0.0f;
        joint->MotorSettings.Speed = 0.0f;
        // Limits one degree apart pin the rocket at the angle last asked for. With m_AimAngle at
        // 0.5 they are about 0.4825 and 0.5 radians.
        joint->LowerLimit = m_AimAngle - kPi / 180.0f;
        joint->UpperLimit = m_AimAngle;
        joint->Flags |= FRevoluteJoint2D::FLAG_LIMIT;
        joint->Changed |= FRevoluteJoint2D::CHANGED_LIMITS | FRevoluteJoint2D::CHANGED_MOTOR;
        // Freezing the body holds the aimed pose until Launch or a new interaction makes it
        // dynamic again.
        if (FPhysicsDevice* device = GetPhysicsDevice()) device->EnableDynamic(this, m_RocketBone, 0);
    }
    m_FuseRumbleTimer = 0.0f;
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), EventHandlers(), nullptr);
}

void ZBWiiFireworkRocket::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiPart::InteractionDirectStart(interactive);
    LightByPlayer();
}

// Input from anyone but the current operator is dropped; the rest goes through LightByPlayer, so
// repeated presses do no harm to a burning fuse.
void ZBWiiFireworkRocket::SpecialDown(FObject*, void* arguments) {
    if (!ZBWiiDragTurn::FromOperator(this, arguments)) return;
    LightByPlayer();
}

void ZBWiiFireworkRocket::SpecialUp(FObject*, void*) {}

// Stores the wanted angle and leaves the turning to Aim in the next tick. A third component of
// 0.25 gives -0.5 radians; a non-finite reading keeps the previous angle.
void ZBWiiFireworkRocket::Tilt(FObject*, void* arguments) {
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args) return;
    const float aim = -2.0f * args->Vector[2];
    if (std::isfinite(aim)) m_AimAngle = aim;
}

// ---- slots, settings, the snapshot and the record ------------------------------------

void ZBWiiFireworkRocket::Loose(int loose) { ZBWiiPartBehaviours::RopeLoose(this, loose); }

void ZBWiiFireworkRocket::Show(int show) {
    ZBWiiPartBehaviours::RopeShow(this, show);
    // Tick returns early for a hidden part and so would not silence the fuse itself; it has to be
    // stopped here.
    if (!show) {
        ZBWiiPartBehaviours::StopVoice(this, m_FuseSample);
        ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
    }
}

// Null emitters are passed here because the member pointers are still needed for the switch-off
// below and for the destructor, which destroys them.
void ZBWiiFireworkRocket::Destroyed() {
    // The emitters go off after the teardown.
    ZBWiiPartBehaviours::RemoveEffects(
        this, {{m_pFusePSys, nullptr}, {m_pEnginePSys, nullptr}, {m_pExplosionPSys, nullptr}}, &m_pParticleLevel);
    ZBWiiPartBehaviours::Teardown(this, Constants(), nullptr);
    for (FParticleEmitter* emitter : {m_pFuseEmitter, m_pEngineEmitter, m_pExplosionEmitter}) {
        ZBWiiPartBehaviours::SetEmitter(emitter, false);
    }
    ZBWiiPartBehaviours::StopVoice(this, m_FuseSample);
    ZBWiiPartBehaviours::StopVoice(this, m_LaunchSample);
    // The bang plays to its end after the rocket is gone.
    m_ExplosionSample.Voice = -1;
    ZBWiiPart::Destroyed();
}

void ZBWiiFireworkRocket::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Color")) {
        m_Color = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateModelInstance();
        return;
    }
    // Works as a switch and ignores the given value: a burning rocket is put out and returns to
    // its mount, a mounted or inactive one is lit. From launch onwards the request has no effect.
    if (name == FName("Activate")) {
        if (m_RocketState == STATE_BURNING) {
            ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
            if (m_pFireShape) m_pFireShape->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
            ZBWiiPartBehaviours::StopVoice(this, m_FuseSample);
            m_RocketState = STATE_MOUNTED;
        } else if (m_RocketState == STATE_MOUNTED || m_RocketState == STATE_INACTIVE) {
            Light();
        }
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, nullptr, -1);
}

int32_t ZBWiiFireworkRocket::GetCustomizeValue(const FName& name) {
    if (name == FName("Color")) return m_Color;
    // Answers from the fire shape's flag, the same source that Serialize and Export use.
    if (name == FName("Activate")) return IsLit() ? 1 : 0;
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_Color);
}

int ZBWiiFireworkRocket::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_LogicOutTag, -1);
}

int ZBWiiFireworkRocket::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

// Writes the lit flag and then the state, and reads them back in that order. A failed archive
// leaves the rocket as it was after the base class has read its part.
void ZBWiiFireworkRocket::Serialize(FArchive& archive) {
    using V = ZBWiiSystemValue;
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << int32_t(IsLit() ? 1 : 0) << m_RocketState;
        return;
    }
    if (archive.IsFailed()) return;
    int32_t lit = 0;
    int32_t state = 0;
    archive >> lit >> state;
    if (archive.IsFailed()) return;
    // Only a state the rocket knows is taken.
    if (state >= STATE_INACTIVE && state <= STATE_REMOVING && state != 5) m_RocketState = state;
    if (m_pFireShape) {
        // A hidden rocket is not relit, whatever the snapshot says; its flag is cleared and its
        // fuse voice stopped.
        if (lit == 1 && IsVisible()) {
            m_pFireShape->RaiseShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
        } else {
            m_pFireShape->RaiseShapeFlags(V::SHAPE_ACTIVE);
            m_pFireShape->ClearShapeFlags(V::SHAPE_REACHED);
        }
    }
    if (lit != 1 || !IsVisible()) ZBWiiPartBehaviours::StopVoice(this, m_FuseSample);
    // Both emitters are switched off after a load. If the restored state needs them, Explode turns
    // its own on again.
    ZBWiiPartBehaviours::SetEmitter(m_pEngineEmitter, false);
    ZBWiiPartBehaviours::SetEmitter(m_pExplosionEmitter, false);
}

int ZBWiiFireworkRocket::Export(FArchive* archive) {
    using namespace zbwiifireworkrocket;
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportRotationWord(this, archive, m_Color, IsLit() ? kLitBit : 0);
}

// Returns 1 on success and 0 for a null archive or an unreadable word, in which case the colour,
// lit flag and state are not changed here.
int ZBWiiFireworkRocket::Import(FArchive* archive) {
    using namespace zbwiifireworkrocket;
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    uint16_t word = 0;
    // Read into a local that starts with the present colour, so a failed import cannot leave a
    // half-read value in m_Color.
    int32_t color = m_Color;
    if (!ZBWiiPartBehaviours::ImportRotationWord(this, this, archive, m_LogicOutTag, -1, &color, &word)) return 0;
    m_Color = color;
    UpdateModelInstance();
    // The word carries other data beside the lit bit, so just 0x0100 is tested: 0x0100 set means
    // Light, and clear means an unlit rocket on its mount.
    if (word & kLitBit) {
        Light();
    } else {
        if (m_pFireShape) m_pFireShape->ClearShapeFlags(V::SHAPE_REACHED);
        m_RocketState = STATE_MOUNTED;
    }
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiFireworkRocket::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiifireworkrocket;
    // This handler may be called again; the fire value created further down doubles as the mark
    // that the build is complete, which is why nothing before that check may allocate.
    ZBWiiPart::EventJobDone(sender, arguments);
    // The rocket completes once.
    if (m_pFireValue) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    // Kept for the whole life of the part: bones are looked up in it now, and Stop hands it back
    // after each run.
    m_pOwnSkeleton = S::CopySkeleton(instance);
    if (m_pOwnSkeleton) {
        m_RotationBone = S::FindBone(m_pOwnSkeleton, "RotationBone");
        m_RocketBone = S::FindBone(m_pOwnSkeleton, "FireWorkRocketBone");
        m_Highlight.Bone = m_RocketBone;
    }
    for (int i = 0; i < MESH_COUNT; i++) m_aMeshes[i] = ZBWiiSignalSteps::FindModelPart(this, kMeshNames[i]);
    FSkeletalModel* model = S::ModelOf(this);
    // The hinge is added to a copy of the physics setup made for this rocket. Without an instance,
    // a model or the rocket bone there is no setup, m_RocketJoint stays -1 and no hinge is built.
    FPhysicsSetup* setup = instance && model && m_RocketBone >= 0 ? S::CopyPhysicsSetup(model, m_RocketBone) : nullptr;
    if (setup) {
        // The rocket body hangs on the mount (body 0) at the tag, held still
        // by its limits until a player aims it.
        if (m_RocketBone < setup->GetBodyCount()) {
            // The bone index is also used as the body index, which is why it is checked against
            // the body count first.
            S::Hinge hinge;
            hinge.Body = m_RocketBone;
            hinge.Anchor = S::BoneTagOrigin(model->GetSkeleton(), "JointRocket");
            hinge.Flags = FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR;
            hinge.Torque = MOTOR_TORQUE;
            m_RocketJoint = S::AppendHinge(setup, hinge);
        }
        S::GiveSetup(instance, setup);
        // Drops the local reference once the instance has been given the setup; it must not be
        // touched afterwards.
        setup->Release();
    }
    m_LogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kLogicValueFlags)) AddLogicOutShape(this, m_LogicOutTag);

    // The explosion: a source of radius 2.
    B::BuildExplosion(this, EXPLOSION_RADIUS, EXPLOSION_STRENGTH, &m_pExplosionSourceShape, &m_pExplosionSourceData);

    // The fuse: a fire receiver.
    m_pFireValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiFireValue();
    AddSystemValue(FName("FireSystem"), m_pFireValue);
    m_FireTag = ZBWiiSignalSteps::FindTag(this, "Fire");
    m_JointRocketTag = ZBWiiSignalSteps::FindTag(this, "JointRocket");
    m_pFireShape = ZBWiiFuseSteps::AddFireReceiver(m_pFireValue, FIRE_RADIUS, &m_pFireData);
    m_pFireShape->SetTransform(GetTransform());

    m_FuseSample.PlayFlags |= 0x1;

    FLevel* level = GetLevel();
    const int32_t cluster = level ? level->GetClusterIndex() : 0;
    // The rocket works with emitters of its own, which it can place and switch without reaching
    // for the ones in the loaded system.
    m_pFuseEmitter = B::CloneEmitter(m_pFusePSys, "FuseEmitter", cluster);
    if (m_pFusePSys) m_pFusePSys->Play();
    m_pEngineEmitter = B::CloneEmitter(m_pEnginePSys, "FireworkRocketEngineEmitter", cluster);
    B::SetEmitter(m_pEngineEmitter, false);
    m_pExplosionEmitter = B::CloneEmitter(m_pExplosionPSys, "FireworkRocketExplosionEmitter", cluster);
    B::SetEmitter(m_pExplosionEmitter, false);
    B::AddEffects(this, {m_pFusePSys, m_pEnginePSys, m_pExplosionPSys}, &m_pParticleLevel);

    if (Model) {
        const int jet = Model->FindTag(FName("Jet"));
        // Without a "Jet" tag the matrix stays the identity, so the jet is taken to sit at the
        // rocket bone.
        if (jet >= 0) m_JetMatrix = Model->GetTagTransform(jet);
    }
    if (m_RopeSlot < 0) {
        const int tag = Model ? Model->FindTag(FName("Rope")) : -1;
        // The slot is tied to the rocket bone, so a rope fastened here belongs to the moving body
        // and not to the mount.
        m_RopeSlot = AddConnectSlot(SLOT_SOCKET, tag, FName("Rope"), m_RocketBone);
    }

    // The blast: a wind source of radius 1.5, blowing nothing until the explosion.
    m_pWindValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiWindValue();
    m_pWindValue->SetSystemName(FName("WindSystem"));
    m_pBlastShape = new V::CircleShape();
    m_pBlastShape->SetRadius(BLAST_RADIUS);
    m_pBlastData = new ZBWiiWindValue::WindSourceData();
    m_pBlastShape->SetShapeData(m_pBlastData);
    // Active but not yet reached: Explode raises SHAPE_REACHED and sets the strength, and the end
    // of the blast or Stop takes both away.
    m_pBlastShape->SetShapeFlags(V::SHAPE_ACTIVE);
    m_pWindValue->AddSourceShape(m_pBlastShape);
    AddSystemValue(FName("WindSystem"), m_pWindValue);

    if (m_pFireShape) m_pFireShape->ClearShapeFlags(V::SHAPE_REACHED);
    // Set last, once all shapes and emitters exist. Until this point the rocket is inactive and
    // Tick does not let heat light it.
    m_RocketState = STATE_MOUNTED;
    UpdateModelInstance();
}
