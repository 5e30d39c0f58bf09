/*
 * Runs the console's software keyboard and reports the entered text through a close event. Init
 * queues the layout and font; EventJobDone builds the library objects on top of them and publishes
 * the finished front end in the atomic m_pFrontEnd. Open then starts the keyboard, Tick feeds it
 * the remotes' input, Render draws it, and the observer's onOK and onCancel raise the event. While
 * m_pFrontEnd is null, Open only notes a pending cancel, which the next Tick raises. TearDown
 * takes down a complete or partial build.
 */
#include "game/services/zbwiiskmanager.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/app/viewport.h"
#include "engine/core/blob.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/input/inputdevice.h"
#include "engine/render/graphicsdevice.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/memmanagerwii.h"
#include "engine/system/objectloader.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "platform/gx/gx.h"
#include "platform/mem/mem.h"
#include "platform/sc/sc.h"

FIMPLEMENT_CLASS(ZBWiiSKManager, FObject)

int32_t ZBWiiSKManager::EventIDCloseEvent = -1;
// One status per remote channel, 0 to 3, shared by all instances. Tick overwrites an entry only
// with a status whose position is finite.
KPADStatus ZBWiiSKManager::m_grKpadLast[4];

namespace zbwiiskmanager {

// The position the library takes for a remote that reports an error: far
// outside every key.
constexpr float kErrorPosition = 3.4028235e38f;

// The engine memory manager's allocator record: the second memory area's on
// the console's manager, else one that hands the blocks to the engine's own
// allocation calls.
void* HostAlloc(MEMAllocator*, size_t size) {
    return FtMalloc(static_cast<unsigned long>(size), L"ZBWiiSKManager::Layout", FMEM_HEAP_DEFAULT, 32);
}
void HostFree(MEMAllocator*, void* block) { FtFree(block); }

MEMAllocator* PlatformAllocator() {
    // The type of the running memory manager decides which allocator is used.
    if (FMemManagerWii* wii = dynamic_cast<FMemManagerWii*>(FtGetMemManager())) return wii->GetMEM2Allocator();
    // The record is static because its address outlives this call: it is stored in
    // Layout::mspAllocator and needed again when the front end is freed.
    static MEMAllocator host = [] {
        MEMAllocator record;
        record.alloc = &HostAlloc;
        record.free = &HostFree;
        record.alignment = 32;
        return record;
    }();
    return &host;
}

// One infinite or NaN coordinate is enough to reject the whole status.
bool Finite(const KPADStatus& status) { return std::isfinite(status.pos.x) && std::isfinite(status.pos.y); }

}  // namespace zbwiiskmanager

float ZBWiiSKManager::GetFramebufferWidth() {
    return SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? FRAMEBUFFER_WIDTH_16x9 : FRAMEBUFFER_WIDTH_4x3;
}

ZBWiiSKManager::ZBWiiSKManager() : CloseEventHandlers(FMEM_HEAP_DEFAULT) {
    CloseEventHandlers.SetGrow(8);
    // The observer reaches the front end through this pointer, so it is set before any front end
    // can be created with it.
    m_Observer.m_pManager = this;
    RegisterEventOnce(EventIDCloseEvent, ms_pClass, "CloseEvent", CloseEventHandlers, ROUTING_BUBBLE);
    // Zeroed entries mean a centred pointer, no buttons and no error until a first status arrives.
    std::memset(m_grKpadLast, 0, sizeof m_grKpadLast);
}

ZBWiiSKManager::~ZBWiiSKManager() { TearDown(); }

