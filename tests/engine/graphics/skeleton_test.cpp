/*
 * Checks a skeleton, an ordered table of bones joined by parent and child indices, with named tags
 * that may point at a bone. Tables come from AddBone, a stream, a storage file or a clone, and the
 * same rules are checked on them: a bone's Index is its position, a parent stands before its
 * children, and child lists agree with the parents. Streams written by hand break these rules one
 * way at a time, and a refused read must leave the skeleton empty and hold no bones. References
 * are counted throughout, so each test releases what it made.
 */
#include "engine/graphics/skeleton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animationfixture.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/morph.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4controller.h"
#include "support/storagebuilder.h"

namespace skeletontest {

// A stored bone: parent, child indices and the index it claims.
struct BoneSpec {
    // Position of the parent in the table, or -1 for a root.
    int32_t parent;
    std::vector<int32_t> children;
    // Kept apart from the position in the list so that a case can make the two disagree.
    int32_t index;
};

// A stored tag, written in the order of its fields. A bone of -1 means the tag belongs to no bone.
struct TagSpec {
    const char* name;
    FMatrix4 transform;
    int32_t bone;
};

// Copies the list in its stored order, so a comparison also checks the order of the children.
std::vector<int32_t> ChildrenOf(FBone* bone) {
    std::vector<int32_t> children;
    for (FTList<int32_t>::Iterator it = bone->Children.Begin(); it; ++it) children.push_back(*it);
    return children;
}

}  // namespace skeletontest

using skeletontest::BoneSpec;
using skeletontest::ChildrenOf;
using skeletontest::TagSpec;

class SkeletonTest : public AnimationTest {
protected:
    // A free bone with the stored fields of spec.
    static FBone* MakeBone(const BoneSpec& spec) {
        // The fields are set directly and nothing checks them, which lets the refusal tests build
        // bones that AddBone would not make. The caller owns the reference.
        FBone* bone = Make<FBone>();
        bone->Parent = spec.parent;
        bone->Index = spec.index;
        for (int32_t child : spec.children) bone->Children.Insert(child, bone->Children.End(), 1);
        return bone;
    }

    // A skeleton's stream: the bones as references, BoneCount and the tags.
    static void WriteSkeleton(FArchive& archive, const std::vector<FObject*>& bones, int32_t boneCount,
                              const std::vector<TagSpec>& tags) {
        WriteObjectHead(archive);
        archive << static_cast<int32_t>(bones.size());
        for (FObject* bone : bones) archive.WriteObject(bone);
        // boneCount is the stored BoneCount member, a value apart from the table length written
        // first. A test may pass a different one.
        archive << boneCount << static_cast<int32_t>(tags.size());
        for (const TagSpec& tag : tags) {
            archive << FName(tag.name);
            WriteMatrix(archive, tag.transform);
            archive << tag.bone;
        }
    }

    // A skeleton with a bone and a tag, to show that a refused read empties it.
    FSkeleton* MakeFilledSkeleton() {
        FSkeleton* skeleton = Make<FSkeleton>();
        skeleton->AddBone(FName("Old"), FName::NONE);
        skeleton->SetBoneTag(FName("OldTag"), FMatrix4::IDENTITY, 0);
        return skeleton;
    }

    // The table length and the BoneCount member are separate values, so both are checked. The
    // lookup of OldTag shows that the name index was cleared along with the tags.
    static void ExpectEmpty(FSkeleton* skeleton) {
        EXPECT_EQ(skeleton->GetBoneCount(), 0);
        EXPECT_EQ(skeleton->BoneCount, 0);
        EXPECT_EQ(skeleton->GetBoneTagCount(), 0);
        EXPECT_EQ(skeleton->FindBoneTag(FName("OldTag")), -1);
    }
};

