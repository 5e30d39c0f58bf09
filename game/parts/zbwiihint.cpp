/*
 * Runs a sign that shows one of five meshes of a single model, with a colour and a size. Settings,
 * level records and steering change the stored type, colour and scale, and UpdateType, ShowColor
 * and UpdateScale carry these to the model and the highlighter. The model arrives later through
 * EventJobDone, so a type or colour chosen earlier waits in its field until then. Tick repeats
 * held size steps in the editor, then rebuilds the arrow's offset from the scale and the bob
 * phase.
 */
#include "game/parts/zbwiihint.h"

#include <algorithm>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"

FIMPLEMENT_CLASS(ZBWiiHint, ZBWiiPart)

namespace zbwiihint {
constexpr uint32_t kObjectFlags = 4;
constexpr float kTwoPi = 6.2831853f;
// Indexed by TYPE, so the order has to match the enum; the same goes for kHighlight.
const char* const kMeshes[ZBWiiHint::TYPE_COUNT] = {"ArrowMesh_PIVOT", "ChrossMesh", "CheckMesh_PIVOT",
                                                    "QuestionmarkMesh_PIVOT", "ExclamationMesh_PIVOT"};
// The highlighter's scale at size 1, by type.
const FVector2 kHighlight[ZBWiiHint::TYPE_COUNT] = {{1.2f, 0.8f}, {1.0f, 1.0f}, {1.2f, 1.2f}, {0.8f, 1.1f}, {0.8f, 1.1f}};

// A type outside the five gives the arrow.
int32_t ReduceType(int32_t value) { return value >= 0 && value < ZBWiiHint::TYPE_COUNT ? value : 0; }
// A stored scale that is no number or not above 0 reads as 1.
float ReadScale(float value) { return std::isfinite(value) && value > 0.0f ? value : 1.0f; }

FMatrix4 Scaling(float x, float y) {
    FMatrix4 m;
    FtMatrixScaling(&m, x, y, 1.0f);
    return m;
}
}  // namespace zbwiihint

// Mesh indices stay -1 until EventJobDone has looked them up in the model.
ZBWiiHint::ZBWiiHint()
    : m_aiHintMesh{-1, -1, -1, -1, -1},
      m_iColor(DEFAULT_COLOR),
      m_iType(TYPE_ARROW),
      m_vHintScale(1.0f, 1.0f),
      m_Steer(),
      m_fBobPhase(0.0f) {
    ZBWiiSignalSteps::Construct(this);
    // Unlike the signal parts the hint keeps its highlighter outside the editing state.
    RaisePartFlags(PART_HIGHLIGHT_ALWAYS);
    SetPositionGridSize(FVector2(0.1f, 0.1f));
    SetRotationGridSize(2.0f);
    m_Highlight.Scale = FVector3(1.0f, 1.0f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, -1.2f);
    QueuePartJob("Hint");
    RaiseEntityFlags(FLAG_TICK_EDITOR | FLAG_TICK_PAUSE | FLAG_TICK_RUN);
}

// ---- look ------------------------------------------------------------------------------

void ZBWiiHint::ScaleHighlighter(float x, float y) {
    if (m_iType < 0 || m_iType >= TYPE_COUNT) return;
    const FVector2& h = zbwiihint::kHighlight[m_iType];
    // The type's own proportions times the hint's scale: an arrow at 1.5 by 1.5 gets 1.8 by 1.2.
    m_Highlight.Scale = FVector3(h.x * x, h.y * y, 1.0f);
}

void ZBWiiHint::ShowColor() {
    if (m_iType >= 0 && m_iType < TYPE_COUNT) UpdateColorShader(m_iColor, m_aiHintMesh[m_iType]);
}

void ZBWiiHint::UpdateType() {
    // The size is reset even without a model, so a caller that wants another scale must set it
    // after this call, as Import does.
    m_vHintScale = FVector2(1.0f, 1.0f);
    ScaleHighlighter(1.0f, 1.0f);
    if (!m_pModelInstance) return;
    // Goes through all five parts, so the sign shown before is hidden as the new one appears.
    for (int type = 0; type < TYPE_COUNT; type++) {
        ZBWiiSignalSteps::ShowModelPart(this, m_aiHintMesh[type], type == m_iType);
    }
    SetModelOffset(FMatrix4::IDENTITY);
    // The colour is put on the current type's mesh only, so a change of type has to apply it
    // again.
    ShowColor();
}

void ZBWiiHint::UpdateScale(int32_t direction) {
    float x = m_vHintScale.x, y = m_vHintScale.y;
    // A step of 0 skips the clamp but still applies the stored scale below, which is how Import
    // uses this method.
    float step = 0.0f;
    if (direction == 0 || direction == 9000) step = SCALE_STEP;
    if (direction == 18000 || direction == 27000) step = -SCALE_STEP;
    if (step != 0.0f) {
        // Each axis is clamped by itself, so the proportions can change: shrinking 0.55 by 1.0
        // gives 0.5 by 0.9. A loaded scale of 3.0 drops straight to 2.0 on its first step,
        // whichever the direction.
        x = std::clamp(x + step, MIN_SCALE, MAX_SCALE);
        y = std::clamp(y + step, MIN_SCALE, MAX_SCALE);
    }
    m_vHintScale = FVector2(x, y);
    SetModelOffset(zbwiihint::Scaling(x, y));
    ScaleHighlighter(x, y);
}

// ---- settings --------------------------------------------------------------------------

void ZBWiiHint::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value, COLOR_COUNT);
        ShowColor();
    } else if (name == FName("Type")) {
        m_iType = zbwiihint::ReduceType(value.Value);
        UpdateType();
    }
}

