// The electric cable: completed from its storage, plugging into the nearer
// free socket, the length limit from either side, the plug hung under (or
// beside) its part, fixed or loose, and its snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/graphics/shader.h"
#include "game/parts/zbwiicable.h"
#include "support/game/cabledouble.h"
#include "support/game/partdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiicabletest {

// Used as a coordinate for requests that name no place; the cable must refuse them without moving.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class CableTest : public ::testing::Test {
protected:
    // The kit builds its parts in the world, so the world is made first and, in TearDown, deleted
    // last.
    void SetUp() override {
        world = new PartWorld();
        kit = new CableKit(world);
    }
    void TearDown() override {
        delete kit;
        delete world;
    }
    static FVector2 At(ZBWiiPart* part) { return FVector2(part->GetPosition().x, part->GetPosition().y); }
    PartWorld* world = nullptr;
    CableKit* kit = nullptr;
};

TEST_F(CableTest, CompletesFromItsStorageWithBothSlotsAndTheSharedHosePart) {
    ZBWiiCable* cable = kit->NewCable();
    ASSERT_EQ(cable->GetConnectSlotCount(), 2);
    // The end slot joins the part that is fed and the plug slot goes into a socket. Mind the types
    // checked below: the end slot has type SLOT_PLUG and the plug slot has type SLOT_SOCKET.
    EXPECT_EQ(cable->GetEndSlot(), 0);
    EXPECT_EQ(cable->GetPlugSlot(), 1);
    EXPECT_EQ(cable->GetConnectSlotType(0), ZBWiiPart::SLOT_PLUG);
    // The end slot has no tag in the model, since its place comes from the part it is joined to;
    // only the plug's slot sits on a tag.
    EXPECT_EQ(cable->GetConnectSlotTagID(0), -1);
    EXPECT_EQ(cable->GetConnectSlotType(1), ZBWiiPart::SLOT_SOCKET);
    ASSERT_NE(cable->GetModel(), nullptr);
    EXPECT_EQ(cable->GetConnectSlotTagID(1), cable->GetModel()->FindTag(FName("Cable")));
    EXPECT_GE(cable->GetConnectSlotTagID(1), 0);
    for (int i = 0; i < 2; i++) EXPECT_EQ(cable->GetConnectSlotSystem(i), FName("Cable"));
    ASSERT_NE(cable->GetCableShader(), nullptr);
    EXPECT_STREQ(static_cast<const char*>(cable->GetCableShader()->GetName()), "CableShader");
    // The first cable gives the shared plug model the hose's part; the next finds it.
    EXPECT_EQ(cable->GetMeshPart(), 1);
    EXPECT_EQ(cable->GetModel()->GetPartCount(0), 2);
    ZBWiiCable* second = kit->NewCable("Second");
    EXPECT_EQ(second->GetMeshPart(), 1);
    // Still 2: a cable that added the hose again would make the shared model grow with every cable
    // in the level.
    EXPECT_EQ(second->GetModel()->GetPartCount(0), 2);
    ASSERT_NE(cable->GetModelInstance(), nullptr);
    // The model is shared but the instance is not, so each cable can have its own hose shape.
    EXPECT_NE(cable->GetModelInstance(), second->GetModelInstance());
    // A three-sided ring of radius 0.075, closed by its fourth point.
    EXPECT_FLOAT_EQ(cable->GetCrossSection(0).z, 0.075f);
    // 2.0943951 is a third of a full turn in radians, so the second point lies 120 degrees on from
    // the first, at y of about 0.065.
    EXPECT_NEAR(cable->GetCrossSection(1).y, 0.075f * std::sin(2.0943951f), 1e-6f);
    EXPECT_EQ(cable->GetCrossSection(3).y, cable->GetCrossSection(0).y);
    EXPECT_EQ(cable->GetSpline().GetKnotCount(), 7);
    // Ticked in every level state once the modes let it be ticked at all.
    EXPECT_EQ(cable->GetEntityFlags() & 0x100000u, 0u);
    const uint32_t ticked = 0x1 | 0x80 | 0x100 | 0x200 | 0x400;
    // Compared with the whole mask, so every one of these bits must be set; a plain non-zero test
    // would pass with a single one.
    EXPECT_EQ(cable->GetEntityFlags() & ticked, ticked);
    EXPECT_TRUE(cable->IsConnecting(nullptr));
    EXPECT_EQ(cable->GetCablePart(), nullptr);
}

