// The skin palette of a skeletal part (UpdateMatrixPalette) for a 48-bone
// chain and a 48-bone flat skeleton (every bone a child of the root), against
// a plain loop over copied arrays computing the same palette: world
// transforms parent first, then bind x inverse bind x world per bone.
// Rounds alternate between the two so a busy machine slows both alike; the
// best round of each counts. Goal: at most 1.5 times the plain loop.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/model.h"
#include "engine/app/registration.h"
#include "engine/app/skeletalmodel.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"
#include "benchengine.h"

namespace {

const int kBones = 48;
const int kCalls = 2000;
const int kRounds = 30;

// Elapsed time on a clock that never runs backwards, so time lost to other programs counts as
// well; taking the best round limits that.
double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

FMatrix4 Placed(float x, float y, float angle) {
    FMatrix4 rotation, translation, out;
    FtMatrixRotationZ(&rotation, angle);
    FtMatrixTranslation(&translation, x, y, 0.0f);
    return *FtMatrixMultiply(&out, &rotation, &translation);
}

// The same palette from plain arrays.
void PlainPalette(const std::vector<FMatrix4>& local, const std::vector<int>& parent, const FMatrix4& bind,
                  const std::vector<FMatrix4>& inverse, std::vector<FMatrix4>& world, FMatrix4* palette) {
    // Parents must have lower indices than their children, or a child would multiply by a world
    // matrix left from the previous call. Both skeletons here keep to that.
    for (int i = 0; i < kBones; i++) {
        if (parent[i] >= 0) {
            FtMatrixMultiply(&world[i], &local[i], &world[parent[i]]);
        } else {
            world[i] = local[i];
        }
        // Bind x inverse bind is multiplied afresh for each bone, so a call costs 3 products for
        // each of 47 children and 2 for the root, 143 in all.
        FMatrix4 bound;
        FtMatrixMultiply(&bound, &bind, &inverse[i]);
        FtMatrixMultiply(&palette[i], &bound, &world[i]);
    }
}

// Returns 1 only when the two palettes disagree; the ratio is printed but does not change the
// result.
int Run(bool chain) {
    FSkeleton* skeleton = new (nullptr, FName::NONE, FName::NONE, 0) FSkeleton();
    for (int i = 0; i < kBones; i++) {
        std::string name = "Bone" + std::to_string(i);
        // Bone 7 hangs from Bone6 in the chain and from Bone0 in the flat skeleton, so the depth
        // below the root is 47 or 1.
        std::string parentName = i == 0 ? "" : (chain ? "Bone" + std::to_string(i - 1) : "Bone0");
        skeleton->AddBone(FName(name.c_str()), i == 0 ? FName::NONE : FName(parentName.c_str()));
        skeleton->GetBone(i)->SetTransform(Placed(0.1f * float(i % 5), 1.0f, 0.05f * float(i)));
    }
    FSkeletalModel* model = new (nullptr, FName::NONE, FName::NONE, 0) FSkeletalModel();
    model->AddPart(FName("Skin"), nullptr, nullptr);
    // The cast is unchecked and relies on a skeletal model making skeletal parts.
    FModel::SkeletalModelPart* part = static_cast<FModel::SkeletalModelPart*>(model->GetPart(0, 0));
    part->BindMatrix = Placed(0.5f, 0.0f, 0.1f);
    std::vector<FMatrix4> local(kBones), inverse(kBones), world(kBones);
    std::vector<int> parent(kBones);
    for (int i = 0; i < kBones; i++) {
        // These matrices need not undo the bones' real pose, because only agreement between the
        // two palettes is tested. Each is pushed in bone order, to match the index the plain loop
        // uses.
        inverse[i] = Placed(0.0f, -float(i), -0.02f * float(i));
        part->InverseBindMatrices.PushBack(inverse[i]);
        // Copied once, after every bone is set; the copies stay true because nothing moves the
        // bones during the timing.
        local[i] = skeleton->GetBone(i)->Transform;
        parent[i] = skeleton->GetBone(i)->Parent;
    }

    std::vector<FMatrix4> engine(kBones), plain(kBones);
    // Starting far above any real time lets the first round replace both.
    double engineBest = 1e30, plainBest = 1e30;
    int written = 0;
    for (int round = 0; round < kRounds; round++) {
        auto start = std::chrono::steady_clock::now();
        for (int call = 0; call < kCalls; call++) written = part->UpdateMatrixPalette(engine.data(), kBones, skeleton);
        engineBest = std::min(engineBest, Seconds(start));
        // The clock is restarted so that the engine's calls are not charged to the plain loop.
        start = std::chrono::steady_clock::now();
        for (int call = 0; call < kCalls; call++) PlainPalette(local, parent, part->BindMatrix, inverse, world, plain.data());
        plainBest = std::min(plainBest, Seconds(start));
    }
    float worst = 0.0f;
    for (int i = 0; i < kBones; i++) {
        for (int k = 0; k < 16; k++) {
            // Compares what the last call of each side left, float by float, and keeps the largest
            // gap.
            worst = std::max(worst, std::fabs(static_cast<const float*>(engine[i])[k] - static_cast<const float*>(plain[i])[k]));
        }
    }
    // Released ahead of the check so that both returns below leave nothing held; the check needs
    // only plain values.
    model->Release();
    skeleton->Release();
    // The tolerance leaves room for float rounding, which can build up along 47 chained products.
    if (written != kBones || worst > 1e-3f) {
        fprintf(stderr, "model_palette: the palettes differ (%d entries, largest difference %g)\n", written, worst);
        return 1;
    }
    const char* kind = chain ? "chain" : "flat ";
    // A round's seconds become microseconds per call: 0.004 s over 2000 calls prints as 2.000 us.
    printf("%s, %d bones: UpdateMatrixPalette %8.3f us, plain loop %8.3f us, ratio %.2f (best of %d rounds; goal at most 1.5)\n",
           kind, kBones, engineBest * 1e6 / kCalls, plainBest * 1e6 / kCalls, engineBest / plainBest, kRounds);
    return 0;
}

}  // namespace

int main() {
    // The engine must be up before Run creates names and objects, and FtExit comes after Run has
    // released them.
    StartBenchEngine();
    int result = Run(true);
    // The flat skeleton is timed only if the chain's palettes agreed, so the first failure sets
    // the exit code.
    if (result == 0) result = Run(false);
    FtExit();
    return result;
}
