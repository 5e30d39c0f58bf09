#include "game/parts/zbwiicable.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/math/matrix4.h"
#include "engine/system/textdevice.h"
#include "game/parts/zbwiiclasslookup.h"

FIMPLEMENT_CLASS(ZBWiiCable, ZBWiiPart)

const float ZBWiiCable::ms_fLength = 5.4f;
const float ZBWiiCable::ms_fSegmentLength = ZBWiiCable::ms_fLength / 6.0f;
const float ZBWiiCable::ms_fLengthInv = 1.0f / ZBWiiCable::ms_fLength;
const float ZBWiiCable::ms_fSegmentLengthSq = ZBWiiCable::ms_fSegmentLength * ZBWiiCable::ms_fSegmentLength;

namespace zbwiicable {
// Entity flags the cable starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = 0x100000 | 0x200000;
// Ticked in every level state once ticked at all; PreDraw; the tick under the lock.
constexpr uint32_t kAlwaysTicked = FEntity::FLAG_STATIC | FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE |
                                   FEntity::FLAG_TICK_RUN | FEntity::FLAG_LOCK_TICK;
// How near a free socket's point a plug must be put to go into it.
constexpr float kPlugReach = 0.4f;
// Below this height the plug hangs beside its part instead of under it.
constexpr float kLowestHang = 0.2f;
// Bytes of a stored knot: two words and nine floats.
constexpr uint32_t kKnotBytes = 44;
// Names are made afresh: a name kept across engine runs would not survive
// the name table's reset.
FName SlotName() { return FName("Cable"); }
bool Finite(const FVector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
// The image of the origin under the part's tag (none when negative), then
// its world transform.
FVector3 TagPoint(ZBWiiPart* part, int32_t tag) {
    const FMatrix4 world = part->GetTransform();
    FMatrix4 placed = world;
    if (tag >= 0) {
        const FMatrix4 local = part->GetTagTransform(tag);
        FtMatrixMultiply(&placed, &local, &world);
    }
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 point;
    FtVec3TransformCoord(&point, &origin, &placed);
    return point;
}
// Where the part's tag lies relative to the part (its model's transform only).
FVector2 TagOffset(ZBWiiPart* part, int32_t tag) {
    const FMatrix4 local = part->GetTagTransform(tag);
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 point;
    FtVec3TransformCoord(&point, &origin, &local);
    return FVector2(point.x, point.y);
}
// Parts whose plug hangs to their left near the floor.
bool HangsLeft(const ZBWiiPart* part) {
    return ZBWiiClassLookup::IsExactly(part, ZBWiiClassLookup::ELECTRIC_MOTOR) ||
           ZBWiiClassLookup::IsExactly(part, ZBWiiClassLookup::POWER_DISTRIBUTION) ||
           ZBWiiClassLookup::IsExactly(part, ZBWiiClassLookup::GRAVITY_MACHINE);
}
}  // namespace zbwiicable

ZBWiiCable::ZBWiiCable()
    : m_MaximumLength(5.0f),
      m_EndSlot(-1),
      m_PlugSlot(-1),
      m_AttachedEnds(0),
      m_Fixed(0),
      m_StartPoint(0.0f, 0.0f, 0.0f),
      m_EndPoint(0.0f, 0.0f, 0.0f),
      m_Spline(256),
      m_Gravity(0.0f, 0.0f, 0.0f),
      m_pCableShader(nullptr),
      m_MeshPart(-1),
      m_ElapsedTime(0.0f) {
    using namespace zbwiicable;
    for (int i = 0; i < POINT_COUNT; i++) {
        m_aPoints[i] = FVector3(0.0f, 0.0f, 0.0f);
        m_aPreviousPoints[i] = FVector3(0.0f, 0.0f, 0.0f);
    }
    for (FVector3& point : m_aCrossSection) point = FVector3(0.0f, 0.0f, 0.0f);
    Flags &= ~kDrawnAndTicked;
    Flags |= kAlwaysTicked;
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 10.0f);
    m_Highlight.Scale = FVector3(0.0f, 0.0f, 0.0f);
    m_EndSlot = AddConnectSlot(SLOT_PLUG, -1, SlotName(), -1);
    const JobEntry entries[] = {
        {"Cable", "PowerPlugModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "CableDesc", &m_pDescription, nullptr},
        {"Cable", "CableShader", reinterpret_cast<FObject**>(&m_pCableShader), FShader::StaticGetClass()},
    };
    QueueJob(entries, 3);
}

ZBWiiCable::~ZBWiiCable() { FtSafeRelease(m_pCableShader); }

// ---- life ----------------------------------------------------------------------------

void ZBWiiCable::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiCable::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiCable::Start() { ZBWiiPart::Start(); }
void ZBWiiCable::Stop() { ZBWiiPart::Stop(); }
void ZBWiiCable::Show(int show) { ZBWiiPart::Show(show); }
void ZBWiiCable::RotateTo(float) {}
void ZBWiiCable::UpdateConnection(ZBWiiPart*) {}
int ZBWiiCable::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    return 1;
}
int ZBWiiCable::Export(FArchive* archive) {
    ZBWiiPart::Export(archive);
    return 1;
}

