#include "engine/core/object.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/codeczip.h"
#include "engine/core/event.h"
#include "engine/core/export.h"
#include "engine/core/import.h"
#include "engine/core/objectarchive.h"
#include "engine/core/property.h"
#include "engine/core/registration.h"
#include "engine/core/storage.h"
#include "engine/system/memmanager.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

namespace {
// Growth of the object array and node blocks of the free-index list, before
// and after the object system has started.
const int kStaticObjectGrow = 10000;
const int kObjectGrow = 1024;
const int kStaticObjectIndexBlock = 1000;
const int kObjectIndexBlock = 32;
}  // namespace

FIMPLEMENT_CLASS(FObject, FObject)

FTArray<FObject*> FObject::ms_apObjects = [] {
    FTArray<FObject*> objects(FMEM_HEAP_MEM1);
    objects.SetGrow(kStaticObjectGrow);
    return objects;
}();
FTArray<FObject::HashLink> FObject::ms_aHashLinks = [] {
    FTArray<FObject::HashLink> links(FMEM_HEAP_MEM1);
    links.SetGrow(kStaticObjectGrow);
    return links;
}();
FTList<int32_t> FObject::ms_lnObjIndices(0, FMEM_HEAP_MEM1, kStaticObjectIndexBlock);
FObject* FObject::ms_apObjHash[FName::HASH_SIZE];
OSMutex FObject::ms_mMutex;
int32_t FObject::ms_eLanguage = 0;

namespace {

uint32_t BucketOf(const FName& name) { return static_cast<uint32_t>(name.GetIndex()) & (FName::HASH_SIZE - 1); }

// The identity an allocation gives an object, held until its constructor takes
// it. Allocation and construction run on the same thread; a new-expression may
// allocate further objects while it evaluates its constructor's arguments, so
// a few allocations can be pending at once.
struct PendingIdentity {
    void* pMemory = nullptr;
    FClass* pClass = nullptr;
    FObject* pOuter = nullptr;
    FName Name;
    FName Storage;
    uint32_t Flags = 0;
};
const int kMaxPending = 16;
thread_local PendingIdentity t_aPending[kMaxPending];
thread_local int t_nPending = 0;

void PushPending(const PendingIdentity& identity) {
    // Memory that was allocated and freed again without construction may come back.
    for (int i = 0; i < t_nPending; i++) {
        if (t_aPending[i].pMemory == identity.pMemory) {
            t_aPending[i] = identity;
            return;
        }
    }
    if (t_nPending >= kMaxPending) {
        // Allocations are never nested this deep: the oldest was left unconstructed.
        FtLogf(FTextDevice::FORMAT_WARNING, L"FObject: an allocated object was never constructed\n");
        for (int i = 1; i < t_nPending; i++) t_aPending[i - 1] = t_aPending[i];
        t_aPending[--t_nPending] = PendingIdentity();
    }
    t_aPending[t_nPending++] = identity;
}

bool TakePending(void* memory, PendingIdentity* identity) {
    for (int i = t_nPending - 1; i >= 0; i--) {
        if (t_aPending[i].pMemory != memory) continue;
        *identity = t_aPending[i];
        for (int j = i + 1; j < t_nPending; j++) t_aPending[j - 1] = t_aPending[j];
        t_aPending[--t_nPending] = PendingIdentity();
        return true;
    }
    return false;
}

// Handlers an event copies onto the stack; longer lists take a heap block.
constexpr int kInlineTurns = 16;

// The serial of the next object; 0 is never given.
std::atomic<uint64_t> g_NextSerial{1};

// Guards the subscription records of every object. The handler lists
// themselves belong to the thread that works on their object; the records
// are shared by two objects that may live on different threads.
OSMutex g_EventLinkMutex;

// A pair is kept once, so the search may start from the newest subscription,
// which is the one most often dropped first.
int FindHandler(FObject::HandlerList* list, FObject* receiver, FObject::HANDLER handler) {
    for (int i = list->GetCount() - 1; i >= 0; i--) {
        if ((*list)[i].pReceiver == receiver && (*list)[i].pHandler == handler) return i;
    }
    return -1;
}
}  // namespace

