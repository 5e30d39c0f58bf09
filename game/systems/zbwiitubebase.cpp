/*
 * Gives a tube part its behaviour: snapping its ends to other tubes while it is moved, spreading
 * the static state along joined tubes, and showing and applying the air that flows through it. The
 * two ends are connect slots, and the inflow and outflow fields of the tube value hold the indices
 * of those slots. EventJobDone builds the tube value, a wind value with one cone per end, and the
 * emitters. During a run Tick turns the value's open ends into wind and particles, and Trigger
 * turns its flow direction into velocity for parts inside the tube.
 */
#include "game/systems/zbwiitubebase.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiidragturn.h"
#include "game/systems/zbwiitubevalue.h"

FIMPLEMENT_CLASS(ZBWiiTubeBase, ZBWiiPart)

namespace zbwiitubebase {
constexpr float kPi = 3.14159265358979323846f;
// Entity flags the modes raise once the part is placed.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// The emitter frame sits this far back inside the end.
constexpr float kEmitterBack = -0.6f;
// The suck emitter stands this far in front of the end's frame.
constexpr float kIntakeDistance = 2.0f;

// Made afresh on each call: the name table is emptied when the engine stops, so a
// name kept across runs would point at a freed entry.
FName PipeSystemName() { return FName("PipeSystem"); }
FName CursorChangeEvent() { return FName("CursorChange"); }

// Both dampings of every body changed by the step.
void StepDamping(ZBWiiPart* part, float step) {
    // The step is added to the present dampings, not set in their place, so a second call with the
    // negated step undoes the first. A part without a physics device is left as it is.
    FPhysicsDevice* device = part->GetPhysicsDevice();
    if (!device) return;
    device->SetLinearDamping(part, -1, device->GetLinearDamping(part, -1) + step);
    device->SetAngularDamping(part, -1, device->GetAngularDamping(part, -1) + step);
}

// Lets the shared chain code work on tubes without knowing their class. The casts in the other
// methods are unchecked, so these may be called just for parts that IsMember accepts. End 0 stands
// for the tube's end 1, and any other number for its end 2.
class TubeKind : public ZBWiiTubeChain::Kind {
public:
    bool IsMember(const ZBWiiPart* part) const override {
        return part && part->IsKindOf(ZBWiiTubeBase::StaticGetClass());
    }
    int GetEndSlot(const ZBWiiPart* member, int end) const override {
        const ZBWiiTubeBase* tube = static_cast<const ZBWiiTubeBase*>(member);
        return end == 0 ? tube->GetTubeSlot1() : tube->GetTubeSlot2();
    }
    int IsStatic(ZBWiiPart* member) const override { return static_cast<ZBWiiTubeBase*>(member)->IsTubeStatic(); }
    void SetStatic(ZBWiiPart* member, int on) const override { static_cast<ZBWiiTubeBase*>(member)->SetTubeStatic(on); }
};

inline bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// x is a distance along the frame's own x axis, so 0 gives the frame's origin and 2 a point in
// front of it.
inline FVector3 Point(const FMatrix4& m, float x) {
    const FVector3 local(x, 0.0f, 0.0f);
    FVector3 out;
    FtVec3TransformCoord(&out, &local, &m);
    return out;
}

inline FVector3 Axis(const FMatrix4& m) {
    const FVector3 x(1.0f, 0.0f, 0.0f);
    FVector3 out;
    // A direction takes the rotation and scale of the matrix but not its translation. The result
    // is therefore not sure to have unit length, and Trigger normalizes it before comparing
    // angles.
    FtVec3TransformNormal(&out, &x, &m);
    return out;
}

// Depth is ignored: tubes at different z still count as close when they meet in the x-y plane.
inline float Distance2D(const FVector3& a, const FVector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The rotation that turns an emitter to blow along the axis (in the plane).
FQuaternion EmitterRotation(const FVector3& axis) {
    // acos is defined from -1 to 1 and a scaled axis can exceed that, hence the clamp. Its answer
    // covers the upper half turn, so a downward axis is mirrored: (0,-1) gives pi/2, then 3 pi/2.
    float angle = std::acos(std::fmin(std::fmax(axis.x, -1.0f), 1.0f));
    if (axis.y < 0.0f) angle = 2.0f * kPi - angle;
    const FVector3 z(0.0f, 0.0f, 1.0f);
    FQuaternion q;
    // The fixed quarter turn is added to the axis angle: an axis along +x gives a turn of 90
    // degrees about z, one along +y gives 180.
    FtQuaternionRotationAxis(&q, &z, kPi / 2.0f + angle);
    return q;
}

// A cone and its record at an end, silent.
void MakeEnd(ZBWiiWindValue* wind, ZBWiiSystemValue::ConeShape** cone, ZBWiiWindValue::WindSourceData** data) {
    // The two pointers handed back are the tube's own references, which its destructor releases.
    // The cone takes its own count on the record and the wind value its own on the cone, so each
    // can outlive the other's holder.
    ZBWii2DCone shape;
    shape.SetPosition(FVector2(0.0f, 0.0f));
    shape.SetDirection(FVector2(1.0f, 0.0f));
    shape.SetRadius(ZBWiiTubeBase::CONE_RADIUS);
    shape.SetNearRadius(ZBWiiTubeBase::CONE_NEAR_RADIUS);
    shape.SetApertureAngle(ZBWiiTubeBase::CONE_APERTURE);
    *cone = new ZBWiiSystemValue::ConeShape();
    (*cone)->SetCone(shape);
    *data = new ZBWiiWindValue::WindSourceData();
    (*data)->Strength = 0.0f;
    (*cone)->SetShapeData(*data);
    wind->AddSourceShape(*cone);
}

FParticleEmitter* CloneDisabled(FParticleSystem* system, const char* source, int cluster) {
    FParticleEmitter* emitter = system->CloneEmitter(FName(source), FName(), cluster);
    if (!emitter) return nullptr;
    // The tube keeps its own reference next to the particle system's use of the emitter, and the
    // destructor gives it back. A failed clone returns null, which the users of both emitter
    // members test for.
    emitter->AddRef();
    emitter->Disable();
    return emitter;
}
}  // namespace zbwiitubebase

const ZBWiiTubeChain::Kind& ZBWiiTubeBase::TubeChain() {
    // One stateless object serves all tubes; it is built on the first call.
    static const zbwiitubebase::TubeKind kind;
    return kind;
}

ZBWiiTubeBase::ZBWiiTubeBase()
    : m_BracketPart1(-1),
      m_BracketPart2(-1),
      m_MountPart(-1),
      m_VariantPart(-1),
      m_WindTag1(-1),
      m_WindTag2(-1),
      m_TubeSlot1Transform(FMatrix4::IDENTITY),
      m_TubeSlot2Transform(FMatrix4::IDENTITY),
      m_TubeSlot1(-1),
      m_TubeSlot2(-1),
      m_pTubeValue(nullptr),
      m_PushSpeed(4.0f),
      m_pParticleSystem(nullptr),
      m_pSuckEmitter(nullptr),
      m_pBlowEmitter(nullptr),
      m_pWindValue(nullptr),
      m_pWindData1(nullptr),
      m_pWindData2(nullptr),
      m_pCone1(nullptr),
      m_pCone2(nullptr),
      m_RememberedFlow(0.0f),
      m_EmitterRefresh(1),
      m_pParticleLevel(nullptr) {
    ClearEntityFlags(zbwiitubebase::kDrawnAndTicked);
    RaiseEntityPhysicsFlags(PHYSICS_TRIGGER);
}

ZBWiiTubeBase::~ZBWiiTubeBase() {
    FtSafeRelease(m_pCone1);
    FtSafeRelease(m_pCone2);
    FtSafeRelease(m_pWindData1);
    FtSafeRelease(m_pWindData2);
    FtSafeRelease(m_pWindValue);
    FtSafeRelease(m_pSuckEmitter);
    FtSafeRelease(m_pBlowEmitter);
    FtSafeRelease(m_pParticleSystem);
    FtSafeRelease(m_pTubeValue);
    FtSafeRelease(m_pParticleLevel);
}

void ZBWiiTubeBase::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiTubeBase::PostLoad() {
    ZBWiiPart::PostLoad();
    // The level's snapshot, read back at the end of a run, rejoins tubes
    // that a neighbour hidden or destroyed during the run let go of, with
    // their brackets taken away; with every tube back, each joint of a
    // static chain shows its bracket again.
    FLevel* level = GetLevel();
    if (level && (level->GetLevelFlags() & FLevel::LEVEL_RESTORING)) UpdateBracketVisibility(IsTubeStatic());
}
void ZBWiiTubeBase::Spawned() { ZBWiiPart::Spawned(); }

void ZBWiiTubeBase::Show(int show) {
    ZBWiiPart::Show(show);
    // SetTubeSlot1 and SetTubeSlot2 add both ends under this name, so hiding a tube lets go of its
    // neighbours at both. Showing it again does not join them back here.
    if (!show) DisconnectSlotsNamed(zbwiitubebase::PipeSystemName());
}

void ZBWiiTubeBase::SetParticleSystem(FParticleSystem* system) { FtReplaceCounted(m_pParticleSystem, system); }

// ---- ends -----------------------------------------------------------------------------

void ZBWiiTubeBase::SetTubeSlot1(int tag) {
    // The member keeps the index of the slot, not its tag; the tube value's end fields and the
    // comparisons in Connect and Disconnect rely on that index.
    m_TubeSlot1 = AddConnectSlot(SLOT_JOINT, tag, zbwiitubebase::PipeSystemName(), -1);
}

void ZBWiiTubeBase::SetTubeSlot2(int tag) {
    m_TubeSlot2 = AddConnectSlot(SLOT_JOINT, tag, zbwiitubebase::PipeSystemName(), -1);
}

bool ZBWiiTubeBase::IsEndFree(int slot) const {
    // The range is tested before the state is asked for, because an end that was not set up still
    // holds -1.
    return slot >= 0 && slot < GetConnectSlotCount() && GetConnectSlotState(slot) == SLOT_FREE;
}

FMatrix4 ZBWiiTubeBase::EndToWorld(int slot) {
    // Any slot other than end 1 is taken as end 2, so the caller must pass one of the two. The
    // end's local transform comes first in the product and the part's world transform second.
    const FMatrix4& end = slot == m_TubeSlot1 ? m_TubeSlot1Transform : m_TubeSlot2Transform;
    return end * GetTransform();
}

// Answers 0 for any slot. UpdateBracketVisibility reads that as "the partner shows no bracket at
// this joint" and shows the one on its own side.
int ZBWiiTubeBase::IsBracketVisible(int) { return 0; }

void ZBWiiTubeBase::SetTubeStatic(int on) {
    if (on) {
        RaiseEntityFlags(FLAG_STATIC);
    } else {
        ClearEntityFlags(FLAG_STATIC);
    }
}

// The flag is reduced to exactly 0 or 1, so that results can be combined with a bitwise or.
int ZBWiiTubeBase::IsTubeStatic() { return (GetEntityFlags() & FLAG_STATIC) ? 1 : 0; }

void ZBWiiTubeBase::UpdateBracketVisibility(int show) {
    FModelInstance* instance = GetModelInstance();
    const int32_t brackets[2] = {m_BracketPart1, m_BracketPart2};
    const int32_t slots[2] = {m_TubeSlot1, m_TubeSlot2};
    for (int end = 0; end < 2; end++) {
        // An end whose bracket index is -1 has no bracket to switch.
        if (brackets[end] == -1) continue;
        bool shown = false;
        if (show && slots[end] >= 0) {
            ZBWiiPart* partner = GetConnectSlotPart(slots[end]);
            if (partner && partner->IsKindOf(StaticGetClass()) && partner->IsVisible()) {
                // The partner is asked about its own slot at this joint. Showing ours just when it
                // answers 0 keeps two brackets from appearing on one joint.
                shown = static_cast<ZBWiiTubeBase*>(partner)->IsBracketVisible(GetConnectSlotPartSlot(slots[end])) == 0;
            }
        }
        FModelInstance::Part* part = instance ? instance->GetPart(0, brackets[end]) : nullptr;
        if (!part) continue;
        if (shown) {
            part->RaisePartFlags(MODEL_PART_SHOWN);
        } else {
            part->ClearPartFlags(MODEL_PART_SHOWN);
        }
    }
}

// ---- snapping -------------------------------------------------------------------------

void ZBWiiTubeBase::MoveTo(const FVector2& wanted) {
    using namespace zbwiitubebase;
    // Moves the part, but first pulls the target so that one of its ends meets a free end of a
    // nearby tube. The part has not moved yet, so its ends are worked out from a transform built
    // for the wanted place. Precise moves, a missing level and a target that is not finite go
    // straight to the base class.
    FVector2 target = wanted;
    FLevel* level = GetLevel();
    if (!(m_PartFlags & PART_PRECISE_MOVE) && level && std::isfinite(wanted.x) && std::isfinite(wanted.y)) {
        // The part's transform at the target with its current rotation and scale.
        FMatrix4 scaling, rotation, translation, world;
        const FVector3& scale = GetScale();
        const FQuaternion& turn = GetRotation();
        FtMatrixScaling(&scaling, scale.x, scale.y, scale.z);
        FtMatrixRotationQuaternion(&rotation, &turn);
        FtMatrixTranslation(&translation, wanted.x, wanted.y, GetPosition().z);
        world = scaling * rotation * translation;
        const FVector3 a = Point(m_TubeSlot1Transform * world, 0.0f);
        const FVector3 b = Point(m_TubeSlot2Transform * world, 0.0f);
        const FVector3 c = Point(world, 0.0f);
        // Distances are measured from the wanted place for each tube, not from an earlier snap, so
        // when several tubes qualify the last one in entity order decides the target.
        for (int i = 0; Finite(a) && Finite(b) && i < level->GetEntityCount(); i++) {
            FEntity* entity = level->GetEntity(i);
            if (!entity || entity == this || !entity->IsKindOf(StaticGetClass())) continue;
            if ((entity->GetEntityFlags() & FLAG_DESTROYED) || !entity->IsVisible()) continue;
            ZBWiiTubeBase* other = static_cast<ZBWiiTubeBase*>(entity);
            const FMatrix4& otherWorld = other->GetTransform();
            const FVector3 origin = Point(otherWorld, 0.0f);
            // A tube whose place is not a number never compares closer.
            if (!(Distance2D(origin, c) < SNAP_REACH)) continue;
            // An end that is not free keeps 3.0 in its two distances and so enters the minimum
            // below with that value.
            float d1A = 3.0f, d1B = 3.0f, d2B = 3.0f, d2A = 3.0f;
            FVector3 p1(0.0f, 0.0f, 0.0f), p2(0.0f, 0.0f, 0.0f);
            if (other->IsEndFree(other->m_TubeSlot1)) {
                p1 = Point(other->m_TubeSlot1Transform * otherWorld, 0.0f);
                d1A = Distance2D(p1, a);
                d1B = Distance2D(p1, b);
            }
            if (other->IsEndFree(other->m_TubeSlot2)) {
                p2 = Point(other->m_TubeSlot2Transform * otherWorld, 0.0f);
                d2B = Distance2D(p2, b);
                d2A = Distance2D(p2, a);
            }
            // m is the closest of the four end pairings, and the branch within 0.001 of it is
            // taken if it is also under SNAP_DISTANCE. On a tie the earlier branch wins. With
            // distances 0.4, 0.9, 3 and 3, m is 0.4 and just the first branch can match.
            const float m = std::fmin(std::fmin(d1A, d1B), std::fmin(d2B, d2A));
            if (d1A < SNAP_DISTANCE && d1A - m < 0.001f) {
                // The whole part shifts by the gap between the two ends. With wanted (5,2), own
                // end a at (6,2) and the other end p1 at (6.2,2.1), the target becomes (5.2,2.1)
                // and the ends coincide.
                target = FVector2(wanted.x + p1.x - a.x, wanted.y + p1.y - a.y);
            } else if (d1B < SNAP_DISTANCE && d1B - m < 0.001f) {
                target = FVector2(wanted.x + p1.x - b.x, wanted.y + p1.y - b.y);
            } else if (d2B < SNAP_DISTANCE && d2B - m < 0.001f) {
                target = FVector2(wanted.x + p2.x - b.x, wanted.y + p2.y - b.y);
            } else if (d2A < SNAP_DISTANCE && d2A - m < 0.001f) {
                target = FVector2(wanted.x + p2.x - a.x, wanted.y + p2.y - a.y);
            }
        }
    }
    ZBWiiPart::MoveTo(target);
}

// ---- the static chain -----------------------------------------------------------------

int ZBWiiTubeBase::CheckStatic(FTArray<ZBWiiPart*>* visited, ZBWiiPart* from) {
    return ZBWiiTubeChain::CheckStatic(TubeChain(), this, from, visited);
}

void ZBWiiTubeBase::SetStatic(FTArray<ZBWiiPart*>* visited, ZBWiiPart* from, int on) {
    ZBWiiTubeChain::SetStatic(TubeChain(), this, from, on, visited);
}

// Looks without changing anything: the tube's own flag is asked first, then the chain beyond each
// end, and the search stops at the first static answer.
int ZBWiiTubeBase::CheckStatic() {
    int result = IsTubeStatic();
    for (int end = 0; end < 2 && !result; end++) {
        ZBWiiPart* partner = ZBWiiTubeChain::MemberAt(TubeChain(), this, end);
        if (partner) result |= ZBWiiTubeChain::FreshCheck(TubeChain(), this, partner);
    }
    return result;
}

void ZBWiiTubeBase::MountChanged() {
    // The first check covers the tube and both sides, so a static chain on one side is already
    // known when the other side is flooded.
    int on = CheckStatic();
    for (int end = 0; end < 2; end++) {
        ZBWiiPart* partner = ZBWiiTubeChain::MemberAt(TubeChain(), this, end);
        if (!partner) continue;
        on |= ZBWiiTubeChain::FreshCheck(TubeChain(), this, partner);
        ZBWiiTubeChain::Flood(TubeChain(), this, partner, on);
    }
    // The state is asked for again after the floods, so that the tube's own flag and its brackets
    // follow what the chain now says.
    const int s = CheckStatic();
    SetTubeStatic(s);
    UpdateBracketVisibility(s);
}

int ZBWiiTubeBase::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // Negative slots and a slot beyond the part's own list are refused with 0 and nothing is
    // changed; past this test the result is 1.
    if (slot < 0 || partnerSlot < 0 || slot >= GetConnectSlotCount()) return 0;
    SetConnectSlotPartSlot(slot, partnerSlot);
    // A null partner has no tag to ask for, so -1 is passed in its place.
    ConnectSlot(slot, partner, partner ? partner->GetConnectSlotTagID(partnerSlot) : -1, state);
    // Other slots do not carry the tube chain, so joining them leaves the static state alone.
    if (slot == m_TubeSlot1 || slot == m_TubeSlot2) {
        const ZBWiiTubeChain::Kind& kind = TubeChain();
        int on = 0;
        // One static side is enough to decide for all, so the search ends there. Both sides are
        // flooded afterwards, because the new joint may have tied a loose chain to a static one.
        for (int end = 0; end < 2 && !on; end++) {
            ZBWiiPart* member = ZBWiiTubeChain::MemberAt(kind, this, end);
            if (member) on |= ZBWiiTubeChain::FreshCheck(kind, this, member);
        }
        on |= IsTubeStatic();
        for (int end = 0; end < 2; end++) {
            ZBWiiPart* member = ZBWiiTubeChain::MemberAt(kind, this, end);
            if (member) ZBWiiTubeChain::Flood(kind, this, member, on);
        }
        SetTubeStatic(on);
    }
    CheckLoose();
    return 1;
}

