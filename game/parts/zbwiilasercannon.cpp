/*
 * Runs a cannon that fires a laser while its cable input is above SWITCH_LEVEL and whose turret a
 * player aims with a crank. The constructor only queues the resources; EventJobDone builds the
 * joint, the skeleton copy, the shapes, the slots and the light once they are there. In the run,
 * Tick reads the cable's level, switches the beam, lays fire along the path points the emitter
 * holds, then drives the turret's motor towards the crank's angle; level and path are used up by
 * each step and reset. While editing, the angle comes from RotateTo and is posed straight onto the
 * bone. Start must come before the first running step, because it takes the device skeleton and
 * sets up the turret body, and Stop undoes it.
 */
#include "game/parts/zbwiilasercannon.h"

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
#include "engine/input/eventmanager.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/input/inputmap.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiicrank.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiLaserCannon, ZBWiiPart)

namespace zbwiilasercannon {
using S = ZBWiiSkeletalDevice;
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kValueFlags = 4;
constexpr uint32_t kEmitterOn = 0x2;
constexpr uint32_t kBaseStatic = 1;
// One index serves as bone, palette entry and physics body of the turret. The body calls of the
// run use m_iRotationBone instead, which is looked up by name and is -1 when the model has no such
// bone.
constexpr int32_t kTurretBone = 1;
constexpr int32_t kColorPart = 1;
// Composes in reading order: PlaceEmitter passes the tag's matrix, then the turret's, then the
// part's, to go from the barrel out to the world.
FMatrix4 Then(const FMatrix4& a, const FMatrix4& b) {
    FMatrix4 out;
    FtMatrixMultiply(&out, &a, &b);
    return out;
}
}  // namespace zbwiilasercannon

ZBWiiLaserCannon::ZBWiiLaserCannon()
    : m_matEmitterTag(FMatrix4::IDENTITY),
      m_matTurretBoneRest(FMatrix4::IDENTITY),
      m_fTurretAngle(0.0f),
      m_pSkeleton(nullptr),
      m_iRotationBone(-1),
      m_iColorMesh(-1),
      m_fCrankTarget(0.0f),
      m_fRotation(0.0f),
      m_iColor(DEFAULT_COLOR),
      m_pOperatingUser(nullptr),
      m_pLaserValue(nullptr),
      m_pEmitter(nullptr),
      m_pElectricityValue(nullptr),
      m_pInputData(nullptr),
      m_iLogicOutTag(-1),
      m_iCableSlot(-1),
      m_pFireValue(nullptr),
      m_apFireCircles(),
      m_apFireStrips(),
      m_bFiring(0),
      m_grActivationSample(),
      m_grOperateSample(),
      m_pOperateRumble(nullptr),
      m_fRumbleTimer(0.0f),
      m_pParticleSystem(nullptr),
      m_pLightEmitter(nullptr),
      m_pParticleLevel(nullptr),
      m_vLightEmitterPos(0.0f, 0.0f, 0.0f),
      m_bComplete(false) {
    using namespace zbwiilasercannon;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(ROTATION_GRID);
    m_Highlight.Scale = FVector3(0.85f, 0.85f, 1.0f);
    FClass* sample = FSample::StaticGetClass();
    // The job gets the addresses of the members themselves. They start out null, and the code that
    // plays, rumbles or clones from them tests for null first.
    const JobEntry before[] = {
        {"LaserCannon", "LaserCannonActivationSample", reinterpret_cast<FObject**>(&m_grActivationSample.Sound), sample},
        {"LaserCannon", "LaserCannonOperateSample", reinterpret_cast<FObject**>(&m_grOperateSample.Sound), sample},
        {"LaserCannon", "LaserCannonOperateRumble", reinterpret_cast<FObject**>(&m_pOperateRumble),
         FInputEffect::StaticGetClass()},
    };
    const JobEntry extra[] = {
        {"LaserCannon", "LaserCannonLightPSys", reinterpret_cast<FObject**>(&m_pParticleSystem),
         FParticleSystem::StaticGetClass()},
    };
    // The fixed flag first: a job worked at once finishes the cannon with it.
    RaiseEntityFlags(FLAG_STATIC);
    QueuePartJob("LaserCannon", before, extra);
}

