// Scripted remotes for tests: per step, what each channel answers a probe
// and the samples it delivers. While a feed lives it is the remote sample
// layer's step hook, so each tick of the input device applies the step it
// begins. Both remote layers are reset when the feed is made and when it goes.
//
//   RemoteFeed feed;
//   feed.Connect(0, 1, WPAD_DEV_CORE);
//   feed.Sample(0, 1).pos = {0.5f, 0.0f};        // fields not set repeat the previous sample
//   feed.Hold(30, 1, KPAD_BUTTON_A);              // one sample holding A
//
// Pressed and released masks follow from the previous held set of the channel.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "platform/kpad/kpad.h"

class RemoteFeed {
public:
    RemoteFeed();
    ~RemoteFeed();
    RemoteFeed(const RemoteFeed&) = delete;
    RemoteFeed& operator=(const RemoteFeed&) = delete;

    // From step on the channel answers as device (a kind, or the probe's
    // -1 none / -2 busy); a remote that appears calls the connect callback.
    void Connect(int64_t step, int32_t chan, int32_t device);
    // A new sample of the channel in step, after those already given for that
    // step: a copy of the channel's latest sample given out, as the caller
    // left it (the first: all zero with horizon (1, 0)), for the caller to
    // change. Give the samples of a channel in step order.
    KPADStatus& Sample(int64_t step, int32_t chan);
    // A sample holding exactly the buttons of mask.
    KPADStatus& Hold(int64_t step, int32_t chan, uint32_t mask);

    // Applies the entries of step; the sample layer's hook calls it.
    void Apply(int64_t step);

private:
    struct Entry {
        bool IsConnect;
        int32_t Chan;
        int32_t Device;
        KPADStatus Sample;
    };
    std::map<int64_t, std::list<Entry>> m_Steps;
    const KPADStatus* m_pLatest[4];  // the channel's latest sample given out
    uint32_t m_AppliedHold[4];
    int32_t m_Device[4];
};
