// The customise menu's tilting-tube drag: drag steps of the tube's angle
// slider that are not refused, in a level of 200 parts, through the menu's
// drag handler (the guard, the parent test, the old value, Customize, the
// overlap test) against the same Customize and OverlapTest calls made
// directly. The game starts as a run starts it (the start-up configuration,
// the built-in start-up files, this build's disc); the level holds 199
// crates in a row and the tube apart from them; player one's menu is built
// and shown with the tube as the current part. Each step of a round times
// both, each first on every other step; the best round of each (in the
// thread's processor time) counts.
// Goal: at most 1.2 times the direct calls; the program fails above it.
// Measured 1.00 (about 0.6 ms a step either way, nearly all of it the
// overlap test over the level's parts).
#include <cstdio>
#include <cstring>

#include "bench/benchprogram.h"
#include "bench/threadtime.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/slider.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontexteditorcustomize.h"

namespace {

const int kSteps = 2000;
const int kRounds = 7;
const int kParts = 200;
const uint32_t kMenu = 25;

int Fail(const char* what) {
    std::fprintf(stderr, "customise_drag: %s\n", what);
    return 1;
}

int32_t Bits(float v) {
    int32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

int Run(ZBWiiGame* game) {
    int64_t step = 0;
    const bool started = BenchStepUntil(game, &step, [&] {
        return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0;
    }, true);
    if (!started) return Fail("the start-up steps do not end");
    // An empty level of the game's own, then the parts.
    FObject* made = FObject::StaticConstructObject(FLevel::StaticGetClass(), game, FName::NONE, FName::NONE, 0);
    FLevel* level = dynamic_cast<FLevel*>(made);
    if (!level) return Fail("no level can be made");
    game->SetDefaultLevel(level);
    game->SetLevel(ZBWiiGame::LEVEL_DEFAULT);
    made->Release();
    FClass* crate = FClass::StaticFindClass("ZBWiiCrate");
    FClass* tubeClass = FClass::StaticFindClass("ZBWiiTubeTilting");
    if (!crate || !tubeClass) return Fail("the crate or the tilting tube is not registered");
    for (int i = 0; i < kParts - 1; i++) {
        level->SpawnEntity(crate, FName::NONE, nullptr, FVector3(float(i % 20) * 2.0f, float(i / 20) * 2.0f, 0.0f),
                           FQuaternion(0, 0, 0, 1), -1);
    }
    auto* tube = dynamic_cast<ZBWiiPart*>(
        level->SpawnEntity(tubeClass, FName::NONE, nullptr, FVector3(-20.0f, 20.0f, 0.0f), FQuaternion(0, 0, 0, 1), -1));
    if (!tube) return Fail("the tilting tube cannot be spawned");
    BenchFinishLoads();
    for (int i = 0; i < 10; i++) {
        BenchWholeStep(game, step++, true);
        BenchFinishLoads();
    }
    auto* description = dynamic_cast<ZBWiiPartDescription*>(tube->GetDescription());
    const ZBWiiPartDescription::UIEntry* entry = description ? description->GetEntry(FName("Value1"), 0) : nullptr;
    if (!entry) return Fail("the tilting tube has no description with its angle");

    // Player one's menu with the tube.
    if (!game->GetUIContext(kMenu)) {
        if (auto* screen = static_cast<ZBWiiUIContext*>(game->CreateUIContext(kMenu))) {
            game->SetUIContext(kMenu, screen);
            screen->Release();
            screen->SetGlobalEventHandler(game);
            screen->Init(game);
        }
    }
    auto* menu = dynamic_cast<ZBWiiUIContextEditorCustomize*>(game->GetUIContext(kMenu));
    if (!menu) return Fail("the game has no customise menu");
    menu->InitCustomizeMenu(0);
    if (!BenchStepUntil(game, &step, [&] { return menu->IsJobDone() != 0; }, true) || !menu->IsBuilt()) {
        return Fail("the customise menu is not built");
    }
    FUserManager* users = FtGetUserManager();
    FUser* user = users ? users->GetUser(0) : nullptr;
    auto* data = user ? dynamic_cast<ZBWiiUserData*>(user->GetUserData()) : nullptr;
    if (!data) return Fail("player one has no player record");
    data->SetPartCurrent(tube, -1);
    game->NextUIContext(0, kMenu, 0);
    if (!BenchStepUntil(game, &step, [&] { return menu->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, true)) {
        return Fail("the customise menu does not open");
    }
    FUIElement* panel = menu->GetPanel(ZBWiiUIContextEditorCustomize::PANEL_TUBE);
    FUIElement* slider = panel ? panel->FindChild(FName("TubeAngleSlider")) : nullptr;
    if (!slider || menu->GetCustomizedPart() != tube) return Fail("the menu does not show the tube's angle");

    // The angles the drags step through: the slider's values within its range.
    const float low = entry->SliderMinValue, high = entry->SliderMaxValue;
    const float stepSize = entry->SliderStepSize > 0.0f ? entry->SliderStepSize : 1.0f;
    const int count = int((high - low) / stepSize) + 1;
    if (count < 2) return Fail("the tube's angle has no range");
    const FName key("Value1");
    FSlider::DragEventArgs drag;
    drag.User = user;
    // The menu's drags reach the tube (the guard lets player one's through).
    drag.Value = low;
    menu->EventDragSlider(slider, &drag);
    const int32_t first = tube->GetCustomizeValue(key);
    drag.Value = low + stepSize;
    menu->EventDragSlider(slider, &drag);
    if (tube->GetCustomizeValue(key) == first) return Fail("the menu's drags do not reach the tube");
    double menuBest = 1e9, directBest = 1e9;
    int refused = 0;
    for (int round = 0; round < kRounds; round++) {
        double menuTime = 0.0, directTime = 0.0;
        for (int i = 0; i < kSteps; i++) {
            const float angle = low + stepSize * float(i % count);
            drag.Value = angle;
            auto direct = [&] {
                const int32_t old = tube->GetCustomizeValue(key);
                ZBWiiPart::CustomizeValue value;
                value.Value = Bits(angle);
                tube->Customize(key, value);
                if (tube->OverlapTest(nullptr, 4, 0, nullptr)) {
                    value.Value = old;
                    tube->Customize(key, value);
                    refused++;
                }
            };
            TimeInTurns(i, [&] { menu->EventDragSlider(slider, &drag); }, &menuTime, direct, &directTime);
        }
        if (menuTime < menuBest) menuBest = menuTime;
        if (directTime < directBest) directBest = directTime;
    }
    if (refused) return Fail("a drag step was refused: the tube overlaps a crate");
    std::printf("tilting tube's angle in a level of %d parts; %d drag steps, best of %d rounds each\n", kParts,
                kSteps, kRounds);
    std::printf("through the menu's drag handler: %8.3f us\n", menuBest / kSteps * 1e6);
    std::printf("Customize and OverlapTest:       %8.3f us\n", directBest / kSteps * 1e6);
    const double ratio = menuBest / directBest;
    std::printf("ratio: %.2f (goal: at most 1.2)\n", ratio);
    return ratio <= 1.2 ? 0 : 1;
}

}  // namespace

int main() {
    BenchProgramEngine engine(kBenchDiscPatterns, true);
    return BenchRunGame("customise_drag", Run);
}
