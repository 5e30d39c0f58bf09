// The flashlight from the disc's storage in the part scene: built with its
// slots, cone and button; its light on point sensors by distance and angle
// through the real light system; switched by hits on its button on the real
// device (hard enough, not within the lock) with the switch sample, by a
// direct click and by its player's B button; bounce sounds at the contact
// rule's strength; dragged and aimed by its player's pointer; the lamp and
// the outputs after a stop; the customise keys, teardown and the level
// record in both byte orders; repeated runs bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/input/inputmap.h"
#include "engine/math/quaternion.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiiflashlight.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilightvalue.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/lightdouble.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/soundcalls.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiiflashlighttest {

using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979323846f;
// Where a flashlight lying on the floor of the scene's box stands.
constexpr float kRestY = 0.2f;

struct LightScene : PartScene {
    explicit LightScene(uint32_t gravity = VURorAvuveDezi::GRAVITY_NORMAL) : PartScene(gravity) {
        for (const char* path : {"Parts/flashlight.ovs", "Parts/logicwire.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // A flashlight lying on the floor of the box at x, or without gravity
    // floating at (x, y).
    ZBWiiFlashlight* Flashlight(float x, float y = kRestY) {
        Box();
        auto* lamp = static_cast<ZBWiiFlashlight*>(Spawn("ZBWiiFlashlight", 32, 4));
        if (lamp) lamp->SetPosition(FVector3(x, y, 0.0f));
        return lamp;
    }
};

bool High(const ZBWiiLogicValue::Logic* output) { return ZBWiiSignalSteps::IsHigh(output); }
FShader* PartShader(ZBWiiPart* part, int32_t modelPart) {
    FModelInstance* instance = part->GetModelInstance();
    FModelInstance::Part* found = instance && modelPart >= 0 ? instance->GetPart(0, modelPart) : nullptr;
    return found ? found->GetShader() : nullptr;
}

// The apex and axis of the lit cone in the world.
void ConeInWorld(ZBWiiFlashlight* lamp, FVector2* apex, FVector2* axis) {
    const V::ConeShape* cone = lamp->GetLightCone();
    const FMatrix4& m = cone->GetTransform();
    FtVec2TransformCoord(apex, &cone->GetCone().GetPosition(), &m);
    FtVec2TransformNormal(axis, &cone->GetCone().GetDirection(), &m);
}

// A contact record on the flashlight's own shape.
FPhysicsDevice::Contact HitOn(ZBWiiPart* other, int32_t shape, float forceSq) {
    FPhysicsDevice::Contact contact;
    contact.pOther = other;
    contact.OwnShape = contact.Shape = shape;
    contact.NormalForce = FVector3(0.0f, std::sqrt(forceSq), 0.0f);
    return contact;
}

// ---- built from the disc -----------------------------------------------------------------

TEST(FlashlightTest, IsBuiltWithItsSlotsConeButtonAndSettings) {
    LightScene scene;
    auto* lamp = static_cast<ZBWiiFlashlight*>(scene.Spawn("ZBWiiFlashlight", 32, 8));
    ASSERT_NE(lamp, nullptr);
    FModel* model = lamp->GetModel();
    ASSERT_NE(model, nullptr);

    // The logic output, then the info output, at their tags.
    ASSERT_EQ(lamp->GetConnectSlotCount(), 2);
    EXPECT_EQ(lamp->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(lamp->GetConnectSlotTagID(0), model->FindTag(FName("LogicOut")));
    EXPECT_EQ(lamp->GetConnectSlotSystem(1), FName("Info"));
    EXPECT_EQ(lamp->GetConnectSlotTagID(1), model->FindTag(FName("InfoOut")));
    EXPECT_GE(lamp->GetLogicOutTag(), 0);
    EXPECT_GE(lamp->GetInfoOutTag(), 0);
    EXPECT_EQ(lamp->GetLogicOutCount(), 1);
    EXPECT_EQ(lamp->GetInfoOutCount(), 1);
    EXPECT_FALSE(lamp->IsLogicPart());

    // The cone: one source shape, active but dark, intensity 100.
    ASSERT_EQ(lamp->GetSystemValue(FName("LightSystem")), lamp->GetLightValue());
    EXPECT_EQ(lamp->GetLightValue()->GetSourceShapeCount(), 1);
    EXPECT_EQ(lamp->GetLightValue()->GetReceiverShapeCount(), 0);
    const V::ConeShape* cone = lamp->GetLightCone();
    ASSERT_NE(cone, nullptr);
    EXPECT_EQ(cone->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    EXPECT_FLOAT_EQ(cone->GetCone().GetRadius(), 4.0f);
    EXPECT_FLOAT_EQ(cone->GetCone().GetNearRadius(), 0.0f);
    EXPECT_NEAR(cone->GetCone().GetApertureCosine(), std::cos(kPi / 4.0f), 1e-6f);
    EXPECT_EQ(static_cast<ZBWiiLightValue::SourceData*>(cone->GetShapeData())->Intensity, 100.0f);
    // The button is the polygon on top of the body; off, its cone mesh
    // hidden and never picked, the lamp's glass dark.
    EXPECT_EQ(lamp->GetButtonShape(), 2);
    EXPECT_EQ(lamp->GetLampState(), 0);
    EXPECT_EQ(lamp->GetActivate(), 0);
    ASSERT_GE(lamp->GetLightconeMesh(), 0);
    ASSERT_GE(lamp->GetLampMesh(), 0);
    ASSERT_GE(lamp->GetBodyMesh(), 0);
    EXPECT_FALSE(ModelPartDrawn(lamp, lamp->GetLightconeMesh()));
    EXPECT_TRUE(ModelPartDrawn(lamp, lamp->GetBodyMesh()));
    EXPECT_FALSE(model->GetPart(0, lamp->GetLightconeMesh())->GetPartFlags() & ZBWiiPart::MODEL_PART_PICKABLE);
    EXPECT_TRUE(model->GetPart(0, lamp->GetBodyMesh())->GetPartFlags() & ZBWiiPart::MODEL_PART_PICKABLE);
    ASSERT_NE(lamp->GetLampOffShader(), nullptr);
    ASSERT_NE(lamp->GetLampOnShader(), nullptr);
    EXPECT_EQ(PartShader(lamp, lamp->GetLampMesh()), lamp->GetLampOffShader());
    EXPECT_EQ(PartShader(lamp, lamp->GetBodyMesh()), lamp->GetColorShader(4));

    // A loose body: not fixed, ticked under its lock, skeleton and contacts
    // from the device; its grid, damping and highlight.
    EXPECT_FALSE(lamp->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(lamp->GetEntityFlags() & FEntity::FLAG_LOCK_TICK);
    EXPECT_TRUE(lamp->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x100);
    EXPECT_TRUE(lamp->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
    EXPECT_EQ(lamp->GetRotationGridSize(), 15.0f);
    EXPECT_EQ(lamp->GetPositionGridSize().x, 0.25f);
    EXPECT_EQ(lamp->GetLinearDamping(), 0.1f);
    EXPECT_EQ(lamp->GetHighlight().Scale.x, 1.1f);
    EXPECT_EQ(lamp->GetHighlight().Scale.y, 0.8f);
    EXPECT_TRUE(lamp->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
    EXPECT_NE(lamp->GetDescription(), nullptr);
    ASSERT_NE(lamp->GetSkeleton(), nullptr);
    EXPECT_EQ(ZBWiiSkeletalDevice::CurrentSkeleton(lamp), lamp->GetSkeleton());
    // Placed when a run starts at the tag "Light" on the part: the apex 0.3
    // along the tag's x, shining to the left of an unturned flashlight.
    scene.Start();
    FMatrix4 tag;
    ASSERT_GE(model->FindTag(FName("Light")), 0);
    tag = lamp->GetTagTransform(model->FindTag(FName("Light")));
    FVector2 apex, axis;
    ConeInWorld(lamp, &apex, &axis);
    EXPECT_NEAR(apex.x, lamp->GetPosition().x + tag.m[0][3] + 0.3f, 1e-5f);
    EXPECT_NEAR(apex.y, lamp->GetPosition().y + tag.m[1][3], 1e-5f);
    EXPECT_NEAR(axis.x, -1.0f, 1e-6f);
    // The device's posed skeleton is drawn while it runs, its own after.
    EXPECT_NE(ZBWiiSkeletalDevice::CurrentSkeleton(lamp), lamp->GetSkeleton());
    scene.Stop();
    EXPECT_EQ(ZBWiiSkeletalDevice::CurrentSkeleton(lamp), lamp->GetSkeleton());
}

// ---- the light ---------------------------------------------------------------------------

TEST(FlashlightTest, ItsConeLightsPointSensorsByDistanceAndAngle) {
    // Intensity 100 times ((1 - d^2 / 16) (cos - cos 45) / (1 - cos 45))^2.
    const struct {
        float distance, degrees, received;
    } cases[] = {
        {2.0f, 0.0f, 56.25f},
        {1.0f, 0.0f, 87.890625f},
        {3.0f, 0.0f, 19.140625f},
        {2.0f, 30.0f, 16.55974f},
        {2.0f, -30.0f, 16.55974f},
        {3.9f, 0.0f, 0.243789f},
        {4.1f, 0.0f, 0.0f},
        {2.0f, 46.0f, 0.0f},
        {2.0f, 180.0f, 0.0f},
    };
    LightScene scene(VURorAvuveDezi::GRAVITY_NONE);
    ZBWiiFlashlight* lamp = scene.Flashlight(-3.0f, 5.0f);
    ASSERT_NE(lamp, nullptr);
    CustomizeKey(lamp, "Activate", 1);
    std::vector<LightSensor> sensors;
    // Sensors without bodies: none stands in another's light.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        sensors.push_back(AddSensor(scene.Spawn("ZBWiiTestPart", 32, 40)));
    }
    scene.Start();
    // Held still, so that the sensors keep their places against the cone.
    scene.Physics()->EnableDynamic(lamp, 0, 0);
    FVector2 apex, axis;
    ConeInWorld(lamp, &apex, &axis);
    for (size_t i = 0; i < sensors.size(); i++) {
        const FVector2 along = ZBWiiDragTurn::Rotated(axis, cases[i].degrees * kPi / 180.0f);
        FMatrix4 at;
        FtMatrixTranslation(&at, apex.x + along.x * cases[i].distance, apex.y + along.y * cases[i].distance, 0.0f);
        sensors[i].shape->SetTransform(at);
    }
    scene.Step();
    for (size_t i = 0; i < sensors.size(); i++) {
        SCOPED_TRACE(testing::Message() << cases[i].distance << " at " << cases[i].degrees << " degrees");
        // The light system normalises with an estimated square root (about
        // 0.2 % off), which the aperture's factor makes about 1.5 % here.
        EXPECT_NEAR(sensors[i].Read(), cases[i].received, 0.02f * cases[i].received + 1e-4f);
    }
    // Off, it gives nothing.
    lamp->SetState(0, 0, 1);
    scene.Step();
    for (LightSensor& sensor : sensors) EXPECT_EQ(sensor.Read(), 0.0f);
    scene.Stop();
}


// ---- switching ---------------------------------------------------------------------------

TEST(FlashlightTest, AButtonHitTogglesAboveTheForceOnceAndNotAgainWithinTheLock) {
    // Before the step: a contact on a shape with the squared normal force.
    const struct {
        int step;
        bool self;
        bool onButton;
        float forceSq;
        int lampAfter;
    } hits[] = {
        {0, false, true, 25000.0f, 0},     // exactly the threshold: nothing
        {1, false, true, NAN, 0},          // no number: nothing
        {2, true, true, 1e6f, 0},          // its own body: nothing
        {3, false, false, 1e6f, 0},        // the body, not the button: nothing
        {4, false, true, 25001.0f, 1},     // on, the lock starts
        {5, false, true, 1e6f, 1},         // within 0.1 s: nothing
        {9, false, true, 1e6f, 1},         // still within the lock
        {12, false, true, 1e6f, 0},        // the lock has run out: off
    };
    LightScene scene;
    ZBWiiFlashlight* lamp = scene.Flashlight(0.0f);
    ASSERT_NE(lamp, nullptr);
    ZBWiiPart* ball = scene.LooseBall(FVector2(4.0f, 3.0f), 0.2f);
    scene.Start();
    const size_t mark = TestJournal::Get().calls.size();
    size_t next = 0;
    for (int step = 0; step <= 12; step++) {
        while (next < sizeof hits / sizeof hits[0] && hits[next].step == step) {
            SCOPED_TRACE(testing::Message() << "hit before step " << step);
            const auto& hit = hits[next++];
            const FPhysicsDevice::Contact contact =
                HitOn(hit.self ? lamp : ball, hit.onButton ? lamp->GetButtonShape() : 0, hit.forceSq);
            lamp->Contact(nullptr, &contact);
            EXPECT_EQ(lamp->GetLampState(), hit.lampAfter);
            EXPECT_EQ(High(lamp->GetLogicOut(0)), hit.lampAfter == 1);
            // Nobody operates it: no players on the signal.
            EXPECT_EQ(ZBWiiSignalSteps::MaskOf(lamp->GetLogicOut(0)), 0u);
            EXPECT_EQ(ModelPartDrawn(lamp, lamp->GetLightconeMesh()), hit.lampAfter == 1);
            EXPECT_EQ(PartShader(lamp, lamp->GetLampMesh()),
                      hit.lampAfter == 1 ? lamp->GetLampOnShader() : lamp->GetLampOffShader());
            EXPECT_EQ(lamp->GetLightCone()->GetShapeFlags(),
                      uint32_t(hit.lampAfter == 1 ? V::SHAPE_ACTIVE | V::SHAPE_REACHED : V::SHAPE_ACTIVE));
        }
        scene.Step();
    }
    // Two toggles, each heard once on the television; no bounce for a hit
    // on the button and no info output switched.
    EXPECT_EQ(Plays(mark, "FlashlightSwitchSample", -1), 2);
    EXPECT_EQ(Plays(mark, "FlashlightBounceSample", -1), 0);
    EXPECT_FALSE(High(lamp->GetInfoOut(0)));
    scene.Stop();
}

TEST(FlashlightTest, ADirectClickAndItsPlayersBButtonToggleWithThePlayersMask) {
    LightScene scene;
    ZBWiiFlashlight* lamp = scene.Flashlight(0.0f);
    ASSERT_NE(lamp, nullptr);
    ZBWiiUserData* player2 = AttachUserData(scene.game, 1);
    ZBWiiUserData* player3 = AttachUserData(scene.game, 2);
    ASSERT_TRUE(player2 && player3);
    player2->SetPartCurrent(lamp, -1);
    scene.Start();
    const size_t mark = TestJournal::Get().calls.size();
    lamp->InteractionStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
    FInputMap::EventArgs press{};
    press.Name = FName("SpecialDown");
    // Another player's B changes nothing.
    press.User = player3->GetUser();
    lamp->SpecialDown(nullptr, &press);
    EXPECT_EQ(lamp->GetLampState(), 0);
    press.User = player2->GetUser();
    lamp->SpecialDown(nullptr, &press);
    EXPECT_EQ(lamp->GetLampState(), 1);
    EXPECT_EQ(ZBWiiSignalSteps::MaskOf(lamp->GetLogicOut(0)), 0x2u);
    EXPECT_EQ(lamp->GetGrabTarget().x, lamp->GetPosition().x);
    EXPECT_EQ(Plays(mark, "FlashlightSwitchSample", -1), 1);
    EXPECT_EQ(Plays(mark, "FlashlightSwitchSample", 1), 1);
    lamp->InteractionStop();
    for (int i = 0; i < 10; i++) scene.Step();

    // A direct click by player 4 toggles it off, and on again after the lock.
    lamp->InteractionDirectStart(ZBWiiPart::Interactive{0x8, 3, 3, -1});
    EXPECT_EQ(lamp->GetLampState(), 0);
    lamp->InteractionDirectStop();
    lamp->InteractionDirectStart(ZBWiiPart::Interactive{0x8, 3, 3, -1});
    EXPECT_EQ(lamp->GetLampState(), 0);
    lamp->InteractionDirectStop();
    for (int i = 0; i < 10; i++) scene.Step();
    lamp->InteractionDirectStart(ZBWiiPart::Interactive{0x8, 3, 3, -1});
    EXPECT_EQ(lamp->GetLampState(), 1);
    EXPECT_EQ(ZBWiiSignalSteps::MaskOf(lamp->GetLogicOut(0)), 0x8u);
    lamp->InteractionDirectStop();
    EXPECT_FALSE(lamp->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    EXPECT_EQ(Plays(mark, "FlashlightSwitchSample", 3), 2);
    scene.Stop();
    DetachUserData();
}

TEST(FlashlightTest, BouncesSoundAtTheContactRulesStrengthCappedAt1400) {
    // The flashlight moves down at 1 unit a second; the contact's normal and
    // squared relative speed give the strength, cut to 1400.
    const struct {
        const char* name;
        FVector3 relative;
        FVector3 normal;
        float volume;  // before the effects volume; 0 silent
    } cases[] = {
        {"head on", FVector3(0.0f, -3.0f, 0.0f), FVector3(0.0f, 1.0f, 0.0f), 9.0f / 1400.0f},
        {"at 60 degrees", FVector3(0.0f, -4.0f, 0.0f), FVector3(0.8660254f, 0.5f, 0.0f), 8.0f / 1400.0f},
        {"below 8", FVector3(0.0f, -2.0f, 0.0f), FVector3(0.0f, 1.0f, 0.0f), 0.0f},
        {"hard, cut to the cap", FVector3(0.0f, -60.0f, 0.0f), FVector3(0.0f, 1.0f, 0.0f), 1.0f},
        {"moving away", FVector3(0.0f, -30.0f, 0.0f), FVector3(0.0f, -1.0f, 0.0f), 0.0f},
        {"no number", FVector3(NAN, -30.0f, 0.0f), FVector3(0.0f, 1.0f, 0.0f), 0.0f},
    };
    LightScene scene;
    ZBWiiFlashlight* lamp = scene.Flashlight(0.0f);
    ASSERT_NE(lamp, nullptr);
    ZBWiiPart* ball = scene.LooseBall(FVector2(4.0f, 3.0f), 0.2f);
    FTestSoundDevice* sound = scene.Sound();
    ASSERT_NE(sound, nullptr);
    scene.Start();
    const float effects = scene.game->GetEffectsVolume();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(scene.Physics()->SetLinearVelocity(lamp, -1, FVector3(0.0f, -1.0f, 0.0f)), 1);
        FPhysicsDevice::Contact contact;
        contact.pOther = ball;
        contact.OwnShape = contact.Shape = 0;
        contact.Position = lamp->GetPosition();
        contact.RelativeVelocity = c.relative;
        contact.Normal = c.normal;
        const size_t mark = TestJournal::Get().calls.size();
        lamp->Contact(nullptr, &contact);
        const int voice = lamp->GetBounceSample().Voice;
        if (c.volume == 0.0f) {
            EXPECT_EQ(Plays(mark, "FlashlightBounceSample", -1), 0);
            continue;
        }
        ASSERT_GE(voice, 0);
        EXPECT_EQ(Plays(mark, "FlashlightBounceSample", -1), 1);
        EXPECT_NEAR(sound->m_Channels[voice].volume, c.volume * effects, 1e-5f);
        EXPECT_EQ(sound->m_Channels[voice].position.x, contact.Position.x);
        // While it still plays, a second contact starts nothing.
        lamp->Contact(nullptr, &contact);
        EXPECT_EQ(Plays(mark, "FlashlightBounceSample", -1), 1);
        sound->FinishSound(voice);
    }
    scene.Stop();
}

TEST(FlashlightTest, ABallDroppedHardOnTheButtonTogglesItOnTheRealDeviceAndALightOneDoesNot) {
    const struct {
        const char* name;
        float density, height;
        int lamp;
    } drops[] = {
        {"a heavy ball from 6 units", 20.0f, 6.0f, 1},
        {"a light ball from half a unit", 1.0f, 0.5f, 0},
    };
    for (const auto& d : drops) {
        SCOPED_TRACE(d.name);
        LightScene scene;
        ZBWiiFlashlight* lamp = scene.Flashlight(0.0f);
        ASSERT_NE(lamp, nullptr);
        // Above the button, which sits 0.15 right of the centre on top.
        scene.LooseBall(FVector2(0.15f, kRestY + 0.35f + d.height), 0.15f, d.density, 0.1f);
        scene.Start();
        const size_t mark = TestJournal::Get().calls.size();
        // The first landing decides (a heavy ball bounces and may press the
        // button again once its lock is over).
        for (int i = 0; i < 120 && lamp->GetLampState() == 0; i++) scene.Step();
        EXPECT_EQ(lamp->GetLampState(), d.lamp);
        EXPECT_EQ(High(lamp->GetLogicOut(0)), d.lamp == 1);
        EXPECT_EQ(Plays(mark, "FlashlightSwitchSample", -1), d.lamp);
        scene.Stop();
    }
}

// ---- operated ----------------------------------------------------------------------------

TEST(FlashlightTest, ItsPlayerDragsItAndAimsItByTwistingTheRemote) {
    // Without gravity and walls: the scene's pointer maps onto the world's
    // origin, where the flashlight is pulled.
    LightScene scene(VURorAvuveDezi::GRAVITY_NONE);
    auto* lamp = static_cast<ZBWiiFlashlight*>(scene.Spawn("ZBWiiFlashlight", 32, 4));
    ASSERT_NE(lamp, nullptr);
    lamp->SetPosition(FVector3(2.5f, 3.0f, 0.0f));
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    ASSERT_TRUE(player && other);
    player->SetPartCurrent(lamp, -1);
    FInputMap::EventArgs turn{};
    turn.Name = FName("IMMPointerRotation");
    turn.User = player->GetUser();
    // While the level is edited the remote's twist sets no target.
    turn.Vector[2] = 1.0f;
    lamp->CursorChange(nullptr, &turn);
    EXPECT_EQ(lamp->GetTargetAngle(), 0.0f);

    scene.Start();
    for (int i = 0; i < 30; i++) scene.Step();
    lamp->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    FMouseJoint2D* joint = lamp->GetMouseJoint();
    ASSERT_NE(joint, nullptr);
    joint->AddRef();
    EXPECT_EQ(joint->MaxForce, 400.0f);
    EXPECT_EQ(joint->GetEntity2(), lamp);
    // Unturned, its heading is 0.
    EXPECT_EQ(lamp->GetBaseAngle(), 0.0f);

    // Twice the twist, plus a half turn (one more when flipped), into 0 to 2 pi.
    const struct {
        float twist;
        bool flipped;
        ZBWiiUserData* from;
        float target;
    } aims[] = {
        {1.0f, false, player, 2.0f + kPi},
        {2.0f, false, player, 4.0f + kPi - 2.0f * kPi},
        {1.0f, true, player, 2.0f},
        {-2.0f, false, player, -4.0f + kPi + 2.0f * kPi},
        {NAN, false, player, -4.0f + kPi + 2.0f * kPi},
        {0.5f, false, other, -4.0f + kPi + 2.0f * kPi},
    };
    for (const auto& aim : aims) {
        SCOPED_TRACE(testing::Message() << "twist " << aim.twist << (aim.flipped ? " flipped" : ""));
        lamp->SetFlipped(aim.flipped ? 1 : 0);
        turn.Vector[2] = aim.twist;
        turn.User = aim.from->GetUser();
        lamp->CursorChange(nullptr, &turn);
        EXPECT_NEAR(lamp->GetTargetAngle(), aim.target, 1e-5f);
    }
    lamp->SetFlipped(0);
    // A tilt sets the target as it is.
    FInputMap::EventArgs tilt{};
    tilt.Name = FName("Tilt");
    tilt.User = player->GetUser();
    tilt.Vector[2] = 1.2f;
    lamp->Tilt(nullptr, &tilt);
    EXPECT_EQ(lamp->GetTargetAngle(), 1.2f);

    // The pointer: the joint pulls it to the world point under it, the
    // torque turns its heading (0, 1) onto the target's line.
    FInputMap::EventArgs move{};
    move.Name = FName("IMMPointerPosition");
    move.User = player->GetUser();
    move.Vector[0] = 0.0f;
    move.Vector[1] = 0.0f;
    const FVector2 origin = scene.game->GetWorldFromCursorPos(FVector2(0.0f, 0.0f), FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
    lamp->CursorChange(nullptr, &move);
    EXPECT_EQ(lamp->GetGrabTarget().x, origin.x);
    EXPECT_EQ(lamp->GetGrabTarget().y, origin.y);
    EXPECT_EQ(lamp->GetGrabTarget().z, 0.0f);
    // A pointer that is no number moves no target.
    move.Vector[0] = NAN;
    lamp->CursorChange(nullptr, &move);
    EXPECT_EQ(lamp->GetGrabTarget().x, origin.x);
    const FVector2 a = ZBWiiDragTurn::Rotated(FVector2(0.0f, 1.0f), -lamp->GetTargetAngle());
    auto aligned = [&] {
        const FVector2 b = ZBWiiDragTurn::Direction(FVector2(0.0f, 1.0f), lamp->GetTransform());
        return std::fabs(a.x * b.x + a.y * b.y);
    };
    const float before = aligned();
    for (int i = 0; i < 180; i++) scene.Step();
    const FVector3& at = lamp->GetPosition();
    EXPECT_LT(std::hypot(at.x - origin.x, at.y - origin.y), 0.2f);
    EXPECT_LT(before, 0.5f);
    EXPECT_GT(aligned(), 0.99f);

    lamp->InteractionStop();
    EXPECT_EQ(lamp->GetMouseJoint(), nullptr);
    EXPECT_EQ(scene.Physics()->RemoveJoint(joint), 0) << "the joint is still in the device";
    EXPECT_EQ(lamp->GetGrabTarget().x, 0.0f);
    joint->Release();
    scene.Stop();
    DetachUserData();
}

TEST(FlashlightTest, StopPutsTheLampBackToActivateEvenJustAfterAToggle) {
    for (int activate : {0, 1}) {
        for (bool toggled : {false, true}) {
            SCOPED_TRACE(testing::Message() << "Activate " << activate << (toggled ? ", toggled at the end" : ""));
            LightScene scene;
            ZBWiiFlashlight* lamp = scene.Flashlight(0.0f);
            ASSERT_NE(lamp, nullptr);
            CustomizeKey(lamp, "Activate", activate);
            EXPECT_EQ(lamp->GetLampState(), activate);
            for (int run = 0; run < 2; run++) {
                scene.Start();
                // The outputs follow the lamp from the start, with no players.
                EXPECT_EQ(High(lamp->GetLogicOut(0)), activate == 1);
                for (int i = 0; i < 20; i++) scene.Step();
                if (toggled) {
                    lamp->InteractionDirectStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
                    lamp->InteractionDirectStop();
                    EXPECT_EQ(lamp->GetLampState(), 1 - activate) << "run " << run;
                }
                scene.Stop();
                EXPECT_EQ(lamp->GetLampState(), activate);
                EXPECT_FALSE(High(lamp->GetLogicOut(0)));
                EXPECT_FALSE(lamp->IsSwitchLocked());
                EXPECT_EQ(lamp->GetActivate(), activate);
            }
        }
    }
}

// ---- settings, teardown and the record ---------------------------------------------------

TEST(FlashlightTest, CustomiseKeysReduceColoursSwitchAndFlip) {
    LightScene scene;
    ZBWiiFlashlight* lamp = scene.Flashlight(0.0f);
    ASSERT_NE(lamp, nullptr);
    const struct {
        const char* key;
        int32_t value;
        int32_t read;
    } cases[] = {
        {"Color", 2, 2},  {"Color", 7, 2},     {"Color", -1, 4},  {"InteractiveID", 0x13, 0x13},
        {"Loose", 5, 1},  {"Loose", 0, 0},     {"Activate", 1, 1}, {"Activate", 0, 0},
        {"Flip", 3, 1},   {"Flip", 0, 0},      {"Unknown", 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.value);
        const size_t mark = TestJournal::Get().calls.size();
        CustomizeKey(lamp, c.key, c.value);
        EXPECT_EQ(lamp->GetCustomizeValue(FName(c.key)), c.read);
        if (std::string(c.key) == "Color") {
            EXPECT_EQ(PartShader(lamp, lamp->GetBodyMesh()), lamp->GetColorShader(c.read));
        }
        if (std::string(c.key) == "Activate") {
            // The editor's switch: at once, silent and without the lock.
            EXPECT_EQ(lamp->GetLampState(), c.read);
            EXPECT_EQ(Plays(mark, "FlashlightSwitchSample", -1), 0);
            EXPECT_FALSE(lamp->IsSwitchLocked());
        }
    }
    // Flipped, the part is turned half about y on top of its step, so its
    // light shines to the right.
    lamp->RotateTo(-kPi / 2.0f);
    EXPECT_EQ(lamp->GetRotationStep(), 6u);
    CustomizeKey(lamp, "Flip", 1);
    FQuaternion yaw, roll, expected;
    FtQuaternionRotationYawPitchRoll(&yaw, kPi, 0.0f, 0.0f);
    FtQuaternionRotationYawPitchRoll(&roll, 0.0f, 0.0f, kPi / 2.0f);
    FtQuaternionMultiply(&expected, &yaw, &roll);
    EXPECT_NEAR(lamp->GetRotation().x, expected.x, 1e-6f);
    EXPECT_NEAR(lamp->GetRotation().y, expected.y, 1e-6f);
    EXPECT_NEAR(lamp->GetRotation().z, expected.z, 1e-6f);
    EXPECT_NEAR(lamp->GetRotation().w, expected.w, 1e-6f);
    EXPECT_EQ(lamp->GetBaseAngle(), -kPi / 2.0f);
}

TEST(FlashlightTest, DestroyedItTakesItsWiresJointAndSoundsAlong) {
    LightScene scene;
    ZBWiiFlashlight* lamp = scene.Flashlight(0.0f);
    ASSERT_NE(lamp, nullptr);
    ZBWiiTestLogicPart* probe = static_cast<ZBWiiTestLogicPart*>(scene.Spawn("ZBWiiTestLogicPart", 40, 20));
    probe->Build();
    auto* wire = static_cast<ZBWiiLogicWire*>(scene.Spawn("ZBWiiLogicWire", 36, 20));
    ASSERT_EQ(lamp->Connect(0, 0, wire, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wire->Connect(0, 0, lamp, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wire->Connect(1, 0, probe, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(probe->Connect(0, 1, wire, ZBWiiPart::SLOT_CONNECTED), 1);
    // A taken output grows a fresh one at its tag.
    EXPECT_EQ(lamp->GetLogicOutCount(), 2);
    EXPECT_FALSE(lamp->IsLoose());

    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    player->SetPartCurrent(lamp, -1);
    scene.Start();
    lamp->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    FMouseJoint2D* joint = lamp->GetMouseJoint();
    ASSERT_NE(joint, nullptr);
    joint->AddRef();
    lamp->InteractionDirectStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    const int voice = lamp->GetSwitchSample().Voice;
    ASSERT_GE(voice, 0);
    lamp->Destroy(0);
    EXPECT_TRUE(wire->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    for (int i = 0; i < lamp->GetConnectSlotCount(); i++) EXPECT_EQ(lamp->GetConnectSlotPart(i), nullptr);
    EXPECT_FALSE(scene.Sound()->m_Channels[voice].playing);
    EXPECT_EQ(lamp->GetMouseJoint(), nullptr);
    EXPECT_EQ(scene.Physics()->RemoveJoint(joint), 0) << "the joint is still in the device";
    joint->Release();
    scene.Step();
    scene.Stop();
    DetachUserData();
}

TEST(FlashlightTest, RecordsComeBackInBothByteOrdersAndDamagedOnesChangeNothing) {
    LightScene scene;
    ZBWiiFlashlight* saved = scene.Flashlight(0.0f);
    ZBWiiFlashlight* loaded = static_cast<ZBWiiFlashlight*>(scene.Spawn("ZBWiiFlashlight", 40, 20));
    ASSERT_TRUE(saved && loaded);
    CustomizeKey(saved, "Color", 3);
    CustomizeKey(saved, "InteractiveID", 3);
    CustomizeKey(saved, "Activate", 1);
    saved->RotateToGrid(5);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const std::vector<uint8_t> bytes = RecordBytes(saved, big);
        // After the head (cell x, cell y, flags u16): the step, then 0x0133,
        // then the logic shape tail.
        ExpectRecordBytes(bytes, big, {{4, 5, 0}, {5, 0, 5}, {6, 0x33, 0x01}, {7, 0x01, 0x33}});
        ASSERT_EQ(ReadRecordBytes(loaded, bytes, big), 1);
        EXPECT_EQ(loaded->GetColor(), 3);
        EXPECT_EQ(loaded->GetPartInteractiveFlags(), 3u);
        EXPECT_EQ(loaded->GetLampState(), 1);
        EXPECT_EQ(loaded->GetActivate(), 1);
        EXPECT_EQ(loaded->GetRotationStep(), 5u);
        EXPECT_EQ(loaded->GetFlipped(), 0);
        EXPECT_EQ(PartShader(loaded, loaded->GetBodyMesh()), loaded->GetColorShader(3));
        CustomizeKey(loaded, "Activate", 0);
    }
    // Bits 10 to 15 carry nothing; a colour nibble of 9 comes into 0 to 4;
    // the flip comes back.
    std::vector<uint8_t> bytes = RecordBytes(saved, false);
    bytes[6] = 0x95;
    bytes[7] = 0xFE;
    ASSERT_EQ(ReadRecordBytes(loaded, bytes, false), 1);
    EXPECT_EQ(loaded->GetColor(), 4);
    EXPECT_EQ(loaded->GetPartInteractiveFlags(), 5u);
    EXPECT_EQ(loaded->GetLampState(), 0);
    EXPECT_EQ(loaded->GetFlipped(), 1);
    // A record cut inside the packed word fails and keeps what was there.
    bytes.resize(7);
    EXPECT_EQ(ReadRecordBytes(loaded, bytes, false), 0);
    EXPECT_EQ(loaded->GetColor(), 4);
    EXPECT_EQ(loaded->GetFlipped(), 1);
    EXPECT_EQ(loaded->GetRotationStep(), 5u);
}

TEST(FlashlightTest, TwoRunsOfAFallingFlashlightAndABallOnItsButtonAreBitIdentical) {
    LightScene scene;
    ZBWiiFlashlight* lamp = scene.Flashlight(0.0f);
    ASSERT_NE(lamp, nullptr);
    lamp->SetPosition(FVector3(0.0f, 2.0f, 0.0f));
    scene.LooseBall(FVector2(0.15f, 5.0f), 0.2f, 4.0f);
    scene.after = [lamp](PartTraceRow& row) {
        row.Add(lamp->GetLampState());
        row.Add(lamp->GetLightCone()->GetShapeFlags());
    };
    const PartTrace first = scene.Run(180);
    const PartTrace second = scene.Run(180);
    EXPECT_EQ(first, second) << first.Difference(second);
    if (PartScene::HandedToParent(first)) return;
    const PartTrace other = PartScene::SecondProcessTrace();
    EXPECT_EQ(first, other) << first.Difference(other);
}

}  // namespace zbwiiflashlighttest
