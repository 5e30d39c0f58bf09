/*
 * Runs a resizable body with a rectangular or round outline and one of several materials, on which
 * another part can sit through the "Form" slot. EventJobDone builds an instance for each outline,
 * and UpdateShape picks the one in use. Changes of size, type or record all end in Rescale, which
 * brings the wind points, tiling, model offset, highlight and collision shapes into line with
 * m_Size. In the editor EventSteer makes the first resize step and Tick repeats it; during a run
 * Tick pulls the dragged form and moves its wind points instead. Unit-sized outlines are scaled by
 * the model offset, so m_Size is the one place that holds the real size.
 */
#include "game/parts/zbwiiform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/ray.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/physicsdevice.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sample.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiiwindvalue.h"

FIMPLEMENT_CLASS(ZBWiiForm, ZBWiiPart)

namespace zbwiiform {

using B = ZBWiiPartBehaviours;

constexpr float kPi = 3.14159265358979323846f;
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kTicked = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;
// Every body and shape of the form collides in these groups while running.
constexpr uint32_t kCollisionMask = 3;
constexpr float kDamping = 0.1f;
// Cross-pad directions in hundredths of a degree.
constexpr int32_t kUp = 0, kRight = 9000, kDown = 18000, kLeft = 27000;

const char* const kShaders[ZBWiiForm::MATERIAL_COUNT] = {"FormWoodShader", "FormBasketShader", "FormMetalShader"};
const char* const kMaterials[ZBWiiForm::MATERIAL_COUNT] = {"FormWoodMaterial", "FormBasketMaterial",
                                                          "FormMetalMaterial"};
const char* const kSamples[ZBWiiForm::MATERIAL_COUNT] = {"FormWoodBounceSample", "FormBasketBounceSample",
                                                        "FormMetalBounceSample"};

const B::ClassConstants kConstants = {"ZBWiiForm",
                                      true,
                                      B::EVENT_CURSOR_CHANGE,
                                      5.0f,
                                      ZBWiiMotionCursor::TYPE_GRAB_TOO,
                                      9.0f,
                                      8.0f,
                                      true,
                                      8.0f,
                                      800.0f,
                                      0,
                                      "FormWoodBounceSample",
                                      B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_NONE,
                                      0,
                                      B::TEARDOWN_LOGIC_FIRST};

// The result is used as an index into the shader, material and sample tables, so values from
// settings and records must pass through here first.
int32_t MaterialOf(int32_t value) { return B::ReduceColor(value, ZBWiiForm::MATERIAL_COUNT); }
int32_t TypeOf(int32_t value) { return B::ReduceColor(value, ZBWiiForm::TYPE_COUNT); }

// A direction the resize knows; anything else is no step.
int32_t SteerDirection(int32_t value) {
    // Rescale compares the direction with these four values, so NONE resizes nothing while the
    // rest of its work is still done.
    return value == kUp || value == kRight || value == kDown || value == kLeft ? value : ZBWiiSteerRepeat::NONE;
}

// The caller owns the reference it gets and must release it, as EventJobDone does after handing
// the geometry to an instance.
FGeometry* NewGeometry(FObject* outer) {
    return static_cast<FGeometry*>(
        FObject::StaticConstructObject(FGeometry::StaticGetClass(), outer, FName::NONE, FName::NONE, 0));
}

// Returns the first shape with the type tag, or null. The cast rests on the tag alone, so T and
// the type passed in must belong together.
template <typename T>
T* ShapeOfType(FGeometry* geometry, uint8_t type) {
    if (!geometry) return nullptr;
    for (int i = 0; i < geometry->GetShapeCount(); i++) {
        FGeometry::Shape* shape = geometry->GetShape(i);
        if (shape && shape->Type == type) return static_cast<T*>(shape);
    }
    return nullptr;
}

// A simple instance of the model with the geometry as its own.
FSimpleModelInstance* NewInstance(ZBWiiForm* form, FModel* model, FGeometry* geometry) {
    FSimpleModelInstance* instance = static_cast<FSimpleModelInstance*>(
        FObject::StaticConstructObject(FSimpleModelInstance::StaticGetClass(), form, FName::NONE, FName::NONE, 0));
    if (!instance) return nullptr;
    if (model) instance->Init(model);
    instance->SetGeometry(geometry);
    return instance;
}

// Gives null for a missing instance as well as for one without parts, so callers need a single
// test.
FModelInstance::Part* FirstPart(FModelInstance* instance) {
    return instance && instance->GetPartCount(0) > 0 ? instance->GetPart(0, 0) : nullptr;
}

// The translation stands in the last column of the matrix.
FVector3 Origin(const FMatrix4& m) { return FVector3(m.m[0][3], m.m[1][3], m.m[2][3]); }

FMatrix4 Moved(float x, float y) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, 0.0f);
    return m;
}

}  // namespace zbwiiform

// ---- wind points -----------------------------------------------------------------------

