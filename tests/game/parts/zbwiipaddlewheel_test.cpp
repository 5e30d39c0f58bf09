// The paddle wheel from the disc's storage in the part scene: how it is
// built; the blades, points and rope slots of each blade type, with the
// ropes of blades taken away destroyed, and every wheel's blades its own;
// "Beltwheel" and hiding; the crank's motor and sound; on the real device a
// ventilator's wind and a blast turning the wheel, and a crank turning it,
// alike in two runs; what the game's renderer draws of each blade type, at
// rest and turned; the record in both byte orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/render/zbwiirenderer.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiipaddlewheel.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/parts/zbwiiventilator.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiisystemvalue.h"
#include "support/game/gameharness.h"
#include "support/game/partjournal.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiipaddlewheeltest {

using P = ZBWiiPaddleWheel;
using V = ZBWiiSystemValue;
constexpr float kDt = 1.0f / 60.0f;

struct WheelScene : PartScene {
    WheelScene() {
        for (const char* path : {"Parts/paddlewheel.ovs", "Parts/ventilator.ovs", "Systems/electricity.ovs",
                                 "Systems/wind.ovs", "Parts/powersocket.ovs", "Parts/cable.ovs", "Parts/belt.ovs",
                                 "Parts/beltwheel.ovs", "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    P* Wheel(uint32_t x, uint32_t y) { return static_cast<P*>(Spawn("ZBWiiPaddleWheel", x, y)); }
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        EXPECT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    // A stand-in rope: a fixed block whose "Rope" plug joins the wheel's slot.
    ZBWiiPart* Rope(P* wheel, int i) {
        ZBWiiPart* rope = Block(FVector2(1.0f + float(i), 1.0f), FVector2(0.1f, 0.1f));
        const int plug = rope->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Rope"), -1);
        EXPECT_EQ(wheel->Connect(wheel->GetRopeSlot(i), plug, rope, ZBWiiPart::SLOT_CONNECTED), 1);
        return rope;
    }
    ZBWiiBelt* LayBelt(P* wheel) {
        ZBWiiPart* other = Spawn("ZBWiiBeltWheel", 8, 30);
        auto* belt = static_cast<ZBWiiBelt*>(Spawn("ZBWiiBelt", 0, 0));
        if (!other || !belt) return nullptr;
        Join(belt, belt->GetFirstSlot(), wheel, wheel->GetBeltSlot());
        Join(belt, belt->GetSecondSlot(), other, 0);
        return belt;
    }
    ZBWiiUserData* Operate(P* wheel) {
        ZBWiiUserData* player = AttachUserData(game, 0);
        player->SetPartCurrent(wheel, -1);
        wheel->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 2, -1});
        return player;
    }
    float Spin(P* wheel) { return Physics()->GetAngularVelocity(wheel, wheel->GetRotationBone()).z; }
};

void Set(ZBWiiPart* part, const char* key, int32_t value) {
    part->Customize(FName(key), ZBWiiPart::CustomizeValue{value});
}
bool Drawn(ZBWiiPart* part, int32_t modelPart) {
    FModelInstance* instance = part->GetModelInstance();
    FModelInstance::Part* found = instance && modelPart >= 0 ? instance->GetPart(0, modelPart) : nullptr;
    return found && (found->GetPartFlags() & ZBWiiSignalSteps::MODEL_PART_DRAWN);
}
// The wheel body's shapes beyond the model's own, as "R cx,cy/hx,hy" and
// "B cx,cy/hx,hy,hz overlap".
std::vector<std::string> Blades(P* wheel) {
    std::vector<std::string> out;
    FGeometry* geometry = wheel->GetWheelGeometry();
    if (!geometry) return out;
    for (int i = wheel->GetBaseShapeCount(); i < geometry->GetShapeCount(); i++) {
        FGeometry::Shape* shape = geometry->GetShape(i);
        char text[96];
        if (shape->Type == FGeometry::TYPE_RECTANGLE) {
            auto* r = static_cast<FGeometry::RectangleShape*>(shape);
            std::snprintf(text, sizeof text, "R %g,%g/%g,%g", r->Position.x, r->Position.y, r->HalfSize.x,
                          r->HalfSize.y);
        } else if (shape->Type == FGeometry::TYPE_BOX) {
            auto* b = static_cast<FGeometry::BoxShape*>(shape);
            std::snprintf(text, sizeof text, "B %g,%g/%g,%g,%g%s", b->Position.x, b->Position.y, b->HalfSize.x,
                          b->HalfSize.y, b->HalfSize.z, b->IsOverlap() ? " overlap" : "");
        } else {
            std::snprintf(text, sizeof text, "type %d", int(shape->Type));
        }
        out.push_back(text);
    }
    return out;
}
FInputMap::EventArgs Swing(ZBWiiUserData* player, float v) {
    FInputMap::EventArgs args{};
    args.Name = FName("Acceleration");
    args.User = player ? player->GetUser() : nullptr;
    args.Vector[0] = v;
    return args;
}
int Calls(const char* text) {
    int found = 0;
    for (const std::string& call : TestJournal::Get().calls) found += call.find(text) != std::string::npos;
    return found;
}
size_t BaseSize(ZBWiiPart* part, bool bigEndian) {
    ByteArchive out(!bigEndian);
    out.OpenForSaving();
    part->ZBWiiPart::Export(&out);
    return out.bytes.size();
}

// ---- built from the disc ---------------------------------------------------------------

TEST(PaddleWheelTest, ANewWheelHasOneBladeAFreeAxleItsPointsAndItsSlotsInOrder) {
    WheelScene scene;
    P* wheel = scene.Wheel(20, 20);
    ASSERT_NE(wheel, nullptr);
    EXPECT_NE(wheel->GetDescription(), nullptr);
    EXPECT_TRUE(wheel->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_EQ(wheel->GetRotationGridSize(), 15.0f);
    EXPECT_EQ(wheel->GetLinearDamping(), 0.5f);
    EXPECT_EQ(wheel->GetAngularDamping(), 0.5f);
    EXPECT_EQ(wheel->GetCustomizeValue(FName("Beltwheel")), 1);
    EXPECT_EQ(wheel->GetBladeType(), 0);
    EXPECT_EQ(wheel->GetColor(), 4);
    ASSERT_EQ(wheel->GetRotationBone(), 1);
    for (int i = 0; i < P::BLADE_COUNT; i++) EXPECT_GE(wheel->GetBladeMesh(i), 0) << i;
    for (int i = 0; i < P::POINT_COUNT; i++) EXPECT_GE(wheel->GetWindTag(i), 0) << i;
    EXPECT_NE(wheel->GetCrankSample().Sound, nullptr);
    // "Belt" on the wheel's body, then the four ropes on body 1.
    ASSERT_EQ(wheel->GetConnectSlotCount(), 5);
    EXPECT_EQ(wheel->GetBeltSlot(), 0);
    EXPECT_EQ(wheel->GetConnectSlotSystem(0), FName("Belt"));
    EXPECT_EQ(wheel->GetConnectSlotExtra(0), 1);
    for (int i = 0; i < P::BLADE_COUNT; i++) {
        EXPECT_EQ(wheel->GetRopeSlot(i), i + 1);
        EXPECT_EQ(wheel->GetConnectSlotSystem(i + 1), FName("Rope"));
        EXPECT_EQ(wheel->GetConnectSlotType(i + 1), uint32_t(ZBWiiPart::SLOT_SOCKET));
        EXPECT_EQ(wheel->GetConnectSlotExtra(i + 1), 1);
    }
    // The free axle: stand to wheel at "Joint", its motor on without torque.
    FPhysicsSetup* setup = static_cast<FSkeletalModelInstance*>(wheel->GetModelInstance())->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetJointCount(), 1);
    auto* axle = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0));
    EXPECT_EQ(axle->BodyIndices[0], 0);
    EXPECT_EQ(axle->BodyIndices[1], 1);
    EXPECT_TRUE(axle->JointFlags & FPhysicsSetup::JOINT_MOTOR);
    EXPECT_EQ(axle->MotorVelocity, 0.0f);
    EXPECT_EQ(axle->MaxMotorForce, 0.0f);
    EXPECT_TRUE(setup->GetBodyFlags(0) & FPhysicsSetup::BODY_STATIC);
    EXPECT_FALSE(setup->GetBodyFlags(1) & FPhysicsSetup::BODY_STATIC);
    // Eight points in each system, the wind ones with a record for every body.
    auto* wind = static_cast<V*>(wheel->GetSystemValue(FName("WindSystem")));
    auto* blast = static_cast<V*>(wheel->GetSystemValue(FName("ExplosionSystem")));
    ASSERT_TRUE(wind && blast);
    EXPECT_EQ(wind->GetReceiverShapeCount(), 8);
    EXPECT_EQ(blast->GetReceiverShapeCount(), 8);
    auto* data = static_cast<ZBWiiWindValue::WindReceiverData*>(wheel->GetWindPoint(0)->GetShapeData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->BodyIndex, -1);
    // The model's wheel has only its hub; the one blade of type 0 added.
    EXPECT_EQ(wheel->GetBaseShapeCount(), 1);
    EXPECT_EQ(Blades(wheel), (std::vector<std::string>{"R -0.75,0/0.75,0.12", "B -0.75,0/0.75,0.12,0.5 overlap"}));
    EXPECT_FALSE(Drawn(wheel, wheel->GetCrankMesh()));
    EXPECT_TRUE(Drawn(wheel, wheel->GetBeltWheelMesh()));
}