ZBWiiLaserCannon::~ZBWiiLaserCannon() {
    // The emitter is destroyed through its particle system, so this has to happen while both
    // references are still held. The two releases below then drop the cannon's own counts.
    if (m_pParticleSystem && m_pLightEmitter) m_pParticleSystem->DestroyEmitter(m_pLightEmitter);
    FtSafeRelease(m_pLightEmitter);
    FtSafeRelease(m_pParticleSystem);
    FtSafeRelease(m_pParticleLevel);
    for (int i = 0; i < FIRE_COUNT; i++) {
        FtSafeRelease(m_apFireCircles[i]);
        FtSafeRelease(m_apFireStrips[i]);
    }
    FtSafeRelease(m_pFireValue);
    FtSafeRelease(m_pInputData);
    FtSafeRelease(m_pElectricityValue);
    FtSafeRelease(m_pEmitter);
    FtSafeRelease(m_pLaserValue);
    FtSafeRelease(m_pOperatingUser);
    FtSafeRelease(m_pOperateRumble);
    FtSafeRelease(m_grActivationSample.Sound);
    FtSafeRelease(m_grOperateSample.Sound);
    FtSafeRelease(m_pSkeleton);
}

// ---- helpers -------------------------------------------------------------------------

FRevoluteJoint2D* ZBWiiLaserCannon::TurretJoint() const {
    // The motor pin is looked for in joint slot 0 and its class is checked before the cast. The
    // result is null without an instance, without a joint or with another kind of joint, and Tick
    // then leaves the motor alone.
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    if (!instance || instance->GetJointSlotCount() < 1) return nullptr;
    FJoint* joint = instance->GetJointSlot(0);
    return joint && joint->IsKindOf(FRevoluteJoint2D::StaticGetClass()) ? static_cast<FRevoluteJoint2D*>(joint)
                                                                        : nullptr;
}

// The turret's current matrix relative to the cannon, taken from the skeleton's palette and so
// following the physics body during the run. Without the rotation bone it is the identity, which
// leaves the emitter unturned.
FMatrix4 ZBWiiLaserCannon::Turret() const {
    FMatrix4 turret = FMatrix4::IDENTITY;
    if (m_iRotationBone < 0) return turret;
    ZBWiiSkeletalDevice::PaletteEntry(this, zbwiilasercannon::kColorPart, zbwiilasercannon::kTurretBone, &turret);
    return turret;
}

void ZBWiiLaserCannon::PlaceEmitter(const FMatrix4& turret) {
    if (!m_pEmitter || m_iRotationBone < 0) return;
    // A dirty transform is brought up to date first, otherwise the beam would start from where the
    // cannon stood before its last move.
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    m_pEmitter->SetTransform(zbwiilasercannon::Then(zbwiilasercannon::Then(m_matEmitterTag, turret), GetTransform()));
}

float ZBWiiLaserCannon::MotorSpeed(const FVector2& a, const FVector2& b) {
    const float q = 1.0f - std::fabs(a.x * b.x + a.y * b.y);
    const float k = q < 0.001f ? 0.0f : std::clamp(q, 0.065f, 1.0f);
    const float cross = a.x * b.y - a.y * b.x;
    // The side decides the sign: with a (0, 1) and b (1, 0) the cross product is -1 and q is 1,
    // which gives the full speed backwards.
    return cross >= 0.0f ? TURRET_SPEED * k : -TURRET_SPEED * k;
}

