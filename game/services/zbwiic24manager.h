// The message-service manager: the game's work with the console's message
// service (sending a level to a friend, listing, reading and deleting
// received level messages, reading the friend roster) done as queued jobs by
// one worker thread, one job step at a time at 5 steps a second. A job's
// outcome is handed to the main thread: the manager's Tick calls the job's
// handler there, once, and frees the outcome afterwards, so a handler copies
// what it keeps. A handler may queue a follow-up job.
//
// A replay run (one step per pass) drives the worker from Tick: each Tick
// lets it make exactly one pass and waits for it, so its steps, and the
// handlers, fall on the same game steps every run.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/refcount.h"

class FText;
class FThread;
class ZBWiiGame;

class ZBWiiC24Manager : public FObject {
    FDECLARE_CLASS(ZBWiiC24Manager, FObject)

public:
    enum Kind : uint32_t {
        KIND_SEND = 1,
        KIND_RECEIVE = 2,
        KIND_DELETE = 3,
        KIND_LIST = 4,
        KIND_FRIENDS = 5,
    };
    // The game's own result for a message over the data budget.
    static constexpr int32_t RESULT_DATA_LIMIT = -2000;
    static constexpr uint32_t ATTACHMENT_TYPE = 0x00030000;
    static constexpr uint32_t TITLE_CODE = 0x52515845;  // "RQXE"
    // What a received message may bring: larger ones are refused unread.
    static constexpr uint32_t MAX_TEXT_SIZE = 4096;
    static constexpr uint32_t MAX_LEVEL_SIZE = 65536;
    static constexpr uint32_t THUMBNAIL_SIZE = 32768;
    // The data budget: bytes committed per window.
    static constexpr uint32_t DATA_LIMIT = 204800;
    static constexpr double DATA_WINDOW_SECONDS = 10800.0;
    static constexpr int TEXT_COUNT = 12;

    // The outcome records handed to a handler; each starts with the result
    // and the platform's error code.
    struct EventArgs {
        virtual ~EventArgs() = default;
        int32_t Result = 0;
        int32_t ErrorCode = 0;
    };
    struct EventArgsMsgIDs : EventArgs {
        std::vector<uint32_t> Ids;
    };
    // One requested message: the sender (0 when not opened, of another
    // title, or rejected), the last library result, the level data and
    // thumbnail (owned), and the message id (0 when nothing was read,
    // 0xFFFFFFFF when rejected and deleted).
    struct MessageData {
        MessageData() = default;
        MessageData(const MessageData& other) { *this = other; }
        MessageData& operator=(const MessageData& other);
        ~MessageData();
        uint64_t SenderId = 0;
        int32_t Error = 0;
        uint8_t* pLevelData = nullptr;
        uint32_t LevelSize = 0;
        uint8_t* pLevelThumbData = nullptr;
        uint32_t ThumbSize = 0;
        uint32_t MessageId = 0;
    };
    struct EventArgsMsg : EventArgs {
        std::vector<MessageData> Messages;
    };
    // A friend as the roster shows it: 12 UTF-16 units of name (no zero
    // after a twelve-unit name), the Mii's create id, the friend's id.
    struct FriendData {
        uint16_t Name[12] = {};
        uint8_t MiiId[8] = {};
        uint64_t FriendId = 0;
    };
    struct EventArgsFriendRoster : EventArgs {
        std::vector<FriendData> Friends;
    };

    // A job's payload: its kind, time and retries left, result and error code.
    class JobPart : public FRefCount {
    public:
        explicit JobPart(uint32_t kind) : Kind(kind) {}
        uint32_t Kind;
        float TimeLeft = 2.0f;
        int32_t RetriesLeft = 10;
        int32_t Result = 0;
        int32_t ErrorCode = 0;
    };
    class JobPartSendMsg : public JobPart {
    public:
        JobPartSendMsg() : JobPart(KIND_SEND) {}
        ~JobPartSendMsg() override;
        uint8_t* pLevelData = nullptr;
        uint32_t LevelSize = 0;
        uint8_t* pThumbData = nullptr;
        uint32_t ThumbSize = 0;
        char* pText = nullptr;
        char* pSubject = nullptr;
        uint8_t Address[256] = {};  // the recipient's id in its first 8 bytes, big-endian
    };
    class JobPartReceiveMsg : public JobPart {
    public:
        JobPartReceiveMsg() : JobPart(KIND_RECEIVE) {}
        uint32_t MessageId = 0;  // negative as a signed number: every message
    };
    class JobPartDeleteMsg : public JobPart {
    public:
        JobPartDeleteMsg() : JobPart(KIND_DELETE) {}
        uint32_t MessageId = 0;
    };
    class JobPartReceiveMsgIDs : public JobPart {
    public:
        JobPartReceiveMsgIDs() : JobPart(KIND_LIST) {}
    };
    class JobPartReceiveFriendInfos : public JobPart {
    public:
        JobPartReceiveFriendInfos() : JobPart(KIND_FRIENDS) {}
        uint64_t FriendId = 0;  // 0: the whole roster
    };

