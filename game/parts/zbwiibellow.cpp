/*
 * Runs a hand pump as a small state machine. Each tick measures from the handle's pose how far it
 * is down, and that amount alone, whatever moved the handle, starts a blow; an operator's "Pump"
 * event merely makes the hinge motor pull it. Tick goes from ready to blowing to recovering,
 * switches force, cone flag and particles together, and pulses the logic output as the blow ends.
 * EventJobDone builds all of these after loading. A flip is carried by sign changes in the hinge,
 * motor, emitter and highlight and by FlipTurn, and these have to stay in step.
 */
#include "game/parts/zbwiibellow.h"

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

FIMPLEMENT_CLASS(ZBWiiBellow, ZBWiiPart)

namespace zbwiibellow {
constexpr float kPi = 3.14159265358979f;
// 22.5 degrees, about 0.393 radians: the angle at which PressAmount starts to count, and twice the
// range over which it counts.
constexpr float kEighth = kPi / 8.0f;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kLogicValueFlags = 4;
// Remote speakers: one per player.
constexpr int32_t kPlayers = 4;
FName PumpEvent() { return FName("Pump"); }
}  // namespace zbwiibellow

ZBWiiBellow::ZBWiiBellow()
    : m_iState(STATE_READY),
      m_BellowRest(FMatrix4::IDENTITY),
      m_iBellowBone(-1),
      m_HandleRest(FMatrix4::IDENTITY),
      m_iHandleBone(-1),
      m_pSkeleton(nullptr),
      m_fPress(0.0f),
      m_iBagBone(-1),
      m_BagRest(FMatrix4::IDENTITY),
      m_grPushSample(),
      m_iColor(4),
      m_pWindPSys(nullptr),
      m_pWindEmitter(nullptr),
      m_Nozzle(FMatrix4::IDENTITY),
      m_fBlowTimer(0.0f),
      m_bPumpRequest(false),
      m_bPressing(false),
      m_pWindValue(nullptr),
      m_pWindCone(nullptr),
      m_pWindData(nullptr),
      m_iLogicOutTag(-1),
      m_iArmPart(-1),
      m_iBasePart(-1),
      m_pParticleLevel(nullptr),
      m_bComplete(false) {
    using namespace zbwiibellow;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    m_Highlight.Offset = FVector3(0.5f, 0.1f, 0.0f);
    m_Highlight.Scale = FVector3(1.2f, 0.5f, 1.0f);
    const JobEntry extra[] = {
        {"Bellow", "BellowPushSample", reinterpret_cast<FObject**>(&m_grPushSample.Sound), FSample::StaticGetClass()},
        {"Wind", "WindPSys", reinterpret_cast<FObject**>(&m_pWindPSys), FParticleSystem::StaticGetClass()},
    };
    // The fixed flag first: a job worked at once finishes the bellows with it.
    RaiseEntityFlags(FLAG_STATIC);
    QueuePartJob("Bellow", extra);
}

// The emitter goes before the particle system it was cloned from, because DestroyEmitter needs
// that system to take it out.
ZBWiiBellow::~ZBWiiBellow() {
    FtSafeRelease(m_pWindData);
    FtSafeRelease(m_pWindCone);
    FtSafeRelease(m_pWindValue);
    FtSafeRelease(m_grPushSample.Sound);
    DestroyEmitter();
    FtSafeRelease(m_pWindPSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pSkeleton);
}

// Takes the emitter out of its system under the lock, then drops the reference EventJobDone added.
// Destroyed and the destructor both call this; the second call finds null and returns.
void ZBWiiBellow::DestroyEmitter() {
    if (!m_pWindEmitter) return;
    if (m_pWindPSys) {
        FLocked lock(m_pWindPSys);
        m_pWindPSys->DestroyEmitter(m_pWindEmitter);
    }
    FtSafeRelease(m_pWindEmitter);
}

void ZBWiiBellow::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    archive << m_iState;
    // A snapshot's state outside the three reads as ready.
    if (m_iState < STATE_READY || m_iState > STATE_RECOVERING) m_iState = STATE_READY;
}

