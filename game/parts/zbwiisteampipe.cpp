/*
 * Builds a steam pipe from its family's data once the queued resources arrive, then keeps it in
 * step with whether it is fixed in place. The build gives the pipe its own collision geometry, its
 * end slots and a wind receiver, and finishes in UpdatePartVisibility. That method derives one
 * static flag from the mount setting or CheckStatic and passes it to SetPipeStatic, so a change to
 * the mount has to be followed by a call to it. Dragging runs through shared behaviour code: the
 * cursor handler stores a target and Tick pulls towards it. The level record adds a four-byte
 * tail.
 */
#include "game/parts/zbwiisteampipe.h"

#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/systems/zbwiisteamvalue.h"
#include "game/systems/zbwiiwindvalue.h"

namespace zbwiisteampipe {
// Cleared together in the constructor, so a new pipe starts out neither constructed nor tickable.
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;

// Null stands both for no instance and for one of another kind, so callers need a single test
// before using the geometry.
FSimpleModelInstance* SimpleInstance(ZBWiiPart* part) {
    FModelInstance* instance = part->GetModelInstance();
    return instance && instance->IsKindOf(FSimpleModelInstance::StaticGetClass())
               ? static_cast<FSimpleModelInstance*>(instance)
               : nullptr;
}

// A negative index does nothing, so a family whose model lacks the part can go through the same
// calls.
void ShowModelPart(ZBWiiPart* part, int index, bool shown) {
    FModelInstance* instance = part->GetModelInstance();
    FModelInstance::Part* found = instance && index >= 0 ? instance->GetPart(0, index) : nullptr;
    if (!found) return;
    if (shown) {
        found->RaisePartFlags(ZBWiiSteamPipeBase::MODEL_PART_SHOWN);
    } else {
        found->ClearPartFlags(ZBWiiSteamPipeBase::MODEL_PART_SHOWN);
    }
}

// Both dampings of every body moved by the step, on the device holding the part.
void StepDamping(ZBWiiPart* part, float step) {
    // The change is relative to the current damping, so a step that was added has to be taken back
    // exactly once by its negative; a repeated call would let the damping drift.
    FPhysicsDevice* device = part->GetPhysicsDevice();
    if (!device) return;
    device->SetLinearDamping(part, -1, device->GetLinearDamping(part, -1) + step);
    device->SetAngularDamping(part, -1, device->GetAngularDamping(part, -1) + step);
}
}  // namespace zbwiisteampipe

const ZBWiiPartBehaviours::ClassConstants& ZBWiiSteamPipe::Constants() {
    using B = ZBWiiPartBehaviours;
    // Built on the first call and shared by all pipes. Of the events it names only the cursor
    // change, the one handler that DragHandlers fills in.
    static const B::ClassConstants row = {
        "ZBWiiSteamPipe", true, B::EVENT_CURSOR_CHANGE, 5.0f, ZBWiiMotionCursor::TYPE_MOVE, 9.0f, 8.0f,
        true,             8.0f, 1200.0f,                0,    nullptr,                     0,    B::KEY_LOOSE | B::KEY_INTERACTIVE_ID,
        B::TAIL_NONE,     4,    B::TEARDOWN_LOGIC_FIRST};
    return row;
}