void ZBWiiLaserCannon::PlayTelevision(Sample& sample, float factor) {
    FSoundDevice* sound = GetSoundDevice();
    if (!sound || !sample.Sound) return;
    ZBWiiActionSound::Forget(this, sample);
    // A voice still held at this point means the sample is playing already, so a second call does
    // not stack another one on top.
    if (sample.Voice >= 0) return;
    const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    // A failed start is stored as -1, so a later call is free to try again.
    sample.Voice = voice >= 0 ? voice : -1;
    if (voice < 0) return;
    sound->SetVolume(voice, sample.Volume * factor * ZBWiiActionSound::EffectsVolume(this));
    sound->SetSoundPosition(voice, GetPosition());
}

// Covers the beam's path with fire: a circle on each point and a strip along each stretch between
// two points, so 3 points give 3 circles and 2 strips. Points beyond FIRE_COUNT get no shape. The
// emitter must exist, which Tick checks before the call.
void ZBWiiLaserCannon::LayFire() {
    using namespace zbwiilasercannon;
    const FTArray<FVector3>& points = m_pEmitter->PathPoints;
    const int n = points.GetCount();
    for (int i = 0; i < n && i < FIRE_COUNT; i++) {
        V::CircleShape* circle = m_apFireCircles[i];
        if (!circle) continue;
        FMatrix4 at = FMatrix4::IDENTITY;
        at.m[0][3] = points[i].x;
        at.m[1][3] = points[i].y;
        at.m[2][3] = points[i].z;
        circle->SetTransform(at);
        circle->RaiseShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
    }
    for (int i = 0; i + 1 < n && i < FIRE_COUNT; i++) {
        V::RectShape* strip = m_apFireStrips[i];
        if (!strip) continue;
        // Half of the stretch is used twice: added to the first point it gives the strip's middle,
        // and its length is the strip's half extent. From (0, 0, 0) to (4, 0, 0) the middle lies
        // at x 2 and the half extent is 2.
        const FVector3 h((points[i + 1].x - points[i].x) * 0.5f, (points[i + 1].y - points[i].y) * 0.5f,
                         (points[i + 1].z - points[i].z) * 0.5f);
        const float length = std::sqrt(h.x * h.x + h.y * h.y);
        const float dx = length > 0.0f ? h.x / length : 0.0f;
        const float dy = length > 0.0f ? h.y / length : 0.0f;
        // The clamp keeps a rounding error from leaving the range of acos, which would turn the
        // angle into no number.
        const float w = std::clamp(-dx, -1.0f, 1.0f);
        // This is the angle of the reversed direction, which serves a strip laid evenly about its
        // middle just as well. For a stretch straight up (dx 0, dy 1) it is 2 pi minus pi/2, or
        // 270 degrees; for one straight down it is 90. A stretch of no length gets 90 degrees.
        const float a = dy <= 0.0f ? std::acos(w) : kTwoPi - std::acos(w);
        FMatrix4 turn;
        FtMatrixRotationZ(&turn, a);
        turn.m[0][3] = points[i].x + h.x;
        turn.m[1][3] = points[i].y + h.y;
        turn.m[2][3] = points[i].z + h.z;
        strip->SetTransform(turn);
        strip->SetExtents(FVector2(std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z), STRIP_HALF_WIDTH));
        strip->RaiseShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
    }
    // The path is used once. Without this, points already laid would be laid again at the next
    // step.
    m_pEmitter->PathPoints.Empty(0);
}

// ---- the editor's turret ---------------------------------------------------------------

void ZBWiiLaserCannon::RotateTo(float angle) {
    using namespace zbwiilasercannon;
    if (!std::isfinite(angle)) angle = 0.0f;
    // The angle is kept in radians and unsnapped, because Export writes this value and not the
    // snapped one.
    m_fRotation = angle;
    float d = -(180.0f * angle / kPi);
    // Beyond a turn below zero (the step would be negative) or beyond a
    // thousand turns (it would not fit), the angle comes into the turn first.
    if (d < -360.0f || d > 360000.0f) d = std::fmod(d, 360.0f);
    const float s = GetRotationGridSize();
    // A negative angle moves up into the turn: pi/2 comes in as -90 degrees and becomes 270.
    const float base = d < 0.0f ? 360.0f + d : d;
    if (s > 0.0f) {
        // Rounds to the nearest grid step. With a grid of 15 degrees, an angle of -0.5 gives 28.65
        // degrees, the floor of 2.41 is 2, and the turret stands at 30 degrees with step number 2.
        const float v = s * std::floor((0.5f * s + base) / s);
        // The half added before the cast keeps a quotient such as 1.9999 from being cut down to 1.
        const uint32_t k = uint32_t(std::max(0.0f, 0.5f + v / s));
        m_RotationStepNumber = k;
        m_fTurretAngle = kPi * (float(k) * s) / 180.0f;
    } else {
        // Without a grid there is nothing to divide by, so the angle is taken as it is and the
        // step number stays 0.
        m_RotationStepNumber = 0;
        m_fTurretAngle = kPi * base / 180.0f;
    }
    PoseTurret();
}

