/*
 * Turns bodies entering and leaving a resizable sensor zone into a logic output. EventJobDone
 * builds a rectangle and a circle geometry once the queued resources are in, and UpdateShape gives
 * the model instance the one the type calls for. Start follows the info wires to fill
 * m_aiWatchedIDs, Trigger keeps m_aiInsideIDs from the physics reports, and Tick in a running
 * level sends the result of IsOn, which compares the two lists, to the outputs. Cross pad steps,
 * type changes and loaded records all reach ScaleTo, the one place that writes the zone size after
 * construction.
 */
#include "game/parts/zbwiilogictrigger.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiboxingglove.h"
#include "game/parts/zbwiicatapult.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiilogicvalue.h"

namespace zbwiilogictrigger {
// Colour slots of the OR and AND shaders: the bodies' and the symbol's.
constexpr int32_t kOrBody = 0, kOrSymbol = 1, kAndBody = 2, kAndSymbol = 3;
// Object flags of the two geometries.
constexpr uint32_t kGeometryFlags = 1;
// Cross-pad directions, in hundredths of a degree.
constexpr int32_t kUp = 0, kRight = 9000, kDown = 18000, kLeft = 27000;

// Both tests are false for a stored type above 3, so "not round" must not be taken to mean
// rectangular.
bool IsRound(int32_t type) { return type == ZBWiiLogicTrigger::TYPE_ROUND_OR || type == ZBWiiLogicTrigger::TYPE_ROUND_AND; }
bool IsRect(int32_t type) { return type == ZBWiiLogicTrigger::TYPE_RECT_OR || type == ZBWiiLogicTrigger::TYPE_RECT_AND; }

// A size read from outside: what is no finite number above 0 reads as 1.
float ReadableSize(float size) { return std::isfinite(size) && size > 0.0f ? size : 1.0f; }

// Takes over the caller's reference to the shape. It is released here even when no geometry could
// be made, so the caller must not touch the shape afterwards.
FGeometry* MakeGeometry(FGeometry::Shape* shape) {
    FGeometry* geometry = static_cast<FGeometry*>(
        FObject::StaticConstructObject(FGeometry::StaticGetClass(), nullptr, FName::NONE, FName::NONE, kGeometryFlags));
    shape->RaiseShapeFlags(FGeometry::SHAPE_SENSOR);
    if (geometry) geometry->AddShape(shape);
    shape->Release();
    return geometry;
}

// The cast is unchecked: T must be the class of the shape that EventJobDone put into that
// geometry. Null before EventJobDone has built the geometries.
template <typename T>
T* FirstShape(FGeometry* geometry) {
    return geometry && geometry->GetShapeCount() > 0 ? static_cast<T*>(geometry->GetShape(0)) : nullptr;
}
}  // namespace zbwiilogictrigger

FIMPLEMENT_CLASS(ZBWiiLogicTrigger, ZBWiiPart)

int32_t ZBWiiLogicTrigger::s_iLastTriggerID = 0;

