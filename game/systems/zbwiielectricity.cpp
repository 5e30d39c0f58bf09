/*
 * Moves electric levels from supplying parts to consuming parts once a step. Start lists the parts
 * that have source shapes, and Tick walks that list, pairs each part's "Cable" outputs with its
 * source shapes, lets ReceiverAt find the part at the far end and has Deliver add the level into
 * that part's first receiver shape. ValueOf is the common filter by which Start and Deliver reach
 * a part's electricity value. Tick depends on a preceding Start for its nodes, and levels add up
 * in the receivers' records because nothing here sets them back.
 */
#include "game/systems/zbwiielectricity.h"

#include <cmath>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/system/textdevice.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"

FIMPLEMENT_CLASS(ZBWiiElectricity, ZBWiiSystem)

namespace zbwiielectricity {
using V = ZBWiiSystemValue;

// Made afresh on each call: the name table is emptied when the engine stops, so a
// name kept across runs would point at a freed entry.
FName CableName() { return FName("Cable"); }

// Whether the slot is a "Cable" output.
inline bool IsOutput(const ZBWiiPart* part, int slot) {
    // Both the slot type and the slot system must match, so a plug of another system is not
    // counted as an output.
    return part->GetConnectSlotType(slot) == ZBWiiPart::SLOT_PLUG && part->GetConnectSlotSystem(slot) == CableName();
}

// The shape's electricity record; a record of another kind is as good as none.
inline ZBWiiElectricityValue::Data* Record(const V::Shape* shape) {
    // The shape itself must not be null; a null record passes through the cast as null.
    return dynamic_cast<ZBWiiElectricityValue::Data*>(shape->GetShapeData());
}
}  // namespace zbwiielectricity

// The name is the key under which ValueOf asks each part for its value, so it has to be set before
// Start.
ZBWiiElectricity::ZBWiiElectricity() : m_Warned(0) { m_SystemName = FName("ElectricitySystem"); }

void ZBWiiElectricity::Serialize(FArchive& archive) { ZBWiiSystem::Serialize(archive); }
void ZBWiiElectricity::PostLoad() { ZBWiiSystem::PostLoad(); }
int ZBWiiElectricity::Init(ZBWiiGame* game) { return ZBWiiSystem::Init(game); }
void ZBWiiElectricity::Exit() { ZBWiiSystem::Exit(); }

ZBWiiElectricityValue* ZBWiiElectricity::ValueOf(const ZBWiiPart* part) const {
    // Start and Deliver pass their parts through here, so the cast below is made only after the
    // class test, and a null part simply gives null.
    if (!part || !part->IsSystemRelevant(m_SystemName)) return nullptr;
    ZBWiiSystemValue* value = part->GetSystemValue(m_SystemName);
    if (!value || !value->IsKindOf(ZBWiiElectricityValue::StaticGetClass())) return nullptr;
    return static_cast<ZBWiiElectricityValue*>(value);
}

void ZBWiiElectricity::Start(FLevel* level) {
    ZBWiiSystem::Start(level);
    m_Warned = 0;
    if (!level) return;
    for (FLevel::Iterator it = level->Begin(ZBWiiPart::StaticGetClass(), 0xFFFFFFFFu); it; ++it) {
        ZBWiiPart* part = static_cast<ZBWiiPart*>(*it);
        // Visibility and the template flag are tested only here, when the list is made; Tick does
        // not ask again for a part already listed.
        if (!part || !part->IsVisible() || (part->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE)) continue;
        ZBWiiElectricityValue* value = ValueOf(part);
        if (value && value->GetSourceShapeCount() > 0) AddSource(part, value);
    }
}

void ZBWiiElectricity::Stop(FLevel* level) { ZBWiiSystem::Stop(level); }

ZBWiiPart* ZBWiiElectricity::ReceiverAt(const ZBWiiPart* part, int slot) {
    using namespace zbwiielectricity;
    if (!part || part->GetConnectSlotState(slot) != ZBWiiPart::SLOT_CONNECTED) return nullptr;
    ZBWiiPart* partner = part->GetConnectSlotPart(slot);
    // Power passes through a cable (that class itself, not one derived from
    // it) to whatever its end slot, its first "Cable" output, is joined to.
    if (partner && partner->GetClass() == ZBWiiCable::StaticGetClass()) {
        // The first output slot decides alone: if it is not connected the result is null, even if
        // a later output is. Only one cable is passed, so a second cable joined to the first one's
        // end is itself returned as the receiver.
        for (int s = 0; s < partner->GetConnectSlotCount(); s++) {
            if (!IsOutput(partner, s)) continue;
            return partner->GetConnectSlotState(s) == ZBWiiPart::SLOT_CONNECTED ? partner->GetConnectSlotPart(s)
                                                                                 : nullptr;
        }
        return nullptr;
    }
    return partner;
}

