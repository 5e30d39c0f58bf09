/*
 * Runs a draggable vase through four states: intact, breaking, broken and settled. The constructor
 * queues the resources, EventJobDone builds the model instance, signal outputs, emitter and system
 * receivers once they are in, and Start spawns three shards that are held until needed. A hard
 * contact or a blast only calls RequestBreak, which moves m_BreakState on; the next shown Tick
 * calls Break, which swaps the vase for its shards, and later ticks pulse the outputs and end the
 * particle burst. Stop destroys the shards and returns the state to intact, so each run must begin
 * with Start.
 */
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiivase.h"

#include <iterator>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/math/matrix4.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidebrisbase.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "game/systems/zbwiisystem.h"
#include "game/systems/zbwiiwindvalue.h"

FIMPLEMENT_CLASS(ZBWiiVase, ZBWiiPart)

namespace zbwiivase {

using B = ZBWiiPartBehaviours;

constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr float kDamping = 0.3f;
// Shards are made ready at once, as a part loaded before its level starts.
constexpr uint32_t kShardFlags = 0x10;
constexpr uint32_t kInstanceFlags = 4;
// Entry i is the model tag whose index goes to m_WindTags[i] and whose place m_apWindPoints[i]
// follows, so the order ties the three arrays together.
const char* const kWindTags[ZBWiiVase::WIND_POINTS] = {"Wind1", "Wind2", "Wind3"};
const char* const kShardModels[ZBWiiVase::SHARD_COUNT] = {"VaseDebris1Model", "VaseDebris2Model",
                                                          "VaseDebris3Model"};

// The values are matched by position, so their order must follow ClassConstants. The shared
// behaviour helpers receive this one table for dragging, contact sounds, outputs, settings and the
// record tail, so a change here reaches all of those at once.
const B::ClassConstants kConstants = {"ZBWiiVase",
                                      true,
                                      B::EVENT_CURSOR_CHANGE,
                                      2.5f,
                                      ZBWiiMotionCursor::TYPE_MOVE,
                                      4.0f,
                                      6.0f,
                                      true,
                                      0.25f,
                                      4.0f,
                                      B::SOUND_NO_ENTITY_CONTACT,
                                      "VaseBounceSample",
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_ROTATION_COLOR_U16,
                                      ZBWiiVase::DEFAULT_COLOR,
                                      B::TEARDOWN_INFO_FIRST};

}  // namespace zbwiivase

const ZBWiiPartBehaviours::ClassConstants& ZBWiiVase::Constants() { return zbwiivase::kConstants; }

