/*
 * Models a lens in a holder that turns light arriving on one side into a burning spot on the
 * other. The part switches between a fixed skeletal model, where the lens bone turns, and a simple
 * interactive model, which turns and moves as a whole; the active model instance, not the stored
 * flags, decides which path the methods take. EventJobDone builds the models first and then the
 * light, fire, laser and logic shapes that depend on their tags. During a run Tick moves the
 * shapes with the lens, reads the light recorded by the receivers, sets the opposite hot spot and
 * then empties the record. Start and Stop frame that work by taking and giving back the skeleton,
 * damping and focus cone look.
 */
#include "game/parts/zbwiimagnifyingglass.h"

#include <cfloat>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/math/vector4.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilightvalue.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiMagnifyingGlass, ZBWiiPart)

namespace zbwiimagnifyingglass {
using B = ZBWiiPartBehaviours;
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// The device keeps a posed skeleton; the part hears its contacts.
constexpr uint32_t kPhysicsFlags = FEntity::PHYSICS_DEVICE_0x100 | FEntity::PHYSICS_CONTACTS;
constexpr uint32_t kValueFlags = 4;
// In degrees, so a full turn has 360 / 15 = 24 steps.
constexpr float kRotationStep = 15.0f;
constexpr float kDamping = 0.1f;
// The lens: bone 1 of the fixed model, the single body of the interactive one.
constexpr int32_t kLensBone = 1;
constexpr int32_t kLensShape = 0;
// Turns smaller than this (1 - the cosine) are none.
constexpr float kMinTurn = 0.01f;
// The initialisers are positional, so their order has to follow the fields of ClassConstants.
// Contact, Connect and Destroyed hand this one table to the shared behaviours.
const B::ClassConstants kConstants = {"ZBWiiMagnifyingGlass",
                                      false,
                                      B::EVENT_CURSOR_CHANGE,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_GRAB_TOO,
                                      0.0f,
                                      0.0f,
                                      true,
                                      8.0f,
                                      700.0f,
                                      0,
                                      "MagnifyingGlassBounceSample",
                                      B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_COLOR_U8,
                                      ZBWiiMagnifyingGlass::DEFAULT_COLOR,
                                      B::TEARDOWN_LOGIC_FIRST};

// The shift is along x alone because the receivers and hot spots sit on the lens's own x axis.
FMatrix4 Translation(float x) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, 0.0f, 0.0f);
    return m;
}
// a first, then b.
FMatrix4 Then(const FMatrix4& a, const FMatrix4& b) {
    FMatrix4 out;
    FtMatrixMultiply(&out, &a, &b);
    return out;
}
// Gives -1 without a model, the same value the mesh members start with, and UpdateConeShader skips
// a negative index.
int32_t PartIndex(const FModel* model, const char* name) { return model ? model->FindPart(0, FName(name)) : -1; }
void ClearPickable(FModel* model, int32_t part) {
    if (FModel::ModelPart* found = model ? model->GetPart(0, part) : nullptr) {
        found->ClearPartFlags(ZBWiiPart::MODEL_PART_PICKABLE);
    }
}
// Both arrays are cleared together because SideAmount pairs an intensity with a direction by
// index. A null receiver, or one whose shape data is of another type, is left alone.
void EmptyRecord(V::PointShape* receiver) {
    auto* data = receiver ? dynamic_cast<ZBWiiLightValue::ReceiverData*>(receiver->GetShapeData()) : nullptr;
    if (!data) return;
    data->Intensities.SetCount(0);
    data->Directions.SetCount(0);
}
}  // namespace zbwiimagnifyingglass

const ZBWiiPartBehaviours::ClassConstants& ZBWiiMagnifyingGlass::Constants() {
    return zbwiimagnifyingglass::kConstants;
}

