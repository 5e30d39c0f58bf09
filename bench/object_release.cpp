// Releasing subscribed receivers: a level of thousands of entities, each
// subscribed to events of other objects, is torn down. Every release must
// cost the same however many subscriptions exist elsewhere, so releasing
// 32,000 receivers may take at most 4 times as long as releasing 8,000.
//
// Two shapes: each receiver subscribed to two events of its own sender (an
// entity and its body), and every receiver subscribed to one shared sender
// (a level announcing destroyed entities), released newest first.
//
// A level is torn down after play has filled the caches with other data, so
// each release starts from cold caches: the figure is the release's own cost,
// not how much more of the smaller level happened to stay cached. Times are
// the thread's processor time.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "threadtime.h"

namespace {

class FBenchSender : public FObject {
    FDECLARE_CLASS(FBenchSender, FObject)

public:
    FBenchSender() {
        RegisterEventOnce(EventIDContact, ms_pClass, "Contact", m_hlContact, ROUTING_BUBBLE);
        RegisterEventOnce(EventIDMoved, ms_pClass, "Moved", m_hlMoved, ROUTING_BUBBLE);
    }
    static int32_t EventIDContact;
    static int32_t EventIDMoved;
    HandlerList m_hlContact;
    HandlerList m_hlMoved;
};
FIMPLEMENT_CLASS(FBenchSender, FObject)
int32_t FBenchSender::EventIDContact = -1;
int32_t FBenchSender::EventIDMoved = -1;

class FBenchReceiver : public FObject {
    FDECLARE_CLASS(FBenchReceiver, FObject)

public:
    void EventContact(FObject*, void*) {}
    void EventMoved(FObject*, void*) {}
};
FIMPLEMENT_CLASS(FBenchReceiver, FObject)

class QuietDevice : public FTextDevice {
public:
    void Serialize(FORMAT, const wchar_t*) override {}
};

const FObject::HANDLER kContact = static_cast<FObject::HANDLER>(&FBenchReceiver::EventContact);
const FObject::HANDLER kMoved = static_cast<FObject::HANDLER>(&FBenchReceiver::EventMoved);
const int kRounds = 15;

// Writes a block larger than the caches, pushing out whatever the set-up left there.
void FlushCaches() {
    static std::vector<char> block(size_t(128) << 20);
    for (size_t i = 0; i < block.size(); i += 64) block[i]++;
}

template <typename T>
T* Make() {
    return new (nullptr, FName::NONE, FName::NONE, 0) T();
}

// Seconds to release count receivers, each subscribed to its own sender.
double ReleasePairs(int count) {
    std::vector<FBenchSender*> senders(count);
    std::vector<FBenchReceiver*> receivers(count);
    for (int i = 0; i < count; i++) {
        senders[i] = Make<FBenchSender>();
        receivers[i] = Make<FBenchReceiver>();
        senders[i]->AddEventHandler(FBenchSender::EventIDContact, receivers[i], kContact);
        senders[i]->AddEventHandler(FBenchSender::EventIDMoved, receivers[i], kMoved);
    }
    FlushCaches();
    double seconds = Seconds([&] {
        for (FBenchReceiver* receiver : receivers) receiver->Release();
    });
    for (FBenchSender* sender : senders) sender->Release();
    return seconds;
}

// Seconds to release count receivers, all subscribed to one sender, newest first.
double ReleaseShared(int count) {
    FBenchSender* level = Make<FBenchSender>();
    std::vector<FBenchReceiver*> receivers(count);
    for (int i = 0; i < count; i++) {
        receivers[i] = Make<FBenchReceiver>();
        level->AddEventHandler(FBenchSender::EventIDContact, receivers[i], kContact);
    }
    FlushCaches();
    double seconds = Seconds([&] {
        for (int i = count - 1; i >= 0; i--) receivers[i]->Release();
    });
    level->Release();
    return seconds;
}

struct Figures {
    double SmallBest = 1e30, LargeBest = 1e30;  // seconds
    double Ratio = 0;                           // median over the rounds
};

// Each round releases both counts back to back, so that a busy moment of the
// machine tends to fall on both; the ratio is the median of the rounds' ratios.
// (The ratio of the best times would favour the shorter run, which finds a
// quiet moment more easily.)
Figures Measure(double (*run)(int), int small, int large) {
    Figures figures;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; round++) {
        double a = run(small), b = run(large);
        figures.SmallBest = std::min(figures.SmallBest, a);
        figures.LargeBest = std::min(figures.LargeBest, b);
        ratios.push_back(b / a);
    }
    std::nth_element(ratios.begin(), ratios.begin() + kRounds / 2, ratios.end());
    figures.Ratio = ratios[kRounds / 2];
    return figures;
}

}  // namespace

int main() {
    QuietDevice device;
    FtInit(L"", nullptr, &device, nullptr, nullptr);
    const int small = 8000, large = 32000;
    struct Shape {
        const char* name;
        double (*run)(int);
    } shapes[] = {{"own sender, two events", ReleasePairs}, {"one shared sender", ReleaseShared}};
    bool ok = true;
    for (const Shape& shape : shapes) {
        Figures figures = Measure(shape.run, small, large);
        printf("%-24s release of %5d receivers: %7.3f ms, of %5d: %7.3f ms (best of %d); median ratio %.2f\n",
               shape.name, small, figures.SmallBest * 1e3, large, figures.LargeBest * 1e3, kRounds, figures.Ratio);
        ok = ok && figures.Ratio <= 4.0;
    }
    FBenchReceiver::StaticUnregisterClass();
    FBenchSender::StaticUnregisterClass();
    FtExit();
    if (!ok) printf("object_release: releasing 4 times the receivers costs more than 4 times as much\n");
    return ok ? 0 : 1;
}
