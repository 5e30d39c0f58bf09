/*
 * Checks the level itself: running and stopping with a snapshot, sorting, ticking by state,
 * destruction during a walk, picking, spawning, cloning, particle system uses, emptying and
 * reading damaged records. Entities spawned by the fixture and the physics device write their
 * calls into one journal, so the order between entities and physics can be compared directly.
 * Where a test must act in the middle of a level operation, it sets `m_OnCall` on an entity and
 * does its work inside the recorded call.
 */
#include "engine/app/level.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/app/info.h"
#include "engine/math/frustum.h"
#include "engine/math/ray.h"
#include "support/modules/bytearchive.h"
#include "support/modules/levelworld.h"

namespace leveltest {

using LevelTest = LevelWorld;

// The counterpart of the journal's `With`: keeps, in order, the calls in which `part` does not
// occur. With ".Start" it drops the starts of entities and device alike.
std::vector<std::string> Without(const std::vector<std::string>& calls, const std::string& part) {
    std::vector<std::string> kept;
    for (const std::string& call : calls) {
        if (call.find(part) == std::string::npos) kept.push_back(call);
    }
    return kept;
}

TEST_F(LevelTest, AFullRunReturnsEveryEntityToItsStartAndDropsWhatTheRunSpawned) {
    level->EnableEditor(1);
    // Spawned as b, a, info, so the sort at Start has to change the list. Order 10 ties a with b
    // and x decides, 1 before 2, while 50 puts info last.
    FTestEntity* b = Spawn("b", 2.0f, 10);
    FTestEntity* a = Spawn("a", 1.0f, 10);
    Spawn("info", 0.0f, 50);
    level->EnableEditor(0);
    Calls().clear();
    level->Start();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "info"}));
    EXPECT_EQ(level->GetStartedCount(), 3);
    EXPECT_EQ(Without(Calls(), ".Start") , (std::vector<std::string>{
        "Game:FTestPhysicsDevice.AddEntity(a)", "Game:FTestPhysicsDevice.AddEntity(b)",
        "Game:FTestPhysicsDevice.AddEntity(info)"}));
    // The device starts after the entities, which are started in sorted order.
    EXPECT_EQ(TestJournal::Get().With(".Start"), (std::vector<std::string>{
        "entity:a.Start", "entity:b.Start", "entity:info.Start", "Game:FTestPhysicsDevice.Start"}));

    a->SetPosition(FVector3(5, 6, 7));
    b->SetPosition(FVector3(-1, 0, 0));
    // Spawned after the snapshot was taken, so the restore does not know it and has to drop it.
    FTestEntity* late = Spawn("late", 3.0f);
    level->Tick(0.5f, nullptr, 0);
    Calls().clear();
    level->Stop();
    // The device stops before the entities are told and is reset after the last of them. late
    // still gets its Stop like the others and is destroyed only afterwards.
    EXPECT_EQ(Calls(), (std::vector<std::string>{
        "Game:FTestPhysicsDevice.Stop", "entity:a.Stop", "entity:b.Stop", "entity:info.Stop", "entity:late.Stop",
        "Game:FTestPhysicsDevice.Reset", "entity:late.Destroyed", "Game:FTestPhysicsDevice.RemoveEntity(late)"}));
    // The snapshot was taken before the sort: the order comes back too.
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "a", "info"}));
    // Read through the pointer from before the run: the restore puts the old values back into the
    // living object and does not replace it.
    EXPECT_EQ(a->GetPosition().x, 1.0f);
    EXPECT_EQ(a->GetPosition().z, 0.0f);
    EXPECT_EQ(b->GetPosition().x, 2.0f);
    EXPECT_EQ(level->GetStartedCount(), 0);
    EXPECT_EQ(level->GetSnapshot().GetData(), nullptr);
    EXPECT_FALSE(level->GetLevelFlags() & FLevel::LEVEL_RESTORING);
    EXPECT_EQ(a->GetLevel(), level);
    (void)late;
}

