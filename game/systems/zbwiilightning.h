// The lightning system ("LightningSystem"). A lightning source strikes a
// lightning receiver through the air, hopping over the loose steel balls
// (parts of exactly the class "ZBWiiPinball") that serve as relays. The
// system keeps a graph node for every source, receiver and relay, keyed by
// list tag × 0x10000 + index (sources 1, receivers 2, relays 3), and one
// graph per active source with a pair for every active receiver. Each step
// every striking source finds the cheapest path to each receiver (a sum of
// squared hop lengths, hops onto relays at 0.9 of their length squared) and
// strikes the cheapest below the maximum cost: both ends are marked, fire
// rectangles are laid along the bolt on the source's fire value, the strike's
// length feeds the active profile's progress towards its award, and each
// bolt shows as five wobbling particles of the effect "LightningPSys" of
// the storage "Lightning".
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/math/vector3.h"
#include "game/systems/zbwiisystem.h"

class FParticleSystem;

class ZBWiiLightning : public ZBWiiSystem {
    FDECLARE_CLASS(ZBWiiLightning, ZBWiiSystem)

public:
    // A strike happens only along a path cheaper than this.
    static constexpr float MAX_PATH_COST = 22.0f;
    // The cost of a node no path has reached.
    static constexpr float NO_PATH = 3.4028235e38f;
    // Pairs whose costs differ by no more than this are equally cheap.
    static constexpr float COST_TOLERANCE = 0.001f;
    // Hops onto a relay cost this share of their squared length.
    static constexpr float RELAY_FACTOR = 0.9f;
    // The progress value the strike's length goes to, and its award.
    static constexpr unsigned int PROGRESS_VALUE = 15;
    static constexpr int AWARD = 22;
    // The object flag that has the effect loaded at once on the creating thread.
    static constexpr uint32_t FLAG_LOAD_AT_ONCE = 0x10;

    // The list tags of the graph-node keys.
    enum LIST_TAG : uint32_t {
        TAG_SOURCES = 1,
        TAG_RECEIVERS = 2,
        TAG_RELAYS = 3,
    };
    // Indices from this on have no key.
    static constexpr int MAX_LIST_INDEX = 0xFFFF;
    // The kinds of graph nodes (receivers and relays swap numbers against the tags).
    enum NODE_KIND : int32_t {
        KIND_SOURCE = 1,
        KIND_RELAY = 2,
        KIND_RECEIVER = 3,
    };

    // A source, receiver or relay of the graph, and the path search's state on it.
    struct GraphNode {
        GraphNode() : List(nullptr), Index(0), Visited(0), Cost(0.0f), Previous(nullptr), Kind(0), Position(0, 0, 0) {}
        const FTArray<Node>* List;  // the node list it refers to; null in a default node
        int32_t Index;              // its position in that list
        int32_t Visited;
        float Cost;
        GraphNode* Previous;        // the node before it on the cheapest path found
        int32_t Kind;
        FVector3 Position;          // where bolts start or end at it
    };

    // One segment of a bolt.
    struct Bolt {
        FVector3 Start;
        FVector3 End;
    };

    // A source and one receiver: the nodes the search may use (every relay,
    // then the source, then the receiver), and the cheapest path found.
    struct GraphPair {
        GraphPair() : ReceiverList(nullptr), ReceiverIndex(0), Cost(NO_PATH) {
            Nodes.SetGrow(8);
            Bolts.SetGrow(8);
        }
        FTArray<GraphNode*> Nodes;  // into the graph-node map; renewed with every rebuild
        const FTArray<Node>* ReceiverList;
        int32_t ReceiverIndex;
        float Cost;
        FTArray<Bolt> Bolts;  // from the receiver end back to the source, each pointing to the receiver
    };

    // The pairs of one active source.
    struct Graph {
        Graph() : SourceList(nullptr), SourceIndex(0) { Pairs.SetGrow(8); }
        const FTArray<Node>* SourceList;
        int32_t SourceIndex;
        FTArray<GraphPair> Pairs;
    };

