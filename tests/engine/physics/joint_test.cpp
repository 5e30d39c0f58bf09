/*
 * Checks how joints bind a pair of entities: which pairs Init accepts, what it stores, and when it
 * takes and drops references. The fixture makes three entities in one level and one in another,
 * and the test holds one reference to each, so a count above 1 comes from joints or from an entity
 * bound on both sides. Most tests initialise a joint, read its public fields and counts, and
 * release it to see the counts return to 1. The D6 tests also follow the change bits and resource
 * identifiers that its set-up methods leave behind.
 */
#include "engine/physics/joint.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/app/entity.h"
#include "engine/app/registration.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/objectsystem.h"
#include "engine/physics/d6joint.h"
#include "engine/physics/distancejoint.h"
#include "engine/physics/fixedjoint2d.h"
#include "engine/physics/gearjoint2d.h"
#include "engine/physics/joint2d.h"
#include "engine/physics/joint3d.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/pulleyjoint.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/sliderjoint2d.h"

namespace jointtest {

// The largest finite float. The literal rounds to exactly that value, which is why the tests can
// compare with EXPECT_EQ.
const float kLargest = 3.4028235e38f;

class JointTest : public ObjectSystemTest {
protected:
    void SetUp() override {
        ObjectSystemTest::SetUp();
        // The arguments in parentheses go to the operator new of the class: outer, name, a second
        // name and flags, in the same order as StaticConstructObject takes them after the class.
        // The levels come first because the entities need them as outers.
        m_pLevelA = new (nullptr, FName("LevelA"), FName::NONE, 0) FLevel();
        m_pLevelB = new (nullptr, FName("LevelB"), FName::NONE, 0) FLevel();
        m_pA1 = Entity(m_pLevelA, "A1");
        m_pA2 = Entity(m_pLevelA, "A2");
        m_pA3 = Entity(m_pLevelA, "A3");
        m_pB1 = Entity(m_pLevelB, "B1");
    }
    void TearDown() override {
        // The entities are released before the levels that are their outers, and both before the
        // base class tears down. The list type is spelled out because the pointers have different
        // types and a bare braced list could not be deduced.
        for (FObject* object : std::initializer_list<FObject*>{m_pA1, m_pA2, m_pA3, m_pB1, m_pLevelA, m_pLevelB}) {
            object->Release();
        }
        ObjectSystemTest::TearDown();
    }

    // Every class a case registers on first use (the joints, their resource
    // base, entities and levels) goes with the case's names: a class left
    // registered would name itself from a name table already torn down.
    void UnregisterTestClasses() override {
        // The joints go first and FResource, the base they are registered under, goes last.
        _FtUnregisterPhysicsClasses();
        FEntity::StaticUnregisterClass();
        FLevel::StaticUnregisterClass();
        FResource::StaticUnregisterClass();
    }
    // An entity whose level is its outer, outside the level's list.
    static FEntity* Entity(FLevel* level, const char* name) {
        // The entity comes back with one reference, owned by the caller. The fixture gives its own
        // back in TearDown, and a test that makes more must release them itself.
        return static_cast<FEntity*>(
            FObject::StaticConstructObject(FEntity::StaticGetClass(), level, FName(name), FName::NONE, 0));
    }
    // Outer and names stay empty, so the reference handed to the caller is the one that keeps the
    // joint alive, and releasing it destroys the joint.
    template <typename T>
    static T* Make() {
        return new (nullptr, FName::NONE, FName::NONE, 0) T();
    }

