/*
 * Builds a cranked wheel from a skeletal model and gives it blade shapes, wind and blast points, a
 * belt slot and rope slots. The constructor queues the resources, and EventJobDone turns them into
 * the instance, the hinge, the points and the slots. Until then the mesh, slot and bone indices
 * hold -1, which much of the other code tests for. Type, belt wheel and player settings, whether
 * from Customize or Import, take effect in UpdatePartVisibility, which rebuilds blades and slot
 * states from the current values. In a run, Start chooses the active points, Tick carries them
 * along with the blades, and the crank handler drives the axle's motor.
 */
#include "game/parts/zbwiipaddlewheel.h"

#include <cmath>

#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/sound/sample.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiibeltslotowner.h"
#include "game/parts/zbwiicrank.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"

FIMPLEMENT_CLASS(ZBWiiPaddleWheel, ZBWiiPart)

namespace zbwiipaddlewheel {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kValueFlags = 1;
// The blade meshes, rope tags and wind tags in the order the blades use them.
const char* const kBladeMeshes[ZBWiiPaddleWheel::BLADE_COUNT] = {"PaddleWheel0", "PaddleWheel2", "PaddleWheel3",
                                                                 "PaddleWheel1"};
const char* const kRopeTags[ZBWiiPaddleWheel::BLADE_COUNT] = {"Rope0", "Rope2", "Rope3", "Rope1"};
// A blade type uses this table from the front: type 0 the first 2 entries, type 1 the first 4,
// type 2 all 8. The order therefore decides where a smaller wheel catches wind.
const char* const kWindTags[ZBWiiPaddleWheel::POINT_COUNT] = {"Wind1", "Wind2", "Wind5", "Wind6",
                                                              "Wind3", "Wind4", "Wind7", "Wind8"};
// The ropes hang on the wheel's body.
constexpr int32_t kRopeBody = 1;
// An overlap box is this deep on either side.
constexpr float kBladeHalfDepth = 0.5f;
// Used both to add the rope slots and to recognise them in Show, so the two cannot drift apart.
FName RopeName() { return FName("Rope"); }
}  // namespace zbwiipaddlewheel

// Centres and half sizes on the wheel body. Blade 0 covers x from -1.5 to 0 and blade 1 from 0 to
// 1.5, each 0.24 high, so the first two form one straight bar; blades 2 and 3 are the same bar
// upright. UpdatePartVisibility takes blades from the front, so reordering them changes what types
// 0 and 1 look like.
const ZBWiiPaddleWheel::Blade ZBWiiPaddleWheel::BLADES[BLADE_COUNT] = {
    {-0.75f, 0.0f, 0.75f, 0.12f},
    {0.75f, 0.0f, 0.75f, 0.12f},
    {0.0f, -0.75f, 0.12f, 0.75f},
    {0.0f, 0.75f, 0.12f, 0.75f},
};

ZBWiiPaddleWheel::ZBWiiPaddleWheel()
    : m_iBladeType(0),
      m_iColor(4),
      m_iBeltSlot(-1),
      m_grCrankSample(),
      m_fCrankSoundTimer(0.0f),
      m_pSkeleton(nullptr),
      m_iRotationBone(-1),
      m_iBeltWheelMesh(-1),
      m_iCrankMesh(-1),
      m_aiBladeMeshes{-1, -1, -1, -1},
      m_aiRopeSlots{-1, -1, -1, -1},
      m_aiWindTags{-1, -1, -1, -1, -1, -1, -1, -1},
      m_pWindValue(nullptr),
      m_apWindPoints{},
      m_iActivePoints(0),
      m_pExplosionValue(nullptr),
      m_apExplosionPoints{},
      m_iBaseShapeCount(-1),
      m_bComplete(false) {
    using namespace zbwiipaddlewheel;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(DAMPING, DAMPING);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, -0.8f);
    m_Highlight.Scale = FVector3(0.85f, 0.9f, 1.0f);
    RaisePartFlags(PART_BELT_WHEEL);
    // The sample loads straight into the Sound member. Naming its class here lets
    // EventPartJobChecked drop an object of another kind.
    const JobEntry extra[] = {
        {"PartsCommon", "CrankSample", reinterpret_cast<FObject**>(&m_grCrankSample.Sound), FSample::StaticGetClass()},
    };
    // The fixed flag first: a job worked at once finishes the wheel with it.
    RaiseEntityFlags(FLAG_STATIC);
    QueuePartJob("PaddleWheel", extra);
}

