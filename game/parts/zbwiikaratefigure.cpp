/*
 * Runs a figure with four limbs, one for each quarter around its centre, that strikes other parts
 * on a fast contact or on its operator's punch gesture. A limb goes from new to ready to striking
 * and back. Contact only orders a strike, which the next Tick carries out, while Punch applies its
 * force at once. Tick then times the strikes, drives the outputs and shows the body and hat that
 * match the striking limbs. Trigger keeps track of the part a punch can reach in each quarter. The
 * shape, model part and tag indices stay -1 until EventJobDone has built the model instance.
 */
#include "game/parts/zbwiikaratefigure.h"

#include <cmath>
#include <string>

#include "engine/app/model.h"
#include "engine/app/simplemodel.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputeffect.h"
#include "engine/input/inputmap.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiisignalsteps.h"

FIMPLEMENT_CLASS(ZBWiiKarateFigure, ZBWiiPart)

namespace zbwiikaratefigure {
using B = ZBWiiPartBehaviours;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kPhysicsFlags = FEntity::PHYSICS_TRIGGER | FEntity::PHYSICS_CONTACTS;
// Strike samples: punch 1, punch 2, kick 1, kick 2.
const char* const kSampleNames[ZBWiiKarateFigure::LIMBS] = {
    "KarateFigurePunch01Sample", "KarateFigurePunch02Sample", "KarateFigureKick01Sample", "KarateFigureKick02Sample"};
// The limbs' pose bits and the samples of their contact strikes.
constexpr int32_t kPoseBits[ZBWiiKarateFigure::LIMBS] = {4, 1, 2, 8};
// Limb order follows AreaOf, not the order of the pose bits. Limb 0, negative x and negative y,
// shows bit 4 (KarateFigureLL) and plays sample 2, the first kick, on contact; limb 1 shows bit 1
// and plays sample 0, the first punch.
constexpr int32_t kContactSamples[ZBWiiKarateFigure::LIMBS] = {2, 0, 1, 3};
// The limbs' directions for a punch.
constexpr float kDiagonal = 0.707f;
// Same quarter order as AreaOf, so the index found here also selects the limb's target, pose bit
// and area shape.
const float kPunchDirections[ZBWiiKarateFigure::LIMBS][2] = {
    {-kDiagonal, -kDiagonal}, {-kDiagonal, kDiagonal}, {kDiagonal, kDiagonal}, {kDiagonal, -kDiagonal}};
// The body part of each pose mask (left arm 1, right arm 2, left leg 4,
// right leg 8); the hat parts carry the same names after "Hat".
const char* const kPoseNames[ZBWiiKarateFigure::POSES] = {
    "KarateFigureNormal", "KarateFigureLA",     "KarateFigureRA",     "KarateFigureLARA",
    "KarateFigureLL",     "KarateFigureLALL",   "KarateFigureRALL",   "KarateFigureRALALL",
    "KarateFigureRL",     "KarateFigureLARL",   "KarateFigureRARL",   "KarateFigureRALARL",
    "KarateFigureLLRL",   "KarateFigureLALLRL", "KarateFigureRALLRL", "KarateFigureLARALLRL"};
// The values are matched to the fields by position, so they must keep the order of ClassConstants.
// Export and Import both work from this one record, as do the settings, outputs and teardown, so a
// change here reaches all of them.
const B::ClassConstants kConstants = {"ZBWiiKarateFigure",
                                      false,
                                      0,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_NONE,
                                      0.0f,
                                      0.0f,
                                      false,
                                      0.0f,
                                      0.0f,
                                      0,
                                      nullptr,
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_COLOR_U8,
                                      ZBWiiKarateFigure::DEFAULT_COLOR,
                                      B::TEARDOWN_LOGIC_FIRST};
}  // namespace zbwiikaratefigure

const ZBWiiPartBehaviours::ClassConstants& ZBWiiKarateFigure::Constants() { return zbwiikaratefigure::kConstants; }

