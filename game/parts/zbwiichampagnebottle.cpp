/*
 * Runs a bottle that wobbles when shaken, fizzes when shaken further, and then pops its cork or
 * shatters on a hard hit. The bits in m_BottleState tie it together: Contact sets the break bit,
 * Tick turns jolts and timers into the other bits and calls Shatter, Pop and Steer, and PreDraw
 * turns bits into morph weights. EventJobDone finds the meshes and makes the emitters once the
 * queued resources arrive. Start then creates the shards and the loose cork, and Stop destroys
 * them and clears the state. During a run, pointer events just store a target and an angle for
 * Steer.
 */
#include "game/parts/zbwiichampagnebottle.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/morph.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/input/eventmanager.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidebrisbase.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"
#include "game/systems/zbwiisystem.h"

FIMPLEMENT_CLASS(ZBWiiChampagneBottle, ZBWiiPart)

namespace zbwiichampagnebottle {

using B = ZBWiiPartBehaviours;

// The constructor clears both bits before it queues the resource job.
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr float kDamping = 0.5f;
// Used to wrap the pointer angle into one turn and to build the roll of the falling foam.
constexpr float kTwoPi = 6.28318530717958647692f;
// Pieces are made ready at once, as a part loaded before its level starts.
constexpr uint32_t kPieceFlags = 0x10;
// The order matters: entry i is loaded into m_apShardModels[i], from which Start makes shard i.
const char* const kShardModels[ZBWiiChampagneBottle::SHARD_COUNT] = {
    "ChampagneBottleDebris1Model", "ChampagneBottleDebris2Model", "ChampagneBottleDebris3Model"};
// The position in this list is the colour index, so colour 0 draws with ChampagneBottle1Shader and
// colour 4 with ChampagneBottle5Shader.
const char* const kShaders[5] = {"ChampagneBottle1Shader", "ChampagneBottle2Shader", "ChampagneBottle3Shader",
                                 "ChampagneBottle4Shader", "ChampagneBottle5Shader"};

// The bounce: threshold 8, cap 1100, the remote's sound scaled by the
// effects volume too; the entity's Contact is the bottle's own first step.
const B::ClassConstants kConstants = {"ZBWiiChampagneBottle",
                                      false,
                                      B::EVENT_CURSOR_CHANGE,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_GRAB_TOO,
                                      0.0f,
                                      0.0f,
                                      true,
                                      8.0f,
                                      1100.0f,
                                      B::SOUND_NO_ENTITY_CONTACT | B::SOUND_REMOTE_SCALED,
                                      "ChampagneBottleBounceSample",
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_ROTATION_COLOR_U16,
                                      ZBWiiChampagneBottle::DEFAULT_COLOR,
                                      B::TEARDOWN_INFO_FIRST};

// Adding and removing the handler both take the name from here, so the two calls cannot drift
// apart.
FName CursorChangeEvent() { return FName("CursorChange"); }

// The translation sits in the fourth column of the matrix, so it is read from m[row][3].
FVector3 Origin(const FMatrix4& m) { return FVector3(m.m[0][3], m.m[1][3], m.m[2][3]); }

FVector3 Transformed(const FMatrix4& m, const FVector3& local) {
    FVector3 out;
    FtVec3TransformCoord(&out, &local, &m);
    return out;
}

// Accepts a null emitter, so callers need no check of their own when a particle system or its
// emitter did not load.
void Place(FParticleEmitter* emitter, const FVector3& at, const FQuaternion& rotation) {
    if (!emitter) return;
    emitter->SetPosition(at);
    emitter->SetRotation(rotation);
}

}  // namespace zbwiichampagnebottle

const ZBWiiPartBehaviours::ClassConstants& ZBWiiChampagneBottle::Constants() {
    return zbwiichampagnebottle::kConstants;
}

