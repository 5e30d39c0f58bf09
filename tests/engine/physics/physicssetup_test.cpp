/*
 * The tests cover the physics set-up: its bodies and joints, its stored form, cloning, refusal of
 * broken streams and reflection. The fixture supplies one shared geometry and one material, and
 * Rope builds a set-up that uses both and has one joint of each storable kind. ExpectSameStored
 * compares what an archive carries, while values it leaves out, such as the maximum forces, are
 * checked separately in each test. Ownership is followed through reference counts: the fixture
 * keeps one reference to each shared object, and a count of 1 at the end shows that the set-ups
 * gave theirs back.
 */
#include "engine/physics/physicssetup.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/arrayproperty.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/intproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/core/structproperty.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "physicsfixture.h"

namespace physicssetuptest {

typedef FPhysicsSetup::Joint Joint;

// The largest finite float. New revolute and slider records start with it as MaxMotorForce, and
// since that value is not stored, a joint read from an archive has it again.
const float kLargest = 3.4028235e38f;

// Holds one reference each to a geometry and a material, which the tests use as the baseline of
// their counts. A Rope adds two to each, so 3 is the count while one rope is alive.
class PhysicsSetupTest : public PhysicsResourceTest {
protected:
    void SetUp() override {
        // The engine has to run before any object can be made, so the base class goes first here
        // and last in TearDown.
        PhysicsResourceTest::SetUp();
        m_pGeometry = Make<FGeometry>("Arm");
        FGeometry::CircleShape* circle = new FGeometry::CircleShape();
        circle->Radius = 0.25f;
        m_pGeometry->AddShape(circle);
        // The geometry keeps its own reference to the shape, so the one from creating it is given
        // up here.
        circle->Release();
        m_pMaterial = Make<FMaterial>("Rubber");
        // This differs from the default of 0.5, so a cloned material can be told from a newly made
        // one.
        m_pMaterial->Restitution = 0.9f;
    }
    void TearDown() override {
        m_pGeometry->Release();
        m_pMaterial->Release();
        PhysicsResourceTest::TearDown();
    }

    // A rope of three bodies with one joint of each kind, as a part builds it.
    FPhysicsSetup* Rope() {
        FPhysicsSetup* setup = Make<FPhysicsSetup>();
        // The geometry goes to bodies 0 and 1 and the material to bodies 0 and 2, which gives two
        // references each and leaves both kinds of null slot covered.
        setup->AddBody(m_pGeometry, m_pMaterial, 0, FPhysicsSetup::BODY_STATIC);
        setup->AddBody(m_pGeometry, nullptr, 1, 0);
        setup->AddBody(nullptr, m_pMaterial, 2, FPhysicsSetup::BODY_DISABLED);

        FPhysicsSetup::FixedJoint2D* fixed = new FPhysicsSetup::FixedJoint2D();
        fixed->Name = FName("Weld");
        fixed->SetBodyIndex(0, 0);
        fixed->SetBodyIndex(1, 1);
        fixed->SetAnchor(0, FVector2(0.5f, 0));
        fixed->SetAnchor(1, FVector2(-0.5f, 0));
        fixed->SetJointFlags(0x04);
        // Neither the maximum force nor the second limit is part of the stored form. They get
        // unusual values so that a clone which loses them is noticed.
        fixed->SetMaxForce(250);
        fixed->SecondLimit = 12;

        FPhysicsSetup::RevoluteJoint2D* revolute = new FPhysicsSetup::RevoluteJoint2D();
        revolute->SetBodyIndex(0, 1);
        revolute->SetBodyIndex(1, 2);
        revolute->SetAnchor(0, FVector2(1, 2));
        revolute->SetAnchor(1, FVector2(3, 4));
        revolute->SetJointFlags(0x10);
        revolute->RaiseJointFlags(0x20);
        revolute->SetLowerLimit(-0.5f);
        revolute->SetUpperLimit(0.75f);
        revolute->SetMotorVelocity(2);
        revolute->SetMaxMotorForce(100);
        revolute->SetMaxForce(40);

        FPhysicsSetup::SliderJoint2D* slider = new FPhysicsSetup::SliderJoint2D();
        slider->SetBodyIndex(0, 0);
        slider->SetBodyIndex(1, 2);
        slider->SetAxis(0, FVector2(1, 0));
        slider->SetAxis(1, FVector2(0, -1));
        slider->SetLowerLimit(-1);
        slider->SetUpperLimit(1);
        slider->SetMotorVelocity(-3);
        slider->SetMaxMotorForce(60);
        slider->SetJointFlags(0x41);

        FPhysicsSetup::GearJoint2D* gear = new FPhysicsSetup::GearJoint2D();
        gear->Ratio = 2.5f;
        gear->SetBodyIndex(0, 1);
        gear->SetBodyIndex(1, 2);

        Joint* joints[] = {fixed, revolute, slider, gear};
        // AddJoint takes a reference of its own, so releasing the creator's leaves the set-up as
        // the sole owner. The order of the array fixes the indices used by the tests: fixed 0,
        // revolute 1, slider 2, gear 3.
        for (Joint* joint : joints) {
            setup->AddJoint(joint);
            joint->Release();
        }
        return setup;
    }

