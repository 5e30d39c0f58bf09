#include "game/data/zbwiibanner.h"

#include <cstring>
#include <string>

#include "engine/core/archive.h"
#include "engine/core/blob.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"
#include "engine/system/util.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiierrorbox.h"
#include "game/ui/zbwiiuicontext.h"
#include "platform/nand/nand.h"

FIMPLEMENT_CLASS(ZBWiiBanner, FObject)

namespace zbwiibanner {
const wchar_t* const kBannerPath = L"save:/banner.bin";
const wchar_t* const kTemporaryPath = L"save:/tmp/banner.bin";
const wchar_t* const kCrcPath = L"save:/banner_crc";
const wchar_t* const kTitle = L"Zorbix";
// The icon animation speeds: two bits an icon, icon 0 lowest; icon 1
// turns at speed 2, every other icon at 3.
constexpr uint16_t kIconSpeeds = 0xFFFB;
constexpr uint32_t kFlagsOffset = 4;
constexpr uint32_t kSpeedsOffset = 8;
// The system error box and its saving message ("NAND_01Text").
constexpr uint32_t kScreenMessage = 55;
constexpr uint32_t kMessageSaving = 5;
// The window writes once this long has passed, and reports saving from here on.
constexpr float kSavingFrom = 2.75f;
constexpr float kSavingUntil = 1.75f;

// The blob of that name in "Intro", or null (logged).
FBlob* LoadBlob(const char* name) {
    FObject* object = FStorage::StaticLoadObject("Intro", name, uint32_t(-1), 0);
    if (object && object->IsKindOf(FBlob::StaticGetClass())) return static_cast<FBlob*>(object);
    if (object) object->Release();
    FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiBanner: the picture %hs of \"Intro\" is missing.\n", name);
    return nullptr;
}

// Copies a picture into its place; a missing or shorter one leaves the rest blank.
void Place(uint8_t* out, uint32_t room, const FBlob* blob) {
    std::memset(out, 0, room);
    if (!blob || !blob->GetData()) return;
    const uint32_t n = blob->GetSize() < room ? blob->GetSize() : room;
    std::memcpy(out, blob->GetData(), n);
}

// The host file of a save-memory path, as the messages name it.
std::wstring HostPath(const char* path) {
    const std::string host = NANDHostPath(path);
    return std::wstring(host.begin(), host.end());
}

void CloseAndFree(FArchive*& archive) {
    if (!archive) return;
    archive->Close();
    FtDelete(archive);
    archive = nullptr;
}
}  // namespace zbwiibanner

ZBWiiBanner::ZBWiiBanner()
    : m_pTexture(nullptr), m_Initialised(0), m_WriteRequested(0), m_Phase(0), m_Timer(0.0f), m_pGame(nullptr) {
    for (FBlob*& icon : m_apIcons) icon = nullptr;
    std::memset(m_Image, 0, sizeof m_Image);
}

ZBWiiBanner::~ZBWiiBanner() {
    FtSafeRelease(m_pTexture);
    for (FBlob*& icon : m_apIcons) FtSafeRelease(icon);
    m_pGame = nullptr;
}

int ZBWiiBanner::Init(ZBWiiGame* game) {
    m_pGame = game;
    FtSafeRelease(m_pTexture);
    m_pTexture = zbwiibanner::LoadBlob("BannerTexture");
    for (int i = 0; i < 2; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "Icon%02i", i + 1);
        FtSafeRelease(m_apIcons[i]);
        m_apIcons[i] = zbwiibanner::LoadBlob(name);
    }
    m_Initialised = 1;
    return 1;
}

