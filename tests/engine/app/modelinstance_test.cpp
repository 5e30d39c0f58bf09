// Model instances of both kinds and the console shader instance.
#include "engine/app/modelinstance.h"

#include <gtest/gtest.h>

#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/geometry.h"
#include "engine/physics/joint.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "modelfixture.h"

namespace modelinstancetest {

using ModelInstanceTest = ModelTest;

// Init gives the instance parts of its own that start with the model's flags, mesh and shader. The
// test then changes each of them on the instance and reads the model's part again to show that
// nothing reaches the shared model.
TEST_F(ModelInstanceTest, AnInstancesPartsChangeForItsEntityAlone) {
    FSimpleModel* crate = BuildCrate(m_Maker);
    FSimpleModelInstance* instance = Make<FSimpleModelInstance>();
    instance->Init(crate);
    ASSERT_EQ(instance->GetModel(), crate);
    ASSERT_EQ(instance->GetPartCount(0), 1);
    auto* part = static_cast<FSimpleModelInstance::SimplePart*>(instance->GetPart(0, 0));
    EXPECT_EQ(part->GetPartFlags(), 0xB8u);
    EXPECT_EQ(part->GetMesh(), crate->GetPart(0, 0)->GetMesh());
    EXPECT_EQ(part->GetShader(), crate->GetPart(0, 0)->GetShader());
    // A shader instance is not something the part takes from the model, so it is null until one is
    // set.
    EXPECT_EQ(part->GetShaderInstance(), nullptr);
    EXPECT_EQ(instance->GetGeometry(), crate->GetGeometry());
    EXPECT_EQ(instance->GetMaterial(), crate->GetMaterial());

    FMesh* other = BuildTestCube(m_Maker, "Other");
    part->ClearPartFlags(FModel::PART_VISIBLE);
    part->SetMesh(other);
    part->SetTransform(Translation(1, 2, 3));
    FWiiShaderInstance* shading = Make<FWiiShaderInstance>();
    part->SetShaderInstance(shading);
    // Read after the changes above: if the instance handed out the model's own part, the flags,
    // mesh and transform checked here would have changed too.
    const FModel::SimpleModelPart* model = static_cast<FModel::SimpleModelPart*>(crate->GetPart(0, 0));
    EXPECT_EQ(model->GetPartFlags(), 0xB8u);
    EXPECT_NE(model->GetMesh(), other);
    ExpectMatrixNear(model->GetTransform(), FMatrix4::IDENTITY, 0.0f);
    // Out of range parts.
    EXPECT_EQ(instance->GetPart(0, 1), nullptr);
    EXPECT_EQ(instance->GetPart(1, 0), nullptr);
    // A negative level counts as empty rather than as an error, in the same way as on the model.
    EXPECT_EQ(instance->GetPartCount(-1), 0);
    // Tags are the model's.
    EXPECT_EQ(instance->GetTagCount(), 2);
    // The instance passes tag queries on to its model, so the indices follow the model's order:
    // LogicOut is 0 and InfoOut is 1.
    EXPECT_EQ(instance->FindTag(FName("InfoOut")), 1);
    EXPECT_EQ(instance->GetTagName(0), FName("LogicOut"));
    ExpectMatrixNear(instance->GetTagTransform(0), Translation(0.5f, 0, 0), 0.0f);
    shading->Release();
    other->Release();
    instance->Release();
    crate->Release();
}

TEST_F(ModelInstanceTest, InitAgainStartsAfreshAndDropsAnEarlierGeometry) {
    FSimpleModel* crate = BuildCrate(m_Maker);
    FSimpleModel* twoLevel = BuildTwoLevel(m_Maker);
    FSimpleModelInstance* instance = Make<FSimpleModelInstance>();
    instance->Init(crate);
    FGeometry* own = Make<FGeometry>();
    instance->SetGeometry(own);
    // Init with the same model is no shortcut: the geometry set on the instance is dropped and the
    // model's shows again.
    instance->Init(crate);
    EXPECT_EQ(instance->GetGeometry(), crate->GetGeometry());
    // One reference is left, the test's own, so the instance has let go of the geometry it
    // replaced.
    EXPECT_EQ(own->GetRefCount(), 1);

    // Going from a model with one level to one with two has to rebuild the levels. Geometry and
    // tags then answer for the new model, which has neither, and nothing of the crate may linger.
    instance->Init(twoLevel);
    EXPECT_EQ(instance->GetLevelCount(), 2);
    EXPECT_EQ(instance->GetPartCount(0), 1);
    EXPECT_EQ(instance->GetPartCount(1), 1);
    EXPECT_EQ(instance->GetGeometry(), nullptr);
    EXPECT_EQ(instance->GetTagCount(), 0);
    own->Release();
    instance->Release();
    twoLevel->Release();
    crate->Release();
}

TEST_F(ModelInstanceTest, InitWithoutModelOrWithAModelOfTheOtherKindLogsAndLeavesTheInstanceEmpty) {
    FSimpleModel* crate = BuildCrate(m_Maker);
    FSkeletalModel* arm = BuildArm(m_Maker);
    FSimpleModelInstance* simple = Make<FSimpleModelInstance>();
    FSkeletalModelInstance* skeletal = Make<FSkeletalModelInstance>();
    // Pairs an instance with a model it must refuse and one it accepts. The accepted one comes
    // first in each round, so that the refusal has something to clear.
    struct Case {
        FModelInstance* instance;
        FModel* model;
        FModel* right;
    };
    const Case cases[] = {{simple, nullptr, crate}, {simple, arm, crate}, {skeletal, nullptr, arm},
                          {skeletal, crate, arm}};
    for (const Case& c : cases) {
        c.instance->Init(c.right);
        // Clears the log after the good Init, so that the single error counted next comes from the
        // refused one.
        TakeErrors();
        c.instance->Init(c.model);
        EXPECT_EQ(TakeErrors(), 1);
        EXPECT_EQ(c.instance->GetModel(), nullptr);
        // An instance without a model has no level at all, unlike a new model, which has one empty
        // level.
        EXPECT_EQ(c.instance->GetLevelCount(), 0);
        EXPECT_EQ(c.instance->GetPart(0, 0), nullptr);
        // Tag queries without a model.
        EXPECT_EQ(c.instance->GetTagCount(), 0);
        EXPECT_EQ(c.instance->GetTagName(0), FName::NONE);
        // The null output matrix is allowed in this query; the result 0 says that the tag was not
        // found.
        EXPECT_EQ(c.instance->GetTag(FName("Tip"), nullptr), 0);
        EXPECT_EQ(c.instance->FindTag(FName("Tip")), -1);
        ExpectMatrixNear(c.instance->GetTagTransform(0), FMatrix4::IDENTITY, 0.0f);
    }
    // The last Init of either instance was a refused one, so the geometry, the skeleton and the
    // joint slots must be gone along with the parts.
    EXPECT_EQ(simple->GetGeometry(), nullptr);
    EXPECT_EQ(skeletal->GetSkeleton(), nullptr);
    EXPECT_EQ(skeletal->GetJointSlotCount(), 0);
    simple->Release();
    skeletal->Release();
    arm->Release();
    crate->Release();
}

TEST_F(ModelInstanceTest, ASkeletalInstanceSharesThePoseUntilItGetsItsOwn) {
    FSkeletalModel* arm = BuildArm(m_Maker);
    FSkeletalModelInstance* instance = Make<FSkeletalModelInstance>();
    instance->Init(arm);
    EXPECT_EQ(instance->GetSkeleton(), arm->GetSkeleton());
    EXPECT_EQ(instance->GetPhysicsSetup(), arm->GetPhysicsSetup());
    EXPECT_EQ(instance->GetJointSlotCount(), 2);
    // Both parts are skeletal. The first is skinned and has no single bone, hence -1; the second
    // hangs on bone 2. Palettes are not made by Init, so pointers and counts are still empty.
    for (int i = 0; i < 2; i++) {
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, i));
        EXPECT_EQ(part->GetSubChannelID(), -2);
        EXPECT_EQ(part->GetSkinPalettePtr(), nullptr);
        EXPECT_EQ(part->GetSkinPaletteCount(), 0u);
        EXPECT_EQ(part->GetMorphPalettePtr(), nullptr);
        EXPECT_EQ(part->GetBoneIndex(), i == 0 ? -1 : 2);
    }

    // Its own pose: tags follow the instance's skeleton, the model's stay.
    FSkeleton* pose = static_cast<FSkeleton*>(arm->GetSkeleton()->Clone(FName::NONE, FName::NONE, nullptr, 0, 1));
    instance->SetSkeleton(pose);
    // Only the instance's copy of the skeleton is moved. The tip sits 1.5 above this bone, so it
    // goes to (2, 1 + 1.5, 0) for the instance and stays at (0, 2.5, 0) for the model.
    pose->GetBone(1)->SetTransform(Translation(2, 1, 0));
    FMatrix4 tip;
    EXPECT_EQ(instance->GetTag(FName("Tip"), &tip), 1);
    ExpectMatrixNear(tip, Translation(2, 2.5f, 0));
    ExpectMatrixNear(arm->GetTagTransform(1), Translation(0, 2.5f, 0));
    EXPECT_EQ(instance->GetTagCount(), 2);
    EXPECT_EQ(instance->GetTagName(0), FName("Joint"));
    FMatrix4 untouched = Translation(7, 7, 7);
    // A tag that is not found leaves the output matrix as it was, so the caller has to look at the
    // result before using the matrix.
    EXPECT_EQ(instance->GetTag(FName("Elbow"), &untouched), 0);
    ExpectMatrixNear(untouched, Translation(7, 7, 7), 0.0f);

    // Skin palettes sized to the bones and filled from the instance's pose.
    auto* skinned = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, 0));
    ASSERT_TRUE(skinned->SetSkinPaletteCount(3));
    FMatrix4* palette = skinned->GetSkinPalettePtr();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(skinned->SetSkinPaletteCount(3));
    // Asking for the size a palette already has keeps the same memory, so pointers taken earlier
    // stay valid. Another size gives no such promise.
    EXPECT_EQ(skinned->GetSkinPalettePtr(), palette);
    auto* source = static_cast<FModel::SkeletalModelPart*>(arm->GetPart(0, 0));
    // The inverse bind matrices belong to the model's part and the palette to the instance's part,
    // so the model's part does the filling with the pose passed in.
    EXPECT_EQ(source->UpdateMatrixPalette(palette, 3, pose), 3);
    // The inverse bind matrix of bone 1 moves by (0, -1, 0) and the pose by (2, 1, 0), which
    // together give (2, 0, 0).
    ExpectMatrixNear(palette[1], Translation(2, 0, 0));
    ASSERT_TRUE(skinned->SetMorphPaletteCount(4));
    EXPECT_EQ(skinned->GetMorphPaletteCount(), 4u);
    // A count of 0 succeeds and removes the palette, which leaves a null pointer.
    ASSERT_TRUE(skinned->SetSkinPaletteCount(0));
    EXPECT_EQ(skinned->GetSkinPalettePtr(), nullptr);

    // A second Init discards the pose and the palettes.
    skinned->SetSkinPaletteCount(3);
    instance->Init(arm);
    EXPECT_EQ(instance->GetSkeleton(), arm->GetSkeleton());
    // The part is fetched again and not reached through the earlier pointer, because Init starts
    // the parts afresh.
    EXPECT_EQ(static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, 0))->GetSkinPaletteCount(),
              0u);
    // Only the test's reference remains, so Init has released the pose along with the palettes.
    EXPECT_EQ(pose->GetRefCount(), 1);
    pose->Release();
    instance->Release();
    arm->Release();
}

