// The helicopter from the disc's storage. On the recording devices: the
// flight's pushes (hover with and without a load, the steering dead band,
// the righting and steering torques with the fade, zero gravity, the self
// flight) and how a step gives them to every body; the rotors in the
// editor with no wind, sound or force; the engine with the operation; the
// flight statistic; the record of a flipped helicopter and its damaged
// forms. In the part scene on the real physics device: the candidate
// search, the line of sight, the rope built in the step after the press
// and carrying a part, the output for any part or only for wired ones, the
// drop, the end of the operation, the hook slot made once a run, the level
// stopped and the helicopter destroyed while it carries, runs alike twice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/storage.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiihelicopter.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiimonstertruck.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/gameharness.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiihelicoptertest {

using H = ZBWiiHelicopter;
constexpr float kPi = 3.14159265f;
constexpr float kDt = 1.0f / 60.0f;

// Reads a whole file below the built disc directory in chunks of 4096 bytes; a read of 0 bytes
// ends the loop. A file that can't be opened records a failure but does not stop the test: the
// caller gets an empty vector, and the storage load that follows reports the path once more.
std::vector<uint8_t> ReadDisc(const char* path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen((std::string(ORVIX_DISC_DIR) + "/" + path).c_str(), "rb");
    EXPECT_NE(file, nullptr) << "the build made no " << path;
    if (!file) return bytes;
    uint8_t chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return bytes;
}

// Counts the journal entries that contain the text, so an entry holding it twice still counts
// once. The match is a plain substring: callers end their text with a bracket, comma or space, as
// in "StartEffect 2 ", so that a longer number or name beginning alike is not counted too.
int Calls(const char* text) {
    int found = 0;
    for (const std::string& call : TestJournal::Get().calls) found += call.find(text) != std::string::npos;
    return found;
}

// ---- the flight's pushes ----------------------------------------------------------------

FVector2 Leaning(float degrees) {
    // The result is the helicopter's own up axis as a unit vector: 0 degrees gives (0, 1), 90
    // gives (1, 0), and 30 gives (0.5, 0.866). The flight functions take the lean in this form,
    // not as an angle.
    const float a = degrees * kPi / 180.0f;
    return FVector2(std::sin(a), std::cos(a));  // clockwise for positive degrees
}

