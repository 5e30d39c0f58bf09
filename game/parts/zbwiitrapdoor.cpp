/*
 * Runs a trapdoor whose door stays shut until its lever turns past a set angle or its operator
 * pulls down, then swings open and holds the logic outputs high. EventJobDone builds a normal and
 * a mirrored instance from the loaded models, each with its own physics setup, and arms the part.
 * While running, Tick moves the state from armed to released to open, and EventPull can make the
 * first of those moves itself. Release frees the door, and Stop puts the hinge limits, the static
 * door body, the drawn skeleton and the outputs back. The three bone indices are shared by both
 * sides, so they have to be looked up again whenever the side changes.
 */
#include "game/parts/zbwiitrapdoor.h"

#include <algorithm>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputeffect.h"
#include "engine/input/inputmap.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/sound/sample.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiTrapdoor, ZBWiiPart)

namespace zbwiitrapdoor {
using B = ZBWiiPartBehaviours;
using S = ZBWiiSkeletalDevice;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kLogicValueFlags = 4;
constexpr uint32_t kInstanceFlags = 4;
// The values are matched to the fields by position, so their order has to follow ClassConstants.
// The drag start, Customize and GetCustomizeValue below all hand this record to the shared
// behaviours.
const B::ClassConstants kConstants = {"ZBWiiTrapdoor",
                                      false,
                                      0,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_NONE,
                                      0.0f,
                                      0.0f,
                                      false,
                                      0.0f,
                                      0.0f,
                                      0,
                                      nullptr,
                                      B::OUTPUT_LOGIC,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_NONE,
                                      ZBWiiTrapdoor::DEFAULT_COLOR,
                                      B::TEARDOWN_LOGIC_FIRST};
// The row is the side (0 normal, 1 mirrored), which FindBones picks with its bool, and the columns
// are base, lever and door in that order. The names are looked up exactly as spelled here.
const char* const kBones[2][3] = {{"BaseBone", "LeverBone", "DoorBoone"},
                                  {"BaseMirrorBone", "LeverMirrorBone", "DoorMirrorBoone"}};
const char* const kDoorParts[2] = {"TrapdoorDoorMesh", "TrapdoorDoorMirror"};

FName PullName() { return FName("PullY"); }

// Gives null for a null model or one that is not skeletal; the class is checked before the cast.
FSkeleton* SkeletonOf(FModel* model) {
    return model && model->IsKindOf(FSkeletalModel::StaticGetClass()) ? static_cast<FSkeletalModel*>(model)->GetSkeleton()
                                                                      : nullptr;
}

// Fetches a hinge from the instance's setup, not from the joints of the running simulation. Index
// 0 is the lever and 1 the door, the order in which EventJobDone appends them. A missing setup,
// too few joints or a joint of another type gives null, so callers simply skip their changes.
FPhysicsSetup::RevoluteJoint2D* Hinge(FSkeletalModelInstance* instance, int index) {
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    FPhysicsSetup::Joint* joint = setup && index < setup->GetJointCount() ? setup->GetJoint(index) : nullptr;
    return joint && joint->Type == FPhysicsSetup::JOINT_REVOLUTE ? static_cast<FPhysicsSetup::RevoluteJoint2D*>(joint)
                                                                 : nullptr;
}

// Bone indices double as body indices here, so this also turns away the -1 that the bone members
// start with.
bool HasBody(const FPhysicsSetup* setup, int32_t body) { return setup && body >= 0 && body < setup->GetBodyCount(); }
}  // namespace zbwiitrapdoor

const ZBWiiPartBehaviours::ClassConstants& ZBWiiTrapdoor::Constants() { return zbwiitrapdoor::kConstants; }

