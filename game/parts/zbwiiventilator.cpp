/*
 * Runs an electric fan from a power level that is rewritten from outside between steps.
 * EventJobDone builds the skeleton copy, joint, wind cone, cable slot, logic output and emitter
 * once the resources are loaded. Tick then reads the level, runs or idles the fan, sets the head
 * motor, moves the cone with the head and clears the level again. Tilt events change nothing but
 * the aim, which Tick turns into a motor speed. In the editor RotateToGrid poses the head and
 * records its angle, and Start takes that angle as the first aim.
 */
#include "game/parts/zbwiiventilator.h"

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
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"

FIMPLEMENT_CLASS(ZBWiiVentilator, ZBWiiPart)

namespace zbwiiventilator {
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kLogicValueFlags = 4;
// Sample flag: the sound loops.
constexpr int32_t kLooping = 1;
// An aim error below this cosine counts as a quarter turn.
constexpr float kLeastCosine = 0.01f;
FName CableName() { return FName("Cable"); }
FName TiltEvent() { return FName("Tilt"); }
}  // namespace zbwiiventilator

// Members start empty, with -1 for an index not yet found, because the destructor and Tick can run
// before the resources have arrived. Colour 4 is the last of the five cooling shaders.
ZBWiiVentilator::ZBWiiVentilator()
    : m_pSkeleton(nullptr),
      m_iRotorBone(-1),
      m_RotorRest(FMatrix4::IDENTITY),
      m_fRotorAngle(0.0f),
      m_iHeadBone(-1),
      m_HeadRest(FMatrix4::IDENTITY),
      m_fHeadAngle(0.0f),
      m_fRecordedHeadAngle(0.0f),
      m_fTiltTarget(0.0f),
      m_iCoolingMesh(-1),
      m_iMotorMesh(-1),
      m_iColor(4),
      m_apCoolingShaders{},
      m_pWindValue(nullptr),
      m_pWindCone(nullptr),
      m_pWindData(nullptr),
      m_pElectricityValue(nullptr),
      m_pElectricityData(nullptr),
      m_iCableSlot(-1),
      m_iLogicOutTag(-1),
      m_grDriveSample(),
      m_pWindPSys(nullptr),
      m_pWindEmitter(nullptr),
      m_pDriveRumble(nullptr),
      m_fRumbleTimer(0.0f),
      m_fTiltBase(0.0f),
      m_pParticleLevel(nullptr),
      m_bComplete(false) {
    using namespace zbwiiventilator;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
    m_Highlight.Scale = FVector3(0.8f, 0.8f, 1.0f);
    FClass* shader = FShader::StaticGetClass();
    const JobEntry before[] = {
        {"Ventilator", "VentilatorDriveRumble", reinterpret_cast<FObject**>(&m_pDriveRumble),
         FInputEffect::StaticGetClass()},
    };
    // The job is given the addresses of the members, so what it loads lands in them directly. The
    // destructor then releases these pointers like the other counted ones.
    const JobEntry extra[] = {
        {"Ventilator", "VentilatorCooling1Shader", reinterpret_cast<FObject**>(&m_apCoolingShaders[0]), shader},
        {"Ventilator", "VentilatorCooling2Shader", reinterpret_cast<FObject**>(&m_apCoolingShaders[1]), shader},
        {"Ventilator", "VentilatorCooling3Shader", reinterpret_cast<FObject**>(&m_apCoolingShaders[2]), shader},
        {"Ventilator", "VentilatorCooling4Shader", reinterpret_cast<FObject**>(&m_apCoolingShaders[3]), shader},
        {"Ventilator", "VentilatorCooling5Shader", reinterpret_cast<FObject**>(&m_apCoolingShaders[4]), shader},
        {"Ventilator", "VentilatorDriveSample", reinterpret_cast<FObject**>(&m_grDriveSample.Sound),
         FSample::StaticGetClass()},
        {"Ventilator", "VentilatorPSys", reinterpret_cast<FObject**>(&m_pWindPSys), FParticleSystem::StaticGetClass()},
    };
    // The fixed flag first: a job worked at once finishes the fan with it.
    RaiseEntityFlags(FLAG_STATIC);
    QueuePartJob("Ventilator", before, extra);
}

