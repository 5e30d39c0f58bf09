// The front end's back layers as the program draws them, on the game made
// as the program makes it (the start-up configuration, the built-in
// start-up files, this build's disc), once its start-up steps have run.
//
// 1. The menu wall standing with its particles steady: its tick and its
//    drawing (the wall's model, then every cluster it draws), against the
//    same particles' tick, the same model drawn and the same clusters' mesh
//    rebuilt and drawn by their shader's ambient pass, called directly in
//    the wall's scene. Goal: the wall at most 1.2 times the direct calls.
// 2. The menu scroll standing (active, its skins kept) in front of the
//    wall: the program's whole step, against the same step without the
//    scroll. Goal: at most 1.1 times undrawn, 1.35 drawn (below).
//
// Rounds alternate between the two sides so a busy machine slows both
// alike; the best round of each (the thread's processor time) counts. Each
// comparison is timed drawn (the host's graphics layer rasterising) and
// undrawn (every drawing call made, nothing rasterised, as a run without
// picture output); the figures, ratios and goals are printed, and the
// program ends with 1 when a ratio is above its goal: the wall's drawn, the
// scroll's undrawn (1.1) and drawn (1.35, the host's fill of the sheet).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "bench/benchprogram.h"
#include "bench/threadtime.h"
#include "engine/app/registration.h"
#include "engine/app/viewport.h"
#include "engine/core/storage.h"
#include "engine/graphics/scene.h"
#include "engine/input/inputdevice.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/filesystemwii.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/ui/canvas.h"
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextscroll.h"
#include "game/ui/zbwiiuicontextwall.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/gxhost.h"
#include "platform/nand/nand.h"
#include "platform/os/os.h"
#include "platform/sc/sc.h"

namespace {

const int kSteps = 240;
const int kRounds = 9;
const double kWallGoal = 1.2;
// The scroll's own work per step: the undrawn step. Drawn, the host's
// graphics layer fills the sheet and its rods, most of the picture, in
// software: that fill, not the scroll's code, sets the drawn goal (1.24 to
// 1.28 measured).
const double kScrollGoal = 1.1;
const double kScrollDrawnGoal = 1.35;

int Fail(const char* what) {
    std::fprintf(stderr, "front_end_wall: %s\n", what);
    return 1;
}

// The clusters the wall draws, drawn as it draws them but called directly.
void DrawClustersDirectly(FParticleSystem* system, FScene* scene, FGraphicsDevice* device) {
    for (int32_t i = 0; i < system->GetClusterCount(); i++) {
        FParticleCluster* cluster = system->GetCluster(i);
        if (!ZBWiiUIContextWall::StaticDrawsCluster(cluster)) continue;
        cluster->UpdateMesh(FMatrix4::IDENTITY, scene->m_InverseViewMatrix, 0, 0);
        const int32_t faces = cluster->GetFaceCount(0);
        if (faces <= 0 || !cluster->GetMesh()) continue;
        FShader::Mesh record;
        std::memset(static_cast<void*>(&record), 0, sizeof record);
        record.MeshResource = cluster->GetMesh();
        record.FaceCount = uint32_t(faces);
        record.WorldMatrix = FMatrix4::IDENTITY;
        record.TintColor = FVector4(1.0f, 1.0f, 1.0f, 1.0f);
        device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);
        device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 0);
        static_cast<FWiiShader*>(cluster->GetShader())->DrawAmbientPass(scene, &record, 1, sizeof record);
    }
}

