/*
 * Runs a conveyor belt of adjustable length whose two wheels are geared together and turned
 * through a crank. Once the part's job is done, the conveyor gets its own skeleton, physics setup,
 * meshes and shader instances, and last its belt slot, whose index also marks it as complete. Size
 * changes go through UpdateModelInstance, which moves bones, joint, shapes, vertices and texture
 * together. During a run, Tick turns the first wheel's speed into a belt position and surface
 * velocities, and the texture is scrolled from that position before drawing. Flip, belt wheel and
 * crank settings are applied by UpdatePartVisibility.
 */
#include "game/parts/zbwiiconveyorbelt.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiibeltslotowner.h"
#include "game/parts/zbwiicrank.h"
#include "game/parts/zbwiicrankanglemotor.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"

FIMPLEMENT_CLASS(ZBWiiConveyorBelt, ZBWiiPart)

const char* const ZBWiiConveyorBelt::MESH_NAMES[MESH_COUNT] = {
    "ConveyorBeltLeftMesh",     "ConveyorBeltRightMesh", "ConveyorBeltUpMesh",        "ConveyorBeltDownMesh",
    "ConveyorInsideMesh",       "ConveyorBeltWheel1Mesh", "ConveyorCrankMesh",        "ConveyorAxleMesh",
    "ConveyorBeltWheel1Mesh01", "ConveyorCrankMesh01",   "ConveyorAxleMesh01"};

namespace zbwiiconveyorbelt {
constexpr float kPi = 3.14159265358979f;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Bones of the wheels and the far end.
constexpr int kFirst = 0, kSecond = 1, kThird = 2;
// In the order of kFirst, kSecond and kThird, which index m_aiBones.
const char* const kBoneNames[3] = {"ChildBone", "ChildBone2", "ChildBone3"};
// The overlap box reaches this far beyond the belt at either end.
constexpr float kOverlapMargin = 0.3f;
constexpr float kOverlapDepth = 0.5f;
// The belt position must move this much for the texture to follow it
// during a run.
constexpr float kScrollStep = 0.005f;
// Where the texture of a belt running backwards starts.
constexpr float kBackwardsOffset = 0.425f;
// The meshes stretched with the length, and the pieces they draw with.
const int kStretched[3] = {ZBWiiConveyorBelt::MESH_UP, ZBWiiConveyorBelt::MESH_DOWN, ZBWiiConveyorBelt::MESH_INSIDE};
// Pairs each moving or stretched mesh with the shader instance it draws with. EventJobDone uses it
// to hand out the instances.
const int kMeshPiece[5][2] = {{ZBWiiConveyorBelt::MESH_UP, ZBWiiConveyorBelt::PIECE_UP},
                              {ZBWiiConveyorBelt::MESH_RIGHT, ZBWiiConveyorBelt::PIECE_RIGHT},
                              {ZBWiiConveyorBelt::MESH_DOWN, ZBWiiConveyorBelt::PIECE_DOWN},
                              {ZBWiiConveyorBelt::MESH_LEFT, ZBWiiConveyorBelt::PIECE_LEFT},
                              {ZBWiiConveyorBelt::MESH_INSIDE, ZBWiiConveyorBelt::PIECE_INSIDE}};

// Null for a missing shader or one of another class, so the cast happens only after the class
// check.
FWiiShader* WiiShader(FShader* shader) {
    return shader && shader->IsKindOf(FWiiShader::StaticGetClass()) ? static_cast<FWiiShader*>(shader) : nullptr;
}
// Looks in level 0 only. An index of -1, the value the mesh table starts with, gives null, so
// callers need only test the pointer.
FModelInstance::Part* InstancePart(const ZBWiiPart* part, int32_t index) {
    FModelInstance* instance = part->GetModelInstance();
    return instance && index >= 0 && instance->GetLevelCount() > 0 && index < instance->GetPartCount(0)
               ? instance->GetPart(0, index)
               : nullptr;
}
// The model's part, used as the unstretched source; InstancePart gives the conveyor's own
// counterpart.
const FModel::ModelPart* ModelPartOf(const ZBWiiPart* part, int32_t index) {
    FModel* model = part->GetModel();
    return model && index >= 0 && model->GetLevelCount() > 0 && index < model->GetPartCount(0)
               ? model->GetPart(0, index)
               : nullptr;
}
// Bone indices are passed here as body indices, so a bone that was not found (-1) ends as null
// instead of reaching the setup.
FGeometry::Shape* ShapeAt(FPhysicsSetup* setup, int32_t body, int index) {
    if (!setup || body < 0 || body >= setup->GetBodyCount() || !setup->GetGeometry(body)) return nullptr;
    FGeometry* geometry = setup->GetGeometry(body);
    return index >= 0 && index < geometry->GetShapeCount() ? geometry->GetShape(index) : nullptr;
}
// The body is checked before the search because FindShape needs a geometry; ShapeAt then rejects a
// result outside the shapes.
FGeometry::Shape* NamedShape(FPhysicsSetup* setup, int32_t body, const char* name) {
    if (!setup || body < 0 || body >= setup->GetBodyCount() || !setup->GetGeometry(body)) return nullptr;
    return ShapeAt(setup, body, setup->GetGeometry(body)->FindShape(FName(name)));
}
void Ignore(FGeometry::Shape* shape, bool ignore) {
    if (!shape) return;
    if (ignore) {
        shape->RaiseShapeFlags(FGeometry::SHAPE_IGNORE);
    } else {
        shape->Flags = uint8_t(shape->Flags & ~FGeometry::SHAPE_IGNORE);
    }
}
}  // namespace zbwiiconveyorbelt

