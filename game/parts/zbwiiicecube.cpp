/*
 * Runs a draggable block of ice as a small state machine that Tick moves on by at most one stage
 * per step. EventJobDone builds the fire and laser receivers, the outputs and the ice emitter;
 * until it has run, Tick finds null receivers and the cube neither warms nor shatters. In a
 * running level Tick reads what fire and laser left in those receivers, lets Melt change the size
 * or Shatter break the cube, then clears them for the next step. Both endings meet in
 * STATE_REMOVING, which takes the cube out of the level. Pointer events merely set a goal, towards
 * which Tick pulls the cube.
 */
#include "game/parts/zbwiiicecube.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiIceCube, ZBWiiPart)

namespace zbwiiicecube {
using B = ZBWiiPartBehaviours;
using V = ZBWiiSystemValue;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kValueFlags = 1;
constexpr float kRotationStep = 15.0f;
constexpr float kDamping = 0.6f;
// The drag: damping step 5, cursor type 7, cap 9 and factor 6; the bounce
// rule 8 and 1000, the television's voice first and the remote's kept.
const B::ClassConstants kConstants = {"ZBWiiIceCube",
                                      true,
                                      B::EVENT_CURSOR_CHANGE,
                                      5.0f,
                                      ZBWiiMotionCursor::TYPE_MOVE,
                                      9.0f,
                                      6.0f,
                                      true,
                                      8.0f,
                                      1000.0f,
                                      B::SOUND_TELEVISION_FIRST,
                                      "IceCubeBounceSample",
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_ROTATION_COLOR_U8,
                                      ZBWiiIceCube::DEFAULT_COLOR,
                                      B::TEARDOWN_LOGIC_FIRST};
}  // namespace zbwiiicecube

const ZBWiiPartBehaviours::ClassConstants& ZBWiiIceCube::Constants() { return zbwiiicecube::kConstants; }

ZBWiiIceCube::ZBWiiIceCube()
    : m_iState(STATE_SOLID),
      m_fSize(1.0f),
      m_fAppliedSize(-1.0f),
      m_grBounceSample(),
      m_vDragTarget(0.0f, 0.0f, 0.0f),
      m_iColor(DEFAULT_COLOR),
      m_pFireValue(nullptr),
      m_pFireReceiver(nullptr),
      m_pFireData(nullptr),
      m_pLaserValue(nullptr),
      m_pLaserHit(nullptr),
      m_fHeat(HEAT_MIN),
      m_iInfoOutTag(-1),
      m_iLogicOutTag(-1),
      m_pIcePSys(nullptr),
      m_pIceEmitter(nullptr),
      m_pParticleLevel(nullptr),
      m_fShatterTimer(0.0f),
      m_pMeltRumble(nullptr),
      m_fRumbleTimer(0.0f),
      m_pUnscaledGeometry(nullptr),
      m_iSuckedIn(0) {
    using namespace zbwiiicecube;
    ClearEntityFlags(kDrawnAndTicked);
    const JobEntry before[] = {
        {"IceCube", "IceCubeMeltRumble", reinterpret_cast<FObject**>(&m_pMeltRumble), FInputEffect::StaticGetClass()},
    };
    // The entries carry the addresses of members, into which the loaded objects are written.
    // EventJobDone then works with what arrived, and the destructor releases it.
    const JobEntry extra[] = {
        {"IceCube", "IceCubeBounceSample", reinterpret_cast<FObject**>(&m_grBounceSample.Sound),
         FSample::StaticGetClass()},
        {"IceCube", "IceCubePSys", reinterpret_cast<FObject**>(&m_pIcePSys), FParticleSystem::StaticGetClass()},
    };
    QueuePartJob("IceCube", before, extra);
    PhysicsFlags |= PHYSICS_CONTACTS;
    SetDamping(kDamping, kDamping);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(kRotationStep);
    m_Highlight.Scale = FVector3(0.8f, 0.8f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
}

ZBWiiIceCube::~ZBWiiIceCube() {
    FtSafeRelease(m_grBounceSample.Sound);
    FtSafeRelease(m_pFireValue);
    FtSafeRelease(m_pFireReceiver);
    FtSafeRelease(m_pFireData);
    FtSafeRelease(m_pMeltRumble);
    FtSafeRelease(m_pLaserValue);
    FtSafeRelease(m_pLaserHit);
    // The emitter has to be taken out of its system while both are still held, so this comes
    // before either is released.
    if (m_pIcePSys && m_pIceEmitter) m_pIcePSys->DestroyEmitter(m_pIceEmitter);
    FtSafeRelease(m_pIcePSys);
    FtSafeRelease(m_pIceEmitter);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pUnscaledGeometry);
}

