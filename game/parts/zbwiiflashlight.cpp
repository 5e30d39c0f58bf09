/*
 * Builds and runs a draggable lamp whose on or off state lives in one field and is changed through
 * SetState, which brings the cone mesh, the light system's cone, the outputs and the lamp shader
 * along. Button contacts, direct clicks and the operator's special button ask for a toggle that a
 * short lock can refuse, while the editor, Import and Stop switch past the lock. EventJobDone must
 * have found the meshes and built the shapes before a switch can show. While a player operates the
 * lamp, event handlers only store a grab target and a target angle, and Tick turns these into
 * joint pull and torque. Start records the angular damping that Tick and Stop put back.
 */
#include "game/parts/zbwiiflashlight.h"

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
#include "engine/input/inputmap.h"
#include "engine/math/quaternion.h"
#include "engine/physics/geometry.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiilightvalue.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiFlashlight, ZBWiiPart)

namespace zbwiiflashlight {
using B = ZBWiiPartBehaviours;
constexpr float kPi = 3.14159265358979323846f;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// The device keeps a posed skeleton; the part hears its contacts.
constexpr uint32_t kPhysicsFlags = FEntity::PHYSICS_DEVICE_0x100 | FEntity::PHYSICS_CONTACTS;
// Object flags of the light and logic values.
constexpr uint32_t kValueFlags = 4;
// In degrees: RebuildRotation converts it, so 24 steps make a full turn.
constexpr float kRotationStep = 15.0f;
constexpr float kLinearDamping = 0.1f;
// The packed word of the record.
constexpr uint16_t kPlayersBits = 0x000F;
// Example of the packed word: player bits 1, colour 4, lamp on and flipped give 0x0001 + 0x0040 +
// 0x0100 + 0x0200 = 0x0341.
constexpr int kColorShift = 4;
constexpr uint16_t kLampBit = 0x0100;
constexpr uint16_t kFlipBit = 0x0200;
// The contact sound (the lamp's own contact stays the class's) and the record.
const B::ClassConstants kConstants = {"ZBWiiFlashlight",
                                      false,
                                      B::EVENT_SPECIAL_DOWN | B::EVENT_SPECIAL_UP | B::EVENT_CURSOR_CHANGE,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_NONE,
                                      0.0f,
                                      0.0f,
                                      true,
                                      8.0f,
                                      1400.0f,
                                      B::SOUND_NO_ENTITY_CONTACT,
                                      "FlashlightBounceSample",
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_NONE,
                                      ZBWiiFlashlight::DEFAULT_COLOR,
                                      B::TEARDOWN_LOGIC_FIRST};
}  // namespace zbwiiflashlight

const ZBWiiPartBehaviours::ClassConstants& ZBWiiFlashlight::Constants() { return zbwiiflashlight::kConstants; }

// The lamp state starts at -1, which is neither off nor on, so the first SetState is not taken for
// a repeat. Mesh, tag and shape numbers start at -1 for "not found yet", and methods that can run
// before the model is there test for that or for null pointers.
ZBWiiFlashlight::ZBWiiFlashlight()
    : m_iLampState(-1),
      m_iActivate(0),
      m_pSkeleton(nullptr),
      m_iColor(DEFAULT_COLOR),
      m_pLightValue(nullptr),
      m_pLightCone(nullptr),
      m_matLightTag(FMatrix4::IDENTITY),
      m_iInfoOutTag(-1),
      m_iLogicOutTag(-1),
      m_grSwitchSample(),
      m_grBounceSample(),
      m_iLampMesh(-1),
      m_iLightconeMesh(-1),
      m_iBodyMesh(-1),
      m_vGrabTarget(0.0f, 0.0f, 0.0f),
      m_fTargetAngle(0.0f),
      m_bSwitchLock(0),
      m_fSwitchLockTimer(0.0f),
      m_pMouseJoint(nullptr),
      m_fAngularDamping(0.0f),
      m_fBaseAngle(0.0f),
      m_iButtonShape(-1),
      m_pLampOffShader(nullptr),
      m_pLampOnShader(nullptr) {
    using namespace zbwiiflashlight;
    ClearEntityFlags(kDrawnAndTicked);
    FClass* shader = FShader::StaticGetClass();
    FClass* sample = FSample::StaticGetClass();
    // Each entry hands the job the address of a member to fill. The members hold counted
    // references from then on, which the destructor releases.
    const JobEntry extra[] = {
        {"Flashlight", "FlashlightSwitchSample", reinterpret_cast<FObject**>(&m_grSwitchSample.Sound), sample},
        {"Flashlight", "FlashlightBounceSample", reinterpret_cast<FObject**>(&m_grBounceSample.Sound), sample},
        {"Flashlight", "FlashlightLampOffShader", reinterpret_cast<FObject**>(&m_pLampOffShader), shader},
        {"Flashlight", "FlashlightLampOnShader", reinterpret_cast<FObject**>(&m_pLampOnShader), shader},
    };
    QueuePartJob("Flashlight", extra, "FlashlightBody");
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= kPhysicsFlags;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(kRotationStep);
    SetDamping(kLinearDamping, GetAngularDamping());
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
    m_Highlight.Scale = FVector3(1.1f, 0.8f, 1.0f);
}

