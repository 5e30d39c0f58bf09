/*
 * Runs a part that slides along a physics rail, drags it after the pointer and tilts its engine
 * bone and exhaust with its speed. The constructor queues the assets; EventJobDone then builds the
 * skeleton copy, the emitters and the rail's anchor, on which the later methods depend. Start lays
 * the rail, CursorChange only stores a target, and Tick turns that target into force while the
 * part is operated and m_OffRail is 0. JointBroken sets m_OffRail, and the next Start clears it.
 * Settings, connections, records and dragging go to ZBWiiPartBehaviours, steered by the one row
 * from Constants.
 */
#include "game/parts/zbwiihoverboard.h"

#include <algorithm>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/sliderjoint2d.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/parts/zbwiiskeletaldevice.h"

FIMPLEMENT_CLASS(ZBWiiHoverBoard, ZBWiiPart)

namespace zbwiihoverboard {
constexpr float kPi = 3.14159265f;
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kTicked = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;
constexpr float kLinearDamping = 3.0f;
constexpr float kAngularDamping = 1.0f;
// Used for both dampings once the rail is broken, so the falling board is slowed far less than on
// the rail (0.5 against 3 linear and 1 angular).
constexpr float kOffRailDamping = 0.5f;
// The world as the first side, the board's body 0 as the second; its
// breaking reported to the board.
constexpr uint32_t kRailFlags = 0xB;
// On the squared distance: 0.01 means that a pointer within 0.1 of the board does not pull. This
// also keeps the division by the length in Tick away from zero.
constexpr float kMinPullSq = 0.01f;
constexpr float kEngineOffset = 0.4f;  // the emitters before and behind the board

FMatrix4 Identity() { return FMatrix4::IDENTITY; }

// The rotation matrix of the inverse of the quaternion.
FMatrix4 InverseRotation(const FQuaternion& q) {
    FQuaternion inverse;
    FtQuaternionInverse(&inverse, &q);
    FMatrix4 m;
    FtMatrixRotationQuaternion(&m, &inverse);
    return m;
}

bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace zbwiihoverboard

// One row built at the first call and shared by the drag, settings, connection and record methods,
// so they work from the same limits and the same tail layout. The cap and factor come from the
// constants that Tick uses for its force.
const ZBWiiPartBehaviours::ClassConstants& ZBWiiHoverBoard::Constants() {
    using B = ZBWiiPartBehaviours;
    static const B::ClassConstants row = {
        "ZBWiiHoverBoard", true, B::EVENT_CURSOR_CHANGE, 0.0f, 7, PULL_CAP, PULL_FACTOR,
        false, 0.0f, 0.0f, 0, nullptr,
        0, B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID, B::TAIL_ROTATION_COLOR_U8, 4, B::TEARDOWN_LOGIC_FIRST,
    };
    return row;
}

ZBWiiHoverBoard::ZBWiiHoverBoard()
    : m_ColorIndex(Constants().DefaultColor), m_EngineBone(-1), m_EngineBoneRest(zbwiihoverboard::Identity()),
      m_JointTransform(zbwiihoverboard::Identity()), m_OffRail(0), m_SlideDirection(1.0f, 0.0f),
      m_DragTarget(0.0f, 0.0f, 0.0f), m_pParticleSystem(nullptr), m_pEmitter1(nullptr), m_pEmitter2(nullptr),
      m_pParticleLevel(nullptr), m_pSkeleton(nullptr), m_BoardPart(-1), m_pDriveRumble(nullptr), m_DriveTimer(0.0f) {
    using namespace zbwiihoverboard;
    SetDamping(kLinearDamping, kAngularDamping);
    m_Highlight.Scale = FVector3(1.2f, 0.5f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, -0.2f, 0.0f);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(10.0f);
    // The ready flags are cleared here, before the job is queued: the model, skeleton and emitters
    // do not exist yet.
    Flags &= ~kReady;
    Flags |= FEntity::FLAG_LOCK_TICK;
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    Flags |= kTicked;
    // The job gets the addresses of the members to fill, so these must keep their place in the
    // object, and each listed class must match the pointer type behind its cast.
    const JobEntry extra[] = {
        {"HoverBoard", "HoverBoardDriveRemoteSample", reinterpret_cast<FObject**>(&m_DriveSample.Sound),
         FSample::StaticGetClass()},
        {"HoverBoard", "HoverBoardDriveRumble", reinterpret_cast<FObject**>(&m_pDriveRumble),
         FInputEffect::StaticGetClass()},
        {"HoverBoard", "HoverBoardEnginePSys", reinterpret_cast<FObject**>(&m_pParticleSystem),
         FParticleSystem::StaticGetClass()},
    };
    QueuePartJob("HoverBoard", extra);
}

ZBWiiHoverBoard::~ZBWiiHoverBoard() {
    // The loop runs over the members' addresses so that the release works on the members
    // themselves. The emitters go before the particle system, because DestroyEmitter needs the
    // system still held; it is called under the same lock as the cloning in EventJobDone.
    for (FParticleEmitter** emitter : {&m_pEmitter1, &m_pEmitter2}) {
        if (*emitter && m_pParticleSystem) {
            FLocked lock(m_pParticleSystem);
            m_pParticleSystem->DestroyEmitter(*emitter);
        }
        FtSafeRelease(*emitter);
    }
    FtSafeRelease(m_pParticleSystem);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pSkeleton);
    FtSafeRelease(m_DriveSample.Sound);
    FtSafeRelease(m_pDriveRumble);
}

