// The gesture remote model: its play list over clip doubles on the engine's
// test arm (named as the gestures), the skin palettes it poses, its drawing
// on the recording graphics device, its loads from "UI", and the built
// disc's remote drawn on the console's graphics device.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/storage.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/box.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/wiishader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiremote.h"
#include "platform/gx/gxhost.h"
#include "platform/vi/viframe.h"
#include "support/game/gameharness.h"
#include "support/modules/testdevices.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

namespace zbwiiremotetest {

const float kStep = 1.0f / 60.0f;

bool Same(const FMatrix4& a, const FMatrix4& b) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-4f) return false;
        }
    }
    return true;
}

// The UI camera and light the remote draws with, added to the harness's "Intro".
void AddUIObjects(StorageBuilder& builder) {
    FCamera* camera = builder.Add<FCamera>("UICamera");
    camera->SetEye(FVector3(0, 1.5f, -8));
    camera->SetTarget(FVector3(0, 1.5f, 0));
    builder.Add<FDirectionalLight>("UILight");
}

class RemoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = new GameHarness("", &AddUIObjects);
        // The game's start-up loads "UI" (the pointers): its file is in place first.
        const std::vector<uint8_t> ui = UIStorage();
        if (!ui.empty()) harness->files->Add(L"UI/ui.ovs", ui);
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
        remote = new (game, FName::NONE, FName::NONE, 0) ZBWiiRemote();
        TestObjectMaker maker;
        arm = BuildArm(maker);
        // The game draws Wii shaders only.
        FWiiShader* shader = new (nullptr, FName("ArmWiiShader"), FName::NONE, 0) FWiiShader();
        for (int i = 0; i < arm->GetPartCount(0); i++) arm->GetPart(0, i)->SetShader(shader);
        shader->Release();
    }
    void TearDown() override {
        for (FSkeletalAnimation* clip : clips) {
            if (clip) clip->Release();
        }
        if (arm) arm->Release();
        if (remote) {
            remote->Exit();
            remote->Release();
        }
        game->Exit();
        delete harness;
    }
    // The storage "UI" on the harness's disc; empty: the harness's empty one.
    virtual std::vector<uint8_t> UIStorage() { return {}; }
    // A clip of the gesture index lasting duration seconds: the arm's upper
    // bone turns from 0 to 90 degrees about z.
    FSkeletalAnimation* Clip(int gesture, float duration) {
        FSkeletalAnimation* clip = static_cast<FSkeletalAnimation*>(
            FObject::StaticConstructObject(FSkeletalAnimation::StaticGetClass(), nullptr,
                                           FName(ZBWiiRemote::StaticAnimationName(gesture)), FName::NONE, 0));
        clip->Duration = duration;
        FMatrix4 up, turn;
        up.Translation(0, 1, 0);
        FtMatrixRotationZ(&turn, 1.5707964f);
        const float times[2] = {0.0f, duration};
        const FMatrix4 still[2] = {FMatrix4::IDENTITY, FMatrix4::IDENTITY};
        const FMatrix4 upper[2] = {up, turn * up};
        const FMatrix4 hand[2] = {up, up};
        clip->SetTrack(0, 2, times, still);
        clip->SetTrack(1, 2, times, upper);
        clip->SetTrack(2, 2, times, hand);
        return clip;
    }
    // The remote as its job leaves it, with clips for the gestures given.
    void Install(const std::vector<std::pair<int, float>>& gestures) {
        clips.assign(ZBWiiRemote::GESTURE_COUNT, nullptr);
        for (const auto& g : gestures) clips[size_t(g.first)] = Clip(g.first, g.second);
        remote->Init(game);  // nothing in "UI": only the game is kept
        remote->InstallLoaded(arm, clips.data(), int(clips.size()));
        ASSERT_EQ(remote->IsLoaded(), 1);
    }
    // One frame as the game runs it while the remote is shown.
    void Frame(float dt = kStep) {
        remote->Tick(dt);
        remote->PreDraw();
    }
    static FName Name(int gesture) { return FName(ZBWiiRemote::StaticAnimationName(gesture)); }
    FTestGraphicsDevice* Device() const {
        return static_cast<FTestGraphicsDevice*>(game->GetMainViewport()->GetGraphicsDevice());
    }
    int Draws() const {
        int n = 0;
        for (const std::string& call : Device()->m_Calls) n += call.rfind("DrawMesh", 0) == 0 ? 1 : 0;
        return n;
    }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    ZBWiiRemote* remote = nullptr;
    FSkeletalModel* arm = nullptr;
    std::vector<FSkeletalAnimation*> clips;
};

