// One frame of a 500-entity level through the game renderer (the level walk
// handing over a directional light and every entity, then Finish with its
// shadow, lit, unlit and back-to-front passes) on a graphics device that does nothing,
// against a plain loop making the same shader-pass calls with the same
// records and device states. Rounds alternate between the two so a busy
// machine slows both alike; the best round of each (in the thread's processor
// time) counts. A round is 100 frames, a game's steady state, so the first
// frame of a round (whose data the other side's round has pushed out of the
// caches) weighs little. Goal: at most 1.5 times the plain loop.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/app/registration.h"
#include "engine/app/simplemodel.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/mesh.h"
#include "engine/math/frustum.h"
#include "engine/math/plane.h"
#include "engine/math/vector3.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/wiishader.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"
#include "benchengine.h"
#include "nulldevice.h"
#include "threadtime.h"

namespace {

const int kEntities = 500;
const int kFrames = 100;
const int kRounds = 15;

using NullDevice = NullGraphicsDevice;

// A carrier of the light (the field is the entity's own).
class LightCarrier : public FEntity {
public:
    void Carry(FLight* light) { Light = light; }
};

typedef ZBWiiRenderer::Mesh Record;

// The scene as the renderer makes it from the level's camera, and the
// frame marks cleared as the level walk clears them.
void BeginFrame(ZBWiiRenderer* renderer, FGraphicsDevice* device, FLevel* level, const FScene* camera) {
    ZBWiiRenderer::Scene& scene = renderer->GetScene();
    scene.m_pGraphicsDevice = device;
    scene.m_Type = 4;
    scene.m_ViewMatrix = camera->m_ViewMatrix;
    scene.m_InverseViewMatrix = camera->m_InverseViewMatrix;
    scene.m_ProjectionMatrix = camera->m_ProjectionMatrix;
    scene.m_ViewProjectionMatrix = camera->m_ViewProjectionMatrix;
    scene.m_Frustum = camera->m_Frustum;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        if (FEntity* entity = level->GetEntity(i)) {
            entity->ClearEntityFlags(FEntity::FLAG_LIGHT_DRAWN | FEntity::FLAG_DRAWN | FEntity::FLAG_FRAME);
        }
    }
}

// The passes of a frame with the records the renderer collected, as a plain loop.
void PlainFrame(FGraphicsDevice* device, const FScene* scene, FShader::Light* light, FScene* lightScene,
                const std::vector<Record>& casters, const std::vector<Record>& lit, const std::vector<Record>& unlit,
                const std::vector<Record>& back,
                FTexture* shadowMap, FTexture* ramp) {
    const uint32_t stride = sizeof(Record);
    device->SetDepthTarget(shadowMap);
    for (const Record& r : casters) r.Shader->DrawShadowPass(lightScene, &r, 1, stride);
    device->SetDepthTarget(nullptr);
    light->ShadowMap = shadowMap;
    light->ShadowDepthRamp = ramp;
    device->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
    for (const Record& r : lit) r.Shader->DrawLightPass(scene, light, &r, 1, stride);
    device->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
    for (const Record& r : unlit) r.Shader->DrawAmbientPass(scene, &r, 1, stride);
    device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 0);
    for (const Record& r : back) {
        if (r.Shader->GetWiiShaderFlags() & FWiiShader::FLAG_UNLIT) {
            device->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
            r.Shader->DrawAmbientPass(scene, &r, 1, stride);
        } else {
            device->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
            r.Shader->DrawLightPass(scene, light, &r, 1, stride);
        }
    }
}