ZBWiiTrapdoor::ZBWiiTrapdoor()
    : m_State(STATE_NOT_LOADED),
      m_pNormalModel(nullptr),
      m_pMirrorModel(nullptr),
      m_pNormalInstance(nullptr),
      m_pMirrorInstance(nullptr),
      m_pNormalSkeleton(nullptr),
      m_pMirrorSkeleton(nullptr),
      m_pRunSkeleton(nullptr),
      m_BaseBone(-1),
      m_LeverBone(-1),
      m_DoorBone(-1),
      m_DoorColor(DEFAULT_COLOR),
      m_ReleaseSample(),
      m_pReleaseRumble(nullptr),
      m_LogicTag(-1),
      m_RopeSlot(-1),
      m_Pulling(0),
      m_PullTime(0.0f) {
    using namespace zbwiitrapdoor;
    ClearEntityFlags(kDrawnAndTicked);
    FClass* shader = FShader::StaticGetClass();
    FClass* model = FModel::StaticGetClass();
    // Each entry carries the address of the member that receives the loaded object, so these
    // members must stay in place while the job is under way. EventJobDone then picks up the
    // results.
    const JobEntry entries[] = {
        {"Trapdoor", "TrapdoorModel", reinterpret_cast<FObject**>(&m_pNormalModel), model},
        {"Trapdoor", "TrapdoorMirrorModel", reinterpret_cast<FObject**>(&m_pMirrorModel), model},
        {"PartDescriptions", "TrapdoorDesc", &m_pDescription, nullptr},
        {"Trapdoor", "TrapdoorReleaseRumble", reinterpret_cast<FObject**>(&m_pReleaseRumble),
         FInputEffect::StaticGetClass()},
        {"Trapdoor", "Trapdoor1Shader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"Trapdoor", "Trapdoor2Shader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"Trapdoor", "Trapdoor3Shader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"Trapdoor", "Trapdoor4Shader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"Trapdoor", "Trapdoor5Shader", reinterpret_cast<FObject**>(&m_apColorShaders[4]), shader},
        {"Trapdoor", "TrapdoorReleaseSample", reinterpret_cast<FObject**>(&m_ReleaseSample.Sound),
         FSample::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100 | FEntity::PHYSICS_CONTACTS;
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(10.0f);
    // The highlight is drawn at 80 percent of its width and height and moved down by 0.2.
    m_Highlight.Scale = FVector3(0.8f, 0.8f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, -0.2f, 0.0f);
}

ZBWiiTrapdoor::~ZBWiiTrapdoor() {
    FtSafeRelease(m_ReleaseSample.Sound);
    FtSafeRelease(m_pReleaseRumble);
    FtSafeRelease(m_pRunSkeleton);
    FtSafeRelease(m_pNormalSkeleton);
    FtSafeRelease(m_pMirrorSkeleton);
    FtSafeRelease(m_pNormalInstance);
    FtSafeRelease(m_pMirrorInstance);
    FtSafeRelease(m_pNormalModel);
    FtSafeRelease(m_pMirrorModel);
}

// Counts as broken from the release on, whether the lever or a pull caused it. InteractionStart
// uses this to turn down a new operator.
bool ZBWiiTrapdoor::IsBroken() const { return m_State != STATE_NOT_LOADED && m_State != STATE_ARMED; }

// Paints the door of both sides, so a later flip needs no repainting. A side whose model,
// instance, door part or shader is missing is passed over, which makes an early call harmless:
// EventJobDone calls this again once the instances exist.
void ZBWiiTrapdoor::UpdateColor() {
    using namespace zbwiitrapdoor;
    FSkeletalModelInstance* instances[2] = {m_pNormalInstance, m_pMirrorInstance};
    FModel* models[2] = {m_pNormalModel, m_pMirrorModel};
    FShader* shader = GetColorShader(m_DoorColor);
    for (int side = 0; side < 2; side++) {
        const int32_t part = models[side] ? models[side]->FindPart(0, FName(kDoorParts[side])) : -1;
        if (part < 0 || !instances[side] || !shader) continue;
        if (FModelInstance::Part* drawn = instances[side]->GetPart(0, part)) drawn->SetShader(shader);
    }
}

// Overwrites the three shared bone indices with those of one side. The skeleton of that side must
// already be stored, and a caller working on the side not in use has to call this again
// afterwards.
void ZBWiiTrapdoor::FindBones(bool mirror) {
    using namespace zbwiitrapdoor;
    FSkeleton* skeleton = mirror ? m_pMirrorSkeleton : m_pNormalSkeleton;
    m_BaseBone = S::FindBone(skeleton, kBones[mirror][0]);
    m_LeverBone = S::FindBone(skeleton, kBones[mirror][1]);
    m_DoorBone = S::FindBone(skeleton, kBones[mirror][2]);
}

// Swaps the drawn model and instance, then sets up the hinges of the new side. Before loading,
// only the wish is stored, since model and instance are still null; EventJobDone carries it out
// later. Ropes are not cut here, so Import can flip without destroying them.
void ZBWiiTrapdoor::FlipModel(int32_t flip) {
    using namespace zbwiitrapdoor;
    // Any value but 0 counts as flipped, so 5 is stored as 1 and compares equal to an earlier 1.
    const int32_t wanted = flip != 0 ? 1 : 0;
    if (wanted == m_Flipped) return;
    m_Flipped = wanted;
    FModel* model = m_Flipped ? m_pMirrorModel : m_pNormalModel;
    FSkeletalModelInstance* instance = m_Flipped ? m_pMirrorInstance : m_pNormalInstance;
    if (model) SetModel(model);
    if (instance) SetModelInstance(instance);
    // The mirrored lever turns the other way: its range runs from minus a quarter turn to 0
    // instead of 0 to a quarter turn. The motor's sign changes with it, so that it drives towards
    // the same end of the swing, the 0 limit, on both sides.
    if (FPhysicsSetup::RevoluteJoint2D* lever = Hinge(instance, 0)) {
        lever->SetLowerLimit(m_Flipped ? -QUARTER_TURN : 0.0f);
        lever->SetUpperLimit(m_Flipped ? 0.0f : QUARTER_TURN);
        lever->SetMotorVelocity(m_Flipped ? LEVER_SPEED : -LEVER_SPEED);
        lever->SetMaxMotorForce(LEVER_FORCE);
    }
    // Equal limits leave the door no room to turn; Release opens the range on the running joint.
    if (FPhysicsSetup::RevoluteJoint2D* door = Hinge(instance, 1)) {
        door->SetLowerLimit(0.0f);
        door->SetUpperLimit(0.0f);
    }
    FindBones(m_Flipped != 0);
    // The rope slot ties to the lever of the side in use.
    if (m_RopeSlot >= 0 && m_RopeSlot < GetConnectSlotCount()) m_ConnectSlots[m_RopeSlot].Extra = m_LeverBone;
}

// Gives the cosine of the lever's turn from rest. The side's unit x vector is turned by the bone
// and the x values are multiplied, so a lever turned by 60 degrees gives 0.5 on either side. With
// no skeleton or a bone out of range the result is 1, the cosine of no turn, and the door is not
// released by mistake.
float ZBWiiTrapdoor::LeverCosine() const {
    using namespace zbwiitrapdoor;
    FSkeleton* skeleton = S::CurrentSkeleton(this);
    if (!skeleton || m_LeverBone < 0 || m_LeverBone >= skeleton->GetBoneCount()) return 1.0f;
    const FMatrix4 lever = skeleton->GetBoneTransform(m_LeverBone);
    const FVector2 reference(m_Flipped ? 1.0f : -1.0f, 0.0f);
    FVector2 turned;
    FtVec2TransformNormal(&turned, &reference, &lever);
    const float product = reference.x * turned.x;
    // A pose that is no number counts as the rest.
    return std::isfinite(product) ? std::clamp(product, -1.0f, 1.0f) : 1.0f;
}

// The cosine is already clamped to -1 to 1, so acos has a valid input. The result runs from 0 to
// half a turn and does not tell which way the lever went.
float ZBWiiTrapdoor::LeverAngle() const { return std::acos(LeverCosine()); }

// ---- the run -------------------------------------------------------------------------

void ZBWiiTrapdoor::Release(FInputDevice* input) {
    using namespace zbwiitrapdoor;
    // Joint slot 1 is the door's hinge in the running simulation. Its limits are changed directly
    // and flagged as changed, while the setup's own copy is left at 0.
    FSkeletalModelInstance* instance = S::InstanceOf(this);
    FJoint* joint = instance && instance->GetJointSlotCount() > 1 ? instance->GetJointSlot(1) : nullptr;
    if (joint && joint->IsKindOf(FRevoluteJoint2D::StaticGetClass())) {
        auto* door = static_cast<FRevoluteJoint2D*>(joint);
        // The door swings against the sense of the lever: down to minus a quarter turn on the
        // normal side, up to a quarter turn on the mirrored one.
        door->LowerLimit = m_Flipped ? 0.0f : -QUARTER_TURN;
        door->UpperLimit = m_Flipped ? QUARTER_TURN : 0.0f;
        door->Changed |= FRevoluteJoint2D::CHANGED_LIMITS;
    }
    if (GetSoundDevice() && m_ReleaseSample.Sound) {
        // A voice still held after Forget means the sample is in use, so it is not started a
        // second time.
        ZBWiiActionSound::Forget(this, m_ReleaseSample);
        if (m_ReleaseSample.Voice < 0) {
            ZBWiiActionSound::Options options;
            options.Rumble = m_pReleaseRumble;
            ZBWiiActionSound::Play(this, m_ReleaseSample, options, input);
        }
    }
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    if (HasBody(setup, m_DoorBone)) {
        // Wider limits alone would not open the door, because a static body does not move. The
        // flag is cleared without touching the others, and the device is then told to take up the
        // change.
        setup->SetBodyFlags(m_DoorBone, setup->GetBodyFlags(m_DoorBone) & ~uint32_t(FPhysicsSetup::BODY_STATIC));
        if (FPhysicsDevice* device = GetPhysicsDevice()) device->UpdateGeometry(this);
    }
    // Set even when the joint, sound or body was missing, so the release is carried out once and
    // the outputs still go high.
    m_State = STATE_OPEN;
}

// The checks run in order, so a lever that passes the angle is released, opened and signalled
// within one tick. Nothing happens in the editor or while the part is hidden.
void ZBWiiTrapdoor::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!IsVisible() || !level || level->IsEditor()) return;
    // Compared by the cosine, as a turn is built from one: a lever turned by
    // exactly the release angle holds the door.
    static const float kReleaseCosine = float(std::cos(double(RELEASE_ANGLE)));
    // The cosine falls as the lever turns further, so "less than" here means "turned by more than
    // the release angle".
    if (m_State == STATE_ARMED && LeverCosine() < kReleaseCosine) m_State = STATE_RELEASED;
    // Also reached when EventPull set the state between ticks; the door is opened here and not in
    // the event handler.
    if (m_State == STATE_RELEASED) Release(input);
    if (m_State != STATE_OPEN) return;
    if (m_Pulling) {
        // A step that is no number or runs backwards lets no time pass.
        if (std::isfinite(dt) && dt > 0.0f) m_PullTime += dt;
        // The time is added before the test, so the tick that reaches PULL_TIME ends the pull
        // without another push. Until then the lever is pressed straight down on each tick.
        if (m_PullTime >= PULL_TIME) {
            m_Pulling = 0;
        } else if (FPhysicsDevice* device = GetPhysicsDevice(); device && m_LeverBone >= 0) {
            device->AddForce(this, m_LeverBone, FVector3(0.0f, -PULL_FORCE, 0.0f), 0);
        }
    }
    // The outputs carry the operator's player bit only while the part is being operated; a door
    // opened by the lever alone sends 0.
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    ZBWiiSignalSteps::SetOutputs(this, true, operated ? GetInteractive().PlayerBit : 0);
}