// The result is 1 even when nothing could be queued. The front end then stays null, and opening
// the keyboard ends in a cancel.
int ZBWiiSKManager::Init(ZBWiiGame* game) {
    m_pGame = game;
    FObjectLoader* loader = FtGetObjectLoader();
    if (!loader) return 1;
    FObjectLoader::Job* job = loader->CreateJob((GetFlags() & 0x10) ? 0u : uint32_t(FObjectLoader::JOB_BACKGROUND));
    if (!job) return 1;
    job->SetOuter(this);
    job->LoadResource("SoftwareKeyboard", "sofkeybd", reinterpret_cast<FObject**>(&m_pLayoutResource));
    job->LoadResource("SoftwareKeyboard", "wbf1", reinterpret_cast<FObject**>(&m_pFontResource));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiSKManager::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiSKManager::EventJobDone(FObject*, void*) {
    // A repeated callback must not build a second front end over the one in use.
    if (m_pFrontEnd.load()) return;
    // Both resources are blobs: anything else is as good as missing.
    const bool layout = m_pLayoutResource && m_pLayoutResource->IsKindOf(FBlob::StaticGetClass());
    const bool font = m_pFontResource && m_pFontResource->IsKindOf(FBlob::StaticGetClass());
    // A missing resource leaves the keyboard unbuilt: it cancels every input.
    if (!layout || !font) return;

    void* memory = FtMalloc(sizeof(nw4r::lyt::ArcResourceLink), L"BuildResourceAccessor:ArcResourceLink", 2, 32);
    if (!memory) return;
    std::memset(memory, 0, sizeof(nw4r::lyt::ArcResourceLink));
    // Each object is stored in its member as soon as it exists, so TearDown can find it when a
    // later step fails.
    m_pArcLink = new (memory) nw4r::lyt::ArcResourceLink();
    memory = FtMalloc(sizeof(nw4r::lyt::MultiArcResourceAccessor), L"BuildResourceAccessor:MultiArcResourceAccessor", 2,
                      32);
    if (!memory) {
        TearDown();
        return;
    }
    std::memset(memory, 0, sizeof(nw4r::lyt::MultiArcResourceAccessor));
    nw4r::lyt::MultiArcResourceAccessor* accessor = new (memory) nw4r::lyt::MultiArcResourceAccessor();
    m_pAccessor = accessor;
    // From here built carries the outcome: each stage runs only if the one before succeeded, and
    // all failures meet in the single block further down.
    bool built = m_pArcLink->Set(m_pLayoutResource->GetData(), m_pLayoutResource->GetSize(), "arc");
    if (built) accessor->Attach(m_pArcLink);

    if (built) {
        memory = FtMalloc(sizeof(nw4r::ut::ArchiveFont), L"ZBWiiSKManager::ArchiveFont", FMEM_HEAP_DEFAULT, 32);
        m_pFont = memory ? new (memory) nw4r::ut::ArchiveFont() : nullptr;
        // Without a font object the size is 0, so no glyph buffer is allocated and the next test
        // fails. A non-null m_pGlyphBuffer therefore also proves that m_pFont exists.
        const uint32_t size =
            m_pFont ? nw4r::ut::ArchiveFont::GetRequireBufferSize(m_pFontResource->GetData(), m_pFontResource->GetSize(),
                                                                 nw4r::ut::ArchiveFont::LOAD_GLYPH_ALL)
                    : 0;
        m_pGlyphBuffer = size ? FtMalloc(size, L"ZBWiiSKManager::GlyphBuffer", 1, 32) : nullptr;
        built = m_pGlyphBuffer && m_pFont->Construct(m_pGlyphBuffer, size, m_pFontResource->GetData(),
                                                     m_pFontResource->GetSize(), nw4r::ut::ArchiveFont::LOAD_GLYPH_ALL);
    }
    if (built) {
        memory = FtMalloc(sizeof(nw4r::lyt::FontRefLink), L"ZBWiiSKManager::FontRefLink", FMEM_HEAP_DEFAULT, 32);
        m_pFontRefLink = memory ? new (memory) nw4r::lyt::FontRefLink() : nullptr;
        built = m_pFontRefLink != nullptr;
    }
    if (built) {
        // Layouts look the font up by this name, so the link is set and registered before the
        // front end is created.
        m_pFontRefLink->Set(textinput::FONT_NAME, m_pFont);
        // The font was constructed with all glyphs loaded into m_pGlyphBuffer, so its blob can go
        // now. The layout blob stays, because m_pArcLink was set on its data.
        FtSafeRelease(m_pFontResource);
        accessor->RegistFont(m_pFontRefLink);
    }

    textinput::extend::memo::Manager* frontEnd = nullptr;
    if (built) {
        MEMAllocator* allocator = zbwiiskmanager::PlatformAllocator();
        // This library-wide pointer is also used to free the front end, so it must not change
        // while one exists.
        nw4r::lyt::Layout::mspAllocator = allocator;
        memory = MEMAllocFromAllocator(allocator, sizeof(textinput::extend::memo::Manager));
        if (memory) {
            std::memset(memory, 0, sizeof(textinput::extend::memo::Manager));
            frontEnd = new (memory) textinput::extend::memo::Manager(allocator, accessor, &m_Observer);
            built = frontEnd->create();
        } else {
            built = false;
        }
    }
    if (!built) {
        // The library said why in its report line; the keyboard stays unbuilt
        // and cancels every input.
        if (frontEnd) {
            // The front end has not been published yet, so TearDown cannot see it. It is destroyed
            // here first, while the accessor and font it was given still exist.
            frontEnd->~Manager();
            MEMFreeToAllocator(nw4r::lyt::Layout::mspAllocator, frontEnd);
        }
        TearDown();
        return;
    }
    frontEnd->setDestination(1);
    frontEnd->setLanguage(1);
    frontEnd->configNormalWithoutLineFeed();
    frontEnd->setAspectRatio(SCGetAspectRatio() != SC_ASPECT_RATIO_16x9);
    // Publishing comes last: the other methods take a non-null pointer as a fully configured
    // keyboard, and the loader job may run in the background while they are called.
    m_pFrontEnd.store(frontEnd);
}

// Users go before what they use: the front end before accessor and font, the font before its glyph
// buffer, the archive link before the layout blob. Each pointer is tested and cleared, so the
// method works on a partial build and may run again, as it does when the destructor follows Exit.
void ZBWiiSKManager::TearDown() {
    // The exchange hides the front end from the other methods before it is destroyed and gives the
    // pointer to one caller only.
    if (textinput::extend::memo::Manager* frontEnd = m_pFrontEnd.exchange(nullptr)) {
        frontEnd->~Manager();
        MEMFreeToAllocator(nw4r::lyt::Layout::mspAllocator, frontEnd);
    }
    if (m_pAccessor) {
        // The accessor holds the registered link, so the link is taken out before either of them
        // is destroyed.
        if (m_pFontRefLink) m_pAccessor->UnregistFont(m_pFontRefLink);
        m_pAccessor->DetachAll();
        m_pAccessor->~MultiArcResourceAccessor();
        FtFree(m_pAccessor);
        m_pAccessor = nullptr;
    }
    if (m_pFont) {
        m_pFont->Destroy();
        m_pFont->~ArchiveFont();
        FtFree(m_pFont);
        m_pFont = nullptr;
    }
    if (m_pGlyphBuffer) {
        FtFree(m_pGlyphBuffer);
        m_pGlyphBuffer = nullptr;
    }
    if (m_pFontRefLink) {
        m_pFontRefLink->~FontRefLink();
        FtFree(m_pFontRefLink);
        m_pFontRefLink = nullptr;
    }
    if (m_pArcLink) {
        m_pArcLink->~ArcResourceLink();
        FtFree(m_pArcLink);
        m_pArcLink = nullptr;
    }
    FtSafeRelease(m_pFontResource);
    FtSafeRelease(m_pLayoutResource);
}

// An open keyboard is dropped without a close event, since both flags are cleared and Tick then
// returns at once.
void ZBWiiSKManager::Exit() {
    m_pGame = nullptr;
    m_KeyboardOpen = 0;
    m_CancelPending = 0;
    TearDown();
}

int32_t ZBWiiSKManager::GetStateType() const {
    textinput::extend::memo::Manager* frontEnd = m_pFrontEnd.load();
    return frontEnd ? frontEnd->getState()->getStateType() : textinput::STATE_IDLE;
}

void ZBWiiSKManager::Open() {
    textinput::extend::memo::Manager* frontEnd = m_pFrontEnd.load();
    // Text and state change only from idle, so a second Open while the keyboard is up keeps what
    // has been typed.
    if (frontEnd && frontEnd->getState()->getStateType() == textinput::STATE_IDLE) {
        frontEnd->setWCString(L"");
        frontEnd->changeState(1);
    }
    // The first Open clears the remembered text, as setWCString does on a built keyboard, so
    // SetText has to follow Open. A repeated Open before the Tick keeps the text given in between.
    if (!frontEnd) {
        // Nothing to type on: the next Tick cancels.
        if (!m_CancelPending) m_UnbuiltText.clear();
        m_CancelPending = 1;
    }
    m_KeyboardOpen = 1;
}

void ZBWiiSKManager::SetText(const wchar_t* text) {
    if (textinput::extend::memo::Manager* frontEnd = m_pFrontEnd.load()) {
        frontEnd->setWCString(text);
    } else {
        m_UnbuiltText = text ? text : L"";
    }
}

// Without a front end the limit is not remembered, so a call before the build is done has no
// effect.
void ZBWiiSKManager::LimitStringLength(int count) {
    if (textinput::extend::memo::Manager* frontEnd = m_pFrontEnd.load()) frontEnd->limitStringLength(count);
}

// The arguments live on the stack and the text belongs to the caller, so a handler that needs the
// text later has to copy it.
void ZBWiiSKManager::RaiseClose(const wchar_t* text, int32_t result) {
    CloseEventArgs arguments = {text, result};
    FObject* event = StaticGetObject(EventIDCloseEvent);
    if (event && event->IsKindOf(FEvent::StaticGetClass())) {
        HandleEvent(static_cast<FEvent*>(event), this, &arguments);
    }
}

void ZBWiiSKManager::Tick(float, uint32_t) {
    if (!m_KeyboardOpen) return;
    textinput::extend::memo::Manager* frontEnd = m_pFrontEnd.load();
    if (!frontEnd) {
        // No keyboard to type on: the asking screen sees a cancel of the text it gave.
        if (!m_CancelPending) return;
        // Flags and text are reset before the event is raised, so a handler that opens the
        // keyboard again does not have its request wiped on return. The local copy keeps the text
        // valid even if the handler calls SetText.
        m_KeyboardOpen = 0;
        m_CancelPending = 0;
        const std::wstring text = m_UnbuiltText;
        m_UnbuiltText.clear();
        RaiseClose(text.c_str(), RESULT_CANCELLED);
        return;
    }
    // Here the open flag of a built keyboard falls, once the front end is idle again. The close
    // event can thus arrive while the flag is still set.
    if (frontEnd->getState()->getStateType() == textinput::STATE_IDLE) {
        m_KeyboardOpen = 0;
        return;
    }
    FUserManager* users = FtGetUserManager();
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FInputDevice* input = viewport ? viewport->GetInputDevice() : nullptr;
    const float width = GetFramebufferWidth();
    // Missing users or input device skip the loop but not calc below, so the keyboard keeps
    // running without pointers.
    for (int u = 0; users && input && u < users->GetUserCount(); u++) {
        FUser* user = users->GetUser(u);
        if (!user || user->GetUserState() < FUser::STATE_REMOTE) continue;
        const FTArray<int32_t>& devices = user->GetDeviceIds();
        for (int d = 0; d < devices.GetCount(); d++) {
            const int32_t channel = devices[d];
            // The channel indexes m_grKpadLast, which has four entries.
            if (channel < 0 || channel > 3) continue;
            const KPADStatus* status = static_cast<const KPADStatus*>(input->GetDeviceStatus(channel));
            // A pointer the remote does not see (not finite here) keeps the last valid status in use.
            if (status && zbwiiskmanager::Finite(*status)) m_grKpadLast[channel] = *status;
            const KPADStatus& last = m_grKpadLast[channel];
            // Positions are measured from the centre: with a width of 640, pos.x 0.5 gives 160 and
            // pos.x 1 gives 320. The vertical axis is negated when passed on, so a positive pos.y
            // goes in as a negative y.
            float x = last.pos.x * width * 0.5f;
            float y = last.pos.y * FRAMEBUFFER_HEIGHT * 0.5f;
            if (last.wpad_err != 0) x = y = zbwiiskmanager::kErrorPosition;
            frontEnd->updateInput(channel, x, -y, last.trig, last.hold, last.release);
        }
    }
    // Runs once per Tick, after all channels have delivered their input.
    frontEnd->calc();
}

void ZBWiiSKManager::Render() {
    textinput::extend::memo::Manager* frontEnd = m_pFrontEnd.load();
    if (!m_KeyboardOpen || !frontEnd || frontEnd->getState()->getStateType() == textinput::STATE_IDLE) return;
    frontEnd->draw();
    // The library drew with the graphics layer behind the device's back:
    // the device's stages, culling and tests are set again.
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    // These GX calls do not need the device, so they take effect even when there is no viewport.
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_NEVER, 0);
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    if (FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr) device->LeaveSystemMenu();
}

// Sound requests from the library are ignored.
void ZBWiiSKManager::ZBWiiEventObserver::onSE(int) {}

// The event comes before the state change, while the front end still holds the confirmed text.
// Handlers must not call Exit, because frontEnd is used again after they return.
void ZBWiiSKManager::ZBWiiEventObserver::onOK() {
    textinput::extend::memo::Manager* frontEnd = m_pManager ? m_pManager->m_pFrontEnd.load() : nullptr;
    if (!frontEnd) return;
    m_pManager->RaiseClose(frontEnd->getWCString(), RESULT_CONFIRMED);
    frontEnd->changeState(1);
}

// The typed text is passed on here too, so handlers have to tell a cancel by the result and not by
// an empty text.
void ZBWiiSKManager::ZBWiiEventObserver::onCancel() {
    textinput::extend::memo::Manager* frontEnd = m_pManager ? m_pManager->m_pFrontEnd.load() : nullptr;
    if (!frontEnd) return;
    m_pManager->RaiseClose(frontEnd->getWCString(), RESULT_CANCELLED);
    frontEnd->changeState(1);
}
