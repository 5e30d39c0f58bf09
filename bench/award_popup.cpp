// The award pop-up's drawn frame against drawing its panel and the award's
// model directly. The game starts as a run with the profile chosen starts it
// (the start-up configuration, the built-in start-up files, this build's
// disc) and one award is raised; the awards object shows the pop-up. Its
// frame is what it does for a drawn step while shown: the slide's place,
// the panel in the window's scene and the model in its own viewport through
// its camera. Drawn directly: the same element tree and the same model in
// the same viewport, nothing else. Each step of a round times both after
// the game's own step, each first on every other step; every round is one
// showing's first two seconds; the best round of each (in the thread's
// processor time) counts.
// Goal: at most 1.2 times the direct drawing; the program fails above it.
#include <cstdio>

#include "bench/benchprogram.h"
#include "bench/threadtime.h"
#include "engine/app/model.h"
#include "engine/app/viewport.h"
#include "engine/graphics/scene.h"
#include "engine/input/inputdevice.h"
#include "engine/render/graphicsdevice.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/usermanager.h"
#include "engine/ui/canvas.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiawards.h"
#include "game/ui/zbwiiuicontextawardpopup.h"

namespace {

const int kSteps = 120;
const int kRounds = 7;
const int kAward = 5;

const wchar_t* const kSearchPatterns[] = {
    L"Banner/*.ovs", L"Common/*.ovs", L"UI/*.ovs", L"Systems/*.ovs", L"Themes/*.ovs", L"Parts/*.ovs", L"Tools/*.ovs",
};

int Fail(const char* what) {
    std::fprintf(stderr, "award_popup: %s\n", what);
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

// Drawn directly: the panel's element tree in the window's scene, the
// award's model in its viewport through the pop-up's camera, the depth test
// off around both.
void Direct(ZBWiiGame* game, ZBWiiUIContextAwardPopUp* popup) {
    FViewport* viewport = game->GetMainViewport();
    FGraphicsDevice* device = viewport->GetGraphicsDevice();
    FScene window(device, game->GetUICamera());
    FScene own(device, popup->GetCamera());
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);
    popup->ZBWiiUIContext::Render(&window);
    FGraphicsDevice::Viewport saved{};
    device->GetViewport(&saved);
    device->SetViewport(popup->GetModelViewport());
    FMatrix4 lift, world;
    FtMatrixTranslation(&lift, 0.0f, -0.1f, 0.0f);
    FtMatrixMultiply(&world, &lift, &popup->GetModelRotation());
    game->DrawModel(&own, popup->GetAwardModel(), world, game->GetUILight(), nullptr, 0, nullptr, 0);
    device->SetViewport(saved);
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);
}

int Run(ZBWiiGame* game) {
    int64_t step = 0;
    const bool started = BenchStepUntil(game, &step, [&] {
        return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0;
    }, true);
    if (!started) return Fail("the start-up steps do not end");
    ZBWiiAwards* awards = game->GetAwards();
    if (!awards || !BenchStepUntil(game, &step, [&] { return awards->IsReady(); }, true)) return Fail("the game has no awards");
    auto* popup = dynamic_cast<ZBWiiUIContextAwardPopUp*>(Screen(game, ZBWiiUIContextAwardPopUp::kScreenId));
    if (!popup) return Fail("the game has no award pop-up");
    if (!BenchStepUntil(game, &step, [&] { return popup->IsJobDone() != 0; }, true) || !popup->IsBuilt()) {
        return Fail("the award pop-up is not built");
    }
    awards->RaiseAward(kAward);
    FViewport* viewport = game->GetMainViewport();
    double screenBest = 1e9, directBest = 1e9;
    for (int round = 0; round < kRounds; round++) {
        // Each round in one showing: slid in, then two seconds of its four.
        if (round > 0) popup->PlayIntro();
        if (!BenchStepUntil(game, &step, [&] { return popup->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, true) ||
            !popup->GetAwardModel()) {
            return Fail("the award pop-up does not show its award");
        }
        double screenTime = 0.0, directTime = 0.0;
        for (int i = 0; i < kSteps; i++) {
            BenchWholeStep(game, step++, true);
            auto frame = [&] {
                popup->PreDraw();
                FScene scene(viewport->GetGraphicsDevice(), game->GetUICamera());
                popup->Render(&scene);
            };
            TimeInTurns(i, frame, &screenTime, [&] { Direct(game, popup); }, &directTime);
        }
        if (popup->GetState() != ZBWiiUIContext::DISPLAY_SHOWN) return Fail("the pop-up left its shown state");
        if (screenTime < screenBest) screenBest = screenTime;
        if (directTime < directBest) directBest = directTime;
    }
    std::printf("award pop-up, award %d shown; %d frames, best of %d rounds each\n", kAward, kSteps, kRounds);
    std::printf("pop-up frame (slide, panel, model in its viewport): %8.1f us\n", screenBest / kSteps * 1e6);
    std::printf("drawn directly (panel, model):                      %8.1f us\n", directBest / kSteps * 1e6);
    const double ratio = screenBest / directBest;
    std::printf("ratio: %.2f (goal: at most 1.2)\n", ratio);
    return ratio <= 1.2 ? 0 : 1;
}

}  // namespace

int main() {
    BenchProgramEngine engine(kSearchPatterns, true);
    return BenchRunGame("award_popup", Run);
}
