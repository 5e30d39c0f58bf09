/*
 * Runs jobs against the NWC24 message library on one worker thread and gives their outcomes back
 * to the thread that ticks the manager. ProcessJob queues a job and wakes the worker, Run serves
 * the head of the queue in timed steps, and FinishJob opens the library, does the work for the
 * job's kind and moves the job to the waiting outcomes. Tick then calls each receiver through
 * HandOver. Queue, outcomes, flags and work area are class-wide in Shared, not per manager. Init
 * has to run before jobs are processed because it allocates the work area, and Exit ends the
 * worker before freeing it.
 */
#include "game/services/zbwiic24manager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "engine/app/application.h"
#include "engine/core/class.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/thread.h"
#include "engine/system/util.h"
#include "game/app/zbwiigame.h"
#include "platform/nwc24/nwc24.h"
#include "platform/os/os.h"

FIMPLEMENT_CLASS(ZBWiiC24Manager, FObject)

int32_t ZBWiiC24Manager::EventIDIncomingMessage = -1;

namespace zbwiic24 {

using Manager = ZBWiiC24Manager;

// The twelve texts in the order of the manager's fields.
const char* const kTextKeys[Manager::TEXT_COUNT] = {
    "WC24_01Text", "WC24_02Text", "WC24_03Text", "WC24_04Text", "WC24_05Text", "WC24_06Text",
    "WC24_07Text", "WC24_08Text", "WC24_10Text", "WC24_12Text", "WC24_09Text", "WiiConnect24DataLimitText"};

// Which text a result shows, as an index of kTextKeys.
struct ErrorText {
    int32_t Result;
    // An index into kTextKeys, not the number inside the key, since the keys are not in numeric
    // order: -38 has index 10, which is "WC24_09Text", while -7 has index 9, which is
    // "WC24_12Text".
    int Text;
};
const ErrorText kErrorTexts[] = {
    {-2000, 11}, {-49, 1}, {-46, 0}, {-43, 0}, {-21, 0}, {-20, 0}, {-19, 0}, {-18, 0}, {-17, 0}, {-16, 0},
    {-14, 0},    {-42, 2}, {-1, 2},  {-39, 4}, {-38, 10}, {-32, 6}, {-31, 5}, {-29, 3}, {-26, 3}, {-22, 3},
    {-7, 9},     {-6, 7},
};

// FinishJob ends a job at once on these results. A failure in neither list ends the job too, so a
// new result code needs an entry in kBusy only if it should be retried.
const int32_t kFatal[] = {-49, -46, -43, -38, -21, -20, -19, -18, -17, -16, -14};
// These leave the job pending at the head of the queue, so the jobs behind it wait until it
// succeeds or runs out of retries or time.
const int32_t kBusy[] = {-29, -26, -22};

bool IsIn(int32_t result, const int32_t* list, size_t count) { return std::find(list, list + count, result) != list + count; }

// A job that has ended and its outcome, waiting for the main thread.
struct Finished {
    // Carries the reference the queue held; HandOver or Exit releases it.
    Manager::Job* Job;
    // Owned by this entry and deleted after the receiver's handler returns, or by Exit without the
    // handler being called.
    Manager::EventArgs* Outcome;
};

// The class-wide state. The mutex guards the queue, the run flag, the idle
// count, the worker's liveness, the outcomes waiting and the pass tickets
// of stepped runs; it is never held during a library call, a handler or a
// wait for a thread.
struct Shared {
    std::mutex Mutex;
    // Signals in both directions: Tick announces a ticket and waits for the count to return to
    // zero, while a stepped worker waits for a ticket or for the run flag to fall.
    std::condition_variable Pass;
    std::deque<Manager::Job*> Jobs;
    std::deque<Finished> Outcomes;
    // The wish that a worker goes on serving. It is cleared by the worker after its idle steps, by
    // Exit, or when a thread cannot be started.
    int ThreadRun = 0;
    int TicksWithoutJob = 0;
    // Set before the thread exists and cleared under the same lock in which the worker last reads
    // ThreadRun, so there is never a second worker beside a living one.
    int WorkerAlive = 0;
    int Stepped = 0;
    int Tickets = 0;
    uint64_t TimePrev = 0;
    // The data budget and the work area: the worker's alone.
    uint32_t DataTransfered = 0;
    // Start of the current data window on the Now() clock, in microseconds.
    uint64_t LastSingleStart = 0;
    void* WorkSpace = nullptr;
    // Atomic because Send reads the clock on the worker without holding the mutex.
    std::atomic<uint64_t (*)()> Clock{nullptr};
};

Shared& S() {
    static Shared shared;
    return shared;
}

uint64_t Now() {
    uint64_t (*clock)() = S().Clock.load();
    return clock ? clock() : FApplication::StaticGetRunTime();
}

// Null means either an empty input or no memory, so a caller has to look at the size to tell the
// two apart.
uint8_t* CopyBlock(const void* data, unsigned long size, const wchar_t* tag) {
    if (!size) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(FtMalloc(size, tag, 1, 1));
    if (block) memcpy(block, data, size);
    return block;
}

// ---- the kinds' work, with the library open ----

void Send(Manager::JobPartSendMsg* part) {
    Shared& s = S();
    // The first failing call ends the work: nothing is committed without
    // everything before it, and a failed commit counts nothing.
    auto step = [part](int32_t result) {
        part->Result = result;
        if (result != NWC24_OK) part->ErrorCode = NWC24GetErrorCode();
        return result == NWC24_OK;
    };
    if (!step(NWC24Check(1))) return;
    NWC24MsgObj msg;
    uint64_t to = 0;
    // The first eight address bytes form the id with the highest byte first: six zero bytes
    // followed by 01 02 give 0x102.
    for (int i = 0; i < 8; i++) to = to << 8 | part->Address[i];
    const uint32_t subjectSize = part->pSubject ? uint32_t(strlen(part->pSubject)) : 0;
    const uint32_t textSize = part->pText ? uint32_t(strlen(part->pText)) : 0;
    if (!step(NWC24InitMsgObj(&msg, 1)) || !step(NWC24SetMsgToId(&msg, to)) ||
        !step(NWC24SetMsgSubject(&msg, part->pSubject, subjectSize)) ||
        !step(NWC24SetMsgText(&msg, part->pText, textSize, 0, 0))) {
        return;
    }
    if (part->LevelSize && !step(NWC24SetMsgAttached(&msg, part->pLevelData, part->LevelSize, Manager::ATTACHMENT_TYPE))) {
        return;
    }
    if (part->ThumbSize && !step(NWC24SetMsgAttached(&msg, part->pThumbData, part->ThumbSize, Manager::ATTACHMENT_TYPE))) {
        return;
    }
    // The window is fixed, not sliding: it opens with the first send after the previous one has
    // run out, and the budget returns to zero only then.
    if (double(Now() - s.LastSingleStart) * 0.000001 >= Manager::DATA_WINDOW_SECONDS) {
        s.DataTransfered = 0;
        s.LastSingleStart = Now();
    }
    if (!step(NWC24CommitMsg(&msg))) return;
    uint32_t size = 0;
    NWC24GetMsgSize(&msg, &size);
    // The size is asked for after the commit, so a message over the budget is already in the send
    // box and has to be deleted again. It is not counted, so a smaller one may still fit in the
    // same window. The sum is made in 64 bits because a 32-bit sum could wrap and pass the test.
    if (uint64_t(s.DataTransfered) + size <= Manager::DATA_LIMIT) {
        s.DataTransfered += size;
    } else {
        uint32_t id = 0;
        NWC24GetMsgId(&msg, &id);
        NWC24DeleteMsg(NWC24_SEND_BOX, id);
        part->Result = Manager::RESULT_DATA_LIMIT;
    }
}

void Delete(Manager::JobPartDeleteMsg* part) {
    part->Result = NWC24Check(1);
    if (part->Result == NWC24_OK) {
        part->Result = NWC24DeleteMsg(NWC24_RECV_BOX, part->MessageId);
    } else {
        part->ErrorCode = NWC24GetErrorCode();
    }
}

bool ReadFriend(int32_t index, Manager::EventArgsFriendRoster* args) {
    uint8_t record[NWC24_FRIEND_INFO_SIZE];
    if (NWC24ReadFriendInfo(record, index) != NWC24_OK) return false;
    Manager::FriendData data;
    // Record fields are read byte by byte with the high byte first, so the result does not depend
    // on the host's byte order: 00 41 becomes 0x0041. The name takes bytes 8 to 31, the Mii id 32
    // to 39 and the friend id 64 to 71.
    for (int i = 0; i < 12; i++) data.Name[i] = uint16_t(record[8 + 2 * i] << 8 | record[9 + 2 * i]);
    memcpy(data.MiiId, record + 32, 8);
    for (int i = 0; i < 8; i++) data.FriendId = data.FriendId << 8 | record[64 + i];
    args->Friends.push_back(data);
    return true;
}

void Friends(Manager::JobPartReceiveFriendInfos* part, Manager::EventArgsFriendRoster* args) {
    // Id 0 asks for the whole roster; another id asks for that one friend.
    if (part->FriendId == 0) {
        int32_t count = 0, established = 0;
        // A roster that cannot be counted is the job's result, not the second call's.
        part->Result = NWC24GetNumFriendInfos(&count);
        if (part->Result != NWC24_OK) return;
        part->Result = NWC24GetNumEstFriendInfos(&established);
        if (part->Result != NWC24_OK) return;
        int32_t taken = 0;
        // Entries that qualify may lie anywhere among the slots, so the index runs over the full
        // count and stops early once as many as the established count have been taken.
        for (int32_t index = 0; index < count && taken < established; index++) {
            uint32_t first = 0, second = 0;
            if (NWC24IsFriendInfoThere(index) == 1 && NWC24GetFriendInfoStatus(&first, &second, index) == NWC24_OK &&
                first == 1 && second == 2 && ReadFriend(index, args)) {
                taken++;
            }
        }
        return;
    }
    int32_t index = 0;
    part->Result = NWC24SearchFriendInfoById(part->FriendId, &index);
    if (part->Result == NWC24_OK) {
        ReadFriend(index, args);
    } else if (part->Result == NWC24_ERR_NOT_FOUND) {
        // An unknown id still yields one entry, named with eleven question marks, while the job's
        // result stays "not found". The twelfth unit is not written here.
        Manager::FriendData unknown;
        for (int i = 0; i < 11; i++) unknown.Name[i] = '?';
        args->Friends.push_back(unknown);
    }
}

std::vector<uint32_t> ReceiveBoxIds() {
    uint32_t count = 0;
    if (NWC24GetNumMsgs(NWC24_RECV_BOX, &count) != NWC24_OK) count = 0;
    // The count is capped before the list is allocated. A failed count or list call gives an empty
    // list, which callers cannot tell from an empty box.
    std::vector<uint32_t> ids(std::min<uint32_t>(count, NWC24_HOST_MAX_MESSAGES));
    if (!ids.empty() && NWC24GetMsgIdList(NWC24_RECV_BOX, ids.data(), uint32_t(ids.size())) != NWC24_OK) ids.clear();
    return ids;
}

// The message's text when it is no larger than a level message's text may
// be; false when it is larger or cannot be read.
bool ReadText(const NWC24MsgObj* msg, std::vector<char>* text, int32_t* error) {
    uint32_t size = 0;
    int32_t result = NWC24GetMsgTextSize(msg, &size);
    if (result != NWC24_OK) size = 0;
    // Tested before the buffer is allocated, so a message cannot dictate how much memory is taken.
    // GetMessageWithID takes the invalid-value error set here as its sign to refuse the message.
    if (size > Manager::MAX_TEXT_SIZE) {
        *error = NWC24_ERR_INVALID_VALUE;
        return false;
    }
    text->assign(size, 0);
    uint32_t charSet = 0, encoding = 0;
    *error = NWC24ReadMsgText(msg, text->data(), size, &charSet, &encoding);
    return *error == NWC24_OK;
}

}  // namespace zbwiic24

