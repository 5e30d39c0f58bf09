/*
 * Runs a steam valve whose wheel is a hinged bone of a skeletal model. While the wheel is being
 * turned, Tick applies a torque against the hinge's motor, then compares the wheel's angle with a
 * threshold to switch between closed and open. That state drives the steam value's diameter, the
 * logic outputs and the steam jet with its particles, looping sound and rumble. EventJobDone
 * builds the skeleton copy, hinge, slots and jet once the resources are there; Start and Stop then
 * bracket a run and reset its state. A flip has to change the handle's pose, the hinge and the
 * torque together, which FlipModel does.
 */
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiisteampipevalve.h"

#include <algorithm>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"
#include "game/systems/zbwiisteamvalue.h"

FIMPLEMENT_CLASS(ZBWiiSteamPipeValve, ZBWiiSteamPipeBase)

namespace zbwiisteampipevalve {
constexpr float kPi = 3.14159265358979323846f;
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kLogicValueFlags = 4;
constexpr int32_t kLooping = 0x1;

// The special button while operated: no pull, no damping step, no cursor image.
const ZBWiiPartBehaviours::ClassConstants& Operation() {
    using B = ZBWiiPartBehaviours;
    // InteractionStart and InteractionStop both pass this one row, so the two special-button
    // events named here are the same at both ends of an operation.
    static const B::ClassConstants row = {"ZBWiiSteamPipeValve",
                                          true,
                                          B::EVENT_SPECIAL_DOWN | B::EVENT_SPECIAL_UP,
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
                                          4,
                                          B::TEARDOWN_ROPE_LOGIC_INFO};
    return row;
}

// Tells whether the voice still sounds and, if not, resets it to -1 so that a finished voice
// number is not used again. A true result also means that the sound device is not null, which
// StopWhoosh relies on.
bool Playing(FSoundDevice* sound, ZBWiiPart::Sample& sample) {
    if (sample.Voice < 0) return false;
    if (sound && sound->IsPlaying(sample.Voice)) return true;
    sample.Voice = -1;
    return false;
}
}  // namespace zbwiisteampipevalve

