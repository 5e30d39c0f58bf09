/*
 * A ball part that can be dragged and that sounds on impact, made mostly by forwarding each event
 * to ZBWiiPartBehaviours together with the class's row of constants. The constructor queues the
 * model, description and sound; EventJobDone then adds the laser mirror and the outputs.
 * DragStart, the interaction calls and CursorChange all receive m_DragTarget by pointer, and Tick
 * hands its value to the pull. m_InfoOutTag is -1 until the build has looked it up, and connecting
 * and importing both pass it on.
 */
#include "game/parts/zbwiipinball.h"

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/sound/sample.h"
#include "game/systems/zbwiisystemvalue.h"

FIMPLEMENT_CLASS(ZBWiiPinball, ZBWiiPart)

namespace zbwiipinball {
// Entity flags the ball starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Contacts reported; the device's starting shift of a loose body's x.
constexpr uint32_t kPhysicsFlags = FEntity::PHYSICS_CONTACTS | FEntity::PHYSICS_DEVICE_0x80;
constexpr float kDamping = 0.2f;
// The ball's collision shape, which reflects beams, on its only body.
constexpr int32_t kMirrorBone = -1;
constexpr int32_t kMirrorShape = 0;
}  // namespace zbwiipinball

const ZBWiiPartBehaviours::ClassConstants& ZBWiiPinball::Constants() {
    // Looked up on the first call and kept for all later ones. The result is dereferenced without
    // a test, so the table must hold a row under exactly this name.
    static const ZBWiiPartBehaviours::ClassConstants* row = ZBWiiPartBehaviours::Find("ZBWiiPinball");
    return *row;
}

ZBWiiPinball::ZBWiiPinball()
    : m_pLaserValue(nullptr), m_pLaserMirror(nullptr), m_InfoOutTag(-1), m_DragTarget(0.0f, 0.0f, 0.0f) {
    using namespace zbwiipinball;
    // The flags and settings come before QueueJob at the end, so they are in place whenever the
    // completion arrives.
    Flags &= ~kDrawnAndTicked;
    PhysicsFlags |= kPhysicsFlags;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    SetDamping(kDamping, kDamping);
    m_InflateFactor = EDITOR_INFLATE_FACTOR;
    m_Highlight.Scale = FVector3(0.5f, 0.5f, 1.0f);
    // No colour shaders: the ball is drawn with its model's own.
    const JobEntry entries[] = {
        {"Pinball", "PinballModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "PinballDesc", &m_pDescription, nullptr},
        {"Pinball", Constants().SoundName, reinterpret_cast<FObject**>(&m_BounceSample.Sound), FSample::StaticGetClass()},
    };
    // The count follows from the array, three entries here, so a further resource needs only a
    // further row. The entries hold addresses of members, which the loader fills in later.
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiPinball::~ZBWiiPinball() {
    FtSafeRelease(m_BounceSample.Sound);
    // These releases drop the ball's own references; the mirror goes before the value it was added
    // to.
    if (m_pLaserMirror) m_pLaserMirror->Release();
    m_pLaserMirror = nullptr;
    FtSafeRelease(m_pLaserValue);
}

ZBWiiPartBehaviours::Handlers ZBWiiPinball::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    // The cast to the base class's handler type holds as long as the handler is called on a
    // ZBWiiPinball. Start and stop of an interaction both build their handlers here, so they name
    // the same method.
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiPinball::CursorChange);
    return handlers;
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiPinball::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiPinball::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiPinball::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiPinball::Stop() { ZBWiiPart::Stop(); }
void ZBWiiPinball::Show(int show) { ZBWiiPart::Show(show); }
void ZBWiiPinball::RotateTo(float) {}

void ZBWiiPinball::Start() { ZBWiiPartBehaviours::DragStart(this, &m_DragTarget); }

void ZBWiiPinball::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden ball still gets its base tick, but no pull and no update of its voice.
    if (!IsVisible()) return;
    ZBWiiPartBehaviours::DragPull(this, Constants(), m_DragTarget);
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSample);
}

void ZBWiiPinball::Destroyed() {
    // The teardown gets the part and its bounce sample before the base destroys the part.
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_BounceSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiPinball::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_BounceSample, sender, contact);
}

float ZBWiiPinball::GetInflateFactor() const {
    FLevel* level = GetLevel();
    // Only a level that is not being edited gives the larger factor. Without a level the stored
    // one is returned, which starts at 0.2.
    if (level && !level->IsEditor()) return RUN_INFLATE_FACTOR;
    return m_InflateFactor;
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiPinball::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiPinball::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_DragTarget);
}

void ZBWiiPinball::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
}

// ---- settings and connections --------------------------------------------------------

void ZBWiiPinball::Customize(const FName& name, const CustomizeValue& value) {
    // The class's keys leave "Color" out: the ball has no colour to change.
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, nullptr, -1);
}

int32_t ZBWiiPinball::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, 0);
}

int ZBWiiPinball::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state, -1,
                                               m_InfoOutTag);
}

int ZBWiiPinball::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiPinball::Export(FArchive* archive) {
    // The base's record comes first and the tail after it; Import has to read in the same order.
    // The result is that of the tail alone.
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, 0);
}

int ZBWiiPinball::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    return ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, nullptr, -1, -1, m_InfoOutTag);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiPinball::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // The ball builds itself once.
    if (GetLogicValue()) return;
    using namespace zbwiipinball;
    // The laser value and the mirror have null tests of their own besides the logic value test
    // above. If the logic value is still missing at a later completion, neither of them is made
    // twice.
    if (!m_pLaserValue) {
        m_pLaserValue = static_cast<ZBWiiLaserValue*>(
            FObject::StaticConstructObject(ZBWiiLaserValue::StaticGetClass(), this, FName::NONE, FName::NONE, 0));
    }
    // Skipped when no laser value could be constructed, because the mirror is of use only as one
    // of its receiver shapes.
    if (m_pLaserValue && !m_pLaserMirror) {
        m_pLaserMirror = new ZBWiiLaserValue::Mirror();
        m_pLaserMirror->SetBoneID(kMirrorBone);
        m_pLaserMirror->SetShapeID(kMirrorShape);
        m_pLaserValue->AddReceiverShape(m_pLaserMirror);
        m_pLaserMirror->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE | ZBWiiSystemValue::SHAPE_REACHED);
        // Registered last, when the value already has its mirror with bone, shape and flags set.
        AddSystemValue(FName("LaserSystem"), m_pLaserValue);
    }
    // The tag has to be found before BuildOutputs, which takes it. Without a model it stays -1.
    m_InfoOutTag = Model ? Model->FindTag(FName("InfoOut")) : -1;
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), -1, m_InfoOutTag);
}