ZBWiiMagnifyingGlass::ZBWiiMagnifyingGlass()
    : m_fFocusAlpha(FOCUS_ALPHA),
      m_pSkeleton(nullptr),
      m_pPhysicsSetup(nullptr),
      m_matLensBoneRest(FMatrix4::IDENTITY),
      m_fLensAngle(0.0f),
      m_pInteractiveModel(nullptr),
      m_pModel(nullptr),
      m_pInteractiveInstance(nullptr),
      m_pModelInstance(nullptr),
      m_iColor(DEFAULT_COLOR),
      m_iInteractiveRingMesh(-1),
      m_iRingMesh(-1),
      m_iFocusTag(-1),
      m_iInteractiveFocus1Mesh(-1),
      m_iInteractiveFocus2Mesh(-1),
      m_iFocus1Mesh(-1),
      m_iFocus2Mesh(-1),
      m_matFocusTag(FMatrix4::IDENTITY),
      m_pLightValue(nullptr),
      m_pReceiverNeg(nullptr),
      m_pReceiverPos(nullptr),
      m_pFireValue(nullptr),
      m_pHotSpotNeg(nullptr),
      m_pHotSpotPos(nullptr),
      m_pLaserValue(nullptr),
      m_pLens(nullptr),
      m_iInfoOutTag(-1),
      m_vGrabTarget(0.0f, 0.0f, 0.0f),
      m_fTargetAngle(0.0f),
      m_pMouseJoint(nullptr),
      m_fAngularDamping(0.0f),
      m_grBounceSample(),
      m_vGrabDirection(0.0f, 1.0f) {
    using namespace zbwiimagnifyingglass;
    // Undrawn and unticked at first, since the models and shaders are still to be loaded by the
    // job queued below.
    ClearEntityFlags(kDrawnAndTicked);
    FClass* shader = FShader::StaticGetClass();
    // A row carries the address of the member that is to receive the object, so those members have
    // to be null beforehand, as the initialiser list makes them.
    const JobEntry entries[] = {
        {"MagnifyingGlass", "MagnifyingGlassModel", reinterpret_cast<FObject**>(&m_pModel),
         FSkeletalModel::StaticGetClass()},
        {"MagnifyingGlass", "MagnifyingGlassInteractiveModel", reinterpret_cast<FObject**>(&m_pInteractiveModel),
         FSimpleModel::StaticGetClass()},
        {"PartDescriptions", "MagnifyingGlassDesc", &m_pDescription, nullptr},
        {"MagnifyingGlass", "MagnifyingGlassRing1Shader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"MagnifyingGlass", "MagnifyingGlassRing2Shader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"MagnifyingGlass", "MagnifyingGlassRing3Shader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"MagnifyingGlass", "MagnifyingGlassRing4Shader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"MagnifyingGlass", "MagnifyingGlassRing5Shader", reinterpret_cast<FObject**>(&m_apColorShaders[4]), shader},
        {"MagnifyingGlass", "MagnifyingGlassBounceSample", reinterpret_cast<FObject**>(&m_grBounceSample.Sound),
         FSample::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    // Static suits the fixed model the glass starts with; SwitchModel clears and raises
    // FLAG_STATIC as the model changes.
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= kPhysicsFlags;
    SetDamping(kDamping, kDamping);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(kRotationStep);
    m_Highlight.Scale = FVector3(0.7f, 0.7f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
}

ZBWiiMagnifyingGlass::~ZBWiiMagnifyingGlass() {
    // The device keeps its own reference to a joint it still holds.
    FtSafeRelease(m_pMouseJoint);
    // Shapes are released before the system values they were added to, and the model instances
    // before their models, skeleton and physics setup.
    FtSafeRelease(m_grBounceSample.Sound);
    FtSafeRelease(m_pLens);
    FtSafeRelease(m_pLaserValue);
    FtSafeRelease(m_pHotSpotPos);
    FtSafeRelease(m_pHotSpotNeg);
    FtSafeRelease(m_pFireValue);
    FtSafeRelease(m_pReceiverPos);
    FtSafeRelease(m_pReceiverNeg);
    FtSafeRelease(m_pLightValue);
    FtSafeRelease(m_pModelInstance);
    FtSafeRelease(m_pInteractiveInstance);
    FtSafeRelease(m_pModel);
    FtSafeRelease(m_pInteractiveModel);
    FtSafeRelease(m_pPhysicsSetup);
    FtSafeRelease(m_pSkeleton);
}

FObject::HANDLER ZBWiiMagnifyingGlass::CursorHandler() const {
    return static_cast<FObject::HANDLER>(&ZBWiiMagnifyingGlass::EventCursorChanged);
}

// Compares instances rather than reading the interactive flags. The two can differ: after the
// flags change but before SwitchModel runs, or when the interactive model did not load and the
// fixed one stayed in place.
bool ZBWiiMagnifyingGlass::IsInteractive() const {
    return m_pInteractiveInstance && GetModelInstance() == m_pInteractiveInstance;
}

// Side 0 goes with the hot spot at negative x and any other value with the one at positive x. The
// index belongs to the active model, so it must be fetched again after a switch.
int32_t ZBWiiMagnifyingGlass::GetFocusMesh(int side) const {
    if (IsInteractive()) return side ? m_iInteractiveFocus2Mesh : m_iInteractiveFocus1Mesh;
    return side ? m_iFocus2Mesh : m_iFocus1Mesh;
}

// ---- models --------------------------------------------------------------------------

void ZBWiiMagnifyingGlass::InitModelInstance() {
    using namespace zbwiimagnifyingglass;
    using S = ZBWiiSkeletalDevice;
    // The two models number their parts separately, so the ring and cone indices are looked up in
    // both and kept side by side.
    m_iRingMesh = PartIndex(m_pModel, "MagnifyingGlassRingMesh");
    m_iFocus1Mesh = PartIndex(m_pModel, "MagnifyingGlassFocus1Mesh");
    m_iFocus2Mesh = PartIndex(m_pModel, "MagnifyingGlassFocus2Mesh");
    m_iInteractiveRingMesh = PartIndex(m_pInteractiveModel, "MagnifyingGlassInteractiveRingMesh_PIVOT");
    m_iInteractiveFocus1Mesh = PartIndex(m_pInteractiveModel, "MagnifyingGlassInteractiveFocus1Mesh_PIVOT");
    m_iInteractiveFocus2Mesh = PartIndex(m_pInteractiveModel, "MagnifyingGlassInteractiveFocus2Mesh_PIVOT");
    m_iFocusTag = m_pInteractiveModel ? m_pInteractiveModel->FindTag(FName("Focus")) : -1;
    // Without the tag the matrix is the identity, which still gives EventJobDone a starting place
    // for the shapes; LensFrame tests the index itself.
    m_matFocusTag = m_iFocusTag >= 0 ? m_pInteractiveModel->GetTagTransform(m_iFocusTag) : FMatrix4::IDENTITY;

    if (m_pModel) {
        m_pModelInstance = new (this, FName::NONE, FName::NONE, kValueFlags) FSkeletalModelInstance();
        m_pModelInstance->Init(m_pModel);
        // This copy is what Stop hands back to the instance after a run has replaced the skeleton.
        m_pSkeleton = S::CopySkeleton(m_pModelInstance);
        // Taken before the lens is ever turned. RotateTo builds its pose from this rest matrix, so
        // repeated turns do not add up.
        m_matLensBoneRest = S::BoneLocal(m_pSkeleton, kLensBone);
        // The holder is fixed; the lens sits on a pivot at the lens bone's x,
        // held at the angle it was given by two equal limits.
        m_pPhysicsSetup = S::CopyPhysicsSetup(m_pModel, kLensBone);
        // The lens body has index 1, so the setup needs at least two bodies before a hinge can
        // refer to it.
        if (m_pPhysicsSetup && m_pPhysicsSetup->GetBodyCount() > kLensBone) {
            S::Hinge pivot;
            pivot.Body = kLensBone;
            // Row 0, column 3 of the rest matrix holds the bone's x translation; the anchor's y
            // stays 0.
            pivot.Anchor = FVector2(m_matLensBoneRest.m[0][3], 0.0f);
            pivot.Flags = FPhysicsSetup::JOINT_LIMITS;
            pivot.Torque = FLT_MAX;
            S::AppendHinge(m_pPhysicsSetup, pivot);
        }
        S::GiveSetup(m_pModelInstance, m_pPhysicsSetup);
    }
    if (m_pInteractiveModel) {
        m_pInteractiveInstance = new (this, FName::NONE, FName::NONE, kValueFlags) FSimpleModelInstance();
        m_pInteractiveInstance->Init(m_pInteractiveModel);
    }
    // The fixed model is active from the start, and SwitchModel changes to the interactive one
    // when the flags ask for it.
    if (m_pModel && m_pModelInstance) {
        SetModel(m_pModel);
        SetModelInstance(m_pModelInstance);
    }
    UpdateColorShader(m_iColor, GetRingMesh());
}

void ZBWiiMagnifyingGlass::SwitchModel() {
    using namespace zbwiimagnifyingglass;
    // The interactive flags have to be stored before this method is called, as Customize and
    // Import do.
    const bool interactive = GetPartInteractiveFlags() != 0;
    FModel* model = interactive ? static_cast<FModel*>(m_pInteractiveModel) : static_cast<FModel*>(m_pModel);
    FModelInstance* instance = interactive ? static_cast<FModelInstance*>(m_pInteractiveInstance)
                                           : static_cast<FModelInstance*>(m_pModelInstance);
    // A model that did not load leaves the glass as it is.
    if (!model || !instance) return;
    // From here model, instance, static flag and lens binding change together. The early return
    // above comes before all of them, so a failed switch leaves them agreeing with each other.
    SetModel(model);
    SetModelInstance(instance);
    if (interactive) {
        ClearEntityFlags(FLAG_STATIC);
    } else {
        RaiseEntityFlags(FLAG_STATIC);
    }
    if (m_pLens) {
        // The laser lens hangs on bone 1 of the fixed model; the interactive model is a simple one
        // without that bone, hence -1. The shape index is the same for both.
        m_pLens->SetBoneID(interactive ? -1 : kLensBone);
        m_pLens->SetShapeID(kLensShape);
    }
    // Colour and cone settings were applied to the meshes of the model that was active before, so
    // they are applied again to the new one.
    UpdateColorShader(m_iColor, GetRingMesh());
    UpdateConeShader(m_fFocusAlpha, 1);
}

// Works on the active model's two cones. While stopped they are shown with m_fFocusAlpha; Start
// passes 1 and hides them, so that a cone Tick shows later is opaque.
void ZBWiiMagnifyingGlass::UpdateConeShader(float alpha, int show) {
    const FVector4 color(1.0f, 1.0f, 1.0f, alpha);
    FModelInstance* instance = GetModelInstance();
    for (int side = 0; side < 2; side++) {
        const int32_t mesh = GetFocusMesh(side);
        FModelInstance::Part* part = instance && mesh >= 0 ? instance->GetPart(0, mesh) : nullptr;
        if (!part) continue;
        if (FWiiShader* shader = cast<FWiiShader>(part->GetShader())) {
            // The specular colour is read and passed back unchanged; the other three colours
            // become white with the given alpha.
            shader->SetColors(color, color, shader->GetSpecularColor(), color);
        }
        ZBWiiSignalSteps::ShowModelPart(this, mesh, show != 0);
    }
}

// Gives the lens's world matrix, the local placement applied first and the part's transform
// second. On false, out has not been written, so callers must not read it.
bool ZBWiiMagnifyingGlass::LensFrame(FMatrix4* out) {
    const FMatrix4& world = GetTransform();
    if (IsInteractive()) {
        // An interactive model without its tag "Focus" places no lens.
        if (m_iFocusTag < 0) return false;
        FtMatrixMultiply(out, &m_matFocusTag, &world);
        return true;
    }
    FSkeleton* skeleton = m_pModelInstance ? m_pModelInstance->GetSkeleton() : nullptr;
    if (!skeleton || skeleton->GetBoneCount() <= zbwiimagnifyingglass::kLensBone ||
        !skeleton->GetBone(zbwiimagnifyingglass::kLensBone)) {
        return false;
    }
    // Read from the skeleton the instance holds now, so the result includes the turn RotateTo gave
    // the lens and, in a run, the pose of the skeleton taken over in Start.
    const FMatrix4 bone = skeleton->GetBoneTransform(zbwiimagnifyingglass::kLensBone);
    FtMatrixMultiply(out, &bone, &world);
    return true;
}

void ZBWiiMagnifyingGlass::RotateTo(float angle) {
    // A NaN or infinite angle would spoil the step and the bone matrix, so it is dropped and the
    // old pose stays.
    if (!std::isfinite(angle)) return;
    if (GetModelInstance() != m_pModelInstance || !m_pModelInstance) {
        ZBWiiPart::RotateTo(angle);
        return;
    }
    // The lens turns in its holder by whole grid steps, the part does not.
    float d = -180.0f * angle / zbwiimagnifyingglass::kPi;
    if (d < 0.0f) {
        d += 360.0f;
    } else if (d > 360.0f) {
        d -= 360.0f;
    }
    // The step above corrects by one turn at most; larger angles are wrapped here. For 5 pi, d is
    // -900, then -540, then fmod leaves -180 and adding 360 gives 180.
    if (d < 0.0f || d > 360.0f) {
        d = std::fmod(d, 360.0f);
        if (d < 0.0f) d += 360.0f;
    }
    const float grid = GetRotationGridSize();
    uint32_t step = 0;
    if (grid > 0.0f) {
        // Rounds to the nearest step. With a 15 degree grid, d = 50 gives floor(57.5 / 15) = 3, so
        // snapped is 45 and step is 3. From 352.5 upwards the step is 24, a full turn.
        const float snapped = grid * std::floor((d + 0.5f * grid) / grid);
        step = uint32_t(int32_t(0.5f + snapped / grid));
    }
    // While the part is being operated its step number is left alone, and the lens angle below is
    // worked out from the step it already has.
    if (!(GetPartFlags() & PART_OPERATED)) m_RotationStepNumber = step;
    // The angle comes from the stored step, not from the argument: step 3 gives 45 degrees, about
    // 0.785. It has the opposite sign to the argument, which is why callers pass a negated angle.
    m_fLensAngle = zbwiimagnifyingglass::kPi * float(GetRotationStep()) * grid / 180.0f;
    FMatrix4 turn, placed;
    // Turning before applying the rest matrix spins the lens about its own origin; the other order
    // would swing it round the holder's origin.
    FtMatrixRotationZ(&turn, m_fLensAngle);
    FtMatrixMultiply(&placed, &turn, &m_matLensBoneRest);
    ZBWiiSkeletalDevice::SetBoneLocal(m_pModelInstance->GetSkeleton(), zbwiimagnifyingglass::kLensBone, placed);
}

// ---- the run -------------------------------------------------------------------------

float ZBWiiMagnifyingGlass::SideAmount(const ZBWiiSystemValue::PointShape* receiver, const FVector2& axis) {
    using namespace zbwiimagnifyingglass;
    const auto* data = receiver ? dynamic_cast<const ZBWiiLightValue::ReceiverData*>(receiver->GetShapeData()) : nullptr;
    if (!data) return 0.0f;
    FVector2 u;
    // Turns the axis into the receiver's frame as a direction, without translation, so the
    // receiver must have its new transform before its light is read.
    FtVec2TransformNormal(&u, &axis, &receiver->GetTransform());
    float amount = 0.0f;
    // Entries count in pairs, so the shorter array sets the limit.
    const int count = data->Intensities.GetCount() < data->Directions.GetCount() ? data->Intensities.GetCount()
                                                                                 : data->Directions.GetCount();
    for (int i = 0; i < count; i++) {
        const float intensity = data->Intensities[i];
        // Written as a negated comparison so that NaN is rejected too; infinity is caught by the
        // second test.
        if (!(intensity > MIN_INTENSITY) || !std::isfinite(intensity)) continue;
        float c = u.x * data->Directions[i].x + u.y * data->Directions[i].y;
        if (c < 0.0f) c = 0.0f;
        if (c > 1.0f) c = 1.0f;
        // An entry inside the cone replaces the amount found so far; nothing is summed. Three
        // aligned lights of 2, 5 and 3, all above MIN_INTENSITY, give 3.
        if (c > MIN_COSINE) amount = intensity;
    }
    return amount;
}

void ZBWiiMagnifyingGlass::EmptyReceivers() {
    zbwiimagnifyingglass::EmptyRecord(m_pReceiverNeg);
    zbwiimagnifyingglass::EmptyRecord(m_pReceiverPos);
}

void ZBWiiMagnifyingGlass::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiimagnifyingglass;
    using D = ZBWiiDragTurn;
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible() || (GetPartFlags() & PART_PRODUCER_TEMPLATE)) {
        // Light that reached a hidden glass is not kept for later.
        EmptyReceivers();
        return;
    }
    FMatrix4 lens;
    const bool placed = LensFrame(&lens);
    if (placed) {
        // The shapes are moved before SideAmount is called because it reads the receivers'
        // transforms.
        const struct {
            V::Shape* shape;
            float x;
        } shapes[] = {{m_pReceiverNeg, -RECEIVER_OFFSET},
                      {m_pReceiverPos, RECEIVER_OFFSET},
                      {m_pHotSpotNeg, -HOT_SPOT_OFFSET},
                      {m_pHotSpotPos, HOT_SPOT_OFFSET}};
        for (const auto& entry : shapes) {
            // The offset is applied first and the lens frame after it, so the shapes stay on the
            // lens's x axis: with the lens turned by 90 degrees they lie above and below it.
            if (entry.shape) entry.shape->SetTransform(Then(Translation(entry.x), lens));
        }
        const float negative = SideAmount(m_pReceiverNeg, FVector2(-1.0f, 0.0f));
        const float positive = SideAmount(m_pReceiverPos, FVector2(1.0f, 0.0f));
        // Both cones are hidden first, so one that gets no light in this tick goes dark without a
        // separate case.
        ZBWiiSignalSteps::ShowModelPart(this, GetFocusMesh(0), false);
        ZBWiiSignalSteps::ShowModelPart(this, GetFocusMesh(1), false);
        // The light of one side burns the hot spot on the other.
        const struct {
            float amount;
            V::CircleShape* spot;
            // Mesh 1 is the cone at the positive hot spot and mesh 0 the one at the negative,
            // matching GetFocusMesh.
            int mesh;
        } sides[] = {{negative, m_pHotSpotPos, 1}, {positive, m_pHotSpotNeg, 0}};
        for (const auto& side : sides) {
            if (!side.spot) continue;
            if (side.amount > BURN_AMOUNT) {
                // Just this flag is raised or cleared, so SHAPE_ACTIVE from the build is kept. An
                // amount equal to BURN_AMOUNT does not burn.
                side.spot->RaiseShapeFlags(V::SHAPE_REACHED);
                ZBWiiSignalSteps::ShowModelPart(this, GetFocusMesh(side.mesh), true);
            } else {
                side.spot->ClearShapeFlags(V::SHAPE_REACHED);
            }
        }
    }
    // Emptied after the amounts are read. Without this, light recorded once would keep the spot
    // burning after the beam had gone.
    EmptyReceivers();
    FPhysicsDevice* device = GetPhysicsDevice();
    if (GetPartFlags() & PART_OPERATED) {
        if (m_pMouseJoint && placed) {
            D::Pull(m_pMouseJoint, m_vGrabTarget);
            // The direction kept at the grab is turned by the pointer's rotation and handed to
            // Turn with the lens's present y axis.
            const FVector2 a = D::Rotated(m_vGrabDirection, -m_fTargetAngle);
            const FVector2 b = D::Direction(FVector2(0.0f, 1.0f), lens);
            // With kMinTurn at 0.01 a cosine above 0.99, a turn of less than about 8 degrees,
            // counts as none.
            D::Turn(this, a, b, TURN_FACTOR, kMinTurn, TURN_DAMPING);
        }
    } else if (device) {
        // Puts back the damping read in Start, so that the damping used for turning does not
        // outlast the grab.
        device->SetAngularDamping(this, -1, m_fAngularDamping);
    }
    ZBWiiPartBehaviours::UpdateVoice(this, m_grBounceSample);
}

void ZBWiiMagnifyingGlass::Start() {
    ZBWiiPart::Start();
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    // The cones start the run hidden and wait for Tick to find enough light.
    UpdateConeShader(1.0f, 0);
    FPhysicsDevice* device = GetPhysicsDevice();
    // Remembered because Tick and Stop restore it; without a device it is 0.
    m_fAngularDamping = device ? device->GetAngularDamping(this, -1) : 0.0f;
}

void ZBWiiMagnifyingGlass::Stop() {
    // Undoes the skeleton exchange made in Start.
    if (m_pModelInstance && m_pSkeleton) m_pModelInstance->SetSkeleton(m_pSkeleton);
    ZBWiiSignalSteps::ShowModelPart(this, GetFocusMesh(0), false);
    ZBWiiSignalSteps::ShowModelPart(this, GetFocusMesh(1), false);
    EmptyReceivers();
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->SetAngularDamping(this, -1, m_fAngularDamping);
    // Back to the flags given at the build, so a spot that was burning does not carry
    // SHAPE_REACHED into the next run.
    if (m_pHotSpotNeg) m_pHotSpotNeg->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    if (m_pHotSpotPos) m_pHotSpotPos->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    // A run that stops while the glass is still held leaves no joint in the
    // device and no handler behind.
    ZBWiiDragTurn::Drop(this, m_pMouseJoint);
    if (FEventManager* events = GetEventManager()) events->RemoveEventHandler(FName("CursorChange"), this, CursorHandler());
    // Shows the cones again with the alpha used while stopped, so it has to follow the two calls
    // that hide them.
    UpdateConeShader(m_fFocusAlpha, 1);
    ZBWiiPart::Stop();
}

void ZBWiiMagnifyingGlass::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    // Palettes belong to the skinned fixed model; the simple interactive one has no skeleton to
    // refresh them from.
    if (!IsInteractive()) ZBWiiSkeletalDevice::RefreshPalettes(this);
}

