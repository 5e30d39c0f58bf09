/*
 * Exercises stored streams, part lookup, skin palettes and overlap checks of simple and skeletal
 * models. The storage tests write a model into an in-memory archive, by hand or through Serialize,
 * reopen it for loading and compare what comes back: whole, patched, cut short or with single
 * bytes changed. The palette and overlap tests take the support library's crate and arm, adjust
 * pose, geometry or flags, and check the results. Objects are reference counted, so a test
 * releases what it made, and an error count covers only what was logged since the last TakeErrors.
 */
#include "engine/app/model.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicssetup.h"
#include "modelfixture.h"

namespace modeltest {

using FModelTest = ModelTest;

// A stream of a simple model written field by field: two levels with their
// leading words, parts of both kinds (a skeletal part in a simple model is
// only data to the reader), and the spare words.
void WriteStoredModel(ByteArchive& archive, FMesh* mesh, FShader* shader, uint32_t partFlags) {
    // The level count is the third word and so starts at byte 8, which is the offset the damage
    // test patches.
    archive << int32_t(0) << uint32_t(0) << int32_t(2);
    // A level opens with a word of its own, then its part count. The tests ask nothing of that
    // first word except that it comes back unchanged when the model is saved again.
    archive << uint32_t(0xA1B2C3D4) << int32_t(2);
    // The kind byte opens a part and is repeated after the two references, just before the name.
    // Both copies have to agree, or the reader fails the archive.
    archive << uint8_t(1) << partFlags;
    archive.WriteObject(mesh);
    archive.WriteObject(shader);
    archive << uint8_t(1) << FName("Lid");
    // Ascending values give each element of the transform its own number, so a swapped or skipped
    // element would show in the byte comparison.
    for (int k = 0; k < 16; k++) archive << float(k);
    archive << uint8_t(2) << partFlags;
    archive.WriteObject(nullptr);
    archive.WriteObject(shader);
    // Beyond what a simple part stores, this one has a bone index, here 1, and after its transform
    // a counted list of inverse bind matrices.
    archive << uint8_t(2) << FName("Hinge") << int32_t(1);
    for (int k = 0; k < 16; k++) archive << float(-k);
    archive << int32_t(2);
    // Two matrices of 16 floats each, to agree with the count of 2 just written; any other number
    // would shift the fields that follow.
    for (int k = 0; k < 32; k++) archive << float(k) * 0.5f;
    archive << uint32_t(0x01020304) << int32_t(0);
    // The 0.5 comes back as the distance ratio. It differs from the 0.01 of a new model, so a
    // ratio that was never read would show.
    archive << 0.5f << uint32_t(0xDEADBEEF) << uint32_t(0x0BADF00D);
    // The simple model's part: no tags, no geometry or material, the bounds.
    archive << int32_t(0);
    archive.WriteObject(nullptr);
    archive.WriteObject(nullptr);
    for (int i = 0; i < 10; i++) archive << float(i);
}

TEST_F(FModelTest, ANewModelHasOneEmptyLevelAndAnswersOutOfRangeQueriesSafely) {
    FSimpleModel* model = Make<FSimpleModel>();
    EXPECT_EQ(model->GetLevelCount(), 1);
    EXPECT_EQ(model->GetPartCount(0), 0);
    EXPECT_FLOAT_EQ(model->GetDistanceRatio(), 0.01f);
    EXPECT_EQ(model->GetTagCount(), 0);
    struct Query {
        int level;
        int index;
    };
    // The pair 0,0 names a level that exists but holds no part; the others miss by a negative or
    // too large level or index. The answers are the same for all five: null, a count of 0 and an
    // index of -1.
    for (Query q : {Query{0, 0}, Query{-1, 0}, Query{1, 0}, Query{0, -1}, Query{7, 3}}) {
        EXPECT_EQ(model->GetPart(q.level, q.index), nullptr) << q.level << "," << q.index;
        EXPECT_EQ(model->GetPartCount(q.level), 0) << q.level;
        EXPECT_EQ(model->FindPart(q.level, FName("CrateMesh")), -1) << q.level;
    }
    model->Release();
}

TEST_F(FModelTest, FindPartGivesTheFirstPartOfThatNameOrMinusOne) {
    FSimpleModel* crate = BuildCrate(m_Maker);
    EXPECT_EQ(crate->FindPart(0, FName("CrateMesh")), 0);
    EXPECT_EQ(crate->FindPart(0, FName("Missing")), -1);
    // AddPart returns the index of the new part and accepts both a missing mesh and shader and a
    // name already in use. The second CrateMesh lands at index 2, yet the lookup still gives 0,
    // because the earliest match wins.
    EXPECT_EQ(crate->AddPart(FName("Second"), nullptr, nullptr), 1);
    EXPECT_EQ(crate->AddPart(FName("CrateMesh"), nullptr, nullptr), 2);
    EXPECT_EQ(crate->FindPart(0, FName("CrateMesh")), 0);
    EXPECT_EQ(crate->AddPart(FName("Fourth"), nullptr, nullptr), 3);
    EXPECT_EQ(crate->GetPart(0, 1)->GetPartFlags(), 0xB8u);
    crate->Release();
}

// Comparing whole streams also covers fields that have no getter in this test, such as the leading
// words of the levels and the spare words.
TEST_F(FModelTest, StoredModelsRoundTripByteForByteInBothOrders) {
    FMesh* mesh = BuildTestCube(m_Maker, "Lid");
    FShader* shader = Make<FShader>();
    for (bool little : {false, true}) {
        SCOPED_TRACE(little);
        ByteArchive stored(little);
        stored.OpenForSaving();
        // The flags come to 0xA8. Bit 0x80 has to be in the stored value already, because loading
        // sets it: stored as 0x28, the flags would be saved as 0xA8 and the bytes would differ.
        WriteStoredModel(stored, mesh, shader, 0x80 | 0x28);
        stored.OpenForLoading();
        FSimpleModel* model = Make<FSimpleModel>();
        model->Serialize(stored);
        ASSERT_FALSE(stored.IsFailed());
        // A reader that stopped early would not fail the archive by itself, so the end position is
        // checked separately.
        EXPECT_EQ(stored.position, stored.bytes.size());
        ASSERT_EQ(model->GetLevelCount(), 2);
        EXPECT_EQ(model->GetPartCount(0), 2);
        EXPECT_EQ(model->GetPart(0, 0)->GetMesh(), mesh);
        EXPECT_EQ(model->GetPart(0, 1)->GetKind(), FModel::KIND_SKELETAL);
        // The cast is valid only for a part of the skeletal kind, which the stored kind byte
        // decides and not the class of the owning model.
        auto* hinge = static_cast<FModel::SkeletalModelPart*>(model->GetPart(0, 1));
        EXPECT_EQ(hinge->GetBoneIndex(), 1);
        EXPECT_EQ(hinge->InverseBindMatrices.GetCount(), 2);
        EXPECT_FLOAT_EQ(model->GetDistanceRatio(), 0.5f);
        EXPECT_EQ(Save(model, little), stored.bytes);
        model->Release();
    }
    mesh->Release();
    shader->Release();
}

TEST_F(FModelTest, EveryPartReadFromStorageCarriesFlag0x80) {
    ByteArchive stored(true);
    stored.OpenForSaving();
    WriteStoredModel(stored, nullptr, nullptr, 0x20);
    stored.OpenForLoading();
    FSimpleModel* model = Make<FSimpleModel>();
    model->Serialize(stored);
    ASSERT_FALSE(stored.IsFailed());
    // Stored 0x20 with 0x80 added gives 0xA0, for the simple part and for the skeletal one.
    for (int i = 0; i < 2; i++) EXPECT_EQ(model->GetPart(0, i)->GetPartFlags(), 0xA0u) << i;
    model->Release();
}

// A damaged stream fails the archive with one logged error and leaves the
// model as Exit leaves it.
TEST_F(FModelTest, DamagedStreamsFailAndLeaveTheModelEmpty) {
    // Big-endian, so that the patch values below can be written high byte first. No mesh or shader
    // is referenced, which is why copying the bytes alone is enough to repeat the stream.
    ByteArchive good(false);
    good.OpenForSaving();
    WriteStoredModel(good, nullptr, nullptr, 0xB8);
    const std::vector<uint8_t> bytes = good.bytes;
    // Offsets in the big-endian stream: level count 8, first part count 16,
    // first kind 20, its second kind 33, the second part's inverse count 196,
    // the simple model's tag count 348.
    struct Patch {
        const char* what;
        size_t offset;
        std::vector<uint8_t> value;
    };
    // Kinds 1 and 2 are accepted, and 0 and 3 lie just outside them. Read high byte first, FF FF
    // FF FE is -2, 10 00 00 00 is 268435456 and 00 FF FF FF is 16777215, far more entries than a
    // stream of a few hundred bytes can hold.
    const Patch patches[] = {
        {"kind 0", 20, {0}},
        {"kind 3", 20, {3}},
        {"kinds differ", 33, {2}},
        {"huge level count", 8, {0x7F, 0xFF, 0xFF, 0xFF}},
        {"negative level count", 8, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"huge part count", 16, {0x10, 0, 0, 0}},
        {"huge inverse count", 196, {0x00, 0xFF, 0xFF, 0xFF}},
        {"negative part count", 16, {0x80, 0, 0, 0}},
        {"huge tag count", 348, {0x7F, 0, 0, 0}},
    };
    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.what);
        ByteArchive archive(false);
        archive.bytes = bytes;
        // Overwrites in place, so the length and the later offsets stay as they were.
        std::copy(patch.value.begin(), patch.value.end(), archive.bytes.begin() + long(patch.offset));
        archive.OpenForLoading();
        // The target starts as a filled crate with a part, tags and geometry, so the empty state
        // checked below proves that the failed load cleared it.
        FSimpleModel* model = BuildCrate(m_Maker);
        // Forgets anything logged while building the crate, so that the one error counted below
        // belongs to this load.
        TakeErrors();
        model->Serialize(archive);
        EXPECT_TRUE(archive.IsFailed());
        EXPECT_EQ(TakeErrors(), 1);
        EXPECT_EQ(model->GetLevelCount(), 1);
        EXPECT_EQ(model->GetPartCount(0), 0);
        EXPECT_EQ(model->GetTagCount(), 0);
        EXPECT_EQ(model->GetGeometry(), nullptr);
        model->Release();
    }
    // The patches hit the fields they name: the untouched stream reads.
    ByteArchive check(false);
    check.bytes = bytes;
    check.OpenForLoading();
    FSimpleModel* model = Make<FSimpleModel>();
    model->Serialize(check);
    EXPECT_FALSE(check.IsFailed());
    model->Release();
}

