// The game renderer drawing the project's own content on the Wii graphics
// device: models whose parts carry Wii shaders from JSON descriptions (a
// textured board and an additive glow over it; the same board with a standard
// shader is drawn with the renderer's untextured default), and the objects
// of the built-in storage "Intro" that grey parts out and highlight them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/entity.h"
#include "engine/app/simplemodel.h"
#include "engine/core/storage.h"
#include "engine/graphics/directionallight.h"
#include "engine/render/wiishader.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/render/zbwiirendererquery.h"
#include "groundscenefixture.h"
#include "support/fakeclock.h"
#include "support/memoryfiles.h"
#include "support/modules/physicsworld.h"
#include "support/modules/rendererquery.h"

extern const unsigned char g_IntroImage[];
extern const std::size_t g_IntroImageSize;

namespace zbwiirenderercontenttest {

class Carrier : public FEntity {
public:
    void Carry(FLight* light) {
        light->AddRef();
        Light = light;
    }
};

struct Rgb {
    int r, g, b;
};

class ZBWiiRendererContentTest : public GroundSceneTest {
protected:
    void SetUp() override {
        WiiDeviceTest::SetUp();
        m_Memory.recording = false;
        StartScene();
        files = new MemoryFiles();
        files->Add(L"UI/intro.ovs", std::vector<uint8_t>(g_IntroImage, g_IntroImage + g_IntroImageSize));
        std::ifstream fixtures(ORVIX_RENDERFIXTURES, std::ios::binary);
        files->Add(L"Parts/renderfixtures.ovs", std::vector<uint8_t>(std::istreambuf_iterator<char>(fixtures),
                                                                      std::istreambuf_iterator<char>()));
        ASSERT_NE(FStorage::StaticLoadStorage(L"UI/intro.ovs", 0, 0), nullptr);
        ASSERT_NE(FStorage::StaticLoadStorage(L"Parts/renderfixtures.ovs", 0, 0), nullptr);
        _FtRegisterZBWiiRenderer();
        FPhysicsPartQuery::StaticInstall(&parts);
        ZBWiiRendererQuery::StaticInstall(&query);
        renderer = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiRenderer();
        renderer->Init(nullptr);
    }
    void TearDown() override {
        for (auto& entry : query.highlights) {
            if (entry.second.Shader) entry.second.Shader->Release();
        }
        query.highlights.clear();
        for (FEntity* entity : owned) entity->Release();
        owned.clear();
        if (sun) sun->Release();
        if (renderer) {
            renderer->Exit();
            renderer->Release();
        }
        ZBWiiRendererQuery::StaticInstall(nullptr);
        FPhysicsPartQuery::StaticInstall(nullptr);
        _FtUnregisterZBWiiRenderer();
        FStorage::StaticExit();
        delete files;
        WiiDeviceTest::TearDown();
    }

    FEntity* Place(FModel* model, const FVector3& at) {
        FEntity* entity = new (nullptr, FName::NONE, FName::NONE, 0) FEntity();
        entity->SetModel(model);
        entity->SetPosition(at);
        owned.push_back(entity);
        return entity;
    }
    FModel* LoadModel(const char* storage, const char* path) {
        FObject* object = FStorage::StaticLoadObject(storage, path, 0xFFFFFFFFu, 0);
        if (!object) return nullptr;
        if (!object->IsKindOf(FModel::StaticGetClass())) {
            object->Release();
            return nullptr;
        }
        return static_cast<FModel*>(object);
    }
    // A directional light shining from the camera's side (its -z, the way
    // it shines from, left unturned) onto faces turned to the camera; no
    // shadow map: these pictures are about the materials.
    void AddSun() {
        sun = new (nullptr, FName("Sun"), FName::NONE, 0) Carrier();
        FDirectionalLight* light = new (nullptr, FName::NONE, FName::NONE, 0) FDirectionalLight();
        sun->Carry(light);
        light->Release();
        sun->SetRotation(FQuaternion(0, 0, 0, 1));
        renderer->ClearFlags(ZBWiiRenderer::RenderShadows);
    }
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
        if (sun) renderer->DrawLight(&renderer->GetScene(), sun);
        for (FEntity* entity : owned) renderer->DrawEntity(&renderer->GetScene(), entity);
        renderer->Finish();
        m_pDevice->EndScene();
    }
    Rgb At(const FVector3& world) {
        uint32_t x = 0, y = 0;
        if (!ScreenOf(world, x, y)) {
            ADD_FAILURE() << "off the frame: " << world.x << ", " << world.y << ", " << world.z;
            return {-1, -1, -1};
        }
        GXColor c = GXHostReadEFBColor(x, y);
        return {c.r, c.g, c.b};
    }
    static void ExpectNear(const Rgb& got, const Rgb& want, int tolerance, const std::string& what) {
        EXPECT_NEAR(got.r, want.r, tolerance) << what;
        EXPECT_NEAR(got.g, want.g, tolerance) << what;
        EXPECT_NEAR(got.b, want.b, tolerance) << what;
    }
    // Writes the frame on show to the build folder; its path.
    std::string Keep(const std::string& name) {
        m_pDevice->Present();
        std::string path = std::string(ORVIX_TEST_OUTPUT_DIR) + "/" + name;
        EXPECT_TRUE(VIHostWritePNG(path.c_str())) << path;
        return path;
    }
    static std::string FileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    MemoryFiles* files = nullptr;
    FTestPartQuery parts;
    FTestRendererQuery query;
    ZBWiiRenderer* renderer = nullptr;
    Carrier* sun = nullptr;
    std::vector<FEntity*> owned;
};

