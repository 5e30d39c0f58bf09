/*
 * Drives a screen that pages through messages from friends, one level per page, and lets the
 * player store or delete the level shown. Work moves through m_InboxState: InitParameter asks for
 * the id list if there is none, Tick starts reading the current message, the job handlers fetch
 * the message and then its sender, and PreDraw builds the page and returns the state to idle.
 * Until EventJobDone has found the layout and set m_BuildFlag, none of this advances. m_Current
 * holds the level on show, which Store and DeleteMessageYes act on.
 */
#include "game/services/zbwiiuicontextinbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/app/application.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/graphics/texture.h"
#include "engine/system/memmanager.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/imagebrush.h"
#include "engine/ui/label.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelbin.h"
#include "game/services/zbwiic24dialogs.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextInbox, ZBWiiUIContext)

uint64_t ZBWiiUIContextInbox::ms_Time = 0;

namespace zbwiiuicontextinbox {
using Screen = ZBWiiUIContextInbox;
using Parts = ZBWiiUIContextMessageParts;
using Manager = ZBWiiC24Manager;
namespace Dialogs = ZBWiiC24Dialogs;
constexpr const char* kStorage = "UIEditor";
constexpr uint32_t kScreenShelf = 7;
constexpr uint32_t kScreenToolTip = 59;
constexpr uint32_t kPageFormat = 0x102;
constexpr uint32_t kMessageFormat = 0x302;
constexpr int kSmallFont = 0;
constexpr int kLargeFont = 2;
// The progress value whose bits mark slots filled with large friends' levels, and its award.
constexpr unsigned int kCollectedValue = 3;
constexpr int kCollectedAward = 4;
// A message id with this value is treated in ReceiveMessages like id 0: the message cannot be
// shown and leaves the list.
constexpr uint32_t kRejected = 0xFFFFFFFFu;

using N = ZBWiiScreenName;
// The layout's names (in "UIEditor"), then the sprite set and its cells (in "UI").
enum NAME {
    // The enumerators index kNames, so both must keep the same order. NAME_SPRITES must stay last
    // here and name the first entry of the "UI" part, because the tables below split the array at
    // that point.
    NAME_PANEL,
    NAME_BOX,
    NAME_SAVE_PANEL,
    NAME_SAVE,
    NAME_DELETE_PANEL,
    NAME_DELETE,
    NAME_CANCEL_PANEL,
    NAME_CANCEL,
    NAME_LEFT,
    NAME_RIGHT,
    NAME_THUMBNAIL,
    NAME_PAGE_LABEL,
    NAME_MESSAGE_LABEL,
    NAME_ICON_LABEL,
    NAME_SPRITES,
};
// Find takes both the name and the class from here, and EventJobDone checks the whole array before
// it touches the layout. An element the build depends on therefore needs an entry.
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "InboxCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "InboxBoxCanvasPanel", "FCanvasPanel", "InboxCanvasPanel"},
    {N::KIND_ELEMENT, "SaveCanvasPanel", "FCanvasPanel", "InboxBoxCanvasPanel"},
    {N::KIND_ELEMENT, "SaveButton", "FButton", "SaveCanvasPanel"},
    {N::KIND_ELEMENT, "DeleteCanvasPanel", "FCanvasPanel", "InboxBoxCanvasPanel"},
    {N::KIND_ELEMENT, "DeleteButton", "FButton", "DeleteCanvasPanel"},
    {N::KIND_ELEMENT, "CancelCanvasPanel", "FCanvasPanel", "InboxBoxCanvasPanel"},
    {N::KIND_ELEMENT, "CancelButton", "FButton", "CancelCanvasPanel"},
    {N::KIND_ELEMENT, "ArrowLeftButton", "FButton", "InboxBoxCanvasPanel"},
    {N::KIND_ELEMENT, "ArrowRightButton", "FButton", "InboxBoxCanvasPanel"},
    {N::KIND_ELEMENT, "ThumbnailLabel", "FLabel", "InboxBoxCanvasPanel"},
    {N::KIND_ELEMENT, "PageNumberLabel", "FLabel", "InboxBoxCanvasPanel"},
    {N::KIND_ELEMENT, "MessageLabel", "FLabel", "InboxBoxCanvasPanel"},
    {N::KIND_ELEMENT, "BoxIconLabel", "FLabel", "InboxBoxCanvasPanel"},
    {N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
    {N::KIND_CELL, "ListBox0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton2", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton3", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton4", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "Arrows0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "Arrows1", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogIcon3", nullptr, "UISpriteSet"},
};
constexpr int kCount = int(sizeof(kNames) / sizeof(kNames[0]));
// The count NAME_SPRITES is 14, so this table covers entries 0 to 13, the panels, buttons and
// labels.
const ZBWiiScreenNames kTable = {"ZBWiiUIContextInbox", kStorage, kNames, NAME_SPRITES};
// Starts at entry 14 and runs to the end. With 23 names in all that leaves 9: the sprite set and
// its 8 cells.
const ZBWiiScreenNames kCellTable = {"ZBWiiUIContextInbox", "UI", kNames + NAME_SPRITES, kCount - NAME_SPRITES};
// Init loads these in order into m_pTexts, which is then read by the TEXT_ enumerators, so a text
// added or moved here must match its enumerator.
const ZBWiiScreenName kTexts[Screen::TEXT_COUNT] = {
    {N::KIND_TEXT, "UIInboxDeleteText", "FText", nullptr},
    {N::KIND_TEXT, "UIInboxInProgressText", "FText", nullptr},
    {N::KIND_TEXT, "UIInboxFullText", "FText", nullptr},
    {N::KIND_TEXT, "UIInboxLoadingText", "FText", nullptr},
    {N::KIND_TEXT, "UIInboxEmptyText", "FText", nullptr},
};
const ZBWiiScreenNames kTextTable = {"ZBWiiUIContextInbox", "Intro", kTexts, Screen::TEXT_COUNT};

// A white sprite brush of the cell as the element's background.
void SetSprite(FUIElement* element, FSpriteSet* sprites, const char* cell) {
    if (!element || !sprites) return;
    FSpriteBrush* brush =
        new (element, FName::NONE, FName::NONE, 0) FSpriteBrush(sprites, FName(cell), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
    if (!brush) return;
    // Controls and panels are tried separately because the background setter is reached through
    // either class. An element that is neither simply gets no brush.
    if (FControl* control = FtCast<FControl>(element)) control->SetBackgroundBrush(brush);
    if (FPanel* panel = FtCast<FPanel>(element)) panel->SetBackgroundBrush(brush);
    // Gives up the reference held since creation, so the brush lives on only through the element
    // that took it.
    brush->Release();
}

using ZBWiiC24Dialogs::SetLabelText;
using ZBWiiC24Dialogs::SetShown;

// Returns null for a null parent, a missing child or a child of the wrong class. Lookups can thus
// be chained, as when a missing box makes each panel under it null too, and the cast at the call
// site gets the class it expects.
FUIElement* Find(FUIElement* within, int name) {
    FUIElement* found = within ? within->FindChild(FName(kNames[name].Name)) : nullptr;
    FClass* wanted = FClass::StaticFindClass(kNames[name].ClassName);
    return found && wanted && found->IsKindOf(wanted) ? found : nullptr;
}

// Takes the button by position, not by name: it must be child 0 of its frame panel. A label or
// image placed ahead of it in the layout would make this return null and the build check fail.
FButton* FirstButton(FUIElement* panel) {
    return panel && panel->GetChildCount() > 0 ? FtCast<FButton>(panel->GetChild(0)) : nullptr;
}

// Level data is big-endian, so the bytes are put together by hand, whatever the byte order of the
// machine. The bytes 00 00 01 2C give 300.
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Big16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// Returns null for empty input as well as for a failed allocation, so callers must set the stored
// size from the result and not from the source.
uint8_t* CopyBlock(const uint8_t* data, uint32_t size, const wchar_t* tag) {
    if (!data || size == 0) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(FtMalloc(size, tag, 1, 1));
    if (block) std::memcpy(block, data, size);
    return block;
}
}  // namespace zbwiiuicontextinbox

const ZBWiiScreenNames& ZBWiiUIContextInbox::StaticGetNames() { return zbwiiuicontextinbox::kTable; }
const ZBWiiScreenNames& ZBWiiUIContextInbox::StaticGetCellNames() { return zbwiiuicontextinbox::kCellTable; }
const ZBWiiScreenNames& ZBWiiUIContextInbox::StaticGetTextNames() { return zbwiiuicontextinbox::kTextTable; }

ZBWiiUIContextInbox::ZBWiiUIContextInbox(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_InboxState(INBOX_IDLE),
      m_pSpriteSet(nullptr),
      m_pPageNumberLabel(nullptr),
      m_pMessageLabel(nullptr),
      m_pThumbnailLabel(nullptr),
      m_pBoxIconLabel(nullptr),
      m_pArrowLeftButton(nullptr),
      m_pArrowRightButton(nullptr),
      m_pSaveButton(nullptr),
      m_pDeleteButton(nullptr),
      m_pCancelButton(nullptr),
      m_pTexts{},
      m_SenderName{},
      m_CurrentIndex(0),
      m_MessageCount(0),
      m_PartCount(0),
      m_BuildFlag(0),
      m_pLoadedPanel(nullptr) {
    m_MessageIds.reserve(8);
}

ZBWiiUIContextInbox::~ZBWiiUIContextInbox() { ReleaseAll(); }

// Runs from Exit and again from the destructor, so the second pass depends on the pointers being
// null after the first.
void ZBWiiUIContextInbox::ReleaseAll() {
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pPageNumberLabel);
    FtSafeRelease(m_pMessageLabel);
    FtSafeRelease(m_pThumbnailLabel);
    FtSafeRelease(m_pBoxIconLabel);
    FtSafeRelease(m_pArrowLeftButton);
    FtSafeRelease(m_pArrowRightButton);
    FtSafeRelease(m_pSaveButton);
    FtSafeRelease(m_pDeleteButton);
    FtSafeRelease(m_pCancelButton);
    for (FText*& text : m_pTexts) FtSafeRelease(text);
    FtSafeRelease(m_pLoadedPanel);
    m_Current = ZBWiiC24Manager::MessageData();
}

std::wstring ZBWiiUIContextInbox::GetSenderName() const {
    return ZBWiiC24Dialogs::FromUnits(m_SenderName, kNameUnits);
}

// ---- what a friend's level brings -----------------------------------------------------------

ZBWiiUIContextInbox::LevelHeader ZBWiiUIContextInbox::StaticReadHeader(const uint8_t* data, uint32_t size) {
    using namespace zbwiiuicontextinbox;
    // This default header is the answer for bad input, and BuildPage still shows a page from it,
    // with the sender's name and no level name.
    LevelHeader header;
    // The header: version, reserved, settings, reserved (u32 each), the part
    // count and the type list's offset (u16 each), the unpacked text length
    // (u32); the packed texts from byte 24 up to the type list.
    if (!data || size < kHeaderBytes) return header;
    const uint16_t parts = Big16(data + 16);
    const uint32_t typeList = Big16(data + 18);
    const uint32_t unpacked = Big32(data + 20);
    // The type list has to begin after the fixed header and inside the data, or the subtraction
    // below would wrap and the copy would run past the end. The claimed text length is capped
    // before anything is unpacked to it.
    if (typeList < kHeaderBytes || typeList > size || unpacked > ZBWiiLevelBIN::MAX_TEXT_SIZE) return header;
    // Set before the texts are handled, so a level without texts, or with texts that fail to
    // unpack, still reports its part count to Store.
    header.PartCount = parts;
    if (unpacked == 0) return header;
    // The texts fill the gap between header and type list. With the 24 byte header and a type list
    // at 200, 176 bytes are packed text; with a type list at 24 the gap is empty and no copy is
    // made.
    const uint32_t packedSize = typeList - kHeaderBytes;
    uint8_t* packed = packedSize ? static_cast<uint8_t*>(FtMalloc(packedSize, L"LoadedPackData", 1, 1)) : nullptr;
    if (packed) std::memcpy(packed, data + kHeaderBytes, packedSize);
    FText* name = nullptr;
    FText* desc = nullptr;
    // ExtractDataTo frees the packed copy.
    if (ZBWiiLevelBIN::ExtractDataTo(&name, &desc, packed, int(packedSize), int(unpacked)) && name) {
        header.Name = static_cast<const wchar_t*>(*name);
    }
    // Both texts are released whatever the outcome, since extraction may have made one of them
    // without the other. The name has already been copied into the header.
    FtSafeRelease(name);
    FtSafeRelease(desc);
    return header;
}

// Returns a texture the caller must release, or null if the data is not exactly one thumbnail or a
// step fails.
FTexture* ZBWiiUIContextInbox::StaticMakeThumbnail(const uint8_t* data, uint32_t size) {
    if (!data || size != kThumbnailBytes) return nullptr;
    FTexture* texture = new (nullptr, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FTexture();
    // The block size is compared before the copy so that kThumbnailBytes is known to fit the pixel
    // memory exactly.
    if (texture && texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_DXT1, kThumbnailSide, kThumbnailSide, 0, 1, 0) &&
        texture->GetBlockSize() == kThumbnailBytes) {
        std::memcpy(texture->GetPixelData(), data, kThumbnailBytes);
        // The data arrives as DXT1 and is converted after the copy. The format is read back
        // because that is how a failed conversion shows; such a texture is dropped.
        texture->SetFormat(FTexture::FORMAT_A8R8G8B8);
        if (texture->GetFormat() == FTexture::FORMAT_A8R8G8B8) return texture;
    }
    FtSafeRelease(texture);
    return nullptr;
}

// ---- loading and the build ------------------------------------------------------------------

int ZBWiiUIContextInbox::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextinbox;
    ZBWiiUIContext::Init(game);
    const char* texts[TEXT_COUNT];
    for (int t = 0; t < TEXT_COUNT; t++) texts[t] = kTexts[t].Name;
    // The result comes through EventJobDone, so a return value of 1 does not mean the screen is
    // ready. m_BuildFlag says that.
    Dialogs::Load(this, "Inbox", &m_pLoadedPanel, &m_pSpriteSet, texts, m_pTexts, TEXT_COUNT,
                  static_cast<HANDLER>(&ZBWiiUIContextInbox::EventJobDone));
    return 1;
}

