/*
 * Lays a drawn belt between two wheel slots and gears the wheels together for the run.
 * EventJobDone builds the instance, the four shaders and the two plug slots once; Connect and
 * Disconnect then fill and empty those slots and keep m_uConnectedEnds in step. PreDraw has
 * UpdateModelInstance place the meshes, pick boxes and texture from the wheels' tags, with the
 * pointer's place standing in for a free second end. Start adds a gear joint between the two wheel
 * bodies, and Tick turns the first wheel's spin into the texture offset that the next laying
 * draws. With one end attached the belt is drawn but neither scrolls nor couples anything.
 */
#include "game/parts/zbwiibelt.h"

#include <algorithm>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/physics/gearjoint2d.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/render/wiishader.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiibeltslotowner.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"

FIMPLEMENT_CLASS(ZBWiiBelt, ZBWiiPart)

namespace zbwiibelt {
constexpr float kPi = 3.14159265358979f;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Changed bit of a gear joint's anchors, applied with the ratio's.
constexpr uint32_t kChangedAnchors = 0x1;
// The first wheel turning slower than this leaves the texture where it is.
constexpr float kStillSpeed = 0.001f;
// The order is that of m_aiMeshParts and kMeshPiece: UpdateModelInstance puts entry 0 at the first
// end, entry 1 at the second, and stretches entries 2 and 3 between them.
const char* const kMeshNames[4] = {"BeltLeftMesh", "BeltRightMesh", "BeltUpMesh", "BeltDownMesh"};
// The shader instance each mesh part draws with.
const int32_t kMeshPiece[4] = {ZBWiiBelt::PIECE_LEFT, ZBWiiBelt::PIECE_RIGHT, ZBWiiBelt::PIECE_UP,
                               ZBWiiBelt::PIECE_DOWN};

FWiiShader* WiiShader(FShader* shader) {
    return shader && shader->IsKindOf(FWiiShader::StaticGetClass()) ? static_cast<FWiiShader*>(shader) : nullptr;
}
bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Exact comparison is enough here, since an end that has not moved is computed from the same
// inputs and gives the same values.
bool Same(const FVector3& a, const FVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// The level position of a slot's tag on a part: the tag's origin through
// the part's world transform.
FVector3 TagPoint(ZBWiiPart* part, int32_t tag) {
    // A negative tag counts as the identity, so the point is then the part's own origin.
    const FMatrix4 t = tag >= 0 ? part->GetTagTransform(tag) : FMatrix4::IDENTITY;
    FMatrix4 placed;
    // Tag first, then part: the tag's transform is relative to the part, so swapping the factors
    // would misplace the point on a turned part.
    FtMatrixMultiply(&placed, &t, &part->GetTransform());
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 point;
    FtVec3TransformCoord(&point, &origin, &placed);
    return point;
}
// Null for a missing geometry, an index past the last shape, or a shape of another type, so
// callers test the result instead of the model's layout.
FGeometry::BoxShape* BoxAt(FSimpleModelInstance* instance, int index) {
    FGeometry* geometry = instance ? instance->GetGeometry() : nullptr;
    if (!geometry || index >= geometry->GetShapeCount()) return nullptr;
    FGeometry::Shape* shape = geometry->GetShape(index);
    return shape && shape->Type == FGeometry::TYPE_BOX ? static_cast<FGeometry::BoxShape*>(shape) : nullptr;
}
FSimpleModelInstance* SimpleInstance(const ZBWiiPart* part) {
    FModelInstance* instance = part->GetModelInstance();
    return instance && instance->IsKindOf(FSimpleModelInstance::StaticGetClass())
               ? static_cast<FSimpleModelInstance*>(instance)
               : nullptr;
}
}  // namespace zbwiibelt

// The slots and mesh parts start at -1, which marks a belt not yet built; methods that use them
// check for this because the model arrives later through the queued job.
ZBWiiBelt::ZBWiiBelt()
    : m_fMaximumLength(MAXIMUM_LENGTH),
      m_iFirstSlot(-1),
      m_iSecondSlot(-1),
      m_uConnectedEnds(0),
      m_apShaders{nullptr, nullptr, nullptr, nullptr},
      m_aiMeshParts{-1, -1, -1, -1},
      m_vFirstEnd(0.0f, 0.0f, 0.0f),
      m_vSecondEnd(0.0f, 0.0f, 0.0f),
      m_vShape0Rest(0.0f, 0.0f, 0.0f),
      m_vShape1Rest(0.0f, 0.0f, 0.0f),
      m_fBeltPosition(0.0f),
      m_vFreeEnd(0.0f, 0.0f, 0.0f) {
    using namespace zbwiibelt;
    ClearEntityFlags(kDrawnAndTicked);
    const JobEntry entries[] = {
        {"Belt", "BeltModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "BeltDesc", &m_pDescription, nullptr},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    RaiseEntityFlags(FLAG_LOCK_TICK);
    m_InflateFactor = 0.1f;
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 10.0f);
    // Zero scale until PreDraw finds a loose belt with both ends on wheels.
    m_Highlight.Scale = FVector3(0.0f, 0.0f, 0.0f);
}

ZBWiiBelt::~ZBWiiBelt() {
    for (FWiiShaderInstance*& shader : m_apShaders) FtSafeRelease(shader);
}

// Gives 0, 1 or 2, read from the slots themselves. m_uConnectedEnds caches it, so whatever changes
// a slot's partner has to refresh that count afterwards.
uint32_t ZBWiiBelt::CountEnds() const {
    uint32_t count = 0;
    for (int32_t slot : {m_iFirstSlot, m_iSecondSlot}) {
        if (slot >= 0 && GetConnectSlotPart(slot)) count++;
    }
    return count;
}

// Without a partner this returns false and leaves the point as the caller set it.
// UpdateModelInstance relies on that: its free second end keeps the value of m_vFreeEnd.
bool ZBWiiBelt::EndPoint(int slot, FVector3* point) {
    ZBWiiPart* partner = slot >= 0 ? GetConnectSlotPart(slot) : nullptr;
    if (!partner) return false;
    *point = zbwiibelt::TagPoint(partner, GetConnectSlotPartTag(slot));
    return true;
}

void ZBWiiBelt::ShowMeshes(bool show) {
    FModelInstance* instance = GetModelInstance();
    for (int32_t index : m_aiMeshParts) {
        FModelInstance::Part* part = instance && index >= 0 ? instance->GetPart(0, index) : nullptr;
        if (!part) continue;
        if (show) {
            part->RaisePartFlags(ZBWiiSignalSteps::MODEL_PART_DRAWN);
        } else {
            part->ClearPartFlags(ZBWiiSignalSteps::MODEL_PART_DRAWN);
        }
    }
}

void ZBWiiBelt::IgnoreShapes(bool ignore) {
    FGeometry* geometry = nullptr;
    if (FSimpleModelInstance* instance = zbwiibelt::SimpleInstance(this)) geometry = instance->GetGeometry();
    // The first two shapes are the pick boxes that UpdateModelInstance lays along the runs;
    // further shapes keep their flags.
    for (int i = 0; geometry && i < 2 && i < geometry->GetShapeCount(); i++) {
        FGeometry::Shape* shape = geometry->GetShape(i);
        if (!shape) continue;
        if (ignore) {
            shape->RaiseShapeFlags(FGeometry::SHAPE_IGNORE);
        } else {
            shape->Flags = uint8_t(shape->Flags & ~FGeometry::SHAPE_IGNORE);
        }
    }
}

// ---- geometry ------------------------------------------------------------------------

void ZBWiiBelt::UpdateModelInstance() {
    using namespace zbwiibelt;
    // The ends: each wheel's tag in the level; a free second end is the pointer's place.
    FVector3 a(0.0f, 0.0f, 0.0f), b = m_vFreeEnd;
    EndPoint(m_iFirstSlot, &a);
    const bool secondOnWheel = EndPoint(m_iSecondSlot, &b);
    // An end that is no place leaves the last good placement standing.
    if (!Finite(a) || !Finite(b)) return;
    FLevel* level = GetLevel();
    // In the editor nothing scrolls, so unmoved ends need no work; in a running level the texture
    // offset can change while the wheels stand still, so the belt is laid each time. The stored
    // second end is the limited one, so a free end that was pulled in compares unequal and is laid
    // again.
    if (level && level->IsEditor() && Same(a, m_vFirstEnd) && Same(b, m_vSecondEnd)) return;
    // A free end takes the first end's depth and is pulled in along its own direction. With a
    // limit of 5 and a pointer offset of (6, 8), far is 10 and the end lands at offset (3, 4).
    if (!secondOnWheel) {
        b.z = a.z;
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float far = std::sqrt(dx * dx + dy * dy);
        if (far > m_fMaximumLength) {
            b.x = a.x + dx * m_fMaximumLength / far;
            b.y = a.y + dy * m_fMaximumLength / far;
        }
    }
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Wheels closer than the least length still get runs of that length, which keeps the boxes and
    // the texture loop from shrinking to nothing.
    const float length = std::clamp(distance, MINIMUM_LENGTH, m_fMaximumLength);
    float angle = 0.0f;
    // Coinciding ends have no direction; the angle stays 0 and the division is avoided.
    if (distance > 0.0f) {
        const float ux = dx / distance, uy = dy / distance;
        if (ux * ux + uy * uy > 0.01f) {
            // The arc cosine covers only 0 to pi and cannot tell up from down, so a downward
            // direction is mirrored. For (0, -1) it gives pi/2, which becomes 3 pi/2. The clamp
            // keeps rounding from pushing the cosine outside the valid range.
            angle = std::acos(std::clamp(ux, -1.0f, 1.0f));
            if (uy < 0.0f) angle = 2.0f * kPi - angle;
        }
    }
    FMatrix4 turn, atA, atB, stretch, turned, placed;
    FtMatrixRotationZ(&turn, angle);
    FtMatrixTranslation(&atA, a.x, a.y, a.z);
    FtMatrixTranslation(&atB, b.x, b.y, b.z);
    FtMatrixScaling(&stretch, length, 1.0f, 1.0f);
    FSimpleModelInstance* instance = SimpleInstance(this);
    auto place = [&](int32_t index, const FMatrix4& m) {
        FModelInstance::Part* part = instance && index >= 0 ? instance->GetPart(0, index) : nullptr;
        if (part) static_cast<FSimpleModelInstance::SimplePart*>(part)->SetTransform(m);
    };
    // The end pieces are turned and moved but never stretched, so their curve keeps its shape at
    // any length.
    FtMatrixMultiply(&placed, &turn, &atA);
    place(m_aiMeshParts[0], placed);
    FtMatrixMultiply(&placed, &turn, &atB);
    place(m_aiMeshParts[1], placed);
    // The stretch comes before the turn because the run lies along its own x axis; turning first
    // would stretch it along the level's x axis and skew a slanted belt.
    FtMatrixMultiply(&turned, &stretch, &turn);
    FtMatrixMultiply(&placed, &turned, &atA);
    place(m_aiMeshParts[2], placed);
    place(m_aiMeshParts[3], placed);
    // The pick shapes along the two runs.
    const FQuaternion orientation(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle));
    FGeometry::BoxShape* upper = BoxAt(instance, 0);
    FGeometry::BoxShape* lower = BoxAt(instance, 1);
    const FVector3* rests[2] = {&m_vShape0Rest, &m_vShape1Rest};
    FGeometry::BoxShape* boxes[2] = {upper, lower};
    for (int i = 0; i < 2; i++) {
        if (!boxes[i]) continue;
        // The rest centre belongs to a run of length 1, and a longer run grows from its first end,
        // so its middle moves by half the growth. At length 4 the centre shifts by 1.5 and the
        // half size below becomes 1.8, ending 0.2 short at both ends.
        const FVector3 along(rests[i]->x + 0.5f * (length - 1.0f), rests[i]->y, rests[i]->z);
        FVector3 centre;
        FtVec3TransformCoord(&centre, &along, &turn);
        boxes[i]->Position = FVector3(centre.x + a.x, centre.y + a.y, centre.z + a.z);
        boxes[i]->Rotation = orientation;
        boxes[i]->HalfSize.x = 0.5f * length - 0.2f;
        if (i == 1 && upper) {
            boxes[i]->HalfSize.y = upper->HalfSize.y;
            boxes[i]->HalfSize.z = upper->HalfSize.z;
        }
    }
    // The texture: a whole number of repeats round the loop of two runs and
    // two half rings, each piece starting where the one before ended.
    const float loop = 2.0f * length + 2.0f * kPi * RING_RADIUS;
    // Scaling by s rounds the loop up to whole repeats, so the seam closes: a loop of 9.4 gets s =
    // 10 / 9.4 and shows exactly 10. Below, ring and run are the repeats on one half ring and one
    // run, and twice their sum is that whole number.
    const float s = std::ceil(loop) / loop;
    const float ring = kPi * RING_RADIUS * s;
    const float run = length * s;
    // The offsets e, f and g equal, apart from whole repeats, minus the repeats already laid
    // before the second, third and fourth piece. With ring 1.3 and run 3.7: e = 0.7, f = -1.0, g =
    // -0.3. Negated, g gives 0.3, the fraction of 1.3 + 3.7 + 1.3 = 6.3 where the last piece must
    // start.
    const float e = std::ceil(ring) - ring;
    const float f = e + (std::ceil(ring) - run);
    const float g = f + e;
    const float p = m_fBeltPosition;
    const struct {
        int piece;
        float u, t;
    } stages[] = {{PIECE_LEFT, s, -p}, {PIECE_UP, run, -(p + e)}, {PIECE_RIGHT, s, -(p + f)}, {PIECE_DOWN, run, -(p + g)}};
    // The half rings use s itself, while the runs use s times the length, because their mesh is
    // stretched and the texture has to repeat more often to keep the same density.
    for (const auto& stage : stages) {
        if (FWiiShaderInstance* shader = m_apShaders[stage.piece]) {
            shader->SetScale(0, FVector2(stage.u, 1.0f));
            shader->SetTranslation(0, FVector2(stage.t, 0.0f));
        }
    }
    // Kept after limiting, for the editor's test above for unmoved ends.
    m_vFirstEnd = a;
    m_vSecondEnd = b;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiBelt::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible() || m_uConnectedEnds != 2) return;
    ZBWiiPart* wheel = GetConnectSlotPart(m_iFirstSlot);
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!wheel || !device) return;
    // The wheel's slot names, as its extra value, the body that turns; Start hands the same value
    // to the joint.
    const int body = wheel->GetConnectSlotExtra(GetConnectSlotPartSlot(m_iFirstSlot));
    const float omega = device->GetAngularVelocity(wheel, body).z;
    // The offset accumulates, so a single speed that is not finite would spoil the texture for
    // good.
    if (std::isfinite(omega) && std::fabs(omega) > zbwiibelt::kStillSpeed) {
        m_fBeltPosition -= SCROLL_FACTOR * omega * dt;
    }
}

