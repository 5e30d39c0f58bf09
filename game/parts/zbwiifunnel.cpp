/*
 * Builds a tube part with a joint at one end only, offers it to the wind as a receiver and lets a
 * player drag it by the pointer. The constructor queues the assets; EventJobDone then makes the
 * model instance, looks up parts and tags and creates the receiver. Build, Import and Customize
 * all pass CheckStatic's answer to SetTubeStatic, which switches the receiver off for a static
 * funnel and on for a free one. While the funnel is operated, CursorChange keeps m_PointerTarget
 * current and Tick pulls towards it.
 */
#include "game/parts/zbwiifunnel.h"

#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiiwindvalue.h"

FIMPLEMENT_CLASS(ZBWiiFunnel, ZBWiiTubeBase)

namespace zbwiifunnel {
using B = ZBWiiPartBehaviours;
using F = ZBWiiFunnel;

// The one set of numbers handed to DragPull, ContactSound, Customize and GetCustomizeValue, so
// that pull, sound and editing agree. It is a function static, built at the first call and shared
// by every funnel.
const B::ClassConstants& Constants() {
    static const B::ClassConstants constants = {
        "ZBWiiFunnel", true, B::EVENT_CURSOR_CHANGE, F::DAMPING_BOOST, ZBWiiMotionCursor::TYPE_MOVE,
        F::PULL_LIMIT, F::PULL_GAIN, true, F::SOUND_THRESHOLD, F::SOUND_CAP, 0, nullptr, 0,
        B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID, B::TAIL_NONE, 4, B::TEARDOWN_LOGIC_FIRST};
    return constants;
}
}  // namespace zbwiifunnel

ZBWiiFunnel::ZBWiiFunnel()
    : m_InnerShape(-1),
      m_Color(4),
      m_PointerTarget(0.0f, 0.0f, 0.0f),
      m_BounceSample(),
      m_pReceiver(nullptr),
      m_bBuilt(false) {
    RaiseEntityPhysicsFlags(PHYSICS_CONTACTS);
    SetRotationGridSize(90.0f);
    SetDamping(DAMPING, DAMPING);
    m_Highlight.Offset = FVector3(0.0f, 0.25f, 0.0f);
    m_Highlight.Scale = FVector3(1.0f, 0.6f, 1.0f);
    FClass* shader = FShader::StaticGetClass();
    const JobEntry entries[] = {
        {"Funnel", "FunnelModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "FunnelDesc", &m_pDescription, nullptr},
        {"TubeStraight", "TubeStraightGlass1Shader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"TubeStraight", "TubeStraightGlass2Shader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"TubeStraight", "TubeStraightGlass3Shader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"TubeStraight", "TubeStraightGlass4Shader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"TubeStraight", "TubeStraightGlass5Shader", reinterpret_cast<FObject**>(&m_apColorShaders[4]), shader},
        {"Funnel", "FunnelBounceSample", reinterpret_cast<FObject**>(&m_BounceSample.Sound), FSample::StaticGetClass()},
        {"Wind", "TubePSys", reinterpret_cast<FObject**>(&m_pParticleSystem), FParticleSystem::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiFunnel::~ZBWiiFunnel() {
    FtSafeRelease(m_pReceiver);
    FtSafeRelease(m_BounceSample.Sound);
}

void ZBWiiFunnel::Spawned() { ZBWiiTubeBase::Spawned(); }

// ---- build ----------------------------------------------------------------------------

void ZBWiiFunnel::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiTubeBase::EventJobDone(sender, arguments);
    // Makes the build run once however often the event comes. A second pass would overwrite
    // m_pReceiver, losing the first receiver's reference while that one stayed registered with the
    // wind value.
    if (m_bBuilt) return;
    m_bBuilt = true;
    ZBWiiPartBehaviours::BuildModelInstance(this);

    // The mouth has no joint and no bracket; the narrow end has both.
    m_BracketPart1 = -1;
    m_BracketPart2 = ZBWiiSignalSteps::FindModelPart(this, "TubeBracketTop");
    m_MountPart = -1;
    m_VariantPart = ZBWiiSignalSteps::FindModelPart(this, "FunnelGlas");

    // A missing tag gives a negative index. The base is still told the index, but a transform is
    // read only for a tag that was found; otherwise the slot transform keeps its value.
    const int32_t mouth = FindTag(FName("Wind"));
    const int32_t neck = FindTag(FName("Tube"));
    SetTubeSlot2(neck);
    SetWindTag1ID(mouth);
    SetWindTag2ID(neck);
    if (mouth >= 0) m_TubeSlot1Transform = GetTagTransform(mouth);
    if (neck >= 0) m_TubeSlot2Transform = GetTagTransform(neck);

    if (m_pWindValue) {
        m_pReceiver = new ZBWiiSystemValue::PointShape();
        auto* data = new ZBWiiWindValue::WindReceiverData();
        m_pReceiver->SetShapeData(data);
        // The shape keeps the data from here on, so the reference from new is dropped. The
        // reference to the receiver itself is held until the destructor.
        data->Release();
        // Quiet until SetTubeStatic below has decided, so the wind cannot push the funnel before
        // its static state is known.
        m_pReceiver->ClearShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        m_pWindValue->AddReceiverShape(m_pReceiver);
    }

    FModelInstance* instance = GetModelInstance();
    if (instance && instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) {
        FGeometry* geometry = static_cast<FSimpleModelInstance*>(instance)->GetGeometry();
        m_InnerShape = geometry ? geometry->FindShape(FName("CollisionInside")) : -1;
    }
    // Comes after the receiver exists, since SetTubeStatic sets its active flag; the colour
    // likewise needs m_VariantPart from above.
    SetTubeStatic(CheckStatic());
    UpdateColor();
}

// Does nothing before the model is built. An Import that early still stores m_Color, and the call
// at the end of EventJobDone applies it.
void ZBWiiFunnel::UpdateColor() {
    if (GetModelInstance() && m_VariantPart >= 0) UpdateColorShader(m_Color, m_VariantPart);
}

// ---- static state ---------------------------------------------------------------------

int ZBWiiFunnel::IsTubeStatic() { return 0; }

int ZBWiiFunnel::IsBracketVisible(int) { return 0; }

void ZBWiiFunnel::SetTubeStatic(int on) {
    ZBWiiTubeBase::SetTubeStatic(on);
    if (m_pReceiver) {
        if (on) {
            m_pReceiver->ClearShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        } else {
            m_pReceiver->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        }
    }
    UpdateBracketVisibility(on);
}

// ---- the run --------------------------------------------------------------------------

void ZBWiiFunnel::Start() {
    ZBWiiTubeBase::Start();
    FModelInstance* instance = GetModelInstance();
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device || !instance || !instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) return;
    // Without the shape no call is made: -1 would put every shape of the
    // funnel into category 2, and balls would pass through its walls.
    if (m_InnerShape >= 0) device->SetCollisionMask(this, -1, m_InnerShape, INNER_CATEGORY);
}

void ZBWiiFunnel::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiTubeBase::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    // Brings a stale transform up to date first, because the receiver is given it in the next line
    // and would otherwise lag behind the funnel.
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    if (m_pReceiver) m_pReceiver->SetTransform(GetTransform());
    ZBWiiPartBehaviours::DragPull(this, zbwiifunnel::Constants(), m_PointerTarget);
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSample);
}

