/*
 * Drives an event manager with scripted input and checks which handlers fire, for which user and
 * with what value. The tests queue events on a fake device and run one manager tick. Input maps
 * match the events against mappings, bindings tie mapping names to event names, and a listener
 * records each firing as a string. Some listeners also remove, add or destroy receivers, or shut
 * the manager down, while a delivery is running. The last test saves and loads maps and bindings.
 * The fixture must register the classes before the viewport and the manager create objects from
 * their names.
 */
#include "engine/input/eventmanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/input/inputmapcontroller.h"
#include "engine/input/inputmapkeyboard.h"
#include "engine/input/inputmapmouse.h"
#include "engine/system/user.h"
#include "support/modules/testdevices.h"

namespace eventmanager_test {

// A device whose events and held buttons the test sets.
class FScriptedDevice : public FInputDevice {
    FDECLARE_CLASS(FScriptedDevice, FInputDevice)

public:
    FScriptedDevice() {}
    void Tick(float) override {}
    bool IsValidEventDevice(int id, uint32_t type) const override {
        // Splits the ids as the users in SetUp hold them: 4 to 7 are pointers with event types 3
        // to 11, 0 to 3 are remotes with types 12 to 15, and -2 is the keyboard with types 1 and
        // 2.
        if (id >= 4 && id <= 7) return type >= 3 && type <= 11;
        if (id >= 0 && id <= 3) return type >= 12 && type <= 15;
        return id == -2 && (type == 1 || type == 2);
    }
    // The device id is ignored, so a held key counts for each user.
    bool IsKeyPressed(int, KEY key) override { return key == heldKey; }
    // The pointer of remote n has id n + 4, so holding remote 1 also holds button 0 of pointer 5.
    bool IsMouseButtonPressed(int id, uint32_t button) override { return id == 4 + heldRemote && button == 0; }
    bool IsControllerButtonPressed(int id, uint32_t button) override { return id == heldRemote && button == heldButton; }
    int GetControllerPOV(int, int) override { return pov; }
    FVector2 GetMousePosition(int id) override { return FVector2(float(id), 2.0f); }

    void Add(int32_t device, int32_t type, int32_t value, int32_t index = 0) {
        // The parameters give the value before the index, but the event stores the index first.
        // Inserting at the end keeps the order in which the test queued the events.
        m_Events.Insert(Event{device, type, {0, 0}, index, value}, m_Events.End(), 1);
    }
    uint32_t heldKey = 0;
    int heldRemote = -1;
    // No mapping in these tests uses button 99, so nothing counts as held until a test sets both
    // fields.
    uint32_t heldButton = 99;
    int pov = -1;
};
FIMPLEMENT_CLASS(FScriptedDevice, FInputDevice)

// Records every firing it receives as "event/mapping:user:first:value".
class FListener : public FObject {
    FDECLARE_CLASS(FListener, FObject)

public:
    FListener() {}
    // Records the firing first and acts afterwards, so a call that removes its own handler or
    // shuts the manager down still counts.
    void OnInput(FObject*, void* arguments) {
        const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
        char value[32];
        // The short format keeps expectations readable: 0.5 gives "0.5" and 1 gives "1". A full
        // entry such as "E/M:0:1:0.5" is event E, mapping M, user 0, first input 1, value 0.5.
        std::snprintf(value, sizeof(value), "%g", double(args->Value));
        calls.push_back(std::string(args->EventName) + "/" + std::string(args->Name) + ":" +
                        std::to_string(args->User ? args->User->GetUserIndex() : -1) + ":" +
                        std::to_string(args->FirstInput) + ":" + value);
        if (exitManager) manager->Exit();
        if (releaseOther) {
            // The field is cleared before the release, so the next firing does not release the
            // same object again.
            FListener* gone = releaseOther;
            releaseOther = nullptr;
            gone->Release();
        }
        // Runs while the manager is still going through the handlers of this event, which is the
        // situation the delivery tests are after.
        if (removeSelf) manager->RemoveEventHandler(FName(args->EventName), this, Handler());
        if (addOther) {
            // Cleared first, so the second user's firing does not subscribe the other listener
            // twice.
            addOther = false;
            manager->AddEventHandler(FName(args->EventName), other, Handler());
        }
    }
    void OnPov(FObject*, void* arguments) {
        // Reads the integer field of the arguments, where OnInput reads the float.
        calls.push_back("pov " + std::to_string(static_cast<const FInputMap::EventArgs*>(arguments)->IntValue));
    }
    // Handlers are stored as members of the base class, so the cast is needed. Such a handler may
    // be paired only with a receiver that really is an FListener.
    static FObject::HANDLER Handler() { return static_cast<FObject::HANDLER>(&FListener::OnInput); }

