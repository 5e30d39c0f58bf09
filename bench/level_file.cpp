// Level file write and read: a level of 250 parts (a bench part class with
// a record tail, joined in a chain by their rope slots) exported by the
// level exporter into a slot's memory archive and imported again by the
// level importer, against writing and reading the same bytes field by field
// through a memory archive: the same header, texts packed by the engine's
// zip codec, ids, records and connection words (each partner's record found
// in an index made once), and on reading the same part objects made,
// filled, spawned and joined. The ratios say what the codec adds (the id
// look-up, the marker scan, the checks, the level info). Goal: each at most
// 1.5.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/registration.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/codeczip.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "game/app/registration.h"
#include "game/levels/zbwiiexportlevelbin.h"
#include "game/levels/zbwiiexportlevelbinoptions.h"
#include "game/levels/zbwiiimportlevelbin.h"
#include "game/levels/zbwiiimportlevelbinoptions.h"
#include "game/levels/zbwiilevelbin.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiipart.h"
#include "platform/os/os.h"

// A part with a rope end and a rope attachment and a three-byte tail.
class BenchLevelPart : public ZBWiiPart {
    FDECLARE_CLASS(BenchLevelPart, ZBWiiPart)

public:
    BenchLevelPart() {
        AddConnectSlot(SLOT_PLUG, 0, FName("Rope"), -1);
        AddConnectSlot(SLOT_SOCKET, 1, FName("Rope"), 0);
    }
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override {
        return ConnectUsual(slot, partnerSlot, partner, state);
    }
    int Disconnect(int slot) override { return DisconnectUsual(slot); }
    int Import(FArchive* archive) override {
        ZBWiiPart::Import(archive);
        *archive >> value >> extra;
        return 0;
    }
    int Export(FArchive* archive) override {
        ZBWiiPart::Export(archive);
        *archive << value << extra;
        return 0;
    }
    static void StaticInitClass() {}

    uint16_t value = 0;
    uint8_t extra = 0;
};

FIMPLEMENT_CLASS(BenchLevelPart, ZBWiiPart)

namespace {

const int kParts = 250;
const int kRounds = 20;
const wchar_t* const kName = L"Bench";
const wchar_t* const kDesc = L"Two hundred and fifty parts";

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename T>
T* Construct(FClass* objectClass, FObject* outer = nullptr) {
    return static_cast<T*>(FObject::StaticConstructObject(objectClass, outer, FName::NONE, FName::NONE, 0));
}

std::vector<ZBWiiPart*> PartsOf(FLevel* level) {
    std::vector<ZBWiiPart*> parts;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (entity && entity->IsKindOf(ZBWiiPart::StaticGetClass())) parts.push_back(static_cast<ZBWiiPart*>(entity));
    }
    return parts;
}

void Clear(FLevel* level) {
    for (ZBWiiPart* part : PartsOf(level)) {
        for (int s = 0; s < part->GetConnectSlotCount(); s++) part->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
    }
    level->Empty();
}

