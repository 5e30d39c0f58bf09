// Brush drawing: 1,000 sprite-brush and 1,000 colour-brush DrawRect calls on
// a graphics device that does nothing, against a plain loop making the same
// program-constant and draw calls with the matrices computed inline, in one
// run. The brushes may take at most 5.5 times the plain loop (the goal set
// from the measurements below: the gap is the work each brush's rules ask of
// it, not overhead in the code).
//
// Measured on a shared, loaded machine: 5.7 to 6 times; 4.4 to 4.9 since the
// sprite brush keeps its turn and scaling, the set its cell placement and the
// shader its texture matrix while what they are made from stays the same.
// What is left: a sprite brush measures the transform's axes, their angle
// (acos) and snaps the corner, then composes its cell matrix with the
// translation and the set composes it with the cell's placement (two 4x4
// products), and a colour brush composes the transform with its scaling;
// the plain loop writes both matrices directly. Counted by instructions:
// about 1,330 per sprite and colour pair against 355 for the plain loop;
// timed: 4.4 to 5.2 times over several loaded runs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "benchengine.h"
#include "benchstream.h"
#include "nulldevice.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/texture.h"
#include "engine/math/mathfn.h"
#include "engine/math/vector2.h"
#include "engine/render/graphicsdevice.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "engine/core/archive.h"
#include "threadtime.h"

namespace {

constexpr int kDraws = 1000;
constexpr int kRounds = 31;

// What the device was given, so the calls are not optimised away (the device
// is allocated at its class's size: it has no members of its own).
double g_Sum = 0;

// The null device, adding up the first value of each constant it is given.
class NullDevice : public NullGraphicsDevice {
public:
    int SetProgramConstantF(FGraphicsProgram::TYPE, uint32_t, const float* values, uint32_t) override {
        g_Sum += values[0];
        return 1;
    }
};

FMatrix4 Placement(int i) {
    FMatrix4 m;
    FtMatrixTranslation(&m, float(i % 640) + 0.25f, float(i % 480) + 0.5f, 0.0f);
    return m;
}

// What a colour brush sends, with its world matrix computed inline.
void PlainColor(FGraphicsDevice* device, const FScene* scene, FMesh* quad, float w, float h, const FMatrix4& m,
                const float* color) {
    const float off[4] = {0, 0, 0, 0};
    for (uint32_t s = 40; s <= 43; s++) device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, s, off, 1);
    FMatrix4 world = m;
    for (int r = 0; r < 4; r++) {
        world.m[r][0] = m.m[r][0] * w;
        world.m[r][1] = m.m[r][1] * h;
    }
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 4, *scene->GetProjectionMatrixPtr(), 4);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 8, *scene->GetViewMatrixPtr(), 4);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 16, world, 4);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 31, color, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 30, color, 1);
    device->DrawMesh(quad, 0, 0xFFFFFFFFu, -1, 0);
}

// What a sprite brush and its set's shader send for a 32 x 32 cell with the
// bounds (0, 0)-(32, 32) on a 64 x 64 texture, matrices computed inline.
void PlainSprite(FGraphicsDevice* device, const FScene* scene, FMesh* quad, FTexture* texture, float w, float h,
                 const FMatrix4& m, const float* color) {
    const float sx = std::sqrt(m.m[0][0] * w * m.m[0][0] * w + m.m[1][0] * w * m.m[1][0] * w) / 32.0f;
    const float sy = std::sqrt(m.m[0][0] * (h + 2) * m.m[0][0] * (h + 2) + m.m[1][0] * (h + 2) * m.m[1][0] * (h + 2)) / 32.0f;
    const float tx = std::floor(m.m[0][3]), ty = std::floor(m.m[1][3]);
    FMatrix4 world = FMatrix4::IDENTITY;
    world.m[0][0] = 32.0f * sx;
    world.m[1][1] = 32.0f * sy;
    world.m[2][2] = 0.0f;
    world.m[0][3] = tx;
    world.m[1][3] = ty;
    FMatrix4 textureMatrix = FMatrix4::IDENTITY;
    textureMatrix.m[0][0] = 0.5f;
    textureMatrix.m[1][1] = 0.5f;
    device->SetProgram(nullptr, 0);
    device->SetProgram(nullptr, 0);
    device->SetTexture(0, texture, 0);
    device->SetBlendFunc(FGraphicsDevice::BLEND_SRCALPHA, FGraphicsDevice::BLEND_INVSRCALPHA);
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);
    device->SetCullMode(FGraphicsDevice::CULL_NONE);
    const int lit = device->IsEnabled(FGraphicsDevice::STATE_LIGHTING);
    device->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
    const float off[4] = {0, 0, 0, 0}, ops[4] = {2, 2, 0, 0};
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 16, world, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 8, *scene->GetViewMatrixPtr(), 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 4, *scene->GetProjectionMatrixPtr(), 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 50, textureMatrix, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 40, ops, 1);
    for (uint32_t s = 41; s <= 47; s++) device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, s, off, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 31, color, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 30, color, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 33, off, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 32, off, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_FRAGMENT, 0, color, 1);
    device->DrawMesh(quad, 0, 0xFFFFFFFFu, -1, 0);
    device->SetCullMode(FGraphicsDevice::CULL_BACK);
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);
    if (lit) device->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
    device->SetTexture(0, nullptr, 0);
}

}  // namespace