    std::vector<std::string> calls;
    // Must be set before removeSelf, exitManager or addOther is used, since those act through it.
    FEventManager* manager = nullptr;
    FListener* other = nullptr;
    FListener* releaseOther = nullptr;  // released by the next call
    bool removeSelf = false;
    bool exitManager = false;
    bool addOther = false;
};
FIMPLEMENT_CLASS(FListener, FObject)

class EventManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before all else, because the classes and objects below live in this class system.
        StartTestClassSystem();
        FScriptedDevice::StaticGetClass();
        FListener::StaticGetClass();
        viewport = new (nullptr, FName("View"), FName::NONE, 0) FTestViewport();
        // The sides are the divisors for pointer positions: x 320 becomes 0.5 and y 120 becomes
        // 0.25 in the matching cases.
        viewport->m_Width = 640;
        viewport->m_Height = 480;
        viewport->SetupInputDevice("FScriptedDevice");
        // The cast holds because the viewport was just told to create its device from this class.
        // The test does not release the device itself.
        device = static_cast<FScriptedDevice*>(viewport->GetInputDevice());
        manager = new (nullptr, FName("Events"), FName::NONE, 0) FEventManager();
        manager->Init(viewport);
        // These three maps, under these names, are what the tests look up and count.
        EXPECT_TRUE(manager->SetupInputMap("FInputMapKeyboard", "KeyboardMap1"));
        EXPECT_TRUE(manager->SetupInputMap("FInputMapController", "ControllerMap1"));
        EXPECT_TRUE(manager->SetupInputMap("FInputMapMouse", "MouseMap1"));
        for (int i = 0; i < 2; i++) {
            users[i] = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
            users[i]->Init(i);
            // User i gets remote i, pointer i + 4 and the shared keyboard -2. A button therefore
            // reaches one user, while a key reaches both and fires twice.
            users[i]->GetDeviceIds().PushBack(i);
            users[i]->GetDeviceIds().PushBack(i + 4);
            users[i]->GetDeviceIds().PushBack(-2);
            // State 3 is high enough for the minimum state of 2 that most mappings here ask for.
            users[i]->SetUserState(3);
            manager->AddUser(users[i]);
        }
        listener = new (nullptr, FName("Listener"), FName::NONE, 0) FListener();
        listener->manager = manager;
    }
    void TearDown() override {
        // The listener goes while the manager may still hold its handlers, so the manager has to
        // cope with receivers that are already gone.
        if (listener) listener->Release();
        // In the test whose handler exits the manager this is a second call, so Exit has to stand
        // being repeated.
        manager->Exit();
        manager->Release();
        for (FUser* user : users) user->Release();
        viewport->Release();
        // The classes are unregistered after the objects made from them are released and before
        // the class system stops.
        FScriptedDevice::StaticUnregisterClass();
        FListener::StaticUnregisterClass();
        StopTestClassSystem();
    }
    FInputMap::InputMapping& Map(const char* map, const char* name) {
        // Indexing adds the mapping when the name is new, which is how the tests create most of
        // theirs. Fetch it again after adding others, as the tests do, and do not keep an old
        // reference.
        return manager->GetInputMap(FName(map))->GetMappings()[FName(name)];
    }
    // One step: the events the test queued, then the listener's calls.
    std::vector<std::string> Step() {
        // Clears this one listener; tests with further listeners have to clear those themselves.
        listener->calls.clear();
        manager->Tick(1.0f / 60.0f);
        // The scripted device does nothing in its own Tick, so the queue must be emptied here or
        // the same events would fire again in the next step.
        device->m_Events.Empty(0);
        return listener->calls;
    }

    FTestViewport* viewport = nullptr;
    FScriptedDevice* device = nullptr;
    FEventManager* manager = nullptr;
    FUser* users[2] = {};
    FListener* listener = nullptr;
};