using namespace zbwiic24;

// ---- records ----

ZBWiiC24Manager::MessageData& ZBWiiC24Manager::MessageData::operator=(const MessageData& other) {
    // Both blocks are freed before the copy, so assigning a record to itself would otherwise read
    // freed memory.
    if (this == &other) return *this;
    FtFree(pLevelData);
    FtFree(pLevelThumbData);
    SenderId = other.SenderId;
    Error = other.Error;
    MessageId = other.MessageId;
    pLevelData = CopyBlock(other.pLevelData, other.LevelSize, L"ZBWiiC24Manager::MessageData:pLevelData");
    // The size follows the block: when the copy gets no memory the size is 0 too, so a non-zero
    // size always comes with a block.
    LevelSize = pLevelData ? other.LevelSize : 0;
    pLevelThumbData = CopyBlock(other.pLevelThumbData, other.ThumbSize, L"ZBWiiC24Manager::MessageData:pLevelThumbData");
    ThumbSize = pLevelThumbData ? other.ThumbSize : 0;
    return *this;
}

ZBWiiC24Manager::MessageData::~MessageData() {
    FtFree(pLevelData);
    FtFree(pLevelThumbData);
}

ZBWiiC24Manager::JobPartSendMsg::~JobPartSendMsg() {
    FtFree(pLevelData);
    FtFree(pThumbData);
    FtFree(pText);
    FtFree(pSubject);
}