ZBWiiFlashlight::~ZBWiiFlashlight() {
    // The device keeps its own reference to a joint it still holds.
    FtSafeRelease(m_pMouseJoint);
    FtSafeRelease(m_pLampOnShader);
    FtSafeRelease(m_pLampOffShader);
    FtSafeRelease(m_grBounceSample.Sound);
    FtSafeRelease(m_grSwitchSample.Sound);
    FtSafeRelease(m_pLightCone);
    FtSafeRelease(m_pLightValue);
    FtSafeRelease(m_pSkeleton);
}

// The casts turn the methods into the base class's handler type, so a handler from this set may
// only be called on a flashlight.
ZBWiiPartBehaviours::Handlers ZBWiiFlashlight::EventHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiFlashlight::SpecialDown);
    handlers.SpecialUp = static_cast<FObject::HANDLER>(&ZBWiiFlashlight::SpecialUp);
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiFlashlight::CursorChange);
    return handlers;
}

// Adding and removing go through the same list, so a handler that was added is removed under the
// same name. Without an event manager nothing happens.
void ZBWiiFlashlight::Subscribe(bool on) {
    FEventManager* events = GetEventManager();
    if (!events) return;
    const ZBWiiPartBehaviours::Handlers handlers = EventHandlers();
    const struct {
        const char* name;
        FObject::HANDLER handler;
    } list[] = {{"SpecialDown", handlers.SpecialDown}, {"SpecialUp", handlers.SpecialUp},
                {"CursorChange", handlers.CursorChange}};
    for (const auto& entry : list) {
        if (on) {
            events->AddEventHandler(FName(entry.name), this, entry.handler);
        } else {
            events->RemoveEventHandler(FName(entry.name), this, entry.handler);
        }
    }
}

// ---- the lamp ------------------------------------------------------------------------

void ZBWiiFlashlight::SetState(int state, int playSound, int immediate) {
    using S = ZBWiiSignalSteps;
    // A repeat of the present state ends here, before the lock, the sound and the outputs. Callers
    // that need the outputs sent again for an unchanged lamp, as Start does, must call SetOutputs
    // themselves.
    if (state == m_iLampState) return;
    // Only a toggle waits for the lock: the immediate switches of the editor
    // and of a stop always take effect.
    if (m_bSwitchLock && !immediate) return;
    m_iLampState = state;
    // An immediate switch neither starts a lock nor ends one that is running.
    if (!immediate) {
        m_bSwitchLock = 1;
        m_fSwitchLockTimer = SWITCH_LOCK;
    }
    FShader* lamp = nullptr;
    if (state == 0) {
        S::ShowModelPart(this, m_iLightconeMesh, false);
        // SHAPE_REACHED is what goes on and off with the lamp: the cone stays registered with the
        // light system throughout. The test for null covers a switch that comes before
        // EventJobDone has made the cone.
        if (m_pLightCone) m_pLightCone->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        S::SetOutputs(this, false, 0);
        lamp = m_pLampOffShader;
    } else {
        S::ShowModelPart(this, m_iLightconeMesh, true);
        if (m_pLightCone) m_pLightCone->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        // The player's bit counts only while the part is marked as operated, so a hit on the
        // button of a lamp nobody holds raises the output with mask 0.
        const uint32_t mask = (GetPartFlags() & PART_OPERATED) ? GetInteractive().PlayerBit : 0;
        S::SetOutputs(this, true, mask);
        lamp = m_pLampOnShader;
    }
    // If the shader has not arrived, the mesh keeps the one it has.
    if (lamp) S::SetModelPartShader(this, m_iLampMesh, lamp);
    if (playSound) ZBWiiActionSound::Play(this, m_grSwitchSample);
}

