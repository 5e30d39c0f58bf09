// The tennis ball as built from its resources: colour variant 3 on model
// part 0, an "Info" output at its "InfoOut" tag, the model at a random
// orientation, no turn in the editor, and its record with extra "Info"
// outputs (the shared behaviours' suite runs the rest on it).
#include "game/parts/zbwiitennisball.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/core/class.h"
#include "engine/core/export.h"
#include "engine/core/import.h"
#include "engine/core/memarchive.h"
#include "game/levels/zbwiiexportlevelbinoptions.h"
#include "game/levels/zbwiiimportlevelbinoptions.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiisuperball.h"
#include "support/game/logicdouble.h"
#include "engine/math/matrix4.h"
#include "engine/math/random.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "support/game/partdouble.h"
#include "support/modules/bytearchive.h"
#include "partbehavioursfixture.h"

namespace zbwiitennisballtest {

using partbehavioursfixture::PartBehavioursTest;
using TennisBallTest = PartBehavioursTest;

// Everything here is read straight after Ball() returns, before any setting is changed or a run
// begins, so each expected value is one that building the ball leaves behind.
TEST_F(TennisBallTest, ANewBallShowsColourThreeAndOffersOneInfoOutput) {
    ZBWiiTennisBall* ball = Ball();
    ASSERT_NE(ball->GetModelInstance(), nullptr);
    EXPECT_EQ(ball->GetColorIndex(), 3);
    ASSERT_NE(ball->GetColorShader(3), nullptr);
    // The index counts from 0 and the shader's name from 1, which is why index 3 goes with the 4
    // in the name.
    EXPECT_EQ(ball->GetColorShader(3)->GetName(), FName("TennisBall4Shader"));
    // Comparing pointers shows that the model wears the ball's own shader object; loading the
    // shader without putting it on part 0 would fail here.
    EXPECT_EQ(ball->GetModelInstance()->GetPart(0, 0)->GetShader(), ball->GetColorShader(3));
    EXPECT_EQ(ball->GetInfoOutTag(), ball->GetModel()->FindTag(FName("InfoOut")));
    // The equality above would also hold if both sides were the same negative index, so this line
    // is what shows the tag was found.
    EXPECT_GE(ball->GetInfoOutTag(), 0);
    // An assertion that ends the test, because slot 0 is read through a pointer just below.
    ASSERT_EQ(ball->GetConnectSlotCount(), 1);
    const ZBWiiPart::ConnectSlotData* slot = ball->GetConnectSlot(0);
    EXPECT_EQ(slot->State, uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_EQ(slot->Kind, uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(slot->TagIndex, ball->GetInfoOutTag());
    EXPECT_EQ(slot->Extra, -1);
    EXPECT_EQ(ball->GetSystemValue(FName("LogicSystem")), ball->GetLogicValue());
    ASSERT_EQ(ball->GetInfoOutCount(), 1);
    EXPECT_EQ(ball->GetInfoOut(0)->GetConnectionSlot(), 0);
    EXPECT_EQ(ball->GetInfoOut(0)->GetShapeFlags(), 0u);
    // Set up as the modes find it: not drawn nor ticked until they say so.
    EXPECT_FALSE(ball->GetEntityFlags() & (FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE));
    EXPECT_TRUE(ball->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
    EXPECT_EQ(ball->GetLinearDamping(), 0.5f);
    EXPECT_EQ(ball->GetAngularDamping(), 0.5f);
}

// The offsets are read as soon as both balls exist, so the random turn has to be drawn while a
// ball is being built, and anew for the second one.
TEST_F(TennisBallTest, ThePlacedModelTurnsAtRandomAndTheEditorCannotTurnTheBall) {
    _FtInitMath(0);
    ZBWiiTennisBall* first = Ball("First");
    ZBWiiTennisBall* second = Ball("Second");
    EXPECT_NE(first->GetModelOffset().m[0][0], second->GetModelOffset().m[0][0]);
    // A turn about z alone would leave m[1][2] at the identity's 0, so a difference here means
    // that the model is also tilted out of the plane.
    EXPECT_NE(first->GetModelOffset().m[1][2], FMatrix4::IDENTITY.m[1][2]);
    // Kept by value, so the call below cannot change it. A turn about z shows in z and w: from no
    // rotation, 1 radian would give about 0.479 and 0.878.
    const FQuaternion before = first->GetRotation();
    first->RotateTo(1.0f);
    EXPECT_EQ(first->GetRotation().z, before.z);
    EXPECT_EQ(first->GetRotation().w, before.w);
    EXPECT_EQ(first->GetRotationStep(), 0u);
}

// The ball starts with a single output, so slot 1 can be wired only because taking slot 0 has
// added it. Taking slot 1 adds the free slot 2, which makes three in all.
TEST_F(TennisBallTest, TwoWiredInfoOutputsAreWrittenAsTwoExtrasAndComeBackAsThreeSlots) {
    ZBWiiTennisBall* ball = Ball();
    // One part offers both "Info" sockets, numbered 0 and 1, so each plug of the ball has a
    // partner with its own number.
    ZBWiiTestPart* watchers = world->Spawn("Watchers", FVector2(0, 0), nullptr);
    for (int i = 0; i < 2; i++) watchers->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Info"), -1);
    ASSERT_EQ(ball->Connect(0, 0, watchers, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(ball->Connect(1, 1, watchers, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(ball->GetConnectSlotCount(), 3);
    // Players 5 differs from colour 3, so swapping the two halves of the packed byte would show in
    // the bytes compared below.
    ball->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x5});
    // Both byte orders use the same ball, so each pass has to leave it wired as it found it.
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive out(little);
        out.OpenForSaving();
        ASSERT_EQ(ball->Export(&out), 1);
        // Head (x, y, flags), colour 3 and players 5, two extras, their kinds.
        const std::vector<uint8_t> tail(out.bytes.begin() + 4, out.bytes.end());
        // Colour fills the high half of the first byte and players the low half: 3 and 5 give
        // 0x35. The count of extras takes 16 bits, so 2 is written 02 00 here and 00 02 in the
        // other order. The single bytes are the same in both.
        if (little) {
            EXPECT_EQ(tail, (std::vector<uint8_t>{0x35, 0x02, 0x00, 0x11, 0x11}));
        } else {
            EXPECT_EQ(tail, (std::vector<uint8_t>{0x35, 0x00, 0x02, 0x11, 0x11}));
        }
        // The copy is a new ball with one slot, so two of the three slots counted after the import
        // come from the record's extras.
        ZBWiiTennisBall* copy = Ball("Copy");
        ByteArchive in(little);
        in.bytes = out.bytes;
        in.OpenForLoading();
        ASSERT_EQ(copy->Import(&in), 1);
        ASSERT_EQ(copy->GetConnectSlotCount(), 3);
        // The extras must be full "Info" outputs at the same tag as the built-in one, not just
        // empty slots that make the count right.
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(copy->GetConnectSlotSystem(i), FName("Info")) << i;
            EXPECT_EQ(copy->GetConnectSlotTagID(i), copy->GetInfoOutTag()) << i;
        }
        // Slots and output objects are counted apart; a restored slot without its own output
        // behind it would show here.
        EXPECT_EQ(copy->GetInfoOutCount(), 3);
        // Restoring the two connections adds no slot: the third is free.
        ASSERT_EQ(copy->Connect(0, 0, watchers, ZBWiiPart::SLOT_CONNECTED), 1);
        ASSERT_EQ(copy->Connect(1, 1, watchers, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(copy->GetConnectSlotCount(), 3);
        // This frees the connections of the whole world, the original ball's included. The ball is
        // therefore wired again below, since the next pass exports it and expects two extras once
        // more.
        world->FreeConnections();
        copy->Destroy(1);
        ball->Connect(0, 0, watchers, ZBWiiPart::SLOT_CONNECTED);
        ball->Connect(1, 1, watchers, ZBWiiPart::SLOT_CONNECTED);
    }
}

// The balls as the level file keeps them: type ids 87 and 86, their tails,
// and the wires at their "Info" outputs joined again by the connection words.
TEST_F(TennisBallTest, BallsWithWiredOutputsComeBackFromTheLevelFileAsTheyWere) {
    LogicKit kit(world);
    world->level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName::NONE, nullptr, FVector3(0, 0, 0),
                              FQuaternion(0, 0, 0, 1), -1);
    ZBWiiTennisBall* tennis = Ball("Tennis");
    ZBWiiSuperBall* super = static_cast<ZBWiiSuperBall*>(Spawn(ZBWiiSuperBall::Constants(), FVector2(4.0f, 1.0f), "Super"));
    // Colour 1 is not the 3 a new tennis ball has, so finding 1 after the import cannot be a
    // default left in place.
    tennis->Customize(FName("Color"), ZBWiiPart::CustomizeValue{1});
    tennis->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{2});
    super->Customize(FName("Color"), ZBWiiPart::CustomizeValue{0});
    // The order matters: the tennis ball's output 1 appears only once output 0 is taken, so W1 has
    // to go on before W2.
    kit.AttachOutput(kit.NewWire("W1"), tennis, 0);
    kit.AttachOutput(kit.NewWire("W2"), tennis, 1);
    kit.AttachOutput(kit.NewWire("W3"), super, 0);
    // Each ball's own record.
    auto record = [](ZBWiiPart* part) {
        // The bytes are returned by value, so they outlive both the archive and the ball they were
        // taken from.
        ByteArchive out(true);
        out.OpenForSaving();
        part->Export(&out);
        return out.bytes;
    };
    // Taken while the original balls still exist; after the level is emptied these bytes are the
    // only thing left to compare with.
    const std::vector<uint8_t> tennisRecord = record(tennis);
    const std::vector<uint8_t> superRecord = record(super);
    auto exportLevel = [&](FMemArchive& archive) {
        ZBWiiExportLevelBINOptions* options = static_cast<ZBWiiExportLevelBINOptions*>(FObject::StaticConstructObject(
            ZBWiiExportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        // The options hold only a pointer to the archive, so it has to outlive the export. The
        // result is stored first so that the options can be released before returning.
        options->targetArchive = &archive;
        const int result = FExport::StaticExportObject(world->level, L"level.zbl", nullptr, options);
        options->Release();
        return result;
    };
    FMemArchive first;
    ASSERT_EQ(exportLevel(first), 1);
    // Connections are freed and the level emptied before the import, so the balls and wires found
    // afterwards can only have come from the archive.
    world->FreeConnections();
    world->level->Empty();

    ZBWiiImportLevelBINOptions* options = static_cast<ZBWiiImportLevelBINOptions*>(FObject::StaticConstructObject(
        ZBWiiImportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    // The archive that the export filled is read back directly, so it must stay alive until the
    // import returns.
    options->SetMemArchive(&first);
    EXPECT_EQ(FImport::StaticImportObject(L"level.zbl", FLevel::StaticGetClass(), nullptr, FName::NONE, FName::NONE,
                                          world->level, options),
              world->level);
    options->Release();
    // The balls are looked for by class, because the earlier pointers belong to the emptied level
    // and must not be used again.
    ZBWiiTennisBall* readTennis = nullptr;
    ZBWiiSuperBall* readSuper = nullptr;
    for (int i = 0; i < world->level->GetEntityCount(); i++) {
        FEntity* entity = world->level->GetEntity(i);
        if (entity && entity->IsKindOf(ZBWiiTennisBall::StaticGetClass())) readTennis = static_cast<ZBWiiTennisBall*>(entity);
        if (entity && entity->IsKindOf(ZBWiiSuperBall::StaticGetClass())) readSuper = static_cast<ZBWiiSuperBall*>(entity);
    }
    ASSERT_NE(readTennis, nullptr);
    ASSERT_NE(readSuper, nullptr);
    EXPECT_EQ(readTennis->GetColorIndex(), 1);
    EXPECT_EQ(readTennis->GetPartInteractiveFlags(), 2u);
    EXPECT_EQ(readSuper->GetColorIndex(), 0);
    // Two wired outputs and the free one after them make three. The super ball has one wire, hence
    // two slots.
    ASSERT_EQ(readTennis->GetConnectSlotCount(), 3);
    EXPECT_NE(readTennis->GetConnectSlotPart(0), nullptr);
    EXPECT_NE(readTennis->GetConnectSlotPart(1), nullptr);
    EXPECT_EQ(readTennis->GetConnectSlotPart(2), nullptr);
    ASSERT_EQ(readSuper->GetConnectSlotCount(), 2);
    EXPECT_NE(readSuper->GetConnectSlotPart(0), nullptr);
    EXPECT_EQ(readTennis->GetConnectSlotPart(0)->GetClass(), ZBWiiLogicWire::StaticGetClass());
    // Exporting the read balls again also compares what was not checked one by one, such as the
    // position and flags at the head of the record.
    EXPECT_EQ(record(readTennis), tennisRecord);
    EXPECT_EQ(record(readSuper), superRecord);
}

}  // namespace zbwiitennisballtest