// The emitter goes first, since DestroyEmitter needs the particle system that is released right
// after it.
ZBWiiVentilator::~ZBWiiVentilator() {
    DestroyEmitter();
    FtSafeRelease(m_pWindPSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_grDriveSample.Sound);
    FtSafeRelease(m_pWindData);
    FtSafeRelease(m_pWindCone);
    FtSafeRelease(m_pWindValue);
    FtSafeRelease(m_pElectricityData);
    FtSafeRelease(m_pElectricityValue);
    for (FShader*& shader : m_apCoolingShaders) FtSafeRelease(shader);
    FtSafeRelease(m_pSkeleton);
    FtSafeRelease(m_pDriveRumble);
}

// Called from both Destroyed and the destructor, so a missing emitter returns at once. The system
// is locked while its emitter is taken out, and the fan's own reference is dropped afterwards.
void ZBWiiVentilator::DestroyEmitter() {
    if (!m_pWindEmitter) return;
    if (m_pWindPSys) {
        FLocked lock(m_pWindPSys);
        m_pWindPSys->DestroyEmitter(m_pWindEmitter);
    }
    FtSafeRelease(m_pWindEmitter);
}

// The wind cone's reached flag doubles as the running state: Tick raises it under power and
// SetIdle clears it. A fan without a cone reports false even under power.
bool ZBWiiVentilator::IsRunning() const {
    return m_pWindCone && (m_pWindCone->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED) != 0;
}

