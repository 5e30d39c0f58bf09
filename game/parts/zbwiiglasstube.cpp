/*
 * Builds and runs a glass ball tube on top of the tube base, with names and sizes taken from a
 * Family row. The constructor queues the assets. When they arrive, EventJobDone makes the model
 * instance, looks up parts, tags and collision shapes, adds the wind receivers and then applies
 * the settings. Every change of the static state passes through SetTubeStatic, which switches the
 * static-only shape and the receivers together. During a run, Tick moves the receivers with the
 * tube and leaves the pull and the bounce voice to the shared part behaviours, which work from one
 * constants table. Indices stay at -1 until the build finds them, so the methods test them before
 * use.
 */
#include "game/parts/zbwiiglasstube.h"

#include <cmath>

#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/math/matrix4.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiiwindvalue.h"

namespace zbwiiglasstube {
using B = ZBWiiPartBehaviours;
using G = ZBWiiGlassTube;

// The pull and the contact sound of the family, in the shared behaviours' terms.
const B::ClassConstants& Constants() {
    // The values are positional, so their order must follow the fields of ClassConstants. The
    // pull, the contact sound and the customise calls all read this one table, and a change here
    // reaches all of them.
    static const B::ClassConstants constants = {
        "ZBWiiGlassTube", true,  B::EVENT_CURSOR_CHANGE, G::DAMPING_BOOST, ZBWiiMotionCursor::TYPE_MOVE,
        G::PULL_LIMIT,    G::PULL_GAIN, true, G::SOUND_THRESHOLD, G::SOUND_CAP, 0, nullptr, 0,
        B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID, B::TAIL_NONE, 4, B::TEARDOWN_LOGIC_FIRST};
    return constants;
}
}  // namespace zbwiiglasstube

