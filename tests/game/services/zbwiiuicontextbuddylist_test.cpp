// The friend roster through the screens' kit on the built storages, with the
// real message box, the message-service manager stepped by the game's ticks
// on a mailbox in memory (its roster written as the mailbox tool writes it)
// and a profile whose slot 0 holds a level and a thumbnail: the pages of
// rosters of 0, 6, 7 and 13 friends, names under the pointer and faces by
// source, the question, cancel, the send and its message, the counter of
// levels sent only after a send that went out, and the error boxes. The
// shelf and the tool tips are doubles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/system/text.h"
#include "engine/system/util.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/spritebrush.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/services/zbwiic24dialogs.h"
#include "game/services/zbwiic24manager.h"
#include "game/services/zbwiimiibrush.h"
#include "game/services/zbwiimiimanager.h"
#include "game/services/zbwiiuicontextbuddylist.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "platform/kpad/kpad.h"
#include "platform/nwc24/nwc24.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextbuddylisttest {

using Screen = ZBWiiUIContextBuddyList;
using Manager = ZBWiiC24Manager;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kShelf = 7;
constexpr uint32_t kFriends = 9;
constexpr uint32_t kMessage = 54;
constexpr uint32_t kToolTip = 59;
constexpr unsigned kSentValue = 13;
// The Mii id the console's database holds (first byte), for the face double.
constexpr uint8_t kKnownMii = 0x77;

const std::vector<std::string> kDisc = {"UI/ui.ovs", "UI/uieditor.ovs", "UI/uisounds.ovs"};

// A Mii manager whose console database holds one Mii, at index 0. Objects
// are made at the size of the manager's class, so the double adds no member.
class MiiDouble : public ZBWiiMiiManager {
public:
    int32_t GetDataIndex(const uint8_t id[8], int32_t source) const override {
        return source == SOURCE_DATABASE && id[0] == kKnownMii ? 0 : -1;
    }
};

