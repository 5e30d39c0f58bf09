/*
 * Loads a mine wagon and three rock towers whose clips start at a touch. EventJobDone binds the
 * clips to the skeletons of the instances it makes, adds the particle systems with their time
 * windows and only then lets the theme tick. PickThemePart marks props as Playing, and PreDraw
 * hands them to the shared advance helper with the theme clock. A winner clip can take the place
 * of the wagon's ordinary one; when it reports its end, EventDead switches the gold particles on.
 */
#include "game/themes/zbwiidesert.h"

#include "engine/app/level.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/math/ray.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "game/app/zbwiigame.h"
#include "game/themes/zbwiithemepropkit.h"
#include "game/themes/zbwiithemerandom.h"

FIMPLEMENT_CLASS(ZBWiiDesert, ZBWiiTheme)

namespace zbwiidesert {

const ZBWiiTheme::Environment kEnvironment = {ZBWiiDesert::THEME,
                                              6.0f,
                                              1500.0f,
                                              {0.8f, 0.8f, 0.5f, 1.0f},
                                              {0.35f, 0.35f, 0.25f, 1.0f},
                                              {1.0f, 1.0f, 0.9f, 1.0f}};
const char* const kStorage = "Desert";
const char* const kPropModels[ZBWiiDesert::PROP_COUNT] = {"DesertMineWagonModel", "DesertRockTower1Model",
                                                          "DesertRockTower2Model", "DesertRockTower3Model"};
const char* const kTowerClips[3] = {"DesertRockTower1Animation", "DesertRockTower2Animation",
                                    "DesertRockTower3Animation"};

FObject** Slot(FSkeletalAnimation*& animation) { return reinterpret_cast<FObject**>(&animation); }

// Adds the system to the level and lets it run: it is the storage's, and a
// theme before this one may have stopped it on its way out.
void AddSystem(FLevel* level, FParticleSystem* system) {
    if (!system) return;
    level->AddParticleSystem(system);
    system->Play();
}

}  // namespace zbwiidesert

ZBWiiDesert::ZBWiiDesert() : ZBWiiDesert(ZBWiiGame::StaticGetThemeJob()) {}

ZBWiiDesert::ZBWiiDesert(FObjectLoader::Job* job)
    : ZBWiiTheme(job), m_pMineWagonAnimation(nullptr), m_pWinnerAnimation(nullptr), m_pPSys(nullptr),
      m_pGoldPSys(nullptr) {
    using namespace zbwiidesert;
    ClearEntityFlags(FLAG_TICKABLE | FLAG_CONSTRUCTED);
    if (!job) return;
    job->LoadResource(kStorage, "DesertStaticModel", reinterpret_cast<FObject**>(GetModelHandle()));
    job->LoadResource(kStorage, "DesertSignModel", GetSignModelSlot());
    for (int i = 0; i < PROP_COUNT; i++) {
        job->LoadResource(kStorage, kPropModels[i], reinterpret_cast<FObject**>(&m_aPackages[i].Model));
    }
    job->LoadResource(kStorage, "DesertMineWagonAnimation", Slot(m_pMineWagonAnimation));
    job->LoadResource(kStorage, "DesertMineWagonWinnerAnimation", Slot(m_pWinnerAnimation));
    // The tower clips load straight into their packages; the wagon's two clips have members of
    // their own, since its package can hold either one later.
    for (int i = 0; i < 3; i++) job->LoadResource(kStorage, kTowerClips[i], Slot(m_aPackages[PROP_TOWER1 + i].Animation));
    job->LoadResource(kStorage, "DesertPSys", reinterpret_cast<FObject**>(&m_pPSys));
    job->LoadResource(kStorage, "DesertMineGoldPSys", reinterpret_cast<FObject**>(&m_pGoldPSys));
    // This and the next request each add a window to their prop. EventJobDone sets the times of
    // window 0, so both must exist before the callback can run.
    job->LoadResource(kStorage, "DesertMineWagonPSys", ZBWiiAddPropWindow(m_aPackages[PROP_WAGON]));
    job->LoadResource(kStorage, "DesertRockTowerPSys", ZBWiiAddPropWindow(m_aPackages[PROP_TOWER1]));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiDesert::EventJobDone));
}