// The bench level: a level info and the chain of parts.
void Fill(FLevel* level) {
    VURorAvuveDezi* info = Construct<VURorAvuveDezi>(VURorAvuveDezi::StaticGetClass(), level);
    level->SpawnEntity(info, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    info->Release();
    std::vector<BenchLevelPart*> parts;
    for (int i = 0; i < kParts; i++) {
        BenchLevelPart* part = Construct<BenchLevelPart>(BenchLevelPart::StaticGetClass(), level);
        part->SetGridCell(uint32_t(i % 60), uint32_t(i / 60));
        part->value = uint16_t(i * 7);
        level->SpawnEntity(part, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        part->Release();
        parts.push_back(part);
    }
    for (int i = 0; i + 1 < kParts; i++) {
        parts[i]->Connect(0, 1, parts[i + 1], ZBWiiPart::SLOT_CONNECTED);
        parts[i + 1]->Connect(1, 0, parts[i], ZBWiiPart::SLOT_CONNECTED);
    }
}

// The texts packed by the engine's zip codec, as the exporter packs them
// (the same codec, level and buffer size, so the same bytes).
std::vector<uint8_t> Pack(const std::vector<uint8_t>& block) {
    std::vector<uint8_t> packed;
    FCodecZip* codec = Construct<FCodecZip>(FCodecZip::StaticGetClass());
    codec->Begin(FCodec::TYPE_ENCODE, 256);
    auto drain = [&]() {
        const int32_t filled = codec->GetPosition();
        if (filled > 0) packed.insert(packed.end(), codec->GetBuffer(), codec->GetBuffer() + filled);
        codec->SetPosition(-1);
        return filled > 0;
    };
    size_t done = 0;
    while (done < block.size()) {
        unsigned long taken = codec->ProcessBuffer(const_cast<uint8_t*>(block.data()) + done, block.size() - done);
        if (!drain() && taken == 0) break;
        done += taken;
    }
    while (codec->ProcessBuffer(nullptr, 0) > 0) drain();
    codec->End();
    codec->Release();
    return packed;
}

// The same bytes written field by field: header, the texts packed, ids,
// records with their words.
void WriteByHand(FMemArchive& out, const std::vector<ZBWiiPart*>& parts) {
    std::vector<uint8_t> block;
    for (const wchar_t* text : {kName, kDesc}) {
        for (const wchar_t* c = text; *c; c++) block.push_back(0), block.push_back(uint8_t(*c));
        block.push_back(0), block.push_back(0);
    }
    const uint32_t textSize = uint32_t(block.size());
    const std::vector<uint8_t> packed = Pack(block);
    // Each part's record index, found once.
    std::unordered_map<const ZBWiiPart*, int> records;
    for (size_t i = 0; i < parts.size(); i++) records.emplace(parts[i], int(i));
    out.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    out << uint32_t(2) << uint32_t(0) << uint32_t(5) << uint32_t(0) << uint16_t(parts.size())
        << uint16_t(24 + packed.size()) << textSize;
    out.Write(packed.data(), unsigned(packed.size()));
    for (size_t i = 0; i < parts.size(); i++) out << uint8_t(2);
    for (size_t i = 0; i < parts.size(); i++) {
        BenchLevelPart* part = static_cast<BenchLevelPart*>(parts[i]);
        out.Write("<p>", 3);
        out << uint8_t(part->GetGridX()) << uint8_t(part->GetGridY()) << uint16_t(part->GetPartFlags() & 0xFFFF);
        out << part->value << part->extra;
        for (int s = 0; s < part->GetConnectSlotCount(); s++) {
            if (!part->IsSlotWritten(s)) continue;
            auto partner = records.find(part->GetConnectSlotPart(s));
            out << part->MakeConnectionWord(s, partner == records.end() ? -1 : partner->second);
        }
        out.Write("</p>", 4);
    }
    out.Close();
}

// The same bytes read field by field into new parts, spawned and joined.
void ReadByHand(FMemArchive& in, FLevel* level, uint32_t dataOffset) {
    in.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
    VURorAvuveDezi* info = Construct<VURorAvuveDezi>(VURorAvuveDezi::StaticGetClass(), level);
    level->Lock();
    level->SpawnEntity(info, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    level->Unlock();
    info->Release();
    in.Seek(int(dataOffset));
    std::vector<ZBWiiPart*> parts;
    for (int i = 0; i < kParts; i++) {
        uint8_t id = 0;
        in >> id;
        parts.push_back(Construct<BenchLevelPart>(BenchLevelPart::StaticGetClass(), level));
    }
    uint8_t marker[4];
    for (ZBWiiPart* part : parts) {
        in.Read(marker, 3);
        part->Import(&in);
        level->Lock();
        level->SpawnEntity(part, nullptr, part->GetPosition(), part->GetRotation(), -1);
        level->Unlock();
        for (int s = 0; s < part->GetConnectSlotCount(); s++) {
            if (!part->IsSlotWritten(s)) continue;
            uint16_t word = 0;
            in >> word;
            part->ConnectByWord(s, word, 2, parts.data(), int(parts.size()));
        }
        in.Read(marker, 4);
    }
    for (ZBWiiPart* part : parts) part->Release();
    in.Close();
}

}  // namespace

int main() {
    OSSetArenaSizes(size_t(64) << 20, size_t(256) << 20);
    FTextDeviceNull log;
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    FtInit(nullptr, nullptr, &log, nullptr, nullptr, families, familyCount);
    if (FObjectLoader* loader = FtGetObjectLoader()) loader->SetSynchronous(1);
    _ZBRegisterGameClasses();
    ZBWiiLevelBIN::StaticBindClass("ZBWiiArm", BenchLevelPart::StaticGetClass());

    FLevel* level = Construct<FLevel>(FLevel::StaticGetClass());
    level->EnableEditor(1);
    Fill(level);

    double exportBest = 1e30, writeBest = 1e30, importBest = 1e30, readBest = 1e30;
    size_t bytes = 0;
    bool same = true;
    for (int round = 0; round < kRounds; round++) {
        // Export through the exporter.
        FMemArchive exported;
        auto start = std::chrono::steady_clock::now();
        ZBWiiExportLevelBIN* exporter = Construct<ZBWiiExportLevelBIN>(ZBWiiExportLevelBIN::StaticGetClass());
        ZBWiiExportLevelBINOptions* options =
            Construct<ZBWiiExportLevelBINOptions>(ZBWiiExportLevelBINOptions::StaticGetClass());
        options->targetArchive = &exported;
        options->levelName = kName;
        options->levelDesc = kDesc;
        exporter->ExportObject(level, L"bench.zbl", options);
        options->Release();
        exporter->Release();
        exportBest = std::min(exportBest, Seconds(start));
        bytes = size_t(exported.Size());
        const uint8_t* data = exported.GetData();
        const uint32_t dataOffset = (uint32_t(data[18]) << 8) | data[19];

        // The same bytes by hand.
        std::vector<ZBWiiPart*> parts = PartsOf(level);
        FMemArchive byHand;
        start = std::chrono::steady_clock::now();
        WriteByHand(byHand, parts);
        writeBest = std::min(writeBest, Seconds(start));
        same = same && byHand.Size() == exported.Size() &&
               std::equal(byHand.GetData(), byHand.GetData() + byHand.Size(), exported.GetData());

        // Import through the importer into a new level.
        FLevel* imported = Construct<FLevel>(FLevel::StaticGetClass());
        start = std::chrono::steady_clock::now();
        ZBWiiImportLevelBIN* importer = Construct<ZBWiiImportLevelBIN>(ZBWiiImportLevelBIN::StaticGetClass());
        ZBWiiImportLevelBINOptions* importOptions =
            Construct<ZBWiiImportLevelBINOptions>(ZBWiiImportLevelBINOptions::StaticGetClass());
        importOptions->SetMemArchive(&exported);
        importer->ImportObject(L"bench.zbl", nullptr, FName::NONE, FName::NONE, imported, importOptions);
        importOptions->Release();
        importer->Release();
        importBest = std::min(importBest, Seconds(start));
        same = same && PartsOf(imported).size() == size_t(kParts);
        Clear(imported);
        imported->Release();

        // The same reading by hand.
        FLevel* read = Construct<FLevel>(FLevel::StaticGetClass());
        read->EnableEditor(1);
        start = std::chrono::steady_clock::now();
        ReadByHand(byHand, read, dataOffset);
        readBest = std::min(readBest, Seconds(start));
        same = same && PartsOf(read).size() == size_t(kParts);
        Clear(read);
        read->Release();
    }
    printf("level: %d parts, %zu bytes%s\n", kParts, bytes, same ? "" : " (the two ways DIFFER)");
    printf("export by the exporter:      %8.3f ms\n", exportBest * 1e3);
    printf("written field by field:      %8.3f ms\n", writeBest * 1e3);
    printf("ratio export / by hand:      %8.2f (goal: at most 1.5)\n", exportBest / writeBest);
    printf("import by the importer:      %8.3f ms\n", importBest * 1e3);
    printf("read field by field:         %8.3f ms\n", readBest * 1e3);
    printf("ratio import / by hand:      %8.2f (goal: at most 1.5; best of %d rounds each)\n", importBest / readBest,
           kRounds);
    Clear(level);
    level->Release();
    ZBWiiLevelBIN::StaticClearBindings();
    _ZBUnregisterGameClasses();
    BenchLevelPart::StaticUnregisterClass();
    FtExit();
    return same ? 0 : 1;
}
