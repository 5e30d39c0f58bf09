/*
 * Drives a ZBWiiRenderer through whole frames with fake viewport, device and query objects, then
 * compares what was drawn with what was expected. Draw, light and particle calls only collect
 * records into the lists of the renderer's scene; Finish turns those lists into shader passes and
 * empties them. The test shaders write their passes to one static journal, so the order of its
 * entries is the order of drawing. BeginFrame has to give the scene its device before Finish,
 * because a scene without one draws nothing. Objects made by the fixture's helpers stay alive
 * until TearDown, while tests about lifetime manage their own references.
 */
#include "engine/render/zbwiirenderer.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/app/simplemodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/pointlight.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/ui/imagebrush.h"
#include "support/fakeclock.h"
#include "support/modules/levelworld.h"
#include "support/modules/physicsworld.h"
#include "support/modules/rendererquery.h"
#include "support/modules/testmodels.h"

namespace {

// A test entity that can carry a light.
class LitEntity : public FTestEntity {
public:
    // Takes a reference of its own, so the entity and whoever made the light can let go
    // independently. Once the entity is destroyed that reference is gone too, which the lifetime
    // test below relies on.
    void Carry(FLight* light) {
        light->AddRef();
        Light = light;
    }
};

class ZBWiiRendererTest : public LevelWorld {
protected:
    // Order matters: both queries and the main viewport are in place before Init, and BeginFrame
    // needs the device and the renderer to exist.
    void SetUp() override {
        LevelWorld::SetUp();
        _FtRegisterZBWiiRenderer();
        FPhysicsPartQuery::StaticInstall(&parts);
        ZBWiiRendererQuery::StaticInstall(&query);
        viewport = new (nullptr, FName("Main"), FName::NONE, 0) FTestViewport();
        viewport->m_Width = 64;
        viewport->m_Height = 48;
        game->SetMainViewport(viewport);
        graphics = new (nullptr, FName("Device"), FName::NONE, 0) FTestGraphicsDevice();
        renderer = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiRenderer();
        renderer->Init(game);
        BeginFrame();
        cube = BuildTestCube(maker, nullptr);
        // The journal is static and outlives the fixture, so entries left by an earlier test would
        // otherwise show up in this one.
        FTestPassShader::Journal().clear();
    }
    void TearDown() override {
        // Drops the one reference held for each helper-made object. The renderer is still running
        // here, so records it has not finished with can keep some of them alive until Exit.
        for (FObject* object : owned) object->Release();
        cube->Release();
        renderer->Exit();
        renderer->Release();
        graphics->Release();
        viewport->Release();
        // The installed queries are members of this fixture, so they are taken out only after the
        // renderer has exited, and before the fixture itself goes away.
        ZBWiiRendererQuery::StaticInstall(nullptr);
        FPhysicsPartQuery::StaticInstall(nullptr);
        _FtUnregisterZBWiiRenderer();
        LevelWorld::TearDown();
    }
    // What the level walk does before handing entities over.
    void BeginFrame() {
        ZBWiiRenderer::Scene& scene = renderer->GetScene();
        scene.m_pGraphicsDevice = graphics;
        scene.m_Type = 4;
        // With an identity view the viewer is at the origin, so an entity's sort distance is
        // simply x*x + y*y + z*z. An entity at depth 2 is therefore journalled with 4, and one at
        // depth 3 with 9.
        scene.m_ViewMatrix = FMatrix4::IDENTITY;
    }
    // The returned shader belongs to the fixture through owned, so callers must not release it.
    // Flags of 0 mean not opaque, which sends its parts to the back-to-front list.
    FTestPassShader* Shader(const char* name, uint32_t flags, uint32_t wiiFlags = 0, int32_t priority = 0) {
        FTestPassShader* shader = new (nullptr, FName(name), FName::NONE, 0) FTestPassShader();
        shader->SetShaderFlags(flags);
        shader->SetWiiShaderFlags(wiiFlags);
        shader->SetPriority(priority);
        owned.push_back(shader);
        return shader;
    }
    // An entity at depth z with one cube part drawn by the shader.
    LitEntity* Entity(FShader* shader, float z = 0, uint32_t partFlags = FModel::DEFAULT_PART_FLAGS) {
        FSimpleModel* model = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
        model->AddPart(FName("Cube"), cube, shader);
        FModel::ModelPart* part = model->GetPart(0, 0);
        // Clears the flags AddPart gave the part, so that it ends up with exactly partFlags.
        // Without this, a test asking for 0 would not get an invisible part.
        part->ClearPartFlags(0xFFFFFFFFu);
        part->RaisePartFlags(partFlags);
        LitEntity* entity = new (nullptr, FName("E"), FName::NONE, 0) LitEntity();
        entity->SetModel(model);
        // The entity now holds the model, so the creating reference can go; the model then lives
        // as long as the entity.
        model->Release();
        entity->SetPosition(FVector3(0, 0, z));
        owned.push_back(entity);
        return entity;
    }
    // Takes over the caller's reference to the light, which lets tests pass a freshly created one
    // without keeping a pointer. Afterwards the entity keeps the light alive, and the fixture
    // keeps the entity alive.
    LitEntity* LightEntity(FLight* light) {
        LitEntity* entity = new (nullptr, FName("L"), FName::NONE, 0) LitEntity();
        entity->Carry(light);
        light->Release();
        owned.push_back(entity);
        return entity;
    }
    void Draw(FEntity* entity) { renderer->DrawEntity(&renderer->GetScene(), entity); }
    void Light(FLight* light) { renderer->DrawLight(&renderer->GetScene(), LightEntity(light)); }
    std::vector<std::string>& Passes() { return FTestPassShader::Journal(); }