void ZBWiiBelt::Start() {
    // Done before the tag points are read and before the early return, so it also happens for a
    // belt with a free end.
    UpdateTransform();
    if (CountEnds() != 2) return;
    ZBWiiPart* first = GetConnectSlotPart(m_iFirstSlot);
    ZBWiiPart* second = GetConnectSlotPart(m_iSecondSlot);
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device) return;
    // These are slot numbers on the wheels, not on the belt; the anchors and bodies below are
    // looked up with them.
    const int32_t firstSlot = GetConnectSlotPartSlot(m_iFirstSlot), secondSlot = GetConnectSlotPartSlot(m_iSecondSlot);
    const FVector3 pa = zbwiibelt::TagPoint(first, first->GetConnectSlotTagID(firstSlot));
    const FVector3 pb = zbwiibelt::TagPoint(second, second->GetConnectSlotTagID(secondSlot));
    auto* joint = static_cast<FGearJoint2D*>(
        FObject::StaticConstructObject(FGearJoint2D::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (!joint) return;
    if (joint->Init(first, second, first->GetConnectSlotExtra(firstSlot), second->GetConnectSlotExtra(secondSlot),
                    FVector2(pa.x, pa.y), FVector2(pb.x, pb.y), FGearJoint2D::FLAG_COLLIDE_CONNECTED)) {
        // The ratio is 1 whichever wheels the belt joins. The changed bits mark both the ratio and
        // the anchors as still to be applied, so they are set before the joint is handed over.
        joint->Ratio = 1.0f;
        joint->Changed |= zbwiibelt::kChangedAnchors | FGearJoint2D::CHANGED_RATIO;
        // A refusal (a wheel body without its bearing) leaves the wheels uncoupled.
        device->AddJoint(joint);
    }
    // Drops this method's own reference, whether or not the joint was initialised or added.
    joint->Release();
}

void ZBWiiBelt::PreDraw(const unsigned long long&) {
    // One end is enough to lay the belt, so it follows the pointer while the second end is still
    // free and follows both wheels afterwards.
    if (m_uConnectedEnds >= 1) UpdateModelInstance();
    FLevel* level = GetLevel();
    if (!level || !level->IsEditor()) return;
    FVector3 a, b;
    // Both EndPoint calls must succeed before a and b are read, as they hold nothing until then.
    // The highlight sits halfway between the wheels; any other belt gets a scale of zero.
    if (GetConnectSlotCount() == 2 && IsLoose() && EndPoint(m_iFirstSlot, &a) && EndPoint(m_iSecondSlot, &b)) {
        m_Highlight.Offset = FVector3(0.5f * (a.x + b.x), 0.5f * (a.y + b.y), -1.0f);
        m_Highlight.Scale = FVector3(0.9f, 0.9f, 0.9f);
    } else {
        m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
        m_Highlight.Scale = FVector3(0.0f, 0.0f, 0.0f);
    }
}

// ---- laying --------------------------------------------------------------------------

void ZBWiiBelt::EventCursorChange(FObject*, void* arguments) {
    using namespace zbwiibelt;
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args || args->Name != FName("IMMPointerPosition")) return;
    const FVector2 pointer(args->Vector[0], args->Vector[1]);
    FLevel* level = GetLevel();
    FGame* game = level ? level->GetGame() : nullptr;
    if (!std::isfinite(pointer.x) || !std::isfinite(pointer.y) || !game || !game->IsKindOf(ZBWiiGame::StaticGetClass())) {
        return;
    }
    const FVector2 world =
        static_cast<ZBWiiGame*>(game)->GetWorldFromCursorPos(pointer, FVector3(0.0f, 0.0f, -1.0f), 1, nullptr);
    if (!std::isfinite(world.x) || !std::isfinite(world.y)) return;
    // Depth 0 is provisional: UpdateModelInstance gives a free end the depth of the first one.
    m_vFreeEnd = FVector3(world.x, world.y, 0.0f);
    // The last free "Belt" slot near the pointer takes the end.
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) ||
            !entity->IsKindOf(ZBWiiPart::StaticGetClass())) {
            continue;
        }
        ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
        for (int s = 0; s < part->GetConnectSlotCount(); s++) {
            if (part->GetConnectSlotSystem(s) != ZBWiiBeltSlotOwner::SlotName() ||
                part->GetConnectSlotType(s) != SLOT_SOCKET) {
                continue;
            }
            // Snapping moves the drawn end and connects nothing. The distances are compared
            // squared, and a later match overwrites an earlier one, so between two slots in reach
            // the order of the entities decides, not the nearness.
            if (part->GetConnectSlotState(s) == SLOT_FREE) {
                const FVector3 tag = TagPoint(part, part->GetConnectSlotTagID(s));
                const float dx = tag.x - world.x, dy = tag.y - world.y;
                if (dx * dx + dy * dy <= SNAP_DISTANCE * SNAP_DISTANCE) m_vFreeEnd = FVector3(tag.x, tag.y, 0.0f);
            }
            // The search stops at the part's first belt socket even if that one is taken, so a
            // second belt socket on the same part is not considered.
            break;
        }
    }
}

