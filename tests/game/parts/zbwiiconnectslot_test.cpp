// Connect slots: the reported state, neutral answers outside the list, the
// connection check, replacing a partner, the walk of IsConnecting and the
// slots' positions at the model's tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "game/parts/zbwiipart.h"
#include "support/game/partdouble.h"

namespace zbwiiconnectslottest {

// Spawns parts in a small test world, gives them connect slots and checks what the slots report,
// whom they accept and where they lie. A slot is added with its kind, model tag, system name and
// an extra value, and is then written in one of two ways: Connect checks that the two ends pair
// before it writes, while ConnectSlot writes the partner directly. Either call fills one side, so
// tests that need a two-way link make it from both ends. Those links carry the walk of
// IsConnecting, and a slot's reference can be what keeps its partner alive. Each test gets a world
// of its own.
class SlotTest : public ::testing::Test {
protected:
    void SetUp() override { world = new PartWorld(); }
    void TearDown() override { delete world; }
    // The count covers the log since its lines were last cleared, so a test that expects an exact
    // number clears them first.
    int Errors() const { return world->harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L""); }
    PartWorld* world = nullptr;
};

TEST_F(SlotTest, TheReportedStateAndTheAnswersOutsideTheList) {
    ZBWiiTestPart* part = world->Spawn("Part", FVector2(0, 0));
    ZBWiiTestPart* other = world->Spawn("Other", FVector2(2, 0));
    EXPECT_EQ(part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 1, FName("Rope"), 3), 0);
    EXPECT_EQ(part->GetConnectSlotState(0), ZBWiiPart::SLOT_FREE);
    // A slot that has never been connected reads -1 here; 0 would be a real slot index.
    EXPECT_EQ(part->GetConnectSlotPartSlot(0), -1);
    EXPECT_EQ(part->GetConnectSlotPartTag(0), -1);
    EXPECT_EQ(part->GetConnectSlotExtra(0), 3);
    // Connected without a partner counts as free; withdrawn stays withdrawn.
    part->SetConnectSlotState(0, ZBWiiPart::SLOT_CONNECTED);
    EXPECT_EQ(part->GetConnectSlotState(0), ZBWiiPart::SLOT_FREE);
    part->SetConnectSlotState(0, ZBWiiPart::SLOT_WITHDRAWN);
    EXPECT_EQ(part->GetConnectSlotState(0), ZBWiiPart::SLOT_WITHDRAWN);
    // ConnectSlot makes no pairing check: it overwrites the withdrawn state, and the partner here
    // has no slots at all.
    part->ConnectSlot(0, other, 4, ZBWiiPart::SLOT_CONNECTED);
    EXPECT_EQ(part->GetConnectSlotState(0), ZBWiiPart::SLOT_CONNECTED);
    EXPECT_EQ(part->GetConnectSlotPart(0), other);
    EXPECT_EQ(part->GetConnectSlotPartTag(0), 4);

    // The list holds one slot, so 1 is the first index past its end; -1 and 1000 try both sides
    // further.
    for (int slot : {-1, 1, 1000}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(part->GetConnectSlotState(slot), ZBWiiPart::SLOT_FREE);
        EXPECT_EQ(part->GetConnectSlotType(slot), 0u);
        EXPECT_EQ(part->GetConnectSlotTagID(slot), -1);
        EXPECT_EQ(part->GetConnectSlotSystem(slot), FName::NONE);
        EXPECT_EQ(part->GetConnectSlotPart(slot), nullptr);
        EXPECT_EQ(part->GetConnectSlotPartSlot(slot), -1);
        EXPECT_EQ(part->GetConnectSlot(slot), nullptr);
        // Writers change nothing, and the part's origin stands for its position.
        part->SetConnectSlotState(slot, ZBWiiPart::SLOT_CONNECTED);
        part->SetConnectSlotPartSlot(slot, 5);
        part->ConnectSlot(slot, other, 1, ZBWiiPart::SLOT_CONNECTED);
        EXPECT_EQ(part->Disconnect(slot), 0);
        // The part stands at (0, 0), which is why both coordinates are expected to be zero.
        const FVector3 at = part->GetConnectSlotTagPosition(slot);
        EXPECT_EQ(at.x, 0.0f);
        EXPECT_EQ(at.y, 0.0f);
    }
    // The writes outside the list must not have grown it either.
    EXPECT_EQ(part->GetConnectSlotCount(), 1);
}