// Feeds the pure push function with an own mass of 2 and compares the list it returns, entry by
// entry. The order is part of the check: hover before steering among the forces, righting before
// steering among the torques. Without gravity there is no righting, so that row expects a single
// torque.
TEST(HelicopterTest, TheOperatedFlightHoversSteersOutsideTheDeadBandAndTurnsWithTheFade) {
    const FVector3 g(0.0f, -10.0f, 0.0f);
    const float s10 = std::sin(10.0f * kPi / 180.0f), c10 = std::cos(10.0f * kPi / 180.0f);
    const float s20 = std::sin(20.0f * kPi / 180.0f);
    // With gravity 10 the hover is 10 x (own mass + half the load): 20 unloaded, 25 with a load of
    // 1, 30 with 2. Steering uses the same sum times 6 for each unit of tilt, so x 0.3 and z -0.5
    // with a load of 2 give 18 x 0.3 = 5.4 to the left and 18 x 0.5 = 9 upwards.
    const struct {
        const char* name;
        FVector3 gravity;
        float load;
        // The remote's tilt. A positive x steers to the left and turns counterclockwise, a
        // negative z pushes upwards; the rows leave y at 0. Steering force applies the dead band
        // to x and z separately, so a small x can drop out while z still counts.
        FVector3 acceleration;
        // Degrees, clockwise positive. The righting torque is 35 x sin(lean): about 6.08 at 10
        // degrees and 11.97 at 20, with the sign that turns the helicopter back upright.
        float lean;
        std::vector<FVector3> forces;
        // The steering torque is 20 x the x tilt, held within 10 either way: 0.05 gives 1, 0.3
        // gives 6, and 2.0 gives 10 instead of 40. Steering into the lean fades it: at 10 degrees
        // to (0.9848 - 0.95) / 0.05 = 0.70 of its size, at 20 degrees to nothing, since cos 20 =
        // 0.94 is below 0.95. Steering back keeps the full 10.
        std::vector<float> torques;
    } kCases[] = {
        {"at rest", g, 0.0f, FVector3(0, 0, 0), 0.0f, {FVector3(0, 20, 0), FVector3(0, 0, 0)}, {0.0f, 0.0f}},
        {"half the load carried", g, 1.0f, FVector3(0, 0, 0), 0.0f, {FVector3(0, 25, 0), FVector3(0, 0, 0)},
         {0.0f, 0.0f}},
        // Each axis within 0.1 counts as none; the torque has no dead band.
        {"inside the dead band", g, 0.0f, FVector3(0.05f, 0.0f, 0.09f), 0.0f, {FVector3(0, 20, 0), FVector3(0, 0, 0)},
         {0.0f, 1.0f}},
        {"one axis outside", g, 0.0f, FVector3(0.05f, 0.0f, -0.5f), 0.0f,
         {FVector3(0, 20, 0), FVector3(0.0f, 6.0f, 0.0f)}, {0.0f, 1.0f}},
        {"both outside, with a load", g, 2.0f, FVector3(0.3f, 0.0f, -0.5f), 0.0f,
         {FVector3(0, 30, 0), FVector3(-5.4f, 9.0f, 0.0f)}, {0.0f, 6.0f}},
        {"no cap on the force, the torque capped", g, 0.0f, FVector3(2.0f, 0.0f, 0.0f), 0.0f,
         {FVector3(0, 20, 0), FVector3(-24.0f, 0.0f, 0.0f)}, {0.0f, 10.0f}},
        // Leaning 10 degrees clockwise: righting 35 sin 10; asked to lean
        // further the steering fades to (cos 10 - 0.95) / 0.05.
        {"lean 10, further", g, 0.0f, FVector3(-0.5f, 0.0f, 0.0f), 10.0f,
         {FVector3(0, 20, 0), FVector3(6.0f, 0.0f, 0.0f)}, {35.0f * s10, -10.0f * (c10 - 0.95f) / 0.05f}},
        {"lean 20, further", g, 0.0f, FVector3(-0.5f, 0.0f, 0.0f), 20.0f,
         {FVector3(0, 20, 0), FVector3(6.0f, 0.0f, 0.0f)}, {35.0f * s20, 0.0f}},
        {"lean 20, back", g, 0.0f, FVector3(0.5f, 0.0f, 0.0f), 20.0f,
         {FVector3(0, 20, 0), FVector3(-6.0f, 0.0f, 0.0f)}, {35.0f * s20, 10.0f}},
        {"lean -20, further", g, 0.0f, FVector3(0.5f, 0.0f, 0.0f), -20.0f,
         {FVector3(0, 20, 0), FVector3(-6.0f, 0.0f, 0.0f)}, {-35.0f * s20, 0.0f}},
        // Gravity along -x: up is +x, right is -y.
        {"gravity along -x", FVector3(-10.0f, 0.0f, 0.0f), 0.0f, FVector3(0.3f, 0.0f, -0.5f), -90.0f,
         {FVector3(20, 0, 0), FVector3(6.0f, 3.6f, 0.0f)}, {0.0f, 6.0f}},
        // No gravity: a push of 4 x the own mass along the up axis and the turn.
        {"zero gravity", FVector3(0, 0, 0), 1.0f, FVector3(0.7f, 0.0f, -0.5f), 30.0f,
         {FVector3(0, 0, 0), FVector3(8.0f * 0.5f, 8.0f * std::cos(kPi / 6.0f), 0.0f)}, {10.0f}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const H::Push push = H::OperatedPush(c.gravity, 2.0f, c.load, c.acceleration, Leaning(c.lean));
        // The counts are asserted before the loops because these index the expected vectors by the
        // push's own counts; a longer push would otherwise read past their ends. A failed
        // assertion also leaves the remaining rows untested.
        ASSERT_EQ(push.ForceCount, int(c.forces.size()));
        ASSERT_EQ(push.TorqueCount, int(c.torques.size()));
        for (int i = 0; i < push.ForceCount; i++) {
            EXPECT_NEAR(push.Forces[i].x, c.forces[i].x, 1e-4f) << i;
            EXPECT_NEAR(push.Forces[i].y, c.forces[i].y, 1e-4f) << i;
            // Compared exactly, unlike x and y: the flight stays in the plane, so z must be a true
            // zero and not merely a small number.
            EXPECT_EQ(push.Forces[i].z, 0.0f) << i;
        }
        for (int i = 0; i < push.TorqueCount; i++) EXPECT_NEAR(push.Torques[i], c.torques[i], 1e-4f) << i;
    }
}

// Without an operator the climb is 4 x the own mass along the up axis, 8 for a mass of 2, on top
// of the hover of 20. Leaning 30 degrees splits it into 4 sideways and 6.93 upwards, with a
// righting torque of 35 x 0.5 = 17.5. In zero gravity one force of 6 x the mass remains, 12, and
// no torque entry at all, not even a zero one.
TEST(HelicopterTest, TheSelfFlightRightsItAndClimbsAlongItsUpAxis) {
    const struct {
        const char* name;
        FVector3 gravity;
        float lean;
        std::vector<FVector3> forces;
        std::vector<float> torques;
    } kCases[] = {
        {"upright", FVector3(0, -10, 0), 0.0f, {FVector3(0, 20, 0), FVector3(0, 8, 0)}, {0.0f}},
        {"leaning 30", FVector3(0, -10, 0), 30.0f,
         {FVector3(0, 20, 0), FVector3(4.0f, 8.0f * std::cos(kPi / 6.0f), 0.0f)}, {17.5f}},
        {"zero gravity", FVector3(0, 0, 0), 30.0f, {FVector3(6.0f, 12.0f * std::cos(kPi / 6.0f), 0.0f)}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const H::Push push = H::SelfPush(c.gravity, 2.0f, Leaning(c.lean));
        ASSERT_EQ(push.ForceCount, int(c.forces.size()));
        ASSERT_EQ(push.TorqueCount, int(c.torques.size()));
        for (int i = 0; i < push.ForceCount; i++) {
            EXPECT_NEAR(push.Forces[i].x, c.forces[i].x, 1e-4f) << i;
            EXPECT_NEAR(push.Forces[i].y, c.forces[i].y, 1e-4f) << i;
        }
        for (int i = 0; i < push.TorqueCount; i++) EXPECT_NEAR(push.Torques[i], c.torques[i], 1e-4f) << i;
    }
}

// A part world on the recording devices with the helicopter's storages.
struct FlightWorld {
    // Each file must be in the harness's file list before its storage is loaded, since the load
    // looks it up there under the same wide path. The search patterns are registered ahead of both
    // loads.
    FlightWorld() {
        world = new PartWorld();
        FStorage::StaticAddSearchPattern(L"Parts/*.ovs");
        FStorage::StaticAddSearchPattern(L"Systems/*.ovs");
        for (const char* path : {"Parts/helicopter.ovs", "Systems/wind.ovs", "Parts/partdesc.ovs"}) {
            std::string narrow(path);
            // Widens character by character, which is enough because these paths are plain ASCII.
            const std::wstring wide(narrow.begin(), narrow.end());
            world->harness->files->Add(wide, ReadDisc(path));
            EXPECT_NE(FStorage::StaticLoadStorage(wide.c_str(), 1, 0), nullptr) << path;
        }
        // The recording device is reached by its concrete type so that tests can set gravity and
        // mass and read the recorded calls. The cast holds as long as the harness gives the game a
        // test physics device.
        physics = static_cast<FTestPhysicsDevice*>(world->game->GetPhysicsDevice());
        // Drops what the loading journalled, so the counts in a test begin with its own actions.
        TestJournal::Get().Clear();
    }
    // The world is deleted last because the steps before it still use its game, level and
    // connections. The user goes first, then the links between parts are freed while the parts at
    // both ends still exist, and then the level is emptied.
    ~FlightWorld() {
        DetachUserData();
        world->FreeConnections();
        world->level->Empty();
        delete world;
    }
    // Spawns at (0, 3, 0) and returns null if the level refuses the entity, so callers must check.
    // The flags are raised by hand to leave it visible, ticking and constructed. A test may call
    // this several times; each call gives a new helicopter at the same place.
    H* Helicopter() {
        FEntity* entity = world->level->SpawnEntity(H::StaticGetClass(), FName("Heli"), nullptr,
                                                    FVector3(0.0f, 3.0f, 0.0f), FQuaternion(0, 0, 0, 1), -1);
        if (!entity) return nullptr;
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_TICKABLE | FEntity::FLAG_CONSTRUCTED);
        return static_cast<H*>(entity);
    }
    // The level running with the helicopter started in it.
    void Run(H* heli) {
        // The editor is switched off before the start so that the helicopter starts in a level
        // that already counts as running. Tests of the edited state leave this method out and tick
        // the helicopter directly.
        world->level->EnableEditor(0);
        heli->Start();
    }
    // Copies the recorded calls aimed at this helicopter, in the order they were made. The order
    // matters because ExpectPushes pairs them by index with the push's entries.
    std::vector<FTestPhysicsDevice::ForceCall> Pushes(H* heli, bool torques) const {
        std::vector<FTestPhysicsDevice::ForceCall> out;
        for (const auto& call : torques ? physics->m_Torques : physics->m_Forces) {
            if (call.Entity == heli) out.push_back(call);
        }
        return out;
    }
    // The device keeps adding to its lists, so a test that checks a second step must clear them
    // first or it would count the first step's pushes again.
    void ClearPushes() {
        physics->m_Forces.clear();
        physics->m_Torques.clear();
    }
    PartWorld* world = nullptr;
    FTestPhysicsDevice* physics = nullptr;
};

// The pushes a step gave, as the flight worked them out.
void ExpectPushes(const FlightWorld& w, H* heli, const H::Push& push) {
    // Checks a tick against the pure push functions, whose numbers the first tests pin down. Body
    // -1 in each call addresses the helicopter as a whole. The ASSERT lines return from this
    // helper alone: after a count mismatch the calling test goes on.
    const auto forces = w.Pushes(heli, false);
    const auto torques = w.Pushes(heli, true);
    ASSERT_EQ(int(forces.size()), push.ForceCount);
    ASSERT_EQ(int(torques.size()), push.TorqueCount);
    for (int i = 0; i < push.ForceCount; i++) {
        EXPECT_EQ(forces[i].Call, "AddForce");
        EXPECT_EQ(forces[i].Body, -1);
        EXPECT_EQ(forces[i].Mode, 0u);
        EXPECT_NEAR(forces[i].Force.x, push.Forces[i].x, 1e-4f);
        EXPECT_NEAR(forces[i].Force.y, push.Forces[i].y, 1e-4f);
    }
    for (int i = 0; i < push.TorqueCount; i++) {
        EXPECT_EQ(torques[i].Call, "AddTorque");
        EXPECT_EQ(torques[i].Body, -1);
        EXPECT_NEAR(torques[i].Force.z, push.Torques[i], 1e-4f);
    }
}

TEST(HelicopterTest, IsBuiltWithItsBonesWindConeConnectorsAndEmitters) {
    FlightWorld w;
    H* heli = w.Helicopter();
    ASSERT_NE(heli, nullptr);
    ASSERT_NE(heli->GetOwnSkeleton(), nullptr);
    // The bones must be 1 or higher, so a result of 0 or a negative one for a bone not found
    // fails. The body part is an index from 0, hence the different bound below.
    EXPECT_GE(heli->GetRotorBone(), 1);
    EXPECT_GE(heli->GetTailRotorBone(), 1);
    EXPECT_GE(heli->GetHookBone(), 1);
    EXPECT_GE(heli->GetBodyPart(), 0);
    ASSERT_NE(heli->GetWindCone(), nullptr);
    const ZBWii2DCone& cone = heli->GetWindCone()->GetCone();
    EXPECT_EQ(cone.GetRadius(), 4.0f);
    EXPECT_EQ(cone.GetNearRadius(), 1.0f);
    // The angle is held in radians: 67.5 degrees is about 1.178. The cone points straight down,
    // from the near radius of 1 to the radius of 4, and has no strength until the engine runs in a
    // started level.
    EXPECT_NEAR(cone.GetApertureAngle(), 67.5f * kPi / 180.0f, 1e-6f);
    EXPECT_EQ(cone.GetDirection().y, -1.0f);
    EXPECT_FALSE(heli->GetWindCone()->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED);
    EXPECT_EQ(heli->GetWindSourceData()->Strength, 0.0f);
    // One logic output, one info input and one info output, in that order.
    ASSERT_EQ(heli->GetConnectSlotCount(), 3);
    EXPECT_EQ(heli->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(heli->GetConnectSlotSystem(1), FName("Info"));
    EXPECT_EQ(heli->GetConnectSlotType(1), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(heli->GetConnectSlotSystem(2), FName("Info"));
    EXPECT_EQ(heli->GetConnectSlotType(2), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_NE(heli->GetWindEmitter(), nullptr);
    EXPECT_NE(heli->GetExhaustEmitter(), nullptr);
    EXPECT_EQ(heli->GetEngineSample().PlayFlags, 21);
    EXPECT_NE(heli->GetEngineRumble(), nullptr);
    // "Color" 6 is colour 1 on the body; "Activate" sets the engine alone.
    heli->Customize(FName("Color"), ZBWiiPart::CustomizeValue{6});
    EXPECT_EQ(heli->GetModelInstance()->GetPart(0, heli->GetBodyPart())->GetShader(), heli->GetColorShader(1));
    // A value of 3 reads back as 1, so the setting is kept as on or off and not as a number.
    // Comparing the whole flag word also shows that activating sets nothing besides the engine.
    heli->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{3});
    EXPECT_EQ(heli->GetHelicopterFlags(), uint32_t(H::ENGINE_ON));
    EXPECT_EQ(heli->GetCustomizeValue(FName("Activate")), 1);
}

// The helicopter is ticked without Run, so the level is still being edited. The engine is on and
// gravity is set, a state in which a started helicopter would push itself, sound and blow; the
// missing calls are therefore due to the editor and not to an idle engine.
TEST(HelicopterTest, InTheEditorTheRotorsTurnAndTheEmittersRunWithoutWindSoundOrForce) {
    FlightWorld w;
    H* heli = w.Helicopter();
    ASSERT_NE(heli, nullptr);
    w.physics->m_Gravity = FVector3(0.0f, -10.0f, 0.0f);
    heli->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
    for (int i = 0; i < 3; i++) heli->Tick(0.1f, nullptr, 0);
    // 50 radians a second each, never wrapped.
    EXPECT_NEAR(heli->GetRotorAngle(), 15.0f, 1e-4f);
    EXPECT_NEAR(heli->GetTailRotorAngle(), 15.0f, 1e-4f);
    FSkeleton* skeleton = heli->GetOwnSkeleton();
    // The rotor bone turned about y at its rest place.
    const FMatrix4 pose = ZBWiiSkeletalDevice::BoneLocal(skeleton, heli->GetRotorBone());
    EXPECT_NEAR(pose.m[0][0], std::cos(15.0f), 1e-4f);
    EXPECT_NEAR(pose.m[0][2], std::sin(15.0f), 1e-4f);
    EXPECT_TRUE(heli->GetWindEmitter()->IsEnabled());
    EXPECT_TRUE(heli->GetExhaustEmitter()->IsEnabled());
    EXPECT_EQ(heli->GetWindSourceData()->Strength, 0.0f);
    EXPECT_FALSE(heli->GetWindCone()->GetShapeFlags() & ZBWiiSystemValue::SHAPE_ACTIVE);
    EXPECT_EQ(Calls("PlaySound("), 0);
    EXPECT_TRUE(w.Pushes(heli, false).empty());
    EXPECT_TRUE(w.Pushes(heli, true).empty());
    // A producer's template shows no emitters while edited.
    heli->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    heli->Tick(0.1f, nullptr, 0);
    EXPECT_FALSE(heli->GetWindEmitter()->IsEnabled());
    EXPECT_FALSE(heli->GetExhaustEmitter()->IsEnabled());
    // Hidden: nothing moves; showing or hiding turns the emitters off.
    heli->ClearPartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    heli->Tick(0.1f, nullptr, 0);
    EXPECT_TRUE(heli->GetWindEmitter()->IsEnabled());
    // Five ticks of 5 radians each. The tick as a producer's template is among them, so that flag
    // silences the emitters but does not hold the rotors.
    EXPECT_NEAR(heli->GetRotorAngle(), 25.0f, 1e-4f);
    heli->Show(0);
    EXPECT_FALSE(heli->GetWindEmitter()->IsEnabled());
    heli->Tick(0.1f, nullptr, 0);
    EXPECT_NEAR(heli->GetRotorAngle(), 25.0f, 1e-4f);
}

// Builds the event a motion sensor would send, with the three axes in the first three vector
// entries and the rest zeroed. A null player gives an event with no user.
FInputMap::EventArgs Motion(ZBWiiUserData* player, const FVector3& a) {
    FInputMap::EventArgs args{};
    args.User = player ? player->GetUser() : nullptr;
    args.Vector[0] = a.x;
    args.Vector[1] = a.y;
    args.Vector[2] = a.z;
    return args;
}

// Runs once with the engine activated in the editor and once without. Both must fly alike while
// operated; they differ before the operation, when the activated one flies by itself, and after
// it, when the engine goes back to the activated value.
TEST(HelicopterTest, TheEngineRunsWithTheOperationAndFliesItThenGoesBackToItsStartValue) {
    for (bool activated : {false, true}) {
        SCOPED_TRACE(activated ? "activated" : "not activated");
        FlightWorld w;
        ZBWiiUserData* player = AttachUserData(w.world->game, 0);
        H* heli = w.Helicopter();
        ASSERT_NE(heli, nullptr);
        player->SetPartCurrent(heli, -1);
        heli->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{activated ? 1 : 0});
        // Gravity and mass are set before the run because the own mass is checked right after the
        // start. The later expectations all use this mass of 2.
        w.physics->m_Gravity = FVector3(0.0f, -10.0f, 0.0f);
        w.physics->m_Mass = 2.0f;
        w.Run(heli);
        EXPECT_EQ(heli->GetOwnMass(), 2.0f);
        heli->Tick(kDt, nullptr, 0);
        if (activated) {
            // Running by itself: the self flight, the wind and the engine sound.
            ExpectPushes(w, heli, H::SelfPush(w.physics->m_Gravity, 2.0f, FVector2(0.0f, 1.0f)));
            EXPECT_EQ(heli->GetWindSourceData()->Strength, 25.0f);
            EXPECT_EQ(Calls("PlaySound(HelicopterEngineSample,"), 1);
        } else {
            EXPECT_TRUE(w.Pushes(heli, false).empty());
            EXPECT_EQ(Calls("PlaySound(HelicopterEngineSample,"), 0);
        }
        // The self flight's pushes are thrown away so that the next comparison sees the operated
        // step alone.
        w.ClearPushes();
        heli->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 2, -1});
        EXPECT_TRUE(heli->GetHelicopterFlags() & H::ENGINE_ON);
        EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_NONE));
        FInputMap::EventArgs tilt = Motion(player, FVector3(0.3f, 0.2f, -0.5f));
        heli->Acceleration(nullptr, &tilt);
        // A reading that is not a number must leave the last good one in place. If it were stored,
        // the NaN would pass through the steering into the forces and from there into the
        // helicopter's position.
        FInputMap::EventArgs broken = Motion(player, FVector3(NAN, 0.0f, 0.0f));
        heli->Acceleration(nullptr, &broken);
        EXPECT_EQ(heli->GetAcceleration().x, 0.3f);
        // Counted after the operation began, so an effect started by taking control is not
        // mistaken for the engine's rumble in the next tick.
        const int rumbles = Calls("StartEffect 2 ");
        heli->Tick(kDt, nullptr, 0);
        // With tilt 0.3 and -0.5, a mass of 2 and no load, this expects the hover (0, 20), the
        // steering (-3.6, 6), no righting and a steering torque of 6.
        ExpectPushes(w, heli, H::OperatedPush(w.physics->m_Gravity, 2.0f, 0.0f, FVector3(0.3f, 0.2f, -0.5f),
                                              FVector2(0.0f, 1.0f)));
        EXPECT_EQ(heli->GetWindSourceData()->Strength, 25.0f);
        EXPECT_TRUE(heli->GetWindCone()->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED);
        // The engine rumble at once, then every 0.4 s: 24 steps, the timer
        // falling below 0 in the 24th or, by the steps' rounding, the 25th.
        EXPECT_EQ(Calls("StartEffect 2 "), rumbles + 1);
        // After these 23 steps 0.4 - 23 / 60 = 0.017 s remain on the timer, so no second rumble
        // may have come. The two steps after them cover both possible roundings and are far too
        // few for a third.
        for (int i = 0; i < 23; i++) heli->Tick(kDt, nullptr, 0);
        EXPECT_EQ(Calls("StartEffect 2 "), rumbles + 1);
        heli->Tick(kDt, nullptr, 0);
        heli->Tick(kDt, nullptr, 0);
        EXPECT_EQ(Calls("StartEffect 2 "), rumbles + 2);
        heli->InteractionStop();
        // Ending the operation puts the engine back to its activated value, not simply off. The
        // cursor, hidden during the flight, returns as the arrow.
        EXPECT_EQ((heli->GetHelicopterFlags() & H::ENGINE_ON) != 0, activated);
        EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_ARROW));
        heli->Stop();
        EXPECT_EQ(heli->GetHelicopterFlags(), activated ? uint32_t(H::ENGINE_ON) : 0u);
    }
}