// Tests where dragging one end, or the wheel it sits on, would put that end, and keeps it within
// reach of the other. Returns the distance before limiting, or 0 for a refused request, in which
// case limited is not written.
float ZBWiiBelt::GetLimitedPosition(const FVector2& wanted, FVector2* limited, int slot) {
    using namespace zbwiibelt;
    if (slot < 0 || (slot != m_iFirstSlot && slot != m_iSecondSlot) || GetConnectSlotType(slot) != SLOT_PLUG) {
        return 0.0f;
    }
    // A request that is no place is not limited: nothing is written.
    if (!std::isfinite(wanted.x) || !std::isfinite(wanted.y)) return 0.0f;
    FVector3 other(0.0f, 0.0f, 0.0f);
    EndPoint(slot == m_iFirstSlot ? m_iSecondSlot : m_iFirstSlot, &other);
    FVector2 offset(0.0f, 0.0f);
    float slack = 0.0f;
    FVector3 tag;
    if (ZBWiiPart* wheel = GetConnectSlotPart(slot); wheel && EndPoint(slot, &tag)) {
        // The wanted position is the wheel's origin, but the belt is measured at the wheel's tag,
        // so the difference is added for the test and taken off again from the result.
        offset = FVector2(tag.x - wheel->GetPosition().x, tag.y - wheel->GetPosition().y);
        const FVector2& grid = wheel->GetPositionGridSize();
        // Half the diagonal of the wheel's grid cell, the furthest that rounding to the grid can
        // move it. A grid of 0.25 by 0.25 gives about 0.18 of tolerance.
        slack = 0.5f * std::sqrt(grid.x * grid.x + grid.y * grid.y);
    }
    const FVector2 q(wanted.x + offset.x, wanted.y + offset.y);
    const float dx = q.x - other.x, dy = q.y - other.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    FVector2 result = wanted;
    // Within the tolerance the wish passes unchanged; beyond it the end is set at exactly the
    // maximum length, in the same direction from the other end.
    if (distance > m_fMaximumLength + slack - 0.02f) {
        result = FVector2(other.x + m_fMaximumLength * dx / distance - offset.x,
                          other.y + m_fMaximumLength * dy / distance - offset.y);
    }
    if (!std::isfinite(result.x) || !std::isfinite(result.y)) return 0.0f;
    if (limited) *limited = result;
    return distance;
}

