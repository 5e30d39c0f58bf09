// The world: bodies, joints and the listeners the game installs, stepped by
// the solver with the game's rules around it (broken joints, destruction
// reports, automatic bullets, the world box, contactless pairs, explosions
// and ray casts). Values that are not finite numbers, or absurdly large, are
// refused with a logged error wherever they are handed in, so none reaches
// the solver.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/array.h"
#include "engine/math/vector2.h"
#include "engine/physics/b2broadphase.h"
#include "engine/physics/b2math.h"
#include "engine/physics/b2raycast.h"
#include "engine/physics/b2worldcallbacks.h"

class b2World;

namespace orvix2d {

class b2Body;
class b2ContactManager;
class b2Joint;
class b2Shape;
struct b2BodyDef;
struct b2JointDef;

class b2World {
public:
    // worldAABB: bodies leaving it are frozen and reported; doSleep lets
    // resting bodies sleep. Gravity that is not finite is logged and replaced
    // by none.
    b2World(const b2AABB& worldAABB, const FVector2& gravity, bool doSleep);
    // Destroys the ground body first (so it and its joints are reported),
    // then everything else without reports.
    ~b2World();
    b2World(const b2World&) = delete;
    b2World& operator=(const b2World&) = delete;

    void SetDestructionListener(b2DestructionListener* listener) { m_destructionListener = listener; }
    void SetBoundaryListener(b2BoundaryListener* listener) { m_boundaryListener = listener; }
    // Null restores the default filter.
    void SetContactFilter(b2ContactFilter* filter) { m_contactFilter = filter; }
    void SetContactListener(b2ContactListener* listener) { m_contactListener = listener; }

    // Null while the world steps and for a definition with a value out of
    // range (logged).
    b2Body* CreateBody(const b2BodyDef* def);
    // Marks the body as being destroyed (flag 0x0100). While the world steps
    // that is all; otherwise its joints are destroyed (each reported), then
    // its shapes, then the body is reported and freed.
    void DestroyBody(b2Body* body);
    // Null while the world steps or when the definition cannot be built
    // (logged; a value out of range is one reason).
    b2Joint* CreateJoint(const b2JointDef* def);
    // Reports the joint to the destruction listener, then destroys it (gear
    // joints built on it first). While the world steps the solver's part
    // goes right after the step.
    void DestroyJoint(b2Joint* joint);

    // A static body without shapes at the origin, for joints to the world.
    b2Body* GetGroundBody() const { return m_groundBody; }

    // Destroys the joints that broke in the last step, then advances the world
    // (a time step that is not finite is refused, logged).
    void Step(float dt, int velocityIterations, int positionIterations);

    // Re-applies the collision filter of the shape to its contacts.
    void Refilter(b2Shape* shape);
    // Enable 0 makes every shape pair of the two bodies contactless; non-zero
    // lets the pairs collide again.
    void EnableCollision(b2Body* body1, b2Body* body2, int enable);

    // Pushes every movable body (not static, not flagged 0x4000) away from
    // the centre with a force falling off linearly to 0 at the radius, and
    // wakes it. Bodies at the centre or at or beyond the radius are left alone.
    void ApplyExplosion(const FVector2& center, float strength, float radius);

    // The nearest shape crossed by the segment origin..origin+direction;
    // sensors, frozen bodies and shapes whose category misses the mask do not count.
    bool RayCast(const FVector2& origin, const FVector2& direction, b2RayCastData& hit, unsigned int mask);
    // Appends every shape crossed, in body list order then shape order, and
    // returns how many were appended.
    int RayCast(const FVector2& origin, const FVector2& direction, FTArray<b2RayCastData>& hits, unsigned int mask);

    // Makes the solver as it was when the world was new, so that the next
    // run hands out its internal ids in the same order. Only for a world
    // holding nothing but its ground body; false otherwise.
    bool Reset();

    void SetWarmStarting(bool flag);
    void SetContinuousPhysics(bool flag);
    // Gravity that is not finite is refused (logged).
    void SetGravity(const FVector2& gravity);
    FVector2 GetGravity() const;

    // The newest body comes first; the ground body is the last.
    b2Body* GetBodyList() const { return m_bodyList; }
    b2Joint* GetJointList() const { return m_jointList; }
    int32_t GetBodyCount() const { return m_bodyCount; }
    int32_t GetJointCount() const { return m_jointCount; }
    // Contacts whose shapes touch.
    int32_t GetContactCount() const;

