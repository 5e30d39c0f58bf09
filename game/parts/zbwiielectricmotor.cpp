/*
 * Turns cable power into a rotor that can pull a belt, and shows its state through arrows, body
 * frames, sparkles, sound and a logic output. The constructor queues the assets; EventJobDone then
 * builds the skeleton, physics, slots and mesh indices the other methods use. During a run Tick
 * consumes the reverse request left by the input handlers, compares this step's power with
 * m_iRunState and acts on a change. Direction and speed both go through SetMotorDirection, which
 * reaches the set-up's joint while editing and the live joint in a run.
 */
#include "game/parts/zbwiielectricmotor.h"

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
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiibeltslotowner.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiElectricMotor, ZBWiiPart)

namespace zbwiielectricmotor {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kLogicValueFlags = 4;
constexpr int32_t kDefaultColor = 4;
// Sample flag: the sound loops.
constexpr int32_t kLooping = 1;
// The operator's pointer while operating: none.
constexpr uint32_t kNoCursor = 0;
// Model parts of the four body frames (the second shows twice).
const char* const kFrameParts[ZBWiiElectricMotor::FRAME_COUNT] = {
    "ElectricMotorBody1Mesh", "ElectricMotorBody2Mesh", "ElectricMotorBody3Mesh", "ElectricMotorBody2Mesh"};

FName CableName() { return FName("Cable"); }
}  // namespace zbwiielectricmotor

// The run state starts at -1, neither running (1) nor stopped (0), and Tick leaves it there until
// power first arrives. Slot, bone, tag and mesh indices are -1 until EventJobDone finds them.
ZBWiiElectricMotor::ZBWiiElectricMotor()
    : m_iDirection(0),
      m_iRunState(-1),
      m_fMotorSpeed(0.0f),
      m_pSkeleton(nullptr),
      m_pElectricityValue(nullptr),
      m_pInputData(nullptr),
      m_iColor(zbwiielectricmotor::kDefaultColor),
      m_iArrow2Mesh(-1),
      m_iArrow1Mesh(-1),
      m_BodyFrames(),
      m_bReverseRequest(0),
      m_grDriveSample(),
      m_pOperateRumble(nullptr),
      m_fRumbleTimer(0.0f),
      m_pParticleSystem(nullptr),
      m_pSparkleEmitter(nullptr),
      m_iLogicOutTag(-1),
      m_iRotorBone(-1),
      m_iCableSlot(-1),
      m_iBeltSlot(-1),
      m_pParticleLevel(nullptr),
      m_bComplete(false) {
    using namespace zbwiielectricmotor;
    ClearEntityFlags(kDrawnAndTicked);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    SetDamping(0.5f, 0.5f);
    m_Highlight.Offset = FVector3(-0.25f, 0.0f, 0.0f);
    m_Highlight.Scale = FVector3(1.5f, 1.0f, 1.0f);
    // Each entry carries the address of the member its loaded object goes into, so these members
    // stay null until the queued work fills them.
    const JobEntry extra[] = {
        {"ElectricMotor", "ElectricMotorDriveSample", reinterpret_cast<FObject**>(&m_grDriveSample.Sound),
         FSample::StaticGetClass()},
        {"LaserCannon", "LaserCannonOperateRumble", reinterpret_cast<FObject**>(&m_pOperateRumble),
         FInputEffect::StaticGetClass()},
        {"Electricity", "ElectricityPSys", reinterpret_cast<FObject**>(&m_pParticleSystem),
         FParticleSystem::StaticGetClass()},
    };
    // The flags first: a job worked at once finishes the motor with them.
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    QueuePartJob("ElectricMotor", extra, "ElectricMotorBody");
}

ZBWiiElectricMotor::~ZBWiiElectricMotor() {
    ZBWiiElectricHelpers::DropSparkle(&m_pParticleSystem, &m_pSparkleEmitter, &m_pParticleLevel);
    FtSafeRelease(m_grDriveSample.Sound);
    FtSafeRelease(m_pOperateRumble);
    FtSafeRelease(m_pInputData);
    FtSafeRelease(m_pElectricityValue);
    FtSafeRelease(m_pSkeleton);
}

FRevoluteJoint2D* ZBWiiElectricMotor::GetRotorJoint() const { return ZBWiiSkeletalDevice::RunningHinge(this); }

// ---- the motor -----------------------------------------------------------------------

