/*
 * Drives a walking figure that a player steers by tilting the remote, and that can jump, grab a
 * part in front of it and push or pull it. Event handlers and Trigger only record input and
 * contacts; Tick turns these into motion states, forces, clips and the weld to the held part, and
 * PreDraw poses the skeleton from the clip and time Tick left. EventJobDone must have built the
 * copied clips, skeletons and physics set-up before there is anything to animate. Start and Stop
 * bracket a run, and InteractionStart and InteractionStop bracket the time a player's events
 * arrive. The record holds colour and players, from which the face is chosen.
 */
#include "game/parts/zbwiimii.h"

#include <cmath>
#include <cstring>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/physics/fixedjoint2d.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/services/zbwiimiimanager.h"

FIMPLEMENT_CLASS(ZBWiiMii, ZBWiiPart)

namespace zbwiimii {

// The constructor clears both flags, so a new figure is not ticked at once.
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kLinearDamping = 3.0f;
constexpr float kAngularDamping = 10.0f;
constexpr uint32_t kClipFlags = 4;
constexpr uint32_t kClipLooping = 2;
// The order must match the CLIP_ numbers: the constructor loads name i into m_apLoadedClips[i],
// EventJobDone copies it to m_apClips[i], and code such as Start picks from there by constant.
const char* const kClips[ZBWiiMii::CLIP_COUNT] = {"MiiJumpAnimation", "MiiPullAnimation", "MiiPushAnimation",
                                                  "MiiWalkAnimation"};
// Parts the figure never takes hold of.
const char* const kNeverGrabbed[] = {
    "ZBWiiBeltWheel", "ZBWiiConveyorBelt",       "ZBWiiCatapult",          "ZBWiiFlipper",     "ZBWiiWall",
    "ZBWiiVaseDebris", "ZBWiiMii",               "ZBWiiPowerSocketButton", "ZBWiiPowerSocketLever",
    "ZBWiiArm",       "ZBWiiBellow",             "ZBWiiGenerator",         "ZBWiiCannonBall",
    "ZBWiiChampagneBottleDebris"};

FName Event(const char* name) { return FName(name); }

// A v that is no number comes out as lo, because fmax and fmin both pass over a NaN operand. lo
// must not be above hi.
float Clamp(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

}  // namespace zbwiimii

ZBWiiMii::ZBWiiMii()
    : m_MotionState(MOTION_STANDING), m_pOwnSkeleton(nullptr), m_pClipSkeleton(nullptr),
      m_apLoadedClips{nullptr, nullptr, nullptr, nullptr}, m_apClips{nullptr, nullptr, nullptr, nullptr},
      m_pCurrentClip(nullptr), m_AnimationTime(0.0f), m_AnimationSpeed(0.0f), m_WalkSpeed(0.0f),
      m_WalkDirection(1.0f), m_Turn(1.0f), m_JumpTimer(0.0f), m_Pushing(0), m_MiiSource(SOURCE_DEFAULT),
      m_MiiIndex(0), m_HeadPart(-1), m_HeadBone(-1), m_HeadPosition(0.0f, 0.0f, 0.0f),
      m_HeadTurn(FMatrix4::IDENTITY), m_ModelTurn(FMatrix4::IDENTITY), m_pHoldJoint(nullptr),
      m_Acceleration(0.0f, 0.0f, 0.0f), m_PressTime(0.0f), m_ReleaseTime(0.0f), m_Pressed(0), m_Released(0),
      m_JumpRequest(0), m_OnGround(0), m_ColorIndex(DEFAULT_COLOR), m_LastJumpPush(0.0f), m_Built(false) {
    using namespace zbwiimii;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    SetDamping(kLinearDamping, kAngularDamping);
    GetHighlight().Offset = FVector3(0.0f, 0.5f, 0.0f);
    GetHighlight().Scale = FVector3(0.7f, 1.0f, 1.0f);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    ClearEntityFlags(kReady);
    PhysicsFlags |= PHYSICS_DEVICE_0x100 | PHYSICS_TRIGGER;
    const char* storage = "Mii";
    static const char* const kShaders[5] = {"Mii01Shader", "Mii02Shader", "Mii03Shader", "Mii04Shader",
                                            "Mii05Shader"};
    // The size is the sum of the groups added below: model and description, five shaders, the jump
    // sample, and the clips. Another entry needs another place here, as nothing checks count
    // against the size.
    JobEntry entries[2 + 5 + 1 + CLIP_COUNT];
    int count = 0;
    entries[count++] = {storage, "MiiModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()};
    entries[count++] = {"PartDescriptions", "MiiDesc", &m_pDescription, nullptr};
    for (int i = 0; i < 5; i++) {
        entries[count++] = {storage, kShaders[i], reinterpret_cast<FObject**>(&m_apColorShaders[i]),
                            FShader::StaticGetClass()};
    }
    // The job fills the sample through this pointer into the member; the destructor releases it.
    entries[count++] = {storage, "MiiJumpSample", reinterpret_cast<FObject**>(&m_JumpSample.Sound),
                        FSample::StaticGetClass()};
    for (int i = 0; i < CLIP_COUNT; i++) {
        entries[count++] = {storage, kClips[i], reinterpret_cast<FObject**>(&m_apLoadedClips[i]),
                            FSkeletalAnimation::StaticGetClass()};
    }
    QueueJob(entries, count);
}

ZBWiiMii::~ZBWiiMii() {
    // The copied clips share m_pClipSkeleton, so each lets go of it before its own release.
    // m_pCurrentClip only points at one of these copies and holds no count, so it is not released.
    for (FSkeletalAnimation*& clip : m_apClips) {
        if (clip) clip->SetSkeleton(nullptr);
        FtSafeRelease(clip);
    }
    for (FSkeletalAnimation*& clip : m_apLoadedClips) FtSafeRelease(clip);
    FtSafeRelease(m_pOwnSkeleton);
    FtSafeRelease(m_pClipSkeleton);
    FtSafeRelease(m_pHoldJoint);
    FtSafeRelease(m_Held.Part);
    FtSafeRelease(m_Touched.Part);
    FtSafeRelease(m_JumpSample.Sound);
}

// ---- build -----------------------------------------------------------------------------

void ZBWiiMii::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiimii;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The build runs once however often the job reports, since a second pass would overwrite the
    // counted copies without releasing them.
    if (m_Built) return;
    m_Built = true;
    // 1. The head the renderer draws the face in place of.
    if (Model && Model->GetLevelCount() > 0) {
        m_HeadPart = Model->FindPart(0, FName("MiiHeadModelPart"));
        if (m_HeadPart < 0) m_HeadPart = Model->AddPart(FName("MiiHeadModelPart"), nullptr, nullptr);
    }
    // 2. The instance, and a skeleton of the figure's own for its clips:
    // each figure poses its own copies of them.
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    FSkeletalModel* model = S::ModelOf(this);
    FSkeleton* source = model ? model->GetSkeleton() : nullptr;
    if (source) {
        // All clips are posed on this one copy, apart from the skeleton the instance holds. That
        // works because only the current clip is updated in PreDraw.
        FObject* copy = source->Clone(FName::NONE, FName::NONE, this, S::SKELETON_OBJECT_FLAGS, S::SKELETON_DEEP);
        if (copy && copy->IsKindOf(FSkeleton::StaticGetClass())) {
            m_pClipSkeleton = static_cast<FSkeleton*>(copy);
        } else {
            // A clone of the wrong kind is still a counted object, so it is given up here rather
            // than left behind.
            FtSafeRelease(copy);
        }
    }
    for (int i = 0; i < CLIP_COUNT; i++) {
        if (!m_apLoadedClips[i]) continue;
        FObject* copy = m_apLoadedClips[i]->Clone(FName::NONE, FName::NONE, this, kClipFlags, 1);
        if (copy && copy->IsKindOf(FSkeletalAnimation::StaticGetClass())) {
            m_apClips[i] = static_cast<FSkeletalAnimation*>(copy);
            m_apClips[i]->RaiseClipFlags(kClipLooping);
            // The skeleton may be null when the model has none. PreDraw then passes over the clip
            // and draws with the instance's skeleton.
            m_apClips[i]->SetSkeleton(m_pClipSkeleton);
        } else {
            FtSafeRelease(copy);
        }
    }
    // 3. Its own skeleton for the rest pose.
    if (instance) m_pOwnSkeleton = S::CopySkeleton(instance);
    m_HeadBone = S::FindBone(m_pOwnSkeleton, "BoneHead");
    // 4. Its own set-up.
    FPhysicsSetup* setup = model && model->GetPhysicsSetup()
                               ? model->GetPhysicsSetup()->Clone(FName::NONE, FName::NONE, this, 0, 1)
                               : nullptr;
    if (instance && setup) S::GiveSetup(instance, setup);
    // Only the reference from Clone is dropped here, on both paths: with an instance after it was
    // given the set-up, and without one when the copy has no use.
    FtSafeRelease(setup);
    // A colour set by Import or Customize before the job was done is applied now that the shaders
    // and the model have arrived.
    UpdateColorShader(m_ColorIndex, 0);
}

// ---- clips -----------------------------------------------------------------------------

void ZBWiiMii::SetClip(int which) {
    FSkeletalAnimation* clip = GetClip(which);
    m_pCurrentClip = clip;
    m_AnimationTime = 0.0f;
    if (clip) {
        clip->Reset();
        clip->RaiseClipFlags(zbwiimii::kClipLooping);
    }
}

void ZBWiiMii::ClearClip() {
    m_pCurrentClip = nullptr;
    m_AnimationTime = 0.0f;
}

// The x part of the model's turned x axis: 1 facing right, -1 facing left, and near 0 halfway
// through a turn. Its sign decides which side sensor counts, whether a part can be grabbed, and
// push against pull.
float ZBWiiMii::Facing() const {
    const FVector3 x(1.0f, 0.0f, 0.0f);
    FVector3 turned;
    FtVec3TransformNormal(&turned, &x, &m_ModelTurn);
    return turned.x;
}

void ZBWiiMii::Turned() {
    using namespace zbwiimii;
    // Maps m_Turn from 1..-1 to an angle of 0..pi: 1 gives 0, 0 gives pi/2 and -1 gives pi. At 0.5
    // the angle is pi/4, so Facing returns about 0.71.
    const float angle = Clamp(kPi * (1.0f - (0.5f * m_Turn + 0.5f)), 0.0f, kPi);
    FtMatrixRotationY(&m_ModelTurn, angle);
    // The head gets the opposite angle, which cancels the model's turn when the two are combined.
    FtMatrixRotationY(&m_HeadTurn, -angle);
    SetModelOffset(m_ModelTurn);
}

// ---- holding ---------------------------------------------------------------------------

bool ZBWiiMii::Grabbable(ZBWiiPart* part) const {
    using namespace zbwiimii;
    if (!part) return false;
    for (const char* name : kNeverGrabbed) {
        FClass* excluded = FClass::StaticFindClass(name);
        if (excluded && part->IsKindOf(excluded)) return false;
    }
    FPhysicsDevice* device = GetPhysicsDevice();
    const float mass = device ? device->GetMass(part, -1) : 0.0f;
    return mass > 0.0f && std::isfinite(mass);
}

void ZBWiiMii::ReleaseTouched() {
    FtSafeRelease(m_Touched.Part);
    m_Touched.Body = -1;
}

// Turns the touched part into the held one and welds it to the figure. Tick calls this only while
// nothing is held, so no earlier joint is overwritten. m_Held takes its own count on the part,
// which lets ReleaseTouched clear m_Touched later without ending the hold.
void ZBWiiMii::Grab() {
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device || !m_Touched.Part) return;
    FtReplaceCounted(m_Held.Part, m_Touched.Part);
    m_Held.Body = m_Touched.Body;
    auto* joint = static_cast<FFixedJoint2D*>(
        FObject::StaticConstructObject(FFixedJoint2D::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (joint) {
        // The weld keeps the two bodies as they are: both anchors at the
        // figure's centre of mass. Anchors apart would be pulled together,
        // yanking the part up by the distance between them.
        const FVector3& at = GetPosition();
        const FVector2 anchor(at.x, at.y + MASS_CENTRE_Y);
        joint->Init(this, m_Held.Part, 0, m_Held.Body, anchor, anchor, 0);
        device->AddJoint(joint);
        // The reference from construction is kept here; Drop and Stop take the joint out of the
        // device before releasing it.
        m_pHoldJoint = joint;
    }
    m_Pushing = 1;
    SetClip(CLIP_PUSH);
}

// Ends the hold and leaves the figure standing with no clip. A caller that wants another state
// must set it afterwards, as Tick does when a button release ends the hold.
void ZBWiiMii::Drop() {
    if (m_pHoldJoint) {
        if (FPhysicsDevice* device = GetPhysicsDevice()) device->RemoveJoint(m_pHoldJoint);
        FtSafeRelease(m_pHoldJoint);
    }
    FtSafeRelease(m_Held.Part);
    m_Held.Body = -1;
    ClearClip();
    m_MotionState = MOTION_STANDING;
}

// ---- sensors and input -----------------------------------------------------------------

void ZBWiiMii::Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) {
    ZBWiiPart::Trigger(sender, trigger);
    if (!trigger) return;
    // 1. Ground under the feet, unless it is what the figure holds.
    if (trigger->OwnShape == SENSOR_FEET && m_JumpTimer < 0.5f) {
        m_OnGround = trigger->pOther && trigger->pOther == m_Held.Part ? 0 : 1;
    }
    // 2. Only parts count further.
    FEntity* other = trigger->pOther;
    if (!other || !other->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    auto* part = static_cast<ZBWiiPart*>(other);
    if (trigger->State == 3) {
        // 4. Out of touch.
        ReleaseTouched();
        return;
    }
    if (trigger->State != 1 && trigger->State != 2) return;
    // 3. The part in front of the figure.
    const float facing = Facing();
    // Between -0.1 and 0.1 the figure is side-on in mid-turn and neither side sensor is its front,
    // so no new part is taken.
    const int32_t front = facing > 0.1f ? SENSOR_RIGHT : facing < -0.1f ? SENSOR_LEFT : -1;
    if (trigger->OwnShape != front || !Grabbable(part)) return;
    // The part is counted while it is remembered, because Tick may grab it some steps later, when
    // the press has become long.
    FtReplaceCounted(m_Touched.Part, part);
    m_Touched.Body = trigger->OtherBody;
}

// Press and release times together tell three gestures apart. A press let go before LONG_PRESS is
// a jump, a longer one grabs, and a release followed soon by a second press jumps without letting
// go. For the last, m_Pressed is still set from the long press, so m_PressTime is not restarted.
void ZBWiiMii::EventSpecialDown(FObject*, void* arguments) {
    if (!ZBWiiDragTurn::FromOperator(this, arguments)) return;
    if (!m_Pressed) {
        m_Pressed = 1;
        m_PressTime = 0.0f;
    }
    // A quick second press jumps while still holding.
    if (m_Released && m_Held.Part && m_ReleaseTime < LONG_PRESS) m_JumpRequest = 1;
    m_Released = 0;
    m_ReleaseTime = 0.0f;
}

void ZBWiiMii::EventSpecialUp(FObject*, void* arguments) {
    if (!ZBWiiDragTurn::FromOperator(this, arguments)) return;
    m_Released = 1;
    // Only a short press ends here. After a long one m_Pressed stays set, which lets m_ReleaseTime
    // run in Tick until the held part is dropped or a new press arrives.
    if (m_Pressed && m_PressTime < LONG_PRESS) {
        m_JumpRequest = 1;
        m_Pressed = 0;
    }
}

void ZBWiiMii::Acceleration(FObject*, void* arguments) {
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args) return;
    const FVector3 a(args->Vector[0], args->Vector[1], args->Vector[2]);
    // Readings that are no number are not taken.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) return;
    m_Acceleration = a;
}

// ---- the step --------------------------------------------------------------------------

void ZBWiiMii::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiimii;
    ZBWiiPart::Tick(dt, input, renderStep);
    // A step that is no number would spoil the timers for good, since they are running sums.
    if (!std::isfinite(dt)) dt = 0.0f;
    m_LastJumpPush = 0.0f;
    if (IsVisible()) {
        FPhysicsDevice* device = GetPhysicsDevice();
        // 1. Grab a part in front after a long press.
        if (m_Touched.Part && !m_Held.Part &&
            (m_MotionState == MOTION_STANDING || m_MotionState == MOTION_WALKING) && m_Pressed &&
            m_PressTime > LONG_PRESS) {
            const FVector3 d(m_Touched.Part->GetPosition().x - GetPosition().x,
                             m_Touched.Part->GetPosition().y - GetPosition().y, 0.0f);
            const float length = std::sqrt(d.x * d.x + d.y * d.y);
            // Only the horizontal side matters. A part at an offset of (-3, 4) has length 5 and
            // gives -0.6; with Facing at -1 the product is 0.6 and it is grabbed, with Facing at 1
            // it is refused. A part at exactly the figure's position is refused as well, which
            // also avoids dividing by zero.
            if (length > 0.0f && d.x / length * Facing() > 0.0f) Grab();
        }
        // 2. A held part that went or broke is dropped.
        if (m_Held.Part && (!m_Held.Part->IsVisible() || m_Held.Part->IsBroken())) Drop();
        // 3. Let go 0.3 s after the release.
        if (m_Released && m_ReleaseTime > LONG_PRESS) {
            if (m_Held.Part) {
                Drop();
                // Drop left the figure standing without a clip, so the walk is set after it.
                // Without walk input, step 9 returns it to standing in this same step.
                SetClip(CLIP_WALK);
                m_MotionState = MOTION_WALKING;
            }
            m_Pressed = 0;
            m_Released = 0;
        }
        // 4. Walk input from the remote's tilt.
        m_WalkSpeed = 0.0f;
        if (GetPartInteractiveFlags() != 0) {
            FVector3 a(m_Acceleration.x, m_Acceleration.y, 0.0f);
            const float length = std::sqrt(a.x * a.x + a.y * a.y);
            // The tilt is judged by direction, not strength: a reading of (3, 4) gives x = 0.6,
            // whatever its z. A zero reading stays zero and does not walk. m_WalkDirection keeps
            // its last value then, so a figure that stops goes on facing the same way.
            if (length > 0.0f) a = FVector3(a.x / length, a.y / length, 0.0f);
            if (a.x > TILT) {
                m_WalkDirection = -1.0f;
                m_WalkSpeed = WALK_SPEED;
            } else if (a.x < -TILT) {
                m_WalkDirection = 1.0f;
                m_WalkSpeed = WALK_SPEED;
            }
        }
        // 5. Turning towards the walk, or towards the held part.
        if (!m_Held.Part || std::fabs(m_Turn) <= 0.99f) {
            // Each step covers a quarter of what is left, regardless of dt. Turning from 1 to -1
            // goes 0.5, 0.125, -0.156 and so on, so the facing changes sign at the third step.
            m_Turn = Clamp(m_Turn + 0.25f * (m_WalkDirection - m_Turn), -1.0f, 1.0f);
            Turned();
        }
        if (m_Held.Part) {
            const float hx = m_Held.Part->GetPosition().x;
            // A held part fixes the facing at once, so walking away from it becomes a pull instead
            // of a turn. At equal x the turn stays as it was.
            if (hx > GetPosition().x) {
                m_Turn = 1.0f;
            } else if (hx < GetPosition().x) {
                m_Turn = -1.0f;
            }
            Turned();
        }
        // 6. The jump starts from the ground.
        if (m_JumpRequest && m_OnGround) {
            m_JumpTimer = JUMP_TIME;
            if (!m_Held.Part) SetClip(CLIP_JUMP);
            if (FSoundDevice* sound = GetSoundDevice()) {
                const int voice = sound->PlaySound(m_JumpSample.Sound, uint32_t(m_JumpSample.PlayFlags),
                                                   FSoundDevice::CHANNEL_ANY, GetInteractive().UserIndex);
                m_JumpSample.Voice = voice >= 0 ? voice : -1;
                if (voice >= 0) sound->SetVolume(voice, m_JumpSample.Volume);
            }
            m_MotionState = MOTION_JUMPING;
        }
        // Cleared even when the figure was in the air, so a jump asked for there is lost rather
        // than saved for the landing.
        m_JumpRequest = 0;
        // 7. The walk force factor.
        const float w = m_JumpTimer > 0.6f ? m_JumpTimer : (m_OnGround ? 1.0f : 0.0f);
        // 8. The walk force, the held body's mass included.
        FVector2 side(1.0f, 0.0f);
        side = ZBWiiDragTurn::Direction(side, GetTransform());
        float mass = device ? device->GetMass(this, -1) : 0.0f;
        if (device && m_Held.Part) mass += device->GetMass(m_Held.Part, m_Held.Body);
        // Scaling by the mass of figure and load gives the pair the same acceleration whatever the
        // load weighs. The force acts on the figure alone and reaches the load through the weld.
        const float push = WALK_FORCE * w * mass * m_WalkSpeed * m_WalkDirection;
        FVector3 force(side.x * push, side.y * push, 0.0f);
        // Each reading serves one step, so the figure stops walking when no new reading arrives.
        // This must come after step 4 has used it.
        m_Acceleration = FVector3(0.0f, 0.0f, 0.0f);
        // 9. The motion states.
        m_AnimationSpeed = 0.0f;
        switch (m_MotionState) {
            case MOTION_STANDING:
                if (m_WalkSpeed >= 3.0f) {
                    m_MotionState = MOTION_WALKING;
                    if (!m_Held.Part) SetClip(CLIP_WALK);
                }
                break;
            case MOTION_WALKING: {
                if (m_WalkSpeed < 3.0f && !m_Held.Part) {
                    ClearClip();
                    m_MotionState = MOTION_STANDING;
                }
                // The clip's pace follows the walk: speed 3 gives 0.8 and speed 5 gives 1.3. A
                // figure that holds a part but stands still stays in this state with its clip
                // paused.
                m_AnimationSpeed = m_WalkSpeed > 0.0f ? 0.25f * (m_WalkSpeed - 3.0f) + 0.8f : 0.0f;
                if (m_Held.Part) {
                    const float facing = Facing();
                    const bool forward =
                        (facing > 0.0f && m_WalkDirection > 0.0f) || (facing < 0.0f && m_WalkDirection < 0.0f);
                    // m_Pushing remembers which clip is set, so SetClip runs only when the
                    // direction changes. Facing right and walking left makes forward false, and a
                    // push becomes a pull.
                    if (m_Pushing && !forward) {
                        SetClip(CLIP_PULL);
                        m_Pushing = 0;
                    } else if (!m_Pushing && forward) {
                        SetClip(CLIP_PUSH);
                        m_Pushing = 1;
                    }
                }
                break;
            }
            case MOTION_JUMPING: {
                // The push lasts only while the timer is above 0.9 and fades as it runs down: at
                // 1.0 an upright figure gets 0.1 * JUMP_PUSH, at 0.9 nothing. The state then ends,
                // in walking with a held part or in standing without one, even if the figure is
                // still in the air.
                const float t = m_JumpTimer - 0.9f;
                if (t > 0.0f) {
                    // The up axis is (-sy, sx): sx is its height.
                    const float up = Clamp(side.x * JUMP_PUSH * t, 0.0f, JUMP_PUSH_CAP);
                    force.y += up;
                    m_LastJumpPush = up;
                } else if (m_Held.Part) {
                    m_MotionState = MOTION_WALKING;
                } else {
                    ClearClip();
                    m_MotionState = MOTION_STANDING;
                }
                break;
            }
            default: break;
        }
        // 10.
        if (device && std::isfinite(force.x) && std::isfinite(force.y)) device->AddForce(this, -1, force, 0);
        // 11. and 12.
        if (m_JumpTimer > 0.0f) m_JumpTimer -= dt;
        m_AnimationTime = m_pCurrentClip ? m_AnimationTime + dt * m_AnimationSpeed : 0.0f;
        if (m_Pressed) m_PressTime += dt;
        // Needs both flags, so it runs only after a long press was let go; a short press has
        // already cleared m_Pressed.
        if (m_Released && m_Pressed) m_ReleaseTime += dt;
        ZBWiiPartBehaviours::UpdateVoice(this, m_JumpSample);
    }
    // 13. The feet report afresh every step.
    m_OnGround = 0;
}