TEST_F(LevelTest, StartSortsBySortOrderClassPositionAndName) {
    level->EnableEditor(1);
    struct Case {
        const char* Name;
        float X, Y;
        int32_t Order;
    };
    // first leads with order -1. Among the four with order 10, p1 has the smallest x, p2 has x 1
    // but the smaller y, and p3 and z share (1, 1), so the name decides. info follows with order
    // 50.
    const Case cases[] = {
        {"info", 0, 0, 50}, {"p3", 1, 1, 10}, {"p2", 1, 0, 10}, {"p1", 0, 5, 10}, {"z", 1, 1, 10}, {"first", 9, 9, -1},
    };
    for (const Case& c : cases) {
        FTestEntity* entity = Spawn(c.Name, c.X, c.Order);
        // Spawn takes x only, so y is set here, before Start sorts.
        entity->SetPosition(FVector3(c.X, c.Y, 0));
    }
    level->Start();
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", "p1", "p2", "p3", "z", "info"}));
}

TEST_F(LevelTest, EachStateTicksOnlyItsEntities) {
    Spawn("run");
    FTestEntity* editor = Spawn("editor");
    // editor and pause each swap the run bit for the bit of their own state, so a tick in the
    // wrong state would show in the journal.
    editor->ClearEntityFlags(FEntity::FLAG_TICK_RUN);
    editor->RaiseEntityFlags(FEntity::FLAG_TICK_EDITOR);
    FTestEntity* pause = Spawn("pause");
    pause->ClearEntityFlags(FEntity::FLAG_TICK_RUN);
    pause->RaiseEntityFlags(FEntity::FLAG_TICK_PAUSE);
    FTestEntity* untickable = Spawn("untickable");
    // Its run bit stays set, so its absence from the first tick shows that the state bit does
    // nothing without FLAG_TICKABLE.
    untickable->ClearEntityFlags(FEntity::FLAG_TICKABLE);

    Calls().clear();
    level->Tick(0.1f, nullptr, 0);
    // Without split mode a single Tick does the whole physics step, and the entities tick after
    // the results are in.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Game:FTestPhysicsDevice.Simulate",
                                                 "Game:FTestPhysicsDevice.CheckSimulation(1)",
                                                 "Game:FTestPhysicsDevice.FetchResults", "entity:run.Tick"}));
    level->Pause();
    Calls().clear();
    // An argument of 0 only marks the entity. It is the one with the pause bit, so the paused tick
    // finds nothing to call.
    pause->Destroy(0);
    level->Tick(0.1f, nullptr, 0);
    // Paused: no physics, and no cleanup either.
    EXPECT_TRUE(TestJournal::Get().With(".Tick").empty());
    EXPECT_EQ(level->GetEntityCount(), 4);
    level->Resume();
    level->EnableEditor(1);
    Calls().clear();
    level->Tick(0.1f, nullptr, 0);
    // The marked entity goes at the end of the editor step.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"entity:editor.Tick", "Game:FTestPhysicsDevice.RemoveEntity(pause)"}));
    EXPECT_EQ(level->GetEntityCount(), 3);
}