// The palettes every skeletal screen gives its instance: one identity per
// bone, a palette already of the size left as posed, then the pose fills them.
TEST_F(ModelInstanceTest, SizedPalettesStartAsTheIdentityAndKeepAPoseOnceSized) {
    FSkeletalModel* arm = BuildArm(m_Maker);
    FSkeletalModelInstance* instance = Make<FSkeletalModelInstance>();
    instance->Init(arm);
    EXPECT_EQ(FtSizeSkinPalettes(nullptr, 3), 0);
    // The result is the number of skeletal parts handled, here both parts of the arm; without an
    // instance it is 0.
    ASSERT_EQ(FtSizeSkinPalettes(instance, 3), 2);
    for (int i = 0; i < 2; i++) {
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, i));
        ASSERT_EQ(part->GetSkinPaletteCount(), 3u);
        for (int b = 0; b < 3; b++) ExpectMatrixNear(part->GetSkinPalettePtr()[b], FMatrix4::IDENTITY, 0.0f);
    }
    FSkeleton* pose = static_cast<FSkeleton*>(arm->GetSkeleton()->Clone(FName::NONE, FName::NONE, nullptr, 0, 1));
    instance->SetSkeleton(pose);
    pose->GetBone(1)->SetTransform(Translation(2, 1, 0));
    // Fills the palettes of the instance's parts from its own skeleton, using the inverse bind
    // matrices of the matching parts in the model. The palettes must have been sized before this.
    FtPoseSkeletalParts(arm, instance);
    auto* first = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, 0));
    ExpectMatrixNear(first->GetSkinPalettePtr()[1], Translation(2, 0, 0));
    // Sized again for the same bones: the pose stays; for other bones: afresh.
    EXPECT_EQ(FtSizeSkinPalettes(instance, 3), 2);
    ExpectMatrixNear(first->GetSkinPalettePtr()[1], Translation(2, 0, 0));
    // Four entries instead of three make a new palette, and the earlier pose is lost: entry 1 is
    // the identity again until the parts are posed once more.
    EXPECT_EQ(FtSizeSkinPalettes(instance, 4), 2);
    ASSERT_EQ(first->GetSkinPaletteCount(), 4u);
    ExpectMatrixNear(first->GetSkinPalettePtr()[1], FMatrix4::IDENTITY, 0.0f);
    pose->Release();
    instance->Release();
    arm->Release();
}