// Sets up a 1 by 1 rectangular OR zone and asks for its resources. Slots, geometries and ticking
// wait for EventJobDone.
ZBWiiLogicTrigger::ZBWiiLogicTrigger()
    : m_iType(TYPE_RECT_OR),
      m_pRoundGeometry(nullptr),
      m_pRectGeometry(nullptr),
      m_vZoneSize(1.0f, 1.0f),
      m_Steer(),
      m_iInfoInTag(-1),
      m_iLogicOutTag(-1),
      m_aiWatchedIDs(),
      m_aiInsideIDs() {
    ZBWiiSignalSteps::Construct(this);
    // The zone's highlighter covers the zone itself.
    GetHighlight().Offset = FVector3(0.0f, 0.0f, 0.0f);
    // A zone stays where it is placed; its one body is a sensor.
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    // Bodies that overlap the zone are reported to Trigger.
    RaiseEntityPhysicsFlags(PHYSICS_TRIGGER);
    FClass* shader = FShader::StaticGetClass();
    // The four shader entries fill m_apColorShaders in the order of kOrBody, kOrSymbol, kAndBody
    // and kAndSymbol. UpdateShader picks by those constants, so the two lists have to change
    // together.
    const JobEntry entries[] = {
        {"LogicTrigger", "LogicTriggerModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "LogicTriggerDesc", &m_pDescription, nullptr},
        {"LogicTrigger", "LogicTriggerORShader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"LogicTrigger", "LogicTriggerORSymbolShader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"LogicTrigger", "LogicTriggerANDShader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"LogicTrigger", "LogicTriggerANDSymbolShader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiLogicTrigger::~ZBWiiLogicTrigger() {
    FtSafeRelease(m_pRoundGeometry);
    FtSafeRelease(m_pRectGeometry);
    m_aiWatchedIDs.Empty(0);
    m_aiInsideIDs.Empty(0);
}

int32_t ZBWiiLogicTrigger::ModelPart(const char* name) const { return ZBWiiSignalSteps::FindModelPart(this, name); }

// ---- completion ----------------------------------------------------------------------

void ZBWiiLogicTrigger::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiilogictrigger;
    ZBWiiPart::EventJobDone(sender, arguments);
    // Until Complete reports success the geometries stay null and the tags stay -1, and the tick
    // flags below are not raised.
    if (!ZBWiiSignalSteps::Complete(this, this)) return;
    // Half extents and a radius of 0.5 make both shapes one unit wide, like the model's unit zone.
    // UpdateScale below brings them to the zone's real size.
    auto* rect = new FGeometry::RectangleShape();
    rect->HalfSize = FVector2(0.5f, 0.5f);
    auto* round = new FGeometry::CircleShape();
    round->Radius = 0.5f;
    m_pRectGeometry = MakeGeometry(rect);
    m_pRoundGeometry = MakeGeometry(round);
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    m_iInfoInTag = ZBWiiSignalSteps::FindTag(this, "InfoIn");
    AddLogicOutShape(this, m_iLogicOutTag);
    AddInfoInShape(this, m_iInfoInTag);
    // The body, geometry and shaders of the type, whatever the model draws.
    UpdateShape();
    // UpdateShape has to come after MakeGeometry, since it hands one of the two geometries to the
    // model instance.
    UpdateShader();
    // NONE makes no step, but still runs ScaleTo, which sets the highlighter, the model parts and
    // the sensors from the current size.
    UpdateScale(ZBWiiSteerRepeat::NONE);
    // Raised last, so that a tick caused by these flags finds the tags, geometries and size in
    // place.
    RaiseEntityFlags(FLAG_TICKABLE | FLAG_TICK_EDITOR | FLAG_TICK_PAUSE | FLAG_TICK_RUN);
}

// ---- shape, shaders and size -----------------------------------------------------------

void ZBWiiLogicTrigger::UpdateShape() {
    using namespace zbwiilogictrigger;
    const int32_t rectPart = ModelPart("Rectangular");
    const int32_t roundPart = ModelPart("Round");
    // A type outside 0 to 3 shows neither body and keeps the geometry it had.
    if (!IsRect(m_iType) && !IsRound(m_iType)) {
        ZBWiiSignalSteps::ShowModelPart(this, rectPart, false);
        ZBWiiSignalSteps::ShowModelPart(this, roundPart, false);
        return;
    }
    ZBWiiSignalSteps::ShowModelPart(this, rectPart, IsRect(m_iType));
    ZBWiiSignalSteps::ShowModelPart(this, roundPart, IsRound(m_iType));
    FModelInstance* instance = GetModelInstance();
    if (instance && instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) {
        // Both geometries live as long as the zone, so a change of type swaps which one the
        // instance uses and builds nothing new.
        static_cast<FSimpleModelInstance*>(instance)->SetGeometry(IsRect(m_iType) ? m_pRectGeometry : m_pRoundGeometry);
    }
}

void ZBWiiLogicTrigger::UpdateShader() {
    using namespace zbwiilogictrigger;
    // A type outside the enum keeps the shaders it had, just as UpdateShape keeps its geometry.
    if (m_iType < 0 || m_iType >= TYPE_COUNT) return;
    const bool orType = m_iType == TYPE_RECT_OR || m_iType == TYPE_ROUND_OR;
    const int32_t body = orType ? kOrBody : kAndBody;
    const int32_t symbol = orType ? kOrSymbol : kAndSymbol;
    // UpdateColorShader skips a model part the instance lacks.
    for (const char* name : {"Rectangular", "Round"}) {
        // Both bodies get the shader, including the hidden one. The symbol has a slot of its own.
        const int32_t part = ModelPart(name);
        if (part >= 0) UpdateColorShader(body, part);
    }
    const int32_t symbolPart = ModelPart("Symbol");
    if (symbolPart >= 0) UpdateColorShader(symbol, symbolPart);
}

// Steps the sides and leaves snapping, model and sensors to ScaleTo. A rectangle changes height
// with up and down and width with right and left; a circle changes both sides together.
void ZBWiiLogicTrigger::UpdateScale(int32_t direction) {
    using namespace zbwiilogictrigger;
    float w = m_vZoneSize.x, h = m_vZoneSize.y;
    // Clamps the side being steered and no other. ScaleTo allows sides down to one grid step, so a
    // width of 0.1 stays 0.1 while the height is steered, but jumps to 0.5 on its first step,
    // since 0.1 + 0.1 is still below MIN_STEER_SIZE.
    auto keep = [](float v) { return std::clamp(v, MIN_STEER_SIZE, MAX_SIZE); };
    if (IsRect(m_iType)) {
        if (direction == kUp) h = keep(h + SIZE_STEP);
        if (direction == kRight) w = keep(w + SIZE_STEP);
        if (direction == kDown) h = keep(h - SIZE_STEP);
        if (direction == kLeft) w = keep(w - SIZE_STEP);
    } else if (IsRound(m_iType)) {
        if (direction == kUp || direction == kRight) w = keep(w + SIZE_STEP), h = keep(h + SIZE_STEP);
        if (direction == kDown || direction == kLeft) w = keep(w - SIZE_STEP), h = keep(h - SIZE_STEP);
    }
    ScaleTo(FVector2(w, h));
}

// Everything that depends on the size is renewed here in one pass, so the drawn zone, the
// highlighter and the sensors agree.
void ZBWiiLogicTrigger::ScaleTo(const FVector2& size) {
    using namespace zbwiilogictrigger;
    const FVector2& step = GetScaleGridSize();
    auto snap = [](float v, float grid) {
        // The finite test comes before the clamp because clamping does not remove a NaN. The lower
        // bound is one grid step, which keeps a side from snapping to 0.
        v = std::clamp(std::isfinite(v) ? v : 1.0f, grid, MAX_SIZE);
        // Rounds to the nearest grid line. With a grid of 0.1, a side of 1.26 gives 12.6 + 0.5 =
        // 13.1, floored to 13, so 1.3.
        return std::floor(v / grid + 0.5f) * grid;
    };
    m_vZoneSize = FVector2(snap(size.x, step.x), snap(size.y, step.y));
    GetHighlight().Scale = FVector3(m_vZoneSize.x, m_vZoneSize.y, 1.0f);
    FMatrix4 scaling;
    FtMatrixScaling(&scaling, m_vZoneSize.x, m_vZoneSize.y, 1.0f);
    FModelInstance* instance = GetModelInstance();
    if (instance && instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) {
        for (const char* name : {"Rectangular", "Round"}) {
            const int32_t index = ModelPart(name);
            FModelInstance::Part* part = index >= 0 ? instance->GetPart(0, index) : nullptr;
            // Both bodies are scaled, shown or hidden, so a later change of type finds the other
            // one at the right size.
            if (part) static_cast<FSimpleModelInstance::SimplePart*>(part)->SetTransform(scaling);
        }
    }
    UpdateSensorSizes();
}

// Changes the shapes in place, so a geometry already given to the model instance stays the same
// object.
void ZBWiiLogicTrigger::UpdateSensorSizes() {
    using namespace zbwiilogictrigger;
    if (auto* rect = FirstShape<FGeometry::RectangleShape>(m_pRectGeometry)) {
        rect->HalfSize = FVector2(0.5f * m_vZoneSize.x, 0.5f * m_vZoneSize.y);
    }
    // The circle takes its radius from the width alone. This fits the drawn body because Customize
    // and the steering keep a round zone's sides equal.
    if (auto* round = FirstShape<FGeometry::CircleShape>(m_pRoundGeometry)) round->Radius = 0.5f * m_vZoneSize.x;
}

// ZBWiiLogicWire asks for this transform when it places its ends, so wires follow the sides of a
// resized zone. A tag at x 0.5 on a zone 3 wide ends up at x 1.5; the rotation part and z are left
// alone.
FMatrix4 ZBWiiLogicTrigger::GetTagTransform(int index) {
    FMatrix4 tag = ZBWiiPart::GetTagTransform(index);
    // The model's tags lie on its unit zone; they move out with the sides.
    tag.m[0][3] *= m_vZoneSize.x;
    tag.m[1][3] *= m_vZoneSize.y;
    return tag;
}

// ---- steering in the editor ------------------------------------------------------------

void ZBWiiLogicTrigger::EventSteer(FObject* sender, void* arguments) {
    ZBWiiPart::EventSteer(sender, arguments);
    if (!arguments) return;
    ZBWiiGame* game = GetGame();
    // Steering counts only while the game is in an editor mode.
    if (!game || !game->GetCurrentEditorMode()) return;
    // Null when the event is not to be used for this zone, which then keeps its size.
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args) return;
    // Begin stores the direction for the repeat in Tick, while the first step is made at once by
    // the call below.
    m_Steer.Begin(args->IntValue);
    UpdateScale(args->IntValue);
}

// ---- the run -------------------------------------------------------------------------

bool ZBWiiLogicTrigger::IsOn() const {
    // With nothing watched, the inside list holds one entry of -1 for each body, so its length
    // alone decides. This also keeps an AND zone with no watched parts from being on while empty.
    if (m_aiWatchedIDs.GetCount() == 0) return m_aiInsideIDs.GetCount() > 0;
    auto inside = [this](int32_t id) {
        for (int j = 0; j < m_aiInsideIDs.GetCount(); j++) {
            if (m_aiInsideIDs[j] == id) return true;
        }
        return false;
    };
    if (m_iType == TYPE_RECT_OR || m_iType == TYPE_ROUND_OR) {
        for (int i = 0; i < m_aiWatchedIDs.GetCount(); i++) {
            if (inside(m_aiWatchedIDs[i])) return true;
        }
        return false;
    }
    if (m_iType == TYPE_RECT_AND || m_iType == TYPE_ROUND_AND) {
        // A part watched through two wires is listed twice, which changes nothing: the same id is
        // looked up again. With 4 and 7 watched and 4, 4 inside, an AND zone stays off and an OR
        // zone is on.
        for (int i = 0; i < m_aiWatchedIDs.GetCount(); i++) {
            if (!inside(m_aiWatchedIDs[i])) return false;
        }
        return true;
    }
    return false;
}

void ZBWiiLogicTrigger::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    // In a running level the outputs are renewed on each tick, even when no body has moved, and
    // the steering below is not reached.
    if (level && !level->IsEditor()) {
        ZBWiiSignalSteps::SetOutputs(this, IsOn(), 0);
        return;
    }
    // The step is made in the direction held, even on the tick that finds
    // the zone let go.
    const int32_t direction = m_Steer.GetDirection();
    if (m_Steer.Tick(this, dt, STEER_INTERVAL)) UpdateScale(direction);
}

// Dereferences its argument, so Trigger tests for null first.
bool ZBWiiLogicTrigger::IsIgnored(const FObject* other) const {
    return other->IsKindOf(ZBWiiBoxingGlove::StaticGetClass()) || other->IsKindOf(ZBWiiCatapult::StaticGetClass());
}

// Keeps one entry per body rather than per part. A part with two bodies inside has two entries,
// and stays inside until both have left.
void ZBWiiLogicTrigger::Trigger(FObject*, const FPhysicsDevice::Trigger* trigger) {
    if (!trigger) return;
    FEntity* other = trigger->pOther;
    if (!other || !other->IsKindOf(ZBWiiPart::StaticGetClass()) || IsIgnored(other)) return;
    // Start fills the watched list before the run and Stop clears it, so a body is entered and
    // removed under the same kind of id.
    const bool watching = m_aiWatchedIDs.GetCount() > 0;
    // Nothing watched: one entry per body inside. Watched: the body's part's id.
    const int32_t id = watching ? static_cast<ZBWiiPart*>(other)->GetTriggerIdentity() : -1;
    // A watched part was given an id in Start, so one without an id cannot be watched here. A part
    // watched by another zone does get listed, but IsOn looks up this zone's own ids and passes
    // over it.
    if (watching && id < 0) return;
    if (trigger->State == 1) {
        m_aiInsideIDs.PushBack(id);
    } else if (trigger->State == 3) {
        auto found = m_aiInsideIDs.Find(id);
        // Removes a single entry, the counterpart of one PushBack. A leaving body that was not
        // listed changes nothing.
        if (found) m_aiInsideIDs.Remove(found.GetIndex());
    }
}

void ZBWiiLogicTrigger::Start() {
    ZBWiiPart::Start();
    // Ends a direction still held from editing, so that it does not go on repeating after the run.
    m_Steer.End();
    m_aiWatchedIDs.Empty(-1);
    m_aiInsideIDs.Empty(-1);
    const FName info("Info");
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        const ConnectSlotData* slot = GetConnectSlot(i);
        // Accepts just sockets named "Info" that hold a logic wire; other slots and free inputs
        // add nothing to the list.
        if (!slot || slot->Name != info || slot->Kind != SLOT_SOCKET || !slot->Partner ||
            !slot->Partner->IsKindOf(ZBWiiLogicWire::StaticGetClass())) {
            continue;
        }
        // The watched part is joined to the wire's other end.
        ZBWiiPart* wire = slot->Partner;
        ZBWiiPart* watched = nullptr;
        for (int j = 0; j < wire->GetConnectSlotCount() && !watched; j++) {
            // Leaves out the wire's slot that leads back to this zone.
            if (j != slot->PartnerSlot) watched = wire->GetConnectSlotPart(j);
        }
        // Skips a wire with a free far end and one that leads back to the zone itself.
        if (!watched || watched == this) continue;
        // Ids are never handed out twice while the program runs.
        if (watched->GetTriggerIdentity() < 0 && s_iLastTriggerID < INT32_MAX) {
            // A part that already has an id keeps it, so several zones can watch the same part
            // under one number. The first part gets 0 and the counter moves to 1; at INT32_MAX no
            // more are handed out, which keeps the counter from overflowing.
            watched->SetTriggerIdentity(s_iLastTriggerID++);
        }
        if (watched->GetTriggerIdentity() >= 0) m_aiWatchedIDs.PushBack(watched->GetTriggerIdentity());
    }
    ClearPartFlags(PART_PICKABLE);
}

