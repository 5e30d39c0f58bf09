// Releasing subscribed receivers: a level of thousands of entities, each
// subscribed to events of other objects, is torn down. Every release must
// cost the same however many subscriptions exist elsewhere, so releasing
// 32,000 receivers may take at most 4 times as long as releasing 8,000.
//
// Two shapes: each receiver subscribed to two events of its own sender (an
// entity and its body), and every receiver subscribed to one shared sender
// (a level announcing destroyed entities), released newest first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"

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
const int kRounds = 9;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    auto start = std::chrono::steady_clock::now();
    for (FBenchReceiver* receiver : receivers) receiver->Release();
    double seconds = Seconds(start);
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
    auto start = std::chrono::steady_clock::now();
    for (int i = count - 1; i >= 0; i--) receivers[i]->Release();
    double seconds = Seconds(start);
    level->Release();
    return seconds;
}

// The best time of each count over the rounds, the two counts taking turns
// so that a busy moment of the machine does not fall on one of them only.
void Best(double (*run)(int), int small, int large, double* smallBest, double* largeBest) {
    *smallBest = *largeBest = 1e30;
    for (int round = 0; round < kRounds; round++) {
        *smallBest = std::min(*smallBest, run(small));
        *largeBest = std::min(*largeBest, run(large));
    }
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
        double a = 0, b = 0;
        Best(shape.run, small, large, &a, &b);
        double ratio = b / a;
        printf("%-24s release of %5d receivers: %8.3f ms, of %5d: %8.3f ms, ratio %.2f (best of %d)\n", shape.name,
               small, a * 1e3, large, b * 1e3, ratio, kRounds);
        ok = ok && ratio <= 4.0;
    }
    FBenchReceiver::StaticUnregisterClass();
    FBenchSender::StaticUnregisterClass();
    FtExit();
    if (!ok) printf("object_release: releasing 4 times the receivers costs more than 4 times as much\n");
    return ok ? 0 : 1;
}