int ZBWiiTubeBase::Disconnect(int slot) {
    ZBWiiPart::Disconnect(slot);
    const ConnectSlotData* record = GetConnectSlot(slot);
    // If the base class has left the record marked as connected, the slot is freed here. The chain
    // is looked at after this, so that the lost neighbour is not reached through this slot. The
    // record can be null for a bad index.
    if (record && record->State == SLOT_CONNECTED) ConnectSlot(slot, nullptr, -1, SLOT_FREE);
    if (slot < 0 || (slot != m_TubeSlot1 && slot != m_TubeSlot2)) return 1;
    const ZBWiiTubeChain::Kind& kind = TubeChain();
    // The tube's own flag goes into the result, so a tube that was static remains static after it
    // lets go of a neighbour.
    int on = IsTubeStatic();
    int partners = 0;
    for (int end = 0; end < 2; end++) {
        ZBWiiPart* member = ZBWiiTubeChain::MemberAt(kind, this, end);
        if (!member) continue;
        partners++;
        on |= ZBWiiTubeChain::FreshCheck(kind, this, member);
        ZBWiiTubeChain::Flood(kind, this, member, on);
    }
    // With no tube left at either end there is no joint to bracket, so both brackets are hidden
    // whatever the static state.
    if (partners == 0) {
        SetTubeStatic(IsTubeStatic());
        UpdateBracketVisibility(0);
    } else {
        const int s = on | IsTubeStatic();
        SetTubeStatic(s);
        UpdateBracketVisibility(s);
    }
    return 1;
}