// Only the address of the family is kept, so the family must outlive the pipe. The pipe starts
// mounted.
ZBWiiSteamPipe::ZBWiiSteamPipe(const Family& family)
    : m_pFamily(&family),
      m_Mount(1),
      m_ColorIndex(4),
      m_DragTarget(0.0f, 0.0f, 0.0f),
      m_StaticOnlyShape(-1),
      m_pWindReceiver(nullptr) {
    ClearEntityFlags(zbwiisteampipe::kReady);
    PhysicsFlags |= FEntity::PHYSICS_CONTACTS;
    SetRotationGridSize(90.0f);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetDamping(DAMPING, DAMPING);
    m_Highlight.Scale = family.HighlightScale;
    m_Highlight.Offset = family.HighlightOffset;
    // Each row gives the address of the member that receives the loaded object. Those members
    // can't be relied on before EventJobDone, which is why the build waits until then.
    const JobEntry entries[] = {
        {family.Storage, family.ModelName, reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", family.DescriptionName, &m_pDescription, nullptr},
        {family.Storage, family.BounceSampleName, reinterpret_cast<FObject**>(&m_BounceSample.Sound),
         FSample::StaticGetClass()},
        {"PartsCommon", "SteamPipeDefaultSteamPSys", reinterpret_cast<FObject**>(&m_pParticleSystem),
         FParticleSystem::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiSteamPipe::~ZBWiiSteamPipe() {
    FtSafeRelease(m_BounceSample.Sound);
    FtSafeRelease(m_pWindReceiver);
}

void ZBWiiSteamPipe::Serialize(FArchive& archive) { ZBWiiSteamPipeBase::Serialize(archive); }
void ZBWiiSteamPipe::PostLoad() { ZBWiiSteamPipeBase::PostLoad(); }
void ZBWiiSteamPipe::Spawned() { ZBWiiSteamPipeBase::Spawned(); }
void ZBWiiSteamPipe::Stop() { ZBWiiSteamPipeBase::Stop(); }

// InteractionStop asks for the handlers again to unregister, so this must yield the same member
// pointer on each call.
ZBWiiPartBehaviours::Handlers ZBWiiSteamPipe::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiSteamPipe::CursorChange);
    return handlers;
}

// Reads the flag that ShowModelPart writes; a missing instance or part counts as hidden.
bool ZBWiiSteamPipe::IsModelPartShown(int part) const {
    FModelInstance* instance = GetModelInstance();
    FModelInstance::Part* found = instance && part >= 0 ? instance->GetPart(0, part) : nullptr;
    return found && (found->GetPartFlags() & MODEL_PART_SHOWN) != 0;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiSteamPipe::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiisteampipe;
    ZBWiiSteamPipeBase::EventJobDone(sender, arguments);
    // A pipe builds itself once.
    if (!m_pFamily || GetPipeSlotCount() > 0) return;
    // The end slots added further down make the slot count non-zero, which is what stops a later
    // job event from building again.
    ZBWiiPartBehaviours::BuildModelInstance(this);
    // Its own collision geometry: the static-only shape's flag is this pipe's alone.
    if (FSimpleModelInstance* instance = SimpleInstance(this)) {
        // UpdatePartVisibility changes flags inside the geometry, which on a shared one would
        // alter other pipes too. The local reference is dropped whether or not the copy was taken
        // over.
        if (instance->GetGeometry()) {
            FObject* copy = instance->GetGeometry()->Clone(FName::NONE, FName::NONE, this, 0, 1);
            if (copy && copy->IsKindOf(FGeometry::StaticGetClass())) instance->SetGeometry(static_cast<FGeometry*>(copy));
            FtSafeRelease(copy);
        }
    }
    FModel* model = GetModel();
    m_MountPart = model ? model->FindPart(0, FName(m_pFamily->MountPart)) : -1;
    // Slots and transforms are added in the same order, so index k means the same end in both. The
    // loops need equal bounds, because the second reads only the tags that the first has written.
    int32_t tags[MAX_ENDS];
    for (int k = 0; k < m_pFamily->EndCount && k < MAX_ENDS; k++) {
        tags[k] = model ? model->FindTag(FName(m_pFamily->EndTags[k])) : -1;
        const int32_t bracket = model ? model->FindPart(0, FName(m_pFamily->BracketParts[k])) : -1;
        AddPipeSlot(tags[k], bracket);
    }
    for (int k = 0; k < m_pFamily->EndCount && k < MAX_ENDS; k++) AddPipeSlotTransform(GetTagTransform(tags[k]));
    if (m_pWindValue) {
        FtSafeRelease(m_pWindReceiver);
        // The shape keeps the data once the creator's reference is released. The receiver joins
        // the wind value inactive and is switched on by SetPipeStatic when the pipe turns out not
        // to be static.
        m_pWindReceiver = new ZBWiiSystemValue::PointShape();
        ZBWiiWindValue::WindReceiverData* data = new ZBWiiWindValue::WindReceiverData();
        m_pWindReceiver->SetShapeData(data);
        data->Release();
        m_pWindReceiver->ClearShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        m_pWindValue->AddReceiverShape(m_pWindReceiver);
    }
    // Searched after the geometry was copied, as the index is used on that copy. The first 3D
    // overlap shape lying beyond the depth limit wins; with none, the index stays -1 and no shape
    // is switched.
    m_StaticOnlyShape = -1;
    FSimpleModelInstance* instance = SimpleInstance(this);
    FGeometry* geometry = instance ? instance->GetGeometry() : nullptr;
    for (int i = 0; geometry && i < geometry->GetShapeCount(); i++) {
        FGeometry::Shape* shape = geometry->GetShape(i);
        if (!shape || !shape->IsOverlap() || !shape->Is3D()) continue;
        if (static_cast<FGeometry::Shape3D*>(shape)->Position.z > STATIC_ONLY_DEPTH) {
            m_StaticOnlyShape = i;
            break;
        }
    }
    if (m_pSteamValue) {
        m_pSteamValue->SetDiameter(STEAM_DIAMETER);
        m_pSteamValue->SetVolume(STEAM_VOLUME);
    }
    // Comes last because it uses the mount part, the brackets, the wind receiver and the
    // static-only shape found above.
    UpdatePartVisibility();
    UpdateModelInstance();
}

// ---- the static rule -----------------------------------------------------------------

void ZBWiiSteamPipe::UpdatePartVisibility() {
    using namespace zbwiisteampipe;
    // A mounted pipe is static without asking CheckStatic. Otherwise the mount part is hidden
    // first, since its shown flag is what IsPipeStatic reports, and CheckStatic decides.
    int on = 0;
    if (m_Mount) {
        ShowModelPart(this, m_MountPart, true);
        on = 1;
    } else {
        ShowModelPart(this, m_MountPart, false);
        on = CheckStatic() ? 1 : 0;
    }
    FSimpleModelInstance* instance = SimpleInstance(this);
    FGeometry* geometry = instance ? instance->GetGeometry() : nullptr;
    // The static-only shape takes part in collisions just while the pipe is static; otherwise it
    // is ignored.
    if (GetPhysicsDevice() && geometry && m_StaticOnlyShape >= 0) {
        if (FGeometry::Shape* shape = geometry->GetShape(m_StaticOnlyShape)) {
            if (on) {
                shape->Flags = uint8_t(shape->Flags & ~FGeometry::SHAPE_IGNORE);
            } else {
                shape->RaiseShapeFlags(FGeometry::SHAPE_IGNORE);
            }
        }
    }
    SetPipeStatic(on);
}

// Answers for the visible mount alone. With the mount at 0 and CheckStatic true, SetPipeStatic
// receives 1 while this still returns 0.
int ZBWiiSteamPipe::IsPipeStatic() { return m_MountPart >= 0 && IsModelPartShown(m_MountPart) ? 1 : 0; }

int ZBWiiSteamPipe::IsBracketVisible(int slot) {
    // Translates the connect slot into a pipe end index; a slot that is no pipe end gives a
    // negative index and counts as not visible.
    const int k = FindPipeSlot(slot);
    return k >= 0 && IsModelPartShown(GetBracketPart(k)) ? 1 : 0;
}

// The wind receiver works the opposite way to the flag: a static pipe takes no wind. Before the
// build there is no receiver, and only the base and the brackets are updated.
void ZBWiiSteamPipe::SetPipeStatic(int on) {
    ZBWiiSteamPipeBase::SetPipeStatic(on);
    if (m_pWindReceiver) {
        if (on) {
            m_pWindReceiver->ClearShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        } else {
            m_pWindReceiver->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        }
    }
    UpdateBracketVisibility(on);
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiSteamPipe::Start() {
    ZBWiiSteamPipeBase::Start();
    // A target left from an earlier drag would otherwise be used by the first Tick.
    m_DragTarget = FVector3(0.0f, 0.0f, 0.0f);
    if (m_pSteamValue) m_pSteamValue->Pressure = 0.0f;
}

void ZBWiiSteamPipe::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiSteamPipeBase::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    // The transform is refreshed before the receiver copies it, or the wind would act on the
    // pipe's previous place.
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    if (m_pWindReceiver) m_pWindReceiver->SetTransform(GetTransform());
    ZBWiiPartBehaviours::DragPull(this, Constants(), m_DragTarget);
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSample);
}

void ZBWiiSteamPipe::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_BounceSample, sender, contact);
}

