/*
 * Runs a balloon that lifts itself and a roped load against gravity, can be dragged by a player,
 * and pops. Control turns on m_uState: Start sets it flying, and Tick carries it from bursting
 * through popped to removing, when the level destroys the part. Needle, operator, heat and
 * explosion all go through BurstNow, which only marks the state, so the effects come once, from
 * Tick. EventJobDone builds the shapes, slots and emitter that these steps use. A swallowed
 * balloon, marked by m_bSuckedIn, cannot burst until Stop clears the mark.
 */
#include "game/parts/zbwiiballon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputeffect.h"
#include "engine/input/inputmap.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiiarm.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiisignalsteps.h"

FIMPLEMENT_CLASS(ZBWiiBalloon, ZBWiiPart)

namespace zbwiiballon {
using B = ZBWiiPartBehaviours;
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kLogicValueFlags = 4;
constexpr uint32_t kSystemValueFlags = 1;
// WIND_POINTS also goes to BuildWindReceivers and UpdateWindReceivers as the count, so a further
// tag needs that constant raised too.
constexpr const char* kWindTags[ZBWiiBalloon::WIND_POINTS] = {"Wind2", "Wind3", "Wind4", "Wind5"};

// The drag: gain 5 on the squared distance capped at 16, both dampings
// raised by 5, the move cursor; no contact sound of its own.
const B::ClassConstants kConstants = {"ZBWiiBalloon",
                                      true,
                                      B::EVENT_SPECIAL_DOWN | B::EVENT_SPECIAL_UP | B::EVENT_CURSOR_CHANGE,
                                      5.0f,
                                      ZBWiiMotionCursor::TYPE_MOVE,
                                      16.0f,
                                      5.0f,
                                      false,
                                      0.0f,
                                      800.0f,
                                      0,
                                      nullptr,
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_ROTATION_COLOR_U16,
                                      ZBWiiBalloon::DEFAULT_COLOR,
                                      B::TEARDOWN_LOGIC_FIRST};

inline float Length(const FVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The local offset is applied first and the world transform second, so the shape turns with the
// balloon; the other order would shift it along the world's axes.
void Place(V::Shape* shape, const FMatrix4& local, const FMatrix4& world) {
    if (!shape) return;
    FMatrix4 placed;
    FtMatrixMultiply(&placed, &local, &world);
    shape->SetTransform(placed);
}
}  // namespace zbwiiballon

const ZBWiiPartBehaviours::ClassConstants& ZBWiiBalloon::Constants() { return zbwiiballon::kConstants; }

// Registers what the arm's needle does to a balloon. The class is checked before the cast because
// the arm hands over a plain ZBWiiPart. The needle's point is ignored, as a balloon bursts
// wherever it is pricked.
void ZBWiiBalloon::StaticInitClass() {
    ZBWiiArm::SetNeedleAction("ZBWiiBalloon", [](ZBWiiPart* part, const FVector3&) {
        if (part && part->IsKindOf(ZBWiiBalloon::StaticGetClass())) static_cast<ZBWiiBalloon*>(part)->Burst();
    });
}

// Takes the action away again, after which the arm leaves balloons alone.
void ZBWiiBalloon::StaticExitClass() { ZBWiiArm::SetNeedleAction("ZBWiiBalloon", nullptr); }

ZBWiiBalloon::ZBWiiBalloon()
    : m_uState(STATE_IDLE),
      m_iRopeSlot(-1),
      m_RopeTag(FMatrix4::IDENTITY),
      m_vPointerTarget(0.0f, 0.0f, 0.0f),
      m_iColor(DEFAULT_COLOR),
      m_pExplosionData(nullptr),
      m_pExplosionPoint(nullptr),
      m_pExplosionValue(nullptr),
      m_pFireValue(nullptr),
      m_pUpperFire(nullptr),
      m_pLowerFire(nullptr),
      m_pUpperFireData(nullptr),
      m_pLowerFireData(nullptr),
      m_UpperOffset(FMatrix4::IDENTITY),
      m_LowerOffset(FMatrix4::IDENTITY),
      m_pPSys(nullptr),
      m_pEmitter(nullptr),
      m_fBurstTimer(0.0f),
      m_fOwnMass(0.0f),
      m_grPopSample(),
      m_pPopRumble(nullptr),
      m_iInfoOutTag(-1),
      m_iLogicOutTag(-1),
      m_pWindValue(nullptr),
      m_pPuffCircle(nullptr),
      m_pPuffData(nullptr),
      m_aiWindTags{-1, -1, -1, -1},
      m_apWindReceivers{},
      m_bSuckedIn(false),
      m_pRope(nullptr),
      m_fLoadMass(0.0f),
      m_pParticleLevel(nullptr),
      m_bComplete(false) {
    using namespace zbwiiballon;
    // Both offsets are shifts along the balloon's own y axis, set once here; PlaceReceivers
    // combines them with the current transform.
    FtMatrixTranslation(&m_UpperOffset, 0.0f, UPPER_OFFSET, 0.0f);
    FtMatrixTranslation(&m_LowerOffset, 0.0f, LOWER_OFFSET, 0.0f);
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= PHYSICS_CONTACTS | PHYSICS_DEVICE_0x80;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(0.2f, 5.0f);
    m_Highlight.Scale = FVector3(0.85f, 0.975f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.05f, 0.0f);
    const JobEntry before[] = {
        {"Balloon", "BalloonBlowupRumble", reinterpret_cast<FObject**>(&m_pPopRumble), FInputEffect::StaticGetClass()},
    };
    const JobEntry extra[] = {
        {"Balloon", "BalloonBlowupSample", reinterpret_cast<FObject**>(&m_grPopSample.Sound), FSample::StaticGetClass()},
        {"Balloon", "BalloonPSys", reinterpret_cast<FObject**>(&m_pPSys), FParticleSystem::StaticGetClass()},
    };
    // The loaded objects are written straight into the members through the addresses in these
    // lists. Until then they are null, which is why the emitter code tests m_pPSys first.
    QueuePartJob("Balloon", before, extra);
}

ZBWiiBalloon::~ZBWiiBalloon() {
    FtSafeRelease(m_pExplosionData);
    FtSafeRelease(m_pExplosionPoint);
    FtSafeRelease(m_pExplosionValue);
    FtSafeRelease(m_pFireValue);
    FtSafeRelease(m_pUpperFireData);
    FtSafeRelease(m_pLowerFireData);
    FtSafeRelease(m_pUpperFire);
    FtSafeRelease(m_pLowerFire);
    // Must come before m_pPSys is released: DestroyEmitter needs the system, and its lock, to take
    // the emitter out.
    DestroyEmitter();
    FtSafeRelease(m_pPSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_grPopSample.Sound);
    FtSafeRelease(m_pPopRumble);
    for (ZBWiiSystemValue::PointShape*& point : m_apWindReceivers) FtSafeRelease(point);
    FtSafeRelease(m_pPuffData);
    FtSafeRelease(m_pPuffCircle);
    FtSafeRelease(m_pWindValue);
    FtSafeRelease(m_pRope);
}

// The system drops the emitter first, then the balloon's own count goes. Without a system only the
// count is released.
void ZBWiiBalloon::DestroyEmitter() {
    if (!m_pEmitter) return;
    if (m_pPSys) {
        FLocked lock(m_pPSys);
        m_pPSys->DestroyEmitter(m_pEmitter);
    }
    FtSafeRelease(m_pEmitter);
}

void ZBWiiBalloon::ReleaseRope() { FtSafeRelease(m_pRope); }

// Start and stop of a drag both take their handlers from here, so that the ones removed are the
// ones that were added.
ZBWiiPartBehaviours::Handlers ZBWiiBalloon::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiBalloon::SpecialDown);
    handlers.SpecialUp = static_cast<FObject::HANDLER>(&ZBWiiBalloon::SpecialUp);
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiBalloon::CursorChange);
    return handlers;
}