void ZBWiiMii::PreDraw(const unsigned long long& frame) {
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::PreDraw(frame);
    FSkeletalModelInstance* instance = S::InstanceOf(this);
    if (!instance) return;
    FSkeleton* skeleton = instance->GetSkeleton();
    if (m_pCurrentClip && m_pCurrentClip->GetSkeleton()) {
        m_pCurrentClip->Update(m_AnimationTime);
        // The clip poses its own skeleton, so the head and the palettes below must both read that
        // one while a clip plays.
        skeleton = m_pCurrentClip->GetSkeleton();
    }
    if (skeleton && m_HeadBone >= 0 && m_HeadBone < skeleton->GetBoneCount()) {
        FMatrix4 head = skeleton->GetBoneTransform(m_HeadBone), turned, world;
        // The bone's transform is taken first through the model's turn and then into the world.
        // The position is read from the fourth column.
        FtMatrixMultiply(&turned, &head, &m_ModelTurn);
        FtMatrixMultiply(&world, &turned, &GetTransform());
        m_HeadPosition = FVector3(world.m[0][3], world.m[1][3], world.m[2][3]);
    }
    // The palettes from the skeleton in use: the clip's while one plays.
    FSkeleton* previous = instance->GetSkeleton();
    // The instance's skeleton is held here because SetSkeleton may drop the instance's count on
    // it; without this it could be gone before it is put back. The swap lasts only for the
    // palettes, so the instance never keeps the clip's skeleton.
    if (previous) previous->AddRef();
    if (skeleton != previous) instance->SetSkeleton(skeleton);
    S::RefreshPalettes(this);
    if (skeleton != previous) instance->SetSkeleton(previous);
    FtSafeRelease(previous);
}

