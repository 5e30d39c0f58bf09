/*
 * Runs a candle as a two-state flame: m_iLit says whether it burns, and ApplyLit carries that
 * state to the fire source, the light source and the particles. EventJobDone builds the shapes
 * that connect the candle to the fire, wind, water, light and explosion systems. During a run,
 * Tick reads what reached the receivers, decides whether the candle catches or goes out, and then
 * wipes those inputs for the next step. A change against the state at Start gives one logic pulse
 * per run, sent by a later Tick. While a player holds the candle, a joint pulls it and a torque
 * turns it.
 */
#include "game/parts/zbwiicandle.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/systems/zbwiilightvalue.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiCandle, ZBWiiPart)

namespace zbwiicandle {
using B = ZBWiiPartBehaviours;
using V = ZBWiiSystemValue;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Ticking covers the editor and pause as well as the run, because Tick also keeps the shapes and
// the emitter at the candle's place while it is being edited.
constexpr uint32_t kTickAlways = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;
// Object flags of the fire, light and logic values, and of the others.
constexpr uint32_t kHeldValueFlags = 4;
constexpr uint32_t kPlainValueFlags = 1;
constexpr float kRotationStep = 15.0f;
constexpr float kDamping = 0.6f;
// The record word's flag above the colour.
constexpr uint16_t kLitBit = 0x0100;
// Turns smaller than this are not pushed.
constexpr float kTurnFloor = 0.001f;
// The values are matched to the fields by position alone, so a field added or moved in
// ClassConstants needs the same change here.
const B::ClassConstants kConstants = {"ZBWiiCandle",
                                      false,
                                      B::EVENT_CURSOR_CHANGE,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_NONE,
                                      0.0f,
                                      0.0f,
                                      true,
                                      8.0f,
                                      600.0f,
                                      0,
                                      "CandleBounceSample",
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_NONE,
                                      ZBWiiCandle::DEFAULT_COLOR,
                                      B::TEARDOWN_INFO_FIRST};

// The caller owns the reference that comes with the new object. Most values are kept in members
// and released by the destructor; the explosion value is released as soon as it is attached to the
// part.
template <typename T>
T* NewValue(ZBWiiPart* part, const char* system, uint32_t flags) {
    T* value = new (part, FName::NONE, FName::NONE, flags) T();
    value->SetSystemName(FName(system));
    return value;
}
}  // namespace zbwiicandle

const ZBWiiPartBehaviours::ClassConstants& ZBWiiCandle::Constants() { return zbwiicandle::kConstants; }

// What EventJobDone builds starts as null, and the matrices start as identity. Loading,
// customising and ticking can come before the build, so the code that uses these pointers tests
// them first.
ZBWiiCandle::ZBWiiCandle()
    : m_iStartLit(0),
      m_iLit(0),
      m_iColor(DEFAULT_COLOR),
      m_vDragTarget(0.0f, 0.0f, 0.0f),
      m_pDragJoint(nullptr),
      m_fSavedAngularDamping(0.0f),
      m_fTargetAngle(0.0f),
      m_pFireValue(nullptr),
      m_pFlameSource(nullptr),
      m_pFlameReceiver(nullptr),
      m_pFlameHeat(nullptr),
      m_matFlame(FMatrix4::IDENTITY),
      m_pWindValue(nullptr),
      m_pWindReceiver(nullptr),
      m_pWindData(nullptr),
      m_matWind(FMatrix4::IDENTITY),
      m_pExplosionData(nullptr),
      m_pExplosionReceiver(nullptr),
      m_pLightValue(nullptr),
      m_pLightSource(nullptr),
      m_matLight(FMatrix4::IDENTITY),
      m_pWaterValue(nullptr),
      m_pWaterReceiver(nullptr),
      m_pWaterData(nullptr),
      m_iInfoOutTag(-1),
      m_iLogicOutTag(-1),
      m_grBounceSample(),
      m_pFirePSys(nullptr),
      m_pFlameEmitter(nullptr),
      m_pParticleLevel(nullptr),
      m_iLitChanged(0),
      m_iPulseSent(0) {
    using namespace zbwiicandle;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(kTickAlways);
    PhysicsFlags |= PHYSICS_CONTACTS;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(kRotationStep);
    SetDamping(kDamping, kDamping);
    m_Highlight.Scale = FVector3(0.75f, 0.75f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.3f, 0.0f);
    // Both resources are delivered through the addresses given here. The particle system may be
    // missing when the job is done, and EventJobDone then builds a candle without particles.
    const JobEntry extra[] = {
        {"Candle", "CandleBounceSample", reinterpret_cast<FObject**>(&m_grBounceSample.Sound),
         FSample::StaticGetClass()},
        {"Fire", "CandleFirePSys", reinterpret_cast<FObject**>(&m_pFirePSys), FParticleSystem::StaticGetClass()},
    };
    QueuePartJob("Candle", extra);
}