ZBWiiForm::WindShape::WindShape() : Shape(new ZBWiiSystemValue::PointShape()), LocalTransform(FMatrix4::IDENTITY) {
    Shape->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
}

// Drops the point's own reference. ClearWindPoints takes the shape out of both system values
// before it comes to this.
ZBWiiForm::WindShape::~WindShape() { FtSafeRelease(Shape); }

// ---- life ------------------------------------------------------------------------------

const ZBWiiPartBehaviours::ClassConstants& ZBWiiForm::Constants() { return zbwiiform::kConstants; }

// m_FormSlot at -1 marks a form that is not built yet; EventJobDone, Rescale and Customize test
// it.
ZBWiiForm::ZBWiiForm()
    : m_pRectangularModel(nullptr), m_pRoundModel(nullptr), m_pRectangularInstance(nullptr),
      m_pRoundInstance(nullptr), m_ColorIndex(MATERIAL_WOOD), m_FormType(TYPE_RECTANGULAR),
      m_DragTarget(0.0f, 0.0f, 0.0f), m_FormSlot(-1), m_Size(1.0f, 1.0f), m_pShaderInstance(nullptr),
      m_InfoOutTag(-1), m_pWindValue(nullptr), m_pExplosionValue(nullptr) {
    using namespace zbwiiform;
    for (FMaterial*& material : m_apMaterials) material = nullptr;
    Flags &= ~kReady;
    PhysicsFlags |= FEntity::PHYSICS_CONTACTS;
    SetDamping(kDamping, kDamping);
    m_InflateFactor = 0.0f;
    GetHighlight().Scale = FVector3(1.0f, 1.0f, 1.0f);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    // Sized for two models, three entries per material and the description, which is exactly where
    // count ends. A further entry needs a larger array.
    JobEntry entries[2 + MATERIAL_COUNT * 3 + 1];
    int count = 0;
    entries[count++] = {"Form", "FormRectangularModel", reinterpret_cast<FObject**>(&m_pRectangularModel),
                        FModel::StaticGetClass()};
    entries[count++] = {"Form", "FormRoundModel", reinterpret_cast<FObject**>(&m_pRoundModel),
                        FModel::StaticGetClass()};
    for (int i = 0; i < MATERIAL_COUNT; i++) {
        entries[count++] = {"Form", kShaders[i], reinterpret_cast<FObject**>(&m_apColorShaders[i]),
                            FShader::StaticGetClass()};
    }
    for (int i = 0; i < MATERIAL_COUNT; i++) {
        entries[count++] = {"Form", kMaterials[i], reinterpret_cast<FObject**>(&m_apMaterials[i]),
                            FMaterial::StaticGetClass()};
    }
    for (int i = 0; i < MATERIAL_COUNT; i++) {
        entries[count++] = {"Form", kSamples[i], reinterpret_cast<FObject**>(&m_BounceSamples[i].Sound),
                            FSample::StaticGetClass()};
    }
    entries[count++] = {"PartDescriptions", "FormDesc", &m_pDescription, nullptr};
    QueueJob(entries, count);
}

ZBWiiForm::~ZBWiiForm() {
    // Must come first: it takes the points out of the wind and explosion values, which are
    // released right after.
    ClearWindPoints();
    FtSafeRelease(m_pWindValue);
    FtSafeRelease(m_pExplosionValue);
    FtSafeRelease(m_pShaderInstance);
    FtSafeRelease(m_pRectangularInstance);
    FtSafeRelease(m_pRoundInstance);
    FtSafeRelease(m_pRectangularModel);
    FtSafeRelease(m_pRoundModel);
    for (FMaterial*& material : m_apMaterials) FtSafeRelease(material);
    for (ZBWiiPart::Sample& sample : m_BounceSamples) FtSafeRelease(sample.Sound);
}

void ZBWiiForm::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiForm::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiForm::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiForm::Stop() { ZBWiiPart::Stop(); }

// InteractionStart and InteractionStop both use this set, so the handler taken off is the one that
// was put on.
ZBWiiPartBehaviours::Handlers ZBWiiForm::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiForm::CursorChange);
    return handlers;
}

ZBWiiPartBehaviours::ClassConstants ZBWiiForm::MaterialConstants() const {
    // Works on a copy, because the class constants are shared by all forms while the sound depends
    // on this form's material.
    ZBWiiPartBehaviours::ClassConstants row = Constants();
    row.SoundName = zbwiiform::kSamples[zbwiiform::MaterialOf(m_ColorIndex)];
    return row;
}

// ---- build -----------------------------------------------------------------------------