ZBWiiPaddleWheel::~ZBWiiPaddleWheel() {
    // The points and both values are still null here if EventJobDone never ran for this wheel.
    for (int i = 0; i < POINT_COUNT; i++) FtSafeRelease(m_apWindPoints[i]);
    for (int i = 0; i < POINT_COUNT; i++) FtSafeRelease(m_apExplosionPoints[i]);
    FtSafeRelease(m_pExplosionValue);
    FtSafeRelease(m_pWindValue);
    FtSafeRelease(m_grCrankSample.Sound);
    FtSafeRelease(m_pSkeleton);
}

// Each blade has two points, so UpdatePartVisibility halves this to get the blades: 1, 2 and 4 for
// types 0, 1 and 2.
int ZBWiiPaddleWheel::PointsFor(int32_t type) {
    switch (type) {
        case 0:
            return 2;
        case 1:
            return 4;
        case 2:
            return 8;
        default:
            return 0;
    }
}

// Reads joint slot 0 of the running instance and checks its kind before the cast. Callers have to
// test for null, since a wheel without an instance or without joint slots has no axle to give.
FRevoluteJoint2D* ZBWiiPaddleWheel::GetAxleJoint() const {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    if (!instance || instance->GetJointSlotCount() < 1) return nullptr;
    FJoint* joint = instance->GetJointSlot(0);
    return joint && joint->IsKindOf(FRevoluteJoint2D::StaticGetClass()) ? static_cast<FRevoluteJoint2D*>(joint)
                                                                         : nullptr;
}

// The rotation bone's index doubles as the body index in the set-up. Because it is -1 until
// EventJobDone has looked the bone up, the range check also covers calls that come before the
// wheel is built.
FGeometry* ZBWiiPaddleWheel::GetWheelGeometry() const {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    if (!setup || m_iRotationBone < 0 || m_iRotationBone >= setup->GetBodyCount()) return nullptr;
    return setup->GetGeometry(m_iRotationBone);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiPaddleWheel::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiipaddlewheel;
    // The base tick runs for a hidden wheel too, because it resets the count of clones made this
    // tick.
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    // An infinite or NaN step counts as no time, so it does not get into the crank sound timer.
    if (!std::isfinite(dt)) dt = 0.0f;
    // The crank sounds on the operator's remote only, while it turns the wheel.
    const FRevoluteJoint2D* axle = GetAxleJoint();
    if (axle) {
        ZBWiiCrank::SoundStep(this, axle->MotorSettings.Speed, CRANK_SOUND_SPEED, dt, &m_fCrankSoundTimer,
                              m_grCrankSample);
    }
    // The points in use ride on the blades.
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    // The world matrix read below has to include any move still pending, or the points would be
    // placed where the wheel was before.
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    const FMatrix4& world = GetTransform();
    for (int i = 0; i < m_iActivePoints && i < POINT_COUNT; i++) {
        // A point without an instance or a tag falls back to the identity and so sits at the
        // wheel's own origin. Otherwise the tag's place in the model comes first and the wheel's
        // transform is applied to it, which is why the tag is the first factor in the product.
        const FMatrix4 tag =
            instance && m_aiWindTags[i] >= 0 ? instance->GetTagTransform(m_aiWindTags[i]) : FMatrix4::IDENTITY;
        FMatrix4 placed;
        FtMatrixMultiply(&placed, &tag, &world);
        if (m_apWindPoints[i]) {
            m_apWindPoints[i]->SetTransform(placed);
            // The force is zeroed after each placing, so wind from one tick does not add up with
            // that of the next. Whatever needs the force has to read it before this step.
            auto* data = static_cast<ZBWiiWindValue::WindReceiverData*>(m_apWindPoints[i]->GetShapeData());
            if (data) data->ForceX = data->ForceY = 0.0f;
        }
        if (m_apExplosionPoints[i]) m_apExplosionPoints[i]->SetTransform(placed);
    }
}