TEST_F(SlotTest, TheConnectionCheckRefusesWhatDoesNotPair) {
    // Kind 1 is a plug, 2 a socket and 3 a joint. With self set, the partner is the part under
    // test, which then has two slots.
    struct Case {
        const char* what;
        const char* name;
        uint32_t kind;
        const char* partnerName;
        uint32_t partnerKind;
        int slot;
        int partnerSlot;
        bool self;
        int connected;
    };
    // The kinds pair as 1 with 2 in either order, or 3 with 3. The systems must be equal, except
    // that LogicWire also joins Logic and Info. The row for the part itself uses slots 0 and 1,
    // which would pair by kind and system, so the refusal comes from the partner being the same
    // part.
    const Case cases[] = {
        {"rope plug to socket", "Rope", 1, "Rope", 2, 0, 0, false, 1},
        {"rope socket to plug", "Rope", 2, "Rope", 1, 0, 0, false, 1},
        {"tube ends", "PipeSystem", 3, "PipeSystem", 3, 0, 0, false, 1},
        {"wire end to a logic input", "LogicWire", 1, "Logic", 2, 0, 0, false, 1},
        {"logic output to a wire end", "Logic", 1, "LogicWire", 2, 0, 0, false, 1},
        {"wire end to an info input", "LogicWire", 2, "Info", 1, 0, 0, false, 1},
        {"different systems", "Rope", 1, "Belt", 2, 0, 0, false, 0},
        {"wire end to a rope", "LogicWire", 1, "Rope", 2, 0, 0, false, 0},
        {"wire to wire", "LogicWire", 1, "LogicWire", 2, 0, 0, false, 1},
        {"two plugs", "Rope", 1, "Rope", 1, 0, 0, false, 0},
        {"two sockets", "Cable", 2, "Cable", 2, 0, 0, false, 0},
        {"a joint to a socket", "PipeSystem", 3, "PipeSystem", 2, 0, 0, false, 0},
        {"kind 0", "Rope", 0, "Rope", 2, 0, 0, false, 0},
        {"the part itself", "Rope", 1, "Rope", 2, 0, 1, true, 0},
        {"own index outside", "Rope", 1, "Rope", 2, 5, 0, false, 0},
        {"negative index", "Rope", 1, "Rope", 2, -1, 0, false, 0},
        {"partner index outside", "Rope", 1, "Rope", 2, 0, 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiTestPart* a = world->Spawn("A", FVector2(0, 0));
        ZBWiiTestPart* b = world->Spawn("B", FVector2(2, 0));
        a->AddConnectSlot(c.kind, -1, FName(c.name), -1);
        ZBWiiTestPart* partner = c.self ? a : b;
        // Tag 7 differs from the -1 of the first slot, so reading 7 back below shows that Connect
        // took the tag from the partner's slot.
        partner->AddConnectSlot(c.partnerKind, 7, FName(c.partnerName), -1);
        // Without this, refusals from earlier rows would be counted in this row's Errors().
        world->harness->log.lines.clear();
        EXPECT_EQ(a->Connect(c.slot, c.partnerSlot, partner, ZBWiiPart::SLOT_CONNECTED), c.connected);
        if (c.connected) {
            EXPECT_EQ(a->GetConnectSlotPart(0), partner);
            EXPECT_EQ(a->GetConnectSlotPartSlot(0), 0);
            EXPECT_EQ(a->GetConnectSlotPartTag(0), 7);
            EXPECT_EQ(Errors(), 0);
        } else {
            // Refused with a logged line, and nothing written.
            EXPECT_EQ(Errors(), 1);
            EXPECT_EQ(a->GetConnectSlotPart(0), nullptr);
            EXPECT_EQ(a->GetConnectSlotPartSlot(0), -1);
            EXPECT_EQ(a->GetConnectSlotState(0), ZBWiiPart::SLOT_FREE);
        }
        // A null partner is refused even for a valid slot. The call comes after the checks on
        // Errors(), so nothing it may log can disturb them.
        EXPECT_EQ(a->Connect(0, 0, nullptr, ZBWiiPart::SLOT_CONNECTED), 0);
        // A drops its reference to the partner before the level is emptied for the next row.
        a->ConnectSlot(0, nullptr, -1, ZBWiiPart::SLOT_FREE);
        world->level->Empty();
    }
}

TEST_F(SlotTest, DisconnectFreesTheSlotAndKeepsThePartnerSlotIndex) {
    ZBWiiTestPart* a = world->Spawn("A", FVector2(0, 0));
    ZBWiiTestPart* b = world->Spawn("B", FVector2(2, 0));
    a->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Belt"), -1);
    b->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Belt"), -1);
    ASSERT_EQ(a->Connect(0, 0, b, ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(a->Disconnect(0), 1);
    EXPECT_EQ(a->GetConnectSlotState(0), ZBWiiPart::SLOT_FREE);
    EXPECT_EQ(a->GetConnectSlotPart(0), nullptr);
    EXPECT_EQ(a->GetConnectSlotPartTag(0), -1);
    // The index stays at 0 after the disconnect, so it can't tell whether a slot is connected; the
    // partner or the state has to be asked.
    EXPECT_EQ(a->GetConnectSlotPartSlot(0), 0);
    // With no partner left there is nothing to undo, and the call reports 0.
    EXPECT_EQ(a->Disconnect(0), 0);
}

TEST_F(SlotTest, APartnerHeldOnlyByItsSlotIsReplacedSafely) {
    ZBWiiTestPart* a = world->Spawn("A", FVector2(0, 0));
    a->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Rope"), -1);
    // A partner outside the level, holding A in turn: only the slot keeps it.
    ZBWiiTestPart* loose = static_cast<ZBWiiTestPart*>(
        FObject::StaticConstructObject(ZBWiiTestPart::StaticGetClass(), nullptr, FName("Loose"), FName::NONE, 0));
    loose->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
    loose->ConnectSlot(0, a, -1, ZBWiiPart::SLOT_CONNECTED);
    a->ConnectSlot(0, loose, 2, ZBWiiPart::SLOT_CONNECTED);
    // Gives up the reference from construction. From here on the slot of A holds the last one.
    loose->Release();
    // The same partner again keeps it alive.
    a->ConnectSlot(0, loose, 3, ZBWiiPart::SLOT_CONNECTED);
    // If the slot released its old partner before taking the new one, the object would be gone at
    // this point, as both are the same.
    EXPECT_EQ(a->GetConnectSlotPart(0), loose);
    EXPECT_EQ(loose->GetConnectSlotPart(0), a);
    // Another partner ends it; its own release of A leaves A whole.
    ZBWiiTestPart* b = world->Spawn("B", FVector2(2, 0));
    // This drops the last reference to the loose part, so its pointer must not be used after this
    // line.
    a->ConnectSlot(0, b, 1, ZBWiiPart::SLOT_CONNECTED);
    EXPECT_EQ(a->GetConnectSlotPart(0), b);
    EXPECT_EQ(a->GetConnectSlotPartTag(0), 1);
    // Reading the name shows that A is still alive after the loose part let go of it.
    EXPECT_EQ(a->GetName(), FName("A"));
}

TEST_F(SlotTest, IsConnectingAsksEachPartOfARingOnce) {
    std::vector<ZBWiiTestPart*> ring;
    for (int i = 0; i < 6; i++) ring.push_back(world->Spawn(("R" + std::to_string(i)).c_str(), FVector2(i, 0)));
    world->Ring(ring);
    // The ring leads back to its start, so the walk must remember where it has been even when the
    // caller passes no list.
    EXPECT_FALSE(ring[0]->IsConnecting(nullptr));
    // The first part once by the test and once as the last one's partner.
    EXPECT_EQ(ring[0]->script().connectingAsked, 2);
    for (size_t i = 1; i < ring.size(); i++) EXPECT_EQ(ring[i]->script().connectingAsked, 1) << i;

    // A connector still being laid anywhere in the ring answers for all.
    ring[4]->script().connecting = true;
    FTArray<ZBWiiPart*> visited;
    EXPECT_TRUE(ring[1]->IsConnecting(&visited));
    // R4 lies three links from R1 whichever way round the walk goes: R2, R3, R4 or R0, R5, R4.
    EXPECT_GE(visited.GetCount(), 3);
    // Parts already in the caller's list are not asked again.
    ring[4]->script().connectingAsked = 0;
    FTArray<ZBWiiPart*> all;
    for (ZBWiiTestPart* part : ring) all.PushBack(part);
    // The answer is false although R4 is still connecting, because a listed part counts as already
    // asked. A caller that passes a filled list learns nothing about the parts in it.
    EXPECT_FALSE(ring[2]->IsConnecting(&all));
    EXPECT_EQ(ring[4]->script().connectingAsked, 0);
}

TEST_F(SlotTest, ALongChainIsWalkedWithoutDeepCalls) {
    std::vector<ZBWiiTestPart*> chain;
    // A walk that called itself for each partner would nest thousands of calls deep here.
    const int count = 3000;
    for (int i = 0; i < count; i++) chain.push_back(world->Spawn("C", FVector2(0, 0), nullptr));
    const FName rope("Rope");
    for (ZBWiiTestPart* part : chain) {
        part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, rope, -1);
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, rope, -1);
    }
    // Plug 0 of each part meets socket 1 of the next, and the second call records the same link
    // from the other end. The chain stays open: the first socket and the last plug remain free.
    for (int i = 0; i + 1 < count; i++) {
        chain[i]->Connect(0, 1, chain[i + 1], ZBWiiPart::SLOT_CONNECTED);
        chain[i + 1]->Connect(1, 0, chain[i], ZBWiiPart::SLOT_CONNECTED);
    }
    EXPECT_FALSE(chain[0]->IsConnecting(nullptr));
    // Just the far end is connecting, so a true answer at the first part proves that the walk
    // crossed the whole chain.
    chain[count - 1]->script().connecting = true;
    EXPECT_TRUE(chain[0]->IsConnecting(nullptr));
}

TEST_F(SlotTest, SlotPositionsFollowTheModelTagsAndLieInThePlane) {
    ZBWiiTestPart* part = world->Spawn("Crate", FVector2(1, 2));
    // The depth of 3 is there to show that slot positions drop it: they are expected at z = 0.
    part->SetPosition(FVector3(1, 2, 3));
    // Tag 0 "LogicOut" at (0.5, 0, 0), tag 1 "InfoOut" at (-0.5, 0, 0); 9 is none.
    part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, 0, FName("Logic"), -1);
    part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, 1, FName("Info"), -1);
    part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, 9, FName("Info"), -1);
    part->RotateToGrid(45);  // a quarter turn
    struct Case {
        int slot;
        float x, y;
    };
    // The quarter turn takes (0.5, 0) to (0, 0.5), and adding the part's (1, 2) gives (1, 2.5).
    // Tag 1 goes to (0, -0.5) and so to (1, 1.5). Slot 2 names a tag the model lacks and falls
    // back to the part's origin.
    for (const Case& c : {Case{0, 1.0f, 2.5f}, Case{1, 1.0f, 1.5f}, Case{2, 1.0f, 2.0f}}) {
        SCOPED_TRACE(c.slot);
        const FVector3 at = part->GetConnectSlotTagPosition(c.slot);
        EXPECT_NEAR(at.x, c.x, 1e-5);
        EXPECT_NEAR(at.y, c.y, 1e-5);
        EXPECT_EQ(at.z, 0.0f);
    }
    // Within the radius plus 0.02 of the tag.
    EXPECT_TRUE(part->IsSlotInRange(0, FVector3(1.0f, 3.02f, 0.0f), 0.5f));
    // Slot 0 lies at (1, 2.5), so this point is 0.53 away, just over the limit of 0.52 that the
    // point before it meets.
    EXPECT_FALSE(part->IsSlotInRange(0, FVector3(1.0f, 3.03f, 0.0f), 0.5f));
    EXPECT_EQ(part->GetTagCount(), 2);
    EXPECT_EQ(part->FindTag(FName("InfoOut")), 1);
    EXPECT_EQ(part->GetTagName(0), FName("LogicOut"));
    // Without a model: no tags, the first index, the identity.
    part->SetModel(nullptr);
    EXPECT_EQ(part->GetTagCount(), 0);
    // With the model set, 0 is the index of "LogicOut", so the result alone can't show that a tag
    // was missing; GetTagCount can.
    EXPECT_EQ(part->FindTag(FName("InfoOut")), 0);
    EXPECT_EQ(part->GetTag(FName("InfoOut"), nullptr), 0);
    EXPECT_EQ(part->GetTagName(0), FName::NONE);
}