void ZBWiiCable::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // A step length that is no time adds none.
    if ((Flags & FLAG_VISIBLE) && m_AttachedEnds > 0 && std::isfinite(dt) && dt > 0.0f) m_ElapsedTime += dt;
}

void ZBWiiCable::Destroyed() {
    DisconnectSlotsNamed(zbwiicable::SlotName());
    ZBWiiPart::Destroyed();
}

ZBWiiPart* ZBWiiCable::GetCablePart() const { return GetConnectSlotPart(m_EndSlot); }

bool ZBWiiCable::IsConnecting(FTArray<ZBWiiPart*>*) { return m_AttachedEnds == 0; }

bool ZBWiiCable::IsLoose() const {
    const ZBWiiPart* end = GetCablePart();
    const bool plugged = m_PlugSlot >= 0 && GetConnectSlotPart(m_PlugSlot);
    return !(plugged && end && !end->IsLoose() && m_Fixed == 1);
}

// ---- connections ---------------------------------------------------------------------

int32_t ZBWiiCable::CountAttached() const {
    int32_t count = 0;
    if (m_EndSlot >= 0 && GetConnectSlotPart(m_EndSlot)) count++;
    if (m_PlugSlot >= 0 && GetConnectSlotPart(m_PlugSlot)) count++;
    return count;
}

bool ZBWiiCable::PartnerPoint(int slot, FVector3* point) {
    ZBWiiPart* partner = GetConnectSlotPart(slot);
    if (!partner) return false;
    *point = zbwiicable::TagPoint(partner, GetConnectSlotPartTag(slot));
    return true;
}

bool ZBWiiCable::HangPlug(FVector2* place) {
    using namespace zbwiicable;
    FVector3 p;
    if (!PartnerPoint(m_EndSlot, &p)) return false;
    FVector2 at(p.x, p.y - 1.0f);
    if (p.y - 1.0f < kLowestHang) at = HangsLeft(GetCablePart()) ? FVector2(p.x - 0.5f, p.y) : FVector2(p.x + 1.0f, p.y);
    if (place) *place = at;
    MoveTo(at);
    return true;
}

int ZBWiiCable::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    if (slot < 0 || (slot != m_EndSlot && slot != m_PlugSlot)) return 0;
    if (!CanConnect(slot, partnerSlot, partner)) return 0;
    const int32_t before = m_AttachedEnds;
    SetConnectSlotPartSlot(slot, partnerSlot);
    ConnectSlot(slot, partner, partner->GetConnectSlotTagID(partnerSlot), state);
    // The count is how many ends have a partner: joining an end that is
    // joined already does not raise it.
    m_AttachedEnds = CountAttached();
    if (before == 0 && m_AttachedEnds == 1) {
        LayHose();
        if (GetCablePart()) HangPlug(nullptr);
    }
    // Completed before the modes showed it: built from a level file.
    if (before < 2 && m_AttachedEnds == 2 && !(Flags & 0x100000)) m_Fixed = 1;
    return 1;
}