TEST_F(EventManagerTest, RefusesClassesThatAreNoInputMap) {
    // An existing class of another kind, the abstract-looking base itself and an unknown name must
    // all be turned down.
    for (const char* name : {"FUser", "FInputMap", "NoSuchClass", ""}) {
        EXPECT_FALSE(manager->SetupInputMap(name, "Odd")) << name;
    }
    EXPECT_EQ(manager->GetInputMap(FName("Odd")), nullptr);
    // The three maps from SetUp are still the whole list, so a refusal leaves no half-made entry.
    EXPECT_EQ(manager->GetInputMaps().GetCount(), 3);
}

TEST_F(EventManagerTest, OneEventFromTwoMappingsAndHandlerCounts) {
    FInputMap::InputMapping& a = Map("ControllerMap1", "IMCCursorA");
    a.Input1 = {12, 0, 0.0f};
    a.Mode1 = 0;
    a.MinUserState1 = 2;
    FInputMap::InputMapping& b = Map("ControllerMap1", "IMCCursorB");
    b.Input1 = {12, 1, 0.0f};
    b.Mode1 = 0;
    b.MinUserState1 = 2;
    // Fails because no binding carries the event name yet; bindings have to exist before handlers
    // can be added.
    EXPECT_FALSE(manager->AddEventHandler(FName("CursorChange"), listener, FListener::Handler()));
    // Returns the position of the binding. The first and third call give 0, since they add two
    // mappings to one event, and the new name in between gives 1.
    EXPECT_EQ(manager->AddBinding(FName("CursorChange"), FName("IMCCursorA")), 0);
    EXPECT_EQ(manager->AddBinding(FName("Other"), FName("IMCCursorA")), 1);
    EXPECT_EQ(manager->AddBinding(FName("CursorChange"), FName("IMCCursorB")), 0);

    std::vector<int> counts = {Map("ControllerMap1", "IMCCursorA").HandlerCount};
    EXPECT_TRUE(manager->AddEventHandler(FName("CursorChange"), listener, FListener::Handler()));
    counts.push_back(Map("ControllerMap1", "IMCCursorA").HandlerCount);
    // The same receiver and method may subscribe twice, and each subscription is counted, so the
    // count goes to 2 and one removal takes it back to 1.
    EXPECT_TRUE(manager->AddEventHandler(FName("CursorChange"), listener, FListener::Handler()));
    counts.push_back(Map("ControllerMap1", "IMCCursorA").HandlerCount);
    EXPECT_TRUE(manager->RemoveEventHandler(FName("CursorChange"), listener, FListener::Handler()));
    counts.push_back(Map("ControllerMap1", "IMCCursorA").HandlerCount);
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 2, 1}));
    // The receiver is right but the method is not, and both must match for a removal.
    EXPECT_FALSE(manager->RemoveEventHandler(FName("CursorChange"), listener,
                                             static_cast<FObject::HANDLER>(&FListener::OnPov)));
    // Handlers are counted on each mapping of the event, so the second mapping followed every step
    // of the first.
    EXPECT_EQ(Map("ControllerMap1", "IMCCursorB").HandlerCount, 1);

    device->Add(0, 12, 0);  // remote 0: A
    device->Add(1, 12, 1);  // remote 1: B
    EXPECT_EQ(Step(), (std::vector<std::string>{"CursorChange/IMCCursorA:0:1:0", "CursorChange/IMCCursorB:1:1:0"}));

    // The two switches are tried one at a time: the binding is enabled again before delivery is
    // turned off for the whole manager.
    manager->SetBindingEnabled(FName("CursorChange"), 0);
    device->Add(0, 12, 0);
    EXPECT_TRUE(Step().empty());
    manager->SetBindingEnabled(FName("CursorChange"), 1);
    manager->SetEventFlags(FEventManager::FLAG_DELIVERY_OFF);
    device->Add(0, 12, 0);
    EXPECT_TRUE(Step().empty());
    manager->SetEventFlags(0);
    device->Add(0, 12, 0);
    // Fires again once both switches are back, which shows that the silence came from them and not
    // from a lost handler.
    EXPECT_EQ(Step().size(), 1u);

    // The result is the number of handlers taken away, and the mapping's count follows it down to
    // 0.
    EXPECT_EQ(manager->RemoveAllEventHandlerWithReceiver(listener), 1);
    EXPECT_EQ(Map("ControllerMap1", "IMCCursorA").HandlerCount, 0);
    device->Add(0, 12, 0);
    EXPECT_TRUE(Step().empty());
}