TEST_F(SkeletonTest, AddBoneBuildsTheTableByFirstMatchingParent) {
    FSkeleton* skeleton = Make<FSkeleton>("Rig");
    EXPECT_EQ(skeleton->AddBone(FName("Root"), FName::NONE), 0);
    EXPECT_EQ(skeleton->AddBone(FName("Arm"), FName("Root")), 1);
    EXPECT_EQ(skeleton->AddBone(FName("Arm"), FName("Root")), 2);
    // A parent name that matches nothing makes the bone a root. It is not an error, as the count
    // of 0 at the end confirms.
    EXPECT_EQ(skeleton->AddBone(FName("Leg"), FName("Nowhere")), 3);
    // Two bones are called Arm, at 1 and 2. The lookup takes the first, so Hand gets parent 1 and
    // bone 2 stays without children.
    EXPECT_EQ(skeleton->AddBone(FName("Hand"), FName("Arm")), 4);

    EXPECT_EQ(skeleton->FindBone(FName("Arm")), 1);
    EXPECT_EQ(skeleton->FindBone(FName("Missing")), -1);
    EXPECT_EQ(skeleton->GetBoneCount(), 5);
    EXPECT_EQ(skeleton->BoneCount, 5);

    const int32_t parents[] = {-1, 0, 0, -1, 1};
    for (int i = 0; i < 5; i++) {
        FBone* bone = skeleton->GetBone(i);
        ASSERT_NE(bone, nullptr);
        EXPECT_EQ(bone->Parent, parents[i]) << i;
        EXPECT_EQ(bone->Index, i);
        EXPECT_EQ(bone->GetOuter(), skeleton);
        EXPECT_EQ(bone->GetStorage(), skeleton->GetStorage());
        ExpectMatrixNear(bone->Transform, FMatrix4::IDENTITY, 0.0f);
    }
    EXPECT_EQ(ChildrenOf(skeleton->GetBone(0)), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(ChildrenOf(skeleton->GetBone(1)), (std::vector<int32_t>{4}));
    EXPECT_TRUE(ChildrenOf(skeleton->GetBone(2)).empty());
    EXPECT_EQ(TakeErrors(), 0);
    skeleton->Release();
}

TEST_F(SkeletonTest, ExitReleasesTheBonesAndKeepsTheTags) {
    FSkeleton* skeleton = Make<FSkeleton>();
    skeleton->AddBone(FName("Root"), FName::NONE);
    skeleton->AddBone(FName("Tip"), FName("Root"));
    ASSERT_EQ(skeleton->SetBoneTag(FName("Slot"), Translation(1, 2, 3), 1), 0);
    FBone* kept = skeleton->GetBone(1);
    // The extra reference keeps the bone alive past Exit. Its count falls from 2 to 1, which shows
    // that Exit gave up the skeleton's own reference.
    kept->AddRef();

    skeleton->Exit();
    EXPECT_EQ(skeleton->GetBoneCount(), 0);
    EXPECT_EQ(skeleton->BoneCount, 0);
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_EQ(skeleton->FindBoneTag(FName("Slot")), 0);
    FMatrix4 tag = FMatrix4::IDENTITY;
    EXPECT_EQ(skeleton->GetBoneTag(FName("Slot"), &tag), 1);
    ExpectMatrixNear(tag, Translation(1, 2, 3), 0.0f);

    // Rebuilding after Exit starts the indices and the counter afresh.
    EXPECT_EQ(skeleton->AddBone(FName("Again"), FName::NONE), 0);
    EXPECT_EQ(skeleton->BoneCount, 1);
    kept->Release();
    skeleton->Release();
}

TEST_F(SkeletonTest, TagLookupsAndTheReplaceOrAppendWrite) {
    FSkeleton* skeleton = Make<FSkeleton>();
    skeleton->AddBone(FName("Root"), FName::NONE);
    skeleton->AddBone(FName("Tip"), FName("Root"));

    EXPECT_EQ(skeleton->SetBoneTag(FName("A"), Translation(1, 0, 0), 0), 0);
    // The result is the position of the tag, here 1 for the second one. A bone of -1 is accepted
    // for a tag without a bone.
    EXPECT_EQ(skeleton->SetBoneTag(FName("B"), Translation(2, 0, 0), -1), 1);
    // A name that has a tag is rewritten in place.
    EXPECT_EQ(skeleton->SetBoneTag(FName("A"), Translation(3, 0, 0), 1), 0);
    EXPECT_EQ(skeleton->GetBoneTagCount(), 2);
    EXPECT_EQ(skeleton->GetBoneTagBone(0), 1);
    ExpectMatrixNear(skeleton->GetBoneTagTransform(0), Translation(3, 0, 0), 0.0f);
    EXPECT_EQ(skeleton->GetBoneTagName(1), FName("B"));

    EXPECT_EQ(skeleton->FindBoneTag(FName("C")), -1);
    FMatrix4 untouched = Translation(9, 9, 9);
    // A miss returns 0 and leaves the caller's matrix as it was, so a caller can preset a
    // fallback. It reports no error either.
    EXPECT_EQ(skeleton->GetBoneTag(FName("C"), &untouched), 0);
    ExpectMatrixNear(untouched, Translation(9, 9, 9), 0.0f);
    // The matrix is optional: with nullptr the call only tells whether the tag exists.
    EXPECT_EQ(skeleton->GetBoneTag(FName("B"), nullptr), 1);
    EXPECT_EQ(TakeErrors(), 0);

    // A tag needs a name and a bone that exists (or -1).
    EXPECT_EQ(skeleton->SetBoneTag(FName::NONE, FMatrix4::IDENTITY, 0), -1);
    // With two bones the valid indices are 0 and 1, so 2 is the first one past the end. Each of
    // the three refusals reports one error and adds no tag.
    EXPECT_EQ(skeleton->SetBoneTag(FName("D"), FMatrix4::IDENTITY, 2), -1);
    EXPECT_EQ(skeleton->SetBoneTag(FName("D"), FMatrix4::IDENTITY, -2), -1);
    EXPECT_EQ(skeleton->GetBoneTagCount(), 2);
    EXPECT_EQ(TakeErrors(), 3);
    skeleton->Release();
}

TEST_F(SkeletonTest, BoneTransformComposesTheChainFromTheBoneUp) {
    FSkeleton* skeleton = Make<FSkeleton>();
    skeleton->AddBone(FName("Root"), FName::NONE);
    skeleton->AddBone(FName("Child"), FName("Root"));
    skeleton->AddBone(FName("Grandchild"), FName("Child"));
    FMatrix4 root = Translation(1, 2, 3);
    FMatrix4 child;
    FtMatrixRotationZ(&child, 0.5f);
    FMatrix4 grandchild;
    // The factors for x and y differ because a uniform scale commutes with the rotation, and then
    // m[1][0] would be the same in both orders.
    FtMatrixScaling(&grandchild, 2, 3, 4);
    skeleton->GetBone(0)->SetTransform(root);
    skeleton->GetBone(1)->SetTransform(child);
    skeleton->GetBone(2)->SetTransform(grandchild);

    ExpectMatrixNear(skeleton->GetBoneTransform(0), root, 0.0f);
    // The bone's own matrix stands on the left and each ancestor is multiplied on the right,
    // ending with the root.
    FMatrix4 expected = grandchild * child * root;
    ExpectMatrixNear(skeleton->GetBoneTransform(2), expected);
    // The other order differs, so the test tells them apart.
    FMatrix4 reversed = root * child * grandchild;
    EXPECT_GT(FtFAbs(reversed.m[0][3] - expected.m[0][3]) + FtFAbs(reversed.m[1][0] - expected.m[1][0]), 0.1f);
    skeleton->Release();
}

TEST_F(SkeletonTest, SetBoneTransformPutsTheRootTransformFirst) {
    FSkeleton* skeleton = Make<FSkeleton>();
    skeleton->AddBone(FName("Root"), FName::NONE);
    skeleton->AddBone(FName("Child"), FName("Root"));
    FMatrix4 m;
    FtMatrixRotationZ(&m, 0.25f);
    // With both a rotation and an offset, m does not commute with the translation used as start,
    // so a swapped product would show.
    m.m[0][3] = 5.0f;

    // On a root the result accumulates: its transform, then m, then m again.
    FMatrix4 start = Translation(1, 0, 0);
    skeleton->GetBone(0)->SetTransform(start);
    skeleton->SetBoneTransform(0, m);
    ExpectMatrixNear(skeleton->GetBone(0)->Transform, start * m);
    // The second call starts from what the first one left, so setting the same matrix twice on a
    // root is not the same as setting it once.
    skeleton->SetBoneTransform(0, m);
    ExpectMatrixNear(skeleton->GetBone(0)->Transform, start * m * m);

    // Under an identity root the child's world transform becomes exactly m.
    skeleton->GetBone(0)->SetTransform(FMatrix4::IDENTITY);
    // The old transform of the child is there to be discarded: no trace of the 7s may remain in
    // the result.
    skeleton->GetBone(1)->SetTransform(Translation(7, 7, 7));
    skeleton->SetBoneTransform(1, m);
    ExpectMatrixNear(skeleton->GetBoneTransform(1), m);

    // Under any root it becomes the root's transform, then m; the root stays.
    skeleton->GetBone(0)->SetTransform(start);
    skeleton->SetBoneTransform(1, m);
    // The world transform is the child's matrix times the root's. To reach start * m, the child
    // itself must hold start * m * inverse(start).
    ExpectMatrixNear(skeleton->GetBoneTransform(1), start * m);
    ExpectMatrixNear(skeleton->GetBone(0)->Transform, start, 0.0f);
    skeleton->Release();
}

TEST_F(SkeletonTest, IndicesOutOfRangeAreRefusedWithAnError) {
    FSkeleton* skeleton = Make<FSkeleton>();
    skeleton->AddBone(FName("Root"), FName::NONE);
    skeleton->GetBone(0)->SetTransform(Translation(1, 1, 1));
    // One bone and one tag make 1 the first index past the end of both tables, so the same three
    // indices serve for all calls in the loop.
    skeleton->SetBoneTag(FName("Tag"), Translation(2, 2, 2), 0);

    for (int index : {-1, 1, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(skeleton->GetBone(index), nullptr);
        ExpectMatrixNear(skeleton->GetBoneTransform(index), FMatrix4::IDENTITY, 0.0f);
        skeleton->SetBoneTransform(index, Translation(5, 5, 5));
        ExpectMatrixNear(skeleton->GetBone(0)->Transform, Translation(1, 1, 1), 0.0f);
        ExpectMatrixNear(skeleton->GetBoneTagTransform(index), FMatrix4::IDENTITY, 0.0f);
        EXPECT_EQ(skeleton->GetBoneTagName(index), FName::NONE);
        EXPECT_EQ(skeleton->GetBoneTagBone(index), -1);
        // Six calls above take the bad index, three for bones and three for tags, and each reports
        // exactly one error. Taking the count also resets it for the next round.
        EXPECT_EQ(TakeErrors(), 6);
    }
    skeleton->Release();
}

TEST_F(SkeletonTest, UpdateDrivesEveryBoneButTheFrozenOnes) {
    FSkeleton* skeleton = Make<FSkeleton>();
    for (int i = 0; i < 3; i++) {
        // All three bones are roots, so no parent has a part in the transforms compared below.
        skeleton->AddBone(FName(("Bone" + std::to_string(i)).c_str()), FName::NONE);
        FProperty* transform = skeleton->GetBone(i)->FindProperty(FName("Transform"));
        ASSERT_NE(transform, nullptr);
        FMatrix4Controller* controller = Make<FMatrix4Controller>();
        controller->GetKeys().AddZeroed(1);
        // A single key at 0 gives its value at any later time too, so the update to 1.0 must yield
        // the key's translation unchanged.
        controller->GetKeys()[0].Parameter = 0.0f;
        controller->GetKeys()[0].Value = Translation(static_cast<float>(i + 1), 0, 0);
        ASSERT_TRUE(skeleton->GetBone(i)->SetMutator(transform, controller));
        // The bone keeps the controller alive from here on, so the test can give up its own
        // reference before the update.
        controller->Release();
    }
    // The additional bit 0x100 means the frozen flag has to be tested with a mask, not by
    // comparing the whole word. The frozen bone sits in the middle to show that the update skips
    // it and goes on to bone 2.
    skeleton->GetBone(1)->Flags = FBone::FLAG_FROZEN | 0x100;

    skeleton->Update(1.0f);
    ExpectMatrixNear(skeleton->GetBone(0)->Transform, Translation(1, 0, 0), 0.0f);
    ExpectMatrixNear(skeleton->GetBone(1)->Transform, FMatrix4::IDENTITY, 0.0f);
    ExpectMatrixNear(skeleton->GetBone(2)->Transform, Translation(3, 0, 0), 0.0f);
    skeleton->Release();
}

TEST_F(SkeletonTest, StorageRoundTripKeepsBonesCountersAndTagsInBothOrders) {
    for (bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian);
        {
            StorageBuilder builder("Rigs");
            builder.BigEndian(bigEndian);
            FSkeleton* skeleton = builder.Add<FSkeleton>("Rig");
            ASSERT_NE(skeleton, nullptr);
            skeleton->AddBone(FName("Root"), FName::NONE);
            skeleton->AddBone(FName("Arm"), FName("Root"));
            skeleton->AddBone(FName("Leg"), FName("Root"));
            skeleton->AddBone(FName("Hand"), FName("Arm"));
            skeleton->GetBone(3)->SetTransform(Translation(0, 1.5f, -2));
            skeleton->GetBone(2)->Flags = 0x81;
            // The counter is stored as it stands, not derived from the bones.
            skeleton->BoneCount = 7;
            skeleton->SetBoneTag(FName("Grip"), Translation(0.25f, 0, 0), 3);
            skeleton->SetBoneTag(FName("Base"), Translation(0, 0, 4), -1);
            for (int i = 0; i < skeleton->GetBoneCount(); i++) {
                // The skeleton's stream holds references to its bones, not their contents, so each
                // bone is added to the storage as an object of its own.
                ASSERT_GE(builder.GetStorage()->AddObject(skeleton->GetBone(i)), 0);
            }
            std::vector<uint8_t> file = builder.Build();
            ASSERT_FALSE(file.empty());
            m_pFiles->Add(L"Common/rigs.ovs", file);
        }
        ASSERT_NE(FStorage::StaticLoadStorage(L"Common/rigs.ovs", 0, 0), nullptr);
        FObject* loaded = FStorage::StaticLoadObject("Rigs", "Rig", 0xFFFFFFFFu, 0);
        ASSERT_NE(loaded, nullptr);
        // Confirms the class before the unchecked cast that follows.
        ASSERT_TRUE(loaded->IsInstanceOf(FSkeleton::StaticGetClass()));
        FSkeleton* skeleton = static_cast<FSkeleton*>(loaded);

        ASSERT_EQ(skeleton->GetBoneCount(), 4);
        // Four bones were loaded, yet the counter keeps the stored 7: loading does not recompute
        // it.
        EXPECT_EQ(skeleton->BoneCount, 7);
        const char* names[] = {"Root", "Arm", "Leg", "Hand"};
        const int32_t parents[] = {-1, 0, 0, 1};
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(skeleton->FindBone(FName(names[i])), i);
            EXPECT_EQ(skeleton->GetBone(i)->Parent, parents[i]);
            EXPECT_EQ(skeleton->GetBone(i)->Index, i);
        }
        EXPECT_EQ(ChildrenOf(skeleton->GetBone(0)), (std::vector<int32_t>{1, 2}));
        EXPECT_EQ(ChildrenOf(skeleton->GetBone(1)), (std::vector<int32_t>{3}));
        EXPECT_EQ(skeleton->GetBone(2)->Flags, 0x81u);
        ExpectMatrixNear(skeleton->GetBone(3)->Transform, Translation(0, 1.5f, -2), 0.0f);

        ASSERT_EQ(skeleton->GetBoneTagCount(), 2);
        EXPECT_EQ(skeleton->FindBoneTag(FName("Grip")), 0);
        EXPECT_EQ(skeleton->FindBoneTag(FName("Base")), 1);
        EXPECT_EQ(skeleton->GetBoneTagBone(0), 3);
        EXPECT_EQ(skeleton->GetBoneTagBone(1), -1);
        FMatrix4 base;
        ASSERT_EQ(skeleton->GetBoneTag(FName("Base"), &base), 1);
        ExpectMatrixNear(base, Translation(0, 0, 4), 0.0f);
        EXPECT_EQ(TakeErrors(), 0);
        skeleton->Release();
        // Both rounds use the same storage name and path. Closing the storages here makes the
        // second round load its own file, not meet the one already loaded.
        FStorage::StaticExit();
    }
}

