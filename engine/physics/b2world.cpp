/*
 * Runs the engine's physics world on top of a Box2D world: it owns the bodies, shapes and joints,
 * steps the solver and casts rays. Each engine body or joint is paired with a solver object that
 * it must not outlive carelessly, so destruction follows a fixed order. Two guards steer control:
 * m_lock is set during Step, and m_busy counts nested work whose reports may call back in.
 * Requests made meanwhile are queued on the world, then applied at the end of the step or when the
 * outermost BusyScope closes. Ray casts gather candidates from the solver's tree, sort them and
 * test them exactly.
 */
#include "engine/physics/b2world.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_broad_phase.h>
#include <box2d/b2_contact_manager.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_gear_joint.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2contactmanager.h"
#include "engine/physics/b2convert.h"
#include "engine/physics/b2gearjoint.h"
#include "engine/physics/b2joint.h"
#include "engine/physics/b2shape.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

namespace {
// A body turning at least this fast (squared, rad/s) becomes a bullet.
constexpr float kBulletAngularSpeedSquared = 64.0f;
// A body moving at least this fast (squared, m/s) becomes a bullet.
constexpr float kBulletLinearSpeedSquared = 225.0f;

// Removes the first match and keeps the order of the rest, so the queues stay first in, first out.
// An item that is not in the list is ignored.
template <typename T>
void EraseOne(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}
}  // namespace

namespace b2world {
// A ray is looked up in the solver's tree in pieces of about this length
// (and at most this many), so the stretches of a long ray that cross empty
// space cost one box test each.
constexpr float kRayPieceLength = 24.0f;
constexpr float kMostRayPieces = 32.0f;
// The margin around each piece's box, relative to the ray's coordinates and
// at least the absolute one: far above the rounding of the exact segment-box
// test, so every shape that test takes is named by the tree.
constexpr float kRayMarginRelative = 1.0e-4f;
constexpr float kRayMarginAbsolute = 1.0e-3f;

inline float LargerMagnitude(const FVector2& v) { return std::max(std::fabs(v.x), std::fabs(v.y)); }

// Gathers the engine shapes of the solver proxies whose boxes the segment
// touches. A proxy's box in the tree holds the shape's exact box, and the
// segment-box test never takes a box without taking every box holding it,
// so no shape the exact test takes is passed over.
class RayTreeQuery {
public:
    RayTreeQuery(const ::b2BroadPhase& tree, const FVector2& origin, const FVector2& direction,
                 std::vector<b2Shape*>& shapes)
        : m_tree(tree), m_origin(origin), m_direction(direction), m_shapes(shapes) {}
    // Returning true keeps the tree query going; Box2D stops at the first false. The test uses the
    // whole ray, not the current piece, so a shape reached by two pieces is added twice and must
    // be made unique later.
    bool QueryCallback(int32_t proxyId) {
        if (!rayAABBIntersect(m_origin, m_direction, ToEngine(m_tree.GetFatAABB(proxyId)))) return true;
        const auto* proxy = static_cast<const ::b2FixtureProxy*>(m_tree.GetUserData(proxyId));
        if (proxy && proxy->fixture)
            m_shapes.push_back(reinterpret_cast<b2Shape*>(proxy->fixture->GetUserData().pointer));
        return true;
    }

private:
    // The tree and the result list are borrowed, so a query object must not outlive either of
    // them.
    const ::b2BroadPhase& m_tree;
    FVector2 m_origin;
    FVector2 m_direction;
    std::vector<b2Shape*>& m_shapes;
};
}  // namespace b2world

// Scopes nest by counting. While one is open, DestroyBody queues its work instead of doing it.
b2World::BusyScope::BusyScope(b2World* world) : m_world(world) { ++m_world->m_busy; }

// Only the outermost scope drains: with two open, the inner one takes the count from 2 to 1 and
// leaves the queues alone.
b2World::BusyScope::~BusyScope() {
    if (--m_world->m_busy == 0) m_world->DrainQueues();
}

b2World::b2World(const b2AABB& worldAABB, const FVector2& gravity, bool doSleep)
    : m_contactManager(b2ContactManager::Create(this)), m_broadPhase(worldAABB), m_allowSleep(doSleep) {
    m_rayCandidates.reserve(128);
    m_rayShapes.reserve(128);
    // The solver world has to exist before the ground body, since CreateBody returns null without
    // it. Gravity that is out of range is replaced by zero.
    CreateSolverWorld(CheckWithin(gravity, kLargestMagnitude, L"b2World", L"gravity") ? gravity
                                                                                        : FVector2(0.0f, 0.0f));
    b2BodyDef bd;
    m_groundBody = CreateBody(&bd);
}