FObject::FObject()
    : m_pClass(nullptr),
      m_Index(-1),
      m_Serial(g_NextSerial.fetch_add(1)),
      m_pOuter(nullptr),
      m_Flags(0),
      m_Language(0),
      m_aEventLinks(FMEM_HEAP_DEFAULT) {
    PendingIdentity identity;
    if (TakePending(this, &identity)) {
        m_pClass = identity.pClass;
        m_pOuter = identity.pOuter;
        m_Name = identity.Name;
        m_Storage = identity.Storage;
        m_Flags = identity.Flags;
    }
    Register();
}

FObject::FObject(const char* name)
    : m_pClass(nullptr),
      m_Index(-1),
      m_Serial(g_NextSerial.fetch_add(1)),
      m_pOuter(nullptr),
      m_Name(name),
      m_Flags(0),
      m_Language(0),
      m_aEventLinks(FMEM_HEAP_DEFAULT) {
    // Memory from an allocation through a class gets its identity here instead.
    PendingIdentity identity;
    TakePending(this, &identity);
}

FObject::~FObject() {
    if (m_aEventLinks.GetCount() > 0) DropEventLinks();
    FObject::Unregister();
}

void FObject::Register() {
    OSLockMutex(&ms_mMutex);
    if (m_Index >= 0 && m_Index < ms_apObjects.GetCount() && ms_apObjects[m_Index] == this) {
        OSUnlockMutex(&ms_mMutex);
        return;
    }
    if (ms_lnObjIndices.GetCount() > 0) {
        // The index freed last is taken first.
        FTList<int32_t>::Iterator last = ms_lnObjIndices.Last();
        m_Index = *last;
        ms_lnObjIndices.Remove(last);
        ms_apObjects[m_Index] = this;
    } else {
        m_Index = ms_apObjects.PushBack(this);
        ms_aHashLinks.PushBack(HashLink{-1, -1});
    }
    HashLink& link = ms_aHashLinks[m_Index];
    link = HashLink{-1, -1};
    if (m_Name != FName::NONE) {
        uint32_t bucket = BucketOf(m_Name);
        if (FObject* head = ms_apObjHash[bucket]) {
            link.Next = head->m_Index;
            ms_aHashLinks[head->m_Index].Prev = m_Index;
        }
        ms_apObjHash[bucket] = this;
    }
    OSUnlockMutex(&ms_mMutex);
}

void FObject::Unregister() {
    OSLockMutex(&ms_mMutex);
    if (m_Index >= 0 && m_Index < ms_apObjects.GetCount() && ms_apObjects[m_Index] == this) {
        ms_apObjects[m_Index] = nullptr;
        ms_lnObjIndices.Insert(m_Index, ms_lnObjIndices.End(), 1);
        const HashLink link = ms_aHashLinks[m_Index];
        if (link.Prev >= 0) {
            ms_aHashLinks[link.Prev].Next = link.Next;
        } else if (m_Name != FName::NONE && ms_apObjHash[BucketOf(m_Name)] == this) {
            ms_apObjHash[BucketOf(m_Name)] = link.Next >= 0 ? ms_apObjects[link.Next] : nullptr;
        }
        if (link.Next >= 0) ms_aHashLinks[link.Next].Prev = link.Prev;
        ms_aHashLinks[m_Index] = HashLink{-1, -1};
        m_Index = -1;
    }
    OSUnlockMutex(&ms_mMutex);
}

FObject* FObject::NextInBucket() const {
    int32_t next = ms_aHashLinks[m_Index].Next;
    return next >= 0 ? ms_apObjects[next] : nullptr;
}

void FObject::PropertyChanged(FProperty*) {
    // A changed member makes the object's storage one to write again.
    if (m_Storage != FName::NONE) {
        if (FStorage* storage = FStorage::StaticFindStorage(m_Storage)) storage->SetChanged();
    }
}

