/*
 * Gives a steam part its pipe ends and what hangs on them: snapping, the static chain, brackets
 * and the steam that escapes from an open end. AddPipeSlot grows parallel lists, so one index k
 * names the connect slot, bracket, wind cone, emitter and timer of the same end. Connect,
 * Disconnect and MountChanged work out whether the chain of joined parts is static and pass the
 * answer on through ZBWiiTubeChain. During a run ZBWiiSteam writes the pressure into the steam
 * value made in EventJobDone, and Tick reads it there to drive the cone and particles of each free
 * end.
 */
#include "game/systems/zbwiisteampipebase.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/systems/zbwiisteamvalue.h"

FIMPLEMENT_CLASS(ZBWiiSteamPipeBase, ZBWiiPart)

namespace zbwiisteampipebase {
constexpr float kPi = 3.14159265358979323846f;
// Entity flags the modes raise once the part is placed.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// The emitter frame sits this far back inside the pipe end.
constexpr float kEmitterBack = -0.4f;

// Made afresh each time: names do not outlive an engine run, and a process
// may run the engine more than once.
inline FName SteamSystemName() { return FName("SteamSystem"); }
inline FName WindSystemName() { return FName("WindSystem"); }

// Lets the shared chain code work on steam parts. The casts below do no check of their own, so a
// part has to pass IsMember before the other methods are asked.
class PipeKind : public ZBWiiTubeChain::Kind {
public:
    bool IsMember(const ZBWiiPart* part) const override {
        return part && part->IsKindOf(ZBWiiSteamPipeBase::StaticGetClass());
    }
    int GetEndCount(const ZBWiiPart* member) const override {
        return static_cast<const ZBWiiSteamPipeBase*>(member)->GetPipeSlotCount();
    }
    int GetEndSlot(const ZBWiiPart* member, int end) const override {
        return static_cast<const ZBWiiSteamPipeBase*>(member)->GetPipeSlot(end);
    }
    int IsStatic(ZBWiiPart* member) const override { return static_cast<ZBWiiSteamPipeBase*>(member)->IsPipeStatic(); }
    void SetStatic(ZBWiiPart* member, int on) const override {
        static_cast<ZBWiiSteamPipeBase*>(member)->SetPipeStatic(on);
    }
};

inline bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline FVector3 Origin(const FMatrix4& m) {
    const FVector3 zero(0.0f, 0.0f, 0.0f);
    FVector3 out;
    FtVec3TransformCoord(&out, &zero, &m);
    return out;
}

// z is ignored, so parts at different depths can still snap in the plane.
inline float Distance2D(const FVector3& a, const FVector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The rotation about z that turns +x onto the axis (in the plane).
FQuaternion EmitterRotation(const FMatrix4& frame) {
    const FVector3 x(1.0f, 0.0f, 0.0f);
    FVector3 axis;
    FtVec3TransformNormal(&axis, &x, &frame);
    // The clamp keeps acos inside its domain when rounding or scale makes the axis longer than 1.
    // acos alone yields only 0 to pi, so an axis pointing down is mirrored: for (0, -1) it gives
    // pi / 2, and 2 * pi - pi / 2 = 3 * pi / 2 is the wanted turn.
    float angle = std::acos(std::fmin(std::fmax(axis.x, -1.0f), 1.0f));
    if (axis.y < 0.0f) angle = 2.0f * kPi - angle;
    const FVector3 z(0.0f, 0.0f, 1.0f);
    FQuaternion q;
    FtQuaternionRotationAxis(&q, &z, angle);
    return q;
}

// Switches a slot's cone off.
inline void Silence(ZBWiiSystemValue::ConeShape* cone, ZBWiiWindValue::WindSourceData* data) {
    // Only SHAPE_REACHED goes; SHAPE_ACTIVE, raised in AddPipeSlot, stays, so Tick can bring the
    // cone back by raising the one flag.
    if (cone) cone->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    if (data) data->Strength = 0.0f;
}
}  // namespace zbwiisteampipebase

const ZBWiiTubeChain::Kind& ZBWiiSteamPipeBase::PipeChain() {
    static const zbwiisteampipebase::PipeKind kind;
    return kind;
}

ZBWiiSteamPipeBase::ZBWiiSteamPipeBase()
    : m_MountPart(-1),
      m_pSteamValue(nullptr),
      m_pParticleSystem(nullptr),
      m_pWindValue(nullptr),
      m_pParticleLevel(nullptr) {
    m_aBracketParts.SetGrow(8);
    m_aPipeSlotTransforms.SetGrow(8);
    m_aPipeSlots.SetGrow(8);
    m_aEmitTimers.SetGrow(8);
    m_apEmitters.SetGrow(8);
    ClearEntityFlags(zbwiisteampipebase::kDrawnAndTicked);
}

ZBWiiSteamPipeBase::~ZBWiiSteamPipeBase() {
    // The emitters must go while the particle system is still held, so this loop runs before the
    // system is released. The Release in it pairs with the AddRef in AddPipeSlot.
    for (int k = 0; k < m_apEmitters.GetCount(); k++) {
        FParticleEmitter* emitter = m_apEmitters[k];
        if (!emitter) continue;
        if (m_pParticleSystem) m_pParticleSystem->DestroyEmitter(emitter);
        emitter->Release();
    }
    m_apEmitters.Empty(0);
    m_aEmitTimers.Empty(0);
    FtSafeRelease(m_pParticleSystem);
    FtSafeRelease(m_pSteamValue);
    FtSafeRelease(m_pWindValue);
    FtSafeRelease(m_pParticleLevel);
    m_aBracketParts.Empty(0);
    m_aPipeSlotTransforms.Empty(0);
    m_aPipeSlots.Empty(0);
}

void ZBWiiSteamPipeBase::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiSteamPipeBase::PostLoad() {
    ZBWiiPart::PostLoad();
    // The level's snapshot, read back at the end of a run, rejoins pipes
    // that a neighbour hidden or destroyed during the run let go of, with
    // their brackets taken away; with every pipe back, each joint of a
    // static chain shows its bracket again.
    FLevel* level = GetLevel();
    if (level && (level->GetLevelFlags() & FLevel::LEVEL_RESTORING)) UpdateBracketVisibility(IsPipeStatic());
}
void ZBWiiSteamPipeBase::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiSteamPipeBase::Show(int show) { ZBWiiPart::Show(show); }
void ZBWiiSteamPipeBase::Start() { ZBWiiPart::Start(); }

// Has to be set before the first AddPipeSlot: each emitter is cloned from the system held at that
// moment, and the destructor asks the system it then holds to destroy them.
void ZBWiiSteamPipeBase::SetParticleSystem(FParticleSystem* system) { FtReplaceCounted(m_pParticleSystem, system); }

// ---- pipe slots -----------------------------------------------------------------------

int ZBWiiSteamPipeBase::AddPipeSlot(int tag, int bracketPart) {
    using namespace zbwiisteampipebase;
    // Connect slot and bracket go in as a pair, with -1 as the bracket of an end that has none.
    // The slot transforms are not filled here, which is why their readers check that list's own
    // length.
    const int slot = AddConnectSlot(SLOT_JOINT, tag, SteamSystemName(), -1);
    m_aPipeSlots.PushBack(slot);
    m_aBracketParts.PushBack(bracketPart);
    // The slot's steam cone, silent, as source shape k of the wind value.
    if (!m_pWindValue) {
        m_pWindValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiWindValue();
        m_pWindValue->SetSystemName(WindSystemName());
    }
    ZBWii2DCone shape;
    shape.SetPosition(FVector2(0.0f, 0.0f));
    // The cone points along its own +x and Tick only gives it a transform, so the x axis of that
    // frame decides where the steam blows.
    shape.SetDirection(FVector2(1.0f, 0.0f));
    shape.SetRadius(CONE_RADIUS);
    shape.SetNearRadius(CONE_NEAR_RADIUS);
    shape.SetApertureAngle(CONE_APERTURE);
    ZBWiiSystemValue::ConeShape* cone = new ZBWiiSystemValue::ConeShape();
    cone->SetCone(shape);
    ZBWiiWindValue::WindSourceData* data = new ZBWiiWindValue::WindSourceData();
    data->Strength = 0.0f;
    cone->SetShapeData(data);
    data->Release();
    m_pWindValue->AddSourceShape(cone);
    cone->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    cone->Release();
    // Its emitter; the list keeps one entry per pipe slot, null without a
    // particle system, so entry k is always pipe slot k's.
    FParticleEmitter* emitter = nullptr;
    if (m_pParticleSystem) {
        FLevel* level = GetLevel();
        m_pParticleSystem->Lock();
        emitter = m_pParticleSystem->CloneEmitter(FName("SteamPipeDefaultSteamEmitter"), FName(),
                                                  level ? level->GetClusterIndex() : 0);
        if (emitter) {
            emitter->AddRef();
            emitter->Disable();
        }
        m_pParticleSystem->Unlock();
    }
    m_apEmitters.PushBack(emitter);
    m_aEmitTimers.PushBack(0.0f);
    return slot;
}

int ZBWiiSteamPipeBase::GetPipeSlot(int k) const { return k >= 0 && k < m_aPipeSlots.GetCount() ? m_aPipeSlots[k] : -1; }

int ZBWiiSteamPipeBase::GetBracketPart(int k) const {
    return k >= 0 && k < m_aBracketParts.GetCount() ? m_aBracketParts[k] : -1;
}

int ZBWiiSteamPipeBase::FindPipeSlot(int slot) const {
    for (int k = 0; slot >= 0 && k < m_aPipeSlots.GetCount(); k++) {
        if (m_aPipeSlots[k] == slot) return k;
    }
    return -1;
}

bool ZBWiiSteamPipeBase::IsPipeSlotFree(int k) const {
    const int slot = GetPipeSlot(k);
    return slot >= 0 && slot < GetConnectSlotCount() && GetConnectSlotState(slot) == SLOT_FREE;
}

bool ZBWiiSteamPipeBase::GetPipeSlotTransform(int k, FMatrix4* out) const {
    if (k < 0 || k >= m_aPipeSlotTransforms.GetCount()) return false;
    if (out) *out = m_aPipeSlotTransforms[k];
    return true;
}

bool ZBWiiSteamPipeBase::GetPipeSlotWorldPoint(int k, FVector3* out) {
    FMatrix4 end;
    if (!GetPipeSlotTransform(k, &end)) return false;
    if (out) *out = zbwiisteampipebase::Origin(end * GetTransform());
    return true;
}

// Answering 0 makes a joined partner show its own bracket, since UpdateBracketVisibility shows one
// where the partner reports none.
int ZBWiiSteamPipeBase::IsBracketVisible(int) { return 0; }

void ZBWiiSteamPipeBase::SetPipeStatic(int on) {
    if (on) {
        RaiseEntityFlags(FLAG_STATIC);
    } else {
        ClearEntityFlags(FLAG_STATIC);
    }
}

int ZBWiiSteamPipeBase::IsPipeStatic() { return (GetEntityFlags() & FLAG_STATIC) ? 1 : 0; }

// With show at 0 every bracket is hidden. Otherwise a bracket appears only at a slot joined to
// another steam part that reports no visible bracket for the joint, so a free end, or one joined
// to some other kind of part, shows none.
void ZBWiiSteamPipeBase::UpdateBracketVisibility(int show) {
    FModelInstance* instance = GetModelInstance();
    for (int k = 0; k < m_aPipeSlots.GetCount(); k++) {
        const int32_t bracket = GetBracketPart(k);
        if (bracket == -1) continue;
        bool shown = false;
        if (show) {
            const int slot = m_aPipeSlots[k];
            ZBWiiPart* partner = GetConnectSlotPart(slot);
            // The partner's own visibility is not asked: a joint of a static
            // chain shows the bracket of exactly one of its two parts.
            if (partner && partner->IsKindOf(StaticGetClass())) {
                shown = static_cast<ZBWiiSteamPipeBase*>(partner)->IsBracketVisible(GetConnectSlotPartSlot(slot)) == 0;
            }
        }
        FModelInstance::Part* part = instance ? instance->GetPart(0, bracket) : nullptr;
        if (!part) continue;
        if (shown) {
            part->RaisePartFlags(MODEL_PART_SHOWN);
        } else {
            part->ClearPartFlags(MODEL_PART_SHOWN);
        }
    }
}

// ---- snapping -------------------------------------------------------------------------

void ZBWiiSteamPipeBase::MoveTo(const FVector2& wanted) {
    using namespace zbwiisteampipebase;
    FVector2 target = wanted;
    FLevel* level = GetLevel();
    // Snapping is skipped for precise moves and for a target that is not finite; the wanted place
    // then goes to the base unchanged.
    if (!(m_PartFlags & PART_PRECISE_MOVE) && level && std::isfinite(wanted.x) && std::isfinite(wanted.y)) {
        // The part's transform at the target with its current rotation and scale.
        FMatrix4 scaling, rotation, translation;
        const FVector3& scale = GetScale();
        const FQuaternion& turn = GetRotation();
        FtMatrixScaling(&scaling, scale.x, scale.y, scale.z);
        FtMatrixRotationQuaternion(&rotation, &turn);
        FtMatrixTranslation(&translation, wanted.x, wanted.y, GetPosition().z);
        // Built by hand because the part has not moved yet: its ends must be measured where it
        // would stand, not where it stands now.
        const FMatrix4 world = scaling * rotation * translation;
        const FVector3 c = Origin(world);
        for (int e = 0; Finite(c) && e < level->GetEntityCount(); e++) {
            FEntity* entity = level->GetEntity(e);
            if (!entity || entity == this || !entity->IsKindOf(StaticGetClass())) continue;
            if ((entity->GetEntityFlags() & FLAG_DESTROYED) || !entity->IsVisible()) continue;
            ZBWiiSteamPipeBase* other = static_cast<ZBWiiSteamPipeBase*>(entity);
            const FMatrix4& otherWorld = other->GetTransform();
            // A part whose place is not a number never compares closer.
            if (!(Distance2D(Origin(otherWorld), c) < SNAP_REACH)) continue;
            bool found = false;
            float best = SNAP_DISTANCE;
            // bestP is this part's end and bestQ the free end it meets; the target is shifted by
            // their difference. Wanted at (10, 0) with p = (12, 0) and q = (12.3, 0.1), and that
            // gap within SNAP_DISTANCE, the part goes to (10.3, 0.1), which puts p on q.
            FVector3 bestP(0.0f, 0.0f, 0.0f), bestQ(0.0f, 0.0f, 0.0f);
            for (int i = 0; i < m_aPipeSlotTransforms.GetCount() && i < m_aPipeSlots.GetCount(); i++) {
                const FVector3 p = Origin(m_aPipeSlotTransforms[i] * world);
                for (int j = 0; j < other->m_aPipeSlots.GetCount(); j++) {
                    FMatrix4 end;
                    if (!other->IsPipeSlotFree(j) || !other->GetPipeSlotTransform(j, &end)) continue;
                    const FVector3 q = Origin(end * otherWorld);
                    const float d = Distance2D(q, p);
                    // Of equal distances the later pair wins.
                    if (d < SNAP_DISTANCE && d <= best) {
                        found = true;
                        best = d;
                        bestP = p;
                        bestQ = q;
                    }
                }
            }
            // Each later matching part replaces the target; distances are
            // always measured at the wanted place.
            if (found) target = FVector2(wanted.x + bestQ.x - bestP.x, wanted.y + bestQ.y - bestP.y);
        }
    }
    ZBWiiPart::MoveTo(target);
}

// ---- the static chain -----------------------------------------------------------------

int ZBWiiSteamPipeBase::CheckStatic(FTArray<ZBWiiPart*>* visited, ZBWiiPart* from) {
    return ZBWiiTubeChain::CheckStatic(PipeChain(), this, from, visited);
}

void ZBWiiSteamPipeBase::SetStatic(FTArray<ZBWiiPart*>* visited, ZBWiiPart* from, int on) {
    ZBWiiTubeChain::SetStatic(PipeChain(), this, from, on, visited);
}

// Answers whether the part counts as static now, by its own state or because the chain behind one
// of its pipe slots does. The loop ends at the first hit. The result is only returned;
// MountChanged is what stores it.
int ZBWiiSteamPipeBase::CheckStatic() {
    int result = IsPipeStatic();
    for (int k = 0; k < m_aPipeSlots.GetCount() && !result; k++) {
        ZBWiiPart* partner = ZBWiiTubeChain::MemberAt(PipeChain(), this, k);
        if (partner) result |= ZBWiiTubeChain::FreshCheck(PipeChain(), this, partner);
    }
    return result;
}

void ZBWiiSteamPipeBase::MountChanged() {
    int on = CheckStatic();
    for (int k = 0; k < m_aPipeSlots.GetCount(); k++) {
        ZBWiiPart* partner = ZBWiiTubeChain::MemberAt(PipeChain(), this, k);
        if (!partner) continue;
        on |= ZBWiiTubeChain::FreshCheck(PipeChain(), this, partner);
        ZBWiiTubeChain::Flood(PipeChain(), this, partner, on);
    }
    // Asked again after the floods, because flags around this part may have changed; its own flag
    // and its brackets then follow the same answer.
    const int s = CheckStatic();
    SetPipeStatic(s);
    UpdateBracketVisibility(s);
}

int ZBWiiSteamPipeBase::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // A refused connection returns 0 before anything is written, so the slots stay as they were.
    if (!IsVisible() || !partner || !partner->IsVisible()) return 0;
    if (slot < 0 || slot >= GetConnectSlotCount() || partnerSlot < 0 || partnerSlot >= partner->GetConnectSlotCount()) {
        return 0;
    }
    SetConnectSlotPartSlot(slot, partnerSlot);
    ConnectSlot(slot, partner, partner->GetConnectSlotTagID(partnerSlot), state);
    const ZBWiiTubeChain::Kind& kind = PipeChain();
    int on = 0;
    // Finding the state and spreading it take two passes. If slot 0 leads to a loose pipe and slot
    // 1 to a static one, the first pass ends with on = 1 and only then do both sides receive 1;
    // flooding at once would give the first side 0. The new joint is already in place, so its
    // partner counts too.
    for (int k = 0; k < m_aPipeSlots.GetCount() && !on; k++) {
        ZBWiiPart* member = ZBWiiTubeChain::MemberAt(kind, this, k);
        if (member) on |= ZBWiiTubeChain::FreshCheck(kind, this, member);
    }
    on |= IsPipeStatic();
    for (int k = 0; k < m_aPipeSlots.GetCount(); k++) {
        ZBWiiPart* member = ZBWiiTubeChain::MemberAt(kind, this, k);
        if (member) ZBWiiTubeChain::Flood(kind, this, member, on);
    }
    SetPipeStatic(on);
    CheckLoose();
    return 1;
}