// The pose starts at -1, which equals no mask, so the first UpdatePartVisibility(0) passes its
// equality test and really sets the model parts.
ZBWiiKarateFigure::ZBWiiKarateFigure()
    : m_StrikeSamples(),
      m_Color(DEFAULT_COLOR),
      m_Targets(),
      m_Pose(-1),
      m_InfoOutTag(-1),
      m_LogicOutTag(-1),
      m_PunchCooldown(0.0f),
      m_pActionRumble(nullptr),
      m_AreaShapes{-1, -1, -1, -1} {
    using namespace zbwiikaratefigure;
    for (auto& parts : m_PoseParts) parts[0] = parts[1] = -1;
    // Set once for the figure's life; ResetTargets leaves the pose bits alone.
    for (int k = 0; k < LIMBS; k++) m_Targets[k].PoseBit = kPoseBits[k];
    ClearEntityFlags(kDrawnAndTicked);
    FClass* shader = FShader::StaticGetClass();
    FClass* sample = FSample::StaticGetClass();
    // Each entry hands over the address of a member for the job to fill, so the sounds, rumble and
    // shaders can still be null while the job runs.
    const JobEntry entries[] = {
        {"KarateFigure", "KarateFigureModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"KarateFigure", "KarateFigureActionRumble", reinterpret_cast<FObject**>(&m_pActionRumble),
         FInputEffect::StaticGetClass()},
        {"KarateFigure", "KarateFigureHat1Shader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"KarateFigure", "KarateFigureHat2Shader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"KarateFigure", "KarateFigureHat3Shader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"KarateFigure", "KarateFigureHat4Shader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"KarateFigure", "KarateFigureHat5Shader", reinterpret_cast<FObject**>(&m_apColorShaders[4]), shader},
        {"KarateFigure", kSampleNames[0], reinterpret_cast<FObject**>(&m_StrikeSamples[0].Sound), sample},
        {"KarateFigure", kSampleNames[1], reinterpret_cast<FObject**>(&m_StrikeSamples[1].Sound), sample},
        {"KarateFigure", kSampleNames[2], reinterpret_cast<FObject**>(&m_StrikeSamples[2].Sound), sample},
        {"KarateFigure", kSampleNames[3], reinterpret_cast<FObject**>(&m_StrikeSamples[3].Sound), sample},
        {"PartDescriptions", "KarateFigureDesc", &m_pDescription, nullptr},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    PhysicsFlags |= kPhysicsFlags;
    SetRotationGridSize(0.0f);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetDamping(DAMPING, DAMPING);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
    m_Highlight.Scale = FVector3(1.0f, 1.2f, 1.0f);
}

// Drops the references that Contact and Trigger added and the ones the load job stored. Destroyed
// may have emptied the targets already; releasing again relies on FtSafeRelease leaving null
// behind.
ZBWiiKarateFigure::~ZBWiiKarateFigure() {
    for (HITTARGET& target : m_Targets) {
        FtSafeRelease(target.StruckPart);
        FtSafeRelease(target.PartInArea);
    }
    FtSafeRelease(m_pActionRumble);
    for (Sample& sample : m_StrikeSamples) FtSafeRelease(sample.Sound);
}

// ---- limbs ---------------------------------------------------------------------------

int ZBWiiKarateFigure::AreaOf(float x, float y) {
    // Zero counts as positive on both axes, so every point has a quarter: (-0.5, 0.5) gives 1 and
    // (0, 0) gives 2.
    if (x < 0.0f) return y < 0.0f ? 0 : 1;
    return y < 0.0f ? 3 : 2;
}

// Compares the unit direction of the gesture with the four diagonals and returns the first limb
// whose dot product exceeds PUNCH_DOT, or -1. A gesture of (3, 4) becomes (0.6, 0.8) and scores
// about 0.99 on limb 2, 0.14 on limb 1 and less than zero on the others.
int ZBWiiKarateFigure::LimbOfPunch(float x, float y) {
    using namespace zbwiikaratefigure;
    const float length = std::sqrt(x * x + y * y);
    // A gesture without a direction strikes nothing.
    if (!(length > 0.0f) || !std::isfinite(length)) return -1;
    const float dx = x / length, dy = y / length;
    for (int k = 0; k < LIMBS; k++) {
        if (kPunchDirections[k][0] * dx + kPunchDirections[k][1] * dy > PUNCH_DOT) return k;
    }
    return -1;
}

// Returns every limb to new, so none accepts a strike until Tick has made it ready. With areasToo
// false the parts in the areas are kept: they are still inside, and a further punch can reach them
// without a new trigger event.
void ZBWiiKarateFigure::ResetTargets(bool areasToo) {
    for (HITTARGET& target : m_Targets) {
        FtSafeRelease(target.StruckPart);
        if (areasToo) FtSafeRelease(target.PartInArea);
        target.Force = FVector3(0.0f, 0.0f, 0.0f);
        target.SampleIndex = -1;
        target.State = TARGET_NEW;
        target.Timer = 0.0f;
    }
}

void ZBWiiKarateFigure::StopVoices() {
    for (Sample& sample : m_StrikeSamples) ZBWiiActionSound::Stop(this, sample);
}

void ZBWiiKarateFigure::PlayStrike(int sample, bool remote) {
    // This also turns away the -1 that ResetTargets stores as the sample of an idle limb.
    if (sample < 0 || sample >= LIMBS) return;
    Sample& record = m_StrikeSamples[sample];
    if (remote) {
        ZBWiiActionSound::Options options;
        options.Rumble = m_pActionRumble;
        ZBWiiActionSound::Play(this, record, options);
        return;
    }
    // A contact strike sounds on the television alone.
    FSoundDevice* sound = GetSoundDevice();
    if (!sound) return;
    // The record has room for one voice only, so the previous one is given up before the new
    // number overwrites it. StopVoices reaches just the voice recorded here.
    ZBWiiActionSound::Forget(this, record);
    const int voice = sound->PlaySound(record.Sound, uint32_t(record.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    record.Voice = voice >= 0 ? voice : -1;
    if (voice < 0) return;
    sound->SetVolume(voice, record.Volume * ZBWiiActionSound::EffectsVolume(this));
    sound->SetSoundPosition(voice, GetPosition());
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiKarateFigure::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // While the figure is invisible, strike timers and the punch cooldown stand still and ordered
    // strikes wait.
    if (!IsVisible()) return;
    // A delta that is not finite counts as zero; added to a timer, a NaN would stay there and the
    // strike would never end.
    const float step = std::isfinite(dt) ? dt : 0.0f;
    FPhysicsDevice* device = GetPhysicsDevice();
    int32_t mask = 0;
    for (int k = 0; k < LIMBS; k++) {
        HITTARGET& target = m_Targets[k];
        // A limb spends one pass here after a reset, so contacts arriving between Start and the
        // first visible Tick order nothing.
        if (target.State == TARGET_NEW) {
            target.State = TARGET_READY;
        } else if (target.State == TARGET_ORDERED) {
            if (target.StruckPart) {
                // The push ordered by Contact is applied once, because the state moves on to
                // striking in this same pass. The reference to the struck part is kept until the
                // next ResetTargets.
                if (device) device->AddForce(target.StruckPart, -1, target.Force, 0);
                PlayStrike(target.SampleIndex, false);
            }
            target.State = TARGET_STRIKING;
            target.Timer = 0.0f;
            mask |= target.PoseBit;
        } else if (target.State == TARGET_STRIKING) {
            target.Timer += step;
            if (target.Timer > STRIKE_TIME) {
                // One limb's end ends every strike.
                ResetTargets(false);
                // The limb that ran out is ready at once. Limbs later in the loop become ready in
                // this same pass, earlier ones in the next Tick; a strike ordered on a later limb
                // is dropped with the reset.
                target.State = TARGET_READY;
                target.Timer = 0.0f;
            }
            // The ending limb still counts for this tick, so pose and outputs fall back one tick
            // later. If limbs 0 and 1 both strike and limb 1 runs out, the mask is 4 + 1 = 5,
            // KarateFigureLALL, and 0 on the next tick unless a new strike begins.
            mask |= target.PoseBit;
        }
    }
    // The outputs carry the operator's player bit only while the figure is operated; a strike
    // caused by contact alone sends 0.
    const uint32_t players = (GetPartFlags() & PART_OPERATED) ? GetInteractive().PlayerBit : 0;
    if (mask != 0) {
        ZBWiiSignalSteps::SetOutputs(this, false, 0);
        ZBWiiSignalSteps::SetOutputs(this, true, players);
    } else {
        ZBWiiSignalSteps::SetOutputs(this, false, 0);
    }
    UpdatePartVisibility(mask);
    if (m_PunchCooldown > 0.0f) m_PunchCooldown -= step;
}

// Begins a run with all limbs new, no part remembered in the areas and no cooldown, and moves the
// centre of mass along the figure's local y axis.
void ZBWiiKarateFigure::Start() {
    ZBWiiPart::Start();
    ResetTargets(true);
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        device->SetBaryCenterAtLocalPosition(this, -1, FVector3(0.0f, CENTRE_OF_MASS_Y, 0.0f));
    }
    m_PunchCooldown = 0.0f;
}

// Silences the samples, lets go of the other parts and returns the figure to its resting pose with
// outputs off before the base class stops.
void ZBWiiKarateFigure::Stop() {
    StopVoices();
    ResetTargets(true);
    UpdatePartVisibility(0);
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPart::Stop();
}

// The event manager's handler and the references to other parts must go here, so that no Punch
// event reaches a destroyed figure and it keeps no other part alive.
void ZBWiiKarateFigure::Destroyed() {
    ZBWiiPartBehaviours::Teardown(this, Constants(), nullptr);
    StopVoices();
    Subscribe(false);
    ResetTargets(true);
    ZBWiiPart::Destroyed();
}

// Orders a strike against a part that hits the figure fast enough. The quarter in which the
// contact point lies, seen from the figure's position, chooses the limb; force and sound follow in
// the next Tick.
void ZBWiiKarateFigure::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    using namespace zbwiikaratefigure;
    ZBWiiPart::Contact(sender, contact);
    if (!contact || GetPartInteractiveFlags() != 0) return;
    FEntity* other = contact->pOther;
    if (!other || other == this || !other->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    if (other->GetEntityFlags() & FLAG_STATIC) return;
    const FVector3& v = contact->RelativeVelocity;
    const float speedSq = v.x * v.x + v.y * v.y + v.z * v.z;
    // Both sides are squared, which saves the root: a relative velocity of (3, 4, 0) is compared
    // as 25. Written as a negation, the test also rejects a NaN speed.
    if (!(speedSq > CONTACT_SPEED_SQ)) return;
    const FVector3& at = GetPosition();
    const int k = AreaOf(contact->Position.x - at.x, contact->Position.y - at.y);
    HITTARGET& target = m_Targets[k];
    // Further contacts are ignored until the limb has finished its strike, so one touch reported
    // over several steps pushes once.
    if (target.State != TARGET_READY) return;
    // The device's normal runs between the two shapes in the order it found
    // them: the strike takes the side facing away from the figure.
    const FVector3& n = contact->Normal;
    const FVector3& there = other->GetPosition();
    // With the figure at (0, 0), the other part at (2, 0) and a normal of (-1, 0, 0), the dot
    // product is -2; the sign flips and the force points along positive x, away from the figure.
    const float side = n.x * (there.x - at.x) + n.y * (there.y - at.y) < 0.0f ? -STRIKE_FORCE : STRIKE_FORCE;
    const FVector3 force(n.x * side, n.y * side, n.z * side);
    // A normal that is no number orders no strike.
    if (!std::isfinite(force.x) || !std::isfinite(force.y) || !std::isfinite(force.z)) return;
    // The new reference is taken before the old one is released, so the order stays right even if
    // both are the same part.
    other->AddRef();
    FtSafeRelease(target.StruckPart);
    target.StruckPart = static_cast<ZBWiiPart*>(other);
    target.Force = force;
    target.SampleIndex = kContactSamples[k];
    target.State = TARGET_ORDERED;
}

void ZBWiiKarateFigure::Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) {
    ZBWiiPart::Trigger(sender, trigger);
    if (!trigger) return;
    FEntity* other = trigger->pOther;
    if (!other || other == this || !other->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    for (int k = 0; k < LIMBS; k++) {
        // An area that found no circle holds -1 and is skipped, so it cannot match a trigger's
        // shape.
        if (m_AreaShapes[k] < 0 || m_AreaShapes[k] != trigger->OwnShape) continue;
        HITTARGET& target = m_Targets[k];
        // State 1 fills the slot and state 3 empties it. The first part to enter keeps the slot
        // until it leaves, and only the leaving of that same part clears it.
        if (trigger->State == 1 && !target.PartInArea) {
            other->AddRef();
            target.PartInArea = static_cast<ZBWiiPart*>(other);
        } else if (trigger->State == 3 && target.PartInArea == other) {
            FtSafeRelease(target.PartInArea);
        }
    }
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiKarateFigure::Subscribe(bool on) {
    FEventManager* events = GetEventManager();
    if (!events) return;
    // Adding and removing must name the same event, object and method, or the removal would not
    // find its handler.
    const FObject::HANDLER punch = static_cast<FObject::HANDLER>(&ZBWiiKarateFigure::Punch);
    if (on) {
        events->AddEventHandler(FName("Punch"), this, punch);
    } else {
        events->RemoveEventHandler(FName("Punch"), this, punch);
    }
}

void ZBWiiKarateFigure::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    // A second start subscribes once.
    Subscribe(false);
    Subscribe(true);
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
}

// Unsubscribes before the base class ends the interaction, so later punches no longer arrive.
void ZBWiiKarateFigure::InteractionStop() {
    Subscribe(false);
    ZBWiiPart::InteractionStop();
}

// Turns the operator's gesture into a strike. It is dropped during the cooldown, when FromOperator
// yields no arguments, when the direction fits no limb and when that limb is not ready.
void ZBWiiKarateFigure::Punch(FObject*, void* arguments) {
    if (m_PunchCooldown > 0.0f) return;
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args) return;
    const float x = args->Vector[0], y = args->Vector[1];
    const int k = LimbOfPunch(x, y);
    if (k < 0) return;
    HITTARGET& target = m_Targets[k];
    if (target.State != TARGET_READY) return;
    const float length = std::sqrt(x * x + y * y);
    // Dividing by the length is sound here, since LimbOfPunch has already refused zero and
    // non-finite lengths. A gesture of (3, 4) gives 0.6 and 0.8 of STRIKE_FORCE, so its size does
    // not matter.
    const FVector3 push(STRIKE_FORCE * x / length, STRIKE_FORCE * y / length, 0.0f);
    if (!target.StruckPart && target.PartInArea) {
        if (FPhysicsDevice* device = GetPhysicsDevice()) {
            device->AddForce(target.PartInArea, -1, push, 0);
            // The figure receives the same push the other way, as recoil.
            device->AddForce(this, -1, FVector3(-push.x, -push.y, 0.0f), 0);
        }
    }
    PlayStrike(k, true);
    // Skips the ordered state, because the force has already been applied and the sound started;
    // Tick only has to time the strike. A punch into an empty area gets this far too and also
    // starts the cooldown.
    target.State = TARGET_STRIKING;
    target.Timer = 0.0f;
    m_PunchCooldown = PUNCH_COOLDOWN;
    if (!(GetPartFlags() & PART_OPERATED)) return;
    // The punch counts for the active profile; without one nothing changes.
    ZBWiiGame* game = GetGame();
    ZBWiiProfile* profile = game ? game->GetActiveProfile() : nullptr;
    if (!profile) return;
    {
        // The lock spans both the read and the write, so no other holder of the mutex can change
        // the count in between. It is released before the award is checked against the new count.
        FLocked locked(profile->GetMutex());
        profile->SetVariousProgressValue(PUNCH_PROGRESS, profile->GetVariousProgressValue(PUNCH_PROGRESS) + 1);
    }
    if (ZBWiiAwards* awards = game->GetAwards()) awards->CheckCondition(PUNCH_AWARD);
}

// ---- settings, slots and the record --------------------------------------------------

void ZBWiiKarateFigure::UpdateColor() {
    // Only the second entry of each pair, the hat, takes the colour. All poses are coloured,
    // hidden ones included, so a change of pose needs no recolouring.
    for (int m = 0; m < POSES; m++) {
        if (m_PoseParts[m][1] >= 0) UpdateColorShader(m_Color, m_PoseParts[m][1]);
    }
}

void ZBWiiKarateFigure::UpdatePartVisibility(int32_t mask) {
    // Tick calls this every time, so an unchanged mask returns before any model part is touched.
    if (mask == m_Pose) return;
    m_Pose = mask;
    for (int m = 0; m < POSES; m++) {
        ZBWiiSignalSteps::ShowModelPart(this, m_PoseParts[m][0], false);
        ZBWiiSignalSteps::ShowModelPart(this, m_PoseParts[m][1], false);
    }
    // A mask outside the table leaves every body and hat hidden.
    if (mask < 0 || mask >= POSES) return;
    ZBWiiSignalSteps::ShowModelPart(this, m_PoseParts[mask][0], true);
    ZBWiiSignalSteps::ShowModelPart(this, m_PoseParts[mask][1], true);
}

void ZBWiiKarateFigure::Customize(const FName& name, const CustomizeValue& value) {
    // The shared code handles every setting; the hats are recoloured only when it accepts a new
    // "Color".
    if (ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_Color, -1) && name == FName("Color")) {
        UpdateColor();
    }
}

