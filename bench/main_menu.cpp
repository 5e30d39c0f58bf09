// The main menu's frame against its model alone. The game starts as a run
// with a chosen profile starts it (the start-up configuration, the built-in
// start-up files, this build's disc) and opens the wall, the scroll and the
// main menu; a scripted remote then grabs the crank and circles the pointer
// round it while another sign bounces as if hovered. The menu's frame is
// what the screen does for one drawn step in its active state: its tick
// (the crank's turning, the interact clip, the bones' rest matrices and
// their hover and pulse effects) and its drawing (the skin palettes, the
// model through the game's renderer, the panel). The model alone is the
// interact clip posed, the same palettes built and the same instance drawn
// with the same scene, nothing else. Each step of a round times both, after
// the game's own step, so a busy machine slows both alike; the best round of
// each (in the thread's processor time) counts. Goal: at most 1.5 times the
// model alone; the program fails above it.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "bench/benchprogram.h"
#include "bench/threadtime.h"
#include "engine/app/model.h"
#include "engine/app/registration.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputdevice.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/filesystemwii.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/canvas.h"
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiuicontextmain.h"
#include "platform/dvd/dvd.h"
#include "platform/kpad/kpadscript.h"
#include "platform/nand/nand.h"
#include "platform/os/os.h"
#include "platform/sc/sc.h"

namespace {

const int kSteps = 120;
const int kRounds = 7;
// The step at which the remote grabs the crank, the steps the script runs.
const int64_t kGrab = 900;
const int64_t kScriptSteps = 20000;

int Fail(const char* what) {
    std::fprintf(stderr, "main_menu: %s\n", what);
    return 1;
}

// Remote 0: connected, pointing at the crank's right until the grab, then
// holding A and circling the crank's centre (the picture's pixel (320,
// 361.5)) 40 pixels out, a sixteenth of a turn a step.
void Script(KPADHostScript* script) {
    KPADHostScriptEntry connect{};
    connect.Step = 0;
    connect.Remote = 0;
    connect.Connect = true;
    connect.Device = WPAD_DEV_CORE;
    script->Entries.push_back(connect);
    for (int64_t step = 1; step < kScriptSteps; step++) {
        KPADHostScriptEntry entry{};
        entry.Step = step;
        entry.Remote = 0;
        entry.Connect = false;
        const float a = step < kGrab ? 0.0f : float(step - kGrab) * 3.14159265f / 8.0f;
        entry.Sample.pos.x = (320.0f + 40.0f * std::cos(a)) / 320.0f - 1.0f;
        entry.Sample.pos.y = (361.5f + 40.0f * std::sin(a)) / 228.0f - 1.0f;
        entry.Sample.horizon.x = 1.0f;
        entry.Sample.hold = 0;
        if (step >= kGrab) entry.Sample.hold = KPAD_BUTTON_A;
        script->Entries.push_back(entry);
    }
}

// The model alone: the interact clip posed at the menu's clock, the palettes
// rebuilt as the menu rebuilds them, the instance drawn with the UI camera.
void ModelAlone(ZBWiiGame* game, ZBWiiUIContextMain* menu, float time) {
    FSkeletalAnimation* clip = menu->GetInteractAnimation();
    clip->Update(time);
    auto* instance = static_cast<FSkeletalModelInstance*>(menu->GetModelInstance());
    FModel* model = menu->GetMenuModel();
    FSkeleton* skeleton = instance->GetSkeleton();
    for (int i = 0; i < model->GetPartCount(0) && i < instance->GetPartCount(0); i++) {
        const FModel::ModelPart* modelPart = model->GetPart(0, i);
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, i));
        if (!modelPart || !part || modelPart->GetKind() != FModel::KIND_SKELETAL) continue;
        const int written = static_cast<const FModel::SkeletalModelPart*>(modelPart)
                                ->UpdateMatrixPalette(part->GetSkinPalettePtr(), int(part->GetSkinPaletteCount()),
                                                      skeleton);
        if (written <= 0 || (modelPart->GetPartFlags() & FModel::PART_RIGID_BONE)) continue;
        FMesh* mesh = part->GetMesh() ? part->GetMesh() : modelPart->GetMesh();
        FShader* shader = part->GetShader() ? part->GetShader() : modelPart->GetShader();
        if (!mesh || !shader || !shader->IsKindOf(FWiiShader::StaticGetClass())) continue;
        static_cast<FWiiShader*>(shader)->UpdateSkinningEx(mesh, part->GetSkinPalettePtr(), part->GetMorphPalettePtr(),
                                                           int32_t(part->GetSkinPaletteCount()),
                                                           int32_t(part->GetMorphPaletteCount()), part->GetSubChannelID());
    }
    FViewport* viewport = game->GetMainViewport();
    FScene scene(viewport->GetGraphicsDevice(), game->GetUICamera());
    game->DrawModelInstance(&scene, model, instance, FMatrix4::IDENTITY, game->GetUILight());
}