// Gives the handler in the form the event manager takes. InteractionStart and InteractionStop both
// get it from here, so the handler removed is the one that was handed over for the drag.
ZBWiiPartBehaviours::Handlers ZBWiiHoverBoard::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiHoverBoard::CursorChange);
    return handlers;
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiHoverBoard::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiHoverBoard::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiHoverBoard::Spawned() { ZBWiiPart::Spawned(); }

void ZBWiiHoverBoard::EnableEmitters(bool on) {
    for (FParticleEmitter* emitter : {m_pEmitter1, m_pEmitter2}) ZBWiiPartBehaviours::SetEmitter(emitter, on);
}

void ZBWiiHoverBoard::Show(int show) {
    ZBWiiPart::Show(show);
    EnableEmitters(show != 0);
}

void ZBWiiHoverBoard::SuckedIn() { EnableEmitters(false); }

void ZBWiiHoverBoard::Destroyed() {
    // Uses the level remembered when the exhaust was added, not the part's present level, and must
    // run before that reference is released.
    if (m_pParticleLevel && m_pParticleSystem) m_pParticleLevel->RemoveParticleSystem(m_pParticleSystem);
    FtSafeRelease(m_pParticleLevel);
    EnableEmitters(false);
    ZBWiiPartBehaviours::StopVoice(this, m_DriveSample);
    ZBWiiPart::Destroyed();
}

// ---- the run -------------------------------------------------------------------------

FMatrix4 ZBWiiHoverBoard::GravityFrame(const FVector3& gravity) {
    FVector3 u(0.0f, 1.0f, 0.0f);
    const float lengthSq = gravity.x * gravity.x + gravity.y * gravity.y + gravity.z * gravity.z;
    if (lengthSq != 0.0f && std::isfinite(lengthSq)) {
        const float length = std::sqrt(lengthSq);
        u = FVector3(-gravity.x / length, -gravity.y / length, -gravity.z / length);
    }
    // s = u x (0, 0, 1).
    FVector3 s(u.y, -u.x, 0.0f);
    const float sLength = std::sqrt(s.x * s.x + s.y * s.y);
    if (sLength > 0.0f) {
        s = FVector3(s.x / sLength, s.y / sLength, 0.0f);
    } else {
        // A gravity along the depth axis has no direction across it in the plane.
        s = FVector3(1.0f, 0.0f, 0.0f);
    }
    // The images of the axes are the matrix's columns.
    FMatrix4 g = zbwiihoverboard::Identity();
    g.m[0][0] = s.x, g.m[1][0] = s.y, g.m[2][0] = s.z;
    g.m[0][1] = u.x, g.m[1][1] = u.y, g.m[2][1] = u.z;
    return g;
}

float ZBWiiHoverBoard::Tilt(float speedAcross) {
    // A NaN would pass through std::clamp unchanged, since its comparisons are all false, and end
    // up in the bone and the emitters.
    if (!std::isfinite(speedAcross)) return 0.0f;
    // A speed of 3 gives 30 degrees; a speed of -8 would give -80 and is held at -65.
    return std::clamp(TILT_PER_SPEED * speedAcross, -MOST_TILT, MOST_TILT);
}

