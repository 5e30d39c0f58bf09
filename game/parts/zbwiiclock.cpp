/*
 * Runs a countdown as a small state machine: Start loads the time left from the set time, Tick
 * moves it from waiting through counting to time up, and TestLogic derives the outputs from the
 * time left alone. The set time in whole seconds changes only through the settings, a level record
 * or a snapshot, while the running time is a separate float. The figures, meshes and tags exist
 * only once EventJobDone has completed the part, so code that may run earlier checks for negative
 * mesh indices and null shader instances.
 */
#include "game/parts/zbwiiclock.h"

#include <algorithm>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/shader.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiilogicvalue.h"

namespace zbwiiclock {
// In the order minutes, tens, seconds, the same order in which UpdateShader fills its digits.
const char* const kFigureMeshes[ZBWiiClock::FIGURE_COUNT] = {"ClockDisplayFigure1Mesh", "ClockDisplayFigure2Mesh",
                                                              "ClockDisplayFigure3Mesh"};
// The alarm's flag word gets the looping bit.
constexpr int32_t kLooping = 0x1;
constexpr int32_t kColorCount = 5;
}  // namespace zbwiiclock

FIMPLEMENT_CLASS(ZBWiiClock, ZBWiiPart)

ZBWiiClock::ZBWiiClock()
    : m_iSeconds(0),
      m_fTime(0.0f),
      m_iState(STATE_WAITING),
      m_iColor(4),
      m_iMountMesh(-1),
      m_iType(1),
      m_apFigureShader{},
      m_iLogicInTag(-1),
      m_iLogicOutTag(-1),
      m_grAlarmSample(),
      m_grBeepSample(),
      m_fBeepTimer(0.0f),
      m_fAlarmTime(0.0f),
      m_aiFigureMesh{-1, -1, -1},
      m_iLogicMesh(-1) {
    // The job comes last because a part loaded at once is completed before the constructor
    // returns, so EventJobDone must find the fields already initialised.
    ZBWiiSignalSteps::Construct(this);
    const JobEntry extra[] = {
        {"Clock", "ClockAlarmSample", reinterpret_cast<FObject**>(&m_grAlarmSample.Sound), FSample::StaticGetClass()},
        {"Clock", "ClockBeepSample", reinterpret_cast<FObject**>(&m_grBeepSample.Sound), FSample::StaticGetClass()},
    };
    QueuePartJob("Clock", extra);
}

ZBWiiClock::~ZBWiiClock() {
    FtSafeRelease(m_grAlarmSample.Sound);
    FtSafeRelease(m_grBeepSample.Sound);
    for (FWiiShaderInstance*& figure : m_apFigureShader) FtSafeRelease(figure);
}

FWiiShaderInstance* ZBWiiClock::GetFigureShader(int figure) const {
    return figure >= 0 && figure < FIGURE_COUNT ? m_apFigureShader[figure] : nullptr;
}

int32_t ZBWiiClock::GetFigureMesh(int figure) const {
    return figure >= 0 && figure < FIGURE_COUNT ? m_aiFigureMesh[figure] : -1;
}

// ---- display and visibility ------------------------------------------------------------

void ZBWiiClock::UpdateShader(int32_t seconds) {
    // Splits the time into one digit per figure: 75 seconds give 1, 1 and 5, and the longest time,
    // 599, gives 9, 5 and 9.
    if (seconds < 0) seconds = 0;
    const int32_t digits[FIGURE_COUNT] = {seconds / 60, (seconds % 60) / 10, seconds % 10};
    for (int i = 0; i < FIGURE_COUNT; i++) {
        if (!m_apFigureShader[i] || m_aiFigureMesh[i] < 0) continue;
        // The offset is the cell times a sixteenth: digit 7 lies in cell 6, at 0.375, and digit 0
        // in cell 9, at 0.5625.
        m_apFigureShader[i]->SetTranslation(0, FVector2(0.0f, float(CellOfDigit(digits[i])) * CELL_HEIGHT));
    }
}