// The base class starts first, then the instance is switched to the skeleton that the physics
// device poses, so the drawing follows the simulation. If the device has none, the instance keeps
// the skeleton it had.
void ZBWiiTrapdoor::Start() {
    ZBWiiPart::Start();
    FSkeletalModelInstance* instance = zbwiitrapdoor::S::InstanceOf(this);
    FPhysicsDevice* device = GetPhysicsDevice();
    FSkeleton* posed = instance && device ? device->GetEntitySkeleton(this) : nullptr;
    if (!posed) return;
    // The part holds on to the device's skeleton for the length of the run; Stop lets it go.
    FtReplaceCounted(m_pRunSkeleton, posed);
    instance->SetSkeleton(posed);
}

void ZBWiiTrapdoor::Stop() {
    using namespace zbwiitrapdoor;
    FtSafeRelease(m_pRunSkeleton);
    // Both sides are closed again, not just the one in use.
    for (FSkeletalModelInstance* instance : {m_pNormalInstance, m_pMirrorInstance}) {
        if (FPhysicsSetup::RevoluteJoint2D* door = Hinge(instance, 1)) {
            door->SetLowerLimit(0.0f);
            door->SetUpperLimit(0.0f);
        }
    }
    ZBWiiActionSound::Stop(this, m_ReleaseSample);
    // The instance is chosen by the flip, so it always matches the skeleton and the door bone used
    // below.
    FSkeletalModelInstance* instance = m_Flipped ? m_pMirrorInstance : m_pNormalInstance;
    FSkeleton* own = m_Flipped ? m_pMirrorSkeleton : m_pNormalSkeleton;
    if (instance && own) instance->SetSkeleton(own);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    // Undoes what Release did to the body: the door is static again for the next run, with its
    // other flags kept.
    if (HasBody(setup, m_DoorBone)) setup->SetBodyFlags(m_DoorBone, setup->GetBodyFlags(m_DoorBone) | FPhysicsSetup::BODY_STATIC);
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    // A pull cut off by the stop must not go on pushing the lever in the next run.
    m_Pulling = 0;
    m_PullTime = 0.0f;
    ZBWiiPart::Stop();
}

