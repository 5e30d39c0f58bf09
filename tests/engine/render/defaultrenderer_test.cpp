// The default renderer on the recording graphics device: what a frame
// collects and draws, the sort, the post-processing targets and passes, and
// the debug lines and labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/app/levelinfo.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/boolproperty.h"
#include "engine/core/code.h"
#include "engine/core/property.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/light.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/texture.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/render/defaultrenderer.h"
#include "engine/system/util.h"
#include "engine/ui/canvas.h"
#include "support/fakeclock.h"
#include "support/modules/steppedrun.h"
#include "support/modules/levelworld.h"
#include "support/modules/testmodels.h"

// A cluster whose live count and produced faces the test sets.
class FFakeCluster : public FParticleCluster {
    FDECLARE_CLASS(FFakeCluster, FParticleCluster)

public:
    FFakeCluster() {}
    // Both count slots get the same number, so it does not matter which buffer the renderer reads.
    // The faces are only stored here and reach FaceCount when UpdateMesh runs.
    void Set(int32_t particles, int32_t faces) {
        ParticleCount[0] = ParticleCount[1] = particles;
        m_Faces = faces;
    }
    // Builds no geometry and ignores both matrices. It publishes the face count chosen by Set for
    // the requested buffer alone, and keeps the sort argument so a test can see how the renderer
    // called it.
    void UpdateMesh(const FMatrix4&, const FMatrix4&, int sort, int buffer) override {
        FaceCount[buffer] = m_Faces;
        m_LastSort = sort;
    }
    int32_t m_Faces = 0;
    // Starts at -1 because 0 and 1 are real sort arguments; a cluster still at -1 after a frame
    // was not updated at all.
    int m_LastSort = -1;
};
FIMPLEMENT_CLASS(FFakeCluster, FParticleCluster)

namespace {

// Fixture that runs the renderer against a device which writes down what it is told. Three records
// come out of a frame: the device's m_Frame and m_Calls, and the static pass list of FTestShader.
// Tests compare these strings with the expected ones, so their exact wording and order matter.
class DefaultRendererTest : public LevelWorld {
protected:
    void SetUp() override {
        LevelWorld::SetUp();
        // The pass list is static and outlives a test, so entries left by the previous one would
        // otherwise show up here.
        FTestShader::Passes().clear();
        renderer = new (game, FName("Renderer"), FName::NONE, 0) FDefaultRenderer();
        renderer->Init(game);
        game->SetRenderer(renderer);
        graphics = new (nullptr, FName("Device"), FName::NONE, 0) FTestGraphicsDevice();
        // The viewport is set by hand; its 640 x 480 is the size the effect targets are derived
        // from in tests that do not call ResolutionChanged themselves.
        graphics->m_Viewport = FGraphicsDevice::Viewport{0, 0, 640, 480, 0.0f, 1.0f};
        canvas = new (nullptr, FName("Canvas"), FName::NONE, 0) FCanvas(graphics);
    }
    // The renderer shuts down while the canvas, the device and the test's objects still exist. The
    // fake cluster class is unregistered after the objects in made are released, since a particle
    // system in that list may hold the last references to fake clusters.
    void TearDown() override {
        renderer->Exit();
        renderer->Release();
        canvas->Release();
        graphics->Release();
        for (FObject* object : made) object->Release();
        FFakeCluster::StaticUnregisterClass();
        LevelWorld::TearDown();
    }
    // The new object's first reference belongs to made and is dropped in TearDown, so a test must
    // not release what it gets from here. The same holds for Shader, ModelEntity's model and Cube.
    template <typename T>
    T* Make(const char* name) {
        T* object = new (nullptr, FName(name), FName::NONE, 0) T();
        made.push_back(object);
        return object;
    }
    FTestShader* Shader(const char* name, uint32_t flags) {
        FTestShader* shader = Make<FTestShader>(name);
        shader->SetShaderFlags(flags);
        return shader;
    }
    // A model of one part per (mesh, shader) pair on a new entity at x.
    FTestEntity* ModelEntity(const char* name, float x, std::vector<std::pair<FMesh*, FShader*>> parts) {
        FSimpleModel* model = Make<FSimpleModel>((std::string(name) + "Model").c_str());
        // Numbers the parts to give each its own name: "Box" with two parts yields "Box0" and
        // "Box1". Null meshes and shaders are passed on as they are, which the skipping test
        // relies on.
        int i = 0;
        for (auto& part : parts)
            model->AddPart(FName((std::string(name) + std::to_string(i++)).c_str()), part.first, part.second);
        FTestEntity* entity = Spawn(name, x);
        entity->SetModel(model);
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        return entity;
    }
    static std::string Name(const FObject* object) { return static_cast<const char*>(object->GetName()); }
    FMesh* Cube(const char* name) {
        FMesh* mesh = BuildTestCube(maker, name);
        made.push_back(mesh);
        return mesh;
    }
    // Entity and light share one name, so the last word of an entry such as "Light Opaque ... L1"
    // identifies the light whichever of the two it was taken from.
    FTestEntity* LightEntity(const char* name, float x) {
        FTestEntity* entity = Spawn(name, x);
        FLight* light = Make<FLight>(name);
        entity->SetTestLight(light);
        return entity;
    }
    // Runs one whole frame: DrawLevel collects the scene and Finish draws it and empties the
    // lists. The records are cleared first, so afterwards they describe this frame alone, and
    // counts in a test that draws several frames do not add up.
    void Frame() {
        graphics->m_Frame.clear();
        graphics->m_Calls.clear();
        FTestShader::Passes().clear();
        game->DrawLevel(level, canvas, 4);
        renderer->Finish();
    }
    // Searching backwards from position 0 can match only at the start of the string, so this
    // counts calls beginning with the given text, whatever arguments follow.
    int CountCalls(const std::string& start) const {
        return int(std::count_if(graphics->m_Calls.begin(), graphics->m_Calls.end(),
                                 [&](const std::string& call) { return call.rfind(start, 0) == 0; }));
    }

