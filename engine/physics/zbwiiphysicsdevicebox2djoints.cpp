// The device's joints: solver joints made from joint resources, their records,
// settings pushed before each step, and the destruction reports of joints and
// bodies.
#include "engine/app/entity.h"
#include "engine/core/event.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2fixedjoint.h"
#include "engine/physics/b2gearjoint.h"
#include "engine/physics/b2joint.h"
#include "engine/physics/b2mousejoint.h"
#include "engine/physics/b2prismaticjoint.h"
#include "engine/physics/b2revolutejoint.h"
#include "engine/physics/b2world.h"
#include "engine/physics/fixedjoint2d.h"
#include "engine/physics/gearjoint2d.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/sliderjoint2d.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/textdevice.h"

namespace {
// The largest force the solver takes. Resources say "no limit" with the
// largest float, which the solver would refuse; it gets this instead.
constexpr float kLargestSolverForce = 1.0e15f;

// A resource maximum of 3.4e38 comes out as 1e15, while 250 passes unchanged. AddJoint and
// UpdateResources both send motor and mouse maxima through here, so a joint has the same ceiling
// whether the value arrives at creation or later. Break forces do not pass through it.
float SolverForce(float force) { return force > kLargestSolverForce ? kLargestSolverForce : force; }

// Reads the resource's flag, not its break force, and answers false for mouse, gear and other
// kinds. The joint's SayGoodbye uses the answer to decide whether a destroyed joint is announced
// to its entities.
bool IsBreakable(const FJoint* joint) {
    if (joint->IsKindOf(FFixedJoint2D::StaticGetClass())) {
        return (static_cast<const FFixedJoint2D*>(joint)->Flags & FFixedJoint2D::FLAG_BREAKABLE) != 0;
    }
    if (joint->IsKindOf(FRevoluteJoint2D::StaticGetClass())) {
        return (static_cast<const FRevoluteJoint2D*>(joint)->Flags & FRevoluteJoint2D::FLAG_BREAKABLE) != 0;
    }
    if (joint->IsKindOf(FSliderJoint2D::StaticGetClass())) {
        return (static_cast<const FSliderJoint2D*>(joint)->Flags & FSliderJoint2D::FLAG_BREAKABLE) != 0;
    }
    return false;
}
}  // namespace

// Accepts a null entity or a negative id and does nothing, so ReportJointBroken can raise the
// event on both sides without asking which exist. An id that leads to no object, or to one that is
// not an event, is ignored too. The handler runs before this returns and may change records or
// drop references.
void ZBWiiPhysicsDeviceBox2D::RaiseEntityEvent(FEntity* entity, int32_t eventID, void* arguments) {
    if (!entity || eventID < 0) return;
    FObject* event = FObject::StaticGetObject(eventID);
    if (!event || !event->IsKindOf(FEvent::StaticGetClass())) return;
    entity->HandleEvent(static_cast<FEvent*>(event), entity, arguments);
}

// ---- records ----------------------------------------------------------------

ZBWiiPhysicsDeviceBox2D::JointRecord* ZBWiiPhysicsDeviceBox2D::FindJoint(const FJoint* joint) const {
    // SayGoodbye passes a solver joint's user data straight in, and that may be null.
    if (!joint) return nullptr;
    // The unsigned cast keeps the bucket in range for a negative index: -1 becomes 4294967295
    // before the modulo, where a signed remainder could be negative. InsertResource and
    // DropJointRecord must compute the bucket the same way, or a record ends up in a chain that is
    // not searched.
    for (JointRecord* record = m_apJointBuckets[uint32_t(joint->GetIndex()) % BUCKET_COUNT]; record;
         record = record->pNext) {
        if (record->pJoint == joint) return record;
    }
    return nullptr;
}

