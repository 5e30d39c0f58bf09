// The professor's ten seconds at 60 Hz against the same work done directly.
// The game starts as the program starts it (the built-in start-up files,
// this build's disc), its start-up steps install the professor and load his
// clips, and he stands in his base loop. His ten seconds are 600 steps of
// his tick, his drawing preparation (the pose rebuilt when his 25-a-second
// accumulator fills: the clips updated, the face weights, the palettes and
// the skinning) and his drawing (the switches saved, the depth cleared, the
// figure drawn, the switches restored). Done directly: the same clips
// updated at the same steps, the same face weights, FtPoseSkeletalParts and
// the same drawing, nothing else. Each round runs both, in turns, so a busy
// machine slows both alike; the best round of each (in the thread's
// processor time) counts.
// Goal: at most 1.15 times the direct work; the program fails above it.
#include <cstdio>

#include "bench/benchprogram.h"
#include "bench/threadtime.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/scene.h"
#include "engine/math/vector4.h"
#include "engine/render/graphicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiprofessor.h"

namespace {

const int kSteps = 600;  // ten seconds at 60 Hz
const int kRounds = 7;

int Fail(const char* what) {
    std::fprintf(stderr, "professor_pose: %s\n", what);
    return 1;
}

// His clip restarted from its beginning with its flag word.
void Restart(FAnimation* clip) {
    if (!clip) return;
    const uint32_t flags = clip->ClipFlags;
    clip->Reset();
    clip->ClipFlags = flags;
}

// Ten seconds of the same work without the professor: the base clips, the
// face weights, the pose at the accumulator's steps, and each step's drawing.
void Direct(ZBWiiGame* game, ZBWiiProfessor* professor) {
    FSkeletalAnimation* body = professor->GetBodyAnimation(0);
    FMorphAnimation* face = professor->GetFaceAnimation(0);
    Restart(body);
    Restart(face);
    FSkeletalModel* model = professor->GetModel();
    FSkeletalModelInstance* instance = professor->GetInstance();
    auto* head = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, professor->GetHeadPart()));
    FGraphicsDevice* device = game->GetMainViewport()->GetGraphicsDevice();
    FMatrix4 place;
    FtMatrixTranslation(&place, ZBWiiProfessor::kPlaceX, 0.0f, 0.0f);
    float clock = 0.0f, accumulator = 0.0f;
    bool dirty = true;
    for (int i = 0; i < kSteps; i++) {
        accumulator += ZBWiiProfessor::kPoseRate * kBenchStep;
        clock += kBenchStep;
        if (accumulator >= 1.0f) {
            dirty = true;
            accumulator = 0.0f;
        }
        if (dirty) {
            body->Update(clock);
            face->Update(clock);
            face->UpdateMorphPalette(head->GetMorphPalettePtr(), int(head->GetMorphPaletteCount()));
            FtPoseSkeletalParts(model, instance);
            dirty = false;
        }
        FScene scene(device, game->GetUICamera());
        const int blending = device->IsEnabled(FGraphicsDevice::STATE_ALPHABLEND);
        const int depth = device->IsEnabled(FGraphicsDevice::STATE_DEPTHTEST);
        device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
        device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);
        device->Clear(0x6, FVector4(0.0f, 0.0f, 0.0f, 0.0f));
        game->DrawModelInstance(&scene, model, instance, place, game->GetUILight());
        device->Enable(FGraphicsDevice::STATE_ALPHABLEND, blending);
        device->Enable(FGraphicsDevice::STATE_DEPTHTEST, depth);
    }
}

// His own ten seconds in the base loop.
void Professor(ZBWiiProfessor* professor) {
    professor->SetProfessorState(ZBWiiProfessor::STATE_BASE);
    for (int i = 0; i < kSteps; i++) {
        professor->Tick(kBenchStep);
        professor->PreDraw();
        professor->Render(nullptr);
    }
}

int Run(ZBWiiGame* game) {
    int64_t step = 0;
    const bool started = BenchStepUntil(
        game, &step,
        [&] { return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0; },
        true);
    if (!started) return Fail("the start-up steps do not end");
    ZBWiiProfessor* professor = game->GetProfessor();
    if (!professor) return Fail("the game has no professor");
    if (!BenchStepUntil(game, &step, [&] { return professor->IsAllReady(); }, true)) {
        return Fail("the professor's clips do not load");
    }
    if (!professor->GetInstance() || professor->GetHeadPart() < 0 || !professor->GetBodyAnimation(0) ||
        !professor->GetFaceAnimation(0)) {
        return Fail("the professor has no figure, face or base clips");
    }
    double professorBest = 1e9, directBest = 1e9;
    for (int round = 0; round < kRounds; round++) {
        double professorTime = 0.0, directTime = 0.0;
        if (round % 2 == 0) {
            professorTime = Seconds([&] { Professor(professor); });
            directTime = Seconds([&] { Direct(game, professor); });
        } else {
            directTime = Seconds([&] { Direct(game, professor); });
            professorTime = Seconds([&] { Professor(professor); });
        }
        if (professorTime < professorBest) professorBest = professorTime;
        if (directTime < directBest) directBest = directTime;
    }
    std::printf("the professor in his base loop: %d steps at 60 Hz, best of %d rounds each\n", kSteps, kRounds);
    std::printf("his ticks, poses and drawings:       %8.1f us a step\n", professorBest / kSteps * 1e6);
    std::printf("the same poses and drawings directly: %8.1f us a step\n", directBest / kSteps * 1e6);
    const double ratio = professorBest / directBest;
    std::printf("ratio: %.3f (goal: at most 1.15)\n", ratio);
    return ratio <= 1.15 ? 0 : 1;
}

}  // namespace

int main() {
    BenchProgramEngine engine(kBenchDiscPatterns, true);
    return BenchRunGame("professor_pose", Run);
}
