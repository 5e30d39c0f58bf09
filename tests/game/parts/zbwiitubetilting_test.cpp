// The tilting tube, loaded from the built disc: how it is built (the turning
// body on its limited motor joint, the walls found on both bodies, end 1's
// bracket hidden); the walls switched by the angle as a table (10, 25, 30,
// 45, 60 degrees and their mirrors); the motor law; "Value1" and the record
// in both byte orders with clamped and damaged tails; the "Tilt" target;
// the static chain it anchors and its ends freed when hidden or destroyed;
// and on the real device the turning body held still under a ball while
// nobody operates it and turned towards the remote's tilt while a player
// does, and a ball dropped into the inlet leaving on the side the player
// tilted to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiglasstube.h"
#include "game/parts/zbwiitubetilting.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/game/tubedouble.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiitubetiltingtest {

using T = TubeWorld;
using L = ZBWiiTubeTilting;
// Single precision, so the angle checks below compare within a tolerance instead of exactly.
constexpr float kPi = 3.14159265f;

// The cast keeps a null from Part() null, which is why the tests check the result before they use
// it.
L* Tilting(TubeWorld& w, const char* name, float x, float y = 5.0f) {
    return static_cast<L*>(w.Part(T::TILTING, name, FVector2(x, y)));
}
bool Static(ZBWiiPart* part) { return (part->GetEntityFlags() & FEntity::FLAG_STATIC) != 0; }
// Customize() takes an int32_t, while "Value1" is a float carried in that integer by its bit
// pattern. memcpy copies the bits without a numeric conversion: a plain cast would turn 2.5 into
// 2.
int32_t Bits(float value) {
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
// Inverse of Bits(), for reading "Value1" back out of the integer GetCustomizeValue() returns.
float FromBits(int32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
// The value goes through as a raw int32_t, so a float setting has to be wrapped in Bits() first.
void Set(ZBWiiPart* part, const char* key, int32_t value) { part->Customize(FName(key), ZBWiiPart::CustomizeValue{value}); }
// Pose of a body turned about Z by the given degrees; positive is counter-clockwise. It stands in
// for the device's body matrix where the static helpers are tested without a scene.
FMatrix4 Turned(float degrees) {
    FMatrix4 m;
    FtMatrixRotationZ(&m, degrees * kPi / 180.0f);
    return m;
}

TEST(TubeTiltingTest, IsBuiltWithItsTurningBodyOnALimitedMotorJoint) {
    TubeWorld w;
    L* tube = Tilting(w, "Tilting", 0.0f);
    ASSERT_NE(tube, nullptr);
    EXPECT_TRUE(Static(tube));
    EXPECT_TRUE(tube->GetEntityFlags() & FEntity::FLAG_LOCK_TICK);
    EXPECT_TRUE(tube->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
    EXPECT_TRUE(tube->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x100);
    EXPECT_EQ(tube->GetRotationGridSize(), 90.0f);
    EXPECT_EQ(tube->GetHighlight().Scale.y, 1.2f);
    ASSERT_EQ(tube->GetConnectSlotCount(), 2);
    for (int s = 0; s < 2; s++) EXPECT_EQ(tube->GetConnectSlotSystem(s), FName("PipeSystem"));
    // Indices of zero and above mean the bone or shape was found in the loaded model; GetWall()
    // below returns -1 where there is none.
    EXPECT_GE(tube->GetRootBone(), 0);
    EXPECT_GE(tube->GetTurningBone(), 0);
    EXPECT_GE(tube->GetInletShape(), 0);
    EXPECT_GE(tube->GetMiddleShape(), 0);
    for (int side = 0; side < L::SIDE_COUNT; side++) {
        // The sides are ordered left upper, right upper, left lower, right lower, so those before
        // LEFT_LOWER are the upper ones and take the upper wall count.
        const int count = side < L::LEFT_LOWER ? L::UPPER_COUNT : L::LOWER_COUNT;
        for (int i = 0; i < count; i++) EXPECT_GE(tube->GetWall(side, i), 0) << side << i;
        // Asking one past the last wall gives -1, so a side holds exactly its count of walls.
        EXPECT_EQ(tube->GetWall(side, count), -1);
    }
    auto* instance = static_cast<FSkeletalModelInstance*>(tube->GetModelInstance());
    FPhysicsSetup* setup = instance->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    for (int b = 0; b < setup->GetBodyCount(); b++) {
        // The turning body is the one with clear flags; the rest carry flag 1. The loop compares
        // body numbers with a bone index, so the two numberings have to agree.
        EXPECT_EQ(setup->GetBodyFlags(b), b == tube->GetTurningBone() ? 0u : 1u) << b;
    }
    ASSERT_EQ(setup->GetJointCount(), 1);
    auto* joint = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0));
    EXPECT_EQ(joint->Type, FPhysicsSetup::JOINT_REVOLUTE);
    EXPECT_EQ(joint->JointFlags, 0x30u);
    EXPECT_EQ(joint->BodyIndices[0], tube->GetRootBone());
    EXPECT_EQ(joint->BodyIndices[1], tube->GetTurningBone());
    // A quarter turn either way, the same range that "Value1" and the record are clamped to
    // further down.
    EXPECT_NEAR(joint->LowerLimit, -kPi / 2.0f, 1e-6f);
    EXPECT_NEAR(joint->UpperLimit, kPi / 2.0f, 1e-6f);
    // End 1's bracket is hidden; end 2 never shows one of its own.
    EXPECT_EQ(tube->IsBracketVisible(tube->GetTubeSlot1()), 0);
    EXPECT_EQ(tube->IsBracketVisible(tube->GetTubeSlot2()), 0);
    EXPECT_EQ(tube->IsTubeStatic(), 1);
    // Asking for a movable tube leaves the static flag set: this part anchors its chain, unlike
    // the glass tubes joined to it in the chain test.
    tube->SetTubeStatic(0);
    EXPECT_TRUE(Static(tube));
}

TEST(TubeTiltingTest, TheWallsFollowTheAngleAsATable) {
    // Leading walls on: left upper, right upper, left lower, right lower.
    const struct {
        float degrees;
        // How many walls are on, counted from index 0. At 60 degrees {4, 1, 3, 1} means four left
        // upper, one right upper, three left lower and one right lower. The mirrored angle swaps
        // left with right, so -60 gives {1, 4, 1, 3}.
        int on[4];
    } kCases[] = {
        {0, {3, 3, 2, 2}},    {10, {3, 2, 2, 2}},   {25, {3, 2, 2, 2}},   {30, {3, 2, 3, 2}},
        {45, {3, 2, 3, 2}},   {60, {4, 1, 3, 1}},   {90, {4, 1, 3, 1}},   {-10, {2, 3, 2, 2}},
        {-25, {2, 3, 2, 2}},  {-30, {2, 3, 2, 3}},  {-45, {2, 3, 2, 3}},  {-60, {1, 4, 1, 3}},
    };
    TubeWorld w;
    L* tube = Tilting(w, "Tilting", 0.0f);
    ASSERT_NE(tube, nullptr);
    auto* device = static_cast<FTestPhysicsDevice*>(w.Device());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.degrees);
        // BandOf() takes degrees, while GetTilt() below returns radians.
        const L::Band band = L::BandOf(c.degrees);
        for (int side = 0; side < L::SIDE_COUNT; side++) EXPECT_EQ(band.On[side], c.on[side]) << side;
        // The angle measured back from the posed body, and the walls as the device is told.
        EXPECT_NEAR(L::MeasureTilt(FMatrix4::IDENTITY, Turned(c.degrees)), c.degrees, 0.01f);
        // Cleared before the angle is set, so that the masks read below come from this case alone.
        // Neighbouring cases such as 10 and 25 degrees share a band, and the walls must still be
        // reported for both.
        device->m_Masks.clear();
        // "Value1" counts tenths of pi, which is 18 degrees: 45 / 18 = 2.5, and 2.5 tenths of pi
        // are 0.785 radians, the 45 degrees that GetTilt() must show.
        Set(tube, "Value1", Bits(c.degrees / 18.0f));
        EXPECT_NEAR(tube->GetTilt(), c.degrees * kPi / 180.0f, 1e-5f);
        std::map<std::pair<int, int>, uint32_t> last;
        // A later entry for the same body and shape overwrites an earlier one, leaving the mask
        // the device ends up with.
        for (const auto& m : device->m_Masks) last[{m.Body, m.Shape}] = m.Mask;
        for (int side = 0; side < L::SIDE_COUNT; side++) {
            const int count = side < L::LEFT_LOWER ? L::UPPER_COUNT : L::LOWER_COUNT;
            // The upper walls belong to the fixed root body and the lower ones to the turning
            // body, so a shape index means nothing without its body.
            const int body = side < L::LEFT_LOWER ? tube->GetRootBone() : tube->GetTurningBone();
            for (int i = 0; i < count; i++) {
                const auto found = last.find({body, tube->GetWall(side, i)});
                ASSERT_NE(found, last.end()) << side << i;
                // The walls are switched as a leading run: with a count of 3, indices 0 to 2 are
                // on and the others off.
                EXPECT_EQ(found->second, i < c.on[side] ? L::WALL_ON : L::WALL_OFF) << side << i;
            }
        }
        // The inlet and middle shapes are never switched.
        EXPECT_EQ(last.count({tube->GetRootBone(), tube->GetInletShape()}), 0u);
        // The inlet shape is looked up on the root body and the middle shape on the turning body,
        // the same split as the upper and lower walls.
        EXPECT_EQ(last.count({tube->GetTurningBone(), tube->GetMiddleShape()}), 0u);
    }
}