    FTestPartQuery parts;
    // Works both ways: tests set its fields to steer the renderer (editor mode, editing, pictures,
    // Miis, highlighters), and it notes the requests it receives in calls.
    FTestRendererQuery query;
    FTestViewport* viewport = nullptr;
    FTestGraphicsDevice* graphics = nullptr;
    ZBWiiRenderer* renderer = nullptr;
    TestObjectMaker maker;
    FMesh* cube = nullptr;
    // One reference per entry, released in TearDown. An object pushed here must not be released by
    // the test as well.
    std::vector<FObject*> owned;
};

// Texels are stored in 4 x 4 tiles, 64 tiles to a row. The index is (x & 3) + (y & 3) * 4 + (x >>
// 2) * 16 + (y >> 2) * 1024. For x 5, y 6 that gives 1 + 8 + 16 + 1024 = 1049.
TEST_F(ZBWiiRendererTest, DepthRampHoldsEachTexelInTheTiledOrder) {
    FTexture* ramp = renderer->GetDepthRamp();
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->GetWidth(), 256u);
    EXPECT_EQ(ramp->GetFormat(), uint32_t(FTexture::FORMAT_A8L8));
    const uint8_t* texels = ramp->GetPixels(0, 0);
    struct Case {
        uint32_t x, y, index;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 4}, {4, 0, 16}, {0, 4, 1024}, {255, 255, 65535}, {5, 6, 1 + 8 + 16 + 1024}};
    for (const Case& c : cases) {
        // A texel is two bytes, hence the doubled index: the first byte holds x and the second
        // holds y.
        EXPECT_EQ(texels[c.index * 2], c.x) << c.x << "," << c.y;
        EXPECT_EQ(texels[c.index * 2 + 1], c.y) << c.x << "," << c.y;
    }
}

// A part reaches one of the opaque lists only if its shader is opaque and writes depth; the unlit
// flag then picks which of the two. Other visible parts go to the back-to-front list. The caster
// record comes on top of that, so the part with the cast flag counts once in lit and once in
// casters.
TEST_F(ZBWiiRendererTest, ShadersChooseTheListAndCastersAreRecordedTwice) {
    struct Case {
        uint32_t flags, wiiFlags, partFlags;
        uint32_t lit, unlit, back, casters;
    } cases[] = {
        {FShader::Flag::Opaque, 0, FModel::PART_VISIBLE, 1, 0, 0, 0},
        {FShader::Flag::Opaque, FWiiShader::FLAG_UNLIT, FModel::PART_VISIBLE, 0, 1, 0, 0},
        {0, 0, FModel::PART_VISIBLE, 0, 0, 1, 0},
        {FShader::Flag::Opaque | FShader::Flag::NoDepthWrite, 0, FModel::PART_VISIBLE, 0, 0, 1, 0},
        {FShader::Flag::Opaque, 0, FModel::PART_VISIBLE | FModel::PART_CAST_SHADOWS, 1, 0, 0, 1},
        {FShader::Flag::Opaque, 0, 0, 0, 0, 0, 0},  // invisible part
    };
    for (const Case& c : cases) {
        Draw(Entity(Shader("S", c.flags, c.wiiFlags), 0, c.partFlags));
        ZBWiiRenderer::Scene& scene = renderer->GetScene();
        EXPECT_EQ(scene.OpaqueLit.Count, c.lit);
        EXPECT_EQ(scene.OpaqueUnlit.Count, c.unlit);
        EXPECT_EQ(scene.NoDepthWrite.Count, c.back);
        EXPECT_EQ(scene.ShadowCasters.Count, c.casters);
        // Finish empties the lists, so the next case counts from zero instead of adding to this
        // one.
        renderer->Finish();
        BeginFrame();
        EXPECT_EQ(scene.OpaqueLit.Count + scene.NoDepthWrite.Count + scene.ShadowCasters.Count, 0u);
    }
}

