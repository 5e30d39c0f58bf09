/*
 * Serves player faces from the platform's Mii library and from eight picture icons, addressed by a
 * source number and an index. Init queues one loader job; its callback EventJobDone allocates the
 * library's work area, starts the library from a file inside the loaded archive and fills in the
 * icons' names and ids. Afterwards icon requests are answered from m_Icons, while the others are
 * translated by GetRFLDataSource and passed to the library. The library draws through GX directly,
 * so icon and model calls put the device state back afterwards. Models stay in m_Models until Exit
 * or the destructor frees their buffers.
 */
#include "game/services/zbwiimiimanager.h"

#include <cstring>

#include "engine/app/viewport.h"
#include "engine/core/blob.h"
#include "engine/core/class.h"
#include "engine/graphics/texture.h"
#include "engine/math/matrix4.h"
#include "engine/render/graphicsdevice.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"
#include "platform/arc/arc.h"
#include "platform/gx/gx.h"

FIMPLEMENT_CLASS(ZBWiiMiiManager, FObject)

namespace zbwiimiimanager {

// The own icons: texture of "UI", name text of "Intro", attribute and the
// last byte of the create id (the first seven are 0).
struct OwnIcon {
    const char* Texture;
    const char* Name;
    int32_t Attribute;
    uint8_t LastIdByte;
};
// Row n supplies the texture, name and id of icon n, so reordering rows changes the indices and
// ids callers see. LastIdByte differs in each row, which is what lets GetDataIndex tell the icons
// apart.
const OwnIcon kOwnIcons[ZBWiiMiiManager::ICON_COUNT] = {
    {"ProfileIconCustom00Texture", "PlayerIconName0Text", 0, 1},
    {"ProfileIconCustom01Texture", "PlayerIconName1Text", 1, 2},
    {"ProfileIconCustom02Texture", "PlayerIconName2Text", 1, 3},
    {"ProfileIconCustom03Texture", "PlayerIconName3Text", 0, 4},
    {"ProfileIconCustom04Texture", "PlayerIconName4Text", 0, 5},
    {"ProfileIconCustom05Texture", "PlayerIconName5Text", 1, 6},
    {"ProfileIconCustom06Texture", "PlayerIconName6Text", 1, 7},
    {"ProfileIconCustom07Texture", "PlayerIconName7Text", 0, 8},
};

// CreateModel passes both values to the buffer size query and to RFLInitCharModel; the two calls
// have to agree, or the buffer would not fit the model built in it.
constexpr uint32_t kModelResolution = 128;
constexpr uint32_t kExpressionFlags = 1;

// A text the loader found: an unnamed one is the stand-in for a missing key.
const wchar_t* TextOf(const FText* text) {
    if (!text || text->GetName() == FName::NONE) return nullptr;
    return static_cast<const wchar_t*>(*text);
}

// Wide text into zero-terminated UTF-16 units, at most NAME_UNITS - 1 of
// them (never half a pair).
void ToUnits(const wchar_t* text, uint16_t out[ZBWiiMiiManager::NAME_UNITS]) {
    // Clearing the whole array supplies the terminator, because the loop below never writes the
    // last unit.
    std::memset(out, 0, sizeof(uint16_t) * ZBWiiMiiManager::NAME_UNITS);
    if (!text) return;
    int at = 0;
    for (; *text; text++) {
        const uint32_t code = uint32_t(*text);
        // Code points above 16 bits become a surrogate pair. For 0x1F600 the remainder is 0xF600,
        // which gives 0xD800 | 0x3D = 0xD83D and 0xDC00 | 0x200 = 0xDE00.
        if (code >= 0x10000 && code <= 0x10FFFF) {
            // Ten units fit besides the terminator. A pair that would start at position 9 gives 11
            // > 10, so the name ends after nine units.
            if (at + 2 > ZBWiiMiiManager::NAME_UNITS - 1) break;
            out[at++] = uint16_t(0xD800 | ((code - 0x10000) >> 10));
            out[at++] = uint16_t(0xDC00 | ((code - 0x10000) & 0x3FF));
        } else {
            if (at + 1 > ZBWiiMiiManager::NAME_UNITS - 1) break;
            // What is still above 0xFFFF here lies beyond the Unicode range and becomes the
            // replacement character.
            out[at++] = uint16_t(code > 0xFFFF ? 0xFFFD : code);
        }
    }
}

// The guest name: the guest text with its first "%s" replaced by the letter;
// every other character, another "%" included, stays as it is.
void GuestName(const wchar_t* format, wchar_t letter, uint16_t out[ZBWiiMiiManager::NAME_UNITS]) {
    std::wstring name;
    if (format) {
        name = format;
        const size_t at = name.find(L"%s");
        // Two characters give way to one copy of the letter: "Guest %s" with 'B' becomes "Guest
        // B". A text without "%s" is used unchanged, and a null format gives an empty name.
        if (at != std::wstring::npos) name.replace(at, 2, 1, letter);
    }
    ToUnits(name.c_str(), out);
}

void ColorToFloats(RFLColor color, float out[4]) {
    out[0] = float(color.r);
    out[1] = float(color.g);
    out[2] = float(color.b);
    out[3] = float(color.a);
}

}  // namespace zbwiimiimanager