void FObject::Dump(FTextDevice* device) {
    if (!device) return;
    wchar_t name[FName::MAX_LENGTH + 2];
    wchar_t className[FName::MAX_LENGTH + 2];
    FName ownName = m_Name;
    FName ownClassName = m_pClass ? m_pClass->GetName() : FName::NONE;
    name[FtStrAnsiToGeneric(name, ownName, FName::MAX_LENGTH + 1)] = 0;
    className[FtStrAnsiToGeneric(className, ownClassName, FName::MAX_LENGTH + 1)] = 0;
    device->Logf(L"%s [%s]\n", name, className);
}

void FObject::SetStorage(const FName& storage) { m_Storage = storage; }

FObject* FObject::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t) {
    FObject* copy = StaticConstructObject(m_pClass, outer, name, storage, flags);
    if (!copy) return nullptr;
    FObjectArchive archive;
    archive.Open(2);
    Serialize(archive);
    archive.Close();
    // The state read brings the source's flag word; the clone keeps its own.
    uint32_t ownFlags = copy->GetFlags();
    archive.Open(1);
    copy->Serialize(archive);
    archive.Close();
    copy->SetFlags(ownFlags);
    return copy;
}

void FObject::Serialize(FArchive& archive) {
    if (archive.IsLoading()) {
        archive >> m_Language >> m_Flags;
    } else if (archive.IsStoring()) {
        archive << m_Language << m_Flags;
    }
}

bool FObject::IsInstanceOf(const FClass* objectClass) const { return m_pClass == objectClass; }

bool FObject::IsKindOf(const FClass* objectClass) const {
    if (m_pClass == objectClass) return true;
    return m_pClass && m_pClass->IsDerivedFrom(objectClass);
}

FProperty* FObject::FindProperty(const FName& name) const {
    for (const FClass* objectClass = m_pClass; objectClass; objectClass = objectClass->GetSuperClass()) {
        if (FField* field = objectClass->FindField(name)) return static_cast<FProperty*>(field);
    }
    return nullptr;
}

FObject::Path FObject::GetObjectPath() const {
    Path path;
    path.Text[0] = 0;
    const size_t room = sizeof(path.Text) - 1;

    // Measure first: the outers are joined outermost first, from the end of the text back.
    size_t length = 0;
    for (const FObject* object = this; object; object = object->m_pOuter) {
        FName name = object->m_Name;
        length += strlen(name) + (object == this ? 0 : 1);
        // Also ends a chain of outers that loops.
        if (length > room) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FObject: the path of an object is longer than %d characters\n",
                   static_cast<int>(room));
            return path;
        }
    }
    size_t end = length;
    path.Text[end] = 0;
    for (const FObject* object = this; object; object = object->m_pOuter) {
        FName name = object->m_Name;
        const char* text = name;
        size_t size = strlen(text);
        end -= size;
        memcpy(path.Text + end, text, size);
        if (object->m_pOuter) path.Text[--end] = '.';
    }
    return path;
}

int32_t FObject::RegisterEvent(FClass* objectClass, const char* name, uint32_t offset, ROUTING routing) {
    void* memory = StaticAllocateObject(FEvent::StaticGetClass(), objectClass, FName(name), FName::NONE, 0);
    if (!memory) return -1;
    FEvent* event = ::new (memory) FEvent(offset, routing);
    if (objectClass) objectClass->AddEvent(event);
    return event->GetIndex();
}

void FObject::RegisterEventOnce(int32_t& identifier, FClass* objectClass, const char* name, HandlerList& list,
                                ROUTING routing) {
    // Under the table's lock, so two threads building the first objects of a class register it once.
    OSLockMutex(&ms_mMutex);
    if (identifier == -1) {
        ptrdiff_t offset = reinterpret_cast<char*>(&list) - reinterpret_cast<char*>(this);
        if (!objectClass || offset < static_cast<ptrdiff_t>(sizeof(FObject)) ||
            offset + sizeof(HandlerList) > objectClass->GetSize()) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FObject: the handler list of an event lies outside its class\n");
        } else {
            int32_t id = RegisterEvent(objectClass, name, static_cast<uint32_t>(offset), routing);
            if (FEvent* event = EventOf(id)) {
                event->SetIdentifierSlot(&identifier);
                identifier = id;
            }
        }
    }
    OSUnlockMutex(&ms_mMutex);
}