int ZBWiiBanner::CheckBannerFile() {
    using namespace zbwiibanner;
    FFileSystem* files = FtGetFileSystem();
    if (!files) return CHECK_NO_FILE;
    FArchive* banner = files->CreateFileArchive(kBannerPath, FFileSystem::MODE_READ, nullptr);
    if (!banner) return CHECK_NO_FILE;
    // A file of another size is not read at all.
    if (banner->Size() != int(BANNER_SIZE)) {
        CloseAndFree(banner);
        return CHECK_WRONG_SIZE;
    }
    uint8_t* block = static_cast<uint8_t*>(FtMalloc(BANNER_SIZE, L"ZBWiiBanner", FMEM_HEAP_DEFAULT, 32));
    const unsigned int got = block ? banner->Read(block, BANNER_SIZE) : 0;
    CloseAndFree(banner);
    int result = CHECK_WRONG_CRC;
    FArchive* crcFile = files->CreateFileArchive(kCrcPath, FFileSystem::MODE_READ, nullptr);
    if (crcFile && block && got == BANNER_SIZE && crcFile->Size() == 4) {
        const uint32_t crc = FtChecksumCRC32(block, BANNER_SIZE);
        uint8_t stored[4] = {0, 0, 0, 0};
        crcFile->Seek(0);
        if (crcFile->Read(stored, 4) == 4) {
            const uint32_t value =
                (uint32_t(stored[0]) << 24) | (uint32_t(stored[1]) << 16) | (uint32_t(stored[2]) << 8) | stored[3];
            if (value == crc) result = CHECK_VALID;
        }
    }
    CloseAndFree(crcFile);
    FtFree(block);
    return result;
}

int ZBWiiBanner::CreateBannerFile() {
    m_WriteRequested = 1;
    m_Phase = 0;
    m_Timer = NOTICE_TIME;
    return 1;
}

bool ZBWiiBanner::IsBannerSaving() const {
    return m_WriteRequested && m_Phase == 1 && m_Timer < zbwiibanner::kSavingFrom &&
           m_Timer > zbwiibanner::kSavingUntil;
}

uint32_t ZBWiiBanner::Compose() {
    using namespace zbwiibanner;
    std::memset(m_Image, 0, sizeof m_Image);
    NANDInitBanner(m_Image, BANNER_FLAGS, kTitle, L"");
    Place(m_Image + TEXTURE_OFFSET, TEXTURE_SIZE, m_pTexture);
    for (int i = 0; i < ICON_COUNT; i++) {
        Place(m_Image + ICON_OFFSET + uint32_t(i) * ICON_SIZE, ICON_SIZE, i == 0 ? m_apIcons[0] : m_apIcons[1]);
    }
    m_Image[kSpeedsOffset] = uint8_t(kIconSpeeds >> 8);
    m_Image[kSpeedsOffset + 1] = uint8_t(kIconSpeeds);
    m_Image[kFlagsOffset + 3] |= uint8_t(BANNER_FLAGS);
    return FtChecksumCRC32(m_Image, BANNER_SIZE);
}