// ---- air ------------------------------------------------------------------------------

void ZBWiiTubeBase::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiitubebase;
    ZBWiiPart::EventJobDone(sender, arguments);
    // A part builds its air side once.
    if (m_pTubeValue) return;
    // The names given here are the keys by which a system finds its value on the part; the tube
    // system looks for "TubeSystem". The pointer also serves as the mark that this work has been
    // done.
    m_pTubeValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiTubeValue();
    m_pTubeValue->SetSystemName(FName("TubeSystem"));
    AddSystemValue(FName("TubeSystem"), m_pTubeValue);
    m_pWindValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiWindValue();
    m_pWindValue->SetSystemName(FName("WindSystem"));
    // The cones enter the wind value as source shapes 0 and 1, for end 1 and end 2 in that order.
    MakeEnd(m_pWindValue, &m_pCone1, &m_pWindData1);
    MakeEnd(m_pWindValue, &m_pCone2, &m_pWindData2);
    AddSystemValue(FName("WindSystem"), m_pWindValue);
    m_pCone1->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    m_pCone2->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    FLevel* level = GetLevel();
    // Without a particle system both emitter pointers stay null and the tube still makes wind,
    // only without particles.
    if (!m_pParticleSystem) return;
    const int cluster = level ? level->GetClusterIndex() : 0;
    m_pBlowEmitter = CloneDisabled(m_pParticleSystem, "TubeBlowEmitter", cluster);
    m_pSuckEmitter = CloneDisabled(m_pParticleSystem, "TubeSuckEmitter", cluster);
    if (level) {
        level->AddParticleSystem(m_pParticleSystem);
        // The level is remembered and counted so that Destroyed can take the particle system out
        // of the same level it was added to.
        FtReplaceCounted(m_pParticleLevel, level);
    }
}

