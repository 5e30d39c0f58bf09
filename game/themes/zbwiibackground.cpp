/*
 * Steps a background piece's width and height and carries the size over to its model, texture,
 * highlight box and collision. A concrete piece calls QueuePiece in its constructor, and its
 * EventJobDone then runs BuildPiece, which makes the model and shader instances. Steering, key
 * repetition, Import and the end of BuildPiece all go through the virtual UpdateScale, whose
 * override in the concrete piece runs ApplyPiece after the base step. ApplyPiece returns early
 * until both instances exist, so a size imported before loading ends waits in m_vSize and reaches
 * the model at build.
 */
#include "game/themes/zbwiibackground.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/render/wiishader.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiuserdata.h"

FIMPLEMENT_CLASS(ZBWiiBackground, ZBWiiPart)

namespace zbwiibackground {

constexpr float kScaleStep = 0.1f;
constexpr uint32_t kShown = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kTickAlways = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;
// The texture slides by these shares of a size change.
constexpr float kSlideU = 0.475f;
constexpr float kSlideV = 0.4f;

// The lower bound unless the value reaches it, else the upper bound when
// the value exceeds it, else the value.
float Clamp(float value, float low, float high) {
    // Written as a negated comparison so that a NaN also ends at the lower bound.
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

uint32_t RecordSteps(uint16_t steps) {
    // A count of 0 would give a piece without area, so it becomes 1; a count of 700 becomes 600.
    if (steps < ZBWiiBackground::MIN_RECORD_STEPS) return ZBWiiBackground::MIN_RECORD_STEPS;
    return steps > ZBWiiBackground::MAX_RECORD_STEPS ? ZBWiiBackground::MAX_RECORD_STEPS : steps;
}

// The cast picks the name's char pointer, because the variadic log call that takes it for %hs
// converts nothing by itself.
const char* NameOf(const FObject* object) { return static_cast<const char*>(object->GetName()); }

}  // namespace zbwiibackground

ZBWiiBackground::ZBWiiBackground()
    : m_fRepeatTimer(0.0f), m_iSteerCode(STEER_NONE), m_vPreviousSize(1.0f, 1.0f), m_vSize(1.0f, 1.0f),
      m_pShaderInstance(nullptr), m_bOwnRectangle(false) {
    m_ScaleStep = FVector2(zbwiibackground::kScaleStep, zbwiibackground::kScaleStep);
    ClearEntityFlags(zbwiibackground::kShown);
}

ZBWiiBackground::~ZBWiiBackground() { FtSafeRelease(m_pShaderInstance); }

void ZBWiiBackground::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiBackground::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiBackground::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiBackground::Destroyed() { ZBWiiPart::Destroyed(); }
void ZBWiiBackground::Start() { ZBWiiPart::Start(); }
void ZBWiiBackground::Stop() { ZBWiiPart::Stop(); }
void ZBWiiBackground::Show(int show) { ZBWiiPart::Show(show); }

void ZBWiiBackground::Customize(const FName&, const CustomizeValue&) {}

int32_t ZBWiiBackground::GetCustomizeValue(const FName&) { return 0; }

// 12 by 8 steps give 1.2 by 0.8. The size clamps are not applied here, so 1 step stays 0.1 and 600
// steps become 60.
void ZBWiiBackground::ScaleToGrid(uint32_t x, uint32_t y) {
    m_vSize = FVector2(float(x) * m_ScaleStep.x, float(y) * m_ScaleStep.y);
}

void ZBWiiBackground::UpdateScale() {
    using namespace zbwiibackground;
    // Taken before the step, so that ApplyPiece can slide the texture by the difference between
    // the two sizes.
    m_vPreviousSize = m_vSize;
    float w = m_vSize.x, h = m_vSize.y;
    switch (m_iSteerCode) {
        // The clamp touches just the steered axis: a width of 4.95 steps right to 5.0, and 0.8
        // steps left to 0.75 instead of 0.7. With STEER_NONE neither axis is clamped, so an
        // imported size outside these bounds goes to ScaleTo as it is.
        case STEER_RIGHT: w = Clamp(w + m_ScaleStep.x, MIN_SIZE, MAX_WIDTH); break;
        case STEER_LEFT: w = Clamp(w - m_ScaleStep.x, MIN_SIZE, MAX_WIDTH); break;
        case STEER_UP: h = Clamp(h + m_ScaleStep.y, MIN_SIZE, MAX_HEIGHT); break;
        case STEER_DOWN: h = Clamp(h - m_ScaleStep.y, MIN_SIZE, MAX_HEIGHT); break;
        default: break;
    }
    ScaleTo(FVector2(w, h));
}

// ---- input -----------------------------------------------------------------------------

bool ZBWiiBackground::Accepts(void* arguments) const {
    if (!arguments) return false;
    const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
    FObject* data = args->User ? args->User->GetUserData() : nullptr;
    // The class test must come before the cast. A missing user, missing data or data of another
    // class refuses the event, as does a user whose current part is a different one.
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return false;
    return static_cast<ZBWiiUserData*>(data)->GetPartCurrent() == this;
}

void ZBWiiBackground::EventSteer(FObject*, void* arguments) {
    if (!Accepts(arguments)) return;
    m_iSteerCode = static_cast<const FInputMap::EventArgs*>(arguments)->IntValue;
    // Restarting the timer makes a new direction wait out the full delay instead of inheriting the
    // repeats of the previous one.
    m_fRepeatTimer = 0.0f;
    UpdateScale();
}

// The part's pointer handling, also while the piece's resources load.
void ZBWiiBackground::EventCursorChange(FObject*, void* arguments) { FollowCursor(arguments); }

void ZBWiiBackground::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!(GetEntityFlags() & FLAG_VISIBLE) || !level || !level->IsEditor() || m_iSteerCode == STEER_NONE) return;
    // With ticks of 0.0625 s the timer reaches 0.625 after ten of them, and the eleventh repeats
    // the step. It then falls back to 0.5 and grows again, so the next repeat comes two ticks
    // later, 0.125 s on. A long tick still gives one step at most.
    if (m_fRepeatTimer > REPEAT_DELAY && m_fRepeatTimer - REPEAT_DELAY >= REPEAT_INTERVAL) {
        UpdateScale();
        m_fRepeatTimer = REPEAT_DELAY;
    }
    m_fRepeatTimer += dt;
    // Tested after the repeat, so a step due in this tick is still taken. Once the code is
    // cleared, the early return above holds until EventSteer brings a new direction.
    if (!(m_PartFlags & PART_IN_USE) || (m_PartFlags & PART_PRECISE_MOVE)) m_iSteerCode = STEER_NONE;
}

