// The physics device with skeletal entities: bone bodies, the set-up's
// joints, the body selection rules over bone bodies, results through the
// root bone and the posed skeleton.
#include <type_traits>

#include "engine/app/entity.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/ray.h"
#include "engine/physics/b2joint.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/sliderjoint2d.h"
#include "physicsdevicefixture.h"
#include "support/modules/testmodels.h"

namespace zbwiiphysicsdevicebox2dskeletal_test {

// Puts an arm of three bone bodies into the device and checks what it makes of it, through the
// entity record, the solver's counts and the calls that take a body index. AddEntity reads the
// set-up and creates the bodies and joints, so a test edits the set-up before adding the arm.
// Results travel the other way in FetchResults: the root bone's body places the entity, and the
// bodies shape a posed copy of the skeleton. The arms are cleaned up through their instances'
// joint slots before the base teardown.
class PhysicsDeviceSkeletalTest : public PhysicsDeviceFixture {
protected:
    // An arm (three bodies in a column, one unit apart, two revolute joints
    // whose anchors are world points) at (x, y) with its own instance.
    FTestPhysicsEntity* Arm(const char* name, float x, float y, uint32_t physicsFlags = 0,
                            ArmVariant variant = ARM_PLAIN) {
        TestObjectMaker maker;
        FSkeletalModel* arm = BuildArm(maker, variant);
        FPhysicsSetup* setup = arm->GetPhysicsSetup();
        for (int j = 0; j < setup->GetJointCount(); j++) {
            setup->GetJoint(j)->RaiseJointFlags(FPhysicsSetup::JOINT_FIXED_ANCHORS);
            // Each anchor lies halfway between two neighbouring bodies. For an arm at y 1 the
            // bodies sit at 1, 2 and 3 and the anchors at 1.5 and 2.5.
            setup->GetJoint(j)->Anchors[0] = setup->GetJoint(j)->Anchors[1] = FVector2(x, y + 0.5f + float(j));
        }
        FTestPhysicsEntity* e = FtSpawnTestPhysicsEntity(level, name, x, y, nullptr, FEntity::DEFAULT_FLAGS,
                                                         physicsFlags);
        e->SetModel(arm);
        auto* instance = new (nullptr, FName::NONE, FName::NONE, 0) FSkeletalModelInstance();
        instance->Init(arm);
        e->SetModelInstance(instance);
        // The entity now holds the instance and the model, so the creation references are given
        // back and both live as long as the entity keeps them.
        instance->Release();
        arm->Release();
        return e;
    }
    // The cast is unchecked, so this is only for entities made by Arm.
    FSkeletalModelInstance* InstanceOf(FEntity* e) { return static_cast<FSkeletalModelInstance*>(e->GetModelInstance()); }
    void TearDown() override {
        // The instance's joint slots hold the set-up joints, which hold the entity.
        for (int i = 0; i < level->GetEntityCount(); i++) {
            // A level may also hold plain entities, such as the box in the ray test; the checked
            // cast passes over them.
            if (auto* instance = dynamic_cast<FSkeletalModelInstance*>(level->GetEntity(i)->GetModelInstance())) {
                // Breaks the ring of entity, instance, slot, joint and entity, in which no
                // reference count could ever reach zero.
                instance->ClearJointSlots();
            }
        }
        PhysicsDeviceFixture::TearDown();
    }
};

TEST_F(PhysicsDeviceSkeletalTest, EachSetupBodyBecomesABodyAtItsBoneWithTheSetupsJoints) {
    FTestPhysicsEntity* arm = Arm("Arm", 2.0f, 1.0f);
    ASSERT_EQ(device->AddEntity(arm), 1);
    ZBWiiPhysicsDeviceBox2D::EntityRecord* record = device->FindEntity(arm);
    ASSERT_EQ(record->BoneBodies.GetCount(), 3);
    // A skeletal entity has no single body: its bodies are all in BoneBodies, indexed like the
    // set-up's bodies.
    EXPECT_EQ(record->pBody, nullptr);
    for (int i = 0; i < 3; i++) {
        FVector3 p = device->GetPosition(arm, i);
        EXPECT_FLOAT_EQ(p.x, 2.0f) << i;
        EXPECT_FLOAT_EQ(p.y, 1.0f + float(i)) << i;
        EXPECT_EQ(record->BoneBodies[i].Bone, i);
    }
    EXPECT_EQ(BodyCount(), 3);
    EXPECT_EQ(device->GetWorld()->GetJointCount(), 2);
    // Slots are numbered like the set-up's joints, so slot 0 holds the joint that leads to bone 1.
    FJoint* slot = InstanceOf(arm)->GetJointSlot(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetEntity1(), arm);
    EXPECT_EQ(slot->GetBone2(), 1);
    // This arm has neither PHYSICS_DEVICE_0x100 nor FLAG_STATIC, and gets no posed copy; the test
    // further down that sets both does get one.
    EXPECT_EQ(device->GetEntitySkeleton(arm), nullptr);
    // Removing it reports each body (the joints are not breakable).
    EXPECT_EQ(device->RemoveEntity(arm), 1);
    EXPECT_EQ(arm->bodiesDestroyed, 3);
    EXPECT_TRUE(arm->brokenJoints.empty());
    EXPECT_EQ(device->GetWorld()->GetJointCount(), 0);
}

TEST_F(PhysicsDeviceSkeletalTest, HingesAndSlidersTakeTheirLimitsMotorAndBreakForceFromTheSetup) {
    FTestPhysicsEntity* arm = Arm("Arm", 0.0f, 0.0f);
    FPhysicsSetup* setup = static_cast<FSkeletalModel*>(arm->GetModel())->GetPhysicsSetup();
    auto* hinge = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0));
    // Only the limit bit is raised. The motor's speed and force are set below without the motor
    // bit and must still reach the joint, with its motor flag off.
    hinge->RaiseJointFlags(FPhysicsSetup::JOINT_LIMITS);
    hinge->SetLowerLimit(-0.5f);
    hinge->SetUpperLimit(0.25f);
    hinge->SetMotorVelocity(3.0f);
    hinge->SetMaxMotorForce(40.0f);
    hinge->SetMaxForce(900.0f);
    // The mirror case: the motor bit without the limit bit, with limits that must be copied all
    // the same. It becomes the set-up's third joint, at index 2.
    auto* slider = new FPhysicsSetup::SliderJoint2D();
    slider->SetBodyIndex(0, 0);
    slider->SetBodyIndex(1, 2);
    slider->RaiseJointFlags(FPhysicsSetup::JOINT_FIXED_ANCHORS | FPhysicsSetup::JOINT_MOTOR);
    slider->SetAxis(0, FVector2(0, 1));
    slider->SetAxis(1, FVector2(0, 1));
    slider->SetLowerLimit(-1.0f);
    slider->SetUpperLimit(2.0f);
    slider->SetMotorVelocity(-1.5f);
    slider->SetMaxMotorForce(25.0f);
    slider->SetMaxForce(600.0f);
    setup->AddJoint(slider);
    slider->Release();
    // Arm ran Init while the set-up had two joints, so it has to run again before slot 2 can be
    // used.
    InstanceOf(arm)->Init(arm->GetModel());  // joint slots for the three set-up joints
    ASSERT_EQ(device->AddEntity(arm), 1);

    // Either kind: limit and motor bits, limits, motor speed and force (driven), break force.
    auto expect = [](auto* joint, bool limit, bool motor, float lower, float upper, float speed, float force,
                     float breakForce) {
        using Joint = std::remove_pointer_t<decltype(joint)>;
        // Leaves only the lambda when the slot is empty or holds another kind, which keeps the
        // lines below from reading through null.
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ((joint->Flags & Joint::FLAG_LIMIT) != 0, limit);
        EXPECT_EQ((joint->Flags & Joint::FLAG_MOTOR) != 0, motor);
        EXPECT_FLOAT_EQ(joint->LowerLimit, lower);
        EXPECT_FLOAT_EQ(joint->UpperLimit, upper);
        EXPECT_FLOAT_EQ(joint->MotorSettings.Speed, speed);
        EXPECT_FLOAT_EQ(joint->MotorSettings.MaxTorque, force);
        // Expected for both joints, whether or not their motor is switched on.
        EXPECT_EQ(joint->MotorSettings.Mode, 2);
        EXPECT_FLOAT_EQ(joint->BreakForce, breakForce);
    };
    expect(dynamic_cast<FRevoluteJoint2D*>(InstanceOf(arm)->GetJointSlot(0)), true, false, -0.5f, 0.25f, 3.0f, 40.0f,
           900.0f);
    expect(dynamic_cast<FSliderJoint2D*>(InstanceOf(arm)->GetJointSlot(2)), false, true, -1.0f, 2.0f, -1.5f, 25.0f,
           600.0f);
}

