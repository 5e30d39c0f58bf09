#include <gtest/gtest.h>

#include "engine/app/simplemodel.h"
#include "engine/graphics/mesh.h"
#include "engine/render/zbwiirenderer.h"
#include "support/fakeclock.h"
#include "support/modules/levelworld.h"
#include "support/modules/physicsworld.h"
#include "support/modules/rendererquery.h"
#include "support/modules/testmodels.h"

namespace {

class ZBWiiRendererHighlightTest : public LevelWorld {
protected:
    void SetUp() override {
        LevelWorld::SetUp();
        _FtRegisterZBWiiRenderer();
        FPhysicsPartQuery::StaticInstall(&parts);
        ZBWiiRendererQuery::StaticInstall(&query);
        graphics = new (nullptr, FName("Device"), FName::NONE, 0) FTestGraphicsDevice();
        renderer = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiRenderer();
        renderer->Init(game);
        renderer->GetScene().m_pGraphicsDevice = graphics;
        renderer->GetScene().m_ViewMatrix = FMatrix4::IDENTITY;
        cube = BuildTestCube(maker, nullptr);
        shell = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
        FWiiShader* glow = new (nullptr, FName("Glow"), FName::NONE, 0) FWiiShader();
        shell->AddPart(FName("Shell"), cube, glow);
        glow->Release();
        renderer->SetHighlighterModel(shell);
        part = new (nullptr, FName("Part"), FName::NONE, 0) FTestEntity();
        query.highlights[part] = ZBWiiRendererQuery::Highlight();
    }
    void TearDown() override {
        if (FWiiShader* clone = query.highlights[part].Shader) clone->Release();
        part->Release();
        shell->Release();
        cube->Release();
        renderer->Exit();
        renderer->Release();
        graphics->Release();
        ZBWiiRendererQuery::StaticInstall(nullptr);
        FPhysicsPartQuery::StaticInstall(nullptr);
        _FtUnregisterZBWiiRenderer();
        LevelWorld::TearDown();
    }
    // Collects the part's highlight at the time; the records it added.
    uint32_t Frame(int64_t microseconds) {
        clock.Advance(microseconds - now);
        now = microseconds;
        renderer->DrawEntityHighlighter(&renderer->GetScene(), part);
        const uint32_t count = renderer->GetScene().NoDepthWrite.Count;
        renderer->Finish();
        return count;
    }
    ZBWiiRendererQuery::Highlight& H() { return query.highlights[part]; }
    void ExpectColor(const FVector4& expected, const char* what) {
        const FVector4& c = H().CurrentColor;
        EXPECT_NEAR(c.x, expected.x, 1e-4f) << what;
        EXPECT_NEAR(c.y, expected.y, 1e-4f) << what;
        EXPECT_NEAR(c.z, expected.z, 1e-4f) << what;
        EXPECT_NEAR(c.w, expected.w, 1e-4f) << what;
    }

