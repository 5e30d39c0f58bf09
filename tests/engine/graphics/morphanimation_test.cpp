/*
 * Checks that a morph animation drives the weights of its morphs and writes them to a palette, one
 * float per entry in morph order. The tests make morphs with a fixed weight or with a controller
 * on it, load them into an animation through a stream written by hand, move the clip with Update
 * and then read the weights or the palette. Palettes start out filled with -1, so an entry that
 * was not written can be told from a weight of 0. The animation holds its own reference to each
 * morph, and the tests end by checking or dropping their own.
 */
#include "engine/graphics/morphanimation.h"

#include <gtest/gtest.h>

#include <vector>

#include "animationfixture.h"
#include "engine/graphics/morph.h"
#include "engine/math/floatcontroller.h"

class MorphAnimationTest : public AnimationTest {
protected:
    // A morph at weight, or one whose weight rises linearly from 0 at time 0
    // to peak at time 1 when peak is given.
    static FMorph* MakeMorph(float weight, const char* name = nullptr) {
        FMorph* morph = Make<FMorph>(name);
        morph->Weight = weight;
        return morph;
    }
    // With the two keys the weight at time t is peak * t, so a peak of 0.5 gives 0.25 at time 0.5.
    static FMorph* MakeDrivenMorph(float peak, const char* name = nullptr) {
        FMorph* morph = Make<FMorph>(name);
        FFloatController* controller = Make<FFloatController>();
        float zero = 0.0f;
        controller->SetValue(0.0f, &zero);
        controller->SetValue(1.0f, &peak);
        EXPECT_TRUE(morph->SetMutator(morph->FindProperty(FName("Weight")), controller));
        // The morph keeps the controller through its mutator, so the caller releases only the
        // morph.
        controller->Release();
        return morph;
    }

    // The stream of a morph animation: duration, the morphs as references,
    // MorphCount and TargetName.
    static void WriteAnimation(FArchive& archive, float duration, const std::vector<FObject*>& morphs,
                               int32_t morphCount, const char* targetName) {
        WriteObjectHead(archive);
        // The length of the reference list comes just before the references. It is separate from
        // morphCount, which follows them and may differ from it.
        archive << duration << uint32_t(0) << int32_t(1) << static_cast<int32_t>(morphs.size());
        for (FObject* morph : morphs) archive.WriteObject(morph);
        archive << morphCount << FName(targetName);
    }

    // Stores a MorphCount equal to the number of entries, null ones included, and the target name
    // "Face", which later tests look for.
    static FMorphAnimation* MakeAnimation(const std::vector<FObject*>& morphs, float duration = 1.0f) {
        RefArchive archive(kBig);
        WriteAnimation(archive, duration, morphs, static_cast<int32_t>(morphs.size()), "Face");
        FMorphAnimation* animation = Make<FMorphAnimation>();
        EXPECT_TRUE(ReadBack(archive, animation));
        return animation;
    }

    // Returns borrowed pointers in morph order, with null for an empty entry; two lists are equal
    // only if they name the same objects.
    static std::vector<FObject*> MorphsOf(FMorphAnimation* animation) {
        std::vector<FObject*> morphs;
        for (int i = 0; i < animation->GetMorphCount(); i++) morphs.push_back(animation->GetMorph(i));
        return morphs;
    }

    // A palette of size entries marked -1.
    static std::vector<float> Palette(size_t size) { return std::vector<float>(size, -1.0f); }
};

TEST_F(MorphAnimationTest, MorphsAddedInCodeTakeTheNextPaletteEntries) {
    FMorph* morphs[] = {MakeMorph(0.25f), MakeMorph(0.75f)};
    FMorphAnimation* animation = Make<FMorphAnimation>();
    EXPECT_EQ(animation->AddMorph(morphs[0]), 0);
    // A null morph is refused with -1 and takes up no entry, so the next morph still gets position
    // 1.
    EXPECT_EQ(animation->AddMorph(nullptr), -1);
    EXPECT_EQ(animation->AddMorph(morphs[1]), 1);
    ASSERT_EQ(animation->GetMorphCount(), 2);
    std::vector<float> palette = Palette(3);
    // Without a count the call writes as many floats as there are morphs, so the palette must have
    // room for them. The third entry here stays at -1.
    animation->UpdateMorphPalette(palette.data());
    EXPECT_EQ(palette, (std::vector<float>{0.25f, 0.75f, -1.0f}));
    // The animation holds a reference of its own to each.
    for (FMorph* morph : morphs) morph->Release();
    EXPECT_FLOAT_EQ(animation->GetMorph(1)->Weight, 0.75f);
    animation->Release();
}