TEST_F(PhysicsDeviceSkeletalTest, BodiesThatYieldNothingAreSkippedAndTheirJointsGoToTheWorld) {
    struct Case {
        ArmVariant variant;
        int missing;
    } cases[] = {{ARM_BODY2_DISABLED, 2}, {ARM_BODY1_NO_GEOMETRY, 1}};
    for (const Case& c : cases) {
        FTestPhysicsEntity* arm = Arm("Arm", 0.0f, 0.0f, 0, c.variant);
        ASSERT_EQ(device->AddEntity(arm), 1);
        ZBWiiPhysicsDeviceBox2D::EntityRecord* record = device->FindEntity(arm);
        // The missing body keeps its place in the array with a null pBody, so the indices of the
        // others still match the set-up.
        EXPECT_EQ(record->BoneBodies[c.missing].pBody, nullptr);
        EXPECT_EQ(BodyCount(), 2);
        // No joint is lost. Without body 2 the upper joint goes to the world; without body 1,
        // which both joints share, both do.
        EXPECT_EQ(device->GetWorld()->GetJointCount(), 2);
        // A disabled body or one without geometry is an ordinary case, unlike the damaged set-ups
        // tested further down.
        EXPECT_EQ(Errors(), 0);
        // The counts above are for the whole world, so the next round needs an empty one.
        device->Reset();
    }
}