TEST_F(SkeletonTest, LoadingMapsARepeatedTagNameToItsLaterIndex) {
    FSkeleton* source = Make<FSkeleton>();
    source->AddBone(FName("Root"), FName::NONE);
    for (uint32_t order : {kBig, kLittle}) {
        RefArchive archive(order);
        // This stream has to be written by hand, because SetBoneTag rewrites a tag whose name
        // exists and so cannot produce two of the same name.
        WriteSkeleton(archive, {source->GetBone(0)}, 1,
                      {{"Twice", Translation(1, 0, 0), 0}, {"Once", FMatrix4::IDENTITY, -1}, {"Twice", Translation(2, 0, 0), -1}});
        FSkeleton* skeleton = Make<FSkeleton>();
        ASSERT_TRUE(ReadBack(archive, skeleton));
        EXPECT_EQ(skeleton->GetBoneTagCount(), 3);
        // All three tags are kept, at 0, 1 and 2. Only the lookup by name changes, as the later
        // entry replaces the earlier one.
        EXPECT_EQ(skeleton->FindBoneTag(FName("Twice")), 2);
        EXPECT_EQ(skeleton->FindBoneTag(FName("Once")), 1);
        // The loaded skeleton refers to the very bones of the stream.
        EXPECT_EQ(skeleton->GetBone(0), source->GetBone(0));
        skeleton->Release();
    }
    source->Release();
}