void ZBWiiUIContextInbox::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextinbox;
    Dialogs::KeepLoaded(this, &m_pLoadedPanel, &m_pSpriteSet, m_pTexts, TEXT_COUNT);
    FUIElement* box = Find(m_pRootPanel, NAME_BOX);
    FUIElement* savePanel = Find(box, NAME_SAVE_PANEL);
    FUIElement* deletePanel = Find(box, NAME_DELETE_PANEL);
    FUIElement* cancelPanel = Find(box, NAME_CANCEL_PANEL);
    const char* names[kCount];
    for (int i = 0; i < kCount; i++) names[i] = kNames[i].Name;
    // The lambda answers, for one name at a time, whether it was found. Buttons inside frames are
    // tested through FirstButton because that is how they are fetched below. If the check fails
    // the method returns with m_BuildFlag still 0, and Tick keeps the screen in its intro.
    const bool built = EndLoading(kStorage, names, kCount, [&](int i) -> bool {
        switch (kNames[i].Kind) {
            case N::KIND_OBJECT: return i == NAME_SPRITES ? m_pSpriteSet != nullptr : m_pRootPanel != nullptr;
            case N::KIND_CELL: return m_pSpriteSet && m_pSpriteSet->FindCell(FName(kNames[i].Name)) >= 0;
            default:
                switch (i) {
                    case NAME_BOX: return box != nullptr;
                    case NAME_SAVE: return FirstButton(savePanel) != nullptr;
                    case NAME_DELETE: return FirstButton(deletePanel) != nullptr;
                    case NAME_CANCEL: return FirstButton(cancelPanel) != nullptr;
                    default: return Find(box, i) != nullptr;
                }
        }
    });
    if (!built) return;

    m_pRootPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    m_pRootPanel->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    if (m_pGame) m_pRootPanel->RenderTransform = m_pGame->GetRenderTransform();
    const HANDLER click = static_cast<HANDLER>(&ZBWiiUIContextInbox::OnButtonClick);
    // Wires up one button: keeps a counted pointer, gives it its sprite and attaches the index by
    // which ButtonClick and ButtonMouseEnter later recognise it. A button without an index would
    // be drawn but its clicks would do nothing.
    auto dress = [&](FButton*& slot, FButton* button, const char* cell, int32_t index) {
        FtReplaceCounted(slot, button);
        SetSprite(button, m_pSpriteSet, cell);
        ZBWiiUIElementData::StaticAttach(button, index);
        BindButtonEvents(button);
        button->AddEventHandler(FButtonBase::EventIDClick, this, click);
    };
    // The box, then its frames and buttons in order.
    SetSprite(savePanel, m_pSpriteSet, "DialogButton0");
    dress(m_pSaveButton, FirstButton(savePanel), "DialogButton4", INDEX_SAVE);
    SetSprite(deletePanel, m_pSpriteSet, "DialogButton0");
    dress(m_pDeleteButton, FirstButton(deletePanel), "DialogButton3", INDEX_DELETE);
    SetSprite(cancelPanel, m_pSpriteSet, "DialogButton0");
    dress(m_pCancelButton, FirstButton(cancelPanel), "DialogButton2", INDEX_CANCEL);
    dress(m_pArrowLeftButton, FtCast<FButton>(Find(box, NAME_LEFT)), "Arrows0", INDEX_LEFT);
    dress(m_pArrowRightButton, FtCast<FButton>(Find(box, NAME_RIGHT)), "Arrows1", INDEX_RIGHT);
    // The thumbnail hears the pointer only to pass it on.
    FtReplaceCounted(m_pThumbnailLabel, FtCast<FLabel>(Find(box, NAME_THUMBNAIL)));
    BindButtonEvents(m_pThumbnailLabel);
    FtReplaceCounted(m_pPageNumberLabel, FtCast<FLabel>(Find(box, NAME_PAGE_LABEL)));
    // No null test is needed from here on for the labels, since the check above looked each one up
    // with the same name and class.
    m_pPageNumberLabel->RaiseState(FUIElement::STATE_ENABLED);
    m_pPageNumberLabel->SetTextFormat(kPageFormat);
    m_pPageNumberLabel->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
    if (m_pGame && m_pGame->GetFont(kLargeFont)) m_pPageNumberLabel->SetFont(m_pGame->GetFont(kLargeFont));
    FtReplaceCounted(m_pMessageLabel, FtCast<FLabel>(Find(box, NAME_MESSAGE_LABEL)));
    m_pMessageLabel->SetTextFormat(kMessageFormat);
    m_pMessageLabel->TextColor = FColorVec4(0.0f, 0.0f, 0.0f, 1.0f);
    if (m_pGame && m_pGame->GetFont(kSmallFont)) m_pMessageLabel->SetFont(m_pGame->GetFont(kSmallFont));
    FtReplaceCounted(m_pBoxIconLabel, FtCast<FLabel>(Find(box, NAME_ICON_LABEL)));
    SetSprite(m_pBoxIconLabel, m_pSpriteSet, "DialogIcon3");
    SetSprite(box, m_pSpriteSet, "ListBox0");
    // These stay hidden until BuildPage has a message to show. The cancel button is not among
    // them, so the screen can be left without one.
    for (FUIElement* hidden : {static_cast<FUIElement*>(m_pArrowLeftButton), static_cast<FUIElement*>(m_pArrowRightButton),
                               static_cast<FUIElement*>(m_pSaveButton), static_cast<FUIElement*>(m_pDeleteButton),
                               static_cast<FUIElement*>(m_pThumbnailLabel), static_cast<FUIElement*>(m_pMessageLabel)}) {
        SetShown(hidden, false);
    }
    // Set last, because Tick, PreDraw and EventBack take it as proof that the widgets and texts
    // exist.
    m_BuildFlag = 1;
    SetJobDone(1);
}