void ZBWiiForm::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiform;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The form builds itself once.
    if (m_FormSlot >= 0) return;
    // The rectangle and its box for overlap tests.
    FGeometry* rectangular = NewGeometry(this);
    // Both outlines are built one unit wide; UpdateGeometry multiplies the half sizes and radii by
    // m_Size later.
    if (rectangular) {
        auto* rectangle = new FGeometry::RectangleShape();
        rectangle->HalfSize = FVector2(0.5f, 0.5f);
        rectangular->AddShape(rectangle);
        rectangle->Release();
        auto* box = new FGeometry::BoxShape();
        box->HalfSize = FVector3(0.5f, 0.5f, 0.5f);
        box->RaiseShapeFlags(FGeometry::SHAPE_OVERLAP);
        rectangular->AddShape(box);
        box->Release();
    }
    // The disc and its capsule along the depth axis.
    FGeometry* round = NewGeometry(this);
    if (round) {
        auto* circle = new FGeometry::CircleShape();
        circle->Radius = 0.5f;
        round->AddShape(circle);
        circle->Release();
        auto* capsule = new FGeometry::CapsuleShape();
        capsule->Radius = 0.5f;
        capsule->Height = 1.0f;
        FtQuaternionRotationYawPitchRoll(&capsule->Rotation, 0.0f, kPi / 2.0f, 0.0f);
        capsule->RaiseShapeFlags(FGeometry::SHAPE_OVERLAP);
        round->AddShape(capsule);
        capsule->Release();
    }
    // Gives back earlier instances before the pointers are overwritten.
    FtSafeRelease(m_pRectangularInstance);
    FtSafeRelease(m_pRoundInstance);
    m_pRectangularInstance = NewInstance(this, m_pRectangularModel, rectangular);
    m_pRoundInstance = NewInstance(this, m_pRoundModel, round);
    // The instances hold the geometries now, so the references from NewGeometry are no longer
    // needed.
    FtSafeRelease(rectangular);
    FtSafeRelease(round);
    SetModel(m_pRectangularModel);
    SetModelInstance(m_pRectangularInstance);
    // The rectangle is in place as the starting outline; this call changes to the disc if the type
    // asks for it.
    UpdateShape();

    FtSafeRelease(m_pShaderInstance);
    // One shader instance serves both outlines, so the tiling set by Rescale carries over when the
    // type changes.
    m_pShaderInstance = static_cast<FWiiShaderInstance*>(
        FObject::StaticConstructObject(FWiiShaderInstance::StaticGetClass(), this, FName::NONE, FName::NONE, 0));
    FModelInstance::Part* rectangularPart = FirstPart(m_pRectangularInstance);
    if (m_pShaderInstance && rectangularPart) {
        m_pShaderInstance->Init(cast<FWiiShader>(rectangularPart->GetShader()));
    }
    for (FSimpleModelInstance* instance : {m_pRoundInstance, m_pRectangularInstance}) {
        if (FModelInstance::Part* part = FirstPart(instance)) part->SetShaderInstance(m_pShaderInstance);
    }
    UpdateMaterial();
    UpdateGeometry();

    // From here on m_FormSlot is no longer negative, so a later job event returns early.
    m_FormSlot = AddConnectSlot(SLOT_SOCKET, -1, FName("Form"), -1);
    m_InfoOutTag = Model ? Model->FindTag(FName("InfoOut")) : -1;
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), -1, m_InfoOutTag);

    FtSafeRelease(m_pExplosionValue);
    // The values must exist before UpdateScale below, since BuildWindPoints registers its points
    // with them and skips a null one.
    m_pExplosionValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiExplosionValue();
    m_pExplosionValue->SetSystemName(FName("ExplosionSystem"));
    AddSystemValue(FName("ExplosionSystem"), m_pExplosionValue);
    FtSafeRelease(m_pWindValue);
    m_pWindValue = new (this, FName::NONE, FName::NONE, 0) ZBWiiWindValue();
    m_pWindValue->SetSystemName(FName("WindSystem"));
    AddSystemValue(FName("WindSystem"), m_pWindValue);

    UpdateScale(0);
    // Raised last, so that ticking begins with the instances, slots and system values in place.
    RaiseEntityFlags(kTicked);
}

// ---- shape, material and size ------------------------------------------------------------

void ZBWiiForm::UpdateShape() {
    // Must run before ApplyMaterial and UpdateGeometry, which work on whichever instance is
    // current.
    if (m_FormType == TYPE_RECTANGULAR) {
        SetModel(m_pRectangularModel);
        SetModelInstance(m_pRectangularInstance);
    } else if (m_FormType == TYPE_ROUND) {
        SetModel(m_pRoundModel);
        SetModelInstance(m_pRoundInstance);
    }
}

void ZBWiiForm::UpdateMaterial() { ApplyMaterial(); }

