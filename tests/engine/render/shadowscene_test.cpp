// A shadow through the Wii shader's passes on the Wii graphics device: a
// cube casts into a 280 x 280 depth target from a light shining straight
// down, and the light pass compares the ground's depth (through the depth
// ramp) with the shadow map. The ground under the cube darkens; ground clear
// of the shadow's edge by more than a shadow-map texel does not; two runs
// give the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/graphics/directionallight.h"
#include "engine/graphics/scene.h"
#include "engine/render/wiishader.h"
#include "groundscenefixture.h"

namespace shadowscenetest {

constexpr uint32_t kShadowSize = 280;

class ShadowSceneTest : public GroundSceneTest {
protected:
    void SetUp() override {
        WiiDeviceTest::SetUp();
        StartScene();
        m_pGround = BuildGround();
        m_pCube = BuildCube();
        m_pGroundShader = new (nullptr, FName("Ground"), FName::NONE, 0) FWiiShader();
        m_pCasterShader = new (nullptr, FName("Caster"), FName::NONE, 0) FWiiShader();
        m_pSun = new (nullptr, FName("Sun"), FName::NONE, 0) FDirectionalLight();
        m_pShadowMap = MakeTexture(FTexture::FORMAT_D16, kShadowSize, kShadowSize, FTexture::FLAG_DEPTHTARGET);
        // The depth ramp: texel (x, y) holds x x 256 + y, in 4 x 4 tiles.
        m_pRamp = MakeTexture(FTexture::FORMAT_A8L8, 256, 256, FTexture::FLAG_NATIVELAYOUT);
        uint8_t* ramp = m_pRamp->GetPixels(0, 0);
        for (uint32_t y = 0; y < 256; y++) {
            for (uint32_t x = 0; x < 256; x++) {
                size_t at = 2 * size_t((y % 4) * 4 + (x % 4) + (x / 4) * 16 + (y / 4) * 1024);
                ramp[at] = uint8_t(x);
                ramp[at + 1] = uint8_t(y);
            }
        }
        // The light's -z turned to +y: the light chain (its direction negated
        // for the device, x and y negated for the shadow view) lights and
        // shadows from above. The camera looks along z, as the game's does.
        FtMatrixRotationX(&m_LightTransform, 1.5707964f);
    }
    void TearDown() override {
        for (FObject* o : std::initializer_list<FObject*>{m_pGround, m_pCube, m_pGroundShader, m_pCasterShader, m_pSun,
                                                         m_pShadowMap, m_pRamp}) {
            o->Release();
        }
        FWiiShader::StaticUnregisterClass();
        WiiDeviceTest::TearDown();
    }

    static FShader::Mesh Record(FMesh* mesh, const FMatrix4& world) {
        FShader::Mesh record;
        memset(&record, 0, sizeof record);
        record.MeshResource = mesh;
        record.SubChannelID = -2;
        record.FaceCount = 0xFFFFFFFFu;
        record.WorldMatrix = world;
        return record;
    }