    // The clock moves when a test advances it, in millionths of a second: Advance(20000) reaches
    // the renderer as a frame time of 0.02.
    FakeClock clock{1000000, 0};
    TestObjectMaker maker;
    FDefaultRenderer* renderer = nullptr;
    FTestGraphicsDevice* graphics = nullptr;
    FCanvas* canvas = nullptr;
    // Holds one reference to each object in it, released in TearDown. Meshes from Cube and
    // InitQuad are added as well as the objects from Make.
    std::vector<FObject*> made;
};

// A negative result puts the first record ahead of the second. The table covers the choice between
// opaque and translucent first, then distance, which runs in opposite directions for the two
// kinds.
TEST_F(DefaultRendererTest, CompareMeshesOrdersOpaqueByShaderAndMeshAndTranslucentBackToFront) {
    FTestShader* opaque = Shader("Opaque", FShader::Flag::Opaque);
    FTestShader* glass = Shader("Glass", 0);
    FMesh* meshA = Cube("A");
    struct Case {
        FShader* shaderA;
        float distanceA;
        FShader* shaderB;
        float distanceB;
        int expected;
    } cases[] = {
        {opaque, 100.0f, glass, 1.0f, -1},   // opaque before translucent whatever the distances
        {glass, 1.0f, opaque, 100.0f, 1},
        {nullptr, 5.0f, glass, 1.0f, -1},    // no shader counts as opaque
        {glass, 10.0f, glass, 10.0005f, 0},  // within the tolerance
        {glass, 20.0f, glass, 10.0f, -1},    // the farther first
        {glass, 10.0f, glass, 20.0f, 1},
        {opaque, 1.0f, opaque, 2.0f, -1},    // same shader and mesh: nearest first
        {opaque, 2.0f, opaque, 1.0f, 1},
        {opaque, 2.0f, opaque, 2.0f, 1},
    };
    // Both records get the same mesh and everything else is zeroed, so the shaders and distances
    // of the case alone decide the result.
    for (const Case& c : cases) {
        FDefaultRenderer::Mesh a{}, b{};
        a.MeshResource = b.MeshResource = meshA;
        a.Shader = c.shaderA;
        a.SortDistance = c.distanceA;
        b.Shader = c.shaderB;
        b.SortDistance = c.distanceB;
        EXPECT_EQ(FDefaultRenderer::StaticCompareMeshes(&a, &b), c.expected) << c.distanceA << " " << c.distanceB;
    }
    // Different shaders of opaque records group by shader, both ways round.
    FTestShader* other = Shader("Other", FShader::Flag::Opaque);
    // Which of the two opaque shaders goes first is left open. What counts is that swapping the
    // arguments flips the sign; otherwise records of one shader could not be brought together.
    FDefaultRenderer::Mesh a{}, b{};
    a.Shader = opaque;
    b.Shader = other;
    a.MeshResource = b.MeshResource = meshA;
    EXPECT_EQ(FDefaultRenderer::StaticCompareMeshes(&a, &b), -FDefaultRenderer::StaticCompareMeshes(&b, &a));

    // The engine's sort copes with many equal and mixed records: opaque first,
    // translucent back to front.
    std::vector<FDefaultRenderer::Mesh> records(64);
    // Gives 22 opaque and 42 translucent records with distances of 0 to 3 or 7, so many are equal.
    // Record 15 is opaque at 7, record 6 is opaque at 2 and record 7 is glass at 3. Whole numbers
    // keep different distances well outside the comparison's tolerance.
    for (size_t i = 0; i < records.size(); i++) {
        records[i].MeshResource = meshA;
        records[i].Shader = (i % 3 == 0) ? static_cast<FShader*>(opaque) : glass;
        records[i].SortDistance = (i % 5 == 0) ? 7.0f : float(i % 4);
    }
    FtQuickSort(records.data(), records.size(), sizeof(FDefaultRenderer::Mesh),
                [](const void* x, const void* y, void*) {
                    return FDefaultRenderer::StaticCompareMeshes(static_cast<const FDefaultRenderer::Mesh*>(x),
                                                                 static_cast<const FDefaultRenderer::Mesh*>(y));
                },
                nullptr);
    // Checking neighbours is enough: if no adjacent pair is out of order, the whole array is in
    // order. Equal distances pass in either order, so the sort need not be stable.
    for (size_t i = 1; i < records.size(); i++) {
        const FDefaultRenderer::Mesh& before = records[i - 1];
        const FDefaultRenderer::Mesh& after = records[i];
        EXPECT_FALSE(before.Shader == glass && after.Shader == opaque) << i;
        if (before.Shader == opaque && after.Shader == opaque) {
            EXPECT_LE(before.SortDistance, after.SortDistance) << i;
        }
        if (before.Shader == glass && after.Shader == glass) {
            EXPECT_GE(before.SortDistance, after.SortDistance) << i;
        }
    }
}

// The model lists the glass pane before the opaque cube, so finding the cube first in the expected
// passes shows that the records were sorted. The list holds ten entries: a depth pass for both
// meshes, then for each mesh one ambient pass and three light passes before the next mesh starts.
TEST_F(DefaultRendererTest, DefaultFrameDrawsEveryMeshWithAmbientAndEachLightStraightIntoTheTarget) {
    FTestShader* opaque = Shader("Opaque", FShader::Flag::Opaque);
    FTestShader* glass = Shader("Glass", 0);
    FMesh* cube = Cube("Cube");
    FMesh* pane = Cube("Pane");
    ModelEntity("Box", 0.0f, {{pane, glass}, {cube, opaque}});
    for (const char* name : {"L1", "L2", "L3"}) LightEntity(name, 0.0f);
    // The third light is far away: every light still lights every mesh.
    level->GetEntity(level->GetEntityCount() - 1)->SetPosition(FVector3(900.0f, 0.0f, 0.0f));
    // Taken after the model holds the cube and before the frame, so the comparison at the end
    // shows whether the renderer gave back each reference it took while collecting.
    int32_t cubeRefs = cube->GetRefCount();

    Frame();
    const std::string c = Name(cube), p = Name(pane);
    std::vector<std::string> expected = {"Z Opaque " + c, "Z Glass " + p, "Ambient Opaque " + c,
                                         "Light Opaque " + c + " L1", "Light Opaque " + c + " L2",
                                         "Light Opaque " + c + " L3", "Ambient Glass " + p,
                                         "Light Glass " + p + " L1", "Light Glass " + p + " L2",
                                         "Light Glass " + p + " L3"};
    EXPECT_EQ(FTestShader::Passes(), expected);
    // Pre-pass into the depth texture, then the background in the default fog colour.
    ASSERT_GE(graphics->m_Frame.size(), 5u);
    EXPECT_EQ(graphics->m_Frame[2], "Clear 7: 0 0 0 0");
    EXPECT_EQ(graphics->m_Frame[3], "Target null");
    EXPECT_EQ(graphics->m_Frame[4], "Clear 1: 0.25 0.25 0.25 1");
    // No effect flag is set, so the post-processing chain and its programs stay out of the frame
    // and the meshes go directly to the output.
    EXPECT_EQ(CountCalls("SetProgram"), 0);
    EXPECT_EQ(renderer->GetFogPlane().x, 250.0f);
    EXPECT_EQ(renderer->GetFogPlane().y, 1000.0f);
    // Without an environment this plane has a default of its own, 2000, not the fog end of 1000.
    // With an environment it starts at the fog end, as the next test shows with 50.
    EXPECT_EQ(renderer->GetDOFPlane().x, 2000.0f);
    // The frame's references are gone and every list is empty.
    EXPECT_EQ(cube->GetRefCount(), cubeRefs);
    EXPECT_EQ(renderer->GetScene().Meshes.GetCount(), 0);
    EXPECT_EQ(renderer->GetLights().GetCount(), 0);
}

// The environment reaches the renderer through a level info entity. Its fog values are kept by the
// renderer itself: after the frame the scene no longer points to the environment, yet the colour
// and planes can still be read and the next Finish clears with them.
TEST_F(DefaultRendererTest, EnvironmentFogColourClearsTheBackgroundAndOutlivesTheFrame) {
    FEnvironment* environment = Make<FEnvironment>("Env");
    environment->SetFogColor(FVector4(1.0f, 0.0f, 0.0f, 1.0f));
    environment->SetFogStart(5.0f);
    environment->SetFogEnd(50.0f);
    FEntity* info = level->SpawnEntity(FLevelInfo::StaticGetClass(), FName("Info"), nullptr, FVector3(0, 0, 0),
                                       FQuaternion(0, 0, 0, 1), -1);
    static_cast<FLevelInfo*>(info)->SetEnvironment(environment);
    Frame();
    EXPECT_NE(std::find(graphics->m_Frame.begin(), graphics->m_Frame.end(), "Clear 1: 1 0 0 1"),
              graphics->m_Frame.end());
    EXPECT_EQ(renderer->GetFogColor().x, 1.0f);
    EXPECT_EQ(renderer->GetFogPlane().x, 5.0f);
    EXPECT_EQ(renderer->GetDOFPlane().x, 50.0f);
    EXPECT_EQ(renderer->GetScene().GetEnvironment(), nullptr);
    // A frame without drawing the level still clears in the last fog colour.
    graphics->m_Frame.clear();
    renderer->Finish();
    EXPECT_NE(std::find(graphics->m_Frame.begin(), graphics->m_Frame.end(), "Clear 1: 1 0 0 1"),
              graphics->m_Frame.end());
}

// Until a scene has been created, Finish returns without touching the device. The empty target
// list also shows that Init alone does not allocate render targets.
TEST_F(DefaultRendererTest, FinishBeforeAnySceneDrawsNothing) {
    renderer->Finish();
    EXPECT_TRUE(graphics->m_Frame.empty());
    EXPECT_EQ(renderer->GetTargets().GetCount(), 0);
}

// Each of the four parts tests one condition: part 0 is complete, part 1 has no shader, part 2 has
// no mesh and part 3 gets hidden in the model. With no light in the level, the one surviving part
// gives exactly a depth and an ambient entry.
TEST_F(DefaultRendererTest, SkipsPartsTheInstanceOrModelHidesAndPartsWithoutShaderOrMesh) {
    FTestShader* opaque = Shader("Opaque", FShader::Flag::Opaque);
    FMesh* cube = Cube("Cube");
    FTestEntity* entity =
        ModelEntity("Box", 0.0f, {{cube, opaque}, {cube, nullptr}, {nullptr, opaque}, {cube, opaque}});
    FSimpleModelInstance* instance = Make<FSimpleModelInstance>("Instance");
    // Init mirrors the model's parts as they are now. Hiding part 3 in the model afterwards
    // therefore leaves the instance's part visible, so both flags must be consulted to skip it.
    instance->Init(entity->GetModel());
    entity->SetModelInstance(instance);
    // Part 3: the instance part is visible, the model part is not.
    entity->GetModel()->GetPart(0, 3)->ClearPartFlags(FModel::PART_VISIBLE);
    Frame();
    EXPECT_EQ(FTestShader::Passes(),
              (std::vector<std::string>{"Z Opaque " + Name(cube), "Ambient Opaque " + Name(cube)}));

    // An invisible entity adds nothing.
    entity->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    Frame();
    EXPECT_TRUE(FTestShader::Passes().empty());
}

// The four expected entries add up as Lit's ambient and light passes, Unlit's ambient alone, and
// the light pass alone of NoFaces, which is lit but has nothing for ambient. Empty and Hidden add
// none.
TEST_F(DefaultRendererTest, ClustersGetAmbientOnlyWithFacesAndLightPassesOnlyWhenLit) {
    // The expected list has no "Z Smoke" entry: meshes whose shader does not write depth are left
    // out of the depth pre-pass.
    FTestShader* smoke = Shader("Smoke", FShader::Flag::NoDepthWrite);
    FMesh* sprites = Cube("Sprites");
    LightEntity("Sun", 0.0f);
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t particles;
        int32_t faces;
    } cases[] = {
        {"Lit", FParticleCluster::Flag::LitParticles | FParticleCluster::Flag::SortParticles, 5, 4},
        {"Unlit", 0, 5, 4},
        {"NoFaces", FParticleCluster::Flag::LitParticles, 5, 0},
        {"Empty", 0, 0, 4},
        {"Hidden", FParticleCluster::Flag::Hidden, 5, 4},
    };
    FParticleSystem* system = Make<FParticleSystem>("System");
    // Whether or not the null takes a slot, the five clusters added after it must still be
    // handled.
    system->AddCluster(nullptr);
    std::vector<FFakeCluster*> clusters;
    for (const Case& c : cases) {
        FFakeCluster* cluster = new (nullptr, FName(c.name), FName::NONE, 0) FFakeCluster();
        cluster->SetClusterFlags(c.flags);
        cluster->Set(c.particles, c.faces);
        cluster->SetShader(smoke);
        cluster->SetMesh(sprites);
        system->AddCluster(cluster);
        clusters.push_back(cluster);
        // The system keeps its own reference, so the test gives up the first one here. The
        // pointers in clusters stay usable for the checks below because the system lives until
        // TearDown.
        cluster->Release();
    }
    level->AddParticleSystem(system);
    Frame();
    const std::string m = Name(sprites);
    EXPECT_EQ(FTestShader::Passes(), (std::vector<std::string>{"Ambient Smoke " + m, "Light Smoke " + m + " Sun",
                                                               "Ambient Smoke " + m, "Light Smoke " + m + " Sun"}));
    // The sort argument follows the SortParticles flag: 1 for the first cluster, which has it, and
    // 0 for the second, which does not.
    EXPECT_EQ(clusters[0]->m_LastSort, 1);
    EXPECT_EQ(clusters[1]->m_LastSort, 0);
    EXPECT_EQ(clusters[3]->m_LastSort, -1);  // no live particles: never collected
    // The level must let go of the system now, because TearDown drops the test's reference to it
    // before LevelWorld::TearDown runs.
    level->RemoveParticleSystem(system);
}

