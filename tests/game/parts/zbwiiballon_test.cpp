// The balloon from the disc's storage in the part scene: how it is built;
// the lift and the rise damping of a step on the recording device as a
// table (mass, a load on its rope, velocity, placement); on the real device
// a free balloon rising at about g at first and then at a steady speed;
// bursting by each trigger
// (heat on a reached fire circle, an explosion reaching it, its player's
// Special button, a direct action, Burst) with one burst
// for several in a step, then the pulse, the puff, removal and destruction
// over the ticks and the balloon back after Stop; a swallowed balloon never
// bursting; a torn rope letting the load go; hiding and loosening carried
// to the rope; two runs alike; destroyed, its rope and wire going along; the
// record in both byte orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/core/name.h"
#include "engine/core/storage.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/physics/joint.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/zbwiiballon.h"
#include "game/parts/zbwiihoover.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiisystemvalue.h"
#include "support/game/gameharness.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiiballontest {

using B = ZBWiiBalloon;
using V = ZBWiiSystemValue;

struct BalloonScene : PartScene {
    BalloonScene() {
        for (const char* path : {"Parts/balloon.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
    B* Balloon(float x, float y) {
        auto* balloon = static_cast<B*>(Spawn("ZBWiiBalloon", 32, 8));
        if (balloon) balloon->SetPosition(FVector3(x, y, 0.0f));
        return balloon;
    }
};

bool High(B* balloon) { return ZBWiiSignalSteps::IsHigh(balloon->GetLogicOut(0)); }

// Ties the balloon's rope slot to the rope's end A and, given a load, the
// rope's end B to a new rope socket of the load, each on both sides.
void TieRope(B* balloon, ZBWiiRope* rope, ZBWiiPart* load = nullptr) {
    const int slot = balloon->GetRopeSlot();
    ASSERT_EQ(balloon->Connect(slot, rope->GetSlotA(), rope, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(rope->Connect(rope->GetSlotA(), slot, balloon, ZBWiiPart::SLOT_CONNECTED), 1);
    if (!load) return;
    const int loadSlot = load->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
    ASSERT_EQ(load->Connect(loadSlot, rope->GetSlotB(), rope, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(rope->Connect(rope->GetSlotB(), loadSlot, load, ZBWiiPart::SLOT_CONNECTED), 1);
}

// A balloon at (0, 4) over the floor, tied by a rope to a small loose crate
// below it (together more than it lifts).
struct Tied {
    B* balloon = nullptr;
    ZBWiiPart* crate = nullptr;
    ZBWiiRope* rope = nullptr;
};
void TieToCrate(BalloonScene& scene, Tied* tied) {
    scene.UseDiscStorage("Parts/rope.ovs");
    scene.Box();
    tied->balloon = scene.Balloon(0.0f, 4.0f);
    tied->crate = scene.LooseBox(FVector2(0.0f, 2.4f), FVector2(0.1f, 0.1f), 1.0f);
    tied->rope = static_cast<ZBWiiRope*>(scene.Spawn("ZBWiiRope", 0, 0));
    ASSERT_TRUE(tied->balloon && tied->crate && tied->rope);
    ASSERT_NO_FATAL_FAILURE(TieRope(tied->balloon, tied->rope, tied->crate));
}

TEST(BalloonTest, IsBuiltWithFireExplosionAndWindShapesOutputsAndARopeSlot) {
    BalloonScene scene;
    B* balloon = scene.Balloon(0.0f, 2.0f);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->GetState(), B::STATE_IDLE);
    EXPECT_EQ(balloon->GetColor(), 4);
    // Logic, info, then the rope slot.
    ASSERT_EQ(balloon->GetConnectSlotCount(), 3);
    EXPECT_EQ(balloon->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(balloon->GetConnectSlotSystem(1), FName("Info"));
    EXPECT_EQ(balloon->GetRopeSlot(), 2);
    EXPECT_EQ(balloon->GetConnectSlotSystem(2), FName("Rope"));
    EXPECT_EQ(balloon->GetFireCircle(0)->GetRadius(), 0.4f);
    EXPECT_EQ(balloon->GetFireCircle(1)->GetRadius(), 0.35f);
    EXPECT_EQ(balloon->GetPuffCircle()->GetRadius(), 1.5f);
    for (int i = 0; i < B::WIND_POINTS; i++) EXPECT_NE(balloon->GetWindReceiver(i), nullptr) << i;
    // Placed with the balloon when it starts: 0.18 above and 0.2 below.
    scene.Start();
    EXPECT_NEAR(balloon->GetFireCircle(0)->GetTransform().m[1][3], 2.18f, 1e-5f);
    EXPECT_NEAR(balloon->GetFireCircle(1)->GetTransform().m[1][3], 1.8f, 1e-5f);
    EXPECT_NEAR(balloon->GetExplosionPoint()->GetTransform().m[1][3], 1.8f, 1e-5f);
    scene.Stop();
    // Each colour brings a fresh emitter of its own, and the balloon and the
    // particle system let go of the one before (held on here, so that its
    // count shows it); 7 is colour 2, -1 colour 4.
    ASSERT_NE(balloon->GetEmitter(), nullptr);
    for (const auto& c : {std::pair<int32_t, int32_t>{0, 0}, {7, 2}, {-1, 4}}) {
        SCOPED_TRACE(c.first);
        FParticleEmitter* before = balloon->GetEmitter();
        before->AddRef();
        balloon->Customize(FName("Color"), ZBWiiPart::CustomizeValue{c.first});
        EXPECT_EQ(balloon->GetCustomizeValue(FName("Color")), c.second);
        EXPECT_NE(balloon->GetEmitter(), before);
        EXPECT_EQ(before->GetRefCount(), 1);
        before->Release();
        ASSERT_NE(balloon->GetEmitter(), nullptr);
        EXPECT_FALSE(balloon->GetEmitter()->IsEnabled());
        EXPECT_EQ(balloon->GetModelInstance()->GetPart(0, 0)->GetShader(), balloon->GetColorShader(c.second));
    }
}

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

// A part world on the recording devices with the balloon's and the rope's
// storages: every force the balloon gives is kept with its point.
struct RecordingWorld {
    RecordingWorld() {
        world = new PartWorld();
        FStorage::StaticAddSearchPattern(L"Parts/*.ovs");
        for (const char* path : {"Parts/balloon.ovs", "Parts/rope.ovs", "Parts/partdesc.ovs"}) {
            std::string narrow(path);
            const std::wstring wide(narrow.begin(), narrow.end());
            world->harness->files->Add(wide, ReadDisc(path));
            EXPECT_NE(FStorage::StaticLoadStorage(wide.c_str(), 1, 0), nullptr) << path;
        }
        physics = static_cast<FTestPhysicsDevice*>(world->game->GetPhysicsDevice());
    }
    ~RecordingWorld() {
        world->FreeConnections();
        world->level->Empty();
        delete world;
    }
    template <class T>
    T* Make(FClass* type, const char* name) {
        FEntity* entity = world->level->SpawnEntity(type, FName(name), nullptr, FVector3(0.0f, 3.0f, 0.0f),
                                                    FQuaternion(0, 0, 0, 1), -1);
        if (!entity) return nullptr;
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_TICKABLE | FEntity::FLAG_CONSTRUCTED);
        return static_cast<T*>(entity);
    }
    PartWorld* world = nullptr;
    FTestPhysicsDevice* physics = nullptr;
};

// One flying step on the recording device: the lift 2 g (m + L/4) against
// the gravity, then the rise damping -5 c^2 min(|v|, 15) along up (c the
// upright share of the motion; none when falling or sideways), both at
// (0, 0.1) turned by the placement. The load is the mass of the part on the
// rope's far end (the device answers the same mass for every part).
TEST(BalloonTest, EachStepLiftsByMassAndLoadAndDampsTheClimbAtThePlacedPoint) {
    const struct {
        const char* what;
        float mass;
        bool rope;
        FVector3 velocity;
        uint32_t step;  // of 15 degrees
        float lift, damping;
        float px, py;
    } cases[] = {
        {"still", 0.5f, false, {0.0f, 0.0f, 0.0f}, 0, 10.0f, 0.0f, 0.0f, 0.1f},
        {"with a load of its own mass", 0.5f, true, {0.0f, 0.0f, 0.0f}, 0, 12.5f, 0.0f, 0.0f, 0.1f},
        {"climbing at 2", 1.0f, false, {0.0f, 2.0f, 0.0f}, 0, 20.0f, -10.0f, 0.0f, 0.1f},
        {"climbing at 20: the speed counts up to 15", 1.0f, false, {0.0f, 20.0f, 0.0f}, 0, 20.0f, -75.0f, 0.0f, 0.1f},
        {"rising at 45 degrees", 1.0f, false, {2.0f, 2.0f, 0.0f}, 0, 20.0f, -5.0f * 0.5f * 2.8284271f, 0.0f, 0.1f},
        {"sideways", 1.0f, false, {3.0f, 0.0f, 0.0f}, 0, 20.0f, 0.0f, 0.0f, 0.1f},
        {"falling", 1.0f, false, {0.0f, -3.0f, 0.0f}, 0, 20.0f, 0.0f, 0.0f, 0.1f},
        {"turned a quarter", 1.0f, false, {0.0f, 0.0f, 0.0f}, 6, 20.0f, 0.0f, -0.1f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingWorld rec;
        B* balloon = rec.Make<B>(B::StaticGetClass(), "Balloon");
        ASSERT_NE(balloon, nullptr);
        balloon->RotateToGrid(c.step);
        if (c.rope) {
            ZBWiiPart* load = rec.world->Spawn("Load", FVector2(0.0f, 0.0f));
            auto* rope = rec.Make<ZBWiiRope>(ZBWiiRope::StaticGetClass(), "Rope");
            ASSERT_TRUE(load && rope);
            ASSERT_NO_FATAL_FAILURE(TieRope(balloon, rope, load));
        }
        rec.physics->SetGravity(FVector3(0.0f, -10.0f, 0.0f));
        rec.physics->m_Mass = c.mass;
        rec.physics->m_LinearVelocity = c.velocity;
        rec.world->level->EnableEditor(0);
        balloon->Start();
        EXPECT_EQ(balloon->GetLoadMass(), c.rope ? c.mass : 0.0f);
        rec.physics->m_Forces.clear();
        balloon->Tick(1.0f / 60.0f, nullptr, 0);
        std::vector<FTestPhysicsDevice::ForceCall> forces;
        for (const auto& call : rec.physics->m_Forces) {
            if (call.Entity == balloon) forces.push_back(call);
        }
        ASSERT_EQ(forces.size(), 2u);
        for (const auto& f : forces) {
            EXPECT_EQ(f.Call, "AddForceAtLocalPosition");
            EXPECT_EQ(f.Body, -1);
            EXPECT_NEAR(f.Position.x, c.px, 1e-6f);
            EXPECT_NEAR(f.Position.y, c.py, 1e-6f);
            EXPECT_EQ(f.Force.x, 0.0f);
        }
        EXPECT_NEAR(forces[0].Force.y, c.lift, 1e-4f);
        EXPECT_NEAR(forces[1].Force.y, c.damping, 1e-4f);
        balloon->Stop();
    }
}

// Free on the real device: it climbs at about g at first and settles to a
// steady speed, where the rise damping (5 x speed, straight up) holds its
// net lift (its own weight).
TEST(BalloonTest, AFreeBalloonRisesAtAboutGThenAtASteadySpeed) {
    BalloonScene scene;
    scene.Box();
    B* balloon = scene.Balloon(0.0f, 3.0f);
    ASSERT_NE(balloon, nullptr);
    FPhysicsDevice* device = scene.Physics();
    scene.Start();
    EXPECT_EQ(balloon->GetState(), B::STATE_FLYING);
    const float mass = balloon->GetOwnMass();
    ASSERT_GT(mass, 0.0f);
    EXPECT_EQ(balloon->GetLoadMass(), 0.0f);
    const float g = -device->GetGravity().y;
    scene.Step();
    scene.Step();
    const float v1 = device->GetLinearVelocity(balloon, -1).y;
    scene.Step();
    const float v2 = device->GetLinearVelocity(balloon, -1).y;
    // One step's gain: g less the damping (0.2) and the rise damping.
    EXPECT_NEAR((v2 - v1) * 60.0f, g, 0.25f * g);
    float previous = 0.0f, speed = 0.0f;
    for (int i = 0; i < 120; i++) {
        scene.Step();
        previous = speed;
        speed = device->GetLinearVelocity(balloon, -1).y;
    }
    EXPECT_NEAR(speed, previous, 0.01f) << "a steady climb";
    EXPECT_NEAR(speed, mass * g / 5.0f, 0.1f * mass * g / 5.0f);
    scene.Stop();
}

// Each trigger bursts a flying balloon: in the next step it pops (sound,
// emitter, output with the last operator's mask, puff of 70, out of the
// physics world, hidden), 0.2 s later the puff ends, then the level
// destroys it; Stop brings it back. Two triggers in one step make one
// burst. A swallowed balloon never bursts.
TEST(BalloonTest, EachTriggerBurstsItOnceWithPulsePuffRemovalAndDestructionAndStopBringsItBack) {
    enum Trigger {
        FIRE, EXPLOSION, SPECIAL, DIRECT, BURST, FIRE_AND_BURST, SWALLOWED, BURST_THEN_SWALLOWED, WEAK_FIRE,
        SPECIAL_OTHER_CURRENT
    };
    const struct {
        Trigger trigger;
        const char* what;
        bool bursts;
        uint32_t mask;
    } cases[] = {
        {FIRE, "heat 0.6 on a reached circle", true, 0},
        {EXPLOSION, "an explosion", true, 0},
        {SPECIAL, "its player's Special button", true, 0x2},
        {DIRECT, "a direct action", true, 0x4},
        {BURST, "Burst", true, 0},
        {FIRE_AND_BURST, "fire and Burst in one step", true, 0},
        {SWALLOWED, "swallowed, then Burst and fire", false, 0},
        {BURST_THEN_SWALLOWED, "Burst, then swallowed in the same step", false, 0},
        {WEAK_FIRE, "heat 0.5 on a reached circle", false, 0},
        {SPECIAL_OTHER_CURRENT, "the Special button of a player whose current part is another", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BalloonScene scene;
        scene.Box();
        B* balloon = scene.Balloon(0.0f, 2.0f);
        ASSERT_NE(balloon, nullptr);
        ZBWiiUserData* player = nullptr;
        if (c.trigger == SPECIAL || c.trigger == SPECIAL_OTHER_CURRENT) {
            player = AttachUserData(scene.game, 0);
            ASSERT_NE(player, nullptr);
            player->SetPartCurrent(balloon, -1);
        }
        ZBWiiPart* other = nullptr;
        if (c.trigger == SPECIAL_OTHER_CURRENT) {
            other = scene.LooseBox(FVector2(5.0f, 0.5f), FVector2(0.2f, 0.2f), 1.0f);
            ASSERT_NE(other, nullptr);
        }
        const FVector3 start = balloon->GetPosition();
        scene.Start();
        scene.Step();
        // Heat and blasts as the fire and explosion systems leave them on
        // the receivers, read by the balloon's own next tick.
        auto heat = [&](float amount) {
            balloon->GetFireCircle(0)->RaiseShapeFlags(V::SHAPE_REACHED);
            balloon->GetFireData(0)->Heat = amount;
            balloon->Tick(1.0f / 60.0f, nullptr, 0);
        };
        switch (c.trigger) {
        case FIRE: heat(0.6f); break;
        case WEAK_FIRE:
            balloon->GetFireData(1)->Heat = 0.2f;
            heat(0.3f);
            break;
        case EXPLOSION:
            balloon->GetExplosionPoint()->RaiseShapeFlags(V::SHAPE_REACHED);
            balloon->Tick(1.0f / 60.0f, nullptr, 0);
            break;
        case SPECIAL:
        case SPECIAL_OTHER_CURRENT: {
            balloon->InteractionStart(ZBWiiPart::Interactive{0x2, 0, 1, -1});
            if (other) player->SetPartCurrent(other, -1);
            FInputMap::EventArgs press{};
            press.Name = FName("IMCSpecialDown");
            press.User = player->GetUser();
            balloon->GetEventManager()->InputMapEvent(nullptr, &press);
            balloon->InteractionStop();
            break;
        }
        case DIRECT: balloon->InteractionDirectStart(ZBWiiPart::Interactive{0x4, 1, 1, -1}); break;
        case BURST: balloon->Burst(); break;
        case FIRE_AND_BURST:
            heat(0.6f);
            balloon->Burst();
            balloon->Burst();
            break;
        case BURST_THEN_SWALLOWED:
            balloon->Burst();
            balloon->SuckedIn();
            break;
        case SWALLOWED:
            balloon->SuckedIn();
            balloon->Burst();
            heat(0.6f);
            break;
        }
        if (c.bursts) {
            EXPECT_EQ(balloon->GetState(), B::STATE_BURSTING);
        }
        int pops = 0, popped = -1, puffEnd = -1, pulses = 0;
        uint32_t pulseMask = 0xFF;
        bool destroyed = false;
        for (int i = 0; i < 30 && !destroyed; i++) {
            if (c.trigger == FIRE_AND_BURST && i == 1) balloon->Burst();
            const uint32_t before = balloon->GetState();
            scene.Step();
            destroyed = (balloon->GetEntityFlags() & FEntity::FLAG_DESTROYED) != 0;
            if (destroyed) break;
            if (before < B::STATE_POPPED && balloon->GetState() == B::STATE_POPPED) {
                pops++;
                popped = i;
                EXPECT_FALSE(balloon->IsVisible());
                EXPECT_TRUE(balloon->GetEmitter()->IsEnabled());
                EXPECT_GE(balloon->GetPopSample().Voice, 0);
                EXPECT_EQ(balloon->GetPuffData()->Strength, B::PUFF_FORCE);
                EXPECT_TRUE(balloon->GetPuffCircle()->GetShapeFlags() & V::SHAPE_REACHED);
                EXPECT_EQ(scene.Physics()->GetMass(balloon, -1), 0.0f) << "out of the physics world";
            }
            if (High(balloon)) {
                pulses++;
                pulseMask = ZBWiiSignalSteps::MaskOf(balloon->GetLogicOut(0));
            }
            if (puffEnd < 0 && balloon->GetState() == B::STATE_REMOVING) {
                puffEnd = i;
                EXPECT_EQ(balloon->GetPuffData()->Strength, 0.0f);
                EXPECT_FALSE(balloon->GetEmitter()->IsEnabled());
            }
        }
        if (!c.bursts) {
            EXPECT_EQ(pops, 0);
            EXPECT_EQ(balloon->GetState(), B::STATE_FLYING);
            EXPECT_GT(balloon->GetPosition().y, start.y) << "still flying";
            scene.Stop();
            if (player) DetachUserData();
            continue;
        }
        EXPECT_EQ(pops, 1);
        EXPECT_EQ(popped, 0) << "in the step after the trigger";
        EXPECT_EQ(pulses, 1);
        EXPECT_EQ(pulseMask, c.mask);
        // 0.2 s: the twelfth step after the pop passes it.
        EXPECT_EQ(puffEnd - popped, 13);
        EXPECT_TRUE(destroyed);
        scene.Stop();
        ASSERT_EQ(scene.Find("ZBWiiBalloon"), balloon) << "back in the level";
        EXPECT_TRUE(balloon->IsVisible());
        EXPECT_EQ(balloon->GetPosition().y, start.y);
        EXPECT_FALSE(balloon->IsSuckedIn());
        if (player) DetachUserData();
    }
}

// An explosion reaches a balloon in the step a powered vacuum cleaner (ticked
// after it) swallows it: the swallow wins. The balloon never pops or
// pulses; the vacuum shrinks it and destroys it, and it gives its use of its
// particle system up; the run gives it back whole.
TEST(BalloonTest, ABalloonSwallowedInTheStepItWasToBurstIsOnlySwallowed) {
    BalloonScene scene;
    for (const char* path : {"Parts/hoover.ovs", "Parts/partscommon.ovs"}) scene.UseDiscStorage(path);
    scene.Box();
    B* balloon = scene.Balloon(0.0f, 2.0f);
    auto* hoover = static_cast<ZBWiiHoover*>(scene.Spawn("ZBWiiHoover", 40, 8));
    ASSERT_TRUE(balloon && hoover);
    auto uses = [&scene]() {
        const FTArray<FLevel::ParticleEntry>& systems = scene.level->GetParticleSystems();
        for (int i = 0; i < systems.GetCount(); i++) {
            if (systems[i].pSystem && systems[i].pSystem->GetName() == FName("BalloonPSys")) return systems[i].UseCount;
        }
        return 0;
    };
    ASSERT_EQ(uses(), 1);
    scene.Start();
    hoover->GetInputData()->Level = 100.0f;
    scene.Step();
    balloon->GetExplosionPoint()->RaiseShapeFlags(V::SHAPE_REACHED);
    FPhysicsDevice::Trigger report;
    report.pOther = balloon;
    report.State = 1;
    hoover->Trigger(nullptr, &report);
    bool popped = false, pulsed = false, destroyed = false, swallowed = false;
    uint32_t stateAfterTrigger = 0;
    for (int i = 0; i < 40 && !destroyed; i++) {
        hoover->GetInputData()->Level = 100.0f;
        scene.Step();
        if (i == 0) stateAfterTrigger = balloon->GetState();
        popped = popped || balloon->GetState() >= B::STATE_POPPED;
        swallowed = swallowed || balloon->IsSuckedIn();
        pulsed = pulsed || High(balloon);
        destroyed = (balloon->GetEntityFlags() & FEntity::FLAG_DESTROYED) != 0;
    }
    EXPECT_EQ(stateAfterTrigger, B::STATE_BURSTING) << "the explosion was read";
    EXPECT_TRUE(swallowed);
    EXPECT_FALSE(popped);
    EXPECT_FALSE(pulsed);
    ASSERT_TRUE(destroyed) << "swallowed whole";
    EXPECT_EQ(uses(), 0);
    for (int i = 0; i < 5; i++) {
        hoover->GetInputData()->Level = 100.0f;
        scene.Step();
    }
    scene.Stop();
    ASSERT_EQ(scene.Find("ZBWiiBalloon"), balloon);
    EXPECT_TRUE(balloon->IsVisible());
    EXPECT_FALSE(balloon->IsSuckedIn());
    EXPECT_LT(balloon->GetState(), B::STATE_BURSTING);
    EXPECT_EQ(uses(), 1);
}

// A balloon tied to a crate by a rope (together more than it lifts). When
// the rope tears (a chain joint the device lets go, or fire burning through
// the end at the balloon) the balloon lets the load go in its next step: no
// load counted, the rope no longer held; the crate falls while the balloon
// climbs.
TEST(BalloonTest, ATornRopeLetsTheLoadGoAtOnce) {
    for (const bool burnt : {false, true}) {
        SCOPED_TRACE(burnt ? "the end at the balloon burnt" : "a chain joint let go");
        BalloonScene scene;
        Tied tied;
        ASSERT_NO_FATAL_FAILURE(TieToCrate(scene, &tied));
        B* balloon = tied.balloon;
        ZBWiiPart* crate = tied.crate;
        ZBWiiRope* rope = tied.rope;
        FPhysicsDevice* device = scene.Physics();
        scene.Start();
        // The rope is heavier than the balloon can lift: all of it sinks.
        for (int i = 0; i < 20; i++) scene.Step();
        EXPECT_LT(device->GetLinearVelocity(balloon, -1).y, 0.0f);
        EXPECT_EQ(balloon->GetRope(), rope);
        EXPECT_FALSE(rope->IsTorn());
        EXPECT_NEAR(balloon->GetLoadMass(), device->GetMass(crate, -1), 1e-6f);
        ASSERT_GT(balloon->GetLoadMass(), 0.0f);
        const float crateY = crate->GetPosition().y;
        if (burnt) {
            rope->GetFirePoint(0)->RaiseShapeFlags(V::SHAPE_REACHED);
            rope->GetFireData(0)->Heat = 1.0f;
        } else {
            FJoint* joint = rope->GetSkeletalInstance()->GetJointSlot(0);
            ASSERT_NE(joint, nullptr);
            device->RemoveJoint(joint);
        }
        scene.Step();
        EXPECT_TRUE(rope->IsTorn());
        scene.Step();
        EXPECT_EQ(balloon->GetLoadMass(), 0.0f);
        EXPECT_EQ(balloon->GetRope(), nullptr);
        const float balloonY = balloon->GetPosition().y;
        for (int i = 0; i < 30; i++) scene.Step();
        EXPECT_LT(crate->GetPosition().y, crateY - 1.0f) << "the crate fell";
        EXPECT_GT(balloon->GetPosition().y, balloonY + 0.1f) << "the balloon climbs";
        EXPECT_GT(device->GetLinearVelocity(balloon, -1).y, 0.0f);
        scene.Stop();
        EXPECT_FALSE(rope->IsTorn()) << "a new run starts whole";
    }
}

// Hidden, the balloon hides its rope and frees its rope slot. Made loose,
// it makes its rope loose; a partner on the rope slot that stays fixed (a
// logic part with a wire) keeps the balloon fixed.
TEST(BalloonTest, HidingHidesItsRopeAndLooseningLoosensItOrKeepsTheBalloonFixed) {
    BalloonScene scene;
    scene.UseDiscStorage("Parts/rope.ovs");
    B* balloon = scene.Balloon(0.0f, 4.0f);
    auto* rope = static_cast<ZBWiiRope*>(scene.Spawn("ZBWiiRope", 0, 0));
    ASSERT_TRUE(balloon && rope);
    ASSERT_NO_FATAL_FAILURE(TieRope(balloon, rope));
    const int slot = balloon->GetRopeSlot();
    balloon->Loose(0);
    rope->Loose(0);
    ASSERT_FALSE(rope->IsLoose());
    balloon->Loose(1);
    EXPECT_TRUE(balloon->IsLoose());
    EXPECT_TRUE(rope->IsLoose());
    balloon->Show(0);
    EXPECT_FALSE(rope->GetEntityFlags() & FEntity::FLAG_VISIBLE);
    EXPECT_EQ(balloon->GetConnectSlotPart(slot), nullptr);
    EXPECT_EQ(balloon->GetConnectSlot(slot)->State, uint32_t(ZBWiiPart::SLOT_FREE));
    balloon->Show(1);

    // A fixed partner on the rope slot.
    auto* fixed = static_cast<ZBWiiTestLogicPart*>(scene.Spawn("ZBWiiTestLogicPart", 40, 20));
    auto* wire = static_cast<ZBWiiLogicWire*>(scene.Spawn("ZBWiiLogicWire", 44, 20));
    ASSERT_TRUE(fixed && wire);
    fixed->Build();
    ASSERT_EQ(fixed->Connect(0, 1, wire, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wire->Connect(1, 0, fixed, ZBWiiPart::SLOT_CONNECTED), 1);
    fixed->Loose(1);
    ASSERT_FALSE(fixed->IsLoose());
    balloon->Loose(0);
    const int fixedSlot =
        fixed->AddConnectSlot(rope->GetConnectSlotType(rope->GetSlotA()), -1, FName("Rope"), -1);
    ASSERT_EQ(balloon->Connect(slot, fixedSlot, fixed, ZBWiiPart::SLOT_CONNECTED), 1);
    balloon->Loose(1);
    EXPECT_FALSE(balloon->IsLoose());
    DetachBothSides(fixed, 0);
}

// A balloon on a rope to a crate, burst half way: the same run twice gives
// the same trace. Destroyed during a run, a balloon takes its rope and the
// wire at its output along, frees its slots and gives up its use of its
// particle system, in a run and in the editor alike (after the runs in
// which it burst).
TEST(BalloonTest, TwoRunsAreAlikeAndDestroyedItTakesItsRopeAndWireAlong) {
    BalloonScene scene;
    Tied tied;
    ASSERT_NO_FATAL_FAILURE(TieToCrate(scene, &tied));
    B* balloon = tied.balloon;
    ZBWiiRope* rope = tied.rope;
    scene.before = [&](int step) {
        if (step == 30) balloon->Burst();
    };
    scene.after = [&](PartTraceRow& row) {
        row.Add(balloon->GetState());
        row.Add(balloon->GetLoadMass());
        row.Add(uint32_t(High(balloon)));
    };
    const PartTrace first = scene.Run(60);
    const PartTrace second = scene.Run(60);
    EXPECT_EQ(first, second) << first.Difference(second);
    scene.before = nullptr;
    scene.after = nullptr;

    auto* probe = static_cast<ZBWiiTestLogicPart*>(scene.Spawn("ZBWiiTestLogicPart", 40, 20));
    auto* wire = static_cast<ZBWiiLogicWire*>(scene.Spawn("ZBWiiLogicWire", 36, 20));
    ASSERT_TRUE(probe && wire);
    probe->Build();
    ASSERT_EQ(balloon->Connect(0, 0, wire, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wire->Connect(0, 0, balloon, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wire->Connect(1, 0, probe, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(probe->Connect(0, 1, wire, ZBWiiPart::SLOT_CONNECTED), 1);
    auto uses = [&scene]() {
        const FTArray<FLevel::ParticleEntry>& systems = scene.level->GetParticleSystems();
        for (int i = 0; i < systems.GetCount(); i++) {
            if (systems[i].pSystem && systems[i].pSystem->GetName() == FName("BalloonPSys")) return systems[i].UseCount;
        }
        return 0;
    };
    ASSERT_EQ(uses(), 1);
    scene.Start();
    scene.Step();
    balloon->Destroy(0);
    EXPECT_TRUE(wire->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    EXPECT_TRUE(rope->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    for (int i = 0; i < balloon->GetConnectSlotCount(); i++) EXPECT_EQ(balloon->GetConnectSlotPart(i), nullptr) << i;
    EXPECT_EQ(uses(), 0);
    scene.Step();
    scene.Stop();
    // Back after the run with its rope and wire; destroyed in the editor, it
    // still gives its use up.
    ASSERT_EQ(scene.Find("ZBWiiBalloon"), balloon);
    ASSERT_EQ(uses(), 1);
    balloon->Destroy(1);
    EXPECT_EQ(uses(), 0);
}

// step 3, colour 2, players 5: u16 3, u16 0x25, then the logic tail.
TEST(BalloonTest, TheRecordIsTheStepAndTheColourAndPlayersWordInBothByteOrders) {
    BalloonScene scene;
    B* balloon = scene.Balloon(0.0f, 2.0f);
    B* loaded = scene.Balloon(3.0f, 2.0f);
    ASSERT_TRUE(balloon && loaded);
    balloon->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
    balloon->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
    balloon->RotateToGrid(3);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        ByteArchive out(!big);
        out.OpenForSaving();
        ASSERT_EQ(balloon->Export(&out), 1);
        ASSERT_GE(out.bytes.size(), 8u);
        const std::vector<uint8_t> tail(out.bytes.begin() + 4, out.bytes.begin() + 8);
        EXPECT_EQ(tail, big ? (std::vector<uint8_t>{0, 3, 0, 0x25}) : (std::vector<uint8_t>{3, 0, 0x25, 0}));
        ByteArchive in(!big);
        in.bytes = out.bytes;
        in.OpenForLoading();
        ASSERT_EQ(loaded->Import(&in), 1);
        EXPECT_EQ(loaded->GetRotationStep(), 3u);
        EXPECT_EQ(loaded->GetColor(), 2);
        EXPECT_EQ(loaded->GetPartInteractiveFlags(), 5u);
        EXPECT_NE(loaded->GetEmitter(), nullptr);
        // A colour nibble of 9 reads as 4; a tail cut short changes nothing.
        in.bytes[big ? 7 : 6] = 0x95;
        in.OpenForLoading();
        ASSERT_EQ(loaded->Import(&in), 1);
        EXPECT_EQ(loaded->GetColor(), 4);
        in.bytes.resize(7);
        in.OpenForLoading();
        EXPECT_EQ(loaded->Import(&in), 0);
        EXPECT_EQ(loaded->GetColor(), 4);
    }
}

}  // namespace zbwiiballontest
