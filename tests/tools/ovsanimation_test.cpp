// The storage tool's skeletal animation clips: tracks over the skeleton of a
// model of the storage, the bones' keys in their own frames before their
// rest placement, the clip's length and looping, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/core/storage.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "ovstoolfixture.h"

namespace ovsanimationtest {

using namespace ovstooltest;

class OvsAnimationTest : public OvsToolTest {};

// Two bones: the arm's "Hand" one unit above its root "Base", listed child first.
const char* const kArm = R"({
  "kind": "skeletal",
  "bones": [{"name": "Hand", "parent": "Base", "position": [0, 1]}, {"name": "Base"}],
  "parts": [{"name": "Stick", "shape": {"type": "box", "size": [0.2, 1, 0.2]}, "bone": "Base",
             "shader": {"kind": "wii"}}],
  "bodies": [{"bone": "Base"}, {"bone": "Hand"}]
})";
// Edits in the refusal test search this text for exact fragments, so its spelling and spacing
// matter there. A single rotation number turns about z and three numbers turn about x, y and z; a
// key without a rotation or translation leaves the bone at its rest placement.
const char* const kWave = R"({
  "model": {"storage": "Arms", "path": "Arm"}, "duration": 1,
  "bones": {"Hand": [{"time": 0}, {"time": 0.5, "rotation": 90, "translation": [0.5, 0]},
                     {"time": 1, "rotation": [90, 0, 0]}]}
})";

// Carries a point, not a direction, through the matrix, so the matrix's translation counts: the
// resting hand takes (0, 1, 0) to (0, 2, 0).
FVector3 Moved(const FMatrix4& m, const FVector3& p) {
    FVector3 out;
    FtVec3TransformCoord(&out, &p, &m);
    return out;
}