// The sign of the speed follows target minus current. Half a degree off gives no motion, 3 and 20
// degrees off both give 0.65, and larger gaps run faster: 60 degrees gives 5 and 90 gives 10.
TEST(TubeTiltingTest, TheMotorTurnsTowardsTheTarget) {
    const struct {
        float target, current;  // degrees
        float speed;
    } kCases[] = {
        {0, 0.5f, 0.0f},   {0, 20, -0.65f},  {0, -20, 0.65f},   {30, 10, 0.65f},
        {0, 60, -5.0f},    {0, 3, -0.65f},   {45, 45, 0.0f},    {-90, 0, -10.0f},  {90, 0, 10.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.target) + " from " + std::to_string(c.current));
        // The target is passed in radians and the current angle as a pose, from which MotorSpeed()
        // has to take the angle itself.
        EXPECT_NEAR(L::MotorSpeed(c.target * kPi / 180.0f, Turned(c.current)), c.speed, 1e-3f);
    }
    // A target that is not a number must stop the motor; passed on, it would make the speed not a
    // number as well.
    EXPECT_EQ(L::MotorSpeed(std::numeric_limits<float>::quiet_NaN(), Turned(20)), 0.0f);
}

// Saves the part twice: first the base class's record alone, to learn its length, then the whole
// record. The base record comes first, so *base is the offset at which the tilting tube's own tail
// starts. ByteArchive takes the opposite flag, hence !big.
std::vector<uint8_t> Export(ZBWiiPart* part, bool big, size_t* base) {
    ByteArchive head(!big);
    head.OpenForSaving();
    // The qualified name bypasses the virtual call; without it the derived Export() would run and
    // the length would include the tail.
    part->ZBWiiPart::Export(&head);
    *base = head.bytes.size();
    ByteArchive out(!big);
    out.OpenForSaving();
    EXPECT_EQ(part->Export(&out), 1);
    return out.bytes;
}

