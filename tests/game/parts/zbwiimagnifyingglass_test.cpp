// The magnifying glass from the disc's storage in the part scene: built with
// both models, the lens pivot, its receivers, hot spots, lens and info
// output; the light of each side judged from its receiver's entries (the
// threshold, the 45 degrees, the last entry) into burning hot spots and shown
// cones; a lit bulb focused onto a fire receiver through the real light and
// fire systems; the model switch and the rotation hand-over; laser beams
// through the lens on the real laser system; the joints gone after a stop
// and a destroy; the record in both byte orders; repeated runs bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/render/wiishader.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiilightbulb.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiimagnifyingglass.h"
#include "game/parts/zbwiipowersocket.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilaservalue.h"
#include "game/systems/zbwiilightvalue.h"
#include "support/game/laserdouble.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiimagnifyingglasstest {

using V = ZBWiiSystemValue;
using G = ZBWiiMagnifyingGlass;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDt = 1.0f / 60.0f;

// Scene for the glass tests, run under normal gravity unless a test asks for another kind. Its
// constructor takes in the disc storages for the glass and for the bulb, socket, cable and wire
// used with it, so a test can spawn these parts straight away.
struct GlassScene : PartScene {
    explicit GlassScene(uint32_t gravity = VURorAvuveDezi::GRAVITY_NORMAL) : PartScene(gravity) {
        for (const char* path : {"Parts/magnifyingglass.ovs", "Parts/lightbulb.ovs", "Parts/powersocket.ovs",
                                 "Parts/cable.ovs", "Parts/logicwire.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // Gives null when the spawn fails, which is why callers assert on the result before they use
    // it. The glass is left fixed; a test that wants the interactive one sets "InteractiveID"
    // afterwards.
    ZBWiiMagnifyingGlass* Glass(float x, float y) {
        auto* glass = static_cast<ZBWiiMagnifyingGlass*>(Spawn("ZBWiiMagnifyingGlass", 32, 8));
        if (glass) glass->SetPosition(FVector3(x, y, 0.0f));
        return glass;
    }
    // A connection has two halves, and each part must be told about it separately with its own
    // slot first and the other's second. Both calls have to return 1, or the test fails here
    // rather than later for lack of power.
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        EXPECT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    // A bulb lit by a wall socket through a cable; the cable's end is
    // returned in *cable.
    ZBWiiLightBulb* LitBulb(float x, float y, ZBWiiCable** cable) {
        auto* bulb = static_cast<ZBWiiLightBulb*>(Spawn("ZBWiiLightBulb", 32, 8));
        auto* socket = static_cast<ZBWiiPowerSocket*>(Spawn("ZBWiiPowerSocket", 8, 40));
        *cable = static_cast<ZBWiiCable*>(Spawn("ZBWiiCable", 12, 40));
        // Only the bulb is placed, because its position decides which receiver of the glass it
        // lights. The socket and cable stay where they were spawned and matter only through their
        // connections.
        bulb->SetPosition(FVector3(x, y, 0.0f));
        // Power runs from the socket's slot 0 into the cable's plug slot, and from the cable's end
        // slot into slot 0 of the bulb. A test darkens the bulb by undoing this second joint.
        Join(socket, 0, *cable, (*cable)->GetPlugSlot());
        Join(*cable, (*cable)->GetEndSlot(), bulb, 0);
        return bulb;
    }
};

// Reads the alpha a cone is drawn with from the w of its shader's diffuse colour. It gives -1 when
// the part is not found or its shader is of another class; no expected alpha is near that, so the
// check fails instead of following a null pointer.
float FocusAlpha(ZBWiiPart* part, int32_t modelPart) {
    FModelInstance::Part* found = part->GetModelInstance()->GetPart(0, modelPart);
    FWiiShader* shader = found ? cast<FWiiShader>(found->GetShader()) : nullptr;
    return shader ? shader->GetDiffuseColor().w : -1.0f;
}
// Looks at the reached bit alone, since a hot spot also carries SHAPE_ACTIVE whether it burns or
// not.
bool Burning(const V::Shape* spot) { return (spot->GetShapeFlags() & V::SHAPE_REACHED) != 0; }
// The record belongs to the receiver's shape and is only borrowed here. Side 0 is the -x side of
// the lens and side 1 the +x side.
ZBWiiLightValue::ReceiverData* Record(ZBWiiMagnifyingGlass* glass, int side) {
    return static_cast<ZBWiiLightValue::ReceiverData*>(glass->GetReceiver(side)->GetShapeData());
}
// Puts an entry into a receiver's record by hand, so the glass can be judged without a light
// source. The two lists run in parallel, so both must grow by one each time.
void Arrive(ZBWiiMagnifyingGlass* glass, int side, float intensity, float degrees) {
    ZBWiiLightValue::ReceiverData* record = Record(glass, side);
    // The direction for 0 degrees points away from the lens on the side in question: (-1, 0) for
    // side 0 and (1, 0) for side 1. Turned by 180 degrees, side 0 gets (1, 0), which counts as
    // light from behind.
    const FVector2 axis(side ? 1.0f : -1.0f, 0.0f);
    record->Intensities.PushBack(intensity);
    record->Directions.PushBack(ZBWiiDragTurn::Rotated(axis, degrees * kPi / 180.0f));
}
// Reads the rotation step out of a little-endian record, where it lies in bytes 4 and 5 with the
// low byte first: 03 00 gives 3. A record too short to hold it gives 0xFFFF, which no test
// expects.
uint16_t StoredStep(ZBWiiPart* part) {
    const std::vector<uint8_t> bytes = RecordBytes(part, false);
    return bytes.size() >= 6 ? uint16_t(bytes[4] | (bytes[5] << 8)) : 0xFFFF;
}
// The angle about z, which holds only while the part is turned about that axis alone. For a
// quarter turn z and w are both 0.7071, atan2 gives pi/4, and doubling it gives pi/2.
float Heading(ZBWiiPart* part) {
    const FQuaternion& q = part->GetRotation();
    return 2.0f * std::atan2(q.z, q.w);
}

// ---- built from the disc -----------------------------------------------------------------

TEST(MagnifyingGlassTest, IsBuiltFixedWithItsLensPivotReceiversHotSpotsLensAndInfoOutput) {
    GlassScene scene;
    ZBWiiMagnifyingGlass* glass = scene.Glass(0.0f, 3.0f);
    ASSERT_NE(glass, nullptr);
    ASSERT_NE(glass->GetFixedModel(), nullptr);
    ASSERT_NE(glass->GetInteractiveModel(), nullptr);
    // Nothing has set "InteractiveID" yet, so this is the state of a freshly spawned glass: the
    // fixed model in use and the entity static.
    EXPECT_FALSE(glass->IsInteractive());
    EXPECT_EQ(glass->GetModel(), glass->GetFixedModel());
    EXPECT_TRUE(glass->GetEntityFlags() & FEntity::FLAG_STATIC);
    // Its own skeleton and set-up: the holder static, the lens pinned at
    // the lens bone's x with both limits 0.
    ASSERT_NE(glass->GetSkeleton(), nullptr);
    EXPECT_EQ(glass->GetFixedInstance()->GetSkeleton(), glass->GetSkeleton());
    FPhysicsSetup* setup = glass->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(glass->GetFixedInstance()->GetPhysicsSetup(), setup);
    ASSERT_EQ(setup->GetBodyCount(), 2);
    EXPECT_EQ(setup->GetBodyFlags(0) & FPhysicsSetup::BODY_STATIC, uint32_t(FPhysicsSetup::BODY_STATIC));
    EXPECT_EQ(setup->GetBodyFlags(1) & FPhysicsSetup::BODY_STATIC, 0u);
    ASSERT_EQ(setup->GetJointCount(), 1);
    const auto* pivot = static_cast<const FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0));
    ASSERT_EQ(pivot->Type, FPhysicsSetup::JOINT_REVOLUTE);
    EXPECT_EQ(pivot->BodyIndices[0], 0);
    EXPECT_EQ(pivot->BodyIndices[1], 1);
    EXPECT_EQ(pivot->Anchors[0].x, glass->GetLensBoneRest().m[0][3]);
    EXPECT_EQ(pivot->Anchors[0].y, 0.0f);
    EXPECT_TRUE(pivot->JointFlags & FPhysicsSetup::JOINT_LIMITS);
    EXPECT_EQ(pivot->LowerLimit, 0.0f);
    EXPECT_EQ(pivot->UpperLimit, 0.0f);
    // The model's own set-up still has no joint, so the pivot found above exists only in the
    // set-up that belongs to this glass.
    EXPECT_EQ(glass->GetFixedModel()->GetPhysicsSetup()->GetJointCount(), 0);

    // Values: two light receivers, two hot spots, the lens, the info output.
    EXPECT_EQ(glass->GetLightValue()->GetReceiverShapeCount(), 2);
    // Light only enters the glass and heat only leaves it, so the light value has no sources and
    // the fire value no receivers.
    EXPECT_EQ(glass->GetLightValue()->GetSourceShapeCount(), 0);
    EXPECT_EQ(glass->GetFireValue()->GetSourceShapeCount(), 2);
    EXPECT_EQ(glass->GetFireValue()->GetReceiverShapeCount(), 0);
    for (int side : {0, 1}) {
        EXPECT_EQ(glass->GetReceiver(side)->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
        EXPECT_NE(Record(glass, side), nullptr);
        EXPECT_EQ(glass->GetHotSpot(side)->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
        EXPECT_EQ(glass->GetHotSpot(side)->GetRadius(), 0.5f);
    }
    // Unlike the hot spots, the lens carries the reached flag from the start. In the fixed glass
    // it hangs on bone 1, the body that turns on the pivot.
    EXPECT_EQ(glass->GetLens()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE | V::SHAPE_REACHED));
    EXPECT_EQ(glass->GetLens()->GetBoneID(), 1);
    EXPECT_EQ(glass->GetLens()->GetShapeID(), 0);
    ASSERT_EQ(glass->GetConnectSlotCount(), 1);
    EXPECT_EQ(glass->GetConnectSlotSystem(0), FName("Info"));
    EXPECT_EQ(glass->GetInfoOutTag(), glass->GetFixedModel()->FindTag(FName("InfoOut")));

    // The cones show at alpha 0.6 while edited and are never picked.
    for (int side : {0, 1}) {
        ASSERT_GE(glass->GetFocusMesh(side), 0);
        EXPECT_TRUE(ModelPartDrawn(glass, glass->GetFocusMesh(side)));
        EXPECT_NEAR(FocusAlpha(glass, glass->GetFocusMesh(side)), 0.6f, 1e-6f);
        EXPECT_FALSE(glass->GetFixedModel()->GetPart(0, glass->GetFocusMesh(side))->GetPartFlags() &
                     ZBWiiPart::MODEL_PART_PICKABLE);
    }
    ASSERT_GE(glass->GetRingMesh(), 0);
    // Colour 4 is what a new glass wears; the ring must hold that very shader object, not merely
    // one that looks the same.
    EXPECT_EQ(glass->GetModelInstance()->GetPart(0, glass->GetRingMesh())->GetShader(), glass->GetColorShader(4));
    EXPECT_EQ(glass->GetRotationGridSize(), 15.0f);
    EXPECT_EQ(glass->GetAngularDamping(), 0.1f);
    EXPECT_TRUE(glass->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
    EXPECT_NE(glass->GetDescription(), nullptr);

    // Running, the cones hide at alpha 1; after the run they show again.
    scene.Start();
    EXPECT_FALSE(ModelPartDrawn(glass, glass->GetFocusMesh(0)));
    EXPECT_NEAR(FocusAlpha(glass, glass->GetFocusMesh(0)), 1.0f, 1e-6f);
    scene.Stop();
    EXPECT_TRUE(ModelPartDrawn(glass, glass->GetFocusMesh(1)));
    // A run must not leave the instance on some other skeleton, because the lens angle set while
    // editing is written into the glass's own one.
    EXPECT_EQ(glass->GetFixedInstance()->GetSkeleton(), glass->GetSkeleton());
}

// ---- focusing ----------------------------------------------------------------------------

TEST(MagnifyingGlassTest, EachSideBurnsTheOppositeHotSpotByItsLastEntryAbove40From45Degrees) {
    struct Entry {
        int side;
        float intensity, degrees;
    };
    // The rows run in order on one glass, so each also checks that the previous result is dropped:
    // the row at 46 degrees must put out the spot lit by the row at 45. A later 10 overrides an
    // earlier 90, but an entry of 0.0005 or one from 60 degrees is passed over and the 90 still
    // counts.
    const struct {
        const char* name;
        std::vector<Entry> entries;
        // These name the hot spot that burns, not the side the light came from: an entry on side 0
        // sets burnPos, one on side 1 burnNeg.
        bool burnNeg, burnPos;
    } cases[] = {
        {"40 on the -x side", {{0, 40.0f, 0.0f}}, false, false},
        {"40.5 on the -x side", {{0, 40.5f, 0.0f}}, false, true},
        {"50 on the +x side", {{1, 50.0f, 0.0f}}, true, false},
        {"from 45 degrees off", {{0, 50.0f, 45.0f}}, false, true},
        {"from 46 degrees off", {{0, 50.0f, 46.0f}}, false, false},
        {"from -44 degrees off", {{1, 50.0f, -44.0f}}, true, false},
        {"from behind", {{0, 90.0f, 180.0f}}, false, false},
        {"90 then 10", {{0, 90.0f, 0.0f}, {0, 10.0f, 0.0f}}, false, false},
        {"10 then 90", {{0, 10.0f, 0.0f}, {0, 90.0f, 0.0f}}, false, true},
        {"90 then a trace", {{0, 90.0f, 0.0f}, {0, 0.0005f, 0.0f}}, false, true},
        {"90 then one from 60 degrees", {{0, 90.0f, 0.0f}, {0, 10.0f, 60.0f}}, false, true},
        {"no number", {{0, NAN, 0.0f}}, false, false},
        {"both sides", {{0, 60.0f, 10.0f}, {1, 70.0f, -10.0f}}, true, true},
        {"nothing", {}, false, false},
    };
    GlassScene scene;
    ZBWiiMagnifyingGlass* glass = scene.Glass(0.0f, 3.0f);
    ASSERT_NE(glass, nullptr);
    scene.Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Entry& e : c.entries) Arrive(glass, e.side, e.intensity, e.degrees);
        // Ticking the glass directly, without a scene step, leaves the entries pushed by hand as
        // the only input to be judged.
        glass->Tick(kDt, nullptr, 0);
        // The -x side's light burns the +x hot spot and shows Focus2.
        EXPECT_EQ(Burning(glass->GetHotSpot(0)), c.burnNeg);
        EXPECT_EQ(Burning(glass->GetHotSpot(1)), c.burnPos);
        EXPECT_EQ(ModelPartDrawn(glass, glass->GetFocusMesh(0)), c.burnNeg);
        EXPECT_EQ(ModelPartDrawn(glass, glass->GetFocusMesh(1)), c.burnPos);
        // Each tick judges only what arrived since the last.
        EXPECT_EQ(Record(glass, 0)->Intensities.GetCount(), 0);
        // One list is checked on each side. Emptying only one of the two lists would leave
        // intensities paired with the wrong directions in the next tick.
        EXPECT_EQ(Record(glass, 1)->Directions.GetCount(), 0);
    }
    // The receivers and hot spots lie on the lens axis, 0.2 and 1 away.
    const FMatrix4& neg = glass->GetReceiver(0)->GetTransform();
    const FMatrix4& spot = glass->GetHotSpot(1)->GetTransform();
    EXPECT_NEAR(neg.m[0][3], glass->GetPosition().x - 0.2f, 1e-4f);
    EXPECT_NEAR(spot.m[0][3], glass->GetPosition().x + 1.0f, 1e-4f);
    EXPECT_NEAR(spot.m[1][3], glass->GetPosition().y, 1e-4f);
    // Hidden, it still forgets what reached it in every tick.
    glass->Show(0);
    // The hidden glass gets an entry strong enough to burn. Were it kept, it would be judged on a
    // later tick after the glass is shown again, although its light was long gone.
    Arrive(glass, 0, 90.0f, 0.0f);
    glass->Tick(kDt, nullptr, 0);
    EXPECT_EQ(Record(glass, 0)->Intensities.GetCount(), 0);
    glass->Show(1);
    scene.Stop();
    // Stopped: out, emptied, the editing look back.
    EXPECT_EQ(glass->GetHotSpot(0)->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    EXPECT_TRUE(ModelPartDrawn(glass, glass->GetFocusMesh(0)));
}

TEST(MagnifyingGlassTest, ALitBulbFocusedThroughTheLensHeatsAFireReceiverWhileLitAndNotAfter) {
    GlassScene scene;
    scene.Box();
    ZBWiiMagnifyingGlass* glass = scene.Glass(0.0f, 3.0f);
    ASSERT_NE(glass, nullptr);
    ZBWiiCable* cable = nullptr;
    // The bulb stands 1.2 to the left of the glass, so its light reaches the -x receiver and the
    // hot spot at x = 1 should burn. That is where the first fire receiver is placed.
    ZBWiiLightBulb* bulb = scene.LitBulb(-1.2f, 3.0f, &cable);
    ASSERT_TRUE(bulb && cable);
    // The fire receiver: a circle at the +x hot spot, and one far away.
    ZBWiiFireValue::Data* heats[2] = {};
    // The hot spot has radius 0.5 and each receiver 0.2, so they can touch up to 0.7 apart. The
    // receiver at x = 1 lies on the spot, while the one at x = 5 is 4 away and must stay cold.
    const float at[2] = {1.0f, 5.0f};
    for (int i = 0; i < 2; i++) {
        ZBWiiPart* part = scene.Spawn("ZBWiiTestPart", 32, 40);
        // The test drops its own reference to each object once it has handed it on. The pointers
        // in heats are read until the end, so they rely on the shape keeping its data, the value
        // its shape and the part its value.
        auto* value = new (part, FName::NONE, FName::NONE, 0) ZBWiiFireValue();
        part->AddSystemValue(FName("FireSystem"), value);
        value->Release();
        auto* shape = new V::CircleShape();
        FMatrix4 place;
        FtMatrixTranslation(&place, at[i], 3.0f, 0.0f);
        shape->SetTransform(place);
        shape->SetRadius(0.2f);
        shape->SetShapeFlags(V::SHAPE_ACTIVE);
        heats[i] = new ZBWiiFireValue::Data();
        shape->SetShapeData(heats[i]);
        heats[i]->Release();
        value->AddReceiverShape(shape);
        shape->Release();
    }
    scene.Start();
    float heatWhileLit = 0.0f;
    for (int i = 0; i < 30; i++) {
        scene.Step();
        // The first 10 steps are left out of the judgement, giving power and light time to come
        // through the chain. The remaining 20 must find the lamp on every time.
        if (i >= 10) {
            EXPECT_TRUE(bulb->GetLampState()) << "step " << i;
            // Heat is summed because the test asks only that some arrives while the bulb is lit,
            // not that each step shows it. The far receiver, in contrast, must read exactly 0 in
            // every one of these steps.
            heatWhileLit += heats[0]->Heat;
            EXPECT_EQ(heats[1]->Heat, 0.0f);
        }
    }
    EXPECT_GT(heatWhileLit, 0.0f);
    EXPECT_TRUE(ModelPartDrawn(glass, glass->GetFocusMesh(1)));
    // The cable let go: the bulb goes dark, the hot spot out.
    cable->Disconnect(cable->GetEndSlot());
    // Both halves were made separately in Join, so both are undone separately. Leaving one would
    // have a part still pointing at a neighbour that has let go.
    bulb->Disconnect(0);
    // The loss of power gets 5 steps to reach the bulb and the glass; after that the heat must be
    // exactly 0 in each of 10 further steps.
    for (int i = 0; i < 5; i++) scene.Step();
    EXPECT_FALSE(bulb->GetLampState());
    for (int i = 0; i < 10; i++) {
        scene.Step();
        EXPECT_EQ(heats[0]->Heat, 0.0f);
    }
    EXPECT_FALSE(Burning(glass->GetHotSpot(1)));
    EXPECT_FALSE(ModelPartDrawn(glass, glass->GetFocusMesh(1)));
    scene.Stop();
}

// ---- models and rotation -----------------------------------------------------------------

TEST(MagnifyingGlassTest, PlayersSwitchTheModelAndHandTheRotationBetweenLensAndPart) {
    GlassScene scene;
    ZBWiiMagnifyingGlass* glass = scene.Glass(0.0f, 3.0f);
    ASSERT_NE(glass, nullptr);
    // Fixed: 45 degrees turn the lens three steps, the part not at all.
    glass->RotateTo(-kPi / 4.0f);
    // One step is 15 degrees, so 45 degrees make step 3. The sign turns over on the way: RotateTo
    // takes -pi/4 and the lens angle comes out as +pi/4.
    EXPECT_EQ(glass->GetRotationStep(), 3u);
    EXPECT_NEAR(glass->GetLensAngle(), kPi / 4.0f, 1e-6f);
    EXPECT_NEAR(Heading(glass), 0.0f, 1e-6f);
    FMatrix4 turn, expected;
    FtMatrixRotationZ(&turn, kPi / 4.0f);
    FtMatrixMultiply(&expected, &turn, &glass->GetLensBoneRest());
    // A right angle in the getter would not show that the lens itself has moved, so the bone is
    // read back from the skeleton. It must equal the rest matrix combined with the turn, which
    // keeps the bone's offset in the holder.
    const FMatrix4 lens = ZBWiiSkeletalDevice::BoneLocal(glass->GetFixedInstance()->GetSkeleton(), 1);
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_NEAR(lens.m[r][c], expected.m[r][c], 1e-6f);
    }
    EXPECT_EQ(StoredStep(glass), 3);

    // The rows are applied one after another to the same glass, so they cover going from fixed to
    // interactive, back again, and from one interactive mask to another. Step and lens angle must
    // come through each change untouched.
    const struct {
        int32_t players;
        bool interactive;
        // The same 45 degrees show up here only while the whole part is turned. Made fixed, the
        // holder goes back upright and the lens alone keeps the angle.
        float heading;  // the part's
        uint32_t step;  // the rotation step
        float lens;     // the lens's angle in its holder
    } switches[] = {
        {2, true, kPi / 4.0f, 3, kPi / 4.0f},
        {0, false, 0.0f, 3, kPi / 4.0f},
        {5, true, kPi / 4.0f, 3, kPi / 4.0f},
        {0x15, true, kPi / 4.0f, 3, kPi / 4.0f},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(testing::Message() << "InteractiveID " << s.players);
        CustomizeKey(glass, "InteractiveID", s.players);
        EXPECT_EQ(glass->IsInteractive(), s.interactive);
        EXPECT_EQ(glass->GetModel(), s.interactive ? static_cast<FModel*>(glass->GetInteractiveModel())
                                                   : static_cast<FModel*>(glass->GetFixedModel()));
        EXPECT_EQ((glass->GetEntityFlags() & FEntity::FLAG_STATIC) != 0, !s.interactive);
        // The interactive model is a single body, so its lens hangs on no bone, given as -1. The
        // fixed model has it on bone 1.
        EXPECT_EQ(glass->GetLens()->GetBoneID(), s.interactive ? -1 : 1);
        EXPECT_NEAR(Heading(glass), s.heading, 1e-5f);
        EXPECT_EQ(glass->GetRotationStep(), s.step);
        EXPECT_NEAR(glass->GetLensAngle(), s.lens, 1e-6f);
        EXPECT_EQ(StoredStep(glass), s.step);
        // The ring of the model in use wears the colour; its cones show.
        EXPECT_EQ(glass->GetModelInstance()->GetPart(0, glass->GetRingMesh())->GetShader(), glass->GetColorShader(4));
        EXPECT_TRUE(ModelPartDrawn(glass, glass->GetFocusMesh(0)));
    }
    // Colour 3 and players 5: the byte 0x35 after the step.
    CustomizeKey(glass, "Color", 3);
    CustomizeKey(glass, "InteractiveID", 5);
    std::vector<uint8_t> bytes = RecordBytes(glass, false);
    ASSERT_GE(bytes.size(), 7u);
    // The byte follows the two step bytes at 4 and 5. Players take the low four bits and the
    // colour the high four, so 3 and 5 give 0x35.
    EXPECT_EQ(bytes[6], 0x35);
    // A colour beyond the five shaders is reduced by remainder instead of being refused: 12 leaves
    // 2.
    CustomizeKey(glass, "Color", 12);
    EXPECT_EQ(glass->GetColor(), 2);
}

TEST(MagnifyingGlassTest, RecordsComeBackInBothByteOrdersAndAnInteractiveGlassTurned) {
    GlassScene scene;
    ZBWiiMagnifyingGlass* saved = scene.Glass(0.0f, 3.0f);
    ASSERT_NE(saved, nullptr);
    CustomizeKey(saved, "InteractiveID", 3);
    CustomizeKey(saved, "Color", 1);
    // Two steps of 15 degrees, given with a minus sign as in the fixed case; being interactive,
    // the whole part turns here.
    saved->RotateTo(-2.0f * 15.0f * kPi / 180.0f);
    ASSERT_EQ(saved->GetRotationStep(), 2u);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const std::vector<uint8_t> bytes = RecordBytes(saved, big);
        // Every round reads into a freshly spawned glass, which starts fixed, in colour 4 and
        // unturned, so each value checked below must have come from the record.
        ZBWiiMagnifyingGlass* loaded = scene.Glass(3.0f, 3.0f);
        ASSERT_EQ(ReadRecordBytes(loaded, bytes, big), 1);
        EXPECT_TRUE(loaded->IsInteractive());
        EXPECT_EQ(loaded->GetColor(), 1);
        EXPECT_EQ(loaded->GetPartInteractiveFlags(), 3u);
        EXPECT_EQ(loaded->GetRotationStep(), 2u);
        EXPECT_NEAR(Heading(loaded), Heading(saved), 1e-5f);
        EXPECT_EQ(loaded->GetModelInstance()->GetPart(0, loaded->GetRingMesh())->GetShader(), loaded->GetColorShader(1));
    }
    // A fixed glass comes back with its lens turned and its holder upright.
    CustomizeKey(saved, "InteractiveID", 0);
    // Saving after the switch matters: the 30 degrees have passed from the part to the lens by
    // now, so the record describes a turned lens in an upright holder.
    const std::vector<uint8_t> fixed = RecordBytes(saved, false);
    ZBWiiMagnifyingGlass* loaded = scene.Glass(3.0f, 3.0f);
    ASSERT_EQ(ReadRecordBytes(loaded, fixed, false), 1);
    EXPECT_FALSE(loaded->IsInteractive());
    EXPECT_NEAR(loaded->GetLensAngle(), saved->GetLensAngle(), 1e-6f);
    EXPECT_NEAR(Heading(loaded), 0.0f, 1e-6f);
    // A colour nibble of 9 is colour 4; a record cut short fails and keeps
    // what was there.
    std::vector<uint8_t> bytes = fixed;
    // The low four bits are 0, so the glass stays fixed, and the high four hold 9. The remainder
    // over five colours is 4.
    bytes[6] = 0x90;
    ASSERT_EQ(ReadRecordBytes(loaded, bytes, false), 1);
    EXPECT_EQ(loaded->GetColor(), 4);
    bytes[6] = 0x03;
    // Bytes 0 to 5 remain, so the step is still there but the byte with players and colour is
    // missing. The read must fail and leave the colour 4 of the previous read in place.
    bytes.resize(6);
    EXPECT_EQ(ReadRecordBytes(loaded, bytes, false), 0);
    EXPECT_FALSE(loaded->IsInteractive());
    EXPECT_EQ(loaded->GetColor(), 4);
}

