/*
 * Supplies scriptable logic gates and the kit that wires them up in a test level. Each gate takes
 * a number when constructed, and that number leads to its rule and call count in a table shared by
 * the process, while a second shared list records the order in which gates were tested. The kit
 * resets this state, loads the wire storage and makes the gate model with its tags before anything
 * is spawned. Parts are then joined by connecting each wire end on both sides. Teardown runs from
 * connections to parts to classes.
 */
#include "support/game/logicdouble.h"

#include <map>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/render/wiishader.h"
#include "game/parts/zbwiiclasslookup.h"
#include "support/memoryfiles.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

FIMPLEMENT_CLASS(ZBWiiTestGate, ZBWiiPart)

namespace logicdouble {
std::map<int32_t, ZBWiiTestGate::Script>& Scripts() {
    // Function-local statics are built on first use, so gates can reach them whatever the
    // initialisation order of other files.
    static std::map<int32_t, ZBWiiTestGate::Script> scripts;
    return scripts;
}
int32_t& NextNumber() {
    static int32_t next = 0;
    return next;
}
FMatrix4 At(float x, float y) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, 0.0f);
    return m;
}
// The slot of the i-th connector of the list.
int SlotOf(const ZBWiiLogicValue::Logic* connector) { return connector ? connector->GetConnectionSlot() : -1; }

// The storage "LogicWire" as the game loads it: a model of five parts on
// their own meshes and Wii shaders, and the on, off and info shaders.
void WriteWireStorage(MemoryFiles* files) {
    // A storage left loaded by an earlier kit is used again, so neither the file nor its objects
    // are made twice.
    if (FStorage::StaticFindStorage(FName("LogicWire"))) return;
    std::vector<uint8_t> bytes;
    {
        StorageBuilder builder("LogicWire");
        TestObjectMaker maker(&builder);
        FMesh* strip = BuildTestQuad(maker, "WireStrip", 0.0f, -0.05f, 1.0f, 0.05f, 0.0f);
        FWiiShader* partShader = maker.Make<FWiiShader>("WirePartShader");
        FWiiShader* digits = maker.Make<FWiiShader>("DigitShader");
        FSimpleModel* model = maker.Make<FSimpleModel>("LogicWireModel");
        // The five parts share one quad mesh; the wire and arrow share one shader and the three
        // billboards another.
        model->AddPart(FName("Wire"), strip, partShader);
        model->AddPart(FName("Arrow"), strip, partShader);
        model->AddPart(FName("BillBoard0"), strip, digits);
        model->AddPart(FName("BillBoard1"), strip, digits);
        model->AddPart(FName("BillBoard2"), strip, digits);
        FObject* on = maker.Make<FWiiShader>("LogicWireOnShader");
        FObject* off = maker.Make<FWiiShader>("LogicWireOffShader");
        FObject* info = maker.Make<FWiiShader>("LogicWireInfoShader");
        // The braced list needs a single element type, hence the casts to FObject*. These
        // references are dropped before the build, which therefore relies on the builder to keep
        // the objects alive.
        for (FObject* object : {static_cast<FObject*>(strip), static_cast<FObject*>(partShader),
                                static_cast<FObject*>(digits), static_cast<FObject*>(model), on, off, info}) {
            object->Release();
        }
        bytes = builder.Build();
    }
    files->Add(L"Parts/logicwire.ovs", bytes);
    FStorage::StaticLoadStorage(L"Parts/logicwire.ovs", 0, 0);
}
}  // namespace logicdouble

// ---- the gate ------------------------------------------------------------------------

ZBWiiTestGate::ZBWiiTestGate() : m_Number(logicdouble::NextNumber()++) {}

// The first access creates the entry with the keep rule and a count of zero. The reference stays
// valid while other gates add theirs, because a map does not move its elements, but it dies with
// ResetScripts.
ZBWiiTestGate::Script& ZBWiiTestGate::script() { return logicdouble::Scripts()[m_Number]; }

std::vector<std::string>& ZBWiiTestGate::Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Call this only with no gate alive: numbering restarts at 0, so a surviving gate 0 would share
// its script with the next gate made.
void ZBWiiTestGate::ResetScripts() {
    logicdouble::Scripts().clear();
    logicdouble::NextNumber() = 0;
    Calls().clear();
}

