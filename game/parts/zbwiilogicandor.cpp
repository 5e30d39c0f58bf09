/*
 * Implements a two-input gate that works as AND for type 0 and as OR for type 1. The constructor
 * queues the model, the description and two body shaders; once the loading is complete,
 * EventJobDone looks up the connector tags and adds one output and two inputs. After that
 * TestLogic reads the two input shapes and writes the result to the outputs. The type, set by
 * Customize or Import, picks both the rule and the body shader.
 */
#include "game/parts/zbwiilogicandor.h"

#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/shader.h"
#include "game/parts/zbwiisignalsteps.h"

FIMPLEMENT_CLASS(ZBWiiLogicAndOr, ZBWiiPart)

ZBWiiLogicAndOr::ZBWiiLogicAndOr() : m_iType(0), m_iLogicIn1Tag(-1), m_iLogicIn2Tag(-1), m_iLogicOutTag(-1) {
    ZBWiiSignalSteps::Construct(this);
    // The AND shader goes to element 0 and the OR shader to element 1, matching the type numbers.
    const JobEntry entries[] = {
        {"LogicAndOr", "LogicAndOrModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "LogicAndOrDesc", &m_pDescription, nullptr},
        {"LogicAndOr", "LogicAndShader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), FShader::StaticGetClass()},
        {"LogicAndOr", "LogicOrShader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), FShader::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

void ZBWiiLogicAndOr::Destroyed() {
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiPart::Destroyed();
}

void ZBWiiLogicAndOr::Customize(const FName& name, const CustomizeValue& value) {
    if (name != FName("Type")) return;
    // An edited value goes through ReduceType first, whereas Import keeps the stored byte.
    m_iType = ZBWiiSignalSteps::ReduceType(value.Value);
    ZBWiiSignalSteps::ShowTypeShader(this, m_iType);
}

int32_t ZBWiiLogicAndOr::GetCustomizeValue(const FName& name) { return name == FName("Type") ? m_iType : 0; }

int ZBWiiLogicAndOr::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiLogicAndOr::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

int ZBWiiLogicAndOr::Export(FArchive* archive) { return ZBWiiSignalSteps::ExportTypeRecord(this, archive, m_iType); }

// A stored type other than 0 or 1 is kept as read: it gives low outputs and
// chooses no shader. The second input's code is always there: both inputs
// exist already.
int ZBWiiLogicAndOr::Import(FArchive* archive) {
    return ZBWiiSignalSteps::ImportTypeRecord(this, this, archive, m_iLogicOutTag, &m_iType);
}

void ZBWiiLogicAndOr::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // Nothing below may run before this succeeds: without a logic value the Add calls log an error
    // and return -1.
    if (!ZBWiiSignalSteps::Complete(this, this)) return;
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    m_iLogicIn1Tag = ZBWiiSignalSteps::FindTag(this, "LogicIn01");
    m_iLogicIn2Tag = ZBWiiSignalSteps::FindTag(this, "LogicIn02");
    // The order is fixed. Each call takes the next slot and appends to its list, so LogicIn01
    // becomes GetLogicIn(0) and LogicIn02 becomes GetLogicIn(1).
    AddLogicOutShape(this, m_iLogicOutTag);
    AddLogicInShape(this, m_iLogicIn1Tag);
    AddLogicInShape(this, m_iLogicIn2Tag);
    ZBWiiSignalSteps::ShowTypeShader(this, m_iType);
}

void ZBWiiLogicAndOr::TestLogic() {
    // Both pointers are null until EventJobDone has added the inputs.
    const ZBWiiLogicValue::Logic* first = GetLogicIn(0);
    const ZBWiiLogicValue::Logic* second = GetLogicIn(1);
    const bool a = ZBWiiSignalSteps::IsHigh(first);
    const bool b = ZBWiiSignalSteps::IsHigh(second);
    // With the first input high for mask 0x1 and the second low with mask 0x4, type 0 gives a low
    // output and mask 0, while type 1 gives a high output and mask 0x5.
    const bool high = (m_iType == 0 && a && b) || (m_iType == 1 && (a || b));
    const uint32_t mask = ZBWiiSignalSteps::MaskOf(first) | ZBWiiSignalSteps::MaskOf(second);
    ZBWiiSignalSteps::SetOutputs(this, high, high ? mask : 0u);
}