// Mesh parts and output tags start at -1, which stands for "not found", and pointers start null.
// Code that runs before the resources arrive relies on both.
ZBWiiChampagneBottle::ZBWiiChampagneBottle()
    : m_BottleState(0), m_PreviousState(0), m_pOwnSkeleton(nullptr), m_BottleMeshPart(-1), m_CorkMeshPart(-1),
      m_ColorIndex(DEFAULT_COLOR), m_pFoamPSys(nullptr), m_pBreakPSys(nullptr), m_pFoamEmitter(nullptr),
      m_pFoamJetEmitter(nullptr), m_pBreakEmitter(nullptr), m_pParticleLevel(nullptr), m_FoamTimer(0.0f),
      m_BreakTimer(0.0f), m_PhaseTimer(0.0f), m_pMorphAnimation(nullptr), m_MorphWeight(1.0f),
      m_MorphDirection(1.0f), m_pPopRumble(nullptr), m_pJiggleRumble(nullptr), m_JiggleTimer(0.0f),
      m_DragTarget(0.0f, 0.0f, 0.0f), m_PointerAngle(0.0f), m_pMouseJoint(nullptr), m_SavedAngularDamping(0.0f),
      m_InfoOutTag(-1), m_LogicOutTag(-1), m_PreviousPosition(0.0f, 0.0f, 0.0f), m_ShakeLevel(0.0f),
      m_pCork(nullptr), m_pCorkModel(nullptr), m_SavedLinearVelocity(0.0f, 0.0f, 0.0f),
      m_SavedAngularVelocity(0.0f, 0.0f, 0.0f), m_LastTurnTorque(0.0f), m_Built(false) {
    using namespace zbwiichampagnebottle;
    // The arrays cannot be filled in the initializer list, yet UpdateVisibility, DestroyPieces and
    // the destructor walk them even if Start has not run, so the slots must be null from here on.
    for (int i = 0; i < SHARD_COUNT; i++) {
        m_apShards[i] = nullptr;
        m_apShardModels[i] = nullptr;
    }
    Flags &= ~kReady;
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= PHYSICS_DEVICE_0x100 | PHYSICS_CONTACTS;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(kDamping, kDamping);
    GetHighlight().Scale = FVector3(0.6f, 1.1f, 1.0f);
    GetHighlight().Offset = FVector3(0.0f, 0.1f, 0.0f);
    const char* storage = "ChampagneBottle";
    // The size is the exact sum of the groups below: 2 for model and description, 3 shards, 1
    // cork, 5 shaders, 3 samples, 2 rumbles, and 3 for the morph animation and the particle
    // systems, 19 with three shards. A new entry needs a larger size here or it writes past the
    // end.
    JobEntry entries[2 + SHARD_COUNT + 1 + 5 + 3 + 2 + 3];
    int count = 0;
    entries[count++] = {storage, "ChampagneBottleModel", reinterpret_cast<FObject**>(GetModelHandle()),
                        FModel::StaticGetClass()};
    entries[count++] = {"PartDescriptions", "ChampagneBottleDesc", &m_pDescription, nullptr};
    for (int i = 0; i < SHARD_COUNT; i++) {
        entries[count++] = {storage, kShardModels[i], reinterpret_cast<FObject**>(&m_apShardModels[i]),
                            FModel::StaticGetClass()};
    }
    entries[count++] = {storage, "ChampagneBottleCorkModel", reinterpret_cast<FObject**>(&m_pCorkModel),
                        FModel::StaticGetClass()};
    for (int i = 0; i < 5; i++) {
        entries[count++] = {storage, kShaders[i], reinterpret_cast<FObject**>(&m_apColorShaders[i]),
                            FShader::StaticGetClass()};
    }
    entries[count++] = {storage, "ChampagneBottleBounceSample", reinterpret_cast<FObject**>(&m_BounceSample.Sound),
                        FSample::StaticGetClass()};
    entries[count++] = {storage, "ChampagneBottleBreakSample", reinterpret_cast<FObject**>(&m_BreakSample.Sound),
                        FSample::StaticGetClass()};
    entries[count++] = {storage, "ChampagneBottlePopSample", reinterpret_cast<FObject**>(&m_PopSample.Sound),
                        FSample::StaticGetClass()};
    entries[count++] = {storage, "ChampagneBottlePopRumble", reinterpret_cast<FObject**>(&m_pPopRumble),
                        FInputEffect::StaticGetClass()};
    entries[count++] = {storage, "ChampagneBottleJiggleRumble", reinterpret_cast<FObject**>(&m_pJiggleRumble),
                        FInputEffect::StaticGetClass()};
    entries[count++] = {storage, "ChampagneBottleMorphAnimation", reinterpret_cast<FObject**>(&m_pMorphAnimation),
                        FMorphAnimation::StaticGetClass()};
    entries[count++] = {storage, "ChampagneBottlePSys", reinterpret_cast<FObject**>(&m_pBreakPSys),
                        FParticleSystem::StaticGetClass()};
    entries[count++] = {storage, "ChampagneBottleFoamPSys", reinterpret_cast<FObject**>(&m_pFoamPSys),
                        FParticleSystem::StaticGetClass()};
    // The job stores its results straight into the members named above, and EventJobDone picks
    // them up from there.
    QueueJob(entries, count);
}

ZBWiiChampagneBottle::~ZBWiiChampagneBottle() {
    // Emitters are destroyed through the system that cloned them, so this must come before the
    // references to the systems are released.
    if (m_pFoamPSys) {
        if (m_pFoamEmitter) m_pFoamPSys->DestroyEmitter(m_pFoamEmitter);
        if (m_pFoamJetEmitter) m_pFoamPSys->DestroyEmitter(m_pFoamJetEmitter);
    }
    if (m_pBreakPSys && m_pBreakEmitter) m_pBreakPSys->DestroyEmitter(m_pBreakEmitter);
    FtSafeRelease(m_pFoamEmitter);
    FtSafeRelease(m_pFoamJetEmitter);
    FtSafeRelease(m_pBreakEmitter);
    FtSafeRelease(m_pFoamPSys);
    FtSafeRelease(m_pBreakPSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pMorphAnimation);
    FtSafeRelease(m_pMouseJoint);
    FtSafeRelease(m_BounceSample.Sound);
    FtSafeRelease(m_BreakSample.Sound);
    FtSafeRelease(m_PopSample.Sound);
    FtSafeRelease(m_pPopRumble);
    FtSafeRelease(m_pJiggleRumble);
    FtSafeRelease(m_pOwnSkeleton);
    FtSafeRelease(m_pCorkModel);
    for (FModel*& model : m_apShardModels) FtSafeRelease(model);
    for (ZBWiiChampagneBottleDebris*& shard : m_apShards) FtSafeRelease(shard);
    FtSafeRelease(m_pCork);
}

bool ZBWiiChampagneBottle::IsBroken() const { return (m_BottleState & STATE_SHATTERED) != 0; }

// A bottle without a level counts as not being edited.
bool ZBWiiChampagneBottle::Editing() const {
    FLevel* level = GetLevel();
    return level && level->IsEditor();
}

// ---- build -----------------------------------------------------------------------------

FParticleEmitter* ZBWiiChampagneBottle::CloneEmitter(FParticleSystem* system, const char* name) {
    FLevel* level = GetLevel();
    // The system is locked for the whole clone, until the function returns.
    FLocked lock(system);
    FParticleEmitter* emitter =
        system->CloneEmitter(FName(name), FName::NONE, level ? level->GetClusterIndex() : 0);
    // The bottle takes a reference of its own, which the destructor gives back. A failed clone is
    // returned as null, and the users of the emitters have to cope with that.
    if (emitter) emitter->AddRef();
    return emitter;
}