// Import and Customize may come before the body mesh is known; the colour is then only stored, and
// EventJobDone applies it.
void ZBWiiFlashlight::UpdateColor() {
    if (m_iBodyMesh >= 0) UpdateColorShader(m_iColor, m_iBodyMesh);
}

void ZBWiiFlashlight::PlaceCone() { ZBWiiElectricHelpers::Place(this, m_pLightCone, m_matLightTag); }

// ---- the run -------------------------------------------------------------------------

void ZBWiiFlashlight::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using D = ZBWiiDragTurn;
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden flashlight stands still altogether: its lock does not run down and an operating
    // player neither pulls nor turns it.
    if (!IsVisible()) return;
    PlaceCone();
    // A step that is no number would make the timer one too, and since such a timer never compares
    // below zero, the lock would never end.
    if (m_bSwitchLock && std::isfinite(dt)) {
        m_fSwitchLockTimer -= dt;
        // The lock ends once the timer is below zero, not at it. With steps of 0.03 s the 0.1 s
        // run 0.07, 0.04, 0.01, -0.02, so the fourth tick frees the switch.
        if (m_fSwitchLockTimer < 0.0f) {
            m_bSwitchLock = 0;
            m_fSwitchLockTimer = 0.0f;
        }
    }
    FPhysicsDevice* device = GetPhysicsDevice();
    // The operated turn works with its own damping of 30; once nobody operates the lamp, the value
    // recorded at the start comes back so that it swings freely again.
    if (!(GetPartFlags() & PART_OPERATED)) {
        if (device) device->SetAngularDamping(this, -1, m_fAngularDamping);
        return;
    }
    // A direct click marks the part as operated too but makes no joint, so it gets neither pull
    // nor torque.
    if (!m_pMouseJoint) return;
    D::Pull(m_pMouseJoint, m_vGrabTarget);
    // The lamp's heading: bone 0 of the skeleton in use, then the world; a
    // skeleton without it gives no heading and no turn.
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    if (!skeleton || skeleton->GetBoneCount() < 1 || !skeleton->GetBone(0)) return;
    const FMatrix4 bone = skeleton->GetBoneTransform(0);
    FMatrix4 placed;
    FtMatrixMultiply(&placed, &bone, &GetTransform());
    // Both headings start from the axis (0, 1): a is where it should point, b where it points now.
    // With a target angle of 0, a is (0, 1) itself.
    const FVector2 a = D::Rotated(FVector2(0.0f, 1.0f), -m_fTargetAngle);
    const FVector2 b = D::Direction(FVector2(0.0f, 1.0f), placed);
    D::Turn(this, a, b, TURN_FACTOR, 0.0f, TURN_DAMPING);
}

void ZBWiiFlashlight::Start() {
    ZBWiiPart::Start();
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    m_vGrabTarget = FVector3(0.0f, 0.0f, 0.0f);
    FPhysicsDevice* device = GetPhysicsDevice();
    // Recorded before the first operated turn of the run can replace it, because Tick and Stop
    // restore this value.
    m_fAngularDamping = device ? device->GetAngularDamping(this, -1) : 0.0f;
    PlaceCone();
    // Sent directly, since SetState would return early for a lamp that is already on. Stop leaves
    // the outputs low even for such a lamp, so they have to be raised here.
    ZBWiiSignalSteps::SetOutputs(this, m_iLampState == 1, 0);
}

void ZBWiiFlashlight::Stop() {
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    ZBWiiActionSound::Stop(this, m_grSwitchSample);
    ZBWiiActionSound::Stop(this, m_grBounceSample);
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->SetAngularDamping(this, -1, m_fAngularDamping);
    // A run that stops while the part is still held leaves no joint in the
    // device and no handler behind.
    if (m_pMouseJoint) {
        // The handlers go together with the joint: InteractionStart sets up both, and an event
        // after the stop would otherwise still reach this part.
        ZBWiiDragTurn::Drop(this, m_pMouseJoint);
        Subscribe(false);
    }
    // A toggle just before the stop does not keep the lamp from its start state.
    m_bSwitchLock = 0;
    m_fSwitchLockTimer = 0.0f;
    SetState(m_iActivate, 0, 1);
    // Must follow SetState, which raises the outputs again when "Activate" is 1 and the lamp was
    // off.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPart::Stop();
}

void ZBWiiFlashlight::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

