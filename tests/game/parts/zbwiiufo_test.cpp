// The ufo from the disc's storage: how it is built (rings, coloured parts,
// the beam and the flash, the outputs), the editor's rotation turning only
// the ring, the customise keys and the record in both byte orders; and in
// the part scene on the real device with Mii figures: a ufo by itself
// acquiring a figure within reach, hovering 3 above it and taking it after
// one second of consecutive locked steps (a step without the lock starting
// the count again), the output high for that one step, the flash switching
// itself off after a second; a lying figure never taken; a ufo with players
// that never takes a figure until its player holds the beam on, lets go of
// it on "SpecialUp" and steers to the pointer; the ring snapped to the grid
// by Stop; and a run alike twice and in a second process.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/particles/gravityoperator.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiimii.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiufo.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiiufotest {

using U = ZBWiiUfo;
constexpr float kPi = 3.14159265f;
constexpr float kDt = 1.0f / 60.0f;

struct UfoScene : PartScene {
    UfoScene() {
        for (const char* path : {"Parts/ufo.ovs", "Parts/mii.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
    ~UfoScene() {
        if (IsRunning()) Stop();
    }
    U* Ufo(const FVector2& at, uint32_t players = 0) {
        auto* ufo = static_cast<U*>(Spawn("ZBWiiUfo", 8, 8));
        if (!ufo) return nullptr;
        ufo->SetPosition(FVector3(at.x, at.y, 0.0f));
        ufo->UpdateTransform();
        ufo->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{int32_t(players)});
        return ufo;
    }
    // A figure standing on the floor at x (turned by angle radians).
    ZBWiiMii* Figure(float x, float angle = 0.0f) {
        auto* mii = static_cast<ZBWiiMii*>(Spawn("ZBWiiMii", 32, 8));
        if (!mii) return nullptr;
        mii->SetPosition(FVector3(x, angle == 0.0f ? 0.72f : 0.3f, 0.0f));
        mii->SetRotation(FQuaternion(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle)));
        mii->UpdateTransform();
        return mii;
    }
};

bool High(U* ufo) { return ZBWiiSignalSteps::IsHigh(ufo->GetLogicOut(0)); }
bool Gone(ZBWiiPart* part) { return (part->GetEntityFlags() & FEntity::FLAG_DESTROYED) != 0 || !part->GetLevel(); }
bool Enabled(FParticleEmitter* emitter) { return emitter && emitter->IsEnabled(); }
FMatrix4 RingPose(float angle, const FMatrix4& rest) {
    FMatrix4 turn, out;
    FtMatrixRotationX(&turn, angle);
    FtMatrixMultiply(&out, &turn, &rest);
    return out;
}
void ExpectMatrixNear(const FMatrix4& a, const FMatrix4& b) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-4f) << r << c;
    }
}
int Voices(FTestSoundDevice* sound, FSample* sample) {
    int found = 0;
    for (const FTestSoundDevice::Channel& c : sound->m_Channels) found += c.playing && c.sample == sample;
    return found;
}