TEST_F(EventManagerTest, HandlersChangedDuringDelivery) {
    FInputMap::InputMapping& m = Map("KeyboardMap1", "IMKGo");
    m.Input1 = {1, 65, 0.0f};
    m.Mode1 = 0;
    manager->AddBinding(FName("Go"), FName("IMKGo"));
    FListener* second = new (nullptr, FName("Second"), FName::NONE, 0) FListener();
    FListener* third = new (nullptr, FName("Third"), FName::NONE, 0) FListener();
    listener->removeSelf = true;
    // Handlers are called in the order they were added, so the listener that removes itself must
    // come before the second one.
    manager->AddEventHandler(FName("Go"), listener, FListener::Handler());
    manager->AddEventHandler(FName("Go"), second, FListener::Handler());
    // A key reaches both users: the first delivery removes the listener, so
    // the second handler misses that one firing only.
    device->Add(-2, 1, 65);
    Step();
    EXPECT_EQ(listener->calls.size(), 1u);
    EXPECT_EQ(second->calls.size(), 1u);  // missed user 0's firing, got user 1's

    // A handler added mid-delivery is called in the same delivery.
    second->manager = manager;
    // The second listener subscribes the third during the first user's firing, and the third
    // already gets that one. With the other user's firing, both reach two calls.
    second->addOther = true;
    second->other = third;
    second->calls.clear();
    device->Add(-2, 1, 65);
    Step();
    EXPECT_EQ(second->calls.size(), 2u);
    EXPECT_EQ(third->calls.size(), 2u);

    // A receiver destroyed while it holds handlers is never called again.
    third->Release();
    second->calls.clear();
    device->Add(-2, 1, 65);
    Step();
    EXPECT_EQ(second->calls.size(), 2u);
    EXPECT_EQ(Map("KeyboardMap1", "IMKGo").HandlerCount, 1);
    second->Release();
}