// Clears the flag and the state along with the widgets, so a later Init starts from the same point
// as a new object.
void ZBWiiUIContextInbox::Exit() {
    ShowCanvasPanel(nullptr);
    ReleaseAll();
    m_MessageIds.clear();
    m_BuildFlag = 0;
    m_InboxState = INBOX_IDLE;
    ZBWiiUIContext::Exit();
}

// ---- jobs and their outcomes ----------------------------------------------------------------

bool ZBWiiUIContextInbox::Queue(ZBWiiC24Manager::JobPart* part, HANDLER handler) {
    ZBWiiC24Manager* manager = ZBWiiC24Dialogs::Manager(m_pGame);
    ZBWiiC24Manager::Job* job = manager ? manager->CreateJob(this, handler) : nullptr;
    if (!job) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextInbox: the game has no message service; nothing is read\n");
        part->Release();
        return false;
    }
    job->SetPart(part);
    manager->ProcessJob(job);
    // Drops this method's own reference once the manager has been handed the job.
    job->Release();
    return true;
}

// Shared by the three receive handlers. A null outcome is reported as result -1 with code 0.
// Confirming the box runs ConfirmError, which closes the screen, so a failed read is not retried
// on the spot.
void ZBWiiUIContextInbox::ShowError(const ZBWiiC24Manager::EventArgs* outcome) {
    const int32_t result = outcome ? outcome->Result : -1;
    const int32_t code = outcome ? outcome->ErrorCode : 0;
    ZBWiiC24Dialogs::OpenBox(this, ZBWiiUIContextMessageParts::BUTTON_OK,
                             ZBWiiC24Dialogs::ErrorText(m_pGame, result, code),
                             static_cast<HANDLER>(&ZBWiiUIContextInbox::ConfirmError), nullptr);
}

