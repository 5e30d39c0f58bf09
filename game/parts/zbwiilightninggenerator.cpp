/*
 * Consumes electricity from its cable and, while switched on, marks a lightning source shape as
 * striking, holds its logic outputs high and runs sparks and a bolt sound. The constructor queues
 * asset jobs, and EventJobDone builds the model instance, the lightning, electricity, logic, fire
 * and laser values and the slots. Start places the source and clears the input; Tick reads the
 * input, switches on its changes and keeps m_bPowered as the state between ticks. Start and Stop
 * both reset the fire value to the generator's own point, because other fire shapes can gather in
 * it during a run.
 */
#include "game/parts/zbwiilightninggenerator.h"

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilightningvalue.h"

FIMPLEMENT_CLASS(ZBWiiLightningGenerator, ZBWiiPart)

namespace zbwiilightninggenerator {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Object flags of the model instance and the logic value.
constexpr uint32_t kInstanceFlags = 4;
constexpr uint32_t kValueFlags = 4;
// Sample flag: the sound loops.
constexpr int32_t kLooping = 1;
}  // namespace zbwiilightninggenerator

ZBWiiLightningGenerator::ZBWiiLightningGenerator()
    : m_bPowered(0),
      m_pLightningValue(nullptr),
      m_pLightningSource(nullptr),
      m_matLightningTag(FMatrix4::IDENTITY),
      m_pElectricityValue(nullptr),
      m_pInputData(nullptr),
      m_iCableSlot(-1),
      m_iLogicOutTag(-1),
      m_pFireValue(nullptr),
      m_pFireShape(nullptr),
      m_grBoltSample(),
      m_pParticleSystem(nullptr),
      m_pGeneratorEmitter(nullptr),
      m_vEmitterPos(0.0f, 0.0f, 0.0f),
      m_pLaserValue(nullptr),
      m_pMirror(nullptr),
      m_iMirrorBone(-1),
      m_iMirrorShape(-1),
      m_pParticleLevel(nullptr) {
    using namespace zbwiilightninggenerator;
    ClearEntityFlags(kDrawnAndTicked);
    // The fixed flag first: a job worked at once finishes the generator with it.
    RaiseEntityFlags(FLAG_STATIC);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    GetHighlight().Offset = FVector3(0.0f, -0.4f, 0.0f);
    GetHighlight().Scale = FVector3(0.8f, 1.2f, 1.0f);
    // Each row gives two names, the member that receives the object and the class expected of it.
    // The sparks come from the same particle system that the converter asks for.
    const JobEntry entries[] = {
        {"LightningGenerator", "LightningGeneratorModel", reinterpret_cast<FObject**>(GetModelHandle()),
         FModel::StaticGetClass()},
        {"PartDescriptions", "LightningGeneratorDesc", &m_pDescription, nullptr},
        {"LightningGenerator", "LightningGeneratorBoltSample", reinterpret_cast<FObject**>(&m_grBoltSample.Sound),
         FSample::StaticGetClass()},
        {"Lightning", "LightningCBoltPSys", reinterpret_cast<FObject**>(&m_pParticleSystem),
         FParticleSystem::StaticGetClass()},
    };
    // The count is taken from the array, so a new row needs no second change here.
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiLightningGenerator::~ZBWiiLightningGenerator() {
    // The system destroys its emitter under its own lock, which needs both pointers alive; their
    // references are released only afterwards.
    if (m_pGeneratorEmitter && m_pParticleSystem) {
        FLocked lock(m_pParticleSystem);
        m_pParticleSystem->DestroyEmitter(m_pGeneratorEmitter);
    }
    // The voice is stopped while the sample is still held, so this must stay ahead of the release
    // of m_grBoltSample.Sound.
    ZBWiiActionSound::Stop(this, m_grBoltSample);
    FtSafeRelease(m_pGeneratorEmitter);
    FtSafeRelease(m_pParticleSystem);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_grBoltSample.Sound);
    FtSafeRelease(m_pLightningSource);
    FtSafeRelease(m_pLightningValue);
    FtSafeRelease(m_pInputData);
    FtSafeRelease(m_pElectricityValue);
    FtSafeRelease(m_pFireShape);
    FtSafeRelease(m_pFireValue);
    FtSafeRelease(m_pMirror);
    FtSafeRelease(m_pLaserValue);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiLightningGenerator::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiLightningGenerator::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiLightningGenerator::Spawned() { ZBWiiPart::Spawned(); }

// The falling edge of the power, called from Tick. Clearing the source's bit ends the striking,
// and m_bPowered at 0 lets the next good input count as a new rising edge.
void ZBWiiLightningGenerator::SwitchOff() {
    if (m_pGeneratorEmitter) m_pGeneratorEmitter->Disable();
    if (m_pLightningSource) m_pLightningSource->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    ZBWiiActionSound::Stop(this, m_grBoltSample);
    m_bPowered = 0;
}

void ZBWiiLightningGenerator::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiilightninggenerator;
    // The base ticks in any case. While hidden, the input is neither read nor cleared, and the
    // power state stays as it is.
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    // The consumer's rule; reading clears the input for the next step.
    const bool on = ZBWiiElectricHelpers::ReadSwitch(m_pInputData, m_bPowered == 1);
    // Compares with the stored state, so the source and the emitter are switched once per change.
    // An input that stays good for many ticks passes through neither branch.
    if (on && m_bPowered != 1) {
        m_bPowered = 1;
        // On a source this bit means that it strikes, while on the converter's receiver it means
        // that it was struck.
        if (m_pLightningSource) m_pLightningSource->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        if (m_pGeneratorEmitter) m_pGeneratorEmitter->Enable(1);
    } else if (!on && m_bPowered == 1) {
        SwitchOff();
    }
    // Low is written first in each visible tick, so the return below leaves the outputs low
    // without further work. A powered tick raises them again at its end, and that last write is
    // the one that stays.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    if (m_bPowered != 1) return;
    const bool striking =
        m_pLightningSource && (m_pLightningSource->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED);
    // The bit is read back from the source instead of relying on m_bPowered: without a source, or
    // with the bit cleared elsewhere, the sound does not start. The logic outputs depend on the
    // power alone.
    if (striking && GetSoundDevice()) {
        ZBWiiActionSound::Forget(this, m_grBoltSample);
        // Tested in every powered tick, not just at the switch, so the loop is started again when
        // its voice is gone, and a held voice is never doubled.
        if (m_grBoltSample.Voice < 0) {
            ZBWiiActionSound::Options options;
            options.TelevisionFactor = BOLT_VOLUME;
            ZBWiiActionSound::Play(this, m_grBoltSample, options, input);
        }
    }
    ZBWiiSignalSteps::SetOutputs(this, true, 0);
}

