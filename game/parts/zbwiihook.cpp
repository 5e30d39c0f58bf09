/*
 * Works a hook that holds a rope until it is let go during a run. EventJobDone builds the model
 * instance, the rope slot and the index of the bend part, and the later calls work through these.
 * A direct grab or the operator's button ends in LetGo, which cuts the rope and then frees the
 * slot on the rope's side before its own. m_Released carries the outcome: while it is 1, new
 * interactions are refused, until Stop, Connect or a loaded snapshot sets it back to 0.
 */
#include "game/parts/zbwiihook.h"

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiiuserdata.h"

FIMPLEMENT_CLASS(ZBWiiHook, ZBWiiPart)

namespace zbwiihook {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Object flags of the instance the hook makes of its model.
constexpr uint32_t kInstanceFlags = 4;
// One name serves three purposes: the model tag the slot sits on, the slot's own name, and the key
// by which Loose, Show and Destroyed find the rope.
FName SlotName() { return FName("Rope"); }
FName SpecialDownName() { return FName("SpecialDown"); }
}  // namespace zbwiihook

// Both indexes start at -1, meaning not found yet. EventJobDone relies on this for m_RopeSlot,
// since it adds the slot only while the index is negative.
ZBWiiHook::ZBWiiHook() : m_RopeSlot(-1), m_Color(DEFAULT_COLOR), m_BendPart(-1), m_Released(0) {
    using namespace zbwiihook;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    QueuePartJob("Hook");
    m_InflateFactor = 0.5f;
    m_Highlight.Scale = FVector3(0.7f, 0.7f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
}

ZBWiiHook::~ZBWiiHook() {}

void ZBWiiHook::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiHook::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiHook::Tick(float dt, FInputDevice* input, uint32_t renderStep) { ZBWiiPart::Tick(dt, input, renderStep); }
// The empty override keeps the base's turning from running, so a call to RotateTo leaves the hook
// as it is.
void ZBWiiHook::RotateTo(float) {}
// Start also sets m_Released to 1 for a hook with no rope, so such a hook reports broken from the
// first moment of the run.
bool ZBWiiHook::IsBroken() const { return m_Released == 1; }

// ---- loading -------------------------------------------------------------------------

void ZBWiiHook::EventJobDone(FObject*, void*) {
    using namespace zbwiihook;
    // A model of another class is treated like a missing one here: no instance is made and the
    // error is logged. The slot and the bend part below still use Model itself.
    FModel* model = Model && Model->IsKindOf(FSimpleModel::StaticGetClass()) ? Model : nullptr;
    if (model) {
        FModelInstance* instance = static_cast<FModelInstance*>(FObject::StaticConstructObject(
            FSimpleModelInstance::StaticGetClass(), this, FName::NONE, FName::NONE, kInstanceFlags));
        if (instance) {
            SetModelInstance(instance);
            instance->Init(model);
            // The local reference is given up last, after Init has finished with the instance.
            instance->Release();
        }
    } else {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Hook \"%hs\": no simple model \"HookModel\".\n",
               static_cast<const char*>(GetName()));
    }
    // The test on the index keeps a second finished job from adding a second rope slot. Without a
    // model the slot is still made, with -1 for its tag.
    if (m_RopeSlot < 0) m_RopeSlot = AddConnectSlot(SLOT_SOCKET, Model ? Model->FindTag(SlotName()) : -1, SlotName(), -1);
    m_BendPart = Model ? Model->FindPart(0, FName("HookBendMesh")) : -1;
    DressColor();
}

// ---- shown parts ---------------------------------------------------------------------

void ZBWiiHook::ShowBend(bool shown) {
    // Does nothing without an instance or a bend part, so Stop, Disconnect and Serialize can call
    // it whether or not the model has arrived.
    FModelInstance* instance = GetModelInstance();
    FModelInstance::Part* part = instance && m_BendPart >= 0 ? instance->GetPart(0, m_BendPart) : nullptr;
    if (!part) return;
    if (shown) {
        part->RaisePartFlags(FModel::PART_VISIBLE);
    } else {
        part->ClearPartFlags(FModel::PART_VISIBLE);
    }
}