void ZBWiiBalloon::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    archive << m_iRopeSlot << m_uState << m_fBurstTimer;
    // A snapshot's slot outside the slot table, or state outside 0 to 4,
    // reads as none and idle.
    if (m_iRopeSlot < -1 || m_iRopeSlot >= GetConnectSlotCount()) m_iRopeSlot = -1;
    if (m_uState > STATE_REMOVING) m_uState = STATE_IDLE;
    // A timer that is no number would fail every comparison with POP_TIME, and a popped balloon
    // would never be removed.
    if (!std::isfinite(m_fBurstTimer)) m_fBurstTimer = 0.0f;
}

// ---- forces --------------------------------------------------------------------------

FVector3 ZBWiiBalloon::Lift(const FVector3& gravity, float ownMass, float loadMass) {
    // The minus sign turns gravity round: if the factor times the masses comes to 2, gravity (0,
    // -10, 0) gives a lift of (0, 20, 0). The load counts only by LOAD_SHARE.
    const float k = -LIFT_FACTOR * (ownMass + LOAD_SHARE * loadMass);
    return FVector3(gravity.x * k, gravity.y * k, gravity.z * k);
}

// A brake on rising alone, directed along gravity. It grows with the speed up to RISE_SPEED_CAP
// and stays level beyond it.
FVector3 ZBWiiBalloon::RiseDamping(const FVector3& gravity, const FVector3& velocity) {
    using namespace zbwiiballon;
    const float g = Length(gravity);
    // Written as !(g > 0) so that a length that is no number is caught along with zero gravity,
    // which leaves no direction to call up.
    if (!(g > 0.0f) || !Finite(velocity)) return FVector3(0.0f, 0.0f, 0.0f);
    const FVector3 up(-gravity.x / g, -gravity.y / g, -gravity.z / g);
    const float speed = Length(velocity);
    // A balloon at rest has no direction of flight; keeping the zero vector avoids a division by
    // zero.
    const FVector3 along = speed > 0.0f ? FVector3(velocity.x / speed, velocity.y / speed, velocity.z / speed)
                                        : velocity;
    const float s = std::clamp(speed, 0.0f, RISE_SPEED_CAP);
    // The cosine between the flight and up, squared below. Straight up gives 1 and the full brake,
    // 60 degrees off gives 0.5 and a quarter of it, sideways or falling gives 0 and none.
    const float c = std::clamp(along.x * up.x + along.y * up.y + along.z * up.z, 0.0f, 1.0f);
    const float k = -RISE_DAMPING * c * c * s;
    return FVector3(up.x * k, up.y * k, up.z * k);
}

