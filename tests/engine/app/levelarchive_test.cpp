/*
 * Checks copying a level through its archive and the camera that belongs to a level. Cloning
 * writes the level out and reads it back as a new one: objects stored under the level's own
 * storage name are duplicated, while those of another storage are shared and gain a reference. The
 * last test drives `FLevel::Archive` directly, writing and then reading, to pin down its open
 * state and its handling of object indices.
 */
#include "engine/app/levelarchive.h"

#include <gtest/gtest.h>

#include "engine/app/simplemodel.h"
#include "engine/graphics/camera.h"
#include "support/modules/bytearchive.h"
#include "support/modules/levelworld.h"

namespace levelarchivetest {

using LevelArchiveTest = LevelWorld;

// The returned object carries one reference, which the caller has to release.
FObject* NewObject(const char* name, const char* storage) {
    return FObject::StaticConstructObject(FObject::StaticGetClass(), nullptr, FName(name), FName(storage), 0);
}

TEST_F(LevelArchiveTest, EntitiesAreCopiedOnceAndOtherStoragesShared) {
    FTestEntity* a = Spawn("a", 1.0f);
    // a is passed as the owner, so the copy meets a twice: in the list and through b.
    FEntity* b = level->SpawnEntity(FTestEntity::StaticGetClass(), FName("b"), a, FVector3(2, 0, 0),
                                    FQuaternion(0, 0, 0, 1), -1);
    FModel* model = new (nullptr, FName("cube"), FName("Parts"), 0) FSimpleModel();
    a->SetModel(model);
    b->SetModel(model);
    // The test's own reference, a's and b's.
    EXPECT_EQ(model->GetRefCount(), 3);
    int32_t aRefs = a->GetRefCount();

    FLevel* copy = static_cast<FLevel*>(level->Clone(FName("Copy"), FName("Copied"), nullptr, 0, 0));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetEntityCount(), 2);
    FEntity* a2 = copy->GetEntity(0);
    FEntity* b2 = copy->GetEntity(1);
    EXPECT_NE(a2, a);
    EXPECT_STREQ(static_cast<const char*>(a2->GetName()), "a");
    EXPECT_TRUE(a2->IsKindOf(FTestEntity::StaticGetClass()));
    EXPECT_EQ(a2->GetStorage(), FName("Copied"));
    EXPECT_EQ(a2->GetLevel(), copy);
    EXPECT_EQ(b2->GetPosition().x, 2.0f);
    // One copy for both references.
    EXPECT_EQ(b2->GetOwner(), a2);
    // The model is shared, one more reference per new holder; the archive kept none.
    EXPECT_EQ(a2->GetModel(), model);
    // The three from before and one each for the two copied entities. A sixth would be one the
    // archive had kept.
    EXPECT_EQ(model->GetRefCount(), 5);
    EXPECT_EQ(a->GetRefCount(), aRefs);
    // The list and b's owner reference.
    EXPECT_EQ(a2->GetRefCount(), 2);
    copy->Release();
    EXPECT_EQ(model->GetRefCount(), 3);
    model->Release();
}

TEST_F(LevelArchiveTest, AnEmptyLevelKeepsItsFlagsAndGetsACopyOfItsCamera) {
    FCamera* camera = new (nullptr, FName("Camera"), FName("Puzzle"), 0) FCamera();
    level->SetCamera(camera);
    level->SetLevelFlags(0x403);
    FLevel* copy = static_cast<FLevel*>(level->Clone(FName("Copy"), FName("Copied"), nullptr, 0, 0));
    EXPECT_EQ(copy->GetLevelFlags(), 0x403u);
    EXPECT_EQ(copy->GetEntityCount(), 0);
    ASSERT_NE(copy->GetCamera(), nullptr);
    EXPECT_NE(copy->GetCamera(), camera);
    EXPECT_EQ(copy->GetCamera()->GetOuter(), copy);
    EXPECT_EQ(copy->GetCamera()->GetRefCount(), 1);
    // The test's reference and the original level's, so copying the camera left nothing behind on
    // it.
    EXPECT_EQ(camera->GetRefCount(), 2);
    copy->Release();
    camera->Release();
}