void ZBWiiClock::UpdateVisibility(int) {
    // Type 1 is shown everywhere; type 0 needs a current editor mode, and without a game object it
    // stays hidden.
    if (m_iType != 0 || (GetGame() && GetGame()->GetCurrentEditorMode())) {
        RaiseEntityFlags(FLAG_VISIBLE);
    } else {
        ClearEntityFlags(FLAG_VISIBLE);
    }
    ZBWiiSignalSteps::ShowModelPart(this, m_iLogicMesh, m_iType == 0);
}

// Each digit is clamped by itself, with no carry into the next: 12, 7 and 3 become 9, 5 and 3,
// which is 593 seconds.
void ZBWiiClock::SetDigits(int32_t minutes, int32_t tens, int32_t units) {
    // The figures show ten digits, and the tens of seconds go up to 5.
    m_iSeconds = std::clamp(minutes, 0, 9) * 60 + std::clamp(tens, 0, 5) * 10 + std::clamp(units, 0, 9);
    UpdateShader(m_iSeconds);
}

// ---- the run ---------------------------------------------------------------------------

void ZBWiiClock::Start() {
    ZBWiiPart::Start();
    // Zero lets the first beep sound as soon as the time left comes within the last ten seconds.
    m_fBeepTimer = 0.0f;
    m_fAlarmTime = ALARM_TIME;
    m_fTime = float(m_iSeconds);
    m_iState = STATE_WAITING;
    UpdateVisibility();
}

void ZBWiiClock::Stop() {
    ZBWiiPart::Stop();
    m_iState = STATE_WAITING;
    UpdateShader(m_iSeconds);
    StopSamples();
}

void ZBWiiClock::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!level || level->IsEditor()) return;
    // A step that is no number counts no time: the time left stays a number
    // the figures can be made of.
    if (!std::isfinite(dt)) dt = 0.0f;
    // A missing input counts as not wired, so the clock then runs by itself.
    const ZBWiiLogicValue::Logic* in = GetLogicIn(0);
    const uint32_t flags = in ? in->GetShapeFlags() : 0u;
    const bool wired = (flags & ZBWiiLogicValue::SIGNAL_ACTIVE) != 0;
    const bool high = (flags & ZBWiiLogicValue::SIGNAL_HIGH) != 0;
    switch (m_iState) {
        case STATE_WAITING:
            if (!wired || high) {
                m_iState = STATE_COUNTING;
                // The step that starts or resumes the countdown already counts, but the figures,
                // the beep and the test for time up wait for the next step.
                m_fTime -= dt;
            }
            break;
        case STATE_COUNTING:
            // A wired input that is low pauses the countdown.
            if (wired && !high) {
                m_iState = STATE_WAITING;
                break;
            }
            m_fBeepTimer -= dt;
            m_fTime -= dt;
            // The beep timer runs down through the whole countdown and is well below zero on
            // entering the last ten seconds. Each beep sets it to one second, so beeps come near
            // 10, 9, 8 and so on, and none at zero.
            if (IsVisible() && m_fTime > 0.0f && m_fTime <= BEEP_TIME && m_fBeepTimer <= 0.0f) {
                PlaySample(m_grBeepSample);
                m_fBeepTimer = 1.0f;
            }
            if (m_fTime <= 0.0f) m_iState = STATE_TIME_UP;
            // Rounding up keeps a started second on show: 0.4 seconds left still reads 0:01, and
            // 0:00 appears only when the time is up.
            UpdateShader(int32_t(std::ceil(m_fTime)));
            break;
        case STATE_TIME_UP:
            // No input leads out of this state; it lasts until Start or Stop. With steps of 0.05
            // the alarm time goes 0.14, 0.09, 0.04, -0.01, so the alarm starts in the first step
            // and is stopped in the fourth.
            m_fAlarmTime -= dt;
            if (IsVisible() && m_fAlarmTime > 0.0f) {
                if (!IsPlaying(m_grAlarmSample)) PlaySample(m_grAlarmSample);
            } else if (m_fAlarmTime < 0.0f && IsPlaying(m_grAlarmSample)) {
                ZBWiiActionSound::Stop(this, m_grAlarmSample);
            }
            break;
        default:
            break;
    }
}

