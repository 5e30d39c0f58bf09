/*
 * Works out which way air moves through each ball tube by walking the joined tubes and adding up
 * the powered blowers met. Start gathers the parts into one list and links neighbours by pointers
 * into that list, so nothing may be appended to it during a run. Tick zeroes the side forces,
 * walks out of both ends of each assembly and turns the two sums into ends and flow on the part's
 * tube value. A positive side force means air comes in at that end, a negative one that it goes
 * out there.
 */
#include "game/systems/zbwiitube.h"

#include <cmath>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiitubebase.h"
#include "game/systems/zbwiitubevalue.h"

FIMPLEMENT_CLASS(ZBWiiTube, ZBWiiSystem)

namespace zbwiitube {
// A blower drives air only above this electricity level.
constexpr float kLeastPower = 0.001f;

// The partner joined at the slot when the slot counts as connected.
inline ZBWiiPart* Joined(const ZBWiiPart* part, int slot) {
    if (slot < 0 || part->GetConnectSlotState(slot) != ZBWiiPart::SLOT_CONNECTED) return nullptr;
    return part->GetConnectSlotPart(slot);
}

inline bool IsFunnel(const ZBWiiTubeBase* part) { return ZBWiiClassLookup::IsExactly(part, ZBWiiClassLookup::FUNNEL); }
}  // namespace zbwiitube

ZBWiiTube::ZBWiiTube() {
    // ValueOf looks up each part's value under this name, so it has to match the name the tube
    // parts register theirs with.
    m_SystemName = FName("TubeSystem");
    m_aAssemblies.SetGrow(8);
    m_apBlowers.SetGrow(8);
}

ZBWiiTube::~ZBWiiTube() {
    m_apBlowers.Empty(0);
    m_aAssemblies.Empty(0);
}

void ZBWiiTube::Serialize(FArchive& archive) { ZBWiiSystem::Serialize(archive); }
void ZBWiiTube::PostLoad() { ZBWiiSystem::PostLoad(); }
int ZBWiiTube::Init(ZBWiiGame* game) {
    ZBWiiSystem::Init(game);
    return 1;
}
void ZBWiiTube::Exit() { ZBWiiSystem::Exit(); }

int32_t ZBWiiTube::TypeOf(const ZBWiiTubeBase* part) {
    // The match is on the exact class, so a class derived from the blower becomes TYPE_OTHER and
    // drives no air.
    if (ZBWiiClassLookup::IsExactly(part, ZBWiiClassLookup::BLOWER)) return TYPE_BLOWER;
    if (ZBWiiClassLookup::IsExactly(part, ZBWiiClassLookup::TUBE_STRAIGHT)) return TYPE_STRAIGHT;
    if (ZBWiiClassLookup::IsExactly(part, ZBWiiClassLookup::TUBE_CURVED)) return TYPE_CURVED;
    if (ZBWiiClassLookup::IsExactly(part, ZBWiiClassLookup::TUBE_TILTING)) return TYPE_TILTING;
    return TYPE_OTHER;
}

bool ZBWiiTube::IsPowered(const ZBWiiTubeBase* part) {
    ZBWiiSystemValue* value = part ? part->GetSystemValue(FName("ElectricitySystem")) : nullptr;
    if (!value || !value->IsKindOf(ZBWiiElectricityValue::StaticGetClass())) return false;
    // Power is read from the first receiver shape alone; a missing record, or one of another type,
    // casts to null and counts as no power.
    const ZBWiiSystemValue::Shape* input = value->GetReceiverShape(0);
    const auto* data = input ? dynamic_cast<const ZBWiiElectricityValue::Data*>(input->GetShapeData()) : nullptr;
    // A level that is not a number powers nothing.
    return data && data->Level > zbwiitube::kLeastPower;
}

ZBWiiTubeValue* ZBWiiTube::ValueOf(const ZBWiiTubeBase* part) const {
    ZBWiiSystemValue* value = part ? part->GetSystemValue(m_SystemName) : nullptr;
    if (!value || !value->IsKindOf(ZBWiiTubeValue::StaticGetClass())) return nullptr;
    return static_cast<ZBWiiTubeValue*>(value);
}

