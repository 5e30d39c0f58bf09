// The game's input bindings: the table in the event manager, the mappings of
// the controller and gesture maps, what a remote's presses deliver for
// players taking part and for connected remotes, and a missing map.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "support/game/gameharness.h"

namespace zbwiigameinputtest {

// Notes every firing as "event/mapping:user".
class FBindingListener : public FObject {
    FDECLARE_CLASS(FBindingListener, FObject)

public:
    FBindingListener() {}
    // The arguments are cast without a check, so this handler may be registered only for events
    // fired by the input maps. A firing without a user is noted as -1.
    void OnInput(FObject*, void* arguments) {
        const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
        calls.push_back(std::string(args->EventName) + "/" + std::string(args->Name) + ":" +
                        std::to_string(args->User ? args->User->GetUserIndex() : -1));
    }
    // Press empties this before it sends its event, so afterwards it holds the firings of a single
    // press.
    std::vector<std::string> calls;
};
FIMPLEMENT_CLASS(FBindingListener, FObject)

class GameInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = new GameHarness();
        RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextLogoIntro");
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
        manager = game->GetEventManager();
        ASSERT_NE(manager, nullptr);
        // The dynamic_cast gives null if the harness installed another kind of input device, and
        // the check after it stops the test before Press can use it.
        device = dynamic_cast<FRecordingInputDevice*>(game->GetMainViewport()->GetInputDevice());
        ASSERT_NE(device, nullptr);
        // Makes sure the class is registered before its first object is made. TearDown undoes this
        // once the listener is released.
        FBindingListener::StaticGetClass();
        listener = new (nullptr, FName("Listener"), FName::NONE, 0) FBindingListener();
    }
    void TearDown() override {
        // The handlers go first; otherwise the event manager would still point at a listener that
        // is released two steps later.
        if (manager) manager->RemoveAllEventHandlerWithReceiver(listener);
        for (FUser* user : users) user->Release();
        listener->Release();
        // The game shuts down while its harness still exists, and the listener's class is
        // unregistered last, when no object of it is left.
        game->Exit();
        delete harness;
        FBindingListener::StaticUnregisterClass();
    }
    // A player on remote index (buttons on device index, pointer on index + 4).
    FUser* AddPlayer(int index, uint32_t state) {
        FUser* user = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
        user->Init(index);
        user->GetDeviceIds().PushBack(index);
        user->GetDeviceIds().PushBack(index + 4);
        user->SetUserState(state);
        manager->AddUser(user);
        // Remembered so that TearDown can give back the reference from new; the manager is told
        // about the user separately.
        users.push_back(user);
        return user;
    }
    void Listen(const char* event) {
        // The cast turns a member function of the listener into the general handler type. It holds
        // only because the receiver passed along with it is an FBindingListener.
        manager->AddEventHandler(FName(event), listener,
                                 static_cast<FObject::HANDLER>(&FBindingListener::OnInput));
    }
    // Sends one device event through a full manager tick and returns what fired. For types 12
    // (pressed) and 13 (released) the value is the button's number; for type 15 it is an amount,
    // such as 27000.
    std::vector<std::string> Press(int remote, int32_t type, int32_t value) {
        listener->calls.clear();
        device->m_Events.Insert(FInputDevice::Event{remote, type, {0, 0}, 0, value}, device->m_Events.End(), 1);
        manager->Tick(1.0f / 60.0f);
        // The event is taken out again, or the next tick would deliver it a second time.
        device->m_Events.Empty(0);
        return listener->calls;
    }
    // Null stands for a missing map as well as for a missing mapping, so one call can show that
    // neither is there.
    const FInputMap::InputMapping* Mapping(const char* map, const char* name) {
        FInputMap* found = manager->GetInputMap(FName(map));
        return found ? found->FindMapping(FName(name)) : nullptr;
    }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    FEventManager* manager = nullptr;
    FRecordingInputDevice* device = nullptr;
    FBindingListener* listener = nullptr;
    std::vector<FUser*> users;
};

TEST_F(GameInputTest, EveryRowOfTheTableIsABindingInOrder) {
    // The bindings are flattened back into event and input pairs. They can equal the table only if
    // rows of one event stand next to each other, since the inputs of a binding are listed
    // together.
    const FTArray<FEventManager::Binding>& bindings = manager->GetBindings();
    std::vector<std::string> made;
    for (int i = 0; i < bindings.GetCount(); i++) {
        for (int j = 0; j < bindings[i].InputNames.GetCount(); j++) {
            made.push_back(std::string(bindings[i].Name) + "/" + std::string(bindings[i].InputNames[j]));
        }
    }
    std::vector<std::string> table;
    for (const auto& row : ZBWiiGame::kBindings) table.push_back(std::string(row[0]) + "/" + row[1]);
    EXPECT_EQ(made, table);
    // The table has a row 27 and thus at least 28 rows, but there are 27 bindings: rows naming the
    // same event are gathered into one binding.
    EXPECT_EQ(bindings.GetCount(), 27);
    EXPECT_EQ(table[0], "CursorChange/IMMPointerPosition");
    EXPECT_EQ(table[14], "DpadLeft/IMCDpadLeft");
    EXPECT_EQ(table[27], "SmoothShake/IMWMMotionSmoothShake");
}

