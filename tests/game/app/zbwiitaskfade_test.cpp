// The picture behind a level's task dims while the task (and the
// multiplayer countdown) shows, and confirming the task (the countdown's last
// moments) brightens it again: the level runs once the brightening is over,
// whatever stage the dimming had reached when the confirmation came, in the
// multiplayer and the single-player mode alike.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/class.h"
#include "engine/render/zbwiirenderer.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimultiplayermode.h"
#include "game/app/zbwiisingleplayermode.h"
#include "support/game/playworld.h"

namespace zbwiitaskfadetest {

TEST(TaskFade, ConfirmingTheTaskBrightensThePictureWhateverStageItsDimmingHasReached) {
    constexpr uint32_t kFrozen = ZBWiiPlayMode::RENDER_FROZEN;
    const struct Case {
        const char* what;
        uint32_t flags;       // the renderer's flags as the last moments come
        int dimmingSteps;     // steps of dimming before them
    } cases[] = {
        {"the backdrop not drawn yet", ZBWiiPlayMode::RENDER_CAPTURE, 0},
        {"dimming under way", ZBWiiPlayMode::RENDER_DIMMING, 12},
        {"dark", ZBWiiPlayMode::RENDER_DIMMING, 45},
    };
    // Each world registers the classes anew: a mode's class is looked up in its world.
    for (const bool multiplayer : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(multiplayer ? "multiplayer: " : "single-player: ") + c.what);
        PlayWorld world;
        ZBWiiGame* game = world.game;
        FClass* modeClass =
            multiplayer ? ZBWiiMultiPlayerMode::StaticGetClass() : ZBWiiSinglePlayerMode::StaticGetClass();
        ZBWiiPlayMode* mode = static_cast<ZBWiiPlayMode*>(
            FObject::StaticConstructObject(modeClass, game, FName::NONE, FName::NONE, 0));
        ASSERT_NE(mode, nullptr);
        ASSERT_EQ(mode->Init(game, 0), 1);
        game->InstallCurrentMode(mode);
        ZBWiiRenderer* renderer = dynamic_cast<ZBWiiRenderer*>(game->GetRenderer());
        ASSERT_NE(renderer, nullptr);
        renderer->ClearFlags(kFrozen | ZBWiiPlayMode::RENDER_CAPTURE);
        renderer->RaiseFlags(c.flags);
        for (int i = 0; i < c.dimmingSteps; i++) mode->Tick(1.0f / 60.0f, 0);
        if (c.dimmingSteps >= 30) {
            EXPECT_EQ(renderer->GetFlags() & kFrozen, uint32_t(ZBWiiPlayMode::RENDER_DARK)) << "dimmed to dark";
        }
        const float dimmed = mode->GetFadeTimer();
        mode->EventTaskConfirmed(nullptr, nullptr);
        if (c.flags == ZBWiiPlayMode::RENDER_DIMMING && c.dimmingSteps < 30) {
            EXPECT_FLOAT_EQ(mode->GetFadeTimer(), ZBWiiPlayMode::kFadeSeconds - dimmed)
                << "the brightening starts at the brightness the dimming reached";
        }
        // Half a second of brightening, and a step.
        for (int i = 0; i < 31; i++) mode->Tick(1.0f / 60.0f, 0);
        EXPECT_EQ(renderer->GetFlags() & (kFrozen | ZBWiiPlayMode::RENDER_CAPTURE), 0u)
            << "the level runs: the picture is neither dimmed nor waiting to be captured";
        game->InstallCurrentMode(nullptr);
        mode->Exit();
        mode->Release();
    }
}

}  // namespace zbwiitaskfadetest