void ZBWiiFlashlight::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPart::Contact(sender, contact);
    if (!contact || contact->pOther == this) return;
    // The first test keeps a model without a button, whose number stays -1, from matching a
    // contact that carries no shape number.
    if (m_iButtonShape >= 0 && contact->OwnShape == m_iButtonShape) {
        const FVector3& f = contact->NormalForce;
        // Compared squared to save the root; the limit is a force of about 158. A force of (0,
        // 150, 0) gives 22500 and does nothing, (0, 160, 0) gives 25600 and toggles.
        const float forceSq = f.x * f.x + f.y * f.y + f.z * f.z;
        // A force that is no number switches nothing.
        if (!m_bSwitchLock && forceSq > SWITCH_FORCE_SQ) SetState(m_iLampState == 0 ? 1 : 0, 1, 0);
        // A touch of the button ends here even when it was too soft or came during the lock, so
        // the button makes no bounce sound.
        return;
    }
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_grBounceSample, sender, contact);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiFlashlight::InteractionStart(const Interactive& interactive) {
    using D = ZBWiiDragTurn;
    ZBWiiPart::InteractionStart(interactive);
    // A joint left from an earlier start is dropped first; overwriting the pointer would leave it
    // in the device with nobody to remove it.
    D::Drop(this, m_pMouseJoint);
    m_pMouseJoint = D::Grab(this, 0);
    // The heading: the lamp's axis (-1, 0) in the world.
    const FVector2 h = D::Direction(FVector2(-1.0f, 0.0f), GetTransform());
    // The arc cosine gives only 0 to pi, so the sign of h.y picks the half of the turn: h = (0, 1)
    // gives +pi/2, h = (0, -1) gives -pi/2, and the unturned (-1, 0) gives 0. The clamp is needed
    // because rounding can push a unit vector's component just past 1, where the arc cosine has no
    // value.
    float w = -h.x;
    if (w < -1.0f) w = -1.0f;
    if (w > 1.0f) w = 1.0f;
    if (std::isfinite(w)) m_fBaseAngle = h.y > 0.0f ? std::acos(w) : -std::acos(w);
    // Letting go first keeps a second start without a stop between from adding the handlers twice,
    // which would toggle the lamp twice for one press.
    Subscribe(false);
    Subscribe(true);
    D::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
}

void ZBWiiFlashlight::InteractionStop() {
    ZBWiiDragTurn::Drop(this, m_pMouseJoint);
    Subscribe(false);
    // The target is cleared so that the next operation does not begin by pulling towards an old
    // pointer position. The lamp itself stays as it was.
    m_vGrabTarget = FVector3(0.0f, 0.0f, 0.0f);
    ZBWiiPart::InteractionStop();
}

void ZBWiiFlashlight::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiPart::InteractionDirectStart(interactive);
    // Raised before the switch, because SetState reads this mark to decide whether the clicking
    // player's bit goes out with the output.
    RaisePartFlags(PART_OPERATED);
    SetState(m_iLampState == 0 ? 1 : 0, 1, 0);
}

void ZBWiiFlashlight::InteractionDirectStop() {
    ClearPartFlags(PART_OPERATED);
    ZBWiiPart::InteractionDirectStop();
}

void ZBWiiFlashlight::SpecialDown(FObject*, void* arguments) {
    // Events that do not come from the player operating this part give null and are ignored.
    if (!ZBWiiDragTurn::FromOperator(this, arguments)) return;
    SetState(m_iLampState == 0 ? 1 : 0, 1, 0);
    // The lamp is held where it is at the press until the next pointer event sets a new target.
    m_vGrabTarget = GetPosition();
}

void ZBWiiFlashlight::SpecialUp(FObject*, void*) {}

void ZBWiiFlashlight::Tilt(FObject*, void* arguments) {
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (args && std::isfinite(args->Vector[2])) m_fTargetAngle = args->Vector[2];
}

void ZBWiiFlashlight::CursorChange(FObject*, void* arguments) {
    using namespace zbwiiflashlight;
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args) return;
    // One event carries both kinds of change: this name means a twist of the remote, and other
    // names are handled as dragging.
    if (args->Name == FName("IMMPointerRotation")) {
        FLevel* level = GetLevel();
        if (level && level->IsEditor()) return;
        // The twist counts double and is added to the heading measured at the start of the
        // operation, so a quarter turn of the remote asks for a half turn of the lamp. With a base
        // angle of 0 and a twist of 0.5 the target is 1 + pi, about 4.14, before wrapping; a
        // flipped lamp gets another half turn.
        float target = 2.0f * args->Vector[2] + kPi + m_fBaseAngle;
        if (GetFlipped()) target += kPi;
        // A twist that is no number leaves the last good target in place.
        if (std::isfinite(target)) m_fTargetAngle = ZBWiiDragTurn::WrapTurn(target);
    } else {
        ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_vGrabTarget);
    }
}

