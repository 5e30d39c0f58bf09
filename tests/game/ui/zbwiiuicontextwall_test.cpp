// The menu wall through the screens' kit on the built storages: active at
// its first drawing with its particles playing, its outro closing the
// scroll first (a double) and waiting for it, the clusters it draws, and
// its picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/graphics/scene.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextwall.h"
#include "platform/kpad/kpad.h"
#include "support/game/gameharness.h"
#include "support/game/screenkit.h"
#include "support/modules/testdevices.h"

namespace zbwiiuicontextwalltest {

constexpr uint32_t kWall = 2;
constexpr uint32_t kScroll = 5;

// Each test gets a signed-in kit and a fresh wall from SetUp. The wall is a plain pointer that
// nothing here releases, and the kit, declared before it, stays alive for the whole test.
class MenuWallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        // The cast gives null if the kit makes a screen of another class, and the assertion then
        // ends the test before anything uses the pointer.
        wall = dynamic_cast<ZBWiiUIContextWall*>(kit.Make(kWall));
        ASSERT_NE(wall, nullptr);
        kit.Follow(kWall);
    }
    // Sums the particles ever spawned, not those alive now, so a particle that has already died
    // still counts. A missing system also gives 0, which is why the first test asserts the system
    // before it trusts a zero.
    int Spawned() const {
        int total = 0;
        FParticleSystem* system = wall->GetParticleSystem();
        for (int i = 0; system && i < system->GetClusterCount(); i++) total += system->GetCluster(i)->GetSpawnedTotal(0);
        return total;
    }

    ScreenKit kit;
    ZBWiiUIContextWall* wall = nullptr;
};

