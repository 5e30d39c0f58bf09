/*
 * Tests the mailbox manager's job queue, error results, sending and receiving against a host
 * mailbox, with a clock that moves when a test moves it. A test queues a job carrying one part,
 * and Tick advances the clock and lets the manager do its worker step and hand outcomes to the
 * receiver, which keeps copies for the checks. In stepped mode one Tick gives at most one worker
 * step, so tests can count exactly how many a job takes. The clock, stepping mode, send budget and
 * host hooks are process-wide, so SetUp sets them before the manager starts and TearDown puts back
 * those it changed once the manager has exited.
 */
#include "game/services/zbwiic24manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/class.h"
#include "engine/system/util.h"
#include "platform/nand/nand.h"
#include "platform/nwc24/nwc24.h"
#include "support/game/gameharness.h"

namespace {

using Manager = ZBWiiC24Manager;

// The worker's clock: moved by the tests alone.
std::atomic<uint64_t> g_Now{0};
// A plain function because the manager takes its clock as a function pointer. The value behind it
// is atomic since a real-time worker may read it while the test thread moves it.
uint64_t TestClock() { return g_Now.load(); }
constexpr uint64_t kStep = 200000;  // one worker step: a fifth of a second

// A handler's receiver: each outcome it is handed, copied, and the thread it ran on.
class FC24Receiver : public FObject {
    FDECLARE_CLASS(FC24Receiver, FObject)

public:
    FC24Receiver() {}
    // Runs once for each outcome handed over. Results and error codes grow by one entry per call,
    // while the last lists are replaced only when the outcome is of the matching kind, so a list
    // can still hold an earlier job's data.
    void Done(FObject* sender, void* arguments) {
        calls++;
        senderSeen = senderSeen || sender != nullptr;
        // Once false it stays false, so a single check at the end of a test covers every call so
        // far.
        onMain = onMain && std::this_thread::get_id() == mainThread;
        const Manager::EventArgs* args = static_cast<const Manager::EventArgs*>(arguments);
        results.push_back(args->Result);
        errorCodes.push_back(args->ErrorCode);
        // The kind of outcome is found by its dynamic type, as each job part answers with its own
        // argument class and a plain failure may carry none of these lists.
        if (auto* ids = dynamic_cast<const Manager::EventArgsMsgIDs*>(args)) lastIds = ids->Ids;
        if (auto* msgs = dynamic_cast<const Manager::EventArgsMsg*>(args)) lastMessages = msgs->Messages;
        if (auto* roster = dynamic_cast<const Manager::EventArgsFriendRoster*>(args)) lastFriends = roster->Friends;
        if (followUp) {
            // Cleared before the new job is queued. Left set, every outcome would queue another
            // job and the queue would not run dry.
            followUp = false;
            Manager::Job* job = manager->CreateJob(this, static_cast<HANDLER>(&FC24Receiver::Done));
            job->SetPart(new Manager::JobPartReceiveMsgIDs());
            manager->ProcessJob(job);
            job->Release();
        }
    }
    int calls = 0;
    bool senderSeen = false;
    bool onMain = true;
    bool followUp = false;
    Manager* manager = nullptr;
    // Taken when the receiver is built in SetUp, so it is the thread that later calls Tick.
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<int32_t> results, errorCodes;
    std::vector<uint32_t> lastIds;
    std::vector<Manager::MessageData> lastMessages;
    std::vector<Manager::FriendData> lastFriends;
};
FIMPLEMENT_CLASS(FC24Receiver, FObject)

// The manager on a mailbox in memory, driven pass by pass by its Tick under
// the test's clock.
class C24ManagerTest : public testing::Test {
protected:
    // The order matters: the folder, title code, clock and stepped mode are in place before Init,
    // so that the manager starts on them. The budget is static and would otherwise carry the bytes
    // sent by one test into the next.
    void SetUp() override {
        harness = new GameHarness();
        NWC24HostUseMemoryFolder(true);
        NWC24HostResetHooks();
        NWC24HostSetTitleCode(Manager::TITLE_CODE);
        g_Now = 0;
        Manager::StaticSetClock(TestClock);
        Manager::StaticSetStepped(1);
        Manager::StaticResetBudget();
        manager = new (nullptr, FName::NONE, FName::NONE, 0) Manager();
        ASSERT_EQ(manager->Init(nullptr, 20), 1);
        FC24Receiver::StaticGetClass();
        receiver = new (nullptr, FName::NONE, FName::NONE, 0) FC24Receiver();
        receiver->manager = manager;
    }
    // Exit comes first, while the test clock and the memory folder are still there for a live
    // worker. The receiver goes after the manager that may hold jobs naming it, its class after
    // the last object of it, and the harness last.
    void TearDown() override {
        manager->Exit();
        manager->Release();
        receiver->Release();
        FC24Receiver::StaticUnregisterClass();
        Manager::StaticSetStepped(0);
        Manager::StaticSetClock(nullptr);
        NWC24HostResetHooks();
        NWC24HostSetTitleCode(0);
        NWC24HostUseMemoryFolder(false);
        delete harness;
    }
    // Queues a job with the payload for the receiver.
    void Queue(Manager::JobPart* part) {
        // The job is served after the Release here, so the manager keeps its own hold on a queued
        // job. The part is handed over with SetPart and is not deleted by the test.
        Manager::Job* job = manager->CreateJob(receiver, static_cast<FObject::HANDLER>(&FC24Receiver::Done));
        job->SetPart(part);
        manager->ProcessJob(job);
        job->Release();
    }
    // One game step's worth of the manager: the clock moves, Tick runs.
    void Tick(uint64_t advance = kStep) {
        // The clock moves first, so the pass sees the new time. With the default advance a live
        // worker owes exactly one step.
        g_Now += advance;
        manager->Tick(1.0f / 60.0f);
    }
    // Ticks until the receiver has been called n times (at most limit ticks); the ticks taken.
    int TickUntilCalls(int n, int limit = 40) {
        // n is the total since the receiver was made, not a number of further calls, so tests pass
        // 1, 2, 3 in turn. The limit turns an outcome that does not come into a failed check
        // instead of an endless loop.
        int ticks = 0;
        while (receiver->calls < n && ticks < limit) {
            Tick();
            ticks++;
        }
        return ticks;
    }
    // A message in the receive box as a friend's game sends it.
    uint32_t Receive(const std::string& text, const std::vector<std::string>& attachments, uint32_t type = 1,
                     uint32_t title = Manager::TITLE_CODE, uint32_t attachedType = Manager::ATTACHMENT_TYPE) {
        // This memory backs the opened library, so it has to outlive the calls up to
        // NWC24CloseLib.
        std::vector<uint8_t> work(NWC24_WORK_MEM_SIZE);
        EXPECT_EQ(NWC24OpenLib(work.data()), NWC24_OK);
        NWC24MsgObj msg;
        NWC24InitMsgObj(&msg, type);
        NWC24SetMsgText(&msg, text.data(), uint32_t(text.size()), 0, 0);
        // The order of attachments is part of the format: the level comes first and the thumbnail
        // second.
        for (const std::string& a : attachments) {
            NWC24SetMsgAttached(&msg, a.data(), uint32_t(a.size()), attachedType);
        }
        // The sender that the receiving tests expect back as SenderId.
        msg.FromId = 2222;
        msg.AppId = title;
        uint32_t id = 0;
        EXPECT_EQ(NWC24HostDeliver(&msg, &id), NWC24_OK);
        // Closed again before returning, because the manager opens the library itself when it
        // serves a job.
        NWC24CloseLib();
        return id;
    }
    std::vector<std::string> Files() { return NWC24HostListFiles(); }

