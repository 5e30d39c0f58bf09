/*
 * Checks the remote layer's host side: which channels answer a probe, the motor calls, and the
 * speaker commands and packets. The layer's settings are global, so each test starts from
 * WPADResetSettings, directly or through the Speaker fixture. Motor calls are recorded at once
 * under the step the host last set, and can also go to a sink. Speaker commands only wait when
 * given: they take effect and call their completion when Pump moves the alarm clock on, so a test
 * must pump before it looks at the speaker's state.
 */
#include "platform/wpad/wpad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/os/osalarm.h"

namespace wpad_test {

// The status and the remotes are separate answers: the layer reports WPAD_STATE_SETUP although all
// four channels are empty. The null type pointer shows that a caller who only wants the result may
// leave the type out.
TEST(WPAD, ReadyWithoutRemotesByDefault) {
    WPADResetSettings();
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_SETUP);
    for (int32_t chan = WPAD_CHAN0; chan <= WPAD_CHAN3; chan++) {
        EXPECT_EQ(WPADProbe(chan, nullptr), WPAD_ERR_NO_CONTROLLER) << chan;
    }
}

TEST(WPAD, ProbesAnswerPerChannelAndRefuseChannelsOutsideTheFour) {
    WPADResetSettings();
    WPADSetConnected(WPAD_CHAN2, 1);
    uint32_t type = 77;
    EXPECT_EQ(WPADProbe(WPAD_CHAN2, &type), WPAD_ERR_NONE);
    EXPECT_EQ(type, WPAD_DEV_CORE);
    // 77 is set again because the probe before wrote the real type over it; without that, the
    // check for an untouched value would prove nothing.
    type = 77;
    EXPECT_EQ(WPADProbe(WPAD_CHAN1, &type), WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(type, 77u);  // untouched without a remote
    for (int32_t chan : {-1, 4, 1000}) {
        WPADSetConnected(chan, 1);  // ignored
        EXPECT_EQ(WPADProbe(chan, &type), WPAD_ERR_NO_CONTROLLER) << chan;
    }
    WPADSetConnected(WPAD_CHAN2, 0);
    EXPECT_EQ(WPADProbe(WPAD_CHAN2, nullptr), WPAD_ERR_NO_CONTROLLER);
}

TEST(WPAD, StatusIsTheHostsAndEveryCallIsCounted) {
    WPADResetSettings();
    WPADSetStatus(WPAD_STATE_DISABLED);
    // Only the difference is compared, so status calls made earlier in the process do not matter.
    uint64_t before = WPADGetStatusCallCount();
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_DISABLED);
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_DISABLED);
    EXPECT_EQ(WPADGetStatusCallCount() - before, 2u);
    WPADResetSettings();
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_SETUP);
}

// One device value stands for both outcomes of a probe: a kind of remote gives WPAD_ERR_NONE and
// is written to the type, while an error is returned as it is and leaves the type at 77.
TEST(WPAD, ProbeReportsBusyAndTheExtensionKind) {
    WPADResetSettings();
    struct Case {
        int32_t device;
        int32_t result;
        uint32_t type;
    } cases[] = {
        {WPAD_ERR_BUSY, WPAD_ERR_BUSY, 77},
        {WPAD_DEV_CORE, WPAD_ERR_NONE, WPAD_DEV_CORE},
        {WPAD_DEV_FREESTYLE, WPAD_ERR_NONE, WPAD_DEV_FREESTYLE},
        {WPAD_DEV_OTHER, WPAD_ERR_NONE, WPAD_DEV_OTHER},
        {WPAD_ERR_NO_CONTROLLER, WPAD_ERR_NO_CONTROLLER, 77},
    };
    for (const Case& c : cases) {
        WPADSetDevice(WPAD_CHAN1, c.device);
        uint32_t type = 77;
        EXPECT_EQ(WPADProbe(WPAD_CHAN1, &type), c.result) << c.device;
        EXPECT_EQ(type, c.type) << c.device;
    }
    // The last row left the channel without a remote, so an ignored call must still probe as
    // WPAD_ERR_NO_CONTROLLER.
    WPADSetDevice(WPAD_CHAN1, 7);  // no such kind: ignored
    EXPECT_EQ(WPADProbe(WPAD_CHAN1, nullptr), WPAD_ERR_NO_CONTROLLER);
    WPADSetConnected(WPAD_CHAN1, 1);
    WPADDisconnect(WPAD_CHAN1);
    EXPECT_EQ(WPADProbe(WPAD_CHAN1, nullptr), WPAD_ERR_NO_CONTROLLER);
    // The count is 1 although the table above also emptied this channel through WPADSetDevice:
    // only WPADDisconnect counts.
    EXPECT_EQ(WPADGetDisconnectCount(WPAD_CHAN1), 1u);
}

