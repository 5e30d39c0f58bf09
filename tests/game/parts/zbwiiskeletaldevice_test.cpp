/*
 * Checks the static helpers of ZBWiiSkeletalDevice against a two-bone model built in memory. The
 * fixture creates the model and a part world, and Built spawns a part, makes its model instance
 * and gives that instance a skeleton of its own. The tests then pose bones, swap in a skeleton
 * kept by the test physics device, or copy the physics set-up and append joints, and read the
 * results back from the instance. The shared model has to come through unchanged, so several tests
 * look at it again after changing a copy.
 */
#include "game/parts/zbwiiskeletaldevice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/app/level.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/fixedjoint2d.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/sliderjoint2d.h"
#include "engine/render/wiishader.h"
#include "support/game/partdouble.h"
#include "support/modules/testdevices.h"
#include "support/modules/testmodels.h"

namespace {

using S = ZBWiiSkeletalDevice;

FMatrix4 Translation(float x, float y) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, 0.0f);
    return m;
}
FMatrix4 Turn(float angle) {
    FMatrix4 m;
    FtMatrixRotationZ(&m, angle);
    return m;
}
// The left transform applies first and the right one second, so a child's local matrix goes in a
// and its parent's in b.
FMatrix4 Then(const FMatrix4& a, const FMatrix4& b) {
    FMatrix4 m;
    FtMatrixMultiply(&m, &a, &b);
    return m;
}
// Compares bytes, not values: 0.0 and -0.0 differ here although == calls them equal. It suits
// matrices that were copied or computed by the same steps; results reached another way need a
// tolerance.
bool SameBits(const FMatrix4& a, const FMatrix4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The two-bone model: "Root" at the origin and "Knob" one unit above it;
// the bone tag "Joint" on the root at (0.5, 0.25); one body per bone (a
// box each, the knob's dynamic), no joints; a part "SlideMesh" skinned by
// both bones on a Wii shader, bound one unit to the right.
FSkeletalModel* BuildSlide(TestObjectMaker& maker) {
    FSkeleton* skeleton = maker.Make<FSkeleton>("SlideSkeleton");
    // The order of adding fixes the indices used throughout the tests: root 0, knob 1. The knob
    // names the root as its parent, so its transform is relative to the root.
    skeleton->AddBone(FName("Root"), FName::NONE);
    skeleton->AddBone(FName("Knob"), FName("Root"));
    skeleton->GetBone(1)->SetTransform(Translation(0.0f, 1.0f));
    FPhysicsSetup* setup = maker.Make<FPhysicsSetup>("SlideSetup");
    FMaterial* material = maker.Make<FMaterial>("SlideMaterial");
    for (int bone = 0; bone < 2; bone++) {
        FGeometry* geometry = maker.Make<FGeometry>(bone == 0 ? "SlideBody0" : "SlideBody1");
        auto* box = new FGeometry::RectangleShape();
        box->HalfSize = FVector2(0.5f, 0.25f);
        geometry->AddShape(box);
        box->Release();
        // Body and bone share one index, and both bodies start with flags 0. The tests on copied
        // set-ups rely on that zero to show that only the copy was made static.
        setup->AddBody(geometry, material, bone, 0);
        geometry->Release();
    }
    FSkeletalModel* model = maker.Make<FSkeletalModel>("Slide");
    model->SetSkeleton(skeleton);
    model->SetPhysicsSetup(setup);
    model->AddTag(0, FName("Joint"), Translation(0.5f, 0.25f));
    FWiiShader* shader = maker.Make<FWiiShader>("SlideShader");
    FMesh* quad = BuildTestQuad(maker, "SlideQuad", -0.25f, 0.0f, 0.25f, 1.0f, 0.0f);
    auto* skinned =
        static_cast<FModel::SkeletalModelPart*>(model->GetPart(0, model->AddPart(FName("SlideMesh"), quad, shader)));
    skinned->BindMatrix = Translation(1.0f, 0.0f);
    // One inverse bind matrix per bone, in bone order. The knob's shift of -1 cancels its rest
    // height of 1, so at rest its palette entry is just the bind shift of (1, 0).
    skinned->InverseBindMatrices.PushBack(FMatrix4::IDENTITY);
    skinned->InverseBindMatrices.PushBack(Translation(0.0f, -1.0f));
    // The model keeps these objects from here on, so the references taken while building are
    // dropped. Only the model's own reference goes to the caller, who must release it.
    for (FObject* object : {static_cast<FObject*>(skeleton), static_cast<FObject*>(setup),
                            static_cast<FObject*>(material), static_cast<FObject*>(shader),
                            static_cast<FObject*>(quad)}) {
        object->Release();
    }
    return model;
}

// The fixture owns a reference to the model and one to the latest own skeleton. The instance is
// only borrowed from its part and is not released here.
class SkeletalDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PartWorld();
        TestObjectMaker maker;
        slide = BuildSlide(maker);
        physics = static_cast<FTestPhysicsDevice*>(world->game->GetPhysicsDevice());
        ASSERT_NE(physics, nullptr);
    }
    // The level is emptied first, so the parts go while the model and skeleton they use are still
    // held. In tests that do not call Built, own is still null at this point.
    void TearDown() override {
        world->level->Empty();
        FtSafeRelease(own);
        FtSafeRelease(slide);
        delete world;
    }
    // A part of the slide model with its instance and own skeleton.
    ZBWiiTestPart* Built() {
        // Each call overwrites instance and own. A test that calls this twice must save the first
        // skeleton and release it itself, because TearDown sees only the last one.
        ZBWiiTestPart* part = world->Spawn("Slider", FVector2(2.0f, 3.0f), slide);
        instance = S::MakeInstance(part);
        own = S::CopySkeleton(instance);
        return part;
    }

    PartWorld* world = nullptr;
    FSkeletalModel* slide = nullptr;
    // Its m_Skeletons map lets a test decide which posed skeleton the device offers for a part;
    // without an entry it offers none.
    FTestPhysicsDevice* physics = nullptr;
    FSkeletalModelInstance* instance = nullptr;
    FSkeleton* own = nullptr;
};