void ZBWiiForm::ApplyMaterial() {
    using namespace zbwiiform;
    const int32_t color = MaterialOf(m_ColorIndex);
    FShader* shader = m_apColorShaders[color];
    if (m_pShaderInstance) {
        // The tiling belongs to the size, not to the material.
        const FVector2 scale = m_pShaderInstance->GetScale(0);
        if (FWiiShader* wii = cast<FWiiShader>(shader)) m_pShaderInstance->Init(wii);
        m_pShaderInstance->SetScale(0, scale);
    }
    // The shader goes to the current outline alone, while the physics material below goes to both.
    // A change of type therefore needs ApplyMaterial again after UpdateShape.
    if (FModelInstance::Part* part = FirstPart(GetModelInstance())) {
        part->SetShaderInstance(m_pShaderInstance);
        if (shader) part->SetShader(shader);
    }
    for (FSimpleModelInstance* instance : {m_pRectangularInstance, m_pRoundInstance}) {
        if (instance) instance->SetMaterial(m_apMaterials[color]);
    }
}

void ZBWiiForm::UpdateGeometry() {
    FModelInstance* current = GetModelInstance();
    // The cast below is valid for a simple instance only, so anything else is left alone.
    if (!current || !current->IsKindOf(FSimpleModelInstance::StaticGetClass())) return;
    FGeometry* geometry = static_cast<FSimpleModelInstance*>(current)->GetGeometry();
    if (m_FormType == TYPE_RECTANGULAR) {
        if (auto* rectangle = zbwiiform::ShapeOfType<FGeometry::RectangleShape>(geometry, FGeometry::TYPE_RECTANGLE)) {
            // A form of 3 by 2 gets half sizes of 1.5 and 1. The box below follows the same sides
            // but keeps its half depth of 0.5.
            rectangle->HalfSize = FVector2(0.5f * m_Size.x, 0.5f * m_Size.y);
        }
        if (auto* box = zbwiiform::ShapeOfType<FGeometry::BoxShape>(geometry, FGeometry::TYPE_BOX)) {
            box->HalfSize = FVector3(0.5f * m_Size.x, 0.5f * m_Size.y, 0.5f);
        }
    } else if (m_FormType == TYPE_ROUND) {
        if (auto* circle = zbwiiform::ShapeOfType<FGeometry::CircleShape>(geometry, FGeometry::TYPE_CIRCLE)) {
            // The disc takes its diameter from x alone; a steering step changes both sides of a
            // round form together. The capsule keeps its height, which is the depth.
            circle->Radius = 0.5f * m_Size.x;
        }
        if (auto* capsule = zbwiiform::ShapeOfType<FGeometry::CapsuleShape>(geometry, FGeometry::TYPE_CAPSULE)) {
            capsule->Radius = 0.5f * m_Size.x;
        }
    }
}

// The order matters: the system values let go of the shapes first, and then the points that own
// them are deleted.
void ZBWiiForm::ClearWindPoints() {
    if (m_pWindValue) m_pWindValue->RemoveAllReceiverShapes();
    if (m_pExplosionValue) m_pExplosionValue->RemoveAllReceiverShapes();
    for (int i = 0; i < m_apWindShapes.GetCount(); i++) delete m_apWindShapes[i];
    m_apWindShapes.Empty(-1);
}

void ZBWiiForm::BuildWindPoints() {
    using namespace zbwiiform;
    // Points are stored on the unit outline, from -0.5 to 0.5. Tick scales them with the model
    // offset, so the size decides how many there are but not their local places.
    auto add = [this](const FMatrix4& local) {
        WindShape* point = new WindShape();
        point->LocalTransform = local;
        m_apWindShapes.PushBack(point);
    };
    if (m_FormType == TYPE_RECTANGULAR) {
        // The size is kept within MIN_SIZE and MAX_SIZE: at least one step a side.
        const int nx = std::max(1, int(std::floor(m_Size.x / WIND_SPACING)));
        const int ny = std::max(1, int(std::floor(m_Size.y / WIND_SPACING)));
        // Runs up to nx inclusive, so the corners belong to the top and bottom rows: with nx = 2,
        // x takes -0.5, 0 and 0.5.
        for (int i = 0; i <= nx; i++) {
            const float x = float(i) / float(nx) - 0.5f;
            add(Moved(x, 0.5f));
            add(Moved(x, -0.5f));
        }
        // Starts at 1 and stops before ny, because the corners are already there. With ny = 3 the
        // sides get y of about -0.17 and 0.17; together with nx = 2 that makes 6 + 4 = 10 points.
        for (int j = 1; j < ny; j++) {
            const float y = float(j) / float(ny) - 0.5f;
            add(Moved(-0.5f, y));
            add(Moved(0.5f, y));
        }
    } else if (m_FormType == TYPE_ROUND) {
        // The circumference divided by the spacing, rounded down, with at least one point. The
        // loop stops before n, since a full turn would land on the first point again: n = 4 gives
        // 0, 90, 180 and 270 degrees.
        const int n = std::max(1, int(std::floor(kPi * m_Size.x / WIND_SPACING)));
        for (int k = 0; k < n; k++) {
            FMatrix4 turn;
            FtMatrixRotationZ(&turn, float(k) * 2.0f * kPi / float(n));
            const FMatrix4 out = Moved(0.5f, 0.0f);
            FMatrix4 local;
            // The left matrix acts first: the point is moved out to the rim and then turned round
            // the centre. The other way round, all points would sit at (0.5, 0).
            FtMatrixMultiply(&local, &out, &turn);
            add(local);
        }
    }
    // Both systems get the same shapes, so a single transform set in Tick serves wind and
    // explosions alike.
    for (int i = 0; i < m_apWindShapes.GetCount(); i++) {
        if (m_pExplosionValue) m_pExplosionValue->AddReceiverShape(m_apWindShapes[i]->Shape);
    }
    for (int i = 0; i < m_apWindShapes.GetCount(); i++) {
        if (m_pWindValue) m_pWindValue->AddReceiverShape(m_apWindShapes[i]->Shape);
    }
}