void ZBWiiHoverBoard::PoseEngines(const FMatrix4* tilt) {
    // Asks for the skeleton in use at this moment, because Start and Stop exchange it. The bone
    // index was found on the board's own copy, so it is checked against this skeleton's bone
    // count.
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    if (!skeleton || m_EngineBone < 0 || m_EngineBone >= skeleton->GetBoneCount()) return;
    if (!tilt) {
        ZBWiiSkeletalDevice::SetBoneLocal(skeleton, m_EngineBone, m_EngineBoneRest);
        return;
    }
    // The board's turn taken back, then the tilt, then the rest pose.
    const FMatrix4 back = zbwiihoverboard::InverseRotation(GetRotation());
    FMatrix4 turned, pose;
    FtMatrixMultiply(&turned, &back, tilt);
    FtMatrixMultiply(&pose, &turned, &m_EngineBoneRest);
    skeleton->SetBoneTransform(m_EngineBone, pose);
}

void ZBWiiHoverBoard::Start() {
    using namespace zbwiihoverboard;
    // Every run starts with the board's own dampings, also after a run whose
    // rail broke.
    SetDamping(kLinearDamping, kAngularDamping);
    ZBWiiPart::Start();
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    FPhysicsDevice* device = GetPhysicsDevice();
    // Gravity is switched off even if no rail can be laid further down; JointBroken switches it on
    // again.
    if (device) device->EnableGravity(this, -1, 0);
    m_OffRail = 0;
    m_SlideDirection = FVector2(1.0f, 0.0f);
    m_DriveSample.Voice = -1;
    // The rail along the board's long axis through the tag "Joint", in the world.
    const FVector2 origin(0.0f, 0.0f);
    // The tag's origin goes from tag space to model space and then, by the part's transform, to
    // the world. If the model has no such tag, m_JointTransform is still the identity and the rail
    // runs through the part's origin.
    FVector2 local;
    FtVec2TransformCoord(&local, &origin, &m_JointTransform);
    const FMatrix4& world = GetTransform();
    FVector2 anchor;
    FtVec2TransformCoord(&anchor, &local, &world);
    // The first column of the world matrix is the image of the board's x axis: a board turned by
    // 30 degrees slides along about (0.87, 0.5). It is normalised because a scale in the transform
    // would lengthen it; a zero or non-finite length leaves the (1, 0) set above.
    const FVector2 axis(world.m[0][0], world.m[1][0]);
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
    if (length > 0.0f && std::isfinite(length)) m_SlideDirection = FVector2(axis.x / length, axis.y / length);
    if (!device || !std::isfinite(anchor.x) || !std::isfinite(anchor.y)) return;
    auto* rail = static_cast<FSliderJoint2D*>(
        FObject::StaticConstructObject(FSliderJoint2D::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (!rail) return;
    // Both sides get the same world anchor and the same axis, so the joint starts with no offset
    // and does not jerk the board at the first step.
    rail->Init(nullptr, this, -1, 0, anchor, anchor, m_SlideDirection, m_SlideDirection, kRailFlags);
    rail->BreakForce = RAIL_BREAK_FORCE;
    // Marks the break force as changed after it was written to the field directly; the bit has to
    // accompany the assignment.
    rail->Changed |= FSliderJoint2D::CHANGED_BREAK_FORCE;
    device->AddJoint(rail);
    // Drops the reference from the construction. The board keeps no pointer to the rail and learns
    // of its end only through JointBroken.
    rail->Release();
}

void ZBWiiHoverBoard::Stop() {
    m_DriveTimer = 0.0f;
    EnableEmitters(true);
    // The skeleton is given back before the pose is reset, since PoseEngines writes to whichever
    // skeleton is current.
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    PoseEngines(nullptr);
    ZBWiiPart::Stop();
}

// Everything changed here lasts until the run ends: Stop turns the emitters on again, while Start
// restores the dampings, switches gravity off and clears m_OffRail. Tick goes on tilting the
// engine bone after the break.
void ZBWiiHoverBoard::JointBroken(FObject*, const FPhysicsDevice::Joint*) {
    using namespace zbwiihoverboard;
    EnableEmitters(false);
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->EnableGravity(this, -1, 1);
    SetDamping(kOffRailDamping, kOffRailDamping);
    m_OffRail = 1;
}

void ZBWiiHoverBoard::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiihoverboard;
    ZBWiiPart::Tick(dt, input, renderStep);
    // Leaving here also keeps the editor branch below from switching the exhaust of a hidden board
    // back on.
    if (!IsVisible() || (GetPartFlags() & PART_PRODUCER_TEMPLATE)) return;
    FLevel* level = GetLevel();
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!level || level->IsEditor() || !device) {
        const FQuaternion upright(0.0f, 0.0f, 0.0f, 1.0f);
        for (FParticleEmitter* emitter : {m_pEmitter1, m_pEmitter2}) {
            if (!emitter) continue;
            emitter->SetRotation(upright);
            emitter->Enable(1);
        }
    } else {
        const FMatrix4 g = GravityFrame(device->GetGravity());
        const FVector3 v = device->GetLinearVelocity(this, 0);
        // The velocity's part along the frame's x axis (the frame is a rotation).
        const float across = Finite(v) ? v.x * g.m[0][0] + v.y * g.m[1][0] + v.z * g.m[2][0] : 0.0f;
        const float t = Tilt(across);
        FMatrix4 rz, tilt;
        // The tilt is negated and turned into radians, so 30 degrees becomes about -0.52. The
        // product with the gravity frame then serves both the bone and the emitters, which keeps
        // the exhaust in line with the engines.
        FtMatrixRotationZ(&rz, -t * kPi / 180.0f);
        FtMatrixMultiply(&tilt, &rz, &g);
        PoseEngines(&tilt);
        FQuaternion turn;
        FtQuaternionRotationMatrix(&turn, &tilt);
        for (FParticleEmitter* emitter : {m_pEmitter1, m_pEmitter2}) {
            if (emitter) emitter->SetRotation(turn);
        }
        if (!m_OffRail && (GetPartFlags() & PART_OPERATED)) {
            const FVector3 position = GetPosition();
            FVector3 d(m_DragTarget.x - position.x, m_DragTarget.y - position.y, m_DragTarget.z - position.z);
            // The cap is on the squared distance, so the pull stops growing at a distance of 3. A
            // NaN passes the clamp but fails the comparison below, so it applies no force.
            const float q = std::clamp(d.x * d.x + d.y * d.y + d.z * d.z, 0.0f, PULL_CAP);
            if (q > kMinPullSq) {
                const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                d = FVector3(d.x / length, d.y / length, d.z / length);
                // The cosine between pull and rail, without its sign, as d already carries the
                // direction. A pointer 2 away along the rail gives q = 4, k = 1 and a force of 20;
                // 2 away at 45 degrees gives about 14. A pointer square to the rail gives no
                // force.
                const float k = std::fabs(d.x * m_SlideDirection.x + d.y * m_SlideDirection.y);
                const float strength = PULL_FACTOR * q * k;
                device->AddForce(this, -1, FVector3(d.x * strength, d.y * strength, d.z * strength), 0);
            }
            // The timer rests at 0, so the first operated tick with a positive dt takes it below
            // zero and gives the feedback at once. It is then set to a full period, not increased
            // by one, so a long frame does not cause a burst of repeats.
            m_DriveTimer -= std::isfinite(dt) ? dt : 0.0f;
            if (m_DriveTimer < 0.0f) {
                m_DriveTimer = DRIVE_PERIOD;
                const Interactive& operation = GetInteractive();
                FInputDevice* rumble = input ? input : GetInputDevice();
                if (rumble && m_pDriveRumble) rumble->StartEffect(operation.DeviceIndex, m_pDriveRumble);
                FSoundDevice* sound = GetSoundDevice();
                if (sound && m_DriveSample.Sound) {
                    const int voice = sound->PlaySound(m_DriveSample.Sound, uint32_t(m_DriveSample.PlayFlags),
                                                       FSoundDevice::CHANNEL_ANY, operation.UserIndex);
                    // The voice is kept so that Destroyed can stop it; a failed start is stored as
                    // -1, the value Start uses for no voice.
                    m_DriveSample.Voice = voice >= 0 ? voice : -1;
                    if (voice >= 0) {
                        sound->SetVolume(voice, m_DriveSample.Volume * 1.0f);
                        sound->SetSoundPosition(voice, position);
                    }
                }
            }
        }
    }
    // Done in the editor and in the run alike, as the emitters do not ride on the board. The
    // offset is along the world's z, so turning the board in the plane does not move them around
    // it.
    const FVector3 position = GetPosition();
    if (m_pEmitter1) m_pEmitter1->SetPosition(FVector3(position.x, position.y, position.z - kEngineOffset));
    if (m_pEmitter2) m_pEmitter2->SetPosition(FVector3(position.x, position.y, position.z + kEngineOffset));
}