// Lists are drawn in the order shadow, opaque lit, opaque unlit, back to front. Front has distance
// 0 but priority 5, so it leads the last list; Far at 4 * 4 = 16 then comes before Near at 1.
TEST_F(ZBWiiRendererTest, FrameDrawsShadowLitUnlitThenBackToFront) {
    Light(new (nullptr, FName::NONE, FName::NONE, 0) FDirectionalLight());
    Light(new (nullptr, FName::NONE, FName::NONE, 0) FPointLight());  // never used
    Draw(Entity(Shader("Lit", FShader::Flag::Opaque), 2));
    // Has the visible and cast flags but not the rest of the default ones. It therefore still
    // takes part in the shadow pass, while its light pass reports shadow=0.
    Draw(Entity(Shader("NoReceive", FShader::Flag::Opaque), 3, FModel::PART_VISIBLE | FModel::PART_CAST_SHADOWS));
    Draw(Entity(Shader("Unlit", FShader::Flag::Opaque, FWiiShader::FLAG_UNLIT), 1));
    Draw(Entity(Shader("Near", 0), 1));
    Draw(Entity(Shader("Far", 0), 4));
    Draw(Entity(Shader("Front", 0, FWiiShader::FLAG_UNLIT, 5), 0));
    renderer->Finish();
    // An entry reads shader name, pass, squared distance, and whether the pass was given the
    // shadow. The shadow entries follow the order of the Draw calls, not the distance.
    const std::vector<std::string> expected = {
        // Every default part casts a shadow.
        "Lit Shadow 4 shadow=0",        "NoReceive Shadow 9 shadow=0",   "Unlit Shadow 1 shadow=0",
        "Near Shadow 1 shadow=0",       "Far Shadow 16 shadow=0",        "Front Shadow 0 shadow=0",
        "Lit Light 4 shadow=1",
        "NoReceive Light 9 shadow=0",   "Unlit Ambient 1 shadow=0",     "Front Ambient 0 shadow=0",
        "Far Light 16 shadow=1",        "Near Light 1 shadow=1",
    };
    EXPECT_EQ(Passes(), expected);
    EXPECT_EQ(graphics->GetDepthTarget(), nullptr);  // put back after the shadow pass
}

// Without a light, parts with lit shaders are not drawn at all, so only U remains. A point light
// does light them when there is no directional one, but gives no shadow pass. B comes before U in
// the back-to-front list because 9 is farther than 1.
TEST_F(ZBWiiRendererTest, LightsDecideWhatIsDrawn) {
    struct Case {
        const char* name;
        int light;  // 0 none, 1 directional, 2 point
        bool shadows;
        std::vector<std::string> passes;
    } cases[] = {
        {"no light", 0, true, {"U Ambient 1 shadow=0"}},
        {"point light", 2, true, {"L Light 4 shadow=0", "B Light 9 shadow=0", "U Ambient 1 shadow=0"}},
        {"shadows off", 1, false, {"L Light 4 shadow=0", "B Light 9 shadow=0", "U Ambient 1 shadow=0"}},
    };
    for (const Case& c : cases) {
        Passes().clear();
        // The flag is not raised again afterwards, so the case with shadows off has to stay last
        // in the table.
        if (!c.shadows) renderer->ClearFlags(ZBWiiRenderer::RenderShadows);
        if (c.light == 1) Light(new (nullptr, FName::NONE, FName::NONE, 0) FDirectionalLight());
        if (c.light == 2) Light(new (nullptr, FName::NONE, FName::NONE, 0) FPointLight());
        Draw(Entity(Shader("L", FShader::Flag::Opaque), 2));
        Draw(Entity(Shader("B", 0), 3));
        Draw(Entity(Shader("U", 0, FWiiShader::FLAG_UNLIT), 1, FModel::PART_VISIBLE | FModel::PART_CAST_SHADOWS));
        renderer->Finish();
        BeginFrame();
        // The shadow casters are drawn only for a directional light with shadows on.
        EXPECT_EQ(Passes(), c.passes) << c.name;
    }
}

// The highest priority goes first, and distance decides only within one priority. C (priority 2)
// leads despite its distance of 1, then D (priority 1). The priority 0 records follow from far to
// near: 60 times 49, then B 9, E 4 and A 1.
TEST_F(ZBWiiRendererTest, BackToFrontSortsByPriorityThenDistanceAndCopesWithTies) {
    struct Item {
        const char* name;
        int32_t priority;
        float z;
    } items[] = {{"A", 0, 1}, {"B", 0, 3}, {"C", 2, 1}, {"D", 1, 5}, {"E", 0, 2}};
    for (const Item& item : items) Draw(Entity(Shader(item.name, 0, FWiiShader::FLAG_UNLIT, item.priority), item.z));
    // Many equal records: the comparison never answers 0.
    FTestPassShader* same = Shader("Same", 0, FWiiShader::FLAG_UNLIT);
    for (int i = 0; i < 60; i++) Draw(Entity(same, 7));
    renderer->Finish();
    ASSERT_EQ(Passes().size(), 65u);
    const std::vector<std::string> first(Passes().begin(), Passes().begin() + 3);
    EXPECT_EQ(first, (std::vector<std::string>{"C Ambient 1 shadow=0", "D Ambient 25 shadow=0", "Same Ambient 49 shadow=0"}));
    const std::vector<std::string> last(Passes().end() - 3, Passes().end());
    EXPECT_EQ(last, (std::vector<std::string>{"B Ambient 9 shadow=0", "E Ambient 4 shadow=0", "A Ambient 1 shadow=0"}));
    // Finish has set Count to 0 but kept the list's memory, so Data[0] can still be read. Even a
    // record compared with itself gets a nonzero answer, so a sort using this comparison must not
    // depend on equal elements being reported.
    for (int i = 0; i < 3; i++) {
        EXPECT_GE(ZBWiiRenderer::StaticCompareBackMeshes(&renderer->GetScene().NoDepthWrite.Data[0],
                                                         &renderer->GetScene().NoDepthWrite.Data[0], nullptr) != 0,
                  true);
    }
}

