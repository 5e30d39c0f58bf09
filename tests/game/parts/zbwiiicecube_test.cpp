// The ice cube from the disc's storage in the part scene: built with its
// fire receiver, laser hit, emitter, outputs and its own geometry; the heat
// and size timeline in a candle's flame on the real fire system, counted in
// steps; cooling below a fire value of 0.5; laser hits in both states and a
// sucked-in cube; the rumble of an operating player; the bounce sound; the
// record; the stop; repeated runs bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/app/viewport.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicandle.h"
#include "game/parts/zbwiiicecube.h"
#include "game/parts/zbwiisignalsteps.h"
#include "support/game/gameharness.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/modules/testdevices.h"

namespace zbwiiicecubetest {

using V = ZBWiiSystemValue;
using C = ZBWiiIceCube;

struct IceScene : PartScene {
    explicit IceScene(uint32_t gravity = VURorAvuveDezi::GRAVITY_NONE) : PartScene(gravity) {
        for (const char* path : {"Parts/icecube.ovs", "Parts/candle.ovs", "Systems/fire.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    ZBWiiIceCube* Cube(float x, float y) {
        auto* cube = static_cast<ZBWiiIceCube*>(Spawn("ZBWiiIceCube", 32, 8));
        if (cube) cube->SetPosition(FVector3(x, y, 0.0f));
        return cube;
    }
    // A burning candle whose flame stands at the point.
    ZBWiiCandle* FlameAt(const FVector3& at) {
        auto* candle = static_cast<ZBWiiCandle*>(Spawn("ZBWiiCandle", 32, 8));
        if (!candle) return nullptr;
        MoveFlame(candle, at);
        ZBWiiPart::CustomizeValue on;
        on.Value = 1;
        candle->Customize(FName("Activate"), on);
        return candle;
    }
    void MoveFlame(ZBWiiCandle* candle, const FVector3& at) {
        const FMatrix4& flame = candle->GetFlameTransform();
        const FVector3 origin(at.x - flame.m[0][3], at.y - flame.m[1][3], 0.0f);
        if (IsRunning()) {
            Physics()->SetPosition(candle, -1, origin);
        } else {
            candle->SetPosition(origin);
        }
    }
};

bool High(ZBWiiIceCube* cube) { return ZBWiiSignalSteps::IsHigh(cube->GetLogicOut(0)); }
FGeometry* InstanceGeometry(ZBWiiIceCube* cube) {
    return static_cast<FSimpleModelInstance*>(cube->GetModelInstance())->GetGeometry();
}
float HalfWidth(FGeometry* geometry) {
    return static_cast<FGeometry::RectangleShape*>(geometry->GetShape(0))->HalfSize.x;
}
TEST(IceCubeTest, IsBuiltWithItsReceiversEmitterOutputsAndItsOwnGeometryAndItsRecordByte) {
    IceScene scene;
    ZBWiiIceCube* cube = scene.Cube(1.0f, 2.0f);
    ZBWiiIceCube* loaded = scene.Cube(3.0f, 2.0f);
    ASSERT_TRUE(cube && loaded);
    EXPECT_EQ(cube->GetState(), C::STATE_SOLID);
    EXPECT_EQ(cube->GetHeat(), -1.0f);
    EXPECT_EQ(cube->GetSize(), 1.0f);
    EXPECT_EQ(cube->GetFireReceiver()->GetRadius(), 0.75f);
    EXPECT_TRUE(cube->GetFireReceiver()->GetShapeFlags() & V::SHAPE_ACTIVE);
    EXPECT_TRUE(cube->GetLaserHit()->GetShapeFlags() & V::SHAPE_ACTIVE);
    ASSERT_NE(cube->GetIceEmitter(), nullptr);
    EXPECT_FALSE(cube->GetIceEmitter()->IsEnabled());
    ASSERT_EQ(cube->GetConnectSlotCount(), 2);
    EXPECT_EQ(cube->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(cube->GetConnectSlotSystem(1), FName("Info"));
    EXPECT_NE(cube->GetDescription(), nullptr);
    EXPECT_NE(cube->GetBounceSample().Sound, nullptr);
    // Each cube shapes its own copy; the model's geometry is kept unscaled.
    FGeometry* model = static_cast<FSimpleModel*>(cube->GetModel())->GetGeometry();
    EXPECT_EQ(cube->GetUnscaledGeometry(), model);
    ASSERT_NE(InstanceGeometry(cube), nullptr);
    EXPECT_NE(InstanceGeometry(cube), model);
    EXPECT_NE(InstanceGeometry(cube), InstanceGeometry(loaded));
    EXPECT_EQ(HalfWidth(InstanceGeometry(cube)), HalfWidth(model));
    // The copy comes with the model's material, so the physics world builds a loose body from it.
    EXPECT_EQ(static_cast<FSimpleModelInstance*>(cube->GetModelInstance())->GetMaterial(),
              static_cast<FSimpleModel*>(cube->GetModel())->GetMaterial());
    // Colours reduced; colour 2 and players 0b1001 give the byte 0x29.
    const struct {
        int32_t value;
        int32_t color;
    } colors[] = {{6, 1}, {-1, 4}, {4, 4}, {-3, 2}};
    for (const auto& c : colors) {
        CustomizeKey(cube, "Color", c.value);
        EXPECT_EQ(cube->GetColor(), c.color) << c.value;
    }
    CustomizeKey(cube, "InteractiveID", 0x9);
    cube->RotateToGrid(3);
    // Cut before the byte: refused, nothing changed.
    ExpectColourRecordBothWays(cube, loaded, 3, {{4, 0x03, 0x00}, {5, 0x00, 0x03}, {6, 0x29, 0x29}}, 6);
}

// In full fire the heat climbs by 0.5 a step from -1 to its cap of 25 in 52
// steps; the cube loses a ten-thousandth of the heat each step, passes below
// 0.4 in the 267th heated step and below 0.1 in the 387th, hides in the next
// and is gone in the one after. The numbers are the step rule's own, run in
// single precision.
TEST(IceCubeTest, InAFlameItWarmsShrinksPulsesOnceBelow0_4AndIsGoneBelow0_1CountedInSteps) {
    IceScene scene;
    ZBWiiIceCube* cube = scene.Cube(0.0f, 3.0f);
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(scene.FlameAt(FVector3(0.6f, 3.0f, 0.0f)), nullptr);
    scene.Start();
    int first = -1, capped = -1, small = -1, melted = -1, hidden = -1, gone = -1;
    std::vector<int> high;
    float previousHeat = -1.0f, previousSize = 1.0f;
    for (int i = 0; i < 500 && gone < 0; i++) {
        scene.Step();
        if (scene.Find("ZBWiiIceCube") != cube) {
            gone = i;
            break;
        }
        if (first < 0 && cube->GetHeat() > -1.0f) first = i;
        if (first >= 0 && capped < 0) {
            EXPECT_FLOAT_EQ(cube->GetHeat() - previousHeat, 0.5f) << "step " << i;
            if (cube->GetHeat() == 25.0f) capped = i;
        } else if (capped >= 0 && cube->GetState() <= C::STATE_SMALL) {
            EXPECT_NEAR(previousSize - cube->GetSize(), 0.0025f, 1e-6f) << "step " << i;
            // The entity and its shapes follow the size.
            EXPECT_EQ(cube->GetScale().x, cube->GetSize());
            EXPECT_EQ(cube->GetScale().z, 1.0f);
        }
        if (High(cube)) {
            high.push_back(i);
            EXPECT_EQ(ZBWiiSignalSteps::MaskOf(cube->GetLogicOut(0)), 0u);
        }
        if (small < 0 && cube->GetState() == C::STATE_SMALL) small = i;
        if (melted < 0 && cube->GetState() == C::STATE_MELTED) melted = i;
        if (hidden < 0 && !cube->IsVisible()) hidden = i;
        previousHeat = cube->GetHeat();
        previousSize = cube->GetSize();
    }
    ASSERT_GE(first, 0);
    EXPECT_EQ(capped - first, 51);
    EXPECT_EQ(small - first, 266);
    EXPECT_EQ(high, std::vector<int>{small});
    EXPECT_EQ(melted - first, 386);
    EXPECT_EQ(hidden, melted + 1);
    EXPECT_EQ(gone, melted + 2);
    // The stop brings the whole cube back with a fresh copy of its geometry.
    scene.Stop();
    cube = static_cast<ZBWiiIceCube*>(scene.Find("ZBWiiIceCube"));
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(cube->IsVisible());
    EXPECT_EQ(cube->GetSize(), 1.0f);
    EXPECT_EQ(cube->GetHeat(), -1.0f);
    EXPECT_EQ(cube->GetScale().x, 1.0f);
    EXPECT_NE(InstanceGeometry(cube), cube->GetUnscaledGeometry());
    EXPECT_EQ(HalfWidth(InstanceGeometry(cube)), HalfWidth(cube->GetUnscaledGeometry()));
}

TEST(IceCubeTest, BelowAFireValueOf0_5ItCoolsByTenASecondAndNeverShrinks) {
    IceScene scene;
    ZBWiiIceCube* cube = scene.Cube(0.0f, 3.0f);
    ASSERT_NE(cube, nullptr);
    // At 0.8 the flame reaches the cube with 1 - 0.64 / 1.125, about 0.43.
    ZBWiiCandle* candle = scene.FlameAt(FVector3(0.8f, 3.0f, 0.0f));
    ASSERT_NE(candle, nullptr);
    scene.Start();
    for (int i = 0; i < 30; i++) scene.Step();
    EXPECT_TRUE(cube->GetFireReceiver() != nullptr);
    EXPECT_EQ(cube->GetHeat(), -1.0f);
    EXPECT_EQ(cube->GetSize(), 1.0f);
    // Warmed at 0.6 (about 0.68), then cooled at 0.8 again.
    scene.MoveFlame(candle, FVector3(0.6f, 3.0f, 0.0f));
    for (int i = 0; i < 100 && cube->GetHeat() < 5.0f; i++) scene.Step();
    const float size = cube->GetSize();
    EXPECT_LT(size, 1.0f);
    // The candle reaches its new place in the next step.
    scene.MoveFlame(candle, FVector3(0.8f, 3.0f, 0.0f));
    scene.Step();
    const float heat = cube->GetHeat();
    scene.Step();
    EXPECT_NEAR(heat - cube->GetHeat(), 10.0f / 60.0f, 1e-5f);
    for (int i = 0; i < 60; i++) scene.Step();
    EXPECT_EQ(cube->GetHeat(), -1.0f);
    EXPECT_LT(cube->GetSize(), size);
    const float cooled = cube->GetSize();
    for (int i = 0; i < 30; i++) scene.Step();
    EXPECT_EQ(cube->GetSize(), cooled) << "a cold cube keeps its size";
    scene.Stop();
}

// A laser hit takes the cube out of the physics in the next step whatever
// its size: hidden, its outputs on while the half-second burst plays, then
// gone. A sucked-in cube ignores lasers and does not melt.
TEST(IceCubeTest, ALaserShattersASolidOrSmallCubeAndASuckedInOneNeither) {
    enum Kind { SOLID, SMALL, SUCKED_IN };
    for (Kind kind : {SOLID, SMALL, SUCKED_IN}) {
        SCOPED_TRACE(kind == SOLID ? "solid" : kind == SMALL ? "small" : "sucked in");
        IceScene scene;
        ZBWiiIceCube* cube = scene.Cube(0.0f, 3.0f);
        ASSERT_NE(cube, nullptr);
        ZBWiiCandle* candle = kind != SOLID ? scene.FlameAt(FVector3(0.6f, 3.0f, 0.0f)) : nullptr;
        scene.Start();
        if (kind == SUCKED_IN) cube->SuckedIn();
        scene.Step();
        if (kind == SMALL) {
            for (int i = 0; i < 400 && cube->GetState() == C::STATE_SOLID; i++) scene.Step();
            ASSERT_EQ(cube->GetState(), C::STATE_SMALL);
            scene.MoveFlame(candle, FVector3(5.0f, 3.0f, 0.0f));
        }
        if (kind != SUCKED_IN) cube->InteractionStart(ZBWiiPart::Interactive{0x2, -1, 1, -1});
        const float size = cube->GetSize();
        cube->GetLaserHit()->RaiseShapeFlags(V::SHAPE_REACHED);
        scene.Step();
        if (kind == SUCKED_IN) {
            for (int i = 0; i < 60; i++) scene.Step();
            EXPECT_EQ(cube->GetState(), C::STATE_SOLID);
            EXPECT_TRUE(cube->IsVisible());
            EXPECT_GT(cube->GetHeat(), 0.0f);
            EXPECT_EQ(cube->GetSize(), size);
            EXPECT_FALSE(cube->GetIceEmitter()->IsEnabled());
            scene.Stop();
            continue;
        }
        EXPECT_EQ(cube->GetState(), C::STATE_LASER_HIT);
        EXPECT_FALSE(cube->GetLaserHit()->GetShapeFlags() & V::SHAPE_REACHED);
        scene.Step();
        EXPECT_EQ(cube->GetState(), C::STATE_SHATTERING);
        EXPECT_FALSE(cube->IsVisible());
        EXPECT_FALSE(scene.Physics()->IsPhysics(cube));
        EXPECT_TRUE(cube->GetIceEmitter()->IsEnabled());
        EXPECT_EQ(cube->GetIceEmitter()->GetPosition().x, cube->GetPosition().x);
        int on = 0, gone = -1;
        for (int i = 0; i < 60 && gone < 0; i++) {
            if (scene.Find("ZBWiiIceCube") != cube) {
                gone = i;
                break;
            }
            if (High(cube)) {
                on++;
                EXPECT_EQ(ZBWiiSignalSteps::MaskOf(cube->GetLogicOut(0)), 0x2u);
            }
            scene.Step();
        }
        // On from the shatter through the half second; the emitter off at its end.
        EXPECT_GE(on, 30);
        EXPECT_LE(on, 33);
        EXPECT_GE(gone, 0);
        scene.Stop();
        cube = static_cast<ZBWiiIceCube*>(scene.Find("ZBWiiIceCube"));
        ASSERT_NE(cube, nullptr);
        EXPECT_TRUE(cube->IsVisible());
        EXPECT_FALSE(cube->GetIceEmitter()->IsEnabled());
        EXPECT_FALSE(High(cube));
    }
}

TEST(IceCubeTest, ItsPlayerFeelsItMeltEveryHalfSecondAndHearsItsBouncesOnTheRemote) {
    IceScene scene;
    ZBWiiIceCube* cube = scene.Cube(0.0f, 3.0f);
    ASSERT_NE(cube, nullptr);
    auto* input = dynamic_cast<FRecordingInputDevice*>(scene.game->GetMainViewport()->GetInputDevice());
    ASSERT_NE(input, nullptr);
    scene.Start();
    scene.Step();
    const float damping = scene.Physics()->GetLinearDamping(cube, -1);
    cube->InteractionStart(ZBWiiPart::Interactive{0x4, 2, 3, -1});
    EXPECT_FLOAT_EQ(scene.Physics()->GetLinearDamping(cube, -1), damping + 5.0f);
    // Ticked with the remote's input device, warmed every step.
    std::vector<int> rumbles;
    for (int i = 0; i < 90; i++) {
        cube->GetFireReceiver()->RaiseShapeFlags(V::SHAPE_REACHED);
        cube->GetFireData()->Heat = 1.0f;
        const size_t mark = TestJournal::Get().calls.size();
        cube->Tick(1.0f / 60.0f, input, 0);
        for (size_t k = mark; k < TestJournal::Get().calls.size(); k++) {
            if (TestJournal::Get().calls[k].rfind("FRecordingInputDevice.StartEffect 3 ", 0) == 0) rumbles.push_back(i);
        }
    }
    // The first when the heat rises above 0 (the third step), then every half second.
    ASSERT_EQ(rumbles.size(), 3u);
    EXPECT_EQ(rumbles[0], 2);
    EXPECT_NEAR(rumbles[1] - rumbles[0], 30, 1);
    // A bounce: on the television first, then on the player's remote, whose voice is kept.
    scene.Physics()->SetLinearVelocity(cube, -1, FVector3(0.0f, -40.0f, 0.0f));
    FPhysicsDevice::Contact contact;
    contact.OwnBody = -1;  // the one body of a simple model
    contact.Normal = FVector3(0.0f, 1.0f, 0.0f);
    contact.RelativeVelocity = FVector3(0.0f, 40.0f, 0.0f);
    contact.Position = cube->GetPosition();
    cube->Contact(nullptr, &contact);
    FTestSoundDevice* sound = scene.Sound();
    const int voice = cube->GetBounceSample().Voice;
    ASSERT_GE(voice, 0);
    EXPECT_EQ(sound->m_Channels[size_t(voice)].remote, 2);
    // Above the cap of 1000 the remote plays at the sample's full volume.
    EXPECT_FLOAT_EQ(sound->m_Channels[size_t(voice)].volume, cube->GetBounceSample().Volume);
    cube->InteractionStop();
    EXPECT_FLOAT_EQ(scene.Physics()->GetLinearDamping(cube, -1), damping);
    // Unoperated, and too slow to sound.
    sound->FinishSound(voice);
    scene.Step();
    contact.RelativeVelocity = FVector3(0.0f, 0.0948f, 0.0f);  // a squared 0.00899
    cube->Contact(nullptr, &contact);
    EXPECT_EQ(cube->GetBounceSample().Voice, -1);
    contact.RelativeVelocity = FVector3(0.0f, 40.0f, 0.0f);
    cube->Contact(nullptr, &contact);
    ASSERT_GE(cube->GetBounceSample().Voice, 0);
    EXPECT_EQ(sound->m_Channels[size_t(cube->GetBounceSample().Voice)].remote, -1);
    scene.Stop();
}

TEST(IceCubeTest, TwoRunsOfACubeMeltingOnTheFloorAreBitIdentical) {
    IceScene scene(VURorAvuveDezi::GRAVITY_NORMAL);
    scene.Box();
    // On a ledge level with a candle's flame that stands on the floor beside it.
    scene.Block(FVector2(-0.1f, 0.3f), FVector2(0.3f, 0.3f));
    ASSERT_NE(scene.Cube(0.0f, 0.86f), nullptr);
    ASSERT_NE(scene.FlameAt(FVector3(0.55f, 0.85f, 0.0f)), nullptr);
    scene.after = [&](PartTraceRow& row) {
        auto* cube = static_cast<ZBWiiIceCube*>(scene.Find("ZBWiiIceCube"));
        row.Add(cube ? cube->GetSize() : -1.0f);
        row.Add(cube ? cube->GetState() : -1);
    };
    const PartTrace first = scene.Run(240);
    const PartTrace second = scene.Run(240);
    EXPECT_EQ(first, second) << first.Difference(second);
    ASSERT_FALSE(first.rows.empty());
    // It melted on its ledge: smaller at the end of the run.
    const std::vector<uint32_t>& last = first.rows.back();
    float size = 0.0f;
    std::memcpy(&size, &last[last.size() - 2], sizeof size);
    EXPECT_LT(size, 0.8f);
}

}  // namespace zbwiiicecubetest