void ZBWiiHoverBoard::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// The editor's turn and the record's both end in RotateToGrid.
void ZBWiiHoverBoard::RotateTo(float angle) { ZBWiiPart::RotateTo(angle); }

void ZBWiiHoverBoard::RotateToGrid(uint32_t step) {
    // The base turns the board first, because the counter-turn below reads the new rotation. At
    // step 3 the board stands at 30 degrees and the bone gets 30 degrees back on top of its rest
    // pose.
    ZBWiiPart::RotateToGrid(step);
    // Before EventJobDone has built the skeleton there is no bone to turn. The pose goes to the
    // board's own copy, not to the skeleton in use as in PoseEngines.
    if (!m_pSkeleton || m_EngineBone < 0) return;
    // The engines turned back by the board's turn: upright in the world.
    const FMatrix4 back = zbwiihoverboard::InverseRotation(GetRotation());
    FMatrix4 pose;
    FtMatrixMultiply(&pose, &back, &m_EngineBoneRest);
    ZBWiiSkeletalDevice::SetBoneLocal(m_pSkeleton, m_EngineBone, pose);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiHoverBoard::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiHoverBoard::InteractionStop() {
    if (FEventManager* events = GetEventManager()) {
        events->RemoveEventHandler(FName("CursorChange"), this, DragHandlers().CursorChange);
    }
    m_DragTarget = FVector3(0.0f, 0.0f, 0.0f);
    // Back to 0, so the next grab rumbles and sounds at once instead of waiting out the rest of
    // the second.
    m_DriveTimer = 0.0f;
    // Tick tests this flag before pulling, so clearing it ends both the force and the feedback.
    ClearPartFlags(PART_OPERATED);
}

void ZBWiiHoverBoard::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
}