TEST_F(RemoteTest, EachGestureGetsAnOwnSkeletonAndThePalettesTheBones) {
    Install({{ZBWiiRemote::GESTURE_SWING, 1.0f}, {ZBWiiRemote::GESTURE_SAW, 1.0f}});
    FSkeletalModelInstance* instance = remote->GetInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetSkeleton(), arm->GetSkeleton());
    FSkeleton* swing = remote->GetAnimation(ZBWiiRemote::GESTURE_SWING)->GetSkeleton();
    FSkeleton* saw = remote->GetAnimation(ZBWiiRemote::GESTURE_SAW)->GetSkeleton();
    ASSERT_TRUE(swing && saw);
    EXPECT_NE(swing, saw);
    EXPECT_NE(swing, arm->GetSkeleton());
    // Bones of their own: posing one gesture leaves the model's rest pose alone.
    EXPECT_NE(swing->GetBone(1), arm->GetSkeleton()->GetBone(1));
    EXPECT_EQ(remote->GetAnimation(ZBWiiRemote::GESTURE_PUMP), nullptr);
    // One palette entry per bone on every part.
    for (int i = 0; i < instance->GetPartCount(0); i++) {
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, i));
        EXPECT_EQ(part->GetSkinPaletteCount(), 3u) << i;
    }

    remote->AddAnimation(Name(ZBWiiRemote::GESTURE_SWING));
    Frame(0.0f);
    Frame(0.5f);
    ASSERT_EQ(remote->GetCurrentAnimation(), remote->GetAnimation(ZBWiiRemote::GESTURE_SWING));
    EXPECT_EQ(instance->GetSkeleton(), swing);
    // Halfway: the upper bone has turned by 45 degrees.
    FMatrix4 up, turn;
    up.Translation(0, 1, 0);
    FtMatrixRotationZ(&turn, 0.7853982f);
    EXPECT_TRUE(Same(swing->GetBone(1)->GetTransform(), turn * up));
    EXPECT_TRUE(Same(arm->GetSkeleton()->GetBone(1)->GetTransform(), up));
    // Entry j of the skinned part: its own matrix, bone j's bind matrix, bone j now.
    auto* skinned = static_cast<FModel::SkeletalModelPart*>(arm->GetPart(0, 0));
    auto* palette = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, 0));
    for (int j = 0; j < 3; j++) {
        const FMatrix4 expected = skinned->GetBindMatrix() * skinned->InverseBindMatrices[j] * swing->GetBoneTransform(j);
        EXPECT_TRUE(Same(palette->GetSkinPalettePtr()[j], expected)) << j;
    }
    // The rigid part has no bind matrices of its bones: its palette is left as it was.
    auto* rigid = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, 1));
    for (int j = 0; j < 3; j++) EXPECT_TRUE(Same(rigid->GetSkinPalettePtr()[j], FMatrix4::IDENTITY)) << j;

    // A palette shorter than the bones takes no more than it holds.
    ASSERT_TRUE(palette->SetSkinPaletteCount(1));
    palette->GetSkinPalettePtr()[0] = FMatrix4::IDENTITY;
    remote->PreDraw();
    EXPECT_TRUE(Same(palette->GetSkinPalettePtr()[0],
                     skinned->GetBindMatrix() * skinned->InverseBindMatrices[0] * swing->GetBoneTransform(0)));
}

