/*
 * Routes named input from a viewport's input device to handler methods on objects. Tick hands the
 * device's events to every input map and then lets each map process them; the maps are given
 * InputMapEvent as their callback, which finds the bindings listing that input name and calls
 * their handlers. A binding ties one event name to several input names, and must exist before
 * AddEventHandler can attach to it. Handlers are held with the receiver's table index and serial,
 * so one whose receiver has died is dropped at delivery. Only the names in the bindings are stored
 * in an archive.
 */
#include "engine/input/eventmanager.h"

#include "engine/app/classbyname.h"
#include "engine/app/viewport.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/user.h"

FIMPLEMENT_CLASS(FEventManager, FObject)

namespace {
// The least a stored binding takes: its name and the count of its input names.
constexpr uint32_t kBindingRecordBytes = 8;
// A 4-byte name plus the 4-byte count of input names makes the 8 bytes of a binding above.
constexpr uint32_t kNameRecordBytes = 4;

const FInputMap::CALLBACK kDelivery = static_cast<FInputMap::CALLBACK>(&FEventManager::InputMapEvent);

// A handler added with a null receiver has index -1 and so never counts as gone; InputMapEvent
// skips it instead of dropping it.
bool ReceiverIsGone(const FEventManager::Handler& handler) {
    // Objects keep their place in the object table and their serial while
    // they live; a receiver no longer found there with its serial has been
    // destroyed, even when a new object now has its place and its address.
    return handler.ReceiverIndex >= 0 &&
           FObject::StaticGetObject(handler.ReceiverIndex, handler.ReceiverSerial) != handler.Receiver;
}
}  // namespace

FEventManager::Binding::Binding() : Handlers(FMEM_HEAP_DEFAULT), InputNames(FMEM_HEAP_DEFAULT), Enabled(1) {
    Handlers.SetGrow(8);
    InputNames.SetGrow(8);
}

FEventManager::FEventManager() : m_EventFlags(0), m_pViewport(nullptr), m_Bindings(FMEM_HEAP_DEFAULT), m_Users(FMEM_HEAP_DEFAULT) {
    m_Bindings.SetGrow(8);
    m_Users.SetGrow(8);
}

FEventManager::~FEventManager() {
    Exit();
    m_Users.Empty(0);
    m_Bindings.Empty(0);
}

void FEventManager::Init(FViewport* viewport) {
    // The new reference is taken before the old one is released, so passing the viewport already
    // held cannot free it in between.
    if (viewport) viewport->AddRef();
    FtSafeRelease(m_pViewport);
    m_pViewport = viewport;
}

void FEventManager::Exit() {
    // The maps hold the manager too: each is told to let it go first, so the
    // manager is freed once its last outside holder releases it.
    for (FTMap<FName, FInputMap*>::Iterator it = m_InputMaps.Begin(); it.IsValid(); ++it) {
        FInputMap* map = it->Value;
        if (!map) continue;
        // Someone else may still hold the map after the release below; without its receiver it can
        // no longer call into this manager.
        map->SetReceiver(nullptr, nullptr);
        map->Release();
    }
    m_InputMaps.Empty();
    FtSafeRelease(m_pViewport);
}

void FEventManager::AddUser(const FUser* user) {
    Lock();
    m_Users.PushBack(const_cast<FUser*>(user));
    Unlock();
}

// Builds a map and files it under mapName, replacing a map already there. On failure the table is
// unchanged. No further reference is taken for the table: it keeps the one from construction,
// which Exit or a later replacement releases.
bool FEventManager::SetupInputMap(const char* className, const char* mapName) {
    // A class that is not an input map is refused (and logged) by the lookup.
    FInputMap* map = static_cast<FInputMap*>(
        FtConstructObjectByClassName(className, FInputMap::StaticGetClass(), this, 1, L"input map"));
    if (!map) return false;
    map->SetEventManager(this);
    map->SetReceiver(this, kDelivery);
    FName name(mapName ? mapName : "");
    FTMap<FName, FInputMap*>::Iterator old = m_InputMaps.Find(name);
    if (old.IsValid() && old->Value) {
        FInputMap* previous = old->Value;
        // The entry points to the new map before the old one is released, so a lookup during that
        // release cannot find a dying map.
        old->Value = map;
        previous->SetReceiver(nullptr, nullptr);
        previous->Release();
    } else {
        m_InputMaps.Insert(name, map);
    }
    return true;
}