// ---- settings, connections and the record --------------------------------------------

void ZBWiiHoverBoard::Customize(const FName& name, const CustomizeValue& value) {
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_ColorIndex, m_BoardPart);
}

int32_t ZBWiiHoverBoard::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

int ZBWiiHoverBoard::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, nullptr, Constants(), slot, partnerSlot, partner, state, -1, -1);
}

int ZBWiiHoverBoard::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

// The base's record comes first and the tail second, in the same order as in Import. Both tails
// take their layout from Constants, so a change on one side alone would make saved levels
// unreadable.
int ZBWiiHoverBoard::Export(FArchive* archive) {
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_ColorIndex, -1);
}

int ZBWiiHoverBoard::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    return ZBWiiPartBehaviours::ImportTail(this, nullptr, Constants(), archive, &m_ColorIndex, m_BoardPart, -1, -1, -1,
                                           nullptr);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiHoverBoard::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // The board builds itself once.
    if (m_pSkeleton || !Model) return;
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::MakeInstance(this);
    // A copy of its own, so that posing this board's engine bone does not move the engines of
    // others sharing the model. The member also marks the board as built for the test above.
    if (instance) m_pSkeleton = ZBWiiSkeletalDevice::CopySkeleton(instance);
    m_EngineBone = ZBWiiSkeletalDevice::FindBone(m_pSkeleton, "BoneEngine");
    // Read before anything poses the bone; every later pose is built on this matrix, so it must be
    // the untouched one.
    m_EngineBoneRest = ZBWiiSkeletalDevice::BoneLocal(m_pSkeleton, m_EngineBone);
    if (m_pParticleSystem) {
        FLevel* level = GetLevel();
        const int buffer = level ? level->GetClusterIndex() : 0;
        {
            FLocked lock(m_pParticleSystem);
            m_pEmitter1 = m_pParticleSystem->CloneEmitter(FName("HoverBoardEngine1"), FName::NONE, buffer);
            m_pEmitter2 = m_pParticleSystem->CloneEmitter(FName("HoverBoardEngine2"), FName::NONE, buffer);
        }
        // These references match the releases in the destructor.
        if (m_pEmitter1) m_pEmitter1->AddRef();
        if (m_pEmitter2) m_pEmitter2->AddRef();
        m_pParticleSystem->Play();
        if (level) {
            level->AddParticleSystem(m_pParticleSystem);
            // The level is held because Destroyed has to take the exhaust out of the very level it
            // was added to.
            FtReplaceCounted(m_pParticleLevel, level);
        }
    }
    m_BoardPart = Model->FindPart(0, FName("HoverBoard"));
    const int joint = Model->FindTag(FName("Joint"));
    if (joint >= 0) m_JointTransform = Model->GetTagTransform(joint);
    // Comes last, as it needs the part index found above. A colour set or imported before the
    // model arrived is only a stored index until this call applies it.
    UpdateColorShader(m_ColorIndex, m_BoardPart);
}