TEST_F(CableTest, APlugPutNearFreeSocketsGoesIntoTheNearer) {
    // The sockets' outputs lie half a unit right of them.
    ZBWiiTestPart* first = kit->Socket("First", FVector2(2.0f, 2.0f));    // (2.5, 2)
    ZBWiiTestPart* second = kit->Socket("Second", FVector2(2.5f, 2.5f));  // (3, 2.5)
    ZBWiiCable* cable = kit->NewCable();
    struct Case {
        const char* what;
        FVector2 wanted, reached;
    };
    // In the first case the distances are about 0.32 and 0.39, in the second about 0.49 and 0.21.
    // The third lies 2.5 from the nearer socket, so the plug stays where it was put.
    const Case cases[] = {
        {"both in reach, the first nearer", FVector2(2.75f, 2.2f), FVector2(2.5f, 2.0f)},
        {"both in reach, the second nearer", FVector2(2.85f, 2.35f), FVector2(3.0f, 2.5f)},
        {"none in reach", FVector2(1.0f, 4.0f), FVector2(1.0f, 4.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cable->MoveTo(c.wanted);
        EXPECT_FLOAT_EQ(cable->GetPosition().x, c.reached.x);
        EXPECT_FLOAT_EQ(cable->GetPosition().y, c.reached.y);
    }
    // A taken socket is passed over.
    ZBWiiCable* other = kit->NewCable("Other");
    // With the first socket taken, the same request as in the first case must go to the second,
    // though it is farther away.
    kit->PlugInto(other, first);
    cable->MoveTo(FVector2(2.75f, 2.2f));
    EXPECT_FLOAT_EQ(cable->GetPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(cable->GetPosition().y, 2.5f);
    // A request that is no place moves nothing.
    cable->MoveTo(FVector2(kNaN, 1.0f));
    EXPECT_FLOAT_EQ(cable->GetPosition().x, 3.0f);
    (void)second;
}

TEST_F(CableTest, EitherEndStopsAtTheMaximumLengthFromTheOther) {
    ZBWiiTestPart* consumer = kit->Consumer("Lamp", FVector2(-0.5f, 6.0f));  // input at (0, 6)
    ZBWiiTestPart* socket = kit->Socket("Socket", FVector2(3.0f, 6.0f));     // output at (3.5, 6)
    ZBWiiCable* cable = kit->NewCable();
    kit->AttachEnd(cable, consumer);
    struct Case {
        const char* what;
        bool plugged;
        int slot;  // -1: the plug side, as the part's own move asks
        FVector2 wanted, limited;
        float distance;
    };
    // The maximum length is 5, measured between the connection points and not the part positions.
    // End part from the socket: asked for x = -4, its input is at -3.5, which is 7 from the socket
    // at 3.5. The input is held at -1.5, so the part goes to -2.
    const Case cases[] = {
        {"the plug, within reach", false, -1, FVector2(3.0f, 6.0f), FVector2(3.0f, 6.0f), 3.0f},
        {"the plug, too far", false, -1, FVector2(8.0f, 6.0f), FVector2(5.0f, 6.0f), 8.0f},
        {"the plug slot, too far up", false, 1, FVector2(0.0f, 14.0f), FVector2(0.0f, 11.0f), 8.0f},
        // The end part's input is half a unit right of it.
        {"the end part, from the socket", true, 0, FVector2(-4.0f, 6.0f), FVector2(-2.0f, 6.0f), 7.0f},
        // Not plugged in: hung one unit under the end part first, at (0, 5).
        {"the end part, from the hung plug", false, 0, FVector2(-0.5f, 12.0f), FVector2(-0.5f, 10.0f), 7.0f},
        // Without a kind, anchored at the origin.
        {"a slot the cable lacks", false, 5, FVector2(6.0f, 8.0f), FVector2(3.0f, 4.0f), 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only this case needs the far end held by a socket. It is detached again below so that
        // the next case starts with a hanging plug.
        if (c.plugged) kit->PlugInto(cable, socket);
        // No case expects (-1, -1), so a result that was never filled in is noticed.
        FVector2 limited(-1.0f, -1.0f);
        // The value returned is the distance asked for, not the shortened one: 8 for a request cut
        // back to 5. A caller can tell from it that the limit was exceeded.
        EXPECT_NEAR(cable->GetLimitedPosition(c.wanted, &limited, c.slot), c.distance, 1e-4f);
        EXPECT_NEAR(limited.x, c.limited.x, 1e-4f);
        EXPECT_NEAR(limited.y, c.limited.y, 1e-4f);
        if (c.plugged) kit->Detach(cable, cable->GetPlugSlot());
    }
    // Without a place to fill, only the distance; a request that is no place, nothing.
    EXPECT_NEAR(cable->GetLimitedPosition(FVector2(3.0f, 2.0f), nullptr, -1), 5.0f, 1e-4f);
    FVector2 kept(1.0f, 1.0f);
    // The distance is 0 and the caller's vector keeps its old value, so check the request before
    // relying on either.
    EXPECT_EQ(cable->GetLimitedPosition(FVector2(kNaN, 2.0f), &kept, -1), 0.0f);
    EXPECT_EQ(kept.x, 1.0f);
    // Moved by the player, the plug stops on the circle too.
    cable->MoveTo(FVector2(7.5f, 6.0f));
    EXPECT_FLOAT_EQ(cable->GetPosition().x, 5.0f);
}

TEST_F(CableTest, ThePlugHangsUnderItsPartOrBesideItNearTheFloor) {
    struct Case {
        const char* what;
        FVector2 part;  // its input half a unit right
        bool motor;
        FVector2 plug;
    };
    // The plug hangs one unit below the input at (2, 5), so at (2, 4). Near the floor there is no
    // room below: it goes one unit right of the input, to x = 3, or for a motor to the left, to x
    // = 1.5.
    const Case cases[] = {
        {"under the part", FVector2(1.5f, 5.0f), false, FVector2(2.0f, 4.0f)},
        {"low: to the right", FVector2(1.5f, 1.0f), false, FVector2(3.0f, 1.0f)},
        {"low, a motor: to the left", FVector2(1.5f, 1.0f), true, FVector2(1.5f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiTestPart* consumer = kit->Consumer("Part", c.part, c.motor);
        ZBWiiCable* cable = kit->NewCable();
        kit->AttachEnd(cable, consumer);
        EXPECT_EQ(cable->GetAttachedEnds(), 1);
        EXPECT_FALSE(cable->IsConnecting(nullptr));
        EXPECT_EQ(cable->GetCablePart(), consumer);
        EXPECT_FLOAT_EQ(cable->GetPosition().x, c.plug.x);
        EXPECT_FLOAT_EQ(cable->GetPosition().y, c.plug.y);
        // Clears the parts of this case so that they cannot attract or hold the next cable.
        world->level->Empty();
    }
    // The part moved while the plug is out: re-hung under it before measuring.
    ZBWiiTestPart* lamp = kit->Consumer("Lamp", FVector2(1.5f, 5.0f));
    ZBWiiTestPart* socket = kit->Socket("Socket", FVector2(-3.0f, 8.0f));
    ZBWiiCable* cable = kit->NewCable();
    kit->AttachEnd(cable, lamp);
    // Moving the lamp does not yet move the plug. Its input is now at (4, 7), and the next length
    // request first hangs the plug one unit under it, at (4, 6).
    lamp->MoveTo(FVector2(3.5f, 7.0f));
    FVector2 limited;
    // Called for its side effect on the plug; the limited position itself is not checked here.
    cable->GetLimitedPosition(FVector2(3.5f, 7.0f), &limited, cable->GetEndSlot());
    EXPECT_FLOAT_EQ(cable->GetPosition().x, 4.0f);
    EXPECT_FLOAT_EQ(cable->GetPosition().y, 6.0f);
    // Unplugging keeps one end attached and hangs the plug again.
    kit->PlugInto(cable, socket);
    EXPECT_EQ(cable->GetAttachedEnds(), 2);
    kit->Detach(cable, cable->GetPlugSlot());
    EXPECT_EQ(cable->GetAttachedEnds(), 1);
    EXPECT_FLOAT_EQ(cable->GetPosition().x, 4.0f);
    EXPECT_FLOAT_EQ(cable->GetPosition().y, 6.0f);
    // Joining an end that is joined already counts it once.
    cable->Connect(cable->GetEndSlot(), CableKit::SlotOf(lamp), lamp, ZBWiiPart::SLOT_CONNECTED);
    EXPECT_EQ(cable->GetAttachedEnds(), 1);
    // The cable has slots 0 and 1 only. Any other index is refused with 0, on joining and on
    // releasing, and changes no count.
    EXPECT_EQ(cable->Connect(4, 0, lamp, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(cable->Disconnect(4), 0);
    kit->Detach(cable, cable->GetEndSlot());
    EXPECT_EQ(cable->GetAttachedEnds(), 0);
    EXPECT_TRUE(cable->IsConnecting(nullptr));
}

TEST_F(CableTest, ACableCompletedFromALevelFileIsFixedOneAPlayerJoinedStaysLoose) {
    struct Case {
        const char* what;
        bool placed, partLoose, unplug;
        int32_t fixed;
        bool loose;
    };
    // Being fixed and being loose are separate. A cable from a level file keeps fixed at 1 in the
    // middle two cases, yet is loose because its part is loose or an end is open. One joined by a
    // player is never fixed, so it is loose even with both ends in.
    const Case cases[] = {
        {"built from a level file", false, false, false, 1, false},
        {"its part loose", false, true, false, 1, true},
        {"unplugged again", false, false, true, 1, true},
        {"joined by a player", true, false, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiTestPart* lamp = kit->Consumer("Lamp", FVector2(1.5f, 5.0f));
        ZBWiiTestPart* socket = kit->Socket("Socket", FVector2(3.0f, 5.0f));
        ZBWiiCable* cable = kit->NewCable("Cable", c.placed);
        // Loose whatever its origin while no end is joined; this is the state before the level's
        // connections are made.
        EXPECT_TRUE(cable->IsLoose());
        kit->AttachEnd(cable, lamp);
        kit->PlugInto(cable, socket);
        // Raised after both ends are joined, so looseness has to be worked out when asked and not
        // stored at the time of joining.
        if (c.partLoose) lamp->RaisePartFlags(ZBWiiPart::PART_LOOSE);
        if (c.unplug) kit->Detach(cable, cable->GetPlugSlot());
        EXPECT_EQ(cable->GetFixed(), c.fixed);
        EXPECT_EQ(cable->IsLoose(), c.loose);
        world->level->Empty();
    }
}

TEST_F(CableTest, ADestroyedCableLetsGoOfBothEndsOnBothSides) {
    ZBWiiTestPart* lamp = kit->Consumer("Lamp", FVector2(1.5f, 5.0f));
    ZBWiiTestPart* socket = kit->Socket("Socket", FVector2(3.0f, 5.0f));
    ZBWiiCable* cable = kit->NewCable();
    kit->AttachEnd(cable, lamp);
    kit->PlugInto(cable, socket);
    // Called directly, so the cable can still be asked afterwards. The lamp and the socket must
    // have dropped their pointers to it, or they would be left pointing at a destroyed part.
    cable->Destroyed();
    EXPECT_EQ(lamp->GetConnectSlotPart(CableKit::SlotOf(lamp)), nullptr);
    EXPECT_EQ(socket->GetConnectSlotPart(CableKit::SlotOf(socket)), nullptr);
    EXPECT_EQ(cable->GetAttachedEnds(), 0);
}

TEST_F(CableTest, TheSnapshotCarriesTheSplineAndTheEndsWholeOrNotAtAll) {
    ZBWiiTestPart* lamp = kit->Consumer("Lamp", FVector2(1.5f, 5.0f));
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        ZBWiiCable* cable = kit->NewCable();
        kit->AttachEnd(cable, lamp);
        // Run before saving so that the spline has been shaped for the attached lamp; otherwise
        // the comparison below might only match two untouched splines.
        cable->PreDraw(0);
        ByteArchive archive(little);
        archive.OpenForSaving();
        cable->Serialize(archive);
        ASSERT_FALSE(archive.IsFailed());

        ZBWiiCable* copy = kit->NewCable("Copy");
        archive.OpenForLoading();
        copy->Serialize(archive);
        ASSERT_FALSE(archive.IsFailed());
        EXPECT_EQ(copy->GetAttachedEnds(), 1);
        // The copy was never attached by the kit, so its link to the lamp can only have come from
        // the archive.
        EXPECT_EQ(copy->GetCablePart(), lamp);
        ASSERT_EQ(copy->GetSpline().GetKnotCount(), 7);
        for (int i = 0; i < 7; i++) {
            EXPECT_EQ(copy->GetSpline().GetKnot(i)->position.y, cable->GetSpline().GetKnot(i)->position.y);
            EXPECT_EQ(copy->GetSpline().GetKnot(i)->outTangent.x, cable->GetSpline().GetKnot(i)->outTangent.x);
        }
        EXPECT_NE(copy->GetSpline().flags & 0x80000000u, 0u);

        // A knot count the bytes cannot hold, or a tail cut short: the spline stays.
        const size_t knotCountAt = archive.bytes.size() - 4 - 7 * 44 - 4;
        for (int damage = 0; damage < 2; damage++) {
            SCOPED_TRACE(damage);
            std::vector<uint8_t> bytes = archive.bytes;
            ByteArchive broken(little);
            broken.OpenForSaving();
            broken.bytes = bytes;
            if (damage == 0) {
                // Sets the highest byte of the count, the last of the four in little-endian and
                // the first in big-endian. The count 7 becomes 0x10000007, far more knots than the
                // bytes left can hold.
                broken.bytes[knotCountAt + (little ? 3 : 0)] = 0x10;
            } else {
                // Here all the knots are intact and only the tail after them is two bytes short,
                // so a loader that fills the spline before reading the tail would be caught.
                broken.bytes.resize(bytes.size() - 2);
            }
            ZBWiiCable* hurt = kit->NewCable("Hurt");
            broken.OpenForLoading();
            hurt->Serialize(broken);
            EXPECT_TRUE(broken.IsFailed());
            EXPECT_EQ(hurt->GetSpline().GetKnotCount(), 7);
            // A fresh cable's middle knot has x = 0, so this shows that no saved knot was copied
            // in before the failure was noticed.
            EXPECT_EQ(hurt->GetSpline().GetKnot(3)->position.x, 0.0f);
        }
        // This also removes the lamp, so the old pointer must not be used again; the next line
        // makes a new one for the other byte order.
        world->level->Empty();
        lamp = kit->Consumer("Lamp", FVector2(1.5f, 5.0f));
    }
}

}  // namespace zbwiicabletest