// ---- the run ---------------------------------------------------------------------------

void ZBWiiMii::Start() {
    ZBWiiPart::Start();
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        // The same offset is used for the weld's anchors in Grab, so the two must change together.
        device->SetBaryCenterAtLocalPosition(this, 0, FVector3(0.0f, MASS_CENTRE_Y, 0.0f));
        // Keeps physics from tipping the figure over; its left and right turn is only in the model
        // offset.
        device->EnableFixedRotation(this, -1, 1);
    }
    m_WalkDirection = 1.0f;
    m_Turn = 1.0f;
    Turned();
    m_JumpTimer = 0.0f;
    m_PressTime = 0.0f;
    m_ReleaseTime = 0.0f;
    m_Acceleration = FVector3(0.0f, 0.0f, 0.0f);
    m_Pushing = m_Pressed = m_Released = m_JumpRequest = m_OnGround = 0;
    if (m_apClips[CLIP_WALK]) m_apClips[CLIP_WALK]->RaiseClipFlags(zbwiimii::kClipLooping);
}

void ZBWiiMii::Stop() {
    ZBWiiPart::Stop();
    ZBWiiPartBehaviours::StopVoice(this, m_JumpSample);
    m_MotionState = MOTION_STANDING;
    m_AnimationTime = 0.0f;
    m_WalkSpeed = 0.0f;
    ClearClip();
    for (FSkeletalAnimation* clip : m_apClips) {
        if (clip) clip->Reset();
    }
    // Lets go as Drop does, so no weld or counted part outlives the run.
    if (m_pHoldJoint) {
        if (FPhysicsDevice* device = GetPhysicsDevice()) device->RemoveJoint(m_pHoldJoint);
        FtSafeRelease(m_pHoldJoint);
    }
    FtSafeRelease(m_Held.Part);
    m_Held.Body = -1;
    ReleaseTouched();
    m_HeadTurn = FMatrix4::IDENTITY;
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pOwnSkeleton);
}