// Restarts the page and is called on opening, on paging and after a message has gone. Within this
// method the count matters only as zero or not; the page itself goes by m_MessageCount and
// m_MessageIds.
void ZBWiiUIContextInbox::InitParameter(int count) {
    using namespace zbwiiuicontextinbox;
    ZBWiiUIContext::InitParameter(count);
    for (FUIElement* hidden : {static_cast<FUIElement*>(m_pArrowLeftButton), static_cast<FUIElement*>(m_pArrowRightButton),
                               static_cast<FUIElement*>(m_pSaveButton), static_cast<FUIElement*>(m_pDeleteButton),
                               static_cast<FUIElement*>(m_pThumbnailLabel), static_cast<FUIElement*>(m_pMessageLabel)}) {
        SetShown(hidden, false);
    }
    // With nothing to list no job is queued. The next Tick in the shown state runs
    // UpdatePageIcons, which puts up the empty text if there are no ids.
    if (count == 0) {
        m_InboxState = INBOX_UPDATE;
        SetShown(m_pBoxIconLabel, false);
        return;
    }
    SetLabelText(m_pPageNumberLabel, Dialogs::Chars(m_pTexts[TEXT_LOADING]));
    SetShown(m_pBoxIconLabel, true);
    // An empty id list is the signal to ask the service again, which is why PlayOutro and
    // DeleteMessage clear it. Paging keeps the list and goes straight to reading.
    if (m_MessageIds.empty()) {
        m_InboxState = INBOX_LISTING;
        Queue(new ZBWiiC24Manager::JobPartReceiveMsgIDs(), static_cast<HANDLER>(&ZBWiiUIContextInbox::ReceiveMessageIDs));
    } else {
        m_InboxState = INBOX_UPDATE;
    }
    // Start of the interval that the receive handlers log. Run time is in microseconds, hence
    // their factor of 0.000001.
    ms_Time = FApplication::StaticGetRunTime();
    // Hidden while loading; BuildPage or the empty branch of UpdatePageIcons brings it back.
    SetShown(m_pCancelButton, false);
}