// Proportional control: the angle between aim and head times HEAD_GAIN, with the sign that closes
// the gap. With the aim at 0.1 and the head along x (1, 0), the angle is 0.1 and the cross product
// is about -0.1, so the speed is +0.75. With the aim at 0 and the head at (0, 1), the angle is a
// quarter turn and the speed is about -11.8.
float ZBWiiVentilator::HeadMotorSpeed(float aim, float cx, float cy) {
    using namespace zbwiiventilator;
    if (!std::isfinite(aim) || !std::isfinite(cx) || !std::isfinite(cy)) return 0.0f;
    const float tx = std::cos(aim), ty = std::sin(aim);
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives no
    // number, so it is clamped first.
    float d = std::clamp(tx * cx + ty * cy, -1.0f, 1.0f);
    // Every aim a quarter turn away or more (the ones behind the head too)
    // drives at the full speed; the cross product picks the way.
    if (d < kLeastCosine) d = 0.0f;
    const float a = std::acos(d);
    const float k = tx * cy - ty * cx;
    return k >= 0.0f ? -HEAD_GAIN * a : HEAD_GAIN * a;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiVentilator::SetIdle() {
    // Shared by Tick and Stop. It leaves the emitter and the drive sound to the caller, because
    // Tick must first see whether the emitter was still on. The rumble timer at zero makes the
    // next powered step of an operated fan rumble at once.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    if (m_pWindCone) m_pWindCone->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    if (m_pWindData) m_pWindData->Strength = 0.0f;
    m_fRumbleTimer = 0.0f;
}

void ZBWiiVentilator::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden fan does nothing further in the step: it neither reads nor clears the power level.
    if (!IsVisible()) return;
    // One step time that is no number would stay in the rotor angle and the rumble timer for the
    // rest of the run.
    if (!std::isfinite(dt)) dt = 0.0f;
    const float power = m_pElectricityData ? m_pElectricityData->Level : 0.0f;
    // A level that is no number runs nothing.
    if (power > POWER_THRESHOLD) {
        // The angle is wrapped below a full turn so that it keeps its precision in a long run. At
        // 60 steps a second it grows by 15 / 60 = 0.25 a step and wraps about every 25 steps.
        m_fRotorAngle = std::fmod(m_fRotorAngle + ROTOR_SPEED * dt, zbwiiventilator::kTwoPi);
        if (m_pWindCone) m_pWindCone->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        if (m_pWindData) m_pWindData->Strength = WIND_STRENGTH;
        ZBWiiSignalSteps::SetOutputs(this, true, 0);
        // The emitter's switch remembers the running state: the sound starts
        // on the step the fan starts.
        if (m_pWindEmitter && !m_pWindEmitter->IsEnabled()) {
            m_pWindEmitter->Enable(1);
            FSoundDevice* sound = GetSoundDevice();
            ZBWiiActionSound::Forget(this, m_grDriveSample);
            // A voice number of zero or more means that the loop is still playing, so no second
            // one is started over it. The start hangs on the emitter's switch, so a fan without an
            // emitter makes no drive sound.
            if (sound && m_grDriveSample.Sound && m_grDriveSample.Voice < 0) {
                const int voice = sound->PlaySound(m_grDriveSample.Sound, uint32_t(m_grDriveSample.PlayFlags),
                                                   FSoundDevice::CHANNEL_ANY, -1);
                m_grDriveSample.Voice = voice >= 0 ? voice : -1;
                if (voice >= 0) {
                    sound->SetVolume(voice,
                                     m_grDriveSample.Volume * DRIVE_VOLUME * ZBWiiActionSound::EffectsVolume(this));
                    sound->SetSoundPosition(voice, GetPosition());
                }
            }
        }
        if (GetPartFlags() & PART_OPERATED) {
            m_fRumbleTimer -= dt;
            if (m_fRumbleTimer < 0.0f) {
                // The timer is set back to the full period instead of having the period added, so
                // one very long step gives a single rumble and not a burst to catch up.
                m_fRumbleTimer = RUMBLE_PERIOD;
                FInputDevice* rumble = input ? input : GetInputDevice();
                if (rumble && m_pDriveRumble) rumble->StartEffect(GetInteractive().DeviceIndex, m_pDriveRumble);
            }
        }
    } else {
        SetIdle();
        // SetIdle runs on each step without power, but the emitter and the sound are switched off
        // just on the step that finds the emitter still on.
        if (m_pWindEmitter && m_pWindEmitter->IsEnabled()) {
            m_pWindEmitter->Disable();
            ZBWiiActionSound::Stop(this, m_grDriveSample);
        }
    }

    // The head motor turns the head towards the aim while a player operates
    // the fan. The head's direction comes from its pose now, not from the
    // palette the last drawing left.
    float speed = 0.0f;
    if (GetPartFlags() & PART_OPERATED) {
        FMatrix4 m;
        if (S::PaletteEntry(this, m_iCoolingMesh, m_iHeadBone, &m)) {
            const FVector3 x(1.0f, 0.0f, 0.0f);
            FVector3 c;
            // The head's x axis in the pose gives its direction. The z part is dropped and the
            // rest scaled back to length 1, because HeadMotorSpeed reads the dot product as a
            // cosine.
            FtVec3TransformNormal(&c, &x, &m);
            const float length = std::sqrt(c.x * c.x + c.y * c.y);
            if (length > 0.0f) c = FVector3(c.x / length, c.y / length, 0.0f);
            speed = HeadMotorSpeed(m_fTiltTarget, c.x, c.y);
        }
    }
    // Written on each visible step, also with zero, so that the last speed does not go on driving
    // the joint after the player lets go.
    S::SetMotorSpeed(this, speed);

    // The cone's apex one unit along the head's x axis, opening backwards.
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    FSkeleton* skeleton = S::CurrentSkeleton(this);
    // Without a skeleton or a valid head bone the identity stands in, and the cone is placed from
    // the part's own origin.
    const FMatrix4 head = skeleton && m_iHeadBone >= 0 && m_iHeadBone < skeleton->GetBoneCount()
                              ? skeleton->GetBoneTransform(m_iHeadBone)
                              : FMatrix4::IDENTITY;
    FMatrix4 front, inPart, placed;
    // Order matters: the offset of one unit comes first, so the head's pose turns it along with
    // the head, and the part's transform then carries both into the level.
    FtMatrixTranslation(&front, 1.0f, 0.0f, 0.0f);
    FtMatrixMultiply(&inPart, &front, &head);
    FtMatrixMultiply(&placed, &inPart, &GetTransform());
    if (m_pWindCone) m_pWindCone->SetTransform(placed);
    if (m_pWindEmitter) {
        // The emitter takes the cone's rotation but stays at the part's position, not at the
        // cone's apex.
        m_pWindEmitter->SetPosition(GetPosition());
        FQuaternion rotation;
        FtQuaternionRotationMatrix(&rotation, &placed);
        m_pWindEmitter->SetRotation(rotation);
    }
    // The level is used up by the step that read it. Power has to be written again for the next
    // one, so a source that falls silent lets the fan go idle a step later.
    if (m_pElectricityData) m_pElectricityData->Level = 0.0f;
}