// Passes on the direction held in m_Steer, so a call during steering also makes a step. Import
// calls Rescale with NONE to avoid that.
void ZBWiiForm::UpdateScale(uint32_t depth) { Rescale(m_Steer.GetDirection(), depth); }

void ZBWiiForm::Rescale(int32_t direction, uint32_t depth) {
    using namespace zbwiiform;
    // Ends the recursion at the bottom of this method. A step runs at depth 0 and its undoing at
    // depth 1; if the partner is still missed there, the call at depth 2 returns at once.
    if (depth >= 2) return;
    const FVector2 old = m_Size;
    FVector2 size = m_Size;
    ClearWindPoints();
    // A step past either end stops at the limit, so steering on at the smallest or largest size
    // changes nothing.
    auto keep = [](float v) { return std::clamp(v, MIN_SIZE, MAX_SIZE); };
    if (m_FormType == TYPE_RECTANGULAR) {
        if (direction == kUp) size.y = keep(size.y + RESIZE_STEP);
        if (direction == kRight) size.x = keep(size.x + RESIZE_STEP);
        if (direction == kDown) size.y = keep(size.y - RESIZE_STEP);
        if (direction == kLeft) size.x = keep(size.x - RESIZE_STEP);
    } else if (m_FormType == TYPE_ROUND) {
        // A disc has one diameter, so up and right both grow it and down and left both shrink it,
        // always by the same amount on both sides.
        if (direction == kUp || direction == kRight) {
            size.x = keep(size.x + RESIZE_STEP);
            size.y = keep(size.y + RESIZE_STEP);
        }
        if (direction == kDown || direction == kLeft) {
            size.x = keep(size.x - RESIZE_STEP);
            size.y = keep(size.y - RESIZE_STEP);
        }
    }
    m_Size = size;
    // Rebuilt after m_Size is set, because the number of points is worked out from it.
    BuildWindPoints();
    if (m_pShaderInstance) {
        // The tiling follows the size, so the pattern is repeated over a larger form and not
        // stretched.
        m_pShaderInstance->SetScale(0, size);
        const FVector2 offset = m_pShaderInstance->GetTranslation(0);
        // The shift is taken from the change in size: widening by 1 moves the pattern by 0.25 * -1
        // = -0.25 in x, and growing by 1 in height moves it by -0.75 in y.
        m_pShaderInstance->SetTranslation(
            0, FVector2(offset.x + 0.25f * (old.x - size.x), offset.y + 0.75f * (old.y - size.y)));
    }
    FMatrix4 scaling;
    FtMatrixScaling(&scaling, size.x, size.y, 1.0f);
    // This offset turns the unit outline into the real size. IsInside and Tick read it back to
    // place corners and wind points.
    SetModelOffset(scaling);
    GetHighlight().Scale = FVector3(size.x, size.y, 1.0f);
    const float least = std::min(size.x, size.y);
    // Sides that differ by 1 or more get no inflation. For nearly equal sides with one below 1,
    // the factor grows as the form shrinks: sides of 0.75 and 1 would give 2 * (1 - 0.75) = 0.5.
    if (std::fabs(size.x - size.y) >= 1.0f) {
        m_InflateFactor = 0.0f;
    } else if (least < 1.0f) {
        m_InflateFactor = 2.0f * (1.0f - least);
    }
    // Must come before the ray test below, which is meant to meet the form at its new size.
    UpdateGeometry();
    // The part on the "Form" slot must still sit on the form.
    ZBWiiPart* partner = m_FormSlot >= 0 ? GetConnectSlotPart(m_FormSlot) : nullptr;
    if (!partner) return;
    const FRay ray(partner->GetPosition() + FVector3(0.0f, 0.0f, -2.0f), FVector3(0.0f, 0.0f, 1.0f));
    // The ray starts 2 units in front of the partner and runs along the depth axis through its
    // position. A hit means the partner is still over the form, and the new size stands.
    if (Intersect(ray, 0.0f, nullptr, nullptr)) return;
    m_Size = old;
    // Ends the steering as well, otherwise a pad still held would try the same step again at the
    // next interval.
    m_Steer.End();
    Rescale(ZBWiiSteerRepeat::NONE, depth + 1);
}