ZBWiiCandle::~ZBWiiCandle() {
    // The emitter is a clone living in the particle system, so it is taken out while both are
    // still held, before either reference is dropped.
    if (m_pFirePSys && m_pFlameEmitter) m_pFirePSys->DestroyEmitter(m_pFlameEmitter);
    FtSafeRelease(m_pFlameEmitter);
    FtSafeRelease(m_pFirePSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_grBounceSample.Sound);
    FtSafeRelease(m_pWaterData);
    FtSafeRelease(m_pWaterReceiver);
    FtSafeRelease(m_pWaterValue);
    FtSafeRelease(m_pLightSource);
    FtSafeRelease(m_pLightValue);
    FtSafeRelease(m_pExplosionReceiver);
    FtSafeRelease(m_pExplosionData);
    FtSafeRelease(m_pWindData);
    FtSafeRelease(m_pWindReceiver);
    FtSafeRelease(m_pWindValue);
    FtSafeRelease(m_pFlameHeat);
    FtSafeRelease(m_pFlameReceiver);
    FtSafeRelease(m_pFlameSource);
    FtSafeRelease(m_pFireValue);
    // The device keeps its own reference to a joint it still holds.
    FtSafeRelease(m_pDragJoint);
}

void ZBWiiCandle::Subscribe(bool on) {
    FEventManager* events = GetEventManager();
    if (!events) return;
    // Adding and removing must name the same event, object and handler, or the removal would not
    // match what was added.
    const auto handler = static_cast<FObject::HANDLER>(&ZBWiiCandle::CursorChange);
    if (on) {
        events->AddEventHandler(FName("CursorChange"), this, handler);
    } else {
        events->RemoveEventHandler(FName("CursorChange"), this, handler);
    }
}

// The tag's matrix is applied first and the part's transform second. For a tag one unit above the
// origin and an unturned candle at (3, 2, 0), the result is (3, 3, 0). With the matrix still
// identity it is the part's own origin.
FVector3 ZBWiiCandle::FlamePoint() {
    FMatrix4 flame;
    FtMatrixMultiply(&flame, &m_matFlame, &GetTransform());
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 point;
    FtVec3TransformCoord(&point, &origin, &flame);
    return point;
}

void ZBWiiCandle::SetEmitter(bool on) { ZBWiiPartBehaviours::SetEmitter(m_pFlameEmitter, on); }

// ---- the flame -----------------------------------------------------------------------

void ZBWiiCandle::ApplyLit() {
    using V = ZBWiiSystemValue;
    // The reached flag on the two sources stands for burning, while on the receiver it says that
    // fire has touched it. Going out clears the receiver too, so an old touch cannot relight the
    // candle; a new one is needed. Calling this again with the same state does no harm.
    if (m_iLit == 0) {
        if (m_pFlameReceiver) m_pFlameReceiver->ClearShapeFlags(V::SHAPE_REACHED);
        if (m_pFlameSource) m_pFlameSource->ClearShapeFlags(V::SHAPE_REACHED);
        if (m_pLightSource) m_pLightSource->ClearShapeFlags(V::SHAPE_REACHED);
        SetEmitter(false);
    } else if (m_iLit == 1) {
        if (m_pFlameSource) m_pFlameSource->RaiseShapeFlags(V::SHAPE_REACHED);
        if (m_pLightSource) m_pLightSource->RaiseShapeFlags(V::SHAPE_REACHED);
        SetEmitter(true);
    }
    // Compared with the state at Start, not with the previous state. A candle that started lit (1)
    // and is blown out (0) marks a change; one that started unlit and is put out again does not.
    if (m_iLit != m_iStartLit) m_iLitChanged = 1;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiCandle::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using V = ZBWiiSystemValue;
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible()) {
        // The particles are switched off here because nothing below runs for a hidden candle; the
        // lit state itself is kept.
        SetEmitter(false);
        return;
    }
    const FMatrix4& t = GetTransform();
    // The three matrices are the tags' places relative to the part, now carried into the world by
    // its present transform.
    FMatrix4 flame, wind, light;
    FtMatrixMultiply(&flame, &m_matFlame, &t);
    FtMatrixMultiply(&wind, &m_matWind, &t);
    FtMatrixMultiply(&light, &m_matLight, &t);
    if (m_pExplosionReceiver) m_pExplosionReceiver->SetTransform(t);
    if (m_pFlameEmitter) {
        const FVector3 origin(0.0f, 0.0f, 0.0f);
        FVector3 at;
        FtVec3TransformCoord(&at, &origin, &flame);
        m_pFlameEmitter->SetPosition(at);
    }
    if (m_pLightSource) m_pLightSource->SetTransform(light);
    if (m_pFlameSource) m_pFlameSource->SetTransform(flame);
    if (m_pFlameReceiver) m_pFlameReceiver->SetTransform(flame);
    // Repeated while the candle burns, so the particles come back after a hidden spell that turned
    // them off.
    if (m_iLit == 1) SetEmitter(true);

    FLevel* level = GetLevel();
    // In the editor, or without a level, the shapes have been moved and that is enough: no pulse,
    // no forces, and no catching or going out.
    if (!level || level->IsEditor()) {
        ZBWiiPartBehaviours::UpdateVoice(this, m_grBounceSample);
        return;
    }

    // The pulse: high for the one step after the first change of the run.
    if (m_iLitChanged && !m_iPulseSent) {
        ZBWiiPartBehaviours::RaiseLogicPulse(this, GetInteractive().PlayerBit);
        // Stays set until Start or Stop, so later changes in the same run send no further pulse.
        m_iPulseSent = 1;
    } else {
        ZBWiiPartBehaviours::ClearLogicPulse(this, this);
    }
    // Cleared before the flame is judged below. A candle that catches in step 10 sets the mark
    // again after this line, sends its pulse in step 11 and drops it in step 12.
    m_iLitChanged = 0;

    if (m_pWindReceiver) m_pWindReceiver->SetTransform(wind);
    // Water uses the wind's matrix: both receivers sit at the same tag.
    if (m_pWaterReceiver) m_pWaterReceiver->SetTransform(wind);

    FPhysicsDevice* device = GetPhysicsDevice();
    if (device) {
        if (GetPartFlags() & PART_OPERATED) {
            if (m_pDragJoint) {
                // The first vector is the up direction the player asks for, the second the
                // candle's present one. Their difference in angle is what the torque has to
                // remove.
                const FVector2 a = ZBWiiDragTurn::Rotated(FVector2(0.0f, 1.0f), -m_fTargetAngle);
                const FVector2 b = ZBWiiDragTurn::Direction(FVector2(0.0f, 1.0f), t);
                // For unit vectors this is (1 - cos) / 2 of the angle between them: 0 when
                // aligned, 0.25 at 60 degrees, 0.5 at 90 and 1 when upside down. The push
                // therefore grows with the error. Below the floor, about 3.6 degrees, it is
                // dropped so that the candle can rest.
                float k = 1.0f - (0.5f * (a.x * b.x + a.y * b.y) + 0.5f);
                if (k < zbwiicandle::kTurnFloor) k = 0.0f;
                // The sign of the cross product tells on which side of the wanted direction the
                // candle leans, and the torque turns it back. Exactly upside down the product is
                // 0, which takes the second branch with full strength, so the candle does not hang
                // there.
                const float c = a.x * b.y - a.y * b.x;
                const float torque = c < 0.0f ? TURN_TORQUE * k : -TURN_TORQUE * k;
                ZBWiiDragTurn::Pull(m_pDragJoint, m_vDragTarget);
                // The candle's one body (a simple model's body is -1 to the device).
                if (std::isfinite(torque)) device->AddTorque(this, -1, FVector3(0.0f, 0.0f, torque), 0);
                // Holds for as long as the candle is operated; the branch below puts back the
                // damping that Start saved.
                device->SetAngularDamping(this, -1, TURN_DAMPING);
            }
        } else {
            device->SetAngularDamping(this, -1, m_fSavedAngularDamping);
        }
    }

    // Catching fire.
    if (m_iLit == 0 && m_pFlameReceiver && (m_pFlameReceiver->GetShapeFlags() & V::SHAPE_REACHED) && m_pFlameHeat &&
        m_pFlameHeat->Heat >= CATCH_HEAT) {
        // Heat is wiped at the end of the step, so CATCH_HEAT has to be reached within one step
        // and cannot build up over several. A candle lit here still goes through the tests below
        // in the same step, so strong wind can put it out at once.
        m_iLit = 1;
        ApplyLit();
    }

    // Going out: wind and water count as a speed beyond the limit.
    FVector3 v = device ? device->GetLinearVelocity(this, -1) : FVector3(0.0f, 0.0f, 0.0f);
    if (m_iLit == 1) {
        // The force is compared by its square, which spares a root. Wind needs this strength,
        // while for water a mere touch is enough.
        const bool blown = m_pWindReceiver && (m_pWindReceiver->GetShapeFlags() & V::SHAPE_REACHED) && m_pWindData &&
                           m_pWindData->ForceX * m_pWindData->ForceX + m_pWindData->ForceY * m_pWindData->ForceY >
                               WIND_OUT_SQ;
        const bool wet = m_pWaterReceiver && (m_pWaterReceiver->GetShapeFlags() & V::SHAPE_REACHED);
        // Changes the local copy, not the body's speed. Its squared length is 3 * 225 * 225 =
        // 151875, so SPEED_OUT_SQ must stay below that or wind and water would no longer put the
        // flame out.
        if (blown || wet) v = FVector3(225.0f, 225.0f, 225.0f);
    }
    const bool blasted = m_pExplosionReceiver && (m_pExplosionReceiver->GetShapeFlags() & V::SHAPE_REACHED);
    // An explosion or a fast move counts whether or not the candle burns; putting out an unlit one
    // changes nothing in its flame. A speed that is no number fails the comparison and leaves the
    // flame alone.
    if (blasted || v.x * v.x + v.y * v.y + v.z * v.z > SPEED_OUT_SQ) {
        m_iLit = 0;
        ApplyLit();
    }

    // This step's inputs are used up.
    if (m_pExplosionReceiver) m_pExplosionReceiver->ClearShapeFlags(V::SHAPE_REACHED);
    // The receiver alone is cleared. The same flag on the flame source means that it burns and has
    // to last beyond this step.
    if (m_pFlameReceiver) m_pFlameReceiver->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pWaterReceiver) m_pWaterReceiver->ClearShapeFlags(V::SHAPE_REACHED);
    // Heat, wind force and water hits are set to zero so that the next step judges fresh input.
    // Otherwise a gust that has ended would keep putting the candle out.
    if (m_pFlameHeat) m_pFlameHeat->Heat = 0.0f;
    if (m_pWindData) m_pWindData->ForceX = m_pWindData->ForceY = 0.0f;
    if (m_pWaterData) m_pWaterData->HitCount = 0;
    ZBWiiPartBehaviours::UpdateVoice(this, m_grBounceSample);
}