ZBWiiVase::ZBWiiVase()
    : m_BreakState(STATE_INTACT), m_VelocityBody(-1), m_ColorIndex(DEFAULT_COLOR), m_pExplosionData(nullptr),
      m_pExplosionPoint(nullptr), m_InfoOutTag(-1), m_LogicOutTag(-1), m_DragTarget(0.0f, 0.0f, 0.0f),
      m_pBreakPSys(nullptr), m_pBreakEmitter(nullptr), m_pParticleLevel(nullptr), m_BreakTimer(0.0f),
      m_pBreakRumble(nullptr), m_pWindValue(nullptr), m_SavedLinearVelocity(0.0f, 0.0f, 0.0f),
      m_SavedAngularVelocity(0.0f, 0.0f, 0.0f) {
    using namespace zbwiivase;
    // The destructor and DestroyShards walk these arrays even if the job never finishes or no run
    // ever starts, so each slot has to be null from the beginning.
    for (int i = 0; i < SHARD_COUNT; i++) {
        m_apShards[i] = nullptr;
        m_apShardModels[i] = nullptr;
    }
    for (int i = 0; i < WIND_POINTS; i++) {
        m_WindTags[i] = 0;
        m_apWindPoints[i] = nullptr;
    }
    Flags &= ~kReady;
    PhysicsFlags |= FEntity::PHYSICS_CONTACTS;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(kDamping, kDamping);
    GetHighlight().Scale = FVector3(0.8f, 1.1f, 1.0f);
    GetHighlight().Offset = FVector3(0.0f, 0.6f, 0.0f);
    // The size is the sum of the groups filled below: 3 single entries, 3 shard models, 5 shaders,
    // then 2 sounds and the particle system, 14 in all. A new entry needs the size raised as well,
    // since nothing checks count against it.
    JobEntry entries[3 + SHARD_COUNT + 5 + 3];
    int count = 0;
    // The member's address is handed over as an FObject**, so the loaded pointer is stored without
    // any adjustment. That works only while FObject sits at the very start of the class the member
    // points to.
    entries[count++] = {"Vase", "VaseModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()};
    entries[count++] = {"PartDescriptions", "VaseDesc", &m_pDescription, nullptr};
    entries[count++] = {"Vase", "VaseBreakRumble", reinterpret_cast<FObject**>(&m_pBreakRumble),
                        FInputEffect::StaticGetClass()};
    for (int i = 0; i < SHARD_COUNT; i++) {
        entries[count++] = {"Vase", kShardModels[i], reinterpret_cast<FObject**>(&m_apShardModels[i]),
                            FModel::StaticGetClass()};
    }
    static const char* const kShaders[5] = {"Vase1Shader", "Vase2Shader", "Vase3Shader", "Vase4Shader",
                                            "Vase5Shader"};
    // Shader i lands in m_apColorShaders[i], which ApplyColor indexes with the reduced colour.
    // Index 4, the value of DEFAULT_COLOR, is therefore Vase5Shader.
    for (int i = 0; i < 5; i++) {
        entries[count++] = {"Vase", kShaders[i], reinterpret_cast<FObject**>(&m_apColorShaders[i]),
                            FShader::StaticGetClass()};
    }
    entries[count++] = {"Vase", "VaseBounceSample", reinterpret_cast<FObject**>(&m_BounceSample.Sound),
                        FSample::StaticGetClass()};
    entries[count++] = {"Vase", "VaseBreakSample", reinterpret_cast<FObject**>(&m_BreakSample.Sound),
                        FSample::StaticGetClass()};
    entries[count++] = {"Vase", "VasePSys", reinterpret_cast<FObject**>(&m_pBreakPSys),
                        FParticleSystem::StaticGetClass()};
    QueueJob(entries, count);
}

ZBWiiVase::~ZBWiiVase() {
    FtSafeRelease(m_BounceSample.Sound);
    FtSafeRelease(m_BreakSample.Sound);
    // The emitter was cloned from this particle system, so the system has to destroy it while both
    // pointers are still held. The releases that follow drop the vase's own references.
    if (m_pBreakPSys && m_pBreakEmitter) m_pBreakPSys->DestroyEmitter(m_pBreakEmitter);
    FtSafeRelease(m_pBreakPSys);
    FtSafeRelease(m_pBreakEmitter);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pExplosionData);
    FtSafeRelease(m_pExplosionPoint);
    for (FModel*& model : m_apShardModels) FtSafeRelease(model);
    FtSafeRelease(m_pBreakRumble);
    for (ZBWiiVaseDebris*& shard : m_apShards) FtSafeRelease(shard);
    for (ZBWiiSystemValue::PointShape*& point : m_apWindPoints) FtSafeRelease(point);
    FtSafeRelease(m_pWindValue);
}

// Both the start and the stop of a drag call this, so they name the same handler. The cast to
// FObject::HANDLER drops the class from the member pointer's type, so the handler may only be
// invoked on a ZBWiiVase.
ZBWiiPartBehaviours::Handlers ZBWiiVase::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiVase::CursorChange);
    return handlers;
}

// Breaking already counts as broken, although the shards do not appear until the next shown Tick.
// States 2, 3 and 4 give true and 1 gives false.
bool ZBWiiVase::IsBroken() const { return uint32_t(m_BreakState) >= uint32_t(STATE_BREAKING); }

// ---- build -----------------------------------------------------------------------------