TEST_F(FModelTest, EveryCutOfAStoredModelFails) {
    for (bool skeletal : {false, true}) {
        SCOPED_TRACE(skeletal);
        FModel* source = skeletal ? static_cast<FModel*>(BuildArm(m_Maker)) : BuildCrate(m_Maker);
        ByteArchive full(true);
        full.OpenForSaving();
        source->Serialize(full);
        // The lengths run from 0 to one byte short of the whole, so an empty stream and one that
        // lacks only its last byte must both fail.
        for (size_t length = 0; length < full.bytes.size(); length++) {
            ByteArchive cut(true);
            cut.bytes.assign(full.bytes.begin(), full.bytes.begin() + long(length));
            // The objects are kept beside the bytes, so a copied stream needs the same list in the
            // same order for its references.
            for (FObject* object : full.objects) cut.Add(object);
            cut.OpenForLoading();
            FModel* target = static_cast<FModel*>(FObject::StaticConstructObject(
                source->GetClass(), nullptr, FName::NONE, FName::NONE, 0));
            target->Serialize(cut);
            EXPECT_TRUE(cut.IsFailed()) << length;
            EXPECT_EQ(target->GetPartCount(0), 0) << length;
            EXPECT_EQ(target->GetTagCount(), 0) << length;
            target->Release();
        }
        source->Release();
    }
}