ZBWiiDesert::~ZBWiiDesert() {
    FtSafeRelease(m_pGoldPSys);
    FtSafeRelease(m_pPSys);
    FtSafeRelease(m_pMineWagonAnimation);
    FtSafeRelease(m_pWinnerAnimation);
    for (ModelPackage& prop : m_aPackages) ZBWiiReleaseProp(prop);
}

void ZBWiiDesert::Serialize(FArchive& archive) { ZBWiiTheme::Serialize(archive); }
void ZBWiiDesert::PostLoad() { ZBWiiTheme::PostLoad(); }
void ZBWiiDesert::Tick(float dt, FInputDevice* input, uint32_t renderStep) { ZBWiiTheme::Tick(dt, input, renderStep); }
void ZBWiiDesert::Start() { ZBWiiTheme::Start(); }
void ZBWiiDesert::Stop() { ZBWiiTheme::Stop(); }

void ZBWiiDesert::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiidesert;
    const HANDLER dead = static_cast<HANDLER>(&ZBWiiDesert::EventDead);
    for (int i = 0; i < PROP_COUNT; i++) {
        ModelPackage& prop = m_aPackages[i];
        if (!prop.Instance) prop.Instance = MakeOwnInstance(this, prop.Model);
        // The wagon starts on its ordinary clip, which is held twice from here on: by the member
        // and by the package.
        if (i == PROP_WAGON) FtReplaceCounted(prop.Animation, m_pMineWagonAnimation);
        if (prop.Animation) prop.Animation->AddEventHandler(FAnimation::EventIDDeadEvent, this, dead);
    }
    if (m_pWinnerAnimation) m_pWinnerAnimation->AddEventHandler(FAnimation::EventIDDeadEvent, this, dead);
    FSkeleton* wagon = m_aPackages[PROP_WAGON].Instance ? m_aPackages[PROP_WAGON].Instance->GetSkeleton() : nullptr;
    // Both wagon clips need the same skeleton, because PickThemePart can exchange them without
    // binding anything again.
    if (wagon) {
        if (m_pMineWagonAnimation) m_pMineWagonAnimation->SetSkeleton(wagon);
        if (m_pWinnerAnimation) m_pWinnerAnimation->SetSkeleton(wagon);
    }
    for (int i = PROP_TOWER1; i <= PROP_TOWER3; i++) {
        ModelPackage& tower = m_aPackages[i];
        if (tower.Animation && tower.Instance) tower.Animation->SetSkeleton(tower.Instance->GetSkeleton());
    }
    FLevel* level = GetLevel();
    if (level && !m_bSystemsAdded) {
        AddSystem(level, m_pPSys);
        if (m_pPSys && m_pPSys->GetEmitterCount() > 0 && m_pPSys->GetEmitter(0)) m_pPSys->GetEmitter(0)->Enable(1);
        // The gold shows only once the winner clip has ended.
        ZBWiiEnableEmitters(m_pGoldPSys, false);
        AddSystem(level, m_pGoldPSys);
        // Indexed by prop: the loop below relies on the wagon being 0 and the first tower being 1.
        const float starts[2] = {WAGON_WINDOW_START, TOWER_WINDOW_START};
        for (int i = PROP_WAGON; i <= PROP_TOWER1; i++) {
            PSysPackage& window = m_aPackages[i].PSysWindows[0];
            window.Start = starts[i];
            // The window lasts to the end of the clip that is in the package now, for the wagon
            // the ordinary one; without a clip it ends at 0.
            window.End = m_aPackages[i].Animation ? m_aPackages[i].Animation->GetDuration() : 0.0f;
            AddSystem(level, window.PSys);
        }
        m_bSystemsAdded = true;
    }
    ApplyEnvironment(kEnvironment);
    ZBWiiTheme::EventJobDone(sender, arguments);
    RaiseEntityFlags(FLAG_TICKABLE | FLAG_CONSTRUCTED);
}

