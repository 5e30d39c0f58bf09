/*
 * Aims and fires a cannon whose barrel and wheels are bodies hinged to body 0 of one skeletal
 * model. EventJobDone builds the skeleton copy, the joints, the fire receiver and the emitters,
 * Spawned adds the ball, and Start prepares both for the physics. Operator events store a light
 * request, an aim angle and a drag target, which Tick turns into motor speed, pull and fuse steps.
 * The fuse runs through loaded, burning, firing, fired and spent. Elevation, bone pose and aim
 * bounds all derive from the rotation request through PoseBarrel, which needs the flip set first.
 */
#include "game/parts/zbwiicannon.h"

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
#include "engine/system/textdevice.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiicannonball.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiifusesteps.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiCannon, ZBWiiPart)

namespace zbwiicannon {
using B = ZBWiiPartBehaviours;
using S = ZBWiiSkeletalDevice;
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegree = kPi / 180.0f;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kTickAlways = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;
constexpr uint32_t kLogicValueFlags = 4;
// Bit 8 of the record's packed word, just above the players in bits 0 to 3 and the colour in bits
// 4 to 7.
constexpr uint16_t kBurningBit = 0x0100;
// The special button, its release, the tilt and the pointer while operated
// (the drag's cursor, type 6); the bounce rule 8 and 1000; a "Logic" and an
// "Info" output; ropes let go first at the teardown.
const B::ClassConstants kConstants = {"ZBWiiCannon",
                                      false,
                                      B::EVENT_SPECIAL_DOWN | B::EVENT_SPECIAL_UP | B::EVENT_TILT |
                                          B::EVENT_CURSOR_CHANGE,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_GRAB_TOO,
                                      0.0f,
                                      0.0f,
                                      true,
                                      8.0f,
                                      1000.0f,
                                      0,
                                      "CannonBounceSample",
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_NONE,
                                      ZBWiiCannon::DEFAULT_COLOR,
                                      B::TEARDOWN_ROPE_LOGIC_INFO};

// A quaternion holds the sine and cosine of half the angle: for 180 degrees that is sin 90 = 1 on
// the Y axis and cos 90 = 0 for w.
FQuaternion HalfTurnAboutY() { return FQuaternion(0.0f, 1.0f, 0.0f, 0.0f); }
}  // namespace zbwiicannon

const ZBWiiPartBehaviours::ClassConstants& ZBWiiCannon::Constants() { return zbwiicannon::kConstants; }

// Bone, joint, tag and slot indices start at -1, meaning not found yet, and the pointers at null.
// The cannon can be imported, posed and shown in that condition, which is why the methods test
// them before use.
ZBWiiCannon::ZBWiiCannon()
    : m_FuseState(FUSE_LOADED),
      m_FuseSample(),
      m_ShotSample(),
      m_BounceSample(),
      m_LightRequest(0),
      m_AimAngle(0.0f),
      m_DragTarget(0.0f, 0.0f, 0.0f),
      m_Color(DEFAULT_COLOR),
      m_BarrelElevation(0.0f),
      m_RotationRequest(0.0f),
      m_Flipped(0),
      m_Wheel1Bone(-1),
      m_Wheel2Bone(-1),
      m_MuzzleBindMatrix(FMatrix4::IDENTITY),
      m_MuzzleBone(-1),
      m_pOwnSkeleton(nullptr),
      m_BarrelJoint(-1),
      m_AimMin(0.0f),
      m_AimMax(0.0f),
      m_pBall(nullptr),
      m_InfoOutTag(-1),
      m_LogicOutTag(-1),
      m_pFireValue(nullptr),
      m_pFireShape(nullptr),
      m_pFireData(nullptr),
      m_FireTag(-1),
      m_ShootTagMatrix(FMatrix4::IDENTITY),
      m_pFusePSys(nullptr),
      m_pFuseEmitter(nullptr),
      m_pCannonPSys(nullptr),
      m_pShotEmitter(nullptr),
      m_pParticleLevel(nullptr),
      m_FuseTimer(FUSE_TIME),
      m_ShotTimer(0.0f),
      m_RopeSlot(-1),
      m_pFuseRumble(nullptr),
      m_pShotRumble(nullptr),
      m_FuseRumbleTimer(0.0f),
      m_Running(0) {
    using namespace zbwiicannon;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(kTickAlways | FLAG_LOCK_TICK);
    PhysicsFlags |= PHYSICS_CONTACTS | PHYSICS_DEVICE_0x100;
    SetDamping(2.0f, 2.0f);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(ROTATION_GRID);
    m_Highlight.Offset = FVector3(0.0f, 0.5f, 0.0f);
    m_Highlight.Scale = FVector3(1.0f, 1.0f, 1.0f);
    FClass* sample = FSample::StaticGetClass();
    FClass* effect = FInputEffect::StaticGetClass();
    FClass* particles = FParticleSystem::StaticGetClass();
    // Each entry gives the job the address of a member pointer to fill, so the members stay null
    // until the job has delivered them.
    const JobEntry before[] = {
        {"Cannon", "CannonFuzeRumble", reinterpret_cast<FObject**>(&m_pFuseRumble), effect},
        {"Cannon", "CannonShotRumble", reinterpret_cast<FObject**>(&m_pShotRumble), effect},
    };
    const JobEntry extra[] = {
        {"Cannon", "CannonFuzeSample", reinterpret_cast<FObject**>(&m_FuseSample.Sound), sample},
        {"Cannon", "CannonShotSample", reinterpret_cast<FObject**>(&m_ShotSample.Sound), sample},
        {"Cannon", "CannonBounceSample", reinterpret_cast<FObject**>(&m_BounceSample.Sound), sample},
        {"Fire", "FusePSys", reinterpret_cast<FObject**>(&m_pFusePSys), particles},
        {"Cannon", "CannonPSys", reinterpret_cast<FObject**>(&m_pCannonPSys), particles},
    };
    QueuePartJob("Cannon", before, extra, "CannonFoot");
}

