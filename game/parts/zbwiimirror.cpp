/*
 * Runs a mirror part with two forms in one object: a mounted one turned by a motor on a pivot
 * joint, and a free one pulled by a mouse joint. Loading ends in EventJobDone, which builds a
 * model instance for each form, and UpdateModelInstance binds the one m_iType picks. During a run
 * the event handlers only store a target point or angle, and Tick turns these into joint and motor
 * settings; in the editor the cursor handler moves the part directly. Start makes the pivot,
 * InteractionStart subscribes to the events and grabs the free form, and Stop and Destroyed take
 * all of that down again.
 */
#include "game/parts/zbwiimirror.h"

#include <cmath>
#include <limits>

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
#include "engine/input/inputmap.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiMirror, ZBWiiPart)

namespace zbwiimirror {
using B = ZBWiiPartBehaviours;
using D = ZBWiiDragTurn;
using S = ZBWiiSkeletalDevice;
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kValueFlags = 4;
// In degrees, so 24 steps make a full turn; Start converts to radians, the unit of the angle
// fields.
constexpr float kRotationStep = 15.0f;
constexpr float kDamping = 0.1f;
// Turns smaller than this (1 - the cosine) are none; cosines below it count as 0.
constexpr float kMinTurn = 0.01f;
// The pivot's joint flags: the flag every revolute joint carries.
constexpr unsigned kPivotFlags = 0x1;
// The shared helpers for contact sound, output connection and teardown read their settings from
// here. The values are matched to the fields by position, so one added or moved must follow the
// order of the struct.
const B::ClassConstants kConstants = {"ZBWiiMirror",
                                      false,
                                      B::EVENT_CURSOR_CHANGE | B::EVENT_TILT,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_GRAB_TOO,
                                      0.0f,
                                      0.0f,
                                      true,
                                      8.0f,
                                      700.0f,
                                      B::SOUND_TELEVISION_FIRST,
                                      "MirrorBounceSample",
                                      B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_ROTATION_COLOR_U8,
                                      ZBWiiMirror::DEFAULT_COLOR,
                                      B::TEARDOWN_LOGIC_FIRST};
}  // namespace zbwiimirror

const ZBWiiPartBehaviours::ClassConstants& ZBWiiMirror::Constants() { return zbwiimirror::kConstants; }