TEST_F(LevelTest, SplitModeStepsThePhysicsAroundTheTick) {
    level->SetLevelFlags(FLevel::LEVEL_SPLIT);
    Calls().clear();
    level->PreTick(0.1f);
    level->Tick(0.1f, nullptr, 0);
    level->PostTick(0.1f);
    // The level has no entities here, so Tick adds nothing of its own: the check and fetch come
    // from PreTick, the new simulation from PostTick.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Game:FTestPhysicsDevice.CheckSimulation(1)",
                                                 "Game:FTestPhysicsDevice.FetchResults",
                                                 "Game:FTestPhysicsDevice.Simulate"}));
    // The split flag is still set, yet the editor state alone is enough to keep the physics still.
    level->EnableEditor(1);
    Calls().clear();
    level->PreTick(0.1f);
    level->PostTick(0.1f);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(LevelTest, ADestroyInsideATickWaitsForTheWalkToEnd) {
    // a destroys b and c immediately and spawns d; the walk still ends inside the list.
    FTestEntity* a = Spawn("a");
    Spawn("b");
    Spawn("c");
    a->m_OnCall = [](FTestEntity* entity, const std::string& call) {
        // Acts on the first tick only. In the second tick index 1 would be d, and index 2 would
        // not exist.
        if (call != "Tick" || entity->m_Ticks != 1) return;
        FLevel* level = entity->GetLevel();
        EXPECT_EQ(level->GetEntity(1)->Destroy(1), 1);
        // c is still at index 2 because b, though destroyed, has not left the list.
        EXPECT_EQ(level->GetEntity(2)->Destroy(1), 1);
        // Still listed, marked, until the walk ends.
        EXPECT_EQ(level->GetEntityCount(), 3);
        // The index -1 appends, so d stands behind the entities already in the list.
        level->SpawnEntity(FTestEntity::StaticGetClass(), FName("d"), nullptr, FVector3(0, 0, 0),
                           FQuaternion(0, 0, 0, 1), -1);
    };
    Calls().clear();
    level->Tick(0.1f, nullptr, 0);
    // b and c are marked before the walk reaches them, and d joins while the walk is on; none of
    // them is ticked this time.
    EXPECT_EQ(TestJournal::Get().With(".Tick"), (std::vector<std::string>{"entity:a.Tick"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "d"}));
    level->Tick(0.1f, nullptr, 0);
    // The journal was not cleared in between, so the first a.Tick is the one from the earlier
    // step.
    EXPECT_EQ(TestJournal::Get().With(".Tick"),
              (std::vector<std::string>{"entity:a.Tick", "entity:a.Tick", "entity:d.Tick"}));
}

TEST_F(LevelTest, AMarkedEntityIsSkippedByIteratorAndPicking) {
    FTestEntity* a = Spawn("a");
    FTestEntity* b = Spawn("b");
    // These two fields set what the entities answer to a ray, so the default ray will do.
    a->m_Hits = b->m_Hits = 1;
    a->m_HitDistance = b->m_HitDistance = 2.0f;
    FRay ray;
    float distance = 0;
    // Equal distances: the later entity in the list.
    EXPECT_EQ(level->PickEntity(ray, 0.0f, &distance, 0), b);
    EXPECT_EQ(distance, 2.0f);
    // Now a is nearer, 1 against 2, and wins although b comes later in the list.
    a->m_HitDistance = 1.0f;
    EXPECT_EQ(level->PickEntity(ray, 0.0f, &distance, 0), a);
    // b marked but not yet removed.
    b->Destroy(0);
    // a is made to miss while b would still report a hit at 2, so a null result means that b was
    // passed over for its mark.
    a->m_Hits = 0;
    EXPECT_EQ(level->GetEntityCount(), 2);
    EXPECT_EQ(level->PickEntity(ray, 0.0f, &distance, 0), nullptr);
    // Without a hit the distance becomes the largest float; the 1 from the previous pick does not
    // stay behind.
    EXPECT_EQ(distance, 3.4028235e38f);
    int seen = 0;
    // The iterator turns false at its end. It passes over b, which GetEntityCount still counts, so
    // the two can disagree until the next clean-up.
    for (FLevel::Iterator it = level->Begin(FEntity::StaticGetClass(), 0xFFFFFFFFu); it; ++it) {
        EXPECT_EQ(*it, a);
        seen++;
    }
    EXPECT_EQ(seen, 1);
    // Hidden entities only on request.
    a->m_Hits = 1;
    a->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    EXPECT_EQ(level->PickEntity(ray, 0.0f, nullptr, 0), nullptr);
    EXPECT_EQ(level->PickEntity(ray, 0.0f, nullptr, 1), a);
    FTArray<FEntity*> found;
    FFrustum frustum;
    // The number found is returned as well as stored in the array. The last argument lets the
    // hidden a in.
    EXPECT_EQ(level->PickEntities(frustum, found, 1), 1);
    ASSERT_EQ(found.GetCount(), 1);
    EXPECT_EQ(found[0], a);
}