// InteractionStart and InteractionStop both pass this set, so the handler given at the start of a
// drag is the one named again at its end.
ZBWiiPartBehaviours::Handlers ZBWiiIceCube::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiIceCube::CursorChange);
    return handlers;
}

void ZBWiiIceCube::UpdateModelInstance() { UpdateColorShader(m_iColor, 0); }

// Gives the instance a fresh clone of the loaded geometry, so that shrinking this cube leaves the
// model's geometry untouched. Without a loaded geometry or a simple model instance it does nothing
// and the instance keeps what it has.
void ZBWiiIceCube::CopyGeometry() {
    FModelInstance* base = GetModelInstance();
    if (!m_pUnscaledGeometry || !base || !base->IsKindOf(FSimpleModelInstance::StaticGetClass())) return;
    auto* instance = static_cast<FSimpleModelInstance*>(base);
    FObject* copy = m_pUnscaledGeometry->Clone(FName::NONE, FName::NONE, nullptr, 0, 1);
    if (copy && copy->IsKindOf(FGeometry::StaticGetClass())) {
        instance->SetGeometry(static_cast<FGeometry*>(copy));
        // The physics world takes an instance's own geometry with the
        // instance's material: the model's.
        if (!instance->GetMaterial() && Model && Model->IsKindOf(FSimpleModel::StaticGetClass())) {
            instance->SetMaterial(static_cast<FSimpleModel*>(Model)->GetMaterial());
        }
    }
    // Drops the clone's first reference in both cases: the instance is expected to hold its own by
    // now, and a clone of the wrong kind ends here.
    FtSafeRelease(copy);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiIceCube::Start() {
    ZBWiiPart::Start();
    m_vDragTarget = FVector3(0.0f, 0.0f, 0.0f);
    m_iState = STATE_SOLID;
    // Below zero on purpose of the melting rule, which needs a heat above 0: at 30 a second, fire
    // has to last about 1/30 of a second before the cube starts to shrink.
    m_fHeat = HEAT_MIN;
    m_fSize = 1.0f;
}

void ZBWiiIceCube::Stop() {
    using V = ZBWiiSystemValue;
    m_fHeat = HEAT_MIN;
    // The applied size is left as it was. After a run that ended at 0.7, the next run's first Melt
    // sees 1.0 against 0.7 and scales the cube up again. The state isn't reset here but in Start.
    m_fSize = 1.0f;
    m_fRumbleTimer = 0.0f;
    m_iSuckedIn = 0;
    CopyGeometry();
    // A touch from the last step of this run must not count in the first step of the next one.
    if (m_pFireReceiver) m_pFireReceiver->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pFireData) m_pFireData->Heat = 0.0f;
    if (m_pLaserHit) m_pLaserHit->ClearShapeFlags(V::SHAPE_REACHED);
    ZBWiiPartBehaviours::StopEffect(this, m_pIcePSys, m_pIceEmitter, m_pParticleLevel);
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPart::Stop();
}

// The flag holds until Stop. The heat of a solid cube still follows the fire, but Melt no longer
// acts on it. A shattering that has already begun runs its timer out with the emitter off.
void ZBWiiIceCube::SuckedIn() {
    if (m_pIceEmitter) m_pIceEmitter->Disable();
    m_iSuckedIn = 1;
}

// Gives the player's pointer its arrow back when the cube vanishes from under it, in place of the
// move cursor of the drag. It needs an operated cube and a user index of 0 or more.
void ZBWiiIceCube::ArrowCursor() {
    const Interactive& operation = GetInteractive();
    if ((GetPartFlags() & PART_OPERATED) && operation.UserIndex >= 0) {
        ZBWiiDragTurn::SetCursor(operation.UserIndex, ZBWiiMotionCursor::TYPE_ARROW);
    }
}

void ZBWiiIceCube::RemoveFromLevel() {
    ArrowCursor();
    // Set before the removal is asked for: Tick's switch has no case for this state, so a further
    // tick would not ask a second time.
    m_iState = STATE_REMOVED;
    if (FLevel* level = GetLevel()) level->DestroyEntity(this, 0);
}