// Any byte changed either reads or fails; a model that reads is whole enough
// to be written again.
TEST_F(FModelTest, EveryChangedByteReadsOrFailsCleanly) {
    for (bool skeletal : {false, true}) {
        SCOPED_TRACE(skeletal);
        // The cast on one branch gives the conditional a common type; the two model classes are
        // siblings and do not convert to each other.
        FModel* source = skeletal ? static_cast<FModel*>(BuildArm(m_Maker)) : BuildCrate(m_Maker);
        ByteArchive full(false);
        full.OpenForSaving();
        source->Serialize(full);
        for (size_t at = 0; at < full.bytes.size(); at++) {
            // In a big-endian count the first byte decides sign and size: a count of 2 becomes
            // negative with 0xFF there and 0x7F000002 with 0x7F.
            for (uint8_t value : {uint8_t(0xFF), uint8_t(0x7F)}) {
                ByteArchive changed(false);
                changed.bytes = full.bytes;
                changed.bytes[at] = value;
                for (FObject* object : full.objects) changed.Add(object);
                changed.OpenForLoading();
                FModel* target = static_cast<FModel*>(
                    FObject::StaticConstructObject(source->GetClass(), nullptr, FName::NONE, FName::NONE, 0));
                target->Serialize(changed);
                if (changed.IsFailed()) {
                    EXPECT_EQ(target->GetPartCount(0), 0) << at;
                } else {
                    EXPECT_FALSE(Save(target, false).empty()) << at;
                }
                target->Release();
            }
        }
        source->Release();
    }
}