FEvent* FObject::EventOf(int32_t eventID) {
    FObject* object = StaticGetObject(eventID);
    if (!object || !FEvent::ms_pClass || !object->IsKindOf(FEvent::ms_pClass)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FObject: no event has the identifier %d\n", eventID);
        return nullptr;
    }
    return static_cast<FEvent*>(object);
}

FObject::HandlerList* FObject::GetHandlerList(FEvent* event) {
    if (!event) return nullptr;
    FClass* eventClass = static_cast<FClass*>(event->GetOuter());
    if (!IsKindOf(eventClass)) return nullptr;
    return event->GetHandlerList(this);
}

int FObject::AddEventHandler(int32_t eventID, FObject* receiver, HANDLER handler) {
    FEvent* event = EventOf(eventID);
    HandlerList* list = event ? GetHandlerList(event) : nullptr;
    if (!list) return 0;
    if (FindHandler(list, receiver, handler) >= 0) return 1;
    int index = list->AddZeroed(1);
    (*list)[index].pReceiver = receiver;
    (*list)[index].pHandler = handler;
    if (receiver && receiver != this) StaticAddEventLink(this, receiver, eventID, handler);
    return 1;
}

int FObject::RemoveEventHandler(int32_t eventID, FObject* receiver, HANDLER handler) {
    FEvent* event = EventOf(eventID);
    HandlerList* list = event ? GetHandlerList(event) : nullptr;
    if (!list) return 0;
    int index = FindHandler(list, receiver, handler);
    if (index < 0) return 0;
    list->Remove(index);
    if (receiver && receiver != this) StaticRemoveEventLink(this, receiver, eventID, handler);
    return 1;
}

int FObject::RemoveAllEventHandlersWithReceiver(FObject* receiver) {
    int removed = 0;
    for (FClass* objectClass = m_pClass; objectClass; objectClass = objectClass->GetSuperClass()) {
        for (FEvent* event = objectClass->GetEvents(); event; event = event->GetNextEvent()) {
            HandlerList* list = event->GetHandlerList(this);
            for (int i = list->GetCount() - 1; i >= 0; i--) {
                if ((*list)[i].pReceiver != receiver) continue;
                HANDLER handler = (*list)[i].pHandler;
                list->Remove(i);
                removed++;
                if (receiver && receiver != this) StaticRemoveEventLink(this, receiver, event->GetIndex(), handler);
            }
        }
    }
    return removed;
}

int FObject::HandleEvent(FEvent* event, FObject* sender, void* arguments) {
    HandlerList* list = GetHandlerList(event);
    if (!list) return 0;
    // Handlers may subscribe and unsubscribe (themselves or others) while the
    // event runs, which shifts the list. So the handlers subscribed now are
    // copied first, and each is called when its turn comes only if it is
    // still subscribed then; those added meanwhile wait for the next event.
    struct Turn {
        Handler Subscription;
        uint64_t ReceiverSerial;
    };
    const int count = list->GetCount();
    if (count == 0) return 1;
    Turn inlineTurns[kInlineTurns];
    Turn* turns = inlineTurns;
    if (count > kInlineTurns) {
        turns = static_cast<Turn*>(
            FtMalloc(static_cast<unsigned long>(count) * sizeof(Turn), L"FObject::HandleEvent", FMEM_HEAP_DEFAULT,
                     alignof(Turn)));
        if (!turns) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FObject: no memory to raise an event to %d handlers\n", count);
            return 1;
        }
    }
    for (int i = 0; i < count; i++) {
        const Handler& handler = (*list)[i];
        turns[i] = Turn{handler, handler.pReceiver ? handler.pReceiver->m_Serial : 0};
    }
    for (int i = 0; i < count; i++) {
        const Handler handler = turns[i].Subscription;
        if (!handler.pReceiver || !handler.pHandler) continue;
        // Unchanged lists keep each handler at its place; otherwise it is looked for.
        bool subscribed = i < list->GetCount() && (*list)[i].pReceiver == handler.pReceiver &&
                          (*list)[i].pHandler == handler.pHandler;
        if (!subscribed) subscribed = FindHandler(list, handler.pReceiver, handler.pHandler) >= 0;
        // A destroyed receiver leaves every list; an object made since at its
        // address that subscribed the same handler is a new subscription.
        if (!subscribed || handler.pReceiver->m_Serial != turns[i].ReceiverSerial) continue;
        (handler.pReceiver->*handler.pHandler)(sender, arguments);
    }
    if (turns != inlineTurns) FtFree(turns);
    return 1;
}

