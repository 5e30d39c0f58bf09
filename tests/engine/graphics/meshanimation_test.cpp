/*
 * Checks how a mesh animation drives the mutators of its target, and what becomes of that target
 * on reset, death of the clip, cloning, Exit and failed loads. Most tests build a transform with
 * two controllers, write an animation stream by hand around a reference to it, read that into a
 * new animation and then call Update with growing times. The first Update only fixes the start
 * time, so a test that wants a later clip time calls it twice. References are counted by hand: an
 * animation holds its own to the target, and the test releases what the helpers return.
 */
#include "engine/graphics/meshanimation.h"

#include <gtest/gtest.h>

#include "animationfixture.h"
#include "engine/graphics/meshtransform.h"
#include "engine/math/floatcontroller.h"
#include "engine/math/matrix4controller.h"

class MeshAnimationTest : public AnimationTest {
protected:
    // A mesh transform whose Transform follows keys: identity at 0, moved
    // 10 along x at 1; its Visibility falls from 1 at 0 to 0 at 1.
    static FMeshTransform* MakeAnimatedTransform(const char* name = nullptr) {
        FMeshTransform* target = Make<FMeshTransform>(name);
        FMatrix4Controller* moves = Make<FMatrix4Controller>();
        const float times[] = {0.0f, 1.0f};
        for (int i = 0; i < 2; i++) {
            // AddZeroed returns the position of the new key, which is filled in before the next
            // one is added. The keys go in by rising time.
            int key = moves->GetKeys().AddZeroed(1);
            moves->GetKeys()[key].Parameter = times[i];
            // Gives x = 0 at time 0 and x = 10 at time 1, so the tests expect x = 10 * t between
            // them, such as 5 at 0.5.
            moves->GetKeys()[key].Value = Translation(10.0f * times[i], 0, 0);
        }
        FFloatController* fades = Make<FFloatController>();
        float one = 1.0f, zero = 0.0f;
        fades->SetValue(0.0f, &one);
        fades->SetValue(1.0f, &zero);
        EXPECT_TRUE(target->SetMutator(target->FindProperty(FName("Transform")), moves));
        EXPECT_TRUE(target->SetMutator(target->FindProperty(FName("Visibility")), fades));
        // The target holds on to both controllers through its mutators, so the local references
        // can go and the caller has only the target to release.
        moves->Release();
        fades->Release();
        return target;
    }

    // A mesh animation of the duration loaded with target (null for none).
    static FMeshAnimation* MakeAnimation(FMutable* target, float duration = 1.0f) {
        RefArchive archive(kBig);
        WriteObjectHead(archive);
        // The fields must come in the order in which the animation reads them, with the target
        // reference last.
        archive << duration << uint32_t(0) << int32_t(1);
        archive.WriteObject(target);
        FMeshAnimation* animation = Make<FMeshAnimation>();
        // A fatal ASSERT cannot stand in a function that returns a value, so a failed load is only
        // recorded here and the animation is returned all the same.
        EXPECT_TRUE(ReadBack(archive, animation));
        return animation;
    }

    // The translation sits in the last column of the matrix, so x is row 0, column 3.
    static float TranslationX(FMeshTransform* target) { return target->Transform.m[0][3]; }
};