TEST_F(RemoteTest, AddAnimationTakesTheGesturesNamesOnly) {
    Install({{ZBWiiRemote::GESTURE_SWING, 1.0f}, {ZBWiiRemote::GESTURE_SCREW, 1.0f}});
    const struct {
        FName name;
        std::vector<int32_t> list;
    } cases[] = {
        {FName("WiiRemoteDanceAnimation"), {}},
        {FName::NONE, {}},
        // A gesture whose clip did not load is never found.
        {Name(ZBWiiRemote::GESTURE_PUMP), {}},
        {Name(ZBWiiRemote::GESTURE_SCREW), {ZBWiiRemote::GESTURE_SCREW}},
        {Name(ZBWiiRemote::GESTURE_SWING), {ZBWiiRemote::GESTURE_SCREW, ZBWiiRemote::GESTURE_SWING}},
        {Name(ZBWiiRemote::GESTURE_SWING),
         {ZBWiiRemote::GESTURE_SCREW, ZBWiiRemote::GESTURE_SWING, ZBWiiRemote::GESTURE_SWING}},
    };
    for (const auto& c : cases) {
        remote->AddAnimation(c.name);
        std::vector<int32_t> list;
        for (int i = 0; i < remote->GetPlayListCount(); i++) list.push_back(remote->GetPlayListEntry(i));
        EXPECT_EQ(list, c.list) << static_cast<const char*>(c.name);
    }
    EXPECT_EQ(remote->GetPlayListEntry(3), -1);
    EXPECT_STREQ(ZBWiiRemote::StaticAnimationName(0), "WiiRemoteSwingAnimation");
    EXPECT_STREQ(ZBWiiRemote::StaticAnimationName(12), "WiiRemoteScrewAnimation");
    EXPECT_EQ(ZBWiiRemote::StaticAnimationName(13), nullptr);
}

TEST_F(RemoteTest, APlayListOfTwoAlternatesRestartingEachGesture) {
    Install({{ZBWiiRemote::GESTURE_POINT, 0.25f}, {ZBWiiRemote::GESTURE_HAMMER, 0.5f}});
    FSkeletalAnimation* point = remote->GetAnimation(ZBWiiRemote::GESTURE_POINT);
    FSkeletalAnimation* hammer = remote->GetAnimation(ZBWiiRemote::GESTURE_HAMMER);
    remote->Reset();
    remote->AddAnimation(Name(ZBWiiRemote::GESTURE_POINT));
    remote->AddAnimation(Name(ZBWiiRemote::GESTURE_HAMMER));
    remote->SetVisible(1);
    // The frames each gesture stays current, in order, and its clip time when it starts.
    std::vector<std::pair<std::string, int>> runs;
    for (int frame = 0; frame < 120; frame++) {
        FSkeletalAnimation* before = remote->GetCurrentAnimation();
        Frame();
        FSkeletalAnimation* now = remote->GetCurrentAnimation();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(remote->GetInstance()->GetSkeleton(), now->GetSkeleton());
        if (now != before) {
            // Restarted: the new gesture's clock starts from nothing.
            EXPECT_EQ(remote->GetElapsed(), 0.0f) << frame;
            EXPECT_EQ(now->ClipTime, 0.0f) << frame;
            runs.push_back({static_cast<const char*>(now->GetName()), 0});
        }
        runs.back().second++;
    }
    // 0.25 s and 0.5 s at 60 frames a second: 15 (+1 for the frame that
    // finds the clip dead) and 30 (+1).
    ASSERT_GE(runs.size(), 4u);
    for (size_t i = 0; i + 1 < runs.size(); i++) {
        const bool first = i % 2 == 0;
        EXPECT_EQ(runs[i].first, first ? "WiiRemotePointAnimation" : "WiiRemoteHammerAnimation") << i;
        EXPECT_EQ(runs[i].second, first ? 16 : 31) << i;
    }
    EXPECT_EQ(remote->GetPosition() == 0 ? point : hammer, remote->GetCurrentAnimation());
}

