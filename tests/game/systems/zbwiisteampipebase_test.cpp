// The steam-pipe part base on steam doubles: pipe slots and the steam side a
// part is built with, snapping while a part is moved, the static chain with
// its brackets when pipe slots are joined, separated and mounted, and steam
// escaping at free pipe slots under pressure: cones, emitters, the particle
// timer, the closed valve, and stopping.
#include "game/systems/zbwiisteampipebase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/app/level.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "game/systems/zbwiisteamvalue.h"
#include "support/game/steamdouble.h"

namespace zbwiisteampipebasetest {

using W = SteamWorld;
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kStep = 1.0f / 60.0f;

// A fine grid for the moved part, so its place shows the snap alone.
void FineGrid(ZBWiiPart* part) { part->SetPositionGridSize(FVector2(0.01f, 0.01f)); }

bool IsStatic(ZBWiiPart* part) { return (part->GetEntityFlags() & FEntity::FLAG_STATIC) != 0; }

int UsesOf(FLevel* level, FParticleSystem* system) {
    for (int i = 0; i < level->GetParticleSystems().GetCount(); i++) {
        if (level->GetParticleSystems()[i].pSystem == system) return level->GetParticleSystems()[i].UseCount;
    }
    return 0;
}

TEST(SteamPipeBaseTest, BuildsPipeSlotsConesAndEmitters) {
    SteamWorld w;
    ZBWiiTestSteamPart* tee = w.Spawn(W::TPIECE, "Tee", FVector2(0, 5));
    ASSERT_NE(tee, nullptr);
    EXPECT_EQ(tee->GetEntityFlags() & (FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE), 0u);
    ASSERT_EQ(tee->GetPipeSlotCount(), 3);
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        const int slot = tee->GetPipeSlot(k);
        EXPECT_EQ(slot, k);
        EXPECT_EQ(tee->GetConnectSlotType(slot), ZBWiiPart::SLOT_JOINT);
        EXPECT_EQ(tee->GetConnectSlotSystem(slot), FName("SteamSystem"));
        EXPECT_EQ(tee->GetConnectSlotState(slot), ZBWiiPart::SLOT_FREE);
        EXPECT_EQ(tee->GetConnectSlotTagID(slot), k);
        EXPECT_EQ(tee->GetConnectSlotPartSlot(slot), -1);
        EXPECT_EQ(tee->GetConnectSlotPartTag(slot), -1);
        EXPECT_EQ(tee->GetConnectSlotExtra(slot), -1);
        EXPECT_EQ(tee->GetBracketPart(k), k);
        // Source shape k of the wind value is the slot's silent cone.
        const V::ConeShape* cone = tee->GetCone(k);
        ASSERT_NE(cone, nullptr);
        EXPECT_EQ(tee->GetWindValue()->GetSourceShape(k), cone);
        EXPECT_EQ(cone->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
        EXPECT_EQ(cone->GetCone().GetRadius(), 2.4f);
        EXPECT_EQ(cone->GetCone().GetNearRadius(), 0.4f);
        EXPECT_NEAR(cone->GetCone().GetApertureAngle(), kPi / 4.0f, 1e-6f);
        EXPECT_EQ(tee->GetWindData(k)->Strength, 0.0f);
        ASSERT_NE(tee->GetEmitter(k), nullptr);
        EXPECT_FALSE(tee->GetEmitter(k)->IsEnabled());
        EXPECT_EQ(tee->GetEmitTimer(k), 0.0f);
    }
    EXPECT_EQ(tee->GetPipeSlot(3), -1);
    ASSERT_NE(tee->GetSteamValue(), nullptr);
    EXPECT_EQ(tee->GetSystemValue(FName("SteamSystem")), tee->GetSteamValue());
    EXPECT_EQ(tee->GetSystemValue(FName("WindSystem")), tee->GetWindValue());
    EXPECT_EQ(tee->GetWindValue()->GetSourceShapeCount(), 3);
    EXPECT_EQ(tee->GetSteamValue()->Pressure, 0.0f);
    // The end transforms reach the world through the part's transform.
    FVector3 end;
    ASSERT_TRUE(tee->GetPipeSlotWorldPoint(2, &end));
    EXPECT_NEAR(end.x, 0.0f, 1e-6f);
    EXPECT_NEAR(end.y, 6.0f, 1e-6f);
    EXPECT_FALSE(tee->GetPipeSlotWorldPoint(3, &end));
    // The boiler's logic output comes first, its pipe slot after it.
    ZBWiiTestSteamPart* boiler = w.Spawn(W::BOILER, "Boiler", FVector2(4, 5));
    EXPECT_EQ(boiler->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(boiler->GetPipeSlot(0), 1);
    EXPECT_EQ(boiler->FindPipeSlot(1), 0);
    EXPECT_EQ(boiler->FindPipeSlot(0), -1);
    // One emitter clone per pipe slot, one use of the shared system per part.
    EXPECT_EQ(w.Particles()->GetEmitterCount(), 1 + 3 + 1);
    EXPECT_EQ(UsesOf(w.level, w.Particles()), 2);
    ZBWiiTestSteamPart* bare = w.Spawn(W::STRAIGHT, "Bare", FVector2(8, 5), 0.0f, 1.0f, 1.0f, false);
    EXPECT_EQ(bare->GetEmitter(0), nullptr);
    EXPECT_EQ(w.Particles()->GetEmitterCount(), 5);
    EXPECT_EQ(UsesOf(w.level, w.Particles()), 2);
    // Destroyed gives up the use; destruction takes the emitters out.
    tee->AddRef();
    tee->Destroyed();
    EXPECT_EQ(UsesOf(w.level, w.Particles()), 1);
    w.level->DestroyEntity(tee, 1);
    tee->Release();
    EXPECT_EQ(w.Particles()->GetEmitterCount(), 2);
}

TEST(SteamPipeBaseTest, SnapsAPipeSlotOntoAFreeOneNearbyOverATable) {
    struct Case {
        const char* what;
        float wantedX;
        float otherScale;  // of the fixed straight pipe at (3, 5)
        bool otherEnd1Joined;
        bool otherHidden;
        bool precise;
        float expectX;
    };
    // The fixed pipe's ends sit at 3 -/+ its scale; the moved pipe's end 0
    // is at wanted - 1 and its end 1 at wanted + 1.
    const Case cases[] = {
        {"end 1 within 0.39 of the other's end 0", 0.61f, 1.0f, false, false, false, 1.0f},
        {"end 1 at 0.41 does not snap", 0.59f, 1.0f, false, false, false, 0.59f},
        {"end 0 within 0.39 of the other's end 1", 5.39f, 1.0f, false, false, false, 5.0f},
        {"a joined end is never a target", 5.2f, 1.0f, true, false, false, 5.2f},
        {"an invisible part is never a target", 5.2f, 1.0f, false, true, false, 5.2f},
        {"a precise move never snaps", 5.2f, 1.0f, false, false, true, 5.2f},
        {"origins 2.5 apart: ignored though the ends are close", 5.5f, 1.4f, false, false, false, 5.5f},
        {"origins 2.45 apart: snaps", 5.45f, 1.4f, false, false, false, 5.4f},
        {"equal distances go to the later pair", 3.0f, 1.25f, false, false, false, 3.25f},
        {"an other part whose place is not a number is ignored", 5.2f, std::numeric_limits<float>::quiet_NaN(),
         false, false, false, 5.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SteamWorld w;
        ZBWiiTestSteamPart* other = w.Spawn(W::STRAIGHT, "Other", FVector2(3, 5));
        other->SetScale(FVector3(c.otherScale, 1.0f, 1.0f));
        other->UpdateTransform();
        if (c.otherEnd1Joined) {
            ASSERT_EQ(W::Join(other, 1, w.Spawn(W::STRAIGHT, "Third", FVector2(6, 8)), 0), 1);
        }
        if (c.otherHidden) other->Show(0);
        ZBWiiTestSteamPart* moved = w.Spawn(W::STRAIGHT, "Moved", FVector2(-5, 2));
        FineGrid(moved);
        if (c.precise) moved->RaisePartFlags(ZBWiiPart::PART_PRECISE_MOVE);
        moved->MoveTo(FVector2(c.wantedX, 5.0f));
        EXPECT_NEAR(moved->GetPosition().x, c.expectX, 1e-4f);
        EXPECT_NEAR(moved->GetPosition().y, 5.0f, 1e-4f);
    }
}

TEST(SteamPipeBaseTest, SnappingTakesTheNearestPairAndTheLaterPartAndKeepsTheRotation) {
    {
        // End 0 at 0.2 from the other's end 1, end 1 at 0.1 from its end 0: the nearer pair wins.
        SteamWorld w;
        ZBWiiTestSteamPart* other = w.Spawn(W::STRAIGHT, "Other", FVector2(3, 5), kPi);
        other->SetScale(FVector3(1.05f, 1.0f, 1.0f));
        other->UpdateTransform();
        ZBWiiTestSteamPart* moved = w.Spawn(W::STRAIGHT, "Moved", FVector2(-5, 2));
        FineGrid(moved);
        moved->MoveTo(FVector2(3.15f, 5.0f));
        EXPECT_NEAR(moved->GetPosition().x, 3.05f, 1e-4f);
    }
    {
        // Two parts match; the later in the level wins though the earlier is nearer.
        SteamWorld w;
        w.Spawn(W::STRAIGHT, "Near", FVector2(2.1f, 5));        // its end 0 at 1.1, 0.1 from end 1
        w.Spawn(W::STRAIGHT, "Far", FVector2(-2.3f, 5), kPi);  // its end 0 at -1.3, 0.3 from end 0
        ZBWiiTestSteamPart* moved = w.Spawn(W::STRAIGHT, "Moved", FVector2(-5, 9));
        FineGrid(moved);
        moved->MoveTo(FVector2(0.0f, 5.0f));
        EXPECT_NEAR(moved->GetPosition().x, -0.3f, 1e-4f);
    }
    {
        // A T-piece's upper end lands on a turned curved pipe's end; only the position changes.
        SteamWorld w;
        w.Spawn(W::CURVED, "Curved", FVector2(0, 7.2f), kPi);  // turned, its end 1 points down at (0, 6.2)
        ZBWiiTestSteamPart* moved = w.Spawn(W::TPIECE, "Moved", FVector2(-5, 2), 0.0f);
        FineGrid(moved);
        const FQuaternion before = moved->GetRotation();
        moved->MoveTo(FVector2(0.1f, 5.0f));  // its end 2 at (0.1, 6)
        EXPECT_NEAR(moved->GetPosition().x, 0.0f, 1e-4f);
        EXPECT_NEAR(moved->GetPosition().y, 5.2f, 1e-4f);
        EXPECT_EQ(moved->GetRotation().z, before.z);
        EXPECT_EQ(moved->GetRotation().w, before.w);
    }
}

// How many of the two parts show the bracket at their joint.
int BracketsAtJoint(ZBWiiTestSteamPart* one, int a, ZBWiiTestSteamPart* other, int b) {
    return one->IsBracketVisible(one->GetPipeSlot(a)) + other->IsBracketVisible(other->GetPipeSlot(b));
}

TEST(SteamPipeBaseTest, AChainIsStaticWhileAMemberIsMountedWithOneBracketPerJoint) {
    SteamWorld w;
    ZBWiiTestSteamPart* boiler = w.Spawn(W::BOILER, "Boiler", FVector2(-4, 5));
    ZBWiiTestSteamPart* a = w.Spawn(W::STRAIGHT, "A", FVector2(-2, 5));
    ZBWiiTestSteamPart* tee = w.Spawn(W::TPIECE, "Tee", FVector2(0, 5));
    ZBWiiTestSteamPart* machine = w.Spawn(W::MACHINE, "Machine", FVector2(2, 5));
    ZBWiiTestSteamPart* loose = w.Spawn(W::CURVED, "Loose", FVector2(0, 8));
    ASSERT_EQ(W::Join(boiler, 0, a, 0), 1);
    ASSERT_EQ(W::Join(a, 1, tee, 0), 1);
    ASSERT_EQ(W::Join(tee, 1, machine, 0), 1);
    for (ZBWiiTestSteamPart* p : {boiler, a, tee, machine}) EXPECT_FALSE(IsStatic(p)) << p->GetName();
    // Mounting one member makes the chain static, with one bracket per joint;
    // the boiler and machine judge by their pipe slot, not their first slot.
    tee->Mount(1);
    for (ZBWiiTestSteamPart* p : {boiler, a, tee, machine}) EXPECT_TRUE(IsStatic(p)) << p->GetName();
    EXPECT_EQ(BracketsAtJoint(boiler, 0, a, 0), 1);
    EXPECT_EQ(BracketsAtJoint(a, 1, tee, 0), 1);
    EXPECT_EQ(BracketsAtJoint(tee, 1, machine, 0), 1);
    EXPECT_EQ(tee->IsBracketVisible(tee->GetPipeSlot(2)), 0);  // a free end has none
    // A loose part joined to the chain turns static, with a bracket at its joint.
    ASSERT_EQ(W::Join(tee, 2, loose, 1), 1);
    EXPECT_TRUE(IsStatic(loose));
    EXPECT_EQ(BracketsAtJoint(tee, 2, loose, 1), 1);
    // Separated again it is loose and shows no bracket; the chain stays static.
    W::Separate(tee, 2, loose, 1);
    EXPECT_FALSE(IsStatic(loose));
    EXPECT_FALSE(loose->IsModelPartShown(1));
    EXPECT_TRUE(IsStatic(tee) && IsStatic(machine));
    // Separating at the mounted member leaves each side static only when it holds one.
    W::Separate(a, 1, tee, 0);
    EXPECT_FALSE(IsStatic(a) || IsStatic(boiler));
    EXPECT_FALSE(boiler->IsModelPartShown(0) || a->IsModelPartShown(0));
    EXPECT_TRUE(IsStatic(tee) && IsStatic(machine));
    // Unmounting lets the rest go.
    tee->Mount(0);
    EXPECT_FALSE(IsStatic(tee) || IsStatic(machine));
    EXPECT_EQ(BracketsAtJoint(tee, 1, machine, 0), 0);
}

TEST(SteamPipeBaseTest, AnySlotOfAMachineRecomputesTheChain) {
    // The chain has gone stale (a member mounted without telling it): any
    // Disconnect of the machine, its logic slot too, brings it up to date.
    for (bool logicSlot : {true, false}) {
        SCOPED_TRACE(logicSlot ? "the logic slot" : "a slot index outside the list");
        SteamWorld w;
        ZBWiiTestSteamPart* pipe = w.Spawn(W::STRAIGHT, "Pipe", FVector2(0, 5));
        ZBWiiTestSteamPart* machine = w.Spawn(W::MACHINE, "Machine", FVector2(2, 5));
        ASSERT_EQ(W::Join(pipe, 1, machine, 0), 1);
        pipe->MountQuietly(1);
        EXPECT_FALSE(IsStatic(machine));
        EXPECT_EQ(machine->Disconnect(logicSlot ? 0 : 7), 1);
        EXPECT_TRUE(IsStatic(machine));
        EXPECT_EQ(BracketsAtJoint(pipe, 1, machine, 0), 1);
    }
}

TEST(SteamPipeBaseTest, ConnectRefusesInvisiblePartsAndBadSlots) {
    struct Case {
        const char* what;
        bool hideOne, hideOther;
        int slot, partnerSlot;
    };
    const Case cases[] = {
        {"this part hidden", true, false, 1, 0},
        {"the partner hidden", false, true, 1, 0},
        {"slot -1", false, false, -1, 0},
        {"slot past the list", false, false, 2, 0},
        {"partner slot past its list", false, false, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SteamWorld w;
        ZBWiiTestSteamPart* one = w.Spawn(W::STRAIGHT, "One", FVector2(0, 5));
        ZBWiiTestSteamPart* other = w.Spawn(W::STRAIGHT, "Other", FVector2(2, 5));
        other->Mount(1);
        if (c.hideOne) one->Show(0);
        if (c.hideOther) other->Show(0);
        EXPECT_EQ(one->Connect(c.slot, c.partnerSlot, other, ZBWiiPart::SLOT_CONNECTED), 0);
        EXPECT_EQ(one->GetConnectSlotPart(1), nullptr);
        EXPECT_EQ(one->GetConnectSlotState(1), ZBWiiPart::SLOT_FREE);
        EXPECT_FALSE(IsStatic(one));
    }
    SteamWorld w;
    ZBWiiTestSteamPart* one = w.Spawn(W::STRAIGHT, "One", FVector2(0, 5));
    EXPECT_EQ(one->Connect(1, 0, nullptr, ZBWiiPart::SLOT_CONNECTED), 0);
}

TEST(SteamPipeBaseTest, RingsOfPipesEndTheirWalks) {
    SteamWorld w;
    ZBWiiTestSteamPart* ring[4];
    const char* names[4] = {"R0", "R1", "R2", "R3"};
    for (int i = 0; i < 4; i++) ring[i] = w.Spawn(W::CURVED, names[i], FVector2(float(i) * 3.0f, 5));
    for (int i = 0; i < 4; i++) ASSERT_EQ(W::Join(ring[i], 1, ring[(i + 1) % 4], 0), 1);
    ring[2]->Mount(1);
    for (ZBWiiTestSteamPart* p : ring) EXPECT_TRUE(IsStatic(p)) << p->GetName();
    for (int i = 0; i < 4; i++) EXPECT_EQ(BracketsAtJoint(ring[i], 1, ring[(i + 1) % 4], 0), 1) << i;
    ring[2]->Mount(0);
    for (ZBWiiTestSteamPart* p : ring) EXPECT_FALSE(IsStatic(p)) << p->GetName();
    // A T-piece joined to two members of the ring closes a second loop.
    ZBWiiTestSteamPart* tee = w.Spawn(W::TPIECE, "Tee", FVector2(0, 9));
    W::Separate(ring[0], 1, ring[1], 0);
    ASSERT_EQ(W::Join(tee, 0, ring[0], 1), 1);
    ASSERT_EQ(W::Join(tee, 1, ring[1], 0), 1);
    ring[3]->Mount(1);
    EXPECT_TRUE(IsStatic(tee));
    EXPECT_EQ(BracketsAtJoint(tee, 0, ring[0], 1), 1);
    EXPECT_EQ(BracketsAtJoint(tee, 1, ring[1], 0), 1);
}

// ---- steam escaping -------------------------------------------------------------------

TEST(SteamPipeBaseTest, FreeSlotsUnderPressureBlowAndEmitOverTime) {
    SteamWorld w;
    ZBWiiTestSteamPart* tee = w.Spawn(W::TPIECE, "Tee", FVector2(0, 5));
    ZBWiiTestSteamPart* pipe = w.Spawn(W::STRAIGHT, "Pipe", FVector2(-2, 5));
    ASSERT_EQ(W::Join(tee, 0, pipe, 1), 1);
    tee->SetPressure(8.0f);
    tee->Tick(kStep, nullptr, 0);
    // The joined slot stays silent; each free one blows with pressure / 4.
    EXPECT_EQ(tee->GetWindData(0)->Strength, 0.0f);
    EXPECT_FALSE(tee->GetCone(0)->GetShapeFlags() & V::SHAPE_REACHED);
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(tee->GetWindData(k)->Strength, 2.0f);
        EXPECT_TRUE(tee->GetCone(k)->GetShapeFlags() & V::SHAPE_REACHED);
        EXPECT_TRUE(tee->GetCone(k)->GetShapeFlags() & V::SHAPE_ACTIVE);
        // Emitter and cone sit 0.4 back inside the end, facing out; the
        // emitter is placed but left off.
        FParticleEmitter* emitter = tee->GetEmitter(k);
        EXPECT_FALSE(emitter->IsEnabled());
        const FVector3 at = emitter->GetPosition();
        EXPECT_NEAR(at.x, k == 1 ? 0.6f : 0.0f, 1e-5f);
        EXPECT_NEAR(at.y, k == 1 ? 5.0f : 5.6f, 1e-5f);
        const FVector3 zero(0.0f, 0.0f, 0.0f);
        FVector3 coneAt;
        FtVec3TransformCoord(&coneAt, &zero, &tee->GetCone(k)->GetTransform());
        EXPECT_NEAR(coneAt.x, at.x, 1e-5f);
        EXPECT_NEAR(coneAt.y, at.y, 1e-5f);
        // The rotation about z turns +x out of the end: 0 for end 1, 90 degrees for end 2.
        const FQuaternion q = emitter->GetRotation();
        EXPECT_NEAR(std::fabs(2.0f * std::atan2(q.z, q.w)), k == 1 ? 0.0f : kPi / 2.0f, 1e-4f);
    }
    // A particle from each free slot at once, then one each about every 1.25 s.
    EXPECT_EQ(w.ParticleCount(), 2);
    int ticks = 1;
    auto run = [&](int until) {
        for (; ticks < until; ticks++) tee->Tick(kStep, nullptr, 0);
    };
    run(70);
    EXPECT_EQ(w.ParticleCount(), 2);
    run(80);
    EXPECT_EQ(w.ParticleCount(), 4);
    run(150);
    EXPECT_EQ(w.ParticleCount(), 4);
    run(160);
    EXPECT_EQ(w.ParticleCount(), 6);
    EXPECT_EQ(tee->GetEmitTimer(0), 0.0f);
    // Pressure gone: cones silent, timers back at 0, emitters off.
    tee->SetPressure(0.001f);
    tee->Tick(kStep, nullptr, 0);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(tee->GetWindData(k)->Strength, 0.0f);
        EXPECT_FALSE(tee->GetCone(k)->GetShapeFlags() & V::SHAPE_REACHED);
        EXPECT_EQ(tee->GetEmitTimer(k), 0.0f);
    }
    EXPECT_EQ(w.ParticleCount(), 6);
}

TEST(SteamPipeBaseTest, WhatBlowsOverATable) {
    struct Case {
        const char* what;
        SteamWorld::Kind kind;
        float volume;
        float pressure;
        bool particles;
        float strength;  // of the free end 1
        int particlesAfterOneTick;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"a straight pipe at pressure 4", W::STRAIGHT, 1.0f, 4.0f, true, 1.0f, 2},
        {"a closed valve blows nothing", W::VALVE, 0.99f, 40.0f, true, 0.0f, 0},
        {"an opened valve blows", W::VALVE, 1.0f, 4.0f, true, 1.0f, 2},
        {"pressure at the threshold", W::STRAIGHT, 1.0f, 0.001f, true, 0.0f, 0},
        {"pressure just above it", W::STRAIGHT, 1.0f, 0.0011f, true, 0.000275f, 2},
        {"no particle system: wind only", W::STRAIGHT, 1.0f, 4.0f, false, 1.0f, 0},
        {"a pressure that is not a number", W::STRAIGHT, 1.0f, nan, true, 0.0f, 0},
        {"an infinite pressure", W::STRAIGHT, 1.0f, inf, true, 0.0f, 0},
        {"a negative pressure", W::STRAIGHT, 1.0f, -3.0f, true, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SteamWorld w;
        ZBWiiTestSteamPart* part = w.Spawn(c.kind, "Part", FVector2(0, 5), 0.0f, c.volume, 1.0f, c.particles);
        part->SetPressure(c.pressure);
        part->Tick(kStep, nullptr, 0);
        EXPECT_NEAR(part->GetWindData(1)->Strength, c.strength, 1e-9f);
        EXPECT_EQ((part->GetCone(1)->GetShapeFlags() & V::SHAPE_REACHED) != 0, c.strength > 0.0f);
        EXPECT_EQ(w.ParticleCount(), c.particlesAfterOneTick);
    }
}

TEST(SteamPipeBaseTest, StopClearsConesTimersAndParticles) {
    SteamWorld w;
    ZBWiiTestSteamPart* one = w.Spawn(W::STRAIGHT, "One", FVector2(0, 5));
    ZBWiiTestSteamPart* two = w.Spawn(W::CURVED, "Two", FVector2(5, 5));
    one->SetPressure(10.0f);
    two->SetPressure(10.0f);
    for (int i = 0; i < 3; i++) {
        one->Tick(kStep, nullptr, 0);
        two->Tick(kStep, nullptr, 0);
    }
    ASSERT_EQ(w.ParticleCount(), 4);
    ASSERT_GT(one->GetEmitTimer(0), 0.0f);
    one->GetEmitter(0)->Enable(1);
    one->Stop();
    // Every steam particle of the level's buffer goes, the other part's too.
    EXPECT_EQ(w.ParticleCount(), 0);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(one->GetWindData(k)->Strength, 0.0f);
        EXPECT_FALSE(one->GetCone(k)->GetShapeFlags() & V::SHAPE_REACHED);
        EXPECT_EQ(one->GetEmitTimer(k), 0.0f);
        EXPECT_FALSE(one->GetEmitter(k)->IsEnabled());
    }
    EXPECT_EQ(two->GetWindData(0)->Strength, 2.5f);
    // A new run starts blowing again at once.
    one->Start();
    one->Tick(kStep, nullptr, 0);
    EXPECT_EQ(one->GetWindData(0)->Strength, 2.5f);
    EXPECT_EQ(w.ParticleCount(), 2);
}

}  // namespace zbwiisteampipebasetest