void ZBWiiElectricMotor::SetMotorDirection(int32_t direction, float speed) {
    // Both values are stored before any joint is looked for, so they hold even when there is none.
    // Tick later starts from m_iDirection and reverses with m_fMotorSpeed.
    m_iDirection = direction;
    m_fMotorSpeed = speed;
    FLevel* level = GetLevel();
    // A motor without a level counts as being edited, so no running joint is sought for it.
    const bool editing = !level || level->IsEditor();
    if (editing) {
        FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
        FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
        if (setup && setup->GetJointCount() > 0 && setup->GetJoint(0) &&
            setup->GetJoint(0)->Type == FPhysicsSetup::JOINT_REVOLUTE) {
            static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0))->SetMotorVelocity(0.0f);
        }
    } else if (FRevoluteJoint2D* joint = GetRotorJoint()) {
        // The sign carries the direction: at a speed of 4, direction 0 gives -4 and direction 1
        // gives 4. A speed of 0 also takes the torque to 0, so the motor lets go of the rotor
        // instead of braking it.
        joint->MotorSettings.Speed = direction == 0 ? -speed : speed;
        joint->MotorSettings.MaxTorque = speed == 0.0f ? 0.0f : RUN_TORQUE;
        joint->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
    }
    ZBWiiSignalSteps::ShowModelPart(this, m_iArrow1Mesh, direction != 0);
    ZBWiiSignalSteps::ShowModelPart(this, m_iArrow2Mesh, direction == 0);
}

void ZBWiiElectricMotor::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // While the motor is hidden, a pending reversal waits and the rest of this method is passed
    // over.
    if (!IsVisible()) return;
    // The request is handled before the power is read, so a motor that starts in this same step
    // already starts in the new direction. Passing the current speed keeps a running rotor at
    // speed; at speed 0 only the direction and arrows swap.
    if (m_bReverseRequest) {
        SetMotorDirection(m_iDirection == 0 ? 1 : 0, m_fMotorSpeed);
        m_bReverseRequest = 0;
    }
    const bool running = m_iRunState == 1;
    // Reads the level the cables delivered and clears it: power must come
    // every step. Exactly 10, or no number, changes nothing.
    const bool on = ZBWiiElectricHelpers::ReadSwitch(m_pInputData, running);
    if (on && !running) {
        SetMotorDirection(m_iDirection, RUN_SPEED);
        m_iRunState = 1;
        ZBWiiSignalSteps::SetOutputs(this, true, 0);
        if (m_pSparkleEmitter) m_pSparkleEmitter->Enable(1);
        ZBWiiActionSound::Start(this, m_grDriveSample, DRIVE_VOLUME);
    } else if (!on && running) {
        // The direction is kept, so the next start turns the same way unless a reversal comes
        // first.
        SetMotorDirection(m_iDirection, 0.0f);
        if (m_pSparkleEmitter) m_pSparkleEmitter->Disable();
        ZBWiiActionSound::Stop(this, m_grDriveSample);
        m_iRunState = 0;
        ZBWiiSignalSteps::SetOutputs(this, false, 0);
    }
    if (m_iRunState == 1) {
        m_BodyFrames.Count();
        if (GetPartFlags() & PART_OPERATED) {
            // The timer starts at 0, so the first operated step takes it below 0 and rumbles at
            // once. It then restarts at 0.4 without carrying the overshoot: steps of 0.25 s take
            // it to 0.15, then -0.1, and it fires on every second step.
            m_fRumbleTimer -= dt;
            if (m_fRumbleTimer < 0.0f) {
                FInputDevice* rumble = input ? input : GetInputDevice();
                if (rumble && m_pOperateRumble) rumble->StartEffect(GetInteractive().DeviceIndex, m_pOperateRumble);
                m_fRumbleTimer = RUMBLE_PERIOD;
            }
        }
    } else {
        m_fRumbleTimer = 0.0f;
    }
    // The level ends each visible step at 0, so old power can't keep the motor running in the next
    // one.
    if (m_pInputData) m_pInputData->Level = 0.0f;
}

void ZBWiiElectricMotor::Start() {
    ZBWiiPart::Start();
    if (m_pSparkleEmitter) {
        UpdateTransform();
        m_pSparkleEmitter->SetPosition(GetPosition());
    }
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    // A request, timer or power level left from before the run is dropped; otherwise the first
    // Tick could reverse or start the motor unasked.
    m_bReverseRequest = 0;
    m_fRumbleTimer = 0.0f;
    if (m_pInputData) m_pInputData->Level = 0.0f;
}

void ZBWiiElectricMotor::Stop() {
    // Sound, sparkles and the logic output are switched off here as well as in Tick, because a run
    // can end while power is still on and Tick then sees no loss of it.
    ZBWiiActionSound::Stop(this, m_grDriveSample);
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    m_BodyFrames.Reset(this);
    if (m_pSparkleEmitter) m_pSparkleEmitter->Disable();
    if (m_pInputData) m_pInputData->Level = 0.0f;
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPart::Stop();
}

