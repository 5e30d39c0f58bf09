/*
 * Runs the space backdrop: it loads models, clips and particle systems through a loader job, then
 * turns, pulses and plays them until the theme is destroyed. The constructor only queues the
 * loads; EventJobDone builds the instances, saves the rest poses and raises the flags that let the
 * theme tick, and Spawned puts the props into the level. PickThemePart starts a prop by setting
 * its Playing flag, PreDraw poses the props whose flag is set, and EventDead clears it when a clip
 * ends. Tick moves the station, planets, sign and lamp from running clocks and the stored rest
 * matrices.
 */
#include "game/themes/zbwiispace.h"

#include <cfloat>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/quaternion.h"
#include "engine/math/ray.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"
#include "game/app/zbwiigame.h"
#include "game/themes/zbwiithemeprops.h"
#include "game/themes/zbwiithemerandom.h"

FIMPLEMENT_CLASS(ZBWiiSpace, ZBWiiTheme)

namespace zbwiispace {

using namespace zbwiithemeprops;

const ZBWiiTheme::Environment kEnvironment = {ZBWiiSpace::THEME,
                                              10.0f,
                                              3000.0f,
                                              {0.0f, 0.0f, 0.0f, 1.0f},
                                              {0.5f, 0.5f, 0.5f, 1.0f},
                                              {1.0f, 1.0f, 1.0f, 1.0f}};
constexpr float kTwoPi = 6.2831855f;
// Turns a second: the station, the first and the second planet; the
// second planet's tilt.
constexpr float kStationTurns = 0.005f;
// The minus sign turns both planets against the station. One turn takes about 3333 seconds here
// and about 1667 for the second planet.
constexpr float kPlanet1Turns = -0.0003f;
constexpr float kPlanet2Turns = -0.0006f;
// In radians: 15 degrees.
constexpr float kPlanet2Tilt = -0.2617994f;
// The signpost's bob: height and angular speed.
constexpr float kBobHeight = 0.1f;
// In radians a second, so one full bob takes about 3.14 seconds.
constexpr float kBobSpeed = 2.0f;
// The lamp's pulse: rising, then fading, and its three colours at full glow.
constexpr float kLampRise = 0.5f;
// Rise and fade together give a pulse of 1.7 seconds.
constexpr float kLampFade = 1.2f;
const FVector4 kLampAmbient(0.188f, 0.871f, 0.204f, 0.0f);
const FVector4 kLampDiffuse(0.267f, 1.0f, 0.184f, 0.0f);
const FVector4 kLampEmissive(0.114f, 0.98f, 0.329f, 0.0f);
// The engine is off during this part of the flight; the gold from here on.
constexpr float kEngineOffStart = 9.2f;
constexpr float kEngineOffEnd = 10.43f;
constexpr float kGoldStart = 3.233f;
constexpr int kAlienDraw = 10;
constexpr int kAlienWinnerAbove = 7;
constexpr int kStationBone = 1;

// The loader stores its result through an FObject**, so these casts let it write straight into a
// typed member. That holds only while the FObject base sits at the very start of each of these
// classes.
FObject** Slot(FSkeletalAnimation** clip) { return reinterpret_cast<FObject**>(clip); }
FObject** Slot(FSkeletalModel** model) { return reinterpret_cast<FObject**>(model); }
FObject** Slot(FParticleSystem** system) { return reinterpret_cast<FObject**>(system); }

// The fourth component is set to 0 whatever the input holds; only the three colour channels follow
// the brightness.
FVector4 Scaled(const FVector4& colour, float b) { return FVector4(colour.x * b, colour.y * b, colour.z * b, 0.0f); }

}  // namespace zbwiispace

// Uses the job the game currently offers for themes; if that is null, the theme is made without
// loading anything.
ZBWiiSpace::ZBWiiSpace() : ZBWiiSpace(ZBWiiGame::StaticGetThemeJob()) {}

