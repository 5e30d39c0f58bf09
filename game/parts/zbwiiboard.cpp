/*
 * A board that is either a plain plank or, when it has interactive flags, a plank with a saw that
 * a player drives stroke by stroke until it parts into two hinged halves. When the queued
 * resources arrive, the build makes the board's own instance, skeleton and physics set-up, with
 * the halves and hinges already in it but left out. In a run, Saw turns gestures into stroke
 * requests, and Tick poses the saw and advances a state machine that consumes them. After enough
 * strokes, Cut raises the outputs and SwitchGeometrie swaps the whole plank for the halves. Stop
 * undoes this through the same set-up flags, so the model must be built before the first run.
 */
#include "game/parts/zbwiiboard.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiBoard, ZBWiiPart)

namespace zbwiiboard {

using B = ZBWiiPartBehaviours;

constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr float kAngularDamping = 1.0f;
constexpr float kPi = 3.14159265358979323846f;
// Limits on and no joint made: the hinge as it waits for the cut.
constexpr uint32_t kHingeIdle = FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_LEFT_OUT;
// The names stand in the order of the BONE_ and MESH_ constants, because the build stores the
// result for name i in slot i. A reordering on one side only would move or show the wrong piece.
const char* const kBones[ZBWiiBoard::BONE_COUNT] = {"SawBone", "RootBone", "RotationBone1", "RotationBone2"};
const char* const kMeshes[ZBWiiBoard::MESH_COUNT] = {"BoardSawLeftMesh",  "BoardSawRightMesh", "Board",
                                                     "BoardSawMountMesh", "BoardSawSawMesh",   "BoardSawHandleMesh"};

// The shared behaviours get this table at build, setting, connection, import, export and teardown.
// The values are positional, so a new field in ClassConstants shifts everything after it.
const B::ClassConstants kConstants = {"ZBWiiBoard",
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
                                      B::TAIL_ROTATION_COLOR_U16,
                                      ZBWiiBoard::DEFAULT_COLOR,
                                      B::TEARDOWN_LOGIC_FIRST};

// Adding and removing the handler both take the name from here, so the two cannot drift apart.
FName SawEvent() { return FName("Saw"); }

// The set-up's body of the bone, or -1.
int32_t BodyOf(const FPhysicsSetup* setup, int32_t bone) {
    if (!setup || bone < 0) return -1;
    // Bodies have an order of their own and a bone may have none, so the body is searched for and
    // not taken to share the bone's index. The first match wins.
    for (int i = 0; i < setup->GetBodyCount(); i++) {
        if (setup->GetBoneIndex(i) == bone) return i;
    }
    return -1;
}

// Clones the named emitter while the system is locked and hands it back disabled with a reference
// added for the caller. The result is null when no clone was made, and the users of both emitters
// check for that.
FParticleEmitter* CloneOff(FParticleSystem* system, const char* name, int cluster) {
    FLocked lock(system);
    FParticleEmitter* emitter = system->CloneEmitter(FName(name), FName::NONE, cluster);
    if (emitter) {
        emitter->AddRef();
        emitter->Disable();
    }
    return emitter;
}

}  // namespace zbwiiboard

const ZBWiiPartBehaviours::ClassConstants& ZBWiiBoard::Constants() { return zbwiiboard::kConstants; }