void ZBWiiVase::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiivase;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The vase builds itself once.
    if (m_pExplosionPoint) return;
    ZBWiiExplosionValue* explosion = new (this, FName::NONE, FName::NONE, 0) ZBWiiExplosionValue();
    explosion->SetSystemName(FName("ExplosionSystem"));
    m_pExplosionPoint = new ZBWiiSystemValue::PointShape();
    m_pExplosionData = new ZBWiiExplosionValue::ExplosionReceiverData();
    m_pExplosionPoint->SetShapeData(m_pExplosionData);
    explosion->AddReceiverShape(m_pExplosionPoint);
    AddSystemValue(FName("ExplosionSystem"), explosion);
    // No member keeps the explosion value, so the reference from its creation is dropped once it
    // has been registered. The point and its data stay in members and are released in the
    // destructor.
    explosion->Release();

    // An instance that is already there is kept. Without a model none is made, and the code that
    // uses the instance later has to cope with null.
    if (Model && !GetModelInstance()) {
        FSimpleModelInstance* instance = static_cast<FSimpleModelInstance*>(FObject::StaticConstructObject(
            FSimpleModelInstance::StaticGetClass(), this, FName::NONE, FName::NONE, kInstanceFlags));
        if (instance) {
            instance->Init(Model);
            SetModelInstance(instance);
            instance->Release();
        }
    }
    // Both tags must be known before BuildOutputs, which takes them as arguments; Connect and
    // Import pass the same two again later. Without a model they are -1.
    m_LogicOutTag = Model ? Model->FindTag(FName("LogicOut")) : -1;
    m_InfoOutTag = Model ? Model->FindTag(FName("InfoOut")) : -1;
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), m_LogicOutTag, m_InfoOutTag);

    FLevel* level = GetLevel();
    if (m_pBreakPSys) {
        {
            // The lock covers the cloning and the first set-up of the emitter. The emitter starts
            // disabled so that no particles show before Break turns it on.
            FLocked lock(m_pBreakPSys);
            FParticleEmitter* emitter = m_pBreakPSys->CloneEmitter(FName("VaseDestroyEmitter"), FName::NONE,
                                                                   level ? level->GetClusterIndex() : 0);
            if (emitter) {
                emitter->AddRef();
                emitter->Disable();
            }
            m_pBreakEmitter = emitter;
        }
        if (level) {
            level->AddParticleSystem(m_pBreakPSys);
            // The level is remembered with a counted reference so that Destroyed can take the
            // particle system out of the very level it was added to.
            FtReplaceCounted(m_pParticleLevel, level);
        }
    }

    for (int i = 0; i < WIND_POINTS; i++) m_WindTags[i] = Model ? Model->FindTag(FName(kWindTags[i])) : -1;
    // Unlike the explosion value, this one stays in a member, so its creation reference is kept
    // until the destructor.
    m_pWindValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiWindValue();
    m_pWindValue->SetSystemName(FName("WindSystem"));
    for (int i = 0; i < WIND_POINTS; i++) {
        ZBWiiSystemValue::PointShape* point = new ZBWiiSystemValue::PointShape();
        ZBWiiWindValue::WindReceiverData* data = new ZBWiiWindValue::WindReceiverData();
        point->SetShapeData(data);
        // The vase keeps no pointer to the data and reaches it later through GetShapeData, so the
        // local reference ends here.
        data->Release();
        m_pWindValue->AddReceiverShape(point);
        // Wind receivers are active from the build on, whereas the explosion point is armed only
        // in Start.
        point->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        m_apWindPoints[i] = point;
    }
    AddSystemValue(FName("WindSystem"), m_pWindValue);
}

// ---- the run -------------------------------------------------------------------------------