TEST(WPAD, MotorCallsAreRecordedWithTheirStep) {
    WPADResetSettings();
    EXPECT_EQ(WPADIsMotorEnabled(), 1);
    WPADHostSetStep(4);
    WPADControlMotor(WPAD_CHAN2, WPAD_MOTOR_RUMBLE);
    // The step is a setting, not an argument of the call: a motor call takes whichever step was
    // set last, so the host must set it before the calls that belong to it.
    WPADHostSetStep(5);
    WPADControlMotor(WPAD_CHAN2, WPAD_MOTOR_STOP);
    WPADControlMotor(9, WPAD_MOTOR_RUMBLE);  // not a channel: not recorded
    std::vector<WPADMotorCall> calls = WPADGetMotorCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Step, 4);
    EXPECT_EQ(calls[0].Chan, WPAD_CHAN2);
    EXPECT_EQ(calls[0].Command, WPAD_MOTOR_RUMBLE);
    EXPECT_EQ(calls[1].Step, 5);
    EXPECT_EQ(calls[1].Command, WPAD_MOTOR_STOP);
    EXPECT_EQ(WPADGetMotorState(WPAD_CHAN2), WPAD_MOTOR_STOP);
    WPADSetMotorEnabled(0);
    EXPECT_EQ(WPADIsMotorEnabled(), 0);
    WPADResetSettings();
    EXPECT_TRUE(WPADGetMotorCalls().empty());
    EXPECT_EQ(WPADIsMotorEnabled(), 1);
}

// A long run keeps nothing: with recording off no call is kept (the list
// that grew with every call is gone), while a sink still sees each call.
TEST(WPAD, WithoutRecordingCallsGoOnlyToTheSink) {
    WPADResetSettings();
    WPADControlMotor(WPAD_CHAN0, WPAD_MOTOR_RUMBLE);
    // Turning recording off also drops the call already kept for channel 0.
    WPADHostSetMotorRecording(0);
    EXPECT_TRUE(WPADGetMotorCalls().empty());
    std::vector<WPADMotorCall> seen;
    // The sink is a plain function pointer, so the list reaches it through the context pointer.
    // The list is a local and must outlive its registration.
    WPADHostSetMotorSink([](const WPADMotorCall& call, void* context) {
        static_cast<std::vector<WPADMotorCall>*>(context)->push_back(call);
    }, &seen);
    for (int64_t step = 0; step < 1000; ++step) {
        WPADHostSetStep(step);
        WPADControlMotor(WPAD_CHAN1, step % 2 ? WPAD_MOTOR_STOP : WPAD_MOTOR_RUMBLE);
    }
    WPADControlMotor(7, WPAD_MOTOR_RUMBLE);  // not a channel: nobody hears of it
    EXPECT_TRUE(WPADGetMotorCalls().empty());
    ASSERT_EQ(seen.size(), 1000u);
    // Steps run from 0 to 999 and odd ones stop the motor, so the last call seen is step 999 with
    // WPAD_MOTOR_STOP.
    EXPECT_EQ(seen[999].Step, 999);
    EXPECT_EQ(seen[999].Chan, WPAD_CHAN1);
    EXPECT_EQ(seen[999].Command, WPAD_MOTOR_STOP);
    WPADHostSetMotorSink(nullptr, nullptr);
    WPADControlMotor(WPAD_CHAN1, WPAD_MOTOR_RUMBLE);
    EXPECT_EQ(seen.size(), 1000u);
    // Back to the defaults: recording again, no sink.
    WPADResetSettings();
    WPADControlMotor(WPAD_CHAN1, WPAD_MOTOR_RUMBLE);
    EXPECT_EQ(WPADGetMotorCalls().size(), 1u);
    EXPECT_EQ(seen.size(), 1000u);
}