std::string Narrow(const FObject* object) {
    const FText* text = object && object->IsKindOf(FText::StaticGetClass()) ? static_cast<const FText*>(object) : nullptr;
    std::string out;
    for (const wchar_t* c = text ? static_cast<const wchar_t*>(*text) : L""; c && *c; c++) out += char(*c);
    return out;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

bool Shown(const FUIElement* element) { return element && element->Visibility == FUIElement::VISIBILITY_VISIBLE; }

class BuddyListTest : public ::testing::Test {
protected:
    void SetUp() override {
        NWC24HostUseMemoryFolder(true);
        NWC24HostResetHooks();
        NWC24HostSetTitleCode(Manager::TITLE_CODE);
        Manager::StaticSetStepped(1);
        Manager::StaticResetBudget();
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
        level = Bytes{'a', 'b', 'c'};
        SetSlotBytes(0, level);
        thumbnail = Bytes(Manager::THUMBNAIL_SIZE, 0x3C);
        profile->SetThumbnail(0, thumbnail.data(), uint32_t(thumbnail.size()));
        screen = dynamic_cast<Screen*>(kit.Make(kFriends));
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return screen->IsJobDone() != 0 && box->IsJobDone() != 0; }, 300));
        ASSERT_TRUE(screen->IsBuilt());
        kit.Follow(kFriends);
    }
    void TearDown() override {
        manager->Exit();
        kit.game->SetMiiManager(nullptr);
        Manager::StaticSetStepped(0);
        NWC24HostResetHooks();
        NWC24HostSetTitleCode(0);
        NWC24HostUseMemoryFolder(false);
    }

    void SetSlotBytes(int slot, const Bytes& bytes) {
        profile->EmptyLevelArchive(slot);
        FLocked locked(profile->GetMutex());
        FMemArchive* archive = profile->GetLevelArchive(slot);
        archive->Open(FArchive::FLAG_SAVING, 0, FName::NONE);
        archive->Write(bytes.data(), unsigned(bytes.size()));
        archive->Close();
    }
    // Friends "Friend00"... with ids 5000 + i; the first named by first when given.
    void WriteRoster(int count, const std::string& first = "", const uint8_t* mii = nullptr) {
        std::vector<NWC24HostFriend> roster;
        for (int i = 0; i < count; i++) {
            NWC24HostFriend f;
            f.Slot = i;
            f.FriendId = 5000 + i;
            f.Name = i == 0 && !first.empty() ? first : "Friend" + std::to_string(100 + i).substr(1);
            if (i == 1 && mii) std::copy(mii, mii + 8, f.MiiId);
            roster.push_back(f);
        }
        std::string reason;
        ASSERT_TRUE(NWC24HostWriteRoster(roster, &reason)) << reason;
    }
    // Shown from the shelf for the slot; steps until the roster's page shows.
    void Open(int slot) {
        kit.Show(kFriends, slot, kShelf);
        ASSERT_TRUE(kit.StepUntil([&]() {
            return screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN && screen->GetListState() == Screen::LIST_IDLE;
        }, 600)) << "state " << screen->GetState() << ", list " << screen->GetListState() << ", queued "
                 << Manager::StaticQueuedJobs() << ", waiting " << Manager::StaticWaitingOutcomes() << ", box " << BoxText();
    }
    void UntilClosed() {
        ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 120));
    }
    // The element's centre on the 640 x 456 picture (the layout is 640 x 480).
    void PointAt(FUIElement* element) {
        ASSERT_NE(element, nullptr);
        const FRect r = element->GetRect();
        kit.Point(0, 0.5f * (r.l + r.r), 0.5f * (r.t + r.b) * 456.0f / 480.0f);
        kit.Step(3);
    }
    void Click(FUIElement* element) {
        PointAt(element);
        kit.Press(0, KPAD_BUTTON_A);
        kit.Step(3);
    }
    void Answer(const char* event) {
        ASSERT_TRUE(box->IsInWindow());
        FEvent* found = box->GetClass()->FindEvent(FName(event));
        ASSERT_NE(found, nullptr);
        FUIElement::EventArgs args;
        box->HandleEvent(found, box, &args);
        kit.Step(3);
    }
    std::string BoxText() {
        // The box keeps its text in the shared parts.
        return Narrow(box->m_Parts.GetText());
    }
    std::string Label(FLabel* label) { return Shown(label) ? Narrow(label->Content) : "(hidden)"; }
    int VisibleFriends() {
        int n = 0;
        for (int i = 0; i < Screen::kPageSize; i++) n += Shown(screen->GetFriendButton(i)) ? 1 : 0;
        return n;
    }
    std::vector<std::string> SendBox() {
        std::vector<std::string> sent;
        for (const std::string& name : NWC24HostListFiles()) {
            if (name.rfind("send/", 0) == 0) sent.push_back(name);
        }
        return sent;
    }
    std::string ErrorText(int result, const char* number) {
        return Narrow(ZBWiiC24Dialogs::Chars(manager->GetErrorMsg(result))) + number;
    }

    ScreenKit kit{kDisc};
    Manager* manager = nullptr;
    RecordingToolTips* tips = nullptr;
    ZBWiiUIContextMessage* box = nullptr;
    ZBWiiProfile* profile = nullptr;
    Screen* screen = nullptr;
    Bytes level, thumbnail;
};

TEST_F(BuddyListTest, PagesOfSixWithArrowsAndPageNumbers) {
    const struct {
        int friends;
        const char* firstPage;
        int firstVisible;
        bool right;
        const char* lastPage;
        int lastVisible;
    } cases[] = {
        {0, "(hidden)", 0, false, nullptr, 0},
        {6, "1/1", 6, false, nullptr, 0},
        {7, "1/2", 6, true, "2/2", 1},
        {13, "1/3", 6, true, "3/3", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.friends);
        WriteRoster(c.friends);
        Open(0);
        EXPECT_EQ(screen->GetRosterCount(), c.friends);
        EXPECT_EQ(screen->GetSlot(), 0);
        EXPECT_EQ(Label(screen->GetPageNumberLabel()), c.firstPage);
        EXPECT_EQ(VisibleFriends(), c.firstVisible);
        EXPECT_FALSE(Shown(screen->GetArrowButton(0)));
        EXPECT_EQ(Shown(screen->GetArrowButton(1)), c.right);
        if (c.friends == 0) {
            EXPECT_EQ(Label(screen->GetNameLabel()), "No friends in the roster!");
        }
        // Turning to the last page with the right arrow.
        while (c.lastPage && Shown(screen->GetArrowButton(1))) Click(screen->GetArrowButton(1));
        if (c.lastPage) {
            EXPECT_EQ(Label(screen->GetPageNumberLabel()), c.lastPage);
            EXPECT_EQ(VisibleFriends(), c.lastVisible);
            EXPECT_TRUE(Shown(screen->GetArrowButton(0)));
            EXPECT_FALSE(Shown(screen->GetArrowButton(1)));
            Click(screen->GetArrowButton(0));
            EXPECT_EQ(screen->GetPage(), screen->GetRosterCount() > 12 ? 1 : 0);
        }
        // Back closes it whatever the page; the hints come back.
        kit.Press(0, KPAD_BUTTON_B);
        UntilClosed();
        EXPECT_EQ(tips->hints, 3u);
        EXPECT_EQ(screen->GetPage(), 0);
        EXPECT_EQ(VisibleFriends(), 0);
    }
}