// The number of points in use is settled here, not in Customize: a type changed during a run
// alters the blades at once, but Tick goes on with the old count until the next Start. Type 1
// leaves points 0 to 3 active and switches 4 to 7 off.
void ZBWiiPaddleWheel::Start() {
    ZBWiiPart::Start();
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    m_iActivePoints = PointsFor(m_iBladeType);
    for (int i = 0; i < POINT_COUNT; i++) {
        // The wind and the blast point of one index share a place and are switched together.
        // Either is null if its system value could not be made.
        for (ZBWiiSystemValue::PointShape* point : {m_apWindPoints[i], m_apExplosionPoints[i]}) {
            if (!point) continue;
            if (i < m_iActivePoints) {
                point->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
            } else {
                point->ClearShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
            }
        }
    }
}

// Undoes Start in reverse order, the skeleton before the base class, and zeroes the timer so the
// next run does not inherit a half-spent sound interval.
void ZBWiiPaddleWheel::Stop() {
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    m_fCrankSoundTimer = 0.0f;
    ZBWiiPart::Stop();
}

void ZBWiiPaddleWheel::PreDraw(const unsigned long long&) { ZBWiiSkeletalDevice::RefreshPalettes(this); }

// ---- cranking ------------------------------------------------------------------------

void ZBWiiPaddleWheel::InteractionStart(const Interactive& interactive) {
    // The base class records the operator and raises PART_OPERATED before the crank begins.
    ZBWiiPart::InteractionStart(interactive);
    ZBWiiCrank::Begin(this, interactive.UserIndex, static_cast<FObject::HANDLER>(&ZBWiiPaddleWheel::Acceleration), m_iBeltSlot);
}

void ZBWiiPaddleWheel::InteractionStop() {
    // The crank ends while the part still counts as operated, the reverse of InteractionStart. End
    // has to be given the same handler as Begin.
    ZBWiiCrank::End(this, static_cast<FObject::HANDLER>(&ZBWiiPaddleWheel::Acceleration), &m_fCrankSoundTimer);
    ZBWiiPart::InteractionStop();
}

void ZBWiiPaddleWheel::Acceleration(FObject*, void* arguments) {
    // InteractionStart and InteractionStop cast this method to FObject::HANDLER, so its parameters
    // must keep that form.
    ZBWiiCrank::DriveMotor(this, ZBWiiCrank::GEAR_WHEEL, arguments);
}

// ---- looks and settings --------------------------------------------------------------

void ZBWiiPaddleWheel::DropBelt() {
    ZBWiiPart* belt = m_iBeltSlot >= 0 ? GetConnectSlotPart(m_iBeltSlot) : nullptr;
    if (!belt) return;
    // The slot holds a counted reference that ConnectSlot gives up, so the belt is held here until
    // it has been destroyed. The slot is freed first, and the belt is destroyed when it is no
    // longer connected here.
    belt->AddRef();
    ConnectSlot(m_iBeltSlot, nullptr, -1, SLOT_FREE);
    belt->Destroy(0);
    belt->Release();
}

void ZBWiiPaddleWheel::DropRope(int slot) {
    ZBWiiPart* rope = slot >= 0 ? GetConnectSlotPart(slot) : nullptr;
    if (!rope) return;
    // Unlike a belt, the rope is destroyed while still in its slot. That may already empty the
    // slot, and Disconnect accepts an empty one; the extra reference keeps the pointer valid
    // through both calls.
    rope->AddRef();
    rope->Destroy(0);
    Disconnect(slot);
    rope->Release();
}

