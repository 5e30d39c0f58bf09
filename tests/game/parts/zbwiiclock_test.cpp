// The clock from the disc's storage on the part scene: counting its set
// time down with steps of 0.125 s (exact in binary) and of 1/60 s, its
// figures, beeps and alarm on the recording sound device, its output with
// the input's players, the pause under a low wired input, Stop, the
// visibility rule in the editor mode and in another mode, its settings and
// its record in both byte orders, damaged records included.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/modelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "game/app/zbwiieditormode.h"
#include "game/parts/zbwiiclock.h"
#include "game/parts/zbwiisignalsteps.h"
#include "sinkscene.h"
#include "support/game/gameharness.h"
#include "support/game/recordbytes.h"
#include "support/logcapture.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiiclocktest {

// The time the figures show, "m:ss", read from the cells their shader
// instances' first stages are moved to ('?' for a cell that holds no digit).
std::string Shown(ZBWiiClock* clock) {
    std::string text;
    for (int i = 0; i < ZBWiiClock::FIGURE_COUNT; i++) {
        FWiiShaderInstance* figure = clock->GetFigureShader(i);
        if (!figure) return "no figure";
        const float cell = figure->GetTranslation(0).y / ZBWiiClock::CELL_HEIGHT;
        const int whole = int(cell);
        char digit = '?';
        if (float(whole) == cell && whole >= 0 && whole <= 9) digit = char('0' + (whole + 1) % 10);
        text += digit;
        if (i == 0) text += ':';
    }
    return text;
}

ZBWiiClock* SpawnClock(SinkScene& scene, int32_t minutes, int32_t tens, int32_t units, uint32_t x = 20) {
    auto* clock = static_cast<ZBWiiClock*>(scene.Spawn("ZBWiiClock", x, 10));
    EXPECT_NE(clock, nullptr);
    if (!clock) return nullptr;
    clock->Customize(FName("Value1"), ZBWiiPart::CustomizeValue{minutes});
    clock->Customize(FName("Value2"), ZBWiiPart::CustomizeValue{tens});
    clock->Customize(FName("Value3"), ZBWiiPart::CustomizeValue{units});
    return clock;
}

// What the clock's samples did in one step, from the sound device's journal.
struct StepSounds {
    int beeps = 0, alarms = 0, stops = 0;
};
StepSounds SoundsSince(size_t mark) {
    StepSounds sounds;
    const std::vector<std::string>& calls = TestJournal::Get().calls;
    for (size_t i = mark; i < calls.size(); i++) {
        if (calls[i].find("PlaySound(ClockBeepSample,20,-2,-1)") != std::string::npos) sounds.beeps++;
        if (calls[i].find("PlaySound(ClockAlarmSample,21,-2,-1)") != std::string::npos) sounds.alarms++;
        if (calls[i].find("StopSound") != std::string::npos) sounds.stops++;
    }
    return sounds;
}

