/*
 * Runs a pump-driven water gun whose nozzle follows the operating player's motion input. A press
 * from the player sets the pump state, and Tick drives the pump's slider motor, measures how far
 * the pump bone has sunk, raises the logic output at the bottom and turns a fast downward stroke
 * into spray time. While that time lasts, the emitter, the wind cone and the water source are on
 * together. EventJobDone must have built skeleton, joints, shapes and emitter before any of this
 * has an effect, so the other methods test for null. In the editor the pose is written to the
 * gun's own skeleton copy; Start takes the device's skeleton and Stop hands the copy back.
 */
#include "game/parts/zbwiiwatergun.h"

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
#include "engine/graphics/bone.h"
#include "engine/graphics/morph.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/shader.h"
#include "engine/system/textdevice.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/sliderjoint2d.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"

FIMPLEMENT_CLASS(ZBWiiWaterGun, ZBWiiPart)


namespace zbwiiwatergun {
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kLogicValueFlags = 4;
constexpr uint32_t kSystemValueFlags = 1;
FName AccelerationEvent() { return FName("Acceleration"); }
FName SpecialDownEvent() { return FName("SpecialDown"); }
FName CursorChangeEvent() { return FName("CursorChange"); }

// The translation sits in the fourth column of the matrix, so the origin is read from m[row][3].
FVector3 Origin(const FMatrix4& m) { return FVector3(m.m[0][3], m.m[1][3], m.m[2][3]); }

// The level's first living level info, or null.
VURorAvuveDezi* LevelInfo(FLevel* level) {
    // The null test is part of the loop condition, so a null level falls through to the null
    // result.
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        // Destroyed entities can still be in the list; their gravity setting must not be used.
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        if (entity->IsKindOf(VURorAvuveDezi::StaticGetClass())) return static_cast<VURorAvuveDezi*>(entity);
    }
    return nullptr;
}
}  // namespace zbwiiwatergun