TEST_F(PhysicsDeviceSkeletalTest, BodyRulesAddressBoneBodies) {
    // Keeps the velocities exactly as set until the force is applied.
    device->SetGravity(FVector3(0, 0, 0));
    FTestPhysicsEntity* arm = Arm("Arm", 0.0f, 0.0f, 0, ARM_BODY2_DISABLED);
    ASSERT_EQ(device->AddEntity(arm), 1);
    EXPECT_EQ(device->SetLinearVelocity(arm, 0, FVector3(1, 0, 0)), 1);
    EXPECT_EQ(device->SetLinearVelocity(arm, 1, FVector3(3, 0, 0)), 1);
    // Rule A with a missing body fails; rule C averages the bodies that exist.
    EXPECT_EQ(device->SetLinearVelocity(arm, 2, FVector3(9, 0, 0)), 0);
    // Index 7 lies past the end of the array, while 2 is a valid place without a body. Both are
    // refused alike.
    EXPECT_EQ(device->SetLinearVelocity(arm, 7, FVector3(9, 0, 0)), 0);
    // The mean of 1 and 3 is 2. Counting the missing third body would give 4/3.
    EXPECT_FLOAT_EQ(device->GetLinearVelocity(arm, -1).x, 2.0f);
    // Rule D sums; rule B with -1 names no body of a skeletal entity.
    EXPECT_FLOAT_EQ(device->GetMass(arm, -1), device->GetMass(arm, 0) + device->GetMass(arm, 1));
    FVector3 none = device->GetPosition(arm, -1);
    EXPECT_EQ(none.y, 0.0f);
    // A position belongs to one body, so -1 is refused here, although it is accepted for velocity,
    // mass and force.
    EXPECT_EQ(device->SetPosition(arm, -1, FVector3(1, 1, 0)), 0);
    EXPECT_EQ(device->GetPosition(arm, 5).y, 0.0f);
    // Rule A with -1 pushes every bone body.
    EXPECT_EQ(device->AddForce(arm, -1, FVector3(0, 100, 0), 0), 1);
    Step(1);
    EXPECT_GT(device->GetLinearVelocity(arm, 0).y, 0.0f);
    EXPECT_GT(device->GetLinearVelocity(arm, 1).y, 0.0f);
    FVector3 center = device->GetBaryCenterAtPosition(arm, -1);
    FVector3 c0 = device->GetBaryCenterAtPosition(arm, 0), c1 = device->GetBaryCenterAtPosition(arm, 1);
    // Again only the two existing bodies count: centres at heights 0 and 1 give 0.5, where
    // dividing by three would give a third.
    EXPECT_NEAR(center.y, (c0.y + c1.y) / 2.0f, 1e-5f);
}