// ---- placement, slots, settings and the record ---------------------------------------

void ZBWiiFlashlight::RebuildRotation() {
    using namespace zbwiiflashlight;
    FQuaternion yaw, roll, turned;
    FtQuaternionRotationYawPitchRoll(&yaw, GetFlipped() ? kPi : 0.0f, 0.0f, 0.0f);
    // Step times grid gives degrees, then radians: step 3 is 45 degrees, or pi/4.
    FtQuaternionRotationYawPitchRoll(&roll, 0.0f, 0.0f, kPi * (float(GetRotationStep()) * GetRotationGridSize()) / 180.0f);
    // The order of the factors matters: with a half turn about y, swapping them would make a
    // flipped lamp turn the opposite way for the same step.
    FtQuaternionMultiply(&turned, &yaw, &roll);
    SetRotation(turned);
}

// The base class goes first because RebuildRotation reads the rotation step it sets, then replaces
// the plain rotation with one that includes the flip. An angle that is no number changes nothing.
void ZBWiiFlashlight::RotateTo(float angle) {
    if (!std::isfinite(angle)) return;
    m_fBaseAngle = angle;
    ZBWiiPart::RotateTo(angle);
    RebuildRotation();
}

// Joint and handlers are let go here and not left to the destructor, since others may still hold
// references to a destroyed part and events would go on reaching it.
void ZBWiiFlashlight::Destroyed() {
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_grBounceSample);
    ZBWiiActionSound::Stop(this, m_grSwitchSample);
    ZBWiiDragTurn::Drop(this, m_pMouseJoint);
    Subscribe(false);
    ZBWiiPart::Destroyed();
}

void ZBWiiFlashlight::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColor();
    } else if (name == FName("Activate")) {
        m_iActivate = value.Value != 0 ? 1 : 0;
        // Immediate and silent, so the setting shows at once in the editor even during a lock.
        SetState(m_iActivate, 0, 1);
    } else if (name == FName("Flip")) {
        CustomizeFlip(value.Value);
        // Needs the new flip already stored, since the rotation is rebuilt from it.
        RebuildRotation();
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
    }
}

int32_t ZBWiiFlashlight::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    // The chosen start state, which can differ from the lamp's present state during a run.
    if (name == FName("Activate")) return m_iActivate;
    if (name == FName("Flip")) return GetFlipped();
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    // An unknown name gives 0, which a caller cannot tell from a setting that is 0.
    return 0;
}

int ZBWiiFlashlight::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_iLogicOutTag, m_iInfoOutTag);
}