float ZBWiiBellow::PressAmount(float directionX) {
    using namespace zbwiibellow;
    if (!std::isfinite(directionX)) return 0.0f;
    // Rounding can leave a unit vector's x just over 1, where acos has no value.
    const float theta = std::acos(std::clamp(directionX, -1.0f, 1.0f));
    return std::clamp(2.0f * (theta - kEighth) / kEighth, 0.0f, 1.0f);
}

// A half turn about y sends x to -x and z to -z and leaves y, so a flipped bellows faces the other
// way while staying upright.
FMatrix4 ZBWiiBellow::FlipTurn() const {
    FMatrix4 turn = FMatrix4::IDENTITY;
    if (GetFlipped()) FtMatrixRotationY(&turn, zbwiibellow::kPi);
    return turn;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiBellow::HandleUp() {
    // The hinge runs from -HANDLE_TRAVEL to 0 unflipped and from 0 to HANDLE_TRAVEL flipped, with
    // 0 the top in both, so up is HANDLE_SPEED in the first case and its negative in the second.
    if (GetModelInstance()) ZBWiiSkeletalDevice::SetMotorSpeed(this, GetFlipped() ? -HANDLE_SPEED : HANDLE_SPEED);
}

void ZBWiiBellow::PlayPush() {
    using namespace zbwiibellow;
    FSoundDevice* sound = GetSoundDevice();
    if (!sound || !m_grPushSample.Sound) return;
    ZBWiiActionSound::Forget(this, m_grPushSample);
    const int32_t player = GetInteractive().UserIndex;
    // A blow while player index 2 operates the bellows plays on remote speaker 2; with no
    // operator, or an index outside 0 to 3, the call gets -1 instead.
    const bool remote = (GetPartFlags() & PART_OPERATED) && player >= 0 && player < kPlayers;
    const int voice = sound->PlaySound(m_grPushSample.Sound, uint32_t(m_grPushSample.PlayFlags),
                                       FSoundDevice::CHANNEL_ANY, remote ? player : -1);
    m_grPushSample.Voice = voice >= 0 ? voice : -1;
    if (voice < 0) return;
    sound->SetVolume(voice, m_grPushSample.Volume * ZBWiiActionSound::EffectsVolume(this));
    sound->SetSoundPosition(voice, GetPosition());
}

void ZBWiiBellow::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiibellow;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!IsVisible() || !level || level->IsEditor()) return;
    if (!std::isfinite(dt)) dt = 0.0f;
    // Lowered before the state machine can raise them: a pulse set at the end of a blow lasts
    // until the next tick.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);

    // How far the handle is down, from its pose in this step; without the
    // arm the last amount stays.
    FMatrix4 palette;
    if (S::PaletteEntry(this, m_iArmPart, m_iHandleBone, &palette)) {
        // The x axis is taken through the handle's bone; a flipped bellows starts from -x, so the
        // half turn cancels out and d.x means the same in both cases.
        const FVector3 along(GetFlipped() ? -1.0f : 1.0f, 0.0f, 0.0f);
        FVector3 d;
        FtVec3TransformNormal(&d, &along, &palette);
        m_fPress = PressAmount(d.x);
    }

    // The bag shrinks as the handle goes down.
    if (FSkeleton* current = S::CurrentSkeleton(this)) {
        if (m_iBagBone >= 0) {
            // Scaled from the rest pose every tick, as scaling the current pose would shrink the
            // bag further each time. A press of 0.3 gives a y scale of 0.7, or BAG_LEAST if that
            // is larger.
            FMatrix4 scale, bag;
            FtMatrixScaling(&scale, 1.0f, std::clamp(1.0f - m_fPress, BAG_LEAST, 1.0f), 1.0f);
            FtMatrixMultiply(&bag, &m_BagRest, &scale);
            S::SetBoneLocal(current, m_iBagBone, bag);
        }
    }

    switch (m_iState) {
    case STATE_READY: {
        const bool pressed = m_fPress > BLOW_PRESS;
        // Requests are taken up in this state only and are a flag, not a count: however often the
        // player pumps during a blow, one more press follows it. m_bPressing keeps a second
        // request waiting while the first is still pulling the handle down.
        if (m_bPumpRequest && !m_bPressing) {
            m_bPumpRequest = false;
            m_bPressing = true;
            // The opposite sign to HandleUp, so the motor pulls towards the far limit of the
            // hinge.
            if (GetModelInstance()) S::SetMotorSpeed(this, GetFlipped() ? HANDLE_SPEED : -HANDLE_SPEED);
        }
        if (pressed) {
            m_bPressing = false;
            m_iState = STATE_BLOWING;
            // Force and SHAPE_REACHED go on together here, and off together at the end of the blow
            // and in Stop.
            if (m_pWindData) m_pWindData->Strength = WIND_FORCE;
            if (m_pWindCone) m_pWindCone->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
            if (m_pWindEmitter) {
                // The part's transform is read below and may lag behind its position, so a dirty
                // one is brought up to date first.
                if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
                FMatrix4 inPart, placed;
                const FMatrix4 turn = FlipTurn();
                // The nozzle's place in the part, then the half turn if flipped, then the part's
                // place in the level; the position is read from the fourth column.
                FtMatrixMultiply(&inPart, &m_Nozzle, &turn);
                FtMatrixMultiply(&placed, &inPart, &GetTransform());
                m_pWindEmitter->SetPosition(FVector3(placed.m[0][3], placed.m[1][3], placed.m[2][3]));
                FQuaternion roll, rotation;
                // A quarter roll about z swings +y onto -x, the way the cone points; flipped, the
                // opposite roll swings it onto +x.
                FtQuaternionRotationYawPitchRoll(&roll, 0.0f, 0.0f, GetFlipped() ? -0.5f * kPi : 0.5f * kPi);
                const FQuaternion own = GetRotation();
                FtQuaternionMultiply(&rotation, &own, &roll);
                m_pWindEmitter->SetRotation(rotation);
                m_pWindEmitter->Enable(1);
            }
            PlayPush();
        }
        break;
    }
    case STATE_BLOWING:
        m_fBlowTimer += dt;
        // The first tick to pass BLOW_TIME ends the blow. The excess is dropped, so the next blow
        // counts from 0.
        if (m_fBlowTimer > BLOW_TIME) {
            if (m_pWindEmitter) m_pWindEmitter->Disable();
            m_fBlowTimer = 0.0f;
            if (m_pWindData) m_pWindData->Strength = 0.0f;
            if (m_pWindCone) m_pWindCone->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
            m_iState = STATE_RECOVERING;
            const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
            // Only an operated bellows can have its motor pulling down, as InteractionStop turns
            // it up again on letting go.
            if (operated) HandleUp();
            // With no operator the pulse names no player and carries a mask of 0.
            ZBWiiSignalSteps::SetOutputs(this, true, operated ? GetInteractive().PlayerBit : 0u);
        }
        break;
    case STATE_RECOVERING:
        // The next blow needs the handle to come up first, so one held fully down stays in this
        // state instead of blowing again and again.
        if (m_fPress < READY_PRESS) m_iState = STATE_READY;
        break;
    default:
        m_iState = STATE_READY;
        break;
    }
}

