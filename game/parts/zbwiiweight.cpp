/*
 * Makes the weight a thin shell over the shared helpers in ZBWiiPartBehaviours: nearly every
 * override passes them this object, the class's row of constants and the members they work on. The
 * constructor queues one load job, and EventJobDone builds the model instance, the rope slot and
 * the outputs from what it delivers. A pull starts in InteractionStart, CursorChange moves
 * m_DragTarget, and Tick applies the force towards it. m_InfoOutTag is found during the build and
 * read afterwards by Connect and Import.
 */
#include "game/parts/zbwiiweight.h"

#include "engine/app/model.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/sound/sample.h"

FIMPLEMENT_CLASS(ZBWiiWeight, ZBWiiPart)

namespace zbwiiweight {
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kPhysicsFlags = FEntity::PHYSICS_CONTACTS;
constexpr float kDamping = 0.1f;
}  // namespace zbwiiweight

// The row is looked up on the first call and its pointer kept for every weight, so the table needs
// a row under exactly this name and that row must not move.
const ZBWiiPartBehaviours::ClassConstants& ZBWiiWeight::Constants() {
    static const ZBWiiPartBehaviours::ClassConstants* row = ZBWiiPartBehaviours::Find("ZBWiiWeight");
    return *row;
}

// The colour starts from the constants row, so the table is read as soon as the first weight is
// constructed. The tag stays -1 until EventJobDone has a model to search.
ZBWiiWeight::ZBWiiWeight()
    : m_DragTarget(0.0f, 0.0f, 0.0f), m_ColorIndex(Constants().DefaultColor), m_InfoOutTag(-1) {
    using namespace zbwiiweight;
    Flags &= ~kReady;
    PhysicsFlags |= kPhysicsFlags;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(kDamping, kDamping);
    m_Highlight.Scale = FVector3(0.8f, 0.9f, 1.0f);
    FClass* shader = FShader::StaticGetClass();
    // Each entry names a member's address as the place for the loaded object, so these members
    // must stay put while the job runs. The sound's name comes from the constants row, unlike the
    // others.
    const JobEntry entries[] = {
        {"Weight", "WeightModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"Weight", "Weight1Shader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"Weight", "Weight2Shader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"Weight", "Weight3Shader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"Weight", "Weight4Shader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"Weight", "Weight5Shader", reinterpret_cast<FObject**>(&m_apColorShaders[4]), shader},
        {"Weight", Constants().SoundName, reinterpret_cast<FObject**>(&m_BounceSample.Sound),
         FSample::StaticGetClass()},
        {"PartDescriptions", "WeightDesc", &m_pDescription, nullptr},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

// Only the sound sits in a member this class declares; the model, description and colour shaders
// were loaded into base class members and are left to the bases.
ZBWiiWeight::~ZBWiiWeight() { FtSafeRelease(m_BounceSample.Sound); }

// InteractionStart and InteractionStop both take their handlers from here, so what one subscribes
// is what the other removes. The cast is valid because the handler is called on a weight.
ZBWiiPartBehaviours::Handlers ZBWiiWeight::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiWeight::CursorChange);
    return handlers;
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiWeight::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiWeight::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiWeight::Stop() { ZBWiiPart::Stop(); }
void ZBWiiWeight::Show(int show) { ZBWiiPartBehaviours::RopeShow(this, show); }
void ZBWiiWeight::Loose(int loose) { ZBWiiPartBehaviours::RopeLoose(this, loose); }
void ZBWiiWeight::Spawned() { ZBWiiPart::Spawned(); }

void ZBWiiWeight::Start() { ZBWiiPartBehaviours::DragStart(this, &m_DragTarget); }

// A hidden weight still gets the base tick, but neither pull nor voice update.
void ZBWiiWeight::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    ZBWiiPartBehaviours::DragPull(this, Constants(), m_DragTarget);
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSample);
}

// The helper runs before the base class's Destroyed, while the part it takes apart is still whole.
void ZBWiiWeight::Destroyed() {
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_BounceSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiWeight::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_BounceSample, sender, contact);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiWeight::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiWeight::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_DragTarget);
}

// Only the target changes here; the force follows in the next Tick in which the weight is visible.
void ZBWiiWeight::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
}

// ---- settings and connections --------------------------------------------------------

void ZBWiiWeight::Customize(const FName& name, const CustomizeValue& value) {
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_ColorIndex, 0);
}

int32_t ZBWiiWeight::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

// The object is passed twice, once as the part and once as the logic base, because the two bases
// are separate subobjects. Connect, Import and the build pass the same -1 and m_InfoOutTag, so all
// three speak of the same outputs.
int ZBWiiWeight::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state, -1,
                                               m_InfoOutTag);
}

int ZBWiiWeight::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiWeight::Export(FArchive* archive) {
    // The base part's data comes first and the tail after it. Import reads in the same order, so a
    // change to one needs the same change in the other.
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_ColorIndex);
}

int ZBWiiWeight::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    return ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_ColorIndex, 0, -1, m_InfoOutTag);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiWeight::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // The weight builds itself once.
    if (GetLogicValue()) return;
    // The instance is built first because the tag searches below go through Model.
    ZBWiiPartBehaviours::BuildModelInstance(this);
    const FName rope("Rope");
    // The slot is added even without a model, with tag -1, so the rope keeps slot 0 and the
    // outputs come after it.
    AddConnectSlot(SLOT_SOCKET, Model ? Model->FindTag(rope) : -1, rope, -1);
    m_InfoOutTag = Model ? Model->FindTag(FName("InfoOut")) : -1;
    // Runs last, since it needs the tag found just above.
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), -1, m_InfoOutTag);
}