void ZBWiiCandle::Start() {
    ZBWiiPart::Start();
    // The state every later change of this run is measured against.
    m_iStartLit = m_iLit;
    if (IsVisible()) ApplyLit();
    // Lighting the candle in the editor can leave the change mark set, since Tick returns there
    // before clearing it. Without this the first step of the run would send a pulse for it.
    m_iLitChanged = 0;
    m_iPulseSent = 0;
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        // Saved before any player can take hold, because holding replaces the damping; Tick and
        // Stop restore this value.
        m_fSavedAngularDamping = device->GetAngularDamping(this, -1);
        device->EnableGravity(this, -1, 1);
    }
    m_vDragTarget = FVector3(0.0f, 0.0f, 0.0f);
    // The emitter and the receiver are placed now, so they are right even before the first Tick of
    // the run moves them.
    const FVector3 flame = FlamePoint();
    if (m_pFlameEmitter) m_pFlameEmitter->SetPosition(flame);
    if (m_pFlameReceiver) {
        FMatrix4 placed;
        FtMatrixMultiply(&placed, &m_matFlame, &GetTransform());
        m_pFlameReceiver->SetTransform(placed);
    }
}

void ZBWiiCandle::Stop() {
    using V = ZBWiiSystemValue;
    // The run may end in the middle of a hold, when the damping for turning is still in force.
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->SetAngularDamping(this, -1, m_fSavedAngularDamping);
    // A run that stops while the candle is still held leaves no joint in the
    // device and no handler behind.
    if (m_pDragJoint) {
        ZBWiiDragTurn::Drop(this, m_pDragJoint);
        Subscribe(false);
    }
    // Has to come before the marks are cleared, since ApplyLit may set the change mark once more.
    if (IsVisible()) ApplyLit();
    ZBWiiPartBehaviours::ClearLogicPulse(this, this);
    m_iLitChanged = 0;
    m_iPulseSent = 0;
    // Leftover wind and water would otherwise be judged in the first step of the next run.
    if (m_pWindReceiver) m_pWindReceiver->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pWaterReceiver) m_pWaterReceiver->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pWindData) m_pWindData->ForceX = m_pWindData->ForceY = 0.0f;
    ZBWiiPart::Stop();
}