ZBWiiC24Manager::Job::~Job() { FtSafeRelease(m_pPart); }

void ZBWiiC24Manager::Job::SetPart(JobPart* part) {
    // The new part's reference is taken over, not added, so the caller must not release it
    // afterwards. The old part is released first, so handing in the part already set would destroy
    // it if this were its last reference.
    FtSafeRelease(m_pPart);
    m_pPart = part;
}

int ZBWiiC24Manager::Job::SendMessage(const char* subject, const char* text, const void* levelData,
                                      unsigned long levelSize, const void* thumbData, unsigned long thumbSize,
                                      const uint8_t (&address)[256]) {
    // The payload is copied in full, so the caller's buffers may go as soon as this returns. On
    // failure the job keeps whatever part it had before.
    JobPartSendMsg* part = new (L"ZBWiiC24Manager::JobPartSendMsg") JobPartSendMsg();
    if (!part) return 0;
    // The terminator is counted, because Send measures the copies with strlen. An empty string
    // therefore has size 1 and gets a block, while a null pointer has size 0 and stays null.
    const unsigned long subjectSize = subject ? strlen(subject) + 1 : 0;
    const unsigned long textSize = text ? strlen(text) + 1 : 0;
    part->pSubject = reinterpret_cast<char*>(CopyBlock(subject, subjectSize, L"NWC24M::SendMessage:pSubject"));
    part->pText = reinterpret_cast<char*>(CopyBlock(text, textSize, L"NWC24M::SendMessage:pText"));
    part->pLevelData = CopyBlock(levelData, levelSize, L"NWC24M::SendMessage:pLevelData");
    part->pThumbData = CopyBlock(thumbData, thumbSize, L"NWC24M::SendMessage:pThumbData");
    // A null block is a failure only when its size is not 0. Sizes beyond 32 bits are refused
    // because the part stores them as uint32_t and would cut them off.
    if ((subjectSize && !part->pSubject) || (textSize && !part->pText) || (levelSize && !part->pLevelData) ||
        (thumbSize && !part->pThumbData) || levelSize > UINT32_MAX || thumbSize > UINT32_MAX) {
        part->Release();
        return 0;
    }
    part->LevelSize = uint32_t(levelSize);
    part->ThumbSize = uint32_t(thumbSize);
    memcpy(part->Address, address, sizeof part->Address);
    SetPart(part);
    return 1;
}