int ZBWiiCable::Disconnect(int slot) {
    ZBWiiPart::Disconnect(slot);
    if (slot < 0 || (slot != m_EndSlot && slot != m_PlugSlot)) return 0;
    // The end part is still known here, even when its end is the one going.
    if (m_AttachedEnds >= 1 && GetCablePart()) HangPlug(nullptr);
    const ConnectSlotData* data = GetConnectSlot(slot);
    if (data && data->State == SLOT_CONNECTED) {
        ZBWiiPart* partner = m_ConnectSlots[slot].Partner;
        m_ConnectSlots[slot].Partner = nullptr;
        m_ConnectSlots[slot].State = SLOT_FREE;
        m_ConnectSlots[slot].PartnerTag = -1;
        if (partner) partner->Release();
        m_AttachedEnds = CountAttached();
    }
    return 1;
}

void ZBWiiCable::MoveTo(const FVector2& position) {
    using namespace zbwiicable;
    if (!Finite(position)) return;
    FVector2 target = position;
    FLevel* level = GetLevel();
    if (level) {
        const FName cable = SlotName();
        float nearest = kPlugReach;
        for (FLevel::Iterator it = level->Begin(ZBWiiPart::StaticGetClass(), 0xFFFFFFFFu); it; ++it) {
            ZBWiiPart* part = static_cast<ZBWiiPart*>(*it);
            // The cable's own end is no socket for its plug.
            if (part == this) continue;
            for (int i = 0; i < part->GetConnectSlotCount(); i++) {
                if (part->GetConnectSlotSystem(i) != cable || part->GetConnectSlotType(i) != SLOT_PLUG ||
                    part->GetConnectSlotState(i) != SLOT_FREE) {
                    continue;
                }
                const FVector3 point = TagPoint(part, part->GetConnectSlotTagID(i));
                const float distance = (FVector2(point.x, point.y) - position).Magnitude();
                if (distance < nearest) {
                    nearest = distance;
                    target = FVector2(point.x, point.y);
                }
            }
        }
    }
    ZBWiiPart::MoveTo(target);
}

float ZBWiiCable::GetLimitedPosition(const FVector2& wanted, FVector2* limited, int slot) {
    using namespace zbwiicable;
    // A request that is no place is not limited: nothing is written.
    if (!Finite(wanted)) return 0.0f;
    const uint32_t kind = slot < 0 ? 0 : GetConnectSlotType(slot);
    FVector2 anchor(0.0f, 0.0f);
    FVector2 offset(0.0f, 0.0f);
    if (kind == SLOT_SOCKET || slot < 0) {
        FVector3 end;
        if (PartnerPoint(m_EndSlot, &end)) anchor = FVector2(end.x, end.y);
        if (ZBWiiPart* socket = m_PlugSlot >= 0 ? GetConnectSlotPart(m_PlugSlot) : nullptr) {
            offset = TagOffset(socket, GetConnectSlotPartTag(m_PlugSlot));
        }
    } else if (kind == SLOT_PLUG) {
        FVector3 socket;
        if (m_PlugSlot >= 0 && PartnerPoint(m_PlugSlot, &socket)) {
            anchor = FVector2(socket.x, socket.y);
        } else {
            HangPlug(&anchor);
        }
        if (ZBWiiPart* end = GetCablePart()) offset = TagOffset(end, GetConnectSlotPartTag(m_EndSlot));
    }
    const FVector2 q = wanted + offset;
    const FVector2 away = q - anchor;
    const float distance = away.Magnitude();
    FVector2 result = wanted;
    if (distance > m_MaximumLength) {
        const float scale = m_MaximumLength / distance;
        result = FVector2(anchor.x + away.x * scale - offset.x, anchor.y + away.y * scale - offset.y);
    }
    if (limited) *limited = result;
    return distance;
}

