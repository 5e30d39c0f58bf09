/*
 * Runs a level's settings, systems, editor highlighters, default environment and light, and its
 * global wind effect. The constructor asks the object loader for the effect; Spawned makes the
 * other objects, Start starts the systems and sets gravity, Tick drives highlighters or systems,
 * and Stop stops the systems. The effect can arrive before or after the level does, so both
 * Spawned and EventJobDone call AddWindToLevel, which acts once m_WindReady, the effect and a
 * level are there. Changes to the wind settings reach the effect through UpdateGlobalWindPSys.
 */
#include "game/parts/vuroravuvedezi.h"

#include <cmath>

#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/app/staticlight.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"
#include "engine/core/refcount.h"
#include "engine/graphics/directionallight.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector4.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/particles/velocityoperator.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiihighlighter.h"
#include "game/systems/zbwiisystem.h"
#include "game/themes/zbwiienvironment.h"

namespace vuroravuvedezi {
constexpr float kPi = 3.14159265358979323846f;
// The wind's force by level.
constexpr float kWindForce[VURorAvuveDezi::WIND_FORCE_LEVELS] = {0.0f, 0.66f, 3.0f, 7.0f, 14.0f};
// Gravity's strength along -y by setting; any other setting keeps a unit pull.
constexpr float kGravity[] = {39.24f, 4.0f, 0.0f};

// The classes derived from base (base excluded) that can make objects, in
// the order they were registered: a class object is made just before it
// is registered, so the serials keep that order even where the object
// table reuses freed slots.
void DerivedClasses(FClass* base, FTArray<FClass*>& classes) {
    // Each candidate is inserted at its place by serial. With 5 and 9 in the list, 7 stops at
    // index 1, 9 moves up to index 2 and 7 takes its place. Systems and highlighters are later
    // made, started and ticked in this order.
    FTArray<FClass*> found;
    FObject::StaticGetDerivedClasses(base, found);
    for (int i = 0; i < found.GetCount(); i++) {
        FClass* candidate = found[i];
        if (!candidate->IsConstructible()) continue;
        int at = classes.GetCount();
        while (at > 0 && classes[at - 1]->GetSerial() > candidate->GetSerial()) at--;
        classes.PushBack(candidate);
        for (int k = classes.GetCount() - 1; k > at; k--) classes[k] = classes[k - 1];
        classes[at] = candidate;
    }
}

// One object of the class (no outer, no name, object flag 1) when it is of base.
FObject* Construct(FClass* objectClass, FClass* base) {
    // The caller owns the object returned. One of the wrong kind is released at once and counts as
    // not made.
    FObject* object = FObject::StaticConstructObject(objectClass, nullptr, FName::NONE, FName::NONE, 1);
    if (object && !object->IsKindOf(base)) {
        object->Release();
        return nullptr;
    }
    return object;
}
}  // namespace vuroravuvedezi

FIMPLEMENT_CLASS(VURorAvuveDezi, FLevelInfo)

VURorAvuveDezi::VURorAvuveDezi()
    : m_WindStepCount(WIND_STEP_COUNT),
      m_WindDegreesPerStep(WIND_DEGREES_PER_STEP),
      m_Theme(DEFAULT_THEME),
      m_Gravity(GRAVITY_NORMAL),
      m_LevelFlags(0),
      m_WindRotationStep(0),
      m_WindForceLevel(0),
      m_LevelSetting(0),
      m_LevelSlot(-1),
      m_pWindParticleSystem(nullptr),
      m_pDirectionalLight(nullptr),
      m_pWindLevel(nullptr),
      m_WindReady(0) {
    m_apSystems.SetGrow(8);
    m_apHighlighters.SetGrow(8);
    // The running order holds just between Start and Stop; outside a run the info sorts by this
    // one.
    m_SortOrder = SORT_PRIORITY;
    Flags |= FLAG_TICK_EDITOR | FLAG_TICK_PAUSE | FLAG_TICK_RUN;

    FObjectLoader* loader = FtGetObjectLoader();
    // Without a loader or a job the info still works, but has no wind effect: m_WindReady stays 0
    // and AddWindToLevel adds nothing.
    if (!loader) return;
    const bool atOnce = (GetFlags() & FLAG_LOAD_AT_ONCE) != 0;
    FObjectLoader::Job* job = loader->CreateJob(atOnce ? 0u : uint32_t(FObjectLoader::JOB_BACKGROUND));
    if (!job) return;
    job->SetOuter(this);
    // The loader stores a plain object through this pointer, so its kind is unproven until
    // EventJobDone has tested it.
    job->LoadResource("Wind", "WindGlobalPSys", reinterpret_cast<FObject**>(&m_pWindParticleSystem));
    job->AddCallback(this, static_cast<HANDLER>(&VURorAvuveDezi::EventJobDone));
    loader->ProcessJob(job);
    // This drops the constructor's own reference, after the job has been handed to the loader.
    job->Release();
}

