// The salad from the disc's storage in the part scene: four bites through
// its meshes, circle radii and centres of mass; the pulse in the step after
// the last bite with the turtle's mask 0 or the player's; gone a quarter of a
// second later; bursts by a real nitro blast and by hard impacts, with the
// splash for a second and a half; the impact sound's gates; two salads
// keeping their own circles; the record, the snapshot and damaged snapshots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiinitro.h"
#include "game/parts/zbwiisalad.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/gameharness.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiisaladtest {

using V = ZBWiiSystemValue;
using S = ZBWiiSalad;

struct SaladScene : PartScene {
    explicit SaladScene(uint32_t gravity = VURorAvuveDezi::GRAVITY_NONE) : PartScene(gravity) {
        for (const char* path : {"Parts/salad.ovs", "Parts/nitro.ovs", "Systems/explosion.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    ZBWiiSalad* Salad(float x, float y) {
        auto* salad = static_cast<ZBWiiSalad*>(Spawn("ZBWiiSalad", 32, 8));
        if (salad) salad->SetPosition(FVector3(x, y, 0.0f));
        return salad;
    }
};

bool High(ZBWiiSalad* salad) { return ZBWiiSignalSteps::IsHigh(salad->GetLogicOut(0)); }
// The model parts drawn, by index.
std::vector<int> Drawn(ZBWiiSalad* salad) {
    std::vector<int> drawn;
    FModelInstance* instance = salad->GetModelInstance();
    for (int i = 0; instance && i < instance->GetPartCount(0); i++) {
        if (instance->GetPart(0, i)->GetPartFlags() & FModel::PART_VISIBLE) drawn.push_back(i);
    }
    return drawn;
}

TEST(SaladTest, FourBitesShrinkItStageByStagePulseOnceInTheNextStepAndItVanishesAQuarterSecondLater) {
    SaladScene scene;
    ZBWiiSalad* salad = scene.Salad(0.0f, 3.0f);
    ZBWiiSalad* other = scene.Salad(3.0f, 3.0f);
    ASSERT_TRUE(salad && other);
    // Built: four stage meshes, the whole one drawn, the circle appended to its own geometry.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(salad->GetStageMesh(i),
                  salad->GetModel()->FindPart(0, FName(("Salad" + std::to_string(i + 1) + "Mesh").c_str())));
    }
    EXPECT_EQ(Drawn(salad), std::vector<int>{salad->GetStageMesh(0)});
    FGeometry* model = static_cast<FSimpleModel*>(salad->GetModel())->GetGeometry();
    ASSERT_NE(salad->GetGeometry(), nullptr);
    EXPECT_NE(salad->GetGeometry(), model);
    EXPECT_NE(salad->GetGeometry(), other->GetGeometry());
    EXPECT_EQ(model->GetShapeCount(), 1) << "the loaded model keeps its one shape";
    EXPECT_EQ(salad->GetGeometry()->GetShapeCount(), 2);
    EXPECT_FLOAT_EQ(salad->GetCircleRadius(), 0.33063f);
    ASSERT_NE(salad->GetSplashEmitter(), nullptr);
    EXPECT_FALSE(salad->GetSplashEmitter()->IsEnabled());