void ZBWiiCandle::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_grBounceSample, sender, contact);
    if (!contact) return;
    // The flame is knocked out by a contact that is both near this point and fast; a hard hit at
    // the foot or a gentle touch at the wick leaves it burning. Distance and speed are compared as
    // squares.
    const FVector3 p = FlamePoint();
    const FVector3 d(contact->Position.x - p.x, contact->Position.y - p.y, contact->Position.z - p.z);
    const FVector3& r = contact->RelativeVelocity;
    // A contact that is no number knocks nothing out.
    if (d.x * d.x + d.y * d.y + d.z * d.z < KNOCK_DISTANCE_SQ && r.x * r.x + r.y * r.y + r.z * r.z > KNOCK_SPEED_SQ) {
        m_iLit = 0;
        ApplyLit();
    }
}

void ZBWiiCandle::Show(int show) {
    ZBWiiPart::Show(show);
    if (show) {
        // Showing an unlit candle must not start its particles.
        if (m_iLit == 1) SetEmitter(true);
    } else {
        SetEmitter(false);
    }
}

void ZBWiiCandle::SuckedIn() {
    using V = ZBWiiSystemValue;
    // The outward signs of burning are turned off directly, not through ApplyLit. m_iLit keeps its
    // value and no change is marked, so being sucked in sends no pulse.
    SetEmitter(false);
    if (m_pFlameReceiver) m_pFlameReceiver->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pFlameSource) m_pFlameSource->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pLightSource) m_pLightSource->ClearShapeFlags(V::SHAPE_REACHED);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiCandle::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    // A joint left from an earlier hold is given up before the new one takes its place, so there
    // is one joint at most.
    ZBWiiDragTurn::Drop(this, m_pDragJoint);
    m_pDragJoint = ZBWiiDragTurn::Grab(this, -1);
    // Held without gravity, the candle follows the pointer and does not sag under its weight.
    // InteractionStop turns gravity on again.
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->EnableGravity(this, -1, 0);
    // Taking the handler off first keeps it from being registered twice when an interaction starts
    // again without a stop.
    Subscribe(false);
    Subscribe(true);
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
}