// Shrinks the cube in x and y and keeps its depth at 1. The scale is set before the physics device
// updates the shapes, which have to follow it. Noting the applied size spares the device this work
// in steps where the size stays the same.
void ZBWiiIceCube::ApplySize() {
    SetScale(FVector3(m_fSize, m_fSize, 1.0f));
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->UpdateGeometry(this);
    m_fAppliedSize = m_fSize;
}

// Called in the solid and small states after the heat is settled. It handles the rumble, takes off
// the size lost in this step and passes a changed size on to the model and physics, or reports the
// end through STATE_MELTED.
void ZBWiiIceCube::Melt(float dt, FInputDevice* input) {
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    if (operated) m_fRumbleTimer -= dt;
    if (m_fHeat > 0.0f && !m_iSuckedIn) {
        // The timer starts at 0, so a melting cube rumbles as soon as it is held and then again
        // every half second. It runs down only while the cube is operated.
        if (operated && m_fRumbleTimer <= 0.0f) {
            m_fRumbleTimer = RUMBLE_PERIOD;
            if (input && m_pMeltRumble) input->StartEffect(GetInteractive().DeviceIndex, m_pMeltRumble);
        }
        // At the full heat of 25 a step costs 0.0025, so going from 1.0 to 0.4 takes about 240
        // steps and from there to 0.1 about 120 more.
        m_fSize -= MELT_RATE * m_fHeat;
        if (m_fSize < MELTED_SIZE) m_iState = STATE_MELTED;
    }
    // The comparison relies on the order of the STATE values: solid and small lie below melted. A
    // cube that has just melted is not resized again, as the next tick takes it out of the physics
    // world.
    if (m_iState < STATE_MELTED && m_fSize != m_fAppliedSize && !m_iSuckedIn) ApplySize();
}

// Runs one tick after the laser was noticed. The cube leaves the physics world at once, while the
// entity lives on for SHATTER_TIME so that the burst and the outputs have an owner.
void ZBWiiIceCube::Shatter() {
    m_iState = STATE_SHATTERING;
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->RemoveEntity(this);
    // Hiding the cube also keeps the outputs on: Tick clears the logic pulse only for a visible
    // cube, so the pulse raised next lasts through the burst.
    ClearEntityFlags(FLAG_VISIBLE);
    ZBWiiPartBehaviours::RaiseLogicPulse(this, GetInteractive().PlayerBit);
    m_fShatterTimer = SHATTER_TIME;
    if (m_pIceEmitter) {
        // The emitter doesn't follow the cube while it is off, so it is moved to the place of the
        // break before it is switched on.
        m_pIceEmitter->SetPosition(GetPosition());
        m_pIceEmitter->Enable(1);
    }
    ArrowCursor();
}