// ---- laser -------------------------------------------------------------------------------

TEST(MagnifyingGlassTest, ABeamThroughTheLensGoesStraightOnAlongItsNormalAndIsBentObliquely) {
    // The lens's flat face: straight on; turned 30 degrees, the beam bends
    // by the refraction rule: -n turned clockwise by asin(sin 30 / 1.3).
    const float bent = kPi / 6.0f - std::asin(0.5f / 1.3f);
    // The bend works out as 30 - asin(0.5 / 1.3) = 30 - 22.6, about 7.4 degrees upwards. The fixed
    // and the interactive glass must give the same result, although one turns only its lens and
    // the other its whole body.
    const struct {
        const char* name;
        int32_t players;
        uint32_t lensStep;
        float degrees;  // the beam's direction after the lens
    } cases[] = {
        {"fixed, straight on", 0, 0, 0.0f},
        {"interactive, straight on", 1, 0, 0.0f},
        {"fixed, lens turned 30 degrees", 0, 2, bent * 180.0f / kPi},
        {"interactive, turned 30 degrees", 1, 2, bent * 180.0f / kPi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own scene, and gravity is off so that the interactive glass stays at
        // the beam's height of 4 instead of falling out of it.
        GlassScene scene(VURorAvuveDezi::GRAVITY_NONE);
        ZBWiiMagnifyingGlass* glass = scene.Glass(0.0f, 4.0f);
        ASSERT_NE(glass, nullptr);
        CustomizeKey(glass, "InteractiveID", c.players);
        glass->RotateTo(-kPi * float(c.lensStep) * 15.0f / 180.0f);
        ZBWiiPart* laser = scene.Block(FVector2(-4.0f, 4.0f), FVector2(0.1f, 0.1f));
        ZBWiiLaserValue::Emitter* emitter = LaserWorld::AddEmitter(laser, -3.8f, 4.0f, 0.0f);
        LaserWorld::Power(laser, 100.0f);
        scene.Block(FVector2(0.0f, 0.0f), FVector2(8.0f, 0.2f));
        // This wall stops the beam behind the lens and so gives the path its next point. Over
        // about 6 units a bend of 7.4 degrees climbs about 0.8, well within the wall's height.
        scene.Block(FVector2(6.0f, 4.0f), FVector2(0.2f, 8.0f));
        scene.Start();
        // Points gathered while starting are thrown away, so the path read below comes from the
        // one step that follows.
        emitter->PathPoints.SetCount(0);
        scene.Step();
        // The origin, the lens, then where the bent beam ends.
        ASSERT_GE(emitter->PathPoints.GetCount(), 3);
        // Point 0 is the emitter, point 1 the place where the beam meets the lens. The angle from
        // point 1 to point 2 is therefore the direction after bending.
        const FVector3 in = emitter->PathPoints[1];
        const FVector3 out = emitter->PathPoints[2];
        EXPECT_NEAR(in.y, 4.0f, 1e-3f);
        const float direction = std::atan2(out.y - in.y, out.x - in.x);
        EXPECT_NEAR(direction * 180.0f / kPi, c.degrees, 0.2f);
        scene.Stop();
    }
}

// ---- operated, joints and teardown -------------------------------------------------------

TEST(MagnifyingGlassTest, AnInteractiveGlassIsDraggedAndTurnedAndLeavesNoJointBehind) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed while held" : "let go");
        GlassScene scene(VURorAvuveDezi::GRAVITY_NONE);
        ZBWiiMagnifyingGlass* glass = scene.Glass(2.5f, 3.0f);
        ASSERT_NE(glass, nullptr);
        CustomizeKey(glass, "InteractiveID", 1);
        // The wire on the info output is there for the round that destroys the glass: a wire
        // attached to it must be marked destroyed along with it.
        auto* wire = static_cast<ZBWiiLogicWire*>(scene.Spawn("ZBWiiLogicWire", 36, 20));
        ASSERT_EQ(glass->Connect(0, 0, wire, ZBWiiPart::SLOT_CONNECTED), 1);
        ASSERT_EQ(wire->Connect(0, 0, glass, ZBWiiPart::SLOT_CONNECTED), 1);
        ZBWiiUserData* player = AttachUserData(scene.game, 0);
        ASSERT_NE(player, nullptr);
        // The glass is made the player's current part before the interaction starts, and the mask
        // 0x1 given there is the bit of this same player 0.
        player->SetPartCurrent(glass, -1);
        scene.Start();
        glass->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
        FMouseJoint2D* joint = glass->GetMouseJoint();
        ASSERT_NE(joint, nullptr);
        // An extra reference keeps the joint alive after the glass lets go of it, so that the
        // device can still be asked about it below. It is given back once that is done.
        joint->AddRef();
        EXPECT_EQ(joint->MaxForce, 400.0f);
        EXPECT_EQ(joint->GetBone2(), -1);
        FInputMap::EventArgs turn{};
        turn.Name = FName("IMMPointerRotation");
        turn.User = player->GetUser();
        // The target angle moves by twice the pointer's turn, so 0.5 gives 1.0.
        turn.Vector[2] = 0.5f;
        glass->EventCursorChanged(nullptr, &turn);
        EXPECT_NEAR(glass->GetTargetAngle(), 1.0f, 1e-6f);
        FInputMap::EventArgs move{};
        move.Name = FName("IMMPointerPosition");
        move.User = player->GetUser();
        // The move event leaves its vector at zero, so the same cursor position (0, 0) is
        // converted here to find where the glass ought to be pulled.
        const FVector2 goal =
            scene.game->GetWorldFromCursorPos(FVector2(0.0f, 0.0f), FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
        glass->EventCursorChanged(nullptr, &move);
        EXPECT_EQ(glass->GetGrabTarget().x, goal.x);
        for (int i = 0; i < 180; i++) scene.Step();
        EXPECT_LT(std::hypot(glass->GetPosition().x - goal.x, glass->GetPosition().y - goal.y), 0.2f);
        // Grabbed unturned, its (0, 1) is turned onto (0, 1) turned by minus
        // the target: a heading of -1, up to the last 8 degrees (1 - cosine
        // 0.01), where the torque stops.
        EXPECT_LT(std::fabs(Heading(glass) + 1.0f), 0.15f);
        if (destroy) {
            glass->Destroy(0);
            EXPECT_TRUE(wire->GetEntityFlags() & FEntity::FLAG_DESTROYED);
        } else {
            glass->InteractionStop();
        }
        EXPECT_EQ(glass->GetMouseJoint(), nullptr);
        // A result of 0 means the device had no such joint to remove, so the glass had already
        // taken it out, whichever way it was let go.
        EXPECT_EQ(scene.Physics()->RemoveJoint(joint), 0) << "the joint is still in the device";
        joint->Release();
        scene.Step();
        scene.Stop();
        DetachUserData();
    }
}