ZBWiiWaterGun::ZBWiiWaterGun()
    : m_fStroke(STROKE),
      m_iPumpState(PUMP_IDLE),
      m_pSkeleton(nullptr),
      m_pNozzleMorph(nullptr),
      m_pBodyMorph(nullptr),
      m_fStoredAngle(0.0f),
      m_iColor(4),
      m_iBodyPart(-1),
      m_iPumpBone(-1),
      m_PumpRest(FMatrix4::IDENTITY),
      m_PumpRestLocal(FMatrix4::IDENTITY),
      m_iNozzleBone(-1),
      m_iNozzlePart(-1),
      m_NozzleRest(FMatrix4::IDENTITY),
      m_fNozzleAngle(0.0f),
      m_fAimTarget(0.0f),
      m_fPumpRatio(0.0f),
      m_iBaseBone(-1),
      m_BaseRest(FMatrix4::IDENTITY),
      m_iNozzleTag(-1),
      m_pWindCone(nullptr),
      m_pWindData(nullptr),
      m_apReceivers{},
      m_NozzleTag(FMatrix4::IDENTITY),
      m_pWaterValue(nullptr),
      m_pWaterPoint(nullptr),
      m_pWaterData(nullptr),
      m_iInfoOutTag(-1),
      m_iLogicOutTag(-1),
      m_pPSys(nullptr),
      m_pEmitter(nullptr),
      m_fSprayAmount(0.0f),
      m_grSpraySample(),
      m_uDirectMask(0),
      m_vAcceleration(0.0f, 0.0f, 0.0f),
      m_bCloned(false),
      m_pParticleLevel(nullptr),
      m_bComplete(false) {
    using namespace zbwiiwatergun;
    for (FMatrix4& m : m_aReceiverMatrices) m = FMatrix4::IDENTITY;
    // A new gun is neither drawn nor ticked, and Tick also leaves early while the part is not
    // visible.
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(0.5f, 0.5f);
    m_Highlight.Scale = FVector3(0.8f, 1.0f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.5f, 0.0f);
    FClass* shader = FShader::StaticGetClass();
    FClass* morph = FMorphAnimation::StaticGetClass();
    // The entries hold the addresses of members to be filled when the job is done. Until then
    // those members are null, which is why their users test them first. EventJobDone carries on
    // with the build from what has arrived.
    const JobEntry entries[] = {
        {"WaterGun", "WaterGunModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "WaterGunDesc", &m_pDescription, nullptr},
        {"WaterGun", "WaterGunBody1Shader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"WaterGun", "WaterGunBody2Shader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"WaterGun", "WaterGunBody3Shader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"WaterGun", "WaterGunBody4Shader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"WaterGun", "WaterGunBody5Shader", reinterpret_cast<FObject**>(&m_apColorShaders[4]), shader},
        {"WaterGun", "WaterSpraySample", reinterpret_cast<FObject**>(&m_grSpraySample.Sound), FSample::StaticGetClass()},
        {"WaterGun", "WaterGunAnimation", reinterpret_cast<FObject**>(&m_pNozzleMorph), morph},
        {"WaterGun", "WaterGunExpandAnimation", reinterpret_cast<FObject**>(&m_pBodyMorph), morph},
        {"WaterGun", "WaterGunPSys", reinterpret_cast<FObject**>(&m_pPSys), FParticleSystem::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiWaterGun::~ZBWiiWaterGun() {
    FtSafeRelease(m_grSpraySample.Sound);
    // The emitter belongs to the particle system, so it is destroyed there, under the system's
    // lock, while both pointers are still held. Releasing the system first would leave nothing to
    // destroy it through.
    if (m_pEmitter && m_pPSys) {
        FLocked lock(m_pPSys);
        m_pPSys->DestroyEmitter(m_pEmitter);
    }
    // Balances the AddRef made in EventJobDone after the emitter was cloned.
    FtSafeRelease(m_pEmitter);
    FtSafeRelease(m_pPSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pWaterData);
    FtSafeRelease(m_pWaterPoint);
    FtSafeRelease(m_pWaterValue);
    FtSafeRelease(m_pWindCone);
    FtSafeRelease(m_pWindData);
    for (ZBWiiSystemValue::PointShape*& point : m_apReceivers) FtSafeRelease(point);
    FtSafeRelease(m_pNozzleMorph);
    FtSafeRelease(m_pBodyMorph);
    FtSafeRelease(m_pSkeleton);
}

// ---- laws ----------------------------------------------------------------------------

float ZBWiiWaterGun::AimTarget(float accelerationX, bool flipped) {
    // A reading that is not finite counts as 0, a level controller, so that no NaN reaches the
    // target angle.
    if (!std::isfinite(accelerationX)) accelerationX = 0.0f;
    // Maps -1 to 1 onto half a turn. Unflipped, a reading of 1 gives t = 0 and 1.511 rad, 0 gives
    // t = 0.5 and about -0.06 rad, and -1 gives t = 1 and -1.63 rad. The flipped range is the same
    // one turned back by 3.141, so a reading of 0 then gives about -3.2 rad.
    const float t = 0.5f * (1.0f - accelerationX);
    return flipped ? -1.63f - 3.141f * t : 1.511f - 3.141f * t;
}

// Gives the motor speed that turns the nozzle towards the target, where (wx, wy) is the nozzle's
// own -x axis in the world. The size is 1 minus the cosine of the angle between the two
// directions, so it grows from 0 when aligned to twice the gain when opposite. Comparing
// directions instead of angles avoids any wrap at a full turn.
float ZBWiiWaterGun::NozzleSpeed(float target, float wx, float wy) {
    if (!std::isfinite(target) || !std::isfinite(wx) || !std::isfinite(wy)) return 0.0f;
    // u: (-1, 0) turned by the target.
    const float ux = -std::cos(target), uy = -std::sin(target);
    float e = 1.0f - std::clamp(ux * wx + uy * wy, -1.0f, 1.0f);
    // A dead zone: an error below 0.01 is a deviation of about 8 degrees or less, and the motor
    // then rests instead of hunting around the target.
    if (e < 0.01f) e = 0.0f;
    // The cross product tells the side. With target 0, u is (-1, 0); a nozzle a quarter turn ahead
    // has w = (0, -1), the product is 1, e is 1 and the speed is -NOZZLE_GAIN, which turns it
    // back.
    return ux * wy - uy * wx >= 0.0f ? -NOZZLE_GAIN * e : NOZZLE_GAIN * e;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiWaterGun::SetPumpMotor(float speed) {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    // The pump's slider is expected in slot 1 and the nozzle's hinge in slot 0, matching the order
    // in which EventJobDone appends them. The class test below keeps a different joint from being
    // cast wrongly.
    FJoint* joint = instance && instance->GetJointSlotCount() > 1 ? instance->GetJointSlot(1) : nullptr;
    if (!joint || !joint->IsKindOf(FSliderJoint2D::StaticGetClass())) return;
    auto* slider = static_cast<FSliderJoint2D*>(joint);
    // Tick asks for the same speed on many steps in a row; the joint is marked changed only when
    // the speed really differs.
    if (slider->MotorSettings.Speed == speed) return;
    slider->MotorSettings.Speed = speed;
    slider->Changed |= FSliderJoint2D::CHANGED_MOTOR;
}

void ZBWiiWaterGun::SetNozzleMotor(float speed) {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FJoint* joint = instance && instance->GetJointSlotCount() > 0 ? instance->GetJointSlot(0) : nullptr;
    if (!joint || !joint->IsKindOf(FRevoluteJoint2D::StaticGetClass())) return;
    auto* revolute = static_cast<FRevoluteJoint2D*>(joint);
    revolute->MotorSettings.Speed = speed;
    // The changed flag goes with the new speed, as in SetPumpMotor, but here it is raised on each
    // call because the speed follows the aiming error.
    revolute->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
}

void ZBWiiWaterGun::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiiwatergun;
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    // The base part ticks in any case; what follows belongs to a visible gun in a running level.
    if (!IsVisible() || !level || level->IsEditor()) return;
    // A NaN here would pass through the clamp of the spray amount below and stay there for good.
    if (!std::isfinite(dt)) dt = 0.0f;
    // The output is put low at the start of each step and raised again further down if the pump is
    // at the bottom, so it falls by itself as soon as the pump leaves.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);

    // 2. The pump's depth.
    FSkeleton* current = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    const float rest = m_PumpRest.m[1][3];
    float height = rest;
    if (current && m_iPumpBone >= 0 && m_iPumpBone < current->GetBoneCount()) {
        // The clamp keeps a bone thrown far off by the physics from giving an absurd depth.
        // Without a pump bone the height stays at rest, and depth and ratio are 0.
        height = std::clamp(current->GetBoneTransform(m_iPumpBone).m[1][3], PUMP_LOWEST, PUMP_HIGHEST);
    }
    // Depth counts downward from rest. With a rest height of 1.0, a bone at 0.8 and a stroke of
    // 0.4, the depth is 0.2 and the ratio 0.5.
    const float depth = rest - height;
    const float ratio = m_fStroke > 0.0f ? depth / m_fStroke : 0.0f;
    // Old ratio minus new, so it is negative on the way down and positive on the way up. It is the
    // movement within one tick, not per second, and the spray thresholds below are compared with
    // it as such.
    const float change = m_fPumpRatio - ratio;
    m_fPumpRatio = ratio;

    // 3. Pump and nozzle, only for a gun some player may use.
    if (GetPartInteractiveFlags() != 0) {
        // A press runs idle, pressing, returning, idle. The depth decides each change after the
        // first, so a pump that is held up by something stays in its state until it gets there.
        // The motor turns round on the tick after the bottom is reached.
        if (m_iPumpState == PUMP_PRESSING) {
            SetPumpMotor(-PUMP_SPEED);
            if (depth >= m_fStroke) m_iPumpState = PUMP_RETURNING;
        } else if (m_iPumpState == PUMP_RETURNING) {
            SetPumpMotor(PUMP_SPEED);
            // The small tolerance lets the pump count as returned although the physics may never
            // bring it back to exactly 0.
            if (depth <= 0.001f) {
                m_iPumpState = PUMP_IDLE;
                if (m_pEmitter) m_pEmitter->Disable();
            }
        }
        m_fAimTarget = AimTarget(m_vAcceleration.x, GetFlipped() != 0);
        // With nobody operating the gun, or no palette entry to read the nozzle from, the motor is
        // told to stand still and the nozzle does not chase the last reading.
        float speed = 0.0f;
        if (GetPartFlags() & PART_OPERATED) {
            FMatrix4 palette;
            if (ZBWiiSkeletalDevice::PaletteEntry(this, m_iNozzlePart, m_iNozzleBone, &palette)) {
                const FVector3 minusX(-1.0f, 0.0f, 0.0f);
                FVector3 w;
                // The -x axis is used because NozzleSpeed builds its wanted direction by turning
                // (-1, 0) by the target; both must start from the same axis.
                FtVec3TransformNormal(&w, &minusX, &palette);
                speed = NozzleSpeed(m_fAimTarget, w.x, w.y);
            }
        }
        SetNozzleMotor(speed);
    }

    // 4. The nozzle in the world.
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    const FMatrix4 nozzleBone = current && m_iNozzleBone >= 0 && m_iNozzleBone < current->GetBoneCount()
                                    ? current->GetBoneTransform(m_iNozzleBone)
                                    : FMatrix4::IDENTITY;
    FMatrix4 inPart, nozzle;
    // Carries the tag from the nozzle bone's space into the part, and the next product carries it
    // on into the world. Without a nozzle bone the identity stands in, and the tag is then placed
    // by the part alone.
    FtMatrixMultiply(&inPart, &m_NozzleTag, &nozzleBone);
    FtMatrixMultiply(&nozzle, &inPart, &GetTransform());

    // 5. High while the pump is at the bottom.
    if (depth >= m_fStroke) {
        uint32_t mask = 0;
        if (GetPartFlags() & PART_OPERATED) {
            mask = GetInteractive().PlayerBit;
        } else {
            // A player who let go before the pump got down is no longer the operator, so the bit
            // stored by InteractionDirectStart names them instead. It is cleared once used: on
            // further steps at the bottom without an operator the output stays high with an empty
            // mask.
            mask = m_uDirectMask;
            m_uDirectMask = 0;
        }
        ZBWiiSignalSteps::SetOutputs(this, true, mask);
    }

    // 6. A fast stroke down sprays; a fast rise stops it.
    if (change < -SPRAY_STROKE) {
        // The amount is spray time in seconds: step 7 takes dt off it and caps it at 1. A faster
        // stroke moves further in one tick and so earns more.
        m_fSprayAmount += SPRAY_GAIN * -change;
        // Not started again while it still plays.
        ZBWiiActionSound::Forget(this, m_grSpraySample);
        if (m_grSpraySample.Voice < 0) {
            ZBWiiActionSound::Options options;
            options.TelevisionFactor = SPRAY_VOLUME;
            ZBWiiActionSound::Play(this, m_grSpraySample, options);
        }
    }
    // A quick upward move cancels the spray time still left; a slow return lets it run out.
    if (change > SPRAY_STOP) m_fSprayAmount = 0.0f;

    // 7. The emitter at the nozzle, spraying while water is owed.
    if (m_pEmitter) {
        // The emitter follows the nozzle on each step, also while it is off, so a spray starts at
        // the right place.
        m_pEmitter->SetPosition(Origin(nozzle));
        FQuaternion rotation;
        FtQuaternionRotationMatrix(&rotation, &nozzle);
        m_pEmitter->SetRotation(rotation);
        // The elapsed time is paid off before the test below. An amount of 0.5 with a dt of 0.02
        // leaves 0.48, and a large stroke cannot store more than one second.
        m_fSprayAmount = std::clamp(m_fSprayAmount - dt, 0.0f, 1.0f);
        if (!m_pEmitter->IsEnabled() && m_fSprayAmount > 0.001f) {
            StartSpray();
            VURorAvuveDezi* info = LevelInfo(level);
            FPhysicsDevice* device = GetPhysicsDevice();
            // The recoil is given on the step that switches the emitter on, not throughout the
            // spray, since this branch needs a disabled emitter. It acts on the base body and only
            // in a level without gravity.
            if (info && device && info->GetGravity() == VURorAvuveDezi::GRAVITY_NONE && m_iBaseBone >= 0) {
                const FVector3 back(-1.0f, 0.0f, 0.0f);
                FVector3 along;
                FtVec3TransformNormal(&along, &back, &nozzle);
                // The direction is brought to length 1 so that the push is RECOIL whatever scale
                // the matrices carry; a zero vector is skipped to avoid dividing by 0.
                const float n = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
                if (n > 0.0f) {
                    device->AddForce(this, m_iBaseBone,
                                     FVector3(RECOIL * along.x / n, RECOIL * along.y / n, RECOIL * along.z / n), 0);
                }
            }
        } else if (m_fSprayAmount < 0.001f) {
            // Also switches off the wind's strength, which StartSpray had set; the flags of both
            // shapes follow from the emitter's state further down.
            m_pEmitter->Disable();
            if (m_pWindData) m_pWindData->Strength = 0.0f;
        }
    }

    // 8. and 9. Shapes placed; the cone and the water source on while it sprays.
    if (m_pWindCone) m_pWindCone->SetTransform(nozzle);
    for (int i = 0; i < RECEIVER_COUNT; i++) {
        if (!m_apReceivers[i]) continue;
        FMatrix4 placed;
        // The stored matrices are in the part's space, as PoseNozzle and PosePump last wrote them,
        // and are placed in the world here.
        FtMatrixMultiply(&placed, &m_aReceiverMatrices[i], &GetTransform());
        m_apReceivers[i]->SetTransform(placed);
    }
    // Read after step 7, so the cone and the water source change on the same tick as the emitter.
    const bool spraying = m_pEmitter && m_pEmitter->IsEnabled();
    for (V::Shape* shape : {static_cast<V::Shape*>(m_pWindCone), static_cast<V::Shape*>(m_pWaterPoint)}) {
        if (!shape) continue;
        if (spraying) {
            shape->RaiseShapeFlags(V::SHAPE_REACHED);
        } else {
            shape->ClearShapeFlags(V::SHAPE_REACHED);
        }
    }
}

void ZBWiiWaterGun::StartSpray() {
    if (m_pEmitter) m_pEmitter->Enable(1);
    if (m_pWindCone) m_pWindCone->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    // The strength stays at this value until Tick finds no spray time left or Stop resets it.
    if (m_pWindData) m_pWindData->Strength = WIND_FORCE;
}

void ZBWiiWaterGun::Start() {
    ZBWiiPart::Start();
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        // These are the pairs that the weld, the hinge and the slider join. Jointed bodies sit
        // against each other, and contacts between them would work against the joints. A bone that
        // was not found is -1 and its pair is skipped.
        const int32_t pairs[3][2] = {{0, m_iBaseBone}, {m_iBaseBone, m_iNozzleBone}, {0, m_iPumpBone}};
        for (const auto& pair : pairs) {
            if (pair[0] >= 0 && pair[1] >= 0 && pair[0] != pair[1]) device->EnableCollision(this, this, pair[0], pair[1], 0);
        }
    }
    // A player bit left over from an earlier run must not be reported in this one.
    m_uDirectMask = 0;
    m_bCloned = false;
}

void ZBWiiWaterGun::Stop() {
    // Gives the part its own skeleton again, which still holds the editor's pose, since the run
    // moved the device's.
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    if (m_pEmitter) m_pEmitter->Disable();
    m_iPumpState = PUMP_IDLE;
    m_fSprayAmount = 0.0f;
    if (m_pWindData) m_pWindData->Strength = 0.0f;
    if (m_pWindCone) m_pWindCone->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    if (m_pWaterPoint) m_pWaterPoint->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    ZBWiiActionSound::Stop(this, m_grSpraySample);
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    // The next run measures its first stroke from the rest position and not from where this run
    // ended.
    m_fPumpRatio = 0.0f;
    ZBWiiPart::Stop();
}

void ZBWiiWaterGun::PreDraw(const unsigned long long&) {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FSkeleton* current = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    if (!instance || !current) return;
    // The nozzle's direction picks the morph of the side it points to.
    if (m_pNozzleMorph && m_pNozzleMorph->GetMorphCount() >= 2) {
        // The current skeleton is used, so during a run the morph follows the simulated nozzle and
        // in the editor the posed one.
        const FMatrix4 bone = m_iNozzleBone >= 0 && m_iNozzleBone < current->GetBoneCount()
                                  ? current->GetBoneTransform(m_iNozzleBone)
                                  : FMatrix4::IDENTITY;
        const FVector3 x(1.0f, 0.0f, 0.0f);
        FVector3 d;
        FtVec3TransformNormal(&d, &x, &bone);
        m_pNozzleMorph->GetMorph(0)->Weight = 0.0f;
        m_pNozzleMorph->GetMorph(1)->Weight = 0.0f;
        // A nozzle pointing level has d.y = 0 and gets morph 0 at the minimum of 0.1; d.y = 0.5
        // gives morph 1 at 0.5. Both weights are zeroed first so that the side left behind does
        // not linger.
        m_pNozzleMorph->GetMorph(d.y > 0.0f ? 1 : 0)->Weight = std::clamp(std::fabs(d.y), 0.1f, 1.0f);
    }
    if (m_pBodyMorph && m_pBodyMorph->GetMorphCount() >= 2) {
        // The two weights add up to 1 and blend between pressed and raised: a ratio of 0.25 gives
        // 0.25 and 0.75.
        m_pBodyMorph->GetMorph(0)->Weight = m_fPumpRatio;
        m_pBodyMorph->GetMorph(1)->Weight = 1.0f - m_fPumpRatio;
    }
    const struct {
        int32_t part;
        FMorphAnimation* morph;
    } morphed[] = {{m_iNozzlePart, m_pNozzleMorph}, {m_iBodyPart, m_pBodyMorph}};
    for (const auto& m : morphed) {
        if (!m.morph || m.part < 0 || m.part >= instance->GetPartCount(0)) continue;
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m.part));
        // UpdateMorphPalette is handed a bare pointer without a size, so a palette with fewer
        // entries than the animation has morphs is left alone.
        if (part && part->GetMorphPalettePtr() && int(part->GetMorphPaletteCount()) >= m.morph->GetMorphCount()) {
            m.morph->UpdateMorphPalette(part->GetMorphPalettePtr());
        }
    }
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// ---- the editor ----------------------------------------------------------------------

void ZBWiiWaterGun::MoveTo(const FVector2& position) {
    FLevel* level = GetLevel();
    // A gun in a running level is moved by the physics, so placing it is refused there; without a
    // level it is allowed.
    if (level && !level->IsEditor()) return;
    ZBWiiPart::MoveTo(position);
}

void ZBWiiWaterGun::PoseNozzle() {
    FMatrix4 turn = FMatrix4::IDENTITY, base;
    // A flip is half a turn about the vertical axis. It is applied before the base's rest matrix,
    // so the base turns about its own origin and keeps its place.
    if (GetFlipped()) FtMatrixRotationY(&turn, zbwiiwatergun::kPi);
    FtMatrixMultiply(&base, &turn, &m_BaseRest);
    if (m_pSkeleton) ZBWiiSkeletalDevice::SetBoneLocal(m_pSkeleton, m_iBaseBone, base);
    // The base and the pump are written to the gun's own skeleton, whose bone transforms then
    // supply the receiver points.
    PosePump(turn);
    if (m_pSkeleton && m_iNozzleBone >= 0 && m_iNozzleBone < m_pSkeleton->GetBoneCount()) {
        m_aReceiverMatrices[1] = m_pSkeleton->GetBoneTransform(m_iNozzleBone);
    }
    FMatrix4 spin, nozzle;
    FtMatrixRotationZ(&spin, m_fNozzleAngle);
    // The spin comes before the rest matrix, so the nozzle turns about its own pivot. Starting
    // from the rest matrix each time means repeated calls do not add up.
    FtMatrixMultiply(&nozzle, &spin, &m_NozzleRest);
    if (FSkeleton* current = ZBWiiSkeletalDevice::CurrentSkeleton(this)) ZBWiiSkeletalDevice::SetBoneLocal(current, m_iNozzleBone, nozzle);
}

void ZBWiiWaterGun::PosePump(const FMatrix4& turn) {
    // The pump stands off the middle, on the side away from the nozzle. A
    // flipped gun mirrors it with the base (the pump is symmetric about its
    // own origin, so its place alone is mirrored), and its slider along with
    // it: a mirrored gun strokes as its mirror image does, its nozzle clear
    // of the pump's plate.
    if (!m_pSkeleton || m_iPumpBone < 0 || m_iPumpBone >= m_pSkeleton->GetBoneCount()) return;
    FMatrix4 half, pump;
    FtMatrixMultiply(&half, &turn, &m_PumpRestLocal);
    // The half turn on both sides cancels in the pump's orientation and remains in its place: a
    // rest position of (0.5, 1, 0) becomes (-0.5, 1, 0). Unflipped, both turns are the identity
    // and the rest matrix is used as it is.
    FtMatrixMultiply(&pump, &half, &turn);
    ZBWiiSkeletalDevice::SetBoneLocal(m_pSkeleton, m_iPumpBone, pump);
    m_aReceiverMatrices[2] = m_pSkeleton->GetBoneTransform(m_iPumpBone);
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    for (int i = 0; setup && i < setup->GetJointCount(); i++) {
        // Only the slider between body 0 and the pump bone is touched. Its anchor must agree with
        // the bone's place, or the joint would pull a flipped pump back to the unflipped side.
        FPhysicsSetup::Joint* joint = setup->GetJoint(i);
        if (!joint || joint->Type != FPhysicsSetup::JOINT_SLIDER || joint->BodyIndices[0] != 0 ||
            joint->BodyIndices[1] != m_iPumpBone) {
            continue;
        }
        joint->Anchors[0] = FVector2(pump.m[0][3], pump.m[1][3]);
    }
}

void ZBWiiWaterGun::RotateTo(float angle) {
    using namespace zbwiiwatergun;
    if (!std::isfinite(angle)) return;
    // The aim is stored as given, before clamping and snapping; Export and CloneDone pass on this
    // value.
    m_fStoredAngle = angle;
    // The sign depends on the flip, so the flip must be set before this call. Unflipped, 0.5236
    // rad becomes -30 degrees; flipped, it becomes 30.
    const float deg = std::clamp(180.0f * (GetFlipped() ? angle : -angle) / kPi, -90.0f, 90.0f);
    const float g = GetRotationGridSize();
    if (g > 0.0f) {
        // Negative angles are moved into the upper part of the circle because the step number is
        // unsigned. On a 15 degree grid, -30 becomes 330 and step 22, and 40 is rounded to 45 and
        // step 3.
        float v = deg < 0.0f ? 360.0f + deg : deg;
        v = g * std::floor((v + 0.5f * g) / g);
        m_RotationStepNumber = uint32_t(v / g + 0.5f);
    }
    FLevel* level = GetLevel();
    if (!level || level->IsEditor() || m_bCloned) {
        // The nozzle takes the clamped angle, not the snapped one; the grid affects the step
        // number alone. In a running level this pose is skipped unless the gun is a fresh copy,
        // since the joint's motor turns the nozzle there.
        m_fNozzleAngle = deg * kPi / 180.0f;
        PoseNozzle();
    }
    m_bCloned = false;
}

float ZBWiiWaterGun::GetRotationOffset() const {
    FSkeleton* current = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    // The bone's local matrix is compared with the local rest matrix, so turning the whole part
    // does not count as an offset.
    const FMatrix4 bone = current && m_iNozzleBone >= 0 && m_iNozzleBone < current->GetBoneCount()
                              ? current->GetBone(m_iNozzleBone)->Transform
                              : m_NozzleRest;
    const FVector3 up(0.0f, 1.0f, 0.0f);
    FVector3 a, b;
    FtVec3TransformNormal(&a, &up, &m_NozzleRest);
    FtVec3TransformNormal(&b, &up, &bone);
    // The inner clamp keeps rounding from handing acos a value just outside its range, which would
    // give NaN. The outer one limits the result to one radian either way.
    float r = std::clamp(std::acos(std::clamp(a.x * b.x + a.y * b.y, -1.0f, 1.0f)), -1.0f, 1.0f);
    // The arc cosine has no sign, so the side comes from the x part of the turned up axis: leaning
    // towards +x counts as negative, and a flipped gun reverses that.
    if (b.x > 0.0f) r = -r;
    if (GetFlipped()) r = -r;
    return r;
}

void ZBWiiWaterGun::CloneDone(ZBWiiPart* source) {
    // Set before RotateTo, which poses the nozzle of a flagged gun even in a running level and
    // then clears the flag.
    m_bCloned = true;
    ZBWiiPart::CloneDone(source);
    // A copy is made from the part's stream, which holds no aim: it takes
    // its template's here and, being fresh, turns its nozzle to it.
    if (source && source != this && source->IsKindOf(ZBWiiWaterGun::StaticGetClass())) {
        RotateTo(static_cast<ZBWiiWaterGun*>(source)->m_fStoredAngle);
    }
}

void ZBWiiWaterGun::UpdateShader() {
    // Before the build the part index is -1 and nothing is painted; EventJobDone calls this again
    // once the body is found.
    if (m_iBodyPart >= 0) UpdateColorShader(m_iColor, m_iBodyPart);
}

void ZBWiiWaterGun::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateShader();
    } else if (name == FName("Flip")) {
        // The aim turns round only when the flip changes: a copy given every
        // setting of its template again aims as its template does.
        const int32_t flip = value.Value != 0 ? 1 : 0;
        // Negating the aim together with the flip leaves the result of RotateTo's formula
        // unchanged: 0.5 unflipped and -0.5 flipped both give about -28.6 degrees. So
        // m_fNozzleAngle stays valid and a new pose is enough.
        if (flip != GetFlipped()) m_fStoredAngle = -m_fStoredAngle;
        SetFlipped(flip);
        PoseNozzle();
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
    }
}