bool ZBWiiForm::TakeSize(float value, float* side) {
    // std::clamp would let a NaN through, so values that are not finite are turned away first and
    // the side keeps what it had. The message is logged once, not for each bad value.
    if (!std::isfinite(value)) {
        static bool logged = false;
        if (!logged) {
            logged = true;
            FtLogf(FTextDevice::FORMAT_ERROR, L"Form: a size that is not a number was ignored.\n");
        }
        return false;
    }
    *side = std::clamp(value, MIN_SIZE, MAX_SIZE);
    return true;
}

// ---- the outline -------------------------------------------------------------------------

int ZBWiiForm::IsInside(const FVector3& point, float margin) {
    using namespace zbwiiform;
    // Tests x and y only; depth plays no part. The margin is a distance in world units that the
    // point must keep from the outline.
    const FMatrix4& world = GetTransform();
    if (m_FormType == TYPE_RECTANGULAR) {
        FMatrix4 placement;
        // Size first, then the world placement, so the unit corners below come out as the real
        // corners of a turned form.
        FtMatrixMultiply(&placement, &GetModelOffset(), &world);
        const FVector3 unit[4] = {FVector3(-0.5f, -0.5f, 0.0f), FVector3(0.5f, -0.5f, 0.0f),
                                  FVector3(0.5f, 0.5f, 0.0f), FVector3(-0.5f, 0.5f, 0.0f)};
        FVector3 corner[4];
        for (int i = 0; i < 4; i++) FtVec3TransformCoord(&corner[i], &unit[i], &placement);
        // The corners run round the outline; inside lies on the same side of
        // every edge, at least the margin from its line.
        const FVector3 e0 = corner[1] - corner[0];
        const FVector3 e1 = corner[2] - corner[1];
        // The sign tells which way round the corners run, so a mirrored placement works as well.
        // The negated test also refuses a form without area and values that are not numbers.
        const float turn = e0.x * e1.y - e0.y * e1.x;
        if (!(std::fabs(turn) > 0.0f)) return 0;
        const float side = turn > 0.0f ? 1.0f : -1.0f;
        for (int i = 0; i < 4; i++) {
            const FVector3 edge = corner[(i + 1) % 4] - corner[i];
            const float length = std::sqrt(edge.x * edge.x + edge.y * edge.y);
            if (!(length > 0.0f)) return 0;
            const FVector3 to = point - corner[i];
            // The cross product over the edge's length is the distance from the edge's line,
            // positive on the inner side. For a unit square at the origin and the point (0, 0),
            // the lower edge gives (1 * 0.5 - 0 * 0.5) / 1 = 0.5, which passes a margin of 0.25.
            const float inward = side * (edge.x * to.y - edge.y * to.x) / length;
            if (!(inward >= margin)) return 0;
        }
        return 1;
    }
    if (m_FormType == TYPE_ROUND) {
        const FVector3 centre = Origin(world);
        const float dx = point.x - centre.x;
        const float dy = point.y - centre.y;
        // With a size of 2 and a margin of 0.25, points closer than 0.75 to the centre are inside.
        // A point at exactly that distance is not, whereas the rectangle accepts it.
        return std::sqrt(dx * dx + dy * dy) < 0.5f * m_Size.x - margin ? 1 : 0;
    }
    return 0;
}

// ---- the run -------------------------------------------------------------------------------

void ZBWiiForm::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiiform;
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    FLevel* level = GetLevel();
    // A form without a level is treated like one in the editor: it can be resized but is neither
    // dragged nor sounded.
    if (!level || level->IsEditor()) {
        // The step is made in the direction held, even on the tick that
        // finds the form let go.
        const int32_t direction = m_Steer.GetDirection();
        if (m_Steer.Tick(this, dt, STEER_INTERVAL)) Rescale(direction, 0);
        return;
    }
    ZBWiiPartBehaviours::DragPull(this, Constants(), m_DragTarget);
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSamples[MaterialOf(m_ColorIndex)]);
    FMatrix4 placement;
    FtMatrixMultiply(&placement, &GetModelOffset(), &GetTransform());
    for (int i = 0; i < m_apWindShapes.GetCount(); i++) {
        WindShape* point = m_apWindShapes[i];
        FMatrix4 placed;
        // Local place on the unit outline first, then size and world: a point at (0.5, 0) on a
        // form 3 wide ends up 1.5 from its centre.
        FtMatrixMultiply(&placed, &point->LocalTransform, &placement);
        point->Shape->SetTransform(placed);
    }
}

void ZBWiiForm::Start() {
    ZBWiiPartBehaviours::DragStart(this, &m_DragTarget);
    // A resize still held in the editor must not go on into the run.
    m_Steer.End();
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->SetCollisionMask(this, -1, -1, zbwiiform::kCollisionMask);
}

void ZBWiiForm::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    // The constants and the sample are picked by the same material, so the sound's name and its
    // voice belong together.
    ZBWiiPartBehaviours::ContactSound(this, MaterialConstants(), m_BounceSamples[zbwiiform::MaterialOf(m_ColorIndex)],
                                      sender, contact);
}

