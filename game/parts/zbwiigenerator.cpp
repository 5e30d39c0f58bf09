/*
 * Runs a generator whose belt wheel turns on a hinge, driven by a belt or by a player's crank, and
 * which feeds an electricity source and a logic output while it turns fast enough. The constructor
 * queues the loading job; EventJobDone then builds skeleton, hinge, slots, source and logic shape,
 * on which the other methods rely through indices that are -1 and pointers that are null before
 * it. In a run, Acceleration moves the crank angle and Tick steers the hinge towards it, measures
 * the wheel's speed and switches the power. Source level, sparkle, body frames and outputs follow
 * that one switch.
 */
#include "game/parts/zbwiigenerator.h"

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
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiibeltslotowner.h"
#include "game/parts/zbwiicrank.h"
#include "game/parts/zbwiicrankanglemotor.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiGenerator, ZBWiiPart)

namespace zbwiigenerator {
constexpr float kPi = 3.14159265358979f;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kLogicValueFlags = 4;
constexpr int32_t kDefaultColor = 4;
// Sample flag: the sound loops.
constexpr int32_t kLooping = 1;
// Model parts of the four body frames (the second shows twice).
const char* const kFrameParts[ZBWiiGenerator::FRAME_COUNT] = {"GeneratorBody1Mesh", "GeneratorBody2Mesh",
                                                              "GeneratorBody3Mesh", "GeneratorBody2Mesh"};
}  // namespace zbwiigenerator

// Indices start at -1 and pointers at null until the job and EventJobDone fill them. The power
// state -1 is neither on (1) nor off (0): Tick's switch-off asks for 1, so a generator that has
// not yet been on does not clear its outputs there.
ZBWiiGenerator::ZBWiiGenerator()
    : m_iPowerState(-1),
      m_iBeltWheelBone(-1),
      m_iRotationBone(-1),
      m_iBeltWheelMesh(-1),
      m_iCrankMesh(-1),
      m_matRotationBoneRest(FMatrix4::IDENTITY),
      m_pSkeleton(nullptr),
      m_iBeltSlot(-1),
      m_pElectricityValue(nullptr),
      m_pSourceShape(nullptr),
      m_pSourceData(nullptr),
      m_matCableTag(FMatrix4::IDENTITY),
      m_iColor(zbwiigenerator::kDefaultColor),
      m_BodyFrames(),
      m_fCrankAngle(0.0f),
      m_grDriveSample(),
      m_grRemoteSample(),
      m_fRemoteTimer(0.0f),
      m_pDriveRumble(nullptr),
      m_pParticleSystem(nullptr),
      m_pSparkleEmitter(nullptr),
      m_iLogicOutTag(-1),
      m_fHoldTimer(0.0f),
      m_iCableSlot(-1),
      m_pParticleLevel(nullptr),
      m_bComplete(false) {
    using namespace zbwiigenerator;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    RaisePartFlags(PART_BELT_WHEEL);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    SetDamping(0.5f, 5.0f);
    m_Highlight.Offset = FVector3(-0.3f, 0.0f, 0.0f);
    m_Highlight.Scale = FVector3(1.5f, 1.0f, 1.0f);
    FClass* sample = FSample::StaticGetClass();
    // The entries carry the addresses of the members, so the loaded objects land in them directly.
    // The members hold references, which the destructor gives up.
    const JobEntry before[] = {
        {"Generator", "GeneratorDriveRumble", reinterpret_cast<FObject**>(&m_pDriveRumble),
         FInputEffect::StaticGetClass()},
    };
    const JobEntry extra[] = {
        {"Generator", "GeneratorDriveSample", reinterpret_cast<FObject**>(&m_grDriveSample.Sound), sample},
        {"Generator", "GeneratorDriveRemoteSample", reinterpret_cast<FObject**>(&m_grRemoteSample.Sound), sample},
        {"Electricity", "ElectricityPSys", reinterpret_cast<FObject**>(&m_pParticleSystem),
         FParticleSystem::StaticGetClass()},
    };
    // The fixed flag first: a job worked at once finishes the generator with it.
    RaiseEntityFlags(FLAG_STATIC);
    // This call stays last: a job worked at once reaches EventJobDone from here, which reads the
    // flags set above.
    QueuePartJob("Generator", before, extra, "GeneratorBody");
}