TEST_F(SkeletonTest, DeepCloneOwnsNewBonesAndAShallowOneSharesThem) {
    FSkeleton* skeleton = Make<FSkeleton>("Rig");
    skeleton->AddBone(FName("Root"), FName::NONE);
    skeleton->AddBone(FName("Tip"), FName("Root"));
    skeleton->GetBone(1)->SetTransform(Translation(0, 3, 0));
    skeleton->SetBoneTag(FName("Tag"), Translation(1, 0, 0), 1);

    // The last argument selects the depth: 0 shares the bones here and 1 copies them below.
    FSkeleton* shallow = static_cast<FSkeleton*>(skeleton->Clone(FName::NONE, FName::NONE, nullptr, 0, 0));
    ASSERT_NE(shallow, nullptr);
    ASSERT_EQ(shallow->GetBoneCount(), 2);
    EXPECT_EQ(shallow->GetBone(0), skeleton->GetBone(0));
    // One reference from each skeleton. Releasing the shallow clone must bring the count back to
    // 1, which is checked at the end.
    EXPECT_EQ(shallow->GetBone(1)->GetRefCount(), 2);

    FSkeleton* deep = static_cast<FSkeleton*>(skeleton->Clone(FName::NONE, FName::NONE, nullptr, 0, 1));
    ASSERT_NE(deep, nullptr);
    ASSERT_EQ(deep->GetBoneCount(), 2);
    for (int i = 0; i < 2; i++) {
        FBone* copy = deep->GetBone(i);
        EXPECT_NE(copy, skeleton->GetBone(i));
        EXPECT_EQ(copy->GetOuter(), deep);
        EXPECT_EQ(copy->GetName(), skeleton->GetBone(i)->GetName());
        // Only the new skeleton holds the copied bone, so releasing the clone frees it.
        EXPECT_EQ(copy->GetRefCount(), 1);
        EXPECT_EQ(copy->Index, i);
    }
    // Parents and children are indices, not pointers, so the copied links are right in the new
    // table as long as the order of the bones is kept.
    EXPECT_EQ(deep->GetBone(1)->Parent, 0);
    EXPECT_EQ(ChildrenOf(deep->GetBone(0)), (std::vector<int32_t>{1}));
    ExpectMatrixNear(deep->GetBoneTransform(1), Translation(0, 3, 0), 0.0f);
    EXPECT_EQ(deep->FindBoneTag(FName("Tag")), 0);
    // Posing the copy leaves the original alone.
    deep->SetBoneTransform(1, Translation(5, 0, 0));
    ExpectMatrixNear(skeleton->GetBone(1)->Transform, Translation(0, 3, 0), 0.0f);
    EXPECT_EQ(TakeErrors(), 0);

    deep->Release();
    shallow->Release();
    EXPECT_EQ(skeleton->GetBone(1)->GetRefCount(), 1);
    skeleton->Release();
}

