/*
 * Turns one logic input into the level of an electrical source. The constructor queues the model
 * and description; EventJobDone then builds the source record, its point shape, the cable slot and
 * the input, and from then on Tick copies the input's state into the record. Until that build the
 * pointers are null and the tags -1, so Tick and Start test the record before writing to it.
 */
#include "game/parts/zbwiipowersocketlogic.h"

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiPowerSocketLogic, ZBWiiPart)

namespace zbwiipowersocketlogic {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Object flags of the logic value.
constexpr uint32_t kLogicValueFlags = 4;
}  // namespace zbwiipowersocketlogic

ZBWiiPowerSocketLogic::ZBWiiPowerSocketLogic()
    : m_iCableSlot(-1),
      m_pElectricityValue(nullptr),
      m_pSourceShape(nullptr),
      m_pSourceData(nullptr),
      m_matCableTag(FMatrix4::IDENTITY),
      m_iLogicInTag(-1) {
    ClearEntityFlags(zbwiipowersocketlogic::kDrawnAndTicked);
    const JobEntry entries[] = {
        {"PowerSocketLogic", "PowerSocketLogicModel", reinterpret_cast<FObject**>(GetModelHandle()),
         FModel::StaticGetClass()},
        {"PartDescriptions", "PowerSocketLogicDesc", &m_pDescription, nullptr},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    RaiseEntityFlags(FLAG_STATIC);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 1.0f);
    m_Highlight.Scale = FVector3(0.8f, 1.2f, 1.0f);
}

ZBWiiPowerSocketLogic::~ZBWiiPowerSocketLogic() {
    FtSafeRelease(m_pSourceData);
    FtSafeRelease(m_pSourceShape);
    FtSafeRelease(m_pElectricityValue);
}

void ZBWiiPowerSocketLogic::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    // A hidden socket, or one in the editor, returns here with its level left as it was, not set
    // to 0.
    if (!IsVisible() || !m_pSourceData || !level || level->IsEditor()) return;
    m_pSourceData->Level = ZBWiiSignalSteps::IsHigh(GetLogicIn(0)) ? ZBWiiElectricHelpers::SOURCE_LEVEL : 0.0f;
}

void ZBWiiPowerSocketLogic::Destroyed() {
    using H = ZBWiiElectricHelpers;
    // The wires go before the slots are cleared, since the partners to destroy are found through
    // those slots.
    H::DestroyPartnersNamed(this, FName("Logic"));
    H::LetGoAll(this);
    ZBWiiPart::Destroyed();
}

void ZBWiiPowerSocketLogic::Start() {
    ZBWiiPart::Start();
    // Clears what the last run left, so the source gives nothing until the first Tick has read the
    // input.
    if (m_pSourceData) m_pSourceData->Level = 0.0f;
    ZBWiiElectricHelpers::Place(this, m_pSourceShape, m_matCableTag);
}

void ZBWiiPowerSocketLogic::Stop() {
    // The source level is not touched here; the next Start zeroes it.
    if (ZBWiiLogicValue::Logic* in = GetLogicIn(0)) in->ClearShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
    ZBWiiPart::Stop();
}

void ZBWiiPowerSocketLogic::Show(int show) {
    using H = ZBWiiElectricHelpers;
    ZBWiiPart::Show(show);
    if (show) return;
    const FName logic("Logic");
    H::DestroyPartnersNamed(this, logic);
    H::LetGoNamed(this, logic);
    H::ReleaseCables(this, H::CABLES_FREE);
}

int ZBWiiPowerSocketLogic::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiElectricHelpers::ConnectSlot(this, slot, partnerSlot, partner, state);
}

int ZBWiiPowerSocketLogic::Disconnect(int slot) {
    // The base result is dropped: the caller gets 1 whatever the slot held.
    ZBWiiPart::Disconnect(slot);
    ZBWiiElectricHelpers::FreeSlot(this, slot);
    return 1;
}

int ZBWiiPowerSocketLogic::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // The tail follows the base record directly, so after a failed base read there is no known
    // place to go on from.
    if (archive->IsFailed()) return 0;
    // The socket never grows outputs or info connectors: such codes are read and skipped.
    ImportLogicShapeInfo(this, archive, SKIP_TAG, SKIP_TAG, m_iLogicInTag, SKIP_TAG);
    return archive->IsFailed() ? 0 : 1;
}

int ZBWiiPowerSocketLogic::Export(FArchive* archive) {
    if (!archive) return 0;
    // Written in the order Import reads: base record first, then the logic tail.
    ZBWiiPart::Export(archive);
    return ExportLogicShapeInfo(this, archive);
}

void ZBWiiPowerSocketLogic::EventJobDone(FObject* sender, void* arguments) {
    using H = ZBWiiElectricHelpers;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The socket completes once.
    if (m_pElectricityValue) return;
    // Without a source the build ends here, so no logic input is added either.
    if (!H::BuildSocketSource(this, &m_pElectricityValue, &m_pSourceShape, &m_pSourceData, &m_matCableTag,
                              &m_iCableSlot)) {
        return;
    }
    // Looked up first because the input shape is added with this tag, and the shape is added only
    // if the logic value could be made.
    m_iLogicInTag = H::FindTag(this, "LogicIn");
    if (AddLogicValue(this, zbwiipowersocketlogic::kLogicValueFlags)) AddLogicInShape(this, m_iLogicInTag);
}