// Returns the table's own pointer without adding a reference, or null for an unknown name.
FInputMap* FEventManager::GetInputMap(const FName& name) {
    FTMap<FName, FInputMap*>::Iterator it = m_InputMaps.Find(name);
    return it.IsValid() ? it->Value : nullptr;
}

// Event names stay unique: adding "Fire" with "A" and then "Fire" with "B" returns the same index
// twice and leaves one binding with two input names. A repeated input name is not filtered out.
int32_t FEventManager::AddBinding(const FName& eventName, const FName& mappingName) {
    for (int i = 0; i < m_Bindings.GetCount(); i++) {
        if (m_Bindings[i].Name == eventName) {
            m_Bindings[i].InputNames.PushBack(mappingName);
            return i;
        }
    }
    int index = m_Bindings.Add(1);
    m_Bindings[index].Name = eventName;
    m_Bindings[index].InputNames.PushBack(mappingName);
    return index;
}

// Applies the change to every mapping, in every map, that one of the binding's input names finds.
// With two input names present in two maps, a change of 1 raises four counts. The result is held
// at 0 or above, so a count of 1 changed by -2 becomes 0.
void FEventManager::ChangeHandlerCounts(const Binding& binding, int32_t change) {
    for (int n = 0; n < binding.InputNames.GetCount(); n++) {
        for (FTMap<FName, FInputMap*>::Iterator it = m_InputMaps.Begin(); it.IsValid(); ++it) {
            if (!it->Value) continue;
            FInputMap::InputMapping* mapping = it->Value->FindMapping(binding.InputNames[n]);
            if (!mapping) continue;
            int32_t count = mapping->HandlerCount + change;
            mapping->HandlerCount = count < 0 ? 0 : count;
        }
    }
}

// Returns false when no binding has the event name. The same receiver and function may be added
// twice and are then called twice.
bool FEventManager::AddEventHandler(const FName& eventName, FObject* receiver, FObject::HANDLER function) {
    for (int i = 0; i < m_Bindings.GetCount(); i++) {
        if (m_Bindings[i].Name != eventName) continue;
        m_Bindings[i].Handlers.PushBack(Handler{receiver, function, receiver ? receiver->GetIndex() : -1,
                                                receiver ? receiver->GetSerial() : 0});
        ChangeHandlerCounts(m_Bindings[i], 1);
        return true;
    }
    return false;
}

bool FEventManager::RemoveEventHandler(const FName& eventName, FObject* receiver, FObject::HANDLER function) {
    for (int i = 0; i < m_Bindings.GetCount(); i++) {
        Binding& binding = m_Bindings[i];
        if (binding.Name != eventName) continue;
        int found = -1;
        // Searching from the back removes the latest match only; a pair added twice needs two
        // calls.
        for (int h = binding.Handlers.GetCount() - 1; h >= 0; h--) {
            if (binding.Handlers[h].Receiver == receiver && binding.Handlers[h].Function == function) {
                found = h;
                break;
            }
        }
        if (found < 0) return false;
        binding.Handlers.Remove(found);
        ChangeHandlerCounts(binding, -1);
    }
    return true;
}

int32_t FEventManager::RemoveAllEventHandlerWithReceiver(FObject* receiver) {
    int32_t total = 0;
    for (int i = 0; i < m_Bindings.GetCount(); i++) {
        Binding& binding = m_Bindings[i];
        int32_t removed = 0;
        // Going backwards keeps the indices still to be visited valid after a removal. The
        // receiver is only compared, never dereferenced.
        for (int h = binding.Handlers.GetCount() - 1; h >= 0; h--) {
            if (binding.Handlers[h].Receiver == receiver) {
                binding.Handlers.Remove(h);
                removed++;
            }
        }
        if (removed) ChangeHandlerCounts(binding, -removed);
        total += removed;
    }
    return total;
}

void FEventManager::DropHandler(int32_t binding, int32_t index) {
    m_Bindings[binding].Handlers.Remove(index);
    ChangeHandlerCounts(m_Bindings[binding], -1);
}

// Handlers and their counts stay in place while a binding is disabled, so enabling it again
// restores delivery. An unknown name is ignored.
void FEventManager::SetBindingEnabled(const FName& eventName, int32_t enabled) {
    for (int i = 0; i < m_Bindings.GetCount(); i++) {
        if (m_Bindings[i].Name == eventName) {
            m_Bindings[i].Enabled = enabled ? 1 : 0;
            return;
        }
    }
}

