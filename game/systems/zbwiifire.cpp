/*
 * Sums the heat that burning shapes give to the shapes they overlap. AddEntity sorts parts into
 * the source and receiver lists that Tick walks. Each step, Tick first zeroes the receiver records
 * and copies the active receiver shapes into m_Heated, then HeatAll loads one source node at a
 * time into m_Fires and tests it against that copy. The reset has to be complete before the first
 * source is tested, because several sources add to the same record. The outlines for display are
 * built separately from the live shapes.
 */
#include "game/systems/zbwiifire.h"

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiifirevalue.h"

FIMPLEMENT_CLASS(ZBWiiFire, ZBWiiSystem)

namespace zbwiifire {
using V = ZBWiiSystemValue;
// Outline segments of a circle.
constexpr uint32_t kCircleSegments = 20;

// The shape's fire record; a record of another kind is as good as none.
inline ZBWiiFireValue::Data* Record(const V::Shape* shape) {
    return zbwiisystemstep::DataAs<ZBWiiFireValue::Data>(shape->GetShapeData());
}

void Outline(const V::Shape* shape, FTArray<FVector3>& lines, bool rectangles) {
    switch (shape->GetType()) {
        case V::KIND_POINT:
            static_cast<const V::PointShape*>(shape)->PushLines(lines);
            break;
        case V::KIND_CIRCLE:
            static_cast<const V::CircleShape*>(shape)->PushLines(lines, kCircleSegments);
            break;
        case V::KIND_RECT:
            if (rectangles) static_cast<const V::RectShape*>(shape)->PushLines(lines, 1);
            break;
        default:
            break;
    }
}
}  // namespace zbwiifire

// The name is also the key under which AddEntity asks a part for its value, so it must match the
// name the fire value gives itself.
ZBWiiFire::ZBWiiFire() { m_SystemName = FName("FireSystem"); }

void ZBWiiFire::Serialize(FArchive&) {}
void ZBWiiFire::PostLoad() {}
int ZBWiiFire::Init(ZBWiiGame* game) { return ZBWiiSystem::Init(game); }
void ZBWiiFire::Exit() {}

void ZBWiiFire::Start(FLevel* level) {
    ZBWiiSystem::Start(level);
    if (!level) return;
    for (FLevel::Iterator it = level->Begin(ZBWiiPart::StaticGetClass(), 0xFFFFFFFFu); it; ++it) AddEntity(*it);
}

void ZBWiiFire::Stop(FLevel* level) {
    // Both lists hold plain pointers to parts and shapes of the run, so they are emptied before
    // the base ends it.
    m_Heated.Empty(-1);
    m_Fires.Empty(-1);
    ZBWiiSystem::Stop(level);
}

void ZBWiiFire::AddEntity(FEntity* entity) {
    if (!entity || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
    if (!part->IsSystemRelevant(m_SystemName)) return;
    if ((part->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE) || !part->IsVisible()) return;
    // The cast gives null for a missing value as well as for one of another class, so one check
    // covers both.
    ZBWiiFireValue* value = cast<ZBWiiFireValue>(part->GetSystemValue(m_SystemName));
    if (!value) return;
    // A part with both kinds of shape enters both lists; HeatAll then compares the parts so that
    // it does not heat itself.
    if (value->GetSourceShapeCount() > 0) AddSource(part, value);
    if (value->GetReceiverShapeCount() > 0) AddReceiver(part, value);
}

void ZBWiiFire::Tick(float dt, uint32_t step) {
    using namespace zbwiifire;
    ZBWiiSystem::Tick(dt, step);
    // Heat lives for one step. The receivers change only in the parts'
    // ticks: they are read once here for every source of the step.
    m_Heated.Empty(-1);
    for (int r = 0; r < m_aReceivers.GetCount(); r++) {
        const ZBWiiSystemValue* value = m_aReceivers[r].GetSystemValue();
        if (!value) continue;
        const int count = value->GetReceiverShapeCount();
        // Room is asked for the node's full shape count, but entries are filled only for active
        // shapes. The list's own count stays as it was until SetCount below, so the new entries
        // start at the old count.
        Heated* room = zbwiisystemstep::Room(m_Heated, count);
        int taken = 0;
        for (int j = 0; j < count; j++) {
            V::Shape* shape = value->GetReceiverShape(j);
            if (!shape) continue;
            ZBWiiFireValue::Data* data = Record(shape);
            // Cleared before the active test, so a shape that is switched off does not keep the
            // heat of an earlier step.
            if (data) data->Heat = 0.0f;
            if (shape->GetShapeFlags() & V::SHAPE_ACTIVE) {
                room[taken++] = Heated{m_aReceivers[r].GetPart(), shape, zbwiisystemstep::Take(shape), data, 0};
            }
        }
        // With two active shapes in the first node and two in the second, the End values are 2, 2,
        // 4, 4. A node without active shapes adds no entry.
        const int end = m_Heated.GetCount() + taken;
        for (int k = 0; k < taken; k++) room[k].End = end;
        m_Heated.SetCount(end);
    }
    // A class derived from this one may test overlaps its own way; this
    // one's test is inlined.
    if (GetClass() == StaticGetClass()) {
        HeatAll<true>();
    } else {
        HeatAll<false>();
    }
}

template <bool OwnTest>
void ZBWiiFire::HeatAll() {
    using V = ZBWiiSystemValue;
    // Both bits are needed: a source that is active but not reached gives no heat, nor does one
    // that is reached but inactive.
    const uint32_t burning = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
    // Adds the fire's strength on the shape.
    auto heat = [&](const Fire& fire, const Heated& shape) {
        float f;
        if constexpr (OwnTest) {
            // OwnTest is fixed at compile time, so the choice between the two tests costs nothing
            // per pair. The virtual test takes the shapes themselves, as a derived class knows
            // nothing of the flat copies.
            f = zbwiisystemstep::Test(fire.Flat, shape.Flat);
        } else {
            f = OverlapTest(fire.Shape, shape.Shape);
        }
        // Written as a negation so that a NaN is turned away too; added once, it would spoil the
        // whole sum.
        if (!(f > 0.0f)) return;
        shape.Shape->RaiseShapeFlags(V::SHAPE_REACHED);
        // Strengths add up: fires of 0.4 and 0.3 on one shape leave 0.7. A shape without a record
        // is still marked as reached.
        if (shape.Data) shape.Data->Heat += f;
    };
    for (int s = 0; s < m_aSources.GetCount(); s++) {
        ZBWiiPart* source = m_aSources[s].GetPart();
        ZBWiiSystemValue* value = m_aSources[s].GetSystemValue();
        if (!value) continue;
        m_Fires.Empty(-1);
        Fire* room = zbwiisystemstep::Room(m_Fires, value->GetSourceShapeCount());
        int taken = 0;
        for (int i = 0; i < value->GetSourceShapeCount(); i++) {
            V::Shape* fire = value->GetSourceShape(i);
            // Null shapes are left out, so taken may be smaller than the shape count, and an index
            // into m_Fires is not an index into the value's shapes.
            if (fire) room[taken++] = Fire{fire, zbwiisystemstep::TakeSource(fire)};
        }
        m_Fires.SetCount(taken);
        // Each receiver node in turn, and in it each burning source shape
        // against each receiver shape. Flags are only ever raised here, so
        // a fire burning at a node's first shape burns through the node:
        // with a single source shape the pairs can be walked shape by shape.
        if (taken == 1) {
            const Fire& fire = m_Fires[0];
            for (int h = 0; h < m_Heated.GetCount(); h++) {
                const Heated& shape = m_Heated[h];
                // The flags are read again for each shape instead of being copied, because heat
                // raises SHAPE_REACHED while the walk is under way.
                if (shape.Part == source || (fire.Shape->GetShapeFlags() & burning) != burning) continue;
                heat(fire, shape);
            }
            continue;
        }
        // Jumps from node to node: with End values 2, 2, 4, 4 the index goes 0, 2, 4. End is
        // greater than h for every entry, so the loop moves on each time.
        for (int h = 0; h < m_Heated.GetCount(); h = m_Heated[h].End) {
            if (m_Heated[h].Part == source) continue;
            const int end = m_Heated[h].End;
            for (int i = 0; i < taken; i++) {
                const Fire& fire = m_Fires[i];
                // Tested once per node, before its shapes, which is the order the single-fire walk
                // above has to agree with.
                if ((fire.Shape->GetShapeFlags() & burning) != burning) continue;
                for (int k = h; k < end; k++) heat(fire, m_Heated[k]);
            }
        }
    }
}

void ZBWiiFire::UpdateVisualizationData() {
    using namespace zbwiifire;
    m_Lines.Empty(-1);
    for (int s = 0; s < m_aSources.GetCount(); s++) {
        const ZBWiiSystemValue* value = m_aSources[s].GetSystemValue();
        for (int i = 0; value && i < value->GetSourceShapeCount(); i++) {
            const V::Shape* shape = value->GetSourceShape(i);
            // Sources pass true and receivers below pass false, so a receiver's rectangle is not
            // drawn.
            if (shape && (shape->GetShapeFlags() & V::SHAPE_ACTIVE)) Outline(shape, m_Lines, true);
        }
    }
    for (int r = 0; r < m_aReceivers.GetCount(); r++) {
        const ZBWiiSystemValue* value = m_aReceivers[r].GetSystemValue();
        for (int i = 0; value && i < value->GetReceiverShapeCount(); i++) {
            const V::Shape* shape = value->GetReceiverShape(i);
            if (shape && (shape->GetShapeFlags() & V::SHAPE_ACTIVE)) Outline(shape, m_Lines, false);
        }
    }
}

FColorVec4 ZBWiiFire::GetColor() const { return FColorVec4(1.0f, 0.0f, 0.0f, 1.0f); }
// Two points make a line, so 40 points count as 20 lines.
int ZBWiiFire::GetLineCount() const { return m_Lines.GetCount() / 2; }
// Null for an empty list, which has no element 0 to point at.
const FVector3* ZBWiiFire::GetLinePtr() const { return m_Lines.GetCount() ? &m_Lines[0] : nullptr; }
int ZBWiiFire::GetTextCount() const { return m_Texts.GetCount(); }
const ZBWiiSystem::Text* ZBWiiFire::GetTextPtr() const { return m_Texts.GetCount() ? &m_Texts[0] : nullptr; }
