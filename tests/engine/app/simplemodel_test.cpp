#include "engine/app/simplemodel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/math/frustum.h"
#include "engine/math/ray.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/system/objectloader.h"
#include "modelfixture.h"

namespace simplemodeltest {

using SimpleModelTest = ModelTest;

FRay RayAlongZ(float x, float y) {
    FRay ray;
    ray.origin = FVector3(x, y, -5);
    ray.direction = FVector3(0, 0, 1);
    return ray;
}

FObject* Crate(TestObjectMaker& maker) { return BuildCrate(maker); }
FObject* TwoLevel(TestObjectMaker& maker) { return BuildTwoLevel(maker); }

TEST_F(SimpleModelTest, AddTagReplacesATagOfTheSameNameAndAppendsANewOne) {
    FSimpleModel* crate = BuildCrate(m_Maker);
    ASSERT_EQ(crate->GetTagCount(), 2);
    crate->AddTag(FName("LogicOut"), Translation(0, 7, 0));
    EXPECT_EQ(crate->GetTagCount(), 2);
    ExpectMatrixNear(crate->GetTagTransform(crate->FindTag(FName("LogicOut"))), Translation(0, 7, 0), 0.0f);
    crate->AddTag(FName("Handle"), Translation(0, 0, 1));
    EXPECT_EQ(crate->GetTagCount(), 3);
    EXPECT_EQ(crate->FindTag(FName("Handle")), 2);
    EXPECT_EQ(crate->GetTagName(2), FName("Handle"));

    // A null output still answers; a missing tag leaves the output alone.
    EXPECT_EQ(crate->GetTag(FName("InfoOut"), nullptr), 1);
    FMatrix4 out = Translation(4, 4, 4);
    EXPECT_EQ(crate->GetTag(FName("Missing"), &out), 0);
    ExpectMatrixNear(out, Translation(4, 4, 4), 0.0f);
    EXPECT_EQ(crate->FindTag(FName("Missing")), -1);
    EXPECT_EQ(crate->GetTag(FName("InfoOut"), &out), 1);
    ExpectMatrixNear(out, Translation(-0.5f, 0, 0), 0.0f);
    // Indices outside the tags.
    EXPECT_EQ(crate->GetTagName(3), FName::NONE);
    ExpectMatrixNear(crate->GetTagTransform(-1), FMatrix4::IDENTITY, 0.0f);
    crate->Release();
}

// A model read again answers for the tags it has now, never through a tag
// name it had before.
TEST_F(SimpleModelTest, ReadingAgainRebuildsTheTagMap) {
    FSimpleModel* solo = Make<FSimpleModel>();
    solo->AddTag(FName("Solo"), Translation(0, 3, 0));
    for (bool postLoad : {false, true}) {
        SCOPED_TRACE(postLoad);
        FSimpleModel* crate = BuildCrate(m_Maker);
        ASSERT_EQ(crate->FindTag(FName("LogicOut")), 0);
        ByteArchive archive(false);
        archive.OpenForSaving();
        solo->Serialize(archive);
        archive.OpenForLoading();
        crate->Serialize(archive);
        ASSERT_FALSE(archive.IsFailed());
        if (postLoad) crate->PostLoad();
        ASSERT_EQ(crate->GetTagCount(), 1);
        EXPECT_EQ(crate->FindTag(FName("Solo")), 0);
        EXPECT_EQ(crate->FindTag(FName("LogicOut")), -1);
        EXPECT_EQ(crate->FindTag(FName("InfoOut")), -1);
        FMatrix4 out = Translation(4, 4, 4);
        EXPECT_EQ(crate->GetTag(FName("LogicOut"), &out), 0);
        ExpectMatrixNear(out, Translation(4, 4, 4), 0.0f);
        // A tag added afterwards takes the next place, found by its own name only.
        crate->AddTag(FName("Later"), Translation(1, 0, 0));
        EXPECT_EQ(crate->FindTag(FName("Later")), 1);
        EXPECT_EQ(crate->FindTag(FName("InfoOut")), -1);
        crate->Release();
    }
    solo->Release();
}

TEST_F(SimpleModelTest, BoundsOfANewModelAreZeroAndCoverEveryLevelOfTheTwoLevelModel) {
    FSimpleModel* empty = Make<FSimpleModel>();
    const FBox& zero = empty->GetBoundingBox();
    EXPECT_EQ(zero.extents.x, 0.0f);
    EXPECT_EQ(zero.centre.z, 0.0f);
    EXPECT_EQ(empty->GetBoundingSphere().radius, 0.0f);
    empty->Release();

    FSimpleModel* model = BuildTwoLevel(m_Maker);
    const FBox& box = model->GetBoundingBox();
    EXPECT_FLOAT_EQ(box.centre.z, 0.5f);
    EXPECT_FLOAT_EQ(box.extents.z, 1.0f);
    EXPECT_FLOAT_EQ(box.extents.x, 0.5f);
    EXPECT_FLOAT_EQ(model->GetBoundingSphere().radius, std::sqrt(1.5f));
    model->Release();
}

TEST_F(SimpleModelTest, LoadingRecomputesTheStoredBoundsFromTheMeshes) {
    for (bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian);
        FObject* loaded = LoadThroughStorage(*m_pFiles, bigEndian, Crate);
        ASSERT_NE(loaded, nullptr);
        ASSERT_TRUE(loaded->IsKindOf(FSimpleModel::StaticGetClass()));
        FSimpleModel* crate = static_cast<FSimpleModel*>(loaded);
        EXPECT_FLOAT_EQ(crate->GetBoundingBox().extents.y, 0.5f);
        EXPECT_FLOAT_EQ(crate->GetBoundingSphere().radius, std::sqrt(0.75f));
        // The stored form, the tag map built after loading, the references.
        EXPECT_EQ(crate->GetPartCount(0), 1);
        EXPECT_EQ(crate->GetPart(0, 0)->GetPartFlags(), 0xB8u);
        EXPECT_NE(crate->GetPart(0, 0)->GetMesh(), nullptr);
        EXPECT_NE(crate->GetPart(0, 0)->GetShader(), nullptr);
        EXPECT_EQ(crate->FindTag(FName("InfoOut")), 1);
        ASSERT_NE(crate->GetTagModel(1), nullptr);
        EXPECT_EQ(crate->GetTagModel(1)->FindPart(0, FName("QuadMesh")), 0);
        EXPECT_EQ(crate->GetTagModel(0), nullptr);
        ASSERT_NE(crate->GetGeometry(), nullptr);
        EXPECT_EQ(crate->GetGeometry()->GetShapeCount(), 2);
        EXPECT_NE(crate->GetMaterial(), nullptr);
        crate->Release();
    }
    EXPECT_EQ(TakeErrors(), 0);
}