int ZBWiiSteamPipeBase::Disconnect(int slot) {
    ZBWiiPart::Disconnect(slot);
    const ConnectSlotData* record = GetConnectSlot(slot);
    // Frees the slot if the base call left it connected; otherwise the chain below could still
    // count the old partner.
    if (record && record->State == SLOT_CONNECTED) ConnectSlot(slot, nullptr, -1, SLOT_FREE);
    // Whatever the slot was (a machine's logic slot too), the chain is recomputed.
    const ZBWiiTubeChain::Kind& kind = PipeChain();
    int on = IsPipeStatic();
    int partners = 0;
    for (int k = 0; k < m_aPipeSlots.GetCount(); k++) {
        ZBWiiPart* member = ZBWiiTubeChain::MemberAt(kind, this, k);
        if (!member) continue;
        partners++;
        on |= ZBWiiTubeChain::FreshCheck(kind, this, member);
        ZBWiiTubeChain::Flood(kind, this, member, on);
    }
    // With no neighbour left there is no joint to hold, so every bracket goes and the static flag
    // just follows the part's own state.
    if (partners == 0) {
        SetPipeStatic(IsPipeStatic());
        UpdateBracketVisibility(0);
    } else {
        const int s = on | IsPipeStatic();
        SetPipeStatic(s);
        UpdateBracketVisibility(s);
    }
    return 1;
}