TEST(UfoTest, IsBuiltWithItsRingsBeamAndOutputsAndTurnsOnlyItsRingInTheEditor) {
    UfoScene scene;
    U* ufo = scene.Ufo(FVector2(0.0f, 5.0f));
    ASSERT_NE(ufo, nullptr);
    ASSERT_NE(ufo->GetSkeleton(), nullptr);
    EXPECT_GE(ufo->GetRingBone(), 0);
    EXPECT_GE(ufo->GetCounterRingBone(), 0);
    for (int i = 0; i < 3; i++) EXPECT_GE(ufo->GetColorPart(i), 0) << i;
    ASSERT_NE(ufo->GetBeamEmitter(), nullptr);
    ASSERT_NE(ufo->GetCompletionEmitter(), nullptr);
    EXPECT_FALSE(Enabled(ufo->GetBeamEmitter()));
    EXPECT_FALSE(Enabled(ufo->GetCompletionEmitter()));
    // The beam's offset is where the emitter stands in the storage: below the saucer.
    EXPECT_LT(ufo->GetBeamOffset().y, 0.0f);
    EXPECT_NE(ufo->GetDriveRumble(), nullptr);
    EXPECT_NE(ufo->GetBeamSample().Sound, nullptr);
    EXPECT_NE(ufo->GetDriveSample().Sound, nullptr);
    EXPECT_NE(ufo->GetRemoteDriveSample().Sound, nullptr);
    EXPECT_TRUE(ufo->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x100);
    EXPECT_EQ(ufo->GetRotationGridSize(), 2.0f);
    EXPECT_EQ(ufo->GetHighlight().Scale.x, 1.1f);
    EXPECT_EQ(ufo->GetHighlight().Offset.z, 0.3f);
    // A "Logic" output at "LogicOut", then an "Info" output at "InfoOut".
    ASSERT_EQ(ufo->GetConnectSlotCount(), 2);
    EXPECT_EQ(ufo->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(ufo->GetConnectSlotTagID(0), ufo->FindTag(FName("LogicOut")));
    EXPECT_EQ(ufo->GetConnectSlotSystem(1), FName("Info"));
    EXPECT_EQ(ufo->GetConnectSlotTagID(1), ufo->FindTag(FName("InfoOut")));
    EXPECT_GE(ufo->GetConnectSlotTagID(1), 0);

    // The editor's rotation turns the ring (both halves, each its way) and
    // never the saucer: 90 degrees clockwise is 45 steps of 2 degrees.
    ufo->RotateTo(-0.5f * kPi);
    EXPECT_EQ(ufo->GetRotationStep(), 45u);
    EXPECT_NEAR(ufo->GetRingStart(), 0.5f * kPi, 1e-5f);
    EXPECT_NEAR(ufo->GetRotation().z, 0.0f, 1e-6f);
    EXPECT_NEAR(ufo->GetRotation().w, 1.0f, 1e-6f);
    using S = ZBWiiSkeletalDevice;
    ExpectMatrixNear(S::BoneLocal(ufo->GetSkeleton(), ufo->GetRingBone()), RingPose(0.5f * kPi, ufo->GetRingRest()));
    ExpectMatrixNear(S::BoneLocal(ufo->GetSkeleton(), ufo->GetCounterRingBone()),
                     RingPose(-0.5f * kPi, ufo->GetCounterRingRest()));
    ufo->RotateToGrid(3);
    EXPECT_NEAR(ufo->GetRingStart(), 6.0f * kPi / 180.0f, 1e-6f);
    ufo->RotateTo(NAN);
    EXPECT_EQ(ufo->GetRotationStep(), 3u);
}

TEST(UfoTest, CustomiseKeysAndTheRecordWithoutRotationInEitherByteOrder) {
    UfoScene scene;
    U* ufo = scene.Ufo(FVector2(0.0f, 5.0f));
    ASSERT_NE(ufo, nullptr);
    const struct {
        const char* key;
        int32_t value, read;
    } kCases[] = {{"Color", 7, 2},  {"Color", -1, 4},        {"Color", 3, 3}, {"InteractiveID", 5, 5},
                  {"Loose", 1, 1},  {"InteractiveID", 21, 21}, {"Flip", 1, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        ufo->Customize(FName(c.key), ZBWiiPart::CustomizeValue{c.value});
        EXPECT_EQ(ufo->GetCustomizeValue(FName(c.key)), c.read);
    }
    ufo->RotateToGrid(20);
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        ByteArchive head(!big);
        head.OpenForSaving();
        ufo->ZBWiiPart::Export(&head);
        const size_t base = head.bytes.size();
        ByteArchive out(!big);
        out.OpenForSaving();
        ASSERT_EQ(ufo->Export(&out), 1);
        ASSERT_GT(out.bytes.size(), base);
        EXPECT_EQ(out.bytes[base], 0x35);
        U* copy = scene.Ufo(FVector2(4.0f, 5.0f));
        ASSERT_NE(copy, nullptr);
        auto import = [&](const std::vector<uint8_t>& bytes) {
            ByteArchive in(!big);
            in.bytes = bytes;
            in.OpenForLoading();
            return copy->Import(&in);
        };
        // Cut short: nothing changes.
        EXPECT_EQ(import(std::vector<uint8_t>(out.bytes.begin(), out.bytes.begin() + long(base))), 0);
        EXPECT_EQ(copy->GetCustomizeValue(FName("Color")), 4);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0u);
        ASSERT_EQ(import(out.bytes), 1);
        EXPECT_EQ(copy->GetCustomizeValue(FName("Color")), 3);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 5u);
        // The ring is not kept: a read ufo starts at angle 0.
        EXPECT_EQ(copy->GetRingStart(), 0.0f);
        EXPECT_EQ(copy->GetConnectSlotCount(), 2);
        copy->Destroy(1);
    }
}

// ---- the real device -----------------------------------------------------------------

// Steps until the ufo's output goes high (the take) or the limit; the
// steps in beam state 2 and the timer each step, for the counts.
struct Watch {
    int takeStep = -1;
    int highSteps = 0;
    std::vector<int32_t> states;
    std::vector<float> timers;
    void Step(UfoScene& scene, U* ufo) {
        scene.Step();
        states.push_back(ufo->GetBeamState());
        timers.push_back(ufo->GetBeamTimer());
        if (High(ufo)) {
            highSteps++;
            if (takeStep < 0) takeStep = int(states.size()) - 1;
        }
    }
    // Consecutive steps in beam state 2 right before step.
    int LockedBefore(int step) const {
        int n = 0;
        for (int i = step - 1; i >= 0 && states[size_t(i)] == U::BEAM_LOCKED; i--) n++;
        return n;
    }
};

TEST(UfoTest, ByItselfItHoversAboveAFigureAndTakesItAfterASecondOfLock) {
    UfoScene scene;
    scene.Box();
    ZBWiiMii* figure = scene.Figure(1.5f);
    U* ufo = scene.Ufo(FVector2(-1.0f, 4.0f));
    ASSERT_TRUE(figure && ufo);
    figure->AddRef();
    scene.Start();
    Watch watch;
    watch.Step(scene, ufo);
    // Acquired at once: the goal 3 above the figure.
    EXPECT_EQ(ufo->GetTarget(), figure);
    EXPECT_NEAR(ufo->GetGoal().x, figure->GetPosition().x, 1e-4f);
    EXPECT_NEAR(ufo->GetGoal().y, figure->GetPosition().y + 3.0f, 1e-4f);
    EXPECT_EQ(ufo->GetBeamState(), U::BEAM_APPROACHING);
    FVector3 lastFigure = figure->GetPosition();
    bool beamSounded = false, strokesFollow = false;
    for (int i = 0; i < 600 && watch.takeStep < 0; i++) {
        lastFigure = figure->GetPosition();
        watch.Step(scene, ufo);
        if (ufo->GetBeamState() == U::BEAM_LOCKED) {
            beamSounded = beamSounded || Voices(scene.Sound(), ufo->GetBeamSample().Sound) > 0;
            FParticleCluster* strokes = ufo->GetBeamEffect()->FindCluster(FName("StrokesCluster"));
            const int op = strokes ? strokes->FindOperator(FName("FGravityOperator01")) : -1;
            auto* gravity = op >= 0 ? static_cast<FGravityOperator*>(strokes->GetOperator(op)) : nullptr;
            strokesFollow = gravity && gravity->GetPosition().x == ufo->GetPosition().x &&
                            gravity->GetPosition().y == ufo->GetPosition().y;
        }
    }
    ASSERT_GE(watch.takeStep, 0) << "never taken";
    // A second of consecutive locked steps, the saucer 3 above the figure.
    const int locked = watch.LockedBefore(watch.takeStep);
    EXPECT_GE(locked, 60);
    EXPECT_LE(locked, 61);
    EXPECT_NEAR(ufo->GetPosition().y - lastFigure.y, 3.0f, 0.3f);
    EXPECT_NEAR(ufo->GetPosition().x, lastFigure.x, 0.3f);
    EXPECT_TRUE(beamSounded);
    EXPECT_TRUE(strokesFollow);
    // Taken: the figure hidden and destroyed, the pulse with mask 0, the flash above where it stood.
    EXPECT_FALSE(figure->IsVisible());
    EXPECT_TRUE(Gone(figure));
    EXPECT_EQ(ufo->GetTarget(), nullptr);
    EXPECT_EQ(ufo->GetBeamState(), U::BEAM_IDLE);
    EXPECT_EQ(ZBWiiSignalSteps::MaskOf(ufo->GetLogicOut(0)), 0u);
    EXPECT_TRUE(Enabled(ufo->GetCompletionEmitter()));
    EXPECT_NEAR(ufo->GetCompletionPoint().y, lastFigure.y + 0.5f, 0.05f);
    EXPECT_NEAR(ufo->GetCompletionEmitter()->GetPosition().x, ufo->GetCompletionPoint().x, 1e-5f);
    // The output for that one step; the flash for a second.
    for (int i = 0; i < 55; i++) watch.Step(scene, ufo);
    EXPECT_EQ(watch.highSteps, 1);
    EXPECT_TRUE(Enabled(ufo->GetCompletionEmitter()));
    for (int i = 0; i < 10; i++) watch.Step(scene, ufo);
    EXPECT_FALSE(Enabled(ufo->GetCompletionEmitter()));
    EXPECT_EQ(watch.highSteps, 1);
    // Nothing left to take: it hovers with the beam off.
    EXPECT_FALSE(Enabled(ufo->GetBeamEmitter()));
    EXPECT_EQ(Voices(scene.Sound(), ufo->GetBeamSample().Sound), 0);
    scene.Stop();
    figure->Release();
}

TEST(UfoTest, AStepWithoutTheLockStartsTheSecondAgain) {
    UfoScene scene;
    scene.Box();
    ZBWiiMii* figure = scene.Figure(0.0f);
    // Right above it: locked from the first steps.
    U* ufo = scene.Ufo(FVector2(0.0f, 3.72f));
    ASSERT_TRUE(figure && ufo);
    scene.Start();
    Watch watch;
    for (int i = 0; i < 30; i++) watch.Step(scene, ufo);
    ASSERT_EQ(ufo->GetBeamState(), U::BEAM_LOCKED);
    ASSERT_GT(ufo->GetBeamTimer(), 0.3f);
    // The figure turned on its side for a moment: the count starts again
    // from the last step without the lock.
    FPhysicsDevice* device = scene.Physics();
    const FQuaternion upright = figure->GetRotation();
    device->SetRotation(figure, 0, FQuaternion(0.0f, 0.0f, std::sin(0.25f * kPi), std::cos(0.25f * kPi)));
    for (int i = 0; i < 3 && ufo->GetBeamTimer() != 0.0f; i++) watch.Step(scene, ufo);
    ASSERT_EQ(ufo->GetBeamTimer(), 0.0f);
    device->SetRotation(figure, 0, upright);
    for (int i = 0; i < 120 && watch.takeStep < 0; i++) watch.Step(scene, ufo);
    ASSERT_GE(watch.takeStep, 0);
    int restart = watch.takeStep - 1;
    while (restart > 0 && watch.timers[size_t(restart)] != 0.0f) restart--;
    EXPECT_GE(restart, 30);
    EXPECT_GE(watch.takeStep - restart, 60);
    EXPECT_LE(watch.takeStep - restart, 62);
    scene.Stop();
}

TEST(UfoTest, ALyingFigureIsNeverTaken) {
    UfoScene scene;
    scene.Box();
    ZBWiiMii* figure = scene.Figure(1.0f, 0.5f * kPi);
    U* ufo = scene.Ufo(FVector2(-1.0f, 4.0f));
    ASSERT_TRUE(figure && ufo);
    scene.Start();
    Watch watch;
    for (int i = 0; i < 360; i++) watch.Step(scene, ufo);
    EXPECT_FALSE(Gone(figure));
    EXPECT_EQ(watch.highSteps, 0);
    for (int32_t state : watch.states) EXPECT_NE(state, U::BEAM_LOCKED);
    EXPECT_EQ(ufo->GetTarget(), figure);
    EXPECT_FALSE(Enabled(ufo->GetBeamEmitter()));
    // Hovering 3 above it.
    EXPECT_NEAR(ufo->GetPosition().x, figure->GetPosition().x, 0.3f);
    EXPECT_NEAR(ufo->GetPosition().y - figure->GetPosition().y, 3.0f, 0.3f);
    scene.Stop();
}

