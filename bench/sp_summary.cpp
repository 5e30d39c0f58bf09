// The single-player result page's drawn frame against drawing its two models
// and its element tree directly. The game starts as a run with the profile
// chosen starts it (the start-up configuration, the built-in start-up files,
// this build's disc); the page is opened with a solved level's record and
// left to count its rows and bring in its button board. Its frame is what it
// does for a drawn step while active: the board's pose from its bones (the
// hover bounce writes them), the page and the board drawn with the UI camera
// and the element tree. Drawn directly: the same pose, the same two model
// instances and the same tree, nothing else. Each step of a round times both
// after the game's own step, each first on every other step; the best round
// of each (in the thread's processor time) counts.
// Goal: at most 1.2 times the direct drawing; the program fails above it.
#include <cstdio>

#include "bench/benchprogram.h"
#include "bench/threadtime.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/graphics/scene.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiisummarysp.h"
#include "game/ui/zbwiiuicontextspsummary.h"

namespace {

const int kSteps = 120;
const int kRounds = 7;

const wchar_t* const kSearchPatterns[] = {
    L"Banner/*.ovs", L"Common/*.ovs", L"UI/*.ovs", L"Systems/*.ovs", L"Themes/*.ovs", L"Parts/*.ovs", L"Tools/*.ovs",
};

int Fail(const char* what) {
    std::fprintf(stderr, "sp_summary: %s\n", what);
    return 1;
}

// Drawn directly: the board posed from its bones, both models with the UI
// camera (the board 0.5 lower), then the element tree.
void Direct(ZBWiiGame* game, ZBWiiUIContextSPSummary* page, FModel* pageModel, FModel* boardModel) {
    FViewport* viewport = game->GetMainViewport();
    FScene scene(viewport->GetGraphicsDevice(), game->GetUICamera());
    FtPoseSkeletalParts(boardModel, page->GetBoardInstance());
    game->DrawModelInstance(&scene, pageModel, page->GetPageInstance(), FMatrix4::IDENTITY, game->GetUILight());
    FMatrix4 drop;
    FtMatrixTranslation(&drop, 0.0f, -ZBWiiUIContextSPSummary::kBoardDrop, 0.0f);
    game->DrawModelInstance(&scene, boardModel, page->GetBoardInstance(), drop, game->GetUILight());
    page->ZBWiiUIContext::Render(&scene);
}

int Run(ZBWiiGame* game) {
    int64_t step = 0;
    const bool started = BenchStepUntil(game, &step, [&] {
        return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0;
    }, true);
    if (!started) return Fail("the start-up steps do not end");
    if (!game->GetUIContext(ZBWiiUIContextSPSummary::kScreenId)) {
        if (ZBWiiUIContext* made =
                static_cast<ZBWiiUIContext*>(game->CreateUIContext(ZBWiiUIContextSPSummary::kScreenId))) {
            game->SetUIContext(ZBWiiUIContextSPSummary::kScreenId, made);
            made->Release();
            made->SetGlobalEventHandler(game);
            made->Init(game);
        }
    }
    auto* page = dynamic_cast<ZBWiiUIContextSPSummary*>(game->GetUIContext(ZBWiiUIContextSPSummary::kScreenId));
    if (!page) return Fail("the game has no result page");
    if (!BenchStepUntil(game, &step, [&] { return page->IsJobDone() != 0; }, true) || !page->IsBuilt()) {
        return Fail("the result page is not built");
    }
    // A solved level with two parts saved and one bonus: seven rows to count.
    ZBWiiSummarySP* summary = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiSummarySP();
    summary->Init(game, 1, 1, 2, 10.0f, 0);
    page->SetLevelSummary(summary);
    summary->Release();
    game->NextUIContext(0, ZBWiiUIContextSPSummary::kScreenId, ZBWiiUIContextSPSummary::SET_CHAPTER);
    if (!BenchStepUntil(game, &step, [&] { return page->GetBoardState() == ZBWiiUIContextSPSummary::BOARD_SHOWN; },
                        true)) {
        return Fail("the result page does not bring in its buttons");
    }
    FModel* pageModel = page->GetPageInstance() ? page->GetPageInstance()->GetModel() : nullptr;
    FModel* boardModel = page->GetBoardInstance() ? page->GetBoardInstance()->GetModel() : nullptr;
    if (!pageModel || !boardModel) return Fail("the result page has no models");
    FViewport* viewport = game->GetMainViewport();
    double screenBest = 1e9, directBest = 1e9;
    for (int round = 0; round < kRounds; round++) {
        double screenTime = 0.0, directTime = 0.0;
        for (int i = 0; i < kSteps; i++) {
            BenchWholeStep(game, step++, true);
            auto frame = [&] {
                page->PreDraw();
                FScene scene(viewport->GetGraphicsDevice(), game->GetUICamera());
                page->Render(&scene);
            };
            TimeInTurns(i, frame, &screenTime, [&] { Direct(game, page, pageModel, boardModel); }, &directTime);
        }
        if (page->GetState() != ZBWiiUIContext::DISPLAY_SHOWN) return Fail("the page left its active state");
        if (screenTime < screenBest) screenBest = screenTime;
        if (directTime < directBest) directBest = directTime;
    }
    std::printf("result page, rows counted, buttons shown; %d frames, best of %d rounds each\n", kSteps, kRounds);
    std::printf("page frame (board pose, page, board, tree): %8.1f us\n", screenBest / kSteps * 1e6);
    std::printf("drawn directly (the same):                  %8.1f us\n", directBest / kSteps * 1e6);
    const double ratio = screenBest / directBest;
    std::printf("ratio: %.2f (goal: at most 1.2)\n", ratio);
    return ratio <= 1.2 ? 0 : 1;
}

}  // namespace

int main() {
    BenchProgramEngine engine(kSearchPatterns, true);
    return BenchRunGame("sp_summary", Run);
}
