// The switched sockets from the disc's storages: the button socket, the
// lever socket and the light-sensor socket built with their slots, values,
// settings and slider descriptions; on the real physics device each one
// switching a bulb through a real cable (a crate on the button, a light
// ball that is too light, a player's B button and a direct click; the
// lever's "Activate", a ball flipping it, a push flipping it back, Stop
// returning to "Activate"; bulbs near the sensor, two weak ones summed, a
// crate in the way, a laser beam); the click on the television and the
// operator's remote; the lever's pull on the recording device; records in
// both byte orders and damaged ones; two runs bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/export.h"
#include "engine/core/name.h"
#include "engine/core/storage.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiilightbulb.h"
#include "game/parts/zbwiipowersocket.h"
#include "game/parts/zbwiipowersocketbutton.h"
#include "game/parts/zbwiipowersocketlever.h"
#include "game/parts/zbwiipowersocketlight.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilaservalue.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/barestorage.h"
#include "support/game/gameharness.h"
#include "support/game/laserdouble.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"
#include "tools/zblevelfile.h"

namespace zbwiipowersocketswitchestest {

using S = ZBWiiSkeletalDevice;
using V = ZBWiiSystemValue;

// Two places walk this list: SwitchScene's constructor hands each path to UseDiscStorage, and the
// test of the operated lever reads the same files below ORVIX_DISC_DIR and loads them itself. A
// path added here therefore reaches both worlds.
const char* const kStorages[] = {"Parts/powersocketbutton.ovs", "Parts/powersocketlever.ovs",
                                 "Parts/powersocketlight.ovs",  "Parts/powersocket.ovs",
                                 "Parts/lightbulb.ovs",         "Parts/cable.ovs",
                                 "Parts/logicwire.ovs",         "Parts/partdesc.ovs"};

// A scene serving the sockets', the bulb's and the cable's storages.
struct SwitchScene : PartScene {
    // The storages are served in the constructor because the methods below spawn their parts at
    // once; by the time a test holds a scene, its models can be found.
    SwitchScene() {
        for (const char* path : kStorages) UseDiscStorage(path);
    }
    // The place is given in grid cells of 0.25 units: a bulb spawned 6 cells to the side stands
    // 1.5 away. The cast is unchecked, here and in the next three methods, so the class name
    // passed to Spawn and the type cast to must be changed together.
    ZBWiiPowerSocketButton* Button(uint32_t x, uint32_t y) {
        return static_cast<ZBWiiPowerSocketButton*>(Spawn("ZBWiiPowerSocketButton", x, y));
    }
    ZBWiiPowerSocketLever* Lever(uint32_t x, uint32_t y) {
        return static_cast<ZBWiiPowerSocketLever*>(Spawn("ZBWiiPowerSocketLever", x, y));
    }
    ZBWiiPowerSocketLight* Sensor(uint32_t x, uint32_t y) {
        return static_cast<ZBWiiPowerSocketLight*>(Spawn("ZBWiiPowerSocketLight", x, y));
    }
    ZBWiiLightBulb* Bulb(uint32_t x, uint32_t y) { return static_cast<ZBWiiLightBulb*>(Spawn("ZBWiiLightBulb", x, y)); }
    // A connection is made from both sides, the second call with the slot numbers swapped, and
    // each must answer 1. A refusal is reported by EXPECT but does not end the test, so later
    // failures of an unlit bulb can have their cause here.
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        EXPECT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    // A cable from the source's "Cable" output (slot 0) to the bulb's input (slot 0).
    ZBWiiCable* Cable(ZBWiiPart* from, ZBWiiPart* to, uint32_t x, uint32_t y) {
        // The plug end goes to the source and the other end to the consumer, using the slot
        // numbers the cable itself names. The cell given is just where the cable is spawned;
        // callers choose one between the two parts.
        ZBWiiCable* cable = static_cast<ZBWiiCable*>(Spawn("ZBWiiCable", x, y));
        Join(from, 0, cable, cable->GetPlugSlot());
        Join(cable, cable->GetEndSlot(), to, 0);
        return cable;
    }
    // A source of a bulb lit from the first step: a wall socket and its cable.
    ZBWiiLightBulb* LitBulb(uint32_t x, uint32_t y) {
        // The wall socket stands 12 cells, or 3 units, above the bulb and the cable half-way up.
        // Nothing has to be operated for this bulb to shine, which makes it a light source for the
        // sensor's tests. The caller gets the bulb alone; the socket and cable stay in the scene.
        ZBWiiLightBulb* bulb = Bulb(x, y);
        ZBWiiPowerSocket* socket = static_cast<ZBWiiPowerSocket*>(Spawn("ZBWiiPowerSocket", x, y + 12));
        Cable(socket, bulb, x + 2, y + 6);
        return bulb;
    }
};

// The player operating a part in the case being run.
ZBWiiUserData* g_Operator = nullptr;

// Any lamp state other than zero counts as lit. The bulb sits at the far end of the cable, so this
// checks the whole chain, while GetOutputLevel and High look at the socket itself.
bool Lit(ZBWiiLightBulb* bulb) { return bulb->GetLampState() != 0; }
bool High(const ZBWiiLogicValue::Logic* output) { return ZBWiiSignalSteps::IsHigh(output); }

// "Cable:1:tag" for each slot.
std::vector<std::string> Slots(ZBWiiPart* part) {
    // Flattening each slot to a string lets one comparison cover system, type, tag and order
    // together, and a mismatch prints the whole list. The order matters: Cable() relies on the
    // electric output being slot 0.
    std::vector<std::string> slots;
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        slots.push_back(std::string(static_cast<const char*>(part->GetConnectSlotSystem(i))) + ":" +
                        std::to_string(part->GetConnectSlotType(i)) + ":" + std::to_string(part->GetConnectSlotTagID(i)));
    }
    return slots;
}
// The expected text for one slot of type 1. The tag's index is looked up in the part's own model,
// so the expectation follows the model; a tag that is not found fails here by name instead of
// surfacing as an odd number in the comparison.
std::string Slot(const char* name, ZBWiiPart* part, const char* tag) {
    const int32_t index = part->GetModel()->FindTag(FName(tag));
    EXPECT_GE(index, 0) << tag;
    return std::string(name) + ":1:" + std::to_string(index);
}

// Answers null unless the set-up holds exactly one joint and that joint is a slider, so the cast
// is reached after the type has been checked. Callers assert on the result before reading it. The
// pointer leads into the instance's set-up and is not theirs to free.
FPhysicsSetup::SliderJoint2D* SliderOf(ZBWiiPart* part) {
    FSkeletalModelInstance* instance = S::InstanceOf(part);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    if (!setup || setup->GetJointCount() != 1 || setup->GetJoint(0)->Type != FPhysicsSetup::JOINT_SLIDER) return nullptr;
    return static_cast<FPhysicsSetup::SliderJoint2D*>(setup->GetJoint(0));
}

// The scene's level as the game's writer puts it into a level file of the
// save memory (below the title's home folder); empty when nothing was written.
std::vector<uint8_t> LevelFileBytes(SwitchScene& scene, const char* name) {
    // The name is widened character by character, which is enough for the plain ASCII names used
    // here.
    const std::wstring path = L"save:/" + std::wstring(name, name + std::strlen(name));
    EXPECT_EQ(FExport::StaticExportObject(scene.level, path.c_str(), nullptr, nullptr), 1);
    std::vector<uint8_t> bytes;
    // The search goes through all subfolders because the file lands below a home folder whose name
    // this helper does not know. It matches on the file name alone, so tests writing twice use two
    // names, such as "switches.zbl" and "again.zbl".
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scene.harness->roots.Save())) {
        if (entry.path().filename() != name) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
}

// ---- built from the disc ---------------------------------------------------------------