// The point (0, FORCE_POINT_Y) turned by an angle in radians: 0 leaves it on the y axis, a quarter
// turn anticlockwise takes it to (-FORCE_POINT_Y, 0). An angle that is no number counts as 0.
FVector3 ZBWiiBalloon::ForcePoint(float angle) {
    if (!std::isfinite(angle)) angle = 0.0f;
    return FVector3(-FORCE_POINT_Y * std::sin(angle), FORCE_POINT_Y * std::cos(angle), 0.0f);
}

// ---- bursting ------------------------------------------------------------------------

void ZBWiiBalloon::CursorBack() {
    const Interactive& operation = GetInteractive();
    // Only for the player who is operating the balloon; without one there is no cursor to give
    // back.
    if ((GetPartFlags() & PART_OPERATED) && operation.UserIndex >= 0) {
        ZBWiiDragTurn::SetCursor(operation.UserIndex, ZBWiiMotionCursor::TYPE_ARROW);
    }
}

// Only a state before STATE_BURSTING is changed, so two hits in one step pop the balloon once.
// There are no effects here: Tick runs BurstStep when it next finds this state.
void ZBWiiBalloon::BurstNow() {
    if (m_uState < STATE_BURSTING && !m_bSuckedIn) m_uState = STATE_BURSTING;
}