// The checkerboard's two colours (content/tests/shaders/checker.png): the
// board's top-left and bottom-right quarters hold the first.
const Rgb kFirst = {200, 60, 40};
const Rgb kSecond = {40, 90, 200};
// The glow adds a quarter of full brightness to what lies behind it.
Rgb Glowing(const Rgb& c) { return {std::min(255, c.r + 64), std::min(255, c.g + 64), std::min(255, c.b + 64)}; }

TEST_F(ZBWiiRendererContentTest, WiiShaderPartsDrawTexturedAndAdditiveAndAStandardShaderDrawsWhite) {
    FModel* board = LoadModel("RenderFixtures", "Board");
    FModel* standard = LoadModel("RenderFixtures", "StandardBoard");
    ASSERT_NE(board, nullptr);
    ASSERT_NE(standard, nullptr);
    Place(board, FVector3(-2, 2, 0));
    Place(standard, FVector3(2, 2, 0));
    board->Release();
    standard->Release();
    AddSun();

    std::string paths[2];
    for (int run = 0; run < 2; run++) {
        DrawFrame();
        if (run == 0) {
            // The board's quarters, away from the glow (x 0 to 1, y -0.5 to 0.5 of the board).
            ExpectNear(At(FVector3(-2.5f, 2.5f, 0)), kFirst, 12, "top left");
            ExpectNear(At(FVector3(-2.5f, 1.5f, 0)), kSecond, 12, "bottom left");
            ExpectNear(At(FVector3(-1.5f, 2.75f, 0)), kSecond, 12, "top right");
            ExpectNear(At(FVector3(-1.5f, 1.25f, 0)), kFirst, 12, "bottom right");
            // Where the glow lies in front, each colour is brighter by the glow's.
            ExpectNear(At(FVector3(-1.5f, 2.25f, -0.3f)), Glowing(kSecond), 12, "glow over the top right");
            ExpectNear(At(FVector3(-1.5f, 1.75f, -0.3f)), Glowing(kFirst), 12, "glow over the bottom right");
            // The standard shader is no Wii shader: the default draws it white, untextured.
            for (float x : {1.5f, 2.5f}) {
                for (float y : {1.5f, 2.5f}) {
                    ExpectNear(At(FVector3(x, y, 0)), {255, 255, 255}, 8, "standard board");
                }
            }
            ExpectNear(At(FVector3(0, 2, 0)), {0, 0, 0}, 0, "between the boards");
        }
        paths[run] = Keep("wiishadermodel_" + std::to_string(run) + ".png");
    }
    const std::string first = FileBytes(paths[0]);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, FileBytes(paths[1]));
}