void ZBWiiVentilator::Start() {
    ZBWiiPart::Start();
    if (m_pWindCone) {
        FMatrix4 at;
        // The head's pose is not used yet: the cone stands unrotated at the part's position until
        // the first visible Tick places it properly.
        const FVector3 position = GetPosition();
        FtMatrixTranslation(&at, position.x, position.y, position.z);
        m_pWindCone->SetTransform(at);
    }
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
        // The head holds still until a player operates the fan.
        if (m_iHeadBone >= 0) device->EnableDynamic(this, m_iHeadBone, 0);
    }
    m_fTiltTarget = m_fRecordedHeadAngle;
    // The same angle as the recorded one, but without the wrap to a full turn, which EventTilt
    // makes up for. Step 6 gives 6 x 15 = 90 degrees, or 1.571 radians.
    m_fTiltBase = float(GetRotationStep()) * GetRotationGridSize() * zbwiiventilator::kPi / 180.0f;
}

void ZBWiiVentilator::Stop() {
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    m_fRotorAngle = 0.0f;
    SetIdle();
    if (m_pElectricityData) m_pElectricityData->Level = 0.0f;
    // The emitter must be off when the run ends, because the next run starts the drive sound on
    // the step that finds it disabled.
    if (m_pWindEmitter) m_pWindEmitter->Disable();
    ZBWiiActionSound::Stop(this, m_grDriveSample);
    ZBWiiPart::Stop();
}

void ZBWiiVentilator::PreDraw(const unsigned long long&) {
    using S = ZBWiiSkeletalDevice;
    FSkeleton* skeleton = S::CurrentSkeleton(this);
    if (!skeleton || !S::ModelOf(this)) return;
    if (m_iRotorBone >= 0) {
        FMatrix4 spin, rotor;
        // The rotor is built anew from its rest pose on each drawing, so rounding does not pile
        // up. The spin comes before the rest pose and so turns the rotor about its own x axis.
        FtMatrixRotationX(&spin, m_fRotorAngle);
        FtMatrixMultiply(&rotor, &spin, &m_RotorRest);
        S::SetBoneLocal(skeleton, m_iRotorBone, rotor);
    }
    // The palettes are made from the bones, so they are refreshed after the rotor bone is written.
    S::RefreshPalettes(this);
}

// ---- the editor ----------------------------------------------------------------------

void ZBWiiVentilator::MoveTo(const FVector2& position) {
    FLevel* level = GetLevel();
    // A fan that is in no level yet may still be moved; just a level that is not being edited
    // refuses.
    if (level && !level->IsEditor()) return;
    ZBWiiPart::MoveTo(position);
}

void ZBWiiVentilator::RotateToGrid(uint32_t step) {
    using namespace zbwiiventilator;
    // The step is stored directly and the base class is not called, which would concern the whole
    // part and not the head alone. The angles are recorded before the editor test below, so they
    // are also kept when a level is loaded for play.
    m_RotationStepNumber = step;
    m_fHeadAngle = std::fmod(float(step) * GetRotationGridSize(), 360.0f) * kPi / 180.0f;
    // A run starts from the head as the editor shows it.
    m_fRecordedHeadAngle = m_fHeadAngle;
    FLevel* level = GetLevel();
    if (level && !level->IsEditor()) return;
    if (FSkeleton* current = ZBWiiSkeletalDevice::CurrentSkeleton(this)) {
        FMatrix4 turn, head;
        FtMatrixRotationZ(&turn, m_fHeadAngle);
        // The turn is put before the rest pose, so the head turns about its own origin and keeps
        // its place on the stand. Starting from the rest pose means that repeated calls do not add
        // up.
        FtMatrixMultiply(&head, &turn, &m_HeadRest);
        ZBWiiSkeletalDevice::SetBoneLocal(current, m_iHeadBone, head);
    }
}

void ZBWiiVentilator::UpdateShader() {
    if (m_iMotorMesh >= 0) UpdateColorShader(m_iColor, m_iMotorMesh);
    // GetCoolingShader returns null for a colour outside the five.
    ZBWiiSignalSteps::SetModelPartShader(this, m_iCoolingMesh, GetCoolingShader(m_iColor));
}

void ZBWiiVentilator::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Color")) {
        // The value indexes the shader array, so it is reduced before it is stored.
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateShader();
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
    }
}

int32_t ZBWiiVentilator::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