void ZBWiiTrapdoor::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    zbwiitrapdoor::S::RefreshPalettes(this);
}

void ZBWiiTrapdoor::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    // Only a state the trapdoor knows is taken, and never "not loaded" once loaded.
    ZBWiiPartBehaviours::SerializeState<int32_t>(archive, m_State, STATE_ARMED, STATE_OPEN);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiTrapdoor::InteractionStart(const Interactive& interactive) {
    // Once the door has been let go there is nothing left to operate.
    if (IsBroken()) return;
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), ZBWiiPartBehaviours::Handlers(), interactive);
    // The pull event is listened to only during an operation; InteractionStop removes the same
    // name and handler pair.
    if (FEventManager* events = GetEventManager()) {
        events->AddEventHandler(zbwiitrapdoor::PullName(), this, static_cast<FObject::HANDLER>(&ZBWiiTrapdoor::EventPull));
    }
}

void ZBWiiTrapdoor::InteractionStop() {
    if (FEventManager* events = GetEventManager()) {
        events->RemoveEventHandler(zbwiitrapdoor::PullName(), this,
                                   static_cast<FObject::HANDLER>(&ZBWiiTrapdoor::EventPull));
    }
    ZBWiiPart::InteractionStop();
}

// Only records the pull: the next Tick opens the door and pushes the lever. Pulls are taken only
// while armed and only if FromOperator accepts the event for this part.
void ZBWiiTrapdoor::EventPull(FObject*, void* arguments) {
    if (m_State != STATE_ARMED) return;
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args) return;
    // The pull gesture carries its velocity along y as the vector's second
    // value; a pull that is no number, or upwards, does nothing.
    if (!(args->Vector[1] < 0.0f)) return;
    // The three values go together: the state opens the door, the flag starts the push and the
    // cleared time gives it its full length.
    m_State = STATE_RELEASED;
    m_Pulling = 1;
    m_PullTime = 0.0f;
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiTrapdoor::CutRopes() {
    using H = ZBWiiElectricHelpers;
    // The ropes are destroyed before their slots are let go, because the slots are what leads to
    // them.
    H::DestroyPartnersNamed(this, FName("Rope"));
    H::LetGoNamed(this, FName("Rope"));
}

