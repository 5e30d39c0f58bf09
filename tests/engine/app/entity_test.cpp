/*
 * Exercises an entity living in a level: its default flags and reflected properties, when its
 * transform is marked and recomputed, what reaches the physics device, its end of life, its
 * archive record, and picking by ray and frustum. Entities are spawned into the fixture's level,
 * and calls to the physics device and notices to the entity are read back from a journal, so many
 * checks compare recorded text instead of state. The picking tests hang a small crate or arm model
 * on a plain entity, alone or with an instance whose parts are then altered. Objects a test
 * creates itself are counted by reference and released at its end, while spawned entities are left
 * to the level.
 */
#include "engine/app/entity.h"

#include <gtest/gtest.h>

#include "engine/app/level.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/boolproperty.h"
#include "engine/core/event.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/math/matrix4.h"
#include "engine/math/frustum.h"
#include "engine/math/ray.h"
#include "engine/graphics/mesh.h"
#include "engine/input/eventmanager.h"
#include "engine/physics/joint.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/system/objectloader.h"
#include "support/modules/bytearchive.h"
#include "support/modules/levelworld.h"
#include "support/modules/testmodels.h"

namespace entitytest {

using EntityTest = LevelWorld;

// The spawned entity's physics flags 0x11 are Collision (0x1) and Raycast (0x10) of the table
// below. The other defaults are read from a plain FEntity built outside any level, so neither
// spawning nor the test class can have altered them.
TEST_F(EntityTest, DefaultsAndReflectedFlagBits) {
    FTestEntity* entity = Spawn("a");
    EXPECT_EQ(entity->GetEntityPhysicsFlags(), 0x11u);
    FEntity* fresh = static_cast<FEntity*>(
        FObject::StaticConstructObject(FEntity::StaticGetClass(), nullptr, FName("fresh"), FName::NONE, 0));
    // Of the reflected bits, Visible (0x2), Physics (0x8) and TickRun (0x200) are set, which gives
    // 0x20A. The remaining 0x01300000 has no entry in the table below, so a change there shows up
    // in this line alone.
    EXPECT_EQ(fresh->GetEntityFlags(), 0x0130020Au);
    EXPECT_EQ(fresh->GetScale().x, 1.0f);
    EXPECT_EQ(fresh->GetRotation().w, 1.0f);
    EXPECT_EQ(fresh->GetColor().r, 0.25f);
    EXPECT_EQ(fresh->GetColor().a, 1.0f);
    fresh->Release();

    // A mask does not identify a bit by itself, because the two flag words overlap: 0x1 is both
    // Static and Collision, and 0x8 is both Physics and Trigger. The category is therefore
    // compared as well.
    struct Case {
        const char* Name;
        uint32_t Mask;
        const char* Category;
    };
    const Case cases[] = {
        {"Static", 0x1, "Flags"},          {"Visible", 0x2, "Flags"},      {"Physics", 0x8, "Physics"},
        {"TickEditor", 0x80, "Flags"},     {"TickPause", 0x100, "Flags"},  {"TickRun", 0x200, "Flags"},
        {"DrawSprite", 0x1000, "Flags"},   {"DrawAsParticle", 0x2000, "Flags"},
        {"Destroyed", 0x20000, "Flags"},   {"Locked", 0x40000, "Flags"},   {"Collision", 0x1, "PhysicsFlags"},
        {"Contacts", 0x2, "PhysicsFlags"}, {"ContactModify", 0x4, "PhysicsFlags"},
        {"Trigger", 0x8, "PhysicsFlags"},  {"Raycast", 0x10, "PhysicsFlags"},
        {"Kinematic", 0x20, "PhysicsFlags"}, {"MeshCollision", 0x40, "PhysicsFlags"},
        {"JointBroken", 0x200, "PhysicsFlags"},
    };
    for (const Case& c : cases) {
        FProperty* property = entity->FindProperty(FName(c.Name));
        ASSERT_NE(property, nullptr) << c.Name;
        // The class has to be asserted before the mask is read, since the static cast that follows
        // checks nothing at run time.
        ASSERT_TRUE(property->IsKindOf(FBoolProperty::StaticGetClass())) << c.Name;
        EXPECT_EQ(static_cast<FBoolProperty*>(property)->GetMask(), c.Mask) << c.Name;
        EXPECT_STREQ(static_cast<const char*>(property->GetCategory()), c.Category) << c.Name;
    }
    // The device's own bits are not reflected.
    for (const char* name : {"Position", "Scale", "Rotation", "Light", "Model", "Color"}) {
        EXPECT_NE(entity->FindProperty(FName(name)), nullptr) << name;
    }
}

// Takes one entity through an unchanged position, an edited level, a paused level and a running
// one. The dirty mark and the device call are separate effects: a move in the editor marks the
// transform although the device hears nothing.
TEST_F(EntityTest, SetPositionTellsThePhysicsDeviceOnlyWhileTheLevelRuns) {
    FTestEntity* entity = Spawn("a", 1.0f);
    // Brings the transform up to date first, so that a dirty mark seen after the setter could only
    // come from the setter.
    entity->UpdateTransform();
    Calls().clear();
    // The same position: nothing at all.
    entity->SetPosition(FVector3(1, 0, 0));
    EXPECT_FALSE(entity->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY);
    EXPECT_TRUE(Calls().empty());

    level->EnableEditor(1);
    entity->SetPosition(FVector3(2, 0, 0));
    EXPECT_TRUE(entity->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY);
    EXPECT_TRUE(Calls().empty());

    level->EnableEditor(0);
    level->Pause();
    // Emptied after the pause, so that whatever changing the level's state put in the journal is
    // not taken for the effect of SetPosition.
    Calls().clear();
    entity->SetPosition(FVector3(3, 0, 0));
    EXPECT_TRUE(Calls().empty());

    level->Resume();
    Calls().clear();
    entity->SetPosition(FVector3(4, 5, 6));
    entity->SetRotation(FQuaternion(0, 0, 1, 0));
    entity->SetScale(FVector3(2, 2, 2));
    // Three setters ran but two calls are expected: a change of scale is not passed on to the
    // physics device. The exact list also fixes that each call is made once, in the order of the
    // setters.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Game:FTestPhysicsDevice.SetPosition(a,-1,4,5,6)",
                                                 "Game:FTestPhysicsDevice.SetRotation(a,-1,0,0,1,0)"}));
}

