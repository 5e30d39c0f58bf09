/*
 * Runs a rope tied between two parts: a chain of bodies linked by joints, drawn as up to eight
 * pieces. Connecting the two plug slots shapes the rope, and the finished load job builds the
 * model, meshes and laser and fire receivers that a run works on. Start pins the chain's first and
 * last bodies to the partners and takes the posed skeleton, without which Tick does nothing. Tick
 * turns laser hits and heat into joint removals, and the device's report of a broken chain joint
 * empties its joint slot, from which the drawn pieces are worked out again. Stop drops the run's
 * joints and skeleton and shows the rope whole.
 */
#include "game/parts/zbwiirope.h"

#include <cmath>
#include <cstdio>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiiuserdata.h"

FIMPLEMENT_CLASS(ZBWiiRope, ZBWiiPart)

namespace zbwiirope {
// Entity flags the rope starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// The device keeps a skeleton posed from the chain's bodies and tells of
// broken joints.
constexpr uint32_t kPhysicsFlags = FEntity::PHYSICS_DEVICE_0x100 | FEntity::PHYSICS_JOINT_BROKEN;
// Object flags of what the rope makes for itself.
constexpr uint32_t kOwnedFlags = 4;
// End joints: kept by the device, breakable on a placed rope.
constexpr uint32_t kEndJointFlags = 0x1;
// Names are made afresh: a name kept across engine runs would not survive
// the name table's reset.
FName SlotName() { return FName("Rope"); }
// A NaN or infinite coordinate is turned away at the entry points, because it would otherwise be
// kept in the pending end or passed on through the distance sums.
bool Finite(const FVector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
// The "Hook" a helicopter makes for the run: an end of its own rope goes
// there, beside the "Rope" attachments of parts.
bool IsHook(const ZBWiiPart* rope, const ZBWiiPart* partner, int partnerSlot) {
    // The range test has to come before the slot is read. Both sides are plugs here, since the
    // rope's own slots are plugs too, so this pairing is tested apart from CanConnect.
    return partner && partner != rope && partnerSlot >= 0 && partnerSlot < partner->GetConnectSlotCount() &&
           partner->GetConnectSlotSystem(partnerSlot) == FName("Hook") &&
           partner->GetConnectSlotType(partnerSlot) == ZBWiiPart::SLOT_PLUG;
}
// The origin of the part's tag (none when negative) through its world transform.
FVector3 TagPoint(ZBWiiPart* part, int32_t tag) {
    // A part moved since its last update still holds the old matrix, and the rope would be tied to
    // where the part was.
    if (part->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY) part->UpdateTransform();
    FMatrix4 placed = part->GetTransform();
    if (tag >= 0) {
        const FMatrix4 local = part->GetTagTransform(tag);
        // Copied because the product is written into placed, which would otherwise be input and
        // output at once. The tag's matrix comes first: from tag to part, then from part to world.
        const FMatrix4 world = placed;
        FtMatrixMultiply(&placed, &local, &world);
    }
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 point;
    FtVec3TransformCoord(&point, &origin, &placed);
    return point;
}
}  // namespace zbwiirope

ZBWiiRope::ZBWiiRope()
    : m_RopeType(TYPE_PLACED),
      m_SlotA(-1),
      m_SlotB(-1),
      m_ConnectedEnds(0),
      m_PendingEnd(0.0f, 0.0f, 0.0f),
      m_pFirstEndJoint(nullptr),
      m_pSecondEndJoint(nullptr),
      m_pShader(nullptr),
      m_pMaterial(nullptr),
      m_pRunSkeleton(nullptr),
      m_SegmentLength(0.0f),
      m_TearSample(),
      m_pLaserValue(nullptr),
      m_pLaserHit(nullptr),
      m_pFireValue(nullptr),
      m_apFirePoints{},
      m_apFireData{},
      m_aSplines{FSpline(32), FSpline(32), FSpline(32), FSpline(32),
                 FSpline(32), FSpline(32), FSpline(32), FSpline(32)} {
    using namespace zbwiirope;
    // Drawing and ticking stay off until EventJobDone has built the model and the receivers, and
    // it raises the same two flags as its last step.
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    RaiseEntityPhysicsFlags(kPhysicsFlags);
    m_InflateFactor = 0.5f;
    const JobEntry entries[] = {
        {"Rope", "RopeShader", reinterpret_cast<FObject**>(&m_pShader), FShader::StaticGetClass()},
        {"Rope", "RopeMaterial", reinterpret_cast<FObject**>(&m_pMaterial), FMaterial::StaticGetClass()},
        {"Rope", "RopeTearSample", reinterpret_cast<FObject**>(&m_TearSample.Sound), FSample::StaticGetClass()},
        {"PartDescriptions", "RopeDesc", &m_pDescription, nullptr},
    };
    // The job writes what it loads through the addresses in the entries, straight into the
    // members; EventJobDone then hands the shader to the model's parts.
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    // Two equal plugs: neither is the left or the right end. EndPoints sorts them by where the
    // partners stand.
    m_SlotA = AddConnectSlot(SLOT_PLUG, -1, SlotName(), -1);
    m_SlotB = AddConnectSlot(SLOT_PLUG, -1, SlotName(), -1);
    // A highlight of no size until MoveTo finds a part at both ends.
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
    m_Highlight.Scale = FVector3(0.0f, 0.0f, 0.0f);
}

// The pieces' mesh pointers are not released here: EventJobDone gave back its count on them, so
// they rest on the model's hold.
ZBWiiRope::~ZBWiiRope() {
    FtSafeRelease(m_pSecondEndJoint);
    FtSafeRelease(m_pFirstEndJoint);
    FtSafeRelease(m_pRunSkeleton);
    for (int i = 0; i < FIRE_POINT_COUNT; i++) {
        FtSafeRelease(m_apFireData[i]);
        FtSafeRelease(m_apFirePoints[i]);
    }
    FtSafeRelease(m_pFireValue);
    FtSafeRelease(m_pLaserHit);
    FtSafeRelease(m_pLaserValue);
    FtSafeRelease(m_TearSample.Sound);
    FtSafeRelease(m_pMaterial);
    FtSafeRelease(m_pShader);
}

// Null when there is no model instance, as before loading is done, or when it is of another kind,
// so callers test the result.
FSkeletalModelInstance* ZBWiiRope::GetSkeletalInstance() const {
    FModelInstance* instance = GetModelInstance();
    return instance && instance->IsKindOf(FSkeletalModelInstance::StaticGetClass())
               ? static_cast<FSkeletalModelInstance*>(instance)
               : nullptr;
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiRope::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiRope::Spawned() { ZBWiiPart::Spawned(); }
// Moving to a grid place and turning do nothing: the rope's ends come from its partners' tags, not
// from a place or angle of its own.
void ZBWiiRope::MoveToGrid(uint32_t, uint32_t) {}
void ZBWiiRope::RotateTo(float) {}
void ZBWiiRope::RotateToGrid(uint32_t) {}

// The rope adds no data of its own to the level record, neither its type nor its count of ends;
// Export is the same.
int ZBWiiRope::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    return 1;
}

int ZBWiiRope::Export(FArchive* archive) {
    ZBWiiPart::Export(archive);
    return 1;
}

void ZBWiiRope::Destroyed() {
    // The partners are let go before the base class takes the rope out. A snapshot may later bring
    // the rope back on its ends, which Serialize allows for.
    DisconnectSlotsNamed(zbwiirope::SlotName());
    // The end joints hold the rope: let them go with it.
    FtSafeRelease(m_pSecondEndJoint);
    FtSafeRelease(m_pFirstEndJoint);
    ZBWiiPart::Destroyed();
}

void ZBWiiRope::Show(int show) {
    ZBWiiPart::Show(show);
    // Hiding the rope unties it, and showing it again does not tie it back.
    if (!show) DisconnectSlotsNamed(zbwiirope::SlotName());
}

// The wanted place is ignored, as the partners decide where the rope is. Only the highlight is
// set, its offset half the way from part A to part B: with A at (2, 0) and B at (6, 2) it is (2,
// 1).
void ZBWiiRope::MoveTo(const FVector2&) {
    ZBWiiPart* a = GetConnectSlotPart(m_SlotA);
    ZBWiiPart* b = GetConnectSlotPart(m_SlotB);
    if (!a || !b) return;
    m_Highlight.Offset = (b->GetPosition() - a->GetPosition()) * 0.5f;
    m_Highlight.Scale = FVector3(1.0f, 1.0f, 1.0f);
}

void ZBWiiRope::Customize(const FName& name, const CustomizeValue& value) {
    if (name != FName("Loose")) return;
    // A rope tied to a loose part is loose whatever is asked.
    const ZBWiiPart* a = GetConnectSlotPart(m_SlotA);
    const ZBWiiPart* b = GetConnectSlotPart(m_SlotB);
    if ((a && a->IsLoose()) || (b && b->IsLoose())) {
        Loose(1);
        return;
    }
    Loose(value.Value != 0 ? 1 : 0);
}

int32_t ZBWiiRope::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    return 0;
}

