// The board from the disc's storage in the part scene, on the real device:
// a plain board that never saws; a saw board sawn by a player's scripted
// "Saw" events (strokes by turns, wrong directions ignored, the cut after
// exactly ten finished strokes, the halves swinging down on their hinges,
// the output high with the sawing player's mask, or 0 when the player let
// go before the cut, until Stop), also on a model whose set-up brings a
// joint of its own; Stop and the next run; the two forms switched by
// "InteractiveID"; the record; a sawing run twice alike.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiboard.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiiboardtest {

using B = ZBWiiBoard;

struct BoardScene : PartScene {
    BoardScene() {
        UseDiscStorage("Parts/board.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    B* Board(const FVector2& at, uint32_t players) {
        auto* board = static_cast<B*>(Spawn("ZBWiiBoard", 32, 8));
        if (!board) return nullptr;
        board->SetPosition(FVector3(at.x, at.y, 0.0f));
        board->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{int32_t(players)});
        return board;
    }
};

void SawMotion(B* board, ZBWiiUserData* player, float value) {
    FInputMap::EventArgs args{};
    args.Name = FName("IMWMMotionSaw");
    args.EventName = FName("Saw");
    args.User = player->GetUser();
    args.Vector[2] = value;
    board->Saw(nullptr, &args);
}

// "H<mask>" while the logic output is high, "-" while low.
std::string Output(const B* board) {
    const ZBWiiLogicValue::Logic* shape = board->GetLogicOutCount() > 0 ? board->GetLogicOut(0) : nullptr;
    if (!shape) return "none";
    return (shape->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) ? "H" + std::to_string(shape->GetPlayerMask())
                                                                    : "-";
}

bool MeshShown(B* board, int which) {
    const int32_t index = board->GetMeshPart(which);
    FModelInstance::Part* part = index >= 0 ? board->GetModelInstance()->GetPart(0, index) : nullptr;
    return part && (part->GetPartFlags() & FModel::PART_VISIBLE);
}

bool BodyLeftOut(B* board, int bone) {
    auto* instance = static_cast<FSkeletalModelInstance*>(board->GetModelInstance());
    FPhysicsSetup* setup = instance->GetPhysicsSetup();
    const int32_t body = board->BodyOfBone(bone);
    return body < 0 || (setup->GetBodyFlags(body) & FPhysicsSetup::BODY_DISABLED);
}

// Steps until the machine leaves the state (at most limit steps); the
// number of steps taken.
int StepWhile(BoardScene& scene, B* board, int32_t state, int limit = 30) {
    int steps = 0;
    while (board->GetSawState() == state && steps < limit) {
        scene.Step();
        steps++;
    }
    return steps;
}

// One stroke asked for and run to its end; the strokes counted after it.
int Stroke(BoardScene& scene, B* board, ZBWiiUserData* player, float value) {
    SawMotion(board, player, value);
    for (int i = 0; i < 20; i++) {
        const int32_t state = board->GetSawState();
        if (state == B::STATE_AFTER_OUT || state == B::STATE_AFTER_IN || state >= B::STATE_CUT) {
            if (i > 0) break;
        }
        scene.Step();
    }
    return board->GetStrokeCount();
}

// ---- the plain board -----------------------------------------------------------------------

// InteractiveID 0: one static plank drawn as "Board"; operated and sent
// sawing motions it never saws and its output stays low.
TEST(BoardTest, APlainBoardNeverSaws) {
    BoardScene scene;
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    B* board = scene.Board(FVector2(0.0f, 3.0f), 0);
    ASSERT_NE(board, nullptr);
    player->SetPartCurrent(board, -1);
    EXPECT_EQ(board->GetStartState(), B::STATE_PLAIN);
    EXPECT_TRUE(MeshShown(board, B::MESH_BOARD));
    EXPECT_FALSE(MeshShown(board, B::MESH_SAW));
    EXPECT_TRUE(BodyLeftOut(board, B::BONE_SAW));
    scene.Start();
    const FVector3 at = board->GetPosition();
    board->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    for (int i = 0; i < 40; i++) {
        SawMotion(board, player, i % 2 ? 1.0f : -1.0f);
        scene.Step();
    }
    EXPECT_EQ(board->GetStrokeCount(), 0);
    EXPECT_EQ(Output(board), "-");
    EXPECT_FALSE(board->IsBroken());
    EXPECT_EQ(board->GetPosition().y, at.y) << "static";
    board->InteractionStop();
    scene.Stop();
    DetachUserData();
}