TEST_F(GameInputTest, TheControllerAndGestureMappingsUseTheirFirstSlotOnly) {
    struct Row {
        const char* map;
        const char* name;
        uint32_t type;
        int32_t id;
        uint32_t minState;
    };
    // The type numbers belong to their map. In the controller map 12 is a press and 13 a release,
    // with the button in the id; in the gesture map 0 to 12 number the gestures, so 12 there is
    // the smooth shake. Pause is the one row open to user state 2.
    const Row rows[] = {
        {"ControllerMap1", "IMCSpecialDown", 12, 1, 3},   {"ControllerMap1", "IMCSpecialUp", 13, 1, 3},
        {"ControllerMap1", "IMCSpecialDirectDown", 12, 1, 3}, {"ControllerMap1", "IMCSpecialDirectUp", 13, 1, 3},
        {"ControllerMap1", "IMCGrabStart", 12, 0, 3},     {"ControllerMap1", "IMCGrabStop", 13, 0, 3},
        {"ControllerMap1", "IMCStartStop", 12, 2, 3},     {"ControllerMap1", "IMCMenu", 12, 3, 3},
        {"ControllerMap1", "IMCPause", 12, 6, 2},         {"ControllerMap1", "IMCMinus", 12, 5, 3},
        {"ControllerMap1", "IMCPlus", 12, 4, 3},          {"ControllerMap1", "IMCSteer", 15, 0, 3},
        {"WiiMotionMap1", "IMWMMotionShake", 0, 0, 3},    {"WiiMotionMap1", "IMWMMotionPump", 1, 0, 3},
        {"WiiMotionMap1", "IMWMMotionPunch", 2, 0, 3},    {"WiiMotionMap1", "IMWMMotionCrankCursor", 3, 0, 3},
        {"WiiMotionMap1", "IMWMMotionAcceleration", 4, 0, 3}, {"WiiMotionMap1", "IMWMMotionTilt", 5, 0, 3},
        {"WiiMotionMap1", "IMWMMotionPullY", 6, 0, 3},    {"WiiMotionMap1", "IMWMMotionPullZ", 7, 0, 3},
        {"WiiMotionMap1", "IMWMMotionStab", 8, 0, 3},     {"WiiMotionMap1", "IMWMMotionScrew", 9, 0, 3},
        {"WiiMotionMap1", "IMWMMotionSaw", 10, 0, 3},     {"WiiMotionMap1", "IMWMMotionSwing", 11, 0, 3},
        {"WiiMotionMap1", "IMWMMotionSmoothShake", 12, 0, 3},
    };
    for (const Row& row : rows) {
        const FInputMap::InputMapping* m = Mapping(row.map, row.name);
        ASSERT_NE(m, nullptr) << row.name;
        EXPECT_EQ(m->Input1.Type, row.type) << row.name;
        EXPECT_EQ(m->Input1.ID, row.id) << row.name;
        EXPECT_EQ(m->Input1.Value, 0.0f) << row.name;
        EXPECT_EQ(m->Mode1, uint32_t(FInputMap::MODE_EVENT)) << row.name;
        EXPECT_EQ(m->MinUserState1, row.minState) << row.name;
        EXPECT_EQ(m->Mode2, uint32_t(FInputMap::MODE_NEVER)) << row.name;
        EXPECT_EQ(m->ConditionMask1, 0u) << row.name;
    }
    // Exactly the twelve controller rows above, so nothing else was put into the map.
    EXPECT_EQ(manager->GetInputMap(FName("ControllerMap1"))->GetMappings().GetCount(), 12);
    // The table does bind DpadLeft to this input, but no mapping produces it. The event therefore
    // exists and stays silent.
    EXPECT_EQ(Mapping("ControllerMap1", "IMCDpadLeft"), nullptr);

    // An existing mapping keeps all but the first slot's input, mode and state.
    FInputMap::InputMapping* grab = manager->GetInputMap(FName("ControllerMap1"))->FindMapping(FName("IMCGrabStart"));
    // These values differ from what the call below writes, so a field shows by its value whether
    // it was overwritten, as type 14 becoming 12, or kept, as condition mask 6.
    grab->Input1 = {14, 9, 0.5f};
    grab->Mode1 = FInputMap::MODE_POLL;
    grab->MinUserState1 = 0;
    grab->Input2 = {12, 4, 0.25f};
    grab->Mode2 = FInputMap::MODE_EVENT;
    grab->ConditionMask1 = 6;
    game->InitInputMapController();
    // Looked up again because the map has been worked on since the first pointer was taken.
    grab = manager->GetInputMap(FName("ControllerMap1"))->FindMapping(FName("IMCGrabStart"));
    EXPECT_EQ(grab->Input1.Type, 12u);
    EXPECT_EQ(grab->Input1.ID, 0);
    EXPECT_EQ(grab->Input1.Value, 0.0f);
    EXPECT_EQ(grab->Mode1, uint32_t(FInputMap::MODE_EVENT));
    EXPECT_EQ(grab->MinUserState1, 3u);
    EXPECT_EQ(grab->Input2.ID, 4);
    EXPECT_EQ(grab->Mode2, uint32_t(FInputMap::MODE_EVENT));
    EXPECT_EQ(grab->ConditionMask1, 6u);
}