void ZBWiiRope::SetType(int32_t type) {
    // Setting the same type again skips both rebuilds. The type also matters in a run: only a
    // TYPE_PLACED rope gets breakable end joints in Start and is cut by laser or fire in Tick.
    if (type == m_RopeType) return;
    m_RopeType = type;
    UpdateRopeGeometry();
    UpdateMeshes();
}

// ---- connections ---------------------------------------------------------------------

uint32_t ZBWiiRope::CountEnds() const {
    // Counted afresh from the slots, so the result is 0, 1 or 2 and cannot drift as a running
    // count could.
    uint32_t count = 0;
    if (GetConnectSlotPart(m_SlotA)) count++;
    if (GetConnectSlotPart(m_SlotB)) count++;
    return count;
}

// The rope counts as still being laid until both ends have a partner; the list argument is not
// used.
bool ZBWiiRope::IsConnecting(FTArray<ZBWiiPart*>*) { return m_ConnectedEnds < 2; }

int ZBWiiRope::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The slot members begin at -1, so the sign test keeps a slot of -1 from matching one that has
    // not been added.
    if (slot < 0 || (slot != m_SlotA && slot != m_SlotB)) return 0;
    if (!zbwiirope::IsHook(this, partner, partnerSlot) && !CanConnect(slot, partnerSlot, partner)) return 0;
    // Start reads this number back to ask the partner which of its bodies the end joint must hold.
    SetConnectSlotPartSlot(slot, partnerSlot);
    ConnectSlot(slot, partner, partner->GetConnectSlotTagID(partnerSlot), state);
    // The count is how many ends have a partner: joining an end that is
    // joined already does not raise it.
    m_ConnectedEnds = CountEnds();
    UpdateRopeGeometry();
    UpdateMeshes();
    // Looseness spreads from the partner to the rope, the rule Customize also keeps.
    if (partner->IsLoose()) Loose(1);
    return 1;
}