void ZBWiiHook::DressColor() {
    // EventJobDone calls this as well as the setters, so a colour chosen before the model was
    // there is put on once it is.
    const int32_t mesh = Model ? Model->FindPart(0, FName("HookMesh")) : -1;
    if (mesh >= 0) UpdateColorShader(m_Color, mesh);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiHook::Start() {
    ZBWiiPart::Start();
    // Without a rope there is nothing to let go of in this run.
    m_Released = GetConnectSlotPart(m_RopeSlot) ? 0 : 1;
}

void ZBWiiHook::Stop() {
    // Cleared whatever the run did, so a hook that began without a rope also stops counting as
    // released until the next Start.
    m_Released = 0;
    ShowBend(true);
    ZBWiiPart::Stop();
}

void ZBWiiHook::InteractionStart(const Interactive& interactive) {
    // Tested before the base is called, so a released hook does not enter the interaction at all.
    if (IsBroken()) return;
    ZBWiiPart::InteractionStart(interactive);
    if (FEventManager* events = GetEventManager()) {
        events->AddEventHandler(zbwiihook::SpecialDownName(), this, static_cast<FObject::HANDLER>(&ZBWiiHook::SpecialDown));
    }
    // From here on the returns skip just the cursor change. The button handler is already added,
    // so the hook can be operated without a known user.
    if (interactive.UserIndex < 0) return;
    FUserManager* users = FtGetUserManager();
    if (!users) return;
    // The lock is held while the index is checked against the user count and the user's data is
    // read, so the list cannot change between the two.
    FLocked lock(users);
    FUser* user = interactive.UserIndex < users->GetUserCount() ? users->GetUser(interactive.UserIndex) : nullptr;
    FObject* data = user ? user->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    if (ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor()) {
        cursor->SetMotionCursorType(ZBWiiMotionCursor::TYPE_GRAB_TOO);
    }
}

void ZBWiiHook::InteractionStop() {
    // There is no test for a released hook here, because LetGo may have released it in the middle
    // of the interaction. The handler must come off all the same, with the same name, receiver and
    // method it was added with.
    if (FEventManager* events = GetEventManager()) {
        events->RemoveEventHandler(zbwiihook::SpecialDownName(), this,
                                   static_cast<FObject::HANDLER>(&ZBWiiHook::SpecialDown));
    }
    ZBWiiPart::InteractionStop();
}

void ZBWiiHook::InteractionDirectStart(const Interactive& interactive) {
    if (IsBroken()) return;
    ZBWiiPart::InteractionDirectStart(interactive);
    LetGo();
}

void ZBWiiHook::SpecialDown(FObject*, void* arguments) {
    // The event alone is not enough: FromOperator must accept its arguments for this hook before
    // the rope is let go.
    if (ZBWiiDragTurn::FromOperator(this, arguments)) LetGo();
}

void ZBWiiHook::LetGo() {
    // Once the hook has let go, its slot has no partner, so a second call ends at the test below.
    ZBWiiPart* partner = GetConnectSlotPart(m_RopeSlot);
    if (!partner || !partner->IsKindOf(ZBWiiRope::StaticGetClass())) return;
    ZBWiiRope* rope = static_cast<ZBWiiRope*>(partner);
    // Held: the slots below hold the only references between the two.
    rope->AddRef();
    ShowBend(false);
    // Called while the slots on both sides still name each other; they are freed afterwards.
    rope->CutRope(this);
    // The rope's end is freed on its side without its Disconnect: it keeps
    // counting both ends and stays drawn whole for the rest of the run.
    for (int i = 0; i < rope->GetConnectSlotCount(); i++) {
        // Looks for the rope's slot that names this hook, since the rope may have it at either
        // end. The search ends at the first match.
        if (rope->GetConnectSlotPart(i) != this) continue;
        if (rope->GetConnectSlot(i)->State == SLOT_CONNECTED) rope->ConnectSlot(i, nullptr, -1, SLOT_FREE);
        break;
    }
    // This reaches FreeSlot, which drops the hook's reference to the rope. The reference taken
    // above keeps the rope valid until the last line.
    Disconnect(m_RopeSlot);
    m_Released = 1;
    // The rope may be gone after this call, so nothing may use it below.
    rope->Release();
}

// ---- slots ---------------------------------------------------------------------------

void ZBWiiHook::FreeSlot(int slot) {
    // This check comes before m_ConnectSlots is indexed. A slot that is not connected is left
    // alone, which makes a repeated call harmless to the reference count.
    const ConnectSlotData* data = GetConnectSlot(slot);
    if (!data || data->State != SLOT_CONNECTED) return;
    // The partner is copied out and the slot emptied before Release, so if that call destroys the
    // partner, the slot no longer points at it.
    ZBWiiPart* partner = m_ConnectSlots[slot].Partner;
    m_ConnectSlots[slot].Partner = nullptr;
    m_ConnectSlots[slot].State = SLOT_FREE;
    m_ConnectSlots[slot].PartnerTag = -1;
    if (partner) partner->Release();
}

int ZBWiiHook::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    if (!partner) return 0;
    // The partner's slot index and tag are recorded with the partner before CheckLoose runs, so
    // that call sees the finished connection.
    SetConnectSlotPartSlot(slot, partnerSlot);
    ConnectSlot(slot, partner, partner->GetConnectSlotTagID(partnerSlot), state);
    m_Released = 0;
    CheckLoose();
    ShowBend(true);
    return 1;
}