TEST_F(LevelTest, SpawningASpawnsAtTheIndexAndRefusesWhatIsNoEntity) {
    Spawn("a");
    Spawn("c");
    // Index 1 puts b in front of c, which moves up by one.
    FEntity* b = level->SpawnEntity(FTestEntity::StaticGetClass(), FName("b"), nullptr, FVector3(0, 0, 0),
                                    FQuaternion(0, 0, 0, 1), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(b->GetStorage(), FName("Puzzle"));
    // The one reference is the level's, so the returned pointer is borrowed and the caller must
    // not release it.
    EXPECT_EQ(b->GetRefCount(), 1);
    // The cast selects the overload that takes an entity. A null there is refused without a
    // message, as the single error counted below comes from the class that is no entity.
    EXPECT_EQ(level->SpawnEntity(static_cast<FEntity*>(nullptr), nullptr, FVector3(0, 0, 0),
                                 FQuaternion(0, 0, 0, 1), -1),
              nullptr);
    EXPECT_EQ(level->SpawnEntity(FLevel::StaticGetClass(), FName("x"), nullptr, FVector3(0, 0, 0),
                                 FQuaternion(0, 0, 0, 1), -1),
              nullptr);
    EXPECT_EQ(Errors(), 1);
    // The message names the class as it is (a narrow name in a wide text).
    EXPECT_EQ(log.Count(FTextDevice::FORMAT_ERROR, L"Level: \"FLevel\" is not an entity class."), 1);
    // The entity class itself is an entity class.
    EXPECT_NE(level->SpawnEntity(FEntity::StaticGetClass(), FName("plain"), nullptr, FVector3(0, 0, 0),
                                 FQuaternion(0, 0, 0, 1), -1),
              nullptr);
    // a, b, c and plain: the two refused calls left nothing in the list.
    EXPECT_EQ(level->GetEntityCount(), 4);
}

TEST_F(LevelTest, CloneEntityCopiesOnlyEntitiesOfThisLevel) {
    FTestEntity* a = Spawn("a", 4.0f);
    Calls().clear();
    FEntity* copy = level->CloneEntity(a, FName("copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPosition().x, 4.0f);
    EXPECT_EQ(copy->GetLevel(), level);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "copy"}));
    // The clone is told that it was spawned, and the original hears nothing.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"entity:copy.Spawned"}));
    // Constructed with no outer, it belongs to no level, so this level refuses to clone it.
    FEntity* stranger = static_cast<FEntity*>(
        FObject::StaticConstructObject(FTestEntity::StaticGetClass(), nullptr, FName("s"), FName::NONE, 0));
    EXPECT_EQ(level->CloneEntity(stranger, FName("x")), nullptr);
    EXPECT_EQ(level->CloneEntity(nullptr, FName("x")), nullptr);
    stranger->Release();
}

TEST_F(LevelTest, PostLoadAdoptsOrphansAndDropsEmptyEntries) {
    FTestEntity* orphan = Spawn("orphan");
    Spawn("second");
    ByteArchive archive(false);
    archive.OpenForSaving();
    level->Serialize(archive);
    // The second entry becomes a null reference; it sits before the particle count and the camera.
    size_t second = archive.bytes.size() - 12;
    for (size_t i = 0; i < 4; i++) archive.bytes[second + i] = 0;
    // With no outer the entity has no level, which is the state that PostLoad has to mend.
    orphan->SetOuter(nullptr);
    FLevel* target = new (nullptr, FName("Target"), FName("Puzzle"), 0) FLevel();
    archive.OpenForLoading();
    target->Serialize(archive);
    ASSERT_FALSE(archive.IsFailed());
    // Reading keeps the null entry in its place. Until PostLoad has run, code that walks the list
    // has to expect nulls.
    ASSERT_EQ(target->GetEntityCount(), 2);
    EXPECT_EQ(target->GetEntity(1), nullptr);
    target->PostLoad();
    ASSERT_EQ(target->GetEntityCount(), 1);
    // The same object and not a copy: this archive's references lead back to the living objects.
    EXPECT_EQ(target->GetEntity(0), orphan);
    EXPECT_EQ(orphan->GetLevel(), target);
    target->Release();
}