// A translucent shader whose next pass makes the renderer take more records,
// as a game callback reached from a pass might. (Objects get their class's
// size, so what to run is kept outside the object.)
class FGrowingShader : public FTestPassShader {
public:
    void DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) override {
        FTestPassShader::DrawAmbientPass(scene, meshes, count, stride);
        std::function<void()> run;
        // Swapping leaves the static function empty before it runs, so it runs once, and a pass
        // reached from inside it finds nothing more to do.
        run.swap(Grow());
        if (run) run();
    }
    static std::function<void()>& Grow() {
        static std::function<void()> grow;
        return grow;
    }
};

TEST_F(ZBWiiRendererTest, BackToFrontRecordsTakenWhileTheListIsDrawnDoNotDisturbIt) {
    FGrowingShader* growing = new (nullptr, FName("G"), FName::NONE, 0) FGrowingShader();
    growing->SetShaderFlags(0);
    growing->SetWiiShaderFlags(FWiiShader::FLAG_UNLIT);
    owned.push_back(growing);
    FTestPassShader* late = Shader("Late", 0, FWiiShader::FLAG_UNLIT);
    // Given farthest first, so the expected distances are 9, 4 and 1. The pass of the first record
    // sets off the growth while two records are still waiting.
    for (float z : {3.0f, 2.0f, 1.0f}) Draw(Entity(growing, z));
    // Enough records to move the list's memory (it grows 25 at a time).
    FGrowingShader::Grow() = [&] {
        for (int i = 0; i < 40; i++) Draw(Entity(late, 5));
    };
    renderer->Finish();
    // The Late records are neither drawn in this frame nor left for the next one: the list is
    // empty once Finish returns.
    EXPECT_EQ(Passes(), (std::vector<std::string>{"G Ambient 9 shadow=0", "G Ambient 4 shadow=0", "G Ambient 1 shadow=0"}));
    EXPECT_EQ(renderer->GetScene().NoDepthWrite.Count, 0u);
}

TEST_F(ZBWiiRendererTest, TheFrameHoldsWhatItCollectedUntilTheEndOfFinish) {
    // A shadow-casting part and a light, and then everything else lets go of
    // them between the level walk and Finish (an entity destroyed by a game
    // callback, a model replaced): the frame's records keep them alive.
    auto collect = [&](const char* name) {
        FMesh* mesh = BuildTestCube(maker, nullptr);
        FTestPassShader* shader = new (nullptr, FName(name), FName::NONE, 0) FTestPassShader();
        shader->SetShaderFlags(FShader::Flag::Opaque);
        FSimpleModel* model = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
        model->AddPart(FName("Cube"), mesh, shader);
        LitEntity* entity = new (nullptr, FName("E"), FName::NONE, 0) LitEntity();
        entity->SetModel(model);
        model->Release();
        FDirectionalLight* sun = new (nullptr, FName("Sun"), FName::NONE, 0) FDirectionalLight();
        LitEntity* carrier = new (nullptr, FName("L"), FName::NONE, 0) LitEntity();
        carrier->Carry(sun);
        renderer->DrawLight(&renderer->GetScene(), carrier);
        Draw(entity);
        EXPECT_EQ(renderer->GetScene().ShadowCasters.Count, 1u);
        EXPECT_EQ(renderer->GetScene().OpaqueLit.Count, 1u);
        // Mine, the model's and the frame's (one for both records); the
        // light is mine, its carrier's and the light record's.
        EXPECT_EQ(shader->GetRefCount(), 3);
        EXPECT_EQ(mesh->GetRefCount(), 3);
        EXPECT_EQ(sun->GetRefCount(), 3);
        // From here on only the frame's records keep the shader, the mesh and the light alive. The
        // model goes with its entity.
        entity->Release();
        carrier->Release();
        mesh->Release();
        shader->Release();
        sun->Release();
    };
    // Looks the objects up by class and name, since the pointers may no longer be valid. Every
    // collect call names its light Sun, so one round's light must be gone before the next round
    // starts.
    auto gone = [](const char* name) {
        return FObject::StaticFindObject(FTestPassShader::StaticGetClass(), nullptr, FName(name), FName::NONE, 1, -1) ==
                   nullptr &&
               FObject::StaticFindObject(FDirectionalLight::StaticGetClass(), nullptr, FName("Sun"), FName::NONE, 1,
                                         -1) == nullptr;
    };
    collect("Held");
    // Shows that the lookup does find living objects; without it, the later checks for gone would
    // prove little.
    EXPECT_FALSE(gone("Held"));
    renderer->Finish();
    EXPECT_EQ(Passes(), (std::vector<std::string>{"Held Shadow 0 shadow=0", "Held Light 0 shadow=1"}));
    EXPECT_TRUE(gone("Held"));

    // A mode switch (Reset) or the end (Exit) before Finish lets go as well.
    BeginFrame();
    collect("Reset");
    renderer->Reset();
    EXPECT_EQ(renderer->GetScene().OpaqueLit.Count, 0u);
    EXPECT_EQ(renderer->GetLightCount(), 0);
    EXPECT_TRUE(gone("Reset"));
    collect("Exit");
    renderer->Exit();
    EXPECT_TRUE(gone("Exit"));
    // TearDown calls Exit once more, so the renderer is started again to give it a running one.
    renderer->Init(game);
}