// The starting torque is the negative one because the flip flag's unflipped state turns that way;
// FlipModel keeps the two in step later.
ZBWiiSteamPipeValve::ZBWiiSteamPipeValve()
    : m_iState(STATE_CLOSED),
      m_pSkeleton(nullptr),
      m_iBaseBone(-1),
      m_iHandleBone(-1),
      m_HandleRest(FMatrix4::IDENTITY),
      m_bTurning(0),
      m_iRopeSlot(-1),
      m_pWhooshRumble(nullptr),
      m_fRumbleTimer(0.0f),
      m_pJetSystem(nullptr),
      m_pJetCluster(nullptr),
      m_fSpawnTimer(0.0f),
      m_bJetOn(0),
      m_pJetEmitter(nullptr),
      m_iLogicOutTag(-1),
      m_fTurnTorque(-TURN_TORQUE),
      m_pJetLevel(nullptr) {
    using namespace zbwiisteampipevalve;
    ClearEntityFlags(kReady);
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(90.0f);
    m_Highlight.Scale = FVector3(0.8f, 0.8f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.3f, 0.0f);
    // Each entry gives the address of the member that receives the loaded object, so these members
    // have to keep their place and type while the job runs. EventJobDone still checks the pointers
    // it uses.
    const JobEntry entries[] = {
        {"SteamPipeValve", "SteamPipeValveModel", reinterpret_cast<FObject**>(GetModelHandle()),
         FModel::StaticGetClass()},
        {"SteamPipeValve", "SteamPipeValveWhooshRumble", reinterpret_cast<FObject**>(&m_pWhooshRumble),
         FInputEffect::StaticGetClass()},
        {"SteamPipeValve", "SteamPipeValveWhooshSample", reinterpret_cast<FObject**>(&m_WhooshSample.Sound),
         FSample::StaticGetClass()},
        {"SteamPipeValve", "SteamPipeValvePSys", reinterpret_cast<FObject**>(&m_pJetSystem),
         FParticleSystem::StaticGetClass()},
        {"PartDescriptions", "SteamPipeValveDesc", &m_pDescription, nullptr},
        {"PartsCommon", "SteamPipeDefaultSteamPSys", reinterpret_cast<FObject**>(&m_pParticleSystem),
         FParticleSystem::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

// The emitter is destroyed through its system and under the system's lock, so this comes before
// the system is released. The valve's own count on the emitter, taken in EventJobDone, keeps the
// pointer good until its release further down.
ZBWiiSteamPipeValve::~ZBWiiSteamPipeValve() {
    FtSafeRelease(m_pSkeleton);
    FtSafeRelease(m_WhooshSample.Sound);
    FtSafeRelease(m_pWhooshRumble);
    if (m_pJetEmitter && m_pJetSystem) {
        FLocked lock(m_pJetSystem);
        m_pJetSystem->DestroyEmitter(m_pJetEmitter);
    }
    FtSafeRelease(m_pJetSystem);
    FtSafeRelease(m_pJetCluster);
    FtSafeRelease(m_pJetEmitter);
    FtSafeRelease(m_pJetLevel);
}

void ZBWiiSteamPipeValve::Serialize(FArchive& archive) { ZBWiiSteamPipeBase::Serialize(archive); }
void ZBWiiSteamPipeValve::PostLoad() { ZBWiiSteamPipeBase::PostLoad(); }
void ZBWiiSteamPipeValve::Spawned() { ZBWiiSteamPipeBase::Spawned(); }

// ---- build ---------------------------------------------------------------------------

void ZBWiiSteamPipeValve::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiisteampipevalve;
    using S = ZBWiiSkeletalDevice;
    ZBWiiSteamPipeBase::EventJobDone(sender, arguments);
    // The valve builds itself once.
    if (GetPipeSlotCount() > 0) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    FtSafeRelease(m_pSkeleton);
    // The valve poses its own copy of the skeleton, so a flip of this valve does not turn the
    // handle of another one.
    m_pSkeleton = S::CopySkeleton(instance);
    if (m_pSkeleton) {
        m_iBaseBone = S::FindBone(m_pSkeleton, "RootBone");
        // The bone is looked up by exactly this spelling, so the name has to stay equal to the one
        // in the model.
        m_iHandleBone = S::FindBone(m_pSkeleton, "RotationtBone");
        // FlipModel computes both poses from this saved rest pose and never from the current one,
        // so repeated flips do not add up.
        m_HandleRest = S::BoneLocal(m_pSkeleton, m_iHandleBone);
    }
    // The wheel turns on its hinge; the pipe holds still.
    FSkeletalModel* model = S::ModelOf(this);
    if (instance && model && model->GetPhysicsSetup() && m_iBaseBone >= 0 && m_iHandleBone >= 0) {
        // The hinge goes into a copy of the physics setup, as its limits and motor differ from
        // valve to valve with the flip. The local reference is released once the instance has been
        // given the setup.
        if (FPhysicsSetup* setup = S::CopyPhysicsSetup(model, m_iHandleBone)) {
            S::Hinge hinge;
            hinge.Base = m_iBaseBone;
            hinge.Body = m_iHandleBone;
            hinge.Anchor = S::BoneTagOrigin(m_pSkeleton, "Joint");
            hinge.Flags = FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR;
            // The upper limit is not set here; the FlipModel call at the end of the build sets
            // both limits and the motor.
            hinge.Lower = -LIMIT;
            hinge.Speed = SPRING_SPEED;
            hinge.Torque = SPRING_TORQUE;
            S::AppendHinge(setup, hinge);
            S::GiveSetup(instance, setup);
            setup->Release();
        }
    }
    FModel* drawn = GetModel();
    const int32_t bracket = drawn ? drawn->FindPart(0, FName("SteamPipeValveBracket")) : -1;
    const int steam1 = FindTag(FName("Steam1"));
    const int steam2 = FindTag(FName("Steam2"));
    // The order counts: pipe slot 0 is Steam1, the end Start aims the jet from, and it has no
    // bracket (-1). Pipe slot 1 is Steam2 with the bracket. The transforms below are added in the
    // same order, with identity standing in for a missing tag.
    AddPipeSlot(steam1, -1);
    AddPipeSlot(steam2, bracket);
    AddPipeSlotTransform(steam1 >= 0 ? GetTagTransform(steam1) : FMatrix4::IDENTITY);
    AddPipeSlotTransform(steam2 >= 0 ? GetTagTransform(steam2) : FMatrix4::IDENTITY);
    if (m_pSteamValue) {
        // Diameter 0 is the closed valve; Tick raises it to 1 on opening.
        m_pSteamValue->SetDiameter(0.0f);
        m_pSteamValue->SetVolume(1.0f);
    }
    // The rope slot is tied to the handle bone rather than the pipe, so it belongs to the part
    // that turns. The test for -1 keeps it from being added twice.
    if (m_iRopeSlot == -1) m_iRopeSlot = AddConnectSlot(SLOT_SOCKET, FindTag(FName("Rope")), FName("Rope"), m_iHandleBone);
    FLevel* level = GetLevel();
    if (m_pJetSystem) {
        {
            FLocked lock(m_pJetSystem);
            m_pJetEmitter = m_pJetSystem->CloneEmitter(FName("SteamPipeValveEmitter"), FName::NONE,
                                                       level ? level->GetClusterIndex() : 0);
        }
        // This count belongs to the valve and is given back in the destructor.
        if (m_pJetEmitter) m_pJetEmitter->AddRef();
        if (level) {
            level->AddParticleSystem(m_pJetSystem);
            // The level is kept and counted so that Destroyed takes the particle system out of the
            // very level it was added to.
            FtReplaceCounted(m_pJetLevel, level);
        }
        m_pJetSystem->Play();
        FtReplaceCounted(m_pJetCluster, m_pJetSystem->FindCluster(FName("SteamPipeValveCluster")));
    }
    m_iLogicOutTag = FindTag(FName("LogicOut"));
    if (AddLogicValue(this, kLogicValueFlags)) AddLogicOutShape(this, m_iLogicOutTag);
    // The unflipped hinge, whatever the flag said.
    SetFlipped(1);
    FlipModel(0);
    m_WhooshSample.PlayFlags |= kLooping;
    UpdatePartVisibility();
    UpdateModelInstance();
}

// Switches the valve between its two mirrored forms. Unflipped, the wheel moves between -LIMIT and
// 0; flipped, between 0 and LIMIT. With positive constants the motor drives it back to 0 in both
// forms, while the turn torque pushes it away from 0.
void ZBWiiSteamPipeValve::FlipModel(int flip) {
    using namespace zbwiisteampipevalve;
    // Customize passes its value on unchecked, so any nonzero number is brought to 1 before it is
    // compared with the flag and stored.
    flip = flip ? 1 : 0;
    if (GetFlipped() == flip) return;
    SetFlipped(flip);
    if (m_pSkeleton && m_iHandleBone >= 0) {
        FMatrix4 turn;
        FtMatrixRotationZ(&turn, flip ? kPi : 0.0f);
        ZBWiiSkeletalDevice::SetBoneLocal(m_pSkeleton, m_iHandleBone, turn * m_HandleRest);
    }
    // Set before the early return below, so the torque's direction follows the flag even when the
    // instance has no hinge yet.
    m_fTurnTorque = flip ? TURN_TORQUE : -TURN_TORQUE;
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    FPhysicsSetup::Joint* joint = setup && setup->GetJointCount() > 0 ? setup->GetJoint(0) : nullptr;
    // The cast below holds only for a revolute joint, so a missing joint or another type ends the
    // flip here with pose and torque already changed.
    if (!joint || joint->Type != FPhysicsSetup::JOINT_REVOLUTE) return;
    auto* hinge = static_cast<FPhysicsSetup::RevoluteJoint2D*>(joint);
    hinge->SetLowerLimit(flip ? 0.0f : -LIMIT);
    hinge->SetUpperLimit(flip ? LIMIT : 0.0f);
    hinge->SetMotorVelocity(flip ? -SPRING_SPEED : SPRING_SPEED);
    hinge->SetMaxMotorForce(SPRING_TORQUE);
}

// ---- the static chain ----------------------------------------------------------------

int ZBWiiSteamPipeValve::IsPipeStatic() { return 1; }

// The argument is ignored, since IsPipeStatic answers 1 in all cases; only the brackets are
// brought up to date.
void ZBWiiSteamPipeValve::SetPipeStatic(int) { UpdateBracketVisibility(1); }

int ZBWiiSteamPipeValve::IsBracketVisible(int slot) {
    // Goes from connect slot to pipe slot to model part. The Steam1 end has part -1 and therefore
    // reports 0.
    const int32_t bracket = GetBracketPart(FindPipeSlot(slot));
    FModelInstance* instance = GetModelInstance();
    FModelInstance::Part* part = instance && bracket >= 0 ? instance->GetPart(0, bracket) : nullptr;
    return part && (part->GetPartFlags() & MODEL_PART_SHOWN) ? 1 : 0;
}

// ---- the run -------------------------------------------------------------------------

float ZBWiiSteamPipeValve::HandleAngle() const {
    using namespace zbwiisteampipevalve;
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    if (!skeleton || m_iHandleBone < 0) return 0.0f;
    const FMatrix4 m = ZBWiiSkeletalDevice::BoneLocal(skeleton, m_iHandleBone);
    const FVector3 x(1.0f, 0.0f, 0.0f);
    FVector3 d;
    FtVec3TransformNormal(&d, &x, &m);
    // The clamp keeps a rounding error such as 1.0000001 from turning the arc cosine into NaN.
    float angle = std::acos(std::fmin(std::fmax(d.x, -1.0f), 1.0f));
    if (GetFlipped()) angle -= kPi;
    return angle;
}

void ZBWiiSteamPipeValve::SetOutputs(bool high, uint32_t mask) { ZBWiiSignalSteps::SetOutputs(this, high, mask); }

// Can be called at any time, also with no device or no voice; afterwards the voice is -1 in every
// case.
void ZBWiiSteamPipeValve::StopWhoosh() {
    FSoundDevice* sound = GetSoundDevice();
    if (zbwiisteampipevalve::Playing(sound, m_WhooshSample)) sound->StopSound(m_WhooshSample.Voice);
    m_WhooshSample.Voice = -1;
}

void ZBWiiSteamPipeValve::Start() {
    using namespace zbwiisteampipevalve;
    ZBWiiSteamPipeBase::Start();
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        // Without gravity the handle's own weight does not turn the wheel; what moves it is the
        // motor, the turn torque and outside forces.
        if (m_iHandleBone >= 0) device->EnableGravity(this, m_iHandleBone, 0);
        ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    }
    // The jet's place is computed from the entity transform just below, so a pending change has to
    // be worked in first.
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    const int steam1 = GetConnectSlotTagID(GetPipeSlot(0));
    const FMatrix4 w = (steam1 >= 0 ? GetTagTransform(steam1) : FMatrix4::IDENTITY) * GetTransform();
    if (m_pJetEmitter) {
        const FVector3 zero(0.0f, 0.0f, 0.0f), x(1.0f, 0.0f, 0.0f);
        FVector3 at, d;
        FtVec3TransformCoord(&at, &zero, &w);
        FtVec3TransformNormal(&d, &x, &w);
        float a = std::acos(std::fmin(std::fmax(d.x, -1.0f), 1.0f));
        // The arc cosine covers only 0 to pi, so directions pointing down are mirrored to the rest
        // of the circle. For d = (0, -1) it gives pi/2, which becomes 3pi/2.
        if (d.y < 0.0f) a = 2.0f * kPi - a;
        FMatrix4 quarter, turn;
        FtMatrixRotationZ(&quarter, -kPi / 2.0f);
        FtMatrixRotationZ(&turn, a);
        // The quarter turn back brings the emitter's y axis onto x, and the second turn brings it
        // onto the pipe end's direction. For d = (0, -1) the sum is -pi/2 + 3pi/2 = pi, which
        // points y downwards.
        const FMatrix4 aim = quarter * turn;
        FQuaternion q;
        FtQuaternionRotationMatrix(&q, &aim);
        m_pJetEmitter->SetPosition(at);
        m_pJetEmitter->SetRotation(q);
    }
    if (m_pSteamValue) {
        // A run begins closed and without steam, whatever the build or an earlier run left in the
        // value.
        m_pSteamValue->Volume = 0.0f;
        m_pSteamValue->Pressure = 0.0f;
        m_pSteamValue->Diameter = 0.0f;
    }
}

// Works in a fixed order: state from the angle, then jet on or off, then particles, sound and
// torque. The later steps use the flag set by the earlier ones in the same call. A hidden valve
// runs only the base's part.
void ZBWiiSteamPipeValve::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiisteampipevalve;
    ZBWiiSteamPipeBase::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    const float angle = std::fabs(HandleAngle());
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    float level = m_pSteamValue ? m_pSteamValue->Pressure : 0.0f;
    // The level goes into the spawn timer and the sound volume, where one infinite or NaN value
    // would spoil the timer for good.
    if (!std::isfinite(level)) level = 0.0f;
    if (m_iState == STATE_CLOSED) {
        // Both angle tests are strict, so a wheel standing exactly at OPEN_ANGLE keeps its present
        // state.
        if (angle > OPEN_ANGLE) {
            m_iState = STATE_OPEN;
            // The outputs carry the operating player's bit only while someone operates the valve;
            // a wheel turned by other means sends 0.
            SetOutputs(true, operated ? GetInteractive().PlayerBit : 0u);
            if (m_pSteamValue) {
                m_pSteamValue->SetDiameter(1.0f);
                m_pSteamValue->SetVolume(1.0f);
            }
            // On opening, any pressure above 0 starts the jet; from the next tick on JET_LEVEL
            // decides whether it stays.
            if (m_pJetEmitter && level > 0.0f) {
                m_bJetOn = 1;
                m_fSpawnTimer = 0.0f;
            }
        }
    } else {
        if (operated) {
            // InteractionStop and Stop leave the timer at 0, so the first operated tick with the
            // valve already open can rumble at once. The timer also restarts when no jet is on,
            // and then no effect is played for that period.
            m_fRumbleTimer -= dt;
            if (m_fRumbleTimer <= 0.0f) {
                m_fRumbleTimer = RUMBLE_PERIOD;
                FInputDevice* device = GetInputDevice();
                if (m_bJetOn && device && m_pWhooshRumble) {
                    device->StartEffect(GetInteractive().DeviceIndex, m_pWhooshRumble);
                }
            }
        }
        // At exactly JET_LEVEL neither branch is taken and the jet stays as it was.
        if (level > JET_LEVEL && !m_bJetOn) {
            m_bJetOn = 1;
            m_fSpawnTimer = 0.0f;
        } else if (level < JET_LEVEL && m_bJetOn) {
            m_bJetOn = 0;
        }
        if (angle < OPEN_ANGLE) {
            m_iState = STATE_CLOSED;
            SetOutputs(false, 0);
            if (m_pSteamValue) {
                m_pSteamValue->SetDiameter(0.0f);
                m_pSteamValue->SetVolume(0.0f);
            }
            if (m_pJetEmitter) m_bJetOn = 0;
        }
    }
    // The jet: one particle each time the timer runs out, faster with more steam.
    if (m_bJetOn && m_pJetCluster && m_pJetEmitter) {
        // The timer runs at the speed of the steam level: at 100 a particle comes about every
        // SPAWN_INTERVAL, at 50 about half as often, and at 0 the timer stands still. It starts
        // from 0, so the first particle comes in the tick that turns the jet on. One tick spawns
        // at most one particle.
        m_fSpawnTimer -= dt * (level / 100.0f);
        if (m_fSpawnTimer < 0.0f) {
            m_fSpawnTimer = SPAWN_INTERVAL;
            FLevel* owner = GetLevel();
            m_pJetCluster->Lock();
            m_pJetCluster->SpawnParticle(m_pJetEmitter, nullptr, owner ? owner->GetClusterIndex() : 0);
            m_pJetCluster->Unlock();
        }
    }
    FSoundDevice* sound = GetSoundDevice();
    if (m_bJetOn) {
        ZBWiiGame* game = GetGame();
        const float fx = game ? game->GetEffectsVolume() : 1.0f;
        // Playing also forgets a voice that has ended, so the whoosh is started anew if it was cut
        // off while the jet is still on.
        if (sound && !Playing(sound, m_WhooshSample)) {
            const int player = GetInteractive().UserIndex;
            // Only a user index from 0 to 3 is passed on as the player for the sound; otherwise -1
            // is passed and the volume is not scaled by OPERATED_VOLUME.
            const bool remote = operated && player >= 0 && player < 4;
            const int voice = sound->PlaySound(m_WhooshSample.Sound, uint32_t(m_WhooshSample.PlayFlags),
                                               FSoundDevice::CHANNEL_ANY, remote ? player : -1);
            m_WhooshSample.Voice = voice >= 0 ? voice : -1;
            if (voice >= 0) {
                const float scale = remote ? OPERATED_VOLUME : 1.0f;
                // The level counts as a percentage: effects volume 0.8, level 50, scale 1 and
                // sample volume 1 give 0.4.
                sound->SetVolume(voice, fx * scale * level / 100.0f * m_WhooshSample.Volume);
                sound->SetSoundPosition(voice, GetPosition());
            }
        } else if (sound) {
            sound->SetVolume(m_WhooshSample.Voice, fx * level / 100.0f * m_WhooshSample.Volume);
        }
    } else {
        StopWhoosh();
    }
    // The torque is given anew in each tick and needs both flags. Once the button is let go it
    // stops, and the hinge motor can turn the wheel back towards closed.
    if (m_bTurning && operated && m_iHandleBone >= 0) {
        if (FPhysicsDevice* device = GetPhysicsDevice()) {
            device->AddTorque(this, m_iHandleBone, FVector3(0.0f, 0.0f, m_fTurnTorque), 0);
        }
    }
}