// Derives everything from the current flags and type, so it can run again after each change. Slots
// and geometry are tested because a setting may arrive before EventJobDone has made them;
// EventJobDone calls this once more when they exist.
void ZBWiiPaddleWheel::UpdatePartVisibility() {
    using namespace zbwiipaddlewheel;
    ZBWiiSignalSteps::ShowModelPart(this, m_iCrankMesh, GetPartInteractiveFlags() != 0);
    const bool fitted = (GetPartFlags() & PART_BELT_WHEEL) != 0;
    ZBWiiSignalSteps::ShowModelPart(this, m_iBeltWheelMesh, fitted);
    if (m_iBeltSlot >= 0) {
        if (fitted) {
            // A slot with a belt in it keeps its state. An empty one is set free, which also
            // brings back a slot withdrawn earlier.
            if (!GetConnectSlotPart(m_iBeltSlot)) SetConnectSlotState(m_iBeltSlot, SLOT_FREE);
        } else {
            // The order matters: DropBelt leaves the slot free, so withdrawing it has to come
            // second.
            DropBelt();
            SetConnectSlotState(m_iBeltSlot, SLOT_WITHDRAWN);
        }
    }
    // The blades are added afresh, never on top of the last ones.
    FGeometry* geometry = GetWheelGeometry();
    // Shapes from the base count upwards are blades from an earlier call, two for each blade.
    // Going from the last index down keeps the remaining indices valid: with a base count of 0 and
    // two blades, shapes 3, 2, 1 and 0 go in turn.
    if (geometry && m_iBaseShapeCount >= 0) {
        for (int i = geometry->GetShapeCount() - 1; i >= m_iBaseShapeCount; i--) geometry->RemoveShape(i);
    }
    // The earlier blade shapes are already gone here, so an unknown type leaves the geometry with
    // its base shapes alone.
    const int blades = m_iBladeType >= 0 && m_iBladeType <= 2 ? PointsFor(m_iBladeType) / 2 : -1;
    // A type outside 0 to 2 leaves meshes and slots as they were and adds no blade.
    if (blades < 0) return;
    for (int i = 0; i < BLADE_COUNT; i++) {
        const bool used = i < blades;
        ZBWiiSignalSteps::ShowModelPart(this, m_aiBladeMeshes[i], used);
        const int slot = m_aiRopeSlots[i];
        if (slot >= 0) {
            if (used) {
                if (GetConnectSlotState(slot) != SLOT_CONNECTED) SetConnectSlotState(slot, SLOT_FREE);
            } else {
                // DropRope ends with a free slot, so the withdrawn state is set after it. Connect
                // relies on that state to refuse a new rope.
                DropRope(slot);
                SetConnectSlotState(slot, SLOT_WITHDRAWN);
            }
        }
        if (!used || !geometry) continue;
        const Blade& blade = BLADES[i];
        auto* rectangle = new FGeometry::RectangleShape();
        rectangle->Position = FVector2(blade.CentreX, blade.CentreY);
        rectangle->HalfSize = FVector2(blade.HalfX, blade.HalfY);
        geometry->AddShape(rectangle);
        // Gives up the reference from new, which leaves the shape to the geometry that now holds
        // it.
        rectangle->Release();
        // The same blade once more, as a box from z -0.5 to 0.5 that is flagged for overlap tests.
        auto* box = new FGeometry::BoxShape();
        box->Position = FVector3(blade.CentreX, blade.CentreY, 0.0f);
        box->HalfSize = FVector3(blade.HalfX, blade.HalfY, kBladeHalfDepth);
        box->RaiseShapeFlags(FGeometry::SHAPE_OVERLAP);
        geometry->AddShape(box);
        box->Release();
    }
}

void ZBWiiPaddleWheel::UpdateModelInstance() {
    // Hidden blades are coloured too, so a blade brought back by a later "Type" already has the
    // right colour.
    for (int32_t mesh : m_aiBladeMeshes) {
        if (mesh >= 0) UpdateColorShader(m_iColor, mesh);
    }
}

// Names the wheel does not know are ignored, just as GetCustomizeValue answers 0 for them.
// ProducerClone depends on this, since it copies one fixed list of settings, "Flip" and "Mount"
// among them, whatever the part.
void ZBWiiPaddleWheel::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Color")) {
        // Kept in reduced form, so GetCustomizeValue may report another number than the one passed
        // in.
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateModelInstance();
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
        UpdatePartVisibility();
    } else if (name == FName("Beltwheel")) {
        if (value.Value != 0) {
            RaisePartFlags(PART_BELT_WHEEL);
        } else {
            ClearPartFlags(PART_BELT_WHEEL);
        }
        // A belt on the slot goes whichever value is set.
        DropBelt();
        UpdatePartVisibility();
    } else if (name == FName("Type")) {
        m_iBladeType = value.Value;
        UpdatePartVisibility();
    }
}

int32_t ZBWiiPaddleWheel::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    if (name == FName("Beltwheel")) return (GetPartFlags() & PART_BELT_WHEEL) ? 1 : 0;
    if (name == FName("Type")) return m_iBladeType;
    return 0;
}

// ---- the record ----------------------------------------------------------------------

int ZBWiiPaddleWheel::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // Players take the low four bits and the colour the high four: players 3 and colour 4 give
    // 0x43. The masks keep either from spilling into the other. Import has to read the four bytes
    // of the tail in exactly this order.
    const uint8_t packed = uint8_t((GetPartInteractiveFlags() & 0xF) | ((uint32_t(m_iColor) << 4) & 0xF0));
    *archive << uint16_t(GetRotationStep()) << packed << uint8_t(m_iBladeType);
    return 1;
}