    // The stored values of two set-ups agree (what the archive carries).
    static void ExpectSameStored(FPhysicsSetup* a, FPhysicsSetup* b) {
        // A failed ASSERT leaves this helper but not the calling test. The counts have to agree
        // before the loops index both set-ups with the same number.
        ASSERT_EQ(a->GetBodyCount(), b->GetBodyCount());
        for (int i = 0; i < a->GetBodyCount(); i++) {
            EXPECT_EQ(a->GetBoneIndex(i), b->GetBoneIndex(i)) << i;
            EXPECT_EQ(a->GetBodyFlags(i), b->GetBodyFlags(i)) << i;
        }
        ASSERT_EQ(a->GetJointCount(), b->GetJointCount());
        for (int i = 0; i < a->GetJointCount(); i++) {
            Joint* x = a->GetJoint(i);
            Joint* y = b->GetJoint(i);
            SCOPED_TRACE(i);
            // Both joints are cast below according to the type of the first, so a difference in
            // type must end the comparison here.
            ASSERT_EQ(x->Type, y->Type);
            EXPECT_EQ(x->JointFlags, y->JointFlags);
            EXPECT_EQ(x->Name, y->Name);
            EXPECT_EQ(x->BodyIndices[0], y->BodyIndices[0]);
            EXPECT_EQ(x->BodyIndices[1], y->BodyIndices[1]);
            for (int j = 0; j < 2; j++) {
                EXPECT_EQ(x->Anchors[j].x, y->Anchors[j].x);
                EXPECT_EQ(x->Anchors[j].y, y->Anchors[j].y);
            }
            // The kinds that store more than the common values are compared through their own
            // type. A fixed joint has nothing to add, and MaxMotorForce is left out because the
            // archive does not carry it.
            if (x->Type == FPhysicsSetup::JOINT_REVOLUTE) {
                auto* p = static_cast<FPhysicsSetup::RevoluteJoint2D*>(x);
                auto* q = static_cast<FPhysicsSetup::RevoluteJoint2D*>(y);
                EXPECT_EQ(p->LowerLimit, q->LowerLimit);
                EXPECT_EQ(p->UpperLimit, q->UpperLimit);
                EXPECT_EQ(p->MotorVelocity, q->MotorVelocity);
            } else if (x->Type == FPhysicsSetup::JOINT_SLIDER) {
                auto* p = static_cast<FPhysicsSetup::SliderJoint2D*>(x);
                auto* q = static_cast<FPhysicsSetup::SliderJoint2D*>(y);
                for (int j = 0; j < 2; j++) {
                    EXPECT_EQ(p->Axes[j].x, q->Axes[j].x);
                    EXPECT_EQ(p->Axes[j].y, q->Axes[j].y);
                }
                EXPECT_EQ(p->LowerLimit, q->LowerLimit);
                EXPECT_EQ(p->UpperLimit, q->UpperLimit);
                EXPECT_EQ(p->MotorVelocity, q->MotorVelocity);
            } else if (x->Type == FPhysicsSetup::JOINT_GEAR) {
                EXPECT_EQ(static_cast<FPhysicsSetup::GearJoint2D*>(x)->Ratio,
                          static_cast<FPhysicsSetup::GearJoint2D*>(y)->Ratio);
            }
        }
    }