void ZBWiiChampagneBottle::EventJobDone(FObject* sender, void* arguments) {
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The bottle builds itself once.
    if (m_Built) return;
    // Set before the work starts, so a second job event cannot clone the emitters or add the
    // particle systems to the level again.
    m_Built = true;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    if (Model && Model->GetLevelCount() > 0) {
        // The names must match the model's part names letter for letter. With no model both
        // indices stay -1, and later users test the index before they touch a part.
        m_BottleMeshPart = Model->FindPart(0, FName("ChampagnerBottleMesh"));
        m_CorkMeshPart = Model->FindPart(0, FName("ChampagnerBottleCorkMesh"));
    }
    // This private copy is what Stop hands to GiveBackSkeleton after a run in which Start switched
    // the instance to the device's skeleton.
    if (instance) m_pOwnSkeleton = S::CopySkeleton(instance);
    // Without its morph animation the bottle wobbles undrawn: no morph
    // palette, and the skinning blends no targets.
    if (instance && m_pOwnSkeleton && m_pMorphAnimation && m_BottleMeshPart >= 0 &&
        m_BottleMeshPart < instance->GetPartCount(0)) {
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m_BottleMeshPart));
        // The palette gets one entry per morph. PreDraw fills it, and skips the fill where no
        // palette exists.
        if (part) part->SetMorphPaletteCount(uint32_t(m_pMorphAnimation->GetMorphCount()));
    }
    UpdateVisibility();

    FLevel* level = GetLevel();
    if (m_pFoamPSys) {
        m_pFoamEmitter = CloneEmitter(m_pFoamPSys, "FoamEmitter");
        m_pFoamJetEmitter = CloneEmitter(m_pFoamPSys, "ChampagneBottleFoamEmitter");
        if (level) level->AddParticleSystem(m_pFoamPSys);
        m_pFoamPSys->Play();
    }
    if (m_pBreakPSys) {
        m_pBreakEmitter = CloneEmitter(m_pBreakPSys, "ChampagneBottleEmitter");
        if (level) level->AddParticleSystem(m_pBreakPSys);
        m_pBreakPSys->Play();
    }
    // Keeps a counted reference to the level that received the systems, so Destroyed can remove
    // them from that same level.
    if (level && (m_pFoamPSys || m_pBreakPSys)) FtReplaceCounted(m_pParticleLevel, level);

    m_LogicOutTag = Model ? Model->FindTag(FName("LogicOut")) : -1;
    m_InfoOutTag = Model ? Model->FindTag(FName("InfoOut")) : -1;
    // The tags have to be looked up first, because the outputs are built from them.
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), m_LogicOutTag, m_InfoOutTag);
    // Comes after the part lookup, since the bottle's shader is set by mesh part index.
    ApplyColor();
}

// ---- looks -----------------------------------------------------------------------------

void ZBWiiChampagneBottle::UpdateVisibility() {
    // Pieces and bottle are opposites: the pieces show when shattered, the bottle and cork meshes
    // when not. The uncorked state is not looked at, so a call between the pop and a break would
    // hide the flying cork and draw the cork mesh again.
    const bool shattered = (m_BottleState & STATE_SHATTERED) != 0;
    for (ZBWiiChampagneBottleDebris* shard : m_apShards) ZBWiiDebrisBase::ShowPiece(shard, shattered);
    ZBWiiDebrisBase::ShowPiece(m_pCork, shattered);
    FModelInstance* instance = GetModelInstance();
    // The pieces above are switched even when the bottle has no model instance to change.
    if (!instance) return;
    for (int32_t index : {m_BottleMeshPart, m_CorkMeshPart}) {
        FModelInstance::Part* part =
            index >= 0 && index < instance->GetPartCount(0) ? instance->GetPart(0, index) : nullptr;
        if (!part) continue;
        if (shattered) {
            part->ClearPartFlags(FModel::PART_VISIBLE);
        } else {
            part->RaisePartFlags(FModel::PART_VISIBLE);
        }
    }
}

void ZBWiiChampagneBottle::PreDraw(const unsigned long long& frame) {
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::PreDraw(frame);
    FSkeletalModelInstance* instance = S::InstanceOf(this);
    if (!instance) return;
    if (m_pMorphAnimation && m_BottleMeshPart >= 0 && m_BottleMeshPart < instance->GetPartCount(0)) {
        // Morph 0 belongs to the shaken state and morph 1 to the fizzing state. Tick clears the
        // shaken bit when it sets the fizzing one, so at most one weight is above zero, and a calm
        // bottle gets 0 for both.
        const float weights[2] = {(m_BottleState & STATE_SHAKEN) ? m_MorphWeight : 0.0f,
                                  (m_BottleState & STATE_FIZZING) ? m_MorphWeight : 0.0f};
        // The second bound guards against an animation that has fewer than two morphs.
        for (int i = 0; i < 2 && i < m_pMorphAnimation->GetMorphCount(); i++) {
            if (FMorph* morph = m_pMorphAnimation->GetMorph(i)) morph->Weight = weights[i];
        }
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m_BottleMeshPart));
        if (part && part->GetMorphPalettePtr()) {
            m_pMorphAnimation->UpdateMorphPalette(part->GetMorphPalettePtr(), int(part->GetMorphPaletteCount()));
        }
    }
    // Runs after the morph weights are written, and also when there is no morph animation at all,
    // because the skeleton still needs its palettes.
    S::RefreshPalettes(this);
}

void ZBWiiChampagneBottle::ApplyColor() {
    // Customize and Import can both bring in a new index, so it is reduced here before it selects
    // from m_apColorShaders.
    m_ColorIndex = ZBWiiPartBehaviours::ReduceColor(m_ColorIndex);
    if (m_BottleMeshPart >= 0) UpdateColorShader(m_ColorIndex, m_BottleMeshPart);
    // The shards take the bottle's colour, while the cork keeps its own look. Slots are null
    // outside a run.
    for (ZBWiiChampagneBottleDebris* shard : m_apShards) {
        if (shard) shard->UpdateModelInstance(m_apColorShaders[m_ColorIndex]);
    }
}

// ---- the run -------------------------------------------------------------------------------