// ---- the manager ----

ZBWiiC24Manager::ZBWiiC24Manager() : m_IncomingMessageHandlers(FMEM_HEAP_DEFAULT) {
    RegisterEventOnce(EventIDIncomingMessage, StaticGetClass(), "IncomingMessage", m_IncomingMessageHandlers,
                      ROUTING_BUBBLE);
}

ZBWiiC24Manager::~ZBWiiC24Manager() {
    // The worker must have ended and the queue be empty before the manager's own members go.
    Exit();
    for (FText*& text : m_apTexts) FtSafeRelease(text);
    m_IncomingMessageHandlers.Empty(0);
}

int ZBWiiC24Manager::Init(ZBWiiGame* game, int) {
    // The new reference is taken before the old one is released, so a second Init with the same
    // game cannot drop its last reference.
    if (game) game->AddRef();
    FtSafeRelease(m_pGame);
    m_pGame = game;
    // Set before anything can fail, so Exit cleans up after a failed Init as well.
    m_Initialised = 1;
    VFInit();
    Shared& s = S();
    // The area is shared by the class and kept when it already exists, so a repeated Init does not
    // replace memory the worker may be using.
    if (!s.WorkSpace) s.WorkSpace = FtMalloc(NWC24_WORK_MEM_SIZE, L"ZBWiiC24Manager::Init::WorkSpace", 1, 32);
    if (!s.WorkSpace) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiC24Manager: no memory for the message service's work area.\n");
        return 0;
    }
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (job) {
        job->SetOuter(this);
        for (int i = 0; i < TEXT_COUNT; i++) {
            FtSafeRelease(m_apTexts[i]);
            job->LoadText(FName("Intro"), FName(kTextKeys[i]), reinterpret_cast<FObject**>(&m_apTexts[i]));
        }
        // Marks the texts as ready; until EventJobDone has run, GetErrorMsg returns null. Without
        // a loader that stays so.
        job->AddCallback(this, static_cast<HANDLER>(&ZBWiiC24Manager::EventJobDone));
        loader->ProcessJob(job);
        job->Release();
    }
    return 1;
}

void ZBWiiC24Manager::EventJobDone(FObject*, void*) {
    m_TextsLoaded.store(1);
}

void ZBWiiC24Manager::Exit() {
    // Stands before the check so that the game is released even when the manager was never
    // initialised or has already been shut down.
    FtSafeRelease(m_pGame);
    if (!m_Initialised) return;
    m_Initialised = 0;
    Shared& s = S();
    {
        std::lock_guard<std::mutex> lock(s.Mutex);
        s.ThreadRun = 0;
        // A stepped worker may be asleep waiting for a ticket. Without this wake-up it would never
        // see the cleared flag, and the wait for the thread below would not end.
        s.Pass.notify_all();
    }
    if (m_pThread) {
        m_pThread->Exit();
        delete m_pThread;
        m_pThread = nullptr;
    }
    // Freed only after the thread has ended, since the worker hands this memory to NWC24OpenLib.
    if (s.WorkSpace) {
        FtFree(s.WorkSpace);
        s.WorkSpace = nullptr;
    }
    // The lists are swapped out under the mutex and released outside it, which keeps destructors
    // from running with the lock held.
    std::deque<Job*> jobs;
    std::deque<Finished> outcomes;
    {
        std::lock_guard<std::mutex> lock(s.Mutex);
        jobs.swap(s.Jobs);
        outcomes.swap(s.Outcomes);
    }
    for (Job* job : jobs) job->Release();
    for (Finished& finished : outcomes) {
        delete finished.Outcome;
        finished.Job->Release();
    }
}