// The emitters are destroyed through their systems while the references to both are still held;
// releasing a system first could leave nothing to destroy its emitter with.
ZBWiiCannon::~ZBWiiCannon() {
    if (m_pFusePSys && m_pFuseEmitter) m_pFusePSys->DestroyEmitter(m_pFuseEmitter);
    if (m_pCannonPSys && m_pShotEmitter) m_pCannonPSys->DestroyEmitter(m_pShotEmitter);
    FtSafeRelease(m_pFuseEmitter);
    FtSafeRelease(m_pShotEmitter);
    FtSafeRelease(m_pFusePSys);
    FtSafeRelease(m_pCannonPSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_FuseSample.Sound);
    FtSafeRelease(m_ShotSample.Sound);
    FtSafeRelease(m_BounceSample.Sound);
    FtSafeRelease(m_pFireData);
    FtSafeRelease(m_pFireShape);
    FtSafeRelease(m_pFireValue);
    FtSafeRelease(m_pBall);
    FtSafeRelease(m_pOwnSkeleton);
    FtSafeRelease(m_pFuseRumble);
    FtSafeRelease(m_pShotRumble);
}

// InteractionStart and InteractionStop both pass this set, so a handler added here is covered at
// both ends of an operation.
ZBWiiPartBehaviours::Handlers ZBWiiCannon::EventHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiCannon::CursorChange);
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiCannon::SpecialDown);
    handlers.SpecialUp = static_cast<FObject::HANDLER>(&ZBWiiCannon::SpecialUp);
    handlers.Tilt = static_cast<FObject::HANDLER>(&ZBWiiCannon::Tilt);
    return handlers;
}

// The colour goes on the foot mesh alone, and a model without that mesh keeps its shaders.
void ZBWiiCannon::UpdateColor() {
    const int32_t part = ZBWiiSignalSteps::FindModelPart(this, "CanonFootMesh");
    if (part >= 0) UpdateColorShader(m_Color, part);
}

// Can give null, for instance while no barrel joint was built, so callers test the result before
// they touch the motor or the limits.
FRevoluteJoint2D* ZBWiiCannon::RunningBarrel() const {
    return ZBWiiSkeletalDevice::RunningHinge(this, m_BarrelJoint);
}

// The one way into the burning state that brings the flame, the raised fire shape and a full fuse
// time with it. It does not look at the present state, so calling it on a burning fuse starts the
// countdown again.
void ZBWiiCannon::Light() {
    ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, true);
    // Tick counts the fuse down only while this flag is up, so a burning state without it would
    // not reach the shot.
    if (m_pFireShape) m_pFireShape->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    m_FuseTimer = FUSE_TIME;
    m_FuseState = FUSE_BURNING;
}

// ---- frames --------------------------------------------------------------------------

FMatrix4 ZBWiiCannon::BarrelWorld() {
    using S = ZBWiiSkeletalDevice;
    // Bone space goes to part space first and to the world second. The part's transform is brought
    // up to date in between, since a move or turn may have left it stale.
    const FMatrix4 bone = S::BoneTransform(this, m_MuzzleBone);
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    return S::Then(bone, GetTransform());
}

FMatrix4 ZBWiiCannon::FireFrame() {
    using S = ZBWiiSkeletalDevice;
    // Goes from tag to bone to part to world. The fire receiver and the fuse's flame both take
    // their place from here, so they follow the barrel as it turns.
    return S::Then(S::BoneTagTransform(this, m_FireTag), BarrelWorld());
}

// Like FireFrame, but with the tag matrix that EventJobDone stored; without a "Shoot" tag that is
// the identity and the frame is the barrel bone's own.
FMatrix4 ZBWiiCannon::ShootFrame() { return ZBWiiSkeletalDevice::Then(m_ShootTagMatrix, BarrelWorld()); }

FQuaternion ZBWiiCannon::BarrelTurn() {
    using namespace zbwiicannon;
    // PoseBarrel builds the bone as a turn followed by the bind matrix. Following that with the
    // inverse of the bind matrix cancels the rest pose and leaves the turn alone, to which the
    // part's own rotation is then added.
    const FMatrix4 bone = S::BoneTransform(this, m_MuzzleBone);
    FMatrix4 rest;
    FtMatrixInverse(&rest, &m_MuzzleBindMatrix);
    const FQuaternion turn = S::RotationOf(S::Then(bone, rest));
    const FQuaternion part = GetRotation();
    FQuaternion q;
    FtQuaternionMultiply(&q, &turn, &part);
    return q;
}

// Puts the ball at the barrel bone's origin, in x and y. Tick repeats this each step until the
// shot, so the ball travels with the barrel while its gravity is off.
void ZBWiiCannon::HoldBall() {
    if (!m_pBall) return;
    const FVector3 at = ZBWiiSkeletalDevice::Origin(BarrelWorld());
    m_pBall->MoveTo(FVector2(at.x, at.y));
}

// ---- the editor's barrel pose ----------------------------------------------------------

