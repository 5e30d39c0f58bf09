// The world box and the table of shape pairs that never collide.
#pragma once

#include <cstdint>

#include "engine/physics/b2math.h"

namespace orvix2d {

class b2Shape;

class b2BroadPhase {
public:
    // Marks an empty chain and the end of the free list.
    static constexpr uint32_t kNullEntry = 0xFFFFFFFFu;
    // Buckets of the contactless table; the table's entries grow as needed.
    static constexpr uint32_t kBucketCount = 256;
    static constexpr uint32_t kInitialEntryCount = 256;

    // A box that is not finite or has no extent is logged; nothing lies
    // inside it then.
    explicit b2BroadPhase(const b2AABB& worldAABB);
    ~b2BroadPhase();
    b2BroadPhase(const b2BroadPhase&) = delete;
    b2BroadPhase& operator=(const b2BroadPhase&) = delete;

    // Bodies whose shapes leave this box are frozen and reported. A box that
    // is not finite or whose lower corner is not below and left of its upper
    // corner is refused (logged); the old box stays.
    void SetWorldAABB(const b2AABB& box);
    const b2AABB& GetWorldAABB() const { return m_worldAABB; }
    // True when the box overlaps the world box; a box with a coordinate that
    // is not a number never does.
    bool InRange(const b2AABB& box) const;

    // Adds the pair (in either order) unless it is there; returns its table
    // entry, or kNullEntry when the table could not grow or both are one shape.
    uint32_t AddContactlessPair(b2Shape* shape1, b2Shape* shape2);
    void RemoveContactlessPair(b2Shape* shape1, b2Shape* shape2);
    // Removes every pair that names the shape, in the order of their entries;
    // the cost follows the shape's own pairs, not the table's size.
    void RemoveContactlessPair(b2Shape* shape);
    bool IsContactlessPair(const b2Shape* shape1, const b2Shape* shape2) const;
    int32_t GetContactlessPairCount() const { return m_pairCount; }
    uint32_t GetContactlessCapacity() const { return m_capacity; }

    // The bucket of a pair of shape identifiers.
    static uint32_t ContactlessBucket(uint16_t id1, uint16_t id2);

private:
    // Links of an entry into the list of one of its shapes.
    struct ShapeLink {
        uint32_t prev;
        uint32_t next;
    };
    struct ContactlessPair {
        uint32_t next;
        b2Shape* shape1;  // the shape with the lower identifier
        b2Shape* shape2;
        uint16_t id1;
        uint16_t id2;
        ShapeLink link1;  // in shape 1's list
        ShapeLink link2;  // in shape 2's list
    };

    static bool IsValidBox(const b2AABB& box);
    uint32_t Find(uint16_t id1, uint16_t id2) const;
    bool Grow();
    void RemoveByIdentifiers(uint16_t id1, uint16_t id2);
    ShapeLink& LinkOf(uint32_t entry, const b2Shape* shape);
    // Keeps each shape's list in entry order.
    void LinkToShape(uint32_t entry, b2Shape* shape);
    void UnlinkFromShape(uint32_t entry, b2Shape* shape);

    b2AABB m_worldAABB;
    ContactlessPair* m_pairs = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_buckets[kBucketCount];
    uint32_t m_freePair = kNullEntry;
    int32_t m_pairCount = 0;
};

}  // namespace orvix2d