    // Asks the loader for the bolts' effect.
    ZBWiiLightning();
    // Releases the effect and the relays; frees the graph.
    ~ZBWiiLightning() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // Lists the level's parts, builds the graph and plays the effect in the level.
    void Start(FLevel* level) override;
    // Takes the last fire off the sources, empties the graph, stops the effect.
    void Stop(FLevel* level) override;
    // Counts the step, moves the relays' nodes with their parts, clears the
    // receivers' struck bit, then strikes and draws the bolts.
    void Tick(float dt, uint32_t step) override;
    // A visible part that is no producer template: with a lightning value a
    // source (source shapes) or else a receiver (receiver shapes); without
    // one, a part of exactly the pinball class is a relay. Its node is made
    // and the graphs are rebuilt.
    void AddEntity(FEntity* entity) override;
    // Drops the part's nodes; what is left is renumbered and the graph rebuilt.
    void RemoveEntity(FEntity* entity) override;
    // Empties the lines and texts: the bolts are drawn as particles.
    void UpdateVisualizationData() override;
    FColorVec4 GetColor() const override;
    int GetLineCount() const override;
    const FVector3* GetLinePtr() const override;
    int GetTextCount() const override;
    const Text* GetTextPtr() const override;

    // The effect is loaded: every emitter off, so only the bolts show.
    void EventJobDone(FObject* sender, void* arguments);
    // One graph per active source, one pair per active receiver.
    void UpdateGraph();
    // This step's strikes: bolts, marks, fire and award progress.
    void CreateBolts();
    // This step's bolt particles in place of the last step's.
    void CreateParticles(float dt);
    // -1 when b costs more than a by over the tolerance, 1 the other way round, else 0.
    static int StaticCompareGraphPairs(const GraphPair* a, const GraphPair* b, void* unused);

    // The key of entry index of the list with the tag.
    static uint32_t StaticKey(uint32_t tag, int index) { return tag * 0x10000u + uint32_t(index); }

    float GetMaxPathCost() const { return m_MaxPathCost; }
    int GetRelayCount() const { return m_aRelays.GetCount(); }
    const Node& GetRelay(int index) const { return m_aRelays[index]; }
    // The node under the key, or null.
    const GraphNode* FindGraphNode(uint32_t key);
    int GetGraphNodeCount() const { return m_GraphNodes.GetCount(); }
    int GetGraphCount() const { return m_aGraphs.GetCount(); }
    const Graph& GetGraph(int index) const { return m_aGraphs[index]; }
    int GetBoltCount() const { return m_aBolts.GetCount(); }
    const Bolt& GetBolt(int index) const { return m_aBolts[index]; }
    int32_t GetStepCounter() const { return m_StepCounter; }
    // For tests of the bolt animation.
    void SetStepCounter(int32_t counter) { m_StepCounter = counter; }
    // The loaded effect, or null until its job is done (or when it did not load).
    FParticleSystem* GetParticleSystem() const { return m_ParticlesReady ? m_pParticleSystem : nullptr; }

    static void StaticInitClass() {}

private:
    // The list of a tag and the tag of a list.
    const FTArray<Node>* ListOf(uint32_t tag) const;
    // The part that a node refers to, or null for a node past its list.
    ZBWiiPart* PartOf(const GraphNode& node) const;
    // Makes (or replaces) the node of entry index of the list with the tag.
    void InsertGraphNode(uint32_t tag, int index);
    // Every node anew from the current lists.
    void RebuildGraphNodes();
    // The search over one pair's nodes; fills its bolts and cost.
    void FindPath(GraphPair& pair);
    // Removes every fire shape the sources of the graphs carry.
    void RemoveFire();
    void WarnOnce(const wchar_t* text);

    float m_MaxPathCost;
    FTArray<Node> m_aRelays;
    FTMap<uint32_t, GraphNode> m_GraphNodes;
    FTArray<Graph> m_aGraphs;
    FTArray<Bolt> m_aBolts;
    int32_t m_StepCounter;
    FParticleSystem* m_pParticleSystem;  // counted; written by the loader's job
    // Set on the main thread when the effect's job is done.
    int32_t m_ParticlesReady;
    // Set once a fault was logged in this run, so the log names it once.
    int32_t m_Warned;
};