    // One queued piece of work: pending until it has ended, its payload
    // (owned), and whom to tell.
    class Job : public FRefCount {
    public:
        static constexpr uint32_t FLAG_PENDING = 0x1;
        ~Job() override;
        // Attaches payload (the job takes the creator's reference).
        void SetPart(JobPart* part);
        JobPart* GetPart() const { return m_pPart; }
        // Builds and attaches a send payload of copies of the texts, the
        // level data, the thumbnail and the 256-byte address. 0 when memory
        // runs out (nothing attached).
        int SendMessage(const char* subject, const char* text, const void* levelData, unsigned long levelSize,
                        const void* thumbData, unsigned long thumbSize, const uint8_t (&address)[256]);

        uint32_t m_Flags = FLAG_PENDING;
        JobPart* m_pPart = nullptr;
        FObject* m_pReceiver = nullptr;
        HANDLER m_Callback = nullptr;
    };

    ZBWiiC24Manager();
    ~ZBWiiC24Manager() override;

    // Keeps the game, prepares the platform's file layer, takes the
    // library's work area and asks the loader for the twelve error texts of
    // "Intro". The int is not used. 1, or 0 without a work area.
    int Init(ZBWiiGame* game, int);
    // The loader's callback of the texts.
    void EventJobDone(FObject*, void*);
    // Ends the worker, frees the work area and drops every queued job and
    // every outcome not yet handed over, without calling their handlers.
    void Exit();
    // Main thread, every frame: starts a worker when jobs wait and none
    // runs, lets the worker make its pass in a replay run, and calls the
    // handlers of the jobs that have ended.
    virtual void Tick(float dt);
    // A job for receiver's handler, pending, without payload; the caller holds one reference.
    virtual Job* CreateJob(FObject* receiver, HANDLER callback);
    // Queues the job (taking a reference) and starts a worker when none runs. 1.
    virtual int ProcessJob(Job* job);
    // The text shown for a job's result, or null (texts not loaded, or no text).
    FText* GetErrorMsg(const int& result) const;
    // The key in "Intro" of the text for a result, or null.
    static const char* StaticErrorTextKey(int result);

    // The worker's function and one step of a job.
    static void* Run(void*);
    static void FinishJob(Job* job, float dt);
    // The reading side of the level message.
    static void GetMessageIDs(EventArgsMsgIDs* args);
    static void GetMessageWithID(unsigned int id, EventArgsMsg* args);

    // The event id of "IncomingMessage" (registered, never raised).
    static int32_t EventIDIncomingMessage;

    // Host settings and test hooks: the clock the worker and the budget go
    // by, in microseconds (null: the run clock); whether Tick drives the
    // worker's passes (replay runs and tests); the number of jobs queued
    // and of outcomes waiting for the main thread; whether a worker thread
    // is alive; the data budget back to its start-up state.
    static void StaticSetClock(uint64_t (*clock)());
    static void StaticSetStepped(int on);
    static int StaticQueuedJobs();
    static int StaticWaitingOutcomes();
    static int StaticWorkerAlive();
    static void StaticResetBudget();

private:
    void StartWorker();
    void HandOver();

    ZBWiiGame* m_pGame = nullptr;
    FThread* m_pThread = nullptr;
    FText* m_apTexts[TEXT_COUNT] = {};
    std::atomic<int32_t> m_TextsLoaded{0};
    // Set by Init until Exit: the class-wide worker, queue and work area are
    // this manager's only while it is set.
    int32_t m_Initialised = 0;
    HandlerList m_IncomingMessageHandlers;
};