// The statistic grows by the square of the distance, not the distance: a step of 0.1 adds 10 while
// one of 0.05 would add floor(2.5) = 2. From 124985 the first step reaches 124995, still short of
// the award, and the second 125005.
TEST(HelicopterTest, TheFlightStatisticAddsTheSquaredStepTimes1000AndTestsTheAward) {
    for (bool withProfile : {true, false}) {
        SCOPED_TRACE(withProfile ? "a profile" : "no profile");
        FlightWorld w;
        ZBWiiGame* game = w.world->game;
        ZBWiiProfile* profile = FreshAwardsProfile(game);
        ZBWiiAwards* awards = game->GetAwards();
        ASSERT_TRUE(profile && awards);
        profile->SetVariousProgressValue(H::FLIGHT_PROGRESS, 124985);
        // The profile object stays readable after it stops being the active one, so the test can
        // check that the flight left its value alone.
        if (!withProfile) game->SetActiveProfile(-1);
        H* heli = w.Helicopter();
        ASSERT_NE(heli, nullptr);
        w.physics->m_Gravity = FVector3(0.0f, -10.0f, 0.0f);
        w.Run(heli);
        // Fixes the place the first step is measured from, so that moving to x = 0.1 counts as
        // exactly one step of 0.1.
        heli->SetPosition(FVector3(0.0f, 3.0f, 0.0f));
        heli->InteractionStart(ZBWiiPart::Interactive{0x1, -1, 2, -1});
        // 0.1 units a step adds floor(1000 x 0.01) = 10; the award at 125000.
        for (int step = 1; step <= 2; step++) {
            heli->SetPosition(FVector3(0.1f * float(step), 3.0f, 0.0f));
            heli->Tick(kDt, nullptr, 0);
            EXPECT_EQ(profile->GetVariousProgressValue(H::FLIGHT_PROGRESS), withProfile ? 124985 + 10 * step : 124985);
            EXPECT_EQ(awards->IsAwardAchieved(H::FLIGHT_AWARD), withProfile && step == 2);
        }
        heli->InteractionStop();
        heli->Stop();
    }
}