TEST_F(SkeletalDeviceTest, TheInstanceGetsAnOwnSkeletonWithOnePaletteEntryPerBone) {
    ZBWiiTestPart* part = Built();
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(part->GetModelInstance(), instance);
    EXPECT_EQ(instance->GetOuter(), part);
    EXPECT_EQ(instance->GetSkeleton(), own);
    // A deep copy: posing it leaves the model's skeleton alone.
    ASSERT_NE(own, slide->GetSkeleton());
    ASSERT_EQ(own->GetBoneCount(), 2);
    EXPECT_NE(own->GetBone(1), slide->GetSkeleton()->GetBone(1));
    // Moves the knob from 1 to 0.5 in the copy only; the model's bone must still read exactly (0,
    // 1).
    S::SetBoneLocal(own, 1, Translation(0.0f, 0.5f));
    EXPECT_TRUE(SameBits(slide->GetSkeleton()->GetBone(1)->Transform, Translation(0.0f, 1.0f)));
    for (int i = 0; i < instance->GetPartCount(0); i++) {
        auto* p = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, i));
        // Two bones give two entries. They still read identity although the knob was just moved,
        // because posing a bone does not touch the palette; that takes RefreshPalettes.
        ASSERT_EQ(p->GetSkinPaletteCount(), 2u);
        EXPECT_TRUE(SameBits(p->GetSkinPalettePtr()[1], FMatrix4::IDENTITY));
    }
    // A second part of the same model poses the shared mesh into a
    // sub-channel of its own.
    FSkeletalModelInstance* first = instance;
    // Takes the first skeleton out of the fixture before Built overwrites the member, so that each
    // of the two is released once: this one at the end of the test, the second in TearDown.
    FSkeleton* firstOwn = own;
    own = nullptr;
    Built();
    EXPECT_NE(static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, 0))->GetSubChannelID(),
              static_cast<FSkeletalModelInstance::SkeletalPart*>(first->GetPart(0, 0))->GetSubChannelID());
    firstOwn->Release();
}

