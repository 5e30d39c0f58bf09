/*
 * Polls one bit on a lightning receiver shape and turns its changes into an electricity level,
 * logic outputs, sparks, sound and rotor motion. The constructor queues asset jobs; EventJobDone
 * then builds the skeleton copy, system values, shapes and slots once, and keeps tag matrices and
 * rest poses in local space. Start places the shapes in the world and resets the run state, Tick
 * acts on the edges of the bit through m_iPowerState, and Stop ends the run. Pointers filled by
 * the jobs or the build can stay null, so the run code tests them before dereferencing them.
 */
#include "game/parts/zbwiilightningconverter.h"

#include <algorithm>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/skeleton.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilightningvalue.h"

FIMPLEMENT_CLASS(ZBWiiLightningConverter, ZBWiiPart)

namespace zbwiilightningconverter {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kValueFlags = 4;
// Sample flag: the sound loops.
constexpr int32_t kLooping = 1;
}  // namespace zbwiilightningconverter

ZBWiiLightningConverter::ZBWiiLightningConverter()
    : m_iPowerState(-1),
      m_pLightningValue(nullptr),
      m_pLightningReceiver(nullptr),
      m_matLightningTag(FMatrix4::IDENTITY),
      m_pElectricityValue(nullptr),
      m_pSourceShape(nullptr),
      m_pSourceData(nullptr),
      m_matCableTag(FMatrix4::IDENTITY),
      m_iCableSlot(-1),
      m_iLogicOutTag(-1),
      m_grCurrentSample(),
      m_pParticleSystem(nullptr),
      m_pConverterEmitter(nullptr),
      m_vEmitterPos(0.0f, 0.0f, 0.0f),
      m_iRotorBone1(-1),
      m_iRotorBone2(-1),
      m_matRotor1Rest(FMatrix4::IDENTITY),
      m_fRotor1Angle(REST_ANGLE),
      m_matRotor2Rest(FMatrix4::IDENTITY),
      m_fRotor2Angle(REST_ANGLE),
      m_fRotor1Speed(0.0f),
      m_fRotor2Speed(0.0f),
      m_pSkeleton(nullptr),
      m_pLaserValue(nullptr),
      m_pMirror(nullptr),
      m_iMirrorBone(-1),
      m_iMirrorShape(-1),
      m_pParticleLevel(nullptr),
      m_bComplete(false) {
    using namespace zbwiilightningconverter;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    GetHighlight().Offset = FVector3(-0.1f, 0.0f, 0.0f);
    GetHighlight().Scale = FVector3(0.7f, 1.3f, 1.0f);
    // Each row gives two names, the member that receives the object and the class expected of it;
    // the description row passes no class.
    const JobEntry entries[] = {
        {"LightningConverter", "LightningConverterModel", reinterpret_cast<FObject**>(GetModelHandle()),
         FModel::StaticGetClass()},
        {"PartDescriptions", "LightningConverterDesc", &m_pDescription, nullptr},
        {"LightningConverter", "LightningConverterCurrentSample",
         reinterpret_cast<FObject**>(&m_grCurrentSample.Sound), FSample::StaticGetClass()},
        {"Lightning", "LightningCBoltPSys", reinterpret_cast<FObject**>(&m_pParticleSystem),
         FParticleSystem::StaticGetClass()},
    };
    // The fixed flag first: a job worked at once finishes the converter with it.
    RaiseEntityFlags(FLAG_STATIC);
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiLightningConverter::~ZBWiiLightningConverter() {
    // The emitter belongs to the system, so it is destroyed there, under the system's lock, while
    // both references are still held. The releases below may come only after that.
    if (m_pConverterEmitter && m_pParticleSystem) {
        FLocked lock(m_pParticleSystem);
        m_pParticleSystem->DestroyEmitter(m_pConverterEmitter);
    }
    FtSafeRelease(m_pConverterEmitter);
    FtSafeRelease(m_pParticleSystem);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_grCurrentSample.Sound);
    FtSafeRelease(m_pLightningReceiver);
    FtSafeRelease(m_pLightningValue);
    FtSafeRelease(m_pSourceData);
    FtSafeRelease(m_pSourceShape);
    FtSafeRelease(m_pElectricityValue);
    FtSafeRelease(m_pMirror);
    FtSafeRelease(m_pLaserValue);
    FtSafeRelease(m_pSkeleton);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiLightningConverter::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiLightningConverter::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiLightningConverter::Spawned() { ZBWiiPart::Spawned(); }

// Writes straight into the source's data. Before the build, or when no electricity value could be
// made, there is no data and the call does nothing.
void ZBWiiLightningConverter::SetLevel(float level) {
    if (m_pSourceData) m_pSourceData->Level = level;
}

void ZBWiiLightningConverter::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using S = ZBWiiSkeletalDevice;
    // The base ticks even while the part is hidden. The rest is skipped then, so power state,
    // speeds and angles keep their last values until it is shown again.
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    // The rotors ramp by the tick, not by the time.
    if (m_iPowerState == 1) {
        // Both rotors need about 100 ticks to reach their tops: 0.133 / 0.00133 and 0.2 / 0.002.
        // The power state read here is the one left by the previous tick, so the ramp answers a
        // strike one tick late.
        m_fRotor1Speed = std::min(m_fRotor1Speed + ROTOR1_RAMP, ROTOR1_TOP);
        m_fRotor2Speed = std::min(m_fRotor2Speed + ROTOR2_RAMP, ROTOR2_TOP);
    } else {
        // The same step is taken away, and the floor of 0 keeps a rotor from starting to turn
        // backwards.
        m_fRotor1Speed = std::max(m_fRotor1Speed - ROTOR1_RAMP, 0.0f);
        m_fRotor2Speed = std::max(m_fRotor2Speed - ROTOR2_RAMP, 0.0f);
    }
    // The opposite signs give the opposite directions. At top speed rotor 1 needs about 47 ticks
    // for a full turn (6.283 / 0.133) and rotor 2 about 31 (6.283 / 0.2). The angles are not
    // wrapped; Start sets them back to 0.
    m_fRotor1Angle += m_fRotor1Speed;
    m_fRotor2Angle -= m_fRotor2Speed;
    // A model without both rotor bones shows no turning rotors.
    if (m_iRotorBone1 >= 0 && m_iRotorBone2 >= 0) {
        // Asked for in each tick instead of using m_pSkeleton, because Start switches the part to
        // the device's skeleton and m_pSkeleton only returns in Stop.
        FSkeleton* skeleton = S::CurrentSkeleton(this);
        FMatrix4 turn, pose;
        FtMatrixRotationY(&turn, m_fRotor1Angle);
        // The pose is built afresh from the rest matrix and the total angle, so rounding errors do
        // not pile up in the bone over a long run.
        FtMatrixMultiply(&pose, &turn, &m_matRotor1Rest);
        S::SetBoneLocal(skeleton, m_iRotorBone1, pose);
        FtMatrixRotationY(&turn, m_fRotor2Angle);
        FtMatrixMultiply(&pose, &turn, &m_matRotor2Rest);
        S::SetBoneLocal(skeleton, m_iRotorBone2, pose);
    }
    // The power follows the strikes without delay.
    const bool struck =
        m_pLightningReceiver && (m_pLightningReceiver->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED);
    // Acts only on a change. Both -1 (never started) and 0 (off) count as not powered, so the
    // level, sparks and sound are switched once per change and not in every struck tick.
    if (struck && m_iPowerState != 1) {
        SetLevel(ZBWiiElectricHelpers::SOURCE_LEVEL);
        m_iPowerState = 1;
        if (m_pConverterEmitter) m_pConverterEmitter->Enable(1);
        if (GetSoundDevice()) {
            ZBWiiActionSound::Forget(this, m_grCurrentSample);
            // A voice still held after Forget blocks another Play, so strikes that return quickly
            // do not stack two loops.
            if (m_grCurrentSample.Voice < 0) {
                ZBWiiActionSound::Options options;
                options.TelevisionFactor = CURRENT_VOLUME;
                ZBWiiActionSound::Play(this, m_grCurrentSample, options, input);
            }
        }
    } else if (!struck && m_iPowerState == 1) {
        // The rotors are not touched here: with the state at 0 the next ticks take the lower
        // branch of the ramp and let them run out.
        SetLevel(0.0f);
        if (m_pConverterEmitter) m_pConverterEmitter->Disable();
        ZBWiiActionSound::Stop(this, m_grCurrentSample);
        m_iPowerState = 0;
    }
    // Runs in every visible tick, after the state is settled, so the outputs match this tick's
    // strike and not the last one.
    ZBWiiSignalSteps::SetOutputs(this, m_iPowerState == 1, 0);
}