TEST_F(LevelTest, AParticleSystemAddedTwiceIsListedOnce) {
    FObject* system = FObject::StaticConstructObject(FObject::StaticGetClass(), nullptr, FName("sparks"),
                                                     FName::NONE, 0);
    level->AddParticleSystem(system);
    level->AddParticleSystem(system);
    ASSERT_EQ(level->GetParticleSystems().GetCount(), 1);
    EXPECT_EQ(level->GetParticleSystems()[0].UseCount, 2);
    // The test's reference and one from the list: a second use raises UseCount but takes no
    // further reference.
    EXPECT_EQ(system->GetRefCount(), 2);
    level->RemoveParticleSystem(system);
    // The first removal only lowers the use count from 2 to 1; the entry goes with the last use.
    EXPECT_EQ(level->GetParticleSystems().GetCount(), 1);
    level->RemoveParticleSystem(system);
    EXPECT_EQ(level->GetParticleSystems().GetCount(), 0);
    EXPECT_EQ(system->GetRefCount(), 1);
    system->Release();
}

// A user of a particle system as parts are: it adds the system to its
// level when made, holding the level, and in its Destroyed removes it and
// lets the level go.
struct ParticleUser {
    FLevel* Level = nullptr;  // counted
    FObject* System = nullptr;
};
// Kept outside the entities because the callback captures nothing. The keys are plain addresses
// that may outlive their entities, so the test clears the map at its start and end.
std::map<const FEntity*, ParticleUser>& ParticleUsers() {
    static std::map<const FEntity*, ParticleUser> users;
    return users;
}
// Registers one use and replaces the entity's `m_OnCall`. A later call for the same address
// overwrites the old entry.
void UseParticles(FTestEntity* entity, FObject* system) {
    FLevel* level = entity->GetLevel();
    level->AddParticleSystem(system);
    level->AddRef();
    ParticleUsers()[entity] = ParticleUser{level, system};
    entity->m_OnCall = [](FTestEntity* self, const std::string& call) {
        if (call != "Destroyed") return;
        ParticleUser& user = ParticleUsers()[self];
        // The system is removed first, while the counted reference still keeps the level alive.
        // The release leaves the pointer null, so an entity that is restored and destroyed again
        // gives nothing up twice.
        if (user.Level) user.Level->RemoveParticleSystem(user.System);
        FtSafeRelease(user.Level);
    };
}
// Returns 0 for a system that is not listed, so a dropped entry reads the same as no use.
int32_t Uses(FLevel* level, FObject* system) {
    const FTArray<FLevel::ParticleEntry>& systems = level->GetParticleSystems();
    for (int i = 0; i < systems.GetCount(); i++) {
        if (systems[i].pSystem == system) return systems[i].UseCount;
    }
    return 0;
}

