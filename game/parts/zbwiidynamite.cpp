/*
 * Runs a stick of dynamite that a player can drag and light, and that fire or another blast can
 * set off. Tick drives it through m_iFuseState: unlit, burning, exploding for one step, exploded
 * while the particles play out, then removing. EventJobDone builds the shapes, outputs and
 * emitters once the queued resources have arrived, so other methods check those pointers before
 * using them. Being lit is held in both the state and the fire shape's SHAPE_REACHED flag: Light
 * sets the two together, and the interaction handlers read the flag to leave a burning stick
 * alone. Serialize keeps the running countdown, while Export keeps just a lit bit beside the
 * colour.
 */
#include "game/parts/zbwiidynamite.h"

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
#include "engine/math/random.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiifusesteps.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiDynamite, ZBWiiPart)

namespace zbwiidynamite {
using B = ZBWiiPartBehaviours;
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979323846f;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Ticking in the editor as well lets Tick show a lit fuse there, so Tick itself has to keep the
// countdown out of the editor.
constexpr uint32_t kTickAlways = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;
constexpr float kRotationStep = 15.0f;
constexpr float kDamping = 0.5f;
// Shares the exported word with the colour: Export sets it for a stick that is not unlit, and
// Import tests it.
constexpr uint16_t kLitBit = 0x0100;
// The drag: damping step 5, cursor type 7, cap 9 and factor 8; the bounce
// rule 8 and 800 with the television's voice first.
const B::ClassConstants kConstants = {"ZBWiiDynamite",
                                      true,
                                      B::EVENT_CURSOR_CHANGE | B::EVENT_SPECIAL_DOWN,
                                      5.0f,
                                      ZBWiiMotionCursor::TYPE_MOVE,
                                      9.0f,
                                      8.0f,
                                      true,
                                      8.0f,
                                      800.0f,
                                      B::SOUND_TELEVISION_FIRST,
                                      "DynamiteBounceSample",
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_NONE,
                                      ZBWiiDynamite::DEFAULT_COLOR,
                                      B::TEARDOWN_INFO_FIRST};
const char* const kWindTags[2] = {"Wind1", "Wind2"};
}  // namespace zbwiidynamite

const ZBWiiPartBehaviours::ClassConstants& ZBWiiDynamite::Constants() { return zbwiidynamite::kConstants; }

ZBWiiDynamite::ZBWiiDynamite()
    : m_iFuseState(STATE_UNLIT),
      m_grBounceSample(),
      m_grFuseSample(),
      m_grExplosionSample(),
      m_vDragTarget(0.0f, 0.0f, 0.0f),
      m_iColor(DEFAULT_COLOR),
      m_iInfoOutTag(-1),
      m_iLogicOutTag(-1),
      m_pExplosionSourceData(nullptr),
      m_pExplosionReceiverData(nullptr),
      m_pExplosionSourceShape(nullptr),
      m_pExplosionReceiverShape(nullptr),
      m_pFireValue(nullptr),
      m_pFireShape(nullptr),
      m_pFireData(nullptr),
      m_matFuse(FMatrix4::IDENTITY),
      m_pFusePSys(nullptr),
      m_pExplosionPSys(nullptr),
      m_pFuseEmitter(nullptr),
      m_pExplosionEmitter(nullptr),
      m_pParticleLevel(nullptr),
      m_fFuseTimer(FUSE_TIME),
      m_fExplosionTimer(0.0f),
      m_pFuseRumble(nullptr),
      m_pExplosionRumble(nullptr),
      m_fFuseRumbleTimer(0.0f),
      m_iSuckedIn(0),
      m_iExplosionTag(-1),
      m_matExplosion(FMatrix4::IDENTITY),
      m_aiWindTags{-1, -1},
      m_pWindValue(nullptr),
      m_apWindPoints{nullptr, nullptr},
      m_iDragging(0) {
    using namespace zbwiidynamite;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(kTickAlways);
    PhysicsFlags |= PHYSICS_CONTACTS;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(kRotationStep);
    SetDamping(kDamping, kDamping);
    m_Highlight.Scale = FVector3(0.6f, 1.05f, 1.0f);
    m_Highlight.Offset = FVector3(-0.025f, 0.45f, 0.0f);
    FClass* sample = FSample::StaticGetClass();
    FClass* effect = FInputEffect::StaticGetClass();
    FClass* particles = FParticleSystem::StaticGetClass();
    // Each entry carries the address of the member that receives the resource. These members are
    // counted references, which the destructor gives back.
    const JobEntry before[] = {
        {"Dynamite", "DynamiteFuzeRumble", reinterpret_cast<FObject**>(&m_pFuseRumble), effect},
        {"Dynamite", "DynamiteExplosionRumble", reinterpret_cast<FObject**>(&m_pExplosionRumble), effect},
    };
    const JobEntry extra[] = {
        {"Dynamite", "DynamiteBounceSample", reinterpret_cast<FObject**>(&m_grBounceSample.Sound), sample},
        {"Dynamite", "DynamiteFuzeSample", reinterpret_cast<FObject**>(&m_grFuseSample.Sound), sample},
        {"Dynamite", "DynamiteExplosionSample", reinterpret_cast<FObject**>(&m_grExplosionSample.Sound), sample},
        {"Fire", "FusePSys", reinterpret_cast<FObject**>(&m_pFusePSys), particles},
        {"Explosion", "ExplosionPSys", reinterpret_cast<FObject**>(&m_pExplosionPSys), particles},
    };
    QueuePartJob("Dynamite", before, extra);
}