b2World::~b2World() {
    // The ground body goes the ordinary way, so a destruction listener that is set hears of it and
    // of its joints.
    if (m_groundBody) DestroyBody(m_groundBody);
    // The rest goes without reports.
    for (b2Joint* j : m_dyingJoints) b2Delete(j);
    m_dyingJoints.clear();
    while (m_jointList) {
        b2Joint* j = m_jointList;
        m_jointList = j->m_next;
        b2Delete(j);
    }
    while (m_bodyList) {
        b2Body* b = m_bodyList;
        m_bodyList = b->m_next;
        while (b->m_shapeList) {
            b2Shape* s = b->m_shapeList;
            b->m_shapeList = s->m_next;
            b2Delete(s);
        }
        b2Delete(b);
    }
    // The contact manager is cleared while the solver world still exists and destroyed only after
    // it, so the solver never outlives the manager attached to it.
    if (m_contactManager) m_contactManager->Clear();
    b2Delete(m_world);
    if (m_contactManager) b2ContactManager::Destroy(m_contactManager);
}

// Settings are taken from the members, so a solver world made again by Reset behaves like the one
// before it.
void b2World::CreateSolverWorld(const FVector2& gravity) {
    // Without its contact manager the world stays without a solver: inert.
    if (!m_contactManager) return;
    const b2Vec2 g = ToSolver(gravity);
    m_world = b2New<::b2World>(g);
    if (!m_world) return;
    m_world->SetAllowSleeping(m_allowSleep);
    m_world->SetWarmStarting(m_warmStarting);
    m_world->SetContinuousPhysics(m_continuousPhysics);
    m_contactManager->Attach(m_world);
}

b2Body* b2World::CreateBody(const b2BodyDef* def) {
    if (!def || !m_world) return nullptr;
    // Only a running step refuses new bodies; a report from a destruction outside the step may
    // create them.
    if (m_lock) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2World::CreateBody: the world is stepping\n");
        return nullptr;
    }
    const wchar_t* caller = L"b2World::CreateBody";
    if (!CheckWithin(def->position, kLargestMagnitude, caller, L"position") ||
        !CheckWithin(def->angle, kLargestMagnitude, caller, L"angle") ||
        !CheckNonNegative(def->linearDamping, kLargestMagnitude, caller, L"linear damping") ||
        !CheckNonNegative(def->angularDamping, kLargestMagnitude, caller, L"angular damping") ||
        !b2Body::IsValidMass(&def->massData, caller))
        return nullptr;
    ::b2BodyDef bd;
    // Static until it has mass.
    bd.type = b2_staticBody;
    bd.position = ToSolver(def->position);
    bd.angle = def->angle;
    bd.linearDamping = def->linearDamping;
    bd.angularDamping = def->angularDamping;
    bd.allowSleep = def->allowSleep;
    bd.awake = !def->isSleeping;
    bd.fixedRotation = def->fixedRotation;
    bd.bullet = def->isBullet;
    bd.gravityScale = def->noGravity ? 0.0f : 1.0f;
    ::b2Body* solverBody = m_world->CreateBody(&bd);
    if (!solverBody) return nullptr;
    // If the engine object cannot be made, the solver body is taken back, so no solver body
    // remains without an owner.
    b2Body* b = b2New<b2Body>(def, this, solverBody);
    if (!b) {
        m_world->DestroyBody(solverBody);
        return nullptr;
    }
    b->m_order = m_nextOrder++;
    solverBody->GetUserData().pointer = reinterpret_cast<uintptr_t>(b);
    // New bodies go to the front while m_order rises, so the list runs from the highest order to
    // the lowest. Bodies made as 1, 2, 3 are listed 3, 2, 1, the order that ray candidates are
    // sorted into.
    b->m_next = m_bodyList;
    if (m_bodyList) m_bodyList->m_prev = b;
    m_bodyList = b;
    ++m_bodyCount;
    // The body was made static above; a positive mass or inertia in the definition is applied only
    // now that it is fully linked.
    if (def->massData.mass > 0.0f || def->massData.I > 0.0f) b->SetMassNow(&def->massData);
    return b;
}

void b2World::DestroyBody(b2Body* b) {
    if (!b) return;
    // During a step the call ends after this flag is set: the body is neither freed nor put on the
    // destroy queue.
    b->m_flags |= b2Body::e_destroyFlag;
    if (m_lock) return;
    // A body already being destroyed or already queued is left alone, so a listener that asks
    // again does not cause a second deletion.
    if (b->m_dying || b->m_destroyQueued) return;
    if (m_busy > 0) {
        // Called from a report of another destruction: done right after it.
        b->m_destroyQueued = true;
        m_destroyQueue.push_back(b);
        return;
    }
    BusyScope busy(this);
    DestroyBodyNow(b);
}

