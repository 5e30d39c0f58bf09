#include "game/systems/zbwiilogic.h"

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipart.h"

FIMPLEMENT_CLASS(ZBWiiLogic, ZBWiiSystem)

namespace zbwiilogic {
constexpr uint32_t kSignalBits = ZBWiiLogicValue::SIGNAL_ACTIVE | ZBWiiLogicValue::SIGNAL_HIGH;
// Names are made afresh: a name kept across engine runs would not survive
// the name table's reset.
FName SystemName() { return FName("LogicSystem"); }
// Every entity of the level, whatever its flags.
constexpr uint32_t kAnyFlags = 0xFFFFFFFFu;
ZBWiiLogicValue* LogicValueOf(const ZBWiiPart* part, const FName& system) {
    return part ? cast<ZBWiiLogicValue>(part->GetSystemValue(system)) : nullptr;
}
// Takes a connector's signal away: the active and high bits and its mask.
void ClearSignal(ZBWiiSystemValue::Shape* shape) {
    if (!shape) return;
    shape->ClearShapeFlags(kSignalBits);
    if (ZBWiiLogicValue::Logic* connector = dynamic_cast<ZBWiiLogicValue::Logic*>(shape)) connector->SetPlayerMask(0);
}
// The first connector of the list that belongs to the slot.
ZBWiiLogicValue::Logic* FindConnector(ZBWiiLogicValue* value, bool source, int32_t slot) {
    const int count = source ? value->GetSourceShapeCount() : value->GetReceiverShapeCount();
    for (int i = 0; i < count; i++) {
        ZBWiiSystemValue::Shape* shape = source ? value->GetSourceShape(i) : value->GetReceiverShape(i);
        if (!shape || shape->GetType() != ZBWiiSystemValue::KIND_RECT) continue;
        ZBWiiLogicValue::Logic* connector = dynamic_cast<ZBWiiLogicValue::Logic*>(shape);
        if (connector && connector->GetConnectionSlot() == slot) return connector;
    }
    return nullptr;
}
template <typename T>
T* Counted(T* object) {
    if (object) object->AddRef();
    return object;
}
}  // namespace zbwiilogic

void ZBWiiLogic::Connection::Switch() {
    if (!SourceConnector || !DestinationConnector) return;
    const uint32_t source = SourceConnector->GetShapeFlags();
    const uint32_t destination = DestinationConnector->GetShapeFlags();
    if (!(source & ZBWiiLogicValue::SIGNAL_ACTIVE) || !(destination & ZBWiiLogicValue::SIGNAL_ACTIVE)) return;
    DestinationConnector->SetShapeFlags((destination & ~uint32_t(ZBWiiLogicValue::SIGNAL_HIGH)) |
                                        (source & ZBWiiLogicValue::SIGNAL_HIGH));
    // The mask travels with the bit, also when the signal is low.
    DestinationConnector->SetPlayerMask(SourceConnector->GetPlayerMask());
}

ZBWiiLogic::ZBWiiLogic() : m_Step(0) {
    m_aConnections.SetGrow(8);
    m_apEndConnections.SetGrow(8);
    m_apLogicParts.SetGrow(8);
    m_SystemName = zbwiilogic::SystemName();
}

ZBWiiLogic::~ZBWiiLogic() { ReleaseGraph(); }

void ZBWiiLogic::Serialize(FArchive& archive) { ZBWiiSystem::Serialize(archive); }
void ZBWiiLogic::PostLoad() { ZBWiiSystem::PostLoad(); }

int ZBWiiLogic::Init(ZBWiiGame* game) {
    ZBWiiSystem::Init(game);
    return 1;
}

void ZBWiiLogic::Exit() { ZBWiiSystem::Exit(); }

