// Storage load throughput: every object of a storage of about 20 MB (blobs
// with zlib object data, written at start through the engine's storage
// writer) is loaded through the engine's reader, and the same object streams
// are inflated with plain zlib into ready buffers. The ratio says what the
// storage's reader costs on top of decompression (4096-byte codec buffer,
// archive, object creation, blob block allocation and copy).
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/blob.h"
#include "engine/core/memarchive.h"
#include "engine/core/storage.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"
#include "bench/spanfiles.h"
#include "platform/os/os.h"

namespace {

const int kObjects = 140;
const uint32_t kBlobSize = 256 * 1024;
const int kRounds = 10;

// Blobs of bytes from a 16-value alphabet: zlib packs them to a little over half.
std::vector<uint8_t> MakeStorage() {
    FStorage* storage = new (nullptr, FName("Bench"), FName::NONE, 0) FStorage();
    std::mt19937 random(7);
    std::vector<uint8_t> data(kBlobSize);
    std::vector<FObject*> blobs;
    for (int i = 0; i < kObjects; i++) {
        for (uint8_t& byte : data) byte = static_cast<uint8_t>('a' + random() % 16);
        char name[32];
        snprintf(name, sizeof name, "Blob%03d", i);
        FBlob* blob = static_cast<FBlob*>(
            FObject::StaticConstructObject(FBlob::StaticGetClass(), nullptr, FName(name), FName("Bench"), 0));
        blob->SetData(data.data(), kBlobSize);
        storage->AddObject(blob);
        blobs.push_back(blob);
    }
    FMemArchive file;
    file.Open(FArchive::FLAG_SAVING | FArchive::FLAG_SWAP, 1 << 20, FName::NONE);
    std::vector<uint8_t> bytes;
    if (storage->Save(&file)) bytes.assign(file.GetData(), file.GetData() + file.Size());
    file.Close();
    for (FObject* blob : blobs) blob->Release();
    storage->Release();
    return bytes;
}

}  // namespace

int main() {
    // Room for the whole storage's objects at once on the first memory area.
    OSSetArenaSizes(size_t(256) << 20, size_t(512) << 20);
    FTextDeviceNull log;
    FtInit(nullptr, nullptr, &log, nullptr, nullptr);

    std::vector<uint8_t> bytes = MakeStorage();
    if (bytes.empty()) {
        fprintf(stderr, "storage_load: the storage could not be written\n");
        FtExit();
        return 1;
    }
    SpanSource source(bytes);
    FStorage::StaticSetFileSource(&source);

    // The object streams, for zlib, and buffers made beforehand for its output.
    std::vector<FStorage::ObjectInfo> entries;
    {
        FStorage* storage = FStorage::StaticLoadStorage(L"bench.ovs", 1, 0);
        if (!storage || storage->GetObjectCount() != kObjects) {
            fprintf(stderr, "storage_load: the storage could not be read\n");
            return 1;
        }
        for (int i = 0; i < kObjects; i++) entries.push_back(storage->GetObjectInfo(i));
        FStorage::StaticExit();
    }
    std::vector<std::vector<uint8_t>> outputs(kObjects, std::vector<uint8_t>(kBlobSize + 64));

    // Rounds alternate between the two, so that a busy machine slows both alike.
    double engineBest = 1e30, zlibBest = 1e30;
    uint64_t decodedBytes = 0;
    for (int round = 0; round < kRounds; round++) {
        // The engine: open the storage, load every object (file kept open), let it go.
        auto start = std::chrono::steady_clock::now();
        FStorage* storage = FStorage::StaticLoadStorage(L"bench.ovs", 1, 0);
        uint64_t loaded = 0;
        for (int i = 0; storage && i < kObjects; i++) {
            uint32_t flags = i + 1 < kObjects ? FStorage::LOAD_KEEP_OPEN : FStorage::LOAD_CLOSE;
            FObject* object = storage->LoadObject(i, 0, flags);
            if (!object) {
                fprintf(stderr, "storage_load: object %d could not be loaded\n", i);
                return 1;
            }
            loaded += static_cast<FBlob*>(object)->GetSize();
            object->Release();
        }
        engineBest = std::min(engineBest, Seconds(start));
        decodedBytes = loaded;
        FStorage::StaticExit();

        // Plain zlib: inflate the same object streams.
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kObjects; i++) {
            uLongf size = static_cast<uLongf>(outputs[i].size());
            int result = uncompress(outputs[i].data(), &size, bytes.data() + entries[i].DataOffset,
                                    static_cast<uLong>(entries[i].DataSize));
            if (result != Z_OK) {
                fprintf(stderr, "storage_load: zlib refused object %d (%d)\n", i, result);
                return 1;
            }
        }
        zlibBest = std::min(zlibBest, Seconds(start));
    }

    const double mb = 1024.0 * 1024.0;
    printf("storage: %.1f MB file, %d blobs, %.1f MB of blob data\n", bytes.size() / mb, kObjects, decodedBytes / mb);
    printf("engine load of every object: %8.1f ms  (%6.1f MB/s of file)\n", engineBest * 1e3,
           bytes.size() / mb / engineBest);
    printf("plain zlib inflate:          %8.1f ms  (%6.1f MB/s of file)\n", zlibBest * 1e3, bytes.size() / mb / zlibBest);
    printf("ratio engine / zlib: %.2f (best of %d rounds each)\n", engineBest / zlibBest, kRounds);

    FStorage::StaticSetFileSource(nullptr);
    FtExit();
    return 0;
}
