/*
 * Turns overlaps with the cage's sensor into a logic signal. Trigger records keep a counted list
 * of the parts inside, Start gathers a second list of watched parts through the info wires, and a
 * visible Tick compares the two and sets the output anew. EventJobDone has to run before this is
 * useful, since it makes the slots, the logic value and the wind points that Start and Tick work
 * on. Dragging, wiring, colour and the level record go through shared helpers, which get the
 * class's constants and the cage's own members to read or fill.
 */
#include "game/parts/zbwiicage.h"

#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/sound/sample.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/systems/zbwiiwindvalue.h"

FIMPLEMENT_CLASS(ZBWiiCage, ZBWiiPart)

namespace zbwiicage {
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kPhysicsFlags = FEntity::PHYSICS_CONTACTS | FEntity::PHYSICS_TRIGGER;
constexpr float kDamping = 0.1f;
const char* const kWindTags[ZBWiiCage::WIND_POINTS] = {"Wind1", "Wind2"};
// Trigger records: the overlap lasts, or it ends.
constexpr uint32_t kOverlapLasts = 2;
constexpr uint32_t kOverlapEnds = 3;
}  // namespace zbwiicage

const ZBWiiPartBehaviours::ClassConstants& ZBWiiCage::Constants() {
    // The lookup runs once, on the first call, and its result is kept. The table must hold a row
    // under this name, because the result is dereferenced straight away.
    static const ZBWiiPartBehaviours::ClassConstants* row = ZBWiiPartBehaviours::Find("ZBWiiCage");
    return *row;
}

ZBWiiCage::ZBWiiCage()
    : m_RopeSlot(-1), m_DragTarget(0.0f, 0.0f, 0.0f), m_ColorIndex(Constants().DefaultColor), m_InfoInTag(-1),
      m_InfoOutTag(-1), m_LogicOutTag(-1), m_pWindValue(nullptr) {
    using namespace zbwiicage;
    // The points are made much later, in EventJobDone, so a cage destroyed before that must find
    // null here when the destructor releases them.
    for (int i = 0; i < WIND_POINTS; i++) {
        m_WindTags[i] = -1;
        m_apWindReceivers[i] = nullptr;
    }
    m_apWatched.SetGrow(1);
    m_apInside.SetGrow(1);
    Flags &= ~kReady;
    PhysicsFlags |= kPhysicsFlags;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(kDamping, kDamping);
    m_InflateFactor = 0.2f;
    m_Highlight.Offset = FVector3(0.0f, 0.45f, 0.0f);
    m_Highlight.Scale = FVector3(0.9f, 0.9f, 1.0f);
    // The job gets the address of the sound pointer and the class expected there, so the sample
    // arrives directly in the member that the destructor releases.
    const JobEntry extra[] = {
        {"Cage", Constants().SoundName, reinterpret_cast<FObject**>(&m_BounceSample.Sound), FSample::StaticGetClass()},
    };
    QueuePartJob("Cage", extra);
}

ZBWiiCage::~ZBWiiCage() {
    EmptyList(m_apWatched);
    EmptyList(m_apInside);
    FtSafeRelease(m_BounceSample.Sound);
    for (ZBWiiSystemValue::PointShape*& point : m_apWindReceivers) FtSafeRelease(point);
    FtSafeRelease(m_pWindValue);
}

// Start and stop of an interaction both ask here, so the handler taken off is the same one that
// was put on.
ZBWiiPartBehaviours::Handlers ZBWiiCage::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiCage::CursorChange);
    return handlers;
}

// Entries were given a reference when they were listed, so they are released before the pointers
// are dropped.
void ZBWiiCage::EmptyList(FTArray<ZBWiiPart*>& list) {
    for (int i = 0; i < list.GetCount(); i++) {
        if (list[i]) list[i]->Release();
    }
    list.Empty(0);
}

bool ZBWiiCage::Listed(const FTArray<ZBWiiPart*>& list, const ZBWiiPart* part) {
    for (int i = 0; i < list.GetCount(); i++) {
        if (list[i] == part) return true;
    }
    return false;
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiCage::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << m_RopeSlot;
        return;
    }
    if (archive.IsFailed()) return;
    // Read into a local first, so a failed read leaves the present slot alone. The bound is the
    // slot count after the base has loaded: with four slots, -1 to 3 are taken and 4 is ignored.
    int32_t slot = -1;
    archive >> slot;
    if (archive.IsFailed()) return;
    // Only a slot the cage has is taken.
    if (slot >= -1 && slot < GetConnectSlotCount()) m_RopeSlot = slot;
}

void ZBWiiCage::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiCage::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiCage::SuckedIn() {}
void ZBWiiCage::Show(int show) { ZBWiiPartBehaviours::RopeShow(this, show); }
void ZBWiiCage::Loose(int loose) { ZBWiiPartBehaviours::RopeLoose(this, loose); }

void ZBWiiCage::Start() {
    ZBWiiPartBehaviours::DragStart(this, &m_DragTarget);
    // A second start without a stop between would otherwise list the same parts again and hold
    // extra references.
    EmptyList(m_apWatched);
    const FName info("Info");
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        if (GetConnectSlotType(i) != uint32_t(SLOT_SOCKET) || GetConnectSlotSystem(i) != info) continue;
        ZBWiiPart* partner = GetConnectSlotPart(i);
        if (!partner || !partner->IsKindOf(ZBWiiLogicWire::StaticGetClass())) continue;
        // The wire's far end is the part watched.
        for (int end = 0; end < 2; end++) {
            // One end of the wire is the cage itself and is skipped, as is an open end. A part
            // reached over two wires is listed twice with two references, which EmptyList gives
            // back one by one.
            ZBWiiPart* watched = partner->GetConnectSlotPart(end);
            if (!watched || watched == this) continue;
            watched->AddRef();
            m_apWatched.PushBack(watched);
        }
    }
}

