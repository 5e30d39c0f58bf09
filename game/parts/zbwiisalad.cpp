/*
 * Runs a food item that is bitten away in stages, or bursts into a particle splash after a hard
 * contact or an explosion. m_iState drives everything: BiteOff advances it, Contact and the
 * explosion receiver mark a burst, and Tick acts on the marks, runs the timers and sends the logic
 * pulse. m_iStage picks the visible mesh, while the state picks the collision circle and centre of
 * mass. EventJobDone builds the model instance, splash emitter, receiver and outputs that the
 * other methods use, and those methods check for null because they can run before it. Dragging,
 * connections and the record tail go through ZBWiiPartBehaviours.
 */
#include "game/parts/zbwiisalad.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiSalad, ZBWiiPart)

namespace zbwiisalad {
using B = ZBWiiPartBehaviours;
using V = ZBWiiSystemValue;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kValueFlags = 1;
constexpr uint32_t kInstanceFlags = 4;
constexpr float kRotationStep = 30.0f;
constexpr float kDamping = 0.5f;
// Radius of the collision circle at each stage, whole salad first. UpdateGeometrie reads the
// member copy m_afStageRadii, which the constructor and EventJobDone fill from here.
constexpr float kRadii[ZBWiiSalad::STAGE_COUNT] = {0.33063f, 0.32f, 0.3f, 0.2f};
// The centre of mass of each stage, in the salad's frame.
const FVector3 kCentres[ZBWiiSalad::STAGE_COUNT] = {
    FVector3(0.0f, -0.05f, 0.0f), FVector3(-0.03f, 0.03f, 0.0f), FVector3(-0.05f, 0.0f, 0.0f),
    FVector3(0.0f, -0.05f, 0.0f)};
// The position in this list is the stage number, so the order must match kRadii and kCentres.
const char* const kStageMeshes[ZBWiiSalad::STAGE_COUNT] = {"Salad1Mesh", "Salad2Mesh", "Salad3Mesh", "Salad4Mesh"};
// The drag: damping step 5, cursor type 7, cap 16 and factor 3.5; the impact
// sound 4 and 40, the television's voice first and the remote's kept; the
// record's players byte after the rotation step (the salad has no colour).
const B::ClassConstants kConstants = {"ZBWiiSalad",
                                      true,
                                      B::EVENT_CURSOR_CHANGE | B::EVENT_SPECIAL_DOWN,
                                      5.0f,
                                      ZBWiiMotionCursor::TYPE_MOVE,
                                      16.0f,
                                      3.5f,
                                      true,
                                      4.0f,
                                      40.0f,
                                      B::SOUND_TELEVISION_FIRST | B::SOUND_NO_ENTITY_CONTACT,
                                      "SaladBounceSample",
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_ROTATION_COLOR_U8,
                                      0,
                                      B::TEARDOWN_LOGIC_FIRST};
// Leaves the length squared, so limits compared with it must be squares as well.
inline float LengthSq(const FVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
}  // namespace zbwiisalad

const ZBWiiPartBehaviours::ClassConstants& ZBWiiSalad::Constants() { return zbwiisalad::kConstants; }

ZBWiiSalad::ZBWiiSalad()
    : m_iState(STATE_WHOLE),
      m_fTimer(0.0f),
      m_grBounceSample(),
      m_grBiteSample(),
      m_vDragTarget(0.0f, 0.0f, 0.0f),
      m_iStage(0),
      m_pSplashPSys(nullptr),
      m_pSplashEmitter(nullptr),
      m_pParticleLevel(nullptr),
      m_pExplosionData(nullptr),
      m_pExplosionReceiver(nullptr),
      m_iInfoOutTag(-1),
      m_iLogicOutTag(-1),
      m_aiStageMeshes{-1, -1, -1, -1},
      m_afStageRadii{zbwiisalad::kRadii[0], zbwiisalad::kRadii[1], zbwiisalad::kRadii[2], zbwiisalad::kRadii[3]},
      m_iPulsePending(0),
      m_iPulseMask(0) {
    using namespace zbwiisalad;
    ClearEntityFlags(kDrawnAndTicked);
    FClass* sample = FSample::StaticGetClass();
    // Each entry gives the address of the member that receives the loaded object. The count passed
    // to QueueJob comes from the array's size, so a new entry is picked up without another change.
    const JobEntry entries[] = {
        {"Salad", "SaladModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "SaladDesc", &m_pDescription, nullptr},
        {"Salad", "SaladBounceSample", reinterpret_cast<FObject**>(&m_grBounceSample.Sound), sample},
        {"Salad", "SaladBiteSample", reinterpret_cast<FObject**>(&m_grBiteSample.Sound), sample},
        {"Salad", "SaladPSys", reinterpret_cast<FObject**>(&m_pSplashPSys), FParticleSystem::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(kRotationStep);
    SetDamping(kDamping, kDamping);
    m_Highlight.Scale = FVector3(0.8f, 0.8f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
    PhysicsFlags |= PHYSICS_CONTACTS | PHYSICS_DEVICE_0x80;
}

ZBWiiSalad::~ZBWiiSalad() {
    // The emitter is destroyed through the system it was cloned from, so this must come before
    // either pointer is released.
    if (m_pSplashPSys && m_pSplashEmitter) m_pSplashPSys->DestroyEmitter(m_pSplashEmitter);
    FtSafeRelease(m_pSplashPSys);
    FtSafeRelease(m_pSplashEmitter);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pExplosionData);
    FtSafeRelease(m_pExplosionReceiver);
    FtSafeRelease(m_grBounceSample.Sound);
    FtSafeRelease(m_grBiteSample.Sound);
}

ZBWiiPartBehaviours::Handlers ZBWiiSalad::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiSalad::CursorChange);
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiSalad::SpecialDown);
    return handlers;
}

// ---- stage, mesh and circle ----------------------------------------------------------

FGeometry* ZBWiiSalad::GetGeometry() const {
    // Null means there is no instance yet or it is of another kind; the callers take that as
    // having no circle to read or change.
    FModelInstance* instance = GetModelInstance();
    if (!instance || !instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) return nullptr;
    return static_cast<FSimpleModelInstance*>(instance)->GetGeometry();
}

// Shape 1 is the stage's circle, the one UpdateGeometrie resizes. A missing shape or one of
// another type reads as radius 0.
float ZBWiiSalad::GetCircleRadius() const {
    FGeometry* geometry = GetGeometry();
    FGeometry::Shape* shape = geometry && geometry->GetShapeCount() > 1 ? geometry->GetShape(1) : nullptr;
    if (!shape || shape->Type != FGeometry::TYPE_CIRCLE) return 0.0f;
    return static_cast<FGeometry::CircleShape*>(shape)->Radius;
}

void ZBWiiSalad::UpdateModelInstance() {
    FModelInstance* instance = GetModelInstance();
    if (!instance) return;
    // All parts of the first level are hidden before one is shown, so the mesh of the previous
    // stage cannot stay visible beside the new one.
    const int count = instance->GetPartCount(0);
    for (int i = 0; i < count; i++) {
        if (FModelInstance::Part* part = instance->GetPart(0, i)) part->ClearPartFlags(FModel::PART_VISIBLE);
    }
    // A stage whose mesh the model lacks shows nothing.
    const int32_t index = m_iStage >= 0 && m_iStage < STAGE_COUNT ? m_aiStageMeshes[m_iStage] : -1;
    // A mesh that was not found is stored as -1 and ends here, as does an index beyond the
    // instance's parts.
    if (index < 0 || index >= count) return;
    if (FModelInstance::Part* part = instance->GetPart(0, index)) part->RaisePartFlags(FModel::PART_VISIBLE);
}

// Fits the collision circle to the current state. A nonzero noPhysics changes the shape alone, for
// calls made while loading or building; Start and BiteOff pass 0 to hand the new shape to the
// physics device too.
void ZBWiiSalad::UpdateGeometrie(int noPhysics) {
    using namespace zbwiisalad;
    if (m_iState == STATE_SPLASHING || m_iState == STATE_GONE) return;
    FGeometry* geometry = GetGeometry();
    if (!geometry) return;
    if (geometry->GetShapeCount() < 2) {
        auto* circle = new FGeometry::CircleShape();
        geometry->AddShape(circle);
        // Gives up the reference held since creation, leaving the circle to the geometry; it is
        // fetched again below.
        circle->Release();
    }
    FGeometry::Shape* shape = geometry->GetShape(1);
    if (!shape || shape->Type != FGeometry::TYPE_CIRCLE) return;
    // The state doubles as the index: negative values become 0 and states past the third bite keep
    // the last entry. After one bite k is 1, giving radius 0.32 and centre (-0.03, 0.03, 0).
    const int32_t k = m_iState < STATE_BITTEN_THRICE ? (m_iState < 0 ? 0 : m_iState) : STATE_BITTEN_THRICE;
    static_cast<FGeometry::CircleShape*>(shape)->Radius = m_afStageRadii[k];
    if (noPhysics) return;
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        device->UpdateGeometry(this);
        device->SetBaryCenterAtLocalPosition(this, -1, kCentres[k]);
    }
}

