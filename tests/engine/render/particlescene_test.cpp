// Particles drawn by the game renderer on the Wii graphics device (unlit Wii
// shaders, the particles' own colours): a sprite cluster facing the viewer,
// a two-sided sprite cluster with one quad turned away from the camera, a
// beam of one strand and a points cluster, each at known places in front
// of the ground scene's camera. The sprites and the beam light the pixels
// they cover in their own colour, the points draw nothing, the rest of the
// frame keeps the clear colour, and two runs give the same picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/property.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"
#include "engine/render/zbwiirenderer.h"
#include "groundscenefixture.h"

namespace particlescenetest {

struct Placed {
    FVector3 position;
    FColorVec4 color;
    FQuaternion rotation = FQuaternion(0, 0, 0, 1);
};

class ParticleSceneTest : public GroundSceneTest {
protected:
    void SetUp() override {
        WiiDeviceTest::SetUp();
        StartScene();
        _FtRegisterZBWiiRenderer();
        renderer = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiRenderer();
        renderer->Init(nullptr);
        system = new (nullptr, FName("Effect"), FName::NONE, 0) FParticleSystem();
    }
    void TearDown() override {
        system->Release();
        renderer->Exit();
        renderer->Release();
        _FtUnregisterZBWiiRenderer();
        WiiDeviceTest::TearDown();
    }

    // A cluster of the type and alignment inside the system, drawn with an
    // unlit Wii shader, holding one particle per place (scale x by y).
    FParticleCluster* AddCluster(const char* name, int32_t type, int32_t alignment, const std::vector<Placed>& places,
                                 float width, float height) {
        FParticleCluster* cluster = static_cast<FParticleCluster*>(
            FObject::StaticConstructObject(FParticleCluster::StaticGetClass(), system, FName(name), FName::NONE, 0));
        Set(cluster, "Type", type);
        Set(cluster, "Alignment", alignment);
        cluster->SetMaxParticleCount(8);
        FWiiShader* shader = new (nullptr, FName::NONE, FName::NONE, 0) FWiiShader();
        shader->SetShaderFlags(FShader::Flag::Opaque);
        shader->SetWiiShaderFlags(FWiiShader::FLAG_UNLIT);
        cluster->SetShader(shader);
        shader->Release();
        for (const Placed& place : places) {
            const int slot = cluster->SpawnParticle(nullptr, nullptr, 0);
            FParticle* particle = cluster->GetParticle(slot, 0);
            EXPECT_NE(particle, nullptr) << name;
            if (!particle) continue;
            particle->Position = place.position;
            particle->Scale = FVector3(width, height, 1);
            particle->Color = place.color;
            particle->Rotation = place.rotation;
            particle->BeamIndex = 0;
        }
        system->AddCluster(cluster);
        cluster->Release();
        return cluster;
    }
    static void Set(FParticleCluster* cluster, const char* property, int32_t value) {
        FProperty* field = cluster->FindProperty(FName(property));
        ASSERT_NE(field, nullptr) << property;
        *static_cast<int32_t*>(field->GetValueAddress(cluster)) = value;
        cluster->PropertyChanged(field);
    }

    // The renderer's scene from the camera's view and projection.
    void PrepareScene() {
        FScene camera(m_pDevice, m_View, m_Projection, 640.0f, 456.0f);
        ZBWiiRenderer::Scene& scene = renderer->GetScene();
        scene.m_SceneFlags = camera.m_SceneFlags;
        scene.m_Type = 4;
        scene.m_pGraphicsDevice = m_pDevice;
        scene.m_ViewMatrix = camera.m_ViewMatrix;
        scene.m_InverseViewMatrix = camera.m_InverseViewMatrix;
        scene.m_ProjectionMatrix = camera.m_ProjectionMatrix;
        scene.m_InverseProjectionMatrix = camera.m_InverseProjectionMatrix;
        scene.m_ViewProjectionMatrix = camera.m_ViewProjectionMatrix;
        scene.m_TransposedViewProjectionMatrix = camera.m_TransposedViewProjectionMatrix;
        scene.m_InverseViewProjectionMatrix = camera.m_InverseViewProjectionMatrix;
        scene.m_Width = 640.0f;
        scene.m_Height = 456.0f;
        scene.m_Frustum = camera.m_Frustum;
    }
    void DrawFrame() {
        m_pDevice->BeginScene();
        m_pDevice->Clear(7, FVector4(0, 0, 0, 1));
        PrepareScene();
        renderer->DrawParticles(&renderer->GetScene(), system, 0);
        renderer->Finish();
        m_pDevice->EndScene();
    }
    // The pixel's colour, as 0xRRGGBB.
    uint32_t Pixel(uint32_t x, uint32_t y) const {
        GXColor c = GXHostReadEFBColor(x, y);
        return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }
    // The colour under a world point (ASSERTs it is on the frame).
    uint32_t At(const FVector3& world) const {
        uint32_t x = 0, y = 0;
        EXPECT_TRUE(ScreenOf(world, x, y)) << world.x << " " << world.y << " " << world.z;
        return Pixel(x, y);
    }