    FGeometry* m_pGeometry = nullptr;
    FMaterial* m_pMaterial = nullptr;
};

TEST_F(PhysicsSetupTest, NewRecordsHoldTheirDefaults) {
    // The records in this test live on the stack, so they are not released and must not be handed
    // to an owner that would do so.
    FPhysicsSetup::RevoluteJoint2D revolute;
    EXPECT_EQ(revolute.Type, FPhysicsSetup::JOINT_REVOLUTE);
    EXPECT_EQ(revolute.JointFlags, 0u);
    EXPECT_EQ(revolute.MaxForce, 0.0f);
    EXPECT_EQ(revolute.BodyIndices[0], -1);
    EXPECT_EQ(revolute.BodyIndices[1], -1);
    EXPECT_EQ(revolute.MaxMotorForce, kLargest);
    EXPECT_EQ(revolute.Name, FName::NONE);
    FPhysicsSetup::SliderJoint2D slider;
    EXPECT_EQ(slider.Type, FPhysicsSetup::JOINT_SLIDER);
    EXPECT_EQ(slider.MaxMotorForce, kLargest);
    FPhysicsSetup::GearJoint2D gear;
    EXPECT_EQ(gear.Type, FPhysicsSetup::JOINT_GEAR);
    EXPECT_EQ(gear.Ratio, 0.0f);
    // Valid types run from 1 to 4. The values tried are the neighbours on both sides and the
    // largest a byte can hold, and each must give null.
    for (int type : {0, 5, 255}) EXPECT_EQ(FPhysicsSetup::StaticCreateJoint(uint8_t(type)), nullptr) << type;
}

TEST_F(PhysicsSetupTest, OneFixedJointWritesItsTypeFlagsNameAndSixValues) {
    FPhysicsSetup* setup = Make<FPhysicsSetup>();
    FPhysicsSetup::FixedJoint2D* fixed = new FPhysicsSetup::FixedJoint2D();
    fixed->Name = FName("Weld");
    fixed->SetJointFlags(0x06);
    fixed->SetBodyIndex(0, 0);
    fixed->SetBodyIndex(1, 1);
    fixed->SetAnchor(0, FVector2(1, 2));
    fixed->SetAnchor(1, FVector2(-3, 0.5f));
    // Set to a value other than 0 so that the read-back below can show that it was not stored.
    fixed->SetMaxForce(99);
    EXPECT_EQ(setup->AddJoint(fixed), 0);
    fixed->Release();

    // The expected stream is 53 bytes long: 8 for the head, 8 for the two counts, 1 for the type,
    // 4 for the flags, 8 for the name, 8 for the body indices and 16 for the anchors.
    Bytes expected = ObjectHead();
    PushI32(expected, 0);  // bodies
    PushI32(expected, 1);  // joints
    expected.push_back(1);
    PushU32(expected, 0x06);
    // The name is stored as its length followed by the characters, with no terminating zero.
    PushI32(expected, 4);
    for (char c : std::string("Weld")) expected.push_back(uint8_t(c));
    PushI32(expected, 0);
    PushI32(expected, 1);
    // The anchors follow one another, x before y, so the four floats are anchor 0 and then anchor
    // 1.
    for (float value : {1.0f, 2.0f, -3.0f, 0.5f}) PushF32(expected, value);
    EXPECT_EQ(Written(setup, kBig), expected);

    FPhysicsSetup* copy = Make<FPhysicsSetup>();
    ASSERT_TRUE(ReadBytes(copy, expected));
    ExpectSameStored(setup, copy);
    // The maximum force is not stored.
    EXPECT_EQ(copy->GetJoint(0)->MaxForce, 0.0f);
    // One reference means that the set-up alone owns a joint it has read. A second one left over
    // from creating it would keep the joint alive after the release below.
    EXPECT_EQ(copy->GetJoint(0)->GetRefCount(), 1);
    setup->Release();
    copy->Release();
}

TEST_F(PhysicsSetupTest, ArchiveRoundTripsInBothByteOrders) {
    FPhysicsSetup* setup = Rope();
    for (uint32_t order : {kBig, kLittle}) {
        SCOPED_TRACE(order);
        FPhysicsSetup* copy = Make<FPhysicsSetup>();
        ASSERT_TRUE(RoundTrip(setup, copy, order));
        ExpectSameStored(setup, copy);
        // The archive in memory stores a reference and not the contents, so the very same geometry
        // comes back.
        EXPECT_EQ(copy->GetGeometry(0), m_pGeometry);
        EXPECT_EQ(copy->GetMaterial(0), m_pMaterial);
        EXPECT_EQ(copy->GetMaterial(1), nullptr);
        EXPECT_EQ(copy->GetGeometry(2), nullptr);
        // What the stored form leaves out reads back as a new record's value.
        EXPECT_EQ(copy->GetJoint(1)->MaxForce, 0.0f);
        EXPECT_EQ(static_cast<FPhysicsSetup::RevoluteJoint2D*>(copy->GetJoint(1))->MaxMotorForce, kLargest);
        EXPECT_EQ(static_cast<FPhysicsSetup::SliderJoint2D*>(copy->GetJoint(2))->MaxMotorForce, kLargest);
        copy->Release();
    }
    // Per joint after the name: a fixed joint 6 values, a revolute 9, a slider 13, a gear 7.
    FPhysicsSetup* single = Make<FPhysicsSetup>();
    // The size of a set-up without joints is the base from which the size of one joint record is
    // worked out.
    size_t empty = Written(single, kBig).size();
    // Two body indices and two anchors make the 6 common values. A revolute adds two limits and a
    // motor velocity, a slider adds those three and two axes of two floats, and a gear adds its
    // ratio.
    const int values[] = {6, 9, 13, 7};
    for (int kind = 0; kind < 4; kind++) {
        Joint* joint = FPhysicsSetup::StaticCreateJoint(uint8_t(kind + 1));
        single->AddJoint(joint);
        joint->Release();
        // Type 1, flags 4 and an unnamed joint's name 4 make 9 bytes before the values. A fixed
        // joint therefore takes 9 + 24 = 33 bytes and a slider 9 + 52 = 61.
        EXPECT_EQ(Written(single, kBig).size(), empty + 1 + 4 + 4 + values[kind] * 4u) << kind;
        // Emptied so that the next kind is again measured against a set-up without joints.
        single->Reset();
    }
    single->Release();
    setup->Release();
    EXPECT_EQ(m_pGeometry->GetRefCount(), 1);
    EXPECT_EQ(m_pMaterial->GetRefCount(), 1);
}

TEST_F(PhysicsSetupTest, CloneKeepsTheValuesTheStoredFormLeavesOut) {
    FPhysicsSetup* setup = Rope();
    // The last argument chooses the depth: 0 shares geometries and materials, 1 copies them.
    FPhysicsSetup* copy = setup->Clone(FName("RopeCopy"), FName("Parts"), nullptr, 0, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), FName("RopeCopy"));
    EXPECT_EQ(copy->GetStorage(), FName("Parts"));
    EXPECT_TRUE(copy->IsInstanceOf(FPhysicsSetup::StaticGetClass()));
    ExpectSameStored(setup, copy);
    for (int i = 0; i < setup->GetJointCount(); i++) {
        // Even a shallow clone must have joint records of its own, or changing a joint in one
        // set-up would change the other.
        EXPECT_NE(copy->GetJoint(i), setup->GetJoint(i)) << i;
        EXPECT_EQ(copy->GetJoint(i)->MaxForce, setup->GetJoint(i)->MaxForce) << i;
        EXPECT_EQ(copy->GetJoint(i)->SecondLimit, setup->GetJoint(i)->SecondLimit) << i;
    }
    // Checked against the numbers from Rope as well, because the comparison in the loop would also
    // hold if both sides had lost their values.
    EXPECT_EQ(copy->GetJoint(0)->MaxForce, 250.0f);
    EXPECT_EQ(copy->GetJoint(0)->SecondLimit, 12.0f);
    EXPECT_EQ(static_cast<FPhysicsSetup::RevoluteJoint2D*>(copy->GetJoint(1))->MaxMotorForce, 100.0f);
    EXPECT_EQ(static_cast<FPhysicsSetup::SliderJoint2D*>(copy->GetJoint(2))->MaxMotorForce, 60.0f);

