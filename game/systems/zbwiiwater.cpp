/*
 * Counts water drops on receiver shapes by testing them pair by pair. Start and AddEntity sort the
 * level's parts into source and receiver nodes; Tick then holds the active receiver shapes against
 * the live particles of the other parts' source clusters and leaves the result in the receiver's
 * record and flags. The code here only adds to a hit count, so hits pile up over the steps until
 * the count is set back elsewhere.
 */
#include "game/systems/zbwiiwater.h"

#include <climits>
#include <cmath>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/system/textdevice.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiiwatervalue.h"

FIMPLEMENT_CLASS(ZBWiiWater, ZBWiiSystem)

namespace zbwiiwater {
using V = ZBWiiWaterValue;

// The shape's records; a record of another kind is as good as none.
inline V::WaterSourceData* SourceRecord(const ZBWiiSystemValue::Shape* shape) {
    // The cast gives null both for a shape without data and for data of another class, so callers
    // need one null test.
    return dynamic_cast<V::WaterSourceData*>(shape->GetShapeData());
}
inline V::WaterReceiverData* ReceiverRecord(const ZBWiiSystemValue::Shape* shape) {
    return dynamic_cast<V::WaterReceiverData*>(shape->GetShapeData());
}
}  // namespace zbwiiwater

ZBWiiWater::ZBWiiWater() : m_Warned(0) { m_SystemName = FName("WaterSystem"); }

void ZBWiiWater::Serialize(FArchive& archive) { ZBWiiSystem::Serialize(archive); }
void ZBWiiWater::PostLoad() { ZBWiiSystem::PostLoad(); }
int ZBWiiWater::Init(ZBWiiGame*) { return 1; }
void ZBWiiWater::Exit() {}

void ZBWiiWater::Start(FLevel* level) {
    ZBWiiSystem::Start(level);
    m_Warned = 0;
    if (!level) return;
    for (FLevel::Iterator it = level->Begin(ZBWiiPart::StaticGetClass(), 0xFFFFFFFFu); it; ++it) AddEntity(*it);
}

void ZBWiiWater::Stop(FLevel* level) { ZBWiiSystem::Stop(level); }

void ZBWiiWater::AddEntity(FEntity* entity) {
    if (!entity || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
    if (!part->IsSystemRelevant(m_SystemName)) return;
    // Asked when the part is added; the loops in Tick ask for neither again.
    if ((part->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE) || !part->IsVisible()) return;
    ZBWiiSystemValue* value = part->GetSystemValue(m_SystemName);
    if (!value) return;
    // The source test comes first: a value with 1 source and 3 receiver shapes is listed as a
    // source, and its receivers count no drops.
    if (value->GetSourceShapeCount() > 0) {
        AddSource(part, value);
    } else if (value->GetReceiverShapeCount() > 0) {
        AddReceiver(part, value);
    }
}

void ZBWiiWater::Tick(float dt, uint32_t step) {
    using namespace zbwiiwater;
    using Shape = ZBWiiSystemValue::Shape;
    ZBWiiSystem::Tick(dt, step);
    if (!m_pLevel) return;
    // The live count and the particles must be read with the same buffer index, or k would not
    // match the live drops.
    const int buffer = m_pLevel->GetClusterIndex();
    bool skipped = false;
    for (int s = 0; s < m_aSources.GetCount(); s++) {
        ZBWiiPart* source = m_aSources[s].GetPart();
        const ZBWiiSystemValue* value = m_aSources[s].GetSystemValue();
        if (!value) continue;
        for (int r = 0; r < m_aReceivers.GetCount(); r++) {
            const ZBWiiSystemValue* target = m_aReceivers[r].GetSystemValue();
            if (m_aReceivers[r].GetPart() == source || !target) continue;
            for (int j = 0; j < target->GetReceiverShapeCount(); j++) {
                Shape* shape = target->GetReceiverShape(j);
                if (!shape || !(shape->GetShapeFlags() & ZBWiiSystemValue::SHAPE_ACTIVE)) continue;
                V::WaterReceiverData* hits = ReceiverRecord(shape);
                // The shape's origin through its transform is the point tested; the shape's size
                // plays no part.
                const FMatrix4& m = shape->GetTransform();
                const FVector3 zero(0.0f, 0.0f, 0.0f);
                FVector3 p;
                FtVec3TransformCoord(&p, &zero, &m);
                // A shape with nowhere to count into, or nowhere to be, is passed over.
                if (!hits || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                    skipped = true;
                    continue;
                }
                // The receiver's height uses up part of the reach: at z = 0.3 it takes 0.09 of the
                // 0.1, which leaves a radius of 0.1 in the plane, and beyond about 0.316 nothing
                // can hit.
                const float zz = p.z * p.z;
                for (int i = 0; i < value->GetSourceShapeCount(); i++) {
                    const Shape* spray = value->GetSourceShape(i);
                    if (!spray || !(spray->GetShapeFlags() & ZBWiiSystemValue::SHAPE_ACTIVE)) continue;
                    const V::WaterSourceData* drops = SourceRecord(spray);
                    FParticleCluster* cluster = drops ? drops->GetCluster() : nullptr;
                    if (!cluster) {
                        skipped = true;
                        continue;
                    }
                    // The live count is bounded by the buffer's capacity.
                    const int count = cluster->GetParticleCount(buffer);
                    for (int k = 0; k < count; k++) {
                        const FParticle* drop = cluster->GetParticle(k, buffer);
                        // A null drop ends this cluster's loop, not the step: the next source
                        // shape still gets its turn.
                        if (!drop) break;
                        const float dx = p.x - drop->Position.x;
                        const float dy = p.y - drop->Position.y;
                        // A drop that is not a number compares false and counts nothing.
                        if (dx * dx + dy * dy + zz <= REACH_SQUARED) {
                            // The count stops at its maximum, since overflowing a signed integer
                            // is undefined; the shape is marked reached all the same. A drop is
                            // not used up, so one near two receiver points counts for both.
                            if (hits->HitCount < INT32_MAX) hits->HitCount++;
                            shape->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
                        }
                    }
                }
            }
        }
    }
    // The loops only note the fault, so a shape that is broken for the whole run costs one log
    // line and not one each step.
    if (skipped && !m_Warned) {
        FtLogf(FTextDevice::FORMAT_WARNING,
               L"WaterSystem: a shape without its water record, or whose position is not finite, is passed over.\n");
        m_Warned = 1;
    }
}

void ZBWiiWater::UpdateVisualizationData() {
    m_Lines.Empty(-1);
    m_Texts.Empty(-1);
}

FColorVec4 ZBWiiWater::GetColor() const { return FColorVec4(1.0f, 0.5f, 0.5f, 1.0f); }
int ZBWiiWater::GetLineCount() const { return m_Lines.GetCount() / 2; }
// An empty list has no element 0 to point at, hence null.
const FVector3* ZBWiiWater::GetLinePtr() const { return m_Lines.GetCount() ? &m_Lines[0] : nullptr; }
int ZBWiiWater::GetTextCount() const { return m_Texts.GetCount(); }
const ZBWiiSystem::Text* ZBWiiWater::GetTextPtr() const { return m_Texts.GetCount() ? &m_Texts[0] : nullptr; }
