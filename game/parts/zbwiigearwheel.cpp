/*
 * Builds and runs a gear wheel that turns on its own bearing and couples to neighbouring gears at
 * matching distances. EventJobDone sets up the skeleton, bodies, mesh indices and belt slot that
 * the rest relies on. Start makes the bearing and then the gear joints, while Stop and Destroyed
 * take the gear out of its partners' lists. Between InteractionStart and InteractionStop, crank
 * events change the bearing's motor. Customize and Import both feed the same update methods, which
 * bring looks and shapes in line with the stored settings.
 */
#include "game/parts/zbwiigearwheel.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/physics/gearjoint2d.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/sound/sample.h"
#include "game/parts/zbwiibeltslotowner.h"
#include "game/parts/zbwiicrank.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"

FIMPLEMENT_CLASS(ZBWiiGearWheel, ZBWiiPart)

namespace zbwiigearwheel {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// The bearing's flag word as the part initialises it.
constexpr uint32_t kBearingFlags = 0x1;

// The point (0, 0) through the transform.
FVector2 Origin(const FMatrix4& transform) {
    // Sending the zero point through the matrix leaves just its translation in the level plane,
    // which MeshWithOthers uses as a gear joint's anchor.
    const FVector2 zero(0.0f, 0.0f);
    FVector2 point;
    FtVec2TransformCoord(&point, &zero, &transform);
    return point;
}
bool Listed(const FTArray<ZBWiiPart*>& list, const ZBWiiPart* part) {
    for (int i = 0; i < list.GetCount(); i++) {
        if (list[i] == part) return true;
    }
    return false;
}
void Unlist(FTArray<ZBWiiPart*>& list, const ZBWiiPart* part) {
    // Walking down from the end keeps the indices still to be visited valid after a Remove, and
    // takes out repeated entries too.
    for (int i = list.GetCount() - 1; i >= 0; i--) {
        if (list[i] == part) list.Remove(i);
    }
}
// m strictly between lo and hi.
bool Within(float m, float lo, float hi) { return m > lo && m < hi; }
}  // namespace zbwiigearwheel

ZBWiiGearWheel::ZBWiiGearWheel()
    : m_iType(TYPE_SMALL),
      m_iColor(DEFAULT_COLOR),
      m_iReservedBits(NEW_RESERVED_BITS),
      m_pSkeleton(nullptr),
      m_iWheelBody(-1),
      m_apMeshedGears(),
      m_iBeltWheelMesh(-1),
      m_iCrankMesh(-1),
      m_iSmallMesh(-1),
      m_iBigMesh(-1),
      m_iBeltSlot(-1),
      m_pBearing(nullptr),
      m_grCrankSample() {
    using namespace zbwiigearwheel;
    m_apMeshedGears.SetGrow(1);
    ClearEntityFlags(kDrawnAndTicked);
    // The job is given the address of the sample's Sound pointer to fill; the destructor releases
    // what it finds there.
    const JobEntry extra[] = {
        {"PartsCommon", "CrankSample", reinterpret_cast<FObject**>(&m_grCrankSample.Sound), FSample::StaticGetClass()},
    };
    QueuePartJob("GearWheel", extra);
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    // On this quarter-unit grid the distances between gears come in fixed steps, and the narrow
    // windows in Meshes lie round some of them. Changing the grid means working those windows out
    // again.
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    SetDamping(0.5f, 0.5f);
    m_Highlight.Scale = FVector3(1.0f, 1.0f, 1.0f);
}

ZBWiiGearWheel::~ZBWiiGearWheel() {
    FtSafeRelease(m_pBearing);
    FtSafeRelease(m_grCrankSample.Sound);
    FtSafeRelease(m_pSkeleton);
}

// ---- meshing -------------------------------------------------------------------------