TEST(TubeTiltingTest, Value1AndTheRecordConvertTheTilt) {
    TubeWorld w;
    L* tube = Tilting(w, "Tilting", 0.0f);
    L* copy = Tilting(w, "Copy", 4.0f);
    ASSERT_TRUE(tube && copy);
    // "Value1" in tenths of pi, clamped to a quarter turn; no number changes nothing.
    Set(tube, "Value1", Bits(3.0f));
    EXPECT_NEAR(tube->GetTilt(), 0.9424778f, 1e-5f);
    EXPECT_EQ(tube->GetSavedTilt(), tube->GetTilt());
    EXPECT_NEAR(FromBits(tube->GetCustomizeValue(FName("Value1"))), 3.0f, 1e-5f);
    // 7 tenths of pi are 126 degrees, beyond the quarter turn; the tilt stops at 90 and reads back
    // as 5, not 7.
    Set(tube, "Value1", Bits(7.0f));
    EXPECT_NEAR(tube->GetTilt(), kPi / 2.0f, 1e-6f);
    EXPECT_NEAR(FromBits(tube->GetCustomizeValue(FName("Value1"))), 5.0f, 1e-5f);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Set(tube, "Value1", Bits(bad));
        EXPECT_NEAR(tube->GetTilt(), kPi / 2.0f, 1e-6f);
    }
    // 3 tenths of pi are 54 degrees, the whole number expected in the exported tail.
    Set(tube, "Value1", Bits(3.0f));
    Set(tube, "Color", 8);
    // The colour is set as 8 but reads back as 3, and 3 is also what the record stores.
    EXPECT_EQ(tube->GetCustomizeValue(FName("Color")), 3);
    Set(tube, "InteractiveID", 6);
    // One grid step is 90 degrees and turns the part clockwise, hence the negative offset.
    tube->RotateToGrid(1);
    EXPECT_NEAR(tube->GetRotationOffsetAngle(), -kPi / 2.0f, 1e-6f);

    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        size_t base = 0;
        std::vector<uint8_t> bytes = Export(tube, big, &base);
        const std::vector<uint8_t> tail(bytes.begin() + long(base), bytes.end());
        // The last two bytes are the tilt in whole degrees, in the archive's byte order. The
        // single byte 0x36 packs the colour 3 in its high half and the interactive value 6 in its
        // low half, so it is the same in both orders.
        EXPECT_EQ(tail, big ? std::vector<uint8_t>({0x00, 0x01, 0x36, 0x00, 54})
                            : std::vector<uint8_t>({0x01, 0x00, 0x36, 54, 0x00}));
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_NEAR(copy->GetTilt(), 54.0f * kPi / 180.0f, 1e-5f);
        EXPECT_EQ(copy->GetColor(), 3);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 6u);
        EXPECT_EQ(copy->GetRotationStep(), 1u);
        EXPECT_NEAR(copy->GetRotationOffsetAngle(), -kPi / 2.0f, 1e-6f);
        // -30 degrees, a tilt beyond a quarter turn, a colour nibble above 4.
        const struct {
            int16_t degrees;
            float tilt;
        } kTilts[] = {{-30, -kPi / 6.0f}, {200, kPi / 2.0f}, {-32768, -kPi / 2.0f}};
        for (const auto& t : kTilts) {
            SCOPED_TRACE(t.degrees);
            // The conversion keeps the two's complement pattern: -30 becomes 0xFFE2, written as FF
            // E2 in big-endian and E2 FF in little-endian.
            const uint16_t raw = uint16_t(t.degrees);
            bytes[base + 3] = big ? uint8_t(raw >> 8) : uint8_t(raw);
            bytes[base + 4] = big ? uint8_t(raw) : uint8_t(raw >> 8);
            // The high half is 14, which must load as colour 4, the highest allowed; the low half
            // stays 6.
            bytes[base + 2] = 0xE6;
            ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
            EXPECT_NEAR(copy->GetTilt(), t.tilt, 1e-5f);
            EXPECT_EQ(copy->GetSavedTilt(), copy->GetTilt());
            EXPECT_EQ(copy->GetColor(), 4);
        }
        // Cuts the record at each length from no tail at all up to one byte short, so the last cut
        // ends in the middle of the tilt.
        for (size_t cut = base; cut < bytes.size(); cut++) {
            SCOPED_TRACE(cut);
            // Sets 18 degrees before each read. The bytes still hold -32768 from the last case, so
            // a failed read that stored something would show as a different tilt.
            Set(copy, "Value1", Bits(1.0f));
            EXPECT_EQ(ReadRecordBytes(copy, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), big), 0);
            EXPECT_NEAR(copy->GetTilt(), kPi / 10.0f, 1e-5f);
        }
    }
}