TEST_F(SkeletalDeviceTest, APartWithoutASkeletalModelGetsNoInstanceAndNoSkeleton) {
    ZBWiiTestPart* crate = world->Spawn("Crate", FVector2(1.0f, 1.0f));
    EXPECT_EQ(S::MakeInstance(crate), nullptr);
    EXPECT_EQ(crate->GetModelInstance(), nullptr);
    EXPECT_EQ(S::CopySkeleton(nullptr), nullptr);
    ZBWiiTestPart* bare = world->Spawn("Bare", FVector2(1.0f, 2.0f), nullptr);
    EXPECT_EQ(S::MakeInstance(bare), nullptr);
    EXPECT_EQ(S::CopyPhysicsSetup(nullptr, 1), nullptr);
    // Nothing to refresh, measure or drive.
    S::RefreshPalettes(crate);
    // Filled with an unusual value beforehand, so that a failed call which wrote zeros or identity
    // into the output would be noticed.
    FMatrix4 entry = Translation(7.0f, 7.0f);
    EXPECT_FALSE(S::PaletteEntry(crate, 0, 0, &entry));
    EXPECT_TRUE(SameBits(entry, Translation(7.0f, 7.0f)));
    EXPECT_EQ(S::BoneDisplacement(crate, 0, FMatrix4::IDENTITY).y, 0.0f);
    EXPECT_FALSE(S::SetMotorSpeed(crate, 3.0f));
}

TEST_F(SkeletalDeviceTest, TheSetUpCopyMakesEveryOtherBodyStaticAndAppendsTheSlider) {
    const struct {
        int32_t moving;
        uint32_t flags[2];
    } cases[] = {
        {1, {FPhysicsSetup::BODY_STATIC, 0}},
        {0, {0, FPhysicsSetup::BODY_STATIC}},
        // A moving body the model lacks: everything stands still.
        {-1, {FPhysicsSetup::BODY_STATIC, FPhysicsSetup::BODY_STATIC}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moving);
        ZBWiiTestPart* part = world->Spawn("Slider", FVector2(2.0f, 3.0f), slide);
        FSkeletalModelInstance* made = S::MakeInstance(part);
        // The named body keeps its flags and the others gain BODY_STATIC: with moving 0 the copy
        // reads 0 and BODY_STATIC. The index is not required to exist, and -1 simply matches no
        // body.
        FPhysicsSetup* setup = S::CopyPhysicsSetup(slide, c.moving);
        ASSERT_NE(setup, nullptr);
        ASSERT_NE(setup, slide->GetPhysicsSetup());
        ASSERT_EQ(setup->GetBodyCount(), 2);
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(setup->GetBodyFlags(i), c.flags[i]) << i;
            EXPECT_EQ(slide->GetPhysicsSetup()->GetBodyFlags(i), 0u) << i;
        }
        S::Slider slider;
        slider.Body = c.moving;
        slider.Anchor = S::BoneTagOrigin(slide->GetSkeleton(), "Joint");
        slider.Lower = -0.1f;
        slider.Upper = 0.0f;
        slider.Speed = 10.0f;
        slider.Force = 15.0f;
        // The slider goes in before the set-up is handed to the instance, which then has one joint
        // slot to match the one joint.
        FPhysicsSetup::SliderJoint2D* joint = S::AppendSlider(setup, slider);
        ASSERT_NE(joint, nullptr);
        S::GiveSetup(made, setup);
        EXPECT_EQ(made->GetPhysicsSetup(), setup);
        EXPECT_EQ(made->GetJointSlotCount(), 1);
        ASSERT_EQ(setup->GetJointCount(), 1);
        EXPECT_EQ(setup->GetJoint(0), joint);
        EXPECT_EQ(slide->GetPhysicsSetup()->GetJointCount(), 0);
        EXPECT_EQ(joint->Type, FPhysicsSetup::JOINT_SLIDER);
        // The holding side is body 0 in each row, even where the moving body is 0 as well.
        EXPECT_EQ(joint->BodyIndices[0], 0);
        EXPECT_EQ(joint->BodyIndices[1], c.moving);
        // The tag's place (0.5, 0.25) goes to the holding body alone; the moving body's anchor
        // stays at its own origin.
        EXPECT_EQ(joint->Anchors[0].x, 0.5f);
        EXPECT_EQ(joint->Anchors[0].y, 0.25f);
        EXPECT_EQ(joint->Anchors[1].x, 0.0f);
        EXPECT_EQ(joint->Anchors[1].y, 0.0f);
        EXPECT_EQ(joint->Axes[0].y, 1.0f);
        EXPECT_EQ(joint->Axes[1].y, 1.0f);
        EXPECT_EQ(joint->JointFlags, 0x30u);
        // Exact comparison is fine for the limits and motor values, since they are stored as given
        // and not computed.
        EXPECT_EQ(joint->LowerLimit, -0.1f);
        EXPECT_EQ(joint->UpperLimit, 0.0f);
        EXPECT_EQ(joint->MotorVelocity, 10.0f);
        EXPECT_EQ(joint->MaxMotorForce, 15.0f);
        setup->Release();
        part->Destroy(1);
    }
    // A tag the skeleton lacks anchors at the origin.
    EXPECT_EQ(S::BoneTagOrigin(slide->GetSkeleton(), "Missing").x, 0.0f);
    EXPECT_EQ(S::BoneTagOrigin(nullptr, "Joint").y, 0.0f);
}

