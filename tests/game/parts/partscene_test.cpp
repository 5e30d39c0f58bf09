// The part scene on its own: bodies fall on the real physics device and come
// to rest, a run gives the same trace again after the level's restore and in
// a second process, the level info stands first and its gravity setting
// rules the run, and a level in the levels tool's JSON form comes in through
// the game's level reader.
#include "support/game/partscene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/physics/physicsdevice.h"
#include "game/levels/zbwiilevelbin.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiipart.h"
#include "support/game/partdouble.h"

namespace partscenetest {

// A heap of balls and boxes over the box's floor, some resting on others.
void Heap(PartScene& scene) {
    scene.Box();
    for (int i = 0; i < 6; i++) {
        scene.LooseBall(FVector2(-5.0f + 1.7f * float(i), 3.0f + 0.4f * float(i % 3)), 0.3f + 0.05f * float(i % 2), 1.0f,
                        0.5f);
        scene.LooseBox(FVector2(-4.6f + 1.5f * float(i), 6.0f + 0.3f * float(i % 2)), FVector2(0.4f, 0.25f), 2.0f);
    }
}

TEST(PartSceneTest, BodiesFallOnTheFloorComeToRestAndAreBackWhereTheyStoodAfterTheRun) {
    PartScene scene;
    Heap(scene);
    std::vector<FVector3> before;
    for (ZBWiiPart* part : scene.Parts()) before.push_back(part->GetPosition());

    scene.Start();
    EXPECT_LT(scene.Physics()->GetGravity().y, -9.0f);
    for (int i = 0; i < 400; i++) scene.Step();
    std::vector<ZBWiiPart*> parts = scene.Parts();
    ASSERT_EQ(parts.size(), before.size());
    for (ZBWiiPart* part : parts) {
        if (part->GetEntityFlags() & FEntity::FLAG_STATIC) continue;
        SCOPED_TRACE(static_cast<const char*>(part->GetName()));
        const FVector3 p = part->GetPosition();
        // Inside the box, on or above the floor, and at rest.
        EXPECT_GT(p.y, 0.2f);
        EXPECT_LT(p.y, 3.0f);
        EXPECT_GT(p.x, -8.0f);
        EXPECT_LT(p.x, 8.0f);
        const FVector3 v = scene.Physics()->GetLinearVelocity(part, -1);
        EXPECT_LT(v.x * v.x + v.y * v.y, 0.01f);
    }
    scene.Stop();

    std::vector<ZBWiiPart*> after = scene.Parts();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); i++) {
        EXPECT_EQ(after[i]->GetPosition().x, before[i].x) << i;
        EXPECT_EQ(after[i]->GetPosition().y, before[i].y) << i;
    }
    EXPECT_TRUE(scene.level->IsEditor());
}

TEST(PartSceneTest, ARunAfterTheRestoreAndARunInASecondProcessTraceTheSameBits) {
    PartScene scene;
    Heap(scene);
    int contacts = 0;
    // The hook's words join each row: here the summed speed of the bodies.
    scene.after = [&](PartTraceRow& row) {
        float speed = 0.0f;
        for (ZBWiiPart* part : scene.Parts()) speed += std::fabs(scene.Physics()->GetLinearVelocity(part, -1).y);
        row.Add(speed);
        row.Add(int32_t(scene.StepNumber()));
        contacts++;
    };
    const PartTrace first = scene.Run(240);
    if (PartScene::HandedToParent(first)) return;
    ASSERT_EQ(first.rows.size(), 240u);
    // Three words for each of the 15 parts, then the hook's two.
    EXPECT_EQ(first.rows[0].size(), 15u * 3u + 2u);
    EXPECT_EQ(contacts, 240);
    EXPECT_NE(first.rows.front(), first.rows.back());

    const PartTrace second = scene.Run(240);
    EXPECT_TRUE(first == second) << first.Difference(second);
    const PartTrace other = PartScene::SecondProcessTrace();
    EXPECT_TRUE(first == other) << first.Difference(other);
}

