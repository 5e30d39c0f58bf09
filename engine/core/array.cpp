#include "engine/core/array.h"

#include <climits>
#include <utility>

FArray::~FArray() {
    FtFree(m_pData);
    m_pData = nullptr;
}

void FArray::GrowTo(int count, unsigned long elementSize, unsigned int alignment) {
    if (count <= m_Capacity) return;
    // A step below 1 would divide by zero; such an array grows one element at a time.
    int64_t step = m_Grow > 0 ? m_Grow : 1;
    int64_t capacity = step * (count / step + 1);
    if (capacity > INT_MAX) capacity = INT_MAX;
    Reallocate(static_cast<int>(capacity), elementSize, alignment);
}

void FArray::Reallocate(int capacity, unsigned long elementSize, unsigned int alignment) {
    if (capacity < 0) capacity = 0;
    unsigned long size = static_cast<unsigned long>(capacity) * elementSize;
    if (size == 0) {
        FtFree(m_pData);
        m_pData = nullptr;
    } else {
        m_pData = FtRealloc(m_pData, size, nullptr, m_HeapFlags, alignment ? alignment : 1);
    }
    m_Capacity = capacity;
    // Elements beyond the block are gone; the count never claims more than it holds.
    if (m_Count > capacity) m_Count = capacity;
}

void FArray::Swap(FArray& other) {
    std::swap(m_Count, other.m_Count);
    std::swap(m_Capacity, other.m_Capacity);
    std::swap(m_Grow, other.m_Grow);
    std::swap(m_HeapFlags, other.m_HeapFlags);
    std::swap(m_pData, other.m_pData);
}