void ZBWiiMagnifyingGlass::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    // The fixed glass never moves and makes no sound.
    if (!IsInteractive()) return;
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_grBounceSample, sender, contact);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiMagnifyingGlass::InteractionStart(const Interactive& interactive) {
    using namespace zbwiimagnifyingglass;
    ZBWiiPart::InteractionStart(interactive);
    // Only the interactive glass is moved by its players.
    if (!IsInteractive()) return;
    const FQuaternion& q = GetRotation();
    // Gets the full turn about z from the quaternion, assuming there is no other rotation. A 90
    // degree turn has w = z = 0.707, so this is atan2(1, 0) = pi / 2.
    const float theta = std::atan2(2.0f * q.w * q.z, q.w * q.w - q.z * q.z);
    if (std::isfinite(theta)) m_vGrabDirection = ZBWiiDragTurn::Rotated(FVector2(0.0f, 1.0f), kPi + theta);
    // Drops a joint left from an earlier grab before the pointer is overwritten.
    ZBWiiDragTurn::Drop(this, m_pMouseJoint);
    m_pMouseJoint = ZBWiiDragTurn::Grab(this, -1);
    if (FEventManager* events = GetEventManager()) {
        // Removed before it is added, so that two starts in a row do not leave the handler
        // registered twice.
        events->RemoveEventHandler(FName("CursorChange"), this, CursorHandler());
        events->AddEventHandler(FName("CursorChange"), this, CursorHandler());
    }
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_GRAB_TOO);
}

