// The chapter selection's frame while the five signs come in, against posing
// and drawing the five sign instances alone. The game starts as a run with
// a chosen profile starts it (the start-up configuration, the built-in
// start-up files, this build's disc) and opens the chapter selection; with
// no menu scroll in the picture the screen stays in its intro, and its intro
// is started again every kRestart steps (outside the timing) so the five
// intro clips always move. The screen's frame is what it does for one drawn
// step of its intro: its tick, its drawing preparation (the five clips
// advanced by the running time, the five signs posed) and its drawing (the
// five signs through the game's renderer, the panel of five buttons). Alone:
// the five instances posed from the skeletons they point to and drawn with
// the same scene, nothing else. Each step of a round times both, after the
// game's own step, so a busy machine slows both alike, and each goes first
// on every other step; the best round of each (in the thread's processor
// time) counts.
// Goal: at most 1.3 times the signs alone; the program fails above it.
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
#include "game/ui/zbwiiuicontextspchapterselect.h"

namespace {

using Screen = ZBWiiUIContextSPChapterSelect;
const int kSteps = 120;
const int kRounds = 7;
// Steps of one intro before it is started again: the last sign's clip is
// still moving by then.
const int kRestart = 36;

int Fail(const char* what) {
    std::fprintf(stderr, "chapter_select: %s\n", what);
    return 1;
}

// The five instances posed and drawn, as the screen draws them.
void Alone(ZBWiiGame* game, Screen* screen) {
    FViewport* viewport = game->GetMainViewport();
    FScene scene(viewport->GetGraphicsDevice(), game->GetUICamera());
    const FShader::Light light = game->GetUILight();
    for (int i = 0; i < Screen::kChapters; i++) {
        FtPoseSkeletalParts(screen->GetChapterModel(i), screen->GetChapterInstance(i));
        game->DrawModelInstance(&scene, screen->GetChapterModel(i), screen->GetChapterInstance(i), FMatrix4::IDENTITY,
                                light);
    }
}

// A clip of the five still moving.
bool Moving(Screen* screen) {
    for (int i = 0; i < Screen::kChapters; i++) {
        FSkeletalAnimation* clip = screen->GetCurrentAnimation(i);
        if (clip && clip->ClipState != FAnimation::CLIPSTATE_DEAD) return true;
    }
    return false;
}

int Run(ZBWiiGame* game) {
    int64_t step = 0;
    const bool started = BenchStepUntil(game, &step, [&] {
        return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0;
    }, true);
    if (!started) return Fail("the start-up steps do not end");
    game->InitProfiles();
    game->SetActiveProfile(0);
    auto* screen = dynamic_cast<Screen*>(game->GetUIContext(17));
    if (!screen) return Fail("the game has no chapter selection");
    if (!BenchStepUntil(game, &step, [&] { return screen->IsJobDone() != 0; }, true) || !screen->IsBuilt()) {
        return Fail("the chapter selection is not built");
    }
    for (int i = 0; i < Screen::kChapters; i++) {
        if (!screen->GetChapterModel(i) || !screen->GetChapterInstance(i)) return Fail("a chapter sign is missing");
    }
    game->NextUIContext(6, 17, 0);
    if (screen->GetState() != ZBWiiUIContext::DISPLAY_INTRO) return Fail("the chapter selection does not come in");
    FViewport* viewport = game->GetMainViewport();
    double screenBest = 1e9, aloneBest = 1e9;
    for (int round = 0; round < kRounds; round++) {
        double screenTime = 0.0, aloneTime = 0.0;
        for (int i = 0; i < kSteps; i++) {
            if (i % kRestart == 0) screen->PlayIntro();
            BenchWholeStep(game, step++, true);
            if (!Moving(screen)) return Fail("the signs stopped before the intro was started again");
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
    std::printf("chapter selection, the five signs coming in; %d frames, best of %d rounds each\n", kSteps, kRounds);
    std::printf("screen frame (tick, clips, poses, signs, panel): %8.1f us\n", screenBest / kSteps * 1e6);
    std::printf("signs alone (poses, signs):                      %8.1f us\n", aloneBest / kSteps * 1e6);
    const double ratio = screenBest / aloneBest;
    std::printf("ratio: %.2f (goal: at most 1.3)\n", ratio);
    return ratio <= 1.3 ? 0 : 1;
}

}  // namespace

int main() {
    BenchProgramEngine engine(kBenchDiscPatterns, true);
    return BenchRunGame("chapter_select", Run);
}