ZBWiiBoard::ZBWiiBoard()
    : m_SawState(STATE_PLAIN), m_StartState(STATE_PLAIN), m_SawOffset(0.0f, 0.0f, 0.0f), m_StrokeSpeed(1.0f),
      m_StrokeCount(0), m_ColorIndex(DEFAULT_COLOR), m_apHandleShaders{nullptr, nullptr, nullptr, nullptr, nullptr},
      m_pOwnSkeleton(nullptr), m_LogicOutTag(-1), m_pDustPSys(nullptr), m_pDragEmitter(nullptr),
      m_pPushEmitter(nullptr), m_pParticleLevel(nullptr), m_InStrokeRequest(0), m_OutStrokeRequest(0),
      m_pOutRumble(nullptr), m_HingeJoints{-1, -1}, m_Built(false) {
    using namespace zbwiiboard;
    // -1 marks a mesh not found. ShowMesh and UpdateModelInstance skip such a part, so both do
    // nothing harmful before the model has loaded.
    for (int32_t& part : m_MeshParts) part = -1;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(GetLinearDamping(), kAngularDamping);
    GetHighlight().Offset = FVector3(0.0f, -0.1f, 0.0f);
    GetHighlight().Scale = FVector3(1.0f, 0.6f, 1.0f);
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    ClearEntityFlags(kReady);
    PhysicsFlags |= PHYSICS_DEVICE_0x100;
    const char* storage = "Board";
    static const char* const kMounts[5] = {"BoardMount1Shader", "BoardMount2Shader", "BoardMount3Shader",
                                           "BoardMount4Shader", "BoardMount5Shader"};
    static const char* const kHandles[5] = {"BoardSawHandle1Shader", "BoardSawHandle2Shader", "BoardSawHandle3Shader",
                                            "BoardSawHandle4Shader", "BoardSawHandle5Shader"};
    // The size must match what is filled in below: model, description and rumble make 3, then 5
    // mount and 5 handle shaders, then two samples and the dust system make 3, so 16 in all.
    JobEntry entries[3 + 5 + 5 + 3];
    int count = 0;
    entries[count++] = {storage, "BoardModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()};
    entries[count++] = {"PartDescriptions", "BoardDesc", &m_pDescription, nullptr};
    entries[count++] = {storage, "BoardSawOutRumble", reinterpret_cast<FObject**>(&m_pOutRumble),
                        FInputEffect::StaticGetClass()};
    // Slot i takes the shader numbered i + 1, so a colour index of 0 to 4 picks its shader
    // directly.
    for (int i = 0; i < 5; i++) {
        entries[count++] = {storage, kMounts[i], reinterpret_cast<FObject**>(&m_apColorShaders[i]),
                            FShader::StaticGetClass()};
    }
    for (int i = 0; i < 5; i++) {
        entries[count++] = {storage, kHandles[i], reinterpret_cast<FObject**>(&m_apHandleShaders[i]),
                            FShader::StaticGetClass()};
    }
    entries[count++] = {storage, "BoardSawOutSample", reinterpret_cast<FObject**>(&m_OutSample.Sound),
                        FSample::StaticGetClass()};
    entries[count++] = {storage, "BoardSawInSample", reinterpret_cast<FObject**>(&m_InSample.Sound),
                        FSample::StaticGetClass()};
    entries[count++] = {storage, "BoardSawDustPSys", reinterpret_cast<FObject**>(&m_pDustPSys),
                        FParticleSystem::StaticGetClass()};
    QueueJob(entries, count);
}

ZBWiiBoard::~ZBWiiBoard() {
    // The emitters are destroyed through their system, so this has to come before the system's
    // reference is given up. The board's own references to the emitters are a separate matter and
    // are dropped below.
    if (m_pDustPSys) {
        if (m_pDragEmitter) m_pDustPSys->DestroyEmitter(m_pDragEmitter);
        if (m_pPushEmitter) m_pDustPSys->DestroyEmitter(m_pPushEmitter);
    }
    FtSafeRelease(m_pDragEmitter);
    FtSafeRelease(m_pPushEmitter);
    FtSafeRelease(m_pDustPSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_OutSample.Sound);
    FtSafeRelease(m_InSample.Sound);
    FtSafeRelease(m_pOutRumble);
    FtSafeRelease(m_pOwnSkeleton);
    for (FShader*& shader : m_apHandleShaders) FtSafeRelease(shader);
}

// The test relies on STATE_CUT_THROUGH being placed after the sawing states. A board in STATE_CUT,
// with its strokes done but Cut not yet run, does not count as broken.
bool ZBWiiBoard::IsBroken() const { return m_SawState >= STATE_CUT_THROUGH; }

// ---- build -----------------------------------------------------------------------------

int32_t ZBWiiBoard::BodyOfBone(int which) const {
    // The set-up is looked up through the instance on each call and not remembered. Without an
    // instance or set-up the answer is -1, which callers take as no such body.
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    return zbwiiboard::BodyOf(instance ? instance->GetPhysicsSetup() : nullptr, GetBone(which));
}

void ZBWiiBoard::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiboard;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The board builds itself once.
    if (m_Built) return;
    // Raised before the work starts, so a later notification cannot append a second pair of hinges
    // or clone the emitters again.
    m_Built = true;
    // 1. and 2. Its own instance and skeleton, the bones' rests.
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::MakeInstance(this);
    // The board keeps this skeleton for its whole life. Stop hands it back to the instance after a
    // run in which the device's skeleton was taken.
    if (instance) m_pOwnSkeleton = ZBWiiSkeletalDevice::CopySkeleton(instance);
    for (int i = 0; i < BONE_COUNT && m_pOwnSkeleton; i++) {
        // The rest is read before anything poses the skeleton. PoseSaw multiplies every pose onto
        // this rest, so strokes do not add up on top of each other.
        m_Bones[i].Index = ZBWiiSkeletalDevice::FindBone(m_pOwnSkeleton, kBones[i]);
        m_Bones[i].Rest = ZBWiiSkeletalDevice::BoneLocal(m_pOwnSkeleton, m_Bones[i].Index);
    }
    // 3. The meshes.
    for (int i = 0; i < MESH_COUNT; i++) {
        m_MeshParts[i] = Model && Model->GetLevelCount() > 0 ? Model->FindPart(0, FName(kMeshes[i])) : -1;
    }
    // 4. The set-up copy: the halves left out, root and saw static, and the
    // two hinges appended, whose indices the switch keeps (the model may
    // bring joints of its own before them).
    FSkeletalModel* model = ZBWiiSkeletalDevice::ModelOf(this);
    FPhysicsSetup* source = model ? model->GetPhysicsSetup() : nullptr;
    // The flags and joints are changed on a copy, so the model's own set-up stays as it was
    // loaded.
    FPhysicsSetup* setup = source ? source->Clone(FName::NONE, FName::NONE, this, 0, 1) : nullptr;
    if (instance && setup) {
        FSkeleton* skeleton = model->GetSkeleton();
        auto body = [&](int which) { return BodyOf(setup, GetBone(which)); };
        auto flag = [&](int which, uint32_t set, uint32_t clear) {
            const int32_t b = body(which);
            if (b >= 0) setup->SetBodyFlags(b, (setup->GetBodyFlags(b) | set) & ~clear);
        };
        // Both halves exist in the set-up from the start but are disabled. The cut then only has
        // to flip flags and needs no new bodies.
        flag(BONE_ROTATION1, FPhysicsSetup::BODY_DISABLED, 0);
        flag(BONE_ROTATION2, FPhysicsSetup::BODY_DISABLED, 0);
        flag(BONE_ROOT, FPhysicsSetup::BODY_STATIC, FPhysicsSetup::BODY_DISABLED);
        // The saw rides the plank; no joint holds it, so it must not fall.
        flag(BONE_SAW, FPhysicsSetup::BODY_STATIC, 0);
        const char* const tags[2] = {"Joint1", "Joint2"};
        const int halves[2] = {BONE_ROTATION1, BONE_ROTATION2};
        for (int h = 0; h < 2; h++) {
            const int32_t half = body(halves[h]);
            // A model without this half gets no hinge for it. Its entry in m_HingeJoints stays -1,
            // and SwitchGeometrie passes over it.
            if (half < 0) continue;
            auto* hinge = new FPhysicsSetup::RevoluteJoint2D();
            hinge->SetBodyIndex(0, 0);
            // The hinge ties body 0 of the set-up to the half. Its anchor on the first body comes
            // from the model's joint tag, and on the half it is the half's own origin.
            hinge->SetBodyIndex(1, half);
            hinge->SetAnchor(0, ZBWiiSkeletalDevice::BoneTagOrigin(skeleton, tags[h]));
            hinge->SetAnchor(1, FVector2(0.0f, 0.0f));
            hinge->SetJointFlags(kHingeIdle);
            // With limits on and both at 0 the hinge has no room to turn. The cut therefore has to
            // clear the limits flag as well as the left-out flag.
            hinge->SetLowerLimit(0.0f);
            hinge->SetUpperLimit(0.0f);
            m_HingeJoints[h] = setup->AddJoint(hinge);
            // Gives up the reference that came with new. From here the hinge is reached only by
            // its index in the set-up.
            hinge->Release();
        }
        // With its joints in place: the instance keeps a slot for each.
        ZBWiiSkeletalDevice::GiveSetup(instance, setup);
    }
    // Drops the local reference to the clone. Later code gets the set-up from the instance.
    FtSafeRelease(setup);
    // 5. The output.
    m_LogicOutTag = Model ? Model->FindTag(FName("LogicOut")) : -1;
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), m_LogicOutTag, -1);
    // 6. The dust, off.
    FLevel* level = GetLevel();
    if (m_pDustPSys) {
        const int cluster = level ? level->GetClusterIndex() : 0;
        m_pDragEmitter = CloneOff(m_pDustPSys, "BoardSawDustDragEmitter", cluster);
        m_pPushEmitter = CloneOff(m_pDustPSys, "BoardSawDustPushEmitter", cluster);
        if (level) {
            level->AddParticleSystem(m_pDustPSys);
            // The level is kept with a reference so that Destroyed takes the dust out of the same
            // level it was added to here.
            FtReplaceCounted(m_pParticleLevel, level);
        }
    }
    // 7.
    UpdateModelInstance();
    UpdatePartVisibility();
}

