// The lightning system on levels built in code with the lightning doubles:
// the graph's nodes and pairs as the parts join and leave, the strikes (the
// cost threshold, the cheaper receiver, relays making a gap passable, the
// marks, the fire laid along the bolts, the award progress), the bolt
// particles and the effect's loading.
#include "game/systems/zbwiilightning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/storage.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilightningvalue.h"
#include "support/game/gameharness.h"
#include "support/game/lightningdouble.h"
#include "support/game/partdouble.h"
#include "support/memoryfiles.h"
#include "support/storagebuilder.h"

namespace zbwiilightningtest {

using V = ZBWiiSystemValue;
using L = ZBWiiLightning;
using Names = std::vector<std::string>;

// A node key holds the kind in its upper 16 bits (1 source, 2 receiver, 3 relay) and the place in
// that kind's list in the lower 16, so 0x20001 is the second receiver. ExpectNodes reads the kind
// back out of the key.
constexpr uint32_t kSource0 = 0x10000, kSource1 = 0x10001, kReceiver0 = 0x20000, kReceiver1 = 0x20001,
                   kRelay0 = 0x30000, kRelay1 = 0x30001, kRelay2 = 0x30002;

// A node knows its part only through a list and an index into it. One whose index has run past its
// list comes out as "?", so a node left stale by a removal shows up as a wrong name instead of a
// read out of bounds.
std::string NameOf(const L::GraphNode* node) {
    if (!node || !node->List || node->Index < 0 || node->Index >= node->List->GetCount()) return "?";
    return static_cast<const char*>((*node->List)[node->Index].GetPart()->GetName());
}

// Each graph's pairs as the names of their nodes in order.
std::vector<std::vector<Names>> GraphsOf(const L* system) {
    // The nesting is graph, pair, node name. The order inside a pair is kept as well, so a
    // comparison with the expected lists also checks that relays stand before the source and the
    // receiver.
    std::vector<std::vector<Names>> graphs;
    for (int g = 0; g < system->GetGraphCount(); g++) {
        std::vector<Names> pairs;
        const L::Graph& graph = system->GetGraph(g);
        for (int p = 0; p < graph.Pairs.GetCount(); p++) {
            Names names;
            for (int n = 0; n < graph.Pairs[p].Nodes.GetCount(); n++) names.push_back(NameOf(graph.Pairs[p].Nodes[n]));
            pairs.push_back(names);
        }
        graphs.push_back(pairs);
    }
    return graphs;
}

// The tolerance holds for each axis by itself, not for the distance. A coordinate that is not a
// number fails its comparison, so such a point is near nothing, not even itself.
bool Near(const FVector3& a, const FVector3& b, float tolerance = 1e-5f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// Takes a point of a shape's own plane (z = 0) through its transform, translation included. The
// fire tests use it to find where the two ends of a turned rectangle lie in the level.
FVector3 Map(const FMatrix4& m, float x, float y) {
    const FVector3 local(x, y, 0.0f);
    FVector3 out;
    FtVec3TransformCoord(&out, &local, &m);
    return out;
}

// Gives each test a level with parts, a kit that builds generators, arresters and pinballs in it,
// and one lightning system. Tests place their parts first and then call Start, because the nodes
// are made as the parts join; parts that come later have to go through AddEntity.
class LightningTest : public ::testing::Test {
protected:
    void SetUp() override { system = kit.NewSystem(); }
    void TearDown() override {
        // Stopping comes before the release so that the run ends while the level and its parts
        // still exist. Tests that have already stopped the system pass here a second time, so a
        // repeated Stop must do no harm.
        system->Stop(world.level);
        system->Release();
    }
    void Tick() { system->Tick(1.0f / 60.0f, 0); }
    // Every node under its key names the expected part, and there are no others.
    void ExpectNodes(const std::vector<std::pair<uint32_t, std::string>>& nodes) {
        // The keys in a list are all different, so an equal count together with a hit for every
        // key leaves no room for an extra node. The ASSERT below ends only this helper; the
        // calling test goes on after it.
        EXPECT_EQ(system->GetGraphNodeCount(), int(nodes.size()));
        for (const auto& [key, name] : nodes) {
            const L::GraphNode* node = system->FindGraphNode(key);
            ASSERT_NE(node, nullptr) << std::hex << key;
            EXPECT_EQ(NameOf(node), name) << std::hex << key;
            // Every upper half other than 1 and 2 is taken for a relay, so a mistyped key shows up
            // as a missing node or a wrong kind.
            const int expectedKind = key >> 16 == 1 ? L::KIND_SOURCE : key >> 16 == 2 ? L::KIND_RECEIVER : L::KIND_RELAY;
            EXPECT_EQ(node->Kind, expectedKind) << std::hex << key;
        }
    }
    // Reads through the fire value, so it is only for generators that were made with one. The
    // count is the number of fire rectangles laid, one for each bolt of that generator's strike.
    int FireCount(const LightningKit::Generator& g) { return g.fire->GetSourceShapeCount(); }

    PartWorld world;
    // The kit keeps the address of the world and so must be declared after it: members are built
    // in this order and destroyed in the reverse one.
    LightningKit kit{&world};
    L* system = nullptr;
};

// Each case builds a level, starts the same system on it and compares nodes and graphs before any
// step, since a step sorts the pairs by cost. There is one graph for each active source and in it
// one pair for each active receiver.
TEST_F(LightningTest, GraphNodesAndPairsFollowTheParts) {
    const struct {
        const char* what;
        std::function<void(LightningKit&)> build;
        std::vector<std::pair<uint32_t, std::string>> nodes;
        std::vector<std::vector<Names>> graphs;
    } cases[] = {
        {"a generator and an arrester",
         [](LightningKit& k) {
             k.MakeGenerator("G", FVector2(0, 0));
             k.MakeArrester("A", FVector2(4, 0));
         },
         {{kSource0, "G"}, {kReceiver0, "A"}},
         {{{"G", "A"}}}},
        {"two pinballs come first in every pair",
         [](LightningKit& k) {
             // The pinballs are made first and last on purpose. The pair still reads P0, P1, G, A,
             // so the order follows the kind of node and, among relays, the order in which they
             // joined.
             k.Pinball("P0", FVector2(1, 0));
             k.MakeGenerator("G", FVector2(0, 0));
             k.MakeArrester("A", FVector2(4, 0));
             k.Pinball("P1", FVector2(2, 0));
         },
         {{kSource0, "G"}, {kReceiver0, "A"}, {kRelay0, "P0"}, {kRelay1, "P1"}},
         {{{"P0", "P1", "G", "A"}}}},
        {"a hidden pinball, a pinball's kind, a template and a pinball with a value are no relays",
         [](LightningKit& k) {
             k.MakeGenerator("G", FVector2(0, 0));
             k.MakeArrester("A", FVector2(4, 0));
             k.Pinball("Hidden", FVector2(1, 0))->ClearEntityFlags(FEntity::FLAG_VISIBLE);
             k.PinballKind("Kind", FVector2(2, 0));
             k.Pinball("Template", FVector2(3, 0))->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
             // This pinball carries a lightning value with no shapes in it. The value alone keeps
             // it from being a relay, and without a shape it is neither source nor receiver, so it
             // gets no node at all.
             ZBWiiPart* valued = k.Pinball("Valued", FVector2(3, 1));
             ZBWiiLightningValue* value = new (valued, FName::NONE, FName::NONE, 0) ZBWiiLightningValue();
             valued->AddSystemValue(FName("LightningSystem"), value);
             value->Release();
         },
         {{kSource0, "G"}, {kReceiver0, "A"}},
         {{{"G", "A"}}}},
        {"a value with both kinds of shape is a source only",
         [](LightningKit& k) {
             k.MakeGenerator("G", FVector2(0, 0));
             LightningKit::Generator both = k.MakeGenerator("Both", FVector2(0, 2));
             // The receiver shape would make this part a target of G, but the source shape
             // decides. No receiver key is given out for it, and the pair from G to Both does not
             // exist.
             V::PointShape* target = new V::PointShape();
             both.value->AddReceiverShape(target);
             target->Release();
             k.MakeArrester("A", FVector2(4, 0));
         },
         {{kSource0, "G"}, {kSource1, "Both"}, {kReceiver0, "A"}},
         {{{"G", "A"}}, {{"Both", "A"}}}},
        {"an inactive receiver is in no pair, an inactive source has no graph",
         [](LightningKit& k) {
             k.MakeGenerator("G", FVector2(0, 0));
             // Setting the flags to 0 takes away the active bit too. The source keeps its node and
             // its number, 0x10001, and only its graph is left out.
             k.MakeGenerator("Off", FVector2(0, 2)).emitter->SetShapeFlags(0);
             k.MakeArrester("A", FVector2(4, 0));
             // An arrester made inactive still uses up receiver number 1, which is why B after it
             // is 0x20002 and not 0x20001. Being active decides about pairs, not about numbering.
             k.MakeArrester("Asleep", FVector2(4, 2), false);
             k.MakeArrester("B", FVector2(4, 4));
         },
         {{kSource0, "G"}, {kSource1, "Off"}, {kReceiver0, "A"}, {kReceiver1, "Asleep"}, {0x20002, "B"}},
         {{{"G", "A"}, {"G", "B"}}}},
        {"a hidden generator takes no part",
         [](LightningKit& k) {
             k.MakeGenerator("G", FVector2(0, 0)).part->ClearEntityFlags(FEntity::FLAG_VISIBLE);
             k.MakeArrester("A", FVector2(4, 0));
         },
         {{kReceiver0, "A"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world.level->Empty();
        c.build(kit);
        system->Start(world.level);
        ExpectNodes(c.nodes);
        EXPECT_EQ(GraphsOf(system), c.graphs);
        system->Stop(world.level);
        // The next case runs on the same system object, so a node, graph or relay that outlived
        // the stop would point at parts that Empty is about to remove.
        EXPECT_EQ(system->GetGraphNodeCount(), 0);
        EXPECT_EQ(system->GetGraphCount(), 0);
        EXPECT_EQ(system->GetRelayCount(), 0);
    }
}

// A source or receiver node takes its position from the shape, a relay node from the part. The
// shapes are moved in mid-run to show which of the two is read again at each step.
TEST_F(LightningTest, NodesSitAtTheFirstShapesAndRelaysMoveWithTheirParts) {
    LightningKit::Generator g = kit.MakeGenerator("G", FVector2(1, 2));
    LightningKit::Receiver a = kit.MakeArrester("A", FVector2(5, 2));
    ZBWiiPart* pinball = kit.Pinball("P", FVector2(3, 2));
    system->Start(world.level);
    EXPECT_TRUE(Near(system->FindGraphNode(kSource0)->Position, FVector3(1, 2, 0)));
    EXPECT_TRUE(Near(system->FindGraphNode(kReceiver0)->Position, FVector3(5, 2, 0)));
    EXPECT_TRUE(Near(system->FindGraphNode(kRelay0)->Position, FVector3(3, 2, 0)));

    // Relays follow their parts each step; sources and receivers stay
    // where they joined.
    pinball->SetPosition(FVector3(3, 3, 0));
    FMatrix4 moved;
    FtMatrixTranslation(&moved, 9, 9, 0);
    // Both shapes go to (9, 9), yet the nodes are expected to stay at (1, 2) and (5, 2). To move a
    // source or a receiver for the search, the run has to be stopped and started again.
    g.emitter->SetTransform(moved);
    a.target->SetTransform(moved);
    Tick();
    EXPECT_TRUE(Near(system->FindGraphNode(kRelay0)->Position, FVector3(3, 3, 0)));
    EXPECT_TRUE(Near(system->FindGraphNode(kSource0)->Position, FVector3(1, 2, 0)));
    EXPECT_TRUE(Near(system->FindGraphNode(kReceiver0)->Position, FVector3(5, 2, 0)));
    EXPECT_EQ(system->GetStepCounter(), 1);
}

TEST_F(LightningTest, PartsJoiningDuringARunRebuildTheGraphs) {
    kit.MakeGenerator("G", FVector2(0, 0));
    kit.MakeArrester("A", FVector2(4, 0));
    system->Start(world.level);
    ASSERT_EQ(GraphsOf(system), (std::vector<std::vector<Names>>{{{"G", "A"}}}));

    // The arrester is added while the run is on and becomes receiver 1 behind A. The graphs must
    // be rebuilt at once, because they are compared below before any further step.
    system->AddEntity(kit.MakeArrester("B", FVector2(0, 4)).part);
    ZBWiiPart* pinball = kit.Pinball("P", FVector2(2, 0));
    system->AddEntity(pinball);
    // A relay found again keeps its place.
    system->AddEntity(pinball);
    EXPECT_EQ(system->GetRelayCount(), 1);
    ExpectNodes({{kSource0, "G"}, {kReceiver0, "A"}, {kReceiver1, "B"}, {kRelay0, "P"}});
    EXPECT_EQ(GraphsOf(system), (std::vector<std::vector<Names>>{{{"P", "G", "A"}, {"P", "G", "B"}}}));
    // The pinball makes the first arrester the cheaper: two bolts.
    Tick();
    // Each hop costs its squared length, and all but one on a path over relays are weighed by 0.9.
    // Over P, A costs 0.9 × 4 + 4 = 7.6 instead of 16, while B stays at 16 by the direct way, so A
    // is struck over two hops.
    EXPECT_EQ(system->GetBoltCount(), 2);
}

TEST_F(LightningTest, ADestroyedPinballLeavesTheOthersRenumbered) {
    LightningKit::Generator g = kit.MakeGenerator("G", FVector2(0, 0));
    LightningKit::Receiver a = kit.MakeArrester("A", FVector2(6, 0));
    ZBWiiPart* p0 = kit.Pinball("P0", FVector2(2, 0));
    ZBWiiPart* p1 = kit.Pinball("P1", FVector2(3, 0));
    ZBWiiPart* p2 = kit.Pinball("P2", FVector2(4, 0));
    system->Start(world.level);
    Tick();
    // The hops are 2, 1, 1 and 2 units long and cost 0.9 × (4 + 1 + 1) + 4 = 9.4. Leaving out the
    // middle pinball would cost 11.2 and the direct way 36, so all three pinballs are used.
    ASSERT_EQ(system->GetBoltCount(), 4);

    // The system lets go of the part before the level destroys it. In the other order its relay
    // list would still refer to a part that is gone.
    system->RemoveEntity(p1);
    world.level->DestroyEntity(p1, 1);
    ASSERT_EQ(system->GetRelayCount(), 2);
    EXPECT_EQ(system->GetRelay(0).GetPart(), p0);
    EXPECT_EQ(system->GetRelay(1).GetPart(), p2);
    // A relay takes part without a system value, so code that goes through the relays must not
    // expect one.
    EXPECT_EQ(system->GetRelay(1).GetSystemValue(), nullptr);
    ExpectNodes({{kSource0, "G"}, {kReceiver0, "A"}, {kRelay0, "P0"}, {kRelay1, "P2"}});
    // P2 has moved down to relay 1, so its old key must be gone. Otherwise a node would be left
    // whose index lies past the end of the shortened list.
    EXPECT_EQ(system->FindGraphNode(kRelay2), nullptr);
    EXPECT_EQ(GraphsOf(system), (std::vector<std::vector<Names>>{{{"P0", "P2", "G", "A"}}}));
    Tick();
    // With hops of 2, 2 and 2 units the path costs 0.9 × 8 + 4 = 11.2, still below the maximum of
    // 22.
    EXPECT_EQ(system->GetBoltCount(), 3);
    EXPECT_TRUE(a.target->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_EQ(FireCount(g), 3);
    // An entity that is none of the system's changes nothing.
    system->RemoveEntity(kit.Pinball("Stranger", FVector2(9, 9)));
    EXPECT_EQ(system->GetRelayCount(), 2);
}

TEST_F(LightningTest, SourcesAndReceiversLeavingDuringARunLeaveNoNodePastItsList) {
    LightningKit::Generator g0 = kit.MakeGenerator("G0", FVector2(0, 0));
    LightningKit::Generator g1 = kit.MakeGenerator("G1", FVector2(0, 10));
    LightningKit::Receiver a0 = kit.MakeArrester("A0", FVector2(3, 0));
    LightningKit::Receiver a1 = kit.MakeArrester("A1", FVector2(3, 10));
    kit.Pinball("P", FVector2(1.5f, 10));
    system->Start(world.level);
    Tick();
    // G0 strikes A0 directly at a cost of 9, one bolt. G1 reaches A1 over the pinball for 0.9 ×
    // 2.25 + 2.25 = 4.275 instead of 9, two bolts. The rows lie 10 units apart, which puts every
    // path between them above the maximum.
    ASSERT_EQ(system->GetBoltCount(), 1 + 2);

    // The first generator goes: the second becomes source 0.
    system->RemoveEntity(g0.part);
    world.level->DestroyEntity(g0.part, 1);
    ExpectNodes({{kSource0, "G1"}, {kReceiver0, "A0"}, {kReceiver1, "A1"}, {kRelay0, "P"}});
    EXPECT_EQ(GraphsOf(system), (std::vector<std::vector<Names>>{{{"P", "G1", "A0"}, {"P", "G1", "A1"}}}));
    Tick();
    EXPECT_EQ(system->GetBoltCount(), 2);
    // The first step had marked A0. With its generator gone nothing strikes it, and the mark must
    // not outlast the step that set it; G1 is too far away, at a squared distance of 109.
    EXPECT_FALSE(a0.target->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_TRUE(a1.target->GetShapeFlags() & V::SHAPE_REACHED);

    // Then the first arrester: the second becomes receiver 0.
    system->RemoveEntity(a0.part);
    world.level->DestroyEntity(a0.part, 1);
    ExpectNodes({{kSource0, "G1"}, {kReceiver0, "A1"}, {kRelay0, "P"}});
    Tick();
    EXPECT_EQ(system->GetBoltCount(), 2);
    // And the last of each: nothing left to strike.
    system->RemoveEntity(a1.part);
    world.level->DestroyEntity(a1.part, 1);
    system->RemoveEntity(g1.part);
    world.level->DestroyEntity(g1.part, 1);
    // A relay alone keeps its node, but a graph belongs to a source, so with the last source gone
    // there is none left and the step has nothing to search.
    ExpectNodes({{kRelay0, "P"}});
    EXPECT_EQ(system->GetGraphCount(), 0);
    Tick();
    EXPECT_EQ(system->GetBoltCount(), 0);
}

TEST_F(LightningTest, AStrikeNeedsAPathCheaperThanTheMaximumCost) {
    // The cases below are chosen around this limit: 4.69² is 21.996 and strikes, 4.7² is 22.09 and
    // does not. If the limit changes, the distances have to change with it.
    EXPECT_EQ(system->GetMaxPathCost(), 22.0f);
    const struct {
        const char* what;
        float distance;
        bool struck;
    } cases[] = {
        {"4 units: cost 16", 4.0f, true},
        {"4.69 units: cost 21.996", 4.69f, true},
        {"4.7 units: cost 22.09", 4.7f, false},
        {"5 units: cost 25", 5.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world.level->Empty();
        LightningKit::Generator g = kit.MakeGenerator("G", FVector2(0, 0));
        LightningKit::Receiver a = kit.MakeArrester("A", FVector2(c.distance, 0));
        system->Start(world.level);
        Tick();
        EXPECT_EQ(bool(a.target->GetShapeFlags() & V::SHAPE_REACHED), c.struck);
        EXPECT_EQ(system->GetBoltCount(), c.struck ? 1 : 0);
        EXPECT_EQ(FireCount(g), c.struck ? 1 : 0);
        // The cost of the best path is kept in the pair even when it is too high for a strike, so
        // it can be checked in every case.
        EXPECT_NEAR(system->GetGraph(0).Pairs[0].Cost, c.distance * c.distance, 1e-4);
        // The generator's own bit is its own: on before, on after.
        EXPECT_TRUE(g.emitter->GetShapeFlags() & V::SHAPE_REACHED);
        if (c.struck) {
            EXPECT_TRUE(Near(system->GetBolt(0).Start, FVector3(0, 0, 0)));
            EXPECT_TRUE(Near(system->GetBolt(0).End, FVector3(c.distance, 0, 0)));
        }
        system->Stop(world.level);
        // The run's last fire goes with it.
        EXPECT_EQ(FireCount(g), 0);
    }
}

TEST_F(LightningTest, PinballsMakeALongGapPassableAndTheFireLiesAlongEachBolt) {
    const struct {
        const char* what;
        bool pinball;
        bool hidden;
        int bolts;
    } cases[] = {
        {"6 units alone: cost 36", false, false, 0},
        {"a pinball halfway: cost 17.1", true, false, 2},
        {"a hidden pinball halfway is no hop", true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world.level->Empty();
        // Along a slant, so the rectangles are turned.
        const FVector2 from(1, 1), to(1 + 3.6f, 1 - 4.8f);
        // The slant is 3.6 across and 4.8 down, which makes exactly 6 units. Each half is 3 units
        // long, hence 0.9 × 9 + 9 = 17.1 with the pinball and 36 without.
        LightningKit::Generator g = kit.MakeGenerator("G", from);
        LightningKit::Receiver a = kit.MakeArrester("A", to);
        if (c.pinball) {
            ZBWiiPart* p = kit.Pinball("P", FVector2((from.x + to.x) / 2, (from.y + to.y) / 2));
            if (c.hidden) p->ClearEntityFlags(FEntity::FLAG_VISIBLE);
        }
        system->Start(world.level);
        Tick();
        ASSERT_EQ(system->GetBoltCount(), c.bolts);
        ASSERT_EQ(FireCount(g), c.bolts);
        EXPECT_EQ(bool(a.target->GetShapeFlags() & V::SHAPE_REACHED), c.bolts > 0);
        if (c.bolts == 2) {
            EXPECT_NEAR(system->GetGraph(0).Pairs[0].Cost, 0.9f * 9.0f + 9.0f, 1e-3);
            const FVector3 middle((from.x + to.x) / 2, (from.y + to.y) / 2, 0);
            // The arrester's side first, each bolt pointing towards the arrester.
            EXPECT_TRUE(Near(system->GetBolt(0).Start, middle));
            // The bolts are listed from the receiver back to the source: bolt 0 is the last hop,
            // bolt 1 the first. Start and End of each one still follow the direction of the
            // strike.
            EXPECT_TRUE(Near(system->GetBolt(0).End, FVector3(to.x, to.y, 0)));
            EXPECT_TRUE(Near(system->GetBolt(1).Start, FVector3(from.x, from.y, 0)));
            EXPECT_TRUE(Near(system->GetBolt(1).End, middle));
        }
        for (int i = 0; i < c.bolts; i++) {
            const V::Shape* shape = g.fire->GetSourceShape(i);
            ASSERT_EQ(shape->GetType(), V::KIND_RECT);
            const auto* rect = static_cast<const V::RectShape*>(shape);
            // The flags are compared as a whole, so a fire shape carries these two bits and no
            // other.
            EXPECT_EQ(rect->GetShapeFlags(), V::SHAPE_ACTIVE | V::SHAPE_REACHED);
            // Extents are half sizes: 1.5 for a bolt of 3 units, and 0.2 for a strip 0.4 wide
            // whatever the length of the bolt.
            EXPECT_NEAR(rect->GetExtents().x, 1.5f, 1e-5);
            EXPECT_NEAR(rect->GetExtents().y, 0.2f, 1e-6);
            // The rectangle's long axis runs from the bolt's start to its end.
            const L::Bolt& bolt = system->GetBolt(i);
            EXPECT_TRUE(Near(Map(rect->GetTransform(), -1.5f, 0), bolt.Start, 1e-4f));
            EXPECT_TRUE(Near(Map(rect->GetTransform(), 1.5f, 0), bolt.End, 1e-4f));
        }
        system->Stop(world.level);
    }
}

TEST_F(LightningTest, OfTwoReceiversOnlyTheCheaperIsStruck) {
    LightningKit::Generator g = kit.MakeGenerator("G", FVector2(0, 0));
    LightningKit::Receiver far = kit.MakeArrester("Far", FVector2(4, 0));
    LightningKit::Receiver near = kit.MakeArrester("Near", FVector2(0, -3));
    // Both arresters are in reach, at costs of 16 and 9 under a maximum of 22. What leaves Far out
    // is the choice of one receiver for each source, not its distance.
    system->Start(world.level);
    Tick();
    EXPECT_FALSE(far.target->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_TRUE(near.target->GetShapeFlags() & V::SHAPE_REACHED);
    ASSERT_EQ(system->GetBoltCount(), 1);
    EXPECT_TRUE(Near(system->GetBolt(0).End, FVector3(0, -3, 0)));
    // Straight down: the rectangle is turned three quarters round.
    const V::Shape* rect = g.fire->GetSourceShape(0);
    EXPECT_TRUE(Near(Map(rect->GetTransform(), 1.5f, 0), FVector3(0, -3, 0), 1e-4f));
    // The pairs are sorted cheapest first.
    EXPECT_NEAR(system->GetGraph(0).Pairs[0].Cost, 9.0f, 1e-5);
    EXPECT_NEAR(system->GetGraph(0).Pairs[1].Cost, 16.0f, 1e-5);
}

TEST_F(LightningTest, PairCompareCountsCostsWithinAThousandthAsEqual) {
    // Only the costs are set, as the comparison needs nothing else of a pair. A difference of
    // 0.0009 gives 0 and one of 0.002 gives the sign, while a pair without a path sorts behind one
    // that has a cost.
    L::GraphPair a, b;
    const struct {
        float first, second;
        int result;
    } cases[] = {{1.0f, 1.0f, 0}, {1.0f, 1.0009f, 0}, {1.0f, 1.002f, -1}, {1.002f, 1.0f, 1}, {5.0f, L::NO_PATH, -1}};
    for (const auto& c : cases) {
        a.Cost = c.first;
        b.Cost = c.second;
        EXPECT_EQ(L::StaticCompareGraphPairs(&a, &b, nullptr), c.result) << c.first << " " << c.second;
    }
}

TEST_F(LightningTest, FireGoesAndTheStruckBitClearsOnceTheSourceStopsStriking) {
    LightningKit::Generator g = kit.MakeGenerator("G", FVector2(0, 0));
    // The last argument leaves the struck bit of the emitter off. On an emitter that bit is what
    // makes the generator strike, so this one takes part in the run but gives no bolts.
    LightningKit::Generator quiet = kit.MakeGenerator("Quiet", FVector2(0, 5), false);
    LightningKit::Receiver a = kit.MakeArrester("A", FVector2(2, 0));
    // A generator without a fire value strikes all the same.
    LightningKit::Generator bare = kit.MakeGenerator("Bare", FVector2(0, 20), true, false);
    LightningKit::Receiver b = kit.MakeArrester("B", FVector2(2, 20));
    system->Start(world.level);
    Tick();
    EXPECT_EQ(FireCount(g), 1);
    EXPECT_EQ(FireCount(quiet), 0);
    EXPECT_TRUE(a.target->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_TRUE(b.target->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_EQ(system->GetBoltCount(), 2);
    (void)bare;

    // Striking on: the fire is laid anew, not added to.
    Tick();
    // The fire value is emptied and filled again within each step, so a steady strike keeps one
    // rectangle instead of gaining one every time.
    EXPECT_EQ(FireCount(g), 1);
    EXPECT_TRUE(a.target->GetShapeFlags() & V::SHAPE_REACHED);

    // Taking the bit off the emitter is how a source stops. The next step must then undo both
    // traces of the last strike, the fire shapes and the mark on the arrester.
    g.emitter->ClearShapeFlags(V::SHAPE_REACHED);
    Tick();
    EXPECT_EQ(FireCount(g), 0);
    EXPECT_FALSE(a.target->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_TRUE(b.target->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_EQ(system->GetBoltCount(), 1);
    // The quiet generator's fire value (shapes another part gave it) is emptied every step.
    V::PointShape* spark = new V::PointShape();
    // The shape comes from outside the system, and the generator has never struck. The step
    // empties the fire value anyway, so nothing else can keep its own source shapes there.
    quiet.fire->AddSourceShape(spark);
    spark->Release();
    Tick();
    EXPECT_EQ(FireCount(quiet), 0);
}

TEST_F(LightningTest, PositionsThatAreNotNumbersStayOutOfTheSearch) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    LightningKit::Generator g = kit.MakeGenerator("G", FVector2(0, 0));
    // At 1 unit this arrester would be by far the cheapest target, with a cost of 1. If its broken
    // position got into the search, A would not be struck.
    LightningKit::Receiver lost = kit.MakeArrester("Lost", FVector2(1, 0));
    FMatrix4 nowhere;
    FtMatrixTranslation(&nowhere, nan, 0, 0);
    lost.target->SetTransform(nowhere);
    LightningKit::Receiver a = kit.MakeArrester("A", FVector2(0, 4));
    ZBWiiPart* p = kit.Pinball("P", FVector2(0, 2));
    system->Start(world.level);
    Tick();
    EXPECT_FALSE(lost.target->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_TRUE(a.target->GetShapeFlags() & V::SHAPE_REACHED);
    // Over the pinball A costs 0.9 × 4 + 4 = 7.6 instead of 16, hence two bolts.
    EXPECT_EQ(system->GetBoltCount(), 2);

    // A relay that goes nowhere is no hop; the direct 4 units still strike.
    p->SetPosition(FVector3(nan, 2, 0));
    Tick();
    ASSERT_EQ(system->GetBoltCount(), 1);
    EXPECT_TRUE(Near(system->GetBolt(0).Start, FVector3(0, 0, 0)));

    // A source somewhere that is not a number strikes nothing.
    system->Stop(world.level);
    // The source node keeps the position it had on joining, so the new transform takes effect only
    // through the stop before it and the start after it.
    g.emitter->SetTransform(nowhere);
    system->Start(world.level);
    Tick();
    EXPECT_EQ(system->GetBoltCount(), 0);
    EXPECT_EQ(FireCount(g), 0);
    EXPECT_FALSE(a.target->GetShapeFlags() & V::SHAPE_REACHED);
}

TEST_F(LightningTest, BoltParticlesFollowTheBoltsAndWobbleWithTheStepCounter) {
    FParticleSystem* effect = system->GetParticleSystem();
    ASSERT_NE(effect, nullptr);
    FParticleCluster* cluster = effect->GetCluster(0);
    ASSERT_NE(cluster, nullptr);
    // Loaded with every emitter off.
    for (int i = 0; i < effect->GetEmitterCount(); i++) EXPECT_FALSE(effect->GetEmitter(i)->IsEnabled());

    // The direct way is 5 units and costs 25, too much. Over the pinball there are two hops of 2.5
    // units for 0.9 × 6.25 + 6.25 = 11.875, so every step draws exactly two bolts.
    kit.MakeGenerator("G", FVector2(0, 0));
    kit.MakeArrester("A", FVector2(3, 4));
    kit.Pinball("P", FVector2(1.5f, 2));
    // The level's cluster index picks the buffer that the step fills. With 1 chosen here, the
    // particle put into buffer 0 shows whether the system touches a buffer that is not its own.
    world.level->SetClusterIndex(1);
    cluster->SpawnParticle(nullptr, nullptr, 0);  // another buffer's particle, left alone
    system->Start(world.level);
    EXPECT_TRUE(effect->IsPlaying());
    ASSERT_EQ(world.level->GetParticleSystems().GetCount(), 1);
    EXPECT_EQ(world.level->GetParticleSystems()[0].pSystem, effect);

    const float dt = 1.0f / 60.0f;
    for (int32_t counter : {0, 7, 1000}) {
        SCOPED_TRACE(counter);
        system->SetStepCounter(counter);
        system->Tick(dt, 0);
        ASSERT_EQ(system->GetBoltCount(), 2);
        // Five particles for each of the two bolts. The count stays at 10 on every pass of the
        // loop, so the buffer is emptied before it is filled.
        ASSERT_EQ(cluster->GetParticleCount(1), 10);
        EXPECT_EQ(cluster->GetParticleCount(0), 1);
        // The step raises the counter before it places the particles, so a counter set to 7 gives
        // a time of 8/60 of a second. The wobble depends on nothing else that changes, which makes
        // it repeatable.
        const float t = float(counter + 1) * dt;
        for (int i = 0; i < 2; i++) {
            const L::Bolt& bolt = system->GetBolt(i);
            const FVector3 v = bolt.End - bolt.Start;
            const float l = std::sqrt(v.x * v.x + v.y * v.y);
            const FVector3 u = v * (1.0f / l);
            for (int k = 0; k < 5; k++) {
                const FParticle* particle = cluster->GetParticle(i * 5 + k, 1);
                ASSERT_NE(particle, nullptr);
                // Over k = 0 to 4 this runs through 0, 0.71, 1, 0.71 and 0. It scales both the
                // sideways shift and the growth, so the ends stay on the bolt at size 0.2 and the
                // middle reaches 0.6.
                const float e = FtSin(float(k) * FT_PI / 4.0f);
                const float w = FtSin(0.6f * k - 58.0f * t) + 0.5f * FtSin(2.1f * k - 140.0f * t);
                // The particles stand a quarter of the bolt apart, shifted along its right-hand
                // normal. The two waves add up to at most 1.5, so the shift is never more than 0.3
                // × 1.5 = 0.45.
                const FVector3 expected = bolt.Start + u * (0.25f * l * k) + FVector3(u.y, -u.x, 0) * (0.3f * w * e);
                EXPECT_TRUE(Near(particle->Position, expected, 1e-4f)) << i << " " << k;
                EXPECT_NEAR(particle->Scale.x, 0.2f + 0.4f * e, 1e-5);
                EXPECT_EQ(particle->Scale.x, particle->Scale.y);
                EXPECT_EQ(particle->Scale.x, particle->Scale.z);
                // The five particles of a bolt share one beam index and the next bolt has another:
                // 3 for bolt 0 and 4 for bolt 1.
                EXPECT_EQ(particle->BeamIndex, i + 2 + 1);
                EXPECT_EQ(particle->Age, float(k));
                EXPECT_TRUE(Near(particle->Velocity, FVector3(0.01f, 0, 0)));
            }
            // The ends sit on the bolt, small; the middle is large and off to the side by at most 0.45.
            EXPECT_TRUE(Near(cluster->GetParticle(i * 5, 1)->Position, bolt.Start, 1e-4f));
            EXPECT_TRUE(Near(cluster->GetParticle(i * 5 + 4, 1)->Position, bolt.End, 1e-4f));
            EXPECT_NEAR(cluster->GetParticle(i * 5 + 2, 1)->Scale.x, 0.6f, 1e-5);
            const FVector3 middle = (bolt.Start + bolt.End) * 0.5f;
            EXPECT_LE((cluster->GetParticle(i * 5 + 2, 1)->Position - middle).Magnitude(), 0.45f + 1e-4f);
        }
    }
    // No strike: last step's particles are gone.
    system->GetSource(0).GetSystemValue()->GetSourceShape(0)->ClearShapeFlags(V::SHAPE_REACHED);
    Tick();
    EXPECT_EQ(cluster->GetParticleCount(1), 0);
    EXPECT_EQ(cluster->GetParticleCount(0), 1);
    // Stopping stops the effect and empties its buffers.
    system->Stop(world.level);
    EXPECT_FALSE(effect->IsPlaying());
    // Unlike a step, the stop also clears buffer 0, with the particle the test had put there
    // itself.
    EXPECT_EQ(cluster->GetParticleCount(0), 0);
}

TEST_F(LightningTest, TheAwardProgressIsTheStrikesLengthWhileTheAwardIsOpen) {
    ZBWiiGame* game = world.game;
    ZBWiiProfile* profile = FreshAwardsProfile(game);
    ZBWiiAwards* awards = game->GetAwards();
    ASSERT_TRUE(profile && awards);

    LightningKit::Generator g = kit.MakeGenerator("G", FVector2(0, 0));
    kit.MakeArrester("A", FVector2(4, 0));
    system->Start(world.level);
    Tick();
    // The progress counts hundredths of a unit along the strike, so 4 units give 400.
    EXPECT_EQ(profile->GetVariousProgressValue(L::PROGRESS_VALUE), 400);
    EXPECT_FALSE(awards->IsAwardAchieved(L::AWARD));

    // Without a strike the value stays as the last strike left it.
    g.emitter->ClearShapeFlags(V::SHAPE_REACHED);
    Tick();
    EXPECT_EQ(profile->GetVariousProgressValue(L::PROGRESS_VALUE), 400);

    // No profile: nothing is written.
    g.emitter->RaiseShapeFlags(V::SHAPE_REACHED);
    profile->SetVariousProgressValue(L::PROGRESS_VALUE, 7);
    // No profile is active after this, but the pointer taken earlier still reads the old one. The
    // 7 written just before would give way to 400 if the step wrote to it anyway.
    game->SetActiveProfile(-1);
    Tick();
    EXPECT_EQ(profile->GetVariousProgressValue(L::PROGRESS_VALUE), 7);
    game->SetActiveProfile(0);
    system->Stop(world.level);

    // A strike of 25 units over 49 pinballs (cost 11.3) wins the award...
    world.level->Empty();
    kit.MakeGenerator("G", FVector2(0, 0));
    LightningKit::Receiver far = kit.MakeArrester("A", FVector2(25, 0));
    // The 50 hops of 0.5 units cost 49 × 0.9 × 0.25 + 0.25 = 11.275. Skipping a pinball would put
    // a hop of cost 1 in place of two of 0.25, so the cheapest path uses them all.
    for (int i = 1; i < 50; i++) kit.Pinball(("P" + std::to_string(i)).c_str(), FVector2(0.5f * float(i), 0));
    system->Start(world.level);
    Tick();
    EXPECT_TRUE(far.target->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_EQ(system->GetBoltCount(), 50);
    // The progress is the length of the whole path, 50 × 0.5 = 25 units, and does not depend on
    // the cost, which is far lower here.
    EXPECT_EQ(profile->GetVariousProgressValue(L::PROGRESS_VALUE), 2500);
    EXPECT_TRUE(awards->IsAwardAchieved(L::AWARD));

    // ...after which the value is left alone.
    profile->SetVariousProgressValue(L::PROGRESS_VALUE, 12);
    Tick();
    // The strike still happens in this step and would write 2500. That 12 remains shows that the
    // award already won holds the writing back.
    EXPECT_EQ(profile->GetVariousProgressValue(L::PROGRESS_VALUE), 12);
}

TEST_F(LightningTest, TheGameRegistersTheSystemAndItsValue) {
    EXPECT_NE(FClass::StaticFindClass("ZBWiiLightning"), nullptr);
    EXPECT_NE(FClass::StaticFindClass("ZBWiiLightningValue"), nullptr);
    EXPECT_EQ(system->GetSystemName(), FName("LightningSystem"));
    system->UpdateVisualizationData();
    EXPECT_EQ(system->GetLineCount(), 0);
    EXPECT_EQ(system->GetLinePtr(), nullptr);
    EXPECT_EQ(system->GetTextCount(), 0);
    const FColorVec4 colour = system->GetColor();
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, 0.5f);
    EXPECT_EQ(colour.b, 0.5f);
    EXPECT_EQ(colour.a, 1.0f);
}

// The system made with no effect to load, or with something else under its name.
class LightningWithoutEffectTest : public ::testing::Test {
protected:
    PartWorld world;
    // The second argument keeps the kit from supplying the effect. There is no shared system in
    // this fixture, because the effect is asked for as the system is made, and each test has to
    // prepare the storage or the loader before that.
    LightningKit kit{&world, false};
};

TEST_F(LightningWithoutEffectTest, StrikesAndFireGoOnWithoutBolts) {
    const struct {
        const char* what;
        bool text;
        int errors;
    } cases[] = {{"no storage", false, 0}, {"a text under the effect's name", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text) {
            std::vector<uint8_t> bytes;
            {
                // The storage and the object have the names the system looks for, but the object
                // is a text. It is loaded before the system is made, so the lookup finds it and
                // has to turn it down by its class.
                StorageBuilder builder("Lightning");
                builder.Add<FText>("LightningPSys");
                bytes = builder.Build();
            }
            world.harness->files->Add(L"Systems/lightning.ovs", bytes);
            ASSERT_NE(FStorage::StaticLoadStorage(L"Systems/lightning.ovs", 0, 0), nullptr);
        }
        L* system = kit.NewSystem();
        EXPECT_EQ(system->GetParticleSystem(), nullptr);
        // A missing storage is passed over in silence, and only an object of the wrong kind is
        // logged as an error. The log runs on over both cases, so the number is the total up to
        // here.
        EXPECT_EQ(world.harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L"\"LightningPSys\" of \"Lightning\""),
                  c.errors);
        world.level->Empty();
        LightningKit::Generator g = kit.MakeGenerator("G", FVector2(0, 0));
        LightningKit::Receiver a = kit.MakeArrester("A", FVector2(2, 0));
        system->Start(world.level);
        system->Tick(1.0f / 60.0f, 0);
        EXPECT_TRUE(a.target->GetShapeFlags() & V::SHAPE_REACHED);
        EXPECT_EQ(g.fire->GetSourceShapeCount(), 1);
        EXPECT_EQ(system->GetBoltCount(), 1);
        // Without an effect there is nothing to hand to the level, and its list stays empty. The
        // bolts are still worked out, since the fire and the marks depend on them.
        EXPECT_EQ(world.level->GetParticleSystems().GetCount(), 0);
        system->Stop(world.level);
        system->Release();
    }
}

TEST_F(LightningWithoutEffectTest, AsksTheLoaderForTheEffectInTheBackgroundOrAtOnce) {
    FRecordingObjectLoader* loader = world.harness->InstallRecordingLoader();
    // Held jobs are recorded but not carried out, so the test can look at the request and at the
    // state of the system before the effect arrives.
    loader->hold = true;
    const struct {
        uint32_t objectFlags;
        uint32_t jobFlags;
    } cases[] = {{1, FObjectLoader::JOB_BACKGROUND}, {L::FLAG_LOAD_AT_ONCE, 0}};
    for (const auto& c : cases) {
        loader->jobs.clear();
        // Made directly and not through the kit, because the object flags are what the cases vary:
        // they decide whether the job goes to the background or is done at once.
        FObject* system =
            FObject::StaticConstructObject(L::StaticGetClass(), nullptr, FName::NONE, FName::NONE, c.objectFlags);
        ASSERT_EQ(loader->jobs.size(), 1u);
        EXPECT_EQ(loader->jobs[0].flags, c.jobFlags);
        // The order matters: the resource comes before the call, so that the handler runs when the
        // effect can already be found.
        EXPECT_EQ(loader->jobs[0].parts, (std::vector<std::string>{"resource Lightning/LightningPSys", "call"}));
        ASSERT_EQ(loader->jobs[0].calls.size(), 1u);
        EXPECT_TRUE(loader->jobs[0].calls[0] == static_cast<FObject::HANDLER>(&L::EventJobDone));
        // Until the job is done there is no effect to read.
        EXPECT_EQ(static_cast<L*>(system)->GetParticleSystem(), nullptr);
        // The system is released while its job is still held. The loader's list is cleared at the
        // top of the next pass, so each case sees only its own job.
        system->Release();
    }
}

}  // namespace zbwiilightningtest