    ZBWiiRenderer* renderer = nullptr;
    FParticleSystem* system = nullptr;
};

const FColorVec4 kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kBlue(0, 0, 1, 1), kWhite(1, 1, 1, 1);

TEST_F(ParticleSceneTest, SpritesAndBeamsLightTheirPixelsPointsDrawNothingAndTwoRunsMatch) {
    // The camera sits at (0, 2, -9) looking along +z.
    const std::vector<Placed> sprites = {{FVector3(-3, 3.5f, 0), kRed}, {FVector3(0, 3.5f, 0), kGreen},
                                         {FVector3(3, 3.5f, 0), kBlue}};
    AddCluster("Sprites", FParticleCluster::TYPE_SPRITES, FParticleCluster::ALIGNMENT_VIEWER, sprites, 1, 1);
    // Not aligned: each quad lies in the xy plane, the second turned half a
    // turn about y so that its other side faces the camera: both show.
    const std::vector<Placed> twoSided = {{FVector3(-3, 1.5f, 0), kGreen},
                                          {FVector3(3, 1.5f, 0), kRed, FQuaternion(0, 1, 0, 0)}};
    AddCluster("TwoSided", FParticleCluster::TYPE_2SIDEDSPRITES, FParticleCluster::ALIGNMENT_NONE, twoSided, 1, 1);
    // A beam of one strand across the frame, 0.4 high.
    const std::vector<Placed> beam = {{FVector3(-4, 0, 0), kBlue}, {FVector3(0, 0, 0), kBlue},
                                      {FVector3(4, 0, 0), kBlue}};
    AddCluster("Beam", FParticleCluster::TYPE_BEAM, FParticleCluster::ALIGNMENT_VIEWER, beam, 1, 0.4f);
    const std::vector<Placed> points = {{FVector3(0, 1.5f, 0), kWhite}};
    AddCluster("Points", FParticleCluster::TYPE_POINTS, FParticleCluster::ALIGNMENT_VIEWER, points, 1, 1);

    std::string paths[2];
    for (int run = 0; run < 2; run++) {
        DrawFrame();
        if (run == 0) {
            struct Expect {
                const char* what;
                FVector3 at;
                uint32_t color;
            } cases[] = {
                {"red sprite", FVector3(-3, 3.5f, 0), 0xFF0000},
                {"green sprite", FVector3(0, 3.5f, 0), 0x00FF00},
                {"blue sprite", FVector3(3, 3.5f, 0), 0x0000FF},
                {"sprite corner", FVector3(2.6f, 3.1f, 0), 0x0000FF},
                {"outside the sprite", FVector3(3.7f, 3.5f, 0), 0x000000},
                {"between sprites", FVector3(-1.5f, 3.5f, 0), 0x000000},
                {"two-sided green", FVector3(-3, 1.5f, 0), 0x00FF00},
                {"two-sided red", FVector3(3, 1.5f, 0), 0xFF0000},
                {"points", FVector3(0, 1.5f, 0), 0x000000},
                {"beam start", FVector3(-3.8f, 0, 0), 0x0000FF},
                {"beam middle", FVector3(1, 0.1f, 0), 0x0000FF},
                {"beam end", FVector3(3.8f, -0.1f, 0), 0x0000FF},
                {"above the beam", FVector3(1, 0.4f, 0), 0x000000},
                {"past the beam", FVector3(4.5f, 0, 0), 0x000000},
            };
            for (const Expect& c : cases) EXPECT_EQ(At(c.at), c.color) << c.what << std::hex;
        }
        ASSERT_TRUE(PresentAndWrite("particlescene", run, &paths[run]));
    }
    ExpectSameFiles(paths[0], paths[1]);
}

}  // namespace particlescenetest