// Takes the body off each waiting list first, because an entry left there would point to freed
// memory. Then the joints go, then the solver body, then the shapes, and the body itself last.
// Callers hold m_busy above zero, so reports raised on the way cannot start another body
// destruction inside this one.
void b2World::DestroyBodyNow(b2Body* b) {
    b->m_dying = true;
    if (b->m_destroyQueued) {
        b->m_destroyQueued = false;
        EraseOne(m_destroyQueue, b);
    }
    if (b->m_pendingXForm) {
        b->m_pendingXForm = false;
        EraseOne(m_moveQueue, b);
    }
    if (b->m_boxesStale) ForgetStaleBoxes(b);
    // Joints first, each reported.
    for (;;) {
        // The search starts again from the head each time: destroying a joint clears its links and
        // may take gears with it, so a saved next edge could be stale. Joints already dying are
        // passed over, which lets the loop end.
        b2JointEdge* edge = b->m_jointList;
        while (edge && edge->joint->m_dying) edge = edge->next;
        if (!edge) break;
        DestroyJointNow(edge->joint);
    }
    for (b2Shape* s = b->m_shapeList; s; s = s->m_next) {
        // Contactless pairs and waiting sensor changes refer to the shape by address, so they are
        // dropped before it is deleted.
        m_broadPhase.RemoveContactlessPair(s);
        ForgetSensorChange(s);
    }
    // The solver body takes its fixtures and contacts along; the contacts'
    // Remove reports still read the shapes.
    m_world->DestroyBody(b->m_body);
    while (b->m_shapeList) {
        b2Shape* s = b->m_shapeList;
        b->m_shapeList = s->m_next;
        b2Delete(s);
    }
    if (b->m_prev) b->m_prev->m_next = b->m_next;
    if (b->m_next) b->m_next->m_prev = b->m_prev;
    if (b == m_bodyList) m_bodyList = b->m_next;
    // The listener gets the body while it is still readable, but its shapes and joints are gone
    // and it is no longer in the world's list.
    if (m_destructionListener) m_destructionListener->SayGoodbye(b);
    --m_bodyCount;
    if (b == m_groundBody) m_groundBody = nullptr;
    b2Delete(b);
}

b2Joint* b2World::CreateJoint(const b2JointDef* def) {
    if (!def || !m_world) return nullptr;
    if (m_lock) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2World::CreateJoint: the world is stepping\n");
        return nullptr;
    }
    // Gears are checked before anything is created, since the solver's gear joint works only on
    // revolute and prismatic joints.
    if (def->type == e_gearJoint) {
        const b2GearJointDef* gd = static_cast<const b2GearJointDef*>(def);
        for (b2Joint* j : {gd->joint1, gd->joint2}) {
            if (!j || j->m_dying || (j->GetType() != e_revoluteJoint && j->GetType() != e_prismaticJoint)) {
                FtLogf(FTextDevice::FORMAT_ERROR, L"b2World::CreateJoint: a gear needs two revolute or prismatic joints\n");
                return nullptr;
            }
            // The solver turns the second body of each coupled joint.
            if (!j->GetBody2()->IsDynamic()) {
                FtLogf(FTextDevice::FORMAT_ERROR, L"b2World::CreateJoint: a gear needs moving bodies\n");
                return nullptr;
            }
        }
    }
    b2Joint* j = b2Joint::Create(def, m_world);
    if (!j) return nullptr;
    j->m_prev = nullptr;
    j->m_next = m_jointList;
    if (m_jointList) m_jointList->m_prev = j;
    m_jointList = j;
    ++m_jointCount;

    // Each joint sits in two body lists through nodes stored inside the joint itself. The node in
    // one body's list names the other body, so a walk over a body's edges finds its neighbours.
    j->m_node1.joint = j;
    j->m_node1.other = j->m_body2;
    j->m_node1.prev = nullptr;
    j->m_node1.next = j->m_body1->m_jointList;
    if (j->m_body1->m_jointList) j->m_body1->m_jointList->prev = &j->m_node1;
    j->m_body1->m_jointList = &j->m_node1;

    j->m_node2.joint = j;
    j->m_node2.other = j->m_body1;
    j->m_node2.prev = nullptr;
    j->m_node2.next = j->m_body2->m_jointList;
    if (j->m_body2->m_jointList) j->m_body2->m_jointList->prev = &j->m_node2;
    j->m_body2->m_jointList = &j->m_node2;
    return j;
}

void b2World::DestroyJoint(b2Joint* j) {
    if (!j || j->m_dying) return;
    BusyScope busy(this);
    DestroyJointNow(j);
}

