/*
 * Checks a skinned arm model: its tags, bounds, rays, deep copies and its way through a storage.
 * Tags belong to the skeleton and are placed by its bones as they stand, while bounds and rays use
 * the meshes in their bind pose. The last test works on reference counts: it compares the set of
 * live objects before and after loading and releasing what a stored arm consists of, with the
 * outers that each load brought to life released after the object itself.
 */
#include "engine/app/skeletalmodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/ray.h"
#include "engine/core/storage.h"
#include "engine/physics/physicssetup.h"
#include "modelfixture.h"
#include "support/memoryfiles.h"
#include "support/storagebuilder.h"

namespace skeletalmodeltest {

using SkeletalModelTest = ModelTest;

FObject* Arm(TestObjectMaker& maker) { return BuildArm(maker); }

TEST_F(SkeletalModelTest, TagsComeFromTheSkeletonPlacedByTheirBones) {
    FSkeletalModel* arm = BuildArm(m_Maker);
    EXPECT_EQ(arm->GetTagCount(), 2);
    EXPECT_EQ(arm->GetTagName(1), FName("Tip"));
    EXPECT_EQ(arm->FindTag(FName("Tip")), 1);
    ExpectMatrixNear(arm->GetTagTransform(0), Translation(0, 1, 0));
    FMatrix4 tip;
    EXPECT_EQ(arm->GetTag(FName("Tip"), &tip), 1);
    ExpectMatrixNear(tip, Translation(0, 2.5f, 0));
    EXPECT_EQ(arm->GetTag(FName("Tip"), nullptr), 1);
    FMatrix4 untouched = Translation(3, 3, 3);
    EXPECT_EQ(arm->GetTag(FName("Elbow"), &untouched), 0);
    ExpectMatrixNear(untouched, Translation(3, 3, 3), 0.0f);

    // A second write of a name replaces its transform and bone.
    arm->AddTag(0, FName("Tip"), Translation(1, 0, 0));
    EXPECT_EQ(arm->GetTagCount(), 2);
    // The tip has moved from its old bone to bone 0, which rests at the origin, so its own
    // transform comes out unchanged.
    ExpectMatrixNear(arm->GetTagTransform(1), Translation(1, 0, 0));
    // A tag on no bone stays where it is put.
    arm->AddTag(-1, FName("Free"), Translation(0, 0, 2));
    ExpectMatrixNear(arm->GetTagTransform(2), Translation(0, 0, 2));
    EXPECT_EQ(TakeErrors(), 0);
    arm->Release();
}

TEST_F(SkeletalModelTest, WithoutASkeletonTagsAreEmptyAndAddTagIsIgnored) {
    FSkeletalModel* model = Make<FSkeletalModel>();
    // The tags are kept in the skeleton, so without one there is nowhere to put this tag, and the
    // call passes without an error.
    model->AddTag(0, FName("Tip"), Translation(1, 0, 0));
    EXPECT_EQ(model->GetTagCount(), 0);
    EXPECT_EQ(model->GetTagName(0), FName::NONE);
    EXPECT_EQ(model->FindTag(FName("Tip")), -1);
    EXPECT_EQ(model->GetTag(FName("Tip"), nullptr), 0);
    ExpectMatrixNear(model->GetTagTransform(0), FMatrix4::IDENTITY, 0.0f);
    EXPECT_EQ(TakeErrors(), 0);
    model->Release();
}

TEST_F(SkeletalModelTest, BoundsAndRaysSeeTheBindPoseWhateverTheBonesDo) {
    FSkeletalModel* arm = BuildArm(m_Maker);
    // The box is copied rather than held by reference, so the UpdateBounds call below cannot
    // change the values it is compared with.
    const FBox box = arm->GetBoundingBox();
    // The strip reaches from 0 to 3 up; the hand's cube sits at the origin unposed.
    EXPECT_FLOAT_EQ(box.centre.y, 1.25f);
    // Together they span y from -0.5 to 3, which gives the centre 1.25 and the half size 1.75.
    EXPECT_FLOAT_EQ(box.extents.y, 1.75f);
    arm->GetSkeleton()->GetBone(0)->SetTransform(Translation(10, 0, 0));
    arm->UpdateBounds();
    EXPECT_FLOAT_EQ(arm->GetBoundingBox().centre.x, box.centre.x);
    EXPECT_FLOAT_EQ(arm->GetBoundingBox().centre.y, box.centre.y);
    FRay ray;
    // At y = 2 the ray passes above the cube, which ends at 0.5, and meets the strip at z = 0, 5
    // units away. Had the strip followed bone 0 to x = 10, the ray would miss it.
    ray.origin = FVector3(0, 2, -5);
    ray.direction = FVector3(0, 0, 1);
    float distance = 0.0f;
    EXPECT_EQ(arm->Intersect(FMatrix4::IDENTITY, ray, &distance, nullptr), 1);
    EXPECT_FLOAT_EQ(distance, 5.0f);
    arm->Release();
}

TEST_F(SkeletalModelTest, ADeepCloneOwnsSkeletonSetUpMeshesAndShadersWithTheFlagsAsked) {
    FSkeletalModel* arm = BuildArm(m_Maker);
    FSkeletalModel* copy = static_cast<FSkeletalModel*>(arm->Clone(FName("Copy"), FName::NONE, nullptr, 0x40, 1));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetSkeleton(), arm->GetSkeleton());
    EXPECT_NE(copy->GetPhysicsSetup(), arm->GetPhysicsSetup());
    EXPECT_EQ(copy->GetSkeleton()->GetFlags(), 0x40u);
    EXPECT_EQ(copy->GetPhysicsSetup()->GetBodyCount(), 3);
    EXPECT_NE(copy->GetPart(0, 0)->GetMesh(), arm->GetPart(0, 0)->GetMesh());
    EXPECT_NE(copy->GetPart(0, 1)->GetShader(), arm->GetPart(0, 1)->GetShader());
    EXPECT_EQ(copy->GetFlags(), 0x40u);
    EXPECT_EQ(copy->FindTag(FName("Tip")), 1);
    // The copy's skeleton is its own: moving it leaves the source's tags.
    copy->GetSkeleton()->GetBone(0)->SetTransform(Translation(5, 0, 0));
    ExpectMatrixNear(arm->GetTagTransform(1), Translation(0, 2.5f, 0));
    // The tip hangs from bone 0 through the chain of bones, so moving that bone by 5 in x moves
    // the tip by 5 as well.
    ExpectMatrixNear(copy->GetTagTransform(1), Translation(5, 2.5f, 0));
    auto* part = static_cast<FModel::SkeletalModelPart*>(copy->GetPart(0, 1));
    // Part 1 is rigid and names its bone by index, which holds good in the copied skeleton; part 0
    // is skinned and carries one inverse bind matrix for each of the three bones.
    EXPECT_EQ(part->GetBoneIndex(), 2);
    EXPECT_EQ(static_cast<FModel::SkeletalModelPart*>(copy->GetPart(0, 0))->InverseBindMatrices.GetCount(), 3);
    copy->Release();
    arm->Release();
}