// ---- loading -------------------------------------------------------------------------

void ZBWiiCable::EventJobDone(FObject*, void*) {
    using namespace zbwiicable;
    if (m_PlugSlot < 0) m_PlugSlot = AddConnectSlot(SLOT_SOCKET, Model ? Model->FindTag(SlotName()) : -1, SlotName(), -1);
    // The hose: seven knots on seven points at rest.
    if (m_Spline.GetKnotCount() == 0) {
        FSpline::Knot knot{};
        for (int i = 0; i < POINT_COUNT; i++) m_Spline.AddKnot(knot, -1);
    }
    for (int i = 0; i < POINT_COUNT; i++) {
        m_aPoints[i] = m_aPreviousPoints[i] = FVector3(0.0f, 0.0f, 0.0f);
        m_Spline.SetKnotPosition(i, m_aPoints[i]);
    }
    // A three-sided tube of radius 0.075; the fourth point closes the ring.
    for (int k = 0; k < RING_POINTS; k++) {
        const float angle = float(k) * 2.0f * 3.14159265358979f / 3.0f;
        m_aCrossSection[k] = FVector3(0.0f, 0.075f * std::sin(angle), 0.075f * std::cos(angle));
    }
    m_aCrossSection[RING_POINTS - 1] = m_aCrossSection[0];
    if (!Model) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Cable \"%hs\": no model \"PowerPlugModel\"; no hose drawn.\n",
               static_cast<const char*>(GetName()));
        return;
    }
    // The plug model is shared: the first cable completed gives it the hose's part.
    if (Model->GetPartCount(0) <= 1) {
        m_MeshPart = Model->AddPart(FName("CableMesh"), nullptr, m_pCableShader);
    } else {
        m_MeshPart = Model->FindPart(0, FName("CableMesh"));
    }
    FModelInstance* instance = static_cast<FModelInstance*>(
        FObject::StaticConstructObject(FSimpleModelInstance::StaticGetClass(), this, FName::NONE, FName::NONE, 4));
    if (instance) {
        instance->Init(Model);
        SetModelInstance(instance);
        instance->Release();
    }
}

// ---- snapshot ------------------------------------------------------------------------

void ZBWiiCable::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << m_Spline.flags << int32_t(m_Spline.GetKnotCount());
        for (int i = 0; i < m_Spline.GetKnotCount(); i++) {
            const FSpline::Knot& knot = *m_Spline.GetKnot(i);
            archive << knot.kind << knot.extra;
            for (const FVector3* v : {&knot.position, &knot.inTangent, &knot.outTangent}) archive << v->x << v->y << v->z;
        }
        archive << m_AttachedEnds;
        return;
    }
    if (archive.IsFailed()) return;
    // Everything is read first and taken only when the whole tail was read.
    uint32_t flags = 0;
    int32_t count = 0;
    archive >> flags >> count;
    if (archive.IsFailed() || !archive.CheckCount(count, zbwiicable::kKnotBytes, L"cable spline knots")) return;
    FTArray<FSpline::Knot> knots;
    for (int i = 0; i < count && !archive.IsFailed(); i++) {
        FSpline::Knot knot{};
        archive >> knot.kind >> knot.extra;
        for (FVector3* v : {&knot.position, &knot.inTangent, &knot.outTangent}) archive >> v->x >> v->y >> v->z;
        knots.PushBack(knot);
    }
    int32_t attached = 0;
    archive >> attached;
    if (archive.IsFailed()) return;
    m_Spline.knots = knots;
    m_Spline.flags = flags | FSpline::FLAG_STALE;
    // The count follows the ends the slots just read have joined, whatever
    // number was stored.
    m_AttachedEnds = CountAttached();
}
