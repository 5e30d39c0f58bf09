#include "game/parts/zbwiisignalsteps.h"

#include "engine/app/entity.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/shader.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/systems/zbwiilogicvalue.h"

namespace zbwiisignalsteps {
// Entity flags a signal part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Object flags of the model instance and of the logic value.
constexpr uint32_t kInstanceFlags = 1;
constexpr uint32_t kValueFlags = 4;

FModelInstance::Part* InstancePart(ZBWiiPart* part, int32_t modelPart) {
    FModelInstance* instance = part ? part->GetModelInstance() : nullptr;
    return instance && modelPart >= 0 ? instance->GetPart(0, modelPart) : nullptr;
}
}  // namespace zbwiisignalsteps

void ZBWiiSignalSteps::Construct(ZBWiiPart* part, const FVector3& highlightScale) {
    using namespace zbwiisignalsteps;
    if (!part) return;
    part->ClearEntityFlags(kDrawnAndTicked);
    part->GetHighlight().Offset = FVector3(0.0f, 0.0f, 1.0f);
    part->GetHighlight().Scale = highlightScale;
    // Outside the editing state the renderer shows a part's highlighter only
    // with this bit: a signal part shows none while a level runs.
    part->ClearPartFlags(ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
}

bool ZBWiiSignalSteps::Complete(ZBWiiPart* part, ZBWiiLogicBase* logic) {
    using namespace zbwiisignalsteps;
    // The part completes once: a second call would add a second set of connectors.
    if (!part || !logic || logic->GetLogicValue()) return false;
    FModel* model = part->GetModel();
    if (model && !part->GetModelInstance()) {
        FSimpleModelInstance* instance = static_cast<FSimpleModelInstance*>(FObject::StaticConstructObject(
            FSimpleModelInstance::StaticGetClass(), nullptr, FName::NONE, FName::NONE, kInstanceFlags));
        if (instance) {
            instance->Init(model);
            part->SetModelInstance(instance);
            instance->Release();
        }
    }
    return logic->AddLogicValue(part, kValueFlags) != nullptr;
}

int32_t ZBWiiSignalSteps::FindTag(const ZBWiiPart* part, const char* name) {
    FModel* model = part ? part->GetModel() : nullptr;
    return model ? model->FindTag(FName(name)) : -1;
}

int32_t ZBWiiSignalSteps::FindModelPart(const ZBWiiPart* part, const char* name) {
    FModel* model = part ? part->GetModel() : nullptr;
    return model ? model->FindPart(0, FName(name)) : -1;
}

// ---- connections ---------------------------------------------------------------------

int ZBWiiSignalSteps::Connect(ZBWiiPart* part, ZBWiiLogicBase* logic, int slot, int partnerSlot, ZBWiiPart* partner,
                              uint32_t state, int32_t logicOutTag) {
    static const ZBWiiPartBehaviours::ClassConstants kGate = {
        "ZBWiiSignalPart", false, 0, 0.0f, 0, 0.0f, 0.0f, false, 0.0f, 0.0f, 0, nullptr,
        ZBWiiPartBehaviours::OUTPUT_LOGIC, 0, ZBWiiPartBehaviours::TAIL_NONE, 0,
        ZBWiiPartBehaviours::TEARDOWN_LOGIC_FIRST,
    };
    return ZBWiiPartBehaviours::ConnectOutputs(part, logic, kGate, slot, partnerSlot, partner, state, logicOutTag, -1);
}

int ZBWiiSignalSteps::Disconnect(ZBWiiPart* part, int slot) { return ZBWiiPartBehaviours::DisconnectOutput(part, slot); }

void ZBWiiSignalSteps::Teardown(ZBWiiPart* part) {
    static const ZBWiiPartBehaviours::ClassConstants kGate = {
        "ZBWiiSignalPart", false, 0, 0.0f, 0, 0.0f, 0.0f, false, 0.0f, 0.0f, 0, nullptr,
        ZBWiiPartBehaviours::OUTPUT_LOGIC, 0, ZBWiiPartBehaviours::TAIL_NONE, 0,
        ZBWiiPartBehaviours::TEARDOWN_LOGIC_FIRST,
    };
    ZBWiiPartBehaviours::Teardown(part, kGate, nullptr);
}

// ---- level record --------------------------------------------------------------------

int ZBWiiSignalSteps::ExportRecordHead(ZBWiiPart* part, FArchive* archive) {
    if (!part || !archive) return 0;
    part->ZBWiiPart::Export(archive);
    return 1;
}

int ZBWiiSignalSteps::ExportRecordTail(ZBWiiPart* part, FArchive* archive) {
    return ZBWiiLogicBase::ExportLogicShapeInfo(part, archive);
}

bool ZBWiiSignalSteps::ImportRecordHead(ZBWiiPart* part, FArchive* archive) {
    if (!part || !archive) return false;
    part->ZBWiiPart::Import(archive);
    // The base keeps the highlighter for editing; a signal part shows none
    // while a level runs, whatever the rest of its record holds.
    part->ClearPartFlags(ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
    return !archive->IsFailed();
}

void ZBWiiSignalSteps::ImportRecordTail(ZBWiiPart* part, ZBWiiLogicBase* logic, FArchive* archive,
                                        int32_t logicOutTag, int32_t infoOutTag, int32_t logicInTag,
                                        int32_t infoInTag) {
    if (!part || !logic || !archive) return;
    logic->ImportLogicShapeInfo(part, archive, logicOutTag, infoOutTag, logicInTag, infoInTag);
}

int ZBWiiSignalSteps::ExportLogicRecord(ZBWiiPart* part, FArchive* archive) {
    if (!ExportRecordHead(part, archive)) return 0;
    ExportRecordTail(part, archive);
    return 1;
}

int ZBWiiSignalSteps::ImportLogicRecord(ZBWiiPart* part, ZBWiiLogicBase* logic, FArchive* archive,
                                        int32_t logicOutTag) {
    if (!part || !archive) return 0;
    part->ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    ImportRecordTail(part, logic, archive, logicOutTag, SKIP, SKIP, SKIP);
    return archive->IsFailed() ? 0 : 1;
}

// ---- settings ------------------------------------------------------------------------

void ZBWiiSignalSteps::CustomizeLoose(ZBWiiPart* part, const FName& name, int32_t value) {
    if (part && name == FName("Loose")) part->Loose(value != 0 ? 1 : 0);
}

int32_t ZBWiiSignalSteps::GetLooseValue(ZBWiiPart* part, const FName& name) {
    return part && name == FName("Loose") && part->IsLoose() ? 1 : 0;
}

// ---- type and model parts ------------------------------------------------------------

int ZBWiiSignalSteps::ExportTypeRecord(ZBWiiPart* part, FArchive* archive, int32_t type) {
    if (!ExportRecordHead(part, archive)) return 0;
    *archive << uint8_t(type);
    return ExportRecordTail(part, archive);
}

int ZBWiiSignalSteps::ImportTypeRecord(ZBWiiPart* part, ZBWiiLogicBase* logic, FArchive* archive,
                                       int32_t logicOutTag, int32_t* type) {
    if (!ImportRecordHead(part, archive)) return 0;
    uint8_t stored = 0;
    *archive >> stored;
    if (archive->IsFailed()) return 0;
    ImportRecordTail(part, logic, archive, logicOutTag, SKIP, SKIP, SKIP);
    if (archive->IsFailed()) return 0;
    *type = stored;
    ShowTypeShader(part, *type);
    return 1;
}

void ZBWiiSignalSteps::ShowTypeShader(ZBWiiPart* part, int32_t type) {
    // Only the two types name a colour slot.
    if (!part || type < 0 || type >= TYPE_COUNT) return;
    const int32_t body = FindModelPart(part, "Body");
    if (body >= 0) part->UpdateColorShader(type, body);
}

void ZBWiiSignalSteps::SetModelPartShader(ZBWiiPart* part, int32_t modelPart, FShader* shader) {
    if (FModelInstance::Part* found = zbwiisignalsteps::InstancePart(part, modelPart)) found->SetShader(shader);
}

void ZBWiiSignalSteps::ShowModelPart(ZBWiiPart* part, int32_t modelPart, bool shown) {
    FModelInstance::Part* found = zbwiisignalsteps::InstancePart(part, modelPart);
    if (!found) return;
    found->ClearPartFlags(MODEL_PART_DRAWN);
    if (shown) found->RaisePartFlags(MODEL_PART_DRAWN);
}

// ---- signals -------------------------------------------------------------------------

void ZBWiiSignalSteps::SetOutputs(ZBWiiLogicBase* logic, bool high, uint32_t mask, bool info) {
    if (!logic) return;
    auto set = [high, mask](ZBWiiLogicValue::Logic* out) {
        if (!out) return;
        if (high) {
            out->RaiseShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
        } else {
            out->ClearShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
        }
        out->SetPlayerMask(mask);
    };
    for (int i = 0; i < logic->GetLogicOutCount(); i++) set(logic->GetLogicOut(i));
    for (int i = 0; info && i < logic->GetInfoOutCount(); i++) set(logic->GetInfoOut(i));
}

bool ZBWiiSignalSteps::IsHigh(const ZBWiiLogicValue::Logic* connector) {
    return connector && (connector->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) != 0;
}

uint32_t ZBWiiSignalSteps::MaskOf(const ZBWiiLogicValue::Logic* connector) {
    return connector ? connector->GetPlayerMask() : 0u;
}
