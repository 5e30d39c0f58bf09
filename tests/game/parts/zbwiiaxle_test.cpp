// The axle from the disc's storage in the part scene, on form doubles (a
// loose box with a "Form" slot): how it is built; the joint each type makes
// on the real device (motors both ways at the chosen speed, a free hinge, a
// rigid hold), run twice alike; a loaded form breaking the axle once; the
// settings; joining a form and keeping to its spot as the form moves and
// turns; looseness both ways; the record in both byte orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/physics/fixedjoint2d.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/parts/zbwiiaxle.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiiform.h"
#include "game/parts/zbwiisignalsteps.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/modules/bytearchive.h"
#include "support/modules/physicsworld.h"
#include "support/modules/testdevices.h"

namespace zbwiiaxletest {

struct AxleScene : PartScene {
    AxleScene() {
        for (const char* path : {"Parts/axle.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
    ZBWiiAxle* Axle(uint32_t x, uint32_t y) { return static_cast<ZBWiiAxle*>(Spawn("ZBWiiAxle", x, y)); }
    // A loose box with a "Form" socket.
    ZBWiiPart* Form(const FVector2& centre, const FVector2& half, float density = 1.0f) {
        ZBWiiPart* form = LooseBox(centre, half, density);
        if (form) form->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Form"), -1);
        return form;
    }
    // The form's "Form" slot, or -1.
    static int FormSlot(ZBWiiPart* form) {
        for (int i = 0; i < form->GetConnectSlotCount(); i++) {
            if (form->GetConnectSlotSystem(i) == FName("Form")) return i;
        }
        return -1;
    }
    static bool Join(ZBWiiAxle* axle, ZBWiiPart* form) {
        const int slot = FormSlot(form);
        if (!form->Connect(slot, axle->GetFormSlot(), axle, ZBWiiPart::SLOT_CONNECTED)) return false;
        return axle->Connect(axle->GetFormSlot(), slot, form, ZBWiiPart::SLOT_CONNECTED) == 1;
    }
};

int32_t FloatBits(float v) {
    int32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
FShader* PartShader(ZBWiiPart* part) {
    FModelInstance* instance = part->GetModelInstance();
    return instance && instance->GetPartCount(0) > 0 ? instance->GetPart(0, 0)->GetShader() : nullptr;
}

TEST(AxleTest, TheAxleIsBuiltWithItsFormSlotAndTheShaderOfItsType) {
    AxleScene scene;
    ZBWiiAxle* axle = scene.Axle(20, 20);
    ASSERT_NE(axle, nullptr);
    ASSERT_EQ(axle->GetConnectSlotCount(), 1);
    EXPECT_EQ(axle->GetConnectSlotSystem(0), FName("Form"));
    EXPECT_EQ(axle->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(axle->GetConnectSlotTagID(0), -1);
    EXPECT_TRUE(axle->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(axle->GetEntityPhysicsFlags() & FEntity::PHYSICS_JOINT_BROKEN);
    EXPECT_NE(axle->GetDescription(), nullptr);
    ASSERT_NE(axle->GetBreakSample().Sound, nullptr);
    ASSERT_NE(axle->GetShaderInstance(), nullptr);
    EXPECT_EQ(axle->GetType(), 0);
    EXPECT_EQ(PartShader(axle), axle->GetColorShader(0));
    // "Type" in 0 to 3 by a non-negative remainder; "Color" answers the type.
    const struct {
        int32_t value, type;
    } types[] = {{6, 2}, {4, 0}, {3, 3}, {-1, 3}, {-6, 2}, {-2147483647 - 1, 0}};
    for (const auto& t : types) {
        axle->Customize(FName("Type"), ZBWiiPart::CustomizeValue{t.value});
        EXPECT_EQ(axle->GetType(), t.type) << t.value;
        EXPECT_EQ(axle->GetCustomizeValue(FName("Color")), t.type) << t.value;
        EXPECT_EQ(PartShader(axle), axle->GetColorShader(t.type)) << t.value;
        EXPECT_NE(axle->GetColorShader(t.type), nullptr) << t.value;
    }
    axle->Customize(FName("Color"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(axle->GetType(), 0);
    // "Value1" is a float rounded half up; one that is no number, or too large, gives 0.
    const struct {
        float value;
        int32_t setting;
    } speeds[] = {{2.6f, 3}, {2.4f, 2}, {0.5f, 1}, {3.0f, 3}, {std::nanf(""), 0}, {INFINITY, 0}, {1e30f, 0}};
    for (const auto& s : speeds) {
        axle->Customize(FName("Value1"), ZBWiiPart::CustomizeValue{FloatBits(s.value)});
        EXPECT_EQ(axle->GetSpeedSetting(), s.setting) << s.value;
        EXPECT_EQ(axle->GetCustomizeValue(FName("Value1")), FloatBits(float(s.setting))) << s.value;
    }
    // The speed factor: 1 to 4 for settings 0 to 3; others keep what was there.
    EXPECT_EQ(ZBWiiAxle::SpeedFactor(0, 7.0f), 1.0f);
    EXPECT_EQ(ZBWiiAxle::SpeedFactor(3, 7.0f), 4.0f);
    EXPECT_EQ(ZBWiiAxle::SpeedFactor(4, 7.0f), 7.0f);
    EXPECT_EQ(ZBWiiAxle::SpeedFactor(-1, 0.0f), 0.0f);
}

TEST(AxleTest, EachTypeHoldsItsFormAsItShouldAndTwoRunsGiveTheSameTrace) {
    const struct {
        const char* name;
        int32_t type;
        float speed;     // "Value1"
        float offset;    // the form's centre right of the axle
        float spin;      // the form's angular velocity after a second (NaN: any non-zero)
        bool stays;      // the form's centre does not move
    } cases[] = {
        {"motor anticlockwise at setting 2", 0, 2.0f, 0.0f, 3.0f, true},
        {"motor clockwise at setting 2", 1, 2.0f, 0.0f, -3.0f, true},
        {"motor at setting 0", 0, 0.0f, 0.0f, 1.0f, true},
        {"free hinge", 2, 0.0f, 1.0f, std::nanf(""), false},
        {"held fast", 3, 0.0f, 1.0f, 0.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AxleScene scene;
        ZBWiiAxle* axle = scene.Axle(30, 24);
        ASSERT_NE(axle, nullptr);
        const FVector3 at = axle->GetPosition();
        ZBWiiPart* form = scene.Form(FVector2(at.x + c.offset, at.y), FVector2(1.5f, 0.2f));
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(AxleScene::Join(axle, form));
        axle->Customize(FName("Type"), ZBWiiPart::CustomizeValue{c.type});
        axle->Customize(FName("Value1"), ZBWiiPart::CustomizeValue{FloatBits(c.speed)});
        FPhysicsDevice* device = scene.Physics();
        scene.after = [&](PartTraceRow& row) { row.Add(device->GetAngularVelocity(form, -1).z); };
        // The joint the run makes, as the type asks.
        scene.Start();
        ASSERT_NE(axle->GetJoint(), nullptr);
        if (c.type == 3) {
            ASSERT_TRUE(axle->GetJoint()->IsKindOf(FFixedJoint2D::StaticGetClass()));
            EXPECT_EQ(static_cast<FFixedJoint2D*>(axle->GetJoint())->BreakForce, 20000.0f);
        } else {
            ASSERT_TRUE(axle->GetJoint()->IsKindOf(FRevoluteJoint2D::StaticGetClass()));
            auto* revolute = static_cast<FRevoluteJoint2D*>(axle->GetJoint());
            EXPECT_EQ(revolute->BreakForce, 20000.0f);
            EXPECT_TRUE(revolute->Flags & FRevoluteJoint2D::FLAG_BREAKABLE);
            EXPECT_EQ((revolute->Flags & FRevoluteJoint2D::FLAG_MOTOR) != 0, c.type < 2);
            if (c.type < 2) {
                EXPECT_EQ(revolute->MotorSettings.MaxTorque, 1200.0f);
                EXPECT_EQ(revolute->MotorSettings.Speed, c.spin);
            }
        }
        EXPECT_EQ(axle->GetJoint()->GetEntity1(), form);
        EXPECT_EQ(axle->GetJoint()->GetEntity2(), axle);
        scene.Stop();
        const PartTrace first = scene.Run(60);
        ASSERT_EQ(first.rows.size(), 60u);
        float spin;
        std::memcpy(&spin, &first.rows.back().back(), 4);
        if (std::isnan(c.spin)) {
            EXPECT_GT(std::fabs(spin), 0.1f);
        } else {
            // The motor's speed is the axle's against the form's: the form,
            // held by the fixed axle, turns at that speed the other way.
            EXPECT_NEAR(spin, -c.spin, 0.05f);
        }
        const PartTrace second = scene.Run(60);
        EXPECT_EQ(first, second) << first.Difference(second);
        // The run's end releases the joint; the form is back where it was.
        EXPECT_EQ(axle->GetJoint(), nullptr);
        EXPECT_NEAR(form->GetPosition().x, at.x + c.offset, 1e-4f);
        if (c.stays) {
            scene.Start();
            for (int i = 0; i < 30; i++) scene.Step();
            EXPECT_NEAR(form->GetPosition().x, at.x + c.offset, 0.01f);
            EXPECT_NEAR(form->GetPosition().y, at.y, 0.01f);
            scene.Stop();
        }
    }
}

TEST(AxleTest, ALoadedFormBreaksTheAxleOnceWhichThenHidesWithOneBreakSound) {
    AxleScene scene;
    ZBWiiAxle* axle = scene.Axle(30, 24);
    ASSERT_NE(axle, nullptr);
    const FVector3 at = axle->GetPosition();
    // Far heavier than the joint can hold, hanging 1.5 off the axle.
    ZBWiiPart* form = scene.Form(FVector2(at.x + 1.5f, at.y), FVector2(1.5f, 0.2f), 20000.0f);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(AxleScene::Join(axle, form));
    axle->Customize(FName("Type"), ZBWiiPart::CustomizeValue{3});
    FTestSoundDevice* sound = scene.Sound();
    ASSERT_NE(sound, nullptr);
    int sounds = 0;
    FVector3 where(0.0f, 0.0f, 0.0f);
    int brokeAt = -1;
    scene.Start();
    for (int step = 0; step < 60; step++) {
        scene.Step();
        for (int i = 0; i < FTestSoundDevice::kChannelCount; i++) {
            FTestSoundDevice::Channel& channel = sound->m_Channels[i];
            if (!channel.playing || channel.sample != axle->GetBreakSample().Sound) continue;
            sounds++;
            where = channel.position;
            EXPECT_EQ(channel.remote, -1);
            sound->FinishSound(i);
        }
        if (brokeAt < 0 && !axle->IsVisible()) brokeAt = step;
    }
    EXPECT_GE(brokeAt, 0);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(where.x, at.x);
    EXPECT_EQ(where.y, at.y);
    EXPECT_EQ(axle->GetBrokenState(), ZBWiiAxle::BROKEN_HANDLED);
    // The form fell once the axle broke; the axle still names it.
    EXPECT_LT(form->GetPosition().y, at.y - 0.5f);
    EXPECT_EQ(axle->GetConnectSlotPart(0), form);
    scene.Stop();
    // The next run starts with an intact, shown axle.
    EXPECT_EQ(axle->GetBrokenState(), ZBWiiAxle::BROKEN_NO);
    EXPECT_TRUE(axle->IsVisible());
}

TEST(AxleTest, TheAxleJoinsOneFormAndKeepsToItsSpotAsTheFormMovesAndTurns) {
    AxleScene scene;
    ZBWiiAxle* axle = scene.Axle(30, 24);
    ASSERT_NE(axle, nullptr);
    const FVector3 at = axle->GetPosition();
    ZBWiiPart* form = scene.Form(FVector2(at.x - 1.0f, at.y), FVector2(1.5f, 0.2f));
    ZBWiiPart* second = scene.Form(FVector2(at.x, at.y + 3.0f), FVector2(1.0f, 0.2f));
    ZBWiiPart* other = scene.LooseBox(FVector2(at.x, at.y - 3.0f), FVector2(0.5f, 0.5f));
    ASSERT_TRUE(form && second && other);
    other->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Belt"), -1);
    // Refused: a slot of another name, a slot the axle lacks.
    EXPECT_EQ(axle->Connect(0, other->GetConnectSlotCount() - 1, other, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(axle->Connect(1, AxleScene::FormSlot(form), form, ZBWiiPart::SLOT_CONNECTED), 0);
    form->SetRotationGridSize(15.0f);
    ASSERT_TRUE(AxleScene::Join(axle, form));
    EXPECT_FLOAT_EQ(axle->GetFormOffset().x, 1.0f);
    EXPECT_EQ(axle->GetAngleAtConnect(), 0.0f);
    // A second form is refused.
    EXPECT_EQ(axle->Connect(0, AxleScene::FormSlot(second), second, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(axle->GetConnectSlotPart(0), form);

    // Moved by (1, 0.5): the axle follows.
    form->MoveTo(FVector2(form->GetPosition().x + 1.0f, form->GetPosition().y + 0.5f));
    EXPECT_FLOAT_EQ(axle->GetPosition().x - form->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(axle->GetPosition().y - form->GetPosition().y, 0.0f);
    // Turned a quarter about its origin: the axle moves to the turned offset.
    form->RotateTo(-0.5f * 3.14159265f);
    ASSERT_EQ(form->GetRotationStep(), 6u);
    EXPECT_NEAR(axle->GetPosition().x - form->GetPosition().x, 0.0f, 1e-5f);
    EXPECT_NEAR(axle->GetPosition().y - form->GetPosition().y, 1.0f, 1e-5f);
    // Off its spot by no more than 0.001: left where it is.
    const FVector3 spot = axle->GetPosition();
    axle->SetPosition(FVector3(spot.x + 0.0008f, spot.y, 0.0f));
    axle->UpdateConnection(form);
    EXPECT_EQ(axle->GetPosition().x, spot.x + 0.0008f);
    // Another part's move is not the form's.
    axle->SetPosition(FVector3(spot.x + 0.5f, spot.y, 0.0f));
    axle->UpdateConnection(second);
    EXPECT_EQ(axle->GetPosition().x, spot.x + 0.5f);

    // Looseness: an axle joined to a loose form becomes loose; fixing it fixes the form.
    ZBWiiAxle* looseAxle = scene.Axle(40, 30);
    ASSERT_NE(looseAxle, nullptr);
    second->Loose(1);
    ASSERT_TRUE(AxleScene::Join(looseAxle, second));
    EXPECT_TRUE(looseAxle->IsLoose());
    looseAxle->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
    EXPECT_FALSE(looseAxle->IsLoose());
    EXPECT_FALSE(second->IsLoose());

    // Let go: the offset is forgotten; hidden, the axle lets go of its form on both sides.
    EXPECT_EQ(axle->Disconnect(1), 0);
    looseAxle->Show(0);
    EXPECT_EQ(looseAxle->GetConnectSlotPart(0), nullptr);
    EXPECT_EQ(second->GetConnectSlotPart(AxleScene::FormSlot(second)), nullptr);
    EXPECT_EQ(looseAxle->GetFormOffset().x, 0.0f);
}

TEST(AxleTest, TheTailByteHoldsTheSpeedSettingAboveTheTypeInEitherByteOrder) {
    AxleScene scene;
    ZBWiiAxle* axle = scene.Axle(20, 20);
    ASSERT_NE(axle, nullptr);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        axle->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
        axle->Customize(FName("Value1"), ZBWiiPart::CustomizeValue{FloatBits(3.0f)});
        std::vector<uint8_t> bytes = RecordBytes(axle, big);
        ASSERT_EQ(bytes.size(), 5u);
        EXPECT_EQ(bytes[4], (3 << 2) | 1);
        // Any setting of the six bits is read; 0xFE is type 2 at setting 63.
        ZBWiiAxle* copy = scene.Axle(4, 4);
        bytes[4] = 0xFE;
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetType(), 2);
        EXPECT_EQ(copy->GetSpeedSetting(), 63);
        EXPECT_EQ(PartShader(copy), copy->GetColorShader(2));
        EXPECT_EQ(RecordBytes(copy, big)[4], 0xFE);
        bytes.pop_back();
        EXPECT_EQ(ReadRecordBytes(copy, bytes, big), 0);
        EXPECT_EQ(copy->GetType(), 2);
    }
}

// ---- a level file ------------------------------------------------------------------------

// The form's record (a wooden plank 3 x 0.75), then the axle's over its
// middle: the tail byte holds speed setting 2 above type 1 (clockwise), the
// connection word names record 0 and its slot 0 (the form's info output
// carries a word of none).
const char* const kAxleLevel = R"({"order": "little", "version": 2, "reserved1": 0, "reserved2": 0, "theme": 5,
 "gravity": 0, "windRotation": 0, "windForce": 0, "levelSetting": 0, "levelFlags": 0, "parts": [
  {"class": "ZBWiiForm", "cell": [30, 24], "flags": 0, "rest": "00000000000040400000403f0000ffff"},
  {"class": "ZBWiiAxle", "cell": [30, 24], "flags": 0, "rest": "090000"}]})";

TEST(AxleTest, AnAxleReadFromALevelHoldsItsFormAndTurnsItAlikeTwiceAndInASecondProcess) {
    AxleScene scene;
    ASSERT_TRUE(scene.UseDiscStorage("Parts/form.ovs"));
    ASSERT_TRUE(scene.LoadLevelJson(kAxleLevel));
    ASSERT_EQ(scene.Parts().size(), 2u);
    ZBWiiPart* form = scene.Parts()[0];
    auto* axle = static_cast<ZBWiiAxle*>(scene.Parts()[1]);
    ASSERT_TRUE(form->IsKindOf(ZBWiiForm::StaticGetClass()));
    EXPECT_EQ(static_cast<ZBWiiForm*>(form)->GetSize().x, 3.0f);
    ASSERT_TRUE(axle->IsKindOf(ZBWiiAxle::StaticGetClass()));
    EXPECT_EQ(axle->GetType(), 1);
    EXPECT_EQ(axle->GetSpeedSetting(), 2);
    EXPECT_EQ(PartShader(axle), axle->GetColorShader(1));
    // Joined on both sides by the word.
    EXPECT_EQ(axle->GetConnectSlotPart(axle->GetFormSlot()), form);
    EXPECT_EQ(form->GetConnectSlotPart(AxleScene::FormSlot(form)), axle);
    // Written again, the tail is the byte read.
    const std::vector<uint8_t> bytes = RecordBytes(axle, false);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), 0x09);
    FPhysicsDevice* device = scene.Physics();
    scene.after = [&](PartTraceRow& row) {
        row.Add(form->GetPosition().x);
        row.Add(form->GetPosition().y);
        row.Add(device->GetAngularVelocity(form, -1).z);
    };
    const PartTrace first = scene.Run(60);
    if (PartScene::HandedToParent(first)) return;
    ASSERT_EQ(first.rows.size(), 60u);
    // The clockwise motor at setting 2 turns the form at 3 the other way,
    // about the axle: its centre stays.
    const std::vector<uint32_t>& last = first.rows.back();
    float x, y, spin;
    std::memcpy(&x, &last[last.size() - 3], 4);
    std::memcpy(&y, &last[last.size() - 2], 4);
    std::memcpy(&spin, &last[last.size() - 1], 4);
    EXPECT_NEAR(spin, 3.0f, 0.05f);
    EXPECT_NEAR(x, axle->GetPosition().x, 0.01f);
    EXPECT_NEAR(y, axle->GetPosition().y, 0.01f);
    EXPECT_EQ(first.Difference(scene.Run(60)), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiiaxletest
