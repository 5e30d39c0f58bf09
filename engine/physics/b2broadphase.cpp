/*
 * Tests boxes against a world box and records which shape pairs must not collide. The pairs sit in
 * one growing array and refer to each other by index. An entry's next field links it either into a
 * hash bucket's chain or into the free list, and two more links thread it through a list for each
 * of its shapes, headed by the shape's m_contactlessHead. Adding, removing and asking all put the
 * lower identifier first before they search, so a shape's identifier must stay the same while it
 * has pairs here.
 */
#include "engine/physics/b2broadphase.h"

#include <cmath>

#include "engine/physics/b2shape.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

b2BroadPhase::b2BroadPhase(const b2AABB& worldAABB) : m_worldAABB(worldAABB) {
    if (!IsValidBox(worldAABB)) FtLogf(FTextDevice::FORMAT_ERROR, L"b2BroadPhase: the world box is not usable\n");
    // Entry 0 is a real entry, so an empty bucket needs the marker rather than zero.
    for (uint32_t i = 0; i < kBucketCount; ++i) m_buckets[i] = kNullEntry;
    // If this fails, the capacity stays 0 and the free list empty, and the first added pair tries
    // again.
    Grow();
}

b2BroadPhase::~b2BroadPhase() { FtFree(m_pairs); }

// The finite checks are needed beside the comparisons, because a box from minus to plus infinity
// would pass those. The strict comparisons refuse a box of zero width or height.
bool b2BroadPhase::IsValidBox(const b2AABB& box) {
    return std::isfinite(box.lowerBound.x) && std::isfinite(box.lowerBound.y) && std::isfinite(box.upperBound.x) &&
           std::isfinite(box.upperBound.y) && box.lowerBound.x < box.upperBound.x &&
           box.lowerBound.y < box.upperBound.y;
}

void b2BroadPhase::SetWorldAABB(const b2AABB& box) {
    if (!IsValidBox(box)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2BroadPhase::SetWorldAABB: the box (%f, %f, %f, %f) is not usable\n",
               (double)box.lowerBound.x, (double)box.lowerBound.y, (double)box.upperBound.x,
               (double)box.upperBound.y);
        return;
    }
    m_worldAABB = box;
}

// Boxes that only touch do not overlap: with a world upper x of 100, a box whose lower x is 100 is
// out of range.
bool b2BroadPhase::InRange(const b2AABB& box) const {
    // Every comparison with a NaN is false, so such a box is out of range.
    return box.lowerBound.x < m_worldAABB.upperBound.x && box.lowerBound.y < m_worldAABB.upperBound.y &&
           m_worldAABB.lowerBound.x < box.upperBound.x && m_worldAABB.lowerBound.y < box.upperBound.y;
}

// Gives the same bucket for either order of the identifiers: 3 and 5 both ways start from the key
// 0x00050003. The final mask needs kBucketCount to be a power of two.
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
    // The first test catches a doubling that wraps around to a smaller number; the second keeps
    // the byte size within 31 bits.
    if (capacity <= m_capacity || capacity > 0x7FFFFFFFu / sizeof(ContactlessPair)) return false;
    auto* pairs = static_cast<ContactlessPair*>(
        FtMalloc(capacity * sizeof(ContactlessPair), L"Box2D", FMEM_HEAP_DEFAULT, alignof(ContactlessPair)));
    if (!pairs) return false;
    // Entries keep their index, so bucket heads, chains and shape links stay valid in the new
    // array. References into the old array do not survive this call.
    for (uint32_t i = 0; i < m_capacity; ++i) pairs[i] = m_pairs[i];
    // The new entries go to the front of the free list, in index order.
    for (uint32_t i = m_capacity; i < capacity; ++i) {
        ContactlessPair& pair = pairs[i];
        pair.next = i + 1 < capacity ? i + 1 : m_freePair;
        pair.shape1 = nullptr;
        pair.shape2 = nullptr;
        pair.id1 = 0;
        pair.id2 = 0;
        pair.link1 = {kNullEntry, kNullEntry};
        pair.link2 = {kNullEntry, kNullEntry};
    }
    m_freePair = m_capacity;
    FtFree(m_pairs);
    m_pairs = pairs;
    m_capacity = capacity;
    return true;
}