void ZBWiiChampagneBottle::Start() {
    using namespace zbwiichampagnebottle;
    ZBWiiPart::Start();
    FLevel* level = GetLevel();
    // Clears away pieces left from an earlier start before the slots are filled again; otherwise
    // the old ones would stay in the level with nothing pointing to them.
    DestroyPieces();
    // Creates one piece in the level and ties it to this bottle. Without a level it yields null
    // and the slot stays empty. The pieces share the bottle's bounce sample.
    auto make = [&](FModel* model) -> ZBWiiChampagneBottleDebris* {
        if (!level) return nullptr;
        auto* piece = new (level, FName::NONE, FName::NONE, kPieceFlags)
            ZBWiiChampagneBottleDebris(model, m_BounceSample.Sound);
        ZBWiiDebrisBase::SpawnPiece(level, this, piece);
        return piece;
    };
    for (int i = 0; i < SHARD_COUNT; i++) m_apShards[i] = make(m_apShardModels[i]);
    m_pCork = make(m_pCorkModel);
    UpdateVisibility();
    // The shards were only just created, so the colour set at load time has not reached them yet.
    ApplyColor();
    FPhysicsDevice* device = GetPhysicsDevice();
    // The cork is held together with the shards, and is let go either by Pop or by Shatter.
    std::vector<ZBWiiDebrisBase*> pieces(std::begin(m_apShards), std::end(m_apShards));
    pieces.push_back(m_pCork);
    ZBWiiDebrisBase::HoldPieces(device, this, pieces);
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    // Read before Steer puts the held damping on the body. Steer restores this value when the
    // bottle is let go, and the popped cork gets it too.
    m_SavedAngularDamping = device ? device->GetAngularDamping(this, 0) : GetAngularDamping();
    // Makes the two states equal, so Tick sees a break as new only if it happens during this run.
    m_PreviousState = m_BottleState;
    m_PhaseTimer = 0.0f;
    m_ShakeLevel = 0.0f;
    m_JiggleTimer = 0.0f;
    m_LastTurnTorque = 0.0f;
    // Without a fresh reference point the first step would measure the distance from wherever the
    // last run ended, and that jump could count as a jolt.
    m_PreviousPosition = device ? device->GetPosition(this, 0) : GetPosition();
    m_SavedLinearVelocity = FVector3(0.0f, 0.0f, 0.0f);
    m_SavedAngularVelocity = FVector3(0.0f, 0.0f, 0.0f);
    SetOutputs(false, 0);
}

void ZBWiiChampagneBottle::Stop() {
    using namespace zbwiichampagnebottle;
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pOwnSkeleton);
    ZBWiiPartBehaviours::StopVoice(this, m_BounceSample);
    ZBWiiPartBehaviours::StopVoice(this, m_BreakSample);
    ZBWiiPartBehaviours::StopVoice(this, m_PopSample);
    // The state must be cleared before UpdateVisibility reads it, which is what brings the whole
    // bottle back after a break or a pop.
    m_BottleState = 0;
    UpdateVisibility();
    SetOutputs(false, 0);
    ZBWiiPartBehaviours::SetEmitter(m_pBreakEmitter, false);
    ZBWiiPartBehaviours::SetEmitter(m_pFoamEmitter, false);
    ZBWiiPartBehaviours::SetEmitter(m_pFoamJetEmitter, false);
    DestroyPieces();
    // The base class stops last, mirroring Start, where it goes first.
    ZBWiiPart::Stop();
}

void ZBWiiChampagneBottle::DestroyPieces() {
    for (ZBWiiChampagneBottleDebris*& shard : m_apShards) ZBWiiDebrisBase::DestroyPiece(shard);
    ZBWiiDebrisBase::DestroyPiece(m_pCork);
}

void ZBWiiChampagneBottle::SetOutputs(bool high, uint32_t mask) {
    // A low output carries no player mask, whatever the caller passed.
    ZBWiiSignalSteps::SetOutputs(this, high, high ? mask : 0, true);
}

void ZBWiiChampagneBottle::BringIntoRun(ZBWiiChampagneBottleDebris* piece) {
    if (!piece) return;
    FLevel* level = GetLevel();
    VURorAvuveDezi* info = nullptr;
    // Takes the first entity of this class that is not marked destroyed; the !info test ends the
    // search as soon as one is found.
    for (int i = 0; level && i < level->GetEntityCount() && !info; i++) {
        FEntity* entity = level->GetEntity(i);
        if (entity && entity->IsKindOf(VURorAvuveDezi::StaticGetClass()) &&
            !(entity->GetEntityFlags() & FLAG_DESTROYED)) {
            info = static_cast<VURorAvuveDezi*>(entity);
        }
    }
    // The piece is added to each system without asking whether it is there already, so callers
    // check that the piece is not yet in the run.
    for (int s = 0; info && s < info->GetSystemCount(); s++) {
        if (ZBWiiSystem* system = info->GetSystem(s)) system->AddEntity(piece);
    }
    FPhysicsDevice* device = GetPhysicsDevice();
    // Still reached when no info entity was found, so the piece gets its body in any case, but
    // just once.
    if (device && !device->IsPhysics(piece)) device->AddEntity(piece);
}

void ZBWiiChampagneBottle::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    FEntity::Contact(sender, contact);
    if (!contact) return;
    const FVector3& force = contact->NormalForce;
    // The squared length is compared with a squared limit, which saves the root: a force of (3, 4,
    // 0) gives 25 for a length of 5.
    const float forceSq = force.x * force.x + force.y * force.y + force.z * force.z;
    if (forceSq > BREAK_FORCE_SQ) {
        // Only the bit is set here. The next Tick sees it missing from m_PreviousState and calls
        // Shatter, so bodies are not rearranged from inside the contact callback.
        m_BottleState |= STATE_SHATTERED;
        FSoundDevice* sound = GetSoundDevice();
        // Several hard contacts can arrive while the bottle breaks, and one break sound at a time
        // is enough. The state bit is already set, so returning here does not lose the break.
        if (!sound || (m_BreakSample.Voice >= 0 && sound->IsPlaying(m_BreakSample.Voice))) return;
        const float volume = m_BreakSample.Volume * ZBWiiActionSound::EffectsVolume(this);
        const Interactive& operation = GetInteractive();
        // An operated bottle plays the sound twice, once for the operator's user index and once
        // with -1 below. The first voice is not remembered, so later updates and stops reach just
        // the second.
        if ((GetPartFlags() & PART_OPERATED) && operation.UserIndex >= 0) {
            const int remote = sound->PlaySound(m_BreakSample.Sound, uint32_t(m_BreakSample.PlayFlags),
                                                FSoundDevice::CHANNEL_ANY, operation.UserIndex);
            if (remote >= 0) sound->SetVolume(remote, volume);
        }
        const int voice =
            sound->PlaySound(m_BreakSample.Sound, uint32_t(m_BreakSample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
        // A failed start is stored as -1, the value that the test above reads as "no voice".
        m_BreakSample.Voice = voice >= 0 ? voice : -1;
        if (voice >= 0) {
            sound->SetVolume(voice, volume);
            sound->SetSoundPosition(voice, contact->Position);
        }
        // A breaking hit makes no bounce sound as well.
        return;
    }
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_BounceSample, sender, contact);
}

