/*
 * Strikes lightning along the cheapest path from a struck source to a receiver, jumping over
 * relays on the way. AddEntity and RemoveEntity keep three lists of parts, a map of graph nodes
 * that refer to list entries, and one graph for each active source; the pairs in a graph point
 * straight into the map, so a change of the map calls for UpdateGraph. Tick refreshes the nodes,
 * then CreateBolts searches the paths, marks what was hit and lays fire along the bolts, and
 * CreateParticles draws them. The bolts in m_aBolts live for one step.
 */
#include "game/systems/zbwiilightning.h"

#include <climits>
#include <cmath>

#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/util.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiilightningvalue.h"

FIMPLEMENT_CLASS(ZBWiiLightning, ZBWiiSystem)

namespace zbwiilightning {
using Shape = ZBWiiSystemValue::Shape;

// The half-width of the fire laid along a bolt.
constexpr float kFireHalfWidth = 0.2f;
// Particles a bolt shows, and how far apart along it (a share of its length).
constexpr int kBoltParticles = 5;
// The 5 particles sit at 0, 0.25, 0.5, 0.75 and 1 of the bolt's length; changing the count means
// changing this spacing and the quarter of pi in CreateParticles with it.
constexpr float kParticleSpacing = 0.25f;
// The bolt's wobble: sideways reach, two waves over the bolt and in time.
constexpr float kWobble = 0.3f;
constexpr float kWave1Along = 0.6f;
constexpr float kWave1Time = 58.0f;
constexpr float kWave2 = 0.5f;
constexpr float kWave2Along = 2.1f;
constexpr float kWave2Time = 140.0f;
// A bolt particle's size at the bolt's ends, and what its middle adds.
constexpr float kSizeEnds = 0.2f;
constexpr float kSizeMiddle = 0.4f;
constexpr float kParticleDrift = 0.01f;

inline bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline FVector3 Origin(const FMatrix4& m) {
    const FVector3 zero(0.0f, 0.0f, 0.0f);
    FVector3 p;
    FtVec3TransformCoord(&p, &zero, &m);
    return p;
}

// The first source (receiver) shape of a node's value, or null.
inline Shape* FirstSource(const ZBWiiSystem::Node& node) {
    const ZBWiiSystemValue* value = node.GetSystemValue();
    return value && value->GetSourceShapeCount() > 0 ? value->GetSourceShape(0) : nullptr;
}
inline Shape* FirstReceiver(const ZBWiiSystem::Node& node) {
    const ZBWiiSystemValue* value = node.GetSystemValue();
    return value && value->GetReceiverShapeCount() > 0 ? value->GetReceiverShape(0) : nullptr;
}

int ComparePairs(const void* a, const void* b, void* context) {
    return ZBWiiLightning::StaticCompareGraphPairs(static_cast<const ZBWiiLightning::GraphPair*>(a),
                                                   static_cast<const ZBWiiLightning::GraphPair*>(b), context);
}
}  // namespace zbwiilightning

ZBWiiLightning::ZBWiiLightning()
    : m_MaxPathCost(MAX_PATH_COST),
      m_StepCounter(0),
      m_pParticleSystem(nullptr),
      m_ParticlesReady(0),
      m_Warned(0) {
    m_SystemName = FName("LightningSystem");
    m_aRelays.SetGrow(8);
    m_aGraphs.SetGrow(8);
    m_aBolts.SetGrow(8);
    FObjectLoader* loader = FtGetObjectLoader();
    if (!loader) return;
    const bool atOnce = (GetFlags() & FLAG_LOAD_AT_ONCE) != 0;
    FObjectLoader::Job* job = loader->CreateJob(atOnce ? 0u : uint32_t(FObjectLoader::JOB_BACKGROUND));
    if (!job) return;
    // The job holds the system until its last step has run.
    job->SetOuter(this);
    // The loader writes the object it finds through this untyped pointer, which is why
    // EventJobDone checks its class.
    job->LoadResource("Lightning", "LightningPSys", reinterpret_cast<FObject**>(&m_pParticleSystem));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiLightning::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
}