void ZBWiiSteamPipeValve::PreDraw(const unsigned long long& frame) {
    ZBWiiSteamPipeBase::PreDraw(frame);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// Takes back what the run changed: the sound, the skeleton handed over in Start, the timers, the
// particles still in the buffer and the steam value. The outputs go low before the base's stop.
void ZBWiiSteamPipeValve::Stop() {
    StopWhoosh();
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    m_fRumbleTimer = 0.0f;
    m_iState = STATE_CLOSED;
    FLevel* level = GetLevel();
    if (m_pJetCluster) m_pJetCluster->EmptyBuffer(level ? level->GetClusterIndex() : 0);
    m_bJetOn = 0;
    m_fSpawnTimer = 0.0f;
    if (m_pJetEmitter) m_pJetEmitter->Disable();
    if (m_pSteamValue) {
        m_pSteamValue->Volume = 0.0f;
        m_pSteamValue->Diameter = 0.0f;
        m_pSteamValue->Pressure = 0.0f;
    }
    SetOutputs(false, 0);
    ZBWiiSteamPipeBase::Stop();
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiSteamPipeValve::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiSteamPipeValve::SpecialDown);
    handlers.SpecialUp = static_cast<FObject::HANDLER>(&ZBWiiSteamPipeValve::SpecialUp);
    ZBWiiPartBehaviours::DragInteractionStart(this, zbwiisteampipevalve::Operation(), handlers, interactive);
}