TEST_F(RemoteTest, ResetMidGestureReleasesItAndTheNextListStartsAtItsFirst) {
    Install({{ZBWiiRemote::GESTURE_TILT_X, 1.0f}, {ZBWiiRemote::GESTURE_TILT_Z, 1.0f}});
    FSkeletalAnimation* tiltX = remote->GetAnimation(ZBWiiRemote::GESTURE_TILT_X);
    remote->AddAnimation(Name(ZBWiiRemote::GESTURE_TILT_Z));
    remote->AddAnimation(Name(ZBWiiRemote::GESTURE_TILT_X));
    remote->SetVisible(1);
    for (int i = 0; i < 70; i++) Frame();
    ASSERT_EQ(remote->GetCurrentAnimation(), tiltX);
    EXPECT_EQ(remote->GetPosition(), 1);
    const int32_t held = tiltX->GetRefCount();
    remote->Reset();
    EXPECT_EQ(remote->GetCurrentAnimation(), nullptr);
    EXPECT_EQ(tiltX->GetRefCount(), held - 1);
    EXPECT_EQ(remote->GetPlayListCount(), 0);
    EXPECT_EQ(remote->GetPosition(), 0);
    EXPECT_EQ(remote->IsVisible(), 0);
    remote->AddAnimation(Name(ZBWiiRemote::GESTURE_TILT_X));
    remote->AddAnimation(Name(ZBWiiRemote::GESTURE_TILT_Z));
    Frame();
    EXPECT_EQ(remote->GetCurrentAnimation(), tiltX);
    EXPECT_EQ(remote->GetPosition(), 0);
    // Restarted from its beginning, not where it was stopped.
    EXPECT_LT(tiltX->ClipTime, 0.1f);
}

TEST_F(RemoteTest, AnEmptyPlayListIdlesAndNothingHappensBeforeTheModelHasLoaded) {
    // Not loaded: nothing ticks, poses or draws.
    remote->Init(game);
    EXPECT_EQ(remote->IsLoaded(), 0);
    remote->SetVisible(1);
    Device()->m_Calls.clear();
    Frame();
    remote->Render(nullptr);
    EXPECT_EQ(remote->GetElapsed(), 0.0f);
    EXPECT_EQ(Draws(), 0);

    Install({{ZBWiiRemote::GESTURE_BEAT, 1.0f}});
    for (int i = 0; i < 10; i++) Frame();
    EXPECT_EQ(remote->GetCurrentAnimation(), nullptr);
    EXPECT_EQ(remote->GetElapsed(), 0.0f);
    EXPECT_EQ(remote->GetInstance()->GetSkeleton(), arm->GetSkeleton());
}

TEST_F(RemoteTest, RenderDrawsOnlyWhenLoadedAndVisible) {
    remote->Init(game);
    remote->SetVisible(1);
    Device()->m_Calls.clear();
    remote->Render(nullptr);
    EXPECT_EQ(Draws(), 0);
    Install({{ZBWiiRemote::GESTURE_CRANK, 1.0f}});
    remote->AddAnimation(Name(ZBWiiRemote::GESTURE_CRANK));
    Frame();
    remote->SetVisible(0);
    remote->Render(nullptr);
    EXPECT_EQ(Draws(), 0);
    remote->SetVisible(1);
    remote->Render(nullptr);
    // Both parts of the arm.
    EXPECT_EQ(Draws(), 2);
    // Without the game (after Exit) nothing is drawn.
    Device()->m_Calls.clear();
    remote->Exit();
    remote->Render(nullptr);
    EXPECT_EQ(Draws(), 0);
}

TEST_F(RemoteTest, AModelMissingFromUILeavesTheRemoteUnloadedWithOneError) {
    remote->Init(game);
    EXPECT_EQ(remote->IsLoaded(), 0);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"\"WiiRemoteModel\" of \"UI\" did not load"), 1);
    EXPECT_EQ(harness->log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 1);
}

