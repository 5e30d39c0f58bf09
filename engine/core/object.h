// Root of every engine and game object: run-time class, place in the global
// object table, outer object, name, storage name, flags and language.
// Objects are created only through their class: the class's allocation gives
// memory filled with 0xFF together with the object's identity, and the
// constructor then enters the object in the object table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/list.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "platform/os/os.h"

class FArchive;
class FClass;
class FEvent;
class FProperty;
class FTextDevice;

// Declares the run-time class members of a reflected class; ThisClass derives
// from SuperClass (FObject gives itself). Put it first in the class body.
#define FDECLARE_CLASS(ThisClass, SuperClass)                                                              \
public:                                                                                                    \
    typedef SuperClass Super;                                                                              \
    static FClass* ms_pClass;                                                                              \
    static FClass* StaticConstructClass##ThisClass();                                                      \
    static void StaticInitClass##ThisClass();                                                              \
    static FClass* StaticGetClass() {                                                                      \
        if (!ms_pClass) {                                                                                  \
            ms_pClass = StaticConstructClass##ThisClass();                                                 \
            StaticInitClass##ThisClass();                                                                  \
        }                                                                                                  \
        return ms_pClass;                                                                                  \
    }                                                                                                      \
    static void StaticUnregisterClass();                                                                   \
    static void StaticConstructor(void* memory);                                                           \
    static void* operator new(size_t, FObject* outer, const FName& name, const FName& storage,            \
                              unsigned int flags) noexcept {                                              \
        return FObject::StaticAllocateObject(StaticGetClass(), outer, name, storage, flags);               \
    }                                                                                                      \
    static void* operator new(size_t, void* memory) noexcept { return memory; }                            \
    static void operator delete(void* block) { FRefCount::operator delete(block); }                        \
    static void operator delete(void* block, FObject*, const FName&, const FName&, unsigned int) {         \
        FRefCount::operator delete(block);                                                                 \
    }                                                                                                      \
    static void operator delete(void*, void*) noexcept {}                                                  \
                                                                                                           \
private:

class FObject : public FRefCount {
    FDECLARE_CLASS(FObject, FObject)

public:
    // Flag bits the object system interprets; other bits are kept as given.
    enum FLAGS : uint32_t {
        FLAG_TRANSIENT = 0x1,    // storages write a null reference for the object
        FLAG_ANONYMOUS = 0x4,    // no name, no storage, no counter step; implies FLAG_TRANSIENT
        FLAG_JOB_PENDING = 0x8,  // a background job for the object is pending
    };

    // How tree-shaped users pass an event on.
    enum ROUTING : uint32_t {
        ROUTING_DIRECT = 1,  // the target only
        ROUTING_BUBBLE = 2,  // the target, then each ancestor
        ROUTING_TUNNEL = 3,  // from the root down to the target
    };

    // An event handler: a member function of the receiver taking the sender and
    // the event's argument block.
    typedef void (FObject::*HANDLER)(FObject* sender, void* arguments);
    struct Handler {
        FObject* pReceiver;  // not a counted reference
        HANDLER pHandler;
    };
    // The handler list an object keeps per event of its class (growth step 8, heap flags 1).
    typedef FTArray<Handler> HandlerList;

    // A path text of at most 1023 characters, held by value so that threads do
    // not share a buffer.
    struct Path {
        char Text[1024];
        operator const char*() const { return Text; }
    };

    // For objects created through their class: takes the identity the allocation
    // gave, starts with one reference and enters the object table.
    FObject();
    // For class objects and struct descriptors: no class, no outer, the name from
    // the text, not registered.
    explicit FObject(const char* name);
    ~FObject() override;

