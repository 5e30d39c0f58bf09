/*
 * Spreads steam pressure through networks of joined boilers, pipes and machines. Start gathers the
 * assemblies, links them by index and walks out from each boiler not yet reached, so two boilers
 * in one network share a single pipe system. From then on Tick works on those lists alone: it sums
 * the pressures read from the parts' steam values, moves steam between the sums and writes
 * averages back. Because links and pipe systems hold indices into the assembly array, no entry may
 * be removed or reordered before the next Start.
 */
#include "game/systems/zbwiisteam.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/system/textdevice.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/systems/zbwiisteampipebase.h"
#include "game/systems/zbwiisteamvalue.h"

FIMPLEMENT_CLASS(ZBWiiSteam, ZBWiiSystem)

namespace zbwiisteam {
// The partner joined at the slot when the slot counts as connected.
inline ZBWiiPart* Joined(const ZBWiiPart* part, int slot) {
    if (slot < 0 || part->GetConnectSlotState(slot) != ZBWiiPart::SLOT_CONNECTED) return nullptr;
    return part->GetConnectSlotPart(slot);
}

// RemoveEntity leaves assemblies without a value; they add 0 to the sums.
inline float Pressure(const ZBWiiSteam::PipeAssembly& a) { return a.Value ? a.Value->Pressure : 0.0f; }
inline float Volume(const ZBWiiSteam::PipeAssembly& a) { return a.Value ? a.Value->Volume : 0.0f; }
}  // namespace zbwiisteam

ZBWiiSteam::ZBWiiSteam() : m_Warned(0) {
    m_SystemName = FName("SteamSystem");
    m_aPipeAssemblies.SetGrow(8);
    m_aPipeSystems.SetGrow(8);
}

ZBWiiSteam::~ZBWiiSteam() {
    m_aPipeSystems.Empty(0);
    m_aPipeAssemblies.Empty(0);
}

void ZBWiiSteam::Serialize(FArchive& archive) { ZBWiiSystem::Serialize(archive); }
void ZBWiiSteam::PostLoad() { ZBWiiSystem::PostLoad(); }
int ZBWiiSteam::Init(ZBWiiGame* game) {
    ZBWiiSystem::Init(game);
    return 1;
}
void ZBWiiSteam::Exit() { ZBWiiSystem::Exit(); }

uint32_t ZBWiiSteam::TypeOf(const ZBWiiSteamPipeBase* part) {
    using L = ZBWiiClassLookup;
    // Only the exact classes count. A class derived from one of them becomes TYPE_OTHER, which
    // adds no volume and gets no pressure but still passes the walk on and can leak at its open
    // slots.
    if (L::IsExactly(part, L::STEAM_BOILER)) return TYPE_BOILER;
    if (L::IsExactly(part, L::STEAM_PIPE_STRAIGHT)) return TYPE_STRAIGHT;
    if (L::IsExactly(part, L::STEAM_PIPE_CURVED)) return TYPE_CURVED;
    if (L::IsExactly(part, L::STEAM_PIPE_TPIECE)) return TYPE_TPIECE;
    if (L::IsExactly(part, L::STEAM_PIPE_VALVE)) return TYPE_VALVE;
    if (L::IsExactly(part, L::STEAM_MACHINE)) return TYPE_MACHINE;
    return TYPE_OTHER;
}

void ZBWiiSteam::Start(FLevel* level) {
    ZBWiiSystem::Start(level);
    m_aPipeAssemblies.Empty(-1);
    m_aPipeSystems.Empty(-1);
    m_Warned = 0;
    if (!level) return;
    std::vector<int> boilers;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) || entity->GetEntityFlags() == 0) continue;
        if (!entity->IsKindOf(ZBWiiSteamPipeBase::StaticGetClass())) continue;
        ZBWiiSteamPipeBase* part = static_cast<ZBWiiSteamPipeBase*>(entity);
        if ((part->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE) || !part->IsVisible()) continue;
        // A part whose record under the system's name is something else
        // stays out; its neighbours see an open slot.
        ZBWiiSystemValue* value = part->GetSystemValue(m_SystemName);
        if (!value || !value->IsKindOf(ZBWiiSteamValue::StaticGetClass())) continue;
        PipeAssembly assembly;
        assembly.Part = part;
        assembly.Type = TypeOf(part);
        assembly.Value = static_cast<ZBWiiSteamValue*>(value);
        for (int k = 0; k < part->GetPipeSlotCount(); k++) assembly.Links.PushBack(-1);
        const int index = m_aPipeAssemblies.PushBack(assembly);
        if (assembly.Type == TYPE_BOILER) boilers.push_back(index);
    }
    // Without a boiler no pipe system is formed, so the linking is skipped and every link stays
    // -1.
    if (boilers.empty()) return;
    // All links must stand before the first walk, since GetSystemVolume takes each -1 for an open
    // end.
    for (int i = 0; i < m_aPipeAssemblies.GetCount(); i++) ConnectPipeAssembly(i);
    for (int boiler : boilers) {
        // An earlier boiler's walk already took this one in as a producer; a second pipe system
        // would balance the same pipes twice in a step.
        if (m_aPipeAssemblies[boiler].Visited) continue;
        PipeSystem system;
        GetSystemVolume(boiler, &system);
        m_aPipeSystems.PushBack(system);
    }
}