    scene.Start();
    scene.Step();
    const struct {
        float radius;
        FVector3 centre;
    } stages[] = {{0.32f, FVector3(-0.03f, 0.03f, 0)}, {0.3f, FVector3(-0.05f, 0, 0)}, {0.2f, FVector3(0, -0.05f, 0)}};
    EXPECT_NEAR(scene.Physics()->GetBaryCenterAtLocalPosition(salad, -1).y, -0.05f, 1e-4f);
    for (int bite = 0; bite < 3; bite++) {
        SCOPED_TRACE(bite + 1);
        salad->BiteOff();
        EXPECT_EQ(salad->GetState(), bite + 1);
        EXPECT_EQ(salad->GetStage(), bite + 1);
        EXPECT_EQ(Drawn(salad), std::vector<int>{salad->GetStageMesh(bite + 1)});
        EXPECT_FLOAT_EQ(salad->GetCircleRadius(), stages[bite].radius);
        const FVector3 centre = scene.Physics()->GetBaryCenterAtLocalPosition(salad, -1);
        EXPECT_NEAR(centre.x, stages[bite].centre.x, 1e-4f);
        EXPECT_NEAR(centre.y, stages[bite].centre.y, 1e-4f);
        scene.Step();
        EXPECT_FALSE(High(salad));
    }
    // The other salad's circle is its own.
    EXPECT_FLOAT_EQ(other->GetCircleRadius(), 0.33063f);
    EXPECT_EQ(other->GetState(), S::STATE_WHOLE);
    // The last bite: eaten, still shown with the last stage; the pulse in the
    // next step only, with the turtle's mask 0; gone 0.25 s later.
    salad->BiteOff();
    EXPECT_EQ(salad->GetState(), S::STATE_EATEN);
    EXPECT_EQ(salad->GetStage(), 3);
    EXPECT_FLOAT_EQ(salad->GetCircleRadius(), 0.2f);
    EXPECT_FALSE(High(salad));
    salad->BiteOff();
    EXPECT_EQ(salad->GetState(), S::STATE_EATEN) << "a fifth bite does nothing";
    std::vector<int> high;
    int hidden = -1;
    for (int i = 0; i < 30 && hidden < 0; i++) {
        scene.Step();
        if (High(salad)) {
            high.push_back(i);
            EXPECT_EQ(ZBWiiSignalSteps::MaskOf(salad->GetLogicOut(0)), 0u);
        }
        if (!salad->IsVisible()) hidden = i;
    }
    EXPECT_EQ(high, std::vector<int>{0});
    // 0.25 s: fifteen steps of 1/60 s, give or take the rounding of the last.
    EXPECT_GE(hidden, 14);
    EXPECT_LE(hidden, 15);
    EXPECT_EQ(salad->GetState(), S::STATE_GONE);
    EXPECT_FALSE(scene.Physics()->IsPhysics(salad));
    EXPECT_FLOAT_EQ(salad->GetCircleRadius(), 0.2f);
    // The run stops: the salad is whole again.
    scene.Stop();
    EXPECT_TRUE(salad->IsVisible());
    EXPECT_EQ(salad->GetState(), S::STATE_WHOLE);
    EXPECT_EQ(Drawn(salad), std::vector<int>{salad->GetStageMesh(0)});
    EXPECT_FLOAT_EQ(salad->GetCircleRadius(), 0.33063f);
}