void ZBWiiDesert::Spawned() {
    ZBWiiTheme::Spawned();
    for (ModelPackage& prop : m_aPackages) {
        // The null test lets this run again without making a second carrier for a prop.
        if (!prop.Entity) prop.Entity = SpawnCarrier(prop.Model, prop.Instance);
    }
}

void ZBWiiDesert::Destroyed() {
    CleanUp();
    ZBWiiDestroyPropEntities(m_aPackages, PROP_COUNT);
    ZBWiiTheme::Destroyed();
}

void ZBWiiDesert::CleanUp() {
    if (m_bSystemsAdded) {
        FLevel* level = GetLevel();
        ZBWiiRetireParticleSystem(level, m_pPSys);
        ZBWiiRetireParticleSystem(level, m_pGoldPSys);
        ZBWiiRetirePropWindows(level, m_aPackages, PROP_COUNT);
        m_bSystemsAdded = false;
    }
    for (ModelPackage& prop : m_aPackages) {
        // Done whether or not the systems were added, so no prop stays marked as playing or
        // stopped halfway through its clip.
        prop.Playing = 0;
        if (prop.Animation) prop.Animation->Reset();
    }
    ZBWiiTheme::CleanUp();
}

void ZBWiiDesert::PreDraw(const unsigned long long& frame) {
    ZBWiiTheme::PreDraw(frame);
    // The winner clip is never taken for finished.
    ZBWiiAdvanceProps(m_aPackages, PROP_COUNT, m_fClock, m_pWinnerAnimation);
}

int ZBWiiDesert::PickThemePart(const FRay& ray, uint32_t playState) {
    const int picked = ZBWiiTheme::PickThemePart(ray, playState);
    ModelPackage& wagon = m_aPackages[PROP_WAGON];
    // A hit on the idle wagon ends the pick, so the same touch cannot also start the towers behind
    // it. While the wagon is playing it is passed over and the towers can still be hit.
    if (!wagon.Playing && wagon.Animation && ZBWiiPropHit(wagon, ray)) {
        // A draw of 8 or more takes the winner clip, while 7 or less keeps the clip in place;
        // without a winner clip the draw changes nothing.
        if (ZBWiiThemeRandom(11) > 7 && m_pWinnerAnimation) {
            GimmickFound();
            FtReplaceCounted(wagon.Animation, m_pWinnerAnimation);
        }
        // Rewound after the exchange, so whichever clip is now in the package plays from its
        // start.
        wagon.Animation->Reset();
        wagon.Playing = 1;
        return picked;
    }
    // The towers move as one group: a single one still playing blocks a touch on any of them.
    for (int i = PROP_TOWER1; i <= PROP_TOWER3; i++) {
        if (m_aPackages[i].Playing) return picked;
    }
    for (int i = PROP_TOWER1; i <= PROP_TOWER3; i++) {
        if (!ZBWiiPropHit(m_aPackages[i], ray)) continue;
        // One hit sets all three going, so the search can stop at the first tower hit.
        for (int j = PROP_TOWER1; j <= PROP_TOWER3; j++) m_aPackages[j].Playing = 1;
        break;
    }
    return picked;
}

// Registered on the clips of all the props, so the sender is compared with the winner clip and the
// end of any other clip is ignored. Without a gold system there is nothing to switch on.
void ZBWiiDesert::EventDead(FObject* sender, void*) {
    if (!sender || sender != m_pWinnerAnimation || !m_pGoldPSys) return;
    if (m_pGoldPSys->GetEmitterCount() > 0) {
        if (FParticleEmitter* emitter = m_pGoldPSys->GetEmitter(0)) emitter->Enable(1);
    }
}