TEST_F(EntityTest, TransformIsScaleThenRotationThenTranslation) {
    FTestEntity* entity = Spawn("a");
    entity->SetScale(FVector3(2, 1, 1));
    // A quarter turn about z.
    float s = 0.70710678f;
    // The components are x, y, z, w. A turn of 90 degrees uses the half angle, 45 degrees, whose
    // sine and cosine are both 0.7071.
    entity->SetRotation(FQuaternion(0, 0, s, s));
    entity->SetPosition(FVector3(1, 2, 3));
    ASSERT_TRUE(entity->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY);
    // Scaling takes (1,0,0) to (2,0,0), the quarter turn takes that to (0,2,0), and the
    // translation gives (1,4,3). Turning before scaling would give (1,3,3) instead, as the scale
    // acts on x alone, so the expected y of 4 settles the order.
    FVector3 point(1, 0, 0), moved;
    FtVec3TransformCoord(&moved, &point, &entity->GetTransform());
    // The setters only marked the transform; asking for it recomputed the matrix and took the mark
    // away.
    EXPECT_FALSE(entity->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY);
    EXPECT_NEAR(moved.x, 1.0f, 1e-5f);
    EXPECT_NEAR(moved.y, 4.0f, 1e-5f);
    EXPECT_NEAR(moved.z, 3.0f, 1e-5f);
}