void ZBWiiChampagneBottle::Shatter() {
    using namespace zbwiichampagnebottle;
    // Tick counts this down and switches the burst off below zero. It is called after this step's
    // countdown, so the burst begins with its full time.
    m_BreakTimer = BURST_TIME;
    ZBWiiPartBehaviours::SetEmitter(m_pBreakEmitter, true);
    Place(m_pBreakEmitter, GetPosition(), GetRotation());
    // The shards have stayed where they were created, so they are moved to where the bottle is now
    // before they become visible.
    for (ZBWiiChampagneBottleDebris* shard : m_apShards) {
        if (shard) shard->SetPosition(GetPosition());
    }
    if (m_pCork) m_pCork->SetPosition(GetPosition());
    UpdateVisibility();
    // A popped cork already has its own body and flight. One still in the neck has to be brought
    // in and released with the shards.
    const bool corkIn = !(m_BottleState & STATE_UNCORKED);
    if (corkIn) BringIntoRun(m_pCork);
    FPhysicsDevice* device = GetPhysicsDevice();
    // The shards enter the run together, so the first one answers for all of them.
    if (m_apShards[0] && !(device && device->IsPhysics(m_apShards[0]))) {
        for (ZBWiiChampagneBottleDebris* shard : m_apShards) BringIntoRun(shard);
    }
    if (device) {
        // The bottle's body stays in the device but collides with nothing, no longer moves and
        // does not fall, so the shards can fly out of the place it occupies.
        device->SetCollisionMask(this, -1, -1, CATEGORY_NONE);
        device->EnableDynamic(this, 0, 0);
        device->EnableGravity(this, 0, 0);
        const FVector3 origin = Origin(GetTransform());
        // The saved velocities come from the last unbroken step, before the impact slowed the
        // bottle, so the pieces carry on with the motion it had.
        auto release = [&](ZBWiiChampagneBottleDebris* piece) {
            ZBWiiDebrisBase::ReleasePiece(device, piece, origin, GetRotation(), m_SavedAngularVelocity,
                                          m_SavedLinearVelocity);
        };
        for (ZBWiiChampagneBottleDebris* shard : m_apShards) release(shard);
        if (corkIn && m_pCork) {
            release(m_pCork);
            device->SetPosition(m_pCork, -1, origin);
            device->SetRotation(m_pCork, -1, GetRotation());
            device->SetAngularVelocity(m_pCork, -1, device->GetAngularVelocity(this, 0));
            device->SetLinearVelocity(m_pCork, -1, device->GetLinearVelocity(this, 0));
        }
    }
    if (GetPartFlags() & PART_OPERATED) {
        ZBWiiDragTurn::SetCursor(GetInteractive().UserIndex, ZBWiiMotionCursor::TYPE_ARROW);
    }
}