void ZBWiiElectricity::Warn() {
    if (m_Warned) return;
    FtLogf(FTextDevice::FORMAT_WARNING, L"ElectricitySystem: a level that is not finite is left out.\n");
    m_Warned = 1;
}

void ZBWiiElectricity::Deliver(const ZBWiiSystemValue::Shape* output, ZBWiiPart* receiver) {
    using namespace zbwiielectricity;
    const ZBWiiElectricityValue* value = ValueOf(receiver);
    if (!value || value->GetReceiverShapeCount() == 0) return;
    V::Shape* input = value->GetReceiverShape(0);
    if (!input || !(input->GetShapeFlags() & V::SHAPE_ACTIVE)) return;
    // The mark comes before the records are looked at, so an input counts as reached even when a
    // record is missing or the sum is rejected below.
    input->RaiseShapeFlags(V::SHAPE_REACHED);
    const ZBWiiElectricityValue::Data* supplied = Record(output);
    ZBWiiElectricityValue::Data* received = Record(input);
    if (!supplied || !received) return;
    // Testing the sum covers a bad value on either side as well as two finite levels that overflow
    // together. On failure the received level keeps its old value. Two suppliers of 100 on one
    // input that starts at 0 leave 200 after one step, and 400 after two if the consumer has not
    // reset it.
    const float sum = received->Level + supplied->Level;
    if (!std::isfinite(sum)) {
        Warn();
        return;
    }
    received->Level = sum;
}

void ZBWiiElectricity::Tick(float dt, uint32_t step) {
    using namespace zbwiielectricity;
    ZBWiiSystem::Tick(dt, step);
    for (int n = 0; n < m_aSources.GetCount(); n++) {
        // A delivery reads and writes shape records only, so the node list
        // stays as it is during the walk.
        ZBWiiPart* part = m_aSources[n].GetPart();
        const ZBWiiSystemValue* value = m_aSources[n].GetSystemValue();
        if (!part || !value) continue;
        int outputs = 0;
        // The outputs are counted before anything is delivered, so a part whose counts differ
        // supplies nothing at all instead of feeding the wrong slots.
        for (int s = 0; s < part->GetConnectSlotCount(); s++) outputs += IsOutput(part, s) ? 1 : 0;
        // Outputs and source shapes pair one to one, or not at all.
        if (outputs != value->GetSourceShapeCount()) continue;
        int k = 0;
        for (int s = 0; s < part->GetConnectSlotCount(); s++) {
            if (!IsOutput(part, s)) continue;
            // The index moves on for every output, joined or not, which keeps later outputs on
            // their own shapes. With outputs in slots 0 and 2, slot 2 takes source shape 1 even
            // when slot 0 is empty.
            const V::Shape* output = value->GetSourceShape(k++);
            ZBWiiPart* receiver = ReceiverAt(part, s);
            if (!receiver || !output || !(output->GetShapeFlags() & V::SHAPE_ACTIVE)) continue;
            Deliver(output, receiver);
        }
    }
}

void ZBWiiElectricity::UpdateVisualizationData() {
    using namespace zbwiielectricity;
    m_Lines.Empty(-1);
    m_Texts.Empty(0);
    for (int n = 0; n < m_aSources.GetCount(); n++) {
        const ZBWiiSystemValue* value = m_aSources[n].GetSystemValue();
        for (int i = 0; value && i < value->GetSourceShapeCount(); i++) {
            const V::Shape* shape = value->GetSourceShape(i);
            // The kind test guards the cast to PointShape; source shapes of other kinds are not
            // drawn.
            if (shape && (shape->GetShapeFlags() & V::SHAPE_ACTIVE) && shape->GetType() == V::KIND_POINT) {
                static_cast<const V::PointShape*>(shape)->PushLines(m_Lines);
            }
        }
    }
}

FColorVec4 ZBWiiElectricity::GetColor() const { return FColorVec4(1.0f, 0.5f, 0.5f, 1.0f); }
// Each line takes two consecutive points, so 6 points make 3 lines.
int ZBWiiElectricity::GetLineCount() const { return m_Lines.GetCount() / 2; }
// An empty array has no first element to point at, hence the null.
const FVector3* ZBWiiElectricity::GetLinePtr() const { return m_Lines.GetCount() ? &m_Lines[0] : nullptr; }
int ZBWiiElectricity::GetTextCount() const { return m_Texts.GetCount(); }
const ZBWiiSystem::Text* ZBWiiElectricity::GetTextPtr() const { return m_Texts.GetCount() ? &m_Texts[0] : nullptr; }