int Run(ZBWiiGame* game) {
    int64_t step = 0;
    const bool started = BenchStepUntil(game, &step, [&] {
        return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0;
    }, true);
    if (!started) return Fail("the start-up steps do not end");
    FUserManager* users = FtGetUserManager();
    FUser* player = users ? users->FindUser(0) : nullptr;
    if (!player) return Fail("remote 0 has no user");
    player->SetUserState(3);
    game->InitProfiles();
    game->SetActiveProfile(0);
    // The front end as a run with a chosen profile opens it.
    if (!game->GetUIContext(2)) {
        if (ZBWiiUIContext* wall = static_cast<ZBWiiUIContext*>(game->CreateUIContext(2))) {
            game->SetUIContext(2, wall);
            wall->Release();
            wall->SetGlobalEventHandler(game);
            wall->Init(game);
        }
    }
    game->NextUIContext(4, 2, 0);
    game->NextUIContext(4, 5, 0);
    game->NextUIContext(5, 6, 0);
    auto* menu = dynamic_cast<ZBWiiUIContextMain*>(game->GetUIContext(6));
    if (!menu) return Fail("the game has no main menu");
    if (!BenchStepUntil(game, &step, [&] { return menu->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, true)) {
        return Fail("the main menu does not become active");
    }
    if (!BenchStepUntil(game, &step, [&] { return step > kGrab + 8; }, true) || !menu->GetCrankUser()) {
        return Fail("the crank is not grabbed");
    }
    // "Options" bounces as if hovered since the grab.
    const int options = menu->FindMenuButton(ZBWiiUIContextMain::INDEX_OPTIONS);
    FViewport* viewport = game->GetMainViewport();
    double menuBest = 1e9, modelBest = 1e9;
    for (int round = 0; round < kRounds; round++) {
        double menuTime = 0.0, modelTime = 0.0;
        for (int i = 0; i < kSteps; i++) {
            BenchWholeStep(game, step++, true);
            menu->GetMenuButton(options).State = 3;
            menuTime += Seconds([&] {
                menu->Tick(kBenchStep);
                menu->PreDraw();
                FScene scene(viewport->GetGraphicsDevice(), game->GetUICamera());
                menu->Render(&scene);
            });
            const float time = menu->GetAnimTime();
            modelTime += Seconds([&] { ModelAlone(game, menu, time); });
        }
        if (menuTime < menuBest) menuBest = menuTime;
        if (modelTime < modelBest) modelBest = modelTime;
    }
    if (!menu->GetCrankUser() || menu->GetState() != ZBWiiUIContext::DISPLAY_SHOWN) {
        return Fail("the crank was let go during the timing");
    }
    std::printf("main menu, crank held and turning, a sign bouncing; %d frames, best of %d rounds each\n", kSteps,
                kRounds);
    std::printf("menu frame (tick, palettes, model, panel): %8.1f us\n", menuBest / kSteps * 1e6);
    std::printf("model alone (clip, palettes, model):       %8.1f us\n", modelBest / kSteps * 1e6);
    const double ratio = menuBest / modelBest;
    std::printf("ratio: %.2f (goal: at most 1.5)\n", ratio);
    return ratio <= 1.5 ? 0 : 1;
}

}  // namespace

int main() {
    static KPADHostScript script;
    Script(&script);
    KPADHostSetStepHook(KPADHostApplyScript, &script);
    int result = 0;
    {
        BenchProgramEngine engine(kBenchDiscPatterns, true);
        result = BenchRunGame("main_menu", Run);
    }
    KPADHostSetStepHook(nullptr, nullptr);
    return result;
}
