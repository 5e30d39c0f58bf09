#include "engine/system/usermanager.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/objectsystem.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "platform/wpad/wpad.h"
#include "support/hostmemmanager.h"
#include "support/logcapture.h"

namespace usermanagertest {

// Records each announcement as "channel:old>new" and the thread it came on;
// stores the announced state in the user when told to, as the game does.
class FStateListener : public FObject {
    FDECLARE_CLASS(FStateListener, FObject)

public:
    FStateListener() {}
    void EventUserStateChanged(FObject* sender, void* arguments) {
        const FUserManager::StateChange* change = static_cast<const FUserManager::StateChange*>(arguments);
        calls.push_back(std::to_string(change->Channel) + ":" + std::to_string(change->OldState) + ">" +
                        std::to_string(change->NewState));
        users.push_back(change->User);
        senders.push_back(sender);
        threads.push_back(std::this_thread::get_id());
        if (store && change->User) change->User->SetUserState(change->NewState);
    }
    static std::vector<std::string> calls;
    static std::vector<FUser*> users;
    static std::vector<FObject*> senders;
    static std::vector<std::thread::id> threads;
    static bool store;
};
FIMPLEMENT_CLASS(FStateListener, FObject)
std::vector<std::string> FStateListener::calls;
std::vector<FUser*> FStateListener::users;
std::vector<FObject*> FStateListener::senders;
std::vector<std::thread::id> FStateListener::threads;
bool FStateListener::store = false;

const FObject::HANDLER kHandler = static_cast<FObject::HANDLER>(&FStateListener::EventUserStateChanged);

class UserManagerTest : public ObjectSystemTest {
protected:
    void SetUp() override {
        ObjectSystemTest::SetUp();
        WPADResetSettings();
        FStateListener::calls.clear();
        FStateListener::users.clear();
        FStateListener::senders.clear();
        FStateListener::threads.clear();
        FStateListener::store = false;
        manager = new (nullptr, FName::NONE, FName::NONE, 0) FUserManager();
        listener = new (nullptr, FName::NONE, FName::NONE, 0) FStateListener();
        ASSERT_EQ(manager->AddEventHandler(FUserManager::EventIDUserStateChanged, listener, kHandler), 1);
    }
    void TearDown() override {
        if (listener) listener->Release();
        manager->Exit();
        manager->Release();
        WPADResetSettings();
        ObjectSystemTest::TearDown();
    }
    void UnregisterTestClasses() override { FStateListener::StaticUnregisterClass(); }

    // One update and the dispatch of what it queued; returns the announcements.
    std::vector<std::string> Cycle() {
        FStateListener::calls.clear();
        manager->Update();
        manager->DispatchEvents();
        return FStateListener::calls;
    }