void ZBWiiCannon::PoseBarrel(float angle) {
    using namespace zbwiicannon;
    // Works in degrees up to the clamp, then stores radians.
    float e = angle / kDegree;
    // The half turn about Y reverses the sense of a turn about Z as seen in the world, so the two
    // facings need opposite signs. A request of -30 degrees unflipped and one of 30 degrees
    // flipped both give an elevation of 30.
    if (!m_Flipped) e = -e;
    // Must come before the clamp: a NaN fails every comparison, so std::clamp would hand it back
    // unchanged.
    if (!std::isfinite(e)) e = 0.0f;
    e = std::clamp(e, LOWEST, HIGHEST);
    m_BarrelElevation = e * kDegree;
    // The bone is rebuilt from the stored bind matrix instead of being turned further, so repeated
    // calls do not add up. Without a skeleton the elevation and the bounds are still worked out,
    // and EventJobDone poses the bone later.
    if (m_pOwnSkeleton && m_MuzzleBone >= 0) {
        FMatrix4 turn;
        FtMatrixRotationZ(&turn, m_BarrelElevation);
        S::SetBoneLocal(m_pOwnSkeleton, m_MuzzleBone, S::Then(turn, m_MuzzleBindMatrix));
    }
    // The bounds below are joint angles, measured from the posed barrel, so the elevation has to
    // be taken off them. From 280 degrees up its negative equivalent is used: 350 would count as
    // -10.
    float g = e;
    if (g >= 280.0f) g -= 360.0f;
    // The window is 90 degrees wide either way. With an elevation of 30 degrees a flipped cannon
    // gets 20 to 110, an unflipped one -110 to -20.
    if (m_Flipped) {
        m_AimMin = (g - 10.0f) * kDegree;
        m_AimMax = (g + 80.0f) * kDegree;
    } else {
        m_AimMax = (10.0f - g) * kDegree;
        m_AimMin = (-80.0f - g) * kDegree;
    }
    // The part receives just its facing. The requested angle shows in the barrel bone, which is
    // why this calls the base's SetRotation with no angle in it.
    ZBWiiPart::SetRotation(m_Flipped ? HalfTurnAboutY() : FQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
}

// Ignored in a run, where the physics holds the pose and Start has already taken over the
// skeleton.
void ZBWiiCannon::RotateTo(float angle) {
    if (m_Running) return;
    // A rotation that is no number is taken as none.
    if (!std::isfinite(angle)) angle = 0.0f;
    // The request is kept as asked, before PoseBarrel clamps it; Export and the clone copy this
    // value and derive the pose from it again.
    m_RotationRequest = angle;
    PoseBarrel(angle);
    // Brings the elevation into 0 to 360 degrees before the step is counted, so -30 is treated as
    // 330.
    float g = m_BarrelElevation / zbwiicannon::kDegree;
    if (g < 0.0f) g += 360.0f;
    if (g > 360.0f) g -= 360.0f;
    const float q = std::floor((g + 4.5f) / ROTATION_GRID) * ROTATION_GRID;
    // The quotient should be whole but may come out a hair low in floating point. The added half
    // keeps the cast from turning 6.9999 into 6 instead of 7.
    m_RotationStepNumber = uint32_t(q / ROTATION_GRID + 0.5f);
}

float ZBWiiCannon::GetRotationOffset() const { return -m_RotationRequest; }

void ZBWiiCannon::CloneDone(ZBWiiPart* source) {
    ZBWiiPart::CloneDone(source);
    if (!source || !source->IsKindOf(ZBWiiCannon::StaticGetClass())) return;
    // Copying the request is enough, as PoseBarrel rebuilds the elevation, the bone and the
    // bounds. It uses the flip this cannon has at that moment, so the flip must be in place by
    // then.
    m_RotationRequest = static_cast<ZBWiiCannon*>(source)->m_RotationRequest;
    PoseBarrel(m_RotationRequest);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiCannon::Spawned() {
    ZBWiiPart::Spawned();
    // Gives up the ball of an earlier spawn, so spawning twice does not leak a reference.
    FtSafeRelease(m_pBall);
    if (FLevel* level = GetLevel()) {
        auto* ball = new (level, FName::NONE, FName::NONE, FLAG_LOAD_AT_ONCE) ZBWiiCannonBall();
        if (ball) {
            ball->SetStorage(level->GetStorage());
            // Without a level there is no ball, and m_pBall stays null; the code that uses it
            // tests for that.
            level->SpawnEntity(ball, nullptr, GetPosition(), FQuaternion(0.0f, 0.0f, 0.0f, 1.0f), -1);
            m_pBall = ball;  // the allocation's reference
        }
    }
    if (m_pFuseEmitter) m_pFuseEmitter->SetPosition(ZBWiiSkeletalDevice::Origin(FireFrame()));
}

void ZBWiiCannon::Start() {
    using V = ZBWiiSystemValue;
    ZBWiiPart::Start();
    // From here until Stop, RotateTo refuses to change the pose.
    m_Running = 1;
    m_BounceSample.Voice = -1;
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    FPhysicsDevice* device = GetPhysicsDevice();
    if (m_pBall && device) {
        m_pBall->Show(1);
        // The ball may be known to the device already, so it is added just when it is not. It is
        // shown around this call and hidden again afterwards; in the run, Fire is what shows it.
        if (!device->IsPhysics(m_pBall)) device->AddEntity(m_pBall);
        m_pBall->Show(0);
        const int32_t base = 0;
        const struct {
            FEntity* a;
            int32_t bodyA;
            FEntity* b;
            int32_t bodyB;
        } pairs[] = {
            {this, base, this, m_MuzzleBone},       {this, base, this, m_Wheel1Bone},
            {this, base, this, m_Wheel2Bone},       {this, base, m_pBall, -1},
            {this, m_Wheel1Bone, this, m_MuzzleBone}, {this, m_Wheel1Bone, m_pBall, -1},
            {this, m_Wheel2Bone, this, m_MuzzleBone}, {this, m_MuzzleBone, m_pBall, -1},
        };
        // The base, barrel, wheels and loaded ball overlap by design, and with collisions on
        // between them they would push each other apart.
        for (const auto& p : pairs) {
            // A -1 for one of the cannon's own bodies is a bone that was not found, and the pair
            // is skipped. For the ball, -1 is the index used throughout, so it must pass.
            if (p.bodyA < 0 || (p.b == this && p.bodyB < 0)) continue;
            device->EnableCollision(p.a, p.b, p.bodyA, p.bodyB, 0);
        }
        // The loaded ball neither falls nor meets the world: gravity is off and its mask is the
        // held category. Fire undoes both.
        device->EnableGravity(m_pBall, -1, 0);
        device->SetCollisionMask(m_pBall, -1, -1, HELD_CATEGORY);
    }
    if (m_pFireShape) m_pFireShape->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pFireData) m_pFireData->Heat = 0.0f;
    m_DragTarget = FVector3(0.0f, 0.0f, 0.0f);
    m_FuseTimer = FUSE_TIME;
    // A fuse set burning in the editor goes on burning in the run, with the full time set just
    // above. The flag cleared earlier has to go up again or the countdown would stand still.
    if (m_FuseState == FUSE_BURNING && m_pFireShape) m_pFireShape->RaiseShapeFlags(V::SHAPE_REACHED);
    if (m_pFireShape) m_pFireShape->SetTransform(FireFrame());
}

void ZBWiiCannon::Stop() {
    using V = ZBWiiSystemValue;
    ZBWiiPartBehaviours::StopVoice(this, m_FuseSample);
    ZBWiiPartBehaviours::StopVoice(this, m_BounceSample);
    if (m_pFireShape) {
        m_pFireShape->ClearShapeFlags(V::SHAPE_REACHED);
        m_pFireShape->RaiseShapeFlags(V::SHAPE_ACTIVE);
    }
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pOwnSkeleton);
    m_AimAngle = 0.0f;
    m_FuseRumbleTimer = 0.0f;
    if (m_pBall) m_pBall->Show(1);
    ZBWiiPartBehaviours::SetEmitter(m_pShotEmitter, false);
    // Lets RotateTo work again; it is cleared before the base stops, so a rotation asked for from
    // there on is accepted.
    m_Running = 0;
    ZBWiiPart::Stop();
}

