/*
 * Runs a cart that can be dragged, rolls on two wheel shapes and has a railing that its type
 * switches on or off. The constructor queues the resources, and EventJobDone then builds the model
 * instance, a skeleton copy, a physics set-up of the cart's own and the connection slots. The type
 * may be set before or after that, because m_Type keeps it and UpdateType applies it to both mesh
 * and collision. During a run the cursor handler writes m_DragTarget and Tick pulls towards it,
 * while Contact leaves a wheel flag that ContactModify reads to choose the friction.
 */
#include "game/parts/zbwiicart.h"

#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "game/parts/zbwiiskeletaldevice.h"

FIMPLEMENT_CLASS(ZBWiiCart, ZBWiiPart)

namespace zbwiicart {
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kPhysicsFlags =
    FEntity::PHYSICS_DEVICE_0x100 | FEntity::PHYSICS_CONTACTS | FEntity::PHYSICS_CONTACT_MODIFY;
constexpr float kDamping = 0.5f;
const char* const kWheels[2] = {"CartWheel1Geometry01", "CartWheel1Geometry02"};
// These must match the shape names in the model's geometry; a name not found there is skipped by
// UpdateType.
const char* const kRailing[ZBWiiCart::RAILING_SHAPES] = {"Cart2Geo1", "Cart2Geo02", "Cart2Overlap", "Cart2Overlap01"};
// The set-up's copy: its own bodies' geometry and materials.
constexpr uint32_t kSetupFlags = 1;
constexpr int32_t kSetupDeep = 1;
}  // namespace zbwiicart

const ZBWiiPartBehaviours::ClassConstants& ZBWiiCart::Constants() {
    // Looked up on the first call and kept for later ones. The row must exist under this name,
    // since the result is used without a test.
    static const ZBWiiPartBehaviours::ClassConstants* row = ZBWiiPartBehaviours::Find("ZBWiiCart");
    return *row;
}

const char* ZBWiiCart::RailingShapeName(int i) {
    return i >= 0 && i < RAILING_SHAPES ? zbwiicart::kRailing[i] : "";
}

ZBWiiCart::ZBWiiCart()
    : m_ColorIndex(Constants().DefaultColor), m_BaseMesh(-1), m_RailingMesh(-1), m_Type(0), m_pSkeleton(nullptr),
      m_DragTarget(0.0f, 0.0f, 0.0f), m_InfoOutTag(-1), m_WheelContact(0) {
    using namespace zbwiicart;
    // -1 stands for a wheel that has not been found; code using these indices tests for it first.
    m_WheelShapes[0] = m_WheelShapes[1] = -1;
    Flags &= ~kReady;
    Flags |= FEntity::FLAG_LOCK_TICK;
    PhysicsFlags |= kPhysicsFlags;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(kDamping, kDamping);
    m_Highlight.Offset = FVector3(0.0f, 0.4f, 0.0f);
    m_Highlight.Scale = FVector3(1.2f, 0.5f, 1.0f);
    const JobEntry extra[] = {
        {"Cart", Constants().SoundName, reinterpret_cast<FObject**>(&m_BounceSample.Sound), FSample::StaticGetClass()},
    };
    QueuePartJob("Cart", extra, "CartBase");
}

ZBWiiCart::~ZBWiiCart() {
    FtSafeRelease(m_BounceSample.Sound);
    FtSafeRelease(m_pSkeleton);
}

ZBWiiPartBehaviours::Handlers ZBWiiCart::DragHandlers() const {
    // Starting and stopping an interaction both take their handlers from here, so the two calls
    // work with the same set. Only the cursor entry is filled in.
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiCart::CursorChange);
    return handlers;
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiCart::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiCart::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiCart::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiCart::Show(int show) { ZBWiiPartBehaviours::RopeShow(this, show); }
void ZBWiiCart::Loose(int loose) { ZBWiiPartBehaviours::RopeLoose(this, loose); }

void ZBWiiCart::Start() {
    ZBWiiPartBehaviours::DragStart(this, &m_DragTarget);
    // Paired with GiveBackSkeleton in Stop, which hands over the copy made in EventJobDone.
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    m_BounceSample.Voice = -1;
}