TEST(TubeTiltingTest, TiltEventsOfItsPlayerSetTheTarget) {
    TubeWorld w;
    L* tube = Tilting(w, "Tilting", 0.0f);
    ASSERT_NE(tube, nullptr);
    // Gives the part a turn of its own of -90 degrees, so that the target checks can tell whether
    // that turn is taken into account.
    tube->RotateToGrid(1);
    ZBWiiUserData* player = AttachUserData(w.game, 0);
    ZBWiiUserData* other = AttachUserData(w.game, 1);
    ASSERT_TRUE(player && other);
    // The player has to have this part as the current one before the interaction starts; the tilt
    // events are then matched against that player.
    player->SetPartCurrent(tube, -1);
    tube->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), ZBWiiMotionCursor::TYPE_NONE);
    FInputMap::EventArgs tilt{};
    tilt.Name = FName("Tilt");
    tilt.User = player->GetUser();
    // The tilt is read from the third component, in radians.
    tilt.Vector[2] = 0.3f;
    tube->Tilt(nullptr, &tilt);
    // The part's own turn minus the remote's tilt.
    EXPECT_NEAR(tube->GetTarget(), -0.3f + kPi / 2.0f, 1e-6f);
    // Dropped without touching the target, so the last good tilt stays in force.
    tilt.Vector[2] = std::numeric_limits<float>::quiet_NaN();
    tube->Tilt(nullptr, &tilt);
    EXPECT_NEAR(tube->GetTarget(), -0.3f + kPi / 2.0f, 1e-6f);
    tilt.Vector[2] = 0.1f;
    // A valid tilt from a user who is not operating the part. Had it been accepted, the target
    // would be 1.4708.
    tilt.User = other->GetUser();
    tube->Tilt(nullptr, &tilt);
    EXPECT_NEAR(tube->GetTarget(), -0.3f + kPi / 2.0f, 1e-6f);
    tube->InteractionStop();
    // Stopping clears the target, so the next player does not inherit the old one.
    EXPECT_EQ(tube->GetTarget(), 0.0f);
    EXPECT_FALSE(tube->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), ZBWiiMotionCursor::TYPE_NONE);
    DetachUserData();
}

