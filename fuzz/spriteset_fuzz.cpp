// Fuzz target for the sprite-set reader. Each input is read as a stored
// sprite set in both byte orders, its texture references resolved to a fixed
// table (a 16 x 16 texture and one without texels); then every look-up,
// GetAnimationPose at several times, and DrawCell (with and without margins)
// and DrawPose of every index on a device that does nothing.
//
// Built only with -DORVIX_FUZZ=ON and clang (see fuzz/README.md).
#include <cmath>
#include <limits>

#include "engine/math/matrix4.h"
#include "fuzz/uifuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    uifuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace uifuzz;
    const float times[] = {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    const FRect margins[] = {FRect(0, 0, 0, 0), FRect(1, 2, 3, 4), FRect(-5, 0, 100, 0)};
    for (bool little : {false, true}) {
        Bytes archive(data, size, little, {g_apTextures[0], g_apTextures[1]});
        FSpriteSet* set = new (nullptr, FName("Fuzz"), FName::NONE, 0) FSpriteSet();
        set->Serialize(archive);
        const int cells = set->Cells.GetCount(), poses = set->Poses.GetCount();
        const int animations = set->Animations.GetCount();
        for (int c = -1; c <= cells && c < 64; c++) {
            if (c >= 0 && c < cells) set->FindCell(set->Cells[c].Name);
            set->DrawCell(g_pScene, c, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), nullptr, 0);
            for (const FRect& m : margins) set->DrawCell(g_pScene, c, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), &m, 0);
        }
        for (int p = -1; p <= poses && p < 64; p++) set->DrawPose(g_pScene, p, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), 0);
        for (int a = -1; a <= animations && a < 64; a++) {
            const FName name = set->GetAnimationName(a);
            if (name != FName::NONE) set->FindAnimation(name);
            for (float t : times) set->GetAnimationPose(a, t);
        }
        set->Release();
    }
    Settle();
    return 0;
}