void ZBWiiSteamPipeValve::InteractionStop() {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiSteamPipeValve::SpecialDown);
    handlers.SpecialUp = static_cast<FObject::HANDLER>(&ZBWiiSteamPipeValve::SpecialUp);
    m_fRumbleTimer = 0.0f;
    // Cleared here because the button may still be held when the operation ends, and its release
    // would then no longer reach SpecialUp.
    m_bTurning = 0;
    // Lets the events go, then the base's stop (cursor back, flag cleared).
    ZBWiiPartBehaviours::DragInteractionStop(this, zbwiisteampipevalve::Operation(), handlers, nullptr);
}

// A direct interaction has no button to hold, so the wheel turns from the start. The operated flag
// is raised as well, because Tick applies the torque only with both.
void ZBWiiSteamPipeValve::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiSteamPipeBase::InteractionDirectStart(interactive);
    m_bTurning = 1;
    RaisePartFlags(PART_OPERATED);
}

void ZBWiiSteamPipeValve::InteractionDirectStop() {
    m_bTurning = 0;
    ClearPartFlags(PART_OPERATED);
    ZBWiiSteamPipeBase::InteractionDirectStop();
}

// Events that FromOperator does not accept leave the flag alone; SpecialUp applies the same test.
void ZBWiiSteamPipeValve::SpecialDown(FObject*, void* arguments) {
    if (ZBWiiDragTurn::FromOperator(this, arguments)) m_bTurning = 1;
}