void ZBWiiCart::Stop() {
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    ZBWiiPart::Stop();
}

void ZBWiiCart::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

void ZBWiiCart::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden cart still gets the base's tick, but it is not pulled and its bounce voice is not
    // updated.
    if (!IsVisible()) return;
    ZBWiiPartBehaviours::DragPull(this, Constants(), m_DragTarget);
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSample);
}

void ZBWiiCart::Destroyed() {
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_BounceSample);
    ZBWiiPart::Destroyed();
}

// ---- wheels --------------------------------------------------------------------------

void ZBWiiCart::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    // A wheel the model lacks (index -1) is no shape of any contact.
    m_WheelContact = 0;
    // The flag is worked out afresh for every contact, and a null contact leaves it 0. With wheels
    // at 3 and -1, an own shape of 3 sets it; an own shape of -1 does not, because the missing
    // wheel is passed over before the comparison.
    if (contact) {
        for (int32_t wheel : m_WheelShapes) {
            if (wheel >= 0 && contact->OwnShape == wheel) m_WheelContact = 1;
        }
    }
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_BounceSample, sender, contact);
}

void ZBWiiCart::ContactModify(FObject*, FPhysicsDevice::ContactModify* request) {
    // This relies on Contact having run first for the same touch, as the flag holds the answer for
    // the last contact seen. Contacts of other shapes keep their request as it came.
    if (!request || !m_WheelContact) return;
    request->Flags = 0;
    FPhysicsDevice* device = GetPhysicsDevice();
    // The first wheel's z surface velocity stands for both wheels; without a device or that wheel
    // it counts as 0. At 0 the friction is overridden with 0, so the wheel does not grip; at 3,
    // say, the request's flags stay 0 and no friction is imposed. The exact comparison fits the
    // exact zero that InteractionStop writes.
    const float spin = device && m_WheelShapes[0] >= 0 ? device->GetSurfaceVelocity(this, 0, m_WheelShapes[0]).z : 0.0f;
    if (spin == 0.0f) {
        request->Flags |= FPhysicsDevice::ContactModify::USE_FRICTION;
        request->Friction = 0.0f;
    }
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiCart::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiCart::InteractionStop() {
    // Both wheels are set to zero velocity when the operator lets go, which puts ContactModify
    // back on its frictionless branch.
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        for (int32_t wheel : m_WheelShapes) {
            if (wheel >= 0) device->SetSurfaceVelocity(this, 0, wheel, FVector3(0.0f, 0.0f, 0.0f));
        }
    }
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_DragTarget);
}

void ZBWiiCart::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
}

// ---- type ----------------------------------------------------------------------------

void ZBWiiCart::UpdateType() {
    using namespace zbwiicart;
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    // Without an instance nothing is switched, but m_Type keeps the choice and EventJobDone calls
    // this again after building.
    if (!instance || (m_Type != 0 && m_Type != 1)) return;
    if (FModelInstance::Part* railing = m_RailingMesh >= 0 ? instance->GetPart(0, m_RailingMesh) : nullptr) {
        if (m_Type == 1) {
            railing->RaisePartFlags(FModel::PART_VISIBLE);
        } else {
            railing->ClearPartFlags(FModel::PART_VISIBLE);
        }
    }
    // The shape flags changed below belong to body 0 of the set-up held by the instance.
    // EventJobDone gives it a clone, so that one cart's railing does not alter the model's own
    // set-up.
    FPhysicsSetup* setup = instance->GetPhysicsSetup();
    FGeometry* geometry = setup && setup->GetBodyCount() > 0 ? setup->GetGeometry(0) : nullptr;
    if (!geometry) return;
    for (const char* name : kRailing) {
        const int index = geometry->FindShape(FName(name));
        FGeometry::Shape* shape = index >= 0 ? geometry->GetShape(index) : nullptr;
        if (!shape) continue;
        // Type 1 makes the railing shapes collide and type 0 has them ignored, in step with the
        // mesh shown or hidden above. Other bits in the flags are preserved.
        if (m_Type == 1) {
            shape->Flags = uint8_t(shape->Flags & ~FGeometry::SHAPE_IGNORE);
        } else {
            shape->Flags = uint8_t(shape->Flags | FGeometry::SHAPE_IGNORE);
        }
    }
}

