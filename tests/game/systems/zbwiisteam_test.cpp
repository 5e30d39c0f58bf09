// The steam system on steam doubles: assemblies typed by exact class and
// linked along joined pipe slots, one pipe system per network with a boiler,
// and the pressure exchange of one step as a table of networks with their
// exact results in binary floats.
#include "game/systems/zbwiisteam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/system/textdevice.h"
#include "game/systems/zbwiisteamvalue.h"
#include "support/game/gameharness.h"
#include "support/game/steamdouble.h"

namespace zbwiisteamtest {

using W = SteamWorld;
using S = ZBWiiSteam;

// A steam system made as the level info makes it.
struct SteamRun {
    // The world is kept by reference and must outlive this struct. Tests declare the SteamWorld
    // first, so the SteamRun is destroyed before it and the destructor can still reach
    // world.level.
    explicit SteamRun(SteamWorld& w) : world(w) {
        system = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiSteam();
        system->Init(w.game);
    }
    // Runs on each way out of a test, including a failed ASSERT. Stop and Exit come before
    // Release, because Release gives up the reference through which they are called.
    ~SteamRun() {
        system->Stop(world.level);
        system->Exit();
        system->Release();
    }
    SteamWorld& world;
    ZBWiiSteam* system;
};

// Nine parts are spawned but seven assemblies are expected: the hidden part and the producer
// template stay out and leave no gap. Indices therefore follow the spawn order of the rest, from
// the boiler at 0 to the plain double at 6.
TEST(SteamTest, AssembliesAreTypedByExactClassAndLinkedAtTheirPipeSlots) {
    SteamWorld w;
    ZBWiiTestSteamPart* boiler = w.Spawn(W::BOILER, "Boiler", FVector2(0, 0));
    ZBWiiTestSteamPart* tee = w.Spawn(W::TPIECE, "Tee", FVector2(2, 0));
    ZBWiiTestSteamPart* valve = w.Spawn(W::VALVE, "Valve", FVector2(4, 0));
    ZBWiiTestSteamPart* curved = w.Spawn(W::CURVED, "Curved", FVector2(2, 2));
    ZBWiiTestSteamPart* straight = w.Spawn(W::STRAIGHT, "Straight", FVector2(6, 0));
    ZBWiiTestSteamPart* machine = w.Spawn(W::MACHINE, "Machine", FVector2(8, 0));
    ZBWiiTestSteamPart* hidden = w.Spawn(W::STRAIGHT, "Hidden", FVector2(9, 9));
    ZBWiiTestSteamPart* producerCopy = w.Spawn(W::STRAIGHT, "Copy", FVector2(9, 12));
    // The plain double is a steam part of no known class.
    FEntity* plain = w.level->SpawnEntity(ZBWiiTestSteamPart::StaticGetClass(), FName("Plain"), nullptr,
                                          FVector3(12, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    // This part comes straight from the level and not through Spawn, so the test makes it visible
    // itself; a part that isn't visible would get no assembly.
    plain->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    // Built with no slots, which is why its list of links is expected to be empty and no network
    // reaches it.
    static_cast<ZBWiiTestSteamPart*>(plain)->Build(nullptr, 0, false, 1.0f, 0.0f);
    ASSERT_EQ(W::Join(boiler, 0, tee, 0), 1);
    ASSERT_EQ(W::Join(tee, 1, valve, 0), 1);
    ASSERT_EQ(W::Join(tee, 2, curved, 0), 1);
    ASSERT_EQ(W::Join(valve, 1, straight, 0), 1);
    ASSERT_EQ(W::Join(straight, 1, machine, 0), 1);
    ASSERT_EQ(W::Join(curved, 1, hidden, 0), 1);
    // Hidden only after joining, so the curved pipe's slot 1 still has a partner. The link must
    // become -1 because that partner has no assembly, not because the slot is free.
    hidden->Show(0);
    producerCopy->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    SteamRun run(w);
    run.system->Start(w.level);
    ASSERT_EQ(run.system->GetAssemblyCount(), 7);
    const uint32_t types[7] = {S::TYPE_BOILER, S::TYPE_TPIECE, S::TYPE_VALVE, S::TYPE_CURVED,
                               S::TYPE_STRAIGHT, S::TYPE_MACHINE, S::TYPE_OTHER};
    // Entry k of a row belongs to pipe slot k and holds the index of the assembly joined there, or
    // -1. The straight pipe at index 4 has {2, 5}: the valve at slot 0 and the machine at slot 1.
    const std::vector<std::vector<int>> links = {{1}, {0, 2, 3}, {1, 4}, {1, -1}, {2, 5}, {4}, {}};
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        const S::PipeAssembly& a = run.system->GetAssembly(i);
        EXPECT_EQ(a.Type, types[i]);
        ASSERT_EQ(a.Links.GetCount(), int(links[i].size()));
        for (int k = 0; k < a.Links.GetCount(); k++) EXPECT_EQ(a.Links[k], links[i][k]) << k;
        // Only assemblies gathered into a pipe system are marked. The plain part at index 6 has no
        // link to the boiler and stays 0.
        EXPECT_EQ(a.Visited, i < 6 ? 1 : 0);
        EXPECT_EQ(a.Value, static_cast<ZBWiiTestSteamPart*>(a.Part)->GetSteamValue());
    }
    // One pipe system, gathered depth first along the links in slot order;
    // the curved pipe's end at the hidden part is open.
    ASSERT_EQ(run.system->GetPipeSystemCount(), 1);
    const S::PipeSystem& sys = run.system->GetPipeSystem(0);
    // Copies the engine array into a std::vector so that EXPECT_EQ can compare whole lists and
    // print both when they differ.
    auto list = [](const FTArray<int32_t>& a) {
        std::vector<int> out;
        for (int i = 0; i < a.GetCount(); i++) out.push_back(a[i]);
        return out;
    };
    EXPECT_EQ(list(sys.Producers), std::vector<int>({0}));
    // The walk goes boiler 0, T-piece 1, valve 2, straight pipe 4, machine 5, then back to the
    // T-piece's slot 2 for the curved pipe 3. That is why 4 stands before 3. T-piece and valve
    // count as pipes here.
    EXPECT_EQ(list(sys.Pipes), std::vector<int>({1, 2, 4, 3}));
    EXPECT_EQ(list(sys.Consumers), std::vector<int>({5}));
    EXPECT_EQ(list(sys.OpenEnds), std::vector<int>({3}));
    // The sum over the four members of Pipes, each of volume 1. These sums are ready after Start,
    // before any step.
    EXPECT_EQ(sys.PipeVolume, 4.0f);
    EXPECT_EQ(sys.ProducerVolume, 1.0f);
    EXPECT_EQ(sys.ConsumerVolume, 1.0f);
    EXPECT_EQ(sys.OpenVolume, 10000000.0f);
}

// One step on a network described by its parts and joints.
struct Member {
    SteamWorld::Kind kind;
    float volume;
    float pressure;
    // Passed to Spawn for each kind, but the table shows its effect on valves only: straight pipes
    // and T-pieces leak at an open slot with a diameter of 0.
    float diameter;
};
// one and other are indices into the case's members; a and b are the pipe slots joined on each of
// them.
struct Joint {
    int one, a, other, b;
};
// members and after run in parallel, so each member needs its expected pressure at the same index,
// even when it is hidden or its pressure doesn't change.
struct NetCase {
    const char* what;
    std::vector<Member> members;
    std::vector<Joint> joints;
    int hide;  // a member hidden after joining, -1 none
    int systems;
    std::vector<float> after;  // every member's pressure after one step
};

TEST(SteamTest, OneStepOfPressureExchangeOverATable) {
    // The numbers fit three stages in order: feed, leak, machines. For the leaking T-piece, the
    // feed gives 10 * 1 / 4 / 2 = 1.25. The leak takes 1.25 / 2 / 4 = 0.15625 and leaves 1.09375.
    // The machine gets a quarter of that, 0.2734375, which costs the pipe 0.2734375 * 2 / 4 and
    // leaves 0.95703125. With two boilers the pressures add up: 16 * 2 / 4 / 2 = 4.
    const NetCase cases[] = {
        {"a boiler, two pipes of volume 4 and a machine of volume 2",
         {{W::BOILER, 1, 10, 0}, {W::STRAIGHT, 4, 0, 0}, {W::STRAIGHT, 4, 0, 0}, {W::MACHINE, 2, 0, 0}},
         {{0, 0, 1, 0}, {1, 1, 2, 0}, {2, 1, 3, 0}},
         -1, 1, {10.0f, 0.29296875f, 0.29296875f, 0.15625f}},
        {"no boiler: pressures kept",
         {{W::STRAIGHT, 4, 3, 0}, {W::STRAIGHT, 4, 5, 0}, {W::MACHINE, 2, 1, 0}},
         {{0, 1, 1, 0}, {1, 1, 2, 0}},
         -1, 0, {3.0f, 5.0f, 1.0f}},
        {"two boilers in one network: one system, twice the feed",
         {{W::BOILER, 1, 10, 0}, {W::STRAIGHT, 4, 0, 0}, {W::BOILER, 1, 6, 0}},
         {{0, 0, 1, 0}, {2, 0, 1, 1}},
         -1, 1, {10.0f, 4.0f, 6.0f}},
        {"a T-piece leaking at its free slot",
         {{W::BOILER, 1, 10, 0}, {W::TPIECE, 4, 0, 0}, {W::MACHINE, 2, 0, 0}},
         {{0, 0, 1, 0}, {1, 1, 2, 0}},
         -1, 1, {10.0f, 0.95703125f, 0.2734375f}},
        {"the same T-piece closed",
         {{W::BOILER, 1, 10, 0}, {W::TPIECE, 4, 0, 0}, {W::MACHINE, 2, 0, 0}, {W::MACHINE, 2, 0, 0}},
         {{0, 0, 1, 0}, {1, 1, 2, 0}, {1, 2, 3, 0}},
         -1, 1, {10.0f, 0.9375f, 0.15625f, 0.15625f}},
        {"a free valve of diameter 0 does not leak",
         {{W::BOILER, 1, 10, 0}, {W::VALVE, 4, 0, 0}},
         {{0, 0, 1, 0}},
         -1, 1, {10.0f, 1.25f}},
        {"a free valve of diameter 0.5 leaks",
         {{W::BOILER, 1, 10, 0}, {W::VALVE, 4, 0, 0.5f}},
         {{0, 0, 1, 0}},
         -1, 1, {10.0f, 1.09375f}},
        {"a hidden neighbour counts as open",
         {{W::BOILER, 1, 10, 0}, {W::STRAIGHT, 4, 0, 0}, {W::STRAIGHT, 4, 7, 0}},
         {{0, 0, 1, 0}, {1, 1, 2, 0}},
         2, 1, {10.0f, 1.09375f, 7.0f}},
        {"a boiler straight on a machine: no pipe volume, nothing divided by it",
         {{W::BOILER, 1, 10, 0}, {W::MACHINE, 2, 3, 0}},
         {{0, 0, 1, 0}},
         -1, 1, {10.0f, 3.0f}},
        {"a lone boiler with an open slot",
         {{W::BOILER, 1, 10, 0}},
         {},
         -1, 1, {10.0f}},
        {"two separate networks: two systems",
         {{W::BOILER, 1, 10, 0}, {W::STRAIGHT, 4, 0, 0}, {W::BOILER, 1, 10, 0}, {W::STRAIGHT, 2, 0, 0}},
         {{0, 0, 1, 0}, {2, 0, 3, 0}},
         -1, 2, {10.0f, 1.09375f, 10.0f, 1.875f}},
    };
    for (const NetCase& c : cases) {
        SCOPED_TRACE(c.what);
        SteamWorld w;
        std::vector<ZBWiiTestSteamPart*> parts;
        for (size_t i = 0; i < c.members.size(); i++) {
            const Member& m = c.members[i];
            const std::string name = "M" + std::to_string(i);
            parts.push_back(w.Spawn(m.kind, name.c_str(), FVector2(float(i) * 3.0f, 0), 0.0f, m.volume, m.diameter));
            parts.back()->SetPressure(m.pressure);
        }
        for (const Joint& j : c.joints) ASSERT_EQ(W::Join(parts[j.one], j.a, parts[j.other], j.b), 1);
        // Must come after the joints and before Start: the joint has to exist, and Start decides
        // which parts take part.
        if (c.hide >= 0) parts[c.hide]->Show(0);
        SteamRun run(w);
        run.system->Start(w.level);
        EXPECT_EQ(run.system->GetPipeSystemCount(), c.systems);
        run.system->Tick(1.0f / 60.0f, 1);
        // Compared exactly, without a tolerance. The expected values are sums of powers of two,
        // such as 0.95703125 = 245/256, so a float holds them without rounding.
        for (size_t i = 0; i < parts.size(); i++) EXPECT_EQ(parts[i]->Pressure(), c.after[i]) << "member " << i;
    }
}

// The network has no open end, so nothing leaks and both pipe and machine can climb to the
// boiler's 10.
TEST(SteamTest, PressuresSettleOverManyStepsAndStopKeepsTheNetwork) {
    SteamWorld w;
    ZBWiiTestSteamPart* boiler = w.Spawn(W::BOILER, "Boiler", FVector2(0, 0), 0.0f, 1.0f);
    ZBWiiTestSteamPart* pipe = w.Spawn(W::STRAIGHT, "Pipe", FVector2(2, 0), 0.0f, 4.0f);
    ZBWiiTestSteamPart* machine = w.Spawn(W::MACHINE, "Machine", FVector2(4, 0), 0.0f, 2.0f);
    ASSERT_EQ(W::Join(boiler, 0, pipe, 0), 1);
    ASSERT_EQ(W::Join(pipe, 1, machine, 0), 1);
    boiler->SetPressure(10.0f);
    SteamRun run(w);
    run.system->Start(w.level);
    float last = 0.0f;
    for (int i = 0; i < 600; i++) {
        run.system->Tick(1.0f / 60.0f, uint32_t(i));
        ASSERT_TRUE(std::isfinite(pipe->Pressure()) && std::isfinite(machine->Pressure()));
        ASSERT_GE(machine->Pressure(), last);  // the machine fills steadily
        last = machine->Pressure();
    }
    EXPECT_NEAR(pipe->Pressure(), 10.0f, 0.01f);
    EXPECT_NEAR(machine->Pressure(), 10.0f, 0.01f);
    // Exact, unlike the two checks above: feeding the pipe takes nothing from the boiler's own
    // pressure, even after 600 steps.
    EXPECT_EQ(boiler->Pressure(), 10.0f);
    // The network stays after the run; the next start builds it afresh
    // from the joints of that moment.
    run.system->Stop(w.level);
    EXPECT_EQ(run.system->GetAssemblyCount(), 3);
    // Separated between the runs, so the kept network still shows the old joint until Start.
    // Afterwards the pipe, assembly 1, has -1 at slot 1, and the boiler's system no longer reaches
    // the machine.
    W::Separate(pipe, 1, machine, 0);
    run.system->Start(w.level);
    EXPECT_EQ(run.system->GetAssembly(1).Links[1], -1);
    EXPECT_EQ(run.system->GetPipeSystem(0).Consumers.GetCount(), 0);
}

TEST(SteamTest, BadValuesAndPartsLeavingMidRun) {
    {
        // A pressure that is not a number leaves the system as it was, logged once.
        SteamWorld w;
        ZBWiiTestSteamPart* boiler = w.Spawn(W::BOILER, "Boiler", FVector2(0, 0));
        ZBWiiTestSteamPart* pipe = w.Spawn(W::STRAIGHT, "Pipe", FVector2(2, 0), 0.0f, 4.0f);
        // Shares no joint with the first boiler, so it forms a second pipe system and shows that a
        // bad value stops its own network only.
        ZBWiiTestSteamPart* other = w.Spawn(W::BOILER, "Other", FVector2(0, 9));
        ZBWiiTestSteamPart* otherPipe = w.Spawn(W::STRAIGHT, "OtherPipe", FVector2(2, 9), 0.0f, 4.0f);
        ASSERT_EQ(W::Join(boiler, 0, pipe, 0), 1);
        ASSERT_EQ(W::Join(other, 0, otherPipe, 0), 1);
        boiler->SetPressure(std::numeric_limits<float>::quiet_NaN());
        pipe->SetPressure(2.0f);
        other->SetPressure(10.0f);
        SteamRun run(w);
        run.system->Start(w.level);
        // Taken after Start, so that the later check counts only what the two steps log.
        const int logged = w.harness->log.Count(FTextDevice::FORMAT_ERROR, L"SteamSystem");
        // A time step of 0 still gives otherPipe 1.09375, the same as a 1/60 step in the table:
        // the exchange is made per step and doesn't scale with time.
        run.system->Tick(0.0f, 0);
        EXPECT_EQ(pipe->Pressure(), 2.0f);
        EXPECT_EQ(otherPipe->Pressure(), 1.09375f);  // the healthy network goes on
        run.system->Tick(0.0f, 1);
        EXPECT_EQ(pipe->Pressure(), 2.0f);
        EXPECT_EQ(w.harness->log.Count(FTextDevice::FORMAT_ERROR, L"SteamSystem"), logged + 1);
        // A volume that is not a number: the same.
        boiler->SetPressure(10.0f);
        pipe->GetSteamValue()->SetVolume(std::numeric_limits<float>::infinity());
        run.system->Start(w.level);
        run.system->Tick(0.0f, 0);
        EXPECT_EQ(pipe->Pressure(), 2.0f);
    }
    {
        // A part whose "SteamSystem" value is something else stays out; its
        // neighbour's slot is open.
        SteamWorld w;
        ZBWiiTestSteamPart* boiler = w.Spawn(W::BOILER, "Boiler", FVector2(0, 0));
        ZBWiiTestSteamPart* pipe = w.Spawn(W::STRAIGHT, "Pipe", FVector2(2, 0), 0.0f, 4.0f);
        // Set after the first two spawns, so only the third part gets the foreign value.
        w.foreignValue = true;
        ZBWiiTestSteamPart* foreign = w.Spawn(W::STRAIGHT, "Foreign", FVector2(4, 0), 0.0f, 4.0f);
        ASSERT_EQ(W::Join(boiler, 0, pipe, 0), 1);
        ASSERT_EQ(W::Join(pipe, 1, foreign, 0), 1);
        boiler->SetPressure(10.0f);
        SteamRun run(w);
        run.system->Start(w.level);
        EXPECT_EQ(run.system->GetAssemblyCount(), 2);
        run.system->Tick(0.0f, 0);
        // The feed brings 1.25 and the open slot takes 0.15625, just as with a hidden neighbour,
        // although the joint itself was made.
        EXPECT_EQ(pipe->Pressure(), 1.09375f);
    }
    {
        // A pipe removed from the systems during a run is neither read nor
        // written again, and nothing touches it once it is gone.
        SteamWorld w;
        ZBWiiTestSteamPart* boiler = w.Spawn(W::BOILER, "Boiler", FVector2(0, 0));
        ZBWiiTestSteamPart* pipe = w.Spawn(W::STRAIGHT, "Pipe", FVector2(2, 0), 0.0f, 4.0f);
        ZBWiiTestSteamPart* gone = w.Spawn(W::STRAIGHT, "Gone", FVector2(4, 0), 0.0f, 4.0f);
        ASSERT_EQ(W::Join(boiler, 0, pipe, 0), 1);
        ASSERT_EQ(W::Join(pipe, 1, gone, 0), 1);
        boiler->SetPressure(10.0f);
        SteamRun run(w);
        run.system->Start(w.level);
        run.system->Tick(0.0f, 0);
        const float before = gone->Pressure();
        // Proves that the part took part in the exchange before its removal; otherwise the rest of
        // the block would show nothing.
        EXPECT_GT(before, 0.0f);
        // Comes before the part is destroyed. There is no new Start before the next step, so that
        // step runs on the network built while the part was still there.
        run.system->RemoveEntity(gone);
        W::Separate(pipe, 1, gone, 0);
        w.level->DestroyEntity(gone, 1);
        w.level->CleanupDestroyedEntities();
        run.system->Tick(0.0f, 1);
        // Only a finite, positive pressure is asked for, not an exact one. The pointer gone must
        // not be used from here on.
        EXPECT_TRUE(std::isfinite(pipe->Pressure()));
        EXPECT_GT(pipe->Pressure(), 0.0f);
    }
}

}  // namespace zbwiisteamtest