int32_t ZBWiiKarateFigure::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_Color);
}

// Uses the two tags EventJobDone looks up; until then both are -1.
int ZBWiiKarateFigure::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_LogicOutTag, m_InfoOutTag);
}

int ZBWiiKarateFigure::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiKarateFigure::Export(FArchive* archive) {
    if (!archive) return 0;
    // The base record comes first and the tail after it, the order in which Import reads them
    // back.
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_Color);
}

int ZBWiiKarateFigure::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    if (!ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_Color, -1, m_LogicOutTag,
                                         m_InfoOutTag) ||
        archive->IsFailed()) {
        return 0;
    }
    // The tail wrote m_Color directly, so the hats have to catch up. A failed read returns 0
    // before this point.
    UpdateColor();
    UpdatePartVisibility(0);
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiKarateFigure::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiikaratefigure;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The figure completes once.
    if (GetModelInstance()) return;
    ZBWiiPartBehaviours::BuildModelInstance(this);
    // Without an instance the areas, model parts and tags all keep their -1.
    if (!GetModelInstance()) return;
    // The areas: the circles of the geometry by the quarter of their centre;
    // a later circle in the same quarter replaces an earlier one.
    FModel* model = GetModel();
    FGeometry* geometry =
        model && model->IsKindOf(FSimpleModel::StaticGetClass()) ? static_cast<FSimpleModel*>(model)->GetGeometry()
                                                                  : nullptr;
    for (int i = 0; geometry && i < geometry->GetShapeCount(); i++) {
        const FGeometry::Shape* shape = geometry->GetShape(i);
        if (!shape || shape->Type != FGeometry::TYPE_CIRCLE) continue;
        const FVector2& centre = static_cast<const FGeometry::Shape2D*>(shape)->Position;
        // Stores the index of the shape itself, not a count of circles, because Trigger compares
        // it with the OwnShape of the event.
        m_AreaShapes[AreaOf(centre.x, centre.y)] = i;
    }
    for (int m = 0; m < POSES; m++) {
        m_PoseParts[m][0] = ZBWiiSignalSteps::FindModelPart(this, kPoseNames[m]);
        m_PoseParts[m][1] = ZBWiiSignalSteps::FindModelPart(this, (std::string("Hat") + kPoseNames[m]).c_str());
    }
    m_LogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    m_InfoOutTag = ZBWiiSignalSteps::FindTag(this, "InfoOut");
    // Needs both tags, so it follows the two lookups.
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), m_LogicOutTag, m_InfoOutTag);
    UpdateColor();
    UpdatePartVisibility(0);
}
