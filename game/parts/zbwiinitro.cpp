/*
 * Steps an explosive part through four states: intact, exploding, exploded and removing. The jolt
 * and blast tests in Tick and the strike test in Contact only call GoOff; a later Tick then runs
 * Explode, and the ticks after that end the blast, run a timer and delete the entity. Both speed
 * tests compare against m_vPreviousVelocity, which Tick saves. The constructor only queues the
 * loading; EventJobDone builds the shapes, outputs and emitter, so the other methods test those
 * pointers before use. Dragging, slots, settings and the record tail are handed to
 * ZBWiiPartBehaviours with one shared constants table.
 */
#include "game/parts/zbwiinitro.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiNitro, ZBWiiPart)

namespace zbwiinitro {
using B = ZBWiiPartBehaviours;
using V = ZBWiiSystemValue;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr float kRotationStep = 15.0f;
constexpr float kDamping = 0.2f;
// The drag: damping step 3, cursor type 7, cap 6 and factor 8; the bounce
// rule 8 and 80, the remote's voice first.
const B::ClassConstants kConstants = {"ZBWiiNitro",
                                      true,
                                      B::EVENT_CURSOR_CHANGE,
                                      3.0f,
                                      ZBWiiMotionCursor::TYPE_MOVE,
                                      6.0f,
                                      8.0f,
                                      true,
                                      8.0f,
                                      80.0f,
                                      B::SOUND_NO_ENTITY_CONTACT,
                                      "NitroBounceSample",
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_ROTATION_COLOR_U16,
                                      ZBWiiNitro::DEFAULT_COLOR,
                                      B::TEARDOWN_INFO_FIRST};
// Squared lengths save a square root, so the thresholds compared with them are squares too:
// STRIKE_SQ of 100 stands for a speed difference of 10.
inline float LengthSq(const FVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline FVector3 Sub(const FVector3& a, const FVector3& b) { return FVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
}  // namespace zbwiinitro

// The drag, bounce sound, output, settings and teardown helpers are all passed this one table, so
// a change in it reaches each of them.
const ZBWiiPartBehaviours::ClassConstants& ZBWiiNitro::Constants() { return zbwiinitro::kConstants; }

ZBWiiNitro::ZBWiiNitro()
    : m_iState(STATE_INTACT),
      m_pExplosionSourceData(nullptr),
      m_pExplosionReceiverData(nullptr),
      m_pExplosionSource(nullptr),
      m_pExplosionReceiver(nullptr),
      m_iInfoOutTag(-1),
      m_iLogicOutTag(-1),
      m_grBounceSample(),
      m_grExplosionSample(),
      m_vDragTarget(0.0f, 0.0f, 0.0f),
      m_iColor(DEFAULT_COLOR),
      m_pExplosionPSys(nullptr),
      m_pExplosionEmitter(nullptr),
      m_pParticleLevel(nullptr),
      m_fExplosionTimer(0.0f),
      m_vPreviousVelocity(0.0f, 0.0f, 0.0f),
      m_pExplosionRumble(nullptr) {
    using namespace zbwiinitro;
    // The entity stays idle until these flags are raised from outside this class, as nothing here
    // raises them again.
    ClearEntityFlags(kDrawnAndTicked);
    FClass* sample = FSample::StaticGetClass();
    // The job gets the addresses of the members, so they stay null until it has filled them. The
    // destructor releases what arrives there.
    const JobEntry before[] = {
        {"Nitro", "NitroExplosionRumble", reinterpret_cast<FObject**>(&m_pExplosionRumble),
         FInputEffect::StaticGetClass()},
    };
    const JobEntry extra[] = {
        {"Nitro", "NitroBounceSample", reinterpret_cast<FObject**>(&m_grBounceSample.Sound), sample},
        {"Nitro", "NitroExplosionSample", reinterpret_cast<FObject**>(&m_grExplosionSample.Sound), sample},
        {"Explosion", "ExplosionPSys", reinterpret_cast<FObject**>(&m_pExplosionPSys),
         FParticleSystem::StaticGetClass()},
    };
    QueuePartJob("Nitro", before, extra);
    // Contact depends on this flag: without reported contacts, neither the strike test nor the
    // bounce sound would run.
    PhysicsFlags |= PHYSICS_CONTACTS;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(kRotationStep);
    SetDamping(kDamping, kDamping);
    m_Highlight.Scale = FVector3(0.6f, 0.6f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.3f, 0.0f);
}

ZBWiiNitro::~ZBWiiNitro() {
    FtSafeRelease(m_grBounceSample.Sound);
    FtSafeRelease(m_grExplosionSample.Sound);
    // The emitter has to be destroyed through its system while both pointers are still held, so
    // this comes before their releases.
    if (m_pExplosionPSys && m_pExplosionEmitter) m_pExplosionPSys->DestroyEmitter(m_pExplosionEmitter);
    FtSafeRelease(m_pExplosionPSys);
    FtSafeRelease(m_pExplosionEmitter);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pExplosionSourceData);
    FtSafeRelease(m_pExplosionReceiverData);
    FtSafeRelease(m_pExplosionSource);
    FtSafeRelease(m_pExplosionReceiver);
    FtSafeRelease(m_pExplosionRumble);
}

// Builds the same handler set on each call, so that InteractionStop passes the very handlers that
// InteractionStart passed.
ZBWiiPartBehaviours::Handlers ZBWiiNitro::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiNitro::CursorChange);
    return handlers;
}