ZBWiiDynamite::~ZBWiiDynamite() {
    // The emitters are destroyed through their systems first, while both pointers are still set;
    // the releases below clear them.
    if (m_pFusePSys && m_pFuseEmitter) m_pFusePSys->DestroyEmitter(m_pFuseEmitter);
    if (m_pExplosionPSys && m_pExplosionEmitter) m_pExplosionPSys->DestroyEmitter(m_pExplosionEmitter);
    FtSafeRelease(m_pFuseEmitter);
    FtSafeRelease(m_pExplosionEmitter);
    FtSafeRelease(m_pFusePSys);
    FtSafeRelease(m_pExplosionPSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pFuseRumble);
    FtSafeRelease(m_pExplosionRumble);
    FtSafeRelease(m_grBounceSample.Sound);
    FtSafeRelease(m_grFuseSample.Sound);
    FtSafeRelease(m_grExplosionSample.Sound);
    FtSafeRelease(m_pExplosionSourceData);
    FtSafeRelease(m_pExplosionReceiverData);
    FtSafeRelease(m_pExplosionSourceShape);
    FtSafeRelease(m_pExplosionReceiverShape);
    FtSafeRelease(m_pFireData);
    FtSafeRelease(m_pFireShape);
    FtSafeRelease(m_pFireValue);
    FtSafeRelease(m_apWindPoints[0]);
    FtSafeRelease(m_apWindPoints[1]);
    FtSafeRelease(m_pWindValue);
}

// Start and stop of a drag both get their handlers from here, so what is registered and what is
// removed are the same pair.
ZBWiiPartBehaviours::Handlers ZBWiiDynamite::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiDynamite::CursorChange);
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiDynamite::SpecialDown);
    return handlers;
}

// Leaves m_fFuseTimer alone, so the fuse burns on from whatever time is left in it. The raised
// SHAPE_REACHED flag is what later makes InteractionStart, InteractionDirectStart and SpecialDown
// treat the stick as lit.
void ZBWiiDynamite::Light() {
    using V = ZBWiiSystemValue;
    ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, true);
    if (m_pFireShape) m_pFireShape->RaiseShapeFlags(V::SHAPE_REACHED);
    m_iFuseState = STATE_BURNING;
}

