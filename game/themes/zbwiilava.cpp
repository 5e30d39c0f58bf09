/*
 * Runs the lava landscape with its scripted scenes and its panel puzzle. The constructor queues
 * the resources into member slots, EventJobDone hooks and binds what arrived, and Spawned gives
 * the props their entities. From then on Tick decides what plays and PreDraw poses and shows it,
 * with each prop's Playing flag as the link between them. EventDead clears that flag when a
 * scene's clip ends and sets the next pause. PickThemePart moves the puzzle from open to failed or
 * solved, and Tick reopens it after a failure.
 */
#include "game/themes/zbwiilava.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "engine/app/level.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/quaternion.h"
#include "engine/math/ray.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"
#include "game/app/zbwiigame.h"
#include "game/themes/zbwiithemeprops.h"
#include "game/themes/zbwiithemerandom.h"

FIMPLEMENT_CLASS(ZBWiiLava, ZBWiiTheme)

namespace zbwiilava {

using namespace zbwiithemeprops;

const ZBWiiTheme::Environment kEnvironment = {ZBWiiLava::THEME,
                                              5.0f,
                                              480.0f,
                                              {0.8f, 0.5f, 0.2f, 1.0f},
                                              {0.5f, 0.2f, 0.2f, 1.0f},
                                              {1.0f, 0.8f, 0.8f, 1.0f}};
constexpr float kTwoPi = 6.2831855f;
// The U-boat's window flashes: three windows of half a second, a quarter of
// its texture each twentieth of a second, forwards and back.
struct Flash {
    // Both are seconds of the U-boat's clip time, not of the theme clock.
    float Start, End;
};
constexpr Flash kFlashes[3] = {{5.4f, 5.9f}, {24.3f, 24.8f}, {29.4f, 29.9f}};
// Eight frames of 0.05 seconds, four forwards and four back, take 0.4 seconds. The rest of each
// half-second window shows the first quarter again.
constexpr float kFlashLength = 0.4f;
constexpr float kFlashFrame = 0.05f;
const FVector2 kQuarters[4] = {FVector2(0.0f, 0.0f), FVector2(0.5f, 0.0f), FVector2(0.0f, 0.5f),
                               FVector2(0.5f, 0.5f)};
// The U-boat's window part.
constexpr int kWindowPart = 1;
// The pause after a scene: 5 + (draw mod 10) seconds.
constexpr float kWaitBase = 5.0f;
constexpr int kWaitDraw = 10;
// One loaded emitter and up to two clones; emitter k follows bone k + 1.
constexpr int kDragonEmitters = 3;
const char* const kDragonEmitter = "FParticleEmitter06";

// The loader stores an FObject pointer through these slots, so the casts hold only while FObject
// sits at the very start of each of these classes.
FObject** Slot(FSkeletalAnimation** clip) { return reinterpret_cast<FObject**>(clip); }
FObject** Slot(FSkeletalModel** model) { return reinterpret_cast<FObject**>(model); }
FObject** Slot(FParticleSystem** system) { return reinterpret_cast<FObject**>(system); }
FObject** Slot(FShader** shader) { return reinterpret_cast<FObject**>(shader); }

// The angle in [0, 2 pi) before its sine or cosine is taken.
float Reduced(float angle) {
    // fmod keeps the sign of its input, so a negative rest is lifted by one turn: 7 gives about
    // 0.717, and -1 gives about 5.283.
    const float r = std::fmod(angle, kTwoPi);
    return r < 0.0f ? r + kTwoPi : r;
}

}  // namespace zbwiilava

ZBWiiLava::ZBWiiLava() : ZBWiiLava(ZBWiiGame::StaticGetThemeJob()) {}