ZBWiiSpace::ZBWiiSpace(FObjectLoader::Job* job)
    : ZBWiiTheme(job), m_pAlienAnimation(nullptr), m_pGoldWinnerAnimation(nullptr),
      m_mStationRest(FMatrix4::IDENTITY), m_mPlanet1Rest(FMatrix4::IDENTITY), m_mPlanet2Rest(FMatrix4::IDENTITY),
      m_iPlanet1Part(-1), m_iPlanet2Part(-1), m_fPlanet2Time(0.0f), m_pLampShader(nullptr),
      m_iLampPhase(LAMP_BRIGHTENING), m_fLampTime(0.0f), m_pPSys(nullptr) {
    using namespace zbwiispace;
    // Both flags stay down until EventJobDone has built everything, since the members Tick and
    // PreDraw work on are not filled before then.
    ClearEntityFlags(FLAG_CONSTRUCTED | FLAG_TICKABLE);
    if (!job) return;
    const char* const package = "Space";
    job->LoadResource(package, "SpaceStaticModel", reinterpret_cast<FObject**>(GetModelHandle()));
    job->LoadResource(package, "SpaceSignModel", GetSignModelSlot());
    job->LoadResource(package, "SpaceStationModel", Slot(&m_aPackages[PROP_STATION].Model));
    job->LoadResource(package, "SpaceAlienModel", Slot(&m_aPackages[PROP_ALIEN].Model));
    job->LoadResource(package, "SpaceShipModel", Slot(&m_aPackages[PROP_SHIP].Model));
    job->LoadResource(package, "SpaceAlienAnimation", Slot(&m_pAlienAnimation));
    job->LoadResource(package, "SpaceAlienGoldWinnerAnimation", Slot(&m_pGoldWinnerAnimation));
    job->LoadResource(package, "SpaceShipAnimation", Slot(&m_aPackages[PROP_SHIP].Animation));
    job->LoadResource(package, "SpacePSys", Slot(&m_pPSys));
    // The window must exist before the address of its system can be handed to the loader; the same
    // goes for the alien's gold window below.
    m_aPackages[PROP_SHIP].PSysWindows.Add(1);
    job->LoadResource(package, "SpaceShipEnginePSys", m_aPackages[PROP_SHIP].PSysWindows[0].GetPSysPtr());
    m_aPackages[PROP_ALIEN].PSysWindows.Add(1);
    job->LoadResource(package, "SpaceGoldPSys", m_aPackages[PROP_ALIEN].PSysWindows[0].GetPSysPtr());
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiSpace::EventJobDone));
}

// The clips are counted and may outlive the theme if something else holds them, so the EventDead
// hooks come off first; otherwise a clip could call into a destroyed object.
ZBWiiSpace::~ZBWiiSpace() {
    const HANDLER dead = static_cast<HANDLER>(&ZBWiiSpace::EventDead);
    zbwiithemeprops::UnhookDead(m_pAlienAnimation, this, dead);
    zbwiithemeprops::UnhookDead(m_aPackages[PROP_SHIP].Animation, this, dead);
    FtSafeRelease(m_pPSys);
    FtSafeRelease(m_pLampShader);
    zbwiithemeprops::Release(m_aPackages, PROP_COUNT);
    FtSafeRelease(m_pAlienAnimation);
    FtSafeRelease(m_pGoldWinnerAnimation);
}

ZBWII_IMPLEMENT_CHAINED_PROP_THEME_SLOTS(ZBWiiSpace)

// ---- building --------------------------------------------------------------------------