TEST_F(FModelTest, PalettesTakeAsManyEntriesAsBonesMatricesAndRoomAllow) {
    FSkeletalModel* arm = BuildArm(m_Maker);
    FSkeleton* skeleton = arm->GetSkeleton();
    // A posed arm: the upper bone turned a quarter about z.
    FMatrix4 turn;
    FtMatrixRotationZ(&turn, 1.5707964f);
    // The rotation is applied before the translation, so the bone turns about its own origin and
    // stays one unit up.
    skeleton->GetBone(1)->SetTransform(turn * Translation(0, 1, 0));
    auto* skinned = static_cast<FModel::SkeletalModelPart*>(arm->GetPart(0, 0));
    // With an identity bind matrix, a missing or misplaced factor in the product would go
    // unnoticed.
    skinned->BindMatrix = Translation(0.5f, 0, 0);

    FMatrix4 palette[4];
    const FMatrix4 marker = Translation(9, 9, 9);
    for (FMatrix4& m : palette) m = marker;
    // The result is the smallest of the room given, the bone count and the number of inverse bind
    // matrices: room for 4 against three bones gives 3. The marker in the fourth entry shows that
    // nothing is written past that count.
    EXPECT_EQ(skinned->UpdateMatrixPalette(palette, 4, skeleton), 3);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ExpectMatrixNear(palette[i], skinned->BindMatrix * skinned->InverseBindMatrices[i] *
                                         skeleton->GetBoneTransform(i));
    }
    ExpectMatrixNear(palette[3], marker, 0.0f);

    for (FMatrix4& m : palette) m = marker;
    EXPECT_EQ(skinned->UpdateMatrixPalette(palette, 2, skeleton), 2);
    ExpectMatrixNear(palette[2], marker, 0.0f);
    // With one inverse bind matrix left, that list is now the limit, although there are three
    // bones and room for 4.
    skinned->InverseBindMatrices.Resize(1, 0);
    EXPECT_EQ(skinned->UpdateMatrixPalette(palette, 4, skeleton), 1);
    EXPECT_EQ(skinned->UpdateMatrixPalette(palette, 4, nullptr), 0);
    arm->Release();
}

TEST_F(FModelTest, OverlapStopsAtTheFirstHitOrMarksEveryOverlappingShape) {
    FSimpleModel* a = BuildCrate(m_Maker);
    FSimpleModel* b = BuildCrate(m_Maker);
    FGeometry::Shape* rectangleA = a->GetGeometry()->GetShape(0);
    const FMatrix4 near = Translation(0.75f, 0, 0);
    EXPECT_EQ(FtModelOverlap(a, nullptr, FMatrix4::IDENTITY, b, nullptr, near, 0.0f, 0xFF, 0), 1);
    EXPECT_EQ(rectangleA->Flags & 0x80, 0x80);
    // The mark 0x80 stays on a shape after the call, so it is cleared by hand before the next
    // check can rely on it.
    rectangleA->Flags &= 0x7F;
    // With 1 as the last argument the result is 0 despite the overlap; the hit is reported only
    // through the mark on the shape.
    EXPECT_EQ(FtModelOverlap(a, nullptr, FMatrix4::IDENTITY, b, nullptr, near, 0.0f, 0xFF, 1), 0);
    EXPECT_EQ(rectangleA->Flags & 0x80, 0x80);
    // The sensor circle never overlaps.
    EXPECT_EQ(a->GetGeometry()->GetShape(1)->Flags & 0x80, 0);
    rectangleA->Flags &= 0x7F;
    EXPECT_EQ(FtModelOverlap(a, nullptr, FMatrix4::IDENTITY, b, nullptr, Translation(3, 0, 0), 0.0f, 0xFF, 0), 0);
    a->Release();
    b->Release();
}