int ZBWiiRope::Disconnect(int slot) {
    // The base class runs even for a slot that is not one of the rope's ends; the result is then
    // 0.
    ZBWiiPart::Disconnect(slot);
    if (slot < 0 || (slot != m_SlotA && slot != m_SlotB)) return 0;
    const ConnectSlotData* data = GetConnectSlot(slot);
    if (data && data->State == SLOT_CONNECTED) {
        // The slot is emptied before the partner is released, so that anything the release sets
        // off finds the end already free. The release gives back the count the slot held.
        ZBWiiPart* partner = m_ConnectSlots[slot].Partner;
        m_ConnectSlots[slot].Partner = nullptr;
        m_ConnectSlots[slot].State = SLOT_FREE;
        m_ConnectSlots[slot].PartnerTag = -1;
        if (partner) partner->Release();
        m_ConnectedEnds = CountEnds();
    }
    // With one end still tied the rope stays drawn, reaching to the pending end. With none left
    // there is nothing to draw, and the meshes give up what they hold.
    if (m_ConnectedEnds == 0) {
        HidePieces();
        for (Piece& piece : m_aPieces) {
            if (piece.Mesh) piece.Mesh->Exit();
        }
    }
    return 1;
}

// On false the point is left unwritten, and EndPoints then puts in the pending end.
bool ZBWiiRope::PartnerPoint(int slot, FVector3* point) {
    ZBWiiPart* partner = GetConnectSlotPart(slot);
    if (!partner) return false;
    *point = zbwiirope::TagPoint(partner, GetConnectSlotPartTag(slot));
    return true;
}

