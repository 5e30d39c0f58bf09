#include "game/levels/zbwiiexportlevelbin.h"

#include <cstdint>
#include <cstring>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"
#include "game/levels/zbwiiexportlevelbinoptions.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiipart.h"

FIMPLEMENT_CLASS(ZBWiiExportLevelBIN, FExport)

namespace zbwiiexportlevelbin {
// The largest record index and partner slot a version-2 word can name
// (0xFF in the low byte means "not connected").
constexpr int kMostRecord = 254;
constexpr int kMostSlot = 255;
constexpr uint32_t kMostOffset = 0xFFFF;
// The file image's alignment.
constexpr unsigned int kFileAlignment = 32;

// An entity the exporter looks at: present, not marked destroyed, flags set.
bool IsLive(FEntity* entity) {
    return entity && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) && entity->GetEntityFlags() != 0;
}

const uint8_t kOpen[3] = {'<', 'p', '>'};
const uint8_t kClose[4] = {'<', '/', 'p', '>'};

// The record index of each listed part by the part's address, in an open
// hash table built once an export, so that each connection finds its
// partner's record without a walk of the whole list.
class RecordIndex {
public:
    void Build(const FTArray<ZBWiiPart*>& parts) {
        uint32_t size = 16;
        while (size < uint32_t(parts.GetCount()) * 2) size *= 2;
        m_Mask = size - 1;
        m_Slots.Reallocate(int(size), sizeof(Slot), alignof(Slot));
        m_Slots.AddZeroed(int(size));
        for (int k = 0; k < parts.GetCount(); k++) {
            uint32_t i = Hash(parts[k]) & m_Mask;
            while (m_Slots[int(i)].part && m_Slots[int(i)].part != parts[k]) i = (i + 1) & m_Mask;
            // A part listed twice keeps its first index.
            if (!m_Slots[int(i)].part) m_Slots[int(i)] = Slot{parts[k], k};
        }
    }
    // The part's record index; -1 when it is not listed.
    int Find(const ZBWiiPart* part) const {
        if (!part || m_Slots.GetCount() == 0) return -1;
        for (uint32_t i = Hash(part) & m_Mask;; i = (i + 1) & m_Mask) {
            const Slot& slot = m_Slots[int(i)];
            if (slot.part == part) return slot.index;
            if (!slot.part) return -1;
        }
    }

private:
    struct Slot {
        const ZBWiiPart* part;
        int index;
    };
    static uint32_t Hash(const ZBWiiPart* part) {
        uint64_t bits = reinterpret_cast<uintptr_t>(part);
        bits = (bits ^ (bits >> 29)) * 0x9E3779B97F4A7C15ull;
        return uint32_t(bits >> 32);
    }
    FTArray<Slot> m_Slots;
    uint32_t m_Mask = 0;
};

// The type ids of the classes met so far in one export: a level holds
// parts of few classes, so each class is looked up in the id table once.
class ClassIds {
public:
    explicit ClassIds(ZBWiiLevelBIN* codec) : m_pCodec(codec) {}
    int Find(FClass* partClass) {
        for (int i = 0; i < m_Known.GetCount(); i++) {
            if (m_Known[i].partClass == partClass) return m_Known[i].id;
        }
        const int id = m_pCodec->GetIdOfClass(partClass);
        m_Known.PushBack(Known{partClass, id});
        return id;
    }

private:
    struct Known {
        FClass* partClass;
        int id;
    };
    ZBWiiLevelBIN* m_pCodec;
    FTArray<Known> m_Known;
};
}  // namespace zbwiiexportlevelbin

FClass* ZBWiiExportLevelBIN::GetExportClass() { return FLevel::StaticGetClass(); }

const wchar_t* ZBWiiExportLevelBIN::GetExtension(unsigned int) { return L"zbl"; }