void ZBWiiTrapdoor::Destroyed() {
    using H = ZBWiiElectricHelpers;
    // Whatever is connected goes with the trapdoor, not just ropes. This has to come before the
    // slots are let go, as the loop finds the partners through them.
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        if (ZBWiiPart* partner = GetConnectSlotPart(i)) partner->Destroy(0);
    }
    H::LetGoNamed(this, FName("Rope"));
    H::LetGoNamed(this, FName("Info"));
    H::LetGoNamed(this, FName("Logic"));
    ZBWiiActionSound::Stop(this, m_ReleaseSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiTrapdoor::Loose(int loose) {
    ZBWiiPart::Loose(loose);
    // Nothing more to do when the part is being fixed, or when the base class did not let it come
    // loose.
    if (!loose || !IsLoose()) return;
    const FName rope("Rope");
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = GetConnectSlotSystem(i) == rope ? GetConnectSlotPart(i) : nullptr;
        if (!partner) continue;
        partner->Loose(1);
        // A rope that cannot come loose holds the trapdoor too, so its own loosening is taken back
        // and the search ends.
        if (!partner->IsLoose()) {
            ZBWiiPart::Loose(0);
            break;
        }
    }
}

void ZBWiiTrapdoor::Show(int show) {
    ZBWiiPart::Show(show);
    // Hiding lets go of the rope slots without the step that destroys the ropes, which CutRopes
    // takes first.
    if (!show) ZBWiiElectricHelpers::LetGoNamed(this, FName("Rope"));
}