void ZBWiiSteamPipeValve::SpecialUp(FObject*, void* arguments) {
    if (ZBWiiDragTurn::FromOperator(this, arguments)) m_bTurning = 0;
}

// ---- placement and life --------------------------------------------------------------

void ZBWiiSteamPipeValve::Loose(int loose) { ZBWiiPartBehaviours::RopeLoose(this, loose); }

void ZBWiiSteamPipeValve::Show(int show) {
    ZBWiiPartBehaviours::RopeShow(this, show);
    // Hiding lets the steam neighbours go; showing the valve again does not join them here.
    if (!show) DisconnectSlotsNamed(FName("SteamSystem"));
}

// Partners on slots other than steam, such as ropes and logic parts, are destroyed with the valve,
// while steam neighbours are only disconnected. The loop comes first because it finds the partners
// through slots that the disconnects below clear.
void ZBWiiSteamPipeValve::Destroyed() {
    const FName steam("SteamSystem");
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = GetConnectSlotPart(i);
        if (partner && GetConnectSlotSystem(i) != steam) partner->Destroy(0);
    }
    DisconnectSlotsNamed(FName("Logic"));
    DisconnectSlotsNamed(FName("Rope"));
    DisconnectSlotsNamed(steam);
    if (m_pJetEmitter) m_pJetEmitter->Disable();
    StopWhoosh();
    // Uses the level remembered at build time and releases it afterwards; the system itself is
    // held until the destructor.
    if (m_pJetLevel && m_pJetSystem) m_pJetLevel->RemoveParticleSystem(m_pJetSystem);
    FtSafeRelease(m_pJetLevel);
    ZBWiiSteamPipeBase::Destroyed();
}