ZBWiiPhysicsDeviceBox2D::JointRecord* ZBWiiPhysicsDeviceBox2D::InsertResource(FJoint* joint, orvix2d::b2Joint* solverJoint) {
    JointRecord* record = m_pSpareJoints;
    if (record) {
        m_pSpareJoints = record->pNext;
    } else {
        record = new JointRecord();
    }
    // The record owns one reference until DropJointRecord releases it, so pJoint stays usable in
    // UpdateResources and in the gear search even after the joint's maker has let go.
    joint->AddRef();
    record->pJoint = joint;
    record->ChangeStamp = joint->GetResID();
    record->pSolverJoint = solverJoint;
    // Freed slots are used up before the array grows. With slots 0 to 2 filled and slot 1 dropped,
    // the next joint takes slot 1, and the one after it gets slot 3.
    if (m_FreeJointIndices.GetCount() > 0) {
        int last = m_FreeJointIndices.GetCount() - 1;
        record->Index = m_FreeJointIndices[last];
        m_FreeJointIndices.Remove(last);
        m_apJointRecords[record->Index] = record;
    } else {
        record->Index = m_apJointRecords.PushBack(record);
    }
    uint32_t bucket = uint32_t(joint->GetIndex()) % BUCKET_COUNT;
    // The new record goes to the head of its chain, so it is the first one FindJoint meets there.
    record->pNext = m_apJointBuckets[bucket];
    m_apJointBuckets[bucket] = record;
    return record;
}

void ZBWiiPhysicsDeviceBox2D::DropJointRecord(JointRecord* record) {
    // Needs pJoint, so the record has to leave its chain before its fields are cleared below.
    uint32_t bucket = uint32_t(record->pJoint->GetIndex()) % BUCKET_COUNT;
    // Walks the links rather than the records, so taking out the head of the chain needs no
    // special case.
    for (JointRecord** link = &m_apJointBuckets[bucket]; *link; link = &(*link)->pNext) {
        if (*link == record) {
            *link = record->pNext;
            break;
        }
    }
    if (record->Index >= 0 && record->Index < m_apJointRecords.GetCount()) {
        // The slot is emptied, not removed: removing it would shift the later records and make
        // their Index wrong. Loops over the array therefore have to skip null entries.
        m_apJointRecords[record->Index] = nullptr;
        m_FreeJointIndices.PushBack(record->Index);
    }
    FJoint* joint = record->pJoint;
    record->pJoint = nullptr;
    record->ChangeStamp = 0;
    record->Index = -1;
    record->pSolverJoint = nullptr;
    record->pNext = m_pSpareJoints;
    m_pSpareJoints = record;
    // Last: the release may destroy the resource.
    joint->Release();
}

// ---- joints -----------------------------------------------------------------

orvix2d::b2Body* ZBWiiPhysicsDeviceBox2D::JointBody(FEntity* entity, int body, bool* outOfRange) const {
    *outOfRange = false;
    // An entity without a record gives null with the flag left false, which AddJoint treats as a
    // side held by the world. With three bone bodies, index 2 is the last good one, 3 sets the
    // flag, and -1 asks for the entity's own body.
    EntityRecord* record = FindEntity(entity);
    if (!record) return nullptr;
    if (body < 0) return record->pBody;
    // A bone body that was not made is no body (the joint goes to the world);
    // an index beyond the entity's bone bodies is a damaged joint.
    *outOfRange = body >= record->BoneBodies.GetCount();
    return BoneBodyAt(record, body);
}