int32_t ZBWiiHint::GetCustomizeValue(const FName& name) {
    if (name == FName("Color")) return m_iColor;
    if (name == FName("Type")) return m_iType;
    return 0;
}

void ZBWiiHint::EventSteer(FObject* sender, void* arguments) {
    ZBWiiPart::EventSteer(sender, arguments);
    if (!arguments) return;
    ZBWiiGame* game = GetGame();
    if (!game || !game->GetCurrentEditorMode()) return;
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args) return;
    // Tick takes its repeats from the direction kept here; the first step is made at once by the
    // next call.
    m_Steer.Begin(args->IntValue);
    UpdateScale(args->IntValue);
}

// ---- running ---------------------------------------------------------------------------

void ZBWiiHint::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden hint neither resizes nor bobs, and its phase stands still.
    if (!IsVisible()) return;
    FLevel* level = GetLevel();
    if (level && level->IsEditor()) {
        // The step is made in the direction held, even on the tick that
        // finds the hint let go.
        const int32_t direction = m_Steer.GetDirection();
        if (m_Steer.Tick(this, dt, STEER_INTERVAL)) UpdateScale(direction);
    }
    // A dt that is no number would stay in the phase for good, as every later sum builds on it.
    if (m_iType != TYPE_ARROW || !std::isfinite(dt)) return;
    m_fBobPhase += BOB_SPEED * dt;
    // Keeps the phase within one turn so that precision holds over long runs: 6.2 plus 0.3 makes
    // 6.5, which wraps to about 0.217. A negative dt can leave it below zero, and the line after
    // the wrap lifts -0.3 to about 5.98.
    if (m_fBobPhase < -zbwiihint::kTwoPi || m_fBobPhase > zbwiihint::kTwoPi) {
        m_fBobPhase = std::fmod(m_fBobPhase, zbwiihint::kTwoPi);
    }
    if (m_fBobPhase < 0.0f) m_fBobPhase += zbwiihint::kTwoPi;
    const float s = std::sin(m_fBobPhase);
    FMatrix4 shift, model;
    // The swing grows with the sign: at an x scale of 2 the shift peaks at 0.2 * 2 = 0.4 to either
    // side.
    FtMatrixTranslation(&shift, BOB_REACH * m_vHintScale.x * s, 0.0f, 0.0f);
    const FMatrix4 scale = zbwiihint::Scaling(m_vHintScale.x, m_vHintScale.y);
    // The offset set here takes the place of the one from UpdateScale, so the scale has to be part
    // of it on every tick.
    FtMatrixMultiply(&model, &scale, &shift);
    SetModelOffset(model);
}

void ZBWiiHint::Start() {
    ZBWiiPart::Start();
    // Ends a direction still held, so that no size step carries over from before the run.
    m_Steer.End();
    ZBWiiGame* game = GetGame();
    // Without a game the hint is hidden as well.
    if (!game || !game->GetHelpLevel()) ClearEntityFlags(FLAG_VISIBLE);
}

void ZBWiiHint::Stop() {
    ZBWiiPart::Stop();
    RaiseEntityFlags(FLAG_VISIBLE);
}

// ---- the record ------------------------------------------------------------------------

int ZBWiiHint::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    const uint16_t step = uint16_t(GetRotationStep());
    archive->WriteByteOrder(&step, sizeof step);
    // Type 2 with colour 4 is stored as 0x42; four bits each are ample for five values.
    const uint8_t look = uint8_t((m_iType & 0xF) | ((m_iColor & 0xF) << 4));
    archive->Write(&look, sizeof look);
    float x = m_vHintScale.x, y = m_vHintScale.y;
    archive->WriteByteOrder(&x, sizeof x);
    archive->WriteByteOrder(&y, sizeof y);
    return archive->IsFailed() ? 0 : 1;
}

int ZBWiiHint::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // Everything is read into locals first, so the hint's own fields change only after the whole
    // tail has arrived.
    uint16_t step = 0;
    uint8_t look = 0;
    float x = 0.0f, y = 0.0f;
    if (archive->IsFailed() || archive->ReadByteOrder(&step, sizeof step) != sizeof step ||
        archive->Read(&look, sizeof look) != sizeof look || archive->ReadByteOrder(&x, sizeof x) != sizeof x ||
        archive->ReadByteOrder(&y, sizeof y) != sizeof y) {
        // An archive that has already failed keeps its first error.
        if (!archive->IsFailed()) archive->Fail(L"the hint's record is cut short");
        return 0;
    }
    // Four bits can hold up to 15, so 5 to 15 from a record fall back to the arrow.
    m_iType = zbwiihint::ReduceType(look & 0xF);
    m_iColor = ZBWiiPartBehaviours::ReduceColor((look >> 4) & 0xF, COLOR_COUNT);
    RotateToGrid(step);
    // Has to come before the scales are stored, since it sets them back to 1.
    UpdateType();
    // Scales outside 0.5 to 2.0 are kept until the next size step.
    m_vHintScale = FVector2(zbwiihint::ReadScale(x), zbwiihint::ReadScale(y));
    m_Steer.End();
    ShowColor();
    // NONE makes no step; the call only brings the loaded scale to the model and the highlighter.
    UpdateScale(ZBWiiSteerRepeat::NONE);
    return 1;
}

// ---- build -----------------------------------------------------------------------------

void ZBWiiHint::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiihint;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The hint completes once.
    if (!Model || m_pModelInstance) return;
    ZBWiiPartBehaviours::BuildModelInstance(this, kObjectFlags);
    if (!m_pModelInstance) return;
    // The indices must be in place before UpdateType, which shows and hides the parts through
    // them.
    for (int type = 0; type < TYPE_COUNT; type++) m_aiHintMesh[type] = Model->FindPart(0, FName(kMeshes[type]));
    UpdateType();
    m_fBobPhase = 0.0f;
}