    // A shallow clone shares every geometry and material.
    EXPECT_EQ(copy->GetGeometry(0), m_pGeometry);
    EXPECT_EQ(copy->GetMaterial(2), m_pMaterial);
    // One reference is the fixture's, two are the rope's and two the clone's, which makes 5.
    EXPECT_EQ(m_pGeometry->GetRefCount(), 1 + 2 + 2);
    copy->Release();
    EXPECT_EQ(m_pGeometry->GetRefCount(), 1 + 2);
    setup->Release();
    EXPECT_EQ(m_pMaterial->GetRefCount(), 1);
}

TEST_F(PhysicsSetupTest, DeepCloneHasItsOwnCopies) {
    FPhysicsSetup* setup = Rope();
    FPhysicsSetup* copy = setup->Clone(FName::NONE, FName("Parts"), nullptr, 0, 1);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetBodyCount(), 3);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        if (setup->GetGeometry(i)) {
            FGeometry* geometry = copy->GetGeometry(i);
            ASSERT_NE(geometry, nullptr);
            EXPECT_NE(geometry, m_pGeometry);
            EXPECT_EQ(geometry->GetStorage(), FName("Parts"));
            EXPECT_EQ(geometry->GetOuter(), nullptr);
            // Bodies 0 and 1 of the rope share one geometry, but the copies have one reference
            // each. A deep clone thus makes a separate copy for every body and does not keep the
            // sharing.
            EXPECT_EQ(geometry->GetRefCount(), 1);
            ASSERT_EQ(geometry->GetShapeCount(), 1);
            EXPECT_EQ(static_cast<FGeometry::CircleShape*>(geometry->GetShape(0))->Radius, 0.25f);
        } else {
            EXPECT_EQ(copy->GetGeometry(i), nullptr);
        }
        if (setup->GetMaterial(i)) {
            FMaterial* material = copy->GetMaterial(i);
            ASSERT_NE(material, nullptr);
            EXPECT_NE(material, m_pMaterial);
            // The value the fixture set, not the default of 0.5, shows that the contents were
            // copied.
            EXPECT_EQ(material->Restitution, 0.9f);
            EXPECT_EQ(material->GetRefCount(), 1);
        }
    }
    // The shared ones were released again.
    EXPECT_EQ(m_pGeometry->GetRefCount(), 1 + 2);
    EXPECT_EQ(m_pMaterial->GetRefCount(), 1 + 2);
    EXPECT_EQ(static_cast<FPhysicsSetup::RevoluteJoint2D*>(copy->GetJoint(1))->MaxMotorForce, 100.0f);
    copy->Release();
    setup->Release();
}

