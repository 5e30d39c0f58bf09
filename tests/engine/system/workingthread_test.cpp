/*
 * Checks that the worker object is registered as an engine class, has its thread from construction
 * on, and does not die before that thread's entry function has returned.
 */
#include "engine/system/workingthread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/system/thread.h"

namespace workingthreadtest {

class WorkingThreadTest : public ::testing::Test {
protected:
    // Objects carry names, so the name table comes up first and goes down last.
    void SetUp() override {
        FName::StaticInit();
        FObject::StaticInit();
    }
    void TearDown() override {
        FObject::StaticExit();
        FName::StaticExit();
    }
};

TEST_F(WorkingThreadTest, IsAnEngineClassOwningAThread) {
    FClass* workingClass = FWorkingThread::StaticGetClass();
    EXPECT_STREQ(workingClass->GetName(), "FWorkingThread");
    EXPECT_EQ(workingClass->GetSuperClass(), FObject::StaticGetClass());
    EXPECT_EQ(workingClass->GetProperties(), nullptr);

    FObject* object = FObject::StaticConstructObject(workingClass, nullptr, FName::NONE, FName::NONE, 0);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetName(), "FWorkingThread01");
    EXPECT_NE(static_cast<FWorkingThread*>(object)->GetThread(), nullptr);
    object->Release();
}

TEST_F(WorkingThreadTest, DestructionWaitsForItsThread) {
    // Static, so the entry lambda needs no capture and can convert to a plain function pointer.
    static std::atomic<int> s_Finished;
    s_Finished = 0;
    FWorkingThread* working = new (nullptr, FName("Worker"), FName::NONE, 0) FWorkingThread();
    auto entry = [](void*) -> void* {
        // The yields make it likely that Release starts while the thread is still running.
        for (int i = 0; i < 1000; i++) OSYieldThread();
        s_Finished = 1;
        return nullptr;
    };
    ASSERT_EQ(working->GetThread()->Init(entry, 0, 0, nullptr), 1);
    // Drops the last reference; without a wait in destruction, s_Finished could still be 0 below.
    working->Release();
    EXPECT_EQ(s_Finished.load(), 1);
}

}  // namespace workingthreadtest