// Thirteen targets in a fixed order: the full size, two at a quarter, two at a sixteenth, then
// squares starting at 240. Each further square is a third of the one before, rounded down: 80, 26,
// 8, 2, and 2 / 3 = 0 is raised to 1. The last two 1 x 1 targets are the pair that the adaptation
// test sees swapped.
TEST_F(DefaultRendererTest, TargetsAndQuadsFor640x480) {
    renderer->ResolutionChanged(640, 480);
    const FTArray<FTexture*>& targets = renderer->GetTargets();
    std::vector<uint32_t> sizes;
    for (int i = 0; i < targets.GetCount(); i++) {
        sizes.push_back(targets[i]->GetWidth());
        sizes.push_back(targets[i]->GetHeight());
    }
    EXPECT_EQ(sizes, (std::vector<uint32_t>{640, 480, 160, 120, 160, 120, 40, 30, 40, 30, 240, 240, 80, 80, 26, 26,
                                            8, 8, 2, 2, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(renderer->GetQuads().GetCount(), 13);
    // Targets of equal size share one quad, so the quad list repeats pointers while still having
    // one entry per target. Code that frees the quads has to allow for that.
    EXPECT_EQ(renderer->GetQuads()[1], renderer->GetQuads()[2]);
    EXPECT_EQ(renderer->GetQuads()[10], renderer->GetQuads()[12]);
    EXPECT_EQ(targets[0]->GetFormat(), uint32_t(FTexture::FORMAT_A8R8G8B8));
    EXPECT_EQ(targets[5]->GetFormat(), uint32_t(FTexture::FORMAT_G16R16F));

    // Viewports under 16 pixels still get targets and quads of at least 1 x 1.
    renderer->ResolutionChanged(4, 0);
    // A sixteenth of a 4-pixel width rounds down to 0, and the height is 0 from the start. The
    // quad corners depend on a division by the size, so they are checked for being finite as well.
    for (int i = 0; i < renderer->GetTargets().GetCount(); i++) {
        EXPECT_GE(renderer->GetTargets()[i]->GetWidth(), 1u);
        EXPECT_GE(renderer->GetTargets()[i]->GetHeight(), 1u);
        const FVector3* corner = renderer->GetQuads()[i]->GetVertexPtr(0);
        EXPECT_TRUE(std::isfinite(corner->x) && std::isfinite(corner->y));
    }
}

TEST_F(DefaultRendererTest, QuadMapsPixelCornersAndCoordinates) {
    FMesh* quad = renderer->InitQuad(8, 8);
    made.push_back(quad);
    EXPECT_FLOAT_EQ(quad->GetVertexPtr(0)->x, -1.125f);
    EXPECT_FLOAT_EQ(quad->GetVertexPtr(0)->y, 1.125f);
    EXPECT_FLOAT_EQ(quad->GetVertexPtr(2)->x, 0.875f);
    EXPECT_FLOAT_EQ(quad->GetVertexPtr(2)->y, -0.875f);
    ASSERT_EQ(quad->GetChannelCount(), 1);
    // Four vertices with two packed floats each, going top left, bottom left, bottom right, top
    // right. Vertices 0 and 2 are therefore opposite corners, which is why checking those two
    // positions covers all four edges.
    const float* uv = static_cast<const float*>(quad->GetChannel(0)->pAttribute->GetAttributePtr());
    EXPECT_EQ(std::vector<float>(uv, uv + 8), (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 0}));
}

// The level has no meshes, so each DrawMesh call belongs to the effect chain and the count equals
// the number of passes. FastEffects brings the Bloom and DOF chain from 12 draws down to 8.
TEST_F(DefaultRendererTest, EffectPassesFollowTheFlags) {
    struct Case {
        uint32_t flags;
        int draws;  // quad draws of the chain, combine included
    } cases[] = {
        {FDefaultRenderer::EffectFlag::Bloom | FDefaultRenderer::EffectFlag::DOF, 12},
        {FDefaultRenderer::EffectFlag::Bloom | FDefaultRenderer::EffectFlag::DOF |
             FDefaultRenderer::EffectFlag::FastEffects, 8},
        // Log-luminance, five 3x3 levels, the adaptation copy, the combine.
        {FDefaultRenderer::EffectFlag::Tonemapping, 8},
    };
    for (const Case& c : cases) {
        renderer->SetEffectFlags(c.flags);
        Frame();
        EXPECT_EQ(CountCalls("DrawMesh"), c.draws) << c.flags;
        // The chain ends with the device's own target set again, so whatever draws after the
        // effects does not land in one of the renderer's textures.
        EXPECT_EQ(graphics->m_Frame.back(), "Target null") << c.flags;
    }
    EXPECT_EQ(renderer->GetAdaptationPending(), 0);
}

// There are 13 taps from -6 to +6 texels, scaled by the target's size: -6 / 160 = -0.0375 across
// and 6 / 120 = 0.05 down. The weight sits in z and follows a normal curve with a deviation of 2,
// about 0.1995 at the middle tap 6 and 0.0022 at the ends.
TEST_F(DefaultRendererTest, BlurWeightsAndSampleOffsets) {
    FVector4 horizontal[13], vertical[13];
    FDefaultRenderer::GetBlurOffsets(160, 120, horizontal, vertical);
    EXPECT_FLOAT_EQ(horizontal[0].x, -6.0f / 160.0f);
    EXPECT_FLOAT_EQ(horizontal[0].z, 0.002216f);
    EXPECT_FLOAT_EQ(vertical[6].z, 0.199471f);
    EXPECT_FLOAT_EQ(vertical[12].y, 6.0f / 120.0f);
    FVector4 taps[16];
    // The 16 taps form a grid at -1.5, -0.5, 0.5 and 1.5 texels around the centre, so tap 0 and
    // tap 15 are its opposite corners.
    FDefaultRenderer::GetSampleOffsetsDownScale4x4(640, 480, taps);
    EXPECT_FLOAT_EQ(taps[0].x, -1.5f / 640.0f);
    EXPECT_FLOAT_EQ(taps[15].y, 1.5f / 480.0f);
    // A size of zero must not end in a division by zero, whose infinite offset would spoil the
    // sampling.
    FDefaultRenderer::GetSampleOffsetsDownScale2x2(0, 0, taps);
    EXPECT_TRUE(std::isfinite(taps[0].x));
}

// Shapes become point lists in which two points make one segment. A shape with n edges thus needs
// 2n points, and each inner corner appears twice: 8 for the rectangle, 6 for the triangle and 40
// for the circle's 20 segments.
TEST_F(DefaultRendererTest, CollisionShapesBecomeColouredLines) {
    FGeometry* geometry = Make<FGeometry>("Shapes");
    auto* circle = new FGeometry::CircleShape();
    circle->Radius = 1.0f;
    circle->Position = FVector2(2.0f, 0.0f);
    auto* rect = new FGeometry::RectangleShape();
    rect->HalfSize = FVector2(1.0f, 2.0f);
    rect->Flags = FGeometry::SHAPE_OVERLAP;
    auto* polygon = new FGeometry::PolygonShape();
    polygon->VertexCount = 3;
    polygon->Vertices[0] = FVector2(0, 0);
    polygon->Vertices[1] = FVector2(1, 0);
    polygon->Vertices[2] = FVector2(0, 1);
    auto* capsule = new FGeometry::CapsuleShape();
    for (FGeometry::Shape* shape : std::initializer_list<FGeometry::Shape*>{circle, rect, polygon, capsule}) {
        geometry->AddShape(shape);
        shape->Release();
    }
    FTestShader* opaque = Shader("Opaque", FShader::Flag::Opaque);
    FTestEntity* entity = ModelEntity("Body", 0.0f, {{Cube("Cube"), opaque}});
    static_cast<FSimpleModel*>(entity->GetModel())->SetGeometry(geometry);
    renderer->SetDebugFlags(FDefaultRenderer::DebugFlag::DrawCollisionGeometry);
    // Collecting debug lines needs no scene, so null is passed. The entity stands at the origin,
    // which makes the expected points equal to the shape's own coordinates.
    renderer->DrawEntity(nullptr, entity);

    FTArray<FDefaultRenderer::LineArray>& lines = renderer->GetLineList();
    ASSERT_EQ(lines.GetCount(), 3);  // the capsule adds nothing
    EXPECT_EQ(lines[0].Points.GetCount(), 40);
    // The circle starts at its top, one radius above the centre at (2, 0), and its last point
    // comes back to (2, 1), so the outline is closed.
    EXPECT_NEAR(lines[0].Points[0].y, 1.0f, 1e-5f);
    EXPECT_NEAR(lines[0].Points[39].x, 2.0f, 1e-5f);
    EXPECT_NEAR(lines[0].Points[39].y, 1.0f, 1e-5f);
    EXPECT_EQ(lines[0].Color.x, 0.0f);
    EXPECT_EQ(lines[0].Color.y, 1.0f);
    // The rectangle carries the overlap flag and gets a different colour from the circle, which
    // has no flag set by the test.
    EXPECT_NEAR(lines[1].Color.x, 0.502f, 0.001f);
    EXPECT_EQ(lines[1].Color.z, 0.0f);
    const float rectangle[8][2] = {{-1, 2}, {1, 2}, {1, 2}, {1, -2}, {1, -2}, {-1, -2}, {-1, -2}, {-1, 2}};
    ASSERT_EQ(lines[1].Points.GetCount(), 8);
    for (int i = 0; i < 8; i++) {
        EXPECT_NEAR(lines[1].Points[i].x, rectangle[i][0], 1e-6f);
        EXPECT_NEAR(lines[1].Points[i].y, rectangle[i][1], 1e-6f);
    }
    ASSERT_EQ(lines[2].Points.GetCount(), 6);
    EXPECT_EQ(lines[2].Points[5].x, 0.0f);
    EXPECT_EQ(lines[2].Points[5].y, 0.0f);
}

// The crate stands at x = 5 and its first tag half a unit further along, so the axes start at 5.5.
// Each axis is 0.5 long, which gives end points at x = 6, y = 0.5 and z = 0.5.
TEST_F(DefaultRendererTest, TagsBecomeAxisLinesAndLabels) {
    FSimpleModel* crate = BuildCrate(maker);
    made.push_back(crate);
    FTestEntity* entity = Spawn("Crate", 5.0f);
    entity->SetModel(crate);
    entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    renderer->SetDebugFlags(FDefaultRenderer::DebugFlag::DrawTags);
    Frame();
    // Two tags: three axis lines and one label each, drawn last.
    std::vector<std::string> lines, texts;
    for (const std::string& entry : graphics->m_Frame) {
        if (entry.rfind("Lines", 0) == 0) lines.push_back(entry);
        if (entry.rfind("Text", 0) == 0) texts.push_back(entry);
    }
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Lines 1: 5.5 0 0 6 0 0");
    EXPECT_EQ(lines[1], "Lines 1: 5.5 0 0 5.5 0.5 0");
    EXPECT_EQ(lines[2], "Lines 1: 5.5 0 0 5.5 0 0.5");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("Text LogicOut ", 0), 0u);
    // The label's name and white colour are looked for separately, so the screen position between
    // them is not pinned.
    EXPECT_NE(texts[0].find(" 255 255 255 255"), std::string::npos);
    // Drawing the frame also empties both debug lists; otherwise lines and labels would pile up
    // from frame to frame.
    EXPECT_EQ(renderer->GetLineList().GetCount(), 0);
    EXPECT_EQ(renderer->GetTextList().GetCount(), 0);
}

}  // namespace