// What the needle sets off. The cursor is given back even if BurstNow then refuses, as it does for
// a swallowed balloon.
void ZBWiiBalloon::Burst() {
    CursorBack();
    BurstNow();
}

// Leaves the state alone. If the swallow comes first, BurstNow refuses; if a burst was already
// marked, Tick finds the flag and takes the balloon back to flying.
void ZBWiiBalloon::SuckedIn() {
    if (m_pEmitter) m_pEmitter->Disable();
    m_bSuckedIn = true;
}

// The shapes do not follow the balloon by themselves, so Start and each flying Tick place them
// again. A transform marked dirty is renewed first, or they would be placed where the balloon was
// before. The explosion point and the lower fire circle share one offset.
void ZBWiiBalloon::PlaceReceivers() {
    using namespace zbwiiballon;
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    const FMatrix4& world = GetTransform();
    Place(m_pExplosionPoint, m_LowerOffset, world);
    Place(m_pUpperFire, m_UpperOffset, world);
    Place(m_pLowerFire, m_LowerOffset, world);
}

void ZBWiiBalloon::BurstStep(FInputDevice* input) {
    ZBWiiActionSound::Options options;
    options.Rumble = m_pPopRumble;
    if (m_grPopSample.Sound) ZBWiiActionSound::Play(this, m_grPopSample, options, input);
    if (m_pEmitter) {
        // The emitter was left disabled when it was cloned. It is moved to the balloon and started
        // here, and Tick turns it off after POP_TIME.
        m_pEmitter->SetPosition(GetPosition());
        m_pEmitter->Enable(1);
    }
    // The mask of whoever operated it last in this run.
    ZBWiiPartBehaviours::RaiseLogicPulse(this, GetInteractive().PlayerBit);
    // The puff's flag and strength go up together, and both are taken back by Tick once POP_TIME
    // has passed, or by Stop if the run ends first.
    if (m_pPuffCircle) {
        if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
        m_pPuffCircle->SetTransform(GetTransform());
        m_pPuffCircle->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    }
    if (m_pPuffData) m_pPuffData->Strength = PUFF_FORCE;
    // Out of physics and out of sight, but still in the level: the part has to live on to time the
    // puff and the particles before it is destroyed.
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->RemoveEntity(this);
    ClearEntityFlags(FLAG_VISIBLE);
    m_fBurstTimer = 0.0f;
    m_uState = STATE_POPPED;
}