ZBWiiGenerator::~ZBWiiGenerator() {
    // System, emitter and particle level go together in this one call, so none of them appears
    // among the releases below. If the generator goes before its job is done, the pointers below
    // can still be null.
    ZBWiiElectricHelpers::DropSparkle(&m_pParticleSystem, &m_pSparkleEmitter, &m_pParticleLevel);
    FtSafeRelease(m_grDriveSample.Sound);
    FtSafeRelease(m_grRemoteSample.Sound);
    FtSafeRelease(m_pDriveRumble);
    FtSafeRelease(m_pSourceData);
    FtSafeRelease(m_pSourceShape);
    FtSafeRelease(m_pElectricityValue);
    FtSafeRelease(m_pSkeleton);
}

// The result can be null, as when the build added no hinge, so Tick tests it before stepping the
// crank.
FRevoluteJoint2D* ZBWiiGenerator::GetRotorJoint() const { return ZBWiiSkeletalDevice::RunningHinge(this); }

// ---- the run -------------------------------------------------------------------------

void ZBWiiGenerator::SetLevel(float level) {
    // The source data exists after the build at the earliest, and not at all if no electricity
    // value could be made; the level is then dropped.
    if (m_pSourceData) m_pSourceData->Level = level;
}

// Works in a fixed order: the armature's pose, the wheel's speed, the power switch, the drive
// sound, the timers and last the crank. The speed is measured before the crank motor is stepped,
// so what the motor does now shows in the power a tick later.
void ZBWiiGenerator::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiigenerator;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden generator stops here, with its timers standing still and its motor not stepped.
    if (!IsVisible()) return;
    // The armature follows the rotor: its pose read from the current
    // skeleton; a model without the wheel's part or bones leaves it still.
    FMatrix4 rotor;
    const bool posed = S::PaletteEntry(this, m_iBeltWheelMesh, m_iBeltWheelBone, &rotor);
    if (posed && m_iRotationBone >= 0) {
        const FVector2 up(0.0f, 1.0f);
        FVector2 d;
        FtVec2TransformNormal(&d, &up, &rotor);
        // The angle at which the wheel's own up direction now points, brought into 0 to 2 pi by
        // the next line.
        float theta = std::atan2(d.y, d.x);
        if (theta < 0.0f) theta += 2.0f * kPi;
        // This comes to pi/2 - theta. An unturned wheel has d = (0, 1), so theta = pi/2 and alpha
        // = 0, the rest pose; with d = (1, 0), theta = 0 and alpha = pi/2.
        const float alpha = ((2.0f * kPi - theta) - kPi) - kPi / 2.0f;
        // A broken rotor matrix would give a NaN here; the bone then keeps its last pose instead
        // of taking the NaN into the skeleton.
        if (std::isfinite(alpha)) {
            FMatrix4 turn, pose;
            FtMatrixRotationX(&turn, alpha);
            // The turn is put on the stored rest pose, not on the bone's present pose. As alpha is
            // the whole angle and not a step, multiplying onto the present pose would add it up
            // tick after tick.
            FtMatrixMultiply(&pose, &turn, &m_matRotationBoneRest);
            S::SetBoneLocal(S::CurrentSkeleton(this), m_iRotationBone, pose);
        }
    }
    FPhysicsDevice* device = GetPhysicsDevice();
    // The sign is dropped, so both directions of turning make power. Without a physics device or
    // the wheel's bone the speed counts as 0.
    const float w =
        device && m_iBeltWheelBone >= 0 ? std::fabs(device->GetAngularVelocity(this, m_iBeltWheelBone).z) : 0.0f;
    // The power law; between the two speeds nothing changes.
    if (w > ON_SPEED) {
        // Refilled on each fast tick, so the hold time counts from the last one and a short dip in
        // speed does not cut the power.
        m_fHoldTimer = HOLD_TIME;
        // Level, outputs and sparkle are set on the change alone, not again on each fast tick.
        if (m_iPowerState != 1) {
            SetLevel(ZBWiiElectricHelpers::SOURCE_LEVEL);
            m_iPowerState = 1;
            // The outputs carry the bit of the player at the crank; a generator driven by its belt
            // alone sends 0.
            const uint32_t mask = (GetPartFlags() & PART_OPERATED) ? GetInteractive().PlayerBit : 0u;
            ZBWiiSignalSteps::SetOutputs(this, true, mask);
            if (m_pSparkleEmitter) m_pSparkleEmitter->Enable(1);
        }
    } else if (w < OFF_SPEED && m_iPowerState == 1 && m_fHoldTimer <= 0.0f) {
        SetLevel(0.0f);
        if (m_pSparkleEmitter) m_pSparkleEmitter->Disable();
        m_iPowerState = 0;
        ZBWiiSignalSteps::SetOutputs(this, false, 0);
    }
    FSoundDevice* sound = GetSoundDevice();
    if (w > SOUND_SPEED && sound) {
        // Grows in proportion to the speed and is capped at 1, so a wheel spinning very fast gets
        // no louder than the sample's set volume.
        const float loudness = std::min(LOUDNESS_PER_SPEED * w, 1.0f);
        ZBWiiActionSound::Forget(this, m_grDriveSample);
        // A voice still held is not started again; its volume alone follows the speed below.
        if (m_grDriveSample.Voice < 0 && m_grDriveSample.Sound) {
            const int voice = sound->PlaySound(m_grDriveSample.Sound, uint32_t(m_grDriveSample.PlayFlags),
                                               FSoundDevice::CHANNEL_ANY, -1);
            m_grDriveSample.Voice = voice >= 0 ? voice : -1;
            if (voice >= 0) sound->SetSoundPosition(voice, GetPosition());
        }
        if (m_grDriveSample.Voice >= 0) {
            sound->SetVolume(m_grDriveSample.Voice, m_grDriveSample.Volume * DRIVE_VOLUME *
                                                        ZBWiiActionSound::EffectsVolume(this) * loudness);
        }
    }
    m_fHoldTimer = std::max(m_fHoldTimer - dt, 0.0f);
    // Ticks are counted here and the frames advanced in PreDraw, both while the power is on, so
    // the body's animation goes with the power and not with the bare speed.
    if (m_iPowerState == 1) m_BodyFrames.Count();
    if (FRevoluteJoint2D* joint = GetRotorJoint()) {
        // Operated, the crank steers the rotor towards its angle; else the
        // rotor turns freely with its belt.
        const float speed = ZBWiiCrankAngleMotor::Step(this, joint, m_fCrankAngle, m_iBeltWheelMesh, m_iBeltWheelBone,
                                                       REMOTE_SPEED, dt, nullptr, m_grRemoteSample);
        if (!(GetPartFlags() & PART_OPERATED)) {
            // Kept full while nobody operates it, so a player who then takes the crank turns it
            // fast for a whole period before the first sound and rumble.
            m_fRemoteTimer = REMOTE_PERIOD;
        } else if (std::fabs(speed) > REMOTE_SPEED) {
            // Time below REMOTE_SPEED neither counts nor refills the timer, so slow moments merely
            // delay the next pulse.
            m_fRemoteTimer -= dt;
            if (m_fRemoteTimer <= 0.0f) {
                m_fRemoteTimer = REMOTE_PERIOD;
                ZBWiiActionSound::Forget(this, m_grRemoteSample);
                if (sound && m_grRemoteSample.Sound && m_grRemoteSample.Voice < 0) {
                    // Played for the operating player's index, where the drive sound passes -1,
                    // and without a position.
                    const int voice = sound->PlaySound(m_grRemoteSample.Sound, uint32_t(m_grRemoteSample.PlayFlags),
                                                       FSoundDevice::CHANNEL_ANY, GetInteractive().UserIndex);
                    m_grRemoteSample.Voice = voice >= 0 ? voice : -1;
                    if (voice >= 0) sound->SetVolume(voice, m_grRemoteSample.Volume * REMOTE_VOLUME);
                }
                // The device given to the tick comes first; the generator's own is the fallback
                // when the tick has none.
                FInputDevice* rumble = input ? input : GetInputDevice();
                if (rumble && m_pDriveRumble) rumble->StartEffect(GetInteractive().DeviceIndex, m_pDriveRumble);
            }
        }
    }
}