TEST_F(SkeletalDeviceTest, TheHingeIsAppendedAfterTheJointsThereWithItsHeldBodyAndAnchorOnlyOnThatBody) {
    FPhysicsSetup* setup = S::CopyPhysicsSetup(slide, 1);
    ASSERT_NE(setup, nullptr);
    // Takes joint index 0, so the hinge that follows must report index 1.
    S::AppendSlider(setup, S::Slider());
    S::Hinge hinge;
    // Body 1 holds and body 0 moves, the reverse of the slider's usual order, which shows that the
    // hinge takes its holding body from Base instead of assuming 0.
    hinge.Base = 1;
    hinge.Body = 0;
    hinge.Anchor = FVector2(0.5f, -0.25f);
    // Replaces the default flags rather than adding to them: a hinge left as it comes has
    // JOINT_MOTOR, and this one ends up with limits only.
    hinge.Flags = FPhysicsSetup::JOINT_LIMITS;
    hinge.Lower = -0.75f;
    hinge.Upper = 0.5f;
    hinge.Speed = -2.0f;
    hinge.Torque = 40.0f;
    ASSERT_EQ(S::AppendHinge(setup, hinge), 1);
    ASSERT_EQ(setup->GetJointCount(), 2);
    const FPhysicsSetup::Joint* joint = setup->GetJoint(1);
    ASSERT_EQ(joint->Type, FPhysicsSetup::JOINT_REVOLUTE);
    const auto* made = static_cast<const FPhysicsSetup::RevoluteJoint2D*>(joint);
    EXPECT_EQ(made->BodyIndices[0], 1);
    EXPECT_EQ(made->BodyIndices[1], 0);
    EXPECT_EQ(made->Anchors[0].x, 0.5f);
    EXPECT_EQ(made->Anchors[0].y, -0.25f);
    EXPECT_EQ(made->Anchors[1].x, 0.0f);
    EXPECT_EQ(made->Anchors[1].y, 0.0f);
    EXPECT_EQ(made->JointFlags, uint32_t(FPhysicsSetup::JOINT_LIMITS));
    EXPECT_EQ(made->LowerLimit, -0.75f);
    EXPECT_EQ(made->UpperLimit, 0.5f);
    EXPECT_EQ(made->MotorVelocity, -2.0f);
    EXPECT_EQ(made->MaxMotorForce, 40.0f);
    // Left as it comes: held by body 0, a motor standing still with no torque.
    EXPECT_EQ(S::AppendHinge(setup, S::Hinge()), 2);
    const auto* plain = static_cast<const FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(2));
    EXPECT_EQ(plain->BodyIndices[0], 0);
    EXPECT_EQ(plain->BodyIndices[1], -1);
    EXPECT_EQ(plain->JointFlags, uint32_t(FPhysicsSetup::JOINT_MOTOR));
    EXPECT_EQ(plain->MaxMotorForce, 0.0f);
    EXPECT_EQ(slide->GetPhysicsSetup()->GetJointCount(), 0);
    // Without a set-up there is nothing to append to, and -1 stands in for the joint index.
    EXPECT_EQ(S::AppendHinge(nullptr, hinge), -1);
    setup->Release();
}