TEST_F(ZBWiiRendererTest, ListsGrowBy25KeepMemoryAndResetFreesIt) {
    FTestPassShader* shader = Shader("S", FShader::Flag::Opaque);
    LitEntity* entity = Entity(shader);
    // Drawing the same entity again adds another record, as nothing is merged. The 26th record no
    // longer fits in 25 places, so the capacity goes to 50.
    for (int i = 0; i < 26; i++) Draw(entity);
    ZBWiiRenderer::Array& lit = renderer->GetScene().OpaqueLit;
    EXPECT_EQ(lit.Count, 26u);
    EXPECT_EQ(lit.Capacity, 50u);
    renderer->Finish();
    EXPECT_EQ(lit.Count, 0u);
    // Finish resets the count but not the capacity, so a frame of similar size need not allocate
    // again. Only Reset gives the memory back.
    EXPECT_EQ(lit.Capacity, 50u);
    renderer->Reset();
    EXPECT_EQ(lit.Capacity, 0u);
    EXPECT_EQ(lit.Data, nullptr);
}

TEST_F(ZBWiiRendererTest, PartRulesGreyOutEditorOnlyAndNonFiniteDistance) {
    FTestPassShader* grey = Shader("Grey", FShader::Flag::Opaque, FWiiShader::FLAG_UNLIT);
    LitEntity* greyed = Entity(Shader("Own", FShader::Flag::Opaque, FWiiShader::FLAG_UNLIT), 1);
    parts.parts[greyed].flags = ZBWiiRendererQuery::PART_GREYED_OUT;
    LitEntity* editorOnly = Entity(Shader("Editor", FShader::Flag::Opaque, FWiiShader::FLAG_UNLIT), 2);
    parts.parts[editorOnly].flags = ZBWiiRendererQuery::PART_EDITOR_ONLY;
    // The square of 1e30 is far beyond the range of a float, so the distance would be infinite.
    // The record gets 0 instead, which keeps it sortable.
    LitEntity* far = Entity(Shader("Huge", FShader::Flag::Opaque, FWiiShader::FLAG_UNLIT), 1e30f);

    // Without the grey-out shader the part keeps its own.
    Draw(greyed);
    Draw(editorOnly);
    renderer->Finish();
    BeginFrame();
    EXPECT_EQ(Passes(), (std::vector<std::string>{"Own Ambient 1 shadow=0"}));

    Passes().clear();
    renderer->SetGrayOutShader(grey);
    // Lets the editor-only part through, which was skipped in the first frame. Grey now stands in
    // for Own on the greyed part, whose distance stays 1.
    query.editorMode = true;
    Draw(greyed);
    Draw(editorOnly);
    Draw(far);
    renderer->Finish();
    // Distances 1, 4, 0 show that the opaque unlit list keeps the order of the Draw calls and is
    // not sorted.
    EXPECT_EQ(Passes(), (std::vector<std::string>{"Grey Ambient 1 shadow=0", "Editor Ambient 4 shadow=0",
                                                   "Huge Ambient 0 shadow=0"}));
}