VURorAvuveDezi::~VURorAvuveDezi() {
    FtSafeRelease(m_pWindParticleSystem);
    for (int i = 0; i < m_apHighlighters.GetCount(); i++) {
        if (!m_apHighlighters[i]) continue;
        // Exit comes before the release, while the highlighter surely still exists. The systems
        // below keep the same order, with Stop ahead of Exit.
        m_apHighlighters[i]->Exit();
        FtSafeRelease(m_apHighlighters[i]);
    }
    // Each system stops on the level it holds from its start. The info's own
    // outer is not counted: a loader job that kept the info alive can end it
    // after its level has gone.
    for (int i = 0; i < m_apSystems.GetCount(); i++) {
        if (!m_apSystems[i]) continue;
        m_apSystems[i]->Stop(m_apSystems[i]->GetLevel());
        m_apSystems[i]->Exit();
        FtSafeRelease(m_apSystems[i]);
    }
    m_apHighlighters.Empty(0);
    m_apSystems.Empty(0);
    FtSafeRelease(m_pDirectionalLight);
}

void VURorAvuveDezi::Serialize(FArchive& archive) { FLevelInfo::Serialize(archive); }

void VURorAvuveDezi::PostLoad() {}

// Null when there is no level, the level has no game, or the game is of another class. Spawned
// passes the result on as it is, so the Init of a system or highlighter can receive null.
ZBWiiGame* VURorAvuveDezi::GetGame() const {
    FLevel* level = GetLevel();
    FGame* game = level ? level->GetGame() : nullptr;
    return game && game->IsKindOf(ZBWiiGame::StaticGetClass()) ? static_cast<ZBWiiGame*>(game) : nullptr;
}

// ---- settings ------------------------------------------------------------------------

float VURorAvuveDezi::GetGlobalWindForce() const {
    // SetWindForceLevel stores its byte unchecked, so a level beyond the table is caught here and
    // means no wind.
    return m_WindForceLevel < WIND_FORCE_LEVELS ? vuroravuvedezi::kWindForce[m_WindForceLevel] : 0.0f;
}

void VURorAvuveDezi::SetWindRotationStep(uint8_t step) {
    m_WindRotationStep = step;
    UpdateGlobalWindPSys();
}

void VURorAvuveDezi::SetWindForceLevel(uint8_t level) {
    m_WindForceLevel = level;
    UpdateGlobalWindPSys();
}

void VURorAvuveDezi::EventGlobalWindRotation(FObject*, void* arguments) {
    if (!arguments) return;
    // The menu counts its steps the other way round. Any integer lands in
    // 0 to count - 1: a remainder that C++ leaves negative is moved up.
    const int64_t count = m_WindStepCount > 0 ? m_WindStepCount : WIND_STEP_COUNT;
    // With a count of 16, argument 3 gives 13 and 0 gives 16 % 16 = 0; argument 20 gives -4, which
    // is moved up to 12. The 64-bit type keeps the subtraction from overflowing even for the
    // lowest 32-bit integer.
    int64_t step = (count - int64_t(*static_cast<const int32_t*>(arguments))) % count;
    if (step < 0) step += count;
    m_WindRotationStep = uint8_t(step);
    UpdateGlobalWindPSys();
}