void ZBWiiLaserCannon::PoseTurret() {
    using namespace zbwiilasercannon;
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    if (!skeleton || kTurretBone >= skeleton->GetBoneCount()) return;
    FMatrix4 turn;
    FtMatrixRotationZ(&turn, m_fTurretAngle);
    // The turn is applied to the rest matrix and not to the bone's present one, so repeated calls
    // do not add up.
    ZBWiiSkeletalDevice::SetBoneLocal(skeleton, kTurretBone, Then(turn, m_matTurretBoneRest));
}

// Has the same reversed sign as the degrees in RotateTo, but in radians and without the snapping.
float ZBWiiLaserCannon::GetRotationOffset() const { return -m_fRotation; }

// ---- the run -------------------------------------------------------------------------

void ZBWiiLaserCannon::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiilasercannon;
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!IsVisible() || !level || level->IsEditor()) return;
    // A time that is no number would stick in the rumble timer, whose comparison with 0 would then
    // fail at every following step.
    if (!std::isfinite(dt)) dt = 0.0f;
    // Beam, fire shapes and logic output are switched off at the start of every running step and
    // raised again only when the cable's level is high enough, so nothing stays on from the step
    // before.
    if (m_pEmitter) m_pEmitter->ClearShapeFlags(kEmitterOn);
    // Read once, for both the emitter's place and the motor's present direction.
    const FMatrix4 turret = Turret();
    for (int i = 0; i < FIRE_COUNT; i++) {
        if (m_apFireCircles[i]) m_apFireCircles[i]->ClearShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
        if (m_apFireStrips[i]) m_apFireStrips[i]->ClearShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
    }
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    const float levelIn = m_pInputData ? m_pInputData->Level : 0.0f;
    if (levelIn > SWITCH_LEVEL) {
        ZBWiiSignalSteps::SetOutputs(this, true, 0);
        if (m_pEmitter) {
            // At the first firing step any path left in the emitter is dropped, so no fire is laid
            // along a line the beam no longer takes.
            if (!m_bFiring) m_pEmitter->PathPoints.Empty(0);
            m_pEmitter->RaiseShapeFlags(kEmitterOn);
            PlaceEmitter(turret);
            LayFire();
        }
        // Sounds start only on the change from idle to firing; m_bFiring remembers the state
        // between steps.
        if (!m_bFiring) {
            PlayTelevision(m_grOperateSample, OPERATE_VOLUME);
            PlayTelevision(m_grActivationSample, ACTIVATION_VOLUME);
            m_bFiring = 1;
        }
        if (GetPartFlags() & PART_OPERATED) {
            m_fRumbleTimer -= dt;
            // The timer is 0 when an operation begins, so the first step of any length takes it
            // below 0 and rumbles at once. After that the rumble repeats each time RUMBLE_PERIOD
            // has run out.
            if (m_fRumbleTimer < 0.0f) {
                // A step without its own input device rumbles on the part's.
                FInputDevice* device = input ? input : GetInputDevice();
                if (device && m_pOperateRumble) device->StartEffect(GetInteractive().DeviceIndex, m_pOperateRumble);
                m_fRumbleTimer = RUMBLE_PERIOD;
            }
        }
        if (m_pLightEmitter) m_pLightEmitter->Enable(1);
    } else {
        if (m_pEmitter) m_pEmitter->PathPoints.Empty(0);
        if (m_bFiring) {
            ZBWiiActionSound::Stop(this, m_grOperateSample);
            ZBWiiActionSound::Stop(this, m_grActivationSample);
            m_bFiring = 0;
            if (m_pLightEmitter) m_pLightEmitter->Disable();
        }
        // Without power the timer goes back to 0, so the rumble comes without delay when the beam
        // returns.
        m_fRumbleTimer = 0.0f;
    }
    FRevoluteJoint2D* joint = TurretJoint();
    if ((GetPartFlags() & PART_OPERATED) && joint) {
        // The y axis turned by the crank's target: 0 gives (0, 1) and pi/2 gives (-1, 0). It is
        // compared with column 1 of the turret's matrix, which is the turret's own y axis.
        const FVector2 a(-std::sin(m_fCrankTarget), std::cos(m_fCrankTarget));
        FVector2 b(turret.m[0][1], turret.m[1][1]);
        const float length = std::sqrt(b.x * b.x + b.y * b.y);
        // A collapsed matrix has no direction to divide out; the motor then keeps its last
        // setting.
        if (length > 0.0f && std::isfinite(length)) {
            b = FVector2(b.x / length, b.y / length);
            joint->MotorSettings.Speed = MotorSpeed(a, b);
            joint->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
        }
    }
    // The level holds for one step only. If nothing feeds the cable before the next one, the
    // cannon reads 0 and stops firing.
    if (m_pInputData) m_pInputData->Level = 0.0f;
}