void b2World::DestroyJointNow(b2Joint* j) {
    // Marked first, so a listener that destroys the same joint from its report finds it dying and
    // returns at once.
    j->m_dying = true;
    if (j->GetType() == e_revoluteJoint || j->GetType() == e_prismaticJoint) {
        // A gear must not outlive the joints it couples.
        for (;;) {
            // The search begins at the head after every gear, because the recursive call unlinks
            // it and its report may change the list.
            b2Joint* gear = m_jointList;
            while (gear && !(gear->GetType() == e_gearJoint && !gear->m_dying &&
                             (static_cast<b2GearJoint*>(gear)->GetJoint1() == j ||
                              static_cast<b2GearJoint*>(gear)->GetJoint2() == j)))
                gear = gear->m_next;
            if (!gear) break;
            DestroyJointNow(gear);
        }
    }
    // Reported before unlinking, so the listener can still read the joint's bodies and its place
    // in the lists.
    if (m_destructionListener) m_destructionListener->SayGoodbye(j);
    UnlinkJoint(j);
    if (j->m_rebuildQueued) {
        j->m_rebuildQueued = false;
        EraseOne(m_rebuildQueue, j);
    }
    if (m_lock) {
        // The solver is stepping; its joint goes right after the step.
        m_dyingJoints.push_back(j);
        return;
    }
    DestroySolverJoint(j);
}

void b2World::DestroySolverJoint(b2Joint* j) {
    // These are copied out because the joint is deleted before the bodies are needed again.
    const bool collideConnected = j->m_collideConnected;
    b2Body* body1 = j->m_body1;
    b2Body* body2 = j->m_body2;
    m_world->DestroyJoint(j->m_joint);
    b2Delete(j);
    if (collideConnected) return;
    // The bodies may collide now: let the broad phase look at their pairs
    // again (through the body with fewer shapes).
    int count1 = 0, count2 = 0;
    for (b2Shape* s = body1->m_shapeList; s; s = s->m_next) ++count1;
    for (b2Shape* s = body2->m_shapeList; s; s = s->m_next) ++count2;
    // A pair is looked at again from either side, so the shorter list is enough: with 1 shape
    // against 40, one refilter does the work of forty. On a tie body2 is used.
    for (b2Shape* s = (count1 < count2 ? body1 : body2)->m_shapeList; s; s = s->m_next) Refilter(s);
}

// Detaches the joint from the world's list and both body lists without freeing it. Its own links
// are cleared too, so a loop must not read the next joint from it afterwards.
void b2World::UnlinkJoint(b2Joint* j) {
    if (j->m_prev) j->m_prev->m_next = j->m_next;
    if (j->m_next) j->m_next->m_prev = j->m_prev;
    if (j == m_jointList) m_jointList = j->m_next;
    j->m_prev = j->m_next = nullptr;

    b2Body* body1 = j->m_body1;
    if (j->m_node1.prev) j->m_node1.prev->next = j->m_node1.next;
    if (j->m_node1.next) j->m_node1.next->prev = j->m_node1.prev;
    if (&j->m_node1 == body1->m_jointList) body1->m_jointList = j->m_node1.next;
    j->m_node1.prev = j->m_node1.next = nullptr;

    b2Body* body2 = j->m_body2;
    if (j->m_node2.prev) j->m_node2.prev->next = j->m_node2.next;
    if (j->m_node2.next) j->m_node2.next->prev = j->m_node2.prev;
    if (&j->m_node2 == body2->m_jointList) body2->m_jointList = j->m_node2.next;
    j->m_node2.prev = j->m_node2.next = nullptr;
    --m_jointCount;
}

// Runs when the last BusyScope closes. Destructions come first, so no move or sensor change is
// spent on a body about to go. Each round looks at all three queues again, because the reports
// from one piece of work may queue more.
void b2World::DrainQueues() {
    if (m_draining || m_lock) return;
    m_draining = true;
    while (!m_destroyQueue.empty() || !m_moveQueue.empty() || !m_sensorQueue.empty()) {
        // Raising the count makes a DestroyBody called from a report join the queue instead of
        // running inside the current destruction.
        ++m_busy;
        if (!m_destroyQueue.empty()) {
            b2Body* b = m_destroyQueue.front();
            m_destroyQueue.erase(m_destroyQueue.begin());
            b->m_destroyQueued = false;
            DestroyBodyNow(b);
        } else if (!m_moveQueue.empty()) {
            ApplyMoves();
        } else {
            ApplySensorChanges();
        }
        --m_busy;
    }
    m_draining = false;
}

// The body waits once; its target position and angle are read from the body when the move is
// applied.
void b2World::QueueMove(b2Body* b) {
    if (b->m_pendingXForm) return;
    b->m_pendingXForm = true;
    m_moveQueue.push_back(b);
}

void b2World::ApplyMoves() {
    while (!m_moveQueue.empty()) {
        std::vector<b2Body*> moves;
        // The batch is swapped out, so a move queued while it is worked through lands in the empty
        // queue and is taken by the next turn of the outer loop.
        moves.swap(m_moveQueue);
        for (b2Body* b : moves) {
            b->m_pendingXForm = false;
            if (b->IsFrozen()) continue;
            b->m_body->SetTransform(ToSolver(b->m_pendingPosition), b->m_pendingAngle);
            if (b->m_boxesStale) ForgetStaleBoxes(b);
            // A move is a jump, so the same pose is passed as start and end, and only the place of
            // arrival is checked.
            const b2XForm xf = b->GetXForm();
            if (!b->ShapesInRange(xf, xf)) b->Freeze();
        }
    }
}