// The logic value is attached to the part and set on the logic base before any connector is added.
// All logic inputs use the same tag, so they differ by slot and not by place.
void ZBWiiTestGate::Build(int inputs, bool info) {
    ZBWiiLogicValue* value = new (this, FName::NONE, FName::NONE, 0) ZBWiiLogicValue();
    value->SetSystemName(FName("LogicSystem"));
    AddSystemValue(FName("LogicSystem"), value);
    SetLogicValue(value);
    value->Release();
    for (int i = 0; i < inputs; i++) AddLogicInShape(this, TAG_LOGIC_IN);
    AddLogicOutShape(this, TAG_LOGIC_OUT);
    if (info) {
        AddInfoInShape(this, TAG_INFO_IN);
        AddInfoOutShape(this, TAG_INFO_OUT);
    }
}

int ZBWiiTestGate::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // A refused connection returns 0 before the fresh-connector step, so it adds no connectors.
    if (!ConnectUsual(slot, partnerSlot, partner, state)) return 0;
    AddFreshConnectors(this, TAG_LOGIC_OUT, TAG_INFO_OUT, TAG_INFO_IN);
    return 1;
}

// This and the next three lookups give -1 when the list returns no connector for the index.
int ZBWiiTestGate::LogicInSlot(int i) const { return logicdouble::SlotOf(GetLogicIn(i)); }
int ZBWiiTestGate::LogicOutSlot(int i) const { return logicdouble::SlotOf(GetLogicOut(i)); }
int ZBWiiTestGate::InfoInSlot(int i) const { return logicdouble::SlotOf(GetInfoIn(i)); }
int ZBWiiTestGate::InfoOutSlot(int i) const { return logicdouble::SlotOf(GetInfoOut(i)); }

// Only the signal bit changes among the shape flags. The mask is written for low outputs as well.
void ZBWiiTestGate::SetOutputs(bool high, uint32_t mask) {
    for (int i = 0; i < GetLogicOutCount(); i++) {
        ZBWiiLogicValue::Logic* out = GetLogicOut(i);
        if (high) {
            out->RaiseShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
        } else {
            out->ClearShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
        }
        out->SetPlayerMask(mask);
    }
}

void ZBWiiTestGate::TestLogic() {
    Script& s = script();
    // Counting and noting come before the rule is looked at, so a gate that keeps its outputs is
    // still recorded.
    s.tests++;
    Calls().push_back(static_cast<const char*>(GetName()));
    if (s.rule == RULE_KEEP) return;
    bool high = false;
    uint32_t mask = 0;
    if (s.rule == RULE_OR) {
        // The loop does not stop at the first high input, since the masks of low inputs count too:
        // a low input with mask 1 and a high one with mask 2 give a high output with mask 3.
        // Without inputs the output is low with mask 0.
        for (int i = 0; i < GetLogicInCount(); i++) {
            if (GetLogicIn(i)->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) high = true;
            mask |= GetLogicIn(i)->GetPlayerMask();
        }
    } else if (GetLogicInCount() > 0) {
        // The inverse looks at the first input alone and passes its mask on unchanged. A gate
        // without inputs skips this and stays low with mask 0, not high.
        high = !(GetLogicIn(0)->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH);
        mask = GetLogicIn(0)->GetPlayerMask();
    }
    SetOutputs(high, mask);
}

// ---- the kit -------------------------------------------------------------------------