void ZBWiiFunnel::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, zbwiifunnel::Constants(), m_BounceSample, sender, contact);
}

// ---- operating ------------------------------------------------------------------------

void ZBWiiFunnel::InteractionStart(const Interactive& interactive) {
    PointerDragStart(interactive, static_cast<FObject::HANDLER>(&ZBWiiFunnel::CursorChange), DAMPING_BOOST, true);
}

void ZBWiiFunnel::InteractionStop() {
    // Has to mirror InteractionStart: the same handler and the same DAMPING_BOOST, so that what
    // was attached and added there is taken back.
    PointerDragStop(static_cast<FObject::HANDLER>(&ZBWiiFunnel::CursorChange), DAMPING_BOOST, &m_PointerTarget);
}

void ZBWiiFunnel::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_PointerTarget);
}

// ---- editing --------------------------------------------------------------------------

void ZBWiiFunnel::Customize(const FName& name, const CustomizeValue& value) {
    using namespace zbwiifunnel;
    if (!ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_Color, m_VariantPart)) return;
    // A new interactive id can change whether the chain is static, so the receiver and the
    // brackets are set again. Other names leave that state alone.
    if (name == FName("InteractiveID")) SetTubeStatic(CheckStatic());
}

int32_t ZBWiiFunnel::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, zbwiifunnel::Constants(), name, m_Color);
}

int ZBWiiFunnel::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep())
             << uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_Color, GetPartInteractiveFlags()));
    return 1;
}

int ZBWiiFunnel::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    // The tail is read into locals and checked before any of it is stored, so a short record
    // leaves step, colour and players alone. The base's fields have been read by then.
    uint16_t step = 0;
    uint8_t packed = 0;
    *archive >> step >> packed;
    if (archive->IsFailed()) return 0;
    // The high four bits are the colour and the low four the players: 0x43 gives colour 4, before
    // ReduceColor, and interactive flags 3.
    m_Color = ZBWiiPartBehaviours::ReduceColor(int32_t(packed >> 4));
    RotateToGrid(step);
    SetPartInteractiveFlags(packed & 0xF);
    SetTubeStatic(CheckStatic());
    UpdateColor();
    return 1;
}