void ZBWiiCage::Stop() {
    EmptyList(m_apWatched);
    EmptyList(m_apInside);
    ZBWiiPartBehaviours::ClearLogicPulse(this, this);
    ZBWiiPart::Stop();
}

bool ZBWiiCage::OutputHigh() const {
    // One watched part inside is enough. Watching A and B with B and C inside gives true; with C
    // alone inside it gives false. With nothing watched, C alone gives true.
    if (m_apWatched.GetCount() == 0) return m_apInside.GetCount() > 0;
    for (int i = 0; i < m_apWatched.GetCount(); i++) {
        if (Listed(m_apInside, m_apWatched[i])) return true;
    }
    return false;
}

void ZBWiiCage::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    // The output is worked out afresh: low first, then high if the condition still holds. Without
    // the clearing it would stay high after the last part had left. The mask keeps the low four
    // player bits, so 0x13 would pass on 0x3.
    ZBWiiPartBehaviours::ClearLogicPulse(this, this);
    // The players of the last operation: none until a player operates the cage.
    if (OutputHigh()) ZBWiiPartBehaviours::RaiseLogicPulse(this, GetInteractive().PlayerBit & 0xF);
    ZBWiiPartBehaviours::DragPull(this, Constants(), m_DragTarget);
    ZBWiiPartBehaviours::UpdateWindReceivers(this, m_apWindReceivers, m_WindTags, WIND_POINTS);
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSample);
}

void ZBWiiCage::Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) {
    using namespace zbwiicage;
    ZBWiiPart::Trigger(sender, trigger);
    if (!trigger || !trigger->pOther || !trigger->pOther->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    ZBWiiPart* part = static_cast<ZBWiiPart*>(trigger->pOther);
    if (trigger->State == kOverlapLasts) {
        // A lasting overlap can be reported step after step. This test keeps a part to one entry
        // and one reference, which the single removal below relies on.
        if (Listed(m_apInside, part)) return;
        part->AddRef();
        m_apInside.PushBack(part);
    } else if (trigger->State == kOverlapEnds) {
        // The reference is released only if the part was found, so an ending overlap that was
        // never listed gives back nothing. The loop stops after the removal, as the indices have
        // shifted and no second entry exists.
        for (int i = 0; i < m_apInside.GetCount(); i++) {
            if (m_apInside[i] != part) continue;
            m_apInside.Remove(i);
            part->Release();
            break;
        }
    }
}

void ZBWiiCage::Destroyed() {
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_BounceSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiCage::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_BounceSample, sender, contact);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiCage::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiCage::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_DragTarget);
}

void ZBWiiCage::CursorChange(FObject*, void* arguments) {
    // Stores where the pointer wants the cage; the pull itself happens in Tick through DragPull.
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
}

// ---- settings and connections --------------------------------------------------------

void ZBWiiCage::UpdateModelInstance() { UpdateColorShader(m_ColorIndex, 0); }

void ZBWiiCage::Customize(const FName& name, const CustomizeValue& value) {
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_ColorIndex, 0);
}

int32_t ZBWiiCage::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

int ZBWiiCage::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The tags found at build time are passed along so that slots added while wiring sit at the
    // right places on the model.
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state,
                                               m_LogicOutTag, m_InfoOutTag, m_InfoInTag);
}

int ZBWiiCage::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiCage::Export(FArchive* archive) {
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_ColorIndex);
}

int ZBWiiCage::Import(FArchive* archive) {
    // The base's data comes first and the tail after it, in the order Export writes them.
    ZBWiiPart::Import(archive);
    return ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_ColorIndex, 0, m_LogicOutTag,
                                           m_InfoOutTag, m_InfoInTag);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiCage::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // The cage builds itself once.
    if (GetLogicValue()) return;
    ZBWiiPartBehaviours::BuildModelInstance(this);
    const FName rope("Rope");
    // Comes before the outputs are built, so that a new rope slot precedes theirs. An index
    // restored by Serialize is not negative and prevents a second rope slot.
    if (m_RopeSlot < 0) m_RopeSlot = AddConnectSlot(SLOT_SOCKET, Model ? Model->FindTag(rope) : -1, rope, -1);
    m_LogicOutTag = Model ? Model->FindTag(FName("LogicOut")) : -1;
    m_InfoOutTag = Model ? Model->FindTag(FName("InfoOut")) : -1;
    m_InfoInTag = Model ? Model->FindTag(FName("InfoIn")) : -1;
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), m_LogicOutTag, m_InfoOutTag, m_InfoInTag);
    FtSafeRelease(m_pWindValue);
    // Fills both arrays: the points that Tick moves and the tags it moves them to. The returned
    // value is held until the destructor or a further build releases it.
    m_pWindValue = ZBWiiPartBehaviours::BuildWindReceivers(this, zbwiicage::kWindTags, WIND_POINTS,
                                                           m_apWindReceivers, m_WindTags);
    UpdateModelInstance();
}