TEST_F(ModelInstanceTest, JointSlotsFollowTheSetUpAndClearingKeepsTheirCount) {
    FSkeletalModel* arm = BuildArm(m_Maker);
    FSkeletalModelInstance* instance = Make<FSkeletalModelInstance>();
    instance->Init(arm);
    FJoint* joint = static_cast<FJoint*>(
        FObject::StaticConstructObject(FRevoluteJoint2D::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    instance->SetJointSlot(1, joint);
    // The arm's set-up has two joints, so slot 5 does not exist. The call is ignored and takes no
    // reference, which is why the count below is 2: one for the test and one for slot 1.
    instance->SetJointSlot(5, joint);
    EXPECT_EQ(instance->GetJointSlot(1), joint);
    EXPECT_EQ(instance->GetJointSlot(5), nullptr);
    EXPECT_EQ(joint->GetRefCount(), 2);
    // Clearing releases the joints but keeps the slots, so they can be filled again without a new
    // Init.
    instance->ClearJointSlots();
    EXPECT_EQ(instance->GetJointSlotCount(), 2);
    EXPECT_EQ(instance->GetJointSlot(1), nullptr);
    EXPECT_EQ(joint->GetRefCount(), 1);

    FPhysicsSetup* three = Make<FPhysicsSetup>();
    for (int i = 0; i < 3; i++) {
        FPhysicsSetup::FixedJoint2D* fixed = new FPhysicsSetup::FixedJoint2D();
        three->AddJoint(fixed);
        fixed->Release();
    }
    instance->SetJointSlot(0, joint);
    // Setting a set-up sizes the slots to its joints, here from 2 to 3, and starts them empty. The
    // joint put into slot 0 just before is released and not carried over.
    instance->SetPhysicsSetup(three);
    EXPECT_EQ(instance->GetJointSlotCount(), 3);
    EXPECT_EQ(instance->GetJointSlot(0), nullptr);
    EXPECT_EQ(joint->GetRefCount(), 1);
    instance->SetPhysicsSetup(nullptr);
    // A null set-up means no slots at all; the instance does not fall back to the two of the
    // model's set-up.
    EXPECT_EQ(instance->GetJointSlotCount(), 0);
    EXPECT_EQ(three->GetRefCount(), 1);
    three->Release();
    joint->Release();
    instance->Release();
    arm->Release();
}

TEST_F(ModelInstanceTest, AWiiShaderInstanceStartsZeroedInItsStages) {
    FWiiShaderInstance* shading = Make<FWiiShaderInstance>();
    for (int stage = 0; stage < FWiiShaderInstance::STAGE_COUNT; stage++) {
        // A new stage has a scale of 0, not 1, so a stage that is to be used needs its scale set
        // first.
        EXPECT_EQ(shading->GetScale(stage).x, 0.0f);
        EXPECT_EQ(shading->GetScale(stage).y, 0.0f);
        EXPECT_EQ(shading->GetTranslation(stage).x, 0.0f);
        EXPECT_EQ(shading->GetStage(stage).Texture, nullptr);
        EXPECT_EQ(shading->GetStage(stage).ColorOp, 0);
    }
    EXPECT_EQ(shading->DiffuseColor.r, 1.0f);
    EXPECT_EQ(shading->EmissiveColor.a, 0.0f);
    EXPECT_EQ(shading->SpecularPower, 16.0f);
    shading->SetTranslation(2, FVector2(0.5f, -0.25f));
    shading->SetScale(3, FVector2(2, 2));
    // A value set on stage 2 must leave stage 1 at zero, since each stage keeps its own.
    EXPECT_EQ(shading->GetTranslation(2).y, -0.25f);
    EXPECT_EQ(shading->GetTranslation(1).y, 0.0f);
    EXPECT_EQ(shading->GetScale(3).x, 2.0f);
    EXPECT_TRUE(shading->IsKindOf(FShaderInstance::StaticGetClass()));
    EXPECT_TRUE(shading->IsKindOf(FInstance::StaticGetClass()));
    shading->Release();
}

}  // namespace modelinstancetest