// ---- sawing -----------------------------------------------------------------------------

// Player 2 (mask 4) saws. From the wait either direction starts; then only
// the other direction is taken, a wrong one changes nothing. Ten finished
// strokes, out and in together, cut the plank in the step after the tenth:
// saw and handle vanish, the halves swing down on their outer hinges, the
// output stays high with the mask until Stop. The same holds for a model
// whose set-up brings a joint of its own before the two hinges.
TEST(BoardTest, TenStrokesByTurnsCutThePlankAndTheHalvesSwingDown) {
    for (bool extraJoint : {false, true}) {
        SCOPED_TRACE(extraJoint);
        BoardScene scene;
        ZBWiiUserData* player = AttachUserData(scene.game, 2);
        ASSERT_NE(player, nullptr);
        if (extraJoint) {
            // A joint the model brings, left out: the hinges come after it.
            B* first = scene.Board(FVector2(6.0f, 4.0f), 0x4);
            ASSERT_NE(first, nullptr);
            FPhysicsSetup* setup = static_cast<FSkeletalModel*>(first->GetModel())->GetPhysicsSetup();
            ASSERT_NE(setup, nullptr);
            auto* joint = new FPhysicsSetup::RevoluteJoint2D();
            joint->SetBodyIndex(0, 0);
            joint->SetBodyIndex(1, 1);
            joint->SetJointFlags(FPhysicsSetup::JOINT_LEFT_OUT);
            EXPECT_EQ(setup->AddJoint(joint), 0);
            joint->Release();
            // The first board stays, and with it the model the next one copies.
            first->SetPosition(FVector3(6.0f, 8.0f, 0.0f));
        }
        B* board = scene.Board(FVector2(0.0f, 4.0f), 0x4);
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->GetHingeJoint(0), extraJoint ? 1 : 0);
        EXPECT_EQ(board->GetHingeJoint(1), extraJoint ? 2 : 1);
        player->SetPartCurrent(board, -1);
        scene.Start();
        FPhysicsDevice* device = scene.Physics();
        const int32_t left = board->BodyOfBone(B::BONE_ROTATION1);
        const int32_t right = board->BodyOfBone(B::BONE_ROTATION2);
        EXPECT_FALSE(device->IsPhysics(board) && device->GetMass(board, left) > 0.0f) << "halves left out";
        board->InteractionStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
        EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_GRAB_TOO));
        scene.Step();
        ASSERT_EQ(board->GetSawState(), B::STATE_WAITING);
        TestJournal::Get().Clear();
        // The first stroke: out (a negative motion), from the start of the cut.
        EXPECT_EQ(Stroke(scene, board, player, -1.0f), 1);
        EXPECT_EQ(board->GetSawState(), B::STATE_AFTER_OUT);
        EXPECT_EQ(board->GetStrokeSpeed(), B::STROKE_SPEED);
        EXPECT_EQ(TestJournal::Get().With("StartEffect 2 FRumbleInputEffect").size(), 1u);
        // Out again: ignored.
        SawMotion(board, player, -1.0f);
        for (int i = 0; i < 5; i++) scene.Step();
        EXPECT_EQ(board->GetSawState(), B::STATE_AFTER_OUT);
        EXPECT_EQ(board->GetStrokeCount(), 1);
        // By turns to the tenth.
        for (int stroke = 2; stroke <= B::STROKES; stroke++) {
            SCOPED_TRACE(stroke);
            const float wrong = stroke % 2 ? 1.0f : -1.0f;
            if (stroke == 5) {
                SawMotion(board, player, wrong);
                EXPECT_FALSE(board->HasInStrokeRequest() && wrong < 0.0f);
            }
            ASSERT_EQ(Stroke(scene, board, player, stroke % 2 ? -1.0f : 1.0f), stroke);
            EXPECT_EQ(Output(board), "-");
        }
        // The tenth stroke ends the sawing, and the cut follows a step later.
        EXPECT_EQ(board->GetSawState(), B::STATE_AFTER_IN);
        scene.Step();
        EXPECT_EQ(board->GetSawState(), B::STATE_CUT);
        EXPECT_FALSE(board->IsBroken());
        scene.Step();
        EXPECT_EQ(board->GetSawState(), B::STATE_CUT_THROUGH);
        EXPECT_TRUE(board->IsBroken());
        EXPECT_EQ(Output(board), "H4");
        EXPECT_FALSE(MeshShown(board, B::MESH_SAW));
        EXPECT_FALSE(MeshShown(board, B::MESH_HANDLE));
        EXPECT_TRUE(MeshShown(board, B::MESH_LEFT));
        EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_ARROW));
        const float leftStart = device->GetAngle(board, left).z;
        // Each half swings down about its outer end, past the other.
        float leftLowest = 0.0f, rightHighest = 0.0f;
        for (int i = 0; i < 60; i++) {
            scene.Step();
            leftLowest = std::fmin(leftLowest, device->GetAngle(board, left).z - leftStart);
            rightHighest = std::fmax(rightHighest, device->GetAngle(board, right).z);
        }
        EXPECT_EQ(Output(board), "H4") << "high until Stop";
        EXPECT_LT(leftLowest, -1.2f);
        EXPECT_GT(rightHighest, 1.2f);
        EXPECT_NEAR(device->GetPosition(board, left).x, -1.5f, 0.05f) << "hinged at its end";
        // Taken again: still cut, the cursor left alone.
        board->InteractionStop();
        player->GetMotionCursor()->SetMotionCursorType(ZBWiiMotionCursor::TYPE_MOVE);
        board->InteractionStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
        EXPECT_EQ(board->GetSawState(), B::STATE_CUT_THROUGH);
        EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_MOVE));
        board->InteractionStop();
        const FVector3 lastOffset = board->GetSawOffset();
        EXPECT_NE(lastOffset.y, 0.0f);
        scene.Stop();
        // The whole plank again.
        EXPECT_EQ(board->GetSawState(), B::STATE_IDLE);
        EXPECT_FALSE(board->IsBroken());
        EXPECT_EQ(Output(board), "-");
        EXPECT_TRUE(MeshShown(board, B::MESH_SAW));
        EXPECT_TRUE(MeshShown(board, B::MESH_HANDLE));
        EXPECT_TRUE(BodyLeftOut(board, B::BONE_ROTATION1));
        EXPECT_FALSE(BodyLeftOut(board, B::BONE_ROOT));
        EXPECT_FALSE(BodyLeftOut(board, B::BONE_SAW));
        // The next run saws from the start of the cut: the first out stroke
        // takes its three steps again.
        scene.Start();
        EXPECT_EQ(board->GetSawOffset().y, 0.0f);
        EXPECT_EQ(board->GetStrokeCount(), 0);
        board->InteractionStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
        scene.Step();
        SawMotion(board, player, -1.0f);
        scene.Step();  // the request taken
        scene.Step();  // the stroke begins
        EXPECT_EQ(StepWhile(scene, board, B::STATE_OUT), 3);
        board->InteractionStop();
        scene.Stop();
        DetachUserData();
    }
}

