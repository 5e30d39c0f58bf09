/*
 * Gives the pieces of a broken object their model, sound and physics state, with static steps that
 * the owner calls in turn. Constructing a shard with a model and sample runs TakeOwnerParts, whose
 * call to EventJobDone builds the model instance and raises the ready flags. The owner then uses
 * SpawnPiece to put it in the level, HoldPieces to keep it inert and ReleasePiece to let it fly,
 * with ShowPiece switching its visibility separately.
 */
#include "game/parts/zbwiidebrisbase.h"

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiipartbehaviours.h"

FIMPLEMENT_CLASS(ZBWiiDebrisBase, ZBWiiPart)
FIMPLEMENT_CLASS(ZBWiiVaseDebris, ZBWiiDebrisBase)
FIMPLEMENT_CLASS(ZBWiiChampagneBottleDebris, ZBWiiDebrisBase)

namespace zbwiidebrisbase {

using B = ZBWiiPartBehaviours;

// Cleared by the constructor and raised by ZBWiiDebrisBase::EventJobDone, so a shard built without
// a model and sample stays unticked.
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// The instance is the shard's own and never stored.
constexpr uint32_t kInstanceFlags = 4;

// Used for ContactSound, where it supplies the threshold of 8 and the cap of 800. The crate finds
// its row by name, but shards share this fixed one.
const B::ClassConstants kConstants = {"ZBWiiDebrisBase",
                                      false,
                                      0,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_NONE,
                                      0.0f,
                                      0.0f,
                                      true,
                                      ZBWiiDebrisBase::SOUND_THRESHOLD,
                                      ZBWiiDebrisBase::SOUND_CAP,
                                      0,
                                      nullptr,
                                      0,
                                      0,
                                      B::TAIL_NONE,
                                      0,
                                      B::TEARDOWN_LOGIC_FIRST};

}  // namespace zbwiidebrisbase

ZBWiiDebrisBase::ZBWiiDebrisBase() {
    Flags &= ~zbwiidebrisbase::kReady;
    SetDamping(DAMPING, DAMPING);
}

ZBWiiDebrisBase::~ZBWiiDebrisBase() { FtSafeRelease(m_BounceSample.Sound); }

void ZBWiiDebrisBase::SpawnPiece(FLevel* level, ZBWiiPart* owner, ZBWiiDebrisBase* piece) {
    if (!level || !piece) return;
    // The pose is provisional: ReleasePiece sets the position and rotation the piece flies from.
    level->SpawnEntity(piece, owner, FVector3(0.0f, 0.0f, 0.0f), FQuaternion(0.0f, 0.0f, 0.0f, 1.0f), -1);
    piece->SetStorage(level->GetStorage());
}

void ZBWiiDebrisBase::HoldPieces(FPhysicsDevice* device, ZBWiiPart* owner, const std::vector<ZBWiiDebrisBase*>& pieces) {
    if (!device) return;
    device->SetCollisionMask(owner, -1, -1, CATEGORY_SOLID);
    for (ZBWiiDebrisBase* piece : pieces) {
        // The owner's category is 1 and the pieces' is 0x8000; the two share no bit.
        if (piece) device->SetCollisionMask(piece, -1, -1, CATEGORY_NONE);
    }
    device->EnableGravity(owner, -1, 1);
    for (ZBWiiDebrisBase* piece : pieces) {
        if (piece) device->EnableGravity(piece, -1, 0);
    }
    device->EnableDynamic(owner, -1, 1);
    for (ZBWiiDebrisBase* piece : pieces) {
        if (piece) device->EnableDynamic(piece, -1, 0);
    }
}

void ZBWiiDebrisBase::ReleasePiece(FPhysicsDevice* device, ZBWiiDebrisBase* piece, const FVector3& origin,
                                   const FQuaternion& rotation, const FVector3& angularVelocity,
                                   const FVector3& linearVelocity) {
    if (!device || !piece) return;
    // The first three calls undo, for this one piece, what HoldPieces set; the rest hand over the
    // motion and pose.
    device->SetCollisionMask(piece, -1, -1, CATEGORY_SOLID);
    device->EnableDynamic(piece, -1, 1);
    device->EnableGravity(piece, -1, 1);
    device->SetAngularVelocity(piece, -1, angularVelocity);
    device->SetLinearVelocity(piece, -1, linearVelocity);
    device->SetPosition(piece, -1, origin);
    device->SetRotation(piece, -1, rotation);
}

