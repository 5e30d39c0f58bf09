// A level's worth of entities drawn by the game renderer on the Wii
// graphics device: the ground, a cube casting a shadow, a translucent quad
// beside it and one directional light shining straight down. The shadow
// lies on the ground under the cube; two runs give the same picture. A part
// that casts and receives shadows does not shadow itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/app/entity.h"
#include "engine/app/simplemodel.h"
#include "engine/graphics/directionallight.h"
#include "engine/render/wiishader.h"
#include "engine/render/zbwiirenderer.h"
#include "gamerendererscenefixture.h"

namespace zbwiirendererscenetest {

class Carrier : public FEntity {
public:
    void Carry(FLight* light) {
        light->AddRef();
        Light = light;
    }
};

class ZBWiiRendererSceneTest : public GameRendererSceneTest {
protected:
    void SetUp() override {
        GameRendererSceneTest::SetUp();

        Add(BuildGround(), FShader::Flag::Opaque, FModel::PART_VISIBLE | FModel::PART_RECEIVE_SHADOWS, FVector3(0, 0, 0), 1);
        Add(BuildCube(), FShader::Flag::Opaque, FModel::PART_VISIBLE | FModel::PART_CAST_SHADOWS, FVector3(0, 0, 0),
            0.5f);
        FMesh* quad = BuildMesh({FVector3(3, -1, 0), FVector3(5, -1, 0), FVector3(3, 1, 0), FVector3(5, 1, 0)},
                                {0, 2, 1, 1, 2, 3});
        Add(quad, FShader::Flag::NoDepthWrite, FModel::PART_VISIBLE, FVector3(0, 0, 0), 1);

        // The light's -z turned to +y: it shines straight down.
        sun = new (nullptr, FName("Sun"), FName::NONE, 0) Carrier();
        FDirectionalLight* light = new (nullptr, FName::NONE, FName::NONE, 0) FDirectionalLight();
        sun->Carry(light);
        light->Release();
        FMatrix4 wanted;
        FtMatrixRotationX(&wanted, 1.5707964f);
        const float s = std::sqrt(0.5f);
        sun->SetRotation(FQuaternion(s, 0, 0, s));
        if (std::fabs(sun->GetTransform().m[1][2] - wanted.m[1][2]) > 1e-4f) sun->SetRotation(FQuaternion(-s, 0, 0, s));
    }
    void TearDown() override {
        for (FEntity* entity : owned) entity->Release();
        sun->Release();
        GameRendererSceneTest::TearDown();
    }
    void Add(FMesh* mesh, uint32_t shaderFlags, uint32_t partFlags, const FVector3& at, float scale) {
        FWiiShader* shader = new (nullptr, FName::NONE, FName::NONE, 0) FWiiShader();
        shader->SetShaderFlags(shaderFlags);
        FSimpleModel* model = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
        model->AddPart(FName("Part"), mesh, shader);
        model->GetPart(0, 0)->ClearPartFlags(0xFFFFFFFFu);
        model->GetPart(0, 0)->RaisePartFlags(partFlags);
        FEntity* entity = new (nullptr, FName::NONE, FName::NONE, 0) FEntity();
        entity->SetModel(model);
        entity->SetPosition(at);
        entity->SetScale(FVector3(scale, scale, scale));
        model->Release();
        shader->Release();
        mesh->Release();
        owned.push_back(entity);
    }
    void DrawFrame() {
        m_pDevice->BeginScene();
        m_pDevice->Clear(7, FVector4(0, 0, 0, 1));
        PrepareScene();
        renderer->DrawLight(&renderer->GetScene(), sun);
        for (FEntity* entity : owned) renderer->DrawEntity(&renderer->GetScene(), entity);
        renderer->Finish();
        m_pDevice->EndScene();
    }
    Carrier* sun = nullptr;
    std::vector<FEntity*> owned;
};

TEST_F(ZBWiiRendererSceneTest, TheShadowFallsUnderTheCubeAndTwoRunsMatch) {
    std::string paths[2];
    for (int run = 0; run < 2; run++) {
        DrawFrame();
        if (run == 0) {
            const float texel = 37.0f / 280.0f;
            int shadowed = 0, lit = 0;
            uint32_t darkest = 255, brightest = 0;
            for (float gx = -2.5f; gx <= 2.5f; gx += 0.05f) {
                for (float gz = -3.0f; gz <= 3.0f; gz += 0.05f) {
                    uint32_t x, y;
                    if (!ScreenOf(FVector3(gx, -2, gz), x, y)) continue;
                    const uint32_t value = GXHostReadEFBColor(x, y).r;
                    const float edge = std::max(std::fabs(gx), std::fabs(gz));
                    // The cube hides the ground straight below it from the light.
                    if (edge < 0.5f - 2 * texel) {
                        shadowed++;
                        brightest = std::max(brightest, value);
                    } else if (edge > 0.5f + 2 * texel && (gz < -1.0f || gx < -1.0f)) {
                        lit++;
                        darkest = std::min(darkest, value);
                    }
                }
            }
            ASSERT_GT(shadowed, 4);
            ASSERT_GT(lit, 500);
            EXPECT_LT(brightest, darkest) << "shadowed pixels up to " << brightest << ", lit ones from " << darkest;
        }
        ASSERT_TRUE(PresentAndWrite("zbwiirendererscene", run, &paths[run]));
    }
    ExpectSameFiles(paths[0], paths[1]);
}

// A wall facing the viewer, lit by a light shining along +z from the
// viewer's side, with nothing between it and the light: receiving shadows
// as well as casting them leaves it lit as brightly as casting alone, and
// brighter than the ambient light alone.
TEST_F(ZBWiiRendererSceneTest, APartThatCastsAndReceivesShadowsIsLitWhereNothingHidesItFromTheLight) {
    FMesh* wall = BuildMesh({FVector3(-1, 0, 0), FVector3(1, 0, 0), FVector3(-1, 2, 0), FVector3(1, 2, 0)},
                            {0, 2, 1, 1, 2, 3});
    AddBuiltChannel(wall, FMesh::UsageNormal, FMesh::KIND_FLOAT3,
                    std::vector<float>{0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1});
    Add(wall, FShader::Flag::Opaque, FModel::PART_VISIBLE | FModel::PART_CAST_SHADOWS, FVector3(-3, 0, -2), 1);
    // The light's -z (where it shines from) left at -z, the viewer's side.
    sun->SetRotation(FQuaternion(0, 0, 0, 1));
    FModel::ModelPart* part = owned.back()->GetModel()->GetPart(0, 0);
    uint32_t x = 0, y = 0;
    ASSERT_TRUE(ScreenOf(FVector3(-3, 1, -2), x, y));
    uint32_t values[3] = {};
    const uint32_t flags[3] = {FModel::PART_VISIBLE | FModel::PART_CAST_SHADOWS,
                               FModel::PART_VISIBLE | FModel::PART_CAST_SHADOWS | FModel::PART_RECEIVE_SHADOWS,
                               FModel::PART_VISIBLE | FModel::PART_RECEIVE_SHADOWS};
    for (int i = 0; i < 3; i++) {
        part->ClearPartFlags(0xFFFFFFFFu);
        part->RaisePartFlags(flags[i]);
        DrawFrame();
        values[i] = GXHostReadEFBColor(x, y).r;
    }
    // The ambient light alone gives half of white.
    EXPECT_GT(values[0], 200u);
    EXPECT_NEAR(double(values[1]), double(values[0]), 2.0) << "casting and receiving";
    EXPECT_NEAR(double(values[2]), double(values[0]), 2.0) << "receiving only";
}

}  // namespace zbwiirendererscenetest