void ZBWiiChampagneBottle::Pop(FInputDevice* input) {
    using namespace zbwiichampagnebottle;
    const FMatrix4& world = GetTransform();
    FVector3 up;
    const FVector3 axis(0.0f, 1.0f, 0.0f);
    // Turns the bottle's own y axis into world space, leaving the translation out. An upright,
    // unscaled bottle gives (0, 1, 0), so the cork gets the force (0, POP_FORCE, 0); a tilted one
    // shoots it out along its neck.
    FtVec3TransformNormal(&up, &axis, &world);
    const FVector3 origin = Origin(world);
    if (m_pCork) {
        // Shown directly, because UpdateVisibility would keep the cork hidden until the bottle
        // breaks.
        m_pCork->RaiseEntityFlags(FLAG_VISIBLE);
        m_pCork->SetPosition(GetPosition());
        m_pCork->SetRotation(GetRotation());
    }
    FModelInstance* instance = GetModelInstance();
    if (instance && m_CorkMeshPart >= 0 && m_CorkMeshPart < instance->GetPartCount(0)) {
        // The cork mesh on the bottle is hidden, or the cork would be seen in the neck and in the
        // air at once.
        instance->GetPart(0, m_CorkMeshPart)->ClearPartFlags(FModel::PART_VISIBLE);
    }
    FPhysicsDevice* device = GetPhysicsDevice();
    // The cork needs a body before the device calls below can act on it.
    if (m_pCork && !(device && device->IsPhysics(m_pCork))) BringIntoRun(m_pCork);
    if (device && m_pCork) {
        device->SetCollisionMask(m_pCork, -1, -1, CATEGORY_SOLID);
        // Dynamics have to be on before the force is added, as a body that is not dynamic does not
        // respond to one.
        device->EnableDynamic(m_pCork, -1, 1);
        device->EnableGravity(m_pCork, -1, 1);
        // The saved value is used because the bottle itself may carry the stronger or weaker held
        // damping at this moment.
        device->SetAngularDamping(m_pCork, -1, m_SavedAngularDamping);
        device->SetPosition(m_pCork, -1, origin);
        device->SetRotation(m_pCork, -1, GetRotation());
        device->AddForce(m_pCork, -1, FVector3(up.x * POP_FORCE, up.y * POP_FORCE, up.z * POP_FORCE), 0);
    }
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    const Interactive& operation = GetInteractive();
    if (FSoundDevice* sound = GetSoundDevice()) {
        if (operated && operation.UserIndex >= 0) {
            const int remote = sound->PlaySound(m_PopSample.Sound, uint32_t(m_PopSample.PlayFlags),
                                                FSoundDevice::CHANNEL_ANY, operation.UserIndex);
            if (remote >= 0) sound->SetVolume(remote, m_PopSample.Volume);
            // A caller may pass no input device, in which case the part's own is used for the
            // rumble.
            if (!input) input = GetInputDevice();
            if (input && m_pPopRumble) input->StartEffect(operation.DeviceIndex, m_pPopRumble);
        }
        const int voice =
            sound->PlaySound(m_PopSample.Sound, uint32_t(m_PopSample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
        m_PopSample.Voice = voice >= 0 ? voice : -1;
        if (voice >= 0) sound->SetVolume(voice, m_PopSample.Volume * ZBWiiActionSound::EffectsVolume(this));
    }
    // Clearing both shake bits ends the wobble and the rumble. The uncorked bit makes Tick ignore
    // further jolts, so a bottle pops once per run.
    m_BottleState = (m_BottleState & ~(STATE_SHAKEN | STATE_FIZZING)) | STATE_UNCORKED;
    m_FoamTimer = FOAM_TIME;
    ZBWiiPartBehaviours::SetEmitter(m_pFoamEmitter, true);
    ZBWiiPartBehaviours::SetEmitter(m_pFoamJetEmitter, true);
    // Tick lowers the outputs again at its start, so this pulse lasts until the next step. With
    // nobody holding the bottle the player mask is 0.
    SetOutputs(true, operated ? operation.PlayerBit : 0u);
}

void ZBWiiChampagneBottle::Steer() {
    using namespace zbwiichampagnebottle;
    FPhysicsDevice* device = GetPhysicsDevice();
    // Zeroed first, so the early returns and a torque that is not finite leave 0 behind and not
    // the value of an earlier step.
    m_LastTurnTorque = 0.0f;
    if (!device) return;
    if (!(GetPartFlags() & PART_OPERATED)) {
        // Letting go needs no work on the damping elsewhere: the first step without an operator
        // puts the saved value back here.
        device->SetAngularDamping(this, 0, m_SavedAngularDamping);
        return;
    }
    ZBWiiDragTurn::Pull(m_pMouseJoint, m_DragTarget);
    // a is the direction the pointer asks for and b the bottle's present up direction, both in the
    // plane of the screen.
    const FVector2 a = ZBWiiDragTurn::Rotated(FVector2(0.0f, 1.0f), -m_PointerAngle);
    const FVector2 b = ZBWiiDragTurn::Direction(FVector2(0.0f, 1.0f), GetTransform());
    // Maps the cosine between the two to 0 when aligned, 0.5 at a right angle and 1 when opposite,
    // so the torque grows with the error.
    float f = 1.0f - (0.5f * (a.x * b.x + a.y * b.y) + 0.5f);
    // Small errors give no torque at all, which keeps a nearly aligned bottle from trembling
    // around its goal.
    if (f < TURN_FLOOR) f = 0.0f;
    // The cross product picks the shorter way round. With a = (0, 1) and b = (1, 0) it is -1, so
    // the torque is +0.5 * TURN_TORQUE, turning b counterclockwise towards a. Exactly opposite
    // directions give 0 and count as positive, so the bottle still turns and does not hang upside
    // down.
    const float torque = (a.x * b.y - a.y * b.x >= 0.0f ? -TURN_TORQUE : TURN_TORQUE) * f;
    if (std::isfinite(torque)) {
        device->AddTorque(this, 0, FVector3(0.0f, 0.0f, torque), 0);
        m_LastTurnTorque = torque;
    }
    device->SetAngularDamping(this, 0, HELD_ANGULAR_DAMPING);
}

void ZBWiiChampagneBottle::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiichampagnebottle;
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible() || Editing()) return;
    // A NaN would stick in the timers, and since comparisons with NaN are false, no phase would
    // ever end. A step of 0 merely pauses them.
    if (!std::isfinite(dt)) dt = 0.0f;
    FPhysicsDevice* device = GetPhysicsDevice();
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    // 1. The outputs are high for one step at most.
    if (!(GetPartFlags() & PART_PRODUCER_TEMPLATE)) SetOutputs(false, 0);
    if (m_BottleState & STATE_SHATTERED) {
        // 2. The break, then the burst for a second.
        if (m_BreakTimer == BURST_TIME) UpdateVisibility();
        m_BreakTimer -= dt;
        if (m_BreakTimer < 0.0f) {
            ZBWiiPartBehaviours::SetEmitter(m_pBreakEmitter, false);
        } else {
            Place(m_pBreakEmitter, GetPosition(), GetRotation());
        }
        // The previous state lacks the bit on the first broken step alone, so Shatter runs once.
        // It comes after the countdown, which would otherwise shorten the new burst.
        if (!(m_PreviousState & STATE_SHATTERED)) Shatter();
    } else {
        // 3. The shake test: only the body's displacement per step counts.
        const FVector3 pos = device ? device->GetPosition(this, 0) : GetPosition();
        const FVector3 d(pos.x - m_PreviousPosition.x, pos.y - m_PreviousPosition.y, pos.z - m_PreviousPosition.z);
        // The distance is squared, so a move of (0.3, 0.4, 0) in one step counts as 0.25 against
        // JOLT_SQ. It is per step and not divided by dt.
        if (!(m_BottleState & STATE_UNCORKED) && d.x * d.x + d.y * d.y + d.z * d.z > JOLT_SQ) {
            // The level adds up over jolts and does not fade between them; it goes back to 0 when
            // a shaken bottle calms down or a run starts.
            m_ShakeLevel += JOLT_LEVEL;
            // A step advances by one stage at most, even if the level passes both limits at once.
            // Further jolts do not renew the timer, so the fizzing level has to be reached before
            // SHAKEN_TIME runs out.
            if (m_ShakeLevel > SHAKEN_LEVEL && !(m_BottleState & (STATE_SHAKEN | STATE_FIZZING))) {
                m_BottleState |= STATE_SHAKEN;
                m_PhaseTimer = SHAKEN_TIME;
            } else if (m_ShakeLevel > FIZZING_LEVEL && (m_BottleState & STATE_SHAKEN)) {
                m_BottleState = (m_BottleState & ~STATE_SHAKEN) | STATE_FIZZING;
                m_PhaseTimer = FIZZING_TIME;
            }
        }
        // Updated on each unbroken step, jolt or not, so the next difference covers a single step.
        m_PreviousPosition = pos;
        if (device) {
            // Kept for Shatter. This branch is skipped once the bottle is broken, which preserves
            // the velocities from before the hit.
            m_SavedLinearVelocity = device->GetLinearVelocity(this, 0);
            m_SavedAngularVelocity = device->GetAngularVelocity(this, 0);
        }
    }
    // 4. The wobble: a swing from 0 to 1 takes a tenth of a second.
    if (m_BottleState & (STATE_SHAKEN | STATE_FIZZING)) {
        // At a step of 1/60 second the weight moves by about 0.167, so six steps take it from one
        // end to the other.
        m_MorphWeight += 10.0f * m_MorphDirection * dt;
        m_PhaseTimer -= dt;
        if (m_MorphWeight > 1.0f) {
            m_MorphDirection = -1.0f;
        } else if (m_MorphWeight < 0.0f) {
            m_MorphDirection = 1.0f;
        }
        // Clamped after the direction is chosen, since the overshoot is what turns the swing
        // around. A long step of 0.5 seconds would move the weight by 5 and still ends at 0 or 1.
        m_MorphWeight = std::fmin(std::fmax(m_MorphWeight, 0.0f), 1.0f);
    }
    // 5. Calming down.
    if ((m_BottleState & STATE_SHAKEN) && m_PhaseTimer < 0.0f) {
        // Only the shaken stage can calm down, and shaking then starts over from nothing. A
        // fizzing bottle goes on to the pop unless it breaks first.
        m_BottleState &= ~STATE_SHAKEN;
        m_ShakeLevel = 0.0f;
    }
    // 6. The pop.
    if ((m_BottleState & STATE_FIZZING) && m_PhaseTimer < 0.0f && !(m_BottleState & STATE_SHATTERED)) Pop(input);
    // 7. The jiggle rumble.
    if (operated && !(m_BottleState & STATE_SHATTERED) && (m_BottleState & (STATE_SHAKEN | STATE_FIZZING))) {
        // InteractionStart sets this timer to 0, so the first rumble comes on the first shaking
        // step in the hand, then one every JIGGLE_PERIOD. The timer rests while the bottle is calm
        // or let go.
        m_JiggleTimer -= dt;
        if (m_JiggleTimer < 0.0f) {
            m_JiggleTimer = JIGGLE_PERIOD;
            if (!input) input = GetInputDevice();
            if (input && m_pJiggleRumble) input->StartEffect(GetInteractive().DeviceIndex, m_pJiggleRumble);
        }
    }
    // 8. The foam from the neck.
    if (m_BottleState & STATE_UNCORKED) {
        m_FoamTimer -= dt;
        // The neck is one unit up the bottle's own y axis, carried through the full transform so
        // the foam follows every move and tilt.
        const FVector3 neck = Transformed(GetTransform(), FVector3(0.0f, 1.0f, 0.0f));
        if (m_FoamTimer < 0.0f) {
            ZBWiiPartBehaviours::SetEmitter(m_pFoamEmitter, false);
            ZBWiiPartBehaviours::SetEmitter(m_pFoamJetEmitter, false);
        } else {
            // Without usable gravity the foam emitter keeps this identity rotation.
            FQuaternion down(0.0f, 0.0f, 0.0f, 1.0f);
            const FVector3 g = device ? device->GetGravity() : FVector3(0.0f, 0.0f, 0.0f);
            const float length = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
            if (length > 0.0f && std::isfinite(length)) {
                const FVector3 n(g.x / length, g.y / length, g.z / length);
                // Rounding can push the value slightly past 1, where acos returns NaN, hence the
                // clamp.
                const float c = std::fmin(std::fmax(-n.y, -1.0f), 1.0f);
                // The angle turns straight down onto the direction of gravity. acos covers half a
                // turn, so the sign of x picks the side: gravity (1, 0, 0) gives a quarter turn,
                // (-1, 0, 0) three quarters, and (0, -1, 0) a full turn, which equals none.
                const float angle = n.x > 0.0f ? std::acos(c) : kTwoPi - std::acos(c);
                FtQuaternionRotationYawPitchRoll(&down, 0.0f, 0.0f, angle);
            }
            // The foam falls with gravity however the bottle is held, while the jet below leaves
            // along the bottle's own direction.
            Place(m_pFoamEmitter, neck, down);
            Place(m_pFoamJetEmitter, neck, GetRotation());
        }
    }
    // 9. The pull and the turn.
    if (!(m_BottleState & STATE_SHATTERED)) Steer();
    // 10.
    m_PreviousState = m_BottleState;
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSample);
    ZBWiiPartBehaviours::UpdateVoice(this, m_BreakSample);
    ZBWiiPartBehaviours::UpdateVoice(this, m_PopSample);
}