void ZBWiiBanner::Write() {
    using namespace zbwiibanner;
    FtLogf(FTextDevice::FORMAT_DEFAULT, L"ZBWiiBanner::Tick: write the banner.\n");
    FFileSystem* files = FtGetFileSystem();
    if (!files) return;
    const std::wstring bannerFile = HostPath("banner.bin"), temporaryFile = HostPath("/tmp/banner.bin"),
                       crcFile = HostPath("banner_crc");
    // What a failure leaves: the banner there was, or none.
    const wchar_t* const kept = files->GetFileSize(kBannerPath) > 0 ? L"the banner stays as it was" : L"no banner is saved";
    // The folder of the temporary file is made again should it be missing.
    files->CreateDirectory(L"save:/tmp");
    // A file already at the temporary's name is replaced only when it is a
    // banner an earlier write left there; anything else belongs to someone else.
    if (FArchive* existing = files->CreateFileArchive(kTemporaryPath, FFileSystem::MODE_READ, nullptr)) {
        uint8_t head[4] = {};
        const bool own = files->GetFileSize(kTemporaryPath) == BANNER_SIZE && existing->Read(head, 4) == 4 &&
                         ((uint32_t(head[0]) << 24) | (uint32_t(head[1]) << 16) | (uint32_t(head[2]) << 8) |
                          uint32_t(head[3])) == NAND_BANNER_SIGNATURE;
        existing->Close();
        FtDelete(existing);
        if (!own) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiBanner: \"%s\" is not a banner this game wrote; it stays, and %s.\n",
                   temporaryFile.c_str(), kept);
            return;
        }
    }
    FArchive* temporary = files->CreateFileArchive(kTemporaryPath, FFileSystem::MODE_WRITE, nullptr);
    if (!temporary) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiBanner: \"%s\" cannot be created; %s.\n", temporaryFile.c_str(),
               kept);
        // A create that made the file and an open that failed leave it empty.
        files->Delete(kTemporaryPath);
        return;
    }
    const uint32_t crc = Compose();
    const unsigned int put = temporary->Write(m_Image, BANNER_SIZE);
    const int closed = temporary->Close();
    FtDelete(temporary);
    if (put != BANNER_SIZE || !closed) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiBanner: \"%s\" could not be written; %s.\n", temporaryFile.c_str(),
               kept);
        // The temporary file is this write's (what stood there before was an
        // earlier write's); what it holds is of no use.
        files->Delete(kTemporaryPath);
        return;
    }
    // The checksum is stored as FtChecksumCRC32 gives it: the standard
    // CRC-32, final inversion included, which is the bitwise inverse of what
    // the console's OSCalcCRC32 gives for the same bytes. Banners already
    // written keep that form, so it stays.
    if (FArchive* crcOut = files->CreateFileArchive(kCrcPath, FFileSystem::MODE_WRITE, nullptr)) {
        const uint8_t bytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
        const unsigned int written = crcOut->Write(bytes, 4);
        const int crcClosed = crcOut->Close();
        FtDelete(crcOut);
        if (written != 4 || !crcClosed) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiBanner: \"%s\" could not be written.\n", crcFile.c_str());
        }
    } else {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiBanner: \"%s\" cannot be created.\n", crcFile.c_str());
    }
    // The copy replaces the banner in one step: the old one stays until the new one is complete.
    if (!files->Copy(kBannerPath, kTemporaryPath, 1, nullptr, nullptr, nullptr)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiBanner: \"%s\" could not be replaced; %s.\n", bannerFile.c_str(),
               kept);
        return;
    }
    // The temporary file has served; this write made it, so it goes now.
    files->Delete(kTemporaryPath);
}

void ZBWiiBanner::Tick(float dt, unsigned int) {
    using namespace zbwiibanner;
    if (!m_pGame) return;
    ZBWiiUIContext* screen = m_pGame->GetUIContext(kScreenMessage);
    if (m_WriteRequested && m_Phase == 0) {
        if (!screen) {
            // Nothing to show the notice on: the banner is written at once.
            m_WriteRequested = 0;
            Write();
            return;
        }
        if (!screen->IsInWindow()) {
            if (ZBWiiErrorBox* box = dynamic_cast<ZBWiiErrorBox*>(static_cast<FUIContext*>(screen))) {
                box->SetErrorMsg(kMessageSaving);
                box->SetButtonMask(0);
                box->RaiseRebuildFlags(ZBWiiErrorBox::REBUILD_BUTTONS);
            }
            m_pGame->NextUIContext(0, kScreenMessage, 0);
        }
        m_Timer = NOTICE_TIME;
        m_Phase = 1;
    }
    if (m_Phase == 0) return;
    if (m_Timer < WRITE_TIME && m_WriteRequested) {
        m_WriteRequested = 0;
        Write();
    }
    if (m_Timer <= 0.0f) {
        if (screen && screen->GetState() != ZBWiiUIContext::DISPLAY_HIDDEN) screen->PlayOutro();
        m_Phase = 0;
        m_Timer = 0.0f;
    }
    m_Timer -= dt;
}
