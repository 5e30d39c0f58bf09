// Hash map whose pairs live in an array in insertion order, chained per bucket
// through pair indices.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/system/memmanager.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"

// Hash and equality of map keys. A key type takes part by adding an overload of
// FtGetMapHash (and of FtMapKeysEqual when == is not the right test) next to the type.
inline uint32_t FtGetMapHash(int key) { return static_cast<uint32_t>(key); }
inline uint32_t FtGetMapHash(unsigned int key) { return key; }
inline uint32_t FtGetMapHash(unsigned char key) { return key; }

// Strings hash their wide text; a string without buffer reads as "" (its ==
// compares the texts the same way).
inline uint32_t FtGetMapHash(const FString& key) { return FtStrHash(static_cast<const wchar_t*>(key)); }

template <typename K>
inline bool FtMapKeysEqual(const K& a, const K& b) {
    return a == b;
}

template <typename K, typename V>
class FTMap {
public:
    struct Pair {
        Pair() : Key(), Value(), Next(-1) {}
        Pair(const K& key, const V& value, int next) : Key(key), Value(value), Next(next) {}

        K Key;
        V Value;
        // Index of the next pair of the same bucket, -1 at the end of the chain.
        int Next;
    };

    // A position in the pair array; valid while map and pairs are set and the index in range.
    class Iterator {
    public:
        Iterator() : m_pMap(nullptr), m_pPairs(nullptr), m_Index(-1) {}
        Iterator(FTMap* map, int index) : m_pMap(map), m_pPairs(&map->m_Pairs), m_Index(index) {}

        bool IsValid() const { return m_pMap && m_pPairs && m_Index >= 0 && m_Index < m_pPairs->GetCount(); }
        explicit operator bool() const { return IsValid(); }
        int GetIndex() const { return m_Index; }
        FTMap* GetMap() const { return m_pMap; }

        Pair& operator*() const { return (*m_pPairs)[m_Index]; }
        Pair* operator->() const { return &(*m_pPairs)[m_Index]; }
        // Next pair in insertion order; an iterator at -1 stays there.
        Iterator& operator++() {
            if (m_Index >= 0) ++m_Index;
            return *this;
        }
        bool operator==(const Iterator& other) const = default;

    private:
        FTMap* m_pMap;
        FTArray<Pair>* m_pPairs;
        int m_Index;
    };

    FTMap() : m_HashSize(8), m_Pairs(FMEM_HEAP_DEFAULT), m_pBuckets(nullptr), m_Modifications(0) {}
    ~FTMap() {
        FtFree(m_pBuckets);
        m_pBuckets = nullptr;
    }

    // The buckets index the pairs of this map only.
    FTMap(const FTMap&) = delete;
    FTMap& operator=(const FTMap&) = delete;

    int GetCount() const { return m_Pairs.GetCount(); }
    int GetHashSize() const { return m_HashSize; }
    int GetModifications() const { return m_Modifications; }

    // The pair with that key, or an invalid iterator.
    Iterator Find(const K& key) {
        int index = FindIndex(key);
        return index >= 0 ? Iterator(this, index) : Iterator();
    }
    // The value of key; an absent key is added first with a default-constructed value.
    V& operator[](const K& key) {
        int index = FindIndex(key);
        if (index < 0) index = AddPair(key, V());
        return m_Pairs[index].Value;
    }
    // Replaces the value of a present key, otherwise adds a pair.
    Iterator Insert(const K& key, const V& value) {
        int index = FindIndex(key);
        if (index >= 0) {
            m_Pairs[index].Value = value;
        } else {
            index = AddPair(key, value);
        }
        return Iterator(this, index);
    }
    // Adds a pair without looking for the key; a key may then be present twice.
    Iterator Add(const K& key, const V& value) { return Iterator(this, AddPair(key, value)); }

    // Removes the pair found for key; returns 1 when there was one.
    int Remove(const K& key) {
        int index = FindIndex(key);
        if (index < 0) return 0;
        RemoveAt(index);
        return 1;
    }
    // Removes the pair at it; the result addresses the pair that followed it, so a
    // walk can remove as it goes.
    Iterator Remove(const Iterator& it) {
        if (!it.IsValid() || it.GetMap() != this) return Iterator();
        int index = it.GetIndex();
        RemoveAt(index);
        return Iterator(this, index);
    }

    // First pair in insertion order, or an iterator at -1 for an empty map.
    Iterator Begin() { return Iterator(this, m_Pairs.GetCount() > 0 ? 0 : -1); }

    // Destroys every pair and frees pairs and buckets; the hash size stays.
    void Empty() {
        m_Pairs.Empty(0);
        FtFree(m_pBuckets);
        m_pBuckets = nullptr;
        m_Modifications = 0;
    }

    // Rebuilds the buckets for the current hash size; within a bucket later pairs come first.
    void Rehash() {
        int32_t* buckets = static_cast<int32_t*>(FtMalloc(static_cast<unsigned long>(m_HashSize) * sizeof(int32_t),
                                                          nullptr, FMEM_HEAP_DEFAULT, alignof(int32_t)));
        for (int i = 0; i < m_HashSize; i++) buckets[i] = -1;
        for (int i = 0; i < m_Pairs.GetCount(); i++) {
            uint32_t bucket = BucketOf(m_Pairs[i].Key);
            m_Pairs[i].Next = buckets[bucket];
            buckets[bucket] = i;
        }
        FtFree(m_pBuckets);
        m_pBuckets = buckets;
    }

private:
    uint32_t BucketOf(const K& key) const { return FtGetMapHash(key) & static_cast<uint32_t>(m_HashSize - 1); }

    int FindIndex(const K& key) {
        if (!m_pBuckets) Rehash();
        for (int i = m_pBuckets[BucketOf(key)]; i != -1; i = m_Pairs[i].Next) {
            if (FtMapKeysEqual(m_Pairs[i].Key, key)) return i;
        }
        return -1;
    }

    int AddPair(const K& key, const V& value) {
        if (!m_pBuckets) Rehash();
        // Keep the average chain at about two pairs.
        if (static_cast<int64_t>(m_Pairs.GetCount()) > 2 * static_cast<int64_t>(m_HashSize) + 8) {
            m_HashSize *= 2;
            Rehash();
        }
        uint32_t bucket = BucketOf(key);
        int index = m_Pairs.PushBack(Pair(key, value, m_pBuckets[bucket]));
        m_pBuckets[bucket] = index;
        m_Modifications++;
        return index;
    }

    void RemoveAt(int index) {
        m_Pairs.Remove(index);
        Rehash();
        m_Modifications--;
    }

    int m_HashSize;
    FTArray<Pair> m_Pairs;
    int32_t* m_pBuckets;
    int m_Modifications;
};