void ZBWiiDebrisBase::ShowPiece(ZBWiiDebrisBase* piece, bool shown) {
    if (!piece) return;
    if (shown) {
        // Changes the drawing flag alone; collision, gravity and dynamics stay as HoldPieces or
        // ReleasePiece left them.
        piece->RaiseEntityFlags(FLAG_VISIBLE);
    } else {
        piece->ClearEntityFlags(FLAG_VISIBLE);
    }
}

void ZBWiiDebrisBase::TakeOwnerParts(FModel* model, FSample* sample) {
    FtReplaceCounted(m_BounceSample.Sound, sample);
    SetModel(model);
    // Must be called from a derived constructor's body, where the virtual call already reaches
    // that class's override and so BuildInstance. From the ZBWiiDebrisBase constructor it would
    // run the base version, which raises the flags without building an instance. Sound and model
    // are set first because the build needs the model.
    EventJobDone(nullptr, nullptr);
}

void ZBWiiDebrisBase::BuildInstance() {
    // A second call keeps the existing instance. Without a model none is made, yet the flags below
    // are still raised.
    if (Model && !GetModelInstance()) {
        FSimpleModelInstance* instance = static_cast<FSimpleModelInstance*>(FObject::StaticConstructObject(
            FSimpleModelInstance::StaticGetClass(), this, FName::NONE, FName::NONE, zbwiidebrisbase::kInstanceFlags));
        if (instance) {
            instance->Init(Model);
            SetModelInstance(instance);
            // Gives up the reference from construction once the shard holds the instance, leaving
            // the shard as its owner.
            instance->Release();
        }
    }
    // The class name bypasses virtual dispatch. A plain EventJobDone call would reach the derived
    // override, which calls BuildInstance again, and the recursion would never end.
    ZBWiiDebrisBase::EventJobDone(nullptr, nullptr);
}

void ZBWiiDebrisBase::SetFirstPartShader(FShader* shader) {
    FModelInstance* instance = GetModelInstance();
    // The part count is checked before part 0 is asked for, so a missing instance or an empty
    // model changes nothing.
    FModelInstance::Part* part = instance && instance->GetPartCount(0) > 0 ? instance->GetPart(0, 0) : nullptr;
    if (part) part->SetShader(shader);
}

void ZBWiiDebrisBase::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiDebrisBase::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiDebrisBase::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
}
void ZBWiiDebrisBase::Destroyed() { ZBWiiPart::Destroyed(); }
void ZBWiiDebrisBase::Start() { ZBWiiPart::Start(); }
void ZBWiiDebrisBase::Show(int show) { ZBWiiPart::Show(show); }

void ZBWiiDebrisBase::Spawned() {
    ZBWiiPart::Spawned();
    // Comes after the base call so that the shard ends up hidden whatever the base did with the
    // flag.
    ClearEntityFlags(FLAG_VISIBLE);
}

void ZBWiiDebrisBase::Stop() {
    ZBWiiPartBehaviours::StopVoice(this, m_BounceSample);
    // Forgets the stopped voice, so that the next run starts with -1, meaning no voice.
    m_BounceSample.Voice = -1;
    ZBWiiPart::Stop();
}

void ZBWiiDebrisBase::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, zbwiidebrisbase::kConstants, m_BounceSample, sender, contact);
}

void ZBWiiDebrisBase::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // Reached through BuildInstance for the two shard classes, so the flags go up after the
    // attempt to build the instance.
    RaiseEntityFlags(zbwiidebrisbase::kReady);
}

// ---- the two shard classes -----------------------------------------------------------------

ZBWiiVaseDebris::ZBWiiVaseDebris(FModel* model, FSample* sample) { TakeOwnerParts(model, sample); }
ZBWiiVaseDebris::~ZBWiiVaseDebris() {}
// Replaces the base version rather than extending it: BuildInstance calls that one itself at the
// end, with null arguments.
void ZBWiiVaseDebris::EventJobDone(FObject*, void*) { BuildInstance(); }

ZBWiiChampagneBottleDebris::ZBWiiChampagneBottleDebris(FModel* model, FSample* sample) {
    TakeOwnerParts(model, sample);
}
ZBWiiChampagneBottleDebris::~ZBWiiChampagneBottleDebris() {}
// Runs while the constructor above is still executing, by way of TakeOwnerParts, so the shard is
// complete when its owner receives it.
void ZBWiiChampagneBottleDebris::EventJobDone(FObject*, void*) { BuildInstance(); }
