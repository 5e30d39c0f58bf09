/*
 * Draws a wire between two parts and picks its look from its kind and its signal. Connect and
 * Disconnect keep the slots, the count of attached ends and the wire type in step;
 * UpdateModelInstance turns that state into a shader and visible markers, then calls ComputeWire,
 * which stretches and turns the strip between the ends. Tick watches the SIGNAL_HIGH flag of the
 * wire's shape for a change of display. An end without a partner lies at m_FreeEnd, which the
 * cursor moves. EventJobDone has to run before a connection, since it creates the two slots.
 */
#include "game/parts/zbwiilogicwire.h"

#include <cmath>
#include <cstring>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/render/wiishader.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiiuserdata.h"

FIMPLEMENT_CLASS(ZBWiiLogicWire, ZBWiiPart)

namespace zbwiilogicwire {
constexpr float kPi = 3.14159265358979f;
// Entity flags the wire starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = 0x100000 | 0x200000;
// The renderer calls PreDraw; the level ticks the wire under its lock.
constexpr uint32_t kPreDraw = 0x400;
// The model part flag that makes a part drawn.
constexpr uint32_t kPartDrawn = FModel::PART_VISIBLE;
// The billboards' offsets along x from the middle of the wire.
constexpr float kBillboardShift[3] = {-0.25f, -0.125f, 0.125f};
// In the same order as kBillboardShift: the name, the part index, the shader instance and the
// offset of a billboard share one index.
const char* const kBillboardNames[3] = {"BillBoard0", "BillBoard1", "BillBoard2"};
// Names are made afresh: a name kept across engine runs would not survive
// the name table's reset.
FName SystemName() { return FName("LogicSystem"); }
// Both ends carry this one name, so Destroyed lets go of both with a single call.
FName SlotName() { return FName("LogicWire"); }
bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// The instance part, or null.
FModelInstance::Part* InstancePart(FModelInstance* instance, int32_t index) {
    // A negative index stands for a part the model does not have. Callers can pass one on without
    // a test of their own.
    return instance && index >= 0 ? instance->GetPart(0, index) : nullptr;
}
// The instance part's transform when the instance keeps one.
void SetPartTransform(FModelInstance* instance, int32_t index, const FMatrix4& transform) {
    // The cast to SimplePart below holds just for parts of a simple instance, so other kinds are
    // left alone.
    if (!instance || !instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) return;
    if (FModelInstance::Part* part = InstancePart(instance, index)) {
        static_cast<FSimpleModelInstance::SimplePart*>(part)->SetTransform(transform);
    }
}
FWiiShaderInstance* WiiInstance(FModelInstance::Part* part) {
    FShaderInstance* instance = part ? part->GetShaderInstance() : nullptr;
    return instance && instance->IsKindOf(FWiiShaderInstance::StaticGetClass())
               ? static_cast<FWiiShaderInstance*>(instance)
               : nullptr;
}
// Null for a shader of another class as well as for a null shader.
FWiiShader* WiiShader(FShader* shader) {
    return shader && shader->IsKindOf(FWiiShader::StaticGetClass()) ? static_cast<FWiiShader*>(shader) : nullptr;
}
// Whether the name of the partner's tag at that end begins with "Info".
bool OnInfoTag(const ZBWiiPart* partner, int32_t tag) {
    // A partner without a tag at that end does not make an info wire.
    if (!partner || tag < 0) return false;
    const FName name = partner->GetTagName(tag);
    if (name == FName::NONE) return false;
    const char* text = static_cast<const char*>(name);
    // Compares four characters with regard to case: "InfoIn" matches, "LogicOut" and "infoIn" do
    // not.
    return text && std::strncmp(text, "Info", 4) == 0;
}
bool IsProducer(const ZBWiiPart* part) { return ZBWiiClassLookup::IsA(part, ZBWiiClassLookup::LOGIC_PRODUCER); }
// Needs a part that is not null. Connect calls it once both ends are counted, and Disconnect after
// testing both.
bool IsStatic(const ZBWiiPart* part) { return (part->GetEntityFlags() & FEntity::FLAG_STATIC) != 0; }
}  // namespace zbwiilogicwire

