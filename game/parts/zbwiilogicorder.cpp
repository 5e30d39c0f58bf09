/*
 * Decides once a run whether the wired inputs went high in plug order. Start numbers the wired
 * inputs into m_uRequiredMask, and TestLogic gathers m_uSeenMask and m_uCollectedMask with the
 * same numbering until m_iResult leaves RESULT_OPEN, after which it no longer touches the outputs.
 * Stop opens the decision again. Connect, Disconnect and Import also refresh the plug shaders, and
 * Customize and Import the lamps, so the model follows the wiring and the type.
 */
#include "game/parts/zbwiilogicorder.h"

#include <cstdio>

#include "engine/app/entity.h"
#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "game/parts/zbwiisignalsteps.h"

FIMPLEMENT_CLASS(ZBWiiLogicOrder, ZBWiiPart)

ZBWiiLogicOrder::ZBWiiLogicOrder()
    : m_iType(0),
      m_iResult(RESULT_OPEN),
      m_uRequiredMask(0),
      m_uSeenMask(0),
      m_uCollectedMask(0),
      m_pLightRedOnShader(nullptr),
      m_pLightRedOffShader(nullptr),
      m_pLightGreenOnShader(nullptr),
      m_pLightGreenOffShader(nullptr),
      m_pPlugOnShader(nullptr),
      m_pPlugOffShader(nullptr),
      m_iLogicOutTag(-1),
      m_aiLogicInTag{-1, -1, -1, -1, -1} {
    ZBWiiSignalSteps::Construct(this, FVector3(0.9f, 1.7f, 1.0f));
    RaiseEntityFlags(FEntity::FLAG_LOCK_TICK);
    const JobEntry entries[] = {
        {"LogicOrder", "LogicOrderModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "LogicOrderDesc", &m_pDescription, nullptr},
        {"LogicOrder", "LogicOrderLightRedOnShader", reinterpret_cast<FObject**>(&m_pLightRedOnShader),
         FShader::StaticGetClass()},
        {"LogicOrder", "LogicOrderLightRedOffShader", reinterpret_cast<FObject**>(&m_pLightRedOffShader),
         FShader::StaticGetClass()},
        {"LogicOrder", "LogicOrderLightGreenOnShader", reinterpret_cast<FObject**>(&m_pLightGreenOnShader),
         FShader::StaticGetClass()},
        {"LogicOrder", "LogicOrderLightGreenOffShader", reinterpret_cast<FObject**>(&m_pLightGreenOffShader),
         FShader::StaticGetClass()},
        {"LogicOrder", "LogicOrderPlugOnShader", reinterpret_cast<FObject**>(&m_pPlugOnShader),
         FShader::StaticGetClass()},
        {"LogicOrder", "LogicOrderPlugOffShader", reinterpret_cast<FObject**>(&m_pPlugOffShader),
         FShader::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

// The six shaders are counted references that the load jobs fill in, so they are given back here.
ZBWiiLogicOrder::~ZBWiiLogicOrder() {
    FtSafeRelease(m_pLightRedOnShader);
    FtSafeRelease(m_pLightRedOffShader);
    FtSafeRelease(m_pLightGreenOnShader);
    FtSafeRelease(m_pLightGreenOffShader);
    FtSafeRelease(m_pPlugOnShader);
    FtSafeRelease(m_pPlugOffShader);
}

void ZBWiiLogicOrder::Destroyed() {
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiPart::Destroyed();
}

void ZBWiiLogicOrder::Start() {
    ZBWiiPart::Start();
    m_uRequiredMask = m_uSeenMask = m_uCollectedMask = 0;
    // Wired inputs take the next bit in plug order; unwired ones take none.
    int k = 0;
    // With wires on plugs 1, 3 and 5, k runs 0, 1, 2 and the required mask becomes 7. TestLogic
    // must skip the same inputs, or its bits would stand for other plugs.
    for (int i = 0; i < GetLogicInCount(); i++) {
        const ZBWiiLogicValue::Logic* input = GetLogicIn(i);
        if (!input || !GetConnectSlotPart(input->GetConnectionSlot())) continue;
        // A shift by 32 or more is undefined, so inputs past the 32nd wired one take no part in
        // the decision.
        if (k < 32) m_uRequiredMask |= 1u << k;
        k++;
    }
}

void ZBWiiLogicOrder::Stop() {
    // TestLogic returns early while a result stands, so without this the next run would keep the
    // old decision.
    m_iResult = RESULT_OPEN;
    m_uRequiredMask = m_uSeenMask = m_uCollectedMask = 0;
    ZBWiiPart::Stop();
}

void ZBWiiLogicOrder::UpdateTypeShader() {
    FShader* red = nullptr;
    FShader* green = nullptr;
    if (m_iType == 0) {
        red = m_pLightRedOffShader, green = m_pLightGreenOnShader;
    } else if (m_iType == 1) {
        red = m_pLightRedOnShader, green = m_pLightGreenOffShader;
    } else {
        // An imported type other than 0 or 1 leaves both lamps as they were.
        return;
    }
    ZBWiiSignalSteps::SetModelPartShader(this, ZBWiiSignalSteps::FindModelPart(this, "LightRed"), red);
    ZBWiiSignalSteps::SetModelPartShader(this, ZBWiiSignalSteps::FindModelPart(this, "LightGreen"), green);
}

void ZBWiiLogicOrder::UpdatePlugs() {
    // Input i belongs to plug i + 1, so input 0 looks for the model part Plug01; the limit of 99
    // keeps the number to two digits.
    for (int i = 0; i < GetLogicInCount() && i < 99; i++) {
        const ZBWiiLogicValue::Logic* input = GetLogicIn(i);
        if (!input) continue;
        char name[32];
        std::snprintf(name, sizeof name, "Plug%02d", i + 1);
        const bool wired = GetConnectSlotPart(input->GetConnectionSlot()) != nullptr;
        ZBWiiSignalSteps::SetModelPartShader(this, ZBWiiSignalSteps::FindModelPart(this, name),
                                             wired ? m_pPlugOnShader : m_pPlugOffShader);
    }
}

void ZBWiiLogicOrder::Customize(const FName& name, const CustomizeValue& value) {
    if (name != FName("Type")) return;
    m_iType = ZBWiiSignalSteps::ReduceType(value.Value);
    UpdateTypeShader();
}

int32_t ZBWiiLogicOrder::GetCustomizeValue(const FName& name) { return name == FName("Type") ? m_iType : 0; }

int ZBWiiLogicOrder::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    const int joined = ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
    // The plugs are redrawn after the wire has been handled, because UpdatePlugs reads the partner
    // now at each slot.
    UpdatePlugs();
    return joined;
}

int ZBWiiLogicOrder::Disconnect(int slot) {
    ZBWiiSignalSteps::Disconnect(this, slot);
    UpdatePlugs();
    // Reports 1 whatever the shared step returned.
    return 1;
}

int ZBWiiLogicOrder::Export(FArchive* archive) {
    if (!ZBWiiSignalSteps::ExportRecordHead(this, archive)) return 0;
    *archive << uint8_t(m_iType);
    return ZBWiiSignalSteps::ExportRecordTail(this, archive);
}

int ZBWiiLogicOrder::Import(FArchive* archive) {
    if (!ZBWiiSignalSteps::ImportRecordHead(this, archive)) return 0;
    uint8_t type = 0;
    *archive >> type;
    if (archive->IsFailed()) return 0;
    // The four further inputs' codes are always there: the inputs exist
    // already. A tail cut short fails the archive: the part keeps its type.
    ZBWiiSignalSteps::ImportRecordTail(this, this, archive, m_iLogicOutTag, ZBWiiSignalSteps::SKIP,
                                       ZBWiiSignalSteps::SKIP, ZBWiiSignalSteps::SKIP);
    if (archive->IsFailed()) return 0;
    // A stored type other than 0 or 1 is kept as read: it never decides
    // and lights no lamp.
    m_iType = type;
    UpdatePlugs();
    UpdateTypeShader();
    return 1;
}

void ZBWiiLogicOrder::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    if (!ZBWiiSignalSteps::Complete(this, this)) return;
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    // The model's tags count from 1, LogicIn01 to LogicIn05, and land at index 0 to 4.
    for (int i = 0; i < INPUT_COUNT; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "LogicIn%02d", i + 1);
        m_aiLogicInTag[i] = ZBWiiSignalSteps::FindTag(this, name);
    }
    AddLogicOutShape(this, m_iLogicOutTag);
    // Added in plug order: Start, TestLogic and UpdatePlugs take the index of an input as its
    // place in the order.
    for (int i = 0; i < INPUT_COUNT; i++) AddLogicInShape(this, m_aiLogicInTag[i]);
}

void ZBWiiLogicOrder::TestLogic() {
    // With no wired input the required mask is 0, and the completeness test below would pass at
    // once; this return keeps such a part from ever deciding.
    if (m_iResult != RESULT_OPEN || m_uRequiredMask == 0) return;
    // While undecided, the outputs are held low with no players; the last line of this method
    // overrides that once a decision falls.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    int k = 0;
    for (int i = 0; i < GetLogicInCount(); i++) {
        const ZBWiiLogicValue::Logic* input = GetLogicIn(i);
        if (!input || !GetConnectSlotPart(input->GetConnectionSlot())) continue;
        if (k < 32 && ZBWiiSignalSteps::IsHigh(input)) {
            // Bits are only added, so an input that rose and fell again still counts as seen.
            m_uSeenMask |= 1u << k;
            // Gathered on each call where the input is high, so players who join the signal before
            // the decision are included too.
            m_uCollectedMask |= input->GetPlayerMask();
        }
        k++;
    }
    // Complete before out of order: inputs that rose together arrived together.
    const bool complete = (m_uSeenMask & m_uRequiredMask) == m_uRequiredMask;
    bool outOfOrder = false;
    // Looks for a gap: a wired input not yet seen while a higher one has been. With seen mask 5 of
    // required 7, r = 0 is seen, but r = 1 is missing and the bits above it, ~3, still hold bit 2,
    // so the order is broken. Seen mask 3 has no gap and leaves the run open.
    for (int r = 0; r < k && r < 32 && !complete && !outOfOrder; r++) {
        const uint32_t higher = r < 31 ? ~((2u << r) - 1u) : 0u;
        outOfOrder = !(m_uSeenMask & (1u << r)) && (m_uSeenMask & higher);
    }
    if (!complete && !outOfOrder) return;
    // Any other type stays open with low outputs, though the seen and collected masks keep
    // growing.
    if (m_iType != 0 && m_iType != 1) return;
    // Type 0 goes high for in order, type 1 for out of order.
    const bool high = complete == (m_iType == 0);
    m_iResult = high ? RESULT_HIGH : RESULT_LOW;
    ZBWiiSignalSteps::SetOutputs(this, high, high ? m_uCollectedMask : 0u);
}