// Does nothing unless a player is operating the salad, since the cursor to change is found by that
// player's index.
void ZBWiiSalad::ArrowCursor() {
    const Interactive& operation = GetInteractive();
    if ((GetPartFlags() & PART_OPERATED) && operation.UserIndex >= 0) {
        ZBWiiDragTurn::SetCursor(operation.UserIndex, ZBWiiMotionCursor::TYPE_ARROW);
    }
}

// Takes the salad one step further: three bites change its shape and the fourth finishes it. Tick
// also calls this with STATE_GONE set, which removes the salad instead of biting it. In the
// remaining states nothing is bitten and no sound starts.
void ZBWiiSalad::BiteOff() {
    bool bitten = false;
    switch (m_iState) {
        case STATE_WHOLE:
        case STATE_BITTEN_ONCE:
        case STATE_BITTEN_TWICE:
            // Relies on the whole and bitten states being consecutive and equal to the stage
            // numbers: the first bite on a whole salad gives state 1 and stage 1, so the second
            // mesh is shown.
            m_iState++;
            m_iStage = m_iState;
            UpdateGeometrie(0);
            bitten = true;
            break;
        case STATE_BITTEN_THRICE:
            // The last bite leaves the mesh and circle as they are until EATEN_TIME has run out in
            // Tick. The pulse is just noted here, with the operating player's bit or 0 when nobody
            // operates the salad; the next running Tick sends it.
            m_iState = STATE_EATEN;
            m_fTimer = EATEN_TIME;
            m_iPulsePending = 1;
            m_iPulseMask = (GetPartFlags() & PART_OPERATED) ? GetInteractive().PlayerBit : 0u;
            ArrowCursor();
            bitten = true;
            break;
        case STATE_GONE:
            // Leaves the physics world and hides the salad. The timer is zeroed as well, so a
            // caller that wants a countdown must set it after this call.
            if (FPhysicsDevice* device = GetPhysicsDevice()) device->RemoveEntity(this);
            ClearEntityFlags(FLAG_VISIBLE);
            m_fTimer = 0.0f;
            break;
        default: break;
    }
    // A player's bite is heard on that player's remote; the turtle's is its own.
    const Interactive& operation = GetInteractive();
    FSoundDevice* sound = bitten ? GetSoundDevice() : nullptr;
    if (sound && (GetPartFlags() & PART_OPERATED) && operation.UserIndex >= 0 && operation.UserIndex < 4) {
        Sample& bite = m_grBiteSample;
        // A bite sound still playing is left to finish and no second one starts; a voice that has
        // ended is forgotten first, so the sound can play again.
        if (bite.Voice >= 0 && !sound->IsPlaying(bite.Voice)) bite.Voice = -1;
        if (bite.Voice < 0) {
            const int voice =
                sound->PlaySound(bite.Sound, uint32_t(bite.PlayFlags), FSoundDevice::CHANNEL_ANY, operation.UserIndex);
            bite.Voice = voice >= 0 ? voice : -1;
            if (voice >= 0) {
                sound->SetVolume(voice, bite.Volume);
                sound->SetSoundPosition(voice, GetPosition());
            }
        }
    }
    UpdateModelInstance();
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiSalad::Start() {
    using V = ZBWiiSystemValue;
    ZBWiiPart::Start();
    // Target, explosion mark and pending pulse are cleared so that nothing left from before
    // reaches the new run. The state and stage are kept, and the circle that loading set without
    // physics is now given to the device.
    m_vDragTarget = FVector3(0.0f, 0.0f, 0.0f);
    if (m_pExplosionReceiver) m_pExplosionReceiver->ClearShapeFlags(V::SHAPE_REACHED);
    UpdateGeometrie(0);
    m_iPulsePending = 0;
    m_iPulseMask = 0;
}

// The splash, the outputs and both voices are shut down before the base class stops.
void ZBWiiSalad::Stop() {
    ZBWiiPartBehaviours::StopEffect(this, m_pSplashPSys, m_pSplashEmitter, m_pParticleLevel);
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPartBehaviours::StopVoice(this, m_grBounceSample);
    ZBWiiPartBehaviours::StopVoice(this, m_grBiteSample);
    ZBWiiPart::Stop();
}

void ZBWiiSalad::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiisalad;
    ZBWiiPart::Tick(dt, input, renderStep);
    // A NaN added to the timer would make every later "below zero" test false, and the countdown
    // would not end; a zero step leaves the timer where it is.
    if (!std::isfinite(dt)) dt = 0.0f;
    if (!IsVisible()) {
        // A burst hides the salad at once, so its splash has to be timed in this branch, before
        // the return for hidden salads.
        if (m_iState == STATE_SPLASHING) {
            m_fTimer -= dt;
            if (m_fTimer < 0.0f) {
                if (m_pSplashEmitter) m_pSplashEmitter->Disable();
                m_iState = STATE_GONE;
            }
        }
        return;
    }
    FLevel* level = GetLevel();
    const bool running = level && !level->IsEditor() && !level->IsPaused() && !level->IsStopped();
    if (running) {
        // A producer's template sends no pulse, but its pending mark is still dropped below. For
        // other salads the pulse lasts one running tick: the tick after the fourth bite raises it
        // and the following one clears it.
        if (!(GetPartFlags() & PART_PRODUCER_TEMPLATE)) {
            if (m_iPulsePending) {
                ZBWiiPartBehaviours::RaiseLogicPulse(this, m_iPulseMask);
            } else {
                ZBWiiPartBehaviours::ClearLogicPulse(this, this);
            }
        }
        m_iPulsePending = 0;
        m_iPulseMask = 0;
        switch (m_iState) {
            case STATE_WHOLE:
            case STATE_BITTEN_ONCE:
            case STATE_BITTEN_TWICE:
            case STATE_BITTEN_THRICE:
                // The receiver follows the salad, so an explosion is tested against its present
                // place. A hit changes the state after the switch has chosen its case, so the
                // burst itself runs on the next running tick. The mark is cleared either way.
                if (m_pExplosionReceiver) {
                    m_pExplosionReceiver->SetTransform(GetTransform());
                    if (m_pExplosionReceiver->GetShapeFlags() & V::SHAPE_REACHED) m_iState = STATE_BURST;
                    m_pExplosionReceiver->ClearShapeFlags(V::SHAPE_REACHED);
                }
                // Kept in step while the salad is intact, because the burst case enables the
                // emitter without placing it.
                if (m_pSplashEmitter) m_pSplashEmitter->SetPosition(GetPosition());
                ZBWiiPartBehaviours::DragPull(this, Constants(), m_vDragTarget);
                break;
            case STATE_EATEN:
                m_fTimer -= dt;
                if (m_fTimer < 0.0f) {
                    // STATE_GONE must be set before the call, as it is the state in which BiteOff
                    // removes and hides the salad.
                    m_iState = STATE_GONE;
                    BiteOff();
                }
                break;
            case STATE_BURST:
                if (m_pSplashEmitter) m_pSplashEmitter->Enable(1);
                // The state passes through STATE_GONE so that BiteOff does the removal.
                // STATE_SPLASHING and the timer must follow that call, which would do nothing for
                // a splashing salad and sets the timer to 0.
                m_iState = STATE_GONE;
                BiteOff();
                m_iState = STATE_SPLASHING;
                m_fTimer = SPLASH_TIME;
                ArrowCursor();
                break;
            case STATE_SPLASHING:
                m_fTimer -= dt;
                if (m_fTimer < 0.0f) {
                    if (m_pSplashEmitter) m_pSplashEmitter->Disable();
                    m_iState = STATE_GONE;
                }
                break;
            default: break;
        }
    }
    // Only the bounce voice is followed here; the bite's voice is checked in BiteOff when the next
    // bite comes.
    ZBWiiPartBehaviours::UpdateVoice(this, m_grBounceSample);
}