void FEventManager::InputMapEvent(FObject* sender, FInputMap::EventArgs* arguments) {
    if ((m_EventFlags & FLAG_DELIVERY_OFF) || !arguments) return;
    // Handlers may add or remove handlers: the binding and its arrays are read
    // again by index on every pass, never through a pointer kept across a call.
    for (int b = 0; b < m_Bindings.GetCount(); b++) {
        if (!m_Bindings[b].Enabled) continue;
        for (int n = 0; n < m_Bindings[b].InputNames.GetCount(); n++) {
            if (m_Bindings[b].InputNames[n] != arguments->Name) continue;
            // One input can trigger several bindings, all sharing this arguments object, so the
            // event name is rewritten for each.
            arguments->EventName = m_Bindings[b].Name;
            // Each receiver is checked right before its call: an earlier
            // handler of this delivery may have destroyed it.
            for (int h = 0; h < m_Bindings[b].Handlers.GetCount();) {
                // A copy, because the call below may reallocate or shift the handler array.
                Handler handler = m_Bindings[b].Handlers[h];
                if (ReceiverIsGone(handler)) {
                    // The next handler slides into slot h, so h is not advanced: dropping index 1
                    // of three leaves the former index 2 to be checked at 1.
                    DropHandler(b, h);
                    continue;
                }
                h++;
                if (!handler.Receiver || !handler.Function) continue;
                (handler.Receiver->*handler.Function)(sender, arguments);
            }
        }
    }
}

// Does nothing without a viewport. With a viewport but no device, the maps are still processed,
// just without new events.
void FEventManager::Tick(float) {
    if (!m_pViewport) return;
    FInputDevice* device = m_pViewport->GetInputDevice();
    if (device) {
        for (FTList<FInputDevice::Event>::Iterator it = device->m_Events.Begin(); it.IsValid(); ++it) {
            for (FTMap<FName, FInputMap*>::Iterator map = m_InputMaps.Begin(); map.IsValid(); ++map) {
                if (map->Value) map->Value->AddInputEvent(&*it);
            }
        }
    }
    // Processing can run handlers that call SetupInputMap and change the table, so the iterator is
    // rebuilt from the index on each pass.
    for (int i = 0; i < m_InputMaps.GetCount(); i++) {
        FTMap<FName, FInputMap*>::Iterator map(&m_InputMaps, i);
        if (!map.IsValid() || !map->Value) continue;
        FInputMap* current = map->Value;
        // A handler may replace this very map, which releases the table's reference; this one
        // keeps it alive until ResetInputEvents has returned.
        current->AddRef();
        current->ProcessInputEvents();
        current->ResetInputEvents();
        current->Release();
    }
}

// Stores the binding count, then per binding its name, its number of input names and those names.
// Handlers and the enabled state are not written, so loaded bindings start enabled and receivers
// must be added again.
void FEventManager::Serialize(FArchive& archive) {
    Super::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << static_cast<int32_t>(m_Bindings.GetCount());
        for (int i = 0; i < m_Bindings.GetCount(); i++) {
            const Binding& binding = m_Bindings[i];
            archive << binding.Name << static_cast<int32_t>(binding.InputNames.GetCount());
            for (int n = 0; n < binding.InputNames.GetCount(); n++) archive << binding.InputNames[n];
        }
        return;
    }
    if (archive.IsFailed()) return;
    int32_t count = 0;
    archive >> count;
    if (archive.IsFailed() || !archive.CheckCount(count, kBindingRecordBytes, L"bindings")) return;
    // Bindings are read into a local array, so an archive that fails halfway leaves the present
    // ones untouched; success replaces them all rather than merging.
    FTArray<Binding> loaded;
    for (int32_t i = 0; i < count && !archive.IsFailed(); i++) {
        int index = loaded.Add(1);
        int32_t names = 0;
        archive >> loaded[index].Name >> names;
        if (archive.IsFailed() || !archive.CheckCount(names, kNameRecordBytes, L"bound input names")) break;
        for (int32_t n = 0; n < names && !archive.IsFailed(); n++) {
            FName name;
            archive >> name;
            loaded[index].InputNames.PushBack(name);
        }
    }
    if (archive.IsFailed()) return;
    m_Bindings = loaded;
}
