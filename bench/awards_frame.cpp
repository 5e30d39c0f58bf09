// The awards screen's frame against drawing its display and the 24 award
// models directly. The game starts as a run with a chosen profile starts it
// (the start-up configuration, the built-in start-up files, this build's
// disc), every award is won and none brand new, and the wall and the awards
// screen are opened. The screen's frame is what it does for one drawn step
// in its active state with all 24 awards shown: its tick, its drawing
// preparation (the display's skin palettes, the places) and its drawing
// (the display, the 24 models, the panel of 24 buttons). Drawn directly:
// the same palettes built, the display's instance and the 24 models drawn
// at the same places with the same scene, nothing else. Each step of a
// round times both, after the game's own step, so a busy machine slows both
// alike, and each goes first on every other step (the second drawing finds
// the depth the first wrote); the best round of each (in the thread's
// processor time) counts.
// Goal: at most 1.2 times the direct drawing; the program fails above it.
#include <cstdio>

#include "bench/benchprogram.h"
#include "bench/threadtime.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputdevice.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/usermanager.h"
#include "engine/ui/canvas.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiawards.h"
#include "game/ui/zbwiiuicontextawards.h"

namespace {

const int kSteps = 120;
const int kRounds = 7;
const float kDt = 1.0f / 60.0f;

const wchar_t* const kSearchPatterns[] = {
    L"Banner/*.ovs", L"Common/*.ovs", L"UI/*.ovs", L"Systems/*.ovs", L"Themes/*.ovs", L"Parts/*.ovs", L"Tools/*.ovs",
};

// The game's step as the program's loop runs a drawn one.
void WholeStep(ZBWiiGame* game, int64_t step) {
    if (FUserManager* users = FtGetUserManager()) users->DispatchEvents();
    FViewport* viewport = game->GetMainViewport();
    if (FInputDevice* input = viewport->GetInputDevice()) input->Tick(kDt);
    if (FSoundDevice* sound = viewport->GetSoundDevice()) sound->Tick(kDt);
    game->PreTick(kDt);
    game->Tick(kDt, uint32_t(step & 1));
    game->PostTick(kDt);
    FCanvas* canvas = viewport->GetCanvas();
    if (canvas && canvas->GraphicsDevice) game->Render(canvas);
    FtUserUpdateAfterStep(step);
}

template <class F>
bool StepUntil(ZBWiiGame* game, int64_t* step, F done) {
    for (int i = 0; i < 12000; i++) {
        if (done()) return true;
        WholeStep(game, (*step)++);
        BenchFinishLoads();
    }
    return done();
}

int Fail(const char* what) {
    std::fprintf(stderr, "awards_frame: %s\n", what);
    return 1;
}

ZBWiiUIContext* Screen(ZBWiiGame* game, uint32_t id) {
    if (!game->GetUIContext(id)) {
        if (ZBWiiUIContext* made = static_cast<ZBWiiUIContext*>(game->CreateUIContext(id))) {
            game->SetUIContext(id, made);
            made->Release();
            made->SetGlobalEventHandler(game);
            made->Init(game);
        }
    }
    return game->GetUIContext(id);
}

// Drawn directly: the display's palettes from its posed skeleton, the
// display and the 24 models at their places.
void Direct(ZBWiiGame* game, ZBWiiUIContextAwards* screen) {
    auto* instance = static_cast<FSkeletalModelInstance*>(screen->GetModelInstance());
    FModel* model = screen->GetMenuModel();
    FtPoseSkeletalParts(model, instance);
    FViewport* viewport = game->GetMainViewport();
    FScene scene(viewport->GetGraphicsDevice(), game->GetUICamera());
    const FShader::Light light = game->GetUILight();
    game->DrawModelInstance(&scene, model, instance, FMatrix4::IDENTITY, light);
    ZBWiiAwards* awards = game->GetAwards();
    for (int i = 0; i < ZBWiiUIContextAwards::kSlotCount; i++) {
        game->DrawModel(&scene, static_cast<FModel*>(awards->GetAward(i)->Model), screen->GetSlot(i).DrawTransform,
                        light, nullptr, 0, nullptr, 0);
    }
}

int Run(ZBWiiGame* game) {
    int64_t step = 0;
    const bool started = StepUntil(game, &step, [&] {
        return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0;
    });
    if (!started) return Fail("the start-up steps do not end");
    game->InitProfiles();
    game->SetActiveProfile(0);
    ZBWiiAwards* awards = game->GetAwards();
    if (!awards || awards->GetAwardCount() != ZBWiiUIContextAwards::kSlotCount) return Fail("the game has no awards");
    for (int i = 0; i < awards->GetAwardCount(); i++) {
        if (!awards->GetAward(i)->Model || !awards->GetAward(i)->Model->IsKindOf(FModel::StaticGetClass())) {
            return Fail("an award has no model");
        }
        awards->GetAward(i)->Flags = ZBWiiAwards::Award::FLAG_ACHIEVED;
    }
    Screen(game, 2);
    auto* screen = dynamic_cast<ZBWiiUIContextAwards*>(Screen(game, 62));
    if (!screen) return Fail("the game has no awards screen");
    if (!StepUntil(game, &step, [&] { return screen->IsJobDone() != 0; }) || !screen->IsBuilt()) {
        return Fail("the awards screen is not built");
    }
    game->NextUIContext(4, 2, 0);
    game->NextUIContext(6, 62, 6);
    if (!StepUntil(game, &step, [&] { return screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; })) {
        return Fail("the awards screen does not become active");
    }
    for (int i = 0; i < ZBWiiUIContextAwards::kSlotCount; i++) {
        if (!screen->GetSlot(i).Shown) return Fail("an award is not shown");
    }
    FViewport* viewport = game->GetMainViewport();
    double screenBest = 1e9, directBest = 1e9;
    for (int round = 0; round < kRounds; round++) {
        double screenTime = 0.0, directTime = 0.0;
        for (int i = 0; i < kSteps; i++) {
            WholeStep(game, step++);
            auto frame = [&] {
                screen->Tick(kDt);
                screen->PreDraw();
                FScene scene(viewport->GetGraphicsDevice(), game->GetUICamera());
                screen->Render(&scene);
            };
            TimeInTurns(i, frame, &screenTime, [&] { Direct(game, screen); }, &directTime);
        }
        if (screenTime < screenBest) screenBest = screenTime;
        if (directTime < directBest) directBest = directTime;
    }
    if (screen->GetState() != ZBWiiUIContext::DISPLAY_SHOWN) return Fail("the screen left its active state");
    std::printf("awards screen, all 24 awards shown; %d frames, best of %d rounds each\n", kSteps, kRounds);
    std::printf("screen frame (tick, palettes, places, display, models, panel): %8.1f us\n",
                screenBest / kSteps * 1e6);
    std::printf("drawn directly (palettes, display, models):                    %8.1f us\n",
                directBest / kSteps * 1e6);
    const double ratio = screenBest / directBest;
    std::printf("ratio: %.2f (goal: at most 1.2)\n", ratio);
    return ratio <= 1.2 ? 0 : 1;
}

}  // namespace

int main() {
    BenchProgramEngine engine(kSearchPatterns, true);
    return BenchRunGame("awards_frame", Run);
}