void ZBWiiMii::InteractionStart(const Interactive& interactive) {
    using namespace zbwiimii;
    ZBWiiPart::InteractionStart(interactive);
    if (FEventManager* events = GetEventManager()) {
        // Each handler added here has its match in InteractionStop, with the same name and method;
        // a new one needs both.
        events->AddEventHandler(Event("SpecialDown"), this, static_cast<FObject::HANDLER>(&ZBWiiMii::EventSpecialDown));
        events->AddEventHandler(Event("SpecialUp"), this, static_cast<FObject::HANDLER>(&ZBWiiMii::EventSpecialUp));
        events->AddEventHandler(Event("Acceleration"), this, static_cast<FObject::HANDLER>(&ZBWiiMii::Acceleration));
    }
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
}

void ZBWiiMii::InteractionStop() {
    using namespace zbwiimii;
    if (FEventManager* events = GetEventManager()) {
        events->RemoveEventHandler(Event("SpecialDown"), this,
                                   static_cast<FObject::HANDLER>(&ZBWiiMii::EventSpecialDown));
        events->RemoveEventHandler(Event("SpecialUp"), this, static_cast<FObject::HANDLER>(&ZBWiiMii::EventSpecialUp));
        events->RemoveEventHandler(Event("Acceleration"), this,
                                   static_cast<FObject::HANDLER>(&ZBWiiMii::Acceleration));
    }
    // The release event can no longer arrive once the handlers are gone, so the hold and the press
    // are ended here.
    if (m_Held.Part) Drop();
    m_WalkSpeed = 0.0f;
    m_Pressed = 0;
    ZBWiiPart::InteractionStop();
}

