/*
 * Pins a form to a fixed spot with a physics joint whose kind follows the axle's type. Loading
 * ends in EventJobDone, which builds the model and adds the form slot; Connect then stores the
 * form's offset and angle, and UpdateConnection uses both to carry the axle along. Start turns
 * type and setting into a joint on the physics device. A break runs through m_iBrokenState:
 * JointBroken reports it, Tick hides the axle and plays the sound once, Stop resets it. A change
 * of type or setting reaches the joint only at the next Start.
 */
#include "game/parts/zbwiiaxle.h"

#include <cmath>
#include <cstring>

#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/physics/fixedjoint2d.h"
#include "engine/physics/joint.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"

FIMPLEMENT_CLASS(ZBWiiAxle, ZBWiiPart)

namespace zbwiiaxle {
constexpr float kPi = 3.14159265358979f;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Joint flags: the first bit every joint carries, breakable, motor.
constexpr uint32_t kJointFlags = 0x1 | FRevoluteJoint2D::FLAG_BREAKABLE;
// Settings beyond these do not fit the record's six bits; a float beyond
// them is no whole number an integer holds.
constexpr float kLargestSetting = 2147483520.0f;

// Made each time: the name table starts again with the engine.
FName FormName() { return FName("Form"); }
// Gives null for a missing shader or one of another class; UpdateTypeShader passes that null on to
// the shader instance's Init.
FWiiShader* WiiShader(FShader* shader) {
    return shader && shader->IsKindOf(FWiiShader::StaticGetClass()) ? static_cast<FWiiShader*>(shader) : nullptr;
}
}  // namespace zbwiiaxle

