#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>
#include <vector>

#include "benchsim/hostif/DmaStore.h"

namespace {

using hostif::DmaStore;

constexpr std::uint64_t kKernel = 0xFFFF888100000000ULL;
constexpr std::uint64_t kPhysical = 0x100000000ULL;

TEST(DmaStore, HandsOutBlocksThatAreNeverPageOrLineAligned)
{
    DmaStore store(kKernel, kPhysical);
    std::vector<DmaStore::Block> blocks;
    for (const std::uint32_t size : {1u, 16u, 100u, 4096u, 8192u, 3u}) {
        DmaStore::Block block;
        ASSERT_EQ(store.allocate(size, block), 0);
        EXPECT_EQ(block.physical % 0x40, DmaStore::kMisalignment) << size;
        EXPECT_EQ(block.kernel - kKernel, block.physical - kPhysical) << "one offset for both addresses";
        EXPECT_EQ(block.size, size);
        if (!blocks.empty()) {
            EXPECT_GT(block.physical, blocks.back().physical + blocks.back().size) << "blocks never touch";
        }
        blocks.push_back(block);
    }
}

TEST(DmaStore, CopiesOddSizesBothWays)
{
    DmaStore store(kKernel, kPhysical);
    DmaStore::Block block;
    ASSERT_EQ(store.allocate(4099, block), 0);
    for (const std::uint32_t size : {1u, 3u, 7u, 4095u, 4099u}) {
        std::vector<std::uint8_t> in(size), out(size, 0xEE);
        std::iota(in.begin(), in.end(), static_cast<std::uint8_t>(size));
        const std::uint64_t at = block.kernel + (block.size - size);
        ASSERT_EQ(store.copyIn(at, in.data(), size), 0) << size;
        ASSERT_EQ(store.copyOut(at, out.data(), size), 0) << size;
        EXPECT_EQ(in, out) << size;
        std::vector<std::uint8_t> physical(size);
        ASSERT_TRUE(store.readPhysical(block.physical + (block.size - size), physical));
        EXPECT_EQ(physical, in) << "the controller sees what was copied in";
    }
}

TEST(DmaStore, RefusesEveryAccessOutsideABlock)
{
    DmaStore store(kKernel, kPhysical);
    DmaStore::Block block;
    ASSERT_EQ(store.allocate(64, block), 0);
    std::uint8_t bytes[128] = {};
    EXPECT_EQ(store.copyIn(block.kernel + 60, bytes, 5), EINVAL) << "over the end";
    EXPECT_EQ(store.copyOut(block.kernel - 1, bytes, 2), EINVAL) << "before the start";
    EXPECT_EQ(store.copyOut(block.kernel + 64, bytes, 1), EINVAL) << "in the gap after it";
    EXPECT_EQ(store.copyOut(kKernel - 16, bytes, 1), EINVAL);
    EXPECT_EQ(store.copyOut(block.kernel, bytes, 0), EINVAL);
    EXPECT_FALSE(store.writePhysical(block.physical + 64, std::span<const std::uint8_t>(bytes, 1)));
    EXPECT_EQ(store.copyOut(block.kernel + 63, bytes, 1), 0);
}

TEST(DmaStore, ReleasesABlockOnceByItsKernelAddress)
{
    DmaStore store(kKernel, kPhysical);
    DmaStore::Block block;
    ASSERT_EQ(store.allocate(64, block), 0);
    std::uint8_t byte = 0;
    EXPECT_EQ(store.copyOut(block.kernel, &byte, 1), 0) << "found, and so the block last used";
    EXPECT_EQ(store.release(block.kernel + 4), EINVAL);
    EXPECT_EQ(store.release(block.kernel), 0);
    EXPECT_EQ(store.release(block.kernel), EINVAL);
    EXPECT_EQ(store.copyOut(block.kernel, &byte, 1), EINVAL);
    EXPECT_TRUE(store.blocks().empty());
}

TEST(DmaStore, KeepsTheOtherBlocksAsBlocksAreReleasedInAnyOrder)
{
    DmaStore store(kKernel, kPhysical);
    std::vector<DmaStore::Block> blocks(12);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(store.allocate(static_cast<std::uint32_t>(32 + i), blocks[i]), 0);
        const auto mark = static_cast<std::uint8_t>(i);
        ASSERT_EQ(store.copyIn(blocks[i].kernel, &mark, 1), 0);
    }
    // Releases from the front, the back and the middle, past the point where the list is compacted.
    std::vector<bool> released(blocks.size(), false);
    for (const std::size_t index : {0u, 11u, 5u, 1u, 6u, 10u, 2u, 9u}) {
        ASSERT_EQ(store.release(blocks[index].kernel), 0) << index;
        released[index] = true;
        std::size_t live = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            std::uint8_t byte = 0xEE;
            if (released[i]) {
                EXPECT_EQ(store.copyOut(blocks[i].kernel, &byte, 1), EINVAL) << i << " after " << index;
                EXPECT_EQ(store.release(blocks[i].kernel), EINVAL) << i << " after " << index;
            } else {
                ++live;
                ASSERT_EQ(store.copyOut(blocks[i].kernel, &byte, 1), 0) << i << " after " << index;
                EXPECT_EQ(byte, i) << i << " after " << index;
                EXPECT_TRUE(store.readPhysical(blocks[i].physical + blocks[i].size - 1, std::span(&byte, 1)));
            }
        }
        EXPECT_EQ(store.blocks().size(), live) << "after " << index;
    }
    DmaStore::Block later;
    ASSERT_EQ(store.allocate(8, later), 0);
    EXPECT_GT(later.kernel, blocks.back().kernel) << "addresses of released blocks are not handed out again";
}

TEST(DmaStore, RefusesSizesOutsideItsLimits)
{
    DmaStore store(kKernel, kPhysical);
    DmaStore::Block block;
    EXPECT_EQ(store.allocate(0, block), EINVAL);
    EXPECT_EQ(store.allocate(DmaStore::kMaxBlock + 1, block), ENOMEM);
    for (std::uint64_t total = 0; total + DmaStore::kMaxBlock <= DmaStore::kMaxTotal; total += DmaStore::kMaxBlock)
        ASSERT_EQ(store.allocate(DmaStore::kMaxBlock, block), 0);
    EXPECT_EQ(store.allocate(1, block), ENOMEM);
}

} // namespace
