// The clock: a countdown timer with a logic input and a logic output. In the
// editor its three digit keys set a time (minutes, tens of seconds,
// seconds); in a run it counts that time down on its three figures, beeps
// once a second in the last ten seconds, rings briefly when the time is up
// and from then on drives its outputs high with the input's players. A wired
// input that carries a low signal pauses it. Type 0 is an invisible timer:
// hidden outside the editor mode, where its logic symbol is drawn instead.
//
// Each figure is a model part with a shader instance of its own whose first
// stage's translation picks one cell of a digit strip of sixteen cells in a
// column: the digits 1 to 9 in cells 0 to 8, the digit 0 in cell 9.
#pragma once

#include <cstdint>

#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FWiiShaderInstance;

class ZBWiiClock : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiClock, ZBWiiPart)

public:
    enum STATE : int32_t { STATE_WAITING = 1, STATE_COUNTING = 2, STATE_TIME_UP = 3 };
    static constexpr int FIGURE_COUNT = 3;
    // The longest time the figures show: 9:59.
    static constexpr int32_t MAX_SECONDS = 599;
    // The strip's cells, one sixteenth of the texture's height each.
    static constexpr float CELL_HEIGHT = 0.0625f;
    // How long the alarm rings once the time is up, in seconds.
    static constexpr float ALARM_TIME = 0.19f;
    // Beeps sound while no more than this many seconds are left.
    static constexpr float BEEP_TIME = 10.0f;

    // Asks for the model, the description, the five mount shaders and the
    // two samples; made with FLAG_LOAD_AT_ONCE the part is complete on return.
    ZBWiiClock();
    // Releases the samples and the figures' shader instances.
    ~ZBWiiClock() override;

    // The run's snapshot: the base's, then the time left and the set time.
    void Serialize(FArchive& archive) override;
    // Counts down while the level runs.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The wires go with the clock; the sounds stop.
    void Destroyed() override;
    void Start() override;
    // Waiting again, the set time shown, the sounds stopped.
    void Stop() override;
    void RotateTo(float) override {}
    // "Loose", "Type", "Color", "InteractiveID", "Value1" to "Value3".
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // A wire joins; a fresh free output is added once every output is taken.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the figures' shader instances, the logic value,
    // the output and the input.
    void EventJobDone(FObject* sender, void* arguments) override;
    // Every output low while time is left, high with the input's players once it is up.
    void TestLogic() override;
    bool IsLogicPart() const override { return false; }

    // Shows a number of seconds on the figures (a negative number as 0).
    void UpdateShader(int32_t seconds);
    // Shown when visible in play or while the editor mode is current; the
    // logic symbol drawn only for the invisible type.
    void UpdateVisibility(int unused = 0);

    int32_t GetSeconds() const { return m_iSeconds; }
    float GetTimeLeft() const { return m_fTime; }
    int32_t GetState() const { return m_iState; }
    int32_t GetType() const { return m_iType; }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetAlarmVoice() const { return m_grAlarmSample.Voice; }
    int32_t GetBeepVoice() const { return m_grBeepSample.Voice; }
    // The figure's shader instance (0 minutes, 1 tens, 2 seconds), or null.
    FWiiShaderInstance* GetFigureShader(int figure) const;
    int32_t GetFigureMesh(int figure) const;
    // The cell a digit shows on the strip.
    static int32_t CellOfDigit(int32_t digit) { return digit == 0 ? 9 : digit - 1; }

    static void StaticInitClass() {}

private:
    // The set time from its three digits, each kept within the figures' range.
    void SetDigits(int32_t minutes, int32_t tens, int32_t units);
    // Starts a sample on any free voice at its volume times the game's
    // sound-effect volume.
    void PlaySample(Sample& sample);
    // Whether the sample's voice plays; a finished voice is forgotten.
    bool IsPlaying(Sample& sample);
    void StopSamples();

    int32_t m_iSeconds;
    float m_fTime;
    int32_t m_iState;
    int32_t m_iColor;
    int32_t m_iMountMesh;
    int32_t m_iType;
    FWiiShaderInstance* m_apFigureShader[FIGURE_COUNT];
    int32_t m_iLogicInTag;
    int32_t m_iLogicOutTag;
    Sample m_grAlarmSample;
    Sample m_grBeepSample;
    float m_fBeepTimer;
    float m_fAlarmTime;
    // The model parts of the figures (minutes, tens, seconds) and the logic symbol.
    int32_t m_aiFigureMesh[FIGURE_COUNT];
    int32_t m_iLogicMesh;
};