void ZBWiiChampagneBottle::Destroyed() {
    FLevel* level = GetLevel();
    const int cluster = level ? level->GetClusterIndex() : 0;
    if (m_pFoamPSys) {
        ZBWiiPartBehaviours::SetEmitter(m_pFoamEmitter, false);
        ZBWiiPartBehaviours::SetEmitter(m_pFoamJetEmitter, false);
        // Limited to this level's cluster, the one the emitters were cloned for, so particles in
        // other clusters are left alone.
        m_pFoamPSys->DestroyAllParticles(cluster);
        if (m_pParticleLevel) m_pParticleLevel->RemoveParticleSystem(m_pFoamPSys);
    }
    if (m_pBreakPSys) {
        ZBWiiPartBehaviours::SetEmitter(m_pBreakEmitter, false);
        m_pBreakPSys->DestroyAllParticles(cluster);
        if (m_pParticleLevel) m_pParticleLevel->RemoveParticleSystem(m_pBreakPSys);
    }
    // Released after both systems have been removed from the level, which needs the pointer.
    FtSafeRelease(m_pParticleLevel);
    // Teardown is given the bounce sample alone, so the other two voices are stopped here.
    ZBWiiPartBehaviours::StopVoice(this, m_BreakSample);
    ZBWiiPartBehaviours::StopVoice(this, m_PopSample);
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_BounceSample);
    if (m_pMouseJoint) {
        ZBWiiDragTurn::Drop(this, m_pMouseJoint);
    }
    ZBWiiPart::Destroyed();
}

