/*
 * Runs a cave of three touchable crystals and a turning planet. The constructor queues the
 * resources, EventJobDone gives each crystal its own model and shader instance, and Spawned puts
 * the packages into the level as entities. A touch in PickThemePart sets GlowTimeLeft, Tick runs
 * it down and PreDraw turns what is left into an emissive colour. The gimmick is only requested by
 * PickThemePart, through m_bAllGlowRequest; PreDraw carries it out once no package glows.
 */
#include "game/themes/zbwiicrystal.h"

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/math/quaternion.h"
#include "engine/math/ray.h"
#include "engine/math/vector3.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiigame.h"
#include "game/themes/zbwiithemepropkit.h"

FIMPLEMENT_CLASS(ZBWiiCrystal, ZBWiiTheme)

namespace zbwiicrystal {

const ZBWiiTheme::Environment kEnvironment = {ZBWiiCrystal::THEME,
                                              5.0f,
                                              250.0f,
                                              {0.5f, 0.1f, 0.5f, 1.0f},
                                              {0.5f, 0.3f, 0.5f, 1.0f},
                                              {1.0f, 0.9f, 1.0f, 1.0f}};
const char* const kStorage = "Crystal";
const char* const kModels[ZBWiiCrystal::PACKAGE_COUNT] = {"CrystalCrystal1Model", "CrystalCrystal2Model",
                                                          "CrystalCrystal3Model", "CrystalPlanetModel"};
// One note for each crystal and none for the planet, whose Sample therefore stays null; later code
// uses that null to tell the planet from the crystals.
const char* const kSamples[3] = {"Crystal01Sample", "Crystal02Sample", "Crystal03Sample"};
constexpr float kTwoPi = 6.2831855f;
// The glow's colour for a level l: (l, 0.4 l, -0.2 l) over the base.
constexpr float kGlowGreen = 0.4f;
constexpr float kGlowBlue = -0.2f;

FModel::SimpleModelPart* FirstSimplePart(FModel* model) {
    FModel::ModelPart* part = model ? model->GetPart(0, 0) : nullptr;
    return part && part->GetKind() == FModel::KIND_SIMPLE ? static_cast<FModel::SimpleModelPart*>(part) : nullptr;
}

// The crystal's own shader instance on its first part, or null.
FWiiShaderInstance* GlowShader(const ZBWiiCrystal::CrystalPackage& package) {
    FModelInstance::Part* part = package.Instance ? package.Instance->GetPart(0, 0) : nullptr;
    FShaderInstance* shader = part ? part->GetShaderInstance() : nullptr;
    return shader && shader->IsKindOf(FWiiShaderInstance::StaticGetClass()) ? static_cast<FWiiShaderInstance*>(shader)
                                                                              : nullptr;
}

}  // namespace zbwiicrystal

ZBWiiCrystal::ZBWiiCrystal() : ZBWiiCrystal(ZBWiiGame::StaticGetThemeJob()) {}

ZBWiiCrystal::ZBWiiCrystal(FObjectLoader::Job* job)
    : ZBWiiTheme(job), m_mPlanetRest(FMatrix4::IDENTITY), m_vBaseEmissive(0.0f, 0.0f, 0.0f, 1.0f), m_aTouchHistory(1),
      m_pGlowWormPSys(nullptr), m_pPlanetPSys(nullptr), m_bAllGlowRequest(0) {
    using namespace zbwiicrystal;
    m_aTouchHistory.SetGrow(8);
    // Cleared until EventJobDone raises them again, so that Tick does not meet packages that are
    // still being loaded.
    ClearEntityFlags(FLAG_TICKABLE | FLAG_CONSTRUCTED);
    if (!job) return;
    job->LoadResource(kStorage, "CrystalStaticModel", reinterpret_cast<FObject**>(GetModelHandle()));
    for (int i = 0; i < PACKAGE_COUNT; i++) {
        job->LoadResource(kStorage, kModels[i], reinterpret_cast<FObject**>(&m_aPackages[i].Model));
    }
    for (int i = 0; i < 3; i++) job->LoadResource(kStorage, kSamples[i], reinterpret_cast<FObject**>(&m_aPackages[i].Sample));
    job->LoadResource(kStorage, "CrystalSignModel", GetSignModelSlot());
    job->LoadResource(kStorage, "CrystalGlowWormPSys", reinterpret_cast<FObject**>(&m_pGlowWormPSys));
    job->LoadResource(kStorage, "CrystalPlanetPSys", reinterpret_cast<FObject**>(&m_pPlanetPSys));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiCrystal::EventJobDone));
}

ZBWiiCrystal::~ZBWiiCrystal() {
    FtSafeRelease(m_pPlanetPSys);
    FtSafeRelease(m_pGlowWormPSys);
    for (CrystalPackage& package : m_aPackages) {
        FtSafeRelease(package.Entity);
        FtSafeRelease(package.Instance);
        FtSafeRelease(package.Model);
        FtSafeRelease(package.Sample);
    }
}