void ZBWiiBalloon::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiiballon;
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    // In the editor and on a producer's template only the base Tick runs; such a balloon neither
    // lifts nor bursts.
    if (!level || level->IsEditor() || (GetPartFlags() & PART_PRODUCER_TEMPLATE)) return;
    // A step that is no number counts as 0, so that it cannot spoil the sum in m_fBurstTimer.
    if (!std::isfinite(dt)) dt = 0.0f;
    const bool shown = IsVisible() != 0;
    if (shown) {
        // The outputs are cleared ahead of the switch, so the pulse that BurstStep raises outlasts
        // this Tick. The burst also hides the balloon, so this line is then passed over and
        // STATE_POPPED clears the pulse on the next Tick.
        ZBWiiSignalSteps::SetOutputs(this, false, 0);
        ZBWiiPartBehaviours::UpdateWindReceivers(this, m_apWindReceivers, m_aiWindTags, WIND_POINTS);
    }
    // A rope torn lets the load go at once.
    if (m_pRope && m_pRope->IsTorn()) {
        // Done ahead of the switch, so the lift worked out below already leaves out the load.
        m_fLoadMass = 0.0f;
        ReleaseRope();
    }
    FPhysicsDevice* device = GetPhysicsDevice();
    switch (m_uState) {
    case STATE_FLYING: {
        if (!shown) break;
        ZBWiiPartBehaviours::DragPull(this, Constants(), m_vPointerTarget);
        if (m_pEmitter) m_pEmitter->SetPosition(GetPosition());
        PlaceReceivers();
        // Fire strong enough on a reached circle, or an explosion reaching it.
        const float heat = (m_pUpperFireData ? m_pUpperFireData->Heat : 0.0f) +
                           (m_pLowerFireData ? m_pLowerFireData->Heat : 0.0f);
        // The two heats are added, so neither circle has to pass BURST_HEAT alone: 0.6 of the
        // limit on each makes 1.2 of it and is enough. At least one circle must carry the reached
        // flag as well.
        const bool fireReached = (m_pUpperFire && (m_pUpperFire->GetShapeFlags() & V::SHAPE_REACHED)) ||
                                 (m_pLowerFire && (m_pLowerFire->GetShapeFlags() & V::SHAPE_REACHED));
        bool hit = false;
        if (heat > BURST_HEAT && fireReached) {
            // Flags and heat are used up on both circles. Otherwise the same fire would count
            // again on the next Tick when BurstNow refuses.
            for (V::CircleShape* circle : {m_pUpperFire, m_pLowerFire}) {
                if (circle) circle->ClearShapeFlags(V::SHAPE_REACHED);
            }
            if (m_pUpperFireData) m_pUpperFireData->Heat = 0.0f;
            if (m_pLowerFireData) m_pLowerFireData->Heat = 0.0f;
            hit = true;
        } else if (m_pExplosionPoint && (m_pExplosionPoint->GetShapeFlags() & V::SHAPE_REACHED)) {
            m_pExplosionPoint->ClearShapeFlags(V::SHAPE_REACHED);
            hit = true;
        }
        if (hit) {
            CursorBack();
            // Changes the state for the next Tick only: the forces below still act once more in
            // this one.
            BurstNow();
        }
        if (!device) break;
        const FVector3 gravity = device->GetGravity();
        const FVector3 point = ForcePoint(GetRotationOffset());
        // The masses were read in Start, so a mass that changes during the run does not alter the
        // lift; only a torn rope does. Lift and brake act at the same point.
        device->AddForceAtLocalPosition(this, -1, Lift(gravity, m_fOwnMass, m_fLoadMass), point, 0);
        device->AddForceAtLocalPosition(this, -1, RiseDamping(gravity, device->GetLinearVelocity(this, -1)), point, 0);
        break;
    }
    case STATE_BURSTING:
        // Swallowed in the step it was to burst: the swallow wins, and the
        // vacuum alone destroys it.
        if (m_bSuckedIn) {
            m_uState = STATE_FLYING;
            break;
        }
        BurstStep(input);
        break;
    case STATE_POPPED:
        ZBWiiSignalSteps::SetOutputs(this, false, 0);
        m_fBurstTimer += dt;
        // The timer was set to 0 by BurstStep and first grows on the Tick after it. Removal waits
        // for one more Tick, in STATE_REMOVING.
        if (m_fBurstTimer > POP_TIME) {
            if (m_pEmitter) m_pEmitter->Disable();
            if (m_pPuffCircle) m_pPuffCircle->ClearShapeFlags(V::SHAPE_REACHED);
            if (m_pPuffData) m_pPuffData->Strength = 0.0f;
            m_uState = STATE_REMOVING;
        }
        break;
    case STATE_REMOVING:
        // Idle is set first, so a further Tick would do nothing in this switch. DestroyEntity
        // comes last, and no member is touched after it.
        m_uState = STATE_IDLE;
        level->DestroyEntity(this, 0);
        break;
    default: break;
    }
}

