/*
 * Switches a power source and a logic signal by the light or laser that falls on a sensor.
 * EventJobDone builds the source, a light receiver circle, the logic output and a laser receiver;
 * Start places the circle and the source. In each step Tick reads what has gathered in the
 * receivers, sets m_pSourceData->Level to full or 0, derives head and outputs from it, and then
 * empties the receivers for the next step. Nothing is latched: the socket goes off in the first
 * visible step without enough light or a hit.
 */
#include "game/parts/zbwiipowersocketlight.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiPowerSocketLight, ZBWiiPart)

namespace zbwiipowersocketlight {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Object flags of the logic and laser values.
constexpr uint32_t kFlaggedValue = 4;
}  // namespace zbwiipowersocketlight

ZBWiiPowerSocketLight::ZBWiiPowerSocketLight()
    : m_iHeadMesh(-1),
      m_pElectricityValue(nullptr),
      m_pSourceShape(nullptr),
      m_pSourceData(nullptr),
      m_matCableTag(FMatrix4::IDENTITY),
      m_pLightValue(nullptr),
      m_pSensorCircle(nullptr),
      m_pReceiverData(nullptr),
      m_matLightTag(FMatrix4::IDENTITY),
      m_iLogicOutTag(-1),
      m_pLaserValue(nullptr),
      m_pLaserHit(nullptr) {
    using namespace zbwiipowersocketlight;
    ClearEntityFlags(kDrawnAndTicked);
    FClass* shader = FShader::StaticGetClass();
    // The two head shaders are stored at HEAD_OFF and HEAD_ON in the colour shader list, so that
    // UpdateColorShader can pick them by those indices.
    const JobEntry entries[] = {
        {"PowerSocketLight", "PowerSocketLightModel", reinterpret_cast<FObject**>(GetModelHandle()),
         FModel::StaticGetClass()},
        {"PartDescriptions", "PowerSocketLightDesc", &m_pDescription, nullptr},
        {"PowerSocketLight", "PowerSocketLightHeadOffShader", reinterpret_cast<FObject**>(&m_apColorShaders[HEAD_OFF]),
         shader},
        {"PowerSocketLight", "PowerSocketLightHeadOnShader", reinterpret_cast<FObject**>(&m_apColorShaders[HEAD_ON]),
         shader},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    RaiseEntityFlags(FLAG_STATIC);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    // The socket does not turn in steps and is raised as static above, which is why its shapes are
    // placed in Start and not followed in Tick.
    SetRotationGridSize(0.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 1.0f);
    m_Highlight.Scale = FVector3(0.8f, 1.2f, 1.0f);
}

// Receivers and values are made in separate build steps that may not have been reached, so each
// pointer can still be null.
ZBWiiPowerSocketLight::~ZBWiiPowerSocketLight() {
    FtSafeRelease(m_pReceiverData);
    FtSafeRelease(m_pSensorCircle);
    FtSafeRelease(m_pLightValue);
    FtSafeRelease(m_pSourceData);
    FtSafeRelease(m_pSourceShape);
    FtSafeRelease(m_pElectricityValue);
    FtSafeRelease(m_pLaserValue);
    FtSafeRelease(m_pLaserHit);
}

// Reads 0 until the source record exists, which makes ShowHead pick the dark head.
float ZBWiiPowerSocketLight::GetOutputLevel() const { return m_pSourceData ? m_pSourceData->Level : 0.0f; }

// The head follows the level and keeps no state of its own, so it has to be called after the level
// has changed.
void ZBWiiPowerSocketLight::ShowHead() {
    if (m_iHeadMesh >= 0) UpdateColorShader(GetOutputLevel() > 0.0f ? HEAD_ON : HEAD_OFF, m_iHeadMesh);
}

// Intensities and directions are emptied together so that the two lists do not get out of step.
void ZBWiiPowerSocketLight::ForgetLight() {
    if (!m_pReceiverData) return;
    m_pReceiverData->Intensities.Resize(0, 0);
    m_pReceiverData->Directions.Resize(0, 0);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiPowerSocketLight::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (IsVisible() && m_pSourceData && level && !level->IsEditor()) {
        // Kept to notice a change: the head's shader is set only when the level switches, not in
        // every step.
        const float old = m_pSourceData->Level;
        float sum = 0.0f;
        if (m_pSensorCircle && m_pReceiverData &&
            (m_pSensorCircle->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED)) {
            // The light of all entries is added up, so several weak lights can switch the socket
            // together. The lists are emptied at the end of each step, so light from earlier steps
            // is not counted again.
            for (int i = 0; i < m_pReceiverData->Intensities.GetCount(); i++) sum += m_pReceiverData->Intensities[i];
        }
        // The sum must be above the threshold; a sum equal to it does not switch.
        if (sum > SWITCH_LIGHT) {
            m_pSourceData->Level = ZBWiiElectricHelpers::SOURCE_LEVEL;
        } else {
            // The laser is asked only when the light is not enough. Either one is sufficient, and
            // both together give the same level as one.
            const bool hit = m_pLaserHit && (m_pLaserHit->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED);
            m_pSourceData->Level = hit ? ZBWiiElectricHelpers::SOURCE_LEVEL : 0.0f;
        }
        // The level takes just two values, full and 0, so an exact comparison is enough.
        if (m_pSourceData->Level != old) ShowHead();
        // Lowered first and raised again only with power, so the outputs match this step's level.
        // No player operates this socket, hence the player bits of 0.
        ZBWiiSignalSteps::SetOutputs(this, false, 0);
        if (m_pSourceData->Level != 0.0f) ZBWiiSignalSteps::SetOutputs(this, true, 0);
        // Cleared once it has been read, so the laser must reach the sensor again to keep the
        // socket on.
        if (m_pLaserHit) m_pLaserHit->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    }
    // The light system reaches a hidden sensor too: what it left is
    // forgotten in every step, so the lists never grow.
    ForgetLight();
}

// Begins with level 0 and empty lists, so light gathered before the run cannot switch the socket
// in its first step.
void ZBWiiPowerSocketLight::Start() {
    ZBWiiPart::Start();
    ZBWiiElectricHelpers::Place(this, m_pSensorCircle, m_matLightTag);
    if (m_pSourceData) m_pSourceData->Level = 0.0f;
    ZBWiiElectricHelpers::Place(this, m_pSourceShape, m_matCableTag);
    ForgetLight();
}

// Takes back everything a run can leave behind: level, gathered light, outputs, laser mark and
// head. The head is set dark directly, whatever was shown last.
void ZBWiiPowerSocketLight::Stop() {
    if (m_pSourceData) m_pSourceData->Level = 0.0f;
    ForgetLight();
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    if (m_pLaserHit) m_pLaserHit->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    if (m_iHeadMesh >= 0) UpdateColorShader(HEAD_OFF, m_iHeadMesh);
    ZBWiiPart::Stop();
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiPowerSocketLight::Destroyed() {
    using H = ZBWiiElectricHelpers;
    // The wires are destroyed while the slots still lead to them; LetGoAll then frees what
    // remains.
    H::DestroyPartnersNamed(this, FName("Logic"));
    H::DestroyPartnersNamed(this, FName("Info"));
    H::LetGoAll(this);
    ZBWiiPart::Destroyed();
}

void ZBWiiPowerSocketLight::Show(int show) {
    ZBWiiPart::Show(show);
    // A hidden socket lets its cable go; showing it again does not reconnect it.
    if (!show) ZBWiiElectricHelpers::ReleaseCables(this, ZBWiiElectricHelpers::CABLES_FREE);
}

// "Loose" is the one setting handled here; other names are ignored, and GetCustomizeValue answers
// 0 for them.
void ZBWiiPowerSocketLight::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) Loose(value.Value != 0 ? 1 : 0);
}