float ZBWiiRope::GetLimitedPosition(const FVector2& wanted, FVector2* limited, int slot) {
    using namespace zbwiirope;
    // A result of 0 from these early exits means that no limit applies, and limited is then not
    // written. Otherwise the result is the distance before any pulling back, so a caller can see
    // by how much the wish went too far.
    if (slot < 0 || (slot != m_SlotA && slot != m_SlotB) || !Finite(wanted)) return 0.0f;
    const int other = slot == m_SlotA ? m_SlotB : m_SlotA;
    FVector3 end;
    // Without a part at the other end there is nothing to be held to.
    if (!PartnerPoint(other, &end)) return 0.0f;
    const FVector2 anchor(end.x, end.y);
    FVector2 offset(0.0f, 0.0f);
    float slack = 0.0f;
    if (ZBWiiPart* partner = GetConnectSlotPart(slot)) {
        const FVector3 tag = TagPoint(partner, GetConnectSlotPartTag(slot));
        // The rope is tied to the part's tag, not to its centre. The length is therefore measured
        // from the tag, and the offset is taken off again to give a place for the part.
        offset = FVector2(tag.x - partner->GetPosition().x, tag.y - partner->GetPosition().y);
        const FVector2& step = partner->GetPositionGridSize();
        // Half the diagonal of a grid cell, the farthest a snap to the nearest grid point can move
        // the part: a cell of 3 by 4 gives 2.5.
        slack = 0.5f * std::sqrt(step.x * step.x + step.y * step.y);
    }
    const FVector2 q = wanted + offset;
    const FVector2 away = q - anchor;
    const float d = away.Magnitude();
    FVector2 result = wanted;
    // Pulled back a little before the length is reached, so that the grid's
    // snap cannot carry the part past it.
    if (d - (MAX_LENGTH + slack) > -0.02f && d > 0.0f) {
        // Shrinks the way from the anchor but keeps its direction: at d twice MAX_LENGTH the scale
        // is 0.5 and the tag lands exactly MAX_LENGTH from the anchor.
        const float scale = MAX_LENGTH / d;
        result = FVector2(anchor.x + away.x * scale - offset.x, anchor.y + away.y * scale - offset.y);
    }
    if (limited) *limited = result;
    return d;
}

