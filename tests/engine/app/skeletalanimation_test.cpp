/*
 * Poses the bones of a small arm from keyed tracks and checks the pose at chosen times, then sends
 * the same animation through storages and damaged byte streams. The wave is bound to the arm's
 * skeleton, so what UpdateBones or Update writes is read back from the arm's bones and tags.
 * Expected poses are blended from copies of the keys. The last two tests compare tracks only and
 * need no skeleton.
 */
#include "engine/app/skeletalanimation.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "modelfixture.h"

namespace skeletalanimationtest {

using SkeletalAnimationTest = ModelTest;

FObject* ArmWave(TestObjectMaker& maker) { return BuildArmWave(maker); }

FMatrix4 Blend(const FMatrix4& a, const FMatrix4& b, float s) {
    FMatrix4 m;
    m.BlendParameter(a, b, s, 1);
    return m;
}

// Holds one reference each to an arm and a wave and lets both go before the base fixture shuts
// down. Track 1 drives bone 1, the bone that Upper reads. The two keys are copied by value, so
// they stay usable after a test replaces the track with SetTrack.
class WaveTest : public SkeletalAnimationTest {
protected:
    void SetUp() override {
        SkeletalAnimationTest::SetUp();
        arm = BuildArm(m_Maker);
        wave = BuildArmWave(m_Maker);
        wave->SetSkeleton(arm->GetSkeleton());
        first = wave->GetTrack(1)->KeyMatrices[0];
        last = wave->GetTrack(1)->KeyMatrices[1];
    }
    void TearDown() override {
        wave->Release();
        arm->Release();
        SkeletalAnimationTest::TearDown();
    }
    FMatrix4 Upper() const { return arm->GetSkeleton()->GetBone(1)->Transform; }

    FSkeletalModel* arm = nullptr;
    FSkeletalAnimation* wave = nullptr;
    FMatrix4 first, last;
};

TEST_F(WaveTest, BonesTakeTheKeyOrTheBlendOfThePairAroundTheTime) {
    struct Case {
        float time;
        float blend;  // 0 the first key, 1 the last
    };
    // The keys lie at 0 and 1, so inside that range the blend equals the time, and outside it is
    // held at the nearer end: -1 gives 0 and 7 gives 1. The times jump back and forth and repeat
    // 0.25, so an answer that leaned on the previous look-up would show.
    const Case cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {0.75f, 0.75f}, {0.5f, 0.5f},
                          {1.0f, 1.0f},  {7.0f, 1.0f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // The bone is put far away first, so a pose left over from the case before cannot pass for
        // a new one.
        arm->GetSkeleton()->GetBone(1)->SetTransform(Translation(9, 9, 9));
        wave->UpdateBones(c.time);
        ExpectMatrixNear(Upper(), Blend(first, last, c.blend));
        // Other bones follow their own tracks.
        ExpectMatrixNear(arm->GetSkeleton()->GetBone(2)->Transform, Translation(0, 1, 0));
    }
    // At a quarter the bone has turned part of the way: the tip moved left.
    wave->UpdateBones(0.25f);
    // The tip is asked for through the model, which shows that tags follow the posed bones;
    // m[0][3] is the x offset.
    EXPECT_LT(arm->GetTagTransform(1).m[0][3], -0.1f);
}

TEST_F(WaveTest, ASingleKeyHoldsAtEveryTimeAndAnEmptyTrackLeavesItsBone) {
    const float time = 0.5f;
    const FMatrix4 only = Translation(0, 0, 3);
    ASSERT_TRUE(wave->SetTrack(1, 1, &time, &only));
    ASSERT_TRUE(wave->SetTrack(2, 0, nullptr, nullptr));
    arm->GetSkeleton()->GetBone(2)->SetTransform(Translation(4, 0, 0));
    for (float t : {-3.0f, 0.5f, 12.0f}) {
        wave->UpdateBones(t);
        ExpectMatrixNear(Upper(), only, 0.0f);
        ExpectMatrixNear(arm->GetSkeleton()->GetBone(2)->Transform, Translation(4, 0, 0), 0.0f);
    }
    // Without a skeleton nothing is posed; tracks beyond the bones are ignored.
    ASSERT_TRUE(wave->SetTrack(5, 1, &time, &only));
    wave->UpdateBones(0.0f);
    wave->SetSkeleton(nullptr);
    // Were the wave still posing the arm, bone 1 would return to the single key at z = 3.
    arm->GetSkeleton()->GetBone(1)->SetTransform(Translation(8, 0, 0));
    wave->UpdateBones(0.0f);
    ExpectMatrixNear(Upper(), Translation(8, 0, 0), 0.0f);
}

TEST_F(WaveTest, KeysThatAreNotAscendingTakeThePairFoundFirstOrTheLastKey) {
    const float times[3] = {0.0f, 2.0f, 1.0f};
    const FMatrix4 keys[3] = {Translation(1, 0, 0), Translation(2, 0, 0), Translation(3, 0, 0)};
    ASSERT_TRUE(wave->SetTrack(1, 3, times, keys));
    arm->GetSkeleton()->GetBone(1)->SetTransform(Translation(7, 0, 0));
    // 0.5 lies in the pair (0, 1); from the last key's time (1.0) on that key holds.
    wave->UpdateBones(0.5f);
    // 0.5 is a quarter of the way from time 0 to time 2, hence the blend of 0.25.
    ExpectMatrixNear(Upper(), Blend(keys[0], keys[1], 0.25f));
    wave->UpdateBones(1.5f);
    // 1.5 also lies between 0 and 2, but the last key is checked for first; the pair (0, 1) would
    // have given a blend of 0.75 instead.
    ExpectMatrixNear(Upper(), keys[2]);
}

TEST_F(WaveTest, UpdateAdvancesTheClipAndADeadClipLeavesThePose) {
    // Update takes a running clock, not a time within the clip. The first call, at 10, starts the
    // clip on its first key, and the next gives 10.25 - 10 = 0.25.
    wave->Update(10.0f);
    ExpectMatrixNear(Upper(), first);
    wave->Update(10.25f);
    EXPECT_FLOAT_EQ(wave->ClipTime, 0.25f);
    ExpectMatrixNear(Upper(), Blend(first, last, 0.25f));

    arm->GetSkeleton()->GetBone(1)->SetTransform(Translation(6, 0, 0));
    wave->ClipState = FAnimation::CLIPSTATE_DEAD;
    wave->Update(10.5f);
    ExpectMatrixNear(Upper(), Translation(6, 0, 0), 0.0f);
}

TEST_F(SkeletalAnimationTest, NativeAndSwappedStoragesGiveTheSameTracks) {
    FSkeletalAnimation* built = BuildArmWave(m_Maker);
    for (bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian);
        FObject* loaded = LoadThroughStorage(*m_pFiles, bigEndian, ArmWave);
        ASSERT_NE(loaded, nullptr);
        ASSERT_TRUE(loaded->IsKindOf(FSkeletalAnimation::StaticGetClass()));
        FSkeletalAnimation* wave = static_cast<FSkeletalAnimation*>(loaded);
        EXPECT_EQ(wave->Duration, 1.0f);
        ASSERT_EQ(wave->GetTrackCount(), 3);
        for (int i = 0; i < 3; i++) {
            const FSkeletalAnimation::Track* track = wave->GetTrack(i);
            ASSERT_EQ(track->KeyCount, 2);
            // A loaded track starts with LastKey at 0.
            EXPECT_EQ(track->LastKey, 0);
            for (int k = 0; k < 2; k++) {
                EXPECT_EQ(track->KeyTimes[k], built->GetTrack(i)->KeyTimes[k]);
                ExpectMatrixNear(track->KeyMatrices[k], built->GetTrack(i)->KeyMatrices[k], 0.0f);
            }
        }
        wave->Release();
    }
    built->Release();
    EXPECT_EQ(TakeErrors(), 0);
}