TEST(PowerSocketSwitchesTest, EachSocketIsBuiltWithItsSlotsValuesSettingsAndSlider) {
    SwitchScene scene;
    ZBWiiPowerSocketButton* button = scene.Button(10, 10);
    ZBWiiPowerSocketLever* lever = scene.Lever(20, 10);
    ZBWiiPowerSocketLight* sensor = scene.Sensor(30, 10);
    ASSERT_TRUE(button && lever && sensor);
    // What the three sockets have in common is checked in one loop; their differences follow
    // below. No run has started, so the single electric source each one offers must still stand at
    // level 0.
    for (ZBWiiPart* part : std::vector<ZBWiiPart*>{button, lever, sensor}) {
        SCOPED_TRACE(part->GetClass()->GetName());
        EXPECT_EQ(Slots(part), (std::vector<std::string>{Slot("Cable", part, "Cable"), Slot("Logic", part, "LogicOut")}));
        EXPECT_TRUE(part->GetEntityFlags() & FEntity::FLAG_STATIC);
        EXPECT_TRUE(part->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
        EXPECT_FALSE(part->IsLogicPart());
        EXPECT_EQ(part->GetRotationGridSize(), 0.0f);
        EXPECT_EQ(part->GetHighlight().Scale.y, 1.2f);
        EXPECT_NE(part->GetDescription(), nullptr);
        V* electricity = part->GetSystemValue(FName("ElectricitySystem"));
        ASSERT_NE(electricity, nullptr);
        EXPECT_EQ(electricity->GetSourceShapeCount(), 1);
        EXPECT_EQ(ZBWiiElectricHelpers::DataOf(electricity->GetSourceShape(0))->Level, 0.0f);
        EXPECT_NE(part->GetSystemValue(FName("LogicSystem")), nullptr);
    }
    // The two moving sockets: ticked under their lock, posed by the device.
    EXPECT_TRUE(button->GetEntityFlags() & FEntity::FLAG_LOCK_TICK);
    EXPECT_TRUE(lever->GetEntityFlags() & FEntity::FLAG_LOCK_TICK);
    // Two bits are compared under one mask: the button must carry both 0x800 and 0x100, while the
    // lever must carry 0x100 and have 0x800 clear. Testing for a nonzero result would miss the
    // second half.
    EXPECT_EQ(button->GetEntityPhysicsFlags() & 0x900u, 0x900u);
    EXPECT_EQ(lever->GetEntityPhysicsFlags() & 0x900u, 0x100u);
    EXPECT_EQ(button->GetColor(), 4);
    EXPECT_EQ(lever->GetColor(), 4);

    // The sliders read from the instances' set-ups: every other body static.
    const struct {
        // One row per moving socket. The travel lies below the rest position at 0, 0.1 for the
        // button and 0.8 for the lever, and the motor's speed has the opposite sign to the range,
        // here positive against a negative range.
        ZBWiiPart* part;
        int32_t moving;
        float lower, upper, speed, force;
        FVector2 anchor1;
    } sliders[] = {
        {button, button->GetButtonBone(), -0.1f, 0.0f, 10.0f, 15.0f, FVector2(0.0f, 0.0f)},
        {lever, lever->GetCollisionBone(), -0.8f, 0.0f, 10.0f, 20.0f, FVector2(0.0f, -0.4f)},
    };
    for (const auto& c : sliders) {
        SCOPED_TRACE(c.part->GetClass()->GetName());
        // Body 0 is the joint's fixed side, so the moving body must be 1 or higher; a bone that is
        // missing gives -1 and would make the comparisons below meaningless.
        ASSERT_GE(c.moving, 1);
        FPhysicsSetup::SliderJoint2D* slider = SliderOf(c.part);
        ASSERT_NE(slider, nullptr);
        const FSkeleton* modelSkeleton = S::ModelOf(c.part)->GetSkeleton();
        // The fixed anchor is expected where the model's own "Joint" tag lies, so it is read from
        // the skeleton; the moving anchor comes from the table.
        const FVector2 joint = S::BoneTagOrigin(modelSkeleton, "Joint");
        EXPECT_EQ(slider->BodyIndices[0], 0);
        EXPECT_EQ(slider->BodyIndices[1], c.moving);
        EXPECT_EQ(slider->Anchors[0].x, joint.x);
        EXPECT_EQ(slider->Anchors[0].y, joint.y);
        EXPECT_EQ(slider->Anchors[1].x, c.anchor1.x);
        EXPECT_EQ(slider->Anchors[1].y, c.anchor1.y);
        EXPECT_EQ(slider->Axes[0].x, 0.0f);
        EXPECT_EQ(slider->Axes[0].y, 1.0f);
        EXPECT_EQ(slider->JointFlags, 0x30u);
        EXPECT_EQ(slider->LowerLimit, c.lower);
        EXPECT_EQ(slider->UpperLimit, c.upper);
        EXPECT_EQ(slider->MotorVelocity, c.speed);
        EXPECT_EQ(slider->MaxMotorForce, c.force);
        FPhysicsSetup* setup = S::InstanceOf(c.part)->GetPhysicsSetup();
        // Flags are compared whole: the moving body must have none at all, and each of the others
        // exactly BODY_STATIC.
        for (int i = 0; i < setup->GetBodyCount(); i++) {
            EXPECT_EQ(setup->GetBodyFlags(i), i == c.moving ? 0u : uint32_t(FPhysicsSetup::BODY_STATIC)) << i;
        }
        // The instance draws the part's own skeleton, one palette entry per bone.
        EXPECT_EQ(S::CurrentSkeleton(c.part), c.part == button ? button->GetSkeleton() : lever->GetSkeleton());
    }

    // The lever's editing arrangement for both directions: the sliding body
    // 0.4 above or below its rest, the slider's limits and motor with it.
    const struct {
        // Offset and anchor cancel out, -0.4 + 0.4 = 0, so the joint's anchor stays put while the
        // body moves. With "Activate" 1 the body starts 0.4 below its rest and a range of 0 to 0.8
        // lets it reach 0.4 above, which is where the row for 0 starts.
        int32_t activate;
        float offset, lower, upper, speed, anchor1;
    } arrangements[] = {
        {1, -0.4f, 0.0f, 0.8f, -10.0f, 0.4f},
        {0, 0.4f, -0.8f, 0.0f, 10.0f, -0.4f},
    };
    // The lever begins with direction 0, so the first row moves it down and the second must bring
    // it back completely; anything the switch down leaves behind shows in the second round.
    for (const auto& a : arrangements) {
        SCOPED_TRACE(a.activate);
        // Customize has to take effect at once, without a Start: the setting, the output level,
        // the skeleton, the slider and the drawn angle are all read straight after it.
        lever->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{a.activate});
        EXPECT_EQ(lever->GetCustomizeValue(FName("Activate")), a.activate);
        EXPECT_EQ(lever->GetOutputLevel(), a.activate ? 100.0f : 0.0f);
        // Element [1][3] is the vertical translation of the bone's local matrix. The difference to
        // the rest matrix is taken, so the check does not depend on how high the model places the
        // sliding body.
        const FMatrix4 local = S::BoneLocal(lever->GetSkeleton(), lever->GetCollisionBone());
        EXPECT_NEAR(local.m[1][3] - lever->GetCollisionBoneRest().m[1][3], a.offset, 1e-6f);
        FPhysicsSetup::SliderJoint2D* slider = SliderOf(lever);
        EXPECT_EQ(slider->LowerLimit, a.lower);
        EXPECT_EQ(slider->UpperLimit, a.upper);
        EXPECT_EQ(slider->MotorVelocity, a.speed);
        EXPECT_NEAR(slider->Anchors[1].y, a.anchor1, 1e-6f);
        // Drawn at once: the lever tilted by about 0.612 radians.
        EXPECT_NEAR(lever->GetLeverAngle(), a.activate ? -0.6119f : 0.6119f, 1e-3f);
    }

    // The sensor: its values in order, the circle, the laser target, the head.
    EXPECT_EQ(sensor->GetSensorCircle()->GetRadius(), 0.375f);
    // The circle's flags are compared whole, which also proves that SHAPE_REACHED is not set
    // before a run. The laser target is compared under a mask and may carry other flags.
    EXPECT_EQ(sensor->GetSensorCircle()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    EXPECT_EQ(sensor->GetLaserHit()->GetShapeFlags() & V::SHAPE_ACTIVE, uint32_t(V::SHAPE_ACTIVE));
    EXPECT_EQ(sensor->GetSystemValue(FName("LaserSystem"))->GetReceiverShape(0), sensor->GetLaserHit());
    EXPECT_EQ(sensor->GetSystemValue(FName("LightSystem"))->GetReceiverShape(0), sensor->GetSensorCircle());
    EXPECT_GE(sensor->GetHeadMesh(), 0);
}

// ---- the button --------------------------------------------------------------------------

// B pressed or let go on the remote of player index, delivered as a remote
// delivers it: the game's input maps turn it into "SpecialDown" or
// "SpecialUp" for the player, and the event manager hands that to whoever
// listens. The player takes part (state 3) on the manager's list.
void PressB(ZBWiiGame* game, int index, bool down) {
    // The press takes the long way through the game's event handling, so the user must already
    // exist when this is called: the tests attach user data for the same index first. An ASSERT in
    // here leaves this helper but not the test that called it.
    FEventManager* events = game->GetEventManager();
    auto* device = dynamic_cast<FRecordingInputDevice*>(game->GetMainViewport()->GetInputDevice());
    FUser* user = FtGetUserManager() ? FtGetUserManager()->FindUser(index) : nullptr;
    ASSERT_TRUE(events && device && user);
    user->SetUserState(3);
    bool listed = false;
    // A case calls this twice, for the press and for the release, so the user is added to the
    // manager's list just when it is not there yet.
    for (int i = 0; i < events->GetUsers().GetCount(); i++) listed = listed || events->GetUsers()[i] == user;
    if (!listed) events->AddUser(user);
    const int32_t kPressed = 12, kReleased = 13, kButtonB = 1;
    device->m_Events.Insert(FInputDevice::Event{index, down ? kPressed : kReleased, {0, 0}, 0, kButtonB},
                            device->m_Events.End(), 1);
    // The manager ticks here and now, so the press or release has been delivered before the
    // caller's next scene step.
    events->Tick(1.0f / 60.0f);
    // The queue is emptied after delivery; an event left in it would be there again for the next
    // tick, and the release would then follow a repeated press.
    device->m_Events.Empty(0);
}

// Both pointers refer to parts of the scene the rig was built in, so a rig must not be used after
// its scene is gone.
struct ButtonRig {
    ZBWiiPowerSocketButton* button;
    ZBWiiLightBulb* bulb;
};
// Builds the box, then the button and the bulb 12 cells or 3 units apart, with the cable's cell
// half-way between them. Nothing is started, so a case can still add loads or players.
ButtonRig BuildButton(SwitchScene& scene) {
    scene.Box();
    ButtonRig rig{scene.Button(40, 4), scene.Bulb(52, 4)};
    scene.Cable(rig.button, rig.bulb, 46, 4);
    return rig;
}
// The top of the button's body in the world.
FVector2 ButtonTop(ZBWiiPowerSocketButton* button) {
    const FVector3& at = button->GetPosition();
    return FVector2(at.x, at.y + 0.8f);
}

TEST(PowerSocketSwitchesTest, TheButtonSwitchesUnderAWeightAndForItsPlayersButNotUnderALightBall) {
    // A case may leave either function empty; the loop tests each before calling it. The mask is
    // the set of players expected on the logic output after sixty steps, with bit n standing for
    // the player of index n.
    const struct {
        const char* name;
        std::function<void(SwitchScene&, ButtonRig&)> setUp;
        // Before step n (0 first): what the test does.
        std::function<void(SwitchScene&, ButtonRig&, int)> before;
        bool litAt60, litAt119;
        uint32_t mask;
    } cases[] = {
        {"a crate resting on it", [](SwitchScene& s, ButtonRig& r) {
             // The crate is placed a little above the button's top and comes down on it during the
             // run. No player is involved, so the socket is on with a mask of 0. The light ball in
             // the next case starts from the same height but has 0.5 instead of 4.0 as its last
             // number.
             const FVector2 top = ButtonTop(r.button);
             s.LooseBox(FVector2(top.x, top.y + 0.3f), FVector2(0.25f, 0.25f), 4.0f);
         }, nullptr, true, true, 0u},
        {"a light ball resting on it", [](SwitchScene& s, ButtonRig& r) {
             const FVector2 top = ButtonTop(r.button);
             s.LooseBall(FVector2(top.x, top.y + 0.3f), 0.15f, 0.5f);
         }, nullptr, false, false, 0u},
        {"B held by player 3 for a second", [](SwitchScene& s, ButtonRig& r) {
             // Player 3 has index 2, and the mask bit is 1 << 2 = 0x4: the same value stands in
             // the Interactive record below and in the mask expected on the logic output. An
             // ASSERT in this function ends the function, not the case.
             g_Operator = AttachUserData(s.game, 2);
             ASSERT_NE(g_Operator, nullptr);
             // The button is made this player's current part. This line is what the next case
             // changes, and there the same press of B must do nothing.
             g_Operator->SetPartCurrent(r.button, -1);
         }, [](SwitchScene& s, ButtonRig& r, int step) {
             // Operated from the first step of the run (its start forgets any operator).
             if (step == 0) r.button->InteractionStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
             if (step == 0) PressB(s.game, 2, true);
             // The release comes before step 60 runs, so steps 0 to 59 see B held. The reading
             // after step 59 therefore finds the socket on, and the one after step 119 finds it
             // off.
             if (step == 60) PressB(s.game, 2, false);
         }, true, false, 0x4u},
        {"B held by player 2 whose current part is another", [](SwitchScene& s, ButtonRig& r) {
             g_Operator = AttachUserData(s.game, 1);
             ASSERT_NE(g_Operator, nullptr);
             // The player operates the button but has the bulb as current part, so B belongs to
             // the bulb and the socket must stay off even though InteractionStart was called on
             // it.
             g_Operator->SetPartCurrent(r.bulb, -1);
         }, [](SwitchScene& s, ButtonRig& r, int step) {
             if (step == 0) r.button->InteractionStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
             if (step == 0) PressB(s.game, 1, true);
             if (step == 60) PressB(s.game, 1, false);
         }, false, false, 0u},
        {"a direct click for a second", nullptr, [](SwitchScene&, ButtonRig& r, int step) {
             // A direct click needs neither user data nor a press of B. The player still reaches
             // the logic output: the first field, 0x2, is expected back as the mask.
             if (step == 0) r.button->InteractionDirectStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
             if (step == 60) r.button->InteractionDirectStop();
         }, true, false, 0x2u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a scene of its own, so loads, players and a pressed button from one
        // cannot reach the next. The set-up runs before Start, the step function inside the run.
        SwitchScene scene;
        ButtonRig rig = BuildButton(scene);
        if (c.setUp) c.setUp(scene, rig);
        bool litAt60 = false, litAt119 = false, highAt60 = false;
        // The starting value matches none of the expected masks, so a reading that was not taken
        // cannot pass for a mask of 0.
        uint32_t maskAt60 = 0xFFFFFFFF;
        scene.Start();
        for (int step = 0; step < 120; step++) {
            if (c.before) c.before(scene, rig, step);
            scene.Step();
            // Steps count from 0, so step 59 is the sixtieth. It is read before the function for
            // step 60 lets go, which makes it the last moment at which a held button is still
            // held.
            if (step == 59) {
                litAt60 = Lit(rig.bulb);
                highAt60 = High(rig.button->GetLogicOut(0));
                maskAt60 = ZBWiiSignalSteps::MaskOf(rig.button->GetLogicOut(0));
            }
            if (step == 119) litAt119 = Lit(rig.bulb);
        }
        EXPECT_EQ(litAt60, c.litAt60);
        EXPECT_EQ(highAt60, c.litAt60);
        // Who pressed matters just while the output is high, so for a case that stays off the mask
        // is not compared.
        if (c.litAt60) {
            EXPECT_EQ(maskAt60, c.mask);
        }
        EXPECT_EQ(litAt119, c.litAt119);
        scene.Stop();
        // Called for every case, also those that attached no player, and after Stop, so the
        // operator's record is there for as long as the run is.
        DetachUserData();
        // The socket draws its own skeleton again, its outputs low.
        EXPECT_EQ(S::CurrentSkeleton(rig.button), rig.button->GetSkeleton());
        EXPECT_FALSE(High(rig.button->GetLogicOut(0)));
    }
}

TEST(PowerSocketSwitchesTest, EachSwitchClicksOnceOnTheTelevisionAndOnceMoreOnTheOperatorsRemote) {
    SwitchScene scene;
    ButtonRig rig = BuildButton(scene);
    FTestSoundDevice* sound = scene.Sound();
    ASSERT_NE(sound, nullptr);
    std::vector<int> switches;
    float previous = 0.0f;
    scene.Start();
    // The journal holds calls from before this test's run as well. The mark is taken after Start,
    // so what came earlier is not counted, while calls made during Stop still are.
    const size_t mark = TestJournal::Get().calls.size();
    for (int step = 0; step < 120; step++) {
        // The click comes from the player of index 3, with mask bit 1 << 3 = 0x8. The same 3 is
        // the last argument of the PlaySound call looked for below, where -1 stands for the
        // television.
        if (step == 0) rig.button->InteractionDirectStart(ZBWiiPart::Interactive{0x8, 3, 3, -1});
        if (step == 60) rig.button->InteractionDirectStop();
        scene.Step();
        // A step is noted whenever the output level differs from the step before, starting from 0.
        // Exactly two entries mean one change to on and one back.
        if (rig.button->GetOutputLevel() != previous) switches.push_back(step);
        previous = rig.button->GetOutputLevel();
    }
    scene.Stop();
    // Asserted before the sounds are counted: the expected numbers of clicks make sense just for
    // one switch on and one switch off.
    ASSERT_EQ(switches.size(), 2u);
    int television = 0, remote = 0;
    for (size_t i = mark; i < TestJournal::Get().calls.size(); i++) {
        const std::string& call = TestJournal::Get().calls[i];
        if (call.find("PlaySound(PowerSocketButtonSwitchSample,20,-2,-1)") != std::string::npos) television++;
        if (call.find("PlaySound(PowerSocketButtonSwitchSample,20,-2,3)") != std::string::npos) remote++;
    }
    // On while clicked (the remote too), off once let go (television only).
    EXPECT_EQ(television, 2);
    EXPECT_EQ(remote, 1);
}

// ---- the lever ---------------------------------------------------------------------------

struct LeverRig {
    ZBWiiPowerSocketLever* lever;
    ZBWiiLightBulb* bulb;
};
// The same layout as the button's: lever and bulb 12 cells apart on the floor line of cell 4, with
// the cable in between, not yet started.
LeverRig BuildLever(SwitchScene& scene) {
    scene.Box();
    LeverRig rig{scene.Lever(40, 4), scene.Bulb(52, 4)};
    scene.Cable(rig.lever, rig.bulb, 46, 4);
    return rig;
}

TEST(PowerSocketSwitchesTest, TheLeverFlipsOnUnderABallStaysDownAndIsPushedBackUp) {
    // "Activate" 1: on from the first step.
    {
        // This scene lives in a block of its own, so it is gone before the second one is built.
        SwitchScene scene;
        LeverRig rig = BuildLever(scene);
        rig.lever->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
        scene.Start();
        // The output level is expected after one step, the lit bulb after two: the second step
        // gives the level time to come through the cable.
        scene.Step();
        EXPECT_EQ(rig.lever->GetOutputLevel(), 100.0f);
        scene.Step();
        EXPECT_TRUE(Lit(rig.bulb));
        scene.Stop();
    }
    SwitchScene scene;
    LeverRig rig = BuildLever(scene);
    const FVector3 at = rig.lever->GetPosition();
    // A heavy ball dropped on the raised sliding body.
    scene.LooseBall(FVector2(at.x, at.y + 1.6f), 0.2f, 8.0f);
    // The direction is kept for each step because both ends count. A first entry of 0 proves that
    // the lever started up and the ball did the flipping; the last entry, 149 steps later, proves
    // that it stayed down.
    std::vector<int> directions;
    scene.Start();
    for (int step = 0; step < 150; step++) {
        scene.Step();
        directions.push_back(rig.lever->GetDirection());
    }
    EXPECT_EQ(directions.front(), 0);
    EXPECT_EQ(directions.back(), 1) << "the ball flipped it down and it stays down";
    EXPECT_TRUE(Lit(rig.bulb));
    EXPECT_TRUE(High(rig.lever->GetLogicOut(0)));
    // A ball is no player, so the logic output is high with an empty mask.
    EXPECT_EQ(ZBWiiSignalSteps::MaskOf(rig.lever->GetLogicOut(0)), 0u);
    // Pushed up past the middle: off again.
    for (int step = 0; step < 60; step++) {
        // The force is applied anew before each step, to the sliding body alone. The loop stops at
        // the flip, so the checks below look at the very step in which the lever switched.
        scene.Physics()->AddForce(rig.lever, rig.lever->GetCollisionBone(), FVector3(0.0f, 300.0f, 0.0f), 0);
        scene.Step();
        if (rig.lever->GetDirection() == 0) break;
    }
    EXPECT_EQ(rig.lever->GetDirection(), 0);
    // The level follows the direction: 100 while it is 1, 0 while it is 0.
    EXPECT_EQ(rig.lever->GetOutputLevel(), 0.0f);
    scene.Stop();
    // Back to "Activate" (up) whatever the run did.
    EXPECT_EQ(rig.lever->GetDirection(), 0);
    // After a stop the angle must read exactly 0. This differs from the state right after
    // Customize, where the same upward direction is drawn at about 0.6119.
    EXPECT_EQ(rig.lever->GetLeverAngle(), 0.0f);
    EXPECT_EQ(S::CurrentSkeleton(rig.lever), rig.lever->GetSkeleton());
}

TEST(PowerSocketSwitchesTest, StopReturnsTheLeverToItsActivateDirectionAfterAFlip) {
    SwitchScene scene;
    LeverRig rig = BuildLever(scene);
    rig.lever->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
    scene.Start();
    // The loop ends at the flip or after 90 steps, whichever comes first. The ASSERT below tells
    // the two apart, since returning to 1 proves nothing if the lever never left it.
    for (int step = 0; step < 90 && rig.lever->GetDirection() != 0; step++) {
        scene.Physics()->AddForce(rig.lever, rig.lever->GetCollisionBone(), FVector3(0.0f, 300.0f, 0.0f), 0);
        scene.Step();
    }
    ASSERT_EQ(rig.lever->GetDirection(), 0) << "pushed up, it flipped off";
    scene.Stop();
    EXPECT_EQ(rig.lever->GetDirection(), 1);
    // The flip changed the lever's direction but not its setting. Stop can go back to "Activate"
    // because the two are kept apart.
    EXPECT_EQ(rig.lever->GetCustomizeValue(FName("Activate")), 1);
    // The next run starts down again.
    scene.Start();
    scene.Step();
    EXPECT_EQ(rig.lever->GetOutputLevel(), 100.0f);
    scene.Stop();
}

// The lever on the recording device: the pull towards the pointer.
TEST(PowerSocketSwitchesTest, TheOperatedLeverIsPulledUpOrDownTowardsAPointerBeyondHalfAUnit) {
    // This test builds a PartWorld instead of a SwitchScene, so its device notes forces and
    // switches in lists that can be read back, and the storages must be loaded by hand.
    PartWorld world;
    for (const char* path : kStorages) {
        std::ifstream in(std::filesystem::path(ORVIX_DISC_DIR) / path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << path;
        const std::string narrow(path);
        const std::wstring wide(narrow.begin(), narrow.end());
        // The bytes have to be registered under the wide path before StaticLoadStorage asks for
        // that same path.
        world.harness->files->Add(wide, std::move(bytes));
        ASSERT_NE(FStorage::StaticLoadStorage(wide.c_str(), 1, 0), nullptr) << path;
    }
    ZBWiiUserData* record = AttachUserData(world.game, 0);
    ASSERT_NE(record, nullptr);
    auto* physics = static_cast<FTestPhysicsDevice*>(world.game->GetPhysicsDevice());
    FEntity* entity = world.level->SpawnEntity(ZBWiiPowerSocketLever::StaticGetClass(), FName("Lever"), nullptr,
                                               FVector3(2.0f, 3.0f, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    ASSERT_NE(entity, nullptr);
    auto* lever = static_cast<ZBWiiPowerSocketLever*>(entity);
    // The entity comes straight from the level's SpawnEntity and not from the scene's Spawn, so
    // its visible flag is raised by hand here.
    lever->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    // The editor is switched off before Start and back on after Stop at the end of the test; the
    // two calls belong together.
    world.level->EnableEditor(0);
    lever->Start();
    // Both calls are needed to make player 0 the operator: one sets the lever as the player's
    // current part, the other tells the lever who operates it.
    record->SetPartCurrent(lever, -1);
    lever->InteractionStart(ZBWiiPart::Interactive{1, 0, 0, -1});
    FInputMap::EventArgs move{};
    move.Name = FName("IMMPointerPosition");
    move.User = record->GetUser();
    move.DeviceID = PointerDeviceOf(0);
    move.Vector[0] = 320.0f;
    move.Vector[1] = 240.0f;
    world.game->GetEventManager()->InputMapEvent(nullptr, &move);
    // The pointer's place in the world is computed from the same cursor position the event
    // carried, so the table can describe the lever's place relative to it. A value that is not
    // finite would spoil every row, hence the check below.
    const FVector2 target = world.game->GetWorldFromCursorPos(FVector2(320.0f, 240.0f), FVector3(0, 0, 0), 1, nullptr);
    ASSERT_TRUE(std::isfinite(target.x) && std::isfinite(target.y));
    // The force is 100 times the vertical part of the direction from lever to pointer. For (-0.6,
    // -0.8) that direction is (0.6, 0.8) with length 1, so n.y is 0.8 and the pull 80. For (0.3,
    // -0.3) the distance is about 0.42, less than 0.5, and nothing is pulled.
    const struct {
        float dx, dy;  // the part's place against the pointer's
        float force;
    } cases[] = {
        {0.0f, -2.0f, 100.0f},   // pointer straight above: pulled up
        {0.0f, 2.0f, -100.0f},   // straight below: down
        {-0.6f, -0.8f, 80.0f},   // above and aside: n.y of the way
        {0.3f, -0.3f, 0.0f},     // within half a unit: nothing
        {0.0f, -0.45f, 0.0f},    // just within half a unit: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        // The lever is moved around a pointer that stays where it is, so one event serves all
        // rows.
        lever->SetPosition(FVector3(target.x + c.dx, target.y + c.dy, 0.0f));
        // Cleared before each tick, so the single force expected below comes from this tick.
        physics->m_Forces.clear();
        lever->Tick(1.0f / 60.0f, nullptr, 0);
        if (c.force == 0.0f) {
            EXPECT_TRUE(physics->m_Forces.empty());
            continue;
        }
        ASSERT_EQ(physics->m_Forces.size(), 1u);
        // The pull goes to body -1 and is purely vertical: even with the pointer off to the side,
        // the horizontal component must be exactly 0.
        EXPECT_EQ(physics->m_Forces[0].Body, -1);
        EXPECT_EQ(physics->m_Forces[0].Force.x, 0.0f);
        EXPECT_NEAR(physics->m_Forces[0].Force.y, c.force, 1e-3f);
    }
    // A pointer position that is no number leaves the target.
    FInputMap::EventArgs stray = move;
    // Just the horizontal coordinate is spoiled; the vertical one is still valid. The event must
    // be dropped as a whole: with the lever 2 units below the old target, the full pull of 100 has
    // to come back as in the first row.
    stray.Vector[0] = std::nanf("");
    world.game->GetEventManager()->InputMapEvent(nullptr, &stray);
    lever->SetPosition(FVector3(target.x, target.y - 2.0f, 0.0f));
    physics->m_Forces.clear();
    lever->Tick(1.0f / 60.0f, nullptr, 0);
    ASSERT_EQ(physics->m_Forces.size(), 1u);
    EXPECT_NEAR(physics->m_Forces[0].Force.y, 100.0f, 1e-3f);
    // Let go: no pull; the start's switches went to the sliding body only.
    lever->InteractionStop();
    physics->m_Forces.clear();
    lever->Tick(1.0f / 60.0f, nullptr, 0);
    EXPECT_TRUE(physics->m_Forces.empty());
    // This list is not cleared anywhere in the test, so one entry means one switch since the lever
    // was started: gravity turned off for the sliding body, with the ticks and the interaction
    // adding nothing.
    ASSERT_EQ(physics->m_Switches.size(), 1u);
    EXPECT_EQ(physics->m_Switches[0].Call, "EnableGravity");
    EXPECT_EQ(physics->m_Switches[0].Body, lever->GetCollisionBone());
    EXPECT_EQ(physics->m_Switches[0].Enable, 0);
    lever->Stop();
    world.level->EnableEditor(1);
    DetachUserData();
}

// A button model without "BoneButton" on the recording device: no body of
// the socket is switched (body -1 would address all of them) and the
// button reads no travel, so the socket stays off.
TEST(PowerSocketSwitchesTest, AButtonModelWithoutItsButtonTouchesNoBodyAndNeverSwitches) {
    PartWorld world;
    const std::vector<uint8_t> bytes = KnobOnlyStorage("PowerSocketButton");
    ASSERT_FALSE(bytes.empty());
    // The reduced model is registered under the path of the real one, so the socket loads it
    // without knowing the difference.
    world.harness->files->Add(L"Parts/powersocketbutton.ovs", bytes);
    ASSERT_NE(FStorage::StaticLoadStorage(L"Parts/powersocketbutton.ovs", 1, 0), nullptr);
    auto* physics = static_cast<FTestPhysicsDevice*>(world.game->GetPhysicsDevice());
    FEntity* entity = world.level->SpawnEntity(ZBWiiPowerSocketButton::StaticGetClass(), FName("Button"), nullptr,
                                               FVector3(2.0f, 3.0f, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    ASSERT_NE(entity, nullptr);
    auto* button = static_cast<ZBWiiPowerSocketButton*>(entity);
    button->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    // The bone is looked up and not found. This -1 must be kept away from the physics device,
    // which the empty list of switches after Start confirms below.
    EXPECT_EQ(button->GetButtonBone(), -1);
    FPhysicsSetup::SliderJoint2D* slider = SliderOf(button);
    ASSERT_NE(slider, nullptr);
    // The slider joint still exists, but with no button to move, both bodies must be static.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(S::InstanceOf(button)->GetPhysicsSetup()->GetBodyFlags(i), uint32_t(FPhysicsSetup::BODY_STATIC));
    }
    world.level->EnableEditor(0);
    button->Start();
    EXPECT_TRUE(physics->m_Switches.empty());
    // Even with its only other bone pushed far down, nothing switches.
    FMatrix4 down;
    FtMatrixTranslation(&down, 0.0f, -1.0f, 0.0f);
    // Bone 1 is lowered by a full unit, ten times the button's travel of 0.1. A socket that read
    // its travel from the wrong bone would switch on here.
    S::SetBoneLocal(S::CurrentSkeleton(button), 1, down);
    for (int i = 0; i < 3; i++) button->Tick(1.0f / 60.0f, nullptr, 0);
    EXPECT_EQ(button->GetOutputLevel(), 0.0f);
    EXPECT_FALSE(High(button->GetLogicOut(0)));
    button->Stop();
    world.level->EnableEditor(1);
}

// ---- the light sensor --------------------------------------------------------------------

TEST(PowerSocketSwitchesTest, TheSensorSwitchesOnTheLightOfEachStepAndOnALaserBeam) {
    // The sensor needs more than 10 in total. One bulb at 45.7 passes and one at 3.4 does not. The
    // bulbs in row 23 are 1.5 aside and 1.25 above the receiver, about 1.95 away: each gives 7.9,
    // too little alone, but two give about 15.8.
    const struct {
        const char* name;
        // Builds the light around the sensor's receiver point at.
        std::function<void(SwitchScene&, const FVector2& at)> light;
        bool on;
    } cases[] = {
        // The sensor stands at cell (40, 16), its receiver 0.55 above it; a
        // bulb's light lies 0.05 above the bulb, so a bulb two cells higher
        // shines from the receiver's height.
        {"a lit bulb 1.5 away (about 45.7)", [](SwitchScene& s, const FVector2&) { s.LitBulb(46, 18); }, true},
        {"a lit bulb 2.0 away (about 3.4)", [](SwitchScene& s, const FVector2&) { s.LitBulb(48, 18); }, false},
        {"no light", [](SwitchScene&, const FVector2&) {}, false},
        {"two bulbs of about 7.9 each", [](SwitchScene& s, const FVector2&) {
             s.LitBulb(34, 23);
             s.LitBulb(46, 23);
         }, true},
        {"one bulb of about 7.9", [](SwitchScene& s, const FVector2&) { s.LitBulb(46, 23); }, false},
        {"a crate between the bulb and the sensor",
         [](SwitchScene& s, const FVector2& at) {
             s.LitBulb(46, 18);
             // The crate stands at 0.75, half-way to the bulb at 1.5. It is the same bulb that
             // switches the sensor on in the first case, so the crate alone makes the difference.
             s.Block(FVector2(at.x + 0.75f, at.y), FVector2(0.1f, 0.5f));
         },
         false},
        {"a laser beam ending on it",
         [](SwitchScene& s, const FVector2& at) {
             // The emitter belongs to a block 3 units to the left at the receiver's height and
             // starts 0.3 to the right of the block's middle. No bulb is lit here, so the beam has
             // to switch the socket by itself.
             ZBWiiPart* laser = s.Block(FVector2(at.x - 3.0f, at.y), FVector2(0.2f, 0.2f));
             LaserWorld::AddEmitter(laser, at.x - 2.7f, at.y, 0.0f);
             LaserWorld::Power(laser, 100.0f);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchScene scene;
        ZBWiiPowerSocketLight* sensor = scene.Sensor(40, 16);
        ZBWiiLightBulb* lamp = scene.Bulb(52, 16);
        scene.Cable(sensor, lamp, 46, 16);
        const FVector3 at3 = sensor->GetPosition();
        // The receiver point is the part's position plus the translation of its light tag. Adding
        // the two without turning the tag is right because these sockets keep a rotation of 0.
        const FVector2 at(at3.x + sensor->GetLightTag().m[0][3], at3.y + sensor->GetLightTag().m[1][3]);
        // The lights are built after the sensor and its lamp and before Start, so they are there
        // from the first step.
        c.light(scene, at);
        std::vector<float> levels;
        scene.Start();
        for (int step = 0; step < 5; step++) {
            scene.Step();
            levels.push_back(sensor->GetOutputLevel());
            // The light system adds this step's lights after the sensor's
            // tick, which empties them in the next: they never pile up.
            EXPECT_LE(sensor->GetReceiverData()->Intensities.GetCount(), 2);
            // Each light received adds one intensity and one direction, so the two lists must stay
            // equally long.
            EXPECT_EQ(sensor->GetReceiverData()->Directions.GetCount(),
                      sensor->GetReceiverData()->Intensities.GetCount());
        }
        // The last of the five steps is judged, when the light or the beam has had time to arrive;
        // the earlier levels are not compared.
        EXPECT_EQ(levels.back(), c.on ? 100.0f : 0.0f);
        EXPECT_EQ(High(sensor->GetLogicOut(0)), c.on);
        if (c.on) {
            EXPECT_EQ(ZBWiiSignalSteps::MaskOf(sensor->GetLogicOut(0)), 0u);
        }
        // One more step before the lamp is read, as the sensor's output has to come through the
        // cable first.
        scene.Step();
        EXPECT_EQ(Lit(lamp), c.on);
        // The head's model part is fetched once during the run and looked at again after Stop,
        // where it must be back in its HEAD_OFF shader.
        FModelInstance::Part* head = sensor->GetModelInstance()->GetPart(0, sensor->GetHeadMesh());
        if (c.on) {
            EXPECT_EQ(head->GetShader(), sensor->GetColorShader(ZBWiiPowerSocketLight::HEAD_ON));
        }
        scene.Stop();
        EXPECT_EQ(head->GetShader(), sensor->GetColorShader(ZBWiiPowerSocketLight::HEAD_OFF));
        EXPECT_EQ(sensor->GetOutputLevel(), 0.0f);
        EXPECT_FALSE(High(sensor->GetLogicOut(0)));
    }
}

TEST(PowerSocketSwitchesTest, TheSensorSumsTheStepsLightAboveTenAndForgetsItWhenHidden) {
    SwitchScene scene;
    ZBWiiPowerSocketLight* sensor = scene.Sensor(40, 16);
    ZBWiiLightValue::ReceiverData* received = sensor->GetReceiverData();
    // The rows build on each other: each tick decides anew, so 6 + 6 = 12 switches on and the
    // single 6 after it switches off again. The third row sets the limit: 5 + 5 = 10 is not above
    // ten and stays off.
    const struct {
        std::vector<float> intensities;
        bool reached;
        bool hit;
        float level;
    } steps[] = {
        {{6.0f, 6.0f}, true, false, 100.0f},
        {{6.0f}, true, false, 0.0f},
        {{5.0f, 5.0f}, true, false, 0.0f},
        {{50.0f}, false, false, 0.0f},   // the system did not test the circle
        {{}, false, true, 100.0f},       // a beam ended on it
        {{}, false, false, 0.0f},        // and moved away
    };
    scene.Start();
    for (const auto& s : steps) {
        // The light system is bypassed: the test writes into the sensor's receiver data and sets
        // the flags itself, as if the system had just run, and then ticks the sensor alone.
        for (float intensity : s.intensities) received->Intensities.PushBack(intensity);
        if (s.reached) {
            sensor->GetSensorCircle()->RaiseShapeFlags(V::SHAPE_REACHED);
        } else {
            // Without SHAPE_REACHED the intensities must be ignored, even 50. They still have to
            // be emptied, or they would count in a later step.
            sensor->GetSensorCircle()->ClearShapeFlags(V::SHAPE_REACHED);
        }
        // The flag is raised for a hit but not cleared otherwise, because the sensor's tick has to
        // do that. The last row depends on it: if the hit of the row before survived, the socket
        // would stay on.
        if (s.hit) sensor->GetLaserHit()->RaiseShapeFlags(V::SHAPE_REACHED);
        sensor->Tick(1.0f / 60.0f, nullptr, 0);
        EXPECT_EQ(sensor->GetOutputLevel(), s.level);
        EXPECT_EQ(received->Intensities.GetCount(), 0);
        EXPECT_FALSE(sensor->GetLaserHit()->GetShapeFlags() & V::SHAPE_REACHED);
    }
    // Hidden during a run: the rule rests, but what arrives is still forgotten.
    sensor->Show(0);
    for (int i = 0; i < 3; i++) {
        // An intensity of 100 is far above the limit, so the socket would switch on if the rule
        // still ran while the sensor is hidden.
        received->Intensities.PushBack(100.0f);
        received->Directions.PushBack(FVector2(0.0f, 1.0f));
        sensor->Tick(1.0f / 60.0f, nullptr, 0);
        EXPECT_EQ(received->Intensities.GetCount(), 0);
        EXPECT_EQ(received->Directions.GetCount(), 0);
    }
    EXPECT_EQ(sensor->GetOutputLevel(), 0.0f);
    sensor->Show(1);
    scene.Stop();
}

// ---- settings and records ----------------------------------------------------------------

TEST(PowerSocketSwitchesTest, CustomiseKeysReduceColoursAndKeepPlayersAndActivate) {
    SwitchScene scene;
    ZBWiiPowerSocketButton* button = scene.Button(10, 10);
    ZBWiiPowerSocketLever* lever = scene.Lever(20, 10);
    ZBWiiPowerSocketLight* sensor = scene.Sensor(30, 10);
    // Colours are reduced to 0 to 4, wrapping around at five: 12 gives 2, -1 and -6 give 4.
    // "Loose" and "Activate" turn any other number than 0 into 1. A key the socket does not have
    // reads back as 0, such as the button's "Activate" or the sensor's "Color".
    const struct {
        ZBWiiPart* part;
        const char* key;
        int32_t value;
        int32_t readBack;
    } cases[] = {
        {button, "Color", 12, 2},  {button, "Color", -1, 4},     {button, "InteractiveID", 5, 5},
        {button, "Loose", 3, 1},   {button, "Loose", 0, 0},      {button, "Activate", 1, 0},
        {lever, "Color", 7, 2},    {lever, "Color", -6, 4},      {lever, "Activate", 5, 1},
        {lever, "Activate", 0, 0}, {lever, "InteractiveID", 3, 3},
        {sensor, "Loose", 3, 1},   {sensor, "Color", 2, 0},      {sensor, "InteractiveID", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.part->GetClass()->GetName()) + " " + c.key + " " + std::to_string(c.value));
        c.part->Customize(FName(c.key), ZBWiiPart::CustomizeValue{c.value});
        EXPECT_EQ(c.part->GetCustomizeValue(FName(c.key)), c.readBack);
    }
    // The colour dresses the button and the lever.
    const int32_t buttonPart = ZBWiiSignalSteps::FindModelPart(button, "PowerSocketButton");
    ASSERT_GE(buttonPart, 0);
    // The colour is 4 here because the button's last colour row above was -1; reordering the rows
    // changes what this line has to expect.
    EXPECT_EQ(button->GetModelInstance()->GetPart(0, buttonPart)->GetShader(), button->GetColorShader(4));
    // The rotation cannot be changed.
    lever->RotateTo(1.0f);
    EXPECT_EQ(lever->GetRotation().z, 0.0f);
}

TEST(PowerSocketSwitchesTest, RecordsComeBackInBothByteOrdersAndDamagedOnesChangeNothing) {
    SwitchScene scene;
    ZBWiiPowerSocketButton* button = scene.Button(10, 10);
    ZBWiiPowerSocketLever* lever = scene.Lever(20, 10);
    ZBWiiPowerSocketLight* sensor = scene.Sensor(30, 10);
    // The values differ from the fresh parts' defaults, such as colour 4 and "Activate" 0, so a
    // record that is not read cannot look like one that was.
    button->Customize(FName("Color"), ZBWiiPart::CustomizeValue{1});
    button->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
    lever->Customize(FName("Color"), ZBWiiPart::CustomizeValue{0});
    lever->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{3});
    lever->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
    // The button's first byte packs colour and player: 0x15 is colour 1 in the upper half and
    // InteractiveID 5 in the lower. The lever has 0x03 for colour 0 and player 3, then a byte for
    // "Activate". All three end in a two-byte count of extra outputs, here 0.
    const struct {
        ZBWiiPart* part;
        std::vector<uint8_t> tail;  // after the four-byte base record
    } cases[] = {
        {button, {0x15, 0, 0}},
        {lever, {0x03, 0x01, 0, 0}},
        {sensor, {0, 0}},
    };
    for (bool bigEndian : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.part->GetClass()->GetName()) + (bigEndian ? " big" : " little"));
            std::vector<uint8_t> bytes = RecordBytes(c.part, bigEndian);
            ASSERT_EQ(bytes.size(), 4 + c.tail.size());
            // One tail serves both byte orders: it consists of single bytes and a count of 0,
            // which look the same either way round. The four base bytes are left out here and
            // covered by the second writing below.
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), c.tail);
            ZBWiiPart* copy = scene.Spawn(c.part->GetClass()->GetName(), 2, 2);
            EXPECT_EQ(ReadRecordBytes(copy, bytes, bigEndian), 1);
            for (const char* key : {"Color", "InteractiveID", "Activate", "Loose"}) {
                // All four keys are asked of every socket; one that lacks a key must give the same
                // answer in the original and in the copy.
                EXPECT_EQ(copy->GetCustomizeValue(FName(key)), c.part->GetCustomizeValue(FName(key))) << key;
            }
            // Writing the copy must give the whole record again, base bytes included, which also
            // covers what the four keys do not show.
            EXPECT_EQ(RecordBytes(copy, bigEndian), bytes);
            // The copy is removed because the next one is spawned in the same cell.
            copy->Destroy(1);
        }
    }
    // Damaged tails: cut short (the archive fails, nothing changes), a
    // colour nibble of 15 (reduced), an "Activate" of 2 (kept: down), a
    // count of extra outputs far beyond the bytes.
    const struct {
        // An answer of 0 means nothing was applied: after {0x15, 0xFF, 0xFF} the colour is still
        // the default 4, although its byte could be read. With 0xF3 the record is accepted and
        // colour 15 wraps to 0. The count 0xFF, 0xFF asks for 65535 outputs that are not there.
        const char* className;
        std::vector<uint8_t> tail;
        int answer;
        int32_t color, activate;
    } damaged[] = {
        {"ZBWiiPowerSocketButton", {}, 0, 4, 0},
        {"ZBWiiPowerSocketButton", {0xF3, 0, 0}, 1, 0, 0},
        {"ZBWiiPowerSocketButton", {0x15, 0xFF, 0xFF}, 0, 4, 0},
        {"ZBWiiPowerSocketLever", {0x03}, 0, 4, 0},
        {"ZBWiiPowerSocketLever", {0xF0, 0x02, 0, 0}, 1, 0, 2},
        {"ZBWiiPowerSocketLever", {0x03, 0x01, 0xFF, 0xFF, 1}, 0, 4, 0},
        {"ZBWiiPowerSocketLight", {0}, 0, 0, 0},
        {"ZBWiiPowerSocketLight", {0xFF, 0xFF}, 0, 0, 0},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.className + std::string(" ") + std::to_string(d.tail.size()));
        ZBWiiPart* part = scene.Spawn(d.className, 2, 2);
        // Each record starts with the same valid four-byte base in little-endian order, so the
        // outcome depends on the tail alone.
        std::vector<uint8_t> bytes = {4, 5, 0, 0};
        bytes.insert(bytes.end(), d.tail.begin(), d.tail.end());
        EXPECT_EQ(ReadRecordBytes(part, bytes, false), d.answer);
        if (std::string(d.className) != "ZBWiiPowerSocketLight") {
            EXPECT_EQ(part->GetCustomizeValue(FName("Color")), d.color);
        }
        if (std::string(d.className) == "ZBWiiPowerSocketLever") {
            auto* lever = static_cast<ZBWiiPowerSocketLever*>(part);
            EXPECT_EQ(lever->GetActivate(), d.activate);
            // A stored "Activate" of 2 is kept as 2, unlike the 1 that Customize would make of it,
            // and any value other than 0 means down.
            EXPECT_EQ(lever->GetDirection() != 0, d.activate != 0);
        }
        // Whatever the count claimed, the socket must still have its two own slots and no more.
        EXPECT_EQ(part->GetConnectSlotCount(), 2);
        part->Destroy(1);
    }
}