void FObject::StaticAddEventLink(FObject* sender, FObject* receiver, int32_t eventID, HANDLER handler) {
    OSLockMutex(&g_EventLinkMutex);
    EventLinkList& senderLinks = sender->m_aEventLinks;
    EventLinkList& receiverLinks = receiver->m_aEventLinks;
    // Doubling keeps the cost per subscription flat for an object with many.
    for (EventLinkList* links : {&senderLinks, &receiverLinks}) {
        if (links->GetCount() == links->GetCapacity()) links->SetGrow(links->GetCapacity() > 2 ? links->GetCapacity() : 2);
    }
    int32_t senderSlot = senderLinks.GetCount();
    int32_t receiverSlot = receiverLinks.GetCount();
    senderLinks.PushBack(EventLink{receiver, receiverSlot, eventID, handler, true});
    receiverLinks.PushBack(EventLink{sender, senderSlot, eventID, handler, false});
    OSUnlockMutex(&g_EventLinkMutex);
}

void FObject::StaticRemoveEventLink(FObject* sender, FObject* receiver, int32_t eventID, HANDLER handler) {
    OSLockMutex(&g_EventLinkMutex);
    // The receiver's records are searched: a receiver holds few, a sender may hold many.
    EventLinkList& links = receiver->m_aEventLinks;
    for (int32_t i = links.GetCount() - 1; i >= 0; i--) {
        const EventLink& link = links[i];
        if (!link.bSender && link.pOther == sender && link.EventID == eventID && link.pHandler == handler) {
            receiver->DropEventLink(i);
            break;
        }
    }
    OSUnlockMutex(&g_EventLinkMutex);
}

void FObject::DropEventLink(int32_t slot) {
    EventLinkList& links = m_aEventLinks;
    EventLink link = links[slot];
    // The twin goes first; either removal moves the last record into the hole
    // and tells that record's twin where it now lies.
    EventLinkList& theirs = link.pOther->m_aEventLinks;
    int32_t twin = link.OtherSlot;
    int32_t last = theirs.GetCount() - 1;
    if (twin != last) {
        theirs[twin] = theirs[last];
        theirs[twin].pOther->m_aEventLinks[theirs[twin].OtherSlot].OtherSlot = twin;
    }
    theirs.Remove(last);
    last = links.GetCount() - 1;
    if (slot != last) {
        links[slot] = links[last];
        links[slot].pOther->m_aEventLinks[links[slot].OtherSlot].OtherSlot = slot;
    }
    links.Remove(last);
}

void FObject::DropEventLinks() {
    OSLockMutex(&g_EventLinkMutex);
    // One hold of the table's lock serves every event looked up below (links
    // first, table second, as everywhere).
    OSLockMutex(&ms_mMutex);
    while (m_aEventLinks.GetCount() > 0) {
        int32_t slot = m_aEventLinks.GetCount() - 1;
        const EventLink link = m_aEventLinks[slot];
        if (!link.bSender) {
            // The sender lives on: take this receiver out of its handler list.
            FObject* event = link.EventID >= 0 && link.EventID < ms_apObjects.GetCount() ? ms_apObjects[link.EventID]
                                                                                         : nullptr;
            if (event) {
                HandlerList* list = static_cast<FEvent*>(event)->GetHandlerList(link.pOther);
                int index = FindHandler(list, this, link.pHandler);
                if (index >= 0) list->Remove(index);
            }
        }
        // A sender's own lists go with it; only the records remain to drop.
        DropEventLink(slot);
    }
    OSUnlockMutex(&ms_mMutex);
    OSUnlockMutex(&g_EventLinkMutex);
}