void ZBWiiCandle::InteractionStop() {
    ZBWiiDragTurn::Drop(this, m_pDragJoint);
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->EnableGravity(this, -1, 1);
    Subscribe(false);
    m_vDragTarget = FVector3(0.0f, 0.0f, 0.0f);
    ZBWiiPart::InteractionStop();
}

void ZBWiiCandle::CursorChange(FObject*, void* arguments) {
    // Gives null for an event that is not from the player operating this candle, and such events
    // are ignored.
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args) return;
    FLevel* level = GetLevel();
    const bool editing = !level || level->IsEditor();
    if (args->Name == FName("IMMPointerRotation")) {
        const float r = args->Vector[2];
        // A value that is no number would spread into the target angle and from there into the
        // torque.
        if (!std::isfinite(r)) return;
        if (editing) {
            RotateTo(r);
        } else {
            // In a run the candle turns twice as far as the pointer: 0.3 becomes a target of 0.6,
            // which Tick then approaches by torque. In the editor the turn is taken as it is and
            // applied at once.
            m_fTargetAngle = ZBWiiDragTurn::WrapTurn(2.0f * r);
        }
    } else if (args->Name == FName("IMMPointerPosition")) {
        if (!editing) {
            // The run stores a target for the joint and lets the physics move the candle; the
            // editor branch below sets the position directly.
            ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_vDragTarget);
            return;
        }
        // In the editor the candle goes to the world point under the pointer.
        ZBWiiGame* game = GetGame();
        const FVector2 pointer(args->Vector[0], args->Vector[1]);
        // Checked on the way in and again after the conversion, since a finite pointer can still
        // give a world point that is not.
        if (!game || !std::isfinite(pointer.x) || !std::isfinite(pointer.y)) return;
        const FVector2 world = game->GetWorldFromCursorPos(pointer, FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
        if (std::isfinite(world.x) && std::isfinite(world.y)) MoveTo(world);
    }
}

// ---- slots, settings, the snapshot and the record ------------------------------------

void ZBWiiCandle::Destroyed() {
    // Uses the level remembered by EventJobDone, the one the particle system was added to.
    ZBWiiPartBehaviours::RemoveEffects(this, {{m_pFirePSys, m_pFlameEmitter}}, &m_pParticleLevel);
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_grBounceSample);
    ZBWiiDragTurn::Drop(this, m_pDragJoint);
    // A handler left behind would let the event manager call a candle that is gone.
    Subscribe(false);
    ZBWiiPart::Destroyed();
}

void ZBWiiCandle::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Activate")) {
        // A negative value comes into 0 to 1 as well.
        m_iLit = ZBWiiPartBehaviours::ReduceColor(value.Value, 2);
        // Applied at once, so the flame follows the setting in the editor too. The other settings
        // go to the shared code, which handles the colour.
        ApplyLit();
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_iColor, 0);
}

int32_t ZBWiiCandle::GetCustomizeValue(const FName& name) {
    if (name == FName("Activate")) return m_iLit;
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_iColor);
}

int ZBWiiCandle::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // No tag for an info input is passed, as the candle has outputs alone.
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_iLogicOutTag, m_iInfoOutTag);
}

int ZBWiiCandle::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

