// Growable arrays: the untyped record FArray and the typed FTArray<T> over it.
#pragma once

#include <cstdint>
#include <functional>
#include <new>

#include "engine/system/memmanager.h"
#include "engine/system/util.h"

// The untyped growable array. It is also the value of an array property, where
// only the property knows the element size, so growth takes the size as an argument.
class FArray {
public:
    explicit FArray(unsigned int heapFlags = FMEM_HEAP_DEFAULT)
        : m_Count(0), m_Capacity(0), m_Grow(8), m_HeapFlags(heapFlags), m_pData(nullptr) {}
    // Frees the block; the elements must already have been destroyed by their owner.
    ~FArray();

    FArray(const FArray&) = delete;
    FArray& operator=(const FArray&) = delete;

    int GetCount() const { return m_Count; }
    int GetCapacity() const { return m_Capacity; }
    int GetGrow() const { return m_Grow; }
    unsigned int GetHeapFlags() const { return m_HeapFlags; }
    void* GetRawData() const { return m_pData; }

    // Capacity granularity used by every growth.
    void SetGrow(int grow) { m_Grow = grow; }

    // Makes room for count elements: when count exceeds the capacity, the capacity
    // becomes the smallest multiple of the grow step above count.
    void GrowTo(int count, unsigned long elementSize, unsigned int alignment);
    // Sets the capacity to exactly capacity elements; 0 frees the block.
    void Reallocate(int capacity, unsigned long elementSize, unsigned int alignment);
    // Sets the count without touching the elements, for code that fills them itself.
    void SetCount(int count) { m_Count = count; }
    // Exchanges the blocks, counts and settings of two arrays of the same element type.
    void Swap(FArray& other);

protected:
    int m_Count;
    int m_Capacity;
    int m_Grow;
    unsigned int m_HeapFlags;
    void* m_pData;
};

// Growable array of T. Elements lie back to back in one block from the memory
// manager and are relocated bytewise when the block moves, so T must tolerate
// being moved by a byte copy.
template <typename T>
class FTArray : public FArray {
public:
    // A position in an array; valid while the array is set and the index in range.
    class Iterator {
    public:
        explicit Iterator(FTArray* array = nullptr, int index = -1) : m_pArray(array), m_Index(index) {}

        bool IsValid() const { return m_pArray && m_Index >= 0 && m_Index < m_pArray->m_Count; }
        explicit operator bool() const { return IsValid(); }
        int GetIndex() const { return m_Index; }
        FTArray* GetArray() const { return m_pArray; }

        T& operator*() const { return (*m_pArray)[m_Index]; }
        T* operator->() const { return &(*m_pArray)[m_Index]; }
        // An iterator that found nothing (index -1) stays where it is.
        Iterator& operator++() {
            if (m_Index >= 0) ++m_Index;
            return *this;
        }
        bool operator==(const Iterator& other) const = default;

    private:
        FTArray* m_pArray;
        int m_Index;
    };

    explicit FTArray(unsigned int heapFlags = FMEM_HEAP_DEFAULT) : FArray(heapFlags) {}
    FTArray(const FTArray& other) : FArray(other.m_HeapFlags) { *this = other; }
    ~FTArray();

    // Copies the elements of other; the capacity becomes exactly other's count.
    FTArray& operator=(const FTArray& other);

    // No range check: callers keep indices within the count.
    T& operator[](int index) { return GetData()[index]; }
    const T& operator[](int index) const { return GetData()[index]; }

    T* GetData() { return static_cast<T*>(m_pData); }
    const T* GetData() const { return static_cast<const T*>(m_pData); }

    // Appends a copy of value; returns its index.
    int PushBack(const T& value);
    // Index of the first element equal to value, appending a copy when there is none.
    int PushBackUnique(const T& value);
    // Appends count default-constructed elements; returns the index of the first.
    int Add(int count);
    // Appends count elements whose bytes are all 0; returns the index of the first.
    int AddZeroed(int count);
    // Sets the count to count; with shrink not 0 the block is cut down to fit.
    void Resize(int count, int shrink);
    // Destroys count elements from index on; the later elements move down.
    void Remove(int index, int count = 1);
    // Destroys every element. A capacity of 0 or more reallocates the block to
    // exactly that many elements (0 frees it); -1 keeps the block.
    void Empty(int capacity);
    // The first element at or after start equal to value, or an iterator at -1.
    Iterator Find(const T& value, int start = 0);
    // Sorts with the engine's quick sort; compare gets two element addresses and context.
    void Sort(int (*compare)(const void*, const void*, void*), void* context);

private:
    // Raises the count to count, default-constructing the new elements.
    void GrowCount(int count);
    void DestroyRange(int first, int last);
    bool Holds(const T* element) const {
        std::less<const T*> less;
        return !less(element, GetData()) && less(element, GetData() + m_Count);
    }
};