ZBWiiConveyorBelt::ZBWiiConveyorBelt()
    : m_fCrankSoundInterval(ZBWiiCrank::SOUND_PERIOD),
      m_iSize(DEFAULT_SIZE),
      m_iColor(DEFAULT_COLOR),
      m_iBeltSlot(-1),
      m_apShaders{},
      m_FirstWheelRest(FMatrix4::IDENTITY),
      m_fCrankAngle(ZBWiiCrankAngleMotor::START_ANGLE),
      m_SecondWheelRest(FMatrix4::IDENTITY),
      m_ThirdBoneRest(FMatrix4::IDENTITY),
      m_pSkeleton(nullptr),
      m_aiBones{-1, -1, -1},
      m_aiMeshParts{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
      m_aiBeltTags{-1, -1},
      m_fBeltPosition(0.0f),
      m_fPreviousBeltPosition(0.0f),
      m_grCrankSample(),
      m_fCrankSoundTimer(ZBWiiCrank::SOUND_PERIOD),
      m_iMotorJoint(-1),
      m_iSecondJoint(-1) {
    using namespace zbwiiconveyorbelt;
    ClearEntityFlags(kDrawnAndTicked);
    // The job receives the address of the sample pointer, and the destructor releases what that
    // pointer holds.
    const JobEntry extra[] = {
        {"PartsCommon", "CrankSample", reinterpret_cast<FObject**>(&m_grCrankSample.Sound), FSample::StaticGetClass()},
    };
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    RaisePartFlags(PART_BELT_WHEEL);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(0.5f, 5.0f);
    m_Highlight.Scale = FVector3(2.0f, 0.8f, 1.0f);
    // Last: a job worked at once finishes the conveyor with these settings.
    QueuePartJob("ConveyorBelt", extra, "ConveyorBeltBelt");
}

// Releases the conveyor's own references. The skeleton and shader instances are still null if the
// job never finished.
ZBWiiConveyorBelt::~ZBWiiConveyorBelt() {
    FtSafeRelease(m_grCrankSample.Sound);
    FtSafeRelease(m_pSkeleton);
    for (FWiiShaderInstance*& shader : m_apShaders) FtSafeRelease(shader);
}

// Looks the joint up in the instance on each call instead of keeping a pointer. The result is null
// before the build, when the wheels were not found, or when the slot holds another kind of joint.
FRevoluteJoint2D* ZBWiiConveyorBelt::GetMotorJoint() const {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FJoint* joint = instance && m_iMotorJoint >= 0 && m_iMotorJoint < instance->GetJointSlotCount()
                        ? instance->GetJointSlot(m_iMotorJoint)
                        : nullptr;
    return joint && joint->IsKindOf(FRevoluteJoint2D::StaticGetClass()) ? static_cast<FRevoluteJoint2D*>(joint)
                                                                         : nullptr;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiConveyorBelt::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiiconveyorbelt;
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden conveyor neither moves its belt position nor refreshes the surface velocities.
    if (!IsVisible()) return;
    FPhysicsDevice* device = GetPhysicsDevice();
    const int32_t first = m_aiBones[kFirst], second = m_aiBones[kSecond];
    float omega = device && first >= 0 ? device->GetAngularVelocity(this, first).z : 0.0f;
    // Speeds up to STILL_SPEED count as standing still, so tiny jitters of the wheel do not make
    // the belt creep. The finite test keeps a bad value out of the belt position, which adds up
    // over the run.
    if (std::isfinite(omega) && std::fabs(omega) > STILL_SPEED) {
        // Updated only while moving, so the difference between the two positions still tells the
        // last direction after the belt stops.
        m_fPreviousBeltPosition = m_fBeltPosition;
        // A positive speed lowers the position: omega 2 for 0.1 seconds moves it by -0.1.
        // UpdateShaderInstance reads a falling position as running forwards.
        m_fBeltPosition -= 0.5f * omega * dt;
    } else {
        omega = 0.0f;
    }
    if (device) {
        // Whatever rests on the belt or the wheels is carried at their speed.
        const FVector3 surface(0.0f, 0.0f, omega);
        // Set on every visible tick, also with zero, or a stopped belt would go on carrying things
        // at its last speed. Body 0 is the belt, which is static, so only its surface moves.
        device->SetSurfaceVelocity(this, 0, -1, surface);
        if (first >= 0) device->SetSurfaceVelocity(this, first, -1, surface);
        if (second >= 0) device->SetSurfaceVelocity(this, second, -1, surface);
    }
    // Brings together the crank angle changed in Acceleration and the motor hinge; the timer and
    // sample serve the crank's sound.
    ZBWiiCrankAngleMotor::Step(this, GetMotorJoint(), m_fCrankAngle, 0, first, CRANK_SOUND_SPEED, dt,
                               &m_fCrankSoundTimer, m_grCrankSample);
}

void ZBWiiConveyorBelt::Start() {
    ZBWiiPart::Start();
    // Each run begins from the same crank angle, whatever the last one ended with.
    m_fCrankAngle = ZBWiiCrankAngleMotor::START_ANGLE;
    // Paired with GiveBackSkeleton in Stop.
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
}

void ZBWiiConveyorBelt::Stop() {
    // The conveyor's own skeleton goes back first, since UpdateModelInstance below writes the
    // bones of m_pSkeleton.
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    // Both positions return to zero together, so no movement or direction is left over from the
    // run.
    m_fBeltPosition = 0.0f;
    m_fPreviousBeltPosition = 0.0f;
    UpdateModelInstance();
    ZBWiiPart::Stop();
}

void ZBWiiConveyorBelt::PreDraw(const unsigned long long&) {
    ZBWiiSkeletalDevice::RefreshPalettes(this);
    // Done here and not in Tick, so the texture is worked out only when the conveyor is drawn.
    UpdateShaderInstance();
}

// ---- cranking and steering -----------------------------------------------------------

void ZBWiiConveyorBelt::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    // The sound timer starts anew with each grip instead of carrying on from the last.
    m_fCrankSoundTimer = 0.0f;
    ZBWiiCrank::Begin(this, interactive.UserIndex, static_cast<FObject::HANDLER>(&ZBWiiConveyorBelt::Acceleration),
                      m_iBeltSlot);
}