void ZBWiiTubeBase::UpdateWindEmitter(int force) {
    using namespace zbwiitubebase;
    // Silences both ends and then sets up the open ones again. The work is done when the flow
    // differs from the one handled last, or when force asks for it.
    if (!m_pTubeValue || !m_pCone1 || !m_pCone2) return;
    const float flow = m_pTubeValue->Flow;
    if (!force && m_RememberedFlow == flow) return;
    const int32_t tags[2] = {m_WindTag1, m_WindTag2};
    const int32_t slots[2] = {m_TubeSlot1, m_TubeSlot2};
    ZBWiiSystemValue::ConeShape* cones[2] = {m_pCone1, m_pCone2};
    ZBWiiWindValue::WindSourceData* records[2] = {m_pWindData1, m_pWindData2};
    FVector3 base[2], intake[2];
    FQuaternion rotation[2];
    FMatrix4 back;
    FtMatrixTranslation(&back, kEmitterBack, 0.0f, 0.0f);
    const FMatrix4 world = GetTransform();
    for (int k = 0; k < 2; k++) {
        // The offset is applied first, in the tag's own frame, so it runs along the end's x axis
        // whichever way the tube is turned.
        const FMatrix4 frame = back * GetTagTransform(tags[k]) * world;
        base[k] = Point(frame, 0.0f);
        // The suck emitter's point lies 2.0 in front of a frame that is 0.6 behind the tag, so it
        // ends up 1.4 in front of the tag, in the tag's units.
        intake[k] = Point(frame, kIntakeDistance);
        rotation[k] = EmitterRotation(Axis(frame));
        cones[k]->SetTransform(frame);
        // Both ends go quiet before any is switched on, so an end that is no longer open does not
        // keep blowing.
        cones[k]->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        records[k]->Strength = 0.0f;
    }
    if (m_pBlowEmitter) m_pBlowEmitter->Disable();
    if (m_pSuckEmitter) m_pSuckEmitter->Disable();
    const int32_t openOut = m_pTubeValue->OpenOutflowEnd;
    const int32_t openIn = m_pTubeValue->OpenInflowEnd;
    for (int k = 0; k < 2; k++) {
        // A negative open end means there is none. It has to be tested apart from the match,
        // because a slot that was not set up is also -1 and would compare equal.
        if (openOut < 0 || slots[k] != openOut) continue;
        records[k]->Suction = 0;
        records[k]->Strength = END_STRENGTH;
        cones[k]->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        if (m_pBlowEmitter) {
            m_pBlowEmitter->SetPosition(base[k]);
            m_pBlowEmitter->SetRotation(rotation[k]);
        }
    }
    // The emitter is switched on after it has been placed, so it does not start from its former
    // position.
    if (openOut >= 0 && m_pBlowEmitter) m_pBlowEmitter->Enable(1);
    for (int k = 0; k < 2; k++) {
        if (openIn < 0 || slots[k] != openIn) continue;
        // Suction tells the two cases apart on an otherwise equal record: 1 draws in, 0 blows out.
        records[k]->Suction = 1;
        records[k]->Strength = END_STRENGTH;
        cones[k]->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        if (m_pSuckEmitter) {
            m_pSuckEmitter->SetPosition(intake[k]);
            m_pSuckEmitter->SetRotation(rotation[k]);
        }
    }
    if (openIn >= 0 && m_pSuckEmitter) m_pSuckEmitter->Enable(1);
    m_RememberedFlow = flow;
}