// True until both ends sit on wheels; the list is left untouched.
bool ZBWiiBelt::IsConnecting(FTArray<ZBWiiPart*>*) { return m_uConnectedEnds < 2; }

// ---- slots, settings and the record --------------------------------------------------

int ZBWiiBelt::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    if (slot < 0 || (slot != m_iFirstSlot && slot != m_iSecondSlot)) return 0;
    // Checked before anything is changed, so a refused connection leaves the belt as it was.
    if (!CanConnect(slot, partnerSlot, partner)) return 0;
    // A wheel slot takes one belt end: it must be free, or hold this very end.
    const bool same = GetConnectSlotPart(slot) == partner && GetConnectSlotPartSlot(slot) == partnerSlot;
    const int other = slot == m_iFirstSlot ? m_iSecondSlot : m_iFirstSlot;
    // The second half keeps both ends of this belt off one and the same wheel slot; two different
    // slots of one part are not refused here.
    if (!same && (partner->GetConnectSlotState(partnerSlot) != SLOT_FREE ||
                  (GetConnectSlotPart(other) == partner && GetConnectSlotPartSlot(other) == partnerSlot))) {
        return 0;
    }
    SetConnectSlotPartSlot(slot, partnerSlot);
    ConnectSlot(slot, partner, partner->GetConnectSlotTagID(partnerSlot), state);
    // Counted after the slot is filled, since CountEnds looks at the partners.
    m_uConnectedEnds = CountEnds();
    UpdateModelInstance();
    ShowMeshes(true);
    IgnoreShapes(false);
    // A belt on a loose wheel has to be loose too; Customize holds to the same rule.
    if (partner->IsLoose()) Loose(1);
    CheckLoose();
    return 1;
}