void ZBWiiConveyorBelt::InteractionStop() {
    // Must name the same handler that InteractionStart passed to Begin.
    ZBWiiCrank::Unsubscribe(this, static_cast<FObject::HANDLER>(&ZBWiiConveyorBelt::Acceleration));
    ZBWiiPart::InteractionStop();
}

// Turns the crank by the operator's value. An event that OperatorValue or Turn rejects is left
// untouched for the other handlers.
void ZBWiiConveyorBelt::Acceleration(FObject*, void* arguments) {
    float v = 0.0f;
    if (!ZBWiiCrank::OperatorValue(this, arguments, &v)) return;
    if (!ZBWiiCrankAngleMotor::Turn(&m_fCrankAngle, v)) return;
    // The value the crank ignored reads 0 for the handlers after this one.
    if (ZBWiiCrankAngleMotor::Dead(v) == 0.0f) static_cast<FInputMap::EventArgs*>(arguments)->Vector[0] = 0.0f;
}

void ZBWiiConveyorBelt::EventSteer(FObject*, void* arguments) {
    using namespace zbwiiconveyorbelt;
    const auto* args = static_cast<const FInputMap::EventArgs*>(arguments);
    // Length can be changed only in an editor mode, and only by an event that the drag-turn check
    // accepts for this part. The arguments are tested first because the later checks use them.
    if (!args || !GetGame() || !GetGame()->GetCurrentEditorMode() || !ZBWiiDragTurn::FromOperator(this, args)) return;
    int32_t size = m_iSize;
    if (args->IntValue == STEER_LONGER) {
        size++;
    } else if (args->IntValue == STEER_SHORTER) {
        size--;
    } else {
        return;
    }
    // One event is one step. At MAX_SIZE a further step longer, or at 0 a further step shorter,
    // changes nothing.
    m_iSize = std::clamp(size, 0, MAX_SIZE);
    UpdateModelInstance();
}