    FLevel* m_pLevelA;
    FLevel* m_pLevelB;
    FEntity* m_pA1;
    FEntity* m_pA2;
    FEntity* m_pA3;
    // The only entity in the second level, used wherever a pair has to be refused for crossing
    // levels.
    FEntity* m_pB1;
};

// The table pins the super class that each class reports at run time. The fixed and mouse joints
// report FJoint and not FJoint2D, so a check against FJoint2D by class does not include them.
TEST_F(JointTest, ClassesAndTheirRunTimeSuperClasses) {
    struct ClassCase {
        FClass* Class;
        const char* Name;
        FClass* Super;
    };
    const ClassCase cases[] = {
        {FJoint::StaticGetClass(), "FJoint", FResource::StaticGetClass()},
        {FJoint2D::StaticGetClass(), "FJoint2D", FJoint::StaticGetClass()},
        {FJoint3D::StaticGetClass(), "FJoint3D", FJoint::StaticGetClass()},
        {FFixedJoint2D::StaticGetClass(), "FFixedJoint2D", FJoint::StaticGetClass()},
        {FMouseJoint2D::StaticGetClass(), "FMouseJoint2D", FJoint::StaticGetClass()},
        {FGearJoint2D::StaticGetClass(), "FGearJoint2D", FJoint2D::StaticGetClass()},
        {FRevoluteJoint2D::StaticGetClass(), "FRevoluteJoint2D", FJoint2D::StaticGetClass()},
        {FSliderJoint2D::StaticGetClass(), "FSliderJoint2D", FJoint2D::StaticGetClass()},
        {FDistanceJoint::StaticGetClass(), "FDistanceJoint", FJoint::StaticGetClass()},
        {FPulleyJoint::StaticGetClass(), "FPulleyJoint", FJoint::StaticGetClass()},
        {FD6Joint::StaticGetClass(), "FD6Joint", FJoint::StaticGetClass()},
    };
    for (const ClassCase& c : cases) {
        EXPECT_EQ(std::string(c.Class->GetName()), c.Name);
        EXPECT_EQ(c.Class->GetSuperClass(), c.Super) << c.Name;
        // Joints reflect no properties.
        EXPECT_EQ(c.Class->GetProperties(), nullptr) << c.Name;
    }
    // A concrete kind is created through its class.
    FObject* made = FObject::StaticConstructObject(FSliderJoint2D::StaticGetClass(), nullptr, FName::NONE,
                                                   FName::NONE, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsInstanceOf(FSliderJoint2D::StaticGetClass()));
    // The default value shows that creation through the class ran the constructor and did not just
    // allocate memory.
    EXPECT_EQ(static_cast<FSliderJoint2D*>(made)->BreakForce, kLargest);
    made->Release();
}

// The defaults differ between kinds, so each is listed by itself: the distance joint starts with
// flags 2, for example, where the revolute joint starts with 0.
TEST_F(JointTest, NewJointsHoldTheirDefaults) {
    FRevoluteJoint2D* revolute = Make<FRevoluteJoint2D>();
    EXPECT_EQ(revolute->BreakForce, kLargest);
    EXPECT_EQ(revolute->LowerLimit, 0.0f);
    EXPECT_EQ(revolute->UpperLimit, 0.0f);
    EXPECT_EQ(revolute->MotorSettings.Speed, 0.0f);
    EXPECT_EQ(revolute->MotorSettings.MaxTorque, 0.0f);
    EXPECT_EQ(revolute->MotorSettings.Mode, 0);
    EXPECT_EQ(revolute->Changed, 0u);
    EXPECT_EQ(revolute->Flags, 0u);
    EXPECT_EQ(revolute->GetEntity1(), nullptr);
    EXPECT_EQ(revolute->GetEntity2(), nullptr);
    // An index of -1 stands for no bone, since 0 is a valid bone.
    EXPECT_EQ(revolute->GetBone1(), -1);
    EXPECT_EQ(revolute->GetBone2(), -1);
    revolute->Release();

    FFixedJoint2D* fixed = Make<FFixedJoint2D>();
    EXPECT_EQ(fixed->BreakForce, kLargest);
    EXPECT_EQ(fixed->Changed, 0u);
    fixed->Release();

    FSliderJoint2D* slider = Make<FSliderJoint2D>();
    EXPECT_EQ(slider->BreakForce, kLargest);
    EXPECT_EQ(slider->Axis1.x, 0.0f);
    EXPECT_EQ(slider->MotorSettings.Speed, 0.0f);
    slider->Release();

    FGearJoint2D* gear = Make<FGearJoint2D>();
    EXPECT_EQ(gear->Ratio, 1.0f);
    gear->Release();

    FMouseJoint2D* mouse = Make<FMouseJoint2D>();
    EXPECT_EQ(mouse->MaxForce, 0.0f);
    mouse->Release();

    FDistanceJoint* distance = Make<FDistanceJoint>();
    EXPECT_EQ(distance->Flags, 2u);
    EXPECT_EQ(distance->Axis2.x, 1.0f);
    EXPECT_EQ(distance->Normal1.y, 1.0f);
    EXPECT_EQ(distance->MaxTorque, kLargest);
    EXPECT_EQ(distance->Distance1, 0.0f);
    EXPECT_EQ(distance->Distance2, 1.0f);
    distance->Release();

    FPulleyJoint* pulley = Make<FPulleyJoint>();
    for (float parameter : pulley->Parameters) EXPECT_EQ(parameter, 1.0f);
    EXPECT_EQ(pulley->Axis1.x, 1.0f);
    pulley->Release();

    FD6Joint* d6 = Make<FD6Joint>();
    // The five low bits are set from construction on, before any Init. The motion modes add their
    // bits above these.
    EXPECT_EQ(d6->Changed, 0x1Fu);
    EXPECT_EQ(d6->MaxForce, kLargest);
    // Motion modes are numbered from 1 up to and including MOTION_MODES.
    for (int mode = 1; mode <= FD6Joint::MOTION_MODES; mode++) EXPECT_EQ(d6->GetMotionMode(mode), 0);
    d6->Release();
}

TEST_F(JointTest, InitAcrossLevelsIsRefusedAndKeepsTheBoundPair) {
    FRevoluteJoint2D* joint = Make<FRevoluteJoint2D>();
    ASSERT_TRUE(joint->Init(m_pA1, m_pA2, 0, 1, FVector2(1, 2), FVector2(3, 4), 0x18));
    // Every argument except the first entity differs from the first call, so a refusal that had
    // already stored part of them would show in the checks below.
    EXPECT_FALSE(joint->Init(m_pA1, m_pB1, 5, 6, FVector2(9, 9), FVector2(9, 9), 0x02));
    EXPECT_EQ(joint->GetEntity1(), m_pA1);
    EXPECT_EQ(joint->GetEntity2(), m_pA2);
    EXPECT_EQ(joint->GetBone1(), 0);
    EXPECT_EQ(joint->GetBone2(), 1);
    EXPECT_EQ(joint->Anchor1.x, 1.0f);
    EXPECT_EQ(joint->Flags, 0x18u);
    // One reference belongs to the fixture and one to the joint. A1 is in both calls, so a count
    // of 3 would mean that the refused Init kept a reference.
    EXPECT_EQ(m_pA1->GetRefCount(), 2);
    EXPECT_EQ(m_pB1->GetRefCount(), 1);
    joint->Release();
    EXPECT_EQ(m_pA1->GetRefCount(), 1);
    EXPECT_EQ(m_pA2->GetRefCount(), 1);
}

TEST_F(JointTest, InitWithOneEntityBindsOnlyThatSideButKeepsBothBones) {
    FFixedJoint2D* joint = Make<FFixedJoint2D>();
    // A null side is always accepted, whatever the level of the other.
    ASSERT_TRUE(joint->Init(nullptr, m_pB1, 3, 4, FVector2(0, 0), FVector2(0, 0), 0x04));
    EXPECT_EQ(joint->GetEntity1(), nullptr);
    EXPECT_EQ(joint->GetEntity2(), m_pB1);
    // The bone of the empty side is stored as given, so a bone index does not prove that an entity
    // is bound there.
    EXPECT_EQ(joint->GetBone1(), 3);
    EXPECT_EQ(joint->GetBone2(), 4);
    EXPECT_EQ(m_pB1->GetRefCount(), 2);
    joint->Release();
    EXPECT_EQ(m_pB1->GetRefCount(), 1);
}

// The entity A2 moves from the second side to the first. It gains one reference and loses one, so
// its count stays at 2 while A1 falls to 1 and A3 rises to 2.
TEST_F(JointTest, SecondInitReleasesTheFirstPair) {
    FSliderJoint2D* joint = Make<FSliderJoint2D>();
    ASSERT_TRUE(joint->Init(m_pA1, m_pA2, -1, -1, FVector2(0, 0), FVector2(0, 0), FVector2(1, 0), FVector2(1, 0),
                            0x30));
    EXPECT_EQ(m_pA1->GetRefCount(), 2);
    ASSERT_TRUE(joint->Init(m_pA2, m_pA3, -1, 2, FVector2(0, 0), FVector2(0, 0), FVector2(0, 1), FVector2(0, 1),
                            0x04));
    EXPECT_EQ(m_pA1->GetRefCount(), 1);
    EXPECT_EQ(m_pA2->GetRefCount(), 2);
    EXPECT_EQ(m_pA3->GetRefCount(), 2);
    EXPECT_EQ(joint->Axis2.y, 1.0f);
    // The flags of a second Init replace the first ones.
    EXPECT_EQ(joint->Flags, 0x04u);
    // The same entity on both sides holds two references.
    ASSERT_TRUE(joint->Init(m_pA1, m_pA1, 0, 1, FVector2(0, 0), FVector2(0, 0), FVector2(0, 1), FVector2(0, 1), 0));
    // One reference from the fixture and one for each side make 3.
    EXPECT_EQ(m_pA1->GetRefCount(), 3);
    EXPECT_EQ(m_pA2->GetRefCount(), 1);
    // Exit unbinds both sides without destroying the joint, which still needs its own Release.
    joint->Exit();
    EXPECT_EQ(joint->GetEntity1(), nullptr);
    EXPECT_EQ(joint->GetEntity2(), nullptr);
    EXPECT_EQ(m_pA1->GetRefCount(), 1);
    joint->Release();
}

// Init has to take the new references before it drops the old ones. In the other order the count
// of first would go from 1 to 0, and the entity would be destroyed while it is being bound again.
TEST_F(JointTest, InitAgainWithEntitiesOnlyTheJointHoldsKeepsThemAlive) {
    FEntity* first = Entity(m_pLevelA, "First");
    FEntity* second = Entity(m_pLevelA, "Second");
    FRevoluteJoint2D* revolute = Make<FRevoluteJoint2D>();
    FMouseJoint2D* mouse = Make<FMouseJoint2D>();
    ASSERT_TRUE(revolute->Init(first, m_pA1, 0, 0, FVector2(0, 0), FVector2(0, 0), 0));
    ASSERT_TRUE(mouse->Init(second, 0, FVector2(0, 0), FVector2(0, 0), 0));
    // From here on the raw pointers are valid only as long as the joints hold the entities.
    first->Release();
    second->Release();
    // Each joint holds the only reference to its entity when it is initialised again.
    ASSERT_TRUE(revolute->Init(first, m_pA1, 1, 1, FVector2(0, 0), FVector2(0, 0), 0));
    ASSERT_TRUE(mouse->Init(second, 1, FVector2(0, 0), FVector2(0, 0), 0));
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 1);
    EXPECT_EQ(revolute->GetEntity1(), first);
    EXPECT_EQ(mouse->GetEntity2(), second);
    // This destroys the mouse joint and with it the last reference to second. The next line does
    // the same for first.
    mouse->Release();
    revolute->Release();
    EXPECT_EQ(m_pA1->GetRefCount(), 1);
}