// Called by Tick in the INBOX_UPDATE state. It either shows the empty page or queues the read of
// the current message, and both ways it leaves that state, so the next Tick does not repeat the
// work.
void ZBWiiUIContextInbox::UpdatePageIcons() {
    using namespace zbwiiuicontextinbox;
    // The smaller of the two counts is used so that the index below cannot pass the end of
    // m_MessageIds.
    const int32_t count = std::min<int32_t>(m_MessageCount, int32_t(m_MessageIds.size()));
    if (count <= 0) {
        if (m_pThumbnailLabel) m_pThumbnailLabel->SetBackgroundBrush(nullptr);
        SetShown(m_pThumbnailLabel, false);
        if (m_pMessageLabel) m_pMessageLabel->SetContent(nullptr);
        SetShown(m_pMessageLabel, false);
        SetLabelText(m_pPageNumberLabel, Dialogs::Chars(m_pTexts[TEXT_EMPTY]));
        SetShown(m_pCancelButton, true);
        // A state of its own and not idle: leaving is allowed, but save, delete and the arrows are
        // ignored because there is no message to act on.
        m_InboxState = INBOX_EMPTY;
        return;
    }
    // The index is brought back into range here and not where messages are removed. If message 3
    // of 3 goes, index 2 with a count of 2 becomes 1, the new last message.
    if (m_CurrentIndex >= count) m_CurrentIndex = count - 1;
    if (m_CurrentIndex < 0) m_CurrentIndex = 0;
    auto* part = new ZBWiiC24Manager::JobPartReceiveMsg();
    part->MessageId = m_MessageIds[size_t(m_CurrentIndex)];
    // Set before the job is queued, so an outcome that arrives at once is not overwritten by this
    // state.
    m_InboxState = INBOX_READING;
    Queue(part, static_cast<HANDLER>(&ZBWiiUIContextInbox::ReceiveMessages));
    ms_Time = FApplication::StaticGetRunTime();
}

void ZBWiiUIContextInbox::ReceiveMessageIDs(FObject*, void* arguments) {
    const auto* outcome = static_cast<const ZBWiiC24Manager::EventArgsMsgIDs*>(arguments);
    if (!outcome || outcome->Result != 0) {
        ShowError(outcome);
        return;
    }
    m_MessageCount = int32_t(outcome->Ids.size());
    m_MessageIds = outcome->Ids;
    FtLogf(FTextDevice::FORMAT_DEV, L"ZBWiiUIContextInbox::ReceiveMessageIDs: %3.3f seconds.\n",
           double(FApplication::StaticGetRunTime() - ms_Time) * 0.000001);
    // Leaves the reading to the next Tick, where UpdatePageIcons also handles a list that came
    // back empty.
    m_InboxState = INBOX_UPDATE;
}

// Removes the message from the local list only; no delete job is sent. The index stays put, so the
// message that followed now sits there, and UpdatePageIcons corrects it if the last one was
// dropped. Because the count shrinks with each call, a run of unreadable messages ends at the
// empty page.
void ZBWiiUIContextInbox::DropCurrent() {
    if (m_CurrentIndex >= 0 && size_t(m_CurrentIndex) < m_MessageIds.size()) {
        m_MessageIds.erase(m_MessageIds.begin() + m_CurrentIndex);
    }
    m_MessageCount = int32_t(m_MessageIds.size());
    InitParameter(m_MessageCount);
}

void ZBWiiUIContextInbox::ReceiveMessages(FObject*, void* arguments) {
    using namespace zbwiiuicontextinbox;
    const auto* outcome = static_cast<const ZBWiiC24Manager::EventArgsMsg*>(arguments);
    if (!outcome || outcome->Result != 0) {
        ShowError(outcome);
        return;
    }
    // One id was asked for, so anything but a single record counts as unreadable.
    const ZBWiiC24Manager::MessageData* record = outcome->Messages.size() == 1 ? &outcome->Messages[0] : nullptr;
    // A record with its own error, or one the receive job rejected (no
    // sender, no message id), is no level to show or store: it leaves the
    // list, so a message that keeps failing is not read again and again.
    if (!record || record->Error != 0 || record->SenderId == 0 || record->MessageId == 0 ||
        record->MessageId == kRejected) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextInbox: message %u cannot be read (error %d); it is left out\n",
               record ? record->MessageId : 0u, record ? record->Error : 0);
        DropCurrent();
        return;
    }
    m_Current = ZBWiiC24Manager::MessageData();
    // m_Current gets blocks of its own because BuildPage and Store read them after this handler
    // has returned, while the record belongs to the arguments. If a copy fails the size becomes 0,
    // so pointer and size agree and the later checks on either one hold.
    m_Current.pLevelData = CopyBlock(record->pLevelData, record->LevelSize, L"ZBWiiC24Manager::MessageData:pLevelData");
    m_Current.LevelSize = m_Current.pLevelData ? record->LevelSize : 0;
    m_Current.pLevelThumbData =
        CopyBlock(record->pLevelThumbData, record->ThumbSize, L"ZBWiiC24Manager::MessageData:pLevelThumbData");
    m_Current.ThumbSize = m_Current.pLevelThumbData ? record->ThumbSize : 0;
    m_Current.MessageId = record->MessageId;
    m_Current.SenderId = record->SenderId;
    m_Current.Error = record->Error;
    auto* part = new ZBWiiC24Manager::JobPartReceiveFriendInfos();
    // The message carries only the sender's id. The name needs a second job, and the page waits
    // for it.
    part->FriendId = record->SenderId;
    Queue(part, static_cast<HANDLER>(&ZBWiiUIContextInbox::ReceiveFriendInfo));
    FtLogf(FTextDevice::FORMAT_DEV, L"ZBWiiUIContextInbox::ReceiveMessages: %3.3f seconds.\n",
           double(FApplication::StaticGetRunTime() - ms_Time) * 0.000001);
    ms_Time = FApplication::StaticGetRunTime();
    m_InboxState = INBOX_SENDER;
}