bool ZBWiiGearWheel::Meshes(int32_t type, int32_t otherType, float m) {
    using zbwiigearwheel::Within;
    if (!std::isfinite(m)) return false;
    // Two gears of type 0 mesh at 1.0, four grid steps along one axis, or at three steps along
    // both: sqrt(0.5625 + 0.5625) = 1.0607. Anything nearer than 1.0 counts as well, so 0.8
    // meshes; the first window matters for a 1.0 that rounding has pushed slightly up.
    if (type == 0 && otherType == 0) return m < 1.0f || Within(m, 0.99f, 1.01f) || Within(m, 1.06f, 1.07f);
    // Two gears of the other type mesh at 2.0, eight grid steps, or at seven steps by three:
    // sqrt(3.0625 + 0.5625) = 1.9039. Nearer distances are not accepted here, so 1.95 fails.
    if (type == otherType) return Within(m, 1.99f, 2.01f) || Within(m, 1.90f, 1.91f);
    // A mixed pair meshes at 1.5, six grid steps, at four steps by four (1.4142), or at five steps
    // by three: sqrt(1.5625 + 0.5625) = 1.4577.
    return Within(m, 1.49f, 1.51f) || Within(m, 1.41f, 1.42f) || Within(m, 1.45f, 1.46f);
}

// The result depends on the order of the arguments: big against small gives -0.5, small against
// big gives -2, its reciprocal. It must be asked in the same order in which the two gears are
// handed to the joint's Init.
float ZBWiiGearWheel::Ratio(int32_t type, int32_t otherType) {
    if (type == otherType) return -1.0f;
    return type == TYPE_BIG ? -0.5f : -2.0f;
}