// Four settings are given values that are all told apart in the bytes: rotation step 2, colour 3,
// interactive id 5, activated and flipped. They are written once in each byte order and read back
// into fresh helicopters.
TEST(HelicopterTest, TheRecordOfAFlippedHelicopterAndItsTurnAfterReading) {
    FlightWorld w;
    H* heli = w.Helicopter();
    ASSERT_NE(heli, nullptr);
    heli->RotateToGrid(2);
    heli->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
    heli->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
    heli->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
    heli->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive out(little);
        out.OpenForSaving();
        EXPECT_EQ(heli->Export(&out), 1);
        ASSERT_EQ(out.bytes.size(), 11u);
        // The first four bytes are left out of the comparison. Then come the rotation step in 16
        // bits, the packed word, the flip byte and two zero bytes. The packed word is 0x0135: id 5
        // in the low four bits, colour 3 in the next four, and the activation in bit 8. Both words
        // swap their bytes with the archive's order; the single bytes do not.
        const std::vector<uint8_t> tail(out.bytes.begin() + 4, out.bytes.end());
        EXPECT_EQ(tail, little ? (std::vector<uint8_t>{2, 0, 0x35, 0x01, 1, 0, 0})
                               : (std::vector<uint8_t>{0, 2, 0x01, 0x35, 1, 0, 0}));
        const struct {
            const char* name;
            uint8_t flip;
            uint8_t packedLow;
            // What the reader must make of the changed bytes: a flip byte of 7 counts as 1, and a
            // colour of 13, the D in 0xD5, comes back as 3. The low half of each packed byte stays
            // 5, so the id is the same in every row.
            int32_t readFlip, color;
        } kReads[] = {{"as written", 1, 0x35, 1, 3}, {"flip byte 7", 7, 0x35, 1, 3}, {"colour 13", 0, 0xD5, 0, 3}};
        for (const auto& r : kReads) {
            SCOPED_TRACE(r.name);
            ByteArchive in(little);
            in.bytes = out.bytes;
            in.bytes[8] = r.flip;
            // The packed word sits at bytes 6 and 7; its low byte comes first in a little-endian
            // record and second in a big-endian one.
            in.bytes[little ? 6 : 7] = r.packedLow;
            in.OpenForLoading();
            H* copy = w.Helicopter();
            EXPECT_EQ(copy->Import(&in), 1);
            EXPECT_FALSE(in.IsFailed());
            EXPECT_EQ(copy->GetCustomizeValue(FName("Flip")), r.readFlip);
            EXPECT_EQ(copy->GetCustomizeValue(FName("Color")), r.color);
            EXPECT_EQ(copy->GetPartInteractiveFlags(), 5u);
            EXPECT_EQ(copy->GetHelicopterFlags(), uint32_t(H::ENGINE_ON));
            EXPECT_EQ(copy->GetRotationStep(), 2u);
            // A half turn about y, then a roll of 30 degrees about z.
            FMatrix4 flip, roll, expected;
            FtMatrixRotationY(&flip, r.readFlip ? kPi : 0.0f);
            FtMatrixRotationZ(&roll, 30.0f * kPi / 180.0f);
            FtMatrixMultiply(&expected, &flip, &roll);
            // Rotation step 2 stands for the 30 degrees used above. Only the upper 3 x 3 block is
            // compared, as the place of the helicopter is not part of this check.
            copy->UpdateTransform();
            for (int i = 0; i < 3; i++) {
                for (int j = 0; j < 3; j++) EXPECT_NEAR(copy->GetTransform().m[i][j], expected.m[i][j], 1e-5f);
            }
        }
        // Cut inside the packed word: the archive fails and nothing changes.
        ByteArchive cut(little);
        // Seven bytes hold the first four, the whole rotation step and one byte of the packed
        // word. The step could thus be read in full, yet it must still be 0 below: values may be
        // applied only once the whole record has been read, or a damaged record would leave a
        // half-changed part.
        cut.bytes.assign(out.bytes.begin(), out.bytes.begin() + 7);
        cut.OpenForLoading();
        H* damaged = w.Helicopter();
        damaged->Import(&cut);
        EXPECT_TRUE(cut.IsFailed());
        EXPECT_EQ(damaged->GetHelicopterFlags(), 0u);
        EXPECT_EQ(damaged->GetCustomizeValue(FName("Color")), 4);
        EXPECT_EQ(damaged->GetRotationStep(), 0u);
    }
}

