/*
 * Turns blowing source shapes and the level's global wind into pushes on the parts' bodies. Start
 * takes the level info and lists the parts; each Tick first reads the sources into one list
 * (TakeBlowers), then BlowAll goes through the receivers, sums that list with SourceWind, fills
 * the record and pushes the body. A receiver marked reached in mid-step goes to Marked, which
 * keeps the list true to the shapes' flags. This exact class tests overlaps on geometry copied
 * into the list, a derived class through the virtual test. GetAccSourceForce answers for one
 * source value without the list.
 */
#include "game/systems/zbwiiwind.h"

#include <cmath>

#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/class.h"
#include "engine/math/box.h"
#include "engine/math/matrix4.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/textdevice.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiiwindvalue.h"

FIMPLEMENT_CLASS(ZBWiiWind, ZBWiiSystem)

namespace zbwiiwind {
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979323846f;
// Outline segments of a circle, and of each arc of a cone.
constexpr uint32_t kCircleSegments = 20;
constexpr uint32_t kConeSegments = 5;

inline bool Finite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

// A point through a transform, as FtVec2TransformCoord maps it, inline:
// the tick maps every receiver and source position once per pair.
inline FVector2 Map2(const FMatrix4& m, float x, float y) {
    // Column 3 holds the translation; column 2 is left out because z is 0 here.
    float px = m.m[0][0] * x + m.m[0][1] * y + m.m[0][3];
    float py = m.m[1][0] * x + m.m[1][1] * y + m.m[1][3];
    const float w = m.m[3][0] * x + m.m[3][1] * y + m.m[3][3];
    // An affine matrix gives w = 1 and needs no division. A w of 0 makes the result not finite,
    // which is what the Finite tests on the source points look for.
    if (w != 1.0f) {
        const float inv = 1.0f / w;
        px *= inv;
        py *= inv;
    }
    return FVector2(px, py);
}

inline FVector2 Origin2(const V::Shape* shape) { return Map2(shape->GetTransform(), 0.0f, 0.0f); }

inline FVector3 Origin3(const V::Shape* shape) { return zbwiisystemstep::Origin(shape); }

// Whether the receiver hangs on a connector that the source's part made for
// itself during the run (a helicopter's rope): the source carries it, and
// its own wind pushes what it carries no more than it pushes itself.
inline bool CarriedBy(const ZBWiiPart* source, const ZBWiiPart* receiver) {
    if (!source || !receiver) return false;
    // Looks one joint deep: a part that hangs on the receiver by some other connector is not found
    // through it.
    for (int i = 0; i < receiver->GetConnectSlotCount(); i++) {
        const ZBWiiPart* connector = receiver->GetConnectSlotPart(i);
        if (connector && connector->GetOwner() == source) return true;
    }
    return false;
}
}  // namespace zbwiiwind

ZBWiiWind::ZBWiiWind() : m_pLevelInfo(nullptr), m_Warned(0) { m_SystemName = FName("WindSystem"); }

ZBWiiWind::~ZBWiiWind() { FtSafeRelease(m_pLevelInfo); }

void ZBWiiWind::Serialize(FArchive& archive) { ZBWiiSystem::Serialize(archive); }
void ZBWiiWind::PostLoad() { ZBWiiSystem::PostLoad(); }
int ZBWiiWind::Init(ZBWiiGame*) { return 1; }
void ZBWiiWind::Exit() {}

void ZBWiiWind::Start(FLevel* level) {
    ZBWiiSystem::Start(level);
    m_Warned = 0;
    if (!level) return;
    FLevel::Iterator info = level->Begin(VURorAvuveDezi::StaticGetClass(), 0xFFFFFFFFu);
    // The helper releases a reference left from an earlier run. A level without the info leaves
    // null, and the global wind is then 0.
    FtReplaceCounted(m_pLevelInfo, info ? static_cast<VURorAvuveDezi*>(*info) : nullptr);
    for (FLevel::Iterator it = level->Begin(ZBWiiPart::StaticGetClass(), 0xFFFFFFFFu); it; ++it) AddEntity(*it);
}

void ZBWiiWind::Stop(FLevel* level) {
    // The blowers hold bare pointers to parts and shapes, so they are dropped before the base
    // class ends the run.
    m_Blowers.Empty(-1);
    FtSafeRelease(m_pLevelInfo);
    ZBWiiSystem::Stop(level);
}