void ZBWiiTrapdoor::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Flip")) {
        // The rope slot moves to the other side's lever, so ropes tied to the old one are cut.
        // This happens even if the value asks for the side already in use.
        FlipModel(value.Value);
        CutRopes();
        return;
    }
    if (name == FName("Color")) {
        // The value is reduced before it is stored, as UpdateColor uses the stored colour to
        // choose the shader.
        m_DoorColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColor();
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_DoorColor, -1);
}

int32_t ZBWiiTrapdoor::GetCustomizeValue(const FName& name) {
    if (name == FName("Flip")) return m_Flipped;
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_DoorColor);
}

int ZBWiiTrapdoor::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_LogicTag);
}

// Reports success whatever the slot.
int ZBWiiTrapdoor::Disconnect(int slot) {
    ZBWiiElectricHelpers::FreeSlot(this, slot);
    return 1;
}

// After the base record come the rotation step (u16), the flip (u8), colour and players in one u8,
// then the logic shape tail. Import reads them in the same order, so a change here needs the same
// change there.
int ZBWiiTrapdoor::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep());
    *archive << uint8_t(m_Flipped ? 1 : 0);
    *archive << uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_DoorColor, GetPartInteractiveFlags()));
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiTrapdoor::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t step = 0;
    uint8_t flip = 0, colorPlayers = 0;
    *archive >> step >> flip >> colorPlayers;
    // A tail cut short leaves the trapdoor as it was.
    if (archive->IsFailed()) return 0;
    // The logic tail is read before the step, colour and flip are applied, so a failure in it
    // returns with those three unchanged.
    ImportLogicShapeInfo(this, archive, m_LogicTag, -1, -1, -1);
    if (archive->IsFailed()) return 0;
    RotateToGrid(step);
    m_DoorColor = ZBWiiPartBehaviours::ApplyColorPlayers(this, colorPlayers);
    // Calls FlipModel directly and not through Customize, which would also cut the ropes. If the
    // models are not loaded yet, the flip is kept for EventJobDone.
    FlipModel(flip ? 1 : 0);
    UpdateColor();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiTrapdoor::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiitrapdoor;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The trapdoor completes once.
    if (GetLogicValue()) return;
    FModel* models[2] = {m_pNormalModel, m_pMirrorModel};
    FSkeletalModelInstance** instances[2] = {&m_pNormalInstance, &m_pMirrorInstance};
    FSkeleton** skeletons[2] = {&m_pNormalSkeleton, &m_pMirrorSkeleton};
    for (int side = 0; side < 2; side++) {
        FModel* model = models[side];
        // A side without a skeletal model is left out, and its instance stays null; the other
        // methods test for that.
        if (!model || !model->IsKindOf(FSkeletalModel::StaticGetClass())) continue;
        auto* instance = new (this, FName::NONE, FName::NONE, kInstanceFlags) FSkeletalModelInstance();
        if (!instance) continue;
        instance->Init(model);
        *instances[side] = instance;
        FSkeleton* skeleton = SkeletonOf(model);
        if (skeleton) {
            FtReplaceCounted(*skeletons[side], skeleton);
            // Each part gets one palette matrix per bone. They start as identity so that they hold
            // defined values before PreDraw refreshes them.
            const uint32_t bones = uint32_t(skeleton->GetBoneCount());
            for (int i = 0; i < instance->GetPartCount(0); i++) {
                auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, i));
                if (!part || !part->SetSkinPaletteCount(bones)) continue;
                for (uint32_t b = 0; b < bones; b++) part->GetSkinPalettePtr()[b] = FMatrix4::IDENTITY;
            }
            instance->SetSkeleton(skeleton);
        }
        // The setup is cloned because body flags and joints are changed per instance below; the
        // model's own setup stays as loaded.
        FPhysicsSetup* source = static_cast<FSkeletalModel*>(model)->GetPhysicsSetup();
        FPhysicsSetup* setup = source ? source->Clone(FName::NONE, FName::NONE, nullptr, 0, 0) : nullptr;
        if (!setup) continue;
        // Needs the skeleton stored just above. The indices now belong to this side, which is why
        // they are looked up again after the loop.
        FindBones(side == 1);
        // The door keeps its other flags and gains the static one, which Release later clears; the
        // base is set to static and nothing else.
        if (HasBody(setup, m_DoorBone)) setup->SetBodyFlags(m_DoorBone, setup->GetBodyFlags(m_DoorBone) | FPhysicsSetup::BODY_STATIC);
        if (HasBody(setup, m_BaseBone)) setup->SetBodyFlags(m_BaseBone, FPhysicsSetup::BODY_STATIC);
        // Without the base, the lever or the door there is nothing to hinge.
        if (HasBody(setup, m_BaseBone) && HasBody(setup, m_LeverBone) && HasBody(setup, m_DoorBone) &&
            setup->GetJointCount() == 0) {
            // Hinges are made only for a setup that has no joints, so the lever becomes joint 0
            // and the door joint 1, as Hinge and Release expect.
            const FMatrix4 lever = S::BoneLocal(skeleton, m_LeverBone);
            const FMatrix4 door = S::BoneLocal(skeleton, m_DoorBone);
            S::Hinge leverHinge;
            leverHinge.Base = m_BaseBone;
            leverHinge.Body = m_LeverBone;
            // The fourth column of the bone's matrix is its translation, so the lever turns about
            // the bone's own x and y.
            leverHinge.Anchor = FVector2(lever.m[0][3], lever.m[1][3]);
            leverHinge.Flags = FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR;
            leverHinge.Upper = EIGHTH_TURN;
            leverHinge.Speed = -LEVER_SPEED;
            leverHinge.Torque = LEVER_FORCE;
            S::AppendHinge(setup, leverHinge);
            S::Hinge doorHinge;
            doorHinge.Base = m_BaseBone;
            doorHinge.Body = m_DoorBone;
            doorHinge.Anchor = FVector2(door.m[0][3], door.m[1][3]);
            // The door has limits but no motor: once Release widens them, nothing in the hinge
            // drives it shut.
            doorHinge.Flags = FPhysicsSetup::JOINT_LIMITS;
            S::AppendHinge(setup, doorHinge);
        }
        instance->SetPhysicsSetup(setup);
        // Gives up the reference from Clone, as the instance holds the setup from here on.
        setup->Release();
    }
    if (m_pNormalModel) SetModel(m_pNormalModel);
    if (m_pNormalInstance) SetModelInstance(m_pNormalInstance);
    m_LogicTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    // The logic value also marks the build as finished: the test at the top of this method returns
    // once it exists.
    if (AddLogicValue(this, kLogicValueFlags)) {
        AddLogicOutShape(this, m_LogicTag);
    }
    // The bones of the side in use: the normal one, or the mirror one for a
    // flip asked for before the models were there.
    FindBones(false);
    // The flip is cleared first because FlipModel returns at once when the stored side equals the
    // wanted one.
    if (m_Flipped) {
        m_Flipped = 0;
        FlipModel(1);
    }
    // Added after the flip, so the slot starts tied to the lever of the side in use. The test
    // keeps a second slot from being added.
    if (m_RopeSlot < 0) {
        m_RopeSlot = AddConnectSlot(SLOT_SOCKET, ZBWiiSignalSteps::FindTag(this, "Rope"), FName("Rope"), m_LeverBone);
    }
    // Tick and EventPull act only from the armed state on, so the part stays inert until the
    // models, hinges and slots are in place.
    m_State = STATE_ARMED;
    UpdateColor();
}
