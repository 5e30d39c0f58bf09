// The game entity's ray and overlap tests on the engine's test models.
#include "game/parts/zbwiientity.h"

#include <gtest/gtest.h>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/graphics/mesh.h"
#include "engine/math/ray.h"
#include "engine/physics/geometry.h"
#include "support/game/partdouble.h"
#include "support/modules/testmodels.h"

namespace zbwiientitytest {

class EntityTest : public ::testing::Test {
protected:
    void SetUp() override { world = new PartWorld(); }
    void TearDown() override { delete world; }
    // A plain game entity (not a part) at x with the model.
    ZBWiiEntity* SpawnEntity(const char* name, float x, FModel* model) {
        FEntity* entity = world->level->SpawnEntity(ZBWiiEntity::StaticGetClass(), FName(name), nullptr,
                                                    FVector3(x, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        entity->SetModel(model);
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        return static_cast<ZBWiiEntity*>(entity);
    }
    PartWorld* world = nullptr;
};

// A ray from z = -5 straight into the crate's front face at z = -0.5.
FRay RayAt(float x) { return FRay(FVector3(x, 0, -5), FVector3(0, 0, 1)); }

TEST_F(EntityTest, IntersectFollowsVisibilityLevelStateAndModel) {
    struct Case {
        const char* what;
        bool visible;
        bool editing;
        bool model;
        float inflation;
        float rayX;
        int hit;
    };
    const Case cases[] = {
        {"visible, editing", true, true, true, 0.0f, 0.0f, 1},
        {"visible, running", true, false, true, 0.0f, 0.0f, 1},
        {"hidden, editing", false, true, true, 0.0f, 0.0f, 1},
        {"hidden, running", false, false, true, 0.0f, 0.0f, 0},
        {"no model", true, true, false, 0.0f, 0.0f, 0},
        {"beside the crate", true, true, true, 0.0f, 0.6f, 0},
        {"inflated", true, true, true, 0.2f, 0.0f, 1},
    };
    ZBWiiEntity* entity = SpawnEntity("Crate", 0.0f, world->Crate());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        entity->SetModel(c.model ? world->Crate() : nullptr);
        if (c.visible) {
            entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        } else {
            entity->ClearEntityFlags(FEntity::FLAG_VISIBLE);
        }
        world->level->EnableEditor(c.editing ? 1 : 0);
        float distance = -1.0f;
        int part = -7;
        EXPECT_EQ(entity->Intersect(RayAt(c.rayX), c.inflation, &distance, &part), c.hit);
        if (c.hit) {
            EXPECT_EQ(part, 0);
            EXPECT_GT(distance, 4.2f);
            EXPECT_LT(distance, 4.6f);
        } else {
            // Nothing is written without a hit.
            EXPECT_EQ(distance, -1.0f);
            EXPECT_EQ(part, -7);
        }
    }
    // Either output may be left out.
    entity->SetModel(world->Crate());
    entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    EXPECT_EQ(entity->Intersect(RayAt(0), 0.0f, nullptr, nullptr), 1);
}

TEST_F(EntityTest, EqualDistancesReportTheFirstPartAndTheOffsetMovesTheModel) {
    TestObjectMaker maker;
    FMesh* cube = BuildTestCube(maker, "Twin");
    FSimpleModel* twins = maker.Make<FSimpleModel>("Twins");
    twins->AddPart(FName("A"), cube, nullptr);
    twins->AddPart(FName("B"), cube, nullptr);
    cube->Release();
    ZBWiiEntity* entity = SpawnEntity("Twins", 0.0f, twins);
    int part = -1;
    ASSERT_EQ(entity->Intersect(RayAt(0), 0.0f, nullptr, &part), 1);
    EXPECT_EQ(part, 0);
    // The second part alone is hit once the first is hidden.
    twins->GetPart(0, 0)->ClearPartFlags(FModel::PART_VISIBLE);
    ASSERT_EQ(entity->Intersect(RayAt(0), 0.0f, nullptr, &part), 1);
    EXPECT_EQ(part, 1);
    twins->GetPart(0, 0)->RaisePartFlags(FModel::PART_VISIBLE);

    // The model offset carries the model two units along x.
    FMatrix4 offset;
    FtMatrixTranslation(&offset, 2.0f, 0.0f, 0.0f);
    entity->SetModelOffset(offset);
    EXPECT_EQ(entity->Intersect(RayAt(0), 0.0f, nullptr, nullptr), 0);
    EXPECT_EQ(entity->Intersect(RayAt(2), 0.0f, nullptr, nullptr), 1);
    twins->Release();
}

TEST_F(EntityTest, OverlapTestSkipsWhatItMustAndReportsTheFirstOverlap) {
    struct Case {
        const char* what;
        int other;  // 0 plain, 1 ignored, 2 hidden, 3 loading, 4 destroyed, 5 far away
        int result;
    };
    const Case cases[] = {
        {"overlapping", 0, 1}, {"ignored", 1, 0}, {"hidden", 2, 0},
        {"still loading", 3, 0}, {"destroyed", 4, 0}, {"far away", 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiEntity* self = SpawnEntity("Self", 0.0f, world->Crate());
        ZBWiiEntity* other = SpawnEntity("Other", c.other == 5 ? 3.0f : 0.5f, world->Crate());
        if (c.other == 2) other->ClearEntityFlags(FEntity::FLAG_VISIBLE);
        if (c.other == 3) other->SetFlags(other->GetFlags() | FObject::FLAG_JOB_PENDING);
        if (c.other == 4) other->RaiseEntityFlags(FEntity::FLAG_DESTROYED);
        self->RaiseEntityFlags(ZBWiiEntity::FLAG_OVERLAPPED);
        int count = 0;
        EXPECT_EQ(self->OverlapTest(c.other == 1 ? other : nullptr, kTestOverlapGroup, 0, &count), c.result);
        EXPECT_EQ((self->GetEntityFlags() & ZBWiiEntity::FLAG_OVERLAPPED) != 0, c.result == 1);
        EXPECT_EQ(count, 0);
        other->SetFlags(other->GetFlags() & ~uint32_t(FObject::FLAG_JOB_PENDING));
        world->level->Empty();
    }
}

TEST_F(EntityTest, CollectAllMarksOwnShapesAndAddsTheirNumberToTheCount) {
    ZBWiiEntity* self = SpawnEntity("Self", 0.0f, world->Crate());
    SpawnEntity("Other", 0.5f, world->Crate());
    int count = 5;
    // The overlap is there, but collect-all visits every entity: no result, no flag.
    EXPECT_EQ(self->OverlapTest(nullptr, kTestOverlapGroup, 1, &count), 0);
    EXPECT_EQ(self->GetEntityFlags() & ZBWiiEntity::FLAG_OVERLAPPED, 0u);
    // One own shape (the rectangle; the sensor takes no part) overlaps.
    EXPECT_EQ(count, 6);
    FGeometry* geometry = static_cast<FSimpleModel*>(world->Crate())->GetGeometry();
    EXPECT_NE(geometry->GetShape(0)->Flags & ZBWiiEntity::SHAPE_MARK, 0);
    EXPECT_EQ(geometry->GetShape(1)->Flags & ZBWiiEntity::SHAPE_MARK, 0);
    // A mask no shape carries: the old marks are cleared and nothing is added.
    EXPECT_EQ(self->OverlapTest(nullptr, 0x40, 1, &count), 0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(geometry->GetShape(0)->Flags & ZBWiiEntity::SHAPE_MARK, 0);
}

}  // namespace zbwiientitytest