TEST_F(ZBWiiRendererTest, MiiHeadsAreMadeOnceAndRetriedWhenTheManagerFails) {
    FSimpleModel* model = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
    model->AddPart(FName("Head"), nullptr, Shader("Skin", FShader::Flag::Opaque));
    LitEntity* figure = new (nullptr, FName("Mii"), FName::NONE, 0) LitEntity();
    figure->SetModel(model);
    model->Release();
    owned.push_back(figure);
    ZBWiiRendererQuery::Mii mii;
    // Source and index differ on purpose of the check: the journalled call reads "CreateMii 3 2",
    // index first, so swapped arguments would be noticed.
    mii.Source = 2;
    mii.Index = 3;
    query.miis[figure] = mii;
    // The answers the manager gives in turn: -1 is a failure, 11 a usable model. The failure is
    // not remembered, so the head is asked for a second time; id 11 is then reused for both draws.
    query.miiModelIds = {-1, 11};

    for (int frame = 0; frame < 3; frame++) {
        // The head's shader is lit, and lit parts are drawn only when the frame has a light, so
        // the first frame cannot draw it in any case.
        if (frame > 0) Light(new (nullptr, FName::NONE, FName::NONE, 0) FDirectionalLight());
        Draw(figure);
        renderer->Finish();
        BeginFrame();
    }
    EXPECT_EQ(query.calls, (std::vector<std::string>{"CreateMii 3 2", "CreateMii 3 2", "DrawMii 11", "DrawMii 11"}));
    EXPECT_EQ(renderer->GetMiiModelCount(), 1u);
    EXPECT_TRUE(Passes().empty());  // the head is drawn by the Mii manager, not a shader
}

TEST_F(ZBWiiRendererTest, CaptureFreezesTheFrameInTheSameFrame) {
    Draw(Entity(Shader("U", FShader::Flag::Opaque, FWiiShader::FLAG_UNLIT), 1));
    renderer->RaiseFlags(ZBWiiRenderer::CaptureFrame);
    renderer->Finish();
    EXPECT_EQ(Passes(), (std::vector<std::string>{"U Ambient 1 shadow=0"}));
    // The request bit is gone and the dimming state is the only frozen bit set, so one request
    // captures one frame. The scene was still drawn normally in that frame.
    EXPECT_EQ(renderer->GetFlags() & (ZBWiiRenderer::CaptureFrame | ZBWiiRenderer::FrozenBits),
              uint32_t(ZBWiiRenderer::FrozenDimming));
    EXPECT_EQ(query.calls, (std::vector<std::string>{"Picture 64x48 1"}));
    EXPECT_EQ(graphics->GetRenderTarget(), nullptr);

    // Frozen: the picture only, drawn by the image brush over the capture
    // texture as a quad covering the 64 x 48 screen.
    BeginFrame();
    Passes().clear();
    graphics->m_Calls.clear();
    Draw(Entity(Shader("U", FShader::Flag::Opaque, FWiiShader::FLAG_UNLIT), 1));
    renderer->Finish();
    EXPECT_TRUE(Passes().empty());
    EXPECT_EQ(query.calls.size(), 2u);
    ASSERT_NE(FImageBrush::ms_pMesh, nullptr);
    const std::string quad = "DrawMesh " + std::string(FImageBrush::ms_pMesh->GetName()) + " 0 4294967295 -1 0";
    std::vector<std::string> picture;
    for (const std::string& call : graphics->m_Calls) {
        // Keeps only the calls that concern the picture: texture stage 0, the quad itself and its
        // matrix. Other device calls may come and go without breaking the test.
        if (call.rfind("SetTexture 0", 0) == 0 || call == quad || call.rfind("ConstantF 1 16 4:", 0) == 0) {
            picture.push_back(call);
        }
    }
    ASSERT_EQ(picture.size(), 4u);
    // The diagonal 64, 48, 1, 1 scales the quad to the viewport size chosen in SetUp, with no
    // offset.
    EXPECT_EQ(picture[0], "ConstantF 1 16 4: 64 0 0 0 0 48 0 0 0 0 1 0 0 0 0 1");
    EXPECT_NE(picture[1], "SetTexture 0 null 0");
    EXPECT_EQ(picture[2], quad);
    // The texture is taken off the stage after the quad, so the capture does not stay bound for
    // later drawing.
    EXPECT_EQ(picture[3], "SetTexture 0 null 0");
}

TEST_F(ZBWiiRendererTest, CaptureWithoutPictureDrawsTheFrameAsUsual) {
    // SetUp has already started the renderer with pictures available, so it is ended and started
    // again with them refused.
    renderer->Exit();
    query.pictures = false;
    renderer->Init(game);
    BeginFrame();
    Draw(Entity(Shader("U", FShader::Flag::Opaque, FWiiShader::FLAG_UNLIT), 1));
    renderer->RaiseFlags(ZBWiiRenderer::CaptureFrame);
    renderer->Finish();
    // The request is dropped rather than left pending, and no frozen state begins, so the game
    // does not get stuck on a picture that does not exist.
    EXPECT_EQ(renderer->GetFlags() & (ZBWiiRenderer::CaptureFrame | ZBWiiRenderer::FrozenBits), 0u);
    EXPECT_EQ(Passes(), (std::vector<std::string>{"U Ambient 1 shadow=0"}));
}

}  // namespace