TEST_F(SimpleModelTest, RaysAndFrustumsTestTheLastLevelOnly) {
    FSimpleModel* crate = BuildCrate(m_Maker);
    float distance = 0.0f;
    EXPECT_EQ(crate->Intersect(FMatrix4::IDENTITY, RayAlongZ(0, 0), &distance, nullptr), 1);
    EXPECT_FLOAT_EQ(distance, 4.5f);
    EXPECT_EQ(crate->Intersect(Translation(0, 2, 0), RayAlongZ(0, 0), &distance, nullptr), 0);
    // Inflated, the front face moves 0.2 towards the ray.
    EXPECT_EQ(crate->IntersectInflated(FMatrix4::IDENTITY, RayAlongZ(0, 0), 0.2f, &distance), 1);
    EXPECT_FLOAT_EQ(distance, 4.3f);
    crate->Release();

    for (bool loaded : {false, true}) {
        SCOPED_TRACE(loaded);
        FSimpleModel* model = loaded ? static_cast<FSimpleModel*>(LoadThroughStorage(*m_pFiles, true, TwoLevel))
                                     : BuildTwoLevel(m_Maker);
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->GetLevelCount(), 2);
        // Level 1 holds the quad at z = 1.5, in front of which the cube of level 0 lies.
        EXPECT_EQ(model->Intersect(FMatrix4::IDENTITY, RayAlongZ(0, 0), &distance, nullptr), 1);
        EXPECT_FLOAT_EQ(distance, 6.5f);
        // The identity's frustum is the cube from -1 to 1: it holds the cube
        // of level 0 but not the quad of level 1 until the quad is moved in.
        FFrustum frustum;
        frustum.FromMatrix(FMatrix4::IDENTITY);
        EXPECT_EQ(model->Intersect(FMatrix4::IDENTITY, frustum), 0);
        EXPECT_EQ(model->Intersect(Translation(0, 0, -1.5f), frustum), 1);
        model->Release();
    }
}