ZBWiiLava::ZBWiiLava(FObjectLoader::Job* job)
    : ZBWiiTheme(job), m_iVulcanRiverPart(-1), m_iLavaPart(-1), m_iRiverLeftPart(-1), m_fSceneWait(FIRST_WAIT),
      m_apUBoatAnimation{nullptr, nullptr}, m_apDragonAnimation{nullptr, nullptr}, m_iSceneStep(0),
      m_apHyroglyphShader{}, m_apEmissiveShader{}, m_apFailShader{}, m_apWinnerShader{}, m_iPuzzleState(PUZZLE_OPEN),
      m_fFlashTimer(FLASH_TIME), m_pPSys(nullptr) {
    using namespace zbwiilava;
    // From here the theme stays unconstructed and without ticks until EventJobDone raises both
    // flags. Without a job it returns early, with null resources and part indices of -1.
    m_aiPickSequence.SetGrow(1);
    ClearEntityFlags(FLAG_CONSTRUCTED | FLAG_TICKABLE);
    if (!job) return;
    const char* const package = "Lava";
    char name[64];
    job->LoadResource(package, "LavaStaticModel", reinterpret_cast<FObject**>(GetModelHandle()));
    // The order must match PROP_TWIRL1 to PROP_DRAGON, because the loop uses the list index as the
    // prop index.
    const char* const models[4] = {"LavaTwirl1Model", "LavaTwirl2Model", "LavaUBoatModel", "LavaDragonModel"};
    for (int i = 0; i < 4; i++) job->LoadResource(package, models[i], Slot(&m_aPackages[i].Model));
    for (int n = 0; n < HYROGLYPH_COUNT; n++) {
        std::snprintf(name, sizeof(name), "LavaHyroglyph%dModel", n + 1);
        job->LoadResource(package, name, Slot(&m_aPackages[PROP_HYROGLYPH1 + n].Model));
    }
    job->LoadResource(package, "LavaSignModel", GetSignModelSlot());
    job->LoadResource(package, "LavaTwirl1Animation", Slot(&m_aPackages[PROP_TWIRL1].Animation));
    job->LoadResource(package, "LavaTwirl2Animation", Slot(&m_aPackages[PROP_TWIRL2].Animation));
    // The U-boat and the dragon have two clips each, kept in arrays of their own. SetClip later
    // makes one of them the prop's current Animation.
    job->LoadResource(package, "LavaUBoatAnimation", Slot(&m_apUBoatAnimation[0]));
    job->LoadResource(package, "LavaUBoat3Animation", Slot(&m_apUBoatAnimation[1]));
    job->LoadResource(package, "LavaDragon1Animation", Slot(&m_apDragonAnimation[0]));
    job->LoadResource(package, "LavaDragon2Animation", Slot(&m_apDragonAnimation[1]));
    job->LoadResource(package, "LavaPSys", Slot(&m_pPSys));
    // The window must exist before the next line takes the address of its system slot. Adding more
    // windows to the dragon while the job runs could move the array and leave the loader a stale
    // address.
    m_aPackages[PROP_DRAGON].PSysWindows.Add(1);
    job->LoadResource(package, "LavaDragonPSys", m_aPackages[PROP_DRAGON].PSysWindows[0].GetPSysPtr());
    FShader** const sets[4] = {m_apHyroglyphShader, m_apEmissiveShader, m_apFailShader, m_apWinnerShader};
    const char* const kinds[4] = {"", "Emissive", "EmissiveFail", "EmissiveWinner"};
    for (int set = 0; set < 4; set++) {
        for (int n = 0; n < HYROGLYPH_COUNT; n++) {
            // Set 2 with n = 2 asks for "LavaHyroglyph3EmissiveFailShader": resource names count
            // from 1, the arrays from 0.
            std::snprintf(name, sizeof(name), "LavaHyroglyph%d%sShader", n + 1, kinds[set]);
            job->LoadResource(package, name, Slot(&sets[set][n]));
        }
    }
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiLava::EventJobDone));
}