void ZBWiiTubeBase::Start() {
    ZBWiiPart::Start();
    // A new run can begin with the same flow as the one remembered. The mark forces the first
    // update, which would otherwise be skipped.
    m_EmitterRefresh = 1;
    ZBWiiSystemValue::ConeShape* cones[2] = {m_pCone1, m_pCone2};
    ZBWiiWindValue::WindSourceData* records[2] = {m_pWindData1, m_pWindData2};
    for (int k = 0; k < 2; k++) {
        if (cones[k]) cones[k]->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        if (records[k]) records[k]->Strength = 0.0f;
    }
}

void ZBWiiTubeBase::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden tube returns before the refresh mark is cleared, so a forced update waits until the
    // tube is visible.
    if (!IsVisible()) return;
    UpdateWindEmitter(m_EmitterRefresh);
    m_EmitterRefresh = 0;
}

void ZBWiiTubeBase::Stop() {
    if (m_pBlowEmitter) m_pBlowEmitter->Disable();
    if (m_pSuckEmitter) m_pSuckEmitter->Disable();
    if (m_pTubeValue) {
        // -1 means no open end, which is what UpdateWindEmitter tests for.
        m_pTubeValue->OpenInflowEnd = -1;
        m_pTubeValue->OpenOutflowEnd = -1;
        m_pTubeValue->Flow = 0.0f;
    }
    ZBWiiPart::Stop();
}

