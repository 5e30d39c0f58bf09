// The steps the electric parts share: the consumer's switching rule over
// sequences of input levels, sources and receivers with their records,
// a source placed at its tag in the world, joining a "Cable" slot through
// the connection check, and what becomes of the plugged cables in each
// form of hiding or destroying a part, with real cables.
#include "game/parts/zbwiielectrichelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/storage.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "game/parts/zbwiicable.h"
#include "support/game/cabledouble.h"
#include "support/game/partdouble.h"

namespace zbwiielectrichelperstest {

using H = ZBWiiElectricHelpers;
using V = ZBWiiSystemValue;

TEST(ElectricHelpersTest, TheConsumerSwitchesAboveAndBelowTenAndClearsWhatItRead) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        bool start;
        std::vector<float> levels;
        std::vector<bool> states;  // after each read
    };
    const Case cases[] = {
        {"on, held at ten, off", false, {15, 10, 5}, {true, true, false}},
        {"ten alone never lights", false, {10, 10}, {false, false}},
        {"ten keeps a lit state", true, {10}, {true}},
        {"just above and below", false, {10.001f, 9.999f}, {true, false}},
        {"two sources summed", false, {200}, {true}},
        {"nothing arrives", true, {0}, {false}},
        {"a level that is no number changes nothing", true, {nan, 0, nan}, {true, false, false}},
        {"a negative level", true, {-100}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiElectricityValue::Data input;
        bool on = c.start;
        for (size_t i = 0; i < c.levels.size(); i++) {
            input.Level = c.levels[i];
            on = H::ReadSwitch(&input, on);
            EXPECT_EQ(on, c.states[i]) << "read " << i;
            EXPECT_EQ(input.Level, 0.0f) << "read " << i;
        }
    }
    EXPECT_TRUE(H::ReadSwitch(nullptr, true));
    EXPECT_FALSE(H::ReadSwitch(nullptr, false));
}

class ElectricHelpersPartTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PartWorld();
        kit = new CableKit(world);
    }
    void TearDown() override {
        world->FreeConnections();
        delete kit;
        delete world;
    }
    static FVector3 Origin(const V::Shape* shape) {
        const FVector3 zero(0, 0, 0);
        FVector3 out;
        FtVec3TransformCoord(&out, &zero, &shape->GetTransform());
        return out;
    }
    PartWorld* world = nullptr;
    CableKit* kit = nullptr;
};

TEST_F(ElectricHelpersPartTest, SourcesAndReceiversCarryTheirOwnRecordsAndTheValueIsRegistered) {
    ZBWiiTestPart* part = world->Spawn("Part", FVector2(4, 4));
    ZBWiiElectricityValue* value = H::NewValue(part);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetOuter(), part);
    ZBWiiElectricityValue::Data* data = nullptr;
    V::PointShape* first = H::AddSource(value, 100.0f, &data);
    V::PointShape* second = H::AddSource(value, 0.0f);
    FMatrix4 tag;
    FtMatrixTranslation(&tag, 0.5f, 0.25f, 0.0f);
    V::PointShape* inputShape = nullptr;
    ZBWiiElectricityValue::Data* input = H::AddReceiver(value, tag, &inputShape);
    H::RegisterValue(part, value);
    EXPECT_EQ(part->GetSystemValue(FName("ElectricitySystem")), value);

    ASSERT_EQ(value->GetSourceShapeCount(), 2);
    ASSERT_EQ(value->GetReceiverShapeCount(), 1);
    EXPECT_EQ(value->GetSourceShape(0), first);
    EXPECT_EQ(value->GetSourceShape(1), second);
    EXPECT_EQ(value->GetReceiverShape(0), inputShape);
    for (const V::Shape* shape : {static_cast<const V::Shape*>(first), static_cast<const V::Shape*>(second),
                                  static_cast<const V::Shape*>(inputShape)}) {
        EXPECT_EQ(shape->GetType(), V::KIND_POINT);
        EXPECT_EQ(shape->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    }
    EXPECT_EQ(H::DataOf(first), data);
    EXPECT_EQ(data->Level, 100.0f);
    ASSERT_NE(H::DataOf(second), nullptr);
    EXPECT_EQ(H::DataOf(second)->Level, 0.0f);
    EXPECT_NE(H::DataOf(second), data);
    EXPECT_EQ(H::DataOf(inputShape), input);
    EXPECT_EQ(input->Level, 0.0f);
    // The receiver stays in the part's frame.
    EXPECT_FLOAT_EQ(Origin(inputShape).x, 0.5f);
    EXPECT_FLOAT_EQ(Origin(inputShape).y, 0.25f);
    EXPECT_EQ(H::DataOf(nullptr), nullptr);

    data->Release();
    input->Release();
    inputShape->Release();
    first->Release();
    second->Release();
    value->Release();
}

