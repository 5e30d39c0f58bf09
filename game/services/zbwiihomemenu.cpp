/*
 * Drives the platform's HBM library to run a menu over the frozen game that ends in one of its
 * callbacks. Init copies storage blobs into the buffers of one static record, which belongs to a
 * single manager at a time, and sets m_Prepared last; CreateMenu refuses without it. While the
 * menu is open, Tick feeds the static controller record and Render draws. When the library reports
 * an end, Tick runs the chosen callback and then DeleteMenu. Close the menu before Exit or another
 * Init, since both free the buffers the library was given.
 */
#include "game/services/zbwiihomemenu.h"

#include <cmath>
#include <cstring>

#include "engine/app/viewport.h"
#include "engine/core/blob.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/input/inputdevice.h"
#include "engine/render/graphicsdevice.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "platform/ax/ax.h"
#include "platform/gx/gx.h"
#include "platform/mtx/mtx.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"

FIMPLEMENT_CLASS(ZBWiiHomeMenu, FObject)

HBMDataInfo ZBWiiHomeMenu::m_grHbmInfo;
HBMControllerData ZBWiiHomeMenu::m_grHbmContData;
// Holds copies rather than the input device's own statuses: the kpad pointers given to the library
// aim into this array, so what they point at lasts between frames.
KPADStatus ZBWiiHomeMenu::m_grKpadLast[4];
ZBWiiHomeMenu* ZBWiiHomeMenu::ms_pRecordOwner = nullptr;

namespace zbwiihomemenu {

constexpr uint32_t kAlignment = 32;
constexpr uint16_t kReturnOn = 0x8000;
constexpr int32_t kRemoteChannels = 4;
// The storage and object of each resource, for the three layout languages.
const char* const kLayoutStorages[3] = {"hbmENG", "hbmFRA", "hbmSPA"};
const char* const kLayoutObjects[3] = {"homeBtn_ENG", "homeBtn_FRA", "homeBtn_SPA"};
const char* const kStorage = "HomeButtonMenu";
// The layout's entry is null because its name depends on the console's language; Init takes it
// from kLayoutObjects instead. The order must follow the RESOURCE enum, as must that of kTags.
const char* const kObjects[ZBWiiHomeMenu::RESOURCE_COUNT] = {nullptr, "SpeakerSe", "home", "config", "HomeButtonSe"};
const wchar_t* const kTags[4] = {L"ZBWiiHomeMenu::pHbmInfo.layoutBuf", L"ZBWiiHomeMenu::hHbmInfo.spkSeBuf",
                                 L"ZBWiiHomeMenu::hHbmInfo.msgBuf", L"ZBWiiHomeMenu::hHbmInfo.configBuf"};

// Rounds up to whole 32-byte units: 33 becomes (33 + 31) / 32 * 32 = 64, while 32 stays 32. 0
// stays 0, so CopyBlob handles an empty blob itself.
uint32_t RoundUp(uint32_t size) { return (size + kAlignment - 1) / kAlignment * kAlignment; }

// A block of the blob's size rounded up to 32 (at least 32) holding its
// bytes, the rest zero; null when memory is short.
void* CopyBlob(const FBlob* blob, const wchar_t* tag) {
    const uint32_t size = blob->GetSize();
    const uint32_t rounded = size ? RoundUp(size) : kAlignment;
    void* block = FtMalloc(rounded, tag, FMEM_HEAP_DEFAULT, kAlignment);
    if (!block) return nullptr;
    std::memset(block, 0, rounded);
    if (size) std::memcpy(block, blob->GetData(), size);
    return block;
}

}  // namespace zbwiihomemenu

ZBWiiHomeMenu::~ZBWiiHomeMenu() {
    FreeBuffers();
    ReleaseResources();
}

void ZBWiiHomeMenu::ReleaseResources() {
    for (FObject*& resource : m_apResources) {
        if (resource) resource->Release();
        resource = nullptr;
    }
}