// The emitter and any voice still playing are moved to the present position, since the generator
// may have been placed elsewhere since they were made.
void ZBWiiGenerator::Start() {
    ZBWiiPart::Start();
    UpdateTransform();
    if (m_pSparkleEmitter) m_pSparkleEmitter->SetPosition(GetPosition());
    if (FSoundDevice* sound = GetSoundDevice()) {
        for (ZBWiiPart::Sample* sample : {&m_grDriveSample, &m_grRemoteSample}) {
            if (sample->Voice >= 0 && sound->IsPlaying(sample->Voice)) sound->SetSoundPosition(sample->Voice, GetPosition());
        }
    }
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    // Without the fitted belt wheel the rotor's body gets another collision category for the run.
    if (!(GetPartFlags() & PART_BELT_WHEEL) && m_iBeltWheelBone >= 0) {
        if (FPhysicsDevice* device = GetPhysicsDevice()) {
            device->SetCollisionMask(this, m_iBeltWheelBone, -1, NO_WHEEL_CATEGORY);
        }
    }
    // The crank angle is a target that Tick steers towards, so one left from an earlier run would
    // make the crank swing round as soon as it is operated.
    m_fCrankAngle = ZBWiiCrankAngleMotor::START_ANGLE;
    m_fRemoteTimer = 0.0f;
    SetLevel(0.0f);
    if (m_pSourceShape) ZBWiiElectricHelpers::Place(this, m_pSourceShape, m_matCableTag);
}