void ZBWiiTube::Start(FLevel* level) {
    ZBWiiSystem::Start(level);
    m_aAssemblies.Empty(-1);
    m_apBlowers.Empty(-1);
    if (!level) return;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) || entity->GetEntityFlags() == 0) continue;
        if (!entity->IsKindOf(ZBWiiTubeBase::StaticGetClass())) continue;
        ZBWiiTubeBase* part = static_cast<ZBWiiTubeBase*>(entity);
        if ((part->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE) || !part->IsVisible()) continue;
        TubeAssembly assembly;
        assembly.Part = part;
        assembly.Type = TypeOf(part);
        m_aAssemblies.PushBack(assembly);
    }
    // The list is complete: references into it hold until Stop.
    for (int i = 0; i < m_aAssemblies.GetCount(); i++) {
        if (m_aAssemblies[i].Type == TYPE_BLOWER) m_apBlowers.PushBack(&m_aAssemblies[i]);
    }
    // Without a blower no links are needed, since Tick then returns before it walks them.
    if (m_apBlowers.GetCount() == 0) return;
    for (int i = 0; i < m_aAssemblies.GetCount(); i++) ConnectTubeAssembly(&m_aAssemblies[i]);
}

void ZBWiiTube::Stop(FLevel* level) {
    m_aAssemblies.Empty(-1);
    m_apBlowers.Empty(-1);
    ZBWiiSystem::Stop(level);
}

void ZBWiiTube::ConnectTubeAssembly(TubeAssembly* a) {
    using namespace zbwiitube;
    // Funnels are linked neither from here nor in the loop below, so a tube end joined to a funnel
    // keeps a null neighbour and later counts as open.
    if (!a || !a->Part || IsFunnel(a->Part)) return;
    const int a1 = a->Part->GetTubeSlot1(), a2 = a->Part->GetTubeSlot2();
    if (a1 == -1 || a2 == -1) return;
    ZBWiiPart* c1 = Joined(a->Part, a1);
    ZBWiiPart* c2 = Joined(a->Part, a2);
    if (!c1 && !c2) return;
    for (int i = 0; i < m_aAssemblies.GetCount(); i++) {
        TubeAssembly* b = &m_aAssemblies[i];
        if (b == a || !b->Part || IsFunnel(b->Part)) continue;
        const int b1 = b->Part->GetTubeSlot1(), b2 = b->Part->GetTubeSlot2();
        // A link needs both sides to agree: b's slot holds a's part and a's slot holds b's.
        // Testing each end of b against each end of a covers every pairing of ends, also two tubes
        // joined at both ends. The comma keeps both assignments under the one test.
        if (b1 >= 0 && Joined(b->Part, b1) == a->Part) {
            if (b->Part == c1) b->Neighbour1 = a, a->Neighbour1 = b;
            if (b->Part == c2) b->Neighbour1 = a, a->Neighbour2 = b;
        }
        if (b2 >= 0 && Joined(b->Part, b2) == a->Part) {
            if (b->Part == c1) b->Neighbour2 = a, a->Neighbour1 = b;
            if (b->Part == c2) b->Neighbour2 = a, a->Neighbour2 = b;
        }
    }
}

void ZBWiiTube::GetWindForceOnSlot(TubeAssembly* start, TubeAssembly* current, TubeAssembly* from, int slot, float* force) {
    if (!current || !force) return;
    // A chain visits each assembly at most once before it ends or comes back
    // to the start; links that disagree (a damaged level) cannot make it longer.
    for (int steps = 0; current && steps <= m_aAssemblies.GetCount(); steps++) {
        // The walk leaves by the neighbour it did not come from. Starting away from an open end 1,
        // from is null and equal to Neighbour1, so Neighbour2 is taken.
        TubeAssembly* next = current->Neighbour1;
        if (next == from) next = current->Neighbour2;
        // Entering a blower by its end 1 means walking against the air it pushes out there, so
        // that air comes towards the start and counts +1. Entering by end 2 counts -1, because the
        // blower draws air away from the start.
        if (current->Type == TYPE_BLOWER && IsPowered(current->Part)) {
            *force += slot == current->Part->GetTubeSlot1() ? 1.0f : -1.0f;
        }
        // Stopping at start keeps the first member of a ring from being counted twice.
        if (!next || next == start) return;
        const int s = next->Neighbour1 == current ? next->Part->GetTubeSlot1() : next->Part->GetTubeSlot2();
        from = current;
        current = next;
        slot = s;
    }
}