TEST_F(PhysicsDeviceSkeletalTest, ARayReportsTheBoneBodyItHits) {
    FTestPhysicsEntity* arm = Arm("Arm", 0.0f, 0.0f);
    ASSERT_EQ(device->AddEntity(arm), 1);
    FTestPhysicsEntity* box = Add("Box", 3.0f, 0.0f, {Box(0.5f, 0.5f)});
    FPhysicsDevice::Hit hit;
    // Runs to the right at height 2, where only the hand, body 2, is in the way.
    ASSERT_EQ(device->Raycast(FRay(FVector3(-3, 2, 0), FVector3(1, 0, 0)), &hit), 1);
    EXPECT_EQ(hit.pEntity, arm);
    EXPECT_EQ(hit.Body, 2);
    // Comes from the right at height 0, so it meets the box at x 3 before the arm's lowest body at
    // x 0.
    ASSERT_EQ(device->Raycast(FRay(FVector3(5, 0, 0), FVector3(-1, 0, 0)), &hit), 1);
    EXPECT_EQ(hit.pEntity, box);
    // The same Hit is used twice, so the 2 from the first ray must be overwritten: a plain body is
    // reported as -1.
    EXPECT_EQ(hit.Body, -1);
}

TEST_F(PhysicsDeviceSkeletalTest, TheEntityFollowsItsRootBoneAndThePosedSkeletonItsBodies) {
    FTestPhysicsEntity* arm = Arm("Arm", 1.0f, 2.0f, FEntity::PHYSICS_DEVICE_0x100);
    // Raised before AddEntity, which is where the posed copy is made.
    arm->RaiseEntityFlags(FEntity::FLAG_STATIC);
    ASSERT_EQ(device->AddEntity(arm), 1);
    FSkeleton* posed = device->GetEntitySkeleton(arm);
    ASSERT_NE(posed, nullptr);
    // The device poses a copy of its own and leaves the instance's skeleton alone.
    EXPECT_NE(posed, InstanceOf(arm)->GetSkeleton());
    device->SetGravity(FVector3(0, 0, 0));
    // Move the whole arm 3 units right and turn the hand about its joint.
    for (int i = 0; i < 3; i++) {
        FVector3 p = device->GetPosition(arm, i);
        device->SetPosition(arm, i, FVector3(p.x + 3.0f, p.y, 0));
    }
    // No step has run: the results are taken straight from the positions just set. The root body
    // went from x 1 to 4, and the entity follows it.
    device->FetchResults();
    EXPECT_NEAR(arm->GetPosition().x, 4.0f, 1e-5f);
    EXPECT_NEAR(arm->GetPosition().y, 2.0f, 1e-5f);
    EXPECT_NEAR(arm->GetRotation().w, 1.0f, 1e-5f);
    // Bone 1 still sits one unit above bone 0 in the posed copy.
    FMatrix4 local = posed->GetBone(1)->GetTransform();
    // Bone transforms are relative to the parent. The bodies moved together to (4, 2) and (4, 3),
    // so the offset stays (0, 1).
    EXPECT_NEAR(local.m[0][3], 0.0f, 1e-5f);
    EXPECT_NEAR(local.m[1][3], 1.0f, 1e-5f);
    // A turn of the hand shows in its local matrix.
    FVector3 hand = device->GetPosition(arm, 2);
    // A quaternion holds half the angle: 0.25 here is a turn of 0.5, hence sin(0.5) in the matrix
    // below.
    device->SetRotation(arm, 2, FQuaternion(0, 0, std::sin(0.25f), std::cos(0.25f)));
    // Puts the hand back where it was read before the turn, so that only its angle differs.
    device->SetPosition(arm, 2, hand);
    device->FetchResults();
    FMatrix4 turned = posed->GetBone(2)->GetTransform();
    EXPECT_NEAR(turned.m[1][0], std::sin(0.5f), 1e-5f);
}

TEST_F(PhysicsDeviceSkeletalTest, WithoutARootBodyTheEntityKeepsItsPlace) {
    FTestPhysicsEntity* arm = Arm("Arm", 1.0f, 2.0f);
    // Body 0 sits on the root bone. Disabling it before AddEntity leaves no body from which the
    // entity could take its place.
    static_cast<FSkeletalModel*>(arm->GetModel())->GetPhysicsSetup()->RaiseBodyFlags(0, FPhysicsSetup::BODY_DISABLED);
    ASSERT_EQ(device->AddEntity(arm), 1);
    device->AddForce(arm, 1, FVector3(200.0f, 0.0f, 0.0f), 0);
    Step(20);
    device->FetchResults();
    // Compared exactly, without a tolerance: the entity's transform must not be written at all,
    // not merely come out close.
    EXPECT_EQ(arm->GetPosition().x, 1.0f);
    EXPECT_EQ(arm->GetPosition().y, 2.0f);
    EXPECT_EQ(arm->GetRotation().w, 1.0f);
    // The bodies moved all the same (the upper one swings about its pin to the world).
    EXPECT_GT(device->GetPosition(arm, 1).x, 1.1f);
}

