#include "engine/core/refcount.h"

#include <gtest/gtest.h>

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

}  // namespace refcounttest