void ZBWiiVase::Start() {
    using namespace zbwiivase;
    ZBWiiPart::Start();
    FLevel* level = GetLevel();
    // Shards left from an earlier run go first; otherwise the loop below would overwrite their
    // pointers and lose them.
    DestroyShards();
    for (int i = 0; i < SHARD_COUNT && level; i++) {
        ZBWiiVaseDebris* shard =
            new (level, FName::NONE, FName::NONE, kShardFlags) ZBWiiVaseDebris(m_apShardModels[i], m_BounceSample.Sound);
        if (!shard) continue;
        m_apShards[i] = shard;
        ZBWiiDebrisBase::SpawnPiece(level, this, shard);
    }
    // The pieces are held so that they stay out of play until Break calls ReleasePiece. The list
    // has one entry per slot, including null ones where no shard could be made.
    ZBWiiDebrisBase::HoldPieces(GetPhysicsDevice(), this,
                                std::vector<ZBWiiDebrisBase*>(std::begin(m_apShards), std::end(m_apShards)));
    if (m_pExplosionPoint) {
        m_pExplosionPoint->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        // A blast recorded earlier must not carry over, or the first intact Tick would see it and
        // break the vase at once.
        m_pExplosionPoint->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    }
    if (m_pBreakEmitter) m_pBreakEmitter->Disable();
    m_DragTarget = FVector3(0.0f, 0.0f, 0.0f);
    m_BreakState = STATE_INTACT;
    // The colour comes after spawning because ApplyColor also paints the shards. UpdateVisibility
    // must follow the reset of the state, since it reads the state to choose between vase and
    // shards.
    ApplyColor();
    UpdateVisibility();
}

void ZBWiiVase::Stop() {
    FLevel* level = GetLevel();
    if (m_pBreakPSys) m_pBreakPSys->DestroyAllParticles(level ? level->GetClusterIndex() : 0);
    if (m_pBreakEmitter) m_pBreakEmitter->Disable();
    // Every shard goes, whatever the state: none is part of the snapshot the
    // level restores.
    DestroyShards();
    SetOutputs(false, 0);
    m_BreakState = STATE_INTACT;
    // With the state back to intact this shows the vase model again. The shard slots have been
    // emptied by now, so there is nothing left to hide.
    UpdateVisibility();
    ZBWiiPart::Stop();
}

void ZBWiiVase::DestroyShards() {
    // The loop variable is a reference to the slot itself, so DestroyPiece can clear the pointer
    // in the array and a second call finds nothing to destroy.
    for (ZBWiiVaseDebris*& shard : m_apShards) ZBWiiDebrisBase::DestroyPiece(shard);
}

void ZBWiiVase::UpdateVisibility() {
    // Break calls this while the state is still breaking (2), which already counts as not whole,
    // so the swap does not wait for the state to become broken.
    const bool whole = m_BreakState < STATE_BREAKING;
    for (ZBWiiVaseDebris* shard : m_apShards) ZBWiiDebrisBase::ShowPiece(shard, !whole);
    FModelInstance* instance = GetModelInstance();
    // Hiding acts on the model's first part and leaves the entity shown. Tick must go on taking
    // its visible path after the break, or the outputs would never be lowered again.
    FModelInstance::Part* part = instance && instance->GetPartCount(0) > 0 ? instance->GetPart(0, 0) : nullptr;
    if (!part) return;
    if (whole) {
        part->RaisePartFlags(FModel::PART_VISIBLE);
    } else {
        part->ClearPartFlags(FModel::PART_VISIBLE);
    }
}

void ZBWiiVase::SetOutputs(bool high, uint32_t mask) {
    // The mask counts only for a high signal; a low one goes out with 0 whatever the caller
    // passes.
    ZBWiiSignalSteps::SetOutputs(this, high, high ? mask : 0, true);
}

void ZBWiiVase::SetEmitter(bool enabled) { ZBWiiPartBehaviours::SetEmitter(m_pBreakEmitter, enabled); }