void ZBWiiForm::Destroyed() {
    ZBWiiElectricHelpers::DestroyPartners(this, {"Form", "Logic", "Info"});
    // Goes through the voices of all materials, not just the present one.
    for (ZBWiiPart::Sample& sample : m_BounceSamples) ZBWiiPartBehaviours::StopVoice(this, sample);
    m_Steer.End();
    ZBWiiPart::Destroyed();
}

void ZBWiiForm::Loose(int loose) {
    ZBWiiPart::Loose(loose);
    // Goes on only when the form was asked to be loose and the base class agreed to it.
    if (!loose || !IsLoose()) return;
    const FName form("Form");
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = GetConnectSlotSystem(i) == form ? GetConnectSlotPart(i) : nullptr;
        if (!partner) continue;
        partner->Loose(1);
        // A partner that stays fast holds the form too, so the form takes back its own loosening.
        if (!partner->IsLoose()) {
            ZBWiiPart::Loose(0);
            return;
        }
    }
}

void ZBWiiForm::Show(int show) {
    ZBWiiPart::Show(show);
    if (!show) ZBWiiElectricHelpers::LetGoNamed(this, FName("Form"));
}

// ---- operation -----------------------------------------------------------------------------

void ZBWiiForm::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiForm::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_DragTarget);
}

void ZBWiiForm::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
}

void ZBWiiForm::EventSteer(FObject* sender, void* arguments) {
    ZBWiiPart::EventSteer(sender, arguments);
    if (!arguments) return;
    const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
    FObject* data = args->User ? args->User->GetUserData() : nullptr;
    // Steering events reach forms that the player is not working on; only the user's current part
    // may answer.
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass()) ||
        static_cast<ZBWiiUserData*>(data)->GetPartCurrent() != this) {
        return;
    }
    ZBWiiGame* game = GetGame();
    if (!game || !game->GetCurrentEditorMode()) return;
    const int32_t direction = zbwiiform::SteerDirection(args->IntValue);
    m_Steer.Begin(direction);
    // The first step is made at once; further ones come from Tick at STEER_INTERVAL. A direction
    // that became NONE leaves both sides as they are.
    Rescale(direction, 0);
}

// ---- settings and connections ------------------------------------------------------------

void ZBWiiForm::Customize(const FName& name, const CustomizeValue& value) {
    using namespace zbwiiform;
    if (name == FName("Color")) {
        m_ColorIndex = MaterialOf(value.Value);
        ApplyMaterial();
        return;
    }
    if (name == FName("Type")) {
        const int32_t type = TypeOf(value.Value);
        // Leaves early, because the lines below would cut an uneven rectangle down to a square
        // even though its type stays the same.
        if (type == m_FormType) return;
        m_FormType = type;
        // The new outline takes the shorter side for both, so a form of 3 by 2 becomes 2 by 2 and
        // does not reach beyond the old one.
        const float least = std::min(m_Size.x, m_Size.y);
        m_Size = FVector2(least, least);
        ZBWiiPart* partner = m_FormSlot >= 0 ? GetConnectSlotPart(m_FormSlot) : nullptr;
        if (partner && !IsInside(partner->GetPosition(), DROP_MARGIN)) {
            // Held: the slot is let go after the partner is destroyed.
            partner->AddRef();
            partner->Destroy(0);
            // Destroying the partner may already have freed the slot, so its state is looked at
            // again first.
            if (GetConnectSlot(m_FormSlot) && GetConnectSlot(m_FormSlot)->State == SLOT_CONNECTED) FreeSlot(m_FormSlot);
            partner->Release();
        }
        // In this order because the material and the size are applied to the instance that
        // UpdateShape makes current.
        UpdateShape();
        ApplyMaterial();
        UpdateScale(0);
        return;
    }
    if (name == FName("Value1") || name == FName("Value2")) {
        // The setting carries the bits of a float in an integer: 1.0 arrives as 0x3F800000, that
        // is 1065353216. The bits are copied, since a plain conversion would turn them into a huge
        // size.
        float read;
        std::memcpy(&read, &value.Value, sizeof read);
        float* side = name == FName("Value1") ? &m_Size.x : &m_Size.y;
        // A value that is not finite leaves the size alone, so there is nothing to rescale.
        if (!TakeSize(read, side)) return;
        UpdateScale(0);
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_ColorIndex, -1);
}