TEST_F(SkeletalDeviceTest, TheDevicesSkeletonIsDrawnWhileRunningAndTheOwnOneAfterwards) {
    ZBWiiTestPart* part = Built();
    FSkeleton* posed = static_cast<FSkeleton*>(own->Clone(FName::NONE, FName::NONE, nullptr, 1, 1));
    const struct {
        FSkeleton* device;
        FSkeleton* running;
    } cases[] = {
        {posed, posed},
        // A device that keeps no skeleton for the part: it stays as it was.
        {nullptr, own},
    };
    for (const auto& c : cases) {
        // Each row starts with an empty map, so the row without a device skeleton cannot find the
        // one left by the row before.
        physics->m_Skeletons.clear();
        if (c.device) physics->m_Skeletons[part] = c.device;
        S::TakeDeviceSkeleton(part);
        EXPECT_EQ(instance->GetSkeleton(), c.running);
        EXPECT_EQ(S::CurrentSkeleton(part), c.running);
        // Puts the own skeleton back whichever one was running, which also restores the starting
        // state for the next row.
        S::GiveBackSkeleton(part, own);
        EXPECT_EQ(instance->GetSkeleton(), own);
    }
    physics->m_Skeletons.clear();
    posed->Release();
}

TEST_F(SkeletalDeviceTest, ThePaletteEntryOnDemandIsWhatTheRefreshWritesForTheSamePose) {
    ZBWiiTestPart* part = Built();
    FSkeleton* posed = static_cast<FSkeleton*>(own->Clone(FName::NONE, FName::NONE, nullptr, 1, 1));
    const struct {
        FMatrix4 root;
        FMatrix4 knob;
    } poses[] = {
        {FMatrix4::IDENTITY, Translation(0.0f, 1.0f)},
        {Translation(0.25f, -0.5f), Then(Turn(0.3f), Translation(0.1f, 0.93f))},
        {Turn(-1.2f), Then(Turn(2.5f), Translation(-0.4f, 0.6f))},
    };
    // Once the device's skeleton is taken, poses written to it reach both RefreshPalettes and
    // PaletteEntry, as both read the part's current skeleton.
    physics->m_Skeletons[part] = posed;
    S::TakeDeviceSkeleton(part);
    auto* skinned = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, 0));
    for (const auto& pose : poses) {
        S::SetBoneLocal(posed, 0, pose.root);
        S::SetBoneLocal(posed, 1, pose.knob);
        S::RefreshPalettes(part);
        for (int bone = 0; bone < 2; bone++) {
            FMatrix4 entry;
            ASSERT_TRUE(S::PaletteEntry(part, 0, bone, &entry));
            // Equality to the bit means both ways must multiply the same matrices in the same
            // order; regrouping the product in just one of them could change the rounding and fail
            // here.
            EXPECT_TRUE(SameBits(entry, skinned->GetSkinPalettePtr()[bone])) << bone;
        }
        // Bind x inverse bind x the knob's place in the model.
        FMatrix4 entry;
        ASSERT_TRUE(S::PaletteEntry(part, 0, 1, &entry));
        // In the first pose the shifts add up to (1, 0) + (0, -1) + (0, 1) = (1, 0). A tolerance
        // is used because this product may be grouped differently from the one under test.
        const FMatrix4 expected = Then(Then(Translation(1.0f, 0.0f), Translation(0.0f, -1.0f)), Then(pose.knob, pose.root));
        for (int r = 0; r < 4; r++) {
            for (int k = 0; k < 4; k++) EXPECT_NEAR(entry.m[r][k], expected.m[r][k], 1e-5f) << r << k;
        }
    }
    // Neither a bone nor a model part the model lacks.
    FMatrix4 entry;
    // Bone 2 is one past the last index, and -1 is what FindBone returns for an unknown name, so a
    // failed lookup can be passed straight on and is refused.
    EXPECT_FALSE(S::PaletteEntry(part, 0, 2, &entry));
    EXPECT_FALSE(S::PaletteEntry(part, 0, -1, &entry));
    EXPECT_FALSE(S::PaletteEntry(part, 1, 0, &entry));
    EXPECT_FALSE(S::PaletteEntry(part, 0, 0, nullptr));
    // The instance lets go of the posed skeleton and the map is emptied before the last reference
    // is released, so neither is left pointing at it.
    S::GiveBackSkeleton(part, own);
    physics->m_Skeletons.clear();
    posed->Release();
}