TEST_F(SkeletonTest, RefusesSkeletonsThatAreNoForest) {
    struct Case {
        const char* what;
        std::vector<BoneSpec> bones;
        std::vector<TagSpec> tags;
    };
    const FMatrix4 I = FMatrix4::IDENTITY;
    // Some cases look consistent at first. In the cycle, bones 0 and 1 name each other as both
    // parent and child, so only the rule that a parent comes earlier refuses it. In the child
    // listed twice, bone 0 has two entries and two bones name it as parent, so comparing the
    // numbers would pass; the list is {1, 1} and bone 2 is never mentioned.
    const Case cases[] = {
        {"a cycle", {{1, {1}, 0}, {0, {0}, 1}}, {}},
        {"a forward parent", {{1, {}, 0}, {-1, {0}, 1}}, {}},
        {"a parent outside", {{-1, {}, 0}, {5, {}, 1}}, {}},
        {"a parent below -1", {{-2, {}, 0}}, {}},
        {"its own parent", {{-1, {}, 0}, {1, {1}, 1}}, {}},
        {"an index not its position", {{-1, {}, 1}}, {}},
        {"a missing child", {{-1, {}, 0}, {0, {}, 1}}, {}},
        {"a child of another parent", {{-1, {1}, 0}, {-1, {}, 1}}, {}},
        {"a child listed twice", {{-1, {1, 1}, 0}, {0, {}, 1}, {0, {}, 2}}, {}},
        {"a child outside", {{-1, {7}, 0}}, {}},
        {"a tag on a bone outside", {{-1, {}, 0}}, {{"Tag", I, 1}}},
        {"a tag on a bone below -1", {{-1, {}, 0}}, {{"Tag", I, -2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FObject*> bones;
        for (const BoneSpec& spec : c.bones) bones.push_back(MakeBone(spec));
        // The archive holds a reference to each bone written to it for as long as it lives.
        // Together with the one from MakeBone, that makes the count of 2 expected below.
        RefArchive archive(kBig);
        WriteSkeleton(archive, bones, static_cast<int32_t>(bones.size()), c.tags);
        FSkeleton* skeleton = MakeFilledSkeleton();
        EXPECT_FALSE(ReadBack(archive, skeleton));
        EXPECT_TRUE(archive.IsFailed());
        EXPECT_EQ(TakeErrors(), 1);
        ExpectEmpty(skeleton);
        // Nothing it refused is still held.
        for (FObject* bone : bones) EXPECT_EQ(bone->GetRefCount(), 2);
        // The skeleton goes before the bones, and the archive drops its references when the round
        // ends.
        skeleton->Release();
        for (FObject* bone : bones) bone->Release();
    }
}

TEST_F(SkeletonTest, RefusesNullRepeatedAndForeignBoneReferences) {
    FBone* bone = MakeBone({-1, {}, 0});
    FMorph* morph = Make<FMorph>();
    // A null entry, the same bone twice, and an object that is not a bone. The bone itself is a
    // valid root, so a single proper reference to it would load.
    const std::vector<FObject*> cases[] = {{nullptr}, {bone, bone}, {morph}};
    for (const std::vector<FObject*>& references : cases) {
        SCOPED_TRACE(references.size());
        RefArchive archive(kLittle);
        WriteSkeleton(archive, references, 1, {});
        FSkeleton* skeleton = MakeFilledSkeleton();
        EXPECT_FALSE(ReadBack(archive, skeleton));
        EXPECT_EQ(TakeErrors(), 1);
        ExpectEmpty(skeleton);
        skeleton->Release();
    }
    // The archives of all three rounds are gone by now, so only the test's own reference may be
    // left. A higher count would mean that a refused read kept the bone.
    EXPECT_EQ(bone->GetRefCount(), 1);
    bone->Release();
    morph->Release();
}

TEST_F(SkeletonTest, RefusesCountsTheStreamCannotHold) {
    struct Case {
        const char* what;
        int32_t bones;
        int32_t tags;
        size_t padding;
    };
    // The last two cases bring enough padding for their counts, 4 bytes for each bone reference
    // and 72 for each tag, so the stream length alone does not refuse them and the MAX bounds have
    // to. The 72 bytes include 64 for the matrix and 4 for the bone index.
    const Case cases[] = {
        {"bones beyond the stream", 1000, 0, 0},
        {"negative bones", -1, 0, 0},
        {"tags beyond the stream", 0, 1000, 0},
        {"bones beyond the bound", FSkeleton::MAX_STORED_BONES + 1, 0, 4u * (FSkeleton::MAX_STORED_BONES + 1)},
        {"tags beyond the bound", 0, FSkeleton::MAX_STORED_TAGS + 1, 72u * (FSkeleton::MAX_STORED_TAGS + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefArchive archive(kBig);
        WriteObjectHead(archive);
        archive << c.bones;
        // With -1 bones the rest of an empty skeleton still follows, so the sign of the count is
        // the only thing wrong. A positive count is followed directly by the padding, if there is
        // any.
        if (c.bones <= 0) archive << int32_t(0) << c.tags;
        std::vector<uint8_t> padding(c.padding, 0);
        // Skipped for no padding, since data() of an empty vector may be null.
        if (!padding.empty()) archive.Write(padding.data(), static_cast<unsigned int>(padding.size()));
        FSkeleton* skeleton = MakeFilledSkeleton();
        EXPECT_FALSE(ReadBack(archive, skeleton));
        EXPECT_EQ(TakeErrors(), 1);
        ExpectEmpty(skeleton);
        skeleton->Release();
    }
}

TEST_F(SkeletonTest, RefusesEveryTruncation) {
    FSkeleton* source = Make<FSkeleton>();
    source->AddBone(FName("Root"), FName::NONE);
    source->AddBone(FName("Tip"), FName("Root"));
    source->SetBoneTag(FName("Tag"), Translation(1, 2, 3), 1);
    RefArchive whole(kBig);
    source->Serialize(whole);
    // Cuts the stream after every possible byte, from nothing at all to one byte short, so the end
    // falls inside each field in turn.
    for (size_t length = 0; length < whole.GetLength(); length++) {
        SCOPED_TRACE(length);
        RefArchive cut(whole, length);
        FSkeleton* skeleton = MakeFilledSkeleton();
        skeleton->Serialize(cut);
        EXPECT_TRUE(cut.IsFailed());
        // A cut makes every later read fail too, but only one error may be reported for the whole
        // skeleton.
        EXPECT_EQ(TakeErrors(), 1);
        ExpectEmpty(skeleton);
        skeleton->Release();
    }
    source->Release();
}

TEST_F(SkeletonTest, RefusesTruncatedBones) {
    // Parent 0, children 3 and 4 and index 2 refer to bones that do not exist here. A bone read
    // alone accepts them, as the full read at the end shows; the checks against the table belong
    // to the skeleton.
    FBone* source = MakeBone({0, {3, 4}, 2});
    source->Flags = 0x10;
    source->SetTransform(Translation(1, 2, 3));
    RefArchive whole(kLittle);
    source->Serialize(whole);
    for (size_t length = 0; length < whole.GetLength(); length++) {
        SCOPED_TRACE(length);
        RefArchive cut(whole, length);
        // These values differ from the stored ones in all three fields checked below, so a partly
        // applied read would be noticed.
        FBone* bone = MakeBone({-1, {9}, 5});
        bone->Serialize(cut);
        EXPECT_TRUE(cut.IsFailed());
        EXPECT_EQ(TakeErrors(), 1);
        // A bone read in part keeps what it had.
        EXPECT_EQ(bone->Parent, -1);
        EXPECT_EQ(ChildrenOf(bone), (std::vector<int32_t>{9}));
        EXPECT_EQ(bone->Index, 5);
        bone->Release();
    }
    FBone* copy = Make<FBone>();
    // Writing left the position at the end, so the archive must be rewound before it is read. This
    // full read shows that the stream itself is good and that the failures above came from the
    // cuts.
    whole.Rewind();
    copy->Serialize(whole);
    EXPECT_FALSE(whole.IsFailed());
    EXPECT_EQ(copy->Flags, 0x10u);
    EXPECT_EQ(copy->Parent, 0);
    EXPECT_EQ(ChildrenOf(copy), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(copy->Index, 2);
    ExpectMatrixNear(copy->Transform, Translation(1, 2, 3), 0.0f);
    copy->Release();
    source->Release();
}