void ZBWiiSteam::Stop(FLevel* level) { ZBWiiSystem::Stop(level); }

void ZBWiiSteam::RemoveEntity(FEntity* entity) {
    ZBWiiSystem::RemoveEntity(entity);
    if (!entity) return;
    for (int i = 0; i < m_aPipeAssemblies.GetCount(); i++) {
        PipeAssembly& a = m_aPipeAssemblies[i];
        if (static_cast<FEntity*>(a.Part) != entity) continue;
        // The entry stays as an empty shell, because links and pipe systems refer to assemblies by
        // index.
        a.Part = nullptr;
        a.Value = nullptr;
    }
}

void ZBWiiSteam::ConnectPipeAssembly(int index) {
    using namespace zbwiisteam;
    if (index < 0 || index >= m_aPipeAssemblies.GetCount()) return;
    PipeAssembly& a = m_aPipeAssemblies[index];
    if (!a.Part) return;
    const int slots = a.Links.GetCount();
    for (int k = 0; k < m_aPipeAssemblies.GetCount(); k++) {
        if (k == index) continue;
        PipeAssembly& b = m_aPipeAssemblies[k];
        if (!b.Part) continue;
        for (int sa = 0; sa < slots; sa++) {
            // Both parts must name each other at a connected slot. Start calls this for every
            // index, so a joined pair is met twice and the second meeting writes the same links
            // again.
            if (Joined(a.Part, a.Part->GetPipeSlot(sa)) != b.Part) continue;
            for (int sb = 0; sb < b.Links.GetCount(); sb++) {
                if (Joined(b.Part, b.Part->GetPipeSlot(sb)) != a.Part) continue;
                a.Links[sa] = k;
                b.Links[sb] = index;
            }
        }
    }
}

void ZBWiiSteam::GetSystemVolume(int index, PipeSystem* system) {
    using namespace zbwiisteam;
    if (!system || index < 0 || index >= m_aPipeAssemblies.GetCount()) return;
    // Depth first over the links in slot order, on a stack of its own: each
    // frame is an assembly and the next link to follow.
    std::vector<std::pair<int, int>> stack;
    // Books an assembly under its type, counts its open slots and pushes it on the stack. Marking
    // it visited on entry stops a ring of pipes from being walked forever or counted twice.
    // Volumes are read here once, so a volume changed later in the run does not reach the pipe
    // system's sums.
    auto enter = [&](int row) {
        PipeAssembly& a = m_aPipeAssemblies[row];
        switch (a.Type) {
            case TYPE_STRAIGHT:
            case TYPE_CURVED:
            case TYPE_TPIECE:
            case TYPE_VALVE:
                system->Pipes.PushBack(row);
                system->PipeVolume += Volume(a);
                break;
            case TYPE_BOILER:
                system->Producers.PushBack(row);
                system->ProducerVolume += Volume(a);
                break;
            case TYPE_MACHINE:
                system->Consumers.PushBack(row);
                system->ConsumerVolume += Volume(a);
                break;
            default:
                break;
        }
        for (int s = 0; s < a.Links.GetCount(); s++) {
            if (a.Links[s] != -1) continue;
            system->OpenEnds.PushBack(row);
            system->OpenVolume = std::fmin(std::fmax(system->OpenVolume + OPEN_END_VOLUME, 0.0f), FLT_MAX);
        }
        a.Visited = 1;
        stack.emplace_back(row, 0);
    };
    enter(index);
    while (!stack.empty()) {
        // These are references into the stack, and enter may move its storage. The link is
        // therefore copied and next advanced before enter is called, and neither reference is used
        // after it.
        auto& [row, next] = stack.back();
        const FTArray<int32_t>& links = m_aPipeAssemblies[row].Links;
        if (next >= links.GetCount()) {
            stack.pop_back();
            continue;
        }
        const int32_t link = links[next++];
        if (link >= 0 && link < m_aPipeAssemblies.GetCount() && !m_aPipeAssemblies[link].Visited) enter(link);
    }
}