TEST_F(MeshAnimationTest, MeshTransformStartsVisibleAtTheIdentityAndKeepsItsStoredForm) {
    FMeshTransform* fresh = Make<FMeshTransform>();
    EXPECT_EQ(fresh->Visibility, 1.0f);
    ExpectMatrixNear(fresh->Transform, FMatrix4::IDENTITY, 0.0f);

    FMeshTransform* source = MakeAnimatedTransform();
    // Both values differ from the defaults of a new transform, so a copy that read nothing would
    // show.
    source->Visibility = 0.25f;
    source->Transform = Translation(1, 2, 3);
    for (uint32_t order : {kBig, kLittle}) {
        SCOPED_TRACE(order);
        FMeshTransform* copy = Make<FMeshTransform>();
        ASSERT_TRUE(RoundTrip(source, copy, order));
        EXPECT_EQ(copy->Visibility, 0.25f);
        ExpectMatrixNear(copy->Transform, Translation(1, 2, 3), 0.0f);
        ASSERT_EQ(copy->GetMutators().GetCount(), 2);
        for (int i = 0; i < 2; i++) {
            // Mutators are stored as references: the copy shares the controller objects of the
            // source and does not get controllers of its own.
            EXPECT_EQ(copy->GetMutators()[i].pMutator, source->GetMutators()[i].pMutator);
            EXPECT_EQ(copy->GetMutators()[i].pProperty, source->GetMutators()[i].pProperty);
        }
        copy->Release();
    }

    // The values follow the mutator list; a stream cut anywhere keeps them.
    RefArchive whole(kBig);
    source->Serialize(whole);
    for (size_t length = 0; length < whole.GetLength(); length++) {
        // Holds only the first length bytes of the whole stream, from none up to one short of all.
        RefArchive cut(whole, length);
        fresh->Serialize(cut);
        EXPECT_TRUE(cut.IsFailed());
        EXPECT_EQ(fresh->Visibility, 1.0f);
        ExpectMatrixNear(fresh->Transform, FMatrix4::IDENTITY, 0.0f);
    }
    // Each cut stream reports exactly one error, so the total equals the number of lengths tried.
    EXPECT_EQ(TakeErrors(), static_cast<int>(whole.GetLength()));
    fresh->Release();
    source->Release();
}

TEST_F(MeshAnimationTest, UpdateDrivesTheTargetAtTheClipTime) {
    FMeshTransform* target = MakeAnimatedTransform();
    FMeshAnimation* animation = MakeAnimation(target, 2.0f);
    ASSERT_EQ(animation->GetTarget(), target);
    animation->Speed = 0.5f;
    // Starts the clip at 4. The next update comes 1 later, which at speed 0.5 gives clip time 0.5,
    // hence x = 10 * 0.5 = 5 and visibility 0.5.
    animation->Update(4.0f);
    animation->Update(5.0f);
    EXPECT_FLOAT_EQ(animation->ClipTime, 0.5f);
    EXPECT_FLOAT_EQ(TranslationX(target), 5.0f);
    EXPECT_FLOAT_EQ(target->Visibility, 0.5f);

    // Reset drives the target at time 0 wherever the clip stood.
    animation->Reset();
    EXPECT_FLOAT_EQ(TranslationX(target), 0.0f);
    EXPECT_FLOAT_EQ(target->Visibility, 1.0f);
    animation->Release();
    target->Release();
}

TEST_F(MeshAnimationTest, DeadAnimationLeavesItsTargetAlone) {
    FMeshTransform* target = MakeAnimatedTransform();
    FMeshAnimation* animation = MakeAnimation(target);
    animation->Update(0.0f);
    // Two time units have passed on a clip of duration 1, so it dies, but not before driving the
    // target to its end value, x = 10.
    animation->Update(2.0f);
    ASSERT_EQ(animation->ClipState, FAnimation::CLIPSTATE_DEAD);
    EXPECT_FLOAT_EQ(TranslationX(target), 10.0f);

    // The controllers give no x below 0, and visibility is 0 at the end of the clip, so a write by
    // the dead animation would change both values.
    target->Transform = Translation(-1, 0, 0);
    target->Visibility = 0.75f;
    animation->Update(2.5f);
    animation->Update(3.0f);
    EXPECT_FLOAT_EQ(TranslationX(target), -1.0f);
    EXPECT_EQ(target->Visibility, 0.75f);
    animation->Release();
    target->Release();
}