void ZBWiiUIContextInbox::ReceiveFriendInfo(FObject*, void* arguments) {
    const auto* outcome = static_cast<const ZBWiiC24Manager::EventArgsFriendRoster*>(arguments);
    // -13: the friend is not in the roster; the manager then names them with question marks.
    if (!outcome || (outcome->Result != 0 && outcome->Result != -13) || outcome->Friends.empty()) {
        ShowError(outcome);
        return;
    }
    // Copies the full array without looking for an end mark; GetSenderName turns the units into a
    // string. The source field must be at least as large as m_SenderName.
    std::memcpy(m_SenderName, outcome->Friends[0].Name, sizeof(m_SenderName));
    m_InboxState = INBOX_BUILD;
}

// ---- the page -------------------------------------------------------------------------------

void ZBWiiUIContextInbox::BuildPage() {
    using namespace zbwiiuicontextinbox;
    SetShown(m_pBoxIconLabel, false);
    const LevelHeader header = StaticReadHeader(m_Current.pLevelData, m_Current.LevelSize);
    // Kept for Store, which uses it to decide whether the level counts towards the award.
    m_PartCount = header.PartCount;
    std::wstring message = GetSenderName() + L"\n" + header.Name;
    // Cuts the text to one character less than the room, leaving space for the end mark.
    if (message.size() >= Dialogs::kTextRoom) message.resize(Dialogs::kTextRoom - 1);
    SetLabelText(m_pMessageLabel, message);
    if (m_Current.ThumbSize != 0 && m_pThumbnailLabel) {
        if (FTexture* texture = StaticMakeThumbnail(m_Current.pLevelThumbData, m_Current.ThumbSize)) {
            // The brush is built over the whole texture. Afterwards both local references are
            // released, so the label is left as the holder of the brush.
            FImageBrush* brush = new (m_pThumbnailLabel, FName::NONE, FName::NONE, 0)
                FImageBrush(texture, 0, 0, int32_t(texture->GetWidth()), int32_t(texture->GetHeight()),
                            FVector4(1.0f, 1.0f, 1.0f, 1.0f));
            m_pThumbnailLabel->SetBackgroundBrush(brush);
            if (brush) brush->Release();
            texture->Release();
        } else {
            FtLogf(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextInbox: a thumbnail of %u bytes is not shown\n",
                   m_Current.ThumbSize);
        }
    }
    char line[32];
    // The index counts from 0 and the display from 1: index 2 of 7 messages reads "3/7". Two ints
    // and the slash take at most 24 bytes with the end mark, so the line fits.
    std::snprintf(line, sizeof(line), "%d/%d", int(m_CurrentIndex + 1), int(m_MessageCount));
    SetLabelText(m_pPageNumberLabel, std::wstring(line, line + std::strlen(line)));
    // An arrow appears only when there is a neighbour on that side, so a single message has none.
    // This also keeps the step in ButtonClick within the list.
    SetShown(m_pArrowLeftButton, m_CurrentIndex != 0);
    SetShown(m_pArrowRightButton, m_CurrentIndex + 1 < m_MessageCount);
    for (FUIElement* shown : {static_cast<FUIElement*>(m_pSaveButton), static_cast<FUIElement*>(m_pDeleteButton),
                              static_cast<FUIElement*>(m_pCancelButton), static_cast<FUIElement*>(m_pThumbnailLabel),
                              static_cast<FUIElement*>(m_pMessageLabel)}) {
        SetShown(shown, true);
    }
    // Back to idle, which is what lets save, delete, the arrows and EventBack work again.
    m_InboxState = INBOX_IDLE;
}

// ---- showing and closing --------------------------------------------------------------------

void ZBWiiUIContextInbox::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    // Forgets the last level's part count, which BuildPage sets anew from the next message.
    m_PartCount = 0;
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextInbox::PlayOutro() {
    using namespace zbwiiuicontextinbox;
    ZBWiiUIContext::PlayOutro();
    // Makes the next opening ask for a fresh list. m_CurrentIndex is kept, so the screen reopens
    // at the same position, clamped to the new count.
    m_MessageIds.clear();
    ZBWiiToolTips* tips = m_pGame ? ZBWiiToolTips::StaticOf(m_pGame->GetUIContext(kScreenToolTip)) : nullptr;
    if (tips) {
        for (auto it = Users.Begin(); it.IsValid(); ++it) {
            if (it->Value) tips->Enable(it->Value->GetUserIndex(), 0);
        }
        tips->SetButtonHintMask(0);
    }
    m_InboxState = INBOX_IDLE;
    SetState(DISPLAY_OUTRO);
}

