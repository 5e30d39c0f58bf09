// Sixty seconds of four sounding remotes: the console sound device's speaker
// work (UpdateSpeaker: 40 samples of each remote's bus encoded to the
// speaker's ADPCM and sent) against a plain loop that encodes the same bus
// samples with the same encoder into packets. The mixer's frames that fill
// the buses run between the timed calls and are not counted; the calls run
// with interrupts disabled, as the speaker alarm runs them. Both in one
// run, best of a few rounds: the device should take at most 1.3 times the
// plain loop. The packets of both must be the same (compared in the first
// round, whose packets go to a sink).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "benchengine.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevicewii.h"
#include "platform/ax/ax.h"
#include "platform/ax/axhost.h"
#include "platform/os/os.h"
#include "platform/os/osalarm.h"
#include "platform/wenc/wenc.h"
#include "platform/wpad/wpad.h"

namespace speaker_stream {

constexpr int kRemotes = 4;
constexpr uint32_t kPeriods = 60 * 150;  // the speaker alarm's periods in 60 s
constexpr uint32_t kBatch = 3;           // calls per timed batch: the buses hold 144 samples
constexpr int kRounds = 9;
constexpr uint32_t kPacket = FSoundDeviceWii::kSpeakerPacketSize;
constexpr uint32_t kSamples = FSoundDeviceWii::kSpeakerSamples;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A second of a tone, mono 16-bit at 32000 Hz, played looping.
FSample* Tone(double hz) {
    std::vector<uint8_t> data(32000 * 2);
    for (size_t i = 0; i < 32000; i++) {
        uint16_t v = uint16_t(int16_t(std::lround(9000.0 * std::sin(6.283185307179586 * hz * double(i) / 32000.0))));
        data[2 * i] = uint8_t(v >> 8);
        data[2 * i + 1] = uint8_t(v);
    }
    FSample* s = new (nullptr, FName("Tone"), FName::NONE, 0) FSample();
    s->Init(FSample::FORMAT_PCM, 1, 16, 32000, uint32_t(data.size()), uint32_t(data.size()), data.data());
    return s;
}

// The packets the device sent, per remote, in order, each in its place as
// the plain loop writes them.
struct Sent {
    std::vector<uint8_t> bytes[kRemotes];
    size_t count[kRemotes] = {};
    static void Take(const WPADSpeakerPacket& packet, void* context) {
        Sent* sent = static_cast<Sent*>(context);
        if (packet.Chan < 0 || packet.Chan >= kRemotes || packet.Length != kPacket) return;
        size_t& n = sent->count[packet.Chan];
        std::vector<uint8_t>& out = sent->bytes[packet.Chan];
        if ((n + 1) * kPacket > out.size()) return;
        memcpy(out.data() + n * kPacket, packet.Data, kPacket);
        n++;
    }
};

}  // namespace speaker_stream

int main() {
    using namespace speaker_stream;
    StartBenchEngine(size_t(64) << 20, size_t(256) << 20);
    for (int r = 0; r < kRemotes; r++) WPADSetConnected(r, 1);
    FSample* tones[kRemotes] = {Tone(300), Tone(440), Tone(660), Tone(880)};
    FSoundDeviceWii* device = new (nullptr, FName("Sound"), FName::NONE, 0) FSoundDeviceWii();
    device->Init(nullptr, 16, 2, 32000, 16);

    std::vector<double> devices, plains;
    bool same = true;
    size_t packets = 0;
    for (int round = 0; round < kRounds; round++) {
        // The four sounds start, their speakers are switched on and set
        // playing; from then on the benchmark calls the speaker work itself.
        for (int r = 0; r < kRemotes; r++) device->PlaySound(tones[r], FSoundDevice::SOUND_LOOP, -2, r);
        AXHostRunFrames(3);
        OSCancelAlarm(&device->speakerAlarm);
        AXRmtAdvancePtr(AXRmtGetSamplesLeft());
        for (int r = 0; r < kRemotes; r++) device->speakerFirstPacket[r] = 1;
        static Sent sent;
        for (int r = 0; r < kRemotes; r++) {
            sent.bytes[r].assign(size_t(kPeriods) * kPacket, 0);
            sent.count[r] = 0;
        }
        // The first round's packets are compared with the loop's; the
        // later rounds send them to nobody, as a console does.
        if (round == 0) WPADHostSetSpeakerSink(Sent::Take, &sent);
        AXHostSetRemoteCapture(true);
        AXHostTakeRemoteCapture();
        double deviceTime = 0;
        for (uint32_t done = 0; done < kPeriods; done += kBatch) {
            while (AXRmtGetSamplesLeft() < kBatch * kSamples) AXHostRunFrames(1);
            // As the alarm runs it: with interrupts disabled.
            const double start = Now();
            const int level = OSDisableInterrupts();
            for (uint32_t k = 0; k < kBatch; k++) device->UpdateSpeaker();
            OSRestoreInterrupts(level);
            deviceTime += Now() - start;
        }
        devices.push_back(deviceTime);
        WPADHostSetSpeakerSink(nullptr, nullptr);
        AXHostRemoteCapture bus = AXHostTakeRemoteCapture();
        AXHostSetRemoteCapture(false);

        // The plain loop over the same samples: every remote's packets, one after the other.
        static std::vector<uint8_t> plain[kRemotes];
        for (std::vector<uint8_t>& p : plain) p.assign(size_t(kPeriods) * kPacket, 0);
        const double start = Now();
        for (int r = 0; r < kRemotes; r++) {
            WENCInfo encoder{};
            const int16_t* samples = bus.Samples[r].data();
            for (uint32_t k = 0; k < kPeriods; k++) {
                WENCGetEncodeData(&encoder, k ? WENC_FLAG_CONT : WENC_FLAG_FIRST, samples + size_t(k) * kSamples,
                                  int32_t(kSamples), plain[r].data() + size_t(k) * kPacket);
            }
        }
        plains.push_back(Now() - start);
        if (round == 0) {
            for (int r = 0; r < kRemotes; r++) same = same && sent.bytes[r] == plain[r] && sent.count[r] == kPeriods;
            packets = sent.count[0];
        }
        device->StopAllSounds();
        for (int r = 0; r < kRemotes; r++) device->StopSound(tones[r]);
        AXHostRunFrames(2);
        device->Tick(0.0f);
        const OSTime period = FSoundDeviceWii::kSpeakerPeriodNanoseconds * (OS_TIMER_CLOCK / 125000) / 8000;
        OSSetPeriodicAlarm(&device->speakerAlarm, OSGetTime(), period, FSoundDeviceWii::StaticUpdateSpeaker);
    }
    device->Exit();
    device->Release();
    for (FSample* tone : tones) tone->Release();
    FtExit();

    std::sort(devices.begin(), devices.end());
    std::sort(plains.begin(), plains.end());
    const double ratio = devices[0] / plains[0];
    printf("UpdateSpeaker, 60 s of four remotes (best of %d): %8.3f ms\n", kRounds, devices[0] * 1e3);
    printf("plain loop encoding the same samples:            %8.3f ms\n", plains[0] * 1e3);
    printf("ratio %.3f (at most 1.3: %s); %zu packets per remote, packets equal: %s\n", ratio,
           ratio <= 1.3 ? "met" : "NOT MET", packets, same ? "yes" : "NO");
    return 0;
}