void ZBWiiLightningConverter::Start() {
    ZBWiiPart::Start();
    // Stop leaves the state as it was. A run that ended powered would otherwise begin at 1, and
    // its first strike would start neither sparks nor sound.
    m_iPowerState = 0;
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    m_fRotor1Angle = 0.0f;
    m_fRotor2Angle = 0.0f;
    m_fRotor1Speed = 0.0f;
    m_fRotor2Speed = 0.0f;
    // The emitter position below is computed from GetTransform, so the transform must be brought
    // up to date first.
    UpdateTransform();
    if (m_pConverterEmitter) {
        FVector3 at;
        // m_vEmitterPos stays in local space and only the result is handed over. Transforming the
        // emitter's own position instead would add the part's placement again with each run.
        FtVec3TransformCoord(&at, &m_vEmitterPos, &GetTransform());
        m_pConverterEmitter->SetPosition(at);
    }
    if (m_pLightningReceiver) {
        ZBWiiElectricHelpers::Place(this, m_pLightningReceiver, m_matLightningTag);
        m_pLightningReceiver->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        // A mark left from before would power the converter in its first tick without a strike.
        m_pLightningReceiver->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    }
    // Matches the state of 0 set above; the data may still hold the level of a run that ended
    // powered.
    SetLevel(0.0f);
    if (m_pSourceShape) ZBWiiElectricHelpers::Place(this, m_pSourceShape, m_matCableTag);
}