// Only a reference to the family is kept, so the row must outlive the tube; EventJobDone still
// reads names from it long after construction.
ZBWiiGlassTube::ZBWiiGlassTube(const Family& family)
    : m_Family(family),
      m_InnerShapes{-1, -1},
      m_Mount(1),
      m_Color(4),
      m_PointerTarget(0.0f, 0.0f, 0.0f),
      m_BounceSample(),
      m_StaticOnlyShape(-1),
      m_ReceiverPositions{FVector3(0.0f, 0.0f, 0.0f), FVector3(0.0f, 0.0f, 0.0f)},
      m_ReceiverIndices{-1, -1},
      m_bBuilt(false) {
    // Asks for contact reports, which Contact needs for the bounce sound.
    RaiseEntityPhysicsFlags(PHYSICS_CONTACTS);
    SetRotationGridSize(90.0f);
    SetDamping(DAMPING, DAMPING);
    m_Highlight.Scale = family.HighlightScale;
    m_Highlight.Offset = family.HighlightOffset;
    FClass* shader = FShader::StaticGetClass();
    // Each row names a storage, an object in it, the member that receives it and the expected
    // class. Only the model and the description vary with the family; the five glass shaders and
    // the bounce sample come from the straight tube's storage for every member.
    const JobEntry entries[] = {
        {family.Storage, family.Model, reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", family.Description, &m_pDescription, nullptr},
        {"TubeStraight", "TubeStraightGlass1Shader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"TubeStraight", "TubeStraightGlass2Shader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"TubeStraight", "TubeStraightGlass3Shader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"TubeStraight", "TubeStraightGlass4Shader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"TubeStraight", "TubeStraightGlass5Shader", reinterpret_cast<FObject**>(&m_apColorShaders[4]), shader},
        {"TubeStraight", "TubeStraightBounceSample", reinterpret_cast<FObject**>(&m_BounceSample.Sound),
         FSample::StaticGetClass()},
        {"Wind", "TubePSys", reinterpret_cast<FObject**>(&m_pParticleSystem), FParticleSystem::StaticGetClass()},
    };
    // The count comes from the array itself, so a new row needs no other change.
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiGlassTube::~ZBWiiGlassTube() { FtSafeRelease(m_BounceSample.Sound); }

// ---- model parts and geometry ---------------------------------------------------------

bool ZBWiiGlassTube::IsPartShown(int32_t part) const {
    // A missing instance, a negative index and an unknown part all count as not shown, so callers
    // may pass the result of a failed lookup.
    FModelInstance* instance = GetModelInstance();
    FModelInstance::Part* found = instance && part >= 0 ? instance->GetPart(0, part) : nullptr;
    return found && (found->GetPartFlags() & MODEL_PART_SHOWN) != 0;
}

void ZBWiiGlassTube::ShowPart(int32_t part, bool shown) {
    FModelInstance* instance = GetModelInstance();
    FModelInstance::Part* found = instance && part >= 0 ? instance->GetPart(0, part) : nullptr;
    if (!found) return;
    if (shown) {
        found->RaisePartFlags(MODEL_PART_SHOWN);
    } else {
        found->ClearPartFlags(MODEL_PART_SHOWN);
    }
}

// The kind test guards the cast: only a simple model instance carries a geometry here. Callers
// must expect null, both before the instance exists and for another kind of model.
FGeometry* ZBWiiGlassTube::OwnGeometry() const {
    FModelInstance* instance = GetModelInstance();
    if (!instance || !instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) return nullptr;
    return static_cast<FSimpleModelInstance*>(instance)->GetGeometry();
}

// ---- build ----------------------------------------------------------------------------

void ZBWiiGlassTube::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiglasstube;
    // The base hears every finished job, even after the build; only the part below is limited to
    // one pass.
    ZBWiiTubeBase::EventJobDone(sender, arguments);
    // A tube builds itself once.
    if (m_bBuilt) return;
    m_bBuilt = true;

    // The instance with a collision geometry of its own: the static-only
    // shape's switch must not reach the other tubes of the class.
    ZBWiiPartBehaviours::BuildModelInstance(this);
    FModelInstance* base = GetModelInstance();
    if (base && base->IsKindOf(FSimpleModelInstance::StaticGetClass()) && Model &&
        Model->IsKindOf(FSimpleModel::StaticGetClass())) {
        auto* instance = static_cast<FSimpleModelInstance*>(base);
        FSimpleModel* simple = static_cast<FSimpleModel*>(Model);
        FObject* copy = simple->GetGeometry() ? simple->GetGeometry()->Clone(FName::NONE, FName::NONE, nullptr, 0, 1)
                                              : nullptr;
        if (copy && copy->IsKindOf(FGeometry::StaticGetClass())) {
            // Geometry and material are set together, and only when the clone succeeded; otherwise
            // the instance stays as BuildModelInstance left it.
            instance->SetGeometry(static_cast<FGeometry*>(copy));
            instance->SetMaterial(simple->GetMaterial());
        }
        // The local reference is given up whether or not the clone was used, so a clone of an
        // unexpected kind does not leak.
        FtSafeRelease(copy);
    }

    // Parts can be looked up only now, since the lookup works on the model that has just been set
    // up.
    m_BracketPart1 = ZBWiiSignalSteps::FindModelPart(this, "TubeBracketTop");
    m_BracketPart2 = ZBWiiSignalSteps::FindModelPart(this, "TubeBracketDown");
    m_MountPart = ZBWiiSignalSteps::FindModelPart(this, m_Family.WallMountPart);
    m_VariantPart = ZBWiiSignalSteps::FindModelPart(this, m_Family.GlassPart);

    // The same two tags serve as the ends for the balls and for the wind. A transform is read only
    // for a tag that was found; for a missing one the slot transform keeps its earlier value.
    const int32_t tag1 = FindTag(FName("Tube1"));
    const int32_t tag2 = FindTag(FName("Tube2"));
    SetTubeSlot1(tag1);
    SetTubeSlot2(tag2);
    SetWindTag1ID(tag1);
    SetWindTag2ID(tag2);
    if (tag1 >= 0) m_TubeSlot1Transform = GetTagTransform(tag1);
    if (tag2 >= 0) m_TubeSlot2Transform = GetTagTransform(tag2);

    // A receiver three quarters of the way to each end, quiet until the tube is loose.
    if (m_pWindValue) {
        const FMatrix4* ends[2] = {&m_TubeSlot1Transform, &m_TubeSlot2Transform};
        for (int end = 0; end < 2; end++) {
            const FVector3 origin(0.0f, 0.0f, 0.0f);
            FVector3 at;
            FtVec3TransformCoord(&at, &origin, ends[end]);
            // Scaling the end's position in model space puts the point on the line from the
            // model's origin: an end at x = 4 gives a receiver at x = 3.
            m_ReceiverPositions[end] = at * RECEIVER_SHARE;
            auto* point = new ZBWiiSystemValue::PointShape();
            auto* data = new ZBWiiWindValue::WindReceiverData();
            point->SetShapeData(data);
            // The shape now holds the data and the wind value will hold the shape, so the local
            // references to both are dropped.
            data->Release();
            point->ClearShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
            m_pWindValue->AddReceiverShape(point);
            point->Release();
            // The receiver just added is the last one, so its index is the count less one. This
            // must be read before anything else is added.
            m_ReceiverIndices[end] = m_pWindValue->GetReceiverShapeCount() - 1;
        }
    }

    // The indices are looked up in the instance's own geometry, the same one whose flags
    // SetTubeStatic changes. A name the family leaves null gives -1, and that shape is then
    // skipped everywhere.
    if (FGeometry* geometry = OwnGeometry()) {
        m_StaticOnlyShape = m_Family.StaticOnlyShape ? geometry->FindShape(FName(m_Family.StaticOnlyShape)) : -1;
        for (int i = 0; i < 2; i++) {
            m_InnerShapes[i] = m_Family.InnerShapes[i] ? geometry->FindShape(FName(m_Family.InnerShapes[i])) : -1;
        }
    }
    // Must follow the lookups above: it ends in SetTubeStatic, which needs the mount part, the
    // brackets, the static-only shape and the receiver indices.
    UpdatePartVisibility();
    UpdateModelInstance();
}

// ---- static state ---------------------------------------------------------------------

void ZBWiiGlassTube::UpdatePartVisibility() {
    int on = 1;
    if (m_Mount == 0) {
        // The mount is hidden before the chain is asked. IsTubeStatic answers from the shown bit,
        // so a mount still showing would make this tube report itself static.
        ShowPart(m_MountPart, false);
        on = CheckStatic();
    } else {
        ShowPart(m_MountPart, true);
    }
    SetTubeStatic(on);
}

void ZBWiiGlassTube::UpdateModelInstance() {
    if (GetModelInstance() && m_VariantPart >= 0) UpdateColorShader(m_Color, m_VariantPart);
}

// The shown bit of the wall mount is the answer, not m_Mount, so the two agree only after
// UpdatePartVisibility has run.
int ZBWiiGlassTube::IsTubeStatic() { return m_MountPart >= 0 && IsPartShown(m_MountPart) ? 1 : 0; }

int ZBWiiGlassTube::IsBracketVisible(int slot) {
    // A missing tag leaves a negative slot, and without this test a negative argument could match
    // it and report a bracket for an end that does not exist.
    if (slot < 0) return 0;
    if (slot == m_TubeSlot1) return IsPartShown(m_BracketPart1) ? 1 : 0;
    if (slot == m_TubeSlot2) return IsPartShown(m_BracketPart2) ? 1 : 0;
    return 0;
}

void ZBWiiGlassTube::SetTubeStatic(int on) {
    ZBWiiTubeBase::SetTubeStatic(on);
    // The static-only shape follows every change of the static state, the
    // chain's joins and unjoins too, so a static tube always has it.
    FGeometry* geometry = OwnGeometry();
    // The shape is switched by its ignore flag instead of being added or removed, so the shape
    // indices found at the build stay valid.
    FGeometry::Shape* shape = geometry && m_StaticOnlyShape >= 0 ? geometry->GetShape(m_StaticOnlyShape) : nullptr;
    if (GetPhysicsDevice() && shape) {
        if (on) {
            shape->Flags = uint8_t(shape->Flags & ~FGeometry::SHAPE_IGNORE);
        } else {
            shape->Flags = uint8_t(shape->Flags | FGeometry::SHAPE_IGNORE);
        }
    }
    // The receivers are switched even without a physics device, opposite to the shape: active
    // while the tube is loose, quiet while it is static.
    for (int32_t index : m_ReceiverIndices) {
        ZBWiiSystemValue::Shape* point = m_pWindValue ? m_pWindValue->GetReceiverShape(index) : nullptr;
        if (!point) continue;
        if (on) {
            point->ClearShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        } else {
            point->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        }
    }
    UpdateBracketVisibility(on);
}

// ---- the run --------------------------------------------------------------------------

void ZBWiiGlassTube::Start() {
    ZBWiiTubeBase::Start();
    FModelInstance* instance = GetModelInstance();
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device || !instance || !instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) return;
    // An index of -1 is normal here, as a family may name only one inner wall.
    for (int32_t shape : m_InnerShapes) {
        // Without the shape no call is made: -1 would address every shape.
        if (shape >= 0) device->SetCollisionMask(this, -1, shape, INNER_CATEGORY);
    }
}