// A new level starts with its default camera; a level read without a camera
// gets one again in PostLoad; a camera reference to another class fails the read.
TEST_F(LevelArchiveTest, LevelsHaveTheirDefaultCamera) {
    FCamera* camera = level->GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(static_cast<const char*>(camera->GetName()), "Camera");
    EXPECT_EQ(camera->GetOuter(), level);
    EXPECT_EQ(camera->GetStorage(), FName("Puzzle"));
    EXPECT_EQ(camera->GetEye().x, 10.0f);
    EXPECT_EQ(camera->GetEye().y, 60.0f);
    EXPECT_EQ(camera->GetEye().z, -10.0f);
    EXPECT_EQ(camera->GetTarget().y, 0.0f);
    EXPECT_EQ(camera->GetVerticalFOV(), 1.0f);
    EXPECT_EQ(camera->GetAspect(), 1.3333334f);
    EXPECT_EQ(camera->GetZNear(), 0.1f);
    EXPECT_EQ(camera->GetZFar(), 1000.0f);

    // A level may be without a camera. The field stays null until PostLoad makes a new default
    // one.
    level->SetCamera(nullptr);
    EXPECT_EQ(level->GetCamera(), nullptr);
    level->PostLoad();
    ASSERT_NE(level->GetCamera(), nullptr);
    EXPECT_EQ(level->GetCamera()->GetEye().y, 60.0f);
}

TEST_F(LevelArchiveTest, ACameraOfAnotherClassFailsTheRead) {
    FObject* plain = NewObject("NotACamera", "Parts");
    ByteArchive archive(true);
    archive.OpenForSaving();
    level->Serialize(archive);
    // The written camera reference now stands for the plain object.
    for (FObject*& object : archive.objects) {
        if (object == level->GetCamera()) {
            object->Release();
            plain->AddRef();
            object = plain;
        }
    }
    FLevel* target = new (nullptr, FName("Target"), FName("Puzzle"), 0) FLevel();
    // The target brought its own default camera, and the failed read has to leave exactly that one
    // in place.
    FCamera* before = target->GetCamera();
    archive.OpenForLoading();
    target->Serialize(archive);
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_EQ(log.Count(FTextDevice::FORMAT_ERROR, L"the camera of a level is not a camera"), 1);
    EXPECT_EQ(target->GetCamera(), before);
    target->Release();
    plain->Release();
}

TEST_F(LevelArchiveTest, OpenTwiceFailsAndUnknownIndicesAreRefused) {
    FLevel::Archive archive(FName("Puzzle"), level, FName("Copied"), nullptr);
    EXPECT_EQ(archive.Open(FArchive::FLAG_SAVING, 0), 1);
    // The archive is already open, so this is refused and it stays in storing mode, as the next
    // check shows.
    EXPECT_EQ(archive.Open(FArchive::FLAG_LOADING, 0), 0);
    EXPECT_TRUE(archive.IsStoring());
    FObject* shared = NewObject("shared", "Parts");
    archive.WriteObject(shared);
    // Raw numbers where a reference would stand. Only one object has been written, so index 2
    // names nothing.
    archive << uint32_t(2) << uint32_t(0);
    archive.Close();
    EXPECT_EQ(archive.GetWrittenCount(), 1);
    archive.Open(FArchive::FLAG_LOADING, 0);
    FObject* read = archive.ReadObject();
    EXPECT_EQ(read, shared);
    // ReadObject hands out a reference of its own, which the caller gives back.
    read->Release();
    log.lines.clear();
    EXPECT_EQ(archive.ReadObject(), nullptr);
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_EQ(Errors(), 1);
    archive.Close();
    // After Reset the archive holds nothing: the count is back to the one reference from
    // NewObject.
    archive.Reset();
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->Release();
}

}  // namespace levelarchivetest