void b2World::ApplySensorChanges() {
    // One at a time: a change reports removed points, and what the listener
    // does about them may destroy shapes still waiting here.
    while (!m_sensorQueue.empty()) {
        b2Shape* s = m_sensorQueue.front();
        m_sensorQueue.erase(m_sensorQueue.begin());
        // Cleared before the change, so a new request made from its reports can be queued again. A
        // shape switched to sensor and back during one step ends with equal flags and keeps its
        // contacts.
        s->m_sensorQueued = false;
        if (s->m_pendingSensor != s->m_isSensor) s->ChangeSensor(s->m_pendingSensor);
    }
}

void b2World::ForgetSensorChange(b2Shape* s) {
    if (!s->m_sensorQueued) return;
    s->m_sensorQueued = false;
    EraseOne(m_sensorQueue, s);
}

// Joints wait here until the next Step begins, so several anchor changes in between cost one
// rebuild.
void b2World::QueueRebuild(b2Joint* j) {
    if (j->m_rebuildQueued || j->m_dying) return;
    j->m_rebuildQueued = true;
    m_rebuildQueue.push_back(j);
}

void b2World::RebuildJoints() {
    while (!m_rebuildQueue.empty()) {
        b2Joint* j = m_rebuildQueue.front();
        m_rebuildQueue.erase(m_rebuildQueue.begin());
        j->m_rebuildQueued = false;
        if (!j->m_dying && j->NeedsRebuild()) RebuildJoint(j);
    }
}

void b2World::RebuildJoint(b2Joint* j) {
    BusyScope busy(this);
    ::b2Joint* fresh = j->Rebuild(m_world);
    if (!fresh) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2World: a joint could not take its new anchors\n");
        return;
    }
    ::b2Joint* old = j->m_joint;
    j->m_joint = fresh;
    fresh->GetUserData().pointer = reinterpret_cast<uintptr_t>(j);
    // Gears built on the old solver joint are made anew on the new one.
    for (b2Joint* g = m_jointList; g; g = g->m_next) {
        if (g->GetType() != e_gearJoint || g->m_dying) continue;
        b2GearJoint* gear = static_cast<b2GearJoint*>(g);
        if (gear->GetJoint1() != j && gear->GetJoint2() != j) continue;
        ::b2Joint* freshGear = g->Rebuild(m_world);
        if (!freshGear) continue;
        m_world->DestroyJoint(gear->m_joint);
        gear->m_joint = freshGear;
        freshGear->GetUserData().pointer = reinterpret_cast<uintptr_t>(gear);
    }
    for (;;) {
        // A gear that could not follow must not keep the old solver joint.
        b2Joint* g = m_jointList;
        while (g && !(g->GetType() == e_gearJoint && !g->m_dying &&
                      (static_cast<::b2GearJoint*>(g->m_joint)->GetJoint1() == old ||
                       static_cast<::b2GearJoint*>(g->m_joint)->GetJoint2() == old)))
            g = g->m_next;
        if (!g) break;
        DestroyJointNow(g);
    }
    m_world->DestroyJoint(old);
}

void b2World::DestroyBrokenJoints() {
    for (;;) {
        // Starts from the head after each destruction, since DestroyJoint may also remove gears or
        // let a listener change the list.
        b2Joint* j = m_jointList;
        while (j && !(j->IsBroken() && !j->m_dying)) j = j->m_next;
        if (!j) break;
        DestroyJoint(j);
    }
}

void b2World::Step(float dt, int velocityIterations, int positionIterations) {
    if (!m_world) return;
    // A step started from a report would run the solver in the middle of a destruction, so it is
    // refused.
    if (m_lock || m_busy > 0) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2World::Step: called from inside the world's own work\n");
        return;
    }
    if (!CheckWithin(dt, FLT_MAX, L"b2World::Step", L"time step")) return;
    // Joints found broken in the last step are destroyed here, before the lock, so their solver
    // joints go at once and listeners run outside the step.
    DestroyBrokenJoints();
    RebuildJoints();

    m_lock = true;
    // A zero time step gives 0 here, which turns off the breaking test; a step of 0.02 gives 50.
    m_invDt = dt > 0.0f ? 1.0f / dt : 0.0f;
    PrepareBodies(dt);
    m_contactManager->BeginStep();
    m_world->Step(dt, velocityIterations, positionIterations);
    m_contactManager->ReportSensors();
    CheckBreaking();
    CheckBounds();
    // From here the solver has finished stepping, so its bodies and fixtures may be changed again.
    // The lock stays on until the queues are empty, which keeps reports from destroying bodies
    // under these loops.
    ApplyMoves();
    ApplySensorChanges();
    // Joints destroyed during the step were already reported and unlinked; only their solver
    // joints and memory are left to release.
    for (size_t i = 0; i < m_dyingJoints.size(); ++i) DestroySolverJoint(m_dyingJoints[i]);
    m_dyingJoints.clear();
    m_lock = false;
}