// ---- length, texture and visibility --------------------------------------------------

void ZBWiiConveyorBelt::UpdateModelInstance() {
    using namespace zbwiiconveyorbelt;
    using S = ZBWiiSkeletalDevice;
    const float length = Length();
    FSkeletalModel* model = S::ModelOf(this);
    // The root is read from the model's skeleton and written to the conveyor's own, so repeated
    // calls start from the same place and the shift does not add up. With length 2 the root moves
    // by -1 and the belt reaches 1 to either side of the part.
    if (m_pSkeleton && model && model->GetSkeleton() && m_pSkeleton->GetBoneCount() > 0) {
        // The belt stays centred on the part.
        FMatrix4 root = S::BoneLocal(model->GetSkeleton(), 0);
        root.m[0][3] -= 0.5f * length;
        S::SetBoneLocal(m_pSkeleton, 0, root);
    }
    // Only the x offset of the rest matrices changes; rotation and the other offsets stay as the
    // skeleton gave them. The first wheel stays at 0 while the second wheel and the third bone go
    // to the far end.
    m_FirstWheelRest.m[0][3] = 0.0f;
    m_SecondWheelRest.m[0][3] = length;
    m_ThirdBoneRest.m[0][3] = length;
    S::SetBoneLocal(m_pSkeleton, m_aiBones[kFirst], m_FirstWheelRest);
    S::SetBoneLocal(m_pSkeleton, m_aiBones[kSecond], m_SecondWheelRest);
    S::SetBoneLocal(m_pSkeleton, m_aiBones[kThird], m_ThirdBoneRest);

    FSkeletalModelInstance* instance = S::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    if (setup && m_iSecondJoint >= 0 && m_iSecondJoint < setup->GetJointCount()) {
        // The second hinge has to move with its wheel, or the joint would hold the wheel at the
        // old length.
        setup->GetJoint(m_iSecondJoint)->Anchors[0] = FVector2(length, 0.0f);
    }
    // Shape 0 is the belt's surface and shape 1 the overlap box added in EventJobDone. These
    // indices rely on the model's belt geometry bringing exactly one shape.
    FGeometry::Shape* belt = ShapeAt(setup, 0, 0);
    if (belt && belt->Type == FGeometry::TYPE_RECTANGLE) {
        auto* rectangle = static_cast<FGeometry::RectangleShape*>(belt);
        // The belt runs from 0 to length in its body's space, so centre and half size are equal.
        // Length 2 gives centre 1 and half size 1, and the overlap box with its margin reaches
        // from -0.3 to 2.3.
        rectangle->Position.x = 0.5f * length;
        rectangle->HalfSize.x = 0.5f * length;
        FGeometry::Shape* overlap = ShapeAt(setup, 0, 1);
        if (overlap && overlap->Type == FGeometry::TYPE_BOX) {
            auto* box = static_cast<FGeometry::BoxShape*>(overlap);
            box->Position = FVector3(0.5f * length, rectangle->Position.y, 0.0f);
            box->HalfSize = FVector3(0.5f * length + kOverlapMargin, rectangle->HalfSize.y, kOverlapDepth);
            box->RaiseShapeFlags(FGeometry::SHAPE_OVERLAP);
        }
    }
    for (int mesh : kStretched) {
        const FModel::ModelPart* source = ModelPartOf(this, m_aiMeshParts[mesh]);
        FModelInstance::Part* own = InstancePart(this, m_aiMeshParts[mesh]);
        FMesh* from = source ? source->GetMesh() : nullptr;
        FMesh* to = own ? own->GetMesh() : nullptr;
        // If both are the same mesh, the conveyor has no copy, and writing would stretch the
        // model's mesh and damage the source of later resizes. Equal vertex counts keep the loop
        // inside both meshes.
        if (!from || !to || to == from || to->GetVertexCount() != from->GetVertexCount()) continue;
        for (uint32_t i = 0; i < to->GetVertexCount(); i++) {
            // Scales from the model's vertex and not from the present one, so resizing again does
            // not compound. For length 2, a source x of 0.5 becomes 1.
            to->GetVertexPtr(int(i))->x = length * from->GetVertexPtr(int(i))->x;
        }
        // The bounds were worked out for the old vertices and must be found again.
        to->RaiseMeshFlags(FMesh::FLAG_BOX_STALE | FMesh::FLAG_SPHERE_STALE);
    }
    // The repeats round the loop depend on the wheel distance just changed.
    UpdateShaderInstance();
}

