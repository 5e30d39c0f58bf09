// The physics device's joints: building them per kind, removing them with
// their reports, settings pushed before the step, and breaking.
#include "engine/app/entity.h"
#include "engine/core/class.h"
#include "engine/physics/b2joint.h"
#include "engine/physics/b2revolutejoint.h"
#include "engine/physics/d6joint.h"
#include "engine/physics/fixedjoint2d.h"
#include "engine/physics/gearjoint2d.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/sliderjoint2d.h"
#include "physicsdevicefixture.h"

namespace zbwiiphysicsdevicebox2djoints_test {

// Drives joints through the device's AddJoint, RemoveJoint, Simulate and Reset, and checks each
// outcome from three sides: the call's return value, the solver world's joint list, and the
// journal of reports the test entities write. A test places entities, describes a joint with Init,
// hands it to the device and then removes, alters or overloads it. Joints made through New belong
// to the fixture, which releases them before the base teardown; a test that needs to see a joint
// destroyed creates it by hand instead.
class PhysicsDeviceJointTest : public PhysicsDeviceFixture {
protected:
    void TearDown() override {
        for (FJoint* joint : joints) joint->Release();
        PhysicsDeviceFixture::TearDown();
    }
    template <typename T>
    T* New() {
        // The creation reference goes to the joints list, so a test must not release such a joint
        // itself: TearDown would release it a second time.
        T* joint = new (nullptr, FName("Joint"), FName::NONE, 0) T();
        joints.push_back(joint);
        return joint;
    }
    // Both anchors get the same point and neither side names a bone (-1). Either entity may be
    // null, which ties the other one to the world.
    FRevoluteJoint2D* Revolute(FEntity* a, FEntity* b, FVector2 anchor, uint32_t flags) {
        FRevoluteJoint2D* joint = New<FRevoluteJoint2D>();
        joint->Init(a, b, -1, -1, anchor, anchor, 1 | flags);
        return joint;
    }
    // The solver joint made for the resource, or null.
    orvix2d::b2Joint* SolverJointOf(FJoint* joint) {
        // Relies on the device storing the resource pointer as the solver joint's user data. A
        // joint the device accepted without building has no entry here and yields null.
        for (orvix2d::b2Joint* j = device->GetWorld()->GetJointList(); j; j = j->GetNext()) {
            if (j->GetUserData() == joint) return j;
        }
        return nullptr;
    }
    // Matches by substring and keeps the journal's order, so one call can check both which
    // entities were told and who was told first.
    std::vector<std::string> Reports(const std::string& report) {
        std::vector<std::string> found;
        for (const std::string& call : Journal()) {
            if (call.find(report) != std::string::npos) found.push_back(call);
        }
        return found;
    }
    std::vector<FJoint*> joints;
};

TEST_F(PhysicsDeviceJointTest, RemovingAnEntityReportsItsBreakableJointsBeforeItReturns) {
    FTestPhysicsEntity* a = Add("A", 0.0f, 0.0f, {Box(0.5f, 0.5f)});
    FTestPhysicsEntity* b = Add("B", 1.0f, 0.0f, {Box(0.5f, 0.5f)});
    FRevoluteJoint2D* breakable = Revolute(a, b, FVector2(0.5f, 0.0f), FRevoluteJoint2D::FLAG_BREAKABLE);
    // Not breakable and tied to the world: it goes with the entity too, but must leave no line in
    // the journal.
    FRevoluteJoint2D* firm = Revolute(a, nullptr, FVector2(0.0f, 0.0f), 0);
    ASSERT_EQ(device->AddJoint(breakable), 1);
    ASSERT_EQ(device->AddJoint(firm), 1);
    EXPECT_EQ(device->RemoveEntity(a), 1);
    // The whole journal is compared, not a filtered part, so this also proves that the joint
    // reports come before the body's, that the firm joint was silent, and that B kept its body.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"A.JointBroken", "B.JointBroken", "A.BodyDestroyed"}));
    EXPECT_EQ(a->brokenJoints, std::vector<FJoint*>{breakable});
    // Both joints went with the entity, so the device no longer knows them and removing them by
    // hand gives 0.
    EXPECT_EQ(device->RemoveJoint(breakable), 0);
    EXPECT_EQ(device->RemoveJoint(firm), 0);
    EXPECT_EQ(device->GetWorld()->GetJointCount(), 0);
}

TEST_F(PhysicsDeviceJointTest, RemoveJointReportsAThenBOnceAndNotAgain) {
    FTestPhysicsEntity* a = Add("A", 0.0f, 0.0f, {Box(0.5f, 0.5f)});
    FTestPhysicsEntity* b = Add("B", 1.0f, 0.0f, {Box(0.5f, 0.5f)});
    FFixedJoint2D* weld = New<FFixedJoint2D>();
    weld->Init(a, b, -1, -1, FVector2(0.5f, 0.0f), FVector2(0.5f, 0.0f), 1 | FFixedJoint2D::FLAG_BREAKABLE);
    ASSERT_EQ(device->AddJoint(weld), 1);
    // A resource whose stamp is renewed while it is held is still found.
    weld->RenewResID();
    EXPECT_EQ(device->RemoveJoint(weld), 1);
    EXPECT_EQ(Reports("JointBroken"), (std::vector<std::string>{"A.JointBroken", "B.JointBroken"}));
    EXPECT_EQ(device->RemoveJoint(weld), 0);
    EXPECT_EQ(device->RemoveJoint(nullptr), 0);
    EXPECT_EQ(Reports("JointBroken").size(), 2u);
    EXPECT_EQ(a->foreignSenders + b->foreignSenders, 0);
}

// A handler of the removal's report may let go of the caller's reference or
// remove the joint itself: the device must not read the joint after that.
TEST_F(PhysicsDeviceJointTest, RemoveJointSurvivesHandlersThatDropOrRemoveTheJoint) {
    enum Handler { DROP_REFERENCE, REMOVE_AGAIN, REMOVE_AND_DROP };
    for (Handler handler : {DROP_REFERENCE, REMOVE_AGAIN, REMOVE_AND_DROP}) {
        SCOPED_TRACE(int(handler));
        // Each round compares the full list of joint reports, so lines from the round before must
        // go first.
        TestJournal::Get().Clear();
        FTestPhysicsEntity* a = Add("A", 0.0f, 0.0f, {Box(0.5f, 0.5f)});
        FTestPhysicsEntity* b = Add("B", 1.0f, 0.0f, {Box(0.5f, 0.5f)});
        // Held by the handler's owner alone, as a part's joint slot holds it.
        auto* hinge = new (nullptr, FName("Joint"), FName::NONE, 0) FRevoluteJoint2D();
        hinge->Init(a, b, -1, -1, FVector2(0.5f, 0.0f), FVector2(0.5f, 0.0f), 1 | FRevoluteJoint2D::FLAG_BREAKABLE);
        // After the removal the pointer may be dangling. Index and serial are plain values, so
        // they can still be used to ask whether the object exists.
        const int32_t index = hinge->GetIndex();
        const uint64_t serial = hinge->GetSerial();
        ASSERT_EQ(device->AddJoint(hinge), 1);
        // Stays -1 if the handler never calls RemoveJoint, which tells that case apart from a call
        // that returned 0 or 1.
        int innerResult = -1;
        a->onJointBroken = [&](FJoint* joint) {
            // Runs while the outer RemoveJoint is still at work. The nested removal has to come
            // before the release, since the release may destroy the joint.
            if (handler != DROP_REFERENCE) innerResult = device->RemoveJoint(joint);
            if (handler != REMOVE_AGAIN) joint->Release();
        };
        // In the two rounds that drop the reference the joint dies inside this call, so hinge must
        // not be dereferenced afterwards.
        EXPECT_EQ(device->RemoveJoint(hinge), 1);
        // The handler captures locals of this round by reference; it is cleared before they go out
        // of scope.
        a->onJointBroken = nullptr;
        // The nested call still finds the joint and returns 1, yet the reports checked next come
        // only once per entity.
        EXPECT_EQ(innerResult, handler == DROP_REFERENCE ? -1 : 1);
        EXPECT_EQ(Reports("JointBroken"), (std::vector<std::string>{"A.JointBroken", "B.JointBroken"}));
        EXPECT_EQ(device->GetWorld()->GetJointCount(), 0);
        // Only in this round does the test still own its reference, so only here may the pointer
        // be used again and released.
        if (handler == REMOVE_AGAIN) {
            EXPECT_EQ(device->RemoveJoint(hinge), 0);
            hinge->Release();
        }
        // The device kept no reference: the last release destroyed the joint.
        EXPECT_EQ(FObject::StaticGetObject(index, serial), nullptr);
        // The next round adds entities at the same places, so these bodies are taken out first.
        device->RemoveEntity(a);
        device->RemoveEntity(b);
    }
}

TEST_F(PhysicsDeviceJointTest, EachKindIsBuiltAndOtherKindsAreAcceptedUnbuilt) {
    FTestPhysicsEntity* a = Add("A", 0.0f, 0.0f, {Box(0.5f, 0.5f)});
    FTestPhysicsEntity* b = Add("B", 2.0f, 0.0f, {Box(0.5f, 0.5f)});
    FSliderJoint2D* slider = New<FSliderJoint2D>();
    slider->Init(a, b, -1, -1, FVector2(1, 0), FVector2(1, 0), FVector2(1, 0), FVector2(1, 0), 1);
    FMouseJoint2D* mouse = New<FMouseJoint2D>();
    mouse->Init(b, -1, FVector2(2, 1), FVector2(2, 0), 1);
    FD6Joint* d6 = New<FD6Joint>();
    // The device answers 1 for this kind but makes no solver joint, so the expected count stays at
    // 3.
    d6->InitFixed(a, b, FVector3(1, 0, 0), 1.0f, 1.0f, 0);
    // The solverJoints values are running totals in one world, so the order of the cases matters:
    // 1, 2, 3, then 3 again.
    struct Case {
        FJoint* joint;
        int result;
        int solverJoints;
    } cases[] = {
        {Revolute(a, b, FVector2(1, 0), 0), 1, 1},
        {slider, 1, 2},
        {mouse, 1, 3},
        {d6, 1, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(device->AddJoint(c.joint), c.result) << c.joint->GetClass()->GetName();
        EXPECT_EQ(device->GetWorld()->GetJointCount(), c.solverJoints) << c.joint->GetClass()->GetName();
    }
    // A revolute joint to no entity pins the body to the world.
    FRevoluteJoint2D* pin = Revolute(a, nullptr, FVector2(0, 0), 0);
    EXPECT_EQ(device->AddJoint(pin), 1);
    EXPECT_TRUE(SolverJointOf(pin)->GetBody2() == device->GetWorld()->GetGroundBody());
    EXPECT_EQ(device->AddJoint(nullptr), 0);
    // Neither entity held: nothing to join.
    FTestPhysicsEntity* loose = Make("Loose", 5.0f, 0.0f, {Box(0.5f, 0.5f)});
    // Make, unlike Add, leaves the entity unknown to the device, and the other side is null, so no
    // body is left to hold.
    EXPECT_EQ(device->AddJoint(Revolute(loose, nullptr, FVector2(5, 0), 0)), 0);
}

TEST_F(PhysicsDeviceJointTest, DamagedJointsAreLeftOutWithAnError) {
    FTestPhysicsEntity* a = Add("A", 0.0f, 0.0f, {Box(0.5f, 0.5f)});
    FRevoluteJoint2D* farBone = New<FRevoluteJoint2D>();
    // Asks for bone 3 of an entity that has a single plain body and no bones.
    farBone->Init(a, nullptr, 3, -1, FVector2(0, 0), FVector2(0, 0), 1);
    EXPECT_EQ(device->AddJoint(farBone), 0);
    // Counts the errors that quote the entity's name. The count runs on through the test, so the
    // second refusal below brings it to 2.
    EXPECT_EQ(Errors(L"\"A\""), 1);
    // With a body on the other side too: no joint to the world in its place.
    FTestPhysicsEntity* b = Add("B", 2.0f, 0.0f, {Box(0.5f, 0.5f)});
    FRevoluteJoint2D* farOther = New<FRevoluteJoint2D>();
    farOther->Init(b, a, -1, 3, FVector2(1, 0), FVector2(1, 0), 1);
    EXPECT_EQ(device->AddJoint(farOther), 0);
    EXPECT_EQ(Errors(L"\"A\""), 2);
    // An anchor that is not a number is refused as well, and no record stays behind: the removal
    // at the end gives 0.
    FRevoluteJoint2D* lost = Revolute(a, nullptr, FVector2(NAN, 0), 0);
    EXPECT_EQ(device->AddJoint(lost), 0);
    EXPECT_EQ(device->GetWorld()->GetJointCount(), 0);
    EXPECT_EQ(device->RemoveJoint(lost), 0);
}

TEST_F(PhysicsDeviceJointTest, AGearNeedsItsRevoluteJointsFirst) {
    FTestPhysicsEntity* w1 = Add("W1", 0.0f, 0.0f, {Circle(1.0f)});
    FTestPhysicsEntity* w2 = Add("W2", 2.0f, 0.0f, {Circle(1.0f)});
    FGearJoint2D* gear = New<FGearJoint2D>();
    gear->Init(w1, w2, -1, -1, FVector2(0, 0), FVector2(2, 0), 1);
    gear->Ratio = 1.0f;
    // Neither wheel has a revolute joint yet, so the gear has nothing to couple and is refused.
    // The same gear is accepted once both axles are in.
    EXPECT_EQ(device->AddJoint(gear), 0);
    // Axles whose first body is the world's (static).
    ASSERT_EQ(device->AddJoint(Revolute(nullptr, w1, FVector2(0, 0), 0)), 1);
    ASSERT_EQ(device->AddJoint(Revolute(nullptr, w2, FVector2(2, 0), 0)), 1);
    EXPECT_EQ(device->AddJoint(gear), 1);
    // Without gravity the only motion is the spin given to the first wheel, so any turn of the
    // second must come through the gear.
    device->SetGravity(FVector3(0, 0, 0));
    device->SetAngularVelocity(w1, -1, FVector3(0, 0, 2.0f));
    Step(10);
    // The solver keeps angle 1 + ratio x angle 2 constant with the negated ratio.
    EXPECT_NEAR(device->GetAngle(w1, -1).z, device->GetAngle(w2, -1).z, 0.05f);
    // Two wheels at rest would also have equal angles; this shows that the second one really was
    // driven.
    EXPECT_GT(device->GetAngle(w2, -1).z, 0.1f);
}

TEST_F(PhysicsDeviceJointTest, ChangedSettingsReachTheSolverAtTheNextSimulate) {
    FTestPhysicsEntity* a = Add("A", 0.0f, 0.0f, {Box(0.5f, 0.5f)});
    FRevoluteJoint2D* hinge = Revolute(a, nullptr, FVector2(0, 0), FRevoluteJoint2D::FLAG_LIMIT);
    ASSERT_EQ(device->AddJoint(hinge), 1);
    auto* solver = static_cast<orvix2d::b2RevoluteJoint*>(SolverJointOf(hinge));
    EXPECT_TRUE(solver->IsLimitEnabled());
    // Writing the fields does not touch the solver. The bits in Changed tell the device which
    // groups of settings to push at the next Simulate.
    hinge->Flags &= ~FRevoluteJoint2D::FLAG_LIMIT;
    hinge->Flags |= FRevoluteJoint2D::FLAG_MOTOR | FRevoluteJoint2D::FLAG_BREAKABLE;
    hinge->MotorSettings.Speed = 3.0f;
    hinge->MotorSettings.MaxTorque = 7.0f;
    hinge->BreakForce = 1000.0f;
    hinge->Changed = FRevoluteJoint2D::CHANGED_LIMITS | FRevoluteJoint2D::CHANGED_MOTOR |
                     FRevoluteJoint2D::CHANGED_BREAK_FORCE | 0x40;
    // Nothing has been pushed yet: the solver keeps the limit although the resource's flag is
    // already off.
    EXPECT_TRUE(solver->IsLimitEnabled());
    device->Simulate(kStep);
    EXPECT_FALSE(solver->IsLimitEnabled());
    EXPECT_TRUE(solver->IsMotorEnabled());
    EXPECT_EQ(solver->GetMotorSpeed(), 3.0f);
    EXPECT_EQ(solver->GetBreakForce(), 1000.0f);
    // The whole mask is cleared, including the 0x40 set beside the named bits, so the same
    // settings are not pushed again.
    EXPECT_EQ(hinge->Changed, 0u);
    // Not breakable: the break force pushed is 0.
    hinge->Flags &= ~FRevoluteJoint2D::FLAG_BREAKABLE;
    hinge->Changed = FRevoluteJoint2D::CHANGED_BREAK_FORCE;
    device->Simulate(kStep);
    EXPECT_EQ(solver->GetBreakForce(), 0.0f);
}

TEST_F(PhysicsDeviceJointTest, AJointTheSolverBreaksIsReportedToItsEntities) {
    FTestPhysicsEntity* weight = Add("Weight", 0.0f, 0.0f, {Box(0.5f, 0.5f)}, FEntity::DEFAULT_FLAGS, 0,
                                     {10.0f, 0.5f, 0.0f});
    FFixedJoint2D* hook = New<FFixedJoint2D>();
    // Hangs the box from the middle of its top edge: centre at 0, half height 0.5, so the anchor
    // is at y 0.5.
    hook->Init(weight, nullptr, -1, -1, FVector2(0, 0.5f), FVector2(0, 0.5f), 1 | FFixedJoint2D::FLAG_BREAKABLE);
    // Too little to carry the box, so the solver breaks the joint within the five steps below.
    hook->BreakForce = 5.0f;
    ASSERT_EQ(device->AddJoint(hook), 1);
    Step(5);
    EXPECT_EQ(weight->brokenJoints, std::vector<FJoint*>{hook});
    // The device dropped the joint when it broke, so there is nothing left to remove.
    EXPECT_EQ(device->RemoveJoint(hook), 0);
    // The answer follows the entity's PHYSICS_JOINT_BROKEN flag and not the break itself: 0 here
    // although the joint is gone, 1 once the flag is set by hand.
    EXPECT_EQ(device->IsJointBroken(hook), 0);
    weight->SetPhysicsFlags(FEntity::PHYSICS_JOINT_BROKEN);
    EXPECT_EQ(device->IsJointBroken(hook), 1);
}

TEST_F(PhysicsDeviceJointTest, ResetForgetsJointsWithoutReportsButReportsBodies) {
    FTestPhysicsEntity* a = Add("A", 0.0f, 0.0f, {Box(0.5f, 0.5f)});
    FTestPhysicsEntity* b = Add("B", 1.0f, 0.0f, {Box(0.5f, 0.5f)});
    // Breakable on purpose: RemoveJoint or RemoveEntity would report this joint, so the empty list
    // below is due to Reset alone.
    ASSERT_EQ(device->AddJoint(Revolute(a, b, FVector2(0.5f, 0), FRevoluteJoint2D::FLAG_BREAKABLE)), 1);
    device->Reset();
    EXPECT_TRUE(Reports("JointBroken").empty());
    EXPECT_EQ(a->bodiesDestroyed + b->bodiesDestroyed, 2);
    // Joint records are pooled: a new joint after the reset is made and found.
    a = Add("A2", 0.0f, 0.0f, {Box(0.5f, 0.5f)});
    FRevoluteJoint2D* again = Revolute(a, nullptr, FVector2(0, 0), 0);
    EXPECT_EQ(device->AddJoint(again), 1);
    EXPECT_EQ(device->RemoveJoint(again), 1);
}

}  // namespace zbwiiphysicsdevicebox2djoints_test