TEST_F(EventManagerTest, DestroyedReceiversAreDroppedForGood) {
    FInputMap::InputMapping& m = Map("KeyboardMap1", "IMKGo");
    m.Input1 = {1, 65, 0.0f};
    m.Mode1 = 0;
    manager->AddBinding(FName("Go"), FName("IMKGo"));

    // A handler releases the receiver of the next one in the same delivery:
    // that one is not called, and the one after it is.
    FListener* second = new (nullptr, FName("Second"), FName::NONE, 0) FListener();
    FListener* third = new (nullptr, FName("Third"), FName::NONE, 0) FListener();
    // The first user's firing calls the listener, which destroys the second receiver, and then the
    // third. The other user's firing calls the same two, so each ends with two calls.
    listener->releaseOther = second;
    manager->AddEventHandler(FName("Go"), listener, FListener::Handler());
    manager->AddEventHandler(FName("Go"), second, FListener::Handler());
    manager->AddEventHandler(FName("Go"), third, FListener::Handler());
    device->Add(-2, 1, 65);  // one firing per user
    Step();
    EXPECT_EQ(listener->calls.size(), 2u);
    EXPECT_EQ(third->calls.size(), 2u);
    // Three handlers were added and the dead one no longer counts.
    EXPECT_EQ(Map("KeyboardMap1", "IMKGo").HandlerCount, 2);
    manager->RemoveAllEventHandlerWithReceiver(third);
    third->Release();

    // A receiver destroyed between deliveries whose table slot and address
    // a new object takes: the newcomer never receives the old subscription.
    alignas(FListener) unsigned char memory[sizeof(FListener)];
    // Built in a fixed buffer so that a later object can take exactly the same address. It is
    // ended by a direct destructor call, since the memory is not the engine's to free.
    FListener* gone = new (memory) FListener();
    // Read while the object is alive, to compare with the slot of its successor.
    const int32_t slot = gone->GetIndex();
    manager->AddEventHandler(FName("Go"), gone, FListener::Handler());
    EXPECT_EQ(Map("KeyboardMap1", "IMKGo").HandlerCount, 2);
    gone->~FListener();
    FListener* newcomer = new (memory) FListener();
    // The premise of this part: if the newcomer had another slot, the silence checked below would
    // prove nothing about reuse.
    ASSERT_EQ(newcomer->GetIndex(), slot);
    device->Add(-2, 1, 65);
    Step();
    // Neither an equal address nor an equal slot may be enough to identify a receiver; the old
    // entry has to be recognised as belonging to a dead object.
    EXPECT_TRUE(newcomer->calls.empty());
    EXPECT_EQ(listener->calls.size(), 2u);
    EXPECT_EQ(Map("KeyboardMap1", "IMKGo").HandlerCount, 1);
    // The stale entry is gone from the list itself, and not merely passed over.
    ASSERT_EQ(manager->GetBindings()[0].Handlers.GetCount(), 1);
    // The newcomer's own subscription is delivered.
    manager->AddEventHandler(FName("Go"), newcomer, FListener::Handler());
    device->Add(-2, 1, 65);
    Step();
    EXPECT_EQ(newcomer->calls.size(), 2u);
    // Taken out before the destructor runs, so the manager keeps no handler that points into this
    // function's buffer.
    manager->RemoveAllEventHandlerWithReceiver(newcomer);
    newcomer->~FListener();
}

TEST_F(EventManagerTest, AHandlerMayExitTheManager) {
    FInputMap::InputMapping& m = Map("KeyboardMap1", "IMKGo");
    m.Input1 = {1, 65, 0.0f};
    m.Mode1 = 0;
    manager->AddBinding(FName("Go"), FName("IMKGo"));
    manager->AddEventHandler(FName("Go"), listener, FListener::Handler());
    listener->exitManager = true;
    device->Add(-2, 1, 65);
    // The key would fire once for each user. The first firing empties the manager from inside its
    // own Tick, which must then finish without using the maps or the viewport it had.
    EXPECT_EQ(Step().size(), 1u);  // the second user's firing has no receiver left
    EXPECT_EQ(manager->GetInputMaps().GetCount(), 0);
    EXPECT_EQ(manager->GetViewport(), nullptr);
}