ZBWiiLava::~ZBWiiLava() {
    // The four scene clips are counted and can outlive the theme, so their end callbacks are
    // removed while the pointers are still held. The twirls' clips were never hooked.
    const HANDLER dead = static_cast<HANDLER>(&ZBWiiLava::EventDead);
    for (FSkeletalAnimation* clip : {m_apUBoatAnimation[0], m_apUBoatAnimation[1], m_apDragonAnimation[0],
                                     m_apDragonAnimation[1]}) {
        zbwiithemeprops::UnhookDead(clip, this, dead);
    }
    FtSafeRelease(m_pPSys);
    for (FSkeletalAnimation*& clip : m_apUBoatAnimation) FtSafeRelease(clip);
    for (FSkeletalAnimation*& clip : m_apDragonAnimation) FtSafeRelease(clip);
    zbwiithemeprops::Release(m_aPackages, PROP_COUNT);
    for (int n = 0; n < HYROGLYPH_COUNT; n++) {
        FtSafeRelease(m_apHyroglyphShader[n]);
        FtSafeRelease(m_apEmissiveShader[n]);
        FtSafeRelease(m_apFailShader[n]);
        FtSafeRelease(m_apWinnerShader[n]);
    }
    m_aiPickSequence.Empty(0);
}

ZBWII_IMPLEMENT_CHAINED_PROP_THEME_SLOTS(ZBWiiLava)

FShader* ZBWiiLava::GetPanelShader(int panel, int kind) const {
    // The panel index here runs from 0 to 5, while SOLUTION and the pick sequence use 1 to 6. Any
    // kind other than 0, 1 or 2 gives the winner shader.
    if (panel < 0 || panel >= HYROGLYPH_COUNT) return nullptr;
    switch (kind) {
        case 0: return m_apHyroglyphShader[panel];
        case 1: return m_apEmissiveShader[panel];
        case 2: return m_apFailShader[panel];
        default: return m_apWinnerShader[panel];
    }
}

// ---- building --------------------------------------------------------------------------

void ZBWiiLava::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiilava;
    m_iVulcanRiverPart = FindPart(GetModel(), "LavaVulcanRiverMesh");
    m_iLavaPart = FindPart(GetModel(), "LavaLavaMesh");
    m_iRiverLeftPart = FindPart(GetModel(), "LavaRiverLeftMesh");
    FLevel* level = GetLevel();
    AddSystem(level, m_pPSys, true);
    ApplyEnvironment(kEnvironment);
    for (ModelPackage& prop : m_aPackages) MakeInstance(this, prop, false);
    for (int i = PROP_TWIRL1; i <= PROP_TWIRL2; i++) {
        // The twirls repeat their clips. The scene clips are left without this flag, since a scene
        // is over only when its clip reports its end.
        if (m_aPackages[i].Animation) m_aPackages[i].Animation->RaiseClipFlags(FAnimation::CLIP_CYCLE);
    }
    SetClip(m_aPackages[PROP_UBOAT], m_apUBoatAnimation[0]);
    SetClip(m_aPackages[PROP_DRAGON], m_apDragonAnimation[0]);
    const HANDLER dead = static_cast<HANDLER>(&ZBWiiLava::EventDead);
    // Both clips of a prop are hooked and bound now, so Tick can switch between them with SetClip
    // alone.
    for (int i = 0; i < 2; i++) {
        HookDead(m_apUBoatAnimation[i], this, dead);
        HookDead(m_apDragonAnimation[i], this, dead);
        Bind(m_apUBoatAnimation[i], m_aPackages[PROP_UBOAT]);
        Bind(m_apDragonAnimation[i], m_aPackages[PROP_DRAGON]);
    }
    Bind(m_aPackages[PROP_TWIRL1].Animation, m_aPackages[PROP_TWIRL1]);
    Bind(m_aPackages[PROP_TWIRL2].Animation, m_aPackages[PROP_TWIRL2]);
    ModelPackage& uboat = m_aPackages[PROP_UBOAT];
    // The count check keeps a repeated load from appending the three flash windows a second time.
    if (uboat.PSysWindows.GetCount() == 0) {
        const int first = uboat.PSysWindows.Add(3);
        for (int w = 0; w < 3; w++) {
            uboat.PSysWindows[first + w].Start = kFlashes[w].Start;
            uboat.PSysWindows[first + w].End = kFlashes[w].End;
        }
    }
    PSysPackage& fire = m_aPackages[PROP_DRAGON].PSysWindows[0];
    if (fire.PSys) {
        const int32_t cluster = level ? level->GetClusterIndex() : 0;
        // The system is the package's own, shared by every lava theme made
        // from it: the clones are added once, not again at every load.
        fire.PSys->Lock();
        // The loop stops at three emitters or after two clones, whichever comes first. A system
        // that arrives with one emitter gets two more; on the next load it already has three and
        // is left alone.
        for (int clones = 0; clones < 2 && fire.PSys->GetEmitterCount() < kDragonEmitters; clones++) {
            fire.PSys->CloneEmitter(FName(kDragonEmitter), FName::NONE, cluster);
        }
        fire.PSys->Unlock();
        fire.Start = 0.0f;
        // An end of FLT_MAX keeps the fire's window from closing while the clip plays.
        fire.End = FLT_MAX;
        AddSystem(level, fire.PSys, false);
    }
    ZBWiiTheme::EventJobDone(sender, arguments);
    // Raised last, so that no tick finds clips unbound or windows missing.
    RaiseEntityFlags(FLAG_CONSTRUCTED | FLAG_TICKABLE);
}