TEST_F(MeshAnimationTest, DeepCloneOwnsACopyOfTheTargetAndAShallowOneSharesIt) {
    FMeshTransform* target = MakeAnimatedTransform("Lid");
    FMeshAnimation* animation = MakeAnimation(target);

    // The last argument chooses the depth: 0 shares the target, 1 copies it.
    FMeshAnimation* shallow = static_cast<FMeshAnimation*>(animation->Clone(FName::NONE, FName::NONE, nullptr, 0, 0));
    ASSERT_NE(shallow, nullptr);
    EXPECT_EQ(shallow->GetTarget(), target);

    FMeshAnimation* deep = static_cast<FMeshAnimation*>(animation->Clone(FName::NONE, FName::NONE, nullptr, 0, 1));
    ASSERT_NE(deep, nullptr);
    // A borrowed pointer: the clone holds the only reference, so it must not be used once deep is
    // released.
    FMutable* copy = deep->GetTarget();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, target);
    EXPECT_EQ(copy->GetOuter(), deep);
    EXPECT_EQ(copy->GetName(), FName("Lid"));
    EXPECT_EQ(copy->GetRefCount(), 1);
    // Driving the copy leaves the original where it is.
    deep->Update(0.0f);
    deep->Update(0.5f);
    EXPECT_FLOAT_EQ(TranslationX(static_cast<FMeshTransform*>(copy)), 5.0f);
    EXPECT_FLOAT_EQ(TranslationX(target), 0.0f);

    deep->Release();
    shallow->Release();
    animation->Release();
    // The animation and its shallow clone each held a reference to the target; with both gone only
    // the test's own is left.
    EXPECT_EQ(target->GetRefCount(), 1);
    target->Release();
}

TEST_F(MeshAnimationTest, AnimationWithoutTargetAdvancesAndDrivesNothing) {
    FMeshAnimation* animation = MakeAnimation(nullptr, 2.0f);
    animation->Update(0.0f);
    animation->Update(1.5f);
    EXPECT_FLOAT_EQ(animation->ClipTime, 1.5f);
    // Reset and a deep clone must both cope with a null target, and neither may report an error.
    animation->Reset();
    FObject* deep = animation->Clone(FName::NONE, FName::NONE, nullptr, 0, 1);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(static_cast<FMeshAnimation*>(deep)->GetTarget(), nullptr);
    EXPECT_EQ(TakeErrors(), 0);
    deep->Release();

    // Exit drops a target.
    FMeshTransform* target = MakeAnimatedTransform();
    FMeshAnimation* owner = MakeAnimation(target);
    owner->Exit();
    EXPECT_EQ(owner->GetTarget(), nullptr);
    EXPECT_EQ(target->GetRefCount(), 1);
    owner->Update(0.5f);
    EXPECT_FLOAT_EQ(TranslationX(target), 0.0f);
    owner->Release();
    target->Release();
    animation->Release();
}

TEST_F(MeshAnimationTest, LoadingRefusesTargetsThatCannotBeDriven) {
    // A plain mutable object (its class builds no objects of its own) and an
    // object that is no mutable at all.
    FObject* plain = FObject::StaticConstructObject(FMutable::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0);
    FSkeleton* skeleton = Make<FSkeleton>();
    FMeshTransform* previous = Make<FMeshTransform>();
    for (FObject* wrong : {plain, static_cast<FObject*>(skeleton)}) {
        // The animation already has a good target before the bad load, so the null target
        // afterwards shows that a refused load also drops the old one.
        FMeshAnimation* animation = MakeAnimation(previous);
        RefArchive archive(kLittle);
        WriteObjectHead(archive);
        archive << 1.0f << uint32_t(0) << int32_t(1);
        archive.WriteObject(wrong);
        EXPECT_FALSE(ReadBack(archive, animation));
        EXPECT_EQ(TakeErrors(), 1);
        EXPECT_EQ(animation->GetTarget(), nullptr);
        // An animation whose load failed must still take an update.
        animation->Update(0.0f);
        animation->Release();
    }
    // No failed load may leak the reference to the target it replaced.
    EXPECT_EQ(previous->GetRefCount(), 1);

    // A stream cut anywhere leaves no target either.
    RefArchive whole(kBig);
    FMeshAnimation* source = MakeAnimation(previous);
    source->Serialize(whole);
    for (size_t length = 0; length < whole.GetLength(); length++) {
        RefArchive cut(whole, length);
        // Unlike a transform, which keeps its values when its stream is cut, the animation loses
        // the target it had. It is loaded afresh for each length so that there is one to lose.
        FMeshAnimation* animation = MakeAnimation(previous);
        animation->Serialize(cut);
        EXPECT_TRUE(cut.IsFailed());
        EXPECT_EQ(animation->GetTarget(), nullptr);
        animation->Release();
    }
    EXPECT_EQ(TakeErrors(), static_cast<int>(whole.GetLength()));
    source->Release();
    previous->Release();
    skeleton->Release();
    plain->Release();
}