// The player lets go after the tenth stroke, before the cut's step: the cut
// still comes, with mask 0.
TEST(BoardTest, LetGoBeforeTheCutTheOutputCarriesNoMask) {
    BoardScene scene;
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    B* board = scene.Board(FVector2(0.0f, 4.0f), 0x1);
    ASSERT_NE(board, nullptr);
    player->SetPartCurrent(board, -1);
    scene.Start();
    board->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    scene.Step();
    for (int stroke = 1; stroke <= B::STROKES; stroke++) {
        ASSERT_EQ(Stroke(scene, board, player, stroke % 2 ? 1.0f : -1.0f), stroke);
    }
    scene.Step();
    ASSERT_EQ(board->GetSawState(), B::STATE_CUT);
    board->InteractionStop();
    EXPECT_EQ(board->GetSawState(), B::STATE_CUT);
    scene.Step();
    EXPECT_TRUE(board->IsBroken());
    EXPECT_EQ(Output(board), "H0");
    scene.Stop();
    DetachUserData();
}

// ---- forms, colour and the record ------------------------------------------------------

// "InteractiveID" switches the drawn meshes and the saw's body at once;
// "Color" dresses the handle and the mount; the record keeps the step,
// colour and players in both byte orders, and a tail cut short changes
// nothing.
TEST(BoardTest, InteractiveIdSwitchesTheFormAndTheRecordKeepsIt) {
    BoardScene scene;
    B* board = scene.Board(FVector2(0.0f, 3.0f), 0);
    ASSERT_NE(board, nullptr);
    board->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x6});
    EXPECT_EQ(board->GetStartState(), B::STATE_IDLE);
    EXPECT_FALSE(MeshShown(board, B::MESH_BOARD));
    for (int mesh : {B::MESH_LEFT, B::MESH_RIGHT, B::MESH_SAW, B::MESH_HANDLE}) EXPECT_TRUE(MeshShown(board, mesh));
    EXPECT_FALSE(BodyLeftOut(board, B::BONE_SAW));
    board->Customize(FName("Color"), ZBWiiPart::CustomizeValue{8});  // 8 is colour 3
    EXPECT_EQ(board->GetColorIndex(), 3);
    auto shaderOf = [&](B* b, int mesh) {
        FModelInstance::Part* p = b->GetModelInstance()->GetPart(0, b->GetMeshPart(mesh));
        return p && p->GetShader() ? std::string(static_cast<const char*>(p->GetShader()->GetName())) : std::string();
    };
    EXPECT_EQ(shaderOf(board, B::MESH_HANDLE), "BoardMount4Shader");
    EXPECT_EQ(shaderOf(board, B::MESH_MOUNT), "BoardSawHandle4Shader");
    board->RotateToGrid(5);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive head(little);
        head.OpenForSaving();
        board->ZBWiiPart::Export(&head);
        ByteArchive out(little);
        out.OpenForSaving();
        EXPECT_EQ(board->Export(&out), 1);
        const size_t at = head.bytes.size();
        ASSERT_GE(out.bytes.size(), at + 4);
        const std::vector<uint8_t> tail(out.bytes.begin() + long(at), out.bytes.begin() + long(at) + 4);
        EXPECT_EQ(tail, little ? (std::vector<uint8_t>{5, 0, 0x36, 0}) : (std::vector<uint8_t>{0, 5, 0, 0x36}));
        B* copy = scene.Board(FVector2(4.0f, 3.0f), 0);
        ByteArchive in(little);
        in.bytes = out.bytes;
        in.OpenForLoading();
        EXPECT_EQ(copy->Import(&in), 1);
        EXPECT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->GetColorIndex(), 3);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0x6u);
        EXPECT_EQ(copy->GetRotationStep(), 5u);
        EXPECT_FALSE(MeshShown(copy, B::MESH_BOARD)) << "the saw form";
        EXPECT_FALSE(BodyLeftOut(copy, B::BONE_SAW));
        ByteArchive cut(little);
        cut.bytes.assign(out.bytes.begin(), out.bytes.begin() + long(at) + 3);
        cut.OpenForLoading();
        B* other = scene.Board(FVector2(-4.0f, 3.0f), 0);
        other->Import(&cut);
        EXPECT_EQ(other->GetPartInteractiveFlags(), 0u);
        EXPECT_EQ(other->GetColorIndex(), 4);
        copy->Destroy(1);
        other->Destroy(1);
    }
    board->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0});
    EXPECT_TRUE(MeshShown(board, B::MESH_BOARD));
    EXPECT_FALSE(MeshShown(board, B::MESH_SAW));
    EXPECT_TRUE(BodyLeftOut(board, B::BONE_SAW));
}

// A board sawn through by a script, a ball resting on it falling through
// the cut: the same rows twice and in a second process.
TEST(BoardTest, ASawingRunIsAlikeTwiceAndInASecondProcess) {
    BoardScene scene;
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    B* board = scene.Board(FVector2(0.0f, 4.0f), 0x1);
    ASSERT_NE(board, nullptr);
    player->SetPartCurrent(board, -1);
    scene.LooseBall(FVector2(0.6f, 4.8f), 0.3f);
    scene.before = [&](int step) {
        if (step == 0) board->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
        if (step > 1 && step % 4 == 0) SawMotion(board, player, (step / 4) % 2 ? 1.0f : -1.0f);
    };
    scene.after = [&](PartTraceRow& row) {
        row.Add(board->GetSawState());
        row.Add(board->GetStrokeCount());
        row.Add(board->GetSawOffset().y);
    };
    const PartTrace first = scene.Run(120);
    if (PartScene::IsTraceChild()) {
        PartScene::WriteChildTrace(first);
        DetachUserData();
        return;
    }
    board->InteractionStop();
    EXPECT_EQ(first.Difference(scene.Run(120)), "same");
    board->InteractionStop();
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
    DetachUserData();
}

}  // namespace zbwiiboardtest