ZBWiiMirror::ZBWiiMirror()
    : m_iType(TYPE_MOUNTED),
      m_pInteractiveModel(nullptr),
      m_pModel(nullptr),
      m_pInteractiveInstance(nullptr),
      m_pModelInstance(nullptr),
      m_fRestAngle(0.0f),
      m_pLaserValue(nullptr),
      m_pMirror(nullptr),
      m_iInfoOutTag(-1),
      m_grBounceSample(),
      m_iColor(DEFAULT_COLOR),
      m_iBodyMesh(-1),
      m_vGrabTarget(0.0f, 0.0f, 0.0f),
      m_fTargetAngle(0.0f),
      m_pMouseJoint(nullptr),
      m_pPivotJoint(nullptr),
      m_fAngularDamping(0.0f),
      m_pSkeleton(nullptr),
      m_pInteractiveSkeleton(nullptr) {
    using namespace zbwiimirror;
    ClearEntityFlags(kDrawnAndTicked);
    FClass* model = FSkeletalModel::StaticGetClass();
    FClass* shader = FShader::StaticGetClass();
    // Each entry carries the address of the member that receives the loaded object. The models
    // stay null until then, which is why the build and UpdateModelInstance test them first.
    const JobEntry entries[] = {
        {"Mirror", "MirrorModel", reinterpret_cast<FObject**>(&m_pModel), model},
        {"Mirror", "MirrorInteractiveModel", reinterpret_cast<FObject**>(&m_pInteractiveModel), model},
        {"PartDescriptions", "MirrorDesc", &m_pDescription, nullptr},
        {"Mirror", "Mirror1Shader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"Mirror", "Mirror2Shader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"Mirror", "Mirror3Shader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"Mirror", "Mirror4Shader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"Mirror", "Mirror5Shader", reinterpret_cast<FObject**>(&m_apColorShaders[4]), shader},
        {"Mirror", "MirrorBounceSample", reinterpret_cast<FObject**>(&m_grBounceSample.Sound),
         FSample::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    // The static flag fits the initial mounted type; UpdateModelInstance clears it when the type
    // becomes free.
    RaiseEntityFlags(FLAG_LOCK_TICK | FLAG_STATIC);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(kRotationStep);
    SetDamping(kDamping, kDamping);
    m_Highlight.Scale = FVector3(0.7f, 0.7f, 1.0f);
}

ZBWiiMirror::~ZBWiiMirror() {
    // The device keeps its own references to joints it still holds.
    FtSafeRelease(m_pPivotJoint);
    FtSafeRelease(m_pMouseJoint);
    FtSafeRelease(m_grBounceSample.Sound);
    FtSafeRelease(m_pMirror);
    FtSafeRelease(m_pLaserValue);
    // The instances go before the models they were initialised from.
    FtSafeRelease(m_pModelInstance);
    FtSafeRelease(m_pInteractiveInstance);
    FtSafeRelease(m_pModel);
    FtSafeRelease(m_pInteractiveModel);
    FtSafeRelease(m_pSkeleton);
    FtSafeRelease(m_pInteractiveSkeleton);
}

// Subscribing and unsubscribing both take the handler from here, so the pointer given for removal
// matches the one that was added.
FObject::HANDLER ZBWiiMirror::CursorHandler() const {
    return static_cast<FObject::HANDLER>(&ZBWiiMirror::EventCursorChanged);
}

FObject::HANDLER ZBWiiMirror::TiltHandler() const { return static_cast<FObject::HANDLER>(&ZBWiiMirror::EventTilt); }

// Removes both handlers whatever the type is, because Customize can change the type after one of
// them was added.
void ZBWiiMirror::Unsubscribe() {
    FEventManager* events = GetEventManager();
    if (!events) return;
    events->RemoveEventHandler(FName("CursorChange"), this, CursorHandler());
    events->RemoveEventHandler(FName("Tilt"), this, TiltHandler());
}

// ---- models --------------------------------------------------------------------------

void ZBWiiMirror::BuildInstance(FSkeletalModel* model, FSkeletalModelInstance* instance) {
    using namespace zbwiimirror;
    if (!model || !instance) return;
    // A reference to the member itself, so the copy below lands in the field that Stop later gives
    // back. The choice compares against m_pModelInstance, which must therefore be set before this
    // call.
    FSkeleton*& own = instance == m_pModelInstance ? m_pSkeleton : m_pInteractiveSkeleton;
    FtSafeRelease(own);
    own = S::CopySkeleton(instance);
    // Holder and plate move as one.
    FPhysicsSetup* source = model->GetPhysicsSetup();
    // The joint goes into a clone, because the setup belongs to the model and adding to it
    // directly would change the model's own data.
    FObject* copy = source ? source->Clone(FName::NONE, FName::NONE, nullptr, 0, 1) : nullptr;
    if (copy && copy->IsKindOf(FPhysicsSetup::StaticGetClass())) {
        auto* setup = static_cast<FPhysicsSetup*>(copy);
        auto* fixed = new FPhysicsSetup::FixedJoint2D();
        fixed->SetBodyIndex(0, HOLDER_BODY);
        fixed->SetBodyIndex(1, PLATE_BODY);
        fixed->SetAnchor(0, FVector2(0.0f, 0.0f));
        fixed->SetAnchor(1, FVector2(0.0f, 0.0f));
        setup->AddJoint(fixed);
        // Gives up the local reference once the setup has taken the joint.
        fixed->Release();
        S::GiveSetup(instance, setup);
    }
    // Outside the block above so that a clone of the wrong class is released too.
    if (copy) copy->Release();
}

void ZBWiiMirror::UpdateModelInstance() {
    FSkeletalModel* model = m_iType == TYPE_FREE ? m_pInteractiveModel : m_pModel;
    FSkeletalModelInstance* instance = m_iType == TYPE_FREE ? m_pInteractiveInstance : m_pModelInstance;
    // The flag follows the type even when the model or instance is still missing, so a type
    // imported before loading ends already has the right flag.
    if (m_iType == TYPE_FREE) {
        ClearEntityFlags(FLAG_STATIC);
    } else {
        RaiseEntityFlags(FLAG_STATIC);
    }
    // A model that did not load leaves the part drawn as it was.
    if (!model || !instance) return;
    SetModel(model);
    SetModelInstance(instance);
    // The mesh index belongs to the model just bound, so it is looked up again on each switch and
    // before UpdateColor uses it.
    m_iBodyMesh = model->FindPart(0, FName("MirrorBody"));
    UpdateColor();
}

void ZBWiiMirror::UpdateColor() {
    // The index is -1 until a model is bound. A colour set before then is kept in m_iColor and
    // applied when UpdateModelInstance runs with a loaded model.
    if (m_iBodyMesh >= 0) UpdateColorShader(m_iColor, m_iBodyMesh);
}

// ---- the run -------------------------------------------------------------------------

float ZBWiiMirror::PivotSpeed(const FVector2& a, const FVector2& b) {
    using namespace zbwiimirror;
    // With a the wanted heading and b the present one, both of unit length, the dot product is the
    // cosine of the angle between them. For a = (0.866, 0.5) and b = (1, 0) it is 0.866, which
    // gives 0.524 radians.
    float k = a.x * b.x + a.y * b.y;
    if (!std::isfinite(k)) return 0.0f;
    // Rounding can push the product of two unit vectors just past 1, where acos would return NaN
    // and hand the motor a speed that is no number.
    k = k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k);
    // A heading more than about 89.4 degrees off counts as a quarter turn.
    if (k < kMinTurn) k = 0.0f;
    const float e = std::acos(k);
    // The cross product supplies the side that acos loses. In the example it is -0.5, so the
    // result is +PIVOT_SPEED * 0.524. Exactly opposite headings give 0 here and a quarter turn
    // above, so the mirror still starts turning, at -PIVOT_SPEED * 1.571.
    const float c = a.x * b.y - a.y * b.x;
    return c >= 0.0f ? -PIVOT_SPEED * e : PIVOT_SPEED * e;
}

void ZBWiiMirror::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiimirror;
    ZBWiiPart::Tick(dt, input, renderStep);
    // Hidden parts and producer templates stop here, after the base tick, and skip the voice
    // update as well.
    if (!IsVisible() || (GetPartFlags() & PART_PRODUCER_TEMPLATE)) return;
    FLevel* level = GetLevel();
    FPhysicsDevice* device = GetPhysicsDevice();
    if (level && !level->IsEditor()) {
        // Without an operator the motor is switched off on each tick, and the angular damping that
        // Start read is put back in place of what turning may have left.
        if (!(GetPartFlags() & PART_OPERATED)) {
            if (m_pPivotJoint) {
                m_pPivotJoint->MotorSettings.MaxTorque = 0.0f;
                m_pPivotJoint->MotorSettings.Speed = 0.0f;
                m_pPivotJoint->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
            }
            if (device) device->SetAngularDamping(this, -1, m_fAngularDamping);
        } else if (m_iType == TYPE_FREE) {
            D::Pull(m_pMouseJoint, m_vGrabTarget);
            const FVector2 a = D::Rotated(FVector2(0.0f, 1.0f), -m_fTargetAngle);
            const FVector2 b = D::Direction(FVector2(1.0f, 0.0f), GetTransform());
            D::Turn(this, a, b, TURN_FACTOR, kMinTurn, TURN_DAMPING);
        } else if (m_pPivotJoint) {
            // Comparing headings as vectors avoids the jump at a full turn: a target of 0.1 and a
            // present angle of 6.2 are 0.183 radians apart here, not 6.1.
            const FVector2 a = D::Rotated(FVector2(1.0f, 0.0f), m_fTargetAngle);
            const FVector2 b = D::Direction(FVector2(1.0f, 0.0f), GetTransform());
            // The speed shrinks with the remaining angle, so the mirror slows down as it nears the
            // target.
            m_pPivotJoint->MotorSettings.Speed = PivotSpeed(a, b);
            m_pPivotJoint->MotorSettings.MaxTorque = PIVOT_TORQUE;
            // The changed flag goes up after each write to the motor settings; keep the two
            // together when adding another write.
            m_pPivotJoint->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
        }
    }
    // Outside the level check, so the sound's voice is kept up in the editor too.
    B::UpdateVoice(this, m_grBounceSample);
}