void ZBWiiBellow::Start() {
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::Start();
    S::TakeDeviceSkeleton(this);
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        // The part's own bodies never touch each other.
        const int32_t pairs[6][2] = {{0, m_iBellowBone},   {0, m_iBagBone},
                                     {0, m_iHandleBone},   {m_iBellowBone, m_iBagBone},
                                     {m_iBellowBone, m_iHandleBone}, {m_iBagBone, m_iHandleBone}};
        // Four bodies make six pairs. A bone index serves as a body index; -1 is a bone the model
        // lacks, and a bone at body 0 would be paired with itself, so both cases are passed over.
        for (const auto& pair : pairs) {
            if (pair[0] >= 0 && pair[1] >= 0 && pair[0] != pair[1]) {
                device->EnableCollision(this, this, pair[0], pair[1], 0);
            }
        }
    }
    if (m_pWindCone) {
        if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
        FMatrix4 placed;
        const FMatrix4 turn = FlipTurn();
        // The cone already sits at the nozzle in the part's own space, so unlike the emitter it
        // needs only the half turn and the part's transform. It is placed here once for the run,
        // not in Tick.
        FtMatrixMultiply(&placed, &turn, &GetTransform());
        m_pWindCone->SetTransform(placed);
    }
    if (m_pWindData) m_pWindData->Strength = 0.0f;
    m_bPumpRequest = false;
    m_bPressing = false;
}