// ---- steam ----------------------------------------------------------------------------

void ZBWiiSteamPipeBase::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiisteampipebase;
    ZBWiiPart::EventJobDone(sender, arguments);
    // A part builds its steam side once.
    if (m_pSteamValue) return;
    // Registered under the system's name, this value is what ZBWiiSteam::Start looks up; a part
    // without it stays out of the networks.
    m_pSteamValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiSteamValue();
    m_pSteamValue->SetSystemName(SteamSystemName());
    AddSystemValue(SteamSystemName(), m_pSteamValue);
    // AddPipeSlot has usually made the wind value already; a part without pipe slots gets an empty
    // one here.
    if (!m_pWindValue) {
        m_pWindValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiWindValue();
        m_pWindValue->SetSystemName(WindSystemName());
    }
    AddSystemValue(WindSystemName(), m_pWindValue);
    FLevel* level = GetLevel();
    if (m_pParticleSystem && level) {
        level->AddParticleSystem(m_pParticleSystem);
        // The level is kept, counted, so that Destroyed takes the particle system out of the same
        // level it was added to here.
        FtReplaceCounted(m_pParticleLevel, level);
    }
}

ZBWiiSystemValue::ConeShape* ZBWiiSteamPipeBase::GetCone(int k) const {
    // Source shape k belongs to pipe slot k, because AddPipeSlot adds one cone per slot in the
    // same order. The kind is checked before the static cast, so a shape of another kind gives
    // null.
    ZBWiiSystemValue::Shape* shape = m_pWindValue ? m_pWindValue->GetSourceShape(k) : nullptr;
    return shape && shape->GetType() == ZBWiiSystemValue::KIND_CONE ? static_cast<ZBWiiSystemValue::ConeShape*>(shape)
                                                                     : nullptr;
}

