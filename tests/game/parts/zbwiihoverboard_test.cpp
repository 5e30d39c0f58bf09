// The hover board from the disc's storage in the part scene on the real
// physics device: the gravity frame and the engines' tilt against the travel;
// the pull along the rail by the pointer (none across it, none within a
// tenth, capped beyond 3 units) with the drive rumble and sound in the first
// operated step and then once a second; a weight resting on the board while
// a heavy block dropped on it tears the rail, after which the board falls
// with its engines out and no pull;
// the engines upright in the editor however the board is turned; the colour
// and the record in both byte orders; a run alike twice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiihoverboard.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiihoverboardtest {

constexpr float kPi = 3.14159265f;
constexpr float kDt = 1.0f / 60.0f;

struct BoardScene : PartScene {
    BoardScene() {
        for (const char* path : {"Parts/hoverboard.ovs", "Parts/weight.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
        TestJournal::Get().Clear();
    }
    ZBWiiHoverBoard* Board(const FVector2& at) {
        auto* board = static_cast<ZBWiiHoverBoard*>(Spawn("ZBWiiHoverBoard", 0, 0));
        if (board) board->SetPosition(FVector3(at.x, at.y, 0.0f));
        return board;
    }
};

// The angle in degrees by which the matrix turns the x axis.
float TurnOf(const FMatrix4& m) { return std::atan2(m.m[1][0], m.m[0][0]) * 180.0f / kPi; }
float TurnOf(const FQuaternion& q) {
    FMatrix4 m;
    FtMatrixRotationQuaternion(&m, &q);
    return TurnOf(m);
}

// The engine bone's pose in the model, on the skeleton the instance uses.
FMatrix4 EnginePose(ZBWiiHoverBoard* board) {
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(board);
    return skeleton ? skeleton->GetBoneTransform(board->GetEngineBone()) : FMatrix4::IDENTITY;
}

int Calls(const char* text) {
    int found = 0;
    for (const std::string& call : TestJournal::Get().calls) found += call.find(text) != std::string::npos;
    return found;
}

TEST(HoverBoardTest, IsBuiltWithItsEngineBoneExhaustBoardPartAndSounds) {
    BoardScene scene;
    ZBWiiHoverBoard* board = scene.Board(FVector2(0.0f, 3.0f));
    ASSERT_NE(board, nullptr);
    ASSERT_GE(board->GetEngineBone(), 1);  // a child bone, not the root
    EXPECT_GE(board->GetBoardPart(), 0);
    ASSERT_NE(board->GetEmitter(0), nullptr);
    ASSERT_NE(board->GetEmitter(1), nullptr);
    EXPECT_NE(board->GetEmitter(0), board->GetEmitter(1));
    EXPECT_NE(board->GetDriveSample().Sound, nullptr);
    EXPECT_NE(board->GetDriveRumble(), nullptr);
    EXPECT_EQ(board->GetConnectSlotCount(), 0);
    EXPECT_EQ(board->GetCustomizeValue(FName("Color")), 4);
    // "Color" 7 is colour 2, on the board part.
    board->Customize(FName("Color"), ZBWiiPart::CustomizeValue{7});
    EXPECT_EQ(board->GetCustomizeValue(FName("Color")), 2);
    EXPECT_EQ(board->GetModelInstance()->GetPart(0, board->GetBoardPart())->GetShader(), board->GetColorShader(2));
}

TEST(HoverBoardTest, TheGravityFrameTakesYAgainstTheGravityAndTheTiltIsTenDegreesPerUnitUpTo65) {
    const struct {
        FVector3 gravity;
        FVector3 down;  // where the model's (0, -1, 0) goes
    } kFrames[] = {
        {FVector3(0.0f, -9.81f, 0.0f), FVector3(0.0f, -1.0f, 0.0f)},
        {FVector3(-9.81f, 0.0f, 0.0f), FVector3(-1.0f, 0.0f, 0.0f)},
        {FVector3(0.0f, 2.0f, 0.0f), FVector3(0.0f, 1.0f, 0.0f)},
        {FVector3(0.0f, 0.0f, 0.0f), FVector3(0.0f, -1.0f, 0.0f)},
    };
    for (const auto& c : kFrames) {
        SCOPED_TRACE(testing::Message() << c.gravity.x << ", " << c.gravity.y);
        const FMatrix4 g = ZBWiiHoverBoard::GravityFrame(c.gravity);
        const FVector3 down(0.0f, -1.0f, 0.0f);
        FVector3 to;
        FtVec3TransformNormal(&to, &down, &g);
        EXPECT_NEAR(to.x, c.down.x, 1e-6f);
        EXPECT_NEAR(to.y, c.down.y, 1e-6f);
        EXPECT_NEAR(to.z, 0.0f, 1e-6f);
    }
    const struct {
        float speed, tilt;
    } kTilts[] = {{0.0f, 0.0f}, {3.0f, 30.0f}, {-3.0f, -30.0f}, {6.5f, 65.0f}, {20.0f, 65.0f}, {-7.0f, -65.0f},
                  {NAN, 0.0f}};
    for (const auto& c : kTilts) EXPECT_NEAR(ZBWiiHoverBoard::Tilt(c.speed), c.tilt, 1e-5f) << c.speed;
}

TEST(HoverBoardTest, OnTheRailTheEnginesTiltAgainstTheTravelAndTheExhaustFollows) {
    const struct {
        FVector3 velocity;
        float gravityX;
        float turn;  // of the engine bone and the emitters, in degrees
    } kCases[] = {
        {FVector3(3.0f, 0.0f, 0.0f), 0.0f, -30.0f},
        {FVector3(-3.0f, 0.0f, 0.0f), 0.0f, 30.0f},
        {FVector3(7.0f, 0.0f, 0.0f), 0.0f, -65.0f},
        // Gravity along -x: the frame turns by a quarter; a board at rest shows no tilt.
        {FVector3(0.0f, 0.0f, 0.0f), -9.81f, -90.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.velocity.x << " gravity x " << c.gravityX);
        BoardScene scene;
        ZBWiiHoverBoard* board = scene.Board(FVector2(0.0f, 3.0f));
        ASSERT_NE(board, nullptr);
        scene.Start();
        if (c.gravityX != 0.0f) scene.Physics()->SetGravity(FVector3(c.gravityX, 0.0f, 0.0f));
        scene.Physics()->SetLinearVelocity(board, -1, c.velocity);
        board->Tick(kDt, nullptr, 0);
        EXPECT_NEAR(TurnOf(EnginePose(board)), c.turn, 0.01f);
        for (int i = 0; i < 2; i++) {
            FParticleEmitter* emitter = board->GetEmitter(i);
            EXPECT_NEAR(TurnOf(emitter->GetRotation()), c.turn, 0.01f) << i;
            EXPECT_TRUE(emitter->IsEnabled()) << i;
            EXPECT_NEAR(emitter->GetPosition().x, board->GetPosition().x, 1e-5f);
            EXPECT_NEAR(emitter->GetPosition().z, i == 0 ? -0.4f : 0.4f, 1e-5f);
        }
        // Gravity is off on the rail: left alone at rest, it stays.
        scene.Physics()->SetLinearVelocity(board, -1, FVector3(0.0f, 0.0f, 0.0f));
        const float y = board->GetPosition().y;
        for (int i = 0; i < 30; i++) scene.Step();
        EXPECT_NEAR(board->GetPosition().y, y, 1e-4f);
        scene.Stop();
        // Stop puts the engines back at rest.
        EXPECT_NEAR(TurnOf(EnginePose(board)), 0.0f, 1e-4f);
    }
}

// A board on its rail through (0, 3) operated by player 1 whose pointer is
// at the world point target.
struct Pulled {
    Pulled(BoardScene& scene, const FVector2& offset) : scene(scene) {
        player = AttachUserData(scene.game, 0);
        target = scene.game->GetWorldFromCursorPos(FVector2(0.0f, 0.0f), FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
        board = scene.Board(FVector2(target.x - offset.x, target.y - offset.y));
        player->SetPartCurrent(board, -1);
        scene.Start();
        board->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 2, -1});
        FInputMap::EventArgs move{};
        move.Name = FName("IMMPointerPosition");
        move.User = player->GetUser();
        board->CursorChange(nullptr, &move);
    }
    ~Pulled() { DetachUserData(); }
    BoardScene& scene;
    ZBWiiUserData* player = nullptr;
    ZBWiiHoverBoard* board = nullptr;
    FVector2 target;
};

TEST(HoverBoardTest, ThePointerPullsAlongTheRailByFiveTimesTheSquaredDistanceCappedAtNine) {
    const struct {
        FVector2 offset;  // of the pointer from the board
        float force;      // along +x
    } kCases[] = {
        {FVector2(2.0f, 0.0f), 20.0f}, {FVector2(3.0f, 0.0f), 45.0f},  {FVector2(4.0f, 0.0f), 45.0f},
        {FVector2(-2.0f, 0.0f), -20.0f}, {FVector2(0.05f, 0.0f), 0.0f}, {FVector2(0.0f, 2.0f), 0.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.offset.x << ", " << c.offset.y);
        BoardScene scene;
        Pulled pulled(scene, c.offset);
        ASSERT_NE(pulled.board, nullptr);
        EXPECT_NEAR(pulled.board->GetDragTarget().x, pulled.target.x, 1e-5f);
        const float mass = scene.Physics()->GetMass(pulled.board, -1);
        ASSERT_GT(mass, 0.0f);
        // The parts tick after the device's step: the pull of the first step
        // moves the board in the second.
        scene.Step();
        EXPECT_EQ(scene.Physics()->GetLinearVelocity(pulled.board, 0).x, 0.0f);
        scene.Step();
        // One step of the force over the mass, less the damping's share.
        const FVector3 v = scene.Physics()->GetLinearVelocity(pulled.board, 0);
        EXPECT_NEAR(v.x * mass / kDt, c.force, 0.06f * std::fabs(c.force) + 1e-3f);
        EXPECT_NEAR(v.y, 0.0f, 1e-5f);
        scene.Stop();
    }
}

TEST(HoverBoardTest, AnOperatedBoardRumblesAndSoundsOnItsPlayersRemoteAtOnceAndThenOnceASecond) {
    BoardScene scene;
    Pulled pulled(scene, FVector2(0.05f, 0.0f));
    ASSERT_NE(pulled.board, nullptr);
    std::vector<int> rumbles, sounds;
    for (int step = 0; step < 150; step++) {
        const int r = Calls("StartEffect 2 "), s = Calls("PlaySound(HoverBoardDriveRemoteSample,");
        scene.Step();
        if (Calls("StartEffect 2 ") > r) rumbles.push_back(step);
        if (Calls("PlaySound(HoverBoardDriveRemoteSample,") > s) sounds.push_back(step);
    }
    // A second is 60 steps of 1/60 s; the timer must fall below 0, which the
    // sixty steps' rounding may leave to the next one.
    ASSERT_EQ(rumbles.size(), 3u);
    EXPECT_EQ(rumbles[0], 0);
    for (size_t i = 1; i < rumbles.size(); i++) {
        EXPECT_GE(rumbles[i] - rumbles[i - 1], 60) << i;
        EXPECT_LE(rumbles[i] - rumbles[i - 1], 61) << i;
    }
    EXPECT_EQ(sounds, rumbles);
    // Let go: no more feedback, the target forgotten, the cursor kept.
    ASSERT_NE(pulled.player->GetMotionCursor(), nullptr);
    EXPECT_EQ(pulled.player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_MOVE));
    pulled.board->InteractionStop();
    EXPECT_EQ(pulled.player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_MOVE));
    EXPECT_FALSE(pulled.board->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    EXPECT_EQ(pulled.board->GetDriveTimer(), 0.0f);
    EXPECT_EQ(pulled.board->GetDragTarget().x, 0.0f);
    const int before = Calls("StartEffect 2 ");
    for (int i = 0; i < 90; i++) scene.Step();
    EXPECT_EQ(Calls("StartEffect 2 "), before);
    scene.Stop();
}