int ZBWiiPaddleWheel::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    // Read into locals first, so none of the wheel's own settings changes before the whole tail
    // has arrived.
    uint16_t step = 0;
    uint8_t packed = 0, type = 0;
    *archive >> step >> packed >> type;
    // A tail cut short leaves the wheel as it was.
    if (archive->IsFailed()) return 0;
    RotateToGrid(step);
    // A colour nibble beyond the five colours comes in reduced.
    m_iColor = ZBWiiPartBehaviours::ApplyColorPlayers(this, packed);
    m_iBladeType = type;
    // Needs the players and the type already set, because it reads both to choose the crank and
    // the blades.
    UpdatePartVisibility();
    UpdateModelInstance();
    return 1;
}

// ---- slots ---------------------------------------------------------------------------

int ZBWiiPaddleWheel::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The test for 0 or above matters before the wheel is built: m_iBeltSlot is still -1 then, and
    // a call with slot -1 would match it.
    if (slot >= 0 && slot == m_iBeltSlot) {
        return ZBWiiBeltSlotOwner::Connect(this, slot, m_iBeltSlot, partnerSlot, partner, state);
    }
    // A rope slot of a blade taken away takes no rope.
    if (slot >= 0 && slot < GetConnectSlotCount() && GetConnectSlotState(slot) == SLOT_WITHDRAWN) return 0;
    return ConnectUsual(slot, partnerSlot, partner, state);
}

int ZBWiiPaddleWheel::Disconnect(int slot) {
    // The base class lets go first, and the slot is freed here only if it still has a partner. The
    // answer is 1 for an empty or out-of-range slot as well, so calling twice does no harm.
    ZBWiiPart::Disconnect(slot);
    if (slot < 0 || slot >= GetConnectSlotCount() || !GetConnectSlotPart(slot)) return 1;
    ConnectSlot(slot, nullptr, -1, SLOT_FREE);
    return 1;
}

void ZBWiiPaddleWheel::Show(int show) {
    // Showing the wheel again does not bring its partners back; slots freed by hiding stay free
    // until something is connected anew.
    ZBWiiPart::Show(show);
    if (show) return;
    // Hidden: belts and ropes are hidden too and let go.
    for (int slot = 0; slot < GetConnectSlotCount(); slot++) {
        const FName& name = GetConnectSlotSystem(slot);
        if (name != ZBWiiBeltSlotOwner::SlotName() && name != zbwiipaddlewheel::RopeName()) continue;
        ZBWiiPart* partner = GetConnectSlotPart(slot);
        if (!partner) continue;
        // Hiding the partner may make it leave this slot and drop the slot's reference. It is
        // therefore held, and the slot is looked at again before it is freed.
        partner->AddRef();
        partner->Show(0);
        if (GetConnectSlotPart(slot)) ConnectSlot(slot, nullptr, -1, SLOT_FREE);
        partner->Release();
    }
}

void ZBWiiPaddleWheel::Loose(int loose) { ZBWiiBeltSlotOwner::Loose(this, loose); }