// ---- the hook on the real device ------------------------------------------------------

struct HookScene : PartScene {
    // The hook tests need storages for the rope and the truck besides the helicopter's own, as the
    // rope is created while the level runs. The journal is cleared after loading.
    HookScene() {
        for (const char* path : {"Parts/helicopter.ovs", "Systems/wind.ovs", "Parts/rope.ovs", "Parts/monstertruck.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
        TestJournal::Get().Clear();
    }
    ~HookScene() { DetachUserData(); }
    // Spawned at the origin and then moved to the exact place, since the tests depend on distances
    // of a few hundredths. Returns null if the spawn fails.
    H* Heli(const FVector2& at) {
        auto* heli = static_cast<H*>(Spawn("ZBWiiHelicopter", 0, 0));
        if (heli) heli->SetPosition(FVector3(at.x, at.y, 0.0f));
        return heli;
    }
    // A loose box with a free "Rope" slot (slot 0) at its centre.
    ZBWiiPart* Crate(const FVector2& at, float half, float density = 1.0f) {
        ZBWiiPart* part = LooseBox(at, FVector2(half, half), density);
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        return part;
    }
    // A fixed block with a free "Rope" slot (slot 0) at its centre.
    ZBWiiPart* Anchor(const FVector2& at, float half) {
        ZBWiiPart* part = Block(at, FVector2(half, half));
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        return part;
    }
    // An operated helicopter: player 0's current part.
    ZBWiiUserData* Operate(H* heli) {
        // The helicopter is made the player's current part before the operation begins. Call it
        // after the scene has started; the operation's player mask is 0x1, which the output is
        // later checked to carry.
        ZBWiiUserData* player = AttachUserData(game, 0);
        player->SetPartCurrent(heli, -1);
        heli->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 2, -1});
        return player;
    }
    // Hands the helicopter a trigger report directly, so a test can pick the order of contacts
    // without moving bodies. The tests use state 1 for a contact that begins, 2 for one that lasts
    // and 3 for one that ends.
    static void Touch(H* heli, ZBWiiPart* other, uint32_t state) {
        FPhysicsDevice::Trigger trigger;
        trigger.pOther = other;
        trigger.State = state;
        heli->Trigger(nullptr, &trigger);
    }
    static void Press(H* heli, ZBWiiUserData* player) {
        FInputMap::EventArgs args{};
        args.User = player->GetUser();
        heli->SpecialDown(nullptr, &args);
    }
    // The slot exists only during a run, so tests expect 1 after the start and 0 after the stop.
    // Counting, not just looking for it, also finds a second one made by mistake.
    static int HookSlots(H* heli) {
        int count = 0;
        for (int i = 0; i < heli->GetConnectSlotCount(); i++) count += heli->GetConnectSlotSystem(i) == FName("Hook");
        return count;
    }
};