// An entity destroyed during a run gives its use of the particle system up;
// Stop brings the entity back, and the list with the use counted, but not
// the entity's own hold: the level holds the use for it from then on, gives
// it up whenever the entity is destroyed and ends the hold when that happens
// outside a run. An entity the run spawned and destroyed is not brought
// back; emptying the level drops what it held.
TEST_F(LevelTest, AUseGivenUpByADestructionInARunIsKeptUntilTheEntityIsDestroyedOutsideOne) {
    ParticleUsers().clear();
    FObject* system = FObject::StaticConstructObject(FObject::StaticGetClass(), nullptr, FName("sparks"),
                                                     FName::NONE, 0);
    FTestEntity* a = Spawn("a");
    FTestEntity* b = Spawn("b");
    UseParticles(a, system);
    UseParticles(b, system);
    ASSERT_EQ(Uses(level, system), 2);
    // In the second run a has no use of its own any more. The fall from 2 to 1 then comes from the
    // level giving up the use it keeps for a.
    for (int run = 0; run < 2; run++) {
        level->Start();
        FTestEntity* late = Spawn("late");
        // a and b make two uses and late the third; destroying late brings the count back to 2 at
        // once.
        UseParticles(late, system);
        EXPECT_EQ(Uses(level, system), 3) << run;
        EXPECT_EQ(late->Destroy(1), 1);
        EXPECT_EQ(Uses(level, system), 2) << run;
        // Only marked, yet its use is already gone before the Tick below takes it off the list.
        EXPECT_EQ(a->Destroy(0), 1);
        EXPECT_EQ(Uses(level, system), 1) << run;
        level->Tick(0.1f, nullptr, 0);
        EXPECT_EQ(Names(), (std::vector<std::string>{"b"})) << run;
        // One hold, for a alone. late was destroyed in this run too, but Stop will not bring it
        // back, so nothing is kept for it.
        EXPECT_EQ(level->GetParticleHoldCount(), 1) << run;
        level->Stop();
        EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"})) << run;
        EXPECT_EQ(Uses(level, system), 2) << run;
        EXPECT_EQ(level->GetParticleHoldCount(), 1) << run;
    }
    EXPECT_EQ(ParticleUsers()[a].Level, nullptr) << "a gave its own hold up in the first run";
    // No run is on, so nothing can bring a back, and the level ends its hold along with the use.
    EXPECT_EQ(a->Destroy(1), 1);
    EXPECT_EQ(Uses(level, system), 1);
    EXPECT_EQ(level->GetParticleHoldCount(), 0);
    // b was not destroyed before and still has its own use. It is the last one, so the entry goes
    // and the list's reference with it.
    EXPECT_EQ(b->Destroy(1), 1);
    EXPECT_EQ(level->GetParticleSystems().GetCount(), 0);
    EXPECT_EQ(system->GetRefCount(), 1);

    // Emptied with a hold: the level lets go of the system and the entity.
    FTestEntity* c = Spawn("c");
    UseParticles(c, system);
    // Keeps c readable after Empty, where a count of 1 shows that neither the list nor the hold
    // kept a reference.
    c->AddRef();
    level->Start();
    EXPECT_EQ(c->Destroy(1), 1);
    EXPECT_EQ(level->GetParticleHoldCount(), 1);
    level->Stop();
    level->Empty();
    EXPECT_EQ(level->GetParticleHoldCount(), 0);
    EXPECT_EQ(system->GetRefCount(), 1);
    EXPECT_EQ(c->GetRefCount(), 1);
    c->Release();
    system->Release();
    ParticleUsers().clear();
}

TEST_F(LevelTest, ALevelWithoutGameRunsWithoutDevices) {
    // The game's reference goes here; the level lives on through the one the fixture holds.
    game->SetLevel(nullptr);
    EXPECT_EQ(level->GetGame(), nullptr);
    Spawn("a");
    Calls().clear();
    level->Start();
    level->Pause();
    level->Resume();
    level->Tick(0.1f, nullptr, 0);
    level->Stop();
    // Start, pause, resume, tick and stop all have to manage without a game, and none of them
    // reached the physics device.
    EXPECT_TRUE(TestJournal::Get().With("FTestPhysicsDevice").empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"a"}));
}

TEST_F(LevelTest, AnEntityThatOutlivesItsLevelHasNoLevel) {
    FLevel* other = new (nullptr, FName("Other"), FName("Puzzle"), 0) FLevel();
    FEntity* kept = other->SpawnEntity(FTestEntity::StaticGetClass(), FName("kept"), nullptr, FVector3(0, 0, 0),
                                       FQuaternion(0, 0, 0, 1), -1);
    kept->AddRef();
    // This was the only reference, so the level goes, while the one just added keeps the entity.
    other->Release();
    EXPECT_EQ(kept->GetLevel(), nullptr);
    // Returns 0 because there is no level left to take the entity from.
    EXPECT_EQ(kept->Destroy(1), 0);
    kept->Release();
}