TEST_F(JointTest, DestroyedJointsReleaseTheirEntities) {
    FGearJoint2D* gear = Make<FGearJoint2D>();
    FDistanceJoint* distance = Make<FDistanceJoint>();
    FPulleyJoint* pulley = Make<FPulleyJoint>();
    FD6Joint* d6 = Make<FD6Joint>();
    FMouseJoint2D* mouse = Make<FMouseJoint2D>();
    FVector3 zero(0, 0, 0);
    ASSERT_TRUE(gear->Init(m_pA1, m_pA2, 0, 0, FVector2(0, 0), FVector2(0, 0), 0x02));
    ASSERT_TRUE(distance->Init(m_pA1, m_pA2, zero, zero, 0.5f, 2.0f, 0));
    ASSERT_TRUE(pulley->Init(m_pA1, m_pA2, zero, zero, zero, zero, 1, 2, 3, 0));
    ASSERT_TRUE(d6->InitFixed(m_pA1, m_pA2, zero, 10, 20, 0));
    ASSERT_TRUE(mouse->Init(m_pA1, 0, FVector2(1, 1), FVector2(0, 0), 0));
    // The count of A1 is 1 + 5 joints. A2 has 1 + 4, because the mouse joint binds a single
    // entity.
    EXPECT_EQ(m_pA1->GetRefCount(), 6);
    EXPECT_EQ(m_pA2->GetRefCount(), 5);
    for (FObject* joint : std::initializer_list<FObject*>{gear, distance, pulley, d6, mouse}) joint->Release();
    EXPECT_EQ(m_pA1->GetRefCount(), 1);
    EXPECT_EQ(m_pA2->GetRefCount(), 1);
}

