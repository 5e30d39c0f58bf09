#include "game/levels/zbwiiimportlevelbin.h"

#include <chrono>
#include <unordered_set>

#include "engine/app/level.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/str.h"
#include "engine/system/textdevice.h"
#include "game/levels/zbwiiimportlevelbinoptions.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiibonusobject.h"
#include "game/parts/zbwiigravitymachine.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartdescription.h"
#include "platform/os/os.h"

FIMPLEMENT_CLASS(ZBWiiImportLevelBIN, FImport)

namespace zbwiiimportlevelbin {
ZBWiiImportLevelBIN::THEMEREQUEST g_ThemeRequest = nullptr;

// The fewest bytes a part takes after the data offset: its id, the two
// markers and the common record.
constexpr uint64_t kLeastPartBytes = 1 + 3 + 4 + 4;
// Deflate's largest expansion: an unpacked size above this many times the
// packed bytes cannot be the block's.
constexpr uint64_t kMostExpansion = 1032;
// Theme of an empty level, and of the help-mode box.
constexpr uint32_t kConstructionRoom = 7;
constexpr uint32_t kHelpModeBox = 8;
constexpr uint32_t kEmptyLevelSetting = 5;

void RequestTheme(FLevel* level, uint32_t theme) {
    if (theme <= kHelpModeBox && g_ThemeRequest) g_ThemeRequest(level, theme);
}

// Frees one side of a connection to a part that goes: through the part's
// own Disconnect, and by hand for a class whose Disconnect keeps it.
void Unhook(ZBWiiPart* part, int slot, ZBWiiPart* gone) {
    if (part->GetConnectSlotPart(slot) != gone) return;
    part->Disconnect(slot);
    if (part->GetConnectSlotPart(slot) == gone) part->ConnectSlot(slot, nullptr, -1, ZBWiiPart::SLOT_FREE);
}
}  // namespace zbwiiimportlevelbin

FClass* ZBWiiImportLevelBIN::GetImportClass() { return FLevel::StaticGetClass(); }

const wchar_t* ZBWiiImportLevelBIN::GetExtension(unsigned int) { return L"zbl"; }

void ZBWiiImportLevelBIN::StaticSetThemeRequest(THEMEREQUEST request) { zbwiiimportlevelbin::g_ThemeRequest = request; }