void ZBWiiGlassTube::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiiglasstube;
    ZBWiiTubeBase::Tick(dt, input, renderStep);
    // A hidden tube skips the receivers, the pull and the voice, but the base's tick above has
    // already run.
    if (!IsVisible()) return;
    if (m_pWindValue) {
        // A pending move is applied first; otherwise the receivers would be placed from the
        // transform before it and trail behind the tube.
        if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
        for (int end = 0; end < 2; end++) {
            ZBWiiSystemValue::Shape* point = m_pWindValue->GetReceiverShape(m_ReceiverIndices[end]);
            if (!point) continue;
            FVector3 at;
            FtVec3TransformCoord(&at, &m_ReceiverPositions[end], &GetTransform());
            FMatrix4 placed;
            // Only the position is passed on. The tube's rotation is already contained in the
            // transformed point.
            FtMatrixTranslation(&placed, at.x, at.y, at.z);
            point->SetTransform(placed);
        }
    }
    ZBWiiPartBehaviours::DragPull(this, Constants(), m_PointerTarget);
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSample);
}

void ZBWiiGlassTube::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, zbwiiglasstube::Constants(), m_BounceSample, sender, contact);
}

// ---- operating ------------------------------------------------------------------------

void ZBWiiGlassTube::InteractionStart(const Interactive& interactive) {
    PointerDragStart(interactive, static_cast<FObject::HANDLER>(&ZBWiiGlassTube::CursorChange), DAMPING_BOOST,
                     m_Family.MoveCursor);
}