TEST(ClockTest, IsBuiltWithAnOutputAnInputFiguresAndItsShaders) {
    SinkScene scene;
    ZBWiiClock* clock = SpawnClock(scene, 1, 2, 3);
    ASSERT_NE(clock, nullptr);
    ASSERT_EQ(clock->GetConnectSlotCount(), 2);
    EXPECT_EQ(clock->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(clock->GetConnectSlotType(1), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(clock->GetConnectSlotTagID(0), clock->GetModel()->FindTag(FName("LogicOut")));
    EXPECT_EQ(clock->GetConnectSlotTagID(1), clock->GetModel()->FindTag(FName("LogicIn")));
    EXPECT_FALSE(clock->IsLogicPart());
    EXPECT_NE(clock->GetDescription(), nullptr);
    EXPECT_EQ(clock->GetSeconds(), 83);
    EXPECT_EQ(Shown(clock), "1:23");
    for (int i = 0; i < ZBWiiClock::FIGURE_COUNT; i++) {
        SCOPED_TRACE(i);
        ASSERT_GE(clock->GetFigureMesh(i), 0);
        FModelInstance::Part* part = clock->GetModelInstance()->GetPart(0, clock->GetFigureMesh(i));
        EXPECT_EQ(part->GetShaderInstance(), clock->GetFigureShader(i));
        // Taken from the figure's shader: the strip's texture, one cell high.
        EXPECT_NE(clock->GetFigureShader(i)->GetStage(0).Texture, nullptr);
        EXPECT_EQ(clock->GetFigureShader(i)->GetScale(0).y, ZBWiiClock::CELL_HEIGHT);
    }
    for (int c = 0; c < 5; c++) EXPECT_NE(clock->GetColorShader(c), nullptr) << c;
    // A wire on the output adds a fresh output after the two standard slots.
    ZBWiiTestSignalProbe* probe = scene.Probe(30, 10);
    ASSERT_NE(scene.Wire(clock, probe), nullptr);
    EXPECT_EQ(clock->GetConnectSlotCount(), 3);
    EXPECT_EQ(clock->GetConnectSlotType(2), uint32_t(ZBWiiPart::SLOT_PLUG));
}

// Set to 0:12 with nothing on the input, stepped by 0.125 s: the figures
// count 12 down to 0, a beep at 10 s left and each second after, down to 1;
// the output high (no players) from the step the time is up; the looping
// alarm for the one step it still rings; Stop shows the set time again.
TEST(ClockTest, CountsDownBeepsInTheLastTenSecondsRingsAndDrivesItsOutput) {
    SinkScene scene;
    ZBWiiClock* clock = SpawnClock(scene, 0, 1, 2);
    ZBWiiTestSignalProbe* probe = scene.Probe(30, 10);
    ASSERT_TRUE(clock && probe);
    ASSERT_NE(scene.Wire(clock, probe), nullptr);
    scene.FixInPlace();
    const float dt = 0.125f;
    std::vector<std::string> shown;
    std::vector<float> beepsAt;
    int alarmStep = -1, alarmStopStep = -1;
    FTestSoundDevice* sound = scene.Sound();
    ASSERT_NE(sound, nullptr);
    float previous = clock->GetTimeLeft();
    scene.Start();
    for (int step = 0; step < 110; step++) {
        const size_t mark = TestJournal::Get().calls.size();
        scene.Step(dt);
        const StepSounds sounds = SoundsSince(mark);
        for (int b = 0; b < sounds.beeps; b++) beepsAt.push_back(clock->GetTimeLeft());
        if (sounds.beeps) {
            EXPECT_EQ(sound->m_Channels[size_t(clock->GetBeepVoice())].volume, scene.game->GetEffectsVolume());
        }
        if (sounds.alarms) {
            EXPECT_EQ(alarmStep, -1) << "the alarm started twice";
            alarmStep = step;
        }
        if (alarmStep >= 0 && alarmStopStep < 0 && sounds.stops) alarmStopStep = step;
        if (shown.empty() || shown.back() != Shown(clock)) shown.push_back(Shown(clock));
        // The output follows the time left, seen by the probe a step later.
        if (step > 0) {
            EXPECT_EQ(probe->History().back().high, previous <= 0.0f) << step;
        }
        previous = clock->GetTimeLeft();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"0:12", "0:11", "0:10", "0:09", "0:08", "0:07", "0:06", "0:05",
                                               "0:04", "0:03", "0:02", "0:01", "0:00"}));
    EXPECT_EQ(beepsAt, (std::vector<float>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // 96 steps count the 12 seconds (the first leaves the waiting state);
    // the alarm starts in the next and stops in the one after.
    EXPECT_EQ(clock->GetState(), int32_t(ZBWiiClock::STATE_TIME_UP));
    EXPECT_EQ(alarmStep, 96);
    EXPECT_EQ(alarmStopStep, 97);
    EXPECT_EQ(clock->GetAlarmVoice(), -1);
    EXPECT_EQ(probe->History().back(), (SignalSeen{true, 0}));
    scene.Stop();
    EXPECT_EQ(clock->GetState(), int32_t(ZBWiiClock::STATE_WAITING));
    EXPECT_EQ(Shown(clock), "0:12");
    EXPECT_EQ(clock->GetSeconds(), 12);
}

// With steps of 1/60 s a clock set to 0:05 beeps first in the second step
// of the run and five times in all, and its time is up after five seconds.
TEST(ClockTest, StepsOfASixtiethBeepFromTheSecondStepAndEndOnTime) {
    SinkScene scene;
    ZBWiiClock* clock = SpawnClock(scene, 0, 0, 5);
    ASSERT_NE(clock, nullptr);
    scene.FixInPlace();
    std::vector<int> beepSteps;
    int upStep = -1;
    scene.Start();
    for (int step = 0; step < 320; step++) {
        const size_t mark = TestJournal::Get().calls.size();
        scene.Step(1.0f / 60.0f);
        if (SoundsSince(mark).beeps) beepSteps.push_back(step);
        if (upStep < 0 && clock->GetState() == ZBWiiClock::STATE_TIME_UP) upStep = step;
    }
    scene.Stop();
    ASSERT_EQ(beepSteps.size(), 5u);
    EXPECT_EQ(beepSteps[0], 1);
    for (size_t i = 1; i < beepSteps.size(); i++) EXPECT_NEAR(beepSteps[i] - beepSteps[i - 1], 60, 1) << i;
    EXPECT_NEAR(upStep, 299, 1);
}

// A wired input that is low holds the countdown; high lets it run, and the
// output carries the input's players once the time is up.
TEST(ClockTest, ALowWiredInputPausesTheCountdownAndTheOutputCarriesTheInputsPlayers) {
    SinkScene scene;
    ZBWiiTestSignalSource* source = scene.Source(10, 10);
    ZBWiiClock* clock = SpawnClock(scene, 0, 1, 0);
    ZBWiiTestSignalProbe* probe = scene.Probe(30, 10);
    ASSERT_TRUE(source && clock && probe);
    ASSERT_NE(scene.Wire(source, clock), nullptr);
    ASSERT_NE(scene.Wire(clock, probe), nullptr);
    scene.FixInPlace();
    // Low for 20 steps, high for 20, low for 20, then high with players 2 and 3.
    std::vector<SignalSeen> program = Pulse(200, 20, 20, 0x6);
    for (size_t i = 60; i < program.size(); i++) program[i] = SignalSeen{true, 0x6};
    source->SetProgram(program);
    const float dt = 0.125f;
    scene.Start();
    // The clock's tick sees what the source sent in the step before.
    const struct {
        int steps;
        float timeLeft;
        int32_t state;
    } phases[] = {
        {21, 10.0f, ZBWiiClock::STATE_WAITING},
        {20, 7.5f, ZBWiiClock::STATE_COUNTING},
        {20, 7.5f, ZBWiiClock::STATE_WAITING},
        {60, 0.0f, ZBWiiClock::STATE_TIME_UP},
    };
    for (const auto& p : phases) {
        for (int i = 0; i < p.steps; i++) scene.Step(dt);
        EXPECT_EQ(clock->GetTimeLeft(), p.timeLeft) << scene.StepNumber();
        EXPECT_EQ(clock->GetState(), p.state) << scene.StepNumber();
    }
    scene.Step(dt);
    EXPECT_EQ(probe->History().back(), (SignalSeen{true, 0x6}));
    scene.Stop();
}

// A step whose length is no number counts no time: the countdown, the
// figures and the beeps go on from where they were.
TEST(ClockTest, AStepThatIsNoNumberCountsNoTime) {
    SinkScene scene;
    ZBWiiClock* clock = SpawnClock(scene, 0, 0, 2);
    ASSERT_NE(clock, nullptr);
    scene.FixInPlace();
    const float dt = 0.125f;
    scene.Start();
    for (int i = 0; i < 5; i++) scene.Step(dt);
    ASSERT_EQ(clock->GetState(), int32_t(ZBWiiClock::STATE_COUNTING));
    const float left = clock->GetTimeLeft();
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        clock->Tick(bad, nullptr, 0);
        EXPECT_EQ(clock->GetTimeLeft(), left) << bad;
        EXPECT_EQ(Shown(clock), "0:02") << bad;
    }
    // 1.375 s are left: eleven more steps end the count.
    for (int i = 0; i < 11; i++) scene.Step(dt);
    EXPECT_EQ(clock->GetTimeLeft(), 0.0f);
    EXPECT_EQ(clock->GetState(), int32_t(ZBWiiClock::STATE_TIME_UP));
    EXPECT_EQ(Shown(clock), "0:00");
    scene.Stop();
}

// Type 0 is seen only in the editor mode, as its logic symbol; in another
// mode it is hidden and silent but still counts and fires. Type 1 is seen
// in every mode, its logic symbol never drawn.
TEST(ClockTest, TheInvisibleTimerIsSeenOnlyInTheEditorModeAndStillFiresHidden) {
    SinkScene scene;
    ZBWiiMode* editor = static_cast<ZBWiiMode*>(
        FObject::StaticConstructObject(ZBWiiEditorMode::StaticGetClass(), scene.game, FName::NONE, FName::NONE, 0));
    ASSERT_NE(editor, nullptr);
    ZBWiiPart* first = scene.Spawn("ZBWiiClock", 2, 2);
    const int32_t logicMesh = ZBWiiSignalSteps::FindModelPart(first, "ClockLogicMesh");
    ASSERT_GE(logicMesh, 0);
    first->Destroy(1);
    const struct {
        const char* name;
        int32_t type;
        bool editorMode;
        bool shown, symbol;
    } cases[] = {
        {"type 0 in the editor mode", 0, true, true, true},
        {"type 0 in another mode", 0, false, false, true},
        {"type 1 in the editor mode", 1, true, true, false},
        {"type 1 in another mode", 1, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZBWiiClock* clock = SpawnClock(scene, 0, 0, 2);
        ZBWiiTestSignalProbe* probe = scene.Probe(30, 10);
        ASSERT_NE(scene.Wire(clock, probe), nullptr);
        scene.FixInPlace();
        clock->Customize(FName("Type"), ZBWiiPart::CustomizeValue{c.type ? 7 : 0});
        EXPECT_EQ(clock->GetType(), c.type);
        scene.game->InstallCurrentMode(c.editorMode ? editor : scene.endMode);
        const size_t mark = TestJournal::Get().calls.size();
        scene.Start();
        EXPECT_EQ(clock->IsVisible(), c.shown);
        FModelInstance::Part* symbol = clock->GetModelInstance()->GetPart(0, logicMesh);
        EXPECT_EQ((symbol->GetPartFlags() & ZBWiiSignalSteps::MODEL_PART_DRAWN) != 0, c.symbol);
        for (int i = 0; i < 24; i++) scene.Step(0.125f);
        const StepSounds sounds = SoundsSince(mark);
        EXPECT_EQ(sounds.beeps, c.shown ? 2 : 0);
        EXPECT_EQ(sounds.alarms, c.shown ? 1 : 0);
        EXPECT_TRUE(probe->History().back().high);
        scene.Stop();
        clock->Destroy(1);
        probe->Destroy(1);
    }
    scene.game->InstallCurrentMode(scene.endMode);
    editor->Release();
}

TEST(ClockTest, DigitKeysKeepTheFiguresOnTheStripAndOtherKeysAreReadBack) {
    SinkScene scene;
    ZBWiiClock* clock = SpawnClock(scene, 1, 2, 3);
    ASSERT_NE(clock, nullptr);
    const int32_t mount = ZBWiiSignalSteps::FindModelPart(clock, "GlockMount");
    ASSERT_GE(mount, 0);
    const struct {
        const char* key;
        int32_t value;
        int32_t seconds;
        const char* shown;
    } digits[] = {
        {"Value2", 4, 103, "1:43"}, {"Value2", 7, 113, "1:53"},  {"Value1", 12, 593, "9:53"},
        {"Value3", -4, 590, "9:50"}, {"Value1", -1, 50, "0:50"}, {"Value3", 9, 59, "0:59"},
        {"Color", 2, 59, "0:59"},   {"Unknown", 5, 59, "0:59"},
    };
    for (const auto& d : digits) {
        SCOPED_TRACE(std::string(d.key) + " " + std::to_string(d.value));
        clock->Customize(FName(d.key), ZBWiiPart::CustomizeValue{d.value});
        EXPECT_EQ(clock->GetSeconds(), d.seconds);
        EXPECT_EQ(Shown(clock), d.shown);
        EXPECT_EQ(clock->GetCustomizeValue(FName("Value1")), d.seconds / 60);
        EXPECT_EQ(clock->GetCustomizeValue(FName("Value2")), d.seconds % 60 / 10);
        EXPECT_EQ(clock->GetCustomizeValue(FName("Value3")), d.seconds % 10);
    }
    const struct {
        const char* key;
        int32_t value, readBack;
    } keys[] = {
        {"Color", 7, 2}, {"Color", -1, 4}, {"Type", 0, 0}, {"Type", -5, 1}, {"InteractiveID", 9, 9},
        {"Loose", 1, 1}, {"Loose", 0, 0},  {"Unknown", 3, 0},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(std::string(k.key) + " " + std::to_string(k.value));
        clock->Customize(FName(k.key), ZBWiiPart::CustomizeValue{k.value});
        EXPECT_EQ(clock->GetCustomizeValue(FName(k.key)), k.readBack);
    }
    EXPECT_EQ(clock->GetModelInstance()->GetPart(0, mount)->GetShader(), clock->GetColorShader(4));
    clock->RotateTo(1.0f);
    EXPECT_EQ(clock->GetRotation().z, 0.0f);
}

TEST(ClockTest, RecordsComeBackInBothByteOrdersAndDamagedOnesAreBroughtIntoRange) {
    SinkScene scene;
    ZBWiiClock* clock = SpawnClock(scene, 2, 3, 4, 10);
    ASSERT_NE(clock, nullptr);
    clock->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
    clock->Customize(FName("Type"), ZBWiiPart::CustomizeValue{0});
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big" : "little");
        const std::vector<uint8_t> bytes = RecordBytes(clock, bigEndian);
        // The set time 154 as a 32-bit word, type 0 and colour 3, no extra connectors.
        const std::vector<uint8_t> tail = bigEndian ? std::vector<uint8_t>{0, 0, 0, 154, 0x30, 0, 0}
                                                    : std::vector<uint8_t>{154, 0, 0, 0, 0x30, 0, 0};
        ASSERT_EQ(bytes.size(), 4 + tail.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), tail);
        auto* copy = static_cast<ZBWiiClock*>(scene.Spawn("ZBWiiClock", 2, 2));
        EXPECT_EQ(ReadRecordBytes(copy, bytes, bigEndian), 1);
        EXPECT_EQ(copy->GetSeconds(), 154);
        EXPECT_EQ(Shown(copy), "2:34");
        EXPECT_EQ(copy->GetType(), 0);
        EXPECT_EQ(copy->GetColor(), 3);
        // Unlike the signal parts, a clock read from a record keeps its
        // highlighter, and writes that bit in its flags.
        EXPECT_TRUE(copy->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
        std::vector<uint8_t> read = bytes;
        read[bigEndian ? 3 : 2] |= uint8_t(ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
        EXPECT_EQ(RecordBytes(copy, bigEndian), read);
        copy->Destroy(1);
    }
    LogCapture& log = scene.harness->log;
    const struct {
        std::vector<uint8_t> tail;
        int answer;
        int32_t seconds, type, color;
        int logged;
    } damaged[] = {
        {{0x31, 0, 0, 0, 0x31, 0, 0}, 1, 49, 1, 3, 0},
        {{0xE8, 0x03, 0, 0, 0x10, 0, 0}, 1, 599, 0, 1, 1},      // 1000 seconds
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xF5, 0, 0}, 1, 599, 1, 0, 1},  // -1 as a signed word; nibbles 5 and 15
        {{0x31, 0, 0}, 0, 83, 1, 4, 0},                           // cut in the time
        {{0x31, 0, 0, 0, 0x31, 0xFF, 0xFF}, 0, 83, 1, 4, 0},      // more connectors than bytes
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.tail.size());
        ZBWiiClock* part = SpawnClock(scene, 1, 2, 3, 2);
        std::vector<uint8_t> bytes = {4, 5, 0, 0};
        bytes.insert(bytes.end(), d.tail.begin(), d.tail.end());
        const int before = log.CountUpTo(FTextDevice::FORMAT_WARNING, L"stored time");
        EXPECT_EQ(ReadRecordBytes(part, bytes, false), d.answer);
        EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_WARNING, L"stored time") - before, d.logged);
        EXPECT_EQ(part->GetSeconds(), d.seconds);
        EXPECT_EQ(part->GetType(), d.type);
        EXPECT_EQ(part->GetColor(), d.color);
        EXPECT_EQ(Shown(part).find('?'), std::string::npos);
        part->Destroy(1);
    }
}

}  // namespace zbwiiclocktest