    GameHarness* harness = nullptr;
    Manager* manager = nullptr;
    FC24Receiver* receiver = nullptr;
};

// Exactly the size a thumbnail must have. One of another size is received as no thumbnail, with
// size 0.
const std::string kThumb(Manager::THUMBNAIL_SIZE, 't');

// Pins both the worker's pace and its lifetime. The job is queued at time 0, so 100000 gives no
// step and 200000 gives the first one.
TEST_F(C24ManagerTest, WorkerStepsFiveTimesASecondAndEndsAtItsEleventhEmptyStep) {
    Queue(new Manager::JobPartReceiveMsgIDs());
    EXPECT_EQ(Manager::StaticWorkerAlive(), 1);
    // Half a step owed: nothing yet; the other half: the job's one step, handed over in the same Tick.
    Tick(kStep / 2);
    EXPECT_EQ(receiver->calls, 0);
    Tick(kStep / 2);
    EXPECT_EQ(receiver->calls, 1);
    EXPECT_TRUE(receiver->onMain);
    EXPECT_FALSE(receiver->senderSeen);
    // Three steps owed in one pass count as one.
    Tick(3 * kStep);
    // Starts at 2 because the pass of three owed steps above was the first empty step. After this
    // loop ten are counted, and the worker ends at the eleventh.
    for (int empty = 2; empty <= 10; empty++) Tick();
    EXPECT_EQ(Manager::StaticWorkerAlive(), 1);
    Tick();
    EXPECT_EQ(Manager::StaticWorkerAlive(), 0);
    // A later job starts a fresh worker; the idle count starts again.
    Queue(new Manager::JobPartReceiveMsgIDs());
    EXPECT_EQ(Manager::StaticWorkerAlive(), 1);
    Tick();
    EXPECT_EQ(receiver->calls, 2);
    // Starts at 1 here, since the pass before it served the job and was not empty.
    for (int empty = 1; empty <= 10; empty++) Tick();
    EXPECT_EQ(Manager::StaticWorkerAlive(), 1);
    Tick();
    EXPECT_EQ(Manager::StaticWorkerAlive(), 0);
}

// Empty steps add up over the worker's whole life: five, then a served job, then five more make
// ten, and the next one ends it. A count reset by the served job would stand at six there and keep
// the worker alive.
TEST_F(C24ManagerTest, IdleCountIsNotResetByServedJobs) {
    Queue(new Manager::JobPartReceiveMsgIDs());
    Tick();
    for (int i = 0; i < 5; i++) Tick();  // five empty steps
    Queue(new Manager::JobPartReceiveMsgIDs());
    Tick();
    EXPECT_EQ(receiver->calls, 2);
    for (int i = 0; i < 5; i++) Tick();  // ten empty steps in all
    EXPECT_EQ(Manager::StaticWorkerAlive(), 1);
    Tick();
    EXPECT_EQ(Manager::StaticWorkerAlive(), 0);
}

// The handler queues from inside the hand-over, so the manager has to accept a job at that point.
// The new job stays queued until the next Tick and is not served in the same pass.
TEST_F(C24ManagerTest, HandlerQueuesAFollowUpServedAtTheNextStep) {
    receiver->followUp = true;
    Queue(new Manager::JobPartReceiveMsgIDs());
    Tick();
    EXPECT_EQ(receiver->calls, 1);
    EXPECT_EQ(Manager::StaticQueuedJobs(), 1);
    Tick();
    EXPECT_EQ(receiver->calls, 2);
    EXPECT_TRUE(receiver->onMain);
}

// Exit is tried at two stages: with jobs no step has reached, and with a job done but its outcome
// not yet handed over. TearDown calls Exit once more, so a repeated Exit has to be harmless.
TEST_F(C24ManagerTest, ExitDropsQueuedJobsAndWaitingOutcomesWithoutHandlers) {
    Queue(new Manager::JobPartReceiveMsgIDs());
    Queue(new Manager::JobPartReceiveMsgIDs());
    Queue(new Manager::JobPartReceiveMsgIDs());
    manager->Exit();
    EXPECT_EQ(receiver->calls, 0);
    EXPECT_EQ(Manager::StaticQueuedJobs(), 0);
    EXPECT_EQ(Manager::StaticWorkerAlive(), 0);
    // A real-time worker with a finished job's outcome not yet handed over.
    Manager::StaticSetStepped(0);
    ASSERT_EQ(manager->Init(nullptr, 20), 1);
    g_Now = 10 * kStep;
    Queue(new Manager::JobPartReceiveMsgIDs());
    g_Now += kStep;
    // The real worker needs real time to notice the moved clock, so this polls for up to 2000
    // sleeps of a millisecond. No Tick runs here, and the finished outcome therefore stays waiting
    // instead of reaching the handler.
    for (int i = 0; i < 2000 && Manager::StaticWaitingOutcomes() == 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Manager::StaticWaitingOutcomes(), 1);
    manager->Exit();
    EXPECT_EQ(receiver->calls, 0);
    EXPECT_EQ(Manager::StaticWaitingOutcomes(), 0);
}

// Each worker step makes one attempt at opening the library. Busy answers are tried again at the
// next step up to six openings in all, and any other failure ends the job at once with that answer
// as its result.
TEST_F(C24ManagerTest, OpeningResultsDecideStepsRetriesAndTheOutcome) {
    struct Case {
        const char* name;
        int32_t answer;       // what the opening answers
        int32_t times;        // how many openings answer it (-1: all)
        int steps;            // worker steps until the handler
        int openings;
        int32_t result;
    };
    // In the third row the first step meets -29 and the second opens and does the work, which
    // gives two steps, two openings and result 0. In the second row -22 comes back each time, so
    // the sixth opening is the last and its answer is the result.
    const Case cases[] = {
        {"fatal", -14, -1, 1, 1, -14},
        {"busy every time", -22, -1, 6, 6, -22},
        {"busy then open", -29, 1, 2, 2, 0},
        {"busy twice then open", -26, 2, 3, 3, 0},
        {"neither busy nor fatal", -3, -1, 1, 1, -3},
    };
    for (const Case& c : cases) {
        // Call counts start again for each case, as the expected openings are per case and not
        // running totals.
        NWC24HostResetHooks();
        NWC24HostSetAnswer("NWC24OpenLib", c.answer, c.times);
        const int before = receiver->calls;
        Queue(new Manager::JobPartReceiveMsgIDs());
        const int steps = TickUntilCalls(before + 1);
        EXPECT_EQ(steps, c.steps) << c.name;
        EXPECT_EQ(NWC24HostCallCount("NWC24OpenLib"), c.openings) << c.name;
        EXPECT_EQ(receiver->results.back(), c.result) << c.name;
        // The library is closed once if it was opened, and not at all when no opening succeeded.
        EXPECT_EQ(NWC24HostCallCount("NWC24CloseLib"), c.result == 0 ? 1 : 0) << c.name;
        if (c.result != 0) {
            // The code shown to the player is built from the negative answer: -14 gives 100014 and
            // -22 gives 100022.
            EXPECT_EQ(receiver->errorCodes.back(), 100000 - c.answer) << c.name;
        }
        NWC24HostSetAnswer("NWC24OpenLib", 0, 0);
    }
    EXPECT_EQ(Manager::StaticQueuedJobs(), 0);
}

// Several results share one text, as -29 and -22 do. Results with no text, among them success,
// give a null key, and EXPECT_STREQ takes two null pointers as equal.
TEST_F(C24ManagerTest, ErrorTextsByResult) {
    const struct {
        int result;
        const char* key;
    } cases[] = {
        {-2000, "WiiConnect24DataLimitText"}, {-49, "WC24_02Text"}, {-46, "WC24_01Text"}, {-14, "WC24_01Text"},
        {-42, "WC24_03Text"}, {-1, "WC24_03Text"}, {-39, "WC24_05Text"}, {-38, "WC24_09Text"},
        {-32, "WC24_07Text"}, {-31, "WC24_06Text"}, {-29, "WC24_04Text"}, {-22, "WC24_04Text"},
        {-7, "WC24_12Text"}, {-6, "WC24_08Text"}, {0, nullptr}, {-13, nullptr}, {-3, nullptr},
    };
    for (const auto& c : cases) {
        const char* key = Manager::StaticErrorTextKey(c.result);
        EXPECT_STREQ(key, c.key) << c.result;
    }
    // Not loaded: no text for any result.
    const int limit = -2000;
    // This manager has not been through Init and so has no texts loaded, which must give null and
    // not a crash, even for a result that has a key.
    Manager* fresh = new (nullptr, FName::NONE, FName::NONE, 0) Manager();
    EXPECT_EQ(fresh->GetErrorMsg(limit), nullptr);
    fresh->Release();
}

// A part with no FriendId set asks for the whole roster, and one with an id asks for that friend
// alone.
TEST_F(C24ManagerTest, RosterWholeAndLookUps) {
    ASSERT_TRUE(NWC24HostPutFile("friends", {}));
    // Three entries go in and two come out. The one left out has 1 as its fourth number where the
    // other two have 2.
    const std::string roster = "0 1 1 2 2222 0102030405060708 Anna\n"
                               "1 1 1 1 3333 0000000000000000 Pending\n"
                               "4 1 1 2 4444 0000000000000000 Cleo\n";
    ASSERT_TRUE(NWC24HostPutFile("friends", std::vector<uint8_t>(roster.begin(), roster.end())));
    Queue(new Manager::JobPartReceiveFriendInfos());
    TickUntilCalls(1);
    ASSERT_EQ(receiver->lastFriends.size(), 2u);
    EXPECT_EQ(receiver->lastFriends[0].FriendId, 2222u);
    EXPECT_EQ(receiver->lastFriends[0].Name[0], 'A');
    EXPECT_EQ(receiver->lastFriends[0].Name[4], 0);
    // The last of the eight bytes written as 0102030405060708, so the hex text is read in order.
    EXPECT_EQ(receiver->lastFriends[0].MiiId[7], 8);
    EXPECT_EQ(receiver->lastFriends[1].FriendId, 4444u);
    // One look-up found, one not: eleven question marks and zero ids.
    auto* found = new Manager::JobPartReceiveFriendInfos();
    found->FriendId = 4444;
    Queue(found);
    TickUntilCalls(2);
    ASSERT_EQ(receiver->lastFriends.size(), 1u);
    EXPECT_EQ(receiver->lastFriends[0].Name[0], 'C');
    auto* missing = new Manager::JobPartReceiveFriendInfos();
    missing->FriendId = 9999;
    Queue(missing);
    TickUntilCalls(3);
    // A failed look-up still hands over one record, so a caller can show a placeholder name
    // without testing for an empty list.
    EXPECT_EQ(receiver->results.back(), -13);
    ASSERT_EQ(receiver->lastFriends.size(), 1u);
    for (int i = 0; i < 11; i++) EXPECT_EQ(receiver->lastFriends[0].Name[i], '?');
    EXPECT_EQ(receiver->lastFriends[0].Name[11], 0);
    EXPECT_EQ(receiver->lastFriends[0].FriendId, 0u);
    // A roster that cannot be counted: its result, not the second call's.
    NWC24HostSetAnswer("NWC24GetNumFriendInfos", -16, 1);
    Queue(new Manager::JobPartReceiveFriendInfos());
    TickUntilCalls(4);
    EXPECT_EQ(receiver->results.back(), -16);
    // The list held one record after the last job, so an empty one shows that this outcome came as
    // a roster without friends.
    EXPECT_TRUE(receiver->lastFriends.empty());
}

// A send job of the level bytes, its check value as the text, to friend 4444.
Manager::Job* SendJob(Manager* manager, FC24Receiver* receiver, const std::string& level, const std::string& thumb) {
    // Returns the job unqueued: the caller has to pass it to ProcessJob and then Release it.
    Manager::Job* job = manager->CreateJob(receiver, static_cast<FObject::HANDLER>(&FC24Receiver::Done));
    uint8_t address[256] = {};
    // The friend's number goes in with the high byte first: 4444 is 17 * 256 + 92, so bytes 6 and
    // 7 become 17 and 92 and the rest stay zero.
    address[6] = 4444 >> 8;
    address[7] = 4444 & 0xFF;
    char text[16];
    // The check value travels as decimal text. A 32-bit value has at most ten digits, which fits
    // with its ending zero.
    snprintf(text, sizeof text, "%u", unsigned(FtChecksumCRC32(const_cast<char*>(level.data()), level.size())));
    EXPECT_EQ(job->SendMessage("Zorbix Wii - Level", text, level.data(), level.size(), thumb.data(), thumb.size(),
                               address),
              1);
    return job;
}

// Sends one message, then reads it back from the send box through the library itself, so the check
// does not lean on the manager's own reading.
TEST_F(C24ManagerTest, SendWritesTheLevelMessage) {
    Manager::Job* job = SendJob(manager, receiver, "abc", kThumb);
    manager->ProcessJob(job);
    job->Release();
    TickUntilCalls(1);
    EXPECT_EQ(receiver->results.back(), 0);
    std::vector<uint8_t> work(NWC24_WORK_MEM_SIZE);
    ASSERT_EQ(NWC24OpenLib(work.data()), NWC24_OK);
    NWC24MsgObj msg;
    // The memory mailbox starts empty, so the first message committed has id 1.
    ASSERT_EQ(NWC24GetMsgObj(&msg, NWC24_SEND_BOX, 1), NWC24_OK);
    NWC24CloseLib();
    EXPECT_EQ(msg.Type, 1u);
    EXPECT_EQ(msg.ToId, 4444u);
    EXPECT_EQ(msg.AppId, Manager::TITLE_CODE);
    EXPECT_EQ(msg.Subject, "Zorbix Wii - Level");
    // The check value of "abc". It is the standard CRC-32 of those bytes, 891568578, with every
    // bit inverted: the two add up to 4294967295.
    EXPECT_EQ(msg.Text, "3403398717");
    ASSERT_EQ(msg.Attached.size(), 2u);
    EXPECT_EQ(std::string(msg.Attached[0].Data.begin(), msg.Attached[0].Data.end()), "abc");
    EXPECT_EQ(msg.Attached[0].Type, Manager::ATTACHMENT_TYPE);
    EXPECT_EQ(msg.Attached[1].Data.size(), Manager::THUMBNAIL_SIZE);
}

// Bytes count against the window only when a message is really committed. The two failures come
// first on purpose: had either been counted, the fourth send would go over the limit.
TEST_F(C24ManagerTest, SendBudgetWindowAndFailingSteps) {
    // Each message 102400 bytes as stored (92 bytes around a level of 102308):
    // two fill the window exactly.
    const std::string level(102308, 'L');
    // The argument is the receiver's running total of calls after this send, not a count for this
    // send alone.
    auto send = [&](int calls) {
        Manager::Job* job = SendJob(manager, receiver, level, "");
        manager->ProcessJob(job);
        job->Release();
        TickUntilCalls(calls);
        return receiver->results.back();
    };
    // A failing step before the commit commits nothing and counts nothing.
    NWC24HostSetAnswer("NWC24SetMsgAttached", -3, 1);
    EXPECT_EQ(send(1), -3);
    EXPECT_EQ(NWC24HostCallCount("NWC24CommitMsg"), 0);
    // A failed commit counts nothing.
    NWC24HostSetAnswer("NWC24CommitMsg", -16, 1);
    EXPECT_EQ(send(2), -16);
    EXPECT_EQ(Files().size(), 0u);
    EXPECT_EQ(send(3), 0);
    EXPECT_EQ(send(4), 0);
    EXPECT_EQ(send(5), Manager::RESULT_DATA_LIMIT);
    // The refused fifth send left no file behind, so the limit is applied before anything is
    // committed.
    EXPECT_EQ(Files(), (std::vector<std::string>{"send/00000001.msg", "send/00000002.msg"}));
    // Three hours on, a new window.
    g_Now += uint64_t(10800) * 1000000;
    EXPECT_EQ(send(6), 0);
    EXPECT_EQ(send(7), 0);
    EXPECT_EQ(send(8), Manager::RESULT_DATA_LIMIT);
}

TEST_F(C24ManagerTest, ListingKeepsLevelMessagesAndDeletesEveryOther) {
    const uint32_t good = Receive("3403398717", {"abc", kThumb});
    // Each message from here to the overlong text breaks one rule: the message type, the title
    // code, too few attachments, too many attachments, and a text one byte over the limit.
    Receive("3403398717", {"abc", kThumb}, 2);
    Receive("3403398717", {"abc", kThumb}, 1, 0x41424344);
    Receive("3403398717", {"abc"});
    Receive("3403398717", {"abc", kThumb, kThumb});
    Receive(std::string(Manager::MAX_TEXT_SIZE + 1, '1'), {"abc", kThumb});
    // Bad text and wrong attachment types do not matter to the listing, which keeps this message.
    // Those are looked at when the message is received.
    const uint32_t wrongTypes = Receive("x", {"abc", kThumb}, 1, Manager::TITLE_CODE, 7);
    // A file named as a message but cut off after four bytes is deleted like the others, while
    // notes.txt, which is not named as a message, stays.
    ASSERT_TRUE(NWC24HostPutFile("recv/00000063.msg", {'N', 'W', 'C', 'M'}));
    ASSERT_TRUE(NWC24HostPutFile("recv/notes.txt", {'n'}));
    Queue(new Manager::JobPartReceiveMsgIDs());
    TickUntilCalls(1);
    EXPECT_EQ(receiver->lastIds, (std::vector<uint32_t>{good, wrongTypes}));
    char goodName[32], typesName[32];
    snprintf(goodName, sizeof goodName, "recv/%08x.msg", good);
    snprintf(typesName, sizeof typesName, "recv/%08x.msg", wrongTypes);
    EXPECT_EQ(Files(), (std::vector<std::string>{goodName, typesName, "recv/notes.txt"}));
}

TEST_F(C24ManagerTest, ReceivingChecksTheFirstLineAndMarksRejections) {
    // Ten digits and thirty spaces make a first line of 40 characters. The digits are right, so
    // the length alone causes the rejection.
    const std::string tooLong = "3403398717" + std::string(30, ' ');
    const std::string bigLevel(Manager::MAX_LEVEL_SIZE + 1, 'L');
    char bigCheck[16];
    // The check value fits the oversized level, so the size alone causes the rejection.
    snprintf(bigCheck, sizeof bigCheck, "%u", unsigned(FtChecksumCRC32(const_cast<char*>(bigLevel.data()), bigLevel.size())));
    // There are three outcomes, not two. With other attachment types a message is neither accepted
    // nor rejected: nothing is read from it and it stays in the box. A line or check failure still
    // reports the level's 3 bytes, but no thumbnail.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> attachments;
        uint32_t attachedType;
        bool accepted;
        bool rejected;  // marked and deleted
        uint32_t levelSize, thumbSize;
    } cases[] = {
        {"plain", "3403398717", {"abc", kThumb}, Manager::ATTACHMENT_TYPE, true, false, 3, Manager::THUMBNAIL_SIZE},
        {"first line", "3403398717\r\nmore", {"abc", kThumb}, Manager::ATTACHMENT_TYPE, true, false, 3,
         Manager::THUMBNAIL_SIZE},
        {"line over 31", tooLong, {"abc", kThumb}, Manager::ATTACHMENT_TYPE, false, true, 3, 0},
        {"mismatch", "12345", {"abc", kThumb}, Manager::ATTACHMENT_TYPE, false, true, 3, 0},
        {"no text", "", {"abc", kThumb}, Manager::ATTACHMENT_TYPE, false, true, 3, 0},
        {"other types", "3403398717", {"abc", kThumb}, 7, false, false, 0, 0},
        {"level too large", bigCheck, {bigLevel, kThumb}, Manager::ATTACHMENT_TYPE, false, true, 0, 0},
        {"odd thumbnail", "3403398717", {"abc", "tt"}, Manager::ATTACHMENT_TYPE, true, false, 3, 0},
    };
    int calls = 0;
    for (const auto& c : cases) {
        const uint32_t id = Receive(c.text, c.attachments, 1, Manager::TITLE_CODE, c.attachedType);
        auto* part = new Manager::JobPartReceiveMsg();
        part->MessageId = id;
        Queue(part);
        TickUntilCalls(++calls);
        ASSERT_EQ(receiver->lastMessages.size(), 1u) << c.name;
        const Manager::MessageData& m = receiver->lastMessages[0];
        EXPECT_EQ(m.Error, 0) << c.name;
        EXPECT_EQ(m.LevelSize, c.levelSize) << c.name;
        EXPECT_EQ(m.ThumbSize, c.thumbSize) << c.name;
        EXPECT_EQ(m.SenderId, c.rejected ? 0u : 2222u) << c.name;
        // The id tells the three outcomes apart: its own id when accepted, 0xFFFFFFFF when
        // rejected, 0 when passed over. The sender is cleared for rejections alone.
        EXPECT_EQ(m.MessageId, c.rejected ? 0xFFFFFFFFu : c.accepted ? id : 0u) << c.name;
        if (c.levelSize) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(m.pLevelData), m.LevelSize), "abc") << c.name;
        }
        char name[32];
        snprintf(name, sizeof name, "recv/%08x.msg", id);
        std::vector<uint8_t> bytes;
        // Only a rejected message is gone from the box after the job. Accepted ones are left for
        // the caller to delete.
        EXPECT_EQ(NWC24HostTakeFile(name, &bytes), !c.rejected) << c.name;
        NWC24HostTakeFile(name, &bytes);
    }
    // Every message at once: one record per message, an unreadable one too.
    ASSERT_TRUE(NWC24HostPutFile("recv/00000063.msg", {1}));
    auto* all = new Manager::JobPartReceiveMsg();
    // As a request this value means every message, while in a returned record the same value marks
    // a rejection.
    all->MessageId = 0xFFFFFFFF;
    Queue(all);
    TickUntilCalls(++calls);
    uint32_t count = 0;
    std::vector<uint8_t> work(NWC24_WORK_MEM_SIZE);
    ASSERT_EQ(NWC24OpenLib(work.data()), NWC24_OK);
    NWC24GetNumMsgs(NWC24_RECV_BOX, &count);
    NWC24CloseLib();
    // The count is read from the box after the job, so the unreadable message is reported with an
    // error and not deleted.
    EXPECT_EQ(receiver->lastMessages.size(), size_t(count));
    EXPECT_EQ(receiver->lastMessages.back().Error, NWC24_ERR_BROKEN);
    EXPECT_EQ(receiver->lastMessages.back().SenderId, 0u);
}

// Hand-overs must depend on the clock alone, so that two runs with the same frame times give the
// same frames. The two busy answers put retries into the pattern as well.
TEST_F(C24ManagerTest, TwoSteppedRunsHandOverAtTheSameSteps) {
    auto run = [&]() {
        std::vector<int> at;
        g_Now = 0;
        NWC24HostUseMemoryFolder(true);
        NWC24HostSetAnswer("NWC24OpenLib", -22, 2);
        const int before = receiver->calls;
        Queue(new Manager::JobPartReceiveMsgIDs());
        Queue(new Manager::JobPartReceiveFriendInfos());
        Queue(new Manager::JobPartReceiveMsgIDs());
        for (int step = 0; step < 300; step++) {
            const int calls = receiver->calls;
            // Worked out from the frame number and not added up, so rounding does not pile up:
            // frame 12 lands on exactly 200000, the first worker step.
            g_Now = uint64_t(step + 1) * 1000000 / 60;
            manager->Tick(1.0f / 60.0f);
            if (receiver->calls != calls) at.push_back(step);
        }
        EXPECT_EQ(receiver->calls, before + 3);
        return at;
    };
    const std::vector<int> first = run();
    // The worker has to end before the second run sets the clock back to 0. In 300 frames 25 steps
    // fall due, and two busy steps, three jobs and eleven empty steps use 16 of them.
    EXPECT_EQ(Manager::StaticWorkerAlive(), 0);
    EXPECT_EQ(run(), first);
    EXPECT_EQ(first.size(), 3u);
}

