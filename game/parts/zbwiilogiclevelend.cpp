/*
 * Watches one logic input in Tick and, on its first rise in a run, hands the game's current mode a
 * level-end event with the outcome and the player mask. m_uPrevInFlags links the steps: Tick
 * writes it only when it fires, HasFired reads it, and Start and Stop clear it. The type decides
 * the outcome sent and the shader shown, so Customize and Import refresh the shader after setting
 * it. The input itself is added in EventJobDone once the part is complete, while wiring, records
 * and teardown go through ZBWiiSignalSteps.
 */
#include "game/parts/zbwiilogiclevelend.h"

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/system/textdevice.h"
#include "engine/graphics/shader.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiLogicLevelEnd, ZBWiiPart)

ZBWiiLogicLevelEnd::ZBWiiLogicLevelEnd() : m_iType(0), m_iLogicInTag(-1), m_uPrevInFlags(0) {
    ZBWiiSignalSteps::Construct(this);
    // Slot 0 takes the success shader and slot 1 the failure shader, the same numbering
    // RaiseLevelEnd gives types 0 and 1; keep the two in step.
    const JobEntry entries[] = {
        {"LogicLevelEnd", "LogicLevelEndModel", reinterpret_cast<FObject**>(GetModelHandle()),
         FModel::StaticGetClass()},
        {"PartDescriptions", "LogicLevelEndDesc", &m_pDescription, nullptr},
        {"LogicLevelEnd", "LogicLevelEndSuccessShader", reinterpret_cast<FObject**>(&m_apColorShaders[0]),
         FShader::StaticGetClass()},
        {"LogicLevelEnd", "LogicLevelEndFailureShader", reinterpret_cast<FObject**>(&m_apColorShaders[1]),
         FShader::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

// Needs no flag of its own: Tick stores the input flags only when it fires, so the high bit stays
// here until Start or Stop clears it.
bool ZBWiiLogicLevelEnd::HasFired() const { return (m_uPrevInFlags & ZBWiiLogicValue::SIGNAL_HIGH) != 0; }

void ZBWiiLogicLevelEnd::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!level || level->IsEditor()) return;
    const ZBWiiLogicValue::Logic* in = GetLogicIn(0);
    // The input is missing until EventJobDone has added it.
    if (!in) return;
    const uint32_t flags = in->GetShapeFlags();
    // The flags are kept only on the edge: a falling input leaves the high
    // bit in them, so the part fires once a run.
    if (!ZBWiiSignalSteps::RisingEdge(flags, m_uPrevInFlags)) return;
    // Latched before the event goes out, so a handler that asks HasFired already gets true, and a
    // raise that finds no mode or event is not tried again in this run.
    m_uPrevInFlags = flags;
    RaiseLevelEnd(in->GetPlayerMask());
}

void ZBWiiLogicLevelEnd::RaiseLevelEnd(uint32_t playerMask) {
    // Type 0 with player mask 5 sends {1, 5}, type 1 sends {0, 5}. The arguments live on the stack
    // and are gone once HandleEvent has returned and this method ends.
    ZBWiiPlayMode::LevelEndArgs args{m_iType == 0 ? 1 : 0, int32_t(playerMask)};
    ZBWiiGame* game = GetGame();
    ZBWiiMode* mode = game ? game->GetCurrentMode() : nullptr;
    FObject* event =
        ZBWiiMode::EventIDLevelEnd >= 0 ? FObject::StaticGetObject(ZBWiiMode::EventIDLevelEnd) : nullptr;
    // The kind check also covers the cast to FEvent below.
    if (!mode || !event || !event->IsKindOf(FEvent::StaticGetClass())) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Level end \"%hs\": no %ls to tell that the level has ended.\n",
               static_cast<const char*>(GetName()),
               !game ? L"game" : (!mode ? L"current mode" : L"\"LevelEnd\" event"));
        return;
    }
    mode->HandleEvent(static_cast<FEvent*>(event), this, &args);
}

void ZBWiiLogicLevelEnd::Destroyed() {
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiPart::Destroyed();
}

void ZBWiiLogicLevelEnd::Start() {
    ZBWiiPart::Start();
    m_uPrevInFlags = 0;
}

void ZBWiiLogicLevelEnd::Stop() {
    ZBWiiPart::Stop();
    m_uPrevInFlags = 0;
}

void ZBWiiLogicLevelEnd::Customize(const FName& name, const CustomizeValue& value) {
    if (name != FName("Type")) return;
    m_iType = ZBWiiSignalSteps::ReduceType(value.Value);
    ZBWiiSignalSteps::ShowTypeShader(this, m_iType);
}

int32_t ZBWiiLogicLevelEnd::GetCustomizeValue(const FName& name) { return name == FName("Type") ? m_iType : 0; }

int ZBWiiLogicLevelEnd::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, nullptr, slot, partnerSlot, partner, state, -1);
}

int ZBWiiLogicLevelEnd::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

// Only 0 and 1 are written; any other type reports failure.
int ZBWiiLogicLevelEnd::Export(FArchive* archive) {
    return ZBWiiSignalSteps::ExportTypeRecord(this, archive, m_iType == 0 ? 0 : 1);
}

int ZBWiiLogicLevelEnd::Import(FArchive* archive) {
    if (!ZBWiiSignalSteps::ImportRecordHead(this, archive)) return 0;
    uint8_t stored = 0;
    *archive >> stored;
    if (archive->IsFailed()) return 0;
    ZBWiiSignalSteps::ImportRecordTail(this, this, archive, ZBWiiSignalSteps::SKIP, ZBWiiSignalSteps::SKIP,
                                       m_iLogicInTag, ZBWiiSignalSteps::SKIP);
    // The type is set only after the whole record has been read, so a record cut short leaves the
    // old type and its shader in place.
    if (archive->IsFailed()) return 0;
    // A stored byte other than 0 or 1 reports failure, as the type 1 does.
    m_iType = stored == 0 ? 0 : 1;
    ZBWiiSignalSteps::ShowTypeShader(this, m_iType);
    return 1;
}

void ZBWiiLogicLevelEnd::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // Until Complete reports true, the part has no connector to look up or add.
    if (!ZBWiiSignalSteps::Complete(this, this)) return;
    m_iLogicInTag = ZBWiiSignalSteps::FindTag(this, "LogicIn");
    AddLogicInShape(this, m_iLogicInTag);
    ZBWiiSignalSteps::ShowTypeShader(this, m_iType);
}