void VURorAvuveDezi::EventGlobalWindForce(FObject*, void* arguments) {
    if (!arguments) return;
    const float value = *static_cast<const float*>(arguments);
    // Tested before the truncation: a NaN or a value beyond the integers has no level.
    m_WindForceLevel = (value >= 1.0f && value < float(WIND_FORCE_LEVELS)) ? uint8_t(int32_t(value)) : 0;
    UpdateGlobalWindPSys();
}

void VURorAvuveDezi::EventMPSettings(FObject*, void* arguments) {
    if (!arguments) return;
    // The argument has to point to two floats, one for each flag.
    const float* values = static_cast<const float*>(arguments);
    const uint32_t settings[2] = {LEVEL_FLAG_MP_FIRST, LEVEL_FLAG_MP_SECOND};
    for (int i = 0; i < 2; i++) {
        // The sense is reversed: a value of 0 sets the flag and another value clears it. The
        // remaining level flags keep their state.
        if (values[i] == 0.0f) {
            m_LevelFlags |= settings[i];
        } else {
            m_LevelFlags &= ~settings[i];
        }
    }
}

// ---- life ----------------------------------------------------------------------------

void VURorAvuveDezi::Spawned() {
    FLevelInfo::Spawned();
    FLevel* level = GetLevel();
    ZBWiiGame* game = GetGame();
    // A second notice (a level spawning it again) makes nothing twice.
    if (m_apSystems.GetCount() == 0) CreateSystems(game);
    if (m_apHighlighters.GetCount() == 0) CreateHighlighters(game);
    CreateEnvironment(level);
    if (!m_pDirectionalLight) CreateLight(level);
    AddWindToLevel();
}

void VURorAvuveDezi::CreateSystems(ZBWiiGame* game) {
    FClass* base = ZBWiiSystem::StaticGetClass();
    FTArray<FClass*> classes;
    vuroravuvedezi::DerivedClasses(base, classes);
    for (int i = 0; i < classes.GetCount(); i++) {
        FObject* object = vuroravuvedezi::Construct(classes[i], base);
        if (!object) continue;
        ZBWiiSystem* system = static_cast<ZBWiiSystem*>(object);
        // Init runs as each system is made, so m_apSystems then holds just the systems of classes
        // registered earlier.
        system->Init(game);
        m_apSystems.PushBack(system);
    }
}

void VURorAvuveDezi::CreateHighlighters(ZBWiiGame* game) {
    FClass* base = ZBWiiHighlighter::StaticGetClass();
    FTArray<FClass*> classes;
    vuroravuvedezi::DerivedClasses(base, classes);
    for (int i = 0; i < classes.GetCount(); i++) {
        FObject* object = vuroravuvedezi::Construct(classes[i], base);
        if (!object) continue;
        ZBWiiHighlighter* highlighter = static_cast<ZBWiiHighlighter*>(object);
        highlighter->Init(game);
        m_apHighlighters.PushBack(highlighter);
    }
}

void VURorAvuveDezi::CreateEnvironment(FLevel* level) {
    const FName storage = level ? level->GetStorage() : FName::NONE;
    ZBWiiEnvironment* environment = new (this, FName::NONE, storage, 0) ZBWiiEnvironment();
    if (!environment) return;
    environment->SetAmbientLight(FVector4(0.8f, 0.5f, 0.5f, 1.0f));
    environment->SetFogColor(FVector4(0.8f, 0.5f, 0.2f, 1.0f));
    environment->SetFogStart(1.0f);
    environment->SetFogEnd(550.0f);
    environment->SetFogNear(1.0f);
    environment->SetFogFar(1000.0f);
    SetEnvironment(environment);
    // SetEnvironment has been given the environment, so the reference from its creation is no
    // longer needed here.
    environment->Release();
}