TEST(TubeTiltingTest, HoldsItsChainStaticAndLetsItGoWhenHiddenOrDestroyed) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        TubeWorld w;
        L* tube = Tilting(w, "Tilting", 0.0f);
        auto* below = static_cast<ZBWiiGlassTube*>(w.Part(T::STRAIGHT, "Below", FVector2(0.0f, 2.0f)));
        auto* above = static_cast<ZBWiiGlassTube*>(w.Part(T::CURVED, "Above", FVector2(0.0f, 8.0f)));
        ASSERT_TRUE(tube && below && above);
        // With "Mount" at 0 the glass tubes have no hold of their own; what makes them static
        // below is the joint to the tilting tube.
        Set(below, "Mount", 0);
        Set(above, "Mount", 0);
        T::Join(tube, 2, below, 2);
        T::Join(tube, 1, above, 1);
        EXPECT_TRUE(Static(below) && Static(above));
        // One bracket at each joint.
        EXPECT_EQ(tube->IsBracketVisible(tube->GetTubeSlot1()) + above->IsBracketVisible(above->GetTubeSlot1()), 1);
        // The tilting tube shows no bracket at its end 2, so the neighbour has to show the one for
        // this joint.
        EXPECT_EQ(below->IsBracketVisible(below->GetTubeSlot2()), 1);
        if (destroy) {
            // The extra reference keeps the object alive after DestroyEntity(), because its slots
            // are read below. Release() at the end of the loop gives it back.
            tube->AddRef();
            w.level->DestroyEntity(tube, 1);
        } else {
            tube->Show(0);
        }
        for (ZBWiiTubeBase* t : {static_cast<ZBWiiTubeBase*>(tube), static_cast<ZBWiiTubeBase*>(below),
                                 static_cast<ZBWiiTubeBase*>(above)}) {
            // Both sides of a joint are checked: a neighbour that kept its pointer would refer to
            // a part that is hidden or destroyed.
            for (int s = 0; s < 2; s++) EXPECT_EQ(t->GetConnectSlotPart(s), nullptr) << s;
        }
        EXPECT_FALSE(Static(below) || Static(above));
        if (destroy) tube->Release();
    }
}

// ---- the real device -----------------------------------------------------------------

