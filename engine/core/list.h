// Doubly linked list whose nodes come from blocks and return to a free list,
// so inserting rarely allocates.
#pragma once

#include <new>

#include "engine/system/memmanager.h"

template <typename T>
class FTList {
public:
    struct Node {
        Node* pNext;
        Node* pPrev;
        T Value;
    };

    // A position in the list; a null node is the end.
    class Iterator {
    public:
        explicit Iterator(FTList* list = nullptr, Node* node = nullptr) : m_pList(list), m_pNode(node) {}

        bool IsValid() const { return m_pNode != nullptr; }
        explicit operator bool() const { return IsValid(); }
        FTList* GetList() const { return m_pList; }
        Node* GetNode() const { return m_pNode; }

        T& operator*() const { return m_pNode->Value; }
        T* operator->() const { return &m_pNode->Value; }
        Iterator& operator++() {
            if (m_pNode) m_pNode = m_pNode->pNext;
            return *this;
        }
        Iterator& operator--() {
            if (m_pNode) m_pNode = m_pNode->pPrev;
            return *this;
        }
        bool operator==(const Iterator& other) const = default;

    private:
        FTList* m_pList;
        Node* m_pNode;
    };

    // An empty list taking one node per block.
    explicit FTList(unsigned int heapFlags = FMEM_HEAP_DEFAULT)
        : m_pHead(nullptr), m_pTail(nullptr), m_Count(0), m_HeapFlags(heapFlags), m_pFree(nullptr),
          m_pBlocks(nullptr), m_NodeInc(1) {}
    // An empty list whose free list already holds preallocate nodes from one block.
    FTList(int preallocate, int heapFlags, unsigned int nodeInc)
        : m_pHead(nullptr), m_pTail(nullptr), m_Count(0), m_HeapFlags(static_cast<unsigned int>(heapFlags)),
          m_pFree(nullptr), m_pBlocks(nullptr), m_NodeInc(nodeInc ? nodeInc : 1) {
        if (preallocate > 0) AllocateBlock(static_cast<unsigned int>(preallocate));
    }
    ~FTList() { Empty(1); }

    // Nodes and blocks belong to one list.
    FTList(const FTList&) = delete;
    FTList& operator=(const FTList&) = delete;

    int GetCount() const { return m_Count; }
    unsigned int GetHeapFlags() const { return m_HeapFlags; }
    unsigned int GetNodeInc() const { return m_NodeInc; }
    // Nodes per block allocated when the free list runs dry; at least 1.
    void SetNodeInc(int nodeInc) { m_NodeInc = nodeInc > 0 ? static_cast<unsigned int>(nodeInc) : 1; }

    Iterator Begin() { return Iterator(this, m_pHead); }
    Iterator Last() { return Iterator(this, m_pTail); }
    Iterator End() { return Iterator(this, nullptr); }

    // Puts a copy of value after (after not 0) or before the position's node; a
    // position without node means the tail (after) or the head (before).
    Iterator Insert(const T& value, const Iterator& position, int after);
    // Unlinks the node at it and recycles it; the result is the node that followed.
    Iterator Remove(const Iterator& it);
    // Empties the list; with freeBlocks not 0 every block is freed as well, with 0
    // the nodes go back to the free list for later inserts.
    void Empty(int freeBlocks);

private:
    // Offset of the first node in a block: one pointer, padded for the node's alignment.
    static constexpr unsigned long kNodesOffset = (sizeof(void*) + alignof(Node) - 1) / alignof(Node) * alignof(Node);

    void AllocateBlock(unsigned int nodes);

    Node* m_pHead;
    Node* m_pTail;
    int m_Count;
    unsigned int m_HeapFlags;
    Node* m_pFree;
    void* m_pBlocks;
    unsigned int m_NodeInc;
};

template <typename T>
void FTList<T>::AllocateBlock(unsigned int nodes) {
    unsigned long size = kNodesOffset + static_cast<unsigned long>(nodes) * sizeof(Node);
    void* block = FtMalloc(size, L"FTList::NodeBlock", m_HeapFlags, alignof(Node));
    *static_cast<void**>(block) = m_pBlocks;
    m_pBlocks = block;
    // The block's first node ends up at the front of the free list.
    Node* first = reinterpret_cast<Node*>(static_cast<char*>(block) + kNodesOffset);
    for (unsigned int i = nodes; i-- > 0;) {
        first[i].pNext = m_pFree;
        first[i].pPrev = nullptr;
        m_pFree = &first[i];
    }
}

template <typename T>
typename FTList<T>::Iterator FTList<T>::Insert(const T& value, const Iterator& position, int after) {
    if (!m_pFree) AllocateBlock(m_NodeInc);
    Node* node = m_pFree;
    m_pFree = node->pNext;
    new (static_cast<void*>(&node->Value)) T(value);

    Node* at = position.GetNode();
    if (after) {
        if (!at) at = m_pTail;
        node->pPrev = at;
        node->pNext = at ? at->pNext : nullptr;
        if (at) at->pNext = node;
        else m_pHead = node;
        if (node->pNext) node->pNext->pPrev = node;
        else m_pTail = node;
    } else {
        if (!at) at = m_pHead;
        node->pNext = at;
        node->pPrev = at ? at->pPrev : nullptr;
        if (at) at->pPrev = node;
        else m_pTail = node;
        if (node->pPrev) node->pPrev->pNext = node;
        else m_pHead = node;
    }
    m_Count++;
    return Iterator(this, node);
}

template <typename T>
typename FTList<T>::Iterator FTList<T>::Remove(const Iterator& it) {
    Node* node = it.GetNode();
    // A node of another list would corrupt both lists' ends.
    if (!node || (it.GetList() && it.GetList() != this)) return End();
    Node* next = node->pNext;
    if (node->pPrev) node->pPrev->pNext = next;
    else m_pHead = next;
    if (next) next->pPrev = node->pPrev;
    else m_pTail = node->pPrev;
    node->Value.~T();
    node->pPrev = nullptr;
    node->pNext = m_pFree;
    m_pFree = node;
    m_Count--;
    return Iterator(this, next);
}

template <typename T>
void FTList<T>::Empty(int freeBlocks) {
    for (Node* node = m_pHead; node;) {
        Node* next = node->pNext;
        node->Value.~T();
        if (!freeBlocks) {
            node->pPrev = nullptr;
            node->pNext = m_pFree;
            m_pFree = node;
        }
        node = next;
    }
    if (freeBlocks) {
        while (m_pBlocks) {
            void* next = *static_cast<void**>(m_pBlocks);
            FtFree(m_pBlocks);
            m_pBlocks = next;
        }
        m_pFree = nullptr;
    }
    m_pHead = nullptr;
    m_pTail = nullptr;
    m_Count = 0;
}