TEST(HoverBoardTest, AHeavyLoadBreaksTheRailAndTheBoardFallsWithItsEnginesOutWhereAWeightRestsOnIt) {
    // A weight dropped on the board rests on it, the rail holding; a block of
    // 256 mass units (2500 of weight, twice that landing) breaks it.
    const struct {
        bool heavy;
    } kLoads[] = {{false}, {true}};
    for (const auto& c : kLoads) {
        SCOPED_TRACE(c.heavy ? "heavy" : "weight");
        BoardScene scene;
        scene.Box();
        ZBWiiHoverBoard* board = scene.Board(FVector2(0.0f, 3.0f));
        ASSERT_NE(board, nullptr);
        ZBWiiPart* load = nullptr;
        if (c.heavy) {
            load = scene.LooseBox(FVector2(0.0f, 4.0f), FVector2(0.4f, 0.4f), 400.0f);
        } else {
            load = scene.Spawn("ZBWiiWeight", 0, 0);
            ASSERT_NE(load, nullptr);
            load->SetPosition(FVector3(0.0f, 4.0f, 0.0f));
        }
        int brokeAt = -1;
        float lowest = 10.0f;
        scene.after = [&](PartTraceRow& row) {
            if (board->IsOffRail() && brokeAt < 0) brokeAt = scene.StepNumber();
            lowest = std::fmin(lowest, board->GetPosition().y);
            row.Add(board->IsOffRail());
        };
        const PartTrace first = scene.Run(120);
        if (!c.heavy) {
            EXPECT_EQ(brokeAt, -1);
            EXPECT_NEAR(lowest, 3.0f, 0.05f);
            continue;
        }
        ASSERT_GE(brokeAt, 0);
        // Fallen to the floor.
        EXPECT_LT(lowest, 1.0f);
        const PartTrace second = scene.Run(120);
        EXPECT_EQ(first.Difference(second), "same");
        // Off the rail the engines are out; the run's end brings them back.
        scene.after = nullptr;
        scene.Start();
        for (int i = 0; i <= brokeAt; i++) scene.Step();
        ASSERT_TRUE(board->IsOffRail());
        EXPECT_FALSE(board->GetEmitter(0)->IsEnabled());
        EXPECT_FALSE(board->GetEmitter(1)->IsEnabled());
        scene.Stop();
        EXPECT_TRUE(board->GetEmitter(0)->IsEnabled());
        EXPECT_TRUE(board->GetEmitter(1)->IsEnabled());
    }
}