void ZBWiiLaserCannon::Start() {
    using namespace zbwiilasercannon;
    // No common part start: no damping, no highlighter, a producer's template stays.
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    if (m_pLightEmitter) {
        FVector3 at;
        // The stored position is relative to the cannon and is carried into the world here, which
        // is why the transform is refreshed before.
        FtVec3TransformCoord(&at, &m_vLightEmitterPos, &GetTransform());
        m_pLightEmitter->SetPosition(at);
    }
    FPhysicsDevice* device = GetPhysicsDevice();
    // A model without the turret bone makes no body call (-1 would address every body).
    if (device && m_iRotationBone >= 0) {
        // With the centre of mass on the pin and no gravity, the turret's own weight does not
        // swing it. It is also not dynamic until InteractionStart lets it turn.
        device->SetBaryCenterAtLocalPosition(this, m_iRotationBone, FVector3(0.0f, 0.0f, 0.0f));
        device->EnableGravity(this, m_iRotationBone, 0);
        device->EnableDynamic(this, m_iRotationBone, 0);
    }
    for (int i = 0; i < FIRE_COUNT; i++) {
        if (m_apFireCircles[i]) m_apFireCircles[i]->ClearShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
        if (m_apFireStrips[i]) m_apFireStrips[i]->ClearShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
    }
    m_bFiring = 0;
    m_fRumbleTimer = 0.0f;
    FtSafeRelease(m_pOperatingUser);
    // The emitter gets its place before the first step, so it does not wait where the build left
    // it.
    PlaceEmitter(Turret());
}

