/*
 * Runs the pass from device events to handlers that the input maps build on. AddInputEvent queues
 * events, ProcessQueue walks mappings, then users, then the queue, and Fire hands each firing to
 * the receiver's callback. A polled slot bypasses the queue: GenerateFunctionCall asks the virtual
 * GetEventArgValues for the present state of the user's devices. One EventArgs block serves a
 * whole pass, so its fields hold until something writes them again. Serialize stores the mapping
 * table without its run-time bindings.
 */
#include "engine/input/inputmap.h"

#include <cmath>

#include "engine/app/viewport.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/input/eventmanager.h"
#include "engine/system/user.h"

// Never created through its class: only the kinds are.
FIMPLEMENT_CLASS_CONSTRUCTOR(FInputMap, FObject, FObject)

namespace {
// The ten words of a stored mapping after its name, and the least a record takes.
constexpr uint32_t kMappingRecordBytes = 40;

// Ties events to players: a user gets only events from devices in its own list.
bool HasDevice(const FUser* user, int32_t id) {
    const FTArray<int32_t>& ids = user->GetDeviceIds();
    for (int i = 0; i < ids.GetCount(); i++) {
        if (ids[i] == id) return true;
    }
    return false;
}

// A minimum of 0 is decided by the map kind through zeroStateLive, whatever the state. Otherwise
// the state must reach the minimum: with a minimum of 2, state 1 is not live and state 2 is.
bool Live(uint32_t minState, uint32_t state, bool zeroStateLive) {
    if (minState == 0) return zeroStateLive;
    return state >= minState;
}
}  // namespace

FInputMap::FInputMap()
    : m_pReceiver(nullptr), m_Enabled(1), m_pEventManager(nullptr), m_Callback(nullptr), m_InputEvents(FMEM_HEAP_DEFAULT) {
    m_InputEvents.SetGrow(8);
}

FInputMap::~FInputMap() {
    FtSafeRelease(m_pEventManager);
    m_InputEvents.Empty(0);
    m_Mappings.Empty();
    m_Conditions.Empty();
}

bool FInputMap::AddInputEvent(FInputDevice::Event* event) {
    if (!event) return false;
    // Only the pointer is kept, so the event must stay valid until the queue is emptied.
    m_InputEvents.PushBack(event);
    return true;
}

void FInputMap::SetEventManager(FEventManager* manager) {
    // AddRef comes before the release so that setting the manager already held cannot drop its
    // last reference in between.
    if (manager) manager->AddRef();
    FtSafeRelease(m_pEventManager);
    m_pEventManager = manager;
}

FInputMap::InputMapping* FInputMap::FindMapping(const FName& name) {
    FTMap<FName, InputMapping>::Iterator it = m_Mappings.Find(name);
    return it.IsValid() ? &it->Value : nullptr;
}

FInputDevice* FInputMap::GetInputDevice() const {
    if (!m_pEventManager || !m_pEventManager->GetViewport()) return nullptr;
    return m_pEventManager->GetViewport()->GetInputDevice();
}

void FInputMap::PrepareArgs(EventArgs* arguments) {
    arguments->Name = FName::NONE;
    arguments->EventName = FName::NONE;
    arguments->User = nullptr;
    arguments->DeviceID = 0;
    // Value and IntValue share storage, so this clears the cross-pad reading as well.
    arguments->Value = 0.0f;
    arguments->Vector[0] = arguments->Vector[1] = arguments->Vector[2] = 0.0f;
    arguments->FirstInput = 1;
}

// A handler may have the manager let the map go (its Exit) while the pass
// runs: the receiver is read again before every firing.
void FInputMap::Fire(EventArgs* arguments, int32_t firstInput) {
    arguments->FirstInput = firstInput;
    FObject* receiver = m_pReceiver;
    CALLBACK callback = m_Callback;
    if (receiver && callback) (receiver->*callback)(this, arguments);
}

void FInputMap::ProcessQueue(bool zeroStateLive, MATCH match) {
    EventArgs arguments;
    PrepareArgs(&arguments);
    if (!m_Enabled || !m_pReceiver || !m_Callback || !m_pEventManager) return;
    FInputDevice* device = GetInputDevice();
    const FTArray<FUser*>& users = m_pEventManager->GetUsers();
    // Handlers may change the table while a firing is delivered: each mapping
    // is copied before its firings, and counts are read again every pass.
    for (int m = 0; m < m_Mappings.GetCount(); m++) {
        FTMap<FName, InputMapping>::Iterator it(&m_Mappings, m);
        if (!it.IsValid() || it->Value.HandlerCount == 0) continue;
        const InputMapping mapping = it->Value;
        arguments.Name = it->Key;
        for (int u = 0; u < users.GetCount(); u++) {
            FUser* user = users[u];
            if (!user) continue;
            arguments.User = user;
            uint32_t state = user->GetUserState();
            bool live1 = Live(mapping.MinUserState1, state, zeroStateLive);
            bool live2 = Live(mapping.MinUserState2, state, zeroStateLive);
            // One polled firing per user and pass, even when both slots are polled:
            // GenerateFunctionCall merges their readings.
            if ((mapping.Mode1 == MODE_POLL && live1) || (mapping.Mode2 == MODE_POLL && live2)) {
                GenerateFunctionCall(mapping, user, &arguments);
            }
            // The queue is walked only if a slot that is not polled is live for this user.
            if (!((mapping.Mode1 != MODE_POLL && live1) || (mapping.Mode2 != MODE_POLL && live2))) continue;
            for (int e = 0; e < m_InputEvents.GetCount(); e++) {
                const FInputDevice::Event& event = *m_InputEvents[e];
                if (!HasDevice(user, event.DeviceID)) continue;
                arguments.DeviceID = event.DeviceID;
                if (mapping.Mode1 == MODE_EVENT &&
                    match(this, mapping.Input1, mapping.ConditionMask1, event, device, &arguments)) {
                    Fire(&arguments, 1);
                }
                if (mapping.Mode2 == MODE_EVENT &&
                    match(this, mapping.Input2, mapping.ConditionMask2, event, device, &arguments)) {
                    Fire(&arguments, 0);
                }
            }
        }
    }
}