void ZBWiiMirror::Start() {
    using namespace zbwiimirror;
    ZBWiiPart::Start();
    // Paired with GiveBackSkeleton in Stop.
    S::TakeDeviceSkeleton(this);
    FPhysicsDevice* device = GetPhysicsDevice();
    // Read before any turning in this run, so that Tick has the original value to restore. Both
    // forms need it, hence its place ahead of the early return.
    m_fAngularDamping = device ? device->GetAngularDamping(this, -1) : 0.0f;
    // Grid step to radians: step 3 on the 15 degree grid is 45 degrees, or 0.785. This also
    // discards the rest angle an earlier run ended with.
    m_fRestAngle = kPi * (float(GetRotationStep()) * GetRotationGridSize()) / 180.0f;
    if (m_iType != TYPE_MOUNTED || !IsVisible() || !device) return;
    // The mounted mirror turns on a pivot at its place and stands still
    // until a player operates it.
    DropPivot();
    m_pPivotJoint = static_cast<FRevoluteJoint2D*>(
        FObject::StaticConstructObject(FRevoluteJoint2D::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (!m_pPivotJoint) return;
    const FVector3& at = GetPosition();
    const FVector2 p(at.x, at.y);
    // The same world point serves as both anchors, so the joint starts without any offset to pull
    // out.
    m_pPivotJoint->Init(nullptr, this, -1, HOLDER_BODY, p, p, kPivotFlags);
    m_pPivotJoint->MotorSettings.MaxTorque = PIVOT_TORQUE;
    m_pPivotJoint->MotorSettings.Speed = 0.0f;
    m_pPivotJoint->Flags |= FRevoluteJoint2D::FLAG_MOTOR;
    m_pPivotJoint->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
    device->AddJoint(m_pPivotJoint);
    device->EnableDynamic(this, HOLDER_BODY, 0);
}

void ZBWiiMirror::DropPivot() {
    // Start, Stop and Destroyed all call this, with or without a pivot, so a missing joint must be
    // accepted.
    if (!m_pPivotJoint) return;
    // A device that no longer holds the joint (reset with its level) answers 0.
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->RemoveJoint(m_pPivotJoint);
    FtSafeRelease(m_pPivotJoint);
}

void ZBWiiMirror::Stop() {
    using namespace zbwiimirror;
    D::Drop(this, m_pMouseJoint);
    DropPivot();
    Unsubscribe();
    // The test on the type mirrors the one in UpdateModelInstance, so the skeleton returned
    // belongs to the instance in use.
    S::GiveBackSkeleton(this, m_iType == TYPE_FREE ? m_pInteractiveSkeleton : m_pSkeleton);
    ZBWiiPart::Stop();
}

void ZBWiiMirror::PreDraw(const unsigned long long& frame) {
    using namespace zbwiimirror;
    ZBWiiPart::PreDraw(frame);
    S::RefreshPalettes(this);
}

void ZBWiiMirror::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_grBounceSample, sender, contact);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiMirror::InteractionStart(const Interactive& interactive) {
    using namespace zbwiimirror;
    ZBWiiPart::InteractionStart(interactive);
    FEventManager* events = GetEventManager();
    // Clears what an earlier start may have left, so a repeated start does not subscribe twice.
    Unsubscribe();
    if (m_iType == TYPE_FREE) {
        D::Drop(this, m_pMouseJoint);
        m_pMouseJoint = D::Grab(this, HOLDER_BODY);
        if (events) events->AddEventHandler(FName("CursorChange"), this, CursorHandler());
        D::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_GRAB_TOO);
    } else {
        // The turn starts from where the mirror rests, not from an old target.
        m_fTargetAngle = m_fRestAngle;
        if (events) events->AddEventHandler(FName("Tilt"), this, TiltHandler());
        // Start and InteractionStop leave the holder not dynamic; the pivot motor can turn it only
        // after this.
        if (FPhysicsDevice* device = GetPhysicsDevice()) device->EnableDynamic(this, HOLDER_BODY, 1);
        D::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
    }
}