TEST_F(EntityTest, PropertyChangesOfTransformMembersMarkTheTransform) {
    FTestEntity* entity = Spawn("a");
    FStructProperty* position = static_cast<FStructProperty*>(entity->FindProperty(FName("Position")));
    // The property x belongs to the struct type behind Position, not to the entity, so it is
    // looked up with that struct as its outer. An edit of a single component is announced with
    // this inner property, and the entity must still see it as a change of its transform.
    FProperty* x = static_cast<FProperty*>(FObject::StaticFindObject(FProperty::StaticGetClass(), position->GetStruct(),
                                                                      FName("x"), FName::NONE, 0, -1));
    struct Case {
        FProperty* Property;
        bool Dirty;
    };
    const Case cases[] = {
        {x, true},
        {entity->FindProperty(FName("Rotation")), true},
        {entity->FindProperty(FName("Visible")), false},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.Property, nullptr);
        // Clears the mark left by the case before; without this the Visible case would find the
        // mark set by Rotation.
        entity->UpdateTransform();
        entity->PropertyChanged(c.Property);
        EXPECT_EQ((entity->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY) != 0, c.Dirty);
    }
}

TEST_F(EntityTest, DestroyTwiceGivesZeroAndNoSecondNotice) {
    FTestEntity* entity = Spawn("a");
    // The test's own reference keeps the object alive after Destroy, so that it can still be asked
    // for its level and destroyed a second time.
    entity->AddRef();
    EXPECT_EQ(entity->Destroy(0), 1);
    EXPECT_EQ(entity->GetLevel(), nullptr);
    // The second call gets the other argument value and still gives 0. The counts below are taken
    // after both calls, so a single Destroyed and a single Stop cover the pair.
    EXPECT_EQ(entity->Destroy(1), 0);
    EXPECT_EQ(TestJournal::Get().Count("entity:a.Destroyed"), 1);
    EXPECT_EQ(TestJournal::Get().Count("entity:a.Stop"), 1);
    entity->Release();
}

TEST_F(EntityTest, DeviceGettersGoThroughLevelAndGame) {
    FTestEntity* entity = Spawn("a");
    EXPECT_EQ(entity->GetLevel(), level);
    EXPECT_EQ(entity->GetPhysicsDevice(), device);
    // No main viewport: no sound or input device.
    EXPECT_EQ(entity->GetSoundDevice(), nullptr);
    EXPECT_EQ(entity->GetInputDevice(), nullptr);
    EXPECT_EQ(entity->GetEventManager(), nullptr);
    FEventManager* manager = new (nullptr, FName("Events"), FName::NONE, 0) FEventManager();
    game->SetEventManager(manager);
    EXPECT_EQ(entity->GetEventManager(), manager);
    // The game still holds the event manager at this point. Getting null shows that the entity
    // reaches it through its level's link to the game and keeps no pointer of its own.
    game->SetLevel(nullptr);
    EXPECT_EQ(entity->GetPhysicsDevice(), nullptr);
    EXPECT_EQ(entity->GetEventManager(), nullptr);
    game->SetEventManager(nullptr);
    manager->Release();
    // An entity constructed directly has no level, so the getters must stop at the first missing
    // link, and Destroy gives 0 because there is no level to leave.
    FEntity* loose = static_cast<FEntity*>(
        FObject::StaticConstructObject(FEntity::StaticGetClass(), nullptr, FName("loose"), FName::NONE, 0));
    EXPECT_EQ(loose->GetLevel(), nullptr);
    EXPECT_EQ(loose->GetPhysicsDevice(), nullptr);
    EXPECT_EQ(loose->Destroy(1), 0);
    loose->Release();
}

TEST_F(EntityTest, AnEventRaisedOnAnEntityReachesItsCallback) {
    FTestEntity* entity = Spawn("a");
    FObject* event = FObject::StaticGetObject(FEntity::EventIDContact);
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(event->IsKindOf(FEvent::StaticGetClass()));
    // The event is found by its static id and handed over as the raiser would do it; the rise of
    // m_Contacts from its starting value shows that the entity's contact callback ran, once.
    entity->HandleEvent(static_cast<FEvent*>(event), device, nullptr);
    EXPECT_EQ(entity->m_Contacts, 1);
}

TEST_F(EntityTest, AnEntityWithoutModelIntersectsNothing) {
    FEntity* entity = static_cast<FEntity*>(
        FObject::StaticConstructObject(FEntity::StaticGetClass(), nullptr, FName("plain"), FName::NONE, 0));
    FRay ray;
    // The sevens are markers: a miss must leave both results as the caller set them, so a caller
    // may not read them without checking the return value.
    float distance = 7.0f;
    int part = 7;
    EXPECT_EQ(entity->Intersect(ray, 0.0f, &distance, &part), 0);
    EXPECT_EQ(distance, 7.0f);
    EXPECT_EQ(part, 7);
    entity->Release();
}