namespace {

// Works on the collected records directly, through CreateScene and DrawEntity, because Finish
// empties them. Part 0 of the arm is skinned and receives its palettes; part 1 is rigid and is
// placed by a single bone.
TEST_F(DefaultRendererTest, SkeletalPartsCopyBoundedPalettesAndRigidPartsFollowTheirBone) {
    FSkeletalModel* arm = BuildArm(maker);
    made.push_back(arm);
    FSkeletalModelInstance* instance = Make<FSkeletalModelInstance>("ArmInstance");
    instance->Init(arm);
    FTestShader* shader = Shader("Skin", FShader::Flag::Opaque);
    auto* skinned = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, 0));
    auto* rigid = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, 1));
    ASSERT_NE(skinned, nullptr);
    ASSERT_NE(rigid, nullptr);
    skinned->SetShader(shader);
    rigid->SetShader(shader);
    ASSERT_TRUE(skinned->SetSkinPaletteCount(60));
    ASSERT_TRUE(skinned->SetMorphPaletteCount(30));
    // Both palettes are larger than a mesh record takes, 60 matrices and 30 weights, so the copy
    // has to stop at the shader's limits.
    for (uint32_t i = 0; i < 60; i++) skinned->GetSkinPalettePtr()[i] = FMatrix4::IDENTITY;
    for (uint32_t i = 0; i < 30; i++) skinned->GetMorphPalettePtr()[i] = 0.5f;
    FTestEntity* entity = Spawn("Arm", 5.0f);
    entity->SetModel(arm);
    entity->SetModelInstance(instance);
    entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    entity->UpdateTransform();

    FScene* scene = renderer->CreateScene(graphics, level->GetCamera());
    renderer->DrawEntity(scene, entity);
    // The second call repeats the same oversized parts. It doubles the records to four, while the
    // log must still hold a single warning for each kind of cut.
    renderer->DrawEntity(scene, entity);
    // Refers to the renderer's own list, not a copy, so it can be used again after Finish and the
    // next CreateScene. The later count of 2 shows that the four old records were dropped.
    FTArray<FDefaultRenderer::Mesh>& meshes = renderer->GetScene().Meshes;
    ASSERT_EQ(meshes.GetCount(), 4);
    EXPECT_EQ(meshes[0].BoneMatrixCount, FShader::MAX_BONE_MATRICES);
    EXPECT_EQ(meshes[0].MorphWeightCount, FShader::MAX_MORPH_WEIGHTS);
    EXPECT_EQ(meshes[0].MorphWeights[23], 0.5f);
    // The rigid part has no bone matrices: it stays where the model puts it.
    EXPECT_EQ(meshes[1].BoneMatrixCount, 0);
    EXPECT_EQ(meshes[1].WorldMatrix.m[0][3], 5.0f);
    EXPECT_EQ(meshes[1].WorldMatrix.m[1][3], 0.0f);
    // Each cut is logged once.
    EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_WARNING, L"bone matrices cut"), 1);
    EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_WARNING, L"morph weights cut"), 1);
    renderer->Finish();

    // With bone matrices the rigid part takes its bone's.
    ASSERT_TRUE(rigid->SetSkinPaletteCount(3));
    // Each matrix moves y by its own index, so the resulting y tells which one was used. The rigid
    // part ends at y = 2 and is thus attached to bone 2, while x = 5 still comes from the entity.
    for (uint32_t i = 0; i < 3; i++) {
        rigid->GetSkinPalettePtr()[i] = FMatrix4::IDENTITY;
        rigid->GetSkinPalettePtr()[i].m[1][3] = float(i);
    }
    scene = renderer->CreateScene(graphics, level->GetCamera());
    renderer->DrawEntity(scene, entity);
    ASSERT_EQ(meshes.GetCount(), 2);
    EXPECT_EQ(meshes[1].WorldMatrix.m[0][3], 5.0f);
    EXPECT_EQ(meshes[1].WorldMatrix.m[1][3], 2.0f);
    EXPECT_EQ(meshes[1].BoneMatrixCount, 0);
    renderer->Finish();
}

}  // namespace

