// Where the logic wire's model parts are drawn, from the disc's storages:
// the strip reaches from the output connector of one gate to the input
// connector of the other however the gates stand and turn; an info wire's
// arrow points along the wire with its tip at the input connector, and its
// digits stand at the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/graphics/mesh.h"
#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicwire.h"
#include "support/game/partscene.h"

namespace zbwiilogicwiredrawtest {

constexpr float kPi = 3.14159265358979f;

struct WireScene : PartScene {
    WireScene() {
        for (const char* path : {"Parts/logicwire.ovs", "Parts/logicandor.ovs", "Parts/logicproducer.ovs",
                                 "Parts/tennisball.ovs", "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    ~WireScene() {
        // Joined parts hold each other.
        for (ZBWiiPart* part : Parts()) {
            for (int s = 0; s < part->GetConnectSlotCount(); s++) part->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
        }
    }
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        EXPECT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    ZBWiiLogicWire* Wire(ZBWiiPart* from, int output, ZBWiiPart* to, int input) {
        auto* wire = static_cast<ZBWiiLogicWire*>(Spawn("ZBWiiLogicWire", 0, 0));
        if (!wire) return nullptr;
        Join(from, output, wire, wire->GetOutputSlot());
        Join(wire, wire->GetInputSlot(), to, input);
        return wire;
    }
};

// The part's first free slot of that connector name and kind.
int FreeSlot(ZBWiiPart* part, const char* name, uint32_t kind) {
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        const ZBWiiPart::ConnectSlotData* data = part->GetConnectSlot(i);
        if (data->Name == FName(name) && data->Kind == kind && !data->Partner) return i;
    }
    ADD_FAILURE() << "no free " << name << " connector of kind " << kind;
    return -1;
}

void Place(ZBWiiPart* part, float x, float y, float angle) {
    part->SetPosition(FVector3(x, y, 0.0f));
    part->SetRotation(FQuaternion(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle)));
    part->UpdateTransform();
}

// The world point of a model tag of the part, found by its name.
FVector3 Connector(ZBWiiPart* part, const char* name) {
    FModel* model = part->GetModel();
    const int32_t tag = model ? model->FindTag(FName(name)) : -1;
    EXPECT_GE(tag, 0) << name;
    const FMatrix4 local = tag >= 0 ? part->GetTagTransform(tag) : FMatrix4::IDENTITY;
    FMatrix4 world;
    FtMatrixMultiply(&world, &local, &part->GetTransform());
    FVector3 point;
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FtVec3TransformCoord(&point, &origin, &world);
    return point;
}

// The drawn outline of a model part in the view plane, measured along the
// direction (ux, uy) from a point and across it (to the left). A part is
// placed as the renderer places a game entity's part: the instance part's
// transform, then the entity's model offset, then its world transform.
struct Extent {
    float alongMin = 1e9f, alongMax = -1e9f, acrossMin = 1e9f, acrossMax = -1e9f;
    // The widest the outline is across within 0.02 of its far end along.
    float tipWidth = 0.0f;
};
Extent Measure(ZBWiiLogicWire* wire, int32_t index, const FVector3& from, float ux, float uy) {
    Extent e;
    FModelInstance::Part* part = wire->GetModelInstance() ? wire->GetModelInstance()->GetPart(0, index) : nullptr;
    FMesh* mesh = part ? part->GetMesh() : nullptr;
    if (!mesh && part) mesh = wire->GetModel()->GetPart(0, index)->GetMesh();
    EXPECT_TRUE(mesh && mesh->GetVertexCount() > 0) << index;
    if (!mesh) return e;
    FMatrix4 local, placed;
    FtMatrixMultiply(&local, &static_cast<FSimpleModelInstance::SimplePart*>(part)->GetTransform(),
                     &wire->GetModelOffset());
    FtMatrixMultiply(&placed, &local, &wire->GetTransform());
    std::vector<std::pair<float, float>> points;
    for (uint32_t i = 0; i < mesh->GetVertexCount(); i++) {
        FVector3 p;
        FtVec3TransformCoord(&p, mesh->GetVertexPtr(int(i)), &placed);
        const float dx = p.x - from.x, dy = p.y - from.y;
        points.emplace_back(dx * ux + dy * uy, dy * ux - dx * uy);
    }
    for (const auto& [along, across] : points) {
        e.alongMin = std::min(e.alongMin, along);
        e.alongMax = std::max(e.alongMax, along);
        e.acrossMin = std::min(e.acrossMin, across);
        e.acrossMax = std::max(e.acrossMax, across);
    }
    for (const auto& [along, across] : points) {
        if (along > e.alongMax - 0.02f) e.tipWidth = std::max(e.tipWidth, std::fabs(across));
    }
    return e;
}

// The way from the output connector to the input connector.
struct Way {
    float length, ux, uy;
};
Way WayBetween(const FVector3& p0, const FVector3& p1) {
    const float length = std::hypot(p1.x - p0.x, p1.y - p0.y);
    EXPECT_GT(length, 1.0f);
    return {length, (p1.x - p0.x) / length, (p1.y - p0.y) / length};
}
// The strip: a thin line from one connector to the other.
void ExpectStripAlong(ZBWiiLogicWire* wire, const FVector3& p0, const Way& way) {
    const Extent strip = Measure(wire, wire->GetWirePart(), p0, way.ux, way.uy);
    EXPECT_NEAR(strip.alongMin, 0.0f, 0.01f);
    EXPECT_NEAR(strip.alongMax, way.length, 0.01f);
    EXPECT_LT(strip.acrossMax, 0.06f);
    EXPECT_GT(strip.acrossMin, -0.06f);
    EXPECT_GT(strip.acrossMax - strip.acrossMin, 0.02f);
}

TEST(LogicWireDrawTest, TheStripRunsFromTheOutputConnectorToTheInputConnector) {
    WireScene scene;
    ZBWiiPart* a = scene.Spawn("ZBWiiLogicAndOr", 20, 20);
    ZBWiiPart* b = scene.Spawn("ZBWiiLogicAndOr", 30, 20);
    ASSERT_TRUE(a && b);
    const int out = FreeSlot(a, "Logic", ZBWiiPart::SLOT_PLUG);
    const int in = FreeSlot(b, "Logic", ZBWiiPart::SLOT_SOCKET);
    ASSERT_TRUE(out >= 0 && in >= 0);
    const char* inTag = static_cast<const char*>(b->GetTagName(b->GetConnectSlotTagID(in)));
    ASSERT_TRUE(inTag && std::string(inTag).rfind("LogicIn", 0) == 0) << inTag;
    ZBWiiLogicWire* wire = scene.Wire(a, out, b, in);
    ASSERT_NE(wire, nullptr);
    ASSERT_EQ(wire->GetAttachedEnds(), 2);
    ASSERT_GE(wire->GetWirePart(), 0);

    const struct {
        float bx, by;        // where the input gate stands, from the output gate
        float turnA, turnB;  // the gates' turns, in degrees
    } cases[] = {
        {5.0f, 0.0f, 0.0f, 0.0f},        // straight to the right
        {-4.0f, 3.0f, 0.0f, 90.0f},      // back up to the left
        {0.5f, -6.0f, 45.0f, -30.0f},    // down
        {3.0f, 4.0f, 180.0f, 180.0f},    // both gates upside down
        {-6.0f, -2.5f, -90.0f, 135.0f},  // down to the left
    };
    scene.level->EnableEditor(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bx) + "," + std::to_string(c.by) + " turned " + std::to_string(c.turnA) + "," +
                     std::to_string(c.turnB));
        Place(a, 10.0f, 10.0f, c.turnA * kPi / 180.0f);
        Place(b, 10.0f + c.bx, 10.0f + c.by, c.turnB * kPi / 180.0f);
        wire->PreDraw(0);
        const FVector3 p0 = Connector(a, "LogicOut");
        ExpectStripAlong(wire, p0, WayBetween(p0, Connector(b, inTag)));
    }
}