TEST_F(JointTest, SpaceKindsKeepTheirBonesAndRefuseOtherLevels) {
    FDistanceJoint* distance = Make<FDistanceJoint>();
    FVector3 a(1, 2, 3), b(4, 5, 6);
    ASSERT_TRUE(distance->Init(m_pA1, m_pA2, a, b, 0.25f, 4.0f, 0x08));
    // Init of this kind takes no bone arguments, so both indices keep the value for no bone.
    EXPECT_EQ(distance->GetBone1(), -1);
    EXPECT_EQ(distance->GetBone2(), -1);
    EXPECT_EQ(distance->Anchor2.z, 6.0f);
    EXPECT_EQ(distance->Distance1, 0.25f);
    EXPECT_EQ(distance->Distance2, 4.0f);
    // The given flags replace the default 2 and are not combined with it, which would give 0x0A.
    EXPECT_EQ(distance->Flags, 0x08u);
    // The anchors are swapped compared with the first call, so Anchor1.x would read 4 if the
    // refused call had stored them.
    EXPECT_FALSE(distance->Init(m_pA1, m_pB1, b, a, 0, 0, 0));
    EXPECT_EQ(distance->Anchor1.x, 1.0f);
    distance->Release();

    FPulleyJoint* pulley = Make<FPulleyJoint>();
    ASSERT_TRUE(pulley->Init(m_pA1, nullptr, a, b, b, a, 7, 8, 9, 0x01));
    // The anchors come first in the argument list and the pulley points second. Pulley1 is
    // therefore b, with x = 4, and Pulley2 is a, with z = 3.
    EXPECT_EQ(pulley->Pulley1.x, 4.0f);
    EXPECT_EQ(pulley->Pulley2.z, 3.0f);
    EXPECT_EQ(pulley->Parameters[2], 9.0f);
    // Here the entity of the other level is on the first side, so the level test has to work in
    // either direction.
    EXPECT_FALSE(pulley->Init(m_pB1, m_pA1, a, b, b, a, 0, 0, 0, 0));
    EXPECT_EQ(pulley->GetEntity1(), m_pA1);
    pulley->Release();
}