int32_t ZBWiiWaterGun::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    if (name == FName("Flip")) return GetFlipped();
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

int ZBWiiWaterGun::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // Colour in the upper four bits, players in the lower four: colour 4 with player bits 1 gives
    // 0x41. Import reads the byte, the flip, the aim and the logic tail in this same order.
    const uint8_t packed = uint8_t(((uint32_t(m_iColor) * 16) & 0xF0) | (GetPartInteractiveFlags() & 0xF));
    float angle = m_fStoredAngle;
    *archive << packed << uint8_t(GetFlipped() ? 1 : 0) << angle;
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiWaterGun::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    // The values go into locals first, so a failed read does not leave a half-changed gun.
    uint8_t packed = 0, flip = 0;
    float angle = 0.0f;
    *archive >> packed >> flip >> angle;
    // A tail cut short leaves the gun as it was.
    if (archive->IsFailed()) return 0;
    // RotateTo ignores an angle that is not finite and would keep the old aim, so the value is
    // replaced beforehand.
    if (!std::isfinite(angle)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiWaterGun: the record's aim is not a number; read as 0.\n");
        angle = 0.0f;
    }
    m_iColor = ZBWiiPartBehaviours::ReduceColor(int32_t(packed >> 4));
    // Must come before RotateTo, which takes the sign of the angle from the flip. If the model is
    // not built yet, the angle is merely stored and EventJobDone poses the gun at its end.
    SetFlipped(flip != 0 ? 1 : 0);
    RotateTo(angle);
    SetPartInteractiveFlags(packed & 0xFu);
    UpdateShader();
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, m_iInfoOutTag, -1, -1);
    // The logic tail is read last; if it fails, the result is 0 although colour, flip, aim and
    // players have already been taken over.
    return archive->IsFailed() ? 0 : 1;
}