void b2World::PrepareBodies(float dt) {
    for (b2Body* b = m_bodyList; b; b = b->m_next) {
        ::b2Body* sb = b->m_body;
        // The pose before the step is kept for each body; CheckBounds compares it with the pose
        // after the step.
        b->m_xf0 = ToEngine(sb->GetTransform());
        b->m_stepAwake = b->IsDynamic() && !b->IsFrozen() && sb->IsAwake();
        if (dt <= 0.0f || !b->m_stepAwake || (b->m_flags & b2Body::e_noAutoBulletFlag)) continue;
        // Fast bodies get continuous collision against other moving bodies.
        const float w = sb->GetAngularVelocity();
        // The limits are squares, which saves the root: 8 rad/s gives 64, and a velocity of (9,
        // 12) gives 81 + 144 = 225, so either makes a bullet. A body that slows down loses the
        // flag at the next step.
        const bool bullet =
            w * w >= kBulletAngularSpeedSquared || sb->GetLinearVelocity().LengthSquared() >= kBulletLinearSpeedSquared;
        if (bullet != sb->IsBullet()) b->SetBullet(bullet);
    }
}

// Runs under the lock, so a listener that destroys the body only flags it and the walk over the
// list stays valid.
void b2World::CheckBounds() {
    for (b2Body* b = m_bodyList; b; b = b->m_next) {
        if (!b->m_stepAwake || b->IsFrozen()) continue;
        if (b->ShapesInRange(b->m_xf0, b->GetXForm())) continue;
        b->Freeze();
        if (m_boundaryListener) m_boundaryListener->Violation(b);
    }
}

void b2World::CheckBreaking() {
    if (m_invDt <= 0.0f) return;
    for (b2Joint* j = m_jointList; j; j = j->m_next) {
        const b2JointType type = j->GetType();
        if (type != e_fixedJoint && type != e_revoluteJoint && type != e_prismaticJoint) continue;
        if (j->m_dying || j->IsBroken() || !(j->m_breakForce > 0.0f)) continue;
        // Only a joint the solver worked on this step has a fresh force.
        if (!j->m_body1->m_stepAwake && !j->m_body2->m_stepAwake) continue;
        if (j->m_body1->IsFrozen() || j->m_body2->IsFrozen()) continue;
        const b2Vec2 force = j->m_joint->GetReactionForce(m_invDt);
        // Squares are compared to spare the root: a force of (30, 40) gives 2500 and breaks a
        // joint with a break force of 50. The joint is only flagged here and stays linked until
        // the next Step.
        if (force.LengthSquared() >= j->m_breakForce * j->m_breakForce) j->m_flags |= b2Joint::e_brokenFlag;
    }
}

void b2World::Refilter(b2Shape* shape) {
    if (shape) shape->m_fixture->Refilter();
}

// Works on every pair of shapes between the two bodies: 2 shapes against 3 make 6 pairs.
// Refiltering then makes the solver ask again about contacts that already exist.
void b2World::EnableCollision(b2Body* body1, b2Body* body2, int enable) {
    if (!body1 || !body2) return;
    for (b2Shape* s1 = body1->m_shapeList; s1; s1 = s1->m_next) {
        for (b2Shape* s2 = body2->m_shapeList; s2; s2 = s2->m_next) {
            if (enable) {
                m_broadPhase.RemoveContactlessPair(s1, s2);
            } else {
                m_broadPhase.AddContactlessPair(s1, s2);
            }
            Refilter(s2);
        }
        Refilter(s1);
    }
}

void b2World::ApplyExplosion(const FVector2& center, float strength, float radius) {
    const wchar_t* caller = L"b2World::ApplyExplosion";
    if (!CheckWithin(center, kLargestMagnitude, caller, L"centre") ||
        !CheckWithin(strength, kLargestMagnitude, caller, L"strength") ||
        !CheckWithin(radius, kLargestMagnitude, caller, L"radius"))
        return;
    if (!(radius > 0.0f)) return;
    for (b2Body* b = m_bodyList; b; b = b->m_next) {
        // Bodies that are static, frozen or marked as unaffected take no force.
        if (b->IsStatic() || b->IsFrozen() || (b->m_flags & b2Body::e_noExplosionFlag)) continue;
        const FVector2 d = b->GetPosition() - center;
        const float dist = d.Magnitude();
        // A body at the centre has no direction to go.
        if (!(dist > 0.0f) || !std::isfinite(dist)) continue;
        // The force falls off linearly to nothing at the radius. With strength 100, radius 10 and
        // a body at offset (3, 4), the distance is 5, the falloff 0.5 and the scale 10, so the
        // force is (30, 40), of size 50.
        float falloff = 1.0f - dist / radius;
        if (!(falloff > 0.0f)) continue;
        if (falloff > 1.0f) falloff = 1.0f;
        // The force below is applied without waking, and Box2D drops a force on a sleeping body,
        // so the body has to be woken first.
        if (b->IsSleeping()) b->WakeUp();
        const float scale = strength * falloff / dist;
        b->m_body->ApplyForceToCenter(b2Vec2(scale * d.x, scale * d.y), false);
    }
}