// Writes an entity with a known state and reads it into a second one.
TEST_F(EntityTest, ArchiveRoundTripsInBothByteOrders) {
    for (bool little : {false, true}) {
        FTestEntity* owner = Spawn("owner");
        FEntity* source = level->SpawnEntity(FTestEntity::StaticGetClass(), FName("source"), owner,
                                             FVector3(1, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        source->SetPosition(FVector3(1.5f, -2.0f, 3.0f));
        source->SetScale(FVector3(2, 3, 4));
        // Raised on the source so that the comparison of flags below can show that this bit does
        // not come back from the record.
        source->RaiseEntityFlags(FEntity::FLAG_LOADED);
        ByteArchive archive(little);
        archive.OpenForSaving();
        source->Serialize(archive);
        archive.Close();
        ASSERT_FALSE(archive.IsFailed());

        FTestEntity* target = Spawn("target");
        archive.OpenForLoading();
        target->Serialize(archive);
        EXPECT_FALSE(archive.IsFailed());
        // The reader must use up exactly what the writer produced; a field missing on either side
        // would leave the two sizes apart even if the values before it agreed.
        EXPECT_EQ(archive.Tell(), archive.Size());
        EXPECT_EQ(target->GetPosition().x, 1.5f);
        EXPECT_EQ(target->GetPosition().y, -2.0f);
        EXPECT_EQ(target->GetScale().z, 4.0f);
        EXPECT_EQ(target->GetOwner(), owner);
        // The source is still dirty from its setters, while the target must come out with a
        // current transform. The flags are compared before GetTransform is called, because that
        // call would clear the mark itself and hide a transform left stale by loading.
        EXPECT_EQ(target->GetEntityFlags(), source->GetEntityFlags() & ~uint32_t(FEntity::FLAG_LOADED |
                                                                               FEntity::FLAG_TRANSFORM_DIRTY));
        // Read means placed: the transform is current.
        FVector3 origin(0, 0, 0), placed;
        FMatrix4 copy = target->GetTransform();
        FtVec3TransformCoord(&placed, &origin, &copy);
        EXPECT_EQ(placed.x, 1.5f);
        // Clears the level so that the second byte order can spawn the same names again.
        level->Empty();
    }
}

TEST_F(EntityTest, ABrokenRecordChangesNothingAndFailsTheArchive) {
    FTestEntity* owner = Spawn("owner");
    FEntity* source = level->SpawnEntity(FTestEntity::StaticGetClass(), FName("source"), owner, FVector3(9, 9, 9),
                                         FQuaternion(0, 0, 0, 1), -1);
    ByteArchive written(false);
    written.OpenForSaving();
    source->Serialize(written);

    struct Case {
        const char* What;
        size_t Cut;        // bytes kept (0: all)
        bool OwnerIsLevel; // the owner reference names a non-entity
    };
    // The cuts are counted from the end of the record. With just two bytes missing nearly
    // everything has been read, yet the target must stay as it was, so values may be applied only
    // once the whole record has proved good.
    const Case cases[] = {
        {"cut inside the position", written.bytes.size() - 40, false},
        {"cut in the last word", written.bytes.size() - 2, false},
        {"owner is no entity", 0, true},
    };
    for (const Case& c : cases) {
        FTestEntity* target = Spawn("target", 4.0f);
        // Leaves the transform current, so a dirty mark after the failed load would betray a
        // partial write. The target stands at x 4 and the source at 9, which makes a copied
        // position visible too.
        target->UpdateTransform();
        ByteArchive archive(false);
        archive.bytes = written.bytes;
        if (c.Cut) archive.bytes.resize(c.Cut);
        archive.objects = written.objects;
        // The list is copied as bare pointers, so this archive needs a reference of its own to
        // each object besides those held by the first archive.
        for (FObject* object : archive.objects) object->AddRef();
        if (c.OwnerIsLevel) {
            // The only reference written is the owner: point it at the level.
            for (FObject*& object : archive.objects) {
                // Each slot gives back the reference to the old object and takes one on the level,
                // which keeps the counts balanced when the archive's entry is replaced.
                object->Release();
                object = level;
                level->AddRef();
            }
        }
        // Emptied for each case, so that the error counted below was reported by this load.
        log.lines.clear();
        archive.OpenForLoading();
        target->Serialize(archive);
        EXPECT_TRUE(archive.IsFailed()) << c.What;
        EXPECT_EQ(target->GetPosition().x, 4.0f) << c.What;
        EXPECT_EQ(target->GetOwner(), nullptr) << c.What;
        EXPECT_FALSE(target->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY) << c.What;
        EXPECT_GE(Errors(), 1) << c.What;
        target->Destroy(1);
    }
}

// The loader finds the entity's reflected Destroyed bit and skips its callback.
TEST_F(EntityTest, TheLoaderSkipsTheCallbackOfADestroyedEntity) {
    FTestEntity* alive = Spawn("alive");
    FTestEntity* gone = Spawn("gone");
    // Keeps the destroyed entity in memory: the loader must skip it because of its Destroyed bit,
    // not because the object is gone.
    gone->AddRef();
    gone->Destroy(0);
    FObjectLoader* loader = new (nullptr, FName::NONE, FName::NONE, 0) FObjectLoader();
    for (FTestEntity* requester : {alive, gone}) {
        FObjectLoader::Job* job = loader->CreateJob(0);
        job->SetOuter(requester);
        // HandleContact serves as the callback because the test entity counts its runs in
        // m_Contacts.
        job->AddCallback(requester, static_cast<FObject::HANDLER>(&FEntity::HandleContact));
        // The job succeeds for both requesters; a skipped callback is not a failure of the job.
        EXPECT_EQ(loader->ProcessJob(job), 1);
        job->Release();
    }
    EXPECT_EQ(alive->m_Contacts, 1);
    EXPECT_EQ(gone->m_Contacts, 0);
    loader->Exit();
    loader->Release();
    gone->Release();
}

FRay RayAlongZ(float x, float y) {
    FRay ray;
    // Starting at z -5 with a direction of length one, a hit at depth z has the distance z + 5: 3
    // for a quad at -2, and 4.5 for a cube face at -0.5.
    ray.origin = FVector3(x, y, -5);
    ray.direction = FVector3(0, 0, 1);
    return ray;
}

FMatrix4 Shift(float x, float y, float z) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, z);
    return m;
}