// Finds the two bodies, fills the solver definition for the joint's kind, creates the solver joint
// and records it. Returns 1 when the joint is accepted and 0 when it is refused; a refused joint
// gets no record and no extra reference.
int ZBWiiPhysicsDeviceBox2D::AddJoint(FJoint* joint) {
    if (!joint || !m_pWorld) return 0;
    FEntity* entityA = joint->GetEntity1();
    FEntity* entityB = joint->GetEntity2();
    EntityRecord* recordA = FindEntity(entityA);
    EntityRecord* recordB = FindEntity(entityB);
    // One recorded entity is enough, since the other side can be the world. With neither there is
    // nothing to hold.
    if (!recordA && !recordB) return 0;
    bool farA = false, farB = false;
    orvix2d::b2Body* bodyA = JointBody(entityA, joint->GetBone1(), &farA);
    orvix2d::b2Body* bodyB = JointBody(entityB, joint->GetBone2(), &farB);
    // Refused, not joined to the world in that body's place: the other side
    // would be pinned to the world where its maker asked for a joint between
    // two bodies, and nothing would say why.
    if (farA || farB) {
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"ZBWiiPhysicsDeviceBox2D: joint \"%hs\" names no body of entity \"%hs\" (body %d); left out.\n",
               NameOf(joint), farA ? NameOf(entityA) : NameOf(entityB), farA ? joint->GetBone1() : joint->GetBone2());
        return 0;
    }
    orvix2d::b2Body* ground = m_pWorld->GetGroundBody();
    orvix2d::b2Joint* solverJoint = nullptr;
    bool built = false;
    if (joint->IsKindOf(FFixedJoint2D::StaticGetClass())) {
        auto* fixed = static_cast<FFixedJoint2D*>(joint);
        FVector2 pA = fixed->Anchor1, pB = fixed->Anchor2;
        // One missing body is replaced by the ground body below. With both missing, the joint
        // would only tie the world to itself, so it is refused without a log line.
        if (!bodyA && !bodyB) return 0;
        // The world side takes the other side's anchor, so the two points coincide and the body is
        // held where it stands. With no first body and a second anchor of (4, 2), both anchors
        // become (4, 2).
        if (!bodyA) bodyA = ground, pA = fixed->Anchor2;
        if (!bodyB) bodyB = ground, pB = fixed->Anchor1;
        orvix2d::b2FixedJointDef def;
        def.Initialize(bodyA, bodyB, pA, pB);
        def.collideConnected = (fixed->Flags & FFixedJoint2D::FLAG_COLLIDE_CONNECTED) != 0;
        def.breakForce = fixed->BreakForce;
        solverJoint = m_pWorld->CreateJoint(&def);
        built = true;
    } else if (joint->IsKindOf(FMouseJoint2D::StaticGetClass())) {
        auto* mouse = static_cast<FMouseJoint2D*>(joint);
        orvix2d::b2MouseJointDef def;
        def.body1 = bodyA ? bodyA : ground;
        def.body2 = bodyB ? bodyB : ground;
        def.target = mouse->Target;
        def.maxForce = SolverForce(mouse->MaxForce);
        // The spring's stiffness, damping and step are fixed here, not read from the resource. In
        // Box2D a damping ratio below 1 lets the body swing slightly past the target before it
        // settles.
        def.frequencyHz = 5.0f;
        def.dampingRatio = 0.7f;
        def.timeStep = 1.0f / 60.0f;
        def.collideConnected = false;
        def.breakForce = 0.0f;
        solverJoint = m_pWorld->CreateJoint(&def);
        built = true;
    } else if (joint->IsKindOf(FRevoluteJoint2D::StaticGetClass())) {
        auto* revolute = static_cast<FRevoluteJoint2D*>(joint);
        FVector2 pA = revolute->Anchor1, pB = revolute->Anchor2;
        if (!bodyA && !bodyB) return 0;
        if (!bodyA) bodyA = ground, pA = revolute->Anchor2;
        if (!bodyB) bodyB = ground, pB = revolute->Anchor1;
        orvix2d::b2RevoluteJointDef def;
        def.Initialize(bodyA, bodyB, pA, pB);
        uint32_t flags = revolute->Flags;
        def.collideConnected = (flags & FRevoluteJoint2D::FLAG_COLLIDE_CONNECTED) != 0;
        def.enableLimit = (flags & FRevoluteJoint2D::FLAG_LIMIT) != 0;
        def.lowerAngle = revolute->LowerLimit;
        def.upperAngle = revolute->UpperLimit;
        def.enableMotor = (flags & FRevoluteJoint2D::FLAG_MOTOR) != 0;
        def.motorSpeed = revolute->MotorSettings.Speed;
        def.maxMotorTorque = SolverForce(revolute->MotorSettings.MaxTorque);
        def.breakForce = revolute->BreakForce;
        solverJoint = m_pWorld->CreateJoint(&def);
        built = true;
    } else if (joint->IsKindOf(FSliderJoint2D::StaticGetClass())) {
        auto* slider = static_cast<FSliderJoint2D*>(joint);
        FVector2 pA = slider->Anchor1, pB = slider->Anchor2;
        if (!bodyA && !bodyB) return 0;
        if (!bodyA) bodyA = ground, pA = slider->Anchor2;
        if (!bodyB) bodyB = ground, pB = slider->Anchor1;
        orvix2d::b2PrismaticJointDef def;
        // The slide direction comes from the first axis alone; the resource's second axis is not
        // read here.
        def.Initialize(bodyA, bodyB, pA, pB, slider->Axis1);
        uint32_t flags = slider->Flags;
        def.collideConnected = (flags & FSliderJoint2D::FLAG_COLLIDE_CONNECTED) != 0;
        def.enableLimit = (flags & FSliderJoint2D::FLAG_LIMIT) != 0;
        def.lowerTranslation = slider->LowerLimit;
        def.upperTranslation = slider->UpperLimit;
        def.enableMotor = (flags & FSliderJoint2D::FLAG_MOTOR) != 0;
        def.motorSpeed = slider->MotorSettings.Speed;
        // The motor settings are shared with the revolute joint, so a slider's largest force is
        // read from the field called MaxTorque.
        def.maxMotorForce = SolverForce(slider->MotorSettings.MaxTorque);
        def.breakForce = slider->BreakForce;
        solverJoint = m_pWorld->CreateJoint(&def);
        built = true;
    } else if (joint->IsKindOf(FGearJoint2D::StaticGetClass())) {
        auto* gear = static_cast<FGearJoint2D*>(joint);
        // The ground is not put in for a missing body here: a gear needs a real body on both
        // sides.
        if (!bodyA || !bodyB) return 0;
        // The revolute joints the gear couples: the last recorded ones on a
        // static first body that hold the gear's entity and body on either side.
        orvix2d::b2Joint* joint1 = nullptr;
        orvix2d::b2Joint* joint2 = nullptr;
        // The search does not stop at a match, so the highest matching slot wins. Slots are
        // reused, so that is not necessarily the joint added latest.
        for (int i = 0; i < m_apJointRecords.GetCount(); i++) {
            JointRecord* record = m_apJointRecords[i];
            if (!record || !record->pSolverJoint || !record->pJoint->IsKindOf(FRevoluteJoint2D::StaticGetClass())) {
                continue;
            }
            // Box2D's gear joint expects the static body to be the first body of each joint it
            // couples.
            if (!record->pSolverJoint->GetBody1()->IsStatic()) continue;
            const FJoint* r = record->pJoint;
            // Entity and body number must match on the same side. The entity alone would not do,
            // because the joints of a skeletal entity's set-up all name that one entity twice.
            auto holds = [r](FEntity* entity, int body) {
                return (r->GetEntity1() == entity && r->GetBone1() == body) ||
                       (r->GetEntity2() == entity && r->GetBone2() == body);
            };
            if (holds(entityA, gear->GetBone1())) joint1 = record->pSolverJoint;
            if (holds(entityB, gear->GetBone2())) joint2 = record->pSolverJoint;
        }
        // Both revolute joints must already be recorded when the gear is added, so they have to be
        // added before it.
        if (!joint1 || !joint2) return 0;
        orvix2d::b2GearJointDef def;
        def.Initialize(bodyA, bodyB);
        def.joint1 = joint1;
        def.joint2 = joint2;
        // UpdateResources negates the ratio in the same way; the two places must agree, or the
        // first ratio change would reverse the gear.
        def.ratio = -gear->Ratio;
        def.collideConnected = (gear->Flags & FGearJoint2D::FLAG_COLLIDE_CONNECTED) != 0;
        def.breakForce = 0.0f;
        solverJoint = m_pWorld->CreateJoint(&def);
        built = true;
    }
    // Kinds this device does not build (the 3D joints) are accepted as they are.
    if (!built) return 1;
    if (!solverJoint) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiPhysicsDeviceBox2D: joint \"%hs\" of entity \"%hs\" cannot be built.\n",
               NameOf(joint), NameOf(entityA ? entityA : entityB));
        return 0;
    }
    InsertResource(joint, solverJoint);
    // SayGoodbye finds its way from the solver joint back to the resource through this pointer.
    solverJoint->SetUserData(joint);
    return 1;
}