TEST_F(LevelTest, EmptyingDestroysEachEntityOnceAndLetsItGoOfTheLevel) {
    // a's Destroyed destroys its partner b, as parts destroy what is joined to them.
    FTestEntity* a = Spawn("a");
    Spawn("b");
    FTestEntity* kept = Spawn("kept");
    FTestEntity* early = Spawn("early");
    a->m_OnCall = [](FTestEntity* entity, const std::string& call) {
        if (call == "Destroyed") {
            // b is still found at index 1 while the emptying is under way. Its Destroyed then
            // comes from here, and the emptying must not call it a second time.
            EXPECT_EQ(entity->GetLevel()->GetEntity(1)->Destroy(0), 1);
        }
    };
    // Destroyed before, still listed until the next clean-up.
    EXPECT_EQ(level->DestroyEntity(early, 0), 1);
    kept->AddRef();
    Calls().clear();
    level->Empty();
    EXPECT_EQ(TestJournal::Get().With(".Destroyed"),
              (std::vector<std::string>{"entity:a.Destroyed", "entity:b.Destroyed", "entity:kept.Destroyed"}));
    EXPECT_EQ(TestJournal::Get().With("RemoveEntity"),
              (std::vector<std::string>{"Game:FTestPhysicsDevice.RemoveEntity(a)", "Game:FTestPhysicsDevice.RemoveEntity(b)",
                                        "Game:FTestPhysicsDevice.RemoveEntity(kept)",
                                        "Game:FTestPhysicsDevice.RemoveEntity(early)"}));
    EXPECT_EQ(level->GetEntityCount(), 0);
    // What outlives the emptying is marked destroyed (pending work for it is
    // skipped) and no longer reaches the level.
    EXPECT_TRUE(kept->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    EXPECT_EQ(kept->GetLevel(), nullptr);
    EXPECT_EQ(kept->Destroy(1), 0);
    kept->Release();
}

// A level record written by a level, then damaged.
TEST_F(LevelTest, DamagedLevelBytesLeaveTheLevelEmpty) {
    Spawn("a");
    Spawn("b");
    ByteArchive written(false);
    written.OpenForSaving();
    level->Serialize(written);
    // The count is followed by the two entries, the particle count and the camera.
    size_t countAt = written.bytes.size() - 4 * 5;
    struct Case {
        const char* What;
        int Damage;  // 0 cut, 1 huge count, 2 entry is no entity
    };
    const Case cases[] = {{"cut short", 0}, {"huge count", 1}, {"entry is the level", 2}};
    for (const Case& c : cases) {
        ByteArchive archive(false);
        archive.bytes = written.bytes;
        archive.objects = written.objects;
        // The copied table holds the same pointers, and a table owns one reference per slot, so
        // the copy needs references of its own.
        for (FObject* object : archive.objects) object->AddRef();
        // Six bytes take the camera and half of the particle count. The entity count and both
        // entries are still whole, so the read fails late and has to drop entries it had already
        // read.
        if (c.Damage == 0) archive.bytes.resize(archive.bytes.size() - 6);
        if (c.Damage == 1) {
            // Changes only the first byte of the count. In either byte order the record then
            // promises far more entries than the two it has.
            archive.bytes[countAt] = 0x7F;
        }
        if (c.Damage == 2) {
            // The level is a valid object but no entity, so the reference can be resolved and must
            // be refused for its class. The slot's reference moves along with the pointer.
            archive.objects[0]->Release();
            archive.objects[0] = level;
            level->AddRef();
        }
        FLevel* target = new (nullptr, FName("Target"), FName("Other"), 0) FLevel();
        log.lines.clear();
        archive.OpenForLoading();
        target->Serialize(archive);
        EXPECT_TRUE(archive.IsFailed()) << c.What;
        EXPECT_EQ(target->GetEntityCount(), 0) << c.What;
        EXPECT_GE(Errors(), 1) << c.What;
        target->Release();
    }
}

}  // namespace leveltest
