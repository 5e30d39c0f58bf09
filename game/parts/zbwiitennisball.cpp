/*
 * Ties a loose ball to the shared part behaviours: the methods mostly pass the ball, its row of
 * constants and its own state to ZBWiiPartBehaviours. Construction queues one load job, and
 * EventJobDone later builds the model instance, outputs and colour from what has arrived. While
 * running, InteractionStart and InteractionStop share a handler set with CursorChange, which is
 * given the drag target that Tick then pulls towards. Export and Import let the base part go
 * first, then handle the ball's own tail.
 */
#include "game/parts/zbwiitennisball.h"

#include "engine/app/model.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/sound/sample.h"

FIMPLEMENT_CLASS(ZBWiiTennisBall, ZBWiiPart)

namespace zbwiitennisball {
// Entity flags the ball starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Contacts reported; the device's starting shift of a loose body's x.
constexpr uint32_t kPhysicsFlags = FEntity::PHYSICS_CONTACTS | FEntity::PHYSICS_DEVICE_0x80;
constexpr float kDamping = 0.5f;
}  // namespace zbwiitennisball

// The row is looked up on the first call and kept for later ones. It is dereferenced unchecked, so
// the table must hold a row under exactly this name.
const ZBWiiPartBehaviours::ClassConstants& ZBWiiTennisBall::Constants() {
    static const ZBWiiPartBehaviours::ClassConstants* row = ZBWiiPartBehaviours::Find("ZBWiiTennisBall");
    return *row;
}

// The colour starts at the row's default so that EventJobDone has a valid index even when no
// setting or record has changed it. The tag stays -1 until the model can be searched.
ZBWiiTennisBall::ZBWiiTennisBall() : m_DragTarget(0.0f, 0.0f, 0.0f), m_ColorIndex(Constants().DefaultColor), m_InfoOutTag(-1) {
    using namespace zbwiitennisball;
    Flags &= ~kDrawnAndTicked;
    PhysicsFlags |= kPhysicsFlags;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    // No rotation step, in keeping with RotateTo, which ignores its angle.
    SetRotationGridSize(0.0f);
    SetDamping(kDamping, kDamping);
    m_Highlight.Scale = FVector3(0.5f, 0.5f, 1.0f);
    // The job is given the address of the sample's sound pointer, so the sound is written straight
    // into this object; the destructor releases it.
    const JobEntry extra[] = {
        {"TennisBall", Constants().SoundName, reinterpret_cast<FObject**>(&m_BounceSample.Sound), FSample::StaticGetClass()},
    };
    QueuePartJob("TennisBall", extra);
}

ZBWiiTennisBall::~ZBWiiTennisBall() { FtSafeRelease(m_BounceSample.Sound); }

// Start and stop of a drag both take their handlers from here, so that the two name the same set.
ZBWiiPartBehaviours::Handlers ZBWiiTennisBall::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiTennisBall::CursorChange);
    return handlers;
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiTennisBall::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiTennisBall::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiTennisBall::Stop() { ZBWiiPart::Stop(); }
void ZBWiiTennisBall::Show(int show) { ZBWiiPart::Show(show); }
void ZBWiiTennisBall::RotateTo(float) {}

// The base goes first, then the turn is applied to the spawned ball.
void ZBWiiTennisBall::Spawned() {
    ZBWiiPart::Spawned();
    ZBWiiPartBehaviours::RandomModelOrientation(this);
}

void ZBWiiTennisBall::Start() { ZBWiiPartBehaviours::DragStart(this, &m_DragTarget); }

void ZBWiiTennisBall::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden ball still gets the base tick, but no pull and no voice update.
    if (!IsVisible()) return;
    ZBWiiPartBehaviours::DragPull(this, Constants(), m_DragTarget);
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSample);
}

// The shared teardown needs the ball's sample and constants, so it runs before the base part's own
// destruction.
void ZBWiiTennisBall::Destroyed() {
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_BounceSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiTennisBall::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_BounceSample, sender, contact);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiTennisBall::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiTennisBall::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_DragTarget);
}

void ZBWiiTennisBall::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
}

// ---- settings and connections --------------------------------------------------------

void ZBWiiTennisBall::Customize(const FName& name, const CustomizeValue& value) {
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_ColorIndex, 0);
}

int32_t ZBWiiTennisBall::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

int ZBWiiTennisBall::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The -1 fills the place of a tag the ball does not have; its one tag is that of "InfoOut".
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state, -1,
                                               m_InfoOutTag);
}

int ZBWiiTennisBall::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiTennisBall::Export(FArchive* archive) {
    // Import reads in this same order, base part and then tail, so a change to one must be made in
    // the other.
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_ColorIndex);
}

int ZBWiiTennisBall::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    // The tag is passed by value: before EventJobDone has searched the model it is still -1.
    return ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_ColorIndex, 0, -1, m_InfoOutTag);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiTennisBall::EventJobDone(FObject* sender, void* arguments) {
    // The logic value doubles as the mark that the build is done, so a repeated event stops at the
    // test below.
    ZBWiiPart::EventJobDone(sender, arguments);
    // The ball builds itself once.
    if (GetLogicValue()) return;
    ZBWiiPartBehaviours::BuildModelInstance(this);
    // Found before BuildOutputs, which needs it. Without a model the tag is -1.
    m_InfoOutTag = Model ? Model->FindTag(FName("InfoOut")) : -1;
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), -1, m_InfoOutTag);
    // Applied last, once the instance exists, so a colour chosen before loading finished shows up
    // here.
    UpdateColorShader(m_ColorIndex, 0);
}