void ZBWiiCrystal::Serialize(FArchive& archive) { ZBWiiTheme::Serialize(archive); }
void ZBWiiCrystal::PostLoad() { ZBWiiTheme::PostLoad(); }
void ZBWiiCrystal::Start() { ZBWiiTheme::Start(); }
void ZBWiiCrystal::Stop() { ZBWiiTheme::Stop(); }

// ---- building ---------------------------------------------------------------------------

void ZBWiiCrystal::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiicrystal;
    FLevel* level = GetLevel();
    if (level && !m_bSystemsAdded) {
        if (m_pGlowWormPSys) level->AddParticleSystem(m_pGlowWormPSys);
        if (m_pPlanetPSys) level->AddParticleSystem(m_pPlanetPSys);
        m_bSystemsAdded = true;
    }
    if (m_pGlowWormPSys) m_pGlowWormPSys->Play();
    ApplyEnvironment(kEnvironment);
    // The rest transform has to be read before the first Tick, which overwrites the part's
    // transform; the tick flag is still down here.
    if (FModel::SimpleModelPart* planet = FirstSimplePart(m_aPackages[PLANET].Model)) m_mPlanetRest = planet->GetTransform();
    for (CrystalPackage& package : m_aPackages) {
        // No sample means the planet, which gets no instance; a package that already has one is
        // left as it is.
        if (!package.Sample || !package.Model || package.Instance) continue;
        package.Instance = new (this, FName::NONE, FName::NONE, FObject::FLAG_ANONYMOUS) FSimpleModelInstance();
        if (!package.Instance) continue;
        package.Instance->Init(package.Model);
        FModelInstance::Part* part = package.Instance->GetPart(0, 0);
        FShader* source = part ? part->GetShader() : nullptr;
        if (!source || !source->IsKindOf(FWiiShader::StaticGetClass())) continue;
        FWiiShaderInstance* glow = static_cast<FWiiShaderInstance*>(FObject::StaticConstructObject(
            FWiiShaderInstance::StaticGetClass(), nullptr, FName::NONE, FName::NONE, FObject::FLAG_ANONYMOUS));
        if (!glow) continue;
        glow->Init(static_cast<FWiiShader*>(source));
        part->SetShaderInstance(glow);
        // Drops the reference from construction and leaves the part to hold the instance.
        glow->Release();
        // One base colour serves all the crystals: each one set up overwrites it, so the last
        // one's stays.
        m_vBaseEmissive = static_cast<FWiiShader*>(source)->GetEmissiveColor();
    }
    ZBWiiTheme::EventJobDone(sender, arguments);
    RaiseEntityFlags(FLAG_TICKABLE | FLAG_CONSTRUCTED);
}

void ZBWiiCrystal::Spawned() {
    ZBWiiTheme::Spawned();
    FLevel* level = GetLevel();
    if (!level) return;
    for (CrystalPackage& package : m_aPackages) {
        if (package.Entity || !package.Model) continue;
        ZBWiiEntity* entity = static_cast<ZBWiiEntity*>(
            FObject::StaticConstructObject(ZBWiiEntity::StaticGetClass(), level, FName::NONE, FName::NONE, 0));
        if (!entity) continue;
        entity->SetStorage(level->GetStorage());
        entity->SetModel(package.Model);
        // The planet is drawn from its model's own parts.
        if (package.Instance) entity->SetModelInstance(package.Instance);
        level->SpawnEntity(entity, nullptr, FVector3(0.0f, 0.0f, 0.0f), FQuaternion(0.0f, 0.0f, 0.0f, 1.0f), -1);
        package.Entity = entity;
    }
}

void ZBWiiCrystal::Destroyed() {
    CleanUp();
    for (CrystalPackage& package : m_aPackages) {
        if (package.Entity) package.Entity->Destroy(0);
    }
    ZBWiiTheme::Destroyed();
}

void ZBWiiCrystal::CleanUp() {
    // Destroyed calls this as well, so the flag makes a second run skip systems that were already
    // given back.
    if (m_bSystemsAdded) {
        ZBWiiRetireParticleSystem(GetLevel(), m_pGlowWormPSys);
        ZBWiiRetireParticleSystem(GetLevel(), m_pPlanetPSys);
        m_bSystemsAdded = false;
    }
    ZBWiiTheme::CleanUp();
}

// ---- ticking, drawing, picking ----------------------------------------------------------

void ZBWiiCrystal::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiicrystal;
    ZBWiiTheme::Tick(dt, input, renderStep);
    if (FModel::SimpleModelPart* planet = FirstSimplePart(m_aPackages[PLANET].Model)) {
        FMatrix4 turn, placed;
        // The angle comes from the clock itself and not from a running sum, so no error builds up.
        // At 62.5 seconds, 0.004 turns a second give a quarter turn, about 1.57 radians; a full
        // turn takes 250 seconds.
        FtMatrixRotationY(&turn, kTwoPi * PLANET_TURNS * m_fClock);
        // Multiplied with the rest transform and not with the part's current one, which already
        // holds the last tick's turn.
        FtMatrixMultiply(&placed, &turn, &m_mPlanetRest);
        planet->SetTransform(placed);
    }
    for (CrystalPackage& package : m_aPackages) {
        // This can end below zero, so other code tests for zero or less and not for equality: with
        // 0.01 left and a dt of 0.016 it stops at -0.006.
        if (package.Sample && package.GlowTimeLeft > 0.0f) package.GlowTimeLeft -= dt;
    }
}