TEST_F(ElectricHelpersPartTest, ASocketsSourceStandsAtItsCableTagWithThePlugSlotThere) {
    auto* plug = static_cast<FModel*>(FStorage::StaticLoadObject("Cable", "PowerPlugModel", 0, 0));
    ASSERT_NE(plug, nullptr);
    ZBWiiTestPart* part = world->Spawn("Socket", FVector2(4, 4), plug);
    part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Logic"), -1);
    ZBWiiElectricityValue* value = nullptr;
    V::PointShape* shape = nullptr;
    ZBWiiElectricityValue::Data* data = nullptr;
    FMatrix4 tag = FMatrix4::IDENTITY;
    int slot = -1;
    ASSERT_TRUE(H::BuildSocketSource(part, &value, &shape, &data, &tag, &slot));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(part->GetSystemValue(FName("ElectricitySystem")), value);
    ASSERT_EQ(value->GetSourceShapeCount(), 1);
    EXPECT_EQ(value->GetSourceShape(0), shape);
    EXPECT_EQ(value->GetReceiverShapeCount(), 0);
    EXPECT_EQ(H::DataOf(shape), data);
    EXPECT_EQ(data->Level, 0.0f);
    EXPECT_EQ(tag.m[2][3], CableKit::PLUG_DEPTH);
    EXPECT_EQ(Origin(shape).z, CableKit::PLUG_DEPTH);
    // The plug slot comes after the slots the part had.
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(part->GetConnectSlotType(slot), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(part->GetConnectSlotSystem(slot), FName("Cable"));
    EXPECT_EQ(part->GetConnectSlotTagID(slot), plug->FindTag(FName("Cable")));
    data->Release();
    shape->Release();
    value->Release();
    plug->Release();

    // Without a part there is no value, and nothing else is made.
    value = nullptr;
    shape = nullptr;
    slot = 7;
    EXPECT_FALSE(H::BuildSocketSource(nullptr, &value, &shape, &data, &tag, &slot));
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(shape, nullptr);
    EXPECT_EQ(slot, 7);
}

TEST_F(ElectricHelpersPartTest, ASourceIsPlacedAtItsTagTurnedAndMovedWithThePartAsItStandsNow) {
    ZBWiiTestPart* part = world->Spawn("Part", FVector2(4, 4));
    V::PointShape* shape = new V::PointShape();
    FMatrix4 tag;
    FtMatrixTranslation(&tag, 1.0f, 0.0f, 0.0f);
    // Moved and turned a quarter turn after its transform was last built.
    part->GetTransform();
    part->SetPosition(FVector3(2.0f, 3.0f, 0.0f));
    const float half = 0.5f * 1.5707964f;
    part->SetRotation(FQuaternion(0.0f, 0.0f, std::sin(half), std::cos(half)));
    H::Place(part, shape, tag);
    // The tag first, then the part: one unit along the part's turned x axis.
    EXPECT_NEAR(Origin(shape).x, 2.0f, 1e-5f);
    EXPECT_NEAR(Origin(shape).y, 4.0f, 1e-5f);
    shape->Release();

    // A part without a model has no tags: identity, index -1.
    ZBWiiTestPart* bare = world->Spawn("Bare", FVector2(1, 1), nullptr);
    FMatrix4 found = tag;
    EXPECT_EQ(H::FindTag(bare, "Cable", &found), -1);
    EXPECT_EQ(found.m[0][3], FMatrix4::IDENTITY.m[0][3]);
    EXPECT_EQ(H::FindTag(nullptr, "Cable"), -1);
}

TEST_F(ElectricHelpersPartTest, ASlotJoinsOnlyThroughTheConnectionCheckAndFreeingKeepsThePartnerSlot) {
    ZBWiiTestPart* socket = kit->Socket("Socket", FVector2(2, 4));
    ZBWiiCable* cable = kit->NewCable();
    const int slot = CableKit::SlotOf(socket);
    // Refused: a slot the part lacks, a slot of the cable that does not pair, no partner.
    EXPECT_EQ(H::ConnectSlot(socket, slot + 1, cable->GetPlugSlot(), cable, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(H::ConnectSlot(socket, slot, cable->GetEndSlot(), cable, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(H::ConnectSlot(socket, slot, 7, cable, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(H::ConnectSlot(socket, slot, 0, nullptr, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(socket->GetConnectSlotPart(slot), nullptr);

    EXPECT_EQ(H::ConnectSlot(socket, slot, cable->GetPlugSlot(), cable, ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(socket->GetConnectSlotPart(slot), cable);
    EXPECT_EQ(socket->GetConnectSlotPartSlot(slot), cable->GetPlugSlot());
    EXPECT_EQ(socket->GetConnectSlotPartTag(slot), cable->GetConnectSlotTagID(cable->GetPlugSlot()));
    EXPECT_TRUE(H::FreeSlot(socket, slot));
    EXPECT_FALSE(H::FreeSlot(socket, slot));
    EXPECT_EQ(socket->GetConnectSlotPart(slot), nullptr);
    EXPECT_EQ(socket->GetConnectSlotState(slot), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_EQ(socket->GetConnectSlotPartTag(slot), -1);
    EXPECT_EQ(socket->GetConnectSlotPartSlot(slot), cable->GetPlugSlot());
    H::ConnectSlot(socket, slot, cable->GetPlugSlot(), cable, ZBWiiPart::SLOT_CONNECTED);
    EXPECT_TRUE(H::FreeSlot(socket, slot, true));
    EXPECT_EQ(socket->GetConnectSlotPartSlot(slot), -1);
    EXPECT_FALSE(H::FreeSlot(socket, 99));
}

// A middle part with a "Cable" input fed by a socket through one cable and
// a "Cable" output feeding a consumer through another.
struct Chain {
    ZBWiiTestPart* socket;
    ZBWiiTestPart* middle;
    ZBWiiTestPart* consumer;
    ZBWiiCable* in;
    ZBWiiCable* out;
    int inputSlot;
    int outputSlot;
};

TEST_F(ElectricHelpersPartTest, EachFormLetsTheCableSlotsGoAndDestroysOnlyTheCablesItNames) {
    struct Case {
        uint32_t form;
        bool inDestroyed;
        bool outDestroyed;
    };
    const Case cases[] = {
        {H::CABLES_FREE, false, false},
        {H::CABLES_DESTROY, true, true},
        {H::CABLES_DESTROY_INPUT, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Chain chain;
        chain.socket = kit->Socket("Socket", FVector2(1, 4));
        chain.middle = kit->Consumer("Middle", FVector2(4, 4));
        chain.consumer = kit->Consumer("Consumer", FVector2(7, 4));
        chain.in = kit->NewCable("In");
        chain.out = kit->NewCable("Out");
        kit->PlugInto(chain.in, chain.socket);
        kit->AttachEnd(chain.in, chain.middle);
        chain.inputSlot = CableKit::SlotOf(chain.middle);
        chain.outputSlot = chain.middle->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Cable"), -1);
        kit->PlugInto(chain.out, chain.middle);
        kit->AttachEnd(chain.out, chain.consumer);
        ASSERT_EQ(chain.middle->GetConnectSlotPart(chain.outputSlot), chain.out);
        ASSERT_EQ(chain.middle->GetConnectSlotPart(chain.inputSlot), chain.in);

        H::ReleaseCables(chain.middle, c.form);
        // The middle part keeps no cable in any form.
        EXPECT_EQ(chain.middle->GetConnectSlotPart(chain.inputSlot), nullptr);
        EXPECT_EQ(chain.middle->GetConnectSlotPart(chain.outputSlot), nullptr);
        EXPECT_EQ(bool(chain.in->GetEntityFlags() & FEntity::FLAG_DESTROYED), c.inDestroyed);
        EXPECT_EQ(bool(chain.out->GetEntityFlags() & FEntity::FLAG_DESTROYED), c.outDestroyed);
        // A cable that stays has let go of the middle part only.
        if (!c.inDestroyed) {
            EXPECT_EQ(chain.in->GetCablePart(), nullptr);
            EXPECT_EQ(chain.in->GetConnectSlotPart(chain.in->GetPlugSlot()), chain.socket);
        } else {
            EXPECT_EQ(chain.socket->GetConnectSlotPart(CableKit::SlotOf(chain.socket)), nullptr);
        }
        if (!c.outDestroyed) {
            EXPECT_EQ(chain.out->GetConnectSlotPart(chain.out->GetPlugSlot()), nullptr);
            EXPECT_EQ(chain.out->GetCablePart(), chain.consumer);
        } else {
            EXPECT_EQ(chain.consumer->GetConnectSlotPart(CableKit::SlotOf(chain.consumer)), nullptr);
        }
        world->FreeConnections();
    }
}

TEST_F(ElectricHelpersPartTest, LettingGoEverySlotReachesSlotsOfOtherNamesAndFreeSlotsAlike) {
    ZBWiiTestPart* middle = kit->Consumer("Middle", FVector2(4, 4));
    ZBWiiTestPart* other = world->Spawn("Other", FVector2(7, 4));
    ZBWiiCable* cable = kit->NewCable();
    kit->AttachEnd(cable, middle);
    const int rope = middle->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Rope"), -1);
    const int otherRope = other->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
    const int spare = middle->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Rope"), -1);
    ASSERT_EQ(middle->Connect(rope, otherRope, other, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(other->Connect(otherRope, rope, middle, ZBWiiPart::SLOT_CONNECTED), 1);

    H::LetGoNamed(middle, FName("Rope"));
    EXPECT_EQ(middle->GetConnectSlotPart(rope), nullptr);
    EXPECT_EQ(other->GetConnectSlotPart(otherRope), nullptr);
    EXPECT_EQ(cable->GetCablePart(), middle);
    EXPECT_EQ(middle->GetConnectSlotPart(spare), nullptr);

    H::LetGoAll(middle);
    EXPECT_EQ(cable->GetCablePart(), nullptr);
    for (int s = 0; s < middle->GetConnectSlotCount(); s++) EXPECT_EQ(middle->GetConnectSlotPart(s), nullptr) << s;
    EXPECT_FALSE(cable->GetEntityFlags() & FEntity::FLAG_DESTROYED);
}

}  // namespace zbwiielectrichelperstest