ZBWiiLightning::~ZBWiiLightning() {
    FtSafeRelease(m_pParticleSystem);
    m_aBolts.Empty(0);
    m_aGraphs.Empty(0);
    m_GraphNodes.Empty();
    m_aRelays.Empty(0);
}

void ZBWiiLightning::Serialize(FArchive& archive) { ZBWiiSystem::Serialize(archive); }
void ZBWiiLightning::PostLoad() { ZBWiiSystem::PostLoad(); }
int ZBWiiLightning::Init(ZBWiiGame* game) {
    ZBWiiSystem::Init(game);
    return 1;
}
void ZBWiiLightning::Exit() { ZBWiiSystem::Exit(); }

void ZBWiiLightning::EventJobDone(FObject*, void*) {
    if (m_pParticleSystem && !m_pParticleSystem->IsKindOf(FParticleSystem::StaticGetClass())) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"LightningSystem: \"LightningPSys\" of \"Lightning\" is no particle system.\n");
        FtSafeRelease(m_pParticleSystem);
    }
    // Ready means that loading is over, not that it succeeded; the pointer may be null.
    m_ParticlesReady = 1;
    FParticleSystem* system = m_pParticleSystem;
    if (!system) return;
    system->Lock();
    for (int i = 0; i < system->GetEmitterCount(); i++) {
        // CreateParticles spawns each bolt's particles itself, so the system's own emitters must
        // not add more.
        if (FParticleEmitter* emitter = system->GetEmitter(i)) emitter->Disable();
    }
    system->Unlock();
}

// One mark serves any text: after the first warning the others stay silent until Start clears it.
void ZBWiiLightning::WarnOnce(const wchar_t* text) {
    if (m_Warned) return;
    FtLogf(FTextDevice::FORMAT_WARNING, L"%ls", text);
    m_Warned = 1;
}

// ---- the graph -----------------------------------------------------------------------

const FTArray<ZBWiiSystem::Node>* ZBWiiLightning::ListOf(uint32_t tag) const {
    switch (tag) {
        case TAG_SOURCES:
            return &m_aSources;
        case TAG_RECEIVERS:
            return &m_aReceivers;
        case TAG_RELAYS:
            return &m_aRelays;
        default:
            return nullptr;
    }
}

ZBWiiPart* ZBWiiLightning::PartOf(const GraphNode& node) const {
    if (!node.List || node.Index < 0 || node.Index >= node.List->GetCount()) return nullptr;
    return (*node.List)[node.Index].GetPart();
}

const ZBWiiLightning::GraphNode* ZBWiiLightning::FindGraphNode(uint32_t key) {
    FTMap<uint32_t, GraphNode>::Iterator it = m_GraphNodes.Find(key);
    return it ? &it->Value : nullptr;
}

// Reads the position once. Tick renews it just for relays, so a source or receiver keeps the place
// it has here until the nodes are rebuilt.
void ZBWiiLightning::InsertGraphNode(uint32_t tag, int index) {
    using namespace zbwiilightning;
    const FTArray<Node>* list = ListOf(tag);
    if (!list || index < 0 || index >= list->GetCount()) return;
    // Keys hold 16 bits of index; a list that long is not searched past them.
    if (index > MAX_LIST_INDEX) {
        WarnOnce(L"LightningSystem: more than 65536 sources, receivers or relays; the rest are left out.\n");
        return;
    }
    const Node& entry = (*list)[index];
    GraphNode node;
    node.List = list;
    node.Index = index;
    if (tag == TAG_SOURCES) {
        node.Kind = KIND_SOURCE;
        if (const Shape* shape = FirstSource(entry)) node.Position = Origin(shape->GetTransform());
    } else if (tag == TAG_RECEIVERS) {
        node.Kind = KIND_RECEIVER;
        if (const Shape* shape = FirstReceiver(entry)) node.Position = Origin(shape->GetTransform());
    } else {
        node.Kind = KIND_RELAY;
        if (ZBWiiPart* part = entry.GetPart()) node.Position = Origin(part->GetTransform());
    }
    m_GraphNodes.Insert(StaticKey(tag, index), node);
}