namespace {

// Gives a program's source as a string, or an empty string if there is no program, code or source.
// The size includes the closing zero, so one is taken off; the check for size 0 keeps that
// subtraction from going below zero.
std::string SourceOf(FGraphicsProgram* program) {
    FCode* code = program ? program->GetCode() : nullptr;
    if (!code || !code->GetSource() || code->GetSize() == 0) return "";
    return std::string(reinterpret_cast<const char*>(code->GetSource()), code->GetSize() - 1);
}

// The source of the combine program is put together from the effect flags when it is first needed.
// With tonemapping alone it contains the exposure term and no bloom term, which the text searches
// check.
TEST_F(DefaultRendererTest, CombineProgramKeepsTheFlagsOfTheFirstFrame) {
    renderer->SetEffectFlags(FDefaultRenderer::EffectFlag::Tonemapping);
    Frame();
    FGraphicsProgram* combine = renderer->GetProgram(FDefaultRenderer::PROGRAM_COMBINE);
    ASSERT_NE(combine, nullptr);
    EXPECT_EQ(combine->GetLanguage(), FGraphicsProgram::LANGUAGE_HLSL);
    EXPECT_STREQ(combine->GetEntryPoint(), "Fragment");
    EXPECT_STREQ(static_cast<const char*>(renderer->GetProgram(FDefaultRenderer::PROGRAM_QUAD_VERTEX)->GetEntryPoint()),
                 "Vertex");
    EXPECT_NE(SourceOf(combine).find("g_vExposure.x / l.r"), std::string::npos);
    EXPECT_EQ(SourceOf(combine).find("0.75 * tex2D(g_samBloom"), std::string::npos);

    // Bloom switched on later runs its passes; the combine program stays as built.
    renderer->SetEffectFlags(FDefaultRenderer::EffectFlag::Tonemapping | FDefaultRenderer::EffectFlag::Bloom);
    Frame();
    EXPECT_EQ(renderer->GetProgram(FDefaultRenderer::PROGRAM_COMBINE), combine);
    EXPECT_EQ(SourceOf(combine).find("0.75 * tex2D(g_samBloom"), std::string::npos);
    // Fifteen draws: the eight of the tonemapping chain and seven more for bloom. The new flag
    // thus changes which passes run, although the combine program is the same object as before.
    EXPECT_EQ(CountCalls("DrawMesh"), 8 + 2 + 1 + 4);
}

// The last two targets hold the previous and the current adapted luminance. The first frame fills
// them; on the second they trade places, so the old result becomes the input. The list is read
// through a reference, so the saved pointers show the exchange.
TEST_F(DefaultRendererTest, AdaptedLuminanceCopiesFirstThenSwapsAndAdaptsByTheFrameTime) {
    renderer->SetEffectFlags(FDefaultRenderer::EffectFlag::Tonemapping);
    Frame();
    const FTArray<FTexture*>& targets = renderer->GetTargets();
    int n = targets.GetCount();
    FTexture* previous = targets[n - 2];
    FTexture* current = targets[n - 1];
    clock.Advance(20000);
    Frame();
    EXPECT_EQ(targets[n - 1], previous);
    EXPECT_EQ(targets[n - 2], current);
    EXPECT_NE(std::find(graphics->m_Calls.begin(), graphics->m_Calls.end(), "ConstantF 2 0 1: 0.02 0 0 0"),
              graphics->m_Calls.end());
}

TEST_F(DefaultRendererTest, InARunByStepsTheFrameTimeIsTheStepsBetweenFrames) {
    // The clock stands still, 3 s after the timer began, where the
    // renderer's Init leaves its last frame.
    clock.Advance(3000000);
    renderer->Init(game);
    renderer->SetEffectFlags(FDefaultRenderer::EffectFlag::Tonemapping);
    std::vector<std::string> adapted;
    // Runs 41 steps so that the step numbered 40 is still reached. Frames are drawn at steps 10
    // and 40 only; the 30 steps between them count as 0.5 s, which means 60 steps a second.
    RunBySteps(41, [&](int64_t step) {
        if (step != 10 && step != 40) return;
        Frame();
        for (const std::string& call : graphics->m_Calls) {
            // Collected inside the callback, because the next Frame clears the recorded calls.
            if (call.rfind("ConstantF 2 0 1: ", 0) == 0) adapted.push_back(call);
        }
    });
    // The first frame's time lies before the run's: it adapts by nothing. The
    // second comes 30 steps, half a second, later.
    EXPECT_EQ(adapted, (std::vector<std::string>{"ConstantF 2 0 1: 0 0 0 0", "ConstantF 2 0 1: 0.5 0 0 0"}));
}

}  // namespace