void ZBWiiCannon::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

void ZBWiiCannon::PlayFuse() { ZBWiiActionSound::Keep(this, m_FuseSample, FUSE_VOLUME); }

void ZBWiiCannon::Aim() {
    using namespace zbwiicannon;
    // Without a running joint there is nothing to drive.
    FRevoluteJoint2D* joint = RunningBarrel();
    if (!joint) return;
    const FMatrix4 barrel = BarrelWorld();
    // The aim angle as a unit vector, turned from straight up: 0 gives (0, 1) and 90 degrees gives
    // (-1, 0).
    const FVector2 t(-std::sin(m_AimAngle), std::cos(m_AimAngle));
    FVector2 c(barrel.m[0][1], barrel.m[1][1]);
    const float length = std::sqrt(c.x * c.x + c.y * c.y);
    // Written as a negated comparison so that a NaN length leaves too, as does a zero one that the
    // division could not take. The motor then keeps its former settings.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    c = FVector2(c.x / length, c.y / length);
    const float d = t.x * c.x + t.y * c.y;
    // The cross product gives the side: positive means the barrel lies counter-clockwise of the
    // target, so the motor speed has to be negative to bring it back.
    const float k = t.x * c.y - t.y * c.x;
    const float s = 1.0f - std::fabs(d);
    // One minus the cosine of the angle between the two. At 30 degrees apart that is about 0.134
    // of full speed; at 10 degrees it is 0.015 and is raised to 0.065, so the barrel does not
    // creep. Within about 2.6 degrees the motor rests, which keeps it from swinging to and fro
    // over the target.
    const float speed = s < 0.001f ? 0.0f : std::clamp(s, 0.065f, 1.0f);
    joint->MotorSettings.Speed = k >= 0.0f ? -AIM_SPEED * speed : AIM_SPEED * speed;
    joint->MotorSettings.MaxTorque = AIM_TORQUE;
    // Marks the motor as altered. Each place here that writes motor or limit settings raises the
    // matching bit, and new ones must do so too.
    joint->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
}

void ZBWiiCannon::Pull() {
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device) return;
    const FVector3 v = m_DragTarget - GetPosition();
    const float q = v.x * v.x + v.y * v.y + v.z * v.z;
    // Within 0.1 of the target there is no pull, which also keeps the division by the root below
    // away from zero.
    if (!(q > 0.01f) || !std::isfinite(q)) return;
    // The scaled vector ends up as long as min(q, PULL_CAP), so the force grows with the square of
    // the distance up to the cap: half a unit away gives 0.25 if the cap allows it.
    const float scale = std::min(q, PULL_CAP) / std::sqrt(q);
    device->AddForce(this, -1, FVector3(v.x * scale, v.y * scale, v.z * scale), 0);
}

