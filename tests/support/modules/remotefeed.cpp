/*
 * Stores scripted entries by step and plays them into the two remote layers when the step hook
 * fires. Connect, Sample and Hold only fill the script; Apply later sets device answers and queues
 * samples, tracking per channel the last device and held buttons. The hook holds a plain pointer
 * to the feed, so the destructor's reset must come before the feed's memory goes.
 */
#include "support/modules/remotefeed.h"

#include "platform/wpad/wpad.h"

namespace {
void ApplyStep(int64_t step, void* user) { static_cast<RemoteFeed*>(user)->Apply(step); }

KPADStatus FirstSample() {
    KPADStatus sample{};
    sample.horizon.x = 1.0f;
    return sample;
}
}  // namespace

RemoteFeed::RemoteFeed() {
    WPADResetSettings();
    KPADHostReset();
    for (int chan = 0; chan < 4; chan++) {
        m_pLatest[chan] = nullptr;
        m_AppliedHold[chan] = 0;
        m_Device[chan] = WPAD_ERR_NO_CONTROLLER;
    }
    KPADHostSetStepHook(ApplyStep, this);
}

RemoteFeed::~RemoteFeed() {
    KPADHostReset();
    WPADResetSettings();
}

void RemoteFeed::Connect(int64_t step, int32_t chan, int32_t device) {
    m_Steps[step].push_back(Entry{true, chan, device, KPADStatus{}});
}

KPADStatus& RemoteFeed::Sample(int64_t step, int32_t chan) {
    bool known = chan >= 0 && chan < 4;
    KPADStatus start = known && m_pLatest[chan] ? *m_pLatest[chan] : FirstSample();
    m_Steps[step].push_back(Entry{false, chan, 0, start});
    // List entries stay where they are, so the next sample of the channel
    // starts from this one as the caller leaves it.
    KPADStatus& sample = m_Steps[step].back().Sample;
    if (known) m_pLatest[chan] = &sample;
    return sample;
}

KPADStatus& RemoteFeed::Hold(int64_t step, int32_t chan, uint32_t mask) {
    KPADStatus& sample = Sample(step, chan);
    sample.hold = mask;
    return sample;
}

void RemoteFeed::Apply(int64_t step) {
    // The step is passed on even when the script has nothing for it.
    WPADHostSetStep(step);
    auto found = m_Steps.find(step);
    if (found == m_Steps.end()) return;
    for (Entry& entry : found->second) {
        if (entry.Chan < 0 || entry.Chan >= 4) continue;
        if (entry.IsConnect) {
            int32_t before = m_Device[entry.Chan];
            m_Device[entry.Chan] = entry.Device;
            WPADSetDevice(entry.Chan, entry.Device);
            // Only a change from absent to present notifies: -1 to 0 does, while a switch between
            // two device kinds does not.
            if (before < 0 && entry.Device >= 0) KPADHostNotifyConnect(entry.Chan, WPAD_REASON_CONNECTED);
            continue;
        }
        // Works on a copy, so the scripted entry stays as the caller left it.
        KPADStatus sample = entry.Sample;
        uint32_t previous = m_AppliedHold[entry.Chan];
        // With 0x3 held before and 0x6 now, trig is 0x4 and release is 0x1.
        sample.trig = sample.hold & ~previous;
        sample.release = previous & ~sample.hold;
        m_AppliedHold[entry.Chan] = sample.hold;
        KPADHostQueueSample(entry.Chan, sample);
    }
}