    FUserManager* manager = nullptr;
    FStateListener* listener = nullptr;
};

TEST_F(UserManagerTest, NothingHappensWhileTheRemoteLibraryIsNotReady) {
    WPADSetStatus(WPAD_STATE_DISABLED);
    EXPECT_EQ(Cycle(), std::vector<std::string>{});
    EXPECT_EQ(manager->GetUserCount(), 0);
    EXPECT_EQ(manager->GetQueuedEventCount(), 0);
}

TEST_F(UserManagerTest, FirstReadyUpdateCreatesFourUsersAndAnnouncesEachChannelFromThreeDown) {
    WPADSetConnected(0, 1);
    WPADSetConnected(2, 1);
    manager->Update();
    ASSERT_EQ(manager->GetUserCount(), 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(manager->GetUser(i)->GetUserIndex(), i);
        EXPECT_EQ(manager->FindUser(i), manager->GetUser(i));
    }
    EXPECT_EQ(manager->FindUser(4), nullptr);
    // Queued, not yet raised.
    EXPECT_EQ(FStateListener::calls.size(), 0u);
    EXPECT_EQ(manager->GetQueuedEventCount(), 4);
    manager->DispatchEvents();
    EXPECT_EQ(FStateListener::calls, (std::vector<std::string>{"3:0>1", "2:0>2", "1:0>1", "0:0>2"}));
    EXPECT_EQ(FStateListener::users,
              (std::vector<FUser*>{manager->FindUser(3), manager->FindUser(2), manager->FindUser(1),
                                   manager->FindUser(0)}));
    EXPECT_EQ(FStateListener::senders[0], manager);
    EXPECT_EQ(manager->GetQueuedEventCount(), 0);
}

TEST_F(UserManagerTest, WaitingAnnouncementsAreNotQueuedTwiceButRepeatAfterEachDispatchUntilStored) {
    WPADSetConnected(1, 1);
    manager->Update();
    manager->Update();
    manager->Update();
    EXPECT_EQ(manager->GetQueuedEventCount(), 4);
    manager->DispatchEvents();
    EXPECT_EQ(FStateListener::calls.size(), 4u);
    // Nobody stored the states: the same announcements come again.
    EXPECT_EQ(Cycle(), (std::vector<std::string>{"3:0>1", "2:0>1", "1:0>2", "0:0>1"}));
    FStateListener::store = true;
    EXPECT_EQ(Cycle(), (std::vector<std::string>{"3:0>1", "2:0>1", "1:0>2", "0:0>1"}));
    EXPECT_EQ(Cycle(), std::vector<std::string>{});
}

TEST_F(UserManagerTest, PresenceChangesAndStatesTheGameSetsAreAnnouncedOnce) {
    FStateListener::store = true;
    WPADSetConnected(2, 1);
    Cycle();
    // The game makes the user on channel 2 a player.
    manager->FindUser(2)->SetUserState(3);
    EXPECT_EQ(Cycle(), std::vector<std::string>{"2:2>3"});
    EXPECT_EQ(Cycle(), std::vector<std::string>{});
    // Its remote goes away, and comes back once the game has stored that.
    WPADSetConnected(2, 0);
    EXPECT_EQ(Cycle(), std::vector<std::string>{"2:3>1"});
    EXPECT_EQ(manager->FindUser(2)->GetUserState(), 1u);
    WPADSetConnected(2, 1);
    EXPECT_EQ(Cycle(), std::vector<std::string>{"2:1>2"});
    EXPECT_EQ(Cycle(), std::vector<std::string>{});
}

// Player one is made a player by the game while no remote answers; its
// remote may come before that state has been announced, or after.
TEST_F(UserManagerTest, AStateTheGameSetWithoutARemoteIsAnnouncedOnceWhenTheRemoteComes) {
    FStateListener::store = true;
    Cycle();
    // Channel 1's state is announced before its remote comes; channel 0's
    // remote comes in the very update that would announce it.
    manager->FindUser(1)->SetUserState(3);
    EXPECT_EQ(Cycle(), std::vector<std::string>{"1:1>3"});
    manager->FindUser(0)->SetUserState(3);
    WPADSetConnected(0, 1);
    WPADSetConnected(1, 1);
    EXPECT_EQ(Cycle(), std::vector<std::string>{"0:1>3"});
    EXPECT_EQ(Cycle(), std::vector<std::string>{});
    EXPECT_EQ(manager->FindUser(0)->GetUserState(), 3u);
    // Present now: its going away is announced as for any player.
    WPADSetConnected(0, 0);
    EXPECT_EQ(Cycle(), std::vector<std::string>{"0:3>1"});
}

TEST_F(UserManagerTest, AddAndRemoveUsers) {
    manager->Update();
    manager->DispatchEvents();
    FUser* user = manager->FindUser(1);
    EXPECT_EQ(manager->AddUser(nullptr), 0);
    EXPECT_EQ(manager->RemoveUser(nullptr), 0);
    EXPECT_EQ(manager->AddUser(user), 1);  // already listed: nothing changes
    EXPECT_EQ(manager->GetUserCount(), 4);
    EXPECT_EQ(user->GetRefCount(), 1);

    FUser* stranger = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
    stranger->Init(7);
    EXPECT_EQ(manager->RemoveUser(stranger), 1);  // not listed: nothing changes
    EXPECT_EQ(manager->AddUser(stranger), 1);
    EXPECT_EQ(manager->GetUserCount(), 5);
    EXPECT_EQ(stranger->GetRefCount(), 2);
    EXPECT_EQ(manager->GetUser(4), stranger);

    // A removed user leaves the list at once; the list's reference goes at the next update.
    user->AddRef();
    EXPECT_EQ(manager->RemoveUser(user), 1);
    EXPECT_EQ(manager->GetUserCount(), 4);
    EXPECT_EQ(manager->FindUser(1), nullptr);
    EXPECT_EQ(manager->GetUser(1), manager->FindUser(2));  // the others keep their order
    EXPECT_EQ(user->GetRefCount(), 2);
    manager->Update();
    EXPECT_EQ(user->GetRefCount(), 1);
    user->Release();
    stranger->Release();
}

TEST_F(UserManagerTest, AReceiverDestroyedBeforeTheDispatchIsNotCalled) {
    manager->Update();
    listener->Release();
    listener = nullptr;
    manager->DispatchEvents();
    EXPECT_EQ(FStateListener::calls.size(), 0u);
    EXPECT_EQ(manager->GetQueuedEventCount(), 0);
}

TEST_F(UserManagerTest, HandlersRunOnTheDispatchingThreadNotOnTheUpdatingOne) {
    std::thread updater([this] {
        manager->Lock();
        manager->Update();
        manager->Unlock();
    });
    updater.join();
    EXPECT_EQ(FStateListener::calls.size(), 0u);
    manager->DispatchEvents();
    ASSERT_EQ(FStateListener::threads.size(), 4u);
    for (std::thread::id id : FStateListener::threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(UserManagerTest, ExitDropsTheQueueAndReleasesTheUsers) {
    manager->Update();
    FUser* user = manager->FindUser(0);
    user->AddRef();
    EXPECT_EQ(user->GetRefCount(), 3);  // the list, the queued announcement, the test
    EXPECT_EQ(manager->Exit(), 1);
    EXPECT_EQ(manager->GetUserCount(), 0);
    EXPECT_EQ(manager->GetQueuedEventCount(), 0);
    EXPECT_EQ(user->GetRefCount(), 1);
    manager->DispatchEvents();
    EXPECT_EQ(FStateListener::calls.size(), 0u);
    user->Release();
}

// The engine's own manager, updated by the core's thread.
TEST(UserManagerThread, StartUpRunsTheUpdatesAndShutDownEndsThemAfterAtMostOneMore) {
    WPADResetSettings();
    WPADSetConnected(3, 1);
    HostMemManager memory;
    LogCapture log;
    FtInit(nullptr, &memory, &log, nullptr, nullptr);
    FUserManager* manager = FtGetUserManager();
    ASSERT_NE(manager, nullptr);
    // Start-up returns once the thread's first update is done.
    EXPECT_EQ(manager->GetQueuedEventCount(), 4);
    manager->Lock();
    EXPECT_EQ(manager->GetUserCount(), 4);
    EXPECT_EQ(manager->FindUser(3)->GetUserIndex(), 3);
    manager->Unlock();

    uint64_t before = WPADGetStatusCallCount();
    FtExit();
    // At most the update under way when shut-down began and one after it.
    EXPECT_LE(WPADGetStatusCallCount() - before, 2u);
    EXPECT_EQ(FtGetUserManager(), nullptr);
    uint64_t after = WPADGetStatusCallCount();
    for (int i = 0; i < 100; i++) OSYieldThread();
    EXPECT_EQ(WPADGetStatusCallCount(), after);
    EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
    WPADResetSettings();
}

}  // namespace usermanagertest