// ---- level record ----------------------------------------------------------------------

int ZBWiiBackground::Export(FArchive* archive) {
    if (!archive) return 1;
    // Import reads in this same order, so a change to either must be made in both.
    ZBWiiPart::Export(archive);
    *archive << uint16_t(m_RotationStepNumber & 0xFFFF) << uint16_t(m_ScaleCell[0] & 0xFFFF)
             << uint16_t(m_ScaleCell[1] & 0xFFFF);
    return 1;
}

int ZBWiiBackground::Import(FArchive* archive) {
    using namespace zbwiibackground;
    if (!archive) return 1;
    ZBWiiPart::Import(archive);
    uint16_t rotation = 0, width = 0, height = 0;
    *archive >> rotation >> width >> height;
    // A record cut short has failed the archive: the piece keeps its size.
    if (archive->IsFailed()) return 1;
    RotateToGrid(rotation);
    // ScaleToGrid just stores the size; UpdateScale has to follow to bring it to the model. Stored
    // counts of 0 and 25 give 0.1 by 2.5.
    ScaleToGrid(RecordSteps(width), RecordSteps(height));
    UpdateScale();
    return 1;
}

// ---- the concrete pieces' steps --------------------------------------------------------

void ZBWiiBackground::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    RaiseEntityFlags(zbwiibackground::kTickAlways);
}

void ZBWiiBackground::QueuePiece(const Piece& piece) {
    ClearEntityFlags(zbwiibackground::kShown);
    GetHighlight().Offset = piece.BoxCentre;
    GetHighlight().Scale = piece.BoxSize;
    if (piece.Upright) SetRotationGridSize(0.0f);
    // The job fills the model and description slots. BuildPiece tests both before it uses them.
    const JobEntry entries[2] = {
        {"BackgroundWall", piece.Model, reinterpret_cast<FObject**>(GetModelHandle()), FSimpleModel::StaticGetClass()},
        {"PartDescriptions", piece.Description, &m_pDescription, nullptr},
    };
    QueueJob(entries, 2);
}