int ZBWiiVentilator::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // The colour goes into bits 4 to 7 and the players into bits 0 to 3: colour 4 with player bits
    // 3 gives 4 x 16 + 3 = 67, which Import splits back into 4 and 3.
    const uint16_t packed = uint16_t((GetPartInteractiveFlags() & 0xF) | ((uint32_t(m_iColor) * 16) & 0xF0));
    *archive << uint16_t(GetRotationStep()) << packed;
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiVentilator::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    // Both words are read into locals and checked before a member is changed.
    uint16_t step = 0, packed = 0;
    *archive >> step >> packed;
    // A tail cut short leaves the fan as it was.
    if (archive->IsFailed()) return 0;
    // A colour nibble beyond the five shaders comes in reduced.
    m_iColor = ZBWiiPartBehaviours::ReduceColor(int32_t((packed >> 4) & 0xF));
    RotateToGrid(step);
    SetPartInteractiveFlags(packed & 0xF);
    UpdateShader();
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, -1, -1, -1);
    return archive->IsFailed() ? 0 : 1;
}

// ---- operating -----------------------------------------------------------------------

void ZBWiiVentilator::Subscribe(bool on) {
    FEventManager* events = GetEventManager();
    if (!events) return;
    // Adding and removing must name the same event, object and handler, so both go through this
    // one method.
    const FObject::HANDLER handler = static_cast<FObject::HANDLER>(&ZBWiiVentilator::EventTilt);
    if (on) {
        events->AddEventHandler(zbwiiventilator::TiltEvent(), this, handler);
    } else {
        events->RemoveEventHandler(zbwiiventilator::TiltEvent(), this, handler);
    }
}

void ZBWiiVentilator::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    Subscribe(true);
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        // The head has to be dynamic before the motor can turn it; InteractionStop undoes this.
        if (m_iHeadBone >= 0) device->EnableDynamic(this, m_iHeadBone, 1);
    }
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
}

void ZBWiiVentilator::InteractionStop() {
    Subscribe(false);
    // The next operation measures the tilt from the aim reached.
    m_fTiltBase = m_fTiltTarget;
    m_fRumbleTimer = 0.0f;
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        if (m_iHeadBone >= 0) device->EnableDynamic(this, m_iHeadBone, 0);
    }
    ZBWiiPart::InteractionStop();
}

void ZBWiiVentilator::EventTilt(FObject*, void* arguments) {
    using namespace zbwiiventilator;
    // Tilt events that FromOperator turns down give null and are ignored.
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args || !std::isfinite(args->Vector[2])) return;
    // The aim moves twice as far as the remote and the opposite way. It is measured from the fixed
    // base and not from the last aim, so repeated events do not add up.
    float target = m_fTiltBase - 2.0f * args->Vector[2];
    if (!std::isfinite(target)) return;
    target = std::fmod(target, kTwoPi);
    // The remainder keeps the sign of its input, so a negative one is lifted by a full turn. With
    // base 0.5 and tilt 0.5 the target is -0.5, which becomes about 5.78.
    if (target < 0.0f) target += kTwoPi;
    m_fTiltTarget = target;
}

// ---- slots ---------------------------------------------------------------------------

int ZBWiiVentilator::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The cable slot stays -1 until it is built, so the first test keeps a slot number of -1 from
    // matching it.
    if (slot >= 0 && slot == m_iCableSlot) return ZBWiiElectricHelpers::ConnectSlot(this, slot, partnerSlot, partner, state);
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiVentilator::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

void ZBWiiVentilator::Show(int show) {
    ZBWiiPart::Show(show);
    if (!show) ZBWiiElectricHelpers::ReleaseCables(this, ZBWiiElectricHelpers::CABLES_DESTROY);
}