void ZBWiiLogic::Start(FLevel* level) {
    using namespace zbwiilogic;
    ZBWiiSystem::Start(level);
    // A second start without a stop begins from an empty graph.
    ReleaseGraph();
    if (!level) return;
    const FName system = SystemName();
    for (FLevel::Iterator it = level->Begin(ZBWiiPart::StaticGetClass(), kAnyFlags); it; ++it) {
        ZBWiiPart* part = static_cast<ZBWiiPart*>(*it);
        if (part->IsSystemRelevant(system)) m_apLogicParts.PushBack(Counted(part));
    }
    for (FLevel::Iterator it = level->Begin(ZBWiiLogicWire::StaticGetClass(), kAnyFlags); it; ++it) {
        ZBWiiLogicWire* wire = static_cast<ZBWiiLogicWire*>(*it);
        if (wire->GetLogicWireType() == ZBWiiLogicWire::WIRE_INFO) continue;
        ZBWiiPart* source = nullptr;
        ZBWiiPart* destination = nullptr;
        int32_t sourceSlot = -1;
        int32_t destinationSlot = -1;
        for (int i = 0; i < wire->GetConnectSlotCount(); i++) {
            if (wire->GetConnectSlotType(i) == ZBWiiPart::SLOT_PLUG) {
                destination = wire->GetConnectSlotPart(i);
                destinationSlot = wire->GetConnectSlotPartSlot(i);
            } else if (wire->GetConnectSlotType(i) == ZBWiiPart::SLOT_SOCKET) {
                source = wire->GetConnectSlotPart(i);
                sourceSlot = wire->GetConnectSlotPartSlot(i);
            }
        }
        if (!source || !destination || sourceSlot < 0 || destinationSlot < 0) continue;
        ZBWiiLogicValue* sourceValue = LogicValueOf(source, system);
        ZBWiiLogicValue* destinationValue = LogicValueOf(destination, system);
        ZBWiiLogicValue* wireValue = LogicValueOf(wire, system);
        if (!sourceValue || !destinationValue) continue;
        ZBWiiLogicValue::Wire* wireShape =
            wireValue ? dynamic_cast<ZBWiiLogicValue::Wire*>(wireValue->GetSourceShape(0)) : nullptr;
        ZBWiiLogicValue::Logic* sourceConnector = FindConnector(sourceValue, true, sourceSlot);
        ZBWiiLogicValue::Logic* destinationConnector = FindConnector(destinationValue, false, destinationSlot);
        if (!sourceConnector || !destinationConnector) continue;
        if (wireShape) wireShape->RaiseShapeFlags(ZBWiiLogicValue::SIGNAL_ACTIVE);
        sourceConnector->RaiseShapeFlags(ZBWiiLogicValue::SIGNAL_ACTIVE);
        destinationConnector->RaiseShapeFlags(ZBWiiLogicValue::SIGNAL_ACTIVE);
        const int index = m_aConnections.Add(1);
        Connection& connection = m_aConnections[index];
        connection.SourcePart = Counted(source);
        connection.DestinationPart = Counted(destination);
        connection.SourceConnector = Counted(sourceConnector);
        connection.DestinationConnector = Counted(destinationConnector);
        connection.WireShape = Counted(wireShape);
        connection.PrevConnections.SetGrow(8);
    }
    // Nothing is appended from here on, so pointers into the array hold.
    const int count = m_aConnections.GetCount();
    for (int i = 0; i < count; i++) {
        for (int j = 0; j < count; j++) {
            if (j != i && m_aConnections[i].SourcePart == m_aConnections[j].DestinationPart) {
                m_aConnections[i].PrevConnections.PushBackUnique(&m_aConnections[j]);
            }
        }
    }
    for (int i = 0; i < count; i++) {
        bool fed = false;
        for (int j = 0; j < count && !fed; j++) fed = j != i && m_aConnections[j].SourcePart == m_aConnections[i].DestinationPart;
        if (!fed) m_apEndConnections.PushBackUnique(&m_aConnections[i]);
    }
    // The walk reaches each connection once a step, so its stack never
    // holds more than every connection and the end it started from.
    m_aStack.Resize(count + 1, 1);
    m_Step = 0;
}

void ZBWiiLogic::Evaluate(Connection* connection) {
    connection->SourcePart->TestLogic();
    connection->Switch();
    if (ZBWiiLogicValue::Wire* wire = connection->WireShape) {
        wire->ClearShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
        if ((connection->SourceConnector->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) &&
            (connection->DestinationConnector->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH)) {
            wire->RaiseShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
        }
    }
}

