// Particles drawn by the game renderer on the Wii graphics device (unlit Wii
// shaders, the particles' own colours): a sprite cluster facing the viewer,
// a two-sided sprite cluster with one quad turned away from the camera, a
// beam of one strand and a points cluster, each at known places in front
// of the ground scene's camera. The sprites and the beam light the pixels
// they cover in their own colour, the points draw nothing, the rest of the
// frame keeps the clear colour, and two runs give the same picture. The
// default renderer draws a real sprite cluster the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/property.h"
#include "engine/graphics/camera.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"
#include "engine/render/defaultrenderer.h"
#include "engine/render/zbwiirenderer.h"
#include "gamerendererscenefixture.h"

namespace particlescenetest {

struct Placed {
    FVector3 position;
    FColorVec4 color;
    FQuaternion rotation = FQuaternion(0, 0, 0, 1);
};

class ParticleSceneTest : public GameRendererSceneTest {
protected:
    void SetUp() override {
        GameRendererSceneTest::SetUp();
        system = new (nullptr, FName("Effect"), FName::NONE, 0) FParticleSystem();
    }
    void TearDown() override {
        system->Release();
        GameRendererSceneTest::TearDown();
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

// The default renderer collects the cluster, rebuilds its mesh and draws its
// faces through the cluster's shader: each sprite lights its own pixels.
TEST_F(ParticleSceneTest, TheDefaultRendererDrawsARealClusterOnTheWiiDevice) {
    const std::vector<Placed> sprites = {{FVector3(-3, 3.5f, 0), kRed}, {FVector3(0, 1.5f, 0), kGreen},
                                         {FVector3(3, 0, 0), kBlue}};
    FParticleCluster* cluster =
        AddCluster("Sprites", FParticleCluster::TYPE_SPRITES, FParticleCluster::ALIGNMENT_VIEWER, sprites, 1, 1);
    FDefaultRenderer* drawer = new (nullptr, FName("Default"), FName::NONE, 0) FDefaultRenderer();
    FCamera* camera = new (nullptr, FName("Camera"), FName::NONE, 0)
        FCamera(FVector3(0, 2, -9), FVector3(0, 2, 0), 1.0f, 640.0f / 456.0f, 0.1f, 100.0f, 0);
    FScene* scene = drawer->CreateScene(m_pDevice, camera);
    ASSERT_NE(scene, nullptr);
    GiveView(*scene);
    m_pDevice->BeginScene();
    m_pDevice->Clear(7, FVector4(0, 0, 0, 1));
    drawer->DrawParticles(scene, system, 0);
    drawer->Finish();
    m_pDevice->EndScene();
    EXPECT_EQ(cluster->GetFaceCount(0), 6);
    // The renderer clears the frame itself: the background is the colour of
    // the frame's corner, which no sprite covers.
    const uint32_t back = Pixel(5, 5);
    EXPECT_TRUE(back != 0xFF0000 && back != 0x00FF00 && back != 0x0000FF) << std::hex << back;
    struct Expect {
        const char* what;
        FVector3 at;
        uint32_t color;
    } cases[] = {
        {"red sprite", FVector3(-3, 3.5f, 0), 0xFF0000},    {"green sprite", FVector3(0, 1.5f, 0), 0x00FF00},
        {"blue sprite", FVector3(3, 0, 0), 0x0000FF},       {"blue corner", FVector3(2.6f, -0.4f, 0), 0x0000FF},
        {"past the red", FVector3(-3.7f, 3.5f, 0), back},   {"between", FVector3(-1.5f, 2.5f, 0), back},
    };
    for (const Expect& c : cases) EXPECT_EQ(At(c.at), c.color) << c.what << std::hex;
    drawer->Exit();
    drawer->Release();
    camera->Release();
}

}  // namespace particlescenetest