TEST_F(SkeletalModelTest, AnArmComesBackFromAStorageOfEitherOrder) {
    for (bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian);
        FObject* loaded = LoadThroughStorage(*m_pFiles, bigEndian, Arm);
        ASSERT_NE(loaded, nullptr);
        ASSERT_TRUE(loaded->IsKindOf(FSkeletalModel::StaticGetClass()));
        FSkeletalModel* arm = static_cast<FSkeletalModel*>(loaded);
        ASSERT_NE(arm->GetSkeleton(), nullptr);
        ASSERT_NE(arm->GetPhysicsSetup(), nullptr);
        EXPECT_EQ(arm->GetPhysicsSetup()->GetJointCount(), 2);
        ExpectMatrixNear(arm->GetTagTransform(arm->FindTag(FName("Tip"))), Translation(0, 2.5f, 0));
        auto* skinned = static_cast<FModel::SkeletalModelPart*>(arm->GetPart(0, arm->FindPart(0, FName("ArmMesh"))));
        ASSERT_EQ(skinned->InverseBindMatrices.GetCount(), 3);
        // Bone 2 rests at height 2 in the bind pose, so its inverse moves down by 2.
        ExpectMatrixNear(skinned->InverseBindMatrices[2], Translation(0, -2, 0), 0.0f);
        auto* rigid = static_cast<FModel::SkeletalModelPart*>(arm->GetPart(0, 1));
        EXPECT_EQ(rigid->GetBoneIndex(), 2);
        EXPECT_EQ(rigid->GetPartFlags(), 0xF8u);
        arm->Release();
    }
    EXPECT_EQ(TakeErrors(), 0);
}