void FInputMap::GenerateFunctionCall(const InputMapping& mapping, const FUser* user, EventArgs* arguments) {
    // Readings from several devices and both slots gather in this one Value, so it must start at 0
    // or the previous firing's value would carry over.
    arguments->Value = 0.0f;
    FInputDevice* device = GetInputDevice();
    if (device && user) {
        const FTArray<int32_t>& ids = user->GetDeviceIds();
        for (int i = 0; i < ids.GetCount(); i++) {
            if (!device->IsValidEventDevice(ids[i], mapping.Input1.Type)) continue;
            if (mapping.Mode1 == MODE_POLL) GetEventArgValues(mapping.Input1, ids[i], arguments);
            if (mapping.Mode2 == MODE_POLL) GetEventArgValues(mapping.Input2, ids[i], arguments);
        }
    }
    // Fires even when no device gave a reading; the handler then sees Value 0.
    Fire(arguments, 1);
}

// Conditions are alternatives: one held key or button on one of the user's devices is enough. An
// entry is selected when its key shares a bit with mask, so mask 5 selects entries keyed 1 and 4
// but not 2. A nonzero mask that selects no entry gives false.
bool FInputMap::CheckConditions(FInputDevice* device, const FUser* user, uint32_t mask) {
    if (mask == 0) return true;
    if (!device || !user) return false;
    const FTArray<int32_t>& ids = user->GetDeviceIds();
    for (FTMap<uint32_t, Condition>::Iterator it = m_Conditions.Begin(); it.IsValid(); ++it) {
        if (!(it->Key & mask)) continue;
        for (int i = 0; i < ids.GetCount(); i++) {
            const Condition& condition = it->Value;
            if (condition.Kind == CONDITION_KEY &&
                device->IsKeyPressed(ids[i], static_cast<FInputDevice::KEY>(condition.ID))) {
                return true;
            }
            if (condition.Kind == CONDITION_MOUSE_BUTTON &&
                device->IsMouseButtonPressed(ids[i], static_cast<uint32_t>(condition.ID))) {
                return true;
            }
        }
    }
    return false;
}

void FInputMap::Serialize(FArchive& archive) {
    Super::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << static_cast<int32_t>(m_Mappings.GetCount());
        for (FTMap<FName, InputMapping>::Iterator it = m_Mappings.Begin(); it.IsValid(); ++it) {
            const InputMapping& m = it->Value;
            // The load branch reads these fields in the same order, so the two must change
            // together, along with kMappingRecordBytes if the number of words changes.
            archive << it->Key;
            archive << m.Input1.Type << m.Input1.ID << m.Input1.Value << m.Input2.Type << m.Input2.ID << m.Input2.Value;
            archive << m.Mode1 << m.Mode2 << m.MinUserState1 << m.MinUserState2;
        }
        return;
    }
    if (archive.IsFailed()) return;
    int32_t count = 0;
    archive >> count;
    // Ten 4-byte words make 40 bytes, the name not counted, so a count of 3 needs at least 120
    // bytes of stream.
    if (archive.IsFailed() || !archive.CheckCount(count, kMappingRecordBytes, L"input mappings")) return;
    // Everything is read before the table changes.
    FTArray<FName> names;
    FTArray<InputMapping> mappings;
    for (int32_t i = 0; i < count && !archive.IsFailed(); i++) {
        FName name;
        InputMapping m;
        archive >> name;
        archive >> m.Input1.Type >> m.Input1.ID >> m.Input1.Value >> m.Input2.Type >> m.Input2.ID >> m.Input2.Value;
        archive >> m.Mode1 >> m.Mode2 >> m.MinUserState1 >> m.MinUserState2;
        names.PushBack(name);
        mappings.PushBack(m);
    }
    if (archive.IsFailed()) return;
    // Loaded mappings join the table by name, and mappings under other names stay. Their masks and
    // handler count are the constructor's zeros, so ProcessQueue skips them until HandlerCount is
    // set.
    for (int i = 0; i < names.GetCount(); i++) m_Mappings.Insert(names[i], mappings[i]);
}
