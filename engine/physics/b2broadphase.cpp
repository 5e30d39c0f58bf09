#include "engine/physics/b2broadphase.h"

#include "engine/physics/b2shape.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

b2BroadPhase::b2BroadPhase(const b2AABB& worldAABB) : m_worldAABB(worldAABB) {
    for (uint32_t i = 0; i < kBucketCount; ++i) m_buckets[i] = kNullEntry;
    Grow();
}

b2BroadPhase::~b2BroadPhase() { FtFree(m_pairs); }

void b2BroadPhase::SetWorldAABB(const b2AABB& box) { m_worldAABB = box; }

bool b2BroadPhase::InRange(const b2AABB& box) const {
    const b2Vec2 d = b2Max(box.lowerBound - m_worldAABB.upperBound, m_worldAABB.lowerBound - box.upperBound);
    return b2Max(d.x, d.y) < 0.0f;
}

uint32_t b2BroadPhase::ContactlessBucket(uint16_t id1, uint16_t id2) {
    const uint32_t lower = id1 < id2 ? id1 : id2;
    const uint32_t higher = id1 < id2 ? id2 : id1;
    uint32_t key = (higher << 16) | lower;
    key = ~key + (key << 15);
    key = key ^ (key >> 12);
    key = key + (key << 2);
    key = key ^ (key >> 4);
    key = key * 2057;
    key = key ^ (key >> 16);
    return key & (kBucketCount - 1);
}

bool b2BroadPhase::Grow() {
    const uint32_t capacity = m_capacity ? m_capacity * 2 : kInitialEntryCount;
    if (capacity <= m_capacity || capacity > 0x7FFFFFFFu / sizeof(ContactlessPair)) return false;
    auto* pairs = static_cast<ContactlessPair*>(
        FtMalloc(capacity * sizeof(ContactlessPair), L"Box2D", FMEM_HEAP_DEFAULT, alignof(ContactlessPair)));
    if (!pairs) return false;
    for (uint32_t i = 0; i < m_capacity; ++i) pairs[i] = m_pairs[i];
    // The new entries go to the front of the free list, in index order.
    for (uint32_t i = m_capacity; i < capacity; ++i) {
        pairs[i].next = i + 1 < capacity ? i + 1 : m_freePair;
        pairs[i].shape1 = nullptr;
        pairs[i].shape2 = nullptr;
        pairs[i].id1 = 0;
        pairs[i].id2 = 0;
    }
    m_freePair = m_capacity;
    FtFree(m_pairs);
    m_pairs = pairs;
    m_capacity = capacity;
    return true;
}

uint32_t b2BroadPhase::Find(uint16_t id1, uint16_t id2) const {
    for (uint32_t e = m_buckets[ContactlessBucket(id1, id2)]; e != kNullEntry; e = m_pairs[e].next) {
        if (m_pairs[e].id1 == id1 && m_pairs[e].id2 == id2) return e;
    }
    return kNullEntry;
}

uint32_t b2BroadPhase::AddContactlessPair(b2Shape* shape1, b2Shape* shape2) {
    if (!shape1 || !shape2) return kNullEntry;
    if (shape1->GetIdentifier() > shape2->GetIdentifier()) {
        b2Shape* t = shape1;
        shape1 = shape2;
        shape2 = t;
    }
    const uint16_t id1 = shape1->GetIdentifier();
    const uint16_t id2 = shape2->GetIdentifier();
    uint32_t e = Find(id1, id2);
    if (e != kNullEntry) return e;
    if (m_freePair == kNullEntry && !Grow()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2BroadPhase: the contactless table cannot grow beyond %u pairs\n",
               m_capacity);
        return kNullEntry;
    }
    e = m_freePair;
    ContactlessPair& pair = m_pairs[e];
    m_freePair = pair.next;
    pair.shape1 = shape1;
    pair.shape2 = shape2;
    pair.id1 = id1;
    pair.id2 = id2;
    const uint32_t bucket = ContactlessBucket(id1, id2);
    pair.next = m_buckets[bucket];
    m_buckets[bucket] = e;
    ++m_pairCount;
    return e;
}

void b2BroadPhase::RemoveByIdentifiers(uint16_t id1, uint16_t id2) {
    uint32_t* link = &m_buckets[ContactlessBucket(id1, id2)];
    while (*link != kNullEntry) {
        const uint32_t e = *link;
        ContactlessPair& pair = m_pairs[e];
        if (pair.id1 == id1 && pair.id2 == id2) {
            *link = pair.next;
            pair.shape1 = nullptr;
            pair.shape2 = nullptr;
            pair.next = m_freePair;
            m_freePair = e;
            --m_pairCount;
        } else {
            link = &pair.next;
        }
    }
}

void b2BroadPhase::RemoveContactlessPair(b2Shape* shape1, b2Shape* shape2) {
    if (!shape1 || !shape2 || m_pairCount == 0) return;
    uint16_t id1 = shape1->GetIdentifier();
    uint16_t id2 = shape2->GetIdentifier();
    if (id1 > id2) {
        const uint16_t t = id1;
        id1 = id2;
        id2 = t;
    }
    RemoveByIdentifiers(id1, id2);
}

void b2BroadPhase::RemoveContactlessPair(b2Shape* shape) {
    for (uint32_t i = 0; i < m_capacity && m_pairCount > 0; ++i) {
        const ContactlessPair& pair = m_pairs[i];
        if (pair.shape1 && (pair.shape1 == shape || pair.shape2 == shape)) RemoveByIdentifiers(pair.id1, pair.id2);
    }
}

bool b2BroadPhase::IsContactlessPair(const b2Shape* shape1, const b2Shape* shape2) const {
    if (m_pairCount == 0) return false;
    uint16_t id1 = shape1->GetIdentifier();
    uint16_t id2 = shape2->GetIdentifier();
    if (id1 > id2) {
        const uint16_t t = id1;
        id1 = id2;
        id2 = t;
    }
    return Find(id1, id2) != kNullEntry;
}

}  // namespace orvix2d