// Emptying the map leaves the pairs in m_aGraphs pointing at nodes that are gone, so UpdateGraph
// has to follow before a path is searched.
void ZBWiiLightning::RebuildGraphNodes() {
    m_GraphNodes.Empty();
    for (int i = 0; i < m_aSources.GetCount(); i++) InsertGraphNode(TAG_SOURCES, i);
    for (int i = 0; i < m_aReceivers.GetCount(); i++) InsertGraphNode(TAG_RECEIVERS, i);
    for (int i = 0; i < m_aRelays.GetCount(); i++) InsertGraphNode(TAG_RELAYS, i);
}

// Builds a graph for each active source and in it a pair for each active receiver. With 2 active
// sources, 3 active receivers and 4 relays that makes 2 graphs of 3 pairs with 6 nodes each. The
// active flags are sampled here, when the set of parts changes, and not in each step.
void ZBWiiLightning::UpdateGraph() {
    using namespace zbwiilightning;
    m_aGraphs.Empty(-1);
    for (int i = 0; i < m_aSources.GetCount(); i++) {
        const Shape* emitter = FirstSource(m_aSources[i]);
        if (!emitter || !(emitter->GetShapeFlags() & ZBWiiSystemValue::SHAPE_ACTIVE)) continue;
        FTMap<uint32_t, GraphNode>::Iterator source = m_GraphNodes.Find(StaticKey(TAG_SOURCES, i));
        if (!source) continue;
        Graph graph;
        graph.SourceList = &m_aSources;
        graph.SourceIndex = i;
        for (int j = 0; j < m_aReceivers.GetCount(); j++) {
            const Shape* target = FirstReceiver(m_aReceivers[j]);
            if (!target || !(target->GetShapeFlags() & ZBWiiSystemValue::SHAPE_ACTIVE)) continue;
            FTMap<uint32_t, GraphNode>::Iterator receiver = m_GraphNodes.Find(StaticKey(TAG_RECEIVERS, j));
            if (!receiver) continue;
            GraphPair pair;
            pair.ReceiverList = &m_aReceivers;
            pair.ReceiverIndex = j;
            for (int k = 0; k < m_aRelays.GetCount(); k++) {
                FTMap<uint32_t, GraphNode>::Iterator relay = m_GraphNodes.Find(StaticKey(TAG_RELAYS, k));
                if (relay) pair.Nodes.PushBack(&relay->Value);
            }
            pair.Nodes.PushBack(&source->Value);
            // The receiver must come last: FindPath starts its walk back from the last node.
            pair.Nodes.PushBack(&receiver->Value);
            graph.Pairs.PushBack(pair);
        }
        m_aGraphs.PushBack(graph);
    }
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiLightning::Start(FLevel* level) {
    ZBWiiSystem::Start(level);
    m_StepCounter = 0;
    m_Warned = 0;
    m_aGraphs.Empty(-1);
    if (!level) return;
    for (FLevel::Iterator it = level->Begin(ZBWiiPart::StaticGetClass(), 0xFFFFFFFFu); it; ++it) AddEntity(*it);
    if (FParticleSystem* system = GetParticleSystem()) {
        system->Play();
        level->AddParticleSystem(system);
    }
}

// Takes away all source shapes of the part's fire value, not just those laid by a strike, so a
// lightning source cannot keep fire shapes of its own there.
void ZBWiiLightning::RemoveFire() {
    const FName fire("FireSystem");
    for (int g = 0; g < m_aGraphs.GetCount(); g++) {
        const Graph& graph = m_aGraphs[g];
        if (!graph.SourceList || graph.SourceIndex < 0 || graph.SourceIndex >= graph.SourceList->GetCount()) continue;
        ZBWiiPart* part = (*graph.SourceList)[graph.SourceIndex].GetPart();
        if (ZBWiiSystemValue* value = part ? part->GetSystemValue(fire) : nullptr) value->RemoveAllSourceShapes();
    }
}

void ZBWiiLightning::Stop(FLevel* level) {
    // The fire of the last strike would otherwise burn on into the next run.
    RemoveFire();
    // The fire had to go first, because RemoveFire finds the parts through the graphs, which are
    // emptied here.
    m_aBolts.Empty(-1);
    m_aGraphs.Empty(0);
    m_GraphNodes.Empty();
    m_aRelays.Empty(0);
    if (FParticleSystem* system = GetParticleSystem()) system->Stop(1);
    ZBWiiSystem::Stop(level);
}

// A part takes one role. Source shapes win over receiver shapes, and a relay is considered just
// for a part to which this system is not otherwise relevant. A relevant part with neither kind of
// shape leaves index at -1 and changes nothing.
void ZBWiiLightning::AddEntity(FEntity* entity) {
    if (!entity || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
    if ((part->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE) || !part->IsVisible()) return;
    uint32_t tag = 0;
    int index = -1;
    if (part->IsSystemRelevant(m_SystemName)) {
        ZBWiiSystemValue* value = part->GetSystemValue(m_SystemName);
        if (!value) return;
        if (value->GetSourceShapeCount() > 0) {
            tag = TAG_SOURCES;
            index = AddSource(part, value);
        } else if (value->GetReceiverShapeCount() > 0) {
            tag = TAG_RECEIVERS;
            index = AddReceiver(part, value);
        }
    } else if (ZBWiiClassLookup::IsExactly(part, ZBWiiClassLookup::PINBALL)) {
        tag = TAG_RELAYS;
        // A relay added twice keeps its first index instead of getting a second node.
        for (int k = 0; k < m_aRelays.GetCount() && index < 0; k++) {
            if (m_aRelays[k].GetPart() == part) index = k;
        }
        if (index < 0) index = m_aRelays.PushBack(Node(part, nullptr));
    }
    if (index < 0) return;
    InsertGraphNode(tag, index);
    // The pairs hold pointers into the map, so they are collected again after each insertion.
    UpdateGraph();
}

void ZBWiiLightning::RemoveEntity(FEntity* entity) {
    const int before = m_aSources.GetCount() + m_aReceivers.GetCount();
    ZBWiiSystem::RemoveEntity(entity);
    bool removed = m_aSources.GetCount() + m_aReceivers.GetCount() != before;
    for (int k = m_aRelays.GetCount() - 1; k >= 0; k--) {
        if (static_cast<FEntity*>(m_aRelays[k].GetPart()) != entity) continue;
        m_aRelays.Remove(k);
        removed = true;
        break;
    }
    if (!removed) return;
    // Every node after a removed one has moved down its list: all nodes are
    // made anew from the lists, so none refers past its list's end.
    RebuildGraphNodes();
    UpdateGraph();
}

void ZBWiiLightning::Tick(float dt, uint32_t step) {
    using namespace zbwiilightning;
    ZBWiiSystem::Tick(dt, step);
    // Counted in unsigned, so that passing INT32_MAX wraps round; signed overflow would be
    // undefined.
    m_StepCounter = int32_t(uint32_t(m_StepCounter) + 1u);
    for (FTMap<uint32_t, GraphNode>::Iterator it = m_GraphNodes.Begin(); it; ++it) {
        GraphNode& node = it->Value;
        if (!node.List || node.Index < 0 || node.Index >= node.List->GetCount()) continue;
        const Node& entry = (*node.List)[node.Index];
        if (node.Kind == KIND_RELAY) {
            if (ZBWiiPart* part = entry.GetPart()) node.Position = Origin(part->GetTransform());
        } else if (node.Kind == KIND_RECEIVER) {
            // The marks are cleared before CreateBolts runs, so that a strike of an earlier step
            // does not linger on the receiver.
            if (Shape* target = FirstReceiver(entry)) target->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        }
    }
    CreateBolts();
    CreateParticles(dt);
}

// ---- strikes -------------------------------------------------------------------------

int ZBWiiLightning::StaticCompareGraphPairs(const GraphPair* a, const GraphPair* b, void*) {
    if (b->Cost - a->Cost > COST_TOLERANCE) return -1;
    if (a->Cost - b->Cost > COST_TOLERANCE) return 1;
    return 0;
}

// Dijkstra's search from the pair's source to its receiver. Costs are squared distances, which
// favours several short jumps over a long one: 10 units straight cost 100, while a relay halfway
// makes it 25 * RELAY_FACTOR + 25. The nodes are shared with the other pairs, so Cost, Visited and
// Previous hold just for the search in progress, and the result is copied into pair.Cost and
// pair.Bolts. An unreachable receiver leaves the cost at NO_PATH and no bolts.
void ZBWiiLightning::FindPath(GraphPair& pair) {
    using namespace zbwiilightning;
    pair.Cost = NO_PATH;
    pair.Bolts.Empty(-1);
    const int count = pair.Nodes.GetCount();
    if (count == 0) return;
    for (int i = 0; i < count; i++) {
        GraphNode* node = pair.Nodes[i];
        node->Visited = 0;
        node->Cost = node->Kind == KIND_SOURCE ? 0.0f : NO_PATH;
        node->Previous = nullptr;
    }
    // A node whose part is hidden or gone, or whose position is not a
    // number, takes no part in the search.
    auto usable = [this](const GraphNode& node) {
        const ZBWiiPart* part = PartOf(node);
        return part && part->IsVisible() && Finite(node.Position);
    };
    for (;;) {
        // The cheapest node not yet taken; of equally cheap ones the last.
        GraphNode* taken = nullptr;
        for (int i = 0; i < count; i++) {
            GraphNode* node = pair.Nodes[i];
            if (node->Visited) continue;
            if (!Finite(node->Position)) {
                node->Visited = 1;
                continue;
            }
            if (!taken || node->Cost <= taken->Cost) taken = node;
        }
        if (!taken) break;
        taken->Visited = 1;
        if (!usable(*taken)) continue;
        // This goes over the whole map, so nodes outside the pair may be given a cost too. They
        // lead nowhere, since taken comes from the pair's own nodes alone, and a search whose pair
        // holds them sets them back first.
        for (FTMap<uint32_t, GraphNode>::Iterator it = m_GraphNodes.Begin(); it; ++it) {
            GraphNode& other = it->Value;
            if (&other == taken || !other.List || !usable(other)) continue;
            const FVector3 d = other.Position - taken->Position;
            float step = d.x * d.x + d.y * d.y + d.z * d.z;
            if (other.Kind == KIND_RELAY) step *= RELAY_FACTOR;
            const float cost = taken->Cost + step;
            // A square that overflows to infinity is never below another cost, so it makes no
            // link.
            if (cost < other.Cost) {
                other.Cost = cost;
                other.Previous = taken;
            }
        }
    }
    // Back from the receiver; never more links than the pair has nodes.
    GraphNode* at = pair.Nodes[count - 1];
    // The source keeps a null Previous, which ends the walk. The bolts come out last jump first: a
    // path over one relay gives relay to receiver, then source to relay, each still running away
    // from the source.
    for (int links = 0; at->Previous && links < count; links++) {
        Bolt bolt;
        bolt.Start = at->Previous->Position;
        bolt.End = at->Position;
        pair.Bolts.PushBack(bolt);
        at = at->Previous;
    }
    pair.Cost = pair.Nodes[count - 1]->Cost;
}

// Handles each graph by itself: old fire is cleared even when no strike follows, then the cheapest
// pair is struck if the emitter was marked and the cost is below the limit.
void ZBWiiLightning::CreateBolts() {
    using namespace zbwiilightning;
    ZBWiiProfile* profile = nullptr;
    ZBWiiAwards* awards = nullptr;
    FGame* game = m_pLevel ? m_pLevel->GetGame() : nullptr;
    if (game && game->IsKindOf(ZBWiiGame::StaticGetClass())) {
        profile = static_cast<ZBWiiGame*>(game)->GetActiveProfile();
        awards = static_cast<ZBWiiGame*>(game)->GetAwards();
    }
    m_aBolts.Empty(-1);
    const FName fireName("FireSystem");
    for (int g = 0; g < m_aGraphs.GetCount(); g++) {
        Graph& graph = m_aGraphs[g];
        if (!graph.SourceList || graph.SourceIndex < 0 || graph.SourceIndex >= graph.SourceList->GetCount()) continue;
        const Node& source = (*graph.SourceList)[graph.SourceIndex];
        ZBWiiPart* part = source.GetPart();
        ZBWiiSystemValue* fire = part ? part->GetSystemValue(fireName) : nullptr;
        if (fire) fire->RemoveAllSourceShapes();
        Shape* emitter = FirstSource(source);
        if (!emitter || !(emitter->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED)) continue;
        for (int p = 0; p < graph.Pairs.GetCount(); p++) FindPath(graph.Pairs[p]);
        if (graph.Pairs.GetCount() == 0) continue;
        FtQuickSort(graph.Pairs.GetData(), static_cast<unsigned long>(graph.Pairs.GetCount()), sizeof(GraphPair),
                    &ComparePairs, nullptr);
        const GraphPair& best = graph.Pairs[0];
        // Written as a negation so that a cost that is not a number is refused too. The limit is
        // compared with summed squared distances, not with a length.
        if (!(best.Cost < m_MaxPathCost)) continue;

        emitter->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        if (best.ReceiverList && best.ReceiverIndex >= 0 && best.ReceiverIndex < best.ReceiverList->GetCount()) {
            if (Shape* target = FirstReceiver((*best.ReceiverList)[best.ReceiverIndex])) {
                target->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
            }
        }
        float length = 0.0f;
        for (int b = 0; b < best.Bolts.GetCount(); b++) {
            const Bolt& bolt = best.Bolts[b];
            m_aBolts.PushBack(bolt);
            const FVector3 centre = (bolt.Start + bolt.End) * 0.5f;
            const FVector3 v = bolt.End - bolt.Start;
            const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            const FVector3 u = l > 0.0f ? v * (1.0f / l) : v;
            // The arc cosine covers just the upper half turn, so a downward bolt is mirrored: for
            // a direction of (0, -1) it gives pi/2, which becomes 3pi/2. The clamp keeps a
            // rounding excess such as 1.0000001 from yielding NaN.
            float angle = FtACos(FtClamp(u.x, -1.0f, 1.0f));
            if (u.y < 0.0f) angle = FT_TWO_PI - angle;
            length += l;
            if (!fire) continue;
            FMatrix4 rotation, translation, transform;
            FtMatrixRotationZ(&rotation, angle);
            FtMatrixTranslation(&translation, centre.x, centre.y, centre.z);
            // Turned about its own centre first, then moved; the other way round the turn would
            // swing the centre about the world's origin.
            FtMatrixMultiply(&transform, &rotation, &translation);
            ZBWiiSystemValue::RectShape* rect = new ZBWiiSystemValue::RectShape();
            rect->SetTransform(transform);
            // Extents are half sizes: a bolt 4 long gets fire 4 long and 0.4 wide.
            rect->SetExtents(FVector2(l * 0.5f, kFireHalfWidth));
            rect->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE | ZBWiiSystemValue::SHAPE_REACHED);
            fire->AddSourceShape(rect);
            rect->Release();
        }
        // Once the award is achieved the progress is left as it is. Before that each strike writes
        // its own length, not a running total.
        if (profile && awards && !awards->IsAwardAchieved(AWARD)) {
            // The whole strike's length in hundredths: bolts of 2 and 1.25 give 325.
            const float progress = length * 100.0f;
            // The strike's length is bounded by its cost; the clamp only guards the conversion.
            const int32_t value = progress < float(INT32_MAX) ? int32_t(progress) : INT32_MAX;
            profile->SetVariousProgressValue(PROGRESS_VALUE, value);
            awards->CheckCondition(AWARD);
        }
    }
}

// Draws the bolts anew in each step: the buffer is emptied first, so a strike that has ended
// leaves no particles there.
void ZBWiiLightning::CreateParticles(float dt) {
    using namespace zbwiilightning;
    FParticleSystem* system = GetParticleSystem();
    if (!system || !m_pLevel) return;
    FParticleCluster* cluster = system->GetCluster(0);
    if (!cluster) return;
    const int buffer = m_pLevel->GetClusterIndex();
    cluster->EmptyBuffer(buffer);
    const int count = m_aBolts.GetCount();
    // Time is rebuilt from the step count, which presumes steps of equal length.
    const float t = float(m_StepCounter) * dt;
    for (int i = 0; i < count; i++) {
        const Bolt& bolt = m_aBolts[i];
        const FVector3 v = bolt.End - bolt.Start;
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const FVector3 u = l > 0.0f ? v * (1.0f / l) : v;
        const FVector3 side(u.y, -u.x, 0.0f);
        for (int k = 0; k < kBoltParticles; k++) {
            const int index = cluster->SpawnParticle(nullptr, nullptr, buffer);
            FParticle* particle = index >= 0 ? cluster->GetParticle(index, buffer) : nullptr;
            if (!particle) continue;
            const float along = float(k);
            // For k from 0 to 4 this gives 0, 0.71, 1, 0.71 and 0. It scales both size and wobble,
            // so that the ends stay fixed on the path's nodes and the middle particle is 0.6 in
            // size.
            const float e = FtSin(along * (FT_PI / 4.0f));
            float w = FtSin(kWave1Along * along - kWave1Time * t) + kWave2 * FtSin(kWave2Along * along - kWave2Time * t);
            // A step time that is not a number leaves the bolt straight.
            if (!std::isfinite(w)) w = 0.0f;
            const float size = kSizeEnds + kSizeMiddle * e;
            // The two waves together reach 1.5 at most, so a particle strays no more than 0.45
            // sideways.
            particle->Position = bolt.Start + u * (kParticleSpacing * l * along) + side * (kWobble * w * e);
            particle->Velocity = FVector3(kParticleDrift, 0.0f, 0.0f);
            particle->Scale = FVector3(size, size, size);
            // Shared by the particles of one bolt and different between bolts: with 3 bolts the
            // numbers are 4, 5 and 6.
            particle->BeamIndex = i + count + 1;
            particle->Age = along;
        }
    }
}

// Offers no debug lines or texts; emptying both lists makes the getters below return 0 and null.
void ZBWiiLightning::UpdateVisualizationData() {
    m_Lines.Empty(-1);
    m_Texts.Empty(-1);
}

FColorVec4 ZBWiiLightning::GetColor() const { return FColorVec4(1.0f, 0.5f, 0.5f, 1.0f); }
int ZBWiiLightning::GetLineCount() const { return m_Lines.GetCount() / 2; }
const FVector3* ZBWiiLightning::GetLinePtr() const { return m_Lines.GetCount() ? &m_Lines[0] : nullptr; }
int ZBWiiLightning::GetTextCount() const { return m_Texts.GetCount(); }
const ZBWiiSystem::Text* ZBWiiLightning::GetTextPtr() const { return m_Texts.GetCount() ? &m_Texts[0] : nullptr; }