void ZBWiiBellow::Stop() {
    ZBWiiPart::Stop();
    // A run can be stopped in the middle of a blow, so what Tick would have switched off at its
    // end is switched off here: emitter, timer, force, cone flag and outputs.
    if (m_pWindEmitter) m_pWindEmitter->Disable();
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    m_fPress = 0.0f;
    m_fBlowTimer = 0.0f;
    m_bPumpRequest = false;
    m_bPressing = false;
    m_iState = STATE_READY;
    if (m_pWindData) m_pWindData->Strength = 0.0f;
    if (m_pWindCone) m_pWindCone->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    // The bag stands full again in the editor.
    if (m_pSkeleton && m_iBagBone >= 0) ZBWiiSkeletalDevice::SetBoneLocal(m_pSkeleton, m_iBagBone, m_BagRest);
}

void ZBWiiBellow::PreDraw(const unsigned long long&) {
    if (!ZBWiiSkeletalDevice::CurrentSkeleton(this) || !ZBWiiSkeletalDevice::ModelOf(this)) return;
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// ---- the editor ----------------------------------------------------------------------

void ZBWiiBellow::RotateToGrid(uint32_t step) {
    ZBWiiPart::RotateToGrid(step);
    // The turn goes onto the rest pose and not the current one, so calling this again with the
    // same flip changes nothing. The skeleton copy is null until EventJobDone has made it.
    if (m_pSkeleton && m_iBellowBone >= 0) {
        FMatrix4 frame;
        const FMatrix4 turn = FlipTurn();
        FtMatrixMultiply(&frame, &turn, &m_BellowRest);
        ZBWiiSkeletalDevice::SetBoneLocal(m_pSkeleton, m_iBellowBone, frame);
    }
}

void ZBWiiBellow::UpdateFlip() {
    // The rotation by its step: the editor's angle (RotateTo) counts the
    // other way round.
    RotateToGrid(GetRotationStep());
    const bool flipped = GetFlipped() != 0;
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    // Before the model has arrived there is no joint to change, and only the rotation and the
    // highlight are set; EventJobDone calls this method again at its end.
    FPhysicsSetup::Joint* joint = setup && setup->GetJointCount() > 0 ? setup->GetJoint(0) : nullptr;
    if (joint && joint->Type == FPhysicsSetup::JOINT_REVOLUTE) {
        auto* hinge = static_cast<FPhysicsSetup::RevoluteJoint2D*>(joint);
        // The range is mirrored about 0 and the motor with it, so the handle's top stays at 0
        // either way; the signs must match those in HandleUp.
        hinge->SetLowerLimit(flipped ? 0.0f : -HANDLE_TRAVEL);
        hinge->SetUpperLimit(flipped ? HANDLE_TRAVEL : 0.0f);
        hinge->SetMotorVelocity(flipped ? -HANDLE_SPEED : HANDLE_SPEED);
        hinge->SetMaxMotorForce(HANDLE_FORCE);
    }
    m_Highlight.Offset = FVector3(flipped ? -0.5f : 0.5f, 0.1f, 0.0f);
}

void ZBWiiBellow::UpdateColor() {
    // Both indices are -1 until the model is there; a colour chosen earlier is shown when
    // EventJobDone calls this.
    if (m_iArmPart >= 0) UpdateColorShader(m_iColor, m_iArmPart);
    if (m_iBasePart >= 0) UpdateColorShader(m_iColor, m_iBasePart);
}

void ZBWiiBellow::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColor();
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
    } else if (name == FName("Flip")) {
        // UpdateFlip reads the flag, so it has to be set first.
        CustomizeFlip(value.Value);
        UpdateFlip();
    }
}