void ZBWiiElectricMotor::PreDraw(const unsigned long long&) {
    m_BodyFrames.Advance(this, m_iRunState == 1);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// ---- operating -----------------------------------------------------------------------

void ZBWiiElectricMotor::Subscribe(bool on) {
    FEventManager* events = GetEventManager();
    if (!events) return;
    const struct {
        const char* name;
        FObject::HANDLER handler;
    } list[] = {{"SpecialDown", static_cast<FObject::HANDLER>(&ZBWiiElectricMotor::SpecialDown)},
                {"SpecialUp", static_cast<FObject::HANDLER>(&ZBWiiElectricMotor::SpecialUp)}};
    // Adding and removing walk the same table, so each handler is removed under the name and
    // function pointer it was added with.
    for (const auto& entry : list) {
        if (on) {
            events->AddEventHandler(FName(entry.name), this, entry.handler);
        } else {
            events->RemoveEventHandler(FName(entry.name), this, entry.handler);
        }
    }
}

// Paired with InteractionStop, which takes the handlers off again before the base ends the
// interaction. The timer is cleared at both ends so that an operator's first rumble comes without
// delay.
void ZBWiiElectricMotor::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    m_fRumbleTimer = 0.0f;
    Subscribe(true);
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, zbwiielectricmotor::kNoCursor);
}

void ZBWiiElectricMotor::InteractionStop() {
    Subscribe(false);
    m_fRumbleTimer = 0.0f;
    ZBWiiPart::InteractionStop();
}

void ZBWiiElectricMotor::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiPart::InteractionDirectStart(interactive);
    // The grab only leaves a request; Tick does the reversing. Tick also rumbles only while
    // PART_OPERATED is raised, so InteractionDirectStop has to clear it.
    m_bReverseRequest = 1;
    RaisePartFlags(PART_OPERATED);
}

void ZBWiiElectricMotor::InteractionDirectStop() {
    ClearPartFlags(PART_OPERATED);
    ZBWiiPart::InteractionDirectStop();
}

void ZBWiiElectricMotor::SpecialDown(FObject*, void* arguments) {
    // The request is a flag and not a count: two presses before the next Tick reverse the motor
    // once.
    if (ZBWiiDragTurn::FromOperator(this, arguments)) m_bReverseRequest = 1;
}

// A press asks for one reversal and holds no state that a release would have to end.
void ZBWiiElectricMotor::SpecialUp(FObject*, void*) {}

// ---- looks, settings and the record --------------------------------------------------

void ZBWiiElectricMotor::UpdateModelInstance() {
    for (int32_t i = 0; i < FRAME_COUNT; i++) UpdateColorShader(m_iColor, m_BodyFrames.GetMesh(i));
    UpdateColorShader(m_iColor, m_iArrow1Mesh);
    UpdateColorShader(m_iColor, m_iArrow2Mesh);
}

void ZBWiiElectricMotor::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateModelInstance();
    } else if (name == FName("Flip")) {
        // Whatever the value: the other direction.
        SetMotorDirection(m_iDirection == 0 ? 1 : 0, 0.0f);
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
    }
}

int32_t ZBWiiElectricMotor::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    // Reading gives the direction, but writing ignores the value and swaps: a 1 read here and
    // written back through Customize leaves 0.
    if (name == FName("Flip")) return m_iDirection;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

void ZBWiiElectricMotor::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << m_iDirection << m_iRunState;
        return;
    }
    if (archive.IsFailed()) return;
    // Both values are read into locals and checked before use, so a short archive doesn't leave
    // one member new and the other old.
    int32_t direction = 0, state = 0;
    archive >> direction >> state;
    if (archive.IsFailed()) return;
    m_iRunState = state;
    SetMotorDirection(direction != 0 ? 1 : 0, 0.0f);
}

int ZBWiiElectricMotor::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // Colour and players share one byte: colour 4 with player bits 3 makes 0x43. Import reads the
    // same bytes in the same order, so the two methods have to change together.
    const uint8_t direction = m_iDirection != 0 ? 1 : 0;
    const uint8_t colorPlayers = uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_iColor, GetPartInteractiveFlags()));
    *archive << direction << colorPlayers;
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiElectricMotor::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint8_t direction = 0, colorPlayers = 0;
    *archive >> direction >> colorPlayers;
    // A tail cut short leaves the motor as it was.
    if (archive->IsFailed()) return 0;
    // A colour nibble beyond the five colours comes into range as a
    // customised one does.
    m_iColor = ZBWiiPartBehaviours::ApplyColorPlayers(this, colorPlayers);
    UpdateModelInstance();
    SetMotorDirection(direction != 0 ? 1 : 0, 0.0f);
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, -1, -1, -1);
    // Connectors that fail to load give 0 as well, though the direction and colour have already
    // been taken over by then.
    return archive->IsFailed() ? 0 : 1;
}

// ---- slots ---------------------------------------------------------------------------