bool OutputHigh(H* heli, uint32_t* mask = nullptr) {
    // A helicopter without a logic shape counts as low, and the mask is then left as the caller
    // set it; initialise it before the call.
    ZBWiiLogicValue::Logic* shape = heli->GetLogicOut(0);
    if (mask && shape) *mask = shape->GetPlayerMask();
    return shape && (shape->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH);
}

// The taken part at (0, 4.3) and the other helicopter at (0, 4.2) are placed nearer than both free
// anchors. They would win on distance alone, so their being passed over shows that a free rope
// slot and the kind of part are tested as well.
TEST(HelicopterHookTest, TheNearestFreeRopeSlotOfATouchingPartIsTheCandidate) {
    HookScene scene;
    H* heli = scene.Heli(FVector2(0.0f, 5.0f));
    ASSERT_NE(heli, nullptr);
    ZBWiiPart* far = scene.Anchor(FVector2(0.3f, 3.5f), 0.1f);
    ZBWiiPart* near = scene.Anchor(FVector2(-0.1f, 4.0f), 0.1f);
    ZBWiiPart* tied = scene.Anchor(FVector2(0.0f, 4.3f), 0.1f);
    // The link is made on this side alone: the slot of the part at (0.3, 3.5) stays free, so that
    // part can still become the candidate.
    tied->ConnectSlot(0, far, -1, ZBWiiPart::SLOT_CONNECTED);
    H* other = scene.Heli(FVector2(0.0f, 4.2f));
    HookScene::Touch(heli, far, 1);
    EXPECT_EQ(heli->GetCandidate(), far);
    HookScene::Touch(heli, near, 1);
    EXPECT_EQ(heli->GetCandidate(), near);
    EXPECT_EQ(heli->GetCandidateSlot(), 0);
    // Still touching, the farther one does not take over; neither does a
    // part whose slots are taken, nor another helicopter.
    for (ZBWiiPart* part : {far, tied, static_cast<ZBWiiPart*>(other)}) {
        HookScene::Touch(heli, part, 2);
        EXPECT_EQ(heli->GetCandidate(), near);
    }
    // The end of a contact clears the candidate only when it comes from the candidate itself. The
    // farther part leaving changes nothing; the nearer one leaving empties it.
    HookScene::Touch(heli, far, 3);
    EXPECT_EQ(heli->GetCandidate(), near);
    HookScene::Touch(heli, near, 3);
    EXPECT_EQ(heli->GetCandidate(), nullptr);
    HookScene::Touch(heli, tied, 1);
    EXPECT_EQ(heli->GetCandidate(), nullptr);
    tied->ConnectSlot(0, nullptr, -1, ZBWiiPart::SLOT_FREE);
}