// ---- settings and connections --------------------------------------------------------

void ZBWiiCart::Customize(const FName& name, const CustomizeValue& value) {
    // Handled before the shared settings, which know only the colour here. The value is reduced
    // with a count of 2, and UpdateType then brings mesh and shapes into line.
    if (name == FName("Type")) {
        m_Type = ZBWiiPartBehaviours::ReduceColor(value.Value, 2);
        UpdateType();
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_ColorIndex, m_BaseMesh);
}

int32_t ZBWiiCart::GetCustomizeValue(const FName& name) {
    if (name == FName("Type")) return m_Type;
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

int ZBWiiCart::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state, -1,
                                               m_InfoOutTag);
}

int ZBWiiCart::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiCart::Export(FArchive* archive) {
    // The base's record comes first and the tail with colour and type after it; Import has to read
    // in the same order.
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_ColorIndex, m_Type);
}

int ZBWiiCart::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    // The type is read into a local that starts from the current one, so a cart of type 1 stays
    // type 1 if the archive fails. The return is 1 in either case, so a failure shows in the
    // archive and not in the result.
    int32_t type = m_Type;
    ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_ColorIndex, m_BaseMesh, -1, m_InfoOutTag, -1,
                                    &type);
    // A tail cut short changes nothing.
    if (archive && archive->IsFailed()) return 1;
    m_Type = type;
    UpdateType();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiCart::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiicart;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The cart builds itself once.
    if (GetLogicValue()) return;
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::MakeInstance(this);
    m_RailingMesh = Model ? Model->FindPart(0, FName("CartRailingMesh")) : -1;
    m_BaseMesh = Model ? Model->FindPart(0, FName("CartBaseMesh")) : -1;
    if (instance) {
        // An earlier copy is released before its pointer is overwritten. The new one is what Stop
        // gives back after a run.
        FtSafeRelease(m_pSkeleton);
        m_pSkeleton = ZBWiiSkeletalDevice::CopySkeleton(instance);
    }
    FSkeletalModel* model = ZBWiiSkeletalDevice::ModelOf(this);
    FPhysicsSetup* source = model ? model->GetPhysicsSetup() : nullptr;
    FPhysicsSetup* setup = source ? source->Clone(FName::NONE, FName::NONE, nullptr, kSetupFlags, kSetupDeep) : nullptr;
    if (setup) {
        FGeometry* geometry = setup->GetBodyCount() > 0 ? setup->GetGeometry(0) : nullptr;
        // The wheels are looked up in the clone's geometry, the one handed to the instance, so
        // that the indices can be compared with a contact's own shape.
        for (int i = 0; i < 2; i++) m_WheelShapes[i] = geometry ? geometry->FindShape(FName(kWheels[i])) : -1;
        ZBWiiSkeletalDevice::GiveSetup(instance, setup);
        // This ends the local reference, so the pointer is not used again; UpdateType reaches the
        // set-up through the instance. It has to follow GiveSetup and the railing mesh lookup, and
        // it applies a type chosen before the job was done.
        setup->Release();
        UpdateType();
    }
    const FName rope("Rope");
    // Both sockets are added even if the model or a tag is missing, with -1 as the tag, so the
    // number of slots does not depend on the model.
    AddConnectSlot(SLOT_SOCKET, Model ? Model->FindTag(FName("Rope1")) : -1, rope, 0);
    AddConnectSlot(SLOT_SOCKET, Model ? Model->FindTag(FName("Rope2")) : -1, rope, 0);
    m_InfoOutTag = Model ? Model->FindTag(FName("InfoOut")) : -1;
    // Comes after the tag lookup, because the tag is passed by value.
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), -1, m_InfoOutTag);
}