// ---- looks and bodies ------------------------------------------------------------------

void ZBWiiBoard::ShowMesh(int which, bool shown) {
    FModelInstance* instance = GetModelInstance();
    const int32_t index = GetMeshPart(which);
    // A part index from the model is checked against the instance's first level before use. With
    // no instance, a missing mesh or an index out of range, the call does nothing.
    FModelInstance::Part* part =
        instance && index >= 0 && index < instance->GetPartCount(0) ? instance->GetPart(0, index) : nullptr;
    if (!part) return;
    if (shown) {
        part->RaisePartFlags(FModel::PART_VISIBLE);
    } else {
        part->ClearPartFlags(FModel::PART_VISIBLE);
    }
}

// Only the flag in the set-up changes. Bodies that already exist in the device follow it only once
// they are made again, as SwitchGeometrie does for the cut.
void ZBWiiBoard::SetBodyLeftOut(int which, bool leftOut) {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    const int32_t body = BodyOfBone(which);
    if (!setup || body < 0) return;
    const uint32_t flags = setup->GetBodyFlags(body);
    setup->SetBodyFlags(body, leftOut ? flags | FPhysicsSetup::BODY_DISABLED
                                      : flags & ~uint32_t(FPhysicsSetup::BODY_DISABLED));
}

void ZBWiiBoard::UpdateModelInstance() {
    // The index is reduced before it is used, since it can come from a setting or a record and
    // picks from arrays of five.
    m_ColorIndex = ZBWiiPartBehaviours::ReduceColor(m_ColorIndex);
    if (m_MeshParts[MESH_HANDLE] >= 0) UpdateColorShader(m_ColorIndex, m_MeshParts[MESH_HANDLE]);
    FModelInstance* instance = GetModelInstance();
    const int32_t mount = m_MeshParts[MESH_MOUNT];
    if (instance && mount >= 0 && mount < instance->GetPartCount(0)) {
        instance->GetPart(0, mount)->SetShader(m_apHandleShaders[m_ColorIndex]);
    }
}

