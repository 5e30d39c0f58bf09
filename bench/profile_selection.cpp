// The profile selection's overview frame (five empty monitors flickering:
// the screen's Tick with its noise, PreDraw posing the monitors and the
// remote, Render drawing them and the panel) against posing and drawing the
// six skeletal instances alone (the mixer's update, each instance's skin
// palettes from its skeleton, and the game's model drawing of each), both
// through the Wii graphics device with the graphics layer recording the
// calls and rasterising nothing. The screen runs in the game as the program
// makes it, on this build's disc, with no save data (every slot empty).
// Rounds alternate between the two; the best round of each (in the thread's
// processor time) counts. Goal: the frame at most 1.3 times the instances'
// time; both figures and the ratio are printed, and the program fails above it.
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/benchprogram.h"
#include "bench/threadtime.h"
#include "engine/app/model.h"
#include "engine/app/registration.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/storage.h"
#include "engine/graphics/animationmixer.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/skeleton.h"
#include "engine/render/wiishader.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/filesystemwii.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/ui/canvas.h"
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiuicontextprofileselection.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/gxhost.h"
#include "platform/nand/nand.h"
#include "platform/os/os.h"
#include "platform/sc/sc.h"

namespace {

const int kFrames = 600;
const int kRounds = 9;
const float kDt = 1.0f / 60.0f;
const double kGoal = 1.3;
const wchar_t* const kSearchPatterns[] = {L"Common/*.ovs", L"UI/*.ovs", L"Tools/*.ovs"};


int Fail(const char* what) {
    std::fprintf(stderr, "profile_selection: %s\n", what);
    return 1;
}

// The instance's palettes from its skeleton, as the screen poses them.
void Pose(FSkeletalModelInstance* instance) {
    FModel* model = instance ? instance->GetModel() : nullptr;
    FSkeleton* skeleton = instance ? instance->GetSkeleton() : nullptr;
    if (!model || !skeleton) return;
    for (int i = 0; i < model->GetPartCount(0) && i < instance->GetPartCount(0); i++) {
        const FModel::ModelPart* modelPart = model->GetPart(0, i);
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, i));
        if (!modelPart || !part || modelPart->GetKind() != FModel::KIND_SKELETAL) continue;
        static_cast<const FModel::SkeletalModelPart*>(modelPart)->UpdateMatrixPalette(
            part->GetSkinPalettePtr(), int(part->GetSkinPaletteCount()), skeleton);
    }
}

int Run(ZBWiiGame* game) {
    // The screen made through the game's factory, as its screen group makes it.
    auto* selection = dynamic_cast<ZBWiiUIContextProfileSelection*>(game->GetUIContext(4));
    if (!selection) {
        FUIContext* made = game->CreateUIContext(4);
        selection = dynamic_cast<ZBWiiUIContextProfileSelection*>(made);
        if (!selection) {
            if (made) made->Release();
            return Fail("the game has no profile selection");
        }
        game->SetUIContext(4, selection);
        selection->Release();
        selection->SetGlobalEventHandler(game);
        selection->Init(game);
    }
    BenchFinishLoads();
    if (!selection->IsBuilt() || !selection->IsJobDone()) return Fail("the profile selection did not build");
    selection->InitParameter(-1);
    selection->PlayIntro();
    FViewport* viewport = game->GetMainViewport();
    FCanvas* canvas = viewport->GetCanvas();
    FGraphicsDevice* device = viewport->GetGraphicsDevice();
    FCamera* camera = game->GetUICamera();
    if (!canvas || !device || !camera) return Fail("no canvas, graphics device or UI camera");
    FScene scene(device, camera);
    auto frame = [&]() {
        selection->Tick(kDt);
        selection->PreDraw();
        selection->Render(&scene);
    };
    for (int i = 0; i < 120; i++) frame();
    if (selection->GetState() != ZBWiiUIContext::DISPLAY_SHOWN) return Fail("the overview does not take input");
    FSkeletalModelInstance* instances[6] = {};
    for (int n = 0; n < 5; n++) instances[n] = selection->GetInstance(n);
    instances[5] = selection->GetRemoteInstance();
    for (FSkeletalModelInstance* instance : instances) {
        if (!instance || !instance->GetModel()) return Fail("a monitor or the remote has no instance");
    }
    FAnimationMixer* mixer = selection->GetMixer();
    const FShader::Light light = game->GetUILight();
    auto alone = [&]() {
        mixer->Update();
        for (FSkeletalModelInstance* instance : instances) Pose(instance);
        for (FSkeletalModelInstance* instance : instances) {
            game->DrawModelInstance(&scene, instance->GetModel(), instance, FMatrix4::IDENTITY, light);
        }
    };
    GXHostSetDrawing(false);
    double frameBest = 1e9, aloneBest = 1e9;
    for (int round = 0; round < kRounds; round++) {
        const double f = Seconds([&] {
            for (int i = 0; i < kFrames; i++) frame();
        });
        const double a = Seconds([&] {
            for (int i = 0; i < kFrames; i++) alone();
        });
        if (f < frameBest) frameBest = f;
        if (a < aloneBest) aloneBest = a;
    }
    GXHostSetDrawing(true);
    const double ratio = frameBest / aloneBest;
    std::printf("profile selection overview, five empty monitors; %d frames, best of %d rounds each\n", kFrames,
                kRounds);
    std::printf("frame (flicker, PreDraw, Render): %8.1f us\n", frameBest / kFrames * 1e6);
    std::printf("six instances posed and drawn:     %8.1f us\n", aloneBest / kFrames * 1e6);
    std::printf("ratio: %.2f (goal: at most %.1f)\n", ratio, kGoal);
    return ratio <= kGoal ? 0 : 1;
}

}  // namespace

int main() {
    int result = 0;
    {
        BenchProgramEngine engine(kSearchPatterns);
        ZBWiiGame* game = BenchProgramEngine::MakeGame();
        if (!game || !game->Init() || !game->GetMainViewport()) {
            result = Fail("the game cannot be made as the program makes it");
        } else {
            FStorage::StaticLoadStorage(L"UI\\uiprofileselection.ovs", 0, 0);
            result = Run(game);
        }
        if (game) {
            game->Exit();
            game->Release();
        }
    }
    return result;
}
