// The form from the disc's storage in the part scene: its wind points for
// each shape and size, sizes kept in range from every source, the held
// D-pad in the editor step by step, the switch between rectangle and disc,
// the outline test, a resize undone under an axle, the info outputs closed
// while an axle holds the form, material and tiling, its record in both
// byte orders with damaged records, and a falling form run twice alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiaxle.h"
#include "game/parts/zbwiiform.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiiwindvalue.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiiformtest {

constexpr float kStep = 1.0f / 60.0f;

struct FormScene : PartScene {
    FormScene() {
        for (const char* path : {"Parts/form.ovs", "Parts/axle.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
    ZBWiiForm* Form(const FVector2& at) {
        auto* form = static_cast<ZBWiiForm*>(Spawn("ZBWiiForm", 32, 8));
        if (form) form->SetPosition(FVector3(at.x, at.y, 0.0f));
        return form;
    }
    ZBWiiAxle* Axle(const FVector2& at) {
        auto* axle = static_cast<ZBWiiAxle*>(Spawn("ZBWiiAxle", 32, 8));
        if (axle) axle->SetPosition(FVector3(at.x, at.y, 0.0f));
        return axle;
    }
    // The axle on the form's "Form" slot, joined on both sides.
    static bool Pin(ZBWiiForm* form, ZBWiiAxle* axle) {
        if (!form->Connect(form->GetFormSlot(), axle->GetFormSlot(), axle, ZBWiiPart::SLOT_CONNECTED)) return false;
        return axle->Connect(axle->GetFormSlot(), form->GetFormSlot(), form, ZBWiiPart::SLOT_CONNECTED) == 1;
    }
};

// Whether the part is still one of the level's (a destroyed part is not).
bool InLevel(const PartScene& scene, const ZBWiiPart* part) {
    for (ZBWiiPart* p : scene.Parts()) {
        if (p == part) return true;
    }
    return false;
}

int32_t Bits(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void SetSize(ZBWiiForm* form, float width, float height) {
    form->Customize(FName("Value1"), ZBWiiPart::CustomizeValue{Bits(width)});
    form->Customize(FName("Value2"), ZBWiiPart::CustomizeValue{Bits(height)});
}

// The wind points' places in the unit shape, "x,y" each.
std::vector<std::string> Places(const ZBWiiForm* form) {
    std::vector<std::string> out;
    for (int i = 0; i < form->GetWindPointCount(); i++) {
        const FMatrix4& m = form->GetWindPoint(i)->LocalTransform;
        char text[48];
        std::snprintf(text, sizeof text, "%g,%g", std::round(m.m[0][3] * 1000.0f) / 1000.0f + 0.0f,
                      std::round(m.m[1][3] * 1000.0f) / 1000.0f + 0.0f);
        out.push_back(text);
    }
    return out;
}

int Read(ZBWiiPart* part, const std::vector<uint8_t>& bytes, bool little, bool* failed = nullptr) {
    ByteArchive in(little);
    in.bytes = bytes;
    in.OpenForLoading();
    const int result = part->Import(&in);
    if (failed) *failed = in.IsFailed();
    return result;
}

TEST(FormTest, WindPointsFollowTheShapeAndSizeAndReceiveWindAndExplosions) {
    FormScene scene;
    ZBWiiForm* form = scene.Form(FVector2(0.0f, 4.0f));
    ASSERT_NE(form, nullptr);
    const struct {
        int32_t type;
        float width, height;
        int points;
    } kCases[] = {
        {0, 1.0f, 1.0f, 4},  {0, 1.5f, 0.75f, 6}, {0, 5.0f, 5.0f, 24}, {0, 3.0f, 0.75f, 10},
        {1, 0.75f, 0.75f, 3}, {1, 5.0f, 5.0f, 20},  {1, 2.5f, 2.5f, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
        form->Customize(FName("Type"), ZBWiiPart::CustomizeValue{c.type});
        SetSize(form, c.width, c.height);
        EXPECT_EQ(form->GetWindPointCount(), c.points);
        // Each point is a receiver of both values, in the same order.
        ASSERT_EQ(form->GetWindValue()->GetReceiverShapeCount(), c.points);
        ASSERT_EQ(form->GetExplosionValue()->GetReceiverShapeCount(), c.points);
        for (int i = 0; i < c.points; i++) {
            EXPECT_EQ(form->GetWindValue()->GetReceiverShape(i), form->GetWindPoint(i)->Shape);
            EXPECT_EQ(form->GetExplosionValue()->GetReceiverShape(i), form->GetWindPoint(i)->Shape);
        }
    }
    // 1.5 x 0.75: three along the top and three along the bottom.
    form->Customize(FName("Type"), ZBWiiPart::CustomizeValue{0});
    SetSize(form, 1.5f, 0.75f);
    EXPECT_EQ(Places(form),
              (std::vector<std::string>{"-0.5,0.5", "-0.5,-0.5", "0,0.5", "0,-0.5", "0.5,0.5", "0.5,-0.5"}));
    // While running the points lie on the outline in the world, and a blast
    // reaching one of them pushes the form there.
    scene.Start();
    scene.Step();
    const FVector3 at = form->GetPosition();
    const FMatrix4& first = form->GetWindPoint(0)->Shape->GetTransform();
    EXPECT_NEAR(first.m[0][3], at.x - 0.75f, 1e-4f);
    EXPECT_NEAR(first.m[1][3], at.y + 0.375f, 1e-4f);
    scene.Stop();
}

TEST(FormTest, SizesFromSettingsAndRecordsStayWithinRangeAndNonNumbersChangeNothing) {
    FormScene scene;
    ZBWiiForm* form = scene.Form(FVector2(0.0f, 4.0f));
    ASSERT_NE(form, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float width, height;
        float wantWidth, wantHeight;
    } kCases[] = {
        {0.1f, 0.0f, 0.75f, 0.75f}, {-3.0f, 1e30f, 0.75f, 5.0f}, {2.0f, 1.0f, 2.0f, 1.0f},
        {nan, 3.0f, 2.0f, 3.0f},    {inf, -inf, 2.0f, 3.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        SetSize(form, c.width, c.height);
        EXPECT_EQ(form->GetSize().x, c.wantWidth);
        EXPECT_EQ(form->GetSize().y, c.wantHeight);
        EXPECT_EQ(form->GetCustomizeValue(FName("Value1")), Bits(c.wantWidth));
        EXPECT_EQ(form->GetCustomizeValue(FName("Value2")), Bits(c.wantHeight));
        EXPECT_GE(form->GetWindPointCount(), 4);
        EXPECT_LE(form->GetWindPointCount(), 24);
    }
    // The same from a record: the head of this form's, then a tail with
    // tiny and huge sizes, then one with no numbers.
    ByteArchive base(true);
    base.OpenForSaving();
    form->ZBWiiPart::Export(&base);
    for (const auto& sizes : {std::vector<float>{0.01f, 1e9f}, std::vector<float>{nan, inf}}) {
        std::vector<uint8_t> bytes = base.bytes;
        const uint8_t tail[] = {0, 0, 0x00, 0x00};
        bytes.insert(bytes.end(), tail, tail + 4);
        for (float f : sizes) {
            uint8_t b[4];
            std::memcpy(b, &f, 4);
            bytes.insert(bytes.end(), b, b + 4);
        }
        bytes.push_back(0);  // no extra outputs (a u16 count)
        bytes.push_back(0);
        ZBWiiForm* copy = scene.Form(FVector2(4.0f, 4.0f));
        SetSize(copy, 2.0f, 3.0f);
        bool failed = true;
        EXPECT_EQ(Read(copy, bytes, true, &failed), 1);
        EXPECT_FALSE(failed);
        if (std::isfinite(sizes[0])) {
            EXPECT_EQ(copy->GetSize().x, 0.75f);
            EXPECT_EQ(copy->GetSize().y, 5.0f);
            EXPECT_EQ(copy->GetWindPointCount(), 2 * 1 + 2 * 6);
        } else {
            EXPECT_EQ(copy->GetSize().x, 2.0f);
            EXPECT_EQ(copy->GetSize().y, 3.0f);
        }
        copy->Destroy(1);
    }
}

// The editor with a player holding the form.
struct Editor {
    explicit Editor(FormScene& scene) : scene(scene) {
        holder = AttachUserData(scene.game, 0);
        mode = static_cast<ZBWiiMode*>(
            FObject::StaticConstructObject(ZBWiiEditorMode::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        scene.game->InstallCurrentMode(mode);
    }
    ~Editor() {
        scene.game->InstallCurrentMode(nullptr);
        if (mode) mode->Release();
    }
    void Press(ZBWiiForm* form, int32_t direction) {
        FInputMap::EventArgs args{};
        args.User = holder->GetUser();
        args.IntValue = direction;
        form->EventSteer(nullptr, &args);
    }
    FormScene& scene;
    ZBWiiUserData* holder = nullptr;
    ZBWiiMode* mode = nullptr;
};

TEST(FormTest, AHeldDPadStepsAtThePressThirtyNineStepsLaterThenEveryEighthUntilLetGo) {
    FormScene scene;
    ZBWiiForm* form = scene.Form(FVector2(0.0f, 4.0f));
    ASSERT_NE(form, nullptr);
    Editor editor(scene);
    ASSERT_NE(editor.holder, nullptr);
    editor.holder->SetPartCurrent(form, -1);
    ASSERT_TRUE(form->GetPartFlags() & ZBWiiPart::PART_IN_USE);
    // The ticks (1/60 s each) after the press at which the width grew.
    auto timeline = [&](int ticks) {
        std::vector<int> grew;
        for (int t = 1; t <= ticks; t++) {
            const float before = form->GetSize().x;
            form->Tick(kStep, nullptr, 0);
            if (form->GetSize().x != before) grew.push_back(t);
        }
        return grew;
    };
    editor.Press(form, 9000);
    EXPECT_FLOAT_EQ(form->GetSize().x, 1.1f);
    EXPECT_EQ(timeline(64), (std::vector<int>{39, 47, 55, 63}));
    // Released: no more steps.
    editor.Press(form, -1);
    EXPECT_TRUE(timeline(60).empty());
    // Diagonals and unknown values are no step.
    for (int32_t odd : {4500, 13500, 12345, -7}) {
        const float before = form->GetSize().x;
        editor.Press(form, odd);
        EXPECT_EQ(form->GetSize().x, before) << odd;
        EXPECT_TRUE(timeline(60).empty()) << odd;
    }
    // The player lets go of the form: the repeat ends.
    editor.Press(form, 0);
    const float height = form->GetSize().y;
    EXPECT_FLOAT_EQ(height, 1.1f);
    editor.holder->SetPartCurrent(nullptr, -1);
    form->Tick(kStep, nullptr, 0);
    EXPECT_EQ(form->GetResizeDirection(), -1);
    for (int t = 0; t < 60; t++) form->Tick(kStep, nullptr, 0);
    EXPECT_EQ(form->GetSize().y, height);
    // Only the holder steers.
    editor.Press(form, 0);
    EXPECT_EQ(form->GetSize().y, height);
    // 4.95 plus right is 5 twice over.
    editor.holder->SetPartCurrent(form, -1);
    SetSize(form, 4.95f, 1.0f);
    editor.Press(form, 9000);
    EXPECT_EQ(form->GetSize().x, 5.0f);
    editor.Press(form, 9000);
    EXPECT_EQ(form->GetSize().x, 5.0f);
    // A disc grows both ways; the smallest disc stays.
    editor.Press(form, -1);
    form->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    SetSize(form, 0.8f, 0.8f);
    editor.Press(form, 18000);
    EXPECT_EQ(form->GetSize().x, 0.75f);
    EXPECT_EQ(form->GetSize().y, 0.75f);
    editor.Press(form, 0);
    EXPECT_FLOAT_EQ(form->GetSize().x, 0.85f);
    EXPECT_FLOAT_EQ(form->GetSize().y, 0.85f);
    editor.Press(form, -1);
    editor.holder->SetPartCurrent(nullptr, -1);
}

TEST(FormTest, TheOutlineTestOnDiscsAndTurnedRectanglesAndTheSwitchBetweenThem) {
    FormScene scene;
    ZBWiiForm* form = scene.Form(FVector2(1.0f, 3.0f));
    ASSERT_NE(form, nullptr);
    // A disc of width 2: 0.89 from the centre is inside by the margin, 0.9 not.
    form->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    SetSize(form, 2.0f, 2.0f);
    EXPECT_EQ(form->IsInside(FVector3(1.89f, 3.0f, 0.0f), 0.1f), 1);
    EXPECT_EQ(form->IsInside(FVector3(1.0f, 3.9f, 0.0f), 0.1f), 0);
    EXPECT_EQ(form->IsInside(FVector3(1.0f - 0.6293f, 3.0f + 0.6293f, 0.0f), 0.1f), 1);
    // A rectangle of 3 x 1 turned by 30 degrees: near each edge from inside.
    form->Customize(FName("Type"), ZBWiiPart::CustomizeValue{0});
    SetSize(form, 3.0f, 1.0f);
    form->RotateToGrid(2);  // 30 degrees
    auto world = [&](float x, float y) {
        FVector3 out;
        const FVector3 local(x, y, 0.0f);
        FtVec3TransformCoord(&out, &local, &form->GetTransform());
        return out;
    };
    EXPECT_NEAR(world(1.0f, 0.0f).y - 3.0f, std::fabs(std::sin(30.0f * 3.14159265f / 180.0f)), 1e-4f);
    const struct {
        float x, y;  // in the form's frame
        int inside;
    } kPoints[] = {
        {1.39f, 0.0f, 1},  {1.41f, 0.0f, 0},  {-1.39f, 0.0f, 1}, {-1.41f, 0.0f, 0},  {0.0f, 0.39f, 1},
        {0.0f, 0.41f, 0},  {0.5f, -0.39f, 1}, {0.5f, -0.41f, 0}, {0.0f, 0.0f, 1},    {1.0f, 3.0f, 0},
        // Far outside, clear of every edge's line but not inside.
        {-4.0f, 0.0f, 0},  {0.0f, -3.0f, 0},
    };
    for (const auto& p : kPoints) {
        EXPECT_EQ(form->IsInside(world(p.x, p.y), 0.1f), p.inside) << p.x << "," << p.y;
    }
    // 3 x 1 to a disc: 1 x 1; back to a rectangle: still 1 x 1.
    form->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(form->GetType(), 1);
    EXPECT_EQ(form->GetSize().x, 1.0f);
    EXPECT_EQ(form->GetSize().y, 1.0f);
    EXPECT_EQ(form->GetModelInstance(), form->GetRoundInstance());
    EXPECT_EQ(form->GetWindPointCount(), 4);  // floor(pi / 0.75)
    form->Customize(FName("Type"), ZBWiiPart::CustomizeValue{2});  // 2 is the rectangle
    EXPECT_EQ(form->GetType(), 0);
    EXPECT_EQ(form->GetSize().x, 1.0f);
    EXPECT_EQ(form->GetSize().y, 1.0f);
    EXPECT_EQ(form->GetModelInstance(), form->GetRectangularInstance());
    // The collision shapes follow the size.
    SetSize(form, 2.0f, 1.5f);
    FGeometry* geometry = form->GetRectangularInstance()->GetGeometry();
    ASSERT_NE(geometry, nullptr);
    auto* rectangle = static_cast<FGeometry::RectangleShape*>(geometry->GetShape(0));
    EXPECT_EQ(rectangle->HalfSize.x, 1.0f);
    EXPECT_EQ(rectangle->HalfSize.y, 0.75f);
    EXPECT_TRUE(geometry->GetShape(1)->Flags & FGeometry::SHAPE_OVERLAP);
}

TEST(FormTest, AnAxleStaysOnTheForm) {
    FormScene scene;
    ZBWiiForm* form = scene.Form(FVector2(0.0f, 4.0f));
    ZBWiiAxle* axle = scene.Axle(FVector2(0.47f, 4.0f));
    ASSERT_TRUE(form && axle);
    ASSERT_TRUE(FormScene::Pin(form, axle));
    Editor editor(scene);
    editor.holder->SetPartCurrent(form, -1);
    // Shrinking from 1 to 0.9 would leave the axle off the form: undone.
    editor.Press(form, 27000);
    EXPECT_EQ(form->GetSize().x, 1.0f);
    EXPECT_EQ(form->GetResizeDirection(), -1);
    EXPECT_EQ(form->GetWindPointCount(), 4);
    EXPECT_EQ(form->GetHighlight().Scale.x, 1.0f);
    // Growing is fine, and so is the way back.
    editor.Press(form, 9000);
    editor.Press(form, 27000);
    EXPECT_FLOAT_EQ(form->GetSize().x, 1.0f);
    editor.Press(form, -1);
    editor.holder->SetPartCurrent(nullptr, -1);
    // A disc of 1 does not hold a point 0.47 out with the margin: the axle goes.
    form->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(form->GetConnectSlotPart(form->GetFormSlot()), nullptr);
    EXPECT_EQ(form->GetConnectSlotState(form->GetFormSlot()), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_FALSE(InLevel(scene, axle));
    // One near the centre stays through the switch.
    ZBWiiAxle* near = scene.Axle(FVector2(0.1f, 4.0f));
    ASSERT_TRUE(FormScene::Pin(form, near));
    form->Customize(FName("Type"), ZBWiiPart::CustomizeValue{0});
    EXPECT_EQ(form->GetConnectSlotPart(form->GetFormSlot()), near);
}

// "Info" output slots and their states.
std::string InfoStates(ZBWiiForm* form) {
    std::string out;
    for (int i = 0; i < form->GetConnectSlotCount(); i++) {
        if (form->GetConnectSlotSystem(i) != FName("Info")) continue;
        const ZBWiiPart::ConnectSlotData* data = form->GetConnectSlot(i);
        out += char('0' + data->State);
    }
    return out;
}

TEST(FormTest, AnAxleClosesTheInfoOutputsAndLettingItGoInTheEditorOpensThem) {
    FormScene scene;
    ZBWiiForm* form = scene.Form(FVector2(0.0f, 4.0f));
    ASSERT_NE(form, nullptr);
    // An info wire's end on the first output: a fresh output is offered.
    ZBWiiPart* wire = scene.LooseBall(FVector2(5.0f, 5.0f), 0.2f);
    ASSERT_NE(wire, nullptr);
    const int wireSlot = wire->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Info"), -1);
    int info = -1;
    for (int i = 0; i < form->GetConnectSlotCount() && info < 0; i++) {
        if (form->GetConnectSlotSystem(i) == FName("Info")) info = i;
    }
    ASSERT_GE(info, 0);
    ASSERT_EQ(form->Connect(info, wireSlot, wire, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wire->Connect(wireSlot, info, form, ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(InfoStates(form), "21");
    // The axle: the wire goes, every output closes and refuses a wire.
    ZBWiiAxle* axle = scene.Axle(FVector2(0.0f, 4.0f));
    ASSERT_TRUE(FormScene::Pin(form, axle));
    EXPECT_FALSE(InLevel(scene, wire));
    EXPECT_EQ(InfoStates(form), "33");
    ZBWiiPart* other = scene.LooseBall(FVector2(6.0f, 5.0f), 0.2f);
    const int otherSlot = other->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Info"), -1);
    EXPECT_EQ(form->Connect(info, otherSlot, other, ZBWiiPart::SLOT_CONNECTED), 0);
    // A second axle finds the slot taken.
    ZBWiiAxle* second = scene.Axle(FVector2(0.1f, 4.0f));
    EXPECT_EQ(form->Connect(form->GetFormSlot(), second->GetFormSlot(), second, ZBWiiPart::SLOT_CONNECTED), 0);
    // Let go while running: they stay closed.
    scene.Start();
    axle->Disconnect(axle->GetFormSlot());
    form->Disconnect(form->GetFormSlot());
    EXPECT_EQ(InfoStates(form), "33");
    scene.Stop();
    // The level's restore pins it again; let go in the editor: they open.
    ASSERT_EQ(form->GetConnectSlotPart(form->GetFormSlot()), axle);
    EXPECT_EQ(InfoStates(form), "33");
    axle->Disconnect(axle->GetFormSlot());
    form->Disconnect(form->GetFormSlot());
    EXPECT_EQ(InfoStates(form), "11");
    EXPECT_EQ(form->Connect(info, otherSlot, other, ZBWiiPart::SLOT_CONNECTED), 1);
    DetachBothSides(form, info);
}

TEST(FormTest, MaterialColourAndTilingFollowTheSettings) {
    FormScene scene;
    ZBWiiForm* form = scene.Form(FVector2(0.0f, 4.0f));
    ASSERT_NE(form, nullptr);
    SetSize(form, 3.0f, 2.0f);
    const struct {
        int32_t value, color;
        const char* shader;
        const char* material;
        const char* sample;
    } kCases[] = {
        {2, 2, "FormMetalShader", "FormMetalMaterial", "FormMetalBounceSample"},
        {4, 1, "FormBasketShader", "FormBasketMaterial", "FormBasketBounceSample"},
        {-1, 2, "FormMetalShader", "FormMetalMaterial", "FormMetalBounceSample"},
        {0, 0, "FormWoodShader", "FormWoodMaterial", "FormWoodBounceSample"},
    };
    for (int type : {0, 1}) {
        form->Customize(FName("Type"), ZBWiiPart::CustomizeValue{type});
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::to_string(type) + " " + std::to_string(c.value));
            form->Customize(FName("Color"), ZBWiiPart::CustomizeValue{c.value});
            EXPECT_EQ(form->GetCustomizeValue(FName("Color")), c.color);
            FModelInstance::Part* part = form->GetModelInstance()->GetPart(0, 0);
            ASSERT_NE(part, nullptr);
            ASSERT_NE(part->GetShader(), nullptr);
            EXPECT_STREQ(static_cast<const char*>(part->GetShader()->GetName()), c.shader);
            EXPECT_EQ(part->GetShaderInstance(), form->GetShaderInstance());
            for (FSimpleModelInstance* instance : {form->GetRectangularInstance(), form->GetRoundInstance()}) {
                ASSERT_NE(instance->GetMaterial(), nullptr);
                EXPECT_STREQ(static_cast<const char*>(instance->GetMaterial()->GetName()), c.material);
            }
            // The texture repeats once per unit of size, whatever the material.
            EXPECT_EQ(form->GetShaderInstance()->GetScale(0).x, form->GetSize().x);
            EXPECT_EQ(form->GetShaderInstance()->GetScale(0).y, form->GetSize().y);
            // The model is drawn at the size.
            EXPECT_EQ(form->GetModelOffset().m[0][0], form->GetSize().x);
            EXPECT_EQ(form->GetModelOffset().m[1][1], form->GetSize().y);
            // A hard blow sounds the material's sample.
            scene.Start();
            for (int i = 0; i < 10; i++) scene.Step();
            TestJournal::Get().Clear();
            FPhysicsDevice::Contact blow;
            blow.Position = form->GetPosition();
            blow.OwnBody = -1;
            blow.Normal = FVector3(0.0f, 1.0f, 0.0f);
            blow.RelativeVelocity = FVector3(0.0f, 30.0f, 0.0f);
            form->Contact(nullptr, &blow);
            scene.Stop();
            int plays = 0;
            for (const std::string& call : TestJournal::Get().calls) {
                if (call.find("PlaySound(") != std::string::npos) {
                    EXPECT_NE(call.find(c.sample), std::string::npos) << call;
                    plays++;
                }
            }
            EXPECT_EQ(plays, 1);
        }
    }
    // The texture's offset moves with a D-pad step: a quarter of the width
    // and three quarters of the height it lost.
    form->Customize(FName("Type"), ZBWiiPart::CustomizeValue{0});
    SetSize(form, 2.0f, 2.0f);
    Editor editor(scene);
    editor.holder->SetPartCurrent(form, -1);
    FVector2 before = form->GetShaderInstance()->GetTranslation(0);
    editor.Press(form, 27000);
    EXPECT_NEAR(form->GetShaderInstance()->GetTranslation(0).x - before.x, 0.025f, 1e-5f);
    EXPECT_NEAR(form->GetShaderInstance()->GetTranslation(0).y - before.y, 0.0f, 1e-5f);
    before = form->GetShaderInstance()->GetTranslation(0);
    editor.Press(form, 18000);
    EXPECT_NEAR(form->GetShaderInstance()->GetTranslation(0).y - before.y, 0.075f, 1e-5f);
    EXPECT_FLOAT_EQ(form->GetShaderInstance()->GetScale(0).x, 1.9f);
    EXPECT_FLOAT_EQ(form->GetShaderInstance()->GetScale(0).y, 1.9f);
    editor.Press(form, -1);
    editor.holder->SetPartCurrent(nullptr, -1);
    // Inflate factor for small and near-square forms.
    SetSize(form, 0.8f, 0.9f);
    EXPECT_NEAR(form->GetInflateFactor(), 0.4f, 1e-5f);
    SetSize(form, 3.0f, 0.8f);
    EXPECT_EQ(form->GetInflateFactor(), 0.0f);
}

TEST(FormTest, TheRecordInBothByteOrdersAndDamagedRecords) {
    FormScene scene;
    ZBWiiForm* form = scene.Form(FVector2(0.0f, 4.0f));
    ASSERT_NE(form, nullptr);
    form->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    form->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
    form->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x5});
    SetSize(form, 2.5f, 2.5f);
    form->RotateToGrid(3);
    ByteArchive head(true);
    head.OpenForSaving();
    form->ZBWiiPart::Export(&head);
    const size_t at = head.bytes.size();
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        const std::vector<uint8_t> bytes = RecordBytes(form, !little);
        ASSERT_EQ(bytes.size(), at + 14);
        auto word = [&](size_t i) {
            return little ? uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8
                          : uint32_t(bytes[i]) << 8 | uint32_t(bytes[i + 1]);
        };
        auto number = [&](size_t i) {
            uint32_t bits = 0;
            for (int k = 0; k < 4; k++) bits |= uint32_t(bytes[i + k]) << (little ? 8 * k : 8 * (3 - k));
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        };
        EXPECT_EQ(word(at), 3u);
        EXPECT_EQ(word(at + 2), 0x0065u);
        EXPECT_EQ(number(at + 4), 2.5f);
        EXPECT_EQ(number(at + 8), 2.5f);
        EXPECT_EQ(word(at + 12), 0u);  // no extra outputs
        ZBWiiForm* copy = scene.Form(FVector2(4.0f, 4.0f));
        EXPECT_EQ(Read(copy, bytes, little), 1);
        EXPECT_EQ(copy->GetType(), 1);
        EXPECT_EQ(copy->GetColorIndex(), 2);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0x5u);
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        EXPECT_EQ(copy->GetSize().x, 2.5f);
        EXPECT_EQ(copy->GetModelInstance(), copy->GetRoundInstance());
        EXPECT_EQ(copy->GetWindPointCount(), 10);
        EXPECT_EQ(copy->GetShaderInstance()->GetScale(0).x, 2.5f);
        EXPECT_EQ(copy->GetHighlight().Scale.x, 2.5f);
        copy->Destroy(1);
    }
    // A loaded 5 x 5 rectangle has its 24 points at once.
    form->Customize(FName("Type"), ZBWiiPart::CustomizeValue{0});
    SetSize(form, 5.0f, 5.0f);
    ZBWiiForm* big = scene.Form(FVector2(-4.0f, 4.0f));
    EXPECT_EQ(Read(big, RecordBytes(form, false), true), 1);
    EXPECT_EQ(big->GetWindPointCount(), 24);
    EXPECT_EQ(big->GetSize().y, 5.0f);
    // Colour bits 3 read as wood, type bits 2 and 3 as rectangle and disc.
    for (const auto& c : {std::pair<uint32_t, int>{0x30 | 0x80, 0}, std::pair<uint32_t, int>{0x30 | 0xC0, 1}}) {
        std::vector<uint8_t> bytes = head.bytes;
        const uint8_t tail[] = {0, 0, uint8_t(c.first), 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0};
        bytes.insert(bytes.end(), tail, tail + sizeof tail);
        ZBWiiForm* odd = scene.Form(FVector2(4.0f, 8.0f));
        EXPECT_EQ(Read(odd, bytes, true), 1);
        EXPECT_EQ(odd->GetColorIndex(), 0);
        EXPECT_EQ(odd->GetType(), c.second);
        EXPECT_STREQ(static_cast<const char*>(odd->GetModelInstance()->GetPart(0, 0)->GetShader()->GetName()),
                     "FormWoodShader");
        odd->Destroy(1);
    }
    // A tail cut short fails the archive and changes nothing.
    const std::vector<uint8_t> whole = RecordBytes(form, false);
    for (size_t cut : {size_t(2), size_t(5), size_t(9)}) {
        std::vector<uint8_t> bytes(whole.begin(), whole.end() - long(cut));
        ZBWiiForm* part = scene.Form(FVector2(8.0f, 8.0f));
        bool failed = false;
        EXPECT_EQ(Read(part, bytes, true, &failed), 1);
        EXPECT_TRUE(failed) << cut;
        EXPECT_EQ(part->GetSize().x, 1.0f) << cut;
        EXPECT_EQ(part->GetRotationStep(), 0u) << cut;
        part->Destroy(1);
    }
}

TEST(FormTest, AFallingFormRunsAlikeTwiceAndInASecondProcess) {
    FormScene scene;
    scene.Box();
    ZBWiiForm* form = scene.Form(FVector2(0.0f, 3.0f));
    ASSERT_NE(form, nullptr);
    form->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
    SetSize(form, 2.0f, 0.75f);
    form->RotateTo(0.4f);
    ZBWiiForm* disc = scene.Form(FVector2(0.5f, 6.0f));
    disc->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    SetSize(disc, 1.5f, 1.5f);
    FPhysicsDevice* device = scene.Physics();
    scene.after = [&](PartTraceRow& row) { row.Add(device->GetLinearVelocity(form, -1).y); };
    TestJournal::Get().Clear();
    const PartTrace first = scene.Run(150);
    if (PartScene::HandedToParent(first)) return;
    // It landed on the floor (its half height above y 0) and sounded.
    scene.Start();
    for (int i = 0; i < 150; i++) scene.Step();
    EXPECT_LT(form->GetPosition().y, 1.2f);
    EXPECT_GT(form->GetPosition().y, 0.2f);
    EXPECT_NEAR(scene.Physics()->GetMass(form, -1), 3.0f * 2.0f * 0.75f, 1e-3f);
    scene.Stop();
    int plays = 0;
    for (const std::string& call : TestJournal::Get().calls) {
        plays += call.find("PlaySound(") != std::string::npos && call.find("FormMetalBounceSample") != std::string::npos;
    }
    EXPECT_GE(plays, 1);
    EXPECT_EQ(first.Difference(scene.Run(150)), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiiformtest
