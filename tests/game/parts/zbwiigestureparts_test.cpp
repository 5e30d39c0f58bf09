// The parts a player works with a remote gesture, driven end to end: a
// scripted remote read by the game's own gesture map, whose firings reach
// the part through the game's event manager. A part that reads a field the
// gesture does not fill stands still here, whatever its own suite sends it
// by hand. Covered: the monster truck tilted one way and the other under
// throttle ("Acceleration"), the trapdoor pulled up and then down ("PullY"),
// the saw board sawn through by a back-and-forth stroke ("Saw").
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputmapwiimotion.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiboard.h"
#include "game/parts/zbwiimonstertruck.h"
#include "game/parts/zbwiitrapdoor.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/gameharness.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"

namespace zbwiigesturepartstest {

constexpr float kDt = 1.0f / 60.0f;

// Remote 0 reports the scripted acceleration on its axes x, y and z, turned
// and raw alike; everything else is the harness's device.
class ScriptedRemoteDevice : public FRecordingInputDevice {
    FDECLARE_CLASS(ScriptedRemoteDevice, FRecordingInputDevice)

public:
    ScriptedRemoteDevice() {}
    float GetControllerAxis(int id, AXIS axis, int) override {
        const int a = int(axis) - 16;
        return id == 0 && a >= 0 && a < 3 ? s_Acceleration[a] : 0.0f;
    }
    static void StaticInitClass() {}
    static float s_Acceleration[3];
};
FIMPLEMENT_CLASS(ScriptedRemoteDevice, FRecordingInputDevice)
float ScriptedRemoteDevice::s_Acceleration[3] = {0.0f, 0.0f, 0.0f};

struct GestureScene : PartScene {
    GestureScene() {
        for (const char* path : {"Parts/monstertruck.ovs", "Parts/trapdoor.ovs", "Parts/board.ovs", "Parts/rope.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
};

std::string Output(ZBWiiLogicBase* part) {
    const ZBWiiLogicValue::Logic* shape = part->GetLogicOutCount() > 0 ? part->GetLogicOut(0) : nullptr;
    if (!shape) return "none";
    return (shape->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) ? "high" : "low";
}

struct Case {
    const char* name;
    // Makes the part in the scene (the floor laid) and returns it.
    std::function<ZBWiiPart*(GestureScene&)> make;
    // The remote's acceleration (x, y, z) at a step.
    std::function<void(int step, float* acceleration)> remote;
    // What the part shows, read at the checkpoints.
    std::function<std::string(ZBWiiPart*)> probe;
    // The step after which each reading is taken, and what it must be.
    std::vector<std::pair<int, std::string>> expected;
    bool throttle;  // the player holds the special button from the start
};

TEST(GesturePartsTest, EachGestureDrivenPartAnswersTheRemoteThroughTheGamesGestureMap) {
    float truckX = 0.0f;
    const Case cases[] = {
        {"monster truck tilted right, then left",
         [](GestureScene& scene) -> ZBWiiPart* {
             auto* truck = static_cast<ZBWiiMonsterTruck*>(scene.Spawn("ZBWiiMonsterTruck", 0, 0));
             if (!truck) return nullptr;
             truck->SetPosition(FVector3(0.0f, 0.62f, 0.0f));
             truck->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});
             return truck;
         },
         [](int step, float* a) { a[0] = step < 60 ? 0.5f : -0.5f; },
         [&truckX](ZBWiiPart* part) {
             auto* truck = static_cast<ZBWiiMonsterTruck*>(part);
             const float x = truck->GetPosition().x, moved = x - truckX;
             truckX = x;
             return "direction " + std::to_string(int(truck->GetDriveDirection())) + ", " +
                    (moved < -0.2f ? "towards its cab" : moved > 0.2f ? "away from its cab" : "stood");
         },
         // The cab is at the model's -x.
         {{59, "direction 1, towards its cab"}, {119, "direction -1, away from its cab"}},
         true},
        {"trapdoor pulled up, then down",
         [](GestureScene& scene) -> ZBWiiPart* {
             auto* trapdoor = static_cast<ZBWiiTrapdoor*>(scene.Spawn("ZBWiiTrapdoor", 0, 0));
             if (trapdoor) trapdoor->SetPosition(FVector3(0.0f, 5.0f, 0.0f));
             return trapdoor;
         },
         // At rest, then a jerk up held for half a second, then back down.
         [](int step, float* a) { a[1] = step >= 30 && step < 60 ? 1.0f : 0.0f; },
         [](ZBWiiPart* part) {
             auto* trapdoor = static_cast<ZBWiiTrapdoor*>(part);
             return "state " + std::to_string(trapdoor->GetState()) + ", output " + Output(trapdoor);
         },
         {{29, "state 1, output low"}, {59, "state 1, output low"}, {60, "state 3, output high"}},
         false},
        {"saw board sawn back and forth",
         [](GestureScene& scene) -> ZBWiiPart* {
             auto* board = static_cast<ZBWiiBoard*>(scene.Spawn("ZBWiiBoard", 32, 8));
             if (!board) return nullptr;
             board->SetPosition(FVector3(0.0f, 4.0f, 0.0f));
             board->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});
             return board;
         },
         // A stroke along z every 12 steps.
         [](int step, float* a) { a[2] = std::sin(float(step) * 2.0f * 3.14159265f / 24.0f); },
         [](ZBWiiPart* part) {
             auto* board = static_cast<ZBWiiBoard*>(part);
             return "strokes " + std::to_string(board->GetStrokeCount()) + ", " +
                    (board->IsBroken() ? "cut" : "whole") + ", output " + Output(board);
         },
         {{3, "strokes 0, whole, output low"}, {400, "strokes 10, cut, output high"}},
         false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GestureScene scene;
        scene.Box();
        ZBWiiUserData* player = AttachUserData(scene.game, 0);
        ASSERT_NE(player, nullptr);
        FUser* user = player->GetUser();
        FEventManager* events = scene.game->GetEventManager();
        FViewport* viewport = scene.game->GetMainViewport();
        ASSERT_TRUE(user && events && viewport);
        FInputMap* map = events->GetInputMap(FName("WiiMotionMap1"));
        ASSERT_TRUE(map && map->IsKindOf(ZBWiiInputMapWiiMotion::StaticGetClass()));
        bool listed = false;
        for (int i = 0; i < events->GetUsers().GetCount(); i++) listed = listed || events->GetUsers()[i] == user;
        if (!listed) events->AddUser(user);
        // The class lives with the scene's class system.
        ScriptedRemoteDevice::StaticGetClass();
        ASSERT_EQ(viewport->SetupInputDevice("ScriptedRemoteDevice"), 1);

        ZBWiiPart* part = c.make(scene);
        ASSERT_NE(part, nullptr);
        truckX = part->GetPosition().x;
        player->SetPartCurrent(part, -1);
        scene.Start();
        part->InteractionStart(PlayerRecord(0));
        if (c.throttle) SendPlayerEvent(scene.game, player, "IMCSpecialDown");

        size_t next = 0;
        const int last = c.expected.back().first;
        for (int step = 0; step <= last; step++) {
            float* a = ScriptedRemoteDevice::s_Acceleration;
            a[0] = a[1] = a[2] = 0.0f;
            c.remote(step, a);
            events->Tick(kDt);
            scene.Step(kDt);
            if (next < c.expected.size() && c.expected[next].first == step) {
                EXPECT_EQ(c.probe(part), c.expected[next].second) << "after step " << step;
                next++;
            }
        }

        part->InteractionStop();
        scene.Stop();
        player->SetPartCurrent(nullptr, -1);
        viewport->SetupInputDevice("FRecordingInputDevice");
        ScriptedRemoteDevice::s_Acceleration[0] = ScriptedRemoteDevice::s_Acceleration[1] =
            ScriptedRemoteDevice::s_Acceleration[2] = 0.0f;
        DetachUserData();
        ScriptedRemoteDevice::StaticUnregisterClass();
    }
}

}  // namespace zbwiigesturepartstest