int ZBWiiBelt::Disconnect(int slot) {
    ZBWiiPart::Disconnect(slot);
    if (slot < 0 || (slot != m_iFirstSlot && slot != m_iSecondSlot)) return 0;
    if (GetConnectSlotPart(slot)) {
        ConnectSlot(slot, nullptr, -1, SLOT_FREE);
        m_uConnectedEnds = CountEnds();
        // With one end left the meshes stay drawn, reaching for m_vFreeEnd. With none they are
        // hidden and the remembered ends cleared, so that laying the belt again between the same
        // points is not taken for no change in the editor.
        if (m_uConnectedEnds == 0) {
            ShowMeshes(false);
            m_vFirstEnd = m_vSecondEnd = FVector3(0.0f, 0.0f, 0.0f);
        }
    }
    // Picking stops even when the slot was already empty; the next successful Connect turns it on
    // again.
    IgnoreShapes(true);
    return 1;
}

void ZBWiiBelt::Show(int show) {
    ZBWiiPart::Show(show);
    if (!show) ZBWiiElectricHelpers::LetGoNamed(this, ZBWiiBeltSlotOwner::SlotName());
}

void ZBWiiBelt::Destroyed() {
    // Let go before the base's handling, while the belt still has its slots to find the wheels by.
    ZBWiiElectricHelpers::LetGoNamed(this, ZBWiiBeltSlotOwner::SlotName());
    ZBWiiPart::Destroyed();
}