TEST(HoverBoardTest, OffTheRailThePointerPullsNothing) {
    BoardScene scene;
    Pulled pulled(scene, FVector2(2.0f, 0.0f));
    ASSERT_NE(pulled.board, nullptr);
    pulled.board->JointBroken(nullptr, nullptr);
    EXPECT_TRUE(pulled.board->IsOffRail());
    const int before = Calls("StartEffect 2 ");
    scene.Step();
    scene.Step();
    EXPECT_NEAR(scene.Physics()->GetLinearVelocity(pulled.board, 0).x, 0.0f, 1e-6f);
    EXPECT_EQ(Calls("StartEffect 2 "), before);
    scene.Stop();
}

TEST(HoverBoardTest, TurnedInTheEditorItsEnginesStayUprightAndTheRecordKeepsTurnColourAndPlayers) {
    BoardScene scene;
    ZBWiiHoverBoard* board = scene.Board(FVector2(0.0f, 3.0f));
    ASSERT_NE(board, nullptr);
    board->RotateToGrid(3);
    // The board turned by 30 degrees; the engine bone by -30 within it.
    EXPECT_NEAR(TurnOf(board->GetTransform()), 30.0f, 1e-3f);
    EXPECT_NEAR(TurnOf(EnginePose(board)), -30.0f, 1e-3f);
    board->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
    board->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive out(little);
        out.OpenForSaving();
        EXPECT_EQ(board->Export(&out), 1);
        ASSERT_EQ(out.bytes.size(), 7u);
        const std::vector<uint8_t> tail(out.bytes.begin() + 4, out.bytes.end());
        EXPECT_EQ(tail, little ? (std::vector<uint8_t>{3, 0, 0x35}) : (std::vector<uint8_t>{0, 3, 0x35}));
        ZBWiiHoverBoard* copy = scene.Board(FVector2(2.0f, 3.0f));
        ByteArchive in(little);
        in.bytes = out.bytes;
        in.OpenForLoading();
        EXPECT_EQ(copy->Import(&in), 1);
        EXPECT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->GetCustomizeValue(FName("Color")), 3);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 5u);
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        EXPECT_NEAR(TurnOf(EnginePose(copy)), -30.0f, 1e-3f);
        // A colour nibble of 13 reads as 3; a tail cut short changes nothing.
        ZBWiiHoverBoard* odd = scene.Board(FVector2(4.0f, 3.0f));
        ByteArchive reduced(little);
        reduced.bytes = out.bytes;
        reduced.bytes[6] = 0xD1;
        reduced.OpenForLoading();
        EXPECT_EQ(odd->Import(&reduced), 1);
        EXPECT_EQ(odd->GetCustomizeValue(FName("Color")), 3);
        ByteArchive cut(little);
        cut.bytes.assign(out.bytes.begin(), out.bytes.begin() + 5);
        cut.OpenForLoading();
        ZBWiiHoverBoard* damaged = scene.Board(FVector2(6.0f, 3.0f));
        damaged->Import(&cut);
        EXPECT_TRUE(cut.IsFailed());
        EXPECT_EQ(damaged->GetCustomizeValue(FName("Color")), 4);
        EXPECT_EQ(damaged->GetRotationStep(), 0u);
    }
}

TEST(HoverBoardTest, APulledRunOnTheRailRunsAlikeTwice) {
    BoardScene scene;
    Pulled pulled(scene, FVector2(2.5f, 0.0f));
    ASSERT_NE(pulled.board, nullptr);
    scene.Stop();
    scene.before = [&](int step) {
        if (step == 0) {
            pulled.board->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 2, -1});
            FInputMap::EventArgs move{};
            move.Name = FName("IMMPointerPosition");
            move.User = pulled.player->GetUser();
            pulled.board->CursorChange(nullptr, &move);
        }
    };
    scene.after = [&](PartTraceRow& row) { row.Add(TurnOf(EnginePose(pulled.board))); };
    const PartTrace first = scene.Run(120);
    pulled.board->InteractionStop();
    const PartTrace second = scene.Run(120);
    pulled.board->InteractionStop();
    EXPECT_EQ(first.Difference(second), "same");
    // It moved towards the pointer along the rail.
    std::vector<uint32_t> last = first.rows.back();
    float x;
    std::memcpy(&x, &last[0], 4);
    EXPECT_GT(x, pulled.target.x - 2.5f + 0.5f);
}

}  // namespace zbwiihoverboardtest