void ZBWiiSteamPipe::Show(int show) {
    ZBWiiSteamPipeBase::Show(show);
    // Hiding lets go of the neighbouring pipes; showing again does not reconnect them here.
    if (!show) DisconnectSlotsNamed(FName("SteamSystem"));
}

void ZBWiiSteamPipe::Destroyed() {
    // A pipe holds no connector of its own: its logic and info slots (none
    // today) would lose their wires, and its neighbours are only let go.
    const FName logic("Logic"), info("Info");
    // The wires are destroyed while the slots still name them, and only then are the slots let go.
    // Steam neighbours are disconnected but not destroyed.
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        const FName& name = GetConnectSlotSystem(i);
        ZBWiiPart* partner = GetConnectSlotPart(i);
        if (partner && (name == logic || name == info)) partner->Destroy(0);
    }
    DisconnectSlotsNamed(logic);
    DisconnectSlotsNamed(info);
    DisconnectSlotsNamed(FName("SteamSystem"));
    ZBWiiPartBehaviours::StopVoice(this, m_BounceSample);
    ZBWiiSteamPipeBase::Destroyed();
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiSteamPipe::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiSteamPipe::InteractionStop() {
    if (FEventManager* events = GetEventManager()) {
        events->RemoveEventHandler(FName("CursorChange"), this, DragHandlers().CursorChange);
    }
    // With the handler gone nothing would update the target any more, so it is zeroed to keep Tick
    // from pulling towards the last cursor position.
    m_DragTarget = FVector3(0.0f, 0.0f, 0.0f);
    ClearPartFlags(PART_OPERATED);
    // Takes back one damping step, so this must be paired with a start that added it.
    zbwiisteampipe::StepDamping(this, -Constants().DampingStep);
}

