// The ice theme's frames against its skinning alone. The game starts as the
// program starts it (the built-in start-up files, this build's disc), gets
// an empty level in its editing state and loads theme 5 into it. Its 10,000
// frames are the theme's tick and drawing preparation: the scene cycle, the
// water, the sign riding its floe, the thirteen props' clips and palettes
// and the processor skinning of their parts, the windows, the signpost and
// the bird. Done directly: FWiiShader::UpdateSkinningEx on the same parts'
// meshes with their palettes as they stand, nothing else. Each round runs
// both, in turns; the best round of each (in the thread's processor time)
// counts. The theme's frames after the first allocate nothing: the
// engine's memory manager counts the blocks asked for around them.
// Goal: at most 1.5 times the skinning alone, and no allocation.
#include <atomic>
#include <cstdio>

#include "bench/benchprogram.h"
#include "bench/benchthemes.h"
#include "bench/threadtime.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/render/wiishader.h"
#include "engine/system/memmanagerwii.h"
#include "game/app/zbwiigame.h"
#include "game/themes/zbwiiice.h"

namespace {

using benchthemes::CountingMemManager;
using benchthemes::FindLive;
using benchthemes::g_Allocations;
using benchthemes::g_Counting;

const int kFrames = 10000;
const int kRounds = 5;

int Fail(const char* what) {
    std::fprintf(stderr, "ice_frame: %s\n", what);
    return 1;
}

// One skinned part: the model part's mesh and shader, the instance part's palettes.
struct Skinned {
    FMesh* Mesh;
    FWiiShader* Shader;
    FSkeletalModelInstance::SkeletalPart* Part;
};

int CollectSkinned(ZBWiiIce* ice, Skinned* out, int capacity) {
    int count = 0;
    for (int p = 0; p < ZBWiiIce::PROP_COUNT; p++) {
        const ZBWiiTheme::ModelPackage& prop = ice->GetProp(p);
        if (!prop.Model || !prop.Instance) continue;
        for (int i = 0; i < prop.Model->GetPartCount(0) && count < capacity; i++) {
            FModel::ModelPart* part = prop.Model->GetPart(0, i);
            FShader* shader = part ? part->GetShader() : nullptr;
            if (!part || (part->GetPartFlags() & FModel::PART_RIGID_BONE) || !part->GetMesh() || !shader ||
                !shader->IsKindOf(FWiiShader::StaticGetClass())) {
                continue;
            }
            out[count++] = {part->GetMesh(), static_cast<FWiiShader*>(shader),
                            static_cast<FSkeletalModelInstance::SkeletalPart*>(prop.Instance->GetPart(0, i))};
        }
    }
    return count;
}

void Theme(ZBWiiIce* ice) {
    unsigned long long frame = 0;
    for (int i = 0; i < kFrames; i++) {
        ice->Tick(kBenchStep, nullptr, 0);
        ice->PreDraw(++frame);
    }
}

void Direct(const Skinned* parts, int count) {
    for (int i = 0; i < kFrames; i++) {
        for (int p = 0; p < count; p++) {
            const Skinned& s = parts[p];
            s.Shader->UpdateSkinningEx(s.Mesh, s.Part->GetSkinPalettePtr(), s.Part->GetMorphPalettePtr(),
                                       int32_t(s.Part->GetSkinPaletteCount()),
                                       int32_t(s.Part->GetMorphPaletteCount()), s.Part->GetSubChannelID());
        }
    }
}

int Run(ZBWiiGame* game) {
    int64_t step = 0;
    const bool started = BenchStepUntil(
        game, &step,
        [&] { return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0; },
        true);
    if (!started) return Fail("the start-up steps do not end");
    FLevel* level = new (nullptr, FName("IceLevel"), FName::NONE, 0) FLevel();
    level->EnableEditor(1);
    game->SetLevel(level);
    game->LoadTheme(int(ZBWiiIce::THEME));
    BenchFinishLoads();
    ZBWiiIce* ice = FindLive<ZBWiiIce>(level);
    if (!ice) return Fail("theme 5 did not come into the level");
    Skinned parts[128];
    const int count = CollectSkinned(ice, parts, 128);
    if (count == 0) return Fail("the ice theme skins no part");
    g_Allocations = 0;
    g_Counting = true;
    FObject* probe = FObject::StaticConstructObject(FWiiShaderInstance::StaticGetClass(), nullptr, FName::NONE,
                                                    FName::NONE, FObject::FLAG_ANONYMOUS);
    g_Counting = false;
    if (probe) probe->Release();
    if (g_Allocations == 0) return Fail("the allocation count sees no allocation");
    // The first frame may size what it needs.
    ice->Tick(kBenchStep, nullptr, 0);
    ice->PreDraw(0);
    double themeBest = 1e9, directBest = 1e9;
    long allocations = 0;
    for (int round = 0; round < kRounds; round++) {
        double themeTime = 0.0, directTime = 0.0;
        g_Allocations = 0;
        if (round % 2 == 0) {
            g_Counting = true;
            themeTime = Seconds([&] { Theme(ice); });
            g_Counting = false;
            directTime = Seconds([&] { Direct(parts, count); });
        } else {
            directTime = Seconds([&] { Direct(parts, count); });
            g_Counting = true;
            themeTime = Seconds([&] { Theme(ice); });
            g_Counting = false;
        }
        allocations += g_Allocations;
        if (themeTime < themeBest) themeBest = themeTime;
        if (directTime < directBest) directBest = directTime;
    }
    std::printf("the ice theme: %d frames, %d skinned parts, best of %d rounds each\n", kFrames, count, kRounds);
    std::printf("its ticks and drawing preparation: %8.2f us a frame\n", themeBest / kFrames * 1e6);
    std::printf("the same skinning alone:           %8.2f us a frame\n", directBest / kFrames * 1e6);
    const double ratio = themeBest / directBest;
    std::printf("ratio: %.3f (goal: at most 1.5)\n", ratio);
    std::printf("allocations in the theme's frames: %ld (goal: none)\n", allocations);
    game->SetLevel(nullptr);
    level->Empty();
    level->Release();
    return ratio <= 1.5 && allocations == 0 ? 0 : 1;
}

}  // namespace

int main() {
    static CountingMemManager memory;
    BenchProgramEngine engine(kBenchDiscPatterns, true, &memory);
    return BenchRunGame("ice_frame", Run);
}