void ZBWiiConveyorBelt::UpdateShaderInstance() {
    FLevel* level = GetLevel();
    const bool editing = level && level->IsEditor();
    // In the editor the texture is set on every call, because length and colour change there while
    // the belt stands still.
    if (!editing && std::fabs(m_fBeltPosition - m_fPreviousBeltPosition) < zbwiiconveyorbelt::kScrollStep) return;
    using zbwiiconveyorbelt::kPi;
    const float d = m_SecondWheelRest.m[0][3] - m_FirstWheelRest.m[0][3];
    // A whole number of texture repeats round the loop.
    const float loop = 0.6f * kPi + 2.0f * d;
    // The loop is two half wheels of radius 0.3 and two straight runs. For d = 2 it is about 5.885
    // long, so s is 6 / 5.885, about 1.0196, and exactly 6 repeats fit with no seam.
    const float s = std::ceil(loop) / loop;
    // Texture length of one half wheel and of one straight run; for d = 2 about 0.961 and 2.039,
    // which together make half of the 6 repeats.
    const float a = 0.3f * kPi * s, b = d * s;
    // The negatives of e, f and g are where the upper, right and lower pieces begin, less whole
    // repeats. For d = 2, e is about 0.039, and -0.039 is the same place in the texture as 0.961,
    // where the left piece ends. Likewise f is -1, matching 0.961 + 2.039 = 3, and g is about
    // -0.961. Changing one piece's length without these opens a visible seam.
    const float e = std::ceil(a) - a;
    const float f = e + (std::ceil(a) - b);
    const float g = f + e;
    // Equal positions count as forwards, so a belt at rest in its starting place takes no
    // backwards offset.
    const bool forwards = m_fPreviousBeltPosition >= m_fBeltPosition;
    const float k = forwards ? 1.0f : -1.0f;
    const float c = forwards ? 0.0f : zbwiiconveyorbelt::kBackwardsOffset;
    const float p = m_fBeltPosition;
    const struct {
        int piece;
        float u, t;
    } stages[] = {{PIECE_LEFT, k * s, -k * p + c},
                  {PIECE_UP, k * b, -k * (p + e) + c},
                  {PIECE_RIGHT, k * s, -k * (p + f) + c},
                  {PIECE_DOWN, k * b, -k * (p + g) + c}};
    for (const auto& stage : stages) {
        if (FWiiShaderInstance* shader = m_apShaders[stage.piece]) {
            shader->SetScale(0, FVector2(stage.u, 1.0f));
            shader->SetTranslation(0, FVector2(stage.t, 0.0f));
        }
    }
    // The inside stretches its texture with the wheel distance but does not scroll, and keeps its
    // vertical scale.
    if (FWiiShaderInstance* inside = m_apShaders[PIECE_INSIDE]) {
        inside->SetScale(0, FVector2(d, inside->GetScale(0).y));
    }
}

// Brings meshes, overlap shapes and the belt slot in line with the flip, belt wheel and crank
// settings. Flipping moves axle, belt wheel and crank to the other set of meshes, so at most one
// of each pair shows.
void ZBWiiConveyorBelt::UpdatePartVisibility() {
    using namespace zbwiiconveyorbelt;
    const bool flipped = GetFlipped() == 1;
    ZBWiiSignalSteps::ShowModelPart(this, m_aiMeshParts[MESH_AXLE], flipped);
    ZBWiiSignalSteps::ShowModelPart(this, m_aiMeshParts[MESH_AXLE_FIRST], !flipped);
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    FGeometry::Shape* firstOverlap = NamedShape(setup, m_aiBones[kFirst], "ConveyorBelt3Overlap");
    FGeometry::Shape* secondOverlap = NamedShape(setup, m_aiBones[kSecond], "ConveyorBelt2Overlap");
    if (GetPartFlags() & PART_BELT_WHEEL) {
        ZBWiiSignalSteps::ShowModelPart(this, m_aiMeshParts[MESH_WHEEL], flipped);
        ZBWiiSignalSteps::ShowModelPart(this, m_aiMeshParts[MESH_WHEEL_FIRST], !flipped);
        // Only the overlap on the side with the belt wheel is live: the first wheel's when not
        // flipped, the second's when flipped.
        Ignore(firstOverlap, GetFlipped() != 0);
        Ignore(secondOverlap, GetFlipped() == 0);
        // Brings back a slot withdrawn earlier. A slot that has a partner is skipped, so a
        // connection in place is not marked free.
        if (m_iBeltSlot >= 0 && !GetConnectSlotPart(m_iBeltSlot)) SetConnectSlotState(m_iBeltSlot, SLOT_FREE);
    } else {
        ZBWiiSignalSteps::ShowModelPart(this, m_aiMeshParts[MESH_WHEEL], false);
        ZBWiiSignalSteps::ShowModelPart(this, m_aiMeshParts[MESH_WHEEL_FIRST], false);
        Ignore(firstOverlap, true);
        Ignore(secondOverlap, true);
        // The belt goes before the slot is withdrawn, because DisconnectUsual lets go only of
        // slots still marked connected.
        DropBelt();
        if (m_iBeltSlot >= 0) SetConnectSlotState(m_iBeltSlot, SLOT_WITHDRAWN);
    }
    if (m_iBeltSlot >= 0 && m_iBeltSlot < m_ConnectSlots.GetCount()) {
        // The slot sits at the Belt0 tag, or at Belt1 when flipped. The check above covers calls
        // made before the slot exists.
        m_ConnectSlots[m_iBeltSlot].TagIndex = m_aiBeltTags[flipped ? 1 : 0];
    }
    // Any interactive flag at all shows the crank.
    const bool crank = GetPartInteractiveFlags() != 0;
    ZBWiiSignalSteps::ShowModelPart(this, m_aiMeshParts[MESH_CRANK], crank && flipped);
    ZBWiiSignalSteps::ShowModelPart(this, m_aiMeshParts[MESH_CRANK_FIRST], crank && !flipped);
}