void ZBWiiC24Manager::Tick(float) {
    Shared& s = S();
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(s.Mutex);
        // Catches a job that was queued while the flag was still up but that the worker missed
        // when it cleared the flag as idle. It also retries after a thread that could not be
        // started.
        start = !s.Jobs.empty() && !s.ThreadRun;
    }
    if (start) StartWorker();
    // A stepped run: the worker makes its pass now, and the step waits for it.
    {
        std::unique_lock<std::mutex> lock(s.Mutex);
        if (s.Stepped && s.WorkerAlive) {
            s.Tickets++;
            s.Pass.notify_all();
            // The wait releases the mutex so the worker can make its pass. An outcome produced in
            // that pass is therefore delivered by the HandOver below, within the same Tick.
            s.Pass.wait(lock, [&s] { return s.Tickets == 0; });
        }
    }
    HandOver();
}

void ZBWiiC24Manager::HandOver() {
    Shared& s = S();
    for (;;) {
        Finished finished;
        {
            std::lock_guard<std::mutex> lock(s.Mutex);
            if (s.Outcomes.empty()) return;
            // One outcome is taken at a time and the lock dropped before the handler runs, because
            // a handler may queue another job and ProcessJob locks the same mutex, which is not
            // recursive.
            finished = s.Outcomes.front();
            s.Outcomes.pop_front();
        }
        Job* job = finished.Job;
        if (job->m_pReceiver && job->m_Callback) (job->m_pReceiver->*job->m_Callback)(nullptr, finished.Outcome);
        // The outcome lives only as long as the handler's call, so a receiver has to copy whatever
        // it wants to keep.
        delete finished.Outcome;
        job->Release();
    }
}

ZBWiiC24Manager::Job* ZBWiiC24Manager::CreateJob(FObject* receiver, HANDLER callback) {
    // The caller owns the returned reference and still has to release it after ProcessJob, which
    // takes its own. Nothing runs until the job has been given a payload and processed.
    Job* job = new (L"ZBWiiC24Manager::Job") Job();
    if (!job) return nullptr;
    job->m_pReceiver = receiver;
    job->m_Callback = callback;
    return job;
}

int ZBWiiC24Manager::ProcessJob(Job* job) {
    if (!job) return 0;
    // This reference belongs to the queue, moves on with the outcome and is released by HandOver,
    // so the caller may release its own at once.
    job->AddRef();
    Shared& s = S();
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(s.Mutex);
        s.Jobs.push_back(job);
        start = !s.ThreadRun;
    }
    // Called outside the lock because StartWorker takes the mutex itself. The return value 1 means
    // queued, not done: if no thread can be started, the job waits for a later Tick to try again.
    if (start) StartWorker();
    return 1;
}

// Sets the run flag; a worker still alive (one that has just cleared the
// flag and not yet read it back) goes on serving, so no start waits for a
// worker's idle steps. Otherwise the ended worker's thread is waited for
// without the mutex and a new one started.
void ZBWiiC24Manager::StartWorker() {
    Shared& s = S();
    {
        std::lock_guard<std::mutex> lock(s.Mutex);
        // Time that passed without a worker must not count as steps owed, so the measurement
        // begins anew.
        s.TimePrev = Now();
        s.ThreadRun = 1;
        s.TicksWithoutJob = 0;
        if (s.WorkerAlive) return;
        s.WorkerAlive = 1;
    }
    if (m_pThread) {
        m_pThread->Exit();
        delete m_pThread;
        m_pThread = nullptr;
    }
    m_pThread = new FThread();
    if (!m_pThread || !m_pThread->Init(&ZBWiiC24Manager::Run, 0, FThread::STACK_SIZE, nullptr)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiC24Manager: the worker thread cannot be started.\n");
        delete m_pThread;
        m_pThread = nullptr;
        std::lock_guard<std::mutex> lock(s.Mutex);
        // Both flags fall together. If WorkerAlive stayed up, later starts would return early and
        // the queued jobs would never be served.
        s.WorkerAlive = 0;
        s.ThreadRun = 0;
        return;
    }
    OSSetThreadPriority(m_pThread->GetOSThread(), 20);
}