void ZBWiiLightningGenerator::Start() {
    ZBWiiPart::Start();
    // Must come before the emitter and the source are placed, as the emitter's position is
    // computed from the updated transform.
    UpdateTransform();
    if (m_pGeneratorEmitter) {
        FVector3 at;
        // The stored position is local and stays unchanged, so repeated runs do not add the part's
        // placement twice.
        FtVec3TransformCoord(&at, &m_vEmitterPos, &GetTransform());
        m_pGeneratorEmitter->SetPosition(at);
    }
    if (m_pLightningSource) {
        ZBWiiElectricHelpers::Place(this, m_pLightningSource, m_matLightningTag);
        // The source starts silent. Tick raises the bit at the first good input, as m_bPowered is
        // 0 from the constructor or the last Stop.
        m_pLightningSource->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    }
    // A level left from the last run would switch the generator on in the first tick with no
    // supply behind it.
    if (m_pInputData) m_pInputData->Level = 0.0f;
    // The lightning system stops after the parts and takes every fire shape
    // of its sources with it, the generator's own point too: a run starts
    // with that point alone.
    RestoreFire();
}

// Removing everything before adding makes the call repeatable: after Start, Stop or both, the
// value holds the generator's point exactly once. The point outlasts the removal because
// m_pFireShape keeps its own reference until the destructor.
void ZBWiiLightningGenerator::RestoreFire() {
    if (!m_pFireValue) return;
    m_pFireValue->RemoveAllSourceShapes();
    if (m_pFireShape) m_pFireValue->AddSourceShape(m_pFireShape);
}

void ZBWiiLightningGenerator::Stop() {
    // The state is reset here directly and not through SwitchOff; the sparks are ended by
    // StopEffect, and the source's bit is cleared by the next Start.
    m_bPowered = 0;
    ZBWiiActionSound::Stop(this, m_grBoltSample);
    ZBWiiPartBehaviours::StopEffect(this, m_pParticleSystem, m_pGeneratorEmitter);
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    // The last bolt's fire goes; the generator's own point comes back.
    RestoreFire();
    ZBWiiPart::Stop();
}

void ZBWiiLightningGenerator::Show(int show) {
    ZBWiiPart::Show(show);
    // Unlike the converter, which only frees its cable and leaves it in the level, the generator
    // has it destroyed when hidden.
    if (!show) ZBWiiElectricHelpers::ReleaseCables(this, ZBWiiElectricHelpers::CABLES_DESTROY);
}