void ZBWiiLightningConverter::Stop() {
    ZBWiiActionSound::Stop(this, m_grCurrentSample);
    // Counterpart of TakeDeviceSkeleton in Start: the copy made in EventJobDone becomes the
    // instance's skeleton again.
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    ZBWiiPartBehaviours::StopEffect(this, m_pParticleSystem, m_pConverterEmitter);
    // Tick derives the power from this bit, so a visible tick after the stop finds no strike and
    // drops the level and the state by itself.
    if (m_pLightningReceiver) m_pLightningReceiver->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPart::Stop();
}

void ZBWiiLightningConverter::PreDraw(const unsigned long long&) { ZBWiiSkeletalDevice::RefreshPalettes(this); }

void ZBWiiLightningConverter::Show(int show) {
    ZBWiiPart::Show(show);
    // Showing the part again restores no connection here; a cable let go stays let go.
    if (!show) ZBWiiElectricHelpers::ReleaseCables(this, ZBWiiElectricHelpers::CABLES_FREE);
}

void ZBWiiLightningConverter::Destroyed() {
    using H = ZBWiiElectricHelpers;
    // Only the level's use of the system ends here. The emitter itself lives on until the
    // destructor.
    H::RemoveSparkle(m_pParticleSystem, &m_pParticleLevel);
    // The wires go with the converter; the cable stays.
    H::DestroyPartnersNamed(this, FName("Logic"));
    H::DestroyPartnersNamed(this, FName("Info"));
    // The cable was named in neither call above, so this is where its slot is let go.
    H::LetGoAll(this);
    ZBWiiActionSound::Stop(this, m_grCurrentSample);
    ZBWiiPart::Destroyed();
}

// ---- settings and connections --------------------------------------------------------

void ZBWiiLightningConverter::Customize(const FName& name, const CustomizeValue& value) {
    ZBWiiSignalSteps::CustomizeLoose(this, name, value.Value);
}