// ---- operating -----------------------------------------------------------------------

void ZBWiiWaterGun::Subscribe(bool on) {
    using namespace zbwiiwatergun;
    FEventManager* events = GetEventManager();
    if (!events) return;
    // One table serves both adding and removing, so each handler that is added is also removed
    // with the same name and function.
    const struct {
        FName name;
        FObject::HANDLER handler;
    } handlers[] = {
        {CursorChangeEvent(), static_cast<FObject::HANDLER>(&ZBWiiPart::EventCursorChange)},
        {AccelerationEvent(), static_cast<FObject::HANDLER>(&ZBWiiWaterGun::Acceleration)},
        {SpecialDownEvent(), static_cast<FObject::HANDLER>(&ZBWiiWaterGun::EventSpecialDown)},
    };
    for (const auto& h : handlers) {
        if (on) {
            events->AddEventHandler(h.name, this, h.handler);
        } else {
            events->RemoveEventHandler(h.name, this, h.handler);
        }
    }
}

void ZBWiiWaterGun::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    Subscribe(true);
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
}

void ZBWiiWaterGun::InteractionStop() {
    // The handlers go first, in the reverse order of InteractionStart, so no input arrives while
    // the base ends the interaction.
    Subscribe(false);
    ZBWiiPart::InteractionStop();
}