// Initialises the existing shader instances again instead of replacing them, so the meshes keep
// the ones they were given. The inside piece is not coloured.
void ZBWiiConveyorBelt::ApplyColor() {
    FWiiShader* shader = zbwiiconveyorbelt::WiiShader(GetColorShader(m_iColor));
    for (int piece : {PIECE_UP, PIECE_RIGHT, PIECE_DOWN, PIECE_LEFT}) {
        if (m_apShaders[piece] && shader) m_apShaders[piece]->Init(shader);
    }
    // A fresh shader instance has lost the texture's place.
    const float previous = m_fPreviousBeltPosition;
    // Pretends the belt has moved by 1, well over kScrollStep, since UpdateShaderInstance would
    // otherwise return early for a belt at rest during a run. The real value is put back
    // afterwards.
    m_fPreviousBeltPosition = m_fBeltPosition + 1.0f;
    UpdateShaderInstance();
    m_fPreviousBeltPosition = previous;
}

void ZBWiiConveyorBelt::DropBelt() {
    ZBWiiBeltSlotOwner::DropBelt(this, m_iBeltSlot, false);
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiConveyorBelt::Destroyed() {
    // The belt slot and the sample are dealt with before the base class takes the part down.
    ZBWiiBeltSlotOwner::Destroyed(this, &m_grCrankSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiConveyorBelt::Loose(int loose) { ZBWiiBeltSlotOwner::Loose(this, loose); }

void ZBWiiConveyorBelt::Show(int show) { ZBWiiBeltSlotOwner::Show(this, show); }

// Changes one named setting and refreshes what depends on it; an unknown name does nothing.
// GetCustomizeValue reads the same names, so a new setting belongs in both.
void ZBWiiConveyorBelt::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        Loose(value.Value != 0 ? 1 : 0);
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        ApplyColor();
    } else if (name == FName("Beltwheel")) {
        if (value.Value != 0) {
            RaisePartFlags(PART_BELT_WHEEL);
        } else {
            ClearPartFlags(PART_BELT_WHEEL);
        }
        // The belt is dropped whether the wheel is put on or taken off.
        DropBelt();
        UpdatePartVisibility();
    } else if (name == FName("InteractiveID")) {
        SetPartInteractiveFlags(uint32_t(value.Value));
        UpdatePartVisibility();
    } else if (name == FName("Flip")) {
        // Stored as exactly 0 or 1, because UpdatePartVisibility compares with 1.
        SetFlipped(value.Value != 0 ? 1 : 0);
        // Flipping moves the slot to the other wheel, so a belt joined at the old place cannot
        // stay.
        DropBelt();
        UpdateModelInstance();
        UpdatePartVisibility();
        for (int i = 0; i < GetConnectSlotCount(); i++) {
            // Connections of other systems survive the flip.
            if (GetConnectSlotSystem(i) != ZBWiiBeltSlotOwner::SlotName()) continue;
            if (ZBWiiPart* partner = GetConnectSlotPart(i)) {
                // Held for the length of the call, since disconnecting may give up the last other
                // reference to the partner.
                partner->AddRef();
                // The partner's side goes first, while this slot still records which of the
                // partner's slots is joined; Disconnect(i) below then clears this side.
                partner->Disconnect(GetConnectSlotPartSlot(i));
                partner->Release();
            }
            Disconnect(i);
        }
    }
}

int32_t ZBWiiConveyorBelt::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    if (name == FName("Beltwheel")) return (GetPartFlags() & PART_BELT_WHEEL) ? 1 : 0;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    if (name == FName("Flip")) return GetFlipped();
    return 0;
}