// Does nothing while the model is missing, has no levels or lacks the part. A colour set before
// loading is therefore only stored in m_iColor, and EventJobDone calls this again once the model
// is there.
void ZBWiiNitro::UpdateColor() {
    const int32_t part = Model && Model->GetLevelCount() > 0 ? Model->FindPart(0, FName("NitroBodyMesh")) : -1;
    if (part >= 0) UpdateColorShader(m_iColor, part);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiNitro::Start() {
    using V = ZBWiiSystemValue;
    ZBWiiPart::Start();
    m_iState = STATE_INTACT;
    for (V::Shape* shape : {static_cast<V::Shape*>(m_pExplosionSource), static_cast<V::Shape*>(m_pExplosionReceiver)}) {
        if (!shape) continue;
        // Raising the active flag matters for the receiver, because Tick sets all its flags to 0
        // when a blast sets the bottle off. Clearing the reached flag keeps a hit from an earlier
        // run out of this one.
        shape->RaiseShapeFlags(V::SHAPE_ACTIVE);
        shape->ClearShapeFlags(V::SHAPE_REACHED);
    }
    // The first running tick compares the body's speed with this zero, so a body that already
    // moves faster than about 11.2 (squared, 125) goes off at once.
    m_vPreviousVelocity = FVector3(0.0f, 0.0f, 0.0f);
    m_vDragTarget = FVector3(0.0f, 0.0f, 0.0f);
}

void ZBWiiNitro::Stop() {
    using V = ZBWiiSystemValue;
    ZBWiiPart::Stop();
    // A run can end between Explode and the next tick, which would normally lower the blast, so
    // the strength and the reached flag are reset here as well. The state itself is left alone
    // until Start.
    if (m_pExplosionSourceData) m_pExplosionSourceData->Strength = 0.0f;
    if (m_pExplosionSource) m_pExplosionSource->ClearShapeFlags(V::SHAPE_REACHED);
    ZBWiiPartBehaviours::StopEffect(this, m_pExplosionPSys, m_pExplosionEmitter, m_pParticleLevel);
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
}

// Only marks the bottle; the blast waits for a later Tick. Removing the body from the physics
// device thus happens in Tick and not inside a contact callback.
void ZBWiiNitro::GoOff() {
    m_iState = STATE_EXPLODING;
    const Interactive& operation = GetInteractive();
    if ((GetPartFlags() & PART_OPERATED) && operation.UserIndex >= 0) {
        ZBWiiDragTurn::SetCursor(operation.UserIndex, ZBWiiMotionCursor::TYPE_ARROW);
    }
}

// Runs once, from the exploding state, and ends by setting the exploded state. The emitter and the
// source shape already stand at the bottle's place, since Tick moved them earlier in the same call
// while the bottle was still visible.
void ZBWiiNitro::Explode(FInputDevice* input) {
    using V = ZBWiiSystemValue;
    const Interactive& operation = GetInteractive();
    ZBWiiGame* game = GetGame();
    if (FSoundDevice* sound = GetSoundDevice()) {
        Sample& bang = m_grExplosionSample;
        // An operating player gets a separate voice at the sample's plain volume. The voice below
        // is played for the level, is scaled by the effects volume and is the one remembered in
        // bang.Voice.
        if ((GetPartFlags() & PART_OPERATED) && operation.UserIndex >= 0 && operation.UserIndex < 4) {
            const int voice =
                sound->PlaySound(bang.Sound, uint32_t(bang.PlayFlags), FSoundDevice::CHANNEL_ANY, operation.UserIndex);
            if (voice >= 0) sound->SetVolume(voice, bang.Volume);
            if (input && m_pExplosionRumble) input->StartEffect(operation.DeviceIndex, m_pExplosionRumble);
        }
        float effects = game ? game->GetEffectsVolume() : 1.0f;
        // Without a game, or with a volume that is not finite, the bang plays at the sample's own
        // volume.
        if (!std::isfinite(effects)) effects = 1.0f;
        const int voice = sound->PlaySound(bang.Sound, uint32_t(bang.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
        bang.Voice = voice >= 0 ? voice : -1;
        if (voice >= 0) {
            sound->SetVolume(voice, bang.Volume * effects);
            sound->SetSoundPosition(voice, GetPosition());
        }
    }
    // The source stays raised until the next Tick, whose exploded state sets the strength back to
    // 0.
    if (m_pExplosionSourceData) m_pExplosionSourceData->Strength = EXPLOSION_STRENGTH;
    if (m_pExplosionSource) m_pExplosionSource->RaiseShapeFlags(V::SHAPE_REACHED);
    if (m_pExplosionEmitter) m_pExplosionEmitter->Enable(1);
    // The bottle leaves the physics and the picture but stays in the level, because its ticks
    // still have to run the timer and hold the outputs.
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->RemoveEntity(this);
    ClearEntityFlags(FLAG_VISIBLE);
    m_fExplosionTimer = 0.0f;
    // One more exploded bottle on the active profile, when there is one.
    if (ZBWiiProfile* profile = game ? game->GetActiveProfile() : nullptr) {
        FLocked locked(profile->GetMutex());
        const int32_t count = profile->GetVariousProgressValue(EXPLOSIONS_PROGRESS);
        // The count stops at the largest 32-bit value instead of overflowing.
        if (count < INT32_MAX) profile->SetVariousProgressValue(EXPLOSIONS_PROGRESS, count + 1);
    }
    // Checked after the count was raised, so the condition can see this explosion.
    if (ZBWiiAwards* awards = game ? game->GetAwards() : nullptr) awards->CheckCondition(EXPLOSIONS_AWARD);
    m_iState = STATE_EXPLODED;
}

void ZBWiiNitro::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiinitro;
    ZBWiiPart::Tick(dt, input, renderStep);
    // A NaN added to the timer would make its comparison false for good, and the bottle would
    // never be removed.
    if (!std::isfinite(dt)) dt = 0.0f;
    const bool template_ = (GetPartFlags() & PART_PRODUCER_TEMPLATE) != 0;
    // Once Explode has hidden the bottle, this block is skipped, so the blast and its particles
    // keep their last place and the drag no longer pulls.
    if (IsVisible() && !template_) {
        if (m_pExplosionEmitter) m_pExplosionEmitter->SetPosition(GetPosition());
        if (m_pExplosionSource) m_pExplosionSource->SetTransform(GetTransform());
        if (m_pExplosionReceiver) m_pExplosionReceiver->SetTransform(GetTransform());
        ZBWiiPartBehaviours::DragPull(this, Constants(), m_vDragTarget);
    }
    // Clearing comes before the state switch, so a pulse raised in the exploded state below lasts
    // until the next tick.
    if (!template_) ZBWiiPartBehaviours::ClearLogicPulse(this, this);
    FLevel* level = GetLevel();
    FPhysicsDevice* device = GetPhysicsDevice();
    switch (m_iState) {
        case STATE_INTACT:
            if (!IsVisible() || !device || !device->IsPhysics(this)) break;
            if (m_pExplosionReceiver && (m_pExplosionReceiver->GetShapeFlags() & V::SHAPE_REACHED) &&
                m_pExplosionReceiverData && m_pExplosionReceiverData->Impact > CHAIN_STRENGTH) {
                // Setting the flags to 0 also drops the active flag, so the receiver is out of use
                // until Start raises it again.
                m_pExplosionReceiver->SetShapeFlags(0);
                GoOff();
            }
            // Compares squared speeds, not directions: a drop from 12 to 4 gives 144 - 16 = 128
            // and sets the bottle off, a drop from 12 to 5 gives 119 and does not, and a turn at
            // constant speed gives 0. The state is tested again because the blast test above may
            // have called GoOff already. In the editor or while paused the saved velocity stays as
            // it was.
            if (level && !level->IsEditor() && !level->IsPaused()) {
                const FVector3 v = device->GetLinearVelocity(this, -1);
                if (std::fabs(LengthSq(m_vPreviousVelocity) - LengthSq(v)) > JOLT && m_iState == STATE_INTACT) GoOff();
                m_vPreviousVelocity = v;
            }
            break;
        case STATE_EXPLODING: Explode(input); break;
        case STATE_EXPLODED:
            if (m_pExplosionSourceData) m_pExplosionSourceData->Strength = 0.0f;
            if (m_pExplosionSource) m_pExplosionSource->ClearShapeFlags(V::SHAPE_REACHED);
            // With steps of 0.125 the timer reads exactly 0.5 after four ticks, which is not yet
            // above the limit. The fifth tick moves on to removing and the sixth destroys the
            // entity.
            m_fExplosionTimer += dt;
            if (m_fExplosionTimer > REMOVE_TIME) {
                if (m_pExplosionEmitter) m_pExplosionEmitter->Disable();
                m_iState = STATE_REMOVING;
            }
            ZBWiiPartBehaviours::RaiseLogicPulse(this, GetInteractive().PlayerBit);
            break;
        case STATE_REMOVING:
            if (level) level->DestroyEntity(this, 0);
            break;
        default: break;
    }
    if (IsVisible()) ZBWiiPartBehaviours::UpdateVoice(this, m_grBounceSample);
    // A chain blast must arrive within one step.
    if (m_pExplosionReceiverData) m_pExplosionReceiverData->Impact = 0.0f;
}

// Tells a bottle that was struck from one that ran into something. With a saved velocity of 0 and
// a present one of 3, its own change is 9, below 10; if the two bodies' velocities differ by 11,
// that gives 121, above 100, and the bottle goes off. An own change of 4 gives 16 and leads to the
// bounce sound instead. Without a device the own change counts as 0, so the bodies' difference
// alone decides. A strike returns before the bounce sound in any state.
void ZBWiiNitro::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    using namespace zbwiinitro;
    FEntity::Contact(sender, contact);
    if (!contact) return;
    FPhysicsDevice* device = GetPhysicsDevice();
    const FVector3 v = device ? device->GetLinearVelocity(this, -1) : m_vPreviousVelocity;
    if (LengthSq(Sub(m_vPreviousVelocity, v)) < OWN_CHANGE_SQ &&
        LengthSq(Sub(contact->OwnLinearVelocity, contact->OtherLinearVelocity)) > STRIKE_SQ) {
        if (m_iState == STATE_INTACT) GoOff();
        return;
    }
    if (m_iState == 0 || m_iState == STATE_INTACT) {
        ZBWiiPartBehaviours::ContactSound(this, Constants(), m_grBounceSample, sender, contact);
    }
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiNitro::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiNitro::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_vDragTarget);
}