int Run(ZBWiiGame* game) {
    int64_t step = 0;
    // The start-up steps the title would queue, queued at once.
    game->QueueStartUpSteps();
    if (!BenchStepUntil(game, &step, [&] {
            ZBWiiUIContext* scroll = game->GetUIContext(5);
            return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0 &&
                   scroll && scroll->IsJobDone();
        })) {
        return Fail("the start-up steps do not end");
    }
    auto* wall = dynamic_cast<ZBWiiUIContextWall*>(game->GetUIContext(2));
    auto* scroll = dynamic_cast<ZBWiiUIContextScroll*>(game->GetUIContext(5));
    if (!wall || !wall->GetParticleSystem()) return Fail("the game has no wall with its particles");
    if (!scroll || !scroll->IsBuilt()) return Fail("the game has no scroll built from the disc");
    game->NextUIContext(0, 2, 0);
    game->NextUIContext(2, 5, 0);
    if (!BenchStepUntil(game, &step, [&] { return scroll->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; })) {
        return Fail("the scroll does not unroll");
    }
    // Ten seconds: the particles are steady.
    for (int i = 0; i < 600; i++) BenchWholeStep(game, step++);

    FViewport* viewport = game->GetMainViewport();
    FGraphicsDevice* device = viewport->GetGraphicsDevice();
    // The scene the window draws the screens in, as the game's drawing does.
    FScene* ui = game->GetUIScene();
    if (!ui) return Fail("the game has no scene for its screens");
    FParticleSystem* system = wall->GetParticleSystem();
    int drawn = 0;
    for (int32_t i = 0; i < system->GetClusterCount(); i++) {
        drawn += ZBWiiUIContextWall::StaticDrawsCluster(system->GetCluster(i)) ? 1 : 0;
    }
    // Each comparison drawn (the host's graphics layer rasterising) and
    // undrawn (every drawing call made, nothing rasterised: a run without
    // picture output).
    double wallBest[2] = {1e9, 1e9}, directBest[2] = {1e9, 1e9};
    double scrollBest[2] = {1e9, 1e9}, bareBest[2] = {1e9, 1e9};
    for (int drawn = 0; drawn < 2; drawn++) {
        GXHostSetDrawing(drawn == 0);
        BestOfRounds(
            kRounds,
            [&] {
                for (int i = 0; i < kSteps; i++) {
                    wall->Tick(kBenchStep);
                    wall->Render(ui);
                }
            },
            [&] {
                for (int i = 0; i < kSteps; i++) {
                    system->Tick(kBenchStep, 0);
                    FScene scene(device, game->GetUICamera());
                    game->DrawModelInstance(&scene, wall->GetMenuModel(), wall->GetModelInstance(), FMatrix4::IDENTITY,
                                            game->GetUILight());
                    DrawClustersDirectly(system, &scene, device);
                }
            },
            &wallBest[drawn], &directBest[drawn]);
        // Whole steps with the scroll standing, against the same steps with
        // the scroll left out of the window's ticks and drawing: a screen
        // without a model costs the window next to nothing.
        BestOfRounds(
            kRounds,
            [&] {
                for (int i = 0; i < kSteps; i++) BenchWholeStep(game, step++);
            },
            [&] {
                scroll->UIContextFlags &= ~uint32_t(FUIContext::FLAG_VISIBLE | FUIContext::FLAG_ACTIVE);
                for (int i = 0; i < kSteps; i++) BenchWholeStep(game, step++);
                scroll->UIContextFlags |= uint32_t(FUIContext::FLAG_VISIBLE | FUIContext::FLAG_ACTIVE);
            },
            &scrollBest[drawn], &bareBest[drawn]);
    }
    GXHostSetDrawing(true);
    if (scroll->GetState() != ZBWiiUIContext::DISPLAY_SHOWN) return Fail("the scroll left its active state");

    const double wallRatio = wallBest[0] / directBest[0];
    const double scrollRatio = scrollBest[1] / bareBest[1];
    const double scrollDrawnRatio = scrollBest[0] / bareBest[0];
    std::printf("%d steps, best of %d rounds each; the wall draws %d of %d clusters\n", kSteps, kRounds, drawn,
                system->GetClusterCount());
    for (int d = 0; d < 2; d++) {
        std::printf("%s:\n", d == 0 ? "drawn" : "undrawn (the calls made, nothing rasterised)");
        std::printf("  wall, tick and drawing:                   %9.2f us\n", wallBest[d] / kSteps * 1e6);
        std::printf("  its particles, model and clusters direct: %9.2f us  ratio %.2f (goal %.1f)\n",
                    directBest[d] / kSteps * 1e6, wallBest[d] / directBest[d], kWallGoal);
        std::printf("  whole step, the scroll standing:          %9.2f us\n", scrollBest[d] / kSteps * 1e6);
        std::printf("  whole step, a screen without a model:     %9.2f us  ratio %.2f (goal %.1f)\n",
                    bareBest[d] / kSteps * 1e6, scrollBest[d] / bareBest[d], d == 0 ? kScrollDrawnGoal : kScrollGoal);
    }
    return wallRatio <= kWallGoal && scrollRatio <= kScrollGoal && scrollDrawnRatio <= kScrollDrawnGoal ? 0 : 1;
}

}  // namespace

int main() {
    int result = 0;
    {
        BenchProgramEngine engine(kBenchDiscPatterns);
        ZBWiiGame* game = BenchProgramEngine::MakeGame();
        // The front end's screens, the wall among them, as a run without a level makes them.
        if (game) game->SetFrontEnd(1);
        if (!game || !game->Init() || !game->GetMainViewport()) {
            result = Fail("the game cannot be made as the program makes it");
        } else {
            result = Run(game);
        }
        if (game) {
            game->Exit();
            game->Release();
        }
    }
    return result;
}