// ---- blades -------------------------------------------------------------------------------

TEST(PaddleWheelTest, EachTypeHasItsBladesPointsAndRopesAndRopesOnBladesTakenAwayGo) {
    WheelScene scene;
    P* wheel = scene.Wheel(20, 20);
    ASSERT_NE(wheel, nullptr);
    const std::string a0 = "R -0.75,0/0.75,0.12", a1 = "B -0.75,0/0.75,0.12,0.5 overlap";
    const std::string b0 = "R 0.75,0/0.75,0.12", b1 = "B 0.75,0/0.75,0.12,0.5 overlap";
    const std::string c0 = "R 0,-0.75/0.12,0.75", c1 = "B 0,-0.75/0.12,0.75,0.5 overlap";
    const std::string d0 = "R 0,0.75/0.12,0.75", d1 = "B 0,0.75/0.12,0.75,0.5 overlap";
    const struct {
        int32_t type;
        int blades;
        int points;
        std::vector<std::string> shapes;
    } cases[] = {
        {2, 4, 8, {a0, a1, b0, b1, c0, c1, d0, d1}},
        {1, 2, 4, {a0, a1, b0, b1}},
        {2, 4, 8, {a0, a1, b0, b1, c0, c1, d0, d1}},
        {0, 1, 2, {a0, a1}},
        {0, 1, 2, {a0, a1}},
        {2, 4, 8, {a0, a1, b0, b1, c0, c1, d0, d1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // A rope on every blade there is (the last case's stay on).
        std::vector<ZBWiiPart*> ropes;
        for (int i = 0; i < P::BLADE_COUNT; i++) {
            const int slot = wheel->GetRopeSlot(i);
            ZBWiiPart* held = wheel->GetConnectSlotPart(slot);
            ropes.push_back(held ? held
                                 : wheel->GetConnectSlotState(slot) == ZBWiiPart::SLOT_FREE ? scene.Rope(wheel, i)
                                                                                            : nullptr);
        }
        Set(wheel, "Type", c.type);
        EXPECT_EQ(wheel->GetCustomizeValue(FName("Type")), c.type);
        EXPECT_EQ(Blades(wheel), c.shapes);
        EXPECT_EQ(P::PointsFor(c.type), c.points);
        for (int i = 0; i < P::BLADE_COUNT; i++) {
            SCOPED_TRACE(i);
            const bool used = i < c.blades;
            EXPECT_EQ(Drawn(wheel, wheel->GetBladeMesh(i)), used);
            const int slot = wheel->GetRopeSlot(i);
            ZBWiiPart* rope = ropes[size_t(i)];
            if (used) {
                // A rope on a blade that stays stays.
                EXPECT_EQ(wheel->GetConnectSlotState(slot), rope ? uint32_t(ZBWiiPart::SLOT_CONNECTED)
                                                                  : uint32_t(ZBWiiPart::SLOT_FREE));
                if (rope) {
                    EXPECT_FALSE(IsDestroyed(rope));
                }
            } else {
                EXPECT_EQ(wheel->GetConnectSlotState(slot), uint32_t(ZBWiiPart::SLOT_WITHDRAWN));
                EXPECT_EQ(wheel->GetConnectSlotPart(slot), nullptr);
                if (rope) {
                    EXPECT_TRUE(IsDestroyed(rope));
                }
            }
        }
        // The run uses the points of the type, the others stay out.
        scene.Start();
        EXPECT_EQ(wheel->GetActivePoints(), c.points);
        for (int i = 0; i < P::POINT_COUNT; i++) {
            EXPECT_EQ((wheel->GetWindPoint(i)->GetShapeFlags() & V::SHAPE_ACTIVE) != 0, i < c.points) << i;
            EXPECT_EQ((wheel->GetExplosionPoint(i)->GetShapeFlags() & V::SHAPE_ACTIVE) != 0, i < c.points) << i;
        }
        scene.Stop();
        // A withdrawn rope slot takes no rope.
        if (c.blades < P::BLADE_COUNT) {
            ZBWiiPart* late = scene.Block(FVector2(9.0f, 9.0f), FVector2(0.1f, 0.1f));
            const int plug = late->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Rope"), -1);
            EXPECT_EQ(wheel->Connect(wheel->GetRopeSlot(P::BLADE_COUNT - 1), plug, late, ZBWiiPart::SLOT_CONNECTED), 0);
        }
    }
    // A type outside 0 to 2 adds no blade, keeps meshes and slots, uses no point.
    Set(wheel, "Type", 1);
    Set(wheel, "Type", 7);
    EXPECT_TRUE(Blades(wheel).empty());
    EXPECT_TRUE(Drawn(wheel, wheel->GetBladeMesh(1)));
    EXPECT_FALSE(Drawn(wheel, wheel->GetBladeMesh(2)));
    EXPECT_EQ(wheel->GetConnectSlotState(wheel->GetRopeSlot(2)), uint32_t(ZBWiiPart::SLOT_WITHDRAWN));
    scene.Start();
    EXPECT_EQ(wheel->GetActivePoints(), 0);
    scene.Stop();
}

TEST(PaddleWheelTest, TwoWheelsOfDifferentTypesKeepTheirOwnBladesAndTheModelItsHub) {
    WheelScene scene;
    P* one = scene.Wheel(10, 20);
    P* four = scene.Wheel(30, 20);
    ASSERT_TRUE(one && four);
    Set(four, "Type", 2);
    Set(one, "Type", 1);
    EXPECT_NE(one->GetWheelGeometry(), four->GetWheelGeometry());
    EXPECT_EQ(Blades(one).size(), 4u);
    EXPECT_EQ(Blades(four).size(), 8u);
    FSkeletalModel* model = ZBWiiSkeletalDevice::ModelOf(one);
    ASSERT_NE(model, nullptr);
    FPhysicsSetup* loaded = model->GetPhysicsSetup();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetGeometry(1)->GetShapeCount(), 1);
    EXPECT_EQ(loaded->GetJointCount(), 0);
    // On the device each wheel's body has its own blades: both turned three
    // quarters (the stands now point left), a ball dropped right of the axle lands on a blade of the
    // cross and turns it, and falls past the two-bladed wheel, now upright.
    one->RotateToGrid(18);
    four->RotateToGrid(18);
    const FVector3 a = one->GetPosition(), b = four->GetPosition();
    scene.LooseBall(FVector2(b.x + 1.0f, b.y + 1.0f), 0.2f, 5.0f);
    ZBWiiPart* onOne = scene.LooseBall(FVector2(a.x + 1.0f, a.y + 1.0f), 0.2f, 5.0f);
    scene.Start();
    float least = 0.0f;
    for (int i = 0; i < 40; i++) {
        scene.Step();
        least = std::min(least, scene.Spin(four));
        EXPECT_NEAR(scene.Spin(one), 0.0f, 1e-3f) << i;
    }
    EXPECT_LT(least, -0.1f);
    EXPECT_LT(onOne->GetPosition().y, a.y - 0.5f);
    scene.Stop();
}

// ---- drawing ---------------------------------------------------------------------------

struct Bounds {
    float Left, Right, Bottom, Top;
};
// What the game's renderer draws of the wheel, by model part name: the x and
// y bounds of the corners it is given, about the wheel's origin. A skinned
// record's corners are its mesh's posed channel (the record's sub-channel),
// a rigid one's the mesh's own; both go through the record's world matrix.
std::map<std::string, Bounds> DrawnParts(WheelScene& scene, P* wheel) {
    std::map<std::string, Bounds> drawn;
    FTestGraphicsDevice* graphics = new (nullptr, FName("Device"), FName::NONE, 0) FTestGraphicsDevice();
    ZBWiiRenderer* renderer = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiRenderer();
    renderer->Init(scene.game);
    renderer->GetScene().m_pGraphicsDevice = graphics;
    renderer->GetScene().m_ViewMatrix = FMatrix4::IDENTITY;
    renderer->DrawEntity(&renderer->GetScene(), wheel);
    FModel* model = wheel->GetModel();
    const FVector3 origin = wheel->GetPosition();
    ZBWiiRenderer::Scene& lists = renderer->GetScene();
    for (const ZBWiiRenderer::Array* list : {&lists.OpaqueLit, &lists.OpaqueUnlit, &lists.NoDepthWrite}) {
        for (uint32_t r = 0; r < list->Count; r++) {
            const ZBWiiRenderer::Mesh& record = list->Data[r];
            FMesh* mesh = record.MeshResource;
            std::string name;
            for (int i = 0; model && i < model->GetPartCount(0); i++) {
                const FModel::ModelPart* part = model->GetPart(0, i);
                if (part->GetMesh() == mesh) name = static_cast<const char*>(part->GetName());
            }
            if (name.empty() || !mesh) continue;
            std::vector<FVector3> corners;
            const bool skinned = record.BoneMatrixCount != 0 || record.MorphWeightCount != 0;
            const int posed = skinned ? mesh->FindChannel(FMesh::UsagePosition, 0, record.SubChannelID) : -1;
            const FMesh::Channel* channel = posed >= 0 ? mesh->GetChannel(posed) : nullptr;
            if (channel && channel->SubChannelID == record.SubChannelID) {
                const float* values = static_cast<const float*>(channel->pAttribute->GetAttributePtr());
                for (uint32_t c = 0; c < channel->pAttribute->GetCount(); c++) {
                    corners.emplace_back(values[3 * c], values[3 * c + 1], values[3 * c + 2]);
                }
            } else {
                for (uint32_t v = 0; v < mesh->GetVertexCount(); v++) corners.push_back(*mesh->GetVertexPtr(int(v)));
            }
            Bounds b{1e9f, -1e9f, 1e9f, -1e9f};
            for (const FVector3& corner : corners) {
                FVector3 placed;
                FtVec3TransformCoord(&placed, &corner, &record.WorldMatrix);
                b.Left = std::min(b.Left, placed.x - origin.x);
                b.Right = std::max(b.Right, placed.x - origin.x);
                b.Bottom = std::min(b.Bottom, placed.y - origin.y);
                b.Top = std::max(b.Top, placed.y - origin.y);
            }
            drawn[name] = b;
        }
    }
    renderer->Finish();
    renderer->Exit();
    renderer->Release();
    graphics->Release();
    return drawn;
}

TEST(PaddleWheelTest, TheRendererDrawsTheBladesOfTheTypeAtTheirPlacesAndTurnsThemWithTheWheel) {
    WheelScene scene;
    P* wheel = scene.Wheel(20, 20);
    ASSERT_NE(wheel, nullptr);
    const struct {
        int type;
        std::vector<std::string> blades;
    } types[] = {{0, {"PaddleWheel0"}},
                 {1, {"PaddleWheel0", "PaddleWheel2"}},
                 {2, {"PaddleWheel0", "PaddleWheel1", "PaddleWheel2", "PaddleWheel3"}}};
    // Where each blade reaches at rest (left, right, bottom, top).
    const std::map<std::string, Bounds> rest = {{"PaddleWheel0", {-1.5f, 0.0f, -0.12f, 0.12f}},
                                                {"PaddleWheel1", {-0.12f, 0.12f, 0.0f, 1.5f}},
                                                {"PaddleWheel2", {0.0f, 1.5f, -0.12f, 0.12f}},
                                                {"PaddleWheel3", {-0.12f, 0.12f, -1.5f, 0.0f}}};
    auto expectAt = [](const Bounds& got, const Bounds& want, const std::string& what) {
        EXPECT_NEAR(got.Left, want.Left, 1e-3f) << what;
        EXPECT_NEAR(got.Right, want.Right, 1e-3f) << what;
        EXPECT_NEAR(got.Bottom, want.Bottom, 1e-3f) << what;
        EXPECT_NEAR(got.Top, want.Top, 1e-3f) << what;
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.type);
        Set(wheel, "Type", t.type);
        const std::map<std::string, Bounds> drawn = DrawnParts(scene, wheel);
        for (const auto& [name, at] : rest) {
            const bool used = std::find(t.blades.begin(), t.blades.end(), name) != t.blades.end();
            ASSERT_EQ(drawn.count(name), used ? 1u : 0u) << name;
            if (used) expectAt(drawn.at(name), at, name);
        }
        // The stand reaches down from the axle to its foot.
        ASSERT_EQ(drawn.count("PaddleWheelStandMesh"), 1u);
        EXPECT_NEAR(drawn.at("PaddleWheelStandMesh").Bottom, -1.95f, 1e-3f);
        EXPECT_NEAR(drawn.at("PaddleWheelStandMesh").Top, 0.0f, 1e-3f);
    }

    // The wheel turned a quarter to the left: the left blade points down, the
    // upper one left; the stand stays.
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(wheel);
    ASSERT_NE(instance, nullptr);
    FSkeleton* skeleton = instance->GetSkeleton();
    ASSERT_NE(skeleton, nullptr);
    FMatrix4 quarter;
    FtMatrixRotationZ(&quarter, 1.5707964f);
    skeleton->GetBone(wheel->GetRotationBone())->SetTransform(quarter);
    const std::map<std::string, Bounds> turned = DrawnParts(scene, wheel);
    ASSERT_EQ(turned.count("PaddleWheel0"), 1u);
    ASSERT_EQ(turned.count("PaddleWheel1"), 1u);
    expectAt(turned.at("PaddleWheel0"), rest.at("PaddleWheel3"), "left blade turned");
    expectAt(turned.at("PaddleWheel1"), rest.at("PaddleWheel0"), "upper blade turned");
    EXPECT_NEAR(turned.at("PaddleWheelStandMesh").Bottom, -1.95f, 1e-3f);
}

