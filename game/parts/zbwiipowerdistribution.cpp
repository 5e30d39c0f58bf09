/*
 * Passes power from one input to three outputs by copying a number at each tick. The job event
 * builds one electricity value with a receiver record and three source records, and adds a
 * connection slot for each of the four. During a run Tick moves the receiver's level into the
 * sources. Until the build has run the records are null and the slots -1, which Tick, Start and
 * Connect take as a sign to leave levels and cables alone.
 */
#include "game/parts/zbwiipowerdistribution.h"

#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/math/matrix4.h"
#include "game/parts/zbwiielectrichelpers.h"

FIMPLEMENT_CLASS(ZBWiiPowerDistribution, ZBWiiPart)

namespace zbwiipowerdistribution {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr const char* kOutputTags[ZBWiiPowerDistribution::OUTPUT_COUNT] = {"Electric01", "Electric02", "Electric03"};
}  // namespace zbwiipowerdistribution

ZBWiiPowerDistribution::ZBWiiPowerDistribution()
    : m_pElectricityValue(nullptr), m_pInputData(nullptr), m_apOutputData{}, m_iInputSlot(-1), m_aiOutputSlot{-1, -1, -1} {
    // Both flags start cleared, so building the part neither draws it nor ticks it.
    ClearEntityFlags(zbwiipowerdistribution::kDrawnAndTicked);
    const JobEntry entries[] = {
        {"PowerDistribution", "PowerDistributionModel", reinterpret_cast<FObject**>(GetModelHandle()),
         FModel::StaticGetClass()},
        {"PartDescriptions", "PowerDistributionDesc", &m_pDescription, nullptr},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    RaiseEntityFlags(FLAG_STATIC);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    m_Highlight.Offset = FVector3(-0.2f, 0.0f, 1.0f);
    m_Highlight.Scale = FVector3(1.6f, 0.8f, 1.0f);
}

ZBWiiPowerDistribution::~ZBWiiPowerDistribution() {
    FtSafeRelease(m_pElectricityValue);
    FtSafeRelease(m_pInputData);
    for (ZBWiiElectricityValue::Data*& data : m_apOutputData) FtSafeRelease(data);
}

bool ZBWiiPowerDistribution::IsOwnSlot(int slot) const {
    // Slots not yet added hold -1, so without this test a query for -1 would match the input slot
    // before the build.
    if (slot < 0) return false;
    if (slot == m_iInputSlot) return true;
    for (int32_t output : m_aiOutputSlot) {
        if (slot == output) return true;
    }
    return false;
}

void ZBWiiPowerDistribution::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // While hidden the levels stay as they are; the input is not cleared either.
    if (!IsVisible() || !m_pInputData) return;
    // The level is copied whole, not shared out: 100 at the input gives 100 at each output, not
    // 33.
    for (int k = OUTPUT_COUNT - 1; k >= 0; k--) {
        if (m_apOutputData[k]) m_apOutputData[k]->Level = m_pInputData->Level;
    }
    // Cleared only after the copy, so an arrived level counts for one tick. If nothing writes it
    // again before the next tick, the outputs drop to 0 then.
    m_pInputData->Level = 0.0f;
}

void ZBWiiPowerDistribution::Destroyed() {
    ZBWiiElectricHelpers::ReleaseCables(this, ZBWiiElectricHelpers::CABLES_DESTROY_INPUT);
    ZBWiiPart::Destroyed();
}

void ZBWiiPowerDistribution::Start() {
    ZBWiiPart::Start();
    if (!m_pInputData) return;
    // Zeroing the input first makes the loop below hand 0 to the outputs, so no level left from an
    // earlier run is passed on.
    m_pInputData->Level = 0.0f;
    for (ZBWiiElectricityValue::Data* data : m_apOutputData) {
        if (data) data->Level = m_pInputData->Level;
    }
}

void ZBWiiPowerDistribution::Show(int show) {
    ZBWiiPart::Show(show);
    if (!show) ZBWiiElectricHelpers::ReleaseCables(this, ZBWiiElectricHelpers::CABLES_DESTROY_INPUT);
}

void ZBWiiPowerDistribution::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) CustomizeLoose(value.Value);
}

int32_t ZBWiiPowerDistribution::GetCustomizeValue(const FName& name) {
    // Any other name also gives 0, so the result alone does not tell "not loose" from "no such
    // setting".
    return name == FName("Loose") ? (IsLoose() ? 1 : 0) : 0;
}

int ZBWiiPowerDistribution::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    if (!IsOwnSlot(slot)) return 0;
    return ZBWiiElectricHelpers::ConnectSlot(this, slot, partnerSlot, partner, state);
}

int ZBWiiPowerDistribution::Disconnect(int slot) {
    // The base runs for every slot number, even one for which this method then returns 0.
    ZBWiiPart::Disconnect(slot);
    if (!IsOwnSlot(slot)) return 0;
    ZBWiiElectricHelpers::FreeSlot(this, slot, true);
    return 1;
}

int ZBWiiPowerDistribution::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // The base's own result is not used; the archive's failed state decides.
    return archive->IsFailed() ? 0 : 1;
}

int ZBWiiPowerDistribution::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    return 1;
}

void ZBWiiPowerDistribution::EventJobDone(FObject* sender, void* arguments) {
    using H = ZBWiiElectricHelpers;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The strip completes once.
    if (m_pElectricityValue) return;
    // This pointer also marks the build as done. If no value could be made it stays null, and a
    // later job event tries again.
    m_pElectricityValue = H::NewValue(this);
    if (!m_pElectricityValue) return;
    const FName cable("Cable");
    FMatrix4 tag;
    int32_t index = H::FindTag(this, "Cable", &tag);
    m_pInputData = H::AddReceiver(m_pElectricityValue, tag);
    m_iInputSlot = AddConnectSlot(SLOT_SOCKET, index, cable, -1);
    for (int k = 0; k < OUTPUT_COUNT; k++) {
        // The one matrix is reused, so each tag must be handed to its shape before the next
        // lookup.
        index = H::FindTag(this, zbwiipowerdistribution::kOutputTags[k], &tag);
        ZBWiiSystemValue::PointShape* shape = H::AddSource(m_pElectricityValue, 0.0f, &m_apOutputData[k]);
        shape->SetTransform(tag);
        // The strip keeps only the level record of each output, so it gives back its reference to
        // the shape here.
        shape->Release();
        m_aiOutputSlot[k] = AddConnectSlot(SLOT_PLUG, index, cable, -1);
    }
    // Registered last, when the receiver and all three sources are already in the value.
    H::RegisterValue(this, m_pElectricityValue);
}