TEST_F(MenuWallTest, ItIsActiveFromItsFirstDrawingAndOnlyThenItsParticlesMove) {
    ASSERT_NE(wall->GetParticleSystem(), nullptr);
    EXPECT_TRUE(wall->IsBuilt());
    // Thirty steps pass before the wall is shown, so the zero below proves that the particles wait
    // for the first drawing and not merely for time.
    kit.Step(30);
    EXPECT_EQ(Spawned(), 0);
    kit.Show(kWall);
    kit.Step(2);
    // The whole list is compared, so a state skipped, repeated or added on the way fails as well
    // as a wrong last one.
    EXPECT_EQ(kit.States(kWall), (std::vector<uint32_t>{0, 1, 5}));
    kit.Step(120);
    EXPECT_GT(Spawned(), 0);
    // Select and back change nothing.
    kit.Press(0, KPAD_BUTTON_A);
    kit.Press(0, KPAD_BUTTON_B);
    kit.Step(2);
    EXPECT_EQ(wall->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
}

TEST_F(MenuWallTest, ItsOutroClosesTheScrollFirstAndWaitsForIt) {
    struct Case {
        const char* What;
        bool Scroll;   // the scroll exists
        bool Shown;    // and stands in the window, active
        // The third step belongs only to a scroll that is active. One that exists in no window
        // costs nothing: the wall closes in 2 steps, as with no scroll.
        int Steps;     // steps until the wall is closed
    };
    // The cases share one wall, shown again each time, so every case must leave it hidden and the
    // scroll's place empty for the next.
    const std::vector<Case> cases = {
        {"no scroll", false, false, 2},
        {"a scroll in no window", true, false, 2},
        {"an active scroll", true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        RecordingScreen* scroll = c.Scroll ? kit.MakeDouble<RecordingScreen>(kScroll) : nullptr;
        if (scroll && c.Shown) {
            kit.Show(kScroll);
            // The scroll has to reach its shown state before the outro starts, or this case would
            // measure a scroll still opening.
            ASSERT_TRUE(kit.StepUntil([&]() { return scroll->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 5));
        }
        kit.Show(kWall);
        ASSERT_TRUE(kit.StepUntil([&]() { return wall->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 5));
        // Drops the calls made so far. Without this the third case would also find the PlayOutro
        // of the second, and the one-entry list expected below would not match.
        ScreenJournal::Get().calls.clear();
        wall->PlayOutro();
        int steps = 0;
        // The limit of 30 turns a wall that never closes into a failed step count instead of an
        // endless loop.
        while (wall->GetState() != ZBWiiUIContext::DISPLAY_HIDDEN && steps < 30) {
            kit.Step();
            steps++;
            // The wall stays until the scroll has closed.
            if (scroll && c.Shown && scroll->GetState() != ZBWiiUIContext::DISPLAY_HIDDEN) {
                EXPECT_NE(wall->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
            }
        }
        EXPECT_EQ(steps, c.Steps);
        if (scroll) {
            // Exactly one call is expected even for the scroll in no window: the wall tells any
            // existing scroll to close, but waits only for an active one.
            EXPECT_EQ(ScreenJournal::Get().With("PlayOutro"), std::vector<std::string>{"ZBWiiUIContextScroll#5.PlayOutro"});
        }
        EXPECT_FALSE(wall->IsInWindow());
        kit.Step(2);
        // Takes the double out again, so that the next case decides for itself whether a scroll
        // exists.
        kit.game->SetUIContext(kScroll, nullptr);
    }
}

TEST_F(MenuWallTest, ItDrawsOnlyClustersShownAliveAndUnlit) {
    kit.Show(kWall);
    kit.Step(180);
    FParticleSystem* system = wall->GetParticleSystem();
    ASSERT_NE(system, nullptr);
    FParticleCluster* cluster = system->GetCluster(0);
    ASSERT_NE(cluster, nullptr);
    // Live particles are needed first. Without them every refusal below could come from an empty
    // cluster instead of the condition under test.
    ASSERT_GT(cluster->GetParticleCount(0), 0);
    EXPECT_TRUE(ZBWiiUIContextWall::StaticDrawsCluster(cluster));
    cluster->SetClusterFlags(cluster->GetClusterFlags() | FParticleCluster::Flag::Hidden);
    EXPECT_FALSE(ZBWiiUIContextWall::StaticDrawsCluster(cluster));
    // Each condition is broken alone and put back before the next, so each refusal has a single
    // cause. The cast keeps the complement unsigned, and only the Hidden bit is cleared.
    cluster->SetClusterFlags(cluster->GetClusterFlags() & ~uint32_t(FParticleCluster::Flag::Hidden));
    FWiiShader* unlit = static_cast<FWiiShader*>(cluster->GetShader());
    const uint32_t flags = unlit->GetWiiShaderFlags();
    unlit->SetWiiShaderFlags(flags & ~uint32_t(FWiiShader::FLAG_UNLIT));
    EXPECT_FALSE(ZBWiiUIContextWall::StaticDrawsCluster(cluster));
    // The unlit flag must be back before the shader goes to the empty cluster below, so that only
    // the lack of particles can refuse that one.
    unlit->SetWiiShaderFlags(flags);
    EXPECT_FALSE(ZBWiiUIContextWall::StaticDrawsCluster(nullptr));
    // A cluster without live particles: a fresh one of the same shader.
    FParticleCluster* empty = new (nullptr, FName::NONE, FName::NONE, 0) FParticleCluster();
    empty->SetShader(unlit);
    EXPECT_FALSE(ZBWiiUIContextWall::StaticDrawsCluster(empty));
    empty->Release();
}

TEST_F(MenuWallTest, ThePictureShowsTheWallAndTheParticlesOverIt) {
    kit.Show(kWall);
    kit.Step(240);
    const ScreenKit::Picture picture = kit.Draw();
    ASSERT_EQ(picture.Height, 456u);
    // Brick red fills most of the frame; no white left of the clear colour.
    EXPECT_GT(picture.Count(0, 0, 640, 456, 0x6A3A24, 40), 640 * 456 / 2);
    EXPECT_EQ(picture.Count(0, 0, 640, 456, 0xFFFFFF, 0), 0);
    // No step runs between the two drawings, so equal pixels show that drawing alone does not move
    // the particles or change the wall.
    const ScreenKit::Picture again = kit.Draw();
    EXPECT_EQ(picture.Rgb, again.Rgb);
}

// The clusters drawn on a recording device: only those shown, alive and
// unlit, each between depth test and depth writing switched off and both
// put back as they were.
TEST_F(MenuWallTest, EachClusterIsDrawnWithDepthOffAndTheStatesRestored) {
    kit.Show(kWall);
    kit.Step(180);
    FParticleSystem* system = wall->GetParticleSystem();
    ASSERT_NE(system, nullptr);
    // The loop below and the lit case index clusters 0 and 1 directly, so the count is fixed here
    // first.
    ASSERT_EQ(system->GetClusterCount(), 2);
    int alive = 0;
    for (int i = 0; i < 2; i++) alive += system->GetCluster(i)->GetParticleCount(0) > 0 ? 1 : 0;
    ASSERT_GE(alive, 1);
    FParticleCluster* first = system->GetCluster(0);
    // Cluster 0 must be among the live ones, since the hidden case expects exactly one draw fewer
    // than the live count.
    ASSERT_GT(first->GetParticleCount(0), 0);
    auto* shader = static_cast<FWiiShader*>(first->GetShader());
    const uint32_t shaderFlags = shader->GetWiiShaderFlags();
    struct Case {
        const char* What;
        bool Hide;       // cluster 0 hidden
        bool Lit;        // cluster 0's shader lit
        int DepthTest;   // the device's states before
        int DepthWrite;
        int Drawn;
    };
    // The starting states differ between cases so that a wall putting back fixed values, such as
    // both on, would fail the second and third.
    const std::vector<Case> cases = {
        {"every live cluster, depth on", false, false, 1, 1, alive},
        {"every live cluster, test on and writing off", false, false, 1, 0, alive},
        {"the first hidden", true, false, 0, 1, alive - 1},
        {"the first lit", false, true, 1, 1, alive - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FTestGraphicsDevice* device = new (nullptr, FName("Device"), FName::NONE, 0) FTestGraphicsDevice();
        device->Enable(FGraphicsDevice::STATE_DEPTHTEST, c.DepthTest);
        device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, c.DepthWrite);
        // Forgets the two Enable calls just made; they would otherwise stand at the head of the
        // recorded order.
        device->m_Calls.clear();
        if (c.Hide) first->SetClusterFlags(first->GetClusterFlags() | FParticleCluster::Flag::Hidden);
        // The shader is shared by both clusters: lit, neither is drawn.
        if (c.Lit) shader->SetWiiShaderFlags(shaderFlags & ~uint32_t(FWiiShader::FLAG_UNLIT));
        int drawn = 0;
        {
            // The scene lives only in this block, so it is gone before the device's calls are read
            // and the device is released.
            FScene scene(device, kit.game->GetUICamera());
            drawn = wall->DrawClusters(&scene);
        }
        // Cluster and shader outlive the case while the device does not, so their flags are put
        // back here for the next one.
        first->SetClusterFlags(first->GetClusterFlags() & ~uint32_t(FParticleCluster::Flag::Hidden));
        shader->SetWiiShaderFlags(shaderFlags);
        // Lighting a shared shader stops both clusters, so 0 replaces the table's number. With
        // separate shaders the table's value, one fewer than the live count, would hold.
        const int expected = c.Lit && system->GetCluster(1)->GetShader() == shader ? 0 : c.Drawn;
        EXPECT_EQ(drawn, expected);
        // The depth switches and the draws, in order.
        std::vector<std::string> seen;
        for (const std::string& call : device->m_Calls) {
            // A match at position 0 is a prefix test. The mesh call's arguments are dropped, while
            // the Enable calls keep their value because the order and the restored states are both
            // compared.
            if (call.rfind("DrawMesh", 0) == 0) seen.push_back("DrawMesh");
            if (call.rfind("Enable 2 ", 0) == 0 || call.rfind("Enable 3 ", 0) == 0) seen.push_back(call);
        }
        std::vector<std::string> wanted;
        // Each cluster gives five entries. With the test on and writing off, one cluster reads
        // Enable 2 0, Enable 3 0, DrawMesh, Enable 2 1, Enable 3 0, and two live clusters repeat
        // that in full, so the states are restored between draws and not just at the end.
        for (int i = 0; i < expected; i++) {
            for (const char* call : {"Enable 2 0", "Enable 3 0", "DrawMesh"}) wanted.push_back(call);
            wanted.push_back("Enable 2 " + std::to_string(c.DepthTest));
            wanted.push_back("Enable 3 " + std::to_string(c.DepthWrite));
        }
        EXPECT_EQ(seen, wanted);
        // Checked apart from the call list, so the states are also proved unchanged when nothing
        // was drawn and the list is empty.
        EXPECT_EQ(device->IsEnabled(FGraphicsDevice::STATE_DEPTHTEST), c.DepthTest);
        EXPECT_EQ(device->IsEnabled(FGraphicsDevice::STATE_DEPTHWRITE), c.DepthWrite);
        device->Release();
    }
}

}  // namespace zbwiiuicontextwalltest