// The level of the three sockets written by the game's writer into a level
// file and read back by its reader into a fresh scene; the same file taken
// apart by the levels tool, written as JSON and back, gives the same bytes.
TEST(PowerSocketSwitchesTest, TheSocketsComeBackFromTheGamesLevelFileAndTheLevelToolsJson) {
    // Declared outside the block because they outlive the first scene: the second scene is built
    // from the text and compared with the bytes. The button's position is copied out for the same
    // reason.
    std::vector<uint8_t> written;
    std::string json;
    FVector3 buttonAt;
    {
        SwitchScene scene;
        ZBWiiPowerSocketButton* button = scene.Button(10, 10);
        ZBWiiPowerSocketLever* lever = scene.Lever(20, 10);
        ZBWiiPowerSocketLight* sensor = scene.Sensor(30, 10);
        ZBWiiLightBulb* bulb = scene.Bulb(16, 10);
        scene.Cable(button, bulb, 13, 10);
        button->Customize(FName("Color"), ZBWiiPart::CustomizeValue{1});
        button->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
        lever->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
        lever->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{3});
        lever->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
        sensor->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
        buttonAt = button->GetPosition();
        written = LevelFileBytes(scene, "switches.zbl");
        ASSERT_FALSE(written.empty());
        ZBLevelFile file;
        std::string error;
        int fault = -1;
        ASSERT_TRUE(file.Parse(written, true, error, &fault)) << error << " (record " << fault << ")";
        json = file.ToJson();
        ZBLevelFile again;
        ASSERT_TRUE(again.FromJson(json, error)) << error;
        // Bytes to records, to JSON and back to bytes must lose nothing. This also justifies
        // loading the second scene from the JSON below, as it stands for the very same file.
        EXPECT_EQ(again.Write(), written);
        for (const char* name : {"ZBWiiPowerSocketButton", "ZBWiiPowerSocketLever", "ZBWiiPowerSocketLight"}) {
            EXPECT_NE(json.find(name), std::string::npos) << name;
        }
    }
    SwitchScene scene;
    ASSERT_TRUE(scene.LoadLevelJson(json));
    // The parts are looked up by class name, which is unambiguous because the level holds one of
    // each of these four.
    auto* button = static_cast<ZBWiiPowerSocketButton*>(scene.Find("ZBWiiPowerSocketButton"));
    auto* lever = static_cast<ZBWiiPowerSocketLever*>(scene.Find("ZBWiiPowerSocketLever"));
    auto* sensor = static_cast<ZBWiiPowerSocketLight*>(scene.Find("ZBWiiPowerSocketLight"));
    auto* bulb = static_cast<ZBWiiLightBulb*>(scene.Find("ZBWiiLightBulb"));
    ASSERT_TRUE(button && lever && sensor && bulb);
    const struct {
        ZBWiiPart* part;
        const char* key;
        int32_t value;
    } kept[] = {
        {button, "Color", 1}, {button, "InteractiveID", 5}, {lever, "Color", 3},
        {lever, "InteractiveID", 3}, {lever, "Activate", 1}, {sensor, "Loose", 1},
    };
    for (const auto& k : kept) {
        EXPECT_EQ(k.part->GetCustomizeValue(FName(k.key)), k.value) << k.part->GetClass()->GetName() << " " << k.key;
    }
    // The lever must already point down after loading, without a Start: reading its record sets
    // the direction as well as the setting.
    EXPECT_EQ(lever->GetDirection(), 1);
    EXPECT_EQ(button->GetPosition().x, buttonAt.x);
    EXPECT_EQ(button->GetPosition().y, buttonAt.y);
    // The cable joins the button and the bulb again: the button lights it.
    ZBWiiPart* cable = button->GetConnectSlotPart(0);
    // Slot 0 is the button's "Cable" output, so the part connected there has to be the cable from
    // the first scene.
    ASSERT_NE(cable, nullptr);
    EXPECT_EQ(cable->GetClass(), ZBWiiCable::StaticGetClass());
    // Written again, the level is the same file.
    EXPECT_EQ(LevelFileBytes(scene, "again.zbl"), written);
}