// Chooses between plank and saw by the interactive flags. m_SawState is left alone: the new start
// state takes effect at the next Start or Stop. The mount mesh is not switched here.
void ZBWiiBoard::UpdatePartVisibility() {
    const bool saw = GetPartInteractiveFlags() != 0;
    m_StartState = saw ? STATE_IDLE : STATE_PLAIN;
    ShowMesh(MESH_BOARD, !saw);
    for (int which : {MESH_LEFT, MESH_RIGHT, MESH_SAW, MESH_HANDLE}) ShowMesh(which, saw);
    SetBodyLeftOut(BONE_SAW, !saw);
}

// Moves the set-up between the whole plank and the two halves. Going back to whole only rewrites
// flags, while the cut also rebuilds the bodies in the device, and so it has to set every flag
// before that rebuild.
void ZBWiiBoard::SwitchGeometrie(bool whole) {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    auto hinge = [&](int h) -> FPhysicsSetup::Joint* {
        const int32_t index = m_HingeJoints[h];
        return setup && index >= 0 && index < setup->GetJointCount() ? setup->GetJoint(index) : nullptr;
    };
    if (whole) {
        SetBodyLeftOut(BONE_ROTATION1, true);
        SetBodyLeftOut(BONE_ROTATION2, true);
        // A plain board has no saw, so its saw body stays left out even when the plank is whole.
        SetBodyLeftOut(BONE_SAW, GetPartInteractiveFlags() == 0);
        SetBodyLeftOut(BONE_ROOT, false);
        for (int h = 0; h < 2; h++) {
            if (FPhysicsSetup::Joint* joint = hinge(h)) joint->JointFlags |= zbwiiboard::kHingeIdle;
        }
        return;
    }
    // Only a board with a saw, in STATE_CUT or later, may part. Cut therefore calls this before it
    // moves the state on, and a call at an earlier state changes nothing.
    if (GetPartInteractiveFlags() == 0 || m_SawState < STATE_CUT) return;
    SetBodyLeftOut(BONE_ROTATION1, false);
    SetBodyLeftOut(BONE_ROTATION2, false);
    SetBodyLeftOut(BONE_SAW, true);
    SetBodyLeftOut(BONE_ROOT, true);
    for (int h = 0; h < 2; h++) {
        // Clears both idle flags at once: the joint is now made, and the 0 to 0 limits no longer
        // hold the half straight.
        if (FPhysicsSetup::Joint* joint = hinge(h)) joint->JointFlags &= ~zbwiiboard::kHingeIdle;
    }
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device) return;
    // The bodies are made afresh from the set-up.
    device->RemoveEntity(this);
    device->AddEntity(this);
    // The damping is given again because the bodies are new, first with index -1 and then for each
    // body in turn.
    device->SetAngularDamping(this, -1, GetAngularDamping());
    for (int32_t b = 0; setup && b < setup->GetBodyCount(); b++) device->SetAngularDamping(this, b, GetAngularDamping());
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    // Looked up after the rebuild. Either may be -1 when the model lacks the half, so each use is
    // guarded.
    const int32_t left = BodyOfBone(BONE_ROTATION1);
    const int32_t right = BodyOfBone(BONE_ROTATION2);
    // The bodies made afresh meet again unless told: the halves swing past
    // each other.
    if (left >= 0 && right >= 0) device->EnableCollision(this, this, left, right, 0);
    // The torques are equal and opposite about z, so the halves turn in opposite senses.
    if (left >= 0) device->AddTorque(this, left, FVector3(0.0f, 0.0f, -CUT_TORQUE), 0);
    if (right >= 0) device->AddTorque(this, right, FVector3(0.0f, 0.0f, CUT_TORQUE), 0);
}