void ZBWiiMagnifyingGlass::InteractionStop() {
    ZBWiiDragTurn::Drop(this, m_pMouseJoint);
    if (FEventManager* events = GetEventManager()) events->RemoveEventHandler(FName("CursorChange"), this, CursorHandler());
    ZBWiiPart::InteractionStop();
}

void ZBWiiMagnifyingGlass::EventCursorChanged(FObject*, void* arguments) {
    using namespace zbwiimagnifyingglass;
    // Null unless the event comes from the player operating this part, so other pointers neither
    // drag nor turn it.
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args) return;
    if (args->Name == FName("IMMPointerRotation")) {
        // The reported rotation is doubled and at most one turn is taken off: 3.5 gives 7.0, then
        // about 0.717. Negative values pass unchanged, and a value that is not finite leaves the
        // former target in place.
        const float angle = 2.0f * args->Vector[2];
        if (std::isfinite(angle)) m_fTargetAngle = angle > kTwoPi ? angle - kTwoPi : angle;
    } else {
        // Other cursor events update the point that Tick pulls the joint towards.
        ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_vGrabTarget);
    }
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiMagnifyingGlass::Destroyed() {
    // The teardown and the release of joint and handler come before the base call, while the part
    // is still whole.
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_grBounceSample);
    ZBWiiDragTurn::Drop(this, m_pMouseJoint);
    if (FEventManager* events = GetEventManager()) events->RemoveEventHandler(FName("CursorChange"), this, CursorHandler());
    ZBWiiPart::Destroyed();
}