TEST_F(EventManagerTest, MatchingRules) {
    // The binding is made once, before any mapping M exists. The cases below then put M into one
    // map at a time and take it out again.
    manager->AddBinding(FName("E"), FName("M"));
    struct Case {
        const char* what;
        const char* map;
        FInputMap::InputMapping mapping;
        int handlers;
        uint32_t state0;
        std::vector<FInputDevice::Event> events;
        std::vector<std::string> calls;
    };
    // Fills the first input slot and leaves the second at its defaults, so the expected firings
    // all carry first input 1.
    auto mapping = [](uint32_t type, int32_t id, float value, uint32_t mode, uint32_t minState) {
        FInputMap::InputMapping m;
        m.Input1 = {type, id, value};
        m.Mode1 = mode;
        m.MinUserState1 = minState;
        return m;
    };
    // Takes the value before the index, like Add on the device, and puts them into the event in
    // its own field order.
    auto ev = [](int32_t device, int32_t type, int32_t value, int32_t index = 0) {
        return FInputDevice::Event{device, type, {0, 0}, index, value};
    };
    // Mappings name no device, so remote 1 fires the same mapping for user 1. Pointer values are
    // scaled: 320 / 640 = 0.5, 120 / 480 = 0.25 and 64 / 128 = 0.5. An axis event must carry the
    // mapping's number, 16, as its index. The polled case queues nothing and still fires for both
    // users, with value 0.
    const Case cases[] = {
        {"no handlers", "ControllerMap1", mapping(12, 0, 0, 0, 2), 0, 3, {ev(0, 12, 0)}, {}},
        {"controller state 0 is never live", "ControllerMap1", mapping(12, 0, 0, 0, 0), 1, 3, {ev(0, 12, 0)}, {}},
        {"keyboard state 0 is always live", "KeyboardMap1", mapping(1, 9, 0, 0, 0), 1, 1, {ev(-2, 1, 9)},
         {"E/M:0:1:0", "E/M:1:1:0"}},
        {"state 2 is below 3", "ControllerMap1", mapping(12, 0, 0, 0, 3), 1, 2, {ev(0, 12, 0)}, {}},
        {"state 2 reaches 2", "ControllerMap1", mapping(12, 0, 0, 0, 2), 1, 2, {ev(0, 12, 0)}, {"E/M:0:1:0"}},
        {"another remote's button", "ControllerMap1", mapping(12, 0, 0, 0, 2), 1, 3, {ev(1, 12, 0)}, {"E/M:1:1:0"}},
        {"axis in range", "ControllerMap1", mapping(14, 16, 0, 0, 2), 1, 3, {ev(0, 14, -65535, 16)}, {"E/M:0:1:1"}},
        {"axis of another number", "ControllerMap1", mapping(14, 16, 0, 0, 2), 1, 3, {ev(0, 14, 10, 17)}, {}},
        {"axis out of range", "ControllerMap1", mapping(14, 16, 0, 0, 2), 1, 3, {ev(0, 14, 131070, 16)}, {}},
        {"pointer x by width", "MouseMap1", mapping(6, 0, 0, 0, 2), 1, 3, {ev(4, 6, 320)}, {"E/M:0:1:0.5"}},
        {"pointer y by height", "MouseMap1", mapping(7, 0, 0, 0, 2), 1, 3, {ev(4, 7, 120)}, {"E/M:0:1:0.25"}},
        {"third axis by 1/128", "MouseMap1", mapping(8, 0, 0, 0, 2), 1, 3, {ev(4, 8, 64)}, {"E/M:0:1:0.5"}},
        {"pointer button", "MouseMap1", mapping(3, 0, 0, 0, 2), 1, 3, {ev(5, 3, 0)}, {"E/M:1:1:0"}},
        {"polled, nothing held", "ControllerMap1", mapping(12, 0, 0, 2, 2), 1, 3, {}, {"E/M:0:1:0", "E/M:1:1:0"}},
        {"mode 1 never fires", "ControllerMap1", mapping(12, 0, 0, 1, 2), 1, 3, {ev(0, 12, 0)}, {}},
    };
    for (const Case& c : cases) {
        FInputMap::InputMapping m = c.mapping;
        // Adding the handler raises this count again, so a case with 1 ends at 2. What matters for
        // matching is whether it is zero.
        m.HandlerCount = c.handlers;
        manager->GetInputMap(FName(c.map))->GetMappings().Insert(FName("M"), m);
        manager->AddEventHandler(FName("E"), listener, FListener::Handler());
        // Puts the zero back after the subscription. A handler is then really there, and the
        // mapping must still be skipped because its count says that nobody listens.
        if (!c.handlers) Map(c.map, "M").HandlerCount = 0;
        // The state is set anew in each pass, since a case may have lowered it. The second user
        // stays at 3.
        users[0]->SetUserState(c.state0);
        users[1]->SetUserState(3);
        for (const FInputDevice::Event& e : c.events) device->Add(e.DeviceID, e.Type, e.Value, e.Index);
        EXPECT_EQ(Step(), c.calls) << c.what;
        // Handler and mapping are both taken away, so the next case starts without leftovers even
        // if it uses another map.
        manager->RemoveAllEventHandlerWithReceiver(listener);
        manager->GetInputMap(FName(c.map))->GetMappings().Remove(FName("M"));
    }
}

