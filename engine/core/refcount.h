// Base of every engine object and of other shared records: a reference count
// and a lock. Releasing the last reference destroys the record through its
// virtual destructor.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>

struct OSMutex;

class FRefCount {
public:
    // Starts with one reference, held by the creator.
    FRefCount();
    virtual ~FRefCount();

    FRefCount(const FRefCount&) = delete;
    FRefCount& operator=(const FRefCount&) = delete;

    void AddRef();
    // Drops one reference; the last one deletes the record.
    void Release();

    // The record's lock: guards the count and, for code that needs it, the record as a whole.
    void Lock();
    void Unlock();

    // The current count, read under the lock.
    int32_t GetRefCount();

    // Counted records live in memory of the memory manager.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const wchar_t* tag);
    static void* operator new(size_t, void* memory) noexcept { return memory; }
    static void operator delete(void* block);
    static void operator delete(void* block, const wchar_t* tag);
    static void operator delete(void*, void*) noexcept {}

private:
    // Waits until no other thread holds the lock, then takes it.
    void WaitForLock();

    int32_t m_Count;
    // The lock lives inside the record (the OS mutex keeps its lock in a block
    // of its own), so a record costs one allocation and one release touches
    // only the record's memory. Taking it costs one atomic exchange, taking
    // it again its holder nothing, and letting it go a plain store (a
    // recursive OS mutex paid an exchange each way): records are locked for
    // every reference change and every spawned or destroyed particle, and
    // seldom wanted by two threads at once, so a waiter yields and then
    // sleeps in short steps instead of being woken.
    std::atomic<int32_t> m_Taken;
    std::atomic<const void*> m_Holder;
    int32_t m_Depth;
};

// Replaces a counted reference held in a field: the new object gains one
// before the old one loses its.
template <typename T>
void FtReplaceCounted(T*& holder, T* object) {
    if (object) object->AddRef();
    T* previous = holder;
    holder = object;
    if (previous) previous->Release();
}

// Releases the reference a holder keeps and clears the holder's pointer.
template <typename T>
void FtSafeRelease(T*& pointer) {
    if (pointer) {
        pointer->Release();
        pointer = nullptr;
    }
}

// Keeps one reference for a scope, so a call that may drop the last outside
// reference (a handler, a callback) cannot destroy the object under its
// caller. A null object is allowed and held by no one.
class FHold {
public:
    explicit FHold(FRefCount* object) : m_pObject(object) {
        if (m_pObject) m_pObject->AddRef();
    }
    ~FHold() {
        if (m_pObject) m_pObject->Release();
    }
    FHold(const FHold&) = delete;
    FHold& operator=(const FHold&) = delete;

private:
    FRefCount* m_pObject;
};

// Holds a record's lock, or an OS mutex, for a scope. A null record or mutex
// locks nothing.
class FLocked {
public:
    explicit FLocked(FRefCount* object) : m_pObject(object), m_pMutex(nullptr) {
        if (m_pObject) m_pObject->Lock();
    }
    explicit FLocked(OSMutex* mutex);
    ~FLocked();
    FLocked(const FLocked&) = delete;
    FLocked& operator=(const FLocked&) = delete;

private:
    FRefCount* m_pObject;
    OSMutex* m_pMutex;
};