void* FObject::StaticAllocateObject(FClass* objectClass, FObject* outer, const FName& name, const FName& storage,
                                    uint32_t flags) {
    if (!objectClass || objectClass->GetSize() < sizeof(FObject)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FObject: cannot allocate an object without an object class\n");
        return nullptr;
    }
    uint32_t size = objectClass->GetSize();
    void* memory = FtMalloc(size, L"FObject", FMEM_HEAP_DEFAULT, alignof(std::max_align_t));
    if (!memory) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FObject: out of memory for an object of %u bytes\n", size);
        return nullptr;
    }
    FtMemFill(memory, 0xFF, size);

    PendingIdentity identity;
    identity.pMemory = memory;
    identity.pClass = objectClass;
    identity.pOuter = outer;
    identity.Flags = flags;
    if (flags & FLAG_ANONYMOUS) {
        identity.Flags |= FLAG_TRANSIENT;
    } else {
        // An object of a storage not known yet brings an empty storage of that name.
        if (storage != FName::NONE && !FStorage::StaticFindStorage(storage)) {
            new (nullptr, storage, FName::NONE, 0) FStorage();
        }
        identity.Storage = storage;
        if (name == FName::NONE) {
            FName className = objectClass->GetName();
            const char* classText = className;
            // Room for a class name of 63 characters and any counter.
            char text[FName::MAX_LENGTH + 16];
            for (;;) {
                snprintf(text, sizeof(text), "%s%02d", classText, objectClass->GetInstanceCounter());
                if (FName::StaticFindName(text) == FName::NONE) break;
                objectClass->SetInstanceCounter(objectClass->GetInstanceCounter() + 1);
            }
            // A text above 63 characters is refused (and logged) by the name table.
            identity.Name = FName(text);
        } else {
            identity.Name = name;
        }
        objectClass->SetInstanceCounter(objectClass->GetInstanceCounter() + 1);
    }
    PushPending(identity);
    return memory;
}

FObject* FObject::StaticConstructObject(FClass* objectClass, FObject* outer, const FName& name,
                                        const FName& storage, uint32_t flags) {
    void* memory = StaticAllocateObject(objectClass, outer, name, storage, flags);
    if (!memory) return nullptr;
    FStruct::CONSTRUCTOR constructor = objectClass->GetStaticConstructor();
    if (!constructor) {
        PendingIdentity identity;
        TakePending(memory, &identity);
        FtFree(memory);
        FtLogf(FTextDevice::FORMAT_ERROR, L"FObject: the class has no constructor\n");
        return nullptr;
    }
    constructor(memory);
    return static_cast<FObject*>(memory);
}

FObject* FObject::StaticFindObject(FClass* objectClass, FObject* outer, const FName& name, const FName& storage,
                                   int exact, int32_t language) {
    if (name == FName::NONE) return nullptr;
    FObject* neutral = nullptr;
    OSLockMutex(&ms_mMutex);
    for (FObject* object = ms_apObjHash[BucketOf(name)]; object; object = object->NextInBucket()) {
        if (object->m_Name != name || object->m_pOuter != outer) continue;
        if (exact ? object->m_pClass != objectClass : !object->IsKindOf(objectClass)) continue;
        if (storage != FName::NONE && object->m_Storage != storage) continue;
        if (language == -1) {
            if (object->m_Language == ms_eLanguage) {
                OSUnlockMutex(&ms_mMutex);
                return object;
            }
            // The bucket is newest first: the last neutral match seen is the oldest.
            if (object->m_Language == 0) neutral = object;
        } else if (object->m_Language == language) {
            OSUnlockMutex(&ms_mMutex);
            return object;
        }
    }
    OSUnlockMutex(&ms_mMutex);
    return neutral;
}