// Can be called repeatedly, as freed pointers are cleared; a manager that does not own the record
// frees only its sound buffers. Clearing m_Prepared makes CreateMenu refuse until Init succeeds
// again.
void ZBWiiHomeMenu::FreeBuffers() {
    // The data record is shared: its buffers are freed by the manager that
    // made them.
    if (ms_pRecordOwner == this) {
        void* const buffers[5] = {m_grHbmInfo.layoutBuf, m_grHbmInfo.spkSeBuf, m_grHbmInfo.msgBuf,
                                  m_grHbmInfo.configBuf, m_grHbmInfo.mem};
        for (void* buffer : buffers) {
            if (buffer) FtFree(buffer);
        }
        std::memset(&m_grHbmInfo, 0, sizeof m_grHbmInfo);
        ms_pRecordOwner = nullptr;
    }
    if (m_pSoundData) FtFree(m_pSoundData);
    if (m_pSoundBuffer) FtFree(m_pSoundBuffer);
    m_pSoundData = nullptr;
    m_pSoundBuffer = nullptr;
    m_Prepared = 0;
}

int ZBWiiHomeMenu::Init(ZBWiiGame* game) {
    using namespace zbwiihomemenu;
    m_pGame = game;
    m_MenuOpen = 0;
    m_RefusalLogged = 0;
    // A second Init starts afresh; another manager's record is given up.
    if (ms_pRecordOwner && ms_pRecordOwner != this) ms_pRecordOwner->FreeBuffers();
    FreeBuffers();
    ReleaseResources();
    // Ownership is taken before the first allocation, so a failure further down leaves the partial
    // buffers to this manager's next FreeBuffers.
    ms_pRecordOwner = this;

    const uint8_t language = SCGetLanguage();
    const int pair = language == SC_LANGUAGE_FRENCH ? 1 : language == SC_LANGUAGE_SPANISH ? 2 : 0;
    const char* storages[RESOURCE_COUNT] = {kLayoutStorages[pair], kStorage, kStorage, kStorage, kStorage};
    const char* objects[RESOURCE_COUNT] = {kLayoutObjects[pair], kObjects[1], kObjects[2], kObjects[3], kObjects[4]};
    for (int i = 0; i < RESOURCE_COUNT; i++) {
        m_apResources[i] = FStorage::StaticLoadObject(storages[i], objects[i], uint32_t(-1), 0);
    }

    // Cleared only after FreeBuffers: the record holds the only pointers to its buffers, and
    // wiping them first would lose that memory.
    std::memset(&m_grHbmInfo, 0, sizeof m_grHbmInfo);
    std::memset(&m_grHbmContData, 0, sizeof m_grHbmContData);
    m_grHbmInfo.region = language == SC_LANGUAGE_FRENCH    ? HBM_LANG_FRENCH
                         : language == SC_LANGUAGE_SPANISH ? HBM_LANG_SPANISH
                                                           : HBM_LANG_ENGLISH;

    // The resource as a blob, or null with the error logged.
    auto blobOf = [&](int i) -> const FBlob* {
        FObject* object = m_apResources[i];
        if (object && object->IsKindOf(FBlob::StaticGetClass())) return static_cast<const FBlob*>(object);
        FtLogf(FTextDevice::FORMAT_ERROR, L"HOME menu: the storage \"%hs\" %ls \"%hs\".\n", storages[i],
               object ? L"does not hold a blob named" : L"lacks", objects[i]);
        return nullptr;
    };
    auto noMemory = [](const wchar_t* tag) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"HOME menu: no memory for %ls.\n", tag);
        return 0;
    };

    void** const buffers[4] = {&m_grHbmInfo.layoutBuf, &m_grHbmInfo.spkSeBuf, &m_grHbmInfo.msgBuf,
                               &m_grHbmInfo.configBuf};
    for (int i = RESOURCE_LAYOUT; i <= RESOURCE_CONFIG; i++) {
        const FBlob* blob = blobOf(i);
        if (!blob) return 0;
        *buffers[i] = CopyBlob(blob, kTags[i]);
        if (!*buffers[i]) return noMemory(kTags[i]);
        // The layout size is the blob's exact one, the config size that of the rounded block:
        // blobs of 40 bytes would give 40 and 64.
        if (i == RESOURCE_LAYOUT) m_grHbmInfo.layoutBufSize = blob->GetSize();
        if (i == RESOURCE_CONFIG) m_grHbmInfo.configBufSize = RoundUp(blob->GetSize());
        // The copy is complete, so the blob can go at once. After an early return the blobs not
        // yet copied stay held until ReleaseResources.
        m_apResources[i]->Release();
        m_apResources[i] = nullptr;
    }

    m_grHbmInfo.soundCallback = nullptr;
    m_grHbmInfo.word24 = 1;
    m_grHbmInfo.word32 = 0;
    m_grHbmInfo.word36 = 0;
    // WIDE_ADJUST equals 416 / 304, the ratio of the two half widths in StaticProjection, so a
    // change to one needs the other.
    m_grHbmInfo.adjustX = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? WIDE_ADJUST : 1.0f;
    m_grHbmInfo.adjustY = 1.0f;
    // A PAL console shows 50 frames a second instead of 60, so each frame counts as 60 / 50 = 1.2
    // steps.
    m_grHbmInfo.frameDelta = VIGetTvFormat() == VI_PAL ? PAL_FRAME_STEP : 1.0f;
    m_grHbmInfo.mem = FtMalloc(WORK_MEMORY_SIZE, L"ZBWiiHomeMenu::hHbmInfo.mem", FMEM_HEAP_DEFAULT, kAlignment);
    if (!m_grHbmInfo.mem) return noMemory(L"ZBWiiHomeMenu::hHbmInfo.mem");
    m_grHbmInfo.memSize = WORK_MEMORY_SIZE;
    m_grHbmInfo.allocator = nullptr;

    for (HBMKPadData& entry : m_grHbmContData.wiiCon) {
        entry.kpad = nullptr;
        entry.posX = 0.0f;
        entry.posY = 0.0f;
        entry.useDevice = 0;
    }
    std::memset(m_grKpadLast, 0, sizeof m_grKpadLast);

    const FBlob* sound = blobOf(RESOURCE_SOUND);
    if (!sound) return 0;
    m_pSoundData = CopyBlob(sound, L"ZBWiiHomeMenu::m_pSoundData");
    if (!m_pSoundData) return noMemory(L"ZBWiiHomeMenu::m_pSoundData");
    m_apResources[RESOURCE_SOUND]->Release();
    m_apResources[RESOURCE_SOUND] = nullptr;

    m_pSoundBuffer = FtMalloc(SOUND_BUFFER_SIZE, L"ZBWiiHomeMenu::m_pSoundBuffer", FMEM_HEAP_DEFAULT, kAlignment);
    if (!m_pSoundBuffer) return noMemory(L"ZBWiiHomeMenu::m_pSoundBuffer");
    std::memset(m_pSoundBuffer, 0, SOUND_BUFFER_SIZE);

    m_Prepared = 1;
    FtLogf(FTextDevice::FORMAT_DEFAULT, L"ZBWiiHomeMenu::Init\n");
    return 1;
}