// The limits apply after the helper has written the new goal, so DragPull in Tick gets the limited
// one: a goal of (9, -1) becomes (7.5, 0). The z value is left as it came.
void ZBWiiNitro::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_vDragTarget);
    // The goal stays inside the playing field.
    if (m_vDragTarget.x < -7.5f) m_vDragTarget.x = -7.5f;
    if (m_vDragTarget.x > 7.5f) m_vDragTarget.x = 7.5f;
    if (m_vDragTarget.y < 0.0f) m_vDragTarget.y = 0.0f;
    if (m_vDragTarget.y > 11.5f) m_vDragTarget.y = 11.5f;
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiNitro::Destroyed() {
    // The particle system must leave the level while the level is still held. The system and
    // emitter themselves are kept until the destructor.
    if (m_pParticleLevel && m_pExplosionPSys) m_pParticleLevel->RemoveParticleSystem(m_pExplosionPSys);
    FtSafeRelease(m_pParticleLevel);
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_grBounceSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiNitro::Customize(const FName& name, const CustomizeValue& value) {
    // Colour is handled here because it must also reach the model at once; other names go to the
    // shared helper.
    if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColor();
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, nullptr, -1);
}

int32_t ZBWiiNitro::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_iColor);
}

// Both tags are -1 until EventJobDone has looked them up on the model.
int ZBWiiNitro::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_iLogicOutTag, m_iInfoOutTag);
}