void ZBWiiBoard::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    // PoseSaw writes straight into bones, so the palettes are refreshed before each draw.
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// Low outputs carry no player mask, whatever the caller passes.
void ZBWiiBoard::SetOutputs(bool high, uint32_t mask) { ZBWiiSignalSteps::SetOutputs(this, high, high ? mask : 0); }

// ---- the run -------------------------------------------------------------------------------

void ZBWiiBoard::Start() {
    using namespace zbwiiboard;
    ZBWiiPart::Start();
    // The count sets how deep the saw sits in PoseSaw as well as when the cut is done, so it has
    // to go back to 0 together with the offset.
    m_StrokeCount = 0;
    m_SawState = m_StartState;
    // Each run saws from the start of the cut, whatever the last one left.
    m_SawOffset = FVector3(0.0f, 0.0f, 0.0f);
    m_StrokeSpeed = 1.0f;
    if (FSoundDevice* sound = GetSoundDevice()) {
        // A negative voice means that nothing is playing, so there is nothing to place.
        if (m_OutSample.Voice >= 0) sound->SetSoundPosition(m_OutSample.Voice, GetPosition());
        if (m_InSample.Voice >= 0) sound->SetSoundPosition(m_InSample.Voice, GetPosition());
    }
    for (FParticleEmitter* emitter : {m_pDragEmitter, m_pPushEmitter}) {
        if (!emitter) continue;
        emitter->SetPosition(GetPosition());
        emitter->SetRotation(GetRotation());
    }
    m_InStrokeRequest = 0;
    m_OutStrokeRequest = 0;
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    const int32_t left = BodyOfBone(BONE_ROTATION1);
    const int32_t right = BodyOfBone(BONE_ROTATION2);
    FPhysicsDevice* device = GetPhysicsDevice();
    // The halves must not push each other apart. The setting is lost when the cut makes the bodies
    // again, which is why SwitchGeometrie repeats it.
    if (device && left >= 0 && right >= 0) device->EnableCollision(this, this, left, right, 0);
}

void ZBWiiBoard::Stop() {
    using namespace zbwiiboard;
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pOwnSkeleton);
    ZBWiiPartBehaviours::SetEmitter(m_pDragEmitter, false);
    ZBWiiPartBehaviours::SetEmitter(m_pPushEmitter, false);
    // Brings back the two meshes that Cut hides. A plain board keeps them hidden, hence the check.
    if (GetPartInteractiveFlags() != 0) {
        ShowMesh(MESH_HANDLE, true);
        ShowMesh(MESH_SAW, true);
    }
    SwitchGeometrie(true);
    SetOutputs(false, 0);
    // SwitchGeometrie(true) does not look at the state, so resetting it afterwards is enough to
    // leave the board ready for another run.
    m_SawState = m_StartState;
    ZBWiiPart::Stop();
}

