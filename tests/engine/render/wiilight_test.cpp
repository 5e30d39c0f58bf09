// A directional light on the Wii graphics device as the Wii shader's light
// pass sends it: a face is lit by how far it turns to the light, whichever
// way the camera looks. The light record's direction is where the light
// shines from; the device must carry it into view space the way it carries
// the faces (world, mirror of z, view), or the light lands behind them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/graphics/directionallight.h"
#include "engine/graphics/scene.h"
#include "engine/render/wiishader.h"
#include "groundscenefixture.h"

namespace wiilighttest {

class WiiLightTest : public GroundSceneTest {
protected:
    void SetUp() override {
        GroundSceneTest::SetUp();
        StartScene();
        // A square of 2 x 2 units about the origin, turned to -z (to a
        // viewer in front of it), with its normal at every corner.
        quad = BuildMesh({FVector3(-1, -1, 0), FVector3(1, -1, 0), FVector3(-1, 1, 0), FVector3(1, 1, 0)},
                         {0, 2, 1, 1, 2, 3});
        AddBuiltChannel(quad, FMesh::UsageNormal, FMesh::KIND_FLOAT3,
                        std::vector<float>{0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1});
        // White and lit only by the light: no ambient, no highlight.
        shader = new (nullptr, FName::NONE, FName::NONE, 0) FWiiShader();
        shader->SetColors(FVector4(0, 0, 0, 1), FVector4(1, 1, 1, 1), FVector4(0, 0, 0, 1), FVector4(0, 0, 0, 1));
        light = new (nullptr, FName::NONE, FName::NONE, 0) FDirectionalLight();
        light->SetColor(FVector4(1, 1, 1, 1));
    }
    void TearDown() override {
        light->Release();
        shader->Release();
        quad->Release();
        GroundSceneTest::TearDown();
    }

    // The square turned by world, lit by a light whose transform is
    // lightTransform, seen from eye towards the origin; the colour at the
    // centre of the frame.
    GXColor Draw(const FVector3& eye, const FMatrix4& world, const FMatrix4& lightTransform) {
        FMatrix4 view;
        view.LookAt(eye, FVector3(0, 0, 0), FVector3(0, 1, 0));
        FScene scene(m_pDevice, view, m_Projection, 640.0f, 456.0f);
        FShader::Light record;
        record.LightObject = light;
        record.LightTransform = lightTransform;
        record.ShadowMap = nullptr;
        record.ShadowDepthRamp = nullptr;
        record.ShadowMapMatrix = FMatrix4::IDENTITY;
        record.ShadowDepthMatrix = FMatrix4::IDENTITY;
        FShader::Mesh mesh = {};
        mesh.MeshResource = quad;
        mesh.FaceCount = 0xFFFFFFFFu;
        mesh.SubChannelID = -1;
        mesh.WorldMatrix = world;
        mesh.TintColor = FVector4(1, 1, 1, 1);

        m_pDevice->BeginScene();
        m_pDevice->Clear(7, FVector4(0, 0, 0.5f, 1));
        m_pDevice->SetCullMode(FGraphicsDevice::CULL_NONE);
        m_pDevice->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
        shader->DrawLightPass(&scene, &record, &mesh, 1, sizeof mesh);
        m_pDevice->EndScene();
        return GXHostReadEFBColor(320, 228);
    }

    static FMatrix4 TurnedY(float angle) {
        FMatrix4 m;
        FtMatrixRotationY(&m, angle);
        return m;
    }

    FMesh* quad = nullptr;
    FWiiShader* shader = nullptr;
    FDirectionalLight* light = nullptr;
};

// A light turned by TurnedY(a) shines from (-sin a, 0, -cos a): from the
// viewer's side at a = 0, from behind the square at a = pi. The square
// turned by TurnedY(a) faces (-sin a, 0, -cos a) likewise. Each case draws
// 255 x the cosine between the two.
TEST_F(WiiLightTest, AFaceIsLitByHowFarItTurnsToTheLight) {
    const float pi = 3.14159265f, quarter = pi / 4, sixth = pi / 6;
    FMatrix4 sun;
    FtMatrixRotationYawPitchRoll(&sun, 0.3f, 0.3f, 0.5f);
    const FVector3 front(0, 0, -9);
    struct Case {
        const char* name;
        FVector3 eye;
        FMatrix4 world, light;
        float cosine;
    } cases[] = {
        {"turned to the viewer, the light from the viewer's side", front, FMatrix4::IDENTITY, FMatrix4::IDENTITY, 1},
        {"turned to the viewer, the light from behind the square", front, FMatrix4::IDENTITY, TurnedY(pi), 0},
        // The light turned by yaw, pitch and roll 0.3, 0.3, 0.5 shines from
        // (-sin 0.3 cos 0.3, sin 0.3, -cos 0.3 cos 0.3): above, left and in
        // front of the square.
        {"turned to the viewer, the light from above, left and in front", front, FMatrix4::IDENTITY, sun,
         std::cos(0.3f) * std::cos(0.3f)},
        // Twins mirrored in x under one light from the front at 30 degrees
        // to the side of -x: cos 15 degrees and cos 75 degrees.
        {"turned towards -x, the light from that side", front, TurnedY(quarter), TurnedY(sixth),
         std::cos(quarter - sixth)},
        {"turned towards +x, the light from the other side", front, TurnedY(-quarter), TurnedY(sixth),
         std::cos(quarter + sixth)},
        // A camera looking along +x: the view turns the world a quarter turn.
        {"the camera turned, the face and the light turned to it", FVector3(-9, 0, 0), TurnedY(pi / 2),
         TurnedY(pi / 2), 1},
        {"the camera turned, the light 30 degrees to one side of it", FVector3(-9, 0, 0), TurnedY(pi / 2),
         TurnedY(pi / 2 - sixth), std::cos(sixth)},
        {"the camera turned, the light from behind the face", FVector3(-9, 0, 0), TurnedY(pi / 2),
         TurnedY(-pi / 2), 0},
    };
    for (const Case& c : cases) {
        const GXColor colour = Draw(c.eye, c.world, c.light);
        const int expected = int(255.0f * c.cosine);
        EXPECT_NEAR(colour.r, expected, 6) << c.name;
        EXPECT_NEAR(colour.g, expected, 6) << c.name;
        // The square covers the centre of the frame: its blue is its light's,
        // not the background's 127.
        EXPECT_NEAR(colour.b, expected, 6) << c.name;
    }
}

}  // namespace wiilighttest
