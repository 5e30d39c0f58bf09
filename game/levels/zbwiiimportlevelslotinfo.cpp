/*
 * Reads only the front of a level, its header and its name and description, into a slot info
 * object; part records are not touched. ImportObject opens the source, lets ReadHeader fill the
 * shared header member, checks the offsets against the source, and only then fills the given
 * object or a new one. The texts come from localized keys when text options are passed, otherwise
 * from the packed block between the size word and the data offset.
 */
#include "game/levels/zbwiiimportlevelslotinfo.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/system/memmanager.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "game/levels/zbwiiimportlevelbinoptions.h"
#include "game/levels/zbwiiimportlevelslotinfooptions.h"
#include "game/levels/zbwiilevelslotinfo.h"

FIMPLEMENT_CLASS(ZBWiiImportLevelSlotInfo, FImport)

namespace zbwiiimportlevelslotinfo {
// The longest text key taken from the options, in 8-bit characters.
constexpr unsigned long kKeyLength = 128;
// Deflate's largest expansion.
constexpr uint64_t kMostExpansion = 1032;

// A localized text of "Intro" by a wide key.
FText* LoadText(const FString& key) {
    char ansi[kKeyLength + 1] = {0};
    FtStrGenericToAnsi(ansi, static_cast<const wchar_t*>(key), kKeyLength);
    // Index 128 is the extra element of the buffer, so a key of full length still ends in a
    // terminator.
    ansi[kKeyLength] = 0;
    return FText::StaticLoadSafe("Intro", ansi, -1);
}
}  // namespace zbwiiimportlevelslotinfo

FClass* ZBWiiImportLevelSlotInfo::GetImportClass() { return ZBWiiLevelSlotInfo::StaticGetClass(); }

const wchar_t* ZBWiiImportLevelSlotInfo::GetExtension(unsigned int) { return L"zbl"; }

FObject* ZBWiiImportLevelSlotInfo::ImportObject(const wchar_t* path, FObject* outer, const FName& name,
                                                const FName& storage, FObject* existing, FObject* options) {
    ZBWiiImportLevelBINOptions* levelOptions =
        options && options->IsKindOf(ZBWiiImportLevelBINOptions::StaticGetClass())
            ? static_cast<ZBWiiImportLevelBINOptions*>(options)
            : nullptr;
    ZBWiiImportLevelSlotInfoOptions* textOptions =
        options && options->IsKindOf(ZBWiiImportLevelSlotInfoOptions::StaticGetClass())
            ? static_cast<ZBWiiImportLevelSlotInfoOptions*>(options)
            : nullptr;
    FArchive* archive = nullptr;
    // This one flag decides both where the archive comes from and whether closeArchive deletes it;
    // an options' archive stays with its owner.
    const bool ownArchive = !(levelOptions && levelOptions->memArchive);
    FString source;
    if (!ownArchive) {
        levelOptions->memArchive->Open(FArchive::FLAG_LOADING, 0, FName::NONE);
        archive = levelOptions->memArchive;
        source = L"the level image";
    } else {
        archive = OpenFile(path);
        if (!archive) return nullptr;
        source = path;
    }
    // Each return after this point has to call it first, or the archive stays open and an own one
    // leaks.
    auto closeArchive = [&]() {
        archive->Close();
        if (ownArchive) FtDelete(archive);
    };

    ReadHeader(archive);
    // Stays 0 when fewer than four bytes remain, which later means that no packed texts are read.
    uint32_t textSize = 0;
    if (archive->GetRemaining() >= 4) *archive >> textSize;
    // An empty slot reads as version 0 and has no slot info; that is no damage.
    if (header.version != 1 && header.version != 2) {
        closeArchive();
        return nullptr;
    }
    const int64_t size = archive->Size();
    const int position = archive->Tell();
    // An offset before the current position wraps to a huge unsigned value: offset 22 at position
    // 24 gives -2, or 4294967294, which the MAX_TEXT_SIZE comparison below then refuses.
    const uint32_t packedSize = static_cast<uint32_t>(int(header.dataOffset) - position);
    wchar_t fault[160] = {0};
    if (size >= 0 && int64_t(header.dataOffset) > size) {
        FtStrPrintFW(fault, 160, L"the data offset %u lies beyond the size %lld", uint32_t(header.dataOffset),
                     static_cast<long long>(size));
    } else if (header.dataOffset < 20 || packedSize > MAX_TEXT_SIZE) {
        FtStrPrintFW(fault, 160, L"the data offset %u lies before the name and description",
                     uint32_t(header.dataOffset));
    } else if (!textOptions && (textSize > MAX_TEXT_SIZE || uint64_t(textSize) > uint64_t(packedSize) *
                                                                                    zbwiiimportlevelslotinfo::kMostExpansion)) {
        // Not tested with text options, since the packed block is then never unpacked. Ten packed
        // bytes allow at most 10320 unpacked ones.
        FtStrPrintFW(fault, 160, L"the name and description claim %u bytes from %u packed", textSize, packedSize);
    }
    // An empty fault means that the checks passed. They end before the existing info is touched,
    // so a refused source leaves it unchanged.
    if (fault[0]) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiImportLevelSlotInfo: %s: %s\n", static_cast<const wchar_t*>(source),
               fault);
        closeArchive();
        return nullptr;
    }

    ZBWiiLevelSlotInfo* info = existing && existing->IsKindOf(ZBWiiLevelSlotInfo::StaticGetClass())
                                   ? static_cast<ZBWiiLevelSlotInfo*>(existing)
                                   : nullptr;
    if (!info) {
        FObject* object =
            FObject::StaticConstructObject(ZBWiiLevelSlotInfo::StaticGetClass(), outer, name, storage, 0);
        if (!object) {
            closeArchive();
            return nullptr;
        }
        info = static_cast<ZBWiiLevelSlotInfo*>(object);
    }
    info->header = header;

    FText* levelName = nullptr;
    FText* levelDesc = nullptr;
    if (textOptions) {
        levelName = zbwiiimportlevelslotinfo::LoadText(textOptions->nameTextId);
        levelDesc = zbwiiimportlevelslotinfo::LoadText(textOptions->descTextId);
    } else if (textSize > 0) {
        uint8_t* packed = static_cast<uint8_t*>(
            FtMalloc(packedSize ? packedSize : 1, L"ZBWiiImportLevelSlotInfo", FMEM_HEAP_DEFAULT, 4));
        // The archive still stands right after the size word, so packedSize bytes end exactly at
        // the data offset. A short read leaves both texts null, yet the info is still returned
        // with its header.
        if (packed && archive->Read(packed, packedSize) == packedSize) {
            ExtractDataTo(&levelName, &levelDesc, packed, int(packedSize), int(textSize));
        } else {
            FtFree(packed);
        }
    }
    info->SetLevelName(levelName);
    info->SetLevelDesc(levelDesc);
    // The local references go only after the setters have used the texts.
    FtSafeRelease(levelName);
    FtSafeRelease(levelDesc);
    closeArchive();
    return info;
}