void ZBWiiSpace::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiispace;
    FSkeletalModel* station = m_aPackages[PROP_STATION].Model;
    FSkeleton* stationSkeleton = station ? station->GetSkeleton() : nullptr;
    // The rest transform comes from the model's skeleton, while Tick poses the instance's. Each
    // frame starts again from this matrix, so rounding errors do not add up over time.
    if (stationSkeleton && kStationBone < stationSkeleton->GetBoneCount()) {
        m_mStationRest = stationSkeleton->GetBone(kStationBone)->GetTransform();
    }
    FModel* backdrop = GetModel();
    m_iPlanet1Part = FindPart(backdrop, "SpacePlanet1Mesh");
    m_iPlanet2Part = FindPart(backdrop, "SpacePlanet2Mesh");
    // A negative index means the mesh was not found; the rest matrix then stays the identity from
    // the constructor.
    if (m_iPlanet1Part >= 0) m_mPlanet1Rest = backdrop->GetPart(0, m_iPlanet1Part)->GetLocalMatrix();
    if (m_iPlanet2Part >= 0) m_mPlanet2Rest = backdrop->GetPart(0, m_iPlanet2Part)->GetLocalMatrix();
    // The lamp's shader is held by count, because Tick recolours it on each call; the destructor
    // gives it back.
    FtReplaceCounted(m_pLampShader, PartShader(backdrop, FindPart(backdrop, "SpaceLampTopMesh")));
    ApplyEnvironment(kEnvironment);
    // Instances come before the clips are bound below, because Bind works on the finished package.
    for (ModelPackage& prop : m_aPackages) MakeInstance(this, prop, true);
    const HANDLER dead = static_cast<HANDLER>(&ZBWiiSpace::EventDead);
    // The ship's clip was loaded straight into its package. The alien has two clips to choose
    // from, so they live in members of their own and the ordinary one is put in here.
    SetClip(m_aPackages[PROP_ALIEN], m_pAlienAnimation);
    HookDead(m_aPackages[PROP_SHIP].Animation, this, dead);
    HookDead(m_pAlienAnimation, this, dead);
    Bind(m_pAlienAnimation, m_aPackages[PROP_ALIEN]);
    // The winner clip is bound in advance, so a win in PickThemePart only has to swap it in.
    Bind(m_pGoldWinnerAnimation, m_aPackages[PROP_ALIEN]);
    Bind(m_aPackages[PROP_SHIP].Animation, m_aPackages[PROP_SHIP]);
    FLevel* level = GetLevel();
    AddSystem(level, m_pPSys, true);
    EnableEmitters(m_pPSys, true);
    PSysPackage& engine = m_aPackages[PROP_SHIP].PSysWindows[0];
    AddSystem(level, engine.PSys, false);
    // For the ship the window marks the time without exhaust: PreDraw turns the engine's emitters
    // off inside it and on outside.
    engine.Start = kEngineOffStart;
    engine.End = kEngineOffEnd;
    PSysPackage& gold = m_aPackages[PROP_ALIEN].PSysWindows[0];
    // With both ends at FLT_MAX no ordinary clip time reaches the window, so no gold appears until
    // a winning press moves the start to kGoldStart.
    gold.Start = FLT_MAX;
    gold.End = FLT_MAX;
    AddSystem(level, gold.PSys, false);
    ZBWiiTheme::EventJobDone(sender, arguments);
    // Raised last, so the theme becomes tickable only with its props, systems and environment in
    // place.
    RaiseEntityFlags(FLAG_CONSTRUCTED | FLAG_TICKABLE);
}

// Relies on EventJobDone having made the instances: SpawnCarrier returns null for a prop without a
// model or instance. Props that already have an entity are left alone, so a repeated call adds no
// second one.
void ZBWiiSpace::Spawned() {
    ZBWiiTheme::Spawned();
    for (ModelPackage& prop : m_aPackages) {
        if (!prop.Entity) prop.Entity = SpawnCarrier(prop.Model, prop.Instance);
    }
    // PreDraw poses only playing props, and the station turns all the time. EventDead does not
    // touch it, so the flag stays set.
    m_aPackages[PROP_STATION].Playing = 1;
}

void ZBWiiSpace::Destroyed() {
    // Runs before the base call because it needs the level from GetLevel to take the particle
    // systems out.
    CleanUp();
    zbwiithemeprops::DestroyEntities(m_aPackages, PROP_COUNT);
    ZBWiiTheme::Destroyed();
}

// Takes the star, engine and gold systems out of the level but keeps the theme's references, which
// the destructor drops.
void ZBWiiSpace::CleanUp() {
    using namespace zbwiithemeprops;
    FLevel* level = GetLevel();
    RemoveSystem(level, m_pPSys);
    for (ModelPackage& prop : m_aPackages) {
        for (int w = 0; w < prop.PSysWindows.GetCount(); w++) RemoveSystem(level, prop.PSysWindows[w].PSys);
    }
    ZBWiiTheme::CleanUp();
}

// The sender is compared with the clip now in each package, so the end of a clip that is not in
// use stops nothing. A cleared flag also lets the next press start the prop again.
void ZBWiiSpace::EventDead(FObject* sender, void*) {
    if (!sender) return;
    if (sender == m_aPackages[PROP_ALIEN].Animation) {
        m_aPackages[PROP_ALIEN].Playing = 0;
    } else if (sender == m_aPackages[PROP_SHIP].Animation) {
        m_aPackages[PROP_SHIP].Playing = 0;
    }
}

// ---- ticking ---------------------------------------------------------------------------