void ZBWiiBackground::BuildPiece(const Piece& piece, Rect* base) {
    using namespace zbwiibackground;
    // The qualified name is essential: the concrete piece's override of EventJobDone calls
    // BuildPiece, so a virtual call here would recurse without end.
    ZBWiiBackground::EventJobDone(this, nullptr);
    FModel* model = GetModel();
    FModel::ModelPart* part0 = model ? model->GetPart(0, 0) : nullptr;
    // The message names the first thing missing, in the order model, model part, description.
    // Leaving before the shader instance is made keeps ApplyPiece idle, though the tick flags are
    // already raised.
    if (!model || !part0 || !m_pDescription) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Background \"%hs\": %hs did not load; the piece shows nothing.\n",
               NameOf(this), !model ? piece.Model : (!part0 ? "its model's first part" : piece.Description));
        return;
    }
    FSimpleModelInstance* instance = static_cast<FSimpleModelInstance*>(FObject::StaticConstructObject(
        FSimpleModelInstance::StaticGetClass(), this, FName::NONE, FName::NONE, FObject::FLAG_ANONYMOUS));
    if (!instance) return;
    instance->Init(model);
    m_bOwnRectangle = false;
    // The rectangle is noted before any stretching. ApplyPiece multiplies these base values by the
    // current size, so repeated steps do not compound.
    if (piece.Plank && base) {
        FGeometry* geometry = instance->GetGeometry();
        FGeometry::Shape* shape = geometry && geometry->GetShapeCount() > 0 ? geometry->GetShape(0) : nullptr;
        if (shape && shape->Type == FGeometry::TYPE_RECTANGLE) {
            const FGeometry::RectangleShape* rect = static_cast<const FGeometry::RectangleShape*>(shape);
            base->HalfWidth = rect->HalfSize.x;
            base->HalfHeight = rect->HalfSize.y;
            base->CentreX = rect->Position.x;
            base->CentreY = rect->Position.y;
            m_bOwnRectangle = true;
        } else {
            FtLogf(FTextDevice::FORMAT_ERROR,
                   L"Background \"%hs\": the first collision shape of %hs is no rectangle; it keeps its size.\n",
                   NameOf(this), piece.Model);
        }
    }
    SetModelInstance(instance);
    // Gives up the reference from construction. The code below goes on using the instance and so
    // relies on the one SetModelInstance holds.
    instance->Release();
    if (m_bOwnRectangle) {
        // ApplyPiece writes the stretched size into the geometry, so the piece needs a copy of its
        // own. If cloning fails, the flag is dropped and the collision keeps its stored size.
        FObject* copy = instance->GetGeometry()->Clone(FName::NONE, FName::NONE, nullptr, 1, 1);
        if (copy) {
            instance->SetGeometry(static_cast<FGeometry*>(copy));
            copy->Release();
        } else {
            m_bOwnRectangle = false;
        }
    }
    // A second build replaces the shader instance; without this release the earlier one would
    // leak.
    FtSafeRelease(m_pShaderInstance);
    m_pShaderInstance = static_cast<FWiiShaderInstance*>(FObject::StaticConstructObject(
        FWiiShaderInstance::StaticGetClass(), this, FName::NONE, FName::NONE, FObject::FLAG_ANONYMOUS));
    if (m_pShaderInstance) {
        // A shader of another kind leaves the default stages: no shift, unit scale.
        for (FWiiShaderInstance::Stage& stage : m_pShaderInstance->Stages) stage.Scale = FVector2(1.0f, 1.0f);
        FShader* shader = part0->GetShader();
        if (shader && shader->IsKindOf(FWiiShader::StaticGetClass())) m_pShaderInstance->Init(static_cast<FWiiShader*>(shader));
        if (FModelInstance::Part* part = instance->GetPart(0, 0)) part->SetShaderInstance(m_pShaderInstance);
    }
    // Has to come after both instances are in place, or ApplyPiece would return without applying
    // the size.
    UpdateScale();
    RaiseEntityFlags(kTickAlways);
}