FObject* FObject::StaticImportObject(const wchar_t* path, FClass* objectClass, FObject* outer, const FName& name,
                                     const FName& storage, FObject* existing, FObject* options) {
    return FImport::StaticImportObject(path, objectClass, outer, name, storage, existing, options);
}

int FObject::StaticExportObject(FObject* object, const wchar_t* path, FClass* exportClass, FObject* options) {
    return FExport::StaticExportObject(object, path, exportClass, options);
}

FObject* FObject::StaticGetObject(int32_t index) {
    OSLockMutex(&ms_mMutex);
    FObject* object = index >= 0 && index < ms_apObjects.GetCount() ? ms_apObjects[index] : nullptr;
    OSUnlockMutex(&ms_mMutex);
    return object;
}

FObject* FObject::StaticGetObject(int32_t index, uint64_t serial) {
    OSLockMutex(&ms_mMutex);
    FObject* object = index >= 0 && index < ms_apObjects.GetCount() ? ms_apObjects[index] : nullptr;
    if (object && object->m_Serial != serial) object = nullptr;
    OSUnlockMutex(&ms_mMutex);
    return object;
}

uint64_t FObject::StaticGetNextSerial() { return g_NextSerial.load(); }

void FObject::StaticGetDerivedClasses(FClass* base, FTArray<FClass*>& classes) {
    FClass* classClass = FClass::ms_pClass;
    if (!base || !classClass) return;
    OSLockMutex(&ms_mMutex);
    for (int32_t i = 0; i < ms_apObjects.GetCount(); i++) {
        FObject* object = ms_apObjects[i];
        if (object && object->m_pClass == classClass && static_cast<FClass*>(object)->IsDerivedFrom(base)) {
            classes.PushBack(static_cast<FClass*>(object));
        }
    }
    OSUnlockMutex(&ms_mMutex);
}

int32_t FObject::StaticGetObjectTableSize() {
    OSLockMutex(&ms_mMutex);
    int32_t size = ms_apObjects.GetCount();
    OSUnlockMutex(&ms_mMutex);
    return size;
}

int32_t FObject::StaticGetLanguage() { return ms_eLanguage; }

void FObject::StaticSetLanguage(int32_t language) { ms_eLanguage = language; }

void FObject::StaticInit() {
    OSLockMutex(&ms_mMutex);
    ms_apObjects.SetGrow(kObjectGrow);
    ms_aHashLinks.SetGrow(kObjectGrow);
    ms_lnObjIndices.SetNodeInc(kObjectIndexBlock);
    for (FObject*& head : ms_apObjHash) head = nullptr;
    OSUnlockMutex(&ms_mMutex);

    FObject::StaticGetClass();
    FField::StaticGetClass();
    FStruct::StaticGetClass();
    FClass::StaticGetClass();

    _FtRegisterValueStructs();

    _FtRegisterCoreClasses();
    FtRegisterClassFamilies();

    FStorage::StaticInit();
}

void FObject::StaticExit() {
    // Storages go first: they hold the objects they loaded.
    FStorage::StaticExit();
    FCodecZip::StaticExit();
    FCodec::StaticExit();

    // Struct descriptors: the value structs and those that class init hooks registered.
    if (FClass* structClass = FStruct::ms_pClass) {
        for (int32_t i = StaticGetObjectTableSize() - 1; i >= 0; i--) {
            FObject* object = StaticGetObject(i);
            if (object && object->m_pClass == structClass) delete object;
        }
    }

    FtUnregisterClassFamilies();

    FObject::StaticUnregisterClass();
    _FtUnregisterCoreClasses();

    OSLockMutex(&ms_mMutex);
    ms_lnObjIndices.Empty(1);
    ms_lnObjIndices.SetNodeInc(kStaticObjectIndexBlock);
    ms_apObjects.Empty(0);
    ms_apObjects.SetGrow(kStaticObjectGrow);
    ms_aHashLinks.Empty(0);
    ms_aHashLinks.SetGrow(kStaticObjectGrow);
    for (FObject*& head : ms_apObjHash) head = nullptr;
    OSUnlockMutex(&ms_mMutex);
}