void ZBWiiTube::SetAssemblyDirection(TubeAssembly* q) {
    if (!q || !q->Part) return;
    ZBWiiTubeValue* value = ValueOf(q->Part);
    // A part without its tube record takes no direction; walks pass through it.
    if (!value) return;
    value->AddRef();
    // The tests below write just the ends that have a push, so last step's ends must go first.
    value->Clear(0.0f);
    const int slot1 = q->Part->GetTubeSlot1(), slot2 = q->Part->GetTubeSlot2();
    // Passing Neighbour1 as from sends this walk out of end 2, hence the sum goes to SideForce2;
    // the next line is the mirror. Both walks begin with q itself, so a lone powered blower gets
    // SideForce2 +1 and SideForce1 -1.
    GetWindForceOnSlot(q, q, q->Neighbour1, slot1, &q->SideForce2);
    GetWindForceOnSlot(q, q, q->Neighbour2, slot2, &q->SideForce1);
    // A side with no net push takes the opposite of the other, since air that enters one end
    // leaves by the other. A plain tube whose end 1 meets a powered blower's end 1 gets +1 there,
    // then -1 at its unjoined end 2, which becomes the open outflow end.
    if (q->SideForce1 == 0.0f && q->SideForce2 != 0.0f) q->SideForce1 = -q->SideForce2;
    if (q->SideForce2 == 0.0f && q->SideForce1 != 0.0f) q->SideForce2 = -q->SideForce1;
    if (std::fabs(q->SideForce1) + std::fabs(q->SideForce2) > 0.0f) {
        if (q->SideForce1 < 0.0f) {
            value->OutflowEnd = slot1;
            if (!q->Neighbour1) value->OpenOutflowEnd = slot1;
        }
        if (q->SideForce1 > 0.0f) {
            value->InflowEnd = slot1;
            if (!q->Neighbour1) value->OpenInflowEnd = slot1;
        }
        if (q->SideForce2 < 0.0f) {
            value->OutflowEnd = slot2;
            if (!q->Neighbour2) value->OpenOutflowEnd = slot2;
        }
        if (q->SideForce2 > 0.0f) {
            value->InflowEnd = slot2;
            if (!q->Neighbour2) value->OpenInflowEnd = slot2;
        }
    }
    // Positive flow runs from end 2 to end 1: the lone blower gives 1 - (-1) = 2. Equal pushes
    // from both sides give 0.
    value->Flow = q->SideForce2 - q->SideForce1;
    value->Release();
}

void ZBWiiTube::Tick(float dt, uint32_t step) {
    ZBWiiSystem::Tick(dt, step);
    if (m_apBlowers.GetCount() == 0) return;
    for (int i = 0; i < m_aAssemblies.GetCount(); i++) {
        // GetWindForceOnSlot adds to these sums, so they must start each step at zero.
        m_aAssemblies[i].SideForce1 = 0.0f;
        m_aAssemblies[i].SideForce2 = 0.0f;
    }
    for (int i = 0; i < m_aAssemblies.GetCount(); i++) SetAssemblyDirection(&m_aAssemblies[i]);
}

void ZBWiiTube::UpdateVisualizationData() {
    m_Lines.Empty(-1);
    m_Texts.Empty(-1);
}

FColorVec4 ZBWiiTube::GetColor() const { return FColorVec4(1.0f, 0.5f, 0.5f, 1.0f); }
int ZBWiiTube::GetLineCount() const { return m_Lines.GetCount() / 2; }
const FVector3* ZBWiiTube::GetLinePtr() const { return ZBWiiSystem::GetLinePtr(); }
int ZBWiiTube::GetTextCount() const { return ZBWiiSystem::GetTextCount(); }
const ZBWiiSystem::Text* ZBWiiTube::GetTextPtr() const { return ZBWiiSystem::GetTextPtr(); }