// With the game forgotten, DeleteMenu would find no viewport and could not bring the devices out
// of their system-menu state, so it has to run first.
void ZBWiiHomeMenu::Exit() {
    m_pGame = nullptr;
    FreeBuffers();
}

void ZBWiiHomeMenu::CreateMenu() {
    using namespace zbwiihomemenu;
    // Half-prepared buffers would give the library a record with holes: the
    // menu stays shut and the game runs on.
    if (!m_Prepared) {
        if (!m_RefusalLogged) {
            m_RefusalLogged = 1;
            FtLogf(FTextDevice::FORMAT_ERROR, L"HOME menu: its data was not prepared; the menu does not open.\n");
        }
        return;
    }
    // What could work beside the menu is halted before the library starts: loader threads first,
    // then the devices, then the sounds. DeleteMenu shuts the library down first and resumes the
    // loader threads last.
    if (FObjectLoader* loader = FtGetObjectLoader()) {
        for (int i = 0; i < loader->GetThreadCount(); i++) loader->SuspendThread(i);
    }
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    if (viewport) {
        if (FInputDevice* input = viewport->GetInputDevice()) input->EnterSystemMenu();
        if (FSoundDevice* sound = viewport->GetSoundDevice()) sound->EnterSystemMenu();
        if (FGraphicsDevice* graphics = viewport->GetGraphicsDevice()) graphics->EnterSystemMenu();
        if (FSoundDevice* sound = viewport->GetSoundDevice()) sound->PauseAllSounds();
    }
    AXSetAuxAReturnVolume(0);
    AXSetAuxBReturnVolume(0);
    AXSetAuxCReturnVolume(0);
    HBMCreate(&m_grHbmInfo);
    HBMCreateSound(m_pSoundData, m_pSoundBuffer, SOUND_BUFFER_SIZE);
    HBMInit();
    HBMSetAdjustFlag(1);
    m_MenuOpen = 1;
}