int ZBWiiExportLevelBIN::ExportObject(FObject* object, const wchar_t* path, FObject* options) {
    using namespace zbwiiexportlevelbin;
    if (!object || !object->IsKindOf(FLevel::StaticGetClass())) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiExportLevelBIN: only a level is written\n");
        return 0;
    }
    FLevel* level = static_cast<FLevel*>(object);
    ZBWiiExportLevelBINOptions* opts =
        options && options->IsKindOf(ZBWiiExportLevelBINOptions::StaticGetClass())
            ? static_cast<ZBWiiExportLevelBINOptions*>(options)
            : nullptr;
    if (opts && !opts->targetArchive) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiExportLevelBIN: the options name no archive\n");
        return 0;
    }
    const wchar_t* target = opts ? L"the level image" : (path ? path : L"");

    // The settings of the first live level info, when it is exactly one.
    VURorAvuveDezi* info = nullptr;
    for (int i = 0; i < level->GetEntityCount() && !info; i++) {
        FEntity* entity = level->GetEntity(i);
        if (IsLive(entity) && entity->IsKindOf(VURorAvuveDezi::StaticGetClass())) {
            info = static_cast<VURorAvuveDezi*>(entity);
        }
    }
    if (info && info->GetClass() == VURorAvuveDezi::StaticGetClass()) {
        header.theme = info->GetTheme();
        header.gravity = info->GetGravity();
        header.windRotation = info->GetWindRotationStep();
        header.windForce = info->GetWindForceLevel();
        header.levelSetting = info->GetLevelSetting();
        header.levelFlags = info->GetLevelFlags();
    }
    header.version = VERSION;

    // The parts with a type id, in list order.
    FTArray<ZBWiiPart*> parts;
    FTArray<uint8_t> ids;
    // Room for every entity at the first growth rather than eight at a time.
    parts.SetGrow(level->GetEntityCount() + 1);
    ids.SetGrow(level->GetEntityCount() + 1);
    ClassIds classIdsMet(this);
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!IsLive(entity) || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) continue;
        int id = classIdsMet.Find(entity->GetClass());
        if (id < 0) continue;
        parts.PushBack(static_cast<ZBWiiPart*>(entity));
        ids.PushBack(static_cast<uint8_t>(id));
    }

    // What the form cannot hold is refused before anything is written.
    wchar_t fault[200] = {0};
    RecordIndex records;
    if (parts.GetCount() > 0xFFFF) {
        FtStrPrintFW(fault, 200, L"%d parts are more than a level holds", parts.GetCount());
    } else {
        records.Build(parts);
    }
    for (int k = 0; k < parts.GetCount() && !fault[0]; k++) {
        ZBWiiPart* part = parts[k];
        for (int j = 0; j < part->GetConnectSlotCount() && !fault[0]; j++) {
            ZBWiiPart* partner = part->IsSlotWritten(j) ? part->GetConnectSlotPart(j) : nullptr;
            if (!partner) continue;
            const int index = records.Find(partner);
            if (index < 0) continue;
            const int partnerSlot = part->GetConnectSlotPartSlot(j);
            if (index > kMostRecord) {
                FtStrPrintFW(fault, 200, L"record %d joins record %d, beyond the %d a connection word can name", k,
                             index, kMostRecord);
            } else if (partnerSlot < 0 || partnerSlot > kMostSlot) {
                FtStrPrintFW(fault, 200, L"record %d joins slot %d of record %d, outside 0 to %d", k, partnerSlot,
                             index, kMostSlot);
            }
        }
    }
    uint8_t* block = nullptr;
    uint32_t blockSize = 0;
    ZipData zip;
    if (!fault[0] && opts) {
        BuildTextBlock(opts->levelName, opts->levelDesc, &block, &blockSize);
        zip.data = block;
        zip.dataSize = blockSize;
        ZipByteData(&zip);
        if (HEADER_SIZE + uint64_t(zip.packedSize) > kMostOffset) {
            FtStrPrintFW(fault, 200, L"the name and description take %u packed bytes, which put the data offset past %u",
                         zip.packedSize, kMostOffset);
        }
    }
    if (fault[0]) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiExportLevelBIN: %s: %s; nothing is written\n", target, fault);
        FtFree(zip.packedData);
        FtFree(block);
        return 0;
    }
    header.dataOffset = static_cast<uint16_t>(HEADER_SIZE + zip.packedSize);
    header.partCount = static_cast<uint16_t>(parts.GetCount());

    // The level's bytes: into the options' archive, or assembled in memory
    // (little-endian) for the file.
    FMemArchive* memory = nullptr;
    FMemArchive* out = nullptr;
    if (opts) {
        out = opts->targetArchive;
        // An archive already open keeps its mode and position.
        out->Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    } else {
        memory = new (L"ZBWiiExportLevelBIN") FMemArchive();
        memory->Open(FArchive::FLAG_SAVING | FArchive::FLAG_SWAP, 0, FName::NONE);
        out = memory;
    }
    WriteHeader(out, blockSize);
    if (zip.packedSize) out->Write(zip.packedData, zip.packedSize);
    if (ids.GetCount()) out->Write(ids.GetData(), static_cast<unsigned int>(ids.GetCount()));
    for (int k = 0; k < parts.GetCount(); k++) {
        ZBWiiPart* part = parts[k];
        out->Write(kOpen, 3);
        part->Export(out);
        for (int j = 0; j < part->GetConnectSlotCount(); j++) {
            if (!part->IsSlotWritten(j)) continue;
            *out << part->MakeConnectionWord(j, records.Find(part->GetConnectSlotPart(j)));
        }
        out->Write(kClose, 4);
    }
    FtFree(zip.packedData);
    FtFree(block);

    int result = 1;
    if (opts) {
        out->Close();
        return result;
    }
    // One aligned write of the whole image; the file system puts a file in
    // place only when it is whole, so a failure leaves the previous one.
    const uint32_t size = static_cast<uint32_t>(memory->Size());
    FFileSystem* files = FtGetFileSystem();
    FArchive* file = files && path ? files->CreateFileArchive(path, FFileSystem::MODE_WRITE, FtGetTextDevice()) : nullptr;
    if (!file) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiExportLevelBIN: \"%s\" cannot be opened for writing\n", target);
        result = 0;
    } else {
        uint8_t* image = static_cast<uint8_t*>(FtMalloc(size ? size : 1, L"ZBWiiExportLevelBIN", FMEM_HEAP_DEFAULT,
                                                        kFileAlignment));
        if (!image) {
            result = 0;
        } else {
            std::memcpy(image, memory->GetData(), size);
            if (file->Write(image, size) != size) result = 0;
            FtFree(image);
        }
        if (!file->Close()) result = 0;
        if (!result) FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiExportLevelBIN: \"%s\" could not be written\n", target);
        FtDelete(file);
    }
    memory->Close();
    FtDelete(memory);
    return result;
}