int Run() {
    NullDevice* device = new (nullptr, FName("Null"), FName::NONE, 0) NullDevice();
    ZBWiiRenderer* renderer = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiRenderer();
    renderer->Init(nullptr);
    FMesh* mesh = FtCreateSphereMesh(0.5f, 6, 6, nullptr, FName::NONE, FName::NONE, 0);
    FWiiShader* shaders[3];
    for (FWiiShader*& shader : shaders) shader = new (nullptr, FName::NONE, FName::NONE, 0) FWiiShader();
    shaders[1]->SetWiiShaderFlags(FWiiShader::FLAG_UNLIT);
    shaders[2]->SetShaderFlags(FShader::Flag::NoDepthWrite);
    FLevel* level = new (nullptr, FName("Level"), FName("Bench"), 0) FLevel();
    LightCarrier* sun = new (nullptr, FName::NONE, FName::NONE, 0) LightCarrier();
    FDirectionalLight* light = new (nullptr, FName::NONE, FName::NONE, 0) FDirectionalLight();
    light->AddRef();
    sun->Carry(light);
    level->SpawnEntity(sun, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    for (int i = 0; i < kEntities; i++) {
        FSimpleModel* model = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
        model->AddPart(FName("Body"), mesh, shaders[i % 10 < 7 ? 0 : (i % 10 < 9 ? 2 : 1)]);
        FEntity* entity = new (nullptr, FName::NONE, FName::NONE, 0) FEntity();
        entity->SetModel(model);
        model->Release();
        level->SpawnEntity(entity, nullptr, FVector3(float(i % 25) - 12.0f, float(i / 25) * 0.5f - 2.0f, 0.0f),
                           FQuaternion(0, 0, 0, 1), -1);
        entity->Release();  // the level holds it
    }

    FMatrix4 view, projection;
    view.LookAt(FVector3(0, 2, -30), FVector3(0, 2, 0), FVector3(0, 1, 0));
    projection.PerspectiveFov(1.0f, 640.0f / 480.0f, 0.1f, 100.0f);
    const FScene camera(device, view, projection, 640.0f, 480.0f);
    auto engineFrame = [&]() {
        BeginFrame(renderer, device, level, &camera);
        DrawScene(level, renderer, &renderer->GetScene());
        renderer->Finish();
    };
    // The records of one frame, taken before Finish empties the lists.
    BeginFrame(renderer, device, level, &camera);
    DrawScene(level, renderer, &renderer->GetScene());
    ZBWiiRenderer::Scene& collected = renderer->GetScene();
    const int32_t lights = renderer->GetLightCount();
    std::vector<Record> casters(collected.ShadowCasters.Data, collected.ShadowCasters.Data + collected.ShadowCasters.Count);
    std::vector<Record> lit(collected.OpaqueLit.Data, collected.OpaqueLit.Data + collected.OpaqueLit.Count);
    std::vector<Record> unlit(collected.OpaqueUnlit.Data, collected.OpaqueUnlit.Data + collected.OpaqueUnlit.Count);
    std::vector<Record> back(collected.NoDepthWrite.Data, collected.NoDepthWrite.Data + collected.NoDepthWrite.Count);
    renderer->Finish();
    FShader::Light plainLight{};
    plainLight.LightObject = light;
    plainLight.LightTransform = sun->GetTransform();
    // The light's view as the renderer makes it for its shadow map (the box
    // a level's shadow casters stand in, seen along the light), so that the
    // shadow passes work on the same matrices on both sides: a degenerate
    // view would take the shaders' shortcuts for singular matrices.
    FFrustum volume;
    volume.planes[0] = FPlane(FVector3(0, 0, 1), 5);
    volume.planes[1] = FPlane(FVector3(0, 0, -1), 5);
    volume.planes[2] = FPlane(FVector3(1, 0, 0), 19);
    volume.planes[3] = FPlane(FVector3(-1, 0, 0), 18);
    volume.planes[4] = FPlane(FVector3(0, -1, 0), 16);
    volume.planes[5] = FPlane(FVector3(0, 1, 0), 4);
    const FVector3 backward(0, 0, -1);
    FVector3 direction;
    FtVec3TransformNormal(&direction, &backward, &plainLight.LightTransform);
    direction.x = -direction.x;
    direction.y = -direction.y;
    FScene lightScene(device, volume, direction, 1, renderer->GetShadowMapSize());
    plainLight.ShadowMapMatrix = lightScene.m_ShadowTextureMatrix;
    plainLight.ShadowDepthMatrix = lightScene.m_ShadowDepthMatrix;
    BeginFrame(renderer, device, level, &camera);

    double engineBest = 1e9, plainBest = 1e9;
    for (int round = 0; round < kRounds; round++) {
        engineBest = std::min(engineBest, Seconds([&] {
                                  for (int f = 0; f < kFrames; f++) engineFrame();
                              }));
        plainBest = std::min(plainBest, Seconds([&] {
                                 for (int f = 0; f < kFrames; f++) {
                                     PlainFrame(device, &renderer->GetScene(), &plainLight, &lightScene, casters, lit,
                                                unlit, back, renderer->GetShadowMap(), renderer->GetDepthRamp());
                                 }
                             }));
    }
    printf("%d entities, %d light (%zu casters, %zu lit, %zu unlit, %zu back-to-front): game renderer %8.3f ms/frame, plain loop %8.3f "
           "ms/frame, ratio %.2f (best of %d rounds; goal at most 1.5)\n",
           kEntities, int(lights), casters.size(), lit.size(), unlit.size(), back.size(), engineBest * 1e3 / kFrames, plainBest * 1e3 / kFrames,
           engineBest / plainBest, kRounds);

    light->Release();
    level->Release();
    for (FWiiShader* shader : shaders) shader->Release();
    mesh->Release();
    renderer->Exit();
    renderer->Release();
    device->Release();
    return 0;
}

}  // namespace

int main() {
    StartBenchEngine();
    _FtRegisterZBWiiRenderer();
    const int result = Run();
    _FtUnregisterZBWiiRenderer();
    FtExit();
    return result;
}
