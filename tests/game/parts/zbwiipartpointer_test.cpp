// A held part and its player: the part follows the pointer events of the
// player holding it (moved under the pointer with the grab offset, turned
// twice as far as the remote), the pointer's shape after an operation, the
// player freed when the operated part is destroyed, and the renderer's
// holding player.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/input/inputmap.h"
#include "engine/render/zbwiirendererquery.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/partdouble.h"
#include "support/game/userdouble.h"

namespace zbwiipartpointertest {

// Sends hand-built pointer events to a part held by user 0 and checks where the part ends up, then
// checks what operations, destruction and sign-in state do to the player's record. SetPartCurrent
// on the record is what makes a part the held one, and the movement tests depend on it being
// called first. Expected positions and turns come from a second part that is moved directly, so
// both results pass through the same grid rounding.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The twin is the yardstick: it gets MoveTo and RotateTo calls but no pointer events. Both parts
// start at the same point in the same world.
class PartPointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PartWorld();
        record = AttachUserData(world->game, 0);
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs,
        // with part and twin left null.
        ASSERT_NE(record, nullptr);
        part = world->Spawn("Held", FVector2(0, 0));
        twin = world->Spawn("Twin", FVector2(0, 0));
    }
    void TearDown() override {
        // The user record was attached to this world's game, so it is detached while that game
        // still exists.
        DetachUserData();
        delete world;
    }
    // One builder serves both events: position uses the first two vector entries, rotation the
    // third. User and device both belong to user 0, the one whose record the fixture attached.
    FInputMap::EventArgs Args(const char* name, float x, float y, float angle) {
        FInputMap::EventArgs args{};
        args.Name = FName(name);
        args.User = record->GetUser();
        args.DeviceID = PointerDeviceOf(0);
        args.Vector[0] = x;
        args.Vector[1] = y;
        args.Vector[2] = angle;
        return args;
    }
    PartWorld* world = nullptr;
    ZBWiiUserData* record = nullptr;
    ZBWiiTestPart* part = nullptr;
    ZBWiiTestPart* twin = nullptr;
};