TEST_F(PhysicsSetupTest, BodiesJointsAndReset) {
    FPhysicsSetup* setup = Make<FPhysicsSetup>();
    // A body may have neither geometry nor material, and -1 is accepted as its bone index. The
    // result is the index of the new body.
    EXPECT_EQ(setup->AddBody(nullptr, nullptr, -1, 0), 0);
    EXPECT_EQ(setup->AddBody(m_pGeometry, m_pMaterial, 4, FPhysicsSetup::BODY_STATIC), 1);
    EXPECT_EQ(setup->GetBodyCount(), 2);
    EXPECT_EQ(setup->GetGeometry(0), nullptr);
    EXPECT_EQ(setup->GetBoneIndex(1), 4);
    setup->RaiseBodyFlags(1, FPhysicsSetup::BODY_DISABLED);
    // Raising adds to what is there: static 1 and disabled 2 give 3. Clearing static then leaves
    // 2, so the other bit is not disturbed.
    EXPECT_EQ(setup->GetBodyFlags(1), 3u);
    setup->ClearBodyFlags(1, FPhysicsSetup::BODY_STATIC);
    EXPECT_EQ(setup->GetBodyFlags(1), 2u);
    setup->SetBodyFlags(0, 1);
    EXPECT_EQ(setup->GetBodyFlags(0), 1u);

    // A null joint is refused with -1 and takes up no slot. SetJoint differs, as it can put null
    // into a slot that exists.
    EXPECT_EQ(setup->AddJoint(nullptr), -1);
    EXPECT_EQ(setup->GetJointCount(), 0);
    Joint* first = new FPhysicsSetup::FixedJoint2D();
    Joint* second = new FPhysicsSetup::GearJoint2D();
    EXPECT_EQ(setup->AddJoint(first), 0);
    EXPECT_EQ(first->GetRefCount(), 2);
    // Replacing a joint must release the old one and take a reference to the new, so the counts
    // change from 2 and 1 to 1 and 2.
    setup->SetJoint(0, second);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 2);
    EXPECT_EQ(setup->GetJoint(0), second);

    // Reset lets go of everything held but leaves the set-up usable, and the test fills it again
    // further down.
    setup->Reset();
    EXPECT_EQ(setup->GetBodyCount(), 0);
    EXPECT_EQ(setup->GetJointCount(), 0);
    EXPECT_EQ(second->GetRefCount(), 1);
    EXPECT_EQ(m_pGeometry->GetRefCount(), 1);
    EXPECT_EQ(m_pMaterial->GetRefCount(), 1);

    // Releasing the set-up releases what it holds once.
    setup->AddJoint(first);
    setup->AddBody(m_pGeometry, m_pMaterial, 0, 0);
    // The set-up still holds a joint and a body here. What Reset released before must not be
    // released again, so the counts below end at 1 and not at 0.
    setup->Release();
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(m_pGeometry->GetRefCount(), 1);
    first->Release();
    second->Release();
}