// Returns 0 for a joint that has no record, and otherwise 1 once the solver joint and the record
// are gone.
int ZBWiiPhysicsDeviceBox2D::RemoveJoint(FJoint* joint) {
    JointRecord* record = FindJoint(joint);
    if (!record) return 0;
    // Held across the removal: the world's report drops the record's
    // reference, and the report's handlers may drop the caller's, while the
    // joint is still looked up below.
    joint->AddRef();
    if (m_pWorld && record->pSolverJoint) {
        // The world reports the joint first; the report drops the record.
        m_pWorld->DestroyJoint(record->pSolverJoint);
    }
    // Looked up afresh, since the earlier pointer may by now be a recycled record. One is still
    // found when there was no world or solver joint to destroy, and it is then dropped here.
    record = FindJoint(joint);
    if (record) DropJointRecord(record);
    joint->Release();
    return 1;
}

// The answer belongs to the entities, not to this joint: if either entity carries the flag, each
// joint that names that entity reads as broken.
int ZBWiiPhysicsDeviceBox2D::IsJointBroken(FJoint* joint) {
    if (!joint) return 0;
    for (FEntity* entity : {joint->GetEntity1(), joint->GetEntity2()}) {
        if (entity && (entity->GetEntityPhysicsFlags() & FEntity::PHYSICS_JOINT_BROKEN)) return 1;
    }
    return 0;
}