void ZBWiiSpace::PlacePlanet(int part, const FMatrix4& transform) {
    FModel* backdrop = GetModel();
    FModel::ModelPart* modelPart = backdrop ? backdrop->GetPart(0, part) : nullptr;
    // Only a simple part has a transform of its own to set, so the kind check is what makes the
    // cast valid. The change goes into the model's part, not into an instance.
    if (modelPart && modelPart->GetKind() == FModel::KIND_SIMPLE) {
        static_cast<FModel::SimpleModelPart*>(modelPart)->SetTransform(transform);
    }
}

// Without an emitter, a bone tag on the ship's own skeleton and a bone in the clip's skeleton, the
// emitter keeps its last place.
void ZBWiiSpace::PlaceEngine() {
    const ModelPackage& ship = m_aPackages[PROP_SHIP];
    FParticleSystem* engine = ship.PSysWindows.GetCount() > 0 ? ship.PSysWindows[0].PSys : nullptr;
    FParticleEmitter* emitter = engine ? engine->GetEmitter(0) : nullptr;
    FSkeleton* own = ship.Instance ? ship.Instance->GetSkeleton() : nullptr;
    const FSkeleton* posed = ship.Animation ? ship.Animation->GetSkeleton() : nullptr;
    if (!emitter || !own || own->GetBoneTagCount() < 1 || !posed || posed->GetBoneCount() < 1) return;
    const FMatrix4 tag = own->GetBoneTagTransform(0);
    const FMatrix4 bone = posed->GetBoneTransform(0);
    FMatrix4 m;
    // The tag comes first and the bone second: the tag's offset is taken relative to the bone and
    // then carried along with the bone's motion.
    FtMatrixMultiply(&m, &tag, &bone);
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 at;
    FtVec3TransformCoord(&at, &origin, &m);
    emitter->SetPosition(at);
    FMatrix4 turn = m;
    // Row 3 holds the translation. It is cleared so that the quaternion is taken from the turning
    // part alone.
    turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0.0f;
    FQuaternion rotation;
    FtQuaternionRotationMatrix(&rotation, &turn);
    emitter->SetRotation(rotation);
}

void ZBWiiSpace::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiispace;
    ZBWiiTheme::Tick(dt, input, renderStep);
    const ModelPackage& station = m_aPackages[PROP_STATION];
    FSkeleton* stationSkeleton = station.Instance ? station.Instance->GetSkeleton() : nullptr;
    if (stationSkeleton && kStationBone < stationSkeleton->GetBoneCount()) {
        FMatrix4 turn, posed;
        // The angle comes from the total clock rather than from steps: after 50 seconds it is
        // 0.005 * 50 = 0.25 turns, a right angle.
        FtMatrixRotationY(&turn, kTwoPi * kStationTurns * m_fClock);
        // Turn first, rest second: the station spins about the bone's own origin and is then put
        // in its place. The other way round it would swing about the parent's origin.
        FtMatrixMultiply(&posed, &turn, &m_mStationRest);
        stationSkeleton->GetBone(kStationBone)->SetTransform(posed);
    }
    FMatrix4 turn, tilt, tilted, placed;
    FtMatrixRotationY(&turn, kTwoPi * kPlanet1Turns * m_fClock);
    FtMatrixMultiply(&placed, &turn, &m_mPlanet1Rest);
    PlacePlanet(m_iPlanet1Part, placed);
    FtMatrixRotationZ(&tilt, kPlanet2Tilt);
    FtMatrixRotationY(&turn, kTwoPi * kPlanet2Turns * m_fPlanet2Time);
    // The tilt is applied before the turn, so the leaning axis itself is carried round the
    // vertical.
    FtMatrixMultiply(&tilted, &tilt, &turn);
    FtMatrixMultiply(&placed, &tilted, &m_mPlanet2Rest);
    PlacePlanet(m_iPlanet2Part, placed);
    if (m_pSignEntity) {
        FMatrix4 bob;
        // The remainder keeps the sine's argument below one full turn. At a clock of about 0.785
        // the argument is a quarter turn and the sign stands 0.1 above rest. The bird follows, as
        // the base PreDraw multiplies this offset into its placement.
        FtMatrixTranslation(&bob, 0.0f, kBobHeight * std::sin(std::fmod(kBobSpeed * m_fClock, kTwoPi)), 0.0f);
        m_pSignEntity->SetModelOffset(bob);
    }
    // Brightness is taken from the time before this step is added. Rising, 0.25 / 0.5 gives half
    // glow; fading, 1 - 0.6 / 1.2 gives half glow too. At the end of a phase the time restarts at
    // 0 and the other phase begins on the next tick.
    const float t = m_fLampTime;
    float b = 0.0f;
    if (m_iLampPhase == LAMP_BRIGHTENING) {
        b = t / kLampRise;
        if (t >= kLampRise) m_iLampPhase = LAMP_DIMMING, m_fLampTime = 0.0f;
    } else if (m_iLampPhase == LAMP_DIMMING) {
        b = 1.0f - t / kLampFade;
        if (t >= kLampFade) m_iLampPhase = LAMP_BRIGHTENING, m_fLampTime = 0.0f;
    }
    m_fLampTime += dt;
    if (m_pLampShader) {
        // The specular colour is read back and passed unchanged, because SetColors takes all four
        // colours at once.
        m_pLampShader->SetColors(Scaled(kLampAmbient, b), Scaled(kLampDiffuse, b), m_pLampShader->GetSpecularColor(),
                                 Scaled(kLampEmissive, b));
    }
    if (m_aPackages[PROP_SHIP].Playing) PlaceEngine();
    // Added after use, so the second planet lags one step behind m_fClock, which the base Tick has
    // already advanced.
    m_fPlanet2Time += dt;
}

