// Routes player input to the code that reacts to it. The manager owns the
// input maps, feeds them the input device's events every step, and delivers
// every firing to the handlers of the events its mapping is bound to: an
// event name ("GrabStart") is bound to one or more mapping names
// ("IMCGrabStart"), and modes, screens and parts add handlers by event name.
// Delivery runs on the main thread with the manager's lock held by the game.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/object.h"
#include "engine/input/inputmap.h"

class FUser;
class FViewport;

class FEventManager : public FObject {
    FDECLARE_CLASS(FEventManager, FObject)

public:
    enum FLAGS : uint32_t { FLAG_DELIVERY_OFF = 0x1 };

    struct Handler {
        FObject* Receiver;
        FObject::HANDLER Function;
        // The receiver's place in the object table and its serial when added:
        // together they tell whether it still lives (the place and the address
        // may be taken by a new object once it has been destroyed).
        int32_t ReceiverIndex;
        uint64_t ReceiverSerial;
    };

    struct Binding {
        Binding();
        FTArray<Handler> Handlers;
        FName Name;
        FTArray<FName> InputNames;
        int32_t Enabled;
    };

    FEventManager();
    // Releases the viewport and frees users, bindings and the map table.
    ~FEventManager() override;

    // Bindings and their input names; handlers, maps and users are not kept.
    // Counts the stream cannot hold, or any failed read, fail the archive and
    // leave the bindings as they were.
    void Serialize(FArchive& archive) override;

    // Keeps a counted reference to the viewport.
    virtual void Init(FViewport* viewport);
    // Offers the input device's events of the step to every map, then lets
    // each map process and reset its queue.
    virtual void Tick(float dt);
    // Releases every map and the viewport; bindings and users stay.
    virtual void Exit();

    void AddUser(const FUser* user);
    // Makes a map of the class and keeps it under the map name, replacing the
    // one kept there; false (logged) for a class that is not a registered
    // input map.
    bool SetupInputMap(const char* className, const char* mapName);
    int32_t AddBinding(const FName& eventName, const FName& mappingName);
    bool AddEventHandler(const FName& eventName, FObject* receiver, FObject::HANDLER function);
    bool RemoveEventHandler(const FName& eventName, FObject* receiver, FObject::HANDLER function);
    int32_t RemoveAllEventHandlerWithReceiver(FObject* receiver);
    // The callback of every input map: delivers one firing. A handler whose
    // receiver has been destroyed is dropped for good when its turn comes,
    // and the one after it is still called.
    void InputMapEvent(FObject* sender, FInputMap::EventArgs* arguments);
    void SetBindingEnabled(const FName& eventName, int32_t enabled);

    uint32_t GetFlags() const { return m_EventFlags; }
    void SetEventFlags(uint32_t flags) { m_EventFlags = flags; }
    FViewport* GetViewport() const { return m_pViewport; }
    FInputMap* GetInputMap(const FName& name);
    FTMap<FName, FInputMap*>& GetInputMaps() { return m_InputMaps; }
    const FTArray<Binding>& GetBindings() const { return m_Bindings; }
    const FTArray<FUser*>& GetUsers() const { return m_Users; }

private:
    // Raises (or lowers, never below 0) the handler count of every mapping
    // named by the binding, in every map that has it.
    void ChangeHandlerCounts(const Binding& binding, int32_t change);
    // Removes the handler at index of the binding, lowering the handler counts.
    void DropHandler(int32_t binding, int32_t index);

    uint32_t m_EventFlags;
    FViewport* m_pViewport;
    FTMap<FName, FInputMap*> m_InputMaps;
    FTArray<Binding> m_Bindings;
    FTArray<FUser*> m_Users;
};