// Moves the display state one step per call and starts the next read. The intro lasts until the
// layout is built, however long loading takes.
void ZBWiiUIContextInbox::Tick(float dt) {
    ZBWiiUIContext::Tick(dt);
    switch (State) {
        case DISPLAY_INTRO:
            if (m_BuildFlag) SetState(DISPLAY_SHOWN);
            break;
        case DISPLAY_SHOWN:
            if (m_BuildFlag && m_InboxState == INBOX_UPDATE) UpdatePageIcons();
            break;
        case DISPLAY_OUTRO: SetState(DISPLAY_OUTRO_DONE); break;
        // Reached one call after the outro state was left. The texts are cleared and the arrows
        // hidden so that the old page does not flash up at the next opening.
        case DISPLAY_OUTRO_DONE:
            SetState(DISPLAY_HIDDEN);
            if (m_pPageNumberLabel) m_pPageNumberLabel->SetContent(nullptr);
            if (m_pMessageLabel) m_pMessageLabel->SetContent(nullptr);
            zbwiiuicontextinbox::SetShown(m_pArrowLeftButton, false);
            zbwiiuicontextinbox::SetShown(m_pArrowRightButton, false);
            break;
        default: break;
    }
}

void ZBWiiUIContextInbox::PreDraw() {
    ZBWiiUIContext::PreDraw();
    // ReceiveFriendInfo only stores the name and sets INBOX_BUILD; the widgets are changed here.
    // If the screen has begun to close in the meantime, State is no longer shown and the page is
    // not built.
    if (m_BuildFlag && State == DISPLAY_SHOWN && m_InboxState == INBOX_BUILD) BuildPage();
    // Tick makes the same step, so whichever of the two runs first ends the outro.
    if (State == DISPLAY_OUTRO) SetState(DISPLAY_OUTRO_DONE);
}

// Closes the screen on back, but not while a job is running or a message box is on view, since the
// box has its own answers. A press without a user is accepted; one from a user who is not in Users
// is ignored.
void ZBWiiUIContextInbox::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    if (!m_BuildFlag || State != DISPLAY_SHOWN) return;
    if (m_InboxState != INBOX_IDLE && m_InboxState != INBOX_EMPTY) return;
    ZBWiiUIContextMessage* box = ZBWiiC24Dialogs::MessageBox(m_pGame);
    if (box && box->IsInWindow()) return;
    FUser* user = arguments ? arguments->User : nullptr;
    if (user && !Users.Find(user->GetUserIndex()).IsValid()) return;
    PlayOutro();
}

// ---- pointer and clicks ---------------------------------------------------------------------

void ZBWiiUIContextInbox::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(FtCast<FControl>(sender));
    const int32_t index = data ? data->GetUIElementIndex() : -1;
    // Relies on the INDEX_ values from cancel to right being contiguous. The thumbnail is bound to
    // the same events but is given no index, so it falls out here as -1.
    if (index >= INDEX_CANCEL && index <= INDEX_RIGHT) ZBWiiUIContext::ButtonMouseEnter(sender, arguments);
}

void ZBWiiUIContextInbox::ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    ZBWiiUIContext::ButtonMouseLeave(sender, arguments);
}

void ZBWiiUIContextInbox::OnButtonClick(FObject* sender, void* arguments) { ButtonClick(sender, arguments); }

void ZBWiiUIContextInbox::ButtonClick(FObject* sender, void* arguments) {
    using namespace zbwiiuicontextinbox;
    if (State != DISPLAY_SHOWN) return;
    FButton* button = FtCast<FButton>(sender);
    const auto* click = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* user = click ? click->User : nullptr;
    if (!button || (user && !Users.Find(user->GetUserIndex()).IsValid())) return;
    // A user can only click what they have in focus, which drops a click that arrives after the
    // focus has moved elsewhere.
    if (user && GetFocusElement(user) != button) return;
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(button);
    const int32_t index = data ? data->GetUIElementIndex() : -1;
    // Tested before the idle check so that cancel also works on the empty page, whose state is
    // INBOX_EMPTY.
    if (index == INDEX_CANCEL) {
        PlayOutro();
        return;
    }
    // The other buttons wait for idle. During a read, a store or a delete, m_Current may not match
    // the page the player sees.
    if (m_InboxState != INBOX_IDLE) return;
    switch (index) {
        case INDEX_SAVE: Store(); break;
        case INDEX_DELETE:
            // The state stays idle while the question is open, so DeleteMessageCancel has nothing
            // to restore.
            Dialogs::OpenBox(this, Parts::BUTTON_OK | Parts::BUTTON_CANCEL, Dialogs::Chars(m_pTexts[TEXT_DELETE]),
                             static_cast<HANDLER>(&ZBWiiUIContextInbox::DeleteMessageYes),
                             static_cast<HANDLER>(&ZBWiiUIContextInbox::DeleteMessageCancel));
            break;
        case INDEX_LEFT:
        case INDEX_RIGHT:
            // The id list is still filled, so InitParameter skips the listing and the next Tick
            // reads the message at the new index.
            m_CurrentIndex += index == INDEX_LEFT ? -1 : 1;
            InitParameter(m_MessageCount);
            break;
        default: break;
    }
}

// ---- storing --------------------------------------------------------------------------------