void ZBWiiIceCube::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiiicecube;
    ZBWiiPart::Tick(dt, input, renderStep);
    // Comparisons with NaN are false, so a NaN step would slip past the heat limits and the timer
    // checks and stay in those values for good.
    if (!std::isfinite(dt)) dt = 0.0f;
    FLevel* level = GetLevel();
    // A producer's template only finishes a removal in progress.
    if (GetPartFlags() & PART_PRODUCER_TEMPLATE) {
        if (m_iState == STATE_SHATTERING) {
            // A template turns its outputs off while it shatters, unlike a placed cube, which
            // keeps them on through the burst.
            ZBWiiSignalSteps::SetOutputs(this, false, 0);
            m_fShatterTimer -= dt;
            if (m_fShatterTimer < 0.0f) {
                if (m_pIceEmitter) m_pIceEmitter->Disable();
                m_iState = STATE_REMOVING;
            }
        } else if (m_iState == STATE_REMOVING) {
            // Removes itself directly, not through RemoveFromLevel, so a player's cursor is left
            // as it is.
            m_iState = STATE_REMOVED;
            if (level) level->DestroyEntity(this, 0);
        }
        return;
    }
    const bool running = level && !level->IsStopped() && !level->IsEditor();
    if (running) {
        bool laserHit = false;
        if (IsVisible()) {
            // Comes before the switch, so that a pulse raised further down in this tick stays on
            // until the next one. This gives the pulse of the small state its length of one step.
            ZBWiiPartBehaviours::ClearLogicPulse(this, this);
            // The circle is a separate shape with a transform of its own, so it has to be moved
            // along with the cube or fire would meet it where the cube used to be.
            if (m_pFireReceiver) m_pFireReceiver->SetTransform(GetTransform());
            ZBWiiPartBehaviours::DragPull(this, Constants(), m_vDragTarget);
            laserHit = m_pLaserHit && (m_pLaserHit->GetShapeFlags() & V::SHAPE_REACHED) && !m_iSuckedIn;
            // A cube taken in between the laser's hit and the shattering is spared. This must
            // stand before the switch, which would otherwise shatter it in this tick.
            if (m_iSuckedIn && m_iState == STATE_LASER_HIT) m_iState = STATE_SOLID;
        }
        switch (m_iState) {
            case STATE_SOLID: {
                if (laserHit) {
                    m_iState = STATE_LASER_HIT;
                    break;
                }
                // Both are needed: the circle was reached, and the heat that came with it is
                // strong enough. A heat of 0.4 counts as no fire and lets the cube cool.
                const bool fire = m_pFireReceiver && (m_pFireReceiver->GetShapeFlags() & V::SHAPE_REACHED) &&
                                  m_pFireData && m_pFireData->Heat >= FIRE_LEVEL;
                if (fire) {
                    // From -1 to the cap of 25 takes 26 / 30, about 0.87 seconds of steady fire.
                    m_fHeat += HEATING * dt;
                    if (m_fHeat > HEAT_MAX) m_fHeat = HEAT_MAX;
                } else {
                    // A hot cube goes on shrinking after the fire is gone: from 25 the heat needs
                    // 2.5 seconds to fall to 0, where melting stops.
                    m_fHeat -= COOLING * dt;
                    if (m_fHeat < HEAT_MIN) m_fHeat = HEAT_MIN;
                }
                Melt(dt, input);
                // Leaving the solid state makes the crossing count once, as the small state raises
                // no pulse. The state is tested again because Melt may have changed it.
                if (m_iState == STATE_SOLID && m_fSize < SMALL_SIZE) {
                    m_iState = STATE_SMALL;
                    ZBWiiPartBehaviours::RaiseLogicPulse(this, GetInteractive().PlayerBit);
                }
                break;
            }
            case STATE_SMALL:
                if (laserHit) {
                    m_iState = STATE_LASER_HIT;
                    break;
                }
                // The heat isn't updated in this state. It was above 0 when the cube became small,
                // so the cube goes on shrinking at that rate to its end, with or without fire.
                Melt(dt, input);
                break;
            case STATE_LASER_HIT: Shatter(); break;
            case STATE_SHATTERING:
                m_fShatterTimer -= dt;
                if (m_fShatterTimer < 0.0f) {
                    if (m_pIceEmitter) m_pIceEmitter->Disable();
                    m_iState = STATE_REMOVING;
                }
                break;
            case STATE_MELTED:
                // A melted cube goes without burst or pulse: it is hidden and out of the physics
                // world in this tick and is destroyed in the next.
                m_iState = STATE_REMOVING;
                if (FPhysicsDevice* device = GetPhysicsDevice()) device->RemoveEntity(this);
                ClearEntityFlags(FLAG_VISIBLE);
                break;
            case STATE_REMOVING: RemoveFromLevel(); break;
            default: break;
        }
        // Fire and laser must reach the cube again in the next step.
        if (m_pFireReceiver) m_pFireReceiver->ClearShapeFlags(V::SHAPE_REACHED);
        if (m_pFireData) m_pFireData->Heat = 0.0f;
        if (m_pLaserHit) m_pLaserHit->ClearShapeFlags(V::SHAPE_REACHED);
    }
    // Stands outside the test for a running level, so the voice of a bounce is looked after in a
    // stopped level and in the editor too.
    ZBWiiPartBehaviours::UpdateVoice(this, m_grBounceSample);
}

void ZBWiiIceCube::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_grBounceSample, sender, contact);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiIceCube::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiIceCube::InteractionStop() {
    // With the timer back at 0, the next player to take hold of a melting cube feels it at once,
    // without waiting out the rest of the half second.
    m_fRumbleTimer = 0.0f;
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_vDragTarget);
}