FObject* ZBWiiImportLevelBIN::ImportObject(const wchar_t* path, FObject* outer, const FName& name,
                                           const FName& storage, FObject* existing, FObject* options) {
    ZBWiiImportLevelBINOptions* opts =
        options && options->IsKindOf(ZBWiiImportLevelBINOptions::StaticGetClass())
            ? static_cast<ZBWiiImportLevelBINOptions*>(options)
            : nullptr;
    FArchive* archive = nullptr;
    FString source;
    if (opts && opts->memArchive) {
        // An archive already open keeps its mode and position.
        opts->memArchive->Open(FArchive::FLAG_LOADING, 0, FName::NONE);
        archive = opts->memArchive;
        source = L"the level image";
    } else {
        archive = OpenFile(path);
        if (!archive) return nullptr;
        source = path;
    }
    const bool ownArchive = !(opts && opts->memArchive);
    // An options' memory archive is only closed; a file is also released.
    auto closeArchive = [&]() {
        archive->Close();
        if (ownArchive) FtDelete(archive);
    };
    FLevel* given =
        existing && existing->IsKindOf(FLevel::StaticGetClass()) ? static_cast<FLevel*>(existing) : nullptr;
    const int32_t slot = opts ? opts->slot : -1;

    // Empty or short data reads as version 0: an empty level.
    ReadHeader(archive);
    if (header.version == 0) {
        FLevel* level = PrepareLevel(given, false, outer, name, storage);
        if (level) {
            SpawnLevelInfo(level, true, slot, false);
            level->PostLoad();
            zbwiiimportlevelbin::RequestTheme(level, zbwiiimportlevelbin::kConstructionRoom);
        }
        closeArchive();
        return level;
    }
    if (header.version != 1 && header.version != 2) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiImportLevelBIN: %s: version %u is no level's; nothing is read\n",
               static_cast<const wchar_t*>(source), header.version);
        closeArchive();
        return given;
    }
    uint32_t textSize = 0;
    if (archive->GetRemaining() >= 4) *archive >> textSize;
    const bool sound = CheckHeader(archive, textSize, source);
    if (sound) archive->Seek(header.dataOffset);

    FLevel* level = PrepareLevel(given, true, outer, name, storage);
    if (!level) {
        closeArchive();
        return nullptr;
    }
    const uint32_t theme =
        SpawnLevelInfo(level, false, slot, opts && (opts->flags & ZBWiiImportLevelBINOptions::FLAG_HELP_MODE));

    FTArray<ZBWiiPart*> parts;
    if (sound) {
        FTArray<PartDebugPos> positions;
        GetPartDebugPositions(archive, positions);
        for (uint32_t i = 0; i < header.partCount; i++) {
            uint8_t id = 0;
            if (archive->Read(&id, 1) != 1) break;
            FClass* partClass = GetClassOfId(id);
            if (!partClass || !partClass->IsDerivedFrom(ZBWiiPart::StaticGetClass()) || !partClass->IsConstructible()) {
                // Its record stays in the data: the parts after it read the
                // records of their predecessors, and the length check stops them.
                FtLogf(FTextDevice::FORMAT_WARNING,
                       L"ZBWiiImportLevelBIN: %s: type id %u of record %u names no part class\n",
                       static_cast<const wchar_t*>(source), uint32_t(id), i);
                continue;
            }
            FObject* object = FObject::StaticConstructObject(partClass, level, FName::NONE, FName::NONE, 0);
            if (!object) continue;
            object->SetStorage(level->GetStorage());
            parts.PushBack(static_cast<ZBWiiPart*>(object));
        }
        const bool loaded = WaitForParts(parts, source) && CheckParts(parts, slot, source);
        zbwiiimportlevelbin::RequestTheme(level, theme);
        const int read = loaded ? ReadRecords(archive, level, parts, positions, source) : 0;
        // The parts that were not read go, free of the parts read before them.
        if (read < parts.GetCount()) {
            std::unordered_set<const ZBWiiPart*> dropped;
            for (int k = read; k < parts.GetCount(); k++) dropped.insert(parts[k]);
            for (int p = 0; p < read; p++) {
                for (int s = 0; s < parts[p]->GetConnectSlotCount(); s++) {
                    ZBWiiPart* partner = parts[p]->GetConnectSlotPart(s);
                    if (partner && dropped.count(partner)) zbwiiimportlevelbin::Unhook(parts[p], s, partner);
                }
            }
        }
        for (int k = read; k < parts.GetCount(); k++) {
            for (int s = 0; s < parts[k]->GetConnectSlotCount(); s++) {
                parts[k]->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
            }
        }
    } else {
        zbwiiimportlevelbin::RequestTheme(level, theme);
    }
    for (int i = 0; i < parts.GetCount(); i++) parts[i]->Release();
    closeArchive();
    return level;
}

FLevel* ZBWiiImportLevelBIN::PrepareLevel(FLevel* given, bool empty, FObject* outer, const FName& name,
                                          const FName& storage) {
    FLevel* level = given;
    if (level) {
        if (empty) level->Empty();
    } else {
        FObject* object = FObject::StaticConstructObject(FLevel::StaticGetClass(), outer, name, FName::NONE, 0);
        if (!object) return nullptr;
        level = static_cast<FLevel*>(object);
        level->SetStorage(storage);
    }
    level->EnableEditor(1);
    return level;
}