void ZBWiiBelt::Customize(const FName& name, const CustomizeValue& value) {
    if (name != FName("Loose")) return;
    for (int32_t slot : {m_iFirstSlot, m_iSecondSlot}) {
        ZBWiiPart* wheel = slot >= 0 ? GetConnectSlotPart(slot) : nullptr;
        // One loose wheel overrides the value: asking for a fixed belt (0) still makes it loose,
        // and the request takes effect when neither wheel is loose.
        if (wheel && wheel->IsLoose()) {
            Loose(1);
            return;
        }
    }
    Loose(value.Value != 0 ? 1 : 0);
}

int32_t ZBWiiBelt::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    return 0;
}

void ZBWiiBelt::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (archive.IsFailed()) return;
    if (!archive.IsLoading()) {
        archive << m_uConnectedEnds;
        return;
    }
    uint32_t ends = 0;
    archive >> ends;
    // A failed read leaves the current count and the meshes as they are.
    if (archive.IsFailed()) return;
    // A count the snapshot cannot have had is taken from the slots instead.
    m_uConnectedEnds = ends <= 2 ? ends : CountEnds();
    // Ends read back after the belt let go of its wheels during the run
    // (one of them hidden or destroyed) are drawn and picked again: drawn
    // with one end or two, picked only with both, as a belt that let go of
    // one end is left.
    ShowMeshes(m_uConnectedEnds >= 1);
    IgnoreShapes(m_uConnectedEnds != 2);
}