TEST_F(GameInputTest, BGivesBothSpecialEventsAndHomeReachesAConnectedRemote) {
    // State 3 is a player taking part and 2 a remote that is only connected. Most mappings ask for
    // at least 3, so remote 1 gets through with HOME alone.
    AddPlayer(0, 3);
    AddPlayer(1, 2);
    // DpadLeft is listened to in order to prove that the cross pad's left does not fire it.
    for (const char* event : {"SpecialDown", "SpecialDirectDown", "SpecialUp", "SpecialDirectUp", "GrabStart",
                              "Pause", "Steer", "DpadLeft"}) {
        Listen(event);
    }
    struct Case {
        const char* what;
        int remote;
        int32_t type;
        int32_t value;
        std::vector<std::string> calls;
    };
    // Worked through for the first row: type 12 with value 1 matches the two mappings whose input
    // is type 12, id 1, so one press fires two events, in the order of the binding table.
    const Case cases[] = {
        {"B pressed", 0, 12, 1, {"SpecialDown/IMCSpecialDown:0", "SpecialDirectDown/IMCSpecialDirectDown:0"}},
        {"B released", 0, 13, 1, {"SpecialUp/IMCSpecialUp:0", "SpecialDirectUp/IMCSpecialDirectUp:0"}},
        {"A by a player", 0, 12, 0, {"GrabStart/IMCGrabStart:0"}},
        {"A on a connected remote", 1, 12, 0, {}},
        {"HOME on a connected remote", 1, 12, 6, {"Pause/IMCPause:1"}},
        {"B on a connected remote", 1, 12, 1, {}},
        {"the cross pad left", 0, 15, 27000, {"Steer/IMCSteer:0"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Press(c.remote, c.type, c.value), c.calls) << c.what;

    // With the buttons off only the pointer would go on.
    game->DisableAllButtonInputs();
    EXPECT_TRUE(Press(0, 12, 1).empty());
    game->EnableAllButtonInputs();
    // HOME from the connected remote arrives again, so switching the buttons back on restores the
    // mappings with a minimum state of 2 too.
    EXPECT_EQ(Press(1, 12, 6), std::vector<std::string>{"Pause/IMCPause:1"});
}

TEST_F(GameInputTest, AMissingMapIsSkippedAndItsEventsStaySilent) {
    FInputMap* gestures = manager->GetInputMap(FName("WiiMotionMap1"));
    ASSERT_NE(gestures, nullptr);
    // Only the entry in the table goes. The pointer taken above keeps the map reachable, and it is
    // put back below so that the manager has it again when the game exits.
    manager->GetInputMaps().Remove(FName("WiiMotionMap1"));
    FInputMap* controller = manager->GetInputMap(FName("ControllerMap1"));
    const int before = controller->GetMappings().GetCount();
    game->InitInputMapWiiMotion();
    // The gesture mappings must not end up in another map when their own is missing, hence the
    // checks on both the controller map and the mouse map.
    EXPECT_EQ(controller->GetMappings().GetCount(), before);
    EXPECT_EQ(Mapping("MouseMap1", "IMWMMotionShake"), nullptr);
    manager->GetInputMaps().Insert(FName("WiiMotionMap1"), gestures);
    // Buttons still work.
    AddPlayer(0, 3);
    Listen("GrabStart");
    EXPECT_EQ(Press(0, 12, 0), std::vector<std::string>{"GrabStart/IMCGrabStart:0"});
}

}  // namespace zbwiigameinputtest
