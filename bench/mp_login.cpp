// The multiplayer login board's drawn frame against drawing its model and
// its element tree directly. The game starts as a run with the profile
// chosen starts it (the start-up configuration, the built-in start-up files,
// this build's disc); the scroll and the board are opened from the main
// menu's place and left to bring in the board. Its frame is what it does for
// a drawn step while active: the board's pose from its bones, the places'
// icon textures, the board (and the remotes of the players signed in) drawn
// with the UI camera, and the element tree. Drawn directly: the same pose,
// the same instances and the same tree, nothing else. A remote standing on
// the board is not posed again, so only the board's pose counts. Each step
// of a round times both after the game's own step, each first on every other
// step; the best round of each (in the thread's processor time) counts.
// Goal: at most 1.2 times the direct drawing; the program fails above it.
#include <cstdio>

#include "bench/benchprogram.h"
#include "bench/threadtime.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/graphics/scene.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiuicontextmplogin.h"

namespace {

const int kSteps = 120;
const int kRounds = 7;
const uint32_t kScroll = 5;
const uint32_t kMainMenu = 6;

const wchar_t* const kSearchPatterns[] = {
    L"Banner/*.ovs", L"Common/*.ovs", L"UI/*.ovs", L"Systems/*.ovs", L"Themes/*.ovs", L"Parts/*.ovs", L"Tools/*.ovs",
};

int Fail(const char* what) {
    std::fprintf(stderr, "mp_login: %s\n", what);
    return 1;
}

// A screen of the id, made and initialised when the game has none yet.
void Ensure(ZBWiiGame* game, uint32_t id) {
    if (game->GetUIContext(id)) return;
    if (ZBWiiUIContext* made = static_cast<ZBWiiUIContext*>(game->CreateUIContext(id))) {
        game->SetUIContext(id, made);
        made->Release();
        made->SetGlobalEventHandler(game);
        made->Init(game);
    }
}

// Drawn directly: the board posed from its bones, the board and the remotes
// of the players on it with the UI camera, then the element tree.
void Direct(ZBWiiGame* game, ZBWiiUIContextMPLogin* board, FModel* boardModel) {
    FViewport* viewport = game->GetMainViewport();
    FScene scene(viewport->GetGraphicsDevice(), game->GetUICamera());
    FtPoseSkeletalParts(boardModel, board->GetBoardInstance());
    game->DrawModelInstance(&scene, boardModel, board->GetBoardInstance(), FMatrix4::IDENTITY, game->GetUILight());
    for (int r = 0; r < ZBWiiUIContextMPLogin::kPlaces; r++) {
        const ZBWiiUIContextMPLogin::Record& record = board->GetRecord(r);
        FSkeletalModelInstance* remote = record.State ? board->GetRemoteInstance(record.Remote) : nullptr;
        if (remote) game->DrawModelInstance(&scene, remote->GetModel(), remote, FMatrix4::IDENTITY, game->GetUILight());
    }
    board->ZBWiiUIContext::Render(&scene);
}

int Run(ZBWiiGame* game) {
    int64_t step = 0;
    const bool started = BenchStepUntil(game, &step, [&] {
        return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0;
    }, true);
    if (!started) return Fail("the start-up steps do not end");
    Ensure(game, kScroll);
    Ensure(game, ZBWiiUIContextMPLogin::kScreenId);
    auto* board = dynamic_cast<ZBWiiUIContextMPLogin*>(game->GetUIContext(ZBWiiUIContextMPLogin::kScreenId));
    if (!board || !game->GetUIContext(kScroll)) return Fail("the game has no login board or no scroll");
    if (!BenchStepUntil(game, &step, [&] { return board->IsJobDone() != 0; }, true) || !board->IsBuilt()) {
        return Fail("the login board is not built");
    }
    game->NextUIContext(0, kScroll, 0);
    game->NextUIContext(kMainMenu, ZBWiiUIContextMPLogin::kScreenId, -1);
    if (!BenchStepUntil(game, &step, [&] { return board->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, true)) {
        return Fail("the login board does not become active");
    }
    FModel* boardModel = board->GetBoardInstance() ? board->GetBoardInstance()->GetModel() : nullptr;
    if (!boardModel) return Fail("the login board has no model");
    FViewport* viewport = game->GetMainViewport();
    double screenBest = 1e9, directBest = 1e9;
    for (int round = 0; round < kRounds; round++) {
        double screenTime = 0.0, directTime = 0.0;
        for (int i = 0; i < kSteps; i++) {
            BenchWholeStep(game, step++, true);
            auto frame = [&] {
                board->PreDraw();
                FScene scene(viewport->GetGraphicsDevice(), game->GetUICamera());
                board->Render(&scene);
            };
            TimeInTurns(i, frame, &screenTime, [&] { Direct(game, board, boardModel); }, &directTime);
        }
        if (board->GetState() != ZBWiiUIContext::DISPLAY_SHOWN) return Fail("the board left its active state");
        if (screenTime < screenBest) screenBest = screenTime;
        if (directTime < directBest) directBest = directTime;
    }
    std::printf("login board, %d players on it; %d frames, best of %d rounds each\n", board->GetSignedInCount(), kSteps,
                kRounds);
    std::printf("board frame (pose, icons, board, remotes, tree): %8.1f us\n", screenBest / kSteps * 1e6);
    std::printf("drawn directly (the same):                       %8.1f us\n", directBest / kSteps * 1e6);
    const double ratio = screenBest / directBest;
    std::printf("ratio: %.2f (goal: at most 1.2)\n", ratio);
    return ratio <= 1.2 ? 0 : 1;
}

}  // namespace

int main() {
    BenchProgramEngine engine(kSearchPatterns, true);
    return BenchRunGame("mp_login", Run);
}