void ZBWiiLogic::CheckPrevConnections(Connection* connection) {
    // Depth first, as a recursion over the previous connections would go,
    // but on the system's own stack: a chain of thousands of wires needs no
    // thread stack. The stack was sized for the graph when it was built.
    if (m_aStack.GetCount() == 0) return;
    Frame* stack = m_aStack.GetData();
    int depth = 0;
    stack[depth++] = Frame{connection, 0};
    while (depth > 0) {
        Frame& top = stack[depth - 1];
        if (top.Next < top.Current->PrevConnections.GetCount()) {
            Connection* previous = top.Current->PrevConnections[top.Next++];
            if (previous->VisitedStep != m_Step) {
                previous->VisitedStep = m_Step;
                stack[depth++] = Frame{previous, 0};
            }
            continue;
        }
        Connection* done = top.Current;
        depth--;
        Evaluate(done);
    }
}

void ZBWiiLogic::Tick(float dt, uint32_t step) {
    ZBWiiSystem::Tick(dt, step);
    // A new mark for this step; when the numbers wrap, the old marks go.
    if (++m_Step == 0) {
        for (int i = 0; i < m_aConnections.GetCount(); i++) m_aConnections[i].VisitedStep = 0;
        m_Step = 1;
    }
    for (int i = 0; i < m_apEndConnections.GetCount(); i++) CheckPrevConnections(m_apEndConnections[i]);
}

void ZBWiiLogic::ReleaseGraph() {
    for (int i = 0; i < m_apLogicParts.GetCount(); i++) m_apLogicParts[i]->Release();
    for (int i = 0; i < m_aConnections.GetCount(); i++) {
        Connection& connection = m_aConnections[i];
        FtSafeRelease(connection.WireShape);
        FtSafeRelease(connection.SourceConnector);
        FtSafeRelease(connection.DestinationConnector);
        FtSafeRelease(connection.SourcePart);
        FtSafeRelease(connection.DestinationPart);
    }
    m_apEndConnections.Empty(0);
    m_apLogicParts.Empty(0);
    m_aConnections.Empty(0);
    m_aStack.Empty(0);
}

void ZBWiiLogic::Stop(FLevel* level) {
    using namespace zbwiilogic;
    const FName system = SystemName();
    for (int i = 0; i < m_apLogicParts.GetCount(); i++) {
        ZBWiiLogicValue* value = LogicValueOf(m_apLogicParts[i], system);
        if (!value) continue;
        // The player masks go too: a mask left from this run would reach
        // the gates of the next one before its first copy and credit
        // players who did nothing in it.
        for (int s = 0; s < value->GetSourceShapeCount(); s++) ClearSignal(value->GetSourceShape(s));
        for (int s = 0; s < value->GetReceiverShapeCount(); s++) ClearSignal(value->GetReceiverShape(s));
    }
    for (int i = 0; i < m_aConnections.GetCount(); i++) {
        if (m_aConnections[i].WireShape) m_aConnections[i].WireShape->ClearShapeFlags(kSignalBits);
    }
    ReleaseGraph();
    ZBWiiSystem::Stop(level);
}

void ZBWiiLogic::UpdateVisualizationData() {
    m_Lines.Empty(-1);
    m_Texts.Empty(-1);
}

FColorVec4 ZBWiiLogic::GetColor() const { return FColorVec4(1.0f, 0.5f, 0.5f, 1.0f); }
int ZBWiiLogic::GetLineCount() const { return m_Lines.GetCount() / 2; }
const FVector3* ZBWiiLogic::GetLinePtr() const { return m_Lines.GetCount() ? m_Lines.GetData() : nullptr; }
int ZBWiiLogic::GetTextCount() const { return m_Texts.GetCount(); }
const ZBWiiSystem::Text* ZBWiiLogic::GetTextPtr() const { return m_Texts.GetCount() ? m_Texts.GetData() : nullptr; }