// Runs for one step, since it ends by moving the state on to FUSE_FIRED. The ball is placed and
// freed before its launch force, and the barrel is pushed the opposite way.
void ZBWiiCannon::Fire(FInputDevice* input) {
    using namespace zbwiicannon;
    const Interactive& operation = GetInteractive();
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    ZBWiiPartBehaviours::StopVoice(this, m_FuseSample);
    ZBWiiFuseSteps::PlayBang(this, m_ShotSample);
    // The shot can also come from a fuse that burns with nobody at the cannon; then there is no
    // device to shake.
    if (operated && input && m_pShotRumble) input->StartEffect(operation.DeviceIndex, m_pShotRumble);
    ZBWiiFuseSteps::BurnOut(m_pFireShape, m_pFireData, m_pFuseEmitter);
    ZBWiiPartBehaviours::SetEmitter(m_pShotEmitter, true);
    m_ShotTimer = FLASH_TIME;
    // Stays high until the next visible step, where Tick clears it before the fuse switch.
    ZBWiiPartBehaviours::RaiseLogicPulse(this, operation.PlayerBit);
    if (m_pBall) m_pBall->Show(1);
    FMatrix4 turn;
    const FQuaternion r = BarrelTurn();
    FtMatrixRotationQuaternion(&turn, &r);
    // The barrel shoots along its own -X. Turning both directions by BarrelTurn covers elevation,
    // flip and any tilt of the rolling cannon.
    const FVector3 along(-1.0f, 0.0f, 0.0f), against(1.0f, 0.0f, 0.0f);
    FVector3 forward, back;
    FtVec3TransformNormal(&forward, &along, &turn);
    FtVec3TransformNormal(&back, &against, &turn);
    FVector3 start = GetPosition();
    if (FModelInstance* instance = GetModelInstance()) {
        FMatrix4 tag;
        // A model without this tag launches the ball from the part's position.
        if (instance->GetTag(FName("CannonBallJoint"), &tag)) start = S::Origin(S::Then(tag, GetTransform()));
    }
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        if (m_pBall) {
            device->SetPosition(m_pBall, -1, start);
            device->EnableGravity(m_pBall, -1, 1);
            // Ends the held mask set by Start, so the ball meets the world. Its collision with the
            // barrel stays off until the flash is over, which gives it time to get out.
            device->SetCollisionMask(m_pBall, -1, -1, 1);
            // The z component is dropped, as the physics works in the x and y plane.
            device->AddLocalForce(m_pBall, -1, FVector3(LAUNCH_FORCE * forward.x, LAUNCH_FORCE * forward.y, 0.0f), 0);
        }
        if (m_MuzzleBone >= 0) {
            device->AddForce(this, m_MuzzleBone, FVector3(RECOIL_FORCE * back.x, RECOIL_FORCE * back.y, 0.0f), 0);
        }
    }
    m_FuseState = FUSE_FIRED;
}

void ZBWiiCannon::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiicannon;
    ZBWiiPart::Tick(dt, input, renderStep);
    // A NaN taken off the timers would make their comparisons fail for good, and the fuse would
    // never end.
    if (!std::isfinite(dt)) dt = 0.0f;
    // A hidden cannon takes no fuse steps: the countdown pauses and its ball, flame and fuse sound
    // go with it.
    if (!IsVisible()) {
        if (m_pBall) m_pBall->Show(0);
        ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
        ZBWiiPartBehaviours::StopVoice(this, m_FuseSample);
        return;
    }
    FLevel* level = GetLevel();
    // A cannon without a level is handled as one in the editor.
    const bool editing = !level || level->IsEditor();
    const bool producer = (GetPartFlags() & PART_PRODUCER_TEMPLATE) != 0;
    // Has to come before the fuse switch; after it, a pulse raised by Fire would be gone within
    // the same step.
    ZBWiiPartBehaviours::ClearLogicPulse(this, this);
    if (m_pFuseEmitter) m_pFuseEmitter->SetPosition(S::Origin(FireFrame()));
    if (m_pShotEmitter) {
        m_pShotEmitter->SetPosition(S::Origin(ShootFrame()));
        m_pShotEmitter->SetRotation(BarrelTurn());
    }
    // Ends with the shot, otherwise the ball would be set back into the barrel each step.
    if (m_FuseState == FUSE_LOADED || m_FuseState == FUSE_BURNING) HoldBall();
    if (editing) {
        if (m_pBall) m_pBall->Show(1);
        if (m_FuseState == FUSE_BURNING && (editing || !producer)) {
            PlayFuse();
            ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, true);
        } else if (m_FuseState != FUSE_BURNING) {
            ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
        }
        // The editor shows a burning fuse but does not count it down, so nothing is fired there.
        return;
    }
    // The cannon rolls and the barrel turns in a run, so the receiver has to follow for other
    // flames to reach it.
    if (m_pFireShape) m_pFireShape->SetTransform(FireFrame());
    if (GetPartFlags() & PART_OPERATED) {
        Aim();
        Pull();
    } else if (FRevoluteJoint2D* joint = RunningBarrel()) {
        // With nobody operating, the motor is switched off and the joint's limits alone hold the
        // barrel.
        joint->MotorSettings.Speed = 0.0f;
        joint->MotorSettings.MaxTorque = 0.0f;
        joint->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
    }
    switch (m_FuseState) {
        case FUSE_LOADED:
        case FUSE_BURNING: {
            if (m_FuseState == FUSE_LOADED) {
                if (m_LightRequest) Light();
                // The state is tested again because Light may just have changed it; without that,
                // a fuse lit by request could be lit a second time by heat.
                if (m_FuseState == FUSE_LOADED && ZBWiiFuseSteps::Catches(m_pFireShape, m_pFireData, CATCH_HEAT)) {
                    Light();
                }
            }
            // Not an else: a fuse lit just above shows its flame and starts to burn in the same
            // step.
            if (m_FuseState == FUSE_BURNING && !producer) {
                ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, true);
                if (m_pFireShape) m_pFireShape->RaiseShapeFlags(V::SHAPE_REACHED);
                PlayFuse();
                ZBWiiFuseSteps::PulseRumble(this, input, m_pFuseRumble, dt, RUMBLE_PERIOD, &m_FuseRumbleTimer);
            }
            if (m_pFireShape && (m_pFireShape->GetShapeFlags() & V::SHAPE_REACHED)) {
                m_FuseTimer -= dt;
                // The shot itself follows in the next step, through the FUSE_FIRING case.
                if (m_FuseTimer <= 0.0f && m_FuseState == FUSE_BURNING) m_FuseState = FUSE_FIRING;
            }
            break;
        }
        case FUSE_FIRING: Fire(input); break;
        case FUSE_FIRED:
            m_ShotTimer -= dt;
            if (m_ShotTimer < 0.0f) {
                ZBWiiPartBehaviours::SetEmitter(m_pShotEmitter, false);
                ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
                FPhysicsDevice* device = GetPhysicsDevice();
                // Undoes one of the pairs switched off by Start, now that the ball has had the
                // flash time to leave the barrel.
                if (device && m_pBall && m_MuzzleBone >= 0) device->EnableCollision(this, m_pBall, m_MuzzleBone, -1, 1);
                m_FuseState = FUSE_SPENT;
            }
            break;
        default: break;
    }
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiCannon::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), EventHandlers(), interactive);
    if (FRevoluteJoint2D* joint = RunningBarrel()) {
        joint->MotorSettings.MaxTorque = AIM_TORQUE;
        joint->MotorSettings.Speed = 0.0f;
        // Opens the limits from the locked or narrow setting the joint had to the full aim window.
        // The motor starts at rest, and Aim gives it a speed from the next step.
        joint->LowerLimit = m_AimMin;
        joint->UpperLimit = m_AimMax;
        joint->Changed |= FRevoluteJoint2D::CHANGED_LIMITS | FRevoluteJoint2D::CHANGED_MOTOR;
    }
}