void ZBWiiClock::TestLogic() {
    // All outputs are lowered first, so none keeps a high signal or old players from an earlier
    // pass. The test reads the time left and not the state, so a clock set to zero drives its
    // outputs high without waiting for Tick to reach time up.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    if (m_fTime <= 0.0f) ZBWiiSignalSteps::SetOutputs(this, true, ZBWiiSignalSteps::MaskOf(GetLogicIn(0)));
}

// ---- sounds ----------------------------------------------------------------------------

void ZBWiiClock::PlaySample(Sample& sample) {
    FSoundDevice* sound = GetSoundDevice();
    if (!sound) return;
    const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    // Any negative result is stored as -1, the value that IsPlaying takes as silent.
    sample.Voice = voice >= 0 ? voice : -1;
    if (voice >= 0) sound->SetVolume(voice, sample.Volume * ZBWiiActionSound::EffectsVolume(this));
}

bool ZBWiiClock::IsPlaying(Sample& sample) {
    // Finished voices must be dropped before the test, or a stale number would keep the alarm from
    // being started again.
    ZBWiiActionSound::Forget(this, sample);
    return sample.Voice >= 0;
}

void ZBWiiClock::StopSamples() {
    ZBWiiActionSound::Stop(this, m_grAlarmSample);
    ZBWiiActionSound::Stop(this, m_grBeepSample);
}

// ---- settings, slots, records ------------------------------------------------------------

void ZBWiiClock::Destroyed() {
    ZBWiiSignalSteps::Teardown(this);
    StopSamples();
    ZBWiiPart::Destroyed();
}

void ZBWiiClock::Customize(const FName& name, const CustomizeValue& value) {
    const int32_t v = value.Value;
    // The set time is split into digits so that one can be replaced alone: at 75 seconds, "Value2"
    // set to 4 turns 1, 1, 5 into 1, 4, 5, or 105 seconds. Other names put the same digits back.
    // The running time is untouched; Start copies the new value.
    int32_t minutes = m_iSeconds / 60, tens = (m_iSeconds % 60) / 10, units = m_iSeconds % 10;
    if (name == FName("Loose")) {
        Loose(v != 0);
    } else if (name == FName("Type")) {
        m_iType = v != 0 ? 1 : 0;
        UpdateVisibility();
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(v, zbwiiclock::kColorCount);
        if (m_iMountMesh >= 0) UpdateColorShader(m_iColor, m_iMountMesh);
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(v);
    } else if (name == FName("Value1")) {
        minutes = v;
    } else if (name == FName("Value2")) {
        tens = v;
    } else if (name == FName("Value3")) {
        units = v;
    }
    SetDigits(minutes, tens, units);
}

int32_t ZBWiiClock::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Type")) return m_iType;
    if (name == FName("Color")) return m_iColor;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    if (name == FName("Value1")) return m_iSeconds / 60;
    if (name == FName("Value2")) return (m_iSeconds % 60) / 10;
    if (name == FName("Value3")) return m_iSeconds % 10;
    return 0;
}

int ZBWiiClock::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiClock::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

void ZBWiiClock::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << m_fTime << m_iSeconds;
        return;
    }
    if (archive.IsFailed()) return;
    // Read into locals first, so a failed archive leaves both times as they were. The order must
    // match the writing above: time left, then set time.
    float time = 0.0f;
    int32_t seconds = 0;
    archive >> time >> seconds;
    if (archive.IsFailed()) return;
    m_iSeconds = std::clamp(seconds, 0, MAX_SECONDS);
    // A time left that is not finite falls back to the set time.
    m_fTime = std::isfinite(time) ? time : float(m_iSeconds);
}