using namespace zbwiimiimanager;

// The own icons keep these values for everything but Name, Attribute and the last id byte, which
// EventJobDone sets. White is 1.0 here, whereas ColorToFloats gives 255.0 for a full channel of a
// library face.
ZBWiiMiiManager::AdditionalInfo::AdditionalInfo()
    : Name{},
      CreatorName{},
      CreateID{},
      Attribute(0),
      FavoriteColor{1.0f, 1.0f, 1.0f, 1.0f},
      FavoriteFlag(0),
      Height(0),
      Build(0),
      SkinColor{0.0f, 0.0f, 0.0f, 1.0f},
      FromLibrary(0) {}

ZBWiiMiiManager::GameDataEntry::GameDataEntry() : Texture(nullptr), Info(), Name(nullptr) {}

ZBWiiMiiManager::ZBWiiMiiManager()
    : m_pGame(nullptr),
      m_pWorkSpace(nullptr),
      m_pResource(nullptr),
      m_pGuestText(nullptr),
      m_InitResult(RFL_ERR_NOT_READY) {}

// RFLExit is called in Exit and not here, so Exit has to run before destruction: the work area
// given to the library is freed below. After Exit the model list is empty and m_pWorkSpace is
// null, so nothing is freed twice.
ZBWiiMiiManager::~ZBWiiMiiManager() {
    FtSafeRelease(m_pGuestText);
    for (int i = 0; i < m_Icons.GetCount(); i++) {
        FtSafeRelease(m_Icons[i].Texture);
        FtSafeRelease(m_Icons[i].Name);
    }
    m_Icons.Empty(0);
    FtSafeRelease(m_pResource);
    for (int i = 0; i < m_Models.GetCount(); i++) FtFree(m_Models[i].Buffer);
    m_Models.Empty(0);
    if (m_pWorkSpace) {
        FtFree(m_pWorkSpace);
        m_pWorkSpace = nullptr;
    }
}

