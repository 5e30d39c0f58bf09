/*
 * Supplies a constant electric level through a single cable slot. The job event makes an
 * electricity value with one source shape, remembers where the model's cable tag lies and adds the
 * slot. Start then uses the remembered tag to place the shape for the run. No tick code is needed,
 * because the level is given once, when the source is added, and this class does not change it
 * afterwards.
 */
#include "game/parts/zbwiipowersocket.h"

#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/systems/zbwiielectricityvalue.h"

FIMPLEMENT_CLASS(ZBWiiPowerSocket, ZBWiiPart)

namespace zbwiipowersocket {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
}  // namespace zbwiipowersocket

ZBWiiPowerSocket::ZBWiiPowerSocket()
    : m_iCableSlot(-1), m_matCableTag(FMatrix4::IDENTITY), m_pSourceShape(nullptr), m_pElectricityValue(nullptr) {
    ClearEntityFlags(zbwiipowersocket::kDrawnAndTicked);
    const JobEntry entries[] = {
        {"PowerSocket", "PowerSocketModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "PowerSocketDesc", &m_pDescription, nullptr},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    RaiseEntityFlags(FLAG_STATIC);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 1.0f);
    m_Highlight.Scale = FVector3(0.8f, 1.2f, 1.0f);
}

ZBWiiPowerSocket::~ZBWiiPowerSocket() {
    FtSafeRelease(m_pElectricityValue);
    // The part holds its own count on the shape besides the one on the value, so both are given
    // back.
    FtSafeRelease(m_pSourceShape);
}

void ZBWiiPowerSocket::Destroyed() {
    ZBWiiElectricHelpers::LetGoAll(this);
    ZBWiiPart::Destroyed();
}

void ZBWiiPowerSocket::Start() {
    ZBWiiPart::Start();
    // Placing waits for the start of the run because the tag was stored at build time, while the
    // part can still be moved before it runs.
    ZBWiiElectricHelpers::Place(this, m_pSourceShape, m_matCableTag);
}

void ZBWiiPowerSocket::Show(int show) {
    ZBWiiPart::Show(show);
    // Only hiding touches the cable; showing the part again does not join it back.
    if (!show) ZBWiiElectricHelpers::ReleaseCables(this, ZBWiiElectricHelpers::CABLES_FREE);
}

void ZBWiiPowerSocket::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) CustomizeLoose(value.Value);
}

int32_t ZBWiiPowerSocket::GetCustomizeValue(const FName& name) {
    return name == FName("Loose") ? (IsLoose() ? 1 : 0) : 0;
}

int ZBWiiPowerSocket::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The slot number is -1 until the build adds the slot, so the test for negatives keeps a
    // request for -1 from matching it.
    if (slot < 0 || slot != m_iCableSlot) return 0;
    return ZBWiiElectricHelpers::ConnectSlot(this, slot, partnerSlot, partner, state);
}

int ZBWiiPowerSocket::Disconnect(int slot) {
    // The base call comes before the slot test, so it runs for foreign slots too, although they
    // return 0.
    ZBWiiPart::Disconnect(slot);
    if (slot < 0 || slot != m_iCableSlot) return 0;
    ZBWiiElectricHelpers::FreeSlot(this, slot);
    return 1;
}

int ZBWiiPowerSocket::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // A record that broke off inside the base import shows in the archive's state, which gives the
    // result.
    return archive->IsFailed() ? 0 : 1;
}

int ZBWiiPowerSocket::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    return 1;
}

void ZBWiiPowerSocket::EventJobDone(FObject* sender, void* arguments) {
    using H = ZBWiiElectricHelpers;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The socket completes once.
    if (m_pElectricityValue) return;
    m_pElectricityValue = H::NewValue(this);
    if (!m_pElectricityValue) return;
    // The level is fixed here, so no level record is kept, only the shape that Start has to place.
    m_pSourceShape = H::AddSource(m_pElectricityValue, H::SOURCE_LEVEL);
    // Fills the matrix for Start and gives the tag index that the slot below needs.
    const int32_t tag = H::FindTag(this, "Cable", &m_matCableTag);
    H::RegisterValue(this, m_pElectricityValue);
    m_iCableSlot = AddConnectSlot(SLOT_PLUG, tag, FName("Cable"), -1);
}
