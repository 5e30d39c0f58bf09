/*
 * Turns the heat of nearby fire into steam pressure and drives what shows it: bubbles, sound,
 * blow-off jet, gauge needle, body frames and logic outputs. The constructor queues the resources,
 * and EventJobDone builds receivers, effects, slots and the frame table from them once. Start
 * places receivers and emitters and zeroes the pressure. Each visible Tick reads the fire left in
 * the receivers, moves the pressure, passes a share to the steam value and wipes the fire for the
 * next step. PreDraw swaps the body frame that Tick has timed, and Stop puts sound, effects and
 * frame back.
 */
#include "game/parts/zbwiisteamboiler.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/random.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiisteamvalue.h"

FIMPLEMENT_CLASS(ZBWiiSteamBoiler, ZBWiiSteamPipeBase)

namespace zbwiisteamboiler {
constexpr float kPi = 3.14159265358979323846f;
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kValueFlags = 1;
constexpr uint32_t kLogicValueFlags = 4;
constexpr int32_t kLooping = 0x1;
// The cycle runs up and back down, so entries 1 and 3 name the same part. Neighbouring entries
// differ, also from the last back to the first, so hiding one frame and showing the next never
// touches the same part twice.
const char* const kFrameParts[ZBWiiSteamBoiler::FRAMES] = {"SteamBoiler1", "SteamBoiler2", "SteamBoiler3",
                                                         "SteamBoiler2"};

// The emitter is destroyed inside its system first, under the system's lock, while both references
// are still held. Only then are the references given up. An effect that was never built skips the
// destroy step.
void ReleaseEffect(ZBWiiSteamBoiler::Effect& effect) {
    if (effect.Emitter && effect.System) {
        FLocked lock(effect.System);
        effect.System->DestroyEmitter(effect.Emitter);
    }
    FtSafeRelease(effect.Emitter);
    FtSafeRelease(effect.System);
}

// The emitter cloned into the level's cluster, off, its place kept; the
// system set playing.
void BuildEffect(ZBWiiSteamBoiler::Effect& effect, const char* emitter, FLevel* level) {
    // Without a loaded system there is nothing to clone from, and an emitter already present means
    // the effect was built before; a second clone would overwrite the counted pointer.
    if (!effect.System || effect.Emitter) return;
    {
        FLocked lock(effect.System);
        effect.Emitter = effect.System->CloneEmitter(FName(emitter), FName::NONE, level ? level->GetClusterIndex() : 0);
    }
    if (effect.Emitter) {
        // This reference is the one ReleaseEffect gives up.
        effect.Emitter->AddRef();
        effect.Emitter->Disable();
        // The position is still the authored one here. Start later overwrites it with a place in
        // the level, so the offset has to be saved now and each run is computed from it rather
        // than from the last position.
        effect.Offset = effect.Emitter->GetPosition();
    }
    effect.System->Play();
}

// Whether the sample's voice still plays; a finished voice is forgotten.
bool Playing(FSoundDevice* sound, ZBWiiPart::Sample& sample) {
    if (sample.Voice < 0) return false;
    if (sound && sound->IsPlaying(sample.Voice)) return true;
    // A missing sound device also ends up here, so a true result implies that the device pointer
    // is not null.
    sample.Voice = -1;
    return false;
}
}  // namespace zbwiisteamboiler