namespace {

TEST_F(DefaultRendererTest, ReflectsTenPropertiesInOrderOverItsFlags) {
    std::vector<std::string> names;
    std::vector<uint32_t> masks;
    for (FProperty* p = FDefaultRenderer::StaticGetClass()->GetProperties(); p; p = p->GetNextProperty()) {
        // The class keeps its properties in a list with the latest one first. Inserting each name
        // at the front turns that round into the order of declaration.
        names.insert(names.begin(), std::string(p->GetName()));
        EXPECT_EQ(p->GetCategory(), FName("Renderer"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"FogColor", "Bloom", "Fog", "DOF", "Tonemapping", "HDR", "FastEffects",
                                               "DrawSystems", "DrawCollisionGeometry", "DrawTags"}));
    EXPECT_EQ(FDefaultRenderer::StaticGetClass()->GetSuperClass(), FRenderer::StaticGetClass());
    // The bits land in the flag words the renderer tests.
    auto* bloom = static_cast<FBoolProperty*>(renderer->FindProperty(FName("Bloom")));
    auto* tags = static_cast<FBoolProperty*>(renderer->FindProperty(FName("DrawTags")));
    ASSERT_NE(bloom, nullptr);
    ASSERT_NE(tags, nullptr);
    *static_cast<uint32_t*>(bloom->GetValueAddress(renderer)) |= bloom->GetMask();
    *static_cast<uint32_t*>(tags->GetValueAddress(renderer)) |= tags->GetMask();
    // Each switch is one bit in a shared word, reached through the property's address and mask.
    // Comparing the whole word shows that the bit landed in the right one and that no other bit is
    // set in it.
    EXPECT_EQ(renderer->GetEffectFlags(), uint32_t(FDefaultRenderer::EffectFlag::Bloom));
    EXPECT_EQ(renderer->GetDebugFlags(), uint32_t(FDefaultRenderer::DebugFlag::DrawTags));
    auto* fog = renderer->FindProperty(FName("FogColor"));
    ASSERT_NE(fog, nullptr);
    const float* colour = static_cast<const float*>(fog->GetValueAddress(renderer));
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0.25f, 0.25f, 0.25f, 1.0f}));
}

}  // namespace