// The tolerance absorbs the rounding of quarter turns, whose sines and cosines do not come out
// exact. A miss does not stop the test, so the remaining components and times are still checked.
void ExpectNear(const FVector3& got, const FVector3& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST_F(OvsAnimationTest, TracksFollowTheSkeletonsOrderAndKeysTurnTheBoneAboutItsJoint) {
    WriteFile("arm.json", kArm);
    WriteFile("wave.json", kWave);
    // The model's line has to come before the animation's, because a clip is resolved against a
    // model that an earlier line stores.
    ASSERT_EQ(Build("storage Arms\nmodel Arm arm.json\nanimation Wave wave.json\n", "arms.ovs"), 0)
        << std::string(Errors().begin(), Errors().end());
    ASSERT_NE(FStorage::StaticLoadStorage(Wide(PathOf("arms.ovs")).c_str(), 1, 0), nullptr);
    FObject* loadedModel = FStorage::StaticLoadObject("Arms", "Arm", 0xFFFFFFFFu, 0);
    FObject* loadedClip = FStorage::StaticLoadObject("Arms", "Wave", 0xFFFFFFFFu, 0);
    // The kinds are checked before the static casts below, which check nothing themselves.
    ASSERT_TRUE(loadedModel && loadedModel->IsKindOf(FSkeletalModel::StaticGetClass()));
    ASSERT_TRUE(loadedClip && loadedClip->IsKindOf(FSkeletalAnimation::StaticGetClass()));
    auto* model = static_cast<FSkeletalModel*>(loadedModel);
    auto* clip = static_cast<FSkeletalAnimation*>(loadedClip);
    EXPECT_FLOAT_EQ(clip->Duration, 1.0f);
    // The description asks for no looping, and the check of the clip's end further down depends on
    // this flag being clear.
    EXPECT_EQ(clip->ClipFlags & FAnimation::CLIP_CYCLE, 0u);

    FSkeleton* skeleton = model->GetSkeleton();
    ASSERT_EQ(skeleton->GetBoneCount(), 2);
    // Tracks are indexed by bone index. The bones are looked up by name because the description
    // lists the child first, so its order is no guide to the skeleton's.
    const int base = skeleton->FindBone(FName("Base")), hand = skeleton->FindBone(FName("Hand"));
    ASSERT_EQ(clip->GetTrackCount(), 2);
    // A bone without keys holds its rest transform in one key.
    ASSERT_EQ(clip->GetTrack(base)->KeyCount, 1);
    ASSERT_EQ(clip->GetTrack(hand)->KeyCount, 3);
    EXPECT_FLOAT_EQ(clip->GetTrack(hand)->KeyTimes[1], 0.5f);

    // The hand's tip (one unit up its own y) at each key, in the model's frame.
    clip->SetSkeleton(skeleton);
    // A key turns the bone about its joint, then moves it, and the rest placement (0, 1, 0) comes
    // last. At 0.5 the tip (0, 1, 0) turns to (-1, 0, 0), moves to (-0.5, 0, 0) and ends at (-0.5,
    // 1, 0). Moving before turning would give (-1, 1.5, 0) instead.
    const struct {
        float time;
        FVector3 tip;
    } cases[] = {
        {0.0f, {0, 2, 0}},     // at rest
        {0.5f, {-0.5f, 1, 0}}, // turned 90 degrees about z, then moved half a unit along the arm's x
        {1.0f, {0, 1, 1}},     // turned 90 degrees about x: the tip points along z
    };
    for (const auto& c : cases) {
        // Poses the attached skeleton at this time; the bone transforms read below are the result,
        // so they must be fetched anew after each call.
        clip->UpdateBones(c.time);
        const FMatrix4 world = skeleton->GetBoneTransform(hand);
        ExpectNear(Moved(world, FVector3(0, 1, 0)), c.tip, "tip at " + std::to_string(c.time));
        ExpectNear(Moved(skeleton->GetBoneTransform(base), FVector3(0, 0, 0)), FVector3(0, 0, 0), "base");
    }
    clip->SetSkeleton(nullptr);
    // A clip that does not loop dies at its end.
    clip->Reset();
    clip->Update(0.0f);
    // The clip lasts 1 and this brings it exactly there, so reaching the end already counts as
    // finished.
    clip->Update(1.0f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_DEAD);
    clip->Release();
    model->Release();
}

TEST_F(OvsAnimationTest, BadDescriptionsAreRefusedWithTheirKeyPathAndNothingIsWritten) {
    // Each call edits a fresh copy, so faults do not add up from case to case, and only the first
    // match changes. A fragment that is not found leaves a valid clip, whose build then fails the
    // expected status of 1.
    auto wave = [](const std::string& from, const std::string& to) {
        std::string text = kWave;
        size_t at = text.find(from);
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    // Key indices in the messages count from 0. Times must rise strictly, so a second key at 0
    // after one at 0 is refused, and must lie within 0 to the duration. The finite number message
    // also covers values that are merely too large, such as 2e6, while 1e999 overflows a double
    // and is refused as JSON before any key is looked at.
    const struct {
        std::string Animation;
        std::string Error;
    } cases[] = {
        {wave(R"("Hand": )", R"("Finger": )"), "wave.json: bones.Finger: is no bone of the model"},
        {wave(R"({"time": 0.5, )", R"({"time": 0, )"), "wave.json: bones.Hand[1].time: is not later than the key before it"},
        {wave(R"({"time": 1, )", R"({"time": 1.5, )"), "wave.json: bones.Hand[2].time: lies outside the clip"},
        {wave(R"({"time": 0})", R"({"time": -0.5})"), "wave.json: bones.Hand[0].time: lies outside the clip"},
        {wave(R"("rotation": 90,)", R"("rotation": "ninety",)"), "wave.json: bones.Hand[1].rotation: is not degrees"},
        {wave(R"([90, 0, 0])", R"([90, 0])"), "wave.json: bones.Hand[2].rotation: is not degrees"},
        {wave(R"([0.5, 0])", R"([0.5, 2e6])"), "wave.json: bones.Hand[1].translation[1]: is not a finite number"},
        {wave(R"([0.5, 0])", R"([0.5])"), "wave.json: bones.Hand[1].translation: is not [x, y] or [x, y, z]"},
        {wave(R"({"time": 0})", R"({"time": 0, "scale": 2})"), "wave.json: bones.Hand[0].scale: unknown key"},
        {wave(R"({"time": 0})", R"({})"), "wave.json: bones.Hand[0].time: is missing"},
        {wave(R"("Hand": [)", R"("Hand": [], "Base": [)"), "wave.json: bones.Hand: is not an array of keys"},
        {wave(R"("duration": 1)", R"("duration": 0)"), "wave.json: duration: is not above 0"},
        {wave(R"("duration": 1,)", ""), "wave.json: duration: is missing"},
        {wave(R"("path": "Arm")", R"("path": "Leg")"), "wave.json: model: no earlier line of the manifest stores it"},
        {wave(R"("path": "Arm")", R"("path": "Arm.Skeleton")"), "wave.json: model: is no skeletal model with bones"},
        {wave(R"("storage": "Arms", )", ""), "wave.json: model: is not {\"storage\""},
        {wave(R"("duration": 1)", R"("duration": 1, "speed": 2)"), "wave.json: speed: unknown key"},
        {wave(R"("time": 0.5)", R"("time": 1e999)"), "wave.json: not a JSON text"},
    };
    WriteFile("arm.json", kArm);
    for (const auto& c : cases) {
        // Without this a message left by an earlier case could satisfy the check for this one.
        m_Session.GetLog().Clear();
        WriteFile("wave.json", c.Animation);
        // Put back for every case, so that each refused build is shown to leave an existing output
        // as it was.
        WriteFile("out.ovs", "earlier output");
        EXPECT_EQ(Build("storage Arms\nmodel Arm arm.json\nanimation Wave wave.json\n"), 1) << c.Animation;
        EXPECT_TRUE(Logged(Wide(c.Error))) << c.Error << "\n" << std::string(Errors().begin(), Errors().end());
        EXPECT_EQ(ReadFile("out.ovs"), "earlier output");
    }
    // The statement takes a path and a file.
    m_Session.GetLog().Clear();
    // No model is stored here, yet the complaint is about the missing file: the statement's
    // arguments are checked first.
    EXPECT_EQ(Build("storage Arms\nanimation Wave\n"), 1);
    EXPECT_TRUE(Logged(L"\"animation\" takes a path and a description file"));
}

}  // namespace ovsanimationtest