void VURorAvuveDezi::CreateLight(FLevel* level) {
    if (!level) return;
    const FName storage = level->GetStorage();
    FStaticLight* entity = new (level, FName::NONE, storage, 0) FStaticLight();
    if (!entity) return;
    FDirectionalLight* light = new (entity, FName::NONE, storage, 0) FDirectionalLight();
    if (!light) {
        // An entity without its light is of no use, so it is given up before the level has seen
        // it.
        entity->Release();
        return;
    }
    light->SetColor(FVector4(1.0f, 1.0f, 1.0f, 1.0f));
    light->SetRadius(20.0f);
    light->SetLightFlags(light->GetLightFlags() | FLight::Flag::CastShadows);

    level->SpawnEntity(entity, nullptr, FVector3(0.0f, 0.0f, 0.0f), FQuaternion(0.0f, 0.0f, 0.0f, 1.0f), -1);
    FQuaternion rotation;
    rotation.RotationYawPitchRoll(0.3f, 0.3f, 0.5f);
    entity->SetRotation(rotation);
    // The entity's light is a reflected reference: set through its property.
    FField* field = FEntity::StaticGetClass()->FindField(FName("Light"));
    // The field is looked up by name, so it is tested for being an object property before the
    // cast; if it is not one, the entity stays without the light.
    if (field && field->IsKindOf(FObjectProperty::StaticGetClass())) {
        FObjectProperty* property = static_cast<FObjectProperty*>(field);
        FObject* value = light;
        // The value is written at the property's offset inside the entity, and CopyValue takes the
        // address of a pointer, hence the local value.
        property->CopyValue(reinterpret_cast<char*>(entity) + property->GetOffset(), &value);
    }
    entity->RaiseEntityFlags(FLAG_TRANSFORM_DIRTY);
    // m_pDirectionalLight takes a reference of its own, after which the one from the light's
    // creation can go.
    FtReplaceCounted(m_pDirectionalLight, light);
    light->Release();
    // The level holds the entity now.
    entity->Release();
}

void VURorAvuveDezi::Destroyed() {
    FLevelInfo::Destroyed();
    // The pointer is cleared with the release, so the destructor does not release the light twice
    // and a later Spawned makes a new one.
    FtSafeRelease(m_pDirectionalLight);
}

void VURorAvuveDezi::Start() {
    FLevelInfo::Start();
    FLevel* level = GetLevel();
    for (int i = 0; i < m_apSystems.GetCount(); i++) {
        if (m_apSystems[i]) m_apSystems[i]->Start(level);
    }
    // Gravity is set after the systems have started, so it replaces a gravity that one of them may
    // have put on the device.
    SetRunGravity(level);
    m_SortOrder = SORT_PRIORITY_RUNNING;
}

void VURorAvuveDezi::SetRunGravity(FLevel* level) {
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device || !level) return;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        // Entities without flags or already destroyed are passed over, so a removed machine no
        // longer affects gravity.
        if (!entity || entity->GetEntityFlags() == 0 || (entity->GetEntityFlags() & FLAG_DESTROYED)) continue;
        if (!ZBWiiClassLookup::IsA(entity, ZBWiiClassLookup::GRAVITY_MACHINE)) continue;
        // A shown machine makes its own gravity; a hidden one leaves the device's.
        if (entity->IsVisible()) device->SetGravity(FVector3(0.0f, 0.0f, 0.0f));
        // The first gravity machine found decides. Even a hidden one ends the search here, and the
        // level's own gravity setting is then not applied.
        return;
    }
    // The table has three entries: setting 0 pulls with (0, -39.24, 0), setting 2 not at all, and
    // setting 3 lies outside and pulls with 1.
    const float strength = m_Gravity < sizeof vuroravuvedezi::kGravity / sizeof vuroravuvedezi::kGravity[0]
                               ? vuroravuvedezi::kGravity[m_Gravity]
                               : 1.0f;
    device->SetGravity(FVector3(0.0f, -1.0f * strength, 0.0f));
}

void VURorAvuveDezi::Stop() {
    FLevelInfo::Stop();
    m_SortOrder = SORT_PRIORITY;
    FLevel* level = GetLevel();
    for (int i = 0; i < m_apSystems.GetCount(); i++) {
        if (m_apSystems[i]) m_apSystems[i]->Stop(level);
    }
}

void VURorAvuveDezi::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    FLevelInfo::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!level) return;
    // In the editor just the highlighters tick; the return keeps the systems still there.
    if (level->IsEditor()) {
        for (int i = 0; i < m_apHighlighters.GetCount(); i++) {
            if (m_apHighlighters[i]) m_apHighlighters[i]->Tick(dt);
        }
        return;
    }
    for (int i = 0; i < m_apSystems.GetCount(); i++) {
        if (m_apSystems[i]) m_apSystems[i]->Tick(dt, renderStep);
    }
}