void ZBWiiHomeMenu::Tick(float, uint32_t) {
    using namespace zbwiihomemenu;
    FUserManager* users = FtGetUserManager();
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FInputDevice* input = viewport ? viewport->GetInputDevice() : nullptr;
    for (int u = 0; users && u < users->GetUserCount(); u++) {
        FUser* user = users->GetUser(u);
        if (!user) continue;
        const FTArray<int32_t>& ids = user->GetDeviceIds();
        for (int d = 0; d < ids.GetCount(); d++) {
            const int32_t channel = ids[d];
            // A user's device ids may lie outside the remotes' range; only 0 to 3 are valid
            // indices into m_grKpadLast.
            if (channel < 0 || channel >= kRemoteChannels) continue;
            HBMKPadData& entry = m_grHbmContData.wiiCon[channel];
            // A user not yet playing passes no status; its positions stay.
            if (user->GetUserState() < 2) {
                entry.kpad = nullptr;
                continue;
            }
            const KPADStatus* status = input ? static_cast<const KPADStatus*>(input->GetDeviceStatus(channel)) : nullptr;
            if (!status) {
                entry.kpad = nullptr;
                continue;
            }
            m_grKpadLast[channel] = *status;
            entry.kpad = &m_grKpadLast[channel];
            entry.posX = m_grKpadLast[channel].pos.x;
            entry.posY = m_grKpadLast[channel].pos.y;
            entry.useDevice = 0;
        }
    }
    HBMUpdateSound();
    // A negative result means the menu is still running; anything else goes on to the choice and
    // to DeleteMenu, so those are reached only when it has ended.
    if (HBMCalc(&m_grHbmContData) < 0) return;
    switch (HBMGetSelectBtnNum()) {
        case HBM_SELECT_BTN1:
            // The flag drops before the callback, so game code called from it sees the menu as
            // closed, although DeleteMenu has not yet run and the devices and loader threads are
            // still halted.
            m_MenuOpen = 0;
            ZBWiiGame::ReturnToMenuCallback();
            break;
        case HBM_SELECT_BTN2:
            m_MenuOpen = 0;
            // One button code serves both ends: the reason kept by StartBlackOut picks the
            // power-off when it is 1, and the reset otherwise.
            if (m_BlackOutReason) {
                ZBWiiGame::PowerCallback();
            } else {
                ZBWiiGame::ResetCallback();
            }
            break;
        default:
            break;
    }
    DeleteMenu();
}