// ---- drawing ---------------------------------------------------------------------------

void ZBWiiSpace::PreDraw(const unsigned long long& frame) {
    using namespace zbwiithemeprops;
    ZBWiiTheme::PreDraw(frame);
    for (int i = 0; i < PROP_COUNT; i++) {
        ModelPackage& prop = m_aPackages[i];
        if (!prop.Playing) continue;
        if (prop.Animation) prop.Animation->Update(m_fClock);
        Pose(prop);
        // Read after the clip was updated, so the particle windows match the pose being drawn.
        const float t = ClipTime(prop);
        for (int w = 0; w < prop.PSysWindows.GetCount(); w++) {
            const bool inside = Inside(prop.PSysWindows[w], t);
            // The ship's window is turned round: at 9.5 seconds the engine is off, at 11 it is on
            // again. The gold runs only inside its window.
            EnableEmitters(prop.PSysWindows[w].PSys, i == PROP_SHIP ? !inside : inside);
        }
    }
}

// ---- picking ---------------------------------------------------------------------------

int ZBWiiSpace::PickThemePart(const FRay& ray, uint32_t playState) {
    using namespace zbwiispace;
    // The base result is what the caller gets; hits on the alien or the station only start props
    // and do not change it.
    const int result = ZBWiiTheme::PickThemePart(ray, playState);
    ModelPackage& alien = m_aPackages[PROP_ALIEN];
    // A prop that is already playing ignores presses, so a clip cannot be restarted halfway.
    if (!alien.Playing && alien.Entity) {
        int part = -1;
        const int lift = FindPart(alien.Model, "SpaceLiftMesh");
        // Testing lift >= 0 matters because part also starts at -1: with the lift mesh missing,
        // the two would otherwise compare equal.
        if (alien.Entity->Intersect(ray, 0.0f, nullptr, &part) && lift >= 0 && part == lift) {
            // With draws from 0 to 9 only 8 and 9 exceed 7, which gives 2 in 10.
            if (ZBWiiThemeRandom(kAlienDraw) > kAlienWinnerAbove && m_pGoldWinnerAnimation) {
                GimmickFound();
                SetClip(alien, m_pGoldWinnerAnimation);
                if (alien.PSysWindows.GetCount() > 0) {
                    alien.PSysWindows[0].Start = kGoldStart;
                    alien.PSysWindows[0].End = FLT_MAX;
                }
            }
            // Rewound before the flag is set, so the next PreDraw does not pose from the end of
            // the last run.
            if (alien.Animation) alien.Animation->Reset();
            alien.Playing = 1;
        }
    }
    ModelPackage& ship = m_aPackages[PROP_SHIP];
    ZBWiiEntity* station = m_aPackages[PROP_STATION].Entity;
    // The station is the button and the ship is what moves, so the test is on the ship's flag but
    // the station's entity.
    if (!ship.Playing && station && station->Intersect(ray, 0.0f, nullptr, nullptr)) {
        if (ship.Animation) ship.Animation->Reset();
        ship.Playing = 1;
        if (ship.PSysWindows.GetCount() > 0 && ship.PSysWindows[0].PSys) ship.PSysWindows[0].PSys->Play();
    }
    return result;
}