int ZBWiiNitro::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiNitro::Export(FArchive* archive) {
    using namespace zbwiinitro;
    if (!archive) return 0;
    // The base record comes first and the tail after it; Import reads in the same order, so the
    // two must change together.
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportRotationWord(this, archive, m_iColor, 0);
}

int ZBWiiNitro::Import(FArchive* archive) {
    using namespace zbwiinitro;
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // A failed tail returns before the model is recoloured.
    if (!ZBWiiPartBehaviours::ImportRotationWord(this, this, archive, m_iLogicOutTag, m_iInfoOutTag, &m_iColor,
                                                 nullptr)) {
        return 0;
    }
    UpdateColor();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiNitro::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiinitro;
    using H = ZBWiiElectricHelpers;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The bottle completes once.
    if (m_pExplosionSource) return;
    ZBWiiPartBehaviours::BuildExplosion(this, EXPLOSION_RADIUS, EXPLOSION_STRENGTH, &m_pExplosionSource,
                                        &m_pExplosionSourceData, &m_pExplosionReceiver, &m_pExplosionReceiverData);

    ZBWiiPartBehaviours::BuildModelInstance(this);
    // The tags are looked up after the model instance is built and before the outputs, which are
    // placed with them.
    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    m_iInfoOutTag = H::FindTag(this, "InfoOut");
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), m_iLogicOutTag, m_iInfoOutTag);

    if (m_pExplosionPSys) {
        FLevel* level = GetLevel();
        // Without a level the emitter is cloned for cluster 0. It waits disabled until Explode
        // enables it.
        m_pExplosionEmitter = ZBWiiPartBehaviours::CloneEmitter(m_pExplosionPSys, "ExplosionNitroEmitter",
                                                                level ? level->GetClusterIndex() : 0);
        ZBWiiPartBehaviours::SetEmitter(m_pExplosionEmitter, false);
        // Fills m_pParticleLevel, which Stop uses to end the effect and Destroyed uses to take the
        // system out of the level.
        ZBWiiPartBehaviours::AddEffects(this, {m_pExplosionPSys}, &m_pParticleLevel);
    }
    // Applies a colour that Import or Customize stored before the model had arrived.
    UpdateColor();
}