void ZBWiiMirror::InteractionStop() {
    using namespace zbwiimirror;
    Unsubscribe();
    if (m_iType == TYPE_FREE) {
        D::Drop(this, m_pMouseJoint);
    } else {
        if (FPhysicsDevice* device = GetPhysicsDevice()) device->EnableDynamic(this, HOLDER_BODY, 0);
        // The next hold measures its tilt from here: resting at 0.785 and let go with a target of
        // 0.385, the mirror starts the next hold at 0.385.
        m_fRestAngle = m_fTargetAngle;
    }
    ZBWiiPart::InteractionStop();
}

void ZBWiiMirror::EventTilt(FObject*, void* arguments) {
    using namespace zbwiimirror;
    const FInputMap::EventArgs* args = D::FromOperator(this, arguments);
    // A tilt that is no number turns nothing.
    if (!args || !std::isfinite(args->Vector[2])) return;
    // The tilt counts from the rest angle, not from the last target, so repeated events with the
    // same tilt do not add up. With a rest of 0.5 and a tilt of 0.4 the angle is -0.3, which wraps
    // to 5.983.
    float angle = m_fRestAngle - 2.0f * args->Vector[2];
    if (angle < 0.0f) {
        angle += kTwoPi;
    } else if (angle > kTwoPi) {
        angle -= kTwoPi;
    }
    // Doubling a huge but finite tilt can overflow to infinity; the old target then stays.
    if (std::isfinite(angle)) m_fTargetAngle = angle;
}

