// The game's pointer transforms through a mode of the test's own, the
// forwarding of spawns and clears, and the drawing of models outside the
// level on the recording graphics device with shaders that note each record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/render/wiishader.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "platform/sc/sc.h"
#include "support/game/gameharness.h"
#include "support/modules/testmodels.h"

namespace zbwiigamepointertest {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The ray every pointer position gets from the test's mode.
FRay& ModeRay() {
    // A function-local static handed out by reference, so tests set the next answer by assigning
    // to ModeRay(). It outlives a single test, which is why SetUp puts it back to a ray from the
    // origin along +z.
    static FRay ray(FVector3(0, 0, 0), FVector3(0, 0, 1));
    return ray;
}

// A mode answering the test's ray; it adds no members (it is made through
// the mode's class, whose size it keeps).
class RayMode : public ZBWiiMode {
public:
    // The pointer position is ignored and the answer is reported as valid. When a test sees valid
    // turn false with this mode installed, that verdict comes from the game's own check of the
    // position, not from here.
    FRay GetCursorRay(const FVector2&, bool* valid) const override {
        if (valid) *valid = true;
        return ModeRay();
    }
};
// SetUp constructs the mode in storage from an explicit ZBWiiMode::operator new call that is
// passed size 0, so nothing there tells of a larger object. A data member added to RayMode stops
// the build here instead of writing past that storage.
static_assert(sizeof(RayMode) == sizeof(ZBWiiMode));

// One record as a shader was given it, with the device's depth-write and
// lighting states at that moment.
struct Drawn {
    std::string shader;
    std::string mesh;
    // Copied by value, so the tests can still read the record once the drawing call that filled it
    // has returned.
    FShader::Mesh record;
    int32_t count;
    uint32_t stride;
    int depthWrite;
    int lighting;
};

std::vector<Drawn>& Draws() {
    // Static because the shaders reach it from DrawLightPass, which gets no fixture, and the size
    // checks below leave them no room for a pointer of their own. The list grows across draws; a
    // test that draws several times clears it before each round it wants to index from 0.
    static std::vector<Drawn> draws;
    return draws;
}

FGraphicsDevice*& Device() {
    // Set in SetUp and null again after TearDown. Note uses it without a check, so the noting
    // shaders may draw only between the two.
    static FGraphicsDevice* device = nullptr;
    return device;
}

// Keeps a missing object ("null") apart from an object that has no name (empty text), so neither
// can crash the noting and both can be told apart in a failed comparison.
std::string NameOf(const FObject* object) {
    if (!object) return "null";
    const char* name = object->GetName();
    return name ? name : "";
}

// Reads the device states during the draw because the game changes them between parts and puts
// them back afterwards; asking after the call would show just the final values. Only the first
// record is copied, whatever count says, so the drawing tests also check that each part arrives as
// its own draw.
void Note(const FShader* shader, const FShader::Mesh* meshes, int32_t count, uint32_t stride) {
    Drawn drawn{NameOf(shader), NameOf(meshes->MeshResource), *meshes, count, stride,
                Device()->IsEnabled(FGraphicsDevice::STATE_DEPTHWRITE),
                Device()->IsEnabled(FGraphicsDevice::STATE_LIGHTING)};
    Draws().push_back(drawn);
}

class NotingWiiShader : public FWiiShader {
public:
    // Notes the record and does not call the base class, so a test sees what the game handed over
    // without the real shader's drawing. The scene and light are not noted.
    void DrawLightPass(const FScene*, const Light*, const Mesh* meshes, int32_t count, uint32_t stride) override {
        Note(this, meshes, count, stride);
    }
};
// The noting shaders change behaviour through overrides alone. What they gather goes to Draws()
// and not into fields, which keeps them the size of the class they replace.
static_assert(sizeof(NotingWiiShader) == sizeof(FWiiShader));

// A shader of another kind: the instance drawing passes it by.
class NotingShader : public FShader {
public:
    void DrawLightPass(const FScene*, const Light*, const Mesh* meshes, int32_t count, uint32_t stride) override {
        Note(this, meshes, count, stride);
    }
};
static_assert(sizeof(NotingShader) == sizeof(FShader));

// Compares element by element with an absolute tolerance of 1e-5. The largest translation checked
// is 47, where neighbouring floats lie about 4e-6 apart, so a rounding step or two passes while a
// wrong bone or part offset, at least 1 apart in these tests, fails.
bool Same(const FMatrix4& a, const FMatrix4& b) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-5f) return false;
        }
    }
    return true;
}