void ZBWiiVase::RequestBreak() {
    // Several hard contacts, or a contact and a blast together, may ask for a break. The first one
    // wins and the rest do nothing, so the break runs once per run.
    if (m_BreakState != STATE_INTACT) return;
    // The state changes before the early returns below, so the vase breaks even when nobody is
    // operating it. Those returns skip only the change of pointer.
    m_BreakState = STATE_BREAKING;
    const Interactive& operation = GetInteractive();
    if (!(GetPartFlags() & PART_OPERATED) || operation.UserIndex < 0) return;
    FUserManager* users = FtGetUserManager();
    if (!users) return;
    // The lock is held while the user and its data are looked up and used. The index is checked
    // against the user count, and the data's class is tested before the cast.
    FLocked lock(users);
    FUser* user = operation.UserIndex < users->GetUserCount() ? users->GetUser(operation.UserIndex) : nullptr;
    FObject* data = user ? user->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    if (ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor()) {
        cursor->SetMotionCursorType(ZBWiiMotionCursor::TYPE_ARROW);
    }
}

void ZBWiiVase::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    FEntity::Contact(sender, contact);
    if (!contact) return;
    const FVector3& force = contact->NormalForce;
    // Comparing squares avoids a square root. A force of (300, 0, 0) gives 90000 and goes on to
    // the bounce sound, while (300, 110, 0) gives 102100 and breaks the vase.
    const float forceSq = force.x * force.x + force.y * force.y + force.z * force.z;
    if (forceSq > BREAK_FORCE_SQ) {
        RequestBreak();
        // Leaving here keeps the bounce sound from playing on the contact that breaks the vase.
        // The break itself waits for Tick and does not happen inside the contact callback.
        return;
    }
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_BounceSample, sender, contact);
}

void ZBWiiVase::Break(FInputDevice* input) {
    FSoundDevice* sound = GetSoundDevice();
    // A break sound that is still playing is not started a second time. A voice of -1 means none
    // is held.
    if (sound && !(m_BreakSample.Voice >= 0 && sound->IsPlaying(m_BreakSample.Voice))) {
        const Interactive& operation = GetInteractive();
        if (GetPartFlags() & PART_OPERATED) {
            const int remote =
                sound->PlaySound(m_BreakSample.Sound, uint32_t(m_BreakSample.PlayFlags), -2, operation.UserIndex);
            if (remote >= 0) sound->SetVolume(remote, m_BreakSample.Volume);
            if (!input) input = GetInputDevice();
            if (input && m_pBreakRumble) input->StartEffect(operation.DeviceIndex, m_pBreakRumble);
        }
        const int voice = sound->PlaySound(m_BreakSample.Sound, uint32_t(m_BreakSample.PlayFlags), -2, -1);
        m_BreakSample.Voice = voice >= 0 ? voice : -1;
        if (voice >= 0) {
            sound->SetVolume(voice, m_BreakSample.Volume * ZBWiiActionSound::EffectsVolume(this));
            sound->SetSoundPosition(voice, GetPosition());
        }
    }
    SetEmitter(true);
    // The shards may have been left behind while the vase was dragged or fell, so they are brought
    // to its present position before being shown.
    for (ZBWiiVaseDebris* shard : m_apShards) {
        if (shard) shard->SetPosition(GetPosition());
    }
    UpdateVisibility();
    FLevel* level = GetLevel();
    VURorAvuveDezi* info = nullptr;
    // The search ends at the first live entity of this class, meaning one not marked destroyed and
    // with some flag set. If there is none, the shards join no systems but still fly.
    for (int i = 0; level && i < level->GetEntityCount() && !info; i++) {
        FEntity* entity = level->GetEntity(i);
        if (entity && entity->IsKindOf(VURorAvuveDezi::StaticGetClass()) &&
            !(entity->GetEntityFlags() & FLAG_DESTROYED) && entity->GetEntityFlags() != 0) {
            info = static_cast<VURorAvuveDezi*>(entity);
        }
    }
    for (int s = 0; info && s < info->GetSystemCount(); s++) {
        ZBWiiSystem* system = info->GetSystem(s);
        for (ZBWiiVaseDebris* shard : m_apShards) {
            if (system && shard) system->AddEntity(shard);
        }
    }
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        for (ZBWiiVaseDebris* shard : m_apShards) {
            // A shard may already belong to the device, so it is added only when it does not. This
            // has to come before ReleasePiece, which works on the device.
            if (shard && !device->IsPhysics(shard)) device->AddEntity(shard);
        }
        // The vase stays in the device but must not disturb its own shards, which start in the
        // same place. It therefore stops colliding and moving before they are released.
        device->SetCollisionMask(this, -1, -1, CATEGORY_NONE);
        device->EnableDynamic(this, -1, 0);
        device->EnableGravity(this, -1, 0);
        // The translation is in the fourth column of the transform, so the origin is read from
        // [0][3], [1][3] and [2][3].
        const FVector3 origin(GetTransform().m[0][3], GetTransform().m[1][3], GetTransform().m[2][3]);
        for (ZBWiiVaseDebris* shard : m_apShards) {
            // Angular velocity goes before linear here. Both are FVector3, so swapping them would
            // still compile.
            ZBWiiDebrisBase::ReleasePiece(device, shard, origin, GetRotation(), m_SavedAngularVelocity,
                                          m_SavedLinearVelocity);
        }
    }
    // The zero does more than start the burst time: Tick takes a timer of exactly 0 in the broken
    // state as the sign to raise the outputs.
    m_BreakTimer = 0.0f;
    m_BreakState = STATE_BROKEN;
}