void ZBWiiWaterGun::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiPart::InteractionDirectStart(interactive);
    // Raised for any direct interaction: the nozzle follows the controller from here on. Pressing
    // the pump further asks for a permitted player and an idle pump.
    RaisePartFlags(PART_OPERATED);
    if ((interactive.PlayerBit & GetPartInteractiveFlags()) && m_iPumpState == PUMP_IDLE) {
        if (m_pEmitter) m_pEmitter->Enable(1);
        m_iPumpState = PUMP_PRESSING;
        // Kept in case the player lets go before the pump reaches the bottom, when Tick can no
        // longer ask for the operator.
        m_uDirectMask = interactive.PlayerBit;
    }
}

void ZBWiiWaterGun::InteractionDirectStop() {
    ClearPartFlags(PART_OPERATED);
    ZBWiiPart::InteractionDirectStop();
}

void ZBWiiWaterGun::Acceleration(FObject*, void* arguments) {
    // Input from anyone but the operator yields null and is dropped.
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args) return;
    const FVector3 a(args->Vector[0], args->Vector[1], args->Vector[2]);
    // One bad component discards the whole reading, and the last good one keeps steering the
    // nozzle.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) return;
    m_vAcceleration = a;
}

void ZBWiiWaterGun::EventSpecialDown(FObject*, void* arguments) {
    if (!ZBWiiDragTurn::FromOperator(this, arguments)) return;
    // A press during a stroke is ignored, not queued; the pump has to be back at the top first.
    if (m_iPumpState != PUMP_IDLE) return;
    if (m_pEmitter) m_pEmitter->Enable(1);
    m_iPumpState = PUMP_PRESSING;
}