void ZBWiiCannon::InteractionStop() {
    using namespace zbwiicannon;
    if (FRevoluteJoint2D* joint = RunningBarrel()) {
        // Turns the aim angle into the joint's own angle, measured from the posed barrel.
        // Unflipped, an aim of 5 degrees at an elevation of 30 gives -25, so the limits become -26
        // to -25 and hold the barrel there with the motor off.
        const float a = m_Flipped ? m_AimAngle + m_BarrelElevation : m_AimAngle - m_BarrelElevation;
        joint->MotorSettings.Speed = 0.0f;
        joint->MotorSettings.MaxTorque = 0.0f;
        joint->LowerLimit = a - kDegree;
        joint->UpperLimit = a;
        joint->Changed |= FRevoluteJoint2D::CHANGED_LIMITS | FRevoluteJoint2D::CHANGED_MOTOR;
    }
    m_FuseRumbleTimer = 0.0f;
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), EventHandlers(), &m_DragTarget);
}

void ZBWiiCannon::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiPart::InteractionDirectStart(interactive);
    // The target is the cannon's own place, so Pull finds no distance and the cannon is not
    // dragged towards an old target.
    m_DragTarget = GetPosition();
    // A request and not the lighting itself: Tick acts on it if the fuse is still loaded, and a
    // spent cannon ignores it.
    m_LightRequest = 1;
}

void ZBWiiCannon::InteractionDirectStop() {
    m_LightRequest = 0;
    ZBWiiPart::InteractionDirectStop();
}

void ZBWiiCannon::SpecialDown(FObject*, void* arguments) {
    // The button counts just when it comes from the player operating this cannon.
    if (ZBWiiDragTurn::FromOperator(this, arguments)) m_LightRequest = 1;
}

void ZBWiiCannon::SpecialUp(FObject*, void* arguments) {
    if (ZBWiiDragTurn::FromOperator(this, arguments)) m_LightRequest = 0;
}

void ZBWiiCannon::Tilt(FObject*, void* arguments) {
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    // A foreign event or a value that is no number leaves the last aim as it was.
    if (!args || !std::isfinite(args->Vector[2])) return;
    const float r = -args->Vector[2];
    if (m_Flipped) {
        m_AimAngle = std::clamp(r, m_AimMin - m_BarrelElevation, m_AimMax - m_BarrelElevation);
    } else {
        // Adding the elevation back turns the joint bounds into aim angles. At 30 degrees, -110
        // and -20 become -80 and 10; the flipped case subtracts it and gets -10 to 80 from 20 and
        // 110.
        m_AimAngle = std::clamp(r, m_AimMin + m_BarrelElevation, m_AimMax + m_BarrelElevation);
    }
}

void ZBWiiCannon::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
}

// ---- slots, settings, the snapshot and the record ------------------------------------

void ZBWiiCannon::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_BounceSample, sender, contact);
}

void ZBWiiCannon::Loose(int loose) { ZBWiiPartBehaviours::RopeLoose(this, loose); }

void ZBWiiCannon::Show(int show) {
    ZBWiiPartBehaviours::RopeShow(this, show);
    if (!show) {
        // The state is not touched, so a burning fuse gets its flame back when the cannon is shown
        // again.
        ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
    } else if (m_FuseState == FUSE_BURNING) {
        ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, true);
    }
}

void ZBWiiCannon::MoveTo(const FVector2& position) {
    ZBWiiPart::MoveTo(position);
    // Takes the ball along at once instead of at the next Tick.
    HoldBall();
}

void ZBWiiCannon::Destroyed() {
    // The emitters leave while their systems and the level they were added to are still
    // referenced.
    ZBWiiPartBehaviours::RemoveEffects(this, {{m_pFusePSys, m_pFuseEmitter}, {m_pCannonPSys, m_pShotEmitter}},
                                       &m_pParticleLevel);
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_BounceSample);
    ZBWiiPartBehaviours::StopVoice(this, m_FuseSample);
    ZBWiiPartBehaviours::StopVoice(this, m_ShotSample);
    // The level may have destroyed the ball already, so the flag is tested first. The cannon's
    // reference is given up in both cases.
    if (m_pBall && !(m_pBall->GetEntityFlags() & FLAG_DESTROYED)) m_pBall->Destroy(0);
    FtSafeRelease(m_pBall);
    ZBWiiPart::Destroyed();
}

