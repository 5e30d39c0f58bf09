/*
 * Runs the collectable token as a small state machine shared between the physics callback and the
 * tick. The constructor queues the assets, EventJobDone sets up the logic output and a disabled
 * emitter clone once they have arrived, and Trigger merely moves a waiting token to collected.
 * Tick does the rest: one tick hides the token, takes it out of physics and raises the output, and
 * the following one switches the emitter off and calls CheckProfileProgress. m_iState ties these
 * steps together and is what Serialize adds to the base's snapshot, while Stop and Destroyed end
 * the sound and the emission.
 */
#include "game/parts/zbwiibonusobject.h"

#include <algorithm>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/shader.h"
#include "engine/math/matrix4.h"
#include "engine/math/random.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/core/refcount.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"

namespace zbwiibonusobject {
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr int32_t kColorCount = 5;
// The part the colour shader goes to.
constexpr int32_t kColorPart = 0;
// The players a speaker can belong to.
constexpr int32_t kPlayers = 4;
}  // namespace zbwiibonusobject

FIMPLEMENT_CLASS(ZBWiiBonusObject, ZBWiiPart)

ZBWiiBonusObject::ZBWiiBonusObject()
    : m_iState(STATE_WAITING),
      m_iBonusIndex(-1),
      m_grCollectSample(),
      m_iColor(4),
      m_uCollectorMask(0),
      m_pParticleSystem(nullptr),
      m_pCollectEmitter(nullptr),
      m_fEffectTimer(0.0f),
      m_fSpinPhase(FtFRand(zbwiibonusobject::kTwoPi)),
      m_iLogicOutTag(-1),
      m_pParticleLevel(nullptr) {
    ZBWiiSignalSteps::Construct(this, FVector3(0.7f, 0.7f, 1.0f));
    GetHighlight().Offset = FVector3(0.0f, 0.0f, 0.0f);
    // Unlike the other signal parts the token keeps its highlighter in a run.
    RaisePartFlags(PART_HIGHLIGHT_ALWAYS);
    // Ticking in the editor lets the token turn there as well, so Tick itself has to hold back the
    // collection outside a run.
    RaiseEntityFlags(FLAG_STATIC | FLAG_TICK_EDITOR | FLAG_TICK_PAUSE | FLAG_TICK_RUN);
    RaiseEntityPhysicsFlags(PHYSICS_TRIGGER);
    SetRotationGridSize(0.0f);
    // Each entry hands the job the address of a member to fill, so both pointers stay null until
    // the job has delivered them; the code using the particle system checks for that.
    const JobEntry extra[] = {
        {"BonusObject", "BonusObjectCollectSample", reinterpret_cast<FObject**>(&m_grCollectSample.Sound),
         FSample::StaticGetClass()},
        {"BonusObject", "BonusObjectCollectPSys", reinterpret_cast<FObject**>(&m_pParticleSystem),
         FParticleSystem::StaticGetClass()},
    };
    QueuePartJob("BonusObject", extra);
}

ZBWiiBonusObject::~ZBWiiBonusObject() {
    FtSafeRelease(m_grCollectSample.Sound);
    // The clone has to be destroyed while the system is still held, and under the system's lock;
    // only then are the two references dropped.
    if (m_pCollectEmitter && m_pParticleSystem) {
        FLocked lock(m_pParticleSystem);
        m_pParticleSystem->DestroyEmitter(m_pCollectEmitter);
    }
    FtSafeRelease(m_pCollectEmitter);
    FtSafeRelease(m_pParticleSystem);
    FtSafeRelease(m_pParticleLevel);
}

// ---- completion ----------------------------------------------------------------------