TEST_F(PartPointerTest, AHeldPartFollowsItsPlayersPointer) {
    record->SetPartCurrent(part, -1);
    record->SetGrabOffset(FVector2(0.25f, -0.5f));
    FInputMap::EventArgs move = Args("IMMPointerPosition", 100.0f, 200.0f, 0.0f);
    part->EventCursorChange(nullptr, &move);
    // Where the game puts the pointer plus the offset, on the grid.
    const FVector2 world3 =
        world->game->GetWorldFromCursorPos(FVector2(100.25f, 199.5f), FVector3(0, 0, 0), 1, nullptr);
    // MoveTo puts the twin on the grid just as the event does the part, which is why the floats
    // below can be compared exactly.
    twin->MoveTo(FVector2(world3.x, world3.y));
    EXPECT_EQ(part->GetPosition().x, twin->GetPosition().x);
    EXPECT_EQ(part->GetPosition().y, twin->GetPosition().y);
    EXPECT_EQ(part->GetGridX(), twin->GetGridX());

    struct Case {
        const char* what;
        float angle, base, reference;
        float turn;  // what RotateTo is given
    };
    const float pi = 3.14159265358979323846f;
    // The turn is 2 * (angle - reference) - base, brought back by a full turn when it passes pi
    // either way. First row: 2 * (0.5 - 0.1) - 0.2 = 0.6. Third row: 2 * 3 + 1 = 7, which is above
    // pi, so 7 - 2 * pi, about 0.72, is expected.
    const Case cases[] = {
        {"twice the remote", 0.5f, 0.2f, 0.1f, 0.6f},
        {"from where the turn began", 0.0f, -1.0f, 0.0f, 1.0f},
        {"beyond a half turn", 3.0f, -1.0f, 0.0f, 7.0f - 2 * pi},
        {"below minus a half turn", -3.0f, 1.0f, 0.0f, -7.0f + 2 * pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        part->SetSteeringBase(c.base);
        part->SetSteeringReference(c.reference);
        FInputMap::EventArgs turn = Args("IMMPointerRotation", 0.0f, 0.0f, c.angle);
        part->EventCursorChange(nullptr, &turn);
        twin->RotateTo(c.turn);
        // Steps are compared instead of angles, since the rotation is read back as a whole step.
        EXPECT_EQ(part->GetRotationStep(), twin->GetRotationStep());
    }
}

// The part is parked at (1, 1), which is grid 36, 4 (x * 4 + 32 and y * 4), and at step 7. The
// same three values must still hold after every kind of event.
TEST_F(PartPointerTest, PointerEventsThatAreNotForThePartChangeNothing) {
    record->SetPartCurrent(part, -1);
    part->MoveTo(FVector2(1.0f, 1.0f));
    part->RotateToGrid(7);
    struct Case {
        const char* what;
        int kind;  // 0 loading, 1 another part held, 2 no user, 3 not numbers, 4 unknown event
    };
    for (const Case& c : {Case{"still loading", 0}, Case{"another part held", 1}, Case{"no user", 2},
                          Case{"not numbers", 3}, Case{"another event", 4}}) {
        SCOPED_TRACE(c.what);
        FInputMap::EventArgs move = Args(c.kind == 4 ? "IMMPointerButton" : "IMMPointerPosition", c.kind == 3 ? kNaN : 5.0f,
                                         5.0f, 0.0f);
        FInputMap::EventArgs turn = Args("IMMPointerRotation", 0.0f, 0.0f, c.kind == 3 ? kNaN : 1.0f);
        if (c.kind == 0) part->SetFlags(part->GetFlags() | FObject::FLAG_JOB_PENDING);
        if (c.kind == 1) record->SetPartCurrent(twin, -1);
        if (c.kind == 2) move.User = turn.User = nullptr;
        part->EventCursorChange(nullptr, &move);
        // For the unknown event only the move is sent. The turn carries a valid name and angle, so
        // it would rotate the part and spoil the check.
        if (c.kind != 4) part->EventCursorChange(nullptr, &turn);
        part->EventCursorChange(nullptr, nullptr);
        EXPECT_EQ(part->GetGridX(), 36u);
        EXPECT_EQ(part->GetGridY(), 4u);
        EXPECT_EQ(part->GetRotationStep(), 7u);
        // Undoes what kinds 0 and 1 changed, so the next case again starts with a loaded part held
        // by the player. For the other kinds both calls leave things as they were.
        part->SetFlags(part->GetFlags() & ~uint32_t(FObject::FLAG_JOB_PENDING));
        record->SetPartCurrent(part, -1);
    }
}

// Type 10 is only a starting value that differs from the arrow, so a reset can be told from no
// change.
TEST_F(PartPointerTest, AnOperationEndsWithTheNormalPointerAndADestroyedPartFreesItsPlayer) {
    ZBWiiMotionCursor* cursor = record->GetMotionCursor();
    ASSERT_NE(cursor, nullptr);
    cursor->SetMotionCursorType(10);
    part->InteractionStart({1, 0, 0, -1});
    part->InteractionStop();
    EXPECT_EQ(cursor->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_ARROW));
    // A user index the manager does not have is passed over.
    cursor->SetMotionCursorType(10);
    part->InteractionStart({1, 9, 9, -1});
    part->InteractionStop();
    EXPECT_EQ(cursor->GetMotionCursorType(), 10u);

    record->SetPartCurrent(part, -1);
    record->SetUserState(ZBWiiUserData::STATE_OPERATING);
    // Confirms that the state was really taken; otherwise the idle state expected at the end could
    // hold without Destroyed doing anything.
    ASSERT_EQ(record->GetUserState(), ZBWiiUserData::STATE_OPERATING);
    // The player is holding the other part, so destroying the twin must leave the operation
    // running.
    twin->Destroyed();
    EXPECT_EQ(record->GetUserState(), ZBWiiUserData::STATE_OPERATING);
    part->Destroyed();
    EXPECT_EQ(record->GetUserState(), ZBWiiUserData::STATE_IDLE);
}

TEST_F(PartPointerTest, TheRendererLearnsWhichPlayerHoldsAPart) {
    const ZBWiiRendererQuery* query = ZBWiiRendererQuery::StaticGet();
    ASSERT_NE(query, nullptr);
    // The player number differs from the user index 0, so the answer 2 shows that the query
    // returns the number and not the index.
    record->SetPlayerNumber(2);
    record->SetPartCurrent(part, -1);
    FUser* user = record->GetUser();
    ASSERT_NE(user, nullptr);
    user->SetUserState(3);
    EXPECT_EQ(query->GetHoldingPlayer(part), 2);
    EXPECT_EQ(query->GetHoldingPlayer(twin), -1);
    EXPECT_EQ(query->GetHoldingPlayer(nullptr), -1);
    // A user who is not signed in holds nothing.
    user->SetUserState(FUser::STATE_REMOTE);
    EXPECT_EQ(query->GetHoldingPlayer(part), -1);
}

}  // namespace zbwiipartpointertest