struct TiltScene : PartScene {
    // The storages have to be in use before Spawn() creates the tube from them, so the constructor
    // does it.
    TiltScene() {
        for (const char* path : {"Parts/tubetilting.ovs", "Systems/wind.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
};

// The turning body's angle in the device's skeleton, degrees.
float BodyAngle(L* tube) { return L::MeasureTilt(tube->GetRest(), tube->TurningMatrix()); }

TEST(TubeTiltingTest, OnTheDeviceTheBodyHoldsUnderABallAndTurnsForItsPlayer) {
    TiltScene scene;
    scene.Box();
    auto* tube = static_cast<L*>(scene.Spawn("ZBWiiTubeTilting", 8, 8));
    ASSERT_NE(tube, nullptr);
    tube->SetPosition(FVector3(0.0f, 5.0f, 0.0f));
    // Applies the new position to the part's transform before the ball is placed and the scene
    // starts.
    tube->UpdateTransform();
    // A heavy ball hits the turning half off its axis.
    ZBWiiPart* ball = scene.LooseBall(FVector2(0.3f, 6.5f), 0.25f, 5.0f);
    scene.Start();
    for (int i = 0; i < 60; i++) scene.Step();
    // Nobody operates the tube yet, so the body must resist the off-centre hit to within half a
    // degree.
    EXPECT_NEAR(BodyAngle(tube), 0.0f, 0.5f);
    (void)ball;

    // Operated: the remote tilted by -0.5 turns the body 0.5 counter-clockwise.
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    player->SetPartCurrent(tube, -1);
    tube->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    FInputMap::EventArgs tilt{};
    tilt.Name = FName("Tilt");
    tilt.User = player->GetUser();
    tilt.Vector[2] = -0.5f;
    tube->Tilt(nullptr, &tilt);
    for (int i = 0; i < 90; i++) scene.Step();
    // The part itself is not turned, so the target is 0 - (-0.5) = 0.5 radians, about 28.6
    // degrees. The 5 degrees of tolerance leave room for the motor's approach.
    EXPECT_NEAR(BodyAngle(tube), 0.5f * 180.0f / kPi, 5.0f);
    tilt.Vector[2] = 0.6f;
    tube->Tilt(nullptr, &tilt);
    // The body now has to swing from about 28.6 to -34.4 degrees, some 63 degrees, so it gets more
    // steps than the first turn.
    for (int i = 0; i < 120; i++) scene.Step();
    EXPECT_NEAR(BodyAngle(tube), -0.6f * 180.0f / kPi, 5.0f);
    // Let go: it holds where it is.
    tube->InteractionStop();
    // Stopping resets the target to 0 while the body stands near -34 degrees. A motor still
    // following the target would turn it back, and the comparison after 60 steps would catch that.
    const float held = BodyAngle(tube);
    for (int i = 0; i < 60; i++) scene.Step();
    EXPECT_NEAR(BodyAngle(tube), held, 0.5f);
    scene.Stop();
    // Back to its saved angle.
    EXPECT_NEAR(BodyAngle(tube), 0.0f, 1e-3f);
    DetachUserData();
}

TEST(TubeTiltingTest, OnTheDeviceTiltEventsRouteABallToEitherSide) {
    // The remote's tilt, and where the ball comes down: a tilt to the left
    // turns the lower half counter-clockwise, its outlet to the right.
    const struct {
        const char* name;
        bool operated;
        float tilt;
        // Sign of the x where the ball must end up: 1 right, -1 left, 0 near the middle.
        int side;
    } kCases[] = {{"tilted left", true, -0.7f, 1}, {"tilted right", true, 0.7f, -1}, {"left alone", false, 0.0f, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, so no turned body or fallen ball carries over.
        TiltScene scene;
        scene.Box();
        auto* tube = static_cast<L*>(scene.Spawn("ZBWiiTubeTilting", 8, 8));
        ASSERT_NE(tube, nullptr);
        tube->SetPosition(FVector3(0.0f, 5.0f, 0.0f));
        tube->UpdateTransform();
        // High above the inlet: it arrives once the lower half has turned.
        ZBWiiPart* ball = scene.LooseBall(FVector2(0.0f, 14.0f), 0.2f);
        scene.Start();
        // Stays null in the case left alone; the clean-up at the end of the loop depends on that.
        ZBWiiUserData* player = nullptr;
        if (c.operated) {
            player = AttachUserData(scene.game, 0);
            ASSERT_NE(player, nullptr);
            player->SetPartCurrent(tube, -1);
            tube->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
            FInputMap::EventArgs tilt{};
            tilt.Name = FName("Tilt");
            tilt.User = player->GetUser();
            tilt.Vector[2] = c.tilt;
            tube->Tilt(nullptr, &tilt);
        }
        bool throughInlet = false;
        float turned = 0.0f;
        for (int i = 0; i < 240; i++) {
            scene.Step();
            const FVector3 at = ball->GetPosition();
            // Sampled once, early in the fall, to show that the turn was done by then and not at
            // some later point of the run.
            if (i == 60) turned = BodyAngle(tube);
            // Latched, because the ball is in this window just above the tube's centre for a few
            // steps and is far below it when the loop ends.
            throughInlet = throughInlet || (at.y > 5.2f && at.y < 5.8f && std::fabs(at.x) < 0.3f);
        }
        // Turned before the ball came; the ball went in at the top.
        EXPECT_NEAR(turned, -c.tilt * 180.0f / kPi, 5.0f);
        EXPECT_TRUE(throughInlet);
        const FVector3 at = ball->GetPosition();
        // Low enough to have left the tube, whose centre is at height 5, so a ball stuck inside
        // fails here before its side is judged.
        EXPECT_LT(at.y, 1.0f);
        if (c.side > 0) {
            EXPECT_GT(at.x, 1.0f);
        } else if (c.side < 0) {
            EXPECT_LT(at.x, -1.0f);
        } else {
            EXPECT_LT(std::fabs(at.x), 0.5f);
        }
        // The interaction ends while the scene is still running, and the user data is detached
        // last, after the scene has stopped.
        if (player) tube->InteractionStop();
        scene.Stop();
        if (player) DetachUserData();
    }
}

}  // namespace zbwiitubetiltingtest
