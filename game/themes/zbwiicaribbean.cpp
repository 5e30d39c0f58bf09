/*
 * Builds and animates a theme's scene: drifting water, clouds and waterfalls, a particle system
 * and a treasure chest that answers a pick. The constructor queues the resources, EventJobDone
 * sets them up, and Spawned puts the chest into the level. The chest runs on m_iChestState, which
 * three methods share: PickThemePart starts an opening or gold clip on a closed chest, PreDraw
 * advances the clip and moves the state on when it ends, and Tick starts the closing clip once the
 * chest has stood open long enough. After the gold clip the state stays at CHEST_GOLD_FOUND, so
 * further picks leave the chest alone.
 */
#include "game/themes/zbwiicaribbean.h"

#include "engine/app/application.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/math/ray.h"
#include "engine/math/vector3.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"
#include "game/app/zbwiigame.h"
#include "game/themes/zbwiithemepropkit.h"
#include "game/themes/zbwiithemerandom.h"

FIMPLEMENT_CLASS(ZBWiiCaribbean, ZBWiiTheme)

namespace zbwiicaribbean {

const ZBWiiTheme::Environment kEnvironment = {ZBWiiCaribbean::THEME,
                                              5.0f,
                                              350.0f,
                                              {0.9f, 0.9f, 0.8f, 1.0f},
                                              {0.5f, 0.5f, 0.4f, 1.0f},
                                              {1.1f, 1.1f, 0.95f, 1.0f}};
const char* const kStorage = "Caribbean";
const char* const kSparkle = "TreasureChestEmitter";
// The sea's texture drift for each unit it moves, its second stage's for
// each unit of its place, the span that stage follows and the wrap.
constexpr float kWaterDrift = 0.035f;
// At the edges of the span this gives 0.0025 * 200 = 0.5, so the shift runs from -0.5 to 0.5, one
// whole texture unit across the span.
constexpr float kWaterShift = 0.0025f;
constexpr float kWaterSpan = 200.0f;
constexpr float kWaterWrap = 400.0f;
// The first stages' speeds on the run's clock.
constexpr float kCloudsSpeed = -0.002f;
constexpr float kClouds2Speed = -0.004f;
constexpr float kWaterfallSpeed = -0.3f;
constexpr float kWaterfallTranslateSpeed = -0.35f;

// Takes the pointer by reference, since the job must write into the member itself and not into a
// copy.
FObject** Slot(FSkeletalAnimation*& animation) { return reinterpret_cast<FObject**>(&animation); }

// Gives null for a null model, a missing part or a part of another kind; the callers test for it
// and leave that piece of scenery still.
FModel::SimpleModelPart* SimplePart(FModel* model, int32_t index) {
    FModel::ModelPart* part = model ? model->GetPart(0, index) : nullptr;
    return part && part->GetKind() == FModel::KIND_SIMPLE ? static_cast<FModel::SimpleModelPart*>(part) : nullptr;
}

// The shader comes from the model part and not from an instance, so a translation written through
// it shows wherever that shader is used.
FWiiShader* PartShader(FModel* model, int32_t index) {
    FModel::ModelPart* part = model ? model->GetPart(0, index) : nullptr;
    FShader* shader = part ? part->GetShader() : nullptr;
    return shader && shader->IsKindOf(FWiiShader::StaticGetClass()) ? static_cast<FWiiShader*>(shader) : nullptr;
}

}  // namespace zbwiicaribbean

ZBWiiCaribbean::ZBWiiCaribbean() : ZBWiiCaribbean(ZBWiiGame::StaticGetThemeJob()) {}