void ZBWiiGenerator::Stop() {
    // The drive sample loops and would play on after the run if it were not stopped here.
    ZBWiiActionSound::Stop(this, m_grDriveSample);
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    m_BodyFrames.Reset(this);
    SetLevel(0.0f);
    if (m_pSparkleEmitter) m_pSparkleEmitter->Disable();
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPart::Stop();
}

// The shown body frame is advanced before the palettes are refreshed for the drawing.
void ZBWiiGenerator::PreDraw(const unsigned long long&) {
    m_BodyFrames.Advance(this, m_iPowerState == 1);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// ---- operating -----------------------------------------------------------------------

void ZBWiiGenerator::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    // The handler passed here must be the same one InteractionStop unsubscribes, or the remote's
    // motion would keep arriving after the player has let go.
    ZBWiiCrank::Begin(this, interactive.UserIndex, static_cast<FObject::HANDLER>(&ZBWiiGenerator::Acceleration), m_iBeltSlot);
}

void ZBWiiGenerator::InteractionStop() {
    ZBWiiCrank::Unsubscribe(this, static_cast<FObject::HANDLER>(&ZBWiiGenerator::Acceleration));
    m_fRemoteTimer = 0.0f;
    ZBWiiPart::InteractionStop();
}

// Moves the target angle alone; the joint is left to the next Tick. When OperatorValue refuses the
// event, the angle stays as it is.
void ZBWiiGenerator::Acceleration(FObject*, void* arguments) {
    float v = 0.0f;
    if (ZBWiiCrank::OperatorValue(this, arguments, &v)) ZBWiiCrankAngleMotor::Turn(&m_fCrankAngle, v);
}

// ---- looks, settings and the record --------------------------------------------------

void ZBWiiGenerator::UpdateModelInstance() {
    // Frames 1 and 3 name the same model part, so that part is coloured twice with the same
    // colour.
    for (int32_t i = 0; i < FRAME_COUNT; i++) UpdateColorShader(m_iColor, m_BodyFrames.GetMesh(i));
}