void ZBWiiLaserCannon::Stop() {
    using namespace zbwiilasercannon;
    ZBWiiPart::Stop();
    if (m_pLightEmitter) m_pLightEmitter->Disable();
    ZBWiiActionSound::Stop(this, m_grOperateSample);
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    if (m_pInputData) m_pInputData->Level = 0.0f;
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    if (m_pEmitter) {
        m_pEmitter->ClearShapeFlags(kEmitterOn);
        m_pEmitter->PathPoints.Empty(0);
    }
    m_bFiring = 0;
    // The operator's state goes back to idle while the user is still held; the release at the end
    // drops that reference. The data's class is checked because the cast relies on it.
    if (m_pOperatingUser) {
        FObject* data = m_pOperatingUser->GetUserData();
        if (data && data->IsKindOf(ZBWiiUserData::StaticGetClass())) {
            static_cast<ZBWiiUserData*>(data)->SetUserState(ZBWiiUserData::STATE_IDLE);
        }
    }
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    for (int i = 0; i < FIRE_COUNT; i++) {
        for (V::Shape* shape : {static_cast<V::Shape*>(m_apFireCircles[i]), static_cast<V::Shape*>(m_apFireStrips[i])}) {
            if (!shape) continue;
            // The fire shapes are parked at the cannon and lose their heat, so what a run has
            // heated does not carry over into the next.
            shape->SetTransform(GetTransform());
            shape->ClearShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
            if (auto* data = static_cast<ZBWiiFireValue::Data*>(shape->GetShapeData())) data->Heat = 0.0f;
        }
    }
    FtSafeRelease(m_pOperatingUser);
}

void ZBWiiLaserCannon::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiLaserCannon::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    // The crank is measured around the cannon on the player's screen.
    ZBWiiCrank::SetCrankCenter(this, interactive.UserIndex, GetPosition());
    // InteractionStop removes this handler again with the same name, object and method, so the
    // three must stay alike in both places.
    if (FEventManager* events = GetEventManager()) {
        events->AddEventHandler(FName("CrankCursor"), this, static_cast<FObject::HANDLER>(&ZBWiiLaserCannon::CrankCursor));
    }
    m_fRumbleTimer = 0.0f;
    // Only an operated turret is a dynamic body, because the motor is driven just while the part
    // is operated.
    FPhysicsDevice* device = GetPhysicsDevice();
    // A model without the turret bone makes no body call (-1 would address every body).
    if (device && m_iRotationBone >= 0) device->EnableDynamic(this, m_iRotationBone, 1);
    FUser* user = nullptr;
    if (FUserManager* users = FtGetUserManager(); users && interactive.UserIndex >= 0) {
        // The lock covers both the count and the lookup, so the index is checked against the list
        // it is used on. An index out of range gives no user.
        FLocked lock(users);
        user = interactive.UserIndex < users->GetUserCount() ? users->GetUser(interactive.UserIndex) : nullptr;
    }
    FtReplaceCounted(m_pOperatingUser, user);
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_AIM);
}

void ZBWiiLaserCannon::InteractionStop() {
    if (FEventManager* events = GetEventManager()) {
        events->RemoveEventHandler(FName("CrankCursor"), this,
                                   static_cast<FObject::HANDLER>(&ZBWiiLaserCannon::CrankCursor));
    }
    m_fRumbleTimer = 0.0f;
    FPhysicsDevice* device = GetPhysicsDevice();
    // The turret body is held again and keeps the angle it was left at. The operating user is not
    // let go here, since Stop still needs it to reset the user's state.
    if (device && m_iRotationBone >= 0) device->EnableDynamic(this, m_iRotationBone, 0);
    ZBWiiPart::InteractionStop();
}

void ZBWiiLaserCannon::CrankCursor(FObject*, void* arguments) {
    using namespace zbwiilasercannon;
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    // The crank's angle is the event's third value.
    if (!args || !std::isfinite(args->Vector[2])) return;
    // A quarter turn is added and the sum is brought back by at most one turn: 0 becomes pi/2,
    // 1.75 pi becomes 2.25 pi and wraps to 0.25 pi, and -pi becomes -pi/2 and wraps to 1.5 pi.
    float target = args->Vector[2] + 0.5f * kPi;
    if (target > kTwoPi) target -= kTwoPi;
    if (target < 0.0f) target += kTwoPi;
    m_fCrankTarget = target;
}

// ---- looks, settings and the record --------------------------------------------------