ZBWiiCaribbean::ZBWiiCaribbean(FObjectLoader::Job* job)
    : ZBWiiTheme(job), m_pPSys(nullptr), m_iChestState(CHEST_CLOSED), m_iWater1Part(-1), m_iWater2Part(-1),
      m_mWater1Rest(FMatrix4::IDENTITY), m_mWater2Rest(FMatrix4::IDENTITY), m_iCloudsPart(-1), m_iClouds2Part(-1),
      m_iWaterfallPart(-1), m_iWaterfallTranslatePart(-1), m_pChestModel(nullptr), m_pChestInstance(nullptr),
      m_pChestEntity(nullptr), m_pChestAnimation(nullptr), m_pOpenAnimation(nullptr), m_pCloseAnimation(nullptr),
      m_pGoldAnimation(nullptr), m_fOpenTime(0.0f) {
    using namespace zbwiicaribbean;
    // Kept down until EventJobDone raises them again at its end, so ticking starts with the setup
    // complete.
    ClearEntityFlags(FLAG_TICKABLE | FLAG_CONSTRUCTED);
    // Without a job nothing is requested and no callback is added; the pointers stay null.
    if (!job) return;
    job->LoadResource(kStorage, "CaribbeanStaticModel", reinterpret_cast<FObject**>(GetModelHandle()));
    job->LoadResource(kStorage, "CaribbeanSignModel", GetSignModelSlot());
    job->LoadResource(kStorage, "CaribbeanTreasureChestModel", reinterpret_cast<FObject**>(&m_pChestModel));
    job->LoadResource(kStorage, "CaribbeanPSys", reinterpret_cast<FObject**>(&m_pPSys));
    job->LoadResource(kStorage, "CaribbeanTreasureChestOpenAnimation", Slot(m_pOpenAnimation));
    job->LoadResource(kStorage, "CaribbeanTreasureChestCloseAnimation", Slot(m_pCloseAnimation));
    job->LoadResource(kStorage, "CaribbeanTreasureChestGoldWinnerAnimation", Slot(m_pGoldAnimation));
    // The handler works on the slots requested above, so a new resource needs its request here and
    // its release in the destructor.
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiCaribbean::EventJobDone));
}

ZBWiiCaribbean::~ZBWiiCaribbean() {
    FtSafeRelease(m_pGoldAnimation);
    FtSafeRelease(m_pCloseAnimation);
    FtSafeRelease(m_pOpenAnimation);
    // This is a second count on one of the three clips, taken by PlayChest, and is released apart
    // from the clip's own slot.
    FtSafeRelease(m_pChestAnimation);
    FtSafeRelease(m_pChestEntity);
    FtSafeRelease(m_pChestInstance);
    FtSafeRelease(m_pChestModel);
    FtSafeRelease(m_pPSys);
}

void ZBWiiCaribbean::Serialize(FArchive& archive) { ZBWiiTheme::Serialize(archive); }
void ZBWiiCaribbean::PostLoad() { ZBWiiTheme::PostLoad(); }
void ZBWiiCaribbean::Start() { ZBWiiTheme::Start(); }
void ZBWiiCaribbean::Stop() { ZBWiiTheme::Stop(); }

// ---- building ---------------------------------------------------------------------------

void ZBWiiCaribbean::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiicaribbean;
    FLevel* level = GetLevel();
    // The flag keeps a repeated call from adding the system twice and tells CleanUp that there is
    // something to retire.
    if (m_pPSys && level && !m_bSystemAdded) {
        level->AddParticleSystem(m_pPSys);
        m_bSystemAdded = true;
        // Switched off before playing starts, so the sparkle waits until PreDraw enables it for
        // the found gold.
        if (FParticleEmitter* sparkle = m_pPSys->FindEmitter(FName(kSparkle))) sparkle->Enable(0);
        m_pPSys->Play();
    }
    if (FModel* scenery = GetModel()) {
        m_iWater1Part = scenery->FindPart(0, FName("CaribbeanWater1Mesh"));
        m_iWater2Part = scenery->FindPart(0, FName("CaribbeanWater2Mesh"));
        m_iCloudsPart = scenery->FindPart(0, FName("CaribbeanCloudsMesh"));
        m_iClouds2Part = scenery->FindPart(0, FName("CaribbeanClouds2Mesh_PIVOT"));
        m_iWaterfallPart = scenery->FindPart(0, FName("CaribbeanWaterfall_PIVOT"));
        m_iWaterfallTranslatePart = scenery->FindPart(0, FName("CaribbeanWaterfallTranslateMesh_PIVOT"));
        // The rest transforms must be read before the first FlowWater, which overwrites the parts'
        // transforms; the wrap there returns to them.
        if (FModel::SimpleModelPart* water = SimplePart(scenery, m_iWater1Part)) m_mWater1Rest = water->GetTransform();
        if (FModel::SimpleModelPart* water = SimplePart(scenery, m_iWater2Part)) m_mWater2Rest = water->GetTransform();
    }
    ApplyEnvironment(kEnvironment);
    if (m_pChestModel && !m_pChestInstance) {
        m_pChestInstance = MakeOwnInstance(this, m_pChestModel);
        FSkeleton* skeleton = m_pChestInstance ? m_pChestInstance->GetSkeleton() : nullptr;
        // The clips need the skeleton of the instance that is drawn, so they are bound as soon as
        // that instance exists. A clip that did not load is skipped.
        for (FSkeletalAnimation* clip : {m_pOpenAnimation, m_pCloseAnimation, m_pGoldAnimation}) {
            if (clip && skeleton) clip->SetSkeleton(skeleton);
        }
    }
    ZBWiiTheme::EventJobDone(sender, arguments);
    RaiseEntityFlags(FLAG_TICKABLE | FLAG_CONSTRUCTED);
}

