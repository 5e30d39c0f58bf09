// Base of every engine object and of other shared records: a reference count
// and a lock. Releasing the last reference destroys the record through its
// virtual destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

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
    int32_t m_Count;
    // The lock lives inside the record (the OS mutex keeps its lock in a block
    // of its own), so a record costs one allocation and one release touches
    // only the record's memory.
    std::recursive_mutex m_Mutex;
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