// The result is 1 even when there is no loader or job; nothing is queued then and m_InitResult
// stays RFL_ERR_NOT_READY. The job receives the addresses of members, so the manager must stay in
// place while it loads.
int ZBWiiMiiManager::Init(ZBWiiGame* game) {
    m_pGame = game;
    FObjectLoader* loader = FtGetObjectLoader();
    if (!loader) return 1;
    FObjectLoader::Job* job = loader->CreateJob((GetFlags() & 0x10) ? 0u : uint32_t(FObjectLoader::JOB_BACKGROUND));
    if (!job) return 1;
    job->SetOuter(this);
    job->LoadResource("RFL", "RFLRes01", reinterpret_cast<FObject**>(&m_pResource));
    // The slots lie in the list: it takes all eight entries before any slot is handed out.
    const int first = m_Icons.Add(ICON_COUNT);
    for (int n = 0; n < ICON_COUNT; n++) {
        job->LoadResource("UI", kOwnIcons[n].Texture, reinterpret_cast<FObject**>(&m_Icons[first + n].Texture));
    }
    for (int n = 0; n < ICON_COUNT; n++) {
        job->LoadText(FName("Intro"), FName(kOwnIcons[n].Name), reinterpret_cast<FObject**>(&m_Icons[first + n].Name));
    }
    job->LoadText(FName("Intro"), FName("MiiGuestText"), reinterpret_cast<FObject**>(&m_pGuestText));
    // The callback is attached before ProcessJob, so even a job that finishes at once reports to
    // it.
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiMiiManager::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiMiiManager::EventJobDone(FObject*, void*) {
    // An existing work area is reused if the callback runs again.
    if (!m_pWorkSpace) {
        m_pWorkSpace = FtMalloc(RFLGetWorkSize(1), L"ZBWiiMiiManager::RFLWorkSpace", FMEM_HEAP_DEFAULT, 32);
    }
    const void* start = nullptr;
    uint32_t length = 0;
    ARCHandle archive;
    // A missing resource or an archive that cannot be read does not end the method: start stays
    // null and length 0, and the icons are still named at the end.
    if (m_pResource && ARCInitHandle(m_pResource->GetData(), m_pResource->GetSize(), &archive)) {
        ARCFileInfo file;
        if (ARCOpen(&archive, RFLGetArcFilePath(), &file)) {
            // This address points into m_pResource's data and is not a copy, so the blob has to
            // stay loaded while the library uses the file.
            start = ARCGetStartAddrInMem(&file);
            length = ARCGetLength(&file);
            ARCClose(&file);
        } else {
            FtLogf(FTextDevice::FORMAT_ERROR,
                   L"ZBWiiMiiManager: \"RFLRes01\" holds no file of the Mii library; the console's Miis are "
                   L"unusable.\n");
        }
    }
    // Without its file the library stays unready: the console's faces are
    // unusable, the own icons still work.
    m_InitResult = RFLInitRes(m_pWorkSpace, start, length, 0);
    // The second limit covers a list that holds fewer entries than the table.
    for (int n = 0; n < ICON_COUNT && n < m_Icons.GetCount(); n++) {
        AdditionalInfo& info = m_Icons[n].Info;
        ToUnits(TextOf(m_Icons[n].Name), info.Name);
        info.Attribute = kOwnIcons[n].Attribute;
        // Icon 2, for example, ends up with the id 0,0,0,0,0,0,0,3, and GetDataIndex finds it
        // again by comparing all eight bytes.
        info.CreateID[7] = kOwnIcons[n].LastIdByte;
    }
}

// The order matters: model buffers go first, then the library ends, and only then is its work area
// freed. Model indices handed out earlier are void afterwards, and DrawModel ignores them while
// the list is empty. Icons, texts and the resource blob stay until the destructor.
void ZBWiiMiiManager::Exit() {
    for (int i = 0; i < m_Models.GetCount(); i++) FtFree(m_Models[i].Buffer);
    m_Models.Empty(-1);
    RFLExit();
    m_InitResult = RFL_ERR_NOT_READY;
    if (m_pWorkSpace) {
        FtFree(m_pWorkSpace);
        m_pWorkSpace = nullptr;
    }
}

int32_t ZBWiiMiiManager::GetSourceDataCount(int32_t source) const {
    switch (source) {
        case SOURCE_DATABASE:
            return int32_t(RFLGetAvailableOfficialDataNum() & 0xFFFF);
        case SOURCE_DEFAULT:
            // This is a constant and does not ask the library, so it is 6 even while the library
            // is unready.
            return DEFAULT_COUNT;
        case SOURCE_ICONS:
            return m_Icons.GetCount();
        default:
            return 0;
    }
}

// Counts through the slots in ascending order, skipping unavailable ones. With slots 0, 3 and 7
// available, number 1 gives slot 3 and number 3 gives -1. The answer shifts when a Mii in a lower
// slot comes or goes, so it should not be stored as a lasting reference.
int32_t ZBWiiMiiManager::ConvertToDataIndex(int32_t number, int32_t source) const {
    if (source != SOURCE_DATABASE || number < 0) return -1;
    int32_t count = 0;
    for (uint16_t slot = 0; slot < RFL_DB_SLOTS; slot++) {
        if (!RFLIsAvailableOfficialData(slot)) continue;
        if (count == number) return slot;
        count++;
    }
    return -1;
}

int32_t ZBWiiMiiManager::GetDataIndex(const uint8_t id[8], int32_t source) const {
    if (!id) return -1;
    RFLCreateID copy;
    std::memcpy(copy.data, id, 8);
    uint16_t index = 0;
    switch (source) {
        case SOURCE_DATABASE:
            // A hit counts only if its slot is also available, the same test ConvertToDataIndex
            // applies, so both agree on which slots hold a face.
            return RFLSearchOfficialData(&copy, &index) && RFLIsAvailableOfficialData(index) ? int32_t(index) : -1;
        case SOURCE_DEFAULT:
            return RFLSearchDefaultData(&copy, &index) ? int32_t(index) : -1;
        case SOURCE_ICONS: {
            int32_t found = -1;
            for (int i = 0; i < m_Icons.GetCount(); i++) {
                // The loop goes on after a hit, so among equal ids the last entry wins.
                if (std::memcmp(m_Icons[i].Info.CreateID, copy.data, 8) == 0) found = i;
            }
            return found;
        }
        default:
            return -1;
    }
}

int32_t ZBWiiMiiManager::FindDataIndex(const uint8_t id[8], int32_t* index, int32_t* source) const {
    // The first source that knows the id ends the search, so the order of this list is the
    // priority. A null id is a miss in all three. Either output pointer may be null.
    for (int32_t from : {SOURCE_ICONS, SOURCE_DATABASE, SOURCE_DEFAULT}) {
        const int32_t found = GetDataIndex(id, from);
        if (found >= 0) {
            if (index) *index = found;
            if (source) *source = from;
            return 1;
        }
    }
    if (index) *index = -1;
    if (source) *source = 0;
    return 0;
}

int32_t ZBWiiMiiManager::GetAdditionalInfo(int32_t index, int32_t source, AdditionalInfo* info) const {
    if (!info) return 0;
    if (source == SOURCE_ICONS) {
        if (index < 0 || index >= m_Icons.GetCount()) return 0;
        *info = m_Icons[index].Info;
        info->FromLibrary = 0;
        return 1;
    }
    // The library takes a 16-bit index; without this test 0x10000 would wrap to 0 and describe
    // another face.
    if (index < 0 || index > 0xFFFF) return 0;
    RFLAdditionalInfo record;
    // The library fills a local record, so a failure leaves the caller's info as it was.
    if (RFLGetAdditionalInfo(&record, GetRFLDataSource(source), nullptr, uint16_t(index)) != RFL_ERR_SUCCESS) return 0;
    if (source == SOURCE_DEFAULT) {
        // Default faces take the localized guest name instead of the library's: index 0 gets the
        // letter A and index 5 the letter F.
        GuestName(TextOf(m_pGuestText), wchar_t(L'A' + index), info->Name);
    } else {
        std::memcpy(info->Name, record.name, sizeof info->Name);
        info->Name[NAME_UNITS - 1] = 0;
    }
    std::memcpy(info->CreatorName, record.creatorName, sizeof info->CreatorName);
    info->CreatorName[NAME_UNITS - 1] = 0;
    std::memcpy(info->CreateID, record.createID, 8);
    // The fields share one 32-bit word: Attribute is bit 31, the favourite colour number bits 18
    // to 21, FavoriteFlag bit 17, Height bits 10 to 16 and Build bits 3 to 9. The word 0x000F0200,
    // for example, gives attribute 0, colour 3, flag 1, height 64 and build 64.
    info->Attribute = int32_t(record.packed >> 31);
    info->FavoriteFlag = int32_t((record.packed >> 17) & 1);
    info->Height = int32_t((record.packed >> 10) & 0x7F);
    info->Build = int32_t((record.packed >> 3) & 0x7F);
    ColorToFloats(RFLGetFavoriteColor((record.packed >> 18) & 0xF), info->FavoriteColor);
    ColorToFloats(record.skinColor, info->SkinColor);
    info->FromLibrary = 1;
    return 1;
}

FGraphicsDevice* ZBWiiMiiManager::GetDevice() const {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    return viewport ? viewport->GetGraphicsDevice() : nullptr;
}

// Null is accepted, so callers can pass on GetDevice's answer unchecked.
void ZBWiiMiiManager::ResetDeviceTextures(FGraphicsDevice* device) const {
    if (!device) return;
    for (uint32_t stage = 0; stage < 8; stage++) device->SetTexture(stage, nullptr, 0);
}

int32_t ZBWiiMiiManager::CreateIcon(void** buffer, int32_t width, int32_t height, int32_t index, int32_t source) {
    if (!buffer) return 0;
    if (source == SOURCE_ICONS) {
        // The texture is lent without adding a reference, so it lasts only as long as the
        // manager's own. Width and height play no part for these icons.
        if (index < 0 || index >= m_Icons.GetCount()) return 0;
        *buffer = m_Icons[index].Texture;
        return 1;
    }
    RFLIconSetting setting;
    setting.width = uint16_t(width);
    setting.height = uint16_t(height);
    setting.bgType = 1;
    setting.bgColor = RFLColor{240, 0, 0, 0};
    setting.drawXlu = 0;
    // An index outside 16 bits skips the library but still passes through the state reset below,
    // so there is one way out for every library face.
    const RFLErrcode code = index < 0 || index > 0xFFFF
                                ? RFL_ERR_BROKEN
                                : RFLMakeIcon(*buffer, GetRFLDataSource(source), nullptr, uint16_t(index), 0, &setting);
    // The library drew behind the device's back.
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    GXSetZScaleOffset(1.0f, 0.0f);
    if (FGraphicsDevice* device = GetDevice()) {
        device->SetCullMode(FGraphicsDevice::CULL_BACK);
        ResetDeviceTextures(device);
        device->SetCullMode(FGraphicsDevice::CULL_BACK);
    }
    return code == RFL_ERR_SUCCESS ? 1 : 0;
}

int32_t ZBWiiMiiManager::CreateModel(int32_t source, int32_t index) {
    // Own icons have no head.
    if (source == SOURCE_ICONS || index < 0 || index > 0xFFFF) return -1;
    // The buffer size depends on resolution and expressions alone, not on the face.
    const uint32_t size = RFLGetModelBufferSize(kModelResolution, kExpressionFlags);
    void* buffer = FtMalloc(size, L"ZBWiiMiiManager::CreateModel: ReadBuffer", FMEM_HEAP_DEFAULT, 32);
    if (!buffer) return -1;
    ModelRecord record;
    std::memset(&record, 0, sizeof record);
    RFLSetCoordinate(0x10000, 0xFF00);
    const RFLErrcode code = RFLInitCharModel(&record.Model, GetRFLDataSource(source), nullptr, uint16_t(index), buffer,
                                             kModelResolution, kExpressionFlags);
    FGraphicsDevice* device = GetDevice();
    // The state is put back before the result is checked, so a failed build leaves the device in
    // the same condition as a successful one.
    ResetDeviceTextures(device);
    if (device) device->SetCullMode(FGraphicsDevice::CULL_BACK);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_NEVER, 0);
    if (code != RFL_ERR_SUCCESS) {
        FtFree(buffer);
        return -1;
    }
    // From here the list owns the buffer. Entries are never removed singly, so the returned index
    // stays valid until Exit.
    record.Buffer = buffer;
    return m_Models.PushBack(record);
}