void* ZBWiiC24Manager::Run(void*) {
    Shared& s = S();
    // Steps owed, in millionths of a step: counted exactly, so a run by
    // steps owes its worker steps at the same passes every time.
    int64_t owed = 0;
    int keepRunning = 1;
    while (keepRunning) {
        bool stepped = false;
        {
            std::unique_lock<std::mutex> lock(s.Mutex);
            if (s.Stepped) {
                stepped = true;
                s.Pass.wait(lock, [&s] { return s.Tickets > 0 || !s.ThreadRun; });
                if (s.Tickets == 0) {
                    // Ended by Exit between passes.
                    s.WorkerAlive = 0;
                    s.Pass.notify_all();
                    return nullptr;
                }
            }
            // Under the mutex: a start while this worker lives sets the time anew.
            const uint64_t time = Now();
            // Five steps a second: every microsecond counts five millionths of a step. Two passes
            // 100000 microseconds apart add 500000 each, and the second one reaches 1000000 and
            // serves a step.
            owed += int64_t(time - s.TimePrev) * 5;
            s.TimePrev = time;
        }
        if (owed >= 1000000) {
            Job* head = nullptr;
            {
                std::lock_guard<std::mutex> lock(s.Mutex);
                // The job is only looked at and stays in the queue while it is worked on. New jobs
                // are appended at the back, so the head remains the same until FinishJob removes
                // it.
                if (!s.Jobs.empty()) head = s.Jobs.front();
            }
            if (head) {
                FinishJob(head, 0.2f);
            } else {
                std::lock_guard<std::mutex> lock(s.Mutex);
                // The count starts at 0, so the eleventh idle step clears the flag, after about
                // 2.2 seconds without work. Jobs served in between do not reset the count; only
                // StartWorker does.
                if (s.TicksWithoutJob == 10) s.ThreadRun = 0;
                s.TicksWithoutJob++;
            }
        }
        {
            std::lock_guard<std::mutex> lock(s.Mutex);
            keepRunning = s.ThreadRun;
            // Has to share the lock with the read of the flag. In a gap between the two,
            // StartWorker would find a living worker, start none, and leave its jobs to a thread
            // about to end.
            if (!keepRunning) s.WorkerAlive = 0;
            if (stepped) {
                // Ends Tick's wait. It comes after the step, so the outcome is already in the list
                // when Tick goes on.
                s.Tickets = 0;
                s.Pass.notify_all();
            }
        }
        // The fraction carries over; whole steps beyond the one served are dropped.
        if (owed > 0) owed %= 1000000;
        // A real-time worker rests between passes rather than spin on a shared host.
        if (keepRunning && !stepped) OSSleepTicks(OSMicrosecondsToTicks(1000));
    }
    return nullptr;
}

void ZBWiiC24Manager::FinishJob(Job* job, float dt) {
    // One call is one step, not the whole job: a busy library leaves the job pending, and the next
    // step comes back to it here.
    if (!job || !(job->m_Flags & Job::FLAG_PENDING)) return;
    Shared& s = S();
    if (!job->m_pPart) {
        // A job without payload has nothing to do: it ends as it is.
        job->m_Flags &= ~Job::FLAG_PENDING;
        std::lock_guard<std::mutex> lock(s.Mutex);
        auto it = std::find(s.Jobs.begin(), s.Jobs.end(), job);
        if (it != s.Jobs.end()) s.Jobs.erase(it);
        s.Outcomes.push_back(Finished{job, new EventArgs()});
        return;
    }
    {
        JobPart* part = job->m_pPart;
        // Only a job that has not met an error opens the library here. One that was busy keeps
        // that result and is reopened below at its own pace.
        if (part->Result == NWC24_OK) part->Result = NWC24OpenLib(s.WorkSpace);
        if (IsIn(part->Result, kFatal, std::size(kFatal))) {
            job->m_Flags &= ~Job::FLAG_PENDING;
            part->ErrorCode = NWC24GetErrorCode();
        } else if (IsIn(part->Result, kBusy, std::size(kBusy))) {
            // Spreads the retries over the remaining time: with 5 left the library is tried again
            // once less than 1.0 s remains, with 4 left once less than 0.8 s remains. A retry that
            // succeeds goes on to the work in this same step.
            if (part->TimeLeft < 0.2f * float(part->RetriesLeft)) {
                part->RetriesLeft--;
                part->Result = NWC24OpenLib(s.WorkSpace);
                part->ErrorCode = NWC24GetErrorCode();
            }
            if (part->Result != NWC24_OK && (part->RetriesLeft < 1 || part->TimeLeft <= 0.0f)) {
                job->m_Flags &= ~Job::FLAG_PENDING;
            }
        } else if (part->Result != NWC24_OK) {
            // Neither busy nor fatal: nothing would ever end the job, so it ends now.
            job->m_Flags &= ~Job::FLAG_PENDING;
            part->ErrorCode = NWC24GetErrorCode();
        }
        EventArgs* outcome = nullptr;
        // An OK result on a pending job means the library is open now, so this is the one branch
        // that has to close it again.
        if (part->Result == NWC24_OK && (job->m_Flags & Job::FLAG_PENDING)) {
            switch (part->Kind) {
                case KIND_SEND:
                    Send(static_cast<JobPartSendMsg*>(part));
                    outcome = new EventArgs();
                    break;
                case KIND_RECEIVE: {
                    EventArgsMsg* args = new EventArgsMsg();
                    const uint32_t id = static_cast<JobPartReceiveMsg*>(part)->MessageId;
                    // An id with its top bit set, such as 0xFFFFFFFF, asks for every message in
                    // the receive box instead of a single one.
                    if (int32_t(id) < 0) {
                        for (uint32_t each : ReceiveBoxIds()) GetMessageWithID(each, args);
                    } else {
                        GetMessageWithID(id, args);
                    }
                    outcome = args;
                    break;
                }
                case KIND_DELETE:
                    Delete(static_cast<JobPartDeleteMsg*>(part));
                    outcome = new EventArgs();
                    break;
                case KIND_LIST: {
                    EventArgsMsgIDs* args = new EventArgsMsgIDs();
                    GetMessageIDs(args);
                    outcome = args;
                    break;
                }
                case KIND_FRIENDS: {
                    EventArgsFriendRoster* args = new EventArgsFriendRoster();
                    Friends(static_cast<JobPartReceiveFriendInfos*>(part), args);
                    outcome = args;
                    break;
                }
                default:
                    part->Result = NWC24_ERR_INVALID_VALUE;
                    outcome = new EventArgs();
                    break;
            }
            // The work gets a single attempt: whatever its result, the job ends here, and only
            // opening the library is ever retried.
            job->m_Flags &= ~Job::FLAG_PENDING;
            NWC24CloseLib();
        }
        if (!(job->m_Flags & Job::FLAG_PENDING)) {
            // A job that ended before its work still delivers the outcome type of its kind,
            // because the handler receives an untyped pointer and has to be able to cast it by the
            // kind it asked for.
            if (!outcome) {
                switch (part->Kind) {
                    case KIND_RECEIVE: outcome = new EventArgsMsg(); break;
                    case KIND_LIST: outcome = new EventArgsMsgIDs(); break;
                    case KIND_FRIENDS: outcome = new EventArgsFriendRoster(); break;
                    default: outcome = new EventArgs(); break;
                }
            }
            outcome->Result = part->Result;
            outcome->ErrorCode = part->ErrorCode;
        }
        // The kind's handling and the end of the step each take dt: 0.4 s a
        // step, subtracted as two steps of dt (so six busy openings end a job).
        part->TimeLeft -= dt;
        part->TimeLeft -= dt;
        if (outcome) {
            // Leaving the queue and joining the outcomes share one lock, so nobody holding the
            // mutex sees the job in both lists or in neither.
            std::lock_guard<std::mutex> lock(s.Mutex);
            auto it = std::find(s.Jobs.begin(), s.Jobs.end(), job);
            if (it != s.Jobs.end()) s.Jobs.erase(it);
            // The queue's reference goes with the outcome to the main thread.
            s.Outcomes.push_back(Finished{job, outcome});
        }
    }
}