TEST_F(BuddyListTest, NamesUnderThePointerAndFacesBySource) {
    MiiDouble* miis = new (nullptr, FName::NONE, FName::NONE, 0) MiiDouble();
    kit.game->SetMiiManager(miis);
    miis->Release();
    const uint8_t known[8] = {kKnownMii, 1, 2, 3, 4, 5, 6, 7};
    // Twelve units fill the name without a terminator.
    WriteRoster(2, "ABCDEFGHIJKL", known);
    Open(0);
    FButton* first = screen->GetFriendButton(0);
    FButton* second = screen->GetFriendButton(1);
    EXPECT_EQ(first->BackgroundBrush, screen->GetDefaultFace());
    ASSERT_NE(second->BackgroundBrush, nullptr);
    EXPECT_TRUE(second->BackgroundBrush->IsKindOf(ZBWiiMiiBrush::StaticGetClass()));
    PointAt(first);
    EXPECT_EQ(Label(screen->GetNameLabel()), "ABCDEFGHIJKL");
    PointAt(second);
    EXPECT_EQ(Label(screen->GetNameLabel()), "Friend01");
    PointAt(screen->GetCancelButton());
    EXPECT_EQ(Label(screen->GetNameLabel()), "(hidden)");
    // The cancel button closes the screen.
    Click(screen->GetCancelButton());
    UntilClosed();
}

TEST_F(BuddyListTest, QuestionCancelAndASendThatGoesOut) {
    WriteRoster(7, "Anna");
    Open(0);
    const int32_t sent = profile->GetVariousProgressValue(kSentValue);
    Click(screen->GetFriendButton(0));
    ASSERT_TRUE(box->IsInWindow());
    EXPECT_EQ(BoxText(), "Send the chosen level to your friend Anna now?");
    EXPECT_EQ(box->m_Parts.m_ButtonMask, 3u);
    EXPECT_EQ(tips->hints, 0u);
    EXPECT_FALSE(screen->IsInWindow() && (screen->UIContextFlags & FUIContext::FLAG_VISIBLE));
    // Cancel: the roster stays on its page.
    Click(screen->GetArrowButton(1));
    Answer("CancelButtonPressed");
    ASSERT_TRUE(kit.StepUntil([&]() { return !box->IsInWindow(); }, 30));
    EXPECT_EQ(screen->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    EXPECT_NE(screen->UIContextFlags & FUIContext::FLAG_VISIBLE, 0u);
    EXPECT_TRUE(SendBox().empty());
    // The friend on page 2; OK sends slot 0's level and thumbnail.
    Click(screen->GetArrowButton(1));
    Click(screen->GetFriendButton(0));
    EXPECT_EQ(screen->GetSelectedFriend(), 6);
    Answer("OkButtonPressed");
    EXPECT_EQ(screen->GetListState(), Screen::LIST_SENDING);
    EXPECT_EQ(BoxText(), "Sending...");
    EXPECT_EQ(box->m_Parts.m_ButtonMask, 0u);
    // Clicks while sending do nothing.
    screen->ButtonClick(screen->GetFriendButton(0), nullptr);
    screen->ButtonClick(screen->GetCancelButton(), nullptr);
    EXPECT_EQ(BoxText(), "Sending...");
    EXPECT_EQ(screen->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetListState() == Screen::LIST_IDLE; }, 600));
    EXPECT_EQ(BoxText(), "Your level is on its way!");
    EXPECT_EQ(box->m_Parts.m_ButtonMask, 1u);
    EXPECT_EQ(profile->GetVariousProgressValue(kSentValue), sent + 1);
    // The message: to friend 5006, the level's check value, level and thumbnail.
    ASSERT_EQ(SendBox().size(), 1u);
    Bytes file;
    ASSERT_TRUE(NWC24HostTakeFile(SendBox()[0], &file));
    NWC24MsgObj msg;
    std::string reason;
    ASSERT_TRUE(NWC24HostDecodeMessage(file.data(), file.size(), 0, &msg, &reason)) << reason;
    EXPECT_EQ(msg.ToId, 5006u);
    EXPECT_EQ(msg.Subject, "Zorbix Wii - Level");
    EXPECT_EQ(msg.Text, "3403398717");
    ASSERT_EQ(msg.Attached.size(), 2u);
    EXPECT_EQ(msg.Attached[0].Data, level);
    EXPECT_EQ(msg.Attached[1].Data, thumbnail);
    // OK closes the box and the roster.
    Answer("OkButtonPressed");
    UntilClosed();
    EXPECT_FALSE(box->IsInWindow());
    EXPECT_EQ(tips->hints, 3u);
}