int ZBWiiFlashlight::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiFlashlight::Export(FArchive* archive) {
    using namespace zbwiiflashlight;
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // The lamp bit is taken from the lamp's present state, and Import reads it back as the start
    // state. The order base record, step, packed word, logic tail must match Import's.
    const uint16_t packed = uint16_t((GetPartInteractiveFlags() & kPlayersBits) |
                                     (uint32_t(ZBWiiPartBehaviours::ReduceColor(m_iColor)) << kColorShift) |
                                     ((m_iLampState & 1) ? kLampBit : 0) | (GetFlipped() ? kFlipBit : 0));
    *archive << uint16_t(GetRotationStep()) << packed;
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiFlashlight::Import(FArchive* archive) {
    using namespace zbwiiflashlight;
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t step = 0;
    uint16_t packed = 0;
    *archive >> step >> packed;
    if (archive->IsFailed()) return 0;
    // Bits 10 to 15 carry nothing; a colour nibble beyond the five colours
    // comes into 0 to 4 as a customised one does.
    m_iColor = ZBWiiPartBehaviours::ReduceColor(int32_t((packed >> kColorShift) & 0xF));
    // Flip and step must both be set before RebuildRotation below, which combines them.
    SetFlipped((packed & kFlipBit) ? 1 : 0);
    SetPartInteractiveFlags(packed & kPlayersBits);
    RotateToGrid(step);
    UpdateColor();
    RebuildRotation();
    // Forgetting the state makes the SetState below run in full even if the lamp is already as
    // recorded, so mesh, cone, shader and outputs all agree with the record.
    m_iLampState = -1;
    m_iActivate = (packed & kLampBit) ? 1 : 0;
    SetState(m_iActivate, 0, 1);
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, m_iInfoOutTag, SKIP_TAG, SKIP_TAG);
    return archive->IsFailed() ? 0 : 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiFlashlight::EventJobDone(FObject* sender, void* arguments) {
    using H = ZBWiiElectricHelpers;
    using S = ZBWiiSkeletalDevice;
    using namespace zbwiiflashlight;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The flashlight completes once.
    if (m_pLightValue) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    // The part's own copy, which Stop hands back after a run has used the physics device's
    // skeleton.
    m_pSkeleton = S::CopySkeleton(instance);
    m_iLampMesh = ZBWiiSignalSteps::FindModelPart(this, "FlashlightLampMesh");
    m_iLightconeMesh = ZBWiiSignalSteps::FindModelPart(this, "FlashlightLightconeMesh");
    m_iBodyMesh = ZBWiiSignalSteps::FindModelPart(this, "FlashlightBodyMesh");

    // The tags are looked up before the shapes that are placed at them, and are kept for Connect
    // and Import.
    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    m_iInfoOutTag = H::FindTag(this, "InfoOut");
    if (AddLogicValue(this, kValueFlags)) {
        AddLogicOutShape(this, m_iLogicOutTag);
        AddInfoOutShape(this, m_iInfoOutTag);
    }

    m_pLightValue = static_cast<ZBWiiLightValue*>(FObject::StaticConstructObject(
        ZBWiiLightValue::StaticGetClass(), this, FName::NONE, FName::NONE, kValueFlags));
    if (m_pLightValue) {
        AddSystemValue(FName("LightSystem"), m_pLightValue);
        m_pLightCone = new ZBWiiSystemValue::ConeShape();
        // The tag's matrix is stored because PlaceCone needs it each time the part moves.
        H::FindTag(this, "Light", &m_matLightTag);
        // Active but not yet reached: the cone gives no light until SetState adds the second flag.
        m_pLightCone->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        ZBWii2DCone cone;
        cone.SetPosition(FVector2(CONE_APEX_X, 0.0f));
        cone.SetDirection(FVector2(-1.0f, 0.0f));
        cone.SetApertureAngle(CONE_APERTURE_DEGREES * kPi / 180.0f);
        cone.SetRadius(CONE_RADIUS);
        cone.SetNearRadius(0.0f);
        m_pLightCone->SetCone(cone);
        // Placed before it is added to the light system, so that it does not appear there at the
        // origin.
        PlaceCone();
        ZBWiiLightValue::SourceData* light = new ZBWiiLightValue::SourceData();
        light->Intensity = LIGHT_INTENSITY;
        m_pLightCone->SetShapeData(light);
        // Lets go of the reference from creation, leaving the data to the shape; the cone's own
        // creation reference stays with m_pLightCone until the destructor.
        light->Release();
        m_pLightValue->AddSourceShape(m_pLightCone);
    }

    // The switch button: the last polygon above the body's axis, numbered
    // among the physics shapes of its body (overlap shapes not counted).
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    // Without a physics set-up or a matching polygon the number stays -1, and contacts are then
    // treated as plain bounces.
    for (int body = 0; setup && body < setup->GetBodyCount(); body++) {
        FGeometry* geometry = setup->GetGeometry(body);
        int overlaps = 0;
        for (int i = 0; geometry && i < geometry->GetShapeCount(); i++) {
            const FGeometry::Shape* shape = geometry->GetShape(i);
            if (!shape) continue;
            if (shape->IsOverlap()) {
                overlaps++;
                continue;
            }
            if (shape->Type == FGeometry::TYPE_POLYGON &&
                static_cast<const FGeometry::Shape2D*>(shape)->Position.y > 0.0f) {
                // Only the overlap shapes before this one are subtracted: for polygon, overlap,
                // polygon, the last has i = 2 and one overlap before it, so its number is 1. A
                // later match replaces an earlier one.
                m_iButtonShape = i - overlaps;
            }
        }
    }

    // The pointer does not pick the flashlight through its light cone.
    if (FModel::ModelPart* cone = Model ? Model->GetPart(0, m_iLightconeMesh) : nullptr) {
        cone->ClearPartFlags(MODEL_PART_PICKABLE);
    }
    UpdateColor();
    // Comes last because SetState needs the meshes, the cone and the output shapes. From the
    // initial -1 it runs in full and puts everything into the off state.
    m_iActivate = 0;
    SetState(0, 0, 1);
}