TEST_F(PhysicsSetupTest, EmptyJointSlotIsNotStored) {
    FPhysicsSetup* setup = Rope();
    // Slot 1 holds the revolute joint. Emptying it leaves a gap between joints that have values
    // outside the stored form.
    setup->SetJoint(1, nullptr);
    FPhysicsSetup* copy = setup->Clone(FName::NONE, FName::NONE, nullptr, 0, 0);
    ASSERT_NE(copy, nullptr);
    // Fixed, slider and gear remain. The slider moves from index 2 to index 1, so the clone cannot
    // match the values to joints by the original index.
    ASSERT_EQ(copy->GetJointCount(), 3);
    EXPECT_EQ(copy->GetJoint(1)->Type, FPhysicsSetup::JOINT_SLIDER);
    // The kept values follow their joints past the empty slot.
    EXPECT_EQ(static_cast<FPhysicsSetup::SliderJoint2D*>(copy->GetJoint(1))->MaxMotorForce, 60.0f);
    EXPECT_EQ(copy->GetJoint(0)->MaxForce, 250.0f);
    copy->Release();
    setup->Release();
}

// A set-up stream's start: the object part and one body without references.
Bytes OneBody(int32_t bodyCount) {
    // The count is written as given, but the bytes of just one body follow. A count other than 1
    // makes the stream contradict itself, which the broken cases use.
    Bytes bytes = ObjectHead();
    PushI32(bytes, bodyCount);
    // A body record begins with its flags, here 1 for static, then the bone index 3 and then the
    // two references.
    PushU32(bytes, 1);
    PushI32(bytes, 3);
    // Two null references of the memory archive (pointer wide).
    for (size_t i = 0; i < 2 * sizeof(void*); i++) bytes.push_back(0);
    return bytes;
}