void ZBWiiDynamite::UpdateColor() {
    // Gives -1 without a model or without levels, which makes the call harmless before the model
    // is there; EventJobDone calls UpdateColor again at its end.
    const int32_t part = Model && Model->GetLevelCount() > 0 ? Model->FindPart(0, FName("Dynamite")) : -1;
    if (part >= 0) UpdateColorShader(m_iColor, part);
}

// The shapes do not follow the part by themselves: Start and each visible running step call this
// to bring them to the stick's current place. The two blast shapes share one tag matrix, and the
// fire receiver sits at the fuse tip.
void ZBWiiDynamite::PlaceShapes() {
    using H = ZBWiiElectricHelpers;
    H::Place(this, m_pExplosionSourceShape, m_matExplosion);
    H::Place(this, m_pExplosionReceiverShape, m_matExplosion);
    H::Place(this, m_pFireShape, m_matFuse);
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiDynamite::Spawned() {
    using zbwiidynamite::kPi;
    ZBWiiPart::Spawned();
    const float r = FtFRand();
    FMatrix4 orientation;
    // Spreads the random number over a full turn around the yaw axis: 0.25 gives -pi / 2, 0.5
    // gives 0 and 0.75 gives pi / 2. The result goes into the model offset, not into the rotation
    // that is saved.
    FtMatrixRotationYawPitchRoll(&orientation, kPi * (2.0f * r - 1.0f), 0.0f, 0.0f);
    SetModelOffset(orientation);
}

void ZBWiiDynamite::Start() {
    using V = ZBWiiSystemValue;
    ZBWiiPart::Start();
    for (V::Shape* shape : {static_cast<V::Shape*>(m_pExplosionSourceShape),
                            static_cast<V::Shape*>(m_pExplosionReceiverShape)}) {
        if (!shape) continue;
        shape->RaiseShapeFlags(V::SHAPE_ACTIVE);
        shape->ClearShapeFlags(V::SHAPE_REACHED);
    }
    if (m_pFireShape) m_pFireShape->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pFireData) m_pFireData->Heat = 0.0f;
    // Must come after the clearing above. A stick set to burning beforehand, through Customize for
    // instance, has its state but not necessarily its flag, and gets the flag here.
    if (m_iFuseState == STATE_BURNING && m_pFireShape) m_pFireShape->RaiseShapeFlags(V::SHAPE_REACHED);
    m_vDragTarget = FVector3(0.0f, 0.0f, 0.0f);
    PlaceShapes();
}

void ZBWiiDynamite::Stop() {
    using V = ZBWiiSystemValue;
    ZBWiiPartBehaviours::StopVoice(this, m_grFuseSample);
    // The level can stop between the step that explodes and the step that ends the blast, so the
    // source is switched off here too.
    if (m_pExplosionSourceData) m_pExplosionSourceData->Strength = 0.0f;
    if (m_pExplosionSourceShape) m_pExplosionSourceShape->ClearShapeFlags(V::SHAPE_REACHED);
    if (m_pFireShape) {
        m_pFireShape->ClearShapeFlags(V::SHAPE_REACHED);
        m_pFireShape->RaiseShapeFlags(V::SHAPE_ACTIVE);
    }
    ZBWiiPartBehaviours::ClearLogicPulse(this, this);
    m_fFuseRumbleTimer = 0.0f;
    // Lifts the block that SuckedIn put on the fuse sound and on going off.
    m_iSuckedIn = 0;
    // The base class stops last, after the voice, shapes and logic pulse have been put back. The
    // fuse state and its countdown are not reset here.
    ZBWiiPart::Stop();
}

void ZBWiiDynamite::Show(int show) {
    ZBWiiPart::Show(show);
    if (show) {
        // Showing the stick turns the sparks on for a burning fuse alone; hiding it turns them off
        // in any state.
        if (m_iFuseState == STATE_BURNING) ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, true);
    } else {
        ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
    }
}

void ZBWiiDynamite::SuckedIn() {
    ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
    ZBWiiPartBehaviours::SetEmitter(m_pExplosionEmitter, false);
    ZBWiiPartBehaviours::StopVoice(this, m_grFuseSample);
    // While this is set PlayFuse stays silent, and neither the end of the fuse nor another blast
    // can move the stick to STATE_EXPLODING.
    m_iSuckedIn = 1;
}