TEST_F(ZBWiiRendererContentTest, InitHoldsTheIntroObjectsOfTheRenderer) {
    ASSERT_NE(renderer->GetGrayOutShader(), nullptr);
    ASSERT_NE(renderer->GetHighlightShader(), nullptr);
    ASSERT_NE(renderer->GetHighlighterModel(), nullptr);
    FWiiShader* grey = cast<FWiiShader>(renderer->GetGrayOutShader());
    ASSERT_NE(grey, nullptr);
    EXPECT_TRUE(grey->GetWiiShaderFlags() & FWiiShader::FLAG_UNLIT);
    EXPECT_NE(cast<FWiiShader>(renderer->GetHighlightShader()), nullptr);
    ASSERT_TRUE(renderer->GetHighlighterModel()->IsKindOf(FModel::StaticGetClass()));
    FModel* model = static_cast<FModel*>(renderer->GetHighlighterModel());
    ASSERT_GT(model->GetLevelCount(), 0);
    ASSERT_GT(model->GetPartCount(0), 0);
    FModel::ModelPart* shell = model->GetPart(0, 0);
    ASSERT_NE(shell->Mesh, nullptr);
    FWiiShader* glow = cast<FWiiShader>(shell->Shader);
    ASSERT_NE(glow, nullptr);
    // Unlit, additive and writing no depth, so it lights up what lies behind it.
    EXPECT_EQ(glow->GetWiiShaderFlags() & (FWiiShader::FLAG_UNLIT | FWiiShader::FLAG_ADDITIVE),
              FWiiShader::FLAG_UNLIT | FWiiShader::FLAG_ADDITIVE);
    EXPECT_EQ(glow->GetShaderFlags() & (FShader::Flag::Opaque | FShader::Flag::NoDepthWrite),
              uint32_t(FShader::Flag::NoDepthWrite));
}

// A unit cube with an unlit white Wii shader, as a part, at (0, 2, 0).
TEST_F(ZBWiiRendererContentTest, HighlightedPartsShowTheShellAndGreyedOutPartsAreGrey) {
    struct Case {
        const char* name;
        uint32_t partFlags;
        uint32_t players;  // who may operate the part
        Rgb face;          // the part's front
        Rgb around;        // beside the part, inside the shell
    };
    const int grey = int(std::lround(0.45 * 255));
    const Case cases[] = {
        {"players 1 and 2 may operate it", 0, 0x3, {255, 255, 255}, {0, 0, 255}},
        {"greyed out", ZBWiiRendererQuery::PART_GREYED_OUT, 0, {grey, grey, grey}, {0, 0, 0}},
        {"neither", 0, 0, {255, 255, 255}, {0, 0, 0}},
    };
    FakeClock clock{0, 0};
    query.editing = true;
    for (const Case& c : cases) {
        std::vector<FVector3> positions;
        for (int i = 0; i < 8; i++) {
            positions.emplace_back((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        }
        const uint32_t sides[6][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {0, 4, 6, 2},
                                      {3, 7, 5, 1}, {0, 1, 5, 4}, {6, 7, 3, 2}};
        std::vector<uint32_t> faces;
        for (const auto& s : sides) faces.insert(faces.end(), {s[0], s[1], s[2], s[0], s[2], s[3]});
        FMesh* cube = BuildMesh(positions, faces);
        FWiiShader* white = new (nullptr, FName::NONE, FName::NONE, 0) FWiiShader();
        white->SetWiiShaderFlags(FWiiShader::FLAG_UNLIT);
        FSimpleModel* model = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
        model->AddPart(FName("Cube"), cube, white);
        white->Release();
        cube->Release();
        FEntity* part = Place(model, FVector3(0, 2, 0));
        model->Release();
        parts.parts[part].flags = c.partFlags;
        ZBWiiRendererQuery::Highlight& h = query.highlights[part];
        h.Players = c.players;
        h.ForceSwitch = 1;

        DrawFrame();
        ExpectNear(At(FVector3(0, 2, -0.5f)), c.face, 6, std::string(c.name) + ": the part's face");
        for (const FVector3& beside : {FVector3(0.65f, 2, 0), FVector3(-0.65f, 2, 0), FVector3(0, 2.65f, 0)}) {
            ExpectNear(At(beside), c.around, 6, std::string(c.name) + ": beside the part");
        }
        ExpectNear(At(FVector3(1.2f, 2, 0)), {0, 0, 0}, 0, std::string(c.name) + ": outside the shell");
        Keep(std::string("intro_highlight_") + (c.players ? "shell" : c.partFlags ? "greyout" : "none") + ".png");

        if (h.Shader) h.Shader->Release();
        query.highlights.erase(part);
        parts.parts.erase(part);
        owned.pop_back();
        part->Release();
    }
}

}  // namespace zbwiirenderercontenttest