void ZBWiiLava::Spawned() {
    ZBWiiTheme::Spawned();
    for (ModelPackage& prop : m_aPackages) {
        if (!prop.Entity) prop.Entity = SpawnCarrier(prop.Model, prop.Instance);
    }
    // The twirls and panels are shown from the start. The U-boat and the dragon keep Playing at 0,
    // and so stay hidden, until Tick starts one of their scenes.
    m_aPackages[PROP_TWIRL1].Playing = 1;
    m_aPackages[PROP_TWIRL2].Playing = 1;
    for (int n = 0; n < HYROGLYPH_COUNT; n++) m_aPackages[PROP_HYROGLYPH1 + n].Playing = 1;
}

void ZBWiiLava::Destroyed() {
    CleanUp();
    zbwiithemeprops::DestroyEntities(m_aPackages, PROP_COUNT);
    ZBWiiTheme::Destroyed();
}

void ZBWiiLava::CleanUp() {
    using namespace zbwiithemeprops;
    FLevel* level = GetLevel();
    RemoveSystem(level, m_pPSys);
    for (ModelPackage& prop : m_aPackages) {
        // Stops every prop, the twirls and panels too; Spawned turns those on again. The scene
        // pause, the scene step and the puzzle state are not touched here.
        prop.Playing = 0;
        if (prop.Animation) prop.Animation->Reset();
        for (int w = 0; w < prop.PSysWindows.GetCount(); w++) RemoveSystem(level, prop.PSysWindows[w].PSys);
    }
    ZBWiiTheme::CleanUp();
}

void ZBWiiLava::EventDead(FObject* sender, void*) {
    // Only the prop's current clip may stop it, so an end reported by the other clip of the pair
    // leaves Playing alone. The pause is drawn anew in either case.
    if (sender && sender == m_aPackages[PROP_UBOAT].Animation) m_aPackages[PROP_UBOAT].Playing = 0;
    if (sender && sender == m_aPackages[PROP_DRAGON].Animation) m_aPackages[PROP_DRAGON].Playing = 0;
    m_fSceneWait = zbwiilava::kWaitBase + float(ZBWiiThemeRandom(zbwiilava::kWaitDraw));
}

// ---- ticking ---------------------------------------------------------------------------

void ZBWiiLava::ShowPanels(FShader* const* shaders) {
    for (int n = 0; n < HYROGLYPH_COUNT; n++) {
        zbwiithemeprops::SetPartShader(m_aPackages[PROP_HYROGLYPH1 + n], 0, shaders[n]);
    }
}

