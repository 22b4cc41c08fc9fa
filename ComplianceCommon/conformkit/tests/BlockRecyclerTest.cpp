#include <gtest/gtest.h>

#include "conformkit/log/BlockRecycler.h"

// Large blocks wait for the next parse, within the cap; a release gives them all back.
TEST(BlockRecycler, KeepsLargeBlocksForReuseUntilReleased)
{
    CBlockRecycler recycler;
    constexpr std::size_t kLarge = CBlockRecycler::kLargeBlock;

    void* small = recycler.allocate(64);
    recycler.deallocate(small);
    EXPECT_EQ(recycler.KeptBytes(), 0u);

    void* first = recycler.allocate(kLarge);
    void* second = recycler.allocate(2 * kLarge);
    recycler.deallocate(first);
    recycler.deallocate(second);
    EXPECT_EQ(recycler.KeptBytes(), 3 * kLarge);

    // A kept block at most twice the size asked for is handed out again.
    void* again = recycler.allocate(kLarge + 1);
    EXPECT_EQ(again, second);
    EXPECT_EQ(recycler.KeptBytes(), kLarge);
    recycler.deallocate(again);

    recycler.ReleaseKept();
    EXPECT_EQ(recycler.KeptBytes(), 0u);
    void* fresh = recycler.allocate(kLarge);
    recycler.deallocate(fresh);
    EXPECT_EQ(recycler.KeptBytes(), kLarge);

    void* huge = recycler.allocate(CBlockRecycler::kMaxKeptBytes);
    recycler.deallocate(huge);
    EXPECT_EQ(recycler.KeptBytes(), kLarge);
}