void ZBWiiSalad::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    using namespace zbwiisalad;
    FEntity::Contact(sender, contact);
    if (!contact) return;
    // The force is compared as a square, without a root. The negated test also turns away a NaN
    // force, which is not greater than anything.
    const float forceSq = LengthSq(contact->NormalForce);
    if (!(forceSq > SOUND_FORCE_SQ)) return;
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_grBounceSample, sender, contact);
    // A burst must pass both limits. This only marks it: removal, splash and cursor are left to
    // Tick.
    if (forceSq > BURST_FORCE_SQ) m_iState = STATE_BURST;
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiSalad::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiSalad::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_vDragTarget);
}

void ZBWiiSalad::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_vDragTarget);
}

void ZBWiiSalad::SpecialDown(FObject*, void* arguments) {
    if (!ZBWiiDragTurn::FromOperator(this, arguments)) return;
    // The bite comes first, then the drag target is set to where the salad is, so that the pull
    // starts without a distance to cover.
    BiteOff();
    m_vDragTarget = GetPosition();
}

void ZBWiiSalad::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiPart::InteractionDirectStart(interactive);
    // The bite is the pressing player's: their sound and their mask.
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    // BiteOff reads this flag for the remote's sound, the pulse mask and the cursor, so it is
    // raised for the length of the call. It is lowered again only if it was not set before, which
    // keeps a running operation intact.
    RaisePartFlags(PART_OPERATED);
    BiteOff();
    if (!operated) ClearPartFlags(PART_OPERATED);
    m_vDragTarget = GetPosition();
}