void ZBWiiLightningGenerator::Destroyed() {
    using H = ZBWiiElectricHelpers;
    H::RemoveSparkle(m_pParticleSystem, &m_pParticleLevel);
    // The cable is destroyed along with the wires here, while the converter spares it. Afterwards
    // the three kinds of slot are let go by name.
    for (const char* name : {"Logic", "Info", "Cable"}) H::DestroyPartnersNamed(this, FName(name));
    for (const char* name : {"Cable", "Info", "Logic"}) H::LetGoNamed(this, FName(name));
    ZBWiiPart::Destroyed();
}

// ---- settings and connections --------------------------------------------------------

void ZBWiiLightningGenerator::Customize(const FName& name, const CustomizeValue& value) {
    ZBWiiSignalSteps::CustomizeLoose(this, name, value.Value);
}

int32_t ZBWiiLightningGenerator::GetCustomizeValue(const FName& name) {
    return ZBWiiSignalSteps::GetLooseValue(this, name);
}

int ZBWiiLightningGenerator::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The LogicOut tag is found in EventJobDone; until then the index passed on is -1. Import
    // hands over the same index.
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiLightningGenerator::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiLightningGenerator::Export(FArchive* archive) { return ZBWiiSignalSteps::ExportLogicRecord(this, archive); }

int ZBWiiLightningGenerator::Import(FArchive* archive) {
    return ZBWiiSignalSteps::ImportLogicRecord(this, this, archive, m_iLogicOutTag);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiLightningGenerator::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiilightninggenerator;
    using H = ZBWiiElectricHelpers;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The generator completes once.
    if (m_pLightningValue) return;
    // The instance comes first because the tags and the mirror shape looked up below belong to the
    // model.
    ZBWiiPartBehaviours::BuildModelInstance(this, kInstanceFlags);

    // True asks for a source, where the converter passes false for a receiver. The call also fills
    // the tag matrix that Start uses to place the shape.
    m_pLightningValue = H::BuildLightningPoint(this, true, &m_matLightningTag, &m_pLightningSource);
    // Without a lightning value the slots, fire and mirror are not built either. Their members
    // keep the null and -1 of the constructor, and Start and RestoreFire test the pointers before
    // use.
    if (!m_pLightningValue) return;

    m_pElectricityValue = H::NewValue(this);
    // Needed only while building, so it stays local: the receiver gets the matrix here, and Start
    // does not place it again.
    FMatrix4 cableTag;
    const int32_t cable = H::FindTag(this, "Cable", &cableTag);
    if (m_pElectricityValue) {
        // Tick reads its switch from this data, and Start sets its level to 0.
        m_pInputData = H::AddReceiver(m_pElectricityValue, cableTag);
        H::RegisterValue(this, m_pElectricityValue);
    }
    // The socket is the counterpart of the converter's plug. It is added even when no electricity
    // value could be made.
    m_iCableSlot = AddConnectSlot(SLOT_SOCKET, cable, FName("Cable"), -1);

    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kValueFlags)) AddLogicOutShape(this, m_iLogicOutTag);

    m_pFireValue = static_cast<ZBWiiFireValue*>(
        FObject::StaticConstructObject(ZBWiiFireValue::StaticGetClass(), this, FName::NONE, FName::NONE, 0));
    if (m_pFireValue) {
        // Kept in a member as well as in the fire value, since RestoreFire needs the same point
        // again after all source shapes were removed.
        m_pFireShape = new ZBWiiSystemValue::PointShape();
        m_pFireShape->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        m_pFireValue->AddSourceShape(m_pFireShape);
        AddSystemValue(FName("FireSystem"), m_pFireValue);
    }

    // Added to the flags already there, so other play flags of the sample survive.
    m_grBoltSample.PlayFlags |= kLooping;
    m_pGeneratorEmitter = H::AddSparkle(this, m_pParticleSystem, &m_pParticleLevel, "LightningGeneratorEmitter");
    // Taken before any Start has moved the emitter, while the position is still local to the part.
    if (m_pGeneratorEmitter) m_vEmitterPos = m_pGeneratorEmitter->GetPosition();

    m_iMirrorShape = H::FindInstanceShape(this, "Circle01");
    // m_iMirrorBone is still -1 at this point, as only the shape is looked up; the converter
    // passes bone 0 when it finds a body.
    m_pLaserValue = H::BuildLaserReceiver(this, m_iMirrorBone, m_iMirrorShape, &m_pMirror);
}