void ZBWiiLaserCannon::UpdateColor() {
    // Import may call this before the model has arrived, when there is neither a mesh index nor an
    // emitter. Both halves are then skipped, and EventJobDone calls it again.
    if (m_iColorMesh >= 0) UpdateColorShader(m_iColor, m_iColorMesh);
    FShader* shader = GetColorShader(m_iColor);
    if (m_pEmitter && shader && shader->IsKindOf(FWiiShader::StaticGetClass())) {
        // The beam takes its colour from the diffuse colour of the part's shader, so mesh and
        // laser match.
        const FVector4& c = static_cast<FWiiShader*>(shader)->GetDiffuseColor();
        m_pEmitter->Color = FColorVec4(c.x, c.y, c.z, c.w);
    }
}

void ZBWiiLaserCannon::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColor();
    } else if (name == FName("InteractiveID")) {
        // Only the low four bits are taken as player flags.
        SetPartInteractiveFlags(uint32_t(value.Value) & 0xF);
    }
}

int32_t ZBWiiLaserCannon::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

int ZBWiiLaserCannon::Export(FArchive* archive) {
    if (!archive) return 0;
    // The order of the record is the common part, the word of colour and players, the rotation,
    // then the logic shape info. Import reads in the same order, so a change here must be made
    // there too.
    ZBWiiPart::Export(archive);
    *archive << uint16_t(ZBWiiPartBehaviours::ColorPlayersValue(m_iColor, GetPartInteractiveFlags()))
             << m_fRotation;
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiLaserCannon::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    // The values are read into locals and applied only once both have arrived whole.
    uint16_t word = 0;
    float rotation = 0.0f;
    *archive >> word >> rotation;
    // A tail cut short leaves the cannon as it was.
    if (archive->IsFailed()) return 0;
    if (!std::isfinite(rotation)) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"Laser cannon \"%hs\": a rotation that is no number is taken as 0.\n",
               static_cast<const char*>(GetName()));
        rotation = 0.0f;
    }
    m_iColor = ZBWiiPartBehaviours::ApplyColorPlayers(this, word);
    UpdateColor();
    RotateTo(rotation);
    // This comes last in the record. If it fails, the import reports failure, but colour and
    // rotation have been applied by then.
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, -1, -1, -1);
    return archive->IsFailed() ? 0 : 1;
}

// ---- slots ---------------------------------------------------------------------------

int ZBWiiLaserCannon::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiLaserCannon::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

void ZBWiiLaserCannon::Show(int show) {
    ZBWiiPart::Show(show);
    // Hidden, its cable goes.
    if (!show) ZBWiiElectricHelpers::ReleaseCables(this, ZBWiiElectricHelpers::CABLES_DESTROY);
}