void ZBWiiRope::EventCursorChange(FObject*, void* arguments) {
    using namespace zbwiirope;
    if (!arguments) return;
    const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
    FObject* data = args->User ? args->User->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    ZBWiiUserData* record = static_cast<ZBWiiUserData*>(data);
    // The event may come from any user's pointer; it counts only from the one who has this rope in
    // hand, and only when it is the pointer's position.
    if (record->GetPartCurrent() != this || args->Name != FName("IMMPointerPosition")) return;
    const FVector2 pointer(args->Vector[0], args->Vector[1]);
    if (!Finite(pointer)) return;
    ZBWiiGame* game = GetGame();
    if (!game) game = record->GetGame();
    if (!game) return;
    const FVector2 world = game->GetWorldFromCursorPos(pointer, FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
    if (!Finite(world)) return;
    FVector3 end(world.x, world.y, 0.0f);
    if (FLevel* level = GetLevel()) {
        const FName rope = SlotName();
        // Starting at the snap distance makes it the limit as well: a socket must be nearer than
        // this, and nearer than the best so far. Of two equally near sockets the first one met
        // wins.
        float nearest = SNAP_DISTANCE;
        for (FLevel::Iterator it = level->Begin(ZBWiiPart::StaticGetClass(), 0xFFFFFFFFu); it; ++it) {
            ZBWiiPart* part = static_cast<ZBWiiPart*>(*it);
            for (int i = 0; i < part->GetConnectSlotCount(); i++) {
                // Only free sockets of the "Rope" system draw the end in; plugs, other ropes' ends
                // among them, and sockets already taken are passed over.
                if (part->GetConnectSlotSystem(i) != rope || part->GetConnectSlotType(i) != SLOT_SOCKET ||
                    part->GetConnectSlotState(i) != SLOT_FREE) {
                    continue;
                }
                const FVector3 point = TagPoint(part, part->GetConnectSlotTagID(i));
                const float distance = (FVector2(point.x, point.y) - world).Magnitude();
                if (distance < nearest) {
                    nearest = distance;
                    end = FVector3(point.x, point.y, 0.0f);
                }
            }
        }
    }
    // Nothing is connected here. The point is kept for EndPoints, which uses it for an end without
    // a partner.
    m_PendingEnd = end;
}

// ---- loading -------------------------------------------------------------------------

void ZBWiiRope::EventJobDone(FObject*, void*) {
    using namespace zbwiirope;
    if (!m_pMaterial) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Rope \"%hs\": no \"RopeMaterial\"; the chain has no bodies.\n",
               static_cast<const char*>(GetName()));
    }
    // Whatever make returns carries a count owned by this method, which is why the four model
    // objects are released at the end on both paths.
    auto make = [this](FClass* cls) { return FObject::StaticConstructObject(cls, this, FName::NONE, FName::NONE, kOwnedFlags); };
    FSkeletalModel* model = static_cast<FSkeletalModel*>(make(FSkeletalModel::StaticGetClass()));
    FSkeletalModelInstance* instance = static_cast<FSkeletalModelInstance*>(make(FSkeletalModelInstance::StaticGetClass()));
    FPhysicsSetup* setup = static_cast<FPhysicsSetup*>(make(FPhysicsSetup::StaticGetClass()));
    FSkeleton* skeleton = static_cast<FSkeleton*>(make(FSkeleton::StaticGetClass()));
    // All four or none: with one missing the rope gets no model, and later steps find no skeletal
    // instance and leave the chain alone.
    if (model && instance && setup && skeleton) {
        model->SetSkeleton(skeleton);
        model->SetPhysicsSetup(setup);
        SetModel(model);
        SetModelInstance(instance);
        for (int k = 0; k < PIECE_COUNT; k++) {
            FMesh* mesh = static_cast<FMesh*>(make(FMesh::StaticGetClass()));
            if (!mesh) continue;
            mesh->RaiseMeshFlags(FMesh::FLAG_CHANGING);
            m_aPieces[k] = Piece();
            m_aPieces[k].Mesh = mesh;
            char name[24];
            std::snprintf(name, sizeof name, "RopePart%02i", k);
            // Later calls to ShowInstancePart use the piece's number as the part's number, so the
            // parts are added in piece order.
            const int index = model->AddPart(FName(name), mesh, m_pShader);
            // Parts start hidden; ShowWhole or RebuildPieces turns on those that stand for a
            // stretch of rope.
            if (FModel::ModelPart* part = model->GetPart(0, index)) part->ClearPartFlags(FModel::PART_VISIBLE);
            mesh->Release();
        }
        // Comes after the loop, so that the instance is set up from a model that already has its
        // parts.
        instance->Init(model);
    } else {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Rope \"%hs\": its model cannot be made.\n",
               static_cast<const char*>(GetName()));
    }
    FtSafeRelease(skeleton);
    FtSafeRelease(setup);
    FtSafeRelease(instance);
    FtSafeRelease(model);

    m_pLaserValue = static_cast<ZBWiiLaserValue*>(make(ZBWiiLaserValue::StaticGetClass()));
    if (m_pLaserValue) {
        // The rope keeps its own pointer to the hit because Tick reads the reached flag and the
        // body number from it directly.
        m_pLaserHit = new ZBWiiLaserValue::Hit();
        m_pLaserValue->AddReceiverShape(m_pLaserHit);
        m_pLaserHit->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        AddSystemValue(FName("LaserSystem"), m_pLaserValue);
    }
    m_pFireValue = static_cast<ZBWiiFireValue*>(make(ZBWiiFireValue::StaticGetClass()));
    if (m_pFireValue) {
        for (int i = 0; i < FIRE_POINT_COUNT; i++) {
            m_apFirePoints[i] = new ZBWiiSystemValue::CircleShape();
            m_apFirePoints[i]->SetRadius(FIRE_POINT_RADIUS);
            m_apFirePoints[i]->SetShapeFlags(0);
            m_apFireData[i] = new ZBWiiFireValue::Data();
            // Tick reads the heat through the rope's own pointer to this data, while the fire
            // system reaches it through the shape.
            m_apFirePoints[i]->SetShapeData(m_apFireData[i]);
            m_pFireValue->AddReceiverShape(m_apFirePoints[i]);
        }
        AddSystemValue(FName("FireSystem"), m_pFireValue);
    }
    RaiseEntityFlags(kDrawnAndTicked);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiRope::EndPoints(FVector3* first, FVector3* second, int* firstSlot, int* secondSlot) {
    int a = m_SlotA, b = m_SlotB;
    ZBWiiPart* partA = GetConnectSlotPart(m_SlotA);
    ZBWiiPart* partB = GetConnectSlotPart(m_SlotB);
    if (partA && partB) {
        const FVector3& pa = partA->GetPosition();
        const FVector3& pb = partB->GetPosition();
        // The first end is the left one, or the upper one when both parts have the same x. With A
        // at x 5 and B at x 2, B comes first, so body 0 of the chain belongs at the left whichever
        // end was tied first.
        if (pb.x < pa.x || (pb.x == pa.x && pb.y > pa.y)) a = m_SlotB, b = m_SlotA;
    }
    if (!PartnerPoint(a, first)) *first = m_PendingEnd;
    if (!PartnerPoint(b, second)) *second = m_PendingEnd;
    // The free end of a rope being laid stays within reach of the tied one.
    const bool tiedA = GetConnectSlotPart(a) != nullptr;
    const bool tiedB = GetConnectSlotPart(b) != nullptr;
    // Applies when exactly one end is tied. With both tied the ends stay where the parts hold
    // them, and with none tied both are the pending end.
    if (tiedA != tiedB) {
        const FVector3& tied = tiedA ? *first : *second;
        FVector3& free = tiedA ? *second : *first;
        const FVector3 away = free - tied;
        const float d = away.Magnitude();
        if (d > MAX_LENGTH && std::isfinite(d)) free = tied + away * (MAX_LENGTH / d);
    }
    if (firstSlot) *firstSlot = a;
    if (secondSlot) *secondSlot = b;
}

