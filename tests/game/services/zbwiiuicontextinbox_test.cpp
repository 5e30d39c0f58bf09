// The inbox through the screens' kit on the built storages, with the real
// message box and the message-service manager stepped by the game's ticks
// on a mailbox in memory: friends' level messages placed in the receive box
// as the service delivers them, a roster holding one of their senders, and a
// profile whose slots the test fills. The transitions of the inbox: the
// empty box, pages and arrows, a count that shrank, an unknown sender,
// storing (ten parts set the slot's bit, nine do not, all slots full),
// deleting and a failed delete, back while a job runs, an error box that
// leaves, and the records and headers it must not trust. The shelf and the
// tool tips are doubles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/graphics/texture.h"
#include "engine/system/text.h"
#include "engine/system/util.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/imagebrush.h"
#include "engine/ui/label.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiiexportlevelbinoptions.h"
#include "game/services/zbwiic24dialogs.h"
#include "game/services/zbwiic24manager.h"
#include "game/services/zbwiiuicontextinbox.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "platform/kpad/kpad.h"
#include "platform/nwc24/nwc24.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextinboxtest {

using Screen = ZBWiiUIContextInbox;
using Manager = ZBWiiC24Manager;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kShelf = 7;
constexpr uint32_t kInbox = 8;
constexpr uint32_t kMessage = 54;
constexpr uint32_t kToolTip = 59;
constexpr unsigned kCollectedValue = 3;
constexpr uint64_t kAnna = 2222;

const std::vector<std::string> kDisc = {"UI/ui.ovs", "UI/uieditor.ovs", "UI/uisounds.ovs"};