TEST_F(EventManagerTest, SlotsConditionsPovAndPolling) {
    manager->AddBinding(FName("E"), FName("M"));
    FInputMap* controller = manager->GetInputMap(FName("ControllerMap1"));
    FInputMap::InputMapping& m = controller->GetMappings()[FName("M")];
    // One mapping with two buttons: button 0 in the first slot and button 1 in the second. Either
    // can fire the event, and the arguments tell which one did.
    m.Input1 = {12, 0, 0.0f};
    m.Input2 = {12, 1, 0.0f};
    m.Mode1 = m.Mode2 = 0;
    m.MinUserState1 = m.MinUserState2 = 2;
    manager->AddEventHandler(FName("E"), listener, FListener::Handler());
    // Button 1 is queued first, so the firing from the second slot, recorded with a 0, comes
    // first. The order follows the events and not the slots.
    device->Add(0, 12, 1);
    device->Add(0, 12, 0);
    EXPECT_EQ(Step(), (std::vector<std::string>{"E/M:0:0:0", "E/M:0:1:0"}));

    // Conditions: a mask with no entry blocks; an entry whose key is held passes.
    controller->GetMappings()[FName("M")].ConditionMask1 = 2;
    device->Add(0, 12, 0);
    EXPECT_TRUE(Step().empty());
    // The condition now exists but asks for key 42, and the device still reports key 0 as held.
    controller->SetCondition(2, FInputMap::Condition{FInputMap::CONDITION_KEY, 42, 0.0f});
    device->Add(0, 12, 0);
    EXPECT_TRUE(Step().empty());
    device->heldKey = 42;
    device->Add(0, 12, 0);
    EXPECT_EQ(Step().size(), 1u);

    // Cross pad: the reading as an integer.
    FInputMap::InputMapping pov;
    pov.Input1 = {15, 0, 0.0f};
    pov.Mode1 = 0;
    pov.MinUserState1 = 2;
    controller->GetMappings().Insert(FName("P"), pov);
    manager->AddBinding(FName("Pov"), FName("P"));
    manager->AddEventHandler(FName("Pov"), listener, static_cast<FObject::HANDLER>(&FListener::OnPov));
    // The device's reading and the event's value are both -1, so the result does not depend on
    // which of them the map takes.
    device->pov = -1;
    device->Add(0, 15, -1);
    EXPECT_EQ(Step(), (std::vector<std::string>{"pov -1"}));

    // Polling reports 1 while the button is held on any of the user's devices.
    FInputMap::InputMapping& polled = controller->GetMappings()[FName("M")];
    polled.Mode1 = 2;
    // Mode 1 silences the second slot, so the firings below come from the polled first slot.
    polled.Mode2 = 1;
    // Lifts the key condition set earlier, which would otherwise still guard this slot.
    polled.ConditionMask1 = 0;
    device->heldRemote = 1;
    device->heldButton = 0;
    // No event is queued. Polling reports to both users, with 0 for user 0 and 1 for user 1, whose
    // remote holds button 0.
    EXPECT_EQ(Step(), (std::vector<std::string>{"E/M:0:1:0", "E/M:1:1:1"}));
}

TEST_F(EventManagerTest, MouseMatchesNothingOnAnEmptyViewport) {
    FInputMap::InputMapping m;
    m.Input1 = {6, 0, 0.0f};
    m.Mode1 = 0;
    m.MinUserState1 = 2;
    manager->GetInputMap(FName("MouseMap1"))->GetMappings().Insert(FName("M"), m);
    manager->AddBinding(FName("E"), FName("M"));
    manager->AddEventHandler(FName("E"), listener, FListener::Handler());
    // The x position is divided by this width, so a zero has to be caught before the division. The
    // height stays at 480.
    viewport->m_Width = 0;
    device->Add(4, 6, 320);
    EXPECT_TRUE(Step().empty());
}