// Builds the saw's pose afresh from rest, offset and stroke count. With no strokes and no offset
// the translation is (0.9, -0.5, 0.5). An offset of 0.1 in both y and z gives (0.9, -0.4, 0.4),
// and each finished stroke lowers z by a further SINK_PER_STROKE.
void ZBWiiBoard::PoseSaw() {
    using namespace zbwiiboard;
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    const int32_t bone = m_Bones[BONE_SAW].Index;
    if (!skeleton || bone < 0) return;
    FMatrix4 r, t, rt, pose;
    FtMatrixRotationYawPitchRoll(&r, -kPi / 2.0f, 0.0f, kPi / 4.0f);
    FtMatrixTranslation(&t, 0.9f, -0.5f + m_SawOffset.y,
                        0.5f - m_SawOffset.z - SINK_PER_STROKE * float(m_StrokeCount));
    FtMatrixMultiply(&rt, &r, &t);
    FtMatrixMultiply(&pose, &rt, &m_Bones[BONE_SAW].Rest);
    ZBWiiSkeletalDevice::SetBoneLocal(skeleton, bone, pose);
}

// Plays the out stroke twice when a player operates the board: once for that user, with the
// rumble, and once for all with the effects volume applied. The second play sets Voice last, so
// that is the voice Tick and Destroyed go on with.
void ZBWiiBoard::PlayOut(FInputDevice* input) {
    FSoundDevice* sound = GetSoundDevice();
    if (!sound) return;
    const Interactive& operation = GetInteractive();
    if ((GetPartFlags() & PART_OPERATED) && operation.UserIndex >= 0) {
        const int remote = sound->PlaySound(m_OutSample.Sound, uint32_t(m_OutSample.PlayFlags),
                                            FSoundDevice::CHANNEL_ANY, operation.UserIndex);
        if (remote >= 0) sound->SetVolume(remote, m_OutSample.Volume);
        m_OutSample.Voice = remote >= 0 ? remote : -1;
        // The machine passes on the device it got from Tick, which may be null, so the board's own
        // is the fallback.
        if (!input) input = GetInputDevice();
        if (input && m_pOutRumble) input->StartEffect(operation.DeviceIndex, m_pOutRumble);
    }
    const int voice =
        sound->PlaySound(m_OutSample.Sound, uint32_t(m_OutSample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    m_OutSample.Voice = voice >= 0 ? voice : -1;
    if (voice >= 0) sound->SetVolume(voice, m_OutSample.Volume * ZBWiiActionSound::EffectsVolume(this));
}

void ZBWiiBoard::PlayIn() {
    FSoundDevice* sound = GetSoundDevice();
    if (!sound) return;
    const int voice = sound->PlaySound(m_InSample.Sound, uint32_t(m_InSample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    m_InSample.Voice = voice >= 0 ? voice : -1;
    if (voice >= 0) sound->SetVolume(voice, m_InSample.Volume * ZBWiiActionSound::EffectsVolume(this));
}

// Runs once, in the step after the state became STATE_CUT. It ends in STATE_CUT_THROUGH, for which
// the machine has no case, so the cut cannot repeat within a run.
void ZBWiiBoard::Cut() {
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    const Interactive& operation = GetInteractive();
    // The player may have let go between the last stroke and this step. The outputs still go high
    // then, but with an empty mask.
    SetOutputs(true, operated ? operation.PlayerBit : 0u);
    SwitchGeometrie(false);
    ShowMesh(MESH_HANDLE, false);
    ShowMesh(MESH_SAW, false);
    m_SawState = STATE_CUT_THROUGH;
    if (operated) ZBWiiDragTurn::SetCursor(operation.UserIndex, ZBWiiMotionCursor::TYPE_ARROW);
}

// Makes at most one state change per call. If the last stroke ends in step n, step n + 1 sets
// STATE_CUT and step n + 2 runs Cut. Strokes must alternate, since after an out stroke only an in
// request is taken, and the other way round.
void ZBWiiBoard::StepMachine(float dt, FInputDevice* input) {
    using namespace zbwiiboard;
    switch (m_SawState) {
        case STATE_BEGIN:
            // Requests left from before the grab must not start a stroke.
            m_InStrokeRequest = 0;
            m_OutStrokeRequest = 0;
            m_SawState = STATE_WAITING;
            break;
        // Offset and stroke count stay, so a player who lets go and grabs again carries on with
        // the same cut.
        case STATE_END: m_SawState = STATE_IDLE; break;
        case STATE_WAITING:
            if (m_OutStrokeRequest) {
                m_OutStrokeRequest = 0;
                m_SawState = STATE_OUT_BEGIN;
            } else if (m_InStrokeRequest) {
                m_InStrokeRequest = 0;
                m_SawState = STATE_IN_BEGIN;
            }
            break;
        case STATE_OUT_BEGIN:
            PlayOut(input);
            ZBWiiPartBehaviours::SetEmitter(m_pDragEmitter, true);
            m_SawState = STATE_OUT;
            break;
        case STATE_OUT:
            // Both values start at 0 and change by the same amount, so they stay equal. At a speed
            // of 2 and a dt of 0.05, each grows by 0.1.
            m_SawOffset.y += dt * m_StrokeSpeed;
            m_SawOffset.z += dt * m_StrokeSpeed;
            // The overshoot is not cut back, and the next stroke starts from where this one
            // stopped. A stroke from the centre covers STROKE_END, while one from the far side
            // covers about twice that.
            if (m_SawOffset.y > STROKE_END) {
                ZBWiiPartBehaviours::SetEmitter(m_pDragEmitter, false);
                m_StrokeCount++;
                m_SawState = STATE_AFTER_OUT;
            }
            break;
        case STATE_AFTER_OUT:
            // The count is tested before the request, so the last stroke leads to the cut even if
            // another gesture is waiting.
            if (m_StrokeCount >= STROKES) {
                m_SawState = STATE_CUT;
            } else if (m_InStrokeRequest) {
                m_InStrokeRequest = 0;
                m_SawState = STATE_IN_BEGIN;
            }
            break;
        case STATE_IN_BEGIN:
            PlayIn();
            ZBWiiPartBehaviours::SetEmitter(m_pPushEmitter, true);
            m_SawState = STATE_IN;
            break;
        case STATE_IN:
            m_SawOffset.y -= dt * m_StrokeSpeed;
            m_SawOffset.z -= dt * m_StrokeSpeed;
            if (m_SawOffset.y < -STROKE_END) {
                ZBWiiPartBehaviours::SetEmitter(m_pPushEmitter, false);
                m_StrokeCount++;
                m_SawState = STATE_AFTER_IN;
            }
            break;
        case STATE_AFTER_IN:
            if (m_StrokeCount >= STROKES) {
                m_SawState = STATE_CUT;
            } else if (m_OutStrokeRequest) {
                m_OutStrokeRequest = 0;
                m_SawState = STATE_OUT_BEGIN;
            }
            break;
        case STATE_CUT: Cut(); break;
        // Plain, idle and cut-through boards have nothing to advance.
        default: break;
    }
}

void ZBWiiBoard::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible() || GetPartInteractiveFlags() == 0) return;
    // A NaN would stick in the offset, and the end-of-stroke comparisons would then never come
    // true.
    if (!std::isfinite(dt)) dt = 0.0f;
    // The pose is set before the step, so it shows the offset left by the previous one. The range
    // test depends on the order of the states from STATE_BEGIN to STATE_AFTER_IN. Outside it the
    // saw keeps its last pose.
    if (m_SawState >= STATE_BEGIN && m_SawState <= STATE_AFTER_IN) PoseSaw();
    StepMachine(dt, input);
    ZBWiiPartBehaviours::UpdateVoice(this, m_OutSample);
    ZBWiiPartBehaviours::UpdateVoice(this, m_InSample);
}

void ZBWiiBoard::Destroyed() {
    // The dust leaves the level while the board still holds the level. The release below also
    // nulls the pointer, so the destructor finds nothing left to release.
    if (m_pParticleLevel && m_pDustPSys) m_pParticleLevel->RemoveParticleSystem(m_pDustPSys);
    FtSafeRelease(m_pParticleLevel);
    ZBWiiPartBehaviours::Teardown(this, Constants(), nullptr);
    ZBWiiPartBehaviours::StopVoice(this, m_OutSample);
    ZBWiiPartBehaviours::StopVoice(this, m_InSample);
    ZBWiiPart::Destroyed();
}

// The saw's progress is not written here or in Export. A run always begins from the values Start
// sets.
void ZBWiiBoard::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiBoard::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiBoard::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiBoard::Show(int show) { ZBWiiPart::Show(show); }
void ZBWiiBoard::RotateTo(float angle) { ZBWiiPart::RotateTo(angle); }

// ---- operation -----------------------------------------------------------------------------

void ZBWiiBoard::InteractionStart(const Interactive& interactive) {
    using namespace zbwiiboard;
    ZBWiiPart::InteractionStart(interactive);
    if (FEventManager* events = GetEventManager()) {
        // The gesture is listened to only while someone operates the board. InteractionStop has to
        // remove it with the same name, object and method.
        events->AddEventHandler(SawEvent(), this, static_cast<FObject::HANDLER>(&ZBWiiBoard::Saw));
    }
    // A board waiting for its cut or already cut keeps its state, so grabbing it again cannot
    // restart the sawing.
    if (m_SawState < STATE_CUT) m_SawState = STATE_BEGIN;
    if (m_SawState != STATE_CUT_THROUGH) ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_GRAB_TOO);
}

void ZBWiiBoard::InteractionStop() {
    using namespace zbwiiboard;
    if (FEventManager* events = GetEventManager()) {
        events->RemoveEventHandler(SawEvent(), this, static_cast<FObject::HANDLER>(&ZBWiiBoard::Saw));
    }
    m_InStrokeRequest = 0;
    m_OutStrokeRequest = 0;
    // STATE_CUT is left as it is, so letting go right after the last stroke does not cancel the
    // cut.
    if (m_SawState <= STATE_AFTER_IN) m_SawState = STATE_END;
    ZBWiiPartBehaviours::SetEmitter(m_pDragEmitter, false);
    ZBWiiPartBehaviours::SetEmitter(m_pPushEmitter, false);
    ZBWiiPart::InteractionStop();
}

void ZBWiiBoard::Saw(FObject*, void* arguments) {
    // An event that does not come from the board's operator gives null and is ignored.
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args) return;
    // The saw gesture carries the stroke's direction, +1 or -1, as the
    // vector's third value.
    const float v = args->Vector[2];
    // An infinite value would pass the sign tests below, so it is turned away here.
    if (!std::isfinite(v)) return;
    // A positive value asks for an in stroke and a negative one for an out stroke. For example, +1
    // while waiting sets the in request, and the next machine step moves to STATE_IN_BEGIN. Each
    // side checks the other's request, so both are never pending together, and gestures during a
    // stroke are dropped.
    if ((m_SawState == STATE_WAITING || m_SawState == STATE_AFTER_OUT) && !m_OutStrokeRequest && v > 0.0f) {
        m_InStrokeRequest = 1;
        m_StrokeSpeed = STROKE_SPEED;
    }
    if ((m_SawState == STATE_WAITING || m_SawState == STATE_AFTER_IN) && !m_InStrokeRequest && v < 0.0f) {
        m_OutStrokeRequest = 1;
        m_StrokeSpeed = STROKE_SPEED;
    }
}