void ZBWiiC24Manager::GetMessageIDs(EventArgsMsgIDs* args) {
    for (uint32_t id : ReceiveBoxIds()) {
        NWC24MsgObj msg;
        bool keep = false;
        if (NWC24GetMsgObj(&msg, NWC24_RECV_BOX, id) == NWC24_OK) {
            uint32_t appId = 0, type = 0, count = 0;
            NWC24GetMsgAppId(&msg, &appId);
            NWC24GetMsgType(&msg, &type);
            std::vector<char> text;
            int32_t error = 0;
            const bool textRead = ReadText(&msg, &text, &error);
            // The text's content is not used here, only that it can be read and is small enough.
            // The two attachments expected are the level and its thumbnail.
            keep = type == 1 && appId == TITLE_CODE && textRead && NWC24GetMsgNumAttached(&msg, &count) == NWC24_OK &&
                   count == 2;
        }
        if (keep) {
            args->Ids.push_back(id);
        } else {
            // Listing also cleans up: a message that fails a test, or cannot be opened, is removed
            // from the receive box.
            NWC24DeleteMsg(NWC24_RECV_BOX, id);
        }
    }
}

void ZBWiiC24Manager::GetMessageWithID(unsigned int id, EventArgsMsg* args) {
    MessageData record;
    bool rejected = false;
    // Deletes the message once however often it is called and blanks the ids. Blocks already read
    // stay in the record, so a refused message is known by its MessageId of 0xFFFFFFFF, not by
    // missing data.
    auto reject = [&] {
        if (!rejected) NWC24DeleteMsg(NWC24_RECV_BOX, id);
        rejected = true;
        record.SenderId = 0;
        record.MessageId = 0xFFFFFFFF;
    };
    NWC24MsgObj msg;
    uint32_t appId = 0;
    record.Error = NWC24GetMsgObj(&msg, NWC24_RECV_BOX, id);
    if (record.Error == NWC24_OK) record.Error = NWC24GetMsgAppId(&msg, &appId);
    // A message of another application is left in the box; its record is still added, without
    // level or sender.
    if (record.Error == NWC24_OK && appId == TITLE_CODE) {
        record.Error = NWC24GetMsgFromId(&msg, &record.SenderId);
        uint32_t count = 0;
        record.Error = NWC24GetMsgNumAttached(&msg, &count);
        if (record.Error != NWC24_OK) count = 0;
        std::vector<char> text;
        // Holds the first line of the text, at most 31 characters; the zeroed array supplies the
        // terminator.
        char line[32] = {};
        if (ReadText(&msg, &text, &record.Error)) {
            size_t length = 0;
            while (length < text.size() && length < sizeof line - 1 && text[length] != '\r' && text[length] != '\n') length++;
            if (length) memcpy(line, text.data(), length);  // an empty text has no buffer
        } else if (record.Error == NWC24_ERR_INVALID_VALUE) {
            // Larger than a level message's text: unread, the message refused.
            reject();
        }
        // The position decides the meaning: attachment 0 is the level, attachment 1 the thumbnail,
        // and further ones are ignored. A refusal ends the loop.
        for (uint32_t index = 0; index < count && index < 2 && !rejected; index++) {
            uint32_t type = 0, size = 0;
            NWC24GetMsgAttachedType(&msg, index, &type);
            record.Error = NWC24GetMsgAttachedSize(&msg, index, &size);
            if (record.Error != NWC24_OK || size == 0 || type != ATTACHMENT_TYPE) continue;
            if (index == 0) {
                if (size > MAX_LEVEL_SIZE) {
                    reject();
                    continue;
                }
                uint8_t* data = static_cast<uint8_t*>(FtMalloc(size, L"ZBWiiC24Manager::GetMessages:LevelData", 1, 1));
                if (!data) {
                    reject();
                    continue;
                }
                record.Error = NWC24ReadMsgAttached(&msg, 0, data, size);
                // Handed to the record before the result is checked, so the record's destructor
                // frees the block on the failing path too.
                record.pLevelData = data;
                record.LevelSize = size;
                record.MessageId = id;
                char check[32];
                snprintf(check, sizeof check, "%u", unsigned(FtChecksumCRC32(data, size)));
                // The first text line must be the CRC-32 of the level data in plain decimal. The
                // comparison is between strings, so a leading zero or a trailing space refuses the
                // message.
                if (record.Error != NWC24_OK || strcmp(check, line) != 0) reject();
            } else {
                // A thumbnail of another size is skipped rather than refused, so the level is
                // still delivered without a picture.
                if (size != THUMBNAIL_SIZE) continue;
                uint8_t* data = static_cast<uint8_t*>(FtMalloc(size, L"ZBWiiC24Manager::GetMessages:ThumbData", 1, 1));
                if (!data) continue;
                record.Error = NWC24ReadMsgAttached(&msg, 1, data, size);
                record.pLevelThumbData = data;
                record.ThumbSize = size;
                record.MessageId = id;
                if (record.Error != NWC24_OK) reject();
            }
        }
    }
    // Reached on every path, so each id asked for adds exactly one record, and a failure shows in
    // its Error or its MessageId.
    args->Messages.push_back(record);
}