TEST_F(MorphAnimationTest, PaletteTakesExactlyOneWeightPerMorph) {
    FMorph* morphs[] = {MakeMorph(0.0f), MakeMorph(0.5f), MakeMorph(1.0f)};
    FMorphAnimation* animation = MakeAnimation({morphs[0], morphs[1], morphs[2]});
    ASSERT_EQ(animation->GetMorphCount(), 3);

    std::vector<float> palette = Palette(5);
    animation->UpdateMorphPalette(palette.data());
    EXPECT_EQ(palette, (std::vector<float>{0.0f, 0.5f, 1.0f, -1.0f, -1.0f}));

    // A palette sized elsewhere takes at most its own count.
    palette = Palette(3);
    // The count is an upper limit: of three morphs only the first two are written, and the last
    // entry keeps its -1.
    animation->UpdateMorphPalette(palette.data(), 2);
    EXPECT_EQ(palette, (std::vector<float>{0.0f, 0.5f, -1.0f}));
    palette = Palette(5);
    // A limit above the number of morphs adds nothing: three floats are written, not 24, which
    // would run past this palette of five.
    animation->UpdateMorphPalette(palette.data(), 24);
    EXPECT_EQ(palette, (std::vector<float>{0.0f, 0.5f, 1.0f, -1.0f, -1.0f}));

    EXPECT_EQ(animation->GetMorph(1), morphs[1]);
    // A position below 0 or at the morph count gives null instead of reading outside the list.
    EXPECT_EQ(animation->GetMorph(-1), nullptr);
    EXPECT_EQ(animation->GetMorph(3), nullptr);
    animation->Release();
    for (FMorph* morph : morphs) morph->Release();
}

TEST_F(MorphAnimationTest, EmptyEntriesAreSkippedAndWriteZero) {
    FMorph* morph = MakeDrivenMorph(1.0f);
    FMorphAnimation* animation = MakeAnimation({nullptr, morph, nullptr}, 2.0f);
    // Null entries loaded from a stream count as morphs and keep their place, unlike a null given
    // to AddMorph.
    ASSERT_EQ(animation->GetMorphCount(), 3);
    animation->Update(0.0f);
    // The controller is read at the clip time itself, not at its share of the duration: 0.5 into a
    // clip of 2 gives 0.5, not 0.25.
    animation->Update(0.5f);
    EXPECT_FLOAT_EQ(morph->Weight, 0.5f);
    animation->Reset();
    EXPECT_EQ(morph->Weight, 0.0f);
    std::vector<float> palette = Palette(4);
    // The palette takes the weight as it stands, so a value set by hand shows up without another
    // update.
    morph->Weight = 0.75f;
    animation->UpdateMorphPalette(palette.data());
    // Empty entries are overwritten with 0 and not passed over, which keeps the morph after them
    // at its own position. Only the fourth float, beyond the count, stays at -1.
    EXPECT_EQ(palette, (std::vector<float>{0.0f, 0.75f, 0.0f, -1.0f}));
    EXPECT_EQ(TakeErrors(), 0);
    animation->Release();
    morph->Release();
}

TEST_F(MorphAnimationTest, UpdateDrivesTheMorphsUntilTheClipDies) {
    FMorph* fresh = Make<FMorph>();
    EXPECT_EQ(fresh->Weight, 0.0f);
    fresh->Release();

    FMorph* morphs[] = {MakeDrivenMorph(1.0f), MakeDrivenMorph(0.5f)};
    FMorphAnimation* animation = MakeAnimation({morphs[0], morphs[1]});
    // The first update makes 10 the start of the clip, so 10.5 is clip time 0.5: the weights are 1
    // * 0.5 and 0.5 * 0.5.
    animation->Update(10.0f);
    animation->Update(10.5f);
    EXPECT_FLOAT_EQ(morphs[0]->Weight, 0.5f);
    EXPECT_FLOAT_EQ(morphs[1]->Weight, 0.25f);
    // At 1.5 past the start the clip of duration 1 is over. The morphs are driven once more, to
    // their end values, as it dies.
    animation->Update(11.5f);
    ASSERT_EQ(animation->ClipState, FAnimation::CLIPSTATE_DEAD);
    EXPECT_FLOAT_EQ(morphs[0]->Weight, 1.0f);

    // Dead, it keeps the weights of its last update.
    morphs[0]->Weight = 0.125f;
    animation->Update(12.0f);
    // Another drive would have put the weight back to 1, so 0.125 shows that the dead clip wrote
    // nothing.
    EXPECT_EQ(morphs[0]->Weight, 0.125f);
    EXPECT_FLOAT_EQ(morphs[1]->Weight, 0.5f);
    animation->Release();
    for (FMorph* morph : morphs) morph->Release();
}