int32_t ZBWiiLightningConverter::GetCustomizeValue(const FName& name) {
    return ZBWiiSignalSteps::GetLooseValue(this, name);
}

int ZBWiiLightningConverter::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The converter is passed twice because it plays two roles, the part and the logic base. The
    // tag is still -1 until EventJobDone has looked it up.
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiLightningConverter::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiLightningConverter::Export(FArchive* archive) { return ZBWiiSignalSteps::ExportLogicRecord(this, archive); }

int ZBWiiLightningConverter::Import(FArchive* archive) {
    return ZBWiiSignalSteps::ImportLogicRecord(this, this, archive, m_iLogicOutTag);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiLightningConverter::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiilightningconverter;
    using H = ZBWiiElectricHelpers;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The converter completes once.
    if (m_bComplete) return;
    // Set before the build starts, so an event arriving during it returns at the check. A second
    // pass would overwrite counted pointers without releasing them.
    m_bComplete = true;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    m_pSkeleton = S::CopySkeleton(instance);
    m_iRotorBone1 = S::FindBone(m_pSkeleton, "BoneRotate1");
    m_iRotorBone2 = S::FindBone(m_pSkeleton, "BoneRotate2");
    // The rest poses are read from the untouched copy, before any tick has turned a bone; Tick
    // multiplies its rotation onto them.
    m_matRotor1Rest = S::BoneLocal(m_pSkeleton, m_iRotorBone1);
    m_matRotor2Rest = S::BoneLocal(m_pSkeleton, m_iRotorBone2);
    // Every body holds still: the rotors only show turning. A body without
    // shapes would otherwise fall with the default mass and take the part
    // out of the level.
    if (FPhysicsSetup* setup = instance ? S::CopyPhysicsSetup(S::ModelOf(this), -1) : nullptr) {
        // The instance now uses the copied setup, so the local count can go. The mirror lookup
        // further down reads the setup back from the instance.
        S::GiveSetup(instance, setup);
        setup->Release();
    }

    // False asks for the receiving end; the generator passes true for a source. The returned value
    // and the shape are both counted and released in the destructor.
    m_pLightningValue = H::BuildLightningPoint(this, false, &m_matLightningTag, &m_pLightningReceiver);

    m_pElectricityValue = H::NewValue(this);
    // Looked up outside the test below, since the connect slot needs the tag index even when there
    // is no electricity value.
    const int32_t cable = H::FindTag(this, "Cable", &m_matCableTag);
    if (m_pElectricityValue) {
        // The source begins at level 0 and delivers nothing until Tick sees a strike.
        // m_pSourceData is the handle SetLevel writes through.
        m_pSourceShape = H::AddSource(m_pElectricityValue, 0.0f, &m_pSourceData);
        // This is the local tag only; Start puts the shape at its place in the world.
        if (m_pSourceShape) m_pSourceShape->SetTransform(m_matCableTag);
        H::RegisterValue(this, m_pElectricityValue);
    }
    m_iCableSlot = AddConnectSlot(SLOT_PLUG, cable, FName("Cable"), -1);

    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kValueFlags)) AddLogicOutShape(this, m_iLogicOutTag);

    m_grCurrentSample.PlayFlags |= kLooping;
    m_pConverterEmitter = H::AddSparkle(this, m_pParticleSystem, &m_pParticleLevel, "LightningConverterEmitter");
    // Read before any Start has moved the emitter, so this is the local position that each run
    // transforms anew.
    if (m_pConverterEmitter) m_vEmitterPos = m_pConverterEmitter->GetPosition();

    // A missing instance, a missing setup or a setup without bodies all lead to a null body. The
    // mirror's bone and shape then stay at -1 and are passed on like that.
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    FGeometry* body = setup && setup->GetBodyCount() > 0 ? setup->GetGeometry(0) : nullptr;
    if (body) {
        m_iMirrorBone = 0;
        m_iMirrorShape = body->FindShape(FName("Circle01"));
    }
    m_pLaserValue = H::BuildLaserReceiver(this, m_iMirrorBone, m_iMirrorShape, &m_pMirror);
}