void ZBWiiCannon::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Color")) {
        m_Color = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColor();
        return;
    }
    if (name == FName("Flip")) {
        m_Flipped = value.Value != 0 ? 1 : 0;
        // RotateTo returns at once in a run, so the facing is set here as well.
        ZBWiiPart::SetRotation(m_Flipped ? zbwiicannon::HalfTurnAboutY() : FQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
        // The new facing reads the request with the opposite sign, so negating it keeps the
        // elevation: -30 degrees unflipped becomes 30 flipped, and both pose the barrel at 30.
        RotateTo(-m_RotationRequest);
        // A tied rope does not survive the mirror.
        for (int i = 0; i < GetConnectSlotCount(); i++) {
            if (GetConnectSlotSystem(i) != FName("Rope")) continue;
            if (ZBWiiPart* partner = GetConnectSlotPart(i)) {
                // Read before the partner is destroyed, since that may clear the connection and
                // the number with it.
                const int partnerSlot = GetConnectSlotPartSlot(i);
                partner->Destroy(0);
                // If destroying the rope did not undo the tie, both ends are freed by hand.
                if (GetConnectSlotPart(i) == partner) {
                    partner->Disconnect(partnerSlot);
                    Disconnect(i);
                }
            }
        }
        return;
    }
    if (name == FName("Activate")) {
        m_FuseState = value.Value;
        if (value.Value == FUSE_LOADED) ZBWiiPartBehaviours::StopVoice(this, m_FuseSample);
        // Going through Light gives the flame, the raised shape and a full fuse time along with
        // the state.
        if (value.Value == FUSE_BURNING) Light();
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, nullptr, -1);
}

int32_t ZBWiiCannon::GetCustomizeValue(const FName& name) {
    if (name == FName("Color")) return m_Color;
    if (name == FName("Flip")) return m_Flipped;
    if (name == FName("Activate")) return m_FuseState;
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_Color);
}

int ZBWiiCannon::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_LogicOutTag, m_InfoOutTag);
}

int ZBWiiCannon::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

void ZBWiiCannon::Serialize(FArchive& archive) {
    using V = ZBWiiSystemValue;
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << m_FuseState;
        // Written in the order in which the loading branch reads it: state, then ball. The two
        // must be changed together.
        archive << static_cast<const FObject*>(m_pBall);
        return;
    }
    if (archive.IsFailed()) return;
    int32_t state = 0;
    // The ball read comes with the archive's reference: the cannon keeps it
    // in place of its own when it is another ball, and gives it up otherwise.
    FObject* ball = nullptr;
    archive >> state;
    archive >> ball;
    // Both values are read before either is used, so a failed read leaves state and ball alone.
    if (archive.IsFailed()) {
        FtSafeRelease(ball);
        return;
    }
    m_FuseState = state;
    if (ball != m_pBall && ball && ball->IsKindOf(ZBWiiCannonBall::StaticGetClass())) {
        FtSafeRelease(m_pBall);
        m_pBall = static_cast<ZBWiiCannonBall*>(ball);
        // The reference now belongs to m_pBall; clearing the local keeps the release below from
        // taking it away. An object of another kind is not adopted and is released there.
        ball = nullptr;
    }
    FtSafeRelease(ball);
    if (IsVisible() && m_FuseState == FUSE_BURNING) {
        if (m_pFireShape) m_pFireShape->RaiseShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
        ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, true);
    }
}