void ZBWiiCrystal::PreDraw(const unsigned long long& frame) {
    using namespace zbwiicrystal;
    ZBWiiTheme::PreDraw(frame);
    bool glowing = false;
    for (CrystalPackage& package : m_aPackages) {
        if (package.GlowTimeLeft <= 0.0f) continue;
        glowing = true;
        const float elapsed = package.GlowDuration - package.GlowTimeLeft;
        // The level rises by one a second to the middle of the glow and falls back the same way.
        // With a duration of 2 it is 0.5 after half a second, 1 after one second and 0.5 again
        // after one and a half. The peak is half the duration, so a longer glow is also a brighter
        // one.
        const float l = elapsed < 0.5f * package.GlowDuration ? elapsed : package.GlowDuration - elapsed;
        if (FWiiShaderInstance* shader = GlowShader(package)) {
            // Always computed from the base colour, so frames do not add up. At l = 1 red gains 1,
            // green gains 0.4, blue loses 0.2 and alpha stays.
            shader->EmissiveColor = FColorVec4(m_vBaseEmissive.x + l, m_vBaseEmissive.y + kGlowGreen * l,
                                               m_vBaseEmissive.z + kGlowBlue * l, m_vBaseEmissive.w);
        }
    }
    // Waits for a frame in which no package glows, then starts all three crystals together so that
    // they rise in step. Dropping the request also lets PickThemePart accept crystals again.
    if (m_bAllGlowRequest && !glowing) {
        for (int i = CRYSTAL1; i <= CRYSTAL3; i++) m_aPackages[i].GlowTimeLeft = m_aPackages[i].GlowDuration;
        m_bAllGlowRequest = 0;
    }
}

int ZBWiiCrystal::PickThemePart(const FRay& ray, uint32_t playState) {
    const int picked = ZBWiiTheme::PickThemePart(ray, playState);
    // While the common glow is pending no crystal can be touched, so the glows still running can
    // end and PreDraw can start it.
    if (!m_bAllGlowRequest) {
        for (int i = CRYSTAL1; i <= CRYSTAL3; i++) {
            CrystalPackage& crystal = m_aPackages[i];
            // A glowing crystal is passed over, so touching it again neither repeats its note nor
            // enters the history.
            if (!crystal.Sample || crystal.GlowTimeLeft > 0.0f || !crystal.Entity ||
                !crystal.Entity->Intersect(ray, 0.0f, nullptr, nullptr)) {
                continue;
            }
            FSoundDevice* sound = GetSoundDevice();
            crystal.Channel = sound ? sound->PlaySound(crystal.Sample, crystal.SoundFlags, FSoundDevice::CHANNEL_ANY, -1)
                                    : -1;
            // A channel of 0 or more implies a sound device, since a missing one gives -1. Without
            // a channel the crystal still glows and counts as touched.
            if (crystal.Channel >= 0) {
                FLevel* level = GetLevel();
                FGame* owner = level ? level->GetGame() : nullptr;
                const float effects = owner && owner->IsKindOf(ZBWiiGame::StaticGetClass())
                                          ? static_cast<ZBWiiGame*>(owner)->GetEffectsVolume()
                                          : 1.0f;
                sound->SetVolume(crystal.Channel, crystal.Volume * effects);
            }
            crystal.GlowTimeLeft = crystal.GlowDuration;
            m_aTouchHistory.PushBack(i);
            // One crystal for each pick: the first one hit in index order, not the nearest.
            break;
        }
        // Keeps the last three touches, so a wrong start does no harm. Touching crystals 2, 1, 2,
        // 3 stores 1, 0, 1, 2; the oldest is dropped and 0, 1, 2 is left, which matches.
        if (m_aTouchHistory.GetCount() == 4) m_aTouchHistory.Remove(0);
        if (m_aTouchHistory.GetCount() == 3 && m_aTouchHistory[0] == CRYSTAL1 && m_aTouchHistory[1] == CRYSTAL2 &&
            m_aTouchHistory[2] == CRYSTAL3) {
            GimmickFound();
            m_bAllGlowRequest = 1;
        }
    }
    FParticleEmitter* emitter =
        m_pPlanetPSys && m_pPlanetPSys->GetEmitterCount() > 0 ? m_pPlanetPSys->GetEmitter(0) : nullptr;
    CrystalPackage& planet = m_aPackages[PLANET];
    // The emitter's own enabled state serves as the latch: once it is on, further touches of the
    // planet do nothing. The ray test comes last, so it runs only while the emitter is off.
    if (emitter && !emitter->IsEnabled() && planet.Entity && planet.Entity->Intersect(ray, 0.0f, nullptr, nullptr)) {
        if (m_pGlowWormPSys) m_pGlowWormPSys->Play();
        emitter->Enable(1);
    }
    return picked;
}