// Expects the lower identifier first: the bucket ignores the order but the comparison does not, so
// 5 and 3 would miss the pair stored as 3 and 5.
uint32_t b2BroadPhase::Find(uint16_t id1, uint16_t id2) const {
    for (uint32_t e = m_buckets[ContactlessBucket(id1, id2)]; e != kNullEntry; e = m_pairs[e].next) {
        if (m_pairs[e].id1 == id1 && m_pairs[e].id2 == id2) return e;
    }
    return kNullEntry;
}

// The shape must belong to the entry; any shape other than shape1 gets link2.
b2BroadPhase::ShapeLink& b2BroadPhase::LinkOf(uint32_t entry, const b2Shape* shape) {
    ContactlessPair& pair = m_pairs[entry];
    return pair.shape1 == shape ? pair.link1 : pair.link2;
}

void b2BroadPhase::LinkToShape(uint32_t entry, b2Shape* shape) {
    uint32_t prev = kNullEntry;
    uint32_t next = shape->m_contactlessHead;
    // Stops at the first higher index: entry 4 going into the list 2, 7 gets prev 2 and next 7.
    while (next != kNullEntry && next < entry) {
        prev = next;
        next = LinkOf(next, shape).next;
    }
    LinkOf(entry, shape) = {prev, next};
    if (prev == kNullEntry) {
        shape->m_contactlessHead = entry;
    } else {
        LinkOf(prev, shape).next = entry;
    }
    if (next != kNullEntry) LinkOf(next, shape).prev = entry;
}

void b2BroadPhase::UnlinkFromShape(uint32_t entry, b2Shape* shape) {
    ShapeLink& link = LinkOf(entry, shape);
    if (link.prev == kNullEntry) {
        shape->m_contactlessHead = link.next;
    } else {
        LinkOf(link.prev, shape).next = link.next;
    }
    if (link.next != kNullEntry) LinkOf(link.next, shape).prev = link.prev;
    link = {kNullEntry, kNullEntry};
}

uint32_t b2BroadPhase::AddContactlessPair(b2Shape* shape1, b2Shape* shape2) {
    // A shape never collides with itself.
    if (!shape1 || !shape2 || shape1 == shape2) return kNullEntry;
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
    // Taken only after Grow, which may have replaced the array.
    ContactlessPair& pair = m_pairs[e];
    // The free list must move on before next is reused for the bucket chain.
    m_freePair = pair.next;
    pair.shape1 = shape1;
    pair.shape2 = shape2;
    pair.id1 = id1;
    pair.id2 = id2;
    const uint32_t bucket = ContactlessBucket(id1, id2);
    pair.next = m_buckets[bucket];
    m_buckets[bucket] = e;
    // LinkOf picks the link by shape pointer, so both shapes must already be stored in the entry.
    LinkToShape(e, shape1);
    LinkToShape(e, shape2);
    ++m_pairCount;
    return e;
}

void b2BroadPhase::RemoveByIdentifiers(uint16_t id1, uint16_t id2) {
    // Points at the index that leads to the current entry, be it the bucket head or a
    // predecessor's next, so both cases unlink the same way.
    uint32_t* link = &m_buckets[ContactlessBucket(id1, id2)];
    while (*link != kNullEntry) {
        const uint32_t e = *link;
        ContactlessPair& pair = m_pairs[e];
        if (pair.id1 == id1 && pair.id2 == id2) {
            *link = pair.next;
            // Both unlinks must come before the shape pointers are cleared, since LinkOf compares
            // against them.
            UnlinkFromShape(e, pair.shape1);
            UnlinkFromShape(e, pair.shape2);
            pair.shape1 = nullptr;
            pair.shape2 = nullptr;
            // The entry freed last is reused first: after entries 2 and 5 are removed in that
            // order, the next pair takes 5.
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
    if (!shape) return;
    // The shape's list runs in entry order, so the entries go back to the
    // free list as a walk of the whole table in index order would put them.
    while (shape->m_contactlessHead != kNullEntry) {
        const ContactlessPair& pair = m_pairs[shape->m_contactlessHead];
        // Each pass removes the current head and so moves the head on, which ends the loop. The
        // identifiers are passed by value, so recycling the entry does not disturb them.
        RemoveByIdentifiers(pair.id1, pair.id2);
    }
}

bool b2BroadPhase::IsContactlessPair(const b2Shape* shape1, const b2Shape* shape2) const {
    // With no pairs stored the shapes are not even read; otherwise both must be non-null.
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