int32_t ZBWiiBellow::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    if (name == FName("Flip")) return GetFlipped();
    return 0;
}

// After the base record come the mask, the rotation step, the flip, a packed byte and the shape
// info. The packed byte has the colour in its high half and the mask's low four bits below: colour
// 4 with mask 2 gives 4 * 16 | 2 = 0x42. Import takes the mask from this byte and passes over the
// first field.
int ZBWiiBellow::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    const uint32_t mask = GetPartInteractiveFlags();
    *archive << uint16_t(mask) << uint16_t(GetRotationStep()) << uint8_t(GetFlipped() ? 1 : 0)
             << uint8_t(((uint32_t(m_iColor) * 16) & 0xF0) | (mask & 0xF));
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiBellow::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t ignored = 0, step = 0;
    uint8_t flip = 0, packed = 0;
    *archive >> ignored >> step >> flip >> packed;
    // A tail cut short leaves the bellows as it was.
    if (archive->IsFailed()) return 0;
    // This still poses the frame by the old flip; UpdateFlip below rotates again once the new one
    // is set.
    RotateToGrid(step);
    SetFlipped(flip != 0 ? 1 : 0);
    m_iColor = ZBWiiPartBehaviours::ReduceColor(int32_t(packed >> 4));
    SetPartInteractiveFlags(packed & 0xFu);
    UpdateColor();
    UpdateFlip();
    // Read last, with the settings already applied: a failure here returns 0 but leaves them in
    // place.
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, -1, -1, -1);
    return archive->IsFailed() ? 0 : 1;
}

// ---- operating -----------------------------------------------------------------------

void ZBWiiBellow::Subscribe(bool on) {
    FEventManager* events = GetEventManager();
    if (!events) return;
    // Adding and removing have to name the same event, object and handler, or the removal would
    // not match what was added.
    const FObject::HANDLER handler = static_cast<FObject::HANDLER>(&ZBWiiBellow::Pump);
    if (on) {
        events->AddEventHandler(zbwiibellow::PumpEvent(), this, handler);
    } else {
        events->RemoveEventHandler(zbwiibellow::PumpEvent(), this, handler);
    }
}

void ZBWiiBellow::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    Subscribe(true);
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
}

void ZBWiiBellow::InteractionStop() {
    Subscribe(false);
    ZBWiiPart::InteractionStop();
    // Letting go in the middle of a press would leave the motor pulling down, so it is turned up
    // here, and a request not yet taken up is forgotten.
    HandleUp();
    m_bPumpRequest = false;
    m_bPressing = false;
}

// Checks that the bellows is operated and that the event comes from its operator, then only sets a
// flag; Tick moves the motor once the state is ready.
void ZBWiiBellow::Pump(FObject*, void* arguments) {
    if (!(GetPartFlags() & PART_OPERATED)) return;
    if (!ZBWiiDragTurn::FromOperator(this, arguments)) return;
    m_bPumpRequest = true;
}

// ---- slots ---------------------------------------------------------------------------

int ZBWiiBellow::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiBellow::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

