// Four Mii heads drawn through the Mii manager's DrawModel (the Mii library's
// block drawn with the graphics layer, and the device state given back as the
// renderer does after each head), against four meshes of the same triangle
// count (16: the block and its two eyes) drawn by the game's own model drawing
// (the Wii shader's lit pass through the Wii graphics device), each 10,000
// frames on a 640 x 456 picture. The heads may take at most twice the meshes'
// time; the ratio is printed. With a path as its argument it also writes one
// frame of each as PNG pictures, PATH-heads.png and PATH-meshes.png.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/registration.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/render/graphicsdevicewii.h"
#include "engine/render/viewportwii.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "game/services/zbwiimiimanager.h"
#include "platform/gx/gx.h"
#include "platform/mtx/mtx.h"
#include "platform/vi/viframe.h"
#include "platform/rfl/rfl.h"
#include "threadtime.h"

namespace {

constexpr int kWidth = 640, kHeight = 456;
constexpr int kFrames = 10000;
constexpr int kHeads = 4;
// The renderer's scale from the library's units to the world's.
constexpr float kHeadScale = 0.015f;

// The library's block as a mesh: the same 48 corners, scaled to the world.
FMesh* BuildBlock() {
    RFLCharModel model;
    std::vector<uint8_t> buffer(RFLGetModelBufferSize(128, 1));
    if (RFLInitCharModel(&model, RFL_SOURCE_DEFAULT, nullptr, 0, buffer.data(), 128, 1) != RFL_ERR_SUCCESS) {
        return nullptr;
    }
    FMesh* mesh = new (nullptr, FName::NONE, FName::NONE, 0) FMesh();
    const uint32_t corners = model.vertexCount;
    mesh->SetFaceCount(corners / 3);
    mesh->SetVertexCount(corners);
    FMesh::Attribute* normals = new FMesh::Attribute(FMesh::UsageNormal, FMesh::KIND_FLOAT3, 0);
    normals->SetAttributeCount(corners);
    float* n = static_cast<float*>(normals->GetAttributePtr());
    uint32_t* faces = mesh->GetFaceIndices()->GetIndexPtr();
    for (uint32_t k = 0; k < corners; k++) {
        float v[6];
        std::memcpy(v, buffer.data() + 28 * k, sizeof v);
        *mesh->GetVertexPtr(int(k)) = FVector3(v[0] * kHeadScale, v[1] * kHeadScale, -v[2] * kHeadScale);
        n[3 * k] = v[3], n[3 * k + 1] = v[4], n[3 * k + 2] = -v[5];
        faces[k] = k;
    }
    mesh->AddChannel(normals, mesh->GetFaceIndices(), -1, 0);
    normals->Release();
    return mesh;
}

// Where head k stands: four in a row, 10 units in front of the viewer.
FMatrix4 World(int k) {
    FMatrix4 m;
    FtMatrixTranslation(&m, (float(k) - 1.5f) * 0.8f, 0.0f, 10.0f);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    FtInit(L"", nullptr, nullptr, nullptr, nullptr, families, familyCount);
    FViewportWii* viewport = new (nullptr, FName("Viewport"), FName::NONE, 0) FViewportWii();
    viewport->Init(L"", 0, 0, 0, kWidth, kHeight, nullptr);
    FGraphicsDeviceWii* device = new (nullptr, FName("Device"), FName::NONE, 0) FGraphicsDeviceWii();
    if (!device->Init(viewport, kWidth, kHeight, 32, 1)) {
        printf("the device could not be set up\n");
        return 1;
    }
    // The Mii library on its own colours, without a database: the heads are
    // four of its default faces.
    static uint8_t work[RFL_WORK_SIZE];
    std::string colors;
    for (int i = 0; i < 12; i++) colors += std::to_string(20 * i) + " 90 160\n";
    RFLHostSetDatabaseText("");
    if (RFLInitRes(work, colors.data(), uint32_t(colors.size()), 0) != RFL_ERR_SUCCESS) {
        printf("the Mii library could not be started\n");
        return 1;
    }
    auto* manager = new (nullptr, FName("Mii"), FName::NONE, 0) ZBWiiMiiManager();
    int32_t models[kHeads];
    for (int k = 0; k < kHeads; k++) models[k] = manager->CreateModel(ZBWiiMiiManager::SOURCE_DEFAULT, k);
    FMesh* block = BuildBlock();
    if (!block || models[kHeads - 1] < 0) {
        printf("the heads could not be made\n");
        return 1;
    }

    FMatrix4 perspective;
    C_MTXPerspective(perspective.m, 60, float(kWidth) / kHeight, 1, 100);
    FScene scene(device, FMatrix4::IDENTITY, perspective, kWidth, kHeight);
    auto* material = new (nullptr, FName("Material"), FName::NONE, 0) FWiiShader();
    auto* sun = new (nullptr, FName("Sun"), FName::NONE, 0) FDirectionalLight();
    std::vector<FShader::Mesh> records(kHeads);
    FMatrix4 headMatrices[kHeads];
    for (int k = 0; k < kHeads; k++) {
        FShader::Mesh& r = records[size_t(k)];
        std::memset(&r, 0, sizeof r);
        r.MeshResource = block;
        r.FaceCount = 0xFFFFFFFFu;
        r.WorldMatrix = World(k);
        // The heads' model-view matrix as the renderer gives it: the
        // library's units scaled, the world, the mirror of z the device
        // applies to the meshes, the (identity) view.
        FMatrix4 scale, mirror, m;
        FtMatrixScaling(&scale, kHeadScale, kHeadScale, kHeadScale);
        FtMatrixScaling(&mirror, 1.0f, 1.0f, -1.0f);
        FtMatrixMultiply(&m, &scale, &r.WorldMatrix);
        FtMatrixMultiply(&headMatrices[k], &m, &mirror);
    }
    FShader::Light light = {};
    light.LightObject = sun;
    light.LightTransform = FMatrix4::IDENTITY;

    auto begin = [&]() {
        device->BeginScene();
        device->Clear(7, FVector4(0.2f, 0.2f, 0.3f, 1.0f));
        device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
        device->SetScissorRect({0, 0, kWidth, kHeight});
        device->SetCullMode(FGraphicsDevice::CULL_BACK);
        device->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
    };
    auto end = [&]() {
        device->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
        device->EndScene();
    };
    auto drawHeads = [&]() {
        // In a game frame the renderer's meshes have loaded the scene's
        // projection before the heads come; here it is loaded for them.
        GXSetProjection(perspective.m, GX_PERSPECTIVE);
        for (int k = 0; k < kHeads; k++) {
            manager->DrawModel(models[k], headMatrices[k]);
            // What the renderer gives back after each head.
            device->SetCullMode(FGraphicsDevice::CULL_BACK);
            for (uint32_t stage = 0; stage < 4; stage++) device->SetTexture(stage, nullptr, 0);
        }
    };
    auto heads = [&]() {
        for (int frame = 0; frame < kFrames; frame++) {
            begin();
            drawHeads();
            end();
        }
    };
    auto drawMeshes = [&]() {
        material->DrawLightPass(&scene, &light, records.data(), kHeads, sizeof(FShader::Mesh));
    };
    auto meshes = [&]() {
        for (int frame = 0; frame < kFrames; frame++) {
            begin();
            drawMeshes();
            end();
        }
    };
    // One frame of each before the timing (and its picture when asked for).
    {
        for (int pass = 0; pass < 2; pass++) {
            begin();
            if (pass == 0) {
                drawHeads();
            } else {
                drawMeshes();
            }
            end();
            device->Present();
            if (argc < 2) continue;
            const std::string path = std::string(argv[1]) + (pass == 0 ? "-heads.png" : "-meshes.png");
            if (!VIHostWritePNG(path.c_str())) printf("%s could not be written\n", path.c_str());
        }
    }
    double bestHeads = 1e30, bestMeshes = 1e30;
    BestOfRounds(3, heads, meshes, &bestHeads, &bestMeshes);
    const double ratio = bestHeads / bestMeshes;
    printf("4 heads, %d frames (best of 3):  %8.3f s  (%.2f us a frame)\n", kFrames, bestHeads,
           bestHeads / kFrames * 1e6);
    printf("4 meshes, %d frames (best of 3): %8.3f s  (%.2f us a frame)\n", kFrames, bestMeshes,
           bestMeshes / kFrames * 1e6);
    printf("heads / meshes: %.3f (at most 2: %s)\n", ratio, ratio <= 2.0 ? "met" : "NOT MET");

    manager->Exit();
    manager->Release();
    block->Release();
    device->Exit();
    material->Release();
    sun->Release();
    device->Release();
    viewport->Release();
    FtExit();
    return 0;
}