// A plain entity at x in the level (the test entity answers picks itself).
FEntity* SpawnPlain(FLevel* level, const char* name, float x = 0.0f) {
    return level->SpawnEntity(FEntity::StaticGetClass(), FName(name), nullptr, FVector3(x, 0, 0),
                              FQuaternion(0, 0, 0, 1), -1);
}

// Gives the entity the model and, unless instance is false, a new instance of its kind.
void ShowModel(FEntity* entity, FModel* model, bool instance) {
    entity->SetModel(model);
    if (!instance) return;
    // The instance class has to match the model's kind, since the tests cast the entity's instance
    // back to that class to reach its parts.
    FClass* kind = model->IsKindOf(FSkeletalModel::StaticGetClass()) ? FSkeletalModelInstance::StaticGetClass()
                                                                      : FSimpleModelInstance::StaticGetClass();
    FModelInstance* own =
        static_cast<FModelInstance*>(FObject::StaticConstructObject(kind, nullptr, FName::NONE, FName::NONE, 0));
    own->Init(model);
    entity->SetModelInstance(own);
    // Gives up the creator's reference; the entity's own reference keeps the instance from here
    // on.
    own->Release();
}

TEST_F(EntityTest, RaysPickTheNearestVisiblePartAsTheEntityShowsIt) {
    TestObjectMaker maker;
    FSimpleModel* crate = BuildCrate(maker);
    FMesh* front = BuildTestQuad(maker, "Front", -0.5f, -0.5f, 0.5f, 0.5f, -2.0f);
    crate->AddPart(FName("Front"), front, nullptr);
    FEntity* entity = SpawnPlain(level, "crate", 3.0f);

    float distance = 0.0f;
    int part = -1;
    EXPECT_EQ(entity->Intersect(RayAlongZ(3, 0), 0.0f, &distance, &part), 0);  // no model yet
    ShowModel(entity, crate, false);
    // The ray meets both the crate's first part and the quad in front of it. The quad wins with
    // part 1, although it was added later, because it is nearer.
    EXPECT_EQ(entity->Intersect(RayAlongZ(3, 0), 0.0f, &distance, &part), 1);
    EXPECT_FLOAT_EQ(distance, 3.0f);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(entity->Intersect(RayAlongZ(0, 0), 0.0f, &distance, &part), 0);
    // Both result pointers may be null when the caller only wants to know whether something was
    // hit.
    EXPECT_EQ(entity->Intersect(RayAlongZ(3, 0), 0.1f, nullptr, nullptr), 1);

    // The instance's flags, mesh and transform decide; the model is left alone.
    ShowModel(entity, crate, true);
    auto* own = static_cast<FSimpleModelInstance*>(entity->GetModelInstance());
    // Hides the quad on the instance alone, so the ray goes on to the cube face behind it and the
    // distance grows from 3 to 4.5.
    own->GetPart(0, 1)->ClearPartFlags(FModel::PART_VISIBLE);
    EXPECT_EQ(entity->Intersect(RayAlongZ(3, 0), 0.0f, &distance, &part), 1);
    EXPECT_FLOAT_EQ(distance, 4.5f);
    EXPECT_EQ(part, 0);
    static_cast<FSimpleModelInstance::SimplePart*>(own->GetPart(0, 0))->SetTransform(Shift(0, 5, 0));
    EXPECT_EQ(entity->Intersect(RayAlongZ(3, 0), 0.0f, &distance, &part), 0);
    EXPECT_EQ(entity->Intersect(RayAlongZ(3, 5), 0.0f, &distance, &part), 1);
    // Part 0 now shows the quad's mesh but keeps its shift of 5 in y, so the ray at y 5 hits at
    // distance 3: mesh and transform are taken from the instance independently.
    own->GetPart(0, 0)->SetMesh(front);
    EXPECT_EQ(entity->Intersect(RayAlongZ(3, 5), 0.0f, &distance, &part), 1);
    EXPECT_FLOAT_EQ(distance, 3.0f);

    // An invisible entity answers only while its level is edited.
    entity->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    // The same ray hit just before, so the cleared visible flag is what makes it miss in this
    // level, which is not being edited.
    EXPECT_EQ(entity->Intersect(RayAlongZ(3, 5), 0.0f, &distance, &part), 0);
    front->Release();
    crate->Release();
}