void ZBWiiBalloon::Start() {
    using namespace zbwiiballon;
    ZBWiiPart::Start();
    m_vPointerTarget = FVector3(0.0f, 0.0f, 0.0f);
    FPhysicsDevice* device = GetPhysicsDevice();
    // Without a device, or with a mass that is no number, the balloon's own mass counts as 0 and
    // the lift rests on the load alone.
    m_fOwnMass = device ? device->GetMass(this, -1) : 0.0f;
    if (!std::isfinite(m_fOwnMass)) m_fOwnMass = 0.0f;
    m_uState = STATE_FLYING;
    PlaceReceivers();
    // A hit left over from before the run must not burst the balloon in its first flying Tick.
    for (V::Shape* shape : {static_cast<V::Shape*>(m_pExplosionPoint), static_cast<V::Shape*>(m_pUpperFire),
                            static_cast<V::Shape*>(m_pLowerFire)}) {
        if (shape) shape->ClearShapeFlags(V::SHAPE_REACHED);
    }
    m_fLoadMass = 0.0f;
    ReleaseRope();
    // The rope is looked up anew for each run. Only a ZBWiiRope counts; with another partner or a
    // free slot the load stays 0.
    ZBWiiPart* partner = m_iRopeSlot >= 0 && FindTag(FName("Rope")) >= 0 ? GetConnectSlotPart(m_iRopeSlot) : nullptr;
    if (partner && partner->IsKindOf(ZBWiiRope::StaticGetClass())) {
        m_pRope = static_cast<ZBWiiRope*>(partner);
        // Counted because Tick asks the rope each time whether it is torn; the count goes when the
        // rope tears, at Stop or when the balloon is destroyed.
        m_pRope->AddRef();
        // The load: the first part at either end of the rope that is not the balloon.
        for (int end = 0; end < 2 && end < m_pRope->GetConnectSlotCount(); end++) {
            ZBWiiPart* load = m_pRope->GetConnectSlotPart(end);
            // With the balloon on end 0, that end is passed over and the part on end 1 is the
            // load; a free end is skipped too. The first part found ends the search.
            if (!load || load == this) continue;
            const float mass = device ? device->GetMass(load, -1) : 0.0f;
            m_fLoadMass = std::isfinite(mass) && mass > 0.0f ? mass : 0.0f;
            break;
        }
    }
}

// Takes back what a hit or a burst may have left, in whichever state the run ended, so the next
// run begins without puff, heat or reached flags.
void ZBWiiBalloon::Stop() {
    using namespace zbwiiballon;
    ZBWiiPart::Stop();
    ReleaseRope();
    m_fLoadMass = 0.0f;
    if (m_pPuffCircle) m_pPuffCircle->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pPuffData) m_pPuffData->Strength = 0.0f;
    for (V::Shape* shape : {static_cast<V::Shape*>(m_pExplosionPoint), static_cast<V::Shape*>(m_pUpperFire),
                            static_cast<V::Shape*>(m_pLowerFire)}) {
        if (shape) shape->ClearShapeFlags(V::SHAPE_REACHED);
    }
    if (m_pUpperFireData) m_pUpperFireData->Heat = 0.0f;
    if (m_pLowerFireData) m_pLowerFireData->Heat = 0.0f;
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    FLevel* level = GetLevel();
    if (m_pPSys && level) {
        FLocked lock(m_pPSys);
        // Disabling the emitter only stops new particles, so those already in flight in this
        // level's cluster are cleared as well.
        m_pPSys->DestroyAllParticles(level->GetClusterIndex());
    }
    if (m_pEmitter) m_pEmitter->Disable();
    ZBWiiActionSound::Stop(this, m_grPopSample);
    // Cleared here and not in Tick, so a swallow is final for the rest of the run.
    m_bSuckedIn = false;
}

// ---- operating -----------------------------------------------------------------------

void ZBWiiBalloon::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiBalloon::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_vPointerTarget);
}

void ZBWiiBalloon::CursorChange(FObject*, void* arguments) {
    // A cursor event that arrives when nobody operates the balloon must not move the target.
    if (!(GetPartFlags() & PART_OPERATED)) return;
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_vPointerTarget);
}

void ZBWiiBalloon::SpecialDown(FObject*, void* arguments) {
    // A press that does not come from the operating player is dropped.
    if (!ZBWiiDragTurn::FromOperator(this, arguments)) return;
    CursorBack();
    BurstNow();
    // With the target on the balloon itself, the drag has no distance left to pull over.
    m_vPointerTarget = GetPosition();
}

// Does nothing, but DragHandlers needs a handler for the release event that kConstants lists.
void ZBWiiBalloon::SpecialUp(FObject*, void*) {}