void ZBWiiCaribbean::Spawned() {
    ZBWiiTheme::Spawned();
    if (!m_pChestEntity) m_pChestEntity = SpawnCarrier(m_pChestModel, m_pChestInstance);
}

void ZBWiiCaribbean::Destroyed() {
    CleanUp();
    // Ends the entity in the level; the counted pointer is kept until the destructor releases it.
    if (m_pChestEntity) m_pChestEntity->Destroy(0);
    ZBWiiTheme::Destroyed();
}

void ZBWiiCaribbean::CleanUp() {
    // Destroyed calls this too, so the flag is cleared to have the system retired just once.
    if (m_bSystemAdded) {
        ZBWiiRetireParticleSystem(GetLevel(), m_pPSys);
        m_bSystemAdded = false;
    }
    ZBWiiTheme::CleanUp();
}

// ---- ticking ----------------------------------------------------------------------------

void ZBWiiCaribbean::SetStageTranslation(int32_t part, int stage, float u, float v) {
    if (FWiiShader* shader = zbwiicaribbean::PartShader(GetModel(), part)) {
        shader->GetStage(stage).Translation = FVector2(u, v);
    }
}

// Moves both water sheets along x, then sets the texture from their new places, and wraps them
// last. The order matters: the texture uses the places from before the wrap.
void ZBWiiCaribbean::FlowWater(float dt) {
    using namespace zbwiicaribbean;
    FModel* scenery = GetModel();
    FModel::SimpleModelPart* water1 = SimplePart(scenery, m_iWater1Part);
    FModel::SimpleModelPart* water2 = SimplePart(scenery, m_iWater2Part);
    FMatrix4 step;
    FtMatrixTranslation(&step, WATER_SPEED * dt, 0.0f, 0.0f);
    const FVector3 zero(0.0f, 0.0f, 0.0f);
    FVector3 p1(0.0f, 0.0f, 0.0f), p2(0.0f, 0.0f, 0.0f);
    for (auto [water, at] : {std::pair{water1, &p1}, std::pair{water2, &p2}}) {
        if (!water) continue;
        FMatrix4 moved;
        FtMatrixMultiply(&moved, &water->GetTransform(), &step);
        water->SetTransform(moved);
        // Transforming the origin yields the sheet's present place, which the span and wrap tests
        // below use.
        FtVec3TransformCoord(at, &zero, &moved);
    }
    if (FWiiShader* shader = PartShader(scenery, m_iWater1Part)) {
        // Accumulates with the distance moved: a move of 2 units adds 0.07.
        shader->GetStage(0).Translation.x += kWaterDrift * (WATER_SPEED * dt);
        float u = 0.0f;
        // The second sheet takes precedence while it is within the span. With it at 300 and the
        // first at -100, u is 0.0025 * -100 = -0.25; with both outside, u is 0. The pointer tests
        // are needed because a missing sheet leaves its place at 0, which lies within the span.
        if (water2 && p2.x >= -kWaterSpan && p2.x <= kWaterSpan) {
            u = kWaterShift * p2.x;
        } else if (water1 && p1.x >= -kWaterSpan && p1.x <= kWaterSpan) {
            u = kWaterShift * p1.x;
        }
        shader->GetStage(1).Translation = FVector2(u, 0.0f);
    }
    // The first sheet returns to its rest transform moved back by 400, the second to its plain
    // rest. Both are fixed transforms, so the distance travelled past 400 is not carried over.
    if (water1 && p1.x > kWaterWrap) {
        FMatrix4 back, wrapped;
        FtMatrixTranslation(&back, -kWaterWrap, 0.0f, 0.0f);
        FtMatrixMultiply(&wrapped, &back, &m_mWater1Rest);
        water1->SetTransform(wrapped);
    }
    if (water2 && p2.x > kWaterWrap) water2->SetTransform(m_mWater2Rest);
}