int ZBWiiBelt::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // The meshes are placed from the wheels' level positions, so the belt itself stays at the
    // origin whatever position the base has read.
    SetPosition(FVector3(0.0f, 0.0f, 0.0f));
    return archive->IsFailed() ? 0 : 1;
}

int ZBWiiBelt::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiBelt::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiibelt;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The belt completes once.
    if (m_iFirstSlot >= 0) return;
    ZBWiiPartBehaviours::BuildModelInstance(this);
    FSimpleModelInstance* instance = SimpleInstance(this);
    if (instance && instance->GetGeometry()) {
        // Its own geometry, so that stretching touches no shared shapes.
        FObject* copy = instance->GetGeometry()->Clone(FName::NONE, FName::NONE, this, 0, 1);
        if (copy && copy->IsKindOf(FGeometry::StaticGetClass())) instance->SetGeometry(static_cast<FGeometry*>(copy));
        // Drops the local reference to the copy, also when it was not a geometry and was not set.
        FtSafeRelease(copy);
        // Remembered from the unstretched model because UpdateModelInstance overwrites the box
        // positions; starting from those instead would add the shift again at every laying.
        if (const FGeometry::BoxShape* box = BoxAt(instance, 0)) m_vShape0Rest = box->Position;
        if (const FGeometry::BoxShape* box = BoxAt(instance, 1)) m_vShape1Rest = box->Position;
    }
    // The shader of the model's first part serves all four pieces; without one, Init gets null.
    FShader* shader = Model && Model->GetPartCount(0) > 0 && Model->GetPart(0, 0) ? Model->GetPart(0, 0)->GetShader()
                                                                                : nullptr;
    // One instance for each piece, since the four differ in texture scale and offset.
    for (FWiiShaderInstance*& piece : m_apShaders) {
        if (piece) continue;
        piece = static_cast<FWiiShaderInstance*>(
            FObject::StaticConstructObject(FWiiShaderInstance::StaticGetClass(), this, FName::NONE, FName::NONE, 4));
        if (piece) piece->Init(WiiShader(shader));
    }
    // The plugs carry no tag of their own: an end is located by the tag of the wheel slot it is
    // plugged into.
    m_iFirstSlot = AddConnectSlot(SLOT_PLUG, -1, ZBWiiBeltSlotOwner::SlotName(), -1);
    m_iSecondSlot = AddConnectSlot(SLOT_PLUG, -1, ZBWiiBeltSlotOwner::SlotName(), -1);
    for (int i = 0; i < 4; i++) {
        m_aiMeshParts[i] = ZBWiiSignalSteps::FindModelPart(this, kMeshNames[i]);
        FModelInstance::Part* part = instance && m_aiMeshParts[i] >= 0 ? instance->GetPart(0, m_aiMeshParts[i]) : nullptr;
        if (part) part->SetShaderInstance(m_apShaders[kMeshPiece[i]]);
    }
    // Unconnected, the belt is neither drawn nor picked until Connect succeeds. This comes after
    // the mesh parts are found and the geometry is replaced, as both calls work on those.
    ShowMeshes(false);
    IgnoreShapes(true);
    m_SortOrder = BELT_SORT_PRIORITY;
}