void ZBWiiGearWheel::MeshWithOthers() {
    using namespace zbwiigearwheel;
    FLevel* level = GetLevel();
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!level || !device) return;
    const FVector2 here = Origin(GetTransform());
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || entity == this || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) ||
            entity->GetEntityFlags() == 0 || !entity->IsKindOf(ZBWiiGearWheel::StaticGetClass())) {
            continue;
        }
        auto* other = static_cast<ZBWiiGearWheel*>(entity);
        // Joined gears list each other, so a pair made from either side is found here and gets no
        // second joint. Hidden gears are passed over because Start gives them no bearing.
        if (Listed(m_apMeshedGears, other) || !other->IsVisible()) continue;
        const FVector3 d = other->GetPosition() - GetPosition();
        // Depth counts too: gears 1.0 apart in x and 0.5 in z are 1.118 apart, which fits no
        // window for two gears of type 0.
        const float m = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (!Meshes(m_iType, other->m_iType, m)) {
            device->EnableCollision(this, other, m_iWheelBody, other->m_iWheelBody, 0);
            continue;
        }
        auto* gear = static_cast<FGearJoint2D*>(
            FObject::StaticConstructObject(FGearJoint2D::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        if (!gear) continue;
        if (gear->Init(this, other, m_iWheelBody, other->m_iWheelBody, here, Origin(other->GetTransform()), 0)) {
            gear->Ratio = Ratio(m_iType, other->m_iType);
            gear->Changed |= FGearJoint2D::CHANGED_RATIO;
            // Refused while the other gear has no bearing yet: the pair is
            // made when that gear starts.
            if (device->AddJoint(gear)) {
                m_apMeshedGears.PushBack(other);
                other->m_apMeshedGears.PushBack(this);
            }
        }
        // Drops the reference held since construction, whether Init failed, the device refused the
        // joint or took it. The lists remember the partner gears, not the joint.
        gear->Release();
    }
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiGearWheel::Start() {
    ZBWiiPart::Start();
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    UpdatePartGeometrie();
    // A hidden gear still has its skeleton and shapes prepared, but gets neither bearing nor gear
    // joints.
    if (!IsVisible()) return;
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device || m_iWheelBody < 0) return;
    const FVector3 tag = GetConnectSlotTagPosition(m_iBeltSlot);
    const FVector2 p(tag.x, tag.y);
    FtSafeRelease(m_pBearing);
    m_pBearing = static_cast<FRevoluteJoint2D*>(
        FObject::StaticConstructObject(FRevoluteJoint2D::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (!m_pBearing) return;
    // Both ends belong to this part: body 0 and the wheel body, held together at the belt slot's
    // tag, so the wheel turns about that point.
    m_pBearing->Init(this, this, 0, m_iWheelBody, p, p, zbwiigearwheel::kBearingFlags);
    m_pBearing->Flags |= FRevoluteJoint2D::FLAG_MOTOR;
    // The motor is on from the start but has no torque, so it neither drives nor brakes. Cranking
    // then needs just new numbers and CHANGED_MOTOR.
    m_pBearing->MotorSettings.Speed = 0.0f;
    m_pBearing->MotorSettings.MaxTorque = 0.0f;
    m_pBearing->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
    device->AddJoint(m_pBearing);
    // Must follow the AddJoint of the bearing. If A starts before B, A finds B without a bearing
    // and joins nothing; B's start then makes the pair and enters it in both lists.
    MeshWithOthers();
}

void ZBWiiGearWheel::Stop() {
    for (int i = 0; i < m_apMeshedGears.GetCount(); i++) {
        // Done before this gear's own list is emptied, since that list names the partners. An
        // entry left behind would make Listed skip the pair on the next run, and no joint would be
        // made.
        zbwiigearwheel::Unlist(static_cast<ZBWiiGearWheel*>(m_apMeshedGears[i])->m_apMeshedGears, this);
    }
    m_apMeshedGears.Empty(0);
    FtSafeRelease(m_pBearing);
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    UpdatePartGeometrie();
    ZBWiiPart::Stop();
}

void ZBWiiGearWheel::PreDraw(const unsigned long long&) { ZBWiiSkeletalDevice::RefreshPalettes(this); }

// ---- cranking ------------------------------------------------------------------------

void ZBWiiGearWheel::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    // Subscribes Acceleration to the crank's events for this user; InteractionStop has to name the
    // same handler to end it.
    ZBWiiCrank::Begin(this, interactive.UserIndex, static_cast<FObject::HANDLER>(&ZBWiiGearWheel::Acceleration), -1);
}

void ZBWiiGearWheel::InteractionStop() {
    ZBWiiCrank::Unsubscribe(this, static_cast<FObject::HANDLER>(&ZBWiiGearWheel::Acceleration));
    // There is no bearing outside a run or on a hidden gear. Setting the torque to zero as well as
    // the speed lets the wheel run on freely; speed zero with torque left would brake it.
    if (m_pBearing) {
        m_pBearing->MotorSettings.Speed = 0.0f;
        m_pBearing->MotorSettings.MaxTorque = 0.0f;
        m_pBearing->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
    }
    ZBWiiPart::InteractionStop();
}

void ZBWiiGearWheel::Acceleration(FObject*, void* arguments) {
    float v = 0.0f, speed = 0.0f, force = 0.0f;
    // If either check fails, the motor keeps the settings of the last accepted event.
    if (!m_pBearing || !ZBWiiCrank::OperatorValue(this, arguments, &v)) return;
    if (!ZBWiiCrank::Motor(ZBWiiCrank::GEAR_WHEEL, v, (GetPartFlags() & PART_OPERATED) != 0, &speed, &force)) return;
    m_pBearing->MotorSettings.Speed = speed;
    m_pBearing->MotorSettings.MaxTorque = force;
    m_pBearing->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
}

// ---- looks and geometry --------------------------------------------------------------

void ZBWiiGearWheel::UpdatePartVisibility() {
    const bool big = m_iType == TYPE_BIG;
    ZBWiiSignalSteps::ShowModelPart(this, m_iSmallMesh, !big);
    ZBWiiSignalSteps::ShowModelPart(this, m_iBigMesh, big);
    const float scale = big ? 1.6f : 1.0f;
    m_Highlight.Scale = FVector3(scale, scale, scale);
    const bool fitted = (GetPartFlags() & PART_BELT_WHEEL) != 0;
    ZBWiiSignalSteps::ShowModelPart(this, m_iBeltWheelMesh, fitted);
    if (m_iBeltSlot >= 0) {
        ZBWiiPart* belt = GetConnectSlotPart(m_iBeltSlot);
        if (fitted) {
            // A slot that already holds a belt keeps its state; an empty one is opened for
            // connecting.
            if (!belt) SetConnectSlotState(m_iBeltSlot, SLOT_FREE);
        } else {
            if (belt) {
                // The extra reference keeps the belt alive until Destroy has returned, even if the
                // last other reference goes during the call.
                belt->AddRef();
                belt->Destroy(0);
                belt->Release();
            }
            SetConnectSlotState(m_iBeltSlot, SLOT_WITHDRAWN);
        }
    }
    // The crank is drawn while at least one interactive flag is set.
    ZBWiiSignalSteps::ShowModelPart(this, m_iCrankMesh, GetPartInteractiveFlags() != 0);
}

void ZBWiiGearWheel::UpdatePartGeometrie() {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    // Also covers calls made before EventJobDone, when the wheel body is still -1; that method
    // sizes the shapes itself at its end.
    if (!setup || m_iWheelBody < 0 || m_iWheelBody >= setup->GetBodyCount()) return;
    FGeometry* geometry = setup->GetGeometry(m_iWheelBody);
    if (!geometry) return;
    const float r = Radius();
    const int overlap = geometry->FindShape(FName("OverlapBeltWheel01"));
    if (overlap >= 0) {
        FGeometry::Shape* shape = geometry->GetShape(overlap);
        // The overlap shape is 0.05 smaller than the collision shape below, so two round wheels
        // may stand up to 0.1 closer than their collision radii add up to before their overlap
        // shapes touch.
        if (shape->Type == FGeometry::TYPE_SPHERE) static_cast<FGeometry::SphereShape*>(shape)->Radius = r - 0.05f;
        if (shape->Type == FGeometry::TYPE_CAPSULE) static_cast<FGeometry::CapsuleShape*>(shape)->Radius = r - 0.05f;
        if (shape->Type == FGeometry::TYPE_BOX) static_cast<FGeometry::BoxShape*>(shape)->HalfSize.x = r - 0.05f;
        if (shape->Is3D()) static_cast<FGeometry::Shape3D*>(shape)->Position.z = 0.0f;
    }
    const int collision = geometry->FindShape(FName("Collision"));
    if (collision >= 0) {
        FGeometry::Shape* shape = geometry->GetShape(collision);
        if (shape->Type == FGeometry::TYPE_CIRCLE) static_cast<FGeometry::CircleShape*>(shape)->Radius = r;
        if (shape->Type == FGeometry::TYPE_RECTANGLE) static_cast<FGeometry::RectangleShape*>(shape)->HalfSize.x = r;
    }
}

void ZBWiiGearWheel::UpdateColors() {
    // Both wheel meshes are coloured, including the hidden one, so a later change of type needs no
    // recolouring.
    UpdateColorShader(m_iColor, m_iSmallMesh);
    UpdateColorShader(m_iColor, m_iBigMesh);
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiGearWheel::Destroyed() {
    // A gear going during a run leaves the lists of the gears it meshes with.
    for (int i = 0; i < m_apMeshedGears.GetCount(); i++) {
        zbwiigearwheel::Unlist(static_cast<ZBWiiGearWheel*>(m_apMeshedGears[i])->m_apMeshedGears, this);
    }
    // Entries are plain pointers added without a reference, so none may remain, on either side,
    // once a gear goes.
    m_apMeshedGears.Empty(0);
    ZBWiiBeltSlotOwner::Destroyed(this, &m_grCrankSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiGearWheel::Loose(int loose) { ZBWiiBeltSlotOwner::Loose(this, loose); }

void ZBWiiGearWheel::Show(int show) { ZBWiiBeltSlotOwner::Show(this, show); }

void ZBWiiGearWheel::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        Loose(value.Value != 0 ? 1 : 0);
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColors();
    } else if (name == FName("Type")) {
        // The type decides both the radius and the mesh shown, so shapes and visibility are both
        // redone.
        m_iType = value.Value;
        UpdatePartGeometrie();
        UpdatePartVisibility();
    } else if (name == FName("Beltwheel")) {
        // The visibility update that follows also acts on the slot: taking the belt wheel off
        // destroys a connected belt and withdraws the slot.
        CustomizeBeltwheel(value.Value, m_iBeltSlot);
        UpdatePartVisibility();
    } else if (name == FName("InteractiveID")) {
        SetPartInteractiveFlags(uint32_t(value.Value));
        UpdatePartVisibility();
    }
}

int32_t ZBWiiGearWheel::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    if (name == FName("Type")) return m_iType;
    if (name == FName("Beltwheel")) return (GetPartFlags() & PART_BELT_WHEEL) ? 1 : 0;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

int ZBWiiGearWheel::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiBeltSlotOwner::Connect(this, slot, m_iBeltSlot, partnerSlot, partner, state);
}

int ZBWiiGearWheel::Disconnect(int slot) {
    ZBWiiPart::Disconnect(slot);
    return ZBWiiBeltSlotOwner::Disconnect(this, slot, m_iBeltSlot);
}

int ZBWiiGearWheel::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // Bits 0 to 3 hold the interactive flags, 4 to 7 the colour, 8 and 9 the reserved bits, 10 the
    // type. Flags 1, colour 3, reserved 2 and type 1 give 0x631. Import must read the same layout.
    const uint32_t word = (GetPartInteractiveFlags() & 0xF) | (uint32_t(m_iColor) & 0xF) << 4 |
                          (uint32_t(m_iReservedBits) & 0x3) << 8 | (uint32_t(m_iType) & 0x1) << 10;
    *archive << uint16_t(word);
    return 1;
}