TEST_F(SkeletalAnimationTest, DamagedStreamsFailAndLeaveNoTracks) {
    FSkeletalAnimation* source = BuildArmWave(m_Maker);
    for (bool little : {false, true}) {
        SCOPED_TRACE(little);
        std::vector<uint8_t> bytes = Save(source, little);
        // Every cut fails.
        for (size_t length = 0; length < bytes.size(); length++) {
            ByteArchive cut(little);
            cut.bytes.assign(bytes.begin(), bytes.begin() + long(length));
            cut.OpenForLoading();
            // The target has three tracks of its own before it reads, so a count of 0 afterwards
            // shows that a failed read drops the old tracks too.
            FSkeletalAnimation* target = BuildArmWave(m_Maker);
            target->Serialize(cut);
            EXPECT_TRUE(cut.IsFailed()) << length;
            EXPECT_EQ(target->GetTrackCount(), 0) << length;
            target->Release();
        }
        // Counts the stream cannot hold: the track count (after the object's
        // and the clip's 20 bytes), then the first key count.
        for (size_t offset : {size_t(20), size_t(24)}) {
            // 0x80000000 is negative when taken as a signed 32-bit number, and 0x00100000 is an
            // ordinary positive count that still asks for far more than the stream has.
            for (uint32_t count : {0x7FFFFFFFu, 0x80000000u, 0x00100000u}) {
                ByteArchive archive(little);
                archive.bytes = bytes;
                archive.OpenForSaving();
                archive.position = offset;
                // Writing through the archive replaces just the four bytes at offset, in the byte
                // order under test.
                archive << count;
                archive.OpenForLoading();
                FSkeletalAnimation* target = Make<FSkeletalAnimation>();
                // Clears errors counted so far, so the single error expected below belongs to this
                // Serialize.
                TakeErrors();
                target->Serialize(archive);
                EXPECT_TRUE(archive.IsFailed()) << offset << " " << count;
                EXPECT_EQ(TakeErrors(), 1);
                EXPECT_EQ(target->GetTrackCount(), 0);
                target->Release();
            }
        }
    }
    source->Release();
}

}  // namespace skeletalanimationtest