void ZBWiiRope::Start() {
    using namespace zbwiirope;
    ZBWiiPart::Start();
    m_bTorn = false;
    // The fire points below are placed with this transform, so it has to be up to date first.
    UpdateTransform();
    FPhysicsDevice* device = GetPhysicsDevice();
    FSkeletalModelInstance* instance = GetSkeletalInstance();
    ZBWiiPart* partA = GetConnectSlotPart(m_SlotA);
    ZBWiiPart* partB = GetConnectSlotPart(m_SlotB);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    if (partA && partB && setup && setup->GetBodyCount() > 0) {
        FVector3 points[2];
        int slots[2];
        EndPoints(&points[0], &points[1], &slots[0], &slots[1]);
        // In step with the order from EndPoints: the first end holds body 0 and the second holds
        // the last body.
        const int bodies[2] = {0, setup->GetBodyCount() - 1};
        FRevoluteJoint2D** joints[2] = {&m_pFirstEndJoint, &m_pSecondEndJoint};
        for (int e = 0; e < 2; e++) {
            ZBWiiPart* partner = GetConnectSlotPart(slots[e]);
            // Lets go of a joint left from an earlier start, so its count is not lost when the
            // pointer is written over.
            FtSafeRelease(*joints[e]);
            // A part that takes no part in the run holds no end.
            if (!partner || (partner->GetPartFlags() & PART_PRODUCER_TEMPLATE)) continue;
            FRevoluteJoint2D* joint = static_cast<FRevoluteJoint2D*>(FObject::StaticConstructObject(
                FRevoluteJoint2D::StaticGetClass(), this, FName::NONE, FName::NONE, kOwnedFlags));
            if (!joint) continue;
            const FVector2 anchor(points[e].x, points[e].y);
            uint32_t flags = kEndJointFlags;
            if (m_RopeType == TYPE_PLACED) flags |= FRevoluteJoint2D::FLAG_BREAKABLE;
            const int32_t partnerBody = partner->GetConnectSlotExtra(GetConnectSlotPartSlot(slots[e]));
            // A joint that cannot be set up is given back at once and its pointer stays null,
            // which leaves that end of the chain unheld.
            if (!joint->Init(this, partner, bodies[e], partnerBody, anchor, anchor, flags)) {
                joint->Release();
                continue;
            }
            // Force and changed mark are both set before the device gets the joint.
            joint->BreakForce = BREAK_FORCE;
            joint->Changed |= FRevoluteJoint2D::CHANGED_BREAK_FORCE;
            *joints[e] = joint;
            if (device) device->AddJoint(joint);
        }
    }
    FtSafeRelease(m_pRunSkeleton);
    if (device && partA && partB) {
        m_pRunSkeleton = device->GetEntitySkeleton(this);
        // The rope's own count, given back by Stop, keeps the skeleton alive while Tick reads it.
        if (m_pRunSkeleton) m_pRunSkeleton->AddRef();
    }
    if (m_pLaserHit) m_pLaserHit->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    const FMatrix4 world = GetTransform();
    const int bones = m_pRunSkeleton ? m_pRunSkeleton->GetBoneCount() : 0;
    for (int i = 0; i < FIRE_POINT_COUNT; i++) {
        if (!m_apFirePoints[i]) continue;
        // Points beyond the skeleton's bones keep their old place here, and Tick places one more
        // past the last bone. Setting the flags to active alone also wipes a reached mark from
        // before.
        if (i < bones) {
            FMatrix4 placed;
            const FMatrix4 bone = m_pRunSkeleton->GetBoneTransform(i);
            FtMatrixMultiply(&placed, &bone, &world);
            m_apFirePoints[i]->SetTransform(placed);
        }
        m_apFirePoints[i]->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        if (m_apFireData[i]) m_apFireData[i]->Heat = 0.0f;
    }
}

void ZBWiiRope::DropEndJoint(FRevoluteJoint2D** joint) {
    if (!*joint) return;
    // Held across the removal: the device's report may come back here.
    FRevoluteJoint2D* held = *joint;
    *joint = nullptr;
    // Without a device there is nothing to remove from, but the count the member held is still
    // given back below.
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->RemoveJoint(held);
    held->Release();
}

void ZBWiiRope::RemoveChainJoint(FJoint* joint) {
    // Only asks for the removal. Emptying the slot, marking the rope torn, the sound and the new
    // pieces are left to JointBroken, so a cut and a break by force take the same path.
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!joint || !device) return;
    // The device's report lets the joint slot go; the device holds the
    // joint until it is done with it.
    device->RemoveJoint(joint);
}