// ---- belt wheel and hiding ------------------------------------------------------------------

TEST(PaddleWheelTest, BeltwheelOffDestroysTheBeltAndWithdrawsTheSlotAndHidingHidesBeltAndRopes) {
    WheelScene scene;
    P* wheel = scene.Wheel(20, 20);
    ASSERT_NE(wheel, nullptr);
    ZBWiiBelt* belt = scene.LayBelt(wheel);
    ASSERT_NE(belt, nullptr);
    Set(wheel, "Beltwheel", 0);
    EXPECT_TRUE(IsDestroyed(belt));
    EXPECT_EQ(wheel->GetConnectSlotPart(wheel->GetBeltSlot()), nullptr);
    EXPECT_EQ(wheel->GetConnectSlotState(wheel->GetBeltSlot()), uint32_t(ZBWiiPart::SLOT_WITHDRAWN));
    EXPECT_FALSE(Drawn(wheel, wheel->GetBeltWheelMesh()));
    EXPECT_EQ(wheel->GetCustomizeValue(FName("Beltwheel")), 0);
    Set(wheel, "Beltwheel", 1);
    EXPECT_EQ(wheel->GetConnectSlotState(wheel->GetBeltSlot()), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_TRUE(Drawn(wheel, wheel->GetBeltWheelMesh()));
    // Setting it on again still takes an attached belt away.
    ZBWiiBelt* second = scene.LayBelt(wheel);
    ASSERT_NE(second, nullptr);
    Set(wheel, "Beltwheel", 1);
    EXPECT_TRUE(IsDestroyed(second));
    EXPECT_EQ(wheel->GetConnectSlotState(wheel->GetBeltSlot()), uint32_t(ZBWiiPart::SLOT_FREE));
    // Hidden: the belt and the rope are hidden and let go, not destroyed.
    ZBWiiBelt* third = scene.LayBelt(wheel);
    ZBWiiPart* rope = scene.Rope(wheel, 0);
    ASSERT_TRUE(third && rope);
    wheel->Show(0);
    EXPECT_FALSE(third->IsVisible());
    EXPECT_FALSE(rope->IsVisible());
    EXPECT_FALSE(IsDestroyed(third));
    EXPECT_EQ(wheel->GetConnectSlotPart(wheel->GetBeltSlot()), nullptr);
    EXPECT_EQ(wheel->GetConnectSlotPart(wheel->GetRopeSlot(0)), nullptr);
    EXPECT_EQ(wheel->GetConnectSlotState(wheel->GetRopeSlot(0)), uint32_t(ZBWiiPart::SLOT_FREE));
    wheel->Show(1);
    // Destroyed: every partner goes with it.
    ZBWiiBelt* fourth = scene.LayBelt(wheel);
    ZBWiiPart* rope2 = scene.Rope(wheel, 0);
    ASSERT_TRUE(fourth && rope2);
    wheel->Destroy(0);
    EXPECT_TRUE(IsDestroyed(fourth));
    EXPECT_TRUE(IsDestroyed(rope2));
    // Colours reduce; the crank shows with players.
    P* other = scene.Wheel(30, 20);
    ASSERT_NE(other, nullptr);
    for (int32_t value : {1, 7, -2}) {
        const int32_t reduced = ((value % 5) + 5) % 5;
        Set(other, "Color", value);
        EXPECT_EQ(other->GetCustomizeValue(FName("Color")), reduced);
        FModelInstance* instance = other->GetModelInstance();
        EXPECT_EQ(instance->GetPart(0, other->GetBladeMesh(0))->GetShader(), other->GetColorShader(reduced)) << value;
    }
    Set(other, "InteractiveID", 3);
    EXPECT_TRUE(Drawn(other, other->GetCrankMesh()));
    Set(other, "InteractiveID", 0);
    EXPECT_FALSE(Drawn(other, other->GetCrankMesh()));
}

// ---- the crank ---------------------------------------------------------------------------

TEST(PaddleWheelTest, TheCrankDrivesTheAxleAtTenTimesTheSwingAndSoundsEveryPointEightSeconds) {
    WheelScene scene;
    P* wheel = scene.Wheel(20, 20);
    ASSERT_NE(wheel, nullptr);
    Set(wheel, "Type", 2);
    Set(wheel, "InteractiveID", 1);
    scene.Start();
    ZBWiiUserData* player = scene.Operate(wheel);
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), 5u);
    FRevoluteJoint2D* axle = wheel->GetAxleJoint();
    ASSERT_NE(axle, nullptr);
    const struct {
        float v, speed, torque;
    } swings[] = {{0.1f, 1.0f, 500.0f}, {0.02f, 0.0f, 0.0f}, {-0.3f, -3.0f, 500.0f}, {0.031f, 0.31f, 500.0f}};
    for (const auto& s : swings) {
        FInputMap::EventArgs swing = Swing(player, s.v);
        wheel->Acceleration(nullptr, &swing);
        EXPECT_NEAR(axle->MotorSettings.Speed, s.speed, 1e-5f) << s.v;
        EXPECT_EQ(axle->MotorSettings.MaxTorque, s.torque) << s.v;
    }
    // A swing that is no number, or a stranger's, changes nothing.
    FInputMap::EventArgs broken = Swing(player, NAN);
    wheel->Acceleration(nullptr, &broken);
    FInputMap::EventArgs stranger = Swing(nullptr, 1.0f);
    wheel->Acceleration(nullptr, &stranger);
    EXPECT_NEAR(axle->MotorSettings.Speed, 0.31f, 1e-5f);
    // At 0.31 no sound; at 3 the first step sounds, then every 0.8 s.
    TestJournal::Get().Clear();
    for (int i = 0; i < 5; i++) scene.Step();
    EXPECT_EQ(Calls("PlaySound(CrankSample,"), 0);
    FInputMap::EventArgs fast = Swing(player, 0.3f);
    wheel->Acceleration(nullptr, &fast);
    scene.Step();
    EXPECT_EQ(Calls("PlaySound(CrankSample,"), 1);
    // On the operator's remote (controller 0), never on the television.
    EXPECT_EQ(Calls(",-2,0)"), Calls("PlaySound(CrankSample,"));
    for (int i = 0; i < 47; i++) scene.Step();
    EXPECT_EQ(Calls("PlaySound(CrankSample,"), 1);
    scene.Step();
    scene.Step();
    EXPECT_EQ(Calls("PlaySound(CrankSample,"), 2);
    // The motor turned the wheel the crank's way.
    EXPECT_GT(scene.Spin(wheel), 2.0f);
    wheel->InteractionStop();
    EXPECT_EQ(wheel->GetCrankSoundTimer(), 0.0f);
    EXPECT_EQ(axle->MotorSettings.Speed, 0.0f);
    EXPECT_EQ(axle->MotorSettings.MaxTorque, 0.0f);
    scene.Stop();
}