// Ray casts test all shapes of the bodies listed here, since the tree may hold outdated boxes for
// them. The flag keeps each body in the list once.
void b2World::MarkStaleBoxes(b2Body* body) {
    if (body->m_boxesStale) return;
    body->m_boxesStale = true;
    m_staleBoxBodies.push_back(body);
}

void b2World::ForgetStaleBoxes(b2Body* body) {
    body->m_boxesStale = false;
    EraseOne(m_staleBoxBodies, body);
}

// Frozen bodies, sensors and shapes without a category bit in the mask are dropped before the
// costlier exact tests. Both orders are copied so the sort needs no further lookups.
void b2World::AddRayCandidate(b2Shape* s, unsigned int mask) {
    b2Body* b = s->m_body;
    if (b->IsFrozen() || s->IsSensor() || (s->GetFilterData().categoryBits & mask) == 0) return;
    m_rayCandidates.push_back({b, s, s->GetShapeIndex(), b->m_order, s->m_order});
}

// Fills m_rayCandidates, which both RayCast forms read, so one cast's list lasts only until the
// next. False means refused arguments; a world without a solver returns true with an empty list.
// The direction is the full displacement of the ray, not a unit vector.
bool b2World::CollectRayCandidates(const FVector2& origin, const FVector2& direction, unsigned int mask,
                                   const wchar_t* caller) {
    using namespace b2world;
    m_rayCandidates.clear();
    if (!CheckWithin(origin, kLargestMagnitude, caller, L"origin") ||
        !CheckWithin(direction, kLargestMagnitude, caller, L"direction"))
        return false;
    if (!m_world) return true;
    if (m_lock) {
        // Inside the step the solver moves bodies before it moves their
        // boxes in its tree: every shape is tested.
        for (b2Body* b = m_bodyList; b; b = b->m_next)
            for (b2Shape* s = b->m_shapeList; s; s = s->m_next) AddRayCandidate(s, mask);
    } else {
        // The pieces' boxes hold the segment, enlarged: every shape whose
        // exact box the segment touches is named at least once.
        m_rayShapes.clear();
        const ::b2BroadPhase& tree = m_world->GetContactManager().m_broadPhase;
        RayTreeQuery query(tree, origin, direction, m_rayShapes);
        const float reach = LargerMagnitude(direction);
        // For an origin at (100, 0) and a reach of 60 the margin is 0.001 + 0.0001 * 160 = 0.017.
        const float margin = kRayMarginAbsolute + kRayMarginRelative * (LargerMagnitude(origin) + reach);
        // A reach of 60 gives ceil(2.5) = 3 pieces of 20. A reach of 2400 would need 100, so it is
        // held at 32 pieces of 75. A zero direction still gets one piece.
        const int pieces =
            static_cast<int>(std::min(std::max(std::ceil(reach / kRayPieceLength), 1.0f), kMostRayPieces));
        FVector2 from = origin;
        for (int i = 1; i <= pieces; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(pieces);
            const FVector2 to(origin.x + t * direction.x, origin.y + t * direction.y);
            ::b2AABB box;
            box.lowerBound.Set(std::min(from.x, to.x) - margin, std::min(from.y, to.y) - margin);
            box.upperBound.Set(std::max(from.x, to.x) + margin, std::max(from.y, to.y) + margin);
            tree.Query(&query, box);
            from = to;
        }
        for (b2Shape* s : m_rayShapes) AddRayCandidate(s, mask);
        // Shapes whose boxes in the tree may be out of date are all tested.
        for (b2Body* b : m_staleBoxBodies)
            for (b2Shape* s = b->m_shapeList; s; s = s->m_next) AddRayCandidate(s, mask);
    }
    // Body list order (newest body first), then shape order; a shape named
    // by two pieces is tested once.
    std::sort(m_rayCandidates.begin(), m_rayCandidates.end(), [](const RayCandidate& a, const RayCandidate& b) {
        return a.bodyOrder != b.bodyOrder ? a.bodyOrder > b.bodyOrder : a.shapeOrder < b.shapeOrder;
    });
    m_rayCandidates.erase(std::unique(m_rayCandidates.begin(), m_rayCandidates.end(),
                                      [](const RayCandidate& a, const RayCandidate& b) { return a.shape == b.shape; }),
                          m_rayCandidates.end());
    // The exact test: the shape's box where the solver holds its body now.
    size_t kept = 0;
    for (const RayCandidate& c : m_rayCandidates) {
        ::b2AABB box;
        c.shape->m_fixture->GetShape()->ComputeAABB(&box, c.body->m_body->GetTransform(), 0);
        // Survivors are packed to the front in place. The write position never passes the read
        // position, so no unread candidate is overwritten.
        if (rayAABBIntersect(origin, direction, ToEngine(box))) m_rayCandidates[kept++] = c;
    }
    m_rayCandidates.resize(kept);
    return true;
}

