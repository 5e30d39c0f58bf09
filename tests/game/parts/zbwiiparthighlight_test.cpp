// The game renderer's part highlight with the game's own queries: parts built
// in code give the renderer their flags, players, operators, broken state and
// level state, and the renderer's colour cycle runs on the part's record.
#include <gtest/gtest.h>

#include "engine/app/simplemodel.h"
#include "engine/graphics/mesh.h"
#include "engine/render/wiishader.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/app/level.h"
#include "game/parts/zbwiipart.h"
#include "support/game/partdouble.h"
#include "support/modules/testdevices.h"
#include "support/modules/testmodels.h"

namespace zbwiiparthighlighttest {

// Runs the renderer's DrawEntityHighlighter on one spawned part and checks both the colour left in
// the part's highlight record and the number of records queued for drawing. SetUp ties a renderer
// to the test world's game, a test device and a one-part shell model. The tests then set flags,
// players and level state on the part and call Frame, which moves the harness clock, draws and
// finishes. The clock position and the part's record carry over from one Frame to the next, so the
// order of frames within a test matters.
class PartHighlightTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PartWorld();
        graphics = new (nullptr, FName("Device"), FName::NONE, 0) FTestGraphicsDevice();
        renderer = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiRenderer();
        renderer->Init(world->game);
        renderer->GetScene().m_pGraphicsDevice = graphics;
        renderer->GetScene().m_ViewMatrix = FMatrix4::IDENTITY;
        cube = BuildTestCube(maker, nullptr);
        shell = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
        FWiiShader* glow = new (nullptr, FName("Glow"), FName::NONE, 0) FWiiShader();
        shell->AddPart(FName("Shell"), cube, glow);
        // The shell keeps using the shader after AddPart, so only the creation reference is
        // dropped here. The cube and the shell keep theirs until TearDown.
        glow->Release();
        renderer->SetHighlighterModel(shell);
        part = world->Spawn("Part", FVector2(0, 0), nullptr);
    }
    void TearDown() override {
        shell->Release();
        cube->Release();
        renderer->Exit();
        renderer->Release();
        graphics->Release();
        // The world goes last: the renderer was initialised with its game, and the part was
        // spawned in it.
        delete world;
    }
    // Takes an absolute time, not a step: Frame(50001) after Frame(1) advances the clock by 50000.
    // Times must not run backwards within a test. The count is read before Finish and is compared
    // per frame, not as a running total.
    uint32_t Frame(int64_t microseconds) {
        world->harness->clock.Advance(microseconds - now);
        now = microseconds;
        renderer->DrawEntityHighlighter(&renderer->GetScene(), part);
        const uint32_t count = renderer->GetScene().NoDepthWrite.Count;
        renderer->Finish();
        return count;
    }
    void ExpectColor(const FVector4& expected, const char* what) {
        const FVector4& c = part->GetHighlight().CurrentColor;
        EXPECT_NEAR(c.x, expected.x, 1e-4f) << what;
        EXPECT_NEAR(c.y, expected.y, 1e-4f) << what;
        EXPECT_NEAR(c.z, expected.z, 1e-4f) << what;
        EXPECT_NEAR(c.w, expected.w, 1e-4f) << what;
    }

    PartWorld* world = nullptr;
    int64_t now = 0;
    FTestGraphicsDevice* graphics = nullptr;
    ZBWiiRenderer* renderer = nullptr;
    TestObjectMaker maker;
    FMesh* cube = nullptr;
    FSimpleModel* shell = nullptr;
    ZBWiiTestPart* part = nullptr;
};

// The players and interaction columns are bit masks: 4 is bit 2, the third player, while 3 is two
// operators at once, which leaves the colour at zero. A row may expect one record with a zero
// colour, because being queued and having a colour are checked separately.
TEST_F(PartHighlightTest, WhoGetsAHighlightAndInWhichColour) {
    struct Case {
        const char* name;
        uint32_t partFlags;
        uint32_t players, interaction;
        bool editing, broken, visible;
        uint32_t records;
        FVector4 color;
    } cases[] = {
        {"loose while editing", 0x1, 0, 0, true, false, true, 1, FVector4(1, 1, 1, 1)},
        {"loose while running, always", 0x5, 0, 0, false, false, true, 1, FVector4(0, 0, 0, 0)},
        {"loose while running", 0x1, 0, 0, false, false, true, 0, FVector4(0, 0, 0, 0)},
        {"broken", 0x1, 0, 0, true, true, true, 0, FVector4(0, 0, 0, 0)},
        {"invisible", 0x1, 0, 0, true, false, false, 0, FVector4(0, 0, 0, 0)},
        {"held and operated by player 3", 0x50000, 0, 4, true, false, true, 1, FVector4(0.2f, 1, 0.2f, 1)},
        {"held, two operators", 0x50000, 0, 3, true, false, true, 1, FVector4(0, 0, 0, 0)},
        {"one player: no switch before half a cycle", 0, 2, 0, true, false, true, 1, FVector4(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZBWiiRendererQuery::Highlight& h = part->GetHighlight();
        // h refers to the part's own record, so the assignment below wipes it in place. The shader
        // is released first, or its pointer would be overwritten with the reference still held.
        // Without the reset, one row's colour and cycle would carry into the next.
        FtSafeRelease(h.Shader);
        h = ZBWiiRendererQuery::Highlight();
        part->ClearPartFlags(0xFFFFFFFF);
        part->RaisePartFlags(c.partFlags);
        part->SetPartInteractiveFlags(c.players);
        part->InteractionDirectStart({c.interaction, 0, 0, -1});
        world->level->EnableEditor(c.editing ? 1 : 0);
        part->script().broken = c.broken;
        if (c.visible) {
            part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        } else {
            part->ClearEntityFlags(FEntity::FLAG_VISIBLE);
        }
        EXPECT_EQ(Frame(now + 1), c.records);
        ExpectColor(c.color, c.name);
        // Rows that queue nothing may leave the record without a shader, so the ambient colour is
        // compared only when there is one.
        if (h.Shader) {
            EXPECT_FLOAT_EQ(h.Shader->GetAmbientColor().y, c.color.y);
        }
    }
}

TEST_F(PartHighlightTest, TwoPlayersCycleFromTheColourRandomHighlighterChose) {
    part->ClearPartFlags(0xFFFFFFFF);
    part->SetPartInteractiveFlags(0x3);
    FLevel* help = new (nullptr, FName("Help"), FName::NONE, 0) FLevel();
    world->game->SetHelpLevel(help);
    help->Release();
    // In a help level the cycle starts on the first player: the renderer
    // restarts on blue at once.
    part->RandomHighlighter();
    Frame(1);
    ExpectColor(FVector4(0, 0, 1, 1), "restart");
    EXPECT_EQ(part->GetHighlight().ColorIndex, 0);
    EXPECT_EQ(part->GetHighlight().ForceSwitch, 0);
    Frame(50001);  // the first half of the cycle: the colour rests
    EXPECT_EQ(part->GetHighlight().Switched, 0);
    ExpectColor(FVector4(0, 0, 1, 1), "rest");
    Frame(700001);  // 5t = 3.5 > pi: from blue towards red
    ExpectColor(FVector4(0, 0, 1, 1), "switch");
    EXPECT_EQ(part->GetHighlight().ColorIndex, 1);
    // This is 0.05 s after the switch frame: red rises from 0 to 0.325 and blue falls from 1 to 1
    // - 0.325 = 0.675.
    Frame(750001);  // fade by 0.325 of the difference
    ExpectColor(FVector4(0.325f, 0, 0.675f, 1), "fade");
}

}  // namespace zbwiiparthighlighttest