// ---- wind and blasts on the real device --------------------------------------------------------

TEST(PaddleWheelTest, AVentilatorsWindTurnsAFourBladedWheelAlikeInTwoRunsAndASecondProcess) {
    WheelScene scene;
    auto* fan = static_cast<ZBWiiVentilator*>(scene.Spawn("ZBWiiVentilator", 40, 20));
    P* wheel = scene.Wheel(20, 20);
    ASSERT_TRUE(fan && wheel);
    // The fan's head at 4.95, blowing along -x from 7.5; the wheel's axle on
    // the cone's lower edge, its blades clear of the fan's stand: the wind,
    // pushing out from the apex, reaches only the blades above that edge and
    // turns the wheel one way (a wheel wholly inside the cone turns to where
    // the pushes balance).
    fan->MoveTo(FVector2(6.5f, 4.5f));
    wheel->MoveTo(FVector2(5.25f, 2.75f));
    Set(wheel, "Type", 2);
    ZBWiiPart* socket = scene.Spawn("ZBWiiPowerSocket", 44, 32);
    auto* cable = static_cast<ZBWiiCable*>(scene.Spawn("ZBWiiCable", 42, 26));
    ASSERT_TRUE(socket && cable);
    WheelScene::Join(socket, 0, cable, cable->GetPlugSlot());
    WheelScene::Join(cable, cable->GetEndSlot(), fan, fan->GetCableSlot());
    scene.after = [&](PartTraceRow& row) {
        row.Add(uint32_t(fan->IsRunning()));
        row.Add(scene.Spin(wheel));
    };
    const PartTrace first = scene.Run(120);
    if (PartScene::IsTraceChild()) {
        PartScene::WriteChildTrace(first);
        return;
    }
    ASSERT_EQ(first.rows.size(), 120u);
    float spin;
    std::memcpy(&spin, &first.rows.back().back(), 4);
    EXPECT_EQ(first.rows.back()[first.rows.back().size() - 2], 1u);
    // The wind pushes the upper blades along -x: the wheel turns
    // anticlockwise, and keeps turning.
    EXPECT_GT(spin, 0.5f);
    for (size_t row = 60; row < first.rows.size(); row++) {
        float s;
        std::memcpy(&s, &first.rows[row].back(), 4);
        EXPECT_GT(s, 0.5f) << row;
    }
    EXPECT_EQ(first.Difference(scene.Run(120)), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

TEST(PaddleWheelTest, ABlastOnOneBladeTurnsTheWheelAndOnlyThePointsInUseAreHit) {
    for (int32_t type : {1, 2}) {
        SCOPED_TRACE(type);
        WheelScene scene;
        P* wheel = scene.Wheel(20, 20);
        ASSERT_NE(wheel, nullptr);
        Set(wheel, "Type", type);
        const FVector3 at = wheel->GetPosition();
        // The bomb: a block with a blast circle beside the upper blade's tip.
        ZBWiiPart* bomb = scene.Block(FVector2(at.x + 4.0f, at.y + 4.0f), FVector2(0.2f, 0.2f));
        auto* value = new (bomb, FName::NONE, FName::NONE, 0) ZBWiiExplosionValue();
        value->SetSystemName(FName("ExplosionSystem"));
        bomb->AddSystemValue(FName("ExplosionSystem"), value);
        value->Release();
        auto* circle = new V::CircleShape();
        FMatrix4 m;
        FtMatrixTranslation(&m, at.x + 0.3f, at.y + 1.25f, 0.0f);
        circle->SetTransform(m);
        circle->SetRadius(0.4f);
        auto* data = new ZBWiiExplosionValue::ExplosionSourceData();
        data->Strength = 4000.0f;
        circle->SetShapeData(data);
        data->Release();
        value->AddSourceShape(circle);
        circle->Release();
        scene.Start();
        circle->SetShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
        scene.Step();
        circle->SetShapeFlags(V::SHAPE_ACTIVE);
        for (int i = 0; i < 10; i++) scene.Step();
        if (type == 2) {
            // The upper blade's outer point pushed along -x: anticlockwise.
            EXPECT_GT(scene.Spin(wheel), 0.1f);
            EXPECT_TRUE(wheel->GetExplosionPoint(7)->GetShapeFlags() & V::SHAPE_REACHED);
        } else {
            // A bar across: the blast there finds no point in use.
            EXPECT_NEAR(scene.Spin(wheel), 0.0f, 0.05f);
            EXPECT_FALSE(wheel->GetExplosionPoint(7)->GetShapeFlags() & V::SHAPE_REACHED);
        }
        scene.Stop();
    }
}

// ---- the record --------------------------------------------------------------------------------

TEST(PaddleWheelTest, TheRecordCarriesStepColourPlayersAndBladeTypeInEitherByteOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        WheelScene scene;
        P* wheel = scene.Wheel(20, 20);
        ASSERT_NE(wheel, nullptr);
        wheel->RotateToGrid(3);
        Set(wheel, "Color", 1);
        Set(wheel, "InteractiveID", 0xA);
        Set(wheel, "Type", 1);
        std::vector<uint8_t> bytes = RecordBytes(wheel, big);
        const size_t tail = BaseSize(wheel, big);
        ASSERT_EQ(bytes.size(), tail + 4);
        const std::vector<uint8_t> expected = big ? std::vector<uint8_t>{0x00, 0x03, 0x1A, 0x01}
                                                  : std::vector<uint8_t>{0x03, 0x00, 0x1A, 0x01};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(tail), bytes.end()), expected);
        P* copy = scene.Wheel(4, 4);
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        EXPECT_EQ(copy->GetColor(), 1);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0xAu);
        EXPECT_EQ(copy->GetBladeType(), 1);
        EXPECT_EQ(Blades(copy).size(), 4u);
        EXPECT_TRUE(Drawn(copy, copy->GetCrankMesh()));
        EXPECT_EQ(RecordBytes(copy, big), bytes);
        // Colour 9 reduces to 4; a blade byte of 200 adds no blade.
        bytes[tail + 2] = 0x9A;
        bytes[tail + 3] = 200;
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetColor(), 4);
        EXPECT_EQ(copy->GetBladeType(), 200);
        EXPECT_TRUE(Blades(copy).empty());
        // A tail cut short fails and changes nothing.
        P* other = scene.Wheel(6, 6);
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(tail) + 3);
        EXPECT_EQ(ReadRecordBytes(other, cut, big), 0);
        EXPECT_EQ(other->GetRotationStep(), 0u);
        EXPECT_EQ(other->GetBladeType(), 0);
        EXPECT_EQ(other->GetColor(), 4);
    }
}

}  // namespace zbwiipaddlewheeltest