void ZBWiiRope::CutRope(ZBWiiPart* part) {
    if (!part) return;
    // Walks over the addresses of the members, so that DropEndJoint can clear them. Both ends are
    // tested because both may be tied to the same part.
    for (FRevoluteJoint2D** joint : {&m_pFirstEndJoint, &m_pSecondEndJoint}) {
        if (*joint && ((*joint)->GetEntity1() == part || (*joint)->GetEntity2() == part)) DropEndJoint(joint);
    }
}

void ZBWiiRope::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!IsVisible() || !level || level->IsEditor() || m_RopeType != TYPE_PLACED || !m_pRunSkeleton) return;
    FSkeletalModelInstance* instance = GetSkeletalInstance();
    const int slots = instance ? instance->GetJointSlotCount() : 0;
    // A laser cuts the joint ending at the body it hits; a hit outside the
    // chain, or on its first body, cuts nothing.
    if (m_pLaserHit && (m_pLaserHit->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED)) {
        const int32_t body = m_pLaserHit->BodyIndex;
        // The joint to cut is the one whose second bone is the body hit: a hit on body 3 parts it
        // from the body before it. A body of 0 or less skips the search.
        for (int i = 0; i < slots && body > 0; i++) {
            FJoint* joint = instance->GetJointSlot(i);
            if (!joint || joint->GetBone2() != body) continue;
            RemoveChainJoint(joint);
            break;
        }
        // Cleared whether or not a joint was found, so one hit is dealt with once.
        m_pLaserHit->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    }
    // Fire burns through at a point with enough heat this step.
    const int bones = m_pRunSkeleton->GetBoneCount();
    // One point more than there are bones: with 8 bones, point 0 is the first end, 1 to 7 are the
    // links between bones and 8 is the far end, as long as FIRE_POINT_COUNT allows that many.
    const int points = bones + 1 < FIRE_POINT_COUNT ? bones + 1 : FIRE_POINT_COUNT;
    const FMatrix4 world = GetTransform();
    for (int i = 0; i < points; i++) {
        ZBWiiSystemValue::CircleShape* point = m_apFirePoints[i];
        if (!point) continue;
        FMatrix4 bone;
        if (i < bones) {
            bone = m_pRunSkeleton->GetBoneTransform(i);
        } else {
            FMatrix4 along;
            // The point past the last bone has no bone of its own. It is set 0.5 along the last
            // bone's x axis, so the shift is applied before the bone's transform.
            FtMatrixTranslation(&along, 0.5f, 0.0f, 0.0f);
            const FMatrix4 last = m_pRunSkeleton->GetBoneTransform(i - 1);
            FtMatrixMultiply(&bone, &along, &last);
        }
        FMatrix4 placed;
        FtMatrixMultiply(&placed, &bone, &world);
        point->SetTransform(placed);
        ZBWiiFireValue::Data* heat = m_apFireData[i];
        if ((point->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED) && heat && heat->Heat >= BURN_HEAT) {
            if (i == 0) {
                DropEndJoint(&m_pFirstEndJoint);
                // The end joints are not in the instance's joint slots, so JointBroken finds no
                // match for them and the mark has to be set here.
                m_bTorn = true;
            } else if (i < bones) {
                // Slot i - 1 links bones i - 1 and i, so heat at point 3 removes the joint in slot
                // 2. A slot already empty gives null, which RemoveChainJoint ignores.
                RemoveChainJoint(i - 1 < slots ? instance->GetJointSlot(i - 1) : nullptr);
            } else {
                DropEndJoint(&m_pSecondEndJoint);
                m_bTorn = true;
            }
        }
        // Heat is not carried into the next step, so BURN_HEAT must be reached within a single
        // one.
        if (heat) heat->Heat = 0.0f;
    }
}

void ZBWiiRope::JointBroken(FObject* sender, const FPhysicsDevice::Joint* joint) {
    ZBWiiPart::JointBroken(sender, joint);
    FSkeletalModelInstance* instance = GetSkeletalInstance();
    if (!instance || !joint || !joint->pJoint) return;
    for (int i = 0; i < instance->GetJointSlotCount(); i++) {
        if (instance->GetJointSlot(i) != joint->pJoint) continue;
        // Must come before RebuildPieces, which takes an empty slot as a cut. A joint found in no
        // slot, such as an end joint, brings no sound and no new pieces.
        instance->SetJointSlot(i, nullptr);
        m_bTorn = true;
        PlayTear();
        RebuildPieces();
        return;
    }
}