void ZBWiiBackground::ApplyPiece(const Piece& piece, const Rect* base) {
    using namespace zbwiibackground;
    if (piece.Kind == KIND_SIZE_ONLY) return;
    FModelInstance* instance = GetModelInstance();
    FModel* model = GetModel();
    if (!instance || !model || !m_pShaderInstance || !instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) return;
    FSimpleModelInstance* simple = static_cast<FSimpleModelInstance*>(instance);
    const float w = m_vSize.x, h = m_vSize.y;
    const float w0 = m_vPreviousSize.x, h0 = m_vPreviousSize.y;
    float sx = 1.0f, sy = 1.0f;
    FVector2 texture(1.0f, 1.0f);
    FVector2 slide(0.0f, 0.0f);
    switch (piece.Kind) {
        case KIND_PILLAR:
            sy = h;
            // At height 1.5 the texture scale is (1.5, 1) or (1, 1.5), as the piece's constants
            // choose.
            texture = piece.TextureByWidth ? FVector2(h, 1.0f) : FVector2(1.0f, h);
            // Offset and scale both follow the height, so the box moves up as it grows. The planks
            // change the scale alone and keep the offset QueuePiece set.
            GetHighlight().Offset = FVector3(0.0f, h, 1.7f);
            GetHighlight().Scale = FVector3(0.9f, h, 1.0f);
            break;
        case KIND_PLANK_WIDTH:
            sx = w;
            texture = FVector2(w, 1.0f);
            GetHighlight().Scale = FVector3(w, 0.8f, 1.0f);
            break;
        case KIND_PLANK_SLIDING:
            sx = w;
            texture = FVector2(w, 1.0f);
            // Growing from 1.0 to 1.1 slides the texture by 0.475 * -0.1 = -0.0475, and shrinking
            // back returns it.
            slide.x = kSlideU * (w0 - w);
            GetHighlight().Scale = FVector3(1.6f * w, 1.6f, 1.0f);
            break;
        case KIND_PLANK_BOTH:
            sx = w, sy = h;
            texture = FVector2(w, h);
            slide = FVector2(kSlideU * (w0 - w), kSlideV * (h0 - h));
            GetHighlight().Scale = FVector3(w, 0.75f * h, 1.0f);
            break;
        default: return;
    }
    m_pShaderInstance->SetScale(0, texture);
    const FVector2& shift = m_pShaderInstance->GetTranslation(0);
    // The slide is added to the present translation, whereas the scale above is set outright,
    // because each slide covers one size change only.
    m_pShaderInstance->SetTranslation(0, FVector2(shift.x + slide.x, shift.y + slide.y));
    FModel::ModelPart* part = model->GetPart(0, 0);
    FModelInstance::Part* own = simple->GetPart(0, 0);
    if (part && own && part->GetKind() == FModel::KIND_SIMPLE) {
        FMatrix4 scaling, placed;
        FtMatrixScaling(&scaling, sx, sy, 1.0f);
        // Starts from the transform stored in the model each time and writes to the instance, so
        // the scaling neither accumulates nor alters the model.
        const FMatrix4 stored = static_cast<FModel::SimpleModelPart*>(part)->GetTransform();
        FtMatrixMultiply(&placed, &stored, &scaling);
        static_cast<FSimpleModelInstance::SimplePart*>(own)->SetTransform(placed);
    }
    // Pillars keep their collision as stored. For a plank, a base half width of 0.5 at width 2
    // becomes 1.0.
    if (base && m_bOwnRectangle && piece.Kind != KIND_PILLAR) {
        FGeometry* geometry = simple->GetGeometry();
        if (geometry && geometry->GetShapeCount() > 0 && geometry->GetShape(0)->Type == FGeometry::TYPE_RECTANGLE) {
            FGeometry::RectangleShape* rect = static_cast<FGeometry::RectangleShape*>(geometry->GetShape(0));
            rect->HalfSize.x = base->HalfWidth * w;
            // The height counts only for the kind that stretches both ways; the other planks keep
            // the base half height.
            rect->HalfSize.y = piece.Kind == KIND_PLANK_BOTH ? base->HalfHeight * h : base->HalfHeight;
            rect->Position = FVector2(base->CentreX, base->CentreY);
        }
    }
}