// ---- the fuse and the blast ----------------------------------------------------------

void ZBWiiDynamite::PlayFuse() {
    if (!m_iSuckedIn) ZBWiiActionSound::Keep(this, m_grFuseSample, FUSE_VOLUME);
}

// Called by Tick for the one step spent in STATE_EXPLODING. It starts everything the blast needs,
// while Tick ends the blast in the next step and removes the entity later.
void ZBWiiDynamite::Explode(FInputDevice* input) {
    using V = ZBWiiSystemValue;
    const Interactive& operation = GetInteractive();
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    if (FSoundDevice* sound = GetSoundDevice()) {
        ZBWiiPartBehaviours::StopVoice(this, m_grFuseSample);
        Sample& bang = m_grExplosionSample;
        // Checked for both ends, because the index is -1 without a player. An operating player
        // gets the bang once more under their own index, at the sample's plain volume, together
        // with the rumble.
        if (operated && operation.UserIndex >= 0 && operation.UserIndex < 4) {
            const int voice =
                sound->PlaySound(bang.Sound, uint32_t(bang.PlayFlags), FSoundDevice::CHANNEL_ANY, operation.UserIndex);
            if (voice >= 0) sound->SetVolume(voice, bang.Volume);
            if (input && m_pExplosionRumble) input->StartEffect(operation.DeviceIndex, m_pExplosionRumble);
        }
        const int voice = sound->PlaySound(bang.Sound, uint32_t(bang.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
        // The voice of the general sound is the one remembered, with -1 standing for a sound that
        // did not start. The player's own copy above is not tracked.
        bang.Voice = voice >= 0 ? voice : -1;
        if (voice >= 0) sound->SetVolume(voice, bang.Volume * ZBWiiActionSound::EffectsVolume(this));
    }
    // The source stays live until Tick next runs in STATE_EXPLODED and sets the strength back to
    // 0.
    if (m_pExplosionSourceData) m_pExplosionSourceData->Strength = EXPLOSION_STRENGTH;
    if (m_pExplosionSourceShape) m_pExplosionSourceShape->RaiseShapeFlags(V::SHAPE_REACHED);
    ZBWiiFuseSteps::BurnOut(m_pFireShape, m_pFireData, m_pFuseEmitter);
    ZBWiiPartBehaviours::SetEmitter(m_pExplosionEmitter, true);
    // The stick leaves the physics and is hidden at once, but the entity stays in the level so
    // that Tick can go on timing the explosion particles.
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->RemoveEntity(this);
    ClearEntityFlags(FLAG_VISIBLE);
    m_fExplosionTimer = 0.0f;
    // The pulse carries the bit of the player who operated the stick, and Tick clears it at the
    // start of the next step.
    ZBWiiPartBehaviours::RaiseLogicPulse(this, operation.PlayerBit);
    // One more explosion on the active profile, when there is one.
    ZBWiiGame* game = GetGame();
    if (ZBWiiProfile* profile = game ? game->GetActiveProfile() : nullptr) {
        // Held over both the read and the write, so that no other holder of the mutex can change
        // the count in between.
        FLocked locked(profile->GetMutex());
        const int32_t count = profile->GetVariousProgressValue(EXPLOSIONS_PROGRESS);
        // At INT32_MAX the count stays where it is, since adding one would overflow a signed
        // integer.
        if (count < INT32_MAX) profile->SetVariousProgressValue(EXPLOSIONS_PROGRESS, count + 1);
    }
    if (ZBWiiAwards* awards = game ? game->GetAwards() : nullptr) awards->CheckCondition(EXPLOSIONS_AWARD);
    // Moves the state on so that the next step does not explode again.
    m_iFuseState = STATE_EXPLODED;
}

void ZBWiiDynamite::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using V = ZBWiiSystemValue;
    ZBWiiPart::Tick(dt, input, renderStep);
    // A NaN step would make the timers NaN, and every later comparison with them would fail,
    // leaving the stick stuck in its state. A step of 0 just lets this one pass.
    if (!std::isfinite(dt)) dt = 0.0f;
    const bool shown = IsVisible() != 0;
    if (shown) {
        FMatrix4 fuse;
        // The tag matrix comes first and the part's transform second, so the origin sent through
        // the product lands on the fuse tip in world space.
        FtMatrixMultiply(&fuse, &m_matFuse, &GetTransform());
        const FVector3 origin(0.0f, 0.0f, 0.0f);
        FVector3 tip;
        FtVec3TransformCoord(&tip, &origin, &fuse);
        if (m_pFuseEmitter) m_pFuseEmitter->SetPosition(tip);
        if (m_pExplosionEmitter) m_pExplosionEmitter->SetPosition(GetPosition());
    }
    FLevel* level = GetLevel();
    if (!level || level->IsEditor()) {
        // The editor shows a lit fuse but never burns it down.
        if (shown) {
            if (m_iFuseState == STATE_BURNING) {
                ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, true);
                PlayFuse();
            } else {
                ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
            }
        }
    } else if (GetPartFlags() & PART_PRODUCER_TEMPLATE) {
        // A producer's template stays quiet and skips the whole state machine below, so its fuse
        // does not run down.
        ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
        ZBWiiPartBehaviours::StopVoice(this, m_grFuseSample);
    } else {
        // Comes before the switch, so a pulse raised by Explode lasts from that step to the next
        // one.
        ZBWiiPartBehaviours::ClearLogicPulse(this, this);
        if (shown) {
            PlaceShapes();
            ZBWiiPartBehaviours::DragPull(this, Constants(), m_vDragTarget);
        }
        switch (m_iFuseState) {
            case STATE_UNLIT:
            case STATE_BURNING:
                // A hidden stick stands still: its fuse does not burn down, and it neither catches
                // fire nor reacts to a blast.
                if (!shown) break;
                if (m_iFuseState == STATE_BURNING) ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, true);
                // A strong enough blast sets the stick off in its next step.
                if (m_pExplosionReceiverShape && (m_pExplosionReceiverShape->GetShapeFlags() & V::SHAPE_REACHED) &&
                    m_pExplosionReceiverData && m_pExplosionReceiverData->Impact > CHAIN_STRENGTH) {
                    // Clears SHAPE_ACTIVE along with SHAPE_REACHED, even when the stick is sucked
                    // in and does not go off. Start raises SHAPE_ACTIVE again.
                    m_pExplosionReceiverShape->SetShapeFlags(0);
                    if (m_iFuseState < STATE_EXPLODING && !m_iSuckedIn) m_iFuseState = STATE_EXPLODING;
                }
                // The state is tested again here because the blast above may just have changed it
                // to STATE_EXPLODING; the sound, rumble and countdown are then skipped.
                if (m_iFuseState == STATE_BURNING) {
                    PlayFuse();
                    ZBWiiFuseSteps::PulseRumble(this, input, m_pFuseRumble, dt, RUMBLE_PERIOD, &m_fFuseRumbleTimer);
                }
                // A stick that catches fire here already loses this step's dt from its fuse below,
                // while its fuse sound and rumble begin with the next step.
                if (m_iFuseState == STATE_UNLIT && ZBWiiFuseSteps::Catches(m_pFireShape, m_pFireData, CATCH_HEAT)) {
                    Light();
                }
                if (m_iFuseState == STATE_BURNING) {
                    m_fFuseTimer -= dt;
                    // A sucked-in stick keeps counting below zero without going off. Otherwise the
                    // change of state takes effect in the next step, when the switch reaches
                    // Explode.
                    if (m_fFuseTimer <= 0.0f && !m_iSuckedIn) m_iFuseState = STATE_EXPLODING;
                }
                for (int i = 0; i < 2; i++) {
                    V::PointShape* point = m_apWindPoints[i];
                    if (!point) continue;
                    // Without its tag a wind point falls back to the identity, which puts it at
                    // the part's origin.
                    FMatrix4 tag = m_aiWindTags[i] >= 0 ? GetTagTransform(m_aiWindTags[i]) : FMatrix4::IDENTITY;
                    ZBWiiElectricHelpers::Place(this, point, tag);
                    if (auto* data = static_cast<ZBWiiWindValue::WindReceiverData*>(point->GetShapeData())) {
                        data->ForceX = data->ForceY = 0.0f;
                    }
                }
                break;
            case STATE_EXPLODING: Explode(input); break;
            case STATE_EXPLODED:
                // This is the step after Explode, so the blast has lasted one step. The same two
                // lines run again harmlessly until the particles have had their time.
                if (m_pExplosionSourceData) m_pExplosionSourceData->Strength = 0.0f;
                if (m_pExplosionSourceShape) m_pExplosionSourceShape->ClearShapeFlags(V::SHAPE_REACHED);
                m_fExplosionTimer += dt;
                if (m_fExplosionTimer > REMOVE_TIME) {
                    ZBWiiPartBehaviours::SetEmitter(m_pExplosionEmitter, false);
                    m_iFuseState = STATE_REMOVING;
                }
                break;
            case STATE_REMOVING: level->DestroyEntity(this, 0); break;
            default: break;
        }
    }
    if (IsVisible()) ZBWiiPartBehaviours::UpdateVoice(this, m_grBounceSample);
    // Blasts count per step.
    if (m_pExplosionReceiverData) m_pExplosionReceiverData->Impact = 0.0f;
}

