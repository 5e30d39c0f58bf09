// The level choice's frame while the first chapter's paper comes in, against
// posing and drawing the paper instance alone. The game starts as a run with
// a chosen profile starts it (the start-up configuration, the built-in
// start-up files, this build's disc) and opens the level choice of the first
// chapter; with no menu scroll in the picture the screen stays in its intro,
// and its intro is started again every kRestart steps (outside the timing) so
// the paper's open clip always moves. The screen's frame is what it does for
// one drawn step of its intro: its tick, its drawing preparation (the clip
// advanced by the running time, the paper posed) and its drawing (the paper
// through the game's renderer, the panel of ten buttons). Alone: the paper
// posed from its skeleton and drawn with the same scene, nothing else. Each
// step of a round times both, after the game's own step, so a busy machine
// slows both alike, and each goes first on every other step; the best round
// of each (in the thread's processor time) counts.
// Goal: at most 1.3 times the paper alone; the program fails above it.
#include <cstdio>

#include "bench/benchprogram.h"
#include "bench/threadtime.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/scene.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiuicontextsplevelselect.h"

namespace {

using Screen = ZBWiiUIContextSPLevelSelect;
const int kSteps = 120;
const int kRounds = 7;
// Steps of one intro before it is started again: the open clip (0.5 s) is
// still moving by then.
const int kRestart = 24;

int Fail(const char* what) {
    std::fprintf(stderr, "level_choice: %s\n", what);
    return 1;
}

// The paper posed and drawn, as the screen draws it.
void Alone(ZBWiiGame* game, Screen* screen) {
    FViewport* viewport = game->GetMainViewport();
    FScene scene(viewport->GetGraphicsDevice(), game->GetUICamera());
    FtPoseSkeletalParts(screen->GetPaperModel(0), screen->GetPaperInstance(0));
    game->DrawModelInstance(&scene, screen->GetPaperModel(0), screen->GetPaperInstance(0), FMatrix4::IDENTITY,
                            game->GetUILight());
}

int Run(ZBWiiGame* game) {
    int64_t step = 0;
    const bool started = BenchStepUntil(game, &step, [&] {
        return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0;
    }, true);
    if (!started) return Fail("the start-up steps do not end");
    game->InitProfiles();
    game->SetActiveProfile(0);
    auto* screen = dynamic_cast<Screen*>(game->GetUIContext(18));
    if (!screen) return Fail("the game has no level choice");
    if (!BenchStepUntil(game, &step, [&] { return screen->IsJobDone() != 0; }, true) || !screen->IsBuilt()) {
        return Fail("the level choice is not built");
    }
    if (!screen->GetPaperModel(0) || !screen->GetPaperInstance(0)) return Fail("the first chapter's paper is missing");
    game->NextUIContext(17, 18, 0);
    if (screen->GetState() != ZBWiiUIContext::DISPLAY_INTRO) return Fail("the level choice does not come in");
    FSkeletalAnimation* clip = screen->GetIntroClip(0);
    if (!clip) return Fail("the paper has no open clip");
    FViewport* viewport = game->GetMainViewport();
    double screenBest = 1e9, aloneBest = 1e9;
    for (int round = 0; round < kRounds; round++) {
        double screenTime = 0.0, aloneTime = 0.0;
        for (int i = 0; i < kSteps; i++) {
            if (i % kRestart == 0) screen->PlayIntro();
            BenchWholeStep(game, step++, true);
            if (clip->ClipState == FAnimation::CLIPSTATE_DEAD) {
                return Fail("the paper stopped before the intro was started again");
            }
            auto frame = [&] {
                screen->Tick(kBenchStep);
                screen->PreDraw();
                FScene scene(viewport->GetGraphicsDevice(), game->GetUICamera());
                screen->Render(&scene);
            };
            TimeInTurns(i, frame, &screenTime, [&] { Alone(game, screen); }, &aloneTime);
        }
        if (screenTime < screenBest) screenBest = screenTime;
        if (aloneTime < aloneBest) aloneBest = aloneTime;
    }
    if (screen->GetState() != ZBWiiUIContext::DISPLAY_INTRO) return Fail("the screen left its intro");
    std::printf("level choice, the first chapter's paper coming in; %d frames, best of %d rounds each\n", kSteps,
                kRounds);
    std::printf("screen frame (tick, clip, pose, paper, panel): %8.1f us\n", screenBest / kSteps * 1e6);
    std::printf("paper alone (pose, paper):                     %8.1f us\n", aloneBest / kSteps * 1e6);
    const double ratio = screenBest / aloneBest;
    std::printf("ratio: %.2f (goal: at most 1.3)\n", ratio);
    return ratio <= 1.3 ? 0 : 1;
}

}  // namespace

int main() {
    BenchProgramEngine engine(kBenchDiscPatterns, true);
    return BenchRunGame("level_choice", Run);
}