ZBWiiAxle::ZBWiiAxle()
    : m_iBrokenState(BROKEN_NO),
      m_pShaderInstance(nullptr),
      m_iType(TYPE_MOTOR_CCW),
      m_iFormSlot(-1),
      m_iSpeedSetting(0),
      m_fSpeedFactor(0.0f),
      m_vFormOffset(0.0f, 0.0f, 0.0f),
      m_fAngleAtConnect(0.0f),
      m_pJoint(nullptr),
      m_grBreakSample() {
    using namespace zbwiiaxle;
    ClearEntityFlags(kDrawnAndTicked);
    FClass* shader = FShader::StaticGetClass();
    // The four shaders stand in the order of TYPE: anticlockwise, clockwise, free, fixed.
    // UpdateTypeShader looks them up by m_iType, so two rows exchanged would show a type with the
    // wrong shader.
    const JobEntry entries[] = {
        {"Axle", "AxleModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "AxleDesc", &m_pDescription, nullptr},
        {"Axle", "AxleRevoluteJointCCWShader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"Axle", "AxleRevoluteJointCWShader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"Axle", "AxleRevoluteJointShader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"Axle", "AxleFixedJointShader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"Axle", "AxleBreakSample", reinterpret_cast<FObject**>(&m_grBreakSample.Sound), FSample::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    RaiseEntityFlags(FLAG_STATIC);
    PhysicsFlags |= FEntity::PHYSICS_JOINT_BROKEN;
    m_Highlight.Offset = FVector3(0.0f, 0.0f, -0.55f);
    m_Highlight.Scale = FVector3(0.6f, 0.6f, 1.0f);
}

ZBWiiAxle::~ZBWiiAxle() {
    FtSafeRelease(m_grBreakSample.Sound);
    FtSafeRelease(m_pShaderInstance);
    FtSafeRelease(m_pJoint);
}

// A record can hold settings up to 63. One above 3 keeps the factor of the last run, which is
// still 0 on an axle that has never run with a setting of 0 to 3.
float ZBWiiAxle::SpeedFactor(int32_t setting, float current) {
    return setting >= 0 && setting <= 3 ? float(setting + 1) : current;
}

// The grid is in degrees: step 3 on a 15 degree grid is 45 degrees, about 0.785 radians. Connect
// stores such an angle and UpdateConnection subtracts it from a later one, so both must come from
// here.
float ZBWiiAxle::FormAngle(const ZBWiiPart* form) {
    return zbwiiaxle::kPi * (float(form->GetRotationStep()) * form->GetRotationGridSize()) / 180.0f;
}

// Runs after each change of type and at the end of loading. If Import or Customize comes before
// that, there is no shader instance yet; the type is stored all the same, and EventJobDone calls
// this again to show it.
void ZBWiiAxle::UpdateTypeShader() {
    FShader* shader = GetColorShader(m_iType);
    if (m_pShaderInstance) m_pShaderInstance->Init(zbwiiaxle::WiiShader(shader));
    FModelInstance* instance = GetModelInstance();
    FModelInstance::Part* part = instance && instance->GetPartCount(0) > 0 ? instance->GetPart(0, 0) : nullptr;
    if (!part) return;
    part->SetShaderInstance(m_pShaderInstance);
    // A type shader that is missing leaves the part's present shader in place.
    if (shader) part->SetShader(shader);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiAxle::Start() {
    using namespace zbwiiaxle;
    ZBWiiPart::Start();
    // Worked out here and not in Customize or Import, so a setting changed during a run waits for
    // the next one.
    m_fSpeedFactor = SpeedFactor(m_iSpeedSetting, m_fSpeedFactor);
    ZBWiiPart* form = m_iFormSlot >= 0 ? GetConnectSlotPart(m_iFormSlot) : nullptr;
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!form || !device) return;
    // A joint left from an earlier Start is let go first, or the new pointer would overwrite a
    // counted reference.
    FtSafeRelease(m_pJoint);
    // The axle's place: its origin through its world transform.
    const FVector2 origin(0.0f, 0.0f);
    FVector2 p;
    FtVec2TransformCoord(&p, &origin, &GetTransform());
    if (m_iType == TYPE_FIXED) {
        auto* fixed = static_cast<FFixedJoint2D*>(
            FObject::StaticConstructObject(FFixedJoint2D::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        if (!fixed) return;
        // The form is the first body and the axle the second, both anchored at the same point p.
        // The revolute joint below keeps this order, and the sign of its motor speed is chosen for
        // it.
        fixed->Init(form, this, -1, -1, p, p, kJointFlags);
        fixed->BreakForce = BREAK_FORCE;
        fixed->Changed |= FFixedJoint2D::CHANGED_BREAK_FORCE;
        // No AddRef: m_pJoint takes over the reference from the construction, which Stop, the next
        // Start or the destructor releases.
        m_pJoint = fixed;
    } else {
        auto* revolute = static_cast<FRevoluteJoint2D*>(
            FObject::StaticConstructObject(FRevoluteJoint2D::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        if (!revolute) return;
        const bool motor = m_iType == TYPE_MOTOR_CCW || m_iType == TYPE_MOTOR_CW;
        revolute->Init(form, this, -1, -1, p, p, kJointFlags | (motor ? FRevoluteJoint2D::FLAG_MOTOR : 0u));
        revolute->BreakForce = BREAK_FORCE;
        revolute->Changed |= FRevoluteJoint2D::CHANGED_BREAK_FORCE;
        if (motor) {
            revolute->MotorSettings.MaxTorque = MOTOR_FORCE;
            // Anticlockwise is the positive sense: setting 2 gives factor 3, so type 0 turns at 3
            // and type 1 at -3 radians a second.
            revolute->MotorSettings.Speed = m_iType == TYPE_MOTOR_CCW ? m_fSpeedFactor : -m_fSpeedFactor;
            revolute->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
        }
        m_pJoint = revolute;
    }
    // Added last, once the break force and the motor are set, so the device receives a finished
    // joint.
    device->AddJoint(m_pJoint);
}

// Only notes the break and leaves the hiding and the sound to Tick. The test keeps a later report
// from taking a handled break back to BROKEN_REPORTED, which would play the sound again.
void ZBWiiAxle::JointBroken(FObject*, const FPhysicsDevice::Joint*) {
    if (m_iBrokenState == BROKEN_NO) m_iBrokenState = BROKEN_REPORTED;
}

void ZBWiiAxle::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible() || m_iBrokenState != BROKEN_REPORTED) return;
    // Hidden without letting go of the form: the run's end shows it again.
    ClearEntityFlags(FLAG_VISIBLE);
    if (FSoundDevice* sound = GetSoundDevice(); sound && m_grBreakSample.Sound) {
        const int voice = sound->PlaySound(m_grBreakSample.Sound, uint32_t(m_grBreakSample.PlayFlags),
                                           FSoundDevice::CHANNEL_ANY, -1);
        // A negative voice means that nothing was started, so volume and position are left alone.
        // The voice is kept in the sample, which Destroyed hands to ZBWiiActionSound::Stop.
        if (voice >= 0) {
            sound->SetVolume(voice, m_grBreakSample.Volume * ZBWiiActionSound::EffectsVolume(this));
            sound->SetSoundPosition(voice, GetPosition());
            m_grBreakSample.Voice = voice;
        }
    }
    m_iBrokenState = BROKEN_HANDLED;
}

void ZBWiiAxle::Stop() {
    ZBWiiPart::Stop();
    // Without this reset JointBroken would ignore a break in the next run.
    m_iBrokenState = BROKEN_NO;
    FModelInstance* instance = GetModelInstance();
    if (FModelInstance::Part* part = instance && instance->GetPartCount(0) > 0 ? instance->GetPart(0, 0) : nullptr) {
        part->RaisePartFlags(ZBWiiSignalSteps::MODEL_PART_DRAWN);
    }
    FtSafeRelease(m_pJoint);
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiAxle::Destroyed() {
    ZBWiiActionSound::Stop(this, m_grBreakSample);
    ZBWiiPart::Destroyed();
}

// Fixing the axle fixes its form, while loosening it leaves the form alone. The base runs first
// and may leave the axle loose, hence the second look at IsLoose. A form that is already fixed is
// not called again.
void ZBWiiAxle::Loose(int loose) {
    ZBWiiPart::Loose(loose);
    if (loose || IsLoose()) return;
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        ZBWiiPart* form = GetConnectSlotSystem(i) == zbwiiaxle::FormName() ? GetConnectSlotPart(i) : nullptr;
        if (form && form->IsLoose()) form->Loose(0);
    }
}

// Tick must not hide a broken axle through here: that would undo the connection the next Start
// needs for its joint.
void ZBWiiAxle::Show(int show) {
    ZBWiiPart::Show(show);
    if (!show) ZBWiiElectricHelpers::LetGoNamed(this, zbwiiaxle::FormName());
}

void ZBWiiAxle::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        Loose(value.Value != 0 ? 1 : 0);
    } else if (name == FName("Type")) {
        m_iType = ZBWiiPartBehaviours::ReduceColor(value.Value, TYPE_COUNT);
        UpdateTypeShader();
    } else if (name == FName("Value1")) {
        float v = 0.0f;
        // The integer carries the bits of a float. Adding 0.5 and cutting off the fraction rounds
        // a positive value: 1.6 becomes 2.1 and then 2, 1.4 becomes 1.9 and then 1.
        std::memcpy(&v, &value.Value, sizeof v);
        // A value that is no number, or none an integer holds, gives setting 0.
        const float rounded = v + 0.5f;
        // The range is tested before the cast, since converting a float that the integer cannot
        // hold is undefined in C++.
        m_iSpeedSetting = std::isfinite(rounded) && std::fabs(rounded) <= zbwiiaxle::kLargestSetting
                              ? int32_t(std::trunc(rounded))
                              : 0;
    }
}

int32_t ZBWiiAxle::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    // The parts menu builds the axle's icon from its "Color" answer.
    if (name == FName("Type") || name == FName("Color")) return m_iType;
    // The mirror of Customize: setting 2 goes out as the bits of 2.0f, which Customize reads back
    // as 2.
    if (name == FName("Value1")) {
        const float v = float(m_iSpeedSetting);
        int32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    }
    return 0;
}

int ZBWiiAxle::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // Until loading is done m_iFormSlot is -1, so nothing connects before then.
    if (slot < 0 || slot != m_iFormSlot || GetConnectSlotPart(slot)) return 0;
    if (!CanConnect(slot, partnerSlot, partner)) return 0;
    SetConnectSlotPartSlot(slot, partnerSlot);
    ConnectSlot(slot, partner, partner->GetConnectSlotTagID(partnerSlot), state);
    // Offset and angle are taken at the same moment, as the pair from which UpdateConnection works
    // out the axle's spot; renewing one without the other would make the axle jump at the form's
    // next move.
    m_vFormOffset = GetPosition() - partner->GetPosition();
    m_fAngleAtConnect = FormAngle(partner);
    CheckLoose();
    // Comes after CheckLoose, so a loose form has the last word on the axle's looseness.
    if (partner->IsLoose()) Loose(1);
    return 1;
}

// The base sees every slot, but only the form slot goes on to return 1. The slot is freed only
// from SLOT_CONNECTED; the offset is cleared in either case.
int ZBWiiAxle::Disconnect(int slot) {
    ZBWiiPart::Disconnect(slot);
    if (slot < 0 || slot != m_iFormSlot) return 0;
    const ConnectSlotData* data = GetConnectSlot(slot);
    if (data && data->State == SLOT_CONNECTED) ConnectSlot(slot, nullptr, -1, SLOT_FREE);
    m_vFormOffset = FVector3(0.0f, 0.0f, 0.0f);
    return 1;
}

void ZBWiiAxle::UpdateConnection(ZBWiiPart* moved) {
    ZBWiiPart* form = m_iFormSlot >= 0 ? GetConnectSlotPart(m_iFormSlot) : nullptr;
    if (!form || moved != form) return;
    // The stored offset is turned by as much as the form has turned since Connect. With offset (1,
    // 0) and a turn of 90 degrees the axle belongs at (0, 1) from the form; if it still stands at
    // (1, 0), dx is -1 and dy is 1, and MoveTo shifts it by that.
    const float turn = FormAngle(form) - m_fAngleAtConnect;
    const float c = std::cos(turn), s = std::sin(turn);
    const FVector2 expected(c * m_vFormOffset.x - s * m_vFormOffset.y, s * m_vFormOffset.x + c * m_vFormOffset.y);
    const FVector3 current = GetPosition() - form->GetPosition();
    const float dx = expected.x - current.x, dy = expected.y - current.y;
    // The tolerance keeps the rounding of sine and cosine from setting off a move each time, and a
    // difference that is no number never reaches MoveTo.
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::sqrt(dx * dx + dy * dy) <= FOLLOW_TOLERANCE) return;
    MoveTo(FVector2(GetPosition().x + dx, GetPosition().y + dy));
}