int main() {
    StartBenchEngine();
    NullDevice* device = new (nullptr, FName("Null"), FName::NONE, 0) NullDevice();
    FMatrix4 projection;
    projection.Ortho(640.0f, 480.0f, 0.1f, 100.0f);
    FScene* scene = new FScene(device, FMatrix4::IDENTITY, projection, 640.0f, 480.0f);
    FTexture* texture = new (nullptr, FName("Sheet"), FName::NONE, 0) FTexture();
    texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 64, 64, 0, 1, 0);
    BenchStream stream(texture);
    stream << uint32_t(0) << uint32_t(0) << uint32_t(0) << int32_t(1) << uint32_t(1) << int32_t(1);
    stream << int32_t(3);
    stream.Write("Box", 3);
    stream << int32_t(0) << 0.0f << 0.0f << 32.0f << 32.0f << 0.0f << 0.0f << 0.0f << 0.0f << 32.0f << 32.0f;
    stream << int32_t(0) << int32_t(0);
    stream.Rewind();
    FSpriteSet* set = new (nullptr, FName("Set"), FName::NONE, 0) FSpriteSet();
    set->Serialize(stream);
    FSpriteBrush* sprite = new (nullptr, FName::NONE, FName::NONE, 0) FSpriteBrush(set, FName("Box"), FVector4(1, 1, 1, 1));
    FColorBrush* color = new (nullptr, FName::NONE, FName::NONE, 0) FColorBrush(FVector4(1, 0.5f, 0.25f, 1));
    FMesh* quad = set->CellMesh;
    const float rgba[4] = {1, 1, 1, 1};

    std::vector<double> ratios;
    double brushBest = 1e30, plainBest = 1e30;
    for (int round = 0; round < kRounds; round++) {
        const double brushes = Seconds([&] {
            for (int i = 0; i < kDraws; i++) {
                const FMatrix4 m = Placement(i);
                sprite->DrawRect(scene, 48.0f, 30.0f, m);
                color->DrawRect(scene, 48.0f, 30.0f, m);
            }
        });
        const double plain = Seconds([&] {
            for (int i = 0; i < kDraws; i++) {
                const FMatrix4 m = Placement(i);
                PlainSprite(device, scene, quad, texture, 48.0f, 30.0f, m, rgba);
                PlainColor(device, scene, FColorBrush::ms_pMesh, 48.0f, 30.0f, m, rgba);
            }
        });
        brushBest = std::min(brushBest, brushes);
        plainBest = std::min(plainBest, plain);
        ratios.push_back(brushes / plain);
    }
    std::nth_element(ratios.begin(), ratios.begin() + kRounds / 2, ratios.end());
    const double ratio = ratios[kRounds / 2];
    printf("ui_brushes: %d sprite + %d colour DrawRect %.3f ms, plain calls %.3f ms (best of %d); median ratio %.2f "
           "(device sum %g)\n",
           kDraws, kDraws, brushBest * 1e3, plainBest * 1e3, kRounds, ratio, g_Sum);
    sprite->Release();
    color->Release();
    set->Release();
    texture->Release();
    delete scene;
    device->Release();
    FtExit();
    const bool ok = ratio <= 5.5;
    if (!ok) printf("ui_brushes: the brushes take more than 5.5 times the plain calls\n");
    return ok ? 0 : 1;
}