void ZBWiiGenerator::UpdatePartVisibility() {
    ZBWiiBeltSlotOwner::ShowBeltWheel(this, m_iBeltSlot, m_iBeltWheelMesh, true);
    // The crank shows while at least one player may operate the generator, so a change of the
    // interactive flags must be followed by this method.
    ZBWiiSignalSteps::ShowModelPart(this, m_iCrankMesh, GetPartInteractiveFlags() != 0);
}

void ZBWiiGenerator::DropBelt() {
    ZBWiiBeltSlotOwner::DropBelt(this, m_iBeltSlot, true);
}

// A name not listed here changes nothing, and GetCustomizeValue answers 0 for it.
void ZBWiiGenerator::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateModelInstance();
    } else if (name == FName("Beltwheel")) {
        if (value.Value != 0) {
            RaisePartFlags(PART_BELT_WHEEL);
        } else {
            ClearPartFlags(PART_BELT_WHEEL);
        }
        // The belt goes both when the wheel is fitted and when it is taken off. The flag is
        // already changed at this point, so the visibility update below works from the new state.
        DropBelt();
        UpdatePartVisibility();
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
        UpdatePartVisibility();
    }
}

int32_t ZBWiiGenerator::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    if (name == FName("Beltwheel")) return (GetPartFlags() & PART_BELT_WHEEL) ? 1 : 0;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

// The power state follows the base part's data in both directions; the two branches must keep the
// same order and type.
void ZBWiiGenerator::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << m_iPowerState;
        return;
    }
    if (archive.IsFailed()) return;
    // Read into a local first, so a failed read leaves the present state alone.
    int32_t state = 0;
    archive >> state;
    if (!archive.IsFailed()) m_iPowerState = state;
}

// Writes the base record, one byte for colour and players, then the logic shape's data. Import
// reads in exactly this order, so a field added to one must be added at the same place in the
// other.
int ZBWiiGenerator::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    const uint8_t colorPlayers = uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_iColor, GetPartInteractiveFlags()));
    *archive << colorPlayers;
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiGenerator::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint8_t colorPlayers = 0;
    *archive >> colorPlayers;
    // A tail cut short leaves the generator as it was.
    if (archive->IsFailed()) return 0;
    // A colour nibble beyond the five colours comes into range as a
    // customised one does.
    m_iColor = ZBWiiPartBehaviours::ApplyColorPlayers(this, colorPlayers);
    // The byte may have changed both colour and players, so the meshes are recoloured and the
    // crank shown or hidden anew.
    UpdateModelInstance();
    UpdatePartVisibility();
    // A failure in this last section gives the result 0, but the colour and players read before it
    // stay applied.
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, -1, -1, -1);
    return archive->IsFailed() ? 0 : 1;
}

// ---- slots ---------------------------------------------------------------------------

int ZBWiiGenerator::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The test for slot >= 0 matters before the build: m_iBeltSlot is then -1, and a slot of -1
    // would otherwise pass for the belt's.
    if (slot >= 0 && slot == m_iBeltSlot) {
        return ZBWiiBeltSlotOwner::Connect(this, slot, m_iBeltSlot, partnerSlot, partner, state);
    }
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiGenerator::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

void ZBWiiGenerator::Loose(int loose) { ZBWiiBeltSlotOwner::Loose(this, loose); }

void ZBWiiGenerator::Show(int show) {
    // Hidden: the belt is hidden and its slot freed, the cables let go.
    ZBWiiBeltSlotOwner::Show(this, show);
    if (!show) ZBWiiElectricHelpers::ReleaseCables(this, ZBWiiElectricHelpers::CABLES_FREE);
}