TEST_F(SkeletalDeviceTest, TheDisplacementIsTheBonesOriginAgainstItsRest) {
    ZBWiiTestPart* part = Built();
    const FMatrix4 rest = Translation(0.0f, 1.0f);
    const struct {
        FMatrix4 local;
        int32_t bone;
        float x, y;
    } cases[] = {
        {Translation(0.0f, 1.0f), 1, 0.0f, 0.0f},
        {Translation(0.0f, 0.93f), 1, 0.0f, -0.07f},
        {Translation(0.2f, 1.4f), 1, 0.2f, 0.4f},
        // A bone the skeleton lacks reads no displacement.
        {Translation(0.0f, 0.5f), -1, 0.0f, 0.0f},
        {Translation(0.0f, 0.5f), 2, 0.0f, 0.0f},
    };
    // The result is the bone's origin minus the rest's, negative when pressed down: 0.93 - 1 =
    // -0.07. In the rows with a bad index the knob stands at 0.5, so reading it by mistake would
    // give -0.5 instead of 0.
    for (const auto& c : cases) {
        S::SetBoneLocal(own, 1, c.local);
        const FVector2 d = S::BoneDisplacement(part, c.bone, rest);
        EXPECT_NEAR(d.x, c.x, 1e-6f) << c.bone;
        EXPECT_NEAR(d.y, c.y, 1e-6f) << c.bone;
    }
    EXPECT_EQ(S::FindBone(own, "Knob"), 1);
    EXPECT_EQ(S::FindBone(own, "Missing"), -1);
    // An index beyond the skeleton yields identity, a transform that moves nothing.
    EXPECT_TRUE(SameBits(S::BoneLocal(own, 5), FMatrix4::IDENTITY));
}

TEST_F(SkeletalDeviceTest, TheMotorWritesTheFirstRunningSliderOrHingeWithItsChangedBit) {
    ZBWiiTestPart* part = Built();
    FPhysicsSetup* setup = S::CopyPhysicsSetup(slide, 1);
    // The appended joint is what gives the instance a slot 0 to put running joints in.
    S::AppendSlider(setup, S::Slider());
    S::GiveSetup(instance, setup);
    setup->Release();
    // The joints are made by hand and placed in the slot directly, so no simulation has to run.
    auto* slider = new (nullptr, FName::NONE, FName::NONE, 0) FSliderJoint2D();
    auto* hinge = new (nullptr, FName::NONE, FName::NONE, 0) FRevoluteJoint2D();
    auto* weld = new (nullptr, FName::NONE, FName::NONE, 0) FFixedJoint2D();
    slider->MotorSettings.MaxTorque = 15.0f;
    hinge->MotorSettings.MaxTorque = 40.0f;
    // No running joint yet (the level is being edited).
    EXPECT_FALSE(S::SetMotorSpeed(part, -5.0f));
    instance->SetJointSlot(0, slider);
    // Cleared first, so the later comparison shows that exactly the motor bit was raised and
    // nothing else.
    slider->Changed = 0;
    // SetMotorSpeed changes the speed and leaves the torque at 15; SetMotor below writes both.
    EXPECT_TRUE(S::SetMotorSpeed(part, -5.0f));
    EXPECT_EQ(slider->MotorSettings.Speed, -5.0f);
    EXPECT_EQ(slider->MotorSettings.MaxTorque, 15.0f);
    EXPECT_EQ(slider->Changed, uint32_t(FSliderJoint2D::CHANGED_MOTOR));
    EXPECT_TRUE(S::SetMotor(part, 10.0f, 20.0f));
    EXPECT_EQ(slider->MotorSettings.Speed, 10.0f);
    EXPECT_EQ(slider->MotorSettings.MaxTorque, 20.0f);
    // The set-up still describes a slider, yet the hinge is driven: the kind of the running joint
    // in the slot decides, not the description.
    instance->SetJointSlot(0, hinge);
    hinge->Changed = 0;
    EXPECT_TRUE(S::SetMotor(part, 2.0f, 500.0f));
    EXPECT_EQ(hinge->MotorSettings.Speed, 2.0f);
    EXPECT_EQ(hinge->MotorSettings.MaxTorque, 500.0f);
    EXPECT_EQ(hinge->Changed, uint32_t(FRevoluteJoint2D::CHANGED_MOTOR));
    // A weld has no motor.
    instance->SetJointSlot(0, weld);
    EXPECT_FALSE(S::SetMotorSpeed(part, 1.0f));
    // The slots are emptied before the joints are released, so the instance holds none of them
    // when the test drops its references.
    instance->ClearJointSlots();
    for (FJoint* joint : {static_cast<FJoint*>(slider), static_cast<FJoint*>(hinge), static_cast<FJoint*>(weld)}) {
        joint->Release();
    }
}

}  // namespace