FText* ZBWiiC24Manager::GetErrorMsg(const int& result) const {
    if (!m_TextsLoaded.load()) return nullptr;
    for (const ErrorText& entry : kErrorTexts) {
        // The manager keeps its reference and none is added, so the caller must not release the
        // text. For example, -22 has index 3 and gives the text of "WC24_04Text".
        if (entry.Result == result) return m_apTexts[entry.Text];
    }
    return nullptr;
}

const char* ZBWiiC24Manager::StaticErrorTextKey(int result) {
    for (const ErrorText& entry : kErrorTexts) {
        // Uses the same table as GetErrorMsg but works without loaded texts.
        if (entry.Result == result) return kTextKeys[entry.Text];
    }
    return nullptr;
}

// Null brings back the application's run time. A clock set here has to count microseconds, since
// steps and the data window are worked out from that unit.
void ZBWiiC24Manager::StaticSetClock(uint64_t (*clock)()) { S().Clock.store(clock); }

void ZBWiiC24Manager::StaticSetStepped(int on) {
    std::lock_guard<std::mutex> lock(S().Mutex);
    S().Stepped = on ? 1 : 0;
}

int ZBWiiC24Manager::StaticQueuedJobs() {
    std::lock_guard<std::mutex> lock(S().Mutex);
    // Includes the job being worked on, which stays in the queue until it ends.
    return int(S().Jobs.size());
}

int ZBWiiC24Manager::StaticWaitingOutcomes() {
    std::lock_guard<std::mutex> lock(S().Mutex);
    return int(S().Outcomes.size());
}

int ZBWiiC24Manager::StaticWorkerAlive() {
    std::lock_guard<std::mutex> lock(S().Mutex);
    return S().WorkerAlive;
}

void ZBWiiC24Manager::StaticResetBudget() {
    // These fields belong to the worker and are not guarded by the mutex, so call this only while
    // no send is running.
    S().DataTransfered = 0;
    S().LastSingleStart = 0;
}