// After the base record come the seconds in 32 bits, then one byte with the type in the low four
// bits and the colour in the high four, then the logic tail. Type 1 with colour 4 is stored as
// 0x41. Import reads in this same order.
int ZBWiiClock::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    *archive << uint32_t(m_iSeconds) << uint8_t((m_iType & 0x0F) | ((m_iColor & 0x0F) << 4));
    return ZBWiiSignalSteps::ExportRecordTail(this, archive);
}

// The part flag 0x4 the base record sets is kept: a clock read from a level
// shows its highlighter while the level runs.
int ZBWiiClock::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint32_t seconds = 0;
    uint8_t typeAndColor = 0;
    *archive >> seconds >> typeAndColor;
    if (archive->IsFailed()) return 0;
    ZBWiiSignalSteps::ImportRecordTail(this, this, archive, m_iLogicOutTag, ZBWiiSignalSteps::SKIP, m_iLogicInTag,
                                       ZBWiiSignalSteps::SKIP);
    if (archive->IsFailed()) return 0;
    // Compared as unsigned before the cast, so a huge stored value is capped at 599 too and cannot
    // turn into a negative time.
    if (seconds > uint32_t(MAX_SECONDS)) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"Clock \"%hs\": stored time of %u seconds read as %d.\n",
               static_cast<const char*>(GetName()), seconds, int(MAX_SECONDS));
        seconds = MAX_SECONDS;
    }
    m_iSeconds = int32_t(seconds);
    m_iType = (typeAndColor & 0x0F) != 0 ? 1 : 0;
    m_iColor = ZBWiiPartBehaviours::ReduceColor(typeAndColor >> 4, zbwiiclock::kColorCount);
    UpdateShader(m_iSeconds);
    if (m_iMountMesh >= 0) UpdateColorShader(m_iColor, m_iMountMesh);
    UpdateVisibility();
    return 1;
}

void ZBWiiClock::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // Nothing below runs until the helper reports the part complete.
    if (!ZBWiiSignalSteps::Complete(this, this)) return;
    FModel* model = GetModel();
    FModelInstance* instance = GetModelInstance();
    for (int i = 0; i < FIGURE_COUNT; i++) {
        m_apFigureShader[i] = static_cast<FWiiShaderInstance*>(FObject::StaticConstructObject(
            FWiiShaderInstance::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
        // A figure missing from the model keeps -1, and UpdateShader then skips it.
        m_aiFigureMesh[i] = model ? model->FindPart(0, FName(zbwiiclock::kFigureMeshes[i])) : -1;
    }
    m_iMountMesh = model ? model->FindPart(0, FName("GlockMount")) : -1;
    m_iLogicMesh = model ? model->FindPart(0, FName("ClockLogicMesh")) : -1;
    for (int i = 0; i < FIGURE_COUNT; i++) {
        FModelInstance::Part* part = instance && m_aiFigureMesh[i] >= 0 ? instance->GetPart(0, m_aiFigureMesh[i]) : nullptr;
        if (!part || !m_apFigureShader[i]) continue;
        FShader* shader = part->GetShader();
        // The kind is checked because the cast below is unchecked; with another shader the
        // instance is attached without Init.
        if (shader && shader->IsKindOf(FWiiShader::StaticGetClass())) {
            m_apFigureShader[i]->Init(static_cast<FWiiShader*>(shader));
        }
        part->SetShaderInstance(m_apFigureShader[i]);
    }
    // Has to follow the loops above, since it skips figures that have no instance or mesh index
    // yet.
    UpdateShader(0);
    // The tags must be found before the shapes below are added at them.
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    m_iLogicInTag = ZBWiiSignalSteps::FindTag(this, "LogicIn");
    AddLogicOutShape(this, m_iLogicOutTag);
    AddLogicInShape(this, m_iLogicInTag);
    // With this bit the alarm repeats until it is stopped, which is why Tick ends it by its own
    // timer; the beep plays once.
    m_grAlarmSample.PlayFlags |= zbwiiclock::kLooping;
    UpdateVisibility();
}