void ZBWiiLava::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiilava;
    ZBWiiTheme::Tick(dt, input, renderStep);
    const float c = m_fClock;
    ScrollPart(GetModel(), m_iVulcanRiverPart, FVector2(0.0f, -0.03f * c));
    // The lake's offset swings instead of growing: within 0.15 across over about 79 seconds, and
    // within 0.2 along over about 97.
    ScrollPart(GetModel(), m_iLavaPart,
               FVector2(0.15f * std::sin(Reduced(0.08f * c)), -0.2f * std::cos(Reduced(0.065f * c))));
    ScrollPart(GetModel(), m_iRiverLeftPart, FVector2(0.0f, -0.06f * c));
    if (m_fSceneWait > 0.0f) {
        m_fSceneWait -= dt;
    } else if (!m_aPackages[PROP_UBOAT].Playing && !m_aPackages[PROP_DRAGON].Playing) {
        // The step advances before it is used, so from 0 the first scene is step 1, the U-boat's
        // second clip. Steps 2 and 3 are the dragon's clips, then 0 is the U-boat's first.
        m_iSceneStep = (m_iSceneStep + 1) % 4;
        ModelPackage& prop = m_aPackages[m_iSceneStep < 2 ? PROP_UBOAT : PROP_DRAGON];
        FSkeletalAnimation* clip =
            m_iSceneStep < 2 ? m_apUBoatAnimation[m_iSceneStep] : m_apDragonAnimation[m_iSceneStep - 2];
        // A scene without its clip would never end: it is passed over.
        if (clip) {
            SetClip(prop, clip);
            // The rewind is needed because the clip may have run to its end in an earlier round.
            clip->Reset();
            prop.Playing = 1;
        }
    }
    if (m_iPuzzleState == PUZZLE_FAILED) {
        // The timer is tested before it is reduced, so the plain shaders return on the tick after
        // it runs out. With ticks of 0.5 seconds, four bring it from 2 to 0 and the fifth reopens
        // the puzzle.
        if (m_fFlashTimer <= 0.0f) {
            ShowPanels(m_apHyroglyphShader);
            m_iPuzzleState = PUZZLE_OPEN;
            m_fFlashTimer = FLASH_TIME;
        }
        m_fFlashTimer -= dt;
    }
}

// ---- drawing ---------------------------------------------------------------------------

void ZBWiiLava::PlaceDragonFire() {
    using namespace zbwiilava;
    const ModelPackage& dragon = m_aPackages[PROP_DRAGON];
    FParticleSystem* fire = dragon.PSysWindows.GetCount() > 0 ? dragon.PSysWindows[0].PSys : nullptr;
    const FSkeleton* skeleton = dragon.Animation ? dragon.Animation->GetSkeleton() : nullptr;
    if (!fire || !skeleton) return;
    for (int k = 0; k < kDragonEmitters; k++) {
        FParticleEmitter* emitter = fire->GetEmitter(k);
        // A missing emitter or a skeleton with too few bones skips that emitter and leaves its
        // placement as it was.
        if (!emitter || k + 1 >= skeleton->GetBoneCount()) continue;
        const FMatrix4 bone = skeleton->GetBoneTransform(k + 1);
        const FVector3 origin(0.0f, 0.0f, 0.0f);
        FVector3 at;
        // Transforming the origin yields the bone's own position.
        FtVec3TransformCoord(&at, &origin, &bone);
        emitter->SetPosition(at);
        const FVector2 ahead(1.0f, 0.0f);
        FVector2 turned;
        FtVec2TransformNormal(&turned, &ahead, &bone);
        FMatrix4 turn;
        // The x part of the turned unit vector is the cosine of the turn: 0.5 gives about 1.047
        // radians. Rounding could push it just past 1, where acos has no result, hence the clamp.
        FtMatrixRotationZ(&turn, std::acos(std::clamp(turned.x, -1.0f, 1.0f)));
        FQuaternion rotation;
        FtQuaternionRotationMatrix(&rotation, &turn);
        emitter->SetRotation(rotation);
    }
}