void ZBWiiBonusObject::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiibonusobject;
    ZBWiiPart::EventJobDone(sender, arguments);
    if (!ZBWiiSignalSteps::Complete(this, this)) return;
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    AddLogicOutShape(this, m_iLogicOutTag);
    if (m_pParticleSystem) {
        FLevel* level = GetLevel();
        {
            FLocked lock(m_pParticleSystem);
            m_pCollectEmitter = m_pParticleSystem->CloneEmitter(FName("BonusObjectCollectEmitter"), FName::NONE,
                                                                level ? level->GetClusterIndex() : 0);
            if (m_pCollectEmitter) {
                // This reference belongs to m_pCollectEmitter and is given back in the destructor.
                // The clone is disabled at once so that nothing is emitted before the token is
                // collected.
                m_pCollectEmitter->AddRef();
                m_pCollectEmitter->Disable();
            }
        }
        if (level) {
            level->AddParticleSystem(m_pParticleSystem);
            // The level is remembered and counted because Destroyed must take the system out of
            // the same level it was added to here.
            FtReplaceCounted(m_pParticleLevel, level);
        }
    }
    UpdateColorShader(m_iColor, kColorPart);
}

// ---- collection ----------------------------------------------------------------------

void ZBWiiBonusObject::PlayCollect(int32_t speaker) {
    FSoundDevice* sound = GetSoundDevice();
    if (!sound) return;
    const int voice =
        sound->PlaySound(m_grCollectSample.Sound, uint32_t(m_grCollectSample.PlayFlags), FSoundDevice::CHANNEL_ANY, speaker);
    // A voice on a remote gets the sample's plain volume and is not kept in
    // m_grCollectSample.Voice. Only the television's voice is stored there, scaled by the effects
    // volume and placed at the token.
    if (speaker >= 0) {
        if (voice >= 0) sound->SetVolume(voice, m_grCollectSample.Volume);
        return;
    }
    m_grCollectSample.Voice = voice >= 0 ? voice : -1;
    if (voice >= 0) {
        sound->SetVolume(voice, m_grCollectSample.Volume * ZBWiiActionSound::EffectsVolume(this));
        sound->SetSoundPosition(voice, GetPosition());
    }
}

void ZBWiiBonusObject::Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) {
    using namespace zbwiibonusobject;
    ZBWiiPart::Trigger(sender, trigger);
    // Only a body that stays beyond the step it arrived in collects.
    if (!trigger || trigger->State != 2) return;
    // Only a waiting token changes state, so further contacts cannot restart an effect that is
    // under way or done. Hiding the token and removing its body are left to Tick.
    if (m_iState == STATE_WAITING) m_iState = STATE_COLLECTED;
    if (!GetSoundDevice()) return;
    // Cleared first, so a collector that is not a part, or a part nobody operates, leaves the mask
    // at 0 instead of an earlier player's bit.
    m_uCollectorMask = 0;
    FEntity* other = trigger->pOther;
    if (other && other->IsKindOf(ZBWiiPart::StaticGetClass())) {
        ZBWiiPart* collector = static_cast<ZBWiiPart*>(other);
        const Interactive& operation = collector->GetInteractive();
        if (collector->GetPartFlags() & PART_OPERATED) {
            m_uCollectorMask = operation.PlayerBit;
            // With UserIndex 2 the sample plays on speaker 2 and then again on the television
            // below; an index outside 0 to 3 gives the television alone.
            if (operation.UserIndex >= 0 && operation.UserIndex < kPlayers) PlayCollect(operation.UserIndex);
        }
    }
    PlayCollect(-1);
}

