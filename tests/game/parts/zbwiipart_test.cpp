// The part base: its state after construction through its class, a run's
// start and stop, trigger contacts, loose parts, the highlight's first
// colour, the pick rules of its ray test and the load job's helper.
#include "game/parts/zbwiipart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/mesh.h"
#include "engine/math/random.h"
#include "engine/math/ray.h"
#include "engine/render/zbwiirenderer.h"
#include "game/app/zbwiigame.h"
#include "support/game/partdouble.h"

namespace zbwiiparttest {

// The fixture owns one PartWorld per test through a plain pointer. GoogleTest runs TearDown even
// after a failed ASSERT has left the test body, so the world is still deleted then.
class PartTest : public ::testing::Test {
protected:
    void SetUp() override { world = new PartWorld(); }
    void TearDown() override { delete world; }
    // Narrows the shared journal to its damping entries. The journal outlives a single call, so a
    // test that compares the whole list has to clear it just before the step it looks at.
    static std::vector<std::string> Physics() { return TestJournal::Get().With("Damping"); }
    PartWorld* world = nullptr;
};

TEST_F(PartTest, APartMadeThroughItsClassStartsWithTheDefaults) {
    // Made straight from its class, without a level or a spawn, so the values below come from
    // construction alone. The caller holds the reference and gives it back with Release at the
    // end.
    ZBWiiPart* part = static_cast<ZBWiiPart*>(
        FObject::StaticConstructObject(ZBWiiPart::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    ASSERT_NE(part, nullptr);
    // Two bits are up from the start, 0x4 and 0x80000. Comparing the whole word also catches an
    // extra bit that a new default would bring in.
    EXPECT_EQ(part->GetPartFlags(), 0x80004u);
    EXPECT_EQ(part->GetPartInteractiveFlags(), 0u);
    EXPECT_EQ(part->GetSortOrder(), 10);
    EXPECT_EQ(part->GetPositionGridSize().x, 0.25f);
    EXPECT_EQ(part->GetPositionGridSize().y, 0.25f);
    EXPECT_EQ(part->GetRotationGridSize(), 2.0f);
    EXPECT_EQ(part->GetScaleGridSize().x, 0.1f);
    EXPECT_EQ(part->GetLinearDamping(), 0.97f);
    EXPECT_EQ(part->GetAngularDamping(), 0.97f);
    EXPECT_EQ(part->GetInflateFactor(), 0.0f);
    // Minus one stands for none here, as it does for the highlight's bone and the hit slot below.
    // Zero would not do, because connect slots are counted from zero.
    EXPECT_EQ(part->GetTriggerIdentity(), -1);
    EXPECT_EQ(part->GetConnectSlotCount(), 0);
    EXPECT_EQ(part->GetHighlight().Bone, -1);
    EXPECT_EQ(part->GetHighlight().Scale.x, 1.0f);
    EXPECT_EQ(part->GetHighlight().Shader, nullptr);
    EXPECT_EQ(part->GetDescription(), nullptr);
    EXPECT_EQ(part->GetColorShader(0), nullptr);
    EXPECT_EQ(part->GetHitSlot(), -1);
    EXPECT_FALSE(part->IsLoose());
    EXPECT_FALSE(part->IsLogicPart());
    EXPECT_FALSE(part->IsBroken());
    // The producer's copy arrives with the play mode.
    EXPECT_EQ(part->ProducerClone(), nullptr);
    part->Release();
}

TEST_F(PartTest, AProducerTemplateIsHiddenAndATriggerOnlyDuringTheRun) {
    ZBWiiTestPart* part = world->Spawn("Template", FVector2(0, 0));
    part->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    // The two dampings differ from each other and from the default 0.97, so a swapped pair or an
    // untouched default would show in the journal. Both are exact in binary and print without
    // rounding.
    part->SetDamping(0.5f, 0.25f);
    // Leaves an interaction record with player bit 2 behind, so that the zero read after Start
    // proves that Start clears the record.
    part->InteractionStart({2, 1, 1, 0});
    // Cleared after the setup, so that the list compared below holds just what Start sends to the
    // physics device.
    TestJournal::Get().Clear();
    part->Start();
    EXPECT_EQ(Physics(), (std::vector<std::string>{
                             "Zorbix Wii:FTestPhysicsDevice.SetLinearDamping(Template,-1,0.5)",
                             "Zorbix Wii:FTestPhysicsDevice.SetAngularDamping(Template,-1,0.25)",
                         }));
    // Start keeps the flags it found before it adds the trigger bit. The saved word therefore
    // shows the defaults while the live word already has the bit.
    EXPECT_EQ(part->GetSavedPhysicsFlags(), uint32_t(FEntity::DEFAULT_PHYSICS_FLAGS));
    EXPECT_NE(part->GetEntityPhysicsFlags() & FEntity::PHYSICS_TRIGGER, 0u);
    EXPECT_FALSE(part->IsVisible());
    EXPECT_EQ(part->GetInteractive().PlayerBit, 0u);
    // Whatever happened during the run, Stop shows it again without the trigger flag.
    part->Show(0);
    part->Stop();
    EXPECT_TRUE(part->IsVisible());
    EXPECT_EQ(part->GetEntityPhysicsFlags() & FEntity::PHYSICS_TRIGGER, 0u);

    // A part that is no template keeps its look through a run.
    ZBWiiTestPart* plain = world->Spawn("Plain", FVector2(2, 0));
    plain->Start();
    EXPECT_TRUE(plain->IsVisible());
    EXPECT_EQ(plain->GetEntityPhysicsFlags() & FEntity::PHYSICS_TRIGGER, 0u);
    plain->Stop();
}

TEST_F(PartTest, TheTriggerCountNeverFallsBelowZero) {
    struct Case {
        const char* what;
        std::vector<uint32_t> states;
        int32_t count;
    };
    // State 1 counts a part in, 3 counts one out, and 2 and 0 leave the count alone. The order
    // matters in the fourth case: 3 on an empty sensor stays at 0 and the following 1 gives 1,
    // where a plain sum would end at 0.
    const Case cases[] = {
        {"leave without enter", {3}, 0},
        {"enter, stay, leave", {1, 2, 3}, 0},
        {"two enter, one leaves", {1, 1, 3}, 1},
        {"leave, then enter", {3, 1}, 1},
        {"a contact record", {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiTestPart* part = world->Spawn("Sensor", FVector2(0, 0));
        for (uint32_t state : c.states) {
            FPhysicsDevice::Trigger trigger;
            trigger.State = state;
            part->Trigger(nullptr, &trigger);
        }
        // A missing trigger record must be accepted and leave the count as the states made it.
        part->Trigger(nullptr, nullptr);
        EXPECT_EQ(part->GetTriggerCount(), c.count);
        // A run starts and ends with no contact inside.
        part->Start();
        EXPECT_EQ(part->GetTriggerCount(), 0);
        part->Stop();
        // Takes this case's sensor out of the level before the next one of the same name is
        // spawned.
        world->level->Empty();
    }
}

TEST_F(PartTest, AConnectedLogicOrInfoSlotKeepsThePartFixed) {
    struct Case {
        const char* slot;
        bool connected;
        bool looseAfterLoose1;
    };
    // The rows separate the two conditions. A free Logic slot does not fix the part, and neither
    // does a joined Rope slot; it takes a join and one of the two group names together.
    const Case cases[] = {
        {"Logic", true, false}, {"Info", true, false}, {"Logic", false, true}, {"Rope", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slot) + (c.connected ? " connected" : " free"));
        ZBWiiTestPart* a = world->Spawn("A", FVector2(0, 0));
        ZBWiiTestPart* b = world->Spawn("B", FVector2(2, 0));
        // A socket on one side and a plug of the same group on the other, because two slots of the
        // same kind do not pair.
        a->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName(c.slot), -1);
        b->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName(c.slot), -1);
        a->Loose(1);
        EXPECT_TRUE(a->IsLoose());
        if (c.connected) {
            ASSERT_EQ(a->Connect(0, 0, b, ZBWiiPart::SLOT_CONNECTED), 1);
            // Connect's CheckLoose already fixed a part with a logic partner.
            EXPECT_EQ(a->IsLoose(), c.looseAfterLoose1);
        }
        // Asked again after the join, because Loose(1) is itself a request that the slots can
        // overrule. Without that rule a part already fixed by Connect would come loose here.
        a->Loose(1);
        EXPECT_EQ(a->IsLoose(), c.looseAfterLoose1);
        a->Loose(0);
        EXPECT_FALSE(a->IsLoose());
        // A's side of the join is freed by hand before the level lets both parts go, so A holds no
        // partner when it is removed.
        a->ConnectSlot(0, nullptr, -1, ZBWiiPart::SLOT_FREE);
        world->level->Empty();
    }
}

TEST_F(PartTest, TheHighlightStartsOnAnAllowedPlayerAndTheFirstOneInAHelpLevel) {
    ZBWiiTestPart* part = world->Spawn("Lamp", FVector2(0, 0));
    // Without allowed players nothing changes.
    part->RandomHighlighter();
    EXPECT_EQ(part->GetHighlight().ForceSwitch, 0);

    // Bits 1 and 3 are set, so players 1 and 3 are allowed and the gaps at 0 and 2 show whether a
    // draw is mapped to an allowed player or used directly as an index.
    part->SetPartInteractiveFlags(0b1010);
    for (uint64_t seed = 1; seed <= 4; seed++) {
        FtSeedRand(seed);
        // Repeats the draw the part is about to make: one random number modulo the two allowed
        // players. The same seed is set again afterwards so that the part receives that very
        // number.
        const int32_t pick = FtRand() % 2;
        FtSeedRand(seed);
        part->RandomHighlighter();
        // A pick of 0 means the first allowed player, 1, with player 3's colour as the target; a
        // pick of 1 swaps the two.
        const int32_t player = pick == 0 ? 1 : 3;
        const int32_t other = pick == 0 ? 3 : 1;
        EXPECT_EQ(part->GetHighlight().ColorIndex, player);
        EXPECT_EQ(part->GetHighlight().TargetColor.x, ZBWiiRenderer::StaticPlayerColor(other).x);
        EXPECT_EQ(part->GetHighlight().TargetColor.y, ZBWiiRenderer::StaticPlayerColor(other).y);
        EXPECT_EQ(part->GetHighlight().ForceSwitch, 1);
        EXPECT_EQ(part->GetHighlight().Switched, 0);
    }

    FLevel* help = new (nullptr, FName("Help"), FName::NONE, 0) FLevel();
    world->game->SetHelpLevel(help);
    // The test drops its own reference once the game has the level, so the game's hold has to keep
    // it alive through the loop below.
    help->Release();
    for (uint64_t seed = 1; seed <= 4; seed++) {
        FtSeedRand(seed);
        part->RandomHighlighter();
        // The same four seeds as before, but the start no longer depends on the draw: it is player
        // 1 each time.
        EXPECT_EQ(part->GetHighlight().ColorIndex, 1);
        // Yellow: the colour of player 3, the next allowed one.
        EXPECT_EQ(part->GetHighlight().TargetColor.x, 1.0f);
        EXPECT_EQ(part->GetHighlight().TargetColor.y, 1.0f);
        EXPECT_EQ(part->GetHighlight().TargetColor.z, 0.0f);
    }
    // Ending an operation picks the colour again and clears the operated bit.
    part->InteractionStart({1, 0, 0, -1});
    EXPECT_NE(part->GetPartFlags() & ZBWiiPart::PART_OPERATED, 0u);
    // Reset by hand, so the value 1 read after InteractionStop can only have been set by that
    // call.
    part->GetHighlight().ForceSwitch = 0;
    part->InteractionStop();
    EXPECT_EQ(part->GetPartFlags() & ZBWiiPart::PART_OPERATED, 0u);
    EXPECT_EQ(part->GetHighlight().ForceSwitch, 1);
    // The record names the last player and stays.
    EXPECT_EQ(part->GetInteractive().PlayerBit, 1u);
}

TEST_F(PartTest, ThePickRayHitsOnlyPickableVisibleModelParts) {
    ZBWiiTestPart* part = world->Spawn("Crate", FVector2(0, 0));
    // The ray starts five units in front of the crate at the origin and runs along +z through its
    // middle, so a miss can only come from the pick rules.
    const FRay ray(FVector3(0, 0, -5), FVector3(0, 0, 1));
    EXPECT_EQ(part->Intersect(ray, 0.0f, nullptr, nullptr), 1);
    FModel::ModelPart* modelPart = world->Crate()->GetPart(0, 0);
    // The pickable flag belongs to the model's part and not to the spawned entity, so clearing it
    // affects whatever is drawn from this crate model. It is raised again at the end for that
    // reason.
    modelPart->ClearPartFlags(ZBWiiPart::MODEL_PART_PICKABLE);
    EXPECT_EQ(part->Intersect(ray, 0.0f, nullptr, nullptr), 0);
    // A plain game entity has no pick rule.
    EXPECT_EQ(static_cast<ZBWiiEntity*>(part)->ZBWiiEntity::Intersect(ray, 0.0f, nullptr, nullptr), 1);
    modelPart->RaisePartFlags(ZBWiiPart::MODEL_PART_PICKABLE);
}

TEST_F(PartTest, TheLoadJobDropsObjectsOfAnotherClassAndCallsEventJobDone) {
    // Nothing of these names exists: the slots stay empty, the part is told.
    ZBWiiTestPart* part = static_cast<ZBWiiTestPart*>(FObject::StaticConstructObject(
        ZBWiiTestPart::StaticGetClass(), nullptr, FName("Loaded"), FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
    ASSERT_NE(part, nullptr);
    world->harness->log.lines.clear();
    EXPECT_EQ(part->QueueResources("Vase"), 1);
    // The call is already recorded when QueueResources returns, since the part was made with the
    // flag to load at once. No waiting or ticking is needed here.
    EXPECT_EQ(part->script().calls, (std::vector<std::string>{"EventJobDone"}));
    EXPECT_EQ(part->GetModel(), nullptr);
    EXPECT_EQ(part->GetDescription(), nullptr);
    // The extra entries join the same job: the part is told once more.
    FObject* extraSlot = nullptr;
    const ZBWiiPart::JobEntry extra[] = {{"Vase", "VaseBreakSample", &extraSlot, nullptr}};
    EXPECT_EQ(part->QueueResources("Vase", extra, 1, "VaseBody"), 1);
    EXPECT_EQ(part->script().calls, (std::vector<std::string>{"EventJobDone", "EventJobDone"}));
    // The slot was null before and stays null, because an entry whose object is not found writes
    // nothing into it.
    EXPECT_EQ(extraSlot, nullptr);
    // A name or shader stem the composed names cannot hold is refused.
    EXPECT_EQ(part->QueueResources(""), 0);
    EXPECT_EQ(part->QueueResources(std::string(60, 'x').c_str()), 0);
    EXPECT_EQ(part->QueueResources("Vase", extra, 1, ""), 0);
    EXPECT_EQ(part->QueueResources("Vase", extra, 1, std::string(60, 'x').c_str()), 0);
    // The four refusals return before a job is queued, so the count stays at the two calls made by
    // the accepted requests.
    EXPECT_EQ(part->script().calls.size(), 2u);
    part->Release();
}

TEST_F(PartTest, ADestroyedPartTakesItsInstancesChannelsOffTheSharedMesh) {
    ZBWiiTestPart* part = world->Spawn("Arm", FVector2(0, 0), world->Arm());
    FSkeletalModelInstance* instance = static_cast<FSkeletalModelInstance*>(FObject::StaticConstructObject(
        FSkeletalModelInstance::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    instance->Init(world->Arm());
    part->SetModelInstance(instance);
    // The part keeps the instance from here on. The raw pointer stays usable only as long as the
    // part does so, which covers the reads below up to Destroyed.
    instance->Release();
    auto* skinned = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, 0));
    // The instance needs a skin palette before its channel id is used below, so the test stops if
    // the palette cannot be made.
    ASSERT_TRUE(skinned->SetSkinPaletteCount(3));
    FMesh* mesh = world->Arm()->GetPart(0, 0)->GetMesh();
    ASSERT_NE(mesh, nullptr);
    const int before = mesh->GetChannelCount();
    // One channel of this part's instance, one of another owner.
    for (int32_t id : {skinned->GetSubChannelID(), int32_t(-77)}) {
        FMesh::Attribute* attribute = new FMesh::Attribute(FMesh::UsageNormal, FMesh::KIND_FLOAT3, 0);
        FMesh::Indices* indices = new FMesh::Indices();
        ASSERT_GE(mesh->AddChannel(attribute, indices, id, 0), 0);
        // AddChannel leaves the caller's references in place, so both objects are released here
        // and the mesh alone keeps them.
        attribute->Release();
        indices->Release();
    }
    part->Destroyed();
    // Two channels were added and one must remain, at the first index after the old ones. The mesh
    // belongs to the model and outlives the part, so a leftover channel would stay with the other
    // users of that mesh.
    ASSERT_EQ(mesh->GetChannelCount(), before + 1);
    EXPECT_EQ(mesh->GetChannel(before)->SubChannelID, -77);
    // Takes away the foreign channel so the shared mesh ends as it began. The id -1 matches no
    // channel, and asking for it must remove none.
    EXPECT_EQ(mesh->RemoveSubChannels(-77), 1);
    EXPECT_EQ(mesh->RemoveSubChannels(-1), 0);
    EXPECT_EQ(mesh->GetChannelCount(), before);
}

}  // namespace zbwiiparttest