void ZBWiiGlassTube::InteractionStop() {
    // The handler and the boost must be the same as in InteractionStart, so that the stop undoes
    // what the start set up.
    PointerDragStop(static_cast<FObject::HANDLER>(&ZBWiiGlassTube::CursorChange), DAMPING_BOOST, &m_PointerTarget);
}

void ZBWiiGlassTube::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_PointerTarget);
}

// ---- editing --------------------------------------------------------------------------

void ZBWiiGlassTube::Customize(const FName& name, const CustomizeValue& value) {
    using namespace zbwiiglasstube;
    // The shared behaviours get the first try at the key; "Mount" is handled only when they
    // decline it, and any other name is ignored.
    if (ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_Color, m_VariantPart)) {
        if (name == FName("InteractiveID")) UpdatePartVisibility();
    } else if (name == FName("Mount")) {
        // The record keeps one byte: any nonzero value is mounted.
        m_Mount = value.Value != 0 ? 1 : 0;
        // The mount part and the static state are brought up to date before MountChanged runs, so
        // it finds the new state.
        UpdatePartVisibility();
        MountChanged();
    }
}

int32_t ZBWiiGlassTube::GetCustomizeValue(const FName& name) {
    // "Mount" is answered here because the shared behaviours do not hold it; all other keys go to
    // them.
    if (name == FName("Mount")) return m_Mount;
    return ZBWiiPartBehaviours::GetCustomizeValue(this, zbwiiglasstube::Constants(), name, m_Color);
}

int ZBWiiGlassTube::Export(FArchive* archive) {
    if (!archive) return 0;
    // The base's record comes first and the tail after it, in the order Import reads them. Colour
    // 3 with players 5 packs to 0x35.
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep())
             << uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_Color, GetPartInteractiveFlags()))
             << uint8_t(m_Mount != 0 ? 1 : 0);
    return 1;
}

int ZBWiiGlassTube::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t step = 0;
    uint8_t packed = 0, mount = 0;
    *archive >> step >> packed >> mount;
    // The tail is read into locals and tested before any of it is stored, so a short record cannot
    // leave half of its values behind. From 0x35, the shift gives colour 3 and the mask gives
    // players 5.
    if (archive->IsFailed()) return 0;
    // A colour nibble beyond the five shaders comes in reduced.
    m_Color = ZBWiiPartBehaviours::ReduceColor(int32_t(packed >> 4));
    m_Mount = mount != 0 ? 1 : 0;
    RotateToGrid(step);
    SetPartInteractiveFlags(packed & 0xF);
    // Runs after m_Mount and m_Color are stored, as both calls read them. EventJobDone makes the
    // same two calls, so settings read before the build are applied then.
    UpdatePartVisibility();
    UpdateModelInstance();
    return 1;
}
