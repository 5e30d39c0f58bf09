// Fuzz target for the storage reader. Each input is served as a storage
// file: the engine reads its header and tables, looks every entry up by path
// and language, loads every object (which reads object data, names and
// references through the storage's archive) and dumps the storage. The engine
// starts once per process; after each input the storages go and the objects
// the input left alive are released, and where anything is still left the
// engine is restarted, so no state carries over to the next input.
//
// Built only with -DORVIX_FUZZ=ON and clang (see fuzz/README.md).
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/app/registration.h"
#include "engine/core/memarchive.h"
#include "engine/core/storage.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"

namespace {

// Serves the current input under every path.
class InputFiles : public FStorage::FileSource {
public:
    void Set(const uint8_t* data, size_t size) { m_Bytes.assign(data, data + size); }

    FArchive* Open(const wchar_t*, uint32_t) override {
        FMemArchive* archive = new (L"InputFiles") FMemArchive();
        archive->Open(FArchive::FLAG_SAVING, 0, FName::NONE);
        if (!m_Bytes.empty()) archive->Write(m_Bytes.data(), static_cast<unsigned int>(m_Bytes.size()));
        archive->Close();
        // Files are little-endian, as the file system's archives are.
        archive->Open(FArchive::FLAG_LOADING | FArchive::FLAG_SWAP, 0, FName::NONE);
        return archive;
    }
    void FindFiles(const wchar_t*, FTArray<FString>&) override {}

private:
    std::vector<uint8_t> m_Bytes;
};

void DropReport(const char*, void*) {}

// Loads the object of the entry and releases it; loading keeps the outers it
// loaded alive on their own reference, so those that were not alive before
// are released too, innermost first.
void LoadAndRelease(FStorage* storage, int index, uint32_t language) {
    std::set<FObject*> before;
    for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
        if (FObject* object = FObject::StaticGetObject(i)) before.insert(object);
    }
    FObject* object = storage->LoadObject(index, language, 0);
    if (!object) return;
    std::vector<FObject*> outers;
    for (FObject* outer = object->GetOuter(); outer; outer = outer->GetOuter()) outers.push_back(outer);
    object->Release();
    for (FObject* outer : outers) {
        if (!before.count(outer)) outer->Release();
    }
}

InputFiles g_Files;
FTextDeviceNull g_Log;
// Live objects of a freshly started engine: an input that leaves more makes
// the engine restart.
int32_t g_LiveAtStart = 0;

int32_t CountLiveObjects() {
    int32_t live = 0;
    for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
        if (FObject::StaticGetObject(i)) live++;
    }
    return live;
}

void Start() {
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    FtInit(nullptr, nullptr, &g_Log, nullptr, nullptr, families, familyCount);
    FStorage::StaticSetFileSource(&g_Files);
    g_LiveAtStart = CountLiveObjects();
}

void Stop() {
    FStorage::StaticExit();
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The report channel would fill the fuzzer's output.
    OSSetReportSink(DropReport, nullptr);
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FTextDeviceNull& log = g_Log;
    g_Files.Set(data, size);

    FStorage* storage = FStorage::StaticLoadStorage(L"fuzz.ovs", 0, 0);
    if (storage) {
        for (int i = 0; i < storage->GetObjectCount(); i++) {
            const FStorage::ObjectInfo& info = storage->GetObjectInfo(i);
            storage->FindObject(storage->GetPath(static_cast<int>(info.PathIndex)), nullptr, info.Language);
            LoadAndRelease(storage, i, info.Language);
        }
        storage->Dump(&log);
    }

    // The storage goes with its registry entry; whatever the input still
    // holds alive is cleared by a restart.
    FStorage::StaticExit();
    if (CountLiveObjects() != g_LiveAtStart) {
        Stop();
        Start();
    }
    return 0;
}