template <typename T>
FTArray<T>::~FTArray() {
    DestroyRange(0, m_Count);
    m_Count = 0;
    m_Capacity = 0;
    m_Grow = 0;
    FtFree(m_pData);
    m_pData = nullptr;
}

template <typename T>
FTArray<T>& FTArray<T>::operator=(const FTArray& other) {
    if (this == &other) return *this;
    Empty(other.m_Count);
    m_Grow = other.m_Grow;
    for (int i = 0; i < other.m_Count; i++) PushBack(other[i]);
    return *this;
}

template <typename T>
void FTArray<T>::DestroyRange(int first, int last) {
    for (int i = first; i < last; i++) GetData()[i].~T();
}

template <typename T>
void FTArray<T>::GrowCount(int count) {
    GrowTo(count, sizeof(T), alignof(T));
    for (int i = m_Count; i < count; i++) new (static_cast<void*>(GetData() + i)) T();
    m_Count = count;
}

template <typename T>
int FTArray<T>::PushBack(const T& value) {
    // An element of this array would move with the block: copy it out first.
    if (m_Count >= m_Capacity && Holds(&value)) {
        T copy(value);
        return PushBack(copy);
    }
    int index = m_Count;
    GrowCount(m_Count + 1);
    GetData()[index] = value;
    return index;
}

template <typename T>
int FTArray<T>::PushBackUnique(const T& value) {
    for (int i = 0; i < m_Count; i++) {
        if (GetData()[i] == value) return i;
    }
    return PushBack(value);
}

template <typename T>
int FTArray<T>::Add(int count) {
    int index = m_Count;
    if (count > 0) GrowCount(m_Count + count);
    return index;
}

template <typename T>
int FTArray<T>::AddZeroed(int count) {
    int index = m_Count;
    if (count <= 0) return index;
    GrowTo(m_Count + count, sizeof(T), alignof(T));
    FtMemZero(static_cast<void*>(GetData() + index), static_cast<unsigned long>(count) * sizeof(T));
    m_Count += count;
    return index;
}

template <typename T>
void FTArray<T>::Resize(int count, int shrink) {
    // A negative count would address elements before the block.
    if (count < 0) return;
    if (count < m_Count) {
        DestroyRange(count, m_Count);
        m_Count = count;
    } else if (count > m_Count) {
        GrowCount(count);
    }
    if (shrink && count < m_Capacity) Reallocate(count, sizeof(T), alignof(T));
}

template <typename T>
void FTArray<T>::Remove(int index, int count) {
    if (index < 0 || index >= m_Count || count <= 0) return;
    if (count > m_Count - index) count = m_Count - index;
    DestroyRange(index, index + count);
    int after = m_Count - index - count;
    if (after > 0) {
        FtMemMove(static_cast<void*>(GetData() + index), static_cast<const void*>(GetData() + index + count),
                  static_cast<unsigned long>(after) * sizeof(T));
    }
    m_Count -= count;
}

template <typename T>
void FTArray<T>::Empty(int capacity) {
    DestroyRange(0, m_Count);
    m_Count = 0;
    if (capacity >= 0) Reallocate(capacity, sizeof(T), alignof(T));
}

template <typename T>
typename FTArray<T>::Iterator FTArray<T>::Find(const T& value, int start) {
    for (int i = start < 0 ? 0 : start; i < m_Count; i++) {
        if (GetData()[i] == value) return Iterator(this, i);
    }
    return Iterator(this, -1);
}

template <typename T>
void FTArray<T>::Sort(int (*compare)(const void*, const void*, void*), void* context) {
    if (m_Count > 0) FtQuickSort(m_pData, static_cast<unsigned long>(m_Count), sizeof(T), compare, context);
}