int ZBWiiConveyorBelt::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The belt slot's index goes along so that the helper can tell that slot from the others.
    return ZBWiiBeltSlotOwner::Connect(this, slot, m_iBeltSlot, partnerSlot, partner, state);
}

int ZBWiiConveyorBelt::Disconnect(int slot) {
    ZBWiiPart::Disconnect(slot);
    // The base call above returns 0 and changes nothing, so the result comes from here.
    return ZBWiiBeltSlotOwner::Disconnect(this, slot, m_iBeltSlot);
}

int ZBWiiConveyorBelt::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // Bits 0 to 3 hold the interactive flags, 4 to 7 the colour and 8 to 10 the size: flags 1,
    // colour 2 and size 3 make 0x321. Values wider than their field lose their upper bits. Import
    // unpacks the same layout, so both must change together.
    const uint32_t word = (GetPartInteractiveFlags() & 0xF) | (uint32_t(m_iColor) & 0xF) << 4 |
                          (uint32_t(m_iSize) & 0x7) << 8;
    *archive << uint16_t(GetRotationStep()) << uint16_t(word) << uint32_t(GetFlipped());
    return 1;
}

// Reads what Export wrote in the same order, the base part's record first. The tail goes into
// locals and is applied only once it has been read whole.
int ZBWiiConveyorBelt::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t step = 0, word = 0;
    uint32_t flip = 0;
    *archive >> step >> word >> flip;
    // A tail cut short leaves the conveyor as it was.
    if (archive->IsFailed()) return 0;
    RotateToGrid(step);
    SetPartInteractiveFlags(word & 0xF);
    m_iColor = ZBWiiPartBehaviours::ReduceColor(int32_t((word >> 4) & 0xF));
    // Sizes 5 to 7 would stretch the belt beyond its model.
    m_iSize = std::min(int32_t((word >> 8) & 0x7), MAX_SIZE);
    SetFlipped(flip != 0 ? 1 : 0);
    // The fields are all set before these calls, as each works from several of them.
    UpdateModelInstance();
    ApplyColor();
    UpdatePartVisibility();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiConveyorBelt::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiconveyorbelt;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The conveyor completes once.
    if (m_iBeltSlot >= 0) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    // A copy of its own lets this conveyor move its bones without changing those of others.
    m_pSkeleton = S::CopySkeleton(instance);
    for (int i = 0; i < 3; i++) m_aiBones[i] = S::FindBone(m_pSkeleton, kBoneNames[i]);
    // Taken before UpdateModelInstance puts the x offsets in place, so the rest of each matrix is
    // the skeleton's own.
    m_FirstWheelRest = S::BoneLocal(m_pSkeleton, m_aiBones[kFirst]);
    m_SecondWheelRest = S::BoneLocal(m_pSkeleton, m_aiBones[kSecond]);
    m_ThirdBoneRest = S::BoneLocal(m_pSkeleton, m_aiBones[kThird]);
    const int32_t first = m_aiBones[kFirst], second = m_aiBones[kSecond];

    FSkeletalModel* model = S::ModelOf(this);
    FPhysicsSetup* source = model ? model->GetPhysicsSetup() : nullptr;
    // Bone indices serve as body indices here. Body 0 is the belt, so a wheel has to be above 0
    // and within the setup.
    const bool wheels = first > 0 && second > 0 && source && first < source->GetBodyCount() &&
                        second < source->GetBodyCount();
    if (instance && source && source->GetBodyCount() > 0) {
        // A deep copy: the conveyor sizes the shapes of its own belt.
        FPhysicsSetup* setup = source->Clone(FName::NONE, FName::NONE, nullptr, 0, 1);
        if (setup) {
            // Everything but the two wheels stands still.
            for (int i = 0; i < setup->GetBodyCount(); i++) {
                if (i != first && i != second) setup->SetBodyFlags(i, FPhysicsSetup::BODY_STATIC);
            }
            if (FGeometry* belt = setup->GetGeometry(0)) {
                // The box has no size yet; UpdateModelInstance gives it one, finding it as shape 1
                // of body 0.
                auto* box = new FGeometry::BoxShape();
                box->RaiseShapeFlags(FGeometry::SHAPE_OVERLAP);
                belt->AddShape(box);
                // The geometry keeps the box, so the local reference is given up.
                box->Release();
            }
            if (wheels) {
                S::Hinge motor;
                motor.Body = first;
                motor.Anchor = FVector2(m_FirstWheelRest.m[0][3], 0.0f);
                // GetMotorJoint finds the driven hinge by this index, which stays -1 without both
                // wheels.
                m_iMotorJoint = S::AppendHinge(setup, motor);
                // The second wheel turns freely; its torque stays unbounded as
                // a new joint description has it.
                S::Hinge bearing;
                bearing.Body = second;
                bearing.Anchor = FVector2(m_SecondWheelRest.m[0][3], 0.0f);
                bearing.Flags = 0;
                bearing.Torque = std::numeric_limits<float>::max();
                // Kept so that UpdateModelInstance can move this hinge when the length changes.
                m_iSecondJoint = S::AppendHinge(setup, bearing);
                // Couples the wheels at a ratio of 1, so cranking the first also turns the second.
                // Its anchors stay at zero and need no update with the length, so its index is not
                // kept.
                auto* gear = new FPhysicsSetup::GearJoint2D();
                gear->SetBodyIndex(0, first);
                gear->SetBodyIndex(1, second);
                gear->Anchors[0] = FVector2(0.0f, 0.0f);
                gear->Anchors[1] = FVector2(0.0f, 0.0f);
                gear->SetJointFlags(0);
                gear->Ratio = 1.0f;
                setup->AddJoint(gear);
                gear->Release();
            }
            // Handed over once all bodies, shapes and joints are in place; the local reference
            // then goes.
            S::GiveSetup(instance, setup);
            setup->Release();
        }
    }

    for (int i = 0; i < MESH_COUNT; i++) m_aiMeshParts[i] = ZBWiiSignalSteps::FindModelPart(this, MESH_NAMES[i]);
    const FModel::ModelPart* beltPart = ModelPartOf(this, m_aiMeshParts[MESH_LEFT]);
    const FModel::ModelPart* insidePart = ModelPartOf(this, m_aiMeshParts[MESH_INSIDE]);
    for (int piece = 0; piece < PIECE_COUNT; piece++) {
        m_apShaders[piece] = static_cast<FWiiShaderInstance*>(
            FObject::StaticConstructObject(FWiiShaderInstance::StaticGetClass(), this, FName::NONE, FName::NONE, 4));
        // The four outer pieces share the shader of the left mesh, while the inside has its own.
        const FModel::ModelPart* from = piece == PIECE_INSIDE ? insidePart : beltPart;
        if (m_apShaders[piece] && from) m_apShaders[piece]->Init(WiiShader(from->GetShader()));
    }
    // The conveyor's own copies of the meshes it stretches.
    for (int mesh : kStretched) {
        const FModel::ModelPart* source = ModelPartOf(this, m_aiMeshParts[mesh]);
        FModelInstance::Part* own = InstancePart(this, m_aiMeshParts[mesh]);
        if (!source || !source->GetMesh() || !own) continue;
        FObject* copy = source->GetMesh()->Clone(FName::NONE, FName::NONE, this, 0, 1);
        if (copy && copy->IsKindOf(FMesh::StaticGetClass())) {
            // Marks the copy as one whose vertices are rewritten, which happens at each change of
            // length.
            static_cast<FMesh*>(copy)->RaiseMeshFlags(FMesh::FLAG_CHANGING);
            own->SetMesh(static_cast<FMesh*>(copy));
        }
        // The instance's part holds the mesh now. A copy of the wrong class is released here as
        // well.
        FtSafeRelease(copy);
    }
    for (const auto& pair : kMeshPiece) {
        if (FModelInstance::Part* own = InstancePart(this, m_aiMeshParts[pair[0]])) {
            own->SetShaderInstance(m_apShaders[pair[1]]);
        }
    }
    m_aiBeltTags[0] = Model ? Model->FindTag(FName("Belt0")) : -1;
    m_aiBeltTags[1] = Model ? Model->FindTag(FName("Belt1")) : -1;
    // Added last, since an index of 0 or more tells a later call that the build is finished.
    m_iBeltSlot = AddConnectSlot(SLOT_SOCKET, m_aiBeltTags[GetFlipped() == 1 ? 1 : 0], ZBWiiBeltSlotOwner::SlotName(),
                                 first);
    // Needs the bones, setup, meshes and shaders made above; the visibility call after it also
    // needs the slot.
    UpdateModelInstance();
    UpdatePartVisibility();
}