TEST_F(SimpleModelTest, ADeepCloneOwnsItsResourcesButSharesTagModels) {
    FSimpleModel* crate = BuildCrate(m_Maker);
    FSimpleModel* shallow = static_cast<FSimpleModel*>(crate->Clone(FName("Shallow"), FName::NONE, nullptr, 0, 0));
    FSimpleModel* deep = static_cast<FSimpleModel*>(crate->Clone(FName("Deep"), FName::NONE, nullptr, 0x40, 1));
    ASSERT_NE(shallow, nullptr);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(shallow->GetGeometry(), crate->GetGeometry());
    EXPECT_EQ(shallow->GetPart(0, 0)->GetMesh(), crate->GetPart(0, 0)->GetMesh());

    EXPECT_NE(deep->GetGeometry(), crate->GetGeometry());
    EXPECT_EQ(deep->GetGeometry()->GetShapeCount(), 2);
    EXPECT_NE(deep->GetMaterial(), crate->GetMaterial());
    EXPECT_NE(deep->GetPart(0, 0)->GetMesh(), crate->GetPart(0, 0)->GetMesh());
    EXPECT_EQ(deep->GetPart(0, 0)->GetMesh()->GetVertexCount(), 8u);
    EXPECT_NE(deep->GetPart(0, 0)->GetShader(), crate->GetPart(0, 0)->GetShader());
    EXPECT_EQ(deep->GetPart(0, 0)->GetMesh()->GetFlags(), 0x40u);
    EXPECT_EQ(deep->GetFlags(), 0x40u);
    // Tag models are shared, and the copies find their tags.
    for (FSimpleModel* copy : {shallow, deep}) {
        EXPECT_EQ(copy->GetTagModel(1), crate->GetTagModel(1));
        EXPECT_EQ(copy->FindTag(FName("InfoOut")), 1);
    }
    // The source keeps its own.
    shallow->Release();
    deep->Release();
    EXPECT_EQ(crate->GetGeometry()->GetShapeCount(), 2);
    crate->Release();
}

// Levels load one shared model for many parts on the loader threads while
// the main thread already reads the tags of the parts placed before. Loading
// the model again must hand out the model as it is: the main thread finds
// every tag at its place on every look-up while two background jobs load it
// over and over (a map rebuilt under it was freed while it was being read).
TEST_F(SimpleModelTest, LoadsOfALoadedModelOnTheLoaderThreadsLeaveItsTagsToTheMainThread) {
    FObject* loaded = LoadThroughStorage(*m_pFiles, false, Crate);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsKindOf(FSimpleModel::StaticGetClass()));
    FSimpleModel* crate = static_cast<FSimpleModel*>(loaded);
    const std::string storage = static_cast<const char*>(crate->GetStorage());
    const std::string path = static_cast<const char*>(crate->GetName());
    FObjectLoader* loader = FtGetObjectLoader();
    ASSERT_NE(loader, nullptr);

    const int kRounds = 12;
    const int kJobs = 2;
    const int kLoadsPerJob = 40;
    int wrongLookups = 0;
    for (int round = 0; round < kRounds; round++) {
        std::vector<FObject*> slots(kJobs * kLoadsPerJob, nullptr);
        std::vector<FObject*> requesters;
        for (int j = 0; j < kJobs; j++) {
            FObject* requester = Make<FObject>();
            requesters.push_back(requester);
            FObjectLoader::Job* job = loader->CreateJob(FObjectLoader::JOB_BACKGROUND);
            job->SetOuter(requester);
            for (int i = 0; i < kLoadsPerJob; i++) {
                job->LoadResource(storage.c_str(), path.c_str(), &slots[j * kLoadsPerJob + i]);
            }
            loader->ProcessJob(job);
            job->Release();
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto pending = [&] {
            for (FObject* requester : requesters) {
                if (requester->GetFlags() & FObject::FLAG_JOB_PENDING) return true;
            }
            return false;
        };
        while (pending() && std::chrono::steady_clock::now() < end) {
            for (int k = 0; k < 200; k++) {
                if (crate->FindTag(FName("LogicOut")) != 0 || crate->FindTag(FName("InfoOut")) != 1) wrongLookups++;
            }
            loader->Tick(1.0f / 60);
            std::this_thread::yield();
        }
        ASSERT_FALSE(pending()) << "round " << round << ": the jobs did not end";
        for (FObject*& slot : slots) {
            EXPECT_EQ(slot, loaded);
            FtSafeRelease(slot);
        }
        for (FObject* requester : requesters) requester->Release();
    }
    EXPECT_EQ(wrongLookups, 0);
    EXPECT_EQ(crate->GetRefCount(), 1);
    crate->Release();
}

}  // namespace simplemodeltest