TEST(LogicWireDrawTest, AnInfoWiresArrowPointsAtTheInputAndItsDigitsStandAtTheMiddle) {
    WireScene scene;
    ZBWiiPart* ball = scene.Spawn("ZBWiiTennisBall", 20, 20);
    ZBWiiPart* producer = scene.Spawn("ZBWiiLogicProducer", 30, 20);
    ASSERT_TRUE(ball && producer);
    ball->RaiseEntityFlags(FEntity::FLAG_STATIC);
    producer->RaiseEntityFlags(FEntity::FLAG_STATIC);
    const int out = FreeSlot(ball, "Info", ZBWiiPart::SLOT_PLUG);
    const int in = FreeSlot(producer, "Info", ZBWiiPart::SLOT_SOCKET);
    ASSERT_TRUE(out >= 0 && in >= 0);
    ZBWiiLogicWire* wire = scene.Wire(ball, out, producer, in);
    ASSERT_NE(wire, nullptr);
    ASSERT_EQ(wire->GetLogicWireType(), ZBWiiLogicWire::WIRE_INFO);
    ASSERT_TRUE(wire->GetArrowPart() >= 0 && wire->GetBillboardPart(1) >= 0 && wire->GetBillboardPart(2) >= 0);

    const struct {
        float bx, by, turn;
    } cases[] = {{6.0f, 0.0f, 0.0f}, {-3.0f, 4.0f, 90.0f}, {2.0f, -5.0f, -45.0f}};
    scene.level->EnableEditor(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bx) + "," + std::to_string(c.by) + " turned " + std::to_string(c.turn));
        Place(ball, 10.0f, 10.0f, 0.0f);
        Place(producer, 10.0f + c.bx, 10.0f + c.by, c.turn * kPi / 180.0f);
        wire->PreDraw(0);
        const FVector3 p0 = Connector(ball, "InfoOut");
        const FVector3 p1 = Connector(producer, "InfoIn");
        const Way way = WayBetween(p0, p1);
        ExpectStripAlong(wire, p0, way);
        // The arrowhead: its point at the input connector, its wide end back
        // along the wire, pointing (narrow at the tip) in the view plane.
        const Extent arrow = Measure(wire, wire->GetArrowPart(), p0, way.ux, way.uy);
        EXPECT_NEAR(arrow.alongMax, way.length, 0.01f);
        EXPECT_LT(arrow.alongMin, way.length - 0.1f);
        EXPECT_GT(arrow.acrossMax - arrow.acrossMin, 0.1f);
        EXPECT_LT(arrow.tipWidth, 0.02f);
        // The tens and ones digits beside each other about the middle.
        const Extent tens = Measure(wire, wire->GetBillboardPart(1), p0, 1.0f, 0.0f);
        const Extent ones = Measure(wire, wire->GetBillboardPart(2), p0, 1.0f, 0.0f);
        const float midX = 0.5f * (p1.x - p0.x), midY = 0.5f * (p1.y - p0.y);
        for (const Extent* digit : {&tens, &ones}) {
            // Upright tiles, not turned with the wire.
            EXPECT_NEAR(digit->alongMax - digit->alongMin, 0.125f, 0.01f);
            EXPECT_NEAR(digit->acrossMax - digit->acrossMin, 0.2f, 0.01f);
            EXPECT_NEAR(0.5f * (digit->acrossMin + digit->acrossMax), midY, 0.01f);
        }
        EXPECT_NEAR(0.5f * (tens.alongMin + tens.alongMax), midX - 0.125f, 0.01f);
        EXPECT_NEAR(0.5f * (ones.alongMin + ones.alongMax), midX + 0.125f, 0.01f);
    }
}

}  // namespace zbwiilogicwiredrawtest