void ZBWiiLaserCannon::Destroyed() {
    // The system leaves the level it was added to at the build, which is why that level was kept.
    // Its reference is cleared here, so the destructor has nothing left to release.
    if (m_pParticleSystem && m_pParticleLevel) {
        m_pParticleLevel->RemoveParticleSystem(m_pParticleSystem);
        FtSafeRelease(m_pParticleLevel);
    }
    ZBWiiElectricHelpers::DestroyPartners(this, {"Cable", "Info", "Logic"});
    ZBWiiActionSound::Stop(this, m_grOperateSample);
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiLaserCannon::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiilasercannon;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The cannon completes once.
    if (m_bComplete) return;
    m_bComplete = true;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    FSkeletalModel* model = S::ModelOf(this);
    // The base holds still; the turret turns on a motor-driven pin at its origin.
    FPhysicsSetup* setup = instance && model ? S::CopyPhysicsSetup(model, kTurretBone) : nullptr;
    if (setup) {
        // A setup without a second body gets no pin. TurretJoint then finds no motor from here,
        // and the crank has nothing to drive.
        if (kTurretBone < setup->GetBodyCount()) {
            S::Hinge hinge;
            hinge.Body = kTurretBone;
            hinge.Torque = TURRET_FORCE;
            S::AppendHinge(setup, hinge);
        }
        S::GiveSetup(instance, setup);
        // The copied setup belongs to this method, so its count is dropped once the instance has
        // been given it.
        setup->Release();
    }
    m_pSkeleton = S::CopySkeleton(instance);
    // The rest matrix has to be taken from the fresh copy, before PoseTurret turns the bone
    // further down.
    m_matTurretBoneRest = S::BoneLocal(m_pSkeleton, kTurretBone);
    m_iRotationBone = S::FindBone(m_pSkeleton, "RotationBone");
    m_iColorMesh = ZBWiiSignalSteps::FindModelPart(this, "LaserCannonPartsCol");

    m_pLaserValue = new (this, FName::NONE, FName::NONE, kValueFlags) ZBWiiLaserValue();
    m_pEmitter = new ZBWiiLaserValue::Emitter();
    // Active as a shape, but without the bit that switches the beam on; Tick raises that one under
    // power.
    m_pEmitter->SetShapeFlags(V::SHAPE_ACTIVE);
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    m_pEmitter->SetTransform(GetTransform());
    m_pLaserValue->AddSourceShape(m_pEmitter);
    AddSystemValue(FName("LaserSystem"), m_pLaserValue);
    ZBWiiElectricHelpers::FindTag(this, "LaserEmitter", &m_matEmitterTag);

    m_pFireValue = new (this, FName::NONE, FName::NONE, kValueFlags) ZBWiiFireValue();
    // The fire shapes are a fixed stock made once. They start switched off, and LayFire only moves
    // them and switches them on, so a step allocates none.
    for (int i = 0; i < FIRE_COUNT; i++) {
        m_apFireCircles[i] = new V::CircleShape();
        m_apFireCircles[i]->SetRadius(FIRE_RADIUS);
        m_apFireCircles[i]->ClearShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
        m_apFireCircles[i]->SetTransform(GetTransform());
        m_pFireValue->AddSourceShape(m_apFireCircles[i]);
    }
    for (int i = 0; i < FIRE_COUNT; i++) {
        m_apFireStrips[i] = new V::RectShape();
        m_apFireStrips[i]->ClearShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
        m_apFireStrips[i]->SetTransform(GetTransform());
        m_pFireValue->AddSourceShape(m_apFireStrips[i]);
    }
    AddSystemValue(FName("FireSystem"), m_pFireValue);

    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    FMatrix4 cable;
    const int32_t cableTag = ZBWiiElectricHelpers::FindTag(this, "Cable", &cable);
    // The "Cable" slot comes first: slot indices are kept in level files.
    m_iCableSlot = AddConnectSlot(SLOT_SOCKET, cableTag, FName("Cable"), -1);
    if (AddLogicValue(this, kValueFlags)) AddLogicOutShape(this, m_iLogicOutTag);
    m_pElectricityValue = ZBWiiElectricHelpers::NewValue(this);
    if (m_pElectricityValue) {
        m_pInputData = ZBWiiElectricHelpers::AddReceiver(m_pElectricityValue, cable);
        ZBWiiElectricHelpers::RegisterValue(this, m_pElectricityValue);
    }
    m_grOperateSample.PlayFlags |= 0x1;
    // A rotation read before the model arrived turns the turret now.
    PoseTurret();

    FLevel* level = GetLevel();
    if (m_pParticleSystem) {
        {
            FLocked lock(m_pParticleSystem);
            m_pLightEmitter = m_pParticleSystem->CloneEmitter(FName("LaserCannonLightEmitter"), FName::NONE,
                                                              level ? level->GetClusterIndex() : 0);
            if (m_pLightEmitter) {
                // The cannon holds its own count on the clone, which the destructor gives back
                // after destroying the emitter.
                m_pLightEmitter->AddRef();
                m_pLightEmitter->Disable();
                // The clone's position is remembered as an offset from the cannon before Start
                // moves the emitter into the world.
                m_vLightEmitterPos = m_pLightEmitter->GetPosition();
            }
        }
        if (level) {
            level->AddParticleSystem(m_pParticleSystem);
            // The level is kept counted so that Destroyed can take the system out of this same
            // level.
            FtReplaceCounted(m_pParticleLevel, level);
        }
    }
    // Comes after the mesh lookup and the emitter's creation, because it colours both.
    UpdateColor();
}