void ZBWiiSalad::InteractionDirectStop() { ZBWiiPart::InteractionDirectStop(); }

// ---- slots, settings, the record and the snapshot ------------------------------------

void ZBWiiSalad::Destroyed() {
    // The system is taken out of the level it was added to while that level is still referenced;
    // the release follows.
    if (m_pParticleLevel && m_pSplashPSys) m_pParticleLevel->RemoveParticleSystem(m_pSplashPSys);
    FtSafeRelease(m_pParticleLevel);
    // Teardown is given the bounce sample, so the bite's voice is stopped separately.
    ZBWiiPartBehaviours::StopVoice(this, m_grBiteSample);
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_grBounceSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiSalad::Customize(const FName& name, const CustomizeValue& value) {
    // The null pointer and -1 stand where a part with colours passes its colour index; the
    // record's tail gets 0 or null there.
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, nullptr, -1);
}

int32_t ZBWiiSalad::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, 0);
}

int ZBWiiSalad::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_iLogicOutTag, m_iInfoOutTag);
}

int ZBWiiSalad::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiSalad::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, 0);
}

// Returns 0 for a null archive or once the archive has failed, before the state is touched. A
// successful import gives a whole salad: bites are not part of the level record, unlike the
// snapshot written by Serialize.
int ZBWiiSalad::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, nullptr, -1, m_iLogicOutTag, m_iInfoOutTag);
    if (archive->IsFailed()) return 0;
    m_iStage = 0;
    m_iState = STATE_WHOLE;
    UpdateModelInstance();
    UpdateGeometrie(1);
    return 1;
}