TEST_F(PhysicsDeviceSkeletalTest, DamagedSetupsLeaveOutWhatTheyCannotPlace) {
    FTestPhysicsEntity* arm = Arm("Crooked", 0.0f, 0.0f);
    FPhysicsSetup* setup = static_cast<FSkeletalModel*>(arm->GetModel())->GetPhysicsSetup();
    // A body on a bone the skeleton lacks, and a joint to a body the set-up lacks.
    FGeometry* geometry = setup->GetGeometry(0);
    // Becomes body 3 of the set-up, on bone 9 of a skeleton that has no such bone.
    setup->AddBody(geometry, setup->GetMaterial(0), 9, 0);
    auto* joint = new FPhysicsSetup::RevoluteJoint2D();
    joint->SetBodyIndex(0, 0);
    joint->SetBodyIndex(1, 12);
    setup->AddJoint(joint);
    joint->Release();
    ASSERT_EQ(device->AddEntity(arm), 1);
    EXPECT_EQ(device->FindEntity(arm)->BoneBodies.GetCount(), 4);
    // The body that could not be placed still takes up its index, as a disabled one does.
    EXPECT_EQ(device->FindEntity(arm)->BoneBodies[3].pBody, nullptr);
    EXPECT_EQ(BodyCount(), 3);
    EXPECT_EQ(device->GetWorld()->GetJointCount(), 2);
    // One error for the body and one for the joint, each naming the entity. The three good bodies
    // and two good joints are built regardless.
    EXPECT_EQ(Errors(L"\"Crooked\""), 2);
}

TEST_F(PhysicsDeviceSkeletalTest, ASkeletonNotBuiltYetMakesNoBodyAndNoError) {
    // As a rope without its ends: a skeletal model whose skeleton has no bones
    // and whose set-up has no bodies. With bodies on the missing bones, each is
    // named once.
    for (int bodies : {0, 2}) {
        SCOPED_TRACE(bodies);
        FTestPhysicsEntity* arm = Arm(bodies ? "Unbuilt2" : "Unbuilt0", 0.0f, 0.0f);
        TestObjectMaker maker;
        FSkeleton* empty = maker.Make<FSkeleton>("Empty");
        FPhysicsSetup* setup = maker.Make<FPhysicsSetup>("Empty");
        FPhysicsSetup* armSetup = static_cast<FSkeletalModel*>(arm->GetModel())->GetPhysicsSetup();
        // Borrows the arm's geometry and puts the bodies on bones 0 and 1, neither of which exists
        // in the empty skeleton.
        for (int i = 0; i < bodies; i++) setup->AddBody(armSetup->GetGeometry(i), armSetup->GetMaterial(i), i, 0);
        // Set on the instance while the model keeps its full set-up, so the results below show
        // that the device goes by the instance.
        InstanceOf(arm)->SetSkeleton(empty);
        InstanceOf(arm)->SetPhysicsSetup(setup);
        empty->Release();
        setup->Release();
        // The open-ended pattern matches the names of both rounds and the count carries over, so
        // only the difference belongs to this round.
        const int errors = Errors(L"\"Unbuilt");
        // With no body to show for it the entity is refused outright, and no record of it is kept.
        EXPECT_EQ(device->AddEntity(arm), 0);
        EXPECT_EQ(device->FindEntity(arm), nullptr);
        EXPECT_EQ(BodyCount(), 0);
        EXPECT_EQ(Errors(L"\"Unbuilt") - errors, bodies);
    }
}

TEST_F(PhysicsDeviceSkeletalTest, UpdateGeometryRefitsEveryBoneBody) {
    FTestPhysicsEntity* arm = Arm("Arm", 0.0f, 0.0f);
    ASSERT_EQ(device->AddEntity(arm), 1);
    float mass = device->GetMass(arm, 1);
    FPhysicsSetup* setup = static_cast<FSkeletalModel*>(arm->GetModel())->GetPhysicsSetup();
    // Edits the shared geometry in place. The bodies keep their old shapes until UpdateGeometry is
    // called.
    static_cast<FGeometry::RectangleShape*>(setup->GetGeometry(1)->GetShape(0))->HalfSize = FVector2(0.5f, 0.5f);
    EXPECT_EQ(device->UpdateGeometry(arm), 1);
    // Mass follows area: half sizes of 0.5 cover one square unit, twice what the bone's shape
    // covered before.
    EXPECT_FLOAT_EQ(device->GetMass(arm, 1), 2.0f * mass);
}

}  // namespace zbwiiphysicsdevicebox2dskeletal_test
