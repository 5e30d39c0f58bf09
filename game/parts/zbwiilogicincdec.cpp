/*
 * Changes the scores of the players named by a logic signal, by one step for each rise of its
 * single input. Start turns the type into a step of 1 or -1. Tick compares the input's flags with
 * those of the tick before and, on a rise, hands the player mask to AddToScores. Start and Stop
 * both clear the remembered flags, so no signal is carried over from one run to the next.
 */
#include "game/parts/zbwiilogicincdec.h"

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiLogicIncDec, ZBWiiPart)

ZBWiiLogicIncDec::ZBWiiLogicIncDec() : m_iType(0), m_iStep(1), m_iLogicInTag(-1), m_uPrevInFlags(0) {
    ZBWiiSignalSteps::Construct(this);
    const JobEntry entries[] = {
        {"LogicIncDec", "LogicIncDecModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "LogicIncDecDesc", &m_pDescription, nullptr},
        {"LogicIncDec", "LogicIncShader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), FShader::StaticGetClass()},
        {"LogicIncDec", "LogicDecShader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), FShader::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

void ZBWiiLogicIncDec::AddToScores(uint32_t mask, int32_t step) {
    FUserManager* users = FtGetUserManager();
    if (!users || !mask) return;
    // The lock object lives until the method returns, so it spans the user count, each lookup and
    // the score updates.
    FLocked locked(users);
    for (int i = 0; i < users->GetUserCount(); i++) {
        FUser* user = users->GetUser(i);
        FObject* object = user ? user->GetUserData() : nullptr;
        // A user may have no data, or data of another class without this score; both are passed
        // over.
        if (!object || !object->IsKindOf(ZBWiiUserData::StaticGetClass())) continue;
        ZBWiiUserData* data = static_cast<ZBWiiUserData*>(object);
        // An index outside 0 to 31 would shift by a negative or too large count.
        const int32_t player = data->GetPlayerNumber();
        if (player < 0 || player >= 32 || !(mask & (1u << player))) continue;
        // The sum is made in 64 bits so that it cannot overflow before the limits are applied. A
        // score of 0 with step -1 is stored as 0, and SCORE_MAX with step 1 stays at SCORE_MAX.
        int64_t score = int64_t(data->GetScore()) + step;
        if (score < 0) score = 0;
        if (score > SCORE_MAX) score = SCORE_MAX;
        data->SetScore(int32_t(score));
    }
}

void ZBWiiLogicIncDec::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    // In the editor no score changes, and the remembered flags stay as they are.
    if (!level || level->IsEditor()) return;
    const ZBWiiLogicValue::Logic* in = GetLogicIn(0);
    if (!in) return;
    const uint32_t flags = in->GetShapeFlags();
    // A signal held high for ten ticks adds one step, not ten. The mask is read on the tick of the
    // rise, so a player who joins the signal later, while it is still high, gets nothing.
    if (ZBWiiSignalSteps::RisingEdge(flags, m_uPrevInFlags)) AddToScores(in->GetPlayerMask(), m_iStep);
    // Kept every tick: a signal that falls and rises again counts again.
    m_uPrevInFlags = flags;
}

void ZBWiiLogicIncDec::Destroyed() {
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiPart::Destroyed();
}

void ZBWiiLogicIncDec::Start() {
    ZBWiiPart::Start();
    // With nothing remembered, an input that is already high on the first tick counts as a rise.
    m_uPrevInFlags = 0;
    // The step is worked out only here, so a type changed by Customize or Import counts from the
    // next Start.
    if (m_iType == 0) m_iStep = 1;
    if (m_iType == 1) m_iStep = -1;
}

void ZBWiiLogicIncDec::Stop() {
    ZBWiiPart::Stop();
    m_uPrevInFlags = 0;
}

void ZBWiiLogicIncDec::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Type")) {
        m_iType = ZBWiiSignalSteps::ReduceType(value.Value);
        ZBWiiSignalSteps::ShowTypeShader(this, m_iType);
    } else if (name == FName("InteractiveID")) {
        // The chosen players have no effect on scoring, which goes by the mask of the signal
        // alone.
        CustomizeInteractiveID(value.Value);
    }
}

int32_t ZBWiiLogicIncDec::GetCustomizeValue(const FName& name) {
    if (name == FName("Type")) return m_iType;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

int ZBWiiLogicIncDec::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // No logic base and a tag of -1 are passed, as this part has no output that could grow.
    return ZBWiiSignalSteps::Connect(this, nullptr, slot, partnerSlot, partner, state, -1);
}

int ZBWiiLogicIncDec::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

int ZBWiiLogicIncDec::Export(FArchive* archive) { return ZBWiiSignalSteps::ExportTypeRecord(this, archive, m_iType); }

// A stored type other than 0 or 1 is kept as read: it chooses no shader and
// leaves the step as it was.
int ZBWiiLogicIncDec::Import(FArchive* archive) {
    if (!ZBWiiSignalSteps::ImportRecordHead(this, archive)) return 0;
    uint8_t stored = 0;
    *archive >> stored;
    if (archive->IsFailed()) return 0;
    // Only the logic input has a tag here; the other three kinds are marked to be skipped.
    ZBWiiSignalSteps::ImportRecordTail(this, this, archive, ZBWiiSignalSteps::SKIP, ZBWiiSignalSteps::SKIP,
                                       m_iLogicInTag, ZBWiiSignalSteps::SKIP);
    // The type is taken over only after the whole record has been read, so a record cut short
    // leaves the old type and shader in place.
    if (archive->IsFailed()) return 0;
    m_iType = stored;
    ZBWiiSignalSteps::ShowTypeShader(this, m_iType);
    return 1;
}

void ZBWiiLogicIncDec::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    if (!ZBWiiSignalSteps::Complete(this, this)) return;
    // The tag is kept in a member because Import needs it for further inputs stored in the record.
    m_iLogicInTag = ZBWiiSignalSteps::FindTag(this, "LogicIn");
    AddLogicInShape(this, m_iLogicInTag);
    // Shows the type held by now, which may have been set before the shaders had arrived.
    ZBWiiSignalSteps::ShowTypeShader(this, m_iType);
}
