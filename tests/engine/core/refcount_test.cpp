#include "engine/core/refcount.h"

#include <gtest/gtest.h>

#include "platform/os/os.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace refcounttest {

// Counts its destructions.
class Counted : public FRefCount {
public:
    explicit Counted(int* destroyed) : m_pDestroyed(destroyed) {}
    ~Counted() override { (*m_pDestroyed)++; }

private:
    int* m_pDestroyed;
};

TEST(RefCount, LastReleaseDestroysThroughTheVirtualDestructor) {
    int destroyed = 0;
    FRefCount* record = new Counted(&destroyed);
    EXPECT_EQ(record->GetRefCount(), 1);
    record->AddRef();
    EXPECT_EQ(record->GetRefCount(), 2);
    record->Release();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(record->GetRefCount(), 1);
    record->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCount, SafeReleaseClearsTheHolder) {
    int destroyed = 0;
    Counted* held = new Counted(&destroyed);
    FtSafeRelease(held);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(destroyed, 1);
    // A holder without a reference stays as it is.
    FtSafeRelease(held);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCount, CountsStayExactAcrossThreads) {
    int destroyed = 0;
    Counted* record = new Counted(&destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([record] {
            for (int i = 0; i < 5000; i++) {
                record->AddRef();
                record->Release();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(record->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
    record->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCount, LockIsReentrantForItsHolder) {
    int destroyed = 0;
    Counted* record = new Counted(&destroyed);
    record->Lock();
    record->Lock();
    // The count is guarded by the same lock, so its holder can still change it.
    record->AddRef();
    record->Unlock();
    record->Unlock();
    EXPECT_EQ(record->GetRefCount(), 2);
    record->Release();
    record->Release();
    EXPECT_EQ(destroyed, 1);
}

// Four threads change a plain counter only while holding the lock, twice
// taken; a second thread waiting for a held lock gets it once the holder's
// last Unlock lets go, and not before.
TEST(RefCount, LockExcludesOtherThreadsUntilTheLastUnlock) {
    int destroyed = 0;
    Counted* record = new Counted(&destroyed);
    int guarded = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([record, &guarded] {
            for (int i = 0; i < 20000; i++) {
                record->Lock();
                record->Lock();
                guarded++;
                record->Unlock();
                record->Unlock();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(guarded, 80000);

    std::atomic<int> stage{0};
    record->Lock();
    record->Lock();
    std::thread waiter([&] {
        record->Lock();
        stage = stage.load() == 2 ? 3 : -1;  // taken only after the holder's last Unlock
        record->Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stage = 1;
    record->Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stage = stage.load() == 1 ? 2 : -1;
    record->Unlock();
    waiter.join();
    EXPECT_EQ(stage.load(), 3);
    record->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCount, HoldKeepsTheRecordUntilTheScopeEnds) {
    int destroyed = 0;
    Counted* record = new Counted(&destroyed);
    {
        FHold hold(record);
        // The owner lets go inside the scope, as a handler may.
        record->Release();
        EXPECT_EQ(destroyed, 0);
        FHold none(nullptr);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCount, LockedHoldsTheRecordOrTheMutexForTheScope) {
    int destroyed = 0;
    Counted* record = new Counted(&destroyed);
    OSMutex mutex;
    OSInitMutex(&mutex);
    {
        FLocked locked(&mutex);
        int taken = 1;
        std::thread([&] { taken = OSTryLockMutex(&mutex); }).join();
        EXPECT_EQ(taken, 0);
        FLocked none(static_cast<OSMutex*>(nullptr));
        FLocked noRecord(static_cast<FRefCount*>(nullptr));
    }
    int taken = 0;
    std::thread([&] {
        taken = OSTryLockMutex(&mutex);
        if (taken) OSUnlockMutex(&mutex);
    }).join();
    EXPECT_EQ(taken, 1);
    OSDestroyMutex(&mutex);
    {
        FLocked locked(record);
        // The scope's thread may take the record's lock again and so change the count.
        record->AddRef();
    }
    // Released at the scope's end: another thread changes the count.
    std::thread([record] { record->Release(); }).join();
    record->Release();
    EXPECT_EQ(destroyed, 1);
}

}  // namespace refcounttest