TEST_F(MorphAnimationTest, ExitDropsTheMorphsAndKeepsTheTargetName) {
    FMorph* morph = MakeMorph(0.5f);
    FMorphAnimation* animation = MakeAnimation({morph});
    animation->Exit();
    EXPECT_EQ(animation->GetMorphCount(), 0);
    // The public field is cleared along with the list; it is a stored value of its own and not a
    // count taken from the list.
    EXPECT_EQ(animation->MorphCount, 0);
    EXPECT_EQ(animation->TargetName, FName("Face"));
    EXPECT_EQ(morph->GetRefCount(), 1);
    std::vector<float> palette = Palette(2);
    animation->UpdateMorphPalette(palette.data());
    // With no morphs left, nothing is written, not even zeros.
    EXPECT_EQ(palette, Palette(2));
    animation->Update(0.5f);
    animation->Reset();
    animation->Release();
    morph->Release();
}

TEST_F(MorphAnimationTest, StoredFormKeepsMorphOrderCountAndTargetName) {
    FMorph* morphs[] = {MakeMorph(0.25f), MakeMorph(0.5f), MakeMorph(0.75f)};
    for (uint32_t order : {kBig, kLittle}) {
        SCOPED_TRACE(order);
        RefArchive archive(order);
        // The morphs are out of their creation order and the stored count of 5 differs from the
        // three references, so a load that sorted the morphs or recounted them would be noticed.
        WriteAnimation(archive, 3.0f, {morphs[2], morphs[0], morphs[1]}, 5, "Mouth");
        FMorphAnimation* animation = Make<FMorphAnimation>();
        ASSERT_TRUE(ReadBack(archive, animation));
        EXPECT_EQ(animation->Duration, 3.0f);
        EXPECT_EQ(MorphsOf(animation), (std::vector<FObject*>{morphs[2], morphs[0], morphs[1]}));
        EXPECT_EQ(animation->MorphCount, 5);
        EXPECT_EQ(animation->TargetName, FName("Mouth"));

        FMorphAnimation* copy = Make<FMorphAnimation>();
        ASSERT_TRUE(RoundTrip(animation, copy, order));
        // Morphs are stored as references, so the copy holds the very same objects in the same
        // order.
        EXPECT_EQ(MorphsOf(copy), MorphsOf(animation));
        EXPECT_EQ(copy->MorphCount, 5);
        EXPECT_EQ(copy->TargetName, FName("Mouth"));
        copy->Release();
        animation->Release();
    }
    // Both animations of each round are released by now and must have given back their references.
    for (FMorph* morph : morphs) EXPECT_EQ(morph->GetRefCount(), 1);

    FMorph* copy = Make<FMorph>();
    ASSERT_TRUE(RoundTrip(morphs[1], copy, kLittle));
    EXPECT_EQ(copy->Weight, 0.5f);
    // A morph cut anywhere keeps its weight.
    RefArchive whole(kBig);
    // This stream holds the weight 0.75 while the copy stands at 0.5, so even a partly accepted
    // read would show.
    morphs[2]->Serialize(whole);
    for (size_t length = 0; length < whole.GetLength(); length++) {
        RefArchive cut(whole, length);
        copy->Serialize(cut);
        EXPECT_TRUE(cut.IsFailed());
        EXPECT_EQ(copy->Weight, 0.5f);
    }
    EXPECT_EQ(TakeErrors(), static_cast<int>(whole.GetLength()));
    copy->Release();
    for (FMorph* morph : morphs) morph->Release();
}