// ---- speakers ------------------------------------------------------------------

struct Completion {
    int32_t chan;
    int32_t result;
};
// Global because a completion receives only the channel and the result, with no context pointer to
// reach a test's own list.
std::vector<Completion> g_Completions;
void Completed(int32_t chan, int32_t result) { g_Completions.push_back({chan, result}); }
// A completion that gives the next command from inside the callback.
void PlayWhenOn(int32_t chan, int32_t result) {
    Completed(chan, result);
    // Only a successful command is followed by "play". A failed one therefore leaves a single
    // completion, which the tests count on.
    if (result == WPAD_ERR_NONE) WPADControlSpeaker(chan, WPAD_SPEAKER_PLAY, Completed);
}

// The layer's next pump: the alarm clock moves on.
void Pump() { OSHostAdvanceAlarmClock(1); }

// Resets before and after each test, so that speaker settings do not reach the next one. The
// completion list is not part of the layer's settings and has to be emptied separately.
struct Speaker : testing::Test {
    void SetUp() override {
        WPADResetSettings();
        g_Completions.clear();
    }
    void TearDown() override { WPADResetSettings(); }
};

TEST_F(Speaker, CommandsTakeEffectAndCompleteAtTheNextPumpInOrder) {
    WPADHostSetSpeakerRecording(1);
    WPADSetConnected(WPAD_CHAN1, 1);
    WPADHostSetStep(7);
    EXPECT_EQ(WPADControlSpeaker(WPAD_CHAN1, WPAD_SPEAKER_ON, PlayWhenOn), WPAD_ERR_NONE);
    EXPECT_TRUE(g_Completions.empty());
    EXPECT_EQ(WPADHostIsSpeakerOn(WPAD_CHAN1), 0);
    EXPECT_EQ(WPADCanSendStreamData(WPAD_CHAN1), 0);
    Pump();
    // At least one, not exactly one: whether the "play" given inside the callback completes in
    // this same pump or in the next is left open. After the second pump both must be there.
    ASSERT_GE(g_Completions.size(), 1u);
    EXPECT_EQ(g_Completions[0].chan, WPAD_CHAN1);
    EXPECT_EQ(g_Completions[0].result, WPAD_ERR_NONE);
    EXPECT_EQ(WPADHostIsSpeakerOn(WPAD_CHAN1), 1);
    Pump();
    ASSERT_EQ(g_Completions.size(), 2u);  // the play command given from the callback
    EXPECT_EQ(WPADHostIsSpeakerPlaying(WPAD_CHAN1), 1);
    EXPECT_EQ(WPADCanSendStreamData(WPAD_CHAN1), 1);
    WPADControlSpeaker(WPAD_CHAN1, WPAD_SPEAKER_MUTE, nullptr);
    Pump();
    EXPECT_EQ(WPADHostIsSpeakerMuted(WPAD_CHAN1), 1);
    EXPECT_EQ(WPADCanSendStreamData(WPAD_CHAN1), 1);  // a muted speaker still takes data
    // Two commands wait for the same pump here. Both are carried out by it, and the recorded list
    // below shows them in the order given.
    WPADControlSpeaker(WPAD_CHAN1, WPAD_SPEAKER_UNMUTE, nullptr);
    WPADControlSpeaker(WPAD_CHAN1, WPAD_SPEAKER_OFF, Completed);
    Pump();
    EXPECT_EQ(WPADHostIsSpeakerMuted(WPAD_CHAN1), 0);
    EXPECT_EQ(WPADHostIsSpeakerOn(WPAD_CHAN1), 0);
    EXPECT_EQ(WPADCanSendStreamData(WPAD_CHAN1), 0);
    std::vector<WPADSpeakerCall> calls = WPADGetSpeakerCalls();
    std::vector<uint32_t> commands;
    // The "play" given from inside the callback is recorded too, in second place between "on" and
    // "mute".
    for (const WPADSpeakerCall& call : calls) commands.push_back(call.Command);
    EXPECT_EQ(commands, (std::vector<uint32_t>{WPAD_SPEAKER_ON, WPAD_SPEAKER_PLAY, WPAD_SPEAKER_MUTE,
                                               WPAD_SPEAKER_UNMUTE, WPAD_SPEAKER_OFF}));
    EXPECT_EQ(calls[0].Step, 7);
    EXPECT_EQ(calls[0].Chan, WPAD_CHAN1);
    // Nothing waits any more: further pumps call nothing.
    size_t seen = g_Completions.size();
    Pump();
    EXPECT_EQ(g_Completions.size(), seen);
}

