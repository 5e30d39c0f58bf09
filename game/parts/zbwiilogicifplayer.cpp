/*
 * Passes on or rewrites the player mask of a single logic signal, with the part's interactive
 * flags as the set of chosen players. The constructor queues the model and two body shaders, and
 * EventJobDone then finds the lamps and tags and adds the connectors. Customize and Import change
 * the type and the chosen players, then refresh the body and lamps through UpdateModelInstance.
 * TestLogic reads the same two values when it writes the outputs.
 */
#include "game/parts/zbwiilogicifplayer.h"

#include <cstdio>

#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/shader.h"
#include "game/parts/zbwiisignalsteps.h"

FIMPLEMENT_CLASS(ZBWiiLogicIfPlayer, ZBWiiPart)

ZBWiiLogicIfPlayer::ZBWiiLogicIfPlayer()
    : m_iType(0), m_iLogicOutTag(-1), m_iLogicInTag(-1), m_aiPlayerLamp{-1, -1, -1, -1} {
    ZBWiiSignalSteps::Construct(this);
    const JobEntry entries[] = {
        {"LogicIfPlayer", "LogicIfPlayerModel", reinterpret_cast<FObject**>(GetModelHandle()),
         FModel::StaticGetClass()},
        {"PartDescriptions", "LogicIfPlayerDesc", &m_pDescription, nullptr},
        {"LogicIfPlayer", "LogicIfPlayerBodyShader", reinterpret_cast<FObject**>(&m_apColorShaders[0]),
         FShader::StaticGetClass()},
        {"LogicIfPlayer", "LogicSetPlayerBodyShader", reinterpret_cast<FObject**>(&m_apColorShaders[1]),
         FShader::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

void ZBWiiLogicIfPlayer::Destroyed() {
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiPart::Destroyed();
}

void ZBWiiLogicIfPlayer::UpdateModelInstance() {
    ZBWiiSignalSteps::ShowTypeShader(this, m_iType);
    const uint32_t players = GetPartInteractiveFlags();
    // Bit n of the flags belongs to lamp n, so flags of 0x5 show Player1 and Player3.
    for (int n = 0; n < 4; n++) ZBWiiSignalSteps::ShowModelPart(this, m_aiPlayerLamp[n], (players >> n) & 1u);
}

void ZBWiiLogicIfPlayer::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("InteractiveID")) {
        SetPartInteractiveFlags(uint32_t(value.Value));
    } else if (name == FName("Type")) {
        // Kept as given: a type other than 0 or 1 passes nothing.
        m_iType = value.Value;
    } else {
        // Other keys leave before the refresh, as nothing has changed.
        return;
    }
    UpdateModelInstance();
}

int32_t ZBWiiLogicIfPlayer::GetCustomizeValue(const FName& name) {
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return name == FName("Type") ? m_iType : 0;
}

int ZBWiiLogicIfPlayer::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiLogicIfPlayer::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

int ZBWiiLogicIfPlayer::Export(FArchive* archive) {
    // The players and the type stand between the head and the connector tail, and Import reads
    // them in that order. Each is cut to one byte, so a type of -1 comes back as 255.
    if (!ZBWiiSignalSteps::ExportRecordHead(this, archive)) return 0;
    *archive << uint8_t(GetPartInteractiveFlags() & 0xFF) << uint8_t(m_iType);
    return ZBWiiSignalSteps::ExportRecordTail(this, archive);
}

int ZBWiiLogicIfPlayer::Import(FArchive* archive) {
    if (!ZBWiiSignalSteps::ImportRecordHead(this, archive)) return 0;
    uint8_t players = 0, type = 0;
    *archive >> players >> type;
    if (archive->IsFailed()) return 0;
    // A tail cut short fails the archive: the part keeps its players and type.
    ZBWiiSignalSteps::ImportRecordTail(this, this, archive, m_iLogicOutTag, ZBWiiSignalSteps::SKIP,
                                       ZBWiiSignalSteps::SKIP, ZBWiiSignalSteps::SKIP);
    if (archive->IsFailed()) return 0;
    SetPartInteractiveFlags(players);
    m_iType = type;
    UpdateModelInstance();
    return 1;
}

void ZBWiiLogicIfPlayer::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    if (!ZBWiiSignalSteps::Complete(this, this)) return;
    for (int n = 0; n < 4; n++) {
        char name[32];
        // The model numbers its lamps from 1, while the array and the mask bits count from 0.
        std::snprintf(name, sizeof name, "Player%d", n + 1);
        m_aiPlayerLamp[n] = ZBWiiSignalSteps::FindModelPart(this, name);
    }
    // This has to follow the lamp search, because it uses the indices found there.
    UpdateModelInstance();
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    m_iLogicInTag = ZBWiiSignalSteps::FindTag(this, "LogicIn");
    AddLogicOutShape(this, m_iLogicOutTag);
    AddLogicInShape(this, m_iLogicInTag);
}

void ZBWiiLogicIfPlayer::TestLogic() {
    const ZBWiiLogicValue::Logic* input = GetLogicIn(0);
    const uint32_t mask = ZBWiiSignalSteps::MaskOf(input);
    const uint32_t chosen = GetPartInteractiveFlags();
    const bool high = ZBWiiSignalSteps::IsHigh(input);
    // An input mask of 0x6 with 0x2 chosen shares a bit, so the whole 0x6 goes out; with 0x1
    // chosen nothing is shared and the output is low.
    if (m_iType == 0 && high && (mask & chosen)) {
        ZBWiiSignalSteps::SetOutputs(this, true, mask);
    } else if (m_iType == 1 && high) {
        // The input's mask is dropped here: 0x6 coming in with 0x1 chosen goes out as 0x1. With
        // nobody chosen the output is still high, with mask 0.
        ZBWiiSignalSteps::SetOutputs(this, true, chosen);
    } else {
        // The low case is written too, so that an earlier high does not stay on the outputs.
        ZBWiiSignalSteps::SetOutputs(this, false, 0);
    }
}