void ZBWiiLogicTrigger::Stop() {
    m_aiWatchedIDs.Empty(-1);
    m_aiInsideIDs.Empty(-1);
    // Undoes the clearing in Start, so the zone can be picked in the editor again.
    RaisePartFlags(PART_PICKABLE);
    ZBWiiPart::Stop();
}

void ZBWiiLogicTrigger::Destroyed() {
    // The steering ends and the slots are let go while the part is still whole, before the base
    // class does its own teardown.
    m_Steer.End();
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiPart::Destroyed();
}

// ---- settings, slots, records ------------------------------------------------------------

void ZBWiiLogicTrigger::Customize(const FName& name, const CustomizeValue& value) {
    if (name != FName("Type")) return;
    m_iType = ZBWiiPartBehaviours::ReduceColor(value.Value, TYPE_COUNT);
    // A new type makes the zone square with its shorter side: 3 by 2 becomes 2 by 2. A circle
    // needs equal sides, since its radius comes from the width.
    const float side = std::min(m_vZoneSize.x, m_vZoneSize.y);
    UpdateShape();
    UpdateShader();
    ScaleTo(FVector2(side, side));
}

int32_t ZBWiiLogicTrigger::GetCustomizeValue(const FName& name) { return name == FName("Type") ? m_iType : 0; }