ZBWiiWindValue::WindSourceData* ZBWiiSteamPipeBase::GetWindData(int k) const {
    ZBWiiSystemValue::ConeShape* cone = GetCone(k);
    return cone ? dynamic_cast<ZBWiiWindValue::WindSourceData*>(cone->GetShapeData()) : nullptr;
}

FParticleEmitter* ZBWiiSteamPipeBase::GetEmitter(int k) const {
    return k >= 0 && k < m_apEmitters.GetCount() ? m_apEmitters[k] : nullptr;
}

float ZBWiiSteamPipeBase::GetEmitTimer(int k) const {
    return k >= 0 && k < m_aEmitTimers.GetCount() ? m_aEmitTimers[k] : 0.0f;
}

void ZBWiiSteamPipeBase::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiisteampipebase;
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!m_pSteamValue) return;
    const float pressure = m_pSteamValue->Pressure;
    // A pressure that is not a number or infinite lets no steam out.
    const bool pressed = std::isfinite(pressure) && pressure > LEAST_PRESSURE;
    // A valve counts as closed here by its volume, while ZBWiiSteam::TickSystem goes by its
    // diameter. Whatever closes a valve has to lower both, or the network's leak and the visible
    // steam disagree.
    const bool closedValve = m_pSteamValue->Volume < VALVE_OPEN_VOLUME &&
                             ZBWiiClassLookup::IsExactly(this, ZBWiiClassLookup::STEAM_PIPE_VALVE);
    FLevel* level = GetLevel();
    const int buffer = level ? level->GetClusterIndex() : 0;
    FParticleCluster* cluster = m_pParticleSystem ? m_pParticleSystem->GetCluster(0) : nullptr;
    for (int k = 0; k < m_aPipeSlots.GetCount(); k++) {
        ZBWiiSystemValue::ConeShape* cone = GetCone(k);
        ZBWiiWindValue::WindSourceData* data = GetWindData(k);
        FParticleEmitter* emitter = GetEmitter(k);
        if (!IsPipeSlotFree(k) || !pressed) {
            // With the timer back at 0, the next escape of steam spawns its first particle at
            // once, in the first step where dt is above 0.
            if (k < m_aEmitTimers.GetCount()) m_aEmitTimers[k] = 0.0f;
            Silence(cone, data);
            if (emitter) emitter->Disable();
            continue;
        }
        if (closedValve) {
            // A closed valve keeps its timer, so on opening the particle rhythm goes on where it
            // stopped.
            Silence(cone, data);
            continue;
        }
        FMatrix4 back;
        FtMatrixTranslation(&back, kEmitterBack, 0.0f, 0.0f);
        // Read from left to right: the shift along the slot's own x axis comes first, then the
        // tag's place in the part, then the part's place in the level. Another order would shift
        // along the part's or the level's axis instead.
        const FMatrix4 frame = back * GetTagTransform(GetConnectSlotTagID(m_aPipeSlots[k])) * GetTransform();
        if (cone) {
            cone->SetTransform(frame);
            cone->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        }
        if (data) data->Strength = STRENGTH_PER_PRESSURE * pressure;
        if (!emitter) continue;
        // The emitter is placed but never enabled: its particles come only
        // from the spawn below.
        emitter->SetPosition(Origin(frame));
        emitter->SetRotation(EmitterRotation(frame));
        if (!cluster || k >= m_aEmitTimers.GetCount()) continue;
        // Pressure sets the pace: the timer runs down from EMIT_INTERVAL in EMIT_INTERVAL *
        // EMIT_RATE / pressure units of dt, so doubling the pressure halves the wait between
        // particles.
        m_aEmitTimers[k] -= dt * pressure / EMIT_RATE;
        if (m_aEmitTimers[k] < 0.0f) {
            // Set, not added to, so a long dt yields one particle per slot and step rather than a
            // burst.
            m_aEmitTimers[k] = EMIT_INTERVAL;
            cluster->Lock();
            cluster->SpawnParticle(emitter, nullptr, buffer);
            cluster->Unlock();
        }
    }
}