void ZBWiiBonusObject::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiibonusobject;
    ZBWiiPart::Tick(dt, input, renderStep);
    // A NaN added to m_fSpinPhase would stay there for good, so a non-finite or negative step
    // counts as no time at all.
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    FLevel* level = GetLevel();
    const bool running = level && !level->IsEditor();
    if (IsVisible()) {
        if (m_iState == STATE_WAITING) {
            // One phase drives both movements, so the token rises and sinks once per turn, which
            // takes 2 pi / 1.25, about 5 seconds. At a quarter turn the sine is 1 and the lift is
            // the full 0.1. Wrapping at a full turn causes no jump, since rotation and sine both
            // repeat there.
            m_fSpinPhase = std::fmod(m_fSpinPhase + SPIN_SPEED * dt, kTwoPi);
            FMatrix4 turn, lift, model;
            FtMatrixRotationY(&turn, m_fSpinPhase);
            FtMatrixTranslation(&lift, 0.0f, BOB_HEIGHT * std::sin(m_fSpinPhase), 0.0f);
            FtMatrixMultiply(&model, &turn, &lift);
            SetModelOffset(model);
        }
        // In the editor, or without a level, the token only turns; a collected state waits here
        // without effect.
        if (!running) return;
        if (m_iState == STATE_COLLECTED) {
            if (m_pCollectEmitter) {
                m_pCollectEmitter->SetPosition(GetPosition());
                m_pCollectEmitter->Enable(1);
            }
            if (FPhysicsDevice* physics = GetPhysicsDevice()) physics->RemoveEntity(this);
            ClearEntityFlags(FLAG_VISIBLE);
            m_fEffectTimer = 0.0f;
            m_iState = STATE_EFFECT;
            // Players set on the token itself take precedence over the collector: with the setting
            // at 0 and a collector bit of 2 the mask is 2, with the setting at 5 it is 5 whoever
            // collected it.
            const uint32_t mask = GetPartInteractiveFlags() ? GetPartInteractiveFlags() : m_uCollectorMask;
            ZBWiiSignalSteps::SetOutputs(this, true, mask);
            // The profile is told at the next tick.
            return;
        }
        if (m_iState != STATE_EFFECT) return;
    }
    if (m_iState != STATE_EFFECT) return;
    m_fEffectTimer += dt;
    // The timer was set to 0 when the effect began, so a single addition already reaches dt, even
    // when dt is 0. The effect state therefore ends on the first tick that gets here, and moving
    // to STATE_DONE keeps the profile from being told twice.
    if (m_fEffectTimer >= dt) {
        if (m_pCollectEmitter) m_pCollectEmitter->Disable();
        m_iState = STATE_DONE;
        CheckProfileProgress();
    }
}

