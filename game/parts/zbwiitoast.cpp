/*
 * Completes and runs a slice of toast whose model and shaders come from its owner. Init builds the
 * model instance, wind value, receiver shape and receiver data once, so the model and shaders must
 * be set before it. After that UpdateShaderAndWind picks the shader and switches the receiver, and
 * Stop returns both to their starting state.
 */
#include "game/parts/zbwiitoast.h"

#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "game/parts/zbwiipartbehaviours.h"

FIMPLEMENT_CLASS(ZBWiiToast, ZBWiiPart)

namespace zbwiitoast {
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kInstanceFlags = 4;
constexpr uint32_t kWindValueFlags = 1;
}  // namespace zbwiitoast

ZBWiiToast::ZBWiiToast()
    : m_apShaders{nullptr, nullptr, nullptr, nullptr},
      m_pWindValue(nullptr),
      m_pWindShape(nullptr),
      m_pWindData(nullptr),
      m_Stage(0) {
    ClearEntityFlags(zbwiitoast::kDrawnAndTicked);
    ClearPartFlags(PART_PICKABLE);
}

ZBWiiToast::~ZBWiiToast() {
    // The three wind objects are let go in the reverse of the order in which Init makes them.
    for (FShader*& shader : m_apShaders) FtSafeRelease(shader);
    FtSafeRelease(m_pWindData);
    FtSafeRelease(m_pWindShape);
    FtSafeRelease(m_pWindValue);
}

void ZBWiiToast::SetToastModel(FModel* model) { SetModel(model); }

void ZBWiiToast::SetToastShader(FShader* shader, int i) {
    if (i < 0 || i >= STAGE_COUNT) return;
    // The new reference is taken before the old one is dropped, so handing in the shader already
    // held cannot free it. A null shader empties the place.
    if (shader) shader->AddRef();
    FtSafeRelease(m_apShaders[i]);
    m_apShaders[i] = shader;
}

bool ZBWiiToast::IsWindOn() const {
    // Before Init there is no shape, and the wind counts as off.
    return m_pWindShape && (m_pWindShape->GetShapeFlags() & ZBWiiSystemValue::SHAPE_ACTIVE);
}

void ZBWiiToast::ShowStage(int32_t stage) {
    // Brings the stage into range: -1 becomes 0 and 7 becomes 3. It is stored even when there is
    // no instance to show it on.
    m_Stage = stage < 0 ? 0 : (stage >= STAGE_COUNT ? STAGE_COUNT - 1 : stage);
    FModelInstance* instance = GetModelInstance();
    // The first part of the first level carries the browning; the counts are tested before GetPart
    // is asked for it.
    FModelInstance::Part* part = instance && instance->GetLevelCount() > 0 && instance->GetPartCount(0) > 0
                                     ? instance->GetPart(0, 0)
                                     : nullptr;
    if (part && m_apShaders[m_Stage]) part->SetShader(m_apShaders[m_Stage]);
}

void ZBWiiToast::UpdateShaderAndWind(int32_t stage, int32_t active) {
    ShowStage(stage);
    // Before Init a call can still choose the stage, but there is no receiver to switch.
    if (!m_pWindShape) return;
    if (active) {
        m_pWindShape->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    } else {
        m_pWindShape->ClearShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    }
}

void ZBWiiToast::Stop() {
    UpdateShaderAndWind(0, 0);
    ZBWiiPart::Stop();
}

void ZBWiiToast::Init() {
    using namespace zbwiitoast;
    // The toast completes once.
    if (m_pWindValue) return;
    // A missing model does not stop the rest of Init, and the test above then turns later calls
    // away, so SetToastModel has to come first.
    if (GetModel() && !GetModelInstance()) {
        auto* instance = static_cast<FSimpleModelInstance*>(FObject::StaticConstructObject(
            FSimpleModelInstance::StaticGetClass(), this, FName::NONE, FName::NONE, kInstanceFlags));
        if (instance) {
            instance->Init(GetModel());
            SetModelInstance(instance);
            // Gives up the reference from construction now that the instance has been handed to
            // the part.
            instance->Release();
        }
    }
    const FName wind("WindSystem");
    m_pWindValue = new (this, FName::NONE, FName::NONE, kWindValueFlags) ZBWiiWindValue();
    m_pWindValue->SetSystemName(wind);
    m_pWindShape = new ZBWiiSystemValue::PointShape();
    m_pWindData = new ZBWiiWindValue::WindReceiverData();
    m_pWindShape->SetShapeData(m_pWindData);
    m_pWindValue->AddReceiverShape(m_pWindShape);
    AddSystemValue(wind, m_pWindValue);
    // Needs both the instance and the shape made above: it puts on the first shader and switches
    // the receiver off.
    UpdateShaderAndWind(0, 0);
    // Raised last, so drawing and ticking start on a completed toast.
    RaiseEntityFlags(kDrawnAndTicked);
}