TEST(SaladTest, APlayersLastBiteIsHeardOnTheirRemoteAndPulsesWithTheirMask) {
    SaladScene scene;
    ZBWiiSalad* salad = scene.Salad(0.0f, 3.0f);
    ASSERT_NE(salad, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 1);
    ASSERT_NE(player, nullptr);
    player->SetPartCurrent(salad, -1);
    scene.Start();
    scene.Step();
    salad->InteractionStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
    FInputMap::EventArgs b{};
    b.Name = FName("IMCSpecialDown");
    b.User = player->GetUser();
    FTestSoundDevice* sound = scene.Sound();
    for (int bite = 0; bite < 3; bite++) {
        salad->GetEventManager()->InputMapEvent(nullptr, &b);
        EXPECT_EQ(salad->GetState(), bite + 1);
        const int voice = salad->GetBiteSample().Voice;
        ASSERT_GE(voice, 0);
        EXPECT_EQ(sound->m_Channels[size_t(voice)].remote, 1);
        EXPECT_EQ(salad->GetDragTarget().x, salad->GetPosition().x);
        sound->FinishSound(voice);
        scene.Step();
    }
    salad->InteractionStop();
    // The last bite by a press on the salad: the pressing player's.
    salad->InteractionDirectStart(ZBWiiPart::Interactive{0x8, 3, 3, -1});
    EXPECT_EQ(salad->GetState(), S::STATE_EATEN);
    EXPECT_FALSE(salad->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    EXPECT_EQ(sound->m_Channels[size_t(salad->GetBiteSample().Voice)].remote, 3);
    salad->InteractionDirectStop();
    scene.Step();
    EXPECT_TRUE(High(salad));
    EXPECT_EQ(ZBWiiSignalSteps::MaskOf(salad->GetLogicOut(0)), 0x8u);
    scene.Step();
    EXPECT_FALSE(High(salad));
    // The turtle's bites are silent.
    scene.Stop();
    scene.Start();
    const size_t plays = TestJournal::Get().calls.size();
    salad->BiteOff();
    for (size_t i = plays; i < TestJournal::Get().calls.size(); i++) {
        EXPECT_EQ(TestJournal::Get().calls[i].find("SaladBiteSample"), std::string::npos);
    }
    scene.Stop();
    DetachUserData();
}

// A blast reaching the salad while it can still be eaten makes it burst in
// the next step: hidden, out of the physics, the splash on for 1.5 s. An
// eaten salad ignores blasts.
TEST(SaladTest, ANitroBlastBurstsItWithASplashOfOneAndAHalfSecondsAndAnEatenOneIgnoresIt) {
    for (bool eaten : {false, true}) {
        SCOPED_TRACE(eaten ? "eaten" : "whole");
        SaladScene scene;
        ZBWiiSalad* salad = scene.Salad(0.0f, 3.0f);
        auto* bottle = static_cast<ZBWiiNitro*>(scene.Spawn("ZBWiiNitro", 32, 8));
        ASSERT_TRUE(salad && bottle);
        bottle->SetPosition(FVector3(2.0f, 3.0f, 0.0f));
        scene.Start();
        scene.Step();
        if (eaten) {
            for (int i = 0; i < 4; i++) salad->BiteOff();
        }
        // The bottle goes off now, blasts in the next step; the salad bursts in the one after.
        bottle->GetExplosionReceiver()->RaiseShapeFlags(V::SHAPE_REACHED);
        bottle->GetExplosionReceiverData()->Impact = 2000.0f;
        const int32_t before = salad->GetState();
        for (int i = 0; i < 5 && salad->GetState() == before; i++) scene.Step();
        if (eaten) {
            EXPECT_EQ(salad->GetState(), S::STATE_EATEN);
            scene.Stop();
            continue;
        }
        EXPECT_EQ(salad->GetState(), S::STATE_BURST);
        EXPECT_TRUE(salad->IsVisible());
        scene.Step();
        EXPECT_EQ(salad->GetState(), S::STATE_SPLASHING);
        EXPECT_FALSE(salad->IsVisible());
        EXPECT_FALSE(scene.Physics()->IsPhysics(salad));
        EXPECT_TRUE(salad->GetSplashEmitter()->IsEnabled());
        int splash = 0;
        while (splash < 200 && salad->GetSplashEmitter()->IsEnabled()) {
            scene.Step();
            splash++;
        }
        EXPECT_GE(splash, 90);
        EXPECT_LE(splash, 91);
        EXPECT_EQ(salad->GetState(), S::STATE_GONE);
        scene.Stop();
        EXPECT_TRUE(salad->IsVisible());
        EXPECT_EQ(salad->GetState(), S::STATE_WHOLE);
    }
}

TEST(SaladTest, AnImpactSoundsAboveASquaredForceOf50000AndBurstsItAbove250000EvenWhenEaten) {
    const struct {
        FVector3 force;  // squared lengths exact in single precision
        bool eaten;
        bool sound;
        bool burst;
    } cases[] = {
        {FVector3(200.0f, 100.0f, 0.0f), false, false, false},    // 50000
        {FVector3(100.0f, 200.0f, 100.0f), false, true, false},   // 60000
        {FVector3(500.0f, 0.0f, 0.0f), false, true, false},       // 250000
        {FVector3(500.0f, 200.0f, 100.0f), false, true, true},    // 300000
        {FVector3(500.0f, 200.0f, 100.0f), true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.force.x << "," << c.force.y << "," << c.force.z
                                        << (c.eaten ? " eaten" : ""));
        SaladScene scene;
        ZBWiiSalad* salad = scene.Salad(0.0f, 3.0f);
        ASSERT_NE(salad, nullptr);
        scene.Start();
        scene.Step();
        if (c.eaten) {
            for (int i = 0; i < 4; i++) salad->BiteOff();
        }
        const int32_t before = salad->GetState();
        scene.Physics()->SetLinearVelocity(salad, -1, FVector3(0.0f, -10.0f, 0.0f));
        FPhysicsDevice::Contact contact;
        contact.OwnBody = -1;
        contact.Normal = FVector3(0.0f, 1.0f, 0.0f);
        contact.RelativeVelocity = FVector3(0.0f, 10.0f, 0.0f);
        contact.Position = salad->GetPosition();
        contact.NormalForce = c.force;
        salad->Contact(nullptr, &contact);
        EXPECT_EQ(salad->GetBounceSample().Voice >= 0, c.sound);
        EXPECT_EQ(salad->GetState(), c.burst ? int32_t(S::STATE_BURST) : before);
        scene.Stop();
    }
}

TEST(SaladTest, TheSnapshotBringsBackStateAndStageAndRefusesValuesOutsideThem) {
    SaladScene scene;
    ZBWiiSalad* salad = scene.Salad(0.0f, 3.0f);
    ASSERT_NE(salad, nullptr);
    // Placed bitten twice: the run ends where it began.
    salad->BiteOff();
    salad->BiteOff();
    scene.Start();
    scene.Step();
    salad->BiteOff();
    salad->BiteOff();
    for (int i = 0; i < 30; i++) scene.Step();
    EXPECT_EQ(salad->GetState(), S::STATE_GONE);
    scene.Stop();
    EXPECT_EQ(salad->GetState(), S::STATE_BITTEN_TWICE);
    EXPECT_EQ(salad->GetStage(), 2);
    EXPECT_FLOAT_EQ(salad->GetCircleRadius(), 0.3f);
    EXPECT_EQ(Drawn(salad), std::vector<int>{salad->GetStageMesh(2)});
    // A snapshot read back: its state and stage; one with a state or stage
    // the salad does not know gives a whole salad and one error.
    const struct {
        int32_t state;
        int32_t stage;
        bool known;
    } cases[] = {{2, 2, true}, {8, 0, false}, {-1, 0, false}, {1, 4, false}, {2, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << "/" << c.stage);
        ByteArchive archive(true);
        archive.OpenForSaving();
        salad->Serialize(archive);
        ASSERT_GE(archive.bytes.size(), 8u);
        std::memcpy(&archive.bytes[archive.bytes.size() - 8], &c.state, 4);
        std::memcpy(&archive.bytes[archive.bytes.size() - 4], &c.stage, 4);
        archive.OpenForLoading();
        salad->BiteOff();
        const size_t before = scene.harness->log.lines.size();
        salad->Serialize(archive);
        EXPECT_FALSE(archive.IsFailed());
        int errors = 0;
        for (size_t i = before; i < scene.harness->log.lines.size(); i++) {
            const auto& line = scene.harness->log.lines[i];
            if (line.level == FTextDevice::FORMAT_ERROR && line.text.find(L"Salad") != std::wstring::npos) errors++;
        }
        EXPECT_EQ(errors, c.known ? 0 : 1);
        EXPECT_EQ(salad->GetState(), c.known ? c.state : int32_t(S::STATE_WHOLE));
        EXPECT_EQ(salad->GetStage(), c.known ? c.stage : 0);
        EXPECT_FLOAT_EQ(salad->GetCircleRadius(), c.known ? 0.3f : 0.33063f);
        EXPECT_EQ(Drawn(salad), std::vector<int>{salad->GetStageMesh(c.known ? c.stage : 0)});
    }
}

TEST(SaladTest, TheRecordIsTheStepAndThePlayersAndAReadOneIsWhole) {
    SaladScene scene;
    ZBWiiSalad* salad = scene.Salad(0.0f, 3.0f);
    ZBWiiSalad* loaded = scene.Salad(2.0f, 3.0f);
    ASSERT_TRUE(salad && loaded);
    ZBWiiPart::CustomizeValue v;
    v.Value = 0xF5;
    salad->Customize(FName("InteractiveID"), v);
    EXPECT_EQ(salad->GetCustomizeValue(FName("Color")), 0) << "the salad has no colour";
    salad->RotateToGrid(4);
    loaded->BiteOff();
    for (bool big : {false, true}) {
        ByteArchive out(!big);
        out.OpenForSaving();
        ASSERT_EQ(salad->Export(&out), 1);
        ASSERT_GE(out.bytes.size(), 7u);
        EXPECT_EQ(out.bytes[4], big ? 0x00 : 0x04);
        EXPECT_EQ(out.bytes[5], big ? 0x04 : 0x00);
        EXPECT_EQ(out.bytes[6], 0x05) << "the players keep their low four bits";
        ByteArchive in(!big);
        in.bytes = out.bytes;
        in.OpenForLoading();
        ASSERT_EQ(loaded->Import(&in), 1);
        EXPECT_EQ(loaded->GetPartInteractiveFlags(), 5u);
        EXPECT_EQ(loaded->GetRotationStep(), 4u);
        EXPECT_EQ(loaded->GetState(), S::STATE_WHOLE);
        EXPECT_FLOAT_EQ(loaded->GetCircleRadius(), 0.33063f);
        // Cut before the players: refused, nothing changed.
        loaded->BiteOff();
        in.bytes.resize(6);
        in.OpenForLoading();
        EXPECT_EQ(loaded->Import(&in), 0);
        EXPECT_EQ(loaded->GetState(), S::STATE_BITTEN_ONCE);
    }
}

// Two salads dropped on the floor, one bitten four times on the way down
// and gone, the other rolling on: the same rows in both runs.
TEST(SaladTest, TwoRunsOfSaladsFallingAndBittenAreBitIdentical) {
    SaladScene scene(VURorAvuveDezi::GRAVITY_NORMAL);
    scene.Box();
    scene.Block(FVector2(1.0f, 0.4f), FVector2(0.5f, 0.1f), 0.3f);
    ZBWiiSalad* bitten = scene.Salad(-1.0f, 2.0f);
    ZBWiiSalad* rolling = scene.Salad(1.2f, 2.5f);
    ASSERT_TRUE(bitten && rolling);
    scene.before = [&](int step) {
        if (step % 20 == 10 && step < 90) bitten->BiteOff();
    };
    scene.after = [&](PartTraceRow& row) {
        row.Add(bitten->GetState());
        row.Add(bitten->GetCircleRadius());
        row.Add(rolling->GetState());
    };
    const PartTrace first = scene.Run(180);
    const PartTrace second = scene.Run(180);
    EXPECT_EQ(first, second) << first.Difference(second);
    EXPECT_EQ(bitten->GetState(), S::STATE_WHOLE) << "whole again after the run";
    ASSERT_FALSE(first.rows.empty());
    const std::vector<uint32_t>& last = first.rows.back();
    EXPECT_EQ(last[last.size() - 3], uint32_t(S::STATE_GONE));
}

}  // namespace zbwiisaladtest