LogicKit::LogicKit(PartWorld* world) : m_pWorld(world), m_pGateModel(nullptr), m_pProducerClass(nullptr) {
    ZBWiiTestGate::ResetScripts();
    ZBWiiTestGate::StaticGetClass();
    ZBWiiLogicWire::StaticGetClass();
    logicdouble::WriteWireStorage(world->harness->files);
    FSimpleModel* model = static_cast<FSimpleModel*>(
        FObject::StaticConstructObject(FSimpleModel::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    // The tags must be added in the order of the TAG values, because Build names them by index:
    // "LogicOut" is 0 and "InfoIn" is 3.
    model->AddTag(FName("LogicOut"), logicdouble::At(0.5f, 0.0f));
    model->AddTag(FName("LogicIn"), logicdouble::At(-0.5f, 0.0f));
    model->AddTag(FName("InfoOut"), logicdouble::At(0.5f, 0.25f));
    model->AddTag(FName("InfoIn"), logicdouble::At(-0.5f, 0.25f));
    m_pGateModel = model;
    // The producer double: gates under the producer's class name.
    m_pProducerClass = MakeClassDouble<ZBWiiTestGate>("ZBWiiLogicProducer");
    ZBWiiClassLookup::Clear();
}

LogicKit::~LogicKit() {
    // Connections go while the parts on both ends still exist, and parts go before the model and
    // classes they use. The producer class, whose objects are gates, is freed before the gate
    // class is unregistered. The scripts are reset last, when no gate is left to use its number.
    m_pWorld->FreeConnections();
    if (m_pWorld->level) m_pWorld->level->Empty();
    FtSafeRelease(m_pGateModel);
    ZBWiiClassLookup::Clear();
    FreeClassDouble(m_pProducerClass);
    ZBWiiTestGate::StaticUnregisterClass();
    ZBWiiTestGate::ResetScripts();
}

ZBWiiTestGate* LogicKit::Gate(const char* name, const FVector2& position, int inputs, bool info) {
    FEntity* entity = m_pWorld->level->SpawnEntity(ZBWiiTestGate::StaticGetClass(), FName(name), nullptr,
                                                   FVector3(position.x, position.y, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    ZBWiiTestGate* gate = static_cast<ZBWiiTestGate*>(entity);
    gate->SetModel(m_pGateModel);
    gate->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    gate->UpdateTransform();
    // Build comes after the model and transform are in place, as its connectors refer to the
    // model's tags.
    gate->Build(inputs, info);
    return gate;
}

// Unlike Gate, this raises no visible flag and always builds one logic input and the info pair.
// The cast holds because the producer class makes gates.
ZBWiiTestGate* LogicKit::Producer(const char* name, const FVector2& position) {
    FEntity* entity = m_pWorld->level->SpawnEntity(m_pProducerClass, FName(name), nullptr,
                                                   FVector3(position.x, position.y, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    ZBWiiTestGate* gate = static_cast<ZBWiiTestGate*>(entity);
    gate->SetModel(m_pGateModel);
    gate->UpdateTransform();
    gate->Build(1, true);
    return gate;
}

ZBWiiLogicWire* LogicKit::NewWire(const char* name) {
    // The wire is constructed first and then spawned as an existing object, so the load-at-once
    // flag can be given at construction. After the release the pointer is borrowed from the level.
    ZBWiiLogicWire* wire = static_cast<ZBWiiLogicWire*>(FObject::StaticConstructObject(
        ZBWiiLogicWire::StaticGetClass(), nullptr, FName(name), FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
    m_pWorld->level->SpawnEntity(wire, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    wire->Release();
    return wire;
}

void LogicKit::AttachOutput(ZBWiiLogicWire* wire, ZBWiiPart* from, int slot) {
    // Each side is told its own slot first and its partner's second. With wire slot 1 and part
    // slot 4, the wire gets (1, 4) and the part gets (4, 1).
    wire->Connect(wire->GetOutputSlot(), slot, from, ZBWiiPart::SLOT_CONNECTED);
    from->Connect(slot, wire->GetOutputSlot(), wire, ZBWiiPart::SLOT_CONNECTED);
}

void LogicKit::AttachInput(ZBWiiLogicWire* wire, ZBWiiPart* to, int slot) {
    wire->Connect(wire->GetInputSlot(), slot, to, ZBWiiPart::SLOT_CONNECTED);
    to->Connect(slot, wire->GetInputSlot(), wire, ZBWiiPart::SLOT_CONNECTED);
}

// Connecting a gate may give it fresh connectors, so ask it again for a free slot before attaching
// another wire.
ZBWiiLogicWire* LogicKit::Wire(ZBWiiPart* from, int outSlot, ZBWiiPart* to, int inSlot, const char* name) {
    ZBWiiLogicWire* wire = NewWire(name);
    AttachOutput(wire, from, outSlot);
    AttachInput(wire, to, inSlot);
    return wire;
}

// The slot is the wire's own, not that of the part at the other end.
void LogicKit::Detach(ZBWiiLogicWire* wire, int wireSlot) { DetachBothSides(wire, wireSlot); }