bool ZBWiiSteam::TickSystem(PipeSystem& sys) {
    using namespace zbwiisteam;
    float p = 0.0f, s = 0.0f, c = 0.0f;
    for (int i = 0; i < sys.Producers.GetCount(); i++) p += Pressure(m_aPipeAssemblies[sys.Producers[i]]);
    for (int i = 0; i < sys.Pipes.GetCount(); i++) s += Pressure(m_aPipeAssemblies[sys.Pipes[i]]);
    for (int i = 0; i < sys.Consumers.GetCount(); i++) c += Pressure(m_aPipeAssemblies[sys.Consumers[i]]);
    // Counted anew each step, because a valve may open or close during the run while OpenEnds
    // stays fixed.
    sys.OpenVolume = 0.0f;
    int32_t open = 0;
    for (int i = 0; i < sys.OpenEnds.GetCount(); i++) {
        const PipeAssembly& a = m_aPipeAssemblies[sys.OpenEnds[i]];
        // A valve's free slot leaks only while the valve is open.
        if (a.Type == TYPE_VALVE && a.Value && !(a.Value->Diameter > 0.0f)) continue;
        open++;
        sys.OpenVolume = std::fmin(sys.OpenVolume + OPEN_END_VOLUME, FLT_MAX);
    }
    const float producers = float(sys.Producers.GetCount());
    const float consumers = float(sys.Consumers.GetCount());
    const float pipes = float(sys.Pipes.GetCount());
    if (!std::isfinite(p) || !std::isfinite(s) || !std::isfinite(c) || !std::isfinite(sys.PipeVolume) ||
        !std::isfinite(sys.ConsumerVolume)) {
        return false;
    }
    // Feeding.
    if (sys.PipeVolume > 0.0f) s = s + (p - s) * 0.5f * producers / sys.PipeVolume;
    // Leaking.
    if (sys.OpenVolume > 0.0f && sys.PipeVolume > 0.0f) s = s - s * 0.5f * float(open) / sys.PipeVolume;
    // Consuming.
    if (sys.ConsumerVolume > 0.0f && sys.PipeVolume > 0.0f) {
        // The flow j leaves the pipes and enters the machines, each side scaled by its own volume.
        // With s = 20, c = 0, one machine, pipe volume 10 and machine volume 5, j is 10, s falls
        // to 19 and c rises to 2.
        const float j = (s - c) * 0.5f * consumers;
        s = s - j / sys.PipeVolume;
        c = c + j / sys.ConsumerVolume;
    }
    // Averaging.
    if (c > 0.0f && consumers > 0.0f) c = c / consumers;
    if (s > 0.0f && pipes > 0.0f) s = s / pipes;
    // Checked again because the steps above can overflow even from finite input; nothing has been
    // written yet.
    if (!std::isfinite(s) || !std::isfinite(c)) return false;
    for (int i = 0; i < sys.Pipes.GetCount(); i++) {
        if (ZBWiiSteamValue* v = m_aPipeAssemblies[sys.Pipes[i]].Value) v->Pressure = s;
    }
    for (int i = 0; i < sys.Consumers.GetCount(); i++) {
        if (ZBWiiSteamValue* v = m_aPipeAssemblies[sys.Consumers[i]].Value) v->Pressure = c;
    }
    return true;
}

void ZBWiiSteam::Tick(float dt, uint32_t step) {
    ZBWiiSystem::Tick(dt, step);
    for (int i = 0; i < m_aPipeSystems.GetCount(); i++) {
        // TickSystem has to stand first in the condition: with m_Warned in front, the first
        // warning would end the balancing of every pipe system for the rest of the run.
        if (TickSystem(m_aPipeSystems[i]) || m_Warned) continue;
        m_Warned = 1;
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"SteamSystem: a pipe system with a pressure or volume that is not a number is left as it is.\n");
    }
}

void ZBWiiSteam::UpdateVisualizationData() {
    m_Lines.Empty(-1);
    m_Texts.Empty(-1);
}

FColorVec4 ZBWiiSteam::GetColor() const { return FColorVec4(1.0f, 0.5f, 0.5f, 1.0f); }
// Two points make one line, hence half the number of points.
int ZBWiiSteam::GetLineCount() const { return m_Lines.GetCount() / 2; }
const FVector3* ZBWiiSteam::GetLinePtr() const { return ZBWiiSystem::GetLinePtr(); }
int ZBWiiSteam::GetTextCount() const { return ZBWiiSystem::GetTextCount(); }
const ZBWiiSystem::Text* ZBWiiSteam::GetTextPtr() const { return ZBWiiSystem::GetTextPtr(); }