int ZBWiiCannon::Export(FArchive* archive) {
    using namespace zbwiicannon;
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // Colour 4 with players 1 and 2 (bits 0 and 1) on a burning cannon gives 0x0143. The other
    // fuse states are not recorded and come back as loaded.
    const uint32_t packed = ZBWiiPartBehaviours::ColorPlayersValue(m_Color, GetPartInteractiveFlags()) |
                            (m_FuseState == FUSE_BURNING ? kBurningBit : 0u);
    *archive << uint16_t(packed) << m_RotationRequest << uint8_t(m_Flipped ? 1 : 0);
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiCannon::Import(FArchive* archive) {
    using namespace zbwiicannon;
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t packed = 0;
    float rotation = 0.0f;
    uint8_t flip = 0;
    *archive >> packed >> rotation >> flip;
    // A tail cut short leaves the cannon as it was.
    if (archive->IsFailed()) return 0;
    if (!std::isfinite(rotation)) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"Cannon \"%hs\": a rotation that is no number is taken as 0.\n",
               static_cast<const char*>(GetName()));
        rotation = 0.0f;
    }
    m_Color = ZBWiiPartBehaviours::ReduceColor(int32_t((packed >> 4) & 0xF));
    // Must precede RotateTo, since PoseBarrel takes its sign and its aim window from the flip.
    m_Flipped = flip != 0 ? 1 : 0;
    RotateTo(rotation);
    SetPartInteractiveFlags(packed & 0xF);
    UpdateColor();
    if (packed & kBurningBit) {
        Light();
    } else {
        // The opposite of Light: flame off and shape down, so a cannon that burned before the
        // import does not go on doing so.
        m_FuseState = FUSE_LOADED;
        ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
        if (m_pFireShape) m_pFireShape->ClearShapeFlags(V::SHAPE_REACHED);
    }
    ImportLogicShapeInfo(this, archive, m_LogicOutTag, m_InfoOutTag, -1, -1);
    return archive->IsFailed() ? 0 : 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiCannon::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiicannon;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The cannon completes once.
    if (m_pFireValue) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    m_pOwnSkeleton = S::CopySkeleton(instance);
    if (m_pOwnSkeleton) {
        m_Wheel1Bone = S::FindBone(m_pOwnSkeleton, "CannonWheel1Bone");
        m_Wheel2Bone = S::FindBone(m_pOwnSkeleton, "CannonWheel2Bone");
        m_MuzzleBone = S::FindBone(m_pOwnSkeleton, "MuzzleBone");
        // Taken before the first PoseBarrel touches the copy; later it would hold a turned barrel
        // as the rest pose.
        m_MuzzleBindMatrix = S::BoneLocal(m_pOwnSkeleton, m_MuzzleBone);
    }
    FSkeletalModel* model = S::ModelOf(this);
    // A copy of the set-up whose bodies all stay loose: the whole cannon rolls.
    FPhysicsSetup* source = instance && model ? model->GetPhysicsSetup() : nullptr;
    // A clone, because the joints added below would otherwise end up in the set-up that belongs to
    // the model.
    FPhysicsSetup* setup = source ? source->Clone(FName::NONE, FName::NONE, nullptr, 0, 0) : nullptr;
    if (setup) {
        auto hinge = [&](int32_t bone, const FVector2& anchor) -> FPhysicsSetup::RevoluteJoint2D* {
            // The bone's index doubles as its body's index, so a bone that is missing or has no
            // body gets no joint.
            if (bone < 0 || bone >= setup->GetBodyCount()) return nullptr;
            auto* joint = new FPhysicsSetup::RevoluteJoint2D();
            joint->SetBodyIndex(0, 0);
            joint->SetBodyIndex(1, bone);
            joint->SetAnchor(0, anchor);
            joint->SetAnchor(1, FVector2(0.0f, 0.0f));
            return joint;
        };
        const FSkeleton* skeleton = model->GetSkeleton();
        for (const auto& wheel : {std::make_pair(m_Wheel1Bone, "Joint1"), std::make_pair(m_Wheel2Bone, "Joint2")}) {
            if (FPhysicsSetup::RevoluteJoint2D* joint = hinge(wheel.first, S::BoneTagOrigin(skeleton, wheel.second))) {
                setup->AddJoint(joint);
                joint->Release();
            }
        }
        // An index of 1 or more also proves that the skeleton copy exists, as the index is found
        // through it.
        const FVector3 pivot = m_MuzzleBone >= 1 ? S::Origin(S::BoneLocal(m_pOwnSkeleton, m_MuzzleBone)) : FVector3();
        if (FPhysicsSetup::RevoluteJoint2D* barrel = hinge(m_MuzzleBone, FVector2(pivot.x, pivot.y))) {
            barrel->SetJointFlags(FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR);
            // Both limits at 0 lock the barrel in its starting pose until an operator's
            // InteractionStart opens them.
            barrel->SetLowerLimit(0.0f);
            barrel->SetUpperLimit(0.0f);
            barrel->SetMotorVelocity(0.0f);
            barrel->SetMaxMotorForce(BARREL_FORCE);
            setup->AddJoint(barrel);
            barrel->Release();
            // The joint just added is the last one. RunningBarrel finds the barrel by this index,
            // so a joint added later must go after it.
            m_BarrelJoint = setup->GetJointCount() - 1;
        }
        S::GiveSetup(instance, setup);
        setup->Release();
    }
    m_LogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kLogicValueFlags)) {
        AddLogicOutShape(this, m_LogicOutTag);
        AddInfoOutShape(this, m_InfoOutTag);
    }
    m_pFireValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiFireValue();
    AddSystemValue(FName("FireSystem"), m_pFireValue);
    m_pFireShape = ZBWiiFuseSteps::AddFireReceiver(m_pFireValue, FIRE_RADIUS, &m_pFireData);
    m_FireTag = ZBWiiSignalSteps::FindTag(this, "Fire");
    // FireFrame needs the muzzle bone and the fire tag, so both must have been looked up by now.
    m_pFireShape->SetTransform(FireFrame());
    if (m_pOwnSkeleton) {
        FMatrix4 shoot;
        // Replaced only when the tag exists; otherwise the identity from the constructor stays and
        // the flash sits at the bone's origin.
        if (m_pOwnSkeleton->GetBoneTag(FName("Shoot"), &shoot)) m_ShootTagMatrix = shoot;
    }
    m_FuseSample.PlayFlags |= 0x1;
    FLevel* level = GetLevel();
    const int32_t cluster = level ? level->GetClusterIndex() : 0;
    m_pFuseEmitter = B::CloneEmitter(m_pFusePSys, "FuseEmitter", cluster);
    if (m_pFusePSys) m_pFusePSys->Play();
    m_pShotEmitter = B::CloneEmitter(m_pCannonPSys, "CannonShotEmitter", cluster);
    // Off until Fire turns it on for the flash time.
    B::SetEmitter(m_pShotEmitter, false);
    if (m_pCannonPSys) m_pCannonPSys->Play();
    B::AddEffects(this, {m_pFusePSys, m_pCannonPSys}, &m_pParticleLevel);
    // The slot is added once; a model without the tag, or no model, gives it -1.
    if (m_RopeSlot < 0) {
        const int tag = Model ? Model->FindTag(FName("Rope")) : -1;
        m_RopeSlot = AddConnectSlot(SLOT_SOCKET, tag, FName("Rope"), 0);
    }
    PhysicsFlags |= PHYSICS_CONTACTS;
    UpdateColor();
    // The aim bounds of the pose the cannon has, so that one never turned in
    // the editor can be aimed too.
    PoseBarrel(m_RotationRequest);
}