void ZBWiiSteamPipe::CursorChange(FObject*, void* arguments) {
    // Only stores the target; the pull itself happens in Tick.
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
}

// ---- settings and connections --------------------------------------------------------

void ZBWiiSteamPipe::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Mount")) {
        // Kept to eight bits because the level record stores it as one byte: 257 becomes 1, and
        // 256 becomes 0, which is unmounted. Visibility is brought up to date before MountChanged
        // is told.
        m_Mount = value.Value & 0xFF;
        UpdatePartVisibility();
        MountChanged();
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
        UpdatePartVisibility();
    }
}

int32_t ZBWiiSteamPipe::GetCustomizeValue(const FName& name) {
    // An unknown name returns 0, which can't be told apart from a setting that is 0.
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Mount")) return m_Mount;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

int ZBWiiSteamPipe::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSteamPipeBase::Connect(slot, partnerSlot, partner, state);
}

int ZBWiiSteamPipe::Disconnect(int slot) { return ZBWiiSteamPipeBase::Disconnect(slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiSteamPipe::Export(FArchive* archive) {
    ZBWiiSteamPipeBase::Export(archive);
    if (!archive) return 1;
    // Colour goes in the high four bits and interactive flags in the low four: colour 4 with flags
    // 3 gives 0x43. Higher bits of either are not saved.
    const uint8_t colorPlayers = uint8_t(((m_ColorIndex & 0xF) << 4) | (GetPartInteractiveFlags() & 0xF));
    *archive << uint16_t(GetRotationStep()) << colorPlayers << uint8_t(m_Mount & 0xFF);
    return 1;
}

int ZBWiiSteamPipe::Import(FArchive* archive) {
    ZBWiiSteamPipeBase::Import(archive);
    if (!archive) return 1;
    // Read into locals in the order Export writes them, so a record cut short leaves this class's
    // fields as they were. The return value is 1 even then; the failure shows only on the archive.
    uint16_t rotation = 0;
    uint8_t colorPlayers = 0, mount = 0;
    *archive >> rotation >> colorPlayers >> mount;
    if (archive->IsFailed()) return 1;
    // Undoes the packing: 0x43 gives colour 4 here and flags 3 below.
    m_ColorIndex = colorPlayers >> 4;
    m_Mount = mount;
    RotateToGrid(rotation);
    SetPartInteractiveFlags(colorPlayers & 0xF);
    // The mount was set directly, so the shown parts, the collision shape and the wind receiver
    // must be brought in line with it.
    UpdatePartVisibility();
    return 1;
}