TEST_F(BuddyListTest, FailedSendsShowTheirErrorAndCountNothing) {
    const struct {
        const char* name;
        int slot;
        int32_t commit;
        std::string text;
        size_t messages;
    } cases[] = {
        // The service refuses the message: its text and the platform's number.
        {"commit fails", 0, -6, ErrorText(-6, " (123456)"), 0},
        // An empty slot sends nothing at all.
        {"empty slot", 1, 0, ErrorText(-1, " (109999)"), 0},
    };
    WriteRoster(1, "Anna");
    const int32_t sent = profile->GetVariousProgressValue(kSentValue);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NWC24HostResetHooks();
        if (c.commit) {
            NWC24HostSetAnswer("NWC24CommitMsg", c.commit, 1);
            NWC24HostSetAnswer("NWC24GetErrorCode", 123456, -1);
        }
        Open(c.slot);
        Click(screen->GetFriendButton(0));
        Answer("OkButtonPressed");
        ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetListState() == Screen::LIST_IDLE; }, 600));
        EXPECT_EQ(BoxText(), c.text);
        EXPECT_EQ(box->m_Parts.m_ButtonMask, 1u);
        EXPECT_EQ(SendBox().size(), c.messages);
        EXPECT_EQ(profile->GetVariousProgressValue(kSentValue), sent);
        Answer("OkButtonPressed");
        UntilClosed();
    }
}

TEST_F(BuddyListTest, ARosterThatCannotBeReadEndsTheScreenThroughTheBox) {
    WriteRoster(3);
    NWC24HostSetAnswer("NWC24GetNumFriendInfos", -6, 1);
    kit.Show(kFriends, 0, kShelf);
    ASSERT_TRUE(kit.StepUntil([&]() { return box->IsInWindow(); }, 600));
    EXPECT_EQ(BoxText(), ErrorText(-6, " (109999)"));
    EXPECT_EQ(screen->GetListState(), Screen::LIST_READING);
    // Nothing on the page acts while the roster is missing.
    screen->ButtonClick(screen->GetFriendButton(0), nullptr);
    EXPECT_EQ(screen->GetSelectedFriend(), -1);
    Answer("OkButtonPressed");
    UntilClosed();
}

TEST(C24DialogsTest, ErrorTextNamesAndUnits) {
    // Without a manager the text is the number alone; the data limit has none.
    EXPECT_EQ(Narrow(ZBWiiC24Dialogs::ErrorText(nullptr, -6, 0)), " (109999)");
    EXPECT_EQ(Narrow(ZBWiiC24Dialogs::ErrorText(nullptr, -6, -100042)), " (100042)");
    EXPECT_EQ(Narrow(ZBWiiC24Dialogs::ErrorText(nullptr, -6, 7)), " (000007)");
    EXPECT_EQ(Narrow(ZBWiiC24Dialogs::ErrorText(nullptr, Manager::RESULT_DATA_LIMIT, 5)), "");
    // Only the first "%s" is filled; the room cuts the result.
    EXPECT_EQ(Narrow(ZBWiiC24Dialogs::FillName(L"%d%% to %s, not %s", L"Anna", 256)), "%d%% to Anna, not %s");
    EXPECT_EQ(Narrow(ZBWiiC24Dialogs::FillName(L"Hi %s!", L"Anna", 5)), "Hi A");
    const uint16_t full[12] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'};
    EXPECT_EQ(Narrow(ZBWiiC24Dialogs::FromUnits(full, 12)), "ABCDEFGHIJKL");
    const uint16_t shorter[12] = {'B', 'e', 'n', 0, 'x'};
    EXPECT_EQ(Narrow(ZBWiiC24Dialogs::FromUnits(shorter, 12)), "Ben");
}

}  // namespace zbwiiuicontextbuddylisttest