// An empty level named name as the level exporter writes it into a slot,
// its header's part count set to parts.
Bytes Level(const wchar_t* name, uint16_t parts) {
    FLevel* level = static_cast<FLevel*>(
        FObject::StaticConstructObject(FLevel::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    FMemArchive image;
    auto* options = static_cast<ZBWiiExportLevelBINOptions*>(FObject::StaticConstructObject(
        ZBWiiExportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    options->targetArchive = &image;
    options->levelName = name;
    options->levelDesc = L"From a friend";
    EXPECT_EQ(FObject::StaticExportObject(level, L"level.zbl", nullptr, options), 1);
    options->Release();
    level->Release();
    Bytes bytes(image.GetData(), image.GetData() + image.Size());
    if (bytes.size() >= 24) {
        bytes[16] = uint8_t(parts >> 8);
        bytes[17] = uint8_t(parts);
    }
    return bytes;
}

// A 256 x 256 DXT1 picture of one colour (RGB565), as the mailbox tool posts it.
Bytes Thumbnail(uint16_t colour) {
    Bytes bytes;
    for (int i = 0; i < 64 * 64; i++) {
        const uint8_t block[8] = {uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour), 0, 0, 0, 0};
        bytes.insert(bytes.end(), block, block + 8);
    }
    return bytes;
}

std::string Narrow(const FObject* object) {
    const FText* text = object && object->IsKindOf(FText::StaticGetClass()) ? static_cast<const FText*>(object) : nullptr;
    std::string out;
    for (const wchar_t* c = text ? static_cast<const wchar_t*>(*text) : L""; c && *c; c++) out += char(*c);
    return out;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

bool Shown(const FUIElement* element) { return element && element->Visibility == FUIElement::VISIBILITY_VISIBLE; }

class InboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        NWC24HostUseMemoryFolder(true);
        NWC24HostResetHooks();
        NWC24HostSetTitleCode(Manager::TITLE_CODE);
        Manager::StaticSetStepped(1);
        ASSERT_TRUE(kit.SignIn(1));
        // The game's own manager once its start-up made one, else a new one.
        manager = kit.game->GetMessageService();
        if (!manager) {
            manager = new (nullptr, FName::NONE, FName::NONE, 0) Manager();
            ASSERT_EQ(manager->Init(kit.game, 20), 1);
            kit.game->SetMessageService(manager);
            manager->Release();
        }
        kit.MakeDouble<RecordingScreen>(kShelf);
        tips = kit.MakeDouble<RecordingToolTips>(kToolTip);
        box = dynamic_cast<ZBWiiUIContextMessage*>(kit.Make(kMessage));
        ASSERT_NE(box, nullptr);
        kit.game->InitProfiles();
        ASSERT_TRUE(kit.StepUntil([&]() {
            for (int i = 0; i < kit.game->GetProfileCount(); i++) {
                if (kit.game->GetProfile(i)->IsSavePending()) return false;
            }
            return true;
        }, 300));
        kit.game->SetActiveProfile(0);
        profile = kit.game->GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        std::string reason;
        NWC24HostFriend anna;
        anna.FriendId = kAnna;
        anna.Name = "Anna";
        ASSERT_TRUE(NWC24HostWriteRoster({anna}, &reason)) << reason;
        screen = dynamic_cast<Screen*>(kit.Make(kInbox));
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return screen->IsJobDone() != 0 && box->IsJobDone() != 0; }, 300));
        ASSERT_TRUE(screen->IsBuilt());
    }
    void TearDown() override {
        manager->Exit();
        Manager::StaticSetStepped(0);
        NWC24HostResetHooks();
        NWC24HostSetTitleCode(0);
        NWC24HostUseMemoryFolder(false);
    }

    // A friend's level message in the receive box; its id.
    uint32_t Post(const Bytes& level, const Bytes& thumb, uint64_t from = kAnna, const char* text = nullptr) {
        std::vector<uint8_t> work(NWC24_WORK_MEM_SIZE);
        EXPECT_EQ(NWC24OpenLib(work.data()), NWC24_OK);
        NWC24MsgObj msg;
        NWC24InitMsgObj(&msg, 1);
        char check[16];
        snprintf(check, sizeof check, "%u",
                 unsigned(FtChecksumCRC32(const_cast<uint8_t*>(level.data()), static_cast<unsigned long>(level.size()))));
        const std::string body = text ? text : check;
        NWC24SetMsgText(&msg, body.data(), uint32_t(body.size()), 0, 0);
        NWC24SetMsgAttached(&msg, level.data(), uint32_t(level.size()), Manager::ATTACHMENT_TYPE);
        NWC24SetMsgAttached(&msg, thumb.data(), uint32_t(thumb.size()), Manager::ATTACHMENT_TYPE);
        msg.FromId = from;
        msg.AppId = Manager::TITLE_CODE;
        uint32_t id = 0;
        EXPECT_EQ(NWC24HostDeliver(&msg, &id), NWC24_OK);
        NWC24CloseLib();
        return id;
    }
    void SetSlotBytes(int slot, const Bytes& bytes) {
        profile->EmptyLevelArchive(slot);
        FLocked locked(profile->GetMutex());
        FMemArchive* archive = profile->GetLevelArchive(slot);
        archive->Open(FArchive::FLAG_SAVING, 0, FName::NONE);
        archive->Write(bytes.data(), unsigned(bytes.size()));
        archive->Close();
    }
    Bytes SlotBytes(int slot) {
        FLocked locked(profile->GetMutex());
        FMemArchive* archive = profile->GetLevelArchive(slot);
        return Bytes(archive->GetData(), archive->GetData() + archive->Size());
    }
    bool Settled() const {
        const int32_t state = screen->GetInboxState();
        return screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN &&
               (state == Screen::INBOX_IDLE || state == Screen::INBOX_EMPTY);
    }
    // Shown from the shelf; steps until a page or the empty inbox shows.
    void Open() {
        kit.Show(kInbox, -1, kShelf);
        ASSERT_TRUE(kit.StepUntil([&]() { return Settled(); }, 900));
    }
    void UntilSettled() { ASSERT_TRUE(kit.StepUntil([&]() { return Settled() && !box->IsInWindow(); }, 900)); }
    void UntilClosed() {
        ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 120));
    }
    void Click(FButton* button) {
        ASSERT_TRUE(Shown(button));
        screen->ButtonClick(button, nullptr);
        kit.Step(2);
    }
    // The box answered as its button does, then (steps) steps taken.
    void Answer(const char* event, int steps = 3) {
        ASSERT_TRUE(box->IsInWindow());
        FEvent* found = box->GetClass()->FindEvent(FName(event));
        ASSERT_NE(found, nullptr);
        FUIElement::EventArgs args;
        box->HandleEvent(found, box, &args);
        kit.Step(steps);
    }
    std::string BoxText() { return Narrow(box->m_Parts.GetText()); }
    std::string Label(FLabel* label) { return Shown(label) ? Narrow(label->Content) : "(hidden)"; }
    // What the page shows: page label, message, arrows and buttons as letters.
    std::string Page() {
        std::string buttons;
        buttons += Shown(screen->GetArrowButton(0)) ? "<" : "-";
        buttons += Shown(screen->GetSaveButton()) ? "S" : "-";
        buttons += Shown(screen->GetDeleteButton()) ? "D" : "-";
        buttons += Shown(screen->GetCancelButton()) ? "C" : "-";
        buttons += Shown(screen->GetBoxIconLabel()) ? "I" : "-";
        buttons += Shown(screen->GetArrowButton(1)) ? ">" : "-";
        return Label(screen->GetPageNumberLabel()) + " [" + Label(screen->GetMessageLabel()) + "] " + buttons;
    }
    FTexture* Picture() {
        FBrush* brush = screen->GetThumbnailLabel()->BackgroundBrush;
        FImageBrush* image = brush && brush->IsKindOf(FImageBrush::StaticGetClass()) ? static_cast<FImageBrush*>(brush) : nullptr;
        return image ? image->Texture : nullptr;
    }

    ScreenKit kit{kDisc};
    Manager* manager = nullptr;
    RecordingToolTips* tips = nullptr;
    ZBWiiUIContextMessage* box = nullptr;
    ZBWiiProfile* profile = nullptr;
    Screen* screen = nullptr;
};