TEST_F(FModelTest, OverlapPrefersAnInstancesOwnGeometry) {
    FSimpleModel* a = BuildCrate(m_Maker);
    FSimpleModel* b = BuildCrate(m_Maker);
    FSimpleModelInstance* instance = Make<FSimpleModelInstance>();
    instance->Init(a);
    FGeometry* far = Make<FGeometry>();
    FGeometry::RectangleShape* shape = new FGeometry::RectangleShape();
    shape->HalfSize = FVector2(0.5f, 0.5f);
    shape->Position = FVector2(10, 0);
    shape->Flags = kTestOverlapGroup;
    far->AddShape(shape);
    shape->Release();
    instance->SetGeometry(far);
    EXPECT_EQ(FtModelOverlap(a, nullptr, FMatrix4::IDENTITY, b, nullptr, FMatrix4::IDENTITY, 0.0f, 0xFF, 0), 1);
    // The instance's rectangle is centred at x = 10 and reaches from 9.5 to 10.5, clear of the
    // crate at the origin. Moving the instance by -10 in the next call brings it to 0, where it
    // hits.
    EXPECT_EQ(FtModelOverlap(a, instance, FMatrix4::IDENTITY, b, nullptr, FMatrix4::IDENTITY, 0.0f, 0xFF, 0), 0);
    EXPECT_EQ(FtModelOverlap(a, instance, Translation(-10, 0, 0), b, nullptr, FMatrix4::IDENTITY, 0.0f, 0xFF, 0), 1);
    far->Release();
    instance->Release();
    a->Release();
    b->Release();
}

TEST_F(FModelTest, OverlapOfAnArmSkipsDisabledBodiesBodiesWithoutGeometryAndBonesOutsideTheSkeleton) {
    FSimpleModel* crate = BuildCrate(m_Maker);
    // A small box at the hand (two up) and one at the upper bone (one up).
    FGeometry* small = Make<FGeometry>();
    FGeometry::RectangleShape* shape = new FGeometry::RectangleShape();
    shape->HalfSize = FVector2(0.1f, 0.1f);
    shape->Flags = kTestOverlapGroup;
    small->AddShape(shape);
    shape->Release();
    crate->SetGeometry(small);
    struct Case {
        ArmVariant variant;
        float height;
        int expected;
    };
    // At height 2.2 the small box spans 2.1 to 2.3 and tests the hand; at 1.2 it tests the upper
    // bone. The last case shows that disabling the hand's body leaves the upper one in play.
    const Case cases[] = {
        {ARM_PLAIN, 2.2f, 1}, {ARM_BODY2_DISABLED, 2.2f, 0}, {ARM_PLAIN, 1.2f, 1}, {ARM_BODY1_NO_GEOMETRY, 1.2f, 0},
        {ARM_BODY2_DISABLED, 1.2f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.variant << " at " << c.height);
        FSkeletalModel* arm = BuildArm(m_Maker, c.variant);
        EXPECT_EQ(FtModelOverlap(arm, nullptr, FMatrix4::IDENTITY, crate, nullptr, Translation(0, c.height, 0), 0.0f,
                                 0xFF, 0),
                  c.expected);
        arm->Release();
    }
    // A body on a bone the skeleton lacks has no place and is skipped.
    FSkeletalModel* arm = BuildArm(m_Maker);
    FGeometry* body = Make<FGeometry>();
    shape = new FGeometry::RectangleShape();
    // Half sizes of 5 would reach the crate at x = 3 if a body on the absent bone 7 were placed at
    // the origin, so the result of 0 shows that it is left out altogether.
    shape->HalfSize = FVector2(5, 5);
    shape->Flags = kTestOverlapGroup;
    body->AddShape(shape);
    shape->Release();
    arm->GetPhysicsSetup()->AddBody(body, nullptr, 7, 0);
    EXPECT_EQ(FtModelOverlap(arm, nullptr, FMatrix4::IDENTITY, crate, nullptr, Translation(3, 0, 0), 0.0f, 0xFF, 0),
              0);
    EXPECT_EQ(TakeErrors(), 0);
    // An instance's own skeleton places the bodies.
    FSkeletalModelInstance* instance = Make<FSkeletalModelInstance>();
    instance->Init(arm);
    FSkeleton* pose = static_cast<FSkeleton*>(arm->GetSkeleton()->Clone(FName::NONE, FName::NONE, nullptr, 0, 1));
    // Moving the root bone by 4 carries the hand to (4, 2), under the box at (4, 2.2). The model's
    // own skeleton keeps its hand at x = 0, so the same query without the instance misses.
    pose->GetBone(0)->SetTransform(Translation(4, 0, 0));
    instance->SetSkeleton(pose);
    EXPECT_EQ(FtModelOverlap(arm, instance, FMatrix4::IDENTITY, crate, nullptr, Translation(4, 2.2f, 0), 0.0f, 0xFF,
                             0),
              1);
    EXPECT_EQ(FtModelOverlap(arm, nullptr, FMatrix4::IDENTITY, crate, nullptr, Translation(4, 2.2f, 0), 0.0f, 0xFF,
                             0),
              0);
    pose->Release();
    instance->Release();
    body->Release();
    arm->Release();
    small->Release();
    crate->Release();
}

}  // namespace modeltest