    // A new object of the same class with the given identity, holding this
    // object's serialised state (written into an object archive and read back);
    // the flags are those given here, not the source's.
    // The deep flag is for classes that own sub-objects: they override Clone and
    // clone those too. Returned with its initial reference.
    virtual FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep);

    // Enters the object in the object table (index and name bucket).
    virtual void Register();
    // Removes it from the object table.
    virtual void Unregister();
    // Reads or writes the object's own fields (language, then flags); subclasses
    // call it first and then add their members.
    virtual void Serialize(FArchive& archive);
    // Called after the object has been loaded from a storage.
    virtual void PostLoad() {}
    // Called when a reflected property of the object has changed.
    virtual void PropertyChanged(FProperty* property);
    // Writes "name [class]" on the device.
    virtual void Dump(FTextDevice* device);
    virtual void SetStorage(const FName& storage);

    FClass* GetClass() const { return m_pClass; }
    void SetClass(FClass* objectClass) { m_pClass = objectClass; }
    int32_t GetIndex() const { return m_Index; }
    // A number no other object of the run shares, given at construction: it
    // tells an object from a later one that took its place in the object
    // table (and perhaps its address) after it was destroyed.
    uint64_t GetSerial() const { return m_Serial; }
    FObject* GetOuter() const { return m_pOuter; }
    // For owners that adopt an object made without outer (an array property's
    // element property); the name bucket does not depend on the outer.
    void SetOuter(FObject* outer) { m_pOuter = outer; }
    FName GetName() const { return m_Name; }
    FName GetStorage() const { return m_Storage; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    int32_t GetLanguage() const { return m_Language; }
    void SetLanguage(int32_t language) { m_Language = language; }

    // Exactly of that class.
    bool IsInstanceOf(const FClass* objectClass) const;
    // Of that class or of one derived from it.
    bool IsKindOf(const FClass* objectClass) const;

    // The property of that name declared by the class or its nearest base that has one.
    FProperty* FindProperty(const FName& name) const;

    // The names of the outers and the object, outermost first, joined by ".".
    // A path longer than 1023 characters is refused: the text is empty and an error is logged.
    Path GetObjectPath() const;

    // Events (identifiers are the event objects' indices in the object table).
    // Registers an event of objectClass whose handler list lies offset bytes into
    // every object of the class; returns its identifier.
    int32_t RegisterEvent(FClass* objectClass, const char* name, uint32_t offset, ROUTING routing);
    // Registers the event once per run of the object system: when identifier is
    // -1 it becomes the new event's identifier, and it returns to -1 when the
    // event is destroyed with its class. The handler list is a member of this object.
    void RegisterEventOnce(int32_t& identifier, FClass* objectClass, const char* name, HandlerList& list,
                           ROUTING routing);
    // Subscribes receiver's handler to the event; a pair is kept once. 0 when
    // the object is not of the event's class.
    int AddEventHandler(int32_t eventID, FObject* receiver, HANDLER handler);
    // Unsubscribes the pair; 1 when it was subscribed.
    int RemoveEventHandler(int32_t eventID, FObject* receiver, HANDLER handler);
    // Unsubscribes every handler of receiver from every event of this object;
    // returns how many were removed.
    int RemoveAllEventHandlersWithReceiver(FObject* receiver);
    // Calls the handlers of the event in subscription order; 0 when the object
    // is not of the event's class.
    int HandleEvent(FEvent* event, FObject* sender, void* arguments);

    // Memory for a new object of the class, filled with 0xFF, with the identity
    // the constructor takes over; null when the memory or the class is missing.
    // The constructor must run on the thread that allocated: the identity waits
    // in a record of that thread until the constructor takes it. At most 16
    // allocations may wait on one thread at once (a constructor's arguments may
    // allocate further objects); beyond that the oldest identity is dropped with
    // a logged warning and its object would be built without it.
    static void* StaticAllocateObject(FClass* objectClass, FObject* outer, const FName& name, const FName& storage,
                                      uint32_t flags);
    // Allocation followed by the class's in-place constructor.
    static FObject* StaticConstructObject(FClass* objectClass, FObject* outer, const FName& name,
                                          const FName& storage, uint32_t flags);
    // A live object matching name, outer (exactly), storage (unless NONE), class
    // (exactly, or derived when exact is 0) and language (-1: the current one,
    // else the first neutral one). No reference is added.
    static FObject* StaticFindObject(FClass* objectClass, FObject* outer, const FName& name, const FName& storage,
                                     int exact, int32_t language);
    // An object of objectClass found or read from the file at path by the
    // importers (see FImport::StaticImportObject); one reference for the caller, or null.
    static FObject* StaticImportObject(const wchar_t* path, FClass* objectClass, FObject* outer, const FName& name,
                                       const FName& storage, FObject* existing, FObject* options);
    // The object written to the file at path by the exporters (see
    // FExport::StaticExportObject); the exporter's result, or 0.
    static int StaticExportObject(FObject* object, const wchar_t* path, FClass* exportClass, FObject* options);
    // The object at index, null for a free slot or an index outside the table.
    static FObject* StaticGetObject(int32_t index);
    // The object at index when it is still the one with that serial; null once
    // it has been destroyed, whatever has taken its slot since.
    static FObject* StaticGetObject(int32_t index, uint64_t serial);
    // The serial the next object constructed will take; every object made
    // from now on has this one or a higher one.
    static uint64_t StaticGetNextSerial();
    // Appends the registered classes derived from base (base itself excluded),
    // in the order of the object table, collected under the table's lock.
    static void StaticGetDerivedClasses(FClass* base, FTArray<FClass*>& classes);
    // Slots in the object table, free ones included.
    static int32_t StaticGetObjectTableSize();

    static int32_t StaticGetLanguage();
    static void StaticSetLanguage(int32_t language);

    // Start and end of the object system: the table, every engine class and the value structs.
    static void StaticInit();
    static void StaticExit();

    // The class init hook and exit hook; FObject's do nothing.
    static void StaticInitClass() {}
    static void StaticExitClass() {}

private:
    friend class FEvent;

    // A subscription between this object and another one, kept by both: the
    // sender's record lets its receivers forget it when it goes, the
    // receiver's lets it leave the sender's handler list when it goes. Each
    // record knows where its twin lies in the other object's list, so adding
    // and dropping one costs the same however many an object holds.
    struct EventLink {
        FObject* pOther;
        int32_t OtherSlot;  // index of the twin record in pOther's list
        int32_t EventID;
        HANDLER pHandler;
        bool bSender;  // this object raises the event, pOther receives it
    };
    typedef FTArray<EventLink> EventLinkList;

    static void StaticAddEventLink(FObject* sender, FObject* receiver, int32_t eventID, HANDLER handler);
    static void StaticRemoveEventLink(FObject* sender, FObject* receiver, int32_t eventID, HANDLER handler);
    // Drops the record at slot of this object's list and its twin; the lock is held.
    void DropEventLink(int32_t slot);
    // Removes every subscription in which this object is the receiver or the
    // sender, so that a destroyed receiver is never called.
    void DropEventLinks();
    // The handler list of the event in this object, or null when the object is not of its class.
    HandlerList* GetHandlerList(FEvent* event);
    // The event of an identifier, or null (with a logged error) when it names none.
    static FEvent* EventOf(int32_t eventID);

    FClass* m_pClass;
    int32_t m_Index;
    uint64_t m_Serial;
    FObject* m_pOuter;
    FName m_Name;
    FName m_Storage;
    uint32_t m_Flags;
    int32_t m_Language;
    // Subscriptions between this object and others (either side); host bookkeeping.
    EventLinkList m_aEventLinks;

    // The name buckets' chains, by object index beside the table rather than
    // inside the objects: an object leaves its bucket writing two slots of
    // this compact array, not two other objects that can lie anywhere in memory.
    struct HashLink {
        int32_t Next;  // the next object of the bucket (older), -1 at the end
        int32_t Prev;  // the one before it (newer), -1 for the head
    };
    // The next object of this one's bucket, or null; the table's lock is held.
    FObject* NextInBucket() const;

    static FTArray<FObject*> ms_apObjects;
    static FTArray<HashLink> ms_aHashLinks;
    static FTList<int32_t> ms_lnObjIndices;
    static FObject* ms_apObjHash[FName::HASH_SIZE];
    static OSMutex ms_mMutex;
    static int32_t ms_eLanguage;
};

// FTMap keys: an object hashes to its index in the object table.
inline uint32_t FtGetMapHash(const FObject* key) { return key ? static_cast<uint32_t>(key->GetIndex()) : 0u; }

// The object as T when it is of that class or one derived from it, else null.
template <typename T>
T* FtCast(FObject* object) {
    return object && object->IsKindOf(T::StaticGetClass()) ? static_cast<T*>(object) : nullptr;
}

// A counted object a loader put in a slot of type T: kept when it is of that
// class, else released and the slot cleared.
template <typename T>
void FtKeepOfClass(T*& slot) {
    FObject* object = slot;
    if (object && !object->IsKindOf(T::StaticGetClass())) {
        object->Release();
        slot = nullptr;
    }
}