    // True inside Step, while listeners are told about contacts and bounds.
    bool IsLocked() const { return m_lock; }
    // 1 / dt of the last step (0 for a step of 0).
    float GetInverseTimeStep() const { return m_invDt; }

    b2BroadPhase* GetBroadPhase() { return &m_broadPhase; }

private:
    friend class b2Body;
    friend class b2ContactManagerImpl;
    friend class b2Joint;
    friend class b2Shape;

    // Keeps nested destruction out of the solver's own loops.
    class BusyScope {
    public:
        explicit BusyScope(b2World* world);
        ~BusyScope();

    private:
        b2World* m_world;
    };

    struct RayCandidate {
        b2Body* body;
        b2Shape* shape;
        int32_t shapeIndex;
        // Where the shape stands in the walk of the body list and each
        // body's shape list (see b2Body::m_order and b2Shape::m_order).
        uint64_t bodyOrder;
        uint64_t shapeOrder;
    };

    void CreateSolverWorld(const FVector2& gravity);
    // True when the solver may not change bodies and fixtures now.
    bool SolverBusy() const { return m_lock || m_busy > 0; }
    void DestroyBodyNow(b2Body* body);
    void DestroyJointNow(b2Joint* joint);
    void DestroySolverJoint(b2Joint* joint);
    void UnlinkJoint(b2Joint* joint);
    void DrainQueues();
    void QueueMove(b2Body* body);
    void ApplyMoves();
    // Sensor flags asked for while the world was busy.
    void ApplySensorChanges();
    void ForgetSensorChange(b2Shape* shape);
    void DestroyBrokenJoints();
    void RebuildJoints();
    void RebuildJoint(b2Joint* joint);
    void QueueRebuild(b2Joint* joint);
    void PrepareBodies(float dt);
    void CheckBounds();
    void CheckBreaking();
    // Fills the candidate list with the shapes whose boxes the segment
    // touches, in body list order then shape order (both ray casts take
    // their shapes this way); false for a ray out of range (logged under
    // caller). The solver's tree of shape boxes names the shapes near the
    // segment; each is then tested with its exact box, so the list is the
    // one a walk over every body would give.
    bool CollectRayCandidates(const FVector2& origin, const FVector2& direction, unsigned int mask,
                              const wchar_t* caller);
    // Adds the shape to the candidates unless a ray does not see it
    // (frozen body, sensor, category outside the mask).
    void AddRayCandidate(b2Shape* shape, unsigned int mask);
    // A body whose shapes changed geometry while the solver could not
    // refresh their boxes in its tree: ray casts test all its shapes until
    // the body is placed again.
    void MarkStaleBoxes(b2Body* body);
    void ForgetStaleBoxes(b2Body* body);

    ::b2World* m_world = nullptr;
    b2ContactManager* m_contactManager = nullptr;
    b2BroadPhase m_broadPhase;
    b2Body* m_bodyList = nullptr;
    b2Joint* m_jointList = nullptr;
    int32_t m_bodyCount = 0;
    int32_t m_jointCount = 0;
    b2Body* m_groundBody = nullptr;
    b2DestructionListener* m_destructionListener = nullptr;
    b2BoundaryListener* m_boundaryListener = nullptr;
    b2ContactFilter* m_contactFilter = nullptr;
    b2ContactListener* m_contactListener = nullptr;
    bool m_lock = false;
    bool m_allowSleep;
    bool m_warmStarting = true;
    bool m_continuousPhysics = true;
    float m_invDt = 0.0f;
    int32_t m_busy = 0;
    bool m_draining = false;

    std::vector<b2Body*> m_destroyQueue;
    std::vector<b2Body*> m_moveQueue;
    std::vector<b2Shape*> m_sensorQueue;
    std::vector<b2Joint*> m_dyingJoints;
    std::vector<b2Joint*> m_rebuildQueue;
    std::vector<RayCandidate> m_rayCandidates;
    // The shapes the solver's tree names for a ray, before the exact test.
    std::vector<b2Shape*> m_rayShapes;
    std::vector<b2Body*> m_staleBoxBodies;
    // Hands out b2Body::m_order and b2Shape::m_order.
    uint64_t m_nextOrder = 0;
};

}  // namespace orvix2d