void ZBWiiMirror::EventCursorChanged(FObject*, void* arguments) {
    using namespace zbwiimirror;
    const FInputMap::EventArgs* args = D::FromOperator(this, arguments);
    if (!args) return;
    FLevel* level = GetLevel();
    const bool editing = level && level->IsEditor();
    if (args->Name == FName("IMMPointerRotation")) {
        const float angle = 2.0f * args->Vector[2];
        // Tested after the doubling, so input that is no number and input that overflows are both
        // dropped.
        if (!std::isfinite(angle)) return;
        if (editing) {
            RotateTo(angle);
        } else {
            // Only angles above a full turn are wrapped, and once: a pointer value of 3.5 doubles
            // to 7.0 and becomes 0.717, while negative angles are stored as they come.
            m_fTargetAngle = angle > kTwoPi ? angle - kTwoPi : angle;
        }
    } else if (args->Name == FName("IMMPointerPosition")) {
        // While editing the pointer moves the part to the same world point
        // it pulls a running free mirror to.
        const float none = std::numeric_limits<float>::quiet_NaN();
        // NaN marks the point as not yet found. If the helper leaves it unwritten, the finite test
        // below catches it, where a start at zero would pass for a real position.
        FVector3 point(none, none, none);
        ZBWiiPartBehaviours::DragCursorChange(this, arguments, &point);
        // A pointer that finds no world point changes nothing.
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
        if (editing) {
            MoveTo(FVector2(point.x, point.y));
        } else {
            // Only stored here; the next Tick of an operated free mirror pulls the joint to it.
            m_vGrabTarget = point;
        }
    }
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiMirror::Destroyed() {
    using namespace zbwiimirror;
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_grBounceSample);
    D::Drop(this, m_pMouseJoint);
    DropPivot();
    Unsubscribe();
    // The base class comes last, after the joints and handlers that refer to this part are gone.
    ZBWiiPart::Destroyed();
}