void ZBWiiRope::PlayTear() {
    FSoundDevice* sound = GetSoundDevice();
    if (!sound || !m_TearSample.Sound) return;
    const int voice =
        sound->PlaySound(m_TearSample.Sound, uint32_t(m_TearSample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    m_TearSample.Voice = voice >= 0 ? voice : -1;
    // Volume belongs to a voice, so it is set only when the device gave one; a refused sound is
    // remembered as -1.
    if (voice >= 0) sound->SetVolume(voice, m_TearSample.Volume * TEAR_VOLUME * ZBWiiActionSound::EffectsVolume(this));
}

void ZBWiiRope::RebuildPieces() {
    FSkeletalModelInstance* instance = GetSkeletalInstance();
    if (!instance) return;
    for (Piece& piece : m_aPieces) piece.Shown = 0;
    const int joints = instance->GetJointSlotCount();
    int count = 0;
    int first = 0;
    // Pieces past the eighth have no mesh and are left undrawn.
    auto close = [&](int last) {
        if (count < PIECE_COUNT) {
            m_aPieces[count].Shown = 1;
            m_aPieces[count].FirstBone = first;
            m_aPieces[count].LastBone = last;
        }
        // Counts on past PIECE_COUNT; the test above keeps the writes inside the array.
        count++;
    };
    // Slot i joins bones i and i + 1, so an empty slot ends one piece at bone i and starts the
    // next at i + 1. With 5 slots and slot 2 empty the pieces are bones 0 to 2 and 3 to 5.
    for (int i = 0; i < joints; i++) {
        if (instance->GetJointSlot(i)) continue;
        close(i);
        first = i + 1;
    }
    // The last bone's number equals the number of slots, so this closes the piece still open; an
    // unbroken chain gives one piece.
    close(joints);
    for (int k = 0; k < PIECE_COUNT; k++) ShowInstancePart(k, m_aPieces[k].Shown != 0);
}

void ZBWiiRope::Stop() {
    m_bTorn = false;
    FtSafeRelease(m_pSecondEndJoint);
    FtSafeRelease(m_pFirstEndJoint);
    FtSafeRelease(m_pRunSkeleton);
    ZBWiiActionSound::Stop(this, m_TearSample);
    if (m_pLaserHit) m_pLaserHit->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    // Clears the pieces of a torn run first, because ShowWhole sets piece 0 and leaves the others
    // as they are.
    HidePieces();
    for (int i = 0; i < FIRE_POINT_COUNT; i++) {
        if (m_apFirePoints[i]) m_apFirePoints[i]->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        if (m_apFireData[i]) m_apFireData[i]->Heat = 0.0f;
    }
    FSkeletalModelInstance* instance = GetSkeletalInstance();
    // The device's joints went with the run.
    if (instance) instance->ClearJointSlots();
    ShowWhole();
    ZBWiiPart::Stop();
}

// One piece over the whole chain: 8 bodies give bones 0 to 7. Without bodies nothing is shown.
void ZBWiiRope::ShowWhole() {
    FSkeletalModelInstance* instance = GetSkeletalInstance();
    const int bodies = instance && instance->GetPhysicsSetup() ? instance->GetPhysicsSetup()->GetBodyCount() : 0;
    if (bodies > 0) {
        m_aPieces[0].Shown = 1;
        m_aPieces[0].FirstBone = 0;
        m_aPieces[0].LastBone = bodies - 1;
        ShowInstancePart(0, true);
    }
}

// ---- snapshot ------------------------------------------------------------------------

void ZBWiiRope::Serialize(FArchive& archive) {
    // The base class has to go first: on loading it restores the slots that CountEnds looks at
    // below.
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        int32_t ends = int32_t(m_ConnectedEnds);
        archive << ends;
        return;
    }
    if (archive.IsFailed()) return;
    int32_t ends = 0;
    // The stored number is read although it is not used, so that the archive stands at the right
    // place for whatever follows.
    archive >> ends;
    if (archive.IsFailed()) return;
    // The count follows the ends the slots just read have joined, whatever
    // number was stored.
    m_ConnectedEnds = CountEnds();
    // A rope destroyed during the run let go of its ends and hid its pieces,
    // and had no Stop: brought back on its ends, it is drawn as Stop leaves
    // a rope.
    bool drawn = false;
    // A rope that still has a shown piece keeps its pieces as they are; the whole rope is put back
    // only when none is shown and an end is tied.
    for (const Piece& piece : m_aPieces) drawn = drawn || piece.Shown;
    if (m_ConnectedEnds > 0 && !drawn) ShowWhole();
}