// A revolute joint record after its type byte.
void PushRevolute(Bytes& bytes) {
    PushU32(bytes, 0x10);
    // This is the length field of the name. With -1 no characters follow, and the well-formed
    // stream at the end shows that this reads.
    PushI32(bytes, -1);
    PushI32(bytes, 0);
    PushI32(bytes, 0);
    // Seven floats complete the nine values of a revolute joint after its two indices: four for
    // the anchors, two for the limits and one for the motor velocity.
    for (int i = 0; i < 7; i++) PushF32(bytes, 0.5f);
}

TEST_F(PhysicsSetupTest, CorruptStreamsAreRefusedWithALoggedError) {
    struct CorruptCase {
        const char* Name;
        Bytes Stream;
    };
    std::vector<CorruptCase> cases;
    {
        Bytes b = ObjectHead();
        PushI32(b, -1);
        cases.push_back({"negative body count", b});
    }
    {
        Bytes b = OneBody(1000000);
        cases.push_back({"body count beyond the stream", b});
    }
    {
        // The largest signed 32-bit number. Multiplied by the size of a record it no longer fits
        // 32 bits, so a check of the count against the stream must not rely on such a product.
        Bytes b = OneBody(0x7FFFFFFF);
        cases.push_back({"huge body count", b});
    }
    {
        Bytes b = OneBody(1);
        PushI32(b, -3);
        cases.push_back({"negative joint count", b});
    }
    {
        Bytes b = OneBody(1);
        PushI32(b, 500000);
        b.push_back(2);
        PushRevolute(b);
        cases.push_back({"joint count beyond the stream", b});
    }
    // The unknown type stands in the second joint, after a good one. This way a joint that has
    // already been read must be dropped again.
    for (uint8_t type : {0, 5, 0xFF}) {
        Bytes b = OneBody(1);
        PushI32(b, 2);
        b.push_back(2);
        PushRevolute(b);
        b.push_back(type);
        PushRevolute(b);
        cases.push_back({"unknown joint type", b});
    }
    {
        Bytes b = OneBody(1);
        PushI32(b, 1);
        b.push_back(2);
        PushRevolute(b);
        // One byte of the last float is left, so the failure comes at the very end of an otherwise
        // complete record.
        b.resize(b.size() - 3);
        cases.push_back({"stream ending inside a joint", b});
    }
    {
        Bytes b = OneBody(2);
        cases.push_back({"stream ending inside the bodies", b});
    }
    {
        Bytes b = OneBody(1);
        b.resize(b.size() - 1);
        cases.push_back({"stream ending inside a reference", b});
    }
    {
        Bytes b = OneBody(1);
        // A reference this archive never wrote.
        for (size_t i = b.size() - sizeof(void*); i < b.size(); i++) b[i] = 0x5A;
        // A joint count of 0 makes the rest of the stream complete, which leaves the reference as
        // the sole reason to refuse it.
        PushI32(b, 0);
        cases.push_back({"unknown object reference", b});
    }
    for (const CorruptCase& c : cases) {
        // Reading into a filled set-up shows that the old contents go as well. The rope held two
        // references to the geometry, so the count must fall from 3 to 1.
        FPhysicsSetup* setup = Rope();
        EXPECT_FALSE(ReadBytes(setup, c.Stream)) << c.Name;
        // Nothing of a broken stream stays, and what the set-up held is released.
        EXPECT_EQ(setup->GetBodyCount(), 0) << c.Name;
        EXPECT_EQ(setup->GetJointCount(), 0) << c.Name;
        EXPECT_EQ(m_pGeometry->GetRefCount(), 1) << c.Name;
        // Taking the errors also clears them, so each case has to log its own.
        EXPECT_NE(TakeErrors(), L"") << c.Name;
        setup->Release();
    }
    // The well-formed head of these streams reads.
    Bytes good = OneBody(1);
    PushI32(good, 1);
    good.push_back(2);
    PushRevolute(good);
    FPhysicsSetup* setup = Make<FPhysicsSetup>();
    ASSERT_TRUE(ReadBytes(setup, good));
    EXPECT_EQ(setup->GetBodyCount(), 1);
    EXPECT_EQ(setup->GetBoneIndex(0), 3);
    ASSERT_EQ(setup->GetJointCount(), 1);
    EXPECT_EQ(static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0))->MotorVelocity, 0.5f);
    EXPECT_EQ(TakeErrors(), L"");
    setup->Release();
}