namespace {

// A comparison with NaN is false both ways, so a NaN distance would leave the sort without a
// consistent order. The renderer stores 0 instead and still draws the part.
TEST_F(DefaultRendererTest, NonFiniteDistancesCountAsZeroAndShortInstancesDrawWhatTheyHave) {
    FTestShader* glass = Shader("Glass", 0);
    FMesh* cube = Cube("Cube");
    FTestEntity* entity = ModelEntity("Box", 0.0f, {{cube, glass}});
    FSimpleModelInstance* instance = Make<FSimpleModelInstance>("Instance");
    instance->Init(entity->GetModel());
    entity->SetModelInstance(instance);
    // A part added to the model after the instance mirrored it has no instance part.
    entity->GetModel()->AddPart(FName("Late"), cube, glass);
    const float nan = std::nanf("");
    entity->SetPosition(FVector3(nan, 0.0f, 0.0f));
    entity->UpdateTransform();
    FScene* scene = renderer->CreateScene(graphics, level->GetCamera());
    renderer->DrawEntity(scene, entity);
    // The test does not care which of the scene's two lists takes the glass part; it looks at the
    // one that has something in it. A count of 1 then also shows that the late part was skipped.
    FTArray<FDefaultRenderer::Mesh>& meshes = renderer->GetScene().NoDepthWriteMeshes.GetCount() > 0
                                                  ? renderer->GetScene().NoDepthWriteMeshes
                                                  : renderer->GetScene().Meshes;
    ASSERT_EQ(meshes.GetCount(), 1);
    EXPECT_EQ(meshes[0].SortDistance, 0.0f);
    renderer->Finish();
}

}  // namespace

