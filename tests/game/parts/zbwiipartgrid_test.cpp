// Grid placement: moving, turning and scaling to free values as tables,
// connectors' limits before snapping, the stored numbers of an operated
// part, and the step setters' refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "game/parts/zbwiipart.h"
#include "support/game/partdouble.h"

namespace zbwiipartgridtest {

constexpr float kPi = 3.14159265358979323846f;
// NaN and infinity are fed to the setters below to check that a value which is no finite number
// never reaches the grid.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each test has a PartWorld of its own, so spawned parts, connections and changed grid steps do
// not carry over to the next test.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override { world = new PartWorld(); }
    void TearDown() override { delete world; }
    PartWorld* world = nullptr;
};

TEST_F(GridTest, MoveToClampsSnapsAndStoresTheCell) {
    struct Case {
        const char* what;
        float x, y;
        float atX, atY;
        uint32_t cellX, cellY;
    };
    // With the 0.25 step, a cell is (x + 8) / 0.25 across and y / 0.25 up. For x = -3.3 the
    // nearest line is -3.25, and 4.75 / 0.25 gives cell 19. Positions are held to -7.5 to 7.5
    // across and 0 to 11.5 up.
    const Case cases[] = {
        {"rounds to the nearest line", 0.13f, 0.13f, 0.25f, 0.25f, 33, 1},
        {"halves round up", 0.125f, 0.375f, 0.25f, 0.5f, 33, 2},
        {"below a half rounds down", 0.12f, 0.12f, 0.0f, 0.0f, 32, 0},
        {"clamped low left", -9.0f, -3.0f, -7.5f, 0.0f, 2, 0},
        {"clamped high right", 9.0f, 20.0f, 7.5f, 11.5f, 62, 46},
        {"negative inside", -3.3f, 5.1f, -3.25f, 5.0f, 19, 20},
        {"not a number", kNaN, 1.0f, 1.0f, 1.0f, 36, 4},
        {"infinite", 1.0f, kInf, 1.0f, 1.0f, 36, 4},
    };
    ZBWiiTestPart* part = world->Spawn("Part", FVector2(0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from cell 36, 4, so a refused move is recognised by the part still
        // being there. One bad coordinate refuses the whole move.
        part->MoveTo(FVector2(1.0f, 1.0f));
        part->MoveTo(FVector2(c.x, c.y));
        EXPECT_FLOAT_EQ(part->GetPosition().x, c.atX);
        EXPECT_FLOAT_EQ(part->GetPosition().y, c.atY);
        EXPECT_EQ(part->GetPosition().z, 0.0f);
        EXPECT_EQ(part->GetGridX(), c.cellX);
        EXPECT_EQ(part->GetGridY(), c.cellY);
    }
}

TEST_F(GridTest, ConnectorsLimitThePositionBeforeItIsSnappedAndLearnOfTheMove) {
    ZBWiiTestPart* part = world->Spawn("Part", FVector2(0, 0));
    ZBWiiTestPart* rope = world->Spawn("Rope", FVector2(2, 0));
    ZBWiiTestPart* wire = world->Spawn("Wire", FVector2(3, 0));
    // Slot 0 takes the rope and slot 1 the logic wire; the Connect calls below name the slots by
    // these positions.
    part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
    part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Logic"), -1);
    rope->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Rope"), -1);
    wire->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Logic"), -1);
    ASSERT_EQ(part->Connect(0, 0, rope, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(part->Connect(1, 0, wire, ZBWiiPart::SLOT_CONNECTED), 1);
    rope->script().hasLimit = true;
    rope->script().limit = FVector2(1.1f, 2.2f);
    // The logic wire is not asked.
    wire->script().hasLimit = true;
    // Far from the rope's limit, so the part would land elsewhere if the logic wire had a say. The
    // wire is still told of the move afterwards.
    wire->script().limit = FVector2(-5.0f, -5.0f);
    part->MoveTo(FVector2(4.0f, 4.0f));
    EXPECT_FLOAT_EQ(part->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(part->GetPosition().y, 2.25f);
    EXPECT_EQ(rope->script().calls, (std::vector<std::string>{"UpdateConnection Part"}));
    EXPECT_EQ(wire->script().calls, (std::vector<std::string>{"UpdateConnection Part"}));
    // A limit that is not a number leaves the part where it was.
    rope->script().limit = FVector2(kNaN, 0.0f);
    part->MoveTo(FVector2(4.0f, 4.0f));
    EXPECT_FLOAT_EQ(part->GetPosition().x, 1.0f);
    EXPECT_EQ(part->GetGridX(), 36u);

    // The part's own limit comes first.
    ZBWiiTestPart* self = world->Spawn("Self", FVector2(0, 0));
    self->script().hasLimit = true;
    // -2.6 lies 10.4 steps below zero and snaps to -2.5. The limit applies although the part is
    // asked to move to where it already stands.
    self->script().limit = FVector2(-2.6f, 3.0f);
    self->MoveTo(FVector2(0, 0));
    EXPECT_FLOAT_EQ(self->GetPosition().x, -2.5f);
}

TEST_F(GridTest, AnOperatedPartMovesAndTurnsButKeepsItsStoredNumbers) {
    ZBWiiTestPart* part = world->Spawn("Part", FVector2(0, 0));
    part->MoveTo(FVector2(1.0f, 1.0f));
    part->RotateTo(-kPi / 2);
    part->InteractionStart({1, 0, 0, -1});
    // While the part is operated its position follows the move, but the cell stays at 36, 4 from
    // the placement at (1, 1).
    part->MoveTo(FVector2(3.0f, 5.0f));
    part->RotateTo(kPi / 2);
    EXPECT_FLOAT_EQ(part->GetPosition().x, 3.0f);
    EXPECT_EQ(part->GetGridX(), 36u);
    EXPECT_EQ(part->GetGridY(), 4u);
    // The turn shows; the stored step number is the one the grid applied.
    EXPECT_EQ(part->GetRotationStep(), 135u);
    part->InteractionStop();
    // The same target as before: once operation has stopped, the move has to store the cell even
    // though the position does not change. (3 + 8) / 0.25 = 44 and 5 / 0.25 = 20.
    part->MoveTo(FVector2(3.0f, 5.0f));
    EXPECT_EQ(part->GetGridX(), 44u);
    EXPECT_EQ(part->GetGridY(), 20u);
}

TEST_F(GridTest, RotateToSnapsToTheRotationGrid) {
    struct Case {
        const char* what;
        float step;
        float angle;
        uint32_t number;
        float offset;
    };
    // The step number counts against the sign of the angle, within one full turn. A quarter turn
    // of +90 degrees becomes 270, and 270 / 2 = 135. For the coarse step, -0.5 radians is 28.6
    // degrees back, nearest to one step of 45. A step of 0 gives number 0 instead of a division.
    const Case cases[] = {
        {"a quarter turn", 2.0f, kPi / 2, 135, 3 * kPi / 2},
        {"half a turn back", 2.0f, -kPi, 90, kPi},
        {"none", 2.0f, 0.0f, 0, 0.0f},
        {"a quarter turn back", 2.0f, -kPi / 2, 45, kPi / 2},
        {"coarse step", 45.0f, -0.5f, 1, kPi / 4},
        {"several turns", 2.0f, -5 * kPi, 90, kPi},
        {"zero step", 0.0f, 1.0f, 0, 0.0f},
        {"not a number", 2.0f, kNaN, 7, 7 * 2.0f * kPi / 180},
    };
    ZBWiiTestPart* part = world->Spawn("Part", FVector2(0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 2 degree step is restored first because the case before may have left another one;
        // step 7 then means 14 degrees, the state that a refused angle has to keep.
        part->SetRotationGridSize(2.0f);
        part->RotateToGrid(7);
        part->SetRotationGridSize(c.step);
        part->RotateTo(c.angle);
        EXPECT_EQ(part->GetRotationStep(), c.number);
        EXPECT_NEAR(part->GetRotationOffset(), c.offset, 1e-5);
        // A quaternion for a turn about z holds the sine and cosine of half the angle, so the
        // offset is halved before comparing.
        const float half = 0.5f * part->GetRotationOffset();
        EXPECT_NEAR(part->GetRotation().z, std::sin(half), 1e-5);
        EXPECT_NEAR(part->GetRotation().w, std::cos(half), 1e-5);
    }
    // Turning by minus the offset keeps the rotation.
    part->SetRotationGridSize(2.0f);
    part->RotateToGrid(33);
    part->RotateTo(-part->GetRotationOffset());
    EXPECT_EQ(part->GetRotationStep(), 33u);
}

TEST_F(GridTest, ScaleToSnapsToTheScaleGrid) {
    struct Case {
        const char* what;
        float x, y;
        uint32_t cellX, cellY;
    };
    // The scale step is 0.1: 1.04 goes to 10 steps and 0.36 to 4. A negative scale stops at 0 on
    // its own axis, while one that is not a number refuses both axes, leaving 3 and 3 from the
    // starting 0.3.
    const Case cases[] = {
        {"snapped", 1.04f, 0.36f, 10, 4},
        {"unchanged", 0.5f, 2.0f, 5, 20},
        {"negative holds at 0", -1.0f, 1.0f, 0, 10},
        {"not a number", kNaN, 1.0f, 3, 3},
    };
    ZBWiiTestPart* part = world->Spawn("Part", FVector2(0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        part->ScaleTo(FVector2(0.3f, 0.3f));
        part->ScaleTo(FVector2(c.x, c.y));
        EXPECT_EQ(part->GetScaleX(), c.cellX);
        EXPECT_EQ(part->GetScaleY(), c.cellY);
        EXPECT_FLOAT_EQ(part->GetScale().x, 0.1f * float(c.cellX));
        EXPECT_FLOAT_EQ(part->GetScale().y, 0.1f * float(c.cellY));
        EXPECT_EQ(part->GetScale().z, 1.0f);
    }
}

TEST_F(GridTest, StepSettersRefuseStepsThatWouldBreakTheGrid) {
    struct Case {
        const char* what;
        FVector2 position;
        float rotation;
        bool positionKept;
        bool rotationKept;
    };
    // The two steps are judged separately. A zero position step on either axis is refused, yet a
    // zero rotation step is accepted; one bad axis keeps the old position step for both.
    const Case cases[] = {
        {"good", FVector2(0.5f, 1.0f), 5.0f, false, false},
        {"zero", FVector2(0.0f, 1.0f), 0.0f, true, false},
        {"negative", FVector2(0.5f, -1.0f), -2.0f, true, true},
        {"not numbers", FVector2(kNaN, 1.0f), kNaN, true, true},
        {"infinite", FVector2(kInf, 1.0f), kInf, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiTestPart* part = world->Spawn("Part", FVector2(0, 0));
        // Clears earlier messages so that the count below covers these two setters alone.
        world->harness->log.lines.clear();
        part->SetPositionGridSize(c.position);
        part->SetRotationGridSize(c.rotation);
        EXPECT_EQ(part->GetPositionGridSize().x, c.positionKept ? 0.25f : c.position.x);
        EXPECT_EQ(part->GetRotationGridSize(), c.rotationKept ? 2.0f : c.rotation);
        // Each refusal logs one error: the zero case expects 1, the negative case 2 and the good
        // case none.
        EXPECT_EQ(world->harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L""),
                  int(c.positionKept) + int(c.rotationKept));
        // The grid still places the part.
        part->MoveTo(FVector2(1.0f, 1.0f));
        EXPECT_TRUE(std::isfinite(part->GetPosition().x));
        // Removes this case's part before the next one spawns another under the same name.
        world->level->Empty();
    }
}

}  // namespace zbwiipartgridtest