void ZBWiiTubeBase::Destroyed() {
    // A tube part that goes leaves no tube joined to it.
    DisconnectSlotsNamed(zbwiitubebase::PipeSystemName());
    // The level reference is needed for this removal and is given up right after it.
    if (m_pParticleLevel && m_pParticleSystem) m_pParticleLevel->RemoveParticleSystem(m_pParticleSystem);
    FtSafeRelease(m_pParticleLevel);
    if (m_pParticleSystem) {
        // The particle system destroys the emitters, while the tube's own counts on them last
        // until its destructor.
        if (m_pBlowEmitter) m_pParticleSystem->DestroyEmitter(m_pBlowEmitter);
        if (m_pSuckEmitter) m_pParticleSystem->DestroyEmitter(m_pSuckEmitter);
    }
    ZBWiiPart::Destroyed();
}

void ZBWiiTubeBase::Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) {
    using namespace zbwiitubebase;
    // Carries another part along the tube by setting its velocity. The event must come from this
    // tube, have state 1 or 2 and name a part as the other body.
    ZBWiiPart::Trigger(sender, trigger);
    if (!trigger || !trigger->pOther || !trigger->pOther->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    if ((trigger->State != 1 && trigger->State != 2) || sender != this || !m_pTubeValue) return;
    const int32_t inflow = m_pTubeValue->InflowEnd;
    // Air has to have both a way in and a way out; a tube with no flow direction pushes nothing.
    if (inflow < 0 || m_pTubeValue->OutflowEnd < 0) return;
    const FVector3 e1 = Point(EndToWorld(m_TubeSlot1), 0.0f);
    const FVector3 e2 = Point(EndToWorld(m_TubeSlot2), 0.0f);
    // The line runs from the end where air enters to the other one, so an inflow at end 1 gives e2
    // - e1 and makes e2 the exit.
    const bool forward = inflow == m_TubeSlot1;
    FVector3 line = forward ? e2 - e1 : e1 - e2;
    const FVector3 exit = forward ? e2 : e1;
    // Ends that coincide give the flow no direction: the tube carries nothing.
    const float length = std::sqrt(line.x * line.x + line.y * line.y + line.z * line.z);
    // The negated test also catches a length that is not a number, which a plain comparison with 0
    // would let through. It guards the division below.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    const FVector3 direction = line * (1.0f / length);
    // With the starting push speed of 4.0 the part moves at 8.0.
    const float speed = m_PushSpeed * 2.0f;
    FVector3 velocity = direction * speed;
    const int32_t open = m_pTubeValue->OpenOutflowEnd;
    // Close to an open exit the part is turned to the end's own axis, so it leaves a bent tube
    // along its mouth and not along the straight line between the ends.
    if (open >= 0 && Distance2D(trigger->pOther->GetPosition(), exit) < EXIT_REACH) {
        FVector3 axis = Axis(EndToWorld(open));
        FVector3 unit;
        FtVec3Normalize(&unit, &axis);
        // The dot product of two unit vectors is the cosine of the angle between them, so the exit
        // axis is used when it does not stray too far from the flow line. Otherwise the straight
        // velocity stays.
        if (unit.x * direction.x + unit.y * direction.y + unit.z * direction.z >= EXIT_COSINE) velocity = unit * speed;
    }
    if (!Finite(velocity)) return;
    // The velocity replaces the one the part had, so repeated events hold it at this speed and do
    // not build it up.
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->SetLinearVelocity(trigger->pOther, -1, velocity);
}

// ---- pointer drag ---------------------------------------------------------------------

void ZBWiiTubeBase::PointerDragStart(const Interactive& interactive, FObject::HANDLER cursorChange,
                                     float dampingStep, bool moveCursor) {
    using namespace zbwiitubebase;
    // Begins a drag that PointerDragStop must end with the same handler and the same damping step.
    // The handler is registered by event, object and function, and the dampings are raised by a
    // relative amount, so different arguments would leave something behind.
    ZBWiiPart::InteractionStart(interactive);
    if (FEventManager* events = GetEventManager()) events->AddEventHandler(CursorChangeEvent(), this, cursorChange);
    StepDamping(this, dampingStep);
    if (moveCursor) ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_MOVE);
}

void ZBWiiTubeBase::PointerDragStop(FObject::HANDLER cursorChange, float dampingStep, FVector3* pointerTarget) {
    using namespace zbwiitubebase;
    if (FEventManager* events = GetEventManager()) events->RemoveEventHandler(CursorChangeEvent(), this, cursorChange);
    // The target is optional; a caller that keeps none passes null.
    if (pointerTarget) *pointerTarget = FVector3(0.0f, 0.0f, 0.0f);
    ClearPartFlags(PART_OPERATED);
    // The negated step takes off what PointerDragStart put on.
    StepDamping(this, -dampingStep);
}