// Finds the nearest hit. When nothing is hit, the caller's hit data is left untouched.
bool b2World::RayCast(const FVector2& origin, const FVector2& direction, b2RayCastData& hit, unsigned int mask) {
    if (!CollectRayCandidates(origin, direction, mask, L"b2World::RayCast")) return false;
    const FVector2 end = origin + direction;
    float best = FLT_MAX;
    bool found = false;
    for (const RayCandidate& c : m_rayCandidates) {
        float lambda;
        FVector2 normal;
        if (!c.shape->TestSegment(c.body->GetXForm(), &lambda, &normal, origin, end, 1.0f)) continue;
        // The comparison is strict, so on equal distance the earlier candidate wins: the newer
        // body, or the earlier shape of one body.
        if (lambda < best) {
            best = lambda;
            hit.body = c.body;
            hit.shapeIndex = c.shapeIndex;
            hit.normal = normal;
            found = true;
        }
    }
    // Lambda is a fraction of the direction: from (0, 0) along (10, 0), a lambda of 0.3 gives the
    // point (3, 0).
    if (found) hit.point = FVector2(origin.x + best * direction.x, origin.y + best * direction.y);
    return found;
}

// Appends every hit to the array without clearing it and returns the number added. Hits come in
// candidate order, newest body first, not by distance.
int b2World::RayCast(const FVector2& origin, const FVector2& direction, FTArray<b2RayCastData>& hits,
                     unsigned int mask) {
    if (!CollectRayCandidates(origin, direction, mask, L"b2World::RayCast")) return 0;
    const FVector2 end = origin + direction;
    int count = 0;
    for (const RayCandidate& c : m_rayCandidates) {
        float lambda;
        FVector2 normal;
        if (!c.shape->TestSegment(c.body->GetXForm(), &lambda, &normal, origin, end, 1.0f)) continue;
        b2RayCastData data;
        data.body = c.body;
        data.shapeIndex = c.shapeIndex;
        data.point = FVector2(origin.x + lambda * direction.x, origin.y + lambda * direction.y);
        data.normal = normal;
        hits.PushBack(data);
        ++count;
    }
    return count;
}

// Replaces the solver world while the engine world and its ground object stay. It is allowed only
// when the ground is the sole body and has no shapes or joints, since nothing else is carried
// over.
bool b2World::Reset() {
    if (m_lock || m_busy > 0 || !m_world) return false;
    if (m_bodyCount != 1 || !m_groundBody || m_groundBody->m_shapeList || m_groundBody->m_jointList) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2World::Reset: the world still holds bodies\n");
        return false;
    }
    // Gravity and the ground's pose live in the solver world, so they are read before it is
    // deleted.
    const FVector2 gravity = ToEngine(m_world->GetGravity());
    const b2Vec2 groundPosition = m_groundBody->m_body->GetPosition();
    const float groundAngle = m_groundBody->m_body->GetAngle();
    m_contactManager->Clear();
    b2Delete(m_world);
    CreateSolverWorld(gravity);
    if (!m_world) return false;
    ::b2BodyDef bd;
    bd.type = b2_staticBody;
    bd.position = groundPosition;
    bd.angle = groundAngle;
    ::b2Body* ground = m_world->CreateBody(&bd);
    // The new solver body is tied to the existing ground object in both directions, so engine
    // pointers to the ground stay valid.
    ground->GetUserData().pointer = reinterpret_cast<uintptr_t>(m_groundBody);
    m_groundBody->m_body = ground;
    m_groundBody->m_xf0 = ToEngine(ground->GetTransform());
    return true;
}

void b2World::SetWarmStarting(bool flag) {
    // Stored even without a solver, so that CreateSolverWorld can apply it later.
    m_warmStarting = flag;
    if (m_world) m_world->SetWarmStarting(flag);
}

void b2World::SetContinuousPhysics(bool flag) {
    m_continuousPhysics = flag;
    if (m_world) m_world->SetContinuousPhysics(flag);
}

void b2World::SetGravity(const FVector2& gravity) {
    // A refused value leaves the present gravity in force. Gravity is kept only in the solver, so
    // without one the call has no effect.
    if (m_world && CheckWithin(gravity, kLargestMagnitude, L"b2World::SetGravity", L"gravity"))
        m_world->SetGravity(ToSolver(gravity));
}

FVector2 b2World::GetGravity() const { return m_world ? ToEngine(m_world->GetGravity()) : FVector2(0.0f, 0.0f); }

int32_t b2World::GetContactCount() const { return m_contactManager ? m_contactManager->GetTouchingCount() : 0; }

}  // namespace orvix2d