void ZBWiiMii::Destroyed() {
    ZBWiiPartBehaviours::StopVoice(this, m_JumpSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiMii::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiMii::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiMii::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiMii::Show(int show) { ZBWiiPart::Show(show); }

// ---- settings and the record -----------------------------------------------------------

int ZBWiiMii::Connect(int, int, ZBWiiPart*, uint32_t) {
    CheckLoose();
    return 0;
}

int ZBWiiMii::Disconnect(int) { return 0; }

void ZBWiiMii::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        Loose(value.Value != 0 ? 1 : 0);
    } else if (name == FName("InteractiveID")) {
        // Stored as given, like every other part's.
        SetPartInteractiveFlags(uint32_t(value.Value));
    } else if (name == FName("Color")) {
        m_ColorIndex = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColorShader(m_ColorIndex, 0);
    }
}

int32_t ZBWiiMii::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    if (name == FName("Color")) return m_ColorIndex;
    return 0;
}

int ZBWiiMii::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    *archive << uint16_t(ZBWiiPartBehaviours::ColorPlayersValue(m_ColorIndex, GetPartInteractiveFlags()));
    return 1;
}

int ZBWiiMii::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t word = 0;
    *archive >> word;
    // A tail cut short changes nothing.
    if (archive->IsFailed()) return 0;
    // This must come before ChooseFace, which reads the players' mask to find whose face to use.
    m_ColorIndex = ZBWiiPartBehaviours::ApplyColorPlayers(this, word);
    ZBWiiGame* game = GetGame();
    ChooseFace(game ? game->GetMiiManager() : nullptr);
    UpdateColorShader(m_ColorIndex, 0);
    return 1;
}