// ---- contacts and operation ----------------------------------------------------------

void ZBWiiDynamite::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_grBounceSample, sender, contact);
}

void ZBWiiDynamite::InteractionStart(const Interactive& interactive) {
    using V = ZBWiiSystemValue;
    // A lit stick is only marked operated: the record of the player who
    // lit it stays.
    if (m_pFireShape && (m_pFireShape->GetShapeFlags() & V::SHAPE_REACHED)) {
        RaisePartFlags(PART_OPERATED);
        return;
    }
    // A second start during a drag is ignored, so the drag is set up once for the single teardown
    // in InteractionStop.
    if (m_iDragging) return;
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
    m_iDragging = 1;
}

// m_iDragging tells which way the operation began. A drag is undone with the handlers it was
// started with; a lit stick that was merely marked operated, or one started directly, has no drag
// to undo and goes to the base class.
void ZBWiiDynamite::InteractionStop() {
    if (m_iDragging) {
        ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_vDragTarget);
        m_iDragging = 0;
    } else {
        m_vDragTarget = FVector3(0.0f, 0.0f, 0.0f);
        ZBWiiPart::InteractionStop();
    }
    m_fFuseRumbleTimer = 0.0f;
}

void ZBWiiDynamite::InteractionDirectStart(const Interactive& interactive) {
    using V = ZBWiiSystemValue;
    // Returns before the base class is called, so a stick that already burns does not take over
    // the new player's record.
    if (m_pFireShape && (m_pFireShape->GetShapeFlags() & V::SHAPE_REACHED)) return;
    ZBWiiPart::InteractionDirectStart(interactive);
    if (m_iFuseState == STATE_UNLIT) Light();
    // The target begins at the stick's own position, so there is no distance to cover until the
    // cursor moves.
    m_vDragTarget = GetPosition();
}