// Destroys the joined ropes but leaves logic and steam partners in place. As in Destroyed, the
// partners are looked up before their slots are disconnected.
void ZBWiiSteamPipeValve::DropRopes() {
    const FName rope("Rope");
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = GetConnectSlotSystem(i) == rope ? GetConnectSlotPart(i) : nullptr;
        if (partner) partner->Destroy(0);
    }
    DisconnectSlotsNamed(rope);
}

void ZBWiiSteamPipeValve::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
    } else if (name == FName("Flip")) {
        // The ropes are dropped even when the value equals the present flag and FlipModel itself
        // changes nothing.
        FlipModel(value.Value);
        DropRopes();
    }
}

int32_t ZBWiiSteamPipeValve::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    if (name == FName("Flip")) return GetFlipped();
    return 0;
}

int ZBWiiSteamPipeValve::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    const int joined = ZBWiiSteamPipeBase::Connect(slot, partnerSlot, partner, state);
    // A join may use up the free logic output, so another shape is added when NeedNewLogicOut asks
    // for one. Export writes the resulting count.
    if (joined && NeedNewLogicOut(this)) AddLogicOutShape(this, m_iLogicOutTag);
    return joined;
}

int ZBWiiSteamPipeValve::Disconnect(int slot) { return ZBWiiSteamPipeBase::Disconnect(slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiSteamPipeValve::Export(FArchive* archive) {
    ZBWiiSteamPipeBase::Export(archive);
    if (!archive) return 1;
    const int outputs = std::min(GetLogicOutCount(), MAX_LOGIC_OUTS);
    *archive << uint16_t(GetRotationStep()) << uint8_t(GetPartInteractiveFlags() & 0xF)
             << uint32_t(GetFlipped() ? 1 : 0) << uint8_t(outputs);
    return 1;
}

int ZBWiiSteamPipeValve::Import(FArchive* archive) {
    ZBWiiSteamPipeBase::Import(archive);
    if (!archive) return 1;
    uint16_t rotation = 0;
    uint8_t players = 0, outputs = 0;
    uint32_t flip = 0;
    *archive >> rotation >> players >> flip >> outputs;
    // The whole tail is read into locals first, so a short record leaves rotation, players, flip
    // and outputs as they were. The return value is 1 in this case too; the failure shows only in
    // the archive.
    if (archive->IsFailed()) return 1;
    RotateToGrid(rotation);
    SetPartInteractiveFlags(players & 0xF);
    SetPipeStatic(1);
    FlipModel(flip != 0 ? 1 : 0);
    // Up to the 255 outputs a record can count, as far as the slots hold them.
    for (int i = 1; i < int(outputs) && GetLogicOutCount() < MAX_LOGIC_OUTS; i++) {
        if (AddLogicOutShape(this, m_iLogicOutTag) < 0) break;
    }
    return 1;
}