namespace {

// A cluster whose live counts the test sets; its mesh has two faces per particle.
class CountedCluster : public FParticleCluster {
public:
    void SetLive(int buffer, int32_t count) { ParticleCount[buffer] = count; }
    void UpdateMesh(const FMatrix4&, const FMatrix4&, int, int buffer) override {
        // Three live particles give 6 faces. A negative count passes through as well: -2 becomes
        // -4, which is how the test gets a cluster with fewer than no faces.
        FaceCount[buffer] = ParticleCount[buffer] * 2;
    }
};

TEST_F(ZBWiiRendererTest, ParticleClustersSortByTheirEmittersAndSkipWhatCannotDraw) {
    FParticleSystem* system = new (nullptr, FName::NONE, FName::NONE, 0) FParticleSystem();
    owned.push_back(system);
    auto cluster = [&](uint32_t flags, int32_t live, FShader* shader, std::vector<float> emitterZ) {
        CountedCluster* c = new (nullptr, FName::NONE, FName::NONE, 0) CountedCluster();
        c->SetClusterFlags(flags);
        // The buffer set here must match the last argument of DrawParticles below, which is also
        // 1; otherwise the counts would not be seen.
        c->SetLive(1, live);
        c->SetShader(shader);
        c->SetMesh(cube);
        for (float z : emitterZ) {
            FParticleEmitter* emitter = new (nullptr, FName::NONE, FName::NONE, 0) FParticleEmitter();
            emitter->SetPosition(FVector3(0, 0, z));
            c->AddEmitter(emitter);
            emitter->Release();
        }
        system->AddCluster(c);
        c->Release();
    };
    system->AddCluster(nullptr);
    cluster(FParticleCluster::Flag::Hidden, 3, nullptr, {});
    cluster(0, 0, nullptr, {});
    cluster(0, -2, nullptr, {});  // a damaged count: fewer than no faces
    // The emitters at 2 and 4 average to depth 3, which gives 9. Averaging their squared distances
    // instead would give 10, so the check tells the two apart.
    cluster(0, 3, Shader("Smoke", 0), {2, 4});
    cluster(0, 1, nullptr, {});  // default shader, at the origin
    cluster(0, 2, Shader("Embers", FShader::Flag::Opaque, FWiiShader::FLAG_UNLIT), {1});

    renderer->DrawParticles(&renderer->GetScene(), system, 1);
    renderer->DrawParticles(nullptr, system, 1);  // no scene: nothing
    const ZBWiiRenderer::Scene& scene = renderer->GetScene();
    ASSERT_EQ(scene.NoDepthWrite.Count, 1u);
    EXPECT_EQ(scene.NoDepthWrite.Data[0].FaceCount, 6u);
    EXPECT_FLOAT_EQ(scene.NoDepthWrite.Data[0].SortDistance, 9.0f);
    // The default shader is opaque and lit.
    ASSERT_EQ(scene.OpaqueLit.Count, 1u);
    EXPECT_EQ(scene.OpaqueLit.Data[0].Shader, renderer->GetDefaultShader());
    EXPECT_FLOAT_EQ(scene.OpaqueLit.Data[0].SortDistance, 0.0f);
    ASSERT_EQ(scene.OpaqueUnlit.Count, 1u);
    EXPECT_EQ(scene.OpaqueUnlit.Data[0].FaceCount, 4u);
    // No part flags means no cast flag, and the particle records do not come from a model part.
    EXPECT_EQ(scene.OpaqueUnlit.Data[0].ModelPartFlags, 0u);
}

TEST_F(ZBWiiRendererTest, NoSceneWithoutCameraOrDevice) {
    EXPECT_EQ(renderer->CreateScene(graphics, nullptr), nullptr);
    Draw(Entity(Shader("U", FShader::Flag::Opaque, FWiiShader::FLAG_UNLIT), 1));
    // Taken away after the part was collected, so that there is a record for Finish to empty.
    renderer->GetScene().m_pGraphicsDevice = nullptr;
    renderer->Finish();  // nothing drawn, the lists still emptied
    EXPECT_TRUE(Passes().empty());
    EXPECT_EQ(renderer->GetScene().OpaqueUnlit.Count, 0u);
}

}  // namespace