TEST_F(JointTest, MouseJointBindsTheSecondSideWithoutLevelTest) {
    FMouseJoint2D* mouse = Make<FMouseJoint2D>();
    ASSERT_TRUE(mouse->Init(m_pA1, 7, FVector2(2, 3), FVector2(4, 5), 0x01));
    // The single entity goes to side 2. Code that looks for it through GetEntity1 finds null.
    EXPECT_EQ(mouse->GetEntity1(), nullptr);
    EXPECT_EQ(mouse->GetBone1(), -1);
    EXPECT_EQ(mouse->GetEntity2(), m_pA1);
    EXPECT_EQ(mouse->GetBone2(), 7);
    EXPECT_EQ(mouse->Target.y, 3.0f);
    EXPECT_EQ(mouse->Point.x, 4.0f);
    EXPECT_EQ(mouse->Flags, 0x01u);
    // Moving to an entity of another level is accepted, because there is no partner whose level
    // could differ. The old entity is still released.
    ASSERT_TRUE(mouse->Init(m_pB1, 0, FVector2(0, 0), FVector2(0, 0), 0));
    EXPECT_EQ(m_pA1->GetRefCount(), 1);
    EXPECT_EQ(m_pB1->GetRefCount(), 2);
    mouse->Release();
    EXPECT_EQ(m_pB1->GetRefCount(), 1);
}