int ZBWiiGearWheel::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t word = 0;
    *archive >> word;
    // A tail cut short leaves the gear as it was.
    if (archive->IsFailed()) return 0;
    // The helper gets the whole word and returns the colour. The reserved bits are kept so that
    // Export can write them back unchanged.
    m_iColor = ZBWiiPartBehaviours::ApplyColorPlayers(this, word);
    m_iReservedBits = (word >> 8) & 0x3;
    m_iType = (word >> 10) & 0x1;
    // Runs after all fields are set, because the update methods read the type, colour and flags
    // from the gear itself.
    UpdatePartVisibility();
    UpdateColors();
    UpdatePartGeometrie();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiGearWheel::EventJobDone(FObject* sender, void* arguments) {
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The gear completes once.
    if (m_iBeltSlot >= 0) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    m_pSkeleton = S::CopySkeleton(instance);
    // The bone's index also serves as the index of the wheel's body in the physics setup.
    m_iWheelBody = S::FindBone(m_pSkeleton, "BoneRotationGW");
    FSkeletalModel* model = S::ModelOf(this);
    FPhysicsSetup* source = model ? model->GetPhysicsSetup() : nullptr;
    if (instance && source) {
        // A deep copy: each gear sizes the shapes of its own wheel.
        FPhysicsSetup* setup = source->Clone(FName::NONE, FName::NONE, nullptr, 0, 1);
        if (setup) {
            for (int i = 0; i < setup->GetBodyCount(); i++) {
                // Every body but the wheel is made static, so the wheel alone turns. If the bone
                // was not found, the index is -1 and all bodies become static.
                if (i != m_iWheelBody) setup->SetBodyFlags(i, setup->GetBodyFlags(i) | FPhysicsSetup::BODY_STATIC);
            }
            S::GiveSetup(instance, setup);
            setup->Release();
        }
    }
    m_iBeltWheelMesh = ZBWiiSignalSteps::FindModelPart(this, "GearWheelBeltWheelMesh");
    m_iCrankMesh = ZBWiiSignalSteps::FindModelPart(this, "GearWheelCrankMesh");
    m_iSmallMesh = ZBWiiSignalSteps::FindModelPart(this, "GearWheelSmallMesh");
    m_iBigMesh = ZBWiiSignalSteps::FindModelPart(this, "GearWheelBigMesh");
    const int32_t tag = Model ? Model->FindTag(ZBWiiBeltSlotOwner::SlotName()) : -1;
    // A slot index of 0 or more also marks the gear as completed, so a later job event returns
    // early.
    m_iBeltSlot = AddConnectSlot(SLOT_SOCKET, tag, ZBWiiBeltSlotOwner::SlotName(), m_iWheelBody);
    // Has to come before UpdatePartVisibility, which would otherwise withdraw the slot just added.
    RaisePartFlags(PART_BELT_WHEEL);
    UpdatePartVisibility();
    UpdateColors();
    UpdatePartGeometrie();
}