void ZBWiiSalad::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        // State first, stage second; the loading branch reads them in the same order.
        archive << m_iState << m_iStage;
        return;
    }
    if (archive.IsFailed()) return;
    // Values are read into locals, so a failed archive leaves the members as they were. If either
    // value is out of range both are replaced, since a stage of 4 or more would have no mesh.
    int32_t state = STATE_WHOLE;
    int32_t stage = 0;
    archive >> state >> stage;
    if (archive.IsFailed()) return;
    if (state < STATE_WHOLE || state > STATE_GONE || stage < 0 || stage >= STAGE_COUNT) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Salad \"%hs\": a snapshot with state %d and stage %d; taken whole.\n",
               static_cast<const char*>(GetName()), int(state), int(stage));
        state = STATE_WHOLE;
        stage = 0;
    }
    m_iState = state;
    m_iStage = stage;
    // Before the build these two calls find no instance and return; EventJobDone repeats them, so
    // a stage loaded early still shows.
    UpdateModelInstance();
    UpdateGeometrie(1);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiSalad::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiisalad;
    using H = ZBWiiElectricHelpers;
    // The guard after this call uses the explosion receiver, which is created further down, so a
    // second job event does not build everything twice.
    ZBWiiPart::EventJobDone(sender, arguments);
    // The salad completes once.
    if (m_pExplosionReceiver) return;
    if (Model && !GetModelInstance()) {
        auto* instance = new (this, FName::NONE, FName::NONE, kInstanceFlags) FSimpleModelInstance();
        instance->Init(Model);
        SetModelInstance(instance);
        // The salad's own copy of the collision geometry: its circle changes with each bite.
        if (Model->IsKindOf(FSimpleModel::StaticGetClass())) {
            auto* simple = static_cast<FSimpleModel*>(Model);
            // A model without geometry gets a new, empty one. Without a copy, resizing the circle
            // would change the shape held by the model and shared by whatever else uses it.
            FObject* copy = simple->GetGeometry()
                                ? simple->GetGeometry()->Clone(FName::NONE, FName::NONE, nullptr, 0, 1)
                                : FObject::StaticConstructObject(FGeometry::StaticGetClass(), nullptr, FName::NONE,
                                                                 FName::NONE, 0);
            if (copy && copy->IsKindOf(FGeometry::StaticGetClass())) {
                instance->SetGeometry(static_cast<FGeometry*>(copy));
                instance->SetMaterial(simple->GetMaterial());
            }
            // The creating references to the copy and the instance are dropped once they have been
            // handed over.
            FtSafeRelease(copy);
        }
        instance->Release();
    }
    for (int i = 0; i < STAGE_COUNT; i++) {
        m_aiStageMeshes[i] = Model && Model->GetLevelCount() > 0 ? Model->FindPart(0, FName(kStageMeshes[i])) : -1;
    }

    FLevel* level = GetLevel();
    if (m_pSplashPSys) {
        {
            // The lock covers the cloning alone and ends with this block, before the emitter and
            // system are used further.
            FLocked lock(m_pSplashPSys);
            FParticleEmitter* emitter = m_pSplashPSys->CloneEmitter(FName("SaladSplashEmitter"), FName::NONE,
                                                                    level ? level->GetClusterIndex() : 0);
            // This reference belongs to the salad and is released in the destructor.
            if (emitter) emitter->AddRef();
            m_pSplashEmitter = emitter;
        }
        // The system starts playing at once, so the emitter stays disabled until the burst case in
        // Tick enables it.
        if (m_pSplashEmitter) m_pSplashEmitter->Disable();
        m_pSplashPSys->Play();
        if (level) {
            level->AddParticleSystem(m_pSplashPSys);
            // Remembers which level holds the system, with a reference, so that Destroyed can
            // remove it from the same one.
            FtReplaceCounted(m_pParticleLevel, level);
        }
    }

    ZBWiiExplosionValue* explosion = new (this, FName::NONE, FName::NONE, kValueFlags) ZBWiiExplosionValue();
    explosion->SetSystemName(FName("ExplosionSystem"));
    // Receiver and data stay in members: Tick moves the receiver and reads its mark, and the
    // destructor releases both. The value itself is handed to AddSystemValue and its creating
    // reference dropped.
    m_pExplosionReceiver = new V::PointShape();
    m_pExplosionReceiver->SetShapeFlags(V::SHAPE_ACTIVE);
    m_pExplosionData = new ZBWiiExplosionValue::ExplosionReceiverData();
    m_pExplosionReceiver->SetShapeData(m_pExplosionData);
    m_pExplosionReceiver->SetTransform(GetTransform());
    explosion->AddReceiverShape(m_pExplosionReceiver);
    AddSystemValue(FName("ExplosionSystem"), explosion);
    explosion->Release();

    // Both tags must be known before BuildOutputs places the outputs by them.
    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    m_iInfoOutTag = H::FindTag(this, "InfoOut");
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), m_iLogicOutTag, m_iInfoOutTag);
    for (int i = 0; i < STAGE_COUNT; i++) m_afStageRadii[i] = kRadii[i];
    // Applies the state and stage held by now, which may have been loaded before there was a model
    // to show them.
    UpdateModelInstance();
    UpdateGeometrie(1);
}
