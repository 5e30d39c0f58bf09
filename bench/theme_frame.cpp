// The themes' frames against their palettes alone. The game starts as the
// program starts it (the built-in start-up files, this build's disc), gets
// an empty level in its editing state and loads a theme into it: the
// construction room (theme 7), then the green land (theme 4) in a level
// whose level info blows a strong wind from the side. A theme's 10,000
// frames are its tick and drawing preparation (the signpost's turn and
// pose, the digits, the bird's placement and palettes; in the green land
// also the rotor and weathercock in the wind, the tractor's drives and
// smoke, the sky's drift and the props' palettes), the level switching
// between editing and running every 100 frames so the signpost turns and
// the bird flies. Done directly: the same palettes (signpost, bird and
// every prop) rebuilt with FtPoseSkeletalParts, nothing else. Each round
// runs both, in turns; the best round of each (in the thread's processor
// time) counts. A theme's frames after the first allocate nothing: the
// engine's memory manager counts the blocks asked for around them.
// Goal: at most 1.5 times the palettes alone, and no allocation, each theme.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "bench/benchprogram.h"
#include "bench/benchthemes.h"
#include "bench/threadtime.h"
#include "engine/app/level.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/math/quaternion.h"
#include "engine/system/memmanagerwii.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/themes/zbwiiconstructionroom.h"
#include "game/themes/zbwiigreenland.h"

namespace {

using benchthemes::CountingMemManager;
using benchthemes::FindLive;
using benchthemes::g_Allocations;
using benchthemes::g_Counting;

const int kFrames = 10000;
const int kRounds = 5;

int Fail(const char* what) {
    std::fprintf(stderr, "theme_frame: %s\n", what);
    return 1;
}

void Room(FLevel* level, ZBWiiTheme* room) {
    unsigned long long frame = 0;
    for (int i = 0; i < kFrames; i++) {
        if (i % 100 == 0) level->EnableEditor((i / 100) % 2 == 0 ? 1 : 0);
        room->Tick(kBenchStep, nullptr, 0);
        room->PreDraw(++frame);
    }
    level->EnableEditor(1);
}

void Direct(ZBWiiTheme* room) {
    ZBWiiGreenLand* land = room->IsKindOf(ZBWiiGreenLand::StaticGetClass()) ? static_cast<ZBWiiGreenLand*>(room) : nullptr;
    for (int i = 0; i < kFrames; i++) {
        FtPoseSkeletalParts(room->GetSignModel(), room->GetSignInstance());
        FtPoseSkeletalParts(room->GetBirdModel(), room->GetBirdInstance());
        if (!land) continue;
        for (int prop = 0; prop < ZBWiiGreenLand::PROP_COUNT; prop++) {
            FtPoseSkeletalParts(land->GetProp(prop).Model, land->GetProp(prop).Instance);
        }
    }
}

// Loads the theme into a new level (with a windy level info when asked),
// measures its frames against the palettes alone and reports; 0 when both
// goals are met.
int Measure(ZBWiiGame* game, int number, const char* name, bool wind) {
    FLevel* level = new (nullptr, FName("ThemeLevel"), FName::NONE, 0) FLevel();
    level->EnableEditor(1);
    game->SetLevel(level);
    if (wind) {
        FEntity* made = level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr,
                                           FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        if (!made) return Fail("the level info was not made");
        auto* info = static_cast<VURorAvuveDezi*>(made);
        info->SetWindForceLevel(3);
        info->SetWindRotationStep(2);
    }
    game->LoadTheme(number);
    BenchFinishLoads();
    ZBWiiTheme* room = FindLive<ZBWiiTheme>(level);
    if (!room) return Fail("the theme did not come into the level");
    if (!room->GetSignInstance() || !room->GetBirdInstance()) return Fail("the theme has no signpost or bird");
    // The count sees the engine's allocations: a new object is one.
    g_Allocations = 0;
    g_Counting = true;
    FObject* probe = FObject::StaticConstructObject(FWiiShaderInstance::StaticGetClass(), nullptr, FName::NONE,
                                                    FName::NONE, FObject::FLAG_ANONYMOUS);
    g_Counting = false;
    if (probe) probe->Release();
    if (g_Allocations == 0) return Fail("the allocation count sees no allocation");
    // The first frame may size what it needs.
    room->Tick(kBenchStep, nullptr, 0);
    room->PreDraw(0);
    double roomBest = 1e9, directBest = 1e9;
    long allocations = 0;
    for (int round = 0; round < kRounds; round++) {
        double roomTime = 0.0, directTime = 0.0;
        g_Allocations = 0;
        if (round % 2 == 0) {
            g_Counting = true;
            roomTime = Seconds([&] { Room(level, room); });
            g_Counting = false;
            directTime = Seconds([&] { Direct(room); });
        } else {
            directTime = Seconds([&] { Direct(room); });
            g_Counting = true;
            roomTime = Seconds([&] { Room(level, room); });
            g_Counting = false;
        }
        allocations += g_Allocations;
        if (roomTime < roomBest) roomBest = roomTime;
        if (directTime < directBest) directBest = directTime;
    }
    std::printf("%s: %d frames, best of %d rounds each\n", name, kFrames, kRounds);
    std::printf("its ticks and drawing preparation: %8.2f us a frame\n", roomBest / kFrames * 1e6);
    std::printf("the same palettes alone:           %8.2f us a frame\n", directBest / kFrames * 1e6);
    const double ratio = roomBest / directBest;
    std::printf("ratio: %.3f (goal: at most 1.5)\n", ratio);
    std::printf("allocations in the theme's frames: %ld (goal: none)\n", allocations);
    game->SetLevel(nullptr);
    level->Empty();
    level->Release();
    return ratio <= 1.5 && allocations == 0 ? 0 : 1;
}

int Run(ZBWiiGame* game) {
    int64_t step = 0;
    const bool started = BenchStepUntil(
        game, &step,
        [&] { return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0; },
        true);
    if (!started) return Fail("the start-up steps do not end");
    const int room = Measure(game, int(ZBWiiConstructionRoom::THEME), "the construction room", false);
    const int land = Measure(game, int(ZBWiiGreenLand::THEME), "the green land in the wind", true);
    return room | land;
}

}  // namespace

int main() {
    static CountingMemManager memory;
    BenchProgramEngine engine(kBenchDiscPatterns, true, &memory);
    return BenchRunGame("theme_frame", Run);
}
