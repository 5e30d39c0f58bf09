// What the engine's physics device and game renderer learn about parts
// through the game's queries, for parts and other entities built in code.
#include <gtest/gtest.h>

#include "engine/app/level.h"
#include "engine/physics/physicspartquery.h"
#include "engine/render/zbwiirendererquery.h"
#include "game/app/zbwiigamequeries.h"
#include "game/parts/zbwiipart.h"
#include "support/game/partdouble.h"

namespace zbwiipartqueriestest {

class PartQueryTest : public ::testing::Test {
protected:
    void SetUp() override { world = new PartWorld(); }
    void TearDown() override { delete world; }
    PartWorld* world = nullptr;
};

TEST_F(PartQueryTest, BothQueriesAnswerForPartsAndOnlyForThem) {
    // The game installs its queries while it runs.
    ASSERT_EQ(FPhysicsPartQuery::StaticGet(), &ZBWiiGameQueries::StaticGet());
    ASSERT_EQ(ZBWiiRendererQuery::StaticGet(), &ZBWiiGameQueries::StaticGet());
    const FPhysicsPartQuery* physics = FPhysicsPartQuery::StaticGet();
    const ZBWiiRendererQuery* renderer = ZBWiiRendererQuery::StaticGet();

    ZBWiiTestPart* part = world->Spawn("Part", FVector2(0, 0));
    part->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    part->SetPartInteractiveFlags(0b0110);
    part->InteractionDirectStart({4, 2, 2, 0});
    FMatrix4 offset;
    FtMatrixTranslation(&offset, 0.0f, 0.5f, 0.0f);
    part->SetModelOffset(offset);
    FEntity* entity = world->level->SpawnEntity(ZBWiiEntity::StaticGetClass(), FName("Entity"), nullptr,
                                                FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    FEntity* plain = world->level->SpawnEntity(FEntity::StaticGetClass(), FName("Plain"), nullptr, FVector3(0, 0, 0),
                                               FQuaternion(0, 0, 0, 1), -1);

    EXPECT_TRUE(physics->IsPart(part));
    EXPECT_EQ(physics->GetPartFlags(part), 0x80004u | ZBWiiPart::PART_PRODUCER_TEMPLATE);
    EXPECT_FALSE(physics->IsLogicPart(part));
    EXPECT_FALSE(physics->IsTiltingTube(part));
    for (FEntity* other : {entity, plain}) {
        EXPECT_FALSE(physics->IsPart(other));
        EXPECT_EQ(renderer->GetHighlight(other), nullptr);
        EXPECT_FALSE(renderer->IsBroken(other));
    }
    EXPECT_FALSE(physics->IsPart(nullptr));
    EXPECT_EQ(ZBWiiRendererQuery::StaticGetPartFlags(part), physics->GetPartFlags(part));

    // The model offset of every game entity, nothing for a plain one.
    FMatrix4 matrix;
    ASSERT_TRUE(renderer->GetModelMatrix(part, &matrix));
    EXPECT_EQ(matrix.m[1][3], 0.5f);
    EXPECT_TRUE(renderer->GetModelMatrix(entity, &matrix));
    EXPECT_FALSE(renderer->GetModelMatrix(plain, &matrix));

    // The part's own highlight record, with its players.
    ZBWiiRendererQuery::Highlight* highlight = renderer->GetHighlight(part);
    ASSERT_EQ(highlight, &part->GetHighlight());
    EXPECT_EQ(highlight->Players, 0b0110u);
    EXPECT_EQ(highlight->InteractionPlayers, 4u);
    // What the renderer writes stays with the part.
    highlight->ColorIndex = 2;
    EXPECT_EQ(part->GetHighlight().ColorIndex, 2);

    // Editing follows the part's level.
    EXPECT_TRUE(renderer->IsEditing(part));
    world->level->EnableEditor(0);
    EXPECT_FALSE(renderer->IsEditing(part));
    EXPECT_FALSE(renderer->IsEditing(nullptr));
}

}  // namespace zbwiipartqueriestest