    // One frame as the game's renderer draws it: the shadow map of the
    // casters, then the lit ground with that shadow.
    void DrawFrame() {
        FGraphicsDeviceWii* d = m_pDevice;
        d->BeginScene();
        d->Clear(7, FVector4(0, 0, 0, 1));
        FMatrix4 cubeWorld;
        FtMatrixScaling(&cubeWorld, 0.5f, 0.5f, 0.5f);
        FShader::Mesh caster = Record(m_pCube, cubeWorld);
        FShader::Mesh ground = Record(m_pGround, FMatrix4::IDENTITY);

        // The shadow pass into the depth target, around the casters' box.
        FGraphicsDevice::Viewport saved;
        d->GetViewport(&saved);
        d->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
        d->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 1);
        d->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);
        d->SetCullMode(FGraphicsDevice::CULL_FRONT);
        ASSERT_EQ(d->SetDepthTarget(m_pShadowMap), 1);
        d->SetViewport({0, 0, kShadowSize, kShadowSize, 0.0f, 1.0f});
        d->SetWriteMask(0);
        FFrustum volume;
        const FPlane planes[6] = {FPlane(FVector3(0, 0, 1), 5),   FPlane(FVector3(0, 0, -1), 5),
                                  FPlane(FVector3(1, 0, 0), 19),  FPlane(FVector3(-1, 0, 0), 18),
                                  FPlane(FVector3(0, -1, 0), 16), FPlane(FVector3(0, 1, 0), 4)};
        for (int i = 0; i < 6; i++) volume.planes[i] = planes[i];
        FVector3 forward(0, 0, -1), d0;
        FtVec3TransformNormal(&d0, &forward, &m_LightTransform);
        FScene lightScene(d, volume, FVector3(-d0.x, -d0.y, d0.z), 1, int32_t(kShadowSize));
        m_pCasterShader->DrawShadowPass(&lightScene, &caster, 1, sizeof caster);
        ASSERT_EQ(d->SetDepthTarget(nullptr), 1);
        d->SetCullMode(FGraphicsDevice::CULL_BACK);
        d->SetWriteMask(15);
        d->SetViewport(saved);
        d->Clear(6, FVector4(0, 0, 0, 0));

        // The lit pass.
        FScene scene(d, m_View, m_Projection, 640.0f, 456.0f);
        FShader::Light light = {};
        light.LightObject = m_pSun;
        light.LightTransform = m_LightTransform;
        light.ShadowMap = m_pShadowMap;
        light.ShadowDepthRamp = m_pRamp;
        light.ShadowMapMatrix = lightScene.m_ShadowTextureMatrix;
        light.ShadowDepthMatrix = lightScene.m_ShadowDepthMatrix;
        d->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
        d->SetCullMode(FGraphicsDevice::CULL_NONE);
        m_pGroundShader->DrawLightPass(&scene, &light, &ground, 1, sizeof ground);
        d->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
        d->EndScene();
    }

    FMesh* m_pGround = nullptr;
    FMesh* m_pCube = nullptr;
    FWiiShader* m_pGroundShader = nullptr;
    FWiiShader* m_pCasterShader = nullptr;
    FDirectionalLight* m_pSun = nullptr;
    FTexture* m_pShadowMap = nullptr;
    FTexture* m_pRamp = nullptr;
    FMatrix4 m_LightTransform;
};

TEST_F(ShadowSceneTest, TheCubeDarkensTheGroundItHidesFromTheLight) {
    DrawFrame();
    // The box of the casters is 37 x 20 units across the map's 280 texels.
    const float texel = 37.0f / kShadowSize;
    int shadowed = 0, lit = 0;
    uint32_t darkest = 255, brightest = 0;
    for (float gx = -3.0f; gx <= 3.0f; gx += 0.05f) {
        for (float gz = -3.0f; gz <= 3.0f; gz += 0.05f) {
            uint32_t x, y;
            if (!ScreenOf(FVector3(gx, -2, gz), x, y)) continue;
            uint32_t value = GXHostReadEFBColor(x, y).r;
            const float edge = std::max(std::fabs(gx), std::fabs(gz));
            if (edge < 0.5f - 2 * texel) {
                shadowed++;
                brightest = std::max(brightest, value);
            } else if (edge > 0.5f + 2 * texel) {
                lit++;
                darkest = std::min(darkest, value);
            }
        }
    }
    ASSERT_GT(shadowed, 20);
    ASSERT_GT(lit, 1000);
    EXPECT_LT(brightest, darkest) << "shadowed pixels up to " << brightest << ", lit ones from " << darkest;
}

TEST_F(ShadowSceneTest, TwoRunsGiveTheSamePicture) {
    std::string paths[2];
    for (int run = 0; run < 2; run++) {
        DrawFrame();
        ASSERT_TRUE(PresentAndWrite("shadowscene", run, &paths[run]));
    }
    ExpectSameFiles(paths[0], paths[1]);
}

}  // namespace shadowscenetest