int ZBWiiLogicTrigger::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    static const ZBWiiPartBehaviours::ClassConstants kZone = {
        "ZBWiiLogicTrigger", false, 0, 0.0f, 0, 0.0f, 0.0f, false, 0.0f, 0.0f, 0, nullptr,
        ZBWiiPartBehaviours::OUTPUT_LOGIC | ZBWiiPartBehaviours::OUTPUT_INFO_IN, 0, ZBWiiPartBehaviours::TAIL_NONE, 0,
        ZBWiiPartBehaviours::TEARDOWN_LOGIC_FIRST,
    };
    // The two tags come from EventJobDone and are -1 before it has run.
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, kZone, slot, partnerSlot, partner, state, m_iLogicOutTag, -1,
                                               m_iInfoInTag);
}

int ZBWiiLogicTrigger::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

// Writes the head, the type as one byte, the width, the height and the tail. Import reads in the
// same order, so a change here needs the same change there.
int ZBWiiLogicTrigger::Export(FArchive* archive) {
    if (!ZBWiiSignalSteps::ExportRecordHead(this, archive)) return 0;
    *archive << uint8_t(m_iType) << m_vZoneSize.x << m_vZoneSize.y;
    return ZBWiiSignalSteps::ExportRecordTail(this, archive);
}

int ZBWiiLogicTrigger::Import(FArchive* archive) {
    using namespace zbwiilogictrigger;
    if (!ZBWiiSignalSteps::ImportRecordHead(this, archive)) return 0;
    // Read into locals first, so a record that fails keeps the zone's type and size as they were.
    uint8_t type = 0;
    float width = 0.0f, height = 0.0f;
    *archive >> type >> width >> height;
    if (archive->IsFailed()) return 0;
    ZBWiiSignalSteps::ImportRecordTail(this, this, archive, m_iLogicOutTag, ZBWiiSignalSteps::SKIP,
                                       ZBWiiSignalSteps::SKIP, m_iInfoInTag);
    if (archive->IsFailed()) return 0;
    // A stored type above 3 is kept: no body, and never on while parts are watched.
    m_iType = type;
    UpdateShape();
    UpdateShader();
    // A size of 0 becomes 1 here. Given to ScaleTo directly, it would shrink to a single grid step
    // instead.
    ScaleTo(FVector2(ReadableSize(width), ReadableSize(height)));
    return 1;
}