// Collects the addresses of the objects in the global table, skipping its empty places. The set
// holds no references, so its pointers serve for comparison and must not be followed later.
std::set<FObject*> LiveObjects() {
    std::set<FObject*> objects;
    for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
        if (FObject* object = FObject::StaticGetObject(i)) objects.insert(object);
    }
    return objects;
}

// One object loaded from a storage, with the outers its load made (innermost
// first), which live on the reference the load left them.
struct LoadedObject {
    FObject* object = nullptr;
    std::vector<FObject*> madeOuters;
};

LoadedObject LoadWithOuters(FStorage* storage, int index) {
    // The snapshot has to come before the load: it is what tells an outer made by this load from
    // one that was already alive and is not ours to release.
    std::set<FObject*> before = LiveObjects();
    LoadedObject loaded;
    loaded.object = storage->LoadObject(index, storage->GetObjectInfo(index).Language, 0);
    if (!loaded.object) return loaded;
    for (FObject* outer = loaded.object->GetOuter(); outer; outer = outer->GetOuter()) {
        if (!before.count(outer)) loaded.madeOuters.push_back(outer);
    }
    return loaded;
}

// Needs a loaded object, not null. The outers go from the innermost outwards, and each lives on
// its load's reference until its turn, so the pointers stay good after the object has gone.
void LetGo(const LoadedObject& loaded) {
    loaded.object->Release();
    for (FObject* outer : loaded.madeOuters) outer->Release();
}

// Every object of a stored arm (bones, skeleton, set-up, meshes, ...) loaded
// and let go again as a storage tool does: the object, then the outers its
// load made. None of them frees what another still holds, and nothing stays.
TEST_F(SkeletalModelTest, EveryObjectOfAStoredArmLoadsAndGoesInAnyOrder) {
    std::vector<uint8_t> file;
    {
        // The builder and its maker end with this block, so only the bytes in file carry the arm
        // over to the loading below.
        StorageBuilder builder("ArmStore");
        TestObjectMaker maker(&builder);
        BuildArm(maker)->Release();
        file = builder.Build();
    }
    ASSERT_FALSE(file.empty());
    m_pFiles->Add(L"Models/armstore.ovs", file);
    FStorage* storage = FStorage::StaticLoadStorage(L"Models/armstore.ovs", 0, 0);
    ASSERT_NE(storage, nullptr);
    const int count = storage->GetObjectCount();
    ASSERT_GT(count, 8);
    // Taken after the storage is loaded, so what the storage itself keeps alive counts as already
    // there.
    const std::set<FObject*> before = LiveObjects();
    bool sawBone = false;
    // Each object on its own, first of all.
    for (int i = 0; i < count; i++) {
        LoadedObject loaded = LoadWithOuters(storage, i);
        ASSERT_NE(loaded.object, nullptr) << i;
        sawBone = sawBone || loaded.object->IsKindOf(FBone::StaticGetClass());
        LetGo(loaded);
        // Comparing after each object ties a leftover, or an object freed too often, to the index
        // that caused it.
        EXPECT_EQ(LiveObjects(), before) << i;
    }
    EXPECT_TRUE(sawBone);
    // Every object loaded in turn, then all let go, first loaded first or last.
    for (bool firstFirst : {true, false}) {
        SCOPED_TRACE(firstFirst);
        std::vector<LoadedObject> all;
        // An outer made by an early load is already alive for the later ones, so only the first
        // load lists it. Letting the first go first therefore gives up that outer's load reference
        // while later objects may still sit inside it.
        for (int i = 0; i < count; i++) all.push_back(LoadWithOuters(storage, i));
        if (!firstFirst) std::reverse(all.begin(), all.end());
        for (const LoadedObject& loaded : all) {
            ASSERT_NE(loaded.object, nullptr);
            LetGo(loaded);
        }
        EXPECT_EQ(LiveObjects(), before);
    }
    EXPECT_EQ(TakeErrors(), 0);
}

}  // namespace skeletalmodeltest