void ZBWiiHomeMenu::DeleteMenu() {
    using namespace zbwiihomemenu;
    HBMDeleteSound();
    HBMDelete();
    AXSetAuxAReturnVolume(kReturnOn);
    AXSetAuxBReturnVolume(kReturnOn);
    AXSetAuxCReturnVolume(kReturnOn);
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    if (viewport) {
        if (FInputDevice* input = viewport->GetInputDevice()) input->LeaveSystemMenu();
        if (FSoundDevice* sound = viewport->GetSoundDevice()) sound->LeaveSystemMenu();
        if (FGraphicsDevice* graphics = viewport->GetGraphicsDevice()) graphics->LeaveSystemMenu();
        if (FSoundDevice* sound = viewport->GetSoundDevice()) sound->ResumeAllSounds();
    }
    // CreateMenu suspended each thread once, so one ResumeThread each balances it; the two methods
    // must stay paired.
    if (FObjectLoader* loader = FtGetObjectLoader()) {
        for (int i = 0; i < loader->GetThreadCount(); i++) loader->ResumeThread(i);
    }
    m_MenuOpen = 0;
}

// Scales fixed menu extents by the video size. For a 4:3 console that is not PAL, with 640 x 480
// video, sx = 640 / 670 = 0.955 and sy = 480 / 456 = 1.053, giving top 240, bottom -240, left
// about -290.4 and right about 290.4. The origin is thus in the middle of the picture.
ZBWiiHomeMenu::Projection ZBWiiHomeMenu::StaticProjection(bool wide, bool pal, float videoWidth, float videoHeight) {
    const float w = wide ? (pal ? 682.0f : 686.0f) : (pal ? 666.0f : 670.0f);
    const float h = pal ? 542.0f : 456.0f;
    const float x = wide ? 416.0f : 304.0f;
    const float sx = videoWidth / w, sy = videoHeight / h;
    return Projection{228.0f * sy, -228.0f * sy, -x * sx, x * sx};
}

void ZBWiiHomeMenu::Render() {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    const GXRenderModeObj* mode = viewport ? static_cast<const GXRenderModeObj*>(viewport->GetDeviceDataPtr()) : nullptr;
    if (!mode) return;
    GXSetColorUpdate(GX_TRUE);
    GXSetDispCopySrc(0, 0, mode->FbWidth, mode->EfbHeight);
    const float yScale = GXGetYScaleFactor(mode->EfbHeight, mode->XfbHeight);
    GXSetDispCopyDst(mode->FbWidth, uint16_t(GXSetDispCopyYScale(yScale)));
    if (FGraphicsDevice* graphics = viewport->GetGraphicsDevice()) {
        FGraphicsDevice::Viewport rect = {0, 0, mode->FbWidth, mode->EfbHeight, 0.0f, 1.0f};
        graphics->SetViewport(rect);
    }
    GXSetScissor(0, 0, mode->FbWidth, mode->EfbHeight);
    const Projection p = StaticProjection(SCGetAspectRatio() == SC_ASPECT_RATIO_16x9, VIGetTvFormat() == VI_PAL,
                                          float(mode->ViWidth), float(mode->ViHeight));
    Mtx44 ortho;
    C_MTXOrtho(ortho, p.Top, p.Bottom, p.Left, p.Right, 0.0f, 500.0f);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    HBMDraw();
    // The library drew behind the device's back: what the device expects.
    if (FGraphicsDevice* graphics = viewport->GetGraphicsDevice()) {
        for (uint32_t stage = 0; stage < 8; stage++) graphics->SetTexture(stage, nullptr, 0);
        graphics->SetCullMode(FGraphicsDevice::CULL_BACK);
    }
    // Both tests pass and are joined by OR, so no pixel is rejected by its alpha, whatever the
    // library left set. The call goes straight to GX, past the device.
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0);
}

// The reason is stored before the library starts, for Tick to read at the end. From the ninth on,
// black-outs are counted but not stored, and GetBlackOut answers -1 for them.
void ZBWiiHomeMenu::StartBlackOut(int powerOff) {
    m_BlackOutReason = powerOff ? 1 : 0;
    if (m_BlackOutCount < 8) m_BlackOuts[m_BlackOutCount] = m_BlackOutReason;
    m_BlackOutCount++;
    HBMStartBlackOut();
}