// The result is 0 whether or not something was drawn, so it cannot serve as a success check.
int32_t ZBWiiMiiManager::DrawModel(int32_t model, const FMatrix4& matrix) {
    if (model < 0 || model >= m_Models.GetCount()) return 0;
    FMatrix4 copy = matrix;
    RFLSetMtx(&m_Models[model].Model, copy.m);
    RFLDrawSetting setting;
    setting.lightEnable = 1;
    setting.lightMask = 1;
    setting.diffuseFn = 2;
    setting.attnFn = 2;
    setting.ambientColor = RFLColor{64, 64, 64, 255};
    setting.zCompLoc = 1;
    RFLLoadDrawSetting(&setting);
    // Opaque parts come first so that the translucent ones blend over them.
    RFLDrawOpa(&m_Models[model].Model);
    setting.zCompLoc = 0;
    // Changing the struct alone does not reach the library; it has to be loaded again before the
    // second pass.
    RFLLoadDrawSetting(&setting);
    RFLDrawXlu(&m_Models[model].Model);
    // ALWAYS joined by OR lets every pixel through whatever the second test says, so this has the
    // same effect as the GX_NEVER form in CreateModel.
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0);
    FGraphicsDevice* device = GetDevice();
    ResetDeviceTextures(device);
    if (device) device->SetCullMode(FGraphicsDevice::CULL_BACK);
    return 0;
}

// Source 1 becomes 0 and source 7 becomes 6; 0 and the icons' 9 give -1.
int32_t ZBWiiMiiManager::GetRFLDataSource(int32_t source) { return source >= 1 && source <= 8 ? source - 1 : -1; }