// A level sent from one save folder reaches the other through the mailbox
// tool's delivery, and reads back whole with its check value.
TEST_F(C24ManagerTest, RoundTripBetweenTwoSaveFoldersThroughDeliver) {
    NWC24HostUseMemoryFolder(false);
    const std::filesystem::path from = harness->roots.Save() / "from", to = harness->roots.Save() / "to";
    std::string reason;
    // The root folder decides which console the library speaks for. The receiving one gets 4444
    // because SendJob addresses that number, and the sending one is set last so that it is current
    // for the send.
    NANDSetRootDir(to.c_str());
    ASSERT_TRUE(NWC24HostWriteConsoleId(4444, &reason)) << reason;
    NANDSetRootDir(from.c_str());
    ASSERT_TRUE(NWC24HostWriteConsoleId(1111, &reason)) << reason;
    const std::string level = "a level's bytes";
    Manager::Job* job = SendJob(manager, receiver, level, kThumb);
    manager->ProcessJob(job);
    job->Release();
    TickUntilCalls(1);
    ASSERT_EQ(receiver->results.back(), 0);
    // Both paths are quoted so that spaces in them survive the shell.
    const std::string command = std::string(ORVIX_MAILBOX) + " deliver '" + from.native() + "' '" + to.native() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Switching between jobs is enough, with no new Init, because the library is opened afresh for
    // each job.
    NANDSetRootDir(to.c_str());
    Queue(new Manager::JobPartReceiveMsgIDs());
    TickUntilCalls(2);
    ASSERT_EQ(receiver->lastIds.size(), 1u);
    auto* part = new Manager::JobPartReceiveMsg();
    part->MessageId = receiver->lastIds[0];
    Queue(part);
    TickUntilCalls(3);
    ASSERT_EQ(receiver->lastMessages.size(), 1u);
    const Manager::MessageData& m = receiver->lastMessages[0];
    EXPECT_EQ(m.SenderId, 1111u);
    EXPECT_EQ(m.MessageId, receiver->lastIds[0]);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.pLevelData), m.LevelSize), level);
    EXPECT_EQ(m.ThumbSize, Manager::THUMBNAIL_SIZE);
    // The root goes back to the harness's own save folder before TearDown takes the harness down.
    NANDSetRootDir(harness->roots.Save().c_str());
}

}  // namespace