TEST_F(SlotTest, TheSlotsOfAPosedInstanceFollowItsBones) {
    // The arm: tag 1 "Tip" half a unit above the hand, two units up at rest.
    ZBWiiTestPart* arm = world->Spawn("Arm", FVector2(0, 0), world->Arm());
    arm->SetPosition(FVector3(1, 1, 0));
    arm->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 1, FName("Rope"), -1);
    // The part's y of 1, the hand's 2 and the tag's 0.5 add up to 3.5.
    FVector3 at = arm->GetConnectSlotTagPosition(0);
    EXPECT_NEAR(at.x, 1.0f, 1e-5);
    EXPECT_NEAR(at.y, 3.5f, 1e-5);

    FSkeletalModelInstance* instance = static_cast<FSkeletalModelInstance*>(FObject::StaticConstructObject(
        FSkeletalModelInstance::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    instance->Init(world->Arm());
    FSkeletalModel* model = static_cast<FSkeletalModel*>(world->Arm());
    // The pose is a copy, so that moving its bones leaves the skeleton of the shared model alone.
    FSkeleton* pose = static_cast<FSkeleton*>(model->GetSkeleton()->Clone(FName::NONE, FName::NONE, nullptr, 0, 1));
    instance->SetSkeleton(pose);
    // The instance now holds the pose, which keeps the pointer usable below. Releasing before
    // SetSkeleton would have destroyed it.
    pose->Release();
    arm->SetModelInstance(instance);
    // Likewise, the arm keeps the instance from here on.
    instance->Release();
    // The upper bone moved two units to the side carries the tip with it.
    pose->GetBone(1)->SetTransform([] {
        // The matrix replaces the bone's whole transform, so it repeats the resting height of 1
        // and changes just x.
        FMatrix4 m;
        FtMatrixTranslation(&m, 2.0f, 1.0f, 0.0f);
        return m;
    }());
    // The new pose shows at the next query, without a tick in between: x becomes 1 + 2 = 3 and the
    // height stays at 3.5.
    at = arm->GetConnectSlotTagPosition(0);
    EXPECT_NEAR(at.x, 3.0f, 1e-5);
    EXPECT_NEAR(at.y, 3.5f, 1e-5);
    FMatrix4 tip;
    ASSERT_EQ(arm->GetTag(FName("Tip"), &tip), 1);
    // GetTag answers in the part's own space, so x is 2 here and not the 3 of the slot position,
    // which includes where the part stands.
    EXPECT_NEAR(tip.m[0][3], 2.0f, 1e-5);
    // The model itself keeps its rest pose.
    EXPECT_NEAR(world->Arm()->GetTagTransform(1).m[0][3], 0.0f, 1e-5);
}

}  // namespace zbwiiconnectslottest