TEST_F(MorphAnimationTest, DeepCloneOwnsCopiesOfTheMorphsAndAShallowOneSharesThem) {
    FMorph* morphs[] = {MakeDrivenMorph(1.0f, "Smile"), MakeMorph(0.5f, "Blink")};
    FMorphAnimation* animation = MakeAnimation({morphs[0], morphs[1]});

    // The last argument is 0 for a clone that shares the morphs and 1 for one that copies them.
    FMorphAnimation* shallow = static_cast<FMorphAnimation*>(animation->Clone(FName::NONE, FName::NONE, nullptr, 0, 0));
    ASSERT_NE(shallow, nullptr);
    EXPECT_EQ(MorphsOf(shallow), MorphsOf(animation));

    FMorphAnimation* deep = static_cast<FMorphAnimation*>(animation->Clone(FName::NONE, FName::NONE, nullptr, 0, 1));
    ASSERT_NE(deep, nullptr);
    ASSERT_EQ(deep->GetMorphCount(), 2);
    for (int i = 0; i < 2; i++) {
        FMorph* copy = deep->GetMorph(i);
        EXPECT_NE(copy, morphs[i]);
        EXPECT_EQ(copy->GetOuter(), deep);
        EXPECT_EQ(copy->GetName(), morphs[i]->GetName());
        // The deep clone holds the only reference to each copy, so the copies go with it.
        EXPECT_EQ(copy->GetRefCount(), 1);
        EXPECT_EQ(copy->Weight, morphs[i]->Weight);
    }
    EXPECT_EQ(deep->TargetName, FName("Face"));
    deep->Update(0.0f);
    // Only "Smile" has a controller. Its copy reaches 0.5 while the original stays at 0, so the
    // copy is driven on its own.
    deep->Update(0.5f);
    EXPECT_FLOAT_EQ(deep->GetMorph(0)->Weight, 0.5f);
    EXPECT_EQ(morphs[0]->Weight, 0.0f);

    deep->Release();
    shallow->Release();
    animation->Release();
    for (FMorph* morph : morphs) {
        EXPECT_EQ(morph->GetRefCount(), 1);
        morph->Release();
    }
}

TEST_F(MorphAnimationTest, RefusesDamagedStreamsAndKeepsNoMorphs) {
    FMorph* morph = MakeMorph(0.5f);
    FSkeleton* foreign = Make<FSkeleton>();
    // The count is written as it stands, whatever number of references follows, so that the two
    // can disagree; padding is a number of zero bytes added after the references.
    struct Case {
        const char* what;
        int32_t count;
        std::vector<FObject*> references;
        size_t padding;
    };
    // The last case pads the stream with four bytes for every entry it claims, so that it is
    // refused for passing the bound and not for being too short.
    const Case cases[] = {
        {"a reference to another class", 2, {morph, foreign}, 0},
        {"more morphs than the stream holds", 1000, {morph}, 0},
        {"a negative count", -1, {}, 0},
        {"a count beyond the bound", FMorphAnimation::MAX_STORED_MORPHS + 1, {}, 4u * (FMorphAnimation::MAX_STORED_MORPHS + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefArchive archive(kBig);
        WriteObjectHead(archive);
        archive << 1.0f << uint32_t(0) << int32_t(1) << c.count;
        for (FObject* reference : c.references) archive.WriteObject(reference);
        std::vector<uint8_t> padding(c.padding, 0);
        if (!padding.empty()) archive.Write(padding.data(), static_cast<unsigned int>(padding.size()));
        archive << int32_t(1) << FName("Face");
        // The animation starts with one morph, so a count of 0 after the refused load shows that
        // the old list was dropped too.
        FMorphAnimation* animation = MakeAnimation({morph});
        EXPECT_FALSE(ReadBack(archive, animation));
        EXPECT_EQ(TakeErrors(), 1);
        EXPECT_EQ(animation->GetMorphCount(), 0);
        animation->Release();
    }

    {
        RefArchive whole(kLittle);
        // One real and one empty entry, so that the cuts fall within both kinds.
        FMorphAnimation* source = MakeAnimation({morph, nullptr});
        source->Serialize(whole);
        for (size_t length = 0; length < whole.GetLength(); length++) {
            RefArchive cut(whole, length);
            FMorphAnimation* animation = MakeAnimation({morph});
            animation->Serialize(cut);
            EXPECT_TRUE(cut.IsFailed());
            EXPECT_EQ(animation->GetMorphCount(), 0);
            animation->Release();
        }
        EXPECT_EQ(TakeErrors(), static_cast<int>(whole.GetLength()));
        source->Release();
    }
    // None of the many animations loaded with this morph, whether their later load failed or not,
    // may have kept a reference.
    EXPECT_EQ(morph->GetRefCount(), 1);
    morph->Release();
    foreign->Release();
}