FMatrix4 Translation(float x, float y, float z) {
    FMatrix4 m;
    m.Translation(x, y, z);
    return m;
}

// Each test gets a fresh game and an initialised but not installed RayMode. Pointer tests set
// ModeRay() and ask the game for positions. Drawing tests build models with Simple or BuildArm,
// give them noting shaders, call one of the game's drawing methods and then read Draws() or
// Order().
class GamePointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = new GameHarness();
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
        // Calls the mode class's own operator new with the game as owner argument, then constructs
        // a RayMode in that storage with global placement new. The two steps are needed because
        // RayMode is to be made as a ZBWiiMode; see the size check at its definition.
        mode = static_cast<RayMode*>(::new (ZBWiiMode::operator new(0, game, FName::NONE, FName::NONE, 0)) RayMode());
        // Initialised but left uninstalled, so a test can first look at the game without a mode
        // and then call InstallCurrentMode itself.
        ASSERT_EQ(mode->Init(game, 0), 1);
        ModeRay() = FRay(FVector3(0, 0, 0), FVector3(0, 0, 1));
        graphics = game->GetMainViewport()->GetGraphicsDevice();
        ASSERT_NE(graphics, nullptr);
        Device() = graphics;
        Draws().clear();
    }
    void TearDown() override {
        // The order below matters: the mode is taken out of the game before it is exited and
        // released, the level is dropped before the game exits, and the scene, which was built on
        // the harness's graphics device, goes before the harness is deleted.
        for (FObject* object : owned) object->Release();
        game->InstallCurrentMode(nullptr);
        mode->Exit();
        mode->Release();
        game->SetLevel(nullptr);
        game->Exit();
        scene.reset();
        Device() = nullptr;
        // The aspect ratio is a console setting shared by the whole process. Without this a test
        // that ended in 16:9 would hand a width of 853 to the next one.
        SCSetAspectRatio(SC_ASPECT_RATIO_4x3);
        delete harness;
    }
    // Registers an object for one Release in TearDown and returns the same pointer, so it can wrap
    // a new expression. A test must not also release what it has passed here.
    template <typename T>
    T* Keep(T* object) {
        owned.push_back(object);
        return object;
    }
    // Makes a shader that the instance drawing accepts. The name becomes the part before the colon
    // in Order(), and the flags decide its place in the drawing order and its depth writing.
    FShader* Wii(const char* name, uint32_t flags) {
        FShader* shader = Keep(new (nullptr, FName(name), FName::NONE, 0) NotingWiiShader());
        shader->SetShaderFlags(flags);
        return shader;
    }
    FShader* Plain(const char* name, uint32_t flags) {
        FShader* shader = Keep(new (nullptr, FName(name), FName::NONE, 0) NotingShader());
        shader->SetShaderFlags(flags);
        return shader;
    }
    // The label is held in the fixture's map under the mesh's address, not on the mesh. The
    // address stays good as a key because the mesh is kept until TearDown.
    FMesh* Cube(const char* name) {
        FMesh* mesh = Keep(BuildTestCube(maker, nullptr));
        meshNames[mesh] = name;
        return mesh;
    }
    // A simple model of parts "P0", "P1", ... drawn by the shaders, each
    // placed one unit further along x.
    FSimpleModel* Simple(const std::vector<FShader*>& shaders) {
        FSimpleModel* model = Keep(new (nullptr, FName("Model"), FName::NONE, 0) FSimpleModel());
        for (size_t i = 0; i < shaders.size(); i++) {
            const std::string name = "P" + std::to_string(i);
            const int index = model->AddPart(FName(name.c_str()), Cube(("Mesh" + std::to_string(i)).c_str()), shaders[i]);
            // The matrix belongs to the simple model's part type, hence the cast. Part 1 sits at
            // (1, 0, 0), so drawn with a transform of (0, 10, 0) its world matrix must be a
            // translation by (1, 10, 0), which shows that both were applied.
            static_cast<FModel::SimpleModelPart*>(model->GetPart(0, index))->SetTransform(Translation(float(i), 0, 0));
        }
        return model;
    }
    FScene* Scene() {
        // Made at the first request and reused for the rest of the test, so tests that draw
        // nothing build no scene. It needs the device that SetUp fetched.
        if (!scene) scene.reset(new FScene(graphics, FMatrix4::IDENTITY, FMatrix4::IDENTITY, 640.0f, 480.0f));
        return scene.get();
    }
    // Lists the draws as "shader:mesh" in the order they happened. Meshes from Cube appear under
    // their label; others, such as those of BuildArm, fall back to the name noted at the draw.
    std::vector<std::string> Order() const {
        std::vector<std::string> order;
        for (const Drawn& d : Draws()) {
            auto name = meshNames.find(d.record.MeshResource);
            order.push_back(d.shader + ":" + (name != meshNames.end() ? name->second : d.mesh));
        }
        return order;
    }
    // The log is not emptied between draws, so the counts add up over a test: one warning in the
    // first frame and one in the next read as 1 and then 2.
    int Warnings(const wchar_t* text) const { return harness->log.Count(FTextDevice::FORMAT_WARNING, text); }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    RayMode* mode = nullptr;
    FGraphicsDevice* graphics = nullptr;
    TestObjectMaker maker;
    std::unique_ptr<FScene> scene;
    std::map<const FMesh*, std::string> meshNames;
    FShader::Light light{};
    std::vector<FObject*> owned;
};