TEST(MagnifyingGlassTest, OnlyTheInteractiveGlassSoundsItsContactsCappedAt700) {
    GlassScene scene(VURorAvuveDezi::GRAVITY_NONE);
    ZBWiiMagnifyingGlass* glass = scene.Glass(0.0f, 4.0f);
    ASSERT_NE(glass, nullptr);
    ZBWiiPart* ball = scene.LooseBall(FVector2(4.0f, 4.0f), 0.2f);
    FTestSoundDevice* sound = scene.Sound();
    for (int32_t players : {0, 1}) {
        SCOPED_TRACE(players ? "interactive" : "fixed");
        CustomizeKey(glass, "InteractiveID", players);
        scene.Start();
        // The contact is handed to the glass directly and no step is run, so the sound can come
        // only from the values set here.
        ASSERT_EQ(scene.Physics()->SetLinearVelocity(glass, -1, FVector3(0.0f, -1.0f, 0.0f)), 1);
        FPhysicsDevice::Contact contact;
        contact.pOther = ball;
        // The interactive glass's single body; the fixed glass's lens.
        contact.OwnBody = players ? -1 : 1;
        contact.Position = glass->GetPosition();
        contact.Normal = FVector3(0.0f, 1.0f, 0.0f);
        contact.RelativeVelocity = FVector3(0.0f, -10.0f, 0.0f);
        glass->Contact(nullptr, &contact);
        const int voice = glass->GetBounceSample().Voice;
        // The fixed glass goes first, so its negative voice number shows that nothing has sounded
        // yet. The interactive one must then get a real channel.
        if (!players) {
            EXPECT_LT(voice, 0);
        } else {
            ASSERT_GE(voice, 0);
            // The loudness is a fraction of 700, here 100 / 700 or about 0.14, scaled by the
            // game's effects volume.
            EXPECT_NEAR(sound->m_Channels[voice].volume, 100.0f / 700.0f * scene.game->GetEffectsVolume(), 1e-5f);
            sound->FinishSound(voice);
        }
        scene.Stop();
    }
}