TEST_F(InboxTest, AnEmptyBoxShowsItsIconAndLeavesByBackOrCancel) {
    Open();
    EXPECT_EQ(screen->GetInboxState(), Screen::INBOX_EMPTY);
    EXPECT_EQ(Page(), "No levels [(hidden)] ---CI-");
    kit.Press(0, KPAD_BUTTON_B);
    UntilClosed();
    EXPECT_EQ(tips->hints, 0u);
    Open();
    Click(screen->GetCancelButton());
    UntilClosed();
}

TEST_F(InboxTest, PagesArrowsSendersAndACountThatShrank) {
    const uint32_t first = Post(Level(L"Bridge", 3), Thumbnail(0x341F));
    Post(Level(L"Tower", 3), Thumbnail(0xF800));
    Post(Level(L"Mill", 3), Thumbnail(0x07E0), 9999);
    Open();
    EXPECT_EQ(screen->GetMessageIds().size(), 3u);
    EXPECT_EQ(screen->GetCurrentMessage().MessageId, first);
    EXPECT_EQ(Page(), "1/3 [Anna\nBridge] -SDC->");
    // The thumbnail decoded: blue-ish (0x341F is 3080ff in RGB565).
    FTexture* picture = Picture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 256u);
    EXPECT_EQ(picture->GetFormat(), uint32_t(FTexture::FORMAT_A8R8G8B8));
    const uint8_t* texel = picture->GetPixelData();
    EXPECT_GT(int(texel[3]), 200);  // A8R8G8B8 in memory: A, R, G, B
    EXPECT_LT(int(texel[1]), 64);
    // Back while the next page is read does nothing.
    Click(screen->GetArrowButton(1));
    EXPECT_NE(screen->GetInboxState(), Screen::INBOX_IDLE);
    screen->EventBack(nullptr, nullptr);
    UntilSettled();
    EXPECT_EQ(Page(), "2/3 [Anna\nTower] <SDC->");
    Click(screen->GetArrowButton(1));
    UntilSettled();
    // A sender the roster does not hold shows as question marks.
    EXPECT_EQ(Page(), "3/3 [???????????\nMill] <SDC--");
    kit.Press(0, KPAD_BUTTON_B);
    UntilClosed();
    // Two messages left: the inbox opens on the last page.
    std::vector<uint8_t> work(NWC24_WORK_MEM_SIZE);
    ASSERT_EQ(NWC24OpenLib(work.data()), NWC24_OK);
    EXPECT_EQ(NWC24DeleteMsg(NWC24_RECV_BOX, first), NWC24_OK);
    NWC24CloseLib();
    Open();
    EXPECT_EQ(Page(), "2/2 [???????????\nMill] <SDC--");
}