// Pops at once instead of starting a drag. The base goes first, as CursorBack reads the operated
// flag and the user index.
void ZBWiiBalloon::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiPart::InteractionDirectStart(interactive);
    m_vPointerTarget = GetPosition();
    CursorBack();
    BurstNow();
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiBalloon::Loose(int loose) { ZBWiiPartBehaviours::RopeLoose(this, loose); }
void ZBWiiBalloon::Show(int show) { ZBWiiPartBehaviours::RopeShow(this, show); }

int ZBWiiBalloon::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_iLogicOutTag, m_iInfoOutTag);
}

int ZBWiiBalloon::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

// Shader and emitter both follow the colour. Before the particle system has loaded only the shader
// is set; EventJobDone calls this again as its last step.
void ZBWiiBalloon::UpdateModelInstance() {
    UpdateColorShader(m_iColor, 0);
    if (!m_pPSys) return;
    FLevel* level = GetLevel();
    char name[32];
    // Colours count from 0 and emitter names from 1: colour 2 gives Balloon3Emitter. Even the
    // longest 32-bit number fits the buffer, with 26 of its 32 bytes used.
    std::snprintf(name, sizeof name, "Balloon%dEmitter", int(m_iColor) + 1);
    FLocked lock(m_pPSys);
    // Done in place and not through DestroyEmitter, which takes the lock that is already held
    // here.
    if (m_pEmitter) {
        m_pPSys->DestroyEmitter(m_pEmitter);
        FtSafeRelease(m_pEmitter);
    }
    m_pEmitter = m_pPSys->CloneEmitter(FName(name), FName::NONE, level ? level->GetClusterIndex() : 0);
    if (m_pEmitter) {
        // The balloon takes its own count on the clone, which DestroyEmitter or the next change of
        // colour gives back. The clone stays off until the burst.
        m_pEmitter->AddRef();
        m_pEmitter->Disable();
    }
}

void ZBWiiBalloon::Customize(const FName& name, const CustomizeValue& value) {
    // Colour is handled here because it changes the emitter as well as the shader; the other keys
    // go to the shared code.
    if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateModelInstance();
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, nullptr, -1);
}

int32_t ZBWiiBalloon::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_iColor);
}

int ZBWiiBalloon::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_iColor);
}

int ZBWiiBalloon::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    const int32_t before = m_iColor;
    ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_iColor, -1, m_iLogicOutTag, m_iInfoOutTag);
    if (archive->IsFailed()) return 0;
    // The colour's emitter only when the colour changed: the clone is made under the system's lock.
    if (m_iColor != before || !m_pEmitter) {
        // Also taken when there is no emitter yet, even if the record brings the same colour.
        UpdateModelInstance();
    } else {
        UpdateColorShader(m_iColor, 0);
    }
    return 1;
}