void ZBWiiDynamite::CursorChange(FObject*, void* arguments) {
    // Just updates the target; the pull itself happens in Tick, which hands m_vDragTarget to
    // DragPull.
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_vDragTarget);
}

void ZBWiiDynamite::SpecialDown(FObject*, void* arguments) {
    using V = ZBWiiSystemValue;
    // Answers null unless the sending user's current part is this stick, so another player's
    // button does not light it.
    if (!ZBWiiDragTurn::FromOperator(this, arguments)) return;
    if (m_pFireShape && (m_pFireShape->GetShapeFlags() & V::SHAPE_REACHED)) return;
    if (m_iFuseState == STATE_UNLIT) Light();
}

// ---- slots, settings, the snapshot and the record ------------------------------------

void ZBWiiDynamite::Destroyed() {
    ZBWiiPartBehaviours::RemoveEffects(
        this, {{m_pFusePSys, m_pFuseEmitter}, {m_pExplosionPSys, m_pExplosionEmitter}}, &m_pParticleLevel);
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_grBounceSample);
    ZBWiiPartBehaviours::StopVoice(this, m_grFuseSample);
    // The bang plays to its end after the stick is gone.
    m_grExplosionSample.Voice = -1;
    ZBWiiPart::Destroyed();
}

void ZBWiiDynamite::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Activate")) {
        // The value is stored as the state directly. For a burning stick the sparks follow in Tick
        // and the fire flag in Start, so only the unlit case has something to switch off here.
        m_iFuseState = value.Value;
        if (value.Value == STATE_UNLIT) {
            ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
            ZBWiiPartBehaviours::StopVoice(this, m_grFuseSample);
        }
        return;
    }
    if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColor();
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, nullptr, -1);
}

