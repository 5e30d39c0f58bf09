// The editor's wind menu drawn while its arrow turns, against drawing its
// element tree directly. The game starts as a run with the profile chosen
// starts it (the start-up configuration, the built-in start-up files, this
// build's disc); player 0's wind menu is built and opened in its corner, and
// every step turns its arrow by one direction step as another player's drag
// turns it. Its frame is what it does for a drawn step while active: the
// arrow's turn about the middle of its box from the layout matrices, and
// the element tree. Drawn directly: the same tree with the arrow's turn
// left as it was, nothing else. Each step of a round times both after the
// game's own step, each first on every other step; the best round of each
// (in the thread's processor time) counts.
// Goal: at most 1.2 times the direct drawing; the program fails above it.
#include <cstdio>

#include "bench/benchprogram.h"
#include "bench/threadtime.h"
#include "engine/app/viewport.h"
#include "engine/graphics/scene.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiuicontextmenueditorwind.h"

namespace {

const int kSteps = 120;
const int kRounds = 7;
const uint32_t kScreen = 45;

const wchar_t* const kSearchPatterns[] = {
    L"Banner/*.ovs", L"Common/*.ovs", L"UI/*.ovs", L"Systems/*.ovs", L"Themes/*.ovs", L"Parts/*.ovs", L"Tools/*.ovs",
};

int Fail(const char* what) {
    std::fprintf(stderr, "editor_settings: %s\n", what);
    return 1;
}

int Run(ZBWiiGame* game) {
    int64_t step = 0;
    const bool started = BenchStepUntil(game, &step, [&] {
        return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0;
    }, true);
    if (!started) return Fail("the start-up steps do not end");
    if (!game->GetUIContext(kScreen)) {
        if (ZBWiiUIContext* made = static_cast<ZBWiiUIContext*>(game->CreateUIContext(kScreen))) {
            game->SetUIContext(kScreen, made);
            made->Release();
            made->SetGlobalEventHandler(game);
            made->Init(game);
        }
    }
    auto* menu = dynamic_cast<ZBWiiUIContextMenuEditorWind*>(game->GetUIContext(kScreen));
    if (!menu) return Fail("the game has no wind menu");
    menu->InitWindMenu(0);
    if (!BenchStepUntil(game, &step, [&] { return menu->IsJobDone() != 0; }, true) || !menu->IsBuilt()) {
        return Fail("the wind menu is not built");
    }
    menu->SetMenuPosition(1);
    game->NextUIContext(0, kScreen, 0);
    if (!BenchStepUntil(game, &step, [&] { return menu->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, true)) {
        return Fail("the wind menu does not open");
    }
    FViewport* viewport = game->GetMainViewport();
    double screenBest = 1e9, directBest = 1e9;
    float angle = 0.0f;
    for (int round = 0; round < kRounds; round++) {
        double screenTime = 0.0, directTime = 0.0;
        for (int i = 0; i < kSteps; i++) {
            BenchWholeStep(game, step++, true);
            angle += menu->GetStepAngle();
            menu->SetDirectionAngle(angle);
            auto frame = [&] {
                menu->PreDraw();
                FScene scene(viewport->GetGraphicsDevice(), game->GetUICamera());
                menu->Render(&scene);
            };
            auto direct = [&] {
                FScene scene(viewport->GetGraphicsDevice(), game->GetUICamera());
                menu->ZBWiiUIContext::Render(&scene);
            };
            TimeInTurns(i, frame, &screenTime, direct, &directTime);
        }
        if (menu->GetState() != ZBWiiUIContext::DISPLAY_SHOWN) return Fail("the menu left its active state");
        if (screenTime < screenBest) screenBest = screenTime;
        if (directTime < directBest) directBest = directTime;
    }
    std::printf("wind menu, arrow turning a step a frame; %d frames, best of %d rounds each\n", kSteps, kRounds);
    std::printf("menu frame (arrow's turn, tree): %8.1f us\n", screenBest / kSteps * 1e6);
    std::printf("tree drawn directly:             %8.1f us\n", directBest / kSteps * 1e6);
    const double ratio = screenBest / directBest;
    std::printf("ratio: %.2f (goal: at most 1.2)\n", ratio);
    return ratio <= 1.2 ? 0 : 1;
}

}  // namespace

int main() {
    BenchProgramEngine engine(kSearchPatterns, true);
    return BenchRunGame("editor_settings", Run);
}