uint32_t ZBWiiImportLevelBIN::SpawnLevelInfo(FLevel* level, bool emptyLevel, int32_t slot, bool helpMode) {
    FObject* object = FObject::StaticConstructObject(VURorAvuveDezi::StaticGetClass(), level, FName::NONE,
                                                     FName::NONE, 0);
    if (!object) return emptyLevel ? zbwiiimportlevelbin::kConstructionRoom : header.theme;
    VURorAvuveDezi* info = static_cast<VURorAvuveDezi*>(object);
    info->SetStorage(level->GetStorage());
    if (emptyLevel) {
        info->SetTheme(zbwiiimportlevelbin::kConstructionRoom);
        info->SetGravity(0);
        info->SetWindRotationStep(0);
        info->SetWindForceLevel(0);
        info->SetLevelSetting(zbwiiimportlevelbin::kEmptyLevelSetting);
        info->SetLevelFlags(0);
    } else {
        uint32_t theme = helpMode ? zbwiiimportlevelbin::kHelpModeBox : header.theme;
        if (theme > zbwiiimportlevelbin::kHelpModeBox) {
            // No theme has that number: nothing would ever be loaded for the
            // level to start in. It gets the room an empty level gets.
            FtLogf(FTextDevice::FORMAT_WARNING,
                   L"ZBWiiImportLevelBIN: theme %u is no theme's; the level takes the construction room\n", theme);
            theme = zbwiiimportlevelbin::kConstructionRoom;
        }
        info->SetTheme(theme);
        info->SetGravity(header.gravity);
        info->SetLevelFlags(header.levelFlags);
        info->SetWindRotationStep(static_cast<uint8_t>(header.windRotation));
        info->SetWindForceLevel(static_cast<uint8_t>(header.windForce));
        info->SetLevelSetting(header.levelSetting);
    }
    info->SetLevelSlot(slot);
    const uint32_t theme = info->GetTheme();
    level->Lock();
    level->SpawnEntity(info, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    level->Unlock();
    info->Release();
    return theme;
}

bool ZBWiiImportLevelBIN::CheckHeader(FArchive* archive, uint32_t textSize, const wchar_t* source) {
    const int64_t size = archive->Size();
    const uint32_t offset = header.dataOffset;
    wchar_t fault[200] = {0};
    if (offset < HEADER_SIZE || (size >= 0 && int64_t(offset) > size)) {
        FtStrPrintFW(fault, 200, L"the data offset %u lies outside %u to the size %lld", offset, HEADER_SIZE,
                     static_cast<long long>(size));
    } else if (textSize > MAX_TEXT_SIZE ||
               (textSize > 0 && uint64_t(textSize) > uint64_t(offset - HEADER_SIZE) * zbwiiimportlevelbin::kMostExpansion)) {
        FtStrPrintFW(fault, 200, L"the name and description claim %u bytes from %u packed", textSize,
                     offset - HEADER_SIZE);
    } else if (size >= 0 && uint64_t(header.partCount) * zbwiiimportlevelbin::kLeastPartBytes > uint64_t(size - offset)) {
        FtStrPrintFW(fault, 200, L"%u parts do not fit in the %lld bytes after the data offset",
                     uint32_t(header.partCount), static_cast<long long>(size - offset));
    } else if (header.partCount > MAX_PARTS) {
        FtStrPrintFW(fault, 200, L"%u parts are more than the %u a level may hold", uint32_t(header.partCount),
                     MAX_PARTS);
    } else {
        return true;
    }
    FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiImportLevelBIN: %s: %s; no part is read\n", source, fault);
    return false;
}

bool ZBWiiImportLevelBIN::WaitForParts(const FTArray<ZBWiiPart*>& parts, const wchar_t* source) {
    using Clock = std::chrono::steady_clock;
    // A thread the OS layer did not make is the program's own (the main
    // thread, a tool's, a test's): the loader finishes its jobs there in
    // Tick, so the wait runs the loader's tick itself instead of waiting on
    // itself. On a loader thread the parts' jobs are nested in the level's:
    // their loads ran when the parts asked for them, and the main thread's
    // Tick completes them ahead of the level's own job, so this only polls.
    const bool ownThread = OSGetCurrentThread() == nullptr;
    int pending = -1;
    Clock::time_point progress = Clock::now();
    for (;;) {
        int count = 0;
        for (int i = 0; i < parts.GetCount(); i++) {
            if (parts[i]->GetFlags() & FObject::FLAG_JOB_PENDING) count++;
        }
        if (count == 0) return true;
        // The main thread has dropped the loads and waits for this thread
        // without completing any: the parts would never be done.
        if (!ownThread && FObjectLoader::IsAbandoned()) {
            FtLogf(FTextDevice::FORMAT_ERROR,
                   L"ZBWiiImportLevelBIN: %s: the loads were stopped while %d parts still load; no record is read\n",
                   source, count);
            return false;
        }
        if (count != pending) {
            pending = count;
            progress = Clock::now();
        } else if (Clock::now() - progress > std::chrono::seconds(LOAD_WAIT_SECONDS)) {
            FtLogf(FTextDevice::FORMAT_ERROR,
                   L"ZBWiiImportLevelBIN: %s: %d parts still load after %u s; no record is read\n", source, count,
                   LOAD_WAIT_SECONDS);
            return false;
        }
        FObjectLoader* loader = FtGetObjectLoader();
        if (ownThread && loader) loader->Tick(0.0f);
        OSSleepTicks(OSMicrosecondsToTicks(100));
    }
}

bool ZBWiiImportLevelBIN::CheckParts(const FTArray<ZBWiiPart*>& parts, int32_t slot, const wchar_t* source) {
    const int64_t budget = slot >= 0 ? SLOT_LEVEL_BUDGET : DISC_LEVEL_BUDGET;
    int64_t cost = 0;
    int machines = 0;
    for (int i = 0; i < parts.GetCount(); i++) {
        FObject* description = parts[i]->GetDescription();
        if (description && description->IsKindOf(ZBWiiPartDescription::StaticGetClass())) {
            cost += static_cast<ZBWiiPartDescription*>(description)->Cost;
        }
        if (parts[i]->IsKindOf(ZBWiiGravityMachine::StaticGetClass())) machines++;
    }
    wchar_t fault[160] = {0};
    if (cost > budget) {
        FtStrPrintFW(fault, 160, L"the parts cost %lld, more than the level's budget of %lld",
                     static_cast<long long>(cost), static_cast<long long>(budget));
    } else if (machines > MAX_GRAVITY_MACHINES) {
        FtStrPrintFW(fault, 160, L"%d gravity machines are more than the %d a level may hold", machines,
                     MAX_GRAVITY_MACHINES);
    } else {
        return true;
    }
    FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiImportLevelBIN: %s: %s; no part is read\n", source, fault);
    return false;
}

int ZBWiiImportLevelBIN::ReadRecords(FArchive* archive, FLevel* level, FTArray<ZBWiiPart*>& parts,
                                     const FTArray<PartDebugPos>& positions, const wchar_t* source) {
    // The archive stands where the type ids end, at the first record.
    archive->Seek(int(header.dataOffset) + int(header.partCount));
    wchar_t fault[160] = {0};
    int read = 0;
    int32_t bonusNumber = 0;
    for (int k = 0; k < parts.GetCount() && !fault[0]; k++) {
        ZBWiiPart* part = parts[k];
        // Bonus objects take their numbers in record order, before they read
        // their records.
        if (part->IsKindOf(ZBWiiBonusObject::StaticGetClass())) {
            static_cast<ZBWiiBonusObject*>(part)->SetBonusIndex(bonusNumber++);
        }
        uint8_t marker[4];
        if (archive->Read(marker, 3) != 3) {
            FtStrPrintFW(fault, 160, L"the data end before record %d", k);
            break;
        }
        part->Import(archive);
        if (archive->IsFailed()) {
            // A part that could not read its whole record is never spawned.
            FtStrPrintFW(fault, 160, L"record %d ends inside the part's data", k);
            break;
        }
        level->Lock();
        level->SpawnEntity(part, nullptr, part->GetPosition(), part->GetRotation(), -1);
        level->Unlock();
        read++;
        // Connecting can add slots (a fresh logic output): the count is read each time.
        for (int j = 0; j < part->GetConnectSlotCount(); j++) {
            if (!part->IsSlotWritten(j)) continue;
            uint16_t word = 0;
            if (archive->GetRemaining() < 2) {
                FtStrPrintFW(fault, 160, L"record %d ends inside its connection words", k);
                break;
            }
            *archive >> word;
            part->ConnectByWord(j, word, int(header.version), parts.GetData(), parts.GetCount());
        }
        if (fault[0]) break;
        if (k >= positions.GetCount() || archive->Tell() != positions[k].end) {
            FtStrPrintFW(fault, 160, L"record %d does not end at its marker", k);
            break;
        }
        archive->Read(marker, 4);
    }
    if (fault[0]) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiImportLevelBIN: %s: %s; %d of %d parts are read\n", source, fault,
               read, parts.GetCount());
    }
    return read;
}
