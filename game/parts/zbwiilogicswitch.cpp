/*
 * A latch for logic signals: a high input sets the outputs, and a low one leaves them as they are.
 * Type 0 latches the outputs high, type 1 latches them low, and nothing in TestLogic reverses that
 * during a run. The input and output shapes exist only after EventJobDone has found their tags on
 * the loaded model. Wiring, records and shaders go through the shared ZBWiiSignalSteps helpers.
 */
#include "game/parts/zbwiilogicswitch.h"

#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/shader.h"
#include "game/parts/zbwiisignalsteps.h"

FIMPLEMENT_CLASS(ZBWiiLogicSwitch, ZBWiiPart)

ZBWiiLogicSwitch::ZBWiiLogicSwitch() : m_iType(0), m_iLogicOutTag(-1), m_iLogicInTag(-1) {
    ZBWiiSignalSteps::Construct(this);
    const JobEntry entries[] = {
        {"LogicSwitch", "LogicSwitchModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "LogicSwitchDesc", &m_pDescription, nullptr},
        {"LogicSwitch", "LogicSwitchOffBodyShader", reinterpret_cast<FObject**>(&m_apColorShaders[0]),
         FShader::StaticGetClass()},
        {"LogicSwitch", "LogicSwitchOnBodyShader", reinterpret_cast<FObject**>(&m_apColorShaders[1]),
         FShader::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

void ZBWiiLogicSwitch::Destroyed() {
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiPart::Destroyed();
}

// Type 1 can only pull its outputs low, so they have to be high at the start for its latch to
// show.
void ZBWiiLogicSwitch::Start() {
    ZBWiiPart::Start();
    // A switch that latches off starts each run on, with the mask it last wrote.
    if (m_iType != 1) return;
    for (int i = 0; i < GetLogicOutCount(); i++) {
        if (ZBWiiLogicValue::Logic* out = GetLogicOut(i)) out->RaiseShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
    }
}

void ZBWiiLogicSwitch::Customize(const FName& name, const CustomizeValue& value) {
    if (name != FName("Type")) return;
    // The type is stored at once, and EventJobDone shows the shader again for a type set before
    // the model was ready.
    m_iType = ZBWiiSignalSteps::ReduceType(value.Value);
    ZBWiiSignalSteps::ShowTypeShader(this, m_iType);
}

int32_t ZBWiiLogicSwitch::GetCustomizeValue(const FName& name) { return name == FName("Type") ? m_iType : 0; }

int ZBWiiLogicSwitch::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiLogicSwitch::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

int ZBWiiLogicSwitch::Export(FArchive* archive) { return ZBWiiSignalSteps::ExportTypeRecord(this, archive, m_iType); }

// A stored type other than 0 or 1 is kept as read: it never latches and
// chooses no shader.
int ZBWiiLogicSwitch::Import(FArchive* archive) {
    return ZBWiiSignalSteps::ImportTypeRecord(this, this, archive, m_iLogicOutTag, &m_iType);
}

void ZBWiiLogicSwitch::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    if (!ZBWiiSignalSteps::Complete(this, this)) return;
    // The tags come first because the two shapes are created from them.
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    m_iLogicInTag = ZBWiiSignalSteps::FindTag(this, "LogicIn");
    AddLogicOutShape(this, m_iLogicOutTag);
    AddLogicInShape(this, m_iLogicInTag);
    ZBWiiSignalSteps::ShowTypeShader(this, m_iType);
}

void ZBWiiLogicSwitch::TestLogic() {
    // Only the first logic input is looked at.
    const ZBWiiLogicValue::Logic* input = GetLogicIn(0);
    // A low input changes nothing: the outputs hold the latched state.
    if (!ZBWiiSignalSteps::IsHigh(input) || (m_iType != 0 && m_iType != 1)) return;
    // The input's player mask is written in both cases. With type 1, the first high input turns
    // the outputs low; when the input drops, the early return above keeps them low.
    ZBWiiSignalSteps::SetOutputs(this, m_iType == 0, ZBWiiSignalSteps::MaskOf(input));
}
