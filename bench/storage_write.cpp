// Storage writer growth: a storage of 10,000 and one of 100,000 small blobs
// (paths under 100 outers, names shared) entered with AddObject and written
// with Save, as ovstool build does. A writer that finds its tables' entries by
// walking them takes about ten times longer per object at 100,000 than at
// 10,000; the goal is at most 2x (what is left grows with the object system's
// own tables, not the writer's). Objects are made before the clock starts.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/spanfiles.h"
#include "engine/core/blob.h"
#include "engine/core/codec.h"
#include "engine/core/memarchive.h"
#include "engine/core/storage.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"

namespace storagewrite {

const int kOuters = 100;
const int kRounds = 3;
const double kGoal = 2.0;

struct Timing {
    double add = 1e30;   // every AddObject, best round
    double save = 1e30;  // Save into memory, best round
    size_t bytes = 0;
};

// Blobs of one byte: kOuters outers, every other object inside one of them.
std::vector<FObject*> MakeObjects(int count) {
    std::vector<FObject*> objects;
    objects.reserve(static_cast<size_t>(count));
    const uint8_t byte = 0x5A;
    for (int i = 0; i < count; i++) {
        char name[32];
        FObject* outer = nullptr;
        if (i >= kOuters) {
            outer = objects[static_cast<size_t>(i % kOuters)];
            snprintf(name, sizeof name, "Item%06d", i);
        } else {
            snprintf(name, sizeof name, "Shelf%03d", i);
        }
        FBlob* blob = static_cast<FBlob*>(
            FObject::StaticConstructObject(FBlob::StaticGetClass(), outer, FName(name), FName("Bench"), 0));
        if (!blob) break;
        blob->SetData(&byte, 1);
        objects.push_back(blob);
    }
    return objects;
}

bool Measure(int count, Timing& timing) {
    std::vector<FObject*> objects = MakeObjects(count);
    bool ok = static_cast<int>(objects.size()) == count;
    for (int round = 0; ok && round < kRounds; round++) {
        FStorage* storage = new (nullptr, FName("Bench"), FName::NONE, 0) FStorage();
        storage->SetCodecs(FCodecRaw::StaticGetClass(), FCodecRaw::StaticGetClass());
        // Inner objects first half the time, so outers are also entered through them.
        auto start = std::chrono::steady_clock::now();
        for (int i = count - 1; ok && i >= 0; i--) ok = storage->AddObject(objects[static_cast<size_t>(i)]) >= 0;
        timing.add = std::min(timing.add, Seconds(start));
        ok = ok && storage->GetObjectCount() == count;
        FMemArchive file;
        file.Open(FArchive::FLAG_SAVING | FArchive::FLAG_SWAP, 1 << 20, FName::NONE);
        start = std::chrono::steady_clock::now();
        ok = ok && storage->Save(&file);
        timing.save = std::min(timing.save, Seconds(start));
        timing.bytes = static_cast<size_t>(file.Size());
        file.Close();
        storage->Release();
    }
    for (size_t i = objects.size(); i > 0; i--) objects[i - 1]->Release();
    return ok;
}

}  // namespace storagewrite

int main() {
    using namespace storagewrite;
    OSSetArenaSizes(size_t(512) << 20, size_t(512) << 20);
    FTextDeviceNull log;
    FtInit(nullptr, nullptr, &log, nullptr, nullptr);

    const int counts[2] = {10000, 100000};
    Timing timings[2];
    for (int i = 0; i < 2; i++) {
        if (!Measure(counts[i], timings[i])) {
            fprintf(stderr, "storage_write: the storage of %d objects could not be written\n", counts[i]);
            FtExit();
            return 1;
        }
        printf("%6d objects: AddObject %8.1f ms (%5.2f us each), Save %8.1f ms (%5.2f us each), %zu bytes\n", counts[i],
               timings[i].add * 1e3, timings[i].add * 1e6 / counts[i], timings[i].save * 1e3,
               timings[i].save * 1e6 / counts[i], timings[i].bytes);
    }
    double small = (timings[0].add + timings[0].save) / counts[0];
    double large = (timings[1].add + timings[1].save) / counts[1];
    printf("time per object at 100,000 / at 10,000: %.2f (goal at most %.1f; best of %d rounds)\n", large / small, kGoal,
           kRounds);
    FtExit();
    return 0;
}