ZBWiiSteamBoiler::ZBWiiSteamBoiler()
    : m_pSkeleton(nullptr),
      m_iRootBone(-1),
      m_iArrowBone(-1),
      m_ArrowRest(FMatrix4::IDENTITY),
      m_fJitterAngle(0.0f),
      m_fJitterTimer(0.0f),
      m_pFireValue(nullptr),
      m_apFireCircles{},
      m_apFireData{},
      m_fPressure(0.0f),
      m_iLogicOutTag(-1),
      m_aiFrameParts{-1, -1, -1, -1},
      m_iFrame(0),
      m_fFrameTimer(0.0f),
      m_pEffectLevel(nullptr) {
    using namespace zbwiisteamboiler;
    // Identity stands in until EventJobDone reads the tags, so GetFireCircleTransform has a
    // defined matrix to return before the build.
    for (FMatrix4& transform : m_aFireTransforms) transform = FMatrix4::IDENTITY;
    ClearEntityFlags(kReady);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    SetRotationGridSize(0.0f);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    m_Highlight.Scale = FVector3(1.3f, 1.1f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
    FClass* psys = FParticleSystem::StaticGetClass();
    // Each entry names a group, a resource, the address of the member that receives it and the
    // class expected. The members are read in EventJobDone, where each may still be null and is
    // checked before use.
    const JobEntry entries[] = {
        {"SteamBoiler", "SteamBoilerModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "SteamBoilerDesc", &m_pDescription, nullptr},
        {"SteamBoiler", "SteamBoilerBubblingSample", reinterpret_cast<FObject**>(&m_BubblingSound.Sound),
         FSample::StaticGetClass()},
        {"PartsCommon", "SteamPipeDefaultSteamPSys", reinterpret_cast<FObject**>(&m_pParticleSystem), psys},
        {"SteamBoiler", "SteamBoilerBubblePSys", reinterpret_cast<FObject**>(&m_Bubble.System), psys},
        {"SteamBoiler", "SteamBoilerBlowPipePSys", reinterpret_cast<FObject**>(&m_Blow.System), psys},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

// Destroyed has normally taken the particle systems out of the level by now; what remains is to
// give up the counted pointers. The effects go through ReleaseEffect because their emitters must
// be destroyed as well as released.
ZBWiiSteamBoiler::~ZBWiiSteamBoiler() {
    FtSafeRelease(m_BubblingSound.Sound);
    FtSafeRelease(m_pSkeleton);
    FtSafeRelease(m_pFireValue);
    for (ZBWiiSystemValue::ShapeData*& data : m_apFireData) FtSafeRelease(data);
    for (ZBWiiSystemValue::CircleShape*& circle : m_apFireCircles) FtSafeRelease(circle);
    zbwiisteamboiler::ReleaseEffect(m_Bubble);
    zbwiisteamboiler::ReleaseEffect(m_Blow);
    FtSafeRelease(m_pEffectLevel);
}

void ZBWiiSteamBoiler::Serialize(FArchive& archive) { ZBWiiSteamPipeBase::Serialize(archive); }
void ZBWiiSteamBoiler::PostLoad() { ZBWiiSteamPipeBase::PostLoad(); }
void ZBWiiSteamBoiler::Spawned() { ZBWiiSteamPipeBase::Spawned(); }

// ---- build ---------------------------------------------------------------------------

void ZBWiiSteamBoiler::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiisteamboiler;
    using S = ZBWiiSkeletalDevice;
    ZBWiiSteamPipeBase::EventJobDone(sender, arguments);
    // The boiler builds itself once.
    if (m_pFireValue) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    FtSafeRelease(m_pSkeleton);
    m_pSkeleton = S::CopySkeleton(instance);
    // The needle's rest pose is read only when the skeleton has a "Joint" tag; otherwise it stays
    // identity and Tick turns the needle from there. A bone index below 0 makes Tick leave the
    // needle alone.
    if (m_pSkeleton) {
        m_iRootBone = S::FindBone(m_pSkeleton, "RootBone");
        m_iArrowBone = S::FindBone(m_pSkeleton, "ArrowBone");
        if (m_pSkeleton->FindBoneTag(FName("Joint")) >= 0) m_ArrowRest = S::BoneLocal(m_pSkeleton, m_iArrowBone);
    }
    // Every body stays where it is: the boiler is a fixed part, and the
    // needle is posed by the boiler, not by the physics.
    FSkeletalModel* model = S::ModelOf(this);
    if (instance && model && model->GetPhysicsSetup()) {
        if (FPhysicsSetup* setup = S::CopyPhysicsSetup(model, -1)) {
            S::GiveSetup(instance, setup);
            // Gives up the reference that came with the copy, after the instance has been handed
            // the setup.
            setup->Release();
        }
    }

    // The fire reaches the boiler at its two fire tags and its origin.
    m_pFireValue = new (this, FName::NONE, FName::NONE, kValueFlags) ZBWiiFireValue();
    m_pFireValue->SetSystemName(FName("FireSystem"));
    AddSystemValue(FName("FireSystem"), m_pFireValue);
    // The null name gives the middle circle no tag, so it sits at the boiler's origin. A tag that
    // the model lacks falls back to the same place.
    const char* const fireTags[FIRE_CIRCLES] = {"FireTag1", nullptr, "FireTag2"};
    for (int i = 0; i < FIRE_CIRCLES; i++) {
        const int tag = fireTags[i] ? FindTag(FName(fireTags[i])) : -1;
        // Kept relative to the boiler; Start multiplies it by the boiler's transform, so the
        // circles follow wherever the part was placed.
        m_aFireTransforms[i] = tag >= 0 ? GetTagTransform(tag) : FMatrix4::IDENTITY;
        m_apFireCircles[i] = new ZBWiiSystemValue::CircleShape();
        m_apFireCircles[i]->SetRadius(FIRE_RADIUS);
        // The array is typed as the base ShapeData, but each element is a ZBWiiFireValue::Data.
        // Heat and ClearFire cast back on that promise, so no other kind of data may be stored
        // here.
        m_apFireData[i] = new ZBWiiFireValue::Data();
        m_apFireCircles[i]->SetShapeData(m_apFireData[i]);
        m_apFireCircles[i]->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        m_pFireValue->AddReceiverShape(m_apFireCircles[i]);
    }

    m_iLogicOutTag = FindTag(FName("LogicOut"));
    if (AddLogicValue(this, kLogicValueFlags)) AddLogicOutShape(this, m_iLogicOutTag);

    FLevel* level = GetLevel();
    BuildEffect(m_Bubble, "SteamBoilerBubbleEmitter", level);
    BuildEffect(m_Blow, "SteamBoilerBlowPipeEmitter", level);
    if (level) {
        if (m_Bubble.System) level->AddParticleSystem(m_Bubble.System);
        if (m_Blow.System) level->AddParticleSystem(m_Blow.System);
        // Keeps hold of the very level the systems were added to, so that Destroyed can remove
        // them from it whatever GetLevel returns by then.
        FtReplaceCounted(m_pEffectLevel, level);
    }

    FModel* drawn = GetModel();
    // A part that is not found stays -1, and ShowFrame then does nothing for that frame.
    for (int i = 0; i < FRAMES; i++) m_aiFrameParts[i] = drawn ? drawn->FindPart(0, FName(kFrameParts[i])) : -1;
    // All later frames are hidden before frame 0 is shown, whatever visibility the model came
    // with. From here on one frame is visible at a time.
    for (int i = 1; i < FRAMES; i++) ShowFrame(i, false);
    ShowFrame(0, true);
    m_iFrame = 0;
    m_fFrameTimer = 0.0f;

    const int32_t bracket = drawn ? drawn->FindPart(0, FName("SteamBoilerBracket")) : -1;
    m_MountPart = -1;
    const int steam = FindTag(FName("Steam"));
    // The slot has to exist before UpdatePartVisibility below, which reaches the bracket through
    // SetPipeStatic.
    AddPipeSlot(steam, bracket);
    AddPipeSlotTransform(steam >= 0 ? GetTagTransform(steam) : FMatrix4::IDENTITY);
    if (m_pSteamValue) {
        m_pSteamValue->SetDiameter(STEAM_DIAMETER);
        m_pSteamValue->SetVolume(STEAM_VOLUME);
    }
    m_BubblingSound.PlayFlags |= kLooping;
    UpdatePartVisibility();
    UpdateModelInstance();
}

// A frame outside 0 to 3, a missing instance or a part that was not found is ignored, so callers
// need no checks of their own.
void ZBWiiSteamBoiler::ShowFrame(int frame, bool shown) {
    FModelInstance* instance = GetModelInstance();
    const int32_t index = frame >= 0 && frame < FRAMES ? m_aiFrameParts[frame] : -1;
    FModelInstance::Part* part = instance && index >= 0 ? instance->GetPart(0, index) : nullptr;
    if (!part) return;
    if (shown) {
        part->RaisePartFlags(MODEL_PART_SHOWN);
    } else {
        part->ClearPartFlags(MODEL_PART_SHOWN);
    }
}

// ---- the static chain ----------------------------------------------------------------

int ZBWiiSteamBoiler::IsPipeStatic() { return 1; }

void ZBWiiSteamBoiler::SetPipeStatic(int on) {
    ZBWiiSteamPipeBase::SetPipeStatic(on);
    // The base receives the caller's flag, but the brackets are updated with 1 in either case, in
    // keeping with IsPipeStatic.
    UpdateBracketVisibility(1);
}

// Goes from the connect slot to the pipe slot, from there to its bracket part, and reads the shown
// flag on the current instance. If a link of that chain is missing the answer is 0.
int ZBWiiSteamBoiler::IsBracketVisible(int slot) {
    const int k = FindPipeSlot(slot);
    const int32_t bracket = GetBracketPart(k);
    FModelInstance* instance = GetModelInstance();
    FModelInstance::Part* part = instance && bracket >= 0 ? instance->GetPart(0, bracket) : nullptr;
    return part && (part->GetPartFlags() & MODEL_PART_SHOWN) ? 1 : 0;
}

// ---- the run -------------------------------------------------------------------------

float ZBWiiSteamBoiler::Heat(int i) const {
    const ZBWiiSystemValue::ShapeData* data = m_apFireData[i];
    const float heat = data ? static_cast<const ZBWiiFireValue::Data*>(data)->Heat : 0.0f;
    // A heat that is no number warms nothing.
    return std::isfinite(heat) ? heat : 0.0f;
}

// Clears both halves of a hit, the heat and the reached flag, since Tick tests the flag first and
// then adds the heats. Start calls it so that nothing left from earlier counts in the first step,
// and Tick calls it once the fire is used up.
void ZBWiiSteamBoiler::ClearFire() {
    for (int i = 0; i < FIRE_CIRCLES; i++) {
        if (m_apFireData[i]) static_cast<ZBWiiFireValue::Data*>(m_apFireData[i])->Heat = 0.0f;
        if (m_apFireCircles[i]) m_apFireCircles[i]->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    }
}

void ZBWiiSteamBoiler::StopBubbling() {
    FSoundDevice* sound = GetSoundDevice();
    // Playing returns true only with a device present, so the pointer needs no further check here.
    if (zbwiisteamboiler::Playing(sound, m_BubblingSound)) sound->StopSound(m_BubblingSound.Voice);
    m_BubblingSound.Voice = -1;
}

void ZBWiiSteamBoiler::Start() {
    ZBWiiSteamPipeBase::Start();
    if (ZBWiiSkeletalDevice::InstanceOf(this) && GetPhysicsDevice()) ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    ClearFire();
    // The transform must be current before the circles are multiplied by it, or they would be
    // placed where the boiler used to be.
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    for (int i = 0; i < FIRE_CIRCLES; i++) {
        if (m_apFireCircles[i]) m_apFireCircles[i]->SetTransform(m_aFireTransforms[i] * GetTransform());
    }
    // The saved offset is added to the position without any rotation. With the boiler at (4, 2, 0)
    // and an offset of (0, 0.5, 0) the emitter goes to (4, 2.5, 0).
    for (Effect* effect : {&m_Bubble, &m_Blow}) {
        if (!effect->Emitter) continue;
        const FVector3& at = GetPosition();
        effect->Emitter->SetPosition(FVector3(at.x + effect->Offset.x, at.y + effect->Offset.y, at.z + effect->Offset.z));
        effect->Emitter->Disable();
    }
    m_fPressure = 0.0f;
    m_fJitterTimer = 0.0f;
    m_fJitterAngle = 0.0f;
    if (m_pSteamValue) m_pSteamValue->Pressure = 0.0f;
}

void ZBWiiSteamBoiler::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiisteamboiler;
    ZBWiiSteamPipeBase::Tick(dt, input, renderStep);
    // A hidden boiler skips the whole step: its pressure does not fall, and neither its steam
    // value nor its receivers are touched.
    if (!IsVisible()) return;
    // The loss is a fraction per tick, not per second, so the heat sets a balance point. At a dt
    // of 1/60 a heat of 0.3 adds 0.1 per step and settles near 0.1 / 0.0022 = 45, short of the
    // bubbles; a heat of 1.25 would settle near 189 and is held at 100.
    m_fPressure *= DECAY;
    // The outputs go low first and are raised again below only when fire and pressure both hold.
    // They therefore drop in the very step the fire is gone, even while the pressure is still
    // high.
    ZBWiiPartBehaviours::ClearLogicPulse(this, this);
    // Written as a negated comparison so that a pressure that is no number is reset to 0 along
    // with negative ones.
    if (!(m_fPressure >= 0.0f)) m_fPressure = 0.0f;
    FSoundDevice* sound = GetSoundDevice();
    bool fired = false;
    for (ZBWiiSystemValue::CircleShape* circle : m_apFireCircles) {
        fired = fired || (circle && (circle->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED));
    }
    if (fired) {
        // The cap applies to the sum, so three circles at 0.5 each count as 1.25 and not 1.5.
        const float heat = std::fmin(Heat(0) + Heat(1) + Heat(2), MAX_HEAT);
        m_fPressure = std::fmin(m_fPressure + dt * HEATING * heat, MAX_PRESSURE);
        if (m_fPressure > BUBBLE_PRESSURE) {
            // The emitter's enabled state serves as the memory of having crossed the threshold, so
            // the sound is started once at the crossing and not in each step above it.
            if (m_Bubble.Emitter && !m_Bubble.Emitter->IsEnabled()) {
                m_Bubble.Emitter->Enable(1);
                if (sound && !Playing(sound, m_BubblingSound)) {
                    const int voice = sound->PlaySound(m_BubblingSound.Sound, uint32_t(m_BubblingSound.PlayFlags),
                                                       FSoundDevice::CHANNEL_ANY, -1);
                    m_BubblingSound.Voice = voice >= 0 ? voice : -1;
                    // Starts silent; the block below sets the real volume in the same step, so the
                    // loop does not begin with a burst at full level.
                    if (voice >= 0) sound->SetVolume(voice, 0.0f);
                }
            }
            ZBWiiPartBehaviours::RaiseLogicPulse(this, 0);
        }
        if (Playing(sound, m_BubblingSound)) {
            ZBWiiGame* game = GetGame();
            const float fx = game ? game->GetEffectsVolume() : 1.0f;
            // The clamp keeps the volume from going negative when fire is present but the pressure
            // has slipped below 50. At 75 the factor is (75 - 50) / 50 = 0.5, giving 0.2 x 0.5 =
            // 0.1 before the two user and sample volumes; at 100 it gives 0.2.
            const float p = std::fmin(std::fmax(m_fPressure, BUBBLE_PRESSURE), MAX_PRESSURE);
            sound->SetVolume(m_BubblingSound.Voice, BUBBLE_VOLUME * ((p - BUBBLE_PRESSURE) / BUBBLE_PRESSURE) * fx *
                                                        m_BubblingSound.Volume);
        }
        if (m_fPressure > BLOW_PRESSURE && m_Blow.Emitter && !m_Blow.Emitter->IsEnabled()) m_Blow.Emitter->Enable(1);
    } else {
        // Bubbles, sound and jet are switched off only without fire and below their threshold.
        // Once the fire stops they carry on until the pressure has decayed past 50 or 75, and the
        // sound keeps its last volume meanwhile.
        if (m_fPressure < BUBBLE_PRESSURE && m_Bubble.Emitter && m_Bubble.Emitter->IsEnabled()) {
            m_Bubble.Emitter->Disable();
            StopBubbling();
        }
        if (m_fPressure < BLOW_PRESSURE && m_Blow.Emitter && m_Blow.Emitter->IsEnabled()) m_Blow.Emitter->Disable();
    }
    // The exact comparison works because fmin above returns the constant itself when it caps.
    // Decay takes 100 to 99.78 at the start of each step, so only a fire that makes up the loss in
    // the same step keeps the needle shaking.
    if (m_fPressure == MAX_PRESSURE) {
        m_fJitterTimer -= dt;
        if (m_fJitterTimer < 0.0f) {
            m_fJitterTimer = JITTER_INTERVAL;
            // Maps a random number from the range 0 to 1 onto -1 to 1, so the shake goes to both
            // sides. The angle is held until the next interval.
            m_fJitterAngle = JITTER * (2.0f * FtFRand() - 1.0f);
        }
    }
    if (m_pSteamValue) {
        // The steam system never hands back a pressure that is no number;
        // should one be there, the boiler's own takes its place.
        if (!std::isfinite(m_pSteamValue->Pressure)) m_pSteamValue->Pressure = m_fPressure;
        // Closes a quarter of the gap per step: with the boiler at 80 and the steam at 40 it
        // becomes 40 + 0.25 x 40 = 50. If the steam is the higher one, the same line pulls it
        // down.
        m_pSteamValue->Pressure += STEAM_SHARE * (m_fPressure - m_pSteamValue->Pressure);
    }
    // The fire has been used for this step. Left in place, the flags and heat would count again in
    // the next step even with the flame gone.
    ClearFire();
    if (m_fPressure > BUBBLE_PRESSURE && m_pSteamValue && m_pSteamValue->Pressure > 0.0f) {
        // Counts ticks weighted by pressure, not seconds. At 100 each tick adds 1 and a frame
        // lasts 4 ticks; at 60 each adds 0.6 and it takes 7.
        m_fFrameTimer += m_fPressure / MAX_PRESSURE;
    }
    if (m_iArrowBone >= 0) {
        if (FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this)) {
            FMatrix4 turn;
            // 1.8 degrees per unit makes a half turn at 100 and a quarter turn at 50. The turn is
            // combined with the rest pose each time, so the angle is absolute and does not build
            // up.
            FtMatrixRotationZ(&turn, m_fJitterAngle - kPi * 1.8f * m_fPressure / 180.0f);
            ZBWiiSkeletalDevice::SetBoneLocal(skeleton, m_iArrowBone, turn * m_ArrowRest);
        }
    }
}

void ZBWiiSteamBoiler::PreDraw(const unsigned long long& frame) {
    ZBWiiSteamPipeBase::PreDraw(frame);
    // The timer starts again from 0 rather than keeping the excess, so at most one frame passes
    // per draw however many ticks came before it.
    if (m_pSteamValue && m_pSteamValue->Pressure > 0.0f && m_fFrameTimer >= FRAME_STEP) {
        ShowFrame(m_iFrame, false);
        m_iFrame = (m_iFrame + 1) % FRAMES;
        ShowFrame(m_iFrame, true);
        m_fFrameTimer = 0.0f;
    }
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

void ZBWiiSteamBoiler::Stop() {
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    StopBubbling();
    if (m_Bubble.Emitter) m_Bubble.Emitter->Disable();
    if (m_Blow.Emitter) m_Blow.Emitter->Disable();
    if (m_Blow.System) {
        FLevel* level = GetLevel();
        m_Blow.System->DestroyAllParticles(level ? level->GetClusterIndex() : 0);
    }
    ZBWiiPartBehaviours::ClearLogicPulse(this, this);
    // The order matters when the boiler is already on frame 0: hiding after showing would leave
    // the body without a visible part.
    ShowFrame(m_iFrame, false);
    m_iFrame = 0;
    ShowFrame(0, true);
    m_fFrameTimer = 0.0f;
    ZBWiiSteamPipeBase::Stop();
}

// ---- placement and life --------------------------------------------------------------

void ZBWiiSteamBoiler::Show(int show) {
    ZBWiiSteamPipeBase::Show(show);
    if (!show) DisconnectSlotsNamed(FName("SteamSystem"));
}

void ZBWiiSteamBoiler::Destroyed() {
    // The systems are taken out of the level while it is still held; the reference is released
    // right after.
    if (m_pEffectLevel) {
        if (m_Bubble.System) m_pEffectLevel->RemoveParticleSystem(m_Bubble.System);
        if (m_Blow.System) m_pEffectLevel->RemoveParticleSystem(m_Blow.System);
    }
    FtSafeRelease(m_pEffectLevel);
    StopBubbling();
    const FName logic("Logic");
    // Wires on "Logic" slots are destroyed with the boiler, whereas steam pipes are only
    // disconnected below. The slot count is read anew on each pass because destroying a partner
    // can change the slots.
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = GetConnectSlotPart(i);
        if (partner && GetConnectSlotSystem(i) == logic) partner->Destroy(0);
    }
    DisconnectSlotsNamed(logic);
    DisconnectSlotsNamed(FName("SteamSystem"));
    ZBWiiSteamPipeBase::Destroyed();
}

void ZBWiiSteamBoiler::Customize(const FName& name, const CustomizeValue& value) {
    // Other names are ignored and are not passed to the base.
    if (name == FName("Loose")) CustomizeLoose(value.Value);
}

int32_t ZBWiiSteamBoiler::GetCustomizeValue(const FName& name) {
    return name == FName("Loose") && IsLoose() ? 1 : 0;
}

int ZBWiiSteamBoiler::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    const int joined = ZBWiiSteamPipeBase::Connect(slot, partnerSlot, partner, state);
    if (joined && NeedNewLogicOut(this)) AddLogicOutShape(this, m_iLogicOutTag);
    return joined;
}

int ZBWiiSteamBoiler::Disconnect(int slot) { return ZBWiiSteamPipeBase::Disconnect(slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiSteamBoiler::Export(FArchive* archive) {
    ZBWiiSteamPipeBase::Export(archive);
    // The logic information follows the base's record, and Import reads the two in the same order.
    // A null archive skips this part, and the result is 1 either way.
    if (archive) ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiSteamBoiler::Import(FArchive* archive) {
    ZBWiiSteamPipeBase::Import(archive);
    if (archive) ImportLogicShapeInfo(this, archive, m_iLogicOutTag, -1, -1, -1);
    return 1;
}