int32_t ZBWiiForm::GetCustomizeValue(const FName& name) {
    if (name == FName("Color")) return m_ColorIndex;
    if (name == FName("Type")) return m_FormType;
    if (name == FName("Value1") || name == FName("Value2")) {
        const float side = name == FName("Value1") ? m_Size.x : m_Size.y;
        int32_t bits;
        // The reverse of Customize: the bits of the side are handed out, so a value read here can
        // be set again unchanged.
        std::memcpy(&bits, &side, sizeof bits);
        return bits;
    }
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

uint32_t ZBWiiForm::EffectiveState(int slot) const {
    const ConnectSlotData* data = GetConnectSlot(slot);
    if (!data) return SLOT_FREE;
    // A slot marked as connected whose partner is gone counts as free, so that it can be used
    // again.
    return data->State == SLOT_CONNECTED && !data->Partner ? uint32_t(SLOT_FREE) : data->State;
}

void ZBWiiForm::FreeSlot(int slot) { ConnectSlot(slot, nullptr, -1, SLOT_FREE); }

int ZBWiiForm::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // Refuses taken slots and withdrawn ones alike. This is what keeps the info outputs closed
    // while a part sits on the form.
    if (EffectiveState(slot) != SLOT_FREE) return 0;
    if (!ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state, -1,
                                             m_InfoOutTag)) {
        return 0;
    }
    if (slot != m_FormSlot) return 1;
    // An axle holds the form: its info outputs close, a wire on one goes.
    const FName info("Info");
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        if (GetConnectSlotSystem(i) != info || GetConnectSlotType(i) != SLOT_PLUG) continue;
        if (EffectiveState(i) == SLOT_CONNECTED) {
            ZBWiiPart* wire = GetConnectSlotPart(i);
            // Held across Destroy, because the wire may lose its last other reference there and is
            // still needed afterwards.
            wire->AddRef();
            wire->Destroy(0);
            if (GetConnectSlotPart(i)) FreeSlot(i);
            wire->Release();
        }
        // Stays in force until Disconnect opens the outputs again.
        SetConnectSlotState(i, SLOT_WITHDRAWN);
    }
    return 1;
}

int ZBWiiForm::Disconnect(int slot) {
    ZBWiiPart::Disconnect(slot);
    const ConnectSlotData* data = GetConnectSlot(slot);
    // Frees the slot if the base class left it connected, so the outcome is the same either way.
    if (data && data->State == SLOT_CONNECTED) FreeSlot(slot);
    FLevel* level = GetLevel();
    // The info outputs open again only when the "Form" slot itself is let go in the editor or
    // without a level. In a run they stay withdrawn.
    if (slot != m_FormSlot || (level && !level->IsEditor())) return 1;
    const FName info("Info");
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        if (GetConnectSlotSystem(i) == info && GetConnectSlotType(i) == SLOT_PLUG &&
            EffectiveState(i) == SLOT_WITHDRAWN) {
            SetConnectSlotState(i, SLOT_FREE);
        }
    }
    return 1;
}

// ---- level record --------------------------------------------------------------------------

int ZBWiiForm::Export(FArchive* archive) {
    ZBWiiPart::Export(archive);
    if (!archive) return 1;
    // Bits 0 to 3 hold the interactive flags, 4 and 5 the material, 6 and 7 the type. Flags 3,
    // material 2 and type 1 make 3 + 32 + 64 = 99; Import reads 99 & 15 = 3, (99 >> 4) & 3 = 2 and
    // (99 >> 6) & 3 = 1.
    const uint32_t word = (GetPartInteractiveFlags() & 0xF) | (uint32_t(zbwiiform::MaterialOf(m_ColorIndex)) << 4) |
                          (uint32_t(zbwiiform::TypeOf(m_FormType)) << 6);
    *archive << uint16_t(GetRotationStep()) << uint16_t(word) << m_Size.x << m_Size.y;
    ZBWiiLogicBase::ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiForm::Import(FArchive* archive) {
    using namespace zbwiiform;
    ZBWiiPart::Import(archive);
    if (!archive || archive->IsFailed()) return 1;
    // Locals take the values first, so a record that fails halfway leaves the form's own settings
    // as they were.
    uint16_t step = 0;
    uint16_t word = 0;
    float width = 0.0f;
    float height = 0.0f;
    *archive >> step >> word >> width >> height;
    if (archive->IsFailed()) return 1;
    // The extra outputs first: their reader checks the stated count against
    // what is left before it adds any, so a tail cut short changes nothing.
    ImportLogicShapeInfo(this, archive, ZBWiiLogicBase::SKIP_TAG, m_InfoOutTag, ZBWiiLogicBase::SKIP_TAG,
                         ZBWiiLogicBase::SKIP_TAG);
    if (archive->IsFailed()) return 1;
    RotateToGrid(step);
    SetPartInteractiveFlags(word & 0xF);
    // Two bits can hold 0 to 3, so the value is brought into the known range before it is used as
    // an index.
    m_ColorIndex = MaterialOf((word >> 4) & 0x3);
    m_FormType = TypeOf((word >> 6) & 0x3);
    // A side that is not a finite number keeps its present length, and the rest of the record is
    // still applied.
    TakeSize(width, &m_Size.x);
    TakeSize(height, &m_Size.y);
    UpdateShape();
    ApplyMaterial();
    // Everything the size decides, as a resize would leave it, without a step.
    Rescale(ZBWiiSteerRepeat::NONE, 0);
    return 1;
}