void ZBWiiMagnifyingGlass::Customize(const FName& name, const CustomizeValue& value) {
    using namespace zbwiimagnifyingglass;
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("InteractiveID")) {
        // Stored before the switch because SwitchModel chooses by these flags.
        CustomizeInteractiveID(value.Value);
        SwitchModel();
        // The rotation goes with the model: the whole part takes the lens's
        // step, or the lens the part's angle while the part stands at step 0.
        if (GetPartInteractiveFlags() != 0) {
            // Negated to suit the sign RotateTo works with: step 3 on a 15 degree grid is passed
            // as about -0.785.
            RotateTo(-kPi * float(GetRotationStep()) * GetRotationGridSize() / 180.0f);
        } else {
            // Copied first, so that nothing RotateToGrid does can change the angle handed on
            // below.
            const float lens = m_fLensAngle;
            RotateToGrid(0);
            RotateTo(-lens);
        }
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColorShader(m_iColor, GetRingMesh());
    }
}

int32_t ZBWiiMagnifyingGlass::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    if (name == FName("Color")) return m_iColor;
    return 0;
}

int ZBWiiMagnifyingGlass::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state, -1,
                                               m_iInfoOutTag);
}

int ZBWiiMagnifyingGlass::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiMagnifyingGlass::Export(FArchive* archive) {
    using namespace zbwiimagnifyingglass;
    if (!archive) return 0;
    // The base record comes first, then step, the packed colour and flags byte, and the logic
    // shapes. Import reads them in this same order.
    ZBWiiPart::Export(archive);
    uint16_t step = uint16_t(GetRotationStep());
    const float grid = GetRotationGridSize();
    // The fixed glass stores the lens's step in place of the part's. An angle of 0.785 on a 15
    // degree grid gives 3; lround absorbs the float error that truncation would turn into 2.
    if (!IsInteractive() && grid > 0.0f) step = uint16_t(std::lround(180.0f * m_fLensAngle / (kPi * grid)));
    *archive << step << uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_iColor, GetPartInteractiveFlags()));
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiMagnifyingGlass::Import(FArchive* archive) {
    using namespace zbwiimagnifyingglass;
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t step = 0;
    uint8_t colorPlayers = 0;
    *archive >> step >> colorPlayers;
    // Nothing of the glass's own has changed up to here, so a short record leaves its colour and
    // model as they were.
    if (archive->IsFailed()) return 0;
    // The high four bits hold the colour and the low four the interactive flags: 0x31 gives colour
    // 3 and flags 1.
    m_iColor = ZBWiiPartBehaviours::ReduceColor(int32_t(colorPlayers >> 4));
    SetPartInteractiveFlags(colorPlayers & 0xFu);
    // The players choose the model first; then the stored step turns the
    // part (interactive) or the lens with the part at step 0 (fixed), so a
    // saved interactive glass comes back turned.
    SwitchModel();
    // The sign is the one RotateTo expects, so step 3 becomes about -0.785 and the fixed lens ends
    // at +0.785, which Export turns back into 3.
    const float angle = -kPi * float(step) * GetRotationGridSize() / 180.0f;
    if (IsInteractive()) {
        RotateTo(angle);
    } else {
        RotateToGrid(0);
        RotateTo(angle);
    }
    UpdateColorShader(m_iColor, GetRingMesh());
    UpdateConeShader(m_fFocusAlpha, 1);
    // The InfoOut tag is found in EventJobDone and is -1 until then, so the build should be
    // complete before a record is read.
    ImportLogicShapeInfo(this, archive, SKIP_TAG, m_iInfoOutTag, SKIP_TAG, SKIP_TAG);
    return archive->IsFailed() ? 0 : 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiMagnifyingGlass::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiimagnifyingglass;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The glass completes once.
    if (m_pLightValue) return;
    // Has to come first: the shapes below need the Focus matrix, and the tag lookups need the
    // models.
    InitModelInstance();
    UpdateConeShader(m_fFocusAlpha, 1);
    // A starting place from the interactive model's Focus tag, whichever model is active; Tick
    // replaces it with the true lens frame.
    const FMatrix4 world = Then(m_matFocusTag, GetTransform());

    m_pLightValue = static_cast<ZBWiiLightValue*>(FObject::StaticConstructObject(
        ZBWiiLightValue::StaticGetClass(), this, FName::NONE, FName::NONE, kValueFlags));
    if (m_pLightValue) {
        AddSystemValue(FName("LightSystem"), m_pLightValue);
        for (V::PointShape** receiver : {&m_pReceiverNeg, &m_pReceiverPos}) {
            *receiver = new V::PointShape();
            (*receiver)->SetTransform(Then(Translation(receiver == &m_pReceiverNeg ? -RECEIVER_OFFSET : RECEIVER_OFFSET), world));
            (*receiver)->SetShapeFlags(V::SHAPE_ACTIVE);
            auto* data = new ZBWiiLightValue::ReceiverData();
            (*receiver)->SetShapeData(data);
            // The receiver holds the data from here on, so the reference from new is given up. The
            // receiver itself stays referenced by its member until the destructor.
            data->Release();
            m_pLightValue->AddReceiverShape(*receiver);
        }
    }

    m_pFireValue = static_cast<ZBWiiFireValue*>(FObject::StaticConstructObject(
        ZBWiiFireValue::StaticGetClass(), this, FName::NONE, FName::NONE, kValueFlags));
    if (m_pFireValue) {
        AddSystemValue(FName("FireSystem"), m_pFireValue);
        // The spots start active but not reached, so nothing burns before Tick has measured any
        // light.
        for (V::CircleShape** spot : {&m_pHotSpotNeg, &m_pHotSpotPos}) {
            *spot = new V::CircleShape();
            (*spot)->SetTransform(Then(Translation(spot == &m_pHotSpotNeg ? -HOT_SPOT_OFFSET : HOT_SPOT_OFFSET), world));
            (*spot)->SetShapeFlags(V::SHAPE_ACTIVE);
            (*spot)->SetRadius(HOT_SPOT_RADIUS);
            m_pFireValue->AddSourceShape(*spot);
        }
    }

    // Also fills m_pLens, which SwitchModel later binds to the bone or the single body.
    m_pLaserValue = ZBWiiElectricHelpers::BuildLaserReceiver(this, kLensBone, kLensShape, &m_pLens);

    // Looked up in the fixed model alone; the same index serves Connect and Import whichever model
    // is active.
    m_iInfoOutTag = m_pModel ? m_pModel->FindTag(FName("InfoOut")) : -1;
    if (AddLogicValue(this, kValueFlags)) {
        AddInfoOutShape(this, m_iInfoOutTag);
    }

    // The pointer never picks the glass through a focus cone.
    ClearPickable(m_pModel, m_iFocus1Mesh);
    // Cleared on both models, since either can become the active one later.
    ClearPickable(m_pModel, m_iFocus2Mesh);
    ClearPickable(m_pInteractiveModel, m_iInteractiveFocus1Mesh);
    ClearPickable(m_pInteractiveModel, m_iInteractiveFocus2Mesh);
}
