/*
 * Turns source shapes marked as exploding into pushes, impact records and camera shake. Start
 * passes the level's parts to AddEntity, which sorts them into sources and receivers. Tick looks
 * for blasts among the sources, and the first valid one of a step makes TakeTargets read the
 * active receiver shapes into m_Targets, which Push then walks for that blast and each later one.
 * The physics device's own radial push and the shake follow after Push. One warning flag, cleared
 * by Start, serves both kinds of skipped input, so a run logs at most one of the two messages.
 */
#include "game/systems/zbwiiexplosion.h"

#include <cmath>

#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiicamerashaker.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiiexplosionvalue.h"

FIMPLEMENT_CLASS(ZBWiiExplosion, ZBWiiSystem)

namespace zbwiiexplosion {
using V = ZBWiiExplosionValue;

// The camera shake of a blast.
constexpr float kShakeStrength = 0.5f;
// Strength and time are passed on unscaled, so a small blast asks for the same shake as a large
// one.
constexpr float kShakeTime = 1.0f;
// Outline segments of a blast circle.
constexpr uint32_t kCircleSegments = 20;

inline bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline FVector3 Origin(const ZBWiiSystemValue::Shape* shape) { return zbwiisystemstep::Origin(shape); }

// The game's camera shaker, or null when the level's game has none.
ZBWiiCameraShaker* Shaker(FGame* game) {
    // The kind is tested before each cast, here for the game and below for the shaker; a null game
    // is accepted and gives no shaker.
    if (!game || !game->IsKindOf(ZBWiiGame::StaticGetClass())) return nullptr;
    FObject* shaker = static_cast<ZBWiiGame*>(game)->GetCameraShaker();
    return shaker && shaker->IsKindOf(ZBWiiCameraShaker::StaticGetClass()) ? static_cast<ZBWiiCameraShaker*>(shaker)
                                                                          : nullptr;
}
}  // namespace zbwiiexplosion

ZBWiiExplosion::ZBWiiExplosion() : m_Warned(0) { m_SystemName = FName("ExplosionSystem"); }

void ZBWiiExplosion::Serialize(FArchive& archive) { ZBWiiSystem::Serialize(archive); }
void ZBWiiExplosion::PostLoad() { ZBWiiSystem::PostLoad(); }
int ZBWiiExplosion::Init(ZBWiiGame*) { return 1; }
void ZBWiiExplosion::Exit() {}

void ZBWiiExplosion::Start(FLevel* level) {
    ZBWiiSystem::Start(level);
    m_Warned = 0;
    if (!level) return;
    // AddEntity does the filtering, so parts listed at the start and parts handed in singly obey
    // the same conditions.
    for (FLevel::Iterator it = level->Begin(ZBWiiPart::StaticGetClass(), 0xFFFFFFFFu); it; ++it) AddEntity(*it);
}

void ZBWiiExplosion::Stop(FLevel* level) {
    // The entries hold bare pointers to parts, shapes and records, so they are dropped with the
    // run they were read in.
    m_Targets.Empty(-1);
    ZBWiiSystem::Stop(level);
}