TEST(MagnifyingGlassTest, TwoRunsOfALitGlassAndABeamAreBitIdentical) {
    GlassScene scene;
    scene.Box();
    ZBWiiMagnifyingGlass* fixed = scene.Glass(-2.0f, 3.0f);
    ZBWiiMagnifyingGlass* free = scene.Glass(3.0f, 5.0f);
    ASSERT_TRUE(fixed && free);
    // One glass stays fixed beside a lit bulb while the other can move freely, so the trace covers
    // both focused light and a moving body.
    CustomizeKey(free, "InteractiveID", 1);
    ZBWiiCable* cable = nullptr;
    scene.LitBulb(-3.2f, 3.0f, &cable);
    ZBWiiPart* laser = scene.Block(FVector2(-6.0f, 3.1f), FVector2(0.1f, 0.1f));
    LaserWorld::AddEmitter(laser, -5.8f, 3.1f, 0.0f);
    LaserWorld::Power(laser, 100.0f);
    // The hot spots' flags join each row, so two runs that differ only in when a spot burns no
    // longer count as equal.
    scene.after = [fixed](PartTraceRow& row) {
        row.Add(fixed->GetHotSpot(0)->GetShapeFlags());
        row.Add(fixed->GetHotSpot(1)->GetShapeFlags());
    };
    const PartTrace first = scene.Run(120);
    // The second run uses the same scene, so it can match only if stopping the first one put
    // everything back as it was.
    const PartTrace second = scene.Run(120);
    EXPECT_EQ(first, second) << first.Difference(second);
    // In the second process the trace has been handed over at this point and the test ends. Going
    // on would have that process start yet another one.
    if (PartScene::HandedToParent(first)) return;
    const PartTrace other = PartScene::SecondProcessTrace();
    // Two runs in one process can agree and still depend on memory addresses or on state set up at
    // launch; comparing with a separate process brings that to light.
    EXPECT_EQ(first, other) << first.Difference(other);
}

}  // namespace zbwiimagnifyingglasstest