// Picks the source and index of the face, starting from the default so that every early way out
// leaves a valid choice. With players set, the ID comes from a matching signed-in user; with none,
// from the active profile. Without a manager, or with an ID whose bytes are all zero, the default
// stays.
void ZBWiiMii::ChooseFace(const ZBWiiMiiManager* manager) {
    m_MiiSource = SOURCE_DEFAULT;
    m_MiiIndex = 0;
    uint8_t id[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t mask = GetPartInteractiveFlags();
    if (mask != 0) {
        // The first player of the mask, when signed in.
        FUserManager* users = FtGetUserManager();
        if (users) {
            FLocked lock(users);
            for (int i = 0; i < users->GetUserCount(); i++) {
                FUser* user = users->GetUser(i);
                FObject* data = user ? user->GetUserData() : nullptr;
                if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) continue;
                auto* record = static_cast<ZBWiiUserData*>(data);
                const int32_t player = record->GetPlayerNumber();
                // The first match is by the order of the user list, not by player number. With
                // mask 6 and users holding players 2 and then 1, player 2 is taken, as 6 & 4 is
                // not zero.
                if (player < 0 || player > 3 || !(mask & (1u << player))) continue;
                // A matching player who is not signed in leaves the ID at zero, and the search
                // still ends, so later players do not lend their face.
                if (user->GetUserState() >= 2) std::memcpy(id, record->GetMiiID(), sizeof id);
                break;
            }
        }
    } else if (ZBWiiGame* game = GetGame()) {
        if (ZBWiiProfile* profile = game->GetActiveProfile()) std::memcpy(id, profile->GetMiiID(), sizeof id);
    }
    bool any = false;
    for (uint8_t byte : id) any = any || byte != 0;
    if (!any || !manager) return;
    // The database is asked first, then the default set; an ID found in neither keeps index 0 of
    // the default.
    for (int32_t source : {SOURCE_DATABASE, SOURCE_DEFAULT}) {
        const int32_t index = manager->GetDataIndex(id, source);
        if (index >= 0) {
            m_MiiSource = source;
            m_MiiIndex = index;
            return;
        }
    }
}
