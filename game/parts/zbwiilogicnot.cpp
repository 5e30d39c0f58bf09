/*
 * Inverts one logic input onto the part's outputs. TestLogic works from the present input alone
 * and keeps nothing between calls, so there is no run state to reset. EventJobDone looks up the
 * connector tags once the part is complete; Connect and Import later pass the output tag on, since
 * further outputs are made from it.
 */
#include "game/parts/zbwiilogicnot.h"

#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "game/parts/zbwiisignalsteps.h"

FIMPLEMENT_CLASS(ZBWiiLogicNot, ZBWiiPart)

ZBWiiLogicNot::ZBWiiLogicNot() : m_iLogicOutTag(-1), m_iLogicInTag(-1) {
    ZBWiiSignalSteps::Construct(this);
    const JobEntry entries[] = {
        {"LogicNot", "LogicNotModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "LogicNotDesc", &m_pDescription, nullptr},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

void ZBWiiLogicNot::Destroyed() {
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiPart::Destroyed();
}

int ZBWiiLogicNot::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiLogicNot::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

int ZBWiiLogicNot::Export(FArchive* archive) {
    if (!ZBWiiSignalSteps::ExportRecordHead(this, archive)) return 0;
    return ZBWiiSignalSteps::ExportRecordTail(this, archive);
}

int ZBWiiLogicNot::Import(FArchive* archive) {
    if (!ZBWiiSignalSteps::ImportRecordHead(this, archive)) return 0;
    ZBWiiSignalSteps::ImportRecordTail(this, this, archive, m_iLogicOutTag, ZBWiiSignalSteps::SKIP,
                                       ZBWiiSignalSteps::SKIP, ZBWiiSignalSteps::SKIP);
    // The record holds nothing of the inverter's own, so the archive's state after the tail is the
    // whole result.
    return archive->IsFailed() ? 0 : 1;
}

void ZBWiiLogicNot::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    if (!ZBWiiSignalSteps::Complete(this, this)) return;
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    m_iLogicInTag = ZBWiiSignalSteps::FindTag(this, "LogicIn");
    AddLogicOutShape(this, m_iLogicOutTag);
    AddLogicInShape(this, m_iLogicInTag);
}

// An input that is high gives low outputs with mask 0. An input that is low with mask 5 gives high
// outputs with mask 5, so the players survive the inversion.
void ZBWiiLogicNot::TestLogic() {
    const ZBWiiLogicValue::Logic* input = GetLogicIn(0);
    if (ZBWiiSignalSteps::IsHigh(input)) {
        ZBWiiSignalSteps::SetOutputs(this, false, 0);
    } else {
        ZBWiiSignalSteps::SetOutputs(this, true, ZBWiiSignalSteps::MaskOf(input));
    }
}