TEST_F(InboxTest, StoringFillsTheFirstEmptySlotsAndCountsLargeLevels) {
    for (int slot = 0; slot < 8; slot++) SetSlotBytes(slot, Level(L"Mine", 1));
    profile->SetVariousProgressValue(kCollectedValue, 0);
    const Bytes ten = Level(L"Ten", 10), nine = Level(L"Nine", 9);
    const Bytes thumb = Thumbnail(0x341F);
    Post(ten, thumb);
    Post(nine, thumb);
    const size_t shelfCalls = ScreenJournal::Get().With("#7.InitParameter").size();
    Open();
    EXPECT_EQ(screen->GetPartCount(), 10);
    Click(screen->GetSaveButton());
    EXPECT_EQ(SlotBytes(8), ten);
    ASSERT_NE(profile->GetThumbnail(8), nullptr);
    EXPECT_EQ(*profile->GetThumbnail(8), thumb);
    EXPECT_EQ(profile->GetVariousProgressValue(kCollectedValue), 1 << 8);
    EXPECT_EQ(ScreenJournal::Get().With("#7.InitParameter").size(), shelfCalls + 1);
    // The message stays; the next one of nine parts sets no bit.
    EXPECT_EQ(screen->GetMessageIds().size(), 2u);
    Click(screen->GetArrowButton(1));
    UntilSettled();
    Click(screen->GetSaveButton());
    EXPECT_EQ(SlotBytes(9), nine);
    EXPECT_EQ(profile->GetVariousProgressValue(kCollectedValue), 1 << 8);
    // Every slot full: the notice, nothing changes, OK goes back to the page.
    Click(screen->GetSaveButton());
    ASSERT_TRUE(box->IsInWindow());
    EXPECT_EQ(BoxText(), "Every slot holds a level already!");
    EXPECT_EQ(screen->GetInboxState(), Screen::INBOX_STORING);
    screen->EventBack(nullptr, nullptr);
    EXPECT_EQ(screen->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    Answer("OkButtonPressed");
    UntilSettled();
    EXPECT_EQ(screen->GetInboxState(), Screen::INBOX_IDLE);
    EXPECT_EQ(SlotBytes(9), nine);
}

TEST_F(InboxTest, DeletingAsksAndAFailedDeleteReloadsThePage) {
    Post(Level(L"Bridge", 3), Thumbnail(0x341F));
    Post(Level(L"Tower", 3), Thumbnail(0x341F));
    Open();
    // Cancel: the same page, no job.
    Click(screen->GetDeleteButton());
    EXPECT_EQ(BoxText(), "Delete this level from the inbox?");
    Answer("CancelButtonPressed");
    UntilSettled();
    EXPECT_EQ(Page(), "1/2 [Anna\nBridge] -SDC->");
    // A failed delete: the error, then the page again.
    NWC24HostSetAnswer("NWC24DeleteMsg", -6, 1);
    Click(screen->GetDeleteButton());
    Answer("OkButtonPressed", 0);
    EXPECT_EQ(screen->GetInboxState(), Screen::INBOX_DELETING);
    EXPECT_EQ(box->m_Parts.m_ButtonMask, 0u);
    EXPECT_EQ(BoxText(), "Deleting...");
    ASSERT_TRUE(kit.StepUntil([&]() { return box->m_Parts.m_ButtonMask == 1u; }, 600));
    EXPECT_EQ(BoxText(), Narrow(ZBWiiC24Dialogs::Chars(manager->GetErrorMsg(-6))) + " (109999)");
    Answer("OkButtonPressed");
    UntilSettled();
    EXPECT_EQ(Page(), "1/2 [Anna\nBridge] -SDC->");
    // Deleting both ends on the empty inbox (the icon stays hidden after a delete).
    for (int i = 0; i < 2; i++) {
        Click(screen->GetDeleteButton());
        Answer("OkButtonPressed");
        UntilSettled();
    }
    EXPECT_EQ(Page(), "No levels [(hidden)] ---C--");
    EXPECT_TRUE(NWC24HostListFiles().size() <= 1u);  // the roster alone
}

TEST_F(InboxTest, UntrustedRecordsAndHeadersAreLeftOutOrShownBare) {
    // A message whose text is not its level's check value is rejected by
    // the receive job; a level of three bytes has no header; a thumbnail of
    // another size makes no picture.
    Post(Level(L"Bridge", 3), Thumbnail(0x341F), kAnna, "12345");
    Post(Bytes{'a', 'b', 'c'}, Bytes(100, 7));
    Open();
    EXPECT_EQ(screen->GetMessageIds().size(), 1u);
    EXPECT_EQ(Page(), "1/1 [Anna\n] -SDC--");
    EXPECT_EQ(screen->GetPartCount(), 0);
    EXPECT_EQ(Picture(), nullptr);
    // A header whose type list lies beyond the data.
    Bytes broken = Level(L"Bridge", 12);
    broken[18] = 0xFF;
    broken[19] = 0xFF;
    EXPECT_EQ(Screen::StaticReadHeader(broken.data(), uint32_t(broken.size())).PartCount, 0);
    EXPECT_EQ(Screen::StaticReadHeader(broken.data(), 23).Name, L"");
    const Bytes good = Level(L"Bridge", 12);
    EXPECT_EQ(Screen::StaticReadHeader(good.data(), uint32_t(good.size())).Name, L"Bridge");
    EXPECT_EQ(Screen::StaticReadHeader(good.data(), uint32_t(good.size())).PartCount, 12);
}

TEST_F(InboxTest, ARosterErrorShowsItsBoxAndLeaves) {
    Post(Level(L"Bridge", 3), Thumbnail(0x341F));
    NWC24HostSetAnswer("NWC24SearchFriendInfoById", -6, 1);
    kit.Show(kInbox, -1, kShelf);
    ASSERT_TRUE(kit.StepUntil([&]() { return box->IsInWindow(); }, 900));
    EXPECT_EQ(BoxText(), Narrow(ZBWiiC24Dialogs::Chars(manager->GetErrorMsg(-6))) + " (109999)");
    EXPECT_EQ(box->m_Parts.m_ButtonMask, 1u);
    screen->EventBack(nullptr, nullptr);
    EXPECT_EQ(screen->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    Answer("OkButtonPressed");
    UntilClosed();
}

}  // namespace zbwiiuicontextinboxtest