void ZBWiiLava::FlashWindow(float x) {
    using namespace zbwiilava;
    const ModelPackage& uboat = m_aPackages[PROP_UBOAT];
    FModelInstance::Part* part = uboat.Instance ? uboat.Instance->GetPart(0, kWindowPart) : nullptr;
    FShader* shader = part ? part->GetShader() : nullptr;
    // The static cast below is valid only for this shader class, so others are left unchanged.
    if (!shader || !shader->IsKindOf(FWiiShader::StaticGetClass())) return;
    FVector2& translation = static_cast<FWiiShader*>(shader)->GetStage(0).Translation;
    if (x > kFlashLength) {
        translation = kQuarters[0];
        return;
    }
    int frame = int(std::floor(x / kFlashFrame));
    // Frames 4 to 7 mirror back to 3 to 0. At x = 0.27 the frame is 5, which becomes 2 and shows
    // the quarter at (0, 0.5).
    if (frame > 3) frame = 7 - frame;
    if (frame >= 0 && frame <= 3) translation = kQuarters[frame];
}

void ZBWiiLava::PreDraw(const unsigned long long& frame) {
    using namespace zbwiithemeprops;
    ZBWiiTheme::PreDraw(frame);
    for (int i = 0; i < PROP_COUNT; i++) {
        ModelPackage& prop = m_aPackages[i];
        // A resting prop is hidden and skipped, so its clip is not updated and its windows are not
        // tested.
        if (!prop.Playing) {
            Show(prop, false);
            continue;
        }
        if (i == PROP_DRAGON) PlaceDragonFire();
        Show(prop, true);
        if (prop.Animation) prop.Animation->Update(m_fClock);
        Pose(prop);
        const float t = ClipTime(prop);
        for (int w = 0; w < prop.PSysWindows.GetCount(); w++) {
            const PSysPackage& window = prop.PSysWindows[w];
            if (i == PROP_UBOAT) {
                // FlashWindow gets the time since the window opened, so all three windows run the
                // same sequence.
                if (Inside(window, t)) FlashWindow(t - window.Start);
            } else if (i == PROP_DRAGON) {
                EnableEmitters(window.PSys, Inside(window, t));
            }
        }
    }
}

// ---- picking ---------------------------------------------------------------------------

int ZBWiiLava::PickThemePart(const FRay& ray, uint32_t playState) {
    const int result = ZBWiiTheme::PickThemePart(ray, playState);
    // Presses count only while the puzzle is open: they are ignored during the failure flash and
    // after a solution. The base class has handled the ray by then, and its result is returned
    // unchanged.
    if (m_iPuzzleState != PUZZLE_OPEN) return result;
    // The loop does not stop at the first hit, so one ray through overlapping panels lights each
    // of them and may record several.
    for (int n = 1; n <= HYROGLYPH_COUNT; n++) {
        const ModelPackage& panel = m_aPackages[PROP_HYROGLYPH1 + n - 1];
        if (!panel.Entity || !panel.Entity->Intersect(ray, 0.0f, nullptr, nullptr)) continue;
        zbwiithemeprops::SetPartShader(panel, 0, m_apEmissiveShader[n - 1]);
        // Panels 1, 4 and 6 light up but are not recorded, so pressing 2, 1, 5, 3 still solves the
        // puzzle. Repeats are recorded: 2, 2, 5 fails.
        if (std::find(std::begin(SOLUTION), std::end(SOLUTION), n) != std::end(SOLUTION)) m_aiPickSequence.PushBack(n);
    }
    const int count = m_aiPickSequence.GetCount();
    // A pick that records two panels on two recorded ones leaves four: that
    // is no longer the answer's order either.
    if (count < 3) return result;
    bool solved = count == 3;
    // Compares position by position: 2, 5, 3 passes, while 2, 3, 5 stops at the second entry.
    for (int i = 0; solved && i < 3; i++) solved = m_aiPickSequence[i] == SOLUTION[i];
    if (solved) {
        GimmickFound();
        ShowPanels(m_apWinnerShader);
        m_iPuzzleState = PUZZLE_SOLVED;
    } else {
        ShowPanels(m_apFailShader);
        m_iPuzzleState = PUZZLE_FAILED;
        // Clears the record so that the next attempt starts from nothing once Tick reopens the
        // puzzle.
        m_aiPickSequence.Empty(-1);
    }
    return result;
}