void ZBWiiVase::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiivase;
    ZBWiiPart::Tick(dt, input, renderStep);
    const uint32_t mask = GetInteractive().PlayerBit;
    if (!IsVisible()) {
        // Hidden, only a broken vase goes on: the burst ends, the outputs
        // stay high.
        if (m_BreakState != STATE_BROKEN) return;
        m_BreakTimer += dt;
        if (m_BreakTimer > BURST_TIME) {
            SetEmitter(false);
            m_BreakState = STATE_SETTLED;
        }
        SetOutputs(true, mask);
        return;
    }
    if (m_pBreakEmitter) m_pBreakEmitter->SetPosition(GetPosition());
    if (m_pExplosionPoint) m_pExplosionPoint->SetTransform(GetTransform());
    // Outputs drop at the start of each shown step, and the broken case may raise them again
    // further down. That order makes the signal a pulse of one step.
    if (!(GetPartFlags() & PART_PRODUCER_TEMPLATE)) SetOutputs(false, 0);
    FPhysicsDevice* device = GetPhysicsDevice();
    switch (m_BreakState) {
        case STATE_INTACT: {
            if (m_pExplosionPoint && (m_pExplosionPoint->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED)) {
                // Writing 0 clears the active flag along with the reached one, so the point stays
                // disarmed until the next Start.
                m_pExplosionPoint->SetShapeFlags(0);
                RequestBreak();
            }
            if (device) {
                // The motion is sampled on each intact step and no longer once the state has
                // changed. After a breaking contact the shards therefore inherit the speed from
                // the last intact step, not what the vase has left afterwards.
                m_SavedLinearVelocity = device->GetLinearVelocity(this, m_VelocityBody);
                m_SavedAngularVelocity = device->GetAngularVelocity(this, m_VelocityBody);
            }
            ZBWiiPartBehaviours::DragPull(this, Constants(), m_DragTarget);
            FModelInstance* instance = GetModelInstance();
            const FMatrix4& world = GetTransform();
            for (int i = 0; i < WIND_POINTS; i++) {
                ZBWiiSystemValue::PointShape* point = m_apWindPoints[i];
                if (!point) continue;
                // The vase's own transform is the fallback, so a point whose tag was not found, or
                // that has no model instance, still moves with the vase.
                FMatrix4 placed = world;
                if (m_WindTags[i] >= 0 && instance) {
                    const FMatrix4 tag = instance->GetTagTransform(m_WindTags[i]);
                    FtMatrixMultiply(&placed, &tag, &world);
                }
                point->SetTransform(placed);
                if (auto* data = static_cast<ZBWiiWindValue::WindReceiverData*>(point->GetShapeData())) {
                    // The forces are cleared on each intact step, so wind received in one step
                    // does not add to the next.
                    data->ForceX = 0.0f;
                    data->ForceY = 0.0f;
                }
            }
            break;
        }
        case STATE_BREAKING: Break(input); break;
        case STATE_BROKEN:
            // The timer is 0 only on the first step after Break. With steps of 0.03 the outputs go
            // high on that step and low on the second, and on the fourth the timer reaches 0.12,
            // passes BURST_TIME and ends the burst.
            if (m_BreakTimer == 0.0f) SetOutputs(true, mask);
            m_BreakTimer += dt;
            if (m_BreakTimer > BURST_TIME) {
                SetEmitter(false);
                m_BreakState = STATE_SETTLED;
            }
            break;
        default: break;
    }
    // Voices are updated after the state switch, so a break sound started in this step is already
    // included. Hidden steps return earlier and skip this.
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSample);
    ZBWiiPartBehaviours::UpdateVoice(this, m_BreakSample);
}