namespace {

TEST_F(ZBWiiRendererTest, ConnectionHighlightersAreCollectedWhileEditingAndDrawnLast) {
    FSimpleModel* rope = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
    // A part without a mesh is passed over, so Ghost must never appear in the journal.
    rope->AddPart(FName("NoMesh"), nullptr, Shader("Ghost", 0, FWiiShader::FLAG_UNLIT));
    rope->AddPart(FName("Line"), cube, Shader("Line", 0, FWiiShader::FLAG_UNLIT));
    owned.push_back(rope);
    LitEntity* info = new (nullptr, FName("Info"), FName::NONE, 0) LitEntity();
    owned.push_back(info);
    // The first entry has no model and adds nothing in spite of its count of 4. The second adds
    // one record for each of its 2 highlights, from the one part that has a mesh.
    query.highlighters[info] = {{nullptr, 4}, {rope, 2}};
    Draw(Entity(Shader("Glass", 0, FWiiShader::FLAG_UNLIT), 3));

    Draw(info);  // not editing: nothing
    EXPECT_EQ(renderer->GetScene().Highlighters.Count, 0u);
    query.editing = true;
    Draw(info);
    renderer->Finish();
    // Highlight k at (k, 0, k + 1): squared distances 1 and 5.
    EXPECT_EQ(Passes(), (std::vector<std::string>{"Glass Ambient 9 shadow=0", "Line Ambient 1 shadow=0",
                                                   "Line Ambient 5 shadow=0"}));
}

}  // namespace

namespace {

TEST_F(ZBWiiRendererTest, SkeletalPartsCopyTheirBonesUpToTheRecordAndRigidPartsFollowTheirBone) {
    FSkeletalModel* arm = BuildArm(maker);
    owned.push_back(arm);
    FSkeletalModelInstance* instance = new (nullptr, FName::NONE, FName::NONE, 0) FSkeletalModelInstance();
    instance->Init(arm);
    owned.push_back(instance);
    ASSERT_EQ(instance->GetPartCount(0), 2);
    auto* skinned = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, 0));
    auto* hand = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, 1));
    // A record holds at most 48 bone matrices and 24 morph weights. Palettes of 50 and 30 are used
    // to go past both limits.
    ASSERT_TRUE(skinned->SetSkinPaletteCount(50));
    for (uint32_t i = 0; i < 50; i++) skinned->GetSkinPalettePtr()[i] = FMatrix4::IDENTITY;
    // Marks the last matrix that still fits, so the check of entry 47 proves the copy runs right
    // up to the limit. Morph weight 23 does the same for the weights.
    skinned->GetSkinPalettePtr()[47].Translation(47, 0, 0);
    skinned->SetSubChannelID(5);
    ASSERT_TRUE(skinned->SetMorphPaletteCount(30));
    for (uint32_t i = 0; i < 30; i++) skinned->GetMorphPalettePtr()[i] = float(i);

    LitEntity* entity = new (nullptr, FName("Arm"), FName::NONE, 0) LitEntity();
    entity->SetModel(arm);
    entity->SetModelInstance(instance);
    entity->SetPosition(FVector3(0, 0, 10));
    owned.push_back(entity);
    log.lines.clear();
    // The second draw cuts the same palettes again, which is what shows that each warning is
    // logged once and not per draw.
    Draw(entity);
    Draw(entity);

    // Two records per draw (the default part flags cast shadows): skinned, then the hand.
    const ZBWiiRenderer::Array& lit = renderer->GetScene().OpaqueLit;
    ASSERT_EQ(lit.Count, 4u);
    EXPECT_EQ(lit.Data[0].BoneMatrixCount, 48);
    EXPECT_FLOAT_EQ(lit.Data[0].BoneMatrices[47].m[0][3], 47.0f);
    EXPECT_EQ(lit.Data[0].MorphWeightCount, 24);
    EXPECT_FLOAT_EQ(lit.Data[0].MorphWeights[23], 23.0f);
    EXPECT_EQ(lit.Data[0].SubChannelID, 5);
    EXPECT_EQ(lit.Data[0].Shader, renderer->GetDefaultShader());  // the arm's shader is no Wii shader
    // Cut entries are logged once per frame and kind.
    EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_WARNING, L"48 bone"), 1);
    EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_WARNING, L"24 morph"), 1);
    // The hand without bone matrices stands where the entity does.
    EXPECT_EQ(lit.Data[1].BoneMatrixCount, 0);
    EXPECT_FLOAT_EQ(lit.Data[1].WorldMatrix.m[2][3], 10.0f);
    renderer->Finish();

    // Now the hand has matrices, and its own bone is moved by 2 in y. Together with the entity's
    // depth of 10 the hand should stand at (0, 2, 10), while its record still carries no bone
    // matrices.
    ASSERT_TRUE(hand->SetSkinPaletteCount(3));
    for (uint32_t i = 0; i < 3; i++) hand->GetSkinPalettePtr()[i] = FMatrix4::IDENTITY;
    hand->GetSkinPalettePtr()[hand->GetBoneIndex()].Translation(0, 2, 0);
    BeginFrame();
    Draw(entity);
    ASSERT_EQ(lit.Count, 2u);
    EXPECT_FLOAT_EQ(lit.Data[1].WorldMatrix.m[1][3], 2.0f);  // the bone, then the entity
    EXPECT_FLOAT_EQ(lit.Data[1].WorldMatrix.m[2][3], 10.0f);
    EXPECT_EQ(lit.Data[1].BoneMatrixCount, 0);  // a rigid part carries no bones
}

}  // namespace