void ZBWiiVentilator::Destroyed() {
    // The particle system can be taken out of the level just while both pointers are still held,
    // so this comes before the releases.
    if (m_pParticleLevel && m_pWindPSys) m_pParticleLevel->RemoveParticleSystem(m_pWindPSys);
    FtSafeRelease(m_pParticleLevel);
    DestroyEmitter();
    ZBWiiElectricHelpers::DestroyPartners(this, {"Cable", "Logic"});
    ZBWiiActionSound::Stop(this, m_grDriveSample);
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiVentilator::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiventilator;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The fan completes once.
    if (m_bComplete) return;
    // Set before the building starts, so a further job event does not add a second set of slots,
    // shapes and emitters.
    m_bComplete = true;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    m_iCoolingMesh = ZBWiiSignalSteps::FindModelPart(this, "VentilatorCoolingMesh");
    m_iMotorMesh = ZBWiiSignalSteps::FindModelPart(this, "VentilatorMotorMesh");
    m_pSkeleton = S::CopySkeleton(instance);
    if (m_pSkeleton) {
        m_iHeadBone = S::FindBone(m_pSkeleton, "BaseBone");
        m_iRotorBone = S::FindBone(m_pSkeleton, "RotorBone");
        // The rest poses are taken before anything moves the bones, since RotateToGrid and PreDraw
        // compose their turns with them.
        m_HeadRest = S::BoneLocal(m_pSkeleton, m_iHeadBone);
        m_RotorRest = S::BoneLocal(m_pSkeleton, m_iRotorBone);
    }

    // The head turns on its joint at the head bone's origin; the stand holds still.
    FSkeletalModel* model = S::ModelOf(this);
    // Bone 0 is the stand, so a head needs an index above it to have something to turn against.
    // The setup is a copy, which leaves the model's own one without the extra joint.
    FPhysicsSetup* setup = instance && m_iHeadBone > 0 ? S::CopyPhysicsSetup(model, m_iHeadBone) : nullptr;
    if (setup) {
        if (m_iHeadBone < setup->GetBodyCount()) {
            S::Hinge hinge;
            hinge.Body = m_iHeadBone;
            // The last column of the rest matrix holds the bone's origin, which becomes the pivot.
            hinge.Anchor = FVector2(m_HeadRest.m[0][3], m_HeadRest.m[1][3]);
            hinge.Torque = HEAD_TORQUE;
            S::AppendHinge(setup, hinge);
        }
        S::GiveSetup(instance, setup);
        // The instance has the setup now, so the reference from the copy is dropped.
        setup->Release();
    }
    UpdateShader();

    // The wind: a cone blowing along the head's negative x axis.
    ZBWii2DCone cone;
    cone.SetPosition(FVector2(0.0f, 0.0f));
    cone.SetDirection(FVector2(-1.0f, 0.0f));
    cone.SetRadius(WIND_RADIUS);
    cone.SetNearRadius(WIND_NEAR_RADIUS);
    cone.SetApertureAngle(WIND_APERTURE);
    m_pWindValue = ZBWiiPartBehaviours::BuildWindCone(this, cone, WIND_STRENGTH, &m_pWindCone, &m_pWindData);

    // The power arrives at the "Cable" point; its slot comes first.
    m_pElectricityValue = ZBWiiElectricHelpers::NewValue(this);
    if (m_pElectricityValue) {
        FMatrix4 cable;
        const int32_t tag = ZBWiiElectricHelpers::FindTag(this, "Cable", &cable);
        m_pElectricityData = ZBWiiElectricHelpers::AddReceiver(m_pElectricityValue, cable);
        ZBWiiElectricHelpers::RegisterValue(this, m_pElectricityValue);
        // Without an electricity value no slot is added, and Connect then passes each slot to the
        // signal steps.
        m_iCableSlot = AddConnectSlot(SLOT_SOCKET, tag, CableName(), -1);
    }

    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kLogicValueFlags)) AddLogicOutShape(this, m_iLogicOutTag);

    // The wind particles: the fan's own emitter, switched off by the first
    // idle step.
    FLevel* level = GetLevel();
    if (m_pWindPSys) {
        {
            FLocked lock(m_pWindPSys);
            m_pWindEmitter = m_pWindPSys->CloneEmitter(FName("VentilatorWindEmitter"), FName::NONE,
                                                       level ? level->GetClusterIndex() : 0);
        }
        // The member counts its own reference, which DestroyEmitter gives back.
        if (m_pWindEmitter) m_pWindEmitter->AddRef();
        if (level) {
            level->AddParticleSystem(m_pWindPSys);
            // The level is remembered because Destroyed must remove the system from the very level
            // it was added to.
            FtReplaceCounted(m_pParticleLevel, level);
        }
        m_pWindPSys->Play();
    }
    // The loop bit is added to the flags that the sample already has.
    m_grDriveSample.PlayFlags |= kLooping;
}
