// The base of input maps: a table of mappings, each named after the input
// event it produces and listening to up to two inputs, that turns one kind of
// input into firings for one player. The event manager makes each map by
// class, queues the step's device events on it, lets it process them and
// receives every firing through the one callback the map holds. Each kind
// (controller, keyboard, mouse) keeps the events it accepts and matches them;
// a slot in mode 2 is polled every step instead.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/object.h"
#include "engine/input/inputdevice.h"

class FEventManager;
class FUser;

class FInputMap : public FObject {
    FDECLARE_CLASS(FInputMap, FObject)

public:
    // One input a mapping listens to.
    struct InputEvent {
        uint32_t Type;  // a device event type (a gesture kind for the gesture map)
        int32_t ID;     // key, button, axis or cross-pad number
        float Value;    // reference value of axes and moves
    };

    enum MODE : uint32_t {
        MODE_EVENT = 0,  // fires on a matching queued device event
        MODE_NEVER = 1,
        MODE_POLL = 2,  // fires every step with the input's present state
    };

    struct InputMapping {
        InputMapping()
            : Input1{0, -1, 0.0f}, Input2{0, -1, 0.0f}, Mode1(MODE_NEVER), Mode2(MODE_NEVER), ConditionMask1(0),
              ConditionMask2(0), MinUserState1(0), MinUserState2(0), HandlerCount(0) {}
        InputEvent Input1;
        InputEvent Input2;
        uint32_t Mode1;
        uint32_t Mode2;
        uint32_t ConditionMask1;
        uint32_t ConditionMask2;
        uint32_t MinUserState1;
        uint32_t MinUserState2;
        int32_t HandlerCount;  // handlers bound to the mapping; 0 skips it
    };

    // Condition kinds: a key or a pointer button held.
    enum CONDITION : int32_t { CONDITION_KEY = 1, CONDITION_MOUSE_BUTTON = 3 };
    struct Condition {
        int32_t Kind;
        int32_t ID;
        float Value;
    };

    // The argument block of every firing.
    struct EventArgs {
        FName Name;       // the mapping that fired
        FName EventName;  // the bound event being delivered
        FUser* User;
        int32_t DeviceID;
        union {
            float Value;       // buttons, keys, axes and moves
            int32_t IntValue;  // cross-pad readings
        };
        float Vector[3];
        int32_t FirstInput;  // 1 when slot 1 fired, 0 for slot 2
    };

    typedef void (FObject::*CALLBACK)(FObject* sender, EventArgs* arguments);

    FInputMap();
    ~FInputMap() override;

    // The live mappings: count, then per mapping its name and ten words. The
    // condition masks and handler counts are not kept. A count the stream
    // cannot hold, or any failed read, fails the archive and leaves the
    // table as it was.
    void Serialize(FArchive& archive) override;

    virtual void ProcessInputEvents() {}
    // Queues the event when the kind accepts its type; the base accepts all.
    virtual bool AddInputEvent(FInputDevice::Event* event);
    // Reads the present state of the input on the device into arguments.
    virtual void GetEventArgValues(const InputEvent&, int32_t, EventArgs*) {}

    // Empties the queue, keeping its storage for the next step.
    void ResetInputEvents() { m_InputEvents.Empty(-1); }
    // Takes a counted reference to the manager and releases the previous one.
    void SetEventManager(FEventManager* manager);
    FEventManager* GetEventManager() const { return m_pEventManager; }
    void SetReceiver(FObject* receiver, CALLBACK callback) {
        m_pReceiver = receiver;
        m_Callback = callback;
    }
    void SetEnabled(int32_t enabled) { m_Enabled = enabled; }
    int32_t IsEnabled() const { return m_Enabled; }

    // The polled firing of one mapping for one user.
    void GenerateFunctionCall(const InputMapping& mapping, const FUser* user, EventArgs* arguments);
    // True when mask is 0 or a selected condition holds on one of the user's devices.
    bool CheckConditions(FInputDevice* device, const FUser* user, uint32_t mask);
    // Enters or replaces a condition under its key bits.
    void SetCondition(uint32_t key, const Condition& condition) { m_Conditions.Insert(key, condition); }

    FTMap<FName, InputMapping>& GetMappings() { return m_Mappings; }
    InputMapping* FindMapping(const FName& name);
    int GetQueuedCount() const { return m_InputEvents.GetCount(); }

    // The input device of the manager's viewport, or null.
    FInputDevice* GetInputDevice() const;

protected:
    // The start of every pass.
    static void PrepareArgs(EventArgs* arguments);
    // One processing pass over the queue; zeroStateLive says whether a slot
    // with minimum state 0 is live. match tests one slot against one event
    // and sets the fields of the firing.
    typedef bool (*MATCH)(FInputMap* map, const InputEvent& input, uint32_t conditionMask,
                          const FInputDevice::Event& event, FInputDevice* device, EventArgs* arguments);
    void ProcessQueue(bool zeroStateLive, MATCH match);
    void Fire(EventArgs* arguments, int32_t firstInput);

    FObject* m_pReceiver;
    FTMap<uint32_t, Condition> m_Conditions;
    int32_t m_Enabled;
    FEventManager* m_pEventManager;
    CALLBACK m_Callback;
    FTMap<FName, InputMapping> m_Mappings;
    FTArray<FInputDevice::Event*> m_InputEvents;
};