void ZBWiiMirror::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
        UpdateModelInstance();
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColor();
    } else if (name == FName("Type")) {
        // Reduced to the valid range before it is stored, since the type also selects models,
        // skeletons and joints.
        m_iType = ZBWiiPartBehaviours::ReduceColor(value.Value, TYPE_COUNT);
        UpdateModelInstance();
    }
}

int32_t ZBWiiMirror::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    if (name == FName("Color")) return m_iColor;
    if (name == FName("Type")) return m_iType;
    // An unknown name answers 0, the same as a setting that is off.
    return 0;
}

int ZBWiiMirror::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state, -1,
                                               m_iInfoOutTag);
}

int ZBWiiMirror::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiMirror::Export(FArchive* archive) {
    if (!archive) return 0;
    // The base record comes first, then the step, the colour and players byte, the type and the
    // logic info. Import reads in this same order, so a change here needs the same change there.
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep())
             << uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_iColor, GetPartInteractiveFlags()))
             << uint8_t(m_iType);
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiMirror::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    // The tail is read into locals and checked before use, so a record cut short here leaves
    // colour, type and rotation alone, though the base part has already read its share.
    uint16_t step = 0;
    uint8_t colorPlayers = 0, type = 0;
    *archive >> step >> colorPlayers >> type;
    if (archive->IsFailed()) return 0;
    // The high four bits are the colour and the low four the players: 0x35 gives colour 3 and
    // player mask 5.
    m_iColor = ZBWiiPartBehaviours::ReduceColor(int32_t(colorPlayers >> 4));
    // Odd types are the free mirror, even ones the mounted mirror: an
    // operated mirror then always has the joint it drives.
    m_iType = ZBWiiPartBehaviours::ReduceColor(int32_t(type), TYPE_COUNT);
    RotateToGrid(step);
    SetPartInteractiveFlags(colorPlayers & 0xFu);
    UpdateModelInstance();
    ImportLogicShapeInfo(this, archive, SKIP_TAG, m_iInfoOutTag, SKIP_TAG, SKIP_TAG);
    // A failure in the logic info is reported, but the settings above have been applied by then.
    return archive->IsFailed() ? 0 : 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiMirror::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiimirror;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The mirror completes once.
    if (m_pLaserValue) return;
    if (m_pInteractiveModel) {
        m_pInteractiveInstance = new (this, FName::NONE, FName::NONE, kValueFlags) FSkeletalModelInstance();
        m_pInteractiveInstance->Init(m_pInteractiveModel);
    }
    if (m_pModel) {
        m_pModelInstance = new (this, FName::NONE, FName::NONE, kValueFlags) FSkeletalModelInstance();
        m_pModelInstance->Init(m_pModel);
        // Bound whatever the type, as a fallback: if the free model did not load,
        // UpdateModelInstance returns early and the mounted one stays in place.
        SetModel(m_pModel);
        SetModelInstance(m_pModelInstance);
    }
    BuildInstance(m_pModel, m_pModelInstance);
    BuildInstance(m_pInteractiveModel, m_pInteractiveInstance);
    // A type set before loading ended could not bind an instance then, so the choice is made again
    // now that both exist.
    UpdateModelInstance();
    UpdateColor();

    // A value here also marks the build as done for the check at the top, so the instances must be
    // built before it is set.
    m_pLaserValue = ZBWiiElectricHelpers::BuildLaserReceiver(this, PLATE_BODY, PLATE_SHAPE, &m_pMirror);

    // The tag is looked up in the mounted model for both forms and is -1 when that model did not
    // load.
    m_iInfoOutTag = m_pModel ? m_pModel->FindTag(FName("InfoOut")) : -1;
    if (AddLogicValue(this, kValueFlags)) {
        AddInfoOutShape(this, m_iInfoOutTag);
    }
    PhysicsFlags |= FEntity::PHYSICS_CONTACTS;
}