void ZBWiiGenerator::Destroyed() {
    ZBWiiElectricHelpers::RemoveSparkle(m_pParticleSystem, &m_pParticleLevel);
    // The wires and belts go with it; the cable only lets go.
    ZBWiiElectricHelpers::DestroyPartnersNamed(this, FName("Logic"));
    ZBWiiElectricHelpers::DestroyPartnersNamed(this, ZBWiiBeltSlotOwner::SlotName());
    // Comes after the two calls above, which look up partners by name and so need them still
    // connected.
    ZBWiiElectricHelpers::LetGoAll(this);
    ZBWiiActionSound::Stop(this, m_grDriveSample);
    ZBWiiActionSound::Stop(this, m_grRemoteSample);
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiGenerator::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiigenerator;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The generator completes once.
    if (m_bComplete) return;
    // A second pass would add the slots and the logic value again and overwrite pointers whose
    // references are still held.
    m_bComplete = true;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    // Kept as the generator's own skeleton: Stop hands it back after a run on the one taken from
    // the device.
    m_pSkeleton = S::CopySkeleton(instance);
    m_iBeltWheelBone = S::FindBone(m_pSkeleton, "BeltWheelBone");
    m_iRotationBone = S::FindBone(m_pSkeleton, "RotationBone");
    // Tick builds the armature's pose from this matrix, so it is read once here, before a turn has
    // been applied to the bone.
    m_matRotationBoneRest = S::BoneLocal(m_pSkeleton, m_iRotationBone);

    FSkeletalModel* model = S::ModelOf(this);
    // Every body but the rotor holds still (the housing, and the armature,
    // which only shows the rotor's turn).
    FPhysicsSetup* setup = instance ? S::CopyPhysicsSetup(model, m_iBeltWheelBone) : nullptr;
    // The hinge is appended to a copy, so the setup held by the model stays without it.
    if (setup) {
        // The bone's index serves as the body's index too. Body 0 is left out on purpose of the
        // test: with three bodies, 1 and 2 get a hinge, while 0, 3 and a missing bone's -1 do not.
        if (m_iBeltWheelBone > 0 && m_iBeltWheelBone < setup->GetBodyCount()) {
            S::Hinge hinge;
            hinge.Body = m_iBeltWheelBone;
            hinge.Anchor = S::BoneTagOrigin(model->GetSkeleton(), "Joint");
            S::AppendHinge(setup, hinge);
        }
        S::GiveSetup(instance, setup);
        // Gives up this method's own reference once the instance has been given the setup.
        setup->Release();
    }

    m_pElectricityValue = ZBWiiElectricHelpers::NewValue(this);
    const int32_t cableTag = ZBWiiElectricHelpers::FindTag(this, "Cable", &m_matCableTag);
    if (m_pElectricityValue) {
        // The source starts at level 0; Tick raises it through m_pSourceData.
        m_pSourceShape = ZBWiiElectricHelpers::AddSource(m_pElectricityValue, 0.0f, &m_pSourceData);
        ZBWiiElectricHelpers::RegisterValue(this, m_pElectricityValue);
    }
    m_iCableSlot = AddConnectSlot(SLOT_PLUG, cableTag, FName("Cable"), -1);
    const int32_t beltTag = ZBWiiSignalSteps::FindTag(this, "Belt");
    m_iBeltSlot = AddConnectSlot(SLOT_SOCKET, beltTag, ZBWiiBeltSlotOwner::SlotName(), 1);
    m_grDriveSample.PlayFlags |= kLooping;

    // The particle system comes with the job, so the emitter cannot be made in the constructor.
    m_pSparkleEmitter = ZBWiiElectricHelpers::AddSparkle(this, m_pParticleSystem, &m_pParticleLevel);

    // The tag is kept because Connect and Import pass it on later.
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kLogicValueFlags)) {
        AddLogicOutShape(this, m_iLogicOutTag);
    }

    m_iBeltWheelMesh = ZBWiiSignalSteps::FindModelPart(this, "GearWheelBeltWheelMesh");
    m_iCrankMesh = ZBWiiSignalSteps::FindModelPart(this, "GeneratorCrankMesh");
    // The frames must be built before UpdateModelInstance colours them, as the meshes and the belt
    // slot must be found before UpdatePartVisibility uses them.
    m_BodyFrames.Build(this, kFrameParts);
    UpdateModelInstance();
    UpdatePartVisibility();
}