// Two ways for a command to fail later: no remote on the channel, or a result injected by the
// host. In both the failure arrives through the completion, and the speaker stays off.
TEST_F(Speaker, AbsentRemotesAndInjectedResultsChangeNothing) {
    const struct {
        bool connected;
        int32_t injected;
        int32_t result;
    } cases[] = {{false, WPAD_ERR_NONE, WPAD_ERR_NO_CONTROLLER}, {true, WPAD_ERR_BUSY, WPAD_ERR_BUSY}};
    for (const auto& c : cases) {
        // The fixture's SetUp ran once for the whole test, so it is called again for each row to
        // empty the completion list and the settings.
        SetUp();
        WPADSetConnected(WPAD_CHAN2, c.connected ? 1 : 0);
        WPADHostSetSpeakerResult(WPAD_CHAN2, c.injected);
        WPADControlSpeaker(WPAD_CHAN2, WPAD_SPEAKER_ON, PlayWhenOn);
        Pump();
        // A second pump, because a "play" wrongly given by PlayWhenOn might complete only now.
        Pump();
        ASSERT_EQ(g_Completions.size(), 1u) << c.result;  // a failed "on" gives no "play"
        EXPECT_EQ(g_Completions[0].result, c.result);
        EXPECT_EQ(WPADHostIsSpeakerOn(WPAD_CHAN2), 0);
    }
    // Channels outside the four and unknown commands are refused at once.
    EXPECT_EQ(WPADControlSpeaker(4, WPAD_SPEAKER_ON, Completed), WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(WPADControlSpeaker(WPAD_CHAN0, 5, Completed), WPAD_ERR_NO_CONTROLLER);
    // A command refused by its return value never calls its completion, so the count stays at the
    // one left by the last row.
    Pump();
    EXPECT_EQ(g_Completions.size(), 1u);
}

TEST_F(Speaker, PacketsGoOnlyToAPlayingSpeakerAndAreKeptOnlyWhenAsked) {
    WPADSetConnected(WPAD_CHAN3, 1);
    WPADControlSpeaker(WPAD_CHAN3, WPAD_SPEAKER_ON, nullptr);
    uint8_t packet[20];
    // Each byte differs from its neighbours, so the comparison of the kept packet would notice
    // data that was shifted or cut.
    for (int i = 0; i < 20; i++) packet[i] = uint8_t(i);
    Pump();
    EXPECT_EQ(WPADSendStreamData(WPAD_CHAN3, packet, 20), WPAD_ERR_NO_CONTROLLER);  // on, not playing
    WPADControlSpeaker(WPAD_CHAN3, WPAD_SPEAKER_PLAY, nullptr);
    Pump();
    struct Sink {
        std::vector<WPADSpeakerPacket> seen;
        // A static member function fits the sink's plain function pointer, and the context leads
        // back to the object.
        static void Take(const WPADSpeakerPacket& p, void* context) { static_cast<Sink*>(context)->seen.push_back(p); }
    } sink;
    WPADHostSetSpeakerSink(Sink::Take, &sink);
    // Off by default: the sink sees the packet, nothing is kept.
    EXPECT_EQ(WPADSendStreamData(WPAD_CHAN3, packet, 20), WPAD_ERR_NONE);
    EXPECT_TRUE(WPADGetSpeakerPackets(WPAD_CHAN3).empty());
    EXPECT_TRUE(WPADGetSpeakerCalls().empty());
    WPADHostSetSpeakerRecording(1);
    WPADHostSetStep(3);
    EXPECT_EQ(WPADSendStreamData(WPAD_CHAN3, packet, 20), WPAD_ERR_NONE);
    // Packets of no bytes or more than 20, or without data, are refused.
    EXPECT_EQ(WPADSendStreamData(WPAD_CHAN3, packet, 0), WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(WPADSendStreamData(WPAD_CHAN3, packet, 21), WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(WPADSendStreamData(WPAD_CHAN3, nullptr, 20), WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(WPADSendStreamData(7, packet, 20), WPAD_ERR_NO_CONTROLLER);
    std::vector<WPADSpeakerPacket> kept = WPADGetSpeakerPackets(WPAD_CHAN3);
    // Of the two packets accepted, only the one sent after recording was turned on is kept; the
    // sink saw both. The four refused ones reached neither.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Step, 3);
    EXPECT_EQ(kept[0].Length, 20u);
    EXPECT_EQ(memcmp(kept[0].Data, packet, 20), 0);
    EXPECT_TRUE(WPADGetSpeakerPackets(WPAD_CHAN0).empty());
    ASSERT_EQ(sink.seen.size(), 2u);
    // The first packet since "play" starts the speaker's stream.
    EXPECT_EQ(sink.seen[0].First, 1);
    EXPECT_EQ(sink.seen[1].First, 0);
    // The speaker is already playing, yet a new "play" marks the next packet as a first one again.
    WPADControlSpeaker(WPAD_CHAN3, WPAD_SPEAKER_PLAY, nullptr);
    Pump();
    WPADSendStreamData(WPAD_CHAN3, packet, 20);
    EXPECT_EQ(sink.seen.back().First, 1);
    // A remote that leaves takes its speaker's state with it.
    WPADDisconnect(WPAD_CHAN3);
    // The remote is connected again so that the refusals below come from the lost speaker state
    // and not from an empty channel.
    WPADSetConnected(WPAD_CHAN3, 1);
    EXPECT_EQ(WPADCanSendStreamData(WPAD_CHAN3), 0);
    EXPECT_EQ(WPADSendStreamData(WPAD_CHAN3, packet, 20), WPAD_ERR_NO_CONTROLLER);
    // Recording off forgets what was kept.
    WPADHostSetSpeakerRecording(0);
    EXPECT_TRUE(WPADGetSpeakerPackets(WPAD_CHAN3).empty());
}

// The fixture has just reset the layer, so the first check reads the default; the last shows that
// a reset takes back the host's value.
TEST_F(Speaker, VolumeSettingIs127UnlessTheHostSetsIt) {
    EXPECT_EQ(WPADGetSpeakerVolume(), 127);
    WPADHostSetSpeakerVolume(64);
    EXPECT_EQ(WPADGetSpeakerVolume(), 64);
    WPADResetSettings();
    EXPECT_EQ(WPADGetSpeakerVolume(), 127);
}

}  // namespace wpad_test