int32_t ZBWiiDynamite::GetCustomizeValue(const FName& name) {
    // Returns the raw state, so a stick that has gone off answers with a later state and not
    // simply with lit or unlit.
    if (name == FName("Activate")) return m_iFuseState;
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_iColor);
}

int ZBWiiDynamite::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_iLogicOutTag, m_iInfoOutTag);
}

int ZBWiiDynamite::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

void ZBWiiDynamite::Serialize(FArchive& archive) {
    using V = ZBWiiSystemValue;
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        // The order is lit, timer, state, and the reading below has to match it. The lit word is 1
        // for any state but unlit, an exploded one included.
        archive << int32_t(m_iFuseState != STATE_UNLIT ? 1 : 0) << m_fFuseTimer << m_iFuseState;
        return;
    }
    if (archive.IsFailed()) return;
    int32_t lit = 0;
    float timer = 0.0f;
    int32_t state = 0;
    archive >> lit >> timer >> state;
    // The members are assigned only after all three reads have succeeded, so a short archive
    // leaves the fuse as it was.
    if (archive.IsFailed()) return;
    // A NaN timer would never compare as at or below 0 and the fuse would burn for ever, so a full
    // fuse takes its place.
    m_fFuseTimer = std::isfinite(timer) ? timer : FUSE_TIME;
    m_iFuseState = state;
    // Visibility is needed as well, because lit is also 1 for a stick that has already exploded
    // and been hidden; that one must not spark or count as burning.
    if (lit == 1 && IsVisible()) {
        ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, true);
        if (m_pFireShape) m_pFireShape->RaiseShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
    } else {
        ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
        if (m_pFireShape) {
            m_pFireShape->RaiseShapeFlags(V::SHAPE_ACTIVE);
            m_pFireShape->ClearShapeFlags(V::SHAPE_REACHED);
        }
    }
    ZBWiiPartBehaviours::SetEmitter(m_pExplosionEmitter, false);
}

int ZBWiiDynamite::Export(FArchive* archive) {
    using namespace zbwiidynamite;
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // Any state but unlit is written as lit, and Import brings it back as burning. The time left
    // on the fuse is not part of this word.
    return ZBWiiPartBehaviours::ExportRotationWord(this, archive, m_iColor,
                                                   m_iFuseState != STATE_UNLIT ? kLitBit : 0);
}