TEST_F(EntityTest, FrustumsGiveTheFirstVisiblePartInside) {
    TestObjectMaker maker;
    FSimpleModel* crate = BuildCrate(maker);
    FMesh* far = BuildTestQuad(maker, "Far", 20, 20, 21, 21, 0);
    crate->AddPart(FName("Far"), far, nullptr);
    FEntity* entity = SpawnPlain(level, "crate");
    ShowModel(entity, crate, true);
    FFrustum frustum;
    // With the identity matrix the frustum spans -1 to 1 in x and y, so the crate at the origin is
    // inside and the quad at 20 to 21 is outside.
    frustum.FromMatrix(FMatrix4::IDENTITY);
    int part = -1;
    EXPECT_EQ(entity->Intersect(frustum, &part), 1);
    EXPECT_EQ(part, 0);
    entity->GetModelInstance()->GetPart(0, 0)->ClearPartFlags(FModel::PART_VISIBLE);
    part = -1;
    // With part 0 hidden, only the distant quad is left, and the marker -1 must survive the miss.
    EXPECT_EQ(entity->Intersect(frustum, &part), 0);
    EXPECT_EQ(part, -1);
    far->Release();
    crate->Release();
}

TEST_F(EntityTest, ABoneDrawnPartTakesItsPaletteMatrixOrElseTheEntitysTransform) {
    TestObjectMaker maker;
    FSkeletalModel* arm = BuildArm(maker);
    FEntity* entity = SpawnPlain(level, "arm");
    ShowModel(entity, arm, true);
    auto* own = static_cast<FSkeletalModelInstance*>(entity->GetModelInstance());
    auto* hand = static_cast<FSkeletalModelInstance::SkeletalPart*>(own->GetPart(0, 1));
    float distance = 0.0f;
    int part = -1;
    // No palette: the hand's cube sits at the entity's origin.
    EXPECT_EQ(entity->Intersect(RayAlongZ(0, 0), 0.0f, &distance, &part), 1);
    EXPECT_EQ(part, 1);
    EXPECT_FLOAT_EQ(distance, 4.5f);
    EXPECT_EQ(entity->Intersect(RayAlongZ(0, 2), 0.0f, &distance, &part), 1);
    EXPECT_EQ(part, 0);  // only the strip, drawn by the entity's transform
    // A palette entry for its bone lifts it two units.
    ASSERT_TRUE(hand->SetSkinPaletteCount(3));
    // Entry i shifts by i in y, so the entries lift by 0, 1 and 2. The hit on the hand at y 2
    // therefore shows that its bone picks entry 2.
    for (uint32_t i = 0; i < 3; i++) hand->GetSkinPalettePtr()[i] = Shift(0, float(i), 0);
    EXPECT_EQ(entity->Intersect(RayAlongZ(0, 2), 0.0f, &distance, &part), 1);
    EXPECT_EQ(part, 1);
    EXPECT_FLOAT_EQ(distance, 4.5f);
    // A palette too short for the bone: the entity's transform again.
    ASSERT_TRUE(hand->SetSkinPaletteCount(2));
    // Two entries leave index 2 out of range. The hand falls back to the origin, and the ray at y
    // 2 meets only the strip again.
    EXPECT_EQ(entity->Intersect(RayAlongZ(0, 2), 0.0f, &distance, &part), 1);
    EXPECT_EQ(part, 0);
    arm->Release();
}