// Pushes the settings marked in each resource's Changed bits into its solver joint, then clears
// the bits. A setting altered without its bit does not reach the solver. The casts to solver types
// rely on AddJoint having built the matching kind.
void ZBWiiPhysicsDeviceBox2D::UpdateResources() {
    for (int i = 0; i < m_apJointRecords.GetCount(); i++) {
        JointRecord* record = m_apJointRecords[i];
        if (!record || !record->pSolverJoint) continue;
        FJoint* joint = record->pJoint;
        orvix2d::b2Joint* solver = record->pSolverJoint;
        if (joint->IsKindOf(FFixedJoint2D::StaticGetClass())) {
            auto* fixed = static_cast<FFixedJoint2D*>(joint);
            if (fixed->Changed & FFixedJoint2D::CHANGED_BREAK_FORCE) {
                // A break force of zero is sent for a joint that is not breakable, whatever force
                // its resource holds.
                solver->SetBreakForce((fixed->Flags & FFixedJoint2D::FLAG_BREAKABLE) ? fixed->BreakForce : 0.0f);
            }
            fixed->Changed = 0;
        } else if (joint->IsKindOf(FMouseJoint2D::StaticGetClass())) {
            auto* mouse = static_cast<FMouseJoint2D*>(joint);
            auto* m = static_cast<orvix2d::b2MouseJoint*>(solver);
            if (mouse->Changed & FMouseJoint2D::CHANGED_TARGET) m->SetTarget(mouse->Target);
            if (mouse->Changed & FMouseJoint2D::CHANGED_MAX_FORCE) m->SetMaxForce(SolverForce(mouse->MaxForce));
            mouse->Changed = 0;
        } else if (joint->IsKindOf(FRevoluteJoint2D::StaticGetClass())) {
            auto* revolute = static_cast<FRevoluteJoint2D*>(joint);
            auto* r = static_cast<orvix2d::b2RevoluteJoint*>(solver);
            uint32_t changed = revolute->Changed, flags = revolute->Flags;
            if (changed & FRevoluteJoint2D::CHANGED_ANCHORS) {
                r->SetAnchor1(revolute->Anchor1);
                r->SetAnchor2(revolute->Anchor2);
            }
            if (changed & FRevoluteJoint2D::CHANGED_BREAK_FORCE) {
                r->SetBreakForce((flags & FRevoluteJoint2D::FLAG_BREAKABLE) ? revolute->BreakForce : 0.0f);
            }
            if (changed & FRevoluteJoint2D::CHANGED_LIMITS) {
                r->EnableLimit((flags & FRevoluteJoint2D::FLAG_LIMIT) != 0);
                // With the limit off, the solver keeps its old bounds. They are sent only while
                // the flag is set, so whoever turns the limit on must also raise the change bit.
                if (flags & FRevoluteJoint2D::FLAG_LIMIT) r->SetLimits(revolute->LowerLimit, revolute->UpperLimit);
            }
            if (changed & FRevoluteJoint2D::CHANGED_MOTOR) {
                r->EnableMotor((flags & FRevoluteJoint2D::FLAG_MOTOR) != 0);
                if (flags & FRevoluteJoint2D::FLAG_MOTOR) {
                    r->SetMotorSpeed(revolute->MotorSettings.Speed);
                    r->SetMaxMotorTorque(SolverForce(revolute->MotorSettings.MaxTorque));
                }
            }
            revolute->Changed = 0;
        } else if (joint->IsKindOf(FSliderJoint2D::StaticGetClass())) {
            auto* slider = static_cast<FSliderJoint2D*>(joint);
            auto* p = static_cast<orvix2d::b2PrismaticJoint*>(solver);
            uint32_t changed = slider->Changed, flags = slider->Flags;
            if (changed & FSliderJoint2D::CHANGED_BREAK_FORCE) {
                p->SetBreakForce((flags & FSliderJoint2D::FLAG_BREAKABLE) ? slider->BreakForce : 0.0f);
            }
            if (changed & FSliderJoint2D::CHANGED_LIMITS) {
                p->EnableLimit((flags & FSliderJoint2D::FLAG_LIMIT) != 0);
                if (flags & FSliderJoint2D::FLAG_LIMIT) p->SetLimits(slider->LowerLimit, slider->UpperLimit);
            }
            if (changed & FSliderJoint2D::CHANGED_MOTOR) {
                p->EnableMotor((flags & FSliderJoint2D::FLAG_MOTOR) != 0);
                if (flags & FSliderJoint2D::FLAG_MOTOR) {
                    p->SetMotorSpeed(slider->MotorSettings.Speed);
                    p->SetMaxMotorForce(SolverForce(slider->MotorSettings.MaxTorque));
                }
            }
            slider->Changed = 0;
        } else if (joint->IsKindOf(FGearJoint2D::StaticGetClass())) {
            auto* gear = static_cast<FGearJoint2D*>(joint);
            if (gear->Changed & FGearJoint2D::CHANGED_RATIO) static_cast<orvix2d::b2GearJoint*>(solver)->SetRatio(-gear->Ratio);
            gear->Changed = 0;
        }
    }
}