void ZBWiiExplosion::AddEntity(FEntity* entity) {
    if (!entity || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
    if (!part->IsSystemRelevant(m_SystemName)) return;
    if ((part->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE) || !part->IsVisible()) return;
    // The value's class is not tested here; the kind of each shape's record is checked later, when
    // it is read.
    ZBWiiSystemValue* value = part->GetSystemValue(m_SystemName);
    if (!value) return;
    // The two tests are independent, so a part with both kinds of shape is listed twice; Push
    // keeps it from being hit by its own blast.
    if (value->GetSourceShapeCount() > 0) AddSource(part, value);
    if (value->GetReceiverShapeCount() > 0) AddReceiver(part, value);
}

void ZBWiiExplosion::TakeTargets() {
    using namespace zbwiiexplosion;
    m_Targets.Empty(-1);
    for (int r = 0; r < m_aReceivers.GetCount(); r++) {
        const ZBWiiSystemValue* target = m_aReceivers[r].GetSystemValue();
        if (!target) continue;
        const int count = target->GetReceiverShapeCount();
        // Room is requested for every receiver shape, since all may be active, but only the filled
        // entries are counted at the end. With 4 shapes of which 3 are active, the array grows by
        // 3 and each entry still carries a Count of 4.
        Target* room = zbwiisystemstep::Room(m_Targets, count);
        int taken = 0;
        for (int j = 0; j < count; j++) {
            ZBWiiSystemValue::Shape* shape = target->GetReceiverShape(j);
            if (!shape || !(shape->GetShapeFlags() & ZBWiiSystemValue::SHAPE_ACTIVE)) continue;
            room[taken++] = Target{m_aReceivers[r].GetPart(), shape, zbwiisystemstep::Take(shape), Origin(shape),
                                   zbwiisystemstep::DataAs<V::ExplosionReceiverData>(shape->GetShapeData()), count};
        }
        m_Targets.SetCount(m_Targets.GetCount() + taken);
    }
}

template <bool OwnTest>
void ZBWiiExplosion::Push(ZBWiiPart* source, ZBWiiSystemValue::Shape* blast, const FVector3& centre, float strength,
                          FPhysicsDevice* device) {
    using namespace zbwiiexplosion;
    using Shape = ZBWiiSystemValue::Shape;
    // The source is read once for the whole walk, as it is the same for each target.
    const zbwiisystemstep::SourceFlat from = zbwiisystemstep::TakeSource(blast);
    for (int t = 0; t < m_Targets.GetCount(); t++) {
        Target& target = m_Targets[t];
        // This leaves out all receiver shapes of the exploding part, not just those near the
        // blast.
        if (target.Part == source) continue;
        Shape* shape = target.Shape;
        float f;
        if constexpr (OwnTest) {
            // This branch works on the values stored by TakeTargets, while the virtual test below
            // is given the shapes themselves. The choice is made at compile time, so the loop
            // carries no branch for it.
            f = zbwiisystemstep::Test(from, target.Flat);
        } else {
            f = OverlapTest(blast, shape);
        }
        if (f == 0.0f) continue;
        const FVector3& at = target.At;
        // The impact is added in full and before the push is checked, so it counts even when the
        // push is left out. It is not divided by Count as the force is: with strength 10, overlap
        // 0.5 and a Count of 2, Impact rises by 5 while the force is 2.5 along the direction.
        if (target.Hit) target.Hit->Impact += strength * f;
        // A shape right at the centre has no direction to be pushed in: it
        // is hit and marked, but not pushed.
        FVector3 away = at - centre;
        // A zero vector cannot be normalised without dividing by zero.
        if (away.MagnitudeSquared() > 0.0f) {
            zbwiisystemstep::Normalize(away);
            const FVector3 force = away * (f * strength) * (1.0f / float(target.Count));
            // Both the force and the point it acts on are checked, because both go to the solver.
            if (Finite(force) && Finite(at)) {
                if (device) device->AddForceAtPosition(target.Part, -1, force, at, 0);
            } else if (!m_Warned) {
                FtLogf(FTextDevice::FORMAT_WARNING, L"ExplosionSystem: a push that is not finite is skipped.\n");
                m_Warned = 1;
            }
        }
        // Every overlapping shape gets the mark, whether or not it has a record or was pushed.
        shape->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    }
}

void ZBWiiExplosion::Tick(float dt, uint32_t step) {
    using namespace zbwiiexplosion;
    using Shape = ZBWiiSystemValue::Shape;
    ZBWiiSystem::Tick(dt, step);
    FGame* game = m_pLevel ? m_pLevel->GetGame() : nullptr;
    // Without a game or a device the blasts still add impacts and set marks; only the physical
    // pushes fall away.
    FPhysicsDevice* device = game ? game->GetPhysicsDevice() : nullptr;
    const uint32_t exploding = ZBWiiSystemValue::SHAPE_ACTIVE | ZBWiiSystemValue::SHAPE_REACHED;
    // The comparison is for this exact class, so a derived class takes the virtual path even if it
    // keeps the inherited test.
    const bool ownTest = GetClass() == StaticGetClass();
    bool taken = false;
    for (int s = 0; s < m_aSources.GetCount(); s++) {
        ZBWiiPart* source = m_aSources[s].GetPart();
        ZBWiiSystemValue* value = m_aSources[s].GetSystemValue();
        if (!value) continue;
        for (int i = 0; i < value->GetSourceShapeCount(); i++) {
            Shape* blast = value->GetSourceShape(i);
            // Comparing with the whole mask demands both flags; an active circle that is not
            // marked reached does not go off. The flags are not lowered in this loop.
            if (!blast || (blast->GetShapeFlags() & exploding) != exploding) continue;
            // A record of another kind is as good as none.
            const V::ExplosionSourceData* data =
                zbwiisystemstep::DataAs<V::ExplosionSourceData>(blast->GetShapeData());
            if (!data) continue;
            const float strength = data->Strength;
            // The radius is used only for the device's push below; a source of another kind still
            // explodes, with radius 0.
            const float radius = blast->GetType() == ZBWiiSystemValue::KIND_CIRCLE
                                     ? static_cast<const ZBWiiSystemValue::CircleShape*>(blast)->GetRadius()
                                     : 0.0f;
            const FVector3 centre = Origin(blast);
            // Nothing that is not a number may reach the solver.
            if (!std::isfinite(strength) || !std::isfinite(radius) || !Finite(centre)) {
                // The blast is dropped as a whole, before the targets are read: no impact, mark,
                // push or shake comes from it.
                if (!m_Warned) {
                    FtLogf(FTextDevice::FORMAT_WARNING,
                           L"ExplosionSystem: a blast whose position, radius or strength is not finite is skipped.\n");
                    m_Warned = 1;
                }
                continue;
            }
            // The receivers change only in the parts' ticks: one reading
            // serves every blast of the step.
            if (!taken) {
                // Reading is put off until a blast has passed all checks, so a step without one
                // does not pay for it.
                TakeTargets();
                taken = true;
            }
            // A class derived from this one may test overlaps its own way;
            // this one's test is inlined.
            if (ownTest) {
                Push<true>(source, blast, centre, strength, device);
            } else {
                Push<false>(source, blast, centre, strength, device);
            }
            if (device) device->AddForce(centre, strength, radius, 0);
            if (ZBWiiCameraShaker* shaker = Shaker(game)) shaker->SetShake(centre, kShakeStrength, kShakeTime);
        }
    }
}

void ZBWiiExplosion::UpdateVisualizationData() {
    using namespace zbwiiexplosion;
    m_Lines.Empty(-1);
    m_Texts.Empty(-1);
    for (int s = 0; s < m_aSources.GetCount(); s++) {
        const ZBWiiSystemValue* value = m_aSources[s].GetSystemValue();
        // A node without a value ends the loop at once, since the value is tested in the condition
        // before it is used.
        for (int i = 0; value && i < value->GetSourceShapeCount(); i++) {
            const ZBWiiSystemValue::Shape* shape = value->GetSourceShape(i);
            if (!shape || !(shape->GetShapeFlags() & ZBWiiSystemValue::SHAPE_ACTIVE)) continue;
            // Only circles have an outline to draw here, and the test also guards the cast.
            // Receivers are treated likewise below, with points only.
            if (shape->GetType() == ZBWiiSystemValue::KIND_CIRCLE) {
                static_cast<const ZBWiiSystemValue::CircleShape*>(shape)->PushLines(m_Lines, kCircleSegments);
            }
        }
    }
    for (int r = 0; r < m_aReceivers.GetCount(); r++) {
        const ZBWiiSystemValue* value = m_aReceivers[r].GetSystemValue();
        for (int i = 0; value && i < value->GetReceiverShapeCount(); i++) {
            const ZBWiiSystemValue::Shape* shape = value->GetReceiverShape(i);
            if (!shape || !(shape->GetShapeFlags() & ZBWiiSystemValue::SHAPE_ACTIVE)) continue;
            if (shape->GetType() == ZBWiiSystemValue::KIND_POINT) {
                static_cast<const ZBWiiSystemValue::PointShape*>(shape)->PushLines(m_Lines);
            }
        }
    }
}

FColorVec4 ZBWiiExplosion::GetColor() const { return FColorVec4(1.0f, 0.5f, 0.5f, 1.0f); }
// The points lie in pairs, one pair to a line.
int ZBWiiExplosion::GetLineCount() const { return m_Lines.GetCount() / 2; }
const FVector3* ZBWiiExplosion::GetLinePtr() const { return m_Lines.GetCount() ? &m_Lines[0] : nullptr; }
int ZBWiiExplosion::GetTextCount() const { return m_Texts.GetCount(); }
// No texts are added by UpdateVisualizationData, so the empty case has to be answered without
// touching the first element.
const ZBWiiSystem::Text* ZBWiiExplosion::GetTextPtr() const { return m_Texts.GetCount() ? &m_Texts[0] : nullptr; }