// Setting motion mode m also sets bit 0x20 << (m - 1) in Changed, on top of the initial 0x1F.
// Spherical sets modes 1 and 2, giving 0x1F + 0x20 + 0x40 = 0x7F, and cylindrical sets mode 4,
// giving 0x1F + 0x100 = 0x11F.
TEST_F(JointTest, D6SetUpsMarkTheirMotionModes) {
    struct D6Case {
        const char* Name;
        int Kind;  // 0 fixed, 1 spherical, 2 revolute, 3 cylindrical
        uint32_t Changed;
        int32_t Modes[FD6Joint::MOTION_MODES];
    };
    const D6Case cases[] = {
        {"fixed", 0, 0x1F, {0, 0, 0, 0, 0, 0}},
        {"spherical", 1, 0x7F, {2, 2, 0, 0, 0, 0}},
        {"revolute", 2, 0x3F, {2, 0, 0, 0, 0, 0}},
        {"cylindrical", 3, 0x11F, {0, 0, 0, 2, 0, 0}},
    };
    FVector3 anchor(1, 1, 1), axis(0, 0, 1), normal(1, 0, 0);
    for (const D6Case& c : cases) {
        FD6Joint* joint = Make<FD6Joint>();
        // The identifier is read before the set-up, so that the checks below can tell whether it
        // was renewed.
        uint64_t created = joint->GetResID();
        bool done = false;
        switch (c.Kind) {
            case 0: done = joint->InitFixed(m_pA1, m_pA2, anchor, 5, 6, 0); break;
            case 1: done = joint->InitSpherical(m_pA1, m_pA2, anchor, axis, normal, 5, 6, 0); break;
            case 2: done = joint->InitRevolute(m_pA1, m_pA2, anchor, axis, normal, 5, 6, 0); break;
            default: done = joint->InitCylindrical(m_pA1, m_pA2, anchor, axis, normal, 5, 6, 0); break;
        }
        ASSERT_TRUE(done) << c.Name;
        EXPECT_EQ(joint->Changed, c.Changed) << c.Name;
        // The calls pass 0 as flags, so the set-up methods add 0x02 themselves. A plain Init does
        // not, as the 0x11 in the next test shows.
        EXPECT_EQ(joint->Flags, 0x02u) << c.Name;
        for (int mode = 1; mode <= FD6Joint::MOTION_MODES; mode++) {
            // Modes count from 1 and the table from 0, hence the shift by one.
            EXPECT_EQ(joint->GetMotionMode(mode), c.Modes[mode - 1]) << c.Name << " mode " << mode;
        }
        // Each motion mode set renews the resource identifier.
        int modesSet = 0;
        for (int32_t mode : c.Modes) modesSet += mode != 0;
        if (modesSet == 0) {
            EXPECT_EQ(joint->GetResID(), created) << c.Name;
        } else {
            EXPECT_GT(joint->GetResID(), created) << c.Name;
            // After one renewal the previous identifier is the one from creation. Spherical renews
            // twice, so its previous identifier is the one in between and must not equal created.
            EXPECT_EQ(modesSet == 1, joint->GetPrevResID() == created) << c.Name;
        }
        EXPECT_EQ(joint->MaxForce, 5.0f) << c.Name;
        EXPECT_EQ(joint->MaxTorque, 6.0f) << c.Name;
        if (c.Kind == 0) {
            // InitFixed takes no axis or normal, so the joint ends up with x as its axis and y as
            // its normal.
            EXPECT_EQ(joint->Axis1.x, 1.0f);
            EXPECT_EQ(joint->Normal2.y, 1.0f);
        } else {
            // A single axis and a single normal are passed, and each is stored for both sides of
            // the joint.
            EXPECT_EQ(joint->Axis1.z, 1.0f) << c.Name;
            EXPECT_EQ(joint->Axis2.z, 1.0f) << c.Name;
            EXPECT_EQ(joint->Normal1.x, 1.0f) << c.Name;
            EXPECT_EQ(joint->Normal2.x, 1.0f) << c.Name;
        }
        joint->Release();
    }
}

TEST_F(JointTest, D6InitAddsFlagsAndRefusesWithoutChange) {
    FD6Joint* joint = Make<FD6Joint>();
    FVector3 v(0, 0, 0);
    ASSERT_TRUE(joint->Init(m_pA1, m_pA2, v, v, v, v, v, 1, 1, 0x10));
    ASSERT_TRUE(joint->Init(m_pA1, m_pA2, v, v, v, v, v, 1, 1, 0x01));
    // D6 flags add up over repeated calls, 0x10 | 0x01 = 0x11, unlike those of the slider joint,
    // where a second Init replaces the first.
    EXPECT_EQ(joint->Flags, 0x11u);
    // A refused spherical set-up marks nothing.
    EXPECT_FALSE(joint->InitSpherical(m_pA1, m_pB1, v, v, v, 1, 1, 0));
    // The level test has to come before the motion modes are set. Otherwise Changed would read
    // 0x7F here, although the joint still holds its old pair.
    EXPECT_EQ(joint->Changed, 0x1Fu);
    EXPECT_EQ(joint->GetMotionMode(1), 0);
    EXPECT_EQ(joint->Flags, 0x11u);
    EXPECT_EQ(joint->GetEntity2(), m_pA2);
    joint->Release();
}

}  // namespace jointtest