int ZBWiiElectricMotor::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // Before the build m_iBeltSlot is -1, and a slot of -1 would match it; the first test keeps
    // such a call out of the belt code. Other slots, the cable's included, go to the signal steps.
    if (slot >= 0 && slot == m_iBeltSlot) {
        return ZBWiiBeltSlotOwner::Connect(this, slot, m_iBeltSlot, partnerSlot, partner, state);
    }
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiElectricMotor::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

void ZBWiiElectricMotor::Loose(int loose) { ZBWiiBeltSlotOwner::Loose(this, loose); }

void ZBWiiElectricMotor::Show(int show) {
    ZBWiiPart::Show(show);
    if (!show) ZBWiiElectricHelpers::HideCablesAndBelts(this, zbwiielectricmotor::CableName());
}

void ZBWiiElectricMotor::Destroyed() {
    ZBWiiElectricHelpers::RemoveSparkle(m_pParticleSystem, &m_pParticleLevel);
    ZBWiiElectricHelpers::DestroyPartners(this, {"Logic", "Belt", "Cable"});
    ZBWiiActionSound::Stop(this, m_grDriveSample);
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiElectricMotor::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiielectricmotor;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The motor completes once.
    if (m_bComplete) return;
    // Set before the work starts, so a later or nested job event returns at once and doesn't add
    // the slots, hinge and logic value a second time.
    m_bComplete = true;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    m_pSkeleton = S::CopySkeleton(instance);
    m_iRotorBone = S::FindBone(m_pSkeleton, "ChildBone");

    FSkeletalModel* model = S::ModelOf(this);
    FPhysicsSetup* source = model ? model->GetPhysicsSetup() : nullptr;
    // A deep copy: the motor moves the circles of its own bodies, and the
    // loaded model keeps the geometry it was built with.
    FPhysicsSetup* setup = instance && source ? source->Clone(FName::NONE, FName::NONE, nullptr, 0, 1) : nullptr;
    if (setup) {
        // The housing holds still; the rotor turns on it.
        if (setup->GetBodyCount() > 0) setup->SetBodyFlags(0, FPhysicsSetup::BODY_STATIC);
        // The bone's index doubles as its body's index. It must be above 0, since a negative one
        // is no bone and 0 is the housing, and below the body count: with two bodies only 1
        // passes. The model needs no null check here, because setup is null whenever the model is.
        if (m_iRotorBone > 0 && m_iRotorBone < setup->GetBodyCount()) {
            S::Hinge hinge;
            hinge.Body = m_iRotorBone;
            hinge.Anchor = S::BoneTagOrigin(model->GetSkeleton(), "Joint");
            S::AppendHinge(setup, hinge);
        }
        for (int b = 0; b < setup->GetBodyCount(); b++) {
            FGeometry* geometry = setup->GetGeometry(b);
            for (int s = 0; geometry && s < geometry->GetShapeCount(); s++) {
                FGeometry::Shape* shape = geometry->GetShape(s);
                if (!shape || shape->Type != FGeometry::TYPE_CIRCLE) continue;
                auto* circle = static_cast<FGeometry::CircleShape*>(shape);
                // A circle off its body's origin would swing around that origin as the body turns;
                // centred, it turns in place.
                if (circle->Position.x != 0.0f || circle->Position.y != 0.0f) circle->Position = FVector2(0.0f, 0.0f);
            }
        }
        S::GiveSetup(instance, setup);
        // The instance has been given the set-up by now, so the reference that came with the clone
        // is let go. Releasing it first could destroy the set-up before the handover.
        setup->Release();
    }

    m_iCableSlot = ZBWiiElectricHelpers::BuildCableInput(this, &m_pElectricityValue, &m_pInputData);
    const int32_t beltTag = ZBWiiSignalSteps::FindTag(this, "Belt");
    m_iBeltSlot = AddConnectSlot(SLOT_SOCKET, beltTag, ZBWiiBeltSlotOwner::SlotName(), 1);
    // Tick starts the sound only when power appears, so without the loop flag it would play once
    // and fall silent during a longer run.
    m_grDriveSample.PlayFlags |= kLooping;

    m_pSparkleEmitter = ZBWiiElectricHelpers::AddSparkle(this, m_pParticleSystem, &m_pParticleLevel);

    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kLogicValueFlags)) {
        AddLogicOutShape(this, m_iLogicOutTag);
    }

    m_iArrow2Mesh = ZBWiiSignalSteps::FindModelPart(this, "ElectricMotorArrow2Mesh");
    m_iArrow1Mesh = ZBWiiSignalSteps::FindModelPart(this, "ElectricMotorArrow1Mesh");
    m_BodyFrames.Build(this, kFrameParts);
    // Colours and arrows come last because they work on the mesh indices found just above.
    UpdateModelInstance();
    SetMotorDirection(m_iDirection, 0.0f);
}
