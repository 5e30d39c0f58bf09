// The tube air system on levels of tube parts (the real parts where they
// exist, the doubles for the others): who takes part and with
// which type, the ends and flow it writes over a table of networks, flows
// following the blowers' power from one step to the next, and levels
// without a blower.
#include "game/systems/zbwiitube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "game/systems/zbwiitubevalue.h"
#include "support/game/tubedouble.h"

namespace zbwiitubetest {

using T = TubeWorld;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The tube world with the system; the system stops before the world goes.
struct Network {
    Network() {
        system = static_cast<ZBWiiTube*>(
            FObject::StaticConstructObject(ZBWiiTube::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
        system->Init(w.game);
    }
    // The body runs before the members are destroyed, so the system still gets a live level here.
    ~Network() {
        system->Stop(w.level);
        system->Exit();
        system->Release();
    }
    // Start fixes the set of tubes and their links, and the one Tick writes the values, so tubes,
    // joints and the power for that tick have to be in place before this call.
    void Run() {
        system->Start(w.level);
        system->Tick(1.0f / 60.0f, 0);
    }
    TubeWorld w;
    ZBWiiTube* system = nullptr;
    std::map<std::string, ZBWiiTubeBase*> tubes;
    // A tube with a foreign value is the double; a real blower without
    // power loses its receiver.
    ZBWiiTubeBase* Add(T::Kind kind, const char* name, float x, float y = 5.0f) {
        if (w.foreignValue) {
            return tubes[name] = w.Spawn(kind, name, FVector2(x, y), 0.0f, false);
        }
        ZBWiiTubeBase* tube = w.Part(kind, name, FVector2(x, y));
        if (kind == T::BLOWER && !w.blowerPower && T::Power(tube)) T::Power(tube)->RemoveAllReceiverShapes();
        return tubes[name] = tube;
    }
};

// What a tube's value should read: slots as ends 1 and 2 (0 none).
struct Expect {
    const char* tube;
    int in, out, openIn, openOut;
    float flow;
};

// Turns a slot into the table's numbering: a negative slot reads as 0, the tube's two slots as 1
// and 2. Another slot gives -1, which no row expects, so the check fails.
int End(ZBWiiTubeBase* tube, int slot) {
    if (slot < 0) return 0;
    return slot == tube->GetTubeSlot1() ? 1 : slot == tube->GetTubeSlot2() ? 2 : -1;
}

TEST(TubeSystemTest, WritesEndsAndFlowOverATableOfNetworks) {
    struct Case {
        const char* what;
        std::function<void(Network&)> build;
        std::vector<Expect> expect;
    };
    // In the rows a positive flow runs from end 2 to end 1 and a negative one from end 1 to end 2.
    // An end is listed as open when air passes it and no tube is linked there.
    const Case cases[] = {
        {"a lone working blower", [](Network& n) { n.Add(T::BLOWER, "B", 0); }, {{"B", 2, 1, 2, 1, 2.0f}}},
        {"an unpowered blower",
         [](Network& n) {
             T::SetPower(n.Add(T::BLOWER, "B", 0), 0.001f);
             n.Add(T::STRAIGHT, "S", 4);
             T::Join(n.tubes["B"], 1, n.tubes["S"], 1);
         },
         {{"B", 0, 0, 0, 0, 0.0f}, {"S", 0, 0, 0, 0, 0.0f}}},
        {"a blower whose level is not a number",
         [](Network& n) { T::SetPower(n.Add(T::BLOWER, "B", 0), kNaN); }, {{"B", 0, 0, 0, 0, 0.0f}}},
        {"a blower without electricity input",
         [](Network& n) {
             // Set before Add, which reads it and strips the blower's receiver shape. The fill-in
             // of levels below then finds no shape and skips this blower.
             n.w.blowerPower = false;
             n.Add(T::BLOWER, "B", 0);
         },
         {{"B", 0, 0, 0, 0, 0.0f}}},
        {"a tube joined by end 1 to the blower's end 1",
         [](Network& n) {
             n.Add(T::BLOWER, "B", 0);
             n.Add(T::STRAIGHT, "S", 2);
             // The blower pushes out of its end 1 into S's end 1, so air runs from 1 to 2 in S:
             // flow -2, open at end 2. The blower's joined end 1 no longer counts as open.
             T::Join(n.tubes["S"], 1, n.tubes["B"], 1);
         },
         {{"B", 2, 1, 2, 0, 2.0f}, {"S", 1, 2, 0, 2, -2.0f}}},
        {"a tube joined by end 1 to the blower's end 2",
         [](Network& n) {
             n.Add(T::BLOWER, "B", 0);
             n.Add(T::STRAIGHT, "S", 2);
             T::Join(n.tubes["S"], 1, n.tubes["B"], 2);
         },
         {{"B", 2, 1, 0, 1, 2.0f}, {"S", 2, 1, 2, 0, 2.0f}}},
        {"a chain of three beyond the blower's end 1 carries the flow through",
         [](Network& n) {
             n.Add(T::BLOWER, "B", 0);
             n.Add(T::CURVED, "C", 2);
             n.Add(T::TILTING, "L", 4);
             T::Join(n.tubes["B"], 1, n.tubes["C"], 2);
             // Signs follow each tube's own end numbers, not a common direction: C is entered at
             // end 2 and reads 2, L at end 1 and reads -2.
             T::Join(n.tubes["C"], 1, n.tubes["L"], 1);
         },
         {{"C", 2, 1, 0, 0, 2.0f}, {"L", 1, 2, 0, 2, -2.0f}}},
        {"a funnel carries nothing and is no neighbour",
         [](Network& n) {
             n.Add(T::BLOWER, "B", 0);
             n.Add(T::FUNNEL, "F", 2);
             // The joint to a funnel makes no link, so the blower's end 1 still reads as an open
             // outflow although a part sits there.
             T::Join(n.tubes["B"], 1, n.tubes["F"], 2);
         },
         {{"B", 2, 1, 2, 1, 2.0f}, {"F", 0, 0, 0, 0, 0.0f}}},
        {"two blowers in a row: the push beyond the first end adds up",
         [](Network& n) {
             n.Add(T::BLOWER, "B", 0);
             n.Add(T::BLOWER, "D", 2);
             // Both push the same way, B's end 1 into D's end 2. The result is 3, more than the 2
             // of one blower but not 2 + 2.
             T::Join(n.tubes["B"], 1, n.tubes["D"], 2);
         },
         {{"B", 2, 1, 2, 0, 3.0f}, {"D", 2, 1, 0, 1, 3.0f}}},
        {"two blowers head to head: each side's pushes cancel, the blower's own end decides",
         [](Network& n) {
             n.Add(T::BLOWER, "B", 0);
             n.Add(T::BLOWER, "D", 2);
             // Both blow toward the shared joint. Each keeps its own run from end 2 to end 1 with
             // a flow of 2, and neither has an open outflow.
             T::Join(n.tubes["B"], 1, n.tubes["D"], 1);
         },
         {{"B", 2, 1, 2, 0, 2.0f}, {"D", 2, 1, 2, 0, 2.0f}}},
        {"a ring with one blower ends its walks and gets a direction",
         [](Network& n) {
             n.Add(T::BLOWER, "B", 0);
             n.Add(T::STRAIGHT, "S1", 2);
             n.Add(T::STRAIGHT, "S2", 4);
             T::Join(n.tubes["B"], 1, n.tubes["S1"], 1);
             T::Join(n.tubes["S1"], 2, n.tubes["S2"], 1);
             // This joint closes the ring at the blower's intake. No end is open, and a walk has
             // to stop on coming round instead of running on forever.
             T::Join(n.tubes["S2"], 2, n.tubes["B"], 2);
         },
         {{"B", 2, 1, 0, 0, 2.0f}, {"S1", 1, 2, 0, 0, -2.0f}, {"S2", 1, 2, 0, 0, -2.0f}}},
        {"a tube without a tube value is passed through and left alone",
         [](Network& n) {
             n.Add(T::BLOWER, "B", 0);
             n.w.foreignValue = true;
             n.Add(T::STRAIGHT, "X", 2);
             n.w.foreignValue = false;
             n.Add(T::STRAIGHT, "S", 4);
             // X has no tube value to write, yet S beyond it must read the same -2 as a tube
             // joined straight to the blower.
             T::Join(n.tubes["B"], 1, n.tubes["X"], 1);
             T::Join(n.tubes["X"], 2, n.tubes["S"], 1);
         },
         {{"S", 1, 2, 0, 2, -2.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Network n;
        c.build(n);
        for (auto& [name, tube] : n.tubes) {
            if (tube->GetClass() == FClass::StaticFindClass("ZBWiiBlower") && TubeWorld::Power(tube) &&
                TubeWorld::Power(tube)->GetReceiverShape(0)) {
                auto* data = static_cast<ZBWiiElectricityValue::Data*>(TubeWorld::Power(tube)->GetReceiverShape(0)->GetShapeData());
                // Rows that set no power get a level of 100 here. The comparison is exact, so
                // 0.001 stays, and NaN, which equals nothing, stays too.
                if (data->Level == 0.0f) data->Level = 100.0f;
            }
        }
        n.Run();
        for (const Expect& e : c.expect) {
            SCOPED_TRACE(e.tube);
            ZBWiiTubeBase* tube = n.tubes[e.tube];
            const ZBWiiTubeValue* v = tube->GetTubeValue();
            EXPECT_EQ(End(tube, v->InflowEnd), e.in);
            EXPECT_EQ(End(tube, v->OutflowEnd), e.out);
            EXPECT_EQ(End(tube, v->OpenInflowEnd), e.openIn);
            EXPECT_EQ(End(tube, v->OpenOutflowEnd), e.openOut);
            EXPECT_EQ(v->Flow, e.flow);
        }
    }
}

TEST(TubeSystemTest, TakesTheVisibleTubesTypedByClassAndLinksOnlyWithABlower) {
    Network n;
    ZBWiiTubeBase* s = n.Add(T::STRAIGHT, "S", 0);
    n.Add(T::CURVED, "C", 2);
    n.Add(T::TILTING, "L", 4);
    n.Add(T::FUNNEL, "F", 6);
    ZBWiiTubeBase* hidden = n.Add(T::STRAIGHT, "Hidden", -2);
    // Hidden and Template must be left out: six tubes are added and four are taken, in the order
    // they were added.
    hidden->Show(0);
    ZBWiiTubeBase* producer = n.Add(T::STRAIGHT, "Template", -4);
    producer->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    T::Join(s, 2, n.tubes["C"], 1);
    // Without a blower: no links, and the values are never written.
    n.Run();
    ASSERT_EQ(n.system->GetAssemblyCount(), 4);
    EXPECT_EQ(n.system->GetBlowerCount(), 0);
    const int32_t types[] = {ZBWiiTube::TYPE_STRAIGHT, ZBWiiTube::TYPE_CURVED, ZBWiiTube::TYPE_TILTING,
                             ZBWiiTube::TYPE_OTHER};
    for (int i = 0; i < 4; i++) EXPECT_EQ(n.system->GetAssembly(i).Type, types[i]) << i;
    EXPECT_EQ(n.system->GetAssembly(0).Neighbour2, nullptr);
    // NaN is the flow a value starts with, so it shows that nothing was written; a written idle
    // tube would read 0.
    EXPECT_TRUE(std::isnan(s->GetTubeValue()->Flow));
    n.system->Tick(1.0f / 60.0f, 1);
    EXPECT_TRUE(std::isnan(s->GetTubeValue()->Flow));
    // The assemblies are gathered at Start, so this run has to end before the new blower can be
    // taken in.
    n.system->Stop(n.w.level);
    EXPECT_EQ(n.system->GetAssemblyCount(), 0);
    // With a blower the joined tubes are linked both ways.
    n.Add(T::BLOWER, "B", 8);
    n.Run();
    ASSERT_EQ(n.system->GetAssemblyCount(), 5);
    EXPECT_EQ(n.system->GetBlowerCount(), 1);
    EXPECT_EQ(n.system->GetAssembly(4).Type, ZBWiiTube::TYPE_BLOWER);
    // Neighbours point at entries of the system's own list, hence the comparison of addresses. S
    // is joined by end 2 and C by end 1, which picks the Neighbour field on each side.
    EXPECT_EQ(n.system->GetAssembly(0).Neighbour2, &n.system->GetAssembly(1));
    EXPECT_EQ(n.system->GetAssembly(1).Neighbour1, &n.system->GetAssembly(0));
    EXPECT_EQ(n.system->GetAssembly(0).Neighbour1, nullptr);
    EXPECT_EQ(s->GetTubeValue()->Flow, 0.0f);
    EXPECT_EQ(n.system->GetColor().r, 1.0f);
    n.system->UpdateVisualizationData();
    EXPECT_EQ(n.system->GetLineCount(), 0);
    EXPECT_EQ(n.system->GetTextCount(), 0);
}

TEST(TubeSystemTest, FlowsFollowTheBlowersPowerFromTheNextStep) {
    Network n;
    ZBWiiTubeBase* b = n.Add(T::BLOWER, "B", 0);
    ZBWiiTubeBase* s = n.Add(T::STRAIGHT, "S", 2);
    T::Join(s, 1, b, 1);
    n.Run();
    EXPECT_EQ(s->GetTubeValue()->Flow, 0.0f);
    T::SetPower(b, 100.0f);
    n.system->Tick(1.0f / 60.0f, 1);
    EXPECT_EQ(s->GetTubeValue()->Flow, -2.0f);
    EXPECT_EQ(End(s, s->GetTubeValue()->OpenOutflowEnd), 2);
    T::SetPower(b, 0.0f);
    n.system->Tick(1.0f / 60.0f, 2);
    EXPECT_EQ(s->GetTubeValue()->Flow, 0.0f);
    // With the power gone the outflow end goes back to -1, so no old direction is left behind.
    EXPECT_EQ(s->GetTubeValue()->OutflowEnd, -1);
    // Joined during the run: the links stay as the run started.
    ZBWiiTubeBase* late = n.Add(T::STRAIGHT, "Late", 4);
    // Late joins after Start, so it has no assembly: S still treats end 2 as open, and Late's
    // value stays at its first NaN.
    T::Join(s, 2, late, 1);
    T::SetPower(b, 100.0f);
    n.system->Tick(1.0f / 60.0f, 3);
    EXPECT_EQ(End(s, s->GetTubeValue()->OpenOutflowEnd), 2);
    EXPECT_TRUE(std::isnan(late->GetTubeValue()->Flow));
}

}  // namespace zbwiitubetest
