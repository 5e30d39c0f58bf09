// The tube part base on tube doubles: snapping while a tube is moved, the
// static chain with its brackets when ends are joined, separated and
// mounted, a long chain, and the air side: the end cones and emitters from
// the tube value, stopping, and carrying parts along the flow.
#include "game/systems/zbwiitubebase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "game/systems/zbwiitubevalue.h"
#include "support/game/tubedouble.h"

namespace zbwiitubebasetest {

using T = TubeWorld;
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979323846f;

// A fine grid for the moved tube, so its place shows the snap alone.
void FineGrid(ZBWiiTubeBase* tube) { tube->SetPositionGridSize(FVector2(0.01f, 0.01f)); }

TEST(TubeBaseTest, ConstructionAndEnds) {
    TubeWorld w;
    ZBWiiTestTube* tube = w.Spawn(T::STRAIGHT, "Tube", FVector2(0, 5));
    ASSERT_NE(tube, nullptr);
    EXPECT_TRUE(tube->GetEntityPhysicsFlags() & FEntity::PHYSICS_TRIGGER);
    EXPECT_EQ(tube->GetTubeSlot1(), 0);
    EXPECT_EQ(tube->GetTubeSlot2(), 1);
    for (int slot : {0, 1}) {
        EXPECT_EQ(tube->GetConnectSlotType(slot), ZBWiiPart::SLOT_JOINT);
        EXPECT_EQ(tube->GetConnectSlotSystem(slot), FName("PipeSystem"));
        EXPECT_EQ(tube->GetConnectSlotState(slot), ZBWiiPart::SLOT_FREE);
        EXPECT_EQ(tube->GetConnectSlotPartSlot(slot), -1);
        EXPECT_EQ(tube->GetConnectSlotExtra(slot), -1);
    }
    EXPECT_EQ(tube->GetConnectSlotTagID(1), 1);
    EXPECT_NEAR(tube->GetTubeSlot2Transform().m[0][3], 1.0f, 1e-6f);
    EXPECT_NEAR(tube->GetTubeSlot1Transform().m[0][3], -1.0f, 1e-6f);
    // The value starts with every end -1 and a flow that is not a number.
    ZBWiiTubeValue* value = tube->GetTubeValue();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(tube->GetSystemValue(FName("TubeSystem")), value);
    EXPECT_TRUE(std::isnan(value->Flow));
    EXPECT_EQ(value->InflowEnd, -1);
    EXPECT_EQ(value->OpenOutflowEnd, -1);
    // Two active, silent cones under "WindSystem".
    ASSERT_EQ(tube->GetSystemValue(FName("WindSystem")), tube->GetWindValue());
    ASSERT_EQ(tube->GetWindValue()->GetSourceShapeCount(), 2);
    for (int end : {0, 1}) {
        const V::ConeShape* cone = tube->GetCone(end);
        EXPECT_EQ(cone->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
        EXPECT_EQ(cone->GetCone().GetRadius(), 3.0f);
        EXPECT_EQ(cone->GetCone().GetNearRadius(), 0.6f);
        EXPECT_NEAR(cone->GetCone().GetApertureAngle(), kPi / 4.0f, 1e-6f);
        EXPECT_EQ(tube->GetWindData(end)->Strength, 0.0f);
    }
    // Own emitter clones, off, and one use of the shared system per tube.
    ASSERT_NE(tube->GetBlowEmitter(), nullptr);
    ASSERT_NE(tube->GetSuckEmitter(), nullptr);
    EXPECT_FALSE(tube->GetBlowEmitter()->IsEnabled());
    EXPECT_EQ(w.Particles()->GetEmitterCount(), 4);
    ZBWiiTestTube* bare = w.Spawn(T::STRAIGHT, "Bare", FVector2(4, 5), 0.0f, false);
    EXPECT_EQ(bare->GetBlowEmitter(), nullptr);
    EXPECT_EQ(w.Particles()->GetEmitterCount(), 4);
    // Connect refuses a slot of -1 and changes nothing.
    EXPECT_EQ(tube->Connect(-1, 0, bare, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(tube->Connect(0, -1, bare, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(tube->Connect(7, 0, bare, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(tube->GetConnectSlotPart(0), nullptr);
    // Destroyed: the emitters leave the shared system.
    tube->Destroyed();
    EXPECT_EQ(w.Particles()->GetEmitterCount(), 2);
}

TEST(TubeBaseTest, SnapsAnEndOntoAFreeEndNearbyOverATable) {
    struct Case {
        const char* what;
        float wantedX;
        float otherScale;  // of the fixed tube at (3, 5)
        bool otherEnd2Joined;
        bool precise;
        float expectX;
    };
    // The fixed tube's end 1 sits at (2, 5) and end 2 at (4, 5) (scaled ends
    // further out); the moved tube's end 1 is at wanted - 1, end 2 at wanted + 1.
    const Case cases[] = {
        {"end 2 within 0.39 of the other's end 1", 0.61f, 1.0f, false, false, 1.0f},
        {"end 2 at 0.41 does not snap", 0.59f, 1.0f, false, false, 0.59f},
        {"end 1 within 0.39 of the other's end 2", 5.39f, 1.0f, false, false, 5.0f},
        {"a joined end is never a target", 5.2f, 1.0f, true, false, 5.2f},
        {"a precise move never snaps", 5.2f, 1.0f, false, true, 5.2f},
        {"origins 2.5 apart: ignored though the ends are close", 5.6f, 1.5f, false, false, 5.6f},
        {"origins 2.4 apart: snaps", 5.4f, 1.4f, false, false, 5.4f + (4.4f - 4.4f)},
        {"an other tube whose place is not a number is ignored", 5.2f, std::numeric_limits<float>::quiet_NaN(),
         false, false, 5.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TubeWorld w;
        ZBWiiTestTube* other = w.Spawn(T::STRAIGHT, "Other", FVector2(3, 5));
        other->SetScale(FVector3(c.otherScale, 1.0f, 1.0f));
        other->UpdateTransform();
        if (c.otherEnd2Joined) T::Join(other, 2, w.Spawn(T::STRAIGHT, "Third", FVector2(6, 8)), 1);
        ZBWiiTestTube* moved = w.Spawn(T::STRAIGHT, "Moved", FVector2(-5, 2));
        FineGrid(moved);
        if (c.precise) moved->RaisePartFlags(ZBWiiPart::PART_PRECISE_MOVE);
        moved->MoveTo(FVector2(c.wantedX, 5.0f));
        EXPECT_NEAR(moved->GetPosition().x, c.expectX, 1e-4f);
        EXPECT_NEAR(moved->GetPosition().y, 5.0f, 1e-4f);
    }
}

TEST(TubeBaseTest, SnappingPicksTheNearestEndAndTheLaterTubeAndKeepsTheRotation) {
    {
        // End 1 at 0.2 from the other's end 2, end 2 at 0.1 from its end 1: end 2 wins.
        TubeWorld w;
        ZBWiiTestTube* other = w.Spawn(T::STRAIGHT, "Other", FVector2(3, 5), kPi);
        other->SetScale(FVector3(1.05f, 1.0f, 1.0f));
        other->UpdateTransform();
        // Turned, the other's end 1 is at 3 + 1.05 and its end 2 at 3 - 1.05.
        ZBWiiTestTube* moved = w.Spawn(T::STRAIGHT, "Moved", FVector2(-5, 2));
        FineGrid(moved);
        moved->MoveTo(FVector2(3.15f, 5.0f));
        EXPECT_NEAR(moved->GetPosition().x, 3.05f, 1e-4f);
    }
    {
        // Two tubes match; the later in the level wins though the earlier is nearer.
        TubeWorld w;
        w.Spawn(T::STRAIGHT, "Near", FVector2(2.1f, 5));        // its end 1 at 1.1, 0.1 from end 2
        w.Spawn(T::STRAIGHT, "Far", FVector2(-2.3f, 5), kPi);  // its end 1 at -1.3, 0.3 from end 1
        ZBWiiTestTube* moved = w.Spawn(T::STRAIGHT, "Moved", FVector2(-5, 9));
        FineGrid(moved);
        moved->MoveTo(FVector2(0.0f, 5.0f));
        EXPECT_NEAR(moved->GetPosition().x, -0.3f, 1e-4f);
    }
    {
        // A turned tube snaps by position only.
        TubeWorld w;
        w.Spawn(T::STRAIGHT, "Other", FVector2(3, 5));
        ZBWiiTestTube* moved = w.Spawn(T::STRAIGHT, "Moved", FVector2(-5, 2), kPi);
        FineGrid(moved);
        const FQuaternion before = moved->GetRotation();
        moved->MoveTo(FVector2(0.75f, 5.1f));  // turned, its end 1 is at wanted + 1
        EXPECT_NEAR(moved->GetPosition().x, 1.0f, 1e-4f);
        EXPECT_NEAR(moved->GetPosition().y, 5.0f, 1e-4f);
        EXPECT_EQ(moved->GetRotation().z, before.z);
        EXPECT_EQ(moved->GetRotation().w, before.w);
    }
}

// Whether exactly one of the two tubes shows the bracket at their joint.
int BracketsAtJoint(ZBWiiTestTube* one, int a, ZBWiiTestTube* other, int b) {
    return one->IsBracketVisible(T::Slot(one, a)) + other->IsBracketVisible(T::Slot(other, b));
}

bool IsStatic(ZBWiiTubeBase* tube) { return (tube->GetEntityFlags() & FEntity::FLAG_STATIC) != 0; }

TEST(TubeBaseTest, AChainIsStaticWhileAMemberIsMountedWithOneBracketPerJoint) {
    TubeWorld w;
    ZBWiiTestTube* a = w.Spawn(T::STRAIGHT, "A", FVector2(-2, 5));
    ZBWiiTestTube* b = w.Spawn(T::STRAIGHT, "B", FVector2(0, 5));
    ZBWiiTestTube* c = w.Spawn(T::CURVED, "C", FVector2(2, 5));
    ZBWiiTestTube* loose = w.Spawn(T::BLOWER, "Loose", FVector2(4, 5));
    T::Join(a, 2, b, 1);
    T::Join(b, 2, c, 1);
    EXPECT_FALSE(IsStatic(a) || IsStatic(b) || IsStatic(c));
    // Mounting one member makes the chain static.
    b->Mount(1);
    for (ZBWiiTestTube* t : {a, b, c}) EXPECT_TRUE(IsStatic(t)) << t->GetName();
    EXPECT_EQ(BracketsAtJoint(a, 2, b, 1), 1);
    EXPECT_EQ(BracketsAtJoint(b, 2, c, 1), 1);
    EXPECT_FALSE(a->IsBracketVisible(T::Slot(a, 1)));  // an open end has none
    // A loose tube joined to the chain becomes static, with a bracket at its joint.
    T::Join(c, 2, loose, 1);
    EXPECT_TRUE(IsStatic(loose));
    EXPECT_EQ(BracketsAtJoint(c, 2, loose, 1), 1);
    EXPECT_EQ(BracketsAtJoint(b, 2, c, 1), 1);
    // Disconnecting its cable slot changes nothing.
    const int cable = 2;
    EXPECT_EQ(loose->Disconnect(cable), 1);
    EXPECT_TRUE(IsStatic(loose));
    EXPECT_EQ(BracketsAtJoint(c, 2, loose, 1), 1);
    // Separated again it is loose and shows no bracket; the chain stays static.
    T::Separate(c, 2, loose, 1);
    EXPECT_FALSE(IsStatic(loose));
    EXPECT_FALSE(loose->IsModelPartShown(ZBWiiTestTube::BRACKET1_PART));
    EXPECT_TRUE(IsStatic(c));
    // Separating the mounted member leaves each side static only when it holds one.
    T::Separate(a, 2, b, 1);
    EXPECT_FALSE(IsStatic(a));
    EXPECT_TRUE(IsStatic(b) && IsStatic(c));
    b->Mount(0);
    EXPECT_FALSE(IsStatic(b) || IsStatic(c));
    EXPECT_EQ(BracketsAtJoint(b, 2, c, 1), 0);
    // Mounted by itself, a tube shows the bracket at its joint; a mounted tube separated stays static.
    c->Mount(1);
    EXPECT_TRUE(IsStatic(b));
    T::Separate(b, 2, c, 1);
    EXPECT_TRUE(IsStatic(c));
    EXPECT_FALSE(IsStatic(b));
}

TEST(TubeBaseTest, RingsEndAndALongChainWalksWithoutDeepRecursion) {
    {
        // Four tubes in a ring, joined end 2 to end 1 all round.
        TubeWorld w;
        std::vector<ZBWiiTestTube*> ring;
        for (int i = 0; i < 4; i++) ring.push_back(w.Spawn(T::STRAIGHT, ("R" + std::to_string(i)).c_str(), FVector2(float(i), 5)));
        for (int i = 0; i < 4; i++) T::Join(ring[size_t(i)], 2, ring[size_t((i + 1) % 4)], 1);
        EXPECT_EQ(ring[0]->CheckStatic(), 0);
        ring[2]->Mount(1);
        for (ZBWiiTestTube* t : ring) EXPECT_TRUE(IsStatic(t));
        for (int i = 0; i < 4; i++) EXPECT_EQ(BracketsAtJoint(ring[size_t(i)], 2, ring[size_t((i + 1) % 4)], 1), 1) << i;
        ring[2]->Mount(0);
        for (ZBWiiTestTube* t : ring) EXPECT_FALSE(IsStatic(t));
        // Two tubes joined by both ends make a ring of two.
        T::Separate(ring[1], 2, ring[2], 1);
        T::Separate(ring[3], 2, ring[0], 1);
        T::Join(ring[1], 2, ring[0], 1);
        ring[0]->Mount(1);
        EXPECT_TRUE(IsStatic(ring[1]));
    }
    {
        // Thousands of tubes joined one after another, the chain walked from
        // one end; the joints are made slot by slot, then one connection
        // closes the chain and spreads the mounted state over all of it.
        TubeWorld w;
        const int count = 4000;
        std::vector<ZBWiiTestTube*> chain;
        for (int i = 0; i < count; i++) chain.push_back(w.Spawn(T::STRAIGHT, "L", FVector2(0, 5), 0.0f, false));
        for (int i = 0; i + 1 < count - 1; i++) {
            ZBWiiTestTube* one = chain[size_t(i)];
            ZBWiiTestTube* next = chain[size_t(i + 1)];
            one->ConnectSlot(one->GetTubeSlot2(), next, 0, ZBWiiPart::SLOT_CONNECTED);
            one->SetConnectSlotPartSlot(one->GetTubeSlot2(), next->GetTubeSlot1());
            next->ConnectSlot(next->GetTubeSlot1(), one, 1, ZBWiiPart::SLOT_CONNECTED);
            next->SetConnectSlotPartSlot(next->GetTubeSlot1(), one->GetTubeSlot2());
        }
        chain.back()->Mount(1);
        T::Join(chain[size_t(count - 2)], 2, chain.back(), 1);
        EXPECT_TRUE(IsStatic(chain.front()));
        EXPECT_EQ(chain.front()->CheckStatic(), 1);
        chain.back()->Mount(0);
        EXPECT_FALSE(IsStatic(chain.front()));
        EXPECT_EQ(chain.front()->CheckStatic(), 0);
    }
}

// ---- air ------------------------------------------------------------------------------

void Flow(ZBWiiTubeBase* tube, float flow, int in, int out, int openIn, int openOut) {
    ZBWiiTubeValue* v = tube->GetTubeValue();
    v->Flow = flow;
    v->InflowEnd = in;
    v->OutflowEnd = out;
    v->OpenInflowEnd = openIn;
    v->OpenOutflowEnd = openOut;
}

bool Blowing(const V::Shape* cone) { return (cone->GetShapeFlags() & V::SHAPE_REACHED) != 0; }

TEST(TubeBaseTest, OpenEndsBlowAndSuckWithTheirEmittersPlaced) {
    TubeWorld w;
    // Turned a quarter: end 1 at (3, 4) facing down, end 2 at (3, 6) facing up.
    ZBWiiTestTube* tube = w.Spawn(T::STRAIGHT, "Tube", FVector2(3, 5), kPi / 2.0f);
    tube->Start();
    // Air from end 1 to end 2, both ends open: end 2 blows, end 1 sucks.
    Flow(tube, -2.0f, 0, 1, 0, 1);
    tube->Tick(1.0f / 60.0f, nullptr, 0);
    const V::ConeShape* c1 = tube->GetCone(0);
    const V::ConeShape* c2 = tube->GetCone(1);
    EXPECT_TRUE(Blowing(c1) && Blowing(c2));
    EXPECT_EQ(tube->GetWindData(1)->Strength, 20.0f);
    EXPECT_EQ(tube->GetWindData(1)->Suction, 0);
    EXPECT_EQ(tube->GetWindData(0)->Strength, 20.0f);
    EXPECT_EQ(tube->GetWindData(0)->Suction, 1);
    // The cone frames sit 0.6 inside the ends, along their axes.
    EXPECT_NEAR(c2->GetTransform().m[0][3], 3.0f, 1e-5f);
    EXPECT_NEAR(c2->GetTransform().m[1][3], 5.4f, 1e-5f);
    EXPECT_NEAR(c1->GetTransform().m[1][3], 4.6f, 1e-5f);
    // The blow emitter at end 2's frame, the suck emitter 2.0 in front of end 1's.
    FParticleEmitter* blow = tube->GetBlowEmitter();
    FParticleEmitter* suck = tube->GetSuckEmitter();
    EXPECT_TRUE(blow->IsEnabled() && suck->IsEnabled());
    EXPECT_NEAR(blow->GetPosition().x, 3.0f, 1e-5f);
    EXPECT_NEAR(blow->GetPosition().y, 5.4f, 1e-5f);
    EXPECT_NEAR(suck->GetPosition().y, 2.6f, 1e-5f);
    // Blowing up (angle pi/2) turns the emitter by pi about z; down (3 pi/2) by 2 pi.
    EXPECT_NEAR(std::fabs(blow->GetRotation().z), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(suck->GetRotation().w), 1.0f, 1e-5f);
    // Unchanged flow: the next tick leaves what a test changed alone.
    tube->GetWindData(1)->Strength = 7.0f;
    tube->Tick(1.0f / 60.0f, nullptr, 0);
    EXPECT_EQ(tube->GetWindData(1)->Strength, 7.0f);
    // Stop: emitters off at once, open ends and flow reset, cones keep blowing until the next update.
    tube->Stop();
    EXPECT_FALSE(blow->IsEnabled() || suck->IsEnabled());
    EXPECT_EQ(tube->GetTubeValue()->OpenInflowEnd, -1);
    EXPECT_EQ(tube->GetTubeValue()->OpenOutflowEnd, -1);
    EXPECT_EQ(tube->GetTubeValue()->InflowEnd, 0);
    EXPECT_EQ(tube->GetTubeValue()->Flow, 0.0f);
    EXPECT_TRUE(Blowing(c2));
    tube->Tick(1.0f / 60.0f, nullptr, 0);
    EXPECT_FALSE(Blowing(c1) || Blowing(c2));
    // Start silences the cones and asks for a refresh.
    Flow(tube, 2.0f, 1, 0, -1, 0);
    tube->Tick(1.0f / 60.0f, nullptr, 0);
    EXPECT_TRUE(Blowing(c1));
    EXPECT_FALSE(Blowing(c2));
    tube->Start();
    EXPECT_FALSE(Blowing(c1));
    EXPECT_EQ(tube->GetWindData(0)->Strength, 0.0f);
    tube->Tick(1.0f / 60.0f, nullptr, 0);
    EXPECT_TRUE(Blowing(c1));
    // An invisible tube places nothing.
    tube->Show(0);
    Flow(tube, -2.0f, 0, 1, -1, 1);
    tube->Tick(1.0f / 60.0f, nullptr, 0);
    EXPECT_TRUE(Blowing(c1));
}

TEST(TubeBaseTest, CarriesPartsAlongTheFlowAndOutAlongAnOpenExit) {
    TubeWorld w;
    ZBWiiTestTube* tube = w.Spawn(T::STRAIGHT, "Tube", FVector2(0, 5));
    ZBWiiTestTube* curved = w.Spawn(T::CURVED, "Curved", FVector2(4, 5));
    ZBWiiTestTube* ball = w.Spawn(T::FUNNEL, "Ball", FVector2(0, 5));
    auto& sets = FVelocityJournalDevice::Sets();
    auto report = [&](ZBWiiTubeBase* in, const FVector2& at, uint32_t state) {
        ball->SetPosition(FVector3(at.x, at.y, 0.0f));
        FPhysicsDevice::Trigger t;
        t.pOther = ball;
        t.State = state;
        sets.clear();
        in->Trigger(in, &t);
    };
    ASSERT_NE(tube->GetPhysicsDevice(), nullptr);
    ASSERT_TRUE(tube->GetPhysicsDevice()->IsKindOf(FVelocityJournalDevice::StaticGetClass()));
    // No flow: not moved.
    report(tube, FVector2(0, 5), 1);
    EXPECT_TRUE(sets.empty());
    // Air from end 1 to end 2: 8.0 along the tube, on enter and stay, not on leave.
    Flow(tube, -2.0f, 0, 1, -1, -1);
    for (uint32_t state : {1u, 2u}) {
        report(tube, FVector2(0, 5), state);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].entity, ball);
        EXPECT_EQ(sets[0].body, -1);
        EXPECT_NEAR(sets[0].velocity.x, 8.0f, 1e-5f);
        EXPECT_NEAR(sets[0].velocity.y, 0.0f, 1e-5f);
    }
    report(tube, FVector2(0, 5), 3);
    EXPECT_TRUE(sets.empty());
    // Reported by another sender: nothing.
    FPhysicsDevice::Trigger t;
    t.pOther = ball;
    t.State = 1;
    sets.clear();
    tube->Trigger(curved, &t);
    EXPECT_TRUE(sets.empty());
    // The curved tube from end 2 (0, 1 up from its origin, facing up) to end 1 (-1, 0, facing left).
    Flow(curved, 2.0f, 1, 0, -1, 0);
    report(curved, FVector2(4, 5.5f), 2);
    ASSERT_EQ(sets.size(), 1u);
    const float s = 8.0f / std::sqrt(2.0f);
    EXPECT_NEAR(sets[0].velocity.x, -s, 1e-4f);
    EXPECT_NEAR(sets[0].velocity.y, -s, 1e-4f);
    // Near the open exit (3, 5) the end's axis (-1, 0) has a cosine of 0.707 with the line: out along it.
    report(curved, FVector2(3.2f, 5.1f), 2);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NEAR(sets[0].velocity.x, -8.0f, 1e-4f);
    EXPECT_NEAR(sets[0].velocity.y, 0.0f, 1e-4f);
    // At 0.5 from the exit: along the line again.
    report(curved, FVector2(3.5f, 5.0f), 2);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NEAR(sets[0].velocity.y, -s, 1e-4f);
    // Ends that coincide carry nothing; a tube turned by a rotation that is not a number neither.
    ZBWiiTestTube* flat = w.Spawn(T::STRAIGHT, "Flat", FVector2(-4, 5));
    flat->SetScale(FVector3(0.0f, 1.0f, 1.0f));
    flat->UpdateTransform();
    Flow(flat, -2.0f, 0, 1, -1, 1);
    report(flat, FVector2(-4, 5), 1);
    EXPECT_TRUE(sets.empty());
    flat->SetScale(FVector3(std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f));
    flat->UpdateTransform();
    report(flat, FVector2(-4, 5), 1);
    EXPECT_TRUE(sets.empty());
}

}  // namespace zbwiitubebasetest