void ZBWiiBellow::Destroyed() {
    // The level kept by EventJobDone is used, since that is the one the particle system was added
    // to.
    if (m_pParticleLevel && m_pWindPSys) m_pParticleLevel->RemoveParticleSystem(m_pWindPSys);
    FtSafeRelease(m_pParticleLevel);
    ZBWiiElectricHelpers::DestroyPartners(this, {"Info", "Logic"});
    DestroyEmitter();
    ZBWiiActionSound::Stop(this, m_grPushSample);
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiBellow::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiibellow;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The bellows completes once.
    if (m_bComplete) return;
    m_bComplete = true;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    FSkeletalModel* model = S::ModelOf(this);
    FSkeleton* modelSkeleton = model ? model->GetSkeleton() : nullptr;
    // These indices serve both as bones and as physics bodies, and one below 0 is skipped wherever
    // it is used. The rest poses of frame and bag are copied because RotateToGrid and Tick build
    // each new pose from them.
    m_iBellowBone = S::FindBone(modelSkeleton, "BoneBellow");
    m_iHandleBone = S::FindBone(modelSkeleton, "BoneBellowHandle");
    m_iBagBone = S::FindBone(modelSkeleton, "BoneBellowBallon");
    m_BellowRest = S::BoneLocal(modelSkeleton, m_iBellowBone);
    m_HandleRest = S::BoneLocal(modelSkeleton, m_iHandleBone);
    m_BagRest = S::BoneLocal(modelSkeleton, m_iBagBone);
    m_iArmPart = ZBWiiSignalSteps::FindModelPart(this, "BellowArm");
    m_iBasePart = ZBWiiSignalSteps::FindModelPart(this, "BellowBase");

    // The handle hangs on a motorised hinge at the "Joint" tag of the frame;
    // every other body holds still.
    FPhysicsSetup* setup = instance && m_iHandleBone > 0 ? S::CopyPhysicsSetup(model, m_iHandleBone) : nullptr;
    if (setup) {
        // Since bones stand for bodies, both have to exist in the set-up before a hinge may join
        // them; otherwise the instance gets the set-up without one.
        if (m_iBellowBone >= 0 && m_iBellowBone < setup->GetBodyCount() && m_iHandleBone < setup->GetBodyCount()) {
            S::Hinge hinge;
            hinge.Base = m_iBellowBone;
            hinge.Body = m_iHandleBone;
            hinge.Anchor = S::BoneTagOrigin(modelSkeleton, "Joint");
            hinge.Flags = FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR;
            // Set for the unflipped case; UpdateFlip at the end mirrors limits and motor if
            // needed.
            hinge.Lower = -HANDLE_TRAVEL;
            hinge.Speed = HANDLE_SPEED;
            hinge.Torque = HANDLE_FORCE;
            S::AppendHinge(setup, hinge);
        }
        S::GiveSetup(instance, setup);
        setup->Release();
    }
    // Has to exist before the UpdateFlip below, which poses the frame's bone in this copy.
    m_pSkeleton = S::CopySkeleton(instance);

    // The puff: the bellows' own emitter, off until it blows.
    FLevel* level = GetLevel();
    if (m_pWindPSys) {
        {
            FLocked lock(m_pWindPSys);
            m_pWindEmitter = m_pWindPSys->CloneEmitter(FName("WindBellowEmitter"), FName::NONE,
                                                       level ? level->GetClusterIndex() : 0);
        }
        if (m_pWindEmitter) {
            // This reference is the part's own, dropped again in DestroyEmitter.
            m_pWindEmitter->AddRef();
            m_pWindEmitter->Disable();
        }
        if (level) {
            level->AddParticleSystem(m_pWindPSys);
            FtReplaceCounted(m_pParticleLevel, level);
        }
    }

    // The wind: a cone at the nozzle blowing along -x, no force until it blows.
    const int32_t windTag = ZBWiiSignalSteps::FindTag(this, "Wind");
    // Without the tag the nozzle falls on the part's origin, and the bellows still blows from
    // there.
    m_Nozzle = windTag >= 0 ? GetTagTransform(windTag) : FMatrix4::IDENTITY;
    ZBWii2DCone cone;
    cone.SetPosition(FVector2(m_Nozzle.m[0][3], m_Nozzle.m[1][3]));
    cone.SetDirection(FVector2(-1.0f, 0.0f));
    cone.SetRadius(WIND_RADIUS);
    cone.SetApertureAngle(WIND_APERTURE);
    m_pWindValue = ZBWiiPartBehaviours::BuildWindCone(this, cone, 0.0f, &m_pWindCone, &m_pWindData);

    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    // The output shape is added only when there is a logic value to carry it.
    if (AddLogicValue(this, kLogicValueFlags)) AddLogicOutShape(this, m_iLogicOutTag);
    UpdateColor();
    // A flip set before the model arrived takes effect now.
    UpdateFlip();
}