void ZBWiiCandle::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << m_iLit;
        return;
    }
    if (archive.IsFailed()) return;
    // Read into a local, so a failed read keeps the present state. The value is then brought to 0
    // or 1, the two states ApplyLit acts on.
    int32_t lit = 0;
    archive >> lit;
    if (archive.IsFailed()) return;
    m_iLit = ZBWiiPartBehaviours::ReduceColor(lit, 2);
    if (IsVisible()) ApplyLit();
}

int ZBWiiCandle::Export(FArchive* archive) {
    using namespace zbwiicandle;
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // The lit state shares a word with the colour: a burning candle adds 0x0100 to it, an unlit
    // one adds nothing.
    return ZBWiiPartBehaviours::ExportRotationWord(this, archive, m_iColor, (m_iLit & 1) ? kLitBit : 0);
}

int ZBWiiCandle::Import(FArchive* archive) {
    using namespace zbwiicandle;
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // Bits 9 to 15 carry nothing; a colour nibble beyond the five colours
    // comes into 0 to 4 as a customised one does.
    uint16_t packed = 0;
    // On failure the function returns before the flame is touched, so the candle keeps its lit
    // state.
    if (!ZBWiiPartBehaviours::ImportRotationWord(this, this, archive, m_iLogicOutTag, m_iInfoOutTag, &m_iColor,
                                                 &packed)) {
        return 0;
    }
    UpdateColorShader(m_iColor, 0);
    // A word of 0x0103 gives a lit candle, 0x0003 an unlit one.
    m_iLit = (packed & kLitBit) ? 1 : 0;
    ApplyLit();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiCandle::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiicandle;
    using H = ZBWiiElectricHelpers;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The candle completes once.
    if (m_pFireValue) return;
    ZBWiiPartBehaviours::BuildModelInstance(this);

    // Fire: the flame burns as a source and catches as a receiver.
    m_pFireValue = NewValue<ZBWiiFireValue>(this, "FireSystem", kHeldValueFlags);
    AddSystemValue(FName("FireSystem"), m_pFireValue);
    // The source and the receiver share a place but have their own radii: one sets how far the
    // flame spreads fire, the other how near a fire must come to light it.
    m_pFlameSource = new V::CircleShape();
    m_pFlameReceiver = new V::CircleShape();
    H::FindTag(this, "FireFuze", &m_matFlame);
    m_pFlameSource->SetShapeFlags(V::SHAPE_ACTIVE);
    m_pFlameReceiver->SetShapeFlags(V::SHAPE_ACTIVE);
    m_pFlameSource->SetRadius(FLAME_SOURCE_RADIUS);
    m_pFlameReceiver->SetRadius(FLAME_RECEIVER_RADIUS);
    H::Place(this, m_pFlameSource, m_matFlame);
    H::Place(this, m_pFlameReceiver, m_matFlame);
    // The candle keeps a pointer to the data attached to the receiver, because Tick reads the heat
    // there and resets it. The wind and water data below work the same way.
    m_pFlameHeat = new ZBWiiFireValue::Data();
    m_pFlameReceiver->SetShapeData(m_pFlameHeat);
    m_pFireValue->AddSourceShape(m_pFlameSource);
    m_pFireValue->AddReceiverShape(m_pFlameReceiver);

    // Wind and water at the tag "Wind" (the part's origin without it).
    m_pWindValue = NewValue<ZBWiiWindValue>(this, "WindSystem", kPlainValueFlags);
    m_pWindReceiver = new V::PointShape();
    m_pWindReceiver->SetShapeFlags(V::SHAPE_ACTIVE);
    m_pWindData = new ZBWiiWindValue::WindReceiverData();
    m_pWindReceiver->SetShapeData(m_pWindData);
    // Found once and used for both the wind and the water receiver, here and in Tick.
    H::FindTag(this, "Wind", &m_matWind);
    H::Place(this, m_pWindReceiver, m_matWind);
    m_pWindValue->AddReceiverShape(m_pWindReceiver);
    AddSystemValue(FName("WindSystem"), m_pWindValue);

    m_pWaterValue = NewValue<ZBWiiWaterValue>(this, "WaterSystem", kPlainValueFlags);
    m_pWaterReceiver = new V::PointShape();
    m_pWaterData = new ZBWiiWaterValue::WaterReceiverData();
    m_pWaterReceiver->SetShapeData(m_pWaterData);
    m_pWaterReceiver->SetShapeFlags(V::SHAPE_ACTIVE);
    H::Place(this, m_pWaterReceiver, m_matWind);
    m_pWaterValue->AddReceiverShape(m_pWaterReceiver);
    AddSystemValue(FName("WaterSystem"), m_pWaterValue);

    // Light: shines at the flame while it burns.
    m_pLightValue = NewValue<ZBWiiLightValue>(this, "LightSystem", kHeldValueFlags);
    AddSystemValue(FName("LightSystem"), m_pLightValue);
    m_pLightSource = new V::CircleShape();
    // The same tag as the flame, stored in a matrix of its own, so the light can be moved to
    // another tag without moving the fire.
    H::FindTag(this, "FireFuze", &m_matLight);
    H::Place(this, m_pLightSource, m_matLight);
    m_pLightSource->SetShapeFlags(V::SHAPE_ACTIVE);
    m_pLightSource->SetRadius(LIGHT_RADIUS);
    ZBWiiLightValue::SourceData* light = new ZBWiiLightValue::SourceData();
    light->Intensity = LIGHT_INTENSITY;
    m_pLightSource->SetShapeData(light);
    // The intensity is set once and not read again, so no member keeps this data and the reference
    // from its creation is given up here.
    light->Release();
    m_pLightValue->AddSourceShape(m_pLightSource);

    // Logic: the first "Logic" and "Info" outputs.
    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    m_iInfoOutTag = H::FindTag(this, "InfoOut");
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), m_iLogicOutTag, m_iInfoOutTag);

    // The flame's particles: the candle's own clone of the emitter, off.
    FLevel* level = GetLevel();
    if (m_pFirePSys) {
        {
            // The lock covers the reference as well as the cloning, so the emitter is already held
            // when others can reach the system again.
            FLocked lock(m_pFirePSys);
            FParticleEmitter* emitter =
                m_pFirePSys->CloneEmitter(FName("CandleEmitter"), FName::NONE, level ? level->GetClusterIndex() : 0);
            if (emitter) emitter->AddRef();
            m_pFlameEmitter = emitter;
        }
        // Off until ApplyLit at the end decides; starting the system below then shows no flame on
        // an unlit candle.
        if (m_pFlameEmitter) m_pFlameEmitter->Disable();
        if (level) {
            level->AddParticleSystem(m_pFirePSys);
            // The level is kept with a counted reference, so Destroyed can take the particles out
            // of the same level later.
            FtReplaceCounted(m_pParticleLevel, level);
        }
        m_pFirePSys->Play();
    }

    // Explosion: a receiver at the part's origin.
    ZBWiiExplosionValue* explosion = NewValue<ZBWiiExplosionValue>(this, "ExplosionSystem", kPlainValueFlags);
    m_pExplosionReceiver = new V::PointShape();
    m_pExplosionReceiver->SetShapeFlags(V::SHAPE_ACTIVE);
    m_pExplosionData = new ZBWiiExplosionValue::ExplosionReceiverData();
    m_pExplosionReceiver->SetShapeData(m_pExplosionData);
    // This receiver has no tag, so the part's transform is used as it stands, as in Tick.
    m_pExplosionReceiver->SetTransform(GetTransform());
    explosion->AddReceiverShape(m_pExplosionReceiver);
    AddSystemValue(FName("ExplosionSystem"), explosion);
    // The part holds the value from here on, and the candle needs just the receiver and its data,
    // which have members.
    explosion->Release();

    UpdateColorShader(m_iColor, 0);
    // Comes last because it needs the sources and the emitter. A state loaded, imported or
    // customised before the build found them null and takes effect here.
    ApplyLit();
}