// ---- slots ---------------------------------------------------------------------------

int ZBWiiWaterGun::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    const int result = ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
    // A successful connection may use up the free info output, so a new one is added when needed.
    if (result && NeedNewInfoOut(this)) AddInfoOutShape(this, m_iInfoOutTag);
    return result;
}

int ZBWiiWaterGun::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

void ZBWiiWaterGun::Destroyed() {
    // Uses the level the particle system was added to, which is held for this purpose, and lets go
    // of it afterwards.
    if (m_pParticleLevel && m_pPSys) m_pParticleLevel->RemoveParticleSystem(m_pPSys);
    FtSafeRelease(m_pParticleLevel);
    ZBWiiElectricHelpers::DestroyPartners(this, {"Info", "Logic"});
    ZBWiiActionSound::Stop(this, m_grSpraySample);
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiWaterGun::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiwatergun;
    ZBWiiPart::EventJobDone(sender, arguments);
    if (m_bComplete) return;
    // Set before the building starts, so a further job event does not create the shapes, joints
    // and emitter a second time.
    m_bComplete = true;
    // 1. and 2. The instance, its own skeleton, bones and morph palettes.
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::MakeInstance(this);
    m_iBodyPart = ZBWiiSignalSteps::FindModelPart(this, "WaterGunBodyMesh");
    m_iNozzlePart = ZBWiiSignalSteps::FindModelPart(this, "WaterGunNozzle1Morpher");
    // The gun poses a copy of its own; writing to a shared skeleton would move other guns as well.
    m_pSkeleton = ZBWiiSkeletalDevice::CopySkeleton(instance);
    if (m_pSkeleton) {
        m_iPumpBone = ZBWiiSkeletalDevice::FindBone(m_pSkeleton, "PumpBone");
        m_iNozzleBone = ZBWiiSkeletalDevice::FindBone(m_pSkeleton, "NozzleBone");
        m_iBaseBone = ZBWiiSkeletalDevice::FindBone(m_pSkeleton, "BaseBone");
        // Tick measures depth against the transform in the part's space, while the local matrices
        // after it are what the pose functions start from.
        m_PumpRest = m_iPumpBone >= 0 ? m_pSkeleton->GetBoneTransform(m_iPumpBone) : FMatrix4::IDENTITY;
        m_PumpRestLocal = ZBWiiSkeletalDevice::BoneLocal(m_pSkeleton, m_iPumpBone);
        m_NozzleRest = ZBWiiSkeletalDevice::BoneLocal(m_pSkeleton, m_iNozzleBone);
        m_BaseRest = ZBWiiSkeletalDevice::BoneLocal(m_pSkeleton, m_iBaseBone);
    }
    const struct {
        int32_t part;
        FMorphAnimation* morph;
    } morphed[] = {{m_iNozzlePart, m_pNozzleMorph}, {m_iBodyPart, m_pBodyMorph}};
    for (const auto& m : morphed) {
        if (!instance || !m.morph || m.part < 0 || m.part >= instance->GetPartCount(0)) continue;
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m.part));
        // PreDraw fills a palette only if it has room for all morphs, so the size is set here
        // once.
        if (part) part->SetMorphPaletteCount(uint32_t(m.morph->GetMorphCount()));
    }

    // 3. The joints: the nozzle's motor, the pump's slider, the base welded.
    FSkeletalModel* model = ZBWiiSkeletalDevice::ModelOf(this);
    FPhysicsSetup* source = model ? model->GetPhysicsSetup() : nullptr;
    // The joints are added to a clone because the model's setup is not this gun's own, and
    // PosePump later moves the slider's anchor for a single gun.
    FPhysicsSetup* setup = instance && source ? source->Clone(FName::NONE, FName::NONE, nullptr, 0, 0) : nullptr;
    if (setup) {
        const int bodies = setup->GetBodyCount();
        // Bone indices serve as body indices in this setup, so a bone that is missing or has no
        // body gets no joint.
        auto valid = [bodies](int32_t b) { return b >= 0 && b < bodies; };
        FSkeleton* modelSkeleton = model->GetSkeleton();
        if (valid(m_iBaseBone) && valid(m_iNozzleBone)) {
            ZBWiiSkeletalDevice::Hinge nozzle;
            nozzle.Base = m_iBaseBone;
            nozzle.Body = m_iNozzleBone;
            nozzle.Anchor = FVector2(m_NozzleRest.m[0][3], m_NozzleRest.m[1][3]);
            nozzle.Torque = NOZZLE_FORCE;
            ZBWiiSkeletalDevice::AppendHinge(setup, nozzle);
        }
        if (valid(m_iPumpBone)) {
            const FMatrix4 pump = ZBWiiSkeletalDevice::BoneLocal(modelSkeleton, m_iPumpBone);
            ZBWiiSkeletalDevice::Slider slider;
            slider.Body = m_iPumpBone;
            slider.Anchor = FVector2(pump.m[0][3], pump.m[1][3]);
            slider.Axis = FVector2(0.0f, 1.0f);
            // The anchor is the rest position and the axis points up, so the pump can travel from
            // 0 at the top down to one full stroke below.
            slider.Lower = -m_fStroke;
            slider.Upper = 0.0f;
            slider.Speed = PUMP_SPEED;
            slider.Force = PUMP_FORCE;
            ZBWiiSkeletalDevice::AppendSlider(setup, slider);
        }
        if (valid(m_iBaseBone)) {
            auto* weld = new FPhysicsSetup::FixedJoint2D();
            weld->SetBodyIndex(0, 0);
            weld->SetBodyIndex(1, m_iBaseBone);
            weld->SetAnchor(0, FVector2(m_BaseRest.m[0][3], m_BaseRest.m[1][3]));
            weld->SetAnchor(1, FVector2(0.0f, 0.0f));
            setup->AddJoint(weld);
            // The setup keeps its own reference to the joint; the one from creation is given up
            // here.
            weld->Release();
        }
        ZBWiiSkeletalDevice::GiveSetup(instance, setup);
        setup->Release();
    }
    // 4.
    UpdateShader();

    // 5. The wind: a cone along the nozzle, three receivers.
    m_iNozzleTag = m_pSkeleton ? m_pSkeleton->FindBoneTag(FName("Wind1")) : -1;
    m_NozzleTag = m_iNozzleTag >= 0 ? m_pSkeleton->GetBoneTagTransform(m_iNozzleTag) : FMatrix4::IDENTITY;
    auto* wind = new (this, FName::NONE, FName::NONE, kSystemValueFlags) ZBWiiWindValue();
    wind->SetSystemName(FName("WindSystem"));
    m_pWindCone = new V::ConeShape();
    m_pWindData = new ZBWiiWindValue::WindSourceData();
    ZBWii2DCone cone;
    cone.SetPosition(FVector2(0.0f, 0.0f));
    cone.SetDirection(FVector2(1.0f, 0.0f));
    cone.SetRadius(WIND_RADIUS);
    cone.SetApertureAngle(WIND_APERTURE);
    m_pWindCone->SetCone(cone);
    // The creation reference to the wind data stays in the member, since Tick changes its
    // strength; the receivers' data below is released at once, as only the shapes need it.
    m_pWindCone->SetShapeData(m_pWindData);
    m_pWindCone->SetShapeFlags(V::SHAPE_ACTIVE);
    wind->AddSourceShape(m_pWindCone);
    // The order fixes the indices used elsewhere: PoseNozzle updates matrix 1 for the nozzle and
    // PosePump matrix 2 for the pump.
    const int32_t receiverBones[RECEIVER_COUNT] = {0, m_iNozzleBone, m_iPumpBone};
    for (int i = 0; i < RECEIVER_COUNT; i++) {
        m_apReceivers[i] = new V::PointShape();
        auto* data = new ZBWiiWindValue::WindReceiverData();
        m_apReceivers[i]->SetShapeData(data);
        data->Release();
        m_apReceivers[i]->SetShapeFlags(V::SHAPE_ACTIVE);
        wind->AddReceiverShape(m_apReceivers[i]);
        const int32_t bone = receiverBones[i];
        if (m_pSkeleton && bone >= 0 && bone < m_pSkeleton->GetBoneCount()) {
            m_aReceiverMatrices[i] = m_pSkeleton->GetBoneTransform(bone);
        }
    }
    AddSystemValue(FName("WindSystem"), wind);
    // Held only through the part's system map.
    wind->Release();

    // 6. The spray particles, off until it sprays.
    FLevel* level = GetLevel();
    if (m_pPSys) {
        {
            FLocked lock(m_pPSys);
            m_pEmitter = m_pPSys->CloneEmitter(FName("WaterGunEmitter"), FName::NONE, level ? level->GetClusterIndex() : 0);
        }
        if (m_pEmitter) {
            // The pointer is kept until the destructor, so it takes a reference of its own.
            m_pEmitter->AddRef();
            m_pEmitter->Disable();
        }
        if (level) {
            level->AddParticleSystem(m_pPSys);
            // The level is remembered because the system has to be removed from this same one when
            // the gun is destroyed.
            FtReplaceCounted(m_pParticleLevel, level);
        }
        m_pPSys->Play();
    }

    // 7. The water: the drops of the spray's cluster.
    m_pWaterValue = new (this, FName::NONE, FName::NONE, kSystemValueFlags) ZBWiiWaterValue();
    m_pWaterValue->SetSystemName(FName("WaterSystem"));
    m_pWaterPoint = new V::PointShape();
    m_pWaterData = new ZBWiiWaterValue::WaterSourceData();
    // Without a particle system the water source exists but is given no cluster of drops.
    if (m_pPSys) m_pWaterData->SetCluster(m_pPSys->FindCluster(FName("WaterGunWaterCluster")));
    m_pWaterPoint->SetShapeData(m_pWaterData);
    m_pWaterPoint->SetShapeFlags(V::SHAPE_ACTIVE);
    m_pWaterValue->AddSourceShape(m_pWaterPoint);
    AddSystemValue(FName("WaterSystem"), m_pWaterValue);

    // 8. The outputs.
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    m_iInfoOutTag = ZBWiiSignalSteps::FindTag(this, "InfoOut");
    if (AddLogicValue(this, kLogicValueFlags)) {
        AddLogicOutShape(this, m_iLogicOutTag);
        AddInfoOutShape(this, m_iInfoOutTag);
    }
    // Comes last because it needs the rest matrices, the skeleton and the finished joints. It also
    // applies a flip and an aim that were read before the model arrived.
    PoseNozzle();
}
