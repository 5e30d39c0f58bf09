/*
 * Passes strikes on a lightning receiver on as a logic signal, and adds a mirror for laser beams.
 * The finished load job builds the receiver, the logic output and the mirror in that order. In a
 * run, Start places and clears the receiver, and each tick of a shown arrester copies its reached
 * flag to the outputs. The flag on the receiver is the only record of a strike. Connections,
 * settings and the level record go through helpers shared with other parts.
 */
#include "game/parts/zbwiilightningarrester.h"

#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiilightningvalue.h"

FIMPLEMENT_CLASS(ZBWiiLightningArrester, ZBWiiPart)

namespace zbwiilightningarrester {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Object flags of the model instance and the logic value.
constexpr uint32_t kInstanceFlags = 4;
constexpr uint32_t kValueFlags = 4;
}  // namespace zbwiilightningarrester

// Pointers stay null and indices -1 until EventJobDone fills them, so methods that may run earlier
// test the receiver first.
ZBWiiLightningArrester::ZBWiiLightningArrester()
    : m_pLightningValue(nullptr),
      m_pLightningReceiver(nullptr),
      m_matLightningTag(FMatrix4::IDENTITY),
      m_iLogicOutTag(-1),
      m_pLaserValue(nullptr),
      m_pMirror(nullptr),
      m_iMirrorBone(-1),
      m_iMirrorShape(-1) {
    using namespace zbwiilightningarrester;
    ClearEntityFlags(kDrawnAndTicked);
    // The fixed flag first: a job worked at once finishes the arrester with it.
    RaiseEntityFlags(FLAG_STATIC);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    GetHighlight().Offset = FVector3(0.0f, 0.0f, 0.0f);
    GetHighlight().Scale = FVector3(0.6f, 0.8f, 1.0f);
    const JobEntry entries[] = {
        {"LightningArrester", "LightningArresterModel", reinterpret_cast<FObject**>(GetModelHandle()),
         FModel::StaticGetClass()},
        {"PartDescriptions", "LightningArresterDesc", &m_pDescription, nullptr},
    };
    // The job comes last because it may finish inside this call, and EventJobDone would then run
    // before the constructor returns.
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiLightningArrester::~ZBWiiLightningArrester() {
    // Each shape is released before the value it belongs to.
    FtSafeRelease(m_pLightningReceiver);
    FtSafeRelease(m_pLightningValue);
    FtSafeRelease(m_pMirror);
    FtSafeRelease(m_pLaserValue);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiLightningArrester::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiLightningArrester::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiLightningArrester::Spawned() { ZBWiiPart::Spawned(); }

void ZBWiiLightningArrester::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden arrester leaves its outputs at the level of its last shown tick.
    if (!IsVisible()) return;
    // No state of its own: high exactly in the steps it was struck in.
    const bool struck =
        m_pLightningReceiver && (m_pLightningReceiver->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED);
    // The outputs are written in every step, not just on a change, so they fall again in the first
    // step without a strike. The 0 means no players.
    ZBWiiSignalSteps::SetOutputs(this, struck, 0);
}

void ZBWiiLightningArrester::Start() {
    ZBWiiPart::Start();
    // Without a finished build there is no receiver to prepare.
    if (!m_pLightningReceiver) return;
    // The part may have been moved since the build, so the receiver is placed again from the
    // stored tag.
    ZBWiiElectricHelpers::Place(this, m_pLightningReceiver, m_matLightningTag);
    m_pLightningReceiver->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    // A strike from the end of the last run would otherwise make the first tick read high.
    m_pLightningReceiver->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
}

void ZBWiiLightningArrester::Stop() {
    // The receiver keeps what the last step left; the next start clears it.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPart::Stop();
}

void ZBWiiLightningArrester::Show(int show) { ZBWiiPart::Show(show); }

void ZBWiiLightningArrester::Destroyed() {
    using H = ZBWiiElectricHelpers;
    // Wires are found through the slots, so they are destroyed while the slots still lead to them,
    // and only then are the slots let go.
    H::DestroyPartnersNamed(this, FName("Logic"));
    H::DestroyPartnersNamed(this, FName("Info"));
    H::LetGoNamed(this, FName("Info"));
    H::LetGoNamed(this, FName("Logic"));
    ZBWiiPart::Destroyed();
}

// ---- settings and connections --------------------------------------------------------

void ZBWiiLightningArrester::Customize(const FName& name, const CustomizeValue& value) {
    ZBWiiSignalSteps::CustomizeLoose(this, name, value.Value);
}

int32_t ZBWiiLightningArrester::GetCustomizeValue(const FName& name) {
    return ZBWiiSignalSteps::GetLooseValue(this, name);
}

int ZBWiiLightningArrester::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiLightningArrester::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiLightningArrester::Export(FArchive* archive) { return ZBWiiSignalSteps::ExportLogicRecord(this, archive); }

int ZBWiiLightningArrester::Import(FArchive* archive) {
    // The tag goes along so that outputs read from the record can be attached at "LogicOut".
    return ZBWiiSignalSteps::ImportLogicRecord(this, this, archive, m_iLogicOutTag);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiLightningArrester::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiilightningarrester;
    using H = ZBWiiElectricHelpers;
    // The base class gets every finished job, even one that arrives after the arrester is
    // complete.
    ZBWiiPart::EventJobDone(sender, arguments);
    // The arrester completes once.
    if (m_pLightningValue) return;
    ZBWiiPartBehaviours::BuildModelInstance(this, kInstanceFlags);

    // The call also fills the tag matrix and the receiver. Start needs the matrix later to place
    // the receiver again, and the returned value marks the arrester as complete.
    m_pLightningValue = H::BuildLightningPoint(this, false, &m_matLightningTag, &m_pLightningReceiver);
    // Without the lightning value neither the output nor the mirror is built.
    if (!m_pLightningValue) return;

    // The tag is looked up before the first output is added, since the output sits on it; Connect
    // and Import use the same index later.
    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kValueFlags)) AddLogicOutShape(this, m_iLogicOutTag);

    // The mirror is built on this collision circle, so its index must be found first.
    m_iMirrorShape = H::FindInstanceShape(this, "Circle01");
    m_pLaserValue = H::BuildLaserReceiver(this, m_iMirrorBone, m_iMirrorShape, &m_pMirror);
}