TEST_F(EntityTest, StopReleasesTheJointsOfASkeletalInstanceAndKeepsTheSlots) {
    TestObjectMaker maker;
    FSkeletalModel* arm = BuildArm(maker);
    FEntity* entity = SpawnPlain(level, "arm");
    ShowModel(entity, arm, true);
    auto* own = static_cast<FSkeletalModelInstance*>(entity->GetModelInstance());
    FJoint* joint = static_cast<FJoint*>(
        FObject::StaticConstructObject(FRevoluteJoint2D::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    // One joint fills two slots, so Stop has to give back a reference for each slot, not one per
    // distinct joint.
    own->SetJointSlot(0, joint);
    own->SetJointSlot(1, joint);
    entity->Stop();
    EXPECT_EQ(own->GetJointSlotCount(), 2);
    EXPECT_EQ(own->GetJointSlot(0), nullptr);
    EXPECT_EQ(own->GetJointSlot(1), nullptr);
    // The one reference left is the test's own; a higher count would mean that a slot was emptied
    // without releasing its joint.
    EXPECT_EQ(joint->GetRefCount(), 1);
    joint->Release();
    arm->Release();
}

TEST_F(EntityTest, AModelReferenceToAnotherClassFailsTheRecord) {
    TestObjectMaker maker;
    FSimpleModel* crate = BuildCrate(maker);
    FTestEntity* source = Spawn("source");
    source->SetModel(crate);
    ByteArchive archive(true);
    archive.OpenForSaving();
    source->Serialize(archive);
    FTestEntity* target = Spawn("target");
    archive.OpenForLoading();
    target->Serialize(archive);
    // The untouched record must load first. It shows that the later failure comes from the swapped
    // reference and not from the bytes, which stay the same.
    EXPECT_FALSE(archive.IsFailed());
    EXPECT_EQ(target->GetModel(), crate);
    // The model's reference is the only one written: point it at the level.
    archive.objects[0]->Release();
    archive.objects[0] = level;
    level->AddRef();
    FTestEntity* other = Spawn("other");
    archive.OpenForLoading();
    other->Serialize(archive);
    EXPECT_TRUE(archive.IsFailed());
    // An object of the wrong class must not be stored through the cast to a model: the record
    // fails and the entity keeps having none.
    EXPECT_EQ(other->GetModel(), nullptr);
    crate->Release();
}

}  // namespace entitytest