void ZBWiiBonusObject::CheckProfileProgress() {
    ZBWiiGame* game = GetGame();
    if (!game) return;
    ZBWiiProfile* profile = game->GetActiveProfile();
    ZBWiiAwards* awards = game->GetAwards();
    // A help level is settled entirely in this branch: the early return keeps it away from the
    // chapter progress and the play mode's count.
    if (game->GetHelpLevel()) {
        if (profile) {
            FLocked locked(profile->GetMutex());
            profile->SetVariousProgressValue(HELP_BONUS_PROGRESS,
                                             profile->GetVariousProgressValue(HELP_BONUS_PROGRESS) + 1);
            FClass* shown = game->GetHelpClass();
            std::vector<ZBWiiProfile::BonusClass>& classes = profile->EditData().BonusClasses;
            // The counter above rises with each collection, but a class is listed once: collecting
            // twice in the same help level adds 2 to the counter and one entry to the list. A null
            // class adds no entry.
            const bool listed = std::any_of(classes.begin(), classes.end(),
                                            [shown](const ZBWiiProfile::BonusClass& c) { return c.Class == shown; });
            if (shown && !listed) {
                ZBWiiProfile::BonusClass entry;
                entry.Class = shown;
                entry.Name = shown->GetName();
                classes.push_back(entry);
            }
        }
        if (awards) awards->CheckCondition(HELP_BONUS_AWARD);
        return;
    }
    FLevel* level = GetLevel();
    VURorAvuveDezi* info = nullptr;
    if (level) {
        // Only the first object the iterator yields is looked at; a level without one skips the
        // chapter part but still reaches the play mode's count.
        FLevel::Iterator it = level->Begin(VURorAvuveDezi::StaticGetClass(), 0xFFFFFFFFu);
        if (it) info = static_cast<VURorAvuveDezi*>(*it);
    }
    ZBWiiMode* mode = game->GetCurrentMode();
    if (info && info->GetLevelSlot() == -1) {
        if (profile) {
            const ZBWiiLevelSlotInfo* slot = game->GetCurrentLevelSlotInfo();
            const int pack = ZBWiiProfile::GetCurrentPackIdx(mode);
            // The lock covers the progress lookup as well as the changes, and it ends with this
            // block, so the award below is checked after the counter has risen and without the
            // mutex held here.
            FLocked locked(profile->GetMutex());
            ZBWiiProfile::LevelProgress* progress =
                slot ? profile->GetLevelProgress(pack, slot->chapterIndex, slot->levelIndex) : nullptr;
            // The list holds bytes, so only the low eight bits are kept: token 3 is stored as 3,
            // and the unset index -1 as 255. A number already listed or a full list adds nothing,
            // though the chapter counter still rises.
            const uint8_t number = uint8_t(m_iBonusIndex & 0xFF);
            if (progress && progress->Bonus.size() < ZBWiiProfile::MAX_BONUS_IDS &&
                std::find(progress->Bonus.begin(), progress->Bonus.end(), number) == progress->Bonus.end()) {
                progress->Bonus.push_back(number);
            }
            profile->SetVariousProgressValue(CHAPTER_BONUS_PROGRESS,
                                             profile->GetVariousProgressValue(CHAPTER_BONUS_PROGRESS) + 1);
        }
        if (awards) awards->CheckCondition(CHAPTER_BONUS_AWARD);
    }
    if (mode && mode->IsKindOf(ZBWiiPlayMode::StaticGetClass())) static_cast<ZBWiiPlayMode*>(mode)->AddBonus();
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiBonusObject::Stop() {
    // Nothing here sets m_iState back; a token that was collected returns to waiting only when
    // Serialize loads a state saying so.
    ZBWiiPart::Stop();
    ZBWiiActionSound::Stop(this, m_grCollectSample);
    if (m_pCollectEmitter) m_pCollectEmitter->Disable();
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
}

void ZBWiiBonusObject::Destroyed() {
    if (m_pParticleSystem) {
        // The emitter goes off before the particles are destroyed, so that it does not supply new
        // ones in between.
        if (m_pCollectEmitter) m_pCollectEmitter->Disable();
        FLevel* level = GetLevel();
        m_pParticleSystem->DestroyAllParticles(level ? level->GetClusterIndex() : 0);
        if (m_pParticleLevel) m_pParticleLevel->RemoveParticleSystem(m_pParticleSystem);
    }
    FtSafeRelease(m_pParticleLevel);
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiActionSound::Stop(this, m_grCollectSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiBonusObject::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << m_iState;
        return;
    }
    if (archive.IsFailed()) return;
    // Read into a local first, so that a failed read or a value such as 0 or 5 leaves the present
    // state alone.
    int32_t state = 0;
    archive >> state;
    // A state the token does not know is ignored.
    if (!archive.IsFailed() && state >= STATE_WAITING && state <= STATE_DONE) m_iState = state;
}

// ---- settings, slots, records ------------------------------------------------------------

void ZBWiiBonusObject::Customize(const FName& name, const CustomizeValue& value) {
    using namespace zbwiibonusobject;
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value, kColorCount);
        UpdateColorShader(m_iColor, kColorPart);
    }
}

int32_t ZBWiiBonusObject::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    if (name == FName("Color")) return m_iColor;
    return 0;
}

int ZBWiiBonusObject::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiBonusObject::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

int ZBWiiBonusObject::Export(FArchive* archive) {
    // Colour and players go between head and tail as one byte each; Import reads them in this
    // order, so a change here needs the same change there.
    if (!ZBWiiSignalSteps::ExportRecordHead(this, archive)) return 0;
    *archive << uint8_t(m_iColor) << uint8_t(GetPartInteractiveFlags());
    return ZBWiiSignalSteps::ExportRecordTail(this, archive);
}

// The part flag 0x4 the base record sets is kept: the token shows its
// highlighter while the level runs.
int ZBWiiBonusObject::Import(FArchive* archive) {
    using namespace zbwiibonusobject;
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint8_t color = 0, players = 0;
    *archive >> color >> players;
    if (archive->IsFailed()) return 0;
    ZBWiiSignalSteps::ImportRecordTail(this, this, archive, m_iLogicOutTag, ZBWiiSignalSteps::SKIP,
                                       ZBWiiSignalSteps::SKIP, ZBWiiSignalSteps::SKIP);
    if (archive->IsFailed()) return 0;
    // The token's colour and players are set only after the tail has been read too, so a record
    // that breaks off earlier leaves both as they were.
    m_iColor = ZBWiiPartBehaviours::ReduceColor(color, kColorCount);
    SetPartInteractiveFlags(players);
    UpdateColorShader(m_iColor, kColorPart);
    return 1;
}