// ---- repeated runs -----------------------------------------------------------------------

TEST(PowerSocketSwitchesTest, TwoRunsOfALevelOfSwitchesAreBitIdentical) {
    // One scene holds all three sockets, each with a bulb of its own, so a single trace covers
    // their switching together.
    SwitchScene scene;
    scene.Box();
    ZBWiiPowerSocketButton* button = scene.Button(20, 4);
    ZBWiiPowerSocketLever* lever = scene.Lever(36, 4);
    ZBWiiPowerSocketLight* sensor = scene.Sensor(52, 4);
    ZBWiiLightBulb* bulbs[3] = {scene.Bulb(26, 4), scene.Bulb(42, 4), scene.Bulb(58, 4)};
    scene.Cable(button, bulbs[0], 23, 4);
    scene.Cable(lever, bulbs[1], 39, 4);
    scene.Cable(sensor, bulbs[2], 55, 4);
    // This bulb is 6 cells above the sensor: 1.5 + 0.05 - 0.55 = 1.0 from the receiver, nearer
    // than the 1.5 that is enough in the sensor's own test.
    scene.LitBulb(52, 10);
    const FVector2 top = ButtonTop(button);
    // The crate starts a full unit above the button and the ball well above the lever, so both
    // fall during the run and the traces contain the switching, not just a settled state.
    scene.LooseBox(FVector2(top.x, top.y + 1.0f), FVector2(0.25f, 0.25f), 4.0f);
    const FVector3 at = lever->GetPosition();
    scene.LooseBall(FVector2(at.x, at.y + 2.0f), 0.2f, 8.0f);
    // The function below captures these by reference and sets them in either run. Equal traces
    // carry the result to the other run, since the output level and the direction are part of
    // every row.
    bool buttonOn = false, leverDown = false;
    scene.after = [&](PartTraceRow& row) {
        row.Add(button->GetOutputLevel());
        row.Add(lever->GetOutputLevel());
        row.Add(sensor->GetOutputLevel());
        row.Add(uint32_t(High(button->GetLogicOut(0))));
        row.Add(uint32_t(High(lever->GetLogicOut(0))));
        row.Add(uint32_t(High(sensor->GetLogicOut(0))));
        row.Add(lever->GetLeverAngle());
        row.Add(lever->GetDirection());
        for (ZBWiiLightBulb* bulb : bulbs) row.Add(bulb->GetLampState());
        buttonOn = buttonOn || button->GetOutputLevel() != 0.0f;
        leverDown = leverDown || lever->GetDirection() != 0;
    };
    // Both runs use the same scene. Anything the first leaves behind, such as a moved crate or a
    // flipped lever, would show as a difference in the second.
    const PartTrace first = scene.Run(90);
    const PartTrace second = scene.Run(90);
    EXPECT_EQ(first, second) << first.Difference(second);
    // The runs did switch: the crate pressed the button, the ball flipped the lever.
    EXPECT_TRUE(buttonOn);
    EXPECT_TRUE(leverDown);
}

}  // namespace zbwiipowersocketswitchestest