TEST_F(PhysicsSetupTest, ReflectsTheBodies) {
    FClass* setupClass = FPhysicsSetup::StaticGetClass();
    EXPECT_EQ(std::string(setupClass->GetName()), "FPhysicsSetup");
    auto* bodies = static_cast<FArrayProperty*>(setupClass->FindField(FName("Bodies")));
    ASSERT_NE(bodies, nullptr);
    EXPECT_EQ(bodies->GetCategory(), FName("PhysicsSetup"));
    EXPECT_EQ(bodies->GetFlags(), 0u);
    // The joints are not reflected.
    EXPECT_EQ(bodies->GetNextProperty(), nullptr);
    // The array holds the body structures themselves and not pointers to them, which is why the
    // inner property is a struct property with IsPointer false.
    auto* inner = static_cast<FStructProperty*>(bodies->GetInner());
    ASSERT_NE(inner, nullptr);
    EXPECT_FALSE(inner->IsPointer());
    FStruct* body = inner->GetStruct();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(body->GetName()), "Body");

    struct MemberCase {
        const char* Name;
        FClass* Kind;
        uint32_t Flags;
    };
    const MemberCase members[] = {
        {"Material", FObjectProperty::StaticGetClass(), 0}, {"Geometry", FObjectProperty::StaticGetClass(), 0},
        {"Static", FBoolProperty::StaticGetClass(), 0},     {"Disabled", FBoolProperty::StaticGetClass(), 0},
        {"BoneIndex", FIntProperty::StaticGetClass(), 2},
    };
    std::vector<FProperty*> declared;
    // The list begins with the member declared last, so inserting at the front brings it into the
    // order of the table.
    for (FProperty* p = body->GetProperties(); p; p = p->GetNextProperty()) declared.insert(declared.begin(), p);
    ASSERT_EQ(declared.size(), std::size(members));
    for (size_t i = 0; i < declared.size(); i++) {
        EXPECT_EQ(std::string(declared[i]->GetName()), members[i].Name);
        EXPECT_TRUE(declared[i]->IsInstanceOf(members[i].Kind)) << members[i].Name;
        EXPECT_EQ(declared[i]->GetFlags(), members[i].Flags) << members[i].Name;
        EXPECT_EQ(declared[i]->GetCategory(), FName("Body")) << members[i].Name;
    }
    // Static and Disabled are single bits of the body's flags. Their masks 1 and 2 have to agree
    // with BODY_STATIC and BODY_DISABLED.
    EXPECT_EQ(static_cast<FBoolProperty*>(declared[2])->GetMask(), 1u);
    EXPECT_EQ(static_cast<FBoolProperty*>(declared[3])->GetMask(), 2u);

    // Copying the bodies through the property takes the references.
    FPhysicsSetup* setup = Rope();
    FPhysicsSetup* other = Make<FPhysicsSetup>();
    // The property is given the address of the array inside each set-up, so the copy goes through
    // reflection and not through AddBody.
    bodies->CopyValue(bodies->GetValueAddress(other), bodies->GetValueAddress(setup));
    ASSERT_EQ(other->GetBodyCount(), 3);
    EXPECT_EQ(other->GetGeometry(1), m_pGeometry);
    EXPECT_EQ(other->GetBodyFlags(2), uint32_t(FPhysicsSetup::BODY_DISABLED));
    // The copied bodies must hold references of their own, giving 1 + 2 + 2 = 5. A plain copy of
    // the pointers would leave 3, and releasing both set-ups would then take away more than was
    // held.
    EXPECT_EQ(m_pGeometry->GetRefCount(), 1 + 2 + 2);
    other->Release();
    setup->Release();
    EXPECT_EQ(m_pGeometry->GetRefCount(), 1);
}

}  // namespace physicssetuptest