void ZBWiiWind::AddEntity(FEntity* entity) {
    if (!entity || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
    if ((part->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE) || !part->IsVisible()) return;
    // A part the system is not relevant to and a part whose value is missing both give null, and
    // so are treated alike below.
    ZBWiiSystemValue* value = part->IsSystemRelevant(m_SystemName) ? part->GetSystemValue(m_SystemName) : nullptr;
    if (value) {
        // Two separate tests, not a choice: a part can blow and be blown on, and SourceWind keeps
        // it from feeling its own blowers.
        if (value->GetSourceShapeCount() > 0) AddSource(part, value);
        if (value->GetReceiverShapeCount() > 0) AddReceiver(part, value);
    } else if (!(part->GetEntityFlags() & FEntity::FLAG_STATIC)) {
        // The null value is what later sends BlowAll to the model's centre for this part.
        AddReceiver(part, nullptr);
    }
}

void ZBWiiWind::Warn() {
    if (m_Warned) return;
    FtLogf(FTextDevice::FORMAT_WARNING, L"WindSystem: wind whose position or strength is not finite is left out.\n");
    m_Warned = 1;
}

// Null arguments give no wind. The result holds neither the global wind nor the division among the
// receiver's shapes, which BlowAll adds itself.
FVector2 ZBWiiWind::GetAccSourceForce(ZBWiiPart*, ZBWiiSystemValue::Shape* shape, ZBWiiSystemValue* source) {
    FVector2 force(0.0f, 0.0f);
    if (!source || !shape) return force;
    Blow(shape, zbwiiwind::Origin2(shape), source, force);
    return force;
}

// Follows the same rule as SourceWind but reads the shapes directly, so it does not depend on the
// step's list; a change to the rule belongs in both. It does not know the receiving part, so it
// leaves out neither that part's own blowers nor those of a part carrying it.
void ZBWiiWind::Blow(ZBWiiSystemValue::Shape* shape, const FVector2& at, ZBWiiSystemValue* source, FVector2& force) {
    using namespace zbwiiwind;
    // Both bits are needed: a source that is active but not reached blows nothing.
    const uint32_t blowing = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
    const int count = source->GetSourceShapeCount();
    for (int i = 0; i < count; i++) {
        V::Shape* blower = source->GetSourceShape(i);
        if (!blower || (blower->GetShapeFlags() & blowing) != blowing) continue;
        const uint8_t kind = blower->GetType();
        if (kind != V::KIND_CONE && kind != V::KIND_CIRCLE) continue;
        float factor = OverlapTest(blower, shape);
        // Written as a negated comparison so that a factor that is not a number is dropped too; a
        // plain factor < THRESHOLD would let it through.
        if (!(factor >= THRESHOLD)) continue;
        // A record of another kind is as good as none: nothing to blow with.
        const ZBWiiWindValue::WindSourceData* data =
            dynamic_cast<const ZBWiiWindValue::WindSourceData*>(blower->GetShapeData());
        if (!data) continue;
        FVector2 from;
        if (kind == V::KIND_CONE) {
            // A cone blows from its apex, which need not be the shape's origin, so the apex itself
            // goes through the transform.
            const FVector2& apex = static_cast<const V::ConeShape*>(blower)->GetCone().GetPosition();
            from = Map2(blower->GetTransform(), apex.x, apex.y);
            // The minus sign turns the push towards the apex. It must come after the threshold
            // test, which a negative factor would fail.
            if (data->Suction) factor = -factor;
        } else {
            from = Origin2(blower);
        }
        // A bad source is left out whole, since a single value that is not a number would spoil
        // the sum of all the others.
        if (!std::isfinite(data->Strength) || !Finite(from.x, from.y)) {
            Warn();
            continue;
        }
        // A receiver right at the source has no direction to be blown in
        // (the normalised zero vector is zero).
        FVector2 direction = at - from;
        FtVec2Normalize(&direction, &direction);
        // The direction has length 1, so distance counts only through the overlap: from (0, 0) to
        // a receiver at (3, 4), an overlap of 0.5 and a strength of 20 give the scale 10 and add
        // (6, 8).
        const float scale = factor * data->Strength;
        force.x += direction.x * scale;
        force.y += direction.y * scale;
    }
}

// Shapes that are not blowing are taken too, since Marked may switch one on later in the step.
// Broken shapes and those without a record are kept with a note of it, so SourceWind warns only
// when a broken one would have acted on a receiver, as Blow does.
void ZBWiiWind::TakeBlowers() {
    using namespace zbwiiwind;
    m_Blowers.Empty(-1);
    for (int s = 0; s < m_aSources.GetCount(); s++) {
        const Node& node = m_aSources[s];
        const ZBWiiSystemValue* source = node.GetSystemValue();
        if (!source) continue;
        // Room is asked for all of the value's shapes, but some may be skipped. The taken ones are
        // written without gaps, and the list grows by their number alone: of 4 shapes with one
        // null, at most 3 are kept.
        Blower* room = zbwiisystemstep::Room(m_Blowers, source->GetSourceShapeCount());
        int taken = 0;
        for (int i = 0; i < source->GetSourceShapeCount(); i++) {
            V::Shape* blower = source->GetSourceShape(i);
            if (!blower) continue;
            const uint8_t kind = blower->GetType();
            if (kind != V::KIND_CONE && kind != V::KIND_CIRCLE) continue;
            FVector2 from;
            if (kind == V::KIND_CONE) {
                const FVector2& apex = static_cast<const V::ConeShape*>(blower)->GetCone().GetPosition();
                from = Map2(blower->GetTransform(), apex.x, apex.y);
            } else {
                from = Origin2(blower);
            }
            // A record of another kind is as good as none: nothing to blow with.
            const ZBWiiWindValue::WindSourceData* data =
                zbwiisystemstep::DataAs<ZBWiiWindValue::WindSourceData>(blower->GetShapeData());
            // A missing record reads as strength 0, which is finite, so it does not by itself make
            // the blower broken.
            const float strength = data ? data->Strength : 0.0f;
            const zbwiisystemstep::SourceFlat flat = zbwiisystemstep::TakeSource(blower);
            const uint32_t blowing = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
            // The values stand in the order of Blower's fields, so a field added there needs its
            // value at the same place here.
            room[taken++] = Blower{node.GetPart(),
                                   (blower->GetShapeFlags() & blowing) == blowing,
                                   blower,
                                   flat,
                                   data != nullptr,
                                   kind == V::KIND_CONE && data && data->Suction,
                                   !std::isfinite(strength) || !Finite(from.x, from.y),
                                   strength,
                                   from,
                                   zbwiisystemstep::ReachOf(flat)};
        }
        m_Blowers.SetCount(m_Blowers.GetCount() + taken);
    }
}

// The list took its flags before any receiver ran. When one shape is both source and receiver,
// being reached lets it blow on the receivers still to come, just as if the flags were read
// afresh; sums already made stay as they are.
void ZBWiiWind::Marked(const ZBWiiSystemValue::Shape* shape) {
    using namespace zbwiiwind;
    const uint32_t blowing = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
    for (int b = 0; b < m_Blowers.GetCount(); b++) {
        if (m_Blowers[b].Shape == shape) m_Blowers[b].Blowing = (shape->GetShapeFlags() & blowing) == blowing;
    }
}

// With true, flags and overlap come from what TakeBlowers read, and the shape may be null. With
// false, both are asked of the shapes themselves, and q does not enter the overlap test.
template <bool OwnTest>
FVector2 ZBWiiWind::SourceWind(const ZBWiiPart* receiver, ZBWiiSystemValue::Shape* shape,
                               const zbwiisystemstep::Flat& q, const FVector2& at) {
    using namespace zbwiiwind;
    [[maybe_unused]] const uint32_t blowing = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
    FVector2 force(0.0f, 0.0f);
    const zbwiisystemstep::Reached reached(q);
    for (int b = 0; b < m_Blowers.GetCount(); b++) {
        const Blower& blower = m_Blowers[b];
        // Compared by part, so every blower of the receiver's own part is left out, not just the
        // shape at hand.
        if (blower.Part == receiver) continue;
        // The cheaper check first: many blowers are off. A class derived
        // from this one may test overlaps its own way, which could change
        // flags: it reads them each time.
        if constexpr (OwnTest) {
            if (!blower.Blowing) continue;
            // A receiver out of the blower's reach would test 0.
            if (reached.Beyond(blower.Reach)) continue;
        } else {
            if ((blower.Shape->GetShapeFlags() & blowing) != blowing) continue;
        }
        float factor;
        if constexpr (OwnTest) {
            factor = zbwiisystemstep::Test(blower.Flat, q);
        } else {
            factor = OverlapTest(blower.Shape, shape);
        }
        // The threshold judges the bare overlap, before strength: an overlap of 0.0005 is dropped
        // even at strength 10000, where it would have pushed with 5.
        if (!(factor >= THRESHOLD) || !blower.HasData) continue;
        // This walks the receiver's connect slots, so it waits until the blower is known to reach
        // the receiver.
        if (CarriedBy(blower.Part, receiver)) continue;
        if (blower.Pulls) factor = -factor;
        if (blower.Broken) {
            Warn();
            continue;
        }
        // A receiver right at the source has no direction to be blown in
        // (the normalised zero vector is zero).
        FVector2 direction = at - blower.From;
        zbwiisystemstep::Normalize(direction);
        const float scale = factor * blower.Strength;
        force.x += direction.x * scale;
        force.y += direction.y * scale;
    }
    return force;
}

FVector2 ZBWiiWind::GlobalDirection() const {
    using namespace zbwiiwind;
    const float steps = m_pLevelInfo ? float(m_pLevelInfo->GetWindRotationStep()) : 0.0f;
    const float degrees = m_pLevelInfo ? float(m_pLevelInfo->GetWindDegreesPerStep()) : 0.0f;
    // Steps times degrees per step, in radians: step 3 at 30 degrees makes 90 degrees, the
    // direction (0, 1) but for rounding. Without level info the direction is (1, 0), which does no
    // harm as the force is then 0.
    const float angle = kPi * (steps * degrees) / 180.0f;
    return FVector2(std::cos(angle), std::sin(angle));
}

float ZBWiiWind::GlobalForce() const { return m_pLevelInfo ? m_pLevelInfo->GetGlobalWindForce() : 0.0f; }

void ZBWiiWind::Tick(float dt, uint32_t step) {
    using namespace zbwiiwind;
    ZBWiiSystem::Tick(dt, step);
    // A missing game or device does not end the step: the records are still filled and only the
    // pushes fall away.
    FGame* game = m_pLevel ? m_pLevel->GetGame() : nullptr;
    FPhysicsDevice* device = game ? game->GetPhysicsDevice() : nullptr;
    const FVector2 global = GlobalDirection();
    // The sources change only in the parts' ticks: one reading serves every
    // receiver of the step.
    TakeBlowers();
    // A class derived from this one may test overlaps its own way; this
    // one's test is inlined.
    if (GetClass() == StaticGetClass()) {
        BlowAll<true>(device, global, GlobalForce());
    } else {
        BlowAll<false>(device, global, GlobalForce());
    }
}

template <bool OwnTest>
void ZBWiiWind::BlowAll(FPhysicsDevice* device, const FVector2& global, float g) {
    using namespace zbwiiwind;
    for (int r = 0; r < m_aReceivers.GetCount(); r++) {
        ZBWiiPart* receiver = m_aReceivers[r].GetPart();
        ZBWiiSystemValue* value = m_aReceivers[r].GetSystemValue();
        if (!receiver) continue;
        if (value) {
            // Null and inactive shapes are counted too, so a shape's share does not grow when
            // another is switched off: with 2 shapes, one inactive, the other still gets half of
            // its sources' wind.
            const int count = value->GetReceiverShapeCount();
            for (int j = 0; j < count; j++) {
                V::Shape* shape = value->GetReceiverShape(j);
                if (!shape || !(shape->GetShapeFlags() & V::SHAPE_ACTIVE)) continue;
                const FVector3 at = Origin3(shape);
                const zbwiisystemstep::Flat q = OwnTest ? zbwiisystemstep::Take(shape) : zbwiisystemstep::Flat{};
                FVector2 force = SourceWind<OwnTest>(receiver, shape, q, Origin2(shape));
                // The sources' wind is shared among the shapes, the global wind is not.
                const float share = 1.0f / float(count);
                // For example, with 2 shapes, a sources' wind of (4, 0) and a global direction (1,
                // 0) at force 3, the shape gets (2, 0) + (3, 0) = (5, 0).
                force.x = force.x * share + global.x * g;
                force.y = force.y * share + global.y * g;
                // Tested before both the record and the push, so that neither the part nor the
                // physics device is given such a value.
                if (!Finite(force.x, force.y) || !Finite(at.x, at.y) || !std::isfinite(at.z)) {
                    Warn();
                    continue;
                }
                ZBWiiWindValue::WindReceiverData* record =
                    zbwiisystemstep::DataAs<ZBWiiWindValue::WindReceiverData>(shape->GetShapeData());
                // At or below the threshold the record keeps its old force and the flags stay as
                // they were, but the push below is still given.
                if (record && std::sqrt(force.x * force.x + force.y * force.y) > THRESHOLD) {
                    // Read before the flag is raised: Marked has to search the list only when the
                    // reached bit is new, as otherwise the list already agrees.
                    const bool fresh = !(shape->GetShapeFlags() & V::SHAPE_REACHED);
                    shape->RaiseShapeFlags(V::SHAPE_REACHED);
                    if (fresh) Marked(shape);
                    record->ForceX = force.x;
                    record->ForceY = force.y;
                }
                // A shape without a wind record is pushed as well, with body index -1, the index
                // that parts without a value get.
                if (device) {
                    device->AddForceAtPosition(receiver, record ? record->BodyIndex : -1,
                                               FVector3(force.x, force.y, 0.0f), at, 0);
                }
            }
        } else if (FModel* model = receiver->GetModel()) {
            // Without a model there is no centre to blow at, and a part without a value then feels
            // not even the global wind.
            const FVector3 centre = model->GetBoundingBox().centre;
            // The transform must be current before the centre goes through it, or the wind would
            // act where the part used to be.
            if (receiver->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY) receiver->UpdateTransform();
            FVector3 q;
            FtVec3TransformCoord(&q, &centre, &receiver->GetTransform());
            FMatrix4 translation;
            // The centre's z is dropped: both the overlap and the push take place at z = 0.
            FtMatrixTranslation(&translation, q.x, q.y, 0.0f);
            const FVector2 at = Map2(translation, 0.0f, 0.0f);
            FVector2 force;
            if constexpr (OwnTest) {
                // No shape stands behind this point. The inlined test works from its kind and
                // position, so the shape argument can be null.
                const zbwiisystemstep::Flat point{nullptr, V::KIND_POINT, translation.m[0][3], translation.m[1][3],
                                                  0.0f};
                force = SourceWind<true>(receiver, nullptr, point, at);
            } else {
                // A point shape of the moment, on the stack: the tick allocates nothing.
                ZBWiiSystemValue::PointShape point;
                point.SetTransform(translation);
                // A derived class's test may look at the flags, so the point is made active like
                // the receiver shapes that pass the test above.
                point.SetShapeFlags(V::SHAPE_ACTIVE);
                force = SourceWind<false>(receiver, &point, zbwiisystemstep::Flat{}, at);
            }
            // There is one point only, so the sources' wind is not divided.
            force.x += global.x * g;
            force.y += global.y * g;
            if (!Finite(force.x, force.y) || !Finite(q.x, q.y)) {
                Warn();
                continue;
            }
            // The threshold governs reporting, and there is no record here, so any force other
            // than exactly zero is pushed.
            if (force.MagnitudeSquared() != 0.0f && device) {
                device->AddForceAtPosition(receiver, -1, FVector3(force.x, force.y, 0.0f), FVector3(q.x, q.y, 0.0f),
                                           0);
            }
        }
    }
}

// Reads the shapes' present flags, not the step's list. Sources need both bits and receivers only
// the active one, so a receiver point is drawn even before wind reaches it.
void ZBWiiWind::UpdateVisualizationData() {
    using namespace zbwiiwind;
    m_Lines.Empty(-1);
    m_Texts.Empty(-1);
    const uint32_t blowing = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
    for (int s = 0; s < m_aSources.GetCount(); s++) {
        const ZBWiiSystemValue* value = m_aSources[s].GetSystemValue();
        for (int i = 0; value && i < value->GetSourceShapeCount(); i++) {
            const V::Shape* shape = value->GetSourceShape(i);
            if (!shape || (shape->GetShapeFlags() & blowing) != blowing) continue;
            if (shape->GetType() == V::KIND_CONE) {
                static_cast<const V::ConeShape*>(shape)->PushLines(m_Lines, kConeSegments);
            } else if (shape->GetType() == V::KIND_CIRCLE) {
                static_cast<const V::CircleShape*>(shape)->PushLines(m_Lines, kCircleSegments);
            }
        }
    }
    for (int r = 0; r < m_aReceivers.GetCount(); r++) {
        const ZBWiiSystemValue* value = m_aReceivers[r].GetSystemValue();
        // A part blown at its model's centre has a null value, which ends this loop at once, so it
        // draws nothing.
        for (int i = 0; value && i < value->GetReceiverShapeCount(); i++) {
            const V::Shape* shape = value->GetReceiverShape(i);
            if (shape && (shape->GetShapeFlags() & V::SHAPE_ACTIVE) && shape->GetType() == V::KIND_POINT) {
                static_cast<const V::PointShape*>(shape)->PushLines(m_Lines);
            }
        }
    }
}

FColorVec4 ZBWiiWind::GetColor() const { return FColorVec4(1.0f, 0.5f, 0.5f, 1.0f); }
// The list holds two points for each line: 40 points are 20 lines.
int ZBWiiWind::GetLineCount() const { return m_Lines.GetCount() / 2; }
const FVector3* ZBWiiWind::GetLinePtr() const { return m_Lines.GetCount() ? &m_Lines[0] : nullptr; }
int ZBWiiWind::GetTextCount() const { return m_Texts.GetCount(); }
const ZBWiiSystem::Text* ZBWiiWind::GetTextPtr() const { return m_Texts.GetCount() ? &m_Texts[0] : nullptr; }