void ZBWiiCaribbean::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiicaribbean;
    ZBWiiTheme::Tick(dt, input, renderStep);
    if (GetModel()) {
        FlowWater(dt);
        // The run's clock: the steps' time in a stepped run, so that two
        // such runs draw the same sky.
        const float s = float(double(FApplication::StaticGetRunTime()) * 1e-6);
        // These translations are computed afresh from the clock and not accumulated: after 100 s
        // the first clouds stand at -0.2. The seconds are formed in double because a count of
        // microseconds outgrows a float's exact integers after about 17 s.
        SetStageTranslation(m_iCloudsPart, 0, kCloudsSpeed * s, 0.0f);
        SetStageTranslation(m_iClouds2Part, 0, kClouds2Speed * s, 0.0f);
        SetStageTranslation(m_iWaterfallPart, 0, 0.0f, kWaterfallSpeed * s);
        SetStageTranslation(m_iWaterfallTranslatePart, 0, 0.0f, kWaterfallTranslateSpeed * s);
    }
    if (m_iChestState == CHEST_OPEN) {
        // Without its closing clip the chest stays open.
        if (m_fOpenTime >= OPEN_TIME && m_pCloseAnimation) {
            PlayChest(m_pCloseAnimation, true);
            m_iChestState = CHEST_CLOSING;
        }
        m_fOpenTime += dt;
    }
}

// ---- the chest --------------------------------------------------------------------------

void ZBWiiCaribbean::PlayChest(FSkeletalAnimation* clip, bool rewind) {
    // Takes the chest's own count on the clip, so it can be dropped when the chest closes while
    // the loaded slot keeps the clip for the next opening.
    FtReplaceCounted(m_pChestAnimation, clip);
    if (rewind && clip) clip->Reset();
}

void ZBWiiCaribbean::PreDraw(const unsigned long long& frame) {
    using namespace zbwiicaribbean;
    ZBWiiTheme::PreDraw(frame);
    if (!m_pChestModel || !m_pChestInstance) return;
    // Once the gold is found the clip is no longer advanced, yet the parts are still posed below,
    // so the chest keeps its last pose.
    if (m_pChestAnimation && m_iChestState != CHEST_GOLD_FOUND) m_pChestAnimation->Update(m_fClock);
    FtPoseSkeletalParts(m_pChestModel, m_pChestInstance);
    // The state moves on only when the current clip has ended. A chest that stands open keeps its
    // ended clip, and the switch ignores it.
    if (!m_pChestAnimation || m_pChestAnimation->ClipState != FAnimation::CLIPSTATE_DEAD) return;
    switch (m_iChestState) {
        case CHEST_OPENING:
            m_iChestState = CHEST_OPEN;
            break;
        case CHEST_CLOSING:
            m_iChestState = CHEST_CLOSED;
            // With no clip set, later frames stop above and the closed chest waits for a pick.
            FtSafeRelease(m_pChestAnimation);
            m_fOpenTime = 0.0f;
            break;
        case CHEST_GOLD:
            // The state changes in the same pass, so the find is reported once.
            GimmickFound();
            m_iChestState = CHEST_GOLD_FOUND;
            if (FParticleEmitter* sparkle = m_pPSys ? m_pPSys->FindEmitter(FName(kSparkle)) : nullptr) sparkle->Enable(1);
            break;
        default:
            break;
    }
}

int ZBWiiCaribbean::PickThemePart(const FRay& ray, uint32_t playState) {
    const int picked = ZBWiiTheme::PickThemePart(ray, playState);
    // The state is tested first, so a chest that is moving, open or emptied of its gold skips the
    // ray test. Hitting the chest does not alter the result, which is the base theme's pick in
    // each case.
    if (m_iChestState != CHEST_CLOSED || !m_pChestEntity || !m_pChestEntity->Intersect(ray, 0.0f, nullptr, nullptr)) {
        return picked;
    }
    // A clip that did not load leaves the chest closed.
    if (ZBWiiThemeRandom(10) <= 7) {
        // Returns before the state changes, so a later pick can draw again.
        if (!m_pOpenAnimation) return picked;
        PlayChest(m_pOpenAnimation, true);
        m_iChestState = CHEST_OPENING;
    } else {
        if (!m_pGoldAnimation) return picked;
        // Rewound too: the clip is the storage's and may have played in an earlier level.
        PlayChest(m_pGoldAnimation, true);
        m_iChestState = CHEST_GOLD;
    }
    return picked;
}