TEST(PartSceneTest, TheTraceDescribesTheFirstDifferenceAndReadsBackItsText) {
    PartTrace a;
    a.rows = {{1, 2, 3}, {4, 5, 6}};
    PartTrace b = a;
    EXPECT_EQ(a.Difference(b), "same");
    b.rows[1][2] = 7;
    EXPECT_EQ(a.Difference(b), "step 1, word 2: 0x00000006 against 0x00000007");
    b = a;
    b.rows.pop_back();
    EXPECT_EQ(a.Difference(b), "2 steps against 1");
    b = a;
    b.rows[0].push_back(9);
    EXPECT_EQ(a.Difference(b), "step 0: 3 words against 4");

    PartTrace read;
    ASSERT_TRUE(read.Parse(a.Text()));
    EXPECT_TRUE(read == a);
    for (const char* bad : {"1 2\n", "0000000g\n", "000000001\n"}) EXPECT_FALSE(read.Parse(bad)) << bad;
}

TEST(PartSceneTest, TheLevelInfoStandsFirstAndItsGravitySettingRulesTheRun) {
    struct Case {
        uint32_t setting;
        bool falls;
    };
    for (const Case& c : {Case{VURorAvuveDezi::GRAVITY_NORMAL, true}, Case{VURorAvuveDezi::GRAVITY_NONE, false}}) {
        SCOPED_TRACE(c.setting);
        PartScene scene(c.setting);
        ZBWiiPart* ball = scene.LooseBall(FVector2(0.0f, 5.0f), 0.5f);
        ASSERT_NE(scene.Info(), nullptr);
        EXPECT_EQ(scene.level->GetEntity(0), scene.Info());
        EXPECT_EQ(scene.Info()->GetGravity(), c.setting);
        scene.Start();
        for (int i = 0; i < 30; i++) scene.Step();
        EXPECT_EQ(ball->GetPosition().y < 4.9f, c.falls) << ball->GetPosition().y;
        scene.Stop();
    }
}

TEST(PartSceneTest, ALevelInTheToolsJsonFormComesInThroughTheLevelReaderInBothByteOrders) {
    for (const char* order : {"little", "big"}) {
        SCOPED_TRACE(order);
        PartScene scene;
        scene.LooseBall(FVector2(0.0f, 5.0f), 0.5f);
        // The part double stands for a class of the type-id table.
        ZBWiiLevelBIN::StaticBindClass("ZBWiiArm", ZBWiiTestPart::StaticGetClass());
        const std::string json = std::string("{\"order\": \"") + order +
                                 "\", \"gravity\": 2, \"parts\": ["
                                 "{\"class\": \"ZBWiiArm\", \"cell\": [12, 8], \"flags\": 1, \"rest\": \"\"},"
                                 "{\"class\": \"ZBWiiArm\", \"cell\": [40, 2], \"flags\": 0, \"rest\": \"\"}]}";
        ASSERT_TRUE(scene.LoadLevelJson(json));
        ZBWiiLevelBIN::StaticClearBindings();
        // The level's earlier parts gave way to the file's; its info comes first.
        std::vector<ZBWiiPart*> parts = scene.Parts();
        ASSERT_EQ(parts.size(), 2u);
        ASSERT_NE(scene.Info(), nullptr);
        EXPECT_EQ(scene.level->GetEntity(0), scene.Info());
        EXPECT_EQ(scene.Info()->GetGravity(), 2u);
        EXPECT_EQ(parts[0]->GetGridX(), 12u);
        EXPECT_EQ(parts[0]->GetGridY(), 8u);
        EXPECT_EQ(parts[0]->GetPosition().x, -5.0f);
        EXPECT_EQ(parts[0]->GetPosition().y, 2.0f);
        EXPECT_EQ(parts[0]->GetPartFlags() & 0x1u, 0x1u);
        EXPECT_EQ(parts[1]->GetPosition().x, 2.0f);
        // They are in play: the level ticks them.
        EXPECT_TRUE(parts[1]->GetEntityFlags() & FEntity::FLAG_TICKABLE);
        const PartTrace trace = scene.Run(2);
        ASSERT_EQ(trace.rows.size(), 2u);
        EXPECT_EQ(trace.rows[0].size(), 6u);
    }
}

}  // namespace partscenetest