void ZBWiiSteamPipeBase::Stop() {
    using namespace zbwiisteampipebase;
    if (m_pParticleSystem) {
        FLevel* level = GetLevel();
        // Clears the steam already in the air; the loops below only reset what would make new
        // steam.
        m_pParticleSystem->DestroyAllParticles(level ? level->GetClusterIndex() : 0);
    }
    for (int k = 0; k < m_apEmitters.GetCount(); k++) {
        if (m_apEmitters[k]) m_apEmitters[k]->Disable();
    }
    for (int k = 0; k < m_aEmitTimers.GetCount(); k++) m_aEmitTimers[k] = 0.0f;
    // Without this a cone would keep its last strength and SHAPE_REACHED after the run, since
    // otherwise only Tick changes them.
    for (int k = 0; k < m_aPipeSlots.GetCount(); k++) Silence(GetCone(k), GetWindData(k));
    ZBWiiPart::Stop();
}

void ZBWiiSteamPipeBase::Destroyed() {
    // Uses the level remembered in EventJobDone rather than GetLevel. If the system was not added
    // there, m_pParticleLevel is null and nothing is removed.
    if (m_pParticleLevel && m_pParticleSystem) m_pParticleLevel->RemoveParticleSystem(m_pParticleSystem);
    FtSafeRelease(m_pParticleLevel);
    ZBWiiPart::Destroyed();
}