    FakeClock clock{0, 0};
    int64_t now = 0;
    FTestPartQuery parts;
    FTestRendererQuery query;
    FTestGraphicsDevice* graphics = nullptr;
    ZBWiiRenderer* renderer = nullptr;
    TestObjectMaker maker;
    FMesh* cube = nullptr;
    FSimpleModel* shell = nullptr;
    FTestEntity* part = nullptr;
};

TEST_F(ZBWiiRendererHighlightTest, WhoGetsAHighlightAndInWhichColour) {
    struct Case {
        const char* name;
        uint32_t partFlags;
        uint32_t players, interaction;
        bool editing, broken, visible;
        int32_t holder;
        uint32_t records;
        FVector4 color;
    } cases[] = {
        {"loose while editing", 0x1, 0, 0, true, false, true, -1, 1, FVector4(1, 1, 1, 1)},
        {"loose while running, always", 0x5, 0, 0, false, false, true, -1, 1, FVector4(0, 0, 0, 0)},
        {"loose while running", 0x1, 0, 0, false, false, true, -1, 0, FVector4(0, 0, 0, 0)},
        {"broken", 0x1, 0, 0, true, true, true, -1, 0, FVector4(0, 0, 0, 0)},
        {"invisible", 0x1, 0, 0, true, false, false, -1, 0, FVector4(0, 0, 0, 0)},
        {"held and operated by player 3", 0x50000, 0, 4, true, false, true, -1, 1, FVector4(0.2f, 1, 0.2f, 1)},
        {"held by player 4", 0x40000, 0, 0, true, false, true, 3, 1, FVector4(1, 1, 0, 1)},
        {"held, two operators", 0x50000, 0, 3, true, false, true, -1, 1, FVector4(0, 0, 0, 0)},
        {"one player: no switch before half a cycle", 0, 2, 0, true, false, true, -1, 1, FVector4(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        H() = ZBWiiRendererQuery::Highlight();
        H().Shader = nullptr;
        parts.parts[part].flags = c.partFlags;
        H().Players = c.players;
        H().InteractionPlayers = c.interaction;
        query.editing = c.editing;
        query.broken.clear();
        if (c.broken) query.broken[part] = true;
        query.holders.clear();
        if (c.holder >= 0) query.holders[part] = c.holder;
        if (c.visible) part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        else part->ClearEntityFlags(FEntity::FLAG_VISIBLE);
        EXPECT_EQ(Frame(now + 1), c.records) << c.name;
        ExpectColor(c.color, c.name);
        if (H().Shader) {
            EXPECT_FLOAT_EQ(H().Shader->GetAmbientColor().y, c.color.y) << c.name;
            H().Shader->Release();
            H().Shader = nullptr;
        }
    }
}

TEST_F(ZBWiiRendererHighlightTest, TwoPlayersCycleBlueRedBlueOverFrames) {
    parts.parts[part].flags = 0;
    H().Players = 0x3;
    query.editing = true;
    Frame(0);  // first half of the cycle: the colour rests
    ExpectColor(FVector4(0, 0, 0, 0), "rest");
    Frame(700000);  // 5t = 3.5 > pi: switch from blue towards red
    ExpectColor(FVector4(0, 0, 1, 1), "switch");
    EXPECT_EQ(H().ColorIndex, 1);
    Frame(750000);  // fade by 0.325 of the difference
    ExpectColor(FVector4(0.325f, 0, 0.675f, 1), "fade");
    Frame(1300000);  // next cycle's first half
    EXPECT_EQ(H().Switched, 0);
    Frame(2000000);
    ExpectColor(FVector4(1, 0, 0, 1), "second switch");
    EXPECT_EQ(H().ColorIndex, 0);
}

TEST_F(ZBWiiRendererHighlightTest, RecordsSortAt512AndWallsGetOnePerStandingCell) {
    parts.parts[part].flags = 0x1;
    query.editing = true;
    EXPECT_EQ(Frame(1), 1u);
    query.walls[part] = {0, 3, 2, 5};
    renderer->DrawEntityHighlighter(&renderer->GetScene(), part);
    const ZBWiiRenderer::Array& back = renderer->GetScene().NoDepthWrite;
    ASSERT_EQ(back.Count, 2u);
    EXPECT_FLOAT_EQ(back.Data[0].SortDistance, 512.0f);
    EXPECT_EQ(back.Data[0].FaceCount, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(back.Data[1].WorldMatrix.m[0][3], 2.0f);  // cell 2 at x = 2
    renderer->Finish();
    query.walls[part] = {3, 4};
    EXPECT_EQ(Frame(2), 0u);
}

TEST_F(ZBWiiRendererHighlightTest, NoHighlighterModelNoRecords) {
    parts.parts[part].flags = 0x1;
    query.editing = true;
    renderer->SetHighlighterModel(nullptr);
    EXPECT_EQ(Frame(1), 0u);
}

}  // namespace