TEST(UfoTest, WithPlayersItTakesOnlyWhileItsPlayerHoldsTheBeamOn) {
    UfoScene scene;
    scene.Box();
    ZBWiiMii* figure = scene.Figure(0.0f);
    U* ufo = scene.Ufo(FVector2(0.0f, 3.72f), 0x2);
    ASSERT_TRUE(figure && ufo);
    figure->AddRef();
    ZBWiiUserData* player = AttachUserData(scene.game, 1);
    ASSERT_NE(player, nullptr);
    scene.Start();
    // Nobody operates it: it never beams, though the figure is right below.
    Watch watch;
    for (int i = 0; i < 90; i++) watch.Step(scene, ufo);
    EXPECT_EQ(ufo->GetTarget(), figure);
    EXPECT_EQ(ufo->GetBeamState(), U::BEAM_IDLE);
    EXPECT_EQ(watch.highSteps, 0);
    EXPECT_FALSE(Gone(figure));

    player->SetPartCurrent(ufo, -1);
    ufo->InteractionStart(PlayerRecord(1));
    EXPECT_TRUE(ufo->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    // Held for half a second, then let go: back to idle, nothing taken.
    SendPlayerEvent(scene.game, player, "IMCSpecialDown");
    EXPECT_TRUE(Enabled(ufo->GetBeamEmitter()));
    for (int i = 0; i < 30; i++) watch.Step(scene, ufo);
    EXPECT_EQ(ufo->GetBeamState(), U::BEAM_LOCKED);
    SendPlayerEvent(scene.game, player, "IMCSpecialUp");
    EXPECT_EQ(ufo->GetBeamState(), U::BEAM_IDLE);
    EXPECT_FALSE(Enabled(ufo->GetBeamEmitter()));
    for (int i = 0; i < 60; i++) watch.Step(scene, ufo);
    EXPECT_EQ(watch.highSteps, 0);
    EXPECT_FALSE(Gone(figure));
    // Another player's button does nothing.
    ZBWiiUserData* other = AttachUserData(scene.game, 2);
    ASSERT_NE(other, nullptr);
    SendPlayerEvent(scene.game, other, "IMCSpecialDown");
    EXPECT_FALSE(Enabled(ufo->GetBeamEmitter()));
    // Held: taken after the second, the pulse with the player's bit.
    SendPlayerEvent(scene.game, player, "IMCSpecialDown");
    for (int i = 0; i < 120 && watch.takeStep < 0; i++) watch.Step(scene, ufo);
    ASSERT_GE(watch.takeStep, 0);
    EXPECT_EQ(ZBWiiSignalSteps::MaskOf(ufo->GetLogicOut(0)), 0x2u);
    EXPECT_TRUE(Gone(figure));

    // The pointer steers: the goal is the world point under it, within the field.
    FInputMap::EventArgs pointer{};
    pointer.Name = FName("IMMPointerPosition");
    pointer.User = player->GetUser();
    pointer.Vector[0] = 0.9f;
    pointer.Vector[1] = 0.2f;
    ufo->CursorChange(nullptr, &pointer);
    const FVector2 world = scene.game->GetWorldFromCursorPos(FVector2(0.9f, 0.2f), FVector3(0.0f, 0.0f, 0.0f), 1);
    EXPECT_EQ(ufo->GetGoal().x, world.x);
    EXPECT_EQ(ufo->GetGoal().y, world.y);
    EXPECT_EQ(ufo->GetGoal().z, 0.0f);
    pointer.Vector[0] = NAN;
    ufo->CursorChange(nullptr, &pointer);
    EXPECT_EQ(ufo->GetGoal().x, world.x);
    ufo->InteractionStop();
    EXPECT_FALSE(ufo->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    scene.Stop();
    DetachUserData();
    figure->Release();
}

TEST(UfoTest, TheRingTurnsWhileRunningAndStopSnapsItToTheGrid) {
    UfoScene scene;
    U* ufo = scene.Ufo(FVector2(0.0f, 5.0f));
    ASSERT_NE(ufo, nullptr);
    ufo->RotateToGrid(10);
    scene.Start();
    EXPECT_NEAR(ufo->GetRingPhase(), 20.0f * kPi / 180.0f, 1e-6f);
    for (int i = 0; i < 37; i++) scene.Step();
    // 3 radians a second from its start angle.
    const float phase = std::fmod(20.0f * kPi / 180.0f + 37.0f * 3.0f * kDt, 2.0f * kPi);
    EXPECT_NEAR(ufo->GetRingPhase(), phase, 1e-3f);
    ExpectMatrixNear(ZBWiiSkeletalDevice::BoneLocal(ufo->GetSkeleton(), ufo->GetRingBone()),
                     RingPose(ufo->GetRingPhase(), ufo->GetRingRest()));
    // Gravity is off: it hovers where it started.
    EXPECT_NEAR(ufo->GetPosition().y, 5.0f, 0.2f);
    scene.Stop();
    const float degrees = phase * 180.0f / kPi;
    EXPECT_NEAR(ufo->GetRingStart() * 180.0f / kPi, 2.0f * std::floor(degrees / 2.0f + 0.5f), 1e-3f);
    EXPECT_EQ(float(ufo->GetRotationStep()) * 2.0f, 2.0f * std::floor(degrees / 2.0f + 0.5f));
}

TEST(UfoTest, TwoRunsAndASecondProcessTakeTheFigureTheSameToTheBit) {
    UfoScene scene;
    scene.Box();
    ZBWiiMii* figure = scene.Figure(1.5f);
    U* ufo = scene.Ufo(FVector2(-1.0f, 4.0f));
    ASSERT_TRUE(figure && ufo);
    // The ring goes on from where the last run left it (it is only drawn):
    // the flight, the beam and the take are what a run decides. After the
    // take the saucer wobbles: each run wobbles alike from its start.
    int takes = 0;
    scene.after = [&](PartTraceRow& row) {
        row.Add(ufo->GetBeamState());
        row.Add(ufo->GetBeamTimer());
        row.Add(uint32_t(High(ufo)));
        takes += High(ufo) ? 1 : 0;
    };
    const PartTrace first = scene.Run(240);
    if (PartScene::HandedToParent(first)) return;
    EXPECT_EQ(takes, 1);
    const PartTrace second = scene.Run(240);
    EXPECT_EQ(takes, 2);
    EXPECT_EQ(first.Difference(second), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiiufotest
