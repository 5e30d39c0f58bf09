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
    return dynamic_cast<ZBWiiFireValue::Data*>(shape->GetShapeData());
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

void ZBWiiFire::Stop(FLevel* level) { ZBWiiSystem::Stop(level); }

void ZBWiiFire::AddEntity(FEntity* entity) {
    if (!entity || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
    if (!part->IsSystemRelevant(m_SystemName)) return;
    if ((part->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE) || !part->IsVisible()) return;
    ZBWiiFireValue* value = cast<ZBWiiFireValue>(part->GetSystemValue(m_SystemName));
    if (!value) return;
    if (value->GetSourceShapeCount() > 0) AddSource(part, value);
    if (value->GetReceiverShapeCount() > 0) AddReceiver(part, value);
}

void ZBWiiFire::Tick(float dt, uint32_t step) {
    using namespace zbwiifire;
    ZBWiiSystem::Tick(dt, step);
    // Heat lives for one step.
    for (int r = 0; r < m_aReceivers.GetCount(); r++) {
        const ZBWiiSystemValue* value = m_aReceivers[r].GetSystemValue();
        for (int j = 0; value && j < value->GetReceiverShapeCount(); j++) {
            const V::Shape* shape = value->GetReceiverShape(j);
            if (!shape) continue;
            if (ZBWiiFireValue::Data* data = Record(shape)) data->Heat = 0.0f;
        }
    }
    const uint32_t burning = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
    for (int s = 0; s < m_aSources.GetCount(); s++) {
        ZBWiiPart* source = m_aSources[s].GetPart();
        ZBWiiSystemValue* value = m_aSources[s].GetSystemValue();
        if (!value) continue;
        for (int r = 0; r < m_aReceivers.GetCount(); r++) {
            ZBWiiSystemValue* target = m_aReceivers[r].GetSystemValue();
            if (m_aReceivers[r].GetPart() == source || !target) continue;
            for (int i = 0; i < value->GetSourceShapeCount(); i++) {
                V::Shape* fire = value->GetSourceShape(i);
                if (!fire || (fire->GetShapeFlags() & burning) != burning) continue;
                for (int j = 0; j < target->GetReceiverShapeCount(); j++) {
                    V::Shape* shape = target->GetReceiverShape(j);
                    if (!shape || !(shape->GetShapeFlags() & V::SHAPE_ACTIVE)) continue;
                    const float f = OverlapTest(fire, shape);
                    if (!(f > 0.0f)) continue;
                    shape->RaiseShapeFlags(V::SHAPE_REACHED);
                    if (ZBWiiFireValue::Data* data = Record(shape)) data->Heat += f;
                }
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
int ZBWiiFire::GetLineCount() const { return m_Lines.GetCount() / 2; }
const FVector3* ZBWiiFire::GetLinePtr() const { return m_Lines.GetCount() ? &m_Lines[0] : nullptr; }
int ZBWiiFire::GetTextCount() const { return m_Texts.GetCount(); }
const ZBWiiSystem::Text* ZBWiiFire::GetTextPtr() const { return m_Texts.GetCount() ? &m_Texts[0] : nullptr; }