namespace {

TEST_F(DefaultRendererTest, AnEnvironmentMapIsDrawnAsTheSkyInsteadOfTheClear) {
    FEnvironment* environment = Make<FEnvironment>("Env");
    FTexture* map = Make<FTexture>("SkyMap");
    FProperty* property = environment->FindProperty(FName("EnvironmentMap"));
    ASSERT_NE(property, nullptr);
    // The pointer is written straight into the property's storage, which counts no reference, so
    // one is added by hand. The other reference belongs to made.
    map->AddRef();
    *static_cast<FTexture**>(property->GetValueAddress(environment)) = map;
    FEntity* info = level->SpawnEntity(FLevelInfo::StaticGetClass(), FName("Info"), nullptr, FVector3(0, 0, 0),
                                       FQuaternion(0, 0, 0, 1), -1);
    static_cast<FLevelInfo*>(info)->SetEnvironment(environment);
    Frame();
    for (const std::string& entry : graphics->m_Frame) EXPECT_NE(entry.rfind("Clear 1:", 0), 0u) << entry;
    auto at = std::find(graphics->m_Calls.begin(), graphics->m_Calls.end(), "SetTexture 0 SkyMap 0");
    ASSERT_NE(at, graphics->m_Calls.end());
    // The checks below look three calls back and two calls ahead of the texture call, so both
    // ranges are confirmed before they are indexed.
    ASSERT_GE(at - graphics->m_Calls.begin(), 3);
    // The sky is drawn as one block: programs off, four constants set, map bound, one mesh drawn,
    // map unbound. Unbinding at the end keeps the map from staying on stage 0 for later draws.
    EXPECT_EQ(at[-3], "SetProgram null");
    EXPECT_EQ(at[-2], "SetProgram null");
    EXPECT_EQ(at[-1].rfind("ConstantF 1 0 4:", 0), 0u);
    ASSERT_LT(at + 2, graphics->m_Calls.end());
    EXPECT_EQ(at[1].rfind("DrawMesh ", 0), 0u);
    EXPECT_NE(at[1].find(" 0 4294967295 -1 0"), std::string::npos);
    EXPECT_EQ(at[2], "SetTexture 0 null 0");
}

TEST_F(DefaultRendererTest, FinishWithoutADeviceDropsTheFrame) {
    FTestShader* opaque = Shader("Opaque", FShader::Flag::Opaque);
    FMesh* cube = Cube("Cube");
    ModelEntity("Box", 0.0f, {{cube, opaque}});
    int32_t refs = cube->GetRefCount();
    // Calls DrawLevel without a canvas instead of using Frame, so the scene has no device. The
    // cube is still collected and referenced; Finish then has to release it even though nothing
    // can be drawn.
    game->DrawLevel(level, nullptr, 4);
    EXPECT_EQ(renderer->GetScene().Meshes.GetCount(), 1);
    renderer->Finish();
    EXPECT_EQ(renderer->GetScene().Meshes.GetCount(), 0);
    EXPECT_EQ(cube->GetRefCount(), refs);
    EXPECT_TRUE(FTestShader::Passes().empty());
}

}  // namespace