// ---- settings, connections and the record ----------------------------------------------

void ZBWiiBoard::Customize(const FName& name, const CustomizeValue& value) {
    // The colour is handled here and returns early, because it needs reducing and the shaders set
    // again.
    if (name == FName("Color")) {
        m_ColorIndex = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateModelInstance();
        return;
    }
    if (!ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, nullptr, -1)) return;
    // The interactive ID decides whether the board has a saw, so the meshes, start state and
    // bodies have to follow it.
    if (name == FName("InteractiveID")) {
        UpdatePartVisibility();
        SwitchGeometrie(true);
    }
}

int32_t ZBWiiBoard::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

int ZBWiiBoard::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_LogicOutTag, -1);
}

int ZBWiiBoard::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiBoard::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // The base's part of the record comes first and the tail after it, the same order in which
    // Import reads them.
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_ColorIndex);
}

int ZBWiiBoard::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // Kept because ImportTail writes straight into m_ColorIndex and may do so before the archive
    // fails.
    const int32_t color = m_ColorIndex;
    ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_ColorIndex, -1, m_LogicOutTag, -1);
    // A tail cut short changes nothing.
    if (archive->IsFailed()) {
        m_ColorIndex = color;
        // The result is 1 even for a failed tail. The failure shows in the archive's own state,
        // and 0 is returned only when there is no archive.
        return 1;
    }
    // The record can change both colour and interactive flags, so shaders, meshes and bodies are
    // all brought in line.
    UpdateModelInstance();
    UpdatePartVisibility();
    SwitchGeometrie(true);
    return 1;
}
