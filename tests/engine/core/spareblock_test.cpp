// The kept block across memory managers: a block kept under one manager is
// neither taken nor freed while another is installed, and its manager's exit
// frees it once. (Taking and keeping under one manager are the codecs' tests.)
#include "engine/core/spareblock.h"

#include <gtest/gtest.h>

#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"
#include "support/hostmemmanager.h"

namespace spareblocktest {

int g_Frees = 0;
void CountedFree(void* block) {
    ++g_Frees;
    FtFree(block);
}

TEST(SpareBlock, ABlockStaysWithItsManagerAndItsExitFreesItOnce) {
    for (FSpareBlock::KEEP rule : {FSpareBlock::KEEP_FIRST, FSpareBlock::KEEP_LAST}) {
        SCOPED_TRACE(rule == FSpareBlock::KEEP_FIRST ? "keeping the first" : "keeping the last");
        g_Frees = 0;
        FSpareBlock spare(rule, CountedFree);
        HostMemManager first, second;
        FTextDeviceNull device;

        FtInit(L"", &first, &device, nullptr, nullptr);
        void* kept = FtMalloc(64, nullptr, FMEM_HEAP_DEFAULT, 1);
        spare.Keep(kept, 64);
        FtExit();
        EXPECT_EQ(first.m_Live, 1) << "the kept block";

        // Under another manager the block is not handed out, a block of this
        // one does not displace it, and the exit leaves it alone.
        FtInit(L"", &second, &device, nullptr, nullptr);
        EXPECT_EQ(spare.Take(64), nullptr);
        spare.Keep(FtMalloc(64, nullptr, FMEM_HEAP_DEFAULT, 1), 64);
        EXPECT_EQ(g_Frees, 1) << "the second manager's block is freed at once";
        spare.Exit();
        EXPECT_EQ(g_Frees, 1);
        FtExit();
        EXPECT_EQ(second.m_Live, 0);
        EXPECT_EQ(first.m_Live, 1);

        // Its own manager's exit frees it, and a second exit nothing more.
        FtInit(L"", &first, &device, nullptr, nullptr);
        spare.Exit();
        EXPECT_EQ(g_Frees, 2);
        spare.Exit();
        EXPECT_EQ(g_Frees, 2);
        EXPECT_EQ(spare.Take(64), nullptr);
        FtExit();
        EXPECT_EQ(first.m_Live, 0) << "blocks left in the first manager";
    }
}

}  // namespace spareblocktest