void ZBWiiVase::Destroyed() {
    // The particle system leaves the level while the level reference is still held. The release
    // then nulls the pointer, so the destructor has nothing more to do for it.
    if (m_pParticleLevel && m_pBreakPSys) m_pParticleLevel->RemoveParticleSystem(m_pBreakPSys);
    FtSafeRelease(m_pParticleLevel);
    ZBWiiPartBehaviours::Teardown(this, Constants(), nullptr);
    ZBWiiPartBehaviours::StopVoice(this, m_BounceSample);
    ZBWiiPartBehaviours::StopVoice(this, m_BreakSample);
    FLevel* level = GetLevel();
    if (m_pBreakPSys) m_pBreakPSys->DestroyAllParticles(level ? level->GetClusterIndex() : 0);
    if (m_pBreakEmitter) m_pBreakEmitter->Disable();
    ZBWiiPart::Destroyed();
}

void ZBWiiVase::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiVase::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiVase::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiVase::Show(int show) { ZBWiiPart::Show(show); }

// ---- operation -----------------------------------------------------------------------------

void ZBWiiVase::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiVase::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_DragTarget);
}

// The pointer's movement ends up in m_DragTarget, and the intact case of Tick hands that to
// DragPull. Moving the cursor thus sets a target and the pull follows on the next step.
void ZBWiiVase::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
}

// ---- settings, connections and the record ----------------------------------------------

void ZBWiiVase::ApplyColor() {
    // The value is reduced before use because it indexes m_apColorShaders directly, and it may
    // come from a setting or a level record. The shards get the same shader as the vase; before
    // Start there are none, so Start calls this again.
    m_ColorIndex = ZBWiiPartBehaviours::ReduceColor(m_ColorIndex);
    UpdateColorShader(m_ColorIndex, 0);
    for (ZBWiiVaseDebris* shard : m_apShards) {
        if (shard) shard->UpdateModelInstance(m_apColorShaders[m_ColorIndex]);
    }
}

void ZBWiiVase::Customize(const FName& name, const CustomizeValue& value) {
    // The shaders are touched only when the shared helper accepted the value and the setting was
    // the colour; other settings are finished inside the helper.
    if (ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_ColorIndex, 0) &&
        name == FName("Color")) {
        ApplyColor();
    }
}

int32_t ZBWiiVase::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

int ZBWiiVase::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_LogicOutTag, m_InfoOutTag);
}

int ZBWiiVase::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiVase::Export(FArchive* archive) {
    // The base part is written first and the tail second. Import reads in the same order, so the
    // two must be changed together.
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_ColorIndex);
}

int ZBWiiVase::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    // ImportTail writes straight into m_ColorIndex, so the old value is kept to undo a partial
    // read. The result is 1 either way, and a caller has to ask the archive whether reading
    // failed.
    const int32_t color = m_ColorIndex;
    ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_ColorIndex, 0, m_LogicOutTag, m_InfoOutTag);
    // A tail cut short changes nothing.
    if (archive && archive->IsFailed()) {
        m_ColorIndex = color;
        return 1;
    }
    ApplyColor();
    return 1;
}