TEST_F(EventManagerTest, ArchivesRoundTrip) {
    FInputMap* map = manager->GetInputMap(FName("ControllerMap1"));
    FInputMap::InputMapping m;
    m.Input1 = {12, 3, 0.5f};
    m.Input2 = {14, 16, -0.25f};
    m.Mode1 = 0;
    m.Mode2 = 2;
    m.MinUserState1 = 3;
    m.MinUserState2 = 2;
    // Set to a value other than 0 so that the loaded 0 shows that the mask is not stored.
    m.ConditionMask1 = 7;
    map->GetMappings().Insert(FName("IMCGrab"), m);
    manager->AddBinding(FName("Grab"), FName("IMCGrab"));
    // A binding holds names, and no mapping with this name has to exist in a map.
    manager->AddBinding(FName("Grab"), FName("IMCGrab2"));
    manager->AddBinding(FName("Pause"), FName("IMCPause"));
    // Gives the manager and the mapping a live subscription, to show that neither is carried into
    // the archive.
    manager->AddEventHandler(FName("Grab"), listener, FListener::Handler());

    // Runs once in plain and once in swapped byte order. Saving and loading must use the same
    // flag, or the counts and numbers would be read turned round.
    for (uint32_t flags : {0u, uint32_t(FArchive::FLAG_SWAP)}) {
        FMemArchive archive;
        archive.Open(FArchive::FLAG_SAVING | flags, 0, FName::NONE);
        // The map is written before the manager, with no marker between them that the test adds,
        // so loading must read them in the same order.
        map->Serialize(archive);
        manager->Serialize(archive);
        archive.Close();
        FInputMapController* loadedMap = new (nullptr, FName::NONE, FName::NONE, 0) FInputMapController();
        FEventManager* loaded = new (nullptr, FName::NONE, FName::NONE, 0) FEventManager();
        archive.Open(FArchive::FLAG_LOADING | flags, 0, FName::NONE);
        loadedMap->Serialize(archive);
        loaded->Serialize(archive);
        EXPECT_FALSE(archive.IsFailed());
        const FInputMap::InputMapping* back = loadedMap->FindMapping(FName("IMCGrab"));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Input2.ID, 16);
        // An exact comparison works here because -0.25 has an exact binary form.
        EXPECT_EQ(back->Input2.Value, -0.25f);
        EXPECT_EQ(back->Mode2, 2u);
        EXPECT_EQ(back->MinUserState1, 3u);
        // Masks, handler counts and handlers belong to the running game and start from nothing
        // after a load.
        EXPECT_EQ(back->ConditionMask1, 0u);
        EXPECT_EQ(back->HandlerCount, 0);
        ASSERT_EQ(loaded->GetBindings().GetCount(), 2);
        // Both names of the event come back under one binding and in the order they were added.
        EXPECT_EQ(loaded->GetBindings()[0].InputNames.GetCount(), 2);
        EXPECT_EQ(loaded->GetBindings()[0].InputNames[1], FName("IMCGrab2"));
        EXPECT_EQ(loaded->GetBindings()[0].Handlers.GetCount(), 0);
        EXPECT_EQ(loaded->GetBindings()[1].Enabled, 1);
        loadedMap->Release();
        loaded->Release();
    }

    // A huge binding count fails the archive and keeps the bindings.
    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    const uint8_t bad[] = {0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF};
    // These few bytes are all the archive holds, so the entries that such a count announces cannot
    // follow.
    archive.Write(bad, sizeof(bad));
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
    // Loads into the manager that already holds Grab and Pause, because the point is that a failed
    // load leaves them in place.
    manager->Serialize(archive);
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_EQ(manager->GetBindings().GetCount(), 2);
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
    // The same bytes must also fail for an input map, and the mapping it held before has to
    // survive.
    map->Serialize(archive);
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_NE(map->FindMapping(FName("IMCGrab")), nullptr);
}

}  // namespace eventmanager_test