// Type 1 with setting 3 packs to (3 << 2) | 1 = 13, from which Import reads 13 & 3 = 1 and 13 >> 2
// = 3. The base part is written first because Import reads it first.
int ZBWiiAxle::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    *archive << uint8_t(((uint32_t(m_iSpeedSetting) & 0x3F) << 2) | (uint32_t(m_iType) & 0x3));
    return 1;
}

int ZBWiiAxle::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint8_t tail = 0;
    *archive >> tail;
    // A tail cut short leaves the axle as it was.
    if (archive->IsFailed()) return 0;
    // Two bits give 0 to 3, each of them a TYPE, so no range check is needed.
    m_iType = tail & 0x3;
    m_iSpeedSetting = tail >> 2;
    UpdateTypeShader();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiAxle::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // The axle completes once.
    if (m_iFormSlot >= 0) return;
    // The slot added at the end gives m_iFormSlot its number and so closes the guard above for
    // later job events.
    ZBWiiPartBehaviours::BuildModelInstance(this);
    m_pShaderInstance = static_cast<FWiiShaderInstance*>(
        FObject::StaticConstructObject(FWiiShaderInstance::StaticGetClass(), this, FName::NONE, FName::NONE, 4));
    // The shader instance has to exist by now, since this call sets it on the model part.
    UpdateTypeShader();
    m_iFormSlot = AddConnectSlot(SLOT_PLUG, -1, zbwiiaxle::FormName(), -1);
}