int ZBWiiDynamite::Import(FArchive* archive) {
    using namespace zbwiidynamite;
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    uint16_t packed = 0;
    // On failure the method leaves before the lit bit is looked at, so the fuse state does not
    // change.
    if (!ZBWiiPartBehaviours::ImportRotationWord(this, this, archive, m_iLogicOutTag, m_iInfoOutTag, &m_iColor,
                                                 &packed)) {
        return 0;
    }
    UpdateColor();
    // A word of 0x0103 has the bit and lights the stick; 0x0003 does not and puts it out. Both
    // branches set emitter, flag and state together, so nothing of an earlier state remains.
    if (packed & kLitBit) {
        Light();
    } else {
        ZBWiiPartBehaviours::SetEmitter(m_pFuseEmitter, false);
        if (m_pFireShape) m_pFireShape->ClearShapeFlags(V::SHAPE_REACHED);
        m_iFuseState = STATE_UNLIT;
    }
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiDynamite::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiidynamite;
    using H = ZBWiiElectricHelpers;
    // The base class hears of each call, while the build below runs once: m_pFireValue, made
    // further down, marks it as done.
    ZBWiiPart::EventJobDone(sender, arguments);
    // The stick completes once.
    if (m_pFireValue) return;
    ZBWiiPartBehaviours::BuildModelInstance(this);

    // The blast: a source of radius 5 and a receiver point.
    B::BuildExplosion(this, EXPLOSION_RADIUS, EXPLOSION_STRENGTH, &m_pExplosionSourceShape, &m_pExplosionSourceData,
                      &m_pExplosionReceiverShape, &m_pExplosionReceiverData);

    // The fuse tip: a fire receiver (the part's origin without the tag).
    m_pFireValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiFireValue();
    AddSystemValue(FName("FireSystem"), m_pFireValue);
    m_pFireShape = ZBWiiFuseSteps::AddFireReceiver(m_pFireValue, FIRE_RADIUS, &m_pFireData);
    H::FindTag(this, "FireFuze", &m_matFuse);

    // Both output tags are looked up before BuildOutputs needs them, and are kept because Connect
    // and Import pass them on later.
    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    m_iInfoOutTag = H::FindTag(this, "InfoOut");
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), m_iLogicOutTag, m_iInfoOutTag);
    m_grFuseSample.PlayFlags |= 0x1;

    FLevel* level = GetLevel();
    const int32_t cluster = level ? level->GetClusterIndex() : 0;
    // The stick holds its own emitter, since Tick moves it to this fuse tip and the state switches
    // it on and off.
    m_pFuseEmitter = B::CloneEmitter(m_pFusePSys, "FuseEmitter", cluster);
    if (m_pFusePSys) m_pFusePSys->Play();
    m_pExplosionEmitter = B::CloneEmitter(m_pExplosionPSys, "ExplosionDynamiteEmitter", cluster);
    // Stays off until Explode turns it on.
    B::SetEmitter(m_pExplosionEmitter, false);
    B::AddEffects(this, {m_pFusePSys, m_pExplosionPSys}, &m_pParticleLevel);

    // Has to be found before PlaceShapes below, which puts both blast shapes at this matrix.
    m_iExplosionTag = H::FindTag(this, "Explosion", &m_matExplosion);
    for (int i = 0; i < 2; i++) m_aiWindTags[i] = H::FindTag(this, kWindTags[i]);

    // Wind pushes the stick at two points.
    m_pWindValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiWindValue();
    m_pWindValue->SetSystemName(FName("WindSystem"));
    for (int i = 0; i < 2; i++) {
        m_apWindPoints[i] = new V::PointShape();
        auto* data = new ZBWiiWindValue::WindReceiverData();
        m_apWindPoints[i]->SetShapeData(data);
        // The shape keeps the data, which Tick later fetches through GetShapeData, so the
        // reference from new is given back here.
        data->Release();
        m_apWindPoints[i]->RaiseShapeFlags(V::SHAPE_ACTIVE);
        H::Place(this, m_apWindPoints[i], m_aiWindTags[i] >= 0 ? GetTagTransform(m_aiWindTags[i]) : FMatrix4::IDENTITY);
        m_pWindValue->AddReceiverShape(m_apWindPoints[i]);
    }
    AddSystemValue(FName("WindSystem"), m_pWindValue);
    // By now the fuse and explosion matrices are both filled in, so the shapes are in place before
    // the first step.
    PlaceShapes();
    // A colour set before the model existed found no part to shade, so it is applied here.
    UpdateColor();
}