// ---- global wind ---------------------------------------------------------------------

void VURorAvuveDezi::EventJobDone(FObject*, void*) {
    if (m_pWindParticleSystem && !m_pWindParticleSystem->IsKindOf(FParticleSystem::StaticGetClass())) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"VURorAvuveDezi: \"WindGlobalPSys\" of \"Wind\" is no particle system.\n");
        // The release also clears the pointer, so a wrong object is treated below like one that
        // failed to load.
        FtSafeRelease(m_pWindParticleSystem);
    }
    {
        // The flag is set under the level's lock, the same one under which AddWindToLevel reads
        // it. The inner block gives the lock back before the effect is locked.
        FLocked locked(GetLevel());
        m_WindReady = 1;
    }
    FParticleSystem* system = m_pWindParticleSystem;
    if (!system) return;
    system->Lock();
    // The emitters are all switched off first, so of those in the resource just
    // "WindGlobalEmitter" can run.
    for (int i = 0; i < system->GetEmitterCount(); i++) {
        if (FParticleEmitter* emitter = system->GetEmitter(i)) emitter->Disable();
    }
    if (FParticleEmitter* emitter = system->FindEmitter(FName("WindGlobalEmitter"))) emitter->Enable(1);
    // The effect is unlocked before AddWindToLevel takes the level's lock, so this method does not
    // itself hold both at once.
    system->Unlock();
    AddWindToLevel();
    // This comes after the Enable above, since a wind force of 0 has to switch the emitter off
    // again.
    UpdateGlobalWindPSys();
}

void VURorAvuveDezi::AddWindToLevel() {
    FLevel* level = GetLevel();
    if (!level) return;
    // The wind's job ends on the main thread while a loader thread may be
    // spawning this info into its level (holding the level's lock): the test
    // and the add are one step under that lock, or both threads would add
    // the effect, growing the level's list at once.
    FLocked locked(level);
    // m_pWindLevel remembers where the effect was added: a second call for the same level does
    // nothing, while another level gets the effect too.
    if (!m_WindReady || !m_pWindParticleSystem || m_pWindLevel == level) return;
    // The level also gives the effect's physics operators the game's device.
    level->AddParticleSystem(m_pWindParticleSystem);
    m_pWindLevel = level;
}

void VURorAvuveDezi::UpdateGlobalWindPSys() {
    FParticleSystem* system = GetWindParticleSystem();
    // Settings may change before the effect is loaded. They are just stored then, and EventJobDone
    // calls this method again to apply them.
    if (!system) return;
    system->Lock();
    FParticleEmitter* emitter = system->FindEmitter(FName("WindGlobalEmitter"));
    if (emitter) {
        const float angle = vuroravuvedezi::kPi * float(m_WindRotationStep * m_WindDegreesPerStep) / 180.0f;
        // A quaternion for a turn about z, built from half the angle. If step times degrees is 90,
        // the angle is pi / 2, and both z and w come to about 0.707.
        emitter->SetRotation(FQuaternion(0.0f, 0.0f, std::sin(angle / 2.0f), std::cos(angle / 2.0f)));
        FVelocityOperator* speed = nullptr;
        if (FParticleCluster* cluster = system->FindCluster(FName("WindGlobalCluster"))) {
            const int at = cluster->FindOperator(FName("FVelocityOperator02"));
            // A negative index means that the cluster has no such operator; the kind is tested as
            // well before the cast.
            FParticleOperator* found = at >= 0 ? cluster->GetOperator(at) : nullptr;
            if (found && found->IsKindOf(FVelocityOperator::StaticGetClass())) {
                speed = static_cast<FVelocityOperator*>(found);
            }
        }
        const float force = GetGlobalWindForce();
        // Without force, or without the operator that carries the speed, the emitter is switched
        // off, so no particles are sent out at a stale speed.
        if (speed && force > 0.0f) {
            emitter->Enable(1);
            speed->SetVelocity(force);
        } else {
            emitter->Disable();
        }
    }
    system->Unlock();
}