TEST_F(GamePointerTest, WithoutAModeTheRayIsDefinedButNotValidAndThePointsAreTheOrigin) {
    // Deliberately unlike the game's default, so that an origin of 0 below proves the answer did
    // not come from this uninstalled mode.
    ModeRay() = FRay(FVector3(3, 4, -10), FVector3(0, 0, 1));
    // Starts as true so that the false expected next must have been written by the call.
    bool valid = true;
    FRay ray = game->GetCursorRay(FVector2(10, 20), nullptr, &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(ray.origin.x, 0.0f);
    EXPECT_EQ(ray.direction.z, 1.0f);
    FVector2 world = game->GetWorldFromCursorPos(FVector2(10, 20), FVector3(0, 0, 0), 0);
    EXPECT_EQ(world.x, 0.0f);
    EXPECT_EQ(world.y, 0.0f);
    FVector2 screen = game->GetCursorFromWorldPos(FVector3(0, 5, 10));
    EXPECT_EQ(screen.x, 0.0f);
    EXPECT_EQ(screen.y, 0.0f);

    game->InstallCurrentMode(mode);
    EXPECT_EQ(game->GetCurrentMode(), mode);
    ray = game->GetCursorRay(FVector2(10, 20), nullptr, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(ray.origin.x, 3.0f);
    EXPECT_EQ(ray.origin.z, -10.0f);
    // A pointer position that is not finite gives no ray.
    game->GetCursorRay(FVector2(kNaN, 20), nullptr, &valid);
    EXPECT_FALSE(valid);
    game->GetCursorRay(FVector2(10, kInf), nullptr, &valid);
    EXPECT_FALSE(valid);
}

TEST_F(GamePointerTest, TheWorldPointUnderThePointerMeetsThePlaneParallelRaysKeepOriginPlusDirection) {
    game->InstallCurrentMode(mode);
    // The expected points follow from t = (planeZ - origin.z) / direction.z and point = origin + t
    // * direction. Oblique: t = 10 / 5 = 2 gives (2, 4); a plane at -15 gives t = -1 and (-1, -2).
    // With direction.z = 1e-38, t would be about 1e39, beyond a float, so the ray counts as
    // parallel and yields origin + direction. Clamping holds x within -7.5 to 7.5 and y within 0
    // to 11.5. A result that is not finite becomes (0, 0).
    struct Case {
        const char* what;
        FVector3 origin, direction;
        float planeZ;
        int clamp;
        float x, y;
    } cases[] = {
        {"straight", {1, 2, -10}, {0, 0, 1}, 0, 0, 1, 2},
        {"oblique", {0, 0, -10}, {1, 2, 5}, 0, 0, 2, 4},
        {"plane behind the origin", {0, 0, -10}, {1, 2, 5}, -15, 0, -1, -2},
        {"plane further in", {0, 1, -10}, {1, 2, 5}, 5, 0, 3, 7},
        {"parallel", {3, 4, -10}, {1, 0, 0}, 0, 0, 4, 4},
        {"parallel clamped", {20, 4, -10}, {1, 0, 0}, 0, 1, 7.5f, 4},
        {"nearly parallel", {3, 4, -10}, {1, 0, 1e-38f}, 0, 0, 4, 4},
        {"far above", {0, 100, -10}, {0, 0, 1}, 0, 1, 0, 11.5f},
        {"far above unclamped", {0, 100, -10}, {0, 0, 1}, 0, 0, 0, 100},
        {"far below", {0, -3, -10}, {0, 0, 1}, 0, 1, 0, 0},
        {"far left", {-50, 5, -10}, {0, 0, 1}, 0, 1, -7.5f, 5},
        {"far right", {50, 5, -10}, {0, 0, 1}, 0, 1, 7.5f, 5},
        {"inside stays", {-7, 11, -10}, {0, 0, 1}, 0, 1, -7, 11},
        {"ray of a singular camera", {kNaN, 0, 0}, {0, 0, 1}, 0, 1, 0, 0},
        {"endless direction", {0, 0, -10}, {kInf, 0, 1}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ModeRay() = FRay(c.origin, c.direction);
        // The plane point's x and y are 9 in each case and appear in no expected result, so only
        // its z may count. The pointer position has no influence on the ray here but must be
        // finite, or the game would refuse it.
        const FVector2 p = game->GetWorldFromCursorPos(FVector2(320, 240), FVector3(9, 9, c.planeZ), c.clamp);
        EXPECT_NEAR(p.x, c.x, 1e-4f) << c.what;
        EXPECT_NEAR(p.y, c.y, 1e-4f) << c.what;
    }
    // A plane point that is not finite names no plane.
    ModeRay() = FRay(FVector3(1, 2, -10), FVector3(0, 0, 1));
    const FVector2 p = game->GetWorldFromCursorPos(FVector2(320, 240), FVector3(0, 0, kNaN), 0);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
}

TEST_F(GamePointerTest, APointOnTheLineOfSightMapsToTheScreenCentreInBothAspects) {
    game->InstallCurrentMode(mode);
    FLevel* level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
    game->SetLevel(level);
    // The camera looks straight along +z from (2, 5, -20), so each point (2, 5, depth) in front of
    // it lies on its line of sight.
    FCamera* camera = new (nullptr, FName::NONE, FName::NONE, 0)
        FCamera(FVector3(2, 5, -20), FVector3(2, 5, 0), 0.8f, 1.3333334f, 0.1f, 1000.0f, 0);
    level->SetCamera(camera);
    // Gives up the test's own reference. From here the level keeps the camera alive and the game
    // keeps the level, both of which are used further down.
    camera->Release();
    level->Release();

    struct Case {
        uint8_t aspect;
        float width;
    } cases[] = {{SC_ASPECT_RATIO_4x3, 640.0f}, {SC_ASPECT_RATIO_16x9, 853.0f}};
    for (const Case& c : cases) {
        SCSetAspectRatio(c.aspect);
        const float w = float(game->GetMainViewport()->GetOutputWidth());
        const float h = float(game->GetMainViewport()->GetOutputHeight());
        EXPECT_EQ(w, c.width);
        // Distances of 20, 30 and 520 from the eye, all between the near plane at 0.1 and the far
        // plane at 1000. The centre must not move with depth; in 16:9 it lies at x = 426.5.
        for (float depth : {0.0f, 10.0f, 500.0f}) {
            const FVector2 p = game->GetCursorFromWorldPos(FVector3(2, 5, depth));
            EXPECT_NEAR(p.x, w / 2, 1e-3f) << depth;
            EXPECT_NEAR(p.y, h / 2, 1e-3f) << depth;
        }
        // Off the line of sight: above the centre is higher on the screen.
        const FVector2 above = game->GetCursorFromWorldPos(FVector3(2, 8, 0));
        // Screen y grows downwards, so a point higher in the world gets the smaller y.
        EXPECT_LT(above.y, h / 2);
        EXPECT_NEAR(above.x, w / 2, 1e-3f);
    }

    // A point in the eye's own plane, a point that is not finite and a
    // camera whose eye is its target have no screen position: (0, 0).
    FVector2 p = game->GetCursorFromWorldPos(FVector3(2, 5, -20));
    // The depth from the eye is zero here, where a plain perspective divide would give infinity or
    // NaN. The check asks for finite numbers and not for a particular position.
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    p = game->GetCursorFromWorldPos(FVector3(kNaN, 5, 0));
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    // With the eye on its target the view direction has length zero and cannot be normalised, so
    // the camera has no usable view.
    FCamera* blind = new (nullptr, FName::NONE, FName::NONE, 0)
        FCamera(FVector3(1, 1, 1), FVector3(1, 1, 1), 0.8f, 1.0f, 0.1f, 1000.0f, 0);
    game->GetLevel()->SetCamera(blind);
    blind->Release();
    p = game->GetCursorFromWorldPos(FVector3(2, 5, 3));
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

    // Without a level there is no camera to look through.
    game->SetLevel(nullptr);
    p = game->GetCursorFromWorldPos(FVector3(2, 5, 0));
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
}

TEST_F(GamePointerTest, SpawnsAndClearsOutsideThePlayAndEditorModesDoNothing) {
    // Kinds 0 to 3 map to the states 17, 15, 16 and 18, which do not rise with the kind. The value
    // just past the range and the largest 32-bit value both give -1.
    struct Case {
        uint32_t kind;
        int32_t state;
    } cases[] = {{0, 17}, {1, 15}, {2, 16}, {3, 18}, {4, -1}, {0xFFFFFFFFu, -1}};
    for (const Case& c : cases) EXPECT_EQ(ZBWiiGame::StaticClearPlayState(c.kind), c.state) << c.kind;

    // Neither without a mode nor in a mode of another kind does anything happen.
    for (ZBWiiMode* current : {static_cast<ZBWiiMode*>(nullptr), static_cast<ZBWiiMode*>(mode)}) {
        game->InstallCurrentMode(current);
        game->SpawnPart(ZBWiiGame::StaticGetClass(), nullptr);
        // The cast picks the overload that takes a part instead of a class, and passes it no part.
        game->SpawnPart(static_cast<ZBWiiPart*>(nullptr), nullptr);
        // Kinds 0 to 3 do have a clear state, so it is the current mode, and not the kind, that
        // makes these calls do nothing.
        for (const Case& c : cases) game->ClearLevel(c.kind);
        EXPECT_EQ(game->GetCurrentMode(), current);
    }
    EXPECT_EQ(harness->log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
}

TEST_F(GamePointerTest, DrawModelFillsOneRecordPerPartInOrderAndSwitchesLightingOnlyWithAModel) {
    // Switched on by hand first: had the call without a model run the usual on-and-off of
    // lighting, the state would read 0 afterwards.
    graphics->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
    game->DrawModel(Scene(), nullptr, FMatrix4::IDENTITY, light, nullptr, 0, nullptr, 0);
    EXPECT_TRUE(Draws().empty());
    // No model: the lighting state stays as it was.
    EXPECT_EQ(graphics->IsEnabled(FGraphicsDevice::STATE_LIGHTING), 1);
    // Off again, so that the lighting noted as 1 during the draws below can only have been
    // switched on by DrawModel.
    graphics->Enable(FGraphicsDevice::STATE_LIGHTING, 0);

    // The plain shader is drawn too: the model drawing takes any shader.
    FSimpleModel* model = Simple({Wii("A", 0), Plain("B", FShader::Flag::Opaque)});
    // A hidden part is still drawn: only the instance drawing looks at visibility.
    model->GetPart(0, 1)->ClearPartFlags(FModel::PART_VISIBLE);
    const FMatrix4 transform = Translation(0, 10, 0);
    // Passes counts of 3 and 2 with null palettes. The counts must be dropped, as copying by them
    // would read through null.
    game->DrawModel(Scene(), model, transform, light, nullptr, 3, nullptr, 2);
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Order(), (std::vector<std::string>{"A:Mesh0", "B:Mesh1"}));
    for (size_t i = 0; i < 2; i++) {
        const Drawn& d = Draws()[i];
        EXPECT_EQ(d.count, 1);
        EXPECT_EQ(d.stride, uint32_t(sizeof(FShader::Mesh)));
        EXPECT_EQ(d.lighting, 1);
        EXPECT_EQ(d.record.SubChannelID, -2);
        EXPECT_EQ(d.record.BoneMatrixCount, 0);  // no palettes given, whatever the counts
        EXPECT_EQ(d.record.MorphWeightCount, 0);
        EXPECT_EQ(d.record.FirstFace, 0u);
        EXPECT_EQ(d.record.FaceCount, 0xFFFFFFFFu);
        EXPECT_EQ(d.record.TintColor.x, 1.0f);
        EXPECT_EQ(d.record.TintColor.w, 1.0f);
        EXPECT_EQ(d.record.ShaderInstance, nullptr);
        // A simple model's part is placed by its own matrix, then the transform.
        EXPECT_TRUE(Same(d.record.WorldMatrix, Translation(float(i), 10, 0))) << i;
    }
    EXPECT_EQ(graphics->IsEnabled(FGraphicsDevice::STATE_LIGHTING), 0);
}

TEST_F(GamePointerTest, DrawModelCutsPalettesToTheRecordWithOneWarningPerKindAndFrame) {
    FSkeletalModel* arm = Keep(BuildArm(maker));
    for (int i = 0; i < arm->GetPartCount(0); i++) arm->GetPart(0, i)->SetShader(Wii("S", 0));
    // Two matrices more than the 48 a record takes, and below six weights more than its 24. Each
    // entry has its own value, so the last one kept shows which end was cut.
    std::vector<FMatrix4> bones(50);
    for (int i = 0; i < 50; i++) bones[i] = Translation(float(i), 0, 0);
    std::vector<float> weights(30);
    for (int i = 0; i < 30; i++) weights[i] = float(i) / 10.0f;
    const FMatrix4 transform = Translation(0, 0, 4);

    // Covers counts below the limits, exactly at them and above them, and too many bones with no
    // weights. The last two cases overflow the bones on both parts, four records in all, and still
    // may log a single bone warning.
    struct Case {
        uint32_t bones, weights;
        int32_t boneCount, weightCount;
    } cases[] = {{3, 2, 3, 2}, {48, 24, 48, 24}, {50, 30, 48, 24}, {50, 0, 48, 0}};
    for (const Case& c : cases) {
        Draws().clear();
        game->DrawModel(Scene(), arm, transform, light, bones.data(), c.bones, weights.data(), c.weights);
        ASSERT_EQ(Draws().size(), 2u);
        for (const Drawn& d : Draws()) {
            EXPECT_EQ(d.record.BoneMatrixCount, c.boneCount) << c.bones;
            EXPECT_EQ(d.record.MorphWeightCount, c.weightCount) << c.weights;
            EXPECT_EQ(d.record.SubChannelID, -2);
            // A skeletal model's parts take the transform as it is.
            EXPECT_TRUE(Same(d.record.WorldMatrix, transform));
            if (c.boneCount) {
                // The last entry kept must match the same index of the input: with 50 given,
                // record entry 47 is the translation by 47, so the surplus is dropped from the
                // end.
                EXPECT_TRUE(Same(d.record.BoneMatrices[c.boneCount - 1], bones[c.boneCount - 1]));
            }
            if (c.weightCount) {
                EXPECT_EQ(d.record.MorphWeights[c.weightCount - 1], weights[c.weightCount - 1]);
            }
        }
    }
    EXPECT_EQ(Warnings(L"more than 48 bone matrices"), 1);
    EXPECT_EQ(Warnings(L"more than 24 morph weights"), 1);
    // The next frame may warn again.
    game->Render(game->GetMainViewport()->GetCanvas());
    // The Render call started a new frame, so the same oversized draw is reported once more for
    // each kind, taking both totals from 1 to 2.
    game->DrawModel(Scene(), arm, transform, light, bones.data(), 50, weights.data(), 30);
    EXPECT_EQ(Warnings(L"more than 48 bone matrices"), 2);
    EXPECT_EQ(Warnings(L"more than 24 morph weights"), 2);
}

TEST_F(GamePointerTest, InstanceDrawingPutsOpaqueShadersFirstSkipsHiddenPartsAndTakesReplacements) {
    const uint32_t opaque = FShader::Flag::Opaque;
    // The names carry the part index, so an expected order can be read against it. Part 3 is
    // opaque but has a plain shader, to show that the flag alone does not get a part drawn.
    FSimpleModel* model = Simple({Wii("Blend0", 0), Wii("Opaque1", opaque), Wii("Opaque2", opaque),
                                  Plain("Plain3", opaque), Wii("Blend4", FShader::Flag::NoDepthWrite)});
    const FMatrix4 transform = Translation(0, 0, 7);

    // Without an instance: the model's own visibility; the plain shader is no Wii shader.
    model->GetPart(0, 2)->ClearPartFlags(FModel::PART_VISIBLE);
    game->DrawModelInstance(Scene(), model, nullptr, transform, light);
    // Opaque1 moves ahead of Blend0 although its part comes later, while the two blended parts
    // keep their order. Part 2 is hidden and part 3 has no Wii shader, so neither appears.
    EXPECT_EQ(Order(), (std::vector<std::string>{"Opaque1:Mesh1", "Blend0:Mesh0", "Blend4:Mesh4"}));
    EXPECT_TRUE(Same(Draws()[0].record.WorldMatrix, Translation(1, 0, 7)));
    // Shown again before the instance is set up, because the second round expects part 2 to be
    // drawn.
    model->GetPart(0, 2)->RaisePartFlags(FModel::PART_VISIBLE);

    // Through an instance: its visibility, its mesh and Wii shader, its matrix and variant.
    FSimpleModelInstance* instance = Keep(new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModelInstance());
    instance->Init(model);
    ASSERT_EQ(instance->GetPartCount(0), 5);
    // The model's own part 1 stays visible, so its absence from the next order comes from the
    // instance's flag.
    instance->GetPart(0, 1)->ClearPartFlags(FModel::PART_VISIBLE);
    instance->GetPart(0, 0)->SetMesh(Cube("Swapped"));
    // Part 0 was blended in the model. Sorting has to look at the replacement, which moves the
    // part into the opaque group at the front.
    instance->GetPart(0, 0)->SetShader(Wii("OpaqueNow", opaque));
    instance->GetPart(0, 2)->SetShader(Plain("NotWii", 0));  // ignored: the model's shader stays
    instance->GetPart(0, 3)->SetShader(Wii("WiiNow", 0));    // gives the plain-shaded part a Wii shader
    static_cast<FSimpleModelInstance::SimplePart*>(instance->GetPart(0, 2))->SetTransform(Translation(0, 3, 0));
    FShaderInstance* variant = reinterpret_cast<FShaderInstance*>(&light);  // compared, never used
    instance->GetPart(0, 2)->ShaderInstance = variant;
    Draws().clear();
    game->DrawModelInstance(Scene(), model, instance, transform, light);
    // Taken out before TearDown releases the instance, since the pointer really names the light
    // and must not be treated as a shader instance.
    instance->GetPart(0, 2)->ShaderInstance = nullptr;
    // Opaque parts 0 and 2 come first, then the blended parts 3 and 4, each group in part order.
    EXPECT_EQ(Order(), (std::vector<std::string>{"OpaqueNow:Swapped", "Opaque2:Mesh2", "WiiNow:Mesh3",
                                                 "Blend4:Mesh4"}));
    ASSERT_EQ(Draws().size(), 4u);
    // The instance part's own matrix, not the model's, then the transform.
    EXPECT_TRUE(Same(Draws()[1].record.WorldMatrix, Translation(0, 3, 7)));
    EXPECT_EQ(Draws()[1].record.ShaderInstance, variant);
    EXPECT_EQ(Draws()[0].record.ShaderInstance, nullptr);
    EXPECT_EQ(Draws()[0].record.SubChannelID, -2);
    EXPECT_EQ(Draws()[0].record.TintColor.y, 1.0f);
}

TEST_F(GamePointerTest, DepthWritingFollowsTheShaderAndIsRestoredLightingOnlyWhileDrawing) {
    FSimpleModel* model = Simple({Wii("Writes", 0), Wii("NoWrite", FShader::Flag::NoDepthWrite)});
    // Runs from both starting states, so the final check proves that the earlier depth-write value
    // is put back and not a fixed one.
    for (int before : {0, 1}) {
        Draws().clear();
        graphics->Enable(FGraphicsDevice::STATE_DEPTHWRITE, before);
        game->DrawModelInstance(Scene(), model, nullptr, FMatrix4::IDENTITY, light);
        ASSERT_EQ(Draws().size(), 2u);
        // The shader decides and not the state found: the first part writes depth even when it was
        // off before, and the second does not even when it was on.
        EXPECT_EQ(Draws()[0].depthWrite, 1) << before;
        EXPECT_EQ(Draws()[1].depthWrite, 0) << before;
        EXPECT_EQ(Draws()[0].lighting, 1);
        EXPECT_EQ(graphics->IsEnabled(FGraphicsDevice::STATE_DEPTHWRITE), before);
        EXPECT_EQ(graphics->IsEnabled(FGraphicsDevice::STATE_LIGHTING), 0);
    }
}

TEST_F(GamePointerTest, SkeletalInstancesSkinTheirPartsAndPlaceRigidPartsByTheirBone) {
    FSkeletalModel* arm = Keep(BuildArm(maker));  // part 0 skinned, part 1 rigid on bone 2
    // The noting shaders are needed for the draws to be recorded at all; their names tell the
    // skinned part from the rigid one.
    for (int i = 0; i < arm->GetPartCount(0); i++) arm->GetPart(0, i)->SetShader(Wii(i ? "Hand" : "Arm", 0));
    FSkeletalModelInstance* instance = Keep(new (nullptr, FName::NONE, FName::NONE, 0) FSkeletalModelInstance());
    instance->Init(arm);
    ASSERT_EQ(instance->GetPartCount(0), 2);
    auto* skinned = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, 0));
    auto* hand = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, 1));
    const FMatrix4 transform = Translation(0, 0, 2);

    // A rigid part without bone matrices goes with the transform alone.
    skinned->SetSubChannelID(5);
    game->DrawModelInstance(Scene(), arm, instance, transform, light);
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_TRUE(Same(Draws()[1].record.WorldMatrix, transform));
    EXPECT_EQ(Draws()[0].record.BoneMatrixCount, 0);
    // The instance part's own value replaces the -2 that records carry in the tests that set none.
    EXPECT_EQ(Draws()[0].record.SubChannelID, 5);

    // Two more than a record holds, on purpose, so the instance drawing has to cut the palette
    // just as DrawModel does.
    ASSERT_TRUE(skinned->SetSkinPaletteCount(50));
    for (int i = 0; i < 50; i++) skinned->GetSkinPalettePtr()[i] = Translation(0, float(i), 0);
    ASSERT_TRUE(skinned->SetMorphPaletteCount(2));
    skinned->GetMorphPalettePtr()[1] = 0.5f;
    ASSERT_TRUE(hand->SetSkinPaletteCount(3));
    // Bone 2 is placed at x = 20. With the transform's z = 2 the hand must end at (20, 0, 2);
    // taking bone 0 or 1 would give x = 0 or 10.
    for (int i = 0; i < 3; i++) hand->GetSkinPalettePtr()[i] = Translation(float(i) * 10, 0, 0);
    hand->SetSubChannelID(9);
    // Draws twice with no Render in between, so both rounds belong to one frame and the cut
    // palette is reported once. It also shows that drawing leaves the instance's palettes as they
    // were.
    for (int frame = 0; frame < 2; frame++) {
        Draws().clear();
        game->DrawModelInstance(Scene(), arm, instance, transform, light);
        ASSERT_EQ(Draws().size(), 2u);
        const Drawn& armDraw = Draws()[0];
        EXPECT_EQ(armDraw.shader, "Arm");
        EXPECT_EQ(armDraw.record.BoneMatrixCount, 48);
        EXPECT_TRUE(Same(armDraw.record.BoneMatrices[47], Translation(0, 47, 0)));
        EXPECT_EQ(armDraw.record.MorphWeightCount, 2);
        EXPECT_EQ(armDraw.record.MorphWeights[1], 0.5f);
        EXPECT_TRUE(Same(armDraw.record.WorldMatrix, transform));
        // The rigid part: bone 2's matrix, then the transform; no bones in its record.
        const Drawn& handDraw = Draws()[1];
        EXPECT_TRUE(Same(handDraw.record.WorldMatrix, Translation(20, 0, 2)));
        EXPECT_EQ(handDraw.record.BoneMatrixCount, 0);
        EXPECT_EQ(handDraw.record.SubChannelID, 9);
    }
    EXPECT_EQ(Warnings(L"more than 48 bone matrices"), 1);

    // A hidden instance part is not drawn.
    hand->ClearPartFlags(FModel::PART_VISIBLE);
    Draws().clear();
    game->DrawModelInstance(Scene(), arm, instance, transform, light);
    // The arm's meshes have no label from Cube, so the expected text is built from the model's
    // mesh name. The instance was given no mesh of its own, which leaves the model's in use.
    EXPECT_EQ(Order(), (std::vector<std::string>{"Arm:" + NameOf(arm->GetPart(0, 0)->GetMesh())}));
}

}  // namespace zbwiigamepointertest