// The hook is at (0, 4.55) and the slot at the candidate's centre. In the first row the block's
// top at 3.2 is met after 1.35, long before the slot 3.55 away; in the second the block lies
// behind the candidate. The third puts the slot exactly on the hook, a distance of 0, too short
// for a ray. In the last the candidate's top at 4.25 is met after 0.3.
TEST(HelicopterHookTest, TheLineOfSightFromTheHookToTheSlotMustReachTheCandidateFirst) {
    // The hook point lies 0.45 under the helicopter at (0, 5).
    const struct {
        const char* name;
        float candidateY, half;
        float obstacleY;  // no obstacle when 0
        bool expected;
    } kCases[] = {
        {"an obstacle nearer than the slot", 1.0f, 0.2f, 3.0f, false},
        {"the candidate hit first", 1.0f, 0.2f, -1.0f, true},
        {"the slot within sqrt(0.001)", 4.55f, 0.05f, 0.0f, false},
        {"the slot 0.5 away, the candidate hit at 0.3", 4.05f, 0.2f, 0.0f, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HookScene scene;
        H* heli = scene.Heli(FVector2(0.0f, 5.0f));
        ASSERT_NE(heli, nullptr);
        // Not loose, the helicopter keeps its place during the step, and the distances in the
        // table stay exact.
        heli->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
        ZBWiiPart* candidate = scene.Anchor(FVector2(0.0f, c.candidateY), c.half);
        if (c.obstacleY != 0.0f) scene.Block(FVector2(0.0f, c.obstacleY), FVector2(0.5f, 0.2f));
        EXPECT_FALSE(heli->TestRope());  // no run, no hook, no candidate
        scene.Start();
        scene.Step();
        // The hook slot comes with the start of the run, so the line of sight can't be tested
        // earlier. The candidate is then set by a direct contact report, which keeps the test
        // independent of the size of the trigger area.
        ASSERT_GE(heli->GetHookSlot(), 0);
        HookScene::Touch(heli, candidate, 1);
        ASSERT_EQ(heli->GetCandidate(), candidate);
        EXPECT_EQ(heli->TestRope(), c.expected);
        scene.Stop();
    }
}

// A crate on the floor under a helicopter operated by player 0 that has
// found it as its candidate through the device's trigger reports.
struct PickUp {
    // Places the parts but starts nothing. The hook is at 1.55 - 0.45 = 1.1 and the crate's slot
    // at 0.2, so the rope has 0.9 to span. The scene is kept by reference and must outlive this
    // object.
    explicit PickUp(HookScene& scene) : scene(scene) {
        scene.Box();
        heli = scene.Heli(FVector2(0.0f, 1.55f));
        crate = scene.Crate(FVector2(0.0f, 0.2f), 0.2f, 0.5f);
    }
    // Starts the run, takes control and steps until the trigger reports have named a candidate, at
    // most five times. It may end without one, so the caller checks before pressing.
    void Begin() {
        scene.Start();
        player = scene.Operate(heli);
        for (int i = 0; i < 5 && !heli->GetCandidate(); i++) scene.Step();
    }
    HookScene& scene;
    H* heli = nullptr;
    ZBWiiPart* crate = nullptr;
    ZBWiiUserData* player = nullptr;
};

TEST(HelicopterHookTest, APressBuildsTheRopeInTheNextStepAndTheHelicopterCarriesThePart) {
    HookScene scene;
    PickUp up(scene);
    ASSERT_NE(up.heli, nullptr);
    up.Begin();
    ASSERT_EQ(up.heli->GetCandidate(), up.crate);
    EXPECT_EQ(HookScene::HookSlots(up.heli), 1);
    // The press only leaves a request. The rope is built inside the next step, so between the two
    // there is a candidate and a request but neither a rope nor the carrying flag.
    HookScene::Press(up.heli, up.player);
    EXPECT_EQ(up.heli->GetHelicopterFlags() & (H::HOOK_REQUESTED | H::CARRYING), uint32_t(H::HOOK_REQUESTED));
    EXPECT_EQ(up.heli->GetRope(), nullptr);
    // Requested, the candidate stays whatever touches the helicopter.
    ZBWiiPart* nearer = scene.Anchor(FVector2(3.0f, 1.1f), 0.05f);
    HookScene::Touch(up.heli, nearer, 1);
    EXPECT_EQ(up.heli->GetCandidate(), up.crate);
    scene.Step();
    ZBWiiRope* rope = up.heli->GetRope();
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(up.heli->GetHelicopterFlags() & (H::HOOK_REQUESTED | H::CARRYING), uint32_t(H::CARRYING));
    EXPECT_EQ(rope->GetType(), int32_t(ZBWiiRope::TYPE_HELICOPTER));
    // The links must hold from both sides: the rope names the helicopter and the crate, and each
    // of them names the rope in its own slot. A link missing on one side would survive the drop at
    // the other.
    EXPECT_EQ(rope->GetConnectSlotPart(rope->GetSlotA()), up.heli);
    EXPECT_EQ(rope->GetConnectSlotPart(rope->GetSlotB()), up.crate);
    EXPECT_EQ(up.heli->GetConnectSlotPart(up.heli->GetHookSlot()), rope);
    EXPECT_EQ(up.crate->GetConnectSlotPart(0), rope);
    EXPECT_NE(rope->GetFirstEndJoint(), nullptr);
    EXPECT_NE(rope->GetSecondEndJoint(), nullptr);
    // The load is the rope's mass plus the part's, as the device reports them. The flight takes
    // half of it into the hover and the steering, so leaving out the rope would let the helicopter
    // sink.
    const float load = scene.Physics()->GetMass(rope, -1) + scene.Physics()->GetMass(up.crate, -1);
    EXPECT_GT(load, 0.0f);
    EXPECT_FLOAT_EQ(up.heli->GetLoadMass(), load);
    // No parts wired to the info inputs: the output is high for any part,
    // with the operator's mask, for as long as it hangs.
    uint32_t mask = 0;
    EXPECT_TRUE(OutputHigh(up.heli, &mask));
    EXPECT_EQ(mask, 0x1u);
    // The hover carries half the load; the remote pushed upwards lifts the
    // rest, and the crate leaves the floor hanging under the helicopter on
    // the rope (its rotor wash does not press its own load down) while the
    // output stays high.
    FInputMap::EventArgs climb = Motion(up.player, FVector3(0.0f, 0.0f, -2.0f));
    up.heli->Acceleration(nullptr, &climb);
    for (int i = 0; i < 90; i++) scene.Step();
    EXPECT_GT(up.heli->GetPosition().y, 2.0f);
    EXPECT_GT(up.crate->GetPosition().y, 0.6f);
    // The crate has to hang below the helicopter and near it sideways, not just be off the floor;
    // this tells carrying on the rope from being thrown up or overlapping the helicopter.
    EXPECT_LT(up.crate->GetPosition().y, up.heli->GetPosition().y - 0.4f);
    EXPECT_NEAR(up.crate->GetPosition().x, up.heli->GetPosition().x, 0.5f);
    EXPECT_TRUE(up.heli->GetHelicopterFlags() & H::CARRYING);
    EXPECT_TRUE(OutputHigh(up.heli));
    // The hook is drawn at the crate's slot.
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(up.heli);
    ASSERT_NE(skeleton, nullptr);
    const FMatrix4 hook = ZBWiiSkeletalDevice::BoneLocal(skeleton, up.heli->GetHookBone());
    // The hook bone's height is compared with its rest matrix: it must be drawn at least 0.2
    // lower, as the crate hangs well below the hook's rest place.
    EXPECT_LT(hook.m[1][3], up.heli->GetHookBindMatrix().m[1][3] - 0.2f);
    // A second press drops it: the rope goes, the output falls, the load is gone.
    rope->AddRef();
    HookScene::Press(up.heli, up.player);
    EXPECT_TRUE(rope->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    EXPECT_EQ(up.crate->GetConnectSlotPart(0), nullptr);
    EXPECT_EQ(up.heli->GetConnectSlotPart(up.heli->GetHookSlot()), nullptr);
    rope->Release();
    EXPECT_EQ(up.heli->GetRope(), nullptr);
    EXPECT_EQ(up.heli->GetCandidate(), nullptr);
    EXPECT_EQ(up.heli->GetHelicopterFlags() & (H::HOOK_REQUESTED | H::CARRYING), 0u);
    EXPECT_EQ(up.heli->GetLoadMass(), 0.0f);
    EXPECT_FALSE(OutputHigh(up.heli));
    // One more step shows that the output stays low and is not raised again by a contact that
    // still lasts. The same step returns the hook bone to its rest place.
    scene.Step();
    EXPECT_FALSE(OutputHigh(up.heli));
    EXPECT_NEAR(ZBWiiSkeletalDevice::BoneLocal(skeleton, up.heli->GetHookBone()).m[1][3],
                up.heli->GetHookBindMatrix().m[1][3], 1e-5f);
    scene.Stop();
    EXPECT_EQ(HookScene::HookSlots(up.heli), 0);
}

// Ending the operation must do all that a second press does and also stop the engine. Any of these
// left behind, the request, the candidate, the load or a taken slot, would spoil the next pick-up,
// which the second half therefore carries out.
TEST(HelicopterHookTest, LettingGoDropsThePartAndClearsTheHookSoTheNextPressPicksUpAgain) {
    HookScene scene;
    PickUp up(scene);
    ASSERT_NE(up.heli, nullptr);
    up.Begin();
    ASSERT_EQ(up.heli->GetCandidate(), up.crate);
    HookScene::Press(up.heli, up.player);
    scene.Step();
    ZBWiiRope* rope = up.heli->GetRope();
    ASSERT_NE(rope, nullptr);
    rope->AddRef();
    up.heli->InteractionStop();
    EXPECT_TRUE(rope->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    rope->Release();
    EXPECT_EQ(up.heli->GetRope(), nullptr);
    EXPECT_EQ(up.heli->GetCandidate(), nullptr);
    EXPECT_EQ(up.heli->GetHelicopterFlags(), 0u);  // the engine off again: not activated
    EXPECT_EQ(up.heli->GetLoadMass(), 0.0f);
    EXPECT_FALSE(OutputHigh(up.heli));
    EXPECT_EQ(up.crate->GetConnectSlotPart(0), nullptr);
    // Operated again, the crate is found and picked up anew.
    up.heli->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 2, -1});
    // The candidate was cleared, so it has to be found again from new trigger reports before the
    // press means anything. The scene is already running; only the operation starts anew.
    for (int i = 0; i < 5 && !up.heli->GetCandidate(); i++) scene.Step();
    ASSERT_EQ(up.heli->GetCandidate(), up.crate);
    HookScene::Press(up.heli, up.player);
    scene.Step();
    EXPECT_NE(up.heli->GetRope(), nullptr);
    EXPECT_TRUE(up.heli->GetHelicopterFlags() & H::CARRYING);
    scene.Stop();
}

// An info wire from the part's "Info" output to the helicopter's first "Info" input.
void WireInfo(HookScene& scene, ZBWiiPart* from, int fromSlot, H* heli) {
    // The wire is constructed and given its storage before it is spawned. The first reference is
    // released after the spawn, when the level keeps the wire alive.
    auto* wire = static_cast<ZBWiiLogicWire*>(FObject::StaticConstructObject(
        ZBWiiLogicWire::StaticGetClass(), scene.level, FName::NONE, FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
    wire->SetStorage(scene.level->GetStorage());
    scene.level->SpawnEntity(wire, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    wire->Release();
    wire->RaiseEntityFlags(FEntity::FLAG_TICKABLE | FEntity::FLAG_CONSTRUCTED);
    // Each link takes two calls, one from either part, with the slots swapped: own slot first,
    // then the slot at the other part. The helicopter's slot 1 is its first info input, as slot 0
    // is the logic output.
    EXPECT_EQ(wire->Connect(wire->GetOutputSlot(), fromSlot, from, ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(from->Connect(fromSlot, wire->GetOutputSlot(), wire, ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(wire->Connect(wire->GetInputSlot(), 1, heli, ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(heli->Connect(1, wire->GetInputSlot(), wire, ZBWiiPart::SLOT_CONNECTED), 1);
}

// The truck is wired in both rounds, and what changes is which part is picked up. A crate under
// the helicopter must be carried with the output low, because the output looks for the wired part
// and no longer for any load.
TEST(HelicopterHookTest, WithPartsWiredToTheInfoInputsOnlyPickingUpOneOfThemRaisesTheOutput) {
    for (bool wiredOne : {false, true}) {
        SCOPED_TRACE(wiredOne ? "the wired truck" : "a crate");
        HookScene scene;
        scene.Box();
        H* heli = scene.Heli(FVector2(0.0f, 2.0f));
        ASSERT_NE(heli, nullptr);
        auto* truck = static_cast<ZBWiiMonsterTruck*>(scene.Spawn("ZBWiiMonsterTruck", 0, 0));
        ASSERT_NE(truck, nullptr);
        // In the first round the truck stands 4 away, out of reach, and a crate takes its place.
        // In the second it stands below the helicopter, shifted by 0.75 to the side.
        truck->SetPosition(FVector3(wiredOne ? -0.75f : 4.0f, 0.62f, 0.0f));
        if (!wiredOne) scene.Crate(FVector2(0.0f, 0.2f), 0.2f, 0.5f);
        WireInfo(scene, truck, 2, heli);
        // A fresh info input took the wired one's place.
        EXPECT_EQ(heli->GetInfoInCount(), 2);
        scene.Start();
        // Two info inputs exist but one is wired, so the list made at the start holds the truck
        // alone. It is emptied when the level stops.
        ASSERT_EQ(heli->GetInfoInputCount(), 1);
        EXPECT_EQ(heli->GetInfoInput(0), truck);
        ZBWiiUserData* player = scene.Operate(heli);
        for (int i = 0; i < 5 && !heli->GetCandidate(); i++) scene.Step();
        ASSERT_NE(heli->GetCandidate(), nullptr);
        EXPECT_EQ(heli->GetCandidate() == truck, wiredOne);
        HookScene::Press(heli, player);
        scene.Step();
        ASSERT_TRUE(heli->GetHelicopterFlags() & H::CARRYING);
        for (int i = 0; i < 10; i++) {
            // Checked over ten steps so that an output that is right in the first step and changes
            // later is noticed.
            scene.Step();
            EXPECT_EQ(OutputHigh(heli), wiredOne) << i;
        }
        scene.Stop();
        EXPECT_EQ(heli->GetInfoInputCount(), 0);
        EXPECT_FALSE(OutputHigh(heli));
    }
}

TEST(HelicopterHookTest, APickUpRunsAlikeTwiceAlsoAfterARunStoppedWhileCarrying) {
    HookScene scene;
    PickUp up(scene);
    ASSERT_NE(up.heli, nullptr);
    // The player is attached here and not through Operate because Run starts the level itself; the
    // operation then begins in the callback of step 0, at the same moment in both runs.
    up.player = AttachUserData(scene.game, 0);
    up.player->SetPartCurrent(up.heli, -1);
    scene.before = [&](int step) {
        if (step == 0) up.heli->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 2, -1});
        // Five steps leave time for the trigger reports to name the crate. The rope is built
        // within step 5, and the tilt of step 6 moves the loaded helicopter both sideways and
        // upwards, so the traces compare real motion.
        if (step == 5) HookScene::Press(up.heli, up.player);
        if (step == 6) {
            FInputMap::EventArgs climb = Motion(up.player, FVector3(0.2f, 0.0f, -0.4f));
            up.heli->Acceleration(nullptr, &climb);
        }
    };
    // Adds the flags and then the load to the end of each row. The check on the first run reads
    // the flags as the second value from the end, so the order and number of these two must stay.
    scene.after = [&](PartTraceRow& row) {
        row.Add(up.heli->GetHelicopterFlags());
        row.Add(up.heli->GetLoadMass());
    };
    const size_t parts = scene.Parts().size();
    // The level stops while the rope exists: the rope is gone afterwards
    // and the helicopter has no hook slot.
    const PartTrace first = scene.Run(90);
    ASSERT_TRUE(first.rows.back()[first.rows.back().size() - 2] & H::CARRYING);
    // The rope was an extra part during the run. An equal count shows that the stop removed it.
    EXPECT_EQ(scene.Parts().size(), parts);
    EXPECT_EQ(HookScene::HookSlots(up.heli), 0);
    EXPECT_EQ(up.heli->GetRope(), nullptr);
    EXPECT_EQ(up.crate->GetConnectSlotPart(0), nullptr);
    // Operation is ended by hand after each run, as the level's stop does not do it for the test.
    // The second run then begins its own operation from a helicopter that is not being operated,
    // like the first.
    up.heli->InteractionStop();
    const PartTrace second = scene.Run(90);
    up.heli->InteractionStop();
    EXPECT_EQ(first.Difference(second), "same");
}

TEST(HelicopterHookTest, AHelicopterDestroyedWhileCarryingTakesItsRopeAlong) {
    HookScene scene;
    PickUp up(scene);
    ASSERT_NE(up.heli, nullptr);
    up.Begin();
    HookScene::Press(up.heli, up.player);
    scene.Step();
    ZBWiiRope* rope = up.heli->GetRope();
    ASSERT_NE(rope, nullptr);
    rope->AddRef();
    // Destroyed in the middle of a run, the helicopter must take the rope with it at once and free
    // the crate's slot; otherwise the rope would keep a link and a joint to a part that is gone.
    up.heli->Destroy(0);
    EXPECT_TRUE(rope->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    EXPECT_EQ(up.crate->GetConnectSlotPart(0), nullptr);
    rope->Release();
    // The run goes on and ends without them.
    for (int i = 0; i < 30; i++) scene.Step();
    // The crate's centre rests at 0.2, so below 0.3 it lies on the floor and nothing holds it up
    // any more.
    EXPECT_LT(up.crate->GetPosition().y, 0.3f);
    scene.Stop();
}

}  // namespace zbwiihelicoptertest