void ZBWiiUIContextInbox::Store() {
    using namespace zbwiiuicontextinbox;
    // Holds off further clicks. Each way out sets idle again, except the full case, which leaves
    // that to ConfirmSlotFull.
    m_InboxState = INBOX_STORING;
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    if (!profile || !m_Current.pLevelData || m_Current.LevelSize == 0) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextInbox: no profile is active or no level is shown; nothing is stored\n");
        m_InboxState = INBOX_IDLE;
        return;
    }
    int slot = -1;
    {
        // Search and write share one lock, so a slot found empty cannot be filled by another
        // holder of this mutex before the level goes in.
        FLocked locked(profile->GetMutex());
        for (int i = 0; i < kSlotCount && slot < 0; i++) {
            // An archive of size 0 marks a free slot, and the loop stops at the first one. If
            // slots 0 and 1 are used and 2 is empty, slot becomes 2; if none is empty it stays -1.
            FMemArchive* archive = profile->GetLevelArchive(i);
            if (archive && archive->Size() == 0) slot = i;
        }
        if (slot >= 0) {
            FMemArchive* archive = profile->GetLevelArchive(slot);
            archive->Open(FArchive::FLAG_SAVING, 0, FName::NONE);
            // The level goes in byte for byte as received, header and packed texts included.
            archive->Write(m_Current.pLevelData, m_Current.LevelSize);
            archive->Close();
            if (m_Current.pLevelThumbData && m_Current.ThumbSize > 0) {
                profile->SetThumbnail(slot, m_Current.pLevelThumbData, m_Current.ThumbSize);
            }
        }
    }
    if (slot < 0) {
        Dialogs::OpenBox(this, Parts::BUTTON_OK, Dialogs::Chars(m_pTexts[TEXT_FULL]),
                         static_cast<HANDLER>(&ZBWiiUIContextInbox::ConfirmSlotFull), nullptr);
        return;
    }
    if (m_PartCount >= kManyParts) {
        {
            FLocked locked(profile->GetMutex());
            // Adds the slot's bit and keeps the others: with slots 0 and 2 marked the value is 5,
            // and storing to slot 1 makes it 7. It is set before the award check, which concerns
            // this value.
            profile->SetVariousProgressValue(kCollectedValue,
                                             profile->GetVariousProgressValue(kCollectedValue) | int32_t(1u << slot));
        }
        if (ZBWiiAwards* awards = m_pGame->GetAwards()) awards->CheckCondition(kCollectedAward);
    }
    // Comes after the level, the thumbnail and the progress bit, so that one save covers them
    // together.
    profile->Save(nullptr, nullptr);
    if (ZBWiiUIContext* shelf = m_pGame->GetUIContext(kScreenShelf)) shelf->InitParameter(0);
    m_InboxState = INBOX_IDLE;
}

// ---- deleting and the box's answers ---------------------------------------------------------

void ZBWiiUIContextInbox::DeleteMessageYes(FObject*, void*) {
    using namespace zbwiiuicontextinbox;
    // Deletes by the id in m_Current and not by the list index, so it is the message on show that
    // goes.
    auto* part = new ZBWiiC24Manager::JobPartDeleteMsg();
    part->MessageId = m_Current.MessageId;
    Queue(part, static_cast<HANDLER>(&ZBWiiUIContextInbox::DeleteMessage));
    // The same box stays open and turns into a progress notice with no buttons. The question's
    // handlers must come off first, or they would still be attached when DeleteMessage gives the
    // box an OK button after an error.
    Dialogs::Unsubscribe(this, static_cast<HANDLER>(&ZBWiiUIContextInbox::DeleteMessageYes),
                         static_cast<HANDLER>(&ZBWiiUIContextInbox::DeleteMessageCancel));
    Dialogs::ChangeBox(m_pGame, 0, Dialogs::Chars(m_pTexts[TEXT_DELETING]));
    m_InboxState = INBOX_DELETING;
}

void ZBWiiUIContextInbox::DeleteMessage(FObject*, void* arguments) {
    using namespace zbwiiuicontextinbox;
    const auto* outcome = static_cast<const ZBWiiC24Manager::EventArgs*>(arguments);
    if (outcome && outcome->Result == 0) {
        // No handlers are passed because DeleteMessageYes has already taken its pair off.
        Dialogs::CloseBox(this, nullptr, nullptr);
        // The list is fetched again after a delete, not patched as in DropCurrent. From 3 messages
        // the count becomes 2 and, with no ids left, InitParameter queues a new listing; from 1 it
        // becomes 0 and the empty page follows without a job.
        m_MessageIds.clear();
        m_MessageCount = m_MessageCount > 0 ? m_MessageCount - 1 : 0;
        InitParameter(m_MessageCount);
        return;
    }
    Dialogs::ChangeBox(m_pGame, Parts::BUTTON_OK,
                       Dialogs::ErrorText(m_pGame, outcome ? outcome->Result : -1, outcome ? outcome->ErrorCode : 0));
    // The progress box now shows the error, and its OK button needs an answer of its own.
    Dialogs::Subscribe(this, static_cast<HANDLER>(&ZBWiiUIContextInbox::ConfirmLevelDeleteError), nullptr);
}

void ZBWiiUIContextInbox::DeleteMessageCancel(FObject*, void*) {
    ZBWiiC24Dialogs::CloseBox(this, static_cast<HANDLER>(&ZBWiiUIContextInbox::DeleteMessageYes),
                              static_cast<HANDLER>(&ZBWiiUIContextInbox::DeleteMessageCancel));
}

void ZBWiiUIContextInbox::ConfirmLevelDeleteError(FObject*, void*) {
    ZBWiiC24Dialogs::CloseBox(this, static_cast<HANDLER>(&ZBWiiUIContextInbox::ConfirmLevelDeleteError), nullptr);
    // The message was not deleted and the ids are still there, so this reads the same message
    // again and rebuilds its page.
    InitParameter(m_MessageCount);
}

// Ends the storing state that Store left in place while the box was open. The page is untouched,
// so the player can still delete the message or move on.
void ZBWiiUIContextInbox::ConfirmSlotFull(FObject*, void*) {
    ZBWiiC24Dialogs::CloseBox(this, static_cast<HANDLER>(&ZBWiiUIContextInbox::ConfirmSlotFull), nullptr);
    m_InboxState = INBOX_IDLE;
}

void ZBWiiUIContextInbox::ConfirmError(FObject*, void*) {
    ZBWiiC24Dialogs::CloseBox(this, static_cast<HANDLER>(&ZBWiiUIContextInbox::ConfirmError), nullptr);
    PlayOutro();
}