void ZBWiiChampagneBottle::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiChampagneBottle::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiChampagneBottle::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiChampagneBottle::Show(int show) { ZBWiiPart::Show(show); }

// ---- operation -----------------------------------------------------------------------------

void ZBWiiChampagneBottle::InteractionStart(const Interactive& interactive) {
    using namespace zbwiichampagnebottle;
    // A broken bottle cannot be grabbed, and the base class does not learn of the attempt.
    if (m_BottleState & STATE_SHATTERED) return;
    ZBWiiPart::InteractionStart(interactive);
    m_JiggleTimer = 0.0f;
    // The pull starts where the bottle is, not where the last pointer was.
    m_DragTarget = FVector3(GetPosition().x, GetPosition().y, 0.0f);
    // A joint left from an earlier grab is dropped first, since the assignment below would lose
    // it.
    ZBWiiDragTurn::Drop(this, m_pMouseJoint);
    m_pMouseJoint = ZBWiiDragTurn::Grab(this, 0);
    if (FEventManager* events = GetEventManager()) {
        // Paired with the removal in InteractionStop, which has to name the same event, object and
        // handler.
        events->AddEventHandler(CursorChangeEvent(), this,
                                static_cast<FObject::HANDLER>(&ZBWiiChampagneBottle::EventCursorChanged));
    }
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_GRAB_TOO);
}

void ZBWiiChampagneBottle::InteractionStop() {
    using namespace zbwiichampagnebottle;
    if (FEventManager* events = GetEventManager()) {
        events->RemoveEventHandler(CursorChangeEvent(), this,
                                   static_cast<FObject::HANDLER>(&ZBWiiChampagneBottle::EventCursorChanged));
    }
    // The joint goes before the base class ends the operation. The damping is put back by Steer in
    // its next step.
    ZBWiiDragTurn::Drop(this, m_pMouseJoint);
    ZBWiiPart::InteractionStop();
}

void ZBWiiChampagneBottle::EventCursorChanged(FObject*, void* arguments) {
    using namespace zbwiichampagnebottle;
    // Yields null unless the event comes from the operator, so other players' pointers cannot
    // steer this bottle.
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args) return;
    const bool editing = Editing();
    if (args->Name == FName("IMMPointerRotation")) {
        const float rotation = args->Vector[2];
        if (!std::isfinite(rotation)) return;
        // The editor turns the part at once, as Tick does not reach Steer there. In a run the
        // angle is just stored.
        if (editing) {
            RotateTo(rotation);
            return;
        }
        // The twist is doubled, so turning the pointer by 45 degrees asks for 90. One wrap then
        // suffices for inputs from minus half a turn to a full turn: 225 degrees becomes 450 and
        // ends as 90.
        float angle = 2.0f * rotation;
        if (angle > kTwoPi) angle -= kTwoPi;
        if (angle < 0.0f) angle += kTwoPi;
        m_PointerAngle = angle;
    } else if (args->Name == FName("IMMPointerPosition")) {
        // The world point under the pointer, in the editor too: the part
        // moves to it there (MoveTo keeps it within the field).
        FVector3 at(NAN, NAN, 0.0f);
        ZBWiiPartBehaviours::DragCursorChange(this, arguments, &at);
        if (!std::isfinite(at.x) || !std::isfinite(at.y)) return;
        if (editing) {
            MoveTo(FVector2(at.x, at.y));
        } else {
            m_DragTarget = FVector3(at.x, at.y, 0.0f);
        }
    }
}

// ---- settings, connections and the record ----------------------------------------------

void ZBWiiChampagneBottle::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Color")) {
        // Colour is handled here because it has to reach the shaders at once; other settings go to
        // the shared behaviours.
        m_ColorIndex = ZBWiiPartBehaviours::ReduceColor(value.Value);
        ApplyColor();
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, nullptr, -1);
}

int32_t ZBWiiChampagneBottle::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

int ZBWiiChampagneBottle::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The tags are those cached by EventJobDone, and are still -1 before the resources have
    // loaded.
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_LogicOutTag, m_InfoOutTag);
}

int ZBWiiChampagneBottle::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiChampagneBottle::Export(FArchive* archive) {
    if (!archive) return 0;
    // The base record comes first and the tail with the colour second. Import reads in this order,
    // so the two must change together.
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_ColorIndex);
}

int ZBWiiChampagneBottle::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // Remembered because ImportTail writes straight into m_ColorIndex, even if the archive fails
    // partway.
    const int32_t color = m_ColorIndex;
    ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_ColorIndex, -1, m_LogicOutTag,
                                    m_InfoOutTag);
    // A tail cut short changes nothing.
    if (archive->IsFailed()) {
        m_ColorIndex = color;
        // A failed tail still returns 1; 0 is kept for a missing archive.
        return 1;
    }
    // Reduces the imported index and passes the colour on to the bottle and to shards that exist.
    ApplyColor();
    return 1;
}