ZBWiiLogicWire::ZBWiiLogicWire()
    : m_DisplayState(DISPLAY_OFF),
      m_WireType(WIRE_LOGIC),
      m_ArrowPart(-1),
      m_WirePart(-1),
      m_aBillboardParts{0, 0, 0},
      m_apBillboardShaders{nullptr, nullptr, nullptr},
      m_FreeEnd(0.0f, 0.0f, 0.0f),
      m_OutputSlot(-1),
      m_InputSlot(-1),
      m_AttachedEnds(0),
      m_pLogicValue(nullptr),
      m_pWireShape(nullptr) {
    using namespace zbwiilogicwire;
    // The wire starts undrawn and unticked; kPreDraw lets PreDraw refresh it in the editor.
    Flags &= ~kDrawnAndTicked;
    Flags |= kPreDraw;
    m_PartFlags &= ~uint32_t(PART_HIGHLIGHT_ALWAYS);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 10.0f);
    m_Highlight.Scale = FVector3(0.0f, 0.0f, 0.0f);
    // Slots 0, 1 and 3 of m_apColorShaders are the on, off and info shaders, the same indices
    // UpdateModelInstance uses. Slot 2 is not asked for.
    const JobEntry entries[] = {
        {"LogicWire", "LogicWireModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "LogicWireDesc", &m_pDescription, nullptr},
        {"LogicWire", "LogicWireOnShader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), FShader::StaticGetClass()},
        {"LogicWire", "LogicWireOffShader", reinterpret_cast<FObject**>(&m_apColorShaders[1]),
         FShader::StaticGetClass()},
        {"LogicWire", "LogicWireInfoShader", reinterpret_cast<FObject**>(&m_apColorShaders[3]),
         FShader::StaticGetClass()},
    };
    // The count is written out by hand and must follow the entries above.
    QueueJob(entries, 5);
}

// Gives back the references the wire took in EventJobDone; a wire whose job was not done has null
// pointers here.
ZBWiiLogicWire::~ZBWiiLogicWire() {
    FtSafeRelease(m_pWireShape);
    FtSafeRelease(m_pLogicValue);
    for (FWiiShaderInstance*& instance : m_apBillboardShaders) FtSafeRelease(instance);
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiLogicWire::EventJobDone(FObject*, void*) {
    using namespace zbwiilogicwire;
    // The test keeps a second call from adding the slots again. KeepsTemplate reads a wire's ends
    // as slots 0 and 1, so it relies on these two coming first.
    if (m_OutputSlot < 0) {
        m_OutputSlot = AddConnectSlot(SLOT_SOCKET, -1, SlotName(), -1);
        m_InputSlot = AddConnectSlot(SLOT_PLUG, -1, SlotName(), -1);
    }
    if (Model) {
        FSimpleModelInstance* instance = static_cast<FSimpleModelInstance*>(
            FObject::StaticConstructObject(FSimpleModelInstance::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        if (instance) {
            instance->Init(Model);
            SetModelInstance(instance);
            // Drops the creation reference; the wire goes on using the instance through
            // m_pModelInstance.
            instance->Release();
        }
        // Part 0 gets a shader instance of its own, so that ComputeWire can scale this strip
        // without changing other wires.
        if (FModelInstance::Part* part = InstancePart(m_pModelInstance, 0)) {
            FWiiShaderInstance* shader = static_cast<FWiiShaderInstance*>(FObject::StaticConstructObject(
                FWiiShaderInstance::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
            part->SetShaderInstance(shader);
            FtSafeRelease(shader);
        }
        // The indices are looked up once and kept, because ComputeWire needs them on each refresh.
        m_ArrowPart = Model->FindPart(0, FName("Arrow"));
        m_WirePart = Model->FindPart(0, FName("Wire"));
        for (int i = 0; i < 3; i++) m_aBillboardParts[i] = Model->FindPart(0, FName(kBillboardNames[i]));
    } else {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Logic wire \"%hs\": no model \"LogicWireModel\"; drawn as nothing.\n",
               static_cast<const char*>(GetName()));
        // With -1 in place, later calls that show or move these parts find no instance part and do
        // nothing.
        m_ArrowPart = m_WirePart = -1;
        for (int32_t& part : m_aBillboardParts) part = -1;
    }
    for (int i = 0; i < 3; i++) {
        // A billboard that already has its instance from an earlier call is kept as it is.
        if (m_apBillboardShaders[i]) continue;
        m_apBillboardShaders[i] = static_cast<FWiiShaderInstance*>(
            FObject::StaticConstructObject(FWiiShaderInstance::StaticGetClass(), this, FName::NONE, FName::NONE, 0));
        FModelInstance::Part* part = InstancePart(m_pModelInstance, m_aBillboardParts[i]);
        const FModel::ModelPart* modelPart = Model ? Model->GetPart(0, m_aBillboardParts[i]) : nullptr;
        if (part && m_apBillboardShaders[i]) {
            m_apBillboardShaders[i]->Init(WiiShader(modelPart ? modelPart->GetShader() : nullptr));
            // The wire keeps its own pointer besides the part's, since ComputeWire shifts the
            // digits through it.
            part->SetShaderInstance(m_apBillboardShaders[i]);
        }
    }
    // Needs the part indices and shader instances from above, and gives the wire its first look.
    UpdateModelInstance();
    // Made once. The value carries the wire's shape into the logic system, and the shape's flags
    // later tell Tick whether the signal is high.
    if (!m_pLogicValue) {
        m_pWireShape = new ZBWiiLogicValue::Wire();
        // A new wire starts inactive and low, in agreement with DISPLAY_OFF from the constructor.
        m_pWireShape->ClearShapeFlags(ZBWiiLogicValue::SIGNAL_ACTIVE | ZBWiiLogicValue::SIGNAL_HIGH);
        m_pLogicValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiLogicValue();
        m_pLogicValue->SetSystemName(SystemName());
        m_pLogicValue->AddSourceShape(m_pWireShape);
        AddSystemValue(SystemName(), m_pLogicValue);
    }
}

void ZBWiiLogicWire::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiLogicWire::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiLogicWire::Start() { ZBWiiPart::Start(); }
void ZBWiiLogicWire::Show(int show) { ZBWiiPart::Show(show); }
void ZBWiiLogicWire::Loose(int) {}
// Position and turn follow from the two ends in ComputeWire, so a move or turn asked for from
// outside is ignored.
void ZBWiiLogicWire::MoveTo(const FVector2&) {}
void ZBWiiLogicWire::RotateTo(float) {}
bool ZBWiiLogicWire::IsLogicPart() const { return true; }

// Switches the look just when the signal has changed, which spares setting up the shader again on
// each tick. The strip itself is placed anew each time, because the joined parts may have moved.
void ZBWiiLogicWire::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // Before the shape exists the signal counts as low.
    const bool high = m_pWireShape && (m_pWireShape->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH);
    if (m_DisplayState == DISPLAY_ON && !high) {
        m_DisplayState = DISPLAY_OFF;
        UpdateModelInstance();
    } else if (m_DisplayState == DISPLAY_OFF && high) {
        m_DisplayState = DISPLAY_ON;
        UpdateModelInstance();
    }
    ComputeWire();
}

void ZBWiiLogicWire::PreDraw(const unsigned long long&) {
    FLevel* level = GetLevel();
    // Lets the wire follow dragged parts and the free end in the editor. In a running level Tick
    // does this.
    if (level && level->IsEditor()) ComputeWire();
}

void ZBWiiLogicWire::Stop() {
    ZBWiiPart::Stop();
    // Puts out a wire that was lit when the run ended. This sets the look and not the signal's
    // flags.
    m_DisplayState = DISPLAY_OFF;
    UpdateModelInstance();
}

void ZBWiiLogicWire::Destroyed() {
    // The slots are let go before the base class tears the part down.
    DisconnectSlotsNamed(zbwiilogicwire::SlotName());
    ZBWiiPart::Destroyed();
}

// ---- connections ---------------------------------------------------------------------

int32_t ZBWiiLogicWire::CountAttached() const {
    int32_t count = 0;
    if (m_OutputSlot >= 0 && GetConnectSlotPart(m_OutputSlot)) count++;
    if (m_InputSlot >= 0 && GetConnectSlotPart(m_InputSlot)) count++;
    return count;
}

int ZBWiiLogicWire::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    using namespace zbwiilogicwire;
    // The test for a negative slot matters before EventJobDone: both members are -1 then, and a
    // slot of -1 would match them.
    if (slot < 0 || (slot != m_OutputSlot && slot != m_InputSlot)) return 0;
    // Refused before anything is changed, so a failed attempt leaves the wire as it was.
    if (!CanConnect(slot, partnerSlot, partner)) return 0;
    // ConnectSlot is given the partner's tag and not its slot. The slot number is stored here as
    // well, because ComputeWire uses it to find which info input the wire arrives at.
    SetConnectSlotPartSlot(slot, partnerSlot);
    ConnectSlot(slot, partner, partner->GetConnectSlotTagID(partnerSlot), state);
    // The count is how many ends have a partner: joining an end that is
    // joined already does not raise it.
    m_AttachedEnds = CountAttached();
    ComputeWire();
    // With one end joined the wire is already drawn, up to m_FreeEnd. Its type waits until both
    // partners are known.
    if (m_AttachedEnds < 2) return 1;
    ZBWiiPart* output = GetConnectSlotPart(m_OutputSlot);
    ZBWiiPart* input = GetConnectSlotPart(m_InputSlot);
    // Set back first, so that an info type left from an earlier connection does not stay on a
    // logic wire. One end on an "Info" tag is enough to change it.
    m_WireType = WIRE_LOGIC;
    if (OnInfoTag(output, GetConnectSlotPartTag(m_OutputSlot)) || OnInfoTag(input, GetConnectSlotPartTag(m_InputSlot))) {
        m_WireType = WIRE_INFO;
    }
    if (m_WireType == WIRE_INFO) {
        // The flag goes to the part opposite the producer. Static parts are passed over, which
        // includes the trigger zone, as it raises FLAG_STATIC in its constructor.
        if (IsProducer(output) && !IsStatic(input)) input->RaisePartFlags(PART_PRODUCER_TEMPLATE);
        if (IsProducer(input) && !IsStatic(output)) output->RaisePartFlags(PART_PRODUCER_TEMPLATE);
    }
    UpdateModelInstance();
    return 1;
}

// Tells Disconnect whether another wire still joins the part to a producer, in which case the
// template flag has to stay. A part with two such wires loses the flag when the second one goes.
bool ZBWiiLogicWire::KeepsTemplate(ZBWiiPart* part) const {
    using namespace zbwiilogicwire;
    FClass* wireClass = ZBWiiLogicWire::StaticGetClass();
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        // Looks only at the part's plugs.
        if (part->GetConnectSlotType(i) != SLOT_PLUG) continue;
        ZBWiiPart* other = part->GetConnectSlotPart(i);
        // The wire being detached no longer counts.
        if (!other || other == this || !other->IsKindOf(wireClass)) continue;
        // Asks both ends of the other wire, since it is not known here which of them the part
        // holds.
        if (IsProducer(other->GetConnectSlotPart(0)) || IsProducer(other->GetConnectSlotPart(1))) return true;
    }
    return false;
}

int ZBWiiLogicWire::Disconnect(int slot) {
    using namespace zbwiilogicwire;
    ZBWiiPart::Disconnect(slot);
    if (slot < 0 || (slot != m_OutputSlot && slot != m_InputSlot)) return 0;
    ZBWiiPart* output = GetConnectSlotPart(m_OutputSlot);
    ZBWiiPart* input = GetConnectSlotPart(m_InputSlot);
    // Done while both partners are still in the slots: once the slot below is cleared, the
    // opposite part can no longer be found from here.
    if (output && input && m_WireType == WIRE_INFO) {
        if (IsProducer(output) && !IsStatic(input) && !KeepsTemplate(input)) {
            input->ClearPartFlags(PART_PRODUCER_TEMPLATE);
        }
        if (IsProducer(input) && !IsStatic(output) && !KeepsTemplate(output)) {
            output->ClearPartFlags(PART_PRODUCER_TEMPLATE);
        }
    }
    const ConnectSlotData* data = GetConnectSlot(slot);
    if (data && data->State == SLOT_CONNECTED) {
        // The pointer is saved, the slot emptied, and the reference released last. The release may
        // destroy the partner, and by then the slot no longer points to it.
        ZBWiiPart* partner = m_ConnectSlots[slot].Partner;
        m_ConnectSlots[slot].Partner = nullptr;
        m_ConnectSlots[slot].State = SLOT_FREE;
        m_ConnectSlots[slot].PartnerTag = -1;
        if (partner) partner->Release();
    }
    // Recounted before ComputeWire, which hides the wire at 0 and otherwise draws the freed end at
    // m_FreeEnd.
    m_AttachedEnds = CountAttached();
    ComputeWire();
    // With no partner left the wire returns to the state of a new one: no markers, logic type,
    // display off.
    if (m_AttachedEnds == 0) {
        ShowMarkers(false);
        m_WireType = WIRE_LOGIC;
        m_DisplayState = DISPLAY_OFF;
        UpdateModelInstance();
    }
    return 1;
}

// Still being connected until both ends have a partner; the list is not filled.
bool ZBWiiLogicWire::IsConnecting(FTArray<ZBWiiPart*>*) { return m_AttachedEnds < 2; }

// Sets no limit: the wanted position is taken over whole. The distance has to be measured first,
// as the old position is overwritten: from (0, 0) to (3, 4) it returns 5.
float ZBWiiLogicWire::GetLimitedPosition(const FVector2& wanted, FVector2* limited, int) {
    if (!limited) return 0.0f;
    const float distance = (wanted - *limited).Magnitude();
    *limited = wanted;
    return distance;
}

void ZBWiiLogicWire::EventCursorChange(FObject*, void* arguments) {
    if (!arguments) return;
    const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
    FObject* data = args->User ? args->User->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    ZBWiiUserData* record = static_cast<ZBWiiUserData*>(data);
    // Reacts just to the pointer of the user who has this wire as the current part, so another
    // user's cursor does not pull its end.
    if (record->GetPartCurrent() != this || args->Name != FName("IMMPointerPosition")) return;
    const FVector2 pointer(args->Vector[0], args->Vector[1]);
    if (!std::isfinite(pointer.x) || !std::isfinite(pointer.y)) return;
    ZBWiiGame* game = GetGame();
    // The user's record serves as a second way to the game when the wire itself has none.
    if (!game) game = record->GetGame();
    if (!game) return;
    const FVector2 world = game->GetWorldFromCursorPos(pointer, FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
    if (!std::isfinite(world.x) || !std::isfinite(world.y)) return;
    // Stores the point and draws nothing; the next ComputeWire uses it. The tests above keep the
    // free end finite.
    m_FreeEnd = FVector3(world.x, world.y, 0.0f);
}

// ---- geometry ------------------------------------------------------------------------

FMatrix4 ZBWiiLogicWire::EndMatrix(int slot) {
    ZBWiiPart* partner = GetConnectSlotPart(slot);
    FMatrix4 out;
    if (!partner) {
        FtMatrixTranslation(&out, m_FreeEnd.x, m_FreeEnd.y, m_FreeEnd.z);
        return out;
    }
    const FMatrix4 world = partner->GetTransform();
    const int32_t tag = GetConnectSlotPartTag(slot);
    // Without a tag the wire ends at the partner's own origin.
    if (tag < 0) return world;
    const FMatrix4 local = partner->GetTagTransform(tag);
    // The tag's place within the part is applied first, then the part's transform in the world.
    // For a trigger zone the tag already includes its size.
    FtMatrixMultiply(&out, &local, &world);
    return out;
}

void ZBWiiLogicWire::ShowInstancePart(int32_t index, bool show) {
    if (FModelInstance::Part* part = zbwiilogicwire::InstancePart(m_pModelInstance, index)) {
        if (show) {
            part->RaisePartFlags(zbwiilogicwire::kPartDrawn);
        } else {
            part->ClearPartFlags(zbwiilogicwire::kPartDrawn);
        }
    }
}

void ZBWiiLogicWire::ShowMarkers(bool show) {
    ShowInstancePart(m_ArrowPart, show);
    for (int32_t part : m_aBillboardParts) ShowInstancePart(part, show);
}

// Places the wire with its origin at the output end, so all its parts are set relative to that
// end. Works the same for a joined and a free end, as EndMatrix covers both.
void ZBWiiLogicWire::ComputeWire() {
    using namespace zbwiilogicwire;
    if (m_AttachedEnds <= 0) {
        // A scale of 0 makes the wire vanish; it is set back to 1 below once an end is joined.
        SetScale(FVector3(0.0f, 0.0f, 0.0f));
        return;
    }
    const FMatrix4 outputEnd = EndMatrix(m_OutputSlot);
    const FMatrix4 inputEnd = EndMatrix(m_InputSlot);
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 p0, p1;
    // Sending the origin through an end's matrix gives that end's world position.
    FtVec3TransformCoord(&p0, &origin, &outputEnd);
    FtVec3TransformCoord(&p1, &origin, &inputEnd);
    // A part placed where no number reaches leaves the wire as it was.
    if (!Finite(p0) || !Finite(p1)) return;
    // The wire is flat: z takes no part in the length or the turn.
    const float dx = p1.x - p0.x;
    const float dy = p1.y - p0.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Ends that meet have no direction: the strip has no length and no turn.
    float angle = 0.0f;
    // The test keeps the divisions below from dividing by 0.
    if (length > 0.0f && std::isfinite(length)) {
        float x = dx / length;
        // Rounding can carry the quotient slightly past 1, where acos has no result.
        x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
        // acos covers half a turn, so the sign of dy picks the half. For dx -3 and dy 4 the length
        // is 5, x is -0.6 and the angle about 2.21; with dy -4 it is 2 pi less that, about 4.07.
        angle = dy / length >= 0.0f ? std::acos(x) : 2.0f * kPi - std::acos(x);
    }
    SetPosition(FVector3(p0.x, p0.y, 0.0f));
    SetScale(FVector3(1.0f, 1.0f, 1.0f));
    FMatrix4 scale, turn, wire;
    FtMatrixScaling(&scale, length, 1.0f, 1.0f);
    FtMatrixRotationZ(&turn, angle);
    // Stretched along x first and turned afterwards. The other way round, the stretch would act on
    // the turned strip and skew it.
    FtMatrixMultiply(&wire, &scale, &turn);
    SetPartTransform(m_pModelInstance, m_WirePart, wire);

    ZBWiiPart* output = GetConnectSlotPart(m_OutputSlot);
    ZBWiiPart* input = GetConnectSlotPart(m_InputSlot);
    if (m_AttachedEnds == 2 && m_WireType == WIRE_INFO && output && input) {
        // The arrowhead lies in the view plane as the disc's model draws it
        // (its point at the origin, pointing along x): turned with the wire
        // and moved to the input end. Turning it about x as well would show
        // it edge on, a block with no point.
        FMatrix4 arrow, move;
        FtMatrixTranslation(&move, dx, dy, 0.0f);
        FtMatrixMultiply(&arrow, &turn, &move);
        SetPartTransform(m_pModelInstance, m_ArrowPart, arrow);
        for (int i = 0; i < 3; i++) {
            FMatrix4 place;
            // Half of dx and dy is the wire's middle. The billboards are moved but not turned, so
            // they stay upright at any angle of the wire.
            FtMatrixTranslation(&place, 0.5f * dx + kBillboardShift[i], 0.5f * dy, 0.0f);
            SetPartTransform(m_pModelInstance, m_aBillboardParts[i], place);
        }
        // ShowMarkers raises all three billboards; the first is hidden again here, on each pass.
        ShowInstancePart(m_aBillboardParts[0], false);
        // A cross cast: ZBWiiLogicBase is a second base beside ZBWiiPart, as in the trigger zone,
        // so a static cast from the part would not compile. A part without that base leaves the
        // digits alone.
        if (const ZBWiiLogicBase* logic = dynamic_cast<const ZBWiiLogicBase*>(input)) {
            const int32_t arrival = GetConnectSlotPartSlot(m_InputSlot);
            for (int i = 0; i < logic->GetInfoInCount(); i++) {
                const ZBWiiLogicValue::Logic* connector = logic->GetInfoIn(i);
                // Finds the info input by the partner's slot that Connect stored. If none matches,
                // the digits keep their last value.
                if (!connector || connector->GetConnectionSlot() != arrival) continue;
                // Numbers start at 1, so the first info input is shown as 1.
                const int n = i + 1;
                const int digits[3] = {n / 100, n / 10, n % 10};
                for (int d = 0; d < 3; d++) {
                    if (m_apBillboardShaders[d]) {
                        m_apBillboardShaders[d]->SetTranslation(0, FVector2(0.0f, float(digits[d]) * DIGIT_STEP));
                    }
                }
                break;
            }
        }
    }
    if (FWiiShaderInstance* strip = WiiInstance(InstancePart(m_pModelInstance, 0))) {
        // The shader's scale grows with the strip's matrix: a wire of length 4 has 4 in both.
        strip->SetScale(0, FVector2(length, 1.0f));
    }
}

// Chooses the look from the wire type, the display state and the number of attached ends. Callers
// change those fields first.
void ZBWiiLogicWire::UpdateModelInstance() {
    using namespace zbwiilogicwire;
    // Hidden first, so a wire that is no longer an info wire with two ends loses its arrow and
    // digits.
    ShowMarkers(false);
    FShader* shader = nullptr;
    if (m_WireType == WIRE_LOGIC) {
        if (m_DisplayState == DISPLAY_ON) shader = m_apColorShaders[0];
        if (m_DisplayState == DISPLAY_OFF) shader = m_apColorShaders[1];
    } else if (m_WireType == WIRE_INFO) {
        shader = m_apColorShaders[3];
        if (m_AttachedEnds == 2) ShowMarkers(true);
    }
    // With no shader loaded for the state, the strip keeps its previous shader and place.
    if (!shader) return;
    if (FModelInstance::Part* part = InstancePart(m_pModelInstance, 0)) {
        // The instance and the part are both given the new shader, so that the two stay in
        // agreement.
        if (FWiiShaderInstance* instance = WiiInstance(part)) instance->Init(WiiShader(shader));
        part->SetShader(shader);
    }
    // Has to follow ShowMarkers, since it hides the first billboard again.
    ComputeWire();
}

// ---- snapshot ------------------------------------------------------------------------

void ZBWiiLogicWire::Serialize(FArchive& archive) {
    // The base class goes first in both directions; its data brings the slots that CountAttached
    // looks at below.
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << m_AttachedEnds << m_WireType;
        return;
    }
    if (archive.IsFailed()) return;
    // Read into locals, so a failed read leaves the count and the type untouched.
    int32_t attached = 0;
    int32_t type = WIRE_LOGIC;
    archive >> attached >> type;
    if (archive.IsFailed()) return;
    // UpdateModelInstance finds no shader for an unknown type, so such a value is replaced before
    // it is stored.
    if (type != WIRE_LOGIC && type != WIRE_INFO) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Logic wire \"%hs\": stored wire type %d read as a logic wire.\n",
               static_cast<const char*>(GetName()), int(type));
        type = WIRE_LOGIC;
    }
    m_WireType = type;
    // The count follows the ends the slots just read have joined, whatever
    // number was stored.
    m_AttachedEnds = CountAttached();
    // Comes last, as the markers depend on both the type and the count just set.
    UpdateModelInstance();
}