int32_t ZBWiiPowerSocketLight::GetCustomizeValue(const FName& name) {
    return name == FName("Loose") ? (IsLoose() ? 1 : 0) : 0;
}

int ZBWiiPowerSocketLight::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiPowerSocketLight::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

// Adds only the logic shape tail to the base record. Import has to read the two in the same order.
int ZBWiiPowerSocketLight::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiPowerSocketLight::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // A base record that failed leaves the archive unusable for the tail, so the logic shape is
    // not touched.
    if (archive->IsFailed()) return 0;
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, -1, -1, -1);
    return archive->IsFailed() ? 0 : 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiPowerSocketLight::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiipowersocketlight;
    using H = ZBWiiElectricHelpers;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The socket completes once.
    if (m_pElectricityValue) return;
    // The instance is made first, then the head is looked up by name. With an index of -1 the
    // socket still works, but its head never changes.
    ZBWiiPartBehaviours::BuildModelInstance(this);
    m_iHeadMesh = ZBWiiSignalSteps::FindModelPart(this, "PowerSocketLightSensorHead");
    // Without a source there is nothing to switch, so the receivers and the logic output are not
    // built either.
    if (!H::BuildSocketSource(this, &m_pElectricityValue, &m_pSourceShape, &m_pSourceData, &m_matCableTag)) return;
    m_pLightValue = static_cast<ZBWiiLightValue*>(
        FObject::StaticConstructObject(ZBWiiLightValue::StaticGetClass(), this, FName::NONE, FName::NONE, 0));
    if (m_pLightValue) {
        m_pSensorCircle = new ZBWiiSystemValue::CircleShape();
        m_pReceiverData = new ZBWiiLightValue::ReceiverData();
        // The tag's matrix is kept because Start needs it to place the circle.
        H::FindTag(this, "Light", &m_matLightTag);
        // The circle carries the receiver record, so what is gathered for the shape can be read in
        // Tick through m_pReceiverData.
        m_pSensorCircle->SetShapeData(m_pReceiverData);
        m_pSensorCircle->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        m_pSensorCircle->SetRadius(SENSOR_RADIUS);
        m_pLightValue->AddReceiverShape(m_pSensorCircle);
        AddSystemValue(FName("LightSystem"), m_pLightValue);
    }
    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kFlaggedValue)) {
        AddLogicOutShape(this, m_iLogicOutTag);
    }
    m_pLaserValue = static_cast<ZBWiiLaserValue*>(
        FObject::StaticConstructObject(ZBWiiLaserValue::StaticGetClass(), this, FName::NONE, FName::NONE, kFlaggedValue));
    // The hit shape exists only together with its value, which is why Tick and Stop check
    // m_pLaserHit before using it.
    if (m_pLaserValue) {
        m_pLaserHit = new ZBWiiLaserValue::Hit();
        m_pLaserValue->AddReceiverShape(m_pLaserHit);
        m_pLaserHit->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        AddSystemValue(FName("LaserSystem"), m_pLaserValue);
    }
}
