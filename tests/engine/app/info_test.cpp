/*
 * Checks the info entities: the flags and colour they are constructed with, how picking treats
 * them, and how a level info reads its environment back from an archive. The archive tests write a
 * source info into a byte archive, reopen the same archive for loading and read it into a second
 * info that already holds an environment. Reference counts then show whether the old environment
 * was let go.
 */
#include "engine/app/info.h"

#include <gtest/gtest.h>

#include "engine/app/levelinfo.h"
#include "engine/app/staticlight.h"
#include "engine/graphics/environment.h"
#include "engine/math/ray.h"
#include "support/modules/bytearchive.h"
#include "support/modules/levelworld.h"

namespace infotest {

using InfoTest = LevelWorld;

TEST_F(InfoTest, ConstructionFlagsAndColours) {
    struct Case {
        FClass* Class;
        uint32_t Flags;
        float Green;
    };
    // For the two infos the expression gives 0x01300209: 0x0130020A with bit 0x1 added and bit 0x2
    // taken away.
    const Case cases[] = {
        {FInfo::StaticGetClass(), (0x0130020Au | 0x1u) & ~0x2u, 0.25f},
        {FLevelInfo::StaticGetClass(), (0x0130020Au | 0x1u) & ~0x2u, 0.25f},
        {FStaticLight::StaticGetClass(), 0x01000001u, 1.0f},
    };
    for (const Case& c : cases) {
        // Built with no outer and without a spawn, so the values compared are those that
        // construction alone leaves.
        FEntity* entity = static_cast<FEntity*>(
            FObject::StaticConstructObject(c.Class, nullptr, FName("e"), FName::NONE, 0));
        EXPECT_EQ(entity->GetEntityFlags(), c.Flags) << static_cast<const char*>(c.Class->GetName());
        EXPECT_EQ(entity->GetColor().g, c.Green);
        entity->Release();
    }
}

// An info is invisible, so picking finds it only when hidden entities are included.
TEST_F(InfoTest, PickingSkipsAnInfoUnlessHiddenEntitiesAreIncluded) {
    FEntity* info = level->SpawnEntity(FInfo::StaticGetClass(), FName("info"), nullptr, FVector3(0, 0, 0),
                                       FQuaternion(0, 0, 0, 1), -1);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->IsVisible());
    FRay ray;
    // The last argument, 0, leaves hidden entities out. The null third argument means that no
    // distance is wanted.
    EXPECT_EQ(level->PickEntity(ray, 0.0f, nullptr, 0), nullptr);
}

TEST_F(InfoTest, ALevelInfoReadWithoutEnvironmentReleasesTheOldOne) {
    FEnvironment* before = static_cast<FEnvironment*>(
        FObject::StaticConstructObject(FEnvironment::StaticGetClass(), nullptr, FName("sky"), FName::NONE, 0));
    FEnvironment* after = static_cast<FEnvironment*>(
        FObject::StaticConstructObject(FEnvironment::StaticGetClass(), nullptr, FName("fog"), FName::NONE, 0));
    FLevelInfo* source = static_cast<FLevelInfo*>(
        FObject::StaticConstructObject(FLevelInfo::StaticGetClass(), nullptr, FName("s"), FName::NONE, 0));
    FLevelInfo* target = static_cast<FLevelInfo*>(
        FObject::StaticConstructObject(FLevelInfo::StaticGetClass(), nullptr, FName("t"), FName::NONE, 0));
    // The target holds `before` at the start of both rounds, so the read has to replace it once
    // with another environment and once with nothing.
    for (FEnvironment* environment : {after, static_cast<FEnvironment*>(nullptr)}) {
        source->SetEnvironment(environment);
        target->SetEnvironment(before);
        ByteArchive archive(true);
        archive.OpenForSaving();
        source->Serialize(archive);
        archive.OpenForLoading();
        target->Serialize(archive);
        EXPECT_FALSE(archive.IsFailed());
        EXPECT_EQ(target->GetEnvironment(), environment);
        // Only the creating reference is left. Had the read overwritten the pointer without
        // releasing it, the count would be 2.
        EXPECT_EQ(before->GetRefCount(), 1);
    }
    EXPECT_NE(source->FindProperty(FName("Environment")), nullptr);
    source->Release();
    target->Release();
    // The archives went at the end of their rounds and both infos are released, so only the
    // creating reference may remain.
    EXPECT_EQ(after->GetRefCount(), 1);
    before->Release();
    after->Release();
}

// A stored environment reference that names an object of another class fails
// the read and leaves the environment as it was.
TEST_F(InfoTest, ALevelInfoRefusesAnEnvironmentOfAnotherClass) {
    FEnvironment* sky = static_cast<FEnvironment*>(
        FObject::StaticConstructObject(FEnvironment::StaticGetClass(), nullptr, FName("sky"), FName::NONE, 0));
    FObject* plain = FObject::StaticConstructObject(FObject::StaticGetClass(), nullptr, FName("plain"), FName::NONE, 0);
    FLevelInfo* source = static_cast<FLevelInfo*>(
        FObject::StaticConstructObject(FLevelInfo::StaticGetClass(), nullptr, FName("s"), FName::NONE, 0));
    FLevelInfo* target = static_cast<FLevelInfo*>(
        FObject::StaticConstructObject(FLevelInfo::StaticGetClass(), nullptr, FName("t"), FName::NONE, 0));
    source->SetEnvironment(sky);
    // The target starts with sky too, so a failed read that cleared or replaced the field would
    // show up below.
    target->SetEnvironment(sky);
    ByteArchive archive(true);
    archive.OpenForSaving();
    source->Serialize(archive);
    // The written reference now stands for the plain object.
    for (FObject*& object : archive.objects) {
        if (object == sky) {
            object->Release();
            plain->AddRef();
            object = plain;
        }
    }
    archive.OpenForLoading();
    target->Serialize(archive);
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_EQ(target->GetEnvironment(), sky);
    EXPECT_EQ(plain->GetRefCount(), 2);  // the test's and the archive's table
    source->Release();
    target->Release();
    archive.Close();
    sky->Release();
    plain->Release();
}

}  // namespace infotest