// A "UI" with a text where the model should be, a text in a clip's place and one clip.
class RemoteWrongUITest : public RemoteTest {
protected:
    std::vector<uint8_t> UIStorage() override {
        StorageBuilder builder("UI");
        builder.Add<FText>("WiiRemoteModel");
        builder.Add<FText>("WiiRemoteSawAnimation");
        builder.Add<FSkeletalAnimation>("WiiRemoteSwingAnimation");
        return builder.Build();
    }
};

TEST_F(RemoteWrongUITest, AModelThatIsNotSkeletalLeavesTheRemoteUnloadedAndAWrongClipItsSlotEmpty) {
    remote->Init(game);
    EXPECT_EQ(remote->IsLoaded(), 0);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"\"WiiRemoteModel\" of \"UI\" is not a skeletal model"),
              1);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"\"WiiRemoteSawAnimation\" of \"UI\" is not a skeletal"),
              1);
    EXPECT_EQ(remote->GetAnimation(ZBWiiRemote::GESTURE_SAW), nullptr);
    EXPECT_NE(remote->GetAnimation(ZBWiiRemote::GESTURE_SWING), nullptr);
    remote->SetVisible(1);
    Frame();
    remote->Render(nullptr);
    EXPECT_EQ(remote->GetCurrentAnimation(), nullptr);
}

// The game makes the remote in its start-up step 0x200 and ticks it only
// while the part help shows it.
TEST_F(RemoteTest, TheGameMakesItInStep0x200AndTicksItWhileShown) {
    EXPECT_EQ(game->GetRemoteModel(), nullptr);
    game->InitFromQueue(0x200);
    ZBWiiRemote* made = game->GetRemoteModel();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetOuter(), game);
    game->InitFromQueue(0x200);
    EXPECT_EQ(game->GetRemoteModel(), made);
    clips.assign(ZBWiiRemote::GESTURE_COUNT, nullptr);
    clips[ZBWiiRemote::GESTURE_PUMP] = Clip(ZBWiiRemote::GESTURE_PUMP, 1.0f);
    made->InstallLoaded(arm, clips.data(), int(clips.size()));
    made->AddAnimation(Name(ZBWiiRemote::GESTURE_PUMP));
    made->SetVisible(1);
    game->Tick(kStep, 0);
    EXPECT_EQ(made->GetCurrentAnimation(), nullptr);
    Device()->m_Calls.clear();
    game->Render(game->GetMainViewport()->GetCanvas());
    EXPECT_EQ(Draws(), 0);
    game->SetShowRemoteModel(1);
    EXPECT_EQ(game->IsShowRemoteModel(), 1);
    game->Tick(kStep, 1);
    EXPECT_EQ(made->GetCurrentAnimation(), clips[ZBWiiRemote::GESTURE_PUMP]);
    // Drawn in every frame while shown: posed, then drawn (both parts of the arm).
    game->Render(game->GetMainViewport()->GetCanvas());
    EXPECT_EQ(Draws(), 2);
    EXPECT_GT(made->GetCurrentAnimation()->StartTime, -1.0f);
    game->SetShowRemoteModel(0);
}