void ZBWiiPaddleWheel::Destroyed() {
    // All this comes before the base call, which empties every slot; after it, belts and ropes
    // could no longer be found through them.
    ZBWiiActionSound::Stop(this, m_grCrankSample);
    ZBWiiElectricHelpers::DestroyPartners(this, {"Belt", "Rope"});
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiPaddleWheel::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiipaddlewheel;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The wheel completes once.
    if (m_bComplete) return;
    // Set before any building, so a wheel whose model did not arrive is not built a second time
    // either.
    m_bComplete = true;
    // Without an instance the set-up and the tag lookups are left out, but the system values and
    // slots below are still made.
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    FSkeletalModel* model = S::ModelOf(this);
    m_pSkeleton = S::CopySkeleton(instance);
    m_iRotationBone = S::FindBone(m_pSkeleton, "BoneRotation");

    // The wheel's own set-up, its geometry copied too: the blades each wheel
    // adds are its own. The stand holds still; the wheel turns freely on the
    // axle at "Joint".
    FPhysicsSetup* source = model ? model->GetPhysicsSetup() : nullptr;
    FPhysicsSetup* setup = instance && source ? source->Clone(FName::NONE, FName::NONE, nullptr, 0, 1) : nullptr;
    if (setup) {
        for (int i = 0; i < setup->GetBodyCount(); i++) {
            // If the bone was not found its index is -1, which matches no body, and the whole
            // wheel stands still.
            if (i != m_iRotationBone) setup->SetBodyFlags(i, FPhysicsSetup::BODY_STATIC);
        }
        // Body 0 is the stand and gets no hinge, nor does a bone that was not found.
        if (m_iRotationBone > 0 && m_iRotationBone < setup->GetBodyCount()) {
            S::Hinge hinge;
            hinge.Body = m_iRotationBone;
            hinge.Anchor = S::BoneTagOrigin(m_pSkeleton, "Joint");
            S::AppendHinge(setup, hinge);
        }
        // Has to precede the shape count and the blades below, because GetWheelGeometry reaches
        // the set-up through the instance.
        S::GiveSetup(instance, setup);
        setup->Release();
    }

    // Eight wind and eight blast points, two per blade.
    for (int i = 0; i < POINT_COUNT; i++) m_aiWindTags[i] = instance ? instance->FindTag(FName(kWindTags[i])) : -1;
    m_pWindValue = static_cast<ZBWiiWindValue*>(FObject::StaticConstructObject(
        ZBWiiWindValue::StaticGetClass(), this, FName::NONE, FName::NONE, kValueFlags));
    m_pExplosionValue = static_cast<ZBWiiExplosionValue*>(FObject::StaticConstructObject(
        ZBWiiExplosionValue::StaticGetClass(), this, FName::NONE, FName::NONE, kValueFlags));
    for (int i = 0; i < POINT_COUNT; i++) {
        if (m_pWindValue) {
            // The array keeps the reference from new, and the destructor releases it. The receiver
            // data, by contrast, is left to the point once set.
            m_apWindPoints[i] = new ZBWiiSystemValue::PointShape();
            auto* data = new ZBWiiWindValue::WindReceiverData();
            m_apWindPoints[i]->SetShapeData(data);
            data->Release();
            // Each point starts out active whatever the type; Start narrows them down to the
            // blades in use.
            m_apWindPoints[i]->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
            m_pWindValue->AddReceiverShape(m_apWindPoints[i]);
        }
        if (m_pExplosionValue) {
            m_apExplosionPoints[i] = new ZBWiiSystemValue::PointShape();
            m_apExplosionPoints[i]->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
            m_pExplosionValue->AddReceiverShape(m_apExplosionPoints[i]);
        }
    }
    // AddSystemValue takes a reference of its own, so the wheel's member and the base class's map
    // each release one.
    if (m_pWindValue) AddSystemValue(FName("WindSystem"), m_pWindValue);
    if (m_pExplosionValue) AddSystemValue(FName("ExplosionSystem"), m_pExplosionValue);

    // Ties the belt slot to the turning body, so the bone must have been looked up by now.
    m_iBeltSlot = AddConnectSlot(SLOT_SOCKET, ZBWiiSignalSteps::FindTag(this, "Belt"), ZBWiiBeltSlotOwner::SlotName(),
                                 m_iRotationBone);
    m_iBeltWheelMesh = ZBWiiSignalSteps::FindModelPart(this, "PaddleBeltWheel");
    m_iCrankMesh = ZBWiiSignalSteps::FindModelPart(this, "PaddleWheelCrankMesh");
    for (int i = 0; i < BLADE_COUNT; i++) m_aiBladeMeshes[i] = ZBWiiSignalSteps::FindModelPart(this, kBladeMeshes[i]);
    FGeometry* geometry = GetWheelGeometry();
    // Taken before the first blade is added. A later count would include blades, and
    // UpdatePartVisibility would then never remove them.
    m_iBaseShapeCount = geometry ? geometry->GetShapeCount() : -1;
    for (int i = 0; i < BLADE_COUNT; i++) {
        m_aiRopeSlots[i] = AddConnectSlot(SLOT_SOCKET, ZBWiiSignalSteps::FindTag(this, kRopeTags[i]), RopeName(), kRopeBody);
    }
    // Comes last because it needs the mesh indices, the slots and the base shape count from above.
    UpdatePartVisibility();
    UpdateModelInstance();
}
