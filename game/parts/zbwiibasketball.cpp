/*
 * Runs a loose ball that its player can drag, that takes wind at five points and that sounds on
 * contact. The work is passed to shared helpers, which get the ball, its constants row and
 * pointers to its fields, so the state stays here. The constructor queues the assets, and the
 * finished job builds outputs and wind receivers before the ball may tick. The drag target joins
 * input to motion: Start, CursorChange and InteractionStop pass its address to be written, and
 * Tick hands its value to the pull.
 */
#include "game/parts/zbwiibasketball.h"

#include "engine/app/model.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/sound/sample.h"
#include "game/systems/zbwiiwindvalue.h"

FIMPLEMENT_CLASS(ZBWiiBasketball, ZBWiiPart)

namespace zbwiibasketball {
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kPhysicsFlags = FEntity::PHYSICS_CONTACTS | FEntity::PHYSICS_DEVICE_0x80;
constexpr float kDamping = 0.4f;
// Shares its index with m_WindTags and m_apWindReceivers: "Wind3" is entry 2 in each.
const char* const kWindTags[ZBWiiBasketball::WIND_POINTS] = {"Wind1", "Wind2", "Wind3", "Wind4", "Wind5"};
}  // namespace zbwiibasketball

const ZBWiiPartBehaviours::ClassConstants& ZBWiiBasketball::Constants() {
    // Looked up on the first call and kept. The result is dereferenced unchecked, so the row must
    // exist before the first ball is constructed, whose initialiser list already reads
    // DefaultColor.
    static const ZBWiiPartBehaviours::ClassConstants* row = ZBWiiPartBehaviours::Find("ZBWiiBasketball");
    return *row;
}

ZBWiiBasketball::ZBWiiBasketball()
    : m_InfoOutTag(-1), m_DragTarget(0.0f, 0.0f, 0.0f), m_ColorIndex(Constants().DefaultColor), m_pWindValue(nullptr) {
    using namespace zbwiibasketball;
    for (int i = 0; i < WIND_POINTS; i++) {
        m_WindTags[i] = -1;
        // Null until the build, so the destructor can release the array even if the job never
        // finished.
        m_apWindReceivers[i] = nullptr;
    }
    // Holds back ticking while the assets load; EventJobDone raises the tickable flag again.
    Flags &= ~kReady;
    PhysicsFlags |= kPhysicsFlags;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    SetDamping(kDamping, kDamping);
    m_Highlight.Scale = FVector3(0.9f, 0.9f, 1.0f);
    FClass* shader = FShader::StaticGetClass();
    // Each entry carries the address of the field its asset is for. Colour index i has the shader
    // numbered i + 1, so index 2 gets Basketball3Shader.
    const JobEntry entries[] = {
        {"Basketball", "BasketballModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"Basketball", "Basketball1Shader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"Basketball", "Basketball2Shader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"Basketball", "Basketball3Shader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"Basketball", "Basketball4Shader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"Basketball", "Basketball5Shader", reinterpret_cast<FObject**>(&m_apColorShaders[4]), shader},
        {"Basketball", Constants().SoundName, reinterpret_cast<FObject**>(&m_BounceSample.Sound), FSample::StaticGetClass()},
        {"PartDescriptions", "BasketballDesc", &m_pDescription, nullptr},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiBasketball::~ZBWiiBasketball() {
    FtSafeRelease(m_BounceSample.Sound);
    for (ZBWiiSystemValue::PointShape*& point : m_apWindReceivers) FtSafeRelease(point);
    FtSafeRelease(m_pWindValue);
}

// Start and stop of an interaction both take their handlers from here, so what is hooked up and
// what is unhooked cannot drift apart.
ZBWiiPartBehaviours::Handlers ZBWiiBasketball::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiBasketball::CursorChange);
    return handlers;
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiBasketball::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiBasketball::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiBasketball::Stop() { ZBWiiPart::Stop(); }
void ZBWiiBasketball::Show(int show) { ZBWiiPart::Show(show); }

void ZBWiiBasketball::Spawned() {
    ZBWiiPart::Spawned();
    ZBWiiPartBehaviours::RandomModelOrientation(this, ZBWiiPartBehaviours::ORIENT_YAW_PITCH);
}

// Unlike Stop, this makes no direct call to the base; DragStart handles the whole start.
void ZBWiiBasketball::Start() { ZBWiiPartBehaviours::DragStart(this, &m_DragTarget); }

void ZBWiiBasketball::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden ball gets the base's tick but no pull, no moved wind receivers and no voice update.
    if (!IsVisible()) return;
    ZBWiiPartBehaviours::DragPull(this, Constants(), m_DragTarget);
    ZBWiiPartBehaviours::UpdateWindReceivers(this, m_apWindReceivers, m_WindTags, WIND_POINTS);
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSample);
}

void ZBWiiBasketball::Destroyed() {
    // Runs before the base's Destroyed, while the part has not yet been taken down by it.
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_BounceSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiBasketball::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_BounceSample, sender, contact);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiBasketball::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiBasketball::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_DragTarget);
}

void ZBWiiBasketball::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
}

// ---- settings and connections --------------------------------------------------------

void ZBWiiBasketball::Customize(const FName& name, const CustomizeValue& value) {
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_ColorIndex, 0);
}

int32_t ZBWiiBasketball::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

int ZBWiiBasketball::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The ball is passed twice, as part and as logic base. It looks up no logic output tag, so -1
    // goes in front of the InfoOut tag here, in ImportTail and in BuildOutputs.
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state, -1,
                                               m_InfoOutTag);
}

int ZBWiiBasketball::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiBasketball::Export(FArchive* archive) {
    // The base's data comes first and the tail after it; Import must read in this same order.
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_ColorIndex);
}

int ZBWiiBasketball::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    return ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_ColorIndex, 0, -1, m_InfoOutTag);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiBasketball::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // The ball builds itself once.
    if (GetLogicValue()) return;
    ZBWiiPartBehaviours::BuildModelInstance(this);
    // Needs the loaded model and must come before BuildOutputs, which takes the tag. Without a
    // model it stays -1.
    m_InfoOutTag = Model ? Model->FindTag(FName("InfoOut")) : -1;
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), -1, m_InfoOutTag);
    // Lets go of an earlier reference before the pointer is overwritten, which would otherwise
    // leak it.
    FtSafeRelease(m_pWindValue);
    m_pWindValue = ZBWiiPartBehaviours::BuildWindReceivers(this, zbwiibasketball::kWindTags, WIND_POINTS,
                                                           m_apWindReceivers, m_WindTags);
    UpdateColorShader(m_ColorIndex, 0);
    // Comes last, so Tick does not run before the receivers and their tags are in place.
    RaiseEntityFlags(FEntity::FLAG_TICKABLE);
}