// Tells both entities, first then second. An entity joined to itself, as in a skeletal set-up,
// gets the event twice. The report lives on this stack frame, so a handler must not keep its
// address.
void ZBWiiPhysicsDeviceBox2D::ReportJointBroken(FJoint* joint) {
    Joint report;
    report.pJoint = joint;
    // The entities may go with the report's handlers; keep both until done.
    FEntity* a = joint->GetEntity1();
    FEntity* b = joint->GetEntity2();
    if (a) a->AddRef();
    if (b) b->AddRef();
    RaiseEntityEvent(a, FEntity::EventIDJointBroken, &report);
    RaiseEntityEvent(b, FEntity::EventIDJointBroken, &report);
    if (b) b->Release();
    if (a) a->Release();
}

// Called with a solver joint that is going away. Drops the record and its reference, and does
// nothing if the record has already gone.
void ZBWiiPhysicsDeviceBox2D::SayGoodbye(orvix2d::b2Joint* solverJoint) {
    FJoint* joint = static_cast<FJoint*>(solverJoint->GetUserData());
    JointRecord* record = FindJoint(joint);
    if (!record) return;
    // Held across the report: a handler may drop the last other reference.
    joint->AddRef();
    // The test is the flag, not the cause, so a breakable joint reported here is announced however
    // it came to be destroyed.
    if (IsBreakable(joint)) ReportJointBroken(joint);
    // A handler may have dropped the record, and dropped records are reused, so the earlier
    // pointer could now stand for another joint.
    record = FindJoint(joint);
    if (record) DropJointRecord(record);
    solverJoint->SetUserData(nullptr);
    joint->Release();
}

// Called with a solver body that is going away. The event is raised per body, so a skeletal entity
// with five bodies can get it five times.
void ZBWiiPhysicsDeviceBox2D::SayGoodbye(orvix2d::b2Body* body) {
    auto* record = static_cast<EntityRecord*>(body->GetUserData());
    if (!record) return;
    // Cleared before the event, so a second report for the same body returns at the check above
    // and is not counted twice.
    body->SetUserData(nullptr);
    if (record->pEntity) RaiseEntityEvent(record->pEntity, FEntity::EventIDBodyDestroyed, body);
    if (record->PendingBodies > 0) record->PendingBodies--;
    // A dying record is finished by its last body. With two pending, the first report leaves one
    // and the record stays; the second reaches zero, takes the record off the dying list and
    // finishes it.
    if (record->Dying && record->PendingBodies == 0) {
        for (EntityRecord** link = &m_pDyingEntities; *link; link = &(*link)->pNext) {
            if (*link == record) {
                *link = record->pNext;
                break;
            }
        }
        FinishRecord(record);
    }
}
