/*
 * Runs a loose ball by passing most events on to the shared ZBWiiPartBehaviours functions,
 * together with the ball's constants row and its own drag target, colour index and tag. The
 * constructor queues one loading job, and EventJobDone builds the model instance and the outputs
 * once that job reports back. Start, CursorChange and InteractionStop hand over the drag target by
 * address, and Tick then pulls the ball with its current value. The colour index travels the same
 * way through Customize, Import and Export.
 */
#include "game/parts/zbwiibowlingball.h"

#include "engine/app/model.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/sound/sample.h"

FIMPLEMENT_CLASS(ZBWiiBowlingBall, ZBWiiPart)

namespace zbwiibowlingball {
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kPhysicsFlags = FEntity::PHYSICS_CONTACTS | FEntity::PHYSICS_DEVICE_0x80;
constexpr float kDamping = 0.1f;
}  // namespace zbwiibowlingball

const ZBWiiPartBehaviours::ClassConstants& ZBWiiBowlingBall::Constants() {
    // The lookup runs on the first call and its result is kept for later ones. The row is
    // dereferenced at once, so the table must hold an entry under exactly this name.
    static const ZBWiiPartBehaviours::ClassConstants* row = ZBWiiPartBehaviours::Find("ZBWiiBowlingBall");
    return *row;
}

// Constants() is static, so it can already supply the default colour in the initialiser list. The
// tag stays at -1 until EventJobDone has a model to search.
ZBWiiBowlingBall::ZBWiiBowlingBall()
    : m_DragTarget(0.0f, 0.0f, 0.0f), m_ColorIndex(Constants().DefaultColor), m_InfoOutTag(-1) {
    using namespace zbwiibowlingball;
    Flags &= ~kReady;
    PhysicsFlags |= kPhysicsFlags;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    SetDamping(kDamping, kDamping);
    m_Highlight.Scale = FVector3(0.65f, 0.65f, 1.0f);
    FClass* shader = FShader::StaticGetClass();
    // An entry gives a group, a resource name, the pointer to fill and the class expected there;
    // the description passes no class. The count is taken from the array, so a new entry needs no
    // second edit.
    const JobEntry entries[] = {
        {"BowlingBall", "BowlingBallModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"BowlingBall", "BowlingBall1Shader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"BowlingBall", "BowlingBall2Shader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"BowlingBall", "BowlingBall3Shader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"BowlingBall", "BowlingBall4Shader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"BowlingBall", "BowlingBall5Shader", reinterpret_cast<FObject**>(&m_apColorShaders[4]), shader},
        {"BowlingBall", Constants().SoundName, reinterpret_cast<FObject**>(&m_BounceSample.Sound),
         FSample::StaticGetClass()},
        {"PartDescriptions", "BowlingBallDesc", &m_pDescription, nullptr},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

// The sound is the one loaded pointer this class declares itself. The model, shader and
// description pointers are inherited.
ZBWiiBowlingBall::~ZBWiiBowlingBall() { FtSafeRelease(m_BounceSample.Sound); }

// InteractionStart and InteractionStop both take their handlers from here, so the two calls always
// name the same cursor handler.
ZBWiiPartBehaviours::Handlers ZBWiiBowlingBall::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiBowlingBall::CursorChange);
    return handlers;
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiBowlingBall::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiBowlingBall::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiBowlingBall::Stop() { ZBWiiPart::Stop(); }
void ZBWiiBowlingBall::Show(int show) { ZBWiiPart::Show(show); }
void ZBWiiBowlingBall::RotateTo(float) {}

void ZBWiiBowlingBall::Spawned() {
    ZBWiiPart::Spawned();
    // Runs after the base step and affects how the model is drawn, as the physics body keeps its
    // own angle.
    ZBWiiPartBehaviours::RandomModelOrientation(this, ZBWiiPartBehaviours::ORIENT_YAW_ROLL);
}

void ZBWiiBowlingBall::Start() { ZBWiiPartBehaviours::DragStart(this, &m_DragTarget); }

void ZBWiiBowlingBall::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // The base tick runs for a hidden ball as well, but such a ball is neither pulled nor has its
    // bounce voice updated.
    if (!IsVisible()) return;
    ZBWiiPartBehaviours::DragPull(this, Constants(), m_DragTarget);
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSample);
}

void ZBWiiBowlingBall::Destroyed() {
    // The shared teardown comes first, while the base class has not yet run its own Destroyed
    // step.
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_BounceSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiBowlingBall::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_BounceSample, sender, contact);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiBowlingBall::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiBowlingBall::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_DragTarget);
}

void ZBWiiBowlingBall::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
}

// ---- settings and connections --------------------------------------------------------

void ZBWiiBowlingBall::Customize(const FName& name, const CustomizeValue& value) {
    // The colour index goes by address because a setting may change it; GetCustomizeValue passes
    // it by value.
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_ColorIndex, 0);
}

int32_t ZBWiiBowlingBall::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

int ZBWiiBowlingBall::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The tag is read at the time of the call, so it is -1 if the model has not been searched yet
    // or has no such tag.
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state, -1,
                                               m_InfoOutTag);
}

int ZBWiiBowlingBall::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiBowlingBall::Export(FArchive* archive) {
    // The base record comes before the ball's tail. Import reads in the same order, so the two
    // must be changed together.
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_ColorIndex);
}

int ZBWiiBowlingBall::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    return ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_ColorIndex, 0, -1, m_InfoOutTag);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiBowlingBall::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // The ball builds itself once.
    if (GetLogicValue()) return;
    ZBWiiPartBehaviours::BuildModelInstance(this);
    // The tag must be found before BuildOutputs, which receives it by value. Without a model it is
    // -1.
    m_InfoOutTag = Model ? Model->FindTag(FName("InfoOut")) : -1;
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), -1, m_InfoOutTag);
}