// The built disc's remote on the console's graphics device, framed by the
// program's own UI camera: its pixels lie inside its projected bounds, and
// two runs draw the same picture.
TEST(RemoteContentTest, TheDiscsRemoteDrawsInsideItsProjectedBoundsTheSameEveryRun) {
    GameHarness harness{GameHarness::BuiltInIntro()};
    std::ifstream disc(std::string(ORVIX_DISC_DIR) + "/UI/ui.ovs", std::ios::binary);
    ASSERT_TRUE(disc.good());
    harness.files->Add(L"UI/ui.ovs",
                       std::vector<uint8_t>(std::istreambuf_iterator<char>(disc), std::istreambuf_iterator<char>()));
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    FGraphicsDevice* graphics = game->GetMainViewport()->GetGraphicsDevice();
    ASSERT_NE(graphics, nullptr);
    FCamera* camera = game->GetUICamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(game->GetUILight().LightObject, nullptr);

    ZBWiiRemote* remote = new (game, FName::NONE, FName::NONE, 0) ZBWiiRemote();
    remote->Init(game);
    ASSERT_EQ(remote->IsLoaded(), 1);
    for (int i = 0; i < ZBWiiRemote::GESTURE_COUNT; i++) EXPECT_NE(remote->GetAnimation(i), nullptr) << i;
    EXPECT_EQ(harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);

    // The remote's bounds in the rest pose, projected as the game projects.
    FBox& box = remote->GetModel()->GetBoundingBox();
    const FMatrix4 view = camera->GetViewMatrix(), projection = camera->GetProjectionMatrix();
    FViewport* viewport = game->GetMainViewport();
    const float width = float(viewport->GetOutputWidth()), height = float(viewport->GetOutputHeight());
    float left = width, right = 0, top = height, bottom = 0;
    for (int corner = 0; corner < 8; corner++) {
        const FVector3 p(box.centre.x + ((corner & 1) ? box.extents.x : -box.extents.x),
                         box.centre.y + ((corner & 2) ? box.extents.y : -box.extents.y),
                         box.centre.z + ((corner & 4) ? box.extents.z : -box.extents.z));
        FVector3 seen, projected;
        FtVec3TransformCoord(&seen, &p, &view);
        FtVec3TransformCoord(&projected, &seen, &projection);
        const float x = 0.5f * (1.0f + projected.x) * width, y = height - 0.5f * (1.0f + projected.y) * height;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    ASSERT_GT(right - left, 20.0f);
    ASSERT_GT(bottom - top, 60.0f);

    std::string pictures[2];
    for (int run = 0; run < 2; run++) {
        remote->Reset();
        remote->SetVisible(1);
        remote->PreDraw();
        graphics->BeginScene();
        graphics->Clear(7, FVector4(0, 0, 0, 1));
        remote->Render(nullptr);
        graphics->EndScene();
        int inside = 0, outside = 0, area = 0;
        const int margin = 3;
        for (uint32_t y = 0; y < uint32_t(height); y++) {
            for (uint32_t x = 0; x < uint32_t(width); x++) {
                const GXColor c = GXHostReadEFBColor(x, y);
                const bool covered = c.r > 8 || c.g > 8 || c.b > 8;
                const bool within = x >= left && x <= right && y >= top && y <= bottom;
                const bool near = x + margin >= left && x <= right + margin && y + margin >= top && y <= bottom + margin;
                if (within) area++;
                if (covered && within) inside++;
                if (covered && !near) outside++;
            }
        }
        EXPECT_GT(inside, area / 2) << run;
        EXPECT_EQ(outside, 0) << run;
        graphics->Present();
        const std::string path = std::string(ORVIX_TEST_OUTPUT_DIR) + "/remote-" + std::to_string(run) + ".png";
        ASSERT_TRUE(VIHostWritePNG(path.c_str())) << path;
        std::ifstream in(path, std::ios::binary);
        pictures[run] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_FALSE(pictures[0].empty());
    EXPECT_EQ(pictures[0], pictures[1]);

    // Swung by 40 degrees about the wrist below it, the remote leans to the
    // side: its top leaves the rest pose's bounds.
    remote->AddAnimation(FName("WiiRemoteSwingAnimation"));
    remote->Tick(0.0f);
    remote->PreDraw();
    remote->Tick(0.3f);
    remote->PreDraw();
    graphics->BeginScene();
    graphics->Clear(7, FVector4(0, 0, 0, 1));
    remote->Render(nullptr);
    graphics->EndScene();
    int beside = 0;
    for (uint32_t y = 0; y < uint32_t(top + (bottom - top) / 4); y++) {
        for (uint32_t x = uint32_t(right) + 4; x < uint32_t(width); x++) {
            const GXColor c = GXHostReadEFBColor(x, y);
            beside += (c.r > 8 || c.g > 8 || c.b > 8) ? 1 : 0;
        }
    }
    EXPECT_GT(beside, 100);
    remote->Exit();
    remote->Release();
    game->Exit();
}

}  // namespace zbwiiremotetest