void ZBWiiBalloon::Destroyed() {
    FLevel* level = GetLevel();
    if (m_pEmitter) m_pEmitter->Disable();
    if (m_pPSys && level) {
        FLocked lock(m_pPSys);
        m_pPSys->DestroyAllParticles(level->GetClusterIndex());
    }
    // Taken out of the level it was added to, which m_pParticleLevel has kept, and not out of
    // whatever GetLevel returns now.
    if (m_pParticleLevel && m_pPSys) m_pParticleLevel->RemoveParticleSystem(m_pPSys);
    FtSafeRelease(m_pParticleLevel);
    ZBWiiActionSound::Stop(this, m_grPopSample);
    ZBWiiElectricHelpers::DestroyPartners(this, {"Logic", "Info", "Rope"});
    ReleaseRope();
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiBalloon::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiballon;
    using H = ZBWiiElectricHelpers;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The balloon completes once.
    if (m_bComplete) return;
    // Set before anything is built, so a further job event cannot add the shapes, values and slots
    // a second time.
    m_bComplete = true;
    ZBWiiPartBehaviours::BuildModelInstance(this);
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    const FMatrix4& world = GetTransform();

    // Fire: two circles, above and below the middle.
    m_pFireValue = new (this, FName::NONE, FName::NONE, kLogicValueFlags) ZBWiiFireValue();
    m_pFireValue->SetSystemName(FName("FireSystem"));
    m_pUpperFire = new V::CircleShape();
    m_pUpperFire->SetRadius(UPPER_FIRE_RADIUS);
    m_pLowerFire = new V::CircleShape();
    m_pLowerFire->SetRadius(LOWER_FIRE_RADIUS);
    m_pUpperFireData = new ZBWiiFireValue::Data();
    m_pLowerFireData = new ZBWiiFireValue::Data();
    // Each circle has data of its own, so Tick can read two separate heats and add them.
    m_pUpperFire->SetShapeData(m_pUpperFireData);
    m_pLowerFire->SetShapeData(m_pLowerFireData);
    for (V::CircleShape* circle : {m_pUpperFire, m_pLowerFire}) {
        circle->SetShapeFlags(V::SHAPE_ACTIVE);
        m_pFireValue->AddReceiverShape(circle);
    }
    // Placed before the value is added to the part, so the circles do not start out at the origin.
    Place(m_pUpperFire, m_UpperOffset, world);
    Place(m_pLowerFire, m_LowerOffset, world);
    AddSystemValue(FName("FireSystem"), m_pFireValue);

    // Explosion: one point at the lower offset.
    m_pExplosionValue = new (this, FName::NONE, FName::NONE, kSystemValueFlags) ZBWiiExplosionValue();
    m_pExplosionValue->SetSystemName(FName("ExplosionSystem"));
    m_pExplosionPoint = new V::PointShape();
    m_pExplosionData = new ZBWiiExplosionValue::ExplosionReceiverData();
    m_pExplosionPoint->SetShapeData(m_pExplosionData);
    m_pExplosionPoint->SetShapeFlags(V::SHAPE_ACTIVE);
    m_pExplosionValue->AddReceiverShape(m_pExplosionPoint);
    Place(m_pExplosionPoint, m_LowerOffset, world);
    AddSystemValue(FName("ExplosionSystem"), m_pExplosionValue);

    // The puff particles: the colour's emitter, made by UpdateModelInstance.
    FLevel* level = GetLevel();
    if (m_pPSys && level) {
        // Comes before UpdateModelInstance, at the end, clones the emitter for this level's
        // cluster. The level is kept counted so that Destroyed can find it again.
        level->AddParticleSystem(m_pPSys);
        FtReplaceCounted(m_pParticleLevel, level);
    }

    // The outputs, then the rope slot.
    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    m_iInfoOutTag = H::FindTag(this, "InfoOut");
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), m_iLogicOutTag, m_iInfoOutTag);
    const int32_t ropeTag = H::FindTag(this, "Rope", &m_RopeTag);
    // A slot number that is already set, as from a snapshot, is kept; adding another would give
    // the balloon two rope slots.
    if (m_iRopeSlot < 0) m_iRopeSlot = AddConnectSlot(SLOT_SOCKET, ropeTag, FName("Rope"), -1);

    // Wind: four receiver points, and the puff's source circle.
    m_pWindValue = ZBWiiPartBehaviours::BuildWindReceivers(this, kWindTags, WIND_POINTS, m_apWindReceivers,
                                                           m_aiWindTags);
    // The puff is a source in the same wind value that holds the receivers, so without that value
    // there is no puff, and BurstStep, Tick and Stop test for it. Its strength stays 0 until the
    // burst.
    if (m_pWindValue) {
        m_pPuffCircle = new V::CircleShape();
        m_pPuffCircle->SetRadius(PUFF_RADIUS);
        m_pPuffData = new ZBWiiWindValue::WindSourceData();
        m_pPuffData->Strength = 0.0f;
        m_pPuffCircle->SetShapeData(m_pPuffData);
        m_pPuffCircle->SetShapeFlags(V::SHAPE_ACTIVE);
        m_pWindValue->AddSourceShape(m_pPuffCircle);
    }
    UpdateModelInstance();
}