int ZBWiiHook::Disconnect(int slot) {
    // The base goes first. FreeSlot then lets go of whatever is still connected, and does nothing
    // if the base has already freed the slot.
    ZBWiiPart::Disconnect(slot);
    FreeSlot(slot);
    m_Released = 1;
    ShowBend(false);
    return 1;
}

void ZBWiiHook::Loose(int loose) {
    ZBWiiPart::Loose(loose);
    // Only loosening is passed on. Fixing the hook, or a base that refused to loosen it, leaves
    // the rope untouched.
    if (!loose || !IsLoose()) return;
    const FName rope = zbwiihook::SlotName();
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = GetConnectSlotSystem(i) == rope ? GetConnectSlotPart(i) : nullptr;
        if (!partner) continue;
        partner->Loose(1);
        // A rope that cannot be loose keeps the hook fixed.
        if (!partner->IsLoose()) {
            // Takes back the Loose(1) from the top of the method. For example, with a rope that
            // stays fixed, the hook goes from fixed to loose and back to fixed within this one
            // call.
            ZBWiiPart::Loose(0);
            break;
        }
    }
}

void ZBWiiHook::Show(int show) {
    ZBWiiPart::Show(show);
    // Showing the hook does not show the rope; just hiding is passed on.
    if (show) return;
    const FName rope = zbwiihook::SlotName();
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = GetConnectSlotSystem(i) == rope ? GetConnectSlotPart(i) : nullptr;
        if (!partner) continue;
        // Hiding the rope lets both of its ends go.
        partner->AddRef();
        // The extra reference covers the case where hiding the rope makes the hook drop its own.
        // FreeSlot then finds the slot either connected or already free, and copes with both.
        partner->Show(0);
        partner->Release();
        FreeSlot(i);
    }
}

void ZBWiiHook::Destroyed() {
    // The rope is looked up through the slot, so it has to be destroyed before the slots are
    // disconnected.
    if (ZBWiiPart* rope = GetConnectSlotPart(m_RopeSlot)) rope->Destroy(0);
    DisconnectSlotsNamed(zbwiihook::SlotName());
    ZBWiiPart::Destroyed();
}

// ---- settings and the record ---------------------------------------------------------

void ZBWiiHook::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        Loose(value.Value != 0 ? 1 : 0);
    } else if (name == FName("Color")) {
        // The reduced value is stored, so GetCustomizeValue may return a different number from the
        // one passed in.
        m_Color = ZBWiiPartBehaviours::ReduceColor(value.Value);
        DressColor();
    } else if (name == FName("InteractiveID")) {
        SetPartInteractiveFlags(uint32_t(value.Value));
    }
}

int32_t ZBWiiHook::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_Color;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

int ZBWiiHook::Import(FArchive* archive) {
    // The result is 1 on each path, so a caller learns of a failed read from the archive and not
    // from here.
    ZBWiiPart::Import(archive);
    if (!archive || archive->IsFailed()) return 1;
    uint8_t byte = 0;
    *archive >> byte;
    // A tail cut short leaves the hook as it was.
    if (archive->IsFailed()) return 1;
    // A byte of 0x43, for example, passes 4 to ReduceColor and sets the interactive flags to 3.
    m_Color = ZBWiiPartBehaviours::ReduceColor(int32_t(byte >> 4));
    SetPartInteractiveFlags(byte & 0xFu);
    DressColor();
    return 1;
}

int ZBWiiHook::Export(FArchive* archive) {
    ZBWiiPart::Export(archive);
    if (!archive) return 1;
    // The packed byte has to match the split in Import, with the colour above the four player
    // bits.
    uint8_t byte = uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_Color, GetPartInteractiveFlags()));
    *archive << byte;
    return 1;
}

void ZBWiiHook::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << m_RopeSlot;
        return;
    }
    if (archive.IsFailed()) return;
    // Read into a local first, so a failed read leaves both the slot index and the released state
    // as they were.
    int32_t slot = -1;
    archive >> slot;
    if (archive.IsFailed()) return;
    // Only a slot the hook has is taken.
    if (slot >= -1 && slot < GetConnectSlotCount()) m_RopeSlot = slot;
    // A hook destroyed during the run let go of its rope and had no Stop:
    // brought back, it holds again and is drawn as Stop leaves a hook.
    m_Released = 0;
    ShowBend(true);
}