// Takes the goal from the pointer and limits it: a pointer at x 9 and y -1 leaves the goal at x
// 7.5 and y 0. The limits hold for the goal alone, not for the cube's own position, and DragPull
// reads the goal in the next running tick.
void ZBWiiIceCube::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_vDragTarget);
    // The goal stays inside the playing field.
    if (m_vDragTarget.x < -7.5f) m_vDragTarget.x = -7.5f;
    if (m_vDragTarget.x > 7.5f) m_vDragTarget.x = 7.5f;
    if (m_vDragTarget.y < 0.0f) m_vDragTarget.y = 0.0f;
    if (m_vDragTarget.y > 11.5f) m_vDragTarget.y = 11.5f;
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiIceCube::Destroyed() {
    ZBWiiPartBehaviours::RemoveEffects(this, {{m_pIcePSys, m_pIceEmitter}}, &m_pParticleLevel);
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_grBounceSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiIceCube::Customize(const FName& name, const CustomizeValue& value) {
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_iColor, 0);
}

int32_t ZBWiiIceCube::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_iColor);
}

int ZBWiiIceCube::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_iLogicOutTag, m_iInfoOutTag);
}

int ZBWiiIceCube::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiIceCube::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_iColor);
}

int ZBWiiIceCube::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // The tail follows the base record, in the order Export writes them. If the base part failed,
    // the archive's position means nothing for the tail, so none of it is read.
    if (archive->IsFailed()) return 0;
    ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_iColor, 0, m_iLogicOutTag, m_iInfoOutTag);
    return archive->IsFailed() ? 0 : 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiIceCube::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiicecube;
    using H = ZBWiiElectricHelpers;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The cube completes once.
    if (m_pFireValue) return;
    ZBWiiPartBehaviours::BuildModelInstance(this);
    if (Model && Model->IsKindOf(FSimpleModel::StaticGetClass())) {
        // Holds a reference to the geometry as loaded, from which CopyGeometry makes its clones
        // now and at each Stop.
        FtReplaceCounted(m_pUnscaledGeometry, static_cast<FSimpleModel*>(Model)->GetGeometry());
        CopyGeometry();
    }

    m_pFireValue = new (this, FName::NONE, FName::NONE, kValueFlags) ZBWiiFireValue();
    m_pFireValue->SetSystemName(FName("FireSystem"));
    // The shape and its data are kept in members besides being handed to the fire value, because
    // Tick moves the circle and reads and clears its flag and heat directly.
    m_pFireReceiver = new V::CircleShape();
    m_pFireReceiver->SetShapeFlags(V::SHAPE_ACTIVE);
    m_pFireReceiver->SetRadius(FIRE_RADIUS);
    m_pFireReceiver->SetTransform(GetTransform());
    m_pFireData = new ZBWiiFireValue::Data();
    m_pFireReceiver->SetShapeData(m_pFireData);
    m_pFireValue->AddReceiverShape(m_pFireReceiver);
    AddSystemValue(FName("FireSystem"), m_pFireValue);

    m_pLaserValue = new (this, FName::NONE, FName::NONE, kValueFlags) ZBWiiLaserValue();
    m_pLaserValue->SetSystemName(FName("LaserSystem"));
    m_pLaserHit = new ZBWiiLaserValue::Hit();
    m_pLaserHit->SetShapeFlags(V::SHAPE_ACTIVE);
    m_pLaserValue->AddReceiverShape(m_pLaserHit);
    AddSystemValue(FName("LaserSystem"), m_pLaserValue);

    // Both tags are -1 until this point. They are looked up before BuildOutputs, which needs them,
    // and are passed on by Connect and Import as well.
    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    m_iInfoOutTag = H::FindTag(this, "InfoOut");
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), m_iLogicOutTag, m_iInfoOutTag);

    if (m_pIcePSys) {
        FLevel* level = GetLevel();
        {
            FLocked lock(m_pIcePSys);
            FParticleEmitter* emitter =
                m_pIcePSys->CloneEmitter(FName("IceCubeEmitter"), FName::NONE, level ? level->GetClusterIndex() : 0);
            // Takes the cube's own reference while the system is still locked; the destructor
            // gives it back.
            if (emitter) emitter->AddRef();
            m_pIceEmitter = emitter;
        }
        // The system plays from here on with its emitter off, so Shatter has only to move the
        // emitter and enable it.
        if (m_pIceEmitter) m_pIceEmitter->Disable();
        m_pIcePSys->Play();
        if (level) {
            level->AddParticleSystem(m_pIcePSys);
            // Keeps hold of the level that took the particle system, so that Stop and Destroyed
            // can name that same level later.
            FtReplaceCounted(m_pParticleLevel, level);
        }
    }
    UpdateModelInstance();
}
